/*
 * Reads current and source voltage of a two-channel sensor over I2C and converts the raw codes to
 * amperes and volts. Init stores the address, resistances and names that the later calls use, and
 * does not touch the bus. Both measurements go through ReadPair, and LogCurrents combines them for
 * the two channels.
 */
#include "HWModules/HWMod_PAC1720.h"

#include "ZYNTraceLogger.h"
#include "base/GenMod_I2C.h"

#include <cstring>

namespace {
constexpr unsigned kBus = 0;

// Longer names are cut to the field, always terminated.
void CopyName(char (&field)[HWMod_PAC1720::kNameSize], const char* name) {
  size_t n = name ? strnlen(name, sizeof field - 1) : 0;
  if (n)
    std::memcpy(field, name, n);
  field[n] = 0;
}
} // namespace

int HWMod_PAC1720::Init(unsigned address, float resistance1, float resistance2, const char* name1, const char* name2) {
  m_address = address;
  m_resistance1 = resistance1;
  m_resistance2 = resistance2;
  CopyName(m_name1, name1);
  CopyName(m_name2, name2);
  return 1;
}

int HWMod_PAC1720::ReadPair(unsigned reg, unsigned& high, unsigned& low) {
  // The register is sent once, so the second read relies on the chip advancing to the next one.
  if (!m_i2c->Write(kBus, m_address, 1, reg) || !m_i2c->Read(kBus, m_address, 1, high, 0) ||
      !m_i2c->Read(kBus, m_address, 1, low, 0))
    return 0;
  high &= 0xFF;
  low &= 0xFF;
  return 1;
}

int HWMod_PAC1720::MeasureCurrent(unsigned channel, float* amperes) {
  if (channel != 1 && channel != 2)
    return 0;
  unsigned high = 0, low = 0;
  if (!ReadPair(channel == 1 ? 0x0D : 0x0F, high, low))
    return 0;
  // Twelve-bit code, left-aligned in two bytes: 0x12 and 0x30 give 288 + 3 = 291.
  const float code = float(high * 16 + (low >> 4));
  const float resistance = channel == 1 ? m_resistance1 : m_resistance2;
  if (amperes)
    *amperes = (m_sense_full_scale / resistance) * code / m_code_divisor;
  return 1;
}

int HWMod_PAC1720::MeasureSourceVoltage(unsigned channel, float* volts) {
  if (channel != 1 && channel != 2)
    return 0;
  unsigned high = 0, low = 0;
  if (!ReadPair(channel == 1 ? 0x11 : 0x13, high, low))
    return 0;
  if (volts)
    *volts = float(high * 256 + low) * (1.0f / 65536.0f) * 40.0f;
  return 1;
}

int HWMod_PAC1720::LogCurrents() {
  float current1 = 0, current2 = 0, voltage1 = 0, voltage2 = 0;
  // The chain stops at the first failure, and values not yet read are logged as 0.
  const bool ok = MeasureCurrent(1, &current1) && MeasureCurrent(2, &current2) && MeasureSourceVoltage(1, &voltage1) &&
                  MeasureSourceVoltage(2, &voltage2);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Sensor 1 current: %.2fA, %.2fV in (%s).\n", double(current1),
                       double(voltage1), m_name1);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Sensor 2 current: %.2fA, %.2fV in (%s).\n", double(current2),
                       double(voltage2), m_name2);
  return ok ? 1 : 0;
}
