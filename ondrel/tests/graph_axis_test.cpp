// The left axis and the canvas of a spectrum window stay apart, and the
// bottom axis starts at the canvas's left edge, in the ways a user makes the
// axes' labels change: a view of a node with no data joining the window by
// "View In Graph" or by Setup > Open, zoomed or not, in front or behind
// another tab, a Single, a unit changed.
#include <DialogWatcher.h>
#include <GraphBench.h>
#include <ShippedProgram.h>

#include <data/SetupManager.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/GraphView.h>
#include <math/CFFT.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <shell/CMDIMgr.h>
#include <shell/CMainWindow.h>
#include <shell/CTabArea.h>

#include <QCoreApplication>
#include <QImage>
#include <QTabWidget>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

namespace {

// The columns of the bottom axis's tick marks on the grabbed plot, right of
// the left axis: bright in the four rows under the backbone, the brightest
// row at the axis's top; the labels start further down.
std::vector<int> BottomTicks(QwtPlot* plot) {
  const QImage shot = plot->grab().toImage();
  const QRect axis = plot->axisWidget(QwtPlot::xBottom)->geometry() & shot.rect();
  const int from = plot->axisEnabled(QwtPlot::yLeft) ? plot->axisWidget(QwtPlot::yLeft)->geometry().right() + 1 : 0;
  auto bright = [&](int x, int y) { return qGray(shot.pixel(x, y)) > 128; };
  int backbone = axis.top();
  int most = -1;
  for (int y = axis.top(); y < axis.top() + 6 && y <= axis.bottom(); ++y) {
    int count = 0;
    for (int x = axis.left(); x <= axis.right(); ++x)
      count += bright(x, y);
    if (count > most) {
      most = count;
      backbone = y;
    }
  }
  std::vector<int> columns;
  for (int x = std::max(from, axis.left()); x <= axis.right(); ++x) {
    bool tick = backbone + 4 <= axis.bottom();
    for (int y = backbone + 1; tick && y <= backbone + 4; ++y)
      tick = bright(x, y);
    if (tick)
      columns.push_back(x);
  }
  return columns;
}

// What a user would see wrong with the left and bottom axes of the window in
// front; empty when nothing.
QString AxesFault(CGraph* graph) {
  QwtPlot* plot = graph->Plot()->Plot();
  const QRect canvas = plot->canvas()->geometry();
  QString fault;
  if (plot->axisEnabled(QwtPlot::yLeft)) {
    const QwtScaleWidget* left = plot->axisWidget(QwtPlot::yLeft);
    const QRect at = left->geometry();
    if (at.right() >= canvas.left())
      fault += QStringLiteral(" the left axis (to %1) runs %2 px into the canvas (from %3);")
                   .arg(at.right())
                   .arg(at.right() - canvas.left() + 1)
                   .arg(canvas.left());
    const int needed = left->dimForLength(at.height(), left->font());
    if (at.width() < needed)
      fault += QStringLiteral(" the left axis is %1 px wide for labels of %2;").arg(at.width()).arg(needed);
  }
  const QwtScaleMap x = plot->canvasMap(QwtPlot::xBottom);
  if (x.p1() < -0.5 || x.p2() > canvas.width() + 0.5)
    fault += QStringLiteral(" the bottom axis spans %1 .. %2 of a canvas %3 px wide;").arg(x.p1()).arg(x.p2()).arg(
        canvas.width());
  // The tick of the bottom axis's low end shows at the canvas's left edge,
  // not behind the left axis.
  const QwtScaleDiv div = plot->axisScaleDiv(QwtPlot::xBottom);
  if (div.ticks(QwtScaleDiv::MajorTick).contains(div.lowerBound())) {
    const std::vector<int> ticks = BottomTicks(plot);
    const int first = ticks.empty() ? -1 : ticks.front();
    if (ticks.size() > size_t(canvas.width() / 4))
      fault += QStringLiteral(" %1 columns read as ticks: no ticks told from the background;").arg(ticks.size());
    else if (first < canvas.left() - 1 || first > canvas.left() + 6)
      fault += QStringLiteral(" the first tick under the canvas (from %1) is at %2;").arg(canvas.left()).arg(first);
  }
  return fault;
}

// The run starts at the next turn of the acquisition's timer: till then it
// still rests stopped, before the Single's data.
bool Single(ShippedProgram& p) {
  p.m_Acq->m_Single.Set();
  return QTest::qWaitFor([&] { return p.m_Acq->State() != AcqStopped; }, ShippedProgram::kProgramWaitMs) &&
         p.RestsStopped();
}

// A spectrum window of two views, zoomed or not, saved to a setup file.
bool SaveSpectrumSetup(const QString& file, bool zoomed) {
  ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
  if (!QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs) || !p.Math() || !p.Windows())
    return false;
  p.Windows()->m_AddGraph.Set();
  auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
  auto* setup = dynamic_cast<SetupManager*>(p.Root().GetObject(QStringLiteral("SetupManager")));
  if (!graph || !setup)
    return false;
  graph->List()->RemoveAllViews();
  for (const char* source : {"Acquisition.Digitizer1.A", "Acquisition.Digitizer1.B"}) {
    CMath* fft = p.Math()->AddMath();
    fft->m_Operator.SetValue(QStringLiteral("FFT"));
    fft->m_Source.SetValue(QLatin1String(source));
    graph->OnAddView(QStringLiteral("Math.") + fft->Name());
  }
  if (!Single(p))
    return false;
  if (zoomed) {
    graph->m_HorizontalZoomIn.Set();
    graph->m_VerticalZoomIn.Set();
  }
  setup->SaveSetup(&p.Root(), 0, file);
  return QFile::exists(file);
}

// The posted layout requests and repaints of a change, and what they post.
void Settle() {
  for (int turn = 0; turn < 3; ++turn) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

enum class Change { None, JoinEmpty, JoinComputed, Unit };

} // namespace

class GraphAxisTest : public QObject {
  Q_OBJECT
private slots:
  // A zoom step made while the window's tab is behind another, after one
  // made in front: the level labels widen, or the first frequency label
  // narrows back to "0 Hz".
  void AxesLaidOutWhenTheTabComesBack_data() {
    QTest::addColumn<int>("inFront");
    QTest::addColumn<int>("behind");
    QTest::newRow("level zoomed in") << -1 << 0;
    QTest::newRow("frequency zoomed out") << 1 << 2;
  }
  void AxesLaidOutWhenTheTabComesBack() {
    using Step = void (GraphView::*)();
    const Step steps[] = {&GraphView::VerticalZoomIn, &GraphView::HorizontalZoomIn, &GraphView::HorizontalZoomOut};
    QFETCH(int, inFront);
    QFETCH(int, behind);
    // Made first, gone last: the bench deletes the window it holds.
    QTabWidget tabs;
    GraphBench bench(1, false);
    FillSpectrum(bench.fft.m_Result, 4096, true);
    // The program's dark look, which the axes' white stands out from.
    QPalette dark = tabs.palette();
    dark.setColor(QPalette::Window, Qt::black);
    tabs.setPalette(dark);
    tabs.resize(900, 500);
    tabs.addTab(new QWidget, QStringLiteral("Setup"));
    tabs.addTab(bench.graph, QStringLiteral("Graph 1"));
    tabs.setCurrentIndex(1);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    bench.Add(QStringLiteral("Math.F1"));
    if (inFront >= 0)
      (bench.plot->*steps[inFront])();
    Settle();
    QVERIFY2(AxesFault(bench.graph).isEmpty(), qPrintable(QStringLiteral("in front:") + AxesFault(bench.graph)));
    tabs.setCurrentIndex(0);
    Settle();
    QVERIFY(!bench.graph->isVisible());
    (bench.plot->*steps[behind])();
    Settle();
    tabs.setCurrentIndex(1);
    Settle();
    const QString fault = AxesFault(bench.graph);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }

  // Setup > Open of a spectrum window before the first Single: its views
  // join with no data, the window in front or behind a tab.
  void AxesApartAfterASetupOpen() {
    for (bool zoomed : {false, true})
      for (bool behind : {false, true}) {
        const QString round = QStringLiteral("zoomed %1, behind %2:").arg(zoomed).arg(behind);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("spectra.json"));
        QVERIFY2(SaveSpectrumSetup(file, zoomed), qPrintable(round));
        ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
        QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
        CTabArea* tabs = p.Root().MainWindow()->findChild<CTabArea*>();
        QVERIFY(tabs);
        if (behind)
          tabs->FocusTab(QStringLiteral("Setup"));
        Settle();
        DialogWatcher watcher;
        watcher.m_Files = {QStringList{file}};
        p.Root().PropertyAction(QStringLiteral("SetupManager.Open"))->Set();
        auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
        // Both views, none refused as of other units.
        QVERIFY2(watcher.m_Texts.isEmpty(), qPrintable(round + watcher.m_Texts.join(QLatin1Char('\n'))));
        QVERIFY2(graph && graph->Plot()->Traces().size() == 2, qPrintable(round));
        Settle();
        tabs->FocusTab(QStringLiteral("Graph 2"));
        QVERIFY(graph->isVisible());
        for (int single = 0; single < 2; ++single) {
          Settle();
          const QString fault = AxesFault(graph);
          QVERIFY2(fault.isEmpty(), qPrintable(round + QStringLiteral(" Single %1:").arg(single) + fault));
          if (single == 0)
            QVERIFY(Single(p));
        }
      }
  }

  void AxesApartFromTheCanvas_data() {
    QTest::addColumn<bool>("independent");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<bool>("behind");
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("singleBehind");
    const int none = int(Change::None);
    const int join = int(Change::JoinEmpty);
    const int computed = int(Change::JoinComputed);
    const int unit = int(Change::Unit);
    QTest::newRow("no data joins") << false << false << false << join << true;
    QTest::newRow("no data joins zoomed") << false << true << false << join << true;
    QTest::newRow("no data joins zoomed, own axes") << true << true << false << join << true;
    QTest::newRow("no data joins behind a tab") << false << false << true << join << true;
    QTest::newRow("no data joins zoomed behind a tab") << false << true << true << join << true;
    QTest::newRow("no data joins zoomed behind a tab, own axes") << true << true << true << join << true;
    QTest::newRow("computed joins zoomed behind a tab") << false << true << true << computed << true;
    QTest::newRow("unit changed behind a tab") << false << false << true << unit << true;
    QTest::newRow("unit changed zoomed behind a tab, own axes") << true << true << true << unit << true;
    QTest::newRow("Single zoomed behind a tab") << false << true << true << none << true;
    QTest::newRow("Single zoomed behind a tab, own axes") << true << true << true << none << true;
    QTest::newRow("no data joins zoomed behind a tab, no Single") << false << true << true << join << false;
    QTest::newRow("unit changed behind a tab, no Single") << false << false << true << unit << false;
  }
  // A spectrum window with data; the change, made with the window in front
  // or behind the Setup tab, and a Single; then the window in front, at once
  // and after another Single.
  void AxesApartFromTheCanvas() {
    QFETCH(bool, independent);
    QFETCH(bool, zoomed);
    QFETCH(bool, behind);
    QFETCH(int, change);
    QFETCH(bool, singleBehind);
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(QTest::qWaitFor([&] { return p.Root().SetupOpened(); }, ondreltest::kHungMs));
    DialogWatcher watcher;
    watcher.m_Choice = QStringLiteral("Graph 2");
    CTabArea* tabs = p.Root().MainWindow()->findChild<CTabArea*>();
    QVERIFY(tabs && p.Math() && p.Windows());
    CMath* fft = p.Math()->AddMath();
    fft->m_Operator.SetValue(QStringLiteral("FFT"));
    fft->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.A"));
    p.Windows()->m_AddGraph.Set();
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    QVERIFY(graph);
    graph->m_VerticalAxis.SetValue(independent ? QStringLiteral("Independent") : QStringLiteral("Common"));
    graph->List()->RemoveAllViews();
    graph->OnAddView(QStringLiteral("Math.") + fft->Name());
    QVERIFY(Single(p));
    if (zoomed) {
      graph->m_HorizontalZoomIn.Set();
      graph->m_VerticalZoomIn.Set();
    }
    // Once behind another tab and back, as a window long in use has been:
    // what its tab put off till it is shown again is done.
    tabs->FocusTab(QStringLiteral("Graph 1"));
    Settle();
    tabs->FocusTab(QStringLiteral("Graph 2"));
    Settle();
    QVERIFY2(AxesFault(graph).isEmpty(), qPrintable(QStringLiteral("before:") + AxesFault(graph)));
    if (behind) {
      tabs->FocusTab(QStringLiteral("Graph 1"));
      Settle();
      QVERIFY(!graph->isVisible());
    }
    if (change == int(Change::Unit)) {
      fft->GetFft()->m_Unit.SetValue(QStringLiteral("dBV/RtHz"));
    } else if (change != int(Change::None)) {
      CMath* joining = p.Math()->AddMath();
      joining->m_Operator.SetValue(QStringLiteral("FFT"));
      if (change == int(Change::JoinComputed))
        joining->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.B"));
      // "View In Graph" of the tree.
      p.Windows()->OnOpenDialog(QStringList(QStringLiteral("Math.") + joining->Name()));
      QVERIFY(graph->HasViewSource(QStringLiteral("Math.") + joining->Name()));
    }
    Settle();
    if (singleBehind)
      QVERIFY(Single(p));
    Settle();
    tabs->FocusTab(QStringLiteral("Graph 2"));
    QVERIFY(graph->isVisible());
    for (int round = 0; round < 2; ++round) {
      Settle();
      const QString fault = AxesFault(graph);
      QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("round %1:").arg(round) + fault));
      if (round == 0)
        QVERIFY(Single(p));
    }
    QVERIFY2(watcher.m_Texts.isEmpty(), qPrintable(watcher.m_Texts.join(QLatin1Char('\n'))));
  }
};

QTEST_MAIN(GraphAxisTest)
#include "graph_axis_test.moc"
