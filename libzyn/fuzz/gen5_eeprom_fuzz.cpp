// The Gen5/6 board EEPROM as the device reads it: the chain walked into the
// 16 KiB image word by word, then the block search and the block readers on
// copies of every length a caller asks for.
//
// Input: one byte of read faults (bit k: the k-th word read fails), one byte
// choosing the copy length, then the EEPROM from address 0.
#include "FuzzInput.h"
#include "gen56/Gen5Eeprom.h"

#include <cstring>
#include <vector>

using namespace zynfuzz;
using namespace zyn::gen5;

namespace {

class Bytes : public EepromSource {
public:
  Bytes(const uint8_t* data, size_t size, uint8_t faults) : m_data(data), m_size(size), m_faults(faults) {}
  uint32_t Read4(uint32_t offset) override {
    m_failed = m_reads < 8 && ((m_faults >> m_reads) & 1) != 0;
    ++m_reads;
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; ++k)
      w |= uint32_t(Byte(uint64_t(offset) + k)) << (8 * k);
    return m_failed ? 0 : w;
  }
  uint8_t Read1(uint32_t offset) override { return Byte(offset); }
  bool LastReadFailed() override { return m_failed; }
  void ZeroLengthBlock(uint32_t) override {}

private:
  uint8_t Byte(uint64_t at) const { return at < m_size ? m_data[at] : 0xFF; }
  const uint8_t* m_data;
  size_t m_size;
  uint8_t m_faults;
  unsigned m_reads = 0;
  bool m_failed = false;
};

const char* const kTags[] = {"BASIC   ", "ZYNPRCAL", "BRUVANDB", "LAST    ", "BAS"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t faults = in.Byte();
  const uint32_t maxlen = uint32_t(in.Byte()) * 2;
  const uint8_t* eeprom = nullptr;
  const size_t n = in.Take(1 << 16, eeprom);

  std::vector<uint8_t> image(kImageSize, 0);
  Bytes source(eeprom, n, faults);
  WalkEeprom(source, "0001", image.data());
  for (const char* tag : kTags) {
    uint32_t at = 0;
    if (!FindBlock(image.data(), tag, "0001", &at))
      continue;
    for (uint32_t limit : {maxlen, kBasicMaxLength, 0xFFFFFFFFu}) {
      // Exactly as long as the copy: the sanitizers see every over-read.
      const uint32_t length = BlockCopyLength(image.data(), at, limit);
      std::vector<uint8_t> copy(image.begin() + at, image.begin() + at + length);
      char text[33];
      SerialFromBasic(copy.data(), copy.size(), text);
      if (OptionFromBasic(copy.data(), copy.size(), text))
        FormFactorOf(text);
      OptionField(copy.data(), copy.size(), text);
      OptionFieldHas(text, "-PCIe");
      int g0[4], o0[4], g1[4], o1[4];
      CalibrationFromBlock(copy.data(), copy.size(), g0, o0, g1, o1);
      float a, b;
      SuppliesFromBlock(copy.data(), copy.size(), &a, &b);
    }
  }
  return 0;
}
