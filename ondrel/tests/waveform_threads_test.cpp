// A driver's thread fills a result under its write lock while the GUI
// thread saves and streams it in every format: the writers hold the read
// lock for the whole file, so each file shows one whole update.
#include <WaveformFixture.h>

#include <data/CAsciiData.h>
#include <data/CBinaryData.h>
#include <data/CHDF5Data.h>
#include <data/CTrcData.h>

#include <QtTest>

#include <atomic>
#include <thread>

class WaveformThreadsTest : public QObject {
  Q_OBJECT
private slots:
  void WritersSeeWholeUpdates() {
    WaveformFixture<CBinaryData> t;
    CAsciiData ascii;
    CHDF5Data hdf5;
    CTrcData trc;
    auto source = MakeSource(512, 2, [](int64_t) { return int16_t(0); });
    std::atomic<bool> done{false};
    std::thread driver([&] {
      std::vector<int16_t> codes(1024);
      for (int16_t k = 1; !done.load(); k = int16_t(k % 1000 + 1)) {
        std::fill(codes.begin(), codes.end(), k);
        CWriteLocker hold(&source->result.Lock());
        source->result.SetData(codes.data(), 0, int64_t(codes.size()) * 2, nullptr);
      }
    });
    int64_t perFile = 1, stream = 1;
    bool whole = true;
    for (int i = 0; i < 40; ++i) {
      QCOMPARE(t.format.SaveData(t.Path("a.bin"), source.get(), false, nullptr), 0);
      const QByteArray bytes = t.Bytes("a.bin");
      whole = whole && bytes.size() == 2048 && bytes == bytes.left(2).repeated(1024);
      QCOMPARE(ascii.SaveStream(t.Path("s"), &source->result, true, &perFile, &stream, 0), 0);
      QCOMPARE(hdf5.SaveStream(t.Path("h"), &source->result, true, &perFile, &stream, 0), 0);
      QCOMPARE(trc.SaveData(t.Path("a.trc"), source.get(), nullptr), 0);
    }
    done = true;
    driver.join();
    QVERIFY(whole);
  }
};

QTEST_GUILESS_MAIN(WaveformThreadsTest)
#include "waveform_threads_test.moc"
