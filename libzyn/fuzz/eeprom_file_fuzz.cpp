// The EEPROM image file of the virtual device, a raw copy of the part from
// address 0: its directory walked in the file, the region read into the
// cache. The same bytes on an SPI part must be cached alike.
//
// Input: a byte choosing the cache size, then the file's bytes.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"
#include "eeprom/EepromLayout.h"
#include "eeprom/HWMod_SPIEEPROM.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zynfuzz;
using namespace zyn::eeprom;

namespace {

// The file lives in memory: no path on the machine, nothing left behind.
class MemoryFile {
public:
  MemoryFile() : m_fd(memfd_create("testeeprom.hex", 0)) {
    if (m_fd >= 0)
      m_path = "/proc/self/fd/" + std::to_string(m_fd);
  }
  bool Set(const uint8_t* data, size_t size) {
    if (m_fd < 0 || ftruncate(m_fd, 0) != 0)
      return false;
    for (size_t done = 0; done < size;) {
      const ssize_t n = pwrite(m_fd, data + done, size - done, off_t(done));
      if (n <= 0)
        return false;
      done += size_t(n);
    }
    return true;
  }
  const char* Path() const { return m_path.c_str(); }

private:
  int m_fd;
  std::string m_path;
};

// The part behind the device: the file's bytes, erased past them.
class Bus : public GenMod_SPI {
public:
  Bus(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  int Send(unsigned int, char const* tx, unsigned int length, unsigned int, unsigned int, unsigned int,
           char* rx) override {
    if (rx && length == 5 && uint8_t(tx[0]) == 0x03) {
      const unsigned address = (unsigned(uint8_t(tx[1])) << 16) | (unsigned(uint8_t(tx[2])) << 8) | uint8_t(tx[3]);
      rx[4] = char(address < m_size ? m_data[address] : 0xFF);
    }
    return 1;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  static const unsigned kCaches[4] = {4096, 16384, 65536, 40};
  FuzzInput in(data, size);
  const unsigned capacity = kCaches[in.Byte() & 3];
  const uint8_t* bytes = nullptr;
  const size_t n = in.Take(in.Remaining(), bytes);
  if (!file.Set(bytes, n))
    return 0;

  HWMod_SPIEEPROM loaded(nullptr, &Logger());
  if (loaded.Init(0, capacity, 262144) != 1)
    return 0;
  const bool ok = loaded.InitCacheFromFile(file.Path()) == 1;
  const size_t cached = loaded.CachedSize();
  if (ok != loaded.IsCacheFilled())
    Violated();

  Bus bus(bytes, n);
  HWMod_SPIEEPROM read(&bus, &Logger());
  if (read.Init(0, capacity, 262144) != 1)
    return 0;
  const bool read_ok = read.InitCache() == 1;
  // What the file holds is cached as the part would be; a region that the
  // file does not hold whole is refused.
  if (ok != (read_ok && read.CachedSize() <= n) || (ok && read.CachedSize() != cached))
    Violated();
  if (!ok)
    return 0;

  // Within the cache and the window; the walk of the lookups ends at LAST
  // where the loader's did; the cache is the file's start.
  if (cached > capacity || cached > kWindowEnd || cached > n)
    Violated();
  std::vector<uint8_t> copy(cached);
  if (loaded.Read(0, copy.data(), cached) != int(cached) || std::memcmp(copy.data(), bytes, cached) != 0)
    Violated();
  const WalkResult last = WalkDirectory(bytes, cached, nullptr);
  if (last.status != Walk::kLast || last.offset + last.length != cached)
    Violated();
  for (uint64_t at = kFirstBlock; at < last.offset; at += LoadU32(bytes + at)) {
    char tag[kTagSize + 1] = {};
    std::memcpy(tag, bytes + at + kTagAt, kTagSize);
    if (std::strlen(tag) != kTagSize)
      continue; // no text names it
    unsigned offset = 0, length = 0;
    unsigned char* block = nullptr;
    if (loaded.GetBlockPointer(tag, &block, &length, nullptr) != 1 ||
        loaded.FindBlock(tag, &offset, nullptr, nullptr) != 1 || offset > at || length < kHeaderSize ||
        uint64_t(offset) + length > cached || std::memcmp(block, bytes + offset, length) != 0)
      Violated();
  }
  return 0;
}
