// The window's arrangements: the first start, the last-used layout across
// starts, the built-in layouts through F3 and F4, layout files and the
// Layout menu's hidden entries.
#include <monitor/MonitorPanel.h>
#include <shell/MainWindow.h>
#include <shell/ProgramSettings.h>
#include <shell/ProgramStart.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
constexpr int kWaitMs = 30000;

// Answers file dialogs with a path (empty: cancel) and message boxes with
// Ok, keeping the boxes' texts.
class Answerer : public QObject {
public:
  explicit Answerer(QString path) : m_Path(std::move(path)) {
    connect(&m_Timer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_Texts << box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        ++m_Dialogs;
        if (m_Path.isEmpty()) {
          dialog->reject();
        } else {
          // Typed into the name line: selectFile leaves that line as it is once
          // it has the focus, and the accept then only opens the folder again.
          if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(m_Path);
          QMetaObject::invokeMethod(dialog, "accept");
        }
      }
    });
    m_Timer.start(5);
  }
  QStringList m_Texts;
  int m_Dialogs = 0;

private:
  QString m_Path;
  QTimer m_Timer;
};
} // namespace

class LayoutsTest : public QObject {
  Q_OBJECT
  QTemporaryDir* m_Dir = nullptr;
  MainWindow* m_Window = nullptr;

  void start() {
    delete m_Window;
    m_Window = new MainWindow();
    m_Window->applyStartupLayout();
    QVERIFY(QTest::qWaitForWindowExposed(m_Window));
  }
  // The panel docks that show, by object name, in a fixed order.
  QStringList shown() const {
    QStringList out;
    for (DockWidget* dock : m_Window->m_PanelDocks)
      if (dock->isVisible())
        out << dock->objectName();
    return out;
  }
  QStringList visibleEntries(QMenu* menu) const {
    QStringList out;
    for (QAction* act : menu->actions())
      if (act->isVisible() && !act->isSeparator())
        out << act->text();
    return out;
  }
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = m_Dir->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

private slots:
  void initTestCase() { SetUpApplication(); }
  void init() {
    m_Dir = new QTemporaryDir();
    QVERIFY(m_Dir->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Dir->filePath("settings"));
    qputenv("HOME", m_Dir->filePath("home").toLocal8Bit());
    MonitorPanel::programFolder() = m_Dir->path();
  }
  void cleanup() {
    delete m_Window;
    m_Window = nullptr;
    delete m_Dir;
  }

  void firstStartWithEmptySettings() {
    start();
    MainWindow& w = *m_Window;
    QCOMPARE(w.size(), QSize(1450, 900));
    QCOMPARE(shown(), (QStringList{"File Tasks", "ZYNMonitor", "Console"}));
    QVERIFY(w.m_ConsoleDock->x() < w.m_UpdaterDock->x());
    QVERIFY(w.m_UpdaterDock->y() < w.m_MonitorDock->y());
    QCOMPARE(w.m_RestoreLayoutIndex, 0);
    QVERIFY(w.m_StartupDefaultAct->isChecked());
    ProgramSettings settings;
    QVERIFY(!settings.value("MainWindowDefaultLayout/geometry").toByteArray().isEmpty());
    QVERIFY(!settings.value("MainWindowDefaultLayout/state").toByteArray().isEmpty());
    // The hidden entries never show; their effect stays.
    QCOMPARE(visibleEntries(w.m_LayoutMenu).mid(0, 4),
             (QStringList{"Restore Layout", "Startup Layout", "Save layout...", "Load layout..."}));
    QVERIFY(w.m_LayoutMenu->actions().size() > 4 + 6);
    for (QAction* act : w.m_LayoutMenu->actions())
      if (QStringList{"Animated docks", "Allow nested docks", "Allow tabbed docks", "Force tabbed docks", "Tab Position",
                      "Switch layout direction"}
              .contains(act->text()))
        QVERIFY2(!act->isVisible(), qPrintable(act->text()));
    QCOMPARE(w.tabPosition(Qt::LeftDockWidgetArea), QTabWidget::East);
    QVERIFY(!w.isAnimated());
    QVERIFY(w.dockOptions() & QMainWindow::AllowNestedDocks);
    QCOMPARE(visibleEntries(w.m_RestoreLayoutMenu), (QStringList{"Default", "Advanced", "Debug", "Data Plot", "Startup"}));
  }

  // A layout fits the window size it asks for, and a window made smaller
  // and sized back gets its docks' sizes back, not all the room won in one
  // dock.
  void shrinkAndGrowBackKeepsDockSizes_data() {
    QTest::addColumn<int>("layout");
    QTest::newRow("Default") << 0;
    QTest::newRow("Advanced") << 1;
    QTest::newRow("Debug") << 2;
    QTest::newRow("Data Plot") << 3;
  }
  void shrinkAndGrowBackKeepsDockSizes() {
    QFETCH(int, layout);
    start();
    MainWindow& w = *m_Window;
    w.applyArrangement(layout);
    QApplication::processEvents();
    QCOMPARE(w.size(), QSize(1450, 900));
    auto sizes = [&w] {
      QStringList out;
      for (DockWidget* d : w.m_PanelDocks)
        if (d->isVisible())
          out << QString("%1 %2x%3").arg(d->objectName()).arg(d->width()).arg(d->height());
      return out;
    };
    const QSize was = w.size();
    const QStringList before = sizes();
    // As small as the layout lets it be.
    w.resize(700, 420);
    QTRY_VERIFY_WITH_TIMEOUT(sizes() != before, kWaitMs);
    w.resize(was);
    QTRY_COMPARE_WITH_TIMEOUT(sizes(), before, kWaitMs);
    // A dock moved while small stays moved.
    w.resize(700, 420);
    QTRY_VERIFY_WITH_TIMEOUT(sizes() != before, kWaitMs);
    w.m_MonitorDock->setFloating(true);
    // The window looks at its kept arrangement on a zero timer of its own,
    // set as the resize to its full size comes: a zero timer set after that
    // resize runs after the look.
    struct Resized : QObject {
      QSize to;
      bool seen = false;
      explicit Resized(QSize s) : to(s) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize && static_cast<QResizeEvent*>(e)->size() == to)
          seen = true;
        return false;
      }
    } resized(was);
    w.installEventFilter(&resized);
    w.resize(was);
    QTRY_VERIFY_WITH_TIMEOUT(resized.seen, kWaitMs);
    w.removeEventFilter(&resized);
    bool looked = false;
    QTimer::singleShot(0, &w, [&looked] { looked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(looked, kWaitMs);
    QVERIFY(w.m_MonitorDock->isFloating());
  }

  // A floating dock at exit comes back floating at the next start.
  void lastUsedRoundTrip() {
    start();
    m_Window->m_StartupLastUsedAct->trigger();
    QCOMPARE(ProgramSettings().value("MainWindowStartupLayoutOption/StartupLayoutOption").toInt(), 1);
    m_Window->m_MonitorDock->setFloating(true);
    m_Window->m_MonitorDock->move(40, 50);
    QVERIFY(m_Window->close());
    start();
    QVERIFY(m_Window->m_StartupLastUsedAct->isChecked());
    QVERIFY(m_Window->m_MonitorDock->isFloating());
    QCOMPARE(m_Window->m_RestoreLayoutIndex, 4);
  }

  void lastUsedMissingFallsBackAndIsWritten() {
    ProgramSettings().setValue("MainWindowStartupLayoutOption/StartupLayoutOption", 1);
    start();
    QCOMPARE(shown(), (QStringList{"File Tasks", "ZYNMonitor", "Console"}));
    QCOMPARE(m_Window->m_RestoreLayoutIndex, 0);
    QVERIFY(!ProgramSettings().value("MainWindowLastUsedLayout/state").toByteArray().isEmpty());
  }

  void nonNumericOptionMeansDefault() {
    ProgramSettings().setValue("MainWindowStartupLayoutOption/StartupLayoutOption", "yes");
    start();
    QVERIFY(m_Window->m_StartupDefaultAct->isChecked());
  }

  void functionKeysCycle() {
    start();
    Answerer answers{QString()};
    const QList<QPair<int, QStringList>> steps{
        {1, {"File Tasks", "ZYNMonitor", "Console", "Plot Items List", "Signal Plot", "DSP Plot"}},
        {2, {"ZYNMonitor", "Plot Items List", "Signal Plot", "DSP Plot"}},
        {3, {"Plot Items List", "Signal Plot", "DSP Plot"}},
        {4, {"File Tasks", "ZYNMonitor", "Console"}},
        {0, {"File Tasks", "ZYNMonitor", "Console"}}};
    for (const auto& step : steps) {
      QTest::keyClick(m_Window, Qt::Key_F4);
      QCOMPARE(m_Window->m_RestoreLayoutIndex, step.first);
      QStringList docks;
      for (DockWidget* dock : m_Window->m_PanelDocks)
        if (!dock->isHidden())
          docks << dock->objectName();
      QCOMPARE(docks, step.second);
    }
    start();
    QTest::keyClick(m_Window, Qt::Key_F3);
    QCOMPARE(m_Window->m_RestoreLayoutIndex, 4);
    QTest::keyClick(m_Window, Qt::Key_F3);
    QCOMPARE(m_Window->m_RestoreLayoutIndex, 3);
    QVERIFY(answers.m_Texts.isEmpty());
  }

  void dataPlotHidesTextDocks() {
    start();
    DockWidget* editor = m_Window->createDockWidget(QStringLiteral("notes.txt"));
    m_Window->addDockWidget(Qt::BottomDockWidgetArea, editor);
    editor->show();
    m_Window->m_DataPlotLayoutAct->trigger();
    QVERIFY(editor->isHidden());
    for (DockWidget* dock : {m_Window->m_UpdaterDock, m_Window->m_MonitorDock, m_Window->m_ConsoleDock})
      QVERIFY(dock->isHidden());
    QVERIFY(m_Window->m_ViewMenu->actions().contains(editor->toggleViewAction()));
    m_Window->m_MonitorDock->toggleViewAction()->trigger();
    m_Window->m_ConsoleDock->show();
    m_Window->m_UpdaterDock->show();
    QVERIFY(m_Window->tabifiedDockWidgets(m_Window->m_QtVarnDock).contains(m_Window->m_UpdaterDock));
    QVERIFY(m_Window->tabifiedDockWidgets(m_Window->m_DspPlotDock).contains(m_Window->m_MonitorDock));
    QVERIFY(m_Window->tabifiedDockWidgets(m_Window->m_MonitorDock).contains(m_Window->m_ConsoleDock));
  }

  void layoutFileRoundTrip() {
    start();
    const QString path = m_Dir->filePath("saved.layout");
    {
      Answerer answers{path};
      m_Window->saveLayout();
      QCOMPARE(answers.m_Dialogs, 1);
      QVERIFY(answers.m_Texts.isEmpty());
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QByteArray geometry = m_Window->saveGeometry();
    QCOMPARE(int(quint8(bytes.at(0))), geometry.size());
    QCOMPARE(bytes.mid(1, geometry.size()), geometry);
    QCOMPARE(bytes.mid(1 + geometry.size()), m_Window->saveState(0));
    m_Window->m_DataPlotLayoutAct->trigger();
    QCOMPARE(shown(), (QStringList{"Plot Items List", "Signal Plot", "DSP Plot"}));
    Answerer answers{path};
    m_Window->loadLayout();
    QVERIFY(answers.m_Texts.isEmpty());
    QCOMPARE(shown(), (QStringList{"File Tasks", "ZYNMonitor", "Console"}));
    QCOMPARE(m_Window->m_RestoreLayoutIndex, 3);
  }

  void badLayoutFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one byte") << QByteArray(1, char(5));
    QTest::newRow("first byte too large") << QByteArray(1, char(200)) + QByteArray(20, 'g');
    QTest::newRow("nothing after geometry") << QByteArray(1, char(3)) + QByteArray("abc");
    QTest::newRow("empty") << QByteArray();
  }
  void badLayoutFiles() {
    QFETCH(QByteArray, bytes);
    start();
    const QString path = writeFile("bad.layout", bytes);
    Answerer answers{path};
    m_Window->loadLayout();
    QCOMPARE(answers.m_Texts, QStringList{"Error|Error reading " + QDir::toNativeSeparators(path)});
    QCOMPARE(shown(), (QStringList{"File Tasks", "ZYNMonitor", "Console"}));
  }

  void cancelledDialogsDoNothing() {
    start();
    Answerer answers{QString()};
    m_Window->saveLayout();
    m_Window->loadLayout();
    QCOMPARE(answers.m_Dialogs, 2);
    QVERIFY(answers.m_Texts.isEmpty());
    QVERIFY(QDir(m_Dir->path()).entryList({"*.layout"}).isEmpty());
  }

  void unwritableLayoutFile() {
    start();
    const QString path = m_Dir->filePath("no/such/folder/x.layout");
    Answerer answers{path};
    m_Window->saveLayout();
    QCOMPARE(answers.m_Texts.size(), 1);
    QVERIFY(answers.m_Texts.at(0).startsWith("Error|Failed to open " + QDir::toNativeSeparators(path) + "\n"));
  }
};

QTEST_MAIN(LayoutsTest)
#include "layouts_test.moc"
