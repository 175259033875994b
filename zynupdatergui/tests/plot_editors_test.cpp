// The plot table's editors on the items model, driven as a user would.
#include "plot_test_support.h"

#include <index/QxtSpanSlider.h>
#include <plot/QtVarnPlotDataReader.h>
#include <plot/QtVarnPlotItemDelegates.h>
#include <plot/QtVarnPlotItemsModel.h>
#include <shell/InstantPopupCmBx.h>

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// Opens the editors that the item delegates make for a one-row plot table, changes their values
// and reads the cells back. A Table sets up the view, the model and the row with a known sample
// count. Apart from formatEditor, which calls its delegate directly, the tests install a delegate
// on a column, show the view, call edit() and find the editor among the view's children. They read
// the model straight after the change, with the editor not closed first, so a change has to reach
// the model at once.
const QStringList kHeaders = plottest::PlotHeaders();

// The view is declared before the model because it is the model's parent: it must exist when the
// model is made, and it deletes the model. The directory comes first so that the file outlives
// both.
struct Table {
  QTemporaryDir dir;
  QTreeView view;
  QtVarnPlotItemsModel* model;
  QStyleOptionViewItem option;

  explicit Table(int samples = 10000) : model(new QtVarnPlotItemsModel(kHeaders, QString(), &view)) {
    // The editors are driven on the counts set below; a read of the file
    // on the reader's thread would reset them while it runs.
    model->dataReader()->disable();
    view.setModel(model);
    view.resize(900, 200);
    model->setTargetPlotCount(20);
    const QString path = dir.filePath("a.bin");
    plottest::WriteFile(path, plottest::Bytes(std::vector<int16_t>(size_t(samples), 1)));
    model->AppendRows({path});
    // The count is given by hand and not left to a read. The default 10000 Int16 samples match a
    // file of 20000 bytes.
    model->getItem(cell(0))->setTotalSampleCount(samples);
    option.rect = QRect(0, 0, 400, 20);
  }
  QModelIndex cell(int column) const { return model->index(0, column); }
  // A cell that holds no number reads as 0 here.
  qint64 value(int column) const { return cell(column).data(Qt::EditRole).toLongLong(); }
};

} // namespace

class PlotEditorsTest : public QObject {
  Q_OBJECT
private slots:
  // QSignalSpy can record the item pointer that itemChanged carries only when its type is
  // registered, so this runs before the tests.
  void initTestCase() { qRegisterMetaType<QtVarnPlotItem*>(); }

  void formatEditor() {
    Table t;
    QtVarnDataFormatDelegate delegate;
    QSignalSpy entered(&delegate, &QtVarnDataFormatDelegate::editEntered);
    QSignalSpy reads(t.model, &QtVarnPlotItemsModel::itemChanged);
    // Declared after the table, so the editor goes before the view it was given as parent and is
    // not deleted twice.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&t.view, t.option, t.cell(2)));
    auto* box = qobject_cast<InstantPopupCmBx*>(editor.get());
    QVERIFY(box != nullptr);
    QCOMPARE(entered.count(), 1);
    QVERIFY(box->lineEdit()->isReadOnly());
    // Each name once, the current one chosen.
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
      names << box->itemText(i);
    QCOMPARE(names, t.model->formatList());
    QCOMPARE(box->currentText(), QStringLiteral("Int16"));
    QCOMPARE(reads.count(), 0);
    // The view's own commit, outside a change of the editor, writes nothing.
    box->setCurrentIndex(box->findText(QStringLiteral("Uint32")));
    delegate.setModelData(box, t.model, t.cell(2));
    QCOMPARE(t.cell(2).data(Qt::DisplayRole).toString(), QStringLiteral("Int16"));
    QCOMPARE(reads.count(), 0);
  }

  // Through a real view: the editor's change commits at once.
  void formatEditorInView() {
    Table t;
    // A view does not own its delegates, so the delegate gets the view as its parent.
    auto* delegate = new QtVarnDataFormatDelegate(&t.view);
    t.view.setItemDelegateForColumn(2, delegate);
    t.view.show();
    QSignalSpy changes(t.model, &QtVarnPlotItemsModel::dataChanged);
    QSignalSpy reads(t.model, &QtVarnPlotItemsModel::itemChanged);
    bool reInitSeen = false;
    connect(t.model, &QtVarnPlotItemsModel::itemChanged, this,
            [&](qulonglong, QtVarnPlotItem*, QString, bool, bool reInit) { reInitSeen = reInit; });
    t.view.edit(t.cell(2));
    // edit() makes the editor before it returns, so it can be looked up without running the event
    // loop.
    auto* box = t.view.findChild<InstantPopupCmBx*>();
    QVERIFY(box != nullptr);
    box->setCurrentIndex(box->findText(QStringLiteral("Uint16")));
    QCOMPARE(t.cell(2).data(Qt::DisplayRole).toString(), QStringLiteral("Uint16"));
    // The same cell shows the format's name under the display role and its bytes per sample under
    // the edit role, 2 for Uint16.
    QCOMPARE(t.value(2), 2);
    QCOMPARE(reads.count(), 1);
    QVERIFY(reInitSeen);
    QCOMPARE(changes.count(), 1); // the name changed silently
    // The spelling counts: the lower-case name gives 8, not the 2 that the cell holds for Uint16.
    QCOMPARE(QtVarnDataFormatDelegate::sampleSize("uint16"), 8);
  }

  // Each block has its own table, so findChild cannot meet an editor left open by the block
  // before.
  void stepEditors() {
    {
      Table t;
      t.view.setItemDelegateForColumn(3, new QtVarnStepDelegate(&t.view));
      t.view.show();
      t.view.edit(t.cell(3));
      auto* box = t.view.findChild<QSpinBox*>();
      QVERIFY(box != nullptr);
      QCOMPARE(box->minimum(), 1);
      // The box clamps 0 to its minimum of 1, so the model never gets a step of 0.
      box->setValue(0);
      QCOMPARE(t.value(3), 1);
      box->setValue(4);
      QCOMPARE(t.value(3), 4);
    }
    {
      Table t;
      QVERIFY(t.model->setData(t.cell(3), 4, Qt::EditRole));
      t.view.setItemDelegateForColumn(4, new QtVarnStepDelegate(&t.view));
      t.view.show();
      t.view.edit(t.cell(4));
      auto* box = t.view.findChild<QSpinBox*>();
      QVERIFY(box != nullptr);
      // The step set in column 3 becomes this editor's single step, so one step up from 0 lands on
      // 4.
      QCOMPARE(box->singleStep(), 4);
      box->stepUp();
      QCOMPARE(t.value(4), 4);
    }
    {
      // Set before the widgets exist, since a widget takes its locale when it is made. German
      // writes the decimal sign as a comma, yet the editor must read a typed point as one.
      QLocale::setDefault(QLocale(QLocale::German));
      Table t;
      t.view.setItemDelegateForColumn(11, new QtVarnDoubleStepDelegate(&t.view));
      t.view.show();
      t.view.edit(t.cell(11));
      auto* d = t.view.findChild<QDoubleSpinBox*>();
      QVERIFY(d != nullptr);
      // Selected so that the typed text replaces the value shown and is not added to it.
      d->selectAll();
      QTest::keyClicks(d, "2.5");
      // Set back ahead of the compare, because a failing QCOMPARE returns from the function and
      // would leave German to later tests.
      QLocale::setDefault(QLocale::c());
      QCOMPARE(t.cell(11).data(Qt::EditRole).toDouble(), 2.5);
    }
  }

  void spanEditor_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("newLower");
    QTest::addColumn<int>("newUpper");
    QTest::addColumn<qint64>("wantOffset");
    QTest::addColumn<qint64>("wantSize");
    // A reversed offset counts back from the end of the 10000 samples: offset 100 puts the upper
    // handle at 9900, and size 1000 the lower one at 8900. Moved to 8000 and 9000, the span gives
    // offset 10000 - 9000 = 1000 and keeps its size.
    QTest::newRow("reversed, offset only") << true << 100 << 1000 << 8900 << 9900 << 8000 << 9000 << qint64(1000)
                                           << qint64(1000);
    QTest::newRow("forward, size only") << false << 8000 << 1000 << 8000 << 9000 << 8000 << 9500 << qint64(8000)
                                        << qint64(1500);
    QTest::newRow("both") << false << 0 << 1000 << 0 << 1000 << 10 << 20 << qint64(10) << qint64(10);
    // The slider can show only the 10000 samples there are. The handles are not moved in this row,
    // so the size of 50000 has to survive the opening of the editor.
    QTest::newRow("larger than the data") << false << 0 << 50000 << 0 << 10000 << 0 << 10000 << qint64(0)
                                          << qint64(50000);
  }
  void spanEditor() {
    QFETCH(bool, reversed);
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, newLower);
    QFETCH(int, newUpper);
    QFETCH(qint64, wantOffset);
    QFETCH(qint64, wantSize);
    Table t;
    auto* delegate = new QtVarnSpanSliderDelegate(&t.view);
    t.view.setItemDelegateForColumn(7, delegate);
    t.view.show();
    QVERIFY(t.model->setData(t.cell(5), qint64(offset), Qt::EditRole));
    QVERIFY(t.model->setData(t.cell(5), reversed ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(t.model->setData(t.cell(6), qint64(size), Qt::EditRole));
    // The handles are placed against this total, so it is set after the cells and before the
    // editor opens.
    t.model->getItem(t.cell(0))->setTotalSampleCount(10000);
    t.view.edit(t.cell(7));
    auto* widget = t.view.findChild<QtVarnSpanSliderDelegateWidget*>();
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->spanSlider()->lowerValue(), lower);
    QCOMPARE(widget->spanSlider()->upperValue(), upper);
    if (newLower != lower || newUpper != upper)
      widget->spanSlider()->setSpan(newLower, newUpper);
    QCOMPARE(t.value(5), wantOffset);
    QCOMPARE(t.value(6), wantSize);
  }

  void spanEditorClosesOnLeave() {
    for (bool close : {false, true}) {
      Table t;
      auto* delegate = new QtVarnSpanSliderDelegate(&t.view);
      delegate->setCloseOnMouseLeave(close);
      t.view.setItemDelegateForColumn(7, delegate);
      t.view.show();
      t.view.edit(t.cell(7));
      auto* widget = t.view.findChild<QtVarnSpanSliderDelegateWidget*>();
      QVERIFY(widget != nullptr);
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(widget, &leave);
      // A closed editor is deleted later, not on the spot. No event loop runs here, so the pending
      // deletions are carried out by hand; without this the closed editor would still be found.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCOMPARE(t.view.findChild<QtVarnSpanSliderDelegateWidget*>() == nullptr, close);
    }
  }
};

QTEST_MAIN(PlotEditorsTest)
#include "plot_editors_test.moc"
