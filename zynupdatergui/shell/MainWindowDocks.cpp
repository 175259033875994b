// The main window's docks: the panel docks, editor docks and their tabs,
// the focus tracking and the shortcuts that reach the focused panel.
#include "shell/MainWindow.h"

#include "console/EditorPanel.h"
#include "monitor/MonitorPanel.h"
#include "shell/CustomToolButton.h"
#include "shell/FsExplorerWidget.h"
#include "shell/FramedWidget.h"
#include "plottool/QtVarn.h"
#include "plots/QtVarnDspPlot.h"
#include "plots/QtVarnSignalPlot.h"
#include "updater/UpdaterPanel.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QWindow>
#include <qwt_plot.h>

namespace {
DockWidget* dockAbove(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* dock = qobject_cast<DockWidget*>(w))
      return dock;
  return nullptr;
}
} // namespace

void MainWindow::createPanelDocks() {
  static const bool registered = [] {
    qRegisterMetaType<QDockWidget::DockWidgetFeatures>();
    return true;
  }();
  Q_UNUSED(registered);
  const struct {
    DockWidget** dock;
    QWidget* panel;
    bool padded;
  } docks[] = {{&m_UpdaterDock, m_UpdaterPanel, false}, {&m_MonitorDock, m_MonitorPanel, false},
               {&m_ConsoleDock, m_ConsolePanel, false}, {&m_QtVarnDock, m_QtVarn, false},
               {&m_SignalPlotDock, m_SignalPlot, true},  {&m_DspPlotDock, m_DspPlot, true}};
  for (const auto& d : docks) {
    auto* dock = new DockWidget(d.panel, this, {}, d.padded);
    m_LayoutMenu->addMenu(dock->contextMenu());
    m_ViewMenu->addAction(dock->toggleViewAction());
    m_PanelDocks << dock;
    connect(dock, &QDockWidget::topLevelChanged, this, &MainWindow::saveLastUsedLayout);
    *d.dock = dock;
  }
  m_MonitorDock->addOpenFolderAction();
  m_MonitorDock->setMinimumWidth(m_MonitorPanel->minimumWidth());
  m_MonitorDock->setCustomSizeHint(size());
  connect(m_MonitorDock, &QDockWidget::topLevelChanged, m_MonitorPanel, &EditorPanel::enableShortcuts);
  m_ConsoleDock->addOpenFolderAction();
  connect(m_ConsoleDock, &QDockWidget::topLevelChanged, m_ConsolePanel, &EditorPanel::enableShortcuts);
  m_SignalPlotDock->setMinimumWidth(m_SignalPlot->minimumWidth());
  m_DspPlotDock->setMinimumWidth(m_DspPlot->minimumWidth());
}

DockWidget* MainWindow::addEditorDock(EditorPanel* panel) {
  auto* dock = new DockWidget(panel, this, {}, false);
  m_LayoutMenu->addMenu(dock->contextMenu());
  // Right after the last dock entry, before the separator that follows them.
  const QList<QAction*> entries = m_ViewMenu->actions();
  const int at = m_PanelDocks.size() + m_EditorDocks.size();
  m_ViewMenu->insertAction(entries.value(at, nullptr), dock->toggleViewAction());
  dock->addCloseAction(true);
  connect(dock, &QDockWidget::topLevelChanged, panel, &EditorPanel::enableShortcuts);
  connect(dock, &QDockWidget::topLevelChanged, this, &MainWindow::saveLastUsedLayout);
  connect(m_ShowTitleBarsAct, &QAction::triggered, dock->showTitleBarAction(), &QAction::triggered);
  dock->showTitleBarAction()->trigger();
  m_EditorPanels << panel;
  m_EditorDocks << dock;
  return dock;
}

DockWidget* MainWindow::createDockWidget(QString FileName) {
  auto* panel = new EditorPanel(nullptr);
  panel->setObjectName(FileName);
  ++s_EditorCount;
  panel->setConsoleMode(false);
  panel->setTitleText(QStringLiteral("Editor %1: ").arg(s_EditorCount));
  return addEditorDock(panel);
}

DockWidget* MainWindow::createDockWidget(EditorPanel* ExtraEditor) {
  DockWidget* dock = addEditorDock(ExtraEditor);
  dock->titleBar()->setToolTip(ExtraEditor->objectName());
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  dock->tabIntoByName(QStringLiteral("ZYNUpdater"));
  dock->show();
  dock->raise();
  return dock;
}

QList<EditorPanel*> MainWindow::editorPanels() const { return m_ConsolePanels + m_EditorPanels; }

void MainWindow::destroyDockWidget() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action)
    return;
  DockWidget* dock = dockAbove(qobject_cast<QWidget*>(action->parent()));
  if (!dock)
    return;
  QWidget* panel = dock->wrappedWidget();
  if (m_StatusPanel && m_StatusPanel == panel)
    m_StatusPanel = nullptr;
  const int panelAt = m_EditorPanels.lastIndexOf(static_cast<EditorPanel*>(panel));
  if (panelAt >= 0)
    m_EditorPanels.removeAt(panelAt);
  const int dockAt = m_EditorDocks.lastIndexOf(dock);
  if (dockAt >= 0)
    m_EditorDocks.removeAt(dockAt);
  delete panel;
  dock->deleteLater();
}

void MainWindow::onCloseAllEditorsTriggered() {
  const QList<DockWidget*> docks = m_EditorDocks;
  for (DockWidget* dock : docks)
    dock->triggerCloseAction();
}

QByteArray MainWindow::saveDockState() {
  m_DockState = saveState(0);
  return m_DockState;
}

// ---------------------------------------------------------------- tabs ---

DockWidget* MainWindow::dockOfTab(QTabBar* bar, int index) const {
  const quintptr address = bar->tabData(index).value<quintptr>();
  if (address == 0)
    return nullptr;
  // Only a dock of this window: the data is an address the layout stored.
  for (DockWidget* dock : findChildren<DockWidget*>())
    if (reinterpret_cast<quintptr>(static_cast<QDockWidget*>(dock)) == address)
      return dock;
  return nullptr;
}

void MainWindow::onVisibilityChanged(bool) {
  m_TabBars = findChildren<QTabBar*>();
  for (QTabBar* bar : m_TabBars) {
    bar->setTabsClosable(true);
    disconnect(bar, &QTabBar::tabCloseRequested, nullptr, nullptr);
    connect(bar, &QTabBar::tabCloseRequested, this, &MainWindow::onTabCloseRequested);
    disconnect(bar, &QTabBar::tabBarClicked, nullptr, nullptr);
    connect(bar, &QTabBar::tabBarClicked, this, &MainWindow::onTabBarClicked);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    disconnect(bar, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(bar, &QWidget::customContextMenuRequested, this, &MainWindow::onTabContextMenuRequested);
    for (int i = 0; i < bar->count(); ++i)
      bar->setTabToolTip(i, QString());
  }
  m_TabBarsWired = true;
}

void MainWindow::onTabContextMenuRequested(const QPoint& pos) {
  auto* bar = qobject_cast<QTabBar*>(sender());
  if (!bar)
    return;
  const QPoint global = bar->mapToGlobal(pos);
  for (int i = 0; i < bar->count(); ++i) {
    if (bar->tabRect(i).contains(pos)) {
      if (DockWidget* dock = dockOfTab(bar, i))
        dock->contextMenu()->exec(global);
      return;
    }
  }
}

void MainWindow::onTabBarClicked(int index) {
  auto* bar = qobject_cast<QTabBar*>(sender());
  if (DockWidget* dock = bar ? dockOfTab(bar, index) : nullptr)
    dock->setFocus(Qt::OtherFocusReason);
}

void MainWindow::onTabCloseRequested(int index) {
  auto* bar = qobject_cast<QTabBar*>(sender());
  DockWidget* dock = bar ? dockOfTab(bar, index) : nullptr;
  if (!dock)
    return;
  m_TabBarsWired = false;
  if (dock->hasCloseAction())
    dock->triggerCloseAction();
  else
    dock->close();
}

QStringList MainWindow::dockPlaces() const {
  QStringList places;
  for (DockWidget* dock : m_PanelDocks + m_EditorDocks)
    places << QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(dock->objectName())
                  .arg(int(dockWidgetArea(dock)))
                  .arg(dock->isFloating())
                  .arg(dock->isVisible())
                  .arg(tabifiedDockWidgets(dock).size());
  return places;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Seen before the window's layout squeezes the docks: the arrangement of
  // the size left is kept, and given back once the window is that large
  // again (the dock layout would give all the room won to one dock).
  if (watched == this && event->type() == QEvent::Resize && isVisible()) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    const QSize now = resize->size(), was = resize->oldSize();
    if (m_FullSize.isEmpty() && was.isValid() && (now.width() < was.width() || now.height() < was.height())) {
      m_FullSize = was;
      m_FullState = saveState();
      m_FullPlaces = dockPlaces();
    } else if (!m_FullSize.isEmpty() && now.width() >= m_FullSize.width() && now.height() >= m_FullSize.height()) {
      m_FullSize = QSize();
      // Once the layout has the size back (restored into the small one the
      // sizes would be squeezed again), and only over the same places: a
      // dock the user moved meanwhile stays where it was put.
      QTimer::singleShot(0, this, [this, state = m_FullState, places = m_FullPlaces] {
        if (dockPlaces() == places)
          QMainWindow::restoreState(state);
      });
    }
  }
  if (event->type() == QEvent::MouseMove) {
    const QPoint global = static_cast<QMouseEvent*>(event)->screenPos().toPoint();
    for (QTabBar* bar : m_TabBars) {
      const QPoint local = bar->mapFromGlobal(global);
      int tab = -1;
      for (int i = 0; i < bar->count() && tab < 0; ++i)
        if (bar->tabRect(i).contains(local))
          tab = i;
      if (tab < 0) {
        if (m_TabToolTipLbl->isVisible())
          m_TabToolTipLbl->hide();
        continue;
      }
      if (!m_TabBarsWired) {
        onVisibilityChanged(false);
        break;
      }
      DockWidget* dock = dockOfTab(bar, tab);
      if (!dock || (!m_PanelDocks.contains(dock) && !m_EditorDocks.contains(dock))) {
        if (m_TabToolTipLbl->isVisible())
          m_TabToolTipLbl->hide();
        break;
      }
      const QString tip = dock->titleBar()->toolTip();
      m_TabToolTipLbl->setText(tip.isEmpty() ? dock->objectName() : tip);
      m_TabToolTipLbl->adjustSize();
      const QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
      const int right = screen ? screen->geometry().right() : global.x() + 10 + m_TabToolTipLbl->width();
      QPoint at(global.x() + 10, global.y() + 18);
      if (global.x() + m_TabToolTipLbl->width() > right)
        at.setX(right - m_TabToolTipLbl->width());
      m_TabToolTipLbl->move(at);
      if (!m_TabToolTipLbl->isVisible() && !(m_FsExplorer && m_FsExplorer->isVisible()))
        m_TabToolTipLbl->show();
      break;
    }
  } else if (event->type() == QEvent::HoverLeave) {
    if (m_TabToolTipLbl->isVisible())
      m_TabToolTipLbl->hide();
  }
  Q_UNUSED(watched);
  return false;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

// --------------------------------------------------------------- focus ---

void MainWindow::onfocusChanged(QWidget*, QWidget* now) {
  m_StatusPanel = nullptr;
  DockWidget* found = dockAbove(now);
  if (!found)
    return;
  for (DockWidget* dock : m_PanelDocks + m_EditorDocks)
    dock->setTitleBarHighlight(dock == found);
  if (m_PanelDocks.contains(found) || m_EditorDocks.contains(found)) {
    QWidget* wrapped = found->wrappedWidget();
    if (qobject_cast<UpdaterPanel*>(wrapped))
      m_StatusPanel = m_ConsolePanel;
    else if (auto* panel = qobject_cast<EditorPanel*>(wrapped))
      m_StatusPanel = panel;
    updateStatusText();
  }
}

DockWidget* MainWindow::findFocusedDockWidget() { return dockAbove(QApplication::focusWidget()); }

DockWidget* MainWindow::findLargestDockWidget() {
  const QList<DockWidget*> docks = m_PanelDocks + m_EditorDocks;
  const QByteArray state = saveDockState();
  DockWidget* best = nullptr;
  qint64 bestArea = 0;
  for (DockWidget* dock : docks) {
    if (!dock->isVisible() || !dock->wrappedWidget()->isVisible())
      continue;
    dock->raise();
    const qint64 area = qint64(dock->width()) * dock->height();
    if (!best || area > bestArea) {
      best = dock;
      bestArea = area;
    }
  }
  restoreState(state, 0);
  return best;
}

void MainWindow::reversMonitorTabOrder() {
  const QSignalBlocker block(qApp);
  QList<DockWidget*> behind;
  for (QTabBar* bar : m_TabBars) {
    int monitorAt = -1;
    for (int i = 0; i < bar->count(); ++i) {
      DockWidget* dock = dockOfTab(bar, i);
      if (monitorAt < 0) {
        if (dock == m_MonitorDock)
          monitorAt = i;
      } else if (dock) {
        behind << dock;
      }
    }
    if (monitorAt >= 0)
      break;
  }
  for (DockWidget* dock : behind)
    dock->close();
  if (behind.isEmpty())
    return;
  behind.last()->tabIntoByName(m_MonitorDock->objectName());
  behind.last()->show();
  for (int i = 0; i + 1 < behind.size(); ++i) {
    behind[i]->tabIntoByName(m_MonitorDock->objectName());
    behind[i]->show();
  }
}

// ---------------------------------------------------------- view menu ---

void MainWindow::updateShowTitleBarsAct() {
  bool all = true;
  for (DockWidget* dock : m_PanelDocks + m_EditorDocks)
    if (dock->titleBarWidget() != dock->titleBar()) {
      all = false;
      break;
    }
  m_ShowTitleBarsAct->setChecked(all);
}

void MainWindow::updateShowAllAct() {
  int unchecked = 0;
  for (QAction* act : m_ViewMenu->actions())
    if (act != m_ShowAllAct && !act->text().isEmpty() && !act->isChecked())
      ++unchecked;
  m_ShowAllAct->setChecked(unchecked == 0);
}

// ------------------------------------------------------ plot list popup ---

void MainWindow::onPlotItemsListPopupBtnMenuShow() {
  if (m_QtVarnDock->isVisible()) {
    onPlotItemsListPopupBtnMenuHide();
    m_PlotItemsListPopupBtn->setEnabled(false);
    return;
  }
  m_PlotItemsListPopupBtn->setEnabled(true);
  m_QtVarn->setMinimumWidth(width() - 8);
  m_QtVarn->setMaximumHeight(qMax(140, int(height() * 0.225)));
  m_PlotItemsListAct->setDefaultWidget(m_QtVarn);
  m_PlotItemsListMenu->addAction(m_PlotItemsListAct);
  m_PlotItemsListAct->setVisible(true);
  m_PlotItemsListMenu->m_PopupPos =
      m_PlotItemToolBar->isFloating() ? QPoint(0, 0) : mapToGlobal(QPoint(0, m_PlotItemToolBar->geometry().bottom()));
}

void MainWindow::onPlotItemsListPopupBtnMenuHide() {
  m_QtVarn->setMaximumSize(screenSize());
  m_QtVarn->setMinimumSize(10, 10);
  m_QtVarnDock->reclaimWidget();
  m_PlotItemsListAct->setVisible(false);
  m_QtVarn->setEnabled(true);
  m_QtVarn->show();
}

// ----------------------------------------------------------- shortcuts ---

EditorPanel* MainWindow::focusedPanel() {
  DockWidget* dock = findFocusedDockWidget();
  if (!dock)
    return nullptr;
  for (const QList<EditorPanel*>* list : {&m_ConsolePanels, &m_EditorPanels})
    for (EditorPanel* panel : *list)
      if (panel == dock->wrappedWidget())
        return panel;
  return nullptr;
}

void MainWindow::onCTRL_F_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->onCTRL_F_Pressed();
}
void MainWindow::onCTRL_S_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->filterButtons().at(0)->toggle();
}
void MainWindow::onCTRL_E_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->filterButtons().at(1)->toggle();
}
void MainWindow::onCTRL_W_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->filterButtons().at(2)->toggle();
}
void MainWindow::onCTRL_U_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->onCTRL_U_Pressed();
}
void MainWindow::onCTRL_D_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->onCTRL_D_Pressed();
}
void MainWindow::on_Slash_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->on_Slash_Pressed();
}
void MainWindow::on_Question_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->on_Question_Pressed();
}
void MainWindow::on_K_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->on_K_Pressed();
}
void MainWindow::on_J_Pressed() {
  if (EditorPanel* p = focusedPanel())
    p->on_J_Pressed();
}
void MainWindow::on_F5_Pressed() { m_UpdaterPanel->on_F5_Pressed(); }
void MainWindow::on_F8_Pressed() { m_QtVarn->on_F8_Pressed(); }
void MainWindow::on_F9_Pressed() { m_QtVarn->on_F9_Pressed(); }
void MainWindow::on_F10_Pressed() { m_QtVarn->on_F10_Pressed(); }
void MainWindow::onCTRL_P_Pressed() { m_MonitorPanel->onCopyTemplateBtnClicked(); }
