// ZYN305 and ZYN504: the model rows, construction, the one-rule operations
// and the bring-up.
#include "gen6/Gen6Twin.h"
#include "gen56/Gen5Log.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"
#include "hwif/HWIF.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr TwinModel kZyn305 = {305, "ZYN305", "ZYN305  ", 1, 0, false, 13810, 7e9, 11492, 0x7FFFFFFF,
                               {3840, 2560, 1280}, 5, 1, 0xDAFF, 4};
constexpr TwinModel kZyn504 = {504, "ZYN504", "ZYN504  ", 2, 16, true, 13812, 8e9, 14661, 0x1FFFFFFF,
                               {5760, 3840, 1920}, 3, 10, 0xD2FF, 7};

constexpr unsigned kCommandAdc = 152;
constexpr unsigned kDaughterboardEeprom = 0x53;
constexpr unsigned kMotherboardEeprom = 0x50;
constexpr int kFirstDmaHardware = 5;
constexpr unsigned kOptionBlockBytes = 120;
constexpr unsigned kOptionAt = 100;
char kBasicRevision[] = "0001";

} // namespace

Gen6Twin::Gen6Twin(const TwinModel& model, regdef const* bank, HWIF* hwif) : ZYNV6(bank, hwif), m_model(model) {
  m_db_eeprom_address = kDaughterboardEeprom;
  m_mb_eeprom_address = kMotherboardEeprom;
  m_default_reset_value = 7;
  // The record buffers take one byte per sample.
  m_parser_widths = 1u << 1;
}

Gen6Twin::~Gen6Twin() {
  EndReads();
  for (auto*& buffer : m_records) {
    delete[] buffer;
    buffer = nullptr;
  }
}

ZYN305::ZYN305(HWIF* hwif) : Gen6Twin(kZyn305, rb_zyn305, hwif) {}
ZYN504::ZYN504(HWIF* hwif) : Gen6Twin(kZyn504, rb_zyn504, hwif) {}

void Gen6Twin::ResetAcquisitionState() {
  m_dram_start = 0;
  m_dram_end = 0xFFFFFF;
  m_transfer_word_bits = 512;
  m_dram_word_bits = 64;
  m_multirecord_mode = 0;
  m_acquired_records = 0;
  m_last_record = -1;
  m_output_width = 1;
  m_words_per_cycle = 8;
  m_gen5_eeprom_address = m_db_eeprom_address;
  for (unsigned k = 0; k < m_model.record_buffers; ++k)
    if (m_records[k] == nullptr)
      m_records[k] = new (std::nothrow) uint8_t[kRecordBufferBytes]();
  if (m_record_header == nullptr)
    m_record_header = new (std::nothrow) uint8_t[kHeaderBytes]();
}

void ZYN504::ResetAcquisitionState() {
  Gen6Twin::ResetAcquisitionState();
  m_words_per_cycle = 4;
  m_channel_mask = 3;
  m_card_option[0] = 0;
  m_d_option = 0;
}

uint8_t* Gen6Twin::RecordBuffer(unsigned channel) const {
  return channel >= 1 && channel <= m_model.record_buffers ? m_records[channel - 1] : nullptr;
}

bool Gen6Twin::IsProduct(char const* name) const { return std::strcmp(m_board_product_name, name) == 0; }

void Gen6Twin::Fail(unsigned code, int line, char const* function) {
  m_logger->UpdateErrorCode(code, __FILE__, function, line);
}

void Gen6Twin::NotSupported(char const* function, int line) {
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, function, line);
}

// ---- One-rule operations ----

void* Gen6Twin::GetPtrData(unsigned int channel) {
  uint8_t* buffer = channel <= unsigned(GetNofChannels()) ? RecordBuffer(channel) : nullptr;
  if (buffer == nullptr)
    G56_ERROR(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE);
  return buffer;
}

int Gen6Twin::EnableClockRefOut(unsigned int enable) {
  return WriteNamed("MB_CSR_O_ADDR", ~(1u << 28), enable != 0 ? 1u << 28 : 0);
}

int Gen6Twin::GetPPTStatus() { return ReadNamed("PPT_STATUS_ADDR"); }
int Gen6Twin::InitPPT() { return PulseBit("PPT_SETUP_O_ADDR", 0); }
int Gen6Twin::SetPPTActive(unsigned int on) { return WriteField("PPT_SETUP_O_ADDR", 2, 1, on != 0 ? 1 : 0); }
int Gen6Twin::SetPPTBurstMode(unsigned int on) { return WriteField("PPT_SETUP_O_ADDR", 1, 1, on != 0 ? 1 : 0); }
int Gen6Twin::SetPPTInitOffset(unsigned int offset) { return WriteNamed("PPT_INIT_OFFSET_O_ADDR", 0, offset); }
int Gen6Twin::SetPPTPeriod(unsigned int period) { return WriteNamed("PPT_PERIOD_O_ADDR", 0, period); }

int Gen6Twin::SetInternalTriggerFrequency(unsigned int hz) {
  // No period for 0 Hz: the division would not be finite.
  if (hz == 0)
    return 0;
  const double period = m_model.trigger_clock_hz / (double(float(hz)) * 32.0);
  return SetInternalTriggerPeriod(period >= 4294967295.0 ? 0xFFFFFFFFu : unsigned(period));
}

int Gen6Twin::GetAcquiredRecords() {
  if (m_com_fpga_revision > m_model.records_revision) {
    m_acquired_records = unsigned(ReadNamed("RECORDS_COLLECTED_ADDR"));
    return int(m_acquired_records);
  }
  return int(m_nof_records * unsigned(GetAcquiredAll()));
}

uint64_t Gen6Twin::GetTrigTime() {
  const uint64_t per_cycle = m_words_per_cycle == 4 ? 16 : 32;
  uint64_t time = m_trig_time_cycles * per_cycle + uint64_t(m_trig_time_start) + uint64_t(m_trig_sub_position);
  if (m_trig_time_mode == 1)
    time += uint64_t(m_trig_time_syncs) << 42;
  return time;
}

int Gen6Twin::ADCReg(unsigned char reg, unsigned char chip, unsigned int value) {
  return SendProcessorCommand(kCommandAdc, reg, chip, value & 0xFFFF);
}

int Gen6Twin::SendLevelTriggerSetup(int* level, int* edge, int* reset, unsigned int mask) {
  return SendLevelTriggerLayout(level, edge, reset, mask);
}

#define TWIN_NOT_SUPPORTED(signature)                                                                            \
  int Gen6Twin::signature {                                                                                      \
    NotSupported(__func__, __LINE__);                                                                            \
    return 0;                                                                                                    \
  }
TWIN_NOT_SUPPORTED(SetClockFrequencyMode(int))
TWIN_NOT_SUPPORTED(EnablePXIeTriggers(unsigned int, unsigned int))
TWIN_NOT_SUPPORTED(EnablePXIeTrigout(unsigned int, unsigned int))
TWIN_NOT_SUPPORTED(PXIeSoftwareTrigger())
TWIN_NOT_SUPPORTED(SetPXIeTrigDirection(unsigned int, unsigned int))
TWIN_NOT_SUPPORTED(WriteSTARBDelay(unsigned int, unsigned int))
TWIN_NOT_SUPPORTED(SetupDBS(unsigned char, unsigned int, int, int, int))
#undef TWIN_NOT_SUPPORTED

int ZYN305::HasTrigHardware(unsigned int type) { return type == 1 ? 1 : type == 2 && IsAC() ? 1 : 0; }
int ZYN305::HasVariableTrigThreshold(unsigned int type) { return type == 2 && HasTrigHardware(2) ? 1 : 0; }
int ZYN305::HasAdjustableBias() { return IsAC() ? 1 : 0; }

int ZYN504::HasTrigHardware(unsigned int type) {
  return type == 1 || type == 2 ? 1 : type == 3 && !DOption() ? 1 : 0;
}

int ZYN504::SetTestPatternMode(int mode) {
  struct Code {
    int mode;
    unsigned code;
  };
  static constexpr Code kCodes[] = {{0, 0}, {2, 1}, {3, 25}, {4, 9}};
  for (const auto& c : kCodes)
    if (c.mode == mode)
      return WriteField("TEST_PATTERN_ADDR", 0, 5, c.code);
  return 0;
}

int ZYN504::SwitchDataFormat(unsigned char format) {
  if (format != 0)
    return 0;
  return WriteNamed("LVDS_CONTROL_0_O_ADDR", 0, 0xA2633E48) && WriteNamed("LVDS_CONTROL_2_O_ADDR", 0, 0x821D7DD0)
             ? 1
             : 0;
}

// ---- Options ----

int ZYN504::ReadOptionFromDbEeprom() {
  uint8_t block[kOptionBlockBytes] = {};
  const unsigned n = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kBasicRevision, kOptionBlockBytes, block,
                                     m_db_eeprom_address);
  const unsigned end = n < kOptionBlockBytes ? n : kOptionBlockBytes;
  unsigned at = kOptionAt;
  while (at < end && std::isspace(block[at]))
    ++at;
  unsigned length = 0;
  while (at + length < end && block[at + length] != 0 && length < sizeof m_card_option - 1)
    ++length;
  if (length > 0)
    std::memcpy(m_card_option, block + at, length);
  m_card_option[length] = 0;
  m_d_option = (m_card_option[0] == '-' && m_card_option[1] == 'D') || std::strncmp(m_card_option, "-305D", 5) == 0;
  return int(n);
}

// ---- Bring-up ----

int Gen6Twin::Open() {
  m_logger->UpdateErrorCode(0, __FILE__, "Open", __LINE__);
  bool ok = ZYNV6::Open() && TestBoardCommmunication();
  if (ok && IsBootloader()) {
    G56_LOG(kLogInfo, "Bootloader detected, rebooting to secondary partition\n");
    if (!BootZynFromBootloader()) {
      ok = false;
    } else if (IsBootloader()) {
      G56_LOG(kLogError, "Bootloader redetected, firmware boot must have failed.\n");
      ok = false;
    } else {
      ok = SetUpDataPath();
    }
  } else if (ok) {
    ok = SetUpDataPath();
  }
  ResetAcquisitionState();
  bool buffers = m_record_header != nullptr;
  for (unsigned k = 0; k < m_model.record_buffers; ++k)
    buffers = buffers && m_records[k] != nullptr;
  ok = ok && buffers;
  const bool dma_hardware = m_hwif != nullptr && m_hwif->HwVersion() >= kFirstDmaHardware;
  if (ok && dma_hardware && ReadyForOpen()) {
    m_com_fpga_revision = unsigned(GetRevision()[0]);
    if (ConfigureDeviceDefault()) {
      m_setup_status = 1;
      const int header = LogHeader();
      G56_LOG(kLogInfo, "Successfully initialized the %s device.\n", m_model.name);
      return header != 0 ? 1 : 0;
    }
  } else {
    GetRevision();
  }
  m_setup_status = 0;
  G56_LOG(kLogError, "%s Device failed initialization\n", m_model.name);
  return 0;
}

// The ZYN504 first makes sure its processor answers.
bool Gen6Twin::ReadyForOpen() {
  if (m_model.type != 504)
    return true;
  ReadNamed("MB_CSR_O_ADDR");
  if (m_last_command_failed) {
    G56_LOG(kLogError, "Failed to communicate with MicroBlaze. Firmware possibly corrupt.\n");
    return false;
  }
  return true;
}

int Gen6Twin::ResetOverheat() {
  const bool ok = ClearBit("ERROR_VECTOR_ADDR", 0) && SetBit("DB_CSR_O_ADDR", 9) && SetBit("DB_CSR_O_ADDR", 10) &&
                  ClearBit("MB_CSR_O_ADDR", 25) && SetBit("MB_CSR_O_ADDR", 30);
  if (!ok)
    return 0;
  for (auto*& buffer : m_records) {
    delete[] buffer;
    buffer = nullptr;
  }
  delete[] m_record_header;
  m_record_header = nullptr;
  return Open();
}

// The clock and converter steps both models end their set-up with.
bool Gen6Twin::ClockAndConverters(int pll_n) {
  bool ok = true;
  unsigned code = 0;
  auto step = [&](bool done, unsigned failure) {
    if (ok && !done) {
      ok = false;
      code = failure;
    }
    return ok;
  };
  step(WaitForPLL() && CheckPLLPart() && SetPllDefaults(), ERROR_CODE_OPEN_SET_PLL_DEF) &&
      step(ADCPowerDown(1) != 0, ERROR_CODE_OPEN_RESET_ADC) && step(CalibratePll() != 0, ERROR_CODE_OPEN_CALIBRATE_PLL) &&
      step(ADCPowerDown(0) != 0, ERROR_CODE_OPEN_RESET_ADC) && step(ADCInit() != 0, ERROR_CODE_OPEN_INIT_ADC) &&
      step(ADCCalibrate() != 0, ERROR_CODE_OPEN_CALIBRATE_ADC) &&
      step(GetEQCoefficients(430) && SetPll(pll_n, 2, 1, 1), ERROR_CODE_OPEN_SETPLL_1);
  if (!ok)
    m_logger->UpdateErrorCode(code, __FILE__, "ConfigureDeviceDefault", __LINE__);
  return ok;
}

int ZYN305::ConfigureDeviceDefault() {
  bool ok = WriteBankDefaults() && CheckPCIeValidity() && CalibrateDRAM() && TestEEPROM() &&
            CheckProductName("ZYN305") && CheckIGradeFPGA() && ReadAndSetDBVoltages() && ReadOptionFromZYNXPUEeprom();
  if (HasAdjustableBias()) {
    ReadAdjustableBiasCalibration();
    if (ok)
      ok = SpiBytes(12, {0x3F, 0x00, 0x01}) && SpiBytes(12, {0x02, 0x00, 0x03}) && SetAdjustableBias(1, 0);
    if (ok)
      ok = WriteNamed("INTERLEAVING_ORDER_ADDR", 0, 1) && SpiBytes(3, {0x3F, 0x00, 0x01}) &&
           SpiBytes(2, {0x3F, 0x00, 0x01}) && SpiBytes(3, {0x02, 0x00, 0x03}) && SpiBytes(2, {0x02, 0x00, 0x03}) &&
           SetClockInputDelayLine(3932);
  }
  if (HasVariableTrigThreshold(2))
    ok = ok && SetExtTrigThreshold(2, 0.5);
  bool path = false;
  if (ok)
    path = SetTransferTimeout(1000) && SetCacheSize(0x20000);
  SetTriggerGate(0, 0, 0);
  unsigned code = 0;
  if (!(ok && path && SetDataFormat(0))) {
    code = ERROR_CODE_OPEN_SET_DATA_FORMAT;
  } else {
    const int level[4] = {127, 127, 127, 127}, edge[4] = {1, 1, 1, 1};
    const int reset[4] = {m_default_reset_value, m_default_reset_value, m_default_reset_value, m_default_reset_value};
    if (!SetupLevelTrigger(level, edge, reset, 1, 0))
      code = ERROR_CODE_OPEN_SET_PARAM_1_FAILD;
    else if (!SetClockSource_internal(0))
      code = ERROR_CODE_OPEN_SET_DEF_CLOCK_SOURCE;
    else if (!(SetTriggerMode(1) && SetPreTrigWords(0) && SetTriggerDelay(0) && SetWordsPerPage(64) &&
               SetBufferSize(0x10000) && SetStreamStatus(0) && SetSampleSkip(1) && ClearBit("MB_CSR_O_ADDR", 28)))
      code = ERROR_CODE_OPEN_SET_PARAM_2_FAILD;
  }
  if (code != 0) {
    G56_ERROR(code);
    Pause(100);
    m_configured = false;
    return 0;
  }
  Pause(100);
  if (!ClockAndConverters(350)) {
    m_configured = false;
    return 0;
  }
  m_configured = WriteNamed("TEST_PATTERN_ADDR", 0, 0x12300000) != 0;
  return m_configured ? 1 : 0;
}

int ZYN504::ConfigureDeviceDefault() {
  bool ok = WriteBankDefaults() && CheckPCIeValidity();
  WriteNamed("TEST_PATTERN_ADDR", 0, 0);
  ok = ok && CalibrateDRAM() && TestEEPROM() && CheckProductName("ZYN504") && CheckIGradeFPGA() &&
       ReadAndSetDBVoltages() && ReadOptionFromDbEeprom() && ReadOptionFromZYNXPUEeprom() && SetSampleSkip(1) &&
       SetTransferTimeout(1000) && SetCacheSize(0x20000) && SetDataFormat(0);
  unsigned code = 0;
  if (!ok) {
    code = ERROR_CODE_OPEN_SET_DATA_FORMAT;
  } else {
    const int level[4] = {127, 127, 127, 127}, edge[4] = {1, 1, 1, 1};
    const int reset[4] = {m_default_reset_value, m_default_reset_value, m_default_reset_value, m_default_reset_value};
    if (!SetupLevelTrigger(level, edge, reset, 15, 0))
      code = ERROR_CODE_OPEN_SET_PARAM_1_FAILD;
    else if (!SetClockSource_internal(0))
      code = ERROR_CODE_OPEN_SET_DEF_CLOCK_SOURCE;
    else if (!(SetTriggerMode(1) && SetPreTrigWords(0) && SetTriggerDelay(0) && SetBitstuffCyclesPerPage(256) &&
               SetBufferSize(0x10000) && SetStreamStatus(0) && DisarmTrigger() && ClearBit("MB_CSR_O_ADDR", 28)))
      code = ERROR_CODE_OPEN_SET_PARAM_2_FAILD;
  }
  auto fail = [this](unsigned failure, int line) {
    if (failure != 0)
      m_logger->UpdateErrorCode(failure, __FILE__, "ConfigureDeviceDefault", line);
    m_words_per_cycle = 0;
    m_configured = false;
    return 0;
  };
  if (code != 0) {
    Pause(10);
    Pause(100);
    return fail(code, __LINE__);
  }
  bool supplies = ClearBit("DB_CSR_O_ADDR", 9) && ClearBit("DB_CSR_O_ADDR", 10);
  Pause(10);
  supplies = supplies && SetBit("DB_CSR_O_ADDR", 9) && SetBit("DB_CSR_O_ADDR", 10);
  Pause(100);
  if (!supplies)
    return fail(ERROR_CODE_OPEN_SET_PARAM_3_FAILD, __LINE__);

  // A factor of 0 makes the mode switch program the hardware.
  m_words_per_cycle = 0;
  const bool mode = SetInterleavingMode(DOption() ? 1 : 0) != 0;
  if (!mode) {
    G56_ERROR(ERROR_CODE_OPEN_SET_PLL_DEF);
    m_configured = false;
    return 0;
  }
  if (!ClockAndConverters(DOption() ? 350 : 400)) {
    m_configured = false;
    return 0;
  }
  if (!WriteNamed("EXT_TRIG_ALLOW_ADDR", 0, 1)) {
    m_configured = false;
    return 0;
  }
  m_configured = WriteNamed("MARK_ENABLE", 0, 0) != 0;
  return m_configured ? 1 : 0;
}
