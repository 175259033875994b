/*
 * Keeps the line-end lists consistent when memory runs out, and thins marked lines before they
 * become slider fractions.
 */
#include "PanelFileIndex.h"

#include <algorithm>
#include <new>

namespace zynindex {

// With two-byte ends numbered 2 and 5, crCount(4) is 1 and crCount(5) is 2.
int64_t LineEnds::crCount(int64_t k) const {
  return std::upper_bound(m_CrLines.begin(), m_CrLines.end(), k) - m_CrLines.begin();
}

void LineEnds::reset() {
  m_Ends.assign(1, 0);
  m_CrLines.clear();
}

void LineEnds::append(const std::vector<int64_t>& ends, const std::vector<int64_t>& crLines) {
  const size_t ends0 = m_Ends.size();
  m_Ends.insert(m_Ends.end(), ends.begin(), ends.end());
  try {
    m_CrLines.insert(m_CrLines.end(), crLines.begin(), crLines.end());
  } catch (const std::bad_alloc&) {
    // The first list has already grown, so it is cut back to match the second.
    m_Ends.resize(ends0);
    throw;
  }
}

bool AppendAll(std::vector<int64_t>& dst, const std::vector<int64_t>& src) {
  try {
    dst.insert(dst.end(), src.begin(), src.end());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void FillMarks(QSet<double>& marks, const std::vector<int64_t>& lines, int64_t entries) {
  constexpr double kBuckets = 8192.0;
  marks.clear();
  if (entries <= 0)
    return;
  const double n = double(entries);
  int64_t lastBucket = -1;
  for (int64_t line : lines) {
    const double f = double(line) / n;
    const int64_t bucket = int64_t(f * kBuckets);
    if (bucket == lastBucket)
      continue;
    lastBucket = bucket;
    marks.insert(f);
  }
}

} // namespace zynindex
