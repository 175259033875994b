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

// The FPGA identifications the boards' checks expect.
constexpr uint32_t kV5Id = 0x02E9A093, kV6Id = 0x04250093, kZyn21Id = 0x03651093;

// An image from address 0 to extent - 1: the FPGA identification first,
// then data with holes, records split at 64 KiB with extended linear
// addresses; *flash gets the bytes as they lie in flash.
std::string FirmwareImage(uint32_t fpga_id, uint32_t extent, std::vector<uint8_t>* flash = nullptr);

// What a write stopped part way left against the image it wrote: empty when
// the flash holds the image up to a whole page of page bytes, at least
// two pages and not all of it, and erased bytes after it; else what is not.
std::string StoppedAtAWholePage(const std::string& flash, const std::vector<uint8_t>& image, size_t page);

// n bytes of a pattern that differs per seed.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed);
// Writes the bytes to the path (throws when it cannot).
void WriteBytes(const std::string& path, const std::string& bytes);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace zynupdater_test
