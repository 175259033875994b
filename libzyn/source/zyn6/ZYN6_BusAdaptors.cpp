/*
 * Reads a PMBus value with one processor command, using a single word for both request and reply.
 */
#include "zyn6/ZYN6_BusAdaptors.h"

namespace {
constexpr unsigned int kCmdPmBusRead = 74;
}

int ZYN6_I2C::PmBusRead(unsigned int address, unsigned int num_bytes, unsigned int pmbus_command, unsigned int* value) {
  if (value == nullptr)
    return 0;
  const auto processor = Hold();
  *value = pmbus_command;
  const int ok = m_device->SendBusCommand(kCmdPmBusRead, address, num_bytes, value);
  // Shifting by 32 would be undefined, so longer reads skip the mask.
  if (num_bytes < 4)
    *value &= (1u << (8 * num_bytes)) - 1;
  return ok ? 1 : 0;
}
