// A range of board memory read through a host read port, in whole transfer
// packets, into a caller buffer that receives exactly the range.
#pragma once

#include <cstdint>
#include <functional>

class HWIF;
class ZYNTraceLogger;

namespace zyn {

// One address of a host read port.
constexpr uint64_t kPortDumpBytesPerAddress = 16;

// Addresses first..last (checked by the caller: first <= last <= high,
// at most 4 GiB) into data, (last - first + 1) * 16 bytes. The transport
// moves whole packets (its TLP size), so the port reads the range widened
// to whole packets within 0..high; set_up_port(first, last) programs the
// port for what is read. bytes_written (optional) counts what reached data.
// resize_for_rest: the transport fills whole buffers (XDMA), so a shorter
// last transfer goes through buffers of its size, set back afterwards.
int DumpThroughReadPort(HWIF& transport, ZYNTraceLogger& logger, const char* function, unsigned int high_address,
                        unsigned int first, unsigned int last, unsigned char* data, unsigned int* bytes_written,
                        bool resize_for_rest, const std::function<bool(unsigned int, unsigned int)>& set_up_port);

} // namespace zyn
