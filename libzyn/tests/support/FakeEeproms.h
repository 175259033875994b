// EEPROM parts behind recording fakes of the bus adaptors: an SPI serial
// EEPROM (instructions, write latch, page wrap, write in progress), a
// 16-bit-addressed I2C EEPROM with its sequential read, and a system
// manager that owns EEPROM sectors. Each records every bus call.
#pragma once

#include "base/GenMod_I2C.h"
#include "base/GenMod_SPI.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"
#include "gen4/Gen4_SystemManager.h"

#include <cstdint>
#include <string>
#include <vector>

class ZYNTraceLogger;

namespace zyntest {

class FakeSpiEeprom : public GenMod_SPI {
public:
  struct Transfer {
    bool buffer_form;
    unsigned device;
    std::vector<uint8_t> out; // header, then transmit data
    size_t rx_length;         // buffer form: bytes stored
    size_t rx_skip;
  };

  FakeSpiEeprom(size_t size, unsigned address_bytes) : memory(size, 0xFF), address_bytes(address_bytes) {}
  void Load(const std::vector<uint8_t>& image);

  int Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask, unsigned int mode,
           unsigned int hold, char* rx) override;
  int Send(unsigned int device, void const* tx, unsigned long tx_length, void* rx, unsigned long rx_length,
           unsigned long rx_skip, void const* header, unsigned long header_length, bool, bool) override;

  size_t CountCommand(uint8_t command) const;

  std::vector<uint8_t> memory;
  unsigned address_bytes;
  // Status reads that report a write in progress after each write.
  unsigned busy_reads = 0;
  // Transfers that succeed before every later one fails (-1: none fails).
  long fail_after = -1;
  int fail_status = -5;
  std::vector<Transfer> transfers;

private:
  // Runs one chip-select cycle: out clocked in, the same count clocked out.
  std::vector<uint8_t> Cycle(const std::vector<uint8_t>& out, size_t clocks);
  bool Failing() { return fail_after >= 0 && long(transfers.size()) > fail_after; }

  bool m_write_enabled = false;
  unsigned m_busy = 0;
};

class FakeI2cEeprom : public GenMod_I2C {
public:
  struct Call {
    bool write;
    unsigned bus, address, count, data;
  };

  explicit FakeI2cEeprom(size_t size) : memory(size, 0xFF) {}
  void Load(const std::vector<uint8_t>& image);

  int Write(unsigned int bus, unsigned int address, unsigned int count, unsigned int data) override;
  int Read(unsigned int bus, unsigned int address, unsigned int count, unsigned int& data,
           unsigned int reverse) override;

  size_t CountWrites(unsigned count) const;
  size_t CountReads() const;

  std::vector<uint8_t> memory;
  bool present = true;
  unsigned failing_reads = 0; // the next this many reads fail
  std::vector<Call> calls;

private:
  unsigned m_pointer = 0;
};

class FakeSectorManager : public Gen4_SystemManager {
public:
  struct Call {
    unsigned short command;
    unsigned long request_size;
    unsigned long reply_size;
  };

  explicit FakeSectorManager(ZYNTraceLogger& logger) : Gen4_SystemManager(logger) {}
  // A sector at first_address of `size` bytes holding image (rest 0xFF).
  void AddSector(const std::string& label, uint32_t first_address, uint32_t size,
                 const std::vector<uint8_t>& image = {});

  int Transaction(unsigned short command, void const* request, unsigned long request_size, void* reply,
                  unsigned long reply_size) override;
  int TransactionImmediate(unsigned short command, void const* request, unsigned long request_size, void* reply,
                           unsigned long reply_size) override;

  uint8_t At(uint32_t address) const;
  size_t Count(unsigned short command) const;

  std::vector<HWMod_SystemManagerEEPROM::SectorRecord> sectors;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> contents; // first address, bytes
  std::vector<Call> calls;
  long fail_after = -1; // transactions that succeed before the rest fail

private:
  uint8_t* Byte(uint32_t address);
};

} // namespace zyntest

#include "eeprom/HWMod_SPIEEPROM.h"

#include <memory>

namespace zyntest {

// An SPI EEPROM holding an image, its directory cached: what a block parser
// of a device sees.
class CachedImage {
public:
  CachedImage(ZYNTraceLogger& logger, const std::vector<uint8_t>& image);
  HWMod_EEPROM* get() { return &m_eeprom; }
  bool Cached() const { return m_cached; }

private:
  FakeSpiEeprom m_bus{65536, 2};
  HWMod_SPIEEPROM m_eeprom;
  bool m_cached;
};

} // namespace zyntest
