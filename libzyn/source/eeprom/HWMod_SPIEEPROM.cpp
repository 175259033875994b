#include "eeprom/HWMod_SPIEEPROM.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"
#include "eeprom/EepromLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

using namespace zyn::eeprom;

namespace {
double SecondsSince(std::clock_t start) { return double(std::clock() - start) / 1000000.0; }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
} // namespace

int HWMod_SPIEEPROM::Init(unsigned int device_address, unsigned int cache_size, unsigned int device_size) {
  m_device = device_address;
  m_device_size = device_size;
  m_address_length = device_size > 65536 ? 3 : 2;
  return AllocateCache(cache_size) ? 1 : 0;
}

bool HWMod_SPIEEPROM::ByteAddressValid(unsigned int address) const {
  // With 2-byte addressing only the low 16 bits are sent: a higher address
  // would reach the bottom of the part.
  return address < Reach();
}

int HWMod_SPIEEPROM::TransferReadByte(unsigned int address, unsigned char* value) {
  char tx[5] = {char(kCommandRead)}, rx[5] = {};
  unsigned int n = 1;
  if (m_address_length == 3)
    tx[n++] = char(address >> 16);
  tx[n++] = char(address >> 8);
  tx[n++] = char(address);
  tx[n++] = 0;
  if (!m_spi->Send(m_device, tx, n, 0, 0, 0, rx))
    return 0;
  if (value)
    *value = static_cast<unsigned char>(rx[n - 1]);
  return 1;
}

int HWMod_SPIEEPROM::ReadByte(unsigned int address, unsigned char* value) {
  if (CacheHit(address)) {
    if (value)
      *value = m_cache[address];
    return 1;
  }
  if (!ByteAddressValid(address)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "ReadByte", __LINE__,
                               "Invalid EEPROM address 0x%08X, the EEPROM ends at 0x%08X.\n", address,
                               unsigned(Reach() - 1));
    return 0;
  }
  return TransferReadByte(address, value);
}

int HWMod_SPIEEPROM::TransferWriteByte(unsigned int address, unsigned char value) {
  char enable = char(kCommandWriteEnable);
  if (!m_spi->Send(m_device, &enable, 1, 0, 0, 0, nullptr))
    return 0;
  char tx[5] = {char(kCommandWrite)};
  unsigned int n = 1;
  if (m_address_length == 3)
    tx[n++] = char(address >> 16);
  tx[n++] = char(address >> 8);
  tx[n++] = char(address);
  tx[n++] = char(value);
  if (!m_spi->Send(m_device, tx, n, 0, 0, 0, nullptr))
    return 0;
  for (unsigned int poll = 1;; ++poll) {
    char status_tx[2] = {char(kCommandReadStatus), 0}, status_rx[2] = {};
    if (!m_spi->Send(m_device, status_tx, 2, 0, 0, 0, status_rx))
      return 0;
    zyn::clock().SleepMs(1);
    if ((status_rx[1] & 1) == 0)
      break;
    if (poll >= kByteWritePolls) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteByte", __LINE__,
                                 "Timeout occurred during EEPROM write.\n");
      return 0;
    }
  }
  if (m_filled && address < m_cached)
    m_cache[address] = value;
  return 1;
}

int HWMod_SPIEEPROM::WriteByte(unsigned int address, unsigned char value) {
  if (!ByteAddressValid(address)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteByte", __LINE__,
                               "Invalid EEPROM address 0x%08X, the EEPROM ends at 0x%08X.\n", address,
                               unsigned(Reach() - 1));
    return 0;
  }
  return TransferWriteByte(address, value);
}

int HWMod_SPIEEPROM::AutoDetectAddressLength() {
  unsigned int two = 0, three = 0;
  m_address_length = 2;
  // The read of the value at 0 goes byte by byte, each byte over the bus.
  auto read_int = [this](unsigned int& v) {
    v = 0;
    for (unsigned i = 0; i < 4; ++i) {
      unsigned char b = 0;
      if (!TransferReadByte(i, &b))
        return 0;
      v |= unsigned(b) << (8 * i);
    }
    return 1;
  };
  int ok = read_int(two);
  m_address_length = 3;
  m_detection_read_failed = !ok || !read_int(three);
  if (m_detection_read_failed)
    return 0;
  auto is_version = [](unsigned int v) {
    uint8_t b[4];
    StoreU32(b, v);
    return IsMapVersion(b);
  };
  if (!is_version(two) && !is_version(three))
    return 0;
  m_address_length = is_version(two) ? 2 : 3;
  return 1;
}

int HWMod_SPIEEPROM::AutoDetectAddressLengthUnprogrammed() {
  // Two test bytes at the top of the address space read back in place only
  // with the right address length.
  auto probe = [this](unsigned int& value) {
    value = 0;
    if (!TransferWriteByte(0xFFFFFF, 1) || !TransferWriteByte(0xFFFFFE, 2))
      return false;
    for (unsigned i = 0; i < 4; ++i) {
      unsigned char b = 0;
      if (!TransferReadByte(0xFFFFFC + i, &b))
        return false;
      value |= unsigned(b) << (8 * i);
    }
    return true;
  };
  unsigned int a = 0, b = 0;
  m_address_length = 2;
  bool ok = probe(a);
  m_address_length = 3;
  if (!ok || !probe(b))
    return 0;
  if ((a >> 16) == 0x0102) {
    m_address_length = 2;
    return 1;
  }
  return (b >> 16) == 0x0102 ? 1 : 0;
}

unsigned int HWMod_SPIEEPROM::RangeHeader(unsigned char command, unsigned int address, unsigned char* header) const {
  unsigned int n = 0;
  header[n++] = command;
  // The byte operations use the same length: a detected one holds for ranges too.
  if (m_address_length == 3)
    header[n++] = static_cast<unsigned char>(address >> 16);
  header[n++] = static_cast<unsigned char>(address >> 8);
  header[n++] = static_cast<unsigned char>(address);
  return n;
}

int HWMod_SPIEEPROM::Read(unsigned int address, void* buffer, size_t size) {
  if (!buffer) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Read", __LINE__, "EEPROM read buffer is NULL.\n");
    return -1;
  }
  if (!ValidateAccess(address, size) || size > 0x7FFFFFFF) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Read", __LINE__,
                               "Invalid EEPROM access, reading %zu bytes at 0x%08X accesses memory beyond 0x%08X.\n",
                               size, address, unsigned(Reach() - 1));
    return -1;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  size_t cached = 0;
  if (m_filled && address < m_cached) {
    cached = std::min(size, m_cached - address);
    std::memcpy(out, m_cache.get() + address, cached);
  }
  if (cached < size) {
    unsigned char header[4];
    unsigned int n = RangeHeader(kCommandRead, address + unsigned(cached), header);
    int status = m_spi->Send(m_device, nullptr, 0, out + cached, size - cached, n, header, n, false, false);
    if (status == kBufferFormUnsupported)
      status = ReadInByteFrames(address + unsigned(cached), out + cached, size - cached) ? 0 : -9;
    if (status != 0) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Read", __LINE__,
                                 "EEPROM SPI transaction failed, status '%d'.\n", status);
      return -9;
    }
  }
  return int(size);
}

// For a bus that has only the byte form (the on-board processor's SPI,
// at most 32 bytes per transfer): one read instruction per frame.
bool HWMod_SPIEEPROM::ReadInByteFrames(unsigned int address, unsigned char* out, size_t size) {
  constexpr unsigned int kMaxFrame = 32;
  while (size > 0) {
    char tx[kMaxFrame] = {}, rx[kMaxFrame] = {};
    const unsigned int n = RangeHeader(kCommandRead, address, reinterpret_cast<unsigned char*>(tx));
    const unsigned int chunk = unsigned(std::min<size_t>(size, kMaxFrame - n));
    if (!m_spi->Send(m_device, tx, n + chunk, 0, 0, 0, rx))
      return false;
    std::memcpy(out, rx + n, chunk);
    out += chunk;
    address += chunk;
    size -= chunk;
  }
  return true;
}

unsigned int HWMod_SPIEEPROM::GetBoundedWriteLength(unsigned int address, size_t size) const {
  return unsigned(std::min<size_t>(size, kPageSize - address % kPageSize));
}

int HWMod_SPIEEPROM::WriteEnable(bool enable) {
  unsigned char command = enable ? kCommandWriteEnable : kCommandWriteDisable;
  // The instruction is the transfer's only byte: sent as its data, since a
  // bus master may refuse a transfer of a header alone.
  int status = m_spi->Send(m_device, &command, 1, nullptr, 0, 0, nullptr, 0, false, false);
  if (status != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteEnable", __LINE__,
                               "Failed to issue write %s to the EEPROM, status '%d'.\n", enable ? "enable" : "disable",
                               status);
    return -9;
  }
  return 0;
}

int HWMod_SPIEEPROM::WritePage(unsigned int address, const unsigned char* data, unsigned int length) {
  unsigned char header[4];
  unsigned int n = RangeHeader(kCommandWrite, address, header);
  int status = m_spi->Send(m_device, data, length, nullptr, 0, 0, header, n, false, false);
  if (status != 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WritePage", __LINE__,
                               "EEPROM SPI transaction failed, status '%d'.\n", status);
    return -9;
  }
  return 0;
}

int HWMod_SPIEEPROM::WaitUntilOperationComplete() {
  for (unsigned int read = 1; read <= kPageWriteReads; ++read) {
    unsigned char command = kCommandReadStatus, status_byte = 0xFF;
    int status = m_spi->Send(m_device, nullptr, 0, &status_byte, 1, 1, &command, 1, false, false);
    if (status != 0) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WaitUntilOperationComplete", __LINE__,
                                 "Failed to read the EEPROM status register, status '%d'.\n", status);
      return -9;
    }
    if ((status_byte & 1) == 0 && read < kPageWriteReads)
      return 0;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WaitUntilOperationComplete", __LINE__,
                             "EEPROM operation timed out.\n");
  return -9;
}

int HWMod_SPIEEPROM::Write(unsigned int address, void const* buffer, size_t size) {
  if (!buffer) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "EEPROM write buffer is NULL.\n");
    return -1;
  }
  if (!ValidateAccess(address, size) || size > 0x7FFFFFFF) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Invalid EEPROM access, writing %zu bytes at 0x%08X accesses memory beyond 0x%08X.\n", size,
                         address, unsigned(Reach() - 1));
    return -1;
  }
  const auto* data = static_cast<const unsigned char*>(buffer);
  for (size_t done = 0; done < size;) {
    unsigned int at = address + unsigned(done);
    unsigned int length = GetBoundedWriteLength(at, size - done);
    int r = WriteEnable(true);
    if (r == 0)
      r = WritePage(at, data + done, length);
    if (r == 0)
      r = WaitUntilOperationComplete();
    if (r != 0)
      return r;
    done += length;
  }
  if (m_filled && address < m_cached)
    std::memcpy(m_cache.get() + address, data, std::min(size, m_cached - address));
  return int(size);
}

size_t HWMod_SPIEEPROM::WalkDirectory(const char* function) { return WalkDevice(kWindowEnd, function); }

int HWMod_SPIEEPROM::LoadCache(const uint8_t* bytes, size_t size) {
  DropCache();
  if (!m_cache || bytes == nullptr || size > m_capacity)
    return 0;
  std::memcpy(m_cache.get(), bytes, size);
  m_cached = size;
  m_filled = true;
  return 1;
}

int HWMod_SPIEEPROM::InitCache() {
  const std::clock_t start = std::clock();
  // A reload reads the device, so it also undoes a patch of the cache.
  DropCache();
  if (!m_cache) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__,
                               "The EEPROM cache has not been allocated.\n");
    return 0;
  }
  unsigned int version = 0;
  ReadInt(0, &version);
  uint8_t bytes[4];
  StoreU32(bytes, version);
  if (!IsMapVersion(bytes)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__,
                               "Unknown EEPROM map version (HEX: %08X).\n", version);
    return 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Attempting to enumerate and cache EEPROM.\n");
  const size_t region = WalkDevice(kWindowEnd, "InitCache");
  if (region == 0)
    return 0;
  for (size_t i = 0; i < region; ++i) {
    if (!ReadByte(unsigned(i), &m_cache[i])) {
      // Bytes never read are no cache content: the cache stays unfilled.
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InitCache", __LINE__,
                                 "Failed to read EEPROM byte at addr %zu, nothing cached.\n", i);
      return 0;
    }
  }
  m_cached = region;
  m_filled = true;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Cached a total of %d bytes from the EEPROM. Took %.2f seconds\n",
                       int(m_cached), SecondsSince(start));
  return 1;
}

int HWMod_SPIEEPROM::InitCacheFromFile(const char* path) {
  const std::clock_t start = std::clock();
  DropCache();
  std::unique_ptr<std::FILE, FileCloser> file(path ? std::fopen(path, "rb") : nullptr);
  if (!file) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, "No EEPROM file found, no EEPROM data will be loaded.\n");
    return 0;
  }
  if (!m_cache) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "The EEPROM cache has not been allocated.\n");
    return 0;
  }
  uint8_t version[4];
  if (std::fread(version, 1, 4, file.get()) != 4 || !IsMapVersion(version)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown EEPROM map version.\n");
    return 0;
  }
  const uint64_t limit = std::min<uint64_t>(kWindowEnd, m_capacity);
  uint64_t offset = kFirstBlock;
  for (;;) {
    uint8_t length_bytes[4];
    char tag[kTagSize + 1] = {};
    if (offset + kHeaderSize > limit || std::fseek(file.get(), long(offset), SEEK_SET) != 0 ||
        std::fread(length_bytes, 1, 4, file.get()) != 4 ||
        std::fseek(file.get(), long(offset + kTagAt), SEEK_SET) != 0 ||
        std::fread(tag, 1, kTagSize, file.get()) != kTagSize) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the EEPROM block header at addr %u.\n",
                           unsigned(offset));
      return 0;
    }
    const uint32_t length = LoadU32(length_bytes);
    if (length == 0) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid EEPROM block length 0 for block: %s.\n", tag);
      return 0;
    }
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "   Found EEPROM block: %s, length %d\n", tag, int(length));
    if (length < kHeaderSize) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "Invalid EEPROM block length %u for block: %s, shorter than its header.\n", length, tag);
      return 0;
    }
    offset += length;
    if (offset > limit) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "EEPROM block %s ends at addr %llu, past the directory limit of %llu bytes.\n", tag,
                           static_cast<unsigned long long>(offset), static_cast<unsigned long long>(limit));
      return 0;
    }
    if (std::memcmp(tag, kTagLast, kTagSize) == 0)
      break;
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0 || std::fread(m_cache.get(), 1, size_t(offset), file.get()) != offset) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "The EEPROM file ends before its directory (%u bytes).\n",
                         unsigned(offset));
    return 0;
  }
  m_cached = size_t(offset);
  m_filled = true;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Cached a total of %d bytes from the EEPROM. Took %.2f seconds\n",
                       int(m_cached), SecondsSince(start));
  return 1;
}
