// The bus interfaces of the Gen7 module and chip drivers. A Gen7 board has
// no register window the host could address: every register, SPI and I2C
// access is a command to the on-board processor, sent through the device.
#pragma once

#include "hwif/ProcessorBus.h"

class ZYNGen7_Register : public ProcessorBus_Register {
public:
  using ProcessorBus_Register::ProcessorBus_Register;
};

class ZYNGen7_SPI : public ProcessorBus_SPI {
public:
  using ProcessorBus_SPI::ProcessorBus_SPI;
};

// Bus 0 or the second bus (any other value).
class ZYNGen7_I2C : public ProcessorBus_I2C {
public:
  using ProcessorBus_I2C::ProcessorBus_I2C;
};
