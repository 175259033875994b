/*
 * Plays a kernel driver and its boards in memory: ioctls list boards, lock buffers and wait for
 * interrupts, while reads and writes act on BAR 0 or the configuration space. Writing the run bit
 * of an engine's control word starts a transfer inside that write; it ends there, or at a due time
 * on simulated time. Completion finds the host memory by the bus address of its descriptor list,
 * fills it, stops the engine and queues an interrupt for the waiting thread. A descriptor carries
 * its own access setup and selection, so those ioctls must come before the read, write or mmap
 * that uses them. One plain mutex guards the state, and the private helpers expect it to be held.
 */
#include "FakeQPCIeDriver.h"

#include "SimClock.h"

#include "ZYNConstants.h"
#include "hwif/QPCIeLibrary.h"
#include "hwif/QPCIeLocks.h"

#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace zyn::qpcie;

namespace zyntest {

namespace {

// A list's bus address follows from its id: id 3 gives 0x80300000. Engines look lists up by this
// address.
constexpr uint64_t kListBusBase = 0x80000000ull;

// Gives 0xFFFFFFFF for text without a number after the prefix, such as a wildcard, which callers
// treat as no node.
uint32_t NodeNumber(const char* path) {
  unsigned n = 0;
  return std::sscanf(path, "/dev/plda%u", &n) == 1 ? n : 0xFFFFFFFF;
}

} // namespace

FakeQPCIeDriver::FakeQPCIeDriver() = default;
FakeQPCIeDriver::~FakeQPCIeDriver() = default;

// The reference stays valid while boards are added, since they are held by pointer, and ends with
// Reset.
FakeQPCIeDriver::Board& FakeQPCIeDriver::AddBoard(uint32_t device, const BoardProfile& profile) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto board = std::make_unique<Board>(profile);
  Board& b = *board;
  const uint32_t n = uint32_t(m_boards.size());
  b.record[1] = n;
  b.record[2] = 1;
  b.record[3] = 1;
  b.record[4] = zyn::kQPCIeVendorId;
  b.record[5] = device;
  b.record[9] = 0x10 + n; // bus
  b.record[10] = 0;
  b.record[11] = 0;
  b.regs[0] = 0x123u | (4u << 24); // board version, four DMA engines
  b.regs[2] = 0xABCDEF;
  for (uint32_t e = 0; e < 4; ++e) {
    // RingStarted reads the direction from the low four bits of the source port: not zero means
    // device to host, so engines start out in that direction.
    b.regs[EngineBase(e) + kEngineSourcePort] = 4; // the board's side
    b.regs[EngineBase(e) + kEngineDestinationPort] = 0; // the host
  }
  // Configuration header: ids, the PCI Express capability at 0x40, a x8
  // link at 5 GT/s with 2.5 and 5 GT/s supported.
  b.config[0] = zyn::kQPCIeVendorId | (device << 16);
  // The array holds 32-bit words, so byte offsets are divided by 4.
  b.config[0x34 / 4] = 0x40;
  b.config[0x40 / 4 + 0] = 0x10 | (0x0002u << 16);
  // Speed code 2 in the low four bits and width 8 above them. The link status in the next word
  // repeats the pair in its upper half.
  b.config[0x40 / 4 + 3] = 0x82;
  b.config[0x40 / 4 + 4] = 0x0082u << 16;
  b.config[0x40 / 4 + 11] = 0x6;
  // A copy made once: later writes to the configuration space change b.config and not this mirror.
  std::memcpy(reinterpret_cast<uint8_t*>(b.bar0.get()) + kConfigMirror, b.config, sizeof b.config);
  m_boards.push_back(std::move(board));
  return b;
}

void FakeQPCIeDriver::LoadStream(size_t board, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Board& b = *m_boards.at(board);
  // Replaces what was left of an earlier stream and starts from its first byte.
  b.stream = std::move(bytes);
  b.stream_at = 0;
}

void FakeQPCIeDriver::AllowCompletions(size_t board, int n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Board& b = *m_boards.at(board);
  // Zero holds engine 1, a positive count lets that many transfers finish, and a negative one sets
  // no limit. It is stored first because EngineStarted reads it.
  b.completions = n;
  if (b.held && n != 0) {
    // Cleared before the start is replayed, as EngineStarted may set it again.
    b.held = false;
    EngineStarted(b, 1);
  }
}

void FakeQPCIeDriver::RaiseInterrupt(size_t board, uint32_t status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boards.at(board)->interrupts.push_back(status);
  Notify();
}

uint32_t FakeQPCIeDriver::EngineWord(size_t board, uint32_t engine, uint32_t word) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boards.at(board)->regs[EngineBase(engine) + word];
}

size_t FakeQPCIeDriver::OpenDescriptors() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fds.size();
}

size_t FakeQPCIeDriver::LiveSgBuffers() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A released entry stays in the map with its flag set, so it has to be filtered out here, and a
  // second release can be refused.
  return size_t(std::count_if(m_sg.begin(), m_sg.end(), [](const auto& kv) { return !kv.second.released; }));
}

size_t FakeQPCIeDriver::LiveContiguousBuffers() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return size_t(std::count_if(m_contiguous.begin(), m_contiguous.end(),
                              [](const auto& kv) { return !kv.second.released; }));
}

std::vector<std::pair<uint8_t*, uint32_t>> FakeQPCIeDriver::LiveBuffers() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::pair<uint8_t*, uint32_t>> live;
  for (auto& kv : m_sg)
    if (!kv.second.released)
      live.emplace_back(kv.second.user, kv.second.size);
  return live;
}

// Open descriptors go too, so later calls on them fail. The counters for descriptors and list ids
// are not reset, so old numbers do not come back.
void FakeQPCIeDriver::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boards.clear();
  m_fds.clear();
  m_sg.clear();
  m_contiguous.clear();
  m_sg_map_prot.clear();
}

std::vector<int> FakeQPCIeDriver::AllMapProtections() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<int> all = m_sg_map_prot;
  for (auto& b : m_boards)
    all.insert(all.end(), b->map_prot.begin(), b->map_prot.end());
  return all;
}

unsigned FakeQPCIeDriver::Transfers(size_t board) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Lands transfers whose time has come, so the count is right even if nothing else has called the
  // driver since.
  CompleteDue();
  return m_boards.at(board)->transfers;
}

std::vector<std::string> FakeQPCIeDriver::FindNodes(const char* pattern) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint32_t n = NodeNumber(pattern);
  // With the driver loaded node 0 exists even without boards.
  if (no_node || n == 0xFFFFFFFF || (n > 0 && n >= m_boards.size()))
    return {};
  return {pattern};
}

int FakeQPCIeDriver::Open(const char* path, int) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Node 0 opens even with no boards; requests that need a board then answer ENODEV.
  const uint32_t n = NodeNumber(path);
  if (no_node || n == 0xFFFFFFFF || (n > 0 && n >= m_boards.size())) {
    errno = ENOENT;
    return -1;
  }
  Descriptor d;
  d.board = n;
  m_fds[m_next_fd] = d;
  return m_next_fd++;
}

int FakeQPCIeDriver::Close(int fd) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fds.erase(fd) ? 0 : -1;
}

int FakeQPCIeDriver::Lock(int fd) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_fds.find(fd);
  if (it == m_fds.end()) {
    errno = EBADF;
    return -1;
  }
  // The lock is a flag on the descriptor, so closing it frees the board. Locking again through the
  // same descriptor succeeds.
  for (const auto& other : m_fds)
    if (other.first != fd && other.second.locked && other.second.board == it->second.board) {
      errno = EWOULDBLOCK;
      return -1;
    }
  it->second.locked = true;
  return 0;
}

void FakeQPCIeDriver::Notify() {
  // Counted before the waiters wake, because a wait on simulated time recognises a change by this
  // number alone.
  m_changes.fetch_add(1);
  m_interrupt.notify_all();
  if (SimClock* sim = SimClock::Current())
    sim->Woke(this);
}

int FakeQPCIeDriver::Ioctl(int fd, unsigned long request, void* arg) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto it = m_fds.find(fd);
  if (it == m_fds.end()) {
    errno = EBADF;
    return -1;
  }
  // Brings the boards up to the present first, so that the request sees finished transfers.
  CompleteDue();
  Descriptor& d = it->second;
  // Null for node 0 without boards; the scan, count, record and version requests below do not need
  // one.
  Board* b = d.board < m_boards.size() ? m_boards[d.board].get() : nullptr;
  auto fail = [](int e) {
    errno = e;
    return -1;
  };
  if (request == QPCIE_IOCTL_SCAN_BEGIN || request == QPCIE_IOCTL_SCAN_END)
    return 0;
  if (request == QPCIE_IOCTL_BOARD_COUNT)
    return int(m_boards.size());
  if (request == QPCIE_IOCTL_BOARD_RECORD) {
    auto* r = static_cast<BoardRecord*>(arg);
    if (r->words[0] >= m_boards.size())
      return fail(EINVAL);
    std::memcpy(r->words, m_boards[r->words[0]]->record, sizeof r->words);
    return 0;
  }
  if (request == QPCIE_IOCTL_VERSION) {
    *static_cast<DriverVersion*>(arg) = m_version;
    return 0;
  }
  if (!b)
    return fail(ENODEV);
  if (request == QPCIE_IOCTL_BAR_TABLE) {
    auto* t = static_cast<BarTable*>(arg);
    std::memset(t, 0, sizeof *t);
    t->bars[0].length = kBar0Bytes;
    t->bars[0].present = 1;
    return 0;
  }
  if (request == QPCIE_IOCTL_ACCESS_SETUP) {
    // Kept for this descriptor and used by its later reads and writes.
    d.access = *static_cast<AccessSetup*>(arg);
    return 0;
  }
  if (request == QPCIE_IOCTL_LOCK_BUFFER) {
    auto* l = static_cast<BufferLock*>(arg);
    // Refuses empty buffers and those above 64 MiB.
    if (l->size == 0 || l->size > (64u << 20))
      return fail(ENOMEM);
    const uint32_t id = m_next_list++;
    Buffer& buffer = m_contiguous[id];
    buffer.memory.assign(l->size, 0);
    buffer.bus = 0x40000000ull + uint64_t(id) * 0x1000000;
    l->bus_address = buffer.bus;
    l->id = id;
    return 0;
  }
  if (request == QPCIE_IOCTL_QUERY_BUFFER || request == QPCIE_IOCTL_RELEASE_BUFFER) {
    auto* l = static_cast<BufferLock*>(arg);
    // A query passes a pointer to the structure, a release passes the id itself as the argument,
    // so l must not be followed for a release.
    const uint32_t id = request == QPCIE_IOCTL_QUERY_BUFFER ? l->id : uint32_t(reinterpret_cast<uintptr_t>(arg));
    auto it = m_contiguous.find(id);
    if (it == m_contiguous.end() || it->second.released)
      return fail(EINVAL);
    if (request == QPCIE_IOCTL_RELEASE_BUFFER) {
      // Marked but not freed, so an address obtained from Mmap still points at memory.
      it->second.released = true;
    } else {
      l->size = uint32_t(it->second.memory.size());
      l->bus_address = it->second.bus;
    }
    return 0;
  }
  if (request == QPCIE_IOCTL_SELECT_BAR || request == QPCIE_IOCTL_SELECT_SG_LIST ||
      request == QPCIE_IOCTL_SELECT_BUFFER) {
    // The next Mmap of this descriptor goes by this choice: 1 is a BAR, 2 a descriptor list, 3 a
    // contiguous buffer.
    d.select = request == QPCIE_IOCTL_SELECT_BAR ? 1 : request == QPCIE_IOCTL_SELECT_SG_LIST ? 2 : 3;
    d.selected = uint32_t(reinterpret_cast<uintptr_t>(arg));
    return 0;
  }
  if (request == QPCIE_IOCTL_SG_LOCK) {
    auto* l = static_cast<SgLock*>(arg);
    if (l->size == 0 || l->user_address == 0)
      return fail(EINVAL);
    SgBuffer sg;
    // The caller's own memory is used, not a copy. It has to stay alive until the list is
    // released, because transfers write straight into it.
    sg.user = reinterpret_cast<uint8_t*>(l->user_address);
    sg.size = l->size;
    // Rounds up, so one byte beyond a full page costs another descriptor of 32 bytes.
    const uint32_t pages = (l->size + kPageBytes - 1) / kPageBytes;
    sg.descriptors.assign(size_t(pages) * 32, 0);
    const uint32_t id = m_next_list++;
    sg.list_bus = kListBusBase + uint64_t(id) * 0x100000;
    l->list_id = id;
    l->list_bus_address = sg.list_bus;
    l->descriptor_count = pages;
    m_sg[id] = std::move(sg);
    return 0;
  }
  if (request == QPCIE_IOCTL_SG_RELEASE) {
    auto sg = m_sg.find(uint32_t(reinterpret_cast<uintptr_t>(arg)));
    if (sg == m_sg.end() || sg->second.released)
      return fail(EINVAL);
    // Engine lookups skip a released list, so a transfer that ends afterwards no longer touches
    // the caller's memory.
    sg->second.released = true;
    return 0;
  }
  if (request == QPCIE_IOCTL_SETUP_INTERRUPTS) {
    // Forgets an earlier clear, which would otherwise end the next wait at once.
    b->released = false;
    b->irq_setups++;
    return 0;
  }
  if (request == QPCIE_IOCTL_CLEAR_INTERRUPTS) {
    // Remembered even when nobody waits yet; the notification ends a wait already under way.
    b->released = true;
    b->clears++;
    Notify();
    return 0;
  }
  if (request == QPCIE_IOCTL_WAIT_INTERRUPTS) {
    auto* w = static_cast<InterruptWait*>(arg);
    // The kernel's wait: it ends with an interrupt or a clear.
    auto ready = [&] { return b->fail_interrupt_wait || b->released || !b->interrupts.empty(); };
    if (SimClock* sim = SimClock::Current()) {
      while (!ready()) {
        // Read while the lock is still held, so a change that slips in between the unlock and
        // WaitFor is noticed.
        const uint64_t seen = m_changes.load();
        // Gives simulated time a point to move to. Once it is reached, CompleteDue lands the
        // transfer and queues the interrupt that ends this loop.
        const uint64_t due = b->in_flight ? b->due_ns : UINT64_MAX;
        lock.unlock();
        sim->WaitFor(this, [&] { return m_changes.load() != seen; }, due);
        lock.lock();
        CompleteDue();
      }
    } else {
      m_interrupt.wait(lock, ready);
    }
    if (b->fail_interrupt_wait)
      return fail(EIO);
    // A clear goes before queued interrupts and is used up here: this wait reports status 0 and
    // the queue is left for the next one.
    if (b->released) {
      b->released = false;
      w->status = 0;
      return 0;
    }
    // One queued interrupt is taken per wait, even if the mask hides its bits: status 2 under mask
    // 1 returns 0.
    w->status = b->interrupts.front() & w->enabled_mask;
    w->second = 0;
    b->interrupts.pop_front();
    return 0;
  }
  return fail(ENOTTY);
}

void* FakeQPCIeDriver::Mmap(size_t length, int prot, int, int fd, off_t) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_fds.find(fd);
  if (it == m_fds.end()) {
    errno = EBADF;
    return MAP_FAILED;
  }
  Descriptor& d = it->second;
  Board& b = *m_boards.at(d.board);
  if (d.select == 1) {
    // Noted before the checks, so the protections of refused mappings are on record too.
    b.map_prot.push_back(prot);
    if (fail_bar_map || d.selected != 0 || length > kBar0Bytes) {
      errno = EIO;
      return MAP_FAILED;
    }
    return b.bar0.get();
  }
  if (d.select == 2) {
    m_sg_map_prot.push_back(prot);
    auto sg = m_sg.find(d.selected);
    if (sg == m_sg.end() || length > sg->second.descriptors.size()) {
      errno = EINVAL;
      return MAP_FAILED;
    }
    // The engine and the caller share these descriptors, so ownership bits written by one are seen
    // by the other.
    return sg->second.descriptors.data();
  }
  if (d.select == 3) {
    m_sg_map_prot.push_back(prot);
    auto buffer = m_contiguous.find(d.selected);
    if (buffer == m_contiguous.end() || buffer->second.released || length > buffer->second.memory.size()) {
      errno = EINVAL;
      return MAP_FAILED;
    }
    return buffer->second.memory.data();
  }
  errno = EINVAL;
  return MAP_FAILED;
}

// Nothing to undo: the mapped memory belongs to the board and buffer objects.
int FakeQPCIeDriver::Munmap(void*, size_t) { return 0; }

// The count is in elements of the set-up width, and so is the result. With width 4 and offset
// 0x100, a count of 3 reads 0x100, 0x104 and 0x108 and returns 3. A refused element ends the read
// with the number done before it.
ssize_t FakeQPCIeDriver::Read(int fd, void* buffer, size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_fds.find(fd);
  if (it == m_fds.end())
    return -1;
  CompleteDue();
  const AccessSetup& a = it->second.access;
  Board& b = *m_boards.at(it->second.board);
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t at = a.offset + i * a.width;
    if (a.space == kSpaceConfiguration) {
      if (at + a.width > sizeof b.config)
        return ssize_t(i);
      std::memcpy(out + i * a.width, reinterpret_cast<uint8_t*>(b.config) + at, a.width);
    } else if (a.width == 4) {
      // Accesses of 4 bytes go through the register model. Other widths reach the raw BAR memory
      // and bypass the device and user registers.
      uint32_t v = 0;
      if (!ReadBar0(b, at, &v))
        return ssize_t(i);
      std::memcpy(out + i * 4, &v, 4);
    } else {
      if (at + a.width > kBar0Bytes)
        return ssize_t(i);
      std::memcpy(out + i * a.width, reinterpret_cast<uint8_t*>(b.bar0.get()) + at, a.width);
    }
  }
  return ssize_t(count);
}

ssize_t FakeQPCIeDriver::Write(int fd, const void* buffer, size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_fds.find(fd);
  if (it == m_fds.end())
    return -1;
  CompleteDue();
  const AccessSetup& a = it->second.access;
  Board& b = *m_boards.at(it->second.board);
  auto* in = static_cast<const uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t at = a.offset + i * a.width;
    if (a.space == kSpaceConfiguration) {
      if (at + a.width > sizeof b.config)
        return ssize_t(i);
      std::memcpy(reinterpret_cast<uint8_t*>(b.config) + at, in + i * a.width, a.width);
    } else if (a.width == 4) {
      uint32_t v = 0;
      std::memcpy(&v, in + i * 4, 4);
      // May start or abort an engine before this call returns; a refused word ends the write with
      // a short count.
      if (!WriteBar0(b, at, v))
        return ssize_t(i);
    } else {
      if (at + a.width > kBar0Bytes)
        return ssize_t(i);
      std::memcpy(reinterpret_cast<uint8_t*>(b.bar0.get()) + at, in + i * a.width, a.width);
    }
  }
  return ssize_t(count);
}

// The modelled ranges are tried first, and what is left falls through to plain BAR memory, so the
// order of the tests decides which one answers.
bool FakeQPCIeDriver::ReadBar0(Board& b, uint64_t offset, uint32_t* value) {
  if (offset < uint64_t(kDeviceRegisterWords) * 4) {
    *value = b.regs[offset / 4];
    return true;
  }
  if (offset >= kP2pMarkerControl && offset < kP2pMarkerControl + 16) {
    *value = b.p2p[(offset - kP2pMarkerControl) / 4];
    return true;
  }
  if (offset >= kUserRegisters && offset + 4 <= kBar0Bytes) {
    // The board model counts its addresses from the start of the user registers.
    const uint32_t address = uint32_t(offset - kUserRegisters);
    if (b.user().ReadFails(address))
      return false;
    *value = b.user().Read(address);
    return true;
  }
  if (offset + 4 > kBar0Bytes)
    return false;
  std::memcpy(value, reinterpret_cast<uint8_t*>(b.bar0.get()) + offset, 4);
  return true;
}

bool FakeQPCIeDriver::WriteBar0(Board& b, uint64_t offset, uint32_t value) {
  if (offset < uint64_t(kDeviceRegisterWords) * 4) {
    const uint32_t word = uint32_t(offset / 4);
    // Refused before it is stored, so the register keeps its old value.
    if (word == b.fail_write_word)
      return false;
    const uint32_t old = b.regs[word];
    // Stored before the engines react, since EngineStarted reads the control word from here and a
    // completion clears its run bit.
    b.regs[word] = value;
    for (uint32_t e = 0; e < 4; ++e) {
      if (word != EngineBase(e) + kEngineControl)
        continue;
      // Engines react to a change of the run bit. Writing it again while it is set neither
      // restarts nor aborts.
      if (!(old & kEngineRun) && (value & kEngineRun))
        EngineStarted(b, e);
      else if ((old & kEngineRun) && !(value & kEngineRun))
        EngineAborted(b, e);
    }
    return true;
  }
  if (offset >= kP2pMarkerControl && offset < kP2pMarkerControl + 16) {
    b.p2p[(offset - kP2pMarkerControl) / 4] = value;
    // Keeps the history of the first word, whose earlier values would otherwise be overwritten.
    if (offset == kP2pMarkerControl)
      b.p2p_control_writes.push_back(value);
    return true;
  }
  if (offset >= kUserRegisters && offset + 4 <= kBar0Bytes) {
    const uint32_t address = uint32_t(offset - kUserRegisters);
    if (b.user().WriteFails(address))
      return false;
    b.user().Write(address, 0, value);
    return true;
  }
  if (offset + 4 > kBar0Bytes)
    return false;
  std::memcpy(reinterpret_cast<uint8_t*>(b.bar0.get()) + offset, &value, 4);
  return true;
}

// Engine 1 fills the buffer whose descriptor list it was given with the
// loaded stream (a running word counter once it is used up), stops and
// raises interrupt bit 1, once the link carried it. Other engines only run.
void FakeQPCIeDriver::EngineStarted(Board& b, uint32_t engine) {
  uint32_t* e = &b.regs[EngineBase(engine)];
  e[kEngineStatus] = 0;
  // Scatter-gather with neither direction bit set selects the ring mode, which works through the
  // descriptors at once and skips the hold and link delay below.
  if ((e[kEngineControl] & kEngineScatterGather) && !(e[kEngineControl] & (kEngineSgToHost | kEngineSgToDevice))) {
    if (b.never_complete)
      e[kEngineStatus] = b.engine_error_bits;
    else
      RingStarted(b, engine);
    return;
  }
  // Delivers the late interrupt of a transfer aborted earlier, so the restarted engine sees one
  // that is not its own.
  if (engine == 1 && b.race_pending) {
    b.race_pending = false;
    b.interrupts.push_back(2);
    Notify();
  }
  if (engine != 1 || b.never_complete)
    return;
  // The run bit stays set and nothing lands until AllowCompletions replays this start or an abort
  // drops it.
  if (b.completions == 0) {
    b.held = true;
    return;
  }
  if (b.completions > 0)
    --b.completions;
  // A 32-bit length keeps the product below within 64 bits. At 1000000000 bytes per second, 4096
  // bytes are due after 4096 ns.
  const uint64_t bytes = e[kEngineLength];
  if (SimClock::Current() && b.link_bytes_per_s != 0) {
    b.in_flight = true;
    b.due_ns = zyn::clock().NowNs() + bytes * 1000000000ull / b.link_bytes_per_s;
    Notify(); // the interrupt wait takes the new deadline
    return;
  }
  // Otherwise the transfer ends inside the register write that started it.
  EngineCompleted(b);
}

// There is no timer: transfers land when a call gets here after their due time. The caller holds
// m_mutex.
void FakeQPCIeDriver::CompleteDue() {
  const uint64_t now = zyn::clock().NowNs();
  for (auto& b : m_boards)
    if (b->in_flight && b->due_ns <= now)
      EngineCompleted(*b);
}

void FakeQPCIeDriver::EngineCompleted(Board& b) {
  // Cleared first, so CompleteDue cannot finish the same transfer twice.
  b.in_flight = false;
  uint32_t* e = &b.regs[EngineBase(1)];
  const uint64_t list = uint64_t(e[kEngineDestinationLow]) | (uint64_t(e[kEngineDestinationHigh]) << 32);
  // If no live list has this address, no data moves, but the engine still stops and raises its
  // interrupt.
  SgBuffer* sg = nullptr;
  for (auto& kv : m_sg)
    if (!kv.second.released && kv.second.list_bus == list)
      sg = &kv.second;
  if (sg && !b.no_data && b.source) {
    b.source(sg->user, std::min(e[kEngineLength], sg->size));
  } else if (sg && !b.no_data) {
    const uint32_t bytes = std::min(e[kEngineLength], sg->size);
    // What the stream still holds goes first and the counter fills the rest: with 100 bytes left
    // and 256 wanted, 156 come from the counter.
    const size_t from_stream = std::min<size_t>(bytes, b.stream.size() - b.stream_at);
    if (from_stream != 0)
      std::memcpy(sg->user, b.stream.data() + b.stream_at, from_stream);
    b.stream_at += from_stream;
    // Writes 32-bit words, low byte first. Position 1028 begins word 257, which gives the bytes 1,
    // 1, 0, 0. The position carries on across transfers.
    for (uint32_t i = uint32_t(from_stream); i < bytes; ++i, ++b.counter_bytes)
      sg->user[i] = uint8_t((b.counter_bytes / 4) >> (8 * (b.counter_bytes % 4)));
  }
  b.transfers++;
  // Dropping the run bit lets the next write that sets it count as a new start.
  e[kEngineControl] &= ~kEngineRun;
  e[kEngineStatus] = kEngineStoppedCleanly | b.engine_error_bits;
  b.interrupts.push_back(2);
  Notify();
}

// A ring engine goes from its next descriptor while the engine owns it
// (bit 0 of word +0 clear), up to the one with the stop flag: device to
// host it fills pages from the loaded stream (the last one marked 0x40),
// host to device it collects them. A start without bit 23 begins at the
// first descriptor.
void FakeQPCIeDriver::RingStarted(Board& b, uint32_t engine) {
  uint32_t* e = &b.regs[EngineBase(engine)];
  const bool to_host = (e[kEngineSourcePort] & 0xF) != 0;
  // The list address sits on the host's side of the transfer: destination words when filling,
  // source words when collecting.
  const uint32_t low = to_host ? kEngineDestinationLow : kEngineSourceLow;
  const uint64_t list = uint64_t(e[low]) | (uint64_t(e[low + 1]) << 32);
  SgBuffer* sg = nullptr;
  for (auto& kv : m_sg)
    if (!kv.second.released && kv.second.list_bus == list)
      sg = &kv.second;
  // With bit 23 set the engine resumes where the last run stopped.
  if (!(e[kEngineControl] & 0x800000))
    b.ring_at[engine] = 0;
  // Zero without a live list, in which case the engine simply stops. It also limits a run to one
  // lap of the ring.
  const uint32_t count = sg ? uint32_t(sg->descriptors.size() / 32) : 0;
  for (uint32_t step = 0; step < count; ++step) {
    const uint32_t i = b.ring_at[engine] % count;
    uint32_t d[3];
    std::memcpy(d, sg->descriptors.data() + size_t(i) * 32, sizeof d);
    // The host has not handed this descriptor back, so its page must not be touched.
    if (d[0] & 1)
      break;
    uint8_t* page = sg->user + size_t(i) * kPageBytes;
    if (to_host) {
      const size_t n = std::min<size_t>(kPageBytes, b.stream.size() - b.stream_at);
      // An empty stream leaves the descriptor with the engine, ready for a later start.
      if (n == 0)
        break;
      std::memcpy(page, b.stream.data() + b.stream_at, n);
      b.stream_at += n;
      // The length goes above bit 8 and the low byte is kept: 4096 bytes are stored as 0x100000
      // plus that byte.
      d[1] = uint32_t(n << 8) | (d[1] & 0xFF);
      d[0] = 1 | (b.stream_at == b.stream.size() ? 0x40 : 0) | (b.engine_error_bits ? 0x20 : 0);
    } else {
      const uint32_t n = std::min(d[1] >> 8, kPageBytes);
      b.sink[engine].insert(b.sink[engine].end(), page, page + n);
      // Stays set once a descriptor with the end flag has been collected.
      b.sink_ended[engine] = b.sink_ended[engine] || (d[2] & 0x04);
      d[0] = 1;
    }
    // Written back after the page, which hands the descriptor to the host with its data in place.
    std::memcpy(sg->descriptors.data() + size_t(i) * 32, d, sizeof d);
    b.ring_at[engine] = (i + 1) % count;
    b.transfers++;
    // An injected error stops the run after this descriptor, as the stop flag does.
    if ((d[2] & 0x10) || b.engine_error_bits)
      break;
  }
  // No interrupt is queued here, unlike at the end of an engine 1 transfer; the host has to read
  // the status or the descriptors.
  e[kEngineControl] &= ~kEngineRun;
  e[kEngineStatus] = kEngineStoppedCleanly | b.engine_error_bits;
}

void FakeQPCIeDriver::EngineAborted(Board& b, uint32_t engine) {
  uint32_t* e = &b.regs[EngineBase(engine)];
  // The status stays 0, so a caller polling for the stop does not see it.
  if (b.never_stops) {
    e[kEngineStatus] = 0;
    return;
  }
  // Forgets a held or travelling transfer, so it cannot write into the host's memory after the
  // abort.
  if (engine == 1)
    b.held = b.in_flight = false;
  e[kEngineStatus] = kEngineStoppedCleanly | b.engine_error_bits;
  b.aborts++;
  // Plays a completion that crosses with the abort: its interrupt arrives although the transfer
  // was stopped.
  if (engine == 1 && b.race_abort) {
    b.interrupts.push_back(2);
    Notify();
  }
  // Saves that interrupt for the next start of engine 1 instead.
  if (engine == 1 && b.race_past_restart)
    b.race_pending = true;
}

ScopedQPCIeLockNames::ScopedQPCIeLockNames(const std::string& prefix) {
  // The process id keeps test processes that run side by side from sharing the semaphore and the
  // memory.
  const std::string base = "/" + prefix + "_" + std::to_string(getpid());
  m_sem = base + "_sem";
  m_shm = base + "_shm";
  zyn::SetQPCIeLockNames(m_sem, m_shm);
}

void ScopedQPCIeLockNames::End() {
  // Makes a second call harmless, so names already given up are not unlinked again.
  if (m_ended)
    return;
  m_ended = true;
  // The library lets go of the locks before their names are removed from the system.
  zyn::QPCIe_Uninit();
  sem_unlink(m_sem.c_str());
  shm_unlink(m_shm.c_str());
  zyn::SetQPCIeLockNames("", "");
}

} // namespace zyntest
