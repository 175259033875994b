/*
 * Routes inputs to outputs and switches power by editing local copies of two registers and writing
 * the whole byte over I2C. Init comes first, because it stores the address and loads the enable
 * copy that the power methods modify. The copies change before the write, so after a failed write
 * the new bits remain and go out with the next one.
 */
#include "HWModules/HWMod_DS25CP104A.h"

#include "base/GenMod_I2C.h"

namespace {
constexpr unsigned kBus = 0;
constexpr unsigned kRegisterSelect = 0x00;
constexpr unsigned kRegisterEnable = 0x03;
constexpr unsigned kDeviceEnable = 0x80;
} // namespace

int HWMod_DS25CP104A::Init(unsigned address) {
  m_address = address;
  unsigned value = 0;
  // Writes the register number on its own, then reads one byte back.
  if (!m_i2c->Write(kBus, m_address, 1, kRegisterEnable) || !m_i2c->Read(kBus, m_address, 1, value, 0))
    return 0;
  m_enable = value & 0xFF;
  return 1;
}

int HWMod_DS25CP104A::WriteSelect() {
  return m_i2c->Write(kBus, m_address, 2, kRegisterSelect | (m_select << 8)) ? 1 : 0;
}

int HWMod_DS25CP104A::WriteEnable() {
  return m_i2c->Write(kBus, m_address, 2, kRegisterEnable | (m_enable << 8)) ? 1 : 0;
}

// Outputs and inputs are two-bit fields: a larger number would shift past the
// register or spill into the neighbouring output.
int HWMod_DS25CP104A::ConnectOutput(unsigned output, unsigned input) {
  if (output > 3 || input > 3)
    return 0;
  // Clears the output's two-bit field before inserting the input: with 0xE4 stored, output 1 to
  // input 3 gives 0xEC.
  m_select = (m_select & ~(3u << (2 * output))) | (input << (2 * output));
  return WriteSelect();
}

int HWMod_DS25CP104A::ConnectAllOutputs(unsigned input) { return ConnectAllOutputs(input, input, input, input); }

int HWMod_DS25CP104A::ConnectAllOutputs(unsigned input0, unsigned input1, unsigned input2, unsigned input3) {
  if (input0 > 3 || input1 > 3 || input2 > 3 || input3 > 3)
    return 0;
  // Replaces all four fields at once; inputs 0, 1, 2, 3 give 0xE4.
  m_select = input0 | input1 << 2 | input2 << 4 | input3 << 6;
  return WriteSelect();
}

int HWMod_DS25CP104A::PowerDown(bool down) {
  // Only bit 7 changes, so the per-output enable bits come back as they were when power returns.
  m_enable = down ? (m_enable & ~kDeviceEnable) : (m_enable | kDeviceEnable);
  return WriteEnable();
}

int HWMod_DS25CP104A::PowerDownOutput(unsigned output, bool down) {
  if (output > 3)
    return 0;
  m_enable = down ? (m_enable & ~(1u << output)) : (m_enable | (1u << output));
  return WriteEnable();
}
