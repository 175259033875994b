// What the transport knows of the board's PCIe kernel driver: its request
// numbers (derived from the one table in PCIeDriverIoctls.def), its records,
// and the version it must report.
#pragma once

#include <cstdint>

namespace zyn {
namespace pcie {

enum class IoctlDir : unsigned { NONE = 0, W = 1, R = 2, RW = 3 };

constexpr unsigned long IoctlNumber(unsigned nr, IoctlDir dir) {
  return dir == IoctlDir::NONE ? ((unsigned long)'a' << 8) | nr
                               : ((unsigned long)dir << 30) | (8ul << 16) | ((unsigned long)'a' << 8) | nr;
}

#define ZYN_PCIE_IOCTL(name, nr, dir) constexpr unsigned long name = IoctlNumber(nr, IoctlDir::dir);
#include "hwif/PCIeDriverIoctls.def"

// The name of a request number, for logs and fakes; null when unknown.
const char* IoctlName(unsigned long request);

// Driver version the library was built for: major << 16 | minor.
constexpr uint32_t kDriverMajor = 1;
constexpr uint32_t kDriverMinor = 22;
constexpr uint32_t kDriverVersion = (kDriverMajor << 16) | kDriverMinor;

constexpr const char* kNodePattern = "/dev/zyn_pcie_*";

// Records exchanged with the driver: little-endian u32 words.
struct DeviceInfo {
  uint32_t vendor_id;
  uint32_t device_id;
  uint32_t bus;
  uint32_t slot;
  uint32_t tlp_size;
  uint32_t reserved; // the caller zeroes 24 bytes before the request
};

struct AllocDmaBuffer {
  uint32_t size; // requested in, allocated out
  uint32_t more; // 1 in; 1 out when the buffer was allocated
};

struct DmaBuffer {
  uint32_t index;
  uint32_t size;
  uint32_t mmap_offset;
  uint32_t bus_addr_hi;
  uint32_t bus_addr_lo;
};

struct RegisterAccess {
  uint32_t address;
  uint32_t mask; // write: set bits take data's bits
  uint32_t data;
};

struct RequestDma { // device to host
  uint32_t word[6]; // [3] TLP count per transfer, [5] number of transfers
};

struct RequestDmaP2p { // device to bus address
  uint32_t word[8];    // [1] bus address high, [2] low, [3] TLP count, [6] arg, [7] flags
};

struct Completion {
  uint32_t word[6]; // [0] time-out ms in, [3] TLP count out, [4] buffer index out
};

struct U32Arg {
  uint32_t value;
};

} // namespace pcie
} // namespace zyn
