// The parameter-interface driver's hardware branch through the real device
// library: a scripted board behind the simulated PCIe driver answers the
// parameter sets, start, stop, software triggers and the record buffers,
// and the driver runs on the ZYN43 bag of the shipped hierarchy.
#include "LogTree.h"
#include "ShippedProgram.h"

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHorizontal.h>
#include <acquisition/CZYNWorker.h>
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerB.h>

#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "SimClock.h"
#include "TransportDevice.h"
#include "ZYNDeviceFactory.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <thread>

namespace {

// What a test tells the board to answer and what the board notes in return. A test sets the
// results and queues records before it calls the driver, then reads the counts and copied sets
// afterwards. Rig owns the one instance and the board reaches it through g_Script.
struct Script {
  // A set that succeeds answers with the size of its structure. A test puts -1 here to have the
  // set refused.
  int topResult = int(sizeof(ZYNParameters));
  int clockResult = int(sizeof(ZYNClockSystemParameters));
  int startResult = 0;
  int starts = 0, stops = 0, swtrigs = 0;
  std::vector<ZYNParameters> tops; // every top-level set handed over
  struct Record {
    int channel;
    std::vector<int16_t> data;
  };
  // Taken from the front, one per WaitForRecordBuffer call, so records arrive in the order they
  // were pushed. Whatever is left shows how many the driver never asked for.
  std::deque<Record> records;
  // Channel numbers in the order their buffers came back, including numbers outside the board's
  // two channels.
  std::vector<int> returned;
};
// The library creates the board through a hook that passes nothing but the transport, so the
// script has to come by this global. It is valid from Rig's constructor to the end of its
// destructor, which allows one Rig at a time.
Script* g_Script = nullptr;

// Stands in for the device: the overridden calls answer from the script or with fixed values and
// never wait.
class ScriptedBoard : public zyntest::TransportDevice {
public:
  using TransportDevice::TransportDevice;
  // Each known id gets a structure cleared to zero with its id set, and the return value is its
  // size in bytes. A null pointer or another id gives -1.
  int InitializeParameters(ZYNParameterId id, void* p) override {
    if (p == nullptr)
      return -1;
    if (id == ZYN_PARAMETER_ID_CONSTANT) {
      auto* c = static_cast<ZYNConstantParameters*>(p);
      std::memset(c, 0, sizeof *c);
      c->id = id;
      // Two channels, numbered 0 and 1, so the record that a test below queues for channel 7
      // belongs to none of them.
      c->nof_channels = 2;
      std::strcpy(c->serial_number, "SPD-04301");
      std::strcpy(c->product_name, "ZYN43");
      std::strcpy(c->product_options, "-2CH");
      return int(sizeof *c);
    }
    if (id == ZYN_PARAMETER_ID_TOP) {
      auto* t = static_cast<ZYNParameters*>(p);
      std::memset(t, 0, sizeof *t);
      t->id = id;
      return int(sizeof *t);
    }
    if (id == ZYN_PARAMETER_ID_CLOCK_SYSTEM) {
      auto* c = static_cast<ZYNClockSystemParameters*>(p);
      std::memset(c, 0, sizeof *c);
      c->id = id;
      c->sampling_frequency = 2.5e9;
      return int(sizeof *c);
    }
    return -1;
  }
  int SetParameters(void* p) override {
    // The id is the first member of these structures, so it can be read before the type is known.
    // Anything that is not a clock set is treated as the full ZYNParameters.
    const ZYNParameterId id = *static_cast<ZYNParameterId*>(p);
    if (id == ZYN_PARAMETER_ID_CLOCK_SYSTEM)
      return g_Script->clockResult;
    // Copied before the result is given, so a refused top set is in the list too. Clock sets are
    // not kept.
    g_Script->tops.push_back(*static_cast<ZYNParameters*>(p));
    return g_Script->topResult;
  }
  int StartDataAcquisition() override {
    ++g_Script->starts;
    return g_Script->startResult;
  }
  int StopDataAcquisition() override {
    ++g_Script->stops;
    return 0;
  }
  int SWTrig() override {
    ++g_Script->swtrigs;
    return 0;
  }
  // Hands out the next queued record, or -2 at once when there is none; the wait time is ignored.
  // The return value is the record's size in bytes.
  int64_t WaitForRecordBuffer(int* channel, void** record, int, ZYNDataReadoutStatus*) override {
    if (g_Script->records.empty())
      return -2; // nothing within the wait
    // The record is kept in a member because the caller gets pointers into it. They hold until the
    // next successful call overwrites it, so the driver has to copy the samples before it polls
    // again.
    m_Current = g_Script->records.front();
    g_Script->records.pop_front();
    m_Record.data = m_Current.data.data();
    // Two bytes per sample: 1008 samples give 2016.
    m_Record.size = int64_t(m_Current.data.size() * 2);
    *channel = m_Current.channel;
    *record = &m_Record;
    return m_Record.size;
  }
  int ReturnRecordBuffer(int channel, void*) override {
    g_Script->returned.push_back(channel);
    return 0;
  }
  int GetStatus(ZYNStatusId, void*) override { return 8; }

private:
  Script::Record m_Current;
  ZYNGen4Record m_Record{};
};

// The shipped program, one scripted ZYN43 opened by a control unit of its
// own, and a driver on the program's Digitizer1 logging into a tree.
struct Rig {
  // The order matters: the script, the fake board and the class hook have to be in place before
  // OnFindDevice creates the device, and the driver comes last because it takes the control unit
  // that the search has filled.
  Rig() : program(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    // Set before anything can reach the board, whose set, start, stop, trigger and record calls
    // use the pointer without a check.
    g_Script = &script;
    pcie->AddBoard(zyntest::profiles::Zyn43Pcie());
    zyn::SetDeviceClassHook([](unsigned int, HWIF* transport) -> ZYN* {
      auto* d = new ScriptedBoard(transport);
      d->setup_status = 1;
      return d;
    });
    side = new CAcquisition(nullptr, false);
    tree.Root().InsertObject(side, -1);
    int version = 99;
    side->Worker()->OnInitZYNApi(&version);
    side->Worker()->OnFindDevice();
    digitizer = dynamic_cast<CDigitizer*>(program.Root().GetObject(QStringLiteral("Acquisition.Digitizer1")));
    QVERIFY(digitizer && side->Worker()->Descriptors().size() == 1);
    driver = NewDriver();
  }
  // Takes things down in reverse: the driver goes before the acquisition whose control unit it
  // uses, and both leave the tree before they are deleted, so the tree keeps no pointer to them.
  // The script pointer is cleared last, so that a call to the board during the teardown still
  // finds it.
  ~Rig() {
    tree.Root().RemoveObject(driver);
    delete driver;
    tree.Root().RemoveObject(side);
    delete side;
    zyn::SetDeviceClassHook(nullptr);
    g_Script = nullptr;
  }
  // Also builds the second driver in the nine-channel refusal. The driver joins the tree first, so
  // what it logs from then on can be found by Logged, and it is switched to the hardware branch at
  // the end.
  CZYNDigitizerB* NewDriver() {
    auto* d = new CZYNDigitizerB(digitizer);
    tree.Root().InsertObject(d, -1);
    d->SetControlUnit(side->Worker()->ControlUnit());
    d->ReadCommonSettings();
    d->SetHardware(true);
    return d;
  }
  CChannel* Channel(int i) { return digitizer->m_vecChannel[size_t(i)]; }
  CHorizontal* Horizontal(int i) {
    return dynamic_cast<CHorizontal*>(Channel(i)->GetObject(QStringLiteral("Horizontal")));
  }
  CShortResult* Result(int i) { return dynamic_cast<CShortResult*>(Channel(i)->GetObject(QStringLiteral("Result"))); }
  // Reads the common settings again first, so that bag changes made since the last call count.
  // wait starts as true, so the check proves that the driver cleared it, which it must do even
  // when the setup ends in an error. request stands for a repeated Single.
  void Setup(bool request = false) {
    bool wait = true, period = false;
    driver->ReadCommonSettings();
    driver->Setup(&wait, request, &period);
    QVERIFY(!wait);
  }
  // Compares the whole line, level and group included, so a changed value or title makes the
  // lookup fail.
  bool Logged(const QString& line) { return tree.LinesOf(QStringLiteral("ZYN")).contains(line); }

  // Members are destroyed in reverse order, so the simulated clock and the fake buses, declared
  // first, outlive the program and the tree that may use them.
  zyntest::ScopedSimClock clock;
  zyntest::ScopedFakePCIeDriver pcie;
  zyntest::ScopedFakeUsb usb;
  ShippedProgram program;
  LogTree tree;
  Script script;
  CAcquisition* side = nullptr;
  CDigitizer* digitizer = nullptr;
  CZYNDigitizerB* driver = nullptr;
};

// Samples count up by one from first, cut to 16 bits. The first sample tells which record arrived
// and the last one that it was copied to its end: 1008 samples from 100 run to 1107.
std::vector<int16_t> Ramp(int64_t n, int16_t first) {
  std::vector<int16_t> v{};
  v.resize(size_t(n));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = int16_t(first + int(i));
  return v;
}

} // namespace

// Each test builds its own Rig, so no setting, count or log line carries over. The tests call
// Setup, Arm, WaitForData and GetMultiRecordDataFromHW themselves, in the order the worker needs,
// with one poll taking at most one record.
class DriverBHwTest : public QObject {
  Q_OBJECT
private slots:
  // Qt Test runs this once before the first test, so the trace folder is redirected before a Rig
  // brings up the library.
  void initTestCase() { RedirectTraceFolder(); }

  void SetupHandsTheBagsToTheLibrary() {
    Rig rig;
    CHorizontal* h = rig.Horizontal(0);
    // A quarter of the maximum should give a skip factor of 4. The rate is read back and used
    // below, in case the bag keeps a slightly different value.
    h->m_SamplingRate.SetValue(h->m_SamplingRate.Max() / 4);
    const double rate = h->m_SamplingRate.Value();
    QVERIFY(rate > 0.0);
    h->m_NumSamples.SetValue(1008L);
    const int64_t samples = h->m_NumSamples.Value();
    // A delay off the step moves up to the next multiple.
    const int step = h->m_DelayStep;
    // With a step of 1 every offset would be a multiple and the rounding would go untested.
    QVERIFY(step > 1);
    // One sample past a multiple: with a step of 8 this is 25 samples, and 25 % 8 = 1 adds 7 to
    // give 32.
    h->m_Delay.SetValue((step * 3 + 1) / rate);
    // Worked out from the values the bags kept rather than from step * 3 + 1, because the cast
    // truncates: a result just under 25 becomes 24, which is already a multiple of 8 and stays.
    const double x = h->m_Delay.Value() / h->m_AcquisitionTime.Value() * double(samples);
    int64_t offset = int64_t(int32_t(x));
    if (offset % step)
      offset += step - offset % step;
    h->m_NumRecords.SetValue(3);
    rig.Channel(0)->Set(QStringLiteral("Trigger.Event selection"), QStringLiteral("TRIG"));
    rig.Channel(1)->Set(QStringLiteral("Trigger.Event selection"), QStringLiteral("Software"));
    rig.Channel(1)->Set(QStringLiteral("Enable"), 0);
    rig.Setup();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    QCOMPARE(rig.script.tops.size(), size_t(1));
    const ZYNParameters& p = rig.script.tops.back();
    QCOMPARE(p.signal_processing.sample_skip.channel[0].skip_factor, int64_t(h->m_SamplingRate.Max() / rate));
    const ZYNDataAcquisitionParametersChannel& a = p.acquisition.channel[0];
    QCOMPARE(a.horizontal_offset, offset);
    QCOMPARE(a.record_length, samples);
    QCOMPARE(a.nof_records, int64_t(3));
    QCOMPARE(a.trigger_source, ZYN_EVENT_SOURCE_TRIG);
    QCOMPARE(p.transfer.channel[0].nof_buffers, int64_t(4));
    QCOMPARE(p.transfer.channel[0].record_size, samples * 2);
    // One buffer holds all records of the channel: with 1008 samples that is 2016 bytes a record
    // and 6048 for three, with 64 * 3 = 192 bytes of metadata.
    QCOMPARE(p.transfer.channel[0].record_buffer_size, samples * 2 * 3);
    QCOMPARE(p.transfer.channel[0].metadata_buffer_size, int64_t(64 * 3));
    // The disabled channel keeps its trigger but records nothing.
    const ZYNDataAcquisitionParametersChannel& b = p.acquisition.channel[1];
    QCOMPARE(b.trigger_source, ZYN_EVENT_SOURCE_SOFTWARE);
    QCOMPARE(b.nof_records, int64_t(0));
    QCOMPARE(p.transfer.channel[1].nof_buffers, int64_t(0));
    QCOMPARE(p.transfer.channel[1].record_buffer_size, int64_t(0));
    QCOMPARE(p.transfer.common.write_lock_enabled, 1);
    QCOMPARE(p.transfer.common.transfer_records_to_host_enabled, 1);
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.ZYN_SetParameters|Return=ZYN_EOK, Value=31184")));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.ZYN_SetParameters Clock|Return=ZYN_EOK, Value=56")));
    QVERIFY(rig.Logged(
        QStringLiteral("1|ZYN|D1.ZYNNo1.m_ZynParams.acquisition.channel[ch].trigger_source|Index=1, Value=1")));

    // Nothing changed: no second set. A repeated Single forces software.
    rig.Setup();
    QCOMPARE(rig.script.tops.size(), size_t(1));
    // The bags are still unchanged, but the forced trigger differs from the loaded one, so a
    // second set has to go out. Channel 0 was on TRIG before.
    rig.Setup(true);
    QCOMPARE(rig.script.tops.size(), size_t(2));
    QCOMPARE(rig.script.tops.back().acquisition.channel[0].trigger_source, ZYN_EVENT_SOURCE_SOFTWARE);
  }

  // refused picks the case and error is the expected error word, which is 2 for a failed start and
  // 1 for a failed setup.
  void RefusalsEndInError_data() {
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("error");
    QTest::newRow("clock set") << 0 << 1;
    QTest::newRow("top set") << 1 << 1;
    QTest::newRow("start") << 2 << 2;
    QTest::newRow("step 0") << 3 << 1;
    QTest::newRow("no clock bag") << 4 << 1;
    QTest::newRow("9 channels") << 5 << 1;
  }
  // Cases 0 to 2 are refused by the board. Cases 3 to 5 are settings the driver has to turn down
  // itself, before a top set reaches the board.
  void RefusalsEndInError() {
    QFETCH(int, refused);
    QFETCH(int, error);
    Rig rig;
    if (refused == 0)
      rig.script.clockResult = -1;
    if (refused == 1)
      rig.script.topResult = -1;
    if (refused == 2)
      rig.script.startResult = -6;
    // Rounding the offset takes it modulo the step, so a step of 0 has to be caught before that
    // division.
    if (refused == 3)
      rig.Horizontal(1)->m_DelayStep = 0;
    // The pointer is kept so that the bag can go back right after Setup and the program is torn
    // down with its hierarchy complete.
    ISBag* clock = rig.digitizer->GetObject(QStringLiteral("Clock"));
    if (refused == 4)
      rig.digitizer->RemoveObject(clock);
    if (refused == 5) {
      rig.digitizer->m_NumChannel.SetValue(9, true);
      // The driver is replaced after the channel count has changed, so the new one is built with
      // nine. rig.driver has to point to it, since Rig's destructor deletes whatever is there.
      rig.tree.Root().RemoveObject(rig.driver);
      delete rig.driver;
      rig.driver = rig.NewDriver();
    }
    rig.Setup();
    if (refused == 4)
      rig.digitizer->InsertObject(clock, -1);
    // The setup itself succeeds here and the refusal shows only once Arm starts the board.
    if (refused == 2) {
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
      rig.driver->Arm();
      QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.ZYN_StartDataAcqusition|Return=ZYN_EIO, Value=1   "
                                        "################")));
      QCOMPARE(rig.driver->ChannelState(0), int(AcqStopped));
    }
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
    QCOMPARE(rig.driver->ErrorStateWord(), error);
    if (refused >= 3)
      QVERIFY(rig.script.tops.empty());
  }

  // Operating mode 1 delivers record by record. With two records on each of two channels, the
  // acquisition is complete after four valid ones, whether or not they were copied.
  void SingleRecordDeliverySkipsABusyResult() {
    Rig rig;
    rig.digitizer->m_OperatingMode.SetItemFlag(1, 0);
    rig.digitizer->m_OperatingMode.SetValue(1, true);
    rig.Horizontal(0)->m_NumRecords.SetValue(2);
    rig.Horizontal(1)->m_NumRecords.SetValue(2);
    CShortResult* result = rig.Result(0);
    result->SetUpdatePeriod(1, 0.0);
    rig.Setup();
    rig.driver->Arm();
    QCOMPARE(rig.script.starts, 1);
    QCOMPARE(rig.driver->ChannelState(0), int(AcqArmed));
    const int64_t samples = rig.Horizontal(0)->m_NumSamples.Value();
    TriggerTimeout timeout;
    // The result busy: the record is counted but not copied.
    rig.script.records.push_back({0, Ramp(samples, 100)});
    // The driver runs on this same thread, so nobody could release the lock while it waits:
    // WaitForData has to try the lock and move on.
    result->Lock().LockForWrite();
    QVERIFY(!rig.driver->WaitForData(TrigSingle, &timeout, true));
    result->Lock().UnlockWrite();
    QCOMPARE(rig.driver->ByteCount(0), samples * 2);
    QCOMPARE(rig.driver->RecordCount(0), 1L);
    // A channel the board does not have goes back and counts nowhere.
    rig.script.records.push_back({7, Ramp(samples, 0)});
    QVERIFY(!rig.driver->WaitForData(TrigSingle, &timeout, true));
    // The buffer of the unknown channel is returned as well, or the library would not get it back.
    QCOMPARE(rig.script.returned, std::vector<int>({0, 7}));
    QCOMPARE(rig.driver->RecordCount(0) + rig.driver->RecordCount(1), 1L);
    rig.script.records.push_back({0, Ramp(samples, 200)});
    QVERIFY(!rig.driver->WaitForData(TrigSingle, &timeout, true));
    {
      CReadLocker hold(&result->Lock());
      QCOMPARE(result->m_NumSamples.Value(), samples);
      QCOMPARE(result->Samples()[0], int16_t(200));
      QCOMPARE(result->Samples()[size_t(samples - 1)], int16_t(200 + samples - 1));
    }
    // Channel 0 has both its records, the skipped one included, but channel 1 has none yet, so the
    // acquisition goes on.
    QCOMPARE(rig.driver->ChannelState(0), int(AcqStreaming));
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqStreaming));
    rig.script.records.push_back({1, Ramp(samples, 0)});
    rig.script.records.push_back({1, Ramp(samples, 0)});
    // The third valid record of four does not end the wait; the fourth does.
    QVERIFY(!rig.driver->WaitForData(TrigSingle, &timeout, true));
    QVERIFY(rig.driver->WaitForData(TrigSingle, &timeout, true));
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqTriggered));
    QVERIFY(!timeout.m_TimeoutArmed);
    // Ends the acquisition in this mode too: the board is stopped and the channels return to
    // stopped.
    rig.driver->GetMultiRecordDataFromHW();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqDataRead));
    QCOMPARE(rig.driver->ChannelState(0), int(AcqStopped));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.ZYN_WaitForRecordBuffer|Return=UnDef, Value=0")));
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.ZYN_StopDataAcqusition|Return=ZYN_EOK, Value=1")));
  }

  // Here the result holds all records of the acquisition in one block. Channel 1 is disabled, so
  // channel 0 alone decides when it is complete.
  void MultirecordLaysRecordsOneAfterTheOther() {
    Rig rig;
    rig.Horizontal(0)->m_NumRecords.SetValue(3);
    rig.Channel(1)->Set(QStringLiteral("Enable"), 0);
    rig.Setup();
    rig.driver->Arm();
    const int64_t samples = rig.Horizontal(0)->m_NumSamples.Value();
    TriggerTimeout timeout;
    // One record more than the three asked for, starting at 1000, 2000, 3000 and 4000, so each can
    // be told apart.
    for (int16_t n = 0; n < 4; ++n)
      rig.script.records.push_back({0, Ramp(samples, int16_t(1000 * (n + 1)))});
    QVERIFY(!rig.driver->WaitForData(TrigSingle, &timeout, false));
    QVERIFY(!rig.driver->WaitForData(TrigSingle, &timeout, false));
    QVERIFY(rig.driver->WaitForData(TrigSingle, &timeout, false));
    CShortResult* result = rig.Result(0);
    {
      CReadLocker hold(&result->Lock());
      QCOMPARE(result->Samples().size(), size_t(samples * 3));
      // The second sample of each record shows a block laid at the wrong place: for n = 1, index
      // samples + 1 must hold 2001.
      for (int n = 0; n < 3; ++n)
        QCOMPARE(result->Samples()[size_t(n * samples + 1)], int16_t(1000 * (n + 1) + 1));
    }
    // Done: the fourth stays with the library; polls without update log nothing.
    QVERIFY(rig.driver->WaitForData(TrigSingle, &timeout, false));
    QCOMPARE(rig.script.records.size(), size_t(1));
    QVERIFY(!rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.ZYN_ReturnRecordBuffer|Return=ZYN_EOK, Value=0")));
  }

  // Plays the timeout by hand: a poll in auto mode arms it, and the test then calls
  // OnTriggerTimeout itself instead of waiting for a timer.
  void AutoTimeoutSwitchesToSoftwareTriggersOnce() {
    Rig rig;
    for (int ch = 0; ch < 2; ++ch) {
      rig.Horizontal(ch)->m_NumRecords.SetValue(10);
      rig.Horizontal(ch)->m_AcquisitionTime.SetValue(1e-3);
    }
    // Ten records of 1 ms take 10 ms on channel 0 and ten of 0.5 ms take 5 ms here, so the
    // channels record for unequal times when the one timeout is worked out.
    rig.Horizontal(1)->m_AcquisitionTime.SetValue(0.5e-3);
    QVERIFY(std::fabs(rig.Horizontal(0)->m_AcquisitionTime.Value() - 1e-3) < 1e-9);
    rig.Channel(0)->Set(QStringLiteral("Trigger.Event selection"), QStringLiteral("TRIG"));
    rig.Channel(1)->Set(QStringLiteral("Trigger.Event selection"), QStringLiteral("TRIG"));
    rig.Setup();
    rig.driver->Arm();
    TriggerTimeout single;
    // Polling in single mode must not arm a timeout, however long the trigger stays away.
    QVERIFY(!rig.driver->WaitForData(TrigSingle, &single, true));
    QVERIFY(!single.m_TimeoutArmed);
    TriggerTimeout timeout;
    QVERIFY(!rig.driver->WaitForData(TrigAuto, &timeout, true));
    QVERIFY(timeout.m_TimeoutArmed && timeout.m_WaitStarted);
    QCOMPARE(timeout.m_Timeout, int64_t(210));
    // Clears the flag as its consumer would, to see that the next poll does not set it again.
    timeout.m_TimeoutArmed = false;
    QVERIFY(!rig.driver->WaitForData(TrigAuto, &timeout, true));
    QVERIFY(!timeout.m_TimeoutArmed); // once per acquisition
    QCOMPARE(rig.script.swtrigs, 0);

    rig.driver->OnTriggerTimeout();
    QVERIFY(rig.driver->SoftwareTriggerForced());
    // The first start came from Arm; the second shows that the acquisition was restarted with the
    // software triggers.
    QCOMPARE(rig.script.starts, 2);
    QCOMPARE(rig.script.tops.back().acquisition.channel[1].trigger_source, ZYN_EVENT_SOURCE_SOFTWARE);
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.ZYN_SetParameters ForceSW|Return=ZYN_EOK, Value=31184")));
    QVERIFY(!rig.driver->WaitForData(TrigAuto, &timeout, true));
    QCOMPARE(rig.script.swtrigs, 2); // one per channel and poll
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.ZYN_SWTrig|Return=ZYN_EOK, Value=2")));
    // The next Setup applies the configured triggers again.
    rig.Setup();
    QVERIFY(!rig.driver->SoftwareTriggerForced());
    QCOMPARE(rig.script.tops.back().acquisition.channel[0].trigger_source, ZYN_EVENT_SOURCE_TRIG);
  }

  void DigitizerBlocksFromTheBags() {
    Rig rig;
    ISBag& d = *rig.digitizer;
    // The scale is the full range, so levels run from -0.25 to 0.25. A level of 0.25 gives 0.25 /
    // 0.5 * 65536 = 32768, held to 32767, and a hysteresis of 0.5 gives 65536, held to 65535.
    QCOMPARE(rig.Channel(0)->GetDbl(QStringLiteral("Scale dbl")), 0.5);
    QCOMPARE(d.Set(QStringLiteral("Event Source.A.Level"), 0.25), 0);
    QCOMPARE(d.Set(QStringLiteral("Event Source.A.Hysteresis"), 0.5), 0);
    d.Set(QStringLiteral("Event Source.Periodic.Method"), QStringLiteral("period"));
    d.Set(QStringLiteral("Event Source.Periodic.Period"), 5000L);
    d.Set(QStringLiteral("Event Source.TRIG.Level"), 0.75);
    // Names in the bags count from 1, the library's arrays and constants from 0: this is
    // pulse_generator[1], and "Pulse generator 3" below becomes ZYN_FUNCTION_PULSE_GENERATOR2.
    d.Set(QStringLiteral("Functions.Pulse generator 2.Source"), QStringLiteral("SYNC"));
    d.Set(QStringLiteral("Functions.Pulse generator 2.Edge"), 0);
    d.Set(QStringLiteral("Functions.Pattern generator 1.Enable"), 1);
    d.Set(QStringLiteral("Functions.Pattern generator 1.Blocking mode"), QStringLiteral("Window"));
    d.Set(QStringLiteral("Functions.Timestamp synchronization.Mode"), QStringLiteral("First"));
    d.Set(QStringLiteral("Port.GPIOA.Enable"), 1);
    d.Set(QStringLiteral("Port.GPIOA.Source"), QStringLiteral("GPIO"));
    d.Set(QStringLiteral("Port.TRIG.Enable"), 1);
    d.Set(QStringLiteral("Port.TRIG.Source"), QStringLiteral("Pulse generator 3"));
    d.Set(QStringLiteral("Port.TRIG.Invert"), 1);
    rig.Setup();
    QCOMPARE(rig.script.tops.size(), size_t(1));
    const ZYNParameters& p = rig.script.tops.back();
    const ZYNEventSourceParameters& e = p.event_source;
    // The top of the range and a full-scale hysteresis stay within 16 bits.
    QCOMPARE(e.level.channel[0].level, int64_t(32767));
    QCOMPARE(e.level.channel[0].arm_hysteresis, int64_t(65535));
    QCOMPARE(e.level.id, ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL);
    QCOMPARE(e.periodic.period, int64_t(5000));
    QCOMPARE(e.periodic.frequency, 0.0); // only the chosen method's field
    QCOMPARE(e.port[ZYN_PORT_TRIG].pin[0].threshold, 0.75);
    QCOMPARE(e.port[ZYN_PORT_SYNC].id, ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC);
    const ZYNFunctionParameters& f = p.function;
    QCOMPARE(f.pulse_generator[1].source, ZYN_EVENT_SOURCE_SYNC);
    QCOMPARE(f.pulse_generator[1].edge, ZYN_EDGE_FALLING);
    // Blocks that no setting touched need their id as well.
    QCOMPARE(f.pulse_generator[3].id, ZYN_PARAMETER_ID_PULSE_GENERATOR3);
    // An enabled pattern generator gets two instructions, the chosen one and a closing timer; a
    // disabled one gets none.
    QCOMPARE(f.pattern_generator[0].nof_instructions, 2);
    QCOMPARE(f.pattern_generator[1].nof_instructions, 0);
    const ZYNPatternGeneratorInstruction& closing = f.pattern_generator[0].instruction[1];
    QCOMPARE(closing.op, ZYN_PATTERN_GENERATOR_OPERATION_TIMER);
    QCOMPARE(closing.count, int64_t(0)); // Count 0 as is
    QCOMPARE(closing.reset_source, ZYN_EVENT_SOURCE_TRIG);
    QCOMPARE(closing.reset_source_edge, ZYN_EDGE_RISING);
    QCOMPARE(f.pattern_generator[0].instruction[0].source, ZYN_EVENT_SOURCE_TRIG);
    QCOMPARE(f.timestamp_synchronization.mode, ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_FIRST);
    QCOMPARE(f.timestamp_synchronization.arm, ZYN_ARM_AT_ACQUISITION_START);
    // Expected pin 0 of three ports: the two enabled above, and one the test leaves alone, which
    // stays an input without a function.
    const struct {
      int port;
      ZYNDirection direction;
      ZYNFunction function;
      int invert;
    } ports[] = {{7, ZYN_DIRECTION_OUT, ZYN_FUNCTION_GPIO, 0},
                 {0, ZYN_DIRECTION_OUT, ZYN_FUNCTION_PULSE_GENERATOR2, 1},
                 {1, ZYN_DIRECTION_IN, ZYN_FUNCTION_INVALID, 0}};
    for (const auto& row : ports) {
      QCOMPARE(p.port[row.port].pin[0].direction, row.direction);
      QCOMPARE(p.port[row.port].pin[0].function, row.function);
      QCOMPARE(p.port[row.port].pin[0].invert_output, row.invert);
    }
    QVERIFY(rig.Logged(QStringLiteral("1|ZYN|D1.ZYNNo1.m_ZynParams.port[index].pin[0].function|Index=0, Value=6")));
    QVERIFY(rig.Logged(QStringLiteral(
        "1|ZYN|D1.ZYNNo1.m_ZynParams.function.pattern_generator[index].instruction[1].op|Index=0, Value=0")));
  }

  // The worker's steps on a std::thread while this thread reads as the GUI
  // does (status words, rates, the result under its lock): simulated cycles,
  // then records streamed from the board.
  void WorkerThreadBesideTheGuiThread() {
    Rig rig;
    rig.digitizer->m_OperatingMode.SetItemFlag(1, 0);
    rig.digitizer->m_OperatingMode.SetValue(1, true);
    rig.Result(0)->SetUpdatePeriod(1, 0.0);
    const int64_t samples = rig.Horizontal(0)->m_NumSamples.Value();
    // Twenty-five records for each channel, in turn. The simulated cycles do not take from this
    // queue, so all fifty are left for the hardware pass.
    for (int i = 0; i < 50; ++i)
      rig.script.records.push_back({i % 2, Ramp(samples, int16_t(i))});
    // Without a record limit channel 0 cannot complete the acquisition, so polling goes on until
    // the queue is empty.
    rig.Horizontal(0)->m_InfiniteNumRecords.SetValue(true);
    std::atomic<bool> done{false};
    std::thread worker([&] {
      CZYNDigitizerB& d = *rig.driver;
      // Twenty simulated cycles first, then a single one on the board.
      for (int hardware = 0; hardware < 2; ++hardware) {
        d.SetHardware(hardware != 0);
        for (int cycle = 0; cycle < (hardware ? 1 : 20); ++cycle) {
          {
            // Held for the setup alone and released before Arm. While it is held, the other
            // thread's try for the write lock fails, so Status never runs during a setup.
            CReadLocker hold(d.GetSetupLock());
            rig.Setup();
          }
          d.Arm();
          TriggerTimeout timeout;
          // The limit ends the loop, since the wait may never report completion: sixty polls are
          // enough for fifty records, and the polls on an empty queue return at once.
          for (int poll = 0; poll < 60 && !d.WaitForData(TrigStart, &timeout, true); ++poll) {}
          d.GetMultiRecordDataFromHW();
        }
      }
      done = true;
    });
    int64_t seen = 0;
    // Trying the lock instead of waiting for it keeps the result being read during setups as well,
    // which is the overlap this test is after.
    while (!done) {
      // As the controller's status timer does: only between setups.
      if (rig.driver->GetSetupLock()->TryLockForWrite()) {
        rig.driver->Status(true);
        rig.driver->GetSetupLock()->UnlockWrite();
      }
      CShortResult* r = rig.Result(0);
      CReadLocker hold(&r->Lock());
      if (!r->Samples().empty())
        seen += r->Samples()[0];
    }
    // The queue belongs to the worker thread, so it may be looked at only after the join.
    worker.join();
    QVERIFY(seen >= 0);
    QVERIFY(rig.script.records.empty());
  }

  // The high-gain partner of a range-extension master records nothing and
  // follows the master's baseline settings.
  void DependentChannelFollowsItsMaster() {
    Rig rig;
    CChannel& a = *rig.Channel(0);
    CChannel& b = *rig.Channel(1);
    // The test relies on the shipped hierarchy having these bags this way: the master carries the
    // baseline settings, and the partner is linked by its master channel number alone.
    QVERIFY(a.GetObject(QStringLiteral("DBS")) && !b.GetObject(QStringLiteral("QLEV")));
    a.Set(QStringLiteral("DBS.Enable"), 1);
    a.Set(QStringLiteral("DBS.DC target"), 100);
    // Channel index 0 is the master. The partner's own baseline settings are not touched, so the
    // level of 100 checked below can only come from the master.
    b.m_QlevMasterCh.SetValue(0, true);
    rig.Setup();
    QCOMPARE(rig.script.tops.size(), size_t(1));
    const ZYNParameters& p = rig.script.tops.back();
    QCOMPARE(p.acquisition.channel[1].nof_records, int64_t(0));
    QCOMPARE(p.transfer.channel[1].nof_buffers, int64_t(0));
    QCOMPARE(p.signal_processing.dbs.channel[1].level, int64_t(100));
    QCOMPARE(p.signal_processing.dbs.channel[1].enabled, 1);
    QCOMPARE(p.acquisition.channel[0].nof_records, int64_t(1));
  }

  // Each step of an acquisition has to get through without a control unit and leave the board
  // alone; the wait simply reports nothing.
  void NoControlUnitNoCall() {
    Rig rig;
    rig.driver->SetControlUnit(nullptr);
    rig.Setup();
    rig.driver->Arm();
    TriggerTimeout timeout;
    QVERIFY(!rig.driver->WaitForData(TrigAuto, &timeout, true));
    rig.driver->Stop();
    QVERIFY(rig.script.tops.empty());
    QCOMPARE(rig.script.starts + rig.script.stops, 0);
  }
};

// The test class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it for the slots to be found.
QTEST_MAIN(DriverBHwTest)
#include "driver_b_hw_test.moc"
