// EEPROM images for tests: a block directory with the map version, blocks
// and LAST, built from block data written field by field.
#pragma once

#include "eeprom/EepromLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zyntest {

// The data of one block (from block offset 18), little-endian.
class BlockData {
public:
  BlockData& U8(unsigned v);
  BlockData& U16(unsigned v);
  BlockData& U32(uint32_t v);
  BlockData& F32(float v);
  // A fixed-width, NUL-padded text field.
  BlockData& Str(const std::string& text, size_t width);
  BlockData& Bytes(const std::vector<uint8_t>& bytes);
  BlockData& Zeros(size_t n) { return Bytes(std::vector<uint8_t>(n, 0)); }
  // Pads with zeros up to block offset `offset`.
  BlockData& To(size_t offset);
  const std::vector<uint8_t>& Get() const { return m_bytes; }
  size_t BlockSize() const { return zyn::eeprom::kHeaderSize + m_bytes.size(); }

private:
  std::vector<uint8_t> m_bytes;
};

// A BASIC block's data with the identity fields at their offsets.
struct BasicFields {
  std::string product, pcb, pcba, serial, options, fpga, hwsa, hwa;
};
BlockData BasicBlock(const BasicFields& f);

class EepromImage {
public:
  // A block with the given tag (8 characters) and revision; `length`
  // overrides the stored length (damaged images).
  EepromImage& Add(const std::string& tag, unsigned revision, const BlockData& data = BlockData(), int64_t length = -1);
  EepromImage& Last(int64_t length = -1) { return Add(zyn::eeprom::kTagLast, 0, BlockData(), length); }
  // Image of `size` bytes (0: just the directory), the rest filled with fill.
  std::vector<uint8_t> Build(size_t size = 0, uint8_t fill = 0xFF) const;
  // Offset at which the next block would begin.
  size_t End() const;

private:
  struct Block {
    std::string tag;
    unsigned revision;
    std::vector<uint8_t> data;
    int64_t length;
  };
  std::vector<Block> m_blocks;
};

} // namespace zyntest
