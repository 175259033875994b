// The SPI EEPROM's address length as the device finds it, on a part whose
// address length, size, floating bus, busy time and failing transfers the
// input sets; then byte and range operations, which must reach the bytes
// they name whenever the length chosen is the part's.
//
// Input: a set-up byte (part size, the part's address bytes, which
// detection runs), the bus byte read where the part drives nothing, write
// cycle length, the transfer from which every transfer fails, then the
// image as patches (count, then address, length - 1 and bytes each), then
// operations to the end.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"
#include "eeprom/EepromLayout.h"
#include "eeprom/HWMod_SPIEEPROM.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zynfuzz;
using namespace zyn::eeprom;

namespace {

// Write-cycle polls pass at once.
class InstantClock : public zyn::Clock {
public:
  uint64_t NowNs() override { return m_now; }
  void SleepNs(uint64_t ns) override { m_now += ns; }
  int SemTimedWait(sem_t*, unsigned int) override { return 110; }
  int CondWaitUntil(pthread_cond_t*, pthread_mutex_t*, uint64_t) override { return 110; }

private:
  uint64_t m_now = 1;
};

// A serial EEPROM: read, write (128-byte pages that wrap), write latch and
// write in progress; address bits above the part's size are ignored.
class Part : public GenMod_SPI {
public:
  int Send(unsigned int, char const* tx, unsigned int length, unsigned int, unsigned int, unsigned int,
           char* rx) override {
    if (Failing())
      return 0;
    m_out.assign(reinterpret_cast<const uint8_t*>(tx), reinterpret_cast<const uint8_t*>(tx) + length);
    Cycle(length);
    if (rx)
      std::memcpy(rx, m_in.data(), length);
    return 1;
  }
  int Send(unsigned int, void const* tx, unsigned long tx_length, void* rx, unsigned long rx_length,
           unsigned long rx_skip, void const* header, unsigned long header_length, bool, bool) override {
    if (Failing())
      return -5;
    m_out.clear();
    if (header)
      m_out.assign(static_cast<const uint8_t*>(header), static_cast<const uint8_t*>(header) + header_length);
    if (tx)
      m_out.insert(m_out.end(), static_cast<const uint8_t*>(tx), static_cast<const uint8_t*>(tx) + tx_length);
    Cycle(std::max<size_t>(m_out.size(), rx_skip + rx_length));
    if (rx && rx_length)
      std::memcpy(rx, m_in.data() + rx_skip, rx_length);
    return 0;
  }

  explicit Part(std::vector<uint8_t>& store) : memory(store) {}

  std::vector<uint8_t>& memory;
  unsigned address_bytes = 2;
  uint8_t floating = 0xFF;
  unsigned busy_writes = 0; // status reads busy after each write
  bool stuck = false;       // busy for ever after a write
  uint64_t fail_from = ~uint64_t(0);
  bool Busy() const { return m_busy != 0; }
  std::vector<size_t> written; // the bytes written since cleared

private:
  bool Failing() { return m_transfers++ >= fail_from; }
  void Cycle(size_t clocks) {
    m_in.assign(clocks, floating);
    if (m_out.empty())
      return;
    const size_t data_at = 1 + address_bytes;
    uint32_t address = 0;
    for (unsigned i = 0; i < address_bytes; ++i)
      address = (address << 8) | (1 + i < m_out.size() ? m_out[1 + i] : 0);
    const size_t size = memory.size();
    switch (m_out[0]) {
    case 0x03:
      if (m_busy == 0)
        for (size_t i = data_at; i < clocks; ++i)
          m_in[i] = memory[(address + (i - data_at)) % size];
      break;
    case 0x02:
      if (m_enabled && m_busy == 0 && m_out.size() > data_at) {
        for (size_t i = data_at; i < m_out.size(); ++i) {
          const size_t at = ((address & ~127u) | ((address + uint32_t(i - data_at)) & 127u)) % size;
          memory[at] = m_out[i];
          written.push_back(at);
        }
        m_busy = stuck ? ~0u : busy_writes;
      }
      m_enabled = false;
      break;
    case 0x06:
      m_enabled = m_busy == 0;
      break;
    case 0x04:
      m_enabled = false;
      break;
    case 0x05:
      for (size_t i = 1; i < clocks; ++i)
        m_in[i] = uint8_t((m_busy ? 1 : 0) | (m_enabled ? 2 : 0));
      if (m_busy && !stuck)
        --m_busy;
      break;
    default:
      break;
    }
  }

  std::vector<uint8_t> m_out, m_in;
  uint64_t m_transfers = 0;
  unsigned m_busy = 0;
  bool m_enabled = false;
};

// The part took the bytes of the range and no others.
bool WroteOnly(const Part& part, const std::vector<uint8_t>& expected, unsigned address, size_t size) {
  for (size_t at : part.written)
    if (at < address || at - address >= size || part.memory[at] != expected[at])
      return false;
  for (size_t i = 0; i < size; ++i)
    if (uint64_t(address) + i < expected.size() && part.memory[address + i] != expected[address + i])
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InstantClock clock;
  zyn::SetClock(&clock);
  static const unsigned kSizes[4] = {65536, 262144, 32768, 131072};
  FuzzInput in(data, size);
  const uint8_t setup = in.Byte();
  // Kept between inputs: a part of 256 KiB is not allocated for each.
  static std::vector<uint8_t> store, expected, buffer;
  Part part(store);
  part.memory.assign(kSizes[setup & 3], 0xFF);
  part.address_bytes = (setup & 4) ? 3 : 2;
  part.floating = in.Byte();
  const uint8_t busy = in.Byte();
  part.busy_writes = busy & 0x7F;
  part.stuck = busy == 0xFF;
  const uint64_t fail = in.Le(2);
  if (fail != 0xFFFF)
    part.fail_from = fail * 8;
  const size_t device = part.memory.size();
  for (unsigned patches = in.Byte(); patches != 0 && in.Remaining() != 0; --patches) {
    const size_t at = size_t(in.Le(3)) % device;
    const uint8_t* bytes = nullptr;
    const size_t n = in.Take(std::min<size_t>(size_t(in.Byte()) + 1, device - at), bytes);
    std::memcpy(&part.memory[at], bytes, n);
  }

  HWMod_SPIEEPROM e(&part, &Logger());
  if (e.Init(256, (setup & 0x20) ? 4096 : 32768, unsigned(device)) != 1)
    return 0;
  if (setup & 0x08) {
    const int found = e.AutoDetectAddressLength();
    // The map version reads as written only with the part's own length.
    if (found == 1 ? e.AddressLength() != part.address_bytes : e.AddressLength() != 3)
      Violated();
    if (found != 1 && (setup & 0x10)) {
      const int probed = e.AutoDetectAddressLengthUnprogrammed();
      if (probed == 1 ? e.AddressLength() != part.address_bytes : e.AddressLength() != 3)
        Violated();
    }
  } else if (setup & 0x10) {
    const int probed = e.AutoDetectAddressLengthUnprogrammed();
    if (probed == 1 ? e.AddressLength() != part.address_bytes : e.AddressLength() != 3)
      Violated();
  }
  // Only with the part's length do the bytes named and the bytes reached
  // agree; a part still writing answers nothing.
  bool checking = e.AddressLength() == part.address_bytes && !part.Busy();
  const size_t reach = std::min<size_t>(device, e.AddressLength() == 3 ? 0x1000000 : 0x10000);
  expected = part.memory;

  unsigned reloads = 0;
  for (unsigned ops = 0; in.Remaining() != 0 && ops < 32; ++ops) {
    const uint8_t op = in.Byte();
    const unsigned address = unsigned(in.Le(3)) | ((op & 0x80) ? 0xFF000000u : 0u);
    const size_t n = size_t(in.Le(2)) % 1024;
    switch (op % 5) {
    case 0: {
      unsigned char got = 0;
      const int r = e.ReadByte(address, &got);
      if (r == 1 && address >= reach && e.CachedSize() <= address)
        Violated(); // an address the part does not receive
      if (r == 1 && checking && got != expected[address % device])
        Violated();
      break;
    }
    case 1: {
      buffer.assign(n + 1, 0); // never a null buffer
      const int r = e.Read(address, buffer.data(), n);
      if (uint64_t(address) + n > reach ? r != -1 : (r != int(n) && r != -9))
        Violated();
      if (r == int(n) && checking)
        for (size_t i = 0; i < n; ++i)
          if (buffer[i] != expected[(address + i) % device])
            Violated();
      break;
    }
    case 2: {
      const uint8_t value = uint8_t(n);
      part.written.clear();
      const int r = e.WriteByte(address, value);
      if (r == 1 && address < reach)
        expected[address] = value;
      if (r != 1 && address < reach)
        checking = false; // a write may have begun: the cache no longer follows the part
      if (r == 1 && address >= reach)
        Violated();
      if (checking && !WroteOnly(part, expected, address, 1))
        Violated();
      break;
    }
    case 3: {
      const uint8_t* bytes = nullptr;
      const size_t taken = in.Take(n, bytes);
      part.written.clear();
      const int r = e.Write(address, bytes, taken);
      if (uint64_t(address) + taken > reach ? r != -1 : (r != int(taken) && r > 0))
        Violated();
      if (r == int(taken))
        std::copy(bytes, bytes + taken, expected.begin() + long(address % device));
      else if (r != -1)
        checking = false;
      if (checking && !WroteOnly(part, expected, address, taken))
        Violated();
      break;
    }
    default:
      if (++reloads > 4) // each reads the whole region over the bus
        break;
      if (e.InitCache() == 1) {
        const size_t cached = e.CachedSize();
        if (cached > kWindowEnd || cached > ((setup & 0x20) ? 4096u : 32768u))
          Violated();
      } else if (e.IsCacheFilled()) {
        Violated();
      }
      break;
    }
  }
  return 0;
}
