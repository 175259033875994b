// Runs the remote-request fuzz target over its seeds in every build: a
// request of every command as a client writes it, and broken forms of them.
#include <RemoteClient.h>

#include <QtTest>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class RemoteRequestSeeds : public QObject {
  Q_OBJECT
private slots:
  void RunClean_data() {
    QTest::addColumn<QByteArray>("bytes");
    for (uint32_t command = 0; command <= 15; ++command) {
      RemoteTest::Request r = RemoteTest::Make(command, "Acquisition.Digitizer1.A", -5);
      r.value = "0.5";
      r.digitizer = 1;
      r.channel = 2;
      r.index = 3;
      const QByteArray full = r.Bytes();
      QTest::newRow(qPrintable(QStringLiteral("command %1").arg(command))) << full;
      QTest::newRow(qPrintable(QStringLiteral("command %1 short").arg(command))) << full.left(full.size() - 1);
    }
    QTest::newRow("23 bytes") << QByteArray(23, '\1');
    // Fields without their terminating zero, and broken UTF-8.
    QByteArray filled(5152, '\xC3');
    const uint32_t ten = 10;
    std::memcpy(filled.data(), &ten, 4);
    QTest::newRow("no zeros") << filled;
    QTest::newRow("empty") << QByteArray();
  }
  void RunClean() {
    QFETCH(QByteArray, bytes);
    QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
  }
};

QTEST_GUILESS_MAIN(RemoteRequestSeeds)
#include "remote_request_seeds_test.moc"
