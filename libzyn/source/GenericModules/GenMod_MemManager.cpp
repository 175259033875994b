#include "GenericModules/GenMod_MemManager.h"

#include "GenericModules/GenMod_PacketGen.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <cstdarg>
#include <cstdio>

using namespace memmanager;

namespace {
constexpr unsigned int kAbsent = zyn::kModuleAbsent;
constexpr unsigned int kWordBytes = 16; // one DRAM word

// Byte offset of each register and whether the Gen7 module has it.
struct RegisterRow {
  unsigned int offset;
  bool gen7;
  bool zyn6;
};
constexpr RegisterRow kRegisters[kNofRegisters] = {
    {0x00, true, true}, {0x04, true, true}, {0x10, true, true}, {0x14, true, true}, {0x18, true, true},
    {0x1C, true, true}, {0x20, true, true}, {0x24, true, true}, {0x28, true, true}, {0x2C, true, true},
    {0x30, true, true}, {0x34, true, true}, {0x40, true, true}, {0x44, true, true}, {0x48, true, true},
    {0x50, false, true}, {0x54, false, true}, {0x60, true, true}, {0x64, true, true}, {0x68, true, true},
    {0x6C, true, true}, {0x70, true, true}, {0x80, true, true}, {0x84, true, true}, {0x88, true, true},
    {0x8C, true, true}, {0x90, true, true}, {0x94, true, true}, {0x98, false, true}, {0x9C, false, false},
};
struct Map {
  unsigned int m[kNofRegisters][2];
};
constexpr Map Gen7Map() {
  Map map{};
  for (unsigned int r = 0; r < kNofRegisters; ++r) {
    map.m[r][0] = kRegisters[r].gen7 ? kRegisters[r].offset : kAbsent;
    map.m[r][1] = kAbsent;
  }
  return map;
}
constexpr Map kGen7MapData = Gen7Map();
constexpr Map FamilyMap(bool zyn6) {
  Map map{};
  for (unsigned int r = 0; r < kNofRegisters; ++r) {
    map.m[r][0] = !zyn6 || kRegisters[r].zyn6 ? kRegisters[r].offset : kAbsent;
    map.m[r][1] = kAbsent;
  }
  return map;
}
constexpr Map kZyn5MapData = FamilyMap(false);
constexpr Map kZyn6MapData = FamilyMap(true);
constexpr unsigned int kHostReadHoldBit = 4;
constexpr unsigned int kHostReadHoldMs = 1;
} // namespace

namespace memmanager {
const Family kFamilies[3] = {
    {gen7::kFrame_ZYNGen7_MemManager, 0x7F | (0x7Fu << 12), true, false},
    {{"MemManager", 0, 0, 2, 1}, 0x7F, false, true},
    {{"MemManager", 0, 0, 2, 0}, 0x0D, false, false},
};
const unsigned int (*const kZyn5Map)[2] = kZyn5MapData.m;
const unsigned int (*const kZyn6Map)[2] = kZyn6MapData.m;
const unsigned int (*const kGen7Map)[2] = kGen7MapData.m;
} // namespace memmanager

MemManagerModule::MemManagerModule(GenMod_Register* reg, ZYNTraceLogger* logger, FamilyId family, RegisterTable map)
    : GenMod_MappedFrame(reg, logger, kFamilies[family].frame, map, kNofRegisters), m_family(kFamilies[family]) {}

void MemManagerModule::Log(unsigned int level, const char* function, int line, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  m_logger->LogMessageAtLine(level, function, line, "%s", text);
}

int MemManagerModule::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  if (!WriteWhole(kWritePortControl, 0) || !WriteWhole(kHostReadControl, 0) || !WriteWhole(kHostWriteControl, 0) ||
      !WriteWhole(kMemControl, 0) || !BypassDRAM(false) || !WritePortCircularBufferMode(false) || !ResetWritePort() ||
      !ResetHostWritePort() || !ResetHostReadPort() || !ResetWriteCountMax())
    return 0;
  return m_family.reset_interface_fifo ? ResetInterfaceFifo() : 1;
}

int MemManagerModule::BypassDRAM(bool on) {
  return Guarded("BypassDRAM", __LINE__) && WriteBit(kMemControl, 0, on);
}

int MemManagerModule::WritePortCircularBufferMode(bool on) {
  return Guarded("WritePortCircularBufferMode", __LINE__) && WriteBit(kMemControl, 1, on) &&
         WriteBit(kMemControl, 2, !on);
}

int MemManagerModule::WritePortCircularBufferCounterReset() {
  return Guarded("WritePortCircularBufferCounterReset", __LINE__) && Pulse(kMemControl, 2);
}

int MemManagerModule::CircularBufferAllowWrap(bool on) { return WriteBit(kMemControl, 3, on); }

int MemManagerModule::WritePortSetCircularBufferSize(unsigned int bytes) {
  if (!Guarded("WritePortSetCircularBufferSize", __LINE__) || !WriteWhole(kCircularSize, bytes / kWordBytes) ||
      !WritePortCircularBufferCounterReset())
    return 0;
  m_circular_size = bytes;
  return 1;
}

int MemManagerModule::WritePortGetCircularBufferSize(unsigned int* bytes) const {
  if (bytes)
    *bytes = m_circular_size;
  return 1;
}

int MemManagerModule::SetCircularBufferMemoryArea(unsigned int bytes) {
  m_memory_area = bytes;
  return WriteWhole(kCircularArea, bytes / kWordBytes - 1);
}

int MemManagerModule::GetCircularBufferWrapCounter(unsigned int* count) { return Read(kCircularWraps, count); }

int MemManagerModule::ResetWritePort() {
  return Guarded("ResetWritePort", __LINE__) && WriteField(kWritePortControl, 0, 1, 3) &&
         WriteField(kWritePortControl, 0, 1, 0);
}

int MemManagerModule::WritePortFirstAddress(unsigned int address) {
  return Guarded("WritePortFirstAddress", __LINE__) && WriteWhole(kWritePortFirst, address);
}

int MemManagerModule::WritePortLastAddress(unsigned int address) {
  return Guarded("WritePortLastAddress", __LINE__) && WriteWhole(kWritePortLast, address);
}

int MemManagerModule::WritePortStart() {
  return Guarded("WritePortStart", __LINE__) && WriteField(kWritePortControl, 2, 3, 0) &&
         WriteField(kWritePortControl, 2, 3, 3);
}

int MemManagerModule::ResetHostWritePort() {
  return Guarded("ResetHostWritePort", __LINE__) && Pulse(kHostWriteControl, 0);
}

int MemManagerModule::ResetHostReadPort() {
  if (!Guarded("ResetHostReadPort", __LINE__))
    return 0;
  const bool hold = m_family.host_read_hold && VersionGreaterOrEqual(2, 1);
  if (hold) {
    const int held = WriteBit(kHostReadControl, kHostReadHoldBit, true);
    zyn::clock().SleepMs(kHostReadHoldMs);
    if (!held)
      return 0;
  }
  return Pulse(kHostReadControl, 0) && (!hold || WriteBit(kHostReadControl, kHostReadHoldBit, false));
}

int MemManagerModule::HostReadPortFirstAddress(unsigned int address) {
  return Guarded("HostReadPortFirstAddress", __LINE__) && WriteWhole(kHostReadFirst, address);
}

int MemManagerModule::HostReadPortLastAddress(unsigned int address) {
  return Guarded("HostReadPortLastAddress", __LINE__) && WriteWhole(kHostReadLast, address);
}

int MemManagerModule::HostReadPortLowAddress(unsigned int address) {
  return Guarded("HostReadPortLowAddress", __LINE__) && WriteWhole(kHostReadLow, address);
}

int MemManagerModule::HostReadPortHighAddress(unsigned int address) {
  return Guarded("HostReadPortHighAddress", __LINE__) && WriteWhole(kHostReadHigh, address);
}

int MemManagerModule::HostReadPortActive(bool active, bool second) {
  return Guarded("HostReadPortActive", __LINE__) && WriteBit(kHostReadControl, 2, active) &&
         WriteBit(kHostReadControl, 3, second);
}

int MemManagerModule::HostReadPortStart() {
  return Guarded("HostReadPortStart", __LINE__) && WriteBit(kHostReadControl, 1, false) &&
         WriteBit(kHostReadControl, 1, true);
}

int MemManagerModule::EnableFIFOController(bool on) {
  return Guarded("EnableFIFOController", __LINE__) && WriteBit(kFifoControl, 0, on);
}

int MemManagerModule::GetFIFOControllerStatus(unsigned int* status) {
  GENMOD_BOUND_OR_FAIL("GetFIFOControllerStatus");
  unsigned int v = 0;
  const int rc = Read(kFifoControl, &v);
  if (status)
    *status = v & 1;
  return rc;
}

int MemManagerModule::SetTransferBuffer(unsigned int bytes) {
  if (bytes % kTransferWord != 0) {
    Log(ZYN_TRACE_LEVEL_ERROR, "SetTransferBuffer", __LINE__, "The transfer buffer size has to be a multiple of %u\n",
        kTransferWord);
    return 0;
  }
  return WriteWhole(kTransferBufferSize, bytes / kTransferWord) && WriteBit(kInterfaceControl, kTakeSizes, false) &&
         WriteBit(kInterfaceControl, kTakeSizes, true) && WriteBit(kInterfaceControl, kTakeSizes, false);
}

int MemManagerModule::GetRemainingTransferBufferBytes(unsigned int* bytes) {
  if (bytes == nullptr)
    return 0;
  unsigned int v = 0;
  const int rc = Read(kRemainingWords, &v);
  *bytes = v * kTransferWord;
  return rc;
}

int MemManagerModule::ResetRemainingBytesCounter() { return Pulse(kInterfaceControl, kResetRemaining); }

int MemManagerModule::ResetInterfaceFifo() { return Pulse(kInterfaceControl, kResetFifo); }

int MemManagerModule::GetTransferCounter(unsigned int* bytes) {
  if (bytes == nullptr)
    return 0;
  unsigned int v = 0;
  const int rc = Read(kTransferCounter, &v);
  *bytes = v * kTransferWord;
  return rc;
}

int MemManagerModule::GetHostReadFIFOEmpty(unsigned int* empty) {
  unsigned int v = 0;
  const int rc = Read(kMemStatus, &v);
  if (empty)
    *empty = (v >> 10) & 1;
  return rc;
}

int MemManagerModule::GetWriteCount(unsigned int* count) { return Read(kWriteCount, count); }

int MemManagerModule::GetWriteCountMax(unsigned int* count) { return Read(kWriteCountMax, count); }

int MemManagerModule::ResetWriteCountMax() { return Pulse(kFifoControl, 1); }

int MemManagerModule::StartFlush() {
  return WriteBit(kInterfaceControl, kFlushEnable, true) && WriteBit(kInterfaceControl, kFlushStart, true) &&
         WriteBit(kInterfaceControl, kFlushStart, false);
}
