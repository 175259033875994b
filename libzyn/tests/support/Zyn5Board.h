// The simulated ZYN5 board: the Gen7 board's processor and module model
// with a ZYN5 firmware's module maps, its general I/O identity (firmware
// information word and name) preset, and the variants a test picks.
#pragma once

#include "Gen7Board.h"

namespace zyntest {

struct Zyn5Variant {
  bool usb3 = false;     // USB 3/MTCA firmware behind the bridge, else PCIe/PXIe
  unsigned channels = 2; // input channels the firmware reports
  unsigned full_rate = 2, low_rate = 0;
  unsigned parallel = 8;
  const char* firmware = "ZYN5DC"; // the general I/O's firmware name
  uint32_t general_io_version = 3 << 16 | 2;
  uint32_t data_trig_version = 5 << 16 | 2;
  bool mvr = false; // averaging firmware
  uint32_t mvr_version = 3;
  bool data_path = true; // packet generator and memory manager
};

namespace profiles {
Gen7BoardProfile Zyn5Board(const Zyn5Variant& variant = {});
} // namespace profiles

// Bases of the ZYN5 profile's modules.
namespace zyn5board {
constexpr uint32_t kGeneralIo = 0x02000000;
constexpr uint32_t kProcessor = 0x02010000;
constexpr uint32_t kDataTrig = 0x02020000;
constexpr uint32_t kBackplane = 0x02030000;
constexpr uint32_t kMvr = 0x02050000;
constexpr uint32_t kPacketGen = 0x02060000;
constexpr uint32_t kMemManager = 0x02070000;
constexpr uint32_t kAcquisition = 0x02080000;
constexpr uint32_t kTestPattern = 0x02090000;
constexpr uint32_t kBarrelShifter = 0x020A0000;
constexpr uint32_t kPreTrig = 0x020B0000;
constexpr uint32_t kSampleSkip = 0x020C0000;
constexpr uint32_t kLevelTrig = 0x020D0000;
constexpr uint32_t kSysmon = 0x44A10000;
} // namespace zyn5board

// Writes the variant's identity into the general I/O registers.
void PresetZyn5Identity(SimBoard& board, const Zyn5Variant& variant);

} // namespace zyntest
