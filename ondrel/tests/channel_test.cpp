// The channel bag: names, activity and children by board, input ranges
// from the tables or the parameter block, and the values derived from the
// range, offset and digital corrections.
#include <BagChecks.h>
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>

#include <QtTest>

#include <memory>

namespace {

// Packs one channel into "name/active/enable/saved/index/children" so that a table row can state
// the whole bag as one string. For example, "INX/1/-/saved/1/Result,DBS" is active, has no enable
// property, has flag bit 0x20 clear and sits at index 1. A channel without children ends in a bare
// slash.
QString Describe(CChannel& c) {
  QStringList children;
  for (int i = 0; i < c.NumObjects(); ++i)
    children << c.Object(i)->Name();
  // The E reports that the enable property exists, not that it is on: m_pEnable is tested as a
  // pointer and never read through, so an inactive channel can still show "0/E".
  return c.Name() + QLatin1Char('/') + (c.IsActive() ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('/') +
         (c.m_pEnable ? QLatin1Char('E') : QLatin1Char('-')) + QLatin1Char('/') +
         ((c.Flag() & 0x20) ? QLatin1String("unsaved") : QLatin1String("saved")) + QLatin1Char('/') +
         QString::number(c.m_Index.Value()) + QLatin1Char('/') + children.join(QLatin1Char(','));
}

// The digitizer is handed a pointer to m_Tables, so the tables are declared first: members are
// destroyed in reverse order, and the digitizer goes while its tables still exist.
struct Board {
  Board(const QString& model, int channels, const QString& options, const QString& firmware = QStringLiteral("FWKLA"),
        int interface = 0) {
    ZYNdescriptor d = SimulatedBoard(model, channels, options, firmware, interface);
    m_Digitizer = std::make_unique<CDigitizer>(d, 1, &m_Tables);
  }
  // The index is not checked, so i must be below the number of channel bags. That number can
  // exceed the channel count given to the constructor: ZYN5DC with one channel still has three
  // bags.
  CChannel& Channel(int i) { return *m_Digitizer->m_vecChannel[size_t(i)]; }
  CHWDefinition m_Tables;
  std::unique_ptr<CDigitizer> m_Digitizer;
};

// The tolerance is 1e-9 absolute while |b| is at most 1, and relative above that. A NaN on either
// side makes the comparison false, so a check using it fails instead of passing by accident.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

} // namespace

// Qt calls each slot whose name ends in _data first and then runs its partner once per row. Every
// case builds its own digitizer, so no edit made in one case reaches another and the order of the
// slots does not matter.
class ChannelTest : public QObject {
  Q_OBJECT
private slots:
  void Channels_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("channels");
    // One channel still produces all three bags, and the middle one is the active one. With two
    // channels the roles swap: INA and INB are active and INX is idle. Idle bags stay in the
    // vector, are flagged unsaved and have no children, so indexes do not shift between the two
    // setups.
    QTest::newRow("ZYN5DC one channel") << "ZYN5DC" << 1 << "-1CH"
                                        << "FWKLA"
                                        << QStringList({"INA/0/-/unsaved/0/",
                                                        "INX/1/-/saved/1/Result,DBS,User Logic Filter",
                                                        "INB/0/-/unsaved/2/"});
    QTest::newRow("ZYN5DC two channels") << "ZYN5DC" << 2 << "-2CH"
                                         << "FWKLA"
                                         << QStringList({"INA/1/E/saved/0/Result,DBS,User Logic Filter",
                                                         "INX/0/E/unsaved/1/",
                                                         "INB/1/E/saved/2/Result,DBS,User Logic Filter"});
    QTest::newRow("ZYN43") << "ZYN43" << 2 << "-2CH"
                           << "FWKLA"
                           << QStringList({"A/1/E/saved/0/Horizontal,Trigger,Result,DBS,User Logic Filter",
                                           "B/1/E/saved/1/Horizontal,Trigger,Result,DBS,User Logic Filter"});
    QTest::newRow("ZYN6 names none") << "ZYN6" << 2 << ""
                                     << "FWKLA"
                                     << QStringList({"C1/1/E/saved/0/Result,DBS", "C2/1/E/saved/1/Result,DBS"});
    // "-1X" supplies a single name for two channels. The second falls back to C plus its one-based
    // number, hence "C2" at index 1 and not "C1".
    QTest::newRow("more channels than names")
        << "ZYN21AC" << 2 << "-1X"
        << "FWKLA" << QStringList({"A/1/-/saved/0/Result,DBS", "C2/1/-/saved/1/Result,DBS"});
    QTest::newRow("down-converter: no result, no enable")
        << "ZYN5WB" << 2 << ""
        << "FW2HLX" << QStringList({"A/1/-/saved/0/DBS", "B/1/-/saved/1/DBS"});
    // Even is counted from one here: the extension lands on B, whose index is 1, and not on A at
    // index 0.
    QTest::newRow("range extension on even channels")
        << "ZYN21AC" << 2 << "-2X-QLEV"
        << "FWKLA" << QStringList({"A/1/-/saved/0/Result,DBS", "B/1/-/saved/1/Result,DBS,QLEV"});
  }
  void Channels() {
    QFETCH(QString, model);
    QFETCH(int, count);
    QFETCH(QString, options);
    QFETCH(QString, firmware);
    QFETCH(QStringList, channels);
    Board b(model, count, options, firmware);
    QStringList seen;
    for (CChannel* c : b.m_Digitizer->m_vecChannel)
      seen << Describe(*c);
    // Comparing whole lists also checks how many bags there are and their order, not just the
    // content of each.
    QCOMPARE(seen, channels);
    QCOMPARE(b.Channel(0).GetString(QStringLiteral("Channel Id")), b.Channel(0).Name());
    // Construction itself leaves changes recorded. A test that wants to see the effect of one edit
    // has to call ClearChanged first, as ScaleChange does.
    QVERIFY(b.Channel(0).HasChanges(false));
  }

  void PropertyList() {
    Board b(QStringLiteral("ZYN6"), 2, QString());
    // The comparison depends on order as well as on names, so inserting a property in the middle
    // of the bag fails here even if nothing is lost.
    QCOMPARE(PropertyNames(b.Channel(0)), QStringList({"Channel Id",
                                                       "Name",
                                                       "Enable",
                                                       "Active",
                                                       "Scale",
                                                       "DC offset",
                                                       "Impedance",
                                                       "Enable calibration",
                                                       "Digital gain",
                                                       "Digital gain volt",
                                                       "Digital offset",
                                                       "Digital offset volt",
                                                       "Actual scale",
                                                       "Scale dbl",
                                                       "Status",
                                                       "Bottom",
                                                       "Top",
                                                       "Icon path",
                                                       "QLEVmasterCh",
                                                       "Index"}));
  }

  void Ranges_data() {
    QTest::addColumn<int>("interface");
    QTest::addColumn<QStringList>("impedances");
    QTest::addColumn<int>("impedanceFlags");
    QTest::newRow("PXI") << 3 << QStringList({"50 ohm", "1 Mohm"}) << 0x1;
    // Interface 4 leaves a single impedance, and the property's flag changes from 0x1 to 0x2 with
    // it. The scale checks are the same for both interfaces.
    QTest::newRow("MTCA") << 4 << QStringList({"50 ohm"}) << 0x2;
  }
  void Ranges() {
    QFETCH(int, interface);
    QFETCH(QStringList, impedances);
    QFETCH(int, impedanceFlags);
    Board b(QStringLiteral("ZYN6"), 2, QString(), QStringLiteral("FWKLA"), interface);
    CChannel& c = b.Channel(0);
    QCOMPARE(c.m_Scale.GetRange(), (std::vector<QString>{"5 Vpp", "2.5 Vpp", "1 Vpp", "500 mVpp", "250 mVpp"}));
    QCOMPARE(c.m_Scale.Flag(), 0x1);
    QCOMPARE(c.m_ScaleDbl.Value(), 5.0);
    // The list is held in a local so that begin and end come from the same vector; two separate
    // GetRange calls could hand back iterators of two different ones.
    const std::vector<QString> items = c.m_Impedance.GetRange();
    QCOMPARE(QStringList(items.begin(), items.end()), impedances);
    QCOMPARE(c.m_Impedance.Flag(), impedanceFlags);
    QVERIFY(c.m_pActualScale);
  }

  // Going from 5 V to 0.5 V narrows the offset limits to half the new range, ±0.25, and moves the
  // ends: top is 0.25 - 0.1 = 0.15 and bottom is -0.25 - 0.1 = -0.35. The offset of 0.1 is inside
  // the new limits and so survives the change.
  void ScaleChange() {
    Board b(QStringLiteral("ZYN6"), 2, QString());
    CChannel& c = b.Channel(0);
    c.m_DcOffset.SetValue(0.1);
    c.ClearChanged(false);
    c.m_Scale.SetValue(QStringLiteral("500 mVpp"));
    QCOMPARE(c.m_ScaleDbl.Value(), 0.5);
    QVERIFY(c.IsChanged(QStringLiteral("Scale dbl")));
    QCOMPARE(c.m_DcOffset.Min(), -0.25);
    QCOMPARE(c.m_DcOffset.Max(), 0.25);
    // The grain still comes from the initial 5 V range, about 7.6e-5. Had it followed the new
    // range it would be ten times smaller, a gap far above the tolerance of Near.
    QVERIFY(Near(c.m_DcOffset.Grain(), 5.0 / 65536));
    // "Top" and "Bottom" keep their millivolt grain.
    QVERIFY(std::fabs(c.m_Top.Value() - 0.15) < 1e-3);
    QVERIFY(std::fabs(c.m_Bottom.Value() + 0.35) < 1e-3);
  }

  void OffsetGrain_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<double>("grain");
    // With this option the grain is recomputed from the selected range: 0.5 / 65536 is about
    // 7.6e-6.
    QTest::newRow("-VG follows the range") << "ZYN21DC"
                                           << "-VG"
                                           << "500 mVpp" << 0.5 / 65536;
    // Here the expected grain is 31 times 1.9 / 65536, about 0.9 mV, although 1.9 Vpp is the
    // selected range.
    QTest::newRow("fixed by the first range") << "ZYN21AC"
                                              << "-2X"
                                              << "1.9 Vpp" << 1.9 * 31 / 65536;
  }
  void OffsetGrain() {
    QFETCH(QString, model);
    QFETCH(QString, options);
    QFETCH(QString, scale);
    QFETCH(double, grain);
    Board b(model, 2, options);
    b.Channel(0).m_Scale.SetValue(scale);
    QVERIFY2(Near(b.Channel(0).m_DcOffset.Grain(), grain),
             qPrintable(QString::number(b.Channel(0).m_DcOffset.Grain())));
  }

  // The block gives ranges in millivolts, which become labels and volts: 500 turns into "500 mV"
  // and 0.5, 2500 into "2.5 V" and 2.5. These labels carry no "pp", unlike those from the tables.
  // The digitizer is built by hand because the block has to be in the descriptor before
  // construction.
  void ParameterBlockRanges() {
    auto block = std::make_shared<ZYNConstantParameters>();
    block->channel[0].nof_input_ranges = 2;
    block->channel[0].input_range[0] = 500;
    block->channel[0].input_range[1] = 2500;
    block->channel[1].nof_input_ranges = 99; // read to the eight entries only
    // All eight entries are equal, and the scale must still list eight items: duplicates are kept,
    // and the claimed 99 does not lead to reads past the array.
    for (double& r : block->channel[1].input_range)
      r = 1000;
    block->channel[1].qlev.is_present = 1;
    CHWDefinition tables;
    ZYNdescriptor d = SimulatedBoard(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    d.m_ConstantParameters = block;
    CDigitizer digitizer(d, 1, &tables);
    CChannel& a = *digitizer.m_vecChannel[0];
    CChannel& b = *digitizer.m_vecChannel[1];
    QCOMPARE(a.m_Scale.GetRange(), std::vector<QString>({QStringLiteral("500 mV"), QStringLiteral("2.5 V")}));
    QCOMPARE(a.m_ScaleDbl.Value(), 0.5);
    // An integer selects by position, so 1 is the second range.
    a.m_Scale.SetValue(1);
    QCOMPARE(a.m_ScaleDbl.Value(), 2.5);
    QCOMPARE(b.m_Scale.NumItem(), 8);
    QVERIFY(!a.m_pQLEV);
    QVERIFY(b.m_pQLEV);
  }

  void DerivedValues() {
    Board one(QStringLiteral("ZYN21DC"), 2, QStringLiteral("-2X"));
    CChannel& c = one.Channel(0);
    QCOMPARE(c.m_ScaleDbl.Value(), 1.0);
    c.m_DcOffset.SetValue(0.1);
    // With a 1 V range and an offset of 0.1 the ends are -0.5 - 0.1 = -0.6 and 0.5 - 0.1 = 0.4: a
    // positive offset lowers both.
    QVERIFY(Near(c.m_Bottom.Value(), -0.6));
    QVERIFY(Near(c.m_Top.Value(), 0.4));
    // Both ends of the signed 16-bit scale must land exactly on half the range. Dividing by 32768
    // on the positive side would give about 0.499985, which Near rejects.
    c.m_DigitalOffset.SetValue(32767);
    QVERIFY(Near(c.m_DigitalOffsetVolt.Value(), 0.5));
    c.m_DigitalOffset.SetValue(-32768);
    QVERIFY(Near(c.m_DigitalOffsetVolt.Value(), -0.5));
    Board half(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    half.Channel(0).m_DigitalGain.SetValue(2.0);
    QVERIFY(Near(half.Channel(0).m_DigitalGainVolt.Value(), 1.0));
    // The volt forms are the bag's to write.
    QVERIFY(half.Channel(0).m_DigitalGainVolt.SetValue(3.0) != 0 || half.Channel(0).m_DigitalGainVolt.Value() == 1.0);
  }

  // Giving the channel a master, here channel 0, makes it inactive and disabled and replaces its
  // name with a fixed text. The value -1 means no master and makes it active again, but the name
  // comes back empty: the text typed earlier is not restored.
  void HighGainInput() {
    Board b(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CChannel& c = b.Channel(1);
    c.m_Name.SetValue(QStringLiteral("typed"));
    c.m_QlevMasterCh.SetValue(0, true);
    QVERIFY(!c.IsActive());
    QVERIFY(!c.IsEnabled());
    QCOMPARE(c.m_Name.Value(), QStringLiteral("QLEV high gain channel"));
    QVERIFY(c.m_pActive->Flag() & 0x2);
    c.m_QlevMasterCh.SetValue(-1, true);
    QVERIFY(c.IsActive());
    QCOMPARE(c.m_Name.Value(), QString());
  }

  void ResultContainer() {
    Board b(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    IResultContainer& c = b.Channel(0);
    QCOMPARE(c.NumResult(), 1);
    QVERIFY(c.Result(0));
    // NumResult is 1, yet index 5 yields the same object as index 0, so callers get the one result
    // whatever index they pass here.
    QCOMPARE(c.Result(0), c.Result(5));
    QCOMPARE(c.Result(0)->Path(), QStringLiteral("A.Result"));
  }

  // The channel compares the whole name; the digitizer finds the key in it.
  void ModelByExactName() {
    Board b(QStringLiteral("Board ZYN43-X"), 2, QStringLiteral("-2CH"));
    // 7 is the number of ZYN43 in g_ModelMap. The digitizer finds that key inside the longer text,
    // while the channel finds no equal name and stays at 0, which also gives it the generic name
    // C1.
    QCOMPARE(b.m_Digitizer->m_iModel, 7);
    QCOMPARE(b.Channel(0).m_iModel, 0);
    QCOMPARE(b.Channel(0).Name(), QStringLiteral("C1"));
  }
};

QTEST_GUILESS_MAIN(ChannelTest)
#include "channel_test.moc"
