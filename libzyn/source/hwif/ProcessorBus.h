// Bus adaptors of the boards whose registers and chips sit behind an
// on-board processor: every register, SPI and I2C access is a processor
// command sent through the device, bulk words move through the FIFOs.
#pragma once

#include "ZYNThreads.h"
#include "base/GenMod_I2C.h"
#include "base/GenMod_Register.h"
#include "base/GenMod_SPI.h"

#include <cstdint>
#include <mutex>
#include <vector>

class HWIF;
class ZYNTraceLogger;

// What the adaptors need of their device.
class ProcessorBusDevice {
public:
  virtual ~ProcessorBusDevice() = default;
  virtual int SendBusCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) = 0;
  // Result form: *word goes out as the third argument, the result comes back in it.
  virtual int SendBusCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word) = 0;
  virtual HWIF* BusTransport() = 0;
  virtual ZYNTraceLogger* BusLogger() = 0;
  // The processor's state after a block write: 1 once it took the words.
  virtual int CheckBusPendingCommand(unsigned int* status) = 0;
  // Held for one whole adaptor operation; null where the transport
  // serialises each exchange and callers serialise longer operations.
  virtual mutex_recursive* BusLock() { return nullptr; }
};

// The adaptors' view of a device class, kept out of the class itself so its
// table of operations stays as it is.
template <class Device> class ProcessorBusLink : public ProcessorBusDevice {
public:
  explicit ProcessorBusLink(Device* device) : m_device(device) {}
  int SendBusCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) override {
    return m_device->SendProcessorCommand(command, a, b, c);
  }
  int SendBusCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* word) override {
    return m_device->SendProcessorCommand(command, a, b, word);
  }
  HWIF* BusTransport() override { return m_device->GetHWIF(); }
  ZYNTraceLogger* BusLogger() override { return m_device->GetTraceLogger(); }
  int CheckBusPendingCommand(unsigned int* status) override { return m_device->CheckBusPendingCommand(status); }
  mutex_recursive* BusLock() override { return m_device->BusLock(); }

private:
  Device* m_device;
};

namespace procbus {
constexpr unsigned int kCmdWriteRegister = 30;
constexpr unsigned int kCmdReadRegister = 31;
constexpr unsigned int kCmdBlockWrite = 32;
constexpr unsigned int kCmdBlockRead = 33;
constexpr unsigned int kCmdSpiTransfer = 40;
constexpr unsigned int kCmdI2cWrite = 50;
constexpr unsigned int kCmdI2cRead = 51;
constexpr unsigned int kCmdI2cReadMore = 53;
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

// The low `count` bytes of a result word, reversed when asked (at most four).
unsigned int I2cBytes(unsigned int word, unsigned int count, bool reverse);

// Reads away the words an earlier session left in the processor's output
// FIFO (they would be read as a module map); more than `limit` fails.
int DrainFifoOut(HWIF& transport, unsigned int limit);

// A module map of `words` words from the output FIFO, the size bounded
// first: a larger count logs the bound and fails like a failed read.
int ReadModuleMap(HWIF& transport, ZYNTraceLogger& logger, unsigned int words, std::vector<uint32_t>& map);

constexpr unsigned int kCmdKrvMapSize = 70;
constexpr unsigned int kCmdNonKrvMapSize = 71;

// How a family asks for its two module maps: the retries of a refused
// non-KRV size and the family's own messages.
struct ModuleMapReading {
  unsigned int size_retries;
  unsigned int retry_sleep_ms;
  bool sleep_after_last_retry;
  char const* retries_exhausted; // null: fails silently
  char const* retried_ok;        // takes the number of retries made
  char const* non_krv_read_failed;
};

// Both maps, each from empty (a repeated open does not keep the last
// board's): the non-KRV size (command 71) with its retries, that map, then
// the KRV count (command 70) and its map.
int ReadModuleMaps(ProcessorBusDevice& device, const ModuleMapReading& how, std::vector<uint32_t>& non_krv,
                   std::vector<uint32_t>& krv);
} // namespace procbus

class ProcessorBus_Register : public GenMod_Register {
public:
  explicit ProcessorBus_Register(ProcessorBusDevice* device) : m_device(device) {}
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
  ProcessorBusDevice* m_device;
};

class ProcessorBus_SPI : public GenMod_SPI {
public:
  explicit ProcessorBus_SPI(ProcessorBusDevice* device) : m_device(device) {}
  using GenMod_SPI::Send;
  // Up to 32 bytes, cut into transfers of at most 4.
  int Send(unsigned int device, char const* tx, unsigned int num_bytes, unsigned int read_mask, unsigned int mode,
           unsigned int hold, char* rx) override;

private:
  ProcessorBusDevice* m_device;
};

// Bus 0 through commands 50/51, any other bus through 54/55.
class ProcessorBus_I2C : public GenMod_I2C {
public:
  explicit ProcessorBus_I2C(ProcessorBusDevice* device) : m_device(device) {}
  int Write(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int data) override;
  int Read(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int& data,
           unsigned int swap) override;

protected:
  std::unique_lock<mutex_recursive> Hold();
  ProcessorBusDevice* m_device;
};
