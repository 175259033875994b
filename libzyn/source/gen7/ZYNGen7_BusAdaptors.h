// The bus interfaces of the Gen7 module and chip drivers. A Gen7 board has
// no register window the host could address: every register, SPI and I2C
// access is a command to the on-board processor, sent through the device.
#pragma once

#include "GenericModules/GenMod_I2C.h"
#include "GenericModules/GenMod_Register.h"
#include "GenericModules/GenMod_SPI.h"

class ZYNGen7;

class ZYNGen7_Register : public GenMod_Register {
public:
  explicit ZYNGen7_Register(ZYNGen7* device) : m_device(device) {}
  int Write(unsigned int address, unsigned int mask, unsigned int data) override;
  // data's content on entry goes out as the command's third word.
  int Read(unsigned int address, unsigned int* data) override;
  // Whole words only; the words move through the processor's FIFOs. A
  // transfer that makes no progress for the stall limit times out.
  int BlockRead(unsigned int address, unsigned int* data, unsigned int num_bytes, unsigned int options) override;
  int BlockWrite(unsigned int address, unsigned int* data, unsigned int num_bytes, unsigned int options) override;

private:
  int OpenBlock(char const* operation, unsigned int command, unsigned int address, unsigned int* data,
                unsigned int num_bytes, unsigned int options, unsigned int* words);
  int WaitForPendingCommand();
  ZYNGen7* m_device;
};

class ZYNGen7_SPI : public GenMod_SPI {
public:
  explicit ZYNGen7_SPI(ZYNGen7* device) : m_device(device) {}
  using GenMod_SPI::Send;
  // Up to 32 bytes, cut into transfers of at most 4.
  int Send(unsigned int device, char const* tx, unsigned int num_bytes, unsigned int read_mask, unsigned int mode,
           unsigned int hold, char* rx) override;

private:
  ZYNGen7* m_device;
};

class ZYNGen7_I2C : public GenMod_I2C {
public:
  explicit ZYNGen7_I2C(ZYNGen7* device) : m_device(device) {}
  // Bus 0 or the second bus (any other value).
  int Write(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int data) override;
  int Read(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int& data,
           unsigned int swap) override;

private:
  ZYNGen7* m_device;
};

namespace gen7 {
// Processor commands of the adaptors.
constexpr unsigned int kCmdWriteRegister = 30;
constexpr unsigned int kCmdReadRegister = 31;
constexpr unsigned int kCmdBlockWrite = 32;
constexpr unsigned int kCmdBlockRead = 33;
constexpr unsigned int kCmdSpiTransfer = 40;
constexpr unsigned int kCmdI2cWrite = 50;
constexpr unsigned int kCmdI2cRead = 51;
constexpr unsigned int kCmdI2cWriteSecondBus = 54;
constexpr unsigned int kCmdI2cReadSecondBus = 55;
constexpr unsigned int kSpiMaxBytes = 32;

// The read flags of an SPI call: one bit per byte position, bytes past the
// end counted as read. 32 bytes leave every flag set (the shift of a full
// word is kept as no shift).
constexpr unsigned int SpiReadFlags(unsigned int num_bytes, unsigned int read_mask, bool mode) {
  const unsigned int past_end = num_bytes >= 32 ? 0xFFFFFFFFu : 0xFFFFFFFFu << num_bytes;
  const unsigned int flags = past_end | read_mask;
  return mode ? flags << 1 : flags;
}
} // namespace gen7
