// The plot data reader on files: read windows of binary and text data,
// streamed and mapped, tokens across chunks, the recount rules, failures,
// the waits that end without a consumer, and binary replicas read back
// with numpy.
#include "plot_test_support.h"

#include <plot/QtVarnPlotDataReader.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using plottest::Consume;
using plottest::ItemSpec;
using plottest::MakeItem;
using plottest::Published;

namespace {

// One request on the test's thread; the plot's part done when it published.
bool Read(QtVarnPlotDataReader& reader, QtVarnPlotItem& item, bool mapped, bool estimateOnly = false,
          bool reInit = false) {
  // The count of ready slots is taken before the call and compared before Consume runs, so only a
  // window published by this very request counts. Without the first reading, a window left over
  // from earlier would pass for a new one.
  const int readyBefore = item.readyDataSlots().available();
  reader.readFile(item.dataReadWorkId(), &item, QString(), mapped, reInit, 1, estimateOnly);
  const bool published = item.readyDataSlots().available() > readyBefore;
  Consume(item);
  return published;
}

// The reference answer for TokensAcrossChunks: the whole text split in one go. Empty parts are
// skipped, so a run such as "4;;25" gives 4 and 25 with nothing between them.
QStringList WholeSplit(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral(";|:|!|\\+|=|,|/|#|\\?|\r|\n|\\s+")), Qt::SkipEmptyParts);
}

// numpy's view of a file, one value per line.
QStringList NumpyValues(const QString& path, const char* dtype) {
  // Each value goes through float and repr, so integers print with a fraction too: an int16 3
  // comes back as "3.0", and the expected lists must be written that way.
  QProcess p;
  p.start(QStringLiteral(UPDATERGUI_PYTHON),
          {QStringLiteral("-c"),
           QStringLiteral("import numpy,sys\nfor v in numpy.fromfile(sys.argv[1], dtype=sys.argv[2]): print(repr(float(v)))"),
           path, QString::fromLatin1(dtype)});
  // A failure is returned as a one-line list instead of being raised here, so the caller's
  // QCOMPARE fails and shows Python's own error text.
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    return {QStringLiteral("python failed: ") + QString::fromLocal8Bit(p.readAllStandardError())};
  return QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// QtTest runs every private slot below as a test of its own. They share only the temporary
// directory, so each test uses its own file names and creates its own readers and items.
class PlotReaderTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_Dir;
  // Kept out of the private slots section, since QtTest would otherwise take it for a test
  // function candidate.
  QString path(const char* name) const { return m_Dir.filePath(QString::fromLatin1(name)); }

private slots:
  // Runs once before the other tests. Without a valid directory no file could be written, and the
  // item pointer type has to be registered before a signal spy can record it as an argument.
  void initTestCase() {
    QVERIFY(m_Dir.isValid());
    qRegisterMetaType<QtVarnPlotItem*>();
  }

  // The file holds the int16 values 0 to 9 in 20 bytes. A byte offset of 2 leaves 18 bytes, so 9
  // samples. Forward, the offset cuts the front: from 1 to 9, three are skipped and 4, 5, 6, 7
  // remain. In reverse it cuts the end: from 0 to 8, the last three are dropped and the four
  // before them are 2, 3, 4, 5.
  void BinaryWindows() {
    std::vector<int16_t> samples(10);
    for (int i = 0; i < 10; ++i)
      samples[i] = static_cast<int16_t>(i);
    QVERIFY(plottest::WriteFile(path("ten.bin"), plottest::Bytes(samples)));
    const struct {
      int bo, so, mp;
      bool rev;
      std::vector<int16_t> expected;
      qint64 total;
    } cases[] = {
        {2, 3, 4, false, {4, 5, 6, 7}, 9}, {2, 3, 4, true, {2, 3, 4, 5}, 9}, {0, 8, 5, false, {8, 9}, 10},
        {0, 20, 5, false, {}, 10},         {0, 0, 0, false, {}, 10},          {0, 7, 10, true, {0, 1, 2}, 10},
    };
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    for (const bool mapped : {false, true}) {
      for (const auto& c : cases) {
        auto item = MakeItem(ItemSpec{path("ten.bin"), QStringLiteral("Int16"), c.bo, c.so, c.mp, c.rev});
        // Windows that are empty, through an offset past the end or a maximum of 0, must still be
        // published, and the total is then still the full 10.
        QVERIFY(Read(reader, *item, mapped));
        QCOMPARE(Published<int16_t>(*item), c.expected);
        QCOMPARE(item->rawTotalSampleCount(), c.total);
        // All four permits are free again after every request, the empty ones included. A permit
        // lost per request would block the reader after four of them.
        QCOMPARE(item->freeDataSlots().available(), 4);
      }
    }
  }

  // The sample offset and maximum count tokens, while the byte offset cuts characters before any
  // splitting: "12,34" from byte 1 is "2,34", so 2 and 34. In reverse, offset 1 and maximum 2 drop
  // the 5 and take the two tokens before it, 3 and 4. Runs of mixed separators give no empty
  // tokens.
  void TextWindows() {
    QVERIFY(plottest::WriteFile(path("five.txt"), "1,2;3\n4 5"));
    QVERIFY(plottest::WriteFile(path("gaps.txt"), "7,,8\r\n\r\n  9##10"));
    QVERIFY(plottest::WriteFile(path("cut.txt"), "12,34"));
    const struct {
      const char* file;
      int bo, so, mp;
      bool rev;
      std::vector<double> expected;
      qint64 total;
    } cases[] = {
        {"five.txt", 0, 0, 100, false, {1, 2, 3, 4, 5}, 5}, {"five.txt", 0, 1, 2, false, {2, 3}, 5},
        {"five.txt", 0, 1, 2, true, {3, 4}, 5},             {"five.txt", 0, 9, 2, false, {}, 5},
        {"gaps.txt", 0, 0, 10, false, {7, 8, 9, 10}, 4},    {"cut.txt", 1, 0, 10, false, {2, 34}, 2},
    };
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    for (const bool mapped : {false, true}) {
      for (const auto& c : cases) {
        auto item = MakeItem(ItemSpec{path(c.file), QStringLiteral("Ascii"), c.bo, c.so, c.mp, c.rev});
        QVERIFY(Read(reader, *item, mapped));
        QCOMPARE(Published<double>(*item), c.expected);
        QCOMPARE(item->rawTotalSampleCount(), c.total);
      }
    }
  }

  // Tokens that straddle the 65536-character chunks, and separators that
  // fall right on a boundary, give the tokens of one whole split.
  void TokensAcrossChunks() {
    // The filler has an even length, so the shifts put 98765 at different places around the
    // boundary at 65536. Shift 0 starts it at 65532 and splits it as 9876 and 5, shifts 1 and 2
    // start it at 65534 and split it as 98 and 765, and shift 3 starts it exactly on the boundary.
    for (const int shift : {0, 1, 2, 3, 5}) {
      QString text;
      while (text.size() < 65536 - 4 + shift)
        text += QStringLiteral("1,");
      text += QStringLiteral("98765,4;;");
      // This run crosses the second boundary at 131072. With shift 0 the boundary falls between a
      // 25 and its space, with shift 3 it falls between the 2 and the 5.
      while (text.size() < 2 * 65536 + 3)
        text += QStringLiteral("25 ");
      // The text ends without a separator, so the last token is complete only at the end of the
      // file and must not be lost there.
      text += QStringLiteral("-0.5");
      QVERIFY(plottest::WriteFile(path("chunks.txt"), text.toLatin1()));
      const QStringList whole = WholeSplit(text);
      for (const bool mapped : {false, true}) {
        // The maximum of 1048576 is far above the number of tokens, so the window never cuts the
        // result. Item and reader are new for each pass, because the file is rewritten under the
        // same path for every shift.
        auto item = MakeItem(ItemSpec{path("chunks.txt"), QStringLiteral("Ascii"), 0, 0, 1 << 20});
        QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
        QVERIFY(Read(reader, *item, mapped));
        const std::vector<double> got = Published<double>(*item);
        QCOMPARE(int(got.size()), whole.size());
        for (int i = 0; i < whole.size(); ++i)
          QVERIFY2(got[i] == whole[i].toDouble(), qPrintable(QStringLiteral("token %1 shift %2").arg(i).arg(shift)));
      }
    }
  }

  // A token that is not a number still counts as a sample, hence the total of 3, but it is an
  // error only when the window has to convert it.
  void NonNumericToken() {
    QVERIFY(plottest::WriteFile(path("letter.txt"), "1,x,3"));
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    QSignalSpy errors(&reader, &QtVarnPlotDataReader::DataReadError);
    for (const bool mapped : {false, true}) {
      auto item = MakeItem(ItemSpec{path("letter.txt"), QStringLiteral("Ascii"), 0, 0, 10});
      // Nothing read is what is published: no samples, at 0 %.
      QVERIFY(Read(reader, *item, mapped));
      QCOMPARE(item->freeDataSlots().available(), 4);
      QCOMPARE(item->sampleCount(), quint64(0));
      QVERIFY2(item->progressText().startsWith(QStringLiteral("0.00%  [0/3]")), qPrintable(item->progressText()));
      QCOMPARE(errors.count(), 1);
      // Taking the entry out empties the spy, so the mapped pass can expect a count of 1 again.
      // That also shows that the skipping read of the first pass reported nothing.
      const QList<QVariant> e = errors.takeFirst();
      QVERIFY(e.at(1).toString().endsWith(QStringLiteral("letter.txt: None Numeric String: x")));
      QCOMPARE(e.at(2).toString(), QStringLiteral("Some string values could not be converted to number!"));
      // Offset 2 passes over "1" and "x" without converting them, so only 3 is read.
      auto skipping = MakeItem(ItemSpec{path("letter.txt"), QStringLiteral("Ascii"), 0, 2, 10});
      QVERIFY(Read(reader, *skipping, mapped));
      QCOMPARE(Published<double>(*skipping), std::vector<double>{3});
    }
  }

  // A text file cut short after it was counted (same time stamp, so no
  // recount): the values it no longer has read as zeros.
  void ShrunkTextLeavesZeros() {
    const QString file = path("shrink.txt");
    QVERIFY(plottest::WriteFile(file, "1 2 3 4 5"));
    const QDateTime stamp = QFileInfo(file).lastModified();
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    for (const bool mapped : {false, true}) {
      QVERIFY(plottest::WriteFile(file, "1 2 3 4 5"));
      auto item = MakeItem(ItemSpec{file, QStringLiteral("Ascii"), 0, 0, 10});
      {
        // setFileTime needs an open file, and ReadWrite opens it without truncating the text. The
        // block closes the file before the reader gets to it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(stamp, QFileDevice::FileModificationTime));
      }
      QVERIFY(Read(reader, *item, mapped));
      // Writing gives the file a new modification time, so the old stamp is put back below. The
      // count of 5 then stays in force: the two values present fill the front of the window and
      // the other three samples are 0.
      QVERIFY(plottest::WriteFile(file, "8 9"));
      QFile f(file);
      QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(stamp, QFileDevice::FileModificationTime));
      f.close();
      QVERIFY(Read(reader, *item, mapped));
      QCOMPARE(Published<double>(*item), (std::vector<double>{8, 9, 0, 0, 0}));
    }
  }

  // An estimate still goes through a slot and is reported as processed, but its window holds no
  // samples. Only the total, here 7, and the progress text carry the result.
  void EstimateOnlyCountsAndPublishesNothingToDraw() {
    QVERIFY(plottest::WriteFile(path("estimate.txt"), "1 2 3 4 5 6 7"));
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    for (const bool mapped : {false, true}) {
      auto item = MakeItem(ItemSpec{path("estimate.txt"), QStringLiteral("Ascii"), 0, 0, 10});
      QSignalSpy processed(&reader, &QtVarnPlotDataReader::itemProcessed);
      QVERIFY(Read(reader, *item, mapped, true));
      QCOMPARE(item->sampleCount(), quint64(0));
      QCOMPARE(item->rawTotalSampleCount(), qint64(7));
      QCOMPARE(processed.count(), 1);
      QVERIFY(item->progressText().endsWith(QStringLiteral("[7/7]")));
    }
  }

  // Only a new path, modification time, byte offset or read mode, or a
  // re-initialisation, recounts a text file.
  void RecountRules() {
    const QString file = path("recount.txt");
    QVERIFY(plottest::WriteFile(file, "1 2 3"));
    const QDateTime stamp = QFileInfo(file).lastModified();
    // Doubles the number of values but restores the time stamp, so the path and time look
    // unchanged to the reader. A failing QVERIFY in here leaves just the lambda, not the test.
    const auto grow = [&]() {
      QVERIFY(plottest::WriteFile(file, "1 2 3 4 5 6"));
      QFile f(file);
      QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(stamp, QFileDevice::FileModificationTime));
    };
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    // A total of 3 means that the old count was kept, 6 that the longer file was counted again.
    // For the byte offset it is 5, since from byte 2 the text is "2 3 4 5 6".
    const struct {
      const char* change;
      qint64 total;
    } cases[] = {{"sample offset", 3}, {"maximum", 3}, {"byte offset", 5}, {"read mode", 6}, {"reinit", 6},
                 {"time", 6}};
    for (const auto& c : cases) {
      // Every case starts again from the short file with the same stamp and a first count of 3, so
      // the one change made after that is the sole reason for a recount.
      QVERIFY(plottest::WriteFile(file, "1 2 3"));
      {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(stamp, QFileDevice::FileModificationTime));
      }
      auto item = MakeItem(ItemSpec{file, QStringLiteral("Ascii"), 0, 0, 10});
      QVERIFY(Read(reader, *item, false));
      QCOMPARE(item->rawTotalSampleCount(), qint64(3));
      grow();
      const QByteArray change(c.change);
      bool mapped = false, reInit = false;
      if (change == "sample offset")
        item->setData(5, 1, Qt::EditRole);
      if (change == "maximum")
        item->setData(6, 2, Qt::EditRole);
      if (change == "byte offset")
        item->setData(4, 2, Qt::EditRole);
      mapped = change == "read mode";
      reInit = change == "reinit";
      // This has to come after grow, which sets the stamp back. The new time is a minute older, so
      // any difference must trigger a recount, not just a later time.
      if (change == "time") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite) &&
                f.setFileTime(stamp.addSecs(-60), QFileDevice::FileModificationTime));
      }
      QVERIFY(Read(reader, *item, mapped, false, reInit));
      QVERIFY2(item->rawTotalSampleCount() == c.total, c.change);
    }
  }

  void RefusedAndFailingRequests() {
    QVERIFY(plottest::WriteFile(path("ok.bin"), QByteArray(64, '\1')));
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    QSignalSpy errors(&reader, &QtVarnPlotDataReader::DataReadError);
    QSignalSpy processed(&reader, &QtVarnPlotDataReader::itemProcessed);
    // A stale request touches nothing.
    auto item = MakeItem(ItemSpec{path("ok.bin")});
    // An id that differs from the item's current one marks the request as stale. It must neither
    // take a permit nor move the item to another slot.
    reader.readFile(item->dataReadWorkId() + 1, item.get(), QString(), false, false, 1, false);
    QCOMPARE(item->freeDataSlots().available(), 4);
    QCOMPARE(item->dataSlot(), 0);
    // A missing file fails silently and gives the permit back.
    auto missing = MakeItem(ItemSpec{path("none.bin")});
    QVERIFY(!Read(reader, *missing, false));
    QCOMPARE(missing->freeDataSlots().available(), 4);
    QCOMPARE(errors.count(), 0);
    // A sample size of 0 would divide by zero.
    item->setData(2, 0, Qt::EditRole);
    QVERIFY(!Read(reader, *item, true));
    QCOMPARE(errors.count(), 1);
    // A disabled reader drops requests before any semaphore.
    reader.disable();
    // The sample size is made valid again first, so that the refusal below can come from the
    // disabled reader alone.
    item->setData(2, 2, Qt::EditRole);
    QVERIFY(!Read(reader, *item, false));
    QCOMPARE(item->freeDataSlots().available(), 4);
    reader.enable();
    QVERIFY(Read(reader, *item, false));
    // Only the last read completed. The stale, missing, zero-size and disabled requests before it
    // must not be reported as processed.
    QCOMPARE(processed.count(), 1);
  }

  // A window past what a byte array holds is refused, not wrapped.
  void WindowBeyondTheByteArrayLimit() {
    QFile big(path("sparse.bin"));
    // Resizing gives a length of 3 GiB without writing any data. The file has to be longer than
    // the window of 2147483647 one-byte samples, or the window would be cut to the file and never
    // reach the limit.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(3) << 30));
    big.close();
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    QSignalSpy errors(&reader, &QtVarnPlotDataReader::DataReadError);
    for (const bool mapped : {false, true}) {
      auto item = MakeItem(ItemSpec{path("sparse.bin"), QStringLiteral("Int8"), 0, 0, std::numeric_limits<int>::max()});
      QVERIFY(!Read(reader, *item, mapped));
      QCOMPARE(item->freeDataSlots().available(), 4);
    }
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.at(0).at(2).toString().startsWith(QStringLiteral("Plot window too large!")));
    // Removed at once because of its size. If a check above fails first, the temporary directory
    // still deletes it at the end.
    QFile::remove(path("sparse.bin"));
  }

  // Nobody gives slots back: the waits end when the reader is disabled or
  // the request goes stale, so the thread can always be stopped.
  void NoConsumerStillStops() {
    QVERIFY(plottest::WriteFile(path("wait.bin"), QByteArray(32, '\2')));
    auto item = MakeItem(ItemSpec{path("wait.bin")});
    auto spinning = MakeItem(ItemSpec{path("wait.bin")});
    spinning->setDspIdle(false); // a spectrum that never acknowledges
    QThread thread;
    auto* reader = new QtVarnPlotDataReader(zynplot::SampleFormatNames());
    reader->moveToThread(&thread);
    // The thread's event loop ends only through the reader's finished signal, and the reader is
    // deleted as the thread finishes. Both connections must exist before the reader can be
    // disabled.
    connect(reader, &QtVarnPlotDataReader::finished, &thread, &QThread::quit);
    connect(&thread, &QThread::finished, reader, &QObject::deleteLater);
    QSignalSpy processed(reader, &QtVarnPlotDataReader::itemProcessed);
    thread.start();
    const auto request = [&](QtVarnPlotItem* it) {
      // The id is read when the request is posted, not when it runs, so requests still queued turn
      // stale as soon as the item gets a newer id. The item goes along as a bare pointer and must
      // outlive the thread.
      const qulonglong id = it->dataReadWorkId();
      QMetaObject::invokeMethod(reader, [reader, it, id]() { reader->readFile(id, it, QString(), false, false, 1, false); });
    };
    // Two more requests than there are slots: four fill the slots, the fifth blocks on a permit
    // and the sixth stays queued behind it.
    for (int i = 0; i < 6; ++i)
      request(item.get());
    QTRY_COMPARE_WITH_TIMEOUT(item->readyDataSlots().available(), 4, 30000);
    QCOMPARE(item->freeDataSlots().available(), 0);
    // The fifth waits for a slot; a newer request makes it stale.
    item->newDataReadWorkId(2);
    // The reader can reach this request only after the fifth and sixth, both posted with the old
    // id, have been dropped. Its published window therefore proves that the blocked wait ended.
    request(spinning.get());
    QTRY_VERIFY_WITH_TIMEOUT(spinning->readyDataSlots().available() == 1, 30000);
    // The spectrum handshake spins; a disabled reader gives up.
    QMetaObject::invokeMethod(reader, "disable", Qt::DirectConnection);
    // The disable above is called directly on this thread, because the reader's thread is still
    // inside readFile and would not get round to a queued call.
    QVERIFY(thread.wait(30000));
    QCOMPARE(item->readyDataSlots().available(), 4);
    // Checked only after the thread has ended. The spinning item's window was published but its
    // handshake never completed, so just the first four requests count as processed.
    QCOMPARE(processed.count(), 4);
  }

  void Replicas() {
    std::vector<int16_t> samples = {3, -1, 7, 1024, -32768, 5, 6, 7};
    const QString source = path("replica.bin");
    QVERIFY(plottest::WriteFile(source, plottest::Bytes(samples)));
    // The names with 0 and 1 are taken, so the copy must go to 2 and leave the existing files
    // alone.
    QVERIFY(plottest::WriteFile(source + QStringLiteral("_copy0.bin"), "x"));
    QVERIFY(plottest::WriteFile(source + QStringLiteral("_copy1.bin"), "x"));
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    QSignalSpy done(&reader, &QtVarnPlotDataReader::ReplicateToBinFileFinished);
    QSignalSpy errors(&reader, &QtVarnPlotDataReader::DataReadError);
    // Byte offset 4 skips 3 and -1, sample offset 1 skips 7, and a maximum of 3 leaves 1024,
    // -32768 and 5. The full copy ignores all three settings, the window copy carries them in its
    // name as 4_1_3.
    auto item = MakeItem(ItemSpec{source, QStringLiteral("Int16"), 4, 1, 3});
    QVERIFY(Read(reader, *item, false));
    reader.onReplicateToBinFile(item.get(), true);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(1).toString(), source + QStringLiteral("_copy2.bin"));
    QCOMPARE(NumpyValues(done.at(0).at(1).toString(), "int16"),
             (QStringList{"3.0", "-1.0", "7.0", "1024.0", "-32768.0", "5.0", "6.0", "7.0"}));
    reader.onReplicateToBinFile(item.get(), false);
    QCOMPARE(done.at(1).at(1).toString(), source + QStringLiteral("_copy0_4_1_3.bin"));
    QCOMPARE(NumpyValues(done.at(1).at(1).toString(), "int16"), (QStringList{"1024.0", "-32768.0", "5.0"}));

    // Text becomes doubles, one per non-empty line; the last line needs no end.
    const QString text = path("lines.txt");
    // A lone carriage return ends a line as well, and blanks around a number are dropped, so these
    // bytes give 1.5, -2, 300 and 4.
    QVERIFY(plottest::WriteFile(text, "1.5\r\n\n -2 \r3e2\n\r\n4"));
    auto ascii = MakeItem(ItemSpec{text, QStringLiteral("Ascii")});
    reader.onReplicateToBinFile(ascii.get(), true);
    QCOMPARE(done.count(), 3);
    QCOMPARE(done.at(2).at(1).toString(), text + QStringLiteral("_copy0.bin"));
    QCOMPARE(NumpyValues(done.at(2).at(1).toString(), "float64"), (QStringList{"1.5", "-2.0", "300.0", "4.0"}));

    QVERIFY(plottest::WriteFile(path("bad.txt"), "1\n2\nthree\n4\n"));
    auto bad = MakeItem(ItemSpec{path("bad.txt"), QStringLiteral("Ascii")});
    reader.onReplicateToBinFile(bad.get(), true);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).toString(), path("bad.txt") + QStringLiteral(": Line: 2"));
    QVERIFY(!QFileInfo::exists(path("bad.txt") + QStringLiteral("_copy0.bin")));

    auto gone = MakeItem(ItemSpec{path("gone.bin")});
    reader.onReplicateToBinFile(gone.get(), true);
    QCOMPARE(errors.count(), 2);
    // Unlike readFile, a copy reports a missing source. The comparison is exact, so the trailing
    // blanks belong to the message.
    QCOMPARE(errors.at(1).at(2).toString(), QStringLiteral("Path not found!                  "));

    // A virtual item's copy is named after its memory name, beside the program.
    auto memory = MakeItem(ItemSpec{QString(), QStringLiteral("Int16"), 0, 0, 100});
    memory->setVirtual(true);
    // The part before the @ is the name, and its slash becomes a # to make one valid file name.
    // The process id keeps runs apart, so number 0 can be expected to be free in the program's
    // directory.
    const QString unique = QStringLiteral("rec/%1").arg(QCoreApplication::applicationPid());
    memory->setData(1, unique + QStringLiteral("@0x1234"), Qt::EditRole);
    memory->setData(12, qulonglong(4), Qt::EditRole);
    reader.onReplicateToBinFile(memory.get(), true);
    QCOMPARE(done.count(), 4);
    const QString copy = done.at(3).at(1).toString();
    QCOMPARE(copy, QCoreApplication::applicationDirPath() + QStringLiteral("/rec#%1_copy0.bin")
                       .arg(QCoreApplication::applicationPid()));
    QCOMPARE(QFileInfo(copy).size(), qint64(0)); // nothing read into its slot yet
    // This copy lies outside the temporary directory, so nothing else here would delete it.
    QFile::remove(copy);
  }
};

QTEST_MAIN(PlotReaderTest)
#include "plot_reader_test.moc"
