/*
 * Finds EEPROM blocks by tag, reads fields inside them and maps product names to a Product. A tag
 * lookup first requires the list to end with the LAST block, then walks it backwards. The value
 * edits and TextField reach block bytes through Field, whose null result tells them that a block
 * is too short for the field.
 */
#include "CalBlocks.h"

#include "eeprom/EepromLayout.h"

#include <cstring>

namespace zyncal {

namespace ee = zyn::eeprom;

namespace {

bool HasTag(const EepromBlockRecord& b, const char* tag) { return std::memcmp(b.tag, tag, ee::kTagSize) == 0; }

} // namespace

bool IsComplete(const BlockList& blocks) { return !blocks.empty() && HasTag(blocks.back(), ee::kTagLast); }

EepromBlockRecord* FindBlock(BlockList& blocks, const char* tag) {
  // The const overload does the search. The list came in non-const, so its result may be made
  // writable again.
  return const_cast<EepromBlockRecord*>(FindBlock(const_cast<const BlockList&>(blocks), tag));
}

const EepromBlockRecord* FindBlock(const BlockList& blocks, const char* tag) {
  if (!IsComplete(blocks))
    return nullptr;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    if (HasTag(*it, tag))
      return &*it;
  return nullptr;
}

const uint8_t* Field(const EepromBlockRecord& block, size_t offset, size_t size) {
  return offset + size <= block.data.size() ? block.data.data() + offset : nullptr;
}

uint8_t* Field(EepromBlockRecord& block, size_t offset, size_t size) {
  return offset + size <= block.data.size() ? block.data.data() + offset : nullptr;
}

std::string TextField(const EepromBlockRecord& block, size_t offset, size_t width) {
  const uint8_t* p = Field(block, offset, width);
  if (!p)
    return {};
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, width));
}

Product ProductFromName(const std::string& name) {
  if (StartsWith(name, "ZYN5"))
    return Product::kZyn5;
  if (StartsWith(name, "ZYN21"))
    return Product::kZyn21;
  if (StartsWith(name, "ZYN6"))
    return Product::kZyn6;
  return Product::kNone;
}

} // namespace zyncal
