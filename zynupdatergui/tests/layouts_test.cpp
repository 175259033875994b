// The window's arrangements: the first start, the last-used layout across
// starts, the built-in layouts through F3 and F4, layout files and the
// Layout menu's hidden entries, and plots that come back laid out from
// behind another tab.
#include <monitor/MonitorPanel.h>
#include <plot/QtVarnPlotItemsModel.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnPlotZoomer.h>
#include <plots/QtVarnSignalPlot.h>
#include <plottool/QtVarn.h>
#include <shell/InstantPopupCmBx.h>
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
#include <QToolButton>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <vector>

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
  void settle() {
    for (int turn = 0; turn < 3; ++turn) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
  // The room each shown axis's labels need, its range and its title.
  static QString Labels(QwtPlot* plot) {
    QString out;
    for (int a = 0; a < QwtPlot::axisCnt; ++a)
      if (plot->axisEnabled(a)) {
        const QwtScaleWidget* w = plot->axisWidget(a);
        const QwtScaleDiv div = plot->axisScaleDiv(a);
        out += QStringLiteral("%1: %2 px, %3..%4, %5; ")
                   .arg(a)
                   .arg(w->dimForLength(a <= QwtPlot::yRight ? w->height() : w->width(), w->font()))
                   .arg(div.lowerBound())
                   .arg(div.upperBound())
                   .arg(w->title().text());
      }
    return out;
  }
  // What a user would see wrong with the plot's axes; empty when nothing.
  static QString AxesFault(QwtPlot* plot) {
    const QRect canvas = plot->canvas()->geometry();
    QString fault;
    for (int a = 0; a < QwtPlot::axisCnt; ++a) {
      if (!plot->axisEnabled(a))
        continue;
      const QwtScaleWidget* w = plot->axisWidget(a);
      const QRect at = w->geometry();
      const bool vertical = a <= QwtPlot::yRight;
      const bool apart = a == QwtPlot::yLeft     ? at.right() < canvas.left()
                         : a == QwtPlot::yRight  ? at.left() > canvas.right()
                         : a == QwtPlot::xBottom ? at.top() > canvas.bottom()
                                                 : at.bottom() < canvas.top();
      if (!apart)
        fault += QStringLiteral(" axis %1 at (%2,%3 %4x%5) runs into the canvas;")
                     .arg(a)
                     .arg(at.x())
                     .arg(at.y())
                     .arg(at.width())
                     .arg(at.height());
      const int needed = w->dimForLength(vertical ? at.height() : at.width(), w->font());
      if ((vertical ? at.width() : at.height()) < needed)
        fault += QStringLiteral(" axis %1 is %2 px for labels of %3;")
                     .arg(a)
                     .arg(vertical ? at.width() : at.height())
                     .arg(needed);
      // Ticks and canvas agree: the axis's ends sit at the canvas's edges.
      const QwtScaleMap map = plot->canvasMap(a);
      const int extent = vertical ? canvas.height() : canvas.width();
      if (map.p1() < -0.5 || map.p1() > extent + 0.5 || map.p2() < -0.5 || map.p2() > extent + 0.5)
        fault +=
            QStringLiteral(" axis %1 spans %2 .. %3 of a canvas %4 px;").arg(a).arg(map.p1()).arg(map.p2()).arg(extent);
      if (!vertical && at.left() + w->startBorderDist() < canvas.left() - 1)
        fault += QStringLiteral(" axis %1 starts at %2, left of the canvas (%3);")
                     .arg(a)
                     .arg(at.left() + w->startBorderDist())
                     .arg(canvas.left());
    }
    return fault;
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

  // A plot dock behind another tab, or closed, whose labels change there
  // comes back laid out for them. Qt posts a hidden widget no layout
  // request; the plot has to lay itself out for the labels it got there.
  void hiddenPlotComesBackLaidOut_data() {
    QTest::addColumn<bool>("dsp");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("change");
    for (const bool dsp : {false, true})
      for (const bool closed : {false, true})
        for (const char* change : {"data", "zoom", "unit"})
          QTest::addRow("%s %s %s", dsp ? "dsp" : "signal", closed ? "closed" : "behind", change)
              << dsp << closed << QString::fromLatin1(change);
  }
  void hiddenPlotComesBackLaidOut() {
    QFETCH(bool, dsp);
    QFETCH(bool, closed);
    QFETCH(QString, change);
    start();
    MainWindow& w = *m_Window;
    w.resize(2400, 1400); // no dock at its minimum: wider labels change no dock's size
    w.m_SignalPlotDock->show();
    w.m_DspPlotDock->show();
    w.m_DspPlotDock->tabIntoByName(w.m_SignalPlotDock->objectName()); // its menu's "Tab into"
    DockWidget* dock = dsp ? w.m_DspPlotDock : w.m_SignalPlotDock;
    DockWidget* front = dsp ? w.m_SignalPlotDock : w.m_DspPlotDock;
    QtVarnUnitPlot* plot = dsp ? static_cast<QtVarnUnitPlot*>(w.m_DspPlot) : w.m_SignalPlot;
    const auto load = [&] {
      std::vector<short> sine(1024);
      for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = short(std::lround(12000.0 * std::sin(2.0 * M_PI * 5.0 * double(i) / double(sine.size()))));
      const QString path = m_Dir->filePath("sine.bin");
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(reinterpret_cast<const char*>(sine.data()), qint64(sine.size() * sizeof(short)));
      file.close();
      QSet<QString> set{path};
      w.m_QtVarn->model()->AppendItems(set, false);
      QVERIFY(QTest::qWaitFor([&] { return plot->curves().size() == 1 && plot->lodDataCurrent(); }, kWaitMs));
    };
    w.m_DspPlot->dspComboBox()->setCurrentIndex(2); // FFT dBFS
    plot->axisOptionButton()->setChecked(true);     // the time and unit axes too
    // Each dock in front once, so that neither changes its size on the way back.
    for (DockWidget* d : {dock, front, dock}) {
      d->raise();
      settle();
    }
    if (change != "data")
      load();
    if (QTest::currentTestFailed())
      return;
    settle();
    const QString before = Labels(plot);
    front->raise();
    if (closed)
      dock->close();
    settle();
    QVERIFY(!dock->isVisible() || dock->visibleRegion().isEmpty());
    if (change == "data") {
      load();
    } else if (change == "zoom") {
      const QwtInterval y = plot->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
      const QwtInterval x = plot->axisScaleDiv(QwtPlot::xBottom).interval().normalized();
      // Fractional labels, wider than the whole ones of the full view.
      plot->zoomer()->zoom(
          QRectF(x.minValue() + x.width() / 3, y.minValue() + y.width() / 3 + 0.123, x.width() / 7, 0.01));
    } else {
      // The sample rate names the time and frequency units, the input range
      // the amplitude's.
      const QPersistentModelIndex row = w.m_QtVarn->model()->numberingList().first();
      w.m_QtVarn->model()->setData(row.sibling(row.row(), 8), 2.5e9, Qt::EditRole);
      w.m_QtVarn->model()->setData(row.sibling(row.row(), 10), 0.0123, Qt::EditRole);
    }
    if (QTest::currentTestFailed())
      return;
    QVERIFY(QTest::qWaitFor([&] { return plot->lodDataCurrent(); }, kWaitMs));
    settle();
    if (dock->isHidden()) // new data brings a closed signal plot back by itself
      dock->toggleViewAction()->trigger();
    dock->raise();
    settle();
    QVERIFY(dock->isVisible() && !dock->visibleRegion().isEmpty());
    QVERIFY2(Labels(plot) != before, qPrintable(before)); // the change reached the labels
    QCOMPARE(AxesFault(plot), QString());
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
