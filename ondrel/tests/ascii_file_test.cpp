// The ASCII waveform files: the lines written for records of every length
// around a write's worth, the stream files and their roll-over, the reader
// over files of this program and of others, and the failures.
#include <WaveformFixture.h>

#include <data/CAsciiData.h>
#include <data/CDblResult.h>

#include <QtTest>

#include <clocale>
#include <cstdio>

namespace {

using Fixture = WaveformFixture<CAsciiData>;

// The lines as the C library prints them.
QByteArray Expected(CShortResult& r) {
  // Builds the text without the code under test, for comparison byte by byte. The time is worked
  // out from i alone, so it starts over at the first sample's time in each record; that repeat is
  // what lets a reader find the record length again.
  QByteArray text;
  const int64_t n = r.m_NumSamples.Value();
  // Without samples not even the type line is expected: such a file is empty.
  if (n < 1)
    return text;
  text += "Type:Short\n";
  char line[64];
  for (int rec = 0; rec < r.m_NumRecords.Value(); ++rec)
    for (int64_t i = 0; i < n; ++i) {
      // Six significant digits in C's exponent form, so a first sample at -2.5e-9 gives
      // "-2.50000e-09". snprintf follows LC_NUMERIC, so this text is right only while the locale
      // has a decimal point.
      std::snprintf(line, sizeof line, "%0.5e,%0.5e\n", double(i) * r.m_HorPerSample.Value() +
                                                            r.m_HorFirstSample.Value(),
                    r.Samples()[size_t(rec * n + i)] * r.m_VerPerCode.Value() + r.m_VerAtZero.Value());
      text += line;
    }
  return text;
}

struct Read {
  int rc;
  int64_t samples;
  int records;
};

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot with a "_data" partner
// once for each of its rows. Each run builds its own Fixture, so files, loaded results and logged
// errors don't carry over.
class AsciiFileTest : public QObject {
  Q_OBJECT
private slots:
  void WritesEveryLine_data() {
    // The sizes sit on both sides of where one write ends and the next begins: 3125 lines fill
    // one, 2 x 3126 = 6252 lines run over within the second record, and 6251 = 2 x 3125 + 1 leaves
    // a single line for a third.
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("records");
    QTest::newRow("no samples") << 0 << 1;
    QTest::newRow("3 records of 4") << 4 << 3;
    QTest::newRow("one write's worth") << 3125 << 1;
    QTest::newRow("one line more") << 3126 << 2;
    QTest::newRow("two writes and one line") << 6251 << 1;
  }
  void WritesEveryLine() {
    QFETCH(int, samples);
    QFETCH(int, records);
    Fixture t;
    auto source = MakeSource(samples, records);
    QCOMPARE(t.format.SaveData(t.Path("a.csv"), source.get()), 0);
    const QByteArray bytes = t.Bytes("a.csv");
    QCOMPARE(bytes, Expected(source->result));
    // The extra one is the type line: 3 records of 4 make 13 line ends, an empty result none.
    QCOMPARE(bytes.count('\n'), samples ? samples * records + 1 : 0);
    QVERIFY(t.Errors().isEmpty());
  }

  // The point stays a point whatever the user's locale says.
  void WritesAndReadsAPointInAnyLocale() {
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call to it.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    // setlocale returns null and changes nothing for a name the system doesn't have, so the loop
    // stops at the first locale that took effect.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
      if ((comma = std::setlocale(LC_NUMERIC, name)))
        break;
    // QSKIP leaves the function here. There is nothing to restore, since none of the calls changed
    // the locale.
    if (!comma)
      QSKIP("no locale with a decimal comma is installed");
    Fixture t;
    auto source = MakeSource(4, 1);
    // Both return codes are only kept here and compared once the locale is back. A failing
    // QCOMPARE returns at once and would leave the decimal comma set for the tests that follow.
    const int saved = t.format.SaveData(t.Path("a.csv"), source.get());
    const int read = t.format.ReadData(t.Path("a.csv"), t.Memory());
    std::setlocale(LC_NUMERIC, before.c_str());
    QCOMPARE(saved, 0);
    QVERIFY(t.Bytes("a.csv").contains("e-09,"));
    QVERIFY(!t.Bytes("a.csv").contains("0,0"));
    QCOMPARE(read, 0);
    // A number parser that followed the comma locale would stop at the point and lose the fraction
    // and the exponent, so the sampling period shows that the reader did not.
    QCOMPARE(t.Loaded()->m_HorPerSample.Value(), 1e-9);
  }

  void SaveFailures() {
    Fixture t;
    const QString nowhere = t.Path("missing/a.csv");
    QCOMPARE(t.format.SaveData(nowhere, MakeSource(4, 1).get()), 1);
    ResultSource empty;
    // Claims one result but hands out a null pointer. The save returns 1, leaves no bytes, and
    // adds no line to the error list checked at the end.
    struct None : IResultContainer {
      int NumResult() override { return 1; }
      CResult* Result(int) override { return nullptr; }
    } none;
    QCOMPARE(t.format.SaveData(t.Path("none.csv"), &none), 1);
    QCOMPARE(t.Bytes("none.csv"), QByteArray());
    // A result of another type than CShortResult. Its error says "write" and not "open", so it is
    // refused at the writing step.
    struct Spectrum : IResultContainer {
      CDblResult result;
      int NumResult() override { return 1; }
      CResult* Result(int) override { return &result; }
    } spectrum;
    QCOMPARE(t.format.SaveData(t.Path("dbl.csv"), &spectrum), 1);
    // A header its buffer could not be had for.
    ResultHeader h;
    h.m_NumSamples = 4;
    h.m_NumRecords = 1;
    empty.result.SetHeader(h);
    // Swapping with a temporary leaves the vector with no elements and no storage, while the
    // header still counts 4 samples.
    std::vector<int16_t>().swap(empty.result.Samples());
    QCOMPARE(t.format.SaveData(t.Path("short.csv"), &empty), 1);
    // The counters go in by pointer and are the numbers of the next files. A failed call must
    // leave them at 1, or the sequence of files would have a gap; this is why both stream errors
    // below name s_1.csv.
    int64_t perFile = 1, stream = 1;
    QCOMPARE(t.format.SaveStream(t.Path("s"), &empty.result, true, &perFile, &stream, 1000), 1);
    QCOMPARE(t.format.SaveStream(t.Path("s"), &empty.result, false, &perFile, &stream, 1000), 1);
    QCOMPARE(perFile, 1);
    QCOMPARE(stream, 1);
    QVERIFY(!QFile::exists(t.Path("s_1.csv")));
    // The whole list is compared, so the order of the calls above matters, and an extra message
    // fails the test as much as a missing one.
    QCOMPARE(t.Errors(), QStringList({"3|DataMgr|SaveData ASCII|Unable to open " + nowhere,
                                      "3|DataMgr|SaveData ASCII|Unable to write in " + t.Path("dbl.csv"),
                                      "3|DataMgr|SaveData ASCII|Unable to write in " + t.Path("short.csv"),
                                      "3|DataMgr|SaveStream ASCII|Unable to write in " + t.Path("s_1.csv"),
                                      "3|DataMgr|SaveStream ASCII|Unable to write in " + t.Path("s_1.csv")}));
  }

  // Per record one file per update; else one file until the next update
  // would take it past the maximum size (32 bytes a line reckoned).
  void StreamFiles_data() {
    QTest::addColumn<bool>("perRecord");
    QTest::addColumn<qint64>("maxSize");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<int>>("lines");
    // One update is 2 records of 4 samples, 8 lines. The maximum of 0 shows that the size plays no
    // part in this mode.
    QTest::newRow("file per record") << true << qint64(0) << QStringList{"s_1.csv", "s_2.csv", "s_3.csv"}
                                     << QList<int>{8, 8, 8};
    QTest::newRow("one growing file") << false << qint64(1 << 20) << QStringList{"s_1.csv"} << QList<int>{24};
    // The limit is 480 bytes. A line takes at most 26 bytes here, so after one update the file
    // holds up to 208, and 208 + 8 x 32 = 464 still fits. After two it holds at least 384, and 384
    // + 256 = 640 does not, so the third update opens s_2.csv. Reckoning the written lines at 32
    // bytes too would give 512 and roll over one update early.
    QTest::newRow("two updates a file") << false << qint64(8 * 32 + 8 * 28) << QStringList{"s_1.csv", "s_2.csv"}
                                        << QList<int>{16, 8};
    // No number skipped, no empty file: each update fills a file alone.
    QTest::newRow("maximum below one update")
        << false << qint64(10) << QStringList{"s_1.csv", "s_2.csv", "s_3.csv"} << QList<int>{8, 8, 8};
  }
  void StreamFiles() {
    QFETCH(bool, perRecord);
    QFETCH(qint64, maxSize);
    QFETCH(QStringList, files);
    QFETCH(QList<int>, lines);
    Fixture t;
    auto source = MakeSource(4, 2);
    // Both counters live across the three calls; SaveStream moves them on and reads them back as
    // the number in the next file name.
    int64_t perFile = 1, stream = 1;
    for (int k = 0; k < 3; ++k)
      QCOMPARE(t.format.SaveStream(t.Path("s"), &source->result, perRecord, &perFile, &stream, maxSize), 0);
    QDir dir(t.dir.path());
    // Lists the whole directory by name, so a stray or empty file fails the row as well.
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name), files);
    for (int k = 0; k < files.size(); ++k) {
      const QByteArray bytes = t.Bytes(files[k]);
      QCOMPARE(bytes.count('\n'), lines[k]);
      QVERIFY(!bytes.contains("Type"));
      // mid(11) drops "Type:Short\n", 10 letters and the line end, because stream files hold data
      // lines only. 16 lines are then the 8 lines of an update twice over.
      if (lines[k])
        QCOMPARE(bytes, Expected(source->result).mid(11).repeated(lines[k] / 8));
    }
    // The two counters end differently: perFile is already at the next unused number, 4 after
    // three files, while stream stays at the file that is still being filled.
    QCOMPARE(perFile, perRecord ? 4 : 1);
    QCOMPARE(stream, perRecord ? 1 : files.size());
  }

  // Count of lines, the record length from the first repeated time, and the
  // full scale from the range of the values.
  void ReadsTwoColumns_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("rc");
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<int>("records");
    QTest::addColumn<double>("perCode");
    QTest::addColumn<double>("atZero");
    QTest::addColumn<QList<int>>("codes");
    // Times count 0, 1, 2 and start over after "period" lines; the values are all zero. With 10
    // lines and period 4 the times are 0 1 2 3 0 1 2 3 0 1.
    auto lines = [](int n, int period) {
      QByteArray t = "Type:Short\n";
      for (int i = 0; i < n; ++i)
        t += QByteArray::number(i % period) + ",0.0\n";
      return t;
    };
    QTest::newRow("times never repeat") << lines(10, 100) << 0 << qint64(10) << 1 << 0.25 / 65536 << 0.0
                                        << QList<int>{0, 0};
    // The time 0 comes back at the fifth data line, so a record has 4 samples. 10 / 4 gives 2
    // whole records and the last two lines are dropped. Values without a range get the full scale
    // 0.25.
    QTest::newRow("repeat at line 4, two lines over") << lines(10, 4) << 0 << qint64(4) << 2 << 0.25 / 65536 << 0.0
                                                      << QList<int>{0};
    // Code = (value - middle) / full scale x 65536: -0.4 / 1.0 x 65536 = -26214.4, stored as
    // -26214.
    QTest::newRow("range 0.8: full scale 1.0")
        << QByteArray("t,v\n0,-0.4\n1,0.4\n2,0\n") << 0 << qint64(3) << 1 << 1.0 / 65536 << 0.0
        << QList<int>{-26214, 26214, 0};
    // 0.5 x 65536 = 32768 is one more than an int16_t holds, so the top value must be clipped to
    // 32767 and not wrap round to -32768.
    QTest::newRow("range at its full scale: the top saturates")
        << QByteArray("Type Short\n0,-0.5\n1,0.5\n") << 0 << qint64(2) << 1 << 1.0 / 65536 << 0.0
        << QList<int>{-32768, 32767};
    // The range of 20 is used as it is: 5 / 20 x 65536 = 16384.
    QTest::newRow("range above 5.0 is its own full scale")
        << QByteArray("x\n0,-10\n1,10\n2,5\n") << 0 << qint64(3) << 1 << 20.0 / 65536 << 0.0
        << QList<int>{-32768, 32767, 16384};
    // The range 2.0 gets the full scale 2.5 round the middle 3.0, so 2.0 V becomes -1 / 2.5 x
    // 65536, about -26214. The unit after a number, the leading blanks and the carriage return are
    // passed over.
    QTest::newRow("blanks and text after the numbers")
        << QByteArray("h\n  1e-9 s, 2.0 V\n2e-9,4.0\r\n") << 0 << qint64(2) << 1 << 2.5 / 65536 << 3.0
        << QList<int>{-26214, 26214};
    // The first line is taken as a heading whatever it holds. Only "1,2" is left: one sample with
    // no range, whose value 2.0 becomes the middle and whose code is 0.
    QTest::newRow("first line lost without a header") << QByteArray("0,1\n1,2\n") << 0 << qint64(1) << 1
                                                      << 0.25 / 65536 << 2.0 << QList<int>{0};
    // A heading alone is no failure: the read returns 0 with a result of 0 samples in 1 record.
    QTest::newRow("no data lines") << QByteArray("Type:Short\n") << 0 << qint64(0) << 1 << 0.25 / 65536 << 0.0
                                   << QList<int>{};
    QTest::newRow("one column") << QByteArray("Type:Short\n0\n1\n") << 1 << qint64(-1) << 0 << 0.0 << 0.0
                                << QList<int>{};
    // One bad line fails the whole read, even after a good one.
    QTest::newRow("no number") << QByteArray("Type:Short\n0,1\nx,2\n") << 1 << qint64(-1) << 0 << 0.0 << 0.0
                               << QList<int>{};
    QTest::newRow("a number past a double") << QByteArray("Type:Short\n0,1e999\n") << 1 << qint64(-1) << 0 << 0.0
                                            << 0.0 << QList<int>{};
    // C's number parser accepts "nan" and "inf", so these rows need a check of their own beyond
    // "is it a number". A value that isn't finite would spoil the range the codes are scaled by.
    QTest::newRow("not a number") << QByteArray("Type:Short\n0,nan\n1,1\n") << 1 << qint64(-1) << 0 << 0.0 << 0.0
                                  << QList<int>{};
    QTest::newRow("infinite time") << QByteArray("Type:Short\ninf,1\n") << 1 << qint64(-1) << 0 << 0.0 << 0.0
                                   << QList<int>{};
    // Refused on the heading, before a result is made, unlike the rows above that fail on their
    // data lines.
    QTest::newRow("another type") << QByteArray("Type:Double\n0,1\n") << 1 << qint64(-2) << 0 << 0.0 << 0.0
                                  << QList<int>{};
    QTest::newRow("empty file") << QByteArray() << 1 << qint64(-2) << 0 << 0.0 << 0.0 << QList<int>{};
  }
  void ReadsTwoColumns() {
    QFETCH(QByteArray, text);
    QFETCH(int, rc);
    QFETCH(qint64, samples);
    QFETCH(int, records);
    QFETCH(double, perCode);
    QFETCH(double, atZero);
    QFETCH(QList<int>, codes);
    Fixture t;
    t.Write("in.csv", text);
    QCOMPARE(t.format.ReadData(t.Path("in.csv"), t.Memory()), rc);
    CShortResult* r = t.Loaded();
    // -2: no result made; -1: a result made and left without samples.
    if (samples == -2) {
      QVERIFY(!r);
      return;
    }
    QVERIFY(r);
    if (samples == -1)
      return;
    // QCOMPARE wants the same type on both sides, hence the cast from the row's qint64 to the long
    // the property holds.
    QCOMPARE(r->m_NumSamples.Value(), long(samples));
    QCOMPARE(r->m_NumRecords.Value(), records);
    // QCOMPARE on doubles allows a relative difference of about 1e-12. Against an expected 0.0
    // only an exact zero passes.
    QCOMPARE(r->m_VerPerCode.Value(), perCode);
    QCOMPARE(r->m_VerAtZero.Value(), atZero);
    QCOMPARE(r->Samples().size(), size_t(samples * records));
    // Only the codes a row lists are compared; some rows list fewer than there are samples.
    for (int i = 0; i < codes.size(); ++i)
      QCOMPARE(int(r->Samples()[size_t(i)]), codes[i]);
  }

  void ReadsBackWhatItSaved() {
    Fixture t;
    // A ramp from -500 to 499 in each record, so a sample's expected code follows from its index
    // alone.
    auto source = MakeSource(1000, 3, [](int64_t i) { return int16_t(i % 1000 - 500); });
    QCOMPARE(t.format.SaveData(t.Path("a.csv"), source.get()), 0);
    QCOMPARE(t.format.ReadData(t.Path("a.csv"), t.Memory()), 0);
    CShortResult* r = t.Loaded();
    QCOMPARE(r->m_NumSamples.Value(), 1000L);
    QCOMPARE(r->m_NumRecords.Value(), 3);
    QCOMPARE(r->m_HorFirstSample.Value(), -2.5e-9);
    // The file's times have six significant digits, so the period read back may be slightly off;
    // 1e-14 is one part in 100000 of it.
    QVERIFY(qAbs(r->m_HorPerSample.Value() - 1e-9) < 1e-14);
    QCOMPARE(r->m_FrameHorStart.Value(), -2.5e-9);
    // Values of -500 .. 499 codes: range 0.076 V, full scale 0.25.
    QCOMPARE(r->m_VerPerCode.Value(), 0.25 / 65536);
    // The reader picks its own full scale, so codes do not come back as they were. One saved code
    // is about 20 of the new ones.
    const double scale = source->result.m_VerPerCode.Value() / r->m_VerPerCode.Value();
    // The middle of -500 .. 499 is -0.5, and the reader puts its zero code there, hence the + 0.5.
    // The 1.5 codes of slack take up the rounding of the text and of the code. Steps of 97 visit
    // different places of the ramp in each record.
    for (size_t i = 0; i < r->Samples().size(); i += 97)
      QVERIFY(qAbs(r->Samples()[i] - (int(i % 1000) - 500 + 0.5) * scale) <= 1.5);
    QCOMPARE(r->m_FrameVerStop.Value() - r->m_FrameVerStart.Value(), 0.25);
  }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(AsciiFileTest)
#include "ascii_file_test.moc"
