// The bus through which a chip driver talks to an SPI chip.
#pragma once

class GenMod_SPI {
public:
  virtual ~GenMod_SPI() {}
  // device: chip-select line; rx may be null; non-zero mode: alternative
  // clocking; non-zero hold keeps the chip select asserted. Non-zero on success.
  virtual int Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask, unsigned int mode,
                   unsigned int hold, char* rx) = 0;
  // Buffer form: 0 on success, a negative code on failure; -8 where the
  // adaptor does not provide it.
  virtual int Send(unsigned int, void const*, unsigned long, void*, unsigned long, unsigned long, void const*,
                   unsigned long, bool, bool) {
    return -8;
  }
};
