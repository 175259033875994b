// The on-board processor of a simulated Gen5/6 board: it takes the command
// packets ({length, 0x0E, command big-endian, ...}) and answers each with one
// status word. Registers by address with the keep-mask rule (an unknown
// address reads 0), the revision replies, the I2C buses with their EEPROMs.
// SimBoard runs it behind its mailbox (PCIe, USB 3), FakeUsb2Board behind its
// command endpoint; both build it from the profile's processor part.
#pragma once

#include "BoardProfiles.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace zyntest {

class Gen5Processor {
public:
  explicit Gen5Processor(const Gen5ProcessorProfile& profile);

  // One packet; false when the board gives no status for it.
  bool Execute(const uint8_t* packet, size_t length, uint32_t& status);

  uint32_t Register(uint32_t address) const;
  void SetRegister(uint32_t address, uint32_t value) { m_registers[address] = value; }
  uint32_t AlgoRegister(uint32_t address) const;
  void SetAlgoRegister(uint32_t address, uint32_t value) { m_algo[address] = value; }
  // The EEPROM at a 7-bit I2C address (64 KiB, created blank on first use).
  std::vector<uint8_t>& Eeprom(uint8_t address);

  // Every packet as received (its first `length` bytes).
  const std::vector<std::vector<uint8_t>>& Packets() const { return m_packets; }
  size_t CountOf(unsigned command) const;
  // Register writes in order: (address, resulting value).
  const std::vector<std::pair<uint32_t, uint32_t>>& RegisterWrites() const { return m_register_writes; }
  void ClearLog();

  Gen5ProcessorFaults faults;
  uint32_t revision_low;
  uint32_t revision_high;

private:
  uint32_t Run(unsigned command, uint32_t a, uint32_t b, uint32_t c);
  uint32_t I2cTransfer(uint8_t address, unsigned to_write, uint32_t data, unsigned to_read);

  std::map<uint32_t, uint32_t> m_registers;
  std::map<uint32_t, uint32_t> m_algo;
  std::map<uint8_t, std::vector<uint8_t>> m_eeproms;
  std::map<uint8_t, uint32_t> m_pointer;
  std::vector<uint32_t> m_long_result;
  std::vector<std::vector<uint8_t>> m_packets;
  std::vector<std::pair<uint32_t, uint32_t>> m_register_writes;
};

} // namespace zyntest
