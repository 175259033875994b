#include "OccurrenceFilter.h"

#include "QxtSpanSlider.h"

#include <console/Editor.h>

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using zynindex::PanelFileIndex;

namespace {

constexpr int kWaitSliceMs = 20;

// Document positions of ascending byte offsets of a window: the editor's
// document holds UTF-16 units, so every character before an offset counts
// as one unit (two beyond the basic plane), whatever its bytes.
class Utf16Counter {
public:
  Utf16Counter(int fd, int64_t start) : m_Fd(fd), m_At(start) {}
  int64_t unitsTo(int64_t offset) {
    while (m_At < offset) {
      if (m_Pos == m_Len && !refill(offset))
        break;
      const unsigned char b = static_cast<unsigned char>(m_Buf[m_Pos++]);
      ++m_At;
      if ((b & 0xC0) != 0x80)
        m_Units += (b & 0xF8) == 0xF0 ? 2 : 1;
    }
    return m_Units + (offset - m_At); // bytes past a short file count one each
  }

private:
  bool refill(int64_t upTo) {
    const size_t want = size_t(std::min<int64_t>(sizeof m_Buf, upTo - m_At));
    ssize_t k;
    do
      k = ::pread(m_Fd, m_Buf, want, off_t(m_At));
    while (k < 0 && errno == EINTR);
    if (k <= 0)
      return false;
    m_Len = size_t(k);
    m_Pos = 0;
    return true;
  }
  int m_Fd;
  int64_t m_At;
  int64_t m_Units = 0;
  char m_Buf[64 * 1024];
  size_t m_Pos = 0, m_Len = 0;
};

} // namespace

OccurrenceFilter::OccurrenceFilter(PanelFileIndex* index, Editor* editor, QxtSpanSlider* slider, QObject* parent)
    : QObject(parent), m_Index(index), m_Editor(editor), m_Slider(slider) {}

OccurrenceFilter::Window OccurrenceFilter::window(const QString& path) const {
  const int64_t size = QFileInfo(path).size();
  Window w;
  QReadLocker lines(&m_Index->LineIndexLock);
  const zynindex::LineEnds& ends = m_Index->Lines;
  const int64_t n = ends.size();
  const int64_t l = std::max<qlonglong>(m_Lower, 0);
  w.start = l == 0 ? ends[0] : l < n ? ends[l] + 1 : size;
  const int64_t e = l + std::min<qlonglong>(m_MaxBlockCount, m_Upper - l);
  w.end = e < n ? ends[std::max<int64_t>(e, 0)] : size;
  w.base = ends.crCount(std::min(l, n - 1));
  return w;
}

bool OccurrenceFilter::acquire(QSemaphore& free) {
  while (!free.tryAcquire(1, kWaitSliceMs))
    if (m_Stop)
      return false;
  return true;
}

void OccurrenceFilter::fill(const QString& path, const Window& w, const std::vector<int64_t>& offsets,
                            const std::vector<int64_t>& lines, QVector<int>& slot, bool sorted) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  Utf16Counter units(fd, w.start);
  const int64_t end = std::max(w.end, w.start);
  // A search that wrapped around stores two ascending runs: search each.
  std::vector<std::pair<int64_t, int64_t>> hits; // offset, line
  const size_t count = std::min(offsets.size(), lines.size());
  size_t run = 0;
  while (run < count && !m_Stop) {
    size_t runEnd = run + 1;
    while (runEnd < count && offsets[runEnd] >= offsets[runEnd - 1])
      ++runEnd;
    auto from = std::lower_bound(offsets.begin() + ptrdiff_t(run), offsets.begin() + ptrdiff_t(runEnd), w.start);
    for (auto it = from; it != offsets.begin() + ptrdiff_t(runEnd) && *it < end && !m_Stop; ++it)
      hits.emplace_back(*it, lines[size_t(it - offsets.begin())]);
    run = runEnd;
  }
  if (sorted)
    std::sort(hits.begin(), hits.end());
  std::vector<std::pair<int64_t, size_t>> byOffset; // units are counted in file order
  byOffset.reserve(hits.size());
  for (size_t i = 0; i < hits.size(); ++i)
    byOffset.emplace_back(hits[i].first, i);
  std::sort(byOffset.begin(), byOffset.end());
  std::vector<int64_t> positions(hits.size());
  {
    QReadLocker index(&m_Index->LineIndexLock);
    for (const auto& h : byOffset) {
      const int64_t line = hits[h.second].second;
      const int64_t cr = m_Index->Lines.crCount(std::max<int64_t>(line - 1, 0));
      positions[h.second] = units.unitsTo(h.first) + w.base - cr;
    }
  }
  if (fd >= 0)
    ::close(fd);
  for (int64_t p : positions)
    slot.append(int(std::clamp<int64_t>(p, 0, INT32_MAX)));
}

void OccurrenceFilter::onSelectionsFilterRequest(QString FilePath, QStringList TypesList, qlonglong Lower,
                                                 qlonglong Upper, qlonglong MaxBlockCount) {
  m_Stop = false;
  m_Lower = Lower;
  m_Upper = Upper;
  m_MaxBlockCount = MaxBlockCount;
  for (const QString& type : TypesList) {
    if (m_Stop)
      return;
    if (type == QLatin1String("search")) {
      if (!acquire(m_Editor->matchFree()))
        return;
      const int i = m_Editor->nextMatchSlot();
      const Window w = window(FilePath);
      QVector<int>& slot = m_Editor->matchSlot(i);
      slot.resize(0);
      {
        QReadLocker search(&m_Index->SearchLock);
        fill(FilePath, w, m_Index->SearchOffsets, m_Index->SearchLines, slot, true);
      }
      m_Editor->setMatchWriteSlot(i);
      m_Editor->matchReady().release();
      emit MatchFilterFinished();
    } else if (type == QLatin1String("critical")) {
      if (!acquire(m_Editor->criticalFree()))
        return;
      const int i = m_Editor->nextCriticalSlot();
      const Window w = window(FilePath);
      {
        QReadLocker occurrences(&m_Index->OccurrenceLock);
        m_Editor->errorSlot(i).resize(0);
        fill(FilePath, w, m_Index->ErrorOffsets, m_Index->ErrorLines, m_Editor->errorSlot(i), false);
        m_Editor->warnSlot(i).resize(0);
        fill(FilePath, w, m_Index->WarnOffsets, m_Index->WarnLines, m_Editor->warnSlot(i), false);
      }
      m_Editor->setCriticalWriteSlot(i);
      m_Editor->criticalReady().release();
      emit CriticalFilterFinished();
    }
  }
}

void OccurrenceFilter::onSpanSliderAnnotationsUpdateRequest() {
  auto stopped = [this] { return m_Stop.load(); };
  if (m_Slider != nullptr) {
    {
      QReadLocker occurrences(&m_Index->OccurrenceLock);
      QReadLocker marks(&m_Index->OccurrenceMarksLock);
      m_Slider->publishCriticalAnnotations(stopped);
    }
    QReadLocker search(&m_Index->SearchLock);
    QReadLocker marks(&m_Index->SearchMarksLock);
    m_Slider->publishSearchAnnotations(stopped);
  }
  emit SpanSliderAnnotationsUpdated();
}

void OccurrenceFilter::onClearAnnotationsRequest() {
  auto stopped = [this] { return m_Stop.load(); };
  if (m_Slider != nullptr) {
    {
      QWriteLocker marks(&m_Index->OccurrenceMarksLock);
      m_Slider->errorAnnotations.clear();
      m_Slider->warningAnnotations.clear();
      m_Slider->publishCriticalAnnotations(stopped);
    }
    QWriteLocker marks(&m_Index->SearchMarksLock);
    m_Slider->searchAnnotations.clear();
    m_Slider->publishSearchAnnotations(stopped);
  }
  emit SpanSliderAnnotationsUpdated();
  {
    QWriteLocker occurrences(&m_Index->OccurrenceLock);
    m_Index->ErrorOffsets.clear();
    m_Index->WarnOffsets.clear();
    // The line lists go with their offsets: the two stay the same length.
    m_Index->ErrorLines.clear();
    m_Index->WarnLines.clear();
  }
  {
    QWriteLocker search(&m_Index->SearchLock);
    m_Index->SearchOffsets.clear();
    m_Index->SearchLines.clear();
  }
  QString path;
  {
    QReadLocker searchString(&m_Index->SearchStringLock);
    path = m_Index->IndexedFilePath;
  }
  onSelectionsFilterRequest(path, {QStringLiteral("search"), QStringLiteral("critical")}, m_Lower, m_Upper,
                            m_MaxBlockCount);
}
