/*
 * Assembles EEPROM images in memory for tests. Field writers append little-endian bytes to a
 * block's data and return the block, so calls chain; the image queues finished blocks by copy.
 * Nothing is laid out until Build, which puts the blocks back to back behind the map version.
 */
#include "EepromImage.h"

#include <algorithm>
#include <cstring>

namespace zyntest {

using namespace zyn::eeprom;

BlockData& BlockData::U8(unsigned v) {
  m_bytes.push_back(uint8_t(v));
  return *this;
}

BlockData& BlockData::U16(unsigned v) {
  m_bytes.push_back(uint8_t(v));
  m_bytes.push_back(uint8_t(v >> 8));
  return *this;
}

BlockData& BlockData::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i)
    m_bytes.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

BlockData& BlockData::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return U32(bits);
}

BlockData& BlockData::Str(const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i)
    m_bytes.push_back(i < text.size() ? uint8_t(text[i]) : 0);
  return *this;
}

BlockData& BlockData::Bytes(const std::vector<uint8_t>& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

// Offsets count from the block's start, header included. In BasicBlock four 16-byte fields end at
// 18 + 64 = 82, so To(100) grows the data to 82 bytes. An offset already passed changes nothing.
BlockData& BlockData::To(size_t offset) {
  if (kHeaderSize + m_bytes.size() < offset)
    m_bytes.resize(offset - kHeaderSize, 0);
  return *this;
}

EepromImage& EepromImage::Add(const std::string& tag, unsigned revision, const BlockData& data, int64_t length) {
  std::string t = tag;
  t.resize(kTagSize, ' ');
  m_blocks.push_back({t, revision, data.Get(), length});
  return *this;
}

size_t EepromImage::End() const {
  size_t at = kFirstBlock;
  for (const Block& b : m_blocks)
    at += kHeaderSize + b.data.size();
  return at;
}

std::vector<uint8_t> EepromImage::Build(size_t size, uint8_t fill) const {
  // A size too small for the directory is raised to End(), so the copies below stay inside the
  // image.
  std::vector<uint8_t> image(std::max(size, End()), fill);
  std::memcpy(image.data(), kMapVersion, 4);
  std::fill(image.begin() + 4, image.begin() + kFirstBlock, 0);
  size_t at = kFirstBlock;
  for (const Block& b : m_blocks) {
    // An overridden length changes just the stored number; the next block still follows the real
    // data.
    const uint32_t stored = b.length >= 0 ? uint32_t(b.length) : uint32_t(kHeaderSize + b.data.size());
    StoreHeader(image.data() + at, stored, b.tag.c_str(), b.revision);
    std::copy(b.data.begin(), b.data.end(), image.begin() + at + kHeaderSize);
    at += kHeaderSize + b.data.size();
  }
  return image;
}

BlockData BasicBlock(const BasicFields& f) {
  return BlockData()
      .Str(f.product, 16)
      .Str(f.pcb, 16)
      .Str(f.pcba, 16)
      .Str(f.serial, 16)
      .To(100)
      .Str(f.options, 32)
      .To(232)
      .U8('I')
      .U8(0)
      .U8('2')
      .U8(0)
      .Str(f.fpga, 16)
      .To(284)
      .Str(f.hwsa, 16)
      .To(316)
      .Str(f.hwa, 16);
}

} // namespace zyntest
