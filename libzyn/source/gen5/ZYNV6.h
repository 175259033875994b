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

  // Booting between the bootloader (flash address 0) and the application.
  int IsBootloader() override;
  int BootZynFromFlash(unsigned int address) override;
  int ReBootZYNFromFlash(unsigned int image) override;
  int SetFPGARebootMethod(unsigned int method) override;
  int BootZynFromBootloader();

private:
  // Older firmware reboots into its bootloader on one request bit; newer
  // firmware and the bootloader take the address (on PCIe the bootloader
  // takes the configuration-port words instead).
  bool RequestReboot(bool old_firmware, bool method2, unsigned int address, bool ok);
};
