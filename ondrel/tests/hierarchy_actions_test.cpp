// The node actions of the hierarchy tree over the program as main starts
// it: the context menu's entries and effects per node, stopped and running,
// and the Delete key, against the recording managers.
#include <DialogWatcher.h>
#include <HangBound.h>
#include <HierarchyTree.h>

#include <acquisition/CAcquisition.h>
#include <acquisition/CDigitizer.h>
#include <data/CDataMgr.h>
#include <data/CExportManager.h>
#include <data/CMeasureResult.h>
#include <data/CMemoryManager.h>
#include <math/CMathManager.h>
#include <math/CMeasureManager.h>
#include <shell/CMDIMgr.h>
#include <shell/TopMenu.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A measurement node as the measure manager holds one: its result has the
// type "Measure".
struct Measurement : SBag<ISBag, IBag> {
  // The result is a member, yet the bag lists it as a child like any other object.
  explicit Measurement(const QString& name) : SBag(name) { InsertObject(&m_Result, -1); }
  // The body runs while m_Result is still alive. Without it the base, which is destroyed after the
  // members, would still list an object that is gone.
  ~Measurement() override { RemoveObject(&m_Result); }
  CMeasureResult m_Result;
};

// Every fired action of the listed paths, in order.
struct ActionLog : ISNotifyProperty {
  // The reasons are a set of bits, and a notification without 0x400 adds no line. Plain changes of
  // a value therefore don't disturb the logs that the tests compare exactly.
  int OnPropertyNotify(ISProperty& p, int reasons) override {
    if (reasons & 0x400)
      m_Lines << QStringLiteral("fired:") + p.Path();
    return 0;
  }
  QStringList m_Lines;
};

// The program with a node of every kind, the tree following them, and a
// log of what the node actions set off.
struct Nodes {
  // Finds the managers, adds the nodes and only then attaches the sinks and connections, so a new
  // program starts with an empty log.
  Nodes() {
    ISBag& root = t.Root();
    math = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")));
    memory = dynamic_cast<CMemoryManager*>(root.GetObject(QStringLiteral("Memory")));
    exporters = dynamic_cast<CExportManager*>(root.GetObject(QStringLiteral("Exporter")));
    measures = dynamic_cast<CMeasureManager*>(root.GetObject(QStringLiteral("Measure")));
    data = dynamic_cast<CDataMgr*>(root.GetObject(QStringLiteral("DataMgr")));
    QVERIFY(math && memory && exporters && measures && data);
    AddNodes();
    // The destructor detaches from the same list of paths, so a path added here has to be added
    // there too.
    for (const char* path : {"Acquisition.Reset device", "Math.Add", "Math.Remove", "Math.Remove all", "Measure.Add",
                             "Measure.Remove", "Measure.Remove all", "Exporter.Add", "Exporter.Remove all"})
      root.GetProperty(QLatin1String(path))->AttachEventSink(&fired);
    // The graph dialog that "View In Graph" opens is not this test's.
    QObject::disconnect(t.view, &CHierarchyView::SigViewInGraphOnTree, nullptr, nullptr);
    // This has to follow the disconnect, which drops every receiver of the signal. The two removal
    // signals below keep their other receivers, so removing a memory node still takes its row out
    // of the tree.
    QObject::connect(t.view, &CHierarchyView::SigViewInGraphOnTree,
                     [this](QStringList l) { fired.m_Lines << QStringLiteral("view:") + l.join(QLatin1Char(',')); });
    QObject::connect(t.view, &CHierarchyView::SigRemoveMemoryNodes,
                     [this](QStringList l) { fired.m_Lines << QStringLiteral("memory:") + l.join(QLatin1Char(',')); });
    QObject::connect(t.view, &CHierarchyView::SigRemoveMeasureNodes,
                     [this](QStringList l) { fired.m_Lines << QStringLiteral("measure:") + l.join(QLatin1Char(',')); });
    // A copy to memory shows as a new node that names its source.
    QObject::connect(memory, &CMemoryManager::SigBagAdded, [this](ISBag* node) {
      // AddNodes sets off this line as well when Reset calls it, which is one reason why it ends
      // with Forget.
      fired.m_Lines << QStringLiteral("save:") + node->GetString(QStringLiteral("File path"));
    });
  }
  // Unhooks the log and the measurement from the program. Both are members declared after the
  // tree, so they are destroyed first, and the program would be left with pointers to them.
  ~Nodes() {
    for (const char* path : {"Acquisition.Reset device", "Math.Add", "Math.Remove", "Math.Remove all", "Measure.Add",
                             "Measure.Remove", "Measure.Remove all", "Exporter.Add", "Exporter.Remove all"})
      if (ISProperty* p = t.Root().GetProperty(QLatin1String(path)))
        p->DetachEventSink(&fired);
    // Takes the measurement out the way the tree expects: the signal before the removal while the
    // bag still exists, then the removal, then the signal with the path alone.
    if (measurement.Parent()) {
      emit t.Root().SigBagBeforeRemove(&measurement);
      measures->RemoveObject(&measurement);
      emit t.Root().SigBagRemoved(QStringLiteral("Measure.P1"));
    }
  }

  // Makes the nodes the tables name: Math.F1, Memory.M1 and M2, Exporter.E1 and Measure.P1. Both
  // the constructor and Reset call it, and it ends with an empty log.
  void AddNodes() {
    math->AddMath();
    AddNamedMemory(*memory, QStringLiteral("M1"), QStringLiteral("Acquisition.Digitizer1.A"));
    AddNamedMemory(*memory, QStringLiteral("M2"), QStringLiteral("/data/two.bin"));
    exporters->AddExporter(QString());
    // Reset doesn't take the measurement out, so it is inserted only when it has no parent yet; a
    // second insert would list the same object twice.
    if (measurement.Parent() == nullptr) {
      measures->InsertObject(&measurement, -1);
      emit t.Root().SigBagAdded(&measurement);
    }
    Forget();
  }
  // Clears the log lines and each manager's record that Log reads. A record added to Log has to be
  // cleared here too, or one row's calls would show up in the next.
  void Forget() {
    fired.m_Lines.clear();
    math->m_RemoveMathCalls.clear();
    exporters->m_AddExporterCalls.clear();
    exporters->m_AddChannelExportersCalls.clear();
    exporters->m_RemoveExporterCalls.clear();
  }
  // Back to the nodes of a fresh start, stopped, without streaming: one
  // program serves a whole table.
  void Reset() {
    // SetToDefault renames these two channels, and its rows need both names empty again.
    t.Root().Set(QStringLiteral("Acquisition.Digitizer1.A.Name"), QString());
    t.Root().Set(QStringLiteral("Acquisition.Digitizer2.A.Name"), QString());
    QStringList names;
    // Asks for the names that exist now, so copies made by "&Save To Memory" go along with M1 and
    // M2.
    memory->GetMemoryNames(names);
    memory->RemoveMemoryNodes(names);
    // Removing everything comes before AddNodes, so that the new nodes get the names F1 and E1
    // again, and MenuEffects can expect F2 and E2 for the next ones.
    math->m_RemoveAll.Set();
    exporters->m_RemoveAll.Set();
    AddNodes();
    t.Root().Set(QStringLiteral("Acquisition.Digitizer1.Operating mode"), QStringLiteral("Multirecord"));
    auto* menu = dynamic_cast<TopMenu*>(t.Root().GetObject(QStringLiteral("GUI.Menu")));
    auto* stop = menu->AcquisitionPanel()->findChild<QToolButton*>(QStringLiteral("RadioStop"));
    // With the button's signals blocked, checking it changes what IsStopped reports without
    // anything connected to the button hearing of it.
    const QSignalBlocker block(stop);
    stop->setChecked(true);
    QVERIFY(menu->IsStopped());
  }

  // What the actions did: the fired actions and signals in order, then the
  // managers' calls.
  QStringList Log() {
    // The fired lines keep their order, but the managers' calls follow in fixed groups, whenever
    // they happened. A row that expects both lists "fired:Math.Remove all" before
    // "remove-math:Math.F1". A call with an empty name ends at the colon, as in "add-exporter:".
    QStringList lines = fired.m_Lines;
    for (const QStringList& l : math->m_RemoveMathCalls)
      lines << QStringLiteral("remove-math:") + l.join(QLatin1Char(','));
    for (const QString& n : exporters->m_AddExporterCalls)
      lines << QStringLiteral("add-exporter:") + n;
    for (const QString& p : exporters->m_AddChannelExportersCalls)
      lines << QStringLiteral("channel-exporters:") + p;
    for (const QString& p : exporters->m_RemoveExporterCalls)
      lines << QStringLiteral("remove-exporter:") + p;
    return lines;
  }

  void SetRunning() {
    auto* menu = dynamic_cast<TopMenu*>(t.Root().GetObject(QStringLiteral("GUI.Menu")));
    auto* stop = menu->AcquisitionPanel()->findChild<QToolButton*>(QStringLiteral("RadioStop"));
    auto* run = menu->AcquisitionPanel()->findChild<QToolButton*>(QStringLiteral("RadioAuto"));
    // The button's state alone: no acquisition is started.
    const QSignalBlocker a(stop), b(run);
    // Both buttons are blocked because checking one can release the other, and either change would
    // otherwise send a signal.
    run->setChecked(true);
    QVERIFY(!menu->IsStopped());
  }

  // Selects with a real click, so the view's own mouse handling sets the current row and the
  // selection. Menu relies on this, since the event it sends doesn't select anything.
  void Select(const QString& path) {
    t.view->expandAll();
    const QModelIndex index = t.Index(path);
    QVERIFY2(index.isValid(), qPrintable(path));
    // A row outside the viewport has a rectangle that a click can't reach, so it is scrolled into
    // view before its position is taken.
    t.view->scrollTo(index);
    QTest::mouseClick(t.view->viewport(), Qt::LeftButton, Qt::NoModifier, t.view->visualRect(index).center());
  }

  // Right-clicks the row; while the menu is open runs `during`, then picks
  // the entry `choice` (none: the menu is closed). The texts it showed; a
  // menu that never opened shows "<none>".
  QStringList Menu(const QString& path, const QString& choice = QString(), const std::function<void()>& during = {}) {
    QStringList texts(QStringLiteral("<none>"));
    const QModelIndex index = t.Index(path);
    QTimer timer;
    int rounds = 0;
    // An open menu holds sendEvent below in an event loop of its own, so everything done to the
    // menu has to happen in this callback.
    QObject::connect(&timer, &QTimer::timeout, [&]() {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) {
        // At 2 ms a tick the search ends after about two seconds without a popup.
        if (++rounds > 1000)
          timer.stop();
        return;
      }
      // Stopped before anything else runs: the during function may process events while it waits,
      // and another tick would then enter this callback a second time.
      timer.stop();
      texts.clear();
      QAction* pick = nullptr;
      for (QAction* a : menu->actions()) {
        texts << a->text();
        if (a->text() == choice)
          pick = a;
      }
      // Runs after the entries were read and before one is picked, so the pick falls on a menu
      // that was built for the earlier state of the program.
      if (during)
        during();
      if (pick == nullptr) {
        // Closing the menu ends its event loop and lets sendEvent return. A choice that isn't
        // among the entries ends here as well, so callers check the returned texts.
        menu->close();
        return;
      }
      // Return triggers the active entry and closes the menu, as a user at the keyboard would.
      menu->setActiveAction(pick);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    // Has to run before the event is sent, because sendEvent doesn't return while the menu is
    // open.
    timer.start(2);
    const QPoint at = t.view->visualRect(index).center();
    // The event carries the position twice: in viewport coordinates to find the row, and in global
    // ones for placing the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, t.view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(t.view->viewport(), &event);
    timer.stop();
    return texts;
  }

  // Declared first and so destroyed last: the manager pointers below point into this program, and
  // the measurement and the log are attached to it.
  HierarchyTree t;
  CMathManager* math = nullptr;
  CMemoryManager* memory = nullptr;
  CExportManager* exporters = nullptr;
  CMeasureManager* measures = nullptr;
  CDataMgr* data = nullptr;
  Measurement measurement{QStringLiteral("P1")};
  ActionLog fired;
};

// Runs a function whenever its property notifies.
struct Notified : ISNotifyProperty {
  // The property is given the address of this object, so whoever attaches it detaches it before it
  // goes out of scope.
  explicit Notified(std::function<void()> f) : m_F(std::move(f)) {}
  int OnPropertyNotify(ISProperty&, int) override {
    m_F();
    return 0;
  }
  std::function<void()> m_F;
};

} // namespace

// The tests select a row, act on it through Menu or a key, and compare Log as a whole, so a
// surplus signal or call fails a row just as a missing one does.
class HierarchyActionsTest : public QObject {
  Q_OBJECT
  // One program at a time: the rows of a table share one, reset between
  // rows; every other test starts its own.
  std::unique_ptr<Nodes> m_Nodes;
  QString m_NodesOf;
  // Reuses the program only within the same test function, after a Reset; the first row of a
  // table, or a test without rows, gets a new one. A test that changes something Reset doesn't
  // restore has to call Fresh or drop m_Nodes afterwards.
  Nodes& Shared() {
    if (m_Nodes && m_NodesOf == QLatin1String(QTest::currentTestFunction())) {
      m_Nodes->Reset();
      return *m_Nodes;
    }
    return Fresh();
  }
  Nodes& Fresh() {
    // The old program has to be gone before the next is built. The assignment below alone would
    // construct the new one while the old one still exists.
    m_Nodes.reset();
    m_Nodes = std::make_unique<Nodes>();
    m_NodesOf = QLatin1String(QTest::currentTestFunction());
    return *m_Nodes;
  }
private slots:
  // Ends the last program while the test run is still going, not in the destructor of the test
  // object.
  void cleanupTestCase() { m_Nodes.reset(); }

  // The expected lists follow two rules: running takes away "&Reset Device" and "&Set To Default",
  // and streaming adds "&Add Exporter" to channels and digitizers. Order counts, because the lists
  // are compared whole.
  void MenuEntries_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<QStringList>("entries");
    const QString view = QStringLiteral("&View In Graph"), reset = QStringLiteral("&Reset Device"),
                  deflt = QStringLiteral("&Set To Default"), save = QStringLiteral("&Save To Memory"),
                  remove = QStringLiteral("&Remove"), exporter = QStringLiteral("&Add Exporter"),
                  all = QStringLiteral("&Remove all");
    const QString channel = QStringLiteral("Acquisition.Digitizer1.A");
    const QString digitizer = QStringLiteral("Acquisition.Digitizer1");
    QTest::newRow("channel, stopped") << channel << false << false << QStringList({view, deflt, save});
    QTest::newRow("channel, running") << channel << true << false << QStringList({view, save});
    QTest::newRow("channel, streaming") << channel << false << true << QStringList({view, deflt, save, exporter});
    QTest::newRow("digitizer, streaming") << digitizer << false << true << QStringList({reset, deflt, exporter});
    QTest::newRow("digitizer, running") << digitizer << true << true << QStringList({exporter});
    QTest::newRow("digitizer, records") << digitizer << false << false << QStringList({reset, deflt});
    QTest::newRow("math node") << "Math.F1" << false << false << QStringList({view, deflt, remove, save});
    QTest::newRow("math node, running") << "Math.F1" << true << false << QStringList({view, remove, save});
    QTest::newRow("memory node") << "Memory.M1" << false << false << QStringList({view, deflt, remove});
    QTest::newRow("memory node, running") << "Memory.M1" << true << false << QStringList({view, remove});
    QTest::newRow("measure node") << "Measure.P1" << false << false << QStringList({deflt, remove});
    QTest::newRow("measure node, running") << "Measure.P1" << true << false << QStringList({remove});
    QTest::newRow("exporter node") << "Exporter.E1" << false << false << QStringList({deflt, remove});
    QTest::newRow("channel result") << channel + ".Result" << false << false << QStringList({deflt});
    // "&Set To Default" is the only entry of a result row and running removes it, so no menu
    // opens. The same holds for the top row.
    QTest::newRow("channel result, running") << channel + ".Result" << true << false << QStringList("<none>");
    QTest::newRow("math result") << "Math.F1.Result" << false << false << QStringList({deflt});
    QTest::newRow("math result, running") << "Math.F1.Result" << true << false << QStringList("<none>");
    QTest::newRow("top row") << "ondrel" << false << false << QStringList({deflt});
    QTest::newRow("top row, running") << "ondrel" << true << false << QStringList("<none>");
    QTest::newRow("acquisition") << "Acquisition" << false << false << QStringList({deflt});
    QTest::newRow("Memory") << "Memory" << false << false << QStringList({deflt, all});
    QTest::newRow("Exporter") << "Exporter" << true << false << QStringList({exporter, all});
    QTest::newRow("Measure") << "Measure" << false << false << QStringList({deflt, "&Add Measure", all});
    QTest::newRow("Math") << "Math" << true << false << QStringList({"&Add Math", all});
  }
  void MenuEntries() {
    QFETCH(QString, node);
    QFETCH(bool, running);
    QFETCH(bool, streaming);
    QFETCH(QStringList, entries);
    Nodes& n = Shared();
    if (streaming)
      QCOMPARE(n.t.Root().Set(QStringLiteral("Acquisition.Digitizer1.Operating mode"), QStringLiteral("Streaming")), 0);
    if (running)
      n.SetRunning();
    n.Select(node);
    // Checked first because the menu acts on the current row; a click that missed would give the
    // entries of another node.
    QCOMPARE(n.t.view->currentIndex(), n.t.Index(node));
    QCOMPARE(n.Menu(node), entries);
    // Opening the menu and closing it without a choice must set nothing off.
    QCOMPARE(n.Log(), QStringList());
  }

  // No menu for an inactive row, nor for a request with nothing selected.
  void NoMenu() {
    // Starts its own program because Reset doesn't restore the Active property that is changed
    // here.
    Nodes& n = Fresh();
    dynamic_cast<SPropertyBool*>(n.t.Root().GetProperty(QStringLiteral("Acquisition.Digitizer2.D.Active")))
        ->SetValue(0, true);
    // Keeping C selected shows that the state of D, and not an empty selection, prevents the first
    // menu.
    n.Select(QStringLiteral("Acquisition.Digitizer2.C"));
    QCOMPARE(n.Menu(QStringLiteral("Acquisition.Digitizer2.D")), QStringList("<none>"));
    // Now the row is an active one and only the selection is missing.
    n.t.view->selectionModel()->clearSelection();
    QCOMPARE(n.Menu(QStringLiteral("Acquisition.Digitizer2.C")), QStringList("<none>"));
  }

  // Each expected log is in the order of Log, with fired actions and signals first and the
  // managers' calls after them.
  void MenuEffects_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("log");
    const QString channel = QStringLiteral("Acquisition.Digitizer1.A");
    QTest::newRow("view channel") << channel << "&View In Graph" << QStringList("view:" + channel);
    QTest::newRow("save channel") << channel << "&Save To Memory" << QStringList("save:" + channel);
    QTest::newRow("channel exporter") << channel << "&Add Exporter" << QStringList("add-exporter:");
    QTest::newRow("reset digitizer") << "Acquisition.Digitizer1"
                                     << "&Reset Device" << QStringList("fired:Acquisition.Reset device");
    // One entry gives three lines: two exporters are added and AddChannelExporters is called once
    // with the digitizer's path. The add-exporter lines stand first because Log groups them so,
    // whatever the order of the calls.
    QTest::newRow("digitizer exporters") << "Acquisition.Digitizer1"
                                         << "&Add Exporter"
                                         << QStringList({"add-exporter:", "add-exporter:",
                                                         "channel-exporters:Acquisition.Digitizer1"});
    QTest::newRow("remove math") << "Math.F1"
                                 << "&Remove" << QStringList("remove-math:Math.F1");
    QTest::newRow("save math") << "Math.F1"
                               << "&Save To Memory" << QStringList("save:Math.F1");
    QTest::newRow("view memory") << "Memory.M2"
                                 << "&View In Graph" << QStringList("view:Memory.M2");
    QTest::newRow("remove memory") << "Memory.M2"
                                   << "&Remove" << QStringList("memory:Memory.M2");
    QTest::newRow("remove measure") << "Measure.P1"
                                    << "&Remove" << QStringList("measure:Measure.P1");
    QTest::newRow("remove exporter") << "Exporter.E1"
                                     << "&Remove" << QStringList("remove-exporter:Exporter.E1");
    // Removing all passes the bare names M1 and M2, while removing a single node passes its path,
    // "Memory.M2".
    QTest::newRow("all memories") << "Memory"
                                  << "&Remove all" << QStringList("memory:M1,M2");
    QTest::newRow("add exporter") << "Exporter"
                                  << "&Add Exporter" << QStringList({"fired:Exporter.Add", "add-exporter:"});
    QTest::newRow("all exporters") << "Exporter"
                                   << "&Remove all"
                                   << QStringList({"fired:Exporter.Remove all", "remove-exporter:Exporter.E1"});
    // Nodes records no calls of the measure manager, so the fired action is all that shows for
    // this entry and the next.
    QTest::newRow("add measure") << "Measure"
                                 << "&Add Measure" << QStringList("fired:Measure.Add");
    QTest::newRow("all measures") << "Measure"
                                  << "&Remove all" << QStringList("fired:Measure.Remove all");
    QTest::newRow("add math") << "Math"
                              << "&Add Math" << QStringList("fired:Math.Add");
    QTest::newRow("all math") << "Math"
                              << "&Remove all" << QStringList({"fired:Math.Remove all", "remove-math:Math.F1"});
  }
  void MenuEffects() {
    QFETCH(QString, node);
    QFETCH(QString, entry);
    QFETCH(QStringList, log);
    Nodes& n = Shared();
    // Set for every row, since channels and digitizers offer "&Add Exporter" only while streaming.
    QCOMPARE(n.t.Root().Set(QStringLiteral("Acquisition.Digitizer1.Operating mode"), QStringLiteral("Streaming")), 0);
    n.Select(node);
    // A spectrum copied to memory is refused by the time graph it goes to.
    DialogWatcher boxes;
    // An entry that isn't there only closes the menu, so its presence is checked before the log.
    QVERIFY(n.Menu(node, entry).contains(entry));
    QCOMPARE(n.Log(), log);
    // The tree follows what the managers added and removed.
    if (entry == QLatin1String("&Add Math"))
      QVERIFY(n.t.Row(QStringLiteral("Math.F2")));
    if (node == QLatin1String("Exporter") && entry == QLatin1String("&Add Exporter"))
      QVERIFY(n.t.Row(QStringLiteral("Exporter.E2")));
    // The prefix covers both "&Remove" and "&Remove all", and the dot limits the check to single
    // nodes, since the managers' own rows stay. Measure nodes are left out because the measurement
    // belongs to Nodes, whose destructor takes it out.
    if (entry.startsWith(QLatin1String("&Remove")) && node.contains(QLatin1Char('.')) && !node.startsWith("Measure"))
      QVERIFY(!n.t.Row(node));
  }

  // "Set To Default" acts on the current row's bag, the top row on every bag.
  void SetToDefault_data() {
    // The two name columns hold what the channels are called afterwards. Empty is the default, and
    // "kept" means the channel wasn't touched.
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("channelName");
    QTest::addColumn<QString>("otherName");
    QTest::newRow("channel") << "Acquisition.Digitizer1.A" << ""
                             << "kept";
    QTest::newRow("top row") << "ondrel" << ""
                             << "";
  }
  void SetToDefault() {
    QFETCH(QString, node);
    QFETCH(QString, channelName);
    QFETCH(QString, otherName);
    Nodes& n = Shared();
    ISBag& root = n.t.Root();
    // Both names are moved away from the default first, so that a reset shows on either channel
    // and so does a missing one.
    root.Set(QStringLiteral("Acquisition.Digitizer1.A.Name"), QStringLiteral("renamed"));
    root.Set(QStringLiteral("Acquisition.Digitizer2.A.Name"), QStringLiteral("kept"));
    n.Select(node);
    n.Menu(node, QStringLiteral("&Set To Default"));
    QCOMPARE(root.GetString(QStringLiteral("Acquisition.Digitizer1.A.Name")), channelName);
    QCOMPARE(root.GetString(QStringLiteral("Acquisition.Digitizer2.A.Name")), otherName);
  }

  // The entries look their bags up when they fire: boards found again or
  // gone while the menu is open are never reached through the old bags.
  void EntriesLookUpAgain_data() {
    // With redetect the digitizer comes back as a new bag while the menu is open; without it the
    // digitizer is removed. An empty log means that the entry found no bag and did nothing.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("redetect");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("exporters, found again") << "&Add Exporter" << true
                                            << QStringList("channel-exporters:Acquisition.Digitizer1");
    QTest::newRow("exporters, gone") << "&Add Exporter" << false << QStringList();
    QTest::newRow("reset, found again") << "&Reset Device" << true << QStringList("fired:Acquisition.Reset device");
    QTest::newRow("default, gone") << "&Set To Default" << false << QStringList();
  }
  void EntriesLookUpAgain() {
    QFETCH(QString, entry);
    QFETCH(bool, redetect);
    QFETCH(QStringList, log);
    Nodes& n = Shared();
    const QString path = QStringLiteral("Acquisition.Digitizer1");
    QCOMPARE(n.t.Root().Set(path + QStringLiteral(".Operating mode"), QStringLiteral("Streaming")), 0);
    // Taken before the menu opens and used only to remove the board; the checks further down look
    // the path up again.
    CDigitizer* old = dynamic_cast<CDigitizer*>(n.t.Root().GetObject(path));
    n.Select(path);
    CAcquisition* acq = n.t.program.m_Acq;
    bool rebuilt = false;
    // Notes when the bag at this path goes. Waiting for the path to exist wouldn't be enough,
    // because the old bag still answers to it until detection replaces it.
    const QMetaObject::Connection removed =
        connect(&n.t.Root(), &CMainApplication::SigBagRemoved, this, [&](QString p) { rebuilt |= p == path; });
    const QStringList shown = n.Menu(path, entry, [&]() {
      if (redetect) {
        // "Find device" detects again in the worker; the boards come back
        // as new bags while the menu is still open.
        n.t.Root().PropertyAction(QStringLiteral("Acquisition.Find device"))->Set();
        // Needs both signs: the old bag was removed, and a bag stands at the path again. The wait
        // has a limit, so a detection that never ends fails the row instead of blocking the run.
        QVERIFY(QTest::qWaitFor([&] { return rebuilt && n.t.Root().GetObject(path) != nullptr; }, ondreltest::kHungMs));
      } else {
        acq->RemoveDigitizer(old, true);
      }
    });
    // The connected function refers to the local flag, while its context, the test object,
    // outlives this call. It therefore has to be disconnected here.
    disconnect(removed);
    QVERIFY(shown.contains(entry));
    ISBag* now = n.t.Root().GetObject(path);
    QVERIFY(redetect ? now != nullptr : now == nullptr);
    QStringList lines;
    // Drops the lines of the single exporters; the channel-exporters line with its path is what
    // shows that the entry reached the bag now in place.
    for (const QString& l : n.Log())
      if (!l.startsWith(QLatin1String("add-exporter:")))
        lines << l;
    QCOMPARE(lines, log);
    // A board taken out past the inventory ends this program.
    if (!redetect)
      m_Nodes.reset();
  }

  // A right click on another row makes it the selection before the menu
  // acts: "&Reset Device" resets the digitizer the menu was opened on.
  void RightClickSelects() {
    // This test has no rows, so Shared finds another function's name and starts a new program.
    Nodes& n = Shared();
    n.Select(QStringLiteral("Acquisition.Digitizer1"));
    // Opens just the two levels above the digitizers, which keeps their rows near the top, where
    // the click position is taken without scrolling.
    n.t.view->collapseAll();
    n.t.view->expand(n.t.Index(QStringLiteral("ondrel")));
    n.t.view->expand(n.t.Index(QStringLiteral("Acquisition")));
    const QString second = QStringLiteral("Acquisition.Digitizer2");
    const QPoint at = n.t.view->visualRect(n.t.Index(second)).center();
    // The press is sent by itself because Menu sends only the context menu event, as it arrives
    // after a real right click. Moving the selection is the work of the press.
    QTest::mousePress(n.t.view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(n.t.view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QString resetOn;
    ISProperty* reset = n.t.Root().GetProperty(QStringLiteral("Acquisition.Reset device"));
    // Records the selection at the moment the action fires; looking after the menu has closed
    // could show a later state. If the action never fires, the string stays empty and the
    // comparison fails.
    Notified probe([&]() { resetOn = n.t.Selected(); });
    reset->AttachEventSink(&probe);
    QVERIFY(n.Menu(second, QStringLiteral("&Reset Device")).contains(QStringLiteral("&Reset Device")));
    // The probe is a local object, so the property must let go of it before the function ends.
    reset->DetachEventSink(&probe);
    QCOMPARE(resetOn, second);
  }

  // The key takes other ways than the menu: for math and measure nodes it fires the manager's
  // Remove action, while "&Remove" sets off no such action. Memory nodes go through the same
  // signal in both cases. Exporters and digitizers ignore the key, although the exporter menu
  // offers "&Remove".
  void DeleteKey_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("math node") << "Math.F1" << int(Qt::Key_Delete)
                               << QStringList({"fired:Math.Remove", "remove-math:Math.F1"});
    QTest::newRow("measure node") << "Measure.P1" << int(Qt::Key_Delete) << QStringList("fired:Measure.Remove");
    QTest::newRow("math manager") << "Math" << int(Qt::Key_Delete)
                                  << QStringList({"fired:Math.Remove all", "remove-math:Math.F1"});
    QTest::newRow("measure manager") << "Measure" << int(Qt::Key_Delete) << QStringList("fired:Measure.Remove all");
    QTest::newRow("memory node") << "Memory.M2" << int(Qt::Key_Delete) << QStringList("memory:Memory.M2");
    QTest::newRow("memory manager") << "Memory" << int(Qt::Key_Delete) << QStringList("memory:M1,M2");
    QTest::newRow("exporter") << "Exporter.E1" << int(Qt::Key_Delete) << QStringList();
    QTest::newRow("exporter manager") << "Exporter" << int(Qt::Key_Delete) << QStringList();
    QTest::newRow("digitizer") << "Acquisition.Digitizer1" << int(Qt::Key_Delete) << QStringList();
    // The same node with another key shows that the removal depends on Delete and not on just any
    // key press.
    QTest::newRow("other key") << "Math.F1" << int(Qt::Key_Backspace) << QStringList();
  }
  void DeleteKey() {
    QFETCH(QString, node);
    QFETCH(int, key);
    QFETCH(QStringList, log);
    Nodes& n = Shared();
    n.Select(node);
    // Several rows expect an empty log and would pass unnoticed if the click had selected nothing,
    // so the selection is checked first.
    QCOMPARE(n.t.Selected(), node);
    // The key goes to the view itself, unlike the mouse events, which go to its viewport.
    QTest::keyClick(n.t.view, Qt::Key(key));
    QCOMPARE(n.Log(), log);
    // Once F1 is removed, the selection has moved to its parent. The Backspace row has an empty
    // log and skips this check, because its node is still there.
    if (node == QLatin1String("Math.F1") && !log.isEmpty())
      QCOMPARE(n.t.Selected(), QStringLiteral("Math"));
  }
};

// Runs the tests under a full QApplication, which the tree view, the menus and the tool buttons
// need.
QTEST_MAIN(HierarchyActionsTest)
#include "hierarchy_actions_test.moc"
