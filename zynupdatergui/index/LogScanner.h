// Line ends and occurrences of a byte stream fed in pieces of any size:
// a file read chunk by chunk or console text appended text by text. The
// counts do not depend on where the pieces are cut: an occurrence or a
// carriage return and line feed pair split between two pieces counts once.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zynindex {

struct ScanOutput {
  std::vector<int64_t> lineEnds; // offsets of the new line ends
  std::vector<int64_t> crLines;  // numbers (1-based) of the new two-byte line ends
  std::vector<int64_t> errorOffsets, errorLines;
  std::vector<int64_t> warnOffsets, warnLines;
  std::vector<int64_t> searchOffsets, searchLines;
  void clear();
};

class LogScanner {
public:
  static constexpr const char* kError = "ERROR:";
  static constexpr const char* kWarn = "WARN :";

  // Starts a new stream at offset 0; an empty text searches nothing.
  void Reset(const QString& searchText);
  // Changes the search text from here on; offsets and lines go on.
  void SetSearchText(const QString& searchText);

  // Room for n bytes of the next piece; valid until Commit.
  char* Prepare(size_t n);
  // Scans n bytes written at Prepare's pointer. final: no piece follows, so
  // a carriage return at the end is a line end of its own.
  void Commit(size_t n, bool final, ScanOutput& out);
  void Feed(const char* data, size_t n, bool final, ScanOutput& out);

  // The searcher wants matches only.
  void SetFixedWords(bool on) { m_FixedWords = on; }
  int64_t lineEndCount() const { return m_LineEnds; }
  int64_t bytesFed() const { return m_Base + int64_t(m_Carry); }

private:
  void ScanBytes(size_t from, size_t len, bool final, ScanOutput& out);
  void Search(size_t from, size_t len, int64_t endsBefore, size_t firstEnd, ScanOutput& out);
  void SearchAscii(size_t from, size_t len, int64_t endsBefore, size_t firstEnd, ScanOutput& out);
  size_t SearchSlow(size_t from, size_t len, bool untilIdle, int64_t endsBefore, size_t firstEnd, ScanOutput& out);
  void SearchCodePoint(char32_t cp, int64_t start, int64_t endsBefore, size_t firstEnd, ScanOutput& out);
  void AddMatch(int64_t at, int64_t endsBefore, size_t firstEnd, ScanOutput& out);
  int64_t LineOf(int64_t offset, int64_t endsBefore, size_t firstEnd, const ScanOutput& out) const;

  std::vector<char> m_Buffer;
  size_t m_Carry = 0;      // bytes at the front kept from the last piece
  size_t m_LineFrom = 0;   // where the line-end scan resumes: a pending carriage return
  int64_t m_Base = 0;      // offset of m_Buffer[0] in the stream
  int64_t m_LineEnds = 0;  // line ends recorded so far
  bool m_FixedWords = true;

  // Case-insensitive search over folded code points (KMP).
  std::vector<char32_t> m_Needle;
  std::vector<int> m_Fail;
  std::vector<int64_t> m_Starts; // ring: start offsets of the last code points
  size_t m_Ring = 0;             // next slot of m_Starts, the oldest start
  int m_State = 0;
  // An ASCII needle is matched byte by byte; the code-point path runs only
  // where a match may involve other bytes.
  bool m_Ascii = false;
  bool m_NonAsciiMatters = false; // some non-ASCII code point folds into the needle
  std::vector<unsigned char> m_AsciiNeedle;
  bool m_ZeroSeen = false; // the line is searched only up to its first zero byte
  char32_t m_Cp = 0;
  int m_Need = 0;          // continuation bytes still due
  char32_t m_Min = 0;      // smallest code point the sequence may encode
  int64_t m_CpStart = 0;
};

// Simple case folding of one code point, as the search uses it.
char32_t FoldCase(char32_t cp);

} // namespace zynindex
