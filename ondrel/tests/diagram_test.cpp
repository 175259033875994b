// The block diagrams of the setup page: the picture and the editors' places
// per diagram and model, the editors' writes under the setup lock and their
// following of flags and items, the trigger diagram's "Edge" editor and
// channel sources, the choice of diagram, and the views' lifetimes.
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CChannelTrigger.h>
#include <acquisition/CClock.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CEventSource.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/CTrigChannelSource.h>
#include <acquisition/CTrigger.h>
#include <acquisition/CUserLogicFilter.h>
#include <shell/Flags.h>
#include <views/CFunctionDiagrams.h>
#include <views/CSetupDiagram.h>
#include <views/CTriggerDiagram.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A digitizer built as detection builds it.
struct Board {
  // Members are built in their order of declaration, not in the order written here: the tables
  // first, then the record, then the digitizer that takes both. The number tells two boards in one
  // test apart, as OtherTriggersSourcesAddNoWidget needs.
  Board(const QString& model, int channels, const QString& options = QString(), int interface = 0, int number = 1)
      : m_Record(SimulatedBoard(model, channels, options, QStringLiteral("FWKLA"), interface)),
        m_Digitizer(m_Record, number, &m_Tables) {}
  CDigitizer& D() { return m_Digitizer; }
  // The channel-level trigger modes are offered while the board streams.
  void Stream() {
    // The item flag of entry 1 is cleared before the mode is chosen by its text. Tests that pick
    // the trigger mode "Level" call this first.
    m_Digitizer.m_OperatingMode.SetItemFlag(1, 0);
    m_Digitizer.m_OperatingMode.SetValue(QStringLiteral("Streaming"));
  }
  CTrigger& T() { return *m_Digitizer.m_pTrigger; }
  // "@" stands for the first channel, whatever its name.
  ISBag* Bag(QString path) {
    // The path comes by value, so replacing the sign leaves the caller's string alone. Only the
    // one leading character goes: with a first channel named "A", "@.Trigger" becomes "A.Trigger".
    // A path starting with "@" needs a board with at least one channel.
    if (path.startsWith(QLatin1Char('@')))
      path.replace(0, 1, m_Digitizer.m_vecChannel.at(0)->Name());
    return m_Digitizer.GetObject(path);
  }
  // The order of these three members matters. The digitizer is declared last, so it is built after
  // the tables and the record and destroyed before them; the pointer to the tables that it was
  // given stays valid all its life.
  CHWDefinition m_Tables;
  ZYNdescriptor m_Record;
  CDigitizer m_Digitizer;
};

// Hears a property and notes whether the setup lock was held for writing
// while it changed.
struct LockWitness : SBag<ISBag, IBag> {
  explicit LockWitness(CReadWriteLock* lock) : m_Lock(lock) {}
  int OnPropertyNotify(ISProperty&, int) override {
    // Counted before the lock is probed, so m_Calls holds every notification and m_Locked those
    // that came during a write. When the two are equal, no change happened outside the lock.
    ++m_Calls;
    // The lock is probed by trying to read: if that succeeds, nobody holds it for writing, and the
    // read lock is given back at once so that the probe leaves no trace. A refusal counts as
    // locked. With a null lock only the calls are counted.
    if (m_Lock && m_Lock->TryLockForRead())
      m_Lock->UnlockRead();
    else if (m_Lock)
      ++m_Locked;
    return 0;
  }
  CReadWriteLock* m_Lock;
  int m_Calls = 0;
  int m_Locked = 0;
};

// Properties of every editor kind, inside a digitizer so that their writes
// take its lock.
struct Sample : SBag<ISBag, IBag> {
  Sample() : SBag(QStringLiteral("Sample")) {
    // The tests rely on these starting values: Count is 3 in a range of 0 to 10, so a typed 42
    // ends at 10; Mode starts at index 1, "Slow"; On starts false.
    InitializeProperty(m_Count, QStringLiteral("Count"), 3, 0, 10, 1, QString(), 1);
    InitializeProperty(m_Mode, QStringLiteral("Mode"), 1,
                       {QStringLiteral("Off"), QStringLiteral("Slow"), QStringLiteral("Fast")}, 1);
    InitializeProperty(m_On, QStringLiteral("On"), false, {QStringLiteral("False"), QStringLiteral("True")}, 1);
    InitializeProperty(m_Fire, QStringLiteral("Fire"), 0x100);
  }
  int OnPropertyNotify(ISProperty& p, int reasons) override {
    // The reasons are a bit mask, so the bit is tested with & and not by equality. Other
    // notifications of the action, and those of the other properties, leave the count alone.
    if (&p == &m_Fire && (reasons & 0x400))
      ++m_Fired;
    return 0;
  }
  SPropertyInt m_Count;
  SPropertyEnum m_Mode;
  SPropertyBool m_On;
  SPropertyAction m_Fire;
  int m_Fired = 0;
};

// Puts the sample into a real digitizer and gives it a bare CDiagram, so that editors can be
// tested without a diagram class that decides on their places.
struct SampleOnBoard {
  SampleOnBoard() : m_Board(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X")) {
    m_Board.D().InsertObject(&m_Sample, -1);
  }
  // The editors go first, while their properties still live. Then the sample leaves the digitizer:
  // members die in reverse order, so m_Sample is destroyed before m_Board, and the digitizer would
  // otherwise still list a dead child.
  ~SampleOnBoard() {
    m_Frame.Clear();
    m_Board.D().RemoveObject(&m_Sample);
  }
  // The widget is looked up again by the property's address, which is the key of the frame's
  // widgets. A test that wants a second kind of editor for the same property clears the frame
  // first, as the radio part of EditorsWriteUnderTheLock does.
  CPropertyWidget* Place(ISProperty& p, bool radio = false, bool horizontal = false,
                         const QRect& rect = QRect(0, 0, 140, 44)) {
    m_Frame.AddProperty(&p, rect, radio, true, horizontal);
    return m_Frame.Widget(&p);
  }
  Board m_Board;
  Sample m_Sample;
  CDiagram m_Frame;
};

// Types as a user would: selecting everything makes the keys replace the old text instead of
// adding to it. The signal is emitted by hand because no Return key is sent and the focus does not
// move away, and the editors write their value on that signal.
void Type(CLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  emit edit->editingFinished();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds a slot from the one
// of the same name ending in _data. The class has no fields: each test builds its own boards and
// diagrams, so none depends on what another left behind.
class DiagramTest : public QObject {
  Q_OBJECT
private slots:
  // Qt Test calls this once before the first test. Registering the pointer types by name lets
  // signals with such arguments pass through queued connections, which look up their argument
  // types by name at run time.
  void initTestCase() {
    qRegisterMetaType<ISProperty*>("ISProperty*");
    qRegisterMetaType<ISBag*>("ISBag*");
  }

  // Picture and places per diagram and model, as the block diagrams are
  // drawn: the bag's path below the digitizer, the picture, and keys with
  // their places (a null rectangle: the key is placed nowhere).
  void PicturesAndPlaces_data() {
    // The order of the columns is the order in which each row streams its values. The last two
    // columns run in parallel: the rectangle at position i belongs to the key at position i, so
    // both lists of a row need the same length.
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("interface");
    QTest::addColumn<QString>("bag");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<QRect>>("rects");
    using R = QList<QRect>;
    // A default QRect has no width and no height, so isNull() holds for it, and the test then
    // demands that the key is missing from the places.
    const QRect none;
    // The interface number selects the picture: for the same model, 3 leads to the _PXI picture, 4
    // to the _MTCA one and 1 to the plain one. Rectangles are x, y, width, height. The channel
    // rows lie 48 pixels apart: C1 stands at 267, so C8 stands at 267 + 7 * 48 = 603.
    QTest::newRow("trigger ZYN6 PXI") << "ZYN6" << 8 << "" << 3 << "Trigger"
                                      << ":/Resources/TriggerDiagramZYN6_PXI.jpg"
                                      << QStringList{"Input", "C8.Level", "C1.Enable"}
                                      << R{{545, 250, 110, 44}, {180, 603, 50, 44}, {120, 267, 50, 44}};
    QTest::newRow("trigger ZYN6 MTCA") << "ZYN6" << 8 << "" << 4 << "Trigger"
                                       << ":/Resources/TriggerDiagramZYN6_MTCA.jpg" << QStringList{} << R{};
    QTest::newRow("trigger ZYN6 USB") << "ZYN6" << 8 << "" << 1 << "Trigger"
                                      << ":/Resources/TriggerDiagramZYN6.jpg" << QStringList{"C3.Reset level"}
                                      << R{{240, 363, 70, 44}};
    // The channels are named by letters here, but the rows are spaced as for C1 to C8: D is the
    // fourth, at 267 + 3 * 48 = 411.
    QTest::newRow("trigger ZYN21AC four channels")
        << "ZYN21AC" << 4 << "-4X" << 1 << "Trigger"
        << ":/Resources/TriggerDiagramZYN21_4.jpg"
        << QStringList{"A.Enable", "D.Edge", "Period clk cycles", "Backplane out enable", "SYNC frame factor"}
        << R{{120, 267, 50, 44}, {320, 411, 70, 44}, {220, 8, 100, 44}, {935, 50, 247, 44}, {1070, 480, 111, 44}};
    QTest::newRow("trigger ZYN21DC one channel") << "ZYN21DC" << 1 << "-1X" << 1 << "Trigger"
                                                 << ":/Resources/TriggerDiagramZYN21_1.jpg" << QStringList{} << R{};
    // Two pairs of keys share a place on purpose of the layout: "Blocking input mode" with
    // "Blocking source", and "Source" with "Sequence len". The overlap check at the end of the
    // test allows for this by comparing places as well as geometries.
    QTest::newRow("trigger ZYN19DC two channels")
        << "ZYN19DC" << 2 << "" << 1 << "Trigger"
        << ":/Resources/TriggerDiagramZYN19DC_2.jpg"
        << QStringList{"B.Level", "TRIG level", "Blocking input mode", "Blocking source", "Source", "Sequence len"}
        << R{{180, 315, 50, 44},  {150, 128, 80, 44}, {660, 530, 115, 44},
             {660, 530, 115, 44}, {425, 412, 80, 44}, {425, 412, 80, 44}};
    // This model has a row for INX between its two inputs: INA stands at 267, INX at 315 and INB
    // at 363, so INB is in the third row although it is the second input.
    QTest::newRow("trigger ZYN5DC") << "ZYN5DC" << 2 << "-2CH" << 1 << "Trigger"
                                    << ":/Resources/TriggerDiagramZYN5DC.jpg"
                                    << QStringList{"INA.Level", "INX.Level", "INB.Edge", "Backplane source"}
                                    << R{{180, 267, 50, 44},
                                         {180, 315, 50, 44},
                                         {320, 363, 70, 44},
                                         {250, 85, 105, 44}};
    // All three naming styles are tried, letters, INA and C1, so a source place under any of these
    // keys makes the row fail.
    QTest::newRow("trigger ZYN5WB: no sources")
        << "ZYN5WB" << 2 << "" << 1 << "Trigger"
        << ":/Resources/TriggerDiagramZYN5WB.jpg" << QStringList{"A.Level", "INA.Level", "C1.Level"}
        << R{none, none, none};
    // With one active channel the Id stands at x 105 and ends at 170, right before the name at
    // 175. With two, in the next row, it moves left to 55 and ends at 120, which leaves free the
    // place from 125 to 170 where the ZYN6 row has "Enable".
    QTest::newRow("channel ZYN5DC one active")
        << "ZYN5DC" << 1 << "-1CH" << 1 << "@"
        << ":/Resources/ChannelDiagram.jpg" << QStringList{"Channel Id"} << R{{105, 235, 65, 44}};
    QTest::newRow("channel ZYN5DC two active")
        << "ZYN5DC" << 2 << "-2CH" << 1 << "@"
        << ":/Resources/ChannelDiagram.jpg" << QStringList{"Channel Id"} << R{{55, 235, 65, 44}};
    QTest::newRow("channel ZYN6")
        << "ZYN6" << 8 << "" << 1 << "@"
        << ":/Resources/ChannelDiagram.jpg" << QStringList{"Channel Id", "Enable", "Name", "Scale", "DC offset"}
        << R{{55, 235, 65, 44}, {125, 235, 45, 44}, {175, 235, 95, 44}, {390, 340, 125, 44}, {530, 340, 125, 44}};
    QTest::newRow("channel ZYN21AC") << "ZYN21AC" << 2 << "-2X" << 1 << "@"
                                     << ":/Resources/ChannelDiagram.jpg"
                                     << QStringList{"Channel Id", "Impedance", "Digital gain", "Digital offset volt"}
                                     << R{{105, 235, 65, 44},
                                          {275, 235, 75, 44},
                                          {780, 60, 120, 44},
                                          {905, 110, 120, 44}};
    QTest::newRow("channel ZYN43") << "ZYN43" << 2 << "-2CH" << 0 << "@"
                                   << ":/Resources/ChannelDiagramZYNB.jpg"
                                   << QStringList{"Channel Id", "Name", "DC offset"}
                                   << R{{55, 235, 65, 44}, {175, 235, 95, 44}, {530, 340, 125, 44}};
    QTest::newRow("channel ZYN44") << "ZYN44" << 2 << "-2CH" << 0 << "@"
                                   << ":/Resources/ChannelDiagramZYNB.jpg" << QStringList{} << R{};
    QTest::newRow("channel ZYN47") << "ZYN47" << 4 << "-4CH" << 0 << "@"
                                   << ":/Resources/ChannelDiagram.jpg" << QStringList{"Channel Id"}
                                   << R{{105, 235, 65, 44}};
    QTest::newRow("clock ZYN6") << "ZYN6" << 8 << "" << 1 << "Clock"
                                << ":/Resources/ClockDiagramZYN6.jpg"
                                << QStringList{"Impedance", "Reference", "Sampling frequency", "Source"}
                                << R{{95, 147, 80, 44}, {625, 120, 145, 94}, {805, 170, 130, 44}, {960, 70, 160, 74}};
    QTest::newRow("clock ZYN44") << "ZYN44" << 2 << "-2CH" << 0 << "Clock"
                                 << ":/Resources/ClockDiagramZYN44.jpg"
                                 << QStringList{"Reference", "Ext ref freq", "Clock out"}
                                 << R{{550, 120, 227, 175}, {550, 326, 227, 44}, {900, 325, 70, 44}};
    QTest::newRow("clock ZYN21AC")
        << "ZYN21AC" << 2 << "-2X" << 1 << "Clock"
        << ":/Resources/ClockDiagramZYN21AC.jpg" << QStringList{"Input", "Reference", "Source", "Clock out"}
        << R{{250, 170, 105, 144}, {503, 120, 145, 94}, {838, 70, 160, 74}, {800, 325, 70, 44}};
    // The diagram still names a picture and still has its places, though the resources hold no
    // such file. The test checks for this row that the file is absent, so adding the picture means
    // changing that branch too.
    QTest::newRow("clock ZYN47: no picture")
        << "ZYN47" << 4 << "-4CH" << 0 << "Clock"
        << ":/Resources/ClockDiagramZYN47.jpg" << QStringList{"Sampling frequency"} << R{{682, 170, 130, 44}};
    QTest::newRow("channel trigger ZYN43")
        << "ZYN43" << 2 << "-2CH" << 0 << "@.Trigger"
        << ":/Resources/ChannelTriggerDiagramZYN43.jpg" << QStringList{"Event selection", "Edge", "Blocking source"}
        << R{{265, 90, 150, 150}, {265, 250, 150, 44}, {265, 305, 150, 44}};
    QTest::newRow("DBS ZYN43") << "ZYN43" << 2 << "-2CH" << 0 << "@.DBS"
                               << ":/Resources/DBSDiagram.jpg"
                               << QStringList{"DBS instance", "DC target", "Upper saturation level volt", "Enable"}
                               << R{{270, 275, 100, 44}, {270, 100, 100, 44}, {380, 150, 150, 44}, {510, 280, 80, 70}};
    // The coefficient rows are 25 pixels apart: h(0)h(16) stands at 235, so h(7)h(9) stands at 235
    // + 7 * 25 = 410.
    QTest::newRow("user logic filter ZYN44")
        << "ZYN44" << 2 << "-2CH" << 0 << "@.User Logic Filter"
        << ":/Resources/UserLogicFilterDiagram.jpg"
        << QStringList{"Reset filter", "Format", "Rounding method", "h(0)h(16)", "h(7)h(9)"}
        << R{{450, 162, 110, 40}, {450, 215, 110, 44}, {450, 270, 110, 44}, {225, 235, 140, 25}, {225, 410, 140, 25}};
    // Rows with empty lists still check the picture, the height, and the overlap, frame and
    // caption rules for every widget.
    QTest::newRow("event source ZYN43 two channels")
        << "ZYN43" << 2 << "-2CH" << 0 << "Event Source"
        << ":/Resources/EventSourceDiagramZYN43_2.jpg" << QStringList{} << R{};
    QTest::newRow("functions ZYN43") << "ZYN43" << 2 << "-2CH" << 0 << "Functions"
                                     << ":/Resources/FunctionsDiagram.jpg" << QStringList{} << R{};
    QTest::newRow("port ZYN43") << "ZYN43" << 2 << "-2CH" << 0 << "Port"
                                << ":/Resources/PortDiagram.jpg" << QStringList{} << R{};
  }
  void PicturesAndPlaces() {
    QFETCH(QString, model);
    QFETCH(int, channels);
    QFETCH(QString, options);
    QFETCH(int, interface);
    QFETCH(QString, bag);
    QFETCH(QString, image);
    QFETCH(QStringList, keys);
    QFETCH(QList<QRect>, rects);
    // The board is declared before the view, so the view with its editors is destroyed first,
    // while the properties they show still exist.
    Board board(model, channels, options, interface);
    ISBag* subject = board.Bag(bag);
    QVERIFY2(subject, qPrintable(bag));
    CSetupDiagram view;
    view.ShowBag(subject);
    QVERIFY(view.Shown());
    CDiagram* frame = view.Shown()->Frame();
    QCOMPARE(frame->ImagePath(), image);
    // The event source diagram is the one taller case, and the view has to take over the height of
    // the frame, whichever it is.
    QCOMPARE(frame->height(), bag == QLatin1String("Event Source") ? 1000 : 720);
    QCOMPARE(view.height(), frame->height());
    // The pictures that the resources hold fit the frame.
    if (!image.contains(QLatin1String("ZYN47"))) {
      // A picture that cannot be loaded gives a null image of size 0 x 0, so this comparison also
      // proves that the resource exists.
      QImage picture(image);
      QCOMPARE(picture.size(), QSize(1280, frame->height()));
    } else {
      QVERIFY(!QFile::exists(image));
    }
    for (int i = 0; i < keys.size(); ++i) {
      const QRect want = rects[i];
      const auto it = view.Shown()->Rects().find(keys[i]);
      if (want.isNull()) {
        QVERIFY2(it == view.Shown()->Rects().end(), qPrintable(keys[i]));
        continue;
      }
      QVERIFY2(it != view.Shown()->Rects().end(), qPrintable(keys[i]));
      QCOMPARE(it->second, want);
      // A property of that key, when the bag has one, stands there.
      const int dot = keys[i].indexOf(QLatin1Char('.'));
      // Splits a key into child and property: for "C8.Level" the dot is at 2, which gives the
      // child "C8" and the property "Level". Without a dot the index is -1, the bag itself is the
      // owner and mid(0) is the whole key. A child or property that the bag does not have ends in
      // a null p, and then only the place is checked.
      ISBag* owner = dot > 0 ? subject->Object(keys[i].left(dot)) : subject;
      ISProperty* p = owner ? owner->GetProperty(keys[i].mid(dot + 1)) : nullptr;
      // Only the bare key "Edge" is left out, since on the trigger diagram its place depends on
      // the input, which EdgeFollowsInput covers. A key such as "D.Edge" is compared like any
      // other.
      if (p && keys[i] != QLatin1String("Edge")) {
        // It stands in its place's row, at least as wide as the place.
        const QRect got = frame->Widget(p)->geometry();
        // Top and height must match exactly. The left side is not compared, because a wide caption
        // earlier in the row may push a block to the right.
        QCOMPARE(got.top(), want.top());
        QCOMPARE(got.height(), want.height());
        QVERIFY2(got.width() >= want.width(), qPrintable(keys[i]));
      }
    }
    // No block covers another whose place it does not share, none leaves
    // the frame, and no caption is cut.
    std::vector<const CPropertyWidget*> seen;
    // Each widget is compared with those already seen, so every pair is checked once. Widgets
    // without any size are passed over: they belong to properties that have no place on the
    // diagram.
    for (const auto& entry : frame->Widgets()) {
      const CPropertyWidget* w = entry.second;
      const QRect r = w->geometry();
      if (r.width() == 0 || r.height() == 0)
        continue;
      const QString name = entry.first->Name();
      // QRect::right() is left + width - 1, so a block may end exactly at the frame's edge: x 1180
      // with a width of 100 gives 1279 and passes.
      QVERIFY2(r.left() >= 0 && r.right() < 1280, qPrintable(name));
      // Place() is the rectangle assigned to the widget and geometry() the one it really takes.
      // Two widgets may cover each other only if their assigned places already meet, as with
      // properties that take turns at one spot.
      for (const CPropertyWidget* other : seen)
        QVERIFY2(!r.intersects(other->geometry()) || w->Place().intersects(other->Place()), qPrintable(name));
      seen.push_back(w);
      // The caption is found by its object name. Widgets without one, such as action buttons, skip
      // the check.
      if (const QLabel* caption = w->findChild<QLabel*>(QStringLiteral("PropertyName")))
        QVERIFY2(r.width() >= caption->sizeHint().width(), qPrintable(name));
    }
  }

  // The bags exist on this model, as the checks for null show, yet these two diagrams give them
  // neither picture nor widgets. The clock frame keeps its full height all the same.
  void ClockAndFilterOfZYN43AreEmpty() {
    Board board(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CClockDiagram clock;
    clock.Setup(board.Bag(QStringLiteral("Clock")));
    QCOMPARE(clock.Frame()->height(), 720);
    QVERIFY(clock.Frame()->ImagePath().isEmpty());
    QVERIFY(clock.Frame()->Widgets().empty());
    CChannel* channel = board.D().m_vecChannel[0];
    QVERIFY(channel->m_pUserLogicFilter);
    CUserLogicFilterDiagram filter;
    filter.Setup(channel->m_pUserLogicFilter);
    QVERIFY(filter.Frame()->ImagePath().isEmpty());
    QVERIFY(filter.Frame()->Widgets().empty());
  }

  // Radio groups where the diagrams ask for them, and nowhere else.
  void RadioGroupsByKey() {
    Board board(QStringLiteral("ZYN44"), 2, QStringLiteral("-2CH"));
    // The result is false both for a property with another kind of editor and for one without a
    // widget. For the channel trigger, the count of three widgets at the end shows that nothing is
    // missing.
    auto radio = [](CBlockDiagram& d, ISBag& bag, const char* name) {
      CPropertyWidget* w = d.Frame()->Widget(bag.GetProperty(QLatin1String(name)));
      return w && w->ButtonGroup() != nullptr;
    };
    ISBag& clockBag = *board.Bag(QStringLiteral("Clock"));
    CClockDiagram clock;
    clock.Setup(&clockBag);
    QVERIFY(radio(clock, clockBag, "Source"));
    QVERIFY(radio(clock, clockBag, "Reference"));
    QVERIFY(!radio(clock, clockBag, "Impedance"));
    ISBag& triggerBag = *board.Bag(QStringLiteral("@.Trigger"));
    CChannelTriggerDiagram trigger;
    trigger.Setup(&triggerBag);
    QVERIFY(radio(trigger, triggerBag, "Event selection"));
    QVERIFY(!radio(trigger, triggerBag, "Edge"));
    QCOMPARE(int(trigger.Frame()->Widgets().size()), 3);
  }

  // Unplaced properties count too: the diagram makes a widget for each property of the channel,
  // and a missing place only leaves that widget without size.
  void EveryChannelPropertyGetsAWidget() {
    Board board(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"));
    CChannel* channel = board.D().m_vecChannel[0];
    CChannelDiagram diagram;
    diagram.Setup(channel);
    QCOMPARE(int(diagram.Frame()->Widgets().size()), channel->NumProperties());
    // "Scale dbl" has no place: its widget is there and takes no room.
    CPropertyWidget* w = diagram.Frame()->Widget(channel->GetProperty(QStringLiteral("Scale dbl")));
    QVERIFY(w);
    QCOMPARE(w->geometry().size(), QSize(0, 0));
  }

  // FillRects needs no board: it works from a channel count and a list of names. With an empty
  // list the keys use C1, C2 and so on; with the list {"A"} the key becomes "A Level".
  void EventSourcePlacesPerChannel() {
    CEventSourceDiagram diagram;
    diagram.FillRects(3, {});
    const auto& r = diagram.Rects();
    QCOMPARE(r.at(QStringLiteral("C3 Level")), QRect(310, 550, 100, 44));
    QCOMPARE(r.at(QStringLiteral("C3 Hysteresis")), QRect(415, 550, 110, 44));
    QCOMPARE(r.at(QStringLiteral("Any Channel Enable C3")), QRect(610, 450, 130, 44));
    // The rows below the channels move with the channel count: "TRIG Level" stands at y 547 for
    // three channels and at 330 for one.
    QCOMPARE(r.at(QStringLiteral("TRIG Level")), QRect(310, 547, 100, 44));
    QCOMPARE(r.at(QStringLiteral("SYNC Resync to clock reference")), QRect(530, 660, 155, 44));
    diagram.FillRects(1, {QStringLiteral("A")});
    QCOMPARE(diagram.Rects().at(QStringLiteral("A Level")), QRect(310, 310, 100, 44));
    QCOMPARE(diagram.Rects().at(QStringLiteral("TRIG Level")), QRect(310, 330, 100, 44));
    QCOMPARE(diagram.Rects().at(QStringLiteral("SYNC Impedance")), QRect(415, 440, 110, 44));
    // The same diagram is filled a third time. Exactly four places with no channels shows that the
    // places of the earlier calls were dropped and not added to.
    diagram.FillRects(0, {});
    QCOMPARE(int(diagram.Rects().size()), 4);
    QVERIFY(diagram.Rects().count(QStringLiteral("Periodic Pulse len samples")));
  }

  void PortsAndFunctionsByChildName() {
    Board board(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    COutputPortDiagram ports;
    ports.Setup(board.Bag(QStringLiteral("Port")));
    // Places on these two diagrams are keyed by child and property, joined with a dot, because the
    // children have properties of the same name.
    QCOMPARE(ports.Rects().at(QStringLiteral("TRIG.Invert")), QRect(410, 620, 110, 44));
    QCOMPARE(ports.Rects().at(QStringLiteral("SYNC.Source")), QRect(410, 340, 120, 50));
    // The port diagram makes no widgets for CLK. The whole path is searched, so a property at any
    // depth below such a child would be caught.
    for (const auto& entry : ports.Frame()->Widgets())
      QVERIFY2(!entry.first->Path().contains(QLatin1String("CLK")), qPrintable(entry.first->Path()));
    CFunctionsDiagram functions;
    functions.Setup(board.Bag(QStringLiteral("Functions")));
    const auto& r = functions.Rects();
    QCOMPARE(r.at(QStringLiteral("Pulse generator 4.Pulse len")), QRect(405, 350, 80, 44));
    QCOMPARE(r.at(QStringLiteral("Pattern generator 2.Count")), QRect(495, 550, 80, 44));
    QCOMPARE(r.at(QStringLiteral("Timestamp synchronization.Arm")), QRect(500, 650, 90, 44));
    QVERIFY(!functions.Frame()->Widgets().empty());
  }

  void UserLogicFilterCoefficientsSideBySide() {
    Board board(QStringLiteral("ZYN44"), 2, QStringLiteral("-2CH"));
    CUserLogicFilterDiagram diagram;
    CChannel* channel = board.D().m_vecChannel[0];
    QVERIFY(channel->m_pUserLogicFilter);
    diagram.Setup(channel->m_pUserLogicFilter);
    // The indices of a pair add up to 16, so h(8) is its own partner and stands alone. It comes
    // one row of 25 pixels below h(7)h(9), at 410 + 25 = 435.
    QCOMPARE(diagram.Rects().at(QStringLiteral("h(8)")), QRect(225, 435, 140, 25));
    QCOMPARE(diagram.Rects().at(QStringLiteral("User logic")), QRect(695, 455, 85, 100));
    ISProperty* pair = channel->m_pUserLogicFilter->GetProperty(QStringLiteral("h(0)h(16)"));
    QVERIFY(pair);
    CPropertyWidget* w = diagram.Frame()->Widget(pair);
    // A pair has its caption beside the editor, hence the horizontal layout. In its place of 140
    // by 25 the editor gets half the width, 70, and a height of 23. The single h(8) below has the
    // usual vertical layout.
    QVERIFY(qobject_cast<QHBoxLayout*>(w->layout()));
    QCOMPARE(w->Editor()->width(), 70);
    QCOMPARE(w->Editor()->height(), 23);
    CPropertyWidget* fir =
        diagram.Frame()->Widget(channel->m_pUserLogicFilter->GetProperty(QStringLiteral("FIR filter")));
    QVERIFY(fir && fir->ButtonGroup());
    CPropertyWidget* middle = diagram.Frame()->Widget(channel->m_pUserLogicFilter->GetProperty(QStringLiteral("h(8)")));
    QVERIFY(middle && qobject_cast<QVBoxLayout*>(middle->layout()));
    // An action carries its name on its button, with no label above it.
    CPropertyWidget* reset =
        diagram.Frame()->Widget(channel->m_pUserLogicFilter->GetProperty(QStringLiteral("Reset filter")));
    QVERIFY(reset && qobject_cast<QPushButton*>(reset->Editor()) && !reset->Label());
  }

  // "Edge" follows the trigger input; an input without an edge place leaves
  // it where it was.
  void EdgeFollowsInput() {
    Board board(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"), 3);
    CTriggerDiagram diagram;
    diagram.Setup(&board.T());
    // The place the input gives it; a wider caption before it may move the
    // block right along its row.
    auto edge = [&] {
      ISProperty* p = board.T().GetProperty(QStringLiteral("Edge"));
      CPropertyWidget* w = p ? diagram.Frame()->Widget(p) : nullptr;
      if (w != nullptr) {
        const QRect got = w->geometry();
        if (got.top() != w->Place().top() || got.left() < w->Place().left())
          return QRect();
      }
      return w ? w->Place() : QRect(-1, -1, 0, 0);
    };
    // "Software" has no edge place, so the editor stays at (365, 85) where "BackPlane" put it. The
    // order is therefore part of the test: after another input the same step would expect another
    // place. The final "SYNC" shows that the editor still moves afterwards.
    const struct {
      const char* input;
      QRect rect;
    } steps[] = {{"SYNC", {300, 175, 70, 44}},
                 {"TRIG", {350, 128, 70, 44}},
                 {"BackPlane", {365, 85, 70, 44}},
                 {"Software", {365, 85, 70, 44}},
                 {"SYNC", {300, 175, 70, 44}}};
    for (const auto& step : steps) {
      board.T().m_Input.SetValue(QString::fromLatin1(step.input));
      // Reading the input back makes an input that the board refuses fail here, and not as a wrong
      // place one line later.
      QCOMPARE(board.T().m_Input.ValueStr(false), QString::fromLatin1(step.input));
      QCOMPARE(edge(), step.rect);
    }
    // Cleared, the diagram no longer hears "Input".
    diagram.Clear();
    board.T().m_Input.SetValue(QStringLiteral("TRIG"));
    QVERIFY(diagram.Frame()->Widgets().empty());
  }

  void ModeBringsSourcesOnAndOff() {
    Board board(QStringLiteral("ZYN19DC"), 2, QString(), 1);
    CTriggerDiagram diagram;
    diagram.Setup(&board.T());
    // The diagram is used without CSetupDiagram here, so the test itself connects the signal that
    // announces new sources. The connection must exist before the mode changes, since the sources
    // come in at that moment.
    QObject::connect(&board.T(), &CTrigger::SigBagAdded, &diagram, &CTriggerDiagram::OnBagAdded);
    CTrigChannelSource* b = board.T().m_vecChannelSources.at(1);
    // Streaming has to come before the mode "Level", which is offered only then; the comparison
    // after the mode is set catches a refusal.
    board.Stream();
    board.T().m_Input.SetValue(QStringLiteral("Channel"));
    // A widget that is gone and one that is hidden both count as not shown, so the test does not
    // depend on which of the two the diagram does when a source leaves.
    auto shown = [&](ISProperty& p) {
      CPropertyWidget* w = diagram.Frame()->Widget(&p);
      return w && !w->isHidden();
    };
    board.T().m_Mode.SetValue(QStringLiteral("Level"));
    QCOMPARE(board.T().m_Mode.ValueStr(false), QStringLiteral("Level"));
    QVERIFY(shown(b->m_Enable));
    // The level editor appears only once the source is enabled, in the row of the second channel:
    // 267 + 48 = 315.
    b->m_Enable.SetValue(1);
    QVERIFY(shown(b->m_Level));
    QCOMPARE(diagram.Frame()->Widget(&b->m_Level)->geometry(), QRect(180, 315, 50, 44));
    board.T().m_Mode.SetValue(QStringLiteral("Edge"));
    QVERIFY(!shown(b->m_Level));
    QVERIFY(!shown(b->m_Enable));
  }

  // Sources inserted under another board's trigger bear the same keys: they
  // must not land on the shown diagram.
  void OtherTriggersSourcesAddNoWidget() {
    Board first(QStringLiteral("ZYN19DC"), 2, QString(), 1, 1);
    Board second(QStringLiteral("ZYN19DC"), 2, QString(), 1, 2);
    CTriggerDiagram diagram;
    diagram.Setup(&first.T());
    QObject::connect(&first.T(), &CTrigger::SigBagAdded, &diagram, &CTriggerDiagram::OnBagAdded);
    // The diagram hears both triggers on purpose of the check: the second one's signal does
    // arrive, so it is OnBagAdded that has to tell a foreign source by its parent.
    QObject::connect(&second.T(), &CTrigger::SigBagAdded, &diagram, &CTriggerDiagram::OnBagAdded);
    first.Stream();
    second.Stream();
    first.T().m_Input.SetValue(QStringLiteral("Channel"));
    second.T().m_Input.SetValue(QStringLiteral("Channel"));
    // Counted after both inputs are set, so that the only change between the two counts is the
    // mode of the second trigger.
    const size_t before = diagram.Frame()->Widgets().size();
    second.T().m_Mode.SetValue(QStringLiteral("Level"));
    // Proves that the second trigger really received sources. Without this, an unchanged count
    // could simply mean that nothing was inserted.
    QVERIFY(second.T().NumObjects() > 1);
    QCOMPARE(diagram.Frame()->Widgets().size(), before);
    // A widget may belong to the first trigger itself or to one of its direct children, the
    // channel sources.
    for (const auto& entry : diagram.Frame()->Widgets()) {
      ISBag* owner = entry.first->Parent();
      QVERIFY(owner == &first.T() || owner->Parent() == &first.T());
    }
    // The counterpart: the same mode on the shown trigger does add widgets, so the earlier silence
    // was not due to a dead connection.
    first.T().m_Mode.SetValue(QStringLiteral("Level"));
    QVERIFY(diagram.Frame()->Widgets().size() > before);
  }

  // Each editor kind writes the adopted value with the digitizer's setup
  // lock held, and shows what the property made of it.
  void EditorsWriteUnderTheLock() {
    SampleOnBoard s;
    LockWitness witness(s.m_Board.D().GetSetupLock());
    for (ISProperty* p : std::initializer_list<ISProperty*>{&s.m_Sample.m_Count, &s.m_Sample.m_Mode, &s.m_Sample.m_On})
      p->AttachEventSink(&witness);

    // Line edit: 42 is clamped to 10 and shown so.
    auto* edit = qobject_cast<CLineEdit*>(s.Place(s.m_Sample.m_Count)->Editor());
    QVERIFY(edit);
    Type(edit, QStringLiteral("42"));
    QCOMPARE(s.m_Sample.m_Count.Value(), 10);
    QCOMPARE(edit->text(), s.m_Sample.m_Count.ValueStr(true));
    // Equal counts mean that each notification so far came with the lock held. The single call
    // shows that the clamped value was written once, not first as 42 and then as 10.
    QCOMPARE(witness.m_Locked, witness.m_Calls);
    QCOMPARE(witness.m_Calls, 1);
    // The same text again: no write, no notification.
    edit->setText(s.m_Sample.m_Count.ValueStr(false));
    // setText does not emit editingFinished, so the signal is sent by hand. The text equals the
    // current value, and the editor has to notice that and skip the write.
    emit edit->editingFinished();
    QCOMPARE(witness.m_Calls, 1);

    // Combo box, by choice and by typed text.
    auto* combo = qobject_cast<CComboBox*>(s.Place(s.m_Sample.m_Mode)->Editor());
    QVERIFY(combo && combo->isEditable());
    combo->setCurrentIndex(2);
    QCOMPARE(s.m_Sample.m_Mode.Value(), 2);
    QCOMPARE(witness.m_Calls, 2);
    // The combo box must contain a CLineEdit for the cast to succeed. The typed "Off" is matched
    // with entry 0, and the list selection has to follow.
    Type(qobject_cast<CLineEdit*>(combo->lineEdit()), QStringLiteral("Off"));
    QCOMPARE(s.m_Sample.m_Mode.Value(), 0);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(witness.m_Calls, 3);

    // Check box: state 2 stores true, a second click false.
    auto* box = qobject_cast<QCheckBox*>(s.Place(s.m_Sample.m_On)->Editor());
    QVERIFY(box);
    box->click();
    QCOMPARE(s.m_Sample.m_On.Value(), true);
    box->click();
    QCOMPARE(s.m_Sample.m_On.Value(), false);
    QCOMPARE(witness.m_Calls, 5);
    QCOMPARE(witness.m_Locked, 5);

    // Radio buttons.
    s.m_Frame.Clear();
    // The frame was cleared because the mode still had its combo box there. As a radio group the
    // widget has buttons and no single editor, so Editor() is null.
    CPropertyWidget* radio = s.Place(s.m_Sample.m_Mode, true);
    QVERIFY(radio->ButtonGroup() && !radio->Editor());
    radio->ButtonGroup()->button(1)->click();
    QCOMPARE(s.m_Sample.m_Mode.Value(), 1);
    QCOMPARE(witness.m_Calls, 6);
    QCOMPARE(witness.m_Locked, 6);

    // Programmatic changes come back into the editors and write nothing.
    s.m_Sample.m_Mode.SetValue(2);
    // The value is set directly, without the setup lock: the calls rise from 6 to 7 and the locked
    // ones stay at 6. A second call would mean that checking the button had written the value
    // back.
    QVERIFY(radio->ButtonGroup()->button(2)->isChecked());
    QCOMPARE(witness.m_Calls, 7);
    QCOMPARE(witness.m_Locked, 6);

    // An action button fires, with no lock needed.
    auto* fire = qobject_cast<QPushButton*>(s.Place(s.m_Sample.m_Fire, false, false, QRect(0, 0, 80, 30))->Editor());
    QVERIFY(fire);
    QCOMPARE(fire->height(), 28);
    fire->click();
    QCOMPARE(s.m_Sample.m_Fired, 1);
    // The witness is declared after the sample and so dies before it. It has to be detached here,
    // or the properties would keep a pointer to a dead listener.
    for (ISProperty* p : std::initializer_list<ISProperty*>{&s.m_Sample.m_Count, &s.m_Sample.m_Mode, &s.m_Sample.m_On})
      p->DetachEventSink(&witness);
  }

  // Flags and items that change under an editor.
  void FlagsAndItems() {
    SampleOnBoard s;
    SPropertyEnum& mode = s.m_Sample.m_Mode;
    CPropertyWidget* w = s.Place(mode);
    QVERIFY(qobject_cast<CComboBox*>(w->Editor()));
    // Read-only: a grey, disabled line edit with the value's text.
    mode.SetFlag(PropertyFlag::kReadOnly, true);
    // A change of the read-only flag replaces the editor, so the pointer is fetched anew after
    // each one. The combo box fetched next stays valid to the end of the test, because item flags
    // change only its list.
    auto* edit = qobject_cast<CLineEdit*>(w->Editor());
    QVERIFY(edit);
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("Slow"));
    QCOMPARE(edit->styleSheet(), QStringLiteral("background-color: #F0F0F0;color: #787878;"));
    // Editable again: a plain combo box.
    mode.SetFlag(PropertyFlag::kReadOnly, false);
    auto* combo = qobject_cast<QComboBox*>(w->Editor());
    QVERIFY(combo && !qobject_cast<CComboBox*>(combo) && !combo->isEditable());
    QVERIFY(combo->isEnabled());
    QCOMPARE(combo->currentText(), QStringLiteral("Slow"));
    combo->setCurrentIndex(2);
    QCOMPARE(mode.Value(), 2);
    // Hidden and internal hide the whole widget, label included.
    for (int flag : {0x4, 0x8}) {
      mode.SetFlag(flag, true);
      QVERIFY(w->isHidden());
      mode.SetFlag(flag, false);
      QVERIFY(!w->isHidden());
    }
    // A listed-but-not-choosable item stays listed, disabled; a hidden one
    // goes from the list.
    mode.SetItemFlag(0, 1);
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    QCOMPARE(combo->count(), 3);
    QVERIFY(!model->item(0)->isEnabled());
    mode.SetItemFlag(0, 2);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), mode.ValueStr(false));
    // With "Off" hidden, the rows are "Slow" and "Fast". Row 0 now stands for "Slow", so an editor
    // that took the row for an index into the full list would choose the hidden entry.
    combo->setCurrentIndex(0);
    QCOMPARE(mode.ValueStr(false), QStringLiteral("Slow"));
  }

  // Radio buttons follow the item list; with a hidden item before listed
  // ones, the checked button and a clicked one stand for the value's item.
  void RadioFollowsItems() {
    SampleOnBoard s;
    SPropertyEnum& mode = s.m_Sample.m_Mode;
    CPropertyWidget* w = s.Place(mode, true);
    // Writes the group as one string: "*" marks the checked button and "-" a disabled one, in that
    // order, so a checked and disabled "Slow" reads "Slow*-".
    auto texts = [&] {
      QStringList list;
      for (QAbstractButton* b : w->ButtonGroup()->buttons())
        list << b->text() + (b->isChecked() ? QStringLiteral("*") : QString()) +
                    (b->isEnabled() ? QString() : QStringLiteral("-"));
      return list.join(QLatin1Char(' '));
    };
    auto checked = [&] {
      QAbstractButton* b = w->ButtonGroup()->checkedButton();
      return b ? b->text() : QString();
    };
    QCOMPARE(texts(), QStringLiteral("Off Slow* Fast"));
    mode.AddItem(QStringLiteral("Turbo"), 0);
    QCOMPARE(texts(), QStringLiteral("Off Slow* Fast Turbo"));
    mode.SetItemFlag(0, 2);
    // The star is taken out because this line is about the buttons alone; the next one compares
    // the checked button with the text that the property itself reports.
    QCOMPARE(texts().remove(QLatin1Char('*')), QStringLiteral("Slow Fast Turbo"));
    QCOMPARE(checked(), mode.ValueStr(false));
    // Button ids count the listed items: with "Off" hidden, 0 is "Slow", 1 "Fast" and 2 "Turbo".
    w->ButtonGroup()->button(2)->click();
    QCOMPARE(mode.ValueStr(false), QStringLiteral("Turbo"));
    QCOMPARE(checked(), QStringLiteral("Turbo"));
    // Values count the listed items too, so 0 means "Slow" while "Off" is hidden.
    mode.SetValue(0);
    QCOMPARE(mode.ValueStr(false), QStringLiteral("Slow"));
    QCOMPARE(texts(), QStringLiteral("Slow* Fast Turbo"));
    // Item flags, in contrast, go by the full list: index 2 is "Fast", counted from the hidden
    // "Off" at 0, although its button has the id 1.
    mode.SetItemFlag(2, 1);
    QCOMPARE(texts(), QStringLiteral("Slow* Fast- Turbo"));
    mode.SetFlag(PropertyFlag::kReadOnly, true);
    // An item added while the property is read-only must get a disabled button like the rest.
    mode.AddItem(QStringLiteral("Max"), 0);
    QCOMPARE(texts(), QStringLiteral("Slow*- Fast- Turbo- Max-"));
  }

  void SetupDiagramChoosesByBag() {
    Board board(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CSetupDiagram view;
    view.ShowBag(board.Bag(QStringLiteral("Clock")));
    QVERIFY(qobject_cast<CClockDiagram*>(view.Shown()));
    // A QPointer turns null when its object is destroyed. This shows after the next ShowBag that
    // the old diagram was deleted at once and not merely taken out of the view.
    QPointer<QWidget> clock = view.widget();
    view.ShowBag(board.Bag(QStringLiteral("@")));
    QVERIFY(clock.isNull());
    QVERIFY(qobject_cast<CChannelDiagram*>(view.Shown()));
    QCOMPARE(view.widget(), view.Shown());
    view.ShowBag(board.Bag(QStringLiteral("Event Source")));
    QVERIFY(qobject_cast<CEventSourceDiagram*>(view.Shown()));
    QCOMPARE(view.height(), 1000);
    // The channel's trigger has the name "Trigger", just as the board's own trigger is reached by
    // that name on other models. The view still has to choose the channel trigger diagram, so the
    // name alone cannot decide.
    ISBag* trigger = board.Bag(QStringLiteral("@.Trigger"));
    QCOMPARE(trigger->Name(), QStringLiteral("Trigger"));
    view.ShowBag(trigger);
    QVERIFY(qobject_cast<CChannelTriggerDiagram*>(view.Shown()));
    QCOMPARE(view.height(), 720);
    // The digitizer itself has no diagram. Showing it must remove the previous one and leave the
    // view empty, not keep the old picture.
    view.ShowBag(&board.D());
    QVERIFY(!view.Shown());
    QVERIFY(!view.widget());
  }

  // A trigger diagram shown before the hierarchy exists hears added sources
  // only after the signal; after ClearAll nothing reaches it.
  void SetupDiagramTriggerLifetime() {
    Board board(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"), 1);
    auto view = std::make_unique<CSetupDiagram>();
    view->ShowBag(&board.T());
    QVERIFY(view->Trigger());
    QCOMPARE(view->Trigger()->Bag(), &board.T());
    view->ClearAll();
    QVERIFY(!view->Shown());
    // There is nothing to compare here: the test passes if these changes do not reach the diagram
    // that ClearAll removed. The same holds for the change after the view is destroyed.
    board.T().m_Input.SetValue(QStringLiteral("TRIG"));
    board.T().m_Input.SetValue(QStringLiteral("SYNC"));
    // Destroyed while showing, before the bags.
    view->ShowBag(&board.T());
    view.reset();
    board.T().m_Input.SetValue(QStringLiteral("TRIG"));
  }

  // Bags that die before the diagram leave nothing the diagram later
  // touches, and a diagram that dies first leaves nothing in the bags.
  void DiagramOutlivesOrPrecedesItsBags() {
    // The board is on the heap so that it can be destroyed while the view is still showing its
    // trigger.
    auto board = std::make_unique<Board>(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"), 1);
    CSetupDiagram view;
    view.ShowBag(&board->T());
    view.show();
    board.reset();
    // repaint() paints at once instead of waiting for the event loop, so the drawing really
    // happens after the properties are gone. The diagram itself stays in place; the death of its
    // bag does not remove it.
    view.repaint();
    QVERIFY(view.Shown());

    Board second(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"), 1);
    {
      CSetupDiagram early;
      early.ShowBag(second.Bag(QStringLiteral("@")));
      early.show();
    }
    // Changes the properties whose editors died with the inner block. Any listener left behind in
    // them would be called now.
    second.D().m_vecChannel[0]->SetAllToDefault();
    second.T().m_Input.SetValue(QStringLiteral("TRIG"));
  }
};

// With the widgets module in use, the macro's main() creates a QApplication, which the editors
// need. The moc output is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(DiagramTest)
#include "diagram_test.moc"
