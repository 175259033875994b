// Intel HEX text: the whole-file check, then the stream. A file the check
// accepts streams without error to exactly its extent, whatever the chunk
// size, and its digest is that of the stream.
//
// Input: a byte choosing the chunk size, then the text.
#include "FileParser.h"
#include "QuietOutput.h"

#include <cstdlib>
#include <string>

using namespace zynupdater;

namespace {
// Streams past this are checked without being collected, to keep runs fast.
constexpr uint64_t kCollectLimit = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zynupdater_fuzz::QuietOutput();
  if (size == 0)
    return 0;
  static const uint32_t kBlocks[] = {128, 256, 528, 1024, 1, 7};
  const uint32_t block = kBlocks[data[0] % 6];
  MCSParser p;
  p.SetText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const int parsed = p.Parse();
  if (parsed != 0 || p.DataLength() > kCollectLimit) {
    // The stream of a refused file may fail, but never runs past the bound.
    p.SetBlockSize(block);
    p.Clear();
    uint64_t total = 0;
    for (int done = 0; !done && total <= kCollectLimit;) {
      const uint8_t* chunk = nullptr;
      uint32_t length = 0;
      if (p.ParseRecord(&chunk, &length, &done) != 0)
        break;
      if (length > block || length > kMaxBlockSize)
        std::abort();
      total += length;
    }
    return 0;
  }
  p.SetBlockSize(block);
  if (p.Clear() != 0)
    std::abort();
  std::string stream;
  for (int done = 0; !done;) {
    const uint8_t* chunk = nullptr;
    uint32_t length = 0;
    if (p.ParseRecord(&chunk, &length, &done) != 0)
      std::abort(); // accepted by Parse, refused by the stream
    if (length > block || (!done && length != block))
      std::abort();
    stream.append(reinterpret_cast<const char*>(chunk), length);
  }
  if (stream.size() != p.DataLength())
    std::abort();
  std::string md5;
  if (p.ReadData(&md5) != 0 || md5 != Md5Text(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()))
    std::abort();
  return 0;
}
