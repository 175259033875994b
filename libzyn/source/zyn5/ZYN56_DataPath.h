// The data-path reset both families run before an acquisition: the write
// and host read ports over the whole address range, the transport's
// buffers emptied and the packet stream restarted, the FIFO controller
// left as it was.
#pragma once

#include "hwif/HWIF.h"

#include <cstdint>

namespace zyn56 {

template <class MemManager, class PacketGen>
bool ResetDataPath(MemManager& mm, HWIF* transport, PacketGen& pg, uint32_t last_address) {
  unsigned int was_enabled = 0;
  bool ok = mm.GetFIFOControllerStatus(&was_enabled) && mm.EnableFIFOController(false) && mm.ResetWritePort() &&
            mm.ResetHostReadPort();
  ok = ok && transport != nullptr && transport->FlushBuffers();
  ok = ok && mm.WritePortFirstAddress(0) && mm.WritePortLastAddress(last_address) && mm.WritePortStart() &&
       mm.HostReadPortActive(true, true) && mm.HostReadPortLowAddress(0) && mm.HostReadPortHighAddress(last_address);
  ok = ok && pg.ResetNondestructive();
  if (ok && was_enabled)
    ok = mm.EnableFIFOController(true) != 0;
  return ok;
}

} // namespace zyn56
