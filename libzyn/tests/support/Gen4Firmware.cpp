#include "Gen4Firmware.h"

#include <cstring>

namespace zyntest {

namespace {

void Layout(SimBoard& board, uint32_t base, uint32_t version, unsigned controlled, unsigned uncontrolled,
            unsigned registers) {
  board.Poke(base + 4, version);
  board.Poke(base + 12, controlled | (uncontrolled << 8) | (registers << 16));
  board.Poke(base + 16, 14 | (4 << 8));
}

} // namespace

Gen4Firmware::Gen4Firmware(FakePCIeDriver::Node& node, int channels) : node_(node), channels_(channels) {
  for (int c = 0; c < kChannels; ++c) {
    limit_[c] = ~uint64_t{0};
    record_bytes_[c] = 4096;
  }
  SimBoard& board = node_.board;
  Layout(board, kPackerBase, 1 << 16, channels + 1, 0, 16);
  Layout(board, kDispatcherBase, (1 << 16) | 1, channels + 1, channels, 104);
  Layout(board, kDramBase, 1 << 16, 2, 0, 32);
  board.OnWrite(DispatcherAddress(0, 0x28), [this](uint32_t, uint32_t, uint32_t& value) {
    if (value & 1)
      reset_ = true;
    control_written_ = true;
  });
  for (int c = 0; c < channels; ++c) {
    SetChunkSize(c, 4096);
    // The unlock register of channel c lies on the page after the controlled ones.
    board.OnWrite(DispatcherAddress(channels + 1 + c, 0), [this, c](uint32_t, uint32_t, uint32_t& value) {
      locked_[c].fetch_and(~value);
      unlocks_[c].fetch_add(1);
    });
  }
}

Gen4Firmware::~Gen4Firmware() { Stop(); }

void Gen4Firmware::SetChunkSize(int channel, uint32_t bytes) {
  node_.board.Poke(kPackerBase + (uint32_t(channel + 1) << kPageShift) + 0x08, bytes);
}

void Gen4Firmware::Start() {
  if (running_.exchange(true))
    return;
  thread_ = std::thread([this] { Run(); });
}

void Gen4Firmware::Stop() {
  running_ = false;
  if (thread_.joinable())
    thread_.join();
}

uint8_t* Gen4Firmware::HostOf(uint64_t bus_address) {
  for (auto& b : node_.buffers)
    if (bus_address >= b.bus_address && bus_address < b.bus_address + b.size)
      return b.memory.data() + (bus_address - b.bus_address);
  return nullptr;
}

void Gen4Firmware::Run() {
  uint32_t control = 0;
  while (running_) {
    if (control_written_.exchange(false))
      control = node_.board.Peek(DispatcherAddress(0, 0x28));
    const bool enabled = control & 2;
    if (reset_.exchange(false)) {
      // A dispatcher reset starts every channel at slot 0.
      for (int c = 0; c < kChannels; ++c) {
        next_slot_[c] = 0;
        counter_[c] = 0;
        locked_[c] = 0;
        next_record_[c] = 0;
        offset_in_record_[c] = 0;
      }
    }
    bool worked = false;
    if (enabled)
      for (int c = 0; c < channels_; ++c)
        worked = FillOne(c, control) || worked;
    if (!worked)
      std::this_thread::yield();
  }
}

bool Gen4Firmware::FillOne(int c, uint32_t control) {
  // A slot still locked is seen without reading a register (each read takes
  // the lock the host's unlock write needs): the firmware spins here while
  // the host is behind.
  const uint32_t slot = next_slot_[c];
  const bool write_lock = control & 8;
  if (write_lock && (locked_[c].load() & (1u << slot)))
    return false;
  SimBoard& board = node_.board;
  const uint32_t n = board.Peek(DispatcherAddress(c + 1, 0x00));
  if (n == 0 || n > 16 || filled_[c] >= limit_[c])
    return false;
  auto pair = [&](unsigned offset) {
    return (uint64_t{board.Peek(DispatcherAddress(c + 1, offset + 0x40 + 4 * slot))} << 32) |
           board.Peek(DispatcherAddress(c + 1, offset + 4 * slot));
  };
  const uint64_t buffer_bytes = board.Peek(DispatcherAddress(c + 1, 0x04));
  const uint64_t meta_pair = pair(0x94);
  uint8_t* data = HostOf(pair(0x14));
  uint8_t* meta = meta_pair >= 2 ? HostOf(meta_pair - 2) : nullptr;
  uint8_t* marker = HostOf(pair(0x114));
  if (data == nullptr || marker == nullptr)
    return false;
  const bool metadata = board.Peek(kPackerBase + (uint32_t(c + 1) << kPageShift) + 0x04) & 1;
  bool ends_record = false;
  uint32_t slot_k = 0;
  for (uint64_t pos = 0; pos < buffer_bytes;) {
    const uint64_t record = record_bytes_of ? record_bytes_of(c, next_record_[c]) : record_bytes_[c];
    const uint64_t piece = std::min(record - offset_in_record_[c], buffer_bytes - pos);
    if (fill_data)
      fill_data(c, next_record_[c], data + pos, piece);
    offset_in_record_[c] += piece;
    pos += piece;
    if (offset_in_record_[c] == record) {
      if (metadata && meta != nullptr) {
        uint8_t* h = meta + 64 * slot_k;
        uint16_t start = 0, stop = 0;
        if (fill_flags)
          fill_flags(c, next_record_[c], start, stop);
        const uint64_t timestamp = 1000 * next_record_[c];
        const uint32_t fraction = 0;
        const uint16_t number = static_cast<uint16_t>(next_record_[c]);
        std::memcpy(h + 4, &start, 2);
        std::memcpy(h + 6, &stop, 2);
        std::memcpy(h + 8, &timestamp, 8);
        std::memcpy(h + 16, &fraction, 4);
        std::memcpy(h + 32, &number, 2);
      }
      ++slot_k;
      ++next_record_[c];
      offset_in_record_[c] = 0;
      ends_record = true;
    }
  }
  // Locked before the marker is published: a host that reads the marker
  // and unlocks at once must find the slot locked, or its unlock is lost.
  if (write_lock)
    locked_[c].fetch_or(1u << slot);
  // The marker last: the host reads the counter, then the buffer.
  __atomic_store_n(reinterpret_cast<uint32_t*>(marker + 4), ends_record ? 1u : 0u, __ATOMIC_RELEASE);
  __atomic_store_n(reinterpret_cast<uint32_t*>(marker + 16), ++counter_[c], __ATOMIC_RELEASE);
  next_slot_[c] = (slot + 1) % n;
  filled_[c].fetch_add(1);
  return true;
}

} // namespace zyntest
