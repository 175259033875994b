// The EV12AS350 ADC of the evaluation module: start-up over SPI (reset, chip
// identity, OTP and CRC checks, synchronisation) and the alignment of its 56
// LVDS lines by sweeping their delay taps against the sync pattern.
#pragma once

#include "Gen7Modules/ZYNGen7_Modules.h"

class ZYNGen7_EV12AS350 : public GenMod_KrvFrame {
public:
  GEN7_CTOR_SPI_REG_LOG(ZYNGen7_EV12AS350)
public:
  static constexpr unsigned int kNofLines = 56;
  static constexpr unsigned int kNofTaps = 32;

  int SetSPIAddress(unsigned int address) {
    m_spi_address = address;
    return 1;
  }
  unsigned int ChipId() const { return m_chip_id; }
  int WriteSPI(unsigned int reg, unsigned int value);
  int ReadSPI(unsigned int reg, unsigned int* value);
  int SetRstn(unsigned int level);
  int EnableTestPattern(unsigned int enable);
  int SetDelays(unsigned int tap, unsigned int mask_a, unsigned int mask_b);
  // lines: 56 bytes.
  int GetSnapshot(char* lines);
  int AdGlitchCommand(unsigned int code, unsigned int enable, unsigned int);
  int DoSync();
  int StartupADC();
  int CalibrateDelays();
  int CalibrateDelaysInternal();

private:
  unsigned int Address(unsigned int offset) const;
  int SetControlBit(unsigned int bit, bool on);
  int Page(unsigned int page) { return WriteSPI(1, page); }
  void ResetPulse();

  unsigned int m_spi_address = 999;
  unsigned int m_chip_id = 0;
};
