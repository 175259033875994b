// The daughter-board EEPROM on its I2C bus: the directory walked over the
// bus, the sequential read that fills the cache, block lookup in the cache,
// then byte reads and writes against a part whose reads may fail.
//
// Input: a set-up byte (cache size, window, part present), the first read
// that fails and how many fail from there, then the image as patches of a
// blank part (count, then address, length - 1 and bytes each), then
// operations to the end.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_I2C.h"
#include "eeprom/EepromLayout.h"
#include "eeprom/HWMod_I2CEEPROM.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zynfuzz;
using namespace zyn::eeprom;

namespace {

constexpr size_t kPart = 65536;


// A 16-bit-addressed part with its address pointer; a run of reads fails.
class Part : public GenMod_I2C {
public:
  int Write(unsigned int, unsigned int, unsigned int count, unsigned int data) override {
    if (!present || count < 2 || count > 3)
      return 0;
    m_pointer = ((data & 0xFF) << 8) | ((data >> 8) & 0xFF);
    if (count == 3) {
      if (written >= 0)
        written = -2; // a second byte written by one operation
      else if (written == -1)
        written = long(m_pointer);
      memory[m_pointer] = uint8_t(data >> 16);
      m_pointer = (m_pointer + 1) % kPart;
    }
    return 1;
  }
  int Read(unsigned int, unsigned int, unsigned int count, unsigned int& data, unsigned int) override {
    const uint64_t n = reads++;
    if (!present || count == 0 || count > 4 || (n >= fail_at && n - fail_at < fail_run))
      return 0;
    data = 0;
    for (unsigned i = 0; i < count; ++i, m_pointer = (m_pointer + 1) % kPart)
      data |= unsigned(memory[m_pointer]) << (8 * i);
    return 1;
  }

  std::vector<uint8_t> memory = std::vector<uint8_t>(kPart, 0xFF);
  bool present = true;
  uint64_t reads = 0, fail_at = ~uint64_t(0), fail_run = 0;
  long written = -1; // the address of the one byte written, -1 none, -2 more

private:
  unsigned m_pointer = 0;
};

const char* const kTags[] = {kTagBasic,    kTagCalDate,  kTagFeatures, kTagChannels, kTagClockSys,
                             kTagDelayLin, kTagTrigDel,  kTagRefCal,   kTagGainOffs, kTagInpRang2,
                             kTagInpRange, kTagAdcRange, kTagDcAfeCal, kTagAdjBias,  kTagAdjBias2,
                             kTagZyn5,     kTagZyn6,     kTagPrCal,    kTagLast};

struct Model {
  std::vector<uint8_t> cache; // what the library's cache must mirror
  size_t capacity = 0;
  uint64_t window = 0;
};

// After a fill: the cache mirrors the part up to the end of LAST, within the
// cache and below the window, and every block on the cached directory is
// found (the first of its tag), whole within the cache.
void CheckFilled(HWMod_I2CEEPROM& e, const Part& part, Model& m) {
  const size_t cached = e.CachedSize();
  if (cached > m.capacity || cached + 1 > m.window || cached < kFirstBlock + kHeaderSize)
    Violated();
  m.cache.assign(part.memory.begin(), part.memory.begin() + long(cached));
  const WalkResult last = WalkDirectory(m.cache.data(), cached, nullptr, ~uint64_t(0));
  if (last.status != Walk::kLast || last.offset + last.length != cached)
    Violated();
  // Each lookup walks from the start: a directory of many small blocks is
  // checked at its first and its last blocks, where a window cuts.
  std::vector<uint64_t> blocks;
  for (uint64_t at = kFirstBlock; at < last.offset; at += LoadU32(&m.cache[at]))
    blocks.push_back(at);
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i == 32 && blocks.size() > 64)
      i = blocks.size() - 32;
    const uint64_t at = blocks[i];
    char tag[kTagSize + 1] = {};
    std::memcpy(tag, &m.cache[at + kTagAt], kTagSize);
    if (std::strlen(tag) != kTagSize)
      continue; // no text names it
    unsigned offset = 0, length = 0;
    unsigned char* block = nullptr;
    if (e.GetBlockPointer(tag, &block, &length, nullptr) != 1 || e.FindBlock(tag, &offset, nullptr, nullptr) != 1)
      Violated(); // cached but never found
    if (offset > at || length < kHeaderSize || uint64_t(offset) + length > cached ||
        std::memcmp(block, &m.cache[offset], length) != 0)
      Violated();
  }
}

void Fill(HWMod_I2CEEPROM& e, const Part& part, Model& m) {
  if (e.InitCache() == 1)
    CheckFilled(e, part, m);
  else if (e.IsCacheFilled())
    Violated(); // a failed fill leaves no cache
  else
    m.cache.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const unsigned kCaches[4] = {4096, 32768, 65536, 1024};
  static const unsigned kWindows[4] = {65536, 65536, 16384, 20000};
  FuzzInput in(data, size);
  const uint8_t setup = in.Byte();
  Part part;
  part.present = (setup & 0x10) == 0;
  part.fail_at = in.Le(2) * 4;
  part.fail_run = in.Byte();
  if (part.fail_run == 0)
    part.fail_at = ~uint64_t(0);
  for (unsigned patches = in.Byte(); patches != 0 && in.Remaining() != 0; --patches) {
    const size_t at = size_t(in.Le(2));
    const uint8_t* bytes = nullptr;
    const size_t n = in.Take(std::min<size_t>(size_t(in.Byte()) + 1, kPart - at), bytes);
    std::memcpy(&part.memory[at], bytes, n);
  }
  std::memcpy(part.memory.data(), kMapVersion, 4); // every input is walked

  Model m;
  m.capacity = kCaches[setup & 3];
  m.window = kWindows[(setup >> 2) & 3];
  HWMod_I2CEEPROM e(&part, &Logger());
  if (e.Init(1, 0x50, unsigned(m.capacity), unsigned(m.window)) != 1)
    return 0;
  Fill(e, part, m);

  unsigned reloads = 0;
  for (unsigned ops = 0; in.Remaining() != 0 && ops < 64; ++ops) {
    const uint8_t op = in.Byte();
    // Addresses past the part now and then.
    const unsigned address = unsigned(in.Le(2)) | ((op & 0x80) ? 0x10000u : 0u);
    const uint8_t value = in.Byte();
    const size_t cached = e.CachedSize();
    if (cached != m.cache.size())
      Violated();
    switch (op % 6) {
    case 0: {
      unsigned char got = 0;
      if (e.ReadByte(address, &got) == 1 &&
          (address >= kPart || got != (address < cached ? m.cache[address] : part.memory[address])))
        Violated();
      break;
    }
    case 1: {
      part.written = -1;
      const uint8_t before = address < kPart ? part.memory[address] : 0;
      const int r = e.WriteByte(address, value);
      if (part.written == -2 || (part.written >= 0 && unsigned(part.written) != address))
        Violated(); // another address was written
      if (r == 1) {
        if (address >= kPart || part.memory[address] != value)
          Violated();
        if (address < cached)
          m.cache[address] = value;
      } else if (address < kPart && part.memory[address] != before) {
        Violated();
      }
      break;
    }
    case 2: {
      const bool fits = e.IsCacheFilled() && address <= cached && address < m.capacity;
      if ((e.WriteByteCache(address, value) == 1) != fits)
        Violated();
      if (fits) {
        if (address == cached)
          m.cache.push_back(value);
        else
          m.cache[address] = value;
      }
      break;
    }
    case 3:
      if (++reloads <= 4) // each reads the whole region over the bus
        Fill(e, part, m);
      break;
    case 4:
      e.IsPresent();
      break;
    default: {
      unsigned offset = 0, length = 0;
      if (e.FindBlock(kTags[value % 19], &offset, &length, nullptr) == 1 &&
          (uint64_t(offset) + length > cached || length < kHeaderSize))
        Violated();
      break;
    }
    }
  }
  return 0;
}
