#include "zyn56/ZYN56_MemoryDump.h"

#include "GenericModules/GenMod_MemManager.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace zyn56 {

namespace {

bool SetUpReadPort(MemManagerModule& memory, HWIF& transport, unsigned int high_address, unsigned int first,
                   unsigned int last) {
  return memory.EnableFIFOController(false) && memory.ResetHostReadPort() &&
         zyn::HwifSucceeded(transport.FlushBuffers()) && memory.HostReadPortActive(true, true) &&
         memory.HostReadPortLowAddress(0) && memory.HostReadPortFirstAddress(first) &&
         memory.HostReadPortHighAddress(high_address) && memory.HostReadPortLastAddress(last) &&
         memory.HostReadPortStart();
}

// count transfers of bytes each, copied to data at offset.
bool RunStep(HWIF& transport, ZYNTraceLogger& logger, uint64_t bytes, uint64_t count, unsigned char* data,
             uint64_t& offset, unsigned int* bytes_written) {
  if (!zyn::HwifSucceeded(transport.ReceiveDataInit(int(bytes), unsigned(count))))
    return false;
  for (uint64_t i = 0; i < count; ++i) {
    unsigned char* buffer = nullptr;
    if (!zyn::HwifSucceeded(transport.ReceiveDataFinish(int(bytes), &buffer)) || buffer == nullptr) {
      logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "MemoryDump", __LINE__,
                              "Transfer of %u bytes failed after %u bytes.\n", unsigned(bytes), unsigned(offset));
      return false;
    }
    std::memcpy(data + offset, buffer, size_t(bytes));
    offset += bytes;
    if (bytes_written != nullptr)
      *bytes_written = unsigned(offset);
  }
  return true;
}

} // namespace

int MemoryDump(MemManagerModule& memory, HWIF* transport, ZYNTraceLogger& logger, unsigned int high_address,
               bool transfer_running, unsigned int first_address, unsigned int last_address, unsigned char* data,
               unsigned int* bytes_written) {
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
  if (!SetUpReadPort(memory, *transport, high_address, first_address, last_address))
    return 0;
  const uint64_t max = transport->GetMaxTransferSize();
  // ReceiveDataInit takes the size as int.
  if (max == 0 || max > INT32_MAX)
    return 0;
  // A PCIe XDMA engine moves whole buffers: its transfer length is the
  // buffer size the transport programmed, and the transport reports that
  // size for every transfer. The rest step therefore gets buffers of its own
  // size, as the readout's short steps do, and the buffers are set back
  // afterwards whatever the outcome.
  const int nof_buffers = transport->GetNofBuffers();
  // The Ethernet units keep their buffer configuration (their two-argument
  // read refuses the dump anyway).
  const bool resize = !transport->IsEthernetDevice();
  const struct { uint64_t bytes, count; } steps[] = {{max, total / max}, {total % max, 1}};
  uint64_t offset = 0;
  bool ok = true;
  bool resized = false;
  for (const auto& step : steps) {
    if (step.bytes == 0 || step.count == 0)
      continue;
    if (resize && step.bytes < max) {
      resized = nof_buffers > 0;
      if (!resized || !zyn::HwifSucceeded(transport->SetTransferBuffers(unsigned(nof_buffers), unsigned(step.bytes)))) {
        logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "MemoryDump", __LINE__,
                                "Failed to set %d transfer buffers of %u bytes.\n", nof_buffers, unsigned(step.bytes));
        ok = false;
        break;
      }
    }
    if (!RunStep(*transport, logger, step.bytes, step.count, data, offset, bytes_written)) {
      ok = false;
      break;
    }
  }
  if (resized && !zyn::HwifSucceeded(transport->SetTransferBuffers(unsigned(nof_buffers), unsigned(max)))) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "MemoryDump", __LINE__,
                            "Failed to set the %d transfer buffers back to %u bytes.\n", nof_buffers, unsigned(max));
    ok = false;
  }
  return ok ? 1 : 0;
}

} // namespace zyn56
