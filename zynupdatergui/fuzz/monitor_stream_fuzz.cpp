// The trace monitor's client stream over arbitrary bytes, cut into reads
// at the positions the first bytes name. Properties: every scan consumes
// at least one byte, stops right behind a NUL, and a piece's size is the
// sum of the bytes scanned for it.
#include <monitor/MonitorStream.h>

#include <cstdint>
#include <cstdlib>

namespace {
class CountingSink : public zynmon::StreamSink {
public:
  void Text(const char* text, size_t size, bool, bool, const char*) override {
    for (size_t i = 0; i < size; ++i)
      if (text[i] == '\0')
        std::abort();
  }
  void Hidden() override {}
  void Command(const std::string& text) override {
    if (text.size() > zynmon::kMaxCommandSize)
      std::abort();
  }
  void CommandTooLong() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const size_t cut = data[0] % 64 + 1;
  zynmon::MonitorStream stream;
  stream.SetCutStamps(data[1] & 1);
  CountingSink sink;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  size_t left = size - 2;
  uint64_t scanned = 0;
  while (left > 0) {
    const size_t read = left < cut ? left : cut;
    size_t offset = 0;
    while (offset < read) {
      uint64_t piece = 0;
      const size_t used = stream.Scan(bytes + offset, read - offset, sink, &piece);
      if (used == 0 || used > read - offset)
        std::abort();
      scanned += used;
      offset += used;
      if (piece != 0) {
        if (bytes[offset - 1] != '\0' || piece != scanned)
          std::abort();
        scanned = 0;
      } else if (offset != read || bytes[offset - 1] == '\0') {
        std::abort();
      }
    }
    bytes += read;
    left -= read;
  }
  return 0;
}
