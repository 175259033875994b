// The firmware front end's widget: the task list under its toolbar, the
// console whose child process runs every zynupdater command one at a time,
// and the console toolbar with the device selectors and command buttons.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QPersistentModelIndex>
#include <QProcess>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CustomToolButton;
class EditorPanel;
class InstantPopupCmBx;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QMimeData;
class QMovie;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TreeModel;

class UpdaterPanel : public QWidget {
  Q_OBJECT
public:
  enum CommandKind {
    ListDevices,
    Identify,
    ListDevicesDetailed,
    ShowMemoryLayout,
    ListImages,
    RebootImage,
    SetDefaultImage,
    SetCandidateImage,
    ConfirmCandidateImage,
    EraseImage,
    TestPrimary,
    TestSecondary,
    RunExternalApp,
    FirmwareTask,
    LegacyFirmwareTask,
    // The detailed listing that keeps each board's identity after a
    // refresh, and the one that checks it just before a write.
    ListSerials,
    VerifyDevice,
  };

  // How long a console process asked to stop may take before it is killed:
  // the updaters stop at the next whole page or block, which this bound
  // holds many times over.
  static constexpr int kStopMs = 30000;

  explicit UpdaterPanel(QWidget* parent = nullptr);

  EditorPanel* consolePanel() const { return m_ConsolePanel; }
  TreeModel* taskModel() const { return m_TaskModel; }
  QToolButton* refreshButton() const { return m_RefreshBtn; }
  QToolButton* eraseButton() const { return m_EraseBtn; }
  QToolBar* toolBar() const { return m_ToolBar; }
  void redirectDrop(const QMimeData* data);

  void echoCommand(const QStringList& arguments);
  QString findExternalTool(const QString& installedPath);
  bool prepareConsoleRun(EditorPanel* panel, const QString& tool);
  QStringList parseFirmwareFileName(const QString& FileName);
  void recordFinishedTask(int row);
  void readDeviceList(int exitCode);
  void sayTasksNotRun(const QPersistentModelIndex& failed);
  void enableToolBarWidgets();
  void disableImageWidgets();
  void disableTestWidgets();
  void disableDeviceWidgets();
  QList<QToolButton*> deviceButtons() const;
  bool isDeviceButton(QToolButton* button) const;
  bool deviceChosen() const;
  void showRunningIndicator(const QPersistentModelIndex& index);
  void hideRunningIndicator(const QPersistentModelIndex& index);
  void on_F5_Pressed() { onRunExtAppBtnClicked(); }

  // A stop asked of the console process that has not ended yet, and when.
  bool stopping() const { return m_StopRequested; }
  QDateTime stopAskedAt() const { return m_StopAskedAt; }
  // Whether the console process's last run ended, by a stop or a crash,
  // before its command was done; and the last lines it printed.
  bool lastRunCut() const { return m_LastRunCut; }
  QString lastOutputLines(int count) const;
  // What stopping the running command may leave on its board.
  QString stopConsequence() const;

  // The device list file zynupdater rewrites on every listing.
  static QString deviceListPath();
  // Whether a device text names a current-generation model (the erase
  // test, case-sensitive) or, ignoring case, a task's model.
  static bool namesCurrentGenModel(const QString& text, Qt::CaseSensitivity cs);

signals:
  void stopAsked();

public slots:
  void showTaskList();
  void showUpdaterEditor();
  void onItemCellMouseOver(QModelIndex index);
  void onIndexExpanded(QModelIndex index);
  void CPStateChanged(QProcess::ProcessState newState);
  void saveStartupOption();
  void onDeviceCmBxTextChanged(QString currentItem);
  void onFPGACmBxTextChanged(QString currentItem);
  void ConfirmRiskyOperation(QString message);
  void onRunThisItemTriggered();
  void onZYNUpdaterfinished(int exitCode, QProcess::ExitStatus exitStatus);
  void onStopBtnClicked();
  void onRunAllBtnClicked();
  void onRunItemRowTriggered(int row, EditorPanel* Panel);
  void onRunItemRowTriggered(int row);
  void runToolForTask(int row);
  void runFirmwareTask(int row, EditorPanel* Panel);
  void runFirmwareTask(int row);
  void onRunExtAppRequest(QString FilePath);
  void onRefreshBtnClicked();
  void onIdentifyBtnClicked();
  void onListDetailBtnClicked();
  void onMemLayoutBtnClicked();
  void onListImagesBtnClicked();
  void onRebootBtnClicked();
  void onSetDefaultBtnClicked();
  void onSetCandidateBtnClicked();
  void onConfirmCandidateBtnClicked();
  void onEraseBtnClicked();
  void onTestPrimaryBtnClicked();
  void onTestSecondaryBtnClicked();
  void onRunExtAppBtnClicked();
  void onTaskListContextMenuRequest(QPoint point);
  void addNewTask();
  void onPublicAddBtnClicked();
  void onReuseItemTriggered();
  void onMoveUpTriggered();
  void onMoveDownTriggered();
  void onCopyPathsTriggered();
  void onExplorePathTriggered();
  void onRemoveItemsTriggered();
  void onClearItemsTriggered();

protected:
  friend class UpdaterPanelTest;
  friend class TaskActionsTest;
  void changeEvent(QEvent* event) override;

private:
  struct DeviceCommand;
  static const DeviceCommand* commandOf(int kind);
  void connectSignals();
  void showAbusiveUsageMessage();
  void resolveCopiedTask(int row);
  void splitMovableRows(bool up, QList<int>& movable, QList<int>& fixed) const;
  void reselectRows(const QList<int>& rows);
  void removeTopLevelRows(QList<int> rows);
  void retranslateUi();
  void loadStartupOption();
  void append(const QString& text);
  void appendLine(const QString& text);
  void startDeviceCommand(int kind);
  void startCommand(int kind, const QStringList& arguments, const QString& program);
  void undoBusyState(int kind, bool stopped);
  void undoPendingCommands();
  void onStopTimeout();
  void resetPublicRunAllBtn();
  void onProcessError(QProcess::ProcessError error);
  void failRunningTask();
  QString deviceArgument() const;
  unsigned selectedDeviceNumber() const;
  QProcess* process() const;
  QMap<QString, QString> identities(const QString& listing) const;
  bool taskNamesDevice(int row);
  bool startChecked(int kind, const QStringList& arguments, const QString& deviceText);
  void finishCheck(bool stopped);

  // A write waiting for its board's identity check.
  struct PendingWrite {
    int kind = -1;
    QStringList arguments;
    QString deviceText;
    QString identity;
  };
  PendingWrite m_PendingWrite;
  bool m_Collecting = false;
  QString m_Listing;
  // The identity (serial, else the device line) of each device line of the
  // last listing, by its text.
  QMap<QString, QString> m_Identities;

  QTreeView* m_TaskView = nullptr;
  TreeModel* m_TaskModel = nullptr;
  QMovie* m_LoadingMovie = nullptr;
  EditorPanel* m_ConsolePanel = nullptr;
  QStringList m_LastArguments;
  int m_NofDevices = 0;
  QString m_ToolName;
  QString m_ToolPath;
  QVector<int> m_PendingCommands;
  // A stop asked of the console process (SIGTERM): it ends on its own, or
  // is killed when m_StopTimer runs out (m_StopKilled).
  bool m_StopRequested = false;
  bool m_StopKilled = false;
  QTimer* m_StopTimer = nullptr;
  QDateTime m_StopAskedAt;
  bool m_LastRunCut = false;
  // The end of the running (or last) console process's output, progress
  // redraws applied.
  QString m_RunTail;
  QList<QPersistentModelIndex> m_RunningTasks;
  bool m_RunAllActive = false;

  QToolBar* m_TaskToolBar = nullptr;
  QToolBar* m_ToolBar = nullptr;
  QToolButton *m_RunAllBtn = nullptr, *m_AddTaskBtn = nullptr, *m_ReuseBtn = nullptr, *m_MoveUpBtn = nullptr,
              *m_MoveDownBtn = nullptr, *m_CopyPathsBtn = nullptr, *m_ExplorePathBtn = nullptr, *m_RemoveBtn = nullptr,
              *m_ClearBtn = nullptr;
  QCheckBox* m_TaskI2CChkBx = nullptr;
  QLabel* m_TaskListLabel = nullptr;
  QAction *m_RunThisAct = nullptr, *m_ReuseAct = nullptr, *m_MoveUpAct = nullptr, *m_MoveDownAct = nullptr,
          *m_CopyPathsAct = nullptr, *m_ExplorePathAct = nullptr, *m_RemoveAct = nullptr, *m_ClearAct = nullptr;
  QMenu* m_TaskListMenu = nullptr;
  QMenu* m_ToolPathMenu = nullptr;
  CustomToolButton* m_ToolPathBtn = nullptr;
  QComboBox* m_UpdaterPathCmBx = nullptr;
  QToolButton *m_PublicAddBtn = nullptr, *m_PublicRunAllBtn = nullptr;
  QToolButton *m_RefreshBtn = nullptr, *m_ListDetailBtn = nullptr, *m_IdentifyBtn = nullptr, *m_MemLayoutBtn = nullptr,
              *m_ListImagesBtn = nullptr, *m_RebootBtn = nullptr, *m_SetDefaultBtn = nullptr,
              *m_SetCandidateBtn = nullptr, *m_ConfirmCandidateBtn = nullptr, *m_EraseBtn = nullptr,
              *m_TestPrimaryBtn = nullptr, *m_TestSecondaryBtn = nullptr, *m_RunExtAppBtn = nullptr,
              *m_StopBtn = nullptr;
  InstantPopupCmBx *m_DeviceCmBx = nullptr, *m_FPGACmBx = nullptr, *m_ImageCmBx = nullptr;
  QCheckBox* m_I2CChkBx = nullptr;
  QComboBox* m_ExtAppPathCmBx = nullptr;
};
