// The TRC waveform files: the prefix for every block length, the rounded
// scaling, the frame count, the counts that cover every record, the reader
// over whole, cut-off, miscounted and "#A" files, and the stream files.
#include <WaveformFixture.h>

#include <data/CDblResult.h>
#include <data/CTrcData.h>
#include <graphs/CView.h>

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Fixture = WaveformFixture<CTrcData>;

// Offsets count from the start of the descriptor, so the 11 bytes of a "#9" prefix are added here;
// offset 240 reads bytes 251 to 254 for a float. It does not fit a file with a "#A" prefix, which
// is a byte longer. The copy through memcpy avoids an unaligned read, and the caller makes sure
// that the file is long enough.
template <class T>
T At(const QByteArray& file, int offset) {
  T v;
  std::memcpy(&v, file.constData() + 11 + offset, sizeof(T));
  return v;
}

// The codes are taken as raw bytes, two per code, so they compare directly with a slice of a file.
// The array holds its own copy and does not depend on the result afterwards.
QByteArray CodesOf(CShortResult& r) {
  return QByteArray(reinterpret_cast<const char*>(r.Samples().data()), int(r.Samples().size() * 2));
}

// A descriptor of this count, interval and scaling behind a prefix.
QByteArray TrcFile(qint64 count, const QByteArray& codes, const QByteArray& prefix = "#9000000000") {
  // Fields that are not put below stay zero. The default prefix states a length of 0 whatever
  // follows it, so a row that loads with it shows that the reader goes by the sample count and the
  // real file size.
  QByteArray d(430, '\0');
  std::memcpy(d.data(), "WAVEDESC", 8);
  // The type of the argument decides how many bytes are written, hence the casts and the f
  // suffixes: a plain 0.5 would write eight bytes at 240 and run into the field at 244.
  auto put = [&d](int offset, auto value) { std::memcpy(d.data() + offset, &value, sizeof value); };
  put(156, int64_t(count));
  put(172, int64_t(100));
  put(240, 0.5f);
  // The vertical offset is stored with its sign turned: -1.0 here comes back as m_VerAtZero 1.0.
  put(244, -1.0f);
  put(260, 0.25f);
  put(264, 10.0);
  put(272, 8.0);
  return prefix + d + codes;
}

// The codes run -7, -4, -1, 2 and so on, so both signs occur and a shift by one sample shows. Each
// code depends on its index alone, which makes Codes(4) the beginning of Codes(7). Up to 10925
// codes fit in 16 bits.
QByteArray Codes(int n) {
  QByteArray bytes;
  for (int i = 0; i < n; ++i) {
    const int16_t c = int16_t(i * 3 - 7);
    bytes.append(reinterpret_cast<const char*>(&c), 2);
  }
  return bytes;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and fills the table,
// and its partner then runs once per row; the names and types in QFETCH must match the columns.
class TrcFileTest : public QObject {
  Q_OBJECT
private slots:
  // The length covers descriptor and codes but not the prefix: 430 + 2 * 1000 = 2430. The
  // character after "#" tells how many digits follow, with "A" for ten. Longer lengths give an
  // empty prefix, and a negative one gives "#0".
  void LengthPrefix_data() {
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("1000 samples") << qint64(2430) << QByteArray("#9000002430");
    QTest::newRow("nine digits full") << qint64(999999999) << QByteArray("#9999999999");
    QTest::newRow("ten digits") << qint64(1000000000) << QByteArray("#A1000000000");
    QTest::newRow("ten digits full") << qint64(9999999999) << QByteArray("#A9999999999");
    QTest::newRow("beyond ten digits") << qint64(10000000000) << QByteArray();
    // 4294967726 is 2^32 + 430, so a length cut to 32 bits would come out as 430 and be written
    // with "#9".
    QTest::newRow("beyond 32 bits") << qint64(4294967726) << QByteArray("#A4294967726");
    QTest::newRow("negative") << qint64(-1) << QByteArray("#0");
  }
  void LengthPrefix() {
    QFETCH(qint64, length);
    QFETCH(QByteArray, prefix);
    QCOMPARE(CTrcData::LengthPrefix(length), prefix);
  }

  // Magnitudes below 1 keep six significant digits and those from 1 on keep seven, so 123.456789
  // becomes 123.4568. Zero, infinity and values too small for a normal double must pass through
  // without upsetting the search for the decimal exponent.
  void Rounding_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<float>("stored");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("six digits below 1") << 0.000123456789 << 0.000123457f;
    QTest::newRow("seven digits from 1") << 123.456789 << 123.4568f;
    QTest::newRow("negative") << -2.5 << -2.5f;
    QTest::newRow("zero") << 0.0 << 0.0f;
    QTest::newRow("infinite stays") << inf << float(inf);
    QTest::newRow("below the smallest normal") << 1e-320 << float(1e-320);
    QTest::newRow("largest double") << 1.7976931348623157e308 << float(inf);
  }
  void Rounding() {
    QFETCH(double, x);
    QFETCH(float, stored);
    const double r = CTrcData::Rounded(x);
    // Converting a finite double beyond the float range is undefined in C++, so such a result is
    // turned into an infinity of the same sign before the comparison.
    QCOMPARE(std::fabs(r) > 3.4e38 ? std::copysign(INFINITY, float(r > 0 ? 1 : -1)) : float(r), stored);
    // NaN equals nothing, itself included, so it cannot be a row of the table and is checked by
    // isnan.
    QVERIFY(std::isnan(CTrcData::Rounded(std::nan(""))));
  }

  // 1000 samples: 11 + 430 + 2000 bytes; the scaling rounded, the frame in
  // samples, the codes from byte 441.
  void WritesPrefixDescriptorAndCodes() {
    Fixture t;
    auto source = MakeSource(1000, 1);
    source->result.m_VerPerCode.SetValue(0.000123456789, true);
    source->result.m_VerAtZero.SetValue(0.1, true);
    QCOMPARE(t.format.SaveData(t.Path("a.trc"), source.get(), nullptr), 0);
    const QByteArray f = t.Bytes("a.trc");
    QCOMPARE(f.size(), 2441);
    QVERIFY(f.startsWith("#9000002430WAVEDESC"));
    QCOMPARE(At<int64_t>(f, 36), int64_t(430));
    QCOMPARE(At<float>(f, 240), 0.000123457f);
    // m_VerAtZero was set to 0.1 and is stored negated, the counterpart of the sign turn on
    // reading.
    QCOMPARE(At<float>(f, 244), -0.1f);
    QCOMPARE(At<int64_t>(f, 172), int64_t(1000));
    QCOMPARE(At<double>(f, 264), -2.5e-9);
    QCOMPARE(f.mid(441), CodesOf(source->result));
  }

  // Every code of every record is counted, so the file states its length.
  void CountsCoverEveryRecord() {
    // Three records of 1000 samples make 3000 codes or 6000 bytes; with the descriptor that is
    // 6430, and with the prefix 6441.
    Fixture t;
    auto source = MakeSource(1000, 3);
    QCOMPARE(t.format.SaveData(t.Path("a.trc"), source.get(), nullptr), 0);
    const QByteArray f = t.Bytes("a.trc");
    QVERIFY(f.startsWith("#9000006430"));
    QCOMPARE(f.size(), 6441);
    // Offset 84 counts bytes, 156 and 164 count samples, and 188 is one less than the sample
    // count. All of them must span the three records, or a reader would stop after the first.
    QCOMPARE((std::vector<int64_t>{At<int64_t>(f, 84), At<int64_t>(f, 156), At<int64_t>(f, 164), At<int64_t>(f, 188)}),
             (std::vector<int64_t>{6000, 3000, 3000, 2999}));
    QCOMPARE(t.format.ReadData(t.Path("a.trc"), t.Memory()), 0);
    CShortResult* r = t.Loaded();
    QCOMPARE(r->m_NumSamples.Value(), 3000L);
    // The division into records does not survive the file: the three come back as one record of
    // 3000 samples.
    QCOMPARE(r->m_NumRecords.Value(), 1);
    QVERIFY(r->Samples() == source->result.Samples());
  }

  // Samples in the frame: the view's when given; 0 when the count is no
  // 32-bit number.
  void FrameSamples_data() {
    // The count is (stop - start) / perSample, so 2e-7 to 5e-7 at 1e-9 gives 300. A zero interval
    // must not be divided by, and 10 s at 1 ns gives 1e10, too many for 32 bits; both store 0. A
    // frame that runs backwards keeps its negative count.
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("stop");
    QTest::addColumn<double>("perSample");
    QTest::addColumn<bool>("view");
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<double>("frameStart");
    QTest::newRow("1 us at 1 ns") << 0.0 << 1e-6 << 1e-9 << false << qint64(1000) << 0.0;
    QTest::newRow("a view's frame") << 2e-7 << 5e-7 << 1e-9 << true << qint64(300) << 2e-7;
    QTest::newRow("zero interval") << 0.0 << 1e-6 << 0.0 << false << qint64(0) << 0.0;
    QTest::newRow("beyond 32 bits") << 0.0 << 10.0 << 1e-9 << false << qint64(0) << 0.0;
    QTest::newRow("backwards") << 1e-6 << 0.0 << 1e-9 << false << qint64(-1000) << 1e-6;
  }
  void FrameSamples() {
    QFETCH(double, start);
    QFETCH(double, stop);
    QFETCH(double, perSample);
    QFETCH(bool, view);
    QFETCH(qint64, samples);
    QFETCH(double, frameStart);
    Fixture t;
    auto source = MakeSource(10, 1);
    CView frame(QStringLiteral("View1"));
    CShortResult& r = source->result;
    r.m_HorPerSample.SetValue(perSample, true);
    // With a view the values go into the view alone and the result keeps the frame it was made
    // with, so the row passes only if the view's frame takes precedence.
    if (view) {
      frame.m_FrameHorStart.SetValue(start);
      frame.m_FrameHorStop.SetValue(stop);
    } else {
      r.m_FrameHorStart.SetValue(start, true);
      r.m_FrameHorStop.SetValue(stop, true);
    }
    QCOMPARE(t.format.SaveData(t.Path("a.trc"), source.get(), view ? &frame : nullptr), 0);
    const QByteArray f = t.Bytes("a.trc");
    QCOMPARE(At<int64_t>(f, 172), int64_t(samples));
    QCOMPARE(At<double>(f, 272), frameStart);
  }

  void ReadsBackASavedFile() {
    Fixture t;
    auto source = MakeSource(1000, 1);
    source->result.m_VerPerCode.SetValue(123.456789, true);
    source->result.m_VerAtZero.SetValue(0.1, true);
    QCOMPARE(t.format.SaveData(t.Path("a.trc"), source.get(), nullptr), 0);
    QCOMPARE(t.format.ReadData(t.Path("a.trc"), t.Memory()), 0);
    CShortResult* r = t.Loaded();
    QVERIFY(r->Samples() == source->result.Samples());
    QCOMPARE(r->m_NumSamples.Value(), 1000L);
    QCOMPARE(r->m_NumRecords.Value(), 1);
    // The expected values pass through float because the file holds these fields in four bytes:
    // 123.456789 is rounded to 123.4568, narrowed on saving and widened again on loading. The
    // first sample's time is held as a double and returns unchanged.
    QCOMPARE(r->m_VerPerCode.Value(), double(123.4568f));
    QCOMPARE(r->m_VerAtZero.Value(), double(0.1f));
    QCOMPARE(r->m_HorFirstSample.Value(), -2.5e-9);
    QCOMPARE(r->m_HorPerSample.Value(), double(1e-9f));
    // The stop is not stored but rebuilt from the frame's sample count and the interval, so it
    // carries the float error of the interval a thousandfold.
    QCOMPARE(r->m_FrameHorStop.Value(), 1000 * double(1e-9f));
    QCOMPARE(r->m_FrameVerStart.Value(), -2.5);
    QCOMPARE(r->m_FrameVerStop.Value(), 2.5);
  }

  // A whole file loads, its prefix skipped by its own form, codes past the
  // count (further records) left unread; a cut-off descriptor or a count
  // the codes do not cover fails with its reason and makes no result.
  void ReadsWholeFilesOnly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("samples"); // -1: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("whole") << TrcFile(6, Codes(6)) << qint64(6) << QString();
    // This prefix has 12 bytes, so the descriptor begins one byte later; skipping a fixed 11 would
    // shift every field. 440 is 430 + 5 * 2.
    QTest::newRow("#A prefix") << TrcFile(5, Codes(5), "#A0000000440") << qint64(5) << QString();
    QTest::newRow("codes past the count") << TrcFile(4, Codes(7)) << qint64(4) << QString();
    QTest::newRow("no codes") << TrcFile(0, QByteArray()) << qint64(0) << QString();
    QTest::newRow("short of its count") << TrcFile(500, Codes(7)) << qint64(-1)
                                        << "sample count 500 does not match the 7 samples the file holds";
    // The low 32 bits of 2^40 are zero, so a count narrowed to 32 bits would pass as an empty
    // file. The comparison has to be made in 64 bits.
    QTest::newRow("count of 2^40") << TrcFile(qint64(1) << 40, Codes(1000)) << qint64(-1)
                                   << "sample count 1099511627776 does not match the 1000 samples the file holds";
    QTest::newRow("count of -7") << TrcFile(-7, Codes(3)) << qint64(-1)
                                 << "sample count -7 does not match the 3 samples the file holds";
    // Seven bytes of codes hold three whole samples; the odd byte is not counted as a fourth.
    QTest::newRow("odd last byte") << TrcFile(4, Codes(3) + "x") << qint64(-1)
                                   << "sample count 4 does not match the 3 samples the file holds";
    // 441 is the 11-byte prefix plus the 430-byte descriptor, the least a readable file must have.
    QTest::newRow("69 bytes") << TrcFile(5, Codes(5)).left(69) << qint64(-1) << "header cut off (69 of 441 bytes)";
    QTest::newRow("empty") << QByteArray() << qint64(-1) << "header cut off (0 of 441 bytes)";
  }
  void ReadsWholeFilesOnly() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, samples);
    QFETCH(QString, reason);
    Fixture t;
    t.Write("in.trc", bytes);
    QCOMPARE(t.format.ReadData(t.Path("in.trc"), t.Memory()), samples < 0 ? 1 : 0);
    QCOMPARE(t.format.FailReason(), reason);
    CShortResult* r = t.Loaded();
    // A refused file must leave no result behind, so there is nothing further to compare.
    if (samples < 0) {
      QVERIFY(!r);
      return;
    }
    QVERIFY(r);
    QCOMPARE(r->m_NumSamples.Value(), long(samples));
    QCOMPARE(t.format.Summary().m_SampleCount, int64_t(samples));
    QCOMPARE(CodesOf(*r), Codes(int(samples)));
    QCOMPARE(r->m_VerAtZero.Value(), 1.0);
    QCOMPARE(r->m_VerPerCode.Value(), 0.5);
    QCOMPARE(r->m_FrameHorStart.Value(), 8.0);
    QCOMPARE(r->m_FrameHorStop.Value(), 8.0 + 100 * 0.25);
  }

  void StreamFileIsASavedFile() {
    Fixture t;
    auto source = MakeSource(100, 2);
    int64_t perFile = 7, stream = 1;
    // The counter names the file, name_7.trc, and moves on to 8 only after success. The bytes must
    // equal those of SaveData, so a change to one way of writing has to reach the other.
    QCOMPARE(t.format.SaveStream(t.Path("name"), &source->result, true, &perFile, &stream, 0), 0);
    QCOMPARE(perFile, 8);
    QCOMPARE(t.format.SaveData(t.Path("saved.trc"), source.get(), nullptr), 0);
    QCOMPARE(t.Bytes("name_7.trc"), t.Bytes("saved.trc"));
    // With false as the third argument the call fails, logs an error without a path and leaves the
    // counter at 8.
    QCOMPARE(t.format.SaveStream(t.Path("name"), &source->result, false, &perFile, &stream, 0), 1);
    QCOMPARE(perFile, 8);
    QCOMPARE(t.Errors(), QStringList({"3|DataMgr|SaveStream TRC|Unable to open "}));
  }

  void Failures() {
    Fixture t;
    const QString nowhere = t.Path("missing/a.trc");
    QCOMPARE(t.format.SaveData(nowhere, MakeSource(4, 1).get(), nullptr), 1);
    // A container whose result is not made of 16-bit codes: the file can be opened, but the save
    // must fail with the write error.
    struct Spectrum : IResultContainer {
      CDblResult result;
      int NumResult() override { return 1; }
      CResult* Result(int) override { return &result; }
    } spectrum;
    QCOMPARE(t.format.SaveData(t.Path("dbl.trc"), &spectrum, nullptr), 1);
    auto source = MakeSource(4, 1);
    // Three codes no longer match the four samples the result claims, so the save is refused and
    // the counter stays at 1.
    source->result.Samples().resize(3);
    int64_t perFile = 1;
    QCOMPARE(t.format.SaveStream(t.Path("s"), &source->result, true, &perFile, nullptr, 0), 1);
    QCOMPARE(perFile, 1);
    QCOMPARE(t.format.SaveStream(t.Path("missing/s"), &MakeSource(1, 1)->result, true, &perFile, nullptr, 0), 1);
    QCOMPARE(t.format.ReadData(t.Path("none.trc"), t.Memory()), 1);
    QVERIFY(!t.Loaded());
    // The errors gather over the whole test in the order of the calls. The failed ReadData adds
    // none, so five failing calls leave four entries.
    QCOMPARE(t.Errors(), QStringList({"3|DataMgr|SaveData TRC|Unable to open " + nowhere,
                                      "3|DataMgr|SaveData TRC|Unable to write in " + t.Path("dbl.trc"),
                                      "3|DataMgr|SaveStream TRC|Unable to write in " + t.Path("s_1.trc"),
                                      "3|DataMgr|SaveStream TRC|Unable to open " + t.Path("missing/s_1.trc")}));
  }
};

// The test needs no window system, so a core application is enough. The moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TrcFileTest)
#include "trc_file_test.moc"
