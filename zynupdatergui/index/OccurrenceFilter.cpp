/*
 * Turns the index's occurrence offsets into lists of document positions and publishes them through
 * slots guarded by pairs of semaphores. A request stores the window, waits for a free slot, plans
 * the window from the line index, fills the slot under the index's read lock, then records the
 * slot number, releases the ready semaphore and emits a signal. Stop flags cut the waits and loops
 * short. Clearing empties marks and lists, then runs a request over the emptied lists.
 */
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
// Waits run in slices of this length, so a stop is noticed after about 20 ms at the latest.
constexpr int kWaitSliceMs = 20;
} // namespace

OccurrenceFilter::OccurrenceFilter(PanelFileIndex* index, Editor* editor, QxtSpanSlider* slider, QObject* parent)
    : QObject(parent), m_Index(index), m_Editor(editor), m_Slider(slider) {}

// The file size is read before the lock is taken, so LineIndexLock covers only the planning. The
// bounds come from the members that the last request stored.
zynindex::WindowPlan OccurrenceFilter::window(const QString& path) const {
  const int64_t size = QFileInfo(path).size();
  QReadLocker lines(&m_Index->LineIndexLock);
  return zynindex::PlanWindow(m_Index->Lines, m_Lower, m_Upper, m_MaxBlockCount, size, m_LineCap);
}

// The flags are looked at only after a slice has timed out: a permit that is free at once is taken
// even with a stop set. After true the caller owes a release of the matching ready semaphore.
bool OccurrenceFilter::acquire(QSemaphore& free) {
  while (!free.tryAcquire(1, kWaitSliceMs))
    if (m_Stop || m_ShutDown)
      return false;
  return true;
}

void OccurrenceFilter::fill(const QString& path, const zynindex::WindowPlan& w, const std::vector<int64_t>& offsets,
                            const std::vector<int64_t>& lines, QVector<int>& slot, bool sorted) {
  if (w.empty())
    return;
  // A search that wrapped around stores two ascending runs: search each.
  std::vector<std::pair<int64_t, int64_t>> hits; // offset, line
  // Bounds both lists, since an offset's index is also used to read its line.
  const size_t count = std::min(offsets.size(), lines.size());
  size_t run = 0;
  while (run < count && !m_Stop) {
    // Example: offsets 500, 900, 100, 300 with a window of 200 to 600 give the runs 500, 900 and
    // 100, 300. The hits are 500 and 300, which sorting turns into 300, 500.
    size_t runEnd = run + 1;
    while (runEnd < count && offsets[runEnd] >= offsets[runEnd - 1])
      ++runEnd;
    // A binary search needs ascending input, which holds only inside one run. The window's start
    // is included, its end is not.
    auto from = std::lower_bound(offsets.begin() + ptrdiff_t(run), offsets.begin() + ptrdiff_t(runEnd), w.start);
    for (auto it = from; it != offsets.begin() + ptrdiff_t(runEnd) && *it < w.end && !m_Stop; ++it)
      hits.emplace_back(*it, lines[size_t(it - offsets.begin())]);
    run = runEnd;
  }
  if (sorted)
    std::sort(hits.begin(), hits.end());
  // Positions are counted in file order, as the panel lays the window out.
  std::vector<std::pair<int64_t, size_t>> byOffset;
  // Pairs each offset with its place in hits, so positions are computed in ascending order but
  // stored in the order of hits. A place not reached because of a stop keeps -1 and is dropped
  // below.
  byOffset.reserve(hits.size());
  for (size_t i = 0; i < hits.size(); ++i)
    byOffset.emplace_back(hits[i].first, i);
  std::sort(byOffset.begin(), byOffset.end());
  std::vector<int64_t> positions(hits.size(), -1);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  {
    // The inner scope ends the life of units before the descriptor it was given is closed.
    zynindex::WindowPositions units(fd, w);
    for (const auto& h : byOffset) {
      if (m_Stop)
        break;
      positions[h.second] = units.positionOf(h.first, hits[h.second].second);
    }
  }
  if (fd >= 0)
    ::close(fd);
  // Slots hold int, so a position beyond INT32_MAX is clamped to it.
  for (int64_t p : positions)
    if (p >= 0) // past a cut the view does not show it
      slot.append(int(std::min<int64_t>(p, INT32_MAX)));
}

void OccurrenceFilter::onSelectionsFilterRequest(QString FilePath, QStringList TypesList, qlonglong Lower,
                                                 qlonglong Upper, qlonglong MaxBlockCount, qlonglong LineCap) {
  if (m_ShutDown)
    return;
  // Lifts the stop of an earlier request. A wait still ends after shutDown, because acquire tests
  // m_ShutDown as well.
  m_Stop = false;
  m_Lower = Lower;
  m_Upper = Upper;
  m_MaxBlockCount = MaxBlockCount;
  m_LineCap = LineCap;
  for (const QString& type : TypesList) {
    if (m_Stop)
      return;
    if (type == QLatin1String("search")) {
      if (!acquire(m_Editor->matchFree()))
        return;
      const int i = m_Editor->nextMatchSlot();
      // Planned before SearchLock is taken, so LineIndexLock is not held together with it here.
      const zynindex::WindowPlan w = window(FilePath);
      QVector<int>& slot = m_Editor->matchSlot(i);
      slot.resize(0);
      {
        QReadLocker search(&m_Index->SearchLock);
        fill(FilePath, w, m_Index->SearchOffsets, m_Index->SearchLines, slot, true);
      }
      // The slot number is stored before the ready permit is released, so whoever gets the permit
      // finds the new number.
      m_Editor->setMatchWriteSlot(i);
      m_Editor->matchReady().release();
      emit MatchFilterFinished();
    } else if (type == QLatin1String("critical")) {
      if (!acquire(m_Editor->criticalFree()))
        return;
      const int i = m_Editor->nextCriticalSlot();
      const zynindex::WindowPlan w = window(FilePath);
      {
        // Errors and warnings are filled under one lock and share one slot number, so both lists
        // come from the same state of the index.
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
  // A request of its own, as a selections request is: the stop of an
  // earlier run (a file opened just before) must not drop it, else marks
  // published while the slider had no height stay on its first row.
  if (m_ShutDown)
    return;
  m_Stop = false;
  auto stopped = [this] { return m_Stop.load(); };
  if (m_Slider != nullptr) {
    {
      // Data lock first, marks lock second, as the index orders them; this block gives both back
      // before the search pair is taken.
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
  // A direct call with the last request's window: the lists are now empty, so empty slots are
  // published.
  onSelectionsFilterRequest(path, {QStringLiteral("search"), QStringLiteral("critical")}, m_Lower, m_Upper,
                            m_MaxBlockCount, m_LineCap);
}
