// The RXT23's construction, opening, default configuration with its override
// file, and the data-path pieces it replaces.
#include "special/RXT23.h"
#include "special/RXT23Override.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"
#include "gen56/Gen5Log.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
constexpr unsigned kDbEeprom = 0x53;
constexpr unsigned kMbEeprom = 0x50;
constexpr unsigned kOptionBlockBytes = 120;
constexpr unsigned kOptionAt = 100;
constexpr unsigned kOptionMax = 256;
constexpr unsigned kDefaultDramEnd = 0x7FFFFF;
constexpr unsigned kDefaultAwgBase = 0x800000;
constexpr unsigned kLastDramWord = zyn::rxt23::kLastDramWord;
constexpr unsigned kRecordsCollectedRevision = 14351;
constexpr unsigned kSamplesPerWordPerChannel = 2;
constexpr uint64_t kMax32 = 0xFFFFFFFFull;
char kBasicRevision[] = "0001";

constexpr char const* kOverrideKeys[4] = {
    "dram_phys_start_addressDramWidthb=",
    "dram_phys_end_addressDramWidthb=",
    "dram_phys_awg_start_addressDramWidthb=",
    "dram_phys_awg_end_addressDramWidthb=",
};
} // namespace

RXT23::RXT23(HWIF* hwif, int variant) : ZYNV6(rb_rxt23, hwif) {
  m_default_reset_value = 7;
  m_trig_reset_value = 7;
  m_db_eeprom_address = kDbEeprom;
  m_mb_eeprom_address = kMbEeprom;
  m_kqp_instances = 2;
  m_first_dbs_ip = 2;
  if (variant == 1)
    std::strncpy(m_board_product_name, "RXT23", sizeof m_board_product_name - 1);
  else if (variant == 2)
    std::strncpy(m_board_product_name, "RXT23RF", sizeof m_board_product_name - 1);
  m_variant = unsigned(variant);
}

RXT23::~RXT23() {
  EndReads();
  for (auto*& buffer : m_channel_buffer) {
    delete[] buffer;
    buffer = nullptr;
  }
}

int RXT23::Open() {
  m_logger->UpdateErrorCode(0, __FILE__, __func__, __LINE__);
  bool ok = ZYNV6::Open() != 0 && TestBoardCommmunication() != 0;
  if (ok && IsBootloader()) {
    G56_LOG(kLogInfo, "Bootloader detected, rebooting to secondary partition\n");
    ok = BootZynFromBootloader() != 0;
    if (ok && IsBootloader()) {
      G56_LOG(kLogError, "Bootloader redetected, firmware boot must have failed.\n");
      ok = false;
    }
  }
  if (ok)
    ok = m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->SetupDMA());

  m_dram_start = 0;
  m_dram_end = kDefaultDramEnd;
  m_awg_base = kDefaultAwgBase;
  m_awg_end = kLastDramWord;
  m_gen5_eeprom_address = m_db_eeprom_address;
  m_stream_buffer = nullptr;
  m_data_pointer = nullptr;
  m_last_status = 0;
  m_words_per_cycle = kSamplesPerWordPerChannel;
  // A cycle brings W x M samples of each channel (ParseSampleData's layout),
  // so a page holds the samples GetSamplesPerPage reports for both channels.
  m_page_words_per_cycle = kSamplesPerWordPerChannel * 2;
  m_transfer_word_bits = 512;
  m_dram_word_bits = 512;
  m_words_per_page = 128;
  m_output_width = 2;
  m_channel_mask = 3;
  m_multirecord_mode = 0;
  m_ip_poll_limit = 0;
  // A set-up retried on the same object keeps its buffers.
  for (auto*& buffer : m_channel_buffer)
    if (buffer == nullptr)
      buffer = new (std::nothrow) uint8_t[kChannelBufferBytes]();
  if (m_record_header == nullptr)
    m_record_header = new (std::nothrow) uint8_t[32]();
  m_card_option[0] = 0;
  m_trig_time_mode = 0;
  m_current_record = 0;
  m_triggered_channel = 0;
  m_last_record = -1;
  m_option_read = 0;

  if (m_hwif == nullptr || m_hwif->HwVersion() < 5) {
    m_com_fpga_revision = unsigned(GetRevision()[0]);
    m_setup_status = 0;
    G56_LOG(kLogError, "%s device failed initialization.\n", Name());
    return 0;
  }
  m_com_fpga_revision = unsigned(GetRevision()[0]);
  if (ok && (m_channel_buffer[0] == nullptr || m_channel_buffer[1] == nullptr || m_record_header == nullptr))
    ok = false;
  if (ok) {
    m_retry = false;
    ok = ConfigureDeviceDefault() != 0;
    if (!ok && m_retry) {
      m_retry = false;
      ok = ConfigureDeviceDefault() != 0;
    }
  }
  if (!ok) {
    m_setup_status = 0;
    G56_LOG(kLogError, "%s device failed initialization.\n", Name());
    return 0;
  }
  m_setup_status = 1;
  const int header = LogHeader();
  if (m_setup_status != 0)
    G56_LOG(kLogInfo, "Successfully initialized the %s device.\n", Name());
  return header;
}

namespace zyn {
namespace rxt23 {

OverrideResult ApplyOverride(const char* text, size_t length, DramAreas& areas) {
  char copy[kOverrideBytes + 1] = {};
  const size_t n = text == nullptr ? 0 : length < kOverrideBytes ? length : kOverrideBytes;
  if (n > 0)
    std::memcpy(copy, text, n);
  unsigned values[4] = {areas.start, areas.end, areas.awg_base, areas.awg_end};
  for (unsigned k = 0; k < 4; ++k) {
    char const* at = std::strstr(copy, kOverrideKeys[k]);
    unsigned value = 0;
    if (at != nullptr && std::sscanf(at + std::strlen(kOverrideKeys[k]), "%x;", &value) == 1)
      values[k] = value;
  }
  const bool ordered = values[0] <= values[1] && values[2] <= values[3];
  const bool apart = values[1] < values[2] || values[3] < values[0];
  const bool inside = values[1] <= kLastDramWord && values[3] <= kLastDramWord;
  if (!(ordered && apart && inside))
    return OverrideResult::kRejected;
  areas = {values[0], values[1], values[2], values[3]};
  return OverrideResult::kApplied;
}

} // namespace rxt23
} // namespace zyn

void RXT23::ReadOverrideFile() {
  std::FILE* f = std::fopen("RXT23conf.ini", "rb");
  if (f == nullptr)
    return;
  char text[zyn::rxt23::kOverrideBytes] = {};
  const size_t n = std::fread(text, 1, sizeof text, f);
  std::fclose(f);
  zyn::rxt23::DramAreas areas{m_dram_start, m_dram_end, m_awg_base, m_awg_end};
  if (zyn::rxt23::ApplyOverride(text, n, areas) == zyn::rxt23::OverrideResult::kRejected) {
    G56_LOG(kLogWarning, "RXT23conf.ini: DRAM areas out of order, overlapping or beyond the DRAM; defaults kept.\n");
    return;
  }
  m_dram_start = areas.start;
  m_dram_end = areas.end;
  m_awg_base = areas.awg_base;
  m_awg_end = areas.awg_end;
}

int RXT23::ConfigureDeviceDefault() {
  m_retry = false;
  const int stage = ConfigureSteps();
  if (stage > 0) {
    m_configured = true;
    return 1;
  }
  if (stage == 0) {
    SetTriggerGate(0, 0, 0);
    m_configured_dram_end = m_dram_end;
  }
  m_configured = false;
  return 0;
}

// 1 on success; 0 for a failure up to step 12, -1 after it.
int RXT23::ConfigureSteps() {
  ReadOverrideFile();
  if (!WriteBankDefaults() || !CheckPCIeValidity()) {
    G56_ERROR(ERROR_CODE_OPEN_FAILED_INIT_GROUP_1);
    return 0;
  }
  if (!ClearBit("MB_CSR_O_ADDR", 3) || !ClearBit("MB_CSR_O_ADDR", 4) || !ClearBit("MB_CSR_O_ADDR", 5) ||
      !ClearBit("MB_CSR_O_ADDR", 6)) {
    G56_ERROR(ERROR_CODE_OPEN_FAILED_INIT_GROUP_2);
    return 0;
  }
  m_is_usb = IsUSBDevice() || IsUSB3Device() ? 1 : 0;
  m_retry = true;
  // A failed call leaves the stage failed; the later ones still run.
  bool ok = true;
  auto step = [&ok](int result) { ok = result != 0 && ok; };
  step(CalibrateDRAM());
  step(TestEEPROM());
  step(CheckProductName("RXT23", 5));
  if (std::strcmp(m_board_product_name, "RXT23TX") == 0)
    m_variant = 3;
  step(CheckIGradeFPGA());
  step(WriteField("DAC_CONTROL_ADDR", 0, 2, 3));
  static const char* const kControls[4] = {"LVDS_CONTROL_0_O_ADDR", "LVDS_CONTROL_1_O_ADDR", "LVDS_CONTROL_2_O_ADDR",
                                           "LVDS_CONTROL_3_O_ADDR"};
  static const unsigned kControlLow[4] = {0x2DD4, 0x30D2, 0x09DF, 0x1BFB};
  for (unsigned k = 0; k < 4; ++k)
    step(WriteField(kControls[k], 0, 14, kControlLow[k]));
  step(WriteField("LVDS_CONTROL_DAC_A_O_ADDR", 0, 28, 0x1DF7FD6));
  step(WriteField("LVDS_CONTROL_DAC_B_O_ADDR", 0, 28, 0xCFD3EF4));
  step(WriteField("LVDS_TAP_DAC_A_O_ADDR", 26, 6, 0));
  step(WriteField("LVDS_TAP_DAC_B_O_ADDR", 26, 6, 0));
  step(ReadAndSetDBVoltages());
  step(ReadOptionFromDbEeprom());
  step(ReadOptionFromZYNXPUEeprom());
  step(WaitForPLL());
  step(SetClockSource(0));
  step(ClearBit("MB_CSR_O_ADDR", 28));
  step(CheckPLLPart());
  bool locked = false;
  for (unsigned attempt = 0; attempt < 3 && ok && !locked; ++attempt)
    locked = SetPllDefaults() && CalibratePll();
  if (!locked) {
    if (ok)
      G56_ERROR(ERROR_CODE_OPEN_BAD_PLL_CALIBRATION);
    ReadFactoryCalibration();
    return 0;
  }
  ReadFactoryCalibration();
  if (!ReadUserCalibration())
    return 0;
  for (unsigned char k = 1; k <= 4 && ok; ++k)
    ok = m_variant == 3 ? SetGainAndOffset(k, 0, 0) != 0
                        : SetGainAndOffset(k, m_user_gain[k - 1], m_user_offset[k - 1]) != 0;
  for (unsigned char k = 1; k <= 4 && ok; ++k)
    ok = SetMinAndMaxSaturation(k, 32767, -32768) != 0;
  if (!ok || !WriteField("DB_CSR_O_ADDR", 0, 4, 0))
    return 0;
  ConfigureSTARBDelay();
  SetIdelays();
  SetOdelays();
  static const int kLevel[4] = {1024, 1024, 1024, 1024}, kEdge[4] = {1, 1, 1, 1}, kReset[4] = {7, 7, 7, 7};
  ok = SetTransferTimeout(1000) && SetCacheSize(0x20000) && SetNofBits(32) && SetSampleWidth(16) &&
       SetWordsPerPage(128) && (!HasTriggerGate() || SetTriggerGate(0, 0, 0)) && SetDataFormat(0) &&
       SetupLevelTrigger(kLevel, kEdge, kReset, 15, 0) && SetClockSource(0) && SetTriggerMode(1) &&
       SetPreTrigWords(0) && SetTriggerDelay(0) && SetBufferSize(0x10000) && SetStreamStatus(0) && SetDirectionTrig(1);
  if (!ok) {
    SetTriggerGate(0, 0, 0);
    G56_ERROR(ERROR_CODE_OPEN_FAILED_INIT_GROUP_3);
    return 0;
  }
  m_configured_dram_end = m_dram_end;
  if (!ClearBit("DAC_CONTROL_ADDR", 0))
    return -1;
  if (!SetupDACs() || !SetupOffsetDACs()) {
    G56_ERROR(ERROR_CODE_OPEN_FAILED_INIT_GROUP_4);
    return -1;
  }
  if (!AWGReset(1) || !AWGReset(2)) {
    G56_ERROR(ERROR_CODE_OPEN_FAILED_INIT_GROUP_5);
    return -1;
  }
  if (!AWGDisarm(1) || !AWGDisarm(2)) {
    G56_ERROR(ERROR_CODE_OPEN_FAILED_INIT_GROUP_6);
    return -1;
  }
  if (!ClearBit("DAC_CONTROL_ADDR", 1))
    return -1;
  unsigned skip = 1;
  if (m_variant != 3) {
    if (!VerifyKQPInstances())
      return -1;
    if (m_kqp_instances != 0)
      for (unsigned char i = 0; i < 2; ++i) {
        SetInterleavingIPEstimationMode(i, 1);
        SetInterleavingIPFrequencyCalibrationMode(i, 1);
        ResetInterleavingIP(i);
      }
    skip = m_variant == 2 ? 2 : 1;
  }
  if (!SetSampleSkip(skip) || !SetSampleDecimation(1)) {
    G56_ERROR(ERROR_CODE_OPEN_FAILED_INIT_GROUP_8);
    return -1;
  }
  return 1;
}

int RXT23::ReadOptionFromDbEeprom() {
  uint8_t block[kOptionBlockBytes] = {};
  const unsigned n = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kBasicRevision, kOptionBlockBytes, block, kDbEeprom);
  const int parsed = n != 0 ? 1 : 0;
  // The option text ends with the bytes read.
  const unsigned end = n < kOptionBlockBytes ? n : kOptionBlockBytes;
  unsigned at = kOptionAt;
  while (at < end && at < kOptionAt + kOptionMax && std::isspace(block[at]))
    ++at;
  unsigned length = 0;
  while (at + length < end && block[at + length] != 0 && length < sizeof m_card_option - 1)
    ++length;
  std::memcpy(m_card_option, block + at, length);
  m_card_option[length] = 0;
  m_option_read = 0;
  return parsed;
}

int RXT23::GetProductVariant(unsigned int* out) {
  if (out != nullptr)
    *out = m_variant;
  return 1;
}

int RXT23::GetDRAMPhysEndAddr(unsigned int* out) {
  if (out == nullptr)
    return 0;
  *out = m_dram_end;
  return 1;
}

void* RXT23::GetPtrData(unsigned int channel) {
  if (channel == 1 || channel == 2)
    return m_channel_buffer[channel - 1];
  G56_ERROR(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE);
  return nullptr;
}

int RXT23::SetupDBS(unsigned char, unsigned int, int, int, int) {
  G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
  return 0;
}

int RXT23::SetDataFormat(unsigned int mode) {
  unsigned width = 0;
  if (mode <= 2)
    width = 16;
  else if (mode == 3)
    width = 32;
  else {
    // A refused format leaves the one in force.
    G56_LOG(kLogError, "Data format mode %d does not exist.\n", int(mode));
    return 0;
  }
  m_data_format = mode;
  m_setup_valid = 0;
  if (!SetNofBits(32) || !SetSampleWidth(width))
    return 0;
  const unsigned kM = m_words_per_cycle;
  auto geometry = [this, kM](unsigned length) {
    if (kM == 0)
      return false;
    if (length % kM == 0)
      return SetBitstuffCyclesPerPage(length / kM) != 0;
    if (128 % kM == 0)
      return SetBitstuffCyclesPerPage(128 / kM) != 0;
    return false;
  };
  if (geometry(m_words_per_page))
    return 1;
  return geometry(128) ? 1 : 0;
}

// Groups of sixteen 16-bit samples, eight of A then eight of B; copying stops
// at the end of the page buffer or of the channel buffers.
int RXT23::ParseSampleData(unsigned int block, unsigned int offset, unsigned int index, unsigned int count) {
  if (count == 0)
    return int(index);
  const unsigned bpw = BytesPerWord();
  if (m_data_pointer == nullptr || m_stream_buffer == nullptr || bpw == 0 || m_cache_first == 0xFFFFFFFF ||
      m_data_pointer < m_stream_buffer)
    return int(index);
  const uint64_t first = uint64_t(offset) + uint64_t(block) * m_samples_per_word * m_words_per_cycle;
  const uint64_t at = m_cache_first + uint64_t(m_data_pointer - m_stream_buffer) / bpw;
  const uint64_t words = m_cache_last + 1 > at ? m_cache_last + 1 - at : 0;
  const uint64_t page_samples = words * bpw / 32 * 8; // per channel, whole groups
  uint64_t n = count;
  if (first >= page_samples)
    n = 0;
  else if (n > page_samples - first)
    n = page_samples - first;
  const uint16_t* page = reinterpret_cast<const uint16_t*>(m_data_pointer);
  for (unsigned ch = 0; ch < 2; ++ch) {
    if (!((m_channel_mask >> ch) & 1))
      continue;
    // Our own record buffers end at 256 KiB; callers' buffers are sized by the base.
    void* out = m_output_width == 4 ? static_cast<void*>(m_channel32[ch]) : m_channel16[ch];
    const unsigned out_bytes = m_output_width == 4 ? 4 : 2;
    uint64_t m = n;
    if (out == m_channel_buffer[ch])
      m = index >= kChannelBufferBytes / out_bytes ? 0 : std::min<uint64_t>(n, kChannelBufferBytes / out_bytes - index);
    m = SpanFit(ch, out, index, m, out_bytes);
    for (uint64_t k = 0; k < m; ++k) {
      const uint64_t s = first + k;
      const uint16_t v = page[(s / 8) * 16 + ch * 8 + s % 8];
      if (m_output_width == 4) {
        if (m_channel32[ch] != nullptr)
          m_channel32[ch][index + k] = uint32_t(int32_t(int16_t(v)));
      } else if (m_channel16[ch] != nullptr) {
        m_channel16[ch][index + k] = v;
      }
    }
  }
  return int(index + count);
}

int RXT23::MultiRecordGetRecord(int record) {
  const ReadTurn read(*this, "MultiRecordGetRecord");
  if (!read.entered())
    return 0;
  if (m_multirecord_mode == 0)
    return 0;
  if (record < 0)
    return 0;
  if (unsigned(record) >= m_acquired_records) {
    GetAcquiredRecordsAndLoopCounter(nullptr, nullptr);
    if (unsigned(record) >= m_acquired_records) {
      G56_LOG(kLogError, "Failed to verify triggered-status of desired record: %d (m_acquired_records = %d)\n", record,
              int(m_acquired_records));
      return 0;
    }
  }
  m_channel16[0] = static_cast<uint16_t*>(GetPtrData(1));
  m_channel16[1] = static_cast<uint16_t*>(GetPtrData(2));
  m_output_width = 2;
  return MultiRecordGetRecordInternal(record, 0, 0, 1, nullptr);
}

int RXT23::GetAcquiredRecords() {
  if (Revision() <= kRecordsCollectedRevision)
    return int(m_nof_records) * GetAcquiredAll();
  m_acquired_records = unsigned(ReadNamed("RECORDS_COLLECTED_ADDR"));
  return int(m_acquired_records);
}

uint64_t RXT23::GetTrigTime() {
  uint64_t t = 4 * m_trig_time_cycles + m_trig_time_start + m_trig_sub_position;
  if (m_trig_time_mode == 1)
    t += uint64_t(m_trig_time_syncs) << 42;
  return t;
}

// Null data, or a byte count past 32 bits, sends nothing.
int RXT23::WriteToDataEP(unsigned int* data, unsigned int words) {
  const uint64_t bytes = uint64_t(words) * 4;
  if ((data == nullptr && words > 0) || bytes > kMax32 || m_hwif == nullptr)
    return 0;
  return m_hwif->WriteMemBlock(data, unsigned(bytes));
}

// The revision array stays (it lives with the object); the buffers are
// allocated anew by the re-open.
int RXT23::ResetOverheat() {
  if (!ClearBit("ERROR_VECTOR_ADDR", 0) || !SetBit("DB_CSR_O_ADDR", 9) || !SetBit("DB_CSR_O_ADDR", 10) ||
      !ClearBit("MB_CSR_O_ADDR", 25) || !SetBit("MB_CSR_O_ADDR", 30))
    return 0;
  for (auto*& buffer : m_channel_buffer) {
    delete[] buffer;
    buffer = nullptr;
  }
  delete[] m_record_header;
  m_record_header = nullptr;
  return Open();
}
