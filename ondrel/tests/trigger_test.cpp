// The classic boards' trigger bag: its property set per model, the rules
// that show, hide and couple its properties, and its channel sources; and
// the per-channel trigger bag of the parameter-structure boards.
#include <BagChecks.h>
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CChannelTrigger.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/CTrigChannelSource.h>
#include <acquisition/CTrigger.h>
#include <shell/Flags.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Gives the items the property offers at the moment, in their order; a withheld one such as
// "Level" outside streaming is missing. Being listed does not mean that an item can be selected,
// as BackPlaneIsNotSelectableOnUsb shows.
QString Items(SPropertyEnum& p) {
  QStringList items;
  for (const QString& item : p.GetRange())
    items << item;
  return items.join(QLatin1Char(';'));
}

// Names the bags that are inserted now, in order. The trigger's channel sources exist all the time
// in m_vecChannelSources, but only the inserted ones appear here.
QString Children(ISBag& bag) {
  QStringList names;
  for (int i = 0; i < bag.NumObjects(); ++i)
    names << bag.Object(i)->Name();
  return names.join(QLatin1Char(';'));
}

// A digitizer built as detection builds it, so that the trigger hangs below
// it and hears its channels and its operating mode.
struct Board {
  Board(const QString& model, int channels, const QString& options, int interface = 0)
      : m_Record(SimulatedBoard(model, channels, options, QStringLiteral("FWKLA"), interface)),
        m_Digitizer(m_Record, 1, &m_Tables) {}
  CTrigger& T() { return *m_Digitizer.m_pTrigger; }
  // Gives null for a property the model does not have, so tests should ask only for names their
  // board offers.
  ISProperty* P(const char* name) { return T().GetProperty(QLatin1String(name)); }
  // The item's flag has to be cleared before the value is set, because a withheld item is not
  // accepted as a value. The trigger reacts to this change through the digitizer and then offers
  // "Level".
  void Stream() {
    m_Digitizer.m_OperatingMode.SetItemFlag(1, 0);
    m_Digitizer.m_OperatingMode.SetValue(QStringLiteral("Streaming"));
  }
  // The order of these members matters: the digitizer is built from the tables and the record and
  // keeps working with them, so both must be constructed before it and destroyed after it.
  CHWDefinition m_Tables;
  ZYNdescriptor m_Record;
  CDigitizer m_Digitizer;
};

} // namespace

class TriggerTest : public QObject {
  Q_OBJECT
private slots:
  // Runs once before the other tests. QSignalSpy stores signal arguments as variants, and for that
  // the pointer types must be known to the meta-type system.
  void initTestCase() {
    qRegisterMetaType<ISProperty*>("ISProperty*");
    qRegisterMetaType<ISBag*>("ISBag*");
  }

  // Each row is the complete expectation for one model, channel count and interface. "optional"
  // lists which of six properties exist; the ones it leaves out must be absent, not merely hidden.
  void PropertySetPerModel_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("interface");
    QTest::addColumn<QString>("sources");
    QTest::addColumn<double>("period");
    QTest::addColumn<bool>("intDelay");
    QTest::addColumn<QString>("syncImpedance");
    QTest::addColumn<int>("syncImpedanceFlags");
    QTest::addColumn<QStringList>("optional");
    QTest::addColumn<int>("resyncFlags");
    QTest::addColumn<QString>("trigOutSources");
    QTest::addColumn<QString>("blockingSources");
    const QStringList five{"SYNC level", "SYNC delay cycles", "Sequence len"};
    QTest::newRow("ZYN5DC one channel") << "ZYN5DC" << 1 << "-1CH" << 0 << "INX" << 2e-7 << true << "50 ohm;High" << 0x4
                                        << five << 0x5 << "Internal;Blocking;SYNC"
                                        << "";
    QTest::newRow("ZYN5DC two channels") << "ZYN5DC" << 2 << "-2CH" << 0 << "INA;INB" << 4e-7 << true << "50 ohm;High"
                                         << 0x4 << five << 0x5 << "Internal;Blocking;SYNC"
                                         << "";
    QTest::newRow("ZYN6") << "ZYN6" << 4 << "" << 0 << "C1;C2;C3;C4;C5;C6;C7;C8" << 2e-6 << true << "50 ohm" << 0x6
                          << QStringList{"SYNC level"} << 0x1 << "Internal"
                          << "";
    QTest::newRow("ZYN19DC") << "ZYN19DC" << 2 << "-2C" << 0 << "A;B" << 2e-6 << false << "High" << 0x44
                             << QStringList() << 0x5 << "Internal;Event;Level;Blocking;SYNC"
                             << "";
    // The same board on two interfaces: on PXI it gains the backplane output and the "PXIe STARB"
    // source, while on USB it has neither but lets the SYNC impedance be chosen.
    QTest::newRow("ZYN21DC on PXI") << "ZYN21DC" << 2 << "-2X" << 3 << "A;B" << 2e-6 << false << "High" << 0x44
                                    << QStringList{"Backplane out enable", "Backplane out source", "Out port"} << 0x5
                                    << "Internal;Event;Level;Blocking"
                                    << "PXIe STARB";
    QTest::newRow("ZYN21DC on USB") << "ZYN21DC" << 2 << "-2X" << 1 << "A;B" << 2e-6 << false << "50 ohm;High" << 0x4
                                    << QStringList() << 0x5 << "Internal;Event;Level;Blocking"
                                    << "";
  }
  void PropertySetPerModel() {
    QFETCH(QString, model);
    QFETCH(int, channels);
    QFETCH(QString, options);
    QFETCH(int, interface);
    QFETCH(QString, sources);
    QFETCH(double, period);
    QFETCH(bool, intDelay);
    QFETCH(QString, syncImpedance);
    QFETCH(int, syncImpedanceFlags);
    QFETCH(QStringList, optional);
    QFETCH(int, resyncFlags);
    QFETCH(QString, trigOutSources);
    QFETCH(QString, blockingSources);
    // The trigger is built here without a digitizer. It receives the address of the tables, so
    // they are declared first and outlive it.
    CHWDefinition tables;
    ZYNdescriptor record = SimulatedBoard(model, channels, options, QStringLiteral("FWKLA"), interface);
    CTrigger t(record, model, 0, channels, interface, options, &tables);
    QCOMPARE(Items(t.m_Source), sources);
    QCOMPARE(t.m_IntTrigPeriod.Value(), period);
    // Exactly one of the two forms of the trigger delay exists per model, a number or a list of
    // choices; the pointer to the other is null and must be tested before use.
    QCOMPARE(t.m_pTrigDelayCyclesInt != nullptr, intDelay);
    QCOMPARE(t.m_pTrigDelayCyclesEnum != nullptr, !intDelay);
    QCOMPARE(Items(t.m_SyncImpedance), syncImpedance);
    QCOMPARE(t.m_SyncImpedance.Flag(), syncImpedanceFlags);
    QCOMPARE(t.m_ResyncToClockReference.Flag(), resyncFlags);
    QCOMPARE(Items(t.m_TrigOutSource), trigOutSources);
    // The default is the second item where there is a choice, "Blocking" on ZYN5DC and "Event" on
    // ZYN19DC, and the only item on ZYN6.
    QCOMPARE(t.m_TrigOutSource.Value(), trigOutSources.count(QLatin1Char(';')) == 0 ? 0 : 1);
    QCOMPARE(Items(t.m_BlockingSource), blockingSources);
    QCOMPARE(Items(t.m_BackplaneSource), blockingSources);
    for (const char* name : {"SYNC level", "SYNC delay cycles", "Sequence len", "Backplane out enable",
                             "Backplane out source", "Out port"})
      QVERIFY2((t.GetProperty(QLatin1String(name)) != nullptr) == optional.contains(QLatin1String(name)), name);
    // A new trigger starts on "Software", so no channel source is inserted, and it reports changes
    // although nobody has set a value yet.
    QCOMPARE(t.NumObjects(), 0);
    QVERIFY(t.HasChanges(false));
    QCOMPARE(t.m_Input.ValueStr(false), QStringLiteral("Software"));
  }

  void GrainAndDelayVariantOfZYN19DC() {
    Board b(QStringLiteral("ZYN19DC"), 2, QStringLiteral("-2C"));
    QCOMPARE(b.T().m_TrigLevel.Grain(), 0.2);
    // 0.5 lies between two steps; the library takes the upper one.
    QCOMPARE(b.T().m_TrigLevel.Value(), 0.6);
    // "37 S" reaches the driver's copy although that one is read-only.
    b.T().m_pTrigDelayCyclesEnum->SetValue(QStringLiteral("37 S"));
    QCOMPARE(b.T().m_TrigDelayCyclesInt.Value(), 37);
    // Going back to zero shows that the copy follows each change and not just the first one.
    b.T().m_pTrigDelayCyclesEnum->SetValue(QStringLiteral("0 S"));
    QCOMPARE(b.T().m_TrigDelayCyclesInt.Value(), 0);
  }

  void BackPlaneIsNotSelectableOnUsb() {
    Board b(QStringLiteral("ZYN21DC"), 2, QStringLiteral("-2X"), 1);
    // "BackPlane" stays in the list on USB but is refused as a value, so the list alone does not
    // tell what can be chosen.
    QCOMPARE(Items(b.T().m_Input), QStringLiteral("Internal;Software;BackPlane;TRIG;SYNC;Channel"));
    b.T().m_Input.SetValue(QStringLiteral("BackPlane"));
    QVERIFY(b.T().m_Input.ValueStr(false) != QLatin1String("BackPlane"));
  }

  // Each input shows what conditions it and hides the rest.
  void InputSets_data() {
    // "shown" is complete for the sixteen properties checked in InputSets: one that is not named
    // in a row must be hidden. A new property that depends on the input belongs in that list as
    // well as in the rows.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("Software") << "Software" << QStringList();
    QTest::newRow("Internal") << "Internal"
                              << QStringList{"Low samples", "High samples", "Int trig period", "Period clk cycles"};
    QTest::newRow("BackPlane") << "BackPlane" << QStringList{"Backplane source", "Mask"};
    QTest::newRow("TRIG") << "TRIG" << QStringList{"Mode", "Edge", "TRIG level", "TRIG impedance", "TRIG delay cycles"};
    QTest::newRow("SYNC") << "SYNC"
                          << QStringList{"Resync to clock reference", "Edge", "SYNC level", "SYNC impedance",
                                         "SYNC delay cycles"};
    QTest::newRow("Channel") << "Channel" << QStringList{"Mode", "Source"};
  }
  void InputSets() {
    QFETCH(QString, input);
    QFETCH(QStringList, shown);
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    // Start from a set that shows everything the others hide.
    b.T().m_Input.SetValue(QStringLiteral("Internal"));
    b.T().m_Input.SetValue(QStringLiteral("TRIG"));
    // The spy starts after the preparation, so only the change under test is counted. The row
    // "TRIG" sets the value the input already has, which causes no reaction and no reload.
    QSignalSpy reloads(&b.T(), &CTrigger::SigReloadTable);
    b.T().m_Input.SetValue(input);
    QCOMPARE(b.T().m_Input.ValueStr(false), input);
    QCOMPARE(reloads.count(), input == QLatin1String("TRIG") ? 0 : 1);
    for (const char* name : {"Mode", "Resync to clock reference", "Mask", "Edge", "TRIG level", "SYNC level", "Source",
                             "Low samples", "High samples", "TRIG impedance", "SYNC impedance", "TRIG delay cycles",
                             "SYNC delay cycles", "Backplane source", "Int trig period", "Period clk cycles"}) {
      const bool want = shown.contains(QLatin1String(name));
      QVERIFY2(want ? Shown(b.P(name)) : Hidden(b.P(name)), name);
    }
  }

  void TrigInputOnOneChannelKeepsModeHidden() {
    Board b(QStringLiteral("ZYN5DC"), 1, QStringLiteral("-1CH"));
    b.T().m_Input.SetValue(QStringLiteral("TRIG"));
    QVERIFY(Hidden(&b.T().m_Mode));
    // With a single channel the mode is kept from view under TRIG, where two channels show it, yet
    // its items are still switched to those of the TRIG input.
    QCOMPARE(Items(b.T().m_Mode), QStringLiteral("None;GatedWithSYNC;ResyncToClock"));
  }

  // Edge mode inserts only the channel named by m_Source, while level mode inserts all of them and
  // lets each be enabled by itself. That is why Enable is hidden in the first case and Source in
  // the second.
  void ChannelSourcesFollowModeAndSource() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    b.Stream();
    CTrigger& t = b.T();
    QCOMPARE(t.m_vecChannelSources.size(), size_t(2));
    t.m_Input.SetValue(QStringLiteral("Channel"));
    t.m_Source.SetValue(QStringLiteral("INB"));
    QCOMPARE(Children(t), QStringLiteral("INB"));
    CTrigChannelSource* inb = t.m_vecChannelSources[1];
    QVERIFY(Hidden(&inb->m_Enable));
    QVERIFY(Shown(&inb->m_Level));
    QVERIFY(Hidden(t.m_pSequenceLen));

    QSignalSpy added(&t, &CTrigger::SigBagAdded);
    QSignalSpy before(&t, &CTrigger::SigBagBeforeRemove);
    QSignalSpy removed(&t, &CTrigger::SigBagRemoved);
    t.m_Mode.SetValue(QStringLiteral("Level"));
    QCOMPARE(Children(t), QStringLiteral("INA;INB"));
    // The change of mode first takes out the old child and then inserts the new set, so INB is
    // removed once and added again: one removal, two additions. A listener gets the removed bag by
    // its path, "Trigger.INB".
    QCOMPARE(before.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(0).toString(), QStringLiteral("Trigger.INB"));
    QCOMPARE(added.count(), 2);
    QVERIFY(Shown(&inb->m_Enable));
    QVERIFY(Hidden(&t.m_Source));
    QVERIFY(Shown(t.m_pSequenceLen));

    // Leaving the channel input empties the bag but does not destroy the sources, so the pointer
    // inb stays valid; their properties are hidden as well.
    t.m_Input.SetValue(QStringLiteral("Software"));
    QCOMPARE(t.NumObjects(), 0);
    QVERIFY(Hidden(&inb->m_Level));
    QVERIFY(Hidden(&inb->m_Enable));
  }

  void SourceNamingNoChannelLeavesBagEmpty() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    b.T().m_Input.SetValue(QStringLiteral("Channel"));
    QCOMPARE(Children(b.T()), QStringLiteral("INA"));
    // The sources list the table's channels; a source lost meanwhile leaves
    // edge mode without child.
    b.T().m_vecChannelSources[1]->SetName(QStringLiteral("gone"));
    QSignalSpy reloads(&b.T(), &CTrigger::SigReloadTable);
    // Sources are matched by name. INA is taken out, nothing called INB is found to replace it,
    // and no reload is signalled.
    b.T().m_Source.SetValue(QStringLiteral("INB"));
    QCOMPARE(b.T().NumObjects(), 0);
    QCOMPARE(reloads.count(), 0);
  }

  void LevelModeOnlyWhileStreaming() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    b.T().m_Input.SetValue(QStringLiteral("Channel"));
    QCOMPARE(Items(b.T().m_Mode), QStringLiteral("Edge"));
    // "Level" is withheld outside streaming, so setting it changes neither the value nor the
    // inserted source.
    b.T().m_Mode.SetValue(QStringLiteral("Level"));
    QCOMPARE(b.T().m_Mode.ValueStr(false), QStringLiteral("Edge"));
    QCOMPARE(Children(b.T()), QStringLiteral("INA"));
    b.Stream();
    QCOMPARE(Items(b.T().m_Mode), QStringLiteral("Edge;Level"));
    b.T().m_Mode.SetValue(QStringLiteral("Level"));
    QCOMPARE(Children(b.T()), QStringLiteral("INA;INB"));
    // Leaving streaming hides "Level" again; the sources follow the mode the
    // value falls back to.
    b.m_Digitizer.m_OperatingMode.SetValue(QStringLiteral("Multirecord"));
    QCOMPARE(b.T().m_Mode.ValueStr(false), QStringLiteral("Edge"));
    QCOMPARE(Children(b.T()), QStringLiteral("INA"));
  }

  // The period is held twice, in seconds and in cycles, and split in two.
  void PeriodViews_data() {
    // Setting one property must bring the others in line. A new period is split in halves, the
    // high part taking the odd cycle: 9 gives 5 and 4. A new high or low part leaves the period
    // alone and changes its counterpart: 1500 of 2000 leaves 500.
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("property");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::newRow("odd cycles") << "ZYN5DC" << 2 << "-2CH"
                                << "Period clk cycles" << 9.0 << 9 << 5 << 4;
    QTest::newRow("seconds") << "ZYN6" << 4 << ""
                             << "Int trig period" << 1e-6 << 1000 << 500 << 500;
    // One second makes more cycles than a signed 32-bit number holds, so the period stops at
    // 2147483647 and is split into 1073741824 and 1073741823.
    QTest::newRow("beyond 31 bits") << "ZYN5DC" << 1 << "-1CH"
                                    << "Int trig period" << 1.0 << 2147483647 << 1073741824 << 1073741823;
    QTest::newRow("high") << "ZYN5DC" << 2 << "-2CH"
                          << "High samples" << 1500.0 << 2000 << 1500 << 500;
    QTest::newRow("low") << "ZYN5DC" << 2 << "-2CH"
                         << "Low samples" << 1800.0 << 2000 << 200 << 1800;
  }
  void PeriodViews() {
    QFETCH(QString, model);
    QFETCH(int, channels);
    QFETCH(QString, options);
    QFETCH(QString, property);
    QFETCH(double, value);
    QFETCH(int, period);
    QFETCH(int, high);
    QFETCH(int, low);
    Board b(model, channels, options);
    CTrigger& t = b.T();
    t.GetProperty(property)->SetValue(value);
    QCOMPARE(t.m_PeriodClkCycles.Value(), period);
    QCOMPARE(t.m_HighSamples.Value(), high);
    QCOMPARE(t.m_LowSamples.Value(), low);
    // Neither part may take the whole period, so the upper limit of both is one cycle less. The
    // limits are checked only in the rows that set the period itself.
    if (property != QLatin1String("High samples") && property != QLatin1String("Low samples")) {
      QCOMPARE(t.m_HighSamples.Max(), period - 1);
      QCOMPARE(t.m_LowSamples.Max(), period - 1);
    }
    // The seconds are kept in steps of 1 ns. On this board 2000 cycles last 4e-7 s, so 9 cycles
    // last 1.8 ns and are shown as 2 ns; the cycles cannot be recovered from the seconds.
    if (property == QLatin1String("Period clk cycles"))
      QCOMPARE(t.m_IntTrigPeriod.Value(), std::round(period / t.m_dMaxSamplingRate / 1e-9) * 1e-9);
  }

  // "Internal" and "Blocking" are carried over in both directions between the two outputs.
  void OutputSourcesFollowEachOther() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    CTrigger& t = b.T();
    QCOMPARE(t.m_SyncOutSource.ValueStr(false), QStringLiteral("Blocking"));
    t.m_SyncOutSource.SetValue(QStringLiteral("Internal"));
    QCOMPARE(t.m_TrigOutSource.ValueStr(false), QStringLiteral("Internal"));
    QSignalSpy reloads(&t, &CTrigger::SigReloadTable);
    t.m_TrigOutSource.SetValue(QStringLiteral("Blocking"));
    QCOMPARE(t.m_SyncOutSource.ValueStr(false), QStringLiteral("Blocking"));
    // Two properties have changed but the table is reloaded once: the change carried over to the
    // other output must not start a second round.
    QCOMPARE(reloads.count(), 1);
    // "SYNC" is not carried over, so the other output keeps the source it had.
    t.m_TrigOutSource.SetValue(QStringLiteral("SYNC"));
    QCOMPARE(t.m_SyncOutSource.ValueStr(false), QStringLiteral("Blocking"));
  }

  void TrigOutputShowsWhatItSends() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    CTrigger& t = b.T();
    // Enabling this output alone shows nothing; its settings appear only once m_OutEnable is on
    // too.
    t.m_TrigOutEnable.SetValue(true);
    QVERIFY(Hidden(&t.m_TrigOutSource));
    t.m_OutEnable.SetValue(true);
    QVERIFY(Shown(&t.m_TrigOutEnable));
    QVERIFY(Shown(&t.m_SyncOutEnable));
    QVERIFY(Shown(&t.m_TrigOutSource));
    QVERIFY(Shown(&t.m_TrigOutInvert));
    // Item flag 0 means that the item is offered and 1 that it is withheld. The SYNC output can
    // pass on TRIG only while the TRIG output is enabled, so the flag turns to 1 when that is
    // switched off below.
    QCOMPARE(t.m_SyncOutSource.GetItemFlag(QStringLiteral("TRIG")), 0);
    t.m_TrigOutSource.SetValue(QStringLiteral("Internal"));
    QVERIFY(Shown(&t.m_OutEnablePulseLen));
    QVERIFY(Hidden(&t.m_OutPulseLen));
    QVERIFY(Hidden(&t.m_TrigOutEdge));
    // The input is still "Software", so the period settings are shown here for the sake of the
    // output that sends the internal trigger.
    QVERIFY(Shown(&t.m_HighSamples));
    QVERIFY(Shown(&t.m_PeriodClkCycles));
    t.m_OutEnablePulseLen.SetValue(true);
    QVERIFY(Shown(&t.m_OutPulseLen));
    QVERIFY(Shown(&t.m_TrigOutEdge));
    // "Falling" is set on purpose, so that the next line shows the edge being forced back to
    // "Rising" when the output sends SYNC.
    t.m_TrigOutEdge.SetValue(QStringLiteral("Falling"));
    t.m_TrigOutSource.SetValue(QStringLiteral("SYNC"));
    QCOMPARE(t.m_TrigOutEdge.ValueStr(false), QStringLiteral("Rising"));
    QVERIFY(t.m_TrigOutEdge.Flag() & 0x2);
    QVERIFY(Shown(t.m_pSyncDelayCycles));
    t.m_TrigOutSource.SetValue(QStringLiteral("Blocking"));
    QVERIFY(Hidden(&t.m_OutEnablePulseLen));
    // For "Blocking" the pulse length is no option but is needed in any case: the switch for it
    // disappears and the length itself stays.
    QVERIFY(Shown(&t.m_OutPulseLen));
    QVERIFY(Hidden(&t.m_TrigOutEdge));
    t.m_TrigOutEnable.SetValue(false);
    QVERIFY(Hidden(&t.m_TrigOutSource));
    QVERIFY(Hidden(&t.m_OutPulseLen));
    QCOMPARE(t.m_SyncOutSource.GetItemFlag(QStringLiteral("TRIG")), 1);
    t.m_OutEnable.SetValue(false);
    QVERIFY(Hidden(&t.m_TrigOutEnable));
    QVERIFY(Hidden(&t.m_SyncOutEnable));
  }

  void SyncOutputOfZYN6HidesItsSource() {
    Board b(QStringLiteral("ZYN6"), 4, QString());
    CTrigger& t = b.T();
    t.m_OutEnable.SetValue(true);
    t.m_SyncOutEnable.SetValue(true);
    // This model shows a frame length for its SYNC output, and the source and inversion stay
    // hidden although both enables are on.
    QVERIFY(Shown(&t.m_SyncFrameLen));
    QVERIFY(Hidden(&t.m_SyncOutSource));
    QVERIFY(Hidden(&t.m_SyncOutInvert));
  }

  void BackplaneOutputOnPxi() {
    Board b(QStringLiteral("ZYN21DC"), 2, QStringLiteral("-2X"), 3);
    CTrigger& t = b.T();
    t.m_OutEnable.SetValue(true);
    QVERIFY(Shown(&t.m_BackplaneOutEnable));
    t.m_BackplaneOutEnable.SetValue(true);
    QCOMPARE(Items(t.m_OutPort), QStringLiteral("PXIe STARC;PXI TRIG0;PXI TRIG1"));
    QVERIFY(Shown(&t.m_OutPort));
    QVERIFY(Shown(&t.m_BackplaneOutSource));
    // The input the board triggers on cannot go out again.
    t.m_Input.SetValue(QStringLiteral("TRIG"));
    QCOMPARE(t.m_BackplaneOutSource.GetItemFlag(QStringLiteral("TRIG")), 1);
    // Moving the input to the backplane makes TRIG available for output again. On PXI this input
    // shows edge and resync in place of the mask that ZYN5DC shows.
    t.m_Input.SetValue(QStringLiteral("BackPlane"));
    QCOMPARE(t.m_BackplaneOutSource.GetItemFlag(QStringLiteral("TRIG")), 0);
    QCOMPARE(t.m_BackplaneSource.ValueStr(false), QStringLiteral("PXIe STARB"));
    QVERIFY(Hidden(&t.m_Mask));
    QVERIFY(Shown(&t.m_Edge));
    QVERIFY(Shown(&t.m_ResyncToClockReference));
  }

  void Blocking() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    CTrigger& t = b.T();
    // Blocking has nested conditions: the mode shows the count mode, the count mode shows the
    // limit, and the blocking input decides between input mode and resync. The steps build on each
    // other, so their order cannot be changed freely.
    t.m_BlockingMode.SetValue(QStringLiteral("Once"));
    QVERIFY(Shown(&t.m_TCountMode));
    QVERIFY(Hidden(&t.m_WindowLen));
    QVERIFY(Hidden(&t.m_TCountLimit));
    QCOMPARE(Items(t.m_BlockingInputMode), QStringLiteral("None;GatedWithSYNC"));
    QVERIFY(Shown(&t.m_BlockingInputMode));
    t.m_TCountMode.SetValue(QStringLiteral("One Event"));
    QCOMPARE(Items(t.m_BlockingInput), QStringLiteral("Internal;Software;BackPlane;TRIG;SYNC;Channel"));
    QVERIFY(Shown(&t.m_TCountLimit));
    t.m_BlockingInput.SetValue(QStringLiteral("SYNC"));
    QVERIFY(Hidden(&t.m_BlockingInputMode));
    QVERIFY(Shown(&t.m_BlockingResyncToClockReference));
    // The items of the input mode depend on the blocking input: "Channel" leaves only "Edge",
    // where the first input offered "None" and "GatedWithSYNC".
    t.m_BlockingInput.SetValue(QStringLiteral("Channel"));
    QCOMPARE(Items(t.m_BlockingInputMode), QStringLiteral("Edge"));
    QVERIFY(Shown(&t.m_BlockingInputMode));
    QVERIFY(Hidden(&t.m_BlockingResyncToClockReference));
    t.m_BlockingMode.SetValue(QStringLiteral("Inverse Window"));
    QVERIFY(Shown(&t.m_WindowLen));
    // A gate cannot count: the count mode falls back to "Disable".
    t.m_BlockingMode.SetValue(QStringLiteral("Gate"));
    QCOMPARE(t.m_TCountMode.ValueStr(false), QStringLiteral("Disable"));
    // A gate accepts only TRIG and SYNC, so "Channel", chosen above, is no longer among the
    // inputs.
    QCOMPARE(Items(t.m_BlockingInput), QStringLiteral("TRIG;SYNC"));
    QVERIFY(Hidden(&t.m_TCountLimit));
    QVERIFY(Hidden(&t.m_WindowLen));
    t.m_BlockingMode.SetValue(QStringLiteral("Disable"));
    QVERIFY(Hidden(&t.m_TCountMode));
    QVERIFY(Hidden(&t.m_BlockingInput));
    QVERIFY(Hidden(&t.m_BlockingInputMode));
  }

  void FlagChangeRunsTheReaction() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    b.T().m_Input.SetValue(QStringLiteral("Internal"));
    // Hiding the property by hand breaks the state the rules had set. It can be shown again only
    // if the change of a flag on m_Input runs the same rules as a change of its value.
    b.T().m_LowSamples.SetFlag(PropertyFlag::kHidden, true);
    QSignalSpy reloads(&b.T(), &CTrigger::SigReloadTable);
    b.T().m_Input.SetFlag(PropertyFlag::kInternal, true);
    QCOMPARE(reloads.count(), 1);
    QVERIFY(Shown(&b.T().m_LowSamples));
  }

  void ChannelRangeReachesItsSource() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    CChannel* ina = b.m_Digitizer.m_vecChannel[0];
    CTrigChannelSource* source = b.T().m_vecChannelSources[0];
    // No source is inserted at this point, yet the range must still reach it, so that its limits
    // are right when it is inserted later.
    QCOMPARE(b.T().NumObjects(), 0);
    ina->m_DcOffset.SetValue(0.1);
    QCOMPARE(source->m_Level.Max(), ina->m_Top.Value());
    QCOMPARE(source->m_Level.Min(), ina->m_Bottom.Value());
    QCOMPARE(source->m_ResetLevel.Max(), ina->m_ScaleDbl.Value());
    // The reset level starts at a fiftieth of the channel's full scale.
    QCOMPARE(source->m_ResetLevel.Value(), ina->m_ScaleDbl.Value() / 50);
  }

  // "half" is half the full scale, so 500 mVpp gives -0.25 to 0.25. "vgGrain" is the step after
  // SetLevelRange, which differs from the first one only for "-VG". An unknown model gets an empty
  // range but keeps a usable step of 0.001.
  void ChannelSourceRanges_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<double>("half");
    QTest::addColumn<double>("grain");
    QTest::addColumn<double>("vgGrain");
    QTest::newRow("ZYN21AC") << 5 << " -2X" << 0.95 << 1.9 * 31 / 65536 << 1.9 * 31 / 65536;
    QTest::newRow("ZYN21DC 500 mVpp") << 6 << " -2A" << 0.25 << 0.5 * 31 / 65536 << 0.5 * 31 / 65536;
    QTest::newRow("ZYN21DC -VG") << 6 << "-VG" << 2.5 << 0.001 << 0.000946;
    QTest::newRow("no such model") << 42 << "" << 0.0 << 0.001 << 0.001;
  }
  void ChannelSourceRanges() {
    QFETCH(int, model);
    QFETCH(QString, options);
    QFETCH(double, half);
    QFETCH(double, grain);
    QFETCH(double, vgGrain);
    CHWDefinition tables;
    CTrigChannelSource s(nullptr, model, options, &tables);
    QCOMPARE(s.m_Level.Min(), -half);
    QCOMPARE(s.m_Level.Max(), half);
    QCOMPARE(s.m_Level.Grain(), grain);
    // A fiftieth of the span is rounded to whole steps: for "-VG" 5 / 50 = 0.1, which is 100 steps
    // of 0.001. With an empty range the level is 0.
    QCOMPARE(s.m_ResetLevel.Value(), qFuzzyIsNull(half) ? 0.0 : std::round(2 * half / 50 / grain) * grain);
    QVERIFY(s.HasChanges(false));
    s.SetLevelRange(0.3, 1.0);
    QCOMPARE(s.m_Level.Max(), 0.3);
    QCOMPARE(s.m_ResetLevel.Max(), 1.0);
    QCOMPARE(s.m_Level.Grain(), vgGrain);
    QCOMPARE(s.m_ResetLevel.Grain(), vgGrain);
    // The new full scale of 1.0 gives 0.02. With a step of 0.000946 that is 21.14 steps, rounded
    // to 21, so the level becomes 0.019866.
    QCOMPARE(s.m_ResetLevel.Value(), std::round(0.02 / vgGrain) * vgGrain);
  }

  void ChannelSourceEnable() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    b.Stream();
    b.T().m_Input.SetValue(QStringLiteral("Channel"));
    // Level mode is needed here because a source hides its Enable in edge mode.
    b.T().m_Mode.SetValue(QStringLiteral("Level"));
    CTrigChannelSource* s = b.T().m_vecChannelSources[0];
    QSignalSpy reloads(&b.T(), &CTrigger::SigReloadTable);
    s->m_Enable.SetValue(false);
    // Enable has to stay visible when it is off, or the source could not be switched on again.
    // Each switch reloads the table once.
    QVERIFY(Shown(&s->m_Enable));
    for (ISProperty* p : {static_cast<ISProperty*>(&s->m_Level), static_cast<ISProperty*>(&s->m_ResetLevel),
                          static_cast<ISProperty*>(&s->m_Edge)})
      QVERIFY2(Hidden(p), qPrintable(p->Name()));
    QCOMPARE(reloads.count(), 1);
    s->m_Enable.SetValue(true);
    QVERIFY(Shown(&s->m_Level));
    QVERIFY(Shown(&s->m_Edge));
    QCOMPARE(reloads.count(), 2);
    // Re-inserting keeps a disabled source's levels hidden.
    s->m_Enable.SetValue(false);
    b.T().m_Mode.SetValue(QStringLiteral("Edge"));
    b.T().m_Mode.SetValue(QStringLiteral("Level"));
    QVERIFY(Hidden(&s->m_Level));
  }

  // The channels stand between "Software" and the common items. A channel without a name of its
  // own is called "C" and its number from 1, so the third channel after "A" and "B" becomes "C3".
  void ChannelTriggerItems_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("events");
    QTest::newRow("ZYN47 -4CH") << 4 << QStringList{"A", "B", "C", "D"} << "Software;A;B;C;D;Periodic;TRIG;SYNC";
    QTest::newRow("no names") << 2 << QStringList() << "Software;C1;C2;Periodic;TRIG;SYNC";
    QTest::newRow("short list") << 3 << QStringList{"A", "B"} << "Software;A;B;C3;Periodic;TRIG;SYNC";
  }
  void ChannelTriggerItems() {
    QFETCH(int, channels);
    QFETCH(QStringList, names);
    QFETCH(QString, events);
    CChannelTrigger t(channels, std::vector<QString>(names.begin(), names.end()));
    QCOMPARE(Items(t.m_EventSelection), events);
    QCOMPARE(t.m_EventSelection.ValueStr(false), QStringLiteral("Software"));
    QCOMPARE(t.m_Edge.ValueStr(false), QStringLiteral("Rising"));
    QCOMPARE(Items(t.m_BlockingSource), QStringLiteral("Disable;Pattern generator 1;Pattern generator 2"));
    QCOMPARE(t.m_BlockingSource.ValueStr(false), QStringLiteral("Disable"));
    QVERIFY(t.HasChanges(false));
  }

  void SoftwareTriggerOnlyRises() {
    CChannelTrigger t(2, {});
    // A new bag stands on "Software" and still accepts "Both": the limit to the rising edge is
    // applied when the event changes, not on construction.
    t.m_Edge.SetValue(QStringLiteral("Both"));
    QCOMPARE(t.m_Edge.ValueStr(false), QStringLiteral("Both"));
    t.m_EventSelection.SetValue(QStringLiteral("TRIG"));
    // Returning to "Software" puts the edge back to "Rising" and withholds the other items, so
    // "Falling" is refused until another event is chosen.
    t.m_EventSelection.SetValue(QStringLiteral("Software"));
    QCOMPARE(t.m_Edge.ValueStr(false), QStringLiteral("Rising"));
    t.m_Edge.SetValue(QStringLiteral("Falling"));
    QCOMPARE(t.m_Edge.ValueStr(false), QStringLiteral("Rising"));
    t.m_EventSelection.SetValue(QStringLiteral("TRIG"));
    t.m_Edge.SetValue(QStringLiteral("Falling"));
    QCOMPARE(t.m_Edge.ValueStr(false), QStringLiteral("Falling"));
  }
};

// Unlike QTEST_GUILESS_MAIN, this creates a GUI or widget application, depending on the Qt modules
// the test is built with.
QTEST_MAIN(TriggerTest)
#include "trigger_test.moc"
