// A simulated board at register level: the register space with the
// keep-mask rule (its storage a RegisterMap), the device command block (processor commands, FIFOs,
// status), the 8051 mailbox and its UART tunnel, a memory block, and hooks
// through which a test models firmware (self-clearing bits, values that
// change after some reads, command handlers). The fake PCIe driver and the
// fake USB 3 bridge put a SimBoard behind the real transports; what the
// board reports (DMA information, versions, module map) is its profile.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "BoardProfiles.h"
#include "Gen5Processor.h"
#include "RegisterMap.h"

namespace zyntest {

class SimBoard {
public:
  // Command block offsets the board reacts to.
  static constexpr uint32_t kDmaInfo = 0x00;
  static constexpr uint32_t kCommandWord0 = 0x80;
  static constexpr uint32_t kCommandControl = 0x90;
  static constexpr uint32_t kCommandStatus = 0x94;
  static constexpr uint32_t kCommandReturn = 0x98;
  static constexpr uint32_t kFifoInFree = 0xA0;
  static constexpr uint32_t kFifoInData = 0xA4;
  static constexpr uint32_t kFifoOutAvail = 0xA8;
  static constexpr uint32_t kFifoOutData = 0xAC;

  // Processor commands of the register work.
  static constexpr uint32_t kCmdWriteRegister = 30;
  static constexpr uint32_t kCmdReadRegister = 31;

  SimBoard();
  // DMA information, firmware version words, module map and register
  // presets from the profile.
  explicit SimBoard(const BoardProfile& profile);

  // --- register space -------------------------------------------------
  // Host access as a transport sees it: hooks and command-block behaviour.
  uint32_t Read(uint32_t address);
  // Bits set in keep_mask keep their value; keep_mask 0 replaces the word.
  void Write(uint32_t address, uint32_t keep_mask, uint32_t value);
  // Direct access for the test, without hooks.
  uint32_t Peek(uint32_t address) const;
  void Poke(uint32_t address, uint32_t value);
  // Every host write in order (address, resulting value).
  std::vector<std::pair<uint32_t, uint32_t>> WriteLog() const;
  void ClearWriteLog();
  unsigned ReadCount(uint32_t address) const;
  // Host reads since the board was made, plus the writes in the write log.
  uint64_t HostAccesses() const;

  // Register 0: DMA engine type (0 classic, 1/2 XDMA), controller revision,
  // number of channels.
  void SetDmaInfo(uint32_t engine_type, uint32_t revision, uint32_t channels = 1);

  // --- hooks ------------------------------------------------------------
  // Called after the value was fetched; may change what the host sees.
  using ReadHook = std::function<void(uint32_t address, uint32_t& value)>;
  // Called with the old and the new value before it is stored; may change it.
  using WriteHook = std::function<void(uint32_t address, uint32_t old_value, uint32_t& new_value)>;
  // An empty hook removes the address's hook.
  void OnRead(uint32_t address, ReadHook hook);
  void OnWrite(uint32_t address, WriteHook hook);
  // Bits of mask that the host sets read back 0 (strobes, start bits).
  void SelfClearing(uint32_t address, uint32_t mask);
  // The next n host reads see the current value, later ones see value.
  void ValueAfterReads(uint32_t address, unsigned n, uint32_t value);
  // Host reads of the address fail (for transports that can report it).
  void FailReads(uint32_t address, bool fail = true);
  void FailWrites(uint32_t address, bool fail = true);
  bool ReadFails(uint32_t address) const;
  bool WriteFails(uint32_t address) const;

  // --- processor commands ---------------------------------------------
  // A handler gets the words a, b, c and sets the return value; its result
  // is bit 0 of the status word. A handler replaces the built-in command.
  using CommandHandler = std::function<bool(uint32_t a, uint32_t b, uint32_t c, uint32_t& ret)>;
  void OnCommand(uint32_t command, CommandHandler handler);
  // Every executed command: the four command words.
  std::vector<std::array<uint32_t, 4>> Commands() const;
  // A board whose processor knows only its handlers, the register commands
  // 30/31 and its UART to the 8051 refuses every other command.
  void RefuseUnhandledCommands(bool on = true) { m_refuse_unhandled = on; }
  // Host reads of the control register that still show busy after a start.
  void SetCommandBusyReads(unsigned reads) { m_busy_reads = reads; }

  // --- Gen5/6 processor ----------------------------------------------------
  // Present when the profile has one: the command words then carry its
  // packets, and the status register its reply.
  Gen5Processor* Processor() { return m_processor.get(); }

  // --- FIFOs -----------------------------------------------------------
  void SetFifoInCapacity(uint32_t words) { m_fifo_in_capacity = words; }
  std::vector<uint32_t> TakeFifoIn();
  void PushFifoOut(const std::vector<uint32_t>& words);

  // --- 8051 ---------------------------------------------------------------
  uint32_t Read8051(uint16_t address);
  void Write8051(uint16_t address, uint32_t value);
  // Mailbox request handler: value, length; may fill result words 0x400C,
  // 0x4010 and the data buffer 0x4100. Returns the completion code (1 ok).
  using MailboxHandler = std::function<uint32_t(SimBoard& board, uint32_t value, uint32_t length)>;
  void OnMailbox(uint32_t request, MailboxHandler handler);
  std::vector<uint32_t> MailboxRequests() const;
  // Firmware version words served by request 20 (0x400C, 0x4010).
  void SetUsbFirmwareVersion(uint32_t word0, uint32_t word1);
  // Bytes the UART of the on-board processor received (tunnel frames).
  std::vector<uint8_t> UartReceived() const;
  // Changes a reply byte of the tunnel before the host reads it.
  std::function<void(size_t index, uint8_t& byte)> uart_reply_filter;

  // --- memory block and configuration space ------------------------------
  std::vector<uint8_t>& Memory() { return m_memory; }
  std::array<uint32_t, 16>& ConfigSpace() { return m_config; }

  std::recursive_mutex& Mutex() const { return m_mutex; }

private:
  uint32_t ReadLocked(uint32_t address);
  void WriteLocked(uint32_t address, uint32_t value);
  void Execute();
  bool BuiltInCommand(uint32_t cmd, uint32_t a, uint32_t b, uint32_t c, uint32_t& ret);
  void UartByte(uint8_t byte);
  void RunMailbox();
  uint32_t m_fw_word0 = 0x00010002;
  uint32_t m_fw_word1 = 0x88330001;

  mutable std::recursive_mutex m_mutex;
  RegisterMap m_regs; // the stored values; behaviour and logs are the board's
  std::map<uint32_t, ReadHook> m_read_hooks;
  std::map<uint32_t, WriteHook> m_write_hooks;
  std::map<uint32_t, unsigned> m_read_counts;
  std::map<uint32_t, bool> m_read_fail;
  std::map<uint32_t, bool> m_write_fail;
  std::vector<std::pair<uint32_t, uint32_t>> m_write_log;
  std::map<uint32_t, CommandHandler> m_commands;
  std::vector<std::array<uint32_t, 4>> m_command_log;
  bool m_refuse_unhandled = false;
  unsigned m_busy_reads = 0;
  unsigned m_busy_left = 0;
  uint32_t m_fifo_in_capacity = 1024;
  std::vector<uint32_t> m_fifo_in;
  std::deque<uint32_t> m_fifo_out;
  std::map<uint16_t, uint32_t> m_mem8051;
  std::map<uint32_t, MailboxHandler> m_mailbox;
  std::vector<uint32_t> m_mailbox_log;
  std::vector<uint8_t> m_uart_rx;
  std::vector<uint8_t> m_uart_frame;
  std::deque<uint8_t> m_uart_tx;
  size_t m_uart_tx_index = 0;
  std::vector<uint8_t> m_memory;
  std::array<uint32_t, 16> m_config{};
  std::unique_ptr<Gen5Processor> m_processor;
};

} // namespace zyntest
