// JESD204 alignment of the ZYN5's two links and the trigger delay taps, on
// the simulated board with both link cores and PHYs in its module map.
#include "Zyn5Test.h"
#include "hwif/PCIe_linux.h"

using namespace zyntest;

namespace {

using zyn5board::kJesdLink;

class Zyn5Probe : public ZYN5 {
public:
  using ZYN5::ZYN5;
  HWMod_DS25CP104A& Crosspoint() { return *m_clock_buffer; }
};

class Zyn5JesdTest : public Zyn5Test<Zyn5Probe> {
protected:
  // With both links' cores, and the chips the bring-up initialises.
  ZYN5* Open(Zyn5Variant v) {
    Gen7BoardProfile p = profiles::Zyn5Board(v);
    AddZyn5JesdCores(p);
    PlaceZyn5(p, v);
    PresetZyn5JesdCores(m_board->board());
    ZYN5* d = ZYNControlUnit_FindDevices(m_cu) == 1 ? Zyn5() : nullptr;
    if (d && !(v.wb ? d->InitSpiHwModulesZYN5WB() : d->InitSpiHwModulesZYN5DC()))
      return nullptr;
    return d;
  }
  void SetAdjustments(int link, uint32_t value) { SetZyn5BufferAdjustments(m_board->board(), link, value); }
  // Without the control unit, which keeps no device whose open failed.
  int OpenDirect(const Zyn5Variant& v) {
    PlaceZyn5(profiles::Zyn5Board(v), v);
    m_direct.reset(new Zyn5Probe(m_board->OpenTransport()));
    m_direct->EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
    return m_direct->Open();
  }
  void TearDown() override {
    m_direct.reset();
    Zyn5Test<Zyn5Probe>::TearDown();
  }
  std::unique_ptr<Zyn5Probe> m_direct;
};

struct ResyncCase {
  const char* what;
  bool wb;
  uint32_t adjustment; // lane 3 of link 2
  uint32_t sync_status; // of link 1
  int result;
  const char* line;
};

const ResyncCase kResyncs[] = {
    {"aligned", false, 10, 0x00010001, 1, "FPGA JESD204B ADC2 IP sysref captured and sync achieved.\n"},
    {"adjustment 64 on DC", false, 64, 0x00010001, 0, "FPGA JESD204B IP 2 IP reports invalid buffer adjustment\n"},
    {"adjustment 64 on WB", true, 64, 0x00010001, 1, "Jesd lock status: 00000000 0\n"},
    {"adjustment 0", false, 0, 0x00010001, 0, "FPGA JESD204B IP 2 IP reports buffer adjustment 0\n"},
    {"no SYSREF", false, 10, 0x00000001, 0, "FPGA JESD204B ADC1 IP reports no sysref captured.\n"},
    {"no sync", false, 10, 0x00010000, 0, "FPGA JESD204B ADC1 IP reports sync not achieved.\n"},
};

class Zyn5Resync : public Zyn5JesdTest, public ::testing::WithParamInterface<ResyncCase> {};

TEST_P(Zyn5Resync, ChecksBothLinks) {
  const ResyncCase& c = GetParam();
  ZYN5* d = Open(Zyn5VariantOf(false, c.wb, 'A', 'A'));
  ASSERT_NE(d, nullptr) << DeviceLog();
  m_board->board().Poke(kJesdLink[1] + 0x830 + 0x40 * 3, c.adjustment);
  m_board->board().Poke(kJesdLink[0] + 0x38, c.sync_status);
  const uint64_t waited = m_clock->WaitedNs();
  EXPECT_EQ(d->ResynchronizeJESD(), c.result) << DeviceLog();
  EXPECT_TRUE(Logged(c.line)) << DeviceLog();
  // 50 ms after the resets, 200 ms after the SYSREF pulse.
  EXPECT_GE(m_clock->WaitedNs() - waited, 250u * 1000000u);
  // Outside the clock set's retries a miss is an error.
  if (c.sync_status != 0x00010001) {
    EXPECT_NE(ErrorLines().find(c.line), std::string::npos) << ErrorLines();
  }
}

INSTANTIATE_TEST_SUITE_P(Links, Zyn5Resync, ::testing::ValuesIn(kResyncs), CaseName());

class Zyn5ClockReference : public Zyn5JesdTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(Zyn5ClockReference, NeedsTriggerVersion55) {
  Zyn5Variant v;
  v.data_trig_version = GetParam();
  const bool recent = GetParam() == (5u << 16 | 5u);
  // The simulated trigger module reports no counter widths: a recent one
  // refuses the generator set-up, which ends the alignment, and with it the
  // default configuration's clock set.
  EXPECT_EQ(OpenDirect(v), recent ? 0 : 1);
  EXPECT_EQ(m_direct->ResynchronizeJESD(), recent ? 0 : 1);
  EXPECT_EQ(Logged("Clock reference ratio:"), recent) << DeviceLog();
}

INSTANTIATE_TEST_SUITE_P(Versions, Zyn5ClockReference, ::testing::Values(5u << 16 | 2u, 5u << 16 | 5u));

TEST_F(Zyn5JesdTest, TriggerDelayTapsComeFromTheCalibration) {
  Zyn5Variant v;
  ZYN5* d = Open(v);
  ASSERT_NE(d, nullptr) << DeviceLog();
  EXPECT_EQ(d->SetupTriggerIdelays(0.0f), 1) << DeviceLog();
}

TEST_F(Zyn5JesdTest, AShortTrigdelEntryFailsTheTaps) {
  Zyn5Variant v;
  v.trigdel_taps = 8;
  EXPECT_EQ(OpenDirect(v), 0); // the default configuration's clock set sets the taps
  EXPECT_EQ(m_direct->SetupTriggerIdelays(0.0f), 0);
}


struct ClockSetCase {
  const char* what;
  bool usb3, wb;
  char db_letter, main_letter;
  int source;
  // The crosspoint afterwards: inputs of outputs 0 to 3 (two bits each;
  // -1: not checked) and the enabled outputs.
  int select;
  unsigned enabled;
};

// Before ECO 4710 every output takes the source's input, then the
// reference output (disabled) its own; the outputs the open powered up stay
// up but the reference output (1); after it the internal reference bypasses
// the crosspoint, whose outputs are powered down once output 3 was powered
// up.
const ClockSetCase kClockSets[] = {
    {"DC pre, internal", false, false, 'A', 'A', 0, 0xF7, 0xD},
    {"DC pre, external reference", false, false, 'A', 'A', 1, 0x04, 0xD},
    {"WB pre, internal", false, true, 'A', 'A', 0, 0xF7, 0xD},
    {"DC pre, PXIe 100M", false, false, 'A', 'A', 6, 0xA2, 0xD},
    {"DC post, internal", false, false, 'D', 'A', 0, -1, 0x0},
    {"WB post, internal", false, true, 'B', 'A', 0, -1, 0x0},
    // The port's reference on all outputs; outputs 3 and, without low
    // jitter, 2 carry it.
    {"DC post, external reference", false, false, 'D', 'A', 1, 0xFF, 0xC},
    {"MTCA pre, TCLKA", true, false, 'A', 'A', 4, 0x59, 0xD},
};

class Zyn5ClockSet : public Zyn5JesdTest, public ::testing::WithParamInterface<ClockSetCase> {};

// A whole set through the exported function: routing, clock generator,
// ADCs, links and their alignment, then the trigger taps.
TEST_P(Zyn5ClockSet, LocksAndAlignsTheLinks) {
  const ClockSetCase& c = GetParam();
  Zyn5Variant v = Zyn5VariantOf(c.usb3, c.wb, c.db_letter, c.main_letter);
  // The revised boards synchronise their dividers on the data clock.
  v.general_io_version = 3 << 16 | 3;
  ZYN5* d = Open(v);
  ASSERT_NE(d, nullptr) << DeviceLog();
  ASSERT_EQ(static_cast<Zyn5Probe*>(d)->Crosspoint().Init(0x55), 1);
  const uint64_t waited = m_clock->WaitedNs();
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, c.source), 1) << DeviceLog();
  EXPECT_TRUE(Logged("FPGA JESD204B ADC2 IP sysref captured and sync achieved.\n"));
  // 100 + 10 + 10 ms around the ADCs and one alignment of 250 ms at least.
  EXPECT_GE(m_clock->WaitedNs() - waited, 370u * 1000000u);
  ZYNClockSystemStatus status;
  EXPECT_EQ(d->GetClockSystemStatus(status), 24) << DeviceLog();
  const uint8_t* crosspoint = m_chips->crosspoint.Chip(0, 0x55);
  if (c.select >= 0) {
    EXPECT_EQ(crosspoint[0], unsigned(c.select));
  }
  EXPECT_EQ(crosspoint[3] & 0xFu, c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Variants, Zyn5ClockSet, ::testing::ValuesIn(kClockSets), CaseName());

TEST_F(Zyn5JesdTest, AlignmentIsRetriedFiveTimes) {
  ZYN5* d = Open({});
  ASSERT_NE(d, nullptr) << DeviceLog();
  ASSERT_EQ(static_cast<Zyn5Probe*>(d)->Crosspoint().Init(0x55), 1);
  SetAdjustments(1, 0);
  ZYNClockSystemParameters p;
  d->InitializeClockSystemParameters(p);
  EXPECT_EQ(d->SetClockSystemParameters(p), -9);
  EXPECT_EQ(Count("Failed synchronize JESD link. Resynchronizing.\n"), 4u);
  EXPECT_EQ(Count("Failed synchronize JESD link. All attempts failed.\n"), 1u);
  // While retrying, a missed alignment is a warning.
  EXPECT_EQ(ErrorLines().find("reports buffer adjustment 0"), std::string::npos);
}

// A board with an external VCO that does not lock within the wait's 90
// rounds falls back to the internal one, which locks; a reference the PLL
// reports lost is only a warning.
TEST_F(Zyn5JesdTest, AnExternalVcoThatDoesNotLockFallsBackToTheInternal) {
  Zyn5Variant v;
  v.db_options = "-VCO";
  ZYN5* d = Open(v);
  ASSERT_NE(d, nullptr) << DeviceLog();
  ASSERT_EQ(static_cast<Zyn5Probe*>(d)->Crosspoint().Init(0x55), 1);
  m_chips->hmc7044.lock_reads = 95;
  m_chips->hmc7044.regs[0x085] = 0x08;
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 1), 1) << DeviceLog();
  EXPECT_TRUE(Logged("External VCO enabled\n"));
  EXPECT_TRUE(Logged("Failed to use external VCO, retrying with internal\n"));
  EXPECT_EQ(m_chips->hmc7044.regs[0x003], 0x37);
  EXPECT_TRUE(Logged("Reference clock not detected for PLL1 (lost reference clock).\n"));
  // Two soft resets inside the first wait, one before the retry.
  EXPECT_GE(m_chips->hmc7044.soft_resets, 4);
}

// The revised board in low-jitter mode on an outside reference: a first
// loop that does not lock logs its oscillator's sensor, the second loop is
// still checked, and the set fails before the links.
TEST_F(Zyn5JesdTest, AnUnlockedFirstLoopLogsTheOscillator) {
  ZYN5* d = Open(Zyn5VariantOf(false, false, 'D', 'A'));
  ASSERT_NE(d, nullptr) << DeviceLog();
  ASSERT_EQ(static_cast<Zyn5Probe*>(d)->Crosspoint().Init(0x55), 1);
  m_chips->lmk.on_read = [](int address, int& value) {
    if (address == 0x183)
      value |= 0x02;
  };
  const size_t aligned = Count("sysref captured and sync achieved"); // by the open's set
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 7), 0);
  EXPECT_TRUE(Logged("PLL1 is not locked.\n")) << DeviceLog();
  EXPECT_TRUE(Logged("VCXO"));
  EXPECT_TRUE(Logged("PLL2 locked after"));
  EXPECT_EQ(Count("sysref captured and sync achieved"), aligned);
}

TEST_F(Zyn5JesdTest, AnUnlockedPllFailsTheSet) {
  ZYN5* d = Open({});
  ASSERT_NE(d, nullptr) << DeviceLog();
  ASSERT_EQ(static_cast<Zyn5Probe*>(d)->Crosspoint().Init(0x55), 1);
  m_chips->hmc7044.lock_reads = -1;
  const size_t aligned = Count("sysref captured and sync achieved");
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 0), 0);
  EXPECT_TRUE(Logged("SetClockSource(0) -> 0\n"));
  EXPECT_EQ(Count("sysref captured and sync achieved"), aligned);
}

} // namespace
