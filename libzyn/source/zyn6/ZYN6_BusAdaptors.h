// The bus interfaces of the ZYN6 drivers: register and SPI access as on
// every processor-driven board; I2C on both processor buses (the second one
// reaches the daughter board) and PMBus reads through the processor.
#pragma once

#include "hwif/ProcessorBus.h"

class ZYN6_Register : public ProcessorBus_Register {
public:
  using ProcessorBus_Register::ProcessorBus_Register;
};

class ZYN6_SPI : public ProcessorBus_SPI {
public:
  using ProcessorBus_SPI::ProcessorBus_SPI;
};

class ZYN6_I2C : public ProcessorBus_I2C {
public:
  using ProcessorBus_I2C::ProcessorBus_I2C;
  // The command code goes out in *value; the value read comes back in it,
  // kept to num_bytes bytes for 0 to 3.
  int PmBusRead(unsigned int address, unsigned int num_bytes, unsigned int pmbus_command, unsigned int* value) override;
};
