/*
 * Drives the expander over I2C and remembers the last port value written, so that single pins can
 * change without reading the chip.
 */
#include "HWModules/HWMod_MCP23008.h"

#include "base/GenMod_I2C.h"

namespace {
constexpr unsigned kRegisterPort = 0x09;
}

int HWMod_MCP23008::Init(unsigned bus, unsigned address) {
  m_bus = bus;
  m_address = address;
  m_outputs = 0;
  return 1;
}

int HWMod_MCP23008::WriteRegister(unsigned reg, unsigned value) {
  return m_i2c->Write(m_bus, m_address, 2, reg | ((value & 0xFF) << 8)) ? 1 : 0;
}

int HWMod_MCP23008::SetOutputs(unsigned values, unsigned keep) {
  const unsigned next = ((values & ~keep) | (m_outputs & keep)) & 0xFF;
  if (!WriteRegister(kRegisterPort, next))
    return 0;
  // Stored after the write succeeded, so a failed transfer leaves the remembered value as it was.
  m_outputs = next;
  return 1;
}

int HWMod_MCP23008::SetOutputNum(unsigned value, unsigned pin) {
  if (pin > 7)
    return 0;
  // For pin 3, values is 0x08 or 0 and keep covers the other seven pins.
  return SetOutputs(value ? 1u << pin : 0, ~(1u << pin));
}

int HWMod_MCP23008::ReadInputs(unsigned& value) {
  if (!m_i2c->Write(m_bus, m_address, 1, kRegisterPort))
    return 0;
  return m_i2c->Read(m_bus, m_address, 1, value, 0) ? 1 : 0;
}
