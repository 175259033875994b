// The data-path reset both families run before an acquisition: the write
// and host read ports over the whole address range, the transport's
// buffers emptied and the packet stream restarted, the FIFO controller
// left as it was. Also the DRAM fill status and the packet-overflow clear
// both families share.
#pragma once

#include "GenericModules/GenMod_MemManager.h"
#include "GenericModules/GenMod_PacketGen.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <cstdint>
#include <cstring>

namespace zyn56 {

template <class MemManager, class PacketGen>
bool ResetDataPath(MemManager& mm, HWIF* transport, PacketGen& pg, uint32_t last_address) {
  unsigned int was_enabled = 0;
  bool ok = mm.GetFIFOControllerStatus(&was_enabled) && mm.EnableFIFOController(false) && mm.ResetWritePort() &&
            mm.ResetHostReadPort();
  ok = ok && transport != nullptr && zyn::HwifSucceeded(transport->FlushBuffers());
  ok = ok && mm.WritePortFirstAddress(0) && mm.WritePortLastAddress(last_address) && mm.WritePortStart() &&
       mm.HostReadPortActive(true, true) && mm.HostReadPortLowAddress(0) && mm.HostReadPortHighAddress(last_address);
  ok = ok && pg.ResetNondestructive();
  if (ok && was_enabled)
    ok = mm.EnableFIFOController(true) != 0;
  return ok;
}

// The fill and its high-water mark, in bytes of `word_bytes` per count, as
// two 64-bit values; both are read even when the first read fails.
inline int ReadDramStatus(MemManagerModule& mm, unsigned int word_bytes, void* out) {
  unsigned int fill = 0, max = 0;
  const bool got_fill = mm.GetWriteCount(&fill) != 0;
  const bool got_max = mm.GetWriteCountMax(&max) != 0;
  const uint64_t values[2] = {uint64_t(fill) * word_bytes, uint64_t(max) * word_bytes};
  std::memcpy(out, values, sizeof values);
  return got_fill && got_max ? 1 : 0;
}

// A packet overflow on the enabled channels is logged, then cleared; the
// clearing read's result is the status.
inline int ClearPacketOverflow(PacketGenModule& pg, ZYNTraceLogger& logger, unsigned int overflowed) {
  logger.LogMessage(ZYN_TRACE_LEVEL_WARNING, "PacketGen Overflow, channel indicator value 0x%X\n", overflowed);
  unsigned int cleared = 0;
  return pg.GetPacketOverflow(&cleared, true) != 0 ? 1 : 0;
}

} // namespace zyn56
