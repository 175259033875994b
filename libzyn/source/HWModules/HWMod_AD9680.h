// An AD9680 ADC of the Gen7 boards, on the board's SPI bus. Held by the
// device from construction; its set-up comes with the boards that program it.
#pragma once

class GenMod_SPI;
class ZYNTraceLogger;

class HWMod_AD9680 {
public:
  HWMod_AD9680(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {}
  virtual ~HWMod_AD9680() {}

protected:
  GenMod_SPI* m_spi;
  ZYNTraceLogger* m_logger;
};
