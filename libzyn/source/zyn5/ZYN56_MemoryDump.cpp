#include "zyn5/ZYN56_MemoryDump.h"

#include "GenericModules/GenMod_MemManager.h"
#include "ZYNTraceLogger.h"
#include "hwif/HWIF.h"

#include <cstring>

namespace zyn56 {

namespace {

bool SetUpReadPort(MemManagerModule& memory, HWIF& transport, unsigned int high_address, unsigned int first,
                   unsigned int last) {
  return memory.EnableFIFOController(false) && memory.ResetHostReadPort() && transport.FlushBuffers() &&
         memory.HostReadPortActive(true, true) && memory.HostReadPortLowAddress(0) &&
         memory.HostReadPortFirstAddress(first) && memory.HostReadPortHighAddress(high_address) &&
         memory.HostReadPortLastAddress(last) && memory.HostReadPortStart();
}

} // namespace

int MemoryDump(MemManagerModule& memory, HWIF* transport, ZYNTraceLogger& logger, unsigned int high_address,
               unsigned int first_address, unsigned int last_address, unsigned char* data,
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
  if (!SetUpReadPort(memory, *transport, high_address, first_address, last_address))
    return 0;
  const uint64_t max = transport->GetMaxTransferSize();
  // ReceiveDataInit takes the size as int.
  if (max == 0 || max > INT32_MAX)
    return 0;
  const struct { uint64_t bytes, count; } steps[] = {{max, total / max}, {total % max, 1}};
  uint64_t offset = 0;
  for (const auto& step : steps) {
    if (step.bytes == 0 || step.count == 0)
      continue;
    if (!transport->ReceiveDataInit(int(step.bytes), unsigned(step.count)))
      return 0;
    for (uint64_t i = 0; i < step.count; ++i) {
      unsigned char* buffer = nullptr;
      if (!transport->ReceiveDataFinish(int(step.bytes), &buffer) || buffer == nullptr)
        return 0;
      std::memcpy(data + offset, buffer, size_t(step.bytes));
      offset += step.bytes;
      if (bytes_written != nullptr)
        *bytes_written = unsigned(offset);
    }
  }
  return 1;
}

} // namespace zyn56
