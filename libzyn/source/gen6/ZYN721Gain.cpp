// Digital gain, offset and saturation codes of the ZYN721 channels.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"

#include <climits>

namespace {

// Gains are fixed point with 1024 as a factor of one, so a user gain of 512 over a factory gain of
// 1024 programs 512.
constexpr int kUnity = 1024;
// The top bit of the channel argument asks for values without factory correction and the low seven
// bits carry the number: 0x81 is channel 1, raw.
constexpr unsigned char kRaw = 0x80;

struct ChannelRegisters {
  char const* gain;
  char const* offset;
  char const* user_gain;
  char const* max_code;
  char const* min_code;
};
constexpr ChannelRegisters kChannel[4] = {
    {"GAIN_CONTROL_A_ADDR", "OFFSET_CONTROL_A_ADDR", "USER_GAIN_A_ADDR", "MAX_CODE_CONTROL_A_ADDR",
     "MIN_CODE_CONTROL_A_ADDR"},
    {"GAIN_CONTROL_B_ADDR", "OFFSET_CONTROL_B_ADDR", "USER_GAIN_B_ADDR", "MAX_CODE_CONTROL_B_ADDR",
     "MIN_CODE_CONTROL_B_ADDR"},
    {"GAIN_CONTROL_C_ADDR", "OFFSET_CONTROL_C_ADDR", "USER_GAIN_C_ADDR", "MAX_CODE_CONTROL_C_ADDR",
     "MIN_CODE_CONTROL_C_ADDR"},
    {"GAIN_CONTROL_D_ADDR", "OFFSET_CONTROL_D_ADDR", "USER_GAIN_D_ADDR", "MAX_CODE_CONTROL_D_ADDR",
     "MIN_CODE_CONTROL_D_ADDR"},
};

bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

} // namespace

int ZYN721::SetGainAndOffset(unsigned char channel, int gain, int offset) {
  unsigned n = channel & 0x7Fu;
  if (m_usb_flag)
    n = 5 - n;
  // USB units count the channels backwards (1 becomes 4, 2 becomes 3). A number above 5 wraps to a
  // huge unsigned value in that subtraction, so this one check covers both orders before n - 1
  // indexes the arrays.
  if (n < 1 || n > 4) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  const bool raw = (channel & kRaw) != 0;
  const int gf = raw ? kUnity : FactoryGain(0)[n - 1];
  const int of = raw ? 0 : m_factory_offset0[n - 1];
  const int64_t g = int64_t(gain) * gf / kUnity;
  // The register holds the negated sum of both offsets: factory 10 and user 5 program -15.
  const int64_t o = -int64_t(of) - offset;
  // A register word the product does not fit in would program another gain.
  if (!Fits32(g) || !Fits32(o))
    return 0;
  const ChannelRegisters& r = kChannel[n - 1];
  if (!WriteNamed(r.gain, 0, unsigned(int32_t(g))) || !WriteNamed(r.offset, 0, unsigned(int32_t(o))) ||
      !WriteNamed(r.user_gain, 0, unsigned(int32_t(g))))
    return 0;
  // The cache takes the caller's uncorrected values, and only once all three writes have
  // succeeded.
  m_user_gain[n - 1] = gain;
  m_user_offset[n - 1] = offset;
  return 1;
}

int ZYN721::GetGainAndOffset(unsigned char channel, int* gain, int* offset) {
  if (gain == nullptr || offset == nullptr)
    return 0;
  unsigned n = channel & 0x7Fu;
  if (m_usb_flag)
    n = 5 - n;
  if (n < 1 || n > 4) {
    G56_ERROR(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE);
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  const bool raw = (channel & kRaw) != 0;
  const int gf = raw ? kUnity : FactoryGain(0)[n - 1];
  const int of = raw ? 0 : m_factory_offset0[n - 1];
  // An empty factory gain cannot be divided out: the caller learns it is unusable.
  if (gf == 0)
    return 0;
  const ChannelRegisters& r = kChannel[n - 1];
  const int64_t g = int64_t(int32_t(unsigned(ReadNamed(r.gain))));
  // The offset is a signed 12-bit field: 0xFF1 is 4081, which becomes -15, and with a factory
  // offset of 10 the caller gets 5 back.
  int64_t o = unsigned(ReadNamed(r.offset)) & 0xFFFu;
  if (o >= 2048)
    o -= 4096;
  // Both directions truncate, so a round trip can lose one: gain 1000 with factory gain 1100 is
  // stored as 1074 and read back as 999.
  const int64_t out_gain = g * kUnity / gf;
  const int64_t out_offset = -o - of;
  if (!Fits32(out_gain) || !Fits32(out_offset))
    return 0;
  *gain = int(out_gain);
  *offset = int(out_offset);
  return 1;
}

int ZYN721::SetMinAndMaxSaturation(unsigned char channel, int max, int min) {
  // Channel 0 wraps to 127 and is refused below, while the mask drops the top bit, so 0x81 selects
  // the same row as 1.
  const unsigned n = (unsigned(channel) - 1) & 0x7Fu;
  if (n > 3) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  // The registers take the code times four, so 2047 becomes 8188 and -2048 becomes -8192.
  const int64_t max_code = int64_t(max) * 4;
  const int64_t min_code = int64_t(min) * 4;
  if (!Fits32(max_code) || !Fits32(min_code))
    return 0;
  return WriteNamed(kChannel[n].max_code, 0, unsigned(int32_t(max_code))) &&
                 WriteNamed(kChannel[n].min_code, 0, unsigned(int32_t(min_code)))
             ? 1
             : 0;
}

int ZYN721::SetAlgoNyquistBand(unsigned int band) {
  // Each path returns 0; only bands 0 and 1 get as far as Refuse.
  if (band > 1)
    return 0;
  Refuse(__func__, __LINE__);
  return 0;
}
