// The plot tool: the plot items table with its tool row beside the signal
// and DSP plots, joined by signals; the tool's own settings and the
// defaults of new items; quick links, replot, paths, the virtual items of
// traced programs; and the snapshot controls of the shared stream buffer
// monitor, whose thread is created but never started.
#pragma once

#include <monitor/MonitorClock.h>

#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

class CustomToolButton;
class InstantPopupCmBx;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSpinBox;
class QThread;
class QToolBar;
class QToolButton;
class QTreeView;
class QtVarnDspPlot;
class QtVarnPlot;
class QtVarnPlotItemDefaultsWidget;
class QtVarnPlotItemsModel;
class QtVarnSignalPlot;
class QtVarnSsbMonitor;
struct QtVarnPlotItemDefaults;

namespace zynplot {
class SsbInterface;
}

class QtVarn : public QWidget {
  Q_OBJECT
public:
  // A stop request the monitor worker has not taken by then is given up on.
  static constexpr int64_t kMonitorStopLimitMs = 2000;

  // ssb: the monitor's buffer interface; null takes the program's own.
  explicit QtVarn(QWidget* parent = nullptr, zynplot::SsbInterface* ssb = nullptr);
  ~QtVarn() override;

  QtVarnSignalPlot* signalPlot() const { return m_SignalPlot; }
  QtVarnDspPlot* dspPlot() const { return m_DspPlot; }
  QToolBar* plotItemToolBar() const { return m_ItemToolBar; }
  void on_F8_Pressed();
  void on_F9_Pressed();
  void on_F10_Pressed();

  // For the main window's wiring and for tests.
  QtVarnPlotItemsModel* model() const { return m_Model; }
  QTreeView* itemsView() const { return m_View; }
  QtVarnPlotItemDefaultsWidget* defaultsForm() const { return m_DefaultsForm; }
  QToolBar* toolRow() const { return m_ToolRow; }
  QSpinBox* targetCountBox() const { return m_TargetCnt; }
  QSpinBox* itemTargetCountBox() const { return m_ItemTargetCnt; }
  QToolButton* memMapButton() const { return m_MemMapBtn; }
  QToolButton* itemMemMapButton() const { return m_ItemMemMapBtn; }
  QToolButton* quickLinkButton() const { return m_QuickLinkBtn; }
  QToolButton* replotButton() const { return m_ReplotBtn; }
  QToolButton* clearButton() const { return m_ClearBtn; }
  QToolButton* itemClearButton() const { return m_ItemClearBtn; }
  QMenu* quickLinkMenu() const { return m_QuickLinkMenu; }
  QList<QAction*> quickLinkActions() const;
  QMenu* contextMenu() const { return m_ContextMenu; }
  QMenu* snapshotMenu() const { return m_SnapShotMenu; }
  QToolButton* snapshotButton() const { return m_SnapShotBtn; }
  QToolButton* refreshButton() const { return m_RefreshBtn; }
  InstantPopupCmBx* bufferComboBox() const { return m_BufferBox; }
  QSet<QString> knownBufferNames() const { return m_KnownBuffers; }
  bool clearPending() const { return m_ClearPending; }
  QThread* monitorThread() const { return m_MonitorThread; }
  QtVarnSsbMonitor* monitorWorker() const { return m_Monitor; }
  // The clock that bounds the wait for the monitor worker to stop.
  void setClock(zynmon::MonitorClock* clock) { m_Clock = clock; }

public slots:
  void clearOnFirstVirtualPlot();
  void onClearItemsTriggered();
  void onVirtualPlotItemConnected(QString ItemParameters);
  void onSsbPlotRequest(QSet<QString> PathSet);
  void onDefaultItemValuesChanged();
  void onCurveMouseOver(int CurveIndex);
  void onDSPModeChanged(QString DSP);
  void onPlotEnableComboBoxChanged(QString CurrentText);

private slots:
  void onSnapShotMenuTriggered(QAction* Action);
  void onSnapShotBtnClicked();
  void onSnapShotBtnToggled(bool checked);
  void onSharedMemMonStopped(bool stopped);
  void onAboutToDetachFromSSB();
  void onSsbAttached(QString BufferName);
  void onSSBListRefreshBtnClicked();
  void onSSBListRefreshed(QStringList SSBList);
  void onMemMapBtnToggled(bool checked);
  void onItemCellMouseOver(QModelIndex index);
  void onItemsSelectionChanged(const QItemSelection& selected);
  void onIndexDoubleClicked(QModelIndex index);
  void onReplotBtnClicked();
  void onPlotItemsViewContextMenuRequest(QPoint point);
  void onTargetPlotCntChanged(int value);
  void onQuickLinkMenuTriggered(QAction* action);
  void onQuickLinkBtnChecked(bool checked);
  void onPlotItemsViewContextMenuTriggered(QAction* action);
  void onRemoveSelectedTriggered();
  void onCopyFolderPathTriggered();
  void onCopyFullPathTriggered();
  void showPlotItemsView();
  void showSignalPlot();

signals:
  void AsyncSnapShotRequest(QString BufferName, bool RecordStartAlign, bool monitor);
  void ContSnapShotUpdateRequest(QString BufferName, bool RecordStartAlign, bool sync, bool monitor);
  void SafeToDetachFromSSB();

protected:
  void changeEvent(QEvent* event) override;

private:
  // A plot's curves made after their row was selected take the selection.
  void selectRowCurves(QtVarnPlot* plot);
  void buildToolRow();
  void buildItemToolBar();
  void buildView();
  void loadItemDefaults();
  void saveItemDefaults(const QtVarnPlotItemDefaults& d);
  void loadSettings();
  void saveSettings();
  void connectSignals();
  void retranslateUI();
  void copyPaths(bool folders);
  // Stop() until the worker reports stopped, bounded by kMonitorStopLimitMs.
  void stopMonitor();
  QString requestBufferName();
  void finishClearing();

  QtVarnPlotItemsModel* m_Model = nullptr;
  QtVarnPlotItemDefaultsWidget* m_DefaultsForm = nullptr;
  QLabel* m_ListLabel = nullptr;
  QTreeView* m_View = nullptr;
  QToolBar* m_ToolRow = nullptr;
  QToolBar* m_ItemToolBar = nullptr;
  QtVarnSignalPlot* m_SignalPlot = nullptr;
  QtVarnDspPlot* m_DspPlot = nullptr;
  // The plots wherever the window has put them, while they live: they go
  // before the items their workers read.
  QPointer<QWidget> m_PlotsAlive[2];
  QMenu* m_SnapShotMenu = nullptr;
  QActionGroup* m_SnapShotGroup = nullptr;
  QAction* m_AsyncSnapShotAction = nullptr;
  QAction* m_AsyncContSnapShotAction = nullptr;
  QAction* m_SyncContUpdateAction = nullptr;
  QAction* m_AlignAction = nullptr;
  QAction* m_MonitorAction = nullptr;
  QMenu* m_QuickLinkMenu = nullptr;
  QActionGroup* m_QuickLinkGroup = nullptr;
  QAction* m_LinkIncrementAction = nullptr;
  QAction* m_LinkValueAction = nullptr;
  // Per link column (0, 2, 3, 4, 5, 6, 8, 9, 10, 11).
  QVector<QAction*> m_ColumnLinkActions;
  QMenu* m_ContextMenu = nullptr;
  QVector<QAction*> m_ContextActions;
  QToolButton* m_ReplotBtn = nullptr;
  QToolButton* m_SnapShotBtn = nullptr;
  QToolButton* m_RefreshBtn = nullptr;
  QSpinBox* m_TargetCnt = nullptr;
  QToolButton* m_MemMapBtn = nullptr;
  QToolButton* m_QuickLinkBtn = nullptr;
  CustomToolButton* m_DefaultsBtn = nullptr;
  QToolButton* m_ClearBtn = nullptr;
  QToolButton* m_ItemReplotBtn = nullptr;
  QSpinBox* m_ItemTargetCnt = nullptr;
  QToolButton* m_ItemMemMapBtn = nullptr;
  QToolButton* m_ItemClearBtn = nullptr;
  InstantPopupCmBx* m_BufferBox = nullptr;
  QSet<QString> m_KnownBuffers;
  bool m_FirstVirtualPlot = false;
  QPersistentModelIndex m_MouseOverIndex;
  QThread* m_MonitorThread = nullptr;
  QtVarnSsbMonitor* m_Monitor = nullptr;
  bool m_ClearPending = false;
  zynmon::MonitorClock* m_Clock = &zynmon::SystemClock();
};
