/*
 * Simulates EEPROM parts in plain byte vectors that tests can fill and inspect. Both SPI Send
 * forms turn their arguments into the bytes clocked out and let Cycle act as the chip; the I2C
 * part works from an address pointer that Write sets and both directions move on; the system
 * manager finds each addressed byte through Byte. Bus calls are recorded before their arguments
 * are checked, so refused ones show up in the counts too.
 */
#include "FakeEeproms.h"

#include <algorithm>
#include <cstring>

namespace zyntest {

void FakeSpiEeprom::Load(const std::vector<uint8_t>& image) {
  // A longer image is cut to the size of the part; a shorter one leaves the bytes after it as they
  // were.
  std::copy(image.begin(), image.begin() + std::min(image.size(), memory.size()), memory.begin());
}

std::vector<uint8_t> FakeSpiEeprom::Cycle(const std::vector<uint8_t>& out, size_t clocks) {
  // Bytes the chip does not drive read as 0xFF: those clocked during the command and address, and
  // the whole answer to a read while a write is in progress.
  std::vector<uint8_t> in(clocks, 0xFF);
  if (out.empty())
    return in;
  const uint8_t command = out[0];
  auto address = [&]() {
    uint32_t a = 0;
    // High byte first, and bytes the transfer lacks count as zero: 03 12 34 with two address bytes
    // gives 0x1234.
    for (unsigned i = 0; i < address_bytes; ++i)
      a = (a << 8) | (1 + i < out.size() ? out[1 + i] : 0);
    return a;
  };
  const size_t data_at = 1 + address_bytes;
  switch (command) {
  case 0x03:
    if (m_busy == 0)
      for (size_t i = data_at; i < clocks; ++i)
        in[i] = memory[(address() + (i - data_at)) % memory.size()];
    break;
  case 0x02:
    // Without an earlier 0x06, or during a write in progress, the data is dropped and the sender
    // still sees a successful transfer.
    if (m_write_enabled && m_busy == 0 && out.size() > data_at) {
      // Bytes past the end of a 128-byte page wrap to its start.
      const uint32_t a = address();
      for (size_t i = data_at; i < out.size(); ++i) {
        // Three bytes written at 0x17E land at 0x17E, 0x17F and 0x100.
        const uint32_t at = (a & ~127u) | ((a + uint32_t(i - data_at)) & 127u);
        memory[at % memory.size()] = out[i];
      }
      // Progress is measured in status reads, not time: with busy_reads at 2 the next two 0x05
      // cycles report busy and the third does not. The latch drops with the write, so the next
      // write needs its own 0x06.
      m_busy = busy_reads;
      m_write_enabled = false;
    }
    break;
  case 0x06:
    m_write_enabled = true;
    break;
  case 0x04:
    m_write_enabled = false;
    break;
  case 0x05:
    for (size_t i = 1; i < clocks; ++i)
      in[i] = uint8_t((m_busy ? 1 : 0) | (m_write_enabled ? 2 : 0));
    // Once a cycle, however many status bytes it clocked out.
    if (m_busy)
      --m_busy;
    break;
  default:
    break;
  }
  return in;
}

// Full-duplex form: rx receives a byte for each byte sent, so read data starts at index 1 +
// address_bytes. Success is 1 and failure 0, whereas the buffer form returns 0 for success.
int FakeSpiEeprom::Send(unsigned int device, char const* tx, unsigned int length, unsigned int, unsigned int,
                        unsigned int, char* rx) {
  const bool failing = Failing();
  std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(tx), reinterpret_cast<const uint8_t*>(tx) + length);
  transfers.push_back({false, device, out, rx ? length : 0, 0});
  if (failing)
    return 0;
  std::vector<uint8_t> in = Cycle(out, length);
  if (rx)
    std::memcpy(rx, in.data(), length);
  return 1;
}

int FakeSpiEeprom::Send(unsigned int device, void const* tx, unsigned long tx_length, void* rx, unsigned long rx_length,
                        unsigned long rx_skip, void const* header, unsigned long header_length, bool, bool) {
  const bool failing = Failing();
  std::vector<uint8_t> out;
  if (header)
    out.assign(static_cast<const uint8_t*>(header), static_cast<const uint8_t*>(header) + header_length);
  if (tx)
    out.insert(out.end(), static_cast<const uint8_t*>(tx), static_cast<const uint8_t*>(tx) + tx_length);
  transfers.push_back({true, device, out, rx_length, rx_skip});
  if (failing)
    return fail_status;
  // rx_skip counts from the start of the cycle, header included: a 3-byte read header with rx_skip
  // 3 and rx_length 4 needs 7 clocks, and the data is in bytes 3 to 6.
  const size_t clocks = std::max<size_t>(out.size(), rx_skip + rx_length);
  std::vector<uint8_t> in = Cycle(out, clocks);
  if (rx && rx_length)
    std::memcpy(rx, in.data() + rx_skip, rx_length);
  return 0;
}

size_t FakeSpiEeprom::CountCommand(uint8_t command) const {
  return size_t(std::count_if(transfers.begin(), transfers.end(),
                              [command](const Transfer& t) { return !t.out.empty() && t.out[0] == command; }));
}

void FakeI2cEeprom::Load(const std::vector<uint8_t>& image) {
  std::copy(image.begin(), image.begin() + std::min(image.size(), memory.size()), memory.begin());
}

int FakeI2cEeprom::Write(unsigned int bus, unsigned int address, unsigned int count, unsigned int data) {
  calls.push_back({true, bus, address, count, data});
  if (!present || count < 2)
    return 0;
  // The first byte on the bus is the low byte of data, and it carries the high half of the
  // address: data 0x5A3412 with count 3 stores 0x5A at 0x1234. A count of 2 only sets the pointer
  // for a following Read.
  m_pointer = ((data & 0xFF) << 8) | ((data >> 8) & 0xFF);
  if (count >= 3) {
    memory[m_pointer % memory.size()] = uint8_t(data >> 16);
    ++m_pointer;
  }
  return 1;
}

int FakeI2cEeprom::Read(unsigned int bus, unsigned int address, unsigned int count, unsigned int& data, unsigned int) {
  calls.push_back({false, bus, address, count, 0});
  if (!present || count == 0 || count > 4)
    return 0;
  // An injected failure leaves data and the pointer alone, so a retry reads the same bytes.
  if (failing_reads) {
    --failing_reads;
    return 0;
  }
  data = 0;
  // The first byte goes into the low bits: AA then BB gives 0xBBAA. The pointer stays after the
  // last byte, where the next Read goes on.
  for (unsigned i = 0; i < count; ++i, ++m_pointer)
    data |= unsigned(memory[m_pointer % memory.size()]) << (8 * i);
  return 1;
}

size_t FakeI2cEeprom::CountWrites(unsigned count) const {
  return size_t(
      std::count_if(calls.begin(), calls.end(), [count](const Call& c) { return c.write && c.count == count; }));
}

size_t FakeI2cEeprom::CountReads() const {
  return size_t(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return !c.write; }));
}

void FakeSectorManager::AddSector(const std::string& label, uint32_t first_address, uint32_t size,
                                  const std::vector<uint8_t>& image) {
  HWMod_SystemManagerEEPROM::SectorRecord r{};
  r.first_address = first_address;
  // The last address is inclusive: a sector at 0x1000 of 0x200 bytes ends at 0x11FF.
  r.second_address = first_address + size - 1;
  r.size = size;
  std::memcpy(r.label, label.data(), std::min(label.size(), sizeof r.label)); // NUL-padded, as the board sends it
  sectors.push_back(r);
  std::vector<uint8_t> bytes(size, 0xFF);
  std::copy(image.begin(), image.begin() + std::min<size_t>(image.size(), size), bytes.begin());
  contents.push_back({first_address, std::move(bytes)});
}

// Null when no sector holds the address. Comparing the offset rather than an end address keeps a
// sector at the top of the 32-bit range from overflowing.
uint8_t* FakeSectorManager::Byte(uint32_t address) {
  for (auto& c : contents)
    if (address >= c.first && address - c.first < c.second.size())
      return &c.second[address - c.first];
  return nullptr;
}

// The address must lie in an added sector, as the pointer is used unchecked. The cast only lets a
// const method share Byte; nothing is changed through it.
uint8_t FakeSectorManager::At(uint32_t address) const { return *const_cast<FakeSectorManager*>(this)->Byte(address); }

size_t FakeSectorManager::Count(unsigned short command) const {
  return size_t(std::count_if(calls.begin(), calls.end(), [command](const Call& c) { return c.command == command; }));
}

int FakeSectorManager::Transaction(unsigned short command, void const* request, unsigned long request_size, void* reply,
                                   unsigned long reply_size) {
  // Tested before this call is recorded: with fail_after at 2, calls 0 and 1 go through and the
  // third fails. Immediate transactions are in the same list and use up the allowance too.
  const bool failing = fail_after >= 0 && long(calls.size()) >= fail_after;
  calls.push_back({command, request_size, reply_size});
  if (failing || !ValidateTransactionArguments(request, request_size, reply, reply_size) || request_size < 4)
    return -1;
  uint32_t address;
  std::memcpy(&address, request, 4);
  if (command == HWMod_SystemManagerEEPROM::kCommandRead) {
    // Looked up byte by byte, so one request may run across adjoining sectors; addresses outside
    // them read as 0xFF.
    for (unsigned long i = 0; i < reply_size; ++i) {
      uint8_t* b = Byte(address + uint32_t(i));
      static_cast<uint8_t*>(reply)[i] = b ? *b : 0xFF;
    }
    return int(reply_size);
  }
  if (command == HWMod_SystemManagerEEPROM::kCommandWrite) {
    // The data follows the 4-byte address. Bytes outside the sectors are dropped but still counted
    // in the result: a 12-byte request returns 8.
    for (unsigned long i = 4; i < request_size; ++i)
      if (uint8_t* b = Byte(address + uint32_t(i - 4)))
        *b = static_cast<const uint8_t*>(request)[i];
    return int(request_size - 4);
  }
  return -1;
}

int FakeSectorManager::TransactionImmediate(unsigned short command, void const* request, unsigned long request_size,
                                            void* reply, unsigned long reply_size) {
  calls.push_back({command, request_size, reply_size});
  if (!ValidateTransactionArguments(request, request_size, reply, reply_size))
    return -1;
  if (command == HWMod_SystemManagerEEPROM::kCommandSectorCount && reply_size >= 4) {
    uint32_t n = uint32_t(sectors.size());
    std::memcpy(reply, &n, 4);
    return 0;
  }
  if (command == HWMod_SystemManagerEEPROM::kCommandSectorMap) {
    // A short reply buffer gets only the records, or part of one, that fit. Success is 0 here, not
    // a byte count.
    std::memcpy(reply, sectors.data(), std::min<size_t>(reply_size, sectors.size() * sizeof(sectors[0])));
    return 0;
  }
  return -1;
}

} // namespace zyntest

namespace zyntest {

CachedImage::CachedImage(ZYNTraceLogger& logger, const std::vector<uint8_t>& image) : m_eeprom(&m_bus, &logger) {
  // The image has to be in place before InitCache looks for its directory.
  m_bus.Load(image);
  m_eeprom.Init(0, 16384, 65536);
  m_cached = m_eeprom.InitCache() == 1;
}

} // namespace zyntest
