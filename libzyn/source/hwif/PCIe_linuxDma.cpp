// DMA transfer buffers, user transfer buffers, GPU markers and the
// peer-to-peer marker tracking of the PCIe transport.
#include "hwif/PCIe_linux.h"

#include "ZYNApi.h"
#include "ZYNClock.h"
#include "hwif/PCIeDriver.h"
#include "hwif/PCIeSystem.h"
#include "hwif/TransportLog.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace zyn::pcie;
namespace cb = zyn::cmdblock;

namespace {
// SetupDMA starts with 8 buffers of 0x20000 = 131072 bytes, 1 MiB of mapped memory together;
// SetTransferBuffers can replace them later.
constexpr unsigned int kDefaultBuffers = 8;
constexpr unsigned int kDefaultBufferSize = 0x20000;
// The driver's wait for each transfer an abort drains.
constexpr unsigned int kAbortWaitMs = 2000;
// Most TLPs one transfer may have. The limit in bytes follows from the TLP size: with 128-byte
// TLPs, revision 1 stops at 0x10000 * 128 = 8 MiB.
constexpr unsigned int kMaxTlpsRevision1 = 0x10000;
constexpr unsigned int kMaxTlps = 0x1000000;
// Serves as a limit and as a bit mask in DMADevicePrepare, so it has to stay a run of one bits.
constexpr unsigned int kXdmaMaxLength = 0x0FFFFFFF;
constexpr uint64_t kPollIntervalNs = 100000; // 100 us
// Counted in bytes, so the counter is the fifth 32-bit word behind a marker pointer.
constexpr unsigned int kMarkerCounterOffset = 16;

// Longest piece of a transfer wait in the driver: what a cancel may take.
// A driver wait that times out leaves the transfer in flight queued in the
// driver (it stays pending until a later wait takes its completion or the
// abort's schedule clear drops it), so the next piece waits on the same
// transfer and nothing is lost between pieces.
constexpr unsigned int kCancelSliceMs = 20;
// The bound of a transfer wait while no transfer time-out is set.
constexpr unsigned int kUnsetTimeoutLimitMs = 10000;
// Rounds down to whole milliseconds: 1999999 ns counts as 1. A test with > therefore waits up to
// one millisecond longer than its limit.
uint64_t ElapsedMs(uint64_t start_ns) { return (zyn::clock().NowNs() - start_ns) / 1000000ull; }
} // namespace

// --- allocation and mapping -------------------------------------------------

// Each buffer has sizes[i] bytes, or size bytes when sizes is null. The
// count is the caller's: nothing is allocated for it before the driver's
// limit has been checked.
int PCIe_linux::AllocateBuffers(unsigned int n, const unsigned int* sizes, unsigned int size) {
  // A new set of buffers ends user mode. SetUserTransferBuffers comes through here too and has to
  // switch the mode on again afterwards.
  m_user_mode = false;
  U32Arg max{0};
  if (Ioctl(ZYN_IOCTL_GET_MAX_DMA_BUFFERS, &max) < 0) {
    ZYN_HWIF_ERROR("Device ioctl failed (%d).\n", errno);
    return -1;
  }
  if (n > max.value) {
    ZYN_HWIF_ERROR("Unsupported number of DMA buffers %zu. Maximum supported %u\n", size_t(n), max.value);
    return -1;
  }
  // Drops the driver's old buffers. Callers unmap before this point, because UnmapDmaBuffers takes
  // the length of each mapping from the driver's record of that buffer.
  if (IoctlValue(ZYN_IOCTL_FREE_DMA_BUFFERS, 0) < 0) {
    ZYN_HWIF_ERROR("Device ioctl failed (%d).\n", errno);
    return -1;
  }
  auto size_of = [&](unsigned int i) { return sizes ? sizes[i] : size; };
  // All sizes are checked before the first allocation. The 0 returned here is a count, not an
  // error code: callers see fewer buffers than they asked for and fail on that.
  for (unsigned int i = 0; i < n; ++i)
    if (size_of(i) == 0) {
      ZYN_HWIF_ERROR("Invalid buffer size 0. Must be greater than zero.\n");
      return 0;
    }
  int allocated = 0;
  for (unsigned int i = 0; i < n; ++i) {
    unsigned int bytes = size_of(i);
    // The second field goes in as 1 and comes back as the driver's answer. Anything but 1 ends the
    // allocation early with the count so far, so a caller must compare the result with n and not
    // just test for a negative value.
    AllocDmaBuffer a{bytes, 1};
    if (Ioctl(ZYN_IOCTL_ALLOC_DMA_BUFFER, &a) < 0) {
      ZYN_HWIF_ERROR("Device ioctl failed (%d).\n", errno);
      return -1;
    }
    if (a.more != 1)
      return allocated;
    // The driver writes the real size back. A larger buffer is accepted, a smaller one is an
    // error.
    if (a.size < bytes) {
      ZYN_HWIF_ERROR("Failed to allocate buffer of size %u. Actual size %u\n", bytes, a.size);
      return -1;
    }
    ++allocated;
  }
  return allocated;
}

// The list is emptied whatever the result, so pointers handed out earlier by GetDMABufferPtr or
// DMADev2HostFinish must not be used after this. A failed munmap turns the result to 0 but does
// not stop the loop.
int PCIe_linux::UnmapDmaBuffers() {
  int result = 1;
  for (unsigned int i = 0; i < m_dma_buffers.size(); ++i) {
    zyn::pcie::DmaBuffer b{i, 0, 0, 0, 0};
    if (Ioctl(ZYN_IOCTL_GET_DMA_BUFFER, &b) < 0)
      break;
    if (zyn::pcie_system().Munmap(m_dma_buffers[i], b.size) != 0) {
      ZYN_HWIF_ERROR("Failed to unmap DMA buffer %u.\n", i);
      result = 0;
    }
  }
  m_dma_buffers.clear();
  return result;
}

// All or nothing: either n buffers are mapped or the ones already mapped are taken down again.
// Buffers are appended in driver order, so position i in m_dma_buffers is the driver's buffer i,
// which DMADev2HostFinish relies on when it looks up a completed index.
int PCIe_linux::MapBuffers(unsigned int n) {
  if (!UnmapDmaBuffers()) {
    ZYN_HWIF_ERROR("Unmapping of old DMA buffers failed\n");
    return 0;
  }
  for (unsigned int i = 0; i < n; ++i) {
    zyn::pcie::DmaBuffer b{i, 0, 0, 0, 0};
    if (Ioctl(ZYN_IOCTL_GET_DMA_BUFFER, &b) < 0) {
      ZYN_HWIF_ERROR("Fetch DMA buf failed.\n");
      m_buffer_size = 0;
      break;
    }
    // The offset the driver hands out selects the buffer, so the one descriptor serves all
    // mappings.
    void* p = zyn::pcie_system().Mmap(b.size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, b.mmap_offset);
    if (p == MAP_FAILED) {
      ZYN_HWIF_ERROR("Mmap failed (buf_struct.size = %d, buf_struct.mmap_offset = %d, m_fd = %d). Errno String: %s \n",
                     int(b.size), int(b.mmap_offset), m_fd, strerror(errno));
      break;
    }
    m_dma_buffers.push_back(p);
  }
  if (m_dma_buffers.size() == n)
    return 1;
  UnmapDmaBuffers();
  return 0;
}

// --- interrupt control and flush --------------------------------------------

int PCIe_linux::DmaIntControl(bool disable) {
  unsigned int value = 0;
  int ok = ReadRegister(cb::kDmaInterruptControl, &value);
  // Bit 1 is written as 1 until it reads back as 0, and only then is bit 0 changed, where 1
  // disables and 0 enables. A failed register access ends the loop and makes the result 0.
  while (ok && (value & 2)) {
    ok = WriteRegisterMasked(cb::kDmaInterruptControl, 2, 2) && ReadRegister(cb::kDmaInterruptControl, &value);
  }
  return (ok && WriteRegisterMasked(cb::kDmaInterruptControl, 1, disable ? 1 : 0)) ? 1 : 0;
}

int PCIe_linux::DmaIntEnable() { return DmaIntControl(false); }
int PCIe_linux::DmaIntDisable() { return DmaIntControl(true); }

int PCIe_linux::DmaFlush() {
  unsigned int status = 0;
  int ok = ReadRegister(cb::kDmaStartStatus, &status);
  // A nonzero status means the engine still holds something, and the driver's reset takes care of
  // it. The loop below is for the idle engine, where just the pending interrupt bits are left to
  // clear.
  if (status != 0) {
    IoctlValue(ZYN_IOCTL_DMA_RESET, 0);
    return ok;
  }
  unsigned int value = 0;
  ok = ReadRegister(cb::kDmaInterruptControl, &value);
  unsigned int previous = 0;
  // Bit 0 is the disable flag and not a pending state, so it is masked out. Reading 0x7 gives 6
  // and a write to bit 1; if 0x5 follows, 4 differs from 6 and the loop goes on, but a second 0x7
  // gives 6 again and ends it. The initial 0 in previous cannot match, since the loop runs for
  // nonzero values.
  while (ok && (value & ~1u) != 0) {
    if ((value & ~1u) == previous)
      return 0; // the same pending state twice: stuck
    previous = value & ~1u;
    ok = WriteRegisterMasked(cb::kDmaInterruptControl, 2, 2) && ReadRegister(cb::kDmaInterruptControl, &value);
  }
  return ok ? 1 : 0;
}

// The unit of length depends on the engine: SetTransferBuffers passes the whole buffer in bytes
// for XDMA, and the size of one TLP in 32-bit words for the classic engine.
int PCIe_linux::DMADevicePrepare(unsigned int length, bool flag, unsigned int tag) {
  if (IsXdma()) {
    if (length > kXdmaMaxLength) {
      ZYN_HWIF_WARN("PCIe DMA transfer is larger (%u) than max size (%u). Upper bits will be ignored\n", length,
                    kXdmaMaxLength);
      length &= kXdmaMaxLength;
    }
    return WriteRegister(cb::kTransferLength, length);
  }
  if (!WriteRegister(cb::kDmaConfiguration, 0x08080001))
    return 0;
  // Length goes to bits 16 to 28, flag to bit 5 and tag to bits 2 to 4. A 128-byte TLP is 32
  // words, which gives 0x00200000, or 0x00200020 with the flag set.
  return WriteRegister(cb::kTransferLength, ((length << 16) & 0x1FFF0000) | (flag ? 0x20 : 0) | ((tag & 7) << 2));
}

int PCIe_linux::DMAAbort(int channel) {
  // The classic engine can be aborted from revision 3 on. ReceiveDataAbort drains revisions 1 and
  // 2 instead, and SetUserTransferBuffers, which needs this abort, fails on them.
  if (m_dma_engine_type == 0 && m_dma_revision < 3) {
    ZYN_HWIF_ERROR("DMA revision is < 3: %d.\n", int(m_dma_revision));
    return 0;
  }
  if (Ioctl(ZYN_IOCTL_DMA_ABORT, &channel) < 0) {
    ZYN_HWIF_ERROR("IOCTL call to abort DMA failed.\n");
    return 0;
  }
  if (IoctlValue(ZYN_IOCTL_DMA_RESET, 0) < 0) {
    ZYN_HWIF_ERROR("DMAReset failed.\n");
    return 0;
  }
  return 1;
}

// --- set-up -------------------------------------------------------------------

int PCIe_linux::SetupDMA() {
  DeviceInfo info{};
  if (Ioctl(ZYN_IOCTL_GET_DEVICE_INFO, &info) < 0) {
    ZYN_HWIF_ERROR("Device info ioctl failed (%d).\n", errno);
    return 0;
  }
  // Transfer lengths are counted in units of this size and divided by it, so a zero from the
  // driver ends the set-up here.
  m_dma_word_size = m_tlp_size = info.tlp_size;
  if (m_dma_word_size == 0) {
    ZYN_HWIF_ERROR("m_wSize = 0.\n");
    return 0;
  }
  // Must be set before SetTransferBuffers below, which checks its TLP count against it. Engine
  // type and revision have to be known by now.
  m_tlp_count_max = m_dma_revision == 1 ? kMaxTlpsRevision1 : kMaxTlps;
  if (IsXdma()) {
    if (m_xdma_base == cb::kXdmaBaseUnset) {
      ZYN_HWIF_INFO("XDMA: Base address not set (internal error)\n");
      return 0;
    }
    // The channel is stopped while its interrupt masks are written and set running after that.
    WriteRegister(m_xdma_base + cb::kXdmaC2h0Control, 0);
    WriteRegister(m_xdma_base + cb::kXdmaC2h0InterruptMask, 4);
    WriteRegister(m_xdma_base + cb::kXdmaChannelInterruptMask, 0xFFFFFFFF);
    WriteRegister(m_xdma_base + cb::kXdmaC2h0Control, cb::kXdmaC2hRunning);
    WriteRegister(m_xdma_base + cb::kXdmaUserInterruptMask, 1);
  } else if (m_dma_revision < 1 || m_dma_revision > 4) {
    ZYN_HWIF_WARN("Unknown DMA controller revision (read %d).\n", int(m_dma_revision));
    return 0;
  }
  if (!SetTransferBuffers(kDefaultBuffers, kDefaultBufferSize)) {
    ZYN_HWIF_ERROR("SetTransferBuffers failed.\n");
    return 0;
  }
  // Set last, so CloseAndDeleteDMA and DropHeldData leave the device alone until a set-up has gone
  // through completely.
  m_dma_ready = true;
  return 1;
}

// Replaces the whole set of buffers. Interrupts go off first and come back on as the last step, so
// no completion is signalled while buffers are unmapped, freed and mapped anew; when a step in
// between fails they stay off.
int PCIe_linux::SetTransferBuffers(unsigned int nof_buffers, unsigned int buffer_size) {
  if (buffer_size == 0) {
    ZYN_HWIF_ERROR("Buffer size can't be zero.\n");
    return 0;
  }
  if (nof_buffers == 0) {
    ZYN_HWIF_ERROR("Number of buffers can't be zero.\n");
    return 0;
  }
  if (!DmaIntDisable()) {
    ZYN_HWIF_ERROR("Failed to disable interrupts.\n");
    return 0;
  }
  if (m_dma_word_size == 0)
    return 0;
  // Rounds up to whole TLPs: 1000 bytes in 128-byte TLPs are (1000 + 127) / 128 = 8.
  m_tlp_count = (buffer_size + m_dma_word_size - 1) / m_dma_word_size;
  if (m_tlp_count > m_tlp_count_max) {
    ZYN_HWIF_ERROR("(m_wCount > m_wCountMax), (%d > %d).\n", int(m_tlp_count), int(m_tlp_count_max));
    return 0;
  }
  if (!UnmapDmaBuffers())
    return 0;
  int allocated = AllocateBuffers(nof_buffers, nullptr, buffer_size);
  if (allocated < 0) {
    ZYN_HWIF_ERROR("Failed to allocate DMA buffers.\n");
    return 0;
  }
  // A partial set is of no use to the ring, so fewer buffers than requested is a failure.
  if (unsigned(allocated) < nof_buffers) {
    ZYN_HWIF_ERROR("%u of %u buffers allocated.\n", unsigned(allocated), nof_buffers);
    return 0;
  }
  // Stored before the mapping because MapBuffers resets it to 0 when the driver cannot describe a
  // buffer.
  m_buffer_size = buffer_size;
  if (!MapBuffers(nof_buffers))
    return 0;
  // Clears what the engine still holds or has pending from the old buffers before the new length
  // is programmed.
  DMASyncBuffers();
  int prepared =
      IsXdma() ? DMADevicePrepare(buffer_size, false, 0) : DMADevicePrepare(m_dma_word_size / 4, m_dma_revision > 1, 0);
  if (!prepared) {
    ZYN_HWIF_ERROR("Failed to setup device for DMA transfers.\n");
    return 0;
  }
  if (!DmaIntEnable()) {
    ZYN_HWIF_ERROR("Failed to enable DMA interrupts.\n");
    return 0;
  }
  return 1;
}

// Takes down the mappings and the interrupts; the ioctl that frees the driver's buffers is in
// AllocateBuffers. If unmapping fails, m_dma_ready stays set and the call can be repeated: the
// list is empty by then, so the second call gets through.
int PCIe_linux::CloseAndDeleteDMA() {
  if (!m_dma_ready)
    return 1;
  if (!UnmapDmaBuffers())
    return 0;
  DmaIntDisable();
  m_dma_ready = false;
  return 1;
}

// --- device-to-host ring ----------------------------------------------------

int PCIe_linux::DMADev2HostStart(unsigned int& bytes, unsigned int volatile& nof_transfers) {
  // Asking for no transfers is a success that leaves the driver untouched.
  if (nof_transfers == 0) {
    ZYN_HWIF_WARN("maxPrefetch (%u) == 0.\n", unsigned(nof_transfers));
    return 1;
  }
  if (bytes == 0) {
    ZYN_HWIF_ERROR("transfer_size_bytes (%u) == 0.\n", bytes);
    return 0;
  }
  if (m_dma_word_size == 0) {
    ZYN_HWIF_ERROR("m_wSize (%u) == 0.\n", m_dma_word_size);
    return 0;
  }
  m_tlp_count = (bytes + m_dma_word_size - 1) / m_dma_word_size;
  if (m_tlp_count > m_tlp_count_max) {
    ZYN_HWIF_ERROR("m_wCount (%u) > m_wCountMax (%u).\n", m_tlp_count, m_tlp_count_max);
    // The caller's size is an in/out value; 0 tells it that nothing of this length can be started.
    bytes = 0;
    return 0;
  }
  // Hands back the size really requested, rounded up to whole TLPs: 1000 becomes 1024 with
  // 128-byte TLPs. ReceiveDataInit compares it with what it asked for.
  bytes = m_tlp_count * m_dma_word_size;
  RequestDma r{};
  // An XDMA engine counts whole buffers, so one transfer is one unit; the classic engine gets its
  // number of TLPs.
  r.word[3] = IsXdma() ? 1 : m_tlp_count;
  r.word[5] = nof_transfers;
  if (Ioctl(ZYN_IOCTL_REQUEST_DMA, &r) < 0) {
    ZYN_HWIF_ERROR("Device driver ioctl failed (%d)\n", errno);
    return 0;
  }
  return 1;
}

int PCIe_linux::DMADev2HostFinish(unsigned char** buffer, unsigned int& bytes) {
  // The driver's wait is taken in slices of the time-out, so a cancel ends
  // it within one slice however long the time-out is; without a time-out
  // (0, which the driver would wait on without end) too, within a bound.
  const unsigned int limit = m_transfer_timeout != 0 ? m_transfer_timeout : kUnsetTimeoutLimitMs;
  Completion c{};
  const uint64_t start = zyn::clock().NowNs();
  for (;;) {
    if (RefusedByCancel())
      return 0;
    // With a limit of 50 ms the slices are 20, 20 and 10 ms. The last one is at least 1 ms,
    // because the driver takes 0 as a wait without end.
    const uint64_t spent = ElapsedMs(start);
    c = Completion{};
    c.word[0] = unsigned(std::min<uint64_t>(kCancelSliceMs, limit > spent ? limit - spent : 1));
    if (Ioctl(ZYN_IOCTL_WAIT_DMA, &c) >= 0)
      break;
    // A signal (EINTR) counts like an expired slice and just leads to the next one. Other errors
    // end the wait at once.
    const bool timed_out = errno == ETIMEDOUT || errno == ETIME || errno == EINTR || errno == EAGAIN;
    if (!timed_out || ElapsedMs(start) >= limit)
      return 0;
  }
  unsigned int index = c.word[4];
  // The index comes from the driver and is checked before it selects a mapping.
  if (index >= m_dma_buffers.size())
    return 0;
  if (buffer)
    *buffer = static_cast<unsigned char*>(m_dma_buffers[index]);
  // For XDMA the configured buffer size is taken as the received length; the classic engine's
  // completion carries a TLP count. Set before the release, so the caller learns the length even
  // when the release fails.
  bytes = IsXdma() ? m_buffer_size : c.word[3] * m_dma_word_size;
  Completion release{};
  if (Ioctl(ZYN_IOCTL_RELEASE_DMA, &release) < 0) {
    ZYN_HWIF_ERROR("Device driver ioctl failed (%d)\n", errno);
    return 0;
  }
  return 1;
}

int PCIe_linux::ReceiveDataInit(int bytes, unsigned int nof_transfers) {
  if (m_user_mode)
    return ReceiveDataInitUser(unsigned(bytes), nof_transfers);
  m_prefetch = nof_transfers;
  unsigned int size = unsigned(bytes);
  // The board would write past the DMA buffer the transfer lands in.
  if (bytes < 0 || (m_buffer_size != 0 && size > m_buffer_size)) {
    ZYN_HWIF_ERROR("RDI: transfer of %d bytes exceeds the %u-byte DMA buffer.\n", bytes, m_buffer_size);
    return 0;
  }
  // DMADev2HostStart takes its count as a reference to volatile, so it gets a local copy and
  // m_prefetch stays as the caller gave it.
  unsigned int volatile prefetch = m_prefetch;
  if (!DMADev2HostStart(size, prefetch)) {
    ZYN_HWIF_ERROR("RDI: DMADev2HostStart failed.\n");
    return 0;
  }
  // The size comes back rounded up to whole TLPs, so a request that is not a multiple of the TLP
  // size is refused here: 1000 bytes would come back as 1024.
  if (size != unsigned(bytes)) {
    ZYN_HWIF_ERROR("RDI: tfsize_bytes != transfer_size_bytes\n");
    return 0;
  }
  return 1;
}

int PCIe_linux::ReceiveDataInitUser(unsigned int bytes, unsigned int nof_transfers) {
  m_prefetch = nof_transfers;
  // Set by SetUserTransferBuffers and by an abort. A buffer already filled at that point counts as
  // one of the requested transfers: of 4 requested, 3 are still to be queued, and of 1, none. The
  // flag stays set until such a buffer has been seen.
  if (m_first_status) {
    unsigned int filled = 0;
    if (!GetTransferBufferStatus(&filled)) {
      ZYN_HWIF_ERROR("GetTransferBufferStatus failed.\n");
      return 0;
    }
    if (filled != 0) {
      m_first_status = false;
      if (m_prefetch <= 1)
        return 1;
      --m_prefetch;
    }
  }
  if (m_prefetch == 0)
    return 1;
  // At most 8 requests per call for engine type 1 and 32 for the others, so asking for 40 queues 8
  // or 32.
  unsigned int requests = std::min(m_prefetch, m_dma_engine_type == 1 ? 8u : 32u);
  int result = 1;
  for (unsigned int i = 0; i < requests; ++i) {
    unsigned int size = bytes;
    unsigned int prefetch = m_prefetch;
    // Each call queues one transfer to one address. The count is passed along because
    // DMADev2DevStart does nothing when it is 0.
    int started = DMADev2DevStart(size, prefetch, m_user_addresses[m_user_next], 0, 0);
    // The ring of addresses wraps at the number of DMA buffers. The two are equal because
    // SetUserTransferBuffers allocates one DMA buffer per address; a change to one must keep the
    // other in step.
    m_user_next = (m_user_next + 1) % std::max<size_t>(1, m_dma_buffers.size());
    result = 1;
    if (!started) {
      ZYN_HWIF_ERROR("RDI: DMADev2DevStart failed.\n");
      result = 0;
    } else if (size != bytes) {
      ZYN_HWIF_ERROR("RDI: tfsize_bytes != transfer_size_bytes\n");
      result = 0;
    }
  }
  return result;
}

// What the engine received is said however the transfer ended: a short
// completion, or one whose release failed, still took those bytes from
// the board.
int PCIe_linux::ReceiveDataFinish(int bytes, unsigned char** buffer, unsigned int* received) {
  // Stays 0 when the wait ends without a completion, so received then says that nothing came.
  unsigned int got = 0;
  const int finished = DMADev2HostFinish(buffer, got);
  if (received)
    *received = got;
  if (!finished) {
    ZYN_HWIF_ERROR("RDF: DMADev2HostFinish Failed.\n");
    return 0;
  }
  if (got != unsigned(bytes)) {
    ZYN_HWIF_ERROR("RDF: returnedBytes(=%d) != transfer_size_bytes(=%d)\n", int(got), bytes);
    return 0;
  }
  return 1;
}

int PCIe_linux::ReceiveDataFinish(int bytes, unsigned char** buffer) {
  if (!m_user_mode)
    return ReceiveDataFinish(bytes, buffer, nullptr);
  // In user mode this neither waits nor sets buffer: it acknowledges one buffer that the caller
  // found filled before. For engine type 1 the count here is the whole acknowledgement, as
  // GetTransferBufferStatus subtracts it; the other engines also tell the driver.
  ++m_user_ack;
  if (m_dma_engine_type == 1)
    return 1;
  return IoctlValue(ZYN_IOCTL_ACK_USER_BUFFER, 0) < 0 ? 0 : 1;
}

int PCIe_linux::GetTransferBufferStatus(unsigned int* filled) {
  if (!filled) {
    ZYN_HWIF_ERROR("Input pointer 'filled' is NULL!\n");
    return 0;
  }
  if (m_user_mode && m_dma_engine_type == 1) {
    unsigned int count = 0;
    if (!ReadRegister(m_xdma_base + cb::kXdmaC2h0DescrCount, &count)) {
      ZYN_HWIF_ERROR("ReadRegister XDMA_C2H_DESCR_CNT failed.\n");
      return 0;
    }
    // Completed minus acknowledged: 7 descriptors done and 5 acknowledged leave 2 filled. One
    // acknowledgement too many wraps around, 5 - 6 giving 0xFFFFFFFF, and is caught by the check
    // against the number of buffers.
    unsigned int value = count - m_user_ack;
    if (value > m_dma_buffers.size()) {
      ZYN_HWIF_ERROR("Unexpected value descr_cmpl_cnt %u, m_UserDMAAckCtr %u, m_DMApBuf.size() %lu\n", count,
                     m_user_ack, (unsigned long)m_dma_buffers.size());
      return 0;
    }
    *filled = value;
    return 1;
  }
  U32Arg arg{0};
  if (Ioctl(ZYN_IOCTL_GET_FILLED, &arg) < 0) {
    ZYN_HWIF_ERROR("ioctl failed! Possible cause: %s.\n", strerror(errno));
    return 0;
  }
  if (arg.value > m_dma_buffers.size()) {
    ZYN_HWIF_ERROR("Unexpected value response.val %u, m_UserDMAAckCtr %u, m_DMApBuf.size() %lu\n", arg.value,
                   m_user_ack, (unsigned long)m_dma_buffers.size());
    return 0;
  }
  *filled = arg.value;
  return 1;
}

// Returns 1 both for a filled buffer and for a time-out, which leaves filled at 0, so callers have
// to look at filled too. A result of 0 means a failed query or a cancel.
int PCIe_linux::WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) {
  if (!filled) {
    ZYN_HWIF_ERROR("Invalid reference to memory.\n");
    return 0;
  }
  *filled = 0;
  const uint64_t start = zyn::clock().NowNs();
  for (;;) {
    if (!GetTransferBufferStatus(filled)) {
      ZYN_HWIF_ERROR("GetTransferBufferStatus failed.\n");
      return 0;
    }
    // Tested after the query and before its result is used, so a cancel wins even when a buffer is
    // ready.
    if (RefusedByCancel()) {
      *filled = 0;
      return 0;
    }
    if (*filled > 0)
      return 1;
    if (ElapsedMs(start) > timeout_ms) {
      *filled = 0;
      return 1;
    }
    zyn::clock().SleepNs(kPollIntervalNs);
  }
}

int PCIe_linux::ReceiveDataAbort(const zyn::Deadline& by) {
  // Drops the queued transfers first, so that the engine does not start another one while it is
  // being stopped.
  IoctlValue(ZYN_IOCTL_CLEAR_SCHED, 0);
  if (IsXdma()) {
    if (m_xdma_base == cb::kXdmaBaseUnset) {
      ZYN_HWIF_INFO("XDMA: Base address not set (internal error)\n");
      return 0;
    }
    // The channel is stopped around the abort and set running again after it, ready for the next
    // ReceiveDataInit.
    if (!WriteRegister(m_xdma_base + cb::kXdmaC2h0Control, cb::kXdmaC2hStopped))
      return 0;
    DMAAbort(1);
    WriteRegister(m_xdma_base + cb::kXdmaC2h0Control, cb::kXdmaC2hRunning);
  } else if (m_dma_revision == 1 || m_dma_revision == 2) {
    // These revisions cannot be aborted by DMAAbort, so transfers are taken and released one by
    // one until the driver reports none filled and none pending.
    U32Arg filled{0}, pending{0};
    if (Ioctl(ZYN_IOCTL_GET_FILLED, &filled) < 0 || Ioctl(ZYN_IOCTL_GET_PENDING, &pending) < 0)
      return 0;
    // Each driver wait of the drain is clipped by the close's deadline, and
    // none begins after it.
    while (filled.value != 0 || pending.value != 0) {
      if (by.Passed()) {
        ZYN_HWIF_ERROR("DMA abort: transfers still pending at the close's deadline.\n");
        return 0;
      }
      if (m_dma_revision == 1 && IoctlValue(ZYN_IOCTL_CLEAR_SCHED, 0) < 0)
        return 0;
      Completion wait{};
      wait.word[0] = by.ClipMs(kAbortWaitMs);
      Completion release{};
      if (Ioctl(ZYN_IOCTL_WAIT_DMA, &wait) < 0 || Ioctl(ZYN_IOCTL_RELEASE_DMA, &release) < 0)
        return 0;
      // The board sent it; no reader takes it.
      Dropped(uint64_t(wait.word[3]) * m_dma_word_size);
      if (Ioctl(ZYN_IOCTL_GET_FILLED, &filled) < 0 || Ioctl(ZYN_IOCTL_GET_PENDING, &pending) < 0)
        return 0;
    }
  } else {
    DMAAbort(1);
  }
  // Returns to the state SetUserTransferBuffers leaves: the next transfer goes to the first
  // address, and the first status is looked at again.
  if (m_user_mode) {
    m_first_status = true;
    m_user_ack = 0;
    m_user_next = 0;
  }
  return 1;
}

// --- user transfer buffers and GPU markers ----------------------------------

int PCIe_linux::SetUserTransferBuffers(unsigned int n, unsigned long size, unsigned long const* addresses) {
  if (size == 0) {
    ZYN_HWIF_ERROR("Buffer size can't be zero.\n");
    return 0;
  }
  if (n == 0) {
    ZYN_HWIF_ERROR("Number of buffers can't be zero.\n");
    return 0;
  }
  if (!addresses) {
    ZYN_HWIF_ERROR("physical_address_list is NULL.\n");
    return 0;
  }
  // The data goes to the caller's addresses, so the host buffers are just one TLP each. They are
  // still needed: their number sets the ring length and bounds the filled count.
  if (!SetTransferBuffers(n, m_tlp_size)) {
    ZYN_HWIF_ERROR("SetTransferBuffers failed\n");
    return 0;
  }
  int r = IoctlValue(ZYN_IOCTL_CLEAR_SCHED, 0);
  if (r < 0) {
    ZYN_HWIF_ERROR("ZYN_IOCTL_CLEAR_SCHED returned %x\n", r);
    return 0;
  }
  if (!DMAAbort(1)) {
    ZYN_HWIF_ERROR("DMAAbort failed.\n");
    return 0;
  }
  // Engine type 1 is followed by polling its descriptor count in GetTransferBufferStatus and runs
  // with interrupts off. The others depend on the filled count kept by the driver.
  if (m_dma_engine_type == 1) {
    if (!DmaIntDisable()) {
      ZYN_HWIF_ERROR("Failed to disable interrupts.\n");
      return 0;
    }
  } else if (!DmaIntEnable()) {
    ZYN_HWIF_ERROR("Failed to enable interrupts.\n");
    return 0;
  }
  // SetTransferBuffers has checked a size of one TLP, so the real buffer size needs its own check
  // against the limit.
  unsigned long tlps = (size + m_tlp_size - 1) / m_tlp_size;
  if (tlps > m_tlp_count_max) {
    ZYN_HWIF_ERROR("Buffer size %zd exceeds max limit %lu.\n", ssize_t(size),
                   (unsigned long)m_tlp_size * m_tlp_count_max);
    return 0;
  }
  // The addresses are copied, so the caller's array may go after this call; the memory they point
  // to has to stay valid for as long as transfers can land in it.
  m_user_addresses.assign(addresses, addresses + n);
  // Has to come after SetTransferBuffers, which clears the mode through AllocateBuffers. The same
  // goes for m_buffer_size below, which it had set to one TLP.
  m_user_mode = true;
  m_user_next = 0;
  m_buffer_size = unsigned(size);
  m_first_status = true;
  m_user_ack = 0;
  int prepared = m_dma_engine_type == 1 ? DMADevicePrepare(unsigned(size), false, 0)
                                        : DMADevicePrepare(m_dma_word_size / 4, m_dma_revision > 1, 0);
  if (!prepared) {
    ZYN_HWIF_ERROR("Failed to setup device for DMA transfers.\n");
    return 0;
  }
  return 1;
}

int PCIe_linux::DMADev2DevStart(unsigned int& bytes, unsigned int& nof_transfers, unsigned long address, unsigned int a,
                                unsigned int b) {
  if (nof_transfers == 0) {
    ZYN_HWIF_INFO("maxPrefetch is 0.\n");
    return 1;
  }
  if (m_dma_word_size == 0) {
    ZYN_HWIF_INFO("m_wSize is == 0.\n");
    return 0;
  }
  m_tlp_count = (bytes + m_dma_word_size - 1) / m_dma_word_size;
  if (m_tlp_count > m_tlp_count_max) {
    ZYN_HWIF_INFO("m_wCount > m_wCountMax.\n");
    bytes = 0;
    return 0;
  }
  bytes = m_tlp_count * m_dma_word_size;
  RequestDmaP2p r{};
  // The 64-bit address is split with the high half first: 0x123456780 becomes 0x1 and 0x23456780.
  r.word[1] = uint32_t(uint64_t(address) >> 32);
  r.word[2] = uint32_t(address);
  r.word[3] = m_dma_engine_type == 1 ? 1 : m_tlp_count;
  r.word[6] = a;
  // Just the lowest bit of b counts; it is passed on as 0x80.
  r.word[7] = (b & 1) ? 0x80 : 0;
  int result = Ioctl(ZYN_IOCTL_REQUEST_DMA_P2P, &r);
  if (result < 0) {
    ZYN_HWIF_ERROR("ZYN_IOCTL_REQUEST_DMA_P2P returned %x\n", result);
    return 0;
  }
  return 1;
}

int PCIe_linux::SetupDMADev2GPUDDMA(unsigned int, unsigned long long*, unsigned int*) {
  // Copies the pointers, not the mappings. They end with the next unmapping, so this has to be
  // called again after new buffers are set. The arguments are not used.
  m_gpu_markers = m_dma_buffers;
  return 1;
}

int PCIe_linux::WaitforGPUMarker(unsigned int* marker, unsigned int, unsigned int expected, unsigned int timeout_ms) {
  // Without marker buffers no marker can arrive: the wait would only run out.
  if (m_gpu_markers.size() < 2) {
    ZYN_HWIF_ERROR("WaitforGPUMarker: no GPU marker buffers are set up.\n");
    return 0;
  }
  // The caller's own transfer time-out comes back, not a fixed one.
  const unsigned int kept_timeout = m_transfer_timeout;
  m_transfer_timeout = timeout_ms;
  unsigned char* buffer = nullptr;
  unsigned int received = 0;
  // The arrival of a 2048-byte transfer is the signal; the marker values are then read from the
  // two mapped buffers. This overload waits in user mode as well.
  unsigned int finished = ReceiveDataFinish(2048, &buffer, &received);
  m_transfer_timeout = kept_timeout;
  unsigned int value = 0;
  int result = 0;
  if (finished == 1) {
    uint32_t m0 = __atomic_load_n(static_cast<const uint32_t*>(m_gpu_markers[0]), __ATOMIC_ACQUIRE);
    uint32_t m1 = __atomic_load_n(static_cast<const uint32_t*>(m_gpu_markers[1]), __ATOMIC_ACQUIRE);
    // The larger marker is taken as the newer one. At the wrap-around that would be wrong:
    // 0xFFFFFFFF is followed by 0, so when the other marker already reads 0, the result is 0.
    value = std::max(m0, m1);
    if (value == 0xFFFFFFFF && (m0 == 0 || m1 == 0))
      value = 0;
    unsigned int discard = 0;
    ReadRegister(m_xdma_base + cb::kXdmaC2h0Status, &discard);
    if (marker)
      *marker = value;
    result = 1;
  } else {
    ZYN_HWIF_ERROR("WaitforGPUMarker: ReceiveDataFinish returned %u\n", finished);
  }
  // A wrong marker value gives a warning and does not change the result, so the caller has to
  // compare the marker itself.
  if (value != expected)
    ZYN_HWIF_WARN("WaitforGPUMarker: Marker value: 0x%08x, expected: 0x%08x\n", value, expected);
  return result;
}

int PCIe_linux::GetDMABufferPtr(void** pointers) {
  if (m_dma_buffers.empty() || !pointers) {
    ZYN_HWIF_ERROR("Error retrieving DMA buffer pointer\n");
    return 0;
  }
  // The caller's array must have room for GetNofBuffers() pointers. They hold until the buffers
  // are next unmapped.
  std::copy(m_dma_buffers.begin(), m_dma_buffers.end(), pointers);
  return 1;
}

int PCIe_linux::GetDMABufferBusAddr(unsigned int index, unsigned long* address) {
  if (!address)
    return 0;
  // Both address halves start as all ones, so an answer that leaves them unset can be told from a
  // real address.
  zyn::pcie::DmaBuffer b{index, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
  if (Ioctl(ZYN_IOCTL_GET_DMA_BUFFER, &b) < 0)
    return 0;
  // The AND is all ones only when both halves are; an address with just one such half, like
  // 0x1FFFFFFFF, is accepted.
  if ((b.bus_addr_hi & b.bus_addr_lo) == 0xFFFFFFFF)
    return 0;
  *address = (uint64_t(b.bus_addr_hi) << 32) | b.bus_addr_lo;
  return 1;
}

// --- peer-to-peer buffers and markers ----------------------------------------

int PCIe_linux::AllocP2pBuffers(unsigned int n, unsigned int* sizes) {
  if (!sizes) {
    ZYN_HWIF_ERROR("Invalid reference to memory 'bufferSize'.\n");
    return 0;
  }
  if (n == 0) {
    ZYN_HWIF_ERROR("Number of buffers can't be zero.\n");
    return 0;
  }
  // Unlike SetTransferBuffers, this path does not prepare the engine, switch its interrupts or
  // store a buffer size; it just replaces the buffers and their mappings.
  if (!UnmapDmaBuffers())
    return 0;
  int allocated = AllocateBuffers(n, sizes, 0);
  if (allocated < 0) {
    ZYN_HWIF_ERROR("Failed to allocate DMA buffers.\n");
    return 0;
  }
  if (unsigned(allocated) < n) {
    ZYN_HWIF_ERROR("%u of %u buffers allocated.\n", unsigned(allocated), n);
    return 0;
  }
  return MapBuffers(n);
}

int PCIe_linux::P2pSetupDataTransfer(ZYNDataTransferParameters& parameters) {
  // Becomes the smallest ring among the channels in use: 4, 0 and 8 buffers give 4. With no
  // channel in use it stays -1, and the loop in ReportSynchronised does not run.
  m_p2p_min_buffers = -1;
  for (unsigned int c = 0; c < kMaxP2pChannels; ++c) {
    P2pChannel& ch = m_p2p[c];
    long long count = parameters.channel[c].nof_buffers;
    // Held between 0 and kMaxP2pBuffers, the size of the arrays: 20 becomes 16 and a negative
    // count 0, which marks the channel as unused.
    ch.nof_buffers = count > 0 ? int(std::min<long long>(count, kMaxP2pBuffers)) : 0;
    ch.next = 0;
    ch.last = 0;
    if (ch.nof_buffers > 0 && (ch.nof_buffers < m_p2p_min_buffers || m_p2p_min_buffers == -1))
      m_p2p_min_buffers = ch.nof_buffers;
    for (unsigned int i = 0; i < kMaxP2pBuffers; ++i) {
      // A counter of 0 means not written yet, and the first buffer is expected to carry 1. Marker
      // memory that holds another value at this point would be reported as a completed buffer.
      ch.seen[i] = 0;
      ch.marker[i] = ch.nof_buffers > 0 ? static_cast<uint32_t*>(parameters.channel[c].marker_buffer[i]) : nullptr;
    }
  }
  m_p2p_synchronised = parameters.common.packed_buffers_enabled != 0;
  // Success is 0 here, as in WaitForP2pBuffers, while most methods of this class return 1.
  return 0;
}

namespace {
// The board writes the counter after the buffer: an acquire load orders
// the caller's reads of the buffer after it.
uint32_t CounterOf(const uint32_t* marker) {
  // A missing marker reads as 0, which equals the initial seen value, so its buffer does not count
  // as completed.
  if (!marker)
    return 0;
  return __atomic_load_n(
      reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(marker) + kMarkerCounterOffset),
      __ATOMIC_ACQUIRE);
}
} // namespace

// Walks the ring from the next expected buffer and stops at the first unchanged counter, so
// buffers are reported in order and at most one lap per call. The status must be zeroed by the
// caller: entry i and the completed count advance together from 0.
void PCIe_linux::ReportChannel(ZYNP2pStatusChannel& status, int c) {
  P2pChannel& ch = m_p2p[c];
  for (int i = 0; i < ch.nof_buffers; ++i) {
    int idx = ch.next;
    int v = int(CounterOf(ch.marker[idx]));
    if (v == ch.seen[idx])
      return;
    // Counters rise by one per buffer. With last at 7, a counter of 8 is in order, while 10 means
    // 10 - 7 - 1 = 2 buffers were lost.
    if (v != ch.last + 1)
      ZYN_HWIF_WARN("Lost %u buffers on channel %d.\n", unsigned(v - ch.last - 1), c);
    ch.last = v;
    ch.seen[idx] = v;
    status.completed_buffers[i] = int16_t(idx);
    ++status.nof_completed_buffers;
    // In a ring of 4, buffer 3 is followed by (3 + 1) % 4 = 0.
    ch.next = int16_t((idx + 1) % ch.nof_buffers);
  }
}

void PCIe_linux::ReportSynchronised(ZYNP2pStatus& status, int nof_channels) {
  // Each round first checks that all channels in use have a new buffer, and only then takes one
  // from each. If one channel lags, the round ends before anything is marked as seen, so the
  // channels stay in step. The number of rounds is bound by the smallest ring, so no buffer is
  // reported twice.
  for (int i = 0; i < m_p2p_min_buffers; ++i) {
    for (int c = 0; c < nof_channels; ++c) {
      P2pChannel& ch = m_p2p[c];
      if (ch.nof_buffers == 0)
        continue;
      int v = int(CounterOf(ch.marker[ch.next]));
      if (v == ch.seen[ch.next])
        return;
      if (v != ch.last + 1)
        ZYN_HWIF_WARN("Lost %u buffers on channel %d.\n", unsigned(v - ch.last - 1), c);
    }
    for (int c = 0; c < nof_channels; ++c) {
      P2pChannel& ch = m_p2p[c];
      if (ch.nof_buffers == 0)
        continue;
      int idx = ch.next;
      int v = int(CounterOf(ch.marker[idx]));
      ch.last = v;
      ch.seen[idx] = v;
      status.channel[c].completed_buffers[i] = int16_t(idx);
      ++status.channel[c].nof_completed_buffers;
      ch.next = int16_t((idx + 1) % ch.nof_buffers);
    }
  }
}

// Looks once and does not wait: 0 with at least one completed buffer, or -2 for nothing new and
// for a channel out of range.
int PCIe_linux::WaitForP2pBuffers(ZYNP2pStatusChannel& status, int channel) {
  std::memset(&status, 0, sizeof(status));
  if (channel < 0 || channel >= int(kMaxP2pChannels))
    return -2;
  ReportChannel(status, channel);
  return status.nof_completed_buffers > 0 ? 0 : -2;
}

int PCIe_linux::WaitForP2pBuffers(ZYNP2pStatus& status, int timeout_ms, int nof_channels) {
  std::memset(&status, 0, sizeof(status));
  nof_channels = std::max(0, std::min(nof_channels, int(kMaxP2pChannels)));
  const uint64_t start = zyn::clock().NowNs();
  for (;;) {
    if (m_p2p_synchronised) {
      ReportSynchronised(status, nof_channels);
    } else {
      for (int c = 0; c < nof_channels; ++c)
        ReportChannel(status.channel[c], c);
    }
    // One channel with a completed buffer is enough to return, so callers have to check the count
    // of each channel; some may be 0.
    for (int c = 0; c < nof_channels; ++c)
      if (status.channel[c].nof_completed_buffers > 0)
        return 0;
    // A negative time-out makes this a single look at the markers. The cancel test comes after it,
    // with -5 to tell a cancel from the -2 of a time-out.
    if (timeout_ms < 0 || ElapsedMs(start) > uint64_t(timeout_ms))
      return -2;
    if (TransfersCancelled())
      return -5;
    zyn::clock().SleepNs(kPollIntervalNs);
  }
}

int PCIe_linux::XdmaBkuSetup() {
  unsigned int id = 0;
  // Bits 8 to 11 must hold 1 before the second channel is touched: an identifier ending in 0x100
  // passes, one ending in 0x000 does not.
  if (!ReadRegister(m_xdma_base + 0x1100, &id) || ((id >> 8) & 0xF) != 1) {
    ZYN_HWIF_ERROR("XDMA: Unexpected identifier %x for second C2H interface\n", id);
    return 0;
  }
  // The writes run in order and stop at the first failure, so the channel is set running only
  // after it was stopped and its mask and channel register were cleared.
  return (WriteRegister(m_xdma_base + cb::kXdmaC2h1Control, 0) &&
          WriteRegister(m_xdma_base + cb::kXdmaC2h1InterruptMask, 0) &&
          WriteRegister(m_xdma_base + cb::kXdmaChannel1Clear, 0) &&
          WriteRegister(m_xdma_base + cb::kXdmaC2h1Control, 0x08000001))
             ? 1
             : 0;
}

int PCIe_linux::LogXdmaStatus(unsigned int* out) {
  // This order is also the layout of out, which needs room for four words: status and descriptor
  // count of the first channel, then of the second. Without out, the values go to the log.
  const unsigned int offsets[4] = {cb::kXdmaC2h0Status, cb::kXdmaC2h0DescrCount, cb::kXdmaC2h1Status,
                                   cb::kXdmaC2h1DescrCount};
  unsigned int words[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!ReadRegister(m_xdma_base + offsets[i], &words[i])) {
      if (!out)
        ZYN_HWIF_INFO("LogXdmaStatus failed\n");
      return 0;
    }
    // Stored as they are read, so after a failure the entries before the failed one have already
    // been overwritten.
    if (out)
      out[i] = words[i];
  }
  if (!out) {
    ZYN_HWIF_INFO("PKTGEN XDMA status %x, compl descr  %x\n", words[0], words[1]);
    ZYN_HWIF_INFO("BKUNG XDMA status %x, compl descr  %x\n", words[2], words[3]);
  }
  return 1;
}
