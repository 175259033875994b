// Every way a file comes into the window, routed by its suffix to an editor
// dock, the firmware task list or the plot tool.
#include "shell/MainWindow.h"

#include "console/EditorPanel.h"
#include "monitor/MonitorPanel.h"
#include "plot/QtVarnPlotItemsModel.h"
#include "plottool/QtVarn.h"
#include "shell/FramedWidget.h"
#include "shell/ProgramSettings.h"
#include "updater/TreeModel.h"
#include "updater/UpdaterPanel.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <qwt_plot.h>

#include <memory>

namespace {
const QStringList& knownSuffixes() {
  static const QStringList suffixes{".txt", ".log", ".c", ".cpp", ".h", ".bat", ".sh", ".asc", ".krv", ".mcs", ".mmcs", ".zip"};
  return suffixes;
}

bool isFirmwareName(const QString& name) {
  for (const char* suffix : {".mcs", ".mmcs", ".zip"})
    if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
      return true;
  return false;
}

QString suffixOf(const QString& path) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  return (dot < 0 ? path : path.mid(dot)).toLower();
}
} // namespace

DockWidget* MainWindow::newEditorDock(const QString& path, const QString& tabTarget) {
  const QFileInfo info(path);
  DockWidget* dock = createDockWidget(info.fileName());
  dock->titleBar()->setToolTip(info.filePath());
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  dock->tabIntoByName(tabTarget);
  auto* panel = static_cast<EditorPanel*>(dock->wrappedWidget());
  panel->openFile(info.filePath());
  auto* watcher = new QFileSystemWatcher(QStringList{info.filePath()}, panel);
  connect(watcher, &QFileSystemWatcher::fileChanged, dock, &DockWidget::setTabModified);
  connect(watcher, &QFileSystemWatcher::fileChanged, panel, &EditorPanel::onWatchedFileChanged);
  return dock;
}

void MainWindow::openInEditorDock(const QString& path, const QString& tabTarget) {
  const QString filePath = QFileInfo(path).filePath();
  DockWidget* dock = nullptr;
  for (DockWidget* open : m_EditorDocks)
    if (open->titleBar()->toolTip() == filePath) {
      dock = open;
      static_cast<EditorPanel*>(dock->wrappedWidget())->reloadFile();
      break;
    }
  if (!dock)
    dock = newEditorDock(path, tabTarget);
  dock->show();
  dock->raise();
}

QString MainWindow::openTabTarget() {
  DockWidget* largest = findLargestDockWidget();
  return (largest ? largest : m_MonitorDock)->objectName();
}

void MainWindow::openFiles(QStringList& FileList) {
  if (FileList.isEmpty())
    return;
  const QStringList given = FileList;
  for (const QString& path : given) {
    if (QFileInfo::exists(path))
      continue;
    FileList.removeAll(path);
    QMessageBox::information(this, tr("File Error"), tr("The selected file:\n\n %1\n\n could not be found!").arg(path),
                             QMessageBox::Ok);
  }
  const QString tabTarget = openTabTarget();
  QSet<QString> firmware;
  const QStringList remaining = FileList;
  for (const QString& path : remaining) {
    if (knownSuffixes().contains(suffixOf(path))) {
      if (isFirmwareName(path))
        firmware.insert(path);
      else
        openInEditorDock(path, tabTarget);
      continue;
    }
    QSet<QString> one{path};
    m_QtVarn->model()->AppendItems(one, false);
  }
  if (!firmware.isEmpty())
    m_UpdaterPanel->taskModel()->AppendRow(firmware);
}

void MainWindow::openTextFiles(QStringList& FilePathList) {
  if (FilePathList.isEmpty())
    return;
  const QString tabTarget = openTabTarget();
  for (const QString& path : FilePathList)
    openInEditorDock(path, tabTarget);
}

void MainWindow::dropEvent(QDropEvent* event) { redirectDrop(event->mimeData(), event->pos()); }

void MainWindow::redirectDrop(const QMimeData* mimeData, QPoint dropsite) {
  if (!mimeData || !mimeData->hasUrls())
    return;
  QDockWidget* target = nullptr;
  for (QWidget* w = QApplication::widgetAt(mapToGlobal(dropsite)); w && !target; w = w->parentWidget())
    target = qobject_cast<QDockWidget*>(w);
  if (auto* dock = qobject_cast<DockWidget*>(target); dock && qobject_cast<QwtPlot*>(dock->wrappedWidget())) {
    QtVarnPlotItemsModel* items = m_QtVarn->model();
    items->dropMimeData(mimeData, Qt::CopyAction, items->rowCount(QModelIndex()), 0, QModelIndex());
    return;
  }
  const QString tabTarget = (target ? target : m_MonitorDock)->objectName();
  QList<QUrl> firmware;
  for (const QUrl& url : mimeData->urls()) {
    const QString path = url.toLocalFile();
    if (isFirmwareName(QFileInfo(path).fileName()))
      firmware << url;
    else
      openInEditorDock(path, tabTarget);
  }
  if (firmware.isEmpty())
    return;
  auto forward = std::make_unique<QMimeData>();
  forward->setUrls(firmware);
  m_UpdaterPanel->redirectDrop(forward.get());
}

void MainWindow::onMonitorFileLoaded(const QString& PreviousFilePath, const QString& CurrentFilePath) {
  if (!PreviousFilePath.isEmpty()) {
    DockWidget* dock = newEditorDock(PreviousFilePath, m_MonitorDock->objectName());
    dock->show();
    dock->raise();
    reversMonitorTabOrder();
  }
  m_MonitorDock->titleBar()->setToolTip(m_MonitorDock->objectName() + QStringLiteral(" - ") + CurrentFilePath);
  m_MonitorDock->show();
  m_MonitorDock->raise();
  if (m_MonitorDock->isFloating()) {
    m_MonitorDock->setWindowTitle(CurrentFilePath + QStringLiteral(" [*]"));
    m_MonitorDock->toggleViewAction()->setText(m_MonitorDock->objectName());
  }
}

void MainWindow::onOpenFileBtnClicked() {
  QStringList chosen = QFileDialog::getOpenFileNames(
      this, tr("Open File"), QDir::currentPath(),
      tr("Text Files (*.log *.txt *.c *.cpp *.h *.bat *.sh *.asc *.krv *.mcs *.mmcs *.zip);;All files (*.*)"));
  openFiles(chosen);
}

void MainWindow::openRecentFile() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action)
    return;
  QStringList one{action->data().toString()};
  openFiles(one);
}

void MainWindow::updateRecentFileActions() {
  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("RecentFiles"));
  const QStringList paths = settings.value(QStringLiteral("RecentFilePaths")).toStringList();
  const int n = qMin(paths.size(), 8);
  for (int i = 0; i < 8; ++i) {
    QAction* act = m_RecentFileActs[i];
    if (i < n) {
      act->setText(QStringLiteral("%1. %2").arg(i + 1).arg(paths.at(i)));
      act->setData(paths.at(i));
    }
    act->setVisible(i < n);
  }
}
