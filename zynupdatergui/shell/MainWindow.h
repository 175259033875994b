// The program's one window: the fixed panels in their docks, editor docks
// for text files, the menus, toolbars and window-wide shortcuts, and the
// status bar with the running job's elapsed time.
#pragma once

#include "shell/DockWidget.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QProcess>
#include <QTranslator>
#include <QVector>

class CustomMenu;
class FsExplorerWidget;
class CustomToolButton;
class EditorPanel;
class MonitorPanel;
class QtVarn;
class QtVarnDspPlot;
class QtVarnSignalPlot;
class QCheckBox;
class QLabel;
class QMimeData;
class QMovie;
class QTabBar;
class QTimer;
class QToolBar;
class QWidgetAction;
class UpdaterPanel;

class MainWindow : public QMainWindow, public DockStateHost {
  Q_OBJECT
public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  bool setDefaultLayout();
  void retranslateUi();
  QList<EditorPanel*> editorPanels() const;
  QByteArray saveDockState() override;
  QByteArray dockState() const override { return m_DockState; }
  // The window the program's panels reach: the first top-level MainWindow.
  static MainWindow* instance();
  // The About text's support and web lines; empty unless set.
  static QString supportLine();
  static QString webLine();
  // "<name> - (Build <version>)" with the name's first four letters in
  // capitals.
  static QString windowTitleFor(const QString& name, const QString& version);
  // "<days>:<hours>:<minutes>:<seconds>" of a span in seconds.
  static QString elapsedText(qint64 seconds);
  void applyStartupLayout();
  // The stop signal the program is ending on (0: none): main ends with it
  // once the window is gone.
  int endSignal() const { return m_EndSignal; }

signals:
  // The program may end now (main quits its loop): the updater asked to
  // stop on a signal has ended.
  void readyToEnd();

public slots:
  // A stop signal to the program: the console's updater is asked to stop
  // as Stop does, and the program ends once it has.
  void endOnSignal(int signal);
  void saveLayout();
  void loadLayout();
  void switchLayoutDirection();
  void setTabPosition();
  DockWidget* createDockWidget(QString FileName);
  DockWidget* createDockWidget(EditorPanel* ExtraEditor);
  void destroyDockWidget();
  void onVisibilityChanged(bool visible);
  void updateRecentFileActions();

private slots:
  void onPlotItemsListPopupBtnMenuShow();
  void onPlotItemsListPopupBtnMenuHide();
  void reversMonitorTabOrder();
  void onTabContextMenuRequested(const QPoint& pos);
  void onTabBarClicked(int index);
  void onTabCloseRequested(int index);
  void onCloseAllEditorsTriggered();
  DockWidget* findLargestDockWidget();
  DockWidget* findFocusedDockWidget();
  void onfocusChanged(QWidget* before, QWidget* now);
  void updateShowTitleBarsAct();
  void updateShowAllAct();
  void onCTRL_F_Pressed();
  void onCTRL_S_Pressed();
  void onCTRL_E_Pressed();
  void onCTRL_W_Pressed();
  void onCTRL_U_Pressed();
  void onCTRL_D_Pressed();
  void on_Slash_Pressed();
  void on_Question_Pressed();
  void on_K_Pressed();
  void on_J_Pressed();
  void on_F3_Pressed();
  void on_F4_Pressed();
  void on_F5_Pressed();
  void on_F8_Pressed();
  void on_F9_Pressed();
  void on_F10_Pressed();
  void onCTRL_P_Pressed();
  void saveLastUsedLayout();
  void switchLanguage(QAction* action);
  void openRecentFile();
  void openTextFiles(QStringList& FilePathList);
  void openFiles(QStringList& FileList);
  void redirectDrop(const QMimeData* mimeData, QPoint dropsite);
  void onOpenFileBtnClicked();
  void onMonitorFileLoaded(const QString& PreviousFilePath, const QString& CurrentFilePath);
  void onFileMenuTriggered(QAction* action);
  void CPStateChanged(QProcess::ProcessState newState);
  void ZynMonThreadChanged();
  void updateStatusText();
  void onAOTchkBoxToggled(bool checked);
  void ShowAboutDialog();
  void onRestoreLayoutMenuTriggered(QAction* action);
  void onStartupLayoutMenuTriggered(QAction* action);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  QMenu* createPopupMenu() override;

private:
  void createWidgets();
  void createPanels();
  void createActions();
  void createMenus();
  QMenu* createLayoutMenu();
  QMenu* createLanguageMenu();
  void closeAllDocks();
  void arrangeDefault();
  void resizePair(DockWidget* first, DockWidget* second, int firstWidth);
  void applyArrangement(int position);
  bool restoreLastUsedLayout();
  void saveDefaultLayout();
  void writeLayoutGroup(const QString& group);
  void createToolBar();
  void createStatusBar();
  void assembleWindow();
  void createPanelDocks();
  void setupMenuBar();
  void setupToolBars();
  void connectSignals();
  DockWidget* addEditorDock(EditorPanel* panel);
  DockWidget* newEditorDock(const QString& path, const QString& tabTarget);
  void openInEditorDock(const QString& path, const QString& tabTarget);
  QString openTabTarget();
  EditorPanel* focusedPanel();
  DockWidget* dockOfTab(QTabBar* bar, int index) const;
  QSize screenSize() const;

  QTranslator m_Translator;
  QTranslator m_QtTranslator;
  QString m_WindowTitle;
  UpdaterPanel* m_UpdaterPanel = nullptr;
  MonitorPanel* m_MonitorPanel = nullptr;
  EditorPanel* m_ConsolePanel = nullptr;
  QtVarn* m_QtVarn = nullptr;
  QtVarnSignalPlot* m_SignalPlot = nullptr;
  QtVarnDspPlot* m_DspPlot = nullptr;
  EditorPanel* m_StatusPanel = nullptr;
  QToolBar* m_MainToolBar = nullptr;
  QToolBar* m_MonitorToolBar = nullptr;
  QToolBar* m_UpdaterToolBar = nullptr;
  QToolBar* m_PlotItemToolBar = nullptr;
  QTimer* m_StatusTimer = nullptr;
  QString m_StatusText;
  DockWidget* m_UpdaterDock = nullptr;
  DockWidget* m_MonitorDock = nullptr;
  DockWidget* m_ConsoleDock = nullptr;
  DockWidget* m_QtVarnDock = nullptr;
  DockWidget* m_SignalPlotDock = nullptr;
  DockWidget* m_DspPlotDock = nullptr;
  QAction* m_OpenAct = nullptr;
  QAction* m_CloseAllEditorsAct = nullptr;
  QAction* m_ExitAct = nullptr;
  QAction* m_ShowTitleBarsAct = nullptr;
  QAction* m_ShowAllAct = nullptr;
  QAction* m_AboutAct = nullptr;
  QMenu* m_FileMenu = nullptr;
  QMenu* m_RecentFilesMenu = nullptr;
  QMenu* m_ViewMenu = nullptr;
  QMenu* m_LayoutMenu = nullptr;
  QMenu* m_LanguageMenu = nullptr;
  QMenu* m_HelpMenu = nullptr;
  CustomToolButton* m_OpenBtn = nullptr;
  FsExplorerWidget* m_FsExplorer = nullptr;
  CustomToolButton* m_PlotItemsListPopupBtn = nullptr;
  CustomMenu* m_PlotItemsListMenu = nullptr;
  QWidgetAction* m_PlotItemsListAct = nullptr;
  QCheckBox* m_AOTchkBox = nullptr;
  QLabel* m_TabToolTipLbl = nullptr;
  QLabel* m_BusyLabel = nullptr;
  QMovie* m_BusyMovie = nullptr;
  QList<EditorPanel*> m_ConsolePanels;
  QList<DockWidget*> m_PanelDocks;
  QList<DockWidget*> m_EditorDocks;
  QList<EditorPanel*> m_EditorPanels;
  QAction* m_RecentFileActs[8] = {};
  int m_RestoreLayoutIndex = 0;
  QMenu* m_RestoreLayoutMenu = nullptr;
  QMenu* m_StartupLayoutMenu = nullptr;
  QMenu* m_TabPositionMenu = nullptr;
  QAction* m_DefaultLayoutAct = nullptr;
  QAction* m_AdvancedLayoutAct = nullptr;
  QAction* m_DebugLayoutAct = nullptr;
  QAction* m_DataPlotLayoutAct = nullptr;
  QAction* m_StartupLayoutAct = nullptr;
  QAction* m_StartupDefaultAct = nullptr;
  QAction* m_StartupLastUsedAct = nullptr;
  QAction* m_SaveLayoutAct = nullptr;
  QAction* m_LoadLayoutAct = nullptr;
  QByteArray m_StartupState;
  QByteArray m_StartupGeometry;
  QList<QTabBar*> m_TabBars;
  bool m_TabBarsWired = false;
  QByteArray m_DockState;
  // The window's size before it was last made smaller, and its dock
  // arrangement then; empty once it is that large again.
  QSize m_FullSize;
  QByteArray m_FullState;
  QStringList m_FullPlaces;
  QStringList dockPlaces() const;
  void sayCutRun();
  // The close (or the end on a signal) waits for the console's updater,
  // asked to stop, to end.
  bool m_CloseWhenStopped = false;
  int m_EndSignal = 0;
  static int s_EditorCount;
  friend class MainWindowTest;
  friend class OpenFilesTest;
  friend class LayoutsTest;
  friend class FsExplorerWidget;
  friend class FsExplorerTest;
};
