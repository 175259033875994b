// The DMA ring of the USB 3 transport: host buffers with one asynchronous
// libusb transfer each on endpoint 0x82, a libusb event thread that runs
// the callbacks, and an interrupt-event thread that turns completions into
// filled buffers and keeps the ring topped up while streaming. Lock order:
// the DMA lock before the ring-state lock (the register lock innermost).
#include "hwif/USB3.h"

#include "ZYNClock.h"
#include "ZYNClose.h"
#include "hwif/TransferRing.h"
#include "hwif/TransportLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

using zyn::usb;
namespace cb = zyn::cmdblock;

namespace {
using Guard = std::lock_guard<mutex>;

// The TLP size of a maximum-payload and a maximum-read-request code
// (128 << code bytes each, codes above 5 invalid).
unsigned int TlpSize(unsigned int payload_code, unsigned int read_code) {
  unsigned int payload = payload_code < 6 ? 128u << payload_code : 0;
  return read_code > 5 ? 0 : std::min(128u << read_code, payload);
}

constexpr unsigned int kDefaultBuffers = 8;
constexpr unsigned int kDefaultBufferSize = 0x20000;
constexpr unsigned int kRequiredTlpSize = 128;
// How long a cancelled transfer may take to come back before it is given
// up (leaked rather than freed under libusb).
constexpr unsigned int kCancelWaitMs = 2000;
// A transfer time-out of 0 would let a board that never clears its abort
// bit, or never sends the transfer a finish waits for, hold the caller for
// ever; those waits then give up after this long.
constexpr unsigned int kUnsetTimeoutLimitMs = 10000;

// Held by a callback from its look at the transfer's owner to its last
// touch of it, and by a close's give-up: a transfer given up on no longer
// names a transport that may be gone when libusb ends it at last. One for
// every transport: a completion holds it for a few steps.
pthread_mutex_t g_callbacks_lock = PTHREAD_MUTEX_INITIALIZER;

// A transfer a close gave up on, with what libusb still uses of it: its
// buffer and, once the ring let it go, a share of its handle (which holds
// the context). Whichever ends last, the ring or libusb's callback, frees
// it: nothing is freed under a transfer libusb still has.
struct KeptTransfer {
  libusb_transfer* transfer;
  unsigned char* buffer;
  std::shared_ptr<libusb_device_handle> handle;
  bool back = false;   // its callback came
  bool let_go = false; // the ring no longer owns it
  void Free() {
    usb().FreeTransfer(transfer);
    delete[] buffer;
    handle.reset();
  }
};

// Under g_callbacks_lock. Never destroyed: a transfer libusb never gives
// back stays reachable (and is no leak) for as long as the process runs.
std::vector<KeptTransfer>& Kept() {
  static auto* kept = new std::vector<KeptTransfer>;
  return *kept;
}

std::vector<KeptTransfer>::iterator KeptRecordOf(libusb_transfer* transfer) {
  return std::find_if(Kept().begin(), Kept().end(),
                      [transfer](const KeptTransfer& k) { return k.transfer == transfer; });
}

} // namespace

// --- threads ---------------------------------------------------------------------

void USB3::StartThreads() {
  m_stop = false;
  // Taken here, not by the thread: completions that come before the thread
  // first runs must still count.
  m_counter_seen = m_completion_counter.load();
  if (!m_event_thread.create(&USB3::EventThread, this))
    return;
  if (!m_interrupt_thread.create(&USB3::InterruptThread, this)) {
    m_stop = true;
    m_event_thread.close();
    return;
  }
  m_threads_running = true;
}

void USB3::StopThreads() { StopThreads(zyn::Deadline()); }

bool USB3::StopThreads(const zyn::Deadline& by) {
  if (!m_threads_running)
    return true;
  m_stop = true;
  m_completion_event.setEvent();
  // The event thread sees the stop now, not at the end of its poll: a close
  // must not wait out a poll beyond its bound.
  usb().InterruptEventHandler(m_context);
  if (!m_interrupt_thread.close(by) || !m_event_thread.close(by)) {
    ZYN_HWIF_ERROR("StopThreads: a thread of the transport did not end.\n");
    return false;
  }
  m_threads_running = false;
  return true;
}

void* USB3::EventThread(void* self) {
  auto* t = static_cast<USB3*>(self);
  while (!t->m_stop) {
    timeval tv{0, 50000};
    usb().HandleEventsTimeout(t->m_context, &tv);
  }
  return nullptr;
}

void* USB3::InterruptThread(void* self) {
  auto* t = static_cast<USB3*>(self);
  unsigned int seen = t->m_counter_seen;
  while (!t->m_stop) {
    t->m_completion_event.wait(0);
    t->m_completion_event.resetEvent();
    unsigned int now = t->m_completion_counter.load();
    if (now != seen)
      t->UpdateBuffers(now - seen);
    seen = now;
  }
  return nullptr;
}

void LIBUSB_CALL USB3::CompletionCallback(libusb_transfer* transfer) {
  pthread_mutex_lock(&g_callbacks_lock);
  auto* t = static_cast<USB3*>(__atomic_load_n(&transfer->user_data, __ATOMIC_ACQUIRE));
  if (!t) {
    // Given up on: freed here once its ring let it go, else by the ring.
    KeptTransfer done{nullptr, nullptr, nullptr};
    auto kept = KeptRecordOf(transfer);
    if (kept != Kept().end()) {
      kept->back = true;
      if (kept->let_go) {
        done = std::move(*kept);
        Kept().erase(kept);
      }
    }
    pthread_mutex_unlock(&g_callbacks_lock);
    if (done.transfer)
      done.Free(); // the last share of the handle closes it
    return;
  }
  for (unsigned int i = 0; i < t->m_transfers.size(); ++i)
    if (t->m_transfers[i] == transfer) {
      t->m_in_flight[i] = false; // from here on the ring may be freed
      break;
    }
  t->m_completion_counter.fetch_add(1);
  t->m_completion_event.setEvent();
  zyn::NoteWoke(&t->m_came_back);
  pthread_cond_broadcast(&t->m_came_back);
  pthread_mutex_unlock(&g_callbacks_lock);
}

void USB3::UpdateBuffers(unsigned int completions) {
  Guard dma(m_dma_lock);
  bool acknowledged = true;
  {
    Guard ring(m_ring_lock);
    unsigned int became = 0;
    for (unsigned int k = 0; k < completions && m_count; ++k) {
      // A completion counted for a transfer of a ring since freed must not
      // fill a buffer submitted anew whose transfer is still with libusb.
      if (m_state[m_completion] != kSubmitted || m_in_flight[m_completion])
        continue;
      m_state[m_completion] = kFilled;
      m_completion = Next(m_completion);
      if (became++ == 0)
        m_buffer_ready.setEvent();
      if (acknowledged)
        acknowledged = WriteRegister(cb::kDmaInterruptControl, 2) != 0;
    }
    if (became) {
      m_filled += became;
      m_buffers_available.setEvent();
    }
  }
  if (acknowledged && m_streaming) {
    while (m_count && m_state[m_write] == kFree && m_prefetch > 0 && EngineReady() == 1) {
      --m_prefetch;
      if (!Submit(m_stream_size, false))
        break;
    }
    if (m_prefetch == 0)
      m_streaming = false;
  }
}

// --- set-up -----------------------------------------------------------------------

int USB3::EngineReady() {
  unsigned int v = 0;
  if (!ReadRegister(cb::kDmaStartStatus, &v))
    return -1;
  return (v & 1) ? 0 : 1;
}

int USB3::SetupDMA() {
  bool ok = WriteRegister(cb::kDmaInformation, 1) && WriteRegister(cb::kDmaInformation, 0);
  bool read_failed = false;
  // The engine's TLP size is taken only when it is the one required: the
  // ring in force keeps sizing its transfers by the one it was set up on.
  unsigned int tlp_size = m_tlp_size;
  unsigned int v = 0;
  if (!IsXdma()) {
    if (ReadRegister(cb::kPcieDeviceControl, &v))
      tlp_size = TlpSize(v & 7, (v >> 8) & 7);
    else
      read_failed = true;
    if (m_revision == 1) {
      m_tlp_max = 0x10000;
      ZYN_HWIF_WARN("DMA controller revision too old for USB3 (read %d).\n", int(m_revision));
    } else if (m_revision == 2) {
      m_tlp_max = 0x1000000;
      ZYN_HWIF_WARN("DMA controller revision too old for USB3 (read %d).\n", int(m_revision));
    } else {
      m_tlp_max = 0x1000000;
      if (m_revision == 0 || m_revision >= 5)
        ZYN_HWIF_WARN("Unknown DMA controller revision (read %d).\n", int(m_revision));
    }
  } else {
    if (m_xdma_base == cb::kXdmaBaseUnset) {
      ZYN_HWIF_INFO("XDMA: Base address not set (internal error)\n");
      return 0;
    }
    m_tlp_max = 0x1000000;
    unsigned int id = 0;
    bool xdma_ok = ReadRegister(m_xdma_base + cb::kXdmaConfigIdentifier, &id) != 0;
    if (!xdma_ok || (id == 0 && m_revision == 0)) {
      ZYN_HWIF_ERROR("XDMA: Unexpected response when reading Config Block Identifier \n");
      xdma_ok = false;
    } else if (m_revision != 0 && (id >> 20) != 0x1FC) {
      ZYN_HWIF_INFO("XDMA: Config Block Identifier 0x%08x\n", id);
      ZYN_HWIF_ERROR("XDMA: Core ID mismatch. Expected 0x1FC, got 0x%X.n", id >> 20);
      xdma_ok = false;
    }
    unsigned int control = 0;
    xdma_ok = xdma_ok && WriteRegister(cb::kDmaTestPattern, 0) && WriteRegister(cb::kDmaTestControl, 1) &&
              WriteRegister(cb::kDmaTestControl, 0) && WriteRegister(m_xdma_base + cb::kXdmaC2h0Control, 0) &&
              WriteRegister(m_xdma_base + cb::kXdmaC2h0Control, 0x08000001) &&
              ReadRegister(m_xdma_base + cb::kXdmaC2h0Control, &control) && (control & 0x08000001);
    if (!xdma_ok) {
      ZYN_HWIF_ERROR("XDMA: Faild to enable XDMA\n");
      return 0;
    }
    unsigned int payload = 0, request = 0;
    if (ReadRegister(m_xdma_base + cb::kXdmaMaxPayload, &payload) &&
        ReadRegister(m_xdma_base + cb::kXdmaMaxReadRequest, &request)) {
      tlp_size = TlpSize(payload & 7, request & 7);
    } else {
      read_failed = true;
    }
  }
  if (!read_failed && tlp_size != kRequiredTlpSize) {
    ZYN_HWIF_ERROR("Bad USB3 TLP size (%d).\n", int(tlp_size));
    return 0;
  }
  m_tlp_size = tlp_size;
  if (read_failed || !ok) {
    m_buffers_available.create();
    return 0;
  }
  ok = WriteRegister(cb::kDmaConfiguration, 0x08080001) &&
       WriteRegister(cb::kTransferLength,
                     IsXdma() ? (m_tlp_size & 0x0FFFFFFF) : (((m_tlp_size << 14) & 0x1FFF0000) | 0x80)) &&
       WriteRegister(cb::kUsb3Setup0, 0x200000) && WriteRegister(cb::kUsb3Setup1, 0);
  if (m_buffers_available.create() != 1) {
    ZYN_HWIF_ERROR("Failed to create event.\n");
    return 0;
  }
  if (!ok || !SetTransferBuffers(kDefaultBuffers, kDefaultBufferSize))
    return 0;
  m_dma_ready = true;
  return 1;
}

void USB3::FreeRing() {
  pthread_mutex_lock(&g_callbacks_lock);
  for (unsigned int i = 0; i < m_buffers.size() && i < m_leaked.size(); ++i) {
    if (!m_leaked[i])
      continue;
    auto kept = KeptRecordOf(m_transfers[i]);
    if (kept == Kept().end())
      continue;
    if (kept->back) {
      kept->Free(); // the ring still holds the handle: no close under the lock
      Kept().erase(kept);
    } else {
      kept->let_go = true;
      kept->handle = m_handle_share;
    }
  }
  pthread_mutex_unlock(&g_callbacks_lock);
  for (unsigned int i = 0; i < m_buffers.size(); ++i) {
    if (i < m_leaked.size() && m_leaked[i])
      continue; // the kept record's now
    delete[] m_buffers[i];
    // A ring whose arrays could not all be had is freed too: the later
    // arrays may be shorter than the first.
    if (i < m_transfers.size() && m_transfers[i])
      usb().FreeTransfer(m_transfers[i]);
  }
  m_buffers.clear();
  m_transfers.clear();
  m_state.clear();
  m_size.clear();
  m_leaked.clear();
  m_count = 0;
}

int USB3::SetTransferBuffers(unsigned int n, unsigned int size) {
  if (n == 0) {
    ZYN_HWIF_ERROR("The number of transfer buffers must be a non-zero value.\n");
    return 0;
  }
  if (size == 0) {
    ZYN_HWIF_ERROR("The transfer buffer size buffers must be a non-zero value.\n");
    return 0;
  }
  if (m_tlp_size == 0) {
    ZYN_HWIF_ERROR("TLP size not set (internal error).\n");
    return 0;
  }
  // Every buffer is filled at allocation, so the whole ring is committed:
  // one larger than the machine's memory is refused before the ring in
  // force is freed or anything is allocated.
  if (!zyn::RingFitsInMemory(m_logger, n, size,
                             sizeof(unsigned char*) + sizeof(libusb_transfer) + 2 * sizeof(uint32_t)))
    return 0;
  Guard dma(m_dma_lock);
  CancelInFlight(zyn::OwnCloseBound());
  {
    Guard ring(m_ring_lock);
    FreeRing();
    // The figures come from the caller: sizes that cannot be had fail the
    // call, they never throw through it.
    try {
      m_buffers.assign(n, nullptr);
      m_transfers.assign(n, nullptr);
      m_state.assign(n, kFree);
      m_size.assign(n, 0);
      m_leaked.assign(n, false);
    } catch (const std::bad_alloc&) {
      FreeRing();
      ZYN_HWIF_ERROR("Memory allocation failed.\n");
      return 0;
    }
    m_in_flight.reset(new (std::nothrow) std::atomic<bool>[n]);
    if (!m_in_flight) {
      FreeRing();
      ZYN_HWIF_ERROR("Memory allocation failed.\n");
      return 0;
    }
    for (unsigned int i = 0; i < n; ++i) {
      m_in_flight[i] = false;
      m_transfers[i] = usb().AllocTransfer(0);
      if (!m_transfers[i]) {
        ZYN_HWIF_ERROR("libusb_alloc_transfer(0) failed.\n");
        FreeRing();
        return 0;
      }
      m_buffers[i] = new (std::nothrow) unsigned char[size];
      if (!m_buffers[i]) {
        FreeRing();
        ZYN_HWIF_ERROR("Memory allocation failed (%u).\n", 0xFFFFFFFFu);
        return 0;
      }
      std::memset(m_buffers[i], 0xFF, size);
    }
    m_count = n;
    unsigned long long tlps = (size + m_tlp_size - 1) / m_tlp_size;
    m_max_transfer = tlps > m_tlp_max ? m_tlp_size * m_tlp_max : size;
  }
  return SyncBuffers();
}

int USB3::SyncBuffers() {
  Guard ring(m_ring_lock);
  std::fill(m_state.begin(), m_state.end(), kFree);
  std::fill(m_size.begin(), m_size.end(), 0);
  m_write = m_user = m_completion = 0;
  m_filled = 0;
  ResetKeepingCancel(m_buffers_available);
  return 1;
}

// --- transfers --------------------------------------------------------------------

// Called with the DMA lock held.
int USB3::Submit(unsigned int bytes, bool log) {
  unsigned int i = m_write;
  // A given-up transfer may still be with libusb: its slot is not used
  // again until the ring is set up anew.
  if (m_leaked[i]) {
    if (log)
      ZYN_HWIF_ERROR("A transfer of the ring was given up on; set the transfer buffers up again.\n");
    return 0;
  }
  unsigned int ahead = (i + m_count - m_completion) % m_count;
  libusb_transfer* t = m_transfers[i];
  libusb_fill_bulk_transfer(t, m_handle, kDataIn, m_buffers[i], int(bytes), CompletionCallback, this,
                            (ahead + 1) * m_transfer_timeout);
  t->actual_length = 0;
  t->status = LIBUSB_TRANSFER_NO_DEVICE;
  if (!WriteRegister(cb::kTlpCount, bytes / m_tlp_size) || !WriteRegister(cb::kDmaStartStatus, 1))
    return 0;
  if (IsXdma() && !WriteRegister(cb::kDmaStartStatus, 0))
    return 0;
  m_in_flight[i] = true;
  int r = usb().SubmitTransfer(t);
  if (r != 0) {
    m_in_flight[i] = false;
    if (log)
      ZYN_HWIF_ERROR("libusb_submit_transfer failed: %d.\n", r);
    return 0;
  }
  Guard ring(m_ring_lock);
  m_size[i] = bytes;
  m_state[i] = kSubmitted;
  m_write = Next(i);
  return 1;
}

int USB3::DMADev2HostStart(unsigned int& bytes, unsigned int volatile& nof_transfers) {
  if (bytes > m_max_transfer) {
    ZYN_HWIF_ERROR("Tried to start transfer larger than buffer size!\n");
    return 0;
  }
  Guard dma(m_dma_lock);
  if (nof_transfers == 0 || m_count == 0)
    return 1;
  {
    Guard ring(m_ring_lock);
    if (m_state[m_user] == kLent) {
      m_state[m_user] = kFree;
      m_size[m_user] = 0;
      m_user = Next(m_user);
    }
    if (m_state[m_write] != kFree)
      return 1;
  }
  int result = 1;
  while (m_state[m_write] == kFree && nof_transfers > 0) {
    // A board that does not answer is a failed start, not a busy engine:
    // otherwise nothing is in flight and the reader waits for ever.
    const int ready = EngineReady();
    if (ready != 1) {
      if (ready < 0)
        result = 0;
      break;
    }
    nof_transfers = nof_transfers - 1;
    if (!Submit(bytes, true)) {
      result = 0;
      break;
    }
  }
  m_streaming = nof_transfers > 0;
  if (m_streaming)
    m_stream_size = bytes;
  return result;
}

int USB3::ReceiveDataInit(int bytes, unsigned int nof_transfers) {
  unsigned int size = unsigned(bytes);
  {
    Guard dma(m_dma_lock);
    m_prefetch = nof_transfers;
  }
  return DMADev2HostStart(size, m_prefetch);
}

int USB3::DMADev2HostFinish(unsigned char** buffer, unsigned int& bytes, int* status) {
  bytes = 0;
  m_dma_lock.lock();
  m_ring_lock.lock();
  int result = 0;
  if (m_count == 0) {
    m_ring_lock.unlock();
    m_dma_lock.unlock();
    return 0;
  }
  if (m_state[m_user] == kLent) {
    m_state[m_user] = kFree;
    m_size[m_user] = 0;
    m_user = Next(m_user);
  }
  ResetKeepingCancel(m_buffer_ready);
  if (RefusedByCancel()) {
    m_ring_lock.unlock();
    m_dma_lock.unlock();
    return 0;
  }
  if (m_state[m_user] == kSubmitted) {
    bool streaming = m_streaming;
    m_streaming = false;
    m_ring_lock.unlock();
    m_dma_lock.unlock();
    m_buffer_ready.wait((m_transfer_timeout ? m_transfer_timeout : kUnsetTimeoutLimitMs) + 50);
    m_dma_lock.lock();
    m_ring_lock.lock();
    m_streaming = streaming;
    // The event wakes one waiter a call: the next read waiting is woken too.
    if (TransfersCancelled())
      m_buffer_ready.setEvent();
    // The transfer stays with libusb: the close's abort takes it back.
    if (m_state[m_user] == kSubmitted && RefusedByCancel()) {
      m_ring_lock.unlock();
      m_dma_lock.unlock();
      return 0;
    }
  }
  unsigned int u = m_user;
  if (m_state[u] == kFilled) {
    libusb_transfer* t = m_transfers[u];
    if (t->status == LIBUSB_TRANSFER_CANCELLED) {
      m_size[u] = m_flushed;
      bytes = m_flushed;
      m_flushed = 0;
      result = 1;
    } else {
      // A transfer that ended in error (timed out, failed, stalled) still
      // received what it says it did: those bytes left the board.
      bytes = unsigned(std::max(t->actual_length, 0));
      result = t->status == LIBUSB_TRANSFER_COMPLETED && bytes == m_size[u] ? 1 : 0;
      m_size[u] = bytes;
    }
    if (status)
      *status = t->status;
    m_state[u] = kLent;
    if (buffer)
      *buffer = m_buffers[u];
    if (m_filled > 0 && --m_filled == 0)
      ResetKeepingCancel(m_buffers_available);
  }
  m_ring_lock.unlock();
  m_dma_lock.unlock();
  return result;
}

int USB3::ReceiveDataFinish(int bytes, unsigned char** buffer, unsigned int* received) {
  unsigned int prefetch;
  {
    Guard dma(m_dma_lock);
    prefetch = m_prefetch;
  }
  if (prefetch > 0) {
    unsigned int size = unsigned(bytes);
    if (!DMADev2HostStart(size, m_prefetch) || size != unsigned(bytes))
      return 0;
  }
  unsigned int got = 0;
  int status = 0;
  int result = DMADev2HostFinish(buffer, got, &status);
  if (status == LIBUSB_TRANSFER_CANCELLED) {
    if (got > 1023) {
      ZYN_HWIF_TRACE("Detected cancelled/flushed DMA transfer! Received: %d bytes.\n", int(got));
    } else {
      ZYN_HWIF_ERROR("Detected cancelled/flushed DMA transfer. Received: %d bytes.\n", int(got));
      result = 0;
    }
  } else if (got != unsigned(bytes)) {
    ZYN_HWIF_ERROR("ReceiveDataFinish failed! Expected %d bytes. Received: %d bytes.\n", bytes, int(got));
    result = 0;
  }
  if (received)
    *received = got;
  return result;
}

int USB3::ReceiveDataFinish(int bytes, unsigned char** buffer) { return ReceiveDataFinish(bytes, buffer, nullptr); }

int USB3::GetTransferBufferStatus(unsigned int* filled) {
  if (!filled) {
    ZYN_HWIF_ERROR("Invalid reference to memory.\n");
    return 0;
  }
  Guard dma(m_dma_lock);
  if (m_count == 0) {
    ZYN_HWIF_ERROR("No allocated transfer buffers.\n");
    return 0;
  }
  Guard ring(m_ring_lock);
  unsigned int c = m_completion, u = m_user, s = m_state[u];
  if (u != c)
    *filled = ((c + m_count - u) % m_count) - (s != kFilled ? 1 : 0);
  else
    *filled = s == kFilled ? m_count : s == kLent ? m_count - 1 : 0;
  return 1;
}

int USB3::WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) {
  if (timeout_ms && !TransfersCancelled())
    m_buffers_available.wait(timeout_ms);
  return AnswerTransferBufferWait(m_buffers_available, filled);
}

int USB3::CancelDMA(unsigned int bytes) {
  Guard dma(m_dma_lock);
  m_streaming = false;
  if (m_count == 0)
    return 1;
  if (m_state[m_user] == kSubmitted) {
    int r = usb().CancelTransfer(m_transfers[m_user]);
    if (r != 0 && r != LIBUSB_ERROR_NOT_FOUND)
      return 0;
    m_flushed = m_max_transfer - bytes;
  }
  return 1;
}

// Waits until a cancelled transfer's callback has come from libusb, at most
// kCancelWaitMs and until `by`; a transfer that never comes back is marked
// leaked so nothing frees or reuses it, and the give-up says so.
bool USB3::WaitUntilIdle(unsigned int i, const zyn::Deadline& by) {
  if (m_leaked[i])
    return false; // given up on already: it is not waited for twice
  const unsigned int bound_ms = unsigned(std::min<uint64_t>(kCancelWaitMs, by.LeftMs()));
  const zyn::Deadline until = by.Earlier(zyn::Deadline::In(kCancelWaitMs));
  pthread_mutex_lock(&g_callbacks_lock);
  while (m_in_flight[i] &&
         !(zyn::clock().ThreadWaitUntil(&m_came_back, &g_callbacks_lock, until.Ns()) == ETIMEDOUT && until.Passed())) {
  }
  const bool back = !m_in_flight[i];
  if (!back) {
    m_leaked[i] = true;
    __atomic_store_n(&m_transfers[i]->user_data, nullptr, __ATOMIC_RELEASE);
    try {
      Kept().push_back({m_transfers[i], m_buffers[i], nullptr});
    } catch (const std::bad_alloc&) {
      // Unrecorded, it is never freed: still nothing is freed under libusb.
    }
  }
  pthread_mutex_unlock(&g_callbacks_lock);
  if (!back)
    ZYN_HWIF_ERROR("Close: a cancelled transfer did not come back within %u ms; it keeps its buffer.\n", bound_ms);
  return back;
}

// Called with the DMA lock held, before the ring is freed: a transfer
// still with libusb (a finish that gave up leaves one) is cancelled and
// waited for; one that never comes back is leaked, not freed.
void USB3::CancelInFlight(const zyn::Deadline& by) {
  // All cancelled before the first is waited for: they come back together.
  for (unsigned int i = 0; i < m_count; ++i)
    if (m_in_flight[i])
      usb().CancelTransfer(m_transfers[i]);
  for (unsigned int i = 0; i < m_count; ++i)
    if (m_in_flight[i])
      WaitUntilIdle(i, by);
}

int USB3::AbortRing(const zyn::Deadline& by) {
  if (m_engine_type == 0 && m_revision <= 2)
    return 0;
  m_dma_lock.lock();
  m_streaming = false;
  int result = 1;
  if (IsXdma()) {
    result = (WriteRegister(cb::kDmaInformation, 1) && WriteRegister(cb::kDmaInformation, 0)) ? 1 : 0;
  } else {
    bool ok = WriteRegister(cb::kDmaStartStatus, 2) != 0;
    const uint64_t start = zyn::clock().NowNs();
    const uint64_t limit_ms = by.ClipMs(m_transfer_timeout ? m_transfer_timeout : kUnsetTimeoutLimitMs);
    unsigned int v = 2;
    while (ok && (v & 2)) {
      ok = ReadRegister(cb::kDmaStartStatus, &v) != 0;
      if (ok && (v & 2) && zyn::clock().NowNs() - start > limit_ms * 1000000ull)
        ok = false;
    }
    result = ok ? 1 : 0;
  }
  if (m_count) {
    {
      Guard ring(m_ring_lock);
      if (m_state[m_user] == kLent) {
        m_state[m_user] = kFree;
        m_size[m_user] = 0;
        m_user = Next(m_user);
      }
    }
    for (unsigned int k = 0; k < m_count && m_state[m_user] != kFree; ++k) {
      unsigned int u = m_user;
      ResetKeepingCancel(m_buffer_ready);
      bool came_back = false;
      if (m_state[u] == kSubmitted) {
        int r = usb().CancelTransfer(m_transfers[u]);
        if (r != 0 && r != LIBUSB_ERROR_NOT_FOUND)
          result = 0;
        m_dma_lock.unlock();
        if (!by.Passed())
          m_buffer_ready.wait(by.ClipMs(m_transfer_timeout ? m_transfer_timeout : 1));
        // The transfer must be back from libusb before its buffer is free.
        came_back = WaitUntilIdle(u, by);
        m_dma_lock.lock();
      }
      Guard ring(m_ring_lock);
      // A cancelled transfer that is back from libusb is aborted as asked,
      // whether or not the event thread has counted its completion yet.
      if (m_state[u] != kFilled && !(came_back && m_state[u] == kSubmitted))
        result = 0;
      // What it had received came from the board: the reader never takes it.
      if (m_state[u] == kFilled || came_back)
        Dropped(unsigned(std::max(m_transfers[u]->actual_length, 0)));
      m_state[u] = kFree;
      m_size[u] = 0;
      m_user = Next(u);
    }
  }
  m_dma_lock.unlock();
  if (result == 1)
    result = SyncBuffers();
  return result;
}

// Transfers an earlier request left in the ring (its finish timed out, or
// its caller stopped early) would take the next request's first bytes, or
// hand it a buffer that ended without them: a flush drops them, and with an
// abort the engine's requests for them. A ring with nothing left is not
// touched.
int USB3::DropLeftoverTransfers(const zyn::Deadline& by) {
  {
    Guard dma(m_dma_lock);
    m_prefetch = 0;
    if (m_count == 0)
      return 1;
    Guard ring(m_ring_lock);
    bool left = false;
    for (unsigned int i = 0; i < m_count && !left; ++i)
      left = m_state[i] == kSubmitted || m_state[i] == kFilled || m_in_flight[i];
    if (!left)
      return 1;
  }
  // The oldest classic engines have no abort: their ring is still emptied.
  const int aborted = (m_engine_type == 0 && m_revision <= 2) ? 1 : AbortRing(by);
  Guard dma(m_dma_lock);
  m_streaming = false;
  CancelInFlight(by);
  {
    // What the transfers the abort left had received came from the board,
    // and no reader takes it (a lent buffer's finish said it already).
    Guard ring(m_ring_lock);
    for (unsigned int i = 0; i < m_count; ++i)
      if (m_state[i] == kFilled || (m_state[i] == kSubmitted && !m_in_flight[i] && !m_leaked[i]))
        Dropped(unsigned(std::max(m_transfers[i]->actual_length, 0)));
  }
  SyncBuffers();
  return aborted;
}

// The bridge keeps what the board's engine handed it until the host reads
// it, out of reach of an abort of the engine or a restart of the board's
// data path: with the ring emptied first, its endpoint is read until a read
// comes back short or empty. Each read waits kHeldDataReadMs at most, so a
// bridge that holds nothing costs one short wait, and one whose board still
// sends gives up at `by`.
int USB3::DropHeldData(const zyn::Deadline& by) {
  if (!m_dma_ready || m_handle == nullptr || m_count == 0 || m_max_transfer == 0)
    return 1;
  {
    // A transfer libusb still has would take what the bridge holds, and its
    // buffer is not the ring's to read into: it is left to the abort or
    // close that waits for it by its own deadline (a cancel cut short here
    // would give its memory up for good).
    Guard dma(m_dma_lock);
    for (unsigned int i = 0; i < m_count; ++i)
      if (m_in_flight[i] || (i < m_leaked.size() && m_leaked[i]))
        return 0;
  }
  int result = DropLeftoverTransfers(by);
  Guard dma(m_dma_lock);
  const int length = int(std::min<unsigned int>(m_max_transfer, std::numeric_limits<int>::max()));
  for (;;) {
    int moved = 0;
    const int r = usb().BulkTransfer(m_handle, kDataIn, m_buffers[0], length, &moved, by.ClipMs(zyn::kHeldDataReadMs));
    Dropped(unsigned(std::max(moved, 0)));
    if (r != 0 && r != LIBUSB_ERROR_TIMEOUT)
      return 0; // the endpoint failed: what it holds is not known
    if (moved < length)
      return result;
    if (by.Passed()) {
      ZYN_HWIF_ERROR("DropHeldData: the bridge still sent data at the deadline.\n");
      return 0;
    }
  }
}

int USB3::CloseAndDeleteDMA(const zyn::Deadline& by) {
  if (!m_dma_ready)
    return 1;
  AbortRing(by);
  Guard dma(m_dma_lock);
  CancelInFlight(by);
  {
    Guard ring(m_ring_lock);
    FreeRing();
  }
  m_buffers_available.close();
  m_dma_ready = false;
  return 1;
}

bool USB3::EndTransfers(const zyn::Deadline& by) {
  if (m_dma_ready)
    CloseAndDeleteDMA(by);
  return StopThreads(by);
}
