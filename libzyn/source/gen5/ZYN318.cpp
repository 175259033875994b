#include "ZYN318.h"

#include "gen5/Gen5Log.h"
#include "gen5/Gen5Unpack.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <new>

namespace {
constexpr unsigned int kAlgSkip = 0x2AA0;
constexpr unsigned int kAlgFormat = 0x2AAC;
constexpr unsigned int kAlgStatus = 0x2AAD;
constexpr unsigned int kAlgNyquist = 0x2AAE;
constexpr unsigned int kAlgEstimation = 0x2AAF;
constexpr unsigned int kAlgGain = 0x2AB0;
constexpr unsigned int kAlgOffset = 0x2AC0;
constexpr unsigned int kIpControl = 0x2B00;
constexpr unsigned int kIpValue1 = 0x2B01;
constexpr unsigned int kIpAnswer = 0x2B05;
constexpr unsigned int kIpCommandRevision = 7569;
constexpr unsigned int kGainRevision = 3384;
constexpr unsigned int kSkipRevision = 2202;
constexpr unsigned int kTableEntries = 546;
constexpr unsigned int kTableSizeQuery = 0x40000000;
constexpr unsigned int kRefused = 69;
constexpr int kUnity = 1024;

// Data formats: N and W of the 12-bit models (the 14-bit ones differ in
// format 0 and 1 by their width).
struct FormatRow {
  unsigned bits;
  unsigned width;
};
constexpr FormatRow kFormats12[] = {{24, 12}, {32, 12}, {32, 16}, {32, 32}};
} // namespace

ZYN318::ZYN318(HWIF* hwif) : ZYNV5(rb_classic, hwif) {}

ZYN318::~ZYN318() { delete[] m_samples; }

int ZYN318::Open() {
  bool started = true;
  if (IsBootloader())
    started = BootZynFromBootloader() != 0;
  if (started)
    started = m_hwif != nullptr && m_hwif->SetupDMA() != 0;
  m_logger->UpdateErrorCode(0, __FILE__, "Open", __LINE__);
  m_output_width = 4;
  m_stream_buffer = nullptr;
  m_data_pointer = nullptr;
  m_dram_start = 0;
  m_dram_end = 0xFFFFFF;
  m_trig_edge = 1;
  m_last_status = 0;
  m_page_count = 0;
  m_transfer_word_bits = 128;
  m_dram_word_bits = 64;
  m_words_per_cycle = 2;
  m_trig_point = 0;
  m_overflow = 0;
  m_multirecord_mode = 0;
  m_trig_time_mode = 0;
  m_samples_to_deliver = 0;
  m_last_record = -1;
  // A second Open keeps the buffers of the first.
  if (m_samples == nullptr)
    m_samples = new (std::nothrow) int32_t[kSampleBufferSamples];
  if (m_record_header == nullptr)
    m_record_header = new (std::nothrow) uint8_t[32]();
  const int hardware = m_hwif != nullptr ? m_hwif->HwVersion() : 0;
  const int* revision = GetRevision();
  m_com_fpga_revision = unsigned(revision[0]);
  m_alg_fpga_revision = unsigned(revision[3]);
  CheckProductName("ZYN318");
  if (hardware >= 5 && started && m_com_fpga_revision != 0 && m_samples != nullptr && m_record_header != nullptr &&
      ConfigureDeviceDefault()) {
    m_setup_status = 1;
    const int header = LogHeader();
    G56_LOG(kLogInfo, "Successfully initialized the ZYN318 device.\n");
    return header != 0 ? 1 : 0;
  }
  m_setup_status = 0;
  G56_LOG(kLogError, "ZYN318 Device failed initialization\n");
  return 0;
}

int ZYN318::ConfigureDeviceDefault() {
  if (!WriteBankDefaults() || !CheckPCIeValidity())
    return 0;
  WaveformAveragingDisarm();
  if (!SetTransferTimeout(1000) || !SetCacheSize(131072) || !SetDataFormat(0))
    return 0;
  SetTrigLevelResetValue(11);
  if (!SetLvlTrigLevel(1000) || !SetLvlTrigEdge(1) || !WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFE7F, 0x180))
    return 0;
  if (!SetClockSource(0) || !SetPllFreqDivider(2) || !SetTriggerMode(1) || !SetPreTrigWords(0) ||
      !SetTriggerDelay(0) || !SetWordsPerPage(256) || !SetBufferSize(65536) || !SetStreamStatus(0) ||
      !MultiRecordClose() || !SetInterleavingIPBypassMode(0, 0) || !SetAlgoNyquistBand(0))
    return 0;
  ReadFactoryCalibration();
  ReadUserCalibration();
  if (!SetExternalTriggerDelay(38))
    return 0;
  return DisarmTrigger() != 0 ? 1 : 0;
}

void* ZYN318::GetPtrData(unsigned int channel) {
  if (channel == 1)
    return m_samples;
  m_logger->UpdateErrorCode(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE, __FILE__, "GetPtrData", __LINE__);
  return nullptr;
}

int ZYN318::SetDataFormat(unsigned int format) {
  const bool written = WriteAlgoRegister(kAlgFormat, 0, format) != 0;
  m_data_format = format;
  m_setup_valid = 0;
  if (format > 3 || !written)
    return 0;
  const FormatRow& row = kFormats12[format];
  if (!SetNofBits(row.bits) || !SetSampleWidth(row.width))
    return 0;
  if (!SetWordsPerPage(m_words_per_page))
    return SetWordsPerPage(256);
  return 1;
}

int ZYN318::ParseSampleData(unsigned int cycle_offset, unsigned int sub, unsigned int done, unsigned int limit) {
  if (m_data_pointer == nullptr || m_samples_per_word == 0)
    return int(done);
  zyn::gen5::UnpackFormat f{m_bits_per_word, m_sample_width, m_samples_per_word,
                            m_bits_per_word / m_samples_per_word};
  zyn::gen5::UnpackTarget t;
  t.output_width = m_output_width;
  t.mask = m_channel_mask;
  t.out32[0] = reinterpret_cast<int32_t*>(m_channel32[0]);
  t.out16[0] = reinterpret_cast<int16_t*>(m_channel16[0]);
  const uint64_t page_samples = uint64_t(m_words_per_page) * m_samples_per_word;
  const unsigned int got = zyn::gen5::UnpackInterleaved(m_data_pointer, m_dram_words_per_page, f, page_samples,
                                                         cycle_offset, sub, done, limit, t);
  if (t.overflow)
    m_overflow = 1;
  return int(got);
}

int ZYN318::MultiRecordGetRecord(int record) {
  m_samples_to_deliver = m_record_size;
  if (m_multirecord_mode == 0)
    return 0;
  // The sample buffer holds 131072 samples: a longer record stops there.
  m_samples_to_deliver = std::min(m_samples_to_deliver, kSampleBufferSamples);
  m_channel32[0] = static_cast<uint32_t*>(GetPtrData(1));
  m_output_width = 4;
  m_channel_mask = 3;
  return MultiRecordGetRecordInternal(record, 0, 0, 1, nullptr);
}

int ZYN318::SetLvlTrigChannel(int channel) {
  if (channel != 1) {
    G56_LOG(kLogError, "Attempted to set trigger level for unavailable channel number (%d)\n", channel);
    return 0;
  }
  return WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFE7F, 0x180) != 0 ? 1 : 0;
}

int ZYN318::SetAlgoNyquistBand(unsigned int band) {
  if (band > 1)
    return 0;
  return WriteAlgoRegister(kAlgNyquist, 0, band);
}

int ZYN318::SetSampleSkip(unsigned int skip) {
  if (m_alg_fpga_revision < kSkipRevision)
    return 0;
  unsigned int code = 0;
  if (skip == 2)
    code = 1;
  else if (skip != 1 && skip != 0) {
    if (skip % 4 != 0 || skip > 262136)
      return 0;
    code = skip / 4 + 1;
  }
  const int result = WriteAlgoRegister(kAlgSkip, 0, code);
  if (result)
    m_sample_skip = skip;
  return result;
}

int ZYN318::GetSampleSkip() {
  const unsigned int c = unsigned(ReadAlgoRegister(kAlgSkip));
  return c == 0 ? 1 : c == 1 ? 2 : int(4 * c - 4);
}

namespace {
// gain × G / 1024 and −O − offset in 64 bits; false when they leave 32 bits.
bool Calibrated(int gain, int offset, int g, int o, int32_t& gain_out, int32_t& offset_out) {
  const int64_t a = int64_t(gain) * g / kUnity;
  const int64_t b = -int64_t(o) - int64_t(offset);
  if (a < INT32_MIN || a > INT32_MAX || b < INT32_MIN || b > INT32_MAX)
    return false;
  gain_out = int32_t(a);
  offset_out = int32_t(b);
  return true;
}
} // namespace

int ZYN318::SetGainAndOffset(unsigned char channel, int gain, int offset) {
  if (m_alg_fpga_revision < kGainRevision) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "SetGainAndOffset", __LINE__);
    return 0;
  }
  const unsigned int ch = channel & 0x7F;
  // A channel the board lacks fails as it does for the getter.
  if (ch != 1 && ch != 2) {
    m_logger->UpdateErrorCode(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE, __FILE__, "SetGainAndOffset", __LINE__);
    return 0;
  }
  const bool raw = (channel & 0x80) != 0;
  const int g = raw ? kUnity : m_factory_gain0[ch - 1];
  const int o = raw ? 0 : m_factory_offset0[ch - 1];
  int32_t gain_word = 0, offset_word = 0;
  if (!Calibrated(gain, offset, g, o, gain_word, offset_word))
    return 0;
  if (!WriteAlgoRegister(kAlgGain + ch - 1, 0, unsigned(gain_word)))
    return 0;
  if (!WriteAlgoRegister(kAlgOffset + ch - 1, 0, unsigned(offset_word)))
    return 0;
  m_user_gain[ch - 1] = gain;
  m_user_offset[ch - 1] = offset;
  return 1;
}

int ZYN318::GetGainAndOffset(unsigned char channel, int* gain, int* offset) {
  if (gain == nullptr || offset == nullptr)
    return 0;
  if (m_alg_fpga_revision < kGainRevision) {
    m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, "GetGainAndOffset", __LINE__);
    return 0;
  }
  const unsigned int ch = channel & 0x7F;
  if (ch != 1 && ch != 2) {
    m_logger->UpdateErrorCode(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE, __FILE__, "GetGainAndOffset", __LINE__);
    return 0;
  }
  const bool raw = (channel & 0x80) != 0;
  const int g = raw ? kUnity : m_factory_gain0[ch - 1];
  const int o = raw ? 0 : m_factory_offset0[ch - 1];
  // An empty calibration cannot be divided out: the caller learns it is unusable.
  if (g == 0)
    return 0;
  const int64_t reg_gain = ReadAlgoRegister(kAlgGain + ch - 1);
  const unsigned int r = unsigned(ReadAlgoRegister(kAlgOffset + ch - 1)) & 0xFFFF;
  const int64_t d = -(r < 0x8000 ? int64_t(r) : int64_t(r) - 0x10000);
  *gain = int(reg_gain * kUnity / g);
  *offset = int(d - o);
  return 1;
}

// ---- Interleaving IP ----

int ZYN318::SendIPCommand(unsigned char, unsigned char command, unsigned int value1, unsigned int value2,
                          unsigned int* answer) {
  if (answer == nullptr)
    return 0;
  const unsigned int words[] = {value1 & 0xFFFF, value1 >> 16, value2 & 0xFFFF, value2 >> 16};
  bool ok = WriteAlgoRegister(kIpControl, 0xFF00, command) != 0;
  for (unsigned int k = 0; k < 4 && ok; ++k)
    ok = WriteAlgoRegister(kIpValue1 + k, 0, words[k]) != 0;
  ok = ok && WriteAlgoRegister(kIpControl, 0x00FF, 0x100) != 0;
  Pause(5);
  const unsigned int low = unsigned(ReadAlgoRegister(kIpAnswer));
  const unsigned int high = unsigned(ReadAlgoRegister(kIpAnswer + 1));
  const int result = ok ? WriteAlgoRegister(kIpControl, 0x00FF, 0) : 0;
  *answer = low + ((high & 0xFFFF) << 16);
  return result;
}

int ZYN318::Ip(unsigned char command, unsigned int value1, unsigned int value2, unsigned int* answer) {
  return SendIPCommand(static_cast<unsigned char>(0), command, value1, value2, answer);
}

int ZYN318::SetInterleavingIPEstimationMode(unsigned char, unsigned int mode) {
  if (m_alg_fpga_revision > kIpCommandRevision) {
    unsigned int answer = 0;
    return Ip(7, mode & 1, 0, &answer) != 0 ? 1 : 0;
  }
  return WriteAlgoRegister(kAlgEstimation, 0, 1 - (mode & 1));
}

int ZYN318::GetInterleavingIPEstimationMode(unsigned char, unsigned int* mode) {
  if (mode == nullptr)
    return 0;
  if (m_alg_fpga_revision > kIpCommandRevision) {
    unsigned int answer = 0;
    const int result = Ip(7, 0xFFFFFFFF, 0, &answer);
    *mode = answer != 0 ? 1 : 0;
    return result;
  }
  *mode = ReadAlgoRegister(kAlgEstimation) == 0 ? 1 : 0;
  return 1;
}

int ZYN318::SetInterleavingIPBypassMode(unsigned char, unsigned int bypass) {
  if (m_alg_fpga_revision > kIpCommandRevision) {
    unsigned int answer = 0;
    return Ip(6, bypass != 0 ? 1 : 0, 0, &answer) != 0 ? 1 : 0;
  }
  return WriteAlgoRegister(kAlgStatus, 0, bypass == 0 ? 1 : 0);
}

int ZYN318::GetInterleavingIPBypassMode(unsigned char, unsigned int* bypass) {
  if (bypass == nullptr)
    return 0;
  if (m_alg_fpga_revision > kIpCommandRevision) {
    unsigned int answer = 0;
    const int result = Ip(6, 0xFFFFFFFF, 0, &answer);
    *bypass = answer != 0 ? 1 : 0;
    return result;
  }
  *bypass = ReadAlgoRegister(kAlgStatus) == 0 ? 1 : 0;
  return 1;
}

int ZYN318::TableTransfer(unsigned char ip, unsigned int* values, bool upload) {
  char const* name = upload ? "SetInterleavingIPCalibration" : "GetInterleavingIPCalibration";
  if (values == nullptr)
    return 0;
  unsigned int saved = 0, answer = 0;
  if (!GetInterleavingIPEstimationMode(ip, &saved) || !SetInterleavingIPEstimationMode(ip, 0) ||
      !Ip(72, kTableSizeQuery, 0, &answer))
    return 0;
  if (answer != kTableEntries) {
    m_logger->UpdateErrorCode(answer == kRefused ? ERROR_CODE_IP_NOT_IN_CORRECT_MODE : ERROR_CODE_IP_REPORTS_BAD_SIZE,
                              __FILE__, name, __LINE__);
    return 0;
  }
  for (unsigned int i = 0; i < kTableEntries; ++i) {
    const int ok = upload ? Ip(104, i, values[i], &answer) : Ip(72, i, 0, &answer);
    if (!upload)
      values[i] = answer;
    if (!ok || answer == kRefused) {
      m_logger->UpdateErrorCode(ERROR_CODE_IP_GENERAL_ERROR, __FILE__, name, __LINE__);
      return 0;
    }
  }
  return SetInterleavingIPEstimationMode(ip, saved) != 0 ? 1 : 0;
}

int ZYN318::SetInterleavingIPCalibration(unsigned char ip, unsigned int* values) {
  return TableTransfer(ip, values, true);
}

int ZYN318::GetInterleavingIPCalibration(unsigned char ip, unsigned int* values) {
  return TableTransfer(ip, values, false);
}

int ZYN318::ResetInterleavingIP(unsigned char) {
  const bool ok = WriteAlgoRegister(kIpControl, 0x00FF, 0x200) != 0;
  Pause(10);
  return ok && WriteAlgoRegister(kIpControl, 0x00FF, 0) != 0 ? 1 : 0;
}
