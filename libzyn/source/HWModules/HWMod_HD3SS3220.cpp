/*
 * Accesses byte-wide registers of a port controller over I2C. Init stores bus and address, then
 * compares the identification registers before it issues the soft reset, so a device that does not
 * match is never reset by it.
 */
#include "HWModules/HWMod_HD3SS3220.h"

#include "base/GenMod_I2C.h"

int HWMod_HD3SS3220::Init(unsigned bus, unsigned address) {
  m_bus = bus;
  m_address = address;
  if (!ValidateDevieId())
    return 0;
  return SoftReset();
}

int HWMod_HD3SS3220::ReadReg(unsigned char& value, unsigned char reg) {
  // Sets the register to read from; if that fails, value is zeroed so that the caller does not
  // keep a stale byte.
  if (!m_i2c->Write(m_bus, m_address, 1, reg)) {
    value = 0;
    return 0;
  }
  unsigned data = 0;
  int ok = m_i2c->Read(m_bus, m_address, 1, data, 0);
  value = static_cast<unsigned char>(data);
  return ok ? 1 : 0;
}

int HWMod_HD3SS3220::WriteReg(unsigned char value, unsigned char reg) {
  return m_i2c->Write(m_bus, m_address, 1, reg) && m_i2c->Write(m_bus, m_address, 1, value) ? 1 : 0;
}

int HWMod_HD3SS3220::ValidateDevieId() {
  static const unsigned char kId[8] = {'2', '2', '3', 'B', 'S', 'U', 'T', 0x00};
  // Registers 0 to 7 must match the table in order; the first mismatch or failed read ends the
  // check.
  for (unsigned char reg = 0; reg < 8; ++reg) {
    unsigned char value = 0;
    if (!ReadReg(value, reg) || value != kId[reg])
      return 0;
  }
  return 1;
}

int HWMod_HD3SS3220::SoftReset() { return WriteReg(0x08, 0x0A); }

int HWMod_HD3SS3220::GetInterruptStatus(bool& flag) {
  unsigned char value = 0;
  int ok = ReadReg(value, 9);
  // The flag is bit 4 of register 9, so 0x10 gives true.
  flag = (value >> 4) & 1;
  return ok;
}
