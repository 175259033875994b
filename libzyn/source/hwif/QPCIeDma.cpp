// DMA buffers, DMA engines and interrupts of the QuickPCIe access library.
#include "ZYNClock.h"
#include "hwif/PCIeSystem.h"
#include "hwif/QPCIeLibraryState.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zyn {
namespace qpcie {
namespace {

// Undoes one buffer and blanks the entry; a null user is what marks a registry slot as free. Kind
// 0 is memory mapped from the driver, the other kind is memory from LockUserPages. Callers passing
// a registry slot hold registry_mutex, while a local entry needs no lock. A failed release clears
// *ok but does not stop the clean-up.
void ReleaseEntry(Board* b, RegistryEntry& e, bool through_driver, bool* ok) {
  const void* id = reinterpret_cast<void*>(uintptr_t(e.id));
  if (e.kind == 0) {
    // The driver's memory: unmapped and given back, never freed here.
    if (through_driver && b && b->fd >= 0) {
      BufferLock query{};
      query.id = e.id;
      pcie_system().Ioctl(b->fd, QPCIE_IOCTL_QUERY_BUFFER, &query);
      pcie_system().Munmap(e.user, e.user_bytes);
      if (pcie_system().Ioctl(b->fd, QPCIE_IOCTL_RELEASE_BUFFER, const_cast<void*>(id)) < 0 && ok)
        *ok = false;
    }
    e = RegistryEntry{};
    return;
  }
  if (through_driver && b && b->fd >= 0) {
    // The list mapping goes first, then the driver's lock on the pages, and the memory is freed
    // last. Freed earlier, the pages could be reused while still locked for the board.
    if (e.info.descriptors)
      pcie_system().Munmap(e.info.descriptors, e.descriptor_bytes);
    if (pcie_system().Ioctl(b->fd, QPCIE_IOCTL_SG_RELEASE, const_cast<void*>(id)) < 0 && ok)
      *ok = false;
  }
  std::free(e.user);
  e = RegistryEntry{};
}

void* InterruptThread(void* board) {
  Board* b = static_cast<Board*>(board);
  while (b->irq_running.load()) {
    InterruptWait wait{0, 0, b->irq_mask, 0};
    if (pcie_system().Ioctl(b->fd, QPCIE_IOCTL_WAIT_INTERRUPTS, &wait) < 0) {
      // The waiters learn at once; retrying a failing driver would spin.
      pthread_mutex_lock(&b->mutex);
      // Set under the mutex so that QPCIe_WaitForInterrupt cannot find the flag clear and go to
      // sleep after the broadcast has passed.
      b->irq_failed = true;
      zyn::NoteWoke(&b->cond);
      pthread_cond_broadcast(&b->cond);
      pthread_mutex_unlock(&b->mutex);
      return nullptr;
    }
    if (wait.status == 0)
      continue;
    // Handlers run with the mutex held, so a slot cannot be changed while it is being called. A
    // slow handler therefore delays waiters and registration calls too.
    pthread_mutex_lock(&b->mutex);
    for (uint32_t bit = 0; bit < 32; ++bit) {
      if (!(wait.status & (1u << bit)))
        continue;
      for (const Board::Slot& slot : b->callbacks[bit])
        if (slot.handler)
          slot.handler(wait.status, wait.second, slot.user);
      // Counts pile up while nobody waits, so an interrupt that comes before
      // QPCIe_WaitForInterrupt is called still satisfies it.
      b->counters[bit]++;
    }
    zyn::NoteWoke(&b->cond);
    pthread_cond_broadcast(&b->cond);
    pthread_mutex_unlock(&b->mutex);
  }
  return nullptr;
}

} // namespace

static std::string LockName(uint32_t board, uint32_t engine) {
  char name[48];
  std::snprintf(name, sizeof name, "dma_lock.%u.%u", board, engine);
  return name;
}

// The locks object is made by QPCIe_InitExt; without it no engine can be taken. An int thrown by
// it counts as a refusal.
bool TakeEngineLock(uint32_t board, uint32_t engine) {
  LibraryState& s = state();
  if (!s.locks)
    return false;
  try {
    return s.locks->lock(LockName(board, engine).c_str());
  } catch (int) {
    return false;
  }
}

bool HoldsEngineLock(uint32_t board, uint32_t engine) {
  LibraryState& s = state();
  if (!s.locks)
    return false;
  try {
    return s.locks->is_mylock(LockName(board, engine).c_str());
  } catch (int) {
    return false;
  }
}

void ReleaseEngineLock(uint32_t board, uint32_t engine) {
  LibraryState& s = state();
  if (!s.locks)
    return;
  try {
    s.locks->unlock(LockName(board, engine).c_str());
  } catch (int) {
  }
}

bool ReadWord(uint32_t board, uint32_t word, uint32_t* value) {
  return QPCIe_ReadDeviceRegister(board, word, value, 1) == kQPCIeOk;
}
bool WriteWord(uint32_t board, uint32_t word, uint32_t value) {
  return QPCIe_WriteDeviceRegister(board, word, &value, 1) == kQPCIeOk;
}

// Sets *out and returns 0, or returns a code and leaves *out alone. The limit b->engines is filled
// by QPCIe_ReadDeviceInfo, so the DMA calls depend on that having run. With 2 engines, 0 and 1
// pass.
int CheckEngine(uint32_t board, uint32_t engine, Board** out) {
  int code = 0;
  if (board >= state().boards.size())
    return kQPCIeInvalid;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  if (engine >= b->engines)
    return kQPCIeInvalid;
  *out = b;
  return 0;
}

// QPCIe_InitExt calls this before it opens the board. The ids date from before the new descriptor,
// so the driver is not asked about them; locked user memory is still freed.
void ForgetBoardBuffers(uint32_t board) {
  LibraryState& s = state();
  std::lock_guard<std::mutex> guard(s.registry_mutex);
  for (RegistryEntry& e : s.registry)
    if (e.user && e.board == board)
      ReleaseEntry(nullptr, e, false, nullptr);
}

// Must run while the board's descriptor is open, or the driver is not told. One failed release
// makes the result false but the remaining buffers are still released.
bool ReleaseBoardBuffers(uint32_t board) {
  LibraryState& s = state();
  Board* b = board < s.boards.size() ? s.boards[board].get() : nullptr;
  bool ok = true;
  std::lock_guard<std::mutex> guard(s.registry_mutex);
  for (RegistryEntry& e : s.registry)
    if (e.user && e.board == board)
      ReleaseEntry(b, e, true, &ok);
  return ok;
}

} // namespace qpcie

using namespace qpcie;

namespace {

Board* KnownBoard(uint32_t board) {
  LibraryState& s = state();
  return board < s.boards.size() && s.boards[board]->fd >= 0 ? s.boards[board].get() : nullptr;
}

} // namespace

// Gets a contiguous buffer in three steps: lock it, select it by id, map it. Returns -1 for bad
// arguments or a closed board, an errno value when the driver fails, and 0 with all three outputs
// set; on failure they are left alone.
int plda_pcie_lib_lockbuf(uint32_t board, uint32_t size, void** user, uint64_t* bus, uint32_t* id) {
  Board* b = KnownBoard(board);
  if (!b || !user || !bus || !id)
    return -1;
  BufferLock lock{};
  lock.size = size;
  if (pcie_system().Ioctl(b->fd, QPCIE_IOCTL_LOCK_BUFFER, &lock) < 0)
    return errno ? errno : EIO;
  void* memory = MAP_FAILED;
  // The mapping is made at offset 0 for any buffer, so the select request just before it is what
  // tells the driver which one is meant.
  if (pcie_system().Ioctl(b->fd, QPCIE_IOCTL_SELECT_BUFFER, reinterpret_cast<void*>(uintptr_t(lock.id))) == 0)
    memory = pcie_system().Mmap(size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd, 0);
  if (memory == MAP_FAILED) {
    const int e = errno ? errno : EIO;
    pcie_system().Ioctl(b->fd, QPCIE_IOCTL_RELEASE_BUFFER, reinterpret_cast<void*>(uintptr_t(lock.id)));
    return e;
  }
  *user = memory;
  *bus = lock.bus_address;
  *id = lock.id;
  return 0;
}

// Locks the caller's own memory and maps the descriptor list made for it. The memory stays the
// caller's, who must release the list by its id before freeing it.
int plda_pcie_lib_sglockbuf(uint32_t board, void* user, uint32_t size, uint64_t* list_bus, uint32_t* list_id,
                            uint32_t* descriptor_count, void** descriptors) {
  Board* b = KnownBoard(board);
  if (!b || !user || !list_bus || !list_id || !descriptor_count || !descriptors)
    return -1;
  SgLock lock{};
  lock.user_address = reinterpret_cast<uint64_t>(user);
  lock.size = size;
  lock.flags = 1;
  if (pcie_system().Ioctl(b->fd, QPCIE_IOCTL_SG_LOCK, &lock) < 0)
    return errno ? errno : EIO;
  void* list = MAP_FAILED;
  // A descriptor is 32 bytes, so 3 of them map 96. An empty list takes the failure path, where the
  // lock is given back.
  if (lock.descriptor_count != 0 &&
      pcie_system().Ioctl(b->fd, QPCIE_IOCTL_SELECT_SG_LIST, reinterpret_cast<void*>(uintptr_t(lock.list_id))) == 0)
    list = pcie_system().Mmap(size_t(lock.descriptor_count) * 32, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd, 0);
  if (list == MAP_FAILED) {
    const int e = errno ? errno : EIO;
    pcie_system().Ioctl(b->fd, QPCIE_IOCTL_SG_RELEASE, reinterpret_cast<void*>(uintptr_t(lock.list_id)));
    return e;
  }
  *list_bus = lock.list_bus_address;
  *list_id = lock.list_id;
  *descriptor_count = lock.descriptor_count;
  *descriptors = list;
  return 0;
}

// Claims the bits of mask, sets them up in the driver and starts the thread if the board has none.
// Any bit already claimed refuses the whole call: with irq_mask 0x2, a mask of 0x3 returns -1.
int plda_lib_setupinterrupt(uint32_t board, uint32_t method, uint32_t first, uint32_t second, uint32_t mask) {
  Board* b = KnownBoard(board);
  if (!b || (b->irq_mask & mask))
    return -1;
  b->irq_mask |= mask;
  InterruptSetup setup{method, 2, 0, second, 0xFFFFFFFF, mask, first};
  if (pcie_system().Ioctl(b->fd, QPCIE_IOCTL_SETUP_INTERRUPTS, &setup) < 0) {
    b->irq_mask &= ~mask;
    return errno ? errno : EIO;
  }
  if (!b->irq_thread.joinable()) {
    b->irq_failed = false;
    // Raised before the thread starts; InterruptThread tests it on entry and would otherwise
    // return at once.
    b->irq_running.store(true);
    if (!b->irq_thread.create(&InterruptThread, b)) {
      b->irq_running.store(false);
      pcie_system().Ioctl(b->fd, QPCIE_IOCTL_CLEAR_INTERRUPTS, reinterpret_cast<void*>(uintptr_t(mask)));
      std::memset(b->callbacks, 0, sizeof b->callbacks);
      b->irq_mask = 0;
      return -1;
    }
  }
  return 0;
}

int plda_lib_clearinterrupt_mask(uint32_t board, uint32_t mask) {
  LibraryState& s = state();
  if (board >= s.boards.size())
    return -1;
  Board& b = *s.boards[board];
  int rc = 0;
  if (b.irq_thread.joinable()) {
    // Lowered before the driver call: a thread released from its wait must find the flag down, or
    // it would go back and wait again.
    b.irq_running.store(false);
    // Also releases the thread waiting in the driver.
    if (b.fd >= 0 &&
        pcie_system().Ioctl(b.fd, QPCIE_IOCTL_CLEAR_INTERRUPTS, reinterpret_cast<void*>(uintptr_t(mask))) < 0)
      rc = errno ? errno : EIO;
    b.irq_thread.close();
  }
  b.irq_running.store(false);
  b.irq_mask &= ~mask;
  return rc;
}

namespace {

// Page-aligned memory of `bytes` locked for scatter-gather DMA as `size`
// bytes, its descriptor list mapped; `pages` descriptors exactly when
// given, else at most one per page. 0 or the code.
int LockUserPages(Board* b, uint32_t board, size_t bytes, uint32_t size, uint32_t pages, RegistryEntry& e,
                  SgLock& lock) {
  void* memory = nullptr;
  if (posix_memalign(&memory, kPageBytes, bytes) != 0)
    return kQPCIeNoBuffer;
  std::memset(memory, 0, bytes);
  void* descriptors = nullptr;
  lock = SgLock{};
  if (plda_pcie_lib_sglockbuf(board, memory, size, &lock.list_bus_address, &lock.list_id, &lock.descriptor_count,
                              &descriptors) != 0) {
    std::free(memory);
    return kQPCIeNoBuffer;
  }
  // The entry is filled before the count is checked, so that ReleaseEntry can undo lock, mapping
  // and memory in one call.
  e.user = memory;
  e.kind = 1;
  e.board = board;
  e.user_bytes = bytes;
  e.id = lock.list_id;
  e.descriptor_bytes = size_t(lock.descriptor_count) * 32;
  e.info.descriptors = descriptors;
  const uint32_t most = uint32_t(bytes / kPageBytes);
  // For 12288 bytes most is 3. With pages 0, a list of 3 descriptors passes and 4 gives
  // kQPCIeNoBuffer. With pages 3, any other count gives kQPCIeInvalid; QPCIe_RegisterP2P relies on
  // this when it writes that many descriptors.
  if (pages ? lock.descriptor_count != pages : lock.descriptor_count > most) {
    ReleaseEntry(b, e, true, nullptr);
    return pages ? kQPCIeInvalid : kQPCIeNoBuffer;
  }
  return kQPCIeOk;
}

// A full registry could never release the buffer again: it is given back.
int TakeRegistryEntry(Board* b, RegistryEntry& e, void** user, S_SGDmaBufInfo* info) {
  LibraryState& s = state();
  std::lock_guard<std::mutex> guard(s.registry_mutex);
  for (RegistryEntry& slot : s.registry) {
    if (!slot.user) {
      slot = e;
      *info = e.info;
      *user = e.user;
      return kQPCIeOk;
    }
  }
  ReleaseEntry(b, e, true, nullptr);
  return kQPCIeNoBuffer;
}

} // namespace

int QPCIe_AllocateBuffer(uint32_t board, uint32_t size, void** user, S_DmaBufInfo* info) {
  if (board >= state().boards.size() || size == 0 || !user || !info)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  void* memory = nullptr;
  uint64_t bus = 0;
  uint32_t id = 0;
  if (plda_pcie_lib_lockbuf(board, size, &memory, &bus, &id) != 0)
    return kQPCIeNoBuffer;
  RegistryEntry e;
  e.user = memory;
  e.kind = 0;
  e.board = board;
  e.id = id;
  e.user_bytes = size;
  // The buffer's own bus address goes in the field that holds the list's address for
  // scatter-gather buffers, so QPCIe_ProgramDmaEngine reads one field for both kinds.
  e.info = S_SGDmaBufInfo{size, memory, 0, bus, 0, nullptr};
  S_SGDmaBufInfo taken{};
  if (int rc = TakeRegistryEntry(b, e, user, &taken))
    return rc;
  *info = S_DmaBufInfo{size, memory, bus};
  return kQPCIeOk;
}

int QPCIe_AllocateBuffer(uint32_t board, uint32_t size, void** user, uint32_t descriptor_flag, S_SGDmaBufInfo* info) {
  if (board >= state().boards.size() || size == 0 || !user || !info)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  // Rounded up to whole pages: 5000 becomes 8192. LockUserPages still tells the driver the size
  // asked for.
  const size_t bytes = (size_t(size) + kPageBytes - 1) / kPageBytes * kPageBytes;
  RegistryEntry e;
  SgLock lock;
  if (int rc = LockUserPages(b, board, bytes, size, 0, e, lock))
    return rc;
  e.info = S_SGDmaBufInfo{size, e.user, descriptor_flag, lock.list_bus_address, lock.descriptor_count,
                          e.info.descriptors};
  if (descriptor_flag) {
    // A descriptor is eight 32-bit words, and the flag is bit 0 of its second one.
    auto* words = static_cast<volatile uint32_t*>(e.info.descriptors);
    for (uint32_t i = 0; i < lock.descriptor_count; ++i)
      words[i * 8 + 1] |= 1u;
  }
  return TakeRegistryEntry(b, e, user, info);
}

// Builds a ring of descriptors that lead to the given addresses. It locks count pages of its own
// to get a list of exactly that length, then rewrites the descriptors. QPCIe_ReleaseBuffer
// releases the result like any other buffer.
int QPCIe_RegisterP2P(uint32_t board, uint32_t count, const uint32_t* sizes, const uint64_t* addresses,
                      uint32_t descriptor_flag, void** user, S_SGDmaBufInfo* info, uint32_t address_mode) {
  // One page per descriptor; a list of more pages than 65536 is no list.
  if (board >= state().boards.size() || count == 0 || count > 65536 || !sizes || !addresses || !user || !info)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  const size_t bytes = size_t(count) * kPageBytes;
  RegistryEntry e;
  SgLock lock;
  if (int rc = LockUserPages(b, board, bytes, uint32_t(bytes), count, e, lock))
    return rc;
  auto* words = static_cast<volatile uint32_t*>(e.info.descriptors);
  for (uint32_t i = 0; i < count; ++i) {
    volatile uint32_t* d = words + size_t(i) * 8;
    const uint32_t flags = (descriptor_flag ? 1u : 0u) | (address_mode == 0 ? 0x10u : 0u);
    // The size sits above eight bits of flags, which leaves it 24 bits. Size 4096 with
    // descriptor_flag set and address_mode 0 gives 0x100011.
    d[1] = (sizes[i] << 8) | flags;
    // Each descriptor leads to the next, the last back to the first.
    const uint64_t next = lock.list_bus_address + uint64_t((i + 1) % count) * 32;
    d[2] = uint32_t(next) & ~0x1Fu;
    d[3] = uint32_t(next >> 32);
    // Mode 1 redirects all descriptors. In other modes the odd ones keep words 6 and 7 as they
    // were, and their entries in addresses are not used.
    if (address_mode == 1 || i % 2 == 0) {
      d[6] = uint32_t(addresses[i]);
      d[7] = uint32_t(addresses[i] >> 32);
    }
  }
  e.info = S_SGDmaBufInfo{uint32_t(bytes), e.user, descriptor_flag, lock.list_bus_address, count, e.info.descriptors};
  return TakeRegistryEntry(b, e, user, info);
}

// user must be the address the allocation returned, not one inside the buffer. An address that is
// not registered returns kQPCIeOk, so a second release does nothing; a buffer of another board
// stays in place and gives kQPCIeFailure.
int QPCIe_ReleaseBuffer(uint32_t board, void* user) {
  if (board >= state().boards.size() || !user)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  LibraryState& s = state();
  std::lock_guard<std::mutex> guard(s.registry_mutex);
  for (RegistryEntry& e : s.registry) {
    if (e.user != user)
      continue;
    if (e.board != board)
      return kQPCIeFailure;
    bool ok = true;
    ReleaseEntry(b, e, true, &ok);
    return ok ? kQPCIeOk : kQPCIeFailure;
  }
  return kQPCIeOk;
}

// Points an engine at a registered buffer; QPCIe_StartDmaTransfer then gives the length and sets
// it running. With direction 1 the host buffer is the destination, with other values the source.
// On success the engine lock is still held, and QPCIe_AbortDmaTransfer gives it up.
int QPCIe_ProgramDmaEngine(uint32_t board, uint32_t engine, uint32_t direction, void* user, uint32_t interface_code,
                           uint64_t device_address, const S_DmaTrsfParam* params) {
  Board* b = nullptr;
  if (!user || interface_code > 8)
    return kQPCIeInvalid;
  if (int rc = CheckEngine(board, engine, &b))
    return rc;
  if (!TakeEngineLock(board, engine))
    return kQPCIeFailure;
  const uint32_t base = EngineBase(engine);
  uint32_t ports[2];
  if (QPCIe_ReadDeviceRegister(board, base + kEngineSourcePort, ports, 2) != kQPCIeOk)
    return kQPCIeNotOpen;
  if (params) {
    ports[0] = (ports[0] & ~0x0FFF0000u) | (uint32_t(params->source & 0xFFF) << 16);
    ports[1] = (ports[1] & ~0x0FFF0000u) | (uint32_t(params->destination & 0xFFF) << 16);
    if (QPCIe_WriteDeviceRegister(board, base + kEngineSourcePort, ports, 2) != kQPCIeOk)
      return kQPCIeFailure;
  }
  const uint32_t host = direction == 1 ? ports[1] & 0xF : ports[0] & 0xF;
  const uint32_t other = direction == 1 ? ports[0] & 0xF : ports[1] & 0xF;
  // The low four bits of a port word must be 0 on the host side and 4 to 11 on the other, so a
  // direction that does not fit the engine's ports is refused.
  if (host != 0 || other < 4 || other > 11)
    return kQPCIeInvalid;
  uint64_t bus = 0;
  bool contiguous = false;
  {
    LibraryState& s = state();
    std::lock_guard<std::mutex> guard(s.registry_mutex);
    const RegistryEntry* found = nullptr;
    for (const RegistryEntry& e : s.registry)
      if (e.user == user)
        found = &e;
    if (!found)
      return kQPCIeInvalid;
    if (found->board != board)
      return kQPCIeFailure;
    bus = found->info.list_bus_address;
    contiguous = found->kind == 0;
  }
  uint32_t control = 0;
  if (!ReadWord(board, base + kEngineControl, &control))
    return kQPCIeFailure;
  // Bits 0 to 13 hold run, pause, scatter-gather and the three fields that QPCIe_StartDmaTransfer
  // ORs in. Left standing, old values would mix with the new ones.
  control &= ~0x3FFFu;
  if (!contiguous) {
    control &= ~(0x1Fu << 24);
    control |= kEngineScatterGather | (direction == 1 ? kEngineSgToHost : kEngineSgToDevice);
  }
  if (!WriteWord(board, base + kEngineControl, control))
    return kQPCIeFailure;
  const uint32_t host_low = direction == 1 ? kEngineDestinationLow : kEngineSourceLow;
  const uint32_t other_low = direction == 1 ? kEngineSourceLow : kEngineDestinationLow;
  uint32_t host_words[2] = {uint32_t(bus), uint32_t(bus >> 32)};
  if (QPCIe_WriteDeviceRegister(board, base + host_low, host_words, 2) != kQPCIeOk)
    return kQPCIeFailure;
  if (interface_code != 8) {
    uint32_t other_words[2] = {uint32_t(device_address), uint32_t(device_address >> 32)};
    if (QPCIe_WriteDeviceRegister(board, base + other_low, other_words, 2) != kQPCIeOk)
      return kQPCIeFailure;
  }
  return kQPCIeOk;
}

// The limits match the widths of the control fields: four bits at 4, three at 8, two at 12. Values
// 1, 2 and 3 add 0x3211, run bit included. The length goes in before the run bit.
int QPCIe_StartDmaTransfer(uint32_t board, uint32_t engine, uint32_t length, uint32_t a, uint32_t b_, uint32_t c) {
  if (a >= 16 || b_ >= 8 || c >= 4)
    return kQPCIeInvalid;
  Board* b = nullptr;
  if (int rc = CheckEngine(board, engine, &b))
    return rc;
  const uint32_t base = EngineBase(engine);
  uint32_t control = 0;
  if (!WriteWord(board, base + kEngineLength, length) || !ReadWord(board, base + kEngineControl, &control))
    return kQPCIeFailure;
  control |= (a << 4) | (b_ << 8) | (c << 12) | kEngineRun;
  return WriteWord(board, base + kEngineControl, control) ? kQPCIeOk : kQPCIeFailure;
}

int QPCIe_PauseResumeDmaTransfer(uint32_t board, uint32_t engine, int pause) {
  Board* b = nullptr;
  if (int rc = CheckEngine(board, engine, &b))
    return rc;
  const uint32_t base = EngineBase(engine);
  uint32_t control = 0, status = 0;
  if (!ReadWord(board, base + kEngineControl, &control))
    return kQPCIeFailure;
  control = pause ? control | kEnginePause : control & ~kEnginePause;
  if (!WriteWord(board, base + kEngineControl, control))
    return kQPCIeFailure;
  if (pause) {
    if (!ReadWord(board, base + kEngineStatus, &status))
      return kQPCIeFailure;
    if (status & kEngineErrorBits)
      return kQPCIeEngineError;
  }
  return kQPCIeOk;
}

// Stops the engine if it runs and gives up its lock. Once the engine number has been accepted, the
// lock is released on all paths, errors included.
int QPCIe_AbortDmaTransfer(uint32_t board, uint32_t engine) {
  Board* b = nullptr;
  if (int rc = CheckEngine(board, engine, &b))
    return rc;
  int rc = kQPCIeOk;
  if (!(b->irq_mask & (1u << engine))) {
    rc = kQPCIeInvalid;
  } else {
    const uint32_t base = EngineBase(engine);
    uint32_t control = 0, status = 0;
    if (!ReadWord(board, base + kEngineControl, &control)) {
      rc = kQPCIeFailure;
    } else if (control & kEngineRun) {
      // With the run bit gone, the status must show bit 6 and no error bit: 0x40 is a clean stop,
      // 0x48 an engine error.
      if (!WriteWord(board, base + kEngineControl, control & ~kEngineRun) ||
          !ReadWord(board, base + kEngineStatus, &status))
        rc = kQPCIeFailure;
      else if (!(status & kEngineStoppedCleanly) || (status & kEngineErrorBits))
        rc = kQPCIeEngineError;
    }
  }
  ReleaseEngineLock(board, engine);
  return rc;
}

// Looks at fewer bits than pause and abort do: status 0x8 is an error there but not here. A bad
// board or a failed read also gives a non-zero code.
int IsDmaEngineError(uint32_t board, uint32_t engine) {
  Board* b = nullptr;
  if (int rc = CheckEngine(board, engine, &b))
    return rc;
  uint32_t status = 0;
  if (!ReadWord(board, EngineBase(engine) + kEngineStatus, &status))
    return kQPCIeFailure;
  return status & kEngineFatalBits ? kQPCIeEngineError : kQPCIeOk;
}

int QPCIe_SetupInterrupts(uint32_t board, uint32_t method, uint32_t first, uint32_t second) {
  int code = 0;
  if (board >= state().boards.size())
    return kQPCIeInvalid;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  if (plda_lib_setupinterrupt(board, method, first, second, 0xFFFFFFFF) != 0)
    return kQPCIeFailure;
  // The board is enabled last, when the driver and the thread are ready for what it sends.
  if (WriteWord(board, kInterruptEnableRegister, 0xFFFFFFFF))
    return kQPCIeOk;
  // A failed set-up leaves the board's interrupts free for the next one.
  plda_lib_clearinterrupt_mask(board, 0xFFFFFFFF);
  return kQPCIeFailure;
}

// Waits on one bit, the lowest set in mask: 0x6 waits for bit 1. Success takes one from that bit's
// counter, so a counted interrupt satisfies one wait. With ms 0 there is no limit.
int QPCIe_WaitForInterrupt(uint32_t board, uint32_t mask, uint32_t ms) {
  if (board >= state().boards.size() || mask == 0)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  const uint32_t bit = uint32_t(__builtin_ctz(mask));
  // Without a limit the wait goes on in slices of the library clock.
  const uint64_t slice_ns = 1000ull * 1000000ull;
  uint64_t deadline = clock().NowNs() + (ms ? uint64_t(ms) * 1000000ull : slice_ns);
  pthread_mutex_lock(&b->mutex);
  int rc = kQPCIeTimeout;
  for (;;) {
    // The counter is tested before the failure flags, so interrupts counted before the thread
    // ended are still delivered.
    if (b->counters[bit] > 0) {
      b->counters[bit]--;
      rc = kQPCIeOk;
      break;
    }
    if (b->irq_failed || !b->irq_running.load()) {
      rc = kQPCIeFailure;
      break;
    }
    // A timeout counts once the library clock has reached the deadline too; other wake-ups test
    // again.
    if (clock().CondWaitUntil(&b->cond, &b->mutex, deadline) == ETIMEDOUT && clock().NowNs() >= deadline) {
      if (ms)
        break;
      deadline = clock().NowNs() + slice_ns;
    }
  }
  pthread_mutex_unlock(&b->mutex);
  return rc;
}

int QPCIe_ClearInterrupts(uint32_t board) {
  if (board >= state().boards.size())
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  int rc = plda_lib_clearinterrupt_mask(board, b->irq_mask) == 0 ? kQPCIeOk : kQPCIeFailure;
  if (!WriteWord(board, kInterruptEnableRegister, 0))
    rc = kQPCIeFailure;
  pthread_mutex_lock(&b->mutex);
  b->counters[0] = b->counters[1] = 0;
  pthread_mutex_unlock(&b->mutex);
  return rc;
}

int QPCIe_ResetInterruptCount(uint32_t board, uint32_t mask) {
  if (board >= state().boards.size() || mask == 0)
    return kQPCIeInvalid;
  int code = 0;
  Board* b = OpenBoard(board, &code);
  if (!b)
    return code;
  pthread_mutex_lock(&b->mutex);
  b->counters[__builtin_ctz(mask)] = 0;
  pthread_mutex_unlock(&b->mutex);
  return kQPCIeOk;
}

int QPCIe_RegisterInterruptHandler(uint32_t board, uint32_t mask, QPCIeInterruptHandler handler, void* user) {
  if (board >= state().boards.size() || mask == 0 || (mask & (mask - 1)) || !handler)
    return kQPCIeInvalid;
  Board& b = *state().boards[board];
  const uint32_t bit = uint32_t(__builtin_ctz(mask));
  pthread_mutex_lock(&b.mutex);
  // A handler keeps one slot per board, so registering it again moves it to the new bit. The old
  // slot is already gone if the new bit has no room and the call fails.
  for (auto& slots : b.callbacks)
    for (Board::Slot& slot : slots)
      if (slot.handler == handler)
        slot = Board::Slot{};
  int rc = kQPCIeFailure;
  for (Board::Slot& slot : b.callbacks[bit]) {
    if (!slot.handler) {
      slot = Board::Slot{handler, user};
      rc = kQPCIeOk;
      break;
    }
  }
  pthread_mutex_unlock(&b.mutex);
  return rc;
}

// Handlers run under the same mutex, so after success the interrupt thread is no longer inside
// this one and does not call it again until it is registered anew.
int QPCIe_DeregisterInterruptHandler(uint32_t board, QPCIeInterruptHandler handler) {
  if (board >= state().boards.size() || !handler)
    return kQPCIeInvalid;
  Board& b = *state().boards[board];
  pthread_mutex_lock(&b.mutex);
  int rc = kQPCIeFailure;
  for (auto& slots : b.callbacks)
    for (Board::Slot& slot : slots)
      if (rc != kQPCIeOk && slot.handler == handler) {
        slot = Board::Slot{};
        rc = kQPCIeOk;
      }
  pthread_mutex_unlock(&b.mutex);
  return rc;
}

} // namespace zyn
