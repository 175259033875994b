// The blocks that say what a board is: BASIC (names, serial, options, FPGA),
// CALDATE (calibration and service dates) and FEATURES (hardware features).
#pragma once

#include "eeprom/EepromLayout.h"

#include <cstdint>
#include <vector>

class HWMod_EEPROM;
class ZYNTraceLogger;

// The string getters return pointers into this object's own arrays, so they are good only while
// the object lives.
class EEBlock_BASIC {
public:
  explicit EEBlock_BASIC(ZYNTraceLogger* logger);
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  bool IsMTCA() const { return m_mtca; }
  bool IsEthernet() const { return m_ethernet; }
  const char* GetBoardSerialNumber() const { return m_serial_number; }
  const char* GetProductName() const { return m_product_name; }
  const char* GetBoardOptions() const { return m_options; }
  const char* GetFPGAType() const { return m_fpga_type; }
  const char* GetPCBNum() const { return m_pcb_num; }
  const char* GetPCBANum() const { return m_pcba_num; }
  const char* GetHWANum() const { return m_hwa_num; }
  const char* GetHWSANum() const { return m_hwsa_num; }
  unsigned char GetFPGATempGrade() const { return m_fpga_temp_grade; }
  int GetFPGASpeedGrade() const { return m_fpga_speed_grade; }
  void LogInfo();

private:
  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
#define ZYN_EE_BASIC_MEMBER(name, offset, width) char m_##name[width] = {};
  // Each list entry becomes one zero-filled array as wide as its stored field: X(options, 100, 32)
  // turns into char m_options[32], and the offset is ignored here. A string added to the list in
  // EepromLayout.h gets its member without a change to this class.
  ZYN_EE_BASIC_STRINGS(ZYN_EE_BASIC_MEMBER)
#undef ZYN_EE_BASIC_MEMBER
  unsigned char m_fpga_temp_grade = 0;
  int m_fpga_speed_grade = 0;
  bool m_mtca = false;
  bool m_ethernet = false;
  bool m_present = false;
};

class EEBlock_CALDATE {
public:
  explicit EEBlock_CALDATE(ZYNTraceLogger* logger);
  int Parse(HWMod_EEPROM* eeprom);
  int GetRevision() const { return m_revision; }
  const char* GetCalibrationDate() const { return m_calibration_date; }
  const char* GetTestDate() const { return m_test_date; }
  const char* GetRecalibrationDate() const { return m_recalibration_date; }
  const char* GetFieldCalibrationDate() const { return m_field_calibration_date; }
  const char* GetProductValidationDate() const { return m_product_validation_date; }
  const char* GetInServiceDate() const { return m_in_service_date; }
  unsigned int GetRecalibrationType() const { return m_recalibration_type; }
  unsigned int GetFieldCalibrationType() const { return m_field_calibration_type; }
  unsigned short GetModificationCounter() const { return m_modification_counter; }
  // The date setters pass on the result of SetDate, which is static and gets only the field and
  // the new text, so it cannot reach the EEPROM through m_eeprom.
  int SetCalibrationDate(const char* date) { return SetDate(m_calibration_date, date); }
  int SetTestDate(const char* date) { return SetDate(m_test_date, date); }
  int SetRecalibrationDate(const char* date) { return SetDate(m_recalibration_date, date); }
  int SetFieldCalibrationDate(const char* date) { return SetDate(m_field_calibration_date, date); }
  int SetProductValidationDate(const char* date) { return SetDate(m_product_validation_date, date); }
  int SetInServiceDate(const char* date) { return SetDate(m_in_service_date, date); }
  int SetRecalibrationType(unsigned int type) {
    m_recalibration_type = type;
    return 1;
  }
  int SetModificationCounter(unsigned short counter) {
    m_modification_counter = counter;
    return 1;
  }
  // A revision-4 block: bytes written, or -1 when the buffer is too small.
  int EncodeBlock(char* buffer, unsigned int size);
  void LogInfo();

private:
  using Date = char[zyn::eeprom::caldate::kDateSize];
  // Taking the array by reference keeps its size in the type: only a field of exactly 16
  // characters fits, and a bare pointer does not compile.
  static int SetDate(Date& field, const char* date);

  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  uint32_t m_length = 0; // of the parsed block
  char m_revision_chars[4] = {'0', '0', '0', '0'};
  // -1 cannot come from four decimal digits, so it stands apart from a stored revision 0000.
  int m_revision = -1;
  // By the layout sizes, revision 2 ends at byte 90, before the product validation date, and
  // revision 3 at 106, before the in-service date and the modification counter. Blocks of those
  // revisions have no bytes for the later fields.
  Date m_calibration_date = {}, m_test_date = {}, m_recalibration_date = {}, m_field_calibration_date = {},
       m_product_validation_date = {}, m_in_service_date = {};
  unsigned int m_recalibration_type = 0;
  unsigned int m_field_calibration_type = 0;
  unsigned short m_modification_counter = 0;
};

class EEBlock_FEATURES {
public:
  // The class declares no destructor, so the logger is not owned and must outlive this object.
  explicit EEBlock_FEATURES(ZYNTraceLogger* logger) : m_logger(logger) {}
  int Parse(HWMod_EEPROM* eeprom);
  bool IsPresent() const { return m_present; }
  // The size test comes first, so a bit past the end, or any bit while m_bits is empty, gives
  // false instead of reading outside the vector. The index is used as given, without m_first.
  bool HasFeature(unsigned int bit) const { return bit < m_bits.size() && m_bits[bit]; }

private:
  ZYNTraceLogger* m_logger;
  HWMod_EEPROM* m_eeprom = nullptr;
  uint16_t m_first = 0;
  std::vector<bool> m_bits;
  bool m_present = false;
};
