#include "LogScanner.h"

#include <QChar>
#include <QVector>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zynindex {

namespace {
// The longest fixed word less one: what a piece must keep of the last.
constexpr size_t kCarry = 5;
constexpr char32_t kReplacement = 0xFFFD;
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
  m_State = 0;
  m_CodePoints = 0;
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
  for (; i + 16 <= len; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    unsigned mask = unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, colon))));
    while (mask != 0) {
      const size_t j = i + size_t(__builtin_ctz(mask));
      mask &= mask - 1;
      if (!event(j))
        return;
    }
  }
#endif
  for (; i < len; ++i) {
    const char c = buf[i];
    if ((c == '\n' || c == '\r' || (words && c == ':')) && !event(i))
      return;
  }
  m_LineFrom = len;
}

void LogScanner::SearchCodePoint(char32_t cp, int64_t start, int64_t endsBefore, size_t firstEnd, ScanOutput& out) {
  if (m_ZeroSeen)
    return;
  const size_t m = m_Needle.size();
  m_Starts[m_CodePoints % m] = start;
  ++m_CodePoints;
  const char32_t c = FoldCase(cp);
  size_t k = size_t(m_State);
  while (k > 0 && m_Needle[k] != c)
    k = size_t(m_Fail[k - 1]);
  if (m_Needle[k] == c)
    ++k;
  if (k == m) {
    const int64_t at = m_Starts[(m_CodePoints - m) % m];
    out.searchOffsets.push_back(at);
    out.searchLines.push_back(LineOf(at, endsBefore, firstEnd, out));
    k = 0; // matches do not overlap
  }
  m_State = int(k);
}

void LogScanner::Search(size_t from, size_t len, int64_t endsBefore, size_t firstEnd, ScanOutput& out) {
  const unsigned char* buf = reinterpret_cast<const unsigned char*>(m_Buffer.data());
  for (size_t i = from; i < len; ++i) {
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
}

} // namespace zynindex
