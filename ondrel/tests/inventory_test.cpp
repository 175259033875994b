// The device inventory over a whole program: detections that keep, add,
// remove and renumber digitizer bags, simulator mode from a hierarchy file,
// and the start as main starts it.
#include <DialogWatcher.h>
#include <HangBound.h>
#include <OndrelFixture.h>
#include <ShippedProgram.h>
#include <SimulatedBoard.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CChannel.h>
#include <acquisition/CClock.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHorizontal.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/CView.h>
#include <graphs/GraphView.h>
#include <views/CHierarchyView.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Makes the descriptor of one detected board with two channels. The option text depends on the
// model alone: "-2CH" for ZYN43 and "-2X" for every other name, made-up ones included. Serial
// number, device number and family are set afterwards over whatever SimulatedBoard put there.
ZYNdescriptor Found(const QString& model, const QString& serial, int number,
                    const QString& firmware = QStringLiteral("FWKLA"), const QString& family = QStringLiteral("A")) {
  ZYNdescriptor d = SimulatedBoard(
      model, 2, model == QLatin1String("ZYN43") ? QStringLiteral("-2CH") : QStringLiteral("-2X"), firmware);
  d.m_SerialNumber = serial;
  d.m_DeviceNumber = number;
  d.m_Family = family;
  return d;
}

// Sums up the tree in child order, one text for each digitizer: "Digitizer1=S1#2" is the bag named
// Digitizer1 with serial number S1 and device number 2. Children of other types are skipped, so
// name, identity and position are checked in one comparison.
QStringList Digitizers(CAcquisition& acq) {
  QStringList names;
  for (int i = 0; i < acq.NumObjects(); ++i) {
    if (auto* d = dynamic_cast<CDigitizer*>(acq.Object(i)))
      names << d->Name() + QLatin1Char('=') + d->m_SerialNumber.Value() + QLatin1Char('#') +
                   QString::number(d->m_ZynNumber.Value());
  }
  return names;
}

// A null graph gives an empty list, because the loop tests the pointer first. The pointers are
// only borrowed: a detection can remove views, so callers ask again instead of keeping the result.
std::vector<CView*> ViewsOf(CGraph* graph) {
  std::vector<CView*> views;
  for (int i = 0; graph && i < graph->NumObjects(); ++i)
    if (auto* view = dynamic_cast<CView*>(graph->Object(i)))
      views.push_back(view);
  return views;
}

// The messages logged under DeviceInventory. Without a Log object the list is empty, so a test
// that expects entries fails on the count.
QStringList Logged(CMainApplication& root) {
  QStringList lines;
  if (auto* log = dynamic_cast<SLog*>(root.Object(QStringLiteral("Log")))) {
    std::deque<LogInfo> records;
    log->GetLogs(QStringLiteral("DeviceInventory"), 50, records);
    for (const LogInfo& r : records)
      lines << r.message;
  }
  return lines;
}

// A program past its start, with a hierarchy file of the test's own.
struct Program {
  Program() {
    // The start-up detection first, so that none arrives in a test's own.
    QVERIFY(m_App.WaitForSimulatorMode());
    // The start has already shown its own simulator box. Its text and title are dropped here so
    // that a test can compare the watcher's whole list with the boxes it caused itself.
    m_App.m_Simulator.m_Texts.clear();
    m_App.m_Simulator.m_Titles.clear();
    m_Acq = m_App.Root().Acquisition();
    // Only the path is set. The file does not exist until Hierarchy writes it, and
    // MissingHierarchyFile relies on that.
    m_Acq->Inventory().m_HierarchyFile = m_Dir.filePath(QStringLiteral("DeviceHierarchy.csv"));
  }
  // Replaces the whole file and puts the header in front. The header counts as row 1, so the first
  // row passed in is row 2 in the logged messages.
  void Hierarchy(const QByteArray& rows) {
    QFile file(m_Acq->Inventory().m_HierarchyFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The QFile closes when the function returns, so the rows are on disk before a following
    // Detect reads them.
    file.write("ZYN number,Num channel,Model,Serial number,Interface,Option,Firmware\n" + rows);
  }
  // Takes the way of a real detection, through the controller. The bags are in place when it
  // returns, while the message boxes come later from the event loop; tests therefore check the
  // tree at once and wait for the texts.
  void Detect(const std::vector<ZYNdescriptor>& list) { m_Acq->OnDeviceDetected(list); }
  // Members are destroyed in reverse order, so the directory outlives the program that reads the
  // hierarchy file in it.
  QTemporaryDir m_Dir;
  OndrelFixture m_App;
  CAcquisition* m_Acq = nullptr;
};

} // namespace

// Every test starts a program of its own, so boards, boxes and log entries of one test cannot show
// up in another.
class InventoryTest : public QObject {
  Q_OBJECT
private slots:
  void StartedAsMainStartsIt() {
    // The path of the hierarchy file comes from the build as a macro. The checks below depend on
    // its content: five boards in a fixed order, so a change to that file has to be followed here.
    ShippedProgram program(QStringLiteral(ONDREL_HIERARCHY_FILE));
    QVERIFY(program.m_App);
    OndrelFixture& app = *program.m_App;
    QCOMPARE(app.m_Simulator.m_Texts, QStringList({"No hardware detected. Starting simulator mode."}));
    auto* view = dynamic_cast<CHierarchyView*>(app.Root().GetObject(QStringLiteral("GUI.Hierarchy")));
    QVERIFY(view && view->ItemOf(QStringLiteral("Acquisition")));
    QCOMPARE(view->ItemOf(QStringLiteral("Acquisition"))->text(), QStringLiteral("Acquisition(Simulator)"));
    // The start has loaded the setup, which rebuilt the tree; a later load holds the mark too.
    QVERIFY(app.Root().SetupOpened());
    emit app.Root().SigSetupLoaded();
    QCOMPARE(view->ItemOf(QStringLiteral("Acquisition"))->text(), QStringLiteral("Acquisition(Simulator)"));
    CAcquisition& acq = *app.Root().Acquisition();
    QCOMPARE(acq.GetInt(QStringLiteral("Num digitizer")), 5);
    // Five digitizers in the tree do not mean hardware: simulated boards count in Num digitizer
    // but leave this flag false.
    QVERIFY(!acq.HardwareFound());
    auto* first = dynamic_cast<CDigitizer*>(app.Root().GetObject(QStringLiteral("Acquisition.Digitizer1")));
    QVERIFY(first);
    QCOMPARE(first->m_Model.Value(), QStringLiteral("ZYN43"));
    QCOMPARE(first->m_Family.Value(), QStringLiteral("B"));
    QCOMPARE(first->m_ZynNumber.Value(), 1);
    QCOMPARE(int(first->m_vecChannel.size()), 2);
    // The channels are found by name, and the names depend on the model: A and B here, C1 to C4
    // for the ZYN6 further down.
    for (const char* name : {"A", "B"}) {
      ISBag* channel = first->GetObject(QLatin1String(name));
      QVERIFY2(channel, name);
      QCOMPARE(channel->GetInt64(QStringLiteral("Horizontal.Num samples")), 1008L);
      QVERIFY(channel->GetObject(QStringLiteral("Result")));
    }
    QCOMPARE(app.Root().GetDbl(QStringLiteral("Acquisition.Digitizer1.Clock.Sampling frequency")), 2.5e9);
    auto* second = dynamic_cast<CDigitizer*>(app.Root().GetObject(QStringLiteral("Acquisition.Digitizer2")));
    QVERIFY(second);
    QCOMPARE(second->m_Model.Value(), QStringLiteral("ZYN47"));
    QCOMPARE(second->m_NumChannel.Value(), 4);
    QCOMPARE(second->GetObject(QStringLiteral("D"))->Name(), QStringLiteral("D"));
    auto* third = dynamic_cast<CDigitizer*>(app.Root().GetObject(QStringLiteral("Acquisition.Digitizer3")));
    QVERIFY(third);
    QCOMPARE(third->m_Model.Value(), QStringLiteral("ZYN6"));
    QCOMPARE(third->m_Family.Value(), QStringLiteral("A"));
    QCOMPARE(third->m_NumChannel.Value(), 4);
    for (const char* name : {"C1", "C2", "C3", "C4"})
      QVERIFY2(third->GetObject(QLatin1String(name)), name);
    auto* fourth = dynamic_cast<CDigitizer*>(app.Root().GetObject(QStringLiteral("Acquisition.Digitizer4")));
    QVERIFY(fourth);
    QCOMPARE(fourth->m_Model.Value(), QStringLiteral("ZYN5DC"));
    QCOMPARE(fourth->m_vecDDC.size(), size_t(2));
    for (const char* name : {"DDC1", "DDC2"})
      QVERIFY2(fourth->GetObject(QLatin1String(name)), name);
    auto* fifth = dynamic_cast<CDigitizer*>(app.Root().GetObject(QStringLiteral("Acquisition.Digitizer5")));
    QVERIFY(fifth);
    QCOMPARE(fifth->m_Model.Value(), QStringLiteral("ZYN21AC"));
    QCOMPARE(fifth->m_Firmware.Value(), QStringLiteral("FWMVR"));
    QCOMPARE(int(fifth->m_vecChannel.size()), 2);
    // The digitizers stand before every other child of the controller.
    QCOMPARE(acq.Object(0), static_cast<ISBag*>(first));
    // The clock's announcements reach the root once the tree is complete.
    int reloads = 0;
    // The connection is direct, so the count is up to date as soon as SetValue returns. Exactly
    // one reload is expected for one change of the clock source.
    connect(&app.Root(), &CMainApplication::SigReloadTable, this, [&](ISProperty*) { ++reloads; });
    first->m_pClock->m_Source.SetValue(QStringLiteral("External"));
    QCOMPARE(reloads, 1);
  }

  // The simulator box waits for its Ok without holding up the start: the
  // default views are in Graph 1 when it shows, and Run plots while it is
  // still open. A box that held everything up is answered after a while
  // so that the test can say so.
  void SimulatorBoxHoldsNothingUp() {
    QTemporaryDir dir;
    // The program runs from build and finds its file at ../CSV/DeviceHierarchy.csv, so the two
    // directories have to stand side by side.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("build")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("CSV")));
    QVERIFY(QFile::copy(QStringLiteral(ONDREL_HIERARCHY_FILE), dir.filePath(QStringLiteral("CSV/DeviceHierarchy.csv"))));
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("build"))));
    {
      OndrelFixture app;
      // The watcher answers only boxes whose text is listed here. No box has this text, so the
      // simulator box stays open until the test accepts it.
      app.m_Simulator.m_Only = QStringList({QStringLiteral("no box says this")});
      // A QPointer turns null by itself when the box is deleted, which is how the end of the test
      // knows that the box has gone.
      QPointer<QMessageBox> box;
      // -1 stands for "not seen yet" and also for a missing Graph 1. In both cases the wait below
      // goes on until its time limit and the test fails there.
      int viewsWhenShown = -1;
      QElapsedTimer shown;
      QTimer poll;
      // With an interval of 0 the timer fires on every pass of the event loop, so the views are
      // counted as soon as the box can be seen and not after the start has gone further. It also
      // fires inside a nested loop that a blocking box would run.
      poll.setInterval(0);
      connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* b = qobject_cast<QMessageBox*>(w);
          if (!b || !b->isVisible() || !b->text().contains(QLatin1String("Starting simulator mode.")))
            continue;
          if (!box) {
            // Only the first sighting is recorded. Later passes must not overwrite the number of
            // views, or it would no longer tell the state at the moment the box appeared.
            box = b;
            auto* graph = dynamic_cast<CGraph*>(app.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
            viewsWhenShown = graph ? int(ViewsOf(graph).size()) : -1;
            shown.start();
          } else if (b != box && shown.elapsed() > 3000) {
            // A second box would only hide the first; the first stays up
            // however long the run takes (a checked build is slow).
            b->accept();
          }
        }
      });
      poll.start();
      QVERIFY(QTest::qWaitFor([&] { return viewsWhenShown >= 0; }, ondreltest::kHungMs));
      QCOMPARE(viewsWhenShown, 2);
      QVERIFY(box && box->isVisible());
      QCOMPARE(box->windowTitle(), QStringLiteral("Ondrel"));
      QCOMPARE(box->text(), QStringLiteral("No hardware detected. Starting simulator mode."));
      QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));

      auto* graph = dynamic_cast<CGraph*>(app.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
      QVERIFY(graph);
      CAcquisition& acq = *app.Root().Acquisition();
      acq.m_Start.Set();
      // The loop alone would pass for a graph without views, so the number of views is checked as
      // well. Each of the two needs a trace that holds at least one point.
      QVERIFY(QTest::qWaitFor(
          [&] {
            for (CView* view : ViewsOf(graph))
              if (!graph->Plot()->Trace(view) || graph->Plot()->Trace(view)->curve.dataSize() == 0)
                return false;
            return ViewsOf(graph).size() == 2;
          },
          ondreltest::kHungMs));
      QVERIFY(box && box->isVisible());
      acq.m_Stop.Set();
      // The watcher leaves this box alone, so the test has to press Ok itself, and only after the
      // run was seen to plot behind the open box.
      box->accept();
      QVERIFY(QTest::qWaitFor([&] { return box.isNull(); }, ondreltest::kHungMs));
    }
    // The inner block has ended, so the program is gone before the working directory changes under
    // it and before the temporary directory is removed.
    QDir::setCurrent(old);
  }

  // The list of unsupported models follows the simulator box once that one
  // has been answered; the warning about a refused board is a box of its
  // own. None of them holds up the detection.
  void BoxesFollowEachOther() {
    Program p;
    // Just the header: simulator mode then has no boards to make, and the boxes are all that the
    // detection brings about.
    p.Hierarchy("");
    DialogWatcher& watcher = p.m_App.m_Simulator;
    watcher.m_Only = QStringList({QStringLiteral("no box says this")});
    p.Detect({Found(QStringLiteral("ZYN99"), QStringLiteral("S1"), 1)});
    QVERIFY(!p.m_Acq->HardwareFound());
    // Lists the boxes that are visible now as "title|text", whereas the watcher's list holds those
    // it has dealt with. Comparing the whole list also proves that no second box is open yet.
    auto open = [] {
      QStringList texts;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
          texts << b->windowTitle() + QLatin1Char('|') + b->text();
      return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(open(),
                              QStringList({"Ondrel|No supported digitizers detected. Starting simulator mode."}),
                              ondreltest::kHungMs);
    // An empty filter lets the watcher answer every box. It closes the simulator box, the list of
    // models follows, and both texts are recorded in that order.
    watcher.m_Only.clear();
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_Texts,
                              QStringList({"No supported digitizers detected. Starting simulator mode.",
                                           "Digitizer Models not supported: ZYN99"}),
                              ondreltest::kHungMs);
    // Wait until both boxes are off the screen; otherwise the last comparison of the test could
    // find one of them beside the new warning.
    QTRY_COMPARE_WITH_TIMEOUT(open(), QStringList(), ondreltest::kHungMs);
    watcher.m_Only = QStringList({QStringLiteral("no box says this")});
    p.Detect({Found(QStringLiteral("ZYN43"), QStringLiteral("S1"), 1, QStringLiteral("FWMVR"), QStringLiteral("B"))});
    // Checked right after the call, before the event loop has run again: the board has been
    // refused and the detection is finished although nobody has answered the warning.
    QCOMPARE(p.m_Acq->GetInt(QStringLiteral("Num digitizer")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(open(), QStringList({"Ondrel|ZYN43 with FWMVR firmware is currently not supported.\n"}),
                              ondreltest::kHungMs);
  }

  // A detection that rebuilds the simulated boards: Graph 1's views of a
  // board that comes back under the same key and name keep their place and
  // plot on the next Run; views of a board that did not come back go.
  void ViewsOutliveARebuiltBoard() {
    ShippedProgram p(QStringLiteral(ONDREL_HIERARCHY_FILE));
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 1")));
    QVERIFY(graph);
    // The views are collected anew on every call, so the list stays valid after a detection has
    // removed some of them.
    auto sources = [graph] {
      QStringList list;
      for (CView* view : ViewsOf(graph))
        list << view->m_SourcePath.Value();
      return list;
    };
    const QStringList both({"Acquisition.Digitizer1.A", "Acquisition.Digitizer1.B"});
    QCOMPARE(sources(), both);
    // The path is relative to the working directory and names the shipped file, the one this test
    // rewrites further down.
    p.m_Acq->Inventory().m_HierarchyFile = QStringLiteral("../CSV/DeviceHierarchy.csv");
    // An empty detection starts simulator mode again and rebuilds its boards, even though the
    // hierarchy file has not changed.
    p.m_Acq->OnDeviceDetected({});
    QCOMPARE(p.m_Acq->GetInt(QStringLiteral("Num digitizer")), 5);
    QCOMPARE(sources(), both);
    QCOMPARE(graph->List()->rowCount() > 2, true);
    p.m_Acq->m_Start.Set();
    // 1008 is the number of samples the simulated channels start with, so this waits for a full
    // record in every view and not just for some points. The views thus draw from the rebuilt
    // channels.
    QVERIFY(QTest::qWaitFor(
        [&] {
          for (CView* view : ViewsOf(graph))
            if (!graph->Plot()->Trace(view) || graph->Plot()->Trace(view)->curve.dataSize() != 1008)
              return false;
          return true;
        },
        ondreltest::kHungMs));
    p.m_Acq->m_Stop.Set();
    // The run has to be at rest before the next detection takes the boards away.
    QVERIFY(p.RestsStopped());

    // Another board in the first place: the views of the one that went go.
    QFile file(p.m_Dir.filePath(QStringLiteral("CSV/DeviceHierarchy.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The new board has the same model and number and becomes Digitizer1 with channels A and B, so
    // the source paths would fit it too. Only the serial number differs, and that makes it another
    // board: a matching path alone does not keep a view.
    file.write("ZYN number,Num channel,Model,Serial number,Interface,Option,Firmware\n"
               "1,2,ZYN43,OTHER,Simulator,-2CH,FWKLA\n");
    // Closing writes the buffered text to disk. The QFile object lives until the end of the test,
    // so without this the detection could read an incomplete file.
    file.close();
    p.m_Acq->OnDeviceDetected({});
    QCOMPARE(p.m_Acq->GetInt(QStringLiteral("Num digitizer")), 1);
    QCOMPARE(sources(), QStringList());
  }

  void SameBoardsAgain() {
    Program p;
    p.Detect({Found(QStringLiteral("ZYN21AC"), QStringLiteral("S1"), 1),
              Found(QStringLiteral("ZYN21DC"), QStringLiteral("S2"), 2)});
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=S1#1", "Digitizer2=S2#2"}));
    QVERIFY(p.m_Acq->HardwareFound());
    auto* bag = dynamic_cast<CDigitizer*>(p.m_Acq->Object(0));
    // A setting that differs from the one a new bag has. If the detection replaced the bag instead
    // of keeping it, Enable would be on again.
    bag->m_Enable.SetValue(0);
    // Clears the marks below this bag too, so the marks found after the update can only come from
    // the update.
    bag->ClearChanged(true);
    QSignalSpy cleared(p.m_Acq, &CAcquisition::SigClearMap);
    int added = 0;
    connect(p.m_Acq, &CAcquisition::SigBagAdded, this, [&](ISBag*) { ++added; });
    // The inventory itself; the controller announces every detection.
    p.m_Acq->Inventory().Update({Found(QStringLiteral("ZYN21DC"), QStringLiteral("S2"), 1),
                                 Found(QStringLiteral("ZYN21AC"), QStringLiteral("S1"), 2)});
    // The same two boards come back in the other order with their device numbers swapped. Each bag
    // keeps its name and place, because it belongs to the serial number, and only takes over the
    // new device number.
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=S1#2", "Digitizer2=S2#1"}));
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(added, 0);
    QCOMPARE(p.m_Acq->Object(0), static_cast<ISBag*>(bag));
    QVERIFY(!bag->m_Enable.Value());
    // The value is still 0, as the line before shows, and yet it is marked changed. Keeping a
    // board marks its settings anew, down to those of its channels, as the next line checks.
    QVERIFY(bag->IsChanged(QStringLiteral("Enable")));
    QVERIFY(bag->m_vecChannel[1]->IsChanged(QStringLiteral("Scale")));
  }

  void GoneBoardClosesTheGap() {
    Program p;
    p.Detect({Found(QStringLiteral("ZYN21AC"), QStringLiteral("S1"), 1),
              Found(QStringLiteral("ZYN21AC"), QStringLiteral("S2"), 2)});
    // This is Digitizer2 with serial number S2, the board that stays. The pointer is kept to show
    // later that the same object has moved up.
    auto* kept = dynamic_cast<CDigitizer*>(p.m_Acq->Object(1));
    kept->m_Enable.SetValue(0);
    QSignalSpy removed(p.m_Acq, &CAcquisition::SigBagRemoved);
    p.Detect({Found(QStringLiteral("ZYN21AC"), QStringLiteral("S2"), 1)});
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=S2#1"}));
    // The same object, now first and named Digitizer1; the disabled state has come with it, so
    // nothing was copied into a new bag.
    QCOMPARE(p.m_Acq->Object(0), static_cast<ISBag*>(kept));
    QVERIFY(!kept->m_Enable.Value());
    QCOMPARE(p.m_Acq->GetInt(QStringLiteral("Num digitizer")), 1);
    // The gone board goes as one (its children with it, announced no
    // more once it has left the tree); then the kept board leaves its old
    // number for the new one.
    QStringList bags;
    for (const QList<QVariant>& args : removed)
      bags << args.at(0).toString();
    // The second entry is the kept board under its old name. A listener for SigBagRemoved
    // therefore gets a path that is no longer in use, which does not mean that the bag was
    // deleted.
    QCOMPARE(bags, QStringList({"Acquisition.Digitizer1", "Acquisition.Digitizer2"}));
  }

  // New boards go in key order, each to the lowest free number.
  void NewBoardsByKey() {
    Program p;
    p.Detect({Found(QStringLiteral("ZYN21AC"), QStringLiteral("S5"), 1)});
    // S5 keeps Digitizer1 although it is listed second. Of the two new boards S3 comes before S1,
    // because the model ZYN21AC sorts before ZYN21DC: S3 becomes Digitizer2 and S1 Digitizer3. The
    // order of the detected list plays no part.
    p.Detect({Found(QStringLiteral("ZYN21DC"), QStringLiteral("S1"), 1),
              Found(QStringLiteral("ZYN21AC"), QStringLiteral("S5"), 2),
              Found(QStringLiteral("ZYN21AC"), QStringLiteral("S3"), 3)});
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=S5#2", "Digitizer2=S3#3", "Digitizer3=S1#1"}));
    QCOMPARE(p.m_Acq->GetInt(QStringLiteral("Num digitizer")), 3);
  }

  void UnsupportedOnly() {
    Program p;
    p.Hierarchy("");
    // Neither board can be used: one model is not supported and the other is empty. The empty one
    // appears as "Unknown" in the list the user sees.
    p.Detect({Found(QStringLiteral("ZYN99"), QStringLiteral("S1"), 1), Found(QString(), QStringLiteral("S2"), 2)});
    const DialogWatcher& watcher = p.m_App.m_Simulator;
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_Texts,
                              QStringList({"No supported digitizers detected. Starting simulator mode.",
                                           "Digitizer Models not supported: ZYN99, Unknown"}),
                              ondreltest::kHungMs);
    QCOMPARE(watcher.m_Titles, QStringList({"Ondrel", "Ondrel"}));
    QCOMPARE(Digitizers(*p.m_Acq), QStringList());
    QVERIFY(!p.m_Acq->HardwareFound());
  }

  void AveragingParameterBoardIsRefused() {
    Program p;
    DialogWatcher watcher;
    p.Detect({Found(QStringLiteral("ZYN43"), QStringLiteral("S1"), 1, QStringLiteral("FWMVR"), QStringLiteral("B")),
              Found(QStringLiteral("ZYN21AC"), QStringLiteral("S2"), 2)});
    // The refused board leaves no gap: the accepted one becomes Digitizer1 and keeps its own
    // device number 2. With one board accepted no simulator box follows, so the warning is the
    // only text.
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=S2#2"}));
    QTRY_COMPARE_WITH_TIMEOUT(watcher.m_Texts, QStringList({"ZYN43 with FWMVR firmware is currently not supported.\n"}),
                              ondreltest::kHungMs);
    QCOMPARE(p.m_Acq->GetInt(QStringLiteral("Num digitizer")), 1);
  }

  void HierarchyRows() {
    Program p;
    // Counting the header, these are rows 2 to 9. Rows 2, 3 and 7 give boards, row 2 with a
    // default firmware and row 7 with number 0 because "x" is not a number. Row 4 is too short,
    // and rows 5 and 6 have channel counts that are refused; all three are logged. Row 8 goes into
    // the box of unsupported models, and the single cell of row 9 is passed over without a
    // message.
    p.Hierarchy("1,2,ZYN43,A1,usb,-2CH,\n"
                "2,2,ZYN43,A2,USB3,-2CH,FWKLA\n"
                "3,2,ZYN43\n"
                "4,9,ZYN47,A4,PXI,-4CH,FWKLA\n"
                "5,-1,ZYN47,A5,PXI,-4CH,FWKLA\n"
                "x,2,ZYN21AC,A6,MTCA,-2X,FWKLA\n"
                "7,2,ZYN77,A7,PXI,,FWKLA\n"
                "8\n");
    p.Detect({});
    const DialogWatcher& watcher = p.m_App.m_Simulator;
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=A1#1", "Digitizer2=A2#2", "Digitizer3=A6#0"}));
    auto* first = dynamic_cast<CDigitizer*>(p.m_Acq->Object(0));
    QCOMPARE(first->m_Firmware.Value(), QStringLiteral("FWKLA"));
    QCOMPARE(first->m_FirmwareRevision.Value(), QStringLiteral("0000"));
    // The interface text becomes a number: "usb" gives 0 here, "USB3" gives 2 and "MTCA" gives 4
    // below.
    QCOMPARE(first->m_vecChannel[0]->m_Descriptor.m_Interface, 0);
    QCOMPARE(dynamic_cast<CDigitizer*>(p.m_Acq->Object(1))->m_vecChannel[0]->m_Descriptor.m_Interface, 2);
    QCOMPARE(dynamic_cast<CDigitizer*>(p.m_Acq->Object(2))->m_vecChannel[0]->m_Descriptor.m_Interface, 4);
    QTRY_COMPARE_WITH_TIMEOUT(
        watcher.m_Texts,
        QStringList({"No hardware detected. Starting simulator mode.", "Digitizer Models not supported: ZYN77"}),
        ondreltest::kHungMs);
    const QStringList logged = Logged(p.m_App.Root());
    // Exactly three entries, so neither the unsupported model nor the last row has written to the
    // log.
    QCOMPARE(logged.size(), 3);
    QVERIFY(logged.join(QLatin1Char('|')).contains(QLatin1String("Row 4 has 3 of the 7 cells")));
    QVERIFY(logged.join(QLatin1Char('|')).contains(QLatin1String("Row 5 gives 9 channels")));
    QVERIFY(logged.join(QLatin1Char('|')).contains(QLatin1String("Row 6 gives -1 channels")));
  }

  // Every bag simulator mode made goes when it starts again, or when
  // hardware appears: rows with the same key included.
  void DuplicateKeysLeaveNothingBehind() {
    Program p;
    // Model and serial number are the same in both rows, so the key cannot tell the two bags
    // apart. Each row still gets a bag of its own.
    p.Hierarchy("1,2,ZYN43,A1,Simulator,-2CH,FWKLA\n"
                "2,2,ZYN43,A1,Simulator,-2CH,FWKLA\n");
    p.Detect({});
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=A1#1", "Digitizer2=A1#2"}));
    // The second start has to remove both old bags before it makes new ones; finding them by key
    // alone could leave one behind and end with three.
    p.Detect({});
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=A1#1", "Digitizer2=A1#2"}));
    QCOMPARE(p.m_Acq->GetInt(QStringLiteral("Num digitizer")), 2);
    // Real hardware takes the place of the simulated boards, and its first board gets the number 1
    // they have given up.
    p.Detect({Found(QStringLiteral("ZYN21AC"), QStringLiteral("S1"), 1)});
    QCOMPARE(Digitizers(*p.m_Acq), QStringList({"Digitizer1=S1#1"}));
    QCOMPARE(p.m_Acq->GetInt(QStringLiteral("Num digitizer")), 1);
  }

  void MissingHierarchyFile() {
    Program p;
    // The file was never written. Simulator mode starts all the same, with no boards and with the
    // usual box, and the missing file brings up no box of its own.
    p.Detect({});
    QCOMPARE(Digitizers(*p.m_Acq), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(p.m_App.m_Simulator.m_Texts,
                              QStringList({"No hardware detected. Starting simulator mode."}), ondreltest::kHungMs);
  }

  void FindDigitizer() {
    Program p;
    p.Detect({Found(QStringLiteral("ZYN21AC"), QStringLiteral("S1"), 1),
              Found(QStringLiteral("ZYN21AC"), QStringLiteral("S2"), 2)});
    CDeviceInventory& inv = p.m_Acq->Inventory();
    int index = -1;
    QVERIFY(inv.FindDigitizer(2, index));
    QCOMPARE(index, 0);
    // The index is written on a failed search as well, here 2 with two digitizers in the tree, so
    // callers have to go by the return value.
    QVERIFY(!inv.FindDigitizer(3, index));
    QCOMPARE(index, 2);
    QCOMPARE(CDeviceInventory::DigitizerNumber(QStringLiteral("Digitizer12")), 12);
    // 0 stands for a name that is not of the digitizer form.
    QCOMPARE(CDeviceInventory::DigitizerNumber(QStringLiteral("Scope")), 0);
    QVERIFY(CDeviceInventory::IsModelSupported(QStringLiteral("ZYN6")));
    // The model has to match exactly. A blank at the end is enough to make it unsupported, so text
    // from a file must be trimmed before it is checked.
    QVERIFY(!CDeviceInventory::IsModelSupported(QStringLiteral("ZYN6 ")));
  }
};

// The tests show message boxes and graphs, so this main makes a QApplication, unlike a test that
// needs no widgets.
QTEST_MAIN(InventoryTest)
#include "inventory_test.moc"
