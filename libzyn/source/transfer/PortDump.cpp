/*
 * Reads an address range of board memory through a transport that moves whole packets, and hands
 * the caller exactly the bytes asked for. DumpThroughReadPort widens the range with
 * WidenToPackets, lets set_up_port program the widened addresses, then receives the bytes in
 * transfers of at most the transport's maximum size. The received buffers pass through
 * PacketWindow::Take in order, which drops the padding around the range. The window counts the
 * bytes it has seen, so no buffer may be skipped or passed twice.
 */
#include "transfer/PortDump.h"

#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

namespace zyn {

// The largest packet taken into account: a transport's TLP is at most 4 KiB.
constexpr uint64_t kMaxPacket = 4096;

uint64_t PacketWindow::Take(unsigned char* data, const unsigned char* bytes, uint64_t n) {
  const uint64_t at = read;
  read += n;
  // The overlap of this buffer with the wanted bytes, both counted from the start of the read.
  // With skip 48 and wanted 48, a first buffer of 64 bytes overlaps from 48 to 64, so 16 bytes go
  // to the start of data.
  const uint64_t from = std::max(at, skip), to = std::min(at + n, skip + wanted);
  if (from >= to)
    return 0;
  std::memcpy(data + (from - skip), bytes + (from - at), size_t(to - from));
  return to - from;
}

bool WidenToPackets(uint64_t address_bytes, int tlp, uint64_t high, uint64_t first, uint64_t last, PacketWindow& w) {
  uint64_t packet = address_bytes;
  if (tlp > 0 && uint64_t(tlp) <= kMaxPacket)
    packet = std::lcm(packet, uint64_t(tlp));
  w = PacketWindow{};
  w.packet = packet;
  const uint64_t step = packet / address_bytes;
  // Rounds the address count up to whole packets: 16-byte addresses and a 256-byte TLP give a step
  // of 16, so addresses 3 to 5 become 3 to 18. Where high is 15, the window moves down to 0 to 15
  // and skip becomes 48.
  const uint64_t n = (last - first + 1 + step - 1) / step * step;
  const bool fits = n <= high + 1;
  w.first = fits && first + n - 1 > high ? high + 1 - n : first;
  w.last = w.first + n - 1;
  if (!fits)
    return false;
  w.skip = (first - w.first) * address_bytes;
  w.wanted = (last - first + 1) * address_bytes;
  return true;
}

int DumpThroughReadPort(HWIF& transport, ZYNTraceLogger& logger, const char* function, unsigned int high_address,
                        unsigned int first, unsigned int last, unsigned char* data, unsigned int* bytes_written,
                        bool resize_for_rest, const std::function<bool(unsigned int, unsigned int)>& set_up_port,
                        const read_gate* ends) {
  PacketWindow w;
  if (!WidenToPackets(kPortDumpBytesPerAddress, transport.GetTLPSize(), high_address, first, last, w)) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                            "The range 0x%08X to 0x%08X cannot be read in whole packets of %u bytes.\n", first, last,
                            unsigned(w.packet));
    return 0;
  }
  if (!set_up_port(unsigned(w.first), unsigned(w.last)))
    return 0;
  const uint64_t total = (w.last - w.first + 1) * kPortDumpBytesPerAddress;
  const uint64_t max = transport.GetMaxTransferSize();
  // ReceiveDataInit takes the size as int.
  if (max == 0 || max > INT32_MAX)
    return 0;
  const int nof_buffers = transport.GetNofBuffers();
  // Full transfers first, then one for the remainder: 2.5 MiB at a maximum of 1 MiB makes two
  // transfers of 1 MiB and one of 512 KiB.
  const struct {
    uint64_t bytes, count;
  } steps[] = {{max, total / max}, {total % max, 1}};
  uint64_t copied = 0;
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
      if (ends != nullptr && ends->ended()) {
        ok = false;
        break;
      }
      unsigned char* buffer = nullptr;
      if (!HwifSucceeded(transport.ReceiveDataFinish(int(step.bytes), &buffer)) || buffer == nullptr) {
        logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                                "Transfer of %u bytes failed after %u bytes.\n", unsigned(step.bytes), unsigned(copied));
        ok = false;
        break;
      }
      if (const uint64_t n = w.Take(data, buffer, step.bytes)) {
        copied += n;
        if (bytes_written != nullptr)
          *bytes_written = unsigned(copied);
      }
    }
    if (!ok)
      break;
  }
  // Runs after a failed transfer too, and after a failed resize, so that later transfers find
  // buffers of the full size.
  if (resized && !HwifSucceeded(transport.SetTransferBuffers(unsigned(nof_buffers), unsigned(max)))) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__,
                            "Failed to set the %d transfer buffers back to %u bytes.\n", nof_buffers, unsigned(max));
    ok = false;
  }
  return ok ? 1 : 0;
}

} // namespace zyn
