// Virtual plot items: the item-parameter text written into the columns,
// and blocks of a traced child's memory read through ptrace and
// /proc/<pid>/mem, with the failures that must not show old data as new.
#include "plot_test_support.h"

#include <plot/OwnMemoryRegions.h>
#include <plot/QtVarnPlotDataReader.h>
#include <plot/VirtualItemParameters.h>

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using plottest::Consume;
using plottest::Published;

namespace {

// The block the child keeps: its copy stays as it was at the fork.
int16_t g_Block[50];

// The text the trace monitor builds from a plot request of the device
// library: its own prefix, then the command's fields after the code.
QString MonitorItemText(qint64 pid, const void* block, const char* format, int maxPlot, quint64 size) {
  char rest[256];
  std::snprintf(rest, sizeof rest, " Triggered_Streaming_Record, %p, %s, , , 0, %d, , , , , %llu", block, format,
                maxPlot, static_cast<unsigned long long>(size));
  return QStringLiteral("%1, /usr/bin/traced,").arg(pid) + QString::fromLatin1(rest);
}

std::unique_ptr<QtVarnPlotItem> VirtualItem(qint64 pid, const QString& text) {
  auto item = plottest::MakeItem(plottest::ItemSpec{});
  item->setVirtual(true);
  item->setProcessId(pid);
  item->setPendingParameters(text);
  return item;
}

bool Read(QtVarnPlotDataReader& reader, QtVarnPlotItem& item) {
  const int before = item.readyDataSlots().available();
  reader.readFile(item.dataReadWorkId(), &item, QString(), false, false, 1, false);
  const bool published = item.readyDataSlots().available() > before;
  Consume(item);
  return published;
}

struct Child {
  pid_t pid = -1;
  int hold = -1;
  Child() {
    int fds[2];
    if (::pipe(fds) != 0)
      return;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[1]);
      char c;
      while (::read(fds[0], &c, 1) < 0) {
      }
      ::_exit(0);
    }
    ::close(fds[0]);
    hold = fds[1];
  }
  void end() {
    if (hold >= 0)
      ::close(hold);
    hold = -1;
    if (pid > 0)
      ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() { end(); }
};

} // namespace

class PlotMemoryTest : public QObject {
  Q_OBJECT
private slots:
  void ParametersIntoColumns() {
    QtVarnPlotItemDefaults defaults;
    const QStringList formats = zynplot::SampleFormatNames();
    struct Case {
      const char* text;
      QString defaultFormat;
      QString display; // column 2, empty: not written
      int bytes;
    };
    const Case cases[] = {
        {"1, p, name, 0x10", "Int16", QString(), 0},
        {"1, p, name, 0x10, INT32", "Int16", "Int32", 4},
        {"1, p, name, 0x10, int24", "Double", "Double", 8},
        {"1, p, name, 0x10, int24", "Ascii", "Int16", 2},
        {"1, p, name, 0x10, ascii", "Int16", "Int16", 2},
        {"1, p, name, 0x10, uint8", "Int16", "Uint8", 1},
    };
    for (const Case& c : cases) {
      defaults.Format = c.defaultFormat;
      const zynplot::VirtualItemColumns v = zynplot::ParseItemParameters(QString::fromLatin1(c.text), formats, defaults);
      QVERIFY(v.valid);
      QCOMPARE(v.memoryAddress, quint64(0x10));
      QCOMPARE(v.values.at(0).value.toString(), QStringLiteral("name@0x10"));
      if (c.display.isEmpty()) {
        QCOMPARE(v.values.size(), 1);
        continue;
      }
      QCOMPARE(v.values.at(1).value.toInt(), c.bytes);
      QCOMPARE(v.values.at(2).value.toString(), c.display);
    }
    QVERIFY(!zynplot::ParseItemParameters(QStringLiteral("1, p, name"), formats, defaults).valid);

    // Fields that do not convert take the reader's defaults; an empty
    // memory size is 0; fields past 13 are ignored.
    QtVarnPlotDataReader reader(formats);
    QtVarnPlotItemDefaults d;
    d.Step = 3;
    d.SampleRate = 250.0;
    reader.onPlotItemDefaultValueChanged(d);
    auto item = VirtualItem(1, QStringLiteral("1, p, n, 0x20, int16, x, 8, 2, 9, 5000, 12, 2.5, , , extra"));
    item->setData(12, qulonglong(77), Qt::EditRole);
    QVERIFY(reader.applyVirtualParameters(item.get()));
    QCOMPARE(item->data(3, Qt::EditRole).toInt(), 3);
    QCOMPARE(item->data(4, Qt::EditRole).toLongLong(), 8);
    QCOMPARE(item->data(5, Qt::EditRole).toLongLong(), 2);
    QCOMPARE(item->data(6, Qt::EditRole).toLongLong(), 9);
    QCOMPARE(item->data(8, Qt::EditRole).toDouble(), 5000.0);
    QCOMPARE(item->data(9, Qt::EditRole).toInt(), 12);
    QCOMPARE(item->data(10, Qt::EditRole).toDouble(), 2.5);
    QCOMPARE(item->data(11, Qt::EditRole).toDouble(), 1.0);
    QCOMPARE(item->memorySize(), quint64(0));
    QCOMPARE(item->memoryAddress(), quint64(0x20));
    QVERIFY(item->takePendingParameters().isEmpty());
    // Four fields: the rest of the columns keep their values.
    auto four = VirtualItem(1, QStringLiteral("1, p, only, 0x30"));
    four->setData(6, 17, Qt::EditRole);
    QVERIFY(reader.applyVirtualParameters(four.get()));
    QCOMPARE(four->data(6, Qt::EditRole).toInt(), 17);
    QCOMPARE(four->data(1, Qt::EditRole).toString(), QStringLiteral("only@0x30"));
  }

  void ReadsTheChildsBlock() {
    for (int i = 0; i < 50; ++i)
      g_Block[i] = static_cast<int16_t>(100 + i);
    Child child;
    QVERIFY(child.pid > 0);
    // Only the child still holds the pattern.
    for (int i = 0; i < 50; ++i)
      g_Block[i] = -1;
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    QSignalSpy errors(&reader, &QtVarnPlotDataReader::DataReadError);
    // Sample offset 10, maximum 100, 2-byte samples, 100 bytes: bytes 20 to 99.
    auto item = VirtualItem(child.pid, MonitorItemText(child.pid, g_Block, "int16", 100, 100));
    item->setData(5, 10, Qt::EditRole);
    const bool read = Read(reader, *item);
    if (!read && !errors.isEmpty() && errors.at(0).at(1).toString().contains(QStringLiteral("attach"))) {
      QSKIP("tracing the child is refused here (no ptrace permission in this sandbox)");
    }
    QVERIFY2(read, errors.isEmpty() ? "" : qPrintable(errors.at(0).at(1).toString()));
    std::vector<int16_t> expected;
    for (int i = 10; i < 50; ++i)
      expected.push_back(static_cast<int16_t>(100 + i));
    // The sample offset field of the text is 0: the column is set by the text.
    QCOMPARE(item->data(5, Qt::EditRole).toLongLong(), 0);
    item->setData(5, 10, Qt::EditRole);
    QVERIFY(Read(reader, *item));
    QCOMPARE(Published<int16_t>(*item), expected);
    QCOMPARE(item->rawTotalSampleCount(), qint64(50));
    QCOMPARE(item->data(1, Qt::EditRole).toString().section(QLatin1Char('@'), 0, 0),
             QStringLiteral("Triggered_Streaming_Record"));
    item->setData(5, Qt::Checked, Qt::CheckStateRole);
    QVERIFY(Read(reader, *item));
    expected.clear();
    for (int i = 0; i < 40; ++i)
      expected.push_back(static_cast<int16_t>(100 + i));
    QCOMPARE(Published<int16_t>(*item), expected);

    // A pointer into nothing and a block past the size limit fail the read.
    auto bad = VirtualItem(child.pid, MonitorItemText(child.pid, reinterpret_cast<void*>(0x10), "int16", 10, 20));
    QVERIFY(!Read(reader, *bad));
    QVERIFY(errors.last().at(1).toString().contains(QStringLiteral("read:")));
    auto huge = VirtualItem(child.pid, MonitorItemText(child.pid, g_Block, "int16", 10, quint64(1) << 40));
    QVERIFY(!Read(reader, *huge));
    QCOMPARE(errors.last().at(2).toString(), QStringLiteral("Memory block too large to plot!"));
    QCOMPARE(huge->freeDataSlots().available(), 4);

    // A process that is gone.
    const pid_t pid = child.pid;
    child.end();
    auto dead = VirtualItem(pid, MonitorItemText(pid, g_Block, "int16", 10, 20));
    QVERIFY(!Read(reader, *dead));
    QCOMPARE(errors.last().at(2).toString(), QStringLiteral("Could not open file! Are you sudo?"));
    QVERIFY(errors.last().at(1).toString().startsWith(QStringLiteral("File: /proc/%1/mem - ").arg(pid)));
    QVERIFY(dead->dataPointer() == nullptr);
  }

  // This program's own memory is read only where it took a snapshot.
  void OwnProcessOnlyThroughSnapshots() {
    static int16_t own[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const qint64 self = QCoreApplication::applicationPid();
    QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
    QSignalSpy errors(&reader, &QtVarnPlotDataReader::DataReadError);
    auto item = VirtualItem(self, MonitorItemText(self, own, "int16", 8, 16));
    QVERIFY(!Read(reader, *item));
    QCOMPARE(errors.count(), 1);
    zynplot::RegisterOwnRegion(this, reinterpret_cast<uintptr_t>(own), sizeof own);
    item->setPendingParameters(MonitorItemText(self, own, "int16", 8, 16));
    QVERIFY(Read(reader, *item));
    QCOMPARE(Published<int16_t>(*item), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    zynplot::ForgetOwnRegions(this);
    // A full copy of a virtual item writes what its slot holds.
    QSignalSpy copied(&reader, &QtVarnPlotDataReader::ReplicateToBinFileFinished);
    reader.onReplicateToBinFile(item.get(), true);
    QCOMPARE(copied.count(), 1);
    QFile copy(copied.at(0).at(1).toString());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray(reinterpret_cast<const char*>(own), sizeof own));
    copy.remove();
    // Fewer than four fields fail the read.
    item->setPendingParameters(QStringLiteral("1, p, x"));
    QVERIFY(!Read(reader, *item));
    QCOMPARE(errors.last().at(2).toString(), QStringLiteral("Plot item parameters incomplete!"));
  }
};

QTEST_MAIN(PlotMemoryTest)
#include "plot_memory_test.moc"
