/*
 * Answers the library's PCIe system calls from memory. Ioctl passes a request through IoctlLocked,
 * which records and screens it, to Handle, which acts on the node behind the descriptor. A DMA
 * request puts transfers on the node's pending queue; CompleteOne moves the board's bytes into a
 * buffer chosen in rotation and puts the result on the filled queue, where a wait collects it. One
 * recursive mutex guards nodes, descriptors and lock holders, and it has to be recursive because a
 * board's register hook takes it again inside an ioctl. Buffers must be allocated before a
 * transfer can complete, and unmapped before they can be freed.
 */
#include "FakePCIeDriver.h"

#include "SimClock.h"
#include "ZYNClock.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zyntest {

using namespace zyn::pcie;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {
// When a started transfer the engine moves by itself has crossed the link:
// at once but on simulated time, where nothing else would move time past a
// board that always has data.
uint64_t DueNs(const FakePCIeDriver::Node& node, const FakePCIeDriver::Node::Transfer& t) {
  // Without a rate or a simulated clock the due time is the start time, so the comparison with now
  // holds nothing back.
  if (node.link_bytes_per_s == 0 || !SimClock::Current())
    return t.started_ns;
  // Charges for the bytes that can land, the smaller of buffer and request. Four TLPs of 256 bytes
  // are 1024 bytes, due 512 ns after the start at 2000000000 bytes per second.
  const uint64_t bytes =
      std::min<uint64_t>(node.buffers[t.buffer].size, uint64_t(t.tlps) * std::max<uint32_t>(node.info.tlp_size, 1));
  // The byte count is below 2^32, so multiplying by 10^9 still fits in 64 bits.
  return t.started_ns + bytes * 1000000000ull / node.link_bytes_per_s;
}

// mmap offsets the driver hands out: one page-aligned window per buffer.
constexpr uint64_t kMmapStride = 0x1000000;
// Lies above 4 GiB, so the high word of a bus address is not zero: the first buffer reports high 2
// and low 0.
constexpr uint64_t kBusBase = 0x2'0000'0000ull;
// Buffers of 16 MiB and more are mapped, smaller ones come from the heap.
constexpr size_t kMappedFrom = 16u << 20;
} // namespace

FakePCIeDriver::DmaMemory::DmaMemory(size_t bytes) : m_bytes(bytes) {
  if (bytes < kMappedFrom) {
    m_heap.assign(bytes, 0);
    return;
  }
  // Anonymous pages read as zero, which matches the cleared heap branch. On failure m_mapped stays
  // null, and the allocation request tests data() to report ENOMEM.
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p != MAP_FAILED)
    m_mapped = static_cast<uint8_t*>(p);
}

FakePCIeDriver::DmaMemory::DmaMemory(DmaMemory&& other) noexcept
    : m_heap(std::move(other.m_heap)), m_mapped(other.m_mapped), m_bytes(other.m_bytes) {
  // The mapping has one owner; a pointer left here would be unmapped a second time by the other
  // destructor.
  other.m_mapped = nullptr;
}

FakePCIeDriver::DmaMemory& FakePCIeDriver::DmaMemory::operator=(DmaMemory&& other) noexcept {
  // A self-move would unmap the memory and then keep its address. The old mapping has to go before
  // m_bytes is overwritten, since munmap needs the old length.
  if (this != &other) {
    if (m_mapped != nullptr)
      ::munmap(m_mapped, m_bytes);
    m_heap = std::move(other.m_heap);
    m_mapped = other.m_mapped;
    m_bytes = other.m_bytes;
    other.m_mapped = nullptr;
  }
  return *this;
}

FakePCIeDriver::DmaMemory::~DmaMemory() {
  if (m_mapped != nullptr)
    ::munmap(m_mapped, m_bytes);
  m_mapped = nullptr;
}

FakePCIeDriver::FakePCIeDriver() = default;
// Closes the lock files still held, which drops their flocks so that another driver can take the
// boards.
FakePCIeDriver::~FakePCIeDriver() {
  for (auto& held : m_holders)
    if (held.second.file_fd >= 0)
      ::close(held.second.file_fd);
}

// The returned reference stays valid as more boards are added, because the vector holds pointers
// and the nodes themselves do not move.
FakePCIeDriver::Node& FakePCIeDriver::AddBoard(const BoardProfile& profile) {
  Guard lock(m_mutex);
  auto node = std::make_unique<Node>(profile);
  node->path = "/dev/zyn_pcie_" + std::to_string(m_nodes.size());
  node->info = DeviceInfo{profile.vendor_id, profile.product_id, profile.bus, profile.address, profile.tlp_size, 0};
  node->link_bytes_per_s = link_bytes_per_s;
  Node* n = node.get();
  // Adds bit 0 to what the board answers and leaves the other bits alone. A register read by ioctl
  // already holds m_mutex on this thread when it gets here.
  n->board.OnRead(0x54, [this, n](uint32_t, uint32_t& v) {
    Guard fifo_lock(m_mutex);
    if (!n->fifo.empty())
      v |= 1;
  });
  m_nodes.push_back(std::move(node));
  return *m_nodes.back();
}

FakePCIeDriver::Node& FakePCIeDriver::AddBoard(uint32_t product_id, uint32_t bus, uint32_t slot, uint32_t tlp_size,
                                               uint32_t vendor_id) {
  BoardProfile profile;
  profile.product_id = product_id;
  profile.vendor_id = uint16_t(vendor_id);
  profile.bus = bus;
  profile.address = slot;
  profile.tlp_size = tlp_size;
  return AddBoard(profile);
}

std::vector<unsigned long> FakePCIeDriver::Calls() const {
  Guard lock(m_mutex);
  return m_calls;
}

// Counts refused requests too, and a wait that sleeps counts once for every look it takes, since
// IoctlLocked records at its start.
unsigned FakePCIeDriver::CallCount(unsigned long request) const {
  Guard lock(m_mutex);
  unsigned n = 0;
  for (auto c : m_calls)
    n += c == request;
  return n;
}

size_t FakePCIeDriver::OpenDescriptors() const {
  Guard lock(m_mutex);
  return m_fds.size();
}

std::vector<std::string> FakePCIeDriver::FindNodes(const char* pattern) {
  Guard lock(m_mutex);
  std::vector<std::string> paths;
  // FNM_PATHNAME keeps a wildcard from matching a slash.
  for (auto& n : m_nodes)
    if (fnmatch(pattern, n->path.c_str(), FNM_PATHNAME) == 0)
      paths.push_back(n->path);
  return paths;
}

int FakePCIeDriver::Open(const char* path, int flags) {
  Guard lock(m_mutex);
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    if (m_nodes[i]->path != path)
      continue;
    // The mask leaves the access mode alone, so extra flags such as O_CLOEXEC do not matter, but
    // read-only and write-only opens are refused.
    if (m_nodes[i]->open_fails || (flags & O_ACCMODE) != O_RDWR) {
      errno = EACCES;
      return -1;
    }
    // Numbers go up and are not handed out again, so a stale descriptor gets EBADF instead of
    // reaching another node.
    int fd = m_next_fd++;
    m_fds[fd] = i;
    return fd;
  }
  errno = ENOENT;
  return -1;
}

int FakePCIeDriver::Close(int fd) {
  Guard lock(m_mutex);
  if (m_fds.erase(fd) == 0) {
    errno = EBADF;
    return -1;
  }
  // A node's lock goes with the descriptor that took it; closing another descriptor of the same
  // node leaves it held. The erase invalidates the iterator, hence the break.
  for (auto it = m_holders.begin(); it != m_holders.end(); ++it)
    if (it->second.fd == fd) {
      if (it->second.file_fd >= 0)
        ::close(it->second.file_fd);
      m_holders.erase(it);
      break;
    }
  return 0;
}

int FakePCIeDriver::Lock(int fd) {
  Guard lock(m_mutex);
  auto it = m_fds.find(fd);
  if (it == m_fds.end()) {
    errno = EBADF;
    return -1;
  }
  const size_t index = it->second;
  auto held = m_holders.find(index);
  if (held != m_holders.end()) {
    // Locking again through the holder succeeds and opens no second lock file.
    if (held->second.fd == fd)
      return 0;
    errno = EWOULDBLOCK;
    return -1;
  }
  Holder holder{fd, -1};
  // One board's lock file is what every process's fake node of it locks.
  const std::string& file = m_nodes[index]->lock_file;
  if (!file.empty()) {
    // An flock belongs to the open file description, so this fresh open competes with other opens
    // of the file, even in one process.
    holder.file_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (holder.file_fd < 0)
      return -1;
    if (::flock(holder.file_fd, LOCK_EX | LOCK_NB) != 0) {
      // close may change errno, and the caller needs the reason flock gave.
      const int error = errno;
      ::close(holder.file_fd);
      errno = error;
      return -1;
    }
  }
  // Recorded once the file lock is won, so a failed attempt leaves the node free.
  m_holders[index] = holder;
  return 0;
}

// Callers hold m_mutex. The index stays good because nodes are added but not removed.
FakePCIeDriver::Node* FakePCIeDriver::NodeOf(int fd) {
  auto it = m_fds.find(fd);
  return it == m_fds.end() ? nullptr : m_nodes[it->second].get();
}

int FakePCIeDriver::Ioctl(int fd, unsigned long request, void* arg) {
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  int r = IoctlLocked(fd, request, arg);
  // Success and other errors, such as the EIO of a failed transfer, go back at once.
  if (!(r < 0 && errno == ETIMEDOUT && request == ZYN_IOCTL_WAIT_DMA))
    return r;
  // A wait that found nothing takes its time-out, as the driver's does, or
  // ends when the transfer under way is due; on the library clock, without
  // the driver's lock.
  const uint32_t ms = static_cast<Completion*>(arg)->word[0];
  if (ms == 0)
    return r;
  // Fixed before the loop, so repeated looks do not stretch the wait.
  const uint64_t end = zyn::clock().NowNs() + uint64_t(ms) * 1000000ull;
  for (;;) {
    const uint64_t now = zyn::clock().NowNs();
    // Wakes early for the first queued transfer if it has started and is due later than now. With
    // a 10 ms time-out and a transfer due in 512 ns, the next look comes after 512 ns. One already
    // due but short of data gives no earlier wake.
    uint64_t wake = end;
    if (const Node* node = NodeOf(fd))
      if (node->auto_complete && !node->pending.empty() && node->pending.front().started &&
          DueNs(*node, node->pending.front()) > now)
        wake = std::min(wake, DueNs(*node, node->pending.front()));
    lock.unlock();
    if (wake > now)
      zyn::clock().SleepNs(wake - now);
    // The time-out ends the wait without another look; errno is set again because the clock calls
    // may have changed it.
    if (wake >= end) {
      errno = ETIMEDOUT;
      return r;
    }
    lock.lock();
    // The descriptor may have been closed during the sleep, so the whole path runs again and can
    // now answer EBADF.
    r = IoctlLocked(fd, request, arg);
    if (!(r < 0 && errno == ETIMEDOUT))
      return r;
  }
}

int FakePCIeDriver::IoctlLocked(int fd, unsigned long request, void* arg) {
  // Recorded before the checks, so the call list also shows requests that fail.
  m_calls.push_back(request);
  Node* node = NodeOf(fd);
  if (!node) {
    errno = EBADF;
    return -1;
  }
  // An injected failure comes before the name check and before Handle, so the board and the queues
  // stay untouched.
  auto failing = m_failing.find(request);
  if (failing != m_failing.end()) {
    errno = failing->second;
    return -1;
  }
  if (IoctlName(request) == nullptr) {
    errno = ENOTTY;
    return -1;
  }
  return Handle(*node, request, arg);
}

// Takes one look at the first queued transfer: claims a buffer, waits for the link, moves bytes,
// then decides whether it ends. Progress is kept in the transfer, so a call that returns false may
// still have moved data.
bool FakePCIeDriver::CompleteOne(Node& node, bool force) {
  if (node.pending.empty() || node.buffers.empty())
    return false;
  Node::Transfer& t = node.pending.front();
  // The buffer is claimed at the first look, not when the transfer is queued. With four buffers
  // and next_buffer 3 it takes buffer 3 and leaves 0 for the next. The start time serves both the
  // link delay and the engine's time-out.
  if (!t.started) {
    t.started = true;
    t.buffer = node.next_buffer % node.buffers.size();
    node.next_buffer = (t.buffer + 1) % node.buffers.size();
    t.started_ns = zyn::clock().NowNs();
  }
  // What the engine moves by itself lands once the link carried it.
  if (!force && node.auto_complete && zyn::clock().NowNs() < DueNs(node, t))
    return false;
  // Applies before a byte has landed. The exchange uses up one error even if a test changes the
  // count meanwhile, and the test for zero keeps it from wrapping.
  if (unsigned left = node.data_errors.load();
      t.received == 0 && left > 0 && node.data_errors.compare_exchange_strong(left, left - 1)) {
    node.filled.emplace_back(t.buffer, Node::kFailed);
    node.pending.pop_front();
    return true;
  }
  const uint32_t received_before = t.received;
  DmaBuffer& buffer = node.buffers[t.buffer];
  // At least 1, because it divides and takes remainders below.
  const uint32_t tlp = std::max<uint32_t>(node.info.tlp_size, 1);
  // A buffer of 1000 bytes caps a request of four 256-byte TLPs at 1000.
  const uint32_t bytes = std::min<uint32_t>(buffer.size, t.tlps * tlp);
  // Whole packets, or what ends the transfer (a buffer that ends inside
  // one): of `n` bytes the most that may land.
  auto packets = [tlp](size_t n, size_t space) { return n >= space ? space : n - n % tlp; };
  if (t.received < bytes && node.fifo_size > 0) {
    const uint32_t space = bytes - t.received;
    // The engine takes what the board sends for the transfer into its
    // FIFO, then writes the transfer from there.
    if (node.fifo.size() < std::min<size_t>(space, node.fifo_size) && (!node.data_ready || node.data_ready())) {
      // Tops the FIFO up to its size or to what the transfer still needs. With 4096 bytes to go, a
      // FIFO of 1024 and 256 in it, the board is asked for 768.
      std::vector<uint8_t> chunk(std::min<size_t>(space, node.fifo_size) - node.fifo.size(), 0);
      size_t n = chunk.size();
      if (node.fill)
        n = std::min(node.fill(t.buffer, chunk.data(), uint32_t(chunk.size())), chunk.size());
      node.fifo.insert(node.fifo.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(n));
    }
    if (!node.writes_stalled) {
      // With 256-byte packets, 1024 bytes to go and 600 in the FIFO, 512 land and 88 stay for a
      // later look.
      const uint32_t n = uint32_t(packets(std::min<size_t>(space, node.fifo.size()), space));
      std::copy(node.fifo.begin(), node.fifo.begin() + n, buffer.memory.data() + t.received);
      node.fifo.erase(node.fifo.begin(), node.fifo.begin() + n);
      t.received += n;
    }
  } else if (t.received < bytes) {
    const uint32_t space = bytes - t.received;
    uint8_t* at = buffer.memory.data() + t.received;
    // The part of a packet an earlier fill answered begins this one.
    const size_t part = std::min<size_t>(node.packet_part.size(), space);
    std::copy(node.packet_part.begin(), node.packet_part.begin() + std::ptrdiff_t(part), at);
    node.packet_part.erase(node.packet_part.begin(), node.packet_part.begin() + std::ptrdiff_t(part));
    // The kept part goes in first and the board's new bytes follow it directly in the host buffer;
    // its answer is capped at the room left.
    size_t sent = part;
    if (part < space && (!node.data_ready || node.data_ready()))
      sent += std::min<size_t>(node.fill ? node.fill(t.buffer, at + part, space - uint32_t(part)) : space - part,
                               space - part);
    const size_t landed = packets(sent, space);
    // Takes the unfinished packet back out. A kept part of 88 and a fill of 300 make 388: 256 land
    // and 132 are kept, to be written to the same place next time.
    node.packet_part.insert(node.packet_part.begin(), at + landed, at + sent);
    t.received += uint32_t(landed);
  }
  // A request of no TLPs is whole at once, since zero bytes are wanted.
  const bool whole = t.received >= bytes;
  const bool timed_out = t.received > 0 && node.engine_timeout_ms != 0 &&
                         zyn::clock().NowNs() - t.started_ns >= uint64_t(node.engine_timeout_ms) * 1000000ull;
  // Ends a transfer short when this look added nothing to a partly filled one. The exchange stands
  // last so that the count is spent on a transfer that really is cut.
  unsigned ends = node.part_ends.load();
  const bool cut = !whole && t.received > 0 && t.received == received_before && ends > 0 &&
                   node.part_ends.compare_exchange_strong(ends, ends - 1);
  if (!whole && !timed_out && !force && !cut)
    return false;
  // The engine counts the packets that landed, all of them whole.
  node.filled.emplace_back(t.buffer, whole ? t.tlps : t.received / tlp);
  // Must follow the entry above, because t refers to the element removed here.
  node.pending.pop_front();
  return true;
}

// Forced completion skips the link delay and can end a transfer with zero TLPs. Injected data
// errors count as ended transfers too.
unsigned FakePCIeDriver::CompleteTransfers(size_t node_index, unsigned n) {
  Guard lock(m_mutex);
  Node& node = *m_nodes.at(node_index);
  unsigned done = 0;
  while (done < n && CompleteOne(node, true))
    ++done;
  return done;
}

void FakePCIeDriver::WriteMarker(void* marker_block, uint32_t counter) {
  auto* word = reinterpret_cast<volatile uint32_t*>(static_cast<uint8_t*>(marker_block) + 16);
  *word = counter;
}

int FakePCIeDriver::Handle(Node& node, unsigned long request, void* arg) {
  auto* u32 = static_cast<U32Arg*>(arg);
  switch (request) {
  case ZYN_IOCTL_GET_VERSION:
    u32->value = m_version;
    return 0;
  case ZYN_IOCTL_GET_DEVICE_INFO:
    *static_cast<DeviceInfo*>(arg) = node.info;
    return 0;
  case ZYN_IOCTL_READ_REG: {
    // For both register requests the board decides whether the address fails, and that comes back
    // as EIO.
    auto* r = static_cast<RegisterAccess*>(arg);
    if (node.board.ReadFails(r->address)) {
      errno = EIO;
      return -1;
    }
    r->data = node.board.Read(r->address);
    return 0;
  }
  case ZYN_IOCTL_WRITE_REG: {
    auto* r = static_cast<RegisterAccess*>(arg);
    if (node.board.WriteFails(r->address)) {
      errno = EIO;
      return -1;
    }
    // The mask is handed over inverted: a request mask of 0xFFFFFFFF becomes 0.
    node.board.Write(r->address, ~r->mask, r->data);
    return 0;
  }
  case ZYN_IOCTL_GET_MAX_DMA_BUFFERS:
    u32->value = node.max_buffers;
    return 0;
  case ZYN_IOCTL_FREE_DMA_BUFFERS:
    // Every buffer is checked before anything is dropped, so EBUSY leaves the set whole.
    for (auto& b : node.buffers)
      if (b.mapped) {
        errno = EBUSY;
        return -1;
      }
    node.buffers.clear();
    // Queue entries name buffers by index and would point at missing ones.
    node.filled.clear();
    node.pending.clear();
    node.next_buffer = 0;
    return 0;
  case ZYN_IOCTL_ALLOC_DMA_BUFFER: {
    auto* a = static_cast<AllocDmaBuffer*>(arg);
    // Reaching a limit is no error: the call succeeds with more at 0, while memory that cannot be
    // had gives ENOMEM.
    if (node.buffers.size() >= node.alloc_limit || node.buffers.size() >= node.max_buffers) {
      a->more = 0;
      return 0;
    }
    DmaBuffer b;
    b.size = a->size;
    b.memory = DmaMemory(a->size);
    if (b.memory.data() == nullptr && a->size != 0) {
      errno = ENOMEM;
      return -1;
    }
    // Bus windows one stride apart, or as many as a larger buffer spans.
    b.bus_address = kBusBase;
    // A last buffer of 24 MiB takes two strides of 16 MiB. The sum is done in 64 bits so that
    // sizes near 4 GiB do not wrap, and a buffer of size 0 still takes one stride.
    if (!node.buffers.empty()) {
      const DmaBuffer& last = node.buffers.back();
      b.bus_address = last.bus_address + std::max<uint64_t>(kMmapStride, (uint64_t{last.size} + kMmapStride - 1) /
                                                                             kMmapStride * kMmapStride);
    }
    // The vector may move its elements as it grows, but the memory they own keeps its address, so
    // pointers given out by Mmap stay good.
    node.buffers.push_back(std::move(b));
    a->more = 1;
    return 0;
  }
  case ZYN_IOCTL_GET_DMA_BUFFER: {
    auto* d = static_cast<zyn::pcie::DmaBuffer*>(arg);
    if (d->index >= node.buffers.size()) {
      errno = EINVAL;
      return -1;
    }
    const DmaBuffer& b = node.buffers[d->index];
    d->size = b.size;
    // Offsets step by one stride whatever the buffer's size, so buffer 3 is at 0x3000000 and Mmap
    // divides to get the index back.
    d->mmap_offset = uint32_t(d->index * kMmapStride);
    d->bus_addr_hi = uint32_t(b.bus_address >> 32);
    d->bus_addr_lo = uint32_t(b.bus_address);
    return 0;
  }
  case ZYN_IOCTL_GET_PHYSICAL_ADDRESS: {
    // The same word carries the index in and the low 32 bits of the bus address out.
    uint32_t index = u32->value;
    if (index >= node.buffers.size()) {
      errno = EINVAL;
      return -1;
    }
    u32->value = uint32_t(node.buffers[index].bus_address);
    return 0;
  }
  case ZYN_IOCTL_REQUEST_DMA: {
    auto* r = static_cast<RequestDma*>(arg);
    // Queues word 5 transfers of word 3 TLPs; data moves later, on a wait, a status query or
    // CompleteTransfers.
    for (uint32_t i = 0; i < r->word[5]; ++i)
      node.pending.push_back(Node::Transfer{r->word[3]});
    return 0;
  }
  case ZYN_IOCTL_REQUEST_DMA_P2P:
    node.p2p_requests.push_back(*static_cast<RequestDmaP2p*>(arg));
    node.pending.push_back(Node::Transfer{static_cast<RequestDmaP2p*>(arg)->word[3]});
    return 0;
  case ZYN_IOCTL_WAIT_DMA: {
    auto* c = static_cast<Completion*>(arg);
    // Finished transfers are handed out first, in order; a new one is tried when there are none.
    // The ETIMEDOUT below is what makes Ioctl sleep.
    if (node.filled.empty() && node.auto_complete)
      CompleteOne(node);
    if (node.filled.empty()) {
      errno = ETIMEDOUT;
      return -1;
    }
    if (node.filled.front().second == Node::kFailed) {
      // Removed before failing, so the error is reported once and the next wait goes on.
      node.filled.pop_front();
      errno = EIO;
      return -1;
    }
    c->word[3] = node.filled.front().second;
    c->word[4] = node.filled.front().first;
    node.filled.pop_front();
    return 0;
  }
  case ZYN_IOCTL_RELEASE_DMA:
    return 0;
  case ZYN_IOCTL_GET_FILLED:
    if (node.filled.empty() && node.auto_complete && node.complete_on_status)
      CompleteOne(node);
    u32->value = uint32_t(node.filled.size());
    return 0;
  case ZYN_IOCTL_GET_PENDING:
    u32->value = uint32_t(node.pending.size());
    return 0;
  case ZYN_IOCTL_READ_CONFIG:
    std::memcpy(arg, node.board.ConfigSpace().data(), sizeof(uint32_t) * 16);
    return 0;
  case ZYN_IOCTL_WRITE_CONFIG:
    std::memcpy(node.board.ConfigSpace().data(), arg, sizeof(uint32_t) * 16);
    return 0;
  case ZYN_IOCTL_CLEAR_SCHED:
    // Finished transfers stay on the filled queue.
    if (!node.engine_holds)
      node.pending.clear();
    return 0;
  case ZYN_IOCTL_DMA_RESET:
    ++node.resets;
    // Queued transfers survive a reset, while an abort drops them and leaves the FIFO.
    node.fifo.clear();
    return 0;
  case ZYN_IOCTL_DMA_ABORT:
    ++node.aborts;
    node.pending.clear();
    return 0;
  case ZYN_IOCTL_SET_MODE:
    // The argument is the mode itself, not a pointer to it.
    node.mode = int(reinterpret_cast<intptr_t>(arg));
    return 0;
  case ZYN_IOCTL_ACK_USER_BUFFER:
    ++node.user_acks;
    return 0;
  default:
    errno = ENOTTY;
    return -1;
  }
}

void* FakePCIeDriver::Mmap(size_t length, int, int, int fd, off_t offset) {
  Guard lock(m_mutex);
  Node* node = NodeOf(fd);
  // The unsigned cast turns a negative offset into a huge index, which the range check refuses.
  size_t index = size_t(uint64_t(offset) / kMmapStride);
  if (!node || uint64_t(offset) % kMmapStride || index >= node->buffers.size() || length > node->buffers[index].size) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  node->buffers[index].mapped = true;
  // The caller gets the very memory that CompleteOne fills, so landed data shows without a copy.
  return node->buffers[index].memory.data();
}

int FakePCIeDriver::Munmap(void* address, size_t) {
  Guard lock(m_mutex);
  // The buffer stays marked as mapped, so freeing the buffers then fails with EBUSY.
  if (fail_munmap) {
    errno = EINVAL;
    return -1;
  }
  for (auto& n : m_nodes)
    for (auto& b : n->buffers)
      if (b.mapped && b.memory.data() == address) {
        b.mapped = false;
        return 0;
      }
  errno = EINVAL;
  return -1;
}

ssize_t FakePCIeDriver::Read(int fd, void* buffer, size_t count) { return Pread(fd, buffer, count, 0); }

ssize_t FakePCIeDriver::Write(int fd, const void* buffer, size_t count) {
  // The kernel moves nothing for a write of no bytes; the buffer may be null.
  if (count == 0) {
    Guard lock(m_mutex);
    if (NodeOf(fd) != nullptr)
      return 0;
    errno = EBADF;
    return -1;
  }
  {
    Guard lock(m_mutex);
    Node* node = NodeOf(fd);
    if (node && node->host_write) {
      node->host_write(0, static_cast<const uint8_t*>(buffer), count);
      return ssize_t(count);
    }
    // A Gen5/6 board takes these words on its FPGA configuration port.
    if (node && node->board.Processor()) {
      // Rounds down, so 10 bytes give two words. The copy also spares the caller's buffer any
      // alignment demand.
      std::vector<uint32_t> words(count / 4);
      std::memcpy(words.data(), buffer, words.size() * 4);
      // Taken while m_mutex is held; code that needs both has to keep this order or risk a
      // deadlock.
      std::lock_guard<std::recursive_mutex> board_lock(node->board.Mutex());
      node->board.Processor()->ConfigPort(words.data(), words.size());
      return ssize_t(count);
    }
  }
  return Pwrite(fd, buffer, count, 0);
}

ssize_t FakePCIeDriver::Transfer(int fd, void* host, size_t count, off_t offset, bool to_host) {
  Guard lock(m_mutex);
  Node* node = NodeOf(fd);
  if (!node) {
    errno = EBADF;
    return -1;
  }
  auto& mem = node->board.Memory();
  if (count == 0 || uint64_t(offset) >= mem.size())
    return 0;
  // Clips at the end of the memory like a read at the end of a file: 200 bytes at offset 4000 of
  // 4096 move 96.
  size_t n = std::min(count, mem.size() - size_t(offset));
  if (to_host)
    std::memcpy(host, mem.data() + offset, n);
  else if (node->host_write) {
    // The hook gets the full count, not the clipped one, though the offset still has to lie inside
    // the board's memory.
    node->host_write(uint64_t(offset), static_cast<const uint8_t*>(host), count);
    return ssize_t(count);
  } else
    std::memcpy(mem.data() + offset, host, n);
  return ssize_t(n);
}

ssize_t FakePCIeDriver::Pread(int fd, void* buffer, size_t count, off_t offset) {
  return Transfer(fd, buffer, count, offset, true);
}

ssize_t FakePCIeDriver::Pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  // Transfer only reads from host in this direction, which is what permits casting the const away.
  return Transfer(fd, const_cast<void*>(buffer), count, offset, false);
}

} // namespace zyntest
