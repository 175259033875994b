#include "SimBoard.h"

#include <algorithm>
#include <memory>

namespace zyntest {

using Lock = std::lock_guard<std::recursive_mutex>;

SimBoard::SimBoard() : memory_(1 << 20, 0) { SetDmaInfo(2, 4, 1); }

void SimBoard::SetDmaInfo(uint32_t engine_type, uint32_t revision, uint32_t channels) {
  Lock lock(mutex_);
  uint32_t nch = channels ? channels - 1 : 0;
  regs_.Set(kDmaInfo, ((engine_type & 3) << 1) | ((revision & 0xFF) << 8) | ((nch & 0xF) << 16));
}

uint32_t SimBoard::Read(uint32_t address) {
  Lock lock(mutex_);
  return ReadLocked(address);
}

void SimBoard::Write(uint32_t address, uint32_t keep_mask, uint32_t value) {
  Lock lock(mutex_);
  WriteLocked(address, (regs_.Get(address) & keep_mask) | (value & ~keep_mask));
}

uint32_t SimBoard::Peek(uint32_t address) const { return regs_.Get(address); }

void SimBoard::Poke(uint32_t address, uint32_t value) { regs_.Set(address, value); }

std::vector<std::pair<uint32_t, uint32_t>> SimBoard::WriteLog() const {
  Lock lock(mutex_);
  return write_log_;
}

void SimBoard::ClearWriteLog() {
  Lock lock(mutex_);
  write_log_.clear();
}

unsigned SimBoard::ReadCount(uint32_t address) const {
  Lock lock(mutex_);
  auto it = read_counts_.find(address);
  return it == read_counts_.end() ? 0 : it->second;
}

void SimBoard::OnRead(uint32_t address, ReadHook hook) {
  Lock lock(mutex_);
  read_hooks_[address] = std::move(hook);
}

void SimBoard::OnWrite(uint32_t address, WriteHook hook) {
  Lock lock(mutex_);
  write_hooks_[address] = std::move(hook);
}

void SimBoard::SelfClearing(uint32_t address, uint32_t mask) {
  OnWrite(address, [mask](uint32_t, uint32_t, uint32_t& v) { v &= ~mask; });
}

void SimBoard::ValueAfterReads(uint32_t address, unsigned n, uint32_t value) {
  auto seen = std::make_shared<unsigned>(0);
  OnRead(address, [seen, n, value](uint32_t, uint32_t& v) {
    if ((*seen)++ >= n) v = value;
  });
}

void SimBoard::FailReads(uint32_t address, bool fail) {
  Lock lock(mutex_);
  read_fail_[address] = fail;
}

void SimBoard::FailWrites(uint32_t address, bool fail) {
  Lock lock(mutex_);
  write_fail_[address] = fail;
}

bool SimBoard::ReadFails(uint32_t address) const {
  Lock lock(mutex_);
  auto it = read_fail_.find(address);
  return it != read_fail_.end() && it->second;
}

bool SimBoard::WriteFails(uint32_t address) const {
  Lock lock(mutex_);
  auto it = write_fail_.find(address);
  return it != write_fail_.end() && it->second;
}

uint32_t SimBoard::ReadLocked(uint32_t address) {
  ++read_counts_[address];
  uint32_t value = regs_.Get(address);
  switch (address) {
  case kCommandControl:
    if (busy_left_ > 0) {
      --busy_left_;
      value |= 1;
    }
    break;
  case kFifoInFree:
    value = fifo_in_capacity_ > fifo_in_.size() ? uint32_t(fifo_in_capacity_ - fifo_in_.size()) : 0;
    break;
  case kFifoOutAvail:
    value = uint32_t(fifo_out_.size());
    break;
  case kFifoOutData:
    if (!fifo_out_.empty()) {
      value = fifo_out_.front();
      fifo_out_.pop_front();
    }
    break;
  default:
    break;
  }
  auto hook = read_hooks_.find(address);
  if (hook != read_hooks_.end()) hook->second(address, value);
  return value;
}

void SimBoard::WriteLocked(uint32_t address, uint32_t value) {
  uint32_t old = regs_.Get(address);
  write_log_.emplace_back(address, value);
  uint32_t stored = value;
  auto hook = write_hooks_.find(address);
  if (hook != write_hooks_.end()) hook->second(address, old, stored);
  switch (address) {
  case kCommandControl:
    regs_.Set(address, stored & ~1u);
    if (value & 1) Execute();
    return;
  case kFifoInData:
    if (fifo_in_.size() < fifo_in_capacity_) fifo_in_.push_back(value);
    return;
  default:
    regs_.Set(address, stored);
  }
}

void SimBoard::OnCommand(uint32_t command, CommandHandler handler) {
  Lock lock(mutex_);
  commands_[command] = std::move(handler);
}

std::vector<std::array<uint32_t, 4>> SimBoard::Commands() const {
  Lock lock(mutex_);
  return command_log_;
}

void SimBoard::Execute() {
  uint32_t cmd = regs_.Get(kCommandWord0);
  uint32_t a = regs_.Get(kCommandWord0 + 4);
  uint32_t b = regs_.Get(kCommandWord0 + 8);
  uint32_t c = regs_.Get(kCommandWord0 + 12);
  command_log_.push_back({cmd, a, b, c});
  uint32_t ret = 0;
  auto handler = commands_.find(cmd);
  bool ok = handler != commands_.end() ? handler->second(a, b, c, ret) : BuiltInCommand(cmd, a, b, c, ret);
  regs_.Set(kCommandStatus, ok ? 1 : 0);
  regs_.Set(kCommandReturn, ret);
  busy_left_ = busy_reads_;
}

bool SimBoard::BuiltInCommand(uint32_t cmd, uint32_t a, uint32_t b, uint32_t c, uint32_t& ret) {
  switch (cmd) {
  case kCmdWriteRegister: {
    WriteLocked(a, (regs_.Get(a) & b) | (c & ~b));
    return true;
  }
  case kCmdReadRegister:
    ret = ReadLocked(a);
    return true;
  case 97:  // clear the UART of the 8051 tunnel
    uart_frame_.clear();
    uart_tx_.clear();
    return true;
  case 96:  // receive one byte from the 8051
    if (uart_tx_.empty()) return false;
    {
      uint8_t byte = uart_tx_.front();
      uart_tx_.pop_front();
      if (uart_reply_filter) uart_reply_filter(uart_tx_index_, byte);
      ++uart_tx_index_;
      ret = byte;
    }
    return true;
  default:
    break;
  }
  uint32_t n = cmd - 80;
  if (cmd > 80 && (n == 1 || n == 2 || n == 4 || n == 6 || n == 10 || n == 12)) {
    uint32_t words[3] = {c, b, a};
    for (uint32_t i = 0; i < n; ++i) UartByte(uint8_t(words[i / 4] >> (8 * (i % 4))));
    return true;
  }
  return false;
}

void SimBoard::UartByte(uint8_t byte) {
  uart_rx_.push_back(byte);
  uart_frame_.push_back(byte);
  const auto& f = uart_frame_;
  auto reply = [this](uint8_t b) { uart_tx_.push_back(b); };
  if (f[0] == 0) {  // handshake
    reply(0xA0);
    uart_frame_.clear();
  } else if (f[0] == 1) {
    if (f.size() < 4) return;
    uint16_t address = uint16_t(f[1] | (f[2] << 8));
    uint32_t v = Read8051(address);
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    for (uint8_t x : b) reply(x);
    reply(uint8_t(b[0] + b[1] + b[2] + b[3] + f[3]));
    uart_frame_.clear();
  } else if (f[0] == 2) {
    if (f.size() < 6) return;
    size_t n = size_t(f[3] | (f[4] << 8));
    if (f.size() < 6 + 4 * n) return;
    uint16_t address = uint16_t(f[1] | (f[2] << 8));
    uint8_t sum = f[5];
    for (size_t i = 0; i < n; ++i) {
      uint32_t w = 0;
      for (int k = 0; k < 4; ++k) {
        uint8_t x = f[6 + 4 * i + k];
        sum = uint8_t(sum + x);
        w |= uint32_t(x) << (8 * k);
      }
      Write8051(uint16_t(address + 4 * i), w);
    }
    reply(sum);
    uart_frame_.clear();
  } else {
    uart_frame_.clear();
  }
}

std::vector<uint8_t> SimBoard::UartReceived() const {
  Lock lock(mutex_);
  return uart_rx_;
}

std::vector<uint32_t> SimBoard::TakeFifoIn() {
  Lock lock(mutex_);
  std::vector<uint32_t> words;
  words.swap(fifo_in_);
  return words;
}

void SimBoard::PushFifoOut(const std::vector<uint32_t>& words) {
  Lock lock(mutex_);
  fifo_out_.insert(fifo_out_.end(), words.begin(), words.end());
}

uint32_t SimBoard::Read8051(uint16_t address) {
  Lock lock(mutex_);
  auto it = mem8051_.find(address);
  return it == mem8051_.end() ? 0 : it->second;
}

void SimBoard::Write8051(uint16_t address, uint32_t value) {
  Lock lock(mutex_);
  mem8051_[address] = value;
  if (address == 0x4000 && (value & 1)) RunMailbox();
}

void SimBoard::OnMailbox(uint32_t request, MailboxHandler handler) {
  Lock lock(mutex_);
  mailbox_[request] = std::move(handler);
}

std::vector<uint32_t> SimBoard::MailboxRequests() const {
  Lock lock(mutex_);
  return mailbox_log_;
}

void SimBoard::SetUsbFirmwareVersion(uint32_t word0, uint32_t word1) {
  Lock lock(mutex_);
  fw_word0_ = word0;
  fw_word1_ = word1;
}

void SimBoard::RunMailbox() {
  uint32_t w = mem8051_[0x4000];
  uint32_t request = (w >> 8) & 0xFF;
  uint32_t value = w >> 16;
  uint32_t length = mem8051_[0x4004];
  mailbox_log_.push_back(request);
  uint32_t code = 1;
  auto handler = mailbox_.find(request);
  if (handler != mailbox_.end()) {
    code = handler->second(*this, value, length);
  } else if (request == 20 || request == 18) {
    mem8051_[0x400C] = fw_word0_;
    mem8051_[0x4010] = fw_word1_;
  }
  mem8051_[0x4000] = w & ~3u;
  mem8051_[0x401C] = code << 24;
}

} // namespace zyntest
