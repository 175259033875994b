// What the four Gen5 models share: the bring-up sequence, data formats,
// sample skip, and gain and offset with the factory calibration folded in.
#include "ZYNV5.h"

#include "gen56/Gen5AlgRegisters.h"
#include "gen56/Gen5Log.h"
#include "gen56/Gen5Unpack.h"
#include "hwif/HWIF.h"

#include <climits>
#include <cstdint>
#include <new>

using namespace zyn::gen5;

namespace {
// Gains are fixed point: 1024 stands for a factor of 1.
constexpr int kUnity = 1024;
} // namespace

bool ZYNV5::Is14Bit() {
  const int type = GetZYNType();
  return type == 326 || type == 509;
}

// The code is 0 for no skip. One-channel models map 2 to 1, 4 to 2 and 8 to 3, and 262136 gives
// 65535. Two-channel models halve the skip, so 131070 also gives 65535. Both limits keep the code
// within 16 bits.
bool ZYNV5::SkipCode(unsigned int skip, unsigned int& code) {
  code = 0;
  if (skip == 1)
    return true;
  if (skip == 0)
    return false;
  if (GetNofChannels() == 1) {
    if (skip == 2) {
      code = 1;
      return true;
    }
    if (skip % 4 != 0 || skip > 262136)
      return false;
    code = skip / 4 + 1;
    return true;
  }
  if (skip % 2 != 0 || skip > 131070)
    return false;
  code = skip / 2;
  return true;
}

// The channel must be 1 or 2, as it indexes the tables unchecked; Gen5SetGainAndOffset and
// Gen5GetGainAndOffset test it first. One-channel models use path 0, and so does a channel whose
// switch state is not 1.
void ZYNV5::FactoryCalibration(unsigned int channel, int& gain, int& offset) {
  int path = 0;
  if (GetNofChannels() == 2) {
    unsigned char state = 0;
    GetAfeSwitch(static_cast<unsigned char>(channel), &state);
    path = state == 1 ? 1 : 0;
  }
  gain = (path == 1 ? m_factory_gain1 : m_factory_gain0)[channel - 1];
  offset = (path == 1 ? m_factory_offset1 : m_factory_offset0)[channel - 1];
}

int ZYNV5::OpenGen5(char const* name, unsigned int words_per_cycle, unsigned int multirecord, bool buffers) {
  // Opened again after a close: the reads run again.
  ReopenReads();
  bool started = true;
  // A board still in its bootloader has to boot the application before the data path is set up. A
  // failure does not return early; it is carried in started to the final condition.
  if (IsBootloader())
    started = BootZynFromBootloader() != 0;
  if (started)
    started = SetUpDataPath();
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
  m_words_per_cycle = words_per_cycle;
  m_trig_point = 0;
  m_overflow = 0;
  m_multirecord_mode = multirecord;
  m_trig_time_mode = 0;
  m_samples_to_deliver = 0;
  m_last_record = -1;
  // Allocated once and kept when the device is opened again. The nothrow form turns a lack of
  // memory into a null pointer, which fails the condition at the end.
  if (m_record_header == nullptr)
    m_record_header = new (std::nothrow) uint8_t[32]();
  const int hardware = m_hwif != nullptr ? m_hwif->HwVersion() : 0;
  const int* revision = GetRevision();
  m_com_fpga_revision = unsigned(revision[0]);
  m_alg_fpga_revision = unsigned(revision[3]);
  CheckProductName(name);
  return ConfigureAndReport(
      hardware >= 5 && started && m_com_fpga_revision != 0 && buffers && m_record_header != nullptr, name);
}

int ZYNV5::Gen5SetDataFormat(unsigned int format) {
  // A refused format leaves the one in force.
  if (format > 3) {
    G56_LOG(kLogError, "Data format %u does not exist.\n", format);
    return 0;
  }
  const bool written = WriteAlgoRegister(kAlgFormat, 0, format) != 0;
  m_data_format = format;
  m_setup_valid = 0;
  if (!written)
    return 0;
  const bool wide = Is14Bit();
  const unsigned int adc = wide ? 14 : 12;
  // Both tables are indexed by format. Format 0 packs two ADC samples into 24 or 28 bits; the
  // others use 32-bit words holding samples of ADC width, 16 bits or 32 bits.
  const unsigned int bits[] = {2 * adc, 32, 32, 32};
  const unsigned int width[] = {adc, adc, 16, 32};
  if (!SetNofBits(bits[format]) || !SetSampleWidth(width[format]))
    return 0;
  // The page size is applied again under the new word and sample widths. If it is refused, the
  // model's default of 256 or 128 words takes its place.
  if (!SetWordsPerPage(m_words_per_page))
    return SetWordsPerPage(GetNofChannels() == 1 ? 256 : 128);
  return 1;
}

int ZYNV5::Gen5SetSampleSkip(unsigned int skip) {
  if (m_alg_fpga_revision < kSkipRevision)
    return 0;
  unsigned int code = 0;
  if (!SkipCode(skip, code))
    return 0;
  // The skip is remembered only after the register took it, so the stored value follows the
  // hardware.
  const int result = WriteAlgoRegister(kAlgSkip, 0, code);
  if (result)
    m_sample_skip = skip;
  return result;
}

int ZYNV5::Gen5GetSampleSkip() {
  // Inverse of SkipCode: on a one-channel model code 3 gives 4 * 3 - 4 = 8. Code 1 needs its own
  // case because the formula would make it 0 and not 2.
  const unsigned int c = unsigned(ReadAlgoRegister(kAlgSkip));
  if (GetNofChannels() == 1)
    return c == 0 ? 1 : c == 1 ? 2 : int(4 * c - 4);
  return c == 0 ? 1 : int(2 * c);
}

namespace {
// gain × G / 1024 and −O − offset in 64 bits; false when they leave 32 bits.
bool Calibrated(int gain, int offset, int g, int o, int32_t& gain_out, int32_t& offset_out) {
  // With a factory gain of 1100 and offset of 5, a user gain of 512 becomes 550 and a user offset
  // of 20 becomes -25. The products and sums are formed in 64 bits so that the range test sees the
  // true value.
  const int64_t a = int64_t(gain) * g / kUnity;
  const int64_t b = -int64_t(o) - int64_t(offset);
  if (a < INT32_MIN || a > INT32_MAX || b < INT32_MIN || b > INT32_MAX)
    return false;
  gain_out = int32_t(a);
  offset_out = int32_t(b);
  return true;
}
} // namespace

int ZYNV5::Gen5SetGainAndOffset(unsigned char channel, int gain, int offset) {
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
  // Bit 7 of the channel number bypasses the factory calibration: 0x81 writes channel 1 with unity
  // gain and zero factory offset, while 1 folds the calibration in.
  const bool raw = (channel & 0x80) != 0;
  int g = kUnity, o = 0;
  if (!raw)
    FactoryCalibration(ch, g, o);
  int32_t gain_word = 0, offset_word = 0;
  if (!Calibrated(gain, offset, g, o, gain_word, offset_word))
    return 0;
  if (!WriteAlgoRegister(kAlgGain + ch - 1, 0, unsigned(gain_word)))
    return 0;
  if (!WriteAlgoRegister(kAlgOffset + ch - 1, 0, unsigned(offset_word)))
    return 0;
  // The caller's values are kept, not the register words, so that Gen5SetAfeSwitch can combine
  // them afresh with the calibration of another path.
  m_user_gain[ch - 1] = gain;
  m_user_offset[ch - 1] = offset;
  return 1;
}

int ZYNV5::Gen5GetGainAndOffset(unsigned char channel, int* gain, int* offset) {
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
  int g = kUnity, o = 0;
  if (!raw)
    FactoryCalibration(ch, g, o);
  // An empty calibration cannot be divided out: the caller learns it is unusable.
  if (g == 0)
    return 0;
  const int64_t reg_gain = ReadAlgoRegister(kAlgGain + ch - 1);
  const unsigned int r = unsigned(ReadAlgoRegister(kAlgOffset + ch - 1)) & 0xFFFF;
  // The low 16 bits are a signed number whose sign the setter turned. 0xFFE7 reads as -25, so d is
  // 25, and taking off a factory offset of 5 returns the user's 20.
  const int64_t d = -(r < 0x8000 ? int64_t(r) : int64_t(r) - 0x10000);
  *gain = int(reg_gain * kUnity / g);
  *offset = int(d - o);
  return 1;
}

// ---- The two-channel models (ZYN517, ZYN509) ----

int ZYNV5::Gen5TwoChannelParse(unsigned int cycle_offset, unsigned int sub, unsigned int done, unsigned int limit,
                               bool copy_path) {
  // Returning done unchanged reports no progress. The second test also protects the division by
  // m_samples_per_word further down.
  if (m_data_pointer == nullptr || m_samples_per_word == 0)
    return int(done);
  zyn::gen5::UnpackTarget t;
  t.output_width = m_output_width;
  t.mask = m_channel_mask;
  for (unsigned c = 0; c < 2; ++c)
    t.out[c] = ChannelSpan(c, m_output_width == 4 ? static_cast<void*>(m_channel32[c]) : m_channel16[c]);
  const uint64_t page_samples = uint64_t(m_words_per_page) * m_samples_per_word;
  // Samples that are 16 bits wide on both sides need no conversion and are copied. This path
  // leaves m_overflow alone.
  if (copy_path && m_sample_width == 16 && m_output_width == 2) {
    const unsigned int got = zyn::gen5::CopyTwoChannel16(m_data_pointer, m_dram_words_per_page, page_samples,
                                                         cycle_offset, sub, done, limit, t);
    m_span_missed = m_span_missed || t.Missed();
    return int(got);
  }
  // The last field is the room each sample takes in a word: 32 bits holding two samples give 16.
  const zyn::gen5::UnpackFormat f{m_bits_per_word, m_sample_width, m_samples_per_word,
                                  m_bits_per_word / m_samples_per_word};
  const unsigned int got = zyn::gen5::UnpackTwoChannel(m_data_pointer, m_dram_words_per_page, f, page_samples,
                                                       cycle_offset, sub, done, limit, t);
  // Overflow and missed spans are only ever raised here, so one bad piece stays visible after
  // later good ones.
  if (t.overflow)
    m_overflow = 1;
  m_span_missed = m_span_missed || t.Missed();
  return int(got);
}

int ZYNV5::Gen5SetLvlTrigChannel(int channel, int& stored) {
  // The cast turns a negative channel into a huge number, so one comparison refuses both ends of
  // the range. The channel lands in bits 7 and 8, and 3 becomes 0x180.
  if (unsigned(channel) > 3)
    return 0;
  const int result = WriteNamed("TRIG_SETUP_ADDR", 0xFFFFFE7F, unsigned(channel) << 7);
  stored = channel;
  return result;
}

int ZYNV5::Gen5SetSampleDecimation(unsigned int d) {
  if (m_alg_fpga_revision < kDecimationRevision || d > 34)
    return 0;
  // Steps 1 and 2 have codes of their own; from 3 on the codes run on from 0x20, up to 0x3F for
  // 34.
  const unsigned int code = d == 0 ? 0x00 : d == 1 ? 0xA0 : d == 2 ? 0x60 : 0x20 + (d - 3);
  const int result = WriteAlgoRegister(kAlgDecimation, 0, code);
  // The skip is two to the power d. At d = 34 that needs more than 32 bits, hence the 64-bit one.
  if (result)
    m_sample_skip = uint64_t(1) << d;
  return result;
}

int ZYNV5::Gen5GetSampleDecimation() {
  const unsigned int c = unsigned(ReadAlgoRegister(kAlgDecimation));
  if (c < 0x20)
    return 0;
  if (c == 0xA0)
    return 1;
  if (c == 0x60)
    return 2;
  // The low five bits count on from step 3: 0x3F gives 31 + 3 = 34. The codes 0xA0 and 0x60 must
  // be caught before this, since their low bits are 0 and would read as 3.
  return int((c & 0x1F) + 3);
}

int ZYNV5::Gen5SetAfeSwitch(unsigned int afe) {
  const int result = WriteAlgoRegister(kAlgAfe, 0, afe);
  // The factory calibration depends on the path, so both channels' gain and offset are written
  // again after the switch. The return value speaks for the switch write alone.
  SetGainAndOffset(1, m_user_gain[0], m_user_offset[0]);
  SetGainAndOffset(2, m_user_gain[1], m_user_offset[1]);
  return result;
}

int ZYNV5::Gen5GetAfeSwitch(unsigned char channel, unsigned char* state) {
  if (state == nullptr)
    return 0;
  // Channel 1 owns bits 0 and 2, channel 2 owns bits 1 and 3. The state is 1 only when both bits
  // of the pair are set: 0x5 gives 1 for channel 1 and 0 for channel 2.
  const unsigned int mask = channel == 1 ? 0x5 : channel == 2 ? 0xA : 0;
  if (mask == 0)
    return 0;
  const unsigned int v = unsigned(ReadAlgoRegister(kAlgAfe));
  *state = (v & mask) == mask ? 1 : 0;
  return 1;
}
