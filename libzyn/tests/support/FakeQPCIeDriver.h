// A stand-in for the QuickPCIe kernel driver behind the PCIe system seam:
// nodes /dev/plda<N>, the 'q' ioctls, board records, BAR 0 with the
// register window (DMA engines), the configuration mirror, a SimBoard's
// registers with the command block and FIFOs from 0x2000 and the marker
// engine at 0x3000 (over user addresses 0x1000-0x100F);
// scatter-gather buffers with descriptor lists, counted interrupts, and
// engine 1 filling the programmed buffer from a loaded stream.
// Install with ScopedFakeQPCIeDriver for the length of a test.
#pragma once

#include "SimBoard.h"
#include "hwif/PCIeSystem.h"
#include "hwif/QPCIeDriver.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zyntest {

class FakeQPCIeDriver : public zyn::PCIeSystem {
public:
  // The user registers at 0x2000 reach addresses up to 0x20000.
  static constexpr size_t kBar0Bytes = 0x22000;

  struct SgBuffer {
    uint8_t* user = nullptr;
    uint32_t size = 0;
    uint64_t list_bus = 0;
    std::vector<uint8_t> descriptors; // 32 bytes each, one per page
    bool released = false;
  };

  struct Buffer { // contiguous
    std::vector<uint8_t> memory;
    uint64_t bus = 0;
    bool released = false;
  };

  struct Board {
    explicit Board(const BoardProfile& profile) : sim(profile) {}
    uint32_t record[12] = {};
    SimBoard sim;
    // A board of a test's own (with its chips) in place of `sim`.
    SimBoard* external = nullptr;
    SimBoard& user() { return external ? *external : sim; }
    uint32_t regs[zyn::qpcie::kDeviceRegisterWords] = {};
    uint32_t config[64] = {}; // the 256-byte configuration header
    uint32_t p2p[4] = {};     // 0x3000-0x300C
    std::vector<uint32_t> p2p_control_writes;
    // BAR 0 as mapped: 16-byte aligned heap memory.
    std::unique_ptr<uint64_t[]> bar0{new uint64_t[kBar0Bytes / 8]()};
    std::vector<int> map_prot; // protection of every mapping
    std::deque<uint32_t> interrupts; // status words not yet collected
    bool released = false;           // a clear releases the waiting thread
    unsigned clears = 0;
    std::vector<uint8_t> stream;     // engine 1's data; then a word counter
    // When set, engine 1's data in place of the stream (a simulated
    // board's transfers); called under the driver's lock.
    std::function<void(uint8_t* data, uint32_t bytes)> source;
    size_t stream_at = 0;
    uint64_t counter_bytes = 0;
    unsigned transfers = 0;
    unsigned aborts = 0;
    unsigned irq_setups = 0;
    // Fault switches.
    uint32_t engine_error_bits = 0;
    bool never_complete = false;
    bool fail_interrupt_wait = false;
    bool race_abort = false; // an abort is followed by a late completion
    // An abort's completion reaches the host only once engine 1 starts again.
    bool race_past_restart = false;
    bool race_pending = false; // such a completion waits for the start
    bool no_data = false;    // transfers complete without writing (benchmarks)
    int completions = -1;    // transfers engine 1 still completes; -1 all
    bool held = false;       // a started transfer waits for a completion
    bool never_stops = false; // a stopped engine never reports its stop
    // Engine 1's rate on the link (x8 at 5 GT/s): on simulated time a
    // transfer completes this long after its start for its bytes, so a
    // stream that never runs dry moves at a board's pace instead of holding
    // time still. 0: at its start.
    uint64_t link_bytes_per_s = 4000000000ull;
    bool in_flight = false; // engine 1 moves a transfer, due at due_ns
    uint64_t due_ns = 0;
    uint32_t fail_write_word = ~0u; // a device register whose writes fail
    // Descriptor rings (scatter-gather without a direction bit): the next
    // descriptor of each engine, and what host-to-device rings delivered.
    uint32_t ring_at[4] = {};
    std::vector<uint8_t> sink[4];
    bool sink_ended[4] = {};
  };

  FakeQPCIeDriver();
  ~FakeQPCIeDriver() override;

  // A board with PCI device id `device` of the maker's vendor, with its
  // qualifying flags set, a x8 gen 2 link and four DMA engines.
  Board& AddBoard(uint32_t device, const BoardProfile& profile = BoardProfile());
  Board& board(size_t i) { return *m_boards.at(i); }
  size_t Boards() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boards.size();
  }
  void SetVersion(uint32_t major, uint32_t minor, uint32_t patch) { m_version = {major, minor, patch}; }
  // Loads engine 1's data for the next transfers.
  void LoadStream(size_t board, std::vector<uint8_t> bytes);
  // Changes a board's fault switches while the library's threads may call
  // the driver; a waiting interrupt thread sees the change.
  template <class F> void Change(size_t board, F f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    f(*m_boards.at(board));
    Notify();
  }
  // Lets engine 1 complete n more transfers, a held one first.
  void AllowCompletions(size_t board, int n);
  // Queues interrupt status words as the board raising them.
  void RaiseInterrupt(size_t board, uint32_t status);

  // Fault switches.
  bool no_node = false;
  bool fail_bar_map = false;
  // Fault switches of one board are its members; set them before the
  // library runs, or under no concurrent driver call.
  // Registers of the engines as the board holds them.
  uint32_t EngineWord(size_t board, uint32_t engine, uint32_t word);
  unsigned Transfers(size_t board);
  size_t OpenDescriptors();
  size_t LiveSgBuffers();
  size_t LiveContiguousBuffers();
  // User memory and size of every scatter-gather buffer not released.
  std::vector<std::pair<uint8_t*, uint32_t>> LiveBuffers();
  // Forgets every board, descriptor and buffer (between cases of a test).
  void Reset();
  std::vector<int> AllMapProtections();

  // PCIeSystem
  std::vector<std::string> FindNodes(const char* pattern) override;
  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  // A board's node is locked by one descriptor at a time; its close frees it.
  int Lock(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override;
  int Munmap(void* address, size_t length) override;
  ssize_t Read(int fd, void* buffer, size_t count) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  ssize_t Pread(int, void*, size_t, off_t) override { return -1; }
  ssize_t Pwrite(int, const void*, size_t, off_t) override { return -1; }

private:
  struct Descriptor {
    size_t board = 0;
    zyn::qpcie::AccessSetup access{};
    int select = 0; // 1 BAR, 2 scatter-gather list, 3 contiguous buffer
    uint32_t selected = 0;
    bool locked = false;
  };
  bool ReadBar0(Board& b, uint64_t offset, uint32_t* value);
  bool WriteBar0(Board& b, uint64_t offset, uint32_t value);
  void EngineStarted(Board& b, uint32_t engine);
  void EngineAborted(Board& b, uint32_t engine);
  void RingStarted(Board& b, uint32_t engine);
  // Engine 1's transfer lands: data, status, interrupt.
  void EngineCompleted(Board& b);
  // Under m_mutex: completes the transfers due by now.
  void CompleteDue();

  // Under m_mutex: a change the interrupt wait looks at; a simulated event
  // on simulated time.
  void Notify();

  std::mutex m_mutex;
  std::condition_variable m_interrupt;
  std::atomic<uint64_t> m_changes{0};
  std::vector<std::unique_ptr<Board>> m_boards;
  std::map<int, Descriptor> m_fds;
  std::map<uint32_t, SgBuffer> m_sg; // by list id
  std::map<uint32_t, Buffer> m_contiguous; // by buffer id
  std::vector<int> m_sg_map_prot;
  uint32_t m_next_list = 1;
  int m_next_fd = 3000;
  zyn::qpcie::DriverVersion m_version{2, 7, 0};
};

class ScopedFakeQPCIeDriver {
public:
  ScopedFakeQPCIeDriver() { zyn::SetPCIeSystem(&m_driver); }
  ~ScopedFakeQPCIeDriver() { zyn::SetPCIeSystem(nullptr); }
  FakeQPCIeDriver* operator->() { return &m_driver; }
  FakeQPCIeDriver& get() { return m_driver; }

private:
  FakeQPCIeDriver m_driver;
};

// Lock names of the access library's own for one test (named after
// `prefix` and the process): End(), or the destructor, uninitialises the
// library and unlinks them; call it once the devices over it have gone.
class ScopedQPCIeLockNames {
public:
  explicit ScopedQPCIeLockNames(const std::string& prefix);
  ~ScopedQPCIeLockNames() { End(); }
  void End();

private:
  std::string m_sem, m_shm;
  bool m_ended = false;
};

} // namespace zyntest
