// Intel HEX text and files for tests that need a fault the writers of
// other tools would not make (records going backwards, bad digits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zynupdater_test {

class HexText {
public:
  HexText& Data(uint16_t address, const std::vector<uint8_t>& bytes);
  HexText& Linear(uint16_t upper);  // type 04
  HexText& Segment(uint16_t base);  // type 02
  HexText& End();
  HexText& Raw(const std::string& line);
  const std::string& Text() const { return m_text; }

private:
  HexText& Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& bytes);
  std::string m_text;
};

// n bytes of a pattern that differs per seed.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed);
// Writes the bytes to the path (throws when it cannot).
void WriteBytes(const std::string& path, const std::string& bytes);

} // namespace zynupdater_test
