// Simulated BKU data storage unit and ZYNXPU signal-processing board on the
// Gen5/6 processor model. The BKU's recorders answer the command handshake
// on their registers, keep their disks as a byte store, take host data at
// the data endpoint and play ranges back through the receive path; the
// ZYNXPU answers every word written to it with a predictable result word.
#pragma once

#include "BoardProfiles.h"
#include "FakePCIeDriver.h"
#include "Gen5Processor.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zyntest {

struct SpecialBoardOptions {
  uint32_t product_id = 31;
  uint32_t slot = 6;
  uint32_t revision = 20000;
  std::string product_name; // EEPROM name; empty: "BKU" or "ZYNXPU"
  bool two_recorders = false;     // part numbers 721296 and 168
  uint32_t bytes_per_addr = 1024; // answer of command 12 (7, 0)
  bool no_bytes_per_addr = false; // that command fails
  uint32_t endpoint_register = 0; // register 0x2801 as the board starts
};

BoardProfile SpecialBoardProfile(const SpecialBoardOptions& options = SpecialBoardOptions());

class BKUFirmware {
public:
  BKUFirmware(Gen5Processor& processor, FakePCIeDriver::Node& node, const SpecialBoardOptions& options);

  struct Recorder {
    uint32_t low = 0;          // command state byte of the status
    bool disks_ready = false;  // status bit 14
    bool writing = false, reading = false, break_ack = false;
    bool armed = false;        // recording set up by command 6, no data yet
    uint32_t command = 0, arg1 = 0, arg2 = 0, answer = 0, interrupt = 0;
    unsigned pending = 0;      // status reads until the running command finishes
    bool running = false;
    bool succeeds = true;
    unsigned test_reads = 0;   // status reads the self-test still runs
    uint32_t flags = 0;        // error flags once the self-test ended
    std::unordered_map<uint32_t, uint32_t> params;
    uint64_t cursor = 0, end = 0;
    std::unordered_map<uint64_t, std::vector<uint8_t>> disk; // 4 KiB blocks by index
    std::vector<uint32_t> entries;
    std::vector<std::vector<uint32_t>> commands; // (command, arg1, arg2) as started
    unsigned status_reads = 0;
  };
  Recorder rec[2];

  // Fault switches.
  bool never_finishes = false;   // commands never show bit 2
  bool long_running = false;     // running commands show bit 7
  bool stuck_busy = false;       // bits 4 and 7 never clear
  bool disks_not_ready = false;  // command 2 leaves bit 14 clear
  int failing_command = -1;      // finishes without bit 3
  uint32_t test_flags = 0;       // status bits 25-27 after the self-test
  unsigned test_duration = 3;    // status reads of a running self-test
  uint32_t identity = 0x1A1B1C1D;
  int64_t entry_count = -1;      // >= 0: answer of command 12 (6, 0)

  // The simulated stream into a recording recorder, up to its end address.
  void Stream(unsigned ip, size_t bytes);
  static uint8_t StreamByte(uint64_t k) { return uint8_t((k * 131) ^ (k >> 9) ^ 0x5A); }
  uint8_t DiskByte(unsigned ip, uint64_t offset) const;
  size_t Commands(unsigned ip, unsigned command) const;

private:
  bool Handle(unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status);
  int RecorderOf(uint32_t address, unsigned& which) const;
  uint32_t StatusWord(Recorder& r);
  void Start(unsigned ip);
  void Store(Recorder& r, const uint8_t* data, size_t bytes);
  void EndTransfer(Recorder& r);

  Gen5Processor& m_p;
  SpecialBoardOptions m_options;
  uint32_t m_regs[2][13] = {};
  uint32_t m_read_select = 0;
};

class ZYNXPUFirmware {
public:
  explicit ZYNXPUFirmware(FakePCIeDriver::Node& node);
  static uint32_t Result(uint32_t word) { return word * 2 + 1; }
  size_t words_taken = 0;

private:
  std::vector<uint32_t> m_results;
  size_t m_next = 0;
};

} // namespace zyntest
