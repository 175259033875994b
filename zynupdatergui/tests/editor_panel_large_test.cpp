// The editor panel over large and changing files: a sparse 5 GiB file with
// lines past 2^31 and 2^32 and lines of gigabytes, files truncated while
// shown and while indexed, and a panel closed, or given another file, while
// it indexes 5 GiB, with the GUI thread's timer ticking throughout.
#include <MonitorTestSupport.h>
#include <PanelTestSupport.h>

#include <console/EditorPanel.h>
#include <index/FileReaderWriter.h>
#include <index/QxtSpanSlider.h>
#include <index/WindowLines.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace {

using zyntest::NewPanel;
using zyntest::NumberedLines;
using zyntest::ShowSpan;

constexpr int64_t k2G = int64_t(1) << 31;
constexpr int64_t k4G = int64_t(1) << 32;
constexpr int64_t kSize = int64_t(5) << 30;
constexpr int64_t k100M = int64_t(100) << 20;
// A panel that stops its workers first closes, and takes a new file, within
// this, however much of a file is left to index.
constexpr int kStopBoundMs = 2000;

bool PutAt(int fd, int64_t offset, const QByteArray& bytes) {
  return ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) == bytes.size();
}

// Line 1 "first line"; line 2 2 GiB of zero bytes; line 3 an error past
// 2^31; line 4 2 GiB of zero bytes; line 5 a warning past 2^32; line 6 a
// line of 100 MiB; line 7 the rest up to "end of file"; line 8 empty.
struct SparseFile {
  QString path;
  int64_t error = k2G + 100, warning = k4G + 100, hundred = 0;
  bool make(const QString& p) {
    path = p;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
      return false;
    hundred = warning + 21;
    const bool ok = ::ftruncate(fd, kSize) == 0 && PutAt(fd, 0, "first line\n") &&
                    PutAt(fd, error, "\nERROR: beyond 2 GiB\n") && PutAt(fd, warning, "\nWARN : beyond 4 GiB\n") &&
                    PutAt(fd, hundred + k100M, "\n") && PutAt(fd, kSize - 12, "end of file\n");
    ::close(fd);
    return ok;
  }
};


bool Indexed(EditorPanel& p, const QString& path, int entries) {
  return p.editor()->filePath() == path && p.spanSlider()->maximum() == entries &&
         p.findChild<QLabel*>("infoLabel")->text().isEmpty();
}


// Waits until the reader-writer has served every request sent before.
void WaitWorkerIdle(EditorPanel& p) {
  std::atomic<bool> idle{false};
  QMetaObject::invokeMethod(p.readerWriter(), [&idle] { idle = true; }, Qt::QueuedConnection);
  QTRY_VERIFY_WITH_TIMEOUT(idle.load(), zyntest::kHungMs * 10);
}


// Counts the GUI thread's timer ticks and their longest gap.
struct Ticker {
  QTimer timer;
  QElapsedTimer since;
  qint64 longest = 0;
  int ticks = 0;
  Ticker() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      longest = std::max(longest, since.restart());
      ++ticks;
    });
    since.start();
    timer.start();
  }
  void waitTicks(int n) {
    const int until = ticks + n;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= until, zyntest::kHungMs);
  }
};

} // namespace

class EditorPanelLargeTest : public QObject {
  Q_OBJECT
private slots:
  void sparseFileBeyondFourGiB();
  void truncatedWhileShown_data();
  void truncatedWhileShown();
  void truncatedWhileIndexed();
  void closeAndReopenWhileIndexing();
};

void EditorPanelLargeTest::sparseFileBeyondFourGiB() {
  QTemporaryDir dir;
  SparseFile f;
  QVERIFY(f.make(dir.filePath("sparse.bin")));
  auto p = NewPanel();
  p->openFile(f.path);
  QTRY_VERIFY_WITH_TIMEOUT(Indexed(*p, f.path, 8), zyntest::kHungMs * 10);
  const zynindex::PanelFileIndex& x = p->fileIndex();
  QCOMPARE(x.ErrorOffsets, std::vector<int64_t>{f.error + 1});
  QCOMPARE(x.ErrorLines, std::vector<int64_t>{3});
  QCOMPARE(x.WarnOffsets, std::vector<int64_t>{f.warning + 1});
  QCOMPARE(x.WarnLines, std::vector<int64_t>{5});

  // The whole file in one window: the gigabyte lines cut, the window bounded.
  Editor* e = p->editor();
  QVERIFY(p->windowCut());
  QVERIFY(e->toPlainText().size() <= zynindex::kMaxWindowBytes);
  const QString cut = QString(int(zynindex::kMaxLineBytes), ' ') + QChar(zynindex::kCutMark);
  const QStringList lines = e->toPlainText().split('\n');
  QCOMPARE(lines, (QStringList{"first line", cut, "ERROR: beyond 2 GiB", cut, "WARN : beyond 4 GiB", cut,
                                cut, ""}));
  // The error mark falls on the error as the view shows it.
  QTRY_VERIFY_WITH_TIMEOUT(!e->errorSlot(e->criticalReadSlot()).isEmpty(), zyntest::kHungMs);
  QCOMPARE(e->toPlainText().mid(e->errorSlot(e->criticalReadSlot()).at(0), 6), QString("ERROR:"));

  struct Row {
    int lower;
    int64_t offset;
    QString text;
  };
  for (const Row& r : {Row{2, f.error + 1, "ERROR: beyond 2 GiB"}, Row{4, f.warning + 1, "WARN : beyond 4 GiB"},
                       Row{5, f.hundred, cut}}) {
    ShowSpan(*p, r.lower, r.lower + 1);
    QCOMPARE(e->toPlainText(), r.text);
    QCOMPARE(p->windowOffset(), r.offset);
  }
  QCOMPARE(p->windowLength(), k100M); // the line is read only as far as it is shown
  QVERIFY(p->windowCut());
}

void EditorPanelLargeTest::truncatedWhileShown_data() {
  QTest::addColumn<int>("lower");
  QTest::addColumn<int>("upper");
  QTest::addColumn<int>("keep");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::newRow("the window partly left") << 6000 << 10000 << 8000 << "line 6001" << "line 8000";
  QTest::newRow("the window gone") << 6000 << 10000 << 100 << "line 1" << "line 100";
  QTest::newRow("past the index, gone") << 9990 << 10001 << 100 << "line 1" << "line 100";
}

void EditorPanelLargeTest::truncatedWhileShown() {
  QFETCH(int, lower);
  QFETCH(int, upper);
  QFETCH(int, keep);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QTemporaryDir dir;
  const QString path = dir.filePath("t.log");
  {
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(NumberedLines(10000));
  }
  auto p = NewPanel();
  p->openFile(path);
  QTRY_VERIFY_WITH_TIMEOUT(Indexed(*p, path, 10001), zyntest::kHungMs);
  ShowSpan(*p, lower, upper);
  QCOMPARE(p->editor()->document()->firstBlock().text(), QString("line %1").arg(lower + 1));
  QVERIFY(::truncate(QFile::encodeName(path).constData(), NumberedLines(keep).size()) == 0);
  ShowSpan(*p, lower, upper);
  QStringList shown = p->editor()->toPlainText().split('\n');
  if (shown.last().isEmpty())
    shown.removeLast();
  QCOMPARE(shown.first(), first);
  QCOMPARE(shown.last(), last);
}

void EditorPanelLargeTest::truncatedWhileIndexed() {
  QTemporaryDir dir;
  const QString path = dir.filePath("growing.log");
  const QByteArray head = NumberedLines(20000);
  {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QVERIFY(PutAt(fd, 0, head) && ::ftruncate(fd, kSize) == 0);
    ::close(fd);
  }
  auto p = NewPanel();
  p->openFile(path);
  // The first report comes after the first chunk, with gigabytes to go.
  QTRY_VERIFY_WITH_TIMEOUT(p->spanSlider()->maximum() >= 4000, zyntest::kHungMs);
  const int cutAt = head.indexOf("line 90\n") + 3;
  QVERIFY(::truncate(QFile::encodeName(path).constData(), cutAt) == 0);
  WaitWorkerIdle(*p);
  ShowSpan(*p, 0, 4000);
  QCOMPARE(p->editor()->toPlainText().toUtf8(), head.left(cutAt));
}

void EditorPanelLargeTest::closeAndReopenWhileIndexing() {
  QTemporaryDir dir;
  const QString big = dir.filePath("big.bin"), small = dir.filePath("small.log");
  {
    const int fd = ::open(QFile::encodeName(big).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QVERIFY(PutAt(fd, 0, "first\n") && ::ftruncate(fd, kSize) == 0);
    ::close(fd);
    QFile s(small);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("small one\nsmall two\n");
  }
  Ticker ticker;
  auto p = NewPanel();
  p->openFile(big);
  ticker.waitTicks(5);
  QElapsedTimer t;
  t.start();
  p->openFile(small);
  QTRY_VERIFY_WITH_TIMEOUT(Indexed(*p, small, 3), zyntest::kHungMs);
  QVERIFY2(t.elapsed() < kStopBoundMs, qPrintable(QString("new file after %1 ms").arg(t.elapsed())));
  QCOMPARE(p->editor()->toPlainText(), QString("small one\nsmall two\n"));

  p->openFile(big);
  ticker.waitTicks(5);
  t.restart();
  p.reset();
  QVERIFY2(t.elapsed() < kStopBoundMs, qPrintable(QString("closed after %1 ms").arg(t.elapsed())));
  ticker.waitTicks(5);
  QVERIFY2(ticker.longest < kStopBoundMs, qPrintable(QString("GUI stalled %1 ms").arg(ticker.longest)));
}

QTEST_MAIN(EditorPanelLargeTest)
#include "editor_panel_large_test.moc"
