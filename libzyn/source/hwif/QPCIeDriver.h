// What the QuickPCIe access library knows of the kernel driver: its nodes,
// its request numbers (from the one table in QPCIeDriverIoctls.def) and the
// records it exchanges, as the driver lays them out (little-endian).
#pragma once

#include <sys/ioctl.h>

#include <cstdint>

namespace zyn {
namespace qpcie {

#define ZYN_QPCIE_IOCTL_DIR_NONE _IOC_NONE
#define ZYN_QPCIE_IOCTL_DIR_R _IOC_READ
#define ZYN_QPCIE_IOCTL_DIR_W _IOC_WRITE
#define ZYN_QPCIE_IOCTL_DIR_RW (_IOC_READ | _IOC_WRITE)
#define ZYN_QPCIE_IOCTL(name, nr, dir, size) \
  constexpr unsigned long name = _IOC(ZYN_QPCIE_IOCTL_DIR_##dir, 'q', nr, size);
#include "hwif/QPCIeDriverIoctls.def"

// The name of a request number, for logs and fakes; null when unknown.
const char* IoctlName(unsigned long request);

// "/dev/plda<N>"
constexpr const char* kNodeFormat = "/dev/plda%u";

struct BoardRecord {
  uint32_t words[12]; // 0 index (in), 1 device number, 2-3 flags, 4 vendor, 5 device, 9-11 location
};
static_assert(sizeof(BoardRecord) == 48, "board record");

struct DriverVersion {
  uint32_t major, minor, patch;
};

struct BarDescription {
  uint64_t user_mapping; // filled by the library
  uint8_t reserved0[16];
  uint64_t length;
  uint32_t reserved1;
  uint32_t present;
};
static_assert(sizeof(BarDescription) == 40, "BAR description");

struct BarTable {
  BarDescription bars[6];
};

enum AccessSpace : uint32_t { kSpaceMemory = 0, kSpaceConfiguration = 1, kSpaceDma = 2 };

struct AccessSetup {
  uint32_t width;
  uint32_t space;
  uint32_t bar;
  uint32_t reserved;
  uint64_t offset;
};
static_assert(sizeof(AccessSetup) == 24, "access setup");

struct BufferLock {
  uint32_t size;
  uint8_t reserved0[12];
  uint64_t bus_address; // out
  uint32_t reserved1;
  uint32_t id; // out; in for a query
};
static_assert(sizeof(BufferLock) == 32, "contiguous buffer lock");

struct SgLock {
  uint64_t user_address;
  uint64_t list_bus_address; // out
  uint32_t size;
  uint32_t list_id; // out
  uint32_t flags;   // 1
  uint8_t reserved[16];
  uint32_t descriptor_count; // out
};
static_assert(sizeof(SgLock) == 48, "scatter-gather lock");

struct InterruptSetup {
  uint32_t method, two, zero, second, all, mask, first;
};
static_assert(sizeof(InterruptSetup) == 28, "interrupt setup");

struct InterruptWait {
  uint32_t status; // out
  uint32_t second; // out
  uint32_t enabled_mask;
  uint32_t reserved;
};

// Board register window (32-bit words, index = byte offset / 4).
constexpr uint32_t kDeviceRegisterWords = 768;
constexpr uint32_t kInterruptEnableRegister = 98;
constexpr uint32_t EngineBase(uint32_t engine) { return (engine + 16) * 16; }
enum EngineWord : uint32_t {
  kEngineSourcePort = 0,
  kEngineDestinationPort = 1,
  kEngineSourceLow = 2,
  kEngineSourceHigh = 3,
  kEngineDestinationLow = 4,
  kEngineDestinationHigh = 5,
  kEngineLength = 6,
  kEngineControl = 7,
  kEngineStatus = 8,
};
constexpr uint32_t kEngineRun = 1u << 0;
constexpr uint32_t kEnginePause = 1u << 1;
constexpr uint32_t kEngineScatterGather = 1u << 3;
constexpr uint32_t kEngineSgToDevice = 1u << 24;
constexpr uint32_t kEngineSgToHost = 1u << 25;
constexpr uint32_t kEngineStoppedCleanly = 1u << 6;
constexpr uint32_t kEngineErrorBits = 0xF0FA8;
constexpr uint32_t kEngineFatalBits = 0xF00 | 0xF0000;

// Byte offsets in BAR 0.
constexpr uint64_t kConfigMirror = 0x1000;
constexpr uint64_t kUserRegisters = 0x2000;
constexpr uint64_t kP2pMarkerControl = 0x3000;
constexpr uint64_t kP2pMarkerSize = 0x3008;
constexpr uint64_t kP2pMarkerCount = 0x300C;

constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kConfigHeaderBytes = 256;

// Copies `words` words of the capability `id` out of a 256-byte
// configuration header, following its chain (at most 48 steps); -1 when
// absent. Pointers and lengths from the board never lead outside it.
int FindCapability(const uint8_t* header, uint8_t id, uint32_t words, uint32_t* out);

} // namespace qpcie
} // namespace zyn
