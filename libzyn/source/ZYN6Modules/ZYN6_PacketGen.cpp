#include "ZYN6Modules/ZYN6_PacketGen.h"

ZYN6_PacketGen::ZYN6_PacketGen(ZYN6_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
    : PacketGenModule(reg, logger, packetgen::kZYN6), m_device(device) {}
