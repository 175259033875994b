#include "shell/MainWindow.h"

#include "console/Editor.h"
#include "console/EditorPanel.h"
#include "monitor/MonitorPanel.h"
#include "monitor/ZynMon.h"
#include "shell/CustomToolButton.h"
#include "shell/FsExplorerWidget.h"
#include "plot/QtVarnPlotItemsModel.h"
#include "plottool/QtVarn.h"
#include "plots/QtVarnDspPlot.h"
#include "plots/QtVarnSignalPlot.h"
#include "shell/ProgramSettings.h"
#include "shell/QTimeSpan.h"
#include "updater/TreeModel.h"
#include "updater/UpdaterPanel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidgetAction>
#include <fftw3.h>
#include <cstdio>
#include <qwt_global.h>
#include <qwt_plot.h>

int MainWindow::s_EditorCount = 0;

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  QApplication::installTranslator(&m_Translator);
  setWindowIcon(QIcon(QStringLiteral(":/Images/KRVX.ico")));
  setAttribute(Qt::WA_AlwaysShowToolTips);
  m_StatusPanel = nullptr;
  setAcceptDrops(true);
  setAttribute(Qt::WA_MouseTracking);
  createWidgets();
  assembleWindow();
  connectSignals();
  qApp->installEventFilter(this);
  m_WindowTitle = windowTitleFor(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
  setWindowTitle(m_WindowTitle);
  retranslateUi();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // No signal may reach a window half torn down: its docks and panels die
  // in the base destructor, and hiding them signals the window.
  disconnect(qApp, nullptr, this, nullptr);
  for (QObject* child : findChildren<QObject*>())
    disconnect(child, nullptr, this, nullptr);
}

MainWindow* MainWindow::instance() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<MainWindow*>(w))
      return window;
  return nullptr;
}

QString MainWindow::windowTitleFor(const QString& name, const QString& version) {
  QString padded = name.leftJustified(4, QLatin1Char(' '));
  return padded.left(4).toUpper() + padded.mid(4) + QStringLiteral(" - (Build ") + version + QLatin1Char(')');
}

QString MainWindow::elapsedText(qint64 seconds) {
  const QTimeSpan span = QTimeSpan::OneSecond * double(seconds);
  const auto whole = [&](QTimeSpan::Unit unit) { return quint64(span.toUnit(unit)); };
  return QStringLiteral("%1:%2:%3:%4")
      .arg(whole(QTimeSpan::Day))
      .arg(whole(QTimeSpan::Hour) % 24)
      .arg(whole(QTimeSpan::Minute) % 60)
      .arg(whole(QTimeSpan::Second) % 60);
}

QString MainWindow::supportLine() { return ProgramSettings().value(QStringLiteral("About/SupportLine")).toString(); }
QString MainWindow::webLine() { return ProgramSettings().value(QStringLiteral("About/WebLine")).toString(); }

QSize MainWindow::screenSize() const {
  const QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  const QRect g = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
  return QSize(g.right() - g.left() + 1, g.bottom() - g.top() + 1);
}

// ------------------------------------------------------------ building ---

void MainWindow::createWidgets() {
  createPanels();
  createActions();
  createMenus();
  createToolBar();
  createStatusBar();
  m_TabToolTipLbl = new QLabel(this);
  m_TabToolTipLbl->setWindowFlags(Qt::ToolTip);
  m_TabToolTipLbl->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_TabToolTipLbl->setLineWidth(1);
  m_TabToolTipLbl->hide();
}

void MainWindow::createPanels() {
  const QSize most = screenSize();
  m_MonitorPanel = new MonitorPanel(QStringLiteral("zynupdater"), this);
  m_MonitorPanel->setMaximumSize(most);
  m_UpdaterPanel = new UpdaterPanel(this);
  m_UpdaterPanel->setMaximumSize(most);
  m_ConsolePanel = m_UpdaterPanel->consolePanel();
  m_ConsolePanel->setMaximumSize(most);
  m_QtVarn = new QtVarn(this);
  m_QtVarn->setMaximumSize(most);
  m_SignalPlot = m_QtVarn->signalPlot();
  m_SignalPlot->setMaximumSize(most);
  m_DspPlot = m_QtVarn->dspPlot();
  m_DspPlot->setMaximumSize(most);
  m_ConsolePanels = {m_MonitorPanel, m_ConsolePanel};
}

void MainWindow::createActions() {
  m_OpenAct = new QAction(QIcon(QStringLiteral("://Images/folder.png")), QStringLiteral("Open..."), this);
  m_CloseAllEditorsAct = new QAction(QStringLiteral("Close All Editors"), this);
  m_ExitAct = new QAction(QIcon(QStringLiteral("://Images/exit.png")), QStringLiteral("Exit"), this);
  m_ShowAllAct = new QAction(QStringLiteral("Show All"), this);
  m_ShowAllAct->setCheckable(true);
  m_ShowTitleBarsAct = new QAction(QStringLiteral("Show Title Bars"), this);
  m_ShowTitleBarsAct->setCheckable(true);
  m_AboutAct = new QAction(QStringLiteral("About ZYNUpdaterGUI"), this);
  for (QAction*& act : m_RecentFileActs) {
    act = new QAction(this);
    act->setVisible(false);
    connect(act, &QAction::triggered, this, &MainWindow::openRecentFile);
  }
}

void MainWindow::createMenus() {
  m_FileMenu = new QMenu(QStringLiteral("File"), this);
  m_RecentFilesMenu = new QMenu(QStringLiteral("Recent Files"), this);
  m_LayoutMenu = createLayoutMenu();
  m_HelpMenu = new QMenu(QStringLiteral("Help"), this);
  m_ViewMenu = new QMenu(QStringLiteral("View"), this);
  m_LanguageMenu = createLanguageMenu();
}

// One entry per catalogue compiled into the program, named in its own
// language; English, the language the program is written in, is chosen.
QMenu* MainWindow::createLanguageMenu() {
  auto* menu = new QMenu(QStringLiteral("Language"), this);
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  const QStringList files = QDir(QStringLiteral(":/languages")).entryList({QStringLiteral("*.qm")}, QDir::Files);
  int i = 0;
  for (const QString& file : files) {
    const QString locale = file.left(file.size() - 3);
    QTranslator catalogue;
    if (!catalogue.load(QStringLiteral(":/languages/") + file))
      continue;
    const QString name = catalogue.translate("MainWindow", "English");
    auto* action = new QAction(QStringLiteral("&%1 %2").arg(++i).arg(name.isEmpty() ? locale : name), menu);
    action->setCheckable(true);
    action->setData(locale);
    action->setChecked(name == QLatin1String("English"));
    group->addAction(action);
    menu->addAction(action);
  }
  connect(group, &QActionGroup::triggered, this, &MainWindow::switchLanguage);
  return menu;
}

namespace {
// The toolkit names some of these languages otherwise.
QString ToolkitLocale(const QString& locale) {
  static const struct {
    const char* ours;
    const char* toolkit;
  } kNames[] = {{"ge", "de"}, {"jp", "ja"}, {"sv-se", "sv"}, {"zh-cn", "zh_CN"}, {"zh-tw", "zh_TW"}};
  for (const auto& n : kNames)
    if (locale == QLatin1String(n.ours))
      return QLatin1String(n.toolkit);
  return locale;
}
} // namespace

void MainWindow::switchLanguage(QAction* action) {
  if (action == nullptr)
    return;
  const QString locale = action->data().toString();
  // Installed again, so that every widget hears of the change.
  QApplication::removeTranslator(&m_QtTranslator);
  if (m_QtTranslator.load(QStringLiteral("qt_") + ToolkitLocale(locale),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&m_QtTranslator);
  QApplication::removeTranslator(&m_Translator);
  m_Translator.load(QStringLiteral(":/languages/") + locale + QStringLiteral(".qm"));
  QApplication::installTranslator(&m_Translator);
  retranslateUi();
}

void MainWindow::createToolBar() {
  m_MainToolBar = new QToolBar(QStringLiteral("Main Toolbar"), this);
  m_OpenBtn = new CustomToolButton(m_MainToolBar);
}

void MainWindow::createStatusBar() {
  m_StatusTimer = new QTimer(this);
  connect(m_StatusTimer, &QTimer::timeout, this, &MainWindow::updateStatusText);
  m_StatusTimer->start(1000);
  m_StatusText = tr("Status: Idle ");
  statusBar()->showMessage(m_StatusText + QStringLiteral("0:0:0:0"), 0);
  m_AOTchkBox = new QCheckBox(tr("Always on top"), this);
  m_AOTchkBox->setLayoutDirection(Qt::RightToLeft);
  statusBar()->addPermanentWidget(m_AOTchkBox, 0);
}

void MainWindow::assembleWindow() {
  createPanelDocks();
  setupMenuBar();
  setupToolBars();
}

void MainWindow::setupMenuBar() {
  for (QAction* act : m_RecentFileActs)
    m_RecentFilesMenu->addAction(act);
  updateRecentFileActions();
  m_FileMenu->addAction(m_OpenAct);
  m_FileMenu->addMenu(m_RecentFilesMenu);
  m_FileMenu->addSeparator();
  m_FileMenu->addAction(m_CloseAllEditorsAct);
  m_FileMenu->addSeparator();
  m_FileMenu->addAction(m_ExitAct);
  m_HelpMenu->addAction(m_AboutAct);
  for (QMenu* menu : {m_FileMenu, m_ViewMenu, m_LayoutMenu, m_LanguageMenu, m_HelpMenu})
    menuBar()->addMenu(menu);

  m_ViewMenu->addSeparator();
  m_ViewMenu->addAction(m_ShowTitleBarsAct);
  m_ViewMenu->addSeparator();
  for (DockWidget* dock : findChildren<DockWidget*>())
    connect(m_ShowTitleBarsAct, &QAction::triggered, dock->showTitleBarAction(), &QAction::triggered);
  connect(m_ViewMenu, &QMenu::aboutToShow, this, &MainWindow::updateShowTitleBarsAct);

  m_ViewMenu->addSeparator();
  for (QToolBar* bar : findChildren<QToolBar*>())
    if (!bar->toggleViewAction()->text().isEmpty())
      m_ViewMenu->addAction(bar->toggleViewAction());
  m_ViewMenu->addSeparator();
  m_ViewMenu->addAction(m_ShowAllAct);
  m_ShowAllAct->setChecked(true);
  for (QAction* act : m_ViewMenu->actions()) {
    if (act == m_ShowAllAct || act->text().isEmpty())
      continue;
    connect(m_ShowAllAct, &QAction::triggered, act, &QAction::triggered);
    connect(act, &QAction::toggled, this, &MainWindow::updateShowAllAct);
  }
}

void MainWindow::setupToolBars() {
  addToolBar(m_MainToolBar);
  m_MainToolBar->setObjectName(QStringLiteral("Main Toolbar"));
  m_MainToolBar->setIconSize(QSize(16, 16));

  m_FsExplorer = new FsExplorerWidget(this);
  m_FsExplorer->setObjectName(QStringLiteral("FsExplorerWidget"));
  auto* explorerAct = new QWidgetAction(this);
  explorerAct->setDefaultWidget(m_FsExplorer);
  auto* explorerMenu = new QMenu(this);
  explorerMenu->addAction(explorerAct);
  m_OpenBtn->setIcon(QIcon(QStringLiteral("://Images/folder.png")));
  m_OpenBtn->setPopupMode(QToolButton::InstantPopup);
  m_OpenBtn->setMenu(explorerMenu);
  m_OpenBtn->setFixedWidth(34);
  m_OpenBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_MainToolBar->addWidget(m_OpenBtn);

  m_MonitorToolBar = m_MonitorPanel->toolBar();
  m_MonitorToolBar->setVisible(true);
  addToolBar(m_MonitorToolBar);

  m_PlotItemToolBar = m_QtVarn->plotItemToolBar();
  m_PlotItemToolBar->setVisible(true);
  m_PlotItemsListPopupBtn = new CustomToolButton(this);
  m_PlotItemsListPopupBtn->setIcon(QIcon(QStringLiteral("://Images/drop-down-list.png")));
  m_PlotItemsListPopupBtn->setPopupMode(QToolButton::InstantPopup);
  m_PlotItemsListPopupBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_PlotItemsListPopupBtn->setFixedWidth(34);
  m_PlotItemsListAct = new QWidgetAction(this);
  m_PlotItemsListMenu = new CustomMenu(this);
  m_PlotItemsListPopupBtn->setMenu(m_PlotItemsListMenu);
  QAction* first = m_PlotItemToolBar->actionAt(8, 8);
  QAction* separator = first ? m_PlotItemToolBar->insertSeparator(first) : m_PlotItemToolBar->addSeparator();
  m_PlotItemToolBar->insertWidget(separator, m_PlotItemsListPopupBtn);
  addToolBar(m_PlotItemToolBar);

  m_UpdaterToolBar = m_UpdaterPanel->toolBar();
  m_UpdaterToolBar->setVisible(true);
  m_BusyMovie = new QMovie(QStringLiteral("://Images/loading.gif"), QByteArray(), this);
  m_BusyMovie->setObjectName(QStringLiteral("BusyMovie"));
  m_BusyLabel = new QLabel(m_UpdaterToolBar);
  m_BusyLabel->setObjectName(QStringLiteral("BusyLabel"));
  m_BusyLabel->setFixedWidth(18);
  m_UpdaterToolBar->addWidget(m_BusyLabel);
  addToolBar(m_UpdaterToolBar);
}

void MainWindow::connectSignals() {
  connect(m_AboutAct, &QAction::triggered, this, &MainWindow::ShowAboutDialog);
  connect(m_UpdaterPanel->taskModel(), &TreeModel::UnsupportedFilesDropped, this, &MainWindow::openFiles);
  connect(m_OpenAct, &QAction::triggered, this, &MainWindow::onOpenFileBtnClicked);
  connect(m_FsExplorer, &FsExplorerWidget::PlotRequest, m_QtVarn->model(), &QtVarnPlotItemsModel::AppendRows);
  connect(m_FsExplorer, &FsExplorerWidget::TaskQueueRequest, m_UpdaterPanel->taskModel(), &TreeModel::AppendRows);
  connect(m_FsExplorer, &FsExplorerWidget::OpenTextRequest, this, &MainWindow::openTextFiles);
  connect(m_FsExplorer, &FsExplorerWidget::RunExtApp, m_UpdaterPanel, &UpdaterPanel::onRunExtAppRequest);
  connect(m_CloseAllEditorsAct, &QAction::triggered, this, &MainWindow::onCloseAllEditorsTriggered);
  connect(m_ConsolePanel->editor()->process(), &QProcess::stateChanged, this, &MainWindow::CPStateChanged);
  // After the panel's own completion, which shows how the updater ended.
  connect(
      m_ConsolePanel->editor()->process(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
      [this] {
        if (m_EndSignal == 0 && !m_CloseWhenStopped)
          return;
        if (m_UpdaterPanel->lastRunCut())
          sayCutRun();
        if (m_EndSignal != 0)
          emit readyToEnd();
        else
          close();
      },
      Qt::QueuedConnection);
  connect(m_UpdaterPanel, &UpdaterPanel::stopAsked, this, &MainWindow::updateStatusText);
  connect(m_MonitorPanel->editor()->process(), &QProcess::stateChanged, this, &MainWindow::CPStateChanged);
  connect(m_MonitorPanel->editor()->monitorThread(), &QThread::started, this, &MainWindow::ZynMonThreadChanged);
  connect(m_MonitorPanel->editor()->monitorThread(), &QThread::finished, this, &MainWindow::ZynMonThreadChanged);
  connect(m_MonitorPanel, &EditorPanel::FileLoaded, this, &MainWindow::onMonitorFileLoaded);
  connect(m_MonitorPanel->editor(), &QPlainTextEdit::textChanged, m_MonitorDock, &DockWidget::setTabModified);
  connect(m_ConsolePanel->editor(), &QPlainTextEdit::textChanged, m_ConsoleDock, &DockWidget::setTabModified);
  connect(m_AOTchkBox, &QCheckBox::toggled, this, &MainWindow::onAOTchkBoxToggled);
  connect(m_FileMenu, &QMenu::triggered, this, &MainWindow::onFileMenuTriggered);

  const struct {
    QKeySequence key;
    void (MainWindow::*slot)();
  } keys[] = {{Qt::CTRL + Qt::Key_F, &MainWindow::onCTRL_F_Pressed}, {Qt::CTRL + Qt::Key_S, &MainWindow::onCTRL_S_Pressed},
              {Qt::CTRL + Qt::Key_E, &MainWindow::onCTRL_E_Pressed}, {Qt::CTRL + Qt::Key_W, &MainWindow::onCTRL_W_Pressed},
              {Qt::CTRL + Qt::Key_U, &MainWindow::onCTRL_U_Pressed}, {Qt::CTRL + Qt::Key_D, &MainWindow::onCTRL_D_Pressed},
              {QKeySequence(QStringLiteral("/")), &MainWindow::on_Slash_Pressed},
              {QKeySequence(QStringLiteral("?")), &MainWindow::on_Question_Pressed},
              {Qt::Key_K, &MainWindow::on_K_Pressed},
              {Qt::Key_J, &MainWindow::on_J_Pressed},
              {Qt::Key_F3, &MainWindow::on_F3_Pressed},
              {Qt::Key_F4, &MainWindow::on_F4_Pressed},
              {Qt::Key_F5, &MainWindow::on_F5_Pressed},
              {Qt::Key_F8, &MainWindow::on_F8_Pressed},
              {Qt::Key_F9, &MainWindow::on_F9_Pressed},
              {Qt::Key_F10, &MainWindow::on_F10_Pressed},
              {Qt::CTRL + Qt::Key_P, &MainWindow::onCTRL_P_Pressed}};
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, k.slot);
  }

  connect(qApp, &QApplication::focusChanged, this, &MainWindow::onfocusChanged);
  ZynMon* monitor = m_MonitorPanel->editor()->zynMon();
  connect(monitor, &ZynMon::firstClientConnected, m_QtVarn, &QtVarn::clearOnFirstVirtualPlot);
  connect(monitor, &ZynMon::VirtualPlotItemConnected, m_QtVarn, &QtVarn::onVirtualPlotItemConnected);
  connect(m_PlotItemsListMenu, &QMenu::aboutToShow, this, &MainWindow::onPlotItemsListPopupBtnMenuShow);
  connect(m_QtVarnDock, &QDockWidget::visibilityChanged, this, &MainWindow::onPlotItemsListPopupBtnMenuShow);
  connect(m_PlotItemsListMenu, &QMenu::aboutToHide, this, &MainWindow::onPlotItemsListPopupBtnMenuHide);
}

void MainWindow::retranslateUi() {
  m_OpenBtn->setToolTip(tr("Open Text or Firmware file"));
  m_PlotItemsListPopupBtn->setToolTip(tr("Show Plot Item List as popup\n(If not already visible)"));
  m_FileMenu->setTitle(tr("File"));
  m_OpenAct->setText(tr("Open..."));
  m_RecentFilesMenu->setTitle(tr("Recent Files"));
  m_CloseAllEditorsAct->setText(tr("Close All Editors"));
  m_ExitAct->setText(tr("E&xit"));
  m_ViewMenu->setTitle(tr("View"));
  m_ShowTitleBarsAct->setText(tr("Show Title Bars"));
  m_ShowAllAct->setText(tr("Show All"));
  m_LayoutMenu->setTitle(tr("Layout"));
  m_LanguageMenu->setTitle(tr("Language"));
  m_HelpMenu->setTitle(tr("Help"));
  m_AboutAct->setText(tr("About ") + QCoreApplication::applicationName());
}

// ------------------------------------------------------------- layout ---

void MainWindow::switchLayoutDirection() {
  QApplication::setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
}

// ------------------------------------------------------------- status ---

void MainWindow::updateStatusText() {
  if (m_UpdaterPanel->stopping()) {
    const QString program = QFileInfo(m_ConsolePanel->editor()->process()->program()).fileName();
    statusBar()->showMessage(
        tr("Waiting for %1 to stop... ").arg(program) +
            elapsedText(m_UpdaterPanel->stopAskedAt().secsTo(QDateTime::currentDateTime())),
        0);
    return;
  }
  if (!m_StatusPanel) {
    statusBar()->showMessage(QString(), 0);
    return;
  }
  m_StatusText = m_StatusPanel->statusText();
  const QDateTime start = m_StatusPanel->startTime();
  if (start.isNull() || !start.isValid()) {
    statusBar()->showMessage(QString(), 0);
    return;
  }
  statusBar()->showMessage(m_StatusText + elapsedText(start.secsTo(QDateTime::currentDateTime())), 0);
}

void MainWindow::CPStateChanged(QProcess::ProcessState) {
  m_StatusPanel = m_ConsolePanel;
  updateStatusText();
}

void MainWindow::ZynMonThreadChanged() {
  m_StatusPanel = m_MonitorPanel;
  updateStatusText();
}

// ------------------------------------------------------ window actions ---

void MainWindow::onAOTchkBoxToggled(bool checked) {
  setWindowFlags(checked ? Qt::WindowStaysOnTopHint : Qt::Window);
  show();
}

void MainWindow::onFileMenuTriggered(QAction* action) {
  if (action == m_ExitAct)
    close();
}

QMenu* MainWindow::createPopupMenu() {
  QMenu* menu = QMainWindow::createPopupMenu();
  if (!menu)
    menu = new QMenu(this);
  menu->addSeparator();
  menu->addAction(m_ShowAllAct);
  return menu;
}

// The running updater is asked to stop, as Stop does, and the window closes
// once it has ended: a write stops at a whole page and says what it left.
void MainWindow::closeEvent(QCloseEvent* event) {
  QProcess* process = m_ConsolePanel->editor()->process();
  if (process->state() != QProcess::NotRunning) {
    if (!m_CloseWhenStopped) {
      const QMessageBox::StandardButton answer =
          QMessageBox::warning(this, QStringLiteral("Child process still running!"),
                               tr("Child process:\n\n") + process->program() +
                                   tr("\n\nis currently still running!\n\n%1\n\nTerminate this process and quit?")
                                       .arg(m_UpdaterPanel->stopConsequence()),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
      if (answer != QMessageBox::Yes || process->state() == QProcess::NotRunning) {
        event->ignore();
        if (answer == QMessageBox::Yes)
          QTimer::singleShot(0, this, &QWidget::close); // it ended while asked
        return;
      }
      m_CloseWhenStopped = true;
      m_UpdaterPanel->onStopBtnClicked();
    }
    event->ignore();
    return;
  }
  onCloseAllEditorsTriggered();
  saveLastUsedLayout();
  QMainWindow::closeEvent(event);
}

// A run the window's end cut short: its last words (the updater's stop
// lines and the way back) and its console log outlive the window.
void MainWindow::sayCutRun() {
  m_ConsolePanel->setAutoRemoveFile(false);
  m_ConsolePanel->flushLog();
  const QString path = m_ConsolePanel->editor()->filePath();
  const QString program = QFileInfo(m_ConsolePanel->editor()->process()->program()).fileName();
  const QString last = m_UpdaterPanel->lastOutputLines(8);
  QString text = tr("%1 ended before its command was done.").arg(program);
  text += last.isEmpty() ? tr("\n\nIt printed nothing.") : tr("\n\nIts last lines:\n\n%1").arg(last);
  text += path.isEmpty() ? tr("\n\nNo console log was kept.") : tr("\n\nThe console log is kept in:\n%1").arg(path);
  if (m_EndSignal != 0) {
    // Ended by a signal: no one may be there to answer a box.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    return;
  }
  QMessageBox box(QMessageBox::Warning, tr("Child process stopped"), text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("CutRunBox"));
  box.exec();
}

void MainWindow::endOnSignal(int signal) {
  if (m_EndSignal != 0)
    return; // already ending
  m_EndSignal = signal;
  if (m_ConsolePanel->editor()->process()->state() == QProcess::NotRunning)
    emit readyToEnd();
  else
    m_UpdaterPanel->onStopBtnClicked();
}

void MainWindow::ShowAboutDialog() {
  QDialog dialog(this);
  dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
  const QString name = QCoreApplication::applicationName();
  dialog.setWindowTitle(QStringLiteral("About %1").arg(name));
  auto* row = new QHBoxLayout(&dialog);
  auto* icon = new QLabel(&dialog);
  icon->setPixmap(QPixmap(QStringLiteral("://Images/KRVX.ico")));
  row->addWidget(icon);
  auto* column = new QVBoxLayout;
  row->addLayout(column);
  auto* text = new QLabel(&dialog);
  text->setObjectName(QStringLiteral("AboutText"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  text->setOpenExternalLinks(true);
  text->setTextFormat(Qt::RichText);
  // The versions the program was built with, not fixed texts.
  const QString fftw = QString::fromLatin1(fftw_version).section(QLatin1Char('-'), 1);
  QString templ = tr("<b>%1 - Beta %2-bits (Build %3)</b><br><br>Based on Qt %4, Qwt %5 and FFTW %6 <br><br>"
                     "Build on %7 %8.<br><br>");
  templ += tr("%1 is a stand-alone graphical user interface that unifies the command-line tools used to "
              "maintain and debug ZYN devices.<br><br>");
  templ += tr("In order to access the underlying functionalities of the different commandline tools, these "
              "tools<br>must either be installed in the default location on the system, or present under the same "
              "directory<br>as this graphical user interface<br><br>");
  for (const QString& line : {supportLine(), webLine()})
    if (!line.isEmpty())
      templ += line.toHtmlEscaped() + QStringLiteral("<br>");
  text->setText(templ.arg(name)
                    .arg(QSysInfo::WordSize)
                    .arg(QCoreApplication::applicationVersion())
                    .arg(QStringLiteral(QT_VERSION_STR), QStringLiteral(QWT_VERSION_STR), fftw,
                         QStringLiteral(__DATE__).simplified(), QStringLiteral(__TIME__)));
  column->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, &dialog, &QDialog::accept);
  column->addWidget(buttons);
  row->setSizeConstraint(QLayout::SetFixedSize);
  dialog.exec();
}
