// The graph window: its properties and their effects on the frame window
// and the plot, views added for sources (names, colours, frames, refused
// duplicates), result updates, the clean-up after a setup load and the
// snapshot file.
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <data/CShortResult.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/GraphView.h>
#include <shell/Flags.h>
#include <shell/UserFolder.h>

#include <SLog.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_plot.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace {

struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

CShortResult& ResultOf(CChannel* c) { return static_cast<CShortResult&>(*c->Result(0)); }

void Ramp(CShortResult& r, long samples, double horStop, double verStop) {
  r.m_NumSamples.SetValue(samples, true);
  r.m_NumRecords.SetValue(1, true);
  r.m_HorPerSample.SetValue(horStop / samples, true);
  r.m_VerPerCode.SetValue(1e-3, true);
  r.m_FrameHorStart.SetValue(0.0, true);
  r.m_FrameHorStop.SetValue(horStop, true);
  r.m_FrameVerStart.SetValue(-verStop, true);
  r.m_FrameVerStop.SetValue(verStop, true);
}

// root: Acquisition.Digitizer1 with n channels of ramps; the graph sits in
// a container inside a frame window, as the MDI area places it.
struct Fixture {
  Bag root{QStringLiteral("root")};
  Bag acquisition{QStringLiteral("Acquisition")};
  CHWDefinition tables;
  std::unique_ptr<CDigitizer> digitizer;
  QWidget frame;
  QWidget* container = new QWidget(&frame);
  CGraph* graph;

  explicit Fixture(int channels = 4, const QString& name = QStringLiteral("Graph 1")) {
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN6"), channels);
    digitizer = std::make_unique<CDigitizer>(board, 1, &tables);
    root.InsertObject(&acquisition, -1);
    acquisition.InsertObject(digitizer.get(), -1);
    for (int i = 0; i < channels; ++i)
      Ramp(ResultOf(digitizer->m_vecChannel[size_t(i)]), 100 * (i + 1), 1e-6 * (i + 1), 0.5 * (i + 1));
    graph = new CGraph(QRect(0, 0, 550, 250), name);
    graph->setParent(container);
    graph->m_Root = &root;
    root.InsertObject(graph, -1);
    frame.setGeometry(20, 20, 550, 250);
  }
  ~Fixture() {
    root.RemoveObject(graph);
    delete graph;
    acquisition.RemoveObject(digitizer.get());
  }
  static QString Channel(int i) { return QStringLiteral("Acquisition.Digitizer1.C%1").arg(i); }
  CView* View(const QString& name) { return dynamic_cast<CView*>(graph->Object(name)); }
};

} // namespace

class GraphWindowTest : public QObject {
  Q_OBJECT
private slots:
  void Properties() {
    Fixture f;
    const char* names[] = {"Window state",
                           "Left",
                           "Top",
                           "Width",
                           "Height",
                           "Cursor enable",
                           "Cursor value",
                           "Marker enable",
                           "Frame hor stop",
                           "Frame hor start",
                           "Frame ver stop",
                           "Frame ver start",
                           "Cursor hor stop",
                           "Cursor hor start",
                           "Cursor ver stop",
                           "Cursor ver start",
                           "Invert image",
                           "Vertical Axis",
                           "Reset cursor",
                           "Horizontal zoom in",
                           "Horizontal zoom out",
                           "Reset zoom",
                           "Vertical zoom in",
                           "Vertical zoom out",
                           "Save graph"};
    QCOMPARE(f.graph->NumProperties(), 25);
    for (int i = 0; i < 25; ++i)
      QCOMPARE(f.graph->GetProperty(i)->Name(), QLatin1String(names[i]));
    QCOMPARE(f.graph->m_Geometry.m_Width.Value(), 1280);
    QCOMPARE(f.graph->m_VerticalAxis.ValueStr(false), QStringLiteral("Common"));
    QCOMPARE(f.graph->m_CursorHorStop.DefaultValue(), 7.5e-7);
    // The plot's cursors start at three quarters of its first frame.
    QCOMPARE(f.graph->m_CursorHorStop.Value(), 7.5e-8);
    f.graph->m_Geometry.m_Width.SetValue(10);
    f.graph->m_Geometry.m_Height.SetValue(10);
    QCOMPARE(f.graph->m_Geometry.m_Width.Value(), 200);
    QCOMPARE(f.graph->m_Geometry.m_Height.Value(), 100);
    QCOMPARE(f.graph->Object(QStringLiteral("GraphList")), static_cast<ISBag*>(f.graph->List()));
    QCOMPARE(f.graph->Object(QStringLiteral("GraphView")), static_cast<ISBag*>(f.graph->Plot()));
  }

  // The geometry properties move the frame window; its moves come back
  // without moving it again.
  void GeometryDrivesTheFrame() {
    Fixture f;
    f.graph->m_Geometry.m_Left.SetValue(300);
    QCOMPARE(f.frame.geometry(), QRect(300, 20, 550, 250));
    f.graph->m_Geometry.m_Width.SetValue(800);
    QCOMPARE(f.frame.geometry(), QRect(300, 20, 800, 250));
    f.graph->UpdateGeometry(QRect(5, 6, 400, 300));
    QCOMPARE(f.graph->m_Geometry.m_Left.Value(), 5);
    QCOMPARE(f.frame.geometry(), QRect(300, 20, 800, 250));
    f.graph->m_Geometry.m_Left.SetFlag(PropertyFlag::kReadOnly, true);
    QCOMPARE(f.frame.geometry(), QRect(300, 20, 800, 250));
  }

  // Names, colours and frames of new views: the first takes its result's
  // frame, the next in common mode the union with the window's.
  void AddedViews() {
    Fixture f(9);
    f.graph->OnAddView(Fixture::Channel(1));
    CView* one = f.View(QStringLiteral("View1"));
    QVERIFY(one);
    QCOMPARE(one->m_Color.Value(), QStringLiteral("#ffff00"));
    QCOMPARE(one->m_SourcePath.Value(), Fixture::Channel(1));
    QCOMPARE(one->m_FrameHorStop.Value(), 1e-6);
    QCOMPARE(one->m_FrameVerStart.Value(), -0.5);
    QCOMPARE(f.graph->Plot()->TraceCount(), 1);
    QCOMPARE(int(f.graph->Plot()->Trace(one)->curve.dataSize()), 100);

    f.graph->OnAddView(Fixture::Channel(2), QString(), QStringLiteral("#123456"));
    CView* two = f.View(QStringLiteral("View2"));
    QCOMPARE(two->m_Color.Value(), QStringLiteral("#123456"));
    // The window's frame (its defaults: 0 .. 1e-7 s, -2.5 .. 2.5 V) joined.
    QCOMPARE(two->m_FrameHorStop.Value(), 2e-6);
    QCOMPARE(two->m_FrameVerStop.Value(), 2.5);

    // A gap in the names is filled first.
    f.graph->OnAddView(Fixture::Channel(3));
    f.graph->List()->RemoveViewRow(two);
    f.graph->OnAddView(Fixture::Channel(4));
    QCOMPARE(f.View(QStringLiteral("View2"))->m_SourcePath.Value(), Fixture::Channel(4));
    for (int i = 5; i <= 9; ++i)
      f.graph->OnAddView(Fixture::Channel(i));
    // The ninth view counted: the table starts again.
    QCOMPARE(f.graph->ViewCount(), 8);
    f.graph->OnAddView(Fixture::Channel(2));
    QCOMPARE(f.graph->ViewCount(), 9);
    QCOMPARE(f.View(QStringLiteral("View9"))->m_Color.Value(), QStringLiteral("#ffff00"));
  }

  // A view of a spectrum states its frame in the spectrum's units.
  void SpectrumViewFrameUnits() {
    Fixture f(1);
    CShortResult& r = ResultOf(f.digitizer->m_vecChannel[0]);
    r.m_HorizontalUnit.SetValue(QStringLiteral("MHz"), true);
    r.m_VerticalUnit.SetValue(QStringLiteral("dBFS"), true);
    r.m_FrameHorStop.SetValue(500.0, true);
    r.m_FrameVerStart.SetValue(-130.0, true);
    f.graph->OnAddView(Fixture::Channel(1));
    CView* view = f.View(QStringLiteral("View1"));
    QVERIFY(view);
    QCOMPARE(view->m_FrameHorStop.ValueStr(true), QStringLiteral("500 MHz"));
    QCOMPARE(view->m_FrameVerStart.ValueStr(true), QStringLiteral("-130 dBFS"));
  }

  // A source is plotted once; a path that only begins like a plotted one
  // names another bag.
  void DuplicateSources() {
    struct Case {
      const char* plotted;
      const char* asked;
      bool found;
    } cases[] = {
        {"Acquisition.Digitizer1.C1", "Acquisition.Digitizer1.C1", true},
        {"Acquisition.Digitizer1.C10", "Acquisition.Digitizer1.C1", false},
        {"Acquisition.Digitizer1.C1", "Acquisition.Digitizer1.C10", false},
        {"Math.F10", "Math.F1", false},
        {"Memory.M1", "Memory.M10", false},
        {"Acquisition.DDC1.Result I", "Acquisition.DDC1", true},
        {"Acquisition.DDC1", "Acquisition.DDC1.Result I", true},
        {"Acquisition.DDC1.Result I", "Acquisition.DDC1.Result Q", false},
    };
    for (const Case& c : cases) {
      Fixture f(1);
      auto* view = new CView(QStringLiteral("View1"));
      f.graph->InsertObject(view, -1);
      view->m_SourcePath.SetValue(QLatin1String(c.plotted));
      QCOMPARE(f.graph->HasViewSource(QLatin1String(c.asked)), c.found);
      f.graph->RemoveObject(view);
      delete view;
    }
    Fixture f(10);
    f.graph->OnAddView(Fixture::Channel(10));
    f.graph->OnAddView(Fixture::Channel(1));
    f.graph->OnAddView(Fixture::Channel(1));
    QCOMPARE(f.graph->ViewCount(), 2);
  }

  // An update redraws the view of its result; a result that reports a
  // problem is drawn as it is, its view kept with the status on its row,
  // and drawn again once the result is right.
  void ResultUpdates() {
    Fixture f(2);
    f.graph->OnAddView(Fixture::Channel(1));
    f.graph->OnAddView(Fixture::Channel(2));
    CShortResult& first = ResultOf(f.digitizer->m_vecChannel[0]);
    Ramp(first, 300, 1e-6, 0.5);
    CView* one = f.View(QStringLiteral("View1"));
    f.graph->OnUpdateGraph(&first);
    QCOMPARE(int(f.graph->Plot()->Trace(one)->curve.dataSize()), 300);
    QCOMPARE(f.graph->m_FrameHorStop.Value(), f.graph->Plot()->Plot()->axisInterval(QwtPlot::xBottom).maxValue());

    CShortResult& second = ResultOf(f.digitizer->m_vecChannel[1]);
    CView* two = f.View(QStringLiteral("View2"));
    QTableWidgetItem* row = f.graph->List()->item(2, 1);
    QVERIFY(two && row);
    const QString invalid = QStringLiteral("Source Result sampling period not valid.");
    second.m_Status.SetValue(invalid, true);
    second.m_NumSamples.SetValue(0, true);
    f.graph->OnUpdateGraph(&second);
    QCOMPARE(f.View(QStringLiteral("View2")), two);
    QCOMPARE(f.graph->Plot()->TraceCount(), 2);
    QCOMPARE(int(f.graph->Plot()->Trace(two)->curve.dataSize()), 0);
    QCOMPARE(row->toolTip(), invalid);
    second.m_Status.SetValue(QString(), true);
    Ramp(second, 200, 1e-6, 0.5);
    f.graph->OnUpdateGraph(&second);
    QCOMPARE(int(f.graph->Plot()->Trace(two)->curve.dataSize()), 200);
    QCOMPARE(row->toolTip(), QString());
    f.graph->OnUpdateGraph(nullptr);
  }

  // After a setup load only "Graph 1" gets default views, of the enabled
  // channels.
  void SetupLoadedDefaults() {
    struct Case {
      const char* name;
      int views;
    } cases[] = {{"Graph 1", 1}, {"Graph 2", 0}};
    for (const Case& c : cases) {
      Fixture f(2, QLatin1String(c.name));
      f.digitizer->m_vecChannel[1]->m_pActive->SetValue(false, true);
      f.graph->OnSetupLoaded();
      QCOMPARE(f.graph->ViewCount(), c.views);
      if (c.views)
        QCOMPARE(f.View(QStringLiteral("View1"))->m_SourcePath.Value(), Fixture::Channel(1));
    }
  }

  // Commands act only when fired; the snapshot lands in the user's
  // "Snapshot" folder under the graph's name.
  void SnapshotCommand() {
    QTemporaryDir dir;
    RedirectUserFolder(dir.path());
    Fixture f(1);
    f.graph->OnAddView(Fixture::Channel(1));
    f.graph->OnPropertyNotify(f.graph->m_SaveGraph, 0x4);
    QVERIFY(!QDir(dir.path() + QStringLiteral("/Snapshot")).exists());
    f.graph->m_SaveGraph.SetValue(1);
    f.graph->OnPropertyNotify(f.graph->m_SaveGraph, 0x404);
    const QStringList files = QDir(dir.path() + QStringLiteral("/Snapshot")).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^Graph 1_\\d{4}_\\d\\d_\\d\\d_\\d\\dh_\\d\\dm_\\d\\ds\\.jpg$"))
                .match(files[0])
                .hasMatch());
    // Inverted: the plot's black canvas turns white.
    f.graph->m_InvertImage.SetValue(true);
    const QImage inverted = f.graph->Snapshot();
    const QPoint inCanvas(f.graph->List()->width() + f.graph->Plot()->width() / 2, f.graph->Plot()->height() / 2);
    // Most of a square around the centre is canvas (a grid line or the
    // curve may cross it wherever the axes' labels put the canvas).
    std::vector<int> values;
    for (int dx = -5; dx <= 5; ++dx)
      for (int dy = -5; dy <= 5; ++dy)
        values.push_back(QColor(inverted.pixel(inCanvas + QPoint(dx, dy))).value());
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    QCOMPARE(values[values.size() / 2], 255);
    RedirectUserFolder(QString());
  }

  // Snapshots taken in one second take free names: none replaces an
  // earlier one, and each log line names the file it wrote.
  void SnapshotsInOneSecond() {
    QTemporaryDir dir;
    RedirectUserFolder(dir.path());
    Fixture f(1);
    SLog log;
    f.root.InsertObject(&log, -1);
    f.graph->OnAddView(Fixture::Channel(1));
    const QDateTime at(QDate(2024, 5, 17), QTime(14, 3, 59));
    const QString folder = dir.path() + QStringLiteral("/Snapshot/");
    const QString first = folder + QStringLiteral("Graph 1_2024_05_17_14h_03m_59s.jpg");
    f.graph->SaveGraph(at);
    QFile kept(first);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = kept.readAll();
    kept.close();
    // Another picture in the same second: the first file keeps its own.
    f.graph->m_InvertImage.SetValue(true);
    f.graph->SaveGraph(at);
    f.graph->SaveGraph(at);
    const QStringList names{first, folder + QStringLiteral("Graph 1_2024_05_17_14h_03m_59s_2.jpg"),
                            folder + QStringLiteral("Graph 1_2024_05_17_14h_03m_59s_3.jpg")};
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), firstBytes);
    std::deque<LogInfo> records;
    log.GetLogs(QStringLiteral("Graph"), SLog::kMaxRecords, records);
    QCOMPARE(int(records.size()), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(records[size_t(i)].type, LOG_INFORMATION);
      QCOMPARE(records[size_t(i)].message, names[i]);
      QVERIFY2(QImage(names[i]).width() > 0, qPrintable(names[i]));
    }
    f.root.RemoveObject(&log);
    RedirectUserFolder(QString());
  }

  // A snapshot that cannot be written says so, naming the file and why,
  // and never logs as saved.
  void SnapshotThatCannotBeWritten() {
    QTemporaryDir dir;
    RedirectUserFolder(dir.path());
    QFile blocker(dir.path() + QStringLiteral("/Snapshot"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Fixture f(1);
    SLog log;
    f.root.InsertObject(&log, -1);
    f.graph->OnAddView(Fixture::Channel(1));
    f.graph->SaveGraph();
    std::deque<LogInfo> records;
    log.GetLogs(QStringLiteral("Graph"), SLog::kMaxRecords, records);
    QCOMPARE(int(records.size()), 1);
    QCOMPARE(records[0].type, LOG_ERROR);
    QCOMPARE(records[0].title, QStringLiteral("Snapshot not saved : "));
    const QString& line = records[0].message;
    QVERIFY2(line.startsWith(dir.path() + QStringLiteral("/Snapshot/Graph 1_")) &&
                 line.contains(QLatin1String(".jpg: ")) &&
                 line.endsWith(QStringLiteral("the folder %1/Snapshot/ cannot be made").arg(dir.path())),
             qPrintable(line));
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
    f.root.RemoveObject(&log);
    RedirectUserFolder(QString());
  }

  // The setup loader names views before their sources exist: they hold the
  // frame, and go with the window even though the list shows one of them.
  void ViewsByNameOnly() {
    Fixture f;
    f.graph->OnAddView(QString(), QStringLiteral("View4"));
    f.graph->OnAddView(QString(), QStringLiteral("View7"));
    QVERIFY(f.View(QStringLiteral("View4")) && f.View(QStringLiteral("View7")));
    QVERIFY(f.graph->Plot()->FrameHeld());
    f.graph->OnAddView(QString());
    QCOMPARE(f.graph->ViewCount(), 2);
    // A source that names no container adds nothing, even with a name.
    f.graph->OnAddView(QStringLiteral("Acquisition.Digitizer9.A"), QStringLiteral("View9"));
    f.graph->OnAddView(QStringLiteral("Acquisition"), QStringLiteral("View10"));
    QCOMPARE(f.graph->ViewCount(), 2);
    QVERIFY(!f.View(QStringLiteral("View9")) && !f.View(QStringLiteral("View10")));
  }

  void VerticalAxisMode() {
    Fixture f(3);
    f.graph->OnAddView(Fixture::Channel(1));
    f.graph->OnAddView(Fixture::Channel(2));
    f.graph->m_VerticalAxis.SetValue(0);
    QCOMPARE(f.graph->VerticalAxisMode(), 0);
    QCOMPARE(f.graph->Plot()->Axes().AxesCount(QwtPlot::yLeft), 3);
    QCOMPARE(f.graph->Plot()->SelectedView(), f.View(QStringLiteral("View1")));
    f.graph->m_VerticalAxis.SetValue(1);
    QCOMPARE(f.graph->Plot()->Axes().AxesCount(QwtPlot::yLeft), 1);
    QVERIFY(!f.graph->Plot()->SelectedView());
  }
};

QTEST_MAIN(GraphWindowTest)
#include "graph_window_test.moc"
