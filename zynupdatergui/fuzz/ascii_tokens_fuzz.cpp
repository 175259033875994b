// The text-data tokeniser over arbitrary bytes: fed in chunks cut where the
// first byte says, it finds the tokens of one byte scan of the whole text.
#include <plot/AsciiTokens.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const int cut = data[0] % 64 + 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int64_t length = static_cast<int64_t>(size - 1);
  QStringList whole;
  zynplot::ScanByteTokens(text, length, [&whole](const char* p, int64_t n) {
    whole << QString::fromLatin1(p, static_cast<int>(n));
    return true;
  });
  QStringList chunked;
  zynplot::ChunkTokenizer tokens;
  const auto take = [&chunked](const QStringRef& t) {
    if (t.isEmpty())
      std::abort(); // no empty tokens
    chunked << t.toString();
    return true;
  };
  for (int64_t at = 0; at < length; at += cut)
    tokens.Feed(QString::fromLatin1(text + at, static_cast<int>(qMin<int64_t>(cut, length - at))), take);
  tokens.Finish(take);
  if (chunked != whole)
    std::abort();
  return 0;
}
