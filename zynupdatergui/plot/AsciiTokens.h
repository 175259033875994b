// The tokens of an "Ascii" plot data file: maximal runs of characters that
// are not separators. The streamed reader takes the text in chunks and must
// find the same tokens as one split of the whole text; the mapped reader
// scans the bytes.
#pragma once

#include <QString>
#include <QStringRef>

#include <cstdint>

namespace zynplot {

inline bool IsTextSeparator(uint c) {
  switch (c) {
  case ';': case ':': case '!': case '+': case '=': case ',': case '/': case '#': case '?':
  case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    return true;
  default:
    return false;
  }
}

// Feeds chunks; a token cut by a chunk's end is carried to the next chunk.
// The callback takes a QStringRef and returns false to stop the scan.
class ChunkTokenizer {
public:
  template <typename F>
  bool Feed(const QString& chunk, F&& sink) {
    const int n = chunk.size();
    if (n == 0)
      return true;
    const QChar* p = chunk.constData();
    int i = 0;
    if (!m_Carry.isEmpty() && IsTextSeparator(p[0].unicode())) {
      if (!Flush(sink))
        return false;
    }
    while (i < n) {
      while (i < n && IsTextSeparator(p[i].unicode()))
        ++i;
      if (i == n)
        break;
      const int start = i;
      while (i < n && !IsTextSeparator(p[i].unicode()))
        ++i;
      if (i == n) { // runs into the next chunk
        m_Carry.append(p + start, i - start);
        break;
      }
      if (start == 0 && !m_Carry.isEmpty()) {
        m_Carry.append(p, i);
        if (!Flush(sink))
          return false;
      } else if (!sink(QStringRef(&chunk, start, i - start))) {
        return false;
      }
    }
    return true;
  }

  // The end of the text ends a carried token.
  template <typename F>
  bool Finish(F&& sink) {
    return m_Carry.isEmpty() || Flush(sink);
  }

private:
  template <typename F>
  bool Flush(F&& sink) {
    const QString token = m_Carry;
    m_Carry.clear();
    return sink(QStringRef(&token));
  }

  QString m_Carry;
};

// Calls sink(begin, length) for each token of the bytes; sink returns false
// to stop. Returns false when stopped.
template <typename F>
bool ScanByteTokens(const char* data, int64_t size, F&& sink) {
  int64_t i = 0;
  while (i < size) {
    while (i < size && IsTextSeparator(static_cast<unsigned char>(data[i])))
      ++i;
    if (i == size)
      break;
    const int64_t start = i;
    while (i < size && !IsTextSeparator(static_cast<unsigned char>(data[i])))
      ++i;
    if (!sink(data + start, i - start))
      return false;
  }
  return true;
}

} // namespace zynplot
