/*
 * Decodes the blocks that describe a unit: its product strings and grades, its calibration and
 * service dates, and a list of feature bits. The parsers share one pattern: find the block by tag,
 * check the revision, read the fields into locals, and copy them to the members only if the reader
 * still reports Ok. A failed Parse therefore leaves the earlier field values in place. CALDATE
 * also works the other way: EncodeBlock turns the held dates into a block, and it always writes
 * revision 4, whatever was parsed.
 */
#include "eeprom/EEBlock_Identity.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EEBlock_Common.h"

#include <cstring>

using namespace zyn::eeprom;

// Gives LogInfo a serial number to show until a Parse succeeds. The field must hold at least 8
// bytes for it.
EEBlock_BASIC::EEBlock_BASIC(ZYNTraceLogger* logger) : m_logger(logger) { std::strcpy(m_serial_number, "UNKNOWN"); }

int EEBlock_BASIC::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Pointer(eeprom, kTagBasic, r, revision)) {
    if (revision != basic::kRevision) {
      eeblock::LogUnknownRevision(m_logger, "BASIC", revision, __LINE__);
    } else {
      // Read whole before anything is kept: a damaged block changes nothing.
#define ZYN_EE_BASIC_READ(name, offset, width) \
  char name[width];                            \
  r.Str(offset, width, name);
      // Declares and fills one local buffer per entry of the list. A read that fails only marks
      // the reader, so a single Ok check after the last read covers them all.
      ZYN_EE_BASIC_STRINGS(ZYN_EE_BASIC_READ)
#undef ZYN_EE_BASIC_READ
      const uint8_t temp_grade = r.U8(basic::kFpgaTempGrade);
      const uint8_t speed_grade = r.U8(basic::kFpgaSpeedGrade);
      if (!r.Ok()) {
        eeblock::LogDamaged(m_logger, "BASIC", r.Length(), __LINE__);
      } else {
// Relies on each member being named m_ plus the name in the list and being at least as wide as the
// list says, since memcpy takes its size from there.
#define ZYN_EE_BASIC_KEEP(name, offset, width) std::memcpy(m_##name, name, width);
        ZYN_EE_BASIC_STRINGS(ZYN_EE_BASIC_KEEP)
#undef ZYN_EE_BASIC_KEEP
        m_fpga_temp_grade = temp_grade;
        // The grade is stored as a digit character: '2' is 50, and 50 - 48 gives 2.
        m_fpga_speed_grade = int(speed_grade) - '0';
        // Matches the text anywhere in the options. strstr can rely on a terminated string because
        // Str always ends the field with a NUL.
        if (std::strstr(m_options, "MTCA"))
          m_mtca = true;
        if (std::strstr(m_options, "ETH"))
          m_ethernet = true;
        eeblock::LogParsed(m_logger, "BASIC");
        m_present = true;
        return 1;
      }
    }
  }
  eeblock::LogFailed(m_logger, "BASIC", __LINE__);
  return 0;
}

void EEBlock_BASIC::LogInfo() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "EEPROM BASIC block contents:\n");
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Product: %s%s\n", m_product_name, m_options);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Serial:  %s\n", m_serial_number);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  PCB PN:  %s\n", m_pcb_num);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  PCBA PN: %s\n", m_pcba_num);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  HWA PN:  %s\n", m_hwa_num);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  HWSA PN: %s\n", m_hwsa_num);
}

EEBlock_CALDATE::EEBlock_CALDATE(ZYNTraceLogger* logger) : m_logger(logger) {}

int EEBlock_CALDATE::SetDate(Date& field, const char* date) {
  // Date is an array passed by reference, so sizeof gives its full width. Clearing it first keeps
  // the string terminated when strncpy stops at the limit, and leaves no rest of a longer earlier
  // date for EncodeBlock to write. A null date just clears the field.
  std::memset(field, 0, sizeof field);
  if (date)
    std::strncpy(field, date, sizeof field - 1);
  return 1;
}

int EEBlock_CALDATE::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Pointer(eeprom, kTagCalDate, r, revision)) {
    if (revision < 2 || revision > 4) {
      eeblock::LogUnknownRevision(m_logger, "CALDATE", revision, __LINE__);
    } else {
      using namespace caldate;
      // validation and in_service stay uninitialised for older revisions. That is why the copies
      // below repeat the same revision tests, and the two sets must stay in step.
      Date cal, test, recal, field, validation, in_service;
      r.Str(kCalibrationDate, kDateSize, cal);
      r.Str(kTestDate, kDateSize, test);
      r.Str(kRecalibrationDate, kDateSize, recal);
      const uint32_t recal_type = r.U32(kRecalibrationType);
      r.Str(kFieldCalibrationDate, kDateSize, field);
      const uint32_t field_type = r.U32(kFieldCalibrationType);
      // Revision 3 adds this date, and revision 4 the in-service date and the counter. An older
      // block may end before them, and a read past its end would make the whole Parse fail.
      if (revision >= 3)
        r.Str(kProductValidationDate, kDateSize, validation);
      uint16_t counter = 0;
      if (revision >= 4) {
        r.Str(kInServiceDate, kDateSize, in_service);
        counter = r.U16(kModificationCounter);
      }
      if (!r.Ok()) {
        eeblock::LogDamaged(m_logger, "CALDATE", r.Length(), __LINE__);
      } else {
        std::memcpy(m_calibration_date, cal, kDateSize);
        std::memcpy(m_test_date, test, kDateSize);
        std::memcpy(m_recalibration_date, recal, kDateSize);
        std::memcpy(m_field_calibration_date, field, kDateSize);
        m_recalibration_type = recal_type;
        m_field_calibration_type = field_type;
        // Fields that the block's revision lacks keep their previous values.
        if (revision >= 3)
          std::memcpy(m_product_validation_date, validation, kDateSize);
        if (revision >= 4) {
          std::memcpy(m_in_service_date, in_service, kDateSize);
          m_modification_counter = counter;
        }
        m_length = r.Length();
        // Fills the digits from the right: revision 4 puts '4' in the last place, and v is 0 from
        // then on, which gives "0004".
        for (int i = 3, v = int(revision); i >= 0; --i, v /= 10)
          m_revision_chars[i] = char('0' + v % 10);
        m_revision = int(revision);
        eeblock::LogParsed(m_logger, "CALDATE");
        return 1;
      }
    }
  }
  // A rejected revision or a damaged block also ends here, after a message of its own.
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "No CALDATE block found.\n");
  // LogInfo tests m_revision, so -1 hides the lines that need revision 3 or 4.
  m_revision = -1;
  return 0;
}

int EEBlock_CALDATE::EncodeBlock(char* buffer, unsigned int size) {
  using namespace caldate;
  // The header carries the size of the block written here: a stored length
  // of 0 (nothing parsed) would end every later directory walk.
  if (!buffer || size < kSizeRev4) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "EncodeBlock", __LINE__,
                               "Encode buffer too small (got only %u bytes of needed %u bytes for %.*s block)\n", size,
                               kSizeRev4, int(kTagSize), kTagCalDate);
    return -1;
  }
  // A block parsed as revision 2 or 3 is written as revision 4 too, so the buffer must be sized
  // for revision 4 and not for the block that was read.
  std::memcpy(m_revision_chars, "0004", 4);
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  // Bytes that no field covers would otherwise keep the buffer's former contents. This has to come
  // before StoreHeader, or it would wipe the header.
  std::memset(out, 0, kSizeRev4);
  StoreHeader(out, kSizeRev4, kTagCalDate, 4);
  std::memcpy(out + kCalibrationDate, m_calibration_date, kDateSize);
  std::memcpy(out + kTestDate, m_test_date, kDateSize);
  std::memcpy(out + kRecalibrationDate, m_recalibration_date, kDateSize);
  StoreU32(out + kRecalibrationType, m_recalibration_type);
  std::memcpy(out + kFieldCalibrationDate, m_field_calibration_date, kDateSize);
  StoreU32(out + kFieldCalibrationType, m_field_calibration_type);
  std::memcpy(out + kProductValidationDate, m_product_validation_date, kDateSize);
  std::memcpy(out + kInServiceDate, m_in_service_date, kDateSize);
  StoreU16(out + kModificationCounter, m_modification_counter);
  return int(kSizeRev4);
}

void EEBlock_CALDATE::LogInfo() {
  // An empty date and one that begins with "Unknown" both count as not set.
  auto shown = [](const char* date) { return date[0] != '\0' && std::strncmp(date, "Unknown", 7) != 0; };
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "EEPROM CALDATE block contents:\n");
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Factory calibration date    : %s\n", m_calibration_date);
  // The cast makes the top bit the sign, so the test asks whether that bit is set: a type of
  // 0x80000001 is shown, 0x00000001 is not.
  if (int(m_recalibration_type) < 0)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Partial recalibration date  : %s (type=%04X)\n", m_recalibration_date,
                         m_recalibration_type);
  if (int(m_field_calibration_type) < 0)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Field calibration date      : %s (type=%04X)\n",
                         m_field_calibration_date, m_field_calibration_type);
  if (shown(m_product_validation_date))
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Product validation date     : %s\n", m_product_validation_date);
  if (m_revision >= 3)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  In service registered date  : %s\n",
                         shown(m_in_service_date) ? m_in_service_date : "---");
  if (m_revision >= 4)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Modification counter        : %d\n", int(m_modification_counter));
}

// Unpacks a counted bit list into one entry per bit, and keeps the stored first number beside it.
// Only revision 1 is accepted.
int EEBlock_FEATURES::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagFeatures, r, revision)) {
    if (revision != 1) {
      eeblock::LogUnknownRevision(m_logger, "FEATURES", revision, __LINE__);
    } else {
      const uint16_t first = r.U16(features::kFirst);
      const unsigned int count = r.U16(features::kCount);
      // Rounds up to whole bytes: 10 bits need (10 + 7) / 8 = 2 bytes, and 0 bits need none.
      const unsigned int bytes = (count + 7) / 8;
      // The count is checked against the block before it sizes the vector. An empty list passes.
      if (!r.Ok() || !r.Has(features::kBits, bytes)) {
        eeblock::LogDamaged(m_logger, "FEATURES", r.Length(), __LINE__);
      } else {
        std::vector<bool> bits(count);
        for (unsigned int i = 0; i < bytes; ++i) {
          const uint8_t b = r.U8(features::kBits + i);
          // Bits are taken lowest first: bit 1 of the second byte is entry 8 * 1 + 1 = 9. The
          // second test stops within the last byte, so the 6 spare bits of a 10-bit list are not
          // written past the vector's end.
          for (unsigned int j = 0; j < 8 && 8 * i + j < count; ++j)
            bits[8 * i + j] = (b >> j) & 1;
        }
        // The bytes are read one at a time, and a read can fail even inside the block, so Ok is
        // asked again before anything is kept.
        if (r.Ok()) {
          m_first = first;
          m_bits = std::move(bits);
          eeblock::LogParsed(m_logger, "FEATURES");
          m_present = true;
          return 1;
        }
        eeblock::LogDamaged(m_logger, "FEATURES", r.Length(), __LINE__);
      }
    }
  }
  eeblock::LogFailed(m_logger, "FEATURES", __LINE__);
  return 0;
}
