// Modification commands as zyncalibrationutil reads them, from a file or a
// --modline text, and the edits they ask for. Whatever the text, every
// instruction the parser hands out is complete and finite, and carrying
// them out stays inside the blocks of a small image.
//
// Input: a flag byte (bits 0-1 the product, bit 2 a file instead of the
// line, bit 3 a DB image beside the main one), then the text.
#include "CalBlocks.h"
#include "QuietOutput.h"
#include "eeprom/EepromLayout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace zyncal;
namespace ee = zyn::eeprom;

namespace {

EepromBlockRecord Block(const char* tag, size_t length) {
  EepromBlockRecord b;
  std::memcpy(b.tag, tag, ee::kTagSize);
  b.length = uint32_t(length);
  b.data.assign(length, 0);
  ee::StoreHeader(b.data.data(), b.length, tag, 2);
  for (size_t i = ee::kDataAt; i < length; ++i)
    b.data[i] = uint8_t(i * 7);
  return b;
}

BlockList SmallImage() {
  BlockList l;
  l.push_back(Block(ee::kTagPrCal, 50));
  l.push_back(Block(ee::kTagZyn5, 40));
  l.push_back(Block(ee::kTagGainOffs, 30));
  l.back().data[ee::gainoffs::kAdcs] = 2;
  l.push_back(Block(ee::kTagLast, 18));
  return l;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyncal_fuzz::QuietOutput();
  if (size < 1 || size > 70000)
    return 0;
  const uint8_t flags = data[0];
  static const Product kProducts[] = {Product::kZyn5, Product::kZyn21, Product::kZyn6, Product::kZyn5};
  static const char* const kNames[] = {"ZYN5", "ZYN21", "ZYN6", "ZYN5WB"};
  ParseContext c;
  c.product = kProducts[flags & 3];
  c.main_name = kNames[flags & 3];
  c.main_serial = "KRV-A0042";
  const bool db = (flags & 8) != 0;
  if (db) {
    c.db_serial = "KRV-B0007";
    c.db_name = "ZYN5DCDB";
  }
  c.verbosity = 10;
  std::vector<std::string> lines;
  bool read = false;
  if (flags & 4) {
    std::vector<uint8_t> text(data + 1, data + size);
    std::FILE* f = fmemopen(text.data(), text.size(), "rb");
    if (!f)
      return 0;
    read = ReadCommandLines(f, &lines);
    std::fclose(f);
  } else {
    const char* text = reinterpret_cast<const char*>(data + 1);
    read = SplitCommandLine(std::string(text, strnlen(text, size - 1)), &lines);
  }
  if (!read)
    return 0;
  if (lines.size() > kMaxCommandLines)
    std::abort();
  for (const std::string& l : lines)
    if (l.empty() || l.size() > kMaxCommandLineLength || l.back() == '\n' || l.back() == '\r')
      std::abort();
  std::vector<Instruction> instructions;
  if (ParseModificationCommands(lines, c, &instructions) != 0)
    return 0;
  for (const Instruction& i : instructions) {
    const bool complete = (i.command == kModify || i.command == kReplace) && i.block_kind != kNoBlock &&
                          i.target != kNoTarget && i.parameter != kNoParameter && i.operation != kNoOperation &&
                          std::isfinite(i.value) && i.channel >= 0;
    if (!complete)
      std::abort();
  }
  BlockList main = SmallImage(), main_fcal = SmallImage(), db_blocks = SmallImage(), db_fcal = SmallImage();
  const EditTarget mt{&main, &main_fcal, true, ""}, dt{&db_blocks, &db_fcal, (flags & 16) != 0, "DB "};
  EditState state;
  CarryOutInstructions(instructions, mt, db ? &dt : nullptr, &state);
  for (const BlockList* l : {&main, &db_blocks})
    for (const EepromBlockRecord& b : *l)
      if (b.data.size() != b.length)
        std::abort();
  return 0;
}
