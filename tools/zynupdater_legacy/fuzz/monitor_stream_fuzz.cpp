// One client's byte stream as the monitor takes it: the first bytes as its
// hello, the rest cut into reads of fuzzed sizes through the delivery scan
// and the command matcher. Every byte is acknowledged exactly once, in the
// delivery that its NUL closes, and every piece shows on the console free
// of control bytes.
#include "MonitorScan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  // First byte: how much of the input the hello takes (up to 128 bytes).
  const size_t helloSize = data[0] % 129 < size - 1 ? data[0] % 129 : size - 1;
  const zynmon::HelloCheck hello = zynmon::CheckHello(data + 1, helloSize);
  if (hello.valid && helloSize != zyn::monitor::kHelloSize)
    std::abort();
  if (hello.tag.size() > 4)
    std::abort();
  for (const std::string& field : {zynmon::EscapeField(hello.hello.type, zyn::monitor::kHelloTextSize),
                                   zynmon::EscapeField(hello.hello.interface, zyn::monitor::kHelloTextSize)})
    for (char c : field)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F)
        std::abort();

  zynmon::ClientStream stream;
  size_t at = 1 + helloSize;
  uint64_t fed = 0;
  uint64_t acknowledged = 0;
  uint64_t sinceNul = 0;
  while (at < size) {
    // Each read: one length byte, then up to that many bytes.
    const size_t want = 1 + data[at++] * 17u;
    size_t n = size - at < want ? size - at : want;
    if (n > stream.SpaceSize())
      n = stream.SpaceSize();
    std::memcpy(stream.Space(), data + at, n);
    stream.Added(n);
    at += n;
    fed += n;
    for (;;) {
      zynmon::ClientStream::Event ev = stream.Next();
      if (ev.kind == zynmon::ClientStream::Event::Kind::None)
        break;
      if (ev.kind == zynmon::ClientStream::Event::Kind::Stop)
        return 0;
      if (ev.piece.empty())
        std::abort();
      sinceNul += ev.piece.size();
      const std::string shown = zynmon::Escape(ev.piece.data(), ev.piece.size());
      if (shown.find('\x1B') != std::string::npos || shown.find('\0') != std::string::npos)
        std::abort();
      if (ev.ended_by_nul) {
        if (ev.delivery_size != sinceNul || ev.piece.back() != '\0')
          std::abort();
        acknowledged += ev.delivery_size;
        sinceNul = 0;
      }
    }
    if (stream.Buffered())
      std::abort(); // every read is used up before the next
  }
  if (acknowledged + sinceNul != fed)
    std::abort();
  return 0;
}
