// Memory-manager driver of the ZYN6 firmware: DRAM sizes in 9-byte units.
#pragma once

#include "zyn56/modules/ZYN56_MemManager.h"

class ZYN6_MemManager : public DramMemManagerModule {
public:
  ZYN6_MemManager(ZYN6_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger);
  int WritePortSetCircularBufferSize(unsigned int bytes);
  int SetCircularBufferMemoryArea(unsigned int bytes);
  int WritePortStart();
  int SetChunkSize(unsigned int bytes);
  int GetChunkSize(unsigned int* bytes) const;
  static unsigned int GetMemWidthBytes() { return kMemWidth; }
  int GetMemcommOverflow(bool* overflow);
  // This overload would hide the base class's functions of the same name, so the using line below
  // brings them back.
  int GenerateFlushData();
  using DramMemManagerModule::GenerateFlushData;

protected:
  // Bytes in one DRAM word; the circular-buffer sizes must be multiples of it.
  static constexpr unsigned int kMemWidth = 9;
  PacketGenModule* PacketGen() override { return m_device ? m_device->PacketGenerator() : nullptr; }
  ZYN6_DataPathDevice* m_device;
  // Bytes, set only after SetChunkSize has completed its register writes.
  unsigned int m_chunk_size = 0;
};
