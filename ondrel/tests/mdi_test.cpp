// The MDI manager with its tab area and MDI area: the window list, graph
// naming, the close rules, view switching, tiling and sending items to
// graphs.
#include <DialogWatcher.h>
#include <OndrelFixture.h>

#include <SimulatedBoard.h>
#include <acquisition/CAcquisition.h>
#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <data/CMemory.h>
#include <data/CMemoryManager.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <shell/CMDIMgr.h>
#include <shell/CMdiArea.h>
#include <shell/CPaneSplitter.h>
#include <shell/CTabArea.h>
#include <views/CHierarchyView.h>
#include <views/CSetupTableMgr.h>

#include <QPointer>
#include <QTabBar>
#include <QtTest>
#include <qwt_plot.h>

namespace {

// Keeps the order of the window list, so a comparison with the result checks order as well as
// membership.
QStringList Names(const WindowList& list) {
  QStringList names;
  for (const auto& e : list)
    names << e.first;
  return names;
}

// Reads the tab bar from left to right, which lets a test see whether the tabs and the window list
// still agree.
QStringList Tabs(CTabArea* tabs) {
  QStringList names;
  for (int i = 0; i < tabs->count(); ++i)
    names << tabs->tabText(i);
  return names;
}

// Lists the manager's child bags, not just its windows. TabArea and MdiArea come first, so in a
// new manager Graph 1 is child 4 but window 2.
QStringList Children(ISBag& bag) {
  QStringList names;
  for (int i = 0; i < bag.NumObjects(); ++i)
    names << bag.Object(i)->Name();
  return names;
}

QStringList Items(ISPropertyEnum& e) {
  QStringList items;
  for (const QString& s : e.GetRange())
    items << s;
  return items;
}

// Triggers an action through its path from the root, as a menu or script would address it. The
// path must name an existing action, since the result is used without a check.
void Fire(ISBag& root, const char* path) { root.PropertyAction(QString::fromLatin1(path))->Set(); }

// Each test builds its own Mdi and so starts from a fresh application. The member order matters:
// app is built first because m and root are bound to objects it owns or hands out.
struct Mdi {
  OndrelFixture app;
  CMDIMgr& m = *app.Gui().MdiManager();
  ISBag& root = app.Root();
  // Emits the detection signal by hand, so a test gets the loaded state at once and need not run
  // the event loop until the start-up detection has finished.
  void SetupLoaded() { emit app.Root().Acquisition()->SigHardwareDetected(); }
  // Emits what a click on a close button would emit. This also reaches the tabs that have no such
  // button, which is how the close rules can be tested on them.
  void CloseTab(int i) { emit m.TabArea()->tabCloseRequested(i); }
};

} // namespace

// Qt Test runs each private slot as a test of its own; a slot ending in _data fills the table of
// rows for the slot of the same name, which then runs once per row.
class MdiTest : public QObject {
  Q_OBJECT
private slots:
  // The window list, the choices of the focused window property and the tabs are three separate
  // lists that must name the same windows in the same order.
  void NewManager() {
    Mdi t;
    QCOMPARE(Names(t.m.Windows()), QStringList({"Setup", "Measure", "Graph 1"}));
    QCOMPARE(Items(t.m.m_FocusedWindow), QStringList({"Setup", "Measure", "Graph 1"}));
    QCOMPARE(t.m.GraphCounter(), 1);
    QVERIFY(t.m.m_TabbedView.Value());
    QCOMPARE(Tabs(t.m.TabArea()), QStringList({"Setup", "Measure", "Graph 1"}));
    // tabButton gives null where a tab has no button, so this checks that the first three windows
    // offer no way to close them.
    for (int i = 0; i < 3; ++i)
      QVERIFY(!t.m.TabArea()->tabBar()->tabButton(i, QTabBar::RightSide));
    // Until a setup is loaded the last tab added stays current.
    QCOMPARE(t.m.TabArea()->currentIndex(), 2);
    QVERIFY(!t.m.IsGraphWindow(1));
    QVERIFY(t.m.IsGraphWindow(2));
    // The window count is 3 here, one past the last valid index, and has to be answered with
    // false.
    QVERIFY(!t.m.IsGraphWindow(t.m.GetWindowCount()));
    // An index outside 0 to 2 gives a null widget at either end, so callers can test the result in
    // place of the index.
    QVERIFY(!t.m.GetWindowWidget(-1));
    QVERIFY(!t.m.GetWindowWidget(3));
  }

  // A graph added after the start shows its axes, as the first one does.
  void AddedGraphShowsItsAxes() {
    Mdi t;
    t.SetupLoaded();
    Fire(t.root, "GUI.MDI.Add graph");
    // Window 2 is the graph present from the start and window 3 the one just added; the failure
    // messages print this index.
    for (int i : {2, 3}) {
      auto* graph = qobject_cast<CGraph*>(t.m.GetWindowWidget(i));
      QVERIFY(graph);
      QwtPlot* plot = graph->Plot()->Plot();
      for (int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        QVERIFY2(plot->axisEnabled(axis), qPrintable(QString::number(i)));
        QVERIFY2(plot->axisInterval(axis).width() > 0, qPrintable(QString::number(i)));
        // An axis can be enabled and span an interval and still have no major ticks to draw, hence
        // the separate check.
        QVERIFY2(!plot->axisScaleDiv(axis).ticks(QwtScaleDiv::MajorTick).isEmpty(), qPrintable(QString::number(i)));
      }
    }
  }

  // The lowest free number from 2 is reused, in numeric child order.
  void GraphNaming() {
    Mdi t;
    Fire(t.root, "GUI.MDI.Add graph");
    Fire(t.root, "GUI.MDI.Add graph");
    QCOMPARE(t.m.GraphNames(), QStringList({"Graph 1", "Graph 2", "Graph 3"}));
    QCOMPARE(Tabs(t.m.TabArea()).last(), QStringLiteral("Graph 3"));
    // Window 3 is Graph 2. The QPointer turns null when the widget is destroyed, which tells a
    // real deletion from a mere hiding, and it must have happened by the time CloseTab returns.
    QPointer<QWidget> second = t.m.GetWindowWidget(3);
    t.CloseTab(3);
    QVERIFY(second.isNull());
    QCOMPARE(Names(t.m.Windows()), QStringList({"Setup", "Measure", "Graph 1", "Graph 3"}));
    QCOMPARE(Tabs(t.m.TabArea()), QStringList({"Setup", "Measure", "Graph 1", "Graph 3"}));
    QVERIFY(!Items(t.m.m_FocusedWindow).contains(QStringLiteral("Graph 2")));
    Fire(t.root, "GUI.MDI.Add graph");
    // Four graphs have been made and three are open, yet the counter reads 4: closing a graph does
    // not lower it, so it must not be used as the number of open graphs.
    QCOMPARE(t.m.GraphCounter(), 4);
    // The new Graph 2 was made last but stands between Graph 1 and Graph 3.
    QCOMPARE(Children(t.m), QStringList({"TabArea", "MdiArea", "Setup", "Measure", "Graph 1", "Graph 2", "Graph 3"}));
  }

  void GraphNamedBySetupFile_data() {
    QTest::addColumn<QString>("name");
    // The position counts child bags from 0. Graph 1 is at 4, so Graph 7 follows it at 5, while a
    // name without a number lands at 3, ahead of Graph 1.
    QTest::addColumn<int>("position");
    QTest::newRow("number past the counter") << "Graph 7" << 5;
    QTest::newRow("no number") << "Sweep" << 3;
  }
  void GraphNamedBySetupFile() {
    QFETCH(QString, name);
    QFETCH(int, position);
    Mdi t;
    // A copy is passed so that the comparison after the call shows any change made to the argument
    // in place.
    QString given = name;
    t.m.AddGraph(given);
    QCOMPARE(given, name);
    QCOMPARE(Children(t.m).indexOf(name), position);
    // GraphNames does not follow the child order: Sweep is its last entry although it stands
    // before Graph 1 among the children.
    QCOMPARE(t.m.GraphNames().last(), name);
  }

  void FixedWindowsStay() {
    Mdi t;
    // Graph 1, at index 2, is as fixed as Setup and Measure. Both ways in are tried for each: the
    // tab's close signal and the manager's own slot.
    for (int i : {0, 1, 2}) {
      t.CloseTab(i);
      // The slot is looked up by its name at run time, so this string and the argument type must
      // match its declaration.
      QMetaObject::invokeMethod(&t.m, "OnRemoveGraph", Q_ARG(int, i));
    }
    QCOMPARE(Names(t.m.Windows()), QStringList({"Setup", "Measure", "Graph 1"}));
    QCOMPARE(Tabs(t.m.TabArea()), QStringList({"Setup", "Measure", "Graph 1"}));
  }

  void SwitchingViews() {
    Mdi t;
    t.SetupLoaded();
    Fire(t.root, "GUI.MDI.Add graph");
    auto* graph = qobject_cast<CGraph*>(t.m.GetWindowWidget(2));
    // In the tabbed view the tab page dictates the size, so the geometry properties are locked; as
    // sub-windows the pages can be placed freely and the lock is lifted.
    QVERIFY(graph->m_Geometry.m_Left.Flag() & FLAG_READONLY);
    QCOMPARE(t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 0), 0);
    // The window is not shown in this test, so isVisible would be false in either view.
    // isVisibleTo asks whether the area would appear if the manager did.
    QVERIFY(t.m.MdiArea()->isVisibleTo(&t.m));
    QCOMPARE(t.m.MdiArea()->SubWindows().size(), 4);
    QVERIFY(!(graph->m_Geometry.m_Left.Flag() & FLAG_READONLY));
    QVERIFY(!(t.m.SetupPage()->m_Geometry.m_Width.Flag() & FLAG_READONLY));
    QCOMPARE(t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 1), 0);
    QCOMPARE(Tabs(t.m.TabArea()), QStringList({"Setup", "Measure", "Graph 1", "Graph 2"}));
    // Switching back moves the same graph widget into its tab page again; the pointer taken before
    // the switch stays valid.
    QCOMPARE(graph->parentWidget(), t.m.TabArea()->widget(2));
    // The close buttons must come out right after the round trip too: none on the three fixed
    // tabs, one on Graph 2.
    for (int i = 0; i < 3; ++i)
      QVERIFY(!t.m.TabArea()->tabBar()->tabButton(i, QTabBar::RightSide));
    QVERIFY(t.m.TabArea()->tabBar()->tabButton(3, QTabBar::RightSide));
    QVERIFY(graph->m_Geometry.m_Left.Flag() & FLAG_READONLY);
  }

  void SubWindowClose_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Setup") << 0 << false;
    QTest::newRow("Measure") << 1 << false;
    QTest::newRow("Graph 1") << 2 << false;
    QTest::newRow("Graph 2") << 3 << true;
  }
  void SubWindowClose() {
    QFETCH(int, index);
    QFETCH(bool, closes);
    Mdi t;
    Fire(t.root, "GUI.MDI.Add graph");
    t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 0);
    QMdiSubWindow* sub = t.m.MdiArea()->SubWindows().at(index).second;
    // Taken before the close, because afterwards this index may belong to no window.
    QPointer<QWidget> widget = t.m.GetWindowWidget(index);
    QSignalSpy closed(t.m.MdiArea(), &CMdiArea::SigCloseGraphTab);
    // close returns false when the sub-window refuses its close event, which is how the fixed
    // windows stay open.
    QCOMPARE(sub->close(), closes);
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(widget.isNull(), closes);
    QCOMPARE(t.m.GetWindowCount(), closes ? 3 : 4);
    // The tabs are kept while the sub-windows are shown, so a graph closed as a sub-window has to
    // leave the window list, the tab area and the MDI area together.
    QCOMPARE(t.m.TabArea()->count(), closes ? 3 : 4);
    QCOMPARE(t.m.MdiArea()->SubWindows().size(), closes ? 3 : 4);
  }

  void Tiling() {
    Mdi t;
    Fire(t.root, "GUI.MDI.Add graph");
    t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 0);
    CMdiArea* area = t.m.MdiArea();
    area->resize(1000, 600);
    Fire(t.root, "GUI.MDI.MdiArea.Cascade");
    // Creation order stays put when windows are activated or raised, so index i means the same
    // window throughout.
    const auto subs = area->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(subs.size(), 4);
    // Cascaded, 20 px apart, each as large as the area leaves beside the
    // offsets and a margin of 20; in a small area at least 550 x 250.
    const QSize inner = area->viewport()->size();
    QVERIFY(inner.width() > 900 && inner.height() > 500);
    // With four windows the last offset is 20 * 4 = 80; with the margin of 20 that takes 100 px
    // off the width and the height.
    for (int i = 0; i < 4; ++i)
      QCOMPARE(subs[i]->geometry(), QRect(20 * (i + 1), 20 * (i + 1), inner.width() - 100, inner.height() - 100));
    area->resize(500, 300);
    Fire(t.root, "GUI.MDI.MdiArea.Cascade");
    // Here the area leaves at most 500 - 100 = 400 by 300 - 100 = 200, below both minimums, so the
    // windows get 550 x 250 and reach past the area's edge.
    for (int i = 0; i < 4; ++i)
      QCOMPARE(subs[i]->geometry(), QRect(20 * (i + 1), 20 * (i + 1), 550, 250));
    area->resize(1000, 600);
    // Three windows side by side in 1000 px: 333 each.
    subs[3]->close();
    Fire(t.root, "GUI.MDI.MdiArea.Horizontal");
    const auto three = area->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(three.size(), 3);
    // The width is divided as an integer, so the windows start at 0, 333 and 666 and end at 999,
    // leaving the last pixel column free.
    for (int i = 0; i < 3; ++i)
      QCOMPARE(three[i]->geometry(), QRect(333 * i, 0, 333, 600));
    Fire(t.root, "GUI.MDI.MdiArea.Vertical");
    // Stacked, each window gets 600 / 3 = 200 px of height at full width, so the second one starts
    // at 200.
    QCOMPARE(three[1]->geometry(), QRect(0, 200, 1000, 200));
    // In the tabbed view the actions do nothing.
    t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 1);
    Fire(t.root, "GUI.MDI.MdiArea.Cascade");
    QCOMPARE(three[1]->geometry(), QRect(0, 200, 1000, 200));
  }

  // After any round of arrangements a graph fills what holds it: its tab
  // page, or its sub-window's inner area, maximised too.
  void GraphFillsItsTabOrWindow() {
    Mdi t;
    t.app.Gui().resize(1200, 700);
    t.app.Gui().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.app.Gui()));
    // The start-up detection loads the setup, which brings the focused
    // window's tab forward and sizes the work area anew: a tab chosen before
    // that would be left behind the Setup tab, its graph hidden.
    QTRY_VERIFY_WITH_TIMEOUT(t.app.Root().SetupOpened(), ondreltest::kHungMs);
    auto* graph = qobject_cast<CGraph*>(t.m.GetWindowWidget(2));
    // QRect::right is x + width - 1, so adding 1 gives the real edge. The plot and the list may
    // fall one pixel short: in a holder 1000 px wide an edge at 999 passes. The sizes are printed
    // on each failed try, so a run that passes in the end can still show warnings.
    auto fills = [&](QWidget* holder) {
      const QSize inner = holder->size();
      if (graph->size() != inner || graph->Plot()->geometry().right() + 1 < inner.width() - 1 ||
          graph->Plot()->geometry().bottom() + 1 < inner.height() - 1 || graph->List()->height() < inner.height() - 1) {
        qWarning() << "graph" << graph->size() << "plot" << graph->Plot()->geometry() << "list"
                   << graph->List()->geometry() << "in" << inner;
        return false;
      }
      return true;
    };
    t.m.TabArea()->setCurrentIndex(2);
    QApplication::processEvents();
    // Layouts settle over several events, so the check is repeated until it holds or the time runs
    // out.
    QTRY_VERIFY_WITH_TIMEOUT(fills(graph->parentWidget()), ondreltest::kHungMs);
    t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 0);
    Fire(t.root, "GUI.MDI.MdiArea.Cascade");
    QApplication::processEvents();
    QMdiSubWindow* sub = t.m.MdiArea()->SubWindows().at(2).second;
    QTRY_VERIFY_WITH_TIMEOUT(fills(sub->widget()), ondreltest::kHungMs);
    sub->showMaximized();
    QApplication::processEvents();
    // Makes sure that maximising took effect; otherwise a graph filling a small sub-window would
    // pass the next check as well.
    QVERIFY(sub->width() > 900);
    QTRY_VERIFY_WITH_TIMEOUT(fills(sub->widget()), ondreltest::kHungMs);
    sub->showNormal();
    Fire(t.root, "GUI.MDI.MdiArea.Vertical");
    QApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(fills(sub->widget()), ondreltest::kHungMs);
    t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 1);
    t.m.TabArea()->setCurrentIndex(2);
    QApplication::processEvents();
    // The page must be wide again after the return to tabs, or the fill check would say little.
    QVERIFY(graph->parentWidget()->width() > 900);
    QTRY_VERIFY_WITH_TIMEOUT(fills(graph->parentWidget()), ondreltest::kHungMs);
  }

  // A tree made wide at a wide window gives way at 800 x 500 px down to what
  // its buttons need, so that Graph 1 is read with a canvas, and takes its
  // width back once the window is wide again.
  void WideTreeLeavesANarrowWindowsPlot() {
    Mdi t;
    QWidget& window = t.app.Root();
    window.resize(1920, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(t.app.Root().SetupOpened(), ondreltest::kHungMs);
    auto* graph = qobject_cast<CGraph*>(t.m.GetWindowWidget(2));
    QVERIFY(graph);
    t.m.TabArea()->setCurrentIndex(2);
    CHierarchyView* tree = t.app.Gui().Hierarchy();
    t.app.Gui().BodySplitter()->SetWanted(900); // as a drag of the handle leaves it
    QApplication::processEvents();
    // At 1920 px there is room for the full 900, which gives the width to compare with at the end.
    QCOMPARE(tree->width(), 900);
    window.resize(800, 500);
    QApplication::processEvents();
    QWidget* canvas = graph->Plot()->Plot()->canvas();
    // The wanted 900 px cannot fit into 800. The canvas must keep at least 150 px, and the tree
    // must not shrink below the width it needs itself.
    QVERIFY2(canvas->width() >= 150 && tree->width() >= tree->NeededWidth(),
             qPrintable(QStringLiteral("tree %1 px, canvas %2 px").arg(tree->width()).arg(canvas->width())));
    window.resize(1920, 1000);
    QApplication::processEvents();
    // Getting 900 back shows that the narrow layout did not overwrite the width asked for.
    QCOMPARE(tree->width(), 900);
  }

  void SubWindowGeometryReachesGraph() {
    Mdi t;
    t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 0);
    QMdiSubWindow* sub = t.m.MdiArea()->SubWindows().at(2).second;
    auto* graph = qobject_cast<CGraph*>(t.m.GetWindowWidget(2));
    sub->setGeometry(30, 40, 400, 300);
    // The property holds the sub-window's rectangle within the MDI area, not the graph widget's
    // place inside its frame.
    QCOMPARE(graph->m_Geometry.Rect(), QRect(30, 40, 400, 300));
    sub->move(50, 60);
    QCOMPARE(graph->m_Geometry.Rect(), QRect(50, 60, 400, 300));
  }

  void FocusedWindowFollowsTabsOnlyAfterSetupLoaded() {
    Mdi t;
    // This is a real change of tab, as a new manager starts on tab 2, yet the focused window stays
    // Setup because no setup is loaded.
    t.m.TabArea()->setCurrentIndex(1);
    QCOMPARE(t.m.m_FocusedWindow.ValueStr(false), QStringLiteral("Setup"));
    t.SetupLoaded();
    t.m.TabArea()->setCurrentIndex(2);
    QCOMPARE(t.m.m_FocusedWindow.ValueStr(false), QStringLiteral("Graph 1"));
    // The link works in both directions: setting the property brings the matching tab forward.
    t.root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Measure"));
    QCOMPARE(t.m.TabArea()->currentIndex(), 1);
    // A name no tab has selects the first.
    t.m.TabArea()->FocusTab(QStringLiteral("Nothing"));
    QCOMPARE(t.m.TabArea()->currentIndex(), 0);
  }

  // Activating a sub-window updates the focused window property, for Setup too. The reverse does
  // not hold for Setup: setting the property leaves Measure active.
  void SetupSubWindowIsNotActivatedByFocus() {
    Mdi t;
    t.SetupLoaded();
    t.root.Set(QStringLiteral("GUI.MDI.Tabbed view"), 0);
    CMdiArea* area = t.m.MdiArea();
    area->setActiveSubWindow(area->SubWindows().at(0).second);
    QCOMPARE(t.m.m_FocusedWindow.ValueStr(false), QStringLiteral("Setup"));
    area->setActiveSubWindow(area->SubWindows().at(1).second);
    QCOMPARE(t.m.m_FocusedWindow.ValueStr(false), QStringLiteral("Measure"));
    t.root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Setup"));
    QCOMPARE(area->activeSubWindow(), area->SubWindows().at(1).second);
  }

  // A channel switched off takes its curves out of every graph.
  void ChannelOffDisablesItsViews() {
    Mdi t;
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CDigitizer digitizer(board, 1, &tables);
    CChannel& a = *digitizer.m_vecChannel[0];
    CChannel& b = *digitizer.m_vecChannel[1];
    // Must come before SigBagAdded below, since the channel has to be inactive at the moment the
    // manager learns of the digitizer.
    b.m_pActive->SetValue(false, true);
    t.app.Root().Acquisition()->InsertObject(&digitizer, -1);
    // InsertObject puts the digitizer into the tree; the test then announces it itself with this
    // signal.
    emit t.app.Root().SigBagAdded(&digitizer);
    auto* graph = qobject_cast<CGraph*>(t.m.GetWindowWidget(2));
    graph->OnAddView(a.Path(), QString(), QString());
    graph->OnAddView(b.Path(), QString(), QString());
    ISBag* viewA = graph->Object(QStringLiteral("View1"));
    ISBag* viewB = graph->Object(QStringLiteral("View2"));
    a.m_pEnable->SetValue(0);
    QVERIFY(!viewA->GetBool(QStringLiteral("Enable")));
    // Switching off is one-way: the channel coming back does not turn its view on again.
    a.m_pEnable->SetValue(1);
    QVERIFY(!viewA->GetBool(QStringLiteral("Enable")));
    // An inactive channel was never watched.
    b.m_pEnable->SetValue(0);
    QVERIFY(viewB->GetBool(QStringLiteral("Enable")));
    // The digitizer is a local object destroyed before the application, so it has to leave the
    // tree first. The signal goes out while it is still in place.
    emit t.app.Root().SigBagBeforeRemove(&digitizer);
    t.app.Root().Acquisition()->RemoveObject(&digitizer);
  }

  void NewMemorySlotGoesToGraph_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("views");
    QTest::newRow("loaded") << "" << 1;
    QTest::newRow("failed") << "Failed to load" << 0;
  }
  void NewMemorySlotGoesToGraph() {
    QFETCH(QString, status);
    QFETCH(int, views);
    Mdi t;
    t.SetupLoaded();
    CMemory slot(QStringLiteral("Memory1"));
    slot.NewResult(0);
    // The result and the status are set before the slot is announced, because the outcome is
    // compared straight after the signal.
    slot.m_Status.SetValue(status);
    ISBag* memory = t.root.Object(QStringLiteral("Memory"));
    dynamic_cast<CMemoryManager*>(memory)->InsertObject(&slot, -1);
    emit t.app.Root().SigBagAdded(&slot);
    auto* graph = qobject_cast<CGraph*>(t.m.GetWindowWidget(2));
    QCOMPARE(graph->ViewCount(), views);
    if (views)
      QCOMPARE(graph->Object(QStringLiteral("View1"))->GetString(QStringLiteral("Source path")),
               QStringLiteral("Memory.Memory1"));
    // The slot is a local that goes before the application does, so the memory manager must not
    // keep it.
    dynamic_cast<CMemoryManager*>(memory)->RemoveObject(&slot);
  }

  // A view added after one was removed takes a colour no other view of the
  // window shows (a memory never repeats a channel's) while one is free.
  void NewViewColourIsFree() {
    Mdi t;
    auto* graph = qobject_cast<CGraph*>(t.m.GetWindowWidget(2));
    // A graph can hold other children besides views, so the cast filters them; the views come out
    // in child order.
    auto views = [&] {
      std::vector<CView*> out;
      for (int i = 0; i < graph->NumObjects(); ++i)
        if (auto* v = dynamic_cast<CView*>(graph->GetObject(i)))
          out.push_back(v);
      return out;
    };
    auto colours = [&] {
      QStringList out;
      for (CView* v : views())
        out << v->m_Color.Value();
      return out;
    };
    int named = 0;
    auto add = [&] { graph->OnAddView(QString(), QStringLiteral("View%1").arg(++named)); };
    for (int i = 0; i < 3; ++i)
      add();
    QCOMPARE(colours(), QStringList({"#ffff00", "#ff0080", "#00ffff"}));
    // This frees #ffff00, but the view added next takes #00ff00: a free colour further on is used
    // before the one just given up.
    graph->RemoveView(views().front());
    add();
    QCOMPARE(colours(), QStringList({"#ff0080", "#00ffff", "#00ff00"}));
    // All eight shown: the colour in turn.
    for (int i = 0; i < 6; ++i)
      add();
    // Three views and six more make nine. With eight colours the ninth view has to repeat one and
    // gets #ffff00.
    QCOMPARE(colours().size(), 9);
    QCOMPARE(colours().last(), QStringLiteral("#ffff00"));
  }

  // With a choice of graphs the user picks one; with one there is no dialog.
  void ViewInGraphFromHierarchy_data() {
    QTest::addColumn<int>("graphs");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("target");
    QTest::newRow("one graph") << 1 << ""
                               << "Graph 1";
    QTest::newRow("two, picks Graph 2") << 2 << "Graph 2"
                                        << "Graph 2";
    QTest::newRow("two, cancelled") << 2 << ""
                                    << "";
  }
  void ViewInGraphFromHierarchy() {
    QFETCH(int, graphs);
    QFETCH(QString, choice);
    QFETCH(QString, target);
    Mdi t;
    t.SetupLoaded();
    for (int i = 1; i < graphs; ++i)
      Fire(t.root, "GUI.MDI.Add graph");
    // Brings the last graph to the front, which makes it the one the selection box should propose.
    t.m.TabArea()->setCurrentIndex(t.m.TabArea()->count() - 1);
    DialogWatcher watcher;
    // The answer has to be ready before the signal below, as the dialog opens and closes within
    // that emit.
    watcher.m_Choice = choice;
    QSignalSpy received(&t.m, &CMDIMgr::SigReceiveItem);
    emit t.app.Gui().Hierarchy()->SigViewInGraphOnTree(QStringList({"Acquisition"}));
    QCOMPARE(watcher.m_Titles, graphs > 1 ? QStringList({"Graph Selection"}) : QStringList());
    // The box offers the graph in view, the last one here.
    QCOMPARE(watcher.m_Proposed, graphs > 1 ? QStringList({QStringLiteral("Graph %1").arg(graphs)}) : QStringList());
    // A cancelled choice must send no item at all; otherwise exactly one goes out, with the
    // graph's name as its first argument.
    QCOMPARE(received.count(), target.isEmpty() ? 0 : 1);
    if (!target.isEmpty())
      QCOMPARE(received.at(0).at(0).toString(), target);
  }

  // Restoring the defaults closes Graph 2 and Graph 3 but keeps Graph 1, in the window list and in
  // the tabs alike.
  void SetToDefaultClosesFurtherGraphs() {
    Mdi t;
    Fire(t.root, "GUI.MDI.Add graph");
    Fire(t.root, "GUI.MDI.Add graph");
    Fire(t.root, "GUI.MDI.Setup.Set to default");
    QCOMPARE(Names(t.m.Windows()), QStringList({"Setup", "Measure", "Graph 1"}));
    QCOMPARE(Tabs(t.m.TabArea()), QStringList({"Setup", "Measure", "Graph 1"}));
  }

  void FixedScaleReachesGraphs() {
    Mdi t;
    Fire(t.root, "GUI.MDI.Add graph");
    t.root.Set(QStringLiteral("GUI.MDI.Fixed Scale Division"), 1);
    // One property on the manager must reach the first graph and the added one.
    for (int i : {2, 3})
      QVERIFY(qobject_cast<CGraph*>(t.m.GetWindowWidget(i))->FixedScaleDivision());
  }
};

// The test class is defined in this source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(MdiTest)
#include "mdi_test.moc"
