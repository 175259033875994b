// The task view's drag data over arbitrary bytes. Properties: every row and
// column it reports has all four values, and the lists hold no repeats.
#include <updater/TaskDragData.h>

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TaskDragData read =
      ReadTaskDragData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  if (QSet<int>(read.m_Rows.begin(), read.m_Rows.end()).size() != read.m_Rows.size() ||
      QSet<int>(read.m_Columns.begin(), read.m_Columns.end()).size() != read.m_Columns.size())
    std::abort();
  for (auto it = read.m_Edit.cbegin(); it != read.m_Edit.cend(); ++it)
    if (!read.m_Rows.contains(it.key().first) || !read.m_Columns.contains(it.key().second))
      std::abort();
  if (read.m_Edit.size() > read.m_Rows.size() * read.m_Columns.size())
    std::abort();
  return 0;
}
