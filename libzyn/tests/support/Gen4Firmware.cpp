#include "Gen4Firmware.h"

#include "Gen4FirmwareBuilder.h"
#include "ZYNThreads.h"

#include <sched.h>
#include <sys/prctl.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <chrono>
#include <cstring>
#include <thread>

namespace zyntest {

Gen4Firmware::Gen4Firmware(FakePCIeDriver::Node& node, int channels) : m_node(node), m_channels(channels) {
  for (int c = 0; c < kChannels; ++c) {
    m_limit[c] = ~uint64_t{0};
    m_record_bytes[c] = 4096;
  }
  SimBoard& board = m_node.board;
  const unsigned pages = unsigned(channels) + 1;
  Gen4FirmwareBuilder::Place(board, {{20, 1 << 16, kPackerBase, pages, 0, 16},
                                     {27, (1 << 16) | 1, kDispatcherBase, pages, unsigned(channels), 104},
                                     {7, 1 << 16, kDramBase, 2, 0, 32}});
  m_control = board.Peek(DispatcherAddress(0, 0x28));
  board.OnWrite(DispatcherAddress(0, 0x28), [this](uint32_t, uint32_t, uint32_t& value) {
    if (value & 1) {
      // Triggers may follow the reset before this thread has seen it: the
      // grants restart here, on the host's side.
      for (auto& g : m_granted)
        g = 0;
      m_reset = true;
    }
    m_control = value;
    // The host sets a channel's buffers before it enables the dispatcher.
    m_layout_generation.fetch_add(1);
    Asked();
  });
  for (int c = 0; c < channels; ++c) {
    SetChunkSize(c, 4096);
    // The unlock register of channel c lies on the page after the controlled ones.
    board.OnWrite(DispatcherAddress(channels + 1 + c, 0), [this, c](uint32_t, uint32_t, uint32_t& value) {
      m_locked[c].fetch_and(~value);
      m_unlocks[c].fetch_add(1);
      m_host_cpu.store(sched_getcpu(), std::memory_order_relaxed);
      Asked();
    });
  }
}

Gen4Firmware::~Gen4Firmware() { Stop(); }

void Gen4Firmware::SetChunkSize(int channel, uint32_t bytes) {
  m_node.board.Poke(kPackerBase + (uint32_t(channel + 1) << kPageShift) + 0x08, bytes);
}

void Gen4Firmware::Start() {
  if (m_running.exchange(true))
    return;
  // This thread is none of the clock's: without the hold, the clock would
  // run a host's wait out while the machine leaves the firmware unrun.
  m_hold_clock = SimClock::Current();
  m_host_cpu.store(sched_getcpu(), std::memory_order_relaxed);
  m_thread = std::thread([this] { Run(); });
}

void Gen4Firmware::KeepOffHostCore() {
  // A board takes no host core. This thread, created on the host's core or
  // pulled onto it by a wake-up, would stay there: sleeping briefly and
  // woken by its own timer, it gives the scheduler no cause to move it, and
  // the two then share one core for as long as the records stream.
  const int host = m_host_cpu.load(std::memory_order_relaxed);
  if (host < 0 || sched_getcpu() != host)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (now - m_last_move < std::chrono::milliseconds(1))
    return;
  m_last_move = now;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 || !CPU_ISSET(host, &allowed))
    return;
  // Moved by narrowing the mask for a moment; the scheduler then keeps it
  // where it went.
  cpu_set_t others = allowed;
  CPU_CLR(host, &others);
  if (sched_setaffinity(0, sizeof others, &others) == 0)
    sched_setaffinity(0, sizeof allowed, &allowed);
}

void Gen4Firmware::Stop() {
  m_running = false;
  Wake();
  if (m_thread.joinable())
    m_thread.join();
  std::lock_guard<std::mutex> lock(m_hold_lock);
  if (m_holding.exchange(false))
    m_hold_clock->ReleaseTime();
}

void Gen4Firmware::HoldTime() {
  std::lock_guard<std::mutex> lock(m_hold_lock);
  // A firmware that does not run answers nothing: no hold to wait for it.
  if (m_holding.load() || !m_running.load())
    return;
  m_holding = true;
  m_hold_clock->HoldTime();
}

void Gen4Firmware::ReleaseTimeIfAnswered() {
  if (!m_holding.load())
    return;
  std::lock_guard<std::mutex> lock(m_hold_lock);
  if (m_holding.load() && m_answered.load() == m_asked.load()) {
    m_holding = false;
    m_hold_clock->ReleaseTime();
  }
}

uint8_t* Gen4Firmware::HostOf(uint64_t bus_address) {
  for (auto& b : m_node.buffers)
    if (bus_address >= b.bus_address && bus_address < b.bus_address + b.size)
      return b.memory.data() + (bus_address - b.bus_address);
  return nullptr;
}

bool Gen4Firmware::ReadLayout(int c, ChannelLayout& layout) {
  SimBoard& board = m_node.board;
  const uint32_t n = board.Peek(DispatcherAddress(c + 1, 0x00));
  if (n == 0 || n > 16)
    return false;
  auto pair = [&](unsigned offset, uint32_t slot) {
    return (uint64_t{board.Peek(DispatcherAddress(c + 1, offset + 0x40 + 4 * slot))} << 32) |
           board.Peek(DispatcherAddress(c + 1, offset + 4 * slot));
  };
  layout.slots = n;
  layout.buffer_bytes = board.Peek(DispatcherAddress(c + 1, 0x04));
  layout.metadata = board.Peek(kPackerBase + (uint32_t(c + 1) << kPageShift) + 0x04) & 1;
  for (uint32_t slot = 0; slot < n; ++slot) {
    const uint64_t meta_pair = pair(0x94, slot);
    layout.host[slot][0] = HostOf(pair(0x14, slot));
    layout.host[slot][1] = meta_pair >= 2 ? HostOf(meta_pair - 2) : nullptr;
    layout.host[slot][2] = HostOf(pair(0x114, slot));
  }
  return true;
}

void Gen4Firmware::Run() {
  // While the host keeps up, the firmware looks again for a few
  // microseconds (large records come back that fast), then naps briefly
  // between looks, woken by its own timer: an unlock then costs the host no
  // wake-up system call, and the scheduler does not pull this thread onto
  // the core of the host thread that woke it. Only after a long idle spell
  // does it sleep until a host write wakes it.
  constexpr auto kSpin = std::chrono::microseconds(3);
  constexpr auto kNap = std::chrono::microseconds(20);
  constexpr auto kAwake = std::chrono::milliseconds(2);
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); // 1 us, not the default 50
  auto idle_since = std::chrono::steady_clock::time_point::min();
  // The requests counted before this round, read only after a round that
  // found nothing: a streaming thread reads no line the host writes.
  uint64_t asked = 0;
  bool counted = false;
  while (m_running) {
    KeepOffHostCore();
    if (FillRound()) {
      idle_since = std::chrono::steady_clock::time_point::min();
      counted = false;
      continue;
    }
    if (counted) {
      m_answered.store(asked);
      ReleaseTimeIfAnswered();
    }
    asked = m_asked.load();
    counted = true;
    const auto now = std::chrono::steady_clock::now();
    if (idle_since == std::chrono::steady_clock::time_point::min())
      idle_since = now;
    if (now - idle_since < kSpin) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      continue;
    }
    if (now - idle_since < kAwake) {
      std::this_thread::sleep_for(kNap);
      continue;
    }
    Idle();
    idle_since = std::chrono::steady_clock::time_point::min();
  }
}

bool Gen4Firmware::FillRound() {
  const uint32_t control = m_control.load();
  const bool enabled = control & 2;
  // Looked at before it is cleared: an exchange each round would take the
  // line from the host threads that write the registers beside it.
  if (m_reset.load(std::memory_order_relaxed) && m_reset.exchange(false)) {
    // A dispatcher reset starts every channel at slot 0, with the buffers
    // the host has set since (it may have freed the earlier ones).
    for (ChannelLayout& layout : m_layout)
      layout.generation = 0;
    for (int c = 0; c < kChannels; ++c) {
      m_next_slot[c] = 0;
      m_counter[c] = 0;
      m_locked[c] = 0;
      m_next_record[c] = 0;
      m_offset_in_record[c] = 0;
    }
  }
  bool worked = false;
  if (enabled)
    for (int c = 0; c < m_channels; ++c)
      worked = FillOne(c, control) || worked;
  return worked;
}

void Gen4Firmware::Idle() {
  std::unique_lock<std::mutex> lock(m_wake_lock);
  m_sleepers.fetch_add(1, std::memory_order_seq_cst);
  const uint64_t seen = m_wakes;
  lock.unlock();
  // The last look, counted in: a write it misses wakes the wait below.
  const uint64_t asked = m_asked.load();
  const bool worked = FillRound();
  if (!worked) {
    m_answered.store(asked);
    ReleaseTimeIfAnswered();
  }
  lock.lock();
  if (!worked && m_running)
    m_wake.wait_for(lock, std::chrono::milliseconds(1), [&] { return m_wakes != seen; });
  m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void Gen4Firmware::Wake() {
  if (m_sleepers.fetch_add(0, std::memory_order_seq_cst) == 0)
    return;
  std::lock_guard<std::mutex> lock(m_wake_lock);
  ++m_wakes;
  m_wake.notify_all();
}

void Gen4Firmware::WriteHeader(uint8_t* h, uint16_t start, uint16_t stop, uint64_t timestamp, uint16_t number) {
  // As a board's DMA: the stores go to memory without taking the lines
  // from the host's caches first, where the host last read and converted
  // them, so that this thread does not wait for them. The record number
  // is written as the 32-bit word it becomes once converted.
  const uint32_t flags = uint32_t{start} | uint32_t{stop} << 16;
#if defined(__x86_64__)
  _mm_stream_si32(reinterpret_cast<int*>(h + 4), static_cast<int>(flags));
  _mm_stream_si64(reinterpret_cast<long long*>(h + 8), static_cast<long long>(timestamp));
  _mm_stream_si32(reinterpret_cast<int*>(h + 16), 0); // the timestamp's fraction
  _mm_stream_si32(reinterpret_cast<int*>(h + 32), static_cast<int>(number));
#else
  const uint32_t fraction = 0, number32 = number;
  std::memcpy(h + 4, &flags, 4);
  std::memcpy(h + 8, &timestamp, 8);
  std::memcpy(h + 16, &fraction, 4);
  std::memcpy(h + 32, &number32, 4);
#endif
}

void Gen4Firmware::FenceWrites() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

bool Gen4Firmware::FillOne(int c, uint32_t control) {
  // A slot still locked is seen without reading a register (each read takes
  // the lock the host's unlock write needs): the firmware waits here while
  // the host is behind.
  const uint32_t slot = m_next_slot[c];
  const bool write_lock = control & 8;
  if (write_lock && (m_locked[c].load() & (1u << slot)))
    return false;
  // Likewise a channel without a granted record or past its limit: a gated
  // firmware idles here between triggers.
  auto granted = [&] { return !m_gated || m_offset_in_record[c] > 0 || m_next_record[c] < m_granted[c].load(); };
  if (!granted() || m_filled[c] >= m_limit[c])
    return false;
  // The registers are read again only after the host wrote the control
  // word: each read takes the lock that the host's register accesses need.
  ChannelLayout& layout = m_layout[c];
  const uint64_t generation = m_layout_generation.load();
  if (layout.generation != generation) {
    if (!ReadLayout(c, layout))
      return false;
    layout.generation = generation;
  }
  const uint32_t n = layout.slots;
  const uint64_t buffer_bytes = layout.buffer_bytes;
  uint8_t* data = layout.host[slot][0];
  uint8_t* meta = layout.host[slot][1];
  uint8_t* marker = layout.host[slot][2];
  if (data == nullptr || marker == nullptr)
    return false;
  const bool metadata = layout.metadata;
  bool ends_record = false;
  uint32_t slot_k = 0;
  for (uint64_t pos = 0; pos < buffer_bytes && granted();) {
    const uint64_t record = record_bytes_of ? record_bytes_of(c, m_next_record[c]) : m_record_bytes[c];
    if (record == 0)
      break;
    const uint64_t piece = std::min(record - m_offset_in_record[c], buffer_bytes - pos);
    if (fill_data)
      fill_data(c, m_next_record[c], m_offset_in_record[c], data + pos, piece);
    m_offset_in_record[c] += piece;
    pos += piece;
    if (m_offset_in_record[c] == record) {
      if (metadata && meta != nullptr) {
        uint16_t start = 0, stop = 0;
        if (fill_flags)
          fill_flags(c, m_next_record[c], start, stop);
        WriteHeader(meta + 64 * slot_k, start, stop, 1000 * m_next_record[c], static_cast<uint16_t>(m_next_record[c]));
      }
      ++slot_k;
      ++m_next_record[c];
      m_offset_in_record[c] = 0;
      ends_record = true;
    }
  }
  // The headers' stores reach memory before the marker.
  FenceWrites();
  // Locked before the marker is published: a host that reads the marker
  // and unlocks at once must find the slot locked, or its unlock is lost.
  if (write_lock)
    m_locked[c].fetch_or(1u << slot);
  // The marker last: the host reads the counter, then the buffer.
  __atomic_store_n(reinterpret_cast<uint32_t*>(marker + 4), ends_record ? 1u : 0u, __ATOMIC_RELEASE);
  __atomic_store_n(reinterpret_cast<uint32_t*>(marker + 16), ++m_counter[c], __ATOMIC_RELEASE);
  m_next_slot[c] = (slot + 1) % n;
  m_filled[c].fetch_add(1);
  return true;
}

} // namespace zyntest
