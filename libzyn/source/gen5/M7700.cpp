#include "M7700.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <cmath>

namespace {
const RFUnit::Row kRow = {"M7700", 97700, 33, 90000, 23, 65535.0f, false};
constexpr unsigned long long kLowest = 25000000ull;
constexpr unsigned long long kCeiling = 6150000000ull;
constexpr unsigned long long kLimit = 6000000000ull;
constexpr double kLargestLevel = 0x7FFF; // hundredths of a dBm, 15 bits
// The status bits that flags 0-18 take, in order.
constexpr unsigned kFlagBits[19] = {21, 20, 19, 18, 17, 16, 15, 14, 13, 11, 10, 9, 7, 6, 5, 4, 3, 2, 1};
} // namespace

M7700::M7700(HWIF* hwif) : RFUnit(hwif, kRow) {}

int M7700::ReadDeviceStatus() {
  unsigned int s = 0;
  if (!ReadStatusRegister(24, 3, &s))
    return 0;
  for (unsigned f = 0; f < 19; ++f)
    m_flags[f] = uint8_t((s >> kFlagBits[f]) & 1);
  return 1;
}

// Bits 0-15 flags 0-15, bit 16 flag 14 again, bits 17-19 flags 16-18.
unsigned int M7700::StatusWord() const {
  unsigned int word = 0;
  for (unsigned f = 0; f < 16; ++f)
    word |= unsigned(m_flags[f]) << f;
  word |= unsigned(m_flags[14]) << 16;
  for (unsigned f = 16; f < 19; ++f)
    word |= unsigned(m_flags[f]) << (f + 1);
  return word;
}

int M7700::SynthSetFrequency(unsigned char ch, unsigned long long hz) {
  const unsigned long long f = hz < kLowest ? kLowest : hz > kCeiling ? kCeiling : hz;
  const int written = Set(16, 6, Channel(ch, 40) | f);
  if (f > kLimit) {
    m_logger->UpdateErrorCode(ERROR_CODE_SYNTH_FREQUENCY_OUT_OF_RANGE, __FILE__, __func__, __LINE__);
    return 0;
  }
  return written;
}

// Hundredths of a dBm as a 16-bit sign and 15-bit magnitude; a level that
// is not a number or needs more than 15 bits is not sent.
int M7700::SynthSetPowerLevel(unsigned char ch, float dbm) {
  const double c = std::floor(double(dbm) * 100.0);
  if (!std::isfinite(c) || c > kLargestLevel || c < -kLargestLevel)
    return 0;
  const unsigned int word = c >= 0 ? unsigned(c) & 0x7FFF : 0x8000 | (unsigned(-c) & 0x7FFF);
  return Set(17, 3, Channel(ch, 16) | word);
}

int M7700::SynthGetAlcDac(unsigned char ch, unsigned int* v) {
  if (v == nullptr || m_hwif == nullptr)
    return 0;
  unsigned int w = 0;
  const int read = m_hwif->vRegRead(57, 1, ch, 2, &w);
  *v = w & 0x3FFF;
  return read > 0 ? 1 : 0;
}

int M7700::SynthDisableAutoLevel(unsigned char, unsigned char) {
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE, __FILE__, __func__, __LINE__);
  return 0;
}
