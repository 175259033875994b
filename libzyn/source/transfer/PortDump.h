// A range of board memory read through a host read port, in whole transfer
// packets, into a caller buffer that receives exactly the range.
#pragma once

#include <cstdint>
#include <functional>

class HWIF;
class ZYNTraceLogger;
class read_gate;

namespace zyn {

// One address of a host read port.
constexpr uint64_t kPortDumpBytesPerAddress = 16;

// A range first..last of a memory of `address_bytes`-byte addresses,
// widened to whole transport packets: past its end where 0..high has room,
// before its start otherwise.
struct PacketWindow {
  uint64_t first = 0, last = 0; // addresses read
  uint64_t skip = 0;            // bytes read before the caller's range
  uint64_t wanted = 0;          // bytes of the caller's range
  uint64_t read = 0;            // bytes passed to Take so far
  uint64_t packet = 0;          // bytes of a whole packet
  // Copies what of the next `n` bytes read lies in the caller's range into
  // `data` (which receives exactly the range); answers the bytes copied.
  uint64_t Take(unsigned char* data, const unsigned char* bytes, uint64_t n);
};

// False when the widened range does not fit in 0..high (w then holds it
// unmoved). `tlp` is the
// transport's packet size (none taken into account outside 1..4096).
bool WidenToPackets(uint64_t address_bytes, int tlp, uint64_t high, uint64_t first, uint64_t last, PacketWindow& w);

// Addresses first..last (checked by the caller: first <= last <= high,
// at most 4 GiB) into data, (last - first + 1) * 16 bytes. The transport
// moves whole packets (its TLP size), so the port reads the range widened
// to whole packets within 0..high; set_up_port(first, last) programs the
// port for what is read. bytes_written (optional) counts what reached data.
// resize_for_rest: the transport fills whole buffers (XDMA), so a shorter
// last transfer goes through buffers of its size, set back afterwards.
// ends (optional): the device's gate of its long reads; once it ended the
// dump fails at the next transfer.
int DumpThroughReadPort(HWIF& transport, ZYNTraceLogger& logger, const char* function, unsigned int high_address,
                        unsigned int first, unsigned int last, unsigned char* data, unsigned int* bytes_written,
                        bool resize_for_rest, const std::function<bool(unsigned int, unsigned int)>& set_up_port,
                        const read_gate* ends = nullptr);

} // namespace zyn
