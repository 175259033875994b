/*
 * Builds Intel HEX text and the flash contents it should produce, and judges a flash whose writing
 * was cut short. Each record helper goes through Record, which adds the framing and checksum and
 * returns the object so that calls chain. FirmwareImage uses them to make the text and the
 * expected bytes in one pass, so the two cannot drift apart.
 */
#include "HexFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace zynupdater_test {

HexText& HexText::Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& bytes) {
  // The count field is one byte, so a record takes at most 255 data bytes.
  std::vector<uint8_t> body = {uint8_t(bytes.size()), uint8_t(address >> 8), uint8_t(address), type};
  body.insert(body.end(), bytes.begin(), bytes.end());
  unsigned sum = 0;
  for (uint8_t b : body)
    sum += b;
  // The checksum brings the record's byte sum to 0 modulo 256: End() sums to 1, so it gets FF and
  // reads :00000001FF.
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
  // Repeats every 256 bytes: the rest is copied in blocks, not written byte
  // by byte (boards of 16 MiB, under the race detector).
  for (size_t i = 0; i < n && i < 256; ++i)
    v[i] = uint8_t(seed + i * 7);
  // The filled part doubles each round, so source and target never overlap; min clips the last
  // copy.
  for (size_t done = 256; done < n; done *= 2)
    std::memcpy(v.data() + done, v.data(), std::min(done, n - done));
  return v;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

// Written as they lie: a copy into a string byte by byte took most of a
// process test's time under the race detector, for boards of 16 MiB.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}


std::string FirmwareImage(uint32_t fpga_id, uint32_t extent, std::vector<uint8_t>* flash) {
  std::vector<uint8_t> bytes(extent, 0xFF);
  const uint8_t id[8] = {0x30, 0x01, 0x80, 0x01, uint8_t(fpga_id >> 24), uint8_t(fpga_id >> 16),
                         uint8_t(fpga_id >> 8), uint8_t(fpga_id)};
  std::vector<std::pair<uint32_t, uint32_t>> runs; // [from, to) with data
  // Below 8 bytes the ID does not fit and only the last byte carries data; extent 0 yields just
  // the end record. Above 300, bytes 100 to 140 and 142 to 199 are holes, left out of the text and
  // 0xFF in flash.
  if (extent >= 8)
    runs.push_back({0, 8});
  if (extent > 300) {
    runs.push_back({8, 100});
    runs.push_back({141, 142}); // a one-byte island between holes
    runs.push_back({200, extent});
  } else if (extent > 8) {
    runs.push_back({8, extent});
  } else if (extent > 0) {
    runs = {{extent - 1, extent}};
  }
  HexText text;
  uint32_t upper = 0;
  for (auto [from, to] : runs) {
    for (uint32_t a = from; a < to;) {
      if (a >> 16 != upper) {
        upper = a >> 16;
        text.Linear(uint16_t(upper));
      }
      // A record must not cross a 64 KiB boundary, as its address has 16 bits: the one at 65528
      // holds 8 bytes, then a Linear record follows.
      const uint32_t end = std::min({to, a + 16, (upper + 1) << 16});
      std::vector<uint8_t> data;
      for (uint32_t i = a; i < end; ++i) {
        bytes[i] = i < 8 && extent >= 8 ? id[i] : uint8_t(i * 13 + 5);
        data.push_back(bytes[i]);
      }
      text.Data(uint16_t(a), data);
      a = end;
    }
  }
  if (flash)
    *flash = bytes;
  return text.End().Text();
}

std::string StoppedAtAWholePage(const std::string& flash, const std::vector<uint8_t>& image, size_t page) {
  if (flash.size() < image.size())
    return "the flash is smaller than the image";
  size_t written = 0;
  while (written < image.size() && uint8_t(flash[written]) == image[written])
    ++written;
  // Rounds down to whole pages: with 256-byte pages, a match up to byte 1000 counts as 768, and
  // any data from 768 on is then reported. An empty result means the check passed.
  written -= written % page;
  if (written < 2 * page || written >= image.size())
    return "written to byte " + std::to_string(written) + " of " + std::to_string(image.size());
  for (size_t i = written; i < image.size(); ++i)
    if (uint8_t(flash[i]) != 0xFF)
      return "flash byte " + std::to_string(i) + " after the last whole page: " + std::to_string(uint8_t(flash[i]));
  return std::string();
}

} // namespace zynupdater_test
