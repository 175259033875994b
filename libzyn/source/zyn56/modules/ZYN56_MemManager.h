// Memory-manager drivers of the ZYN5 and ZYN6 firmware: the shared design of
// the family table, with the DRAM reset and calibration and the DMA flush
// that waits for the remaining-words count to settle.
#pragma once

#include "GenericModules/GenMod_MemManager.h"
#include "zyn56/modules/ZYN56_DataPathDevice.h"

namespace memmanager {
// Memory-status bits.
enum Status : unsigned int { kHostFifoEmpty = 10, kBusyA = 11, kBusyB = 12, kBusyC = 13 };
constexpr unsigned int kBusy = (1u << kBusyA) | (1u << kBusyC);
inline unsigned int Bit(unsigned int v, unsigned int b) { return (v >> b) & 1u; }
} // namespace memmanager

// What the ZYN5 and ZYN6 modules share beyond the Gen7 one.
class DramMemManagerModule : public MemManagerModule {
public:
  // Binds, then reads whether the firmware has DRAM.
  int Init(unsigned int base_address) override;
  int CheckDramInitDone(unsigned int bank, bool wait, unsigned int* done);
  int ResetDram(bool on);
  unsigned int HasDram() const { return m_dram; }
  int GenerateFlushData(unsigned int length);

protected:
  DramMemManagerModule(GenMod_Register* reg, ZYNTraceLogger* logger, memmanager::FamilyId family, RegisterTable map)
      : MemManagerModule(reg, logger, family, map) {}
  // Overflow from the FIFO controller and the memory status; `status_fails`
  // makes an all-ones status a failed read.
  int Overflow(bool* overflow, unsigned int level, bool status_fails);
  // Starts the flush and waits until bits 11 and 13 of the status clear or
  // the remaining-words count has stood still for 100 reads; 1 when clear.
  int RunFlush(bool report_finished);
  unsigned int m_dram = 0;
};
