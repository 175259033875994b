// User-logic areas of the ZYN6 firmware (the design they share with the
// Gen7 drivers is told with those).
#pragma once

#include "GenericModules/GenMod_UserLogic.h"

class ZYN6_UserLogic1 : public UserLogic1Module {
public:
  ZYN6_UserLogic1(GenMod_Register* reg, ZYNTraceLogger* logger) : UserLogic1Module(reg, logger, userlogic::kZYN6UL1) {}
};

class ZYN6_UserLogic2 : public UserLogicModule {
public:
  ZYN6_UserLogic2(GenMod_Register* reg, ZYNTraceLogger* logger) : UserLogicModule(reg, logger, userlogic::kZYN6UL2) {}
};
