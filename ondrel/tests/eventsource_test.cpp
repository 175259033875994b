// The parameter-structure boards' event sources, firmware functions and
// ports: their children in the order the driver takes them, the ranges from
// the tables, and the few visibility rules.
#include <BagChecks.h>
#include <acquisition/CEventSource.h>
#include <acquisition/CFunctions.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/COutputPort.h>

#include <QtTest>

namespace {

// Builds the event source, function and port bags for several models straight from the hardware
// tables, with no board or program, and compares their structure with literal expectations. The
// small helpers flatten child names, property names and enum items into one semicolon-joined
// string, so a comparison covers order as well as content and a mismatch prints the whole list.
// Tests that need the tables create their own CHWDefinition before the bag that takes its address,
// so it is destroyed after that bag. Data slots supply the per-model rows, while the plain slots
// step one bag through changes of value and visibility.
QString JoinedChildNames(ISBag& bag) { return ChildNames(bag).join(QLatin1Char(';')); }

QString Properties(ISBag& bag) { return PropertyNames(bag).join(QLatin1Char(';')); }

QString Items(SPropertyEnum& p) {
  QStringList items;
  for (const QString& item : p.GetRange())
    items << item;
  return items.join(QLatin1Char(';'));
}

} // namespace

class EventSourceTest : public QObject {
  Q_OBJECT
private slots:
  void ChildrenInDriverOrder_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("children");
    QTest::newRow("ZYN47 -4CH") << "ZYN47"
                                << "-4CH" << 4 << "A;B;C;D;Periodic;TRIG;SYNC";
    // The table names only two channels for this option, so the third gets a made-up name from its
    // position, C3. With no table row at all, as in the last case, this applies from C1 on.
    QTest::newRow("three channels, two names") << "ZYN43"
                                               << "-2CH" << 3 << "A;B;C3;Periodic;TRIG;SYNC";
    QTest::newRow("no table row") << "NOPE"
                                  << "" << 2 << "C1;C2;Periodic;TRIG;SYNC";
  }
  void ChildrenInDriverOrder() {
    QFETCH(QString, model);
    QFETCH(QString, options);
    QFETCH(int, channels);
    QFETCH(QString, children);
    CHWDefinition tables;
    CEventSource e(channels, model, options, &tables);
    QCOMPARE(e.Name(), QStringLiteral("Event Source"));
    QCOMPARE(JoinedChildNames(e), children);
    QCOMPARE(e.NumProperties(), 0);
    // The first child is the first channel's event. It and m_AnyChannel carry bit 0x40, while TRIG
    // does not.
    QCOMPARE(e.Object(0)->Flag() & 0x40, 0x40);
    QCOMPARE(e.m_Trig.Flag() & 0x40, 0);
    QCOMPARE(e.m_AnyChannel.Flag() & 0x40, 0x40);
    // m_AnyChannel is absent from the child list above, yet it has one property per channel.
    QCOMPARE(e.m_AnyChannel.NumProperties(), channels);
    // A newly built tree counts as changed. It has to be cleared through all levels first, so that
    // the later report can come only from the one channel level that is set.
    QVERIFY(e.HasChanges(true));
    e.ClearChanged(true);
    QVERIFY(!e.HasChanges(true));
    e.m_vecChannelEvents[0]->m_pLevel->SetValue(0.1);
    QVERIFY(e.HasChanges(true));
  }

  void LevelRanges() {
    CHWDefinition tables;
    // A level event selects rows on its own copy: the caller's selection
    // stays.
    QString model = QStringLiteral("ZYN44");
    QString option;
    tables.Select(7, model, option, QString());
    CChannelEvent trig(QStringLiteral("TRIG"), QStringLiteral("ZYN43"), QStringLiteral("-2CH"), 1, &tables);
    int pulse = 0;
    // 8 is the pulse length of the selected ZYN44. The ZYN43 value is 16, so an event that moved
    // the shared selection to its own model would be caught here. A return of 0 means the value
    // was found.
    QCOMPARE(tables.GetInt(QStringLiteral("PulseLen"), pulse), 0);
    QCOMPARE(pulse, 8);
    CEventSource e(2, QStringLiteral("ZYN43"), QStringLiteral("-2CH"), &tables);
    CChannelEvent& a = *e.m_vecChannelEvents[0];
    QCOMPARE(Properties(a), QStringLiteral("Level;Hysteresis"));
    QCOMPARE(a.m_pLevel->Min(), -0.25);
    QCOMPARE(a.m_pLevel->Max(), 0.25);
    QCOMPARE(a.m_pLevel->Value(), 0.0);
    // The hysteresis may be as large as the whole level span, from -0.25 to 0.25, but starts at
    // 0.01.
    QCOMPARE(a.m_pHysteresis->Max(), 0.5);
    QCOMPARE(a.m_pHysteresis->Value(), 0.01);
    // TRIG and SYNC both start at 0.5, yet their ranges differ: -5 to 5 for TRIG, 0 to 3 for SYNC.
    QCOMPARE(e.m_Trig.m_pLevel->Value(), 0.5);
    QCOMPARE(e.m_Trig.m_pLevel->Min(), -5.0);
    QCOMPARE(e.m_Trig.m_pLevel->Max(), 5.0);
    QCOMPARE(e.m_Trig.m_pLevel->Grain(), 0.001);
    QCOMPARE(e.m_Sync.m_pLevel->Value(), 0.5);
    QCOMPARE(e.m_Sync.m_pLevel->Min(), 0.0);
    QCOMPARE(e.m_Sync.m_pLevel->Max(), 3.0);
  }

  void PortWithoutLevelRange() {
    CHWDefinition tables;
    // ZYN19DC's trigger row has no SYNC level.
    CChannelEvent sync(QStringLiteral("SYNC"), QStringLiteral("ZYN19DC"), QStringLiteral("-2C"), 2, &tables);
    // A port without a level in the tables gets no properties at all. A channel of an unknown
    // model, checked next, still has its level and hysteresis, but with zero values.
    QCOMPARE(sync.NumProperties(), 0);
    CChannelEvent channel(QStringLiteral("A"), QStringLiteral("NOPE"), QString(), 0, &tables);
    QCOMPARE(channel.m_pLevel->Max(), 0.0);
    QCOMPARE(channel.m_pHysteresis->Value(), 0.0);
  }

  void Periodic_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<qint64>("highLow");
    QTest::addColumn<double>("maxFrequency");
    // The option matters as well as the model: ZYN43 keeps 16 as its shortest high and low, while
    // the highest frequency halves from 312.5e6 with -1CH to 156.25e6 with -2CH.
    QTest::newRow("ZYN43 -1CH") << "ZYN43"
                                << "-1CH" << qint64(16) << 312.5e6;
    QTest::newRow("ZYN43 -2CH") << "ZYN43"
                                << "-2CH" << qint64(16) << 156.25e6;
    QTest::newRow("ZYN44") << "ZYN44"
                           << "" << qint64(8) << 62.5e6;
    QTest::newRow("ZYN47 -4CH") << "ZYN47"
                                << "-4CH" << qint64(16) << 156.25e6;
  }
  void Periodic() {
    QFETCH(QString, model);
    QFETCH(QString, options);
    QFETCH(qint64, highLow);
    QFETCH(double, maxFrequency);
    CHWDefinition tables;
    CPeriodicEvent p(model, options, &tables);
    QCOMPARE(qint64(p.m_High.Value()), highLow);
    QCOMPARE(qint64(p.m_Low.Min()), highLow);
    // One below the minimum, such as 15 where it is 16, must not stick: the value read back is the
    // minimum.
    p.m_Low.SetValue(long(highLow - 1));
    QCOMPARE(qint64(p.m_Low.Value()), highLow);
    QCOMPARE(p.m_Frequency.Max(), maxFrequency);
    QCOMPARE(p.m_Period.Value(), 2500000L);
    // 0x5 is the hidden bit 0x4 together with the saved bit 0x1, so a new event starts with period
    // and frequency out of sight.
    QCOMPARE(p.m_Period.Flag(), 0x5);
    QCOMPARE(p.m_Frequency.Flag(), 0x5);
  }

  void PeriodicMethodShowsOneSetting() {
    CHWDefinition tables;
    CPeriodicEvent p(QStringLiteral("ZYN43"), QStringLiteral("-2CH"), &tables);
    // 100 is above the minimum of 16 and differs from the default, so the check at the end can
    // tell a kept value from a reset one.
    p.m_High.SetValue(100L);
    p.m_Method.SetValue(QStringLiteral("period"));
    QVERIFY(!(p.m_Period.Flag() & 0x4));
    QVERIFY(p.m_High.Flag() & 0x4);
    QVERIFY(p.m_Low.Flag() & 0x4);
    QVERIFY(p.m_Frequency.Flag() & 0x4);
    p.m_Method.SetValue(QStringLiteral("frequency"));
    QVERIFY(!(p.m_Frequency.Flag() & 0x4));
    QVERIFY(p.m_Period.Flag() & 0x4);
    // Going back to the first pair proves that showing works after hiding, and that the frequency
    // shown a step earlier is hidden again.
    p.m_Method.SetValue(QStringLiteral("high/low"));
    QVERIFY(!(p.m_High.Flag() & 0x4));
    QVERIFY(!(p.m_Low.Flag() & 0x4));
    QVERIFY(p.m_Period.Flag() & 0x4);
    QVERIFY(p.m_Frequency.Flag() & 0x4);
    // Hiding leaves values and the saved flag alone.
    QCOMPARE(p.m_High.Value(), 100L);
    QVERIFY(p.m_Period.Flag() & 0x1);
  }

  void Functions_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("pulse");
    QTest::newRow("ZYN43") << "ZYN43" << 16;
    QTest::newRow("ZYN44") << "ZYN44" << 8;
    QTest::newRow("ZYN47") << "ZYN47" << 16;
  }
  void Functions() {
    QFETCH(QString, model);
    QFETCH(int, pulse);
    CHWDefinition tables;
    CFunctions f(model, QString(), &tables);
    QCOMPARE(JoinedChildNames(f),
             QStringLiteral("Pulse generator 1;Pulse generator 2;Pulse generator 3;Pulse generator "
                            "4;Pattern generator 1;Pattern generator 2;Timestamp synchronization"));
    QCOMPARE(f.NumProperties(), 0);
    // The first and last generators stand for the four. The model's pulse length is at once the
    // default, the minimum and the step, while the maximum is the same for all three models.
    for (CPulseGenerator* g : {&f.m_Pulse1, &f.m_Pulse4}) {
      QCOMPARE(g->m_PulseLen.Value(), pulse);
      QCOMPARE(g->m_PulseLen.Min(), pulse);
      QCOMPARE(g->m_PulseLen.Grain(), pulse);
      QCOMPARE(g->m_PulseLen.Max(), 524280);
      QCOMPARE(Items(g->m_Edge), QStringLiteral("Falling;Rising"));
      // The default is the second item of the list, so it cannot come from simply taking the
      // first.
      QCOMPARE(g->m_Edge.ValueStr(false), QStringLiteral("Rising"));
    }
    QCOMPARE(Properties(f.m_Pattern1), QStringLiteral("Enable;Source;Blocking mode;Count"));
    QCOMPARE(Items(f.m_Timestamp.m_Edge), QStringLiteral("Falling;Rising;Both"));
    QCOMPARE(f.m_Timestamp.m_Arm.ValueStr(false), QStringLiteral("Acquisition"));
    // A dotted path given to the parent reaches a property of a child bag.
    QVERIFY(f.GetProperty(QStringLiteral("Pattern generator 2.Count")));
    QVERIFY(f.HasChanges(true));
    f.ClearChanged(true);
    f.m_Timestamp.m_Mode.SetValue(QStringLiteral("All"));
    // With false only the bag's own state counts, and CFunctions has no properties itself. With
    // true the change inside the timestamp child is found.
    QVERIFY(!f.HasChanges(false));
    QVERIFY(f.HasChanges(true));
  }

  void PatternCountFollowsBlockingMode() {
    CPatternGenerator g(1);
    // Count is hidden by default and shown for the two modes that need a number. The last step
    // returns to Once, to show that it also disappears again.
    QVERIFY(Hidden(&g.m_Count));
    g.m_BlockingMode.SetValue(QStringLiteral("Window"));
    QVERIFY(Shown(&g.m_Count));
    g.m_BlockingMode.SetValue(QStringLiteral("Trigger Count"));
    QVERIFY(Shown(&g.m_Count));
    g.m_BlockingMode.SetValue(QStringLiteral("Once"));
    QVERIFY(Hidden(&g.m_Count));
  }

  void Ports_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("children");
    QTest::addColumn<int>("gpioImpedanceFlags");
    QTest::newRow("ZYN43") << "ZYN43"
                           << "GPIOA;SYNC;TRIG;CLK" << 0x1;
    QTest::newRow("ZYN44") << "ZYN44"
                           << "GPIOA;SYNC;TRIG;CLK" << 0x1;
    QTest::newRow("ZYN47") << "ZYN47"
                           << "GPIOA;SYNC;TRIG;CLK" << 0x2;
    // An unknown model still gets the three common ports but no CLK.
    QTest::newRow("no table row") << "NOPE"
                                  << "GPIOA;SYNC;TRIG" << 0x1;
  }
  void Ports() {
    QFETCH(QString, model);
    QFETCH(QString, children);
    QFETCH(int, gpioImpedanceFlags);
    CHWDefinition tables;
    COutputPort p(model, &tables);
    QCOMPARE(JoinedChildNames(p), children);
    QCOMPARE(p.m_Gpioa.m_Impedance.Flag(), gpioImpedanceFlags);
    // The rows with flag 0x2, here ZYN47, offer High as the only GPIOA impedance. The others, the
    // unknown model included, offer both.
    QCOMPARE(Items(p.m_Gpioa.m_Impedance),
             gpioImpedanceFlags == 0x2 ? QStringLiteral("High") : QStringLiteral("50 ohm;High"));
    for (CPort* port : {&p.m_Sync, &p.m_Trig}) {
      QCOMPARE(Properties(*port), QStringLiteral("Enable;Source;Invert;Impedance"));
      QCOMPARE(Items(port->m_Impedance), QStringLiteral("50 ohm;High"));
      QCOMPARE(port->m_Impedance.ValueStr(false), QStringLiteral("50 ohm"));
      QCOMPARE(port->m_Source.ValueStr(false), QStringLiteral("Pulse generator 1"));
    }
    // The clock port is a pointer that may be null. Skipping it hides nothing, since the child
    // list compared above already fixes which models have a CLK.
    if (p.m_pClk) {
      QCOMPARE(Properties(*p.m_pClk), QStringLiteral("Enable;Impedance"));
      QCOMPARE(Items(p.m_pClk->m_Impedance), QStringLiteral("50 ohm;High"));
    }
    QVERIFY(p.m_Trig.HasChanges(false));
    // Clearing without descending is enough here, because the port's settings are its own
    // properties and not those of a child.
    p.m_Trig.ClearChanged(false);
    QVERIFY(!p.m_Trig.HasChanges(false));
  }
};

QTEST_MAIN(EventSourceTest)
#include "eventsource_test.moc"
