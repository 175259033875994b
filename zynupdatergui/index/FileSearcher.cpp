#include "FileSearcher.h"

#include "LogScanner.h"
#include "QxtSpanSlider.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using zynindex::PanelFileIndex;

namespace {
constexpr qlonglong kMaxChunk = 64ll << 20;
// The panel asks for chunks of a few kilobytes; a read per chunk cost more
// in system calls than the search itself. Results do not depend on where the
// reads are cut, and a block this size is read and searched in about a
// millisecond, so a stop is still seen at once.
constexpr qlonglong kMinRead = 1ll << 20;
} // namespace

FileSearcher::FileSearcher(PanelFileIndex* index, QxtSpanSlider* slider, QObject* parent)
    : QObject(parent), m_Index(index), m_Slider(slider) {}

void FileSearcher::clearResults(bool publishMarks) {
  QWriteLocker search(&m_Index->SearchLock);
  QWriteLocker marks(&m_Index->SearchMarksLock);
  m_Index->SearchOffsets.clear();
  m_Index->SearchLines.clear();
  if (m_Slider != nullptr) {
    m_Slider->searchAnnotations.clear();
    if (publishMarks)
      m_Slider->publishSearchAnnotations([this] { return m_Stop.load(); });
  }
}

void FileSearcher::publish() {
  if (m_Slider == nullptr)
    return;
  int64_t entries;
  {
    QReadLocker lines(&m_Index->LineIndexLock);
    entries = m_Index->Lines.size();
  }
  QReadLocker search(&m_Index->SearchLock);
  QWriteLocker marks(&m_Index->SearchMarksLock);
  std::vector<int64_t> sorted(m_Index->SearchLines);
  std::sort(sorted.begin(), sorted.end());
  zynindex::FillMarks(m_Slider->searchAnnotations, sorted, entries);
  m_Slider->publishSearchAnnotations([this] { return m_Stop.load(); });
}

void FileSearcher::SearchTextInFile(QString SearchString, QString FilePath, qlonglong ChunkSize, qlonglong,
                                    qlonglong FirstLine) {
  m_Stop = false;
  // Requests come in order: one announced before the last supersede is
  // stale. Checked after the clear, so a supersede that came between still
  // stops this one.
  if (++m_Requests <= m_DropUpTo.load())
    return;
  {
    QWriteLocker searchString(&m_Index->SearchStringLock);
    m_Index->IndexSearchString = SearchString;
  }
  if (SearchString.isEmpty()) {
    clearResults(true);
    emit SearchProcessed(SearchString, 0, 0);
    return;
  }
  const int fd = ::open(QFile::encodeName(FilePath).constData(), O_RDONLY | O_CLOEXEC);
  int64_t size = 0;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    size = st.st_size;
  // The window's first line starts one past the line end before it.
  int64_t first = std::max<qlonglong>(FirstLine, 0), passStart = 0;
  {
    QReadLocker lines(&m_Index->LineIndexLock);
    first = std::min(first, m_Index->Lines.size() - 1);
    passStart = first == 0 ? 0 : std::min(m_Index->Lines[first] + 1, size);
  }
  clearResults(false);
  const int64_t chunk = std::max(kMinRead, std::min(ChunkSize, kMaxChunk));

  struct Pass {
    int64_t begin, end, firstLine;
  };
  std::vector<Pass> passes{{passStart, size, first}};
  if (passStart > 0)
    passes.push_back({0, passStart, 0});
  zynindex::LogScanner scanner;
  scanner.SetFixedWords(false);
  zynindex::ScanOutput out;
  for (Pass& pass : passes) {
    scanner.Reset(SearchString);
    bool final = pass.begin >= pass.end;
    for (int64_t at = pass.begin;;) {
      if (m_Stop) {
        clearResults(true);
        emit SearchProcessed(SearchString, 0, scanner.lineEndCount());
        if (fd >= 0)
          ::close(fd);
        return;
      }
      const int64_t want = std::min(chunk, pass.end - at);
      char* buf = scanner.Prepare(size_t(want));
      int64_t got = 0;
      while (got < want) {
        const ssize_t k = ::pread(fd, buf + got, size_t(want - got), off_t(at + got));
        if (k < 0 && errno == EINTR)
          continue;
        if (k <= 0)
          break;
        got += k;
      }
      if (got < want) // the file shrank: the pass ends at its new size
        pass.end = at + got;
      at += got;
      final = at >= pass.end;
      scanner.Commit(size_t(got), final, out);
      if (!out.searchOffsets.empty()) {
        QWriteLocker search(&m_Index->SearchLock);
        try {
          for (size_t i = 0; i < out.searchOffsets.size(); ++i) {
            m_Index->SearchOffsets.push_back(pass.begin + out.searchOffsets[i]);
            m_Index->SearchLines.push_back(pass.firstLine + out.searchLines[i]);
          }
        } catch (const std::bad_alloc&) {
          m_Index->SearchLines.resize(std::min(m_Index->SearchLines.size(), m_Index->SearchOffsets.size()));
          m_Index->SearchOffsets.resize(m_Index->SearchLines.size());
          qWarning("WARN : Search in %s stopped: out of memory", qPrintable(FilePath));
          m_Stop = true;
        }
      }
      out.clear();
      if (final)
        break;
    }
    publish();
    qlonglong matches;
    {
      QReadLocker search(&m_Index->SearchLock);
      matches = qlonglong(m_Index->SearchOffsets.size());
    }
    emit SearchProcessed(SearchString, matches, scanner.lineEndCount());
  }
  if (fd >= 0)
    ::close(fd);
}
