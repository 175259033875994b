#include "transfer/PortDump.h"

#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

namespace zyn {

namespace {

// The largest packet taken into account: a transport's TLP is at most 4 KiB.
constexpr uint64_t kMaxPacket = 4096;

struct Window {
  uint64_t first, last; // addresses the port reads
  uint64_t skip;        // bytes read before the caller's range
};

// The caller's range widened to whole packets, past its end where the port
// has room and before its start otherwise.
bool Widen(uint64_t packet, uint64_t high, uint64_t first, uint64_t last, Window& w) {
  const uint64_t step = packet / kPortDumpBytesPerAddress;
  const uint64_t n = (last - first + 1 + step - 1) / step * step;
  if (n > high + 1)
    return false;
  w.first = first;
  if (first + n - 1 > high)
    w.first = high + 1 - n;
  w.last = w.first + n - 1;
  w.skip = (first - w.first) * kPortDumpBytesPerAddress;
  return true;
}

} // namespace

int DumpThroughReadPort(HWIF& transport, ZYNTraceLogger& logger, const char* function, unsigned int high_address,
                        unsigned int first, unsigned int last, unsigned char* data, unsigned int* bytes_written,
                        bool resize_for_rest, const std::function<bool(unsigned int, unsigned int)>& set_up_port) {
  const int tlp = transport.GetTLPSize();
  uint64_t packet = kPortDumpBytesPerAddress;
  if (tlp > 0 && uint64_t(tlp) <= kMaxPacket)
    packet = std::lcm(packet, uint64_t(tlp));
  Window w{};
  if (!Widen(packet, high_address, first, last, w)) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                            "The range 0x%08X to 0x%08X cannot be read in whole packets of %u bytes.\n", first, last,
                            unsigned(packet));
    return 0;
  }
  if (!set_up_port(unsigned(w.first), unsigned(w.last)))
    return 0;
  const uint64_t wanted = (uint64_t(last) - first + 1) * kPortDumpBytesPerAddress;
  const uint64_t total = (w.last - w.first + 1) * kPortDumpBytesPerAddress;
  const uint64_t max = transport.GetMaxTransferSize();
  // ReceiveDataInit takes the size as int.
  if (max == 0 || max > INT32_MAX)
    return 0;
  const int nof_buffers = transport.GetNofBuffers();
  const struct {
    uint64_t bytes, count;
  } steps[] = {{max, total / max}, {total % max, 1}};
  uint64_t read = 0, copied = 0;
  bool ok = true, resized = false;
  for (const auto& step : steps) {
    if (step.bytes == 0 || step.count == 0)
      continue;
    if (resize_for_rest && step.bytes < max) {
      resized = nof_buffers > 0;
      if (!resized || !HwifSucceeded(transport.SetTransferBuffers(unsigned(nof_buffers), unsigned(step.bytes)))) {
        logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                                "Failed to set %d transfer buffers of %u bytes.\n", nof_buffers, unsigned(step.bytes));
        ok = false;
        break;
      }
    }
    if (!HwifSucceeded(transport.ReceiveDataInit(int(step.bytes), unsigned(step.count)))) {
      ok = false;
      break;
    }
    for (uint64_t i = 0; i < step.count && ok; ++i) {
      unsigned char* buffer = nullptr;
      if (!HwifSucceeded(transport.ReceiveDataFinish(int(step.bytes), &buffer)) || buffer == nullptr) {
        logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                                "Transfer of %u bytes failed after %u bytes.\n", unsigned(step.bytes), unsigned(copied));
        ok = false;
        break;
      }
      // What of this transfer lies in the caller's range.
      const uint64_t from = std::max(read, w.skip), to = std::min(read + step.bytes, w.skip + wanted);
      if (from < to) {
        std::memcpy(data + (from - w.skip), buffer + (from - read), size_t(to - from));
        copied += to - from;
        if (bytes_written != nullptr)
          *bytes_written = unsigned(copied);
      }
      read += step.bytes;
    }
    if (!ok)
      break;
  }
  if (resized && !HwifSucceeded(transport.SetTransferBuffers(unsigned(nof_buffers), unsigned(max)))) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                            "Failed to set the %d transfer buffers back to %u bytes.\n", nof_buffers, unsigned(max));
    ok = false;
  }
  return ok ? 1 : 0;
}

} // namespace zyn
