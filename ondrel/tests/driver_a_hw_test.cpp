// The classic driver's hardware branch through the real device library: a
// scripted classic board behind the simulated PCIe driver records every
// setter and answers the polls and the multirecord read, and the driver
// runs on the ZYN6 bag of the shipped hierarchy.
#include "ClassicDevice.h"
#include "LogTree.h"
#include "ShippedProgram.h"

#include <acquisition/CChannel.h>
#include <acquisition/CClock.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHorizontal.h>
#include <acquisition/CTrigChannelSource.h>
#include <acquisition/CTrigger.h>
#include <acquisition/CZYNWorker.h>
#include <data/CShortResult.h>
#include <data/SetupFile.h>
#include <drivers/CZYNDigitizerA.h>

#include "FakeUsb.h"
#include "SimClock.h"

#include <cmath>

using ondreltest::ClassicCall;
using ondreltest::ClassicScript;

namespace {

using Names = std::vector<std::string>;

// The shipped program, one scripted classic board opened by a control unit
// of its own, and a driver on the program's Digitizer3 logging into a tree.
struct Rig {
  // The order is fixed: the board must exist before the search for devices, and the search must be
  // done before the driver gets the control unit. The driver joins the log tree before it is given
  // hardware, so its first lines are recorded too.
  Rig() : program(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    pcie->AddBoard(zyntest::profiles::Zyn5Pcie());
    side = new CAcquisition(nullptr, false);
    tree.Root().InsertObject(side, -1);
    int version = 99;
    side->Worker()->OnInitZYNApi(&version);
    side->Worker()->OnFindDevice();
    digitizer = dynamic_cast<CDigitizer*>(program.Root().GetObject(QStringLiteral("Acquisition.Digitizer3")));
    QVERIFY(digitizer && side->Worker()->Descriptors().size() == 1);
    // Ties the digitizer to the only board found, which has number 1. That is why the log lines
    // start with "D3.ZYNNo1": the third digitizer on the first board.
    digitizer->m_ZynNumber.SetValue(1, true);
    QCOMPARE(digitizer->m_ZynNumber.Value(), 1);
    driver = new CZYNDigitizerA(digitizer);
    tree.Root().InsertObject(driver, -1);
    driver->SetControlUnit(side->Worker()->ControlUnit());
    driver->SetHardware(true);
    trigger = digitizer->m_pTrigger;
    horizontal = digitizer->m_pHorizontal;
  }
  // The driver goes first because it uses the control unit of side's worker. Both leave the tree
  // before they are deleted. The members, with the program and the simulated hardware, are
  // destroyed only after this body.
  ~Rig() {
    tree.Root().RemoveObject(driver);
    delete driver;
    tree.Root().RemoveObject(side);
    delete side;
  }
  // Counts from zero, so Channel(0) is C1 and the hardware calls name it channel 1.
  CChannel* Channel(int i) { return digitizer->m_vecChannel[size_t(i)]; }
  // Looks the result up by name at each call and gives null when there is none of this type.
  CShortResult* Result(int i) { return dynamic_cast<CShortResult*>(Channel(i)->GetObject(QStringLiteral("Result"))); }
  // The wait flag Setup gave.
  bool Setup(bool request = false) {
    // The common settings are read before each Setup. The period flag is demanded by the call but
    // not looked at here.
    bool wait = false, period = false;
    driver->ReadCommonSettings();
    driver->Setup(&wait, request, &period);
    return wait;
  }
  // Applies everything so far; the script then records only what follows.
  void Settle() {
    // A new driver sends every block once, so a test that wants to see the effect of one change
    // has to use up that first Setup.
    Setup();
    script.calls.clear();
  }
  // The latest call of this name. When there was none, its argument list is empty, so a comparison
  // with expected arguments fails instead of reading past the end.
  ClassicCall Last(const std::string& name) {
    const std::vector<ClassicCall> calls = script.Calls(name);
    return calls.empty() ? ClassicCall{} : calls.back();
  }
  // The level trigger on the first channel at 1 Vpp, at level volts; its
  // trigger source, null when the rules made none.
  CTrigChannelSource* LevelOnC1(double level) {
    // The trigger is set from the outside in: input, mode, then source. Only after that is the
    // entry C1 looked up, since it depends on these settings. At 1 Vpp without an offset the range
    // ends at 0.5 V.
    Channel(0)->m_Scale.SetValue(QStringLiteral("1 Vpp"));
    trigger->m_Input.SetValue(QStringLiteral("Channel"));
    trigger->m_Mode.SetValue(QStringLiteral("Edge"));
    trigger->m_Source.SetValue(QStringLiteral("C1"));
    auto* source = dynamic_cast<CTrigChannelSource*>(trigger->GetObject(QStringLiteral("C1")));
    if (source)
      source->m_Level.SetValue(level);
    return source;
  }
  // Compares whole lines, with the leading level number and the tag, so a change in the log's
  // wording breaks these checks.
  bool Logged(const QString& line) { return tree.LinesOf(QStringLiteral("ZYN")).contains(line); }
  // Arm, polls until the board reports every record, the read.
  void Cycle() {
    // The scripted count is set after arming and equals the number of records asked for, so the
    // first poll already finds the acquisition complete. Setup must have run before.
    driver->Arm();
    script.acquired = {horizontal->m_NumRecords.Value()};
    TriggerTimeout timeout;
    QVERIFY(driver->WaitForData(TrigSingle, &timeout, true));
    driver->GetMultiRecordDataFromHW();
  }

  // Declaration order is construction order: the simulated clock and buses come first, then the
  // script, then the device hook that points to it, then the program. Destruction runs the other
  // way, so nothing outlives what it refers to.
  zyntest::ScopedSimClock clock;
  zyntest::ScopedFakePCIeDriver pcie;
  zyntest::ScopedFakeUsb usb;
  ClassicScript script;
  ondreltest::ScopedClassicDevice device{&script};
  ShippedProgram program;
  LogTree tree;
  // The rig deletes only side and driver. The other three point into the shipped program and live
  // as long as it does.
  CAcquisition* side = nullptr;
  CDigitizer* digitizer = nullptr;
  CZYNDigitizerA* driver = nullptr;
  CTrigger* trigger = nullptr;
  CHorizontal* horizontal = nullptr;
};

} // namespace

// Each test makes a Rig of its own, changes bag values, runs Setup and then compares the recorded
// calls, the log lines and the driver's state words. Nothing carries over from one test to the
// next, so every test begins with a full first Setup.
class DriverAHwTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { RedirectTraceFolder(); }

  void SetupAppliesOnlyWhatChanged() {
    Rig rig;
    CChannel& c1 = *rig.Channel(0);
    CTrigChannelSource* source = rig.LevelOnC1(0.5);
    QCOMPARE(c1.m_ScaleDbl.Value(), 1.0);
    QVERIFY(source);
    QCOMPARE(source->m_Level.Value(), 0.5);
    // The wait flag is set when settings were really sent. The second Setup below, with nothing
    // changed, leaves it clear.
    QVERIFY(rig.Setup());
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    // S 1.0, O 0, L 0.5: 32768 less one at half the range.
    QCOMPARE(rig.Last("SetLvlTrigLevel").args, std::vector<double>({32767}));
    QCOMPARE(rig.Last("SetLvlTrigChannel").args, std::vector<double>({1}));
    QCOMPARE(rig.Last("SetTriggerMode").args, std::vector<double>({3}));
    QCOMPARE(rig.driver->TriggerMode(), 3);
    // All four channels are enabled: 1 + 2 + 4 + 8 = 15.
    QCOMPARE(rig.Last("MultiRecordSetChannelMask").args, std::vector<double>({15}));
    QCOMPARE(rig.Last("MultiRecordSetup").args, std::vector<double>({1, 1000}));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_SetLvlTrigLevel|Success=1, Value=32767")));
    // The mode is read back from the board after it was set, and the read has a log line of its
    // own.
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_GetTriggerMode|Success=1, Value=3")));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_MultiRecordSetup NumSamples|Success=1, Value=1000")));

    // Nothing changed: the multirecord calls only.
    rig.script.calls.clear();
    // The channel mask and the record layout go out at every Setup, changed or not.
    QVERIFY(!rig.Setup());
    QCOMPARE(rig.script.Names(), Names({"MultiRecordSetChannelMask", "MultiRecordSetup"}));
    // With blocking configured, its disarm and arm end every Setup.
    rig.trigger->m_BlockingMode.SetValue(QStringLiteral("Once"));
    // Sends the new blocking mode once, so that the next Setup shows only the disarm and arm that
    // are repeated each time.
    rig.Settle();
    rig.Setup();
    QCOMPARE(rig.script.Names(),
             Names({"MultiRecordSetChannelMask", "MultiRecordSetup", "DisarmTriggerBlocking", "ArmTriggerBlocking"}));

    // Scale 1.0 to 0.5 with a DC offset of 0.1.
    // The offset keeps to the channel's grain: 0.1 V within a few codes.
    c1.m_DcOffset.SetValue(0.1);
    // Applies the offset while the scale is still 1.0. After this the scale is the only change,
    // yet the bias has to be sent again because its code depends on the range.
    rig.Settle();
    c1.m_Scale.SetValue(QStringLiteral("500 mVpp"));
    QCOMPARE(c1.m_ScaleDbl.Value(), 0.5);
    const double offset = c1.m_DcOffset.Value();
    QVERIFY(std::fabs(offset - 0.1) < 1e-4);
    // The bias is the offset as a fraction of the range in 16-bit codes: 0.1 / 0.5 * 65536 =
    // 13107.2, cut to 13107. At the old range it was half of that.
    const int bias = int(std::trunc(offset / 0.5 * 65536));
    QVERIFY(std::abs(bias - 13107) < 8);
    QVERIFY(rig.Setup());
    QCOMPARE(rig.Last("SetInputRange").args, std::vector<double>({1, 500}));
    QCOMPARE(rig.Last("SetAdjustableBias").args, std::vector<double>({1, double(bias)}));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_SetInputRange inputRange mV|Success=1, Value=500")));
    QVERIFY(
        rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_SetAdjustableBias ADC codes|Success=1, Value=%1").arg(bias)));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_GetAdjustableBias|Success=1, Value=%1").arg(bias)));
    // The trigger block follows the channel: the level code of the new range.
    const int code =
        int(std::trunc((source->m_Level.Value() - offset) / 0.5 * 65536)) - (source->m_Level.Value() == 0.25 ? 1 : 0);
    // The expected code is built from the level and offset the bag holds now, not from the 0.5 set
    // at the start, as the smaller range may have moved the level.
    QCOMPARE(rig.Last("SetLvlTrigLevel").args, std::vector<double>({double(code)}));
    // The trigger still listens to the same channel, so only the level is sent again.
    QVERIFY(rig.script.Calls("SetLvlTrigChannel").empty());
  }

  // A source channel the digitizer does not have skips the level block; a
  // missing trigger bag skips the trigger blocks.
  void LevelTriggerWithoutItsChannel() {
    Rig rig;
    rig.trigger->m_Input.SetValue(QStringLiteral("Channel"));
    rig.trigger->m_Mode.SetValue(QStringLiteral("Edge"));
    // The trigger bag accepts C6 although this digitizer has four channels, so it is the driver
    // that has to notice. It logs the missing channel and finishes the setup all the same.
    rig.trigger->m_Source.SetValue(QStringLiteral("C6"));
    rig.Setup();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    QVERIFY(rig.script.Calls("SetLvlTrigChannel").empty());
    QVERIFY(rig.script.Calls("SetLvlTrigLevel").empty());
    QVERIFY(rig.Logged(QStringLiteral("3|ZYN|D3.ZYNNo1.ZYN_SetLvlTrigChannel|No channel C6")));

    // Only takes the bag out of the tree; the object lives on and rig.trigger stays valid.
    rig.digitizer->RemoveObject(rig.trigger);
    // A change outside the trigger, to show that the channel blocks still go out without it.
    rig.Channel(1)->m_Scale.SetValue(QStringLiteral("1 Vpp"));
    rig.script.calls.clear();
    rig.Setup();
    // Put back before the checks, since a failed check leaves the function at once and the bag
    // would stay without a parent.
    rig.digitizer->InsertObject(rig.trigger, -1);
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    QVERIFY(rig.script.Calls("SetTriggerMode").empty());
    QCOMPARE(rig.Last("SetInputRange").args, std::vector<double>({2, 1000}));
  }

  // A bag that lacks a name of the table, as a renamed property leaves it:
  // the setup sends nothing, says so once and stays pending until the bag
  // is whole.
  void MissingNameSendsNothing() {
    Rig rig;
    CTrigChannelSource* source = rig.LevelOnC1(0.5);
    QVERIFY(source);
    // Returns 0 on success. The property is a member of the source, so it is only unlisted here
    // and can be inserted again below.
    QCOMPARE(source->RemoveProperty(&source->m_Level), 0);
    rig.script.calls.clear();
    const QString line = QStringLiteral("3|ZYN|D3.ZYNNo1.Setup|No \"Level\" in Acquisition.Digitizer3.Trigger.C1: "
                                        "the setup is not applied");
    // The second round fails in the same way, but the count of the log line must stay at 1.
    for (int i = 0; i < 2; ++i) {
      rig.Setup();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 1);
      // Not even the multirecord calls, which otherwise go out at every Setup: the names are
      // checked before the first call is made.
      QCOMPARE(rig.script.Names(), Names());
      QCOMPARE(rig.tree.LinesOf(QStringLiteral("ZYN")).count(line), 1);
    }
    // The marks stay set after a refused setup, so the next complete one still sends everything.
    QVERIFY(rig.digitizer->HasChanges(true));
    source->InsertProperty(&source->m_Level);
    rig.Setup();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    QCOMPARE(rig.Last("SetLvlTrigLevel").args, std::vector<double>({32767}));
  }

  // A stored setup from before a name was added loads with the bag's
  // default for that name, and the setup goes out whole with it.
  void StoredSetupWithoutANewerName() {
    Rig rig;
    SetupApplier applier;
    // The document is applied to the digitizer's parent, because its outermost key is the
    // digitizer's own name. Only the input and the edge are given; the level is left out.
    QVERIFY(applier.ApplyDocument(R"({"Digitizer3": {"Trigger": {"Input": "TRIG", "Edge": "Falling"}}})",
                                  rig.digitizer->Parent()));
    QCOMPARE(rig.trigger->m_Input.ValueStr(false), QStringLiteral("TRIG"));
    // Not in the document, so this is the bag's default, and it must reach the board below like a
    // stored value.
    QCOMPARE(rig.trigger->m_TrigLevel.Value(), 0.5);
    rig.script.calls.clear();
    rig.Setup();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    // The leading 2 here and in the next call stands for the TRIG input, the same number as its
    // trigger mode. A falling edge is sent as 0.
    QCOMPARE(rig.Last("SetTriggerThresholdVoltage").args, std::vector<double>({2, 0.5}));
    QCOMPARE(rig.Last("SetTriggerEdge").args, std::vector<double>({2, 0}));
    // The message about a missing name carries ".Setup|", so an empty result shows that the setup
    // was not refused on the way.
    QVERIFY(rig.tree.LinesOf(QStringLiteral("ZYN")).filter(QStringLiteral(".Setup|")).isEmpty());
  }

  // One level per channel: the arrays hold every hardware channel, zero
  // past the sources.
  void IndividualLevels() {
    Rig rig;
    // Item 1 of the operating mode has to be made selectable first. Without that mode the
    // trigger's "Level" could not be relied on, which is why it is read back below.
    rig.digitizer->m_OperatingMode.SetItemFlag(1, 0);
    rig.digitizer->m_OperatingMode.SetValue(1, true);
    rig.trigger->m_Input.SetValue(QStringLiteral("Channel"));
    rig.trigger->m_Mode.SetValue(QStringLiteral("Level"));
    QCOMPARE(rig.trigger->m_Mode.ValueStr(false), QStringLiteral("Level"));
    // Gives each source values of its own, levels 0.25 to 1.0 V and alternating edges, so swapped
    // channels would show in the arrays.
    for (int n = 1; n <= 4; ++n) {
      auto* entry = dynamic_cast<CTrigChannelSource*>(rig.trigger->GetObject(QStringLiteral("C%1").arg(n)));
      QVERIFY(entry);
      entry->m_Level.SetValue(0.25 * n);
      entry->m_Edge.SetValue(n % 2);
    }
    // Switches off the third channel but not its trigger source: the mask below must still be 15.
    rig.Channel(2)->m_pEnable->SetValue(false);
    rig.Setup();
    // In this operating mode the record layout is not sent at all.
    QVERIFY(rig.script.Calls("MultiRecordSetup").empty());
    const ClassicCall level = rig.Last("SetupLevelTrigger");
    // Two leading numbers, the mask and the individual flag, then three for each of eight hardware
    // channels: 26 in all.
    QCOMPARE(level.args.size(), size_t(2 + 8 * 3));
    QCOMPARE(level.args[0], 15.0); // every entry's own enable
    QCOMPARE(level.args[1], 1.0);
    for (int i = 0; i < 8; ++i) {
      // The range is 5 V here, so the first level gives 0.25 / 5 * 65536 = 3276.8, cut to 3276,
      // and the fourth gives 13107. Entries 5 to 8 have no source and stay 0.
      const double expected = i < 4 ? std::trunc(0.25 * (i + 1) / 5.0 * 65536) : 0.0;
      QCOMPARE(level.args[size_t(2 + i * 3)], expected);
      // The edge is sent inverted: sources 1 and 3 hold 1 and send 0, sources 2 and 4 hold 0 and
      // send 1.
      QCOMPARE(level.args[size_t(3 + i * 3)], i < 4 && (i + 1) % 2 == 0 ? 1.0 : 0.0);
    }
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_SetupLevelTrigger individual_mode|Success=1, Value=1")));
  }

  // A channel's calibration and baseline blocks, and the TRIG output.
  void ChannelAndOutputBlocks() {
    Rig rig;
    rig.Settle();
    CChannel& c2 = *rig.Channel(1);
    // The gain is sent in steps of 1/1024, so 1.5 becomes 1536; the offset goes out unchanged.
    c2.m_DigitalGain.SetValue(1.5);
    c2.m_DigitalOffset.SetValue(-3);
    c2.m_EnableCalibration.SetValue(false);
    // Set takes a path from the channel down to its child bag and returns 0 when the value was
    // taken.
    QCOMPARE(c2.Set(QStringLiteral("DBS.Enable"), true), 0);
    QCOMPARE(c2.Set(QStringLiteral("DBS.DC target"), 100), 0);
    rig.trigger->m_OutEnable.SetValue(true);
    rig.trigger->m_TrigOutEnable.SetValue(true);
    rig.Setup();
    // One core on a ZYN6; 128 above the channel for the uncalibrated path.
    QCOMPARE(rig.Last("SetGainAndOffset").args, std::vector<double>({130, 1536, -3}));
    // Only the second channel's baseline settings changed since Settle, so the other three send
    // nothing.
    QCOMPARE(rig.script.Calls("SetupDBS").size(), size_t(1));
    const ClassicCall dbs = rig.Last("SetupDBS");
    QCOMPARE(dbs.args.size(), size_t(5));
    QCOMPARE(dbs.args[1], 1.0);
    QCOMPARE(dbs.args[2], 100.0);
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_SetupDBS target|Success=1, Value=100")));
    // The TRIG output from the internal generator: mode 2, 10 ns pulses.
    std::vector<ClassicCall> outputs = rig.script.Calls("SetupTriggerOutput");
    // Two outputs are set up, TRIG first. The second one gets mode 0 with the same pulse width.
    QCOMPARE(outputs.size(), size_t(2));
    QCOMPARE(outputs[0].args, std::vector<double>({0, 2, 10, 0}));
    QCOMPARE(outputs[1].args, std::vector<double>({12, 0, 10, 0}));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_SetupTriggerOutput out_mode|Success=1, Value=2")));
  }

  // A number the call cannot carry is not sent wrapped: the call is left
  // out and the log says why.
  void WindowBeyondThirtyTwoBits() {
    Rig rig;
    rig.trigger->m_BlockingMode.SetValue(QStringLiteral("Window"));
    rig.trigger->m_WindowLen.SetValue(1e-6);
    rig.Setup();
    // The window is sent in samples: 1e-6 s * 2e9 per second is about 2000. The value is read back
    // from the bag, which may have adjusted it.
    const double window = std::trunc(rig.trigger->m_WindowLen.Value() * 2e9);
    QVERIFY(window > 1000);
    QCOMPARE(rig.Last("SetupTriggerBlocking").args, std::vector<double>({1, 2, window, 1}));
    // The limit is raised first, because the bag would not take 3 s otherwise. 3 * 2e9 = 6e9 is
    // more than the 4294967295 that 32 bits can hold.
    rig.trigger->m_WindowLen.SetMax(10.0);
    rig.trigger->m_WindowLen.SetValue(3.0); // 6e9 samples
    QCOMPARE(rig.trigger->m_WindowLen.Value(), 3.0);
    rig.script.calls.clear();
    rig.Setup();
    QVERIFY(rig.script.Calls("SetupTriggerBlocking").empty());
    QVERIFY(rig.Logged(QStringLiteral("3|ZYN|D3.ZYNNo1.ZYN_SetupTriggerBlocking|Window length out of range")));
    // Leaving out the one call does not stop the rest: the blocking is still armed once.
    QCOMPARE(rig.script.Calls("ArmTriggerBlocking").size(), size_t(1));
  }

  void TriggerModes_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("resync");
    QTest::addColumn<int>("mode");
    // The mode depends on both columns: with the resync flag Software goes from 1 to 24 and SYNC
    // from 9 to 19.
    QTest::newRow("software") << "Software" << false << 1;
    QTest::newRow("software resync") << "Software" << true << 24;
    QTest::newRow("TRIG") << "TRIG" << false << 2;
    QTest::newRow("channel") << "Channel" << false << 3;
    QTest::newRow("internal") << "Internal" << false << 4;
    QTest::newRow("SYNC") << "SYNC" << false << 9;
    QTest::newRow("SYNC resync") << "SYNC" << true << 19;
  }
  void TriggerModes() {
    QFETCH(QString, input);
    QFETCH(bool, resync);
    QFETCH(int, mode);
    Rig rig;
    rig.trigger->m_Input.SetValue(input);
    rig.trigger->m_ResyncToClockReference.SetValue(resync);
    QCOMPARE(rig.trigger->m_Input.ValueStr(false), input);
    rig.Setup();
    QCOMPARE(rig.Last("SetTriggerMode").args, std::vector<double>({double(mode)}));
    QCOMPARE(rig.driver->TriggerMode(), mode);

    // In modes 1 and 19 the driver triggers by itself at every poll that
    // finds records missing, and a time-out changes nothing.
    rig.driver->Arm();
    // Drops the calls of Setup and Arm, so the counts below come only from two polls and one
    // time-out.
    rig.script.calls.clear();
    TriggerTimeout timeout;
    // No record count was scripted, so both polls find records missing and return false.
    QVERIFY(!rig.driver->WaitForData(TrigStart, &timeout, true));
    QVERIFY(!rig.driver->WaitForData(TrigStart, &timeout, true));
    rig.driver->OnTriggerTimeout();
    // Mode 24 is not among these although its input is Software. For it, as for the external
    // modes, the polls trigger nothing and the time-out sends one mode change and one trigger.
    const bool self = mode == 1 || mode == 19;
    QCOMPARE(rig.script.Calls("SWTrig").size(), size_t(self ? 2 : 1));
    QCOMPARE(rig.script.Calls("SetTriggerMode").size(), size_t(self ? 0 : 1));
    QCOMPARE(rig.driver->SoftwareTriggerForced(), !self);
  }

  void Pretrigger_data() {
    QTest::addColumn<double>("delay"); // of the acquisition time
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("calls");
    // A tenth of 1000 samples is 100, rounded up to the next multiple of 32, which is 128. The
    // value not in use is sent first, as 0.
    QTest::newRow("pretrigger 100 to 128") << -0.1 << 32 << "SetTriggerDelay 0, SetPreTrigSamples 128";
    QTest::newRow("delay 100 to 128") << 0.1 << 32 << "SetPreTrigSamples 0, SetTriggerDelay 128";
    // 200 is already a multiple of 4 and goes out as it is.
    QTest::newRow("on the step") << -0.2 << 4 << "SetTriggerDelay 0, SetPreTrigSamples 200";
    // No multiple can be formed with a step of 0, so the setup must end in error instead of
    // dividing by it.
    QTest::newRow("step 0") << -0.1 << 0 << "error 1";
  }
  void Pretrigger() {
    QFETCH(double, delay);
    QFETCH(int, step);
    QFETCH(QString, calls);
    Rig rig;
    rig.Settle();
    // The delay is set as a fraction of the acquisition time, which spans 1000 samples here. The
    // check below makes sure the bag did not move it, as the expected counts depend on it.
    const double time = rig.horizontal->m_AcquisitionTime.Value();
    rig.horizontal->m_Delay.SetValue(delay * time);
    QVERIFY(std::fabs(rig.horizontal->m_Delay.Value() - delay * time) < 1e-12);
    rig.horizontal->m_DelayStep = step;
    rig.Setup();
    if (step == 0) {
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 1);
      QVERIFY(rig.script.Calls("MultiRecordSetup").empty());
      return;
    }
    QStringList seen;
    // Keeps the calls in the order they were made, so the comparison covers their order as well as
    // their values.
    for (const ClassicCall& c : rig.script.calls)
      if (c.name == "SetTriggerDelay" || c.name == "SetPreTrigSamples")
        seen << QString::fromStdString(c.name) + QLatin1Char(' ') + QString::number(c.args[0]);
    QCOMPARE(seen.join(QStringLiteral(", ")), calls);
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
  }

  void ClockSources() {
    Rig rig;
    CClock& clock = *rig.digitizer->m_pClock;
    clock.m_Reference.SetValue(QStringLiteral("Jitter Cleaner"));
    QCOMPARE(clock.m_Reference.ValueStr(false), QStringLiteral("Jitter Cleaner"));
    // The same input can give different sources: CREFI is 8 on interface 3 but 1 on interface 4.
    // For the other inputs the rows use interface 0.
    const struct {
      int interface;
      const char* input;
      int source;
    } rows[] = {{3, "CREFI", 8}, {0, "PXIe_100", 6}, {4, "CREFI", 1}, {0, "MTCA_B", 5}, {0, "PXIe_10", 3}};
    for (const auto& row : rows) {
      // The driver takes the interface from the trigger bag, so the test sets it there. It is a
      // plain number, not a property, and marks nothing as changed.
      rig.trigger->m_iInterface = row.interface;
      // Neighbouring rows have different inputs, so from the second row on this is a real change
      // and makes Setup send the clock source again. Keep that in mind when reordering the rows.
      clock.m_pInput->SetValue(QLatin1String(row.input));
      QCOMPARE(clock.m_pInput->ValueStr(false), QLatin1String(row.input));
      rig.script.calls.clear();
      rig.Setup();
      QCOMPARE(rig.Last("SetClockSource").args, std::vector<double>({double(row.source)}));
    }
    // An external reference: source 1, and its frequency in megahertz.
    clock.m_Reference.SetValue(QStringLiteral("External"));
    rig.script.calls.clear();
    rig.Setup();
    QCOMPARE(rig.Last("SetClockSource").args, std::vector<double>({1}));
    for (const ClassicCall& c : rig.script.Calls("SetExternalReferenceFrequency"))
      QCOMPARE(c.args, std::vector<double>({10}));
  }

  // The mask and hardware index of each enabled channel, and what the read
  // leaves in each result.
  void ReadAtEachHardwareIndex_data() {
    // Both text columns list channel numbers counted from 1, one digit each: "24" means the second
    // and the fourth.
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("inactive");
    QTest::addColumn<int>("mask");
    QTest::newRow("first only") << "1"
                                << "" << 1;
    // Second and fourth are bits 1 and 3: 2 + 8 = 10.
    QTest::newRow("second and fourth") << "24"
                                       << "" << 10;
    // An inactive channel takes up no hardware index, so the second channel moves to index 0 and
    // its mask is 1, not 2.
    QTest::newRow("first inactive") << "2"
                                    << "1" << 1;
    QTest::newRow("all") << "1234"
                         << "" << 15;
  }
  void ReadAtEachHardwareIndex() {
    QFETCH(QString, enabled);
    QFETCH(QString, inactive);
    QFETCH(int, mask);
    Rig rig;
    rig.horizontal->m_NumRecords.SetValue(2);
    for (int i = 0; i < 4; ++i) {
      const QString n = QString::number(i + 1);
      rig.Channel(i)->m_pEnable->SetValue(enabled.contains(n));
      if (inactive.contains(n))
        rig.Channel(i)->m_pActive->SetValue(0, true);
    }
    rig.Setup();
    QCOMPARE(rig.Last("MultiRecordSetChannelMask").args, std::vector<double>({double(mask)}));
    rig.Cycle();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqDataRead));
    const ClassicCall read = rig.Last("GetData");
    // 2000 is two records of 1000 samples, and the fifth number is the mask given at Setup, so the
    // read asks for the same channels.
    QCOMPARE(read.args, std::vector<double>({2000, 2, 0, 2, double(mask), 0, 1000, 0}));
    QCOMPARE(rig.script.Calls("MultiRecordClose").size(), size_t(1));
    // Counts the active channels, whether enabled or not: with "24" the fourth channel still has
    // index 3. Only inactive ones are skipped.
    int hw = 0;
    for (int i = 0; i < 4; ++i) {
      const bool active = !inactive.contains(QString::number(i + 1));
      const int index = active ? hw++ : -1;
      CShortResult* r = rig.Result(i);
      // Held for the rest of this round, as the samples must be read under the result's own lock.
      CReadLocker hold(&r->Lock());
      if (!enabled.contains(QString::number(i + 1))) {
        QCOMPARE(r->m_NumSamples.Value(), 0L); // no header for a disabled channel
        QCOMPARE(rig.driver->RecordCount(i), 0L);
        continue;
      }
      QCOMPARE(r->m_NumSamples.Value(), 1000L);
      QCOMPARE(r->m_NumRecords.Value(), 2);
      QCOMPARE(r->Samples().size(), size_t(2000));
      // Looks at seven places from 0 to 1998, on both sides of the border between the records at
      // 1000. The pattern depends on the hardware index, so data from the wrong channel would not
      // match.
      for (int64_t k = 0; k < 2000; k += 333)
        QCOMPARE(r->Samples()[size_t(k)], ClassicScript::Pattern(index, k));
      // 2000 samples of two bytes each.
      QCOMPARE(rig.driver->ByteCount(i), 4000L);
      QCOMPARE(rig.driver->RecordCount(i), 2L);
    }
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_GetData|Success=1, Value=2000")));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_MultiRecordClose|Success=1, Value=-1")));
  }

  // A result whose buffer holds less than the read is told takes no part.
  void ShortBufferLeavesTheRead() {
    Rig rig;
    rig.Setup();
    rig.Cycle();
    {
      // The lock is limited to this scope because the next cycle needs it to reach the result;
      // held any longer it would block the driver.
      CWriteLocker hold(&rig.Result(1)->Lock());
      // Ten samples are far fewer than the 1000 the read would deliver. The value 7 lets the last
      // check see any write into them.
      rig.Result(1)->Samples().assign(10, 7);
    }
    rig.Setup();
    rig.Cycle();
    // The second channel's bit is left out of the read: 15 - 2 = 13.
    QCOMPARE(rig.Last("GetData").args[4], 13.0);
    CReadLocker hold(&rig.Result(1)->Lock());
    QCOMPARE(rig.Result(1)->Samples(), std::vector<int16_t>(10, 7));
  }

  void RefusalsEndInError_data() {
    // The error word tells the stage: 1 for the setup, 2 for disarming and arming, 4 for the read
    // and its close.
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("error");
    QTest::newRow("multirecord setup") << "MultiRecordSetup" << 1;
    QTest::newRow("disarm") << "DisarmTrigger" << 2;
    QTest::newRow("arm") << "ArmTrigger" << 2;
    QTest::newRow("read") << "GetData" << 4;
    QTest::newRow("close") << "MultiRecordClose" << 4;
  }
  void RefusalsEndInError() {
    QFETCH(QString, call);
    QFETCH(int, error);
    Rig rig;
    // A scripted result of 0 means the board refuses this call. It is set before Setup, so the
    // first use already fails.
    rig.script.results[call.toStdString()] = 0;
    rig.Setup();
    // A refused setup ends the test here, since there is nothing loaded to arm.
    if (error == 1) {
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 1);
      return;
    }
    rig.driver->Arm();
    if (error == 2) {
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 2);
      QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_") + call +
                         QStringLiteral("|Success=0, Value=-1################")));
      return;
    }
    // Arms once more, polls successfully and reads, so the refusal can only come from the read or
    // its close.
    rig.Cycle();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
    QCOMPARE(rig.driver->ErrorStateWord(), 4);
    // A failed read is not closed; its records count, its bytes do not.
    QCOMPARE(rig.script.Calls("MultiRecordClose").size(), size_t(call == "GetData" ? 0 : 1));
    // This line is expected in both rows: after a failed read the close is logged as failed even
    // though it was never called.
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_MultiRecordClose|Success=0, Value=-1################")));
    QCOMPARE(rig.driver->RecordCount(0), 1L);
    QCOMPARE(rig.driver->ByteCount(0), 0L);
  }

  void AutoTimeoutForcesTheSoftwareTrigger() {
    Rig rig;
    // The record count also decides when the polls below are done: 3 of 10 is not enough, 10 is.
    rig.horizontal->m_NumRecords.SetValue(10);
    rig.horizontal->m_AcquisitionTime.SetValue(1e-3);
    QVERIFY(std::fabs(rig.horizontal->m_AcquisitionTime.Value() - 1e-3) < 1e-12);
    rig.trigger->m_Input.SetValue(QStringLiteral("TRIG"));
    rig.Setup();
    QCOMPARE(rig.driver->TriggerMode(), 2);
    rig.driver->Arm();
    rig.script.calls.clear();
    TriggerTimeout timeout;
    // The first poll in this mode starts the wait and arms the time-out without triggering
    // anything yet.
    QVERIFY(!rig.driver->WaitForData(TrigAuto, &timeout, true));
    QVERIFY(timeout.m_TimeoutArmed && timeout.m_WaitStarted);
    QCOMPARE(timeout.m_Timeout, int64_t(210));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_GetAcquiredRecords|Success=0, Value=0################")));
    // Some records came after all: the time-out changes nothing.
    rig.script.acquired = {4};
    // Asks the board again before acting. Four records are there by now, so neither the mode nor a
    // trigger is sent.
    rig.driver->OnTriggerTimeout();
    QVERIFY(!rig.driver->SoftwareTriggerForced());
    QVERIFY(rig.script.calls.empty());
    // Answers for the next three questions: 0 lets the time-out force the trigger, 3 keeps the
    // first poll waiting, and 10 completes the second.
    rig.script.acquired = {0, 3, 10};
    rig.driver->OnTriggerTimeout();
    QVERIFY(rig.driver->SoftwareTriggerForced());
    QCOMPARE(rig.script.Names(), Names({"SetTriggerMode", "SWTrig"}));
    QCOMPARE(rig.Last("SetTriggerMode").args, std::vector<double>({1}));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D3.ZYNNo1.ZYN_SWTrig Timeout|Success=1, Value=-1")));
    // While the trigger is forced, a poll that finds records missing triggers again, which makes
    // the second SWTrig.
    QVERIFY(!rig.driver->WaitForData(TrigAuto, &timeout, true));
    QCOMPARE(rig.script.Calls("SWTrig").size(), size_t(2));
    QVERIFY(rig.driver->WaitForData(TrigAuto, &timeout, true));
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqTriggered));
    // The poll that finds all records puts the TRIG mode back, and it sends no further trigger.
    QCOMPARE(rig.Last("SetTriggerMode").args, std::vector<double>({2})); // restored
    QCOMPARE(rig.script.Calls("SWTrig").size(), size_t(2));
    // Done stays done; the next Setup clears the forced trigger.
    QVERIFY(rig.driver->WaitForData(TrigAuto, &timeout, true));
    rig.Setup();
    QVERIFY(!rig.driver->SoftwareTriggerForced());
  }

  // Single again while waiting: the next poll arms a zero time-out.
  void RepeatedSingleForcesATrigger() {
    Rig rig;
    rig.trigger->m_Input.SetValue(QStringLiteral("TRIG"));
    // The request flag carries the repeated Single into the driver; it takes effect only at the
    // next poll after arming.
    rig.Setup(true);
    rig.driver->Arm();
    TriggerTimeout timeout;
    QVERIFY(!rig.driver->WaitForData(TrigSingle, &timeout, true));
    QVERIFY(timeout.m_TimeoutArmed && timeout.m_WaitStarted);
    QCOMPARE(timeout.m_Timeout, int64_t(0));
    // With a time-out of 0 this is due at once. The board still reports no records, so the
    // software trigger is forced.
    rig.driver->OnTriggerTimeout();
    QVERIFY(rig.driver->SoftwareTriggerForced());
  }
};

QTEST_MAIN(DriverAHwTest)
#include "driver_a_hw_test.moc"
