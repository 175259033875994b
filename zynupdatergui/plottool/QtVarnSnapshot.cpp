// The plot tool's snapshot controls: the snapshot modes, the buffer list,
// F8 to F10, and the slots that take the shared stream buffer monitor's
// reports.
#include "QtVarn.h"

#include <plot/QtVarnPlotItemsModel.h>
#include <plot/QtVarnSsbMonitor.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnSignalPlot.h>
#include <shell/InstantPopupCmBx.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace {
const QString kPleaseRefresh = QStringLiteral("Please refresh");
const QString kSetName = QStringLiteral("Set name to monitor");
const QString kWaiting = QStringLiteral("Waiting for available ssb");

bool Placeholder(const QString& text) { return text == kPleaseRefresh || text == kSetName || text == kWaiting; }
} // namespace

void QtVarn::stopMonitor() {
  // The worker takes the request between its steps; one stuck in the
  // buffer service must not hang the GUI.
  const int64_t start = m_Clock->NowMs();
  m_Monitor->Stop();
  while (!m_Monitor->isStopped()) {
    if (m_Clock->NowMs() - start >= kMonitorStopLimitMs) {
      qWarning("WARN : Shared stream buffer monitor did not stop within %lld ms; going on.",
               static_cast<long long>(kMonitorStopLimitMs));
      return;
    }
    QThread::yieldCurrentThread();
    m_Monitor->Stop();
  }
}

QString QtVarn::requestBufferName() {
  const QString text = m_BufferBox->currentText();
  const QString name = text == m_BufferBox->itemText(0) ? QString() : text;
  if (name.isEmpty() && m_MonitorAction->isChecked())
    m_BufferBox->setItemText(0, kWaiting);
  return name;
}

void QtVarn::onSnapShotMenuTriggered(QAction* Action) {
  stopMonitor();
  m_SnapShotBtn->setChecked(false);
  if (Action == m_AsyncSnapShotAction) {
    m_SnapShotBtn->setCheckable(m_MonitorAction->isChecked());
  } else if (Action == m_AsyncContSnapShotAction || Action == m_SyncContUpdateAction) {
    m_SnapShotBtn->setCheckable(true);
  } else if (Action == m_MonitorAction) {
    const bool on = m_MonitorAction->isChecked();
    m_SnapShotBtn->setCheckable(on);
    m_BufferBox->lineEdit()->setReadOnly(!on);
    onSSBListRefreshed(m_KnownBuffers.values());
  }
}

void QtVarn::onSnapShotBtnClicked() {
  if (m_SnapShotBtn->isCheckable())
    return;
  const QString name = requestBufferName();
  emit AsyncSnapShotRequest(name, m_AlignAction->isChecked(), m_MonitorAction->isChecked());
  m_SnapShotBtn->setIcon(QIcon(QStringLiteral("://Images/contsnapshot.png")));
}

void QtVarn::onSnapShotBtnToggled(bool checked) {
  if (!checked) {
    stopMonitor();
    m_BufferBox->setItemText(0, m_MonitorAction->isChecked() ? kSetName : kPleaseRefresh);
    return;
  }
  const QString name = requestBufferName();
  const bool align = m_AlignAction->isChecked();
  const bool monitor = m_MonitorAction->isChecked();
  if (m_AsyncSnapShotAction->isChecked()) {
    emit AsyncSnapShotRequest(name, align, monitor);
    m_SnapShotBtn->setIcon(QIcon(QStringLiteral("://Images/contsnapshot.png")));
  } else if (m_AsyncContSnapShotAction->isChecked()) {
    emit ContSnapShotUpdateRequest(name, align, false, monitor);
    m_SnapShotBtn->setIcon(QIcon(QStringLiteral("://Images/contsnapshot.png")));
  } else if (m_SyncContUpdateAction->isChecked()) {
    emit ContSnapShotUpdateRequest(name, align, true, monitor);
    m_SnapShotBtn->setIcon(QIcon(QStringLiteral("://Images/contsyncupdate.png")));
  }
}

namespace {
void PressSnapshotKey(QToolButton* button, QAction* mode, const std::function<void(QAction*)>& trigger) {
  const bool wasChecked = button->isChecked();
  mode->setChecked(true);
  trigger(mode);
  if (!wasChecked)
    emit button->toggled(true);
}
} // namespace

void QtVarn::on_F8_Pressed() {
  PressSnapshotKey(m_SnapShotBtn, m_SyncContUpdateAction, [this](QAction* a) { onSnapShotMenuTriggered(a); });
}

void QtVarn::on_F9_Pressed() {
  PressSnapshotKey(m_SnapShotBtn, m_AsyncContSnapShotAction, [this](QAction* a) { onSnapShotMenuTriggered(a); });
}

void QtVarn::on_F10_Pressed() {
  PressSnapshotKey(m_SnapShotBtn, m_AsyncSnapShotAction, [this](QAction* a) { onSnapShotMenuTriggered(a); });
}

void QtVarn::onSharedMemMonStopped(bool stopped) {
  m_SignalPlot->setPlotEnabled(stopped);
  m_DspPlot->setPlotEnabled(stopped);
  m_BufferBox->setEnabled(stopped);
  m_RefreshBtn->setEnabled(stopped);
  m_View->selectAll();
  const QModelIndexList rows = m_View->selectionModel()->selectedRows(0);
  m_View->selectionModel()->clearSelection();
  for (const QModelIndex& r : rows) {
    QtVarnPlotItem* item = m_Model->getItem(r);
    if (item->isVirtual())
      item->setStatic(stopped);
  }
  if (m_SnapShotBtn->isCheckable()) {
    const QSignalBlocker block(m_SnapShotBtn);
    m_SnapShotBtn->setChecked(!stopped);
  }
  if (!stopped)
    return;
  m_SnapShotBtn->setIcon(QIcon(QStringLiteral("://Images/snapshot.png")));
  if (m_ClearPending) {
    finishClearing();
    m_ClearPending = false;
  }
}

void QtVarn::onAboutToDetachFromSSB() {
  m_SignalPlot->ResetPlot();
  m_DspPlot->ResetPlot();
  m_SignalPlot->setPlotEnabled(true);
  m_DspPlot->setPlotEnabled(true);
  m_Model->ConvertVirtualToFile();
  emit SafeToDetachFromSSB();
}

void QtVarn::onSsbAttached(QString BufferName) {
  if (!m_KnownBuffers.contains(BufferName))
    return;
  const QSignalBlocker block(m_BufferBox);
  m_BufferBox->setCurrentText(BufferName);
}

void QtVarn::onSSBListRefreshBtnClicked() { onSSBListRefreshed(m_Monitor->bufferNames()); }

void QtVarn::onSSBListRefreshed(QStringList SSBList) {
  QString current = m_BufferBox->currentText();
  if (Placeholder(current))
    current.clear();
  QSet<QString> entries;
  for (int i = 0; i < m_BufferBox->count(); ++i)
    if (!Placeholder(m_BufferBox->itemText(i)))
      entries.insert(m_BufferBox->itemText(i));
  const bool monitor = m_MonitorAction->isChecked();
  QSet<QString> typed;
  if (monitor) {
    typed = entries - m_KnownBuffers;
    entries = typed;
  } else {
    entries.clear();
  }
  for (const QString& s : qAsConst(SSBList))
    entries.insert(s);
  QStringList list = entries.values();
  std::sort(list.begin(), list.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  m_BufferBox->clear();
  m_BufferBox->addItem(monitor ? (m_SnapShotBtn->isChecked() ? kWaiting : kSetName) : kPleaseRefresh);
  m_BufferBox->addItems(list);
  if (!current.isEmpty() && list.contains(current))
    m_BufferBox->setCurrentIndex(m_BufferBox->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
  else if (SSBList.isEmpty() || m_KnownBuffers.size() > 1)
    m_BufferBox->setCurrentIndex(0);
  else if (monitor && !typed.isEmpty())
    m_BufferBox->setCurrentIndex(0);
  else
    m_BufferBox->setCurrentIndex(1);
  m_BufferBox->adjustSize();
  m_KnownBuffers = QSet<QString>(SSBList.begin(), SSBList.end());
}
