// The plotted view bag: its properties, short paths, the binding to its
// source's result and channel name, and the vertical centre.
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <data/CMemory.h>
#include <graphs/CView.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A bare named bag, enough to stand as a node of the tree that source paths name part by part.
struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

// root: Acquisition.Digitizer1.C1, Memory.M1, Memory.M2, Graph
struct Tree {
  Bag root{QStringLiteral("root")};
  Bag acquisition{QStringLiteral("Acquisition")};
  CHWDefinition tables;
  // The order of these members matters: the digitizer is built from board and the address of
  // tables, and channel reads the digitizer, so each stands after what its initialiser uses.
  ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN6"), 1);
  std::unique_ptr<CDigitizer> digitizer = std::make_unique<CDigitizer>(board, 1, &tables);
  // Borrowed from the digitizer. Once a test resets the digitizer this pointer dangles, and
  // Period() with it.
  CChannel* channel = digitizer->m_vecChannel[0];
  Bag memories{QStringLiteral("Memory")};
  CMemory fromChannel{QStringLiteral("M1")};
  CMemory fromFile{QStringLiteral("M2")};
  Bag graph{QStringLiteral("Graph")};
  Tree() {
    root.InsertObject(&acquisition, -1);
    acquisition.InsertObject(digitizer.get(), -1);
    // With an empty channel name the view's display name is the short path alone, which is what
    // the tests start from.
    channel->m_Name.SetValue(QString());
    root.InsertObject(&memories, -1);
    memories.InsertObject(&fromChannel, -1);
    memories.InsertObject(&fromFile, -1);
    // The two memories differ only in name and in what this path holds, a channel's place in the
    // tree or a file. MemoryOfAChannelIsNotSaved relies on that difference.
    fromChannel.m_FilePath.SetValue(QStringLiteral("Acquisition.Digitizer1.C1"));
    fromFile.m_FilePath.SetValue(QStringLiteral("/data/wave.csv"));
    root.InsertObject(&graph, -1);
  }
  // The digitizer, declared after acquisition, is destroyed before it, so it leaves the bag first.
  // It is null when a test has already removed and reset it.
  ~Tree() {
    if (digitizer)
      acquisition.RemoveObject(digitizer.get());
  }
  // The view joins the graph before its source path is set, so the path arrives when the view
  // already hangs under root. The caller owns the view while graph was given a raw pointer, which
  // is why the tests remove it from graph themselves.
  std::unique_ptr<CView> View(const QString& source) {
    auto view = std::make_unique<CView>(QStringLiteral("View1"));
    graph.InsertObject(view.get(), -1);
    view->m_SourcePath.SetValue(source);
    return view;
  }
  // Shows whether a view is bound to the channel's result: the tests expect -1.0 with none and 0.1
  // with one. The second output is not used.
  double Period() {
    double period = 0;
    int64_t last = 0;
    channel->m_Result.GetUpdatePeriod(period, last);
    return period;
  }
};

QStringList Names(ISBag& bag) {
  QStringList names;
  for (int i = 0; i < bag.NumProperties(); ++i)
    names << bag.Property(i)->Name();
  return names;
}

} // namespace

class ViewTest : public QObject {
  Q_OBJECT
private slots:
  void Properties() {
    CView view(QStringLiteral("View1"));
    // Comparing lists checks the order as well as the names, so moving a property within the bag
    // fails here.
    QCOMPARE(Names(view), QStringList({"Source path", "Short path", "Enable", "Color", "Record index", "Frame hor stop",
                                       "Frame hor start", "Frame ver stop", "Frame ver start", "Vertical center"}));
    // Of the bits 0x08, 0x10 and 0x20 the first two are set. 0x20 is the one a view of a channel's
    // memory gains.
    QCOMPARE(view.Flag() & 0x38, 0x18);
    QCOMPARE(view.m_Color.Value(), QStringLiteral("#ffffff"));
    QCOMPARE(view.m_FrameHorStop.Value(), 1e-7);
    QCOMPARE(view.m_RecordIndex.Flag() & 0x41, 0x1);
    QCOMPARE(view.m_SourcePath.Flag() & 0x41, 0x41);
    // Record numbers start at 1: a 0 is accepted but reads back as 1.
    view.m_RecordIndex.SetValue(0);
    QCOMPARE(view.m_RecordIndex.Value(), 1);
  }

  void ShortPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shortPath");
    QTest::newRow("no dot") << "Memory"
                            << "Memory";
    QTest::newRow("one dot") << "Math.F1"
                             << "F1";
    QTest::newRow("last two") << "Acquisition.Digitizer1.C1"
                              << "Digitizer1.C1";
    QTest::newRow("DDC from Digitizer") << "Acquisition.Digitizer1.DDC1"
                                        << "Digitizer1.DDC1";
    // A last part such as DDC1 is cut down to two parts under Digitizer1, but under Board the
    // whole path stays.
    QTest::newRow("DDC without Digitizer") << "Acquisition.Board.DDC1"
                                           << "Acquisition.Board.DDC1";
  }
  void ShortPaths() {
    QFETCH(QString, path);
    QFETCH(QString, shortPath);
    QCOMPARE(CView::MakeShortPath(path), shortPath);
  }

  void SourceBindsResultUntilDestroyed() {
    Tree t;
    QCOMPARE(t.Period(), -1.0);
    auto view = t.View(QStringLiteral("Acquisition.Digitizer1.C1"));
    QCOMPARE(view->m_ShortPath.Value(), QStringLiteral("Digitizer1.C1"));
    // The defaults move with the values, so a bound view's paths equal their own defaults.
    QCOMPARE(view->m_ShortPath.DefaultValue(), QStringLiteral("Digitizer1.C1"));
    QCOMPARE(view->m_SourcePath.DefaultValue(), QStringLiteral("Acquisition.Digitizer1.C1"));
    QCOMPARE(t.Period(), 0.1);
    // Taken out of its graph first, it still withdraws.
    t.graph.RemoveObject(view.get());
    // Only the destructor is left to end the binding here; the period falls from 0.1 back to -1.0.
    view.reset();
    QCOMPARE(t.Period(), -1.0);
    // A source that is not found binds nothing; its view goes quietly.
    auto lost = t.View(QStringLiteral("Acquisition.Digitizer9.C1"));
    // The short path is made from the text of the path, so even a source that does not exist gives
    // a display name.
    QCOMPARE(lost->GetDisplayName(), QStringLiteral("Digitizer9.C1"));
    t.graph.RemoveObject(lost.get());
  }

  // The tree goes before the view (as at the program's end): the view's
  // destructor reaches nothing of it. A result that went first is not
  // withdrawn from; a view bound anew withdraws from its former result.
  void ViewOutlivesItsTree() {
    // Held by pointer so that the whole tree can be destroyed while the view lives on.
    auto t = std::make_unique<Tree>();
    auto view = t->View(QStringLiteral("Acquisition.Digitizer1.C1"));
    QCOMPARE(view->GetDisplayName(), QStringLiteral("Digitizer1.C1"));
    t->graph.RemoveObject(view.get());
    t.reset();
    view.reset();

    Tree u;
    auto moved = u.View(QStringLiteral("Acquisition.Digitizer1.C1"));
    QCOMPARE(u.Period(), 0.1);
    // Binding to another source has to release the channel's result first, or the period would
    // stay at 0.1.
    moved->m_SourcePath.SetValue(QStringLiteral("Memory.M2"));
    QCOMPARE(u.Period(), -1.0);
    moved->m_SourcePath.SetValue(QStringLiteral("Acquisition.Digitizer1.C1"));
    QCOMPARE(u.Period(), 0.1);
    // The view is still bound to the channel's result when the digitizer goes. Nothing may call
    // Period() after this.
    u.acquisition.RemoveObject(u.digitizer.get());
    u.digitizer.reset();
    u.graph.RemoveObject(moved.get());
  }

  void VerticalCentreKeepsSpan() {
    CView view(QStringLiteral("View1"));
    // The default span is 5, so a centre of 1.0 puts the edges 2.5 to either side: 1.0 - 2.5 =
    // -1.5 and 1.0 + 2.5 = 3.5.
    view.m_VerticalCenter.SetValue(1.0);
    QCOMPARE(view.m_FrameVerStart.Value(), -1.5);
    QCOMPARE(view.m_FrameVerStop.Value(), 3.5);
  }

  void DisplayNameFollowsChannel() {
    Tree t;
    auto view = t.View(QStringLiteral("Acquisition.Digitizer1.C1"));
    // The spy is attached after the view is bound, so it counts just the name change below.
    QSignalSpy changed(view.get(), &CView::SigChannelNameChanged);
    QCOMPARE(view->GetDisplayName(), QStringLiteral("Digitizer1.C1"));
    t.channel->m_Name.SetValue(QStringLiteral("Ch A"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(view->GetDisplayName(), QStringLiteral("Digitizer1.C1: Ch A"));
    // The channel goes with its digitizer: its name is not read again, nor
    // detached from.
    t.acquisition.RemoveObject(t.digitizer.get());
    t.digitizer.reset();
    // With the channel gone the name falls back to the short path, without the ": Ch A" it had
    // before.
    QCOMPARE(view->GetDisplayName(), QStringLiteral("Digitizer1.C1"));
    t.graph.RemoveObject(view.get());
  }

  void MemoryOfAChannelIsNotSaved() {
    Tree t;
    auto ofChannel = t.View(QStringLiteral("Memory.M1"));
    QCOMPARE(ofChannel->Flag() & 0x20, 0x20);
    t.graph.RemoveObject(ofChannel.get());
    auto ofFile = t.View(QStringLiteral("Memory.M2"));
    QCOMPARE(ofFile->Flag() & 0x20, 0);
    t.graph.RemoveObject(ofFile.get());
  }
};

QTEST_MAIN(ViewTest)
#include "view_test.moc"
