// A stand-in for the board's PCIe kernel driver, behind the PCIe system
// seam: device nodes /dev/zyn_pcie_<n>, each with a simulated board, the
// 'a' ioctls, DMA buffers in host memory with fake bus addresses, transfer
// queues that the test completes or aborts, and the driver version word.
// Install with ScopedFakePCIeDriver for the length of a test.
#pragma once

#include "SimBoard.h"
#include "hwif/PCIeDriver.h"
#include "hwif/PCIeSystem.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zyntest {

class FakePCIeDriver : public zyn::PCIeSystem {
public:
  // Zero-filled host memory of a DMA buffer. A large one is mapped without
  // reserve, so a buffer of gigabytes costs only the pages written into it;
  // a small one is heap memory, whose ends the address sanitizer guards.
  class DmaMemory {
  public:
    DmaMemory() = default;
    explicit DmaMemory(size_t bytes);
    DmaMemory(DmaMemory&& other) noexcept;
    DmaMemory& operator=(DmaMemory&& other) noexcept;
    ~DmaMemory();
    uint8_t* data() { return m_mapped != nullptr ? m_mapped : m_heap.data(); }

  private:
    std::vector<uint8_t> m_heap;
    uint8_t* m_mapped = nullptr;
    size_t m_bytes = 0;
  };

  struct DmaBuffer {
    DmaMemory memory;
    uint32_t size = 0;
    uint64_t bus_address = 0;
    bool mapped = false;
  };

  struct Node {
    Node() = default;
    explicit Node(const BoardProfile& profile) : board(profile) {}
    std::string path;
    zyn::pcie::DeviceInfo info{};
    SimBoard board;
    bool open_fails = false;
    // Set: the node's lock is also an flock of this file, so the fake nodes
    // of one board in two processes exclude each other as one node would.
    std::string lock_file;
    int mode = -1; // last ZYN_IOCTL_SET_MODE
    // DMA
    std::vector<DmaBuffer> buffers;
    uint32_t max_buffers = 32;
    uint32_t alloc_limit = 0xFFFFFFFF;                // buffers the driver is willing to give
    // A queued transfer; the engine works on the first, which receives what
    // the board sends until it is whole.
    struct Transfer {
      uint32_t tlps = 0;
      bool started = false;
      uint32_t buffer = 0;     // the buffer it lands in, once started
      uint32_t received = 0;   // bytes the board sent into it so far
      uint64_t started_ns = 0; // on the library clock
    };
    std::deque<Transfer> pending;
    std::deque<std::pair<uint32_t, uint32_t>> filled; // (buffer, TLPs) completed, not waited for
    // TLPs of a filled entry whose transfer the engine ended with an error:
    // its wait fails with EIO.
    static constexpr uint32_t kFailed = 0xFFFFFFFF;
    uint32_t next_buffer = 0;                         // buffer the next transfer lands in
    bool auto_complete = false;                       // the engine moves the board's data on a wait
    // The link's rate for the transfers the engine moves by itself (the
    // driver's link_bytes_per_s when the board was added): on simulated
    // time one completes this long after it began for its bytes, so a board
    // that always has data (flush packets included) streams at a board's
    // pace instead of holding time still. 0: at once.
    uint64_t link_bytes_per_s = 0;
    bool engine_holds = false; // the engine took the pending transfers: a schedule clear leaves them
    std::atomic<bool> complete_on_status{false};               // and on a query of the filled count
    // The engine's own time-out: a transfer that received part of its bytes
    // completes short with the TLPs it got once this long has passed since
    // it started; one that received nothing stays queued.
    uint32_t engine_timeout_ms = 100;
    // Transfers still to end with an engine error before a byte of the
    // board's moved (what the board sends stays on its data path).
    std::atomic<unsigned> data_errors{0};
    // Transfers that received part of their bytes still to end short, with
    // the packets they got, at the first look that finds nothing more
    // (before the engine's time-out).
    std::atomic<unsigned> part_ends{0};
    // Set: the board sends nothing while this says it has no data (called
    // under the driver's lock).
    std::function<bool()> data_ready;
    std::vector<zyn::pcie::RequestDmaP2p> p2p_requests;
    unsigned user_acks = 0;
    unsigned aborts = 0;
    unsigned resets = 0;
    // What the board sends into a transfer landing in buffer `index`: it
    // writes at most `bytes` at `data` and answers how many it wrote (0 when
    // it has nothing now). Unset, every transfer comes whole as it is asked.
    // A board sends whole packets (TLPs) only: what it has short of one it
    // keeps until the rest is there, so a transfer ends on a packet
    // boundary. Of a fill that answers part of a packet all the same, the
    // engine lands the whole ones and keeps the part as the start of the
    // next (packet_part), as the board would.
    std::function<size_t(uint32_t index, uint8_t* data, uint32_t bytes)> fill;
    std::vector<uint8_t> packet_part;
    // The engine's FIFO: what it took of the board's bytes for its transfer
    // and has not written into a host buffer, past the board's data path.
    // An engine reset empties it; register 0x54 reads 1 while it holds some
    // (the engine wants a reset before a flush). With a size, the engine
    // takes what the board sends for the transfer it works on into it, up
    // to that size, at every look, and writes the transfer from it; 0: the
    // board's bytes go straight into the transfer.
    size_t fifo_size = 0;
    std::deque<uint8_t> fifo;
    // With a FIFO: the engine writes nothing to the host, while it still
    // takes the board's bytes.
    std::atomic<bool> writes_stalled{false};
    // Host writes of data blocks (write at offset 0, pwrite at its offset);
    // while set, the board's configuration port does not take them.
    std::function<void(uint64_t offset, const uint8_t* data, size_t bytes)> host_write;
  };

  FakePCIeDriver();
  ~FakePCIeDriver() override;

  // Adds a board; its node is /dev/zyn_pcie_<number of boards before>. The
  // profile gives its identity (vendor, product, bus, slot, TLP size) and
  // its board.
  Node& AddBoard(const BoardProfile& profile);
  // A board of the default profile with this identity.
  Node& AddBoard(uint32_t product_id, uint32_t bus, uint32_t slot, uint32_t tlp_size = 256,
                 uint32_t vendor_id = 0x1B1E);
  Node& node(size_t i) { return *m_nodes.at(i); }
  size_t NodeCount() const { return m_nodes.size(); }

  void SetVersion(uint32_t major, uint32_t minor) { m_version = (major << 16) | minor; }
  // Makes every call of the request fail with errno; also while the
  // library's threads call the driver.
  void FailIoctl(unsigned long request, int error = EIO) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_failing[request] = error;
  }
  void ClearFailures() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_failing.clear();
  }

  // Unmapping a DMA buffer fails (closing the DMA fails).
  bool fail_munmap = false;
  // The link rate of the boards added from now on (Node::link_bytes_per_s),
  // x4 at 5 GT/s; a bench that measures the host's side alone sets 0.
  uint64_t link_bytes_per_s = 2000000000ull;

  // Requests in the order the library sent them.
  std::vector<unsigned long> Calls() const;
  unsigned CallCount(unsigned long request) const;
  size_t OpenDescriptors() const;

  // The engine ends up to n queued transfers of a node, in turn, with what
  // the board sends into them now (short, or none, when it has less).
  unsigned CompleteTransfers(size_t node, unsigned n);

  // Writes the completion counter of a peer-to-peer marker block.
  static void WriteMarker(void* marker_block, uint32_t counter);

  // PCIeSystem
  std::vector<std::string> FindNodes(const char* pattern) override;
  int Open(const char* path, int flags) override;
  // A second descriptor of a locked node is refused; the holder's close
  // frees it.
  int Close(int fd) override;
  int Lock(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override;
  int Munmap(void* address, size_t length) override;
  ssize_t Read(int fd, void* buffer, size_t count) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  ssize_t Pread(int fd, void* buffer, size_t count, off_t offset) override;
  ssize_t Pwrite(int fd, const void* buffer, size_t count, off_t offset) override;

private:
  Node* NodeOf(int fd);
  int IoctlLocked(int fd, unsigned long request, void* arg);
  int Handle(Node& node, unsigned long request, void* arg);
  // Moves what the board sends into the queued transfers, in order, until
  // one completes (whole, at the engine's time-out, or with `force` as it
  // stands); false when none did.
  bool CompleteOne(Node& node, bool force = false);
  // Moves a memory block of the board (the node's read/write/pread/pwrite).
  ssize_t Transfer(int fd, void* host, size_t count, off_t offset, bool to_host);

  mutable std::recursive_mutex m_mutex;
  std::vector<std::unique_ptr<Node>> m_nodes;
  std::map<int, size_t> m_fds;
  struct Holder {
    int fd;      // the descriptor that holds the node's lock
    int file_fd; // its flock of the node's lock file, or -1
  };
  std::map<size_t, Holder> m_holders; // by node
  int m_next_fd = 1000;
  uint32_t m_version = zyn::pcie::kDriverVersion;
  std::map<unsigned long, int> m_failing;
  std::vector<unsigned long> m_calls;
};

class ScopedFakePCIeDriver {
public:
  ScopedFakePCIeDriver() { zyn::SetPCIeSystem(&m_driver); }
  ~ScopedFakePCIeDriver() { zyn::SetPCIeSystem(nullptr); }
  FakePCIeDriver* operator->() { return &m_driver; }
  FakePCIeDriver& get() { return m_driver; }

private:
  FakePCIeDriver m_driver;
};

} // namespace zyntest
