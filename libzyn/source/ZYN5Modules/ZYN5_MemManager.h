// Memory-manager drivers of the ZYN5 and ZYN6 firmware: the shared design of
// the family table, with the DRAM reset and calibration, the DMA flush that
// waits for the remaining-words count to settle, and each family's own sizes.
#pragma once

#include "GenericModules/GenMod_MemManager.h"
#include "ZYN5Modules/ZYN5_DataPathDevice.h"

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
  DramMemManagerModule(GenMod_Register* reg, ZYNTraceLogger* logger, memmanager::FamilyId family,
                       RegisterTable map)
      : MemManagerModule(reg, logger, family, map) {}
  // Overflow from the FIFO controller and the memory status; `status_fails`
  // makes an all-ones status a failed read.
  int Overflow(bool* overflow, unsigned int level, bool status_fails);
  // Starts the flush and waits until bits 11 and 13 of the status clear or
  // the remaining-words count has stood still for 100 reads; 1 when clear.
  int RunFlush(bool report_finished);
  unsigned int m_dram = 0;
};

class ZYN5_MemManager : public DramMemManagerModule {
public:
  ZYN5_MemManager(ZYN5_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetChunkSize(unsigned int bytes);
  int HasDataToFlush(bool* pending);
  int SetTimeout(float ms);
  int GetMemcommOverflow(bool* overflow);
  int GenerateFlushData();
  using DramMemManagerModule::GenerateFlushData;

protected:
  PacketGenModule* PacketGen() override { return m_device ? m_device->PacketGenerator() : nullptr; }
  ZYN5_DataPathDevice* m_device;
};
