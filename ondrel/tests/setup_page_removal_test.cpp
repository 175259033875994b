// The "Setup" page in the program while the setup tree changes: the map
// cleared before a detection, a digitizer removed, math nodes removed and
// simulator mode entered again, with the page on the bags that go.
#include "SetupPageFixture.h"
#include <HangBound.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <views/CDelegate.h>
#include <views/CSetupDetailList.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <set>

namespace {

// Every property of the live tree below a bag.
void Collect(ISBag* bag, std::set<ISProperty*>& out) {
  for (int i = 0; i < bag->NumProperties(); ++i)
    out.insert(bag->GetProperty(i));
  for (int i = 0; i < bag->NumObjects(); ++i)
    if (ISBag* child = bag->GetObject(i))
      Collect(child, out);
}

// The table and the detail list name only properties of bags in the tree.
bool ViewsAreLive(SetupPage& t) {
  std::set<ISProperty*> live;
  Collect(&t.Root(), live);
  for (const auto& row : t.table->Cells())
    for (const SetupCell& cell : row)
      if (cell.property && !live.count(cell.property))
        return false;
  for (int r = 0; r < t.grid.rowCount(); ++r)
    for (int c = 0; c < t.grid.columnCount(); ++c)
      if (QTableWidgetItem* item = t.grid.item(r, c))
        if (auto* p = item->data(kPropertyRole).value<ISProperty*>(); p && !live.count(p))
          return false;
  CSetupDetailList* list = t.page->DetailList();
  for (int r = 0; r < list->rowCount(); ++r)
    if (ISProperty* p = list->RowProperty(r); p && !live.count(p))
      return false;
  return true;
}

// The acquisition's table has a row per channel of each digitizer.
// An inactive channel (the ZYN5DC's middle input) has no row.
bool ActiveChannel(CChannel* channel) {
  ISProperty* active = channel->GetProperty(QStringLiteral("Active"));
  return active == nullptr || active->ValueBool();
}

int ChannelRows(CAcquisition* acq) {
  int rows = 0;
  for (int d = 0; d < acq->GetInt(QStringLiteral("Num digitizer")); ++d)
    if (auto* digitizer = dynamic_cast<CDigitizer*>(acq->Object(d)))
      for (CChannel* channel : digitizer->m_vecChannel)
        rows += ActiveChannel(channel) ? 1 : 0;
  return rows;
}

} // namespace
class SetupPageRemovalTest : public QObject {
  Q_OBJECT
private slots:
  // The setup tree is about to change: nothing on the page names a bag.
  void ClearMapEmptiesTheViews() {
    SetupPage t;
    t.Select(QStringLiteral("Acquisition.Digitizer1.A"));
    t.page->m_ViewMode.SetValue(QStringLiteral("Table"));
    QVERIFY(t.grid.rowCount() > 0);
    emit static_cast<CMainApplication&>(t.Root()).SigClearMap();
    QCOMPARE(t.page->Subject(), nullptr);
    QVERIFY(t.table->Cells().empty());
    QVERIFY(t.grid.propertyCells.empty());
    QCOMPARE(t.grid.rowCount(), 0);
    // A resize, a repaint and a view-mode change find nothing to read.
    t.page->m_Ready = true;
    t.page->resize(900, 500);
    t.page->repaint();
    t.page->m_ViewMode.SetValue(QStringLiteral("Details"));
    t.page->m_ViewMode.SetValue(QStringLiteral("Table"));
    t.Select(QStringLiteral("Acquisition"));
    QCOMPARE(t.grid.rowCount(), ChannelRows(t.program.m_Acq));
  }

  // A digitizer leaves while the selection moves to the acquisition: the
  // views stay empty until it is gone, then show the selection.
  void RemovalInsideTheContent_data() {
    QTest::addColumn<QString>("shown");
    QTest::newRow("acquisition") << "Acquisition";
    QTest::newRow("digitizer") << "Acquisition.Digitizer1";
    QTest::newRow("channel") << "Acquisition.Digitizer1.A";
  }
  void RemovalInsideTheContent() {
    QFETCH(QString, shown);
    SetupPage t;
    t.Select(shown);
    auto* acq = t.program.m_Acq;
    auto* doomed = dynamic_cast<CDigitizer*>(t.Bag(QStringLiteral("Acquisition.Digitizer1")));
    QVERIFY(doomed);
    bool emptyWhileLeaving = false;
    auto moved = connect(acq, &CAcquisition::SigBagBeforeRemove, acq, [&](ISBag*) {
      t.Select(QStringLiteral("Acquisition"));
      emptyWhileLeaving = t.table->Cells().empty() && t.page->Subject() == nullptr;
    });
    acq->RemoveDigitizer(doomed, false);
    disconnect(moved);
    QVERIFY(emptyWhileLeaving);
    QCOMPARE(t.page->Subject(), t.Bag(QStringLiteral("Acquisition")));
    QCOMPARE(int(t.table->Cells().size()), ChannelRows(acq));
    QCOMPARE(t.Cell(0, 0).text, QStringLiteral("Digitizer2"));
    QVERIFY(ViewsAreLive(t));
    acq->InsertObject(doomed, 0);
  }

  // "Math.Remove all" with a math node's result shown, in each view mode.
  void MathNodesRemovedUnderTheShownResult_data() {
    QTest::addColumn<QString>("mode");
    for (const char* mode : {"Table", "Details", "Diagram"})
      QTest::newRow(mode) << mode;
  }
  void MathNodesRemovedUnderTheShownResult() {
    QFETCH(QString, mode);
    SetupPage t;
    t.page->m_Ready = true;
    t.Root().GetPropertyAction(QStringLiteral("Math.Add"))->Set();
    QVERIFY(t.Bag(QStringLiteral("Math.F1.Result")));
    t.page->m_ViewMode.SetValue(mode);
    t.Select(QStringLiteral("Math.F1.Result"));
    QCOMPARE(t.page->Subject(), t.Bag(QStringLiteral("Math.F1.Result")));
    QVERIFY(t.page->DetailList()->rowCount() > 0);
    t.Root().GetPropertyAction(QStringLiteral("Math.Remove all"))->Set();
    QVERIFY(!t.Bag(QStringLiteral("Math.F1")));
    QVERIFY(ViewsAreLive(t));
    t.page->resize(t.page->width() - 10, t.page->height());
    t.page->repaint();
    const QString selected = t.Root().GetString(QStringLiteral("GUI.Hierarchy.Selected bag"));
    QVERIFY(t.Bag(selected));
    QCOMPARE(t.page->Subject(), t.Bag(selected));
  }

  // Simulator mode entered again with the page on a channel, a digitizer
  // or a result, in each view mode, with repaints, a resize and clicks
  // while its message box is open.
  void SimulatorModeAgain_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("mode");
    for (const char* mode : {"Table", "Details", "Diagram"})
      for (const char* path : {"Acquisition.Digitizer1.A", "Acquisition.Digitizer2", "Acquisition.Digitizer1.A.Result"})
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(mode, path))) << path << mode;
  }
  void SimulatorModeAgain() {
    QFETCH(QString, shown);
    QFETCH(QString, mode);
    SetupPage t;
    t.page->m_Ready = true;
    t.page->m_ViewMode.SetValue(mode);
    t.Select(shown);
    t.Focus();
    auto* acq = t.program.m_Acq;
    // The tree's selection moves to the acquisition when the shown bag goes.
    auto moved = connect(acq, &CAcquisition::SigBagBeforeRemove, acq, [&](ISBag*) { t.Select("Acquisition"); });
    DialogWatcher& watcher = t.program.m_App->m_Simulator;
    watcher.m_Only = QStringList({QStringLiteral("never")});
    bool live = true;
    int boxes = 0;
    QTimer poke;
    poke.setInterval(0);
    connect(&poke, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box)
        return;
      t.page->resize(t.page->width() - 10, t.page->height());
      t.grid.viewport()->repaint();
      t.page->repaint();
      if (t.grid.rowCount() > 0 && t.grid.columnCount() > 3)
        QTest::mouseClick(t.grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                          t.grid.visualItemRect(t.grid.item(0, 3)).center());
      live = live && ViewsAreLive(t);
      ++boxes;
      box->accept();
    });
    poke.start();
    acq->m_FindDevice.Set();
    QVERIFY(QTest::qWaitFor([&] { return boxes > 0; }, ondreltest::kHungMs));
    poke.stop();
    disconnect(moved);
    QVERIFY(live);
    QVERIFY(ViewsAreLive(t));
    QCOMPARE(t.page->Subject(), t.Bag(QStringLiteral("Acquisition")));
    QCOMPARE(int(t.table->Cells().size()), ChannelRows(acq));
    QCOMPARE(t.table->ShownBag(), t.Bag(QStringLiteral("Acquisition")));
  }
};

QTEST_MAIN(SetupPageRemovalTest)
#include "setup_page_removal_test.moc"
