// The plot item record (columns, formats, statistics, rings, progress bar)
// and the defaults of new items with their form.
#include "plot_test_support.h"

#include <plot/QtVarnPlotItemDefaults.h>
#include <shell/InstantPopupCmBx.h>

#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <limits>

using plottest::ItemSpec;
using plottest::MakeItem;

// Drives single plot items without a model or a reader thread, then the form that edits the
// defaults of new items. The slot tests take the reader's part, and their order matters: advance
// to a slot, set its sample count and data pointer, compute the statistics, then publish, after
// which getDataInfo and boundingRect report that slot. The sample vectors belong to the test and
// stay alive while the item is asked about them. Other tests cover the columns and their roles,
// the tree of children, the two rings and the geometry of the progress bar.
class PlotItemTest : public QObject {
  Q_OBJECT
private slots:
  // Names match exactly, case included, and whatever does not match counts as Int16, index 1. So
  // "INT32" gives 1, although Int32 has an index of its own.
  void FormatIndexFromDisplayText() {
    const struct {
      const char* text;
      unsigned index;
    } cases[] = {{"Int8", 0}, {"Int16", 1}, {"Ascii", 6}, {"Uint64", 10}, {"int16", 1}, {"", 1}, {"INT32", 1},
                 {"Double", 5}, {"Float", 4}};
    QtVarnPlotItem item(QVector<QVariant>(14));
    for (const auto& c : cases) {
      item.setData(2, QString::fromLatin1(c.text), Qt::DisplayRole);
      QCOMPARE(item.format(), c.index);
    }
  }

  void SetDataRolesAndColumns() {
    QtVarnPlotItem item(QVector<QVariant>(14));
    // A role the item does not keep is still answered with true, so the result does not tell
    // whether anything was stored. Only a column outside 0 to 13 is refused.
    QVERIFY(item.setData(3, 7, Qt::DecorationRole)); // stored nowhere
    QVERIFY(!item.data(3, Qt::DecorationRole).isValid());
    QVERIFY(!item.data(3, Qt::EditRole).isValid());
    QVERIFY(!item.setData(14, 1, Qt::EditRole));
    QVERIFY(!item.setData(-1, 1, Qt::EditRole));
    QVERIFY(item.setData(5, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(item.data(5, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Column 12 feeds the memory size only for virtual items.
    item.setData(12, qulonglong(4096), Qt::EditRole);
    QCOMPARE(item.memorySize(), quint64(0));
    item.setVirtual(true);
    // A size above 32 bits shows that the value is not cut on its way through the variant.
    item.setData(12, qulonglong(1) << 40, Qt::EditRole);
    QCOMPARE(item.memorySize(), quint64(1) << 40);
    // The text of column 1 is also the path behind the item's file information.
    item.setData(1, QStringLiteral("/tmp/some file.bin"), Qt::DisplayRole);
    QCOMPARE(item.liveFileInfo().filePath(), QStringLiteral("/tmp/some file.bin"));
  }

  void TreeOperations() {
    QtVarnPlotItem root(QVector<QVariant>(14));
    // An item without a parent reports child number 0, the same as a first child.
    QCOMPARE(root.childNumber(), 0);
    // A position may be at most the child count: 1 is past the end of an item with no children,
    // while a position equal to the count appends.
    QVERIFY(!root.insertChildren(1, 1, 14));
    QVERIFY(root.insertChildren(0, 2, 14));
    QVERIFY(root.insertChildren(root.childCount(), 1, 14)); // appends
    QCOMPARE(root.childCount(), 3);
    QCOMPARE(root.child(2)->childNumber(), 2);
    QVERIFY(root.child(3) == nullptr && root.child(-1) == nullptr);
    // A range that runs past the end is refused as a whole, and the three children stay.
    QVERIFY(!root.removeChildren(0, 4));
    QCOMPARE(root.childCount(), 3);
    // Column changes go down to the children too, so that every row keeps the width of its parent.
    QVERIFY(root.insertColumns(14, 2));
    QCOMPARE(root.columnCount(), 16);
    QCOMPARE(root.child(1)->columnCount(), 16);
    // Columns 15 and 16 are asked for, but the last of the 16 is 15, so nothing is removed.
    QVERIFY(!root.removeColumns(15, 2));
    QVERIFY(root.removeColumns(14, 2));
    QCOMPARE(root.child(0)->columnCount(), 14);
    QVERIFY(root.removeChildren(0, 3));
    QCOMPARE(root.childCount(), 0);
  }

  // Extremes, ties and degenerate rectangles, per sample type.
  void SlotStatistics() {
    struct Case {
      const char* name;
      std::vector<double> values;
      QRectF rect;
      QPointF max, min;
    };
    // The rectangle starts at sample 0 and the minimum, is n - 1 wide and maximum - minimum high,
    // and a side that would be 0 becomes 1. Five samples from -4 to 9 give a width of 4 and a
    // height of 13; three equal ones give 2 by 1.
    const Case cases[] = {
        {"empty", {}, QRectF(0, 0, 1, 1), QPointF(), QPointF()},
        {"one sample", {5}, QRectF(0, 5, 1, 1), QPointF(0, 5), QPointF(0, 5)},
        {"all equal", {3, 3, 3}, QRectF(0, 3, 2, 1), QPointF(0, 3), QPointF(0, 3)},
        {"ties keep the first", {1, 9, -4, 9, -4}, QRectF(0, -4, 4, 13), QPointF(1, 9), QPointF(2, -4)},
        {"NaN first", {std::nan(""), 2, 1}, QRectF(), QPointF(), QPointF()},
    };
    for (const Case& c : cases) {
      QtVarnPlotItem item(QVector<QVariant>(14));
      // The argument is the size in bytes of one sample as read, 8 for Double.
      item.advanceDataSlot(8);
      // The table is const and the slot takes a pointer to writable samples, so it gets a copy
      // that lives until the checks are done.
      std::vector<double> v = c.values;
      item.setSlotSampleCount(static_cast<qint64>(v.size()));
      item.setSlotDataPointer(v.data());
      item.computeSlotStatisticsFor(QStringLiteral("Double"));
      item.publishDataSlot();
      QRectF rect;
      QPointF maxPoint, minPoint;
      item.getDataInfo(nullptr, nullptr, nullptr, nullptr, &rect, &maxPoint, &minPoint);
      if (QByteArray(c.name) == "NaN first") {
        // A NaN sample 0 is never beaten: nothing compares with it.
        QVERIFY2(std::isnan(maxPoint.y()) && maxPoint.x() == 0, c.name);
        continue;
      }
      QVERIFY2(rect == c.rect, c.name);
      QVERIFY2(maxPoint == c.max && minPoint == c.min, c.name);
    }
    // Unsigned samples count as unsigned, and a name outside the table as Int16.
    QtVarnPlotItem item(QVector<QVariant>(14));
    // The bits of 65535 tell the two readings apart. As Uint16 the samples run from 1 to 65535, a
    // height of 65534; as Int16 they are 1, -1 and 2, a height of 3 from -1.
    std::vector<uint16_t> u = {1, 65535, 2};
    item.advanceDataSlot(2);
    item.setSlotSampleCount(3);
    item.setSlotDataPointer(u.data());
    item.computeSlotStatisticsFor(QStringLiteral("Uint16"));
    item.publishDataSlot();
    QCOMPARE(item.boundingRect(), QRectF(0, 1, 2, 65534));
    item.computeSlotStatisticsFor(QStringLiteral("int24"));
    item.publishDataSlot();
    QCOMPARE(item.boundingRect(), QRectF(0, -1, 2, 3));
  }

  // Samples read as Int16 and named Int32 before they are published (the
  // format editor sets the name, then the size, while a read runs): every
  // reader of the slot gets the Int32 samples its bytes hold, no more.
  void SlotReadAsAnotherSizeIsBoundedByItsBytes() {
    QtVarnPlotItem item(QVector<QVariant>(14));
    std::vector<int16_t> read(7, 1);
    read[4] = 9;
    // The slot remembers that its samples were read at 2 bytes each, which makes 14 bytes for
    // seven of them.
    item.advanceDataSlot(2);
    item.setSlotSampleCount(qint64(read.size()));
    item.setSlotDataPointer(read.data());
    item.setData(2, QStringLiteral("Int32"), Qt::DisplayRole);
    item.computeSlotStatisticsFor(QStringLiteral("Int32"));
    item.publishDataSlot();
    quint64 count = 0;
    unsigned format = 0;
    item.getDataInfo(nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, &format);
    // 14 bytes hold three whole Int32 samples, and the 2 bytes left over are not counted. Going by
    // the seven samples read would reach 28 bytes, past the end of the vector.
    QCOMPARE(count, quint64(3));
    QCOMPARE(format, 2u);
    QCOMPARE(item.sampleCount(), quint64(3));
    QCOMPARE(item.boundingRect().width(), 2.0);
    // Named back, the same bytes are the seven samples read.
    item.setData(2, QStringLiteral("Int16"), Qt::DisplayRole);
    QCOMPARE(item.sampleCount(), quint64(7));
  }

  void RingsGoRoundAndPublishedDataStays() {
    QtVarnPlotItem item(QVector<QVariant>(14));
    QCOMPARE(item.dataSlot(), 0);
    // The ring has five slots: after this advance, four more and then one come back to the same
    // slot. Advancing leaves the semaphores alone, so the counts checked below are still those of
    // a new item.
    int first = item.advanceDataSlot();
    for (int i = 0; i < 4; ++i)
      item.advanceDataSlot();
    QCOMPARE(item.advanceDataSlot(), first);
    QCOMPARE(item.advanceDspSlot(), 1);
    // The hold flags are never set: their reports are null.
    void* samples = &first;
    void* maxHold = &first;
    void* minHold = &first;
    item.getDataInfo(&samples, &maxHold, &minHold, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(samples == nullptr && maxHold == nullptr && minHold == nullptr);
    // Every output may be null, for a caller that wants only some of them.
    item.getDataInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    QCOMPARE(item.freeDataSlots().available(), 4);
    QCOMPARE(item.readyDataSlots().available(), 0);
    QCOMPARE(item.freeDspSlots().available(), 4);
    QVERIFY(item.isDspIdle());
    QCOMPARE(int(item.raiseDspAbort()), 1);
    // Work identifiers of two items never collide.
    QtVarnPlotItem other(QVector<QVariant>(14));
    // Both items get the same number, 5, so the difference has to come from the item itself.
    QVERIFY(item.newDataReadWorkId(5) != other.newDataReadWorkId(5));
    QCOMPARE(item.dataReadWorkId(), item.newDataReadWorkId(5));
  }

  void MaximumHoldEnvelope() {
    QtVarnPlotItem item(QVector<QVariant>(14));
    // Set before the first statistics, because computing them is what folds each slot into the
    // envelope. The first slot is never published and still counts.
    item.setMaximumHold(true);
    std::vector<int16_t> a = {1, 5, 2}, b = {4, 0, 3, 7};
    item.advanceDataSlot();
    item.setSlotSampleCount(3);
    item.setSlotDataPointer(a.data());
    item.computeSlotStatisticsFor(QStringLiteral("Int16"));
    item.advanceDataSlot();
    item.setSlotSampleCount(4);
    item.setSlotDataPointer(b.data());
    item.computeSlotStatisticsFor(QStringLiteral("Int16"));
    item.publishDataSlot();
    void* hold = nullptr;
    item.getDataInfo(nullptr, &hold, nullptr, nullptr, nullptr, nullptr, nullptr);
    const int16_t* h = static_cast<const int16_t*>(hold);
    // Each position keeps the larger of the two slots: 4 over 1, 5 over 0, 3 over 2. The fourth
    // sample exists only in the second slot, so 7 stands as it is.
    QCOMPARE((std::vector<int16_t>(h, h + 4)), (std::vector<int16_t>{4, 5, 3, 7}));
  }

  void ProgressTextAndSpan() {
    auto item = MakeItem(ItemSpec{QString(), QStringLiteral("Int16"), 0, 25, 50});
    // 200 bytes are the 100 Int16 samples of the total set below.
    item->setSourceSize(200);
    item->setLastByteOffset(0);
    item->setTotalSampleCount(100);
    item->updateSpanGeometry(QRect(0, 0, 101, 10));
    item->setPlotProgress(50.0, 0.5);
    QCOMPARE(item->progressText(), QStringLiteral("50.00%  [50/100]"));
    // The groove ends one pixel short of the cell's last column and row, at 99 and 8.
    QCOMPARE(item->grooveRect(), QRect(QPoint(0, 0), QPoint(99, 8)));
    // The window starts at sample 25 of 100 and covers half of the groove, so the span runs from
    // 25 to 74. It lies one pixel inside the groove at top and bottom.
    QCOMPARE(item->spanRect(), QRect(QPoint(25, 1), QPoint(74, 7)));
    // Counted from the end: the window is the last 50 before the offset.
    item->setData(5, Qt::Checked, Qt::CheckStateRole);
    item->setData(5, 0, Qt::EditRole);
    item->updateSpanGeometry(QRect(0, 0, 101, 10));
    // With offset 0 from the end, the 50 samples are 50 to 99, so the span starts in the middle.
    QCOMPARE(item->spanRect().left(), 50);
    // A span that leaves the groove is not drawn.
    item->setPlotProgress(100.0, 2.0);
    QVERIFY(item->spanRect().isNull());
    QCOMPARE(item->spanRect(), QRect(QPoint(0, 0), QPoint(-1, -1)));
  }

  void ColourIcon() {
    QtVarnPlotItem item(QVector<QVariant>(14));
    QVERIFY(item.icon().isNull());
    item.setColor(QStringLiteral("Red"));
    QCOMPARE(item.colorName(), QStringLiteral("Red"));
    // The middle pixel is read, so a frame round the icon would make no difference.
    QCOMPARE(item.icon().pixmap(5, 5).toImage().pixelColor(2, 2), QColor(Qt::red));
  }

  void DefaultsForm() {
    // The type can be looked up by name only after this call.
    RegisterPlotItemDefaultsType();
    QVERIFY(QMetaType::type("QtVarnPlotItemDefaults") != QMetaType::UnknownType);
    QtVarnPlotItemDefaultsWidget form;
    QCOMPARE(form.maxPlotSizeBox()->value(), 131072);
    QSignalSpy edited(&form, &QtVarnPlotItemDefaultsWidget::edited);
    form.setFormatList(zynplot::SampleFormatNames());
    // Filling the format box changes its contents, but edited is kept for changes to a single
    // field.
    QCOMPARE(edited.count(), 0);
    const QtVarnPlotItemDefaults v = form.values();
    const QtVarnPlotItemDefaults d;
    QCOMPARE(v.Format, QStringLiteral("Int16"));
    QVERIFY(v.Step == 1 && v.FileOffset == 0 && v.DataOffset == 0 && v.MaxPlotSize == 131072);
    QVERIFY(v.SampleRate == 1000.0 && v.SampleResolution == 16 && v.InputRange == 1.0 && v.Gain == 1.0);
    QCOMPARE(d.Format, v.Format);

    // Values outside the form's ranges are pulled to the nearest limit without a signal: the gain
    // of 0.25 goes up to 1, the negative rate, range and offset to 0, and the plot size down to
    // the largest int. So values() need not return what setValues was given.
    QtVarnPlotItemDefaults odd;
    odd.Format = QStringLiteral("Int24");
    odd.Gain = 0.25;
    odd.SampleRate = -5.0;
    odd.InputRange = -1.0;
    odd.MaxPlotSize = qint64(1) << 33; // past the int box: clamps
    odd.FileOffset = -7;
    form.setValues(odd);
    QCOMPARE(edited.count(), 0);
    const QtVarnPlotItemDefaults shown = form.values();
    QCOMPARE(shown.Format, QStringLiteral("Int24"));
    QCOMPARE(shown.Gain, 1.0);
    QCOMPARE(shown.SampleRate, 0.0);
    QCOMPARE(shown.InputRange, 0.0);
    QCOMPARE(shown.MaxPlotSize, qint64(std::numeric_limits<int>::max()));
    QCOMPARE(shown.FileOffset, qint64(0));

    form.stepBox()->setValue(3);
    form.gainBox()->setValue(2.5);
    // Entry 4 is Float, the same number as the item's format index for that name, so the order of
    // the list matters.
    form.formatBox()->setCurrentIndex(4);
    // One signal for each of the three changes, and none from setValues.
    QCOMPARE(edited.count(), 3);
    QCOMPARE(form.values().Format, QStringLiteral("Float"));
    // The decimal sign is a point whatever the system's locale.
    QCOMPARE(form.sampleRateBox()->locale().decimalPoint(), QLatin1Char('.'));
    QCOMPARE(form.resolutionBox()->toolTip(), QStringLiteral("Used to calculate analog level from code"));
  }
};

QTEST_MAIN(PlotItemTest)
#include "plot_item_test.moc"
