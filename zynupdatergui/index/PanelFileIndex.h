// The index of the file an editor panel shows: its line ends and the
// places of every "ERROR:", "WARN :" and search match, each member under
// its own lock. Written by the panel's reader-writer and file searcher,
// read by the panel, the occurrence filter and the searcher.
//
// Offsets are bytes, counts and line numbers 64-bit: console logs grow
// without limit, and Qt 5's containers stop at 2 GiB.
#pragma once

#include <QReadWriteLock>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zynindex {

// Entry 0 is 0; entry k the offset of the k-th line end (the line feed of
// a carriage return and line feed pair). The count of two-byte line ends
// among the first k is kept sparsely: files with plain line feeds pay
// nothing for it.
class LineEnds {
public:
  LineEnds() : m_Ends(1, 0) {}
  int64_t size() const { return int64_t(m_Ends.size()); }
  int64_t operator[](int64_t k) const { return m_Ends[size_t(k)]; }
  int64_t last() const { return m_Ends.back(); }
  int64_t crCount(int64_t k) const;
  void reset();
  // Throws std::bad_alloc; the entries are then those before the call.
  void append(const std::vector<int64_t>& ends, const std::vector<int64_t>& crLines);
  size_t bytes() const { return (m_Ends.capacity() + m_CrLines.capacity()) * sizeof(int64_t); }

private:
  std::vector<int64_t> m_Ends;
  std::vector<int64_t> m_CrLines; // numbers k of the two-byte line ends, ascending
};

struct PanelFileIndex {
  LineEnds Lines; // the line ends and their two-byte counts
  std::vector<int64_t> ErrorOffsets, ErrorLines;
  std::vector<int64_t> WarnOffsets, WarnLines;
  std::vector<int64_t> SearchOffsets, SearchLines;
  QString IndexSearchString;
  QString IndexedFilePath;

  // Several taken for writing: in this order, LineIndexLock only briefly
  // inside them.
  QReadWriteLock OccurrenceLock;
  QReadWriteLock OccurrenceMarksLock;
  QReadWriteLock SearchLock;
  QReadWriteLock SearchMarksLock;
  QReadWriteLock SearchStringLock;
  QReadWriteLock LineIndexLock;
};

// Appends src to dst; on std::bad_alloc dst is left as it was and false
// comes back.
bool AppendAll(std::vector<int64_t>& dst, const std::vector<int64_t>& src);

// Fills marks with the fractions line / entries of ascending line numbers,
// one per 1/8192 of the file: finer than any groove, and a file of millions
// of marked lines costs the slider a few thousand.
void FillMarks(QSet<double>& marks, const std::vector<int64_t>& lines, int64_t entries);

} // namespace zynindex
