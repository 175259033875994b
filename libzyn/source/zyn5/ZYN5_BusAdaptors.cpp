#include "zyn5/ZYN5_BusAdaptors.h"

#include "ZYNTraceLogger.h"

namespace {
constexpr char kNoWriteOnDaughterBus[] =
    "The ZYN5 Microblaze has no implementation of WRITE_DBI2C, DB is connected to MB bus (0).\n";
constexpr char kNoReadOnDaughterBus[] =
    "The ZYN5 Microblaze has no implementation of READ_DBI2C, DB is connected to MB bus (0).\n";
} // namespace

constexpr int ZYN5_I2C::kMaxReadBytes;

int ZYN5_I2C::Write(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int data) {
  if (bus != 0) {
    m_device->BusLogger()->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Write", __LINE__, kNoWriteOnDaughterBus);
    return 0;
  }
  return ProcessorBus_I2C::Write(bus, address, num_bytes, data);
}

int ZYN5_I2C::Read(unsigned int bus, unsigned int address, unsigned int num_bytes, unsigned int& data,
                   unsigned int swap) {
  if (bus != 0) {
    m_device->BusLogger()->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Read", __LINE__, kNoReadOnDaughterBus);
    return 0;
  }
  return ProcessorBus_I2C::Read(bus, address, num_bytes, data, swap);
}

int ZYN5_I2C::WriteRead(unsigned int bus, unsigned int address, int num_write, void* write_data, int num_read,
                        void* read_data) {
  // The read count shares its command word with the write count.
  if (num_read <= 0 || num_read > kMaxReadBytes || read_data == nullptr || num_write < 0 ||
      (num_write > 0 && write_data == nullptr))
    return 0;
  if (bus != 0) {
    m_device->BusLogger()->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "WriteRead", __LINE__, kNoReadOnDaughterBus);
    return 0;
  }
  const auto processor = Hold();
  const unsigned char* out = static_cast<const unsigned char*>(write_data);
  unsigned int word = 0;
  for (int i = 0; i < num_write && i < 4; ++i)
    word |= unsigned(out[i]) << (8 * i);
  bool ok = m_device->SendBusCommand(procbus::kCmdI2cRead, address, unsigned(num_read) + 256u * unsigned(num_write),
                                     &word) != 0;
  unsigned char* in = static_cast<unsigned char*>(read_data);
  for (int i = 0; i < num_read; ++i) {
    if (i > 0 && i % 4 == 0 && ok)
      ok = m_device->SendBusCommand(procbus::kCmdI2cReadMore, unsigned(i / 4), 0u, &word) != 0;
    in[i] = static_cast<unsigned char>(word >> (8 * (i % 4)));
  }
  return ok ? 1 : 0;
}
