// A range of board DRAM through the memory manager's host read port into a
// caller buffer, as the ZYN5 and ZYN6 dump it.
#pragma once

#include "transfer/PortDump.h"

#include <cstdint>

class HWIF;
class MemManagerModule;
class ZYNTraceLogger;
class read_gate;

namespace zyn56 {

// One address step of the host read port.
constexpr uint64_t kDumpBytesPerAddress = zyn::kPortDumpBytesPerAddress;

// high_address: the port's upper bound, which the range must not pass.
// transfer_running: the device's transfer thread reads the ring; refused.
// bytes_written (optional) counts what reached data. ends: the device's
// gate of its long reads, which a close ends. 1/0.
int MemoryDump(MemManagerModule& memory, HWIF* transport, ZYNTraceLogger& logger, unsigned int high_address,
               bool transfer_running, unsigned int first_address, unsigned int last_address, unsigned char* data,
               unsigned int* bytes_written, const read_gate* ends);

} // namespace zyn56
