/*
 * Fills one panel's shared index, the line ends, the "ERROR:", warning and search occurrences and
 * the slider marks, from two sources: a file read in chunks and console text that arrives piece by
 * piece. Both pass through a LogScanner into store(), and publishMarks() then turns the stored
 * lines into slider marks. Console text is also written to the log file and watched for a start
 * and an end phrase. The index is shared with other threads under its read-write locks, while
 * requests are cancelled through atomic counters that a running pass checks between chunks.
 */
#include "FileReaderWriter.h"

#include "QxtSpanSlider.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

using zynindex::PanelFileIndex;
using zynindex::ScanOutput;

namespace {

// A chunk read is bounded however large the caller's request.
constexpr qlonglong kMaxChunk = 64ll << 20;

} // namespace

// Keeps the match going without rereading earlier text: the matched characters are known to equal
// the phrase's own beginning. With phrase "aab", matched 2 and c 'a', the text seen is "aaa"; its
// end "aa" is still a prefix, so the result is 2 and a following 'b' completes the phrase.
int AdvancePhrase(const QString& phrase, int matched, QChar c) {
  if (matched < phrase.size() && phrase[matched] == c)
    return matched + 1;
  if (matched == 0)
    return 0;
  // The breaking character is tried again: a shorter prefix may end at it.
  const QString seen = phrase.left(matched) + c;
  // Runs from the longest candidate down, so the first hit is the longest. The cap at size - 1
  // keeps the prefix inside the phrase even if matched comes from a longer phrase that was
  // replaced between two texts.
  for (int k = std::min(matched, int(phrase.size()) - 1); k > 0; --k)
    if (seen.endsWith(QStringRef(&phrase, 0, k)))
      return k;
  return 0;
}

FileReaderWriter::FileReaderWriter(PanelFileIndex* index, QxtSpanSlider* slider, QObject* parent)
    : QObject(parent), m_Index(index), m_Slider(slider), m_Clock(&zynmon::SystemClock()) {
  QWriteLocker lines(&m_Index->LineIndexLock);
  m_Index->Lines.reset();
}

FileReaderWriter::~FileReaderWriter() = default;

void FileReaderWriter::stopTimers() {
  if (m_PublishTimer)
    m_PublishTimer->stop();
}

void FileReaderWriter::setCapturePhrases(const QString& start, const QString& end) {
  QMutexLocker lock(&m_PhraseMutex);
  m_PhraseStart = start;
  m_PhraseEnd = end;
}

// Nothing sets m_Stopping back, so later IndexFile and AppendFile calls return at once. A run
// under way ends at its next check between chunks.
void FileReaderWriter::stop() {
  m_Stopping = true;
  ++m_Generation;
}

// Returns false once memory runs out; what was stored until then stays usable. A failure also
// skips the lists that follow it.
bool FileReaderWriter::store(const ScanOutput& out) {
  PanelFileIndex& x = *m_Index;
  // Line ends first: a reader that finds an occurrence finds its line.
  try {
    QWriteLocker lines(&x.LineIndexLock);
    x.Lines.append(out.lineEnds, out.crLines);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // On a failed append the pair is cut back to the entries both hold.
  auto add = [](std::vector<int64_t>& offsets, std::vector<int64_t>& lines, const std::vector<int64_t>& o,
                const std::vector<int64_t>& l) {
    const bool ok = zynindex::AppendAll(offsets, o) && zynindex::AppendAll(lines, l);
    // Entry i of both vectors describes the same occurrence. If 10 offsets but only 7 lines were
    // kept, both are cut to 7.
    const size_t n = std::min(offsets.size(), lines.size());
    offsets.resize(n);
    lines.resize(n);
    return ok;
  };
  bool ok;
  {
    QWriteLocker occurrences(&x.OccurrenceLock);
    ok = add(x.ErrorOffsets, x.ErrorLines, out.errorOffsets, out.errorLines) &&
         add(x.WarnOffsets, x.WarnLines, out.warnOffsets, out.warnLines);
  }
  if (ok && !out.searchOffsets.empty()) {
    QWriteLocker search(&x.SearchLock);
    ok = add(x.SearchOffsets, x.SearchLines, out.searchOffsets, out.searchLines);
  }
  return ok;
}

// Returns true only if both groups of marks went out, whereas *published is true if at least one
// did. A caller can thus announce a partial publication and still try again.
bool FileReaderWriter::publishMarks(const std::function<bool()>& stopped, bool* published) {
  if (published != nullptr)
    *published = false;
  if (m_Slider == nullptr)
    return true;
  PanelFileIndex& x = *m_Index;
  int64_t entries;
  {
    QReadLocker lines(&x.LineIndexLock);
    entries = x.Lines.size();
  }
  bool critical, search;
  {
    QReadLocker occurrences(&x.OccurrenceLock);
    QWriteLocker marks(&x.OccurrenceMarksLock);
    zynindex::FillMarks(m_Slider->errorAnnotations, x.ErrorLines, entries);
    zynindex::FillMarks(m_Slider->warningAnnotations, x.WarnLines, entries);
    critical = m_Slider->publishCriticalAnnotations(stopped);
  }
  {
    QReadLocker occurrences(&x.SearchLock);
    QWriteLocker marks(&x.SearchMarksLock);
    // FileSearcher stores the matches from the window to the end before those above it, so the
    // lines may run 510, 700, 20. A copy is sorted, because SearchLines must stay paired with
    // SearchOffsets.
    std::vector<int64_t> sorted(x.SearchLines);
    std::sort(sorted.begin(), sorted.end());
    zynindex::FillMarks(m_Slider->searchAnnotations, sorted, entries);
    search = m_Slider->publishSearchAnnotations(stopped);
  }
  if (published != nullptr)
    *published = critical || search;
  return critical && search;
}

void FileReaderWriter::IndexFile(QString SearchString, QString FilePath, qlonglong ChunkSize, qlonglong MaxBlockCount) {
  // Requests come in order: one announced before the last supersede is
  // stale. The generation is taken first, so a supersede after the check
  // ends the run.
  const uint64_t generation = m_Generation.load();
  // The count rises for dropped requests too, to stay in step with m_Announced. With three
  // requests announced before a supersede and one after it, m_DropUpTo is 3: calls 1 to 3 return
  // here and call 4 runs.
  if (++m_Requests <= m_DropUpTo.load() || m_Stopping)
    return;
  auto ended = [this, generation] { return m_Stopping || m_Generation.load() != generation; };
  PanelFileIndex& x = *m_Index;
  {
    // The locks are held together until the new path and search text are set, so no reader gets in
    // between the clearing of the old entries and the change of file.
    QWriteLocker occurrences(&x.OccurrenceLock);
    QWriteLocker occurrenceMarks(&x.OccurrenceMarksLock);
    QWriteLocker search(&x.SearchLock);
    QWriteLocker searchMarks(&x.SearchMarksLock);
    QWriteLocker searchString(&x.SearchStringLock);
    QWriteLocker lines(&x.LineIndexLock);
    x.ErrorOffsets.clear();
    x.ErrorLines.clear();
    x.WarnOffsets.clear();
    x.WarnLines.clear();
    x.SearchOffsets.clear();
    x.SearchLines.clear();
    x.Lines.reset();
    x.IndexedFilePath = FilePath;
    x.IndexSearchString = SearchString;
  }
  // At least 1: with a chunk of 0, base would never advance and the loop would not end.
  const int64_t chunk = std::max<qlonglong>(1, std::min(ChunkSize, kMaxChunk));
  const int64_t firstReport = std::max<qlonglong>(MaxBlockCount, 0) + 1;
  const int fd = ::open(QFile::encodeName(FilePath).constData(), O_RDONLY | O_CLOEXEC);
  int64_t size = 0;
  struct stat st;
  // A file that cannot be opened or is not a regular one keeps size 0. The loop then makes one
  // pass without a pread, and the run ends as for an empty file.
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    size = st.st_size;

  zynindex::LogScanner scanner;
  scanner.Reset(SearchString);
  ScanOutput out;
  bool reported = false;
  int64_t lastReport = 0;
  bool final = false;
  for (int64_t base = 0; !final;) {
    if (ended()) {
      if (fd >= 0)
        ::close(fd);
      return;
    }
    const int64_t want = std::min(chunk, size - base);
    char* buf = scanner.Prepare(size_t(want));
    int64_t got = 0;
    while (got < want) {
      const ssize_t k = ::pread(fd, buf + got, size_t(want - got), off_t(base + got));
      if (k < 0 && errno == EINTR)
        continue;
      if (k <= 0)
        break;
      got += k;
    }
    // A file that shrank under the run ends at its new size.
    if (got < want)
      size = base + got;
    base += got;
    final = base >= size;
    scanner.Commit(size_t(got), final, out);
    // Running out of memory ends the reading but not the run: the marks and the closing
    // FileIndexed still go out for what was scanned.
    if (!store(out)) {
      qWarning("WARN : File index of %s stopped at line %lld: out of memory", qPrintable(FilePath),
               static_cast<long long>(scanner.lineEndCount()));
      final = true;
    }
    out.clear();
    if (final)
      break;
    const int64_t entries = scanner.lineEndCount() + 1;
    const int64_t now = m_Clock->NowMs();
    // The first report waits until more than MaxBlockCount entries exist, 4001 for a count of
    // 4000; later ones come at least m_PublishMs apart.
    if ((!reported && entries >= firstReport) || (reported && now - lastReport >= m_PublishMs)) {
      reported = true;
      lastReport = now;
      // Never waits for the GUI: with no slot free, the marks go with the
      // next report. A busy GUI thread held the run up to a second.
      publishMarks([] { return true; });
      // The entry behind the last line end may still be growing, so it is left out here. With 10
      // line ends this reports 10, the closing report 11.
      emit FileIndexed(FilePath, entries - 1);
    }
  }
  if (fd >= 0)
    ::close(fd);
  // If the marks could not be published because the run was stopped or superseded, no closing
  // FileIndexed is sent for it.
  if (!publishMarks(ended))
    return;
  emit FileIndexed(FilePath, scanner.lineEndCount() + 1);
}

void FileReaderWriter::startNewLog(const QString& path) {
  PanelFileIndex& x = *m_Index;
  {
    QWriteLocker occurrences(&x.OccurrenceLock);
    QWriteLocker occurrenceMarks(&x.OccurrenceMarksLock);
    QWriteLocker search(&x.SearchLock);
    QWriteLocker searchMarks(&x.SearchMarksLock);
    QWriteLocker searchString(&x.SearchStringLock);
    QWriteLocker lines(&x.LineIndexLock);
    x.ErrorOffsets.clear();
    x.ErrorLines.clear();
    x.WarnOffsets.clear();
    x.WarnLines.clear();
    x.SearchOffsets.clear();
    x.SearchLines.clear();
    x.Lines.reset();
    x.IndexedFilePath = path;
    // Taken under the same lock as the reset, so the append scanner starts with the search text
    // that the emptied index carries.
    m_AppendSearch = x.IndexSearchString;
  }
  m_LogPath = path;
  m_AppendedLength = 0;
  m_AppendScanner.Reset(m_AppendSearch);
  m_Capturing = false;
  m_StartMatched = m_EndMatched = 0;
  m_Captured.clear();
  m_OutOfMemory = false;
  m_Log.close();
  const QFileInfo info(path);
  removeOldMonitorLogs(info.absolutePath(), info.fileName().right(4));
}

void FileReaderWriter::AppendFile(QString FilePath, QString text) {
  if (m_Stopping)
    return;
  bool newLog;
  {
    QReadLocker searchString(&m_Index->SearchStringLock);
    // IndexFile may have filled the index from another file since the last text; the log then
    // starts afresh even though its own path is unchanged.
    newLog = FilePath != m_LogPath || FilePath != m_Index->IndexedFilePath;
  }
  if (newLog)
    startNewLog(FilePath);
  capturePhrases(text);

  const QByteArray bytes = text.toUtf8();
  {
    // Held over scan and store. FileSearcher changes the text under the write lock and clears the
    // matches afterwards, so matches of the old text are stored before that clear and cannot turn
    // up among the new ones.
    QReadLocker searchString(&m_Index->SearchStringLock);
    if (m_Index->IndexSearchString != m_AppendSearch) {
      m_AppendSearch = m_Index->IndexSearchString;
      m_AppendScanner.SetSearchText(m_AppendSearch);
    }
    m_AppendScanner.Feed(bytes.constData(), size_t(bytes.size()), false, m_Out);
    // After one failure no further text is stored until startNewLog, since later entries would
    // follow a gap.
    if (!m_OutOfMemory && !store(m_Out)) {
      m_OutOfMemory = true;
      qWarning("WARN : File index of %s stopped at line %lld: out of memory", qPrintable(FilePath),
               static_cast<long long>(m_AppendScanner.lineEndCount()));
    }
    m_Out.clear();
  }
  m_AppendedLength += bytes.size();

  // A console that keeps no log (none could be chosen) only shows its text.
  if (!m_Log.isOpen() && !FilePath.isEmpty()) {
    m_Log.setFileName(FilePath);
    m_Log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
  }
  if (m_Log.isOpen() && m_Log.write(bytes) == bytes.size()) {
    qlonglong entries;
    {
      QReadLocker lines(&m_Index->LineIndexLock);
      entries = m_Index->Lines.size();
    }
    emit FileAppended(entries);
  } else {
    m_Log.close(); // tried again with the next text
  }
  publishAppendMarks();
}

void FileReaderWriter::publishAppendMarks() {
  const int64_t now = m_Clock->NowMs();
  auto later = [this](int64_t ms) {
    // Created on first use, in the thread that runs the slots, as a QTimer must be started and
    // stopped in its own thread.
    if (m_PublishTimer == nullptr) {
      m_PublishTimer = new QTimer(this);
      m_PublishTimer->setSingleShot(true);
      connect(m_PublishTimer, &QTimer::timeout, this, &FileReaderWriter::publishAppendMarks);
    }
    // A running timer keeps its deadline, so a steady flow of texts cannot put the marks off
    // forever.
    if (!m_PublishTimer->isActive())
      m_PublishTimer->start(int(std::max<int64_t>(ms, 1)));
  };
  // With an interval of 200 ms and the last attempt at 1000, a call at 1050 sets the timer to 150
  // ms.
  if (m_Published && now < m_LastPublishMs + m_PublishMs) {
    later(m_LastPublishMs + m_PublishMs - now);
    return;
  }
  m_Published = true;
  m_LastPublishMs = now;
  // Never wait for the GUI here: with no slot free, try again later. Any
  // publication made is announced, so that the GUI takes it.
  bool published = false;
  if (!publishMarks([] { return true; }, &published))
    later(m_PublishMs);
  if (published || m_Slider == nullptr)
    emit SpanSliderAnnotationsUpdated();
}

// The match state lives in members, so a phrase may be split across texts. With start "WARN:" and
// end "?", the text "xWARN: go?" emits "WARN: go?", both phrases included.
void FileReaderWriter::capturePhrases(const QString& text) {
  QString start, end;
  {
    QMutexLocker lock(&m_PhraseMutex);
    start = m_PhraseStart;
    end = m_PhraseEnd;
  }
  if (start.isEmpty() || end.isEmpty())
    return;
  for (const QChar c : text) {
    if (m_Capturing) {
      m_Captured += c;
      m_EndMatched = AdvancePhrase(end, m_EndMatched, c);
      if (m_EndMatched == end.size()) {
        emit PhraseCaptured(m_Captured);
        m_Capturing = false;
        m_Captured.clear();
        m_EndMatched = 0;
        m_StartMatched = 0;
        // The character that completes the end phrase is not also tried as the beginning of a
        // start phrase.
        continue;
      }
    }
    m_StartMatched = AdvancePhrase(start, m_StartMatched, c);
    if (m_StartMatched == start.size()) {
      // A new warning restarts the capture: one without a question never
      // swallows the next prompt.
      m_Captured = start;
      m_Capturing = true;
      m_StartMatched = 0;
      m_EndMatched = 0;
    } else if (m_Capturing && m_Captured.size() > kMaxCaptureChars) {
      m_Capturing = false;
      m_Captured.clear();
      m_EndMatched = 0;
    }
  }
}

void FileReaderWriter::removeOldMonitorLogs(const QString& folder, const QString& suffix) {
  // Only names this program writes: "zynmon_" and its time stamp.
  static const QRegularExpression own(
      QStringLiteral("^zynmon_\\d{4}-\\d{2}-\\d{2}-\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}"));
  const QDir dir(folder);
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
  int kept = 0;
  for (const QFileInfo& info : entries) {
    const QString name = info.fileName();
    const QRegularExpressionMatch m = own.match(name);
    // What follows the stamp must be exactly the new log's last four characters, so a name with
    // anything in between is left alone.
    if (!m.hasMatch() || name.mid(m.capturedEnd()) != suffix)
      continue;
    // QDir::Time lists the newest first, so the files past the first kKeptMonitorLogs are the
    // oldest: of 25 matching logs, 5 are removed.
    if (++kept > kKeptMonitorLogs)
      QFile::remove(info.absoluteFilePath());
  }
}
