// The Gen4 data path as the board's firmware runs it, behind the fake PCIe
// driver: the P2P packer, dispatcher and DRAM flow controller answer with
// their version and page layout, and a firmware thread fills every transfer
// buffer slot the host has unlocked with raw record headers and the
// completion marker (and, when asked, record data), then holds the slot
// until the host writes its unlock bit.
#pragma once

#include "FakePCIeDriver.h"
#include "SimClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zyntest {

class Gen4Firmware {
public:
  static constexpr int kChannels = 8;
  static constexpr uint32_t kPackerBase = 0x100000;
  static constexpr uint32_t kDispatcherBase = 0x110000;
  static constexpr uint32_t kDramBase = 0x120000;
  static constexpr unsigned kPageShift = 10; // AXI width 14, page width 4

  explicit Gen4Firmware(FakePCIeDriver::Node& node, int channels = 2);
  ~Gen4Firmware();

  // On the simulated clock installed at Start (which outlives the
  // firmware), from each request the host makes of the running firmware (a
  // trigger, an unlock, the control word) until it has filled all it can,
  // time stands still, as a board answers at once.
  void Start();
  void Stop();

  // Bytes of one record of the channel (the acquisition's record length);
  // a record longer than a transfer buffer arrives as pieces, and only the
  // buffer that ends it carries a nonzero marker word.
  void SetRecordBytes(int channel, uint64_t bytes) { m_record_bytes[channel] = bytes; }
  // Bytes of record k of the channel where the board's records differ in
  // length; unset means the length set above.
  std::function<uint64_t(int channel, uint64_t record)> record_bytes_of;
  void SetChunkSize(int channel, uint32_t bytes);
  // Stops filling once the channel has filled this many buffers.
  void LimitBuffers(int channel, uint64_t n) { m_limit[channel] = n; }
  // Writes the bytes of record k from byte offset on (a record longer than a
  // buffer is written piece by piece); no call means no samples.
  std::function<void(int channel, uint64_t record, uint64_t offset, uint8_t* data, uint64_t bytes)> fill_data;
  // Flag words of a record's raw header (start at byte 4, stop at byte 6).
  std::function<void(int channel, uint64_t record, uint16_t& start, uint16_t& stop)> fill_flags;

  // Gated: a channel fills only the records a trigger has granted it, as a
  // board fills records only for the triggers it sees while armed.
  void SetGated(bool gated) { m_gated = gated; }
  // Triggers given at once are seen at once: one at a time, the firmware may
  // publish a buffer that holds only the records of the first.
  void Trigger(int channel, unsigned count = 1) {
    m_granted[channel].fetch_add(count);
    Asked();
  }
  // True once this thread has looked at every trigger, unlock and control
  // word the host gave it and found nothing more it can fill now (always
  // while it does not run): a board fills what it was asked for at once,
  // and a test clock that must not run past it waits for this.
  bool Settled() const { return !m_running.load() || m_answered.load() == m_asked.load(); }

  uint64_t BuffersFilled(int channel) const { return m_filled[channel].load(); }
  uint32_t LockedSlots(int channel) const { return m_locked[channel].load(); }
  uint64_t Unlocks(int channel) const { return m_unlocks[channel].load(); }
  uint32_t DispatcherAddress(int page, unsigned offset) const {
    return kDispatcherBase + (uint32_t(page) << kPageShift) + offset;
  }

private:
  void Run();
  void KeepOffHostCore();
  // One pass over the channels; true when a buffer was filled.
  bool FillRound();
  // With nothing to fill for a while the thread sleeps until the host
  // writes a register it answers (an unlock, the control word) or a trigger
  // comes, a millisecond at most; a board is no thread of the host, and one
  // that yielded would hand its core to whatever else runs there.
  void Idle();
  void Wake();
  // Counts a request that may give this thread work, then wakes it.
  void Asked() {
    m_asked.fetch_add(1);
    if (m_hold_clock != nullptr)
      HoldTime();
    Wake();
  }
  void HoldTime();
  // After m_answered was stored: the hold ends once every request is answered.
  void ReleaseTimeIfAnswered();
  bool FillOne(int channel, uint32_t control);
  uint8_t* HostOf(uint64_t bus_address);
  // A channel's buffers as its registers set them: the host memory of each
  // slot's record (0), metadata (1) and marker (2) buffer. Firmware thread
  // only; current while generation is m_layout_generation.
  struct ChannelLayout {
    uint64_t generation = 0;
    uint32_t slots = 0;
    uint64_t buffer_bytes = 0;
    bool metadata = false;
    uint8_t* host[16][3] = {};
  };
  // False while the channel has no buffers set.
  bool ReadLayout(int channel, ChannelLayout& layout);
  // The raw header fields a board writes into a metadata slot.
  static void WriteHeader(uint8_t* slot, uint16_t start, uint16_t stop, uint64_t timestamp, uint16_t number);
  // Orders the header stores before the marker's.
  static void FenceWrites();

  FakePCIeDriver::Node& m_node;
  ChannelLayout m_layout[kChannels];
  std::atomic<uint64_t> m_layout_generation{1};
  int m_channels;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
  // Lines the host's unlocks write are apart from those this thread writes
  // per buffer or record.
  alignas(64) std::atomic<uint32_t> m_locked[kChannels] = {};
  std::atomic<uint64_t> m_filled[kChannels] = {};
  alignas(64) std::atomic<uint64_t> m_unlocks[kChannels] = {};
  // The core of the host thread that last unlocked a slot (or started the
  // firmware), -1 when unknown; and when this thread last moved off it.
  std::atomic<int> m_host_cpu{-1};
  // Requests counted by the host's side (on the line an unlock writes
  // already), and the count as it stood before this thread's last look
  // that found nothing to fill.
  std::atomic<uint64_t> m_asked{0};
  std::atomic<uint64_t> m_answered{0};
  std::chrono::steady_clock::time_point m_last_move{};
  uint64_t m_limit[kChannels];
  uint64_t m_record_bytes[kChannels];
  alignas(64) uint32_t m_next_slot[kChannels] = {};
  uint64_t m_next_record[kChannels] = {};
  uint64_t m_offset_in_record[kChannels] = {};
  uint32_t m_counter[kChannels] = {};
  std::atomic<bool> m_gated{false};
  std::atomic<uint64_t> m_granted[kChannels] = {};
  std::atomic<bool> m_reset{false}; // the host pulsed the dispatcher's reset bit
  // The dispatcher's control register as the host last wrote it, taken in
  // the write hook: the firmware's polling does not take the register lock
  // that the host's register accesses need, and cannot read the register
  // between the hook and the store, when it still holds the old value.
  std::atomic<uint32_t> m_control{0};
  // Counted before the last look for work, so a write that look misses
  // sees the sleeper; the count of wakes under m_wake_lock.
  alignas(64) std::atomic<int> m_sleepers{0};
  uint64_t m_wakes = 0;
  std::mutex m_wake_lock;
  std::condition_variable m_wake;
  SimClock* m_hold_clock = nullptr;
  std::mutex m_hold_lock;
  std::atomic<bool> m_holding{false}; // written under m_hold_lock
};

} // namespace zyntest
