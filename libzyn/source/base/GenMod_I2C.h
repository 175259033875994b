// The bus through which a chip driver talks to an I2C chip.
#pragma once

class GenMod_I2C {
public:
  virtual ~GenMod_I2C() {}
  // Up to 4 data bytes, the first from bits 7..0. Non-zero on success.
  virtual int Write(unsigned int bus, unsigned int address, unsigned int count, unsigned int data) = 0;
  // Up to 4 bytes in the adaptor's order; non-zero reverse reverses them.
  virtual int Read(unsigned int bus, unsigned int address, unsigned int count, unsigned int& data,
                   unsigned int reverse) = 0;
  // Defaults: not done (0), data untouched.
  virtual int PmBusRead(unsigned int, unsigned int, unsigned int, unsigned int*) { return 0; }
  virtual int WriteRead(unsigned int, unsigned int, int, void*, int, void*) { return 0; }
};
