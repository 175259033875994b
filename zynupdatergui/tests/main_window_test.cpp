// The main window as main builds it, offscreen: identity, panels and their
// docks, the default arrangement, menus and toolbars, shortcuts that reach
// the focused panel only, the status text, closing with a running console
// process, the snapshot keys, and the editor docks with their tabs.
#include <console/Editor.h>
#include <console/EditorPanel.h>
#include <monitor/MonitorPanel.h>
#include <shell/CustomToolButton.h>
#include <shell/FramedWidget.h>
#include <shell/MainWindow.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnSignalPlot.h>
#include <plottool/QtVarn.h>
#include <shell/ProgramStart.h>
#include <updater/UpdaterPanel.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>
#include <QRegularExpression>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaType>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <qwt_plot.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Upper bound in milliseconds for waiting on child processes, focus and the window's end. The
// waits return as soon as their condition holds, so a large value costs time in a failing run
// only.
constexpr int kWaitMs = 30000;

// Answers the next modal dialog: a message box with the given button, any
// other dialog by closing it; what it saw is kept.
class Answerer : public QObject {
public:
  // Polling starts with construction, so make the object before the call that opens the dialog:
  // that call blocks, and the timer then fires inside the dialog's own event loop. Answering ends
  // when the object is destroyed.
  explicit Answerer(QMessageBox::StandardButton answer) : m_Answer(answer) {
    connect(&m_Timer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal)
        return;
      // Noted before the answer, which closes the dialog. One title per dialog is expected; a
      // dialog that stayed open would be noted again at the next tick.
      m_Titles << modal->windowTitle();
      // QMessageBox is itself a QDialog, so it is tested first; in the other branch it would be
      // accepted without any button being chosen.
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_Texts << box->text();
        // A box that only tells takes its one button.
        QAbstractButton* button = box->button(m_Answer);
        (button ? button : box->buttons().value(0))->click();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        // Any other dialog than the one with the AboutText label stores an empty string here, so
        // no earlier text is left over.
        m_Dialog = modal->findChild<QLabel*>(QStringLiteral("AboutText")) ? modal->findChild<QLabel*>("AboutText")->text()
                                                                           : QString();
        // SetFixedSize means that the user cannot resize the dialog. It is read before accept ends
        // the dialog.
        m_FixedSize = dialog->layout() && dialog->layout()->sizeConstraint() == QLayout::SetFixedSize;
        dialog->accept();
      }
    });
    m_Timer.start(10);
  }
  // Titles hold one entry per modal dialog, texts one per message box, so the two lists share an
  // index only while message boxes alone appear.
  QStringList m_Titles, m_Texts;
  QString m_Dialog;
  bool m_FixedSize = false;

private:
  QMessageBox::StandardButton m_Answer;
  QTimer m_Timer;
};

// Standard error into a file while one of these lives.
class CapturedStderr {
public:
  // Works on the file descriptor, not on the stream, so output that bypasses stdio lands in the
  // file too, as does that of children started meanwhile.
  explicit CapturedStderr(const QString& path) {
    // Text still buffered belongs to the old target and must leave before the descriptor changes.
    std::fflush(stderr);
    // dup2 closes whatever descriptor 2 refers to, so this duplicate is what the destructor can go
    // back to.
    m_Saved = ::dup(STDERR_FILENO);
    // O_CLOEXEC keeps this extra descriptor out of child processes. The copy that dup2 makes does
    // not carry the flag, so standard error itself is still inherited.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // If the file cannot be opened, standard error stays where it was, and the destructor's
    // restore changes nothing.
    if (fd >= 0) {
      ::dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
  }
  // Flushes into the file first, then puts the old target back. Read the file after this has run,
  // as stopSignalEndsTheUpdaterFirst does by closing the scope first.
  ~CapturedStderr() {
    std::fflush(stderr);
    ::dup2(m_Saved, STDERR_FILENO);
    ::close(m_Saved);
  }
  // A copy would restore and close the same saved descriptor a second time.
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

private:
  int m_Saved = -1;
};

// Separators become "|", so that one list comparison checks the entries, their order and their
// grouping: Open, Recent Files and a separator give three items, the last being "|".
QStringList texts(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions)
    out << (a->isSeparator() ? QStringLiteral("|") : a->text());
  return out;
}
} // namespace

// Qt Test calls init before and cleanup after each test and each data row, so every one gets a
// fresh window and folder. State of the process, such as the editor count, lives on between them,
// and the tests must allow for it.
class MainWindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir* m_Dir = nullptr;
  // Tests that delete the window early set this to null, which cleanup relies on to avoid deleting
  // it twice.
  MainWindow* m_Window = nullptr;

  QString message() const { return m_Window->statusBar()->currentMessage(); }
  bool visible(DockWidget* dock) const { return dock->isVisible(); }
  // Tabs the new dock onto the monitor's, so barOf gives the same tab bar for both. The tab tests
  // look up the monitor's tab in the editor's bar and depend on this.
  DockWidget* openEditor(const QString& name) {
    DockWidget* dock = m_Window->createDockWidget(name);
    m_Window->tabifyDockWidget(m_Window->m_MonitorDock, dock);
    dock->show();
    return dock;
  }
  // Focus may arrive later than the call. The key tests send their keys to
  // QApplication::focusWidget(), so without the wait a key could go to the widget that had the
  // focus before.
  void focusInto(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(widget->hasFocus(), kWaitMs);
  }
  // QMainWindow creates the tab bars of its dock groups itself and offers no access to them, so
  // they are searched among its children and matched through dockOfTab. The result is null for a
  // dock without a tab; ask again after docks were hidden, shown or regrouped, since the bar may
  // have changed.
  QTabBar* barOf(DockWidget* dock) const {
    for (QTabBar* bar : m_Window->findChildren<QTabBar*>())
      for (int i = 0; i < bar->count(); ++i)
        if (m_Window->dockOfTab(bar, i) == dock)
          return bar;
    return nullptr;
  }
  // The position in the list is the tab's index, which callers pass on to tabCloseRequested and
  // tabRect. A tab without a dock therefore stays in the list as a null entry.
  QList<DockWidget*> tabsOf(QTabBar* bar) const {
    QList<DockWidget*> out;
    for (int i = 0; i < bar->count(); ++i)
      out << m_Window->dockOfTab(bar, i);
    return out;
  }

private slots:
  // The effect is switched on first, so that identityAndPanels shows SetUpApplication switching it
  // off and not merely a platform where it was off anyway.
  void initTestCase() {
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, true);
    SetUpApplication();
  }
  void init() {
    m_Dir = new QTemporaryDir();
    QVERIFY(m_Dir->isValid());
    // Must come before the window is built: setPath has no effect on QSettings objects that
    // already exist. With HOME and the program folder it keeps the tests away from the user's own
    // files and gives each one empty settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Dir->filePath("settings"));
    qputenv("HOME", m_Dir->filePath("home").toLocal8Bit());
    MonitorPanel::programFolder() = m_Dir->path();
    m_Window = new MainWindow();
    m_Window->applyStartupLayout();
    QVERIFY(QTest::qWaitForWindowExposed(m_Window));
    // Keyboard focus and window shortcuts need an active window, so init does not end before the
    // window has become one.
    m_Window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_Window));
  }
  void cleanup() {
    // The window is null after a test that deleted it. Otherwise a console process left by the
    // test, such as a waiting cat, is ended first, so that the window is not destroyed around a
    // running child.
    QProcess* process = m_Window ? m_Window->m_ConsolePanel->editor()->process() : nullptr;
    if (process && process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(kWaitMs);
    }
    delete m_Window;
    m_Window = nullptr;
    // Goes last, because the console log and the settings of the window lie in this folder.
    delete m_Dir;
  }

  void identityAndPanels() {
    QVERIFY(!QApplication::isEffectEnabled(Qt::UI_AnimateCombo));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("KRVX"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("zynassist"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("20231"));
    // The lookup is by name, and it finds a type only if it was registered under exactly this
    // spelling.
    for (const char* type : {"QVector<qint32>", "QVector<qint64>", "QSet<QString>", "QList<QTextEdit::ExtraSelection>",
                             "QtVarnPlotItemDefaults", "QtVarnPlotSettings"})
      QVERIFY2(QMetaType::type(type) != QMetaType::UnknownType, type);
    // This converter lets code that holds the vector in a QVariant walk through it as a
    // QSequentialIterable without knowing its element type.
    QVERIFY(QMetaType::hasRegisteredConverterFunction(QMetaType::type("QVector<qint64>"),
                                                      qMetaTypeId<QtMetaTypePrivate::QSequentialIterableImpl>()));
    QCOMPARE(m_Window->windowTitle(), QStringLiteral("ZYNAssist - (Build 20231)"));
    QCOMPARE(m_Window->m_UpdaterPanel->objectName(), QStringLiteral("File Tasks"));
    QCOMPARE(m_Window->m_MonitorPanel->objectName(), QStringLiteral("ZYNMonitor"));
    QCOMPARE(m_Window->m_ConsolePanel->objectName(), QStringLiteral("Console"));
    QCOMPARE(m_Window->m_QtVarn->objectName(), QStringLiteral("Plot Items List"));
    // The plot base names each plot by its title and " Plot".
    QCOMPARE(m_Window->m_SignalPlot->objectName(), QStringLiteral("Signal Plot"));
    QCOMPARE(m_Window->m_DspPlot->objectName(), QStringLiteral("DSP Plot"));
    QCOMPARE(m_Window->editorPanels(), (QList<EditorPanel*>{m_Window->m_MonitorPanel, m_Window->m_ConsolePanel}));
    QCOMPARE(MainWindow::instance(), m_Window);
  }

  // No catalogue is loaded: a French default locale still shows English.
  void anyLocaleShowsEnglish() {
    // The default locale belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    {
      // The window from init was built under the old locale, so a second one is needed to see what
      // a French default does. Its scope ends before the locale is put back.
      MainWindow french;
      QVERIFY(french.m_Translator.isEmpty());
      QCOMPARE(french.m_FileMenu->title(), QStringLiteral("File"));
      QCOMPARE(french.m_AOTchkBox->text(), QStringLiteral("Always on top"));
      QCOMPARE(french.m_ShowAllAct->text(), QStringLiteral("Show All"));
    }
    QLocale::setDefault(before);
  }

  void windowTitles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // The first four characters become capitals and the rest stays: "zyna" and "ssist" give
    // "ZYNAssist".
    QTest::newRow("program") << "zynassist" << "ZYNAssist - (Build 7)";
    // Shorter names are filled with spaces to four characters. "ab" becomes "AB" and two spaces,
    // and the space before the dash makes three.
    QTest::newRow("short") << "ab" << "AB   - (Build 7)";
    QTest::newRow("four") << "abcd" << "ABCD - (Build 7)";
  }
  void windowTitles() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(MainWindow::windowTitleFor(name, "7"), title);
  }

  void defaultArrangement() {
    MainWindow& w = *m_Window;
    QCOMPARE(w.size(), QSize(1450, 900));
    QList<DockWidget*> shown;
    for (DockWidget* dock : w.m_PanelDocks)
      if (dock->isVisible())
        shown << dock;
    // The list follows the order of m_PanelDocks, not the places on the screen, which are compared
    // below.
    QCOMPARE(shown, (QList<DockWidget*>{w.m_UpdaterDock, w.m_MonitorDock, w.m_ConsoleDock}));
    for (DockWidget* dock : w.m_PanelDocks) {
      QCOMPARE(w.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
      QVERIFY(!dock->isFloating());
    }
    // Two columns: the console on the left with 670 pixels, and on the right the updater above the
    // monitor, both starting at the same left edge.
    QCOMPARE(w.m_ConsoleDock->width(), 670);
    QVERIFY(w.m_ConsoleDock->geometry().right() < w.m_UpdaterDock->geometry().left());
    QVERIFY(w.m_UpdaterDock->geometry().bottom() < w.m_MonitorDock->geometry().top());
    QCOMPARE(w.m_UpdaterDock->geometry().left(), w.m_MonitorDock->geometry().left());
    // The closed plot docks wait in the groups of the updater and the monitor.
    QVERIFY(w.tabifiedDockWidgets(w.m_UpdaterDock).contains(w.m_QtVarnDock));
    const QList<QDockWidget*> monitorGroup = w.tabifiedDockWidgets(w.m_MonitorDock);
    QVERIFY(monitorGroup.contains(w.m_SignalPlotDock) && monitorGroup.contains(w.m_DspPlotDock));
    QCOMPARE(w.m_RestoreLayoutIndex, 0);
  }

  // Each compiled-in catalogue is offered under its own name; choosing one
  // loads it (the catalogues read as English, but name their language).
  void languageMenuSwitchesTheCatalogue() {
    MainWindow& w = *m_Window;
    QCOMPARE(texts(w.m_LanguageMenu->actions()), (QStringList{"&1 English", "&2 Français", "&3 Deutsch", "&4 日本語",
                                                               "&5 Svenska", "&6 简体中文", "&7 繁體中文"}));
    QList<QAction*> entries = w.m_LanguageMenu->actions();
    QVERIFY(entries.at(0)->isChecked());
    QCOMPARE(entries.at(2)->data().toString(), QStringLiteral("ge"));
    // Looks the word up anew at each call. Each catalogue translates "English" to the name of its
    // own language, so the answer tells which one is loaded.
    const auto english = [] { return QCoreApplication::translate("MainWindow", "English"); };
    QCOMPARE(english(), QStringLiteral("English"));
    entries.at(2)->trigger();
    QVERIFY(entries.at(2)->isChecked() && !entries.at(0)->isChecked());
    QCOMPARE(english(), QStringLiteral("Deutsch"));
    QCOMPARE(texts(w.menuBar()->actions()), (QStringList{"File", "View", "Layout", "Language", "Help"}));
    // Optional picture of the open menu: the variable holds the path of the image to write.
    // Without it the step is left out and the test checks the same things.
    if (!qEnvironmentVariableIsEmpty("ZYN_SCREENSHOT")) {
      w.m_LanguageMenu->popup(w.mapToGlobal(QPoint(40, 40)));
      QVERIFY(QTest::qWaitForWindowExposed(w.m_LanguageMenu));
      w.m_LanguageMenu->grab().save(qEnvironmentVariable("ZYN_SCREENSHOT"));
      w.m_LanguageMenu->hide();
    }
    // Going back shows that the German catalogue is also taken out again, not just covered once.
    entries.at(0)->trigger();
    QCOMPARE(english(), QStringLiteral("English"));
  }

  void menusAndToolbars() {
    MainWindow& w = *m_Window;
    QCOMPARE(texts(w.menuBar()->actions()), (QStringList{"File", "View", "Layout", "Language", "Help"}));
    QCOMPARE(texts(w.m_FileMenu->actions()), (QStringList{"Open...", "Recent Files", "|", "Close All Editors", "|", "E&xit"}));
    QCOMPARE(texts(w.m_HelpMenu->actions()), QStringList{"About zynassist"});
    QStringList docks;
    for (DockWidget* dock : w.m_PanelDocks)
      docks << dock->toggleViewAction()->text().trimmed();
    QCOMPARE(docks, (QStringList{"File Tasks", "ZYNMonitor", "Console", "Plot Items List", "Signal Plot", "DSP Plot"}));
    // The Layout menu ends with the docks' own menus, in dock order.
    const QList<QAction*> layout = w.m_LayoutMenu->actions();
    // Guards the index below, which would be negative in a shorter menu, and shows that the menu
    // has entries of its own before the six docks.
    QVERIFY(layout.size() > 6);
    for (int i = 0; i < 6; ++i)
      QCOMPARE(layout.at(layout.size() - 6 + i)->menu(), w.m_PanelDocks.at(i)->contextMenu());
    const QStringList view = texts(w.m_ViewMenu->actions());
    // Positions 0 to 5 are the docks, 6 a separator, 7 the title bar switch and 8 another
    // separator. Editor docks are later inserted from position 6, as editorDocksAndTheirPlaces
    // checks.
    QStringList viewDocks;
    for (const QString& t : view.mid(0, 6))
      viewDocks << t.trimmed();
    QCOMPARE(viewDocks, docks);
    QCOMPARE(view.mid(6, 3), (QStringList{"|", "Show Title Bars", "|"}));
    QVERIFY(view.contains("Main Toolbar") && view.contains("ZYNMonitor Toolbar"));
    QCOMPARE(view.last(), QStringLiteral("Show All"));

    // One row at the top: main, monitor, plot item, updater.
    const QList<QToolBar*> row{w.m_MainToolBar, w.m_MonitorToolBar, w.m_PlotItemToolBar, w.m_UpdaterToolBar};
    // An equal y for all four means one row; x rising from one toolbar to the next proves their
    // order from left to right.
    for (int i = 0; i < row.size(); ++i) {
      QCOMPARE(w.toolBarArea(row[i]), Qt::TopToolBarArea);
      QVERIFY(row[i]->isVisible());
      if (i > 0) {
        QCOMPARE(row[i]->y(), row[0]->y());
        QVERIFY(row[i - 1]->x() < row[i]->x());
      }
    }
    // The pop-up button leads the plot item toolbar, a separator after it.
    const QList<QAction*> plotActs = w.m_PlotItemToolBar->actions();
    // QCOMPARE wants both sides of one type, hence the cast to QWidget pointers here and in
    // similar lines.
    QCOMPARE(w.m_PlotItemToolBar->widgetForAction(plotActs.at(0)), static_cast<QWidget*>(w.m_PlotItemsListPopupBtn));
    QVERIFY(plotActs.at(1)->isSeparator());
    QCOMPARE(w.m_UpdaterToolBar->widgetForAction(w.m_UpdaterToolBar->actions().last()), static_cast<QWidget*>(w.m_BusyLabel));
    QCOMPARE(w.m_OpenBtn->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(w.m_OpenBtn->width(), 34);
  }

  void statusText() {
    {
      // Before any focus lands in a dock: idle, then empty from the first tick.
      MainWindow fresh;
      QCOMPARE(fresh.statusBar()->currentMessage(), QStringLiteral("Status: Idle 0:0:0:0"));
      QCOMPARE(fresh.m_StatusTimer->interval(), 1000);
      // Called by hand in place of the timer, which would need a second. With no status panel yet,
      // the idle text gives way to an empty one.
      fresh.updateStatusText();
      QCOMPARE(fresh.statusBar()->currentMessage(), QString());
    }
    // The console's process starting names the console as the status panel.
    m_Window->m_ConsolePanel->editor()->setFilePath(m_Dir->filePath("console.krv"));
    QProcess* process = m_Window->m_ConsolePanel->editor()->process();
    // Without arguments cat waits on its standard input, so it runs for as long as the test needs
    // it; cleanup ends it.
    process->start(QStringLiteral("/bin/cat"), QStringList());
    QVERIFY(process->waitForStarted(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(m_Window->m_StatusPanel, m_Window->m_ConsolePanel, kWaitMs);
    const QString text = m_Window->m_ConsolePanel->statusText();
    m_Window->updateStatusText();
    // The elapsed time depends on how fast the test runs, so just its form is checked: four
    // numbers parted by colons at the very end, after the panel's own text.
    QVERIFY2(message().startsWith(text) && message().contains(QRegularExpression("\\d+:\\d+:\\d+:\\d+$")),
             qPrintable(message()));
    // The monitor's process does too; its thread names the monitor.
    m_Window->ZynMonThreadChanged();
    QCOMPARE(m_Window->m_StatusPanel, static_cast<EditorPanel*>(m_Window->m_MonitorPanel));
    m_Window->CPStateChanged(QProcess::Running);
    QCOMPARE(m_Window->m_StatusPanel, m_Window->m_ConsolePanel);
  }

  void elapsedTexts_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "0:0:0:0";
    // Days, hours, minutes and seconds without leading zeros: 90061 = 86400 + 3600 + 60 + 1.
    QTest::newRow("a day, an hour, a minute, a second") << qint64(90061) << "1:1:1:1";
    QTest::newRow("an hour less one") << qint64(3599) << "0:0:59:59";
    QTest::newRow("a day") << qint64(86400) << "1:0:0:0";
    // Days are the largest unit, so they go on counting: 40 * 86400 + 5 gives 40 days and 5
    // seconds.
    QTest::newRow("days unbounded") << qint64(40 * 86400 + 5) << "40:0:0:5";
  }
  void elapsedTexts() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(MainWindow::elapsedText(seconds), text);
  }

  // The window-wide keys act on the panel in the focused dock, and only on
  // a console or editor panel.
  void shortcutsReachTheFocusedPanelOnly() {
    MainWindow& w = *m_Window;
    DockWidget* dock = openEditor("a.txt");
    auto* editorPanel = static_cast<EditorPanel*>(dock->wrappedWidget());
    dock->raise();
    // The filter buttons are taken by position: in this test Ctrl+S acts on 0, Ctrl+E on 1 and
    // Ctrl+W on 2.
    QToolButton* match = editorPanel->filterButtons().at(0);
    QToolButton* consoleMatch = w.m_ConsolePanel->filterButtons().at(0);
    focusInto(editorPanel->editor());
    QCOMPARE(w.findFocusedDockWidget(), dock);
    QCOMPARE(w.m_StatusPanel, editorPanel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(match->isChecked());
    QVERIFY(!consoleMatch->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(editorPanel->filterButtons().at(2)->isChecked());
    // In the updater panel: the keys do nothing; the status is the console's.
    focusInto(w.m_UpdaterPanel->findChildren<QWidget*>().first());
    QCOMPARE(w.m_StatusPanel, w.m_ConsolePanel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    // Still checked from the first Ctrl+S. Had the second one reached the editor panel, it would
    // have switched the button off again.
    QVERIFY(match->isChecked());
    QVERIFY(!consoleMatch->isChecked());
    // In the console they reach the console.
    focusInto(w.m_ConsolePanel->editor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(w.m_ConsolePanel->filterButtons().at(1)->isChecked());
    QVERIFY(!editorPanel->filterButtons().at(1)->isChecked());
    // Ctrl+P copies the monitor's template wherever the focus is.
    QApplication::clipboard()->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(QApplication::clipboard()->text().startsWith("//Command format: RunCmd("));
  }

  // F8, F9 and F10 anywhere in the window pick the plot tool's snapshot
  // mode and signal a start; the button itself never becomes checked.
  void snapshotKeysReachThePlotTool() {
    QtVarn* tool = m_Window->m_QtVarn;
    const QList<QAction*> modes = tool->snapshotMenu()->actions();
    // The signal must come exactly once and with true, while the button reads unchecked
    // afterwards. A button that was really pressed and released would signal twice.
    QSignalSpy toggled(tool->snapshotButton(), &QToolButton::toggled);
    focusInto(m_Window->m_ConsolePanel->editor());
    // The mode is the position in the snapshot menu, which does not follow the order of the keys.
    // Each key picks another entry than the key before it, so a key without effect cannot pass on
    // the entry checked last.
    const struct {
      Qt::Key key;
      int mode;
    } keys[] = {{Qt::Key_F9, 1}, {Qt::Key_F8, 2}, {Qt::Key_F10, 0}};
    for (const auto& k : keys) {
      toggled.clear();
      QTest::keyClick(QApplication::focusWidget(), k.key);
      QVERIFY2(modes.at(k.mode)->isChecked(), qPrintable(modes.at(k.mode)->text()));
      QCOMPARE(toggled.count(), 1);
      QCOMPARE(toggled.at(0).at(0).toBool(), true);
      QVERIFY(!tool->snapshotButton()->isChecked());
    }
  }

  // The updater stand-in: says it is up, then waits; asked to stop, it
  // says so, names its way back and fails, as the updaters do in a write.
  // With "hold", it goes on after it was asked, until it reads "end".
  QProcess* startStoppable(bool hold = false) {
    const QString script = m_Dir->filePath("stoppable.sh");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
      return nullptr;
    // Both scripts set their trap before they print "up", so callers wait for that word: a SIGTERM
    // that came earlier would end the shell without its lines. read is built into the shell, so no
    // separate command delays the trap. In the hold script read may return once the trap has run,
    // and the loop then reads again until the line is "end".
    file.write(hold ? "trap 'echo held' TERM\necho up\nuntil [ \"$x\" = end ]; do read x; done\n"
                    : "trap 'echo \"ERROR: Stopped by SIGTERM.\"; echo \"ERROR: Restore it (-i 0 -e -u).\"; echo; "
                      "exit 1' TERM\necho up\nread x\n");
    file.close();
    // Gives the console a log in the test's folder before any output arrives;
    // closingWithARunningConsoleProcess reads that file at the end.
    m_Window->m_ConsolePanel->editor()->setFilePath(m_Dir->filePath("console.krv"));
    QProcess* process = m_Window->m_ConsolePanel->editor()->process();
    process->start(QStringLiteral("/bin/sh"), {script});
    return process->waitForStarted(kWaitMs) ? process : nullptr;
  }
  // This helper, startStoppable and readAll stand among the slots but are not run as tests: Qt
  // Test takes only slots that return void and have no parameters.
  QString console() const { return m_Window->m_ConsolePanel->editor()->toPlainText(); }
  // A file that cannot be opened reads as empty, just like an empty one.
  static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Yes asks the updater to stop, as Stop does, after a question that says
  // what stopping leaves; the window waits for its stop lines and way back,
  // shows them with the console log it keeps, and then closes.
  void closingWithARunningConsoleProcess() {
    QProcess* process = startStoppable();
    QVERIFY(process != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(console().contains("up\n"), kWaitMs); // its trap is set
    openEditor("b.txt");
    const QString question = "Child process:\n\n/bin/sh\n\nis currently still running!\n\n" +
                             m_Window->m_UpdaterPanel->stopConsequence() + "\n\nTerminate this process and quit?";
    // The expected question is built from the same stopConsequence() the window is compared with,
    // so this line makes sure that the text really has something to say.
    QVERIFY(question.contains("partly written"));
    {
      Answerer no(QMessageBox::No);
      // close() returns false when the window refuses. The process, the window and the editor dock
      // must then be as they were.
      QVERIFY(!m_Window->close());
      QCOMPARE(no.m_Titles, QStringList{"Child process still running!"});
      QCOMPARE(no.m_Texts, QStringList{question});
    }
    QVERIFY(m_Window->isVisible());
    QCOMPARE(process->state(), QProcess::Running);
    QCOMPARE(m_Window->m_EditorDocks.size(), 1);
    const QString log = m_Dir->filePath("console.krv");
    {
      // Has to live through two boxes: the question, answered while the action is triggered, and
      // the notice that comes once the child has ended.
      Answerer yes(QMessageBox::Yes);
      // Through File > Exit, the same close handling.
      m_Window->m_ExitAct->trigger();
      // The action returns after the question alone. The child's end is delivered by the event
      // loop, which the wait two lines down keeps running.
      QCOMPARE(yes.m_Titles.size(), 1);
      QVERIFY(m_Window->isVisible()); // until the updater has ended
      QTRY_VERIFY_WITH_TIMEOUT(!m_Window->isVisible(), kWaitMs);
      QCOMPARE(yes.m_Titles, (QStringList{"Child process still running!", "Child process stopped"}));
      // The updater's own lines, not the window's.
      QCOMPARE(yes.m_Texts.value(1), "sh ended before its command was done.\n\nIts last lines:\n\nup\n"
                                     "ERROR: Stopped by SIGTERM.\nERROR: Restore it (-i 0 -e -u).\n\n"
                                     "The console log is kept in:\n" +
                                         log);
    }
    // A normal exit with code 1 is the script's own "exit 1" from its trap. Had it been killed,
    // this would read as CrashExit.
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 1);
    QVERIFY2(console().contains("ERROR: Stopped by SIGTERM.\n") && !console().contains("has crashed"),
             qPrintable(console()));
    // The dock opened before the refused close was still there after it; the accepted close
    // removes it.
    QVERIFY(m_Window->m_EditorDocks.isEmpty());
    // Kept whole once the window is gone.
    delete m_Window;
    m_Window = nullptr;
    const QByteArray kept = readAll(log);
    QVERIFY2(kept.endsWith("ERROR: Stopped by SIGTERM.\nERROR: Restore it (-i 0 -e -u).\n\n"), kept.constData());
  }

  // While a stop is awaited the status bar says so, wherever the focus is.
  void statusWhileAStopIsAwaited() {
    // The held script survives the stop request, so the waiting state lasts until the test writes
    // "end" and does not depend on timing.
    QProcess* process = startStoppable(true);
    QVERIFY(process != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(console().contains("up\n"), kWaitMs);
    // With no status panel set, the message can come from the awaited stop alone.
    m_Window->m_StatusPanel = nullptr;
    m_Window->m_UpdaterPanel->onStopBtnClicked();
    QCOMPARE(message(), QStringLiteral("Waiting for sh to stop... 0:0:0:0"));
    m_Window->updateStatusText();
    // The last digit is left out, since a second may have passed since the click.
    QVERIFY2(message().startsWith("Waiting for sh to stop... 0:0:0:"), qPrintable(message()));
    process->write("end\n");
    QVERIFY(process->waitForFinished(kWaitMs));
    m_Window->updateStatusText();
    QVERIFY2(!message().startsWith("Waiting"), qPrintable(message()));
  }

  // A stop signal to the program, through its handler: the updater is
  // asked to stop and the program may end once it has, its last lines and
  // the kept log on standard error; without one at once. The handler
  // before it comes back with its end.
  void stopSignalEndsTheUpdaterFirst_data() {
    QTest::addColumn<bool>("child");
    QTest::newRow("updater running") << true;
    QTest::newRow("none") << false;
  }
  void stopSignalEndsTheUpdaterFirst() {
    QFETCH(bool, child);
    QProcess* process = child ? startStoppable() : nullptr;
    if (child) {
      QVERIFY(process != nullptr);
      QTRY_VERIFY_WITH_TIMEOUT(console().contains("up\n"), kWaitMs);
      // In a group of its own: a terminal's Ctrl-C reaches the program
      // alone, which asks the updater once.
      const pid_t pid = pid_t(process->processId());
      QCOMPARE(::getpgid(pid), pid);
    }
    // A null second argument reads the present handler without changing it, for the comparison
    // after StopSignals is gone.
    struct sigaction before {};
    QCOMPARE(sigaction(SIGTERM, nullptr, &before), 0);
    const QString errors = m_Dir->filePath("stderr.txt");
    {
      // The order in this scope matters. Its objects go in reverse: first StopSignals, which puts
      // the old handler back, then the capture, which gives standard error back. The handler and
      // the file are checked after both.
      CapturedStderr captured(errors);
      StopSignals stops;
      connect(&stops, &StopSignals::received, m_Window, &MainWindow::endOnSignal);
      QList<QProcess::ProcessState> ended; // the updater's state at the end
      connect(m_Window, &MainWindow::readyToEnd, this,
              [&] { ended << (process ? process->state() : QProcess::NotRunning); });
      // Without the handler of StopSignals this would end the test program itself. raise returns
      // once the handler has run, and the child's end is then seen while the next line processes
      // events.
      QCOMPARE(std::raise(SIGTERM), 0);
      // Comparing the whole list shows one signal so far, sent when the updater no longer ran. The
      // row without a child records NotRunning as well, so one expectation fits both.
      QTRY_COMPARE_WITH_TIMEOUT(ended, QList<QProcess::ProcessState>{QProcess::NotRunning}, kWaitMs);
      // The window outlives this scope, and the connected function refers to the local list, so
      // the connection must end before the list does.
      disconnect(m_Window, &MainWindow::readyToEnd, this, nullptr);
    }
    struct sigaction now {};
    QCOMPARE(sigaction(SIGTERM, nullptr, &now), 0);
    QVERIFY(now.sa_handler == before.sa_handler);
    QCOMPARE(m_Window->endSignal(), SIGTERM);
    const QByteArray said = readAll(errors);
    if (child) {
      QCOMPARE(process->state(), QProcess::NotRunning);
      QCOMPARE(process->exitStatus(), QProcess::NormalExit);
      QCOMPARE(process->exitCode(), 1);
      QVERIFY2(console().contains("ERROR: Stopped by SIGTERM.\n"), qPrintable(console()));
      QVERIFY2(said.contains("ERROR: Stopped by SIGTERM.\nERROR: Restore it (-i 0 -e -u).\n\nThe console log is kept "
                             "in:\n" +
                             m_Dir->filePath("console.krv").toLocal8Bit()),
               said.constData());
      delete m_Window;
      m_Window = nullptr;
      QVERIFY(readAll(m_Dir->filePath("console.krv")).endsWith("ERROR: Restore it (-i 0 -e -u).\n\n"));
    } else {
      // Without an updater there is nothing to report, so a single line on standard error, from
      // whatever source, fails this row.
      QCOMPARE(said, QByteArray());
    }
  }

  // The animation plays while either panel's process runs, until both end.
  void busyIndicatorWhileAnyProcessRuns() {
    MainWindow& w = *m_Window;
    QProcess* console = w.m_ConsolePanel->editor()->process();
    QProcess* monitor = w.m_MonitorPanel->editor()->process();
    w.m_ConsolePanel->editor()->setFilePath(m_Dir->filePath("console.krv"));
    w.m_MonitorPanel->editor()->setFilePath(m_Dir->filePath("monitor.krv"));
    QVERIFY(!w.m_BusyLabel->movie());
    // Checked after each start: the second process must leave the movie running, and the first
    // one's end below must not stop it while the monitor's still runs.
    for (QProcess* p : {console, monitor}) {
      p->start(QStringLiteral("/bin/cat"), QStringList());
      QVERIFY(p->waitForStarted(kWaitMs));
      QCOMPARE(w.m_BusyLabel->movie(), w.m_BusyMovie);
      QCOMPARE(w.m_BusyMovie->state(), QMovie::Running);
    }
    console->kill();
    QVERIFY(console->waitForFinished(kWaitMs));
    QCOMPARE(w.m_BusyMovie->state(), QMovie::Running);
    monitor->kill();
    QVERIFY(monitor->waitForFinished(kWaitMs));
    QVERIFY(!w.m_BusyLabel->movie());
    QCOMPARE(w.m_BusyMovie->state(), QMovie::NotRunning);
  }

  void closingWithOnlyTheMonitorProcessAsksNothing() {
    QProcess* process = m_Window->m_MonitorPanel->editor()->process();
    process->start(QStringLiteral("/bin/cat"), QStringList());
    QVERIFY(process->waitForStarted(kWaitMs));
    // Would answer No and so keep the window open; that close succeeds and no title was noted
    // shows that nothing was asked.
    Answerer none(QMessageBox::No);
    QVERIFY(m_Window->close());
    QVERIFY(none.m_Titles.isEmpty());
    // cleanup ends the console's process only, so the monitor's has to be ended here.
    process->kill();
    process->waitForFinished(kWaitMs);
  }

  void alwaysOnTopKeepsTheWindowVisible() {
    m_Window->m_AOTchkBox->setChecked(true);
    // Qt hides a window whose flags are changed with setWindowFlags, so it has to be shown again;
    // this is why visibility is checked after both changes.
    QVERIFY(m_Window->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(m_Window->isVisible());
    m_Window->m_AOTchkBox->setChecked(false);
    QVERIFY(!(m_Window->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(m_Window->isVisible());
  }

  void showAllHidesAndShowsPanelsToolbarsAndTitleBars() {
    MainWindow& w = *m_Window;
    for (DockWidget* dock : w.m_PanelDocks)
      dock->show();
    DockWidget* editor = openEditor("c.txt");
    w.m_ShowTitleBarsAct->trigger();
    // With the six panel docks shown and title bars on, the action reads as checked, so the next
    // trigger is the one that hides.
    QVERIFY(w.m_ShowAllAct->isChecked());
    w.m_ShowAllAct->trigger();
    QVERIFY(!w.m_ShowAllAct->isChecked());
    for (DockWidget* dock : w.m_PanelDocks)
      QVERIFY2(!dock->isVisible(), qPrintable(dock->objectName()));
    QVERIFY(!w.m_MainToolBar->isVisible() && !w.m_UpdaterToolBar->isVisible());
    QVERIFY(editor->isVisible()); // opened later: not affected
    // A dock shows its title bar while titleBarWidget() is its own titleBar(). Any other widget
    // there means the bar is hidden, which reaches the editor dock too.
    QVERIFY(editor->titleBarWidget() != editor->titleBar());
    w.m_ShowAllAct->trigger();
    for (DockWidget* dock : w.m_PanelDocks) {
      QVERIFY(dock->isVisible());
      QCOMPARE(dock->titleBarWidget(), static_cast<QWidget*>(dock->titleBar()));
    }
    QVERIFY(w.m_MainToolBar->isVisible());
    // The marks follow as the View menu opens.
    emit w.m_ViewMenu->aboutToShow();
    QVERIFY(w.m_ShowTitleBarsAct->isChecked());
    w.updateShowAllAct();
    QVERIFY(w.m_ShowAllAct->isChecked());
  }

  void aboutDialog() {
    Answerer close(QMessageBox::Ok);
    // Returns once the Answerer has closed the dialog, so its notes can be read at once. The
    // dialog is no message box, so the Ok given above is not used.
    m_Window->m_AboutAct->trigger();
    QCOMPARE(close.m_Titles, QStringList{"About zynassist"});
    QVERIFY(close.m_FixedSize);
    QVERIFY(close.m_Dialog.startsWith("<b>zynassist - Beta 64-bits (Build 20231)</b><br><br>Based on Qt " QT_VERSION_STR
                                      ", Qwt " QWT_VERSION_STR " and FFTW 3."));
    QVERIFY(!close.m_Dialog.contains("5.15.3") && !close.m_Dialog.contains("6.2.0"));
  }

  void editorDocksAndTheirPlaces() {
    MainWindow& w = *m_Window;
    // The editor count runs on over all tests in the process, so titles are compared relative to
    // it. If it stands at 4, the three docks are Editor 5 to Editor 7 and the one opened after
    // closing them is Editor 8.
    const int first = MainWindowTestCount();
    const int layoutEntries = w.m_LayoutMenu->actions().size();
    QList<DockWidget*> docks;
    for (const char* name : {"/x/one.txt", "/x/two.txt", "/x/three.txt"})
      docks << openEditor(name);
    for (int i = 0; i < 3; ++i) {
      auto* panel = static_cast<EditorPanel*>(docks[i]->wrappedWidget());
      QCOMPARE(panel->titleText(), QStringLiteral("Editor %1: ").arg(first + i + 1));
      // Editors follow the six panel docks in the View menu, at 6, 7 and 8, which moves the
      // separator from 6 to 9. In the Layout menu they go to the end.
      QCOMPARE(w.m_ViewMenu->actions().at(6 + i), docks[i]->toggleViewAction());
      QCOMPARE(w.m_LayoutMenu->actions().at(layoutEntries + i)->menu(), docks[i]->contextMenu());
      QCOMPARE(docks[i]->titleBarWidget(), static_cast<QWidget*>(docks[i]->titleBar()));
      QVERIFY(docks[i]->hasCloseAction());
    }
    QCOMPARE(MainWindowTestCount(), first + 3);
    QCOMPARE(w.m_ViewMenu->actions().at(9)->isSeparator(), true);
    w.m_CloseAllEditorsAct->trigger();
    QVERIFY(w.m_EditorDocks.isEmpty() && w.m_EditorPanels.isEmpty());
    QCOMPARE(w.m_PanelDocks.size(), 6);
    // Titles are never reused.
    DockWidget* fourth = openEditor("/x/four.txt");
    QCOMPARE(static_cast<EditorPanel*>(fourth->wrappedWidget())->titleText(), QStringLiteral("Editor %1: ").arg(first + 4));
    w.m_CloseAllEditorsAct->trigger();
    w.m_CloseAllEditorsAct->trigger(); // with none: nothing
    // Objects given to deleteLater stay until an event loop deletes them. Sending those events now
    // lets the Layout menu be counted without the closed editors.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.m_LayoutMenu->actions().size(), layoutEntries);
  }

  void tabCloseButtons() {
    MainWindow& w = *m_Window;
    DockWidget* editor = openEditor("/x/tab.txt");
    // Wires the tab bars. It is called directly, as in the other tab tests, so that the bar is
    // ready without waiting for a dock's own signal.
    w.onVisibilityChanged(false);
    QTabBar* bar = barOf(editor);
    QVERIFY(bar);
    QVERIFY(bar->tabsClosable());
    // A panel's tab only hides its dock.
    const int monitorTab = tabsOf(bar).indexOf(w.m_MonitorDock);
    emit bar->tabCloseRequested(monitorTab);
    QVERIFY(!w.m_MonitorDock->isVisible());
    w.m_MonitorDock->toggleViewAction()->trigger();
    QVERIFY(w.m_MonitorDock->isVisible());
    w.onVisibilityChanged(false);
    w.onVisibilityChanged(false); // wiring twice keeps one connection
    // Looked up again, because hiding and showing the monitor's dock may have left the editor in
    // another bar.
    bar = barOf(editor);
    // A QPointer turns null when its object is deleted, so the check below shows that closing an
    // editor's tab destroys the panel at once, unlike a panel's tab.
    QPointer<EditorPanel> panel = static_cast<EditorPanel*>(editor->wrappedWidget());
    QSignalSpy closes(editor->closeAction(), &QAction::triggered);
    emit bar->tabCloseRequested(tabsOf(bar).indexOf(editor));
    QCOMPARE(closes.count(), 1);
    QVERIFY(panel.isNull());
    QVERIFY(w.m_EditorDocks.isEmpty());
  }

  void hoverLabelNamesTheFile() {
    MainWindow& w = *m_Window;
    DockWidget* editor = openEditor("/x/hover.txt");
    // The label takes an editor's text from the tooltip of its title bar. It is set by hand here,
    // since no file is loaded.
    editor->titleBar()->setToolTip("/x/hover.txt");
    w.onVisibilityChanged(false);
    QTabBar* bar = barOf(editor);
    const QPoint centre = bar->mapToGlobal(bar->tabRect(tabsOf(bar).indexOf(editor)).center());
    // The event carries the point twice, in the bar's coordinates to find the tab and in screen
    // coordinates to place the label. With the tab's centre at 500, 600 on the screen, the label
    // stands at 510, 618.
    QMouseEvent move(QEvent::MouseMove, bar->mapFromGlobal(centre), centre, Qt::NoButton, {}, {});
    QApplication::sendEvent(bar, &move);
    QVERIFY(w.m_TabToolTipLbl->isVisible());
    QCOMPARE(w.m_TabToolTipLbl->text(), QStringLiteral("/x/hover.txt"));
    QCOMPARE(w.m_TabToolTipLbl->pos(), centre + QPoint(10, 18));
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(bar, &leave);
    QVERIFY(!w.m_TabToolTipLbl->isVisible());
    // A panel's tab shows the dock's name.
    const QPoint monitor = bar->mapToGlobal(bar->tabRect(tabsOf(bar).indexOf(w.m_MonitorDock)).center());
    QMouseEvent over(QEvent::MouseMove, bar->mapFromGlobal(monitor), monitor, Qt::NoButton, {}, {});
    QApplication::sendEvent(bar, &over);
    QCOMPARE(w.m_TabToolTipLbl->text(), QStringLiteral("ZYNMonitor"));
  }

  void largestDockFirstWinsATie() {
    MainWindow& w = *m_Window;
    // Updater and monitor share one column: made equal, the first wins.
    w.m_ConsoleDock->close();
    // Two docks cannot share an odd number of pixels equally: 601 gives 300 and 301. One more
    // pixel of window height makes it even, and a few tries allow for the layout's rounding.
    for (int grow = 0; grow < 3 && w.m_UpdaterDock->size() != w.m_MonitorDock->size(); ++grow) {
      w.resize(w.width(), w.height() + 1); // an odd pixel goes to one side
      w.resizeDocks({w.m_UpdaterDock, w.m_MonitorDock}, {300, 300}, Qt::Vertical);
      QApplication::processEvents();
    }
    QCOMPARE(w.m_UpdaterDock->size(), w.m_MonitorDock->size());
    QCOMPARE(w.findLargestDockWidget(), w.m_UpdaterDock);
    // The raises are undone: every tab group keeps its current tab.
    openEditor("/x/large");
    w.m_MonitorDock->raise();
    QApplication::processEvents();
    // Collects the dock in front of each visible tab group. Hidden or empty bars are passed over,
    // as they have no current tab to keep.
    const auto current = [this, &w] {
      QSet<DockWidget*> out;
      for (QTabBar* bar : w.findChildren<QTabBar*>())
        if (bar->isVisible() && bar->count() > 0)
          out << w.dockOfTab(bar, bar->currentIndex());
      return out;
    };
    const QSet<DockWidget*> before = current();
    QVERIFY(before.contains(w.m_MonitorDock));
    w.findLargestDockWidget();
    QApplication::processEvents();
    QCOMPARE(current(), before);
    for (DockWidget* dock : w.m_PanelDocks + w.m_EditorDocks)
      dock->close();
    QCOMPARE(w.findLargestDockWidget(), static_cast<DockWidget*>(nullptr));
  }

  void monitorTabOrder() {
    MainWindow& w = *m_Window;
    // Closed, the two plot docks take no tab in the monitor's group, which leaves the monitor and
    // the three editors to compare.
    for (DockWidget* dock : {w.m_SignalPlotDock, w.m_DspPlotDock})
      dock->close();
    DockWidget* a = openEditor("/x/a");
    DockWidget* b = openEditor("/x/b");
    DockWidget* c = openEditor("/x/c");
    w.onVisibilityChanged(false);
    QList<DockWidget*> tabs = tabsOf(barOf(w.m_MonitorDock));
    tabs.removeAll(nullptr);
    QCOMPARE(tabs, (QList<DockWidget*>{w.m_MonitorDock, a, b, c}));
    w.reversMonitorTabOrder();
    w.onVisibilityChanged(false);
    tabs = tabsOf(barOf(w.m_MonitorDock));
    tabs.removeAll(nullptr);
    // Despite the name the order is not turned round: the last tab moves to directly behind the
    // monitor and the others keep their order, so a, b, c becomes c, a, b.
    QCOMPARE(tabs, (QList<DockWidget*>{w.m_MonitorDock, c, a, b}));
    // The monitor alone: nothing changes.
    w.m_CloseAllEditorsAct->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.onVisibilityChanged(false);
    // saveState holds the whole arrangement of docks and toolbars, so equal bytes mean that
    // nothing moved.
    const QByteArray before = w.saveState(0);
    w.reversMonitorTabOrder();
    QCOMPARE(w.saveState(0), before);
  }

  void plotListPopup() {
    MainWindow& w = *m_Window;
    w.m_QtVarnDock->show();
    // While its dock is open the list is in use there, so the button is off; closing the dock
    // frees the list for the pop-up.
    QVERIFY(!w.m_PlotItemsListPopupBtn->isEnabled());
    w.m_QtVarnDock->close();
    // The show and hide handlers are called directly, without opening the menu. Showing moves the
    // list itself into the menu's widget action, and hiding must bring it back to the dock's
    // frame.
    w.onPlotItemsListPopupBtnMenuShow();
    QVERIFY(w.m_PlotItemsListPopupBtn->isEnabled());
    QCOMPARE(w.m_QtVarn->minimumWidth(), w.width() - 8);
    // The height is 22.5 percent of the window's, cut to whole pixels, but at least 140: 900 gives
    // 202, while 400 would give 90 and so becomes 140.
    QCOMPARE(w.m_QtVarn->maximumHeight(), qMax(140, int(w.height() * 0.225)));
    QCOMPARE(w.m_PlotItemsListAct->defaultWidget(), static_cast<QWidget*>(w.m_QtVarn));
    QCOMPARE(w.m_PlotItemsListMenu->m_PopupPos,
             w.mapToGlobal(QPoint(0, w.m_PlotItemToolBar->geometry().bottom())));
    w.resize(1450, 400);
    w.onPlotItemsListPopupBtnMenuShow();
    QCOMPARE(w.m_QtVarn->maximumHeight(), 140);
    w.onPlotItemsListPopupBtnMenuHide();
    QVERIFY(w.m_QtVarnDock->contentFrame()->isAncestorOf(w.m_QtVarn));
    // The wide minimum for the pop-up, 1442 in a window of 1450, is taken back; otherwise it would
    // force that width on the dock.
    QCOMPARE(w.m_QtVarn->minimumSize(), QSize(10, 10));
  }

private:
  // Gives the number of editors counted so far in the process, not in one window or test; it does
  // not go down when editors close.
  static int MainWindowTestCount() { return MainWindow::s_EditorCount; }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
