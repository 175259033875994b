#include "zyn56/ZYN56_MemoryDump.h"

#include "GenericModules/GenMod_MemManager.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"
#include "transfer/PortDump.h"

namespace zyn56 {

int MemoryDump(MemManagerModule& memory, HWIF* transport, ZYNTraceLogger& logger, unsigned int high_address,
               bool transfer_running, unsigned int first_address, unsigned int last_address, unsigned char* data,
               unsigned int* bytes_written, const read_gate* ends) {
  if (bytes_written != nullptr)
    *bytes_written = 0;
  // A last address below the first would wrap the size and overrun data.
  if (last_address < first_address || last_address > high_address) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "MemoryDump", __LINE__,
                            "Invalid memory range 0x%08X to 0x%08X (addresses 0 to 0x%08X, first before last).\n",
                            first_address, last_address, high_address);
    return 0;
  }
  const uint64_t total = (uint64_t(last_address) - first_address + 1) * kDumpBytesPerAddress;
  if (data == nullptr || transport == nullptr || total > UINT32_MAX) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "MemoryDump", __LINE__,
                            "No target buffer, no transport or a range of more than 4 GiB.\n");
    return 0;
  }
  // The dump flushes, queues on and may reallocate the ring a running
  // transfer reads from.
  if (transfer_running) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "MemoryDump", __LINE__,
                            "MemoryDump: transfer buffers can not be changed while data acquisition is running.\n");
    return 0;
  }
  // A PCIe XDMA engine moves whole buffers: its transfer length is the
  // buffer size the transport programmed, and the transport reports that
  // size for every transfer. The rest step therefore gets buffers of its own
  // size, as the readout's short steps do. The Ethernet units keep their
  // buffer configuration (their two-argument read refuses the dump anyway).
  const bool resize = !transport->IsEthernetDevice();
  return zyn::DumpThroughReadPort(*transport, logger, "MemoryDump", high_address, first_address, last_address, data,
                                  bytes_written, resize, [&](unsigned int first, unsigned int last) {
                                    return memory.EnableFIFOController(false) && memory.ResetHostReadPort() &&
                                           zyn::HwifSucceeded(transport->FlushBuffers()) &&
                                           memory.HostReadPortActive(true, true) && memory.HostReadPortLowAddress(0) &&
                                           memory.HostReadPortFirstAddress(first) &&
                                           memory.HostReadPortHighAddress(high_address) &&
                                           memory.HostReadPortLastAddress(last) && memory.HostReadPortStart();
                                  },
                                  ends);
}

} // namespace zyn56
