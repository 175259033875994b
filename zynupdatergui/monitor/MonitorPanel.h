// The trace monitor's console panel: starts and stops the built-in monitor
// or zynupdater's external one, keeps its log file and the options.
#pragma once

#include "console/EditorPanel.h"

#include <QProcess>
#include <QWidgetAction>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSpinBox;
class QTimer;
class QToolBar;
class QToolButton;

class SpinBoxMenuAction : public QWidgetAction {
  Q_OBJECT
public:
  explicit SpinBoxMenuAction(const QString& text);
  QSpinBox* spinBox() const { return m_SpinBox; }
  QLabel* label() const { return m_Label; }
  void setLabelText(const QString& text);

private:
  QLabel* m_Label;
  QSpinBox* m_SpinBox;
};

class MonitorPanel : public EditorPanel {
  Q_OBJECT
public:
  // How long a stopped external monitor may take to end before it is killed.
  static constexpr int kExternalStopMs = 30000;

  MonitorPanel(const QString& name, QWidget* parent = nullptr);
  ~MonitorPanel() override;

  QToolBar* toolBar() const { return m_MonitorToolBar; }
  void pruneLogCache(const QString& path);
  // This program's own log names only: a firmware bundle may share the suffix.
  static bool isOwnLogName(const QString& fileName);
  // The program's folder (logs, the local tool; empty: the executable's)
  // and the installed tool's folder; tests point both elsewhere.
  static QString& programFolder();
  static QString& installedFolder();

public slots:
  void onCopyTemplateBtnClicked();
  void onMonitorBtnToogled(bool checked);
  void CPStateChanged(QProcess::ProcessState newState);
  void ZynMonThreadChanged();
  void saveStartupOption();

protected:
  void changeEvent(QEvent* event) override;

private:
  void retranslateUi();
  void loadStartupOption();
  void connectSignals();
  bool chooseLogFile();
  void startBuiltIn();
  void setOptionsEnabled(bool enabled);
  bool monitorRunning() const;
  void startActivityIndicator();
  void stopActivityIndicator();
  QToolButton* makeMonitorButton();
  QToolButton* makeCopyButton();

  QString m_Name;
  QToolBar* m_MonitorToolBar;
  QAction* m_BuiltInAct;
  QAction* m_ExternalAct;
  QAction* m_AutostartAct;
  QAction* m_LastUsedAct;
  QActionGroup* m_MonitorGroup;
  QActionGroup* m_StartupGroup;
  QMenu* m_OptionsMenu;
  SpinBoxMenuAction* m_LogCacheCountAct;
  SpinBoxMenuAction* m_TraceLevelAct;
  SpinBoxMenuAction* m_TimeStampAct;
  SpinBoxMenuAction* m_DeviceMaskAct;
  QToolButton* m_MonitorBtn1;
  QToolButton* m_CopyBtn1;
  QToolButton* m_CopyBtn2;
  QToolButton* m_MonitorBtn2;
  // Ends an external monitor that ignored the stop command; the GUI runs on.
  QTimer* m_StopTimer;
  static QString ownFolder();
  friend class MonitorPanelTest;
};
