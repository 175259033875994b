/*
 * Keeps the setup page, the measure table and the graphs in one window list and shows them either
 * as tabs or as MDI sub windows. Positions in m_Windows double as tab indices, and m_GraphNames
 * follows the same order two places behind, so graphs must enter and leave both lists together.
 * Property changes arrive in OnPropertyNotify, while added and removed bags arrive as signals of
 * the main application, connected once the hierarchy exists. Until OnSetupLoaded has run, tab
 * changes and requests to plot items are ignored. Views of a removed board are parked in
 * m_GoneBoards until the board returns or detection ends.
 */
#include "CMDIMgr.h"

#include "../acquisition/CDigitizer.h"
#include "../data/CMemory.h"
#include "../data/CResult.h"
#include "../graphs/CGraph.h"
#include "../graphs/CGraphList.h"
#include "../graphs/CView.h"
#include "../graphs/GraphView.h"
#include "../views/CMeasureTable.h"
#include "../views/CSetupTableMgr.h"
#include "CMainApplication.h"
#include "CMdiArea.h"
#include "CTabArea.h"
#include "Flags.h"
#include "NotifyHold.h"

#include <QInputDialog>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QTabBar>

#include <algorithm>

CMDIMgr::CMDIMgr(const QRect& geometry) : QWidget(nullptr), SBag(QStringLiteral("MDI")), m_Geometry(geometry) {
  m_TabArea = new CTabArea(geometry, this);
  m_MdiArea = new CMdiArea(geometry, this);
  setWindowTitle(QStringLiteral("Graph View"));
  SetFlag(BagFlag::kView, true);
  InitializeProperty(m_TabbedView, QStringLiteral("Tabbed view"), true, {}, 0x1);
  InitializeProperty(m_FocusedWindow, QStringLiteral("Focused window"), 0, {tr("Setup")}, 0x1);
  InitializeProperty(m_AddGraph, QStringLiteral("Add graph"), 0x100);
  InitializeProperty(m_FixedScaleDivision, QStringLiteral("Fixed Scale Division"), false, {}, 0x200);
  InsertObject(m_TabArea, -1);
  InsertObject(m_MdiArea, -1);

  m_SetupPage = new CSetupTableMgr(QStringLiteral("Setup"));
  InsertObject(m_SetupPage, -1);
  m_MeasureTable = new CMeasureTable(m_Geometry, QStringLiteral("Measure"));
  InsertObject(m_MeasureTable, -1);

  // Only ever counts up, also when graphs are removed; AddGraph uses it as the upper limit when it
  // looks for a free name.
  m_GraphCounter = 1;
  const QString first = QStringLiteral("Graph %1").arg(m_GraphCounter);
  auto* graph = new CGraph(m_Geometry, first);
  InsertObject(graph, -1);

  // This order is relied on throughout: entry 0 is Setup, entry 1 is Measure, and graphs start at
  // entry 2. Loops over graphs therefore begin at 2, and OnRemoveGraph refuses indices below 3.
  m_Windows.append({tr("Setup"), m_SetupPage});
  m_Windows.append({tr("Measure"), m_MeasureTable});
  m_FocusedWindow.AddItem(QStringLiteral("Measure"), 0);
  m_Windows.append({first, graph});
  m_FocusedWindow.AddItem(first, 0);
  m_GraphNames.append(first);

  m_SetupLoaded = false;
  // Done before currentChanged is connected below, so filling the tabs does not reach
  // OnTabChanged.
  m_TabArea->ShowWindows(m_Windows);
  m_TabArea->show();
  m_MdiArea->hide();

  connect(m_SetupPage, &CSetupTableMgr::SigSetToDefault, this, &CMDIMgr::OnSetToDefault);
  connect(this, &CMDIMgr::SigCopySetup, m_SetupPage, &CSetupTableMgr::SigCopySetup);
  connect(this, &CMDIMgr::SigPasteSetup, m_SetupPage, &CSetupTableMgr::SigPasteSetup);
  connect(this, &CMDIMgr::SigTileSubWindowCascade, m_MdiArea, &CMdiArea::OnTileSubWindowCascade);
  connect(this, &CMDIMgr::SigTileSubWindowHorizontally, m_MdiArea, &CMdiArea::OnTileSubWindowHorizontally);
  connect(this, &CMDIMgr::SigTileSubWindowVertically, m_MdiArea, &CMdiArea::OnTileSubWindowVertically);
  // The manager listens to its own signal: OnOpenDialog picks the graph and emits,
  // OnSendItemToGraph adds the views.
  connect(this, &CMDIMgr::SigReceiveItem, this, &CMDIMgr::OnSendItemToGraph);
  connect(this, &CMDIMgr::SigResultUpdated, graph, &CGraph::OnUpdateGraph);
  connect(this, &CMDIMgr::SigResetIsResultChange, graph, &CGraph::OnResetIsResultChange);
  connect(this, &CMDIMgr::SigMeasureSrcChanged, graph, &CGraph::OnMeasureSrcChanged);
  // Qt calls slots in the order they were connected, so the other area handles the closing first
  // and OnRemoveGraph, which deletes the widget, runs after it. The same holds for the pair that
  // starts at m_MdiArea.
  connect(m_TabArea, &CTabArea::SigCloseGraphMdiSubWnd, m_MdiArea, &CMdiArea::OnCloseGraphMdiSubWnd);
  connect(m_TabArea, &CTabArea::SigCloseGraphMdiSubWnd, this, &CMDIMgr::OnRemoveGraph);
  connect(m_MdiArea, &CMdiArea::SigCloseGraphTab, m_TabArea, &CTabArea::OnCloseGraphTab);
  connect(m_MdiArea, &CMdiArea::SigCloseGraphTab, this, &CMDIMgr::OnRemoveGraph);
  connect(m_TabArea, &QTabWidget::currentChanged, this, &CMDIMgr::OnTabChanged);
  connect(graph, &CGraph::SigOpenDroppedWfmFile, this, &CMDIMgr::SigOpenDroppedWfmFile);
  connect(graph, &CGraph::SigBagAdded, this, &CMDIMgr::SigBagAdded);
  connect(graph, &CGraph::SigBagBeforeRemove, this, &CMDIMgr::SigBagBeforeRemove);
  connect(graph, &CGraph::SigBagRemoved, this, &CMDIMgr::SigBagRemoved);
  connect(graph, &CGraph::SigDroppedWindowName, this, &CMDIMgr::OnDropWindowName);
  connect(this, &CMDIMgr::SigTabbedViewModeChanged, graph, &CGraph::SigTabbedViewModeChanged);
  ConnectPositionSignals(graph);
  connect(this, &CMDIMgr::SigHierarchyCreated, m_MeasureTable, &CMeasureTable::OnHierarchyCreated);
  connect(this, &CMDIMgr::SigHierarchyCreated, this, &CMDIMgr::OnHierarchyCreated);
  m_SwitchingView = false;
}

CMDIMgr::~CMDIMgr() {
  RemoveObject(m_TabArea);
  RemoveObject(m_MdiArea);
  RemoveObject(m_SetupPage);
  RemoveObject(m_MeasureTable);
  // Graphs() reads m_Windows, so this loop has to come before the list is cleared.
  for (CGraph* g : Graphs())
    RemoveObject(g);
  m_Windows.clear();
  // Signals of the areas would otherwise reach this half-destroyed manager.
  disconnect(m_TabArea, nullptr, this, nullptr);
  disconnect(m_MdiArea, nullptr, this, nullptr);
  // The page goes before the areas because a QWidget deletes its children: an area that still
  // holds the page as a child would otherwise delete it first, and this delete would be the second
  // one.
  delete m_SetupPage;
  delete m_TabArea;
  delete m_MdiArea;
}

// Builds a new list on each call, in window order, so a caller may walk it while m_Windows
// changes. The cast drops null entries and widgets that are no graphs.
QList<CGraph*> CMDIMgr::Graphs() const {
  QList<CGraph*> graphs;
  for (int i = 2; i < m_Windows.size(); ++i) {
    if (auto* g = qobject_cast<CGraph*>(m_Windows[i].second))
      graphs.append(g);
  }
  return graphs;
}

QWidget* CMDIMgr::GetWindowWidget(int i) const {
  return (i < 0 || i >= m_Windows.size()) ? nullptr : m_Windows[i].second;
}

// Leaves out untouched for an index outside the list and, in tabbed view, for an entry without a
// widget; callers should preset it.
void CMDIMgr::GetWindowGeometry(int i, QRect& out) {
  if (i < 0 || i >= m_Windows.size())
    return;
  if (!m_Tabbed)
    m_MdiArea->GetSubWindowGeometry(m_Windows[i].first, out);
  else if (m_Windows[i].second)
    out = m_Windows[i].second->geometry();
}

int CMDIMgr::TabBarHeight() const { return m_TabArea->tabBar()->height(); }

// Called from several places for the same graph; the unique connection keeps one signal from
// moving a graph twice.
void CMDIMgr::ConnectPositionSignals(CGraph* graph) {
  connect(this, &CMDIMgr::SigHandleVerticalPos, graph, &CGraph::SigVerticalPos, Qt::UniqueConnection);
  connect(this, &CMDIMgr::SigHandleHorizontalPos, graph, &CGraph::SigHorizontalPos, Qt::UniqueConnection);
}

void CMDIMgr::AddGraph(QString& name) {
  const int n = m_GraphCounter;
  m_GraphCounter = n + 1;
  // Takes the lowest free number from 2 up. With Graph 1 and Graph 3 present and the counter
  // raised from 3 to 4, k = 2 is free and the new graph becomes Graph 2. The name goes back to the
  // caller through the reference.
  if (name.isEmpty()) {
    for (int k = 2; k <= m_GraphCounter; ++k) {
      name = QStringLiteral("Graph %1").arg(k);
      if (ObjectByName(name) == nullptr)
        break;
    }
  }
  bool ok = false;
  int k = QString(name).remove(QStringLiteral("Graph")).trimmed().toInt(&ok, 10);
  if (!ok)
    k = 0;
  auto* graph = new CGraph(m_Geometry, name);
  // Puts a reused number back in its place among the child objects. Two areas, the setup page and
  // the measure table precede Graph 1 at index 4, so Graph 2 belongs at 5: k = 2 with a counter of
  // 4 gives 2 + 3. A newest graph, with k equal to the counter, gets -1 as in the constructor.
  const int position = k < m_GraphCounter ? k + 3 : -1;
  InsertObject(graph, position <= NumObjects() ? position : -1);
  graph->setGeometry(0, 0, width(), height() - TabBarHeight());
  graph->installEventFilter(this);
  // Window entries are appended even when the object went in at an earlier position, so the order
  // here is that of creation, not of the numbers.
  m_Windows.append({name, graph});
  m_GraphNames.append(name);
  m_FocusedWindow.AddItem(name, 0);
  if (m_Tabbed)
    m_TabArea->AddTab(name, graph);
  else
    m_MdiArea->CreateSubWindow(name, graph);

  connect(this, &CMDIMgr::SigResultUpdated, graph, &CGraph::OnUpdateGraph, Qt::UniqueConnection);
  connect(this, &CMDIMgr::SigResetIsResultChange, graph, &CGraph::OnResetIsResultChange, Qt::UniqueConnection);
  connect(this, &CMDIMgr::SigMeasureSrcChanged, graph, &CGraph::OnMeasureSrcChanged, Qt::UniqueConnection);
  connect(graph, &CGraph::SigOpenDroppedWfmFile, this, &CMDIMgr::SigOpenDroppedWfmFile, Qt::UniqueConnection);
  connect(graph, &CGraph::SigBagBeforeRemove, this, &CMDIMgr::SigBagBeforeRemove, Qt::UniqueConnection);
  connect(graph, &CGraph::SigBagAdded, this, &CMDIMgr::SigBagAdded, Qt::UniqueConnection);
  connect(graph, &CGraph::SigBagRemoved, this, &CMDIMgr::SigBagRemoved, Qt::UniqueConnection);
  connect(graph, &CGraph::SigDroppedWindowName, this, &CMDIMgr::OnDropWindowName, Qt::UniqueConnection);
  connect(this, &CMDIMgr::SigTabbedViewModeChanged, graph, &CGraph::SigTabbedViewModeChanged, Qt::UniqueConnection);
  // m_Root is null until OnHierarchyCreated, and the cast then yields null. The graph made in the
  // constructor gets this connection there.
  if (auto* app = dynamic_cast<CMainApplication*>(m_Root))
    connect(app, &CMainApplication::SigSetupLoaded, graph, &CGraph::OnSetupLoaded, Qt::UniqueConnection);
  ConnectPositionSignals(graph);
  graph->m_Root = m_Root;
  m_TabArea->setVisible(m_Tabbed);
  m_MdiArea->setVisible(!m_Tabbed);
  // Emitted last, when the graph is listed, shown in an area and connected, so receivers can find
  // it by any of these ways.
  emit SigBagAdded(graph);
}

void CMDIMgr::OnRemoveGraph(int index) {
  // Setup, Measure and the first graph cannot be removed. This keeps m_GraphNames from running
  // empty, which GraphInView needs for its fallback to the first name.
  if (index < 3 || index >= m_Windows.size())
    return;
  const auto entry = m_Windows[index];
  QString path;
  if (auto* g = qobject_cast<CGraph*>(entry.second)) {
    // Read while the graph still exists and is still in the tree; SigBagRemoved below can only
    // carry the path, as the object is deleted by then.
    path = g->Path();
    emit SigBagBeforeRemove(g);
    RemoveObject(g);
  }
  if (entry.second) {
    delete entry.second;
    emit SigBagRemoved(path);
  }
  // The three lists shrink together; a leftover in one of them would shift the match between tabs,
  // windows and graph names.
  m_Windows.removeAt(index);
  m_GraphNames.removeOne(entry.first);
  m_FocusedWindow.RemoveItem(entry.first);
}

void CMDIMgr::SetTabbedView(bool tabbed) {
  m_Tabbed = tabbed;
  // Moving pages between the areas can change the current tab. The flag keeps OnTabChanged from
  // storing those passing tabs as the focused window, so the user's choice survives for
  // ApplyFocusedWindow below.
  m_SwitchingView = true;
  if (tabbed) {
    // The widgets leave the old area before the new one shows them, in both directions, since a
    // widget has only one parent at a time.
    m_MdiArea->TakeWidgets(m_Windows);
    m_TabArea->ShowWindows(m_Windows);
    const int w = m_TabArea->width();
    const int h = m_TabArea->height() - TabBarHeight() - 5;
    m_SetupPage->setGeometry(0, 0, w, h);
    for (CGraph* g : Graphs())
      g->setGeometry(0, 0, w, h);
  } else {
    m_TabArea->TakeWidgets(m_Windows);
    m_MdiArea->ShowWidgets(m_Windows);
  }
  SetGeometryReadOnly(tabbed);
  m_TabArea->setVisible(tabbed);
  m_MdiArea->setVisible(!tabbed);
  emit m_SetupPage->SigSetSetupScrolltoTop();
  m_SwitchingView = false;
  ApplyFocusedWindow();
  updateGeometry();
}

void CMDIMgr::ApplyFocusedWindow() {
  const QString name = m_FocusedWindow.ValueStr(false);
  if (m_Tabbed)
    m_TabArea->FocusTab(name);
  else
    m_MdiArea->ActivateSubWindow(name);
}

void CMDIMgr::SetGeometryReadOnly(bool readOnly) {
  for (CGraph* g : Graphs())
    g->SetGeometryReadOnly(readOnly);
  m_SetupPage->SetGeometryReadOnly(readOnly);
}

int CMDIMgr::OnPropertyNotify(ISProperty& prop, int reasons) {
  // The view is switched completely before the signal goes out, so the graphs hear of the new mode
  // when their widgets are already in place.
  if (&prop == &m_TabbedView) {
    SetTabbedView(prop.ValueBool());
    emit SigTabbedViewModeChanged();
  } else if (&prop == &m_FocusedWindow) {
    ApplyFocusedWindow();
  } else if (&prop == &m_AddGraph) {
    if (reasons & REASON_ACTION) {
      QString name;
      AddGraph(name);
    }
  } else if (prop.Path().contains(QLatin1String("Enable"))) {
    // OnBagAdded attaches this sink to the Enable property of each active channel. The property's
    // parent is then the channel, and switching it off disables the views that plot that channel.
    if (!prop.ValueBool())
      DisableViewsOfSource(prop.Parent());
  } else if (&prop == &m_FixedScaleDivision) {
    for (CGraph* g : Graphs())
      g->SetFixedScaleDivision(prop.ValueBool());
  }
  return 0;
}

QSize CMDIMgr::minimumSizeHint() const {
  int width = 0;
  if (m_Tabbed) {
    const QWidget* page = m_TabArea->currentWidget();
    // Width the tab area adds around a page: with an area of 800 and a page of 790, a graph that
    // needs 300 asks for 310. Without a visible page nothing is added. In MDI view the width stays
    // 0, as sub windows may be narrower or overlap.
    const int frame = page && m_TabArea->isVisible() ? std::max(0, m_TabArea->width() - page->width()) : 0;
    for (CGraph* g : Graphs())
      width = std::max(width, g->minimumSizeHint().width() + frame);
  }
  return QSize(width, QWidget::minimumSizeHint().height());
}

int CMDIMgr::NeededWidth() const {
  constexpr int kReadablePlot = 400;
  int width = minimumSizeHint().width();
  for (CGraph* g : Graphs())
    width = std::max(width, g->minimumSizeHint().width() + kReadablePlot);
  return width;
}

// A graph that needs another width says so to the splitter that holds
// this manager.
bool CMDIMgr::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: the base filter decides the return value, so the graph still
  // receives its own layout request.
  if (event->type() == QEvent::LayoutRequest && qobject_cast<CGraph*>(watched))
    updateGeometry();
  return QWidget::eventFilter(watched, event);
}

void CMDIMgr::resizeEvent(QResizeEvent* e) {
  const int w = e->size().width();
  const int h = e->size().height();
  const int b = TabBarHeight();
  m_TabArea->setGeometry(0, 0, w, h);
  m_MdiArea->setGeometry(0, 0, w, h);
  m_MeasureTable->setGeometry(0, 0, w, h - b);
  // In MDI view the setup page and the graphs sit in sub windows with sizes of their own, which a
  // resize of the manager must not override. As tabs they fill the area below the tab bar: a
  // height of 600 with a bar of 30 leaves 570.
  if (m_Tabbed) {
    m_SetupPage->setGeometry(0, 0, w, h - b);
    for (CGraph* g : Graphs())
      g->setGeometry(0, 0, w, h - b);
  }
  e->accept();
}

void CMDIMgr::OnTabChanged(int index) {
  // Before the setup is loaded, a tab change must not overwrite the focused window that the setup
  // is about to supply.
  if (index < 0 || index >= m_Windows.size() || !m_SetupLoaded)
    return;
  if (!m_SwitchingView) {
    // This object also handles changes of m_FocusedWindow, by focusing the named window. The hold
    // covers just this write, because the tab is already in front.
    NotifyHold mute(m_FocusedWindow, this);
    m_FocusedWindow.SetValue(m_Windows[index].first);
  }
  // Setup and Measure leave the connections alone, so the graph focused last keeps receiving the
  // position signals.
  if (index < 2)
    return;
  auto* focused = qobject_cast<CGraph*>(m_Windows[index].second);
  if (focused == nullptr)
    return;
  for (CGraph* g : Graphs()) {
    // Drops all connections from the manager to this graph, including the position signals. That
    // is why the plain connects below cannot double up.
    disconnect(this, nullptr, g, nullptr);
    // Also cuts connections from the graph to receivers other than this manager, hence the call of
    // ConnectSignals before the manager's own links are made again.
    disconnect(g, nullptr, nullptr, nullptr);
    g->ConnectSignals();
    connect(this, &CMDIMgr::SigResultUpdated, g, &CGraph::OnUpdateGraph);
    connect(this, &CMDIMgr::SigResetIsResultChange, g, &CGraph::OnResetIsResultChange);
    connect(this, &CMDIMgr::SigMeasureSrcChanged, g, &CGraph::OnMeasureSrcChanged);
    connect(g, &CGraph::SigBagAdded, this, &CMDIMgr::SigBagAdded, Qt::UniqueConnection);
    connect(g, &CGraph::SigBagRemoved, this, &CMDIMgr::SigBagRemoved, Qt::UniqueConnection);
    connect(g, &CGraph::SigDroppedWindowName, this, &CMDIMgr::OnDropWindowName, Qt::UniqueConnection);
    connect(g, &CGraph::SigOpenDroppedWfmFile, this, &CMDIMgr::SigOpenDroppedWfmFile, Qt::UniqueConnection);
    connect(this, &CMDIMgr::SigTabbedViewModeChanged, g, &CGraph::SigTabbedViewModeChanged, Qt::UniqueConnection);
  }
  // Of all graphs only the focused one gets the position signals back, so vertical and horizontal
  // moves act on the graph in front.
  ConnectPositionSignals(focused);
  focused->ConnectPositionSignals();
}

void CMDIMgr::OnHierarchyCreated() {
  // The tree is complete only now; Root() must not be null here, as it is dereferenced on the next
  // line.
  m_Root = Root();
  OnFillSetupTable(*m_Root);
  emit m_SetupPage->SigHierarchyCreated();
  if (auto* app = dynamic_cast<CMainApplication*>(m_Root)) {
    connect(app, &CMainApplication::SigBagAdded, this, &CMDIMgr::OnBagAdded);
    connect(app, &CMainApplication::SigBagBeforeRemove, this, &CMDIMgr::OnBagBeforeRemove);
    connect(app, &CMainApplication::SigBagBeforeRemove, m_MeasureTable, &CMeasureTable::OnBagBeforeRemove);
    connect(app, &CMainApplication::SigBagAdded, m_MeasureTable, &CMeasureTable::OnBagAdded);
    connect(m_MeasureTable, &CMeasureTable::SigRemoveMeasureFrmTable, app, &CMainApplication::SigRemoveMeasureFrmTable);
    connect(app, &CMainApplication::SigReloadTable, m_SetupPage, &CSetupTableMgr::OnReloadTable);
    connect(app, &CMainApplication::SigClearMap, m_SetupPage, &CSetupTableMgr::OnClearMap);
    connect(app, &CMainApplication::SigBagBeforeRemove, m_SetupPage, &CSetupTableMgr::OnBagBeforeRemove);
    connect(app, &CMainApplication::SigBagRemoved, m_SetupPage, &CSetupTableMgr::OnBagRemoved);
    connect(app, &CMainApplication::SigClearMap, this, &CMDIMgr::OnDetectionDone);
    connect(app, &CMainApplication::SigSetupLoaded, this, &CMDIMgr::OnSetupLoaded);
    // The first graph was built before there was a root, so it gets here what AddGraph gives later
    // graphs directly.
    if (m_Windows.size() > 2) {
      if (auto* g = qobject_cast<CGraph*>(m_Windows[2].second)) {
        g->m_Root = m_Root;
        connect(app, &CMainApplication::SigSetupLoaded, g, &CGraph::OnSetupLoaded, Qt::UniqueConnection);
      }
    }
  }
  for (const char* path : {"GUI.Hierarchy.Show all internal", "GUI.Hierarchy.Selected bag"}) {
    if (ISProperty* p = m_Root->GetProperty(QString::fromLatin1(path)))
      p->AttachEventSink(m_SetupPage);
  }
}

void CMDIMgr::OnSetupLoaded() {
  // Set before the focus is applied, so that the tab change this may cause is no longer ignored by
  // OnTabChanged.
  m_SetupLoaded = true;
  ApplyFocusedWindow();
  SetGeometryReadOnly(m_TabbedView.Value());
  m_SetupPage->m_Ready = true;
}

void CMDIMgr::OnFillSetupTable(ISBag& rBag) { m_SetupPage->SetBag(rBag); }

namespace {

// Identifies the device by model, option and serial number. The place in the tree is not part of
// the key and is compared separately.
QString BoardKey(CDigitizer* board) {
  return board->m_Model.Value() + QLatin1Char(':') + board->m_Option.Value() + QLatin1Char(':') +
         board->m_SerialNumber.Value();
}

} // namespace

std::vector<CView*> CMDIMgr::ViewsUnder(const QString& path) const {
  std::vector<CView*> views;
  const QString base = m_Root ? m_Root->Path() : QString();
  // Source paths of views are compared without the root's own path. With a root "App", the path
  // "App.Dig1" becomes "Dig1" (3 + 1 characters cut), and the dot added next keeps "Dig1." from
  // matching "Dig10.Ch1".
  QString relative = base.isEmpty() ? path : path.mid(base.size() + 1);
  relative += QLatin1Char('.');
  for (CGraph* g : Graphs())
    for (int i = 0; i < g->NumObjects(); ++i)
      if (auto* view = dynamic_cast<CView*>(g->Object(i)); view && view->m_SourcePath.Value().startsWith(relative))
        views.push_back(view);
  return views;
}

// Looks the pointer up among the objects of the graphs. A view may be deleted while its board is
// parked, so the users of GoneBoard ask here before they work with a stored pointer.
bool CMDIMgr::HoldsView(CView* view) const {
  for (CGraph* g : Graphs())
    for (int i = 0; i < g->NumObjects(); ++i)
      if (g->Object(i) == static_cast<ISBag*>(view))
        return true;
  return false;
}

void CMDIMgr::OnDetectionDone() {
  std::vector<GoneBoard> gone;
  // Empties the member before any row is removed, so nothing that happens meanwhile can alter the
  // list being walked. What is left in it are boards that OnBagAdded did not take out again.
  gone.swap(m_GoneBoards);
  for (const GoneBoard& board : gone)
    for (CView* view : board.views)
      if (HoldsView(view)) {
        for (CGraph* g : Graphs())
          if (g->Plot()->Trace(view))
            g->List()->RemoveViewRow(view);
      }
}

void CMDIMgr::OnBagAdded(ISBag* pBag) {
  if (pBag == nullptr)
    return;
  if (dynamic_cast<CMemory*>(pBag)) {
    OnOpenDialog(QStringList(pBag->Path()));
  } else if (auto* board = dynamic_cast<CDigitizer*>(pBag)) {
    // The same board under the same name: its views take up its new
    // results where they stand.
    const QString key = BoardKey(board);
    for (auto it = m_GoneBoards.begin(); it != m_GoneBoards.end(); ++it) {
      // Both must match: the same device under another path stays parked, and OnDetectionDone then
      // removes its views.
      if (it->key != key || it->path != pBag->Path())
        continue;
      for (CView* view : it->views)
        for (CGraph* g : Graphs())
          if (HoldsView(view) && g->Plot()->Trace(view)) {
            // The trace lost its result when the board was removed, so it is bound to the new one
            // before the view is updated.
            g->Plot()->BindViewResult(view);
            g->Plot()->OnUpdateView(view);
          }
      // Erasing invalidates the iterator, so the loop has to end here.
      m_GoneBoards.erase(it);
      break;
    }
    const int n = pBag->GetInt(QStringLiteral("Num channel"));
    // The announced channel count is capped by the objects actually present.
    for (int i = 0; i < n && i < pBag->NumObjects(); ++i) {
      ISBag* channel = pBag->Object(i);
      if (channel == nullptr)
        continue;
      // A channel without an Active property counts as active; only an explicit off skips it.
      if (ISProperty* active = channel->Property(QStringLiteral("Active")); active && !active->ValueBool())
        continue;
      if (ISProperty* enable = channel->Property(QStringLiteral("Enable")))
        enable->AttachEventSink(this);
    }
  }
}

void CMDIMgr::OnBagBeforeRemove(ISBag* pBag) {
  // A result replaced under its node (a memory reloaded): the traces let go
  // of it; the update that follows binds them to the new one.
  if (auto* result = dynamic_cast<CResult*>(pBag)) {
    for (CGraph* g : Graphs())
      for (const auto& entry : g->Plot()->Traces())
        if (entry.second->result == result)
          entry.second->result = nullptr;
    return;
  }
  auto* board = dynamic_cast<CDigitizer*>(pBag);
  if (board == nullptr)
    return;
  // The board's results go with it; its views let go of them until the
  // detection has said whether it comes back.
  GoneBoard gone{BoardKey(board), pBag->Path(), ViewsUnder(pBag->Path())};
  for (CView* view : gone.views)
    for (CGraph* g : Graphs())
      if (TraceRecord* trace = g->Plot()->Trace(view))
        trace->result = nullptr;
  // A board that nobody plots needs no parking.
  if (!gone.views.empty())
    m_GoneBoards.push_back(std::move(gone));
  const int n = pBag->GetInt(QStringLiteral("Num channel"));
  // Undoes the attachment made in OnBagAdded. Active is not consulted, so a channel switched
  // inactive since then is detached as well.
  for (int i = 0; i < n && i < pBag->NumObjects(); ++i) {
    if (ISBag* channel = pBag->Object(i)) {
      if (ISProperty* enable = channel->Property(QStringLiteral("Enable")))
        enable->DetachEventSink(this);
    }
  }
}

void CMDIMgr::DisableViewsOfSource(ISBag* bag) {
  if (bag == nullptr)
    return;
  const QString source = bag->Path();
  for (CGraph* g : Graphs()) {
    for (int i = 0; i < g->NumObjects(); ++i) {
      ISBag* view = g->Object(i);
      if (view == nullptr)
        continue;
      ISProperty* enable = view->Property(QStringLiteral("Enable"));
      ISProperty* path = view->Property(QStringLiteral("Source path"));
      // Goes through named properties instead of a view type, so objects that lack either one are
      // passed over. The path must match in full; views of objects below the source stay enabled.
      if (enable && path && path->ValueStr(false) == source)
        enable->SetValue(0);
    }
  }
}

// The graph window in front, or the first graph when a window of another
// kind is.
QString CMDIMgr::GraphInView() const {
  if (!m_Tabbed) {
    QMdiSubWindow* active = m_MdiArea->activeSubWindow();
    const QString title = active ? active->windowTitle() : QString();
    const bool other = title.isEmpty() || title == QLatin1String("Setup") || title == QLatin1String("Measure") ||
                       title == QLatin1String("Python editor");
    // The sub window's title serves as the graph's name, so windows known to be no graphs are
    // ruled out by title.
    return other ? m_GraphNames.first() : title;
  }
  const int t = m_TabArea->currentIndex();
  // Tabs 0 and 1 are Setup and Measure: tab 3 gives m_GraphNames[1], the second graph.
  return (t >= 2 && t - 2 < m_GraphNames.size()) ? m_GraphNames[t - 2] : m_GraphNames.first();
}

void CMDIMgr::OnOpenDialog(QStringList items) {
  if (items.isEmpty())
    return;
  if (m_Root) {
    // Only the first item is checked; if its load failed, the whole request is dropped without a
    // dialog.
    if (ISBag* target = m_Root->GetObject(items[0])) {
      if (ISProperty* status = target->Property(QStringLiteral("Status"));
          status && status->ValueStr(false).startsWith(QLatin1String("Failed to load")))
        return;
    }
  }
  if (!m_SetupLoaded || m_GraphNames.isEmpty())
    return;
  // sender() is the object whose signal started the running slot, also when OnBagAdded calls this
  // method from within its own slot. It is null when no signal led here.
  auto* from = dynamic_cast<ISObject*>(sender());
  const bool fromHierarchy = from && from->Name() == QLatin1String("Hierarchy");
  // Memory items go straight to the graph in view without a question, unless the user sent them
  // from the hierarchy. In MDI view with no active sub window they are not plotted.
  if (items[0].contains(QLatin1String("Memory")) && !fromHierarchy) {
    if (!m_Tabbed && m_MdiArea->activeSubWindow() == nullptr)
      return;
    emit SigReceiveItem(GraphInView(), items);
    return;
  }
  if (m_GraphNames.size() > 1) {
    QInputDialog dialog(nullptr, windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog.setLabelText(tr("Select graph to add channel"));
    dialog.setWindowTitle(tr("Graph Selection"));
    dialog.setComboBoxItems(m_GraphNames);
    // The graph the user looks at is the likely one.
    dialog.setTextValue(GraphInView());
    dialog.setOkButtonText(tr("Add"));
    // Cancelling the dialog adds nothing.
    if (dialog.exec() == QDialog::Accepted)
      emit SigReceiveItem(dialog.textValue(), items);
  } else {
    emit SigReceiveItem(m_GraphNames.first(), items);
  }
}

void CMDIMgr::OnSendItemToGraph(QString graph, QStringList items) {
  for (int i = 2; i < m_Windows.size(); ++i) {
    if (m_Windows[i].first != graph)
      continue;
    if (auto* g = qobject_cast<CGraph*>(m_Windows[i].second)) {
      for (const QString& item : items)
        g->OnAddView(item, QString(), QString());
    }
    // The first entry with the name ends the search, whether or not it is a graph; an unknown name
    // does nothing.
    return;
  }
}

void CMDIMgr::OnDropWindowName(QString name) {
  for (int i = 2; i < m_Windows.size(); ++i) {
    if (m_Windows[i].first != name || m_Windows[i].second == nullptr)
      continue;
    QWidget* container = m_Windows[i].second->parentWidget();
    // In MDI view a sub window is the graph's grandparent, with a container between them. In
    // tabbed view the grandparent is no QMdiSubWindow, the cast yields null and nothing is
    // activated.
    if (auto* sub = container ? qobject_cast<QMdiSubWindow*>(container->parentWidget()) : nullptr)
      m_MdiArea->setActiveSubWindow(sub);
  }
}

void CMDIMgr::OnRemoveNodes(QStringList strList) {
  for (CGraph* g : Graphs())
    emit g->SigRemoveMemoryNodes(strList);
}

void CMDIMgr::OnRemoveMeasureNodes(QStringList strList) {
  for (CGraph* g : Graphs())
    emit g->SigRemoveMeasureNodes(strList);
}

void CMDIMgr::OnRemovePlottedNodes(ISBag* pBag) {
  if (pBag)
    OnRemoveNodes(QStringList(pBag->Path()));
}

void CMDIMgr::OnRemoveMeasureNodesFrmTopMenu(ISBag* pBag) {
  if (pBag == nullptr)
    return;
  for (CGraph* g : Graphs())
    emit g->SigRemoveMeasureNodes(QStringList(pBag->Path()));
}

void CMDIMgr::OnSetToDefault() {
  // Runs backwards because closing a window takes its entry out of m_Windows and moves the later
  // ones down. With five entries it closes 4, then 3, and the first graph at 2 remains.
  for (int i = m_Windows.size() - 1; i >= 3; --i) {
    if (m_Tabbed)
      emit m_TabArea->tabCloseRequested(i);
    else
      m_MdiArea->RemoveSubWindow(m_Windows[i].first);
  }
  if (m_Windows.size() > 2) {
    if (auto* g = qobject_cast<CGraph*>(m_Windows[2].second))
      g->AddDefaultViews();
  }
}
