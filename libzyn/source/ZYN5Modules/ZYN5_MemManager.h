// Memory-manager driver of the ZYN5 firmware: chunk size, timeout and flush
// on the shared DRAM design.
#pragma once

#include "zyn56/modules/ZYN56_MemManager.h"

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
