// The LMX2592 synthesizer of the EV12AS350 evaluation module: a fixed
// register set for one of its output frequencies over SPI, the lock wait
// through the module's lock-detect register, a register test, power-down.
#pragma once

#include "Gen7Modules/ZYNGen7_Modules.h"

class ZYNGen7_PLL_LMX2592 : public GenMod_KrvFrame {
public:
  GEN7_CTOR_SPI_REG_LOG(ZYNGen7_PLL_LMX2592)
public:
  static constexpr int kLockPolls = 20;
  static constexpr unsigned int kLockPollMs = 50;

  // Checks the version and starts the synthesizer's control block.
  int Init(unsigned int base_address) override;
  void SetSPIAddr(unsigned int address) { m_spi_address = address; }
  // The output frequency in MHz, stored by the device's clock-frequency mode.
  void SetFrequency(int mhz) { m_frequency_mhz = mhz; }
  int GetFrequency() const { return m_frequency_mhz; }

  int PLLReg(unsigned int reg, unsigned int data, unsigned int read, unsigned int* value);
  int PLLReg(unsigned int reg, unsigned int data) { return PLLReg(reg, data, 0, nullptr); }
  int VerifyChipID() { return 1; }
  int Powerdown();
  int TestWriteRead();
  int WaitForLock();
  int Setup();

private:
  int m_frequency_mhz = 5400;
  unsigned int m_spi_address = 0;
};
