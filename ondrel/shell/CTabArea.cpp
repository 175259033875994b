/*
 * Shows windows as tabs, wrapping a window in a page widget of its own. m_Tabs runs parallel to
 * the tab bar, so one index serves both, and adding or closing a tab has to change the two
 * together. A window's name is also its object name, which is how TakeWidgets finds it again
 * inside its page.
 */
#include "CTabArea.h"

#include "CMDIMgr.h"
#include "Flags.h"

#include <QTabBar>

CTabArea::CTabArea(const QRect& geometry, CMDIMgr* manager)
    : QTabWidget(manager), SBag(QStringLiteral("TabArea")), m_Geometry(geometry) {
  SetFlag(BagFlag::kView, true);
  setTabsClosable(true);
  setGeometry(geometry);
  setObjectName(QStringLiteral("TabWidget"));
  tabBar()->setObjectName(QStringLiteral("TabArea"));
  connect(this, &QTabWidget::tabCloseRequested, this, [this](int i) {
    // Runs first, so the signal carries the index from before the removal; by then Tabs() has
    // closed the gap.
    OnCloseGraphTab(i);
    emit SigCloseGraphMdiSubWnd(i);
  });
}

CTabArea::~CTabArea() { m_Tabs.clear(); }

void CTabArea::RemoveCloseButton(int index) {
  if (QWidget* button = tabBar()->tabButton(index, QTabBar::RightSide)) {
    button->deleteLater();
    tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
  }
}

void CTabArea::AddTab(const QString& name, QWidget* widget) {
  auto* page = new QWidget(this);
  widget->setParent(page);
  widget->setObjectName(name);
  const int index = addTab(page, name);
  m_Tabs.append({name, widget});
  if (IsFixedWindow(name))
    RemoveCloseButton(index);
  setCurrentIndex(index);
}

void CTabArea::FocusTab(const QString& name) {
  int index = 0;
  for (int i = 0; i < m_Tabs.size(); ++i) {
    if (m_Tabs[i].first == name) {
      index = i;
      break;
    }
  }
  setCurrentIndex(index);
}

void CTabArea::ShowWindows(const WindowList& windows) {
  for (const auto& entry : windows) {
    // Name and widget must both match; a known name with a new widget gets a new tab.
    const int i = m_Tabs.indexOf(entry);
    if (i >= 0 && i < count()) {
      QWidget* page = widget(i);
      entry.second->setParent(page);
      // Changing the parent hides a widget, so it has to be shown again.
      entry.second->show();
      // The page normally never left its tab; inserting it twice would
      // leave the tab bar and the page stack out of step.
      if (indexOf(page) < 0)
        insertTab(i, page, entry.first);
      else
        setTabText(i, entry.first);
      if (IsFixedWindow(entry.first))
        RemoveCloseButton(i);
    } else {
      AddTab(entry.first, entry.second);
    }
  }
}

void CTabArea::TakeWidgets(WindowList& out) {
  out.clear();
  for (int i = 0; i < count(); ++i) {
    const QString title = tabText(i);
    if (auto* w = widget(i)->findChild<QWidget*>(title))
      out.append({title, w});
  }
}

void CTabArea::OnCloseGraphTab(int index) {
  // Tabs 0 to 2 stay. With five tabs, closing 3 moves tab 4 to 3 in both lists; removeTab does not
  // delete the page.
  if (index <= 2 || index >= count())
    return;
  removeTab(index);
  if (index < m_Tabs.size())
    m_Tabs.removeAt(index);
}
