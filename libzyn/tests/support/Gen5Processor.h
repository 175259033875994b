// The on-board processor of a simulated Gen5/6 board: it takes the command
// packets ({length, 0x0E, command big-endian, ...}) and answers each with one
// status word. Registers by address with the keep-mask rule (an unknown
// address reads 0), the revision replies, the I2C buses with their EEPROMs.
// SimBoard runs it behind its mailbox (PCIe, USB 3), FakeUsb2Board behind its
// command endpoint; both build it from the profile's processor part.
#pragma once

#include "BoardProfiles.h"
#include "gen56/RegisterBank.h"

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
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


  // ---- Acquisition model ----
  // The model finds its registers by name in the bank the firmware was
  // built with; without one it records nothing. Samples are 32-bit words,
  // TW / 32 to a DRAM word; DRAM words not written read as a marker pattern.
  void UseBank(const regdef* bank);
  uint32_t DramWord32(uint64_t index) const;
  void SetDramWord32(uint64_t index, uint32_t value) { SetDramWords32(index, &value, 1); }
  void SetDramWords32(uint64_t first, const uint32_t* values, size_t count);
  void DramWords32(uint64_t first, uint32_t* out, size_t count) const;
  // Takes up to `bytes` of what command 6 (and streaming) sent; the count.
  // A bus that moves packets of `unit` bytes takes whole ones only: what
  // the board has short of a packet stays on its data path until the rest
  // is there (a restart drops it with the rest).
  size_t TakeData(uint8_t* out, size_t bytes, size_t unit = 1);
  size_t PendingData() const { return m_outgoing.size(); }
  // A late board: while `late` holds, command 6 keeps its window back, and
  // sends what it kept once `send_late` is set, at its next look at the
  // data path (Holding(), TakeData(), under the transport's lock). A pulse
  // of bit 1 of USB_SENDBATCH_ADDR or PCIEDMA_CTRL_ADDR restarts the data
  // path: what was kept or not yet taken goes.
  std::atomic<bool> late{false}, send_late{false};
  // With `late`, the first this many bytes of a window go out at once.
  std::atomic<size_t> late_after{0};
  // Bytes the data path has sent so far.
  std::atomic<uint64_t> sent{0};
  bool Holding();
  size_t Kept() const { return m_late.size(); }
  // Sends bytes on the data path (a board part's own transfer).
  void Queue(const std::vector<uint8_t>& bytes) { m_outgoing.insert(m_outgoing.end(), bytes.begin(), bytes.end()); }
  void ExternalTrigger();
  // The level trigger fires (when TRIG_SETUP_ADDR bit 3 selects it).
  void LevelTrigger();
  void InternalTriggers(unsigned count);

  unsigned dram_word_bits = 64;     // DW
  unsigned cycle_words = 2;         // G
  unsigned transfer_word_bytes = 16; // TW / 8
  // Data words a page stores per cycle when a cycle carries more than one
  // (RXT23: G words of each channel); 0 keeps one word per cycle.
  unsigned page_words_per_cycle = 0;
  // Where the next single-record trigger falls: page and cycle in the page.
  uint32_t trigger_page = 3;
  uint32_t trigger_cycle = 5;
  uint32_t trigger_flags = 0;
  uint64_t trigger_time = 0x123456789ull; // 40-bit cycle count of the first trigger
  uint32_t trigger_syncs = 7;
  uint32_t sample_base = 0x10000;
  // Multi-record: record n's first page and cycle inside its slot.
  uint32_t (*record_first_page)(uint32_t n, uint32_t pages) = nullptr;
  uint32_t (*record_first_cycle)(uint32_t n, uint32_t cycles) = nullptr;
  // Fault switches of the data path.
  bool withhold_data = false;       // command 6 sends nothing
  std::atomic<unsigned> windows_asked{0}; // data windows command 6 asked for, sent or not
  // Runs once command 6 has put its window out, before its status goes
  // back (on the transport's side of the exchange).
  std::function<void()> window_sent;
  uint32_t acquire_limit = 0xFFFFFFFF; // triggers after this many are lost
  bool stream_overflow = false;     // STREAM_EN reads with bit 31
  int overflow_after_reads = 0;     // > 0: the stream overflows at that STREAM_EN read
  uint32_t triggers = 0;            // triggers recorded since arming
  uint32_t stream_counter = 0;
  bool counter_stream = true;       // armed streaming sends the counter when nothing else is queued

  // ---- Board services ----
  struct SpiTransfer {
    uint32_t count_field; // byte count, 0x08000000 for the flag
    uint32_t data;        // bytes left-aligned
  };
  std::map<uint8_t, std::vector<SpiTransfer>> spi; // by SPI device
  uint32_t spi_reply = 0x5A;
  std::vector<std::pair<unsigned, uint32_t>> clock_commands; // (command, argument)
  struct PllSetting {
    uint32_t r, keep, data;
  };
  std::vector<PllSetting> pll_settings;
  std::map<uint32_t, uint32_t> supply_codes;

  // ---- Flash ----
  std::map<uint32_t, uint32_t> flash; // by word address
  uint32_t flash_pointer = 0;
  uint32_t flash_packets = 0;
  uint32_t flash_ends = 0;
  std::vector<unsigned> flash_blocks; // word counts of the USB blocks
  std::vector<std::pair<uint8_t, uint32_t>> flash_ops; // other operations
  int flash_zero_at = -1; // this flash packet (0-based) is answered 0
  // Flash operation 13 reboots the COM FPGA, which clears
  // FPGA_REBOOT_CTRL_ADDR; 14 and 15 reboot the ALG FPGA.
  int flash_refused_op = -1;   // this operation is answered 0 (and not run)
  bool com_reboot_stuck = false; // operation 13 leaves the register as it is
  unsigned com_reboots = 0, alg_reboots = 0;
  uint32_t com_flash_enable = 1; // the answer to command 200

  // ---- Booting ----
  // The board runs its bootloader (flash address 0) or its application
  // image. Gen5 reboots when MCU2UL_REG_ADDR0 starts (bit 0, with bits 1
  // and 2 set and 3 clear) to the bit-mirrored address in MCU2UL_REG_ADDR1;
  // Gen6 when 0x2800 starts to the address in 0x2801, when an application
  // at an older revision sees bit 27 of MB_CSR_O_ADDR (to its bootloader),
  // or when its bootloader takes the warm-boot words on the configuration
  // port (to the application). GPIO_I_ADDR (Gen5) or MB_CSR_I_ADDR (Gen6)
  // bit 31 shows the bootloader; on a Gen6 PCIe board transport register
  // 160 reads 0x89ABCDEF in it.
  struct Boot {
    bool enabled = false;
    unsigned generation = 5;
    uint32_t application_address = 1636800;
    uint32_t bootloader_revision = 30000;
    uint32_t application_revision = 30001;
    uint32_t application_revision_high = 0; // its second revision word (flags 0x8000, 0x4000)
    bool in_bootloader = false;
    uint32_t last_old_revision = 18584; // Gen6 applications up to it take the bit-27 request
    // Fault switches.
    bool start_bit_sticks = false; // the start bit (bit 0, or bit 27) never clears
    bool wrong_image = false;      // the board comes back in the other image
    bool revision_zero = false;    // and answers revision 0
  } boot;
  unsigned reboots = 0;
  std::vector<uint32_t> reboot_addresses;
  // Runs the image (after the boot settings were changed).
  void StartBoot();
  bool InBootloader() const { return boot.enabled && boot.in_bootloader; }
  // Words written to the configuration port.
  void ConfigPort(const uint32_t* words, size_t count);
  // A board whose application takes host data on that port (a data
  // endpoint): true when it took the words.
  std::function<bool(const uint32_t* words, size_t count)> data_port;
  // What the transport does when the board restarts (configuration header
  // lost, link down).
  std::vector<std::function<void()>> on_reboot;

  // ---- Gen6 board additions ----
  Gen6BoardProfile gen6;
  unsigned dram_pulses = 0;
  unsigned pll_polls = 0;
  unsigned pll_status_reads = 0;
  std::map<uint32_t, uint8_t> pll_registers;
  unsigned supply_enables = 0;
  // Per mailbox instance: the commands it took (command, argument1, argument2).
  struct IpCall {
    uint32_t command, argument1, argument2;
  };
  std::vector<IpCall> ip_calls[4];
  uint32_t kqp_bypass[4] = {}, kqp_estimation[4] = {};
  std::map<uint32_t, uint32_t> dbs_registers[4];
  // The KQP tables as the cores hold them (commands 12/13 or 104/72), what
  // the last commit took, and the writes past the table a commit sequence
  // made.
  std::vector<uint32_t> kqp_table[2] = {std::vector<uint32_t>(1572), std::vector<uint32_t>(1572)};
  std::vector<uint32_t> kqp_committed[2];
  unsigned kqp_commits[2] = {};
  // A board part outside this model (an algorithm FPGA, a clock chip) may
  // answer a command first: true when it gave the status.
  std::function<bool(unsigned command, uint32_t a, uint32_t b, uint32_t c, uint32_t& status)> extension;
  // A board part outside this model may act on a register write (after
  // the model's own reaction): address, old and new value.
  std::function<void(uint32_t address, uint32_t old_value, uint32_t value)> register_written;
  // A board part outside this model may answer a register read: the value
  // read from the one the register holds.
  std::function<uint32_t(uint32_t address, uint32_t value)> register_read;
  // Samples come from a packer that fills DRAM itself: triggers then write
  // only the record headers and trigger registers.
  bool packed_data = false;
  // Runs after a multi-record trigger wrote record n's header.
  std::function<void(uint32_t record)> on_record;

  Gen5ProcessorFaults faults;
  // Packets a fault left without status: a test lets the clock run for the
  // transport's time-out once one is lost, not before (an exchange still in
  // flight would time out instead, and its late status answer the next).
  std::atomic<unsigned> withheld{0};
  uint32_t revision_low;
  uint32_t revision_high;

private:
  uint32_t Run(unsigned command, uint32_t a, uint32_t b, uint32_t c);
  uint32_t Flash(const uint8_t* packet, size_t n);
  uint32_t I2cTransfer(uint8_t address, unsigned to_write, uint32_t data, unsigned to_read);

  bool Named(const char* name, uint32_t* address) const;
  uint32_t Reg(const char* name) const;
  void SetReg(const char* name, uint32_t value);
  void AfterWrite(uint32_t address, uint32_t old_value, uint32_t value);
  void Trigger();
  void Reboot(uint32_t address);
  void SendWindow(uint32_t first, uint32_t last);
  // Gen6 additions: after a register write, the value a read gives, and
  // command 113.
  void Gen6AfterWrite(uint32_t address, uint32_t old_value, uint32_t value);
  uint32_t Gen6Read(uint32_t address, uint32_t value) const;
  uint32_t ClockChip(uint32_t reg, uint32_t keep, uint32_t data);
  uint32_t IpCore(unsigned instance, uint32_t command, uint32_t argument1, uint32_t argument2);
  uint32_t KqpTable(unsigned instance, uint32_t command, uint32_t argument1, uint32_t argument2);
  bool KqpSilent(unsigned instance, uint32_t command, uint32_t argument1) const;

  const regdef* m_bank = nullptr;
  // The bank's addresses by name in capitals, its first row of each: the
  // model looks registers up at every write, which a search of the bank's
  // hundreds of rows made a good part of an open's time.
  std::unordered_map<std::string, uint32_t> m_names;
  // The data path's control registers, looked up once per bank: a write
  // checks them without a search by name.
  uint32_t m_path_control[2] = {UINT32_MAX, UINT32_MAX};
  // DRAM in blocks of words, each made at its first write with the marker
  // pattern: a board holds megabytes of records, and a map of single words
  // made filling and sending them most of a test's time.
  static constexpr unsigned kDramBlockBits = 12;
  using DramBlock = std::vector<uint32_t>;
  DramBlock& DramBlockAt(uint64_t block);
  std::unordered_map<uint64_t, DramBlock> m_dram;
  std::deque<uint8_t> m_outgoing;
  std::deque<uint8_t> m_late;
  bool m_armed = false;
  std::map<uint32_t, uint32_t> m_registers;
  std::map<uint32_t, uint32_t> m_algo;
  std::map<uint8_t, std::vector<uint8_t>> m_eeproms;
  std::map<uint8_t, uint32_t> m_pointer;
  std::vector<uint32_t> m_long_result;
  std::vector<std::vector<uint8_t>> m_packets;
  std::vector<std::pair<uint32_t, uint32_t>> m_register_writes;
};

// Where the host's walk of a single record begins: the DRAM page and the
// cycle inside it, the trigger `cycle` cycles (hold-off less pre-trigger
// words included) into ring page `trigger_page`. The ring is a0..a1 in
// pages of `d` words, `per_page` cycles each. One rule for the board that
// lays the record out and the test that checks where a page read began.
struct WalkStart {
  int64_t page;
  int64_t cycle;
};
inline WalkStart SingleRecordWalkStart(int64_t a0, int64_t a1, int64_t per_page, int64_t d, int64_t trigger_page,
                                       int64_t cycle) {
  const int64_t ring = a1 - a0;
  if (ring <= 0)
    return {a0, cycle};
  const auto mod = [](int64_t a, int64_t m) { return (a % m + m) % m; };
  int64_t page = trigger_page * d;
  if (cycle < 0) {
    const int64_t back = (-cycle + per_page - 1) / per_page;
    page = mod(mod(page, ring) - back * d, ring);
    cycle += back * per_page;
  }
  page += a0;
  if (cycle >= per_page) {
    const int64_t forward = cycle / per_page;
    page = a0 + mod(page - a0 + forward * d, ring);
    cycle -= forward * per_page;
  }
  return {page, cycle};
}
// The walk's page after `page`: past a1 it wraps to a0.
inline uint64_t NextWalkPage(uint64_t page, uint64_t d, uint64_t a0, uint64_t a1) {
  page += d;
  return page > a1 ? a0 : page;
}

} // namespace zyntest
