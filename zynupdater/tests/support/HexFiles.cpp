#include "HexFiles.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace zynupdater_test {

HexText& HexText::Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> body = {uint8_t(bytes.size()), uint8_t(address >> 8), uint8_t(address), type};
  body.insert(body.end(), bytes.begin(), bytes.end());
  unsigned sum = 0;
  for (uint8_t b : body)
    sum += b;
  body.push_back(uint8_t(-sum));
  m_text += ':';
  char hex[3];
  for (uint8_t b : body) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    m_text += hex;
  }
  m_text += '\n';
  return *this;
}

HexText& HexText::Data(uint16_t address, const std::vector<uint8_t>& bytes) { return Record(0, address, bytes); }
HexText& HexText::Linear(uint16_t upper) { return Record(4, 0, {uint8_t(upper >> 8), uint8_t(upper)}); }
HexText& HexText::Segment(uint16_t base) { return Record(2, 0, {uint8_t(base >> 8), uint8_t(base)}); }
HexText& HexText::End() { return Record(1, 0, {}); }
HexText& HexText::Raw(const std::string& line) {
  m_text += line;
  return *this;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = uint8_t(seed + i * 7);
  return v;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out)
    throw std::runtime_error("cannot write " + path);
}


} // namespace zynupdater_test
