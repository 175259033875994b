#include "HWModules/HWMod_PMBus.h"

#include "ZYNTraceLogger.h"
#include "base/GenMod_I2C.h"

#include <cmath>
#include <cstring>

namespace {

constexpr unsigned int kVoutMode = 0x20;
constexpr unsigned int kReadVin = 0x88;
constexpr unsigned int kReadVout = 0x8B;
constexpr unsigned int kReadIout = 0x8C;
constexpr unsigned int kReadTemperature1 = 0x8D;
constexpr unsigned int kReadDutyCycle = 0x94;
constexpr unsigned int kReadFrequency = 0x95;

// A two's-complement field of `bits` bits.
int Signed(unsigned int value, unsigned int bits) {
  const unsigned int sign = 1u << (bits - 1);
  value &= (1u << bits) - 1;
  return (value & sign) ? int(value) - int(1u << bits) : int(value);
}

void CopyName(char (&to)[32], const char* from) {
  std::strncpy(to, from ? from : "", sizeof(to) - 1);
  to[sizeof(to) - 1] = '\0';
}

} // namespace

int HWMod_PMBus::Init(unsigned int address, const char* module_name, const char* rail_name) {
  m_address = address;
  CopyName(m_module_name, module_name);
  CopyName(m_rail_name, rail_name);
  return 1;
}

double HWMod_PMBus::LinearToDouble(unsigned int word) {
  return std::ldexp(double(Signed(word, 11)), Signed(word >> 11, 5));
}

int HWMod_PMBus::ReadCommand(unsigned int command, double* value) {
  unsigned int word = 0;
  const int ok = m_i2c->PmBusRead(m_address, 2, command, &word);
  if (value)
    *value = LinearToDouble(word);
  return ok ? 1 : 0;
}

int HWMod_PMBus::ReadVOut(double* volts) {
  unsigned int mode = 0, word = 0;
  int ok = m_i2c->PmBusRead(m_address, 1, kVoutMode, &mode);
  if (ok)
    ok = m_i2c->PmBusRead(m_address, 2, kReadVout, &word);
  if (mode >= 32)
    return 0;
  *volts = std::ldexp(double(word & 0xFFFF), Signed(mode, 5));
  return ok ? 1 : 0;
}

int HWMod_PMBus::ReadVIn(double* volts) { return ReadCommand(kReadVin, volts); }
int HWMod_PMBus::ReadIOut(double* amperes) { return ReadCommand(kReadIout, amperes); }
int HWMod_PMBus::ReadTemp1(double* celsius) { return ReadCommand(kReadTemperature1, celsius); }
int HWMod_PMBus::ReadDutyCycle(double* percent) { return ReadCommand(kReadDutyCycle, percent); }
int HWMod_PMBus::ReadFrequency(double* khz) { return ReadCommand(kReadFrequency, khz); }

int HWMod_PMBus::LogData() {
  double v = 0, i = 0;
  bool ok = ReadVOut(&v) && ReadIOut(&i);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "%s, %s output: %.2fV, %.2fA\n", m_module_name, m_rail_name, v, i);
  ok = ok && ReadVIn(&v);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "%s, %s input: %.2fV\n", m_module_name, m_rail_name, v);
  ok = ok && ReadTemp1(&v);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "%s, %s temperature: %.1f degC\n", m_module_name, m_rail_name, v);
  ok = ok && ReadFrequency(&v) && ReadDutyCycle(&i);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "%s, %s switching: %.1f kHz, %.2f%% duty cycle \n", m_module_name,
                       m_rail_name, v, i);
  return ok ? 1 : 0;
}

int HWMod_PMBus2::Init(unsigned int bus, unsigned int address) {
  m_bus = bus;
  m_address = address;
  return 1;
}

int HWMod_PMBus2::Command(PmBusCommand command) { return m_i2c->Write(m_bus, m_address, 1, command) ? 1 : 0; }

int HWMod_PMBus2::WriteByte(PmBusCommand command, unsigned char value) {
  return m_i2c->Write(m_bus, m_address, 2, unsigned(command) | (unsigned(value) << 8)) ? 1 : 0;
}

int HWMod_PMBus2::ReadByte(PmBusCommand command, unsigned char& value) {
  unsigned char code = command;
  return m_i2c->WriteRead(m_bus, m_address, 1, &code, 1, &value) ? 1 : 0;
}

int HWMod_PMBus2::BlockRead(PmBusCommand command, unsigned char* data, int length) {
  if (data == nullptr || length <= 0)
    return 0;
  unsigned char code = command;
  return m_i2c->WriteRead(m_bus, m_address, 1, &code, length, data) ? 1 : 0;
}
