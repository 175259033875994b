// The Layout menu: the built-in arrangements, the start-up choice, the
// last-used layout and layout files.
#include "shell/MainWindow.h"

#include "shell/ProgramSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

namespace {
const char* const kAreaNames[] = {"Left dock area", "Right dock area", "Top dock area", "Bottom dock area"};
const QTabWidget::TabPosition kTabPositions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                                  QTabWidget::East};
const char* const kTabPositionNames[] = {"North", "South", "West", "East"};
constexpr int kHiddenCount = 7;
const char* const kHiddenEntries[kHiddenCount] = {"Switch layout direction", "Tab Position",      "Grouped dragging",
                                                   "Force tabbed docks",      "Allow tabbed docks", "Allow nested docks",
                                                   "Animated docks"};
} // namespace

QMenu* MainWindow::createLayoutMenu() {
  auto* menu = new QMenu(tr("Layout"), this);
  m_RestoreLayoutMenu = new QMenu(tr("Restore Layout"), this);
  m_StartupLayoutMenu = new QMenu(tr("Startup Layout"), this);

  QAction* animated = menu->addAction(tr("Animated docks"));
  animated->setCheckable(true);
  setDockOptions(dockOptions() & ~QMainWindow::AnimatedDocks);
  animated->setChecked(dockOptions() & QMainWindow::AnimatedDocks);
  QAction* nested = menu->addAction(tr("Allow nested docks"));
  nested->setCheckable(true);
  setDockOptions(dockOptions() | QMainWindow::AllowNestedDocks);
  nested->setChecked(dockOptions() & QMainWindow::AllowNestedDocks);
  QAction* tabbed = menu->addAction(tr("Allow tabbed docks"));
  tabbed->setCheckable(true);
  tabbed->setChecked(dockOptions() & QMainWindow::AllowTabbedDocks);
  QAction* forced = menu->addAction(tr("Force tabbed docks"));
  forced->setCheckable(true);
  forced->setChecked(dockOptions() & QMainWindow::ForceTabbedDocks);

  m_TabPositionMenu = menu->addMenu(tr("Tab Position"));
  QMainWindow::setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::East);
  for (int i = 0; i < 4; ++i) {
    QMenu* area = m_TabPositionMenu->addMenu(tr(kAreaNames[i]));
    auto* group = new QActionGroup(area);
    const QTabWidget::TabPosition now = tabPosition(Qt::DockWidgetArea(1 << i));
    for (int p = 0; p < 4; ++p) {
      QAction* act = area->addAction(tr(kTabPositionNames[p]));
      act->setCheckable(true);
      act->setChecked(kTabPositions[p] == now);
      group->addAction(act);
    }
    connect(group, &QActionGroup::triggered, this, &MainWindow::setTabPosition);
  }
  menu->addSeparator();

  m_DefaultLayoutAct = m_RestoreLayoutMenu->addAction(tr("Default"));
  m_AdvancedLayoutAct = m_RestoreLayoutMenu->addAction(tr("Advanced"));
  m_DebugLayoutAct = m_RestoreLayoutMenu->addAction(tr("Debug"));
  m_DataPlotLayoutAct = m_RestoreLayoutMenu->addAction(tr("Data Plot"));
  m_StartupLayoutAct = m_RestoreLayoutMenu->addAction(tr("Startup"));
  connect(m_RestoreLayoutMenu, &QMenu::triggered, this, &MainWindow::onRestoreLayoutMenuTriggered);

  auto* startupGroup = new QActionGroup(this);
  m_StartupDefaultAct = m_StartupLayoutMenu->addAction(tr("Default"));
  m_StartupLastUsedAct = m_StartupLayoutMenu->addAction(tr("Last Used"));
  for (QAction* act : {m_StartupDefaultAct, m_StartupLastUsedAct}) {
    act->setCheckable(true);
    startupGroup->addAction(act);
  }
  m_StartupDefaultAct->setChecked(true);
  connect(m_StartupLayoutMenu, &QMenu::triggered, this, &MainWindow::onStartupLayoutMenuTriggered);

  menu->addMenu(m_RestoreLayoutMenu);
  menu->addMenu(m_StartupLayoutMenu);
  menu->addSeparator();
  m_SaveLayoutAct = menu->addAction(tr("Save layout..."), this, &MainWindow::saveLayout);
  m_LoadLayoutAct = menu->addAction(tr("Load layout..."), this, &MainWindow::loadLayout);
  menu->addAction(tr("Switch layout direction"), this, &MainWindow::switchLayoutDirection);
  for (QAction* act : menu->actions())
    for (const char* hidden : kHiddenEntries)
      if (act->text() == tr(hidden))
        act->setVisible(false);
  menu->addSeparator();
  return menu;
}

void MainWindow::setTabPosition() {
  const QList<QAction*> areas = m_TabPositionMenu->actions();
  for (int i = 0; i < 4 && i < areas.size(); ++i) {
    const QList<QAction*> entries = areas.at(i)->menu() ? areas.at(i)->menu()->actions() : QList<QAction*>();
    for (int p = 0; p < 4 && p < entries.size(); ++p)
      if (entries.at(p)->isChecked()) {
        QMainWindow::setTabPosition(Qt::DockWidgetArea(1 << i), kTabPositions[p]);
        break;
      }
  }
}

void MainWindow::closeAllDocks() {
  const QSignalBlocker block(qApp);
  for (DockWidget* dock : findChildren<DockWidget*>()) {
    dock->close();
    dock->setFloating(false);
  }
}

void MainWindow::arrangeDefault() {
  closeAllDocks();
  addDockWidget(Qt::BottomDockWidgetArea, m_ConsoleDock, Qt::Horizontal);
  addDockWidget(Qt::BottomDockWidgetArea, m_UpdaterDock, Qt::Horizontal);
  m_ConsoleDock->show();
  m_UpdaterDock->show();
  splitDockWidget(m_UpdaterDock, m_MonitorDock, Qt::Vertical);
  m_MonitorDock->show();
  tabifyDockWidget(m_MonitorDock, m_SignalPlotDock);
  tabifyDockWidget(m_SignalPlotDock, m_DspPlotDock);
  tabifyDockWidget(m_UpdaterDock, m_QtVarnDock);
  resize(1450, 900);
}

// The sizes are shared out in proportion over the room beside the
// separator: leaving it out keeps the first dock at its width.
void MainWindow::resizePair(DockWidget* first, DockWidget* second, int firstWidth) {
  const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
  resizeDocks({first, second}, {firstWidth, width() - firstWidth - separator}, Qt::Horizontal);
}

bool MainWindow::setDefaultLayout() {
  arrangeDefault();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
  resizePair(m_ConsoleDock, m_UpdaterDock, 670);
  m_RestoreLayoutIndex = 0;
  return true;
}

void MainWindow::applyArrangement(int position) {
  switch (position) {
  case 0:
    arrangeDefault();
    resizePair(m_ConsoleDock, m_UpdaterDock, 670);
    break;
  case 1:
    closeAllDocks();
    addDockWidget(Qt::BottomDockWidgetArea, m_UpdaterDock, Qt::Horizontal);
    splitDockWidget(m_UpdaterDock, m_ConsoleDock, Qt::Vertical);
    splitDockWidget(m_ConsoleDock, m_SignalPlotDock, Qt::Horizontal);
    splitDockWidget(m_SignalPlotDock, m_DspPlotDock, Qt::Vertical);
    splitDockWidget(m_ConsoleDock, m_MonitorDock, Qt::Vertical);
    resize(1450, 900);
    m_SignalPlotDock->show();
    m_DspPlotDock->show();
    resizeDocks({m_SignalPlotDock, m_DspPlotDock}, {450, 450}, Qt::Vertical);
    m_MonitorDock->show();
    resizeDocks({m_MonitorDock, m_SignalPlotDock}, {670, 780}, Qt::Horizontal);
    m_ConsoleDock->show();
    resizeDocks({m_ConsoleDock, m_MonitorDock}, {360, 540}, Qt::Vertical);
    m_UpdaterDock->show();
    tabifyDockWidget(m_UpdaterDock, m_QtVarnDock);
    m_QtVarnDock->show();
    m_QtVarnDock->raise();
    m_UpdaterDock->raise();
    break;
  case 2:
    closeAllDocks();
    addDockWidget(Qt::BottomDockWidgetArea, m_ConsoleDock, Qt::Horizontal);
    addDockWidget(Qt::BottomDockWidgetArea, m_UpdaterDock, Qt::Horizontal);
    m_ConsoleDock->show();
    m_UpdaterDock->show();
    splitDockWidget(m_ConsoleDock, m_MonitorDock, Qt::Vertical);
    m_MonitorDock->show();
    m_ConsoleDock->close();
    splitDockWidget(m_UpdaterDock, m_SignalPlotDock, Qt::Vertical);
    m_SignalPlotDock->show();
    tabifyDockWidget(m_SignalPlotDock, m_DspPlotDock);
    m_DspPlotDock->show();
    tabifyDockWidget(m_UpdaterDock, m_QtVarnDock);
    m_QtVarnDock->show();
    m_UpdaterDock->close();
    resize(1450, 900);
    resizePair(m_MonitorDock, m_SignalPlotDock, 670);
    break;
  case 3:
    closeAllDocks();
    addDockWidget(Qt::BottomDockWidgetArea, m_QtVarnDock, Qt::Horizontal);
    splitDockWidget(m_QtVarnDock, m_SignalPlotDock, Qt::Vertical);
    splitDockWidget(m_SignalPlotDock, m_DspPlotDock, Qt::Horizontal);
    m_SignalPlotDock->show();
    m_DspPlotDock->show();
    m_QtVarnDock->show();
    tabifyDockWidget(m_QtVarnDock, m_UpdaterDock);
    tabifyDockWidget(m_DspPlotDock, m_MonitorDock);
    tabifyDockWidget(m_MonitorDock, m_ConsoleDock);
    resize(1450, 900);
    resizeDocks({m_SignalPlotDock, m_DspPlotDock}, {725, 725}, Qt::Horizontal);
    break;
  default:
    return;
  }
  m_RestoreLayoutIndex = position;
}

void MainWindow::onRestoreLayoutMenuTriggered(QAction* action) {
  const int position = m_RestoreLayoutMenu->actions().indexOf(action);
  if (position >= 0 && position <= 3) {
    applyArrangement(position);
    return;
  }
  if (action == m_StartupLayoutAct) {
    const bool ok = restoreState(m_StartupState, 0) && restoreGeometry(m_StartupGeometry);
    m_RestoreLayoutIndex = m_RestoreLayoutMenu->actions().size() - 1;
    if (ok)
      return;
  }
  QMessageBox::warning(this, tr("Error"), tr("Error reading layout or geometry state!"), QMessageBox::Ok);
}

void MainWindow::on_F4_Pressed() {
  const QList<QAction*> entries = m_RestoreLayoutMenu->actions();
  m_RestoreLayoutIndex = (m_RestoreLayoutIndex + 1) % entries.size();
  onRestoreLayoutMenuTriggered(entries.at(m_RestoreLayoutIndex));
}

void MainWindow::on_F3_Pressed() {
  const QList<QAction*> entries = m_RestoreLayoutMenu->actions();
  m_RestoreLayoutIndex = m_RestoreLayoutIndex <= 0 ? entries.size() - 1 : m_RestoreLayoutIndex - 1;
  onRestoreLayoutMenuTriggered(entries.at(m_RestoreLayoutIndex));
}

void MainWindow::onStartupLayoutMenuTriggered(QAction* action) {
  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("MainWindowStartupLayoutOption"));
  settings.setValue(QStringLiteral("StartupLayoutOption"), action == m_StartupLastUsedAct ? 1 : 0);
}

void MainWindow::writeLayoutGroup(const QString& group) {
  ProgramSettings settings;
  settings.beginGroup(group);
  settings.setValue(QStringLiteral("geometry"), saveGeometry());
  settings.setValue(QStringLiteral("state"), saveState(0));
}

void MainWindow::saveLastUsedLayout() { writeLayoutGroup(QStringLiteral("MainWindowLastUsedLayout")); }
void MainWindow::saveDefaultLayout() { writeLayoutGroup(QStringLiteral("MainWindowDefaultLayout")); }

bool MainWindow::restoreLastUsedLayout() {
  for (DockWidget* dock : {m_UpdaterDock, m_QtVarnDock, m_SignalPlotDock, m_DspPlotDock, m_MonitorDock, m_ConsoleDock})
    addDockWidget(Qt::BottomDockWidgetArea, dock, Qt::Vertical);
  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("MainWindowLastUsedLayout"));
  const bool ok = restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray()) &&
                  restoreState(settings.value(QStringLiteral("state")).toByteArray(), 0);
  m_RestoreLayoutIndex = m_RestoreLayoutMenu->actions().size() - 1;
  return ok;
}

void MainWindow::applyStartupLayout() {
  bool numeric = false;
  const int option = ProgramSettings()
                         .value(QStringLiteral("MainWindowStartupLayoutOption/StartupLayoutOption"))
                         .toInt(&numeric);
  m_StartupLastUsedAct->setChecked(numeric && option > 0);
  if (!m_StartupLastUsedAct->isChecked()) {
    m_StartupDefaultAct->setChecked(true);
    setDefaultLayout();
    saveDefaultLayout();
  } else if (!restoreLastUsedLayout()) {
    setDefaultLayout();
    saveLastUsedLayout();
  }
  m_StartupState = saveState(0);
  m_StartupGeometry = saveGeometry();
  show();
}

void MainWindow::saveLayout() {
  const QString fileName = QFileDialog::getSaveFileName(this, tr("Save layout"));
  if (fileName.isEmpty())
    return;
  QFile file(fileName);
  if (!file.open(QFile::WriteOnly)) {
    QMessageBox::warning(this, tr("Error"),
                         tr("Failed to open %1\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()),
                         QMessageBox::Ok);
    return;
  }
  const QByteArray geometry = saveGeometry();
  const QByteArray state = saveState(0);
  const char length = char(quint8(geometry.size() % 256));
  bool ok = file.putChar(length);
  for (const QByteArray* block : {&geometry, &state})
    ok = ok && file.write(*block) == block->size();
  if (!ok)
    QMessageBox::warning(this, tr("Error"),
                         tr("Error writing to %1\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()),
                         QMessageBox::Ok);
}

void MainWindow::loadLayout() {
  const QString fileName = QFileDialog::getOpenFileName(this, tr("Load layout"));
  if (fileName.isEmpty())
    return;
  QFile file(fileName);
  if (!file.open(QFile::ReadOnly)) {
    QMessageBox::warning(this, tr("Error"),
                         tr("Failed to open %1\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString()),
                         QMessageBox::Ok);
    return;
  }
  char length = 0;
  bool ok = file.getChar(&length);
  const int n = quint8(length);
  const QByteArray geometry = ok ? file.read(n) : QByteArray();
  ok = ok && geometry.size() == n;
  const QByteArray state = ok ? file.readAll() : QByteArray();
  ok = ok && !state.isEmpty() && restoreGeometry(geometry) && restoreState(state, 0);
  if (!ok)
    QMessageBox::warning(this, tr("Error"), tr("Error reading %1").arg(QDir::toNativeSeparators(fileName)),
                         QMessageBox::Ok);
}
