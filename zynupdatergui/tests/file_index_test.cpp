// The panel file index: the scanner against a naive recount at every cut,
// indexing of files (line ends, two-byte pairs, progress, offsets past
// 4 GiB, stop, truncation), appending console text with phrase capture
// and the pruning of old monitor logs.
#include <index/FileReaderWriter.h>
#include <index/LogScanner.h>
#include <index/PanelFileIndex.h>
#include <index/QxtSpanSlider.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <vector>

using zynindex::LogScanner;
using zynindex::ScanOutput;

namespace {

// Holds one tally of a text, filled by Naive and by Scan so the two can be compared field by
// field. The ends are byte offsets of the last byte of each line end, which is the '\n' where a
// '\r' comes before it. Line numbers start at 1, and crLines holds the numbers of the lines closed
// by such a pair.
struct Counts {
  std::vector<int64_t> ends, crLines, errors, errorLines, warns, warnLines;
  int64_t matches = 0;
};

// Line by line, as a reader of the file would count.
Counts Naive(const QByteArray& b, const QString& search) {
  Counts c;
  int64_t lineStart = 0;
  // Takes one line without its line end. The number comes from the ends found so far plus one, so
  // the call must come before this line's end is pushed, or hits would be booked one line too far
  // down.
  auto line = [&](int64_t end) {
    const QByteArray text = b.mid(int(lineStart), int(end - lineStart));
    const int64_t number = int64_t(c.ends.size()) + 1;
    // The match is exact in case and resumes six bytes on, past the word just found. In
    // "ERROR:ERROR: WARN :x" this gives errors at 0 and 6, and the loop below gives a warning at
    // 13.
    for (int i = text.indexOf("ERROR:"); i >= 0; i = text.indexOf("ERROR:", i + 6)) {
      c.errors.push_back(lineStart + i);
      c.errorLines.push_back(number);
    }
    for (int i = text.indexOf("WARN :"); i >= 0; i = text.indexOf("WARN :", i + 6)) {
      c.warns.push_back(lineStart + i);
      c.warnLines.push_back(number);
    }
    if (!search.isEmpty()) {
      // The phrase search stops at the first zero byte of a line, while the two fixed words above
      // are looked for in the whole line. With "abc\0abc\nabc" and the phrase "ABC" the count is
      // 2, one for each line.
      const int zero = text.indexOf('\0');
      const QString s = QString::fromUtf8(zero >= 0 ? text.left(zero) : text);
      // Runs on decoded text, so letters outside ASCII fold as well. Matches do not overlap: "aa"
      // is found twice in "aaaa" and once in "aaa".
      for (int i = s.indexOf(search, 0, Qt::CaseInsensitive); i >= 0;
           i = s.indexOf(search, i + search.size(), Qt::CaseInsensitive))
        ++c.matches;
    }
  };
  for (int64_t i = 0; i < b.size(); ++i) {
    // A '\r' on its own closes a line just as '\n' does.
    if (b[int(i)] != '\n' && b[int(i)] != '\r')
      continue;
    line(i);
    // The bounds test comes before the look at the next byte, so a '\r' as the very last byte
    // counts as a lone one.
    const bool pair = b[int(i)] == '\r' && i + 1 < b.size() && b[int(i + 1)] == '\n';
    if (pair)
      ++i;
    // For a pair, i already stands on the '\n', so the pair gives a single end.
    c.ends.push_back(i);
    // Pushed after the end, so the size is now the number of the line just closed.
    if (pair)
      c.crLines.push_back(int64_t(c.ends.size()));
    lineStart = i + 1;
  }
  // What follows the last line end is searched too, even when it is empty, but it adds no end.
  line(b.size());
  return c;
}

// Runs the scanner over the same bytes in pieces of cut bytes. The output is not cleared between
// pieces, so this relies on Feed adding to what is there. The cut must be at least 1 or the loop
// would not advance.
Counts Scan(const QByteArray& b, const QString& search, int cut) {
  LogScanner s;
  s.Reset(search);
  ScanOutput out;
  // The second condition lets empty input through once, so the scanner still gets a final Feed,
  // with zero bytes.
  for (int at = 0; at < b.size() || at == 0; at += cut) {
    const int n = std::min(cut, int(b.size()) - at);
    // The third argument is true only for the piece that reaches the end of the bytes, which tells
    // the scanner that no more text can complete a match or a pair.
    s.Feed(b.constData() + at, size_t(std::max(n, 0)), at + n >= b.size(), out);
    if (at + n >= b.size())
      break;
  }
  Counts c;
  c.ends = out.lineEnds;
  c.crLines = out.crLines;
  c.errors = out.errorOffsets;
  c.errorLines = out.errorLines;
  c.warns = out.warnOffsets;
  c.warnLines = out.warnLines;
  // Only the number of phrase matches is kept here, since Naive counts in decoded characters and
  // has no byte offsets for them. searchOffsetsAndLines checks where they start.
  c.matches = int64_t(out.searchOffsets.size());
  return c;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Replaces the file's content. The file closes when f goes out of scope, so the bytes are written
// out before the caller starts indexing. A failed open marks the test as failed but returns only
// from this helper.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

} // namespace

// The tests call the scanner and FileReaderWriter directly on the test's own thread. Signals
// therefore reach the spies during the call, and their counts can be checked right after it
// without waiting.
class FileIndexTest : public QObject {
  Q_OBJECT
private slots:
  void scannerCountsDoNotDependOnCuts_data();
  void scannerCountsDoNotDependOnCuts();
  void searchOffsetsAndLines_data();
  void searchOffsetsAndLines();
  void indexesFiles_data();
  void indexesFiles();
  void firstProgressAfterOneWindowOfLines();
  void offsetsPastFourGiB();
  void stopEndsTheRunAtAChunk();
  void truncatedFileEndsTheRun();
  void appendedUtf8IsBytesOnDiskAndInTheIndex();
  void appendingAfterStopChangesNothing();
  void marksReachTheSlider();
  void capturesPrompts_data();
  void capturesPrompts();
  void prunesOnlyOwnMonitorLogs();
};

// Each row aims at a state the scanner must carry over a cut: half a line end, half a word, half a
// character or a partly matched phrase. No expected values are given, as Naive works them out.
void FileIndexTest::scannerCountsDoNotDependOnCuts_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("search");
  QTest::newRow("three lines") << QByteArray("a\nb\nc\n") << QString();
  QTest::newRow("crlf") << QByteArray("ERROR: a\r\nWARN : b\r\n\r\nc") << QString();
  QTest::newRow("lone cr and pairs") << QByteArray("x\ry\r\n\r\r\nz\n\r") << QString("y");
  QTest::newRow("no line end") << QByteArray("ERROR:ERROR: WARN :x") << QString("err");
  // The length is passed because a QByteArray made from a plain literal would stop at the zero
  // byte.
  QTest::newRow("zero byte hides later matches") << QByteArray("abc\0abc\nabc", 11) << QString("ABC");
  QTest::newRow("longer than the line") << QByteArray("ab\nabc\n") << QString("abcd");
  QTest::newRow("non-overlapping") << QByteArray("aaaa\naaa") << QString("aa");
  QTest::newRow("multi-byte") << QByteArray("\xc3\xa9t\xc3\xa9 \xc3\x89T\xc3\x89\n\xe2\x82\xac!") << QString("\u00e9t\u00e9");
  // Broken sequences must not take the ASCII text beside them along: "ok" is still found twice.
  QTest::newRow("invalid utf-8") << QByteArray("\xff\xc3 ok \xe2\x82 OK\n") << QString("ok");
  QTest::newRow("ascii case fold") << QByteArray("Channel 3 CHANNEL 3\nchAnnel 3chaNNel 3") << QString("channel 3");
  // After "cch" the next byte is 'c', so the failed candidate must restart there to find the match
  // at 3. The "chann" at the end of the first line must not run on into the second.
  QTest::newRow("restart inside a candidate") << QByteArray("cchchannel chann\ncchannel") << QString("channel");
  QTest::newRow("one-byte needle") << QByteArray("aXbx\0x\nX") << QString("x");
  QTest::newRow("zero inside a candidate") << QByteArray("chan\0nel\nchannel", 17) << QString("channel");
  // The Kelvin sign is three bytes long and folds to a one-byte letter, so a match can be longer
  // in bytes than the phrase. The literal is split after \xaa because the hex escape would
  // otherwise swallow the 'e' that follows.
  QTest::newRow("kelvin sign folds into k") << QByteArray("\xe2\x84\xaa" "ey key K\xe2\x84\xaa" "EY") << QString("key");
  QTest::newRow("long s folds into s") << QByteArray("ca\xc5\xbf" "e CASE ca\xc5\xbf") << QString("case");
  QTest::newRow("non-ascii between ascii") << QByteArray("ab\xc3\xa9" "ab ab\xff" "ab") << QString("ab");
  QTest::newRow("non-ascii needle, ascii text") << QByteArray("\xc3\xa9t\xc3\xa9 ete \xc3\x89TE") << QString("\u00e9te");
  // Other spellings and spacings do not count. The only hit is the last word, a warning at offset
  // 28.
  QTest::newRow("error only exact") << QByteArray("error: Error: ERROR : WARN: WARN :\n") << QString();
}

void FileIndexTest::scannerCountsDoNotDependOnCuts() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, search);
  const Counts want = Naive(bytes, search);
  // A cut of 1 puts a boundary between every two bytes, and a cut above the size feeds everything
  // in one piece. The message names the cut, since a fault in carried state often shows at only
  // some of them.
  for (int cut = 1; cut <= bytes.size() + 1; ++cut) {
    const Counts got = Scan(bytes, search, cut);
    QVERIFY2(got.ends == want.ends, qPrintable(QString("cut %1").arg(cut)));
    QCOMPARE(got.crLines, want.crLines);
    QCOMPARE(got.errors, want.errors);
    QCOMPARE(got.errorLines, want.errorLines);
    QCOMPARE(got.warns, want.warns);
    QCOMPARE(got.warnLines, want.warnLines);
    QCOMPARE(got.matches, want.matches);
  }
}

// Where each match starts, at every cut: the byte path and the code-point
// path hand over mid-line, and a ring of starts shorter than the line wraps.
void FileIndexTest::searchOffsetsAndLines_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("search");
  QTest::addColumn<std::vector<int64_t>>("offsets");
  QTest::addColumn<std::vector<int64_t>>("lines");
  QTest::newRow("ascii") << QByteArray("xx Key\r\nkEY kkey\n") << QString("key") << std::vector<int64_t>{3, 8, 13}
                         << std::vector<int64_t>{1, 2, 2};
  // The match starts at the first byte of the three-byte sign. On the second line the plain 'k' at
  // 8 is a failed start, so the match is at 9.
  QTest::newRow("kelvin start") << QByteArray("a \xe2\x84\xaa" "ey\nk\xe2\x84\xaa" "ey") << QString("key")
                                << std::vector<int64_t>{2, 9} << std::vector<int64_t>{1, 2};
  // The phrase is two characters but three bytes long, so the starts lie three bytes apart.
  QTest::newRow("ring wraps") << QByteArray("\xc3\xa9" "a\xc3\xa9" "a\xc3\xa9" "a\xc3\xa9" "a") << QString("\u00e9a")
                              << std::vector<int64_t>{0, 3, 6, 9} << std::vector<int64_t>{1, 1, 1, 1};
  QTest::newRow("ring wraps, ascii text") << QByteArray("xyz \xc3\xa9-abcabc \xc3\x89-ABC") << QString("\u00e9-abc")
                                          << std::vector<int64_t>{4, 14} << std::vector<int64_t>{1, 1};
}

void FileIndexTest::searchOffsetsAndLines() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, search);
  QFETCH(std::vector<int64_t>, offsets);
  QFETCH(std::vector<int64_t>, lines);
  for (int cut = 1; cut <= bytes.size() + 1; ++cut) {
    LogScanner s;
    s.SetFixedWords(false);
    s.Reset(search);
    // Here the output is cleared after every piece and gathered in all. The scanner must therefore
    // keep its position by itself and report a match just once. At a cut of 1, "Key" at offset 3
    // can be complete only when byte 5 arrives, yet it must be reported as 3.
    ScanOutput out, all;
    for (int at = 0; at < bytes.size(); at += cut) {
      const int n = std::min(cut, int(bytes.size()) - at);
      s.Feed(bytes.constData() + at, size_t(n), at + n >= bytes.size(), out);
      all.searchOffsets.insert(all.searchOffsets.end(), out.searchOffsets.begin(), out.searchOffsets.end());
      all.searchLines.insert(all.searchLines.end(), out.searchLines.begin(), out.searchLines.end());
      out.clear();
    }
    QVERIFY2(all.searchOffsets == offsets, qPrintable(QString("cut %1").arg(cut)));
    QCOMPARE(all.searchLines, lines);
  }
}

// The expected ends begin with a 0 that stands for no line end, so entry k is the end of line k
// and the size is one more than the number of ends. The value crCounts[k] is the number of pairs
// among the first k ends.
void FileIndexTest::indexesFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<std::vector<int64_t>>("ends");
  QTest::addColumn<std::vector<int64_t>>("crCounts");
  QTest::newRow("three lines") << QByteArray("ab\ncd\nef\n") << std::vector<int64_t>{0, 2, 5, 8}
                               << std::vector<int64_t>{0, 0, 0, 0};
  QTest::newRow("crlf") << QByteArray("ab\r\ncd\r\n") << std::vector<int64_t>{0, 3, 7} << std::vector<int64_t>{0, 1, 2};
  // With chunks of four bytes the CR closes the first chunk and the LF opens the second. The pair
  // must still give one end, at 4.
  QTest::newRow("pair across a chunk") << QByteArray("abc\r\nd") << std::vector<int64_t>{0, 4}
                                       << std::vector<int64_t>{0, 1};
  QTest::newRow("no line end") << QByteArray("ERROR: x") << std::vector<int64_t>{0} << std::vector<int64_t>{0};
  QTest::newRow("empty") << QByteArray() << std::vector<int64_t>{0} << std::vector<int64_t>{0};
}

void FileIndexTest::indexesFiles() {
  QFETCH(QByteArray, bytes);
  QFETCH(std::vector<int64_t>, ends);
  QFETCH(std::vector<int64_t>, crCounts);
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  Write(path, bytes);
  // Declared before the writer that is given its address, so it is destroyed after it.
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  QSignalSpy indexed(&rw, &FileReaderWriter::FileIndexed);
  // The chunk is 4 bytes and the window 4000 lines. The chunk splits "ERROR: x" into "ERRO" and
  // "R: x", so the word must be put together across reads. The window is far larger than these
  // files, which leaves only the closing report.
  rw.IndexFile(QString(), path, 4, 4000);
  QCOMPARE(indexed.count(), 1);
  // The signal carries the size of Lines, with its leading 0 entry. An empty file therefore
  // reports 1, not 0.
  QCOMPARE(indexed.last().at(1).toLongLong(), qlonglong(ends.size()));
  std::vector<int64_t> got, cr;
  for (int64_t k = 0; k < index.Lines.size(); ++k) {
    got.push_back(index.Lines[k]);
    cr.push_back(index.Lines.crCount(k));
  }
  QCOMPARE(got, ends);
  QCOMPARE(cr, crCounts);
  const Counts want = Naive(bytes, QString());
  QCOMPARE(index.ErrorOffsets, want.errors);
  QCOMPARE(index.ErrorLines, want.errorLines);
}

void FileIndexTest::firstProgressAfterOneWindowOfLines() {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  Write(path, QByteArray(10, '\n'));
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  QSignalSpy indexed(&rw, &FileReaderWriter::FileIndexed);
  // With one-byte chunks the index grows by at most one line between checks, so the first report
  // comes at exactly 3 entries: the leading 0 and two line ends. The last one has all ten ends
  // plus the 0, which makes 11.
  rw.IndexFile(QString(), path, 1, 3);
  // The first report once a window of lines is there, then on the clock.
  QVERIFY(indexed.count() >= 2);
  QCOMPARE(indexed.first().at(1).toLongLong(), 3);
  QCOMPARE(indexed.last().at(1).toLongLong(), 11);
}

void FileIndexTest::offsetsPastFourGiB() {
  QTemporaryDir dir;
  const QString path = dir.filePath("sparse.log");
  const int64_t size = 5ll << 30;
  // The two offsets lie just past 2^31 and 2^32, so an offset held in 32 bits, signed or unsigned,
  // would come out wrong for at least one of them.
  const int64_t a = (1ll << 31) + 3, b = (1ll << 32) + 5;
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(size));
    f.seek(a);
    f.write("ERROR: x\n");
    f.seek(b);
    f.write("WARN : y\n");
    f.seek(size - 1);
    f.write("\n");
  }
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  QSignalSpy indexed(&rw, &FileReaderWriter::FileIndexed);
  rw.IndexFile(QString(), path, 4 << 20, 4000);
  QCOMPARE(indexed.last().at(1).toLongLong(), 4);
  QCOMPARE(index.Lines.size(), 4);
  // "ERROR: x" is eight bytes long, so its line end lies at a + 8. The warning's line works the
  // same way.
  QCOMPARE(index.Lines[1], a + 8);
  QCOMPARE(index.Lines[2], b + 8);
  QCOMPARE(index.Lines[3], size - 1);
  QCOMPARE(index.ErrorOffsets, std::vector<int64_t>{a});
  QCOMPARE(index.ErrorLines, std::vector<int64_t>{1});
  QCOMPARE(index.WarnOffsets, std::vector<int64_t>{b});
  QCOMPARE(index.WarnLines, std::vector<int64_t>{2});
}

void FileIndexTest::stopEndsTheRunAtAChunk() {
  QTemporaryDir dir;
  const QString path = dir.filePath("lines.log");
  Write(path, QByteArray(200000, '\n'));
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  QSignalSpy indexed(&rw, &FileReaderWriter::FileIndexed);
  // The first progress report stops the run: the next chunk is not read.
  connect(&rw, &FileReaderWriter::FileIndexed, &rw, [&] { rw.cancelIndexing(); }, Qt::DirectConnection);
  // A window of 0 lines makes the first report come right after the first chunk of 1000 bytes,
  // each of them a line end.
  rw.IndexFile(QString(), path, 1000, 0);
  // A cancelled run sends no closing report. The index keeps what was read so far: 1000 ends and
  // the leading 0.
  QCOMPARE(indexed.count(), 1);
  QCOMPARE(index.Lines.size(), 1001);
}

void FileIndexTest::truncatedFileEndsTheRun() {
  QTemporaryDir dir;
  const QString path = dir.filePath("shrinks.log");
  QByteArray bytes;
  for (int i = 0; i < 100; ++i)
    bytes += "line 12\n";
  Write(path, bytes);
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  QSignalSpy indexed(&rw, &FileReaderWriter::FileIndexed);
  // The spy was connected first, so it has already counted the report when this runs. The file
  // shrinks from 800 to 100 bytes during the first report, while the run still has chunks to read.
  connect(&rw, &FileReaderWriter::FileIndexed, &rw, [&] {
    if (indexed.count() == 1)
      QVERIFY(::truncate(QFile::encodeName(path).constData(), 100) == 0);
  }, Qt::DirectConnection);
  rw.IndexFile(QString(), path, 64, 0);
  // Unlike a cancelled run, one that meets an early end of file closes with a report.
  QVERIFY(indexed.count() >= 2);
  QCOMPARE(indexed.last().at(1).toLongLong(), 13); // 12 lines of the 100 bytes left, and the rest
  // Twelve whole lines of eight bytes fit into the 100 bytes left, so the last line end is at 12 *
  // 8 - 1 = 95.
  QCOMPARE(index.Lines.last(), 95);
}

void FileIndexTest::appendedUtf8IsBytesOnDiskAndInTheIndex() {
  QTemporaryDir dir;
  const QString path = dir.filePath("console.krv");
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  QSignalSpy appended(&rw, &FileReaderWriter::FileAppended);
  // The cuts fall inside "ERROR:" and between CR and LF, so the writer must carry scanner state
  // from one append to the next. The emoji is two UTF-16 units but four bytes on disk, so counting
  // QString characters would shift the offsets.
  const QStringList texts{QString::fromUtf8("\u00fcber ER"), QString::fromUtf8("ROR: \u20ac\r"),
                          QString::fromUtf8("\nWARN : \U0001F600 done\n")};
  QString all;
  for (const QString& t : texts) {
    rw.AppendFile(path, t);
    all += t;
  }
  QCOMPARE(appended.count(), 3);
  const QByteArray disk = ReadAll(path);
  QCOMPARE(disk, all.toUtf8());
  const Counts want = Naive(disk, QString());
  std::vector<int64_t> ends;
  // Starts at 1 to leave out the leading 0 entry, which Naive does not have.
  for (int64_t k = 1; k < index.Lines.size(); ++k)
    ends.push_back(index.Lines[k]);
  QCOMPARE(ends, want.ends);
  QCOMPARE(index.Lines.crCount(1), 1); // the pair split between two texts counts once
  QCOMPARE(index.ErrorOffsets, want.errors);
  // A fixed value besides the one from Naive: the "ü" takes two bytes, so "über " fills offsets 0
  // to 5 and the error starts at 6.
  QCOMPARE(index.ErrorOffsets, std::vector<int64_t>{6});
  QCOMPARE(index.WarnOffsets, want.warns);
  QCOMPARE(index.WarnLines, std::vector<int64_t>{2});
}

void FileIndexTest::appendingAfterStopChangesNothing() {
  QTemporaryDir dir;
  const QString path = dir.filePath("console.krv");
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  rw.AppendFile(path, "a\n");
  rw.stop();
  // After stop() an append must reach neither the disk nor the index, otherwise the two would no
  // longer agree. The size of 2 below is the leading 0 and the end at offset 1.
  rw.AppendFile(path, "ERROR: b\n");
  QCOMPARE(ReadAll(path), QByteArray("a\n"));
  QCOMPARE(index.Lines.size(), 2);
  QVERIFY(index.ErrorOffsets.empty());
}

void FileIndexTest::marksReachTheSlider() {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.log");
  QByteArray bytes;
  for (int i = 0; i < 99; ++i)
    bytes += i == 49 ? "ERROR: half\n" : "x\n";
  Write(path, bytes);
  QxtSpanSlider slider(Qt::Vertical);
  slider.resize(20, 220);
  // Read after the resize, since the expected row is worked out from this height.
  const int groove = slider.grooveHeight();
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, &slider);
  rw.IndexFile(QString(), path, 512000, 4000);
  QVERIFY(slider.showLatestCriticalAnnotations());
  QCOMPARE(slider.shownErrorRows(), QSet<int>{qRound(50.0 / 100 * groove)});
  QVERIFY(slider.shownWarningRows().isEmpty());
}

void FileIndexTest::capturesPrompts_data() {
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<QStringList>("captured");
  // A capture runs from the start phrase through the end phrase, even over two appends. The "x "
  // before it and the "\n> " after it are left out.
  QTest::newRow("across appends") << QStringList{"x WARNING!: Erase?", " (y/n)\n> "}
                                  << QStringList{"WARNING!: Erase? (y/n)"};
  // The second 'W' breaks the match begun by the first and must itself count as a new start.
  QTest::newRow("doubled first letter") << QStringList{"WWARNING!: Go? (y/n)"} << QStringList{"WARNING!: Go? (y/n)"};
  // The first warning never gets its end phrase. It must not be reported, nor may its text turn up
  // in the second prompt.
  QTest::newRow("warning without a question") << QStringList{"WARNING!: no question\n", "INFO : ok\n",
                                                             "WARNING!: Sure? (", "y/n)\n"}
                                              << QStringList{"WARNING!: Sure? (y/n)"};
  // The filler takes the capture past kMaxCaptureChars, so it is given up and the late "(y/n)" has
  // nothing to close.
  QTest::newRow("unterminated capture dropped")
      << QStringList{"WARNING!: long", QString(FileReaderWriter::kMaxCaptureChars, 'z'), " (y/n)"} << QStringList{};
  // After a capture is given up, a stray end phrase is ignored and the next start phrase works as
  // usual.
  QTest::newRow("prompt after a dropped capture")
      << QStringList{"WARNING!: x", QString(FileReaderWriter::kMaxCaptureChars, 'z'), "(y/n) WARNING!: ok (y/n)"}
      << QStringList{"WARNING!: ok (y/n)"};
}

void FileIndexTest::capturesPrompts() {
  QFETCH(QStringList, texts);
  QFETCH(QStringList, captured);
  QTemporaryDir dir;
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  // Set before the first append, so that the phrases are looked for from the first character on.
  rw.setCapturePhrases("WARNING!:", "(y/n)");
  QSignalSpy spy(&rw, &FileReaderWriter::PhraseCaptured);
  for (const QString& t : texts)
    rw.AppendFile(dir.filePath("c.krv"), t);
  QStringList got;
  for (const auto& args : spy)
    got << args.at(0).toString();
  // Compares the whole list, so a prompt captured twice or one too many fails as well.
  QCOMPARE(got, captured);
}

void FileIndexTest::prunesOnlyOwnMonitorLogs() {
  QTemporaryDir dir;
  const QDateTime t0 = QDateTime::currentDateTime().addDays(-1);
  QStringList own;
  for (int i = 0; i < 25; ++i) {
    // Name and modification time carry the same moment, one second apart from log to log, so the
    // order of age is the same by either.
    const QString name = "zynmon_" + t0.addSecs(i).toString("yyyy-MM-dd-hh.mm.ss.zzz") + ".krv";
    own << name;
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush(); // a later flush would stamp it now
    f.setFileTime(t0.addSecs(i), QFileDevice::FileModificationTime);
  }
  // Near misses in prefix, date or extension. They are dated older than the 25 logs, so a looser
  // name test would remove them first.
  const char* others[] = {"zynmon-notes.krv", "zynmon_bundle.krv", "firmware_bundle.krv",
                          "zynmon_2020-01-01-00.00.00.000.zip"};
  for (const char* other : others) {
    QFile f(dir.filePath(other));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.setFileTime(t0.addDays(-10), QFileDevice::FileModificationTime);
  }
  // The working directory is elsewhere: only the log's own folder counts.
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  // Appending to a new log is what sets off the pruning. Of the 25 older logs the five oldest go
  // and 20 stay beside the new one.
  rw.AppendFile(dir.filePath("zynmon_" + QDateTime::currentDateTime().toString("yyyy-MM-dd-hh.mm.ss.zzz") + ".krv"),
                "x\n");
  for (int i = 0; i < 25; ++i)
    QCOMPARE(QFile::exists(dir.filePath(own[i])), i >= 5);
  for (const char* other : others)
    QVERIFY(QFile::exists(dir.filePath(other)));
}

// Supplies main() with the application object that the slider, a widget, needs. The .moc is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FileIndexTest)
#include "file_index_test.moc"
