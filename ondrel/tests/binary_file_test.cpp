// The binary waveform files: the header table and the codes written around
// a write's worth, the frame of a view, the stream files, and the reader of
// files with and without a header, also of headers that ask for too much.
#include <WaveformFixture.h>

#include <data/CBinaryData.h>
#include <data/CDblResult.h>
#include <graphs/CView.h>

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Fixture = WaveformFixture<CBinaryData>;

// The samples as they lie in memory, two bytes each in the machine's own byte order; the bytes are
// copied, so the result may change afterwards.
QByteArray CodesOf(CShortResult& r) {
  return QByteArray(reinterpret_cast<const char*>(r.Samples().data()), int(r.Samples().size() * 2));
}

// A header table of these values, named as written.
QByteArray Table(const std::vector<double>& values) {
  // 11 entries of 32 bytes: a name from byte 0 and its value as a double from byte 24. The zero
  // fill ends each name, the longest of which has 14 letters.
  QByteArray bytes(352, '\0');
  const char* names[] = {"Type",         "NumSamples",    "NumRecords",   "VerAtZero",
                         "VerPerCode",   "HorFirstSample", "HorPerSample", "FrameHorStart",
                         "FrameHorStop", "FrameVerStart", "FrameVerStop"};
  for (size_t k = 0; k < 11; ++k) {
    std::memcpy(bytes.data() + 32 * k, names[k], std::strlen(names[k]));
    // Values left out at the end of the list are written as 0.0, so a row need only give the
    // entries it is about.
    const double v = k < values.size() ? values[k] : 0.0;
    std::memcpy(bytes.data() + 32 * k + 24, &v, 8);
  }
  return bytes;
}

// Value of the k-th table entry: entry 5 is read from byte 32 x 5 + 24 = 184. memcpy is used
// because a byte array may not be read through a double pointer.
double Entry(const QByteArray& bytes, int k) {
  double v;
  std::memcpy(&v, bytes.constData() + 32 * k + 24, 8);
  return v;
}

// Consecutive codes beginning at "from": Codes(5, -2) is -2, -1, 0, 1, 2 in 10 bytes.
QByteArray Codes(int n, int from = 0) {
  QByteArray bytes;
  for (int i = 0; i < n; ++i) {
    const int16_t c = int16_t(from + i);
    bytes.append(reinterpret_cast<const char*>(&c), 2);
  }
  return bytes;
}

} // namespace

class BinaryFileTest : public QObject {
  Q_OBJECT
private slots:
  void WritesHeaderAndCodes_data() {
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("header");
    QTest::newRow("2 records of 3, with header") << 3 << 2 << true;
    QTest::newRow("2 records of 3, codes only") << 3 << 2 << false;
    // 50000 codes are 100000 bytes. The next row's 3 x 40000 codes are 240000 bytes, which takes
    // two full writes and a part of a third.
    QTest::newRow("one write's worth") << 50000 << 1 << false;
    QTest::newRow("three writes") << 40000 << 3 << true;
    QTest::newRow("empty buffer, with header") << 0 << 1 << true;
  }
  void WritesHeaderAndCodes() {
    QFETCH(int, samples);
    QFETCH(int, records);
    QFETCH(bool, header);
    Fixture t;
    auto source = MakeSource(samples, records);
    QCOMPARE(t.format.SaveData(t.Path("a.bin"), source.get(), header, nullptr), 0);
    const QByteArray bytes = t.Bytes("a.bin");
    // A result without samples gets no table even where one is asked for, so its file is empty.
    const int head = header && samples ? 352 : 0;
    QCOMPARE(bytes.size(), head + 2 * samples * records);
    QVERIFY(bytes.mid(head) == CodesOf(source->result));
    if (head) {
      // The length is given so that the closing zero is compared too; from the bare literal the
      // array would end before it.
      QCOMPARE(bytes.left(5), QByteArray("Type\0", 5));
      QCOMPARE(bytes.mid(32 * 6, 13), QByteArray("HorPerSample\0", 13));
      // The counts are stored as doubles like the other entries, hence the casts. Entry 8, the
      // frame's right end, is the result's own because no view was passed.
      QCOMPARE(Entry(bytes, 1), double(samples));
      QCOMPARE(Entry(bytes, 2), double(records));
      QCOMPARE(Entry(bytes, 5), -2.5e-9);
      QCOMPARE(Entry(bytes, 8), 1e-6);
    }
  }

  // Passing a view replaces only where the frame comes from: its four limits go into entries 7 to
  // 10. The chosen numbers differ from one another, so swapped entries would show.
  void ViewFrameTakesTheResultsPlace() {
    Fixture t;
    auto source = MakeSource(4, 1);
    CView view(QStringLiteral("View1"));
    view.m_FrameHorStart.SetValue(1.0);
    view.m_FrameHorStop.SetValue(2.0);
    view.m_FrameVerStart.SetValue(-0.25);
    view.m_FrameVerStop.SetValue(0.75);
    QCOMPARE(t.format.SaveData(t.Path("a.bin"), source.get(), true, &view), 0);
    const QByteArray bytes = t.Bytes("a.bin");
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments.
    QCOMPARE((std::vector<double>{Entry(bytes, 7), Entry(bytes, 8), Entry(bytes, 9), Entry(bytes, 10)}),
             (std::vector<double>{1.0, 2.0, -0.25, 0.75}));
  }

  void ReadsBackBitForBit() {
    Fixture t;
    auto source = MakeSource(1000, 3);
    // 0.1 / 3 has no short decimal form, so a table that went through rounded text would not give
    // it back.
    source->result.m_VerPerCode.SetValue(0.1 / 3.0, true);
    QCOMPARE(t.format.SaveData(t.Path("a.bin"), source.get(), true, nullptr), 0);
    QCOMPARE(t.format.ReadData(t.Path("a.bin"), t.Memory()), 0);
    CShortResult* r = t.Loaded();
    CShortResult& s = source->result;
    QCOMPARE(r->m_NumSamples.Value(), 1000L);
    QCOMPARE(r->m_NumRecords.Value(), 3);
    // Pointers to members let one comparison cover the eight scale and frame values.
    for (auto p : {&CShortResult::m_VerAtZero, &CShortResult::m_VerPerCode, &CShortResult::m_HorFirstSample,
                   &CShortResult::m_HorPerSample, &CShortResult::m_FrameHorStart, &CShortResult::m_FrameHorStop,
                   &CShortResult::m_FrameVerStart, &CShortResult::m_FrameVerStop})
      QCOMPARE((r->*p).Value(), (s.*p).Value());
    QVERIFY(r->Samples() == s.Samples());
  }

  // -2: no result made; otherwise the shape of the one made.
  void ReadsFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rc");
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<int>("records");
    QTest::addColumn<double>("perSample");
    QTest::addColumn<QByteArray>("codes");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bytes that don't start like a table are taken as bare codes: 10 bytes are 5 samples of one
    // record. The period is 1 / 5, so the file fills the time from 0 to 1 whatever its length.
    QTest::newRow("headerless, 10 bytes") << Codes(5, -2) << 0 << qint64(5) << 1 << 0.2 << Codes(5, -2);
    // 7 bytes hold 3 codes; the odd byte is dropped and not reported as an error.
    QTest::newRow("headerless, odd last byte") << Codes(3) + "x" << 0 << qint64(3) << 1 << 1.0 / 3 << Codes(3);
    // An empty file still gives one sample, with code 0, and the period 1 / 1. The read doesn't
    // fail.
    QTest::newRow("empty file") << QByteArray() << 0 << qint64(1) << 1 << 1.0 << Codes(1);
    QTest::newRow("header, records 0 read as 1")
        << Table({0, 4, 0, 0, 1, 0, 0.5}) + Codes(4) << 0 << qint64(4) << 1 << 0.5 << Codes(4);
    // The table wants 2 x 2 = 4 codes and the file has 6; the last two are ignored.
    QTest::newRow("header, longer file") << Table({0, 2, 2, 0, 1, 0, 1}) + Codes(6) << 0 << qint64(2) << 2 << 1.0
                                         << Codes(4);
    QTest::newRow("type 1") << Table({1, 2, 1}) + Codes(2) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    QTest::newRow("type not a number") << Table({nan, 2, 1}) + Codes(2) << 1 << qint64(-2) << 0 << 0.0
                                       << QByteArray();
    // The counts ask for 4e9 codes, 8e9 bytes, with 48 bytes behind the table. Expecting no result
    // at all means the counts are held against the file before one is made.
    QTest::newRow("header asks for more than the file holds")
        << Table({0, 1e9, 4}) + Codes(24) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    QTest::newRow("one code short") << Table({0, 5, 1}) + Codes(4) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    QTest::newRow("samples not a number") << Table({0, nan, 1}) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    // The entries around the period are valid, so the NaN alone is the reason for the refusal.
    QTest::newRow("sampling period not a number")
        << Table({0, 2, 1, 0, 1e-3, 0, nan, 0, 1, -1, 1}) + Codes(2) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    QTest::newRow("frame infinite") << Table({0, 2, 1, 0, 1e-3, 0, 1e-9, 0, std::numeric_limits<double>::infinity(), -1,
                                              1}) +
                                           Codes(2)
                                    << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    // 3e9 is above 2147483647, the largest signed 32-bit number.
    QTest::newRow("samples past 32 bits") << Table({0, 3e9, 1}) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    // Converting a double to an integer type that can't hold it is undefined in C++, so the range
    // must be checked on the double, before a cast.
    QTest::newRow("records past 64 bits") << Table({0, 1, 1e30}) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    QTest::newRow("negative samples") << Table({0, -1, 1}) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    // Asks for 0 samples, so a lack of codes can't be the reason here: the table being cut at 100
    // of its 352 bytes is.
    QTest::newRow("truncated header") << Table({0, 0, 1}).left(100) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    // What is left is "Type" and six zeros. It still begins like a table, so it must be refused
    // and not read as 5 bare codes.
    QTest::newRow("10 bytes of a header") << Table({0, 0, 1}).left(10) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
    QTest::newRow("truncated header asking for codes")
        << Table({0, 1, 1}).left(100) << 1 << qint64(-2) << 0 << 0.0 << QByteArray();
  }
  void ReadsFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, rc);
    QFETCH(qint64, samples);
    QFETCH(int, records);
    QFETCH(double, perSample);
    QFETCH(QByteArray, codes);
    Fixture t;
    t.Write("in.bin", bytes);
    QCOMPARE(t.format.ReadData(t.Path("in.bin"), t.Memory()), rc);
    CShortResult* r = t.Loaded();
    // Nothing more to compare: the row's other columns only fill the table.
    if (samples == -2) {
      QVERIFY(!r);
      return;
    }
    QVERIFY(r);
    QCOMPARE(r->m_NumSamples.Value(), long(samples));
    QCOMPARE(r->m_NumRecords.Value(), records);
    QCOMPARE(r->m_HorPerSample.Value(), perSample);
    QCOMPARE(CodesOf(*r), codes);
  }

  void HeaderlessFileShowsRawCodes() {
    Fixture t;
    t.Write("raw.bin", Codes(4, 100));
    QCOMPARE(t.format.ReadData(t.Path("raw.bin"), t.Memory()), 0);
    CShortResult* r = t.Loaded();
    // One per code and zero at code 0 make the shown values equal to the codes. The vertical frame
    // spans the whole int16_t range, its upper end one above the largest code, 32767.
    QCOMPARE(r->m_VerPerCode.Value(), 1.0);
    QCOMPARE(r->m_VerAtZero.Value(), 0.0);
    QCOMPARE(r->m_FrameHorStop.Value(), 1.0);
    QCOMPARE(r->m_FrameVerStart.Value(), -32768.0);
    QCOMPARE(r->m_FrameVerStop.Value(), 32768.0);
  }

  void StreamFiles() {
    Fixture t;
    auto source = MakeSource(3, 2);
    int64_t perFile = 1, stream = 1;
    QCOMPARE(t.format.SaveStream(t.Path("s"), &source->result, true, &perFile, &stream, 0), 0);
    QCOMPARE(t.format.SaveStream(t.Path("s"), &source->result, true, &perFile, &stream, 0), 0);
    // Moved from 1 to 3 by two files. The other counter is still 1, which is why the growing files
    // below begin at g_1.bin.
    QCOMPARE(perFile, 3);
    QCOMPARE(t.Bytes("s_1.bin"), CodesOf(source->result));
    QCOMPARE(t.Bytes("s_2.bin"), CodesOf(source->result));
    // Two updates of 12 bytes fit in 24, the third rolls over.
    for (int k = 0; k < 3; ++k)
      QCOMPARE(t.format.SaveStream(t.Path("g"), &source->result, false, &perFile, &stream, 24), 0);
    // 12 + 12 = 24 just reaches the maximum and is allowed; 24 + 12 = 36 is over it, so the third
    // update goes to number 2.
    QCOMPARE(stream, 2);
    QCOMPARE(t.Bytes("g_1.bin"), CodesOf(source->result).repeated(2));
    QCOMPARE(t.Bytes("g_2.bin"), CodesOf(source->result));
  }

  void SaveFailures() {
    Fixture t;
    const QString nowhere = t.Path("missing/a.bin");
    QCOMPARE(t.format.SaveData(nowhere, MakeSource(4, 1).get(), true, nullptr), 1);
    struct Spectrum : IResultContainer {
      CDblResult result;
      int NumResult() override { return 1; }
      CResult* Result(int) override { return &result; }
    } spectrum;
    QCOMPARE(t.format.SaveData(t.Path("dbl.bin"), &spectrum, true, nullptr), 1);
    auto source = MakeSource(4, 1);
    // The header still counts 4 samples while the buffer now has 3. The same source serves the
    // stream call below, which must fail too and leave its counter at 1.
    source->result.Samples().resize(3);
    QCOMPARE(t.format.SaveData(t.Path("short.bin"), source.get(), true, nullptr), 1);
    int64_t perFile = 1, stream = 1;
    QCOMPARE(t.format.SaveStream(t.Path("s"), &source->result, true, &perFile, &stream, 0), 1);
    QCOMPARE(perFile, 1);
    // The temporary source lives until the whole comparison ends, so the pointer to its result is
    // valid during the call.
    QCOMPARE(t.format.SaveStream(t.Path("missing/s"), &MakeSource(1, 1)->result, true, &perFile, &stream, 0), 1);
    QCOMPARE(perFile, 1);
    // A missing directory is reported as "open"; a wrong type or a short buffer as "write".
    QCOMPARE(t.Errors(), QStringList({"3|DataMgr|SaveData Binary|Unable to open " + nowhere,
                                      "3|DataMgr|SaveData Binary|Unable to write in " + t.Path("dbl.bin"),
                                      "3|DataMgr|SaveData Binary|Unable to write in " + t.Path("short.bin"),
                                      "3|DataMgr|SaveStream Binary|Unable to write in " + t.Path("s_1.bin"),
                                      "3|DataMgr|SaveStream Binary|Unable to open " + t.Path("missing/s_1.bin")}));
  }
};

QTEST_GUILESS_MAIN(BinaryFileTest)
#include "binary_file_test.moc"
