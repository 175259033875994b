// The averaging driver's hardware branch through the real device library: a
// scripted board records the averaging calls, keeps the lent records in
// queues as the library does and fills them with known sums, and the driver
// runs on the ZYN21AC bag of the shipped hierarchy.
#include "ClassicDevice.h"
#include "LogTree.h"
#include "ShippedProgram.h"

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHorizontal.h>
#include <acquisition/CZYNWorker.h>
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerMVR.h>

#include "FakeUsb.h"
#include "SimClock.h"

#include <algorithm>

using ondreltest::ClassicScript;

namespace {

// Like a bench for one driver: fake board and script, the shipped program that owns the digitizer,
// and a second acquisition whose worker supplies the control unit. Tests set properties or script
// answers, call SetupAndArm(), queue averaged records and poll. driver and side are owned raw
// pointers, digitizer is not.
struct Rig {
  explicit Rig(int model = 0) : program(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    pcie->AddBoard(zyntest::profiles::Zyn5Pcie());
    side = new CAcquisition(nullptr, false);
    tree.Root().InsertObject(side, -1);
    int version = 99;
    side->Worker()->OnInitZYNApi(&version);
    side->Worker()->OnFindDevice();
    digitizer = dynamic_cast<CDigitizer*>(program.Root().GetObject(QStringLiteral("Acquisition.Digitizer5")));
    QVERIFY(digitizer && side->Worker()->Descriptors().size() == 1);
    QCOMPARE(digitizer->Model(), 5);
    // The shipped value 5 is checked first, then replaced if a test asks for another model. The
    // driver is built last, so it already meets the final model.
    if (model != 0)
      digitizer->m_iModel = model;
    digitizer->m_ZynNumber.SetValue(1, true);
    // The defaults the tests count on: 64 samples, two records and eight accumulations per record.
    digitizer->m_pHorizontal->m_NumSamples.SetValue(kLength);
    digitizer->m_pHorizontal->m_NumRecords.SetValue(2);
    digitizer->m_pHorizontal->m_NumAccumulations.SetValue(8);
    NewDriver();
  }
  // The driver goes before side, whose worker supplied its control unit, and both leave the log
  // tree before they are deleted.
  ~Rig() { DeleteDriver(); tree.Root().RemoveObject(side); delete side; }
  void NewDriver() {
    driver = new CZYNDigitizerMVR(digitizer);
    tree.Root().InsertObject(driver, -1);
    driver->SetControlUnit(side->Worker()->ControlUnit());
    driver->SetHardware(true);
  }
  // Does nothing on a second call, because the pointer is cleared. A test may therefore destroy
  // the driver early and leave the rest to the destructor.
  void DeleteDriver() {
    if (driver == nullptr)
      return;
    tree.Root().RemoveObject(driver);
    delete driver;
    driver = nullptr;
  }
  // Takes the channel index from 0, whereas the script and Queue() number the channels from 1:
  // Queue(1, ...) ends up in Result(0).
  CShortResult* Result(int ch) {
    return dynamic_cast<CShortResult*>(digitizer->m_vecChannel[size_t(ch)]->GetObject(QStringLiteral("Result")));
  }
  void Setup() {
    bool wait = false, period = false;
    driver->ReadCommonSettings();
    driver->Setup(&wait, false, &period);
  }
  // If Setup fails, QCOMPARE returns from this helper and the driver is not armed.
  void SetupAndArm() {
    Setup();
    QCOMPARE(driver->AcqStateWord(), int(AcqSetupLoaded));
    driver->Arm();
  }
  // Returns how many polls came back unfinished before the first finished one: 0 if the first was
  // done, bound if none was.
  int Poll(int bound) {
    int polls = 0;
    TriggerTimeout timeout;
    while (polls < bound && !driver->WaitForData(TrigSingle, &timeout, true))
      ++polls;
    return polls;
  }
  // Adds one averaged record to what the board will deliver. Sample i carries sum + step * i, so
  // the default step of 0 gives a flat record. The default of 8 accumulations matches the
  // digitizer's setting.
  void Queue(unsigned channel, int32_t sum, uint32_t accumulated = 8, uint32_t status = 0, int32_t step = 0) {
    ClassicScript::Averaged a;
    a.channel = channel;
    a.sum = sum;
    a.step = step;
    a.accumulated = accumulated;
    a.status = status;
    script.averaged.push_back(a);
  }
  size_t Count(const char* name) { return script.Calls(name).size(); }

  static constexpr int64_t kLength = 64;
  zyntest::ScopedSimClock clock;
  zyntest::ScopedFakePCIeDriver pcie;
  zyntest::ScopedFakeUsb usb;
  ClassicScript script;
  // Needs script to be declared above it, as it takes its address: script is built earlier and
  // destroyed later.
  ondreltest::ScopedClassicDevice device{&script};
  ShippedProgram program;
  LogTree tree;
  CAcquisition* side = nullptr;
  CDigitizer* digitizer = nullptr;
  CZYNDigitizerMVR* driver = nullptr;
};

using Names = std::vector<std::string>;
// Keeps the transfer buffer call and the names that begin with MVR; rfind with position 0 matches
// only at the start. Parameter sets and other calls of Setup drop out, so the order can be
// compared exactly.
Names AveragingSetupCalls(const ClassicScript& script) {
  Names out;
  for (const std::string& n : script.Names())
    if (n == "SetTransferBuffers" || n.rfind("MVR", 0) == 0)
      out.push_back(n);
  return out;
}

} // namespace

class DriverMvrHwTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { RedirectTraceFolder(); }

  // adjusted is the board's answer for the record length: 72 is taken over, 0 fails Setup, and -1
  // leaves the 64 asked for. transfer is the answer to SetTransferBuffers: a 0 fails the ZYN5DC
  // but not the ZYN21.
  void SetupByModel_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("adjusted");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("length");
    const Names zyn21 = {"SetTransferBuffers", "MVRSetWFABufferFormat", "MVRSetWFAPartitionBoundariesDefault",
                         "MVRGetWFAPartitionBoundaries", "MVRGetAdjustedRecordLength",
                         "MVRGetDeviceNofAccumulations"};
    QTest::newRow("ZYN21AC adjusts upwards") << 5 << 72 << 1 << int(AcqSetupLoaded) << 72;
    QTest::newRow("ZYN21DC") << 6 << -1 << 1 << int(AcqSetupLoaded) << 64;
    QTest::newRow("ZYN21 no length") << 5 << 0 << 1 << int(AcqError) << 64;
    QTest::newRow("ZYN21 transfer refusal is not its verdict") << 5 << -1 << 0 << int(AcqSetupLoaded) << 64;
    QTest::newRow("ZYN19DC") << 4 << -1 << 1 << int(AcqSetupLoaded) << 64;
    QTest::newRow("ZYN5DC") << 1 << -1 << 1 << int(AcqSetupLoaded) << 64;
    QTest::newRow("ZYN5DC transfer refused") << 1 << -1 << 0 << int(AcqError) << 64;
  }
  void SetupByModel() {
    QFETCH(int, model);
    QFETCH(int, adjusted);
    QFETCH(int, transfer);
    QFETCH(int, state);
    QFETCH(int, length);
    Rig rig(model);
    rig.script.adjustedLength = adjusted;
    rig.script.results["SetTransferBuffers"] = transfer;
    rig.Setup();
    QCOMPARE(rig.driver->AcqStateWord(), state);
    if (state == int(AcqError))
      QCOMPARE(rig.driver->ErrorStateWord(), 1);
    else
      QCOMPARE(rig.driver->RecordLength(), int64_t(length));
    QCOMPARE(rig.script.Calls("SetTransferBuffers")[0].args, (std::vector<double>{8, 1048576}));
    // The expected list grows with the model: one call for model 1, two for model 4, six for 5 and
    // 6. It does not depend on the state, so even the row whose length answer is 0 must go through
    // to the last call.
    Names want = {"SetTransferBuffers"};
    // The struct format on every Gen7 class, the rest on the ZYN21 only.
    if (model >= 4)
      want.push_back("MVRSetWFABufferFormat");
    if (model >= 5) {
      want.insert(want.end(), {"MVRSetWFAPartitionBoundariesDefault", "MVRGetWFAPartitionBoundaries",
                               "MVRGetAdjustedRecordLength", "MVRGetDeviceNofAccumulations"});
      QCOMPARE(rig.script.Calls("MVRGetAdjustedRecordLength")[0].args, (std::vector<double>{64, 1}));
    }
    QCOMPARE(AveragingSetupCalls(rig.script), want);
    if (model >= 4)
      QCOMPARE(rig.script.Calls("MVRSetWFABufferFormat")[0].args, (std::vector<double>{1}));
  }

  // The set-up carries the digitizer's 64 samples, 8 accumulations and 2 records. The number of
  // lent buffers does not follow the record count: ten are queued for each of the two channels
  // although only two records are wanted.
  void ArmLendsTenRecordsPerChannel() {
    Rig rig;
    rig.SetupAndArm();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqArmed));
    const auto setup = rig.script.Calls("MVRSetupWFA");
    QCOMPARE(setup.size(), size_t(1));
    QCOMPARE(setup[0].args, (std::vector<double>{64, 0, 0, 8, 2}));
    QCOMPARE(rig.script.queued[1].size(), size_t(10));
    QCOMPARE(rig.script.queued[2].size(), size_t(10));
    const auto start = rig.script.Calls("MVRStartWFA");
    QCOMPARE(start.size(), size_t(1));
    QCOMPARE(start[0].args, (std::vector<double>{0, 3, 0}));
    QCOMPARE(rig.Count("ResetTimestamp"), size_t(1));
  }

  void ArmRefusals() {
    {
      // Records freed at the last Stop stay queued after a refused set-up:
      // none may be lent behind them.
      Rig rig;
      rig.script.results["MVRSetupWFA"] = 0;
      rig.SetupAndArm();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 2);
      // Lending and starting both come after the set-up call, so a refusal there must leave both
      // counts at zero.
      QCOMPARE(rig.Count("MVRRegisterWFABuffer"), size_t(0));
      QCOMPARE(rig.Count("MVRStartWFA"), size_t(0));
    }
    {
      // A refused start ends in the same state and error word as a refused set-up.
      Rig rig;
      rig.script.results["MVRStartWFA"] = 0;
      rig.SetupAndArm();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 2);
    }
  }

  void AveragedRecordsBecomeSamples() {
    Rig rig;
    rig.SetupAndArm();
    // Record 0 of A: 1000 over 8 is 500; record 1: negative sums truncate
    // toward zero. B's second record accumulated nothing: left, yet counted.
    rig.Queue(1, 1000, 8, 0, 8);
    rig.Queue(2, 40, 8);
    QVERIFY(!rig.driver->WaitForData(TrigSingle, nullptr, true));
    std::vector<int16_t> before;
    {
      // Keeps a copy of B's whole buffer after its first record, 40 * 4 / 8 = 20, to prove later
      // that the second one changed nothing. The inner block ends the read lock before the driver
      // polls again.
      CReadLocker hold(&rig.Result(1)->Lock());
      before = rig.Result(1)->Samples();
      QVERIFY(before.size() >= size_t(2 * Rig::kLength));
      QCOMPARE(before[0], int16_t(20));
    }
    // -1001 * 4 / 8 is -500.5, which becomes -500; rounding down would give -501.
    rig.Queue(1, -1001, 8);
    // A is complete, B still averaging: not done.
    QCOMPARE(rig.Poll(3), 3);
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqArmed));
    {
      CShortResult* a = rig.Result(0);
      CReadLocker hold(&a->Lock());
      QVERIFY(a->Samples().size() >= size_t(2 * Rig::kLength));
      for (int64_t i = 0; i < Rig::kLength; ++i) {
        QCOMPARE(a->Samples()[size_t(i)], int16_t((1000 + 8 * i) * 4 / 8));
        QCOMPARE(a->Samples()[size_t(Rig::kLength + i)], int16_t(-500));
      }
    }
    // With zero accumulations there is nothing to divide by, so no sample is written. The record
    // still counts as B's second, and the very next poll is done.
    rig.Queue(2, 36, 0);
    QCOMPARE(rig.Poll(3), 0);
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqTriggered));
    {
      CReadLocker hold(&rig.Result(1)->Lock());
      QCOMPARE(rig.Result(1)->Samples(), before);
    }
    // Every record went back to the firmware within its poll.
    QCOMPARE(rig.script.queued[1].size(), size_t(10));
    QCOMPARE(rig.script.queued[2].size(), size_t(10));
    rig.driver->GetMultiRecordDataFromHW();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqDataRead));
    // Reading ends the averaging, and no call follows the stop. The counter below would show a
    // record written by the board after that.
    QCOMPARE(rig.script.Names().back(), std::string("MVRStopWFA"));
    QCOMPARE(rig.script.writesWhileStopped, 0);
  }

  void RecordsPastTheResultAreNotWritten() {
    Rig rig;
    // Replaces the Rig's two records and has to come before Setup, which sizes the result: one
    // record of 64 samples.
    rig.digitizer->m_pHorizontal->m_NumRecords.SetValue(1);
    rig.SetupAndArm();
    // The result holds one record; A's second arrives while B is still
    // averaging: it counts, and nothing is written past the buffer.
    rig.Queue(1, 80);
    QVERIFY(!rig.driver->WaitForData(TrigSingle, nullptr, true));
    // This record would give 80 per sample. The result must keep its 40 from the first record and
    // its size of 64, so the surplus neither overwrites nor extends it.
    rig.Queue(1, 160);
    QVERIFY(!rig.driver->WaitForData(TrigSingle, nullptr, true));
    rig.Queue(2, 80);
    // A has delivered two records by now, but the cycle ends only with B's first: every channel
    // needs its own count.
    QVERIFY(rig.driver->WaitForData(TrigSingle, nullptr, true));
    CReadLocker hold(&rig.Result(0)->Lock());
    QCOMPARE(rig.Result(0)->Samples().size(), size_t(Rig::kLength));
    QCOMPARE(rig.Result(0)->Samples()[0], int16_t(40));
    QCOMPARE(rig.Result(0)->Samples()[size_t(Rig::kLength - 1)], int16_t(40));
  }

  // Each row hands the wait a mark in place of a record. Negative marks and a stray positive value
  // must end the same way on all three model classes.
  void FailedWaitsAndOverflow_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<qlonglong>("mark");
    QTest::newRow("overflow mark ZYN21") << 5 << qlonglong(-1);
    QTest::newRow("thread mark ZYN21") << 5 << qlonglong(-2);
    QTest::newRow("other value ZYN19DC") << 4 << qlonglong(7);
    QTest::newRow("thread mark ZYN5DC") << 1 << qlonglong(-2);
  }
  void FailedWaitsAndOverflow() {
    QFETCH(int, model);
    QFETCH(qlonglong, mark);
    Rig rig(model);
    rig.SetupAndArm();
    ClassicScript::Averaged a;
    a.mark = intptr_t(mark);
    rig.script.averaged.push_back(a);
    // A single poll has to do the whole clean-up: report failure, set error word 3, stop the
    // averaging once and wait once for its completion.
    QVERIFY(!rig.driver->WaitForData(TrigSingle, nullptr, true));
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
    QCOMPARE(rig.driver->ErrorStateWord(), 3);
    QCOMPARE(rig.Count("MVRStopWFA"), size_t(1));
    QCOMPARE(rig.Count("MVRWaitForWFACompletion"), size_t(1));
    // The mark was not taken for a record: nothing was lent again.
    QCOMPARE(rig.Count("MVRRegisterWFABuffer"), size_t(20));
  }

  void StreamOverflowStopsAndGoesOn() {
    Rig rig;
    rig.SetupAndArm();
    // This status word reports the overflow. Unlike a failed wait it is no error: the averaging is
    // stopped once, but the state stays armed and the same poll still asks channel 2.
    rig.script.wfaStatus[2] = 1;
    rig.Queue(1, 8);
    rig.driver->WaitForData(TrigSingle, nullptr, true);
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqArmed));
    QCOMPARE(rig.Count("MVRStopWFA"), size_t(1));
    // The poll went on to channel 2.
    QCOMPARE(rig.script.Calls("MVRWaitForWFABuffer").back().args, (std::vector<double>{2, 10}));
  }

  void StopFreesAndReports() {
    {
      Rig rig;
      rig.SetupAndArm();
      // Set after Arm so that only Stop() meets the refusal, which it reports as error word 5.
      rig.script.results["MVRStopWFA"] = 0;
      rig.driver->Stop();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 5);
    }
    {
      // Destroyed while the firmware holds its records: the averaging is
      // stopped before they are freed.
      Rig rig;
      rig.SetupAndArm();
      QCOMPARE(rig.Count("MVRStopWFA"), size_t(0));
      // The count goes from 0 to 1 across this call, so the stop comes from the destructor alone.
      // The Rig's own clean-up then finds a null pointer and skips the driver.
      rig.DeleteDriver();
      QCOMPARE(rig.Count("MVRStopWFA"), size_t(1));
      QVERIFY(!rig.script.averaging);
    }
  }

  // Model 1 reads the status as bits and joins the texts with commas: 0xE0000001 has bits 31, 30,
  // 29 and 0 set and gives four. The ZYN21 models look up the whole value: 2 has a text, but 3
  // gives an empty one. The ZYN19DC row expects none.
  void StatusTexts_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<uint>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("ZYN5DC bits 30 and 0") << 1 << uint(0x40000001u) << "Records discarded,Hardware overflow";
    QTest::newRow("ZYN5DC all") << 1 << uint(0xE0000001u)
                                << "Queue starving,Records discarded,Collection thread not running,Hardware overflow";
    QTest::newRow("ZYN5DC none") << 1 << 0u << "";
    QTest::newRow("ZYN21 one") << 5 << 2048u << "Host accumulation overflow";
    QTest::newRow("ZYN21DC fast") << 6 << 2u << "Input FIFO overflow(fast)";
    QTest::newRow("ZYN21 two bits") << 5 << 3u << "";
    QTest::newRow("ZYN21 zero") << 5 << 0u << "";
    QTest::newRow("ZYN19DC") << 4 << 1u << "";
  }
  void StatusTexts() {
    QFETCH(int, model);
    QFETCH(uint, status);
    QFETCH(QString, text);
    QCOMPARE(CZYNDigitizerMVR::WfaStatusText(model, status), text);
  }

  void StatusWritesTheWords() {
    Rig rig;
    rig.SetupAndArm();
    // The status words land in separate fields: word 0 is the progress, word 1 the records
    // collected and word 3 the status value that becomes text.
    rig.script.wfaStatus[0] = 40;
    rig.script.wfaStatus[1] = 123;
    rig.script.wfaStatus[3] = 32;
    // 0x105 leaves 0x05 in the low byte, two bits and so two texts. Channel 2 delivers nothing,
    // and its status stays empty.
    rig.Queue(1, 8, 8, 0x105); // only the low byte counts
    rig.driver->WaitForData(TrigSingle, nullptr, true);
    rig.driver->Status(false);
    QCOMPARE(rig.digitizer->GetInt(QStringLiteral("FWMVR Wfa progress percent")), 40);
    QCOMPARE(rig.digitizer->GetInt(QStringLiteral("FWMVR Wfa records collected")), 123);
    QCOMPARE(rig.digitizer->GetString(QStringLiteral("FWMVR Wfa status")), QStringLiteral("RAM collision"));
    QCOMPARE(rig.Result(0)->m_Status.Value(), QStringLiteral("Record lost,Data lost"));
    QCOMPARE(rig.Result(1)->m_Status.Value(), QString());
    // Busy result: skipped, the next tick writes it.
    rig.script.averaged.clear();
    rig.Queue(1, 8, 8, 8);
    rig.driver->WaitForData(TrigSingle, nullptr, true);
    {
      // Status() runs in the very thread that holds the write lock, so it must give up on this
      // result and not wait for it. The old text stays, and the new one must not be lost: the call
      // after the block writes it.
      CWriteLocker hold(&rig.Result(0)->Lock());
      rig.driver->Status(false);
    }
    QCOMPARE(rig.Result(0)->m_Status.Value(), QStringLiteral("Record lost,Data lost"));
    rig.driver->Status(false);
    QCOMPARE(rig.Result(0)->m_Status.Value(), QStringLiteral("Overflow"));
  }
};

QTEST_MAIN(DriverMvrHwTest)
#include "driver_mvr_hw_test.moc"
