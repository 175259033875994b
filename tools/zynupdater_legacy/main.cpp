#include "LegacyMain.h"

#include "ZYNConstants.h"

int main(int argc, char** argv) { return zynlegacy::LegacyMain(argc, argv, zyn::kMonitorPort); }
