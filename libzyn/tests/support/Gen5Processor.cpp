#include "Gen5Processor.h"

namespace zyntest {

namespace {
constexpr size_t kEepromBytes = 65536;
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

Gen5Processor::Gen5Processor(const Gen5ProcessorProfile& profile)
    : faults(profile.faults), revision_low(profile.revision_low), revision_high(profile.revision_high) {
  for (const BoardRegister& r : profile.registers)
    m_registers[r.address] = r.value;
  for (const auto& e : profile.eeproms) {
    std::vector<uint8_t>& image = Eeprom(e.first);
    for (size_t i = 0; i < e.second.size() && i < image.size(); ++i)
      image[i] = e.second[i];
  }
}

std::vector<uint8_t>& Gen5Processor::Eeprom(uint8_t address) {
  auto it = m_eeproms.find(address);
  if (it == m_eeproms.end())
    it = m_eeproms.emplace(address, std::vector<uint8_t>(kEepromBytes, 0xFF)).first;
  return it->second;
}

uint32_t Gen5Processor::Register(uint32_t address) const {
  auto it = m_registers.find(address);
  return it == m_registers.end() ? 0 : it->second;
}

uint32_t Gen5Processor::AlgoRegister(uint32_t address) const {
  auto it = m_algo.find(address);
  return it == m_algo.end() ? 0 : it->second;
}

size_t Gen5Processor::CountOf(unsigned command) const {
  size_t n = 0;
  for (const auto& p : m_packets)
    if (p.size() >= 4 && ((unsigned(p[2]) << 8) | p[3]) == command)
      ++n;
  return n;
}

void Gen5Processor::ClearLog() {
  m_packets.clear();
  m_register_writes.clear();
}

bool Gen5Processor::Execute(const uint8_t* packet, size_t length, uint32_t& status) {
  size_t n = length < 4 ? length : (packet[0] == 0xFF ? length : packet[0]);
  if (n > length)
    n = length;
  m_packets.emplace_back(packet, packet + n);
  if (faults.no_status)
    return false;
  if (n < 4 || packet[1] != 0x0E) {
    status = 0;
    return true;
  }
  const unsigned command = (unsigned(packet[2]) << 8) | packet[3];
  uint32_t a = 0, b = 0, c = 0;
  if (n >= 16) {
    a = Le32(packet + 4);
    b = Le32(packet + 8);
    c = Le32(packet + 12);
  } else if (n >= 6) {
    a = (uint32_t(packet[4]) << 8) | packet[5];
  }
  if (int(command) == faults.failing_command)
    return false;
  if (command == 30 && faults.failing_register == int64_t(a))
    return false;
  status = Run(command, a, b, c);
  if (faults.reply_zero)
    status = 0;
  return true;
}

uint32_t Gen5Processor::Run(unsigned command, uint32_t a, uint32_t b, uint32_t c) {
  switch (command) {
  case 30: {
    const uint32_t value = (Register(a) & b) | (c & ~b);
    m_registers[a] = value;
    m_register_writes.emplace_back(a, value);
    return 1;
  }
  case 31:
    return Register(a);
  case 32:
    m_algo[a] = (AlgoRegister(a) & b) | (c & ~b);
    return 1;
  case 33:
    return AlgoRegister(a);
  case 130:
    return revision_low;
  case 131:
    return revision_high;
  case 150:
  case 212:
    return I2cTransfer(uint8_t(a), (b >> 8) & 0xFF, c, b & 0xFF);
  case 151:
  case 213:
    I2cTransfer(uint8_t(a), b & 0xFF, c, 0);
    return 1;
  case 210: {
    I2cTransfer(uint8_t(a), (b >> 8) & 0xFF, c, 0);
    const unsigned words = (b >> 16) & 0xFF;
    m_long_result.assign(words, 0);
    std::vector<uint8_t>& image = Eeprom(uint8_t(a));
    uint32_t& pointer = m_pointer[uint8_t(a)];
    for (unsigned w = 0; w < words; ++w)
      for (unsigned k = 0; k < 4; ++k)
        m_long_result[w] |= uint32_t(image[(pointer++) % kEepromBytes]) << (8 * k);
    return 1;
  }
  case 211:
    return a < m_long_result.size() ? m_long_result[a] : 0;
  default:
    return 0;
  }
}

// The EEPROM's first two written bytes set its address pointer (high byte
// first); further bytes are written there. Reads continue from the pointer.
uint32_t Gen5Processor::I2cTransfer(uint8_t address, unsigned to_write, uint32_t data, unsigned to_read) {
  std::vector<uint8_t>& image = Eeprom(address);
  uint32_t& pointer = m_pointer[address];
  if (to_write > 4)
    to_write = 4;
  if (to_write >= 2)
    pointer = ((data & 0xFF) << 8) | ((data >> 8) & 0xFF);
  for (unsigned k = 2; k < to_write; ++k)
    image[(pointer++) % kEepromBytes] = uint8_t(data >> (8 * k));
  uint32_t reply = 0;
  if (to_read > 4)
    to_read = 4;
  for (unsigned k = 0; k < to_read; ++k)
    reply |= uint32_t(image[(pointer++) % kEepromBytes]) << (8 * k);
  return reply;
}

} // namespace zyntest
