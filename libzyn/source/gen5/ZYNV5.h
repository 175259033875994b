// The generation base of the Gen5 digitizers: a communication FPGA and an
// algorithm FPGA, the board EEPROM at 0x50.
#pragma once

#include "gen5/ZYNGen5_6.h"

class ZYNV5 : public ZYNGen5_6 {
public:
  ZYNV5(regdef const* bank, HWIF* hwif);

  int GetNofFPGAs() override;
  int GetProductFamily(unsigned int* family) override;
  int GetDRAMPhysEndAddr(unsigned int* end) override;
  int WriteAlgoRegister(unsigned int address, unsigned int keep_mask, unsigned int value) override;
  int ReadAlgoRegister(unsigned int address) override;

  // Booting between the bootloader (flash address 0) and the application.
  int IsBootloader() override;
  int BootZynFromFlash(unsigned int address) override;
  int ReBootZYNFromFlash(unsigned int image) override;
  int BootZynFromBootloader();
};
