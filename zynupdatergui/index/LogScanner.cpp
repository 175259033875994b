#include "LogScanner.h"

#include <QChar>
#include <QVector>

#include <algorithm>
#include <cstring>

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
  ScanLineEnds(m_LineFrom, len, final, out);
  if (m_FixedWords) {
    FindFixed(kError, 6, len, endsBefore, firstEnd, out, out.errorOffsets, out.errorLines);
    FindFixed(kWarn, 6, len, endsBefore, firstEnd, out, out.warnOffsets, out.warnLines);
  }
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

void LogScanner::ScanLineEnds(size_t from, size_t len, bool final, ScanOutput& out) {
  const char* buf = m_Buffer.data();
  size_t i = from;
  const char* lf = nullptr;
  const char* cr = nullptr;
  bool lfDone = false, crDone = false;
  while (i < len) {
    if (!lfDone && (lf == nullptr || lf < buf + i)) {
      lf = static_cast<const char*>(std::memchr(buf + i, '\n', len - i));
      lfDone = lf == nullptr;
    }
    if (!crDone && (cr == nullptr || cr < buf + i)) {
      cr = static_cast<const char*>(std::memchr(buf + i, '\r', len - i));
      crDone = cr == nullptr;
    }
    const char* next = lfDone ? cr : crDone ? lf : std::min(lf, cr);
    if (next == nullptr)
      break;
    const size_t j = size_t(next - buf);
    if (*next == '\n') {
      out.lineEnds.push_back(m_Base + int64_t(j));
      ++m_LineEnds;
      i = j + 1;
    } else if (j + 1 < len) {
      const bool pair = buf[j + 1] == '\n';
      out.lineEnds.push_back(m_Base + int64_t(pair ? j + 1 : j));
      ++m_LineEnds;
      if (pair)
        out.crLines.push_back(m_LineEnds);
      i = pair ? j + 2 : j + 1;
    } else if (final) {
      out.lineEnds.push_back(m_Base + int64_t(j));
      ++m_LineEnds;
      i = len;
    } else {
      // Whether it pairs with a line feed is known with the next piece.
      m_LineFrom = j;
      return;
    }
  }
  m_LineFrom = len;
}

void LogScanner::FindFixed(const char* needle, size_t nlen, size_t len, int64_t endsBefore, size_t firstEnd,
                           ScanOutput& out, std::vector<int64_t>& offsets, std::vector<int64_t>& lines) const {
  const char* buf = m_Buffer.data();
  size_t i = 0;
  while (i + nlen <= len) {
    const void* hit = memmem(buf + i, len - i, needle, nlen);
    if (hit == nullptr)
      break;
    const size_t j = size_t(static_cast<const char*>(hit) - buf);
    const int64_t offset = m_Base + int64_t(j);
    offsets.push_back(offset);
    lines.push_back(LineOf(offset, endsBefore, firstEnd, out));
    i = j + nlen;
  }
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
