// The file index's scanner over arbitrary bytes, fed in pieces cut where
// the first byte says, with a search text from the second: its line ends,
// occurrences and match count equal a line-by-line recount.
#include <index/LogScanner.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const size_t cut = data[0] % 32 + 1;
  // The high half of the second byte picks needles that take the code-point
  // path, whole or where non-ASCII bytes may fold into them (k, s).
  static const QString kOther[] = {QString("Key"), QString("s"), QString::fromUtf8("\xc3\xa9" "a"), QString("k\ns")};
  const QString search = data[1] < 0x80 ? QString("aBc").left(data[1] % 4) : kOther[data[1] % 4];
  const QByteArray b(reinterpret_cast<const char*>(data + 2), int(size - 2));

  zynindex::LogScanner scanner;
  scanner.Reset(search);
  zynindex::ScanOutput out;
  for (int at = 0;;) {
    const int n = std::min(int(cut), b.size() - at);
    scanner.Feed(b.constData() + at, size_t(n), at + n >= b.size(), out);
    at += n;
    if (at >= b.size())
      break;
  }

  std::vector<int64_t> ends, errors, warns;
  int64_t matches = 0, lineStart = 0;
  auto line = [&](int64_t end) {
    const QByteArray text = b.mid(int(lineStart), int(end - lineStart));
    for (int i = text.indexOf("ERROR:"); i >= 0; i = text.indexOf("ERROR:", i + 6))
      errors.push_back(lineStart + i);
    for (int i = text.indexOf("WARN :"); i >= 0; i = text.indexOf("WARN :", i + 6))
      warns.push_back(lineStart + i);
    if (!search.isEmpty()) {
      const int zero = text.indexOf('\0');
      const QString s = QString::fromUtf8(zero >= 0 ? text.left(zero) : text);
      for (int i = s.indexOf(search, 0, Qt::CaseInsensitive); i >= 0;
           i = s.indexOf(search, i + search.size(), Qt::CaseInsensitive))
        ++matches;
    }
  };
  for (int64_t i = 0; i < b.size(); ++i) {
    if (b[int(i)] != '\n' && b[int(i)] != '\r')
      continue;
    line(i);
    if (b[int(i)] == '\r' && i + 1 < b.size() && b[int(i + 1)] == '\n')
      ++i;
    ends.push_back(i);
    lineStart = i + 1;
  }
  line(b.size());
  if (out.lineEnds != ends || out.errorOffsets != errors || out.warnOffsets != warns ||
      int64_t(out.searchOffsets.size()) != matches || scanner.lineEndCount() != int64_t(ends.size()))
    std::abort();
  return 0;
}
