// The "Setup" page in the program: its properties, view modes and layouts
// per selected bag, filters off a digitizer, the window geometry, "Set to
// default", copy and paste, and what the shell and the ribbon call on it.
#include "SetupPageFixture.h"

#include <acquisition/CAcquisition.h>
#include <acquisition/CDigitizer.h>
#include <math/CMeasureManager.h>
#include <shell/CMdiArea.h>
#include <shell/TopMenu.h>
#include <views/CDelegate.h>
#include <views/CSetupDetailList.h>
#include <views/CSetupDiagram.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <memory>

namespace {

// Counts the notifications whose reasons include REASON_ACTION. The test is a bit mask, so a
// notification that carries other bits as well still adds one, and one without the action bit adds
// nothing. This shows that an action property was fired without looking at what the action did.
struct ActionSink : ISNotifyProperty {
  int fired = 0;
  int OnPropertyNotify(ISProperty&, int reasons) override {
    if (reasons & REASON_ACTION)
      ++fired;
    return 0;
  }
};

} // namespace

// Each test builds its own SetupPage on the stack, apart from ViewModesAndLayouts, whose rows
// share the one in m_Shared. A new row there must therefore leave the page in the state the next
// row starts from.
class SetupPageTest : public QObject {
  Q_OBJECT
  std::unique_ptr<SetupPage> m_Shared;
private slots:
  // QtTest runs this before every test function and before every data row. The clipboard gets a
  // known text, so a value left by an earlier test can't pass for a fresh copy.
  void init() {
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    // currentTestFunction() gives the function's name without the row, so the shared page survives
    // from row to row and is dropped as soon as another test starts. No other test then runs
    // beside a second live SetupPage.
    if (qstrcmp(QTest::currentTestFunction(), "ViewModesAndLayouts") != 0)
      m_Shared.reset();
  }
  // init() doesn't run again after the last test, so the shared page is released here when
  // ViewModesAndLayouts is the last or only test run.
  void cleanupTestCase() { m_Shared.reset(); }

  void PropertiesOfANewPage() {
    SetupPage t;
    QStringList names;
    for (int i = 0; i < t.page->NumProperties(); ++i)
      names << t.page->GetProperty(i)->Name();
    // The whole list is compared, so an added, renamed or moved property fails here. The order
    // matters below too, where values are taken by position.
    QCOMPARE(names, QStringList({"View mode", "Window state", "Channel filter", "Horizontal filter", "Trigger filter",
                                 "Clock filter", "Event Source filter", "Port filter", "Functions filter", "Top",
                                 "Left", "Width", "Height", "Set to default", "Show property type"}));
    QStringList values;
    for (int i = 0; i < t.page->NumProperties(); ++i)
      values << t.page->GetProperty(i)->DefaultValueStr(false);
    // The first nine entries are the view mode, the window state and the seven filters. The
    // defaults of the geometry are checked through Rect() instead.
    QCOMPARE(values.mid(0, 9),
             QStringList({"Table", "Windowed", "True", "True", "True", "True", "True", "True", "True"}));
    QCOMPARE(t.page->m_Geometry.Rect(), QRect(20, 20, 1280, 720));
    QCOMPARE(t.page->m_ShowPropertyType.Value(), true);
    // Masking before the comparison checks this one bit and leaves the property free to carry
    // other flags.
    QCOMPARE(t.page->m_ShowPropertyType.Flag() & 0x200, 0x200);
    QCOMPARE(t.page->m_SetToDefault.Flag() & 0x100, 0x100);
    QCOMPARE(t.page->m_ViewMode.Flag() & 0x1, 0x1);
    QVERIFY(t.page->Path().endsWith(QLatin1String("GUI.MDI.Setup")));
    QCOMPARE(t.page->GetObject(0)->Name(), QStringLiteral("SetupTable"));
  }

  // "requested" is the mode written to the page and "reads" is the mode it then reports for the
  // selected path. They differ where the selection can't be shown as asked: a result with "Table"
  // reads "Details", and so does a digitizer with "Diagram".
  void ViewModesAndLayouts_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("reads");
    QTest::addColumn<bool>("tableShown");
    QTest::addColumn<bool>("inScrollArea");
    const QString d1 = QStringLiteral("Acquisition.Digitizer1");
    QTest::newRow("acquisition") << "Acquisition" << "Table" << "Table" << true << false;
    QTest::newRow("digitizer") << d1 << "Table" << "Table" << true << false;
    QTest::newRow("channel") << d1 + ".A" << "Table" << "Table" << true << true;
    QTest::newRow("horizontal") << d1 + ".A.Horizontal" << "Table" << "Table" << true << true;
    QTest::newRow("result") << d1 + ".A.Result" << "Table" << "Details" << false << true;
    QTest::newRow("math") << "Math" << "Table" << "Details" << false << true;
    QTest::newRow("math node") << "Math.F1" << "Table" << "Details" << false << true;
    QTest::newRow("math result") << "Math.F1.Result" << "Table" << "Details" << false << true;
    QTest::newRow("digitizer, diagram") << d1 << "Diagram" << "Details" << false << true;
    QTest::newRow("details") << d1 << "Details" << "Details" << false << true;
    for (const char* kind : {"A", "A.Trigger", "A.DBS", "A.User Logic Filter", "Clock", "Event Source", "Functions",
                             "Port"})
      QTest::newRow(kind) << d1 + "." + kind << "Diagram" << "Diagram" << false << true;
  }
  // One program for all rows: each row returns the page to Table mode on
  // the acquisition.
  void ViewModesAndLayouts() {
    QFETCH(QString, path);
    QFETCH(QString, requested);
    QFETCH(QString, reads);
    QFETCH(bool, tableShown);
    QFETCH(bool, inScrollArea);
    if (!m_Shared)
      m_Shared = std::make_unique<SetupPage>();
    SetupPage& t = *m_Shared;
    // The math rows need a node. The program is shared, so "Math.Add" is fired only if the path
    // isn't there yet: after the "Math.F1" row, "Math.F1.Result" finds its node already made. The
    // plain "Math" row has no dot and adds nothing.
    if (path.startsWith(QLatin1String("Math.")) && !t.Bag(path))
      t.Root().GetPropertyAction(QStringLiteral("Math.Add"))->Set();
    QVERIFY2(t.Bag(path), qPrintable(path));
    t.page->m_ViewMode.SetValue(requested);
    t.Select(path);
    QCOMPARE(t.page->Subject(), t.Bag(path));
    // The effective mode and the stored request are checked apart. For "Math" with "Table" the
    // page reads "Details" but must still hold "Table" as the request, or it couldn't return to
    // the table later.
    QCOMPARE(t.page->m_ViewMode.ValueStr(false), reads);
    QCOMPARE(t.page->m_ViewMode.RequestedValueStr(false), requested);
    // isVisibleTo(page) tells whether the widget would show if the page did, so the check doesn't
    // depend on the page's window being on screen.
    QCOMPARE(t.table->isVisibleTo(t.page), tableShown);
    const bool diagram = reads == QLatin1String("Diagram");
    QCOMPARE(t.page->Diagram()->isVisibleTo(t.page), diagram);
    QCOMPARE(t.page->DetailList()->isVisibleTo(t.page), !tableShown && !diagram);
    // The table has two homes. For a channel or its horizontal bag it sits in the scroll area at
    // the full size of its content, and the area does the scrolling. For the acquisition or a
    // digitizer it is a direct child of the page and fills it.
    if (tableShown) {
      QCOMPARE(t.page->ScrollArea()->isVisibleTo(t.page), inScrollArea);
      QCOMPARE(t.table->parentWidget() == t.page, !inScrollArea);
      if (inScrollArea)
        QCOMPARE(t.table->size(), t.grid.contentSize);
      else
        QCOMPARE(t.table->geometry(), t.page->rect());
    }
    // A path outside the acquisition leaves the table as it was.
    if (!path.contains(QLatin1String("Acquisition")))
      QCOMPARE(t.table->ShownBag(), t.Bag(QStringLiteral("Acquisition")));
    // Back on the acquisition the request holds again.
    t.page->m_ViewMode.SetValue(QStringLiteral("Table"));
    t.Select(QStringLiteral("Acquisition"));
    QCOMPARE(t.page->m_ViewMode.ValueStr(false), QStringLiteral("Table"));
    QVERIFY(t.table->isVisibleTo(t.page));
    QVERIFY(!t.page->ScrollArea()->isVisibleTo(t.page));
  }

  // The filter takes effect only while a digitizer is selected. False is written on Digitizer1,
  // channel A then reads true while the request stays false, and selecting Digitizer1 again brings
  // false back without another write.
  void FiltersReadTrueOffADigitizer() {
    SetupPage t;
    t.Select(QStringLiteral("Acquisition.Digitizer1"));
    t.page->m_TriggerFilter.SetValue(false);
    QCOMPARE(t.page->m_TriggerFilter.Value(), false);
    t.Select(QStringLiteral("Acquisition.Digitizer1.A"));
    QCOMPARE(t.page->m_TriggerFilter.Value(), true);
    QCOMPARE(t.page->m_TriggerFilter.RequestedValue(), false);
    t.Select(QStringLiteral("Acquisition.Digitizer1"));
    QCOMPARE(t.page->m_TriggerFilter.Value(), false);
  }

  void GeometryFollowsTheSubWindow() {
    SetupPage t;
    t.mdi->m_TabbedView.SetValue(false);
    // The sub-window is two parents above the page. If either parent is absent the cast yields
    // null, and the check below stops the test before sub is used.
    QWidget* window = t.page->parentWidget() ? t.page->parentWidget()->parentWidget() : nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(window);
    QVERIFY(sub);
    // The sub-window's own move reaches the page without an echo.
    sub->setGeometry(30, 40, 500, 300);
    QCOMPARE(t.page->m_Geometry.m_Left.Value(), 30);
    QCOMPARE(t.page->m_Geometry.m_Top.Value(), 40);
    QCOMPARE(t.page->m_Geometry.m_Width.Value(), 500);
    QCOMPARE(t.page->m_Geometry.m_Height.Value(), 300);
    // The page has taken over the four numbers by now. An unchanged sub-window shows that taking
    // them over didn't move or resize it in turn.
    QCOMPARE(sub->geometry(), QRect(30, 40, 500, 300));
    t.page->m_Geometry.m_Width.SetValue(800);
    // The other direction: writing one property on the page changes the width alone, from 500 to
    // 800, and leaves position and height.
    QCOMPARE(sub->geometry(), QRect(30, 40, 800, 300));
    t.page->m_Geometry.m_WindowState.SetValue(QStringLiteral("Maximized"));
    QVERIFY(sub->isMaximized());
    t.page->m_Geometry.m_WindowState.SetValue(QStringLiteral("Windowed"));
    QVERIFY(!sub->isMaximized());
    // Tabbed view after a setup load: the geometry is read-only.
    t.mdi->m_TabbedView.SetValue(true);
    emit static_cast<CMainApplication&>(t.Root()).SigSetupLoaded();
    QVERIFY(t.page->m_Ready);
    for (ISProperty* p : std::initializer_list<ISProperty*>{&t.page->m_Geometry.m_WindowState, &t.page->m_Geometry.m_Left,
                                                            &t.page->m_Geometry.m_Top, &t.page->m_Geometry.m_Width,
                                                            &t.page->m_Geometry.m_Height})
      QVERIFY2(p->Flag() & FLAG_READONLY, qPrintable(p->Name()));
    // A write to a read-only property is dropped, so the width keeps the 800 set earlier.
    t.page->m_Geometry.m_Width.SetValue(640);
    QCOMPARE(t.page->m_Geometry.m_Width.Value(), 800);
  }

  void SetToDefaultOnlyWhenStopped() {
    SetupPage t;
    auto* menu = dynamic_cast<TopMenu*>(t.Bag(QStringLiteral("GUI.Menu")));
    QVERIFY(menu && menu->IsStopped());
    auto* stop = menu->AcquisitionPanel()->findChild<QToolButton*>(QStringLiteral("RadioStop"));
    QVERIFY(stop);
    ActionSink math;
    ISProperty* removeAll = t.Root().GetProperty(QStringLiteral("Math.Remove all"));
    QVERIFY(removeAll);
    // The sink sees the "Math.Remove all" action fire, which stands for the math part of the
    // reset.
    removeAll->AttachEventSink(&math);
    auto* measure = dynamic_cast<CMeasureManager*>(t.Bag(QStringLiteral("Measure")));
    QVERIFY(measure);
    QSignalSpy reset(t.page, &CSetupTableMgr::SigSetToDefault);
    // Three settings are moved off their defaults. The reset must restore the view mode and the
    // port filter but leave "Show property type" at false.
    t.page->m_ViewMode.SetValue(QStringLiteral("Details"));
    t.page->m_ShowPropertyType.SetValue(false);
    t.page->m_PortFilter.SetValue(false);
    QString name = QStringLiteral("Graph 2");
    t.mdi->AddGraph(name);
    QCOMPARE(t.mdi->GetWindowCount(), 4);

    auto* run = menu->AcquisitionPanel()->findChild<QToolButton*>(QStringLiteral("RadioRun"));
    QVERIFY(run);
    // While the acquisition runs, the action must do nothing at all: no signal, no change of view
    // mode and no math removal.
    run->setChecked(true);
    QVERIFY(!menu->IsStopped());
    t.page->m_SetToDefault.Set();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(t.page->m_ViewMode.ValueStr(false), QStringLiteral("Details"));
    QCOMPARE(math.fired, 0);

    stop->setChecked(true);
    QVERIFY(menu->IsStopped());
    // The calls so far are counted first, so the check below asks for exactly one more "Remove
    // all", whatever came before.
    const int measureCalls = measure->m_Calls.count(QStringLiteral("Remove all"));
    t.page->m_SetToDefault.Set();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(math.fired, 1);
    QCOMPARE(measure->m_Calls.count(QStringLiteral("Remove all")), measureCalls + 1);
    // The count falls from 4, with the added graph, back to 3.
    QCOMPARE(t.mdi->GetWindowCount(), 3);
    QCOMPARE(t.page->m_ViewMode.RequestedValueStr(false), QStringLiteral("Table"));
    QCOMPARE(t.page->m_PortFilter.Value(), true);
    QCOMPARE(t.page->m_ShowPropertyType.Value(), false);
    QCOMPARE(t.page->m_Geometry.Rect(), QRect(20, 20, 1280, 720));
    // The sink is a local declared after the page, so it is destroyed first. It must be detached
    // here, or the property would be left with a dangling pointer.
    removeAll->DetachEventSink(&math);
  }

  // Copy and paste act on the view that is shown only.
  void CopyReachesOnlyTheVisibleView() {
    // The same copy signal is sent twice with the same cell selected. Only the table's visibility
    // differs, so that alone decides whether the cell's value reaches the clipboard.
    SetupPage t;
    QVERIFY(t.Focus());
    const int column = t.Column(QStringLiteral("DC offset"));
    t.grid.setRangeSelected(QTableWidgetSelectionRange(0, column, 0, column), true);
    t.page->m_ViewMode.SetValue(QStringLiteral("Details"));
    QVERIFY(!t.table->isVisible());
    emit t.mdi->SigCopySetup();
    const QString value = t.Cell(0, column).property->ValueStr(true);
    QVERIFY(QApplication::clipboard()->text() != value);
    t.page->m_ViewMode.SetValue(QStringLiteral("Table"));
    QVERIFY(t.Focus());
    t.grid.clearSelection();
    t.grid.setRangeSelected(QTableWidgetSelectionRange(0, column, 0, column), true);
    emit t.mdi->SigCopySetup();
    QCOMPARE(QApplication::clipboard()->text(), value);
  }

  // What the shell, the MDI manager and the ribbon call on the page.
  void ShellAndRibbonCalls() {
    SetupPage t;
    auto& app = static_cast<CMainApplication&>(t.Root());
    // The root's reload refills the table and selects the property.
    ISProperty* offset = t.Root().GetProperty(QStringLiteral("Acquisition.Digitizer2.B.DC offset"));
    emit app.SigReloadTable(offset);
    const int column = t.Column(QStringLiteral("DC offset"));
    // Rows follow the channels of each digitizer in turn: Digitizer1 takes rows 0 and 1, so
    // Digitizer2.B is row 3.
    QVERIFY(t.grid.item(3, column)->isSelected());
    // Scrolled to the top on request.
    t.page->resize(400, 120);
    t.grid.verticalScrollBar()->setValue(t.grid.verticalScrollBar()->maximum());
    // The small page makes the grid overflow. Without this check, the 0 expected below could come
    // from a bar that never moved.
    QVERIFY(t.grid.verticalScrollBar()->value() > 0);
    emit t.page->SigSetSetupScrolltoTop();
    QCOMPARE(t.grid.verticalScrollBar()->value(), 0);
    // The ribbon writes the view mode and the filters by path.
    QWidget* gui = app.MainWindow();
    auto* details = gui->findChild<QToolButton*>(QStringLiteral("RadioList"));
    QVERIFY(details);
    details->click();
    QCOMPARE(t.page->m_ViewMode.ValueStr(false), QStringLiteral("Details"));
    gui->findChild<QToolButton*>(QStringLiteral("RadioTable"))->click();
    QCOMPARE(t.page->m_ViewMode.ValueStr(false), QStringLiteral("Table"));
    auto* trigger = gui->findChild<QCheckBox*>(QStringLiteral("Trigger"));
    QVERIFY(trigger);
    trigger->setChecked(false);
    QCOMPARE(t.page->m_TriggerFilter.Value(), false);
    // The group's columns are looked up by name, and the first stands for the group when its
    // visibility is checked.
    const GroupRange r = t.grid.groupRanges.at(QStringLiteral("Trigger"));
    QVERIFY(t.grid.isColumnHidden(r.first));
    trigger->setChecked(true);
    QVERIFY(!t.grid.isColumnHidden(r.first));
    // The preferences dialog writes "Show property type" by path.
    CSetupDetailList* list = t.page->DetailList();
    // The column is found by its header text, so its position may change. Header items can be
    // null, and -1 means not found.
    int type = -1;
    for (int c = 0; c < list->columnCount(); ++c)
      if (list->horizontalHeaderItem(c) && list->horizontalHeaderItem(c)->text() == QLatin1String("Type"))
        type = c;
    QVERIFY(type >= 0);
    QVERIFY(!list->isColumnHidden(type));
    t.Root().Set(QStringLiteral("GUI.MDI.Setup.Show property type"), false);
    QVERIFY(list->isColumnHidden(type));
    t.Root().Set(QStringLiteral("GUI.MDI.Setup.Show property type"), true);
    QVERIFY(!list->isColumnHidden(type));
    // The detail list shows the geometry read-only in tabbed view.
    t.Select(QStringLiteral("GUI.MDI.Setup"));
    t.page->SetGeometryReadOnly(true);
    int width = -1;
    for (int r = 0; r < list->rowCount(); ++r)
      if (list->RowProperty(r) == &t.page->m_Geometry.m_Width)
        width = r;
    QVERIFY(width >= 0);
    // The flags of the value cell must follow the switch in both directions while the same bag
    // stays selected.
    QVERIFY(!(list->item(width, 1)->flags() & Qt::ItemIsEditable));
    t.page->SetGeometryReadOnly(false);
    QVERIFY(list->item(width, 1)->flags() & Qt::ItemIsEditable);
    t.Select(QStringLiteral("Acquisition"));
    // "Show all internal" rebuilds the table with the internal properties.
    const int columns = t.table->ColumnNames().size();
    auto* internal = dynamic_cast<SPropertyBool*>(t.Root().GetProperty(QStringLiteral("GUI.Hierarchy.Show all internal")));
    QVERIFY(internal);
    // Writable in developer mode only.
    internal->SetFlag(FLAG_READONLY, false);
    internal->SetValue(1);
    QVERIFY(t.table->ColumnNames().size() > columns);
    internal->SetValue(0);
    QCOMPARE(t.table->ColumnNames().size(), columns);
  }

};

// Supplies main() with a QApplication, which the widgets in these tests need.
QTEST_MAIN(SetupPageTest)
#include "setup_page_test.moc"
