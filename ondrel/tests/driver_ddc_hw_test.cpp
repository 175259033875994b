// The down-converter driver's hardware branch through the real device
// library: a scripted board records the down-converter calls and the
// parameter sets and hands out the records its script queues, and the
// driver runs on the ZYN5DC bag of the shipped hierarchy.
#include "ClassicDevice.h"
#include "LogTree.h"
#include "ShippedProgram.h"

#include <acquisition/CDDC.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHorizontal.h>
#include <acquisition/CZYNWorker.h>
#include <data/CShortResult.h>
#include <drivers/CZYNDigitizerDDC.h>

#include "FakeUsb.h"
#include "SimClock.h"

#include <algorithm>
#include <cmath>

using ondreltest::ClassicCall;
using ondreltest::ClassicScript;

namespace {

using Names = std::vector<std::string>;
// ConverterCalls() filters the recorded calls by this list, so parameter sets and acquisition
// calls never appear in its result. A new down-converter call has to be added here before
// kFullChain can ask for it.
const Names kConverterCalls = {"SetCrosspointSDR", "SetChannelDecimation", "SetMixerFrequency", "SetEqualizerSDR",
                               "SetDataFormat",    "SetTransferBuffers",   "ForceResynchronizationSDR"};

// Every down-converter call of a two-input Setup, in order.
const Names kFullChain = {"SetCrosspointSDR", "SetChannelDecimation", "SetMixerFrequency", "SetEqualizerSDR",
                          "SetCrosspointSDR", "SetChannelDecimation", "SetMixerFrequency", "SetEqualizerSDR",
                          "SetDataFormat",    "SetTransferBuffers",   "ForceResynchronizationSDR"};

// A fresh world per test: the fake board and its script, the shipped program that owns the
// digitizer bag, and a second acquisition whose worker finds the board for the driver. The members
// up to tree clean up after themselves; driver and side are owned raw pointers, while digitizer
// belongs to program.
struct Rig {
  // A model of 0 keeps the bag's own. Any other value replaces it only after the shipped value 1
  // has been checked, and before the driver is built.
  explicit Rig(int model = 0) : program(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    // The board has to be plugged in before OnFindDevice() runs, since the check below expects
    // exactly one descriptor.
    pcie->AddBoard(zyntest::profiles::Zyn5Pcie());
    side = new CAcquisition(nullptr, false);
    tree.Root().InsertObject(side, -1);
    int version = 99;
    side->Worker()->OnInitZYNApi(&version);
    side->Worker()->OnFindDevice();
    digitizer = dynamic_cast<CDigitizer*>(program.Root().GetObject(QStringLiteral("Acquisition.Digitizer4")));
    QVERIFY(digitizer && side->Worker()->Descriptors().size() == 1);
    QCOMPARE(digitizer->Model(), 1);
    QCOMPARE(digitizer->m_vecDDC.size(), size_t(2));
    if (model != 0)
      digitizer->m_iModel = model;
    digitizer->m_ZynNumber.SetValue(1, true);
    driver = new CZYNDigitizerDDC(digitizer);
    // The driver sits in the log tree, not in the program's tree, so that Logged() can find its
    // lines.
    tree.Root().InsertObject(driver, -1);
    driver->SetControlUnit(side->Worker()->ControlUnit());
    driver->SetHardware(true);
  }
  // The tree outlives this body, so each object is taken out before it is deleted, or the tree
  // would keep a dangling pointer. The driver goes first because it was given the control unit of
  // side's worker.
  ~Rig() {
    tree.Root().RemoveObject(driver);
    delete driver;
    tree.Root().RemoveObject(side);
    delete side;
  }
  CDDC* Ddc(int i) { return digitizer->m_vecDDC[size_t(i)]; }
  CHorizontal* Horizontal(int i) { return Ddc(i)->m_pHorizontal; }
  // ReadCommonSettings() comes first, as Setup is meant to see the properties a test has just
  // changed. Neither flag is looked at; tests judge the outcome by the state and error words.
  void Setup() {
    bool wait = false, period = false;
    driver->ReadCommonSettings();
    driver->Setup(&wait, false, &period);
  }
  // The names of the down-converter calls made, in order.
  Names ConverterCalls() {
    Names out;
    for (const std::string& n : script.Names())
      if (std::find(kConverterCalls.begin(), kConverterCalls.end(), n) != kConverterCalls.end())
        out.push_back(n);
    return out;
  }
  // A log line is split at '|': field 2 is the title, and everything from field 3 on is the
  // message, even if it holds more bars. The title is matched at its end, so a prefix in front of
  // the call name does not matter.
  bool Logged(const QString& title, const QString& message) {
    for (const QString& line : tree.LinesOf(QStringLiteral("ZYN")))
      if (line.section(QLatin1Char('|'), 2, 2).endsWith(title) && line.section(QLatin1Char('|'), 3).startsWith(message))
        return true;
    return false;
  }
  // Polls until done or the bound, no more.
  int Poll(int bound) {
    // Counts the polls that came back unfinished: 0 means the first one was done, and a result
    // equal to bound means none was. The one timeout object serves the whole series.
    int polls = 0;
    TriggerTimeout timeout;
    while (polls < bound && !driver->WaitForData(TrigSingle, &timeout, true))
      ++polls;
    return polls;
  }

  zyntest::ScopedSimClock clock;
  zyntest::ScopedFakePCIeDriver pcie;
  zyntest::ScopedFakeUsb usb;
  ClassicScript script;
  // Takes the address of script, so script must be declared above it: it is then built earlier and
  // destroyed later than the device.
  ondreltest::ScopedClassicDevice device{&script};
  ShippedProgram program;
  LogTree tree;
  CAcquisition* side = nullptr;
  CDigitizer* digitizer = nullptr;
  CZYNDigitizerDDC* driver = nullptr;
};

// The script names a parameter set's calls by the numeric id, for use with Calls() and as a key of
// results.
std::string SetName(ZYNParameterId id) { return "SetParameters" + std::to_string(int(id)); }

} // namespace

class DriverDdcHwTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { RedirectTraceFolder(); }

  // Input 0 asks for three records and input 1 is disabled, so each array shows both a used and an
  // unused input. The values differ between the inputs to expose a mix-up of channels.
  void SetupFillsTheSetsPerDataChannel() {
    Rig rig;
    rig.Horizontal(0)->m_NumRecords.SetValue(3);
    rig.Ddc(1)->m_Enable.SetValue(false);
    rig.Ddc(0)->m_MixerFrequency.SetValue(12.5e6);
    rig.Ddc(1)->m_CrosspointMode.SetValue(2);
    rig.Ddc(1)->m_EqualizerMode.SetValue(1);
    QCOMPARE(rig.Ddc(1)->m_vecCoefficients1.size(), size_t(5));
    for (int i = 0; i < 5; ++i) {
      // The taps run from 0.25 to 1.25 and from -0.125 to -0.625. They are all different, so a
      // swapped index or array would show, and all exact in float, so the comparison below needs
      // no tolerance.
      rig.Ddc(1)->m_vecCoefficients1[size_t(i)]->SetValue(0.25 * (i + 1));
      rig.Ddc(1)->m_vecCoefficients2[size_t(i)]->SetValue(-0.125 * (i + 1));
      // Makes sure the property took the value; if it had stayed zero, the tap comparison could
      // pass without proving anything.
      QVERIFY(rig.Ddc(1)->m_vecCoefficients1[size_t(i)]->Value() != 0.0);
    }
    rig.Setup();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    // The acquisition set as the board was given it: two data channels per
    // input, a disabled input with no records, nothing past them.
    const ZYNDataAcquisitionParameters& a = rig.script.acquisition;
    QCOMPARE(rig.script.Calls(SetName(ZYN_PARAMETER_ID_DATA_ACQUISITION)).size(), size_t(1));
    for (int d = 0; d < 8; ++d) {
      // Data channels 0 and 1 belong to input 0, 2 and 3 to input 1, hence d / 2. The disabled
      // input still passes its length; only its record count is 0.
      const int64_t length = d < 4 ? rig.Horizontal(d / 2)->m_NumSamples.Value() : 0;
      QCOMPARE(a.channel[d].record_length, length);
      QCOMPARE(a.channel[d].nof_records, int64_t(d < 2 ? 3 : 0));
    }
    const ZYNDataReadoutParameters& r = rig.script.readout;
    QCOMPARE(rig.script.Calls(SetName(ZYN_PARAMETER_ID_DATA_READOUT)).size(), size_t(1));
    for (int d = 0; d < 8; ++d) {
      // Channels of the disabled input count as used here: all four get 64 buffers of 524288
      // bytes, the size also given to SetTransferBuffers.
      const bool used = d < 4;
      QCOMPARE(r.channel[d].nof_record_buffers_max, int64_t(used ? 64 : 0));
      QCOMPARE(r.channel[d].record_buffer_size_max, int64_t(used ? 524288 : 0));
      QCOMPARE(r.channel[d].record_buffer_size_increment, int64_t(used ? 524288 : 0));
      QCOMPARE(r.channel[d].incomplete_records_enabled, used ? 1 : 0);
    }
    QCOMPARE(rig.ConverterCalls(), kFullChain);
    // The calls number the inputs from 1, so entry [1], the second input's call, carries 2 as its
    // first argument and the mode set above as its second.
    QCOMPARE(rig.script.Calls("SetCrosspointSDR")[1].args, (std::vector<double>{2, 2}));
    QCOMPARE(rig.script.Calls("SetMixerFrequency")[0].args, (std::vector<double>{1, 12.5e6}));
    QCOMPARE(rig.script.Calls("SetEqualizerSDR")[1].args, (std::vector<double>{2, 1}));
    QCOMPARE(rig.script.Calls("SetDataFormat")[0].args, (std::vector<double>{0}));
    QCOMPARE(rig.script.Calls("SetTransferBuffers")[0].args, (std::vector<double>{8, 524288}));
    // The library reads as many taps as the firmware has: zero past the bag's.
    QCOMPARE(rig.script.taps1.size(), size_t(256));
    for (size_t i = 0; i < 256; ++i) {
      const CDDC& d = *rig.Ddc(1);
      QCOMPARE(rig.script.taps1[i], i < 5 ? float(d.m_vecCoefficients1[i]->Value()) : 0.0f);
      QCOMPARE(rig.script.taps2[i], i < 5 ? float(d.m_vecCoefficients2[i]->Value()) : 0.0f);
    }
    // Nothing changed since: no call at all.
    rig.script.calls.clear();
    rig.Setup();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    QCOMPARE(rig.script.Names(), Names{});
  }

  void DecimationIsTheNearestPowerOfTwo() {
    Rig rig;
    SPropertyDbl& rate = rig.Horizontal(0)->m_SamplingRate;
    const double max = rate.Max();
    const struct {
      double divisor;
      // The exponent is the base-two logarithm of the divisor that the rate ends up with: max / 16
      // gives 4, and max / 3 settles at max / 4 and gives 2.
      int exponent;
    } cases[] = {{2, 1}, {4, 2}, {3, 2}, {16, 4}}; // the bag offers powers of two: a third is a quarter
    for (const auto& c : cases) {
      rate.SetValue(max / c.divisor, true);
      // Cleared in each round so that at(0) is this Setup's call for the first input. The third
      // case settles on the rate the second one left, and a call is still expected.
      rig.script.calls.clear();
      rig.Setup();
      QCOMPARE(rig.script.Calls("SetChannelDecimation").at(0).args, (std::vector<double>{1, double(c.exponent)}));
    }
  }

  // Models 1 and 2 make one crosspoint call per input, the others none, while the
  // resynchronization comes once in every case. Only the bag's model number changes; the fake
  // board stays the same.
  void CrosspointOnTheZyn5ModelsOnly() {
    const struct {
      int model;
      size_t crosspoints;
    } cases[] = {{1, 2}, {2, 2}, {3, 0}, {5, 0}};
    for (const auto& c : cases) {
      Rig rig(c.model);
      rig.Setup();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
      QCOMPARE(rig.script.Calls("SetCrosspointSDR").size(), c.crosspoints);
      QCOMPARE(rig.script.Calls("ForceResynchronizationSDR").size(), size_t(1));
    }
  }

  // A refusal skips every later down-converter call and fails Setup; the
  // acquisition set's refusal is only logged.
  void RefusalsBreakTheChain() {
    // The refused call itself is recorded, so made ends with it: a refused resynchronization
    // leaves the full chain, a refused readout set none of it. In the last row made is not
    // compared, because Setup succeeds there.
    const struct {
      std::string refused;
      int answer;
      Names made;
      int state;
    } cases[] = {
        {"SetChannelDecimation", 0, {"SetCrosspointSDR", "SetChannelDecimation"}, AcqError},
        {SetName(ZYN_PARAMETER_ID_DATA_READOUT), 0, {}, AcqError},
        {"InitializeParameters" + std::to_string(int(ZYN_PARAMETER_ID_DATA_READOUT)), 8, {}, AcqError},
        {"ForceResynchronizationSDR", 0, kFullChain, AcqError},
        {SetName(ZYN_PARAMETER_ID_DATA_ACQUISITION), -1, {}, AcqSetupLoaded},
    };
    for (const auto& c : cases) {
      Rig rig;
      rig.script.results[c.refused] = c.answer;
      rig.Setup();
      QVERIFY2(rig.driver->AcqStateWord() == c.state, c.refused.c_str());
      if (c.state == AcqError) {
        QCOMPARE(rig.driver->ErrorStateWord(), 1);
        QVERIFY2(rig.ConverterCalls() == c.made, c.refused.c_str());
      }
    }
    {
      // An error the classic setup left fails Setup also when nothing changed.
      Rig rig;
      // This Setup has to succeed, so that the next one finds nothing changed and can fail only
      // through the error word planted in the classic driver.
      rig.Setup();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
      rig.driver->ClassicDriver().SetErrorStateWord(1);
      rig.script.calls.clear();
      rig.Setup();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 1);
      QCOMPARE(rig.script.Names(), Names{});
    }
    Rig rig;
    // The two calls looked for below come after the refused one. They never reach the board, yet
    // each still leaves a log line with Success=0.
    rig.script.results["SetChannelDecimation"] = 0;
    rig.Setup();
    QVERIFY(rig.Logged(QStringLiteral("ZYN_SetMixerFrequency"), QStringLiteral("Success=0")));
    QVERIFY(rig.Logged(QStringLiteral("ZYN_ForceResynchronizationSDR"), QStringLiteral("Success=0")));
  }

  // Four data channels into the I and Q results at record offsets: short,
  // foreign and surplus records, empty polls in between, a bypassed Q.
  void RecordsFillIAndQ() {
    Rig rig;
    for (int i = 0; i < 2; ++i)
      rig.Horizontal(i)->m_NumRecords.SetValue(2);
    // Bypass leaves the second input without Q samples, but its data channel 3 still delivers
    // records that count towards the end.
    rig.Ddc(1)->m_Bypass.SetValue(true);
    rig.Setup();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqSetupLoaded));
    const int64_t s1 = rig.Horizontal(0)->m_NumSamples.Value();
    const int64_t s2 = rig.Horizontal(1)->m_NumSamples.Value();
    QVERIFY(s1 >= 8 && s2 >= 8);
    // A record's size defaults to two bytes per sample. An explicit byte count makes it short: s1
    // bytes hold only s1 / 2 samples.
    auto rec = [](int channel, int64_t samples, int16_t first, int64_t bytes = -1) {
      return ClassicScript::Record{channel, bytes < 0 ? samples * 2 : bytes, samples, first};
    };
    // A record longer than its channel's length brings no more than that.
    rig.script.records = {rec(0, s1, 100),          {0, -2, 0, 0},       rec(1, s1, 200),
                          rec(7, s1, 900),          rec(2, s2 + 4, 300), {0, -2, 0, 0},
                          rec(0, s1, 110, s1),      rec(0, s1, -5000),     rec(1, s1, 210),
                          rec(2, s2, 310),          rec(3, s2, 400),     rec(3, s2, 410)};
    rig.driver->Arm();
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqArmed));
    QCOMPARE(rig.Poll(30), 11);
    QCOMPARE(rig.driver->AcqStateWord(), int(AcqTriggered));
    // Every record went back once; an empty poll returns none.
    QVERIFY(rig.script.lent.empty());
    QCOMPARE(rig.script.strayReturns, 0);
    int empty = 0;
    // An empty poll has no buffer to hand back: its return carries buffer 0 and channel -1. Both
    // empty entries of the script must show up this way.
    for (const ClassicCall& c : rig.script.Calls("ReturnRecordBuffer"))
      if (c.args[1] == 0) {
        QCOMPARE(c.args[0], -1.0);
        ++empty;
      }
    QCOMPARE(empty, 2);
    QCOMPARE(rig.script.Calls("FlushDMA").size(), size_t(2));

    CShortResult& i1 = rig.Ddc(0)->m_ResultI;
    CShortResult& q1 = rig.Ddc(0)->m_ResultQ;
    CShortResult& i2 = rig.Ddc(1)->m_ResultI;
    CShortResult& q2 = rig.Ddc(1)->m_ResultQ;
    // Each input's results take its own header.
    QCOMPARE(int64_t(i1.m_NumSamples.Value()), s1);
    QCOMPARE(int64_t(q1.m_NumSamples.Value()), s1);
    QCOMPARE(int64_t(i2.m_NumSamples.Value()), s2);
    QCOMPARE(q2.m_NumSamples.Value(), 0L);
    QCOMPARE(i1.Samples().size(), size_t(2 * s1));
    // The board fills a record with rising values from first, and record r starts at r * length.
    // Sample 3 of I1's second record, for instance, is 113 at index s1 + 3. For that record only
    // the first half is valid.
    const struct {
      CShortResult* result;
      int64_t length;
      int16_t first[2];
      int64_t valid[2];
    } expected[] = {{&i1, s1, {100, 110}, {s1, s1 / 2}}, {&q1, s1, {200, 210}, {s1, s1}}, {&i2, s2, {300, 310}, {s2, s2}}};
    for (const auto& e : expected) {
      const std::vector<int16_t>& v = e.result->Samples();
      for (int r = 0; r < 2; ++r)
        for (int64_t k = 0; k < e.valid[r]; ++k)
          QCOMPARE(v[size_t(r * e.length + k)], int16_t(e.first[r] + k));
    }
    // The short record of channel 0 left its second half as it was.
    QCOMPARE(i1.Samples()[size_t(s1 + s1 / 2)], int16_t(0));
    // The surplus record was not copied anywhere.
    QVERIFY(std::find(i1.Samples().begin(), i1.Samples().end(), int16_t(-5000)) == i1.Samples().end());
  }

  // Each step leaves its own error word: 2 from Arm, 3 from waiting, 5 from reading, next to the 1
  // that Setup leaves. Each block builds its own Rig, so no refusal carries over.
  void FailuresOfTheCycle() {
    {
      Rig rig;
      rig.Setup();
      rig.script.results["StartDataAcquisition"] = -1;
      rig.driver->Arm();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 2);
    }
    {
      Rig rig;
      rig.Setup();
      rig.driver->Arm();
      // Raised only after Arm, so that the poll is the step that meets it.
      rig.script.overflow = 1;
      QVERIFY(!rig.driver->WaitForData(TrigSingle, nullptr, true));
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 3);
      QVERIFY(rig.Logged(QStringLiteral("ZYN_GetStreamOverflow"), QStringLiteral("Success=0")));
    }
    {
      Rig rig;
      rig.Setup();
      rig.driver->Arm();
      rig.script.results["StopDataAcquisition"] = -1;
      rig.driver->GetMultiRecordDataFromHW();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqError));
      QCOMPARE(rig.driver->ErrorStateWord(), 5);
    }
    {
      // The counterpart of the block above: the same steps without a refused stop end in
      // AcqDataRead, although no record was polled.
      Rig rig;
      rig.Setup();
      rig.driver->Arm();
      rig.driver->GetMultiRecordDataFromHW();
      QCOMPARE(rig.driver->AcqStateWord(), int(AcqDataRead));
    }
  }
};

QTEST_MAIN(DriverDdcHwTest)
#include "driver_ddc_hw_test.moc"
