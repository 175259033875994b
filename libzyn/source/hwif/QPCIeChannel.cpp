// Descriptor-ring channels of the QuickPCIe access library: a
// scatter-gather buffer of one page per descriptor, linked into a ring that
// the engine and the host hand back and forth.
//
// Word +0 of a descriptor is the engine's write-back: bit 0 set while the
// host owns the descriptor (filled by the engine, or free to fill), 0x20 an
// error, 0x40 the end of the board's data. The stop flag in word +8 keeps
// the engine from passing the host.
#include "ZYNClock.h"
#include "hwif/QPCIeLibraryState.h"

#include <algorithm>
#include <cstring>

namespace zyn {
namespace qpcie {
namespace {

constexpr uint32_t kDescHost = 0x01;
constexpr uint32_t kDescError = 0x20;
constexpr uint32_t kDescEnd = 0x40;
constexpr uint32_t kNextLast = 0x04;
constexpr uint32_t kNextStop = 0x10;
constexpr uint32_t kNextFlags = 0x1F;
constexpr uint32_t kDescriptorFlag = 0x01;
constexpr uint32_t kMinPages = 3;
constexpr uint32_t kControlReadRestart = 0x800009;
constexpr uint32_t kControlWriteStart = 0x800049;
constexpr uint32_t kEngineStoppedError = 1u << 7;
constexpr uint64_t kPollNs = 100 * 1000;

volatile uint32_t* Desc(QPCIeChannel& ch, uint32_t i) { return ch.descriptors + size_t(i) * 8; }
uint8_t* Page(QPCIeChannel& ch, uint32_t i) { return static_cast<uint8_t*>(ch.user) + size_t(i) * kPageBytes; }

// Polls a board-written word on the library clock; false on time-out.
template <class Ready> bool WaitFor(uint32_t timeout_ms, Ready ready) {
  const uint64_t deadline = clock().NowNs() + uint64_t(timeout_ms) * 1000000ull;
  for (;;) {
    if (ready())
      return true;
    if (clock().NowNs() >= deadline)
      return false;
    clock().SleepNs(kPollNs);
  }
}

bool WaitHost(QPCIeChannel& ch, uint32_t i) {
  return WaitFor(ch.timeout_ms, [&] { return (Desc(ch, i)[0] & kDescHost) != 0; });
}

// A wait that passed: the engine's own error, if it has one, says why.
int TimedOut(const QPCIeChannel& ch) {
  return IsDmaEngineError(ch.board, ch.engine) == kQPCIeEngineError ? kQPCIeEngineError : kQPCIeTimeout;
}

void MoveStop(QPCIeChannel& ch, uint32_t to) {
  if (ch.stop != to)
    Desc(ch, ch.stop)[2] &= ~kNextStop;
  Desc(ch, to)[2] |= kNextStop;
  ch.stop = to;
}

// Every descriptor one page, linked to the next, the last back to the
// first and carrying the stop flag: empty for the engine to fill (device
// to host) or the host's to fill (host to device).
void BuildRing(QPCIeChannel& ch) {
  for (uint32_t i = 0; i < ch.pages; ++i) {
    volatile uint32_t* d = Desc(ch, i);
    const uint64_t next = ch.list_bus + uint64_t((i + 1) % ch.pages) * 32;
    d[0] = ch.direction == 1 ? 0 : kDescHost;
    d[1] = (kPageBytes << 8) | kDescriptorFlag;
    d[2] = uint32_t(next) & ~kNextFlags;
    d[3] = uint32_t(next >> 32);
  }
  ch.stop = ch.pages - 1;
  Desc(ch, ch.stop)[2] |= kNextStop;
  ch.current = 0;
  ch.offset = 0;
}

uint32_t StartControl(const QPCIeChannel& ch) { return ch.width | (ch.direction == 1 ? 0x09u : 0x48u); }

// Stops a running engine; true when it stopped before the time-out.
bool StopEngine(QPCIeChannel& ch, uint32_t* status) {
  const uint32_t base = EngineBase(ch.engine);
  uint32_t control = 0;
  *status = 0;
  if (!ReadWord(ch.board, base + kEngineControl, &control) || !(control & kEngineRun))
    return true;
  if (!WriteWord(ch.board, base + kEngineControl, control & ~kEngineRun))
    return false;
  return WaitFor(ch.timeout_ms, [&] {
    return ReadWord(ch.board, base + kEngineStatus, status) &&
           (*status & (kEngineStoppedCleanly | kEngineStoppedError)) != 0;
  });
}

// A fresh ring from descriptor 0, the engine started again (device to host)
// or left for the first page (host to device).
int Rearm(QPCIeChannel& ch) {
  uint32_t status = 0;
  if (!StopEngine(ch, &status))
    return kQPCIeTimeout;
  BuildRing(ch);
  return WriteWord(ch.board, EngineBase(ch.engine) + kEngineControl, StartControl(ch)) ? kQPCIeOk : kQPCIeFailure;
}

// Handles come from callers: only an open record of a board counts.
QPCIeChannel* FindChannel(QPCIeChannel* handle) {
  if (!handle)
    return nullptr;
  for (auto& b : state().boards)
    for (QPCIeChannel& ch : b->channels)
      if (&ch == handle && ch.open)
        return &ch;
  return nullptr;
}

void Forget(QPCIeChannel& ch) {
  QPCIe_ReleaseBuffer(ch.board, ch.user);
  ReleaseEngineLock(ch.board, ch.engine);
  ch = QPCIeChannel{};
}

// Gives the current page to the engine once the one after it is free.
int HandOff(QPCIeChannel& ch, bool last) {
  const uint32_t next = (ch.current + 1) % ch.pages;
  if (!WaitHost(ch, next))
    return TimedOut(ch);
  volatile uint32_t* d = Desc(ch, ch.current);
  d[1] = (ch.offset << 8) | kDescriptorFlag;
  d[2] = (d[2] & ~kNextLast) | (last ? kNextLast : 0);
  MoveStop(ch, ch.current);
  d[0] = 0;
  ch.current = next;
  ch.offset = 0;
  return WriteWord(ch.board, EngineBase(ch.engine) + kEngineControl, kControlWriteStart) ? kQPCIeOk : kQPCIeFailure;
}

} // namespace

void CloseBoardChannels(uint32_t board) {
  LibraryState& s = state();
  if (board >= s.boards.size())
    return;
  for (QPCIeChannel& ch : s.boards[board]->channels)
    if (ch.open)
      QPCIe_CloseChannel(&ch);
}

} // namespace qpcie

using namespace qpcie;

int QPCIe_OpenChannel(uint32_t board, uint32_t engine, uint32_t direction, uint32_t interface_code, uint32_t size,
                      uint32_t timeout_ms, uint32_t width, QPCIeChannel** handle) {
  if (!handle)
    return kQPCIeInvalid;
  *handle = nullptr;
  // Whole pages, at least three, and a size the buffer's u32 still holds.
  const uint64_t pages = std::max<uint64_t>(kMinPages, (uint64_t(size) + kPageBytes - 1) / kPageBytes);
  if (direction > 1 || interface_code < 4 || interface_code > 8 || size == 0 || pages * kPageBytes > 0xFFFFFFFFull ||
      timeout_ms == 0 || (width != 4 && width != 8) || engine >= kChannelRecords)
    return kQPCIeInvalid;
  Board* b = nullptr;
  if (int rc = CheckEngine(board, engine, &b))
    return rc;
  QPCIeChannel& ch = b->channels[engine];
  if (ch.open)
    return kQPCIeInvalid;
  // An engine this thread programmed already is in use: the channel's
  // close would otherwise release the other user's lock.
  if (HoldsEngineLock(board, engine) || !TakeEngineLock(board, engine))
    return kQPCIeFailure;
  const uint32_t base = EngineBase(engine);
  uint32_t ports[2];
  if (QPCIe_ReadDeviceRegister(board, base + kEngineSourcePort, ports, 2) != kQPCIeOk) {
    ReleaseEngineLock(board, engine);
    return kQPCIeNotOpen;
  }
  const uint32_t host = (direction == 1 ? ports[1] : ports[0]) & 0xF;
  const uint32_t other = (direction == 1 ? ports[0] : ports[1]) & 0xF;
  if (host != 0 || other < 4 || other > 11) {
    ReleaseEngineLock(board, engine);
    return kQPCIeInvalid;
  }
  void* user = nullptr;
  S_SGDmaBufInfo info{};
  if (int rc = QPCIe_AllocateBuffer(board, uint32_t(pages * kPageBytes), &user, 1, &info)) {
    ReleaseEngineLock(board, engine);
    return rc;
  }
  ch = QPCIeChannel{true, board, engine, direction, timeout_ms, width, user,
                    static_cast<volatile uint32_t*>(info.descriptors), info.list_bus_address, uint32_t(pages)};
  // The ring needs one descriptor per page.
  if (info.descriptor_count != pages) {
    Forget(ch);
    return kQPCIeNoBuffer;
  }
  BuildRing(ch);
  const uint32_t ring[2] = {uint32_t(ch.list_bus), uint32_t(ch.list_bus >> 32)};
  const uint32_t device[2] = {0, 0};
  const uint32_t host_low = direction == 1 ? kEngineDestinationLow : kEngineSourceLow;
  const uint32_t other_low = direction == 1 ? kEngineSourceLow : kEngineDestinationLow;
  if (QPCIe_WriteDeviceRegister(board, base + host_low, ring, 2) != kQPCIeOk ||
      QPCIe_WriteDeviceRegister(board, base + other_low, device, 2) != kQPCIeOk ||
      !WriteWord(board, base + kEngineControl, StartControl(ch))) {
    Forget(ch);
    return kQPCIeFailure;
  }
  *handle = &ch;
  return kQPCIeOk;
}

int QPCIe_ReadChannel(QPCIeChannel* handle, void* destination, uint32_t length, uint32_t* bytes, uint32_t* end) {
  if (bytes)
    *bytes = 0;
  if (end)
    *end = 0;
  QPCIeChannel* ch = FindChannel(handle);
  if (!ch || ch->direction != 1 || (!destination && length != 0))
    return kQPCIeInvalid;
  if (!destination)
    return Rearm(*ch);
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t copied = 0;
  int rc = kQPCIeOk;
  while (copied < length) {
    volatile uint32_t* d = Desc(*ch, ch->current);
    if (!WaitHost(*ch, ch->current)) {
      rc = TimedOut(*ch);
      break;
    }
    const uint32_t status = d[0];
    if (status & kDescError) {
      rc = kQPCIeEngineError;
      break;
    }
    // The board's byte count never reaches past its page.
    const uint32_t count = std::min(d[1] >> 8, kPageBytes);
    const uint32_t n = std::min(count - std::min(ch->offset, count), length - copied);
    std::memcpy(out + copied, Page(*ch, ch->current) + ch->offset, n);
    ch->offset += n;
    copied += n;
    if (ch->offset < count)
      continue;
    d[1] = (kPageBytes << 8) | kDescriptorFlag;
    d[0] = 0;
    MoveStop(*ch, ch->current);
    ch->current = (ch->current + 1) % ch->pages;
    ch->offset = 0;
    if (!WriteWord(ch->board, EngineBase(ch->engine) + kEngineControl, kControlReadRestart)) {
      rc = kQPCIeFailure;
      break;
    }
    if (status & kDescEnd) {
      if (end)
        *end = 1;
      break;
    }
  }
  if (bytes)
    *bytes = copied;
  return rc;
}

int QPCIe_WriteChannel(QPCIeChannel* handle, const void* source, uint32_t length, int last) {
  QPCIeChannel* ch = FindChannel(handle);
  if (!ch || ch->direction != 0)
    return kQPCIeInvalid;
  if (!source)
    return Rearm(*ch);
  auto* in = static_cast<const uint8_t*>(source);
  uint32_t copied = 0;
  while (copied < length) {
    if (ch->offset == 0 && !WaitHost(*ch, ch->current))
      return TimedOut(*ch);
    const uint32_t n = std::min(kPageBytes - ch->offset, length - copied);
    std::memcpy(Page(*ch, ch->current) + ch->offset, in + copied, n);
    ch->offset += n;
    copied += n;
    const bool final_page = last && copied == length;
    if (ch->offset == kPageBytes && !final_page)
      if (int rc = HandOff(*ch, false))
        return rc;
  }
  if (last && ch->offset > 0)
    return HandOff(*ch, true);
  return kQPCIeOk;
}

int QPCIe_CloseChannel(QPCIeChannel* handle) {
  QPCIeChannel* ch = FindChannel(handle);
  if (!ch)
    return kQPCIeInvalid;
  uint32_t status = 0;
  int rc = kQPCIeOk;
  if (!StopEngine(*ch, &status))
    rc = kQPCIeTimeout;
  else if (status & kEngineStoppedError)
    rc = kQPCIeEngineError;
  Forget(*ch);
  return rc;
}

} // namespace zyn
