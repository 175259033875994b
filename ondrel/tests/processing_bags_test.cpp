// The per-channel processing bags (baseline stabilization, range extension,
// user-logic filter) and the down-converter bags: their property sets, the
// rules that show and hide them, and how they reach their siblings.
#include <BagChecks.h>
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDBS.h>
#include <acquisition/CDDC.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/CHorizontal.h>
#include <acquisition/CQLEV.h>
#include <acquisition/CUserLogicFilter.h>
#include <shell/Flags.h>

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A channel's "Scale dbl" without the channel around it.
struct ScaleOwner : SBag<ISBag, IBag> {
  // The range of 0.1 to 100 and the step of 0.001 let the tests set 1.0 and 0.5 exactly as given,
  // without clamping.
  explicit ScaleOwner(double scale) : SBag(QStringLiteral("A")) {
    InitializeProperty(m_Scale, QStringLiteral("Scale dbl"), scale, 0.1, 100.0, 0.001, QStringLiteral("Vpp"), 0x1a);
  }
  SPropertyDbl m_Scale;
};

// The digitizer is built from the record and the tables and is declared last, so it is destroyed
// before them.
struct Board {
  Board(const QString& model, int channels, const QString& options, const QString& firmware = QStringLiteral("FWKLA"))
      : m_Record(SimulatedBoard(model, channels, options, firmware)) {}
  // Building is a step of its own so that a test can still change m_Record first, as
  // QlevWithoutPartner does with the constant parameters.
  CDigitizer& Build() {
    m_Digitizer = std::make_unique<CDigitizer>(m_Record, 1, &m_Tables);
    return *m_Digitizer;
  }
  // Valid only after Build(), since m_Digitizer is null until then. The index counts from 0 and is
  // not checked.
  CChannel& Channel(int i) { return *m_Digitizer->m_vecChannel[size_t(i)]; }
  CHWDefinition m_Tables;
  ZYNdescriptor m_Record;
  std::unique_ptr<CDigitizer> m_Digitizer;
};

} // namespace

// Rules within one bag are tested on a bag made directly; rules that reach a sibling need a Board,
// as a lone bag has none.
class ProcessingBagsTest : public QObject {
  Q_OBJECT
private slots:
  // Runs once before the first test. Registering the pointer type by name lets QSignalSpy store
  // signal arguments of that type.
  void initTestCase() { qRegisterMetaType<ISProperty*>("ISProperty*"); }

  void DbsInstances_data() {
    QTest::addColumn<int>("perChannel");
    QTest::addColumn<int>("index");
    // The instance numbers run on across channels: the channel with 1-based index i starts at (i -
    // 1) * perChannel. Index 3 with three per channel starts at 6 and gives "6,7,8".
    QTest::addColumn<QString>("item");
    QTest::newRow("one per channel, first") << 1 << 1 << "0";
    QTest::newRow("two per channel, second") << 2 << 2 << "2,3";
    QTest::newRow("three per channel, third") << 3 << 3 << "6,7,8";
  }
  void DbsInstances() {
    QFETCH(int, perChannel);
    QFETCH(int, index);
    QFETCH(QString, item);
    CDBS d(perChannel, index, 1.0);
    QCOMPARE(d.m_DbsInstance.ValueStr(false), item);
    QCOMPARE(d.m_DbsInstance.NumItem(), 1);
    QCOMPARE(int(d.m_vecInstances.size()), perChannel);
    QCOMPARE(d.m_vecInstances.front(), (index - 1) * perChannel);
    QCOMPARE(d.m_DbsInstance.Flag(), 0x7);
    QVERIFY(d.HasChanges(false));
  }

  // The codes are the stored values and the volt forms are derived from them: volt = code * half
  // scale / 32767. With a scale of 1.0 the half scale is 0.5, so code 32767 reads 0.5 V.
  void DbsVoltFormsFollowTheRange() {
    ScaleOwner channel(1.0);
    CDBS d(1, 1, channel.m_Scale.Value());
    channel.m_Scale.AttachEventSink(&d);
    QCOMPARE(d.m_DcTargetVolt.Min(), -0.5);
    QCOMPARE(d.m_DcTargetVolt.Max(), 0.5);
    QCOMPARE(d.m_DcTargetVolt.Grain(), 0.5 / 32767);
    d.m_DcTarget.SetValue(32767);
    QCOMPARE(d.m_DcTargetVolt.Value(), 0.5);
    // The saturation levels are read-only: the driver's side writes them.
    d.m_UpperSaturationLevel.SetValue(16384, true);
    QCOMPARE(d.m_UpperSaturationLevelVolt.Value(), 16384 * 0.5 / 32767);
    // Cleared here so that the change found at the end can only stem from the new scale.
    d.ClearChanged(false);
    channel.m_Scale.SetValue(0.5, true);
    QCOMPARE(d.m_dHalfScale, 0.25);
    // The code is still 32767; only its volt form moves, from 0.5 to 0.25, because the half scale
    // is now 0.25.
    QCOMPARE(d.m_DcTargetVolt.Value(), 0.25);
    QCOMPARE(d.m_DcTargetVolt.Max(), 0.25);
    QCOMPARE(d.m_DcTargetVolt.Min(), -32768 * 0.25 / 32768);
    QCOMPARE(d.m_LowerSaturationLevelVolt.Grain(), 0.25 / 32767);
    QCOMPARE(d.m_UpperSaturationLevelVolt.Value(), 16384 * 0.25 / 32767);
    // The scale belongs to the owner, yet its change is recorded in this bag under the owner's
    // property name.
    QVERIFY(d.IsChanged(QStringLiteral("Scale dbl")));
    // The bag is destroyed before the owner, being declared after it, so it is detached while both
    // still exist.
    channel.m_Scale.DetachEventSink(&d);
  }

  void DbsEnableShowsTheLevels() {
    CDBS d(1, 1, 1.0);
    QSignalSpy reloads(&d, &CDBS::SigReloadTable);
    d.m_Enable.SetValue(true);
    QCOMPARE(d.m_DcTarget.Flag(), 0x1);
    QCOMPARE(d.m_DcTargetVolt.Flag(), 0x3);
    QCOMPARE(d.m_LowerSaturationLevel.Flag(), 0x3);
    QCOMPARE(d.m_UpperSaturationLevel.Flag(), 0x3);
    QCOMPARE(d.m_LowerSaturationLevelVolt.Flag(), 0x6);
    QCOMPARE(d.m_UpperSaturationLevelVolt.Flag(), 0x6);
    QCOMPARE(reloads.count(), 1);
    d.m_Enable.SetValue(false);
    // The casts give the list one element type, which the braces need to form a range.
    for (ISProperty* p :
         {static_cast<ISProperty*>(&d.m_DcTarget), static_cast<ISProperty*>(&d.m_DcTargetVolt),
          static_cast<ISProperty*>(&d.m_LowerSaturationLevel), static_cast<ISProperty*>(&d.m_UpperSaturationLevel)})
      QVERIFY2(Hidden(p), qPrintable(p->Name()));
    // The spy counts from the start of the test: one reload for enabling and one for disabling.
    // The flag change that follows marks a change but must not add a third.
    QCOMPARE(reloads.count(), 2);
    d.ClearChanged(false);
    d.m_DbsInstance.SetFlag(PropertyFlag::kInternal, true);
    QCOMPARE(reloads.count(), 2);
    QVERIFY(d.IsChanged(QStringLiteral("DBS instance")));
  }

  // The home folder decides, not the user's name.
  void QlevFolder_data() {
    QTest::addColumn<bool>("user");
    QTest::addColumn<QString>("folder");
    QTest::newRow("USER op") << true << "/srv/op/Korvane/ondrel/QLEV/";
    QTest::newRow("USER unset") << false << "/srv/op/Korvane/ondrel/QLEV/";
  }
  void QlevFolder() {
    QFETCH(bool, user);
    QFETCH(QString, folder);
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray old = qgetenv("USER");
    // qgetenv returns an empty array for an unset variable too, so this flag is what tells "unset"
    // from "empty" when USER is put back.
    const bool had = qEnvironmentVariableIsSet("USER");
    qputenv("HOME", "/srv/op");
    if (user)
      qputenv("USER", "someone");
    else
      qunsetenv("USER");
    ZYNdescriptor record = SimulatedBoard(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CQLEV q(record, 2);
    // The environment is restored before the first check, because a failing QCOMPARE leaves the
    // function at once and later tests would run with the changed HOME. The path compared below
    // was therefore settled in the constructor.
    qputenv("HOME", oldHome);
    if (had)
      qputenv("USER", old);
    else
      qunsetenv("USER");
    QCOMPARE(q.m_FilePath.Value(), folder);
    // The index given to the bag counts from 1 and the high gain channel from 0: the bag of the
    // second channel pairs with the first.
    QCOMPARE(q.m_iHighGainChannel, 0);
    QVERIFY(!q.HasChanges(false) || QFileInfo::exists(folder));
  }

  void QlevTakesTheHighGainChannel() {
    Board b(QStringLiteral("ZYN47"), 4, QStringLiteral("-4CH-QLEV"));
    CDigitizer& d = b.Build();
    QVERIFY(!b.Channel(0).m_pQLEV);
    QVERIFY(b.Channel(1).m_pQLEV);
    QVERIFY(!b.Channel(2).m_pQLEV);
    QVERIFY(b.Channel(3).m_pQLEV);
    QCOMPARE(b.Channel(1).m_pQLEV->m_iHighGainChannel, 0);
    QCOMPARE(b.Channel(3).m_pQLEV->m_iHighGainChannel, 2);
    CQLEV& q = *b.Channel(1).m_pQLEV;
    // Enabling the bag on channel 1 works on its partner, channel 0: it stores the master's index,
    // becomes inactive and takes a fixed name. Disabling undoes all three, with -1 standing for no
    // master.
    q.m_Enable.SetValue(true);
    QCOMPARE(b.Channel(0).m_QlevMasterCh.Value(), 1);
    QCOMPARE(b.Channel(0).m_pActive->Value(), false);
    QCOMPARE(b.Channel(0).m_Name.Value(), QStringLiteral("QLEV high gain channel"));
    b.Channel(0).ClearChanged(false);
    // The same value again notifies nothing.
    q.m_Enable.SetValue(true);
    QVERIFY(!b.Channel(0).HasChanges(false));
    q.m_Enable.SetValue(false);
    QCOMPARE(b.Channel(0).m_QlevMasterCh.Value(), -1);
    QCOMPARE(b.Channel(0).m_pActive->Value(), true);
    QCOMPARE(b.Channel(0).m_Name.Value(), QString());
    // The other pair, channels 2 and 3, is not touched by this one.
    QCOMPARE(b.Channel(2).m_QlevMasterCh.Value(), -1);
    (void)d;
  }

  // A parameter block may name a channel the board has no bag for, or the
  // master itself: the master then pairs with nothing.
  void QlevWithoutPartner_data() {
    QTest::addColumn<int>("highGain");
    QTest::newRow("beyond the channels") << 7;
    QTest::newRow("negative") << -3;
    QTest::newRow("the master itself") << 1;
  }
  void QlevWithoutPartner() {
    QFETCH(int, highGain);
    Board b(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    auto block = std::make_shared<ZYNConstantParameters>();
    *block = ZYNConstantParameters{};
    // The board is built from this block in place of the simulated one, so each channel gets an
    // input range here.
    for (auto& channel : block->channel) {
      channel.nof_input_ranges = 1;
      channel.input_range[0] = 500;
    }
    block->channel[1].qlev.is_present = 1;
    block->channel[1].qlev.high_gain_channel = highGain;
    // Has to come before Build(), which creates the channels and their bags from the record.
    b.m_Record.m_ConstantParameters = block;
    b.Build();
    CQLEV* q = b.Channel(1).m_pQLEV;
    QVERIFY(q);
    // The bag keeps the number as it was given, 7 or -3 included; it is when the bag is enabled
    // that such a partner is passed over.
    QCOMPARE(q->m_iHighGainChannel, highGain);
    q->m_Enable.SetValue(true);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(b.Channel(i).m_QlevMasterCh.Value(), -1);
      QCOMPARE(b.Channel(i).m_pActive->Value(), true);
    }
  }

  void QlevFileTimeCountsAsChange() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("params.qlev"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    ZYNdescriptor record = SimulatedBoard(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CQLEV q(record, 2);
    QVERIFY(!q.HasChanges(false) || QFileInfo::exists(q.m_FilePath.Value()));
    q.m_FilePath.SetValue(path);
    q.ClearChanged(false);
    // Asking has a side effect: the first call sees a file time it does not know, remembers it and
    // reports a change, so the second call reports none. Calling HasChanges twice in a row is
    // therefore not the same as calling it once.
    QVERIFY(q.HasChanges(false));
    QVERIFY(!q.HasChanges(false));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Sixty seconds ahead is far enough to differ from the remembered time even on a file system
    // with coarse time stamps.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(q.HasChanges(false));
    QVERIFY(!q.HasChanges(false));
    q.m_FilePath.SetValue(dir.filePath(QStringLiteral("missing")));
    q.ClearChanged(false);
    // The path's time becomes invalid once: that is a change too.
    QVERIFY(q.HasChanges(false));
    QVERIFY(!q.HasChanges(false));
  }

  void FilterFreshBag() {
    // The constructor's argument decides the set of properties: 3 gives "User logic" and the FIR
    // filter switch and no enable, 7 the reverse, as FilterOfZYN43 shows.
    CUserLogicFilter f(3);
    QVERIFY(Shown(f.m_pUserLogic));
    QCOMPARE(f.m_pUserLogic->ValueStr(false), QStringLiteral("Bypass"));
    QVERIFY(!f.m_pEnable);
    for (ISProperty* p : {static_cast<ISProperty*>(f.m_pFirFilter), static_cast<ISProperty*>(&f.m_Format),
                          static_cast<ISProperty*>(&f.m_RoundingMethod)})
      QVERIFY2(p->Flag() & 0x4, qPrintable(p->Name()));
    QCOMPARE(f.m_ResetFilter.Flag(), 0x114);
    QStringList names;
    std::vector<double> values;
    for (SPropertyDbl* c : f.m_vecCoefficients) {
      names << c->Name();
      values.push_back(c->Value());
      QVERIFY(c->Flag() & 0x4);
    }
    // Nine values describe 17 taps of a symmetric filter: h(i) and h(16 - i) share one property,
    // and the middle tap h(8) has its own.
    QCOMPARE(names.join(QLatin1Char(',')),
             QStringLiteral("h(0)h(16),h(1)h(15),h(2)h(14),h(3)h(13),h(4)h(12),h(5)h(11),h(6)h(10),h(7)h(9),h(8)"));
    QCOMPARE(values, CUserLogicFilter::DefaultCoefficients());
  }

  void FilterUserLogicIsBoardWide() {
    Board b(QStringLiteral("ZYN5DC"), 2, QStringLiteral("-2CH"));
    b.Build();
    CUserLogicFilter* first = b.Channel(0).m_pUserLogicFilter;
    CUserLogicFilter* second = b.Channel(2).m_pUserLogicFilter;
    QVERIFY(first && second);
    // The filters sit at entries 0 and 2 with none between, so code that walks the channels must
    // expect a null filter pointer.
    QVERIFY(!b.Channel(1).m_pUserLogicFilter);
    QSignalSpy reloadsFirst(first, &CUserLogicFilter::SigReloadTable);
    QSignalSpy reloadsSecond(second, &CUserLogicFilter::SigReloadTable);
    first->m_pUserLogic->SetValue(QStringLiteral("Active"));
    QCOMPARE(second->m_pUserLogic->ValueStr(false), QStringLiteral("Active"));
    // One reload in each bag: the value passed on to the sibling does not come back as a second
    // change.
    QCOMPARE(reloadsFirst.count(), 1);
    QCOMPARE(reloadsSecond.count(), 1);
    for (CUserLogicFilter* f : {first, second}) {
      QVERIFY(Shown(f->m_pFirFilter));
      QVERIFY(Shown(&f->m_ResetFilter));
      QVERIFY(Hidden(&f->m_Format));
    }
    // Unlike the user logic, this switch belongs to one filter: the first shows its format and
    // coefficients while the second keeps them hidden.
    first->m_pFirFilter->SetValue(QStringLiteral("Active"));
    QVERIFY(Shown(&first->m_Format));
    QVERIFY(Shown(first->m_vecCoefficients[8]));
    QVERIFY(Hidden(&first->m_RoundingMethod));
    QVERIFY(Hidden(&second->m_Format));
    // The user logic can be switched from either bag. Its bypass also hides the first filter's
    // format, although that filter was set to "Active" above.
    second->m_pUserLogic->SetValue(QStringLiteral("Bypass"));
    QCOMPARE(first->m_pUserLogic->ValueStr(false), QStringLiteral("Bypass"));
    QVERIFY(Hidden(first->m_pFirFilter));
    QVERIFY(Hidden(&first->m_Format));
  }

  void FilterFormats() {
    CUserLogicFilter f(3);
    f.m_pUserLogic->SetValue(QStringLiteral("Active"));
    f.m_pFirFilter->SetValue(QStringLiteral("Active"));
    SPropertyDbl& h8 = *f.m_vecCoefficients[8];
    SPropertyDbl& h0 = *f.m_vecCoefficients[0];
    f.m_Format.SetValue(QStringLiteral("Floating point"));
    QVERIFY(Shown(&f.m_RoundingMethod));
    // Changing the format converts the values by a factor of 16384: 10784 / 16384 = 0.658203125.
    // The limit and the step follow, 32767 / 16384 and 1 / 16384.
    QCOMPARE(h8.Value(), 0.658203125);
    QCOMPARE(h0.Value(), 57.0 / 16384);
    QCOMPARE(h8.Max(), 1.99993896484375);
    QCOMPARE(h8.Grain(), 6.103515625e-5);
    // A flag change of "Format" is no change of format.
    f.m_Format.SetFlag(PropertyFlag::kInternal, true);
    // Were a flag change taken for a change of format, the value would be divided by 16384 a
    // second time.
    QCOMPARE(h8.Value(), 0.658203125);
    h0.SetValue(2.5);
    // A value above the limit is clamped to it; the default is then put back so that the return to
    // integers yields 57 again.
    QCOMPARE(h0.Value(), 1.99993896484375);
    h0.SetValue(57.0 / 16384);
    f.m_Format.SetValue(QStringLiteral("Integer"));
    QVERIFY(Hidden(&f.m_RoundingMethod));
    QCOMPARE(h8.Value(), 10784.0);
    QCOMPARE(h0.Value(), 57.0);
    f.m_Format.SetFlag(PropertyFlag::kInternal, false);
    QCOMPARE(h8.Value(), 10784.0);
  }

  void FilterReset() {
    CUserLogicFilter f(3);
    QSignalSpy reloads(&f, &CUserLogicFilter::SigReloadTable);
    f.m_Format.SetValue(QStringLiteral("Floating point"));
    f.m_RoundingMethod.SetValue(QStringLiteral("to even"));
    f.m_vecCoefficients[3]->SetValue(0.5);
    // The changes above may have asked for reloads of their own; from here on only those of the
    // reset count.
    reloads.clear();
    // Only the action's firing resets.
    f.m_ResetFilter.SetFlag(PropertyFlag::kInternal, true);
    QCOMPARE(f.m_vecCoefficients[3]->Value(), 0.5);
    QCOMPARE(reloads.count(), 0);
    f.m_ResetFilter.Set();
    // The reset alters the format, the rounding and the coefficients, yet asks for a single
    // reload.
    QCOMPARE(reloads.count(), 1);
    QCOMPARE(f.m_Format.ValueStr(false), QStringLiteral("Integer"));
    QCOMPARE(f.m_RoundingMethod.ValueStr(false), QStringLiteral("away from 0"));
    std::vector<double> values;
    for (SPropertyDbl* c : f.m_vecCoefficients)
      values.push_back(c->Value());
    QCOMPARE(values, CUserLogicFilter::DefaultCoefficients());
    QCOMPARE(f.m_vecCoefficients[3]->Max(), 32767.0);
  }

  void FilterOfZYN43() {
    CUserLogicFilter f(7);
    QVERIFY(!f.m_pUserLogic);
    QVERIFY(!f.m_pFirFilter);
    QVERIFY(f.m_pEnable);
    QVERIFY(!f.GetProperty(QStringLiteral("User logic")));
    QSignalSpy reloads(&f, &CUserLogicFilter::SigReloadTable);
    f.m_pEnable->SetValue(true);
    QCOMPARE(reloads.count(), 1);
    QVERIFY(Shown(&f.m_Format));
    QVERIFY(Shown(f.m_vecCoefficients[0]));
    f.m_Format.SetValue(QStringLiteral("Floating point"));
    QVERIFY(Shown(&f.m_RoundingMethod));
    reloads.clear();
    f.m_RoundingMethod.SetValue(QStringLiteral("towards 0"));
    f.m_vecCoefficients[1]->SetValue(0.25);
    // Neither rounding nor a coefficient value affects which rows are shown, so the table is not
    // reloaded; the change is still recorded.
    QCOMPARE(reloads.count(), 0);
    QVERIFY(f.IsChanged(QStringLiteral("h(1)h(15)")));
  }

  void DdcCoefficients_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("count");
    QTest::newRow("ZYN21AC") << "ZYN21AC"
                             << "-2X" << 15;
    QTest::newRow("ZYN5DC") << "ZYN5DC"
                            << "-2CH" << 5;
    QTest::newRow("no table row") << "ZYN6"
                                  << "" << 0;
  }
  void DdcCoefficients() {
    QFETCH(QString, model);
    QFETCH(QString, options);
    QFETCH(int, count);
    CHWDefinition tables;
    ZYNdescriptor record = SimulatedBoard(model, 2, options, QStringLiteral("FW4HLX"));
    CDDC d(record, 1, &tables);
    QCOMPARE(d.Name(), QStringLiteral("DDC1"));
    QCOMPARE(int(d.m_vecCoefficients1.size()), count);
    QCOMPARE(int(d.m_vecCoefficients2.size()), count);
    // Five fixed properties plus two sets of coefficients: 35 for a count of 15, 15 for a count of
    // 5, and just the 5 when the tables give no coefficients.
    QCOMPARE(d.NumProperties(), 5 + 2 * count);
    for (int i = 0; i < count; ++i) {
      // In the first set of 15 the middle coefficient, index 7, starts at 1 and the others at 0. A
      // set of 5 has no index 7, so all of it starts at 0.
      QCOMPARE(d.m_vecCoefficients1[size_t(i)]->Value(), i == 7 ? 1.0 : 0.0);
      QCOMPARE(d.m_vecCoefficients2[size_t(i)]->Name(), QStringLiteral("eqcoeffs2_") + QString::number(i));
      QCOMPARE(d.m_vecCoefficients2[size_t(i)]->Flag(), 0x5);
    }
    QVERIFY(d.GetProperty(QStringLiteral("Equalizer Mode")));
    QCOMPARE(d.NumResult(), 2);
    QCOMPARE(d.Result(0), static_cast<CResult*>(&d.m_ResultI));
    QCOMPARE(d.Result(1), static_cast<CResult*>(&d.m_ResultQ));
    // An index outside 0 and 1 gives null, so callers have to check the pointer.
    QVERIFY(!d.Result(2));
    QVERIFY(!d.Result(-1));
    QStringList children;
    for (int i = 0; i < d.NumObjects(); ++i)
      children << d.Object(i)->Name();
    QCOMPARE(children, QStringList({"Horizontal", "Result I", "Result Q"}));
  }

  void DdcBypassAndEqualizer() {
    CHWDefinition tables;
    ZYNdescriptor record =
        SimulatedBoard(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"), QStringLiteral("FW4HLX"));
    CDDC d(record, 1, &tables);
    // Set before the bypass so that its return afterwards can be seen.
    d.m_MixerFrequency.SetValue(5e6);
    d.m_EqualizerMode.SetValue(QStringLiteral("Real-valued"));
    QVERIFY(Shown(d.m_vecCoefficients1[0]));
    QVERIFY(Hidden(d.m_vecCoefficients2[0]));
    d.m_vecCoefficients1[3]->SetValue(0.123);
    // The value is rounded to the property's grid, so 0.123 becomes 0.1.
    QCOMPARE(d.m_vecCoefficients1[3]->Value(), 0.1);
    d.m_Bypass.SetValue(true);
    // The bypass forces the frequency to 0, turns off the Q result and sets the equalizer to
    // "Bypass". The bag keeps the old frequency aside and gives it back when the bypass ends.
    QCOMPARE(d.m_MixerFrequency.Value(), 0.0);
    QCOMPARE(d.m_MixerFrequency.Flag() & 0x3, 0x2);
    QCOMPARE(d.m_ResultQ.m_Active.Value(), false);
    QCOMPARE(d.m_EqualizerMode.ValueStr(false), QStringLiteral("Bypass"));
    QCOMPARE(d.m_EqualizerMode.Flag() & 0x3, 0x2);
    QVERIFY(Hidden(d.m_vecCoefficients1[0]));
    d.m_Bypass.SetValue(false);
    QCOMPARE(d.m_MixerFrequency.Value(), 5e6);
    QCOMPARE(d.m_MixerFrequency.Flag() & 0x3, 0x1);
    QCOMPARE(d.m_ResultQ.m_Active.Value(), true);
    d.m_EqualizerMode.SetValue(QStringLiteral("Complex-valued"));
    QCOMPARE(d.m_EqualizerMode.ValueStr(false), QStringLiteral("Complex-valued"));
    QVERIFY(Shown(d.m_vecCoefficients2[14]));
  }

  void DdcSamplingRatesMoveTogether() {
    Board b(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"), QStringLiteral("FW4HLX"));
    CDigitizer& dig = b.Build();
    QCOMPARE(dig.m_vecDDC.size(), size_t(2));
    SPropertyDbl& first = dig.m_vecDDC[0]->m_pHorizontal->m_SamplingRate;
    SPropertyDbl& second = dig.m_vecDDC[1]->m_pHorizontal->m_SamplingRate;
    const double r = first.Max();
    QVERIFY(r > 0);
    QCOMPARE(second.Value(), r);
    first.SetValue(r / 4);
    QCOMPARE(first.Value(), r / 4);
    QCOMPARE(second.Value(), r / 4);
    second.SetValue(r / 8);
    QCOMPARE(second.Value(), r / 8);
    // The coupling runs one way: the first converter's rate is copied to the second, while a
    // change of the second leaves the first at r / 4. Setting the first again overrides what the
    // second had chosen.
    QCOMPARE(first.Value(), r / 4);
    first.SetValue(r);
    QCOMPARE(second.Value(), r);
  }
};

QTEST_MAIN(ProcessingBagsTest)
#include "processing_bags_test.moc"
