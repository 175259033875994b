#include "ZYN6Modules/ZYN6_PacketGen.h"

ZYN6_PacketGen::ZYN6_PacketGen(ZYN6_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : PacketGenModule(reg, logger, packetgen::kZYN6), m_device(device) {}

// The circular-buffer read-out keeps no parser state between calls: only
// the stream restarts.
int ZYN6_PacketGen::ResetNondestructive() {
  GENMOD_BOUND_OR_FAIL("ResetNondestructive");
  return WriteBit(kControlRow, 0, false) && WriteBit(kControlRow, 0, true);
}
