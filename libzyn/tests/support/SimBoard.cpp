/*
 * Host reads and writes take the board's lock and pass through ReadLocked and WriteLocked, which
 * add hooks, FIFOs and command behaviour to the values kept in m_regs. Writing bit 0 of the
 * control register runs Execute, which hands the command words to the Gen5/6 processor, a
 * registered handler or BuiltInCommand. Tunnel commands feed UartByte, whose frames read and write
 * the 8051 memory, and a write there to 0x4000 can run the mailbox. The lock is recursive because
 * these paths, and hooks called on them, re-enter public methods.
 */
#include "SimBoard.h"

#include <algorithm>
#include <memory>

namespace zyntest {

using Lock = std::lock_guard<std::recursive_mutex>;

SimBoard::SimBoard() : SimBoard(BoardProfile{}) {}

SimBoard::SimBoard(const BoardProfile& profile) : m_memory(1 << 20, 0) {
  SetDmaInfo(profile.dma_engine, profile.dma_revision, profile.dma_channels);
  SetUsbFirmwareVersion(profile.firmware_word0, profile.firmware_word1);
  for (const BoardModule& m : profile.modules) {
    m_regs.Set(m.base, m.id);
    m_regs.Set(m.base + 4, m.version);
  }
  // Presets come last, so one at a module's base or at register 0 replaces the value set above.
  for (const BoardRegister& r : profile.registers)
    m_regs.Set(r.address, r.value);
  if (profile.processor.present) {
    m_processor.reset(new Gen5Processor(profile.processor));
    if (profile.processor.faults.send_fails)
      FailWrites(kCommandWord0);
    if (profile.processor.faults.no_status)
      FailReads(kCommandStatus);
    // A restarted board has lost the header the host configured.
    m_processor->on_reboot.push_back([this] { m_config.fill(0); });
  }
}

void SimBoard::SetDmaInfo(uint32_t engine_type, uint32_t revision, uint32_t channels) {
  Lock lock(m_mutex);
  uint32_t nch = channels ? channels - 1 : 0;
  // The channel field holds the count less one, in four bits, so 0 and 1 channels look the same
  // and 16 is the largest count that fits. Engine 1, revision 2 and 4 channels give 0x2 | 0x200 |
  // 0x30000 = 0x30202.
  m_regs.Set(kDmaInfo, ((engine_type & 3) << 1) | ((revision & 0xFF) << 8) | ((nch & 0xF) << 16));
}

uint32_t SimBoard::Read(uint32_t address) {
  Lock lock(m_mutex);
  return ReadLocked(address);
}

void SimBoard::Write(uint32_t address, uint32_t keep_mask, uint32_t value) {
  Lock lock(m_mutex);
  // Old 0x1234, mask 0xFF00 and value 0x5678 give 0x1278. The old value comes straight from
  // m_regs, so merging neither counts as a read nor runs a read hook.
  WriteLocked(address, (m_regs.Get(address) & keep_mask) | (value & ~keep_mask));
}

uint32_t SimBoard::Peek(uint32_t address) const { return m_regs.Get(address); }

void SimBoard::Poke(uint32_t address, uint32_t value) { m_regs.Set(address, value); }

std::vector<std::pair<uint32_t, uint32_t>> SimBoard::WriteLog() const {
  Lock lock(m_mutex);
  return m_write_log;
}

void SimBoard::ClearWriteLog() {
  Lock lock(m_mutex);
  m_write_log.clear();
}

unsigned SimBoard::ReadCount(uint32_t address) const {
  Lock lock(m_mutex);
  auto it = m_read_counts.find(address);
  return it == m_read_counts.end() ? 0 : it->second;
}

uint64_t SimBoard::HostAccesses() const {
  Lock lock(m_mutex);
  // Register commands 30 and 31 count too, since they go through WriteLocked and ReadLocked.
  uint64_t n = m_write_log.size();
  for (const auto& r : m_read_counts)
    n += r.second;
  return n;
}

void SimBoard::OnRead(uint32_t address, ReadHook hook) {
  Lock lock(m_mutex);
  if (hook)
    m_read_hooks[address] = std::move(hook);
  else
    m_read_hooks.erase(address);
}

void SimBoard::OnWrite(uint32_t address, WriteHook hook) {
  Lock lock(m_mutex);
  if (hook)
    m_write_hooks[address] = std::move(hook);
  else
    m_write_hooks.erase(address);
}

void SimBoard::SelfClearing(uint32_t address, uint32_t mask) {
  // This takes the address's single write hook, replacing one set earlier. The write log still
  // shows the strobe bits.
  OnWrite(address, [mask](uint32_t, uint32_t, uint32_t& v) { v &= ~mask; });
}

void SimBoard::ValueAfterReads(uint32_t address, unsigned n, uint32_t value) {
  // The count is shared so that copies of the hook advance it together. With n = 2 the first two
  // reads find 0 and 1 and pass, and the third sees the new value; the stored register never
  // changes.
  auto seen = std::make_shared<unsigned>(0);
  OnRead(address, [seen, n, value](uint32_t, uint32_t& v) {
    if ((*seen)++ >= n)
      v = value;
  });
}

// Read does not consult this mark: ReadFails reports it to the caller, and command 31 refuses the
// address.
void SimBoard::FailReads(uint32_t address, bool fail) {
  Lock lock(m_mutex);
  m_read_fail[address] = fail;
}

void SimBoard::FailWrites(uint32_t address, bool fail) {
  Lock lock(m_mutex);
  m_write_fail[address] = fail;
}

bool SimBoard::ReadFails(uint32_t address) const {
  Lock lock(m_mutex);
  auto it = m_read_fail.find(address);
  return it != m_read_fail.end() && it->second;
}

bool SimBoard::WriteFails(uint32_t address) const {
  Lock lock(m_mutex);
  auto it = m_write_fail.find(address);
  return it != m_write_fail.end() && it->second;
}

uint32_t SimBoard::ReadLocked(uint32_t address) {
  ++m_read_counts[address];
  uint32_t value = m_regs.Get(address);
  switch (address) {
  case kCommandControl:
    // With two busy reads set, the first two reads after a start show bit 0 and the third shows
    // the stored word.
    if (m_busy_left > 0) {
      --m_busy_left;
      value |= 1;
    }
    break;
  // The free count stops at 0 because the capacity can be set below what is already queued, and
  // the unsigned subtraction would wrap.
  case kFifoInFree:
    // A Gen5/6 board has no FIFO here: its bootloader shows its mark.
    if (m_processor)
      value = m_processor->InBootloader() && m_processor->boot.generation == 6 ? 0x89ABCDEFu : 0;
    else
      value = m_fifo_in_capacity > m_fifo_in.size() ? uint32_t(m_fifo_in_capacity - m_fifo_in.size()) : 0;
    break;
  case kFifoOutAvail:
    value = uint32_t(m_fifo_out.size());
    break;
  case kFifoOutData:
    // Reading an empty FIFO yields the stored register value and removes nothing.
    if (!m_fifo_out.empty()) {
      value = m_fifo_out.front();
      m_fifo_out.pop_front();
    }
    break;
  default:
    break;
  }
  // The hook comes last and can override busy and FIFO values, but a FIFO word is already popped
  // by then.
  auto hook = m_read_hooks.find(address);
  if (hook != m_read_hooks.end())
    hook->second(address, value);
  return value;
}

void SimBoard::WriteLocked(uint32_t address, uint32_t value) {
  uint32_t old = m_regs.Get(address);
  // The log keeps the value as the host wrote it, before a hook changes it.
  m_write_log.emplace_back(address, value);
  uint32_t stored = value;
  auto hook = m_write_hooks.find(address);
  if (hook != m_write_hooks.end())
    hook->second(address, old, stored);
  switch (address) {
  case kCommandControl:
    m_regs.Set(address, stored & ~1u);
    // The start bit is tested in the host's value, so a hook that clears it does not prevent the
    // command. It is never stored here; busy is shown by ReadLocked.
    if (value & 1)
      Execute();
    return;
  case kFifoInData:
    // A word written to a full FIFO is dropped, though the write log has it.
    if (m_fifo_in.size() < m_fifo_in_capacity)
      m_fifo_in.push_back(value);
    return;
  default:
    m_regs.Set(address, stored);
  }
}

void SimBoard::OnCommand(uint32_t command, CommandHandler handler) {
  Lock lock(m_mutex);
  m_commands[command] = std::move(handler);
}

std::vector<std::array<uint32_t, 4>> SimBoard::Commands() const {
  Lock lock(m_mutex);
  return m_command_log;
}

namespace {
// The on-board processor's UART to the 8051: clear, receive a byte, send n
// bytes. Its firmware serves them beside any packet or handler it knows; a
// packet's first word never reads as one (its byte 1 is 0x0E).
bool IsUartTunnelCommand(uint32_t cmd) {
  // Sending n bytes is command 80 + n: 84 sends four and 92 sends twelve, while 83 is no tunnel
  // command.
  const uint32_t n = cmd - 80;
  return cmd == 96 || cmd == 97 || (cmd > 80 && (n == 1 || n == 2 || n == 4 || n == 6 || n == 10 || n == 12));
}
} // namespace

void SimBoard::Execute() {
  uint32_t cmd = m_regs.Get(kCommandWord0);
  uint32_t a = m_regs.Get(kCommandWord0 + 4);
  uint32_t b = m_regs.Get(kCommandWord0 + 8);
  uint32_t c = m_regs.Get(kCommandWord0 + 12);
  m_command_log.push_back({cmd, a, b, c});
  if (m_processor && !IsUartTunnelCommand(cmd)) {
    // The words become packet bytes low byte first: 0x04030201 gives 01 02 03 04.
    uint8_t packet[16];
    for (int w = 0; w < 4; ++w)
      for (int k = 0; k < 4; ++k)
        packet[4 * w + k] = uint8_t(m_regs.Get(kCommandWord0 + 4 * uint32_t(w)) >> (8 * k));
    uint32_t status = 0;
    // A false result makes the status register unreadable until a later packet returns true.
    m_read_fail[kCommandStatus] = !m_processor->Execute(packet, sizeof packet, status);
    m_regs.Set(kCommandStatus, status);
    m_busy_left = m_busy_reads;
    return;
  }
  uint32_t ret = 0;
  auto handler = m_commands.find(cmd);
  const bool refused =
      m_refuse_unhandled && cmd != kCmdWriteRegister && cmd != kCmdReadRegister && !IsUartTunnelCommand(cmd);
  // A handler wins even for the exempt commands and on a refusing board. A refused command leaves
  // ret at 0 and status bit 0 clear.
  bool ok = handler != m_commands.end() ? handler->second(a, b, c, ret)
            : refused                   ? false
                                        : BuiltInCommand(cmd, a, b, c, ret);
  m_regs.Set(kCommandStatus, ok ? 1 : 0);
  m_regs.Set(kCommandReturn, ret);
  m_busy_left = m_busy_reads;
}

bool SimBoard::BuiltInCommand(uint32_t cmd, uint32_t a, uint32_t b, uint32_t c, uint32_t& ret) {
  switch (cmd) {
  // A register marked failing refuses the processor's access too.
  case kCmdWriteRegister: {
    auto fails = m_write_fail.find(a);
    if (fails != m_write_fail.end() && fails->second)
      return false;
    // Word a is the address, b the keep mask and c the value, merged as in Write.
    WriteLocked(a, (m_regs.Get(a) & b) | (c & ~b));
    return true;
  }
  case kCmdReadRegister: {
    auto fails = m_read_fail.find(a);
    if (fails != m_read_fail.end() && fails->second)
      return false;
    ret = ReadLocked(a);
    return true;
  }
  case 97: // clear the UART of the 8051 tunnel
    m_uart_frame.clear();
    m_uart_tx.clear();
    return true;
  case 96: // receive one byte from the 8051
    // Failing on an empty queue lets the host tell "no byte yet" from a received 0.
    if (m_uart_tx.empty())
      return false;
    {
      uint8_t byte = m_uart_tx.front();
      m_uart_tx.pop_front();
      if (uart_reply_filter)
        uart_reply_filter(m_uart_tx_index, byte);
      // The index counts reply bytes over the board's whole life; command 97 does not reset it.
      ++m_uart_tx_index;
      ret = byte;
    }
    return true;
  default:
    break;
  }
  if (IsUartTunnelCommand(cmd)) {
    const uint32_t n = cmd - 80;
    // The last command word carries the first bytes. Command 86 takes bytes 0 to 3 from c and
    // bytes 4 and 5 from the low half of b.
    uint32_t words[3] = {c, b, a};
    for (uint32_t i = 0; i < n; ++i)
      UartByte(uint8_t(words[i / 4] >> (8 * (i % 4))));
    return true;
  }
  return false;
}

// Bytes collect in m_uart_frame until the frame its first byte announces is complete, so a frame
// may span several commands.
void SimBoard::UartByte(uint8_t byte) {
  m_uart_rx.push_back(byte);
  m_uart_frame.push_back(byte);
  const auto& f = m_uart_frame;
  auto reply = [this](uint8_t b) { m_uart_tx.push_back(b); };
  if (f[0] == 0) { // handshake
    reply(0xA0);
    m_uart_frame.clear();
  } else if (f[0] == 1) {
    // A read frame is the kind, the address low byte first, and a byte added into the reply's sum.
    // 01 1C 40 05 reads 0x401C; if that holds 0x01000000, the reply is 00 00 00 01 06.
    if (f.size() < 4)
      return;
    uint16_t address = uint16_t(f[1] | (f[2] << 8));
    uint32_t v = Read8051(address);
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    for (uint8_t x : b)
      reply(x);
    reply(uint8_t(b[0] + b[1] + b[2] + b[3] + f[3]));
    m_uart_frame.clear();
  } else if (f[0] == 2) {
    // The word count sits in the header, so all six header bytes must be in before the full length
    // is known: two words make 14 bytes.
    if (f.size() < 6)
      return;
    size_t n = size_t(f[3] | (f[4] << 8));
    if (f.size() < 6 + 4 * n)
      return;
    uint16_t address = uint16_t(f[1] | (f[2] << 8));
    uint8_t sum = f[5];
    for (size_t i = 0; i < n; ++i) {
      uint32_t w = 0;
      for (int k = 0; k < 4; ++k) {
        uint8_t x = f[6 + 4 * i + k];
        sum = uint8_t(sum + x);
        w |= uint32_t(x) << (8 * k);
      }
      // Words are stored before the sum is sent, so a write to 0x4000 with bit 0 set runs the
      // mailbox ahead of the reply.
      Write8051(uint16_t(address + 4 * i), w);
    }
    reply(sum);
    m_uart_frame.clear();
  } else {
    // Only the unknown byte is dropped; the next one starts a new frame.
    m_uart_frame.clear();
  }
}

std::vector<uint8_t> SimBoard::UartReceived() const {
  Lock lock(m_mutex);
  return m_uart_rx;
}

std::vector<uint32_t> SimBoard::TakeFifoIn() {
  Lock lock(m_mutex);
  std::vector<uint32_t> words;
  words.swap(m_fifo_in);
  return words;
}

void SimBoard::PushFifoOut(const std::vector<uint32_t>& words) {
  Lock lock(m_mutex);
  m_fifo_out.insert(m_fifo_out.end(), words.begin(), words.end());
}

uint32_t SimBoard::Read8051(uint16_t address) {
  Lock lock(m_mutex);
  auto it = m_mem8051.find(address);
  return it == m_mem8051.end() ? 0 : it->second;
}

void SimBoard::Write8051(uint16_t address, uint32_t value) {
  Lock lock(m_mutex);
  // Stored before the mailbox runs, because RunMailbox reads the request back from 0x4000.
  m_mem8051[address] = value;
  if (address == 0x4000 && (value & 1))
    RunMailbox();
}

void SimBoard::OnMailbox(uint32_t request, MailboxHandler handler) {
  Lock lock(m_mutex);
  m_mailbox[request] = std::move(handler);
}

std::vector<uint32_t> SimBoard::MailboxRequests() const {
  Lock lock(m_mutex);
  return m_mailbox_log;
}

void SimBoard::SetUsbFirmwareVersion(uint32_t word0, uint32_t word1) {
  Lock lock(m_mutex);
  m_fw_word0 = word0;
  m_fw_word1 = word1;
}

void SimBoard::RunMailbox() {
  // 0x00051401 is request 20 with value 5, started by bit 0. Success leaves 0x00051400 here and
  // 0x01000000 in 0x401C.
  uint32_t w = m_mem8051[0x4000];
  uint32_t request = (w >> 8) & 0xFF;
  uint32_t value = w >> 16;
  uint32_t length = m_mem8051[0x4004];
  m_mailbox_log.push_back(request);
  // A request without a handler still completes with code 1.
  uint32_t code = 1;
  auto handler = m_mailbox.find(request);
  if (handler != m_mailbox.end()) {
    code = handler->second(*this, value, length);
  } else if (request == 20 || request == 18) {
    m_mem8051[0x400C] = m_fw_word0;
    m_mem8051[0x4010] = m_fw_word1;
  }
  // Set directly, not through Write8051, and after the handler, so whatever the handler put in
  // either word is overwritten.
  m_mem8051[0x4000] = w & ~3u;
  m_mem8051[0x401C] = code << 24;
}

} // namespace zyntest
