// The clock bag: the property set of each model, and the rules that show,
// hide, lock and couple its properties as the user edits.
#include <BagChecks.h>
#include <acquisition/CClock.h>
#include <acquisition/CHWDefinition.h>

#include <QtTest>

#include <memory>

namespace {

// The clock receives m_Options, not the constructor's argument, because CClock may rewrite the
// text and the tests read the result from the fixture. The clock is declared last, so it is
// destroyed before the tables and the options it was built with.
struct Clock {
  Clock(const QString& model, int interface = 0, int channels = 2, const QString& options = QString())
      : m_Options(options) {
    m_Clock = std::make_unique<CClock>(model, m_Options, interface, channels, &m_Tables);
  }
  // The arrow and star operators reach the CClock, while a dot reaches the fixture. So c->m_Source
  // is a property of the bag and c.m_Options is the text held beside it.
  CClock* operator->() { return m_Clock.get(); }
  CClock& operator*() { return *m_Clock; }
  CHWDefinition m_Tables;
  QString m_Options;
  std::unique_ptr<CClock> m_Clock;
};

} // namespace

// Each case builds a fresh clock, edits one property as a user would and then reads the others,
// since the rules under test are reactions inside the bag. Nothing is shared between cases.
class ClockTest : public QObject {
  Q_OBJECT
private slots:
  void PropertySets_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("references");
    QTest::newRow("ZYN5DC") << "ZYN5DC"
                            << QStringList({"Source", "Reference", "Input", "Clock out", "Impedance",
                                            "Common ext ref freq", "Ext ref freq", "Sampling frequency"})
                            << "Jitter Cleaner;Internal";
    // ZYN6 has no "Common ext ref freq", so its pointer is null on this model. Code that couples
    // the two frequencies has to allow for that.
    QTest::newRow("ZYN6") << "ZYN6"
                          << QStringList({"Source", "Reference", "Input", "Clock out", "Impedance", "Ext ref freq",
                                          "Reference delay", "Sampling frequency"})
                          << "External;Jitter Cleaner;Internal";
    QTest::newRow("ZYN47") << "ZYN47"
                           << QStringList({"Source", "Reference", "Common ext ref freq", "Low jitter mode enabled",
                                           "Delay adjustment enabled", "Reference delay", "Sampling frequency",
                                           "Reference frequency"})
                           << "External;Internal";
    QTest::newRow("ZYN44") << "ZYN44"
                           << QStringList({"Source", "Reference", "Common ext ref freq", "Ext ref freq",
                                           "Low jitter mode enabled", "Delay adjustment enabled", "Reference delay",
                                           "Sampling frequency", "Reference frequency"})
                           << "External;External Jitter Cleaner;External Phase Adjust Jitter Cleaner;External Phase "
                              "Adjust;Internal";
  }
  void PropertySets() {
    QFETCH(QString, model);
    QFETCH(QStringList, names);
    QFETCH(QString, references);
    Clock c(model);
    QCOMPARE(PropertyNames(*c), names);
    QStringList items;
    for (const QString& item : c->m_Reference.GetRange())
      items << item;
    QCOMPARE(items.join(QLatin1Char(';')), references);
    // Value is an index, and the default is the last item: 1 of two for ZYN5DC, 2 of three for
    // ZYN6. In each row that item is "Internal".
    QCOMPARE(c->m_Reference.Value(), c->m_Reference.NumItem() - 1);
    QCOMPARE(c->m_Source.ValueStr(false), QStringLiteral("Internal"));
    QVERIFY(c->HasChanges(false));
  }

  void SamplingFrequencyFromChannels_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("options");
    QTest::addColumn<double>("frequency");
    QTest::newRow("one") << 1 << "-1CH" << 5e9;
    QTest::newRow("two") << 2 << "-2CH" << 2.5e9;
  }
  void SamplingFrequencyFromChannels() {
    QFETCH(int, channels);
    QFETCH(QString, options);
    QFETCH(double, frequency);
    // The options say four channels while the count says one or two. The count wins: the text is
    // rewritten to "-1CH" or "-2CH", and the frequency is 5 GHz divided by the count, so two
    // channels give 2.5 GHz.
    Clock c(QStringLiteral("ZYN43"), 0, channels, QStringLiteral("-4CH"));
    QCOMPARE(c.m_Options, options);
    QCOMPARE(c->m_pSamplingFrequencyDbl->Value(), frequency);
    QCOMPARE(c->m_pSamplingFrequencyDbl->Flag(), 0x2);
  }

  void Zyn44() {
    Clock c(QStringLiteral("ZYN44"));
    QVERIFY(c->m_pLowJitterMode->Value());
    QVERIFY(c->m_pReferenceFrequency);
    QCOMPARE(c->m_pReferenceDelay->Min(), 0.0);
    QCOMPARE(c->m_pReferenceDelay->Max(), 550e-9);
    // The clock starts on "Internal", so selecting it directly would be no change. Going to
    // "External" first makes the return a real edit that runs the rule.
    c->m_Reference.SetValue(QStringLiteral("External"));
    c->m_Reference.SetValue(QStringLiteral("Internal"));
    QCOMPARE(c->m_pExtRefFreqEnum->GetItemFlag(QStringLiteral("100 MHz")), 1);
    c->m_Reference.SetValue(QStringLiteral("External Jitter Cleaner"));
    QCOMPARE(c->m_pExtRefFreqEnum->GetItemFlag(QStringLiteral("100 MHz")), 1);
  }

  // The flags are in item order, and 1 marks an entry the interface rules out. PXI and MTCA rule
  // out different entries, both USB kinds share one pattern, the simulator rules out none, and the
  // first entry stays open in every row.
  void InputItemsByInterface_data() {
    QTest::addColumn<int>("interface");
    QTest::addColumn<QList<int>>("flags");
    QTest::newRow("PXI") << 3 << QList<int>({0, 0, 0, 1, 1});
    QTest::newRow("MTCA") << 4 << QList<int>({0, 1, 1, 0, 0});
    QTest::newRow("USB") << 1 << QList<int>({0, 1, 1, 1, 1});
    QTest::newRow("USB3") << 2 << QList<int>({0, 1, 1, 1, 1});
    QTest::newRow("simulator") << 0 << QList<int>({0, 0, 0, 0, 0});
  }
  void InputItemsByInterface() {
    QFETCH(int, interface);
    QFETCH(QList<int>, flags);
    Clock c(QStringLiteral("ZYN21AC"), interface);
    QList<int> seen;
    for (int i = 0; i < c->m_pInput->NumItem(); ++i)
      seen << c->m_pInput->GetItemFlag(i);
    QCOMPARE(seen, flags);
    QVERIFY(c->m_pInput->Flag() & 0x4);
  }

  // "PXIe_100" fixes the external frequency at 100 MHz, and "CLK" swaps the two low flag bits
  // back. The mask 0x3 keeps other bits out of the comparison. The common frequency must not
  // follow a value that the input imposed.
  void InputRule() {
    Clock c(QStringLiteral("ZYN21DC"));
    const double common = c->m_pCommonExtRefFreq->Value();
    c->m_Reference.SetValue(QStringLiteral("Jitter Cleaner"));
    c->m_pInput->SetValue(QStringLiteral("PXIe_100"));
    QCOMPARE(c->m_pExtRefFreqDbl->Value(), 1e8);
    QCOMPARE(c->m_pExtRefFreqDbl->Flag() & 0x3, 0x2);
    QCOMPARE(c->m_pCommonExtRefFreq->Value(), common);
    c->m_pInput->SetValue(QStringLiteral("CLK"));
    QCOMPARE(c->m_pExtRefFreqDbl->Flag() & 0x3, 0x1);
  }

  void ExtRefFreqSetsTheCommonOne() {
    Clock c(QStringLiteral("ZYN5DC"));
    c->m_pExtRefFreqEnum->SetValue(QStringLiteral("100 MHz"), true);
    QCOMPARE(c->m_pCommonExtRefFreq->Value(), 1e8);
    c->m_pExtRefFreqEnum->SetValue(QStringLiteral("10 MHz"), true);
    QCOMPARE(c->m_pCommonExtRefFreq->Value(), 1e7);
    c->ClearChanged(false);
    // Choosing the value that is already set records no change, so the bag stays unmodified after
    // ClearChanged.
    c->m_pExtRefFreqEnum->SetValue(QStringLiteral("10 MHz"), true);
    QVERIFY(!c->HasChanges(false));
    Clock z6(QStringLiteral("ZYN6"));
    z6->ClearChanged(false);
    z6->m_pExtRefFreqEnum->SetItemFlag(0, 0);
    QVERIFY(!z6->m_pCommonExtRefFreq);
  }

  // An external source hides the internal frequency, the reference, the input and the external
  // frequency together.
  void ExternalSourceOnZyn5dc() {
    Clock c(QStringLiteral("ZYN5DC"));
    QList<ISProperty*> reload;
    QObject::connect(&*c, &CClock::SigReloadTable, [&](ISProperty* p) { reload << p; });
    c->m_Source.SetValue(QStringLiteral("External"));
    QVERIFY(Hidden(c->m_pSamplingFrequencyInt64));
    QVERIFY(Hidden(&c->m_Reference));
    QCOMPARE(c->m_pClockOut->Flag() & 0x2, 0x2);
    c->m_pClockOut->SetValue(1, true);
    QVERIFY(!c->m_pClockOut->Value()); // "True" is not selectable
    QVERIFY(Hidden(c->m_pInput));
    QVERIFY(Hidden(c->m_pExtRefFreqEnum));
    // One edit gives one reload request, naming the edited property. The properties hidden as a
    // consequence add none, and neither does the refused attempt on the clock output.
    QCOMPARE(reload, QList<ISProperty*>({&c->m_Source}));
  }

  // The delay is shown only while the source is external and the adjustment is on. The last step
  // switches the adjustment on again first, so it is the return to "Internal" alone that hides the
  // delay.
  void ReferenceDelayOnZyn47() {
    Clock c(QStringLiteral("ZYN47"));
    c->m_Source.SetValue(QStringLiteral("External"));
    QVERIFY(!(c->m_Reference.Flag() & 0x4));
    c->m_pDelayAdjustment->SetValue(1);
    QVERIFY(Shown(c->m_pReferenceDelay));
    c->m_pDelayAdjustment->SetValue(0);
    QVERIFY(Hidden(c->m_pReferenceDelay));
    c->m_pDelayAdjustment->SetValue(1);
    c->m_Source.SetValue(QStringLiteral("Internal"));
    QVERIFY(Hidden(c->m_pReferenceDelay));
  }

  // Here the external source also switches the adjustment off before hiding it, so a value that
  // can no longer be seen does not stay in force.
  void DelayAdjustmentOnZyn43() {
    Clock c(QStringLiteral("ZYN43"));
    c->m_pDelayAdjustment->SetValue(1);
    c->m_Source.SetValue(QStringLiteral("External"));
    QVERIFY(!c->m_pDelayAdjustment->Value());
    QVERIFY(Hidden(c->m_pDelayAdjustment));
    c->m_Source.SetValue(QStringLiteral("Internal"));
    QVERIFY(Shown(c->m_pDelayAdjustment));
  }

  // The impedance follows the clock output without reacting or recording.
  void ClockOutMovesImpedance() {
    Clock c(QStringLiteral("ZYN5DC"));
    // Starting from 200 ohm makes the move to 50 ohm visible. Clearing the changes afterwards
    // leaves the clock output as the one edit that may be recorded.
    c->m_pImpedance->SetValue(QStringLiteral("200 ohm"));
    c->ClearChanged(false);
    int reloads = 0;
    QObject::connect(&*c, &CClock::SigReloadTable, [&](ISProperty*) { ++reloads; });
    c->m_pClockOut->SetValue(1);
    QCOMPARE(c->m_pImpedance->ValueStr(false), QStringLiteral("50 ohm"));
    // The impedance list keeps both entries; the second is flagged and not removed, so item
    // indexes stay valid.
    QCOMPARE(c->m_pImpedance->NumItem(), 2);
    QCOMPARE(c->m_pImpedance->GetItemFlag(1), 1);
    QCOMPARE(reloads, 0);
    QVERIFY(c->IsChanged(QStringLiteral("Clock out")));
    QVERIFY(!c->IsChanged(QStringLiteral("Impedance")));
  }

  // A move the bag makes while reacting is recorded and not reacted to.
  void ReactionsDoNotNest() {
    Clock c(QStringLiteral("ZYN5DC"));
    c->m_Reference.SetValue(QStringLiteral("Jitter Cleaner"));
    c->m_pExtRefFreqEnum->SetValue(QStringLiteral("100 MHz"), true);
    c->ClearChanged(false);
    // Returning to "Internal" makes the bag move the external frequency to 10 MHz. If that move
    // were reacted to like a user's edit, the common frequency would drop to 1e7; it stays at the
    // 1e8 set by the earlier choice of 100 MHz.
    c->m_Reference.SetValue(QStringLiteral("Internal"));
    QCOMPARE(c->m_pExtRefFreqEnum->ValueStr(false), QStringLiteral("10 MHz"));
    QVERIFY(c->IsChanged(QStringLiteral("Ext ref freq")));
    QCOMPARE(c->m_pCommonExtRefFreq->Value(), 1e8);
  }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "clock_test.moc"
