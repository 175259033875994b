// Runs the waveform-readers fuzz target over its seeds in every build:
// files of each format as the writers make them, and broken forms of them.
#include <WaveformFixture.h>

#include <data/CAsciiData.h>
#include <data/CBinaryData.h>
#include <data/CHDF5Data.h>
#include <data/CTrcData.h>

#include <QtTest>

#include <cstdint>

// The fuzz target's entry point, called here directly with no fuzzing engine, so the target must
// be linked into this test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The bytes a writer makes of a small result.
template <class Save>
QByteArray Saved(const char* name, Save save) {
  // The folder is deleted on return, so the file is read into memory before that. The result of
  // the save is not looked at; a file that cannot be opened gives an empty array, which the caller
  // checks.
  QTemporaryDir dir;
  const QString path = dir.filePath(QLatin1String(name));
  auto source = MakeSource(6, 2);
  save(path, source.get());
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class WaveformReadersSeeds : public QObject {
  Q_OBJECT
private slots:
  void RunClean_data() {
    QTest::addColumn<QByteArray>("bytes");
    CAsciiData ascii;
    CBinaryData binary;
    CTrcData trc;
    CHDF5Data hdf5;
    const QByteArray csv = Saved("a.csv", [&](const QString& p, IResultContainer* c) { ascii.SaveData(p, c); });
    const QByteArray bin =
        Saved("a.bin", [&](const QString& p, IResultContainer* c) { binary.SaveData(p, c, true, nullptr); });
    const QByteArray trcFile = Saved("a.trc", [&](const QString& p, IResultContainer* c) { trc.SaveData(p, c, nullptr); });
    const QByteArray h5 = Saved("a.h5", [&](const QString& p, IResultContainer* c) { hdf5.SaveData(p, c, true, nullptr); });
    // Without this check a failed writer would turn its rows into repeats of the empty one.
    QVERIFY(!csv.isEmpty() && !bin.isEmpty() && !trcFile.isEmpty() && !h5.isEmpty());
    QTest::newRow("csv") << csv;
    QTest::newRow("csv cut in a number") << csv.left(40);
    QTest::newRow("bin with header") << bin;
    QTest::newRow("bin header only") << bin.left(352);
    // Bytes 56 to 63 and 88 to 95 are replaced, the 24 between them kept, and the input ends there
    // at 96 bytes. The explicit length 8 is needed because the literals contain zero bytes.
    QTest::newRow("bin header asking for 2^31 x 2^31")
        << bin.left(32 + 24) + QByteArray("\0\0\xc0\xff\xff\xff\xdf\x41", 8) + bin.mid(64, 24) +
               QByteArray("\0\0\xc0\xff\xff\xff\xdf\x41", 8);
    QTest::newRow("trc") << trcFile;
    QTest::newRow("trc cut in the descriptor") << trcFile.left(300);
    // Two characters take the place of the first byte, so everything behind them moves by one.
    QTest::newRow("trc with #A") << QByteArray("#A") + trcFile.mid(1);
    QTest::newRow("h5") << h5;
    QTest::newRow("h5 cut") << h5.left(h5.size() / 2);
    QTest::newRow("h5 signature only") << h5.left(8);
    // Each number of 1e308 fits a double, but the span from -1e308 to 1e308 does not and overflows
    // to infinity.
    QTest::newRow("numbers at their edges") << QByteArray("Type:Short\n1e308,-1e308\n-1e308,1e308\n0x1p3,inf\n");
    QTest::newRow("empty") << QByteArray();
  }
  void RunClean() {
    // The empty row passes a valid pointer with size 0, since constData() of an empty QByteArray
    // is not null.
    QFETCH(QByteArray, bytes);
    QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
  }
};

QTEST_GUILESS_MAIN(WaveformReadersSeeds)
#include "waveform_readers_seeds_test.moc"
