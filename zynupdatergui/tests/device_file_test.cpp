// The device list file between zynupdater, which writes it after a listing,
// and the updater panel, which reads it back; the file's fuzz target over
// its seeds (files the updater's writer wrote) and kept inputs.
#include "updater/DeviceListing.h"

#include "UpdaterCommon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

// Defined with the fuzz target and linked into this test. The C linkage has to match that
// definition, or the name is not found at link time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DeviceFileTest : public QObject {
  Q_OBJECT
private slots:
  void writerListingsReadBack() {
    using zynupdater::ListedInterface;
    struct Row {
      int number;
      const char* name;
      ListedInterface kind;
    };
    // Each row names a seed file, the devices to write and the lines expected back. A line is
    // number, name and interface, so {5, "ZYN6", kUsb3} becomes "5 ZYN6 USB3".
    const struct {
      const char* seed;
      QVector<Row> rows;
      QStringList lines;
    } listings[] = {
        {"none", {}, {}},
        {"one", {{1, "ZYN504", ListedInterface::kUsb}}, {"1 ZYN504 USB"}},
        {"mixed",
         {{1, "ZYN504", ListedInterface::kUsb},
          {2, "ZYN318", ListedInterface::kUsb},
          {3, "ZYN21", ListedInterface::kPcie},
          {4, "ZYN5", ListedInterface::kPcieLite},
          {5, "ZYN6", ListedInterface::kUsb3}},
         {"1 ZYN504 USB", "2 ZYN318 USB", "3 ZYN21 P*Ie", "4 ZYN5 P*IeLite", "5 ZYN6 USB3"}},
    };
    const QDir seeds(QStringLiteral(DEVICE_FILE_SEEDS));
    for (const auto& l : listings) {
      QTemporaryDir folder;
      zynupdater::DeviceListFile file;
      file.Open(folder.path().toStdString());
      for (const Row& r : l.rows)
        file.Add(r.number, r.name, r.kind);
      // Closed before the comparison, so that the reader sees the complete file.
      file.Close();
      const QString path = folder.filePath(QString::fromLatin1(zynupdater::kDeviceListFileName));
      QCOMPARE(ReadDeviceList(path), l.lines);
      // The kept seeds are what the writer writes.
      QCOMPARE(readFile(path), readFile(seeds.filePath(QString::fromLatin1(l.seed))));
    }
  }

  void outsideFilesAreBounded() {
    const QString longLine(5000, QLatin1Char('7'));
    QByteArray many;
    for (int i = 1; i <= 300; ++i)
      many += QByteArray::number(i) + " ZYN5 USB3\n";
    // The first case drops what follows a zero byte up to the line end. The second reduces blanks,
    // tabs and carriage returns to single separators but keeps the blank line as an empty entry.
    // The third cuts 5000 characters into pieces of 4095 and 905.
    const struct {
      QByteArray bytes;
      QStringList lines;
    } cases[] = {
        {QByteArray("1 ZYN5 USB3") + '\0' + " junk\n2 ZYN6 P*Ie", {"1 ZYN5 USB3", "2 ZYN6 P*Ie"}},
        {"1  ZYN5\tUSB3 \r\n\n 2 ZYN6 USB\r\n", {"1 ZYN5 USB3", "", "2 ZYN6 USB"}},
        {longLine.toLatin1() + "\n", {longLine.left(4095), longLine.mid(4095)}},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ZYNDevices.txt"));
    QVERIFY(ReadDeviceList(path).isEmpty()); // no file
    for (const auto& c : cases) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(c.bytes);
      file.close();
      QCOMPARE(ReadDeviceList(path), c.lines);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(many);
    file.close();
    // Of the 300 lines only the first 256 are kept, so the last entry is number 256 and the
    // surplus is dropped without failing the read.
    const QStringList lines = ReadDeviceList(path);
    QCOMPARE(lines.size(), kMaxListedDevices);
    QCOMPARE(lines.last(), QStringLiteral("256 ZYN5 USB3"));
  }

  void fuzzTargetReplaysSeedsAndKeptInputs() {
    int replayed = 0;
    for (const char* folder : {DEVICE_FILE_SEEDS, DEVICE_FILE_REGRESSIONS}) {
      const QDir dir(QString::fromLatin1(folder));
      for (const QString& name : dir.entryList(QDir::Files)) {
        const QByteArray input = readFile(dir.filePath(name));
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())), 0);
        ++replayed;
      }
    }
    // QDir lists nothing for a missing folder, so without this count the test would pass having
    // replayed no input. The three listings compared above already provide three seeds.
    QVERIFY(replayed >= 3);
  }
};

QTEST_MAIN(DeviceFileTest)
#include "device_file_test.moc"
