// The bus interfaces of the ZYN5 module and chip drivers: register and SPI
// access as on every processor-driven board; I2C only on the processor's
// main bus, with the combined write-then-read of longer transfers.
#pragma once

#include "hwif/ProcessorBus.h"

class ZYN5_Register : public ProcessorBus_Register {
public:
  using ProcessorBus_Register::ProcessorBus_Register;
};

class ZYN5_SPI : public ProcessorBus_SPI {
public:
  using ProcessorBus_SPI::ProcessorBus_SPI;
};

class ZYN5_I2C : public ProcessorBus_I2C {
public:
  using ProcessorBus_I2C::ProcessorBus_I2C;
  int Write(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int data) override;
  int Read(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int& data,
           unsigned int swap) override;
  // Up to four bytes written, then num_read (1 to 255) bytes read, fetched
  // four at a time.
  int WriteRead(unsigned int bus, unsigned int address, int num_write, void* write_data, int num_read,
                void* read_data) override;

  static constexpr int kMaxReadBytes = 255;
};
