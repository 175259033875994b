// Memory-manager driver of the Gen7 firmware.
#pragma once

#include "GenericModules/GenMod_MemManager.h"

class ZYNGen7;

class ZYNGen7_MemManager : public MemManagerModule {
public:
  ZYNGen7_MemManager(ZYNGen7* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  int GetMemcommOverflow(bool* overflow);
  int GenerateFlushData();
  int GenerateFlushData(unsigned int length);

protected:
  PacketGenModule* PacketGen() override;
  ZYNGen7* m_device;
};
