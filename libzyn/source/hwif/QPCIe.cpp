#include "hwif/QPCIe.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "hwif/PCIeSystem.h"
#include "hwif/QPCIeDriver.h"
#include "hwif/TransferRing.h"
#include "hwif/TransportLog.h"
#include "hwif/TransportRow.h"

#include <cstring>
#include <new>

using namespace zyn;

namespace {

constexpr unsigned int kEngine = 1;
constexpr uint32_t kEngineStatusWord = zyn::qpcie::EngineBase(kEngine) + zyn::qpcie::kEngineStatus; // 280
constexpr uint32_t kEngineControlWord = zyn::qpcie::EngineBase(kEngine) + zyn::qpcie::kEngineControl;
// The thread polls its requests at least every 1000 ms; one that has not
// answered after this long is stuck.
constexpr unsigned int kThreadAnswerMs = 5000;
constexpr unsigned int kStartWaitMs = 2000;

zyn::CommandBlockTraits QPCIeTraits() {
  zyn::CommandBlockTraits t;
  t.command_timeout_s = 2.0;
  t.link_name = "PCIe";
  return t;
}

} // namespace

::qpcie::qpcie(unsigned int board) : m_board(board), m_cmd(*this, QPCIeTraits()) {}

// The filled event resets itself: each waiter that sees the cancel sets it
// again for the next.
void ::qpcie::WakeTransfers() { m_filled.setEvent(); }

::qpcie::~qpcie() {
  // Its owner ends it first and never deletes it while its thread runs
  // (zyn::EndAndDeleteTransport); deleted directly, it ends on its own bound.
  if (m_dma_ready || m_thread_running.load() || m_thread_stuck)
    CloseAndDeleteDMA();
  if (m_thread.left_running()) {
    // Its ring and events freed now would go under the thread.
    ZYN_HWIF_ERROR("~qpcie: deleted while its DMA thread runs; waiting for the thread's end.\n");
    m_thread.close();
  }
  for (eventflag* e : {&m_ready, &m_started, &m_idle, &m_start_request, &m_filled, &m_freed})
    e->close();
  // Only the board this transport holds: the other boards, and the table
  // the library keeps while any of them is up, are other devices' (of this
  // or another control unit).
  if (m_holds_board)
    QPCIe_UninitExt(m_board);
  QPCIe_UnlockBoardNode(m_node_fd);
}

// The board's interrupts are its holder's alone, so a second transport of
// the process over a held board fails here and touches nothing of it.
int ::qpcie::Open() {
  // A close of the board's last holder took it down, and the library's
  // table with it when no other board was up: both come back.
  uint32_t boards = 0;
  T_QPCIeBoardLocation* locations = nullptr;
  if (QPCIe_ScanExt(kQPCIeVendorId, 0, &boards, &locations, 1) != kQPCIeOk || m_board >= boards) {
    ZYN_HWIF_ERROR("Open: board %u is not among the %u boards of the driver.\n", m_board, boards);
    return 0;
  }
  const bool was_up = locations[m_board].initialised != 0;
  if (!was_up && QPCIe_InitExt(m_board, locations) != kQPCIeOk) {
    ZYN_HWIF_ERROR("Open: initialising board %u failed.\n", m_board);
    return 0;
  }
  // What this open brought up goes again when it fails.
  auto fail = [this, was_up]() {
    if (!was_up)
      QPCIe_UninitExt(m_board);
    QPCIe_UnlockBoardNode(m_node_fd);
    m_node_fd = -1;
    return 0;
  };
  // Before anything of the board is touched: a board another program (or
  // another device of this one) opened stays its holder's alone. A
  // listing's look takes no lock and still finds it.
  std::string node;
  const int locked = QPCIe_LockBoardNode(m_board, &m_node_fd, &node);
  if (locked != 0) {
    ZYN_HWIF_ERROR("Open: the %s", zyn::NodeLockRefusal(node.c_str(), locked).c_str());
    return fail();
  }
  T_QPCIeDeviceInfo info;
  int rc = QPCIe_ReadDeviceInfo(m_board, &info, nullptr);
  if (rc != kQPCIeOk) {
    ZYN_HWIF_ERROR("Open: reading the device info of board %u failed (%d).\n", m_board, rc);
    return fail();
  }
  rc = QPCIe_SetupInterrupts(m_board, 0, 1, 0x18C);
  if (rc != kQPCIeOk) {
    ZYN_HWIF_ERROR("Open: setting up the interrupts of board %u failed (%d); another device of this process may "
                   "hold the board.\n",
                   m_board, rc);
    return fail();
  }
  m_holds_board = true;
  m_product_id = info.DeviceId() & 0xFFF;
  m_link_width = info.link_width;
  m_link_rate = info.link_speed == 4 ? 2 : info.link_speed == 8 ? 3 : 1;
  unsigned int reg0 = 0;
  if (ReadRegister(cmdblock::kDmaInformation, &reg0) == 1)
    m_cmd.SetDmaInformation(reg0);
  return 1;
}

// --- registers --------------------------------------------------------------

int ::qpcie::ReadRegister(unsigned int address, unsigned int* value) {
  if (value == nullptr)
    return 0;
  uint32_t v = 0;
  if (QPCIe_ReadMemory(m_board, 0, zyn::qpcie::kUserRegisters + address, 4, &v, 4) != kQPCIeOk)
    return 0;
  *value = v;
  return 1;
}

int ::qpcie::WriteRegister(unsigned int address, unsigned int value) {
  uint32_t v = value;
  return QPCIe_WriteMemory(m_board, 0, zyn::qpcie::kUserRegisters + address, 4, &v, 4) == kQPCIeOk ? 1 : 0;
}

int ::qpcie::FlushBuffers() {
  WriteRegister(0xF0, 1);
  return 1;
}

int ::qpcie::LogDeviceInterface(ZYNTraceLogger* logger) {
  if (!logger)
    return 1;
  logger->LogMessageNoLevel("Communication interface: PCIe (Link negotiated as x%02dg%02d)\n", m_link_width,
                            m_link_rate);
  logger->LogMessageNoLevel("Physical interface     : PCIe or PXIe\n");
  return 1;
}

int ::qpcie::ConManSPI(unsigned char, void*, unsigned int, void*, unsigned int) {
  ZYN_HWIF_ERROR("ConMan SPI interface is not supported by this device.\n");
  return 0;
}

long double ::qpcie::poll_tmeas(const timespec& since) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (long double)(now.tv_sec - since.tv_sec) + (long double)(now.tv_nsec - since.tv_nsec) / 1e9L;
}

// --- transfer buffers ---------------------------------------------------------

void ::qpcie::FreeTransferBuffers() {
  for (unsigned char* b : m_buffers)
    if (b != nullptr)
      QPCIe_ReleaseBuffer(m_board, b);
  m_count = 0;
  m_p2p_markers = 0;
  m_buffers.clear();
  m_buffers.shrink_to_fit();
  m_infos.clear();
  m_infos.shrink_to_fit();
  m_states.clear();
  m_states.shrink_to_fit();
}

int ::qpcie::SetTransferBuffers(unsigned int count, unsigned int size) {
  if (!ReceiveDataAbort())
    return 0;
  m_gpu_mode = 0;
  LockBriefly(m_ring_lock);
  FreeTransferBuffers();
  m_size = 0;
  if (count == 0 || size == 0 || !RingFitsInMemory(m_logger, count, size, sizeof(S_SGDmaBufInfo))) {
    m_ring_lock.unlock();
    ZYN_HWIF_ERROR("Failed to allocate DMA Buffers.\n");
    return 0;
  }
  try {
    m_buffers.assign(count, nullptr);
    m_infos.assign(count, S_SGDmaBufInfo{});
  } catch (const std::bad_alloc&) {
    m_buffers.clear();
    m_infos.clear();
    m_ring_lock.unlock();
    ZYN_HWIF_ERROR("Failed to allocate m_DMApBuf.\n");
    return 0;
  }
  for (unsigned int i = 0; i < count; ++i) {
    void* user = nullptr;
    if (QPCIe_AllocateBuffer(m_board, size, &user, 0, &m_infos[i]) != kQPCIeOk) {
      FreeTransferBuffers();
      m_ring_lock.unlock();
      ZYN_HWIF_ERROR("Failed to allocate DMA Buffers.\n");
      return 0;
    }
    m_buffers[i] = static_cast<unsigned char*>(user);
    std::memset(user, 0xC3, size);
  }
  try {
    m_states.assign(count, kFree);
  } catch (const std::bad_alloc&) {
    FreeTransferBuffers();
    m_ring_lock.unlock();
    ZYN_HWIF_ERROR("Failed to allocate m_DMAbufStatus.\n");
    return 0;
  }
  m_size = size;
  m_count = count;
  m_ring_lock.unlock();
  DMASyncBuffers();
  return 1;
}

int ::qpcie::DMASyncBuffers() {
  LockBriefly(m_ring_lock);
  for (uint32_t& s : m_states)
    s = kFree;
  m_arm = m_fill = m_read = 0;
  m_ring_lock.unlock();
  return 1;
}

unsigned int ::qpcie::FilledLocked() const {
  const unsigned int n = m_count, r = m_read, f = m_fill;
  if (n == 0)
    return 0;
  if (r != f) {
    unsigned int c = ((f < r ? f + n : f) - r) % n;
    if (m_states[r] != kFilled && c > 0)
      --c;
    return c;
  }
  return m_states[r] == kFilled ? n : m_states[r] == kLent ? n - 1 : 0;
}

int ::qpcie::GetTransferBufferStatus(unsigned int* count) {
  if (count == nullptr)
    return 0;
  LockBriefly(m_ring_lock);
  if (m_count == 0 || m_error.load() != 0) {
    m_ring_lock.unlock();
    *count = 0;
    if (m_error.load() != 0)
      ZYN_HWIF_ERROR("GetTransferBufferStatus: the streaming ended with engine error word 0x%x.\n", m_error.load());
    return 0;
  }
  *count = FilledLocked();
  m_ring_lock.unlock();
  return 1;
}

int ::qpcie::WaitForTransferBuffer(unsigned int* count, unsigned int ms) {
  // The thread signals after it files a buffer, and a finish that found it
  // filled takes it without taking the signal: a signal with nothing filled
  // is stale and must not end the wait before its time-out.
  const uint64_t deadline = zyn::clock().NowNs() + uint64_t(ms) * 1000000ull;
  unsigned int wait_ms = ms;
  while (!TransfersCancelled() && m_filled.wait(wait_ms)) {
    if (TransfersCancelled())
      break;
    // A failed stream signals too: its status answers the failure.
    if (m_error.load() != 0 || !m_thread_running.load())
      break;
    LockBriefly(m_ring_lock);
    const unsigned int filled = FilledLocked();
    m_ring_lock.unlock();
    if (filled > 0)
      break;
    if (ms != 0) {
      const uint64_t now = zyn::clock().NowNs();
      if (now >= deadline)
        break;
      wait_ms = unsigned((deadline - now + 999999) / 1000000);
    }
  }
  return AnswerTransferBufferWait(m_filled, count);
}

// --- streaming ----------------------------------------------------------------------

int ::qpcie::DMADev2HostStart(unsigned int& size, unsigned int volatile&) {
  if (size > m_size) {
    ZYN_HWIF_ERROR("Tried to start transfer larger than buffer size!\n");
    return 0;
  }
  if (!m_thread_running.load()) {
    ZYN_HWIF_ERROR("DMA thread is not running.\n");
    return 0;
  }
  if (m_streaming.load())
    return 1;
  m_start_request.setEvent();
  if (m_started.wait_for_thread(kStartWaitMs)) {
    m_streaming = 1;
    return 1;
  }
  ZYN_HWIF_ERROR("Timeout while waiting for DMA thread to start transfer.\n");
  return 0;
}

int ::qpcie::ReceiveDataInit(int size, unsigned int) {
  unsigned int bytes = unsigned(size);
  volatile unsigned int marker = 0;
  return DMADev2HostStart(bytes, marker);
}

int ::qpcie::DMADev2HostFinish(unsigned char** data, unsigned int& bytes) {
  bytes = 0;
  LockBriefly(m_ring_lock);
  if (m_count == 0) {
    m_ring_lock.unlock();
    ZYN_HWIF_ERROR("DMA transfer from board did not finish properly.\n");
    return 0;
  }
  if (m_states[m_read] == kLent) {
    m_states[m_read] = kFree;
    m_read = (m_read + 1) % m_count;
    m_freed.setEvent();
  }
  m_ring_lock.unlock();
  const unsigned int limit = m_transfer_timeout;
  const uint64_t deadline = zyn::clock().NowNs() + uint64_t(limit) * 1000000ull;
  for (;;) {
    LockBriefly(m_ring_lock);
    const bool filled = m_states[m_read] == kFilled;
    m_ring_lock.unlock();
    // A failed engine or a gone thread fills nothing more.
    if (filled || m_error.load() != 0 || !m_thread_running.load())
      break;
    if (TransfersCancelled()) {
      m_filled.setEvent();
      break;
    }
    const uint64_t now = zyn::clock().NowNs();
    if (limit != 0 && now >= deadline)
      break;
    m_filled.wait(limit != 0 ? unsigned((deadline - now + 999999) / 1000000) : 1000);
  }
  LockBriefly(m_ring_lock);
  if (m_states[m_read] == kFilled) {
    m_states[m_read] = kLent;
    if (data != nullptr)
      *data = m_buffers[m_read];
    bytes = m_size;
    m_ring_lock.unlock();
    return 1;
  }
  m_ring_lock.unlock();
  ZYN_HWIF_ERROR("DMA transfer from board did not finish properly.\n");
  return 0;
}

int ::qpcie::ReceiveDataFinish(int size, unsigned char** data, unsigned int* bytes) {
  unsigned int returned = 0;
  const int ok = DMADev2HostFinish(data, returned);
  if (bytes != nullptr)
    *bytes = returned;
  if (returned == unsigned(size)) {
    if (!ok)
      return 0;
    unsigned int s = unsigned(size);
    volatile unsigned int marker = 0;
    return DMADev2HostStart(s, marker);
  }
  ZYN_HWIF_ERROR("RDF: returnedBytes (%u) != transfer_size_bytes (%u). \n", returned, unsigned(size));
  return 0;
}

int ::qpcie::ReceiveDataFinish(int size, unsigned char** data) {
  unsigned int bytes = 0;
  return ReceiveDataFinish(size, data, &bytes);
}

int ::qpcie::ReceiveDataAbort(const zyn::Deadline& by) {
  if (m_streaming.load() && m_thread_running.load()) {
    m_abort = 1;
    m_freed.setEvent();
    if (!m_idle.wait_for_thread(by.ClipMs(kThreadAnswerMs))) {
      m_thread_stuck = true;
      ZYN_HWIF_ERROR("ReceiveDataAbort: the DMA thread did not answer.\n");
      return 0;
    }
    m_abort = 0;
    m_streaming = 0;
  }
  {
    // Filled buffers nobody took hold what the board sent: the rewind drops it.
    LockBriefly(m_ring_lock);
    for (uint32_t s : m_states)
      if (s == kFilled)
        Dropped(m_size);
    m_ring_lock.unlock();
  }
  DMASyncBuffers();
  if (m_p2p_mode) {
    auto marker = [this](uint64_t offset, uint32_t value) {
      QPCIe_WriteMemory(m_board, 0, offset, 4, &value, 4);
    };
    for (uint32_t v : {0u, 1u, 0u, 8u})
      marker(zyn::qpcie::kP2pMarkerControl, v);
    marker(zyn::qpcie::kP2pMarkerSize, m_p2p_size);
    marker(zyn::qpcie::kP2pMarkerCount, m_p2p_count);
    for (uint32_t v : {0x108u, 8u, 0x208u})
      marker(zyn::qpcie::kP2pMarkerControl, v);
  }
  return 1;
}

// --- the DMA interrupt thread ---------------------------------------------------------

int ::qpcie::SetupDMA() {
  // A rerun (a device reset) keeps the running thread over a fresh ring.
  if (m_thread_running.load()) {
    if (!SetTransferBuffers(8, 0x20000))
      return 0;
    m_dma_ready = true;
    m_p2p_mode = 0;
    return 1;
  }
  if (!SetTransferBuffers(8, 0x20000))
    return 0;
  if (!m_events_created) {
    bool ok = m_ready.create() && m_started.create() && m_idle.create() && m_start_request.createAutoReset() &&
              m_filled.createAutoReset() && m_freed.createAutoReset();
    if (!ok) {
      ZYN_HWIF_ERROR("Failed to create event.\n");
      return 0;
    }
    m_events_created = true;
  }
  m_abort = 0;
  m_stop = 0;
  m_ready.resetEvent();
  if (!m_thread.create(&::qpcie::ThreadEntry, this)) {
    ZYN_HWIF_ERROR("Failed to create interrupt thread.\n");
    return 0;
  }
  if (!m_ready.wait_for_thread(kThreadAnswerMs)) {
    m_thread_stuck = true;
    ZYN_HWIF_ERROR("SetupDMA: the DMA thread did not answer.\n");
    return 0;
  }
  m_dma_ready = true;
  m_thread_running = 1;
  m_p2p_mode = 0;
  return 1;
}

int ::qpcie::CloseAndDeleteDMA(const zyn::Deadline& by) {
  // A thread that never answered its start is asked to end too.
  if (m_thread_running.load() || m_thread_stuck) {
    m_stop = 1;
    // Wake the thread out of its waits; it looks at the stop request first.
    m_start_request.setEvent();
    m_freed.setEvent();
    if (!m_thread.close(by.Earlier(zyn::Deadline::In(kThreadAnswerMs)))) {
      m_thread_stuck = true;
      ZYN_HWIF_ERROR("CloseAndDeleteDMA: the DMA thread did not end.\n");
      return 0;
    }
    m_stop = 0;
    m_streaming = 0;
  }
  // One that ended on its own, after a failure, is joined here.
  m_thread.close();
  m_thread_stuck = false; // ended and joined: it uses nothing any more
  ZYN_HWIF_INFO("DMA Status  0x%08x\n", m_last_status[0]);
  ZYN_HWIF_INFO("DMA PCR Len 0x%08x\n", m_last_status[1]);
  uint32_t stop_markers = 8;
  QPCIe_WriteMemory(m_board, 0, zyn::qpcie::kP2pMarkerControl, 4, &stop_markers, 4);
  LockBriefly(m_ring_lock);
  FreeTransferBuffers();
  m_ring_lock.unlock();
  m_dma_ready = false;
  return 1;
}

bool ::qpcie::EndTransfers(const zyn::Deadline& by) {
  if (m_dma_ready || m_thread_running.load() || m_thread_stuck)
    CloseAndDeleteDMA(by);
  return !m_thread_stuck;
}

// --- GPU peer-to-peer -----------------------------------------------------------------

// The lists alternate data buffers and 32-byte markers. A list is never
// read or written past its end: DDMA returns entries 1 and 3.
int ::qpcie::SetupGpu(unsigned int count, unsigned long long* addresses, unsigned int* sizes, bool ddma) {
  const char* name = ddma ? "SetupDMADev2GPUDDMA" : "SetupDMADev2GPUDGMA";
  m_gpu_mode = 1;
  if (sizes == nullptr) {
    ZYN_HWIF_ERROR("Size list is NULL.\n");
    return 0;
  }
  if (addresses == nullptr) {
    ZYN_HWIF_ERROR("Physical address list is NULL.\n");
    return 0;
  }
  if (count == 0 || count % 2 != 0)
    ZYN_HWIF_WARN("Number of buffers should be even and more than 0.\n");
  if (count == 0 || (ddma && count < 4)) {
    ZYN_HWIF_ERROR("%s: a list of %u entries is too short.\n", name, count);
    return 0;
  }
  if (sizes[0] % 32 != 0)
    ZYN_HWIF_WARN("Buffer size should be multiple of 32 bytes.\n");
  bool markers_32 = true, same_sizes = true;
  for (unsigned int i = 0; i < count; ++i) {
    if (i % 2 == 1 && sizes[i] != 32)
      markers_32 = false;
    if (i % 2 == 0 && sizes[i] != sizes[0])
      same_sizes = false;
  }
  if (!markers_32)
    ZYN_HWIF_WARN("All marker sizes (odd elements of size list) should be 32 bytes.\n");
  if (!same_sizes)
    ZYN_HWIF_WARN("All buffer sizes (even elements of size list) should be the same.\n");
  // The thread must not stream into buffers about to go.
  if (!ReceiveDataAbort())
    return 0;
  LockBriefly(m_ring_lock);
  FreeTransferBuffers();
  try {
    m_buffers.assign(1, nullptr);
    m_infos.assign(1, zyn::S_SGDmaBufInfo{});
  } catch (const std::bad_alloc&) {
    m_ring_lock.unlock();
    ZYN_HWIF_ERROR("Failed to allocate m_DMApBuf.\n");
    return 0;
  }
  void* user = nullptr;
  const int rc = zyn::QPCIe_RegisterP2P(m_board, count, sizes, reinterpret_cast<const uint64_t*>(addresses), 0, &user,
                                        &m_infos[0], ddma ? 0 : 1);
  if (rc != zyn::kQPCIeOk) {
    FreeTransferBuffers();
    m_ring_lock.unlock();
    ZYN_HWIF_ERROR("%s: registering the peer-to-peer lists failed (%d).\n", name, rc);
    return 0;
  }
  m_buffers[0] = static_cast<unsigned char*>(user);
  try {
    m_states.assign(1, kFree);
  } catch (const std::bad_alloc&) {
    FreeTransferBuffers();
    m_ring_lock.unlock();
    ZYN_HWIF_ERROR("Failed to allocate m_DMAbufStatus.\n");
    return 0;
  }
  m_count = 1;
  m_size = 0;
  m_p2p_size = sizes[0] / 32;
  m_p2p_count = 1;
  m_p2p_mode = 1;
  m_p2p_markers = count / 2;
  if (ddma) {
    for (unsigned int page : {1u, 3u}) {
      unsigned char* marker = m_buffers[0] + size_t(page) * zyn::qpcie::kPageBytes;
      std::memset(marker, 0, 4);
      addresses[page] = reinterpret_cast<uintptr_t>(marker);
    }
  }
  m_ring_lock.unlock();
  return 1;
}

void ::qpcie::CopyMarkers(unsigned int* markers, unsigned int n) {
  const unsigned char* base = m_buffers[0];
  for (unsigned int i = 0; i < n; ++i)
    markers[i] = *reinterpret_cast<const volatile uint32_t*>(base + size_t(2 * i + 1) * zyn::qpcie::kPageBytes);
}

int ::qpcie::WaitforGPUMarker(unsigned int* markers, unsigned int n, unsigned int threshold, unsigned int ms) {
  if (markers == nullptr || !m_p2p_mode || m_buffers.empty() || n > m_p2p_markers) {
    ZYN_HWIF_ERROR("WaitforGPUMarker: %u markers asked, %u registered.\n", n, m_p2p_markers);
    return 0;
  }
  if (threshold == 0) {
    const int rc = zyn::QPCIe_WaitForInterrupt(m_board, 2, ms);
    if (rc != zyn::kQPCIeOk && rc != zyn::kQPCIeTimeout)
      return 0;
    CopyMarkers(markers, n);
    return rc == zyn::kQPCIeOk ? 1 : 2;
  }
  const uint64_t deadline = zyn::clock().NowNs() + uint64_t(ms) * 1000000ull;
  for (;;) {
    CopyMarkers(markers, n);
    for (unsigned int i = 0; i < n; ++i)
      if (markers[i] >= threshold)
        return 1;
    if (zyn::clock().NowNs() >= deadline)
      return 2;
    zyn::clock().SleepUs(25);
  }
}

void* ::qpcie::ThreadEntry(void* self) {
  static_cast<::qpcie*>(self)->ThreadLoop();
  return nullptr;
}

void ::qpcie::ThreadLoop() {
  m_thread_running = 1;
  bool first = true;
  while (!m_stop.load()) {
    // The started event goes before the idle one: a caller woken by the
    // idle event must not take the last stream's start for the next one.
    if (!first)
      m_started.resetEvent();
    m_idle.setEvent();
    first = false;
    m_ready.setEvent();
    bool start = false;
    while (!start && !m_stop.load())
      start = m_start_request.wait(1000);
    if (m_stop.load())
      break;
    m_idle.resetEvent();
    if (!Stream())
      break;
  }
  uint32_t status[2] = {0, 0};
  QPCIe_ReadDeviceRegister(m_board, kEngineStatusWord, status, 2);
  m_last_status[0] = status[0];
  m_last_status[1] = status[1];
  QPCIe_AbortDmaTransfer(m_board, kEngine);
  m_thread_running = 0;
}

bool ::qpcie::AbortRequested() {
  if (!m_abort.load())
    return false;
  QPCIe_AbortDmaTransfer(m_board, kEngine);
  return true;
}

bool ::qpcie::HoldAfterFailure() {
  m_filled.setEvent(); // a waiting finish learns at once
  QPCIe_AbortDmaTransfer(m_board, kEngine);
  while (!m_stop.load()) {
    if (m_abort.load())
      return true;
    m_freed.wait(1000);
  }
  return false;
}

// The interrupt count cannot tell an aborted transfer's completion, which
// the driver may hand on at any time after the abort, from the armed
// buffer's: only an engine that has stopped has filled that buffer. A
// failed read leaves the interrupt to be believed.
bool ::qpcie::EngineStillRuns() {
  uint32_t control = 0;
  if (QPCIe_ReadDeviceRegister(m_board, kEngineControlWord, &control, 1) != kQPCIeOk)
    return false;
  return (control & zyn::qpcie::kEngineRun) != 0;
}

bool ::qpcie::Stream() {
  // Completions counted so far belong to the last stream; those the driver
  // still holds are told apart by EngineStillRuns.
  QPCIe_ResetInterruptCount(m_board, 2);
  m_error = 0;
  bool first_buffer = true;
  for (;;) {
    if (m_stop.load())
      return false;
    if (AbortRequested())
      return true;
    LockBriefly(m_ring_lock);
    if (m_count == 0 || m_states[m_arm] != kFree) {
      m_ring_lock.unlock();
      m_freed.wait(1000);
      continue;
    }
    const unsigned int i = m_arm;
    int rc = QPCIe_ProgramDmaEngine(m_board, kEngine, 1, m_buffers[i], 4, 0, nullptr);
    uint32_t failed = rc != kQPCIeOk ? 1 : 0;
    if (!failed && QPCIe_StartDmaTransfer(m_board, kEngine, m_size, 0, 1, 2) != kQPCIeOk)
      failed = 2;
    if (failed) {
      m_ring_lock.unlock();
      // Logged before the error word shows it, so the caller's failure
      // comes after the line.
      ZYN_HWIF_ERROR("DMA thread: %s engine 1 failed.\n", failed == 1 ? "programming" : "starting");
      m_error |= failed;
      if (first_buffer)
        m_started.setEvent();
      return HoldAfterFailure();
    }
    m_states[i] = kArmed;
    m_arm = (i + 1) % m_count;
    m_ring_lock.unlock();
    if (first_buffer) {
      m_started.setEvent();
      first_buffer = false;
    }
    for (;;) {
      if (m_stop.load())
        return false;
      if (AbortRequested())
        return true;
      rc = QPCIe_WaitForInterrupt(m_board, 2, 50);
      if (rc == kQPCIeOk) {
        if (!EngineStillRuns())
          break;
        continue;
      }
      if (rc != kQPCIeTimeout) {
        ZYN_HWIF_ERROR("DMA thread: waiting for the interrupt of engine 1 failed (%d).\n", rc);
        m_error |= 4;
        return HoldAfterFailure();
      }
    }
    LockBriefly(m_ring_lock);
    if (m_states[m_fill] == kArmed) {
      m_states[m_fill] = kFilled;
      m_fill = (m_fill + 1) % m_count;
    }
    m_ring_lock.unlock();
    m_filled.setEvent();
  }
}

// --- listing row ---------------------------------------------------------------

namespace {

int ScanQPCIe(zyn::TransportHost& host) {
  unsigned int count = 0;
  qpcie_controlunit_find(&count);
  for (unsigned int i = 0; i < count; ++i) {
    unsigned int id = 0;
    if (qpcie_controlunit_get_pid(i, &id) && (id & 0xF000) == 0x4000)
      host.AddRecord(zyn::MakeRecord(zyn::kInterfaceQPCIe, id & 0xFFF, zyn::kQPCIeVendorId, i, i));
  }
  host.Logger()->LogMessage(ZYN_TRACE_LEVEL_INFO, "ListDevices found %d QPCIE devices.\n", int(count));
  return 1;
}

// A transport that failed to open is deleted: no device is built over it.
int OpenQPCIe(zyn::TransportHost& host, const ZYNInfoListEntry& record, HWIF** transport) {
  auto* t = new ::qpcie(record.address_word1);
  t->ShareTraceLogger(host.LoggerShare());
  if (t->Open() != 1) {
    ZYN_ROW_OPEN_ERROR(host, "Failed to initialize qpcie object for ZYN with pID %04X and device num %d.\n",
                       record.product_id, int(record.address_word2));
    host.CopyLastError();
    delete t;
    return 0;
  }
  *transport = t;
  return 1;
}

} // namespace

zyn::TransportRow zyn::QPCIeTransportRow() {
  return {"QuickPCIe", InterfaceBit(kInterfaceQPCIe), kBothAddressWords, ScanQPCIe, OpenQPCIe};
}
