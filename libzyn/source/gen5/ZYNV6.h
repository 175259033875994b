// The generation base of the Gen6 devices: one FPGA, the mother-board and
// daughter-board EEPROMs set by each model.
#pragma once

#include "gen5/ZYNGen5_6.h"

class ZYNV6 : public ZYNGen5_6 {
public:
  ZYNV6(regdef const* bank, HWIF* hwif);

  int GetNofFPGAs() override;
  int GetProductFamily(unsigned int* family) override;
  int GetDRAMPhysEndAddr(unsigned int* end) override;
};
