/*
 * Shows named content widgets as MDI sub-windows and arranges them. Each content widget sits in a
 * plain container inside its sub-window, and one name serves as list key, window title and the
 * content's object name, which is how the content is found again. Moves and resizes of a
 * sub-window are passed on to its graph or setup table. Closing a window runs from its close event
 * through a signal to the area, which announces the index and then drops the entry. The first
 * three entries of the list cannot be removed.
 */
#include "CMdiArea.h"

#include "../graphs/CGraph.h"
#include "../graphs/GraphView.h"
#include "../views/CSetupTableMgr.h"
#include "CMDIMgr.h"
#include "CMainApplication.h"
#include "Flags.h"
#include "NotifyHold.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPixmap>

#include <algorithm>
#include <vector>

namespace {

QWidget* Container(QMdiSubWindow* sub) { return sub->widget(); }

// Finds the content by type and by an object name equal to the window title. CreateSubWindow gives
// both the same name; changing just one of them makes this return null. It is also null when the
// content is of another type.
template <class W>
W* DirectChild(QMdiSubWindow* sub) {
  QWidget* c = Container(sub);
  return c ? c->findChild<W*>(sub->windowTitle(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void CMdiSubWindow::moveEvent(QMoveEvent*) {
  if (auto* g = DirectChild<CGraph>(this))
    g->UpdateGeometry(geometry());
  else if (auto* s = DirectChild<CSetupTableMgr>(this))
    s->UpdateGeometry(geometry());
}

// The frame lays out its inner area first; the content then takes that.
void CMdiSubWindow::resizeEvent(QResizeEvent* e) {
  QMdiSubWindow::resizeEvent(e);
  CMdiArea::FitContent(this);
  e->accept();
}

// The title is compared in its translated form. For other windows the signal comes first, and the
// area's handler runs inside it; this object outlives that call because the area uses deleteLater.
void CMdiSubWindow::closeEvent(QCloseEvent* e) {
  const QString title = windowTitle();
  const bool refused = title == QCoreApplication::translate("CMdiSubWindow", "Setup") ||
                       title == QCoreApplication::translate("CMdiSubWindow", "Measure") ||
                       title == QCoreApplication::translate("CMdiSubWindow", "Graph 1");
  if (!refused)
    emit SigCloseSubWindow(title);
  e->setAccepted(!refused);
}

CMdiArea::CMdiArea(const QRect& geometry, CMDIMgr* manager)
    : QMdiArea(manager), SBag(QStringLiteral("MdiArea")), m_Geometry(geometry), m_Manager(manager) {
  InitializeProperty(m_Cascade, QStringLiteral("Cascade"), 0x100);
  InitializeProperty(m_Horizontal, QStringLiteral("Horizontal"), 0x100);
  InitializeProperty(m_Vertical, QStringLiteral("Vertical"), 0x100);
  SetFlag(BagFlag::kView, true);
  setGeometry(geometry);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The root is looked up when the hierarchy is reported, not during construction. The unique
  // connection keeps a repeated report from connecting twice.
  connect(manager, &CMDIMgr::SigHierarchyCreated, this, [this]() {
    if (auto* app = dynamic_cast<CMainApplication*>(Root()))
      connect(app, &CMainApplication::SigSetupLoaded, this, &CMdiArea::OnSetupLoaded, Qt::UniqueConnection);
  });
}

CMdiArea::~CMdiArea() { m_SubWindows.clear(); }

// Every opened setup comes here again.
void CMdiArea::OnSetupLoaded() {
  // Activations are followed only from the first loaded setup on, so earlier ones do not overwrite
  // "Focused window".
  connect(this, &QMdiArea::subWindowActivated, this, &CMdiArea::OnSubWindowActivated, Qt::UniqueConnection);
}

void CMdiArea::OnSubWindowActivated(QMdiSubWindow* window) {
  // Qt sends a null window when no sub-window is active any more.
  if (window == nullptr || m_Manager->IsSwitchingView() || Container(window) == nullptr)
    return;
  const QObjectList& kids = Container(window)->children();
  QWidget* own = nullptr;
  for (QObject* o : kids) {
    if ((own = qobject_cast<QWidget*>(o)))
      break;
  }
  if (own == nullptr)
    return;
  ISBag* manager = Parent();
  ISProperty* focused = manager ? manager->GetProperty(QStringLiteral("Focused window")) : nullptr;
  if (focused == nullptr)
    return;
  NotifyHold mute(focused, this);
  focused->SetValue(own->objectName());
}

// Without a manager the view counts as tabbed, so the tiling actions do nothing then, just as they
// do in the tabbed view.
int CMdiArea::OnPropertyNotify(ISProperty& p, int reasons) {
  ISBag* manager = Parent();
  const bool tabbed = manager ? manager->GetBool(QStringLiteral("Tabbed view")) : true;
  if (!(reasons & REASON_ACTION) || tabbed)
    return 0;
  if (&p == &m_Cascade)
    OnTileSubWindowCascade();
  else if (&p == &m_Horizontal)
    OnTileSubWindowHorizontally();
  else if (&p == &m_Vertical)
    OnTileSubWindowVertically();
  return 0;
}

// The container lets the content be moved out and back in by reparenting alone, while the
// sub-window keeps its own widget. Whatever is still inside the container is deleted along with
// the window.
QMdiSubWindow* CMdiArea::CreateSubWindow(const QString& name, QWidget* widget) {
  auto* container = new QWidget(this);
  widget->setParent(container);
  widget->setObjectName(name);
  widget->show();
  auto* sub = new CMdiSubWindow(this);
  sub->setMinimumSize(200, 100);
  sub->setWidget(container);
  QPixmap icon(1, 1);
  icon.fill(Qt::transparent);
  sub->setWindowIcon(QIcon(icon));
  sub->setGeometry(20, 20, 550, 250);
  sub->setWindowTitle(name);
  addSubWindow(sub);
  m_SubWindows.append({name, sub});
  sub->show();
  connect(sub, &CMdiSubWindow::SigCloseSubWindow, this, [this, sub](QString received) {
    // Looked up by name and window together. The index is announced while the entry is still
    // listed; a missing one gives -1, which OnCloseGraphMdiSubWnd ignores.
    const int i = m_SubWindows.indexOf({received, sub});
    emit SigCloseGraphTab(i);
    OnCloseGraphMdiSubWnd(i);
  });
  return sub;
}

void CMdiArea::ShowWidgets(const WindowList& windows) {
  const bool wasEmpty = m_SubWindows.isEmpty();
  for (const auto& entry : windows) {
    QMdiSubWindow* existing = nullptr;
    for (const auto& s : m_SubWindows) {
      if (s.first == entry.first) {
        existing = s.second;
        break;
      }
    }
    if (existing) {
      // setParent hides a widget, so it has to be shown again.
      entry.second->setParent(Container(existing));
      entry.second->show();
      FitContent(existing);
    } else {
      CreateSubWindow(entry.first, entry.second);
    }
  }
  // Only the first filling is cascaded; later calls leave the existing windows where they are.
  if (wasEmpty)
    OnTileSubWindowCascade();
}

// Only collects pointers: the widgets stay in their containers until someone reparents them.
void CMdiArea::TakeWidgets(WindowList& out) {
  out.clear();
  for (QMdiSubWindow* sub : subWindowList(QMdiArea::CreationOrder)) {
    const QString title = sub->windowTitle();
    if (sub->widget() == nullptr)
      continue;
    if (auto* w = sub->widget()->findChild<QWidget*>(title))
      out.append({title, w});
  }
}

// Two rectangles are in play: the content fills the container, while the geometry it is told to
// record is that of the whole sub-window. Content of other types is left as it is.
void CMdiArea::FitContent(QMdiSubWindow* sub) {
  QWidget* c = Container(sub);
  if (c == nullptr)
    return;
  const QRect inner(QPoint(0, 0), c->size());
  if (auto* g = DirectChild<CGraph>(sub)) {
    g->setGeometry(inner);
    g->UpdateGeometry(sub->geometry());
    g->UpdateWindowState(sub->windowState());
  } else if (auto* s = DirectChild<CSetupTableMgr>(sub)) {
    s->setGeometry(inner);
    if (sub->isMaximized())
      emit s->SigSetSetupScrolltoTop();
    s->UpdateGeometry(sub->geometry());
    s->UpdateWindowState(sub->windowState());
  }
}

// An unknown name leaves out unchanged.
void CMdiArea::GetSubWindowGeometry(const QString& name, QRect& out) {
  for (const auto& s : m_SubWindows) {
    if (s.first == name) {
      out = s.second->geometry();
      return;
    }
  }
}

void CMdiArea::ActivateSubWindow(const QString& name) {
  for (int i = 0; i < m_SubWindows.size(); ++i) {
    if (m_SubWindows[i].first != name)
      continue;
    if (i > 0 && m_SubWindows[i].second)
      setActiveSubWindow(m_SubWindows[i].second);
    return;
  }
}

void CMdiArea::RemoveSubWindow(const QString& name) {
  int index = 0;
  QMdiSubWindow* sub = nullptr;
  for (int i = 0; i < m_SubWindows.size(); ++i) {
    if (m_SubWindows[i].first == name) {
      index = i;
      sub = m_SubWindows[i].second;
      break;
    }
  }
  const int before = m_SubWindows.size();
  emit SigCloseGraphTab(index);
  OnCloseGraphMdiSubWnd(index);
  // A shorter list shows that the removal was not refused. Deleting now also discards the deferred
  // deletion that is still pending.
  if (m_SubWindows.size() < before && sub)
    delete sub;
}

void CMdiArea::OnCloseGraphMdiSubWnd(int index) {
  // Rejects -1 and the first three entries, so the fixed windows must be created first. With five
  // entries, index 3 removes the fourth and the fifth moves up to 3.
  if (index <= 2 || index >= m_SubWindows.size())
    return;
  QMdiSubWindow* sub = m_SubWindows[index].second;
  removeSubWindow(sub);
  m_SubWindows.removeAt(index);
  // The area lets go of a removed sub-window without deleting it.
  sub->deleteLater();
}

QList<QMdiSubWindow*> CMdiArea::Ordered() {
  // Creation order keeps the tiling independent of which window is on top.
  QList<QMdiSubWindow*> list = subWindowList(QMdiArea::CreationOrder);
  for (QMdiSubWindow* s : list) {
    if (s->isMinimized())
      s->showNormal();
  }
  return list;
}

void CMdiArea::OnTileSubWindowCascade() {
  if (m_SubWindows.isEmpty())
    return;
  const QList<QMdiSubWindow*> list = Ordered();
  // Each window 20 pixels down and right of the one before, all of one size:
  // what the area leaves beside the offsets and a margin of 20, at least
  // 550 x 250, so that a cascaded window shows as much as it can.
  const int steps = 20 * (int(list.size()) + 1);
  // With a viewport of 1000 x 600 and three windows, steps is 80 and the size 920 x 520; the
  // third, at (60, 60), ends at (980, 580), 20 short of both edges.
  const QSize size(std::max(550, viewport()->width() - steps), std::max(250, viewport()->height() - steps));
  for (int i = 0; i < list.size(); ++i) {
    list[i]->setGeometry(QRect(QPoint(20 * (i + 1), 20 * (i + 1)), size));
    list[i]->setFocus(Qt::OtherFocusReason);
  }
}

void CMdiArea::OnTileSubWindowHorizontally() {
  if (m_SubWindows.isEmpty())
    return;
  const QList<QMdiSubWindow*> list = Ordered();
  // Guards the division below; the list comes from Qt, not from m_SubWindows.
  if (list.isEmpty())
    return;
  const int w = width() / list.size();
  for (int i = 0; i < list.size(); ++i)
    list[i]->setGeometry(i * w, 0, w, height());
}

void CMdiArea::OnTileSubWindowVertically() {
  if (m_SubWindows.isEmpty())
    return;
  const QList<QMdiSubWindow*> list = Ordered();
  if (list.isEmpty())
    return;
  const int n = list.size();
  const int h = height() / n;
  // H / n each, unless that leaves a graph no canvas: then the graphs take
  // the height they need and the other windows share the rest, when it
  // holds them.
  std::vector<int> heights(size_t(n), h);
  int graphs = 0;
  int need = 0;
  int othersMinimum = 0;
  for (QMdiSubWindow* sub : list) {
    const CGraph* graph = DirectChild<CGraph>(sub);
    if (!graph) {
      othersMinimum = std::max(othersMinimum, sub->minimumHeight());
      continue;
    }
    ++graphs;
    const QWidget* inner = Container(sub);
    // What title bar and borders add to the container's height. All graphs get the largest need
    // found.
    const int frame = inner ? sub->height() - inner->height() : 0;
    need = std::max(need, graph->Plot()->MinimumCanvasHeight() + std::max(frame, 0));
  }
  const int others = n - graphs;
  if (graphs > 0 && others > 0 && need > h) {
    // Height 900 with one graph needing 400 among three windows: h is 300 and rest 250, so the
    // others get 250 each. Were the need 750, rest would be 75, below their minimum of 100, and
    // all would stay at 300.
    const int rest = (height() - graphs * need) / others;
    if (rest >= othersMinimum)
      for (int i = 0; i < n; ++i)
        heights[size_t(i)] = DirectChild<CGraph>(list[i]) ? need : rest;
  }
  int y = 0;
  for (int i = 0; i < n; ++i) {
    list[i]->setGeometry(0, y, width(), heights[size_t(i)]);
    y += heights[size_t(i)];
  }
}
