// ZYN9000 object and bring-up: the daughter-board tests, Open and the
// default configuration with its failure rule.
#include "gen6/ZYN9000.h"
#include "gen56/Gen5Eeprom.h"
#include "gen56/Gen5Log.h"
#include "gen6/ZYN9000Override.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"
#include "hwif/HWIF.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr unsigned kDaughterboardEeprom = 0x53;
constexpr unsigned kMotherboardEeprom = 0x50;
constexpr unsigned kKqpInstances = 1;
constexpr unsigned kFirstDbsIp = 1;
constexpr unsigned kDbsInstances = 1;
constexpr unsigned kLevelTriggerChannels = 7;
// Open refuses hardware whose version is below this; a missing m_hwif counts as version 0 and is
// refused too.
constexpr int kFirstDmaHardware = 5;
constexpr unsigned kTemperatureChip = 0x18;
char kMapRevision[] = "0001";

constexpr unsigned kOptionBlockBytes = 120;
// With a block of 120 bytes the option text has at most 20 characters, bytes 100 to 119.
constexpr unsigned kOptionAt = 100;
constexpr unsigned kPartNumberAt = 34;
// The 11 characters of the part number fill bytes 34 to 44; byte 45 is skipped and the letter
// follows at 46.
constexpr unsigned kRevisionLetterAt = 46;
constexpr char kTriggerBoard[] = "106-000-076";

} // namespace

ZYN9000::ZYN9000(HWIF* hwif) : ZYNV6(rb_zyn9000, hwif) {
  m_db_eeprom_address = kDaughterboardEeprom;
  m_mb_eeprom_address = kMotherboardEeprom;
  m_kqp_instances = kKqpInstances;
  m_first_dbs_ip = kFirstDbsIp;
  m_dbs_instances = kDbsInstances;
  m_default_reset_value = int(kLevelTriggerChannels);
}

ZYN9000::~ZYN9000() {
  // Reads are ended while m_data still exists; the buffer is freed after that.
  EndReads();
  delete[] m_data;
  m_data = nullptr;
}

// Open calls this on each run, also on an object that was open before, so the fields go back to
// their start values while existing buffers are reused. Allocation does not throw: a failed one
// leaves a null pointer, which Open turns into a failed bring-up.
void ZYN9000::ResetAcquisitionState() {
  m_output_width = 2;
  m_words_per_cycle = 4;
  m_dram_start = 0;
  m_dram_end = 0xFFFFFF;
  m_stream_buffer = nullptr;
  m_data_pointer = nullptr;
  m_gen5_eeprom_address = m_db_eeprom_address;
  m_last_status = 0;
  m_page_count = 0;
  m_transfer_word_bits = 512;
  m_dram_word_bits = 128;
  m_trig_point = 0;
  m_multirecord_mode = 0;
  m_ip_poll_limit = 0;
  m_trig_time_mode = 0;
  m_samples_to_deliver = 0;
  m_last_record = -1;
  m_option_text[0] = 0;
  if (m_data == nullptr)
    m_data = new (std::nothrow) uint16_t[kDataBufferBytes / sizeof(uint16_t)]();
  if (m_record_header == nullptr)
    m_record_header = new (std::nothrow) uint8_t[32]();
}

// ---- Daughter-board tests ----

bool ZYN9000::BoardPart(char* part, char* revision) {
  uint8_t block[zyn::gen5::kBasicMaxLength] = {};
  const unsigned n = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kMapRevision, zyn::gen5::kBasicMaxLength, block,
                                     m_db_eeprom_address);
  // The letter at index 46 must have been read, so 47 bytes is the shortest block accepted. On
  // failure part and revision stay as the caller set them.
  if (n <= kRevisionLetterAt)
    return false;
  // Copies 11 characters and ends them with a zero, so the caller's array needs 12 bytes, the size
  // of kTriggerBoard.
  std::memcpy(part, block + kPartNumberAt, sizeof kTriggerBoard - 1);
  part[sizeof kTriggerBoard - 1] = 0;
  *revision = char(block[kRevisionLetterAt]);
  return true;
}

// Kind 1 is present on every board and kind 2 depends on the daughter board's part number; other
// kinds answer 0. Asking for kind 2 reads the EEPROM each time, and a block that is too short
// counts as "not present".
int ZYN9000::HasTrigHardware(unsigned int kind) {
  if (kind == 1)
    return 1;
  if (kind != 2)
    return 0;
  char part[sizeof kTriggerBoard] = {}, revision = 0;
  return BoardPart(part, &revision) && std::strcmp(part, kTriggerBoard) == 0 ? 1 : 0;
}

int ZYN9000::HasTrigoutHardware(unsigned int kind) {
  if (kind == 1)
    return 1;
  return kind == 2 ? HasTrigHardware(2) : 0;
}

int ZYN9000::HasVariableTrigThreshold(unsigned int kind) { return kind == 2 ? HasTrigHardware(2) : 0; }

// The part number alone is not enough: revision 'A' gives 0 and 'B' or a later letter gives 1.
int ZYN9000::HasAdjustableBias() {
  char part[sizeof kTriggerBoard] = {}, revision = 0;
  return BoardPart(part, &revision) && std::strcmp(part, kTriggerBoard) == 0 && revision > 'A' ? 1 : 0;
}

int ZYN9000::ReadOptionFromDbEeprom() {
  uint8_t block[kOptionBlockBytes] = {};
  const unsigned n =
      CopyEEPROMBlock(zyn::eeprom::kTagBasic, kMapRevision, kOptionBlockBytes, block, m_db_eeprom_address);
  // Only the bytes read: the text ends with them.
  const unsigned end = n < kOptionBlockBytes ? n : kOptionBlockBytes;
  unsigned at = kOptionAt;
  // If 120 bytes were read and the text starts with two blanks, `at` becomes 102 and up to 18
  // characters remain. With 100 bytes or fewer neither loop runs and the text is empty.
  while (at < end && at - kOptionAt < 256 && std::isspace(block[at]))
    ++at;
  unsigned length = 0;
  while (at + length < end && block[at + length] != 0 && length < sizeof m_option_text - 1)
    ++length;
  if (length > 0)
    std::memcpy(m_option_text, block + at, length);
  m_option_text[length] = 0;
  // Success means that the block could be read; an empty option text is still a success, so boards
  // without options pass the bring-up.
  return n != 0 ? 1 : 0;
}

int ZYN9000::SetInterleavingMode(char mode) {
  m_interleaving_mode = uint8_t(mode);
  return 1;
}

// ---- Open ----

int ZYN9000::Open() {
  // Opened again after a close: the reads run again.
  ReopenReads();
  m_logger->UpdateErrorCode(0, __FILE__, "Open", __LINE__);
  // The result is kept and judged further down, so the state reset and the revision read also
  // happen when the start failed.
  const bool ready = StartApplication();
  ResetAcquisitionState();
  const int hardware = m_hwif != nullptr ? m_hwif->HwVersion() : 0;
  m_com_fpga_revision = unsigned(GetRevision()[0]);
  const bool buffers = m_data != nullptr && m_record_header != nullptr;
  // The tests stop at the first failure: the device is configured only when the version, the start
  // and both buffers are good.
  if (hardware < kFirstDmaHardware || !ready || !buffers || !ConfigureDeviceDefault()) {
    m_setup_status = 0;
    G56_LOG(kLogError, "ZYN9000 Device failed initialization\n");
    return 0;
  }
  m_setup_status = 1;
  const int header = LogHeader();
  // The status is tested again because LogHeader has run since it was set; the return value
  // follows LogHeader's own result.
  if (m_setup_status)
    G56_LOG(kLogInfo, "Successfully initialized the ZYN9000 device.\n");
  else
    G56_LOG(kLogError, "ZYN9000 Device failed initialization\n");
  return header != 0 ? 1 : 0;
}

namespace {

// The file is looked up in the working directory and is optional. The bytes read carry no ending
// zero, so their count goes along to ParseNdiv.
int OverrideNdiv() {
  std::FILE* f = std::fopen("ZYN9000conf.ini", "r");
  if (f == nullptr)
    return zyn::zyn9000::kDefaultNdiv;
  char text[zyn::zyn9000::kOverrideBytes];
  const size_t n = std::fread(text, 1, sizeof text, f);
  std::fclose(f);
  return zyn::zyn9000::ParseNdiv(text, n);
}

} // namespace

int zyn::zyn9000::ParseNdiv(const char* text, size_t length) {
  // The scan needs its text ended.
  char scanned[kOverrideBytes + 1] = {};
  if (length > 0)
    std::memcpy(scanned, text, length < kOverrideBytes ? length : kOverrideBytes);
  int ndiv = kDefaultNdiv;
  // The pattern must match from the first character: "ndiv=12" gives 12, while a leading blank,
  // other text or an empty file gives the default.
  if (std::sscanf(scanned, "ndiv=%d", &ndiv) != 1)
    ndiv = kDefaultNdiv;
  return ndiv;
}

// Each step runs only if the steps before it succeeded, apart from the closing part, which runs in
// any case. There the interleaving mode is set and the KQP and DBS instances are checked even on a
// device that already failed.
int ZYN9000::ConfigureDeviceDefault() {
  const int ndiv = OverrideNdiv();
  bool registers = WriteBankDefaults() && CheckPCIeValidity();
  // Steps 3-6 set `gate`: their failure also resets the trigger gate.
  bool ok = registers && CalibrateDRAM() && TestEEPROM() && CheckProductName("ZYN9000", 6) && CheckIGradeFPGA() &&
            ReadAndSetDBVoltages() && ReadOptionFromDbEeprom() && ReadOptionFromZYNXPUEeprom() && WaitForPLL();
  ok = ok && WriteLvdsPolarity();
  ok = ok && SetTransferTimeout(1000) && SetCacheSize(0x20000) && SetNofBits(32) && SetSampleWidth(16) &&
       SetWordsPerPage(128);
  if (ok) {
    SetTriggerGate(0, 0, 0);
    ok = SetDataFormat(0) != 0;
  }
  // Records whether the failure came before the level trigger setup; only such a failure resets
  // the trigger gate again below.
  const bool early_failure = !ok;
  if (ok) {
    const int level[1] = {1024}, edge[1] = {1}, reset[1] = {int(kLevelTriggerChannels)};
    ok = SetupLevelTrigger(level, edge, reset, 1, 0) != 0;
  }
  ok = ok && SetClockSource(0) && SetTriggerMode(1) && SetPreTrigWords(0) && SetPreTrigWords(0) &&
       SetTriggerDelay(0) && SetBufferSize(0x10000) && SetStreamStatus(0) && TrigoutEnable(1);
  // The delay lines are chosen by the key 10 * ndiv, without interpolation, so the nearest EEPROM
  // entry is taken as it is.
  ok = ok && CheckPLLPart() && SetPllDefaults() && CalibratePll() && SetDelayLineValues(10 * ndiv, 0);
  if (ok) {
    ReadFactoryCalibration();
    ok = ReadUserCalibration() != 0;
    // Cores count from 1 and the user arrays from 0. SetGainAndOffset combines these values with
    // the factory ones.
    for (unsigned char core = 1; ok && core <= 4; ++core)
      ok = SetGainAndOffset(core, m_user_gain[core - 1], m_user_offset[core - 1]) != 0;
  }
  // This must follow the gain loop, because SetAdjustableBias reads gain and offset back from the
  // registers. The results of both reads are not tested: without the blocks, default calibration
  // and an empty safe-level list apply.
  if (ok && HasAdjustableBias()) {
    ReadAdjustableBiasCalibration();
    ReadADS5474Calibration();
    ok = SetAdjustableBias(1, int(m_bias.default_code)) != 0;
  }
  for (unsigned char core = 1; ok && core <= 4; ++core)
    ok = SetMinAndMaxSaturation(core, 32767, -32768) != 0;
  bool board = false, sensor = false;
  if (ok) {
    board = ClearBit("MB_CSR_O_ADDR", 28) != 0;
    WriteReadI2C(kTemperatureChip, 0, 2, 0x30);
    sensor = !m_last_command_failed;
  } else {
    if (early_failure)
      SetTriggerGate(0, 0, 0);
    ReadFactoryCalibration();
  }
  // The threshold step needs the sensor; the other boards the board steps.
  bool result = HasVariableTrigThreshold(2) ? sensor && SetExtTrigThreshold(2, 0.5) : board;
  SetInterleavingMode(0);
  // Both checks are stored first so that the second one runs even if the first one, or an earlier
  // step, failed.
  const bool kqp = VerifyKQPInstances() != 0;
  const bool dbs = VerifyDBSInstances() != 0;
  result = result && kqp && dbs;
  if (m_kqp_instances != 0) {
    SetInterleavingIPEstimationMode(0, 1);
    SetInterleavingIPFrequencyCalibrationMode(0, 1);
    SetInterleavingIPBypassMode(0, 0);
    ResetInterleavingIP(0);
  }
  return result ? 1 : 0;
}

// The first register step that fails ends the reset with the buffers untouched.
int ZYN9000::ResetOverheat() {
  const bool ok = ClearBit("ERROR_VECTOR_ADDR", 0) && SetBit("DB_CSR_O_ADDR", 9) && SetBit("DB_CSR_O_ADDR", 10) &&
                  ClearBit("MB_CSR_O_ADDR", 25) && SetBit("MB_CSR_O_ADDR", 30);
  if (!ok)
    return 0;
  // The pointers must become null after the delete: ResetAcquisitionState, called from Open,
  // allocates only where it finds null and would otherwise keep a freed buffer.
  delete[] m_data;
  m_data = nullptr;
  delete[] m_record_header;
  m_record_header = nullptr;
  return Open();
}

#define ZYN9000_NOT_AVAILABLE(signature)                                                                         \
  int ZYN9000::signature {                                                                                       \
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);                                                      \
    return 0;                                                                                                    \
  }
// The commas sit inside the parentheses of the parameter list, so the macro receives the whole
// signature as one argument.
ZYN9000_NOT_AVAILABLE(EnablePXIeTriggers(unsigned int, unsigned int))
ZYN9000_NOT_AVAILABLE(EnablePXIeTrigout(unsigned int, unsigned int))
ZYN9000_NOT_AVAILABLE(PXIeSoftwareTrigger())
ZYN9000_NOT_AVAILABLE(SetPXIeTrigDirection(unsigned int, unsigned int))
ZYN9000_NOT_AVAILABLE(WriteSTARBDelay(unsigned int, unsigned int))
ZYN9000_NOT_AVAILABLE(WaveformAveragingShutdown())
#undef ZYN9000_NOT_AVAILABLE
