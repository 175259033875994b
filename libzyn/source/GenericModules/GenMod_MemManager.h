// Memory-manager modules of the ZYN5, ZYN6 and Gen7 firmware: one design,
// the registers each family has as one table. The flushes reach the
// device's packet generator to shorten its timeout for a moment.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

class PacketGenModule;

namespace memmanager {
enum Register : unsigned int {
  kModuleId, kModuleVersion, kMemControl, kMemStatus, kFlushLength, kInterfaceControl, kWritePortControl,
  kWritePortFirst, kWritePortLast, kCircularSize, kCircularArea, kCircularWraps, kHostWriteControl, kListed44,
  kListed48, kDramStatus, kDramReset, kHostReadControl, kHostReadFirst, kHostReadLast, kHostReadLow, kHostReadHigh,
  kFifoControl, kWriteCount, kWriteCountMax, kTransferCounter, kRemainingWords, kTransferBufferSize, kChunkSize,
  kTimeout, kNofRegisters
};
struct Family {
  genmod::FrameInfo frame;
  unsigned int overflow_mask;  // memory-status bits that count as overflow
  bool reset_interface_fifo;   // Reset ends with an interface FIFO reset
  bool host_read_hold;         // from module 2.1 bit 4 holds the host read port around its reset
};
enum FamilyId { kGen7 = 0, kZYN5 = 1, kZYN6 = 2 };
extern const Family kFamilies[3];
// The register tables of the ZYN5 and ZYN6 modules (the Gen7 one lacks the
// DRAM, chunk and timeout registers).
extern const unsigned int (*const kZyn5Map)[2];
extern const unsigned int (*const kZyn6Map)[2];
extern const unsigned int (*const kGen7Map)[2];
// Transfer counters count words of this many bytes.
constexpr unsigned int kTransferWord = 32;
// Memory-status bit: a flush is running.
constexpr unsigned int kFlushBusy = 11;
// Bits of the interface control register.
enum Interface : unsigned int {
  kFlushEnable = 0,
  kFlushStart = 1,
  kTakeSizes = 2,
  kResetRemaining = 3,
  kResetFifo = 4
};
} // namespace memmanager

class MemManagerModule : public GenMod_MappedFrame {
public:
  int Reset();
  int BypassDRAM(bool on);
  int WritePortCircularBufferMode(bool on);
  int WritePortCircularBufferCounterReset();
  int CircularBufferAllowWrap(bool on);
  int WritePortSetCircularBufferSize(unsigned int bytes);
  int WritePortGetCircularBufferSize(unsigned int* bytes) const;
  int SetCircularBufferMemoryArea(unsigned int bytes);
  unsigned int GetCircularBufferMemoryArea() const { return m_memory_area; }
  int GetCircularBufferWrapCounter(unsigned int* count);
  int ResetWritePort();
  int WritePortFirstAddress(unsigned int address);
  int WritePortLastAddress(unsigned int address);
  int WritePortStart();
  int ResetHostWritePort();
  int ResetHostReadPort();
  int HostReadPortFirstAddress(unsigned int address);
  int HostReadPortLastAddress(unsigned int address);
  int HostReadPortLowAddress(unsigned int address);
  int HostReadPortHighAddress(unsigned int address);
  int HostReadPortActive(bool active, bool second);
  int HostReadPortStart();
  int EnableFIFOController(bool on);
  int GetFIFOControllerStatus(unsigned int* status);
  int SetTransferBuffer(unsigned int bytes);
  int GetRemainingTransferBufferBytes(unsigned int* bytes);
  int ResetRemainingBytesCounter();
  int ResetInterfaceFifo();
  int GetTransferCounter(unsigned int* bytes);
  int GetHostReadFIFOEmpty(unsigned int* empty);
  int GetWriteCount(unsigned int* count);
  int GetWriteCountMax(unsigned int* count);
  int ResetWriteCountMax();

protected:
  MemManagerModule(GenMod_Register* reg, ZYNTraceLogger* logger, memmanager::FamilyId family,
                   RegisterTable map);
  // Null when the device has none.
  virtual PacketGenModule* PacketGen() = 0;
  int Guarded(const char* function, int line) { return Unbound(function, line) ? 0 : 1; }
  int WriteWhole(unsigned int reg, unsigned int value) { return Write(reg, 0, value); }
  int StartFlush();
  void Log(unsigned int level, const char* function, int line, const char* format, ...);

  const memmanager::Family& m_family;
  unsigned int m_memory_area = 0x7FFFFFFF;
  unsigned int m_circular_size = 0;
};
