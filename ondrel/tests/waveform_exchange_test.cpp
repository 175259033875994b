// Files for and from other readers: saves 3 records of 1000 samples in each
// format into the folder ONDREL_WAVEFORM_DIR names, for numpy and h5py to
// check, and reads the files they made there. Skipped without the folder.
#include <WaveformFixture.h>

#include <data/CAsciiData.h>
#include <data/CBinaryData.h>
#include <data/CHDF5Data.h>
#include <data/CTrcData.h>

#include <QtTest>

#include <cmath>

namespace {

// Empty both when the variable is unset and when it is set to nothing; init() treats the two
// alike.
QString Folder() { return qEnvironmentVariable("ONDREL_WAVEFORM_DIR"); }

// Gives the readers a memory manager that hangs in a log tree. The manager is destroyed before the
// tree, being declared later, so the destructor takes it out of the root first.
struct Reader {
  LogTree tree;
  CMemoryManager memories{nullptr};
  Reader() { tree.Root().InsertObject(&memories, -1); }
  ~Reader() { tree.Root().RemoveObject(&memories); }
  // Reads a file into a new memory named after it. Null means either that the format reported a
  // failure or that the first result is not a CShortResult; a test that must tell these apart asks
  // the format for its reason.
  template <class Format>
  CShortResult* Read(Format& format, const char* name) {
    CMemory* m = memories.AddMemory(QString::fromLatin1(name));
    if (format.ReadData(Folder() + QLatin1Char('/') + QLatin1String(name), m) != 0)
      return nullptr;
    return dynamic_cast<CShortResult*>(m->Result(0));
  }
};

} // namespace

class WaveformExchangeTest : public QObject {
  Q_OBJECT
private slots:
  // Qt Test calls this before each test function, and a skip here skips that function.
  void init() {
    if (Folder().isEmpty())
      QSKIP("ONDREL_WAVEFORM_DIR names no folder: run through the independent-reader test");
  }

  void SavesForIndependentReaders() {
    auto source = MakeSource(1000, 3);
    const QString base = Folder() + QStringLiteral("/wave");
    CAsciiData ascii;
    CBinaryData binary;
    QCOMPARE(ascii.SaveData(base + QStringLiteral(".csv"), source.get()), 0);
    // With true a header precedes the codes; with false the file is the bare codes, two bytes
    // each.
    QCOMPARE(binary.SaveData(base + QStringLiteral(".bin"), source.get(), true, nullptr), 0);
    CHDF5Data hdf5;
    QCOMPARE(hdf5.SaveData(base + QStringLiteral(".h5"), source.get(), false, nullptr), 0);
    CTrcData trc;
    QCOMPARE(trc.SaveData(base + QStringLiteral(".trc"), source.get(), nullptr), 0);
  }

  void ReadsTheirFiles() {
    Reader t;
    CBinaryData binary;
    CShortResult* raw = t.Read(binary, "headerless.bin");
    QVERIFY(raw);
    QCOMPARE(raw->m_NumSamples.Value(), 100L);
    QCOMPARE(raw->m_HorPerSample.Value(), 0.01);
    // The file holds a ramp: sample 0 is code -50 and sample 99 is code 49.
    for (int i = 0; i < 100; ++i)
      QCOMPARE(int(raw->Samples()[size_t(i)]), i - 50);

    CAsciiData ascii;
    CShortResult* text = t.Read(ascii, "savetxt.csv");
    QVERIFY(text);
    QCOMPARE(text->m_NumSamples.Value(), 8L);
    QCOMPARE(text->m_NumRecords.Value(), 2);
    QCOMPARE(text->m_HorFirstSample.Value(), 1e-6);
    // QCOMPARE on doubles already allows a relative error of 1e-12. This bound is tighter: 1e-18
    // on 2e-6 is 5e-13.
    QVERIFY(qAbs(text->m_HorPerSample.Value() - 2e-6) < 1e-18);
    // The 16 values run from -0.8 to 0.7, so the middle is -0.05. The 65536 codes span 2.5, wider
    // than the 1.5 the data need, which leaves room at both ends.
    const double mid = (-0.8 + 0.7) / 2, perCode = 2.5 / 65536;
    QVERIFY(qAbs(text->m_VerAtZero.Value() - mid) < 1e-15);
    QCOMPARE(text->m_VerPerCode.Value(), perCode);
    // Both records lie one after the other, eight samples each. For i = 0 the value -0.8 lies 0.75
    // below the middle, 19660.8 codes, which rounds to -19661; i = 8 gives 0.05 above it, code
    // 1311.
    for (int i = 0; i < 16; ++i)
      QCOMPARE(int(text->Samples()[size_t(i)]), int(std::round(((i - 8) * 0.1 - mid) / perCode)));
  }

  void ReadsTheirHdf5File() {
    Reader t;
    CHDF5Data hdf5;
    CShortResult* r = t.Read(hdf5, "h5py_made.h5");
    QVERIFY(r);
    QCOMPARE(r->m_NumSamples.Value(), 40L);
    QCOMPARE(r->m_NumRecords.Value(), 2);
    // Gathered into a vector the eight values are compared with ==, to the last bit, where
    // QCOMPARE on single doubles would allow a small error. The order must match the expected
    // list.
    const std::vector<double> header = {r->m_VerAtZero.Value(),     r->m_VerPerCode.Value(),
                                        r->m_HorFirstSample.Value(), r->m_HorPerSample.Value(),
                                        r->m_FrameHorStart.Value(),  r->m_FrameHorStop.Value(),
                                        r->m_FrameVerStart.Value(),  r->m_FrameVerStop.Value()};
    QCOMPARE(header, (std::vector<double>{-0.5, 0.001, 1e-3, 1e-4, 1e-3, 5e-3, -1.0, 1.0}));
    // Two records of 40 form one unbroken ramp, from -100 up to 79 * 3 - 100 = 137.
    for (int i = 0; i < 80; ++i)
      QCOMPARE(int(r->Samples()[size_t(i)]), i * 3 - 100);
  }

  // numpy's descriptors: whole and with a "#A" prefix load; short of its
  // count and a count of 2^40 over ten codes are refused.
  void ReadsTheirTrcFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("samples"); // -1: refused
    QTest::newRow("whole") << "numpy.trc" << 500;
    QTest::newRow("short") << "short.trc" << -1;
    QTest::newRow("oversized") << "oversized.trc" << -1;
    QTest::newRow("#A prefix") << "prefix_a.trc" << 20;
  }
  void ReadsTheirTrcFiles() {
    QFETCH(QString, name);
    QFETCH(int, samples);
    Reader t;
    CTrcData trc;
    CShortResult* r = t.Read(trc, qPrintable(name));
    // A refusal must also come for the right reason: a file turned away for anything but its
    // sample count fails the test.
    if (samples < 0) {
      QVERIFY(!r);
      QVERIFY(trc.FailReason().startsWith(QLatin1String("sample count ")));
      return;
    }
    QVERIFY(r);
    QCOMPARE(r->m_NumSamples.Value(), long(samples));
    QCOMPARE(r->m_NumRecords.Value(), 1);
    // The expected scale is a 32-bit float widened to double. 0.001f is off from 0.001 by about
    // 5e-11, far more than QCOMPARE lets pass, so the plain double would not match.
    QCOMPARE(r->m_VerPerCode.Value(), double(0.001f));
    QCOMPARE(r->m_VerAtZero.Value(), 0.25);
    QCOMPARE(r->m_HorPerSample.Value(), double(2e-9f));
    QCOMPARE(r->m_HorFirstSample.Value(), 1e-6);
    QCOMPARE(r->m_FrameHorStart.Value(), 1e-6);
    // The codes start at -250 whatever the length: 500 samples end at 249, the 20 of the prefixed
    // file at -231.
    for (int i = 0; i < samples; ++i)
      QCOMPARE(int(r->Samples()[size_t(i)]), i - 250);
  }
};

QTEST_GUILESS_MAIN(WaveformExchangeTest)
#include "waveform_exchange_test.moc"
