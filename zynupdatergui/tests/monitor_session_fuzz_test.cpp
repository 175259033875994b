// The monitor session fuzz target, run over its kept seeds and findings
// as an ordinary test.
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdint>

// The entry point libFuzzer uses, called directly here, so no fuzzing engine is needed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class MonitorSessionFuzzTest : public QObject {
  Q_OBJECT
private slots:
  void KeptInputsRunClean() {
    int runs = 0;
    for (const char* folder : {SESSION_SEEDS, SESSION_REGRESSIONS}) {
      const QDir dir(QString::fromUtf8(folder));
      for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray s = f.readAll();
        // An input that crashes the target ends the whole test program, not just this check.
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.constData()), s.size()), 0);
        ++runs;
      }
    }
    // Missing or empty folders list no files, and the test would otherwise pass without running
    // anything.
    QVERIFY(runs > 0);
  }
};

QTEST_GUILESS_MAIN(MonitorSessionFuzzTest)
#include "monitor_session_fuzz_test.moc"
