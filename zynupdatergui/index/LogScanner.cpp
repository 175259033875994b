#include "LogScanner.h"

#include <QChar>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zynindex {

namespace {
// The longest fixed word less one: what a piece must keep of the last.
constexpr size_t kCarry = 5;
constexpr char32_t kReplacement = 0xFFFD;

// ASCII case fold; other bytes become 0x80, which no ASCII needle holds.
struct FoldTable {
  unsigned char fold[256];
  constexpr FoldTable() : fold() {
    for (int b = 0; b < 256; ++b)
      fold[b] = (unsigned char)(b >= 0x80 ? 0x80 : b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  }
  constexpr unsigned char operator[](size_t b) const { return fold[b]; }
};
constexpr FoldTable kFold;

// The ASCII code points that some other code point folds into (the Kelvin
// sign into k, for one): a needle holding one must see non-ASCII bytes.
const std::array<bool, 128>& FoldTargets() {
  static const std::array<bool, 128> targets = [] {
    std::array<bool, 128> t{};
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF)
        continue;
      const char32_t f = FoldCase(cp);
      if (f < 0x80)
        t[f] = true;
    }
    return t;
  }();
  return targets;
}
} // namespace

void ScanOutput::clear() {
  lineEnds.clear();
  crLines.clear();
  errorOffsets.clear();
  errorLines.clear();
  warnOffsets.clear();
  warnLines.clear();
  searchOffsets.clear();
  searchLines.clear();
}

char32_t FoldCase(char32_t cp) { return char32_t(QChar::toCaseFolded(uint(cp))); }

void LogScanner::Reset(const QString& searchText) {
  m_Carry = 0;
  m_LineFrom = 0;
  m_Base = 0;
  m_LineEnds = 0;
  SetSearchText(searchText);
}

void LogScanner::SetSearchText(const QString& searchText) {
  m_Needle.clear();
  for (uint cp : searchText.toUcs4())
    m_Needle.push_back(FoldCase(cp));
  m_Fail.assign(m_Needle.size(), 0);
  for (size_t i = 1, k = 0; i < m_Needle.size(); ++i) {
    while (k > 0 && m_Needle[i] != m_Needle[k])
      k = size_t(m_Fail[k - 1]);
    if (m_Needle[i] == m_Needle[k])
      ++k;
    m_Fail[i] = int(k);
  }
  m_Starts.assign(std::max<size_t>(m_Needle.size(), 1), 0);
  m_Ring = 0;
  m_State = 0;
  // Line ends and zero bytes never match, so a needle holding one takes
  // the code-point path, which sees them as such.
  m_Ascii = !m_Needle.empty();
  m_NonAsciiMatters = false;
  m_AsciiNeedle.clear();
  for (char32_t c : m_Needle) {
    if (c >= 0x80 || c == 0 || c == '\n' || c == '\r') {
      m_Ascii = false;
      break;
    }
    m_AsciiNeedle.push_back((unsigned char)c);
    m_NonAsciiMatters = m_NonAsciiMatters || FoldTargets()[c];
  }
  m_ZeroSeen = false;
  m_Need = 0;
}

char* LogScanner::Prepare(size_t n) {
  if (m_Buffer.size() < m_Carry + n)
    m_Buffer.resize(m_Carry + n);
  return m_Buffer.data() + m_Carry;
}

void LogScanner::Feed(const char* data, size_t n, bool final, ScanOutput& out) {
  if (n > 0)
    std::memcpy(Prepare(n), data, n);
  else
    Prepare(0);
  Commit(n, final, out);
}

int64_t LogScanner::LineOf(int64_t offset, int64_t endsBefore, size_t firstEnd, const ScanOutput& out) const {
  const auto begin = out.lineEnds.begin() + ptrdiff_t(firstEnd);
  return endsBefore + 1 + (std::lower_bound(begin, out.lineEnds.end(), offset) - begin);
}

void LogScanner::Commit(size_t n, bool final, ScanOutput& out) {
  const size_t len = m_Carry + n;
  const int64_t endsBefore = m_LineEnds;
  const size_t firstEnd = out.lineEnds.size();
  const size_t fresh = m_Carry;
  ScanBytes(m_LineFrom, len, final, out);
  if (!m_Needle.empty())
    Search(fresh, len, endsBefore, firstEnd, out);

  // Keep the tail that a word split by the next cut needs.
  const size_t keep = std::min(len, kCarry);
  const size_t drop = len - keep;
  if (drop > 0)
    std::memmove(m_Buffer.data(), m_Buffer.data() + drop, keep);
  m_Base += int64_t(drop);
  m_Carry = keep;
  m_LineFrom = m_LineFrom >= drop ? m_LineFrom - drop : 0;
}

// One pass over the bytes finds the line ends and the colons that end
// both fixed words ("ERROR:" and "WARN :" have theirs at the same place),
// sixteen bytes at a time; events are handled in file order, so an
// occurrence's line is the line count at that moment.
void LogScanner::ScanBytes(size_t from, size_t len, bool final, ScanOutput& out) {
  const char* buf = m_Buffer.data();
  const bool words = m_FixedWords;
  size_t skip = from; // events before it are handled (the line feed of a pair)
  auto event = [&](size_t j) -> bool {
    if (j < skip)
      return true;
    const char c = buf[j];
    if (c == ':') {
      if (j >= 5) {
        const char* w = buf + j - 5;
        if (std::memcmp(w, kError, 5) == 0 || std::memcmp(w, kWarn, 5) == 0) {
          const int64_t at = m_Base + int64_t(j - 5);
          if (w[0] == 'E') {
            out.errorOffsets.push_back(at);
            out.errorLines.push_back(m_LineEnds + 1);
          } else {
            out.warnOffsets.push_back(at);
            out.warnLines.push_back(m_LineEnds + 1);
          }
        }
      }
      return true;
    }
    if (c == '\n') {
      out.lineEnds.push_back(m_Base + int64_t(j));
      ++m_LineEnds;
      return true;
    }
    if (j + 1 < len) {
      const bool pair = buf[j + 1] == '\n';
      out.lineEnds.push_back(m_Base + int64_t(pair ? j + 1 : j));
      ++m_LineEnds;
      if (pair) {
        out.crLines.push_back(m_LineEnds);
        skip = j + 2;
      }
      return true;
    }
    if (final) {
      out.lineEnds.push_back(m_Base + int64_t(j));
      ++m_LineEnds;
      return true;
    }
    // Whether it pairs with a line feed is known with the next piece.
    m_LineFrom = j;
    return false;
  };
  size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), colon = _mm_set1_epi8(words ? ':' : '\n');
  // Bit k: byte at + k is an event.
  const auto hits = [buf, lf, cr, colon](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + at));
    return uint64_t(unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, colon)))));
  };
  // The events of one step in order; false where the scan stops.
  const auto each = [&event](size_t at, uint64_t mask) {
    for (; mask != 0; mask &= mask - 1)
      if (!event(at + size_t(__builtin_ctzll(mask))))
        return false;
    return true;
  };
  // Sixty-four bytes a step: one test and loop for most of a line, not one
  // per sixteen bytes.
  for (; i + 64 <= len; i += 64)
    if (!each(i, hits(i) | hits(i + 16) << 16 | hits(i + 32) << 32 | hits(i + 48) << 48))
      return;
  for (; i + 16 <= len; i += 16)
    if (!each(i, hits(i)))
      return;
#endif
  for (; i < len; ++i) {
    const char c = buf[i];
    if ((c == '\n' || c == '\r' || (words && c == ':')) && !event(i))
      return;
  }
  m_LineFrom = len;
}

void LogScanner::AddMatch(int64_t at, int64_t endsBefore, size_t firstEnd, ScanOutput& out) {
  out.searchOffsets.push_back(at);
  out.searchLines.push_back(LineOf(at, endsBefore, firstEnd, out));
}

void LogScanner::SearchCodePoint(char32_t cp, int64_t start, int64_t endsBefore, size_t firstEnd, ScanOutput& out) {
  if (m_ZeroSeen)
    return;
  const size_t m = m_Needle.size();
  m_Starts[m_Ring] = start;
  if (++m_Ring == m)
    m_Ring = 0;
  const char32_t c = cp < 0x80 ? char32_t(kFold[cp]) : FoldCase(cp);
  size_t k = size_t(m_State);
  while (k > 0 && m_Needle[k] != c)
    k = size_t(m_Fail[k - 1]);
  if (m_Needle[k] == c)
    ++k;
  if (k == m) {
    // The ring's oldest slot holds the start of the last m code points.
    AddMatch(m_Starts[m_Ring], endsBefore, firstEnd, out);
    k = 0; // matches do not overlap
  }
  m_State = int(k);
}

void LogScanner::Search(size_t from, size_t len, int64_t endsBefore, size_t firstEnd, ScanOutput& out) {
  if (m_Ascii)
    SearchAscii(from, len, endsBefore, firstEnd, out);
  else
    SearchSlow(from, len, false, endsBefore, firstEnd, out);
}

// Byte by byte over decoded code points; untilIdle: returns as soon as no
// partial match and no code point is in progress, where the byte path can
// take over again. Returns where it stopped.
size_t LogScanner::SearchSlow(size_t from, size_t len, bool untilIdle, int64_t endsBefore, size_t firstEnd,
                              ScanOutput& out) {
  const unsigned char* buf = reinterpret_cast<const unsigned char*>(m_Buffer.data());
  for (size_t i = from; i < len; ++i) {
    if (untilIdle && i > from && m_State == 0 && m_Need == 0)
      return i;
    const unsigned char b = buf[i];
    const int64_t at = m_Base + int64_t(i);
    if (m_Need > 0) {
      if ((b & 0xC0) == 0x80) {
        m_Cp = (m_Cp << 6) | (b & 0x3F);
        if (--m_Need == 0) {
          const bool bad = m_Cp < m_Min || m_Cp > 0x10FFFF || (m_Cp >= 0xD800 && m_Cp <= 0xDFFF);
          SearchCodePoint(bad ? kReplacement : m_Cp, m_CpStart, endsBefore, firstEnd, out);
        }
        continue;
      }
      m_Need = 0;
      SearchCodePoint(kReplacement, m_CpStart, endsBefore, firstEnd, out);
    }
    if (b < 0x80) {
      if (b == '\n' || b == '\r') {
        m_State = 0;
        m_ZeroSeen = false;
      } else if (b == 0) {
        m_State = 0;
        m_ZeroSeen = true;
      } else {
        SearchCodePoint(b, at, endsBefore, firstEnd, out);
      }
      continue;
    }
    m_CpStart = at;
    if ((b & 0xE0) == 0xC0) {
      m_Cp = b & 0x1F;
      m_Need = 1;
      m_Min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      m_Cp = b & 0x0F;
      m_Need = 2;
      m_Min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      m_Cp = b & 0x07;
      m_Need = 3;
      m_Min = 0x10000;
    } else {
      SearchCodePoint(kReplacement, at, endsBefore, firstEnd, out);
    }
  }
  return len;
}

namespace {
// The first line end at or after i.
size_t NextLineEnd(const unsigned char* buf, size_t i, size_t len) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; i + 16 <= len; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (mask != 0)
      return i + size_t(__builtin_ctz(unsigned(mask)));
  }
#endif
  for (; i < len; ++i)
    if (buf[i] == '\n' || buf[i] == '\r')
      return i;
  return len;
}

// Where a match of an ASCII needle may start: its first two bytes in
// either case (the second may also be any non-ASCII byte when high), or
// where the byte path must hand over: a zero byte, or (high) a non-ASCII
// byte. The last byte is a candidate on its first byte alone.
struct Candidates {
  unsigned char lo0, up0, lo1, up1;
  bool one, high;
  size_t next(const unsigned char* buf, size_t i, size_t len) const {
#if defined(__SSE2__)
    const __m128i a0 = _mm_set1_epi8(char(lo0)), b0 = _mm_set1_epi8(char(up0));
    const __m128i a1 = _mm_set1_epi8(char(lo1)), b1 = _mm_set1_epi8(char(up1));
    const __m128i zero = _mm_setzero_si128();
    const unsigned highMask = high ? 0xFFFFu : 0u, oneMask = one ? 0xFFFFu : 0u;
    for (; i + 17 <= len; i += 16) {
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + 1));
      const unsigned f = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v0, a0), _mm_cmpeq_epi8(v0, b0))));
      const unsigned g = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v1, a1), _mm_cmpeq_epi8(v1, b1)))) |
                         (unsigned(_mm_movemask_epi8(v1)) & highMask) | oneMask;
      const unsigned mask = (f & g) | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, zero))) |
                            (unsigned(_mm_movemask_epi8(v0)) & highMask);
      if (mask != 0)
        return i + size_t(__builtin_ctz(mask));
    }
#endif
    for (; i < len; ++i) {
      const unsigned char b = buf[i];
      if (b == 0 || (high && b >= 0x80))
        return i;
      if (b != lo0 && b != up0)
        continue;
      if (one || i + 1 == len)
        return i;
      const unsigned char c = buf[i + 1];
      if (c == lo1 || c == up1 || (high && c >= 0x80))
        return i;
    }
    return len;
  }
};

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? (unsigned char)(c - 'a' + 'A') : c; }
} // namespace

// An ASCII needle: a jump to the next byte that may start a match or end a
// line, then a compare through the fold table. What the byte compare cannot
// settle (a match cut by the piece's end, a byte that may start a code
// point folding into the needle) goes to the code-point path from the
// candidate on; no partial match before it can still complete.
void LogScanner::SearchAscii(size_t from, size_t len, int64_t endsBefore, size_t firstEnd, ScanOutput& out) {
  const unsigned char* buf = reinterpret_cast<const unsigned char*>(m_Buffer.data());
  const unsigned char* needle = m_AsciiNeedle.data();
  const size_t m = m_AsciiNeedle.size();
  const bool high = m_NonAsciiMatters;
  const unsigned char second = m > 1 ? needle[1] : needle[0];
  const Candidates candidates{needle[0], Upper(needle[0]), second, Upper(second), m == 1, high};
  size_t i = from;
  if (m_State != 0 || m_Need != 0)
    i = SearchSlow(i, len, true, endsBefore, firstEnd, out);
  while (i < len) {
    if (m_ZeroSeen) {
      i = NextLineEnd(buf, i, len);
      if (i == len)
        break;
      m_ZeroSeen = false;
      ++i;
      continue;
    }
    i = candidates.next(buf, i, len);
    if (i == len)
      break;
    const unsigned char b = buf[i];
    if (b == 0) {
      m_ZeroSeen = true;
      ++i;
      continue;
    }
    if (b >= 0x80) {
      i = SearchSlow(i, len, true, endsBefore, firstEnd, out);
      continue;
    }
    size_t j = 1;
    while (j < m && i + j < len && kFold[buf[i + j]] == needle[j])
      ++j;
    if (j == m) {
      AddMatch(m_Base + int64_t(i), endsBefore, firstEnd, out);
      i += m;
      continue;
    }
    if (i + j == len || (high && buf[i + j] >= 0x80)) {
      i = SearchSlow(i, len, true, endsBefore, firstEnd, out);
      continue;
    }
    ++i;
  }
}

} // namespace zynindex
