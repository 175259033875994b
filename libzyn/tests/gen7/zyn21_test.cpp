// ZYN21 and ZYN19 found, brought up and driven through the exported
// functions on simulated boards over the fake PCIe driver and the USB 3
// bridge: the bring-up and its faults, the clock sources, the JESD link,
// the board DACs and the gain and offset of the cores.
#include "DumpRanges.h"
#include "Zyn21DeviceTest.h"
#include "ZYNConstants.h"
#include "Zyn21BoardTest.h"
#include "gen7/ZYN21.h"

#include <cmath>
#include <vector>

using namespace zyntest;

namespace {

// The named boards a test runs on.
struct Named {
  const char* name;
  Zyn21Profile (*make)(BoardTransport);
  BoardTransport transport;
  int type;
};
const Named kBoards[] = {
    {"Zyn21Pcie", profiles::Zyn21, BoardTransport::kPCIe, 521},
    {"Zyn19Pcie", profiles::Zyn19, BoardTransport::kPCIe, 519},
    {"Zyn21Usb3", profiles::Zyn21, BoardTransport::kUsb3, 521},
    {"Zyn19Usb3", profiles::Zyn19, BoardTransport::kUsb3, 519},
};

class Zyn21Boards : public Zyn21Test, public ::testing::WithParamInterface<Named> {
protected:
  Zyn21Profile Profile() { return GetParam().make(GetParam().transport); }
};

TEST_P(Zyn21Boards, OpensWithTheFullBringUp) {
  ASSERT_EQ(Find(Profile()), 1) << ErrorLines();
  EXPECT_TRUE(Logged("Device setup successful.\n")) << ErrorLines();
  EXPECT_EQ(ZYN_GetZYNType(m_cu, 1), GetParam().type);
}

// Triggered records through the classic streaming calls: each software
// trigger has the board write one ramp record per enabled channel.
TEST_P(Zyn21Boards, StreamsTriggeredRecords) {
  ASSERT_EQ(Find(Profile()), 1) << ErrorLines();
  constexpr unsigned kBufferBytes = 0x80000; // the bring-up's transfer buffers
  constexpr unsigned kRecordSamples = 3000;
  const std::shared_ptr<RampStream> stream = StreamRamps(2, kRecordSamples, kBufferBytes);
  bool& armed = stream->armed;

  struct Pull {
    int result;
    std::array<std::vector<int16_t>, 2> samples;
    std::array<std::vector<ZYNRecordHeader>, 2> headers;
    std::array<unsigned, 8> added{}, count{}, status{};
  };
  auto get = [&] {
    Pull p;
    void* data[8] = {};
    void* headers[8] = {};
    for (unsigned c = 0; c < 2; ++c) {
      p.samples[c].assign(kBufferBytes / 2, 0);
      p.headers[c].assign(Gen7StreamHeaderSlots(kBufferBytes), ZYNRecordHeader{});
      data[c] = p.samples[c].data();
      headers[c] = p.headers[c].data();
    }
    p.result = ZYN_GetDataStreaming(m_cu, 1, data, headers, 0x3, p.added.data(), p.count.data(), p.status.data());
    return p;
  };

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 1, kRecordSamples, 0, 0, 0x3), 1) << ErrorLines();
    ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
    armed = true;
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    std::array<std::vector<int16_t>, 2> got;
    std::array<unsigned, 2> headers{};
    for (int pulls = 0; pulls < 3 && (got[0].size() < kRecordSamples || got[1].size() < kRecordSamples); ++pulls) {
      Pull p = get();
      ASSERT_EQ(p.result, 1) << ErrorLines();
      for (unsigned c = 0; c < 2; ++c) {
        got[c].insert(got[c].end(), p.samples[c].begin(), p.samples[c].begin() + p.added[c]);
        if (p.count[c] > 0) {
          EXPECT_EQ(p.headers[c][0].RecordLength, kRecordSamples);
          EXPECT_EQ(p.headers[c][0].Channel, c);
          EXPECT_EQ(p.headers[c][0].RecordNumber, unsigned(round));
        }
        headers[c] += p.count[c];
      }
    }
    for (unsigned c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      ASSERT_EQ(got[c].size(), kRecordSamples);
      EXPECT_EQ(headers[c], 1u);
      for (unsigned i : {0u, 1u, kRecordSamples - 1})
        EXPECT_EQ(got[c][i], RampSample(c, unsigned(round), i)) << i;
    }
    EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 0) << "no buffer ever fills: bounded";
    EXPECT_TRUE(Logged("FlushDMA timed out."));
    ASSERT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
    armed = false;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn21Boards, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// Each fault switch of the board: its message and code, and a device that
// is not set up.
using Fault = BoardFault<Zyn21Profile>;
const Fault kFaults[] = {
    {"processor status 3",
     [](Zyn21Profile& p) { p.faults.processor_status_3 = true; },
     {"Recovering the digitizer from overtemperature protection shutdown caused by temp sensor 3 at 45 degC.\n",
      "Device setup successful.\n"},
     false},
    {"processor failed",
     [](Zyn21Profile& p) { p.faults.processor_failed = true; },
     {"Microblaze processor failed to initialize.\n", "  Channels:            N/A\n", "Device setup failed.\n"},
     true},
    {"channel mismatch",
     [](Zyn21Profile& p) { p.faults.channel_mismatch = true; },
     {"Number of channels in firmware (4) does not match EEPROM (2).\n", "ERROR:3200:", "Device setup failed.\n"},
     true},
    {"no BASIC",
     [](Zyn21Profile& p) { p.faults.no_basic = true; },
     {"Failed to parse EEPROM BASIC block.\n", "Device setup failed.\n"},
     true},
    {"no ZYN21",
     [](Zyn21Profile& p) { p.faults.no_zyn21 = true; },
     {"Failed to parse EEPROM ZYN21 block.\n", "Device setup failed.\n"},
     true},
    {"no ZYNPRCAL",
     [](Zyn21Profile& p) { p.faults.no_prcal = true; },
     {"Failed to parse EEPROM ZYNPRCAL block.", "Device setup failed.\n"},
     true},
    {"PLL never locks",
     [](Zyn21Profile& p) { p.faults.pll_never_locks = true; },
     {"PLL2 is not locked.", "Device setup failed.\n"},
     true},
    {"JESD without SYSREF",
     [](Zyn21Profile& p) { p.faults.jesd_no_sysref = true; },
     {"FPGA JESD204B IP reports no sysref captured.\n", "(ERROR_CODE_SERIAL_ADC_LINK_SYSREF_FAILED)",
      "Device setup failed.\n"},
     true},
    {"JESD without sync",
     [](Zyn21Profile& p) { p.faults.jesd_no_sync = true; },
     {"FPGA JESD204B IP reports sync not achieved.\n", "(ERROR_CODE_SERIAL_ADC_LINK_SYNC_FAILED)",
      "Device setup failed.\n"},
     true},
    {"ADC without SYSREF",
     [](Zyn21Profile& p) { p.faults.adc_no_sysref = true; },
     {"ADC 1 did not receive SYSREF\n", "(ERROR_CODE_SERIAL_ADC_LINK_SYSREF_FAILED)", "Device setup failed.\n"},
     true},
    {"DRAM calibration",
     [](Zyn21Profile& p) {
       p.dram = true;
       p.faults.dram_calibration_fails = true;
     },
     {"DRAM bank 1 reports calibration success.\n", "DRAM bank 2 failed to calibrate.\n", "Device setup failed.\n"},
     true},
    {"unknown daughter board",
     [](Zyn21Profile& p) { p.faults.unknown_daughter_board = true; },
     {"Unknown daughterboard product detected, API may be too old to handle this hardware.\n",
      "Device setup failed.\n"},
     true},
    {"processing channels above 8",
     [](Zyn21Profile& p) { p.faults.too_many_processing_channels = true; },
     {"Number of channels (12) exceeds the 8 this device supports.\n", "Device setup failed.\n"},
     true},
};

class Zyn21Faults : public Zyn21Test, public ::testing::WithParamInterface<Fault> {};

TEST_P(Zyn21Faults, NameTheirCause) {
  const Fault& c = GetParam();
  Zyn21Profile p = profiles::Zyn21();
  c.set(p);
  EXPECT_EQ(Find(p), c.fails ? 0 : 1);
  for (const char* line : c.lines)
    EXPECT_TRUE(Logged(line)) << line << "\n" << ErrorLines();
  EXPECT_EQ(Logged("Device setup successful.\n"), !c.fails);
}

INSTANTIATE_TEST_SUITE_P(Switches, Zyn21Faults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return TestName(info.param.name); });

TEST_F(Zyn21Test, ADaughterBoardIsIdentified) {
  Zyn21Profile p = profiles::Zyn21();
  p.daughter_board = true;
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  EXPECT_TRUE(Logged("Identified daughterboard as ZYNATTIO DB0042, options: -VG.\n")) << DeviceLog();
}

// Part of the board's wiring read back through the exported functions.
TEST_F(Zyn21Test, FrontEndDacFramesAndCoreGain) {
  ASSERT_EQ(Find(profiles::Zyn21()), 1) << ErrorLines();
  // Defaults: the two initialisation frames to every DAC in order, then 50 %.
  const std::vector<std::vector<uint8_t>> bias = DacFrames(7);
  ASSERT_GE(bias.size(), 3u);
  EXPECT_EQ(bias[0], (std::vector<uint8_t>{0x3F, 0x00, 0x01}));
  EXPECT_EQ(bias[1], (std::vector<uint8_t>{0x02, 0x00, 0x03}));
  EXPECT_EQ(bias[2], (std::vector<uint8_t>{0x1F, 0x80, 0x00}));

  // A level, chip or output the DACs do not have is refused with no frame
  // sent (a negative level once became full scale).
  const struct {
    unsigned chip, output;
    float percent;
    std::vector<uint8_t> frame; // empty: refused
  } frames[] = {
      {9, 1, 100, {0x18, 0xFF, 0xF0}}, {7, 3, 50, {0x1F, 0x80, 0x00}}, {5, 2, 0, {0x19, 0x00, 0x00}},
      {6, 1, -5, {}},                  {4, 2, 250, {}},                 {6, 1, 100.5f, {}},
      {3, 1, 50, {}},                  {10, 1, 50, {}},                 {7, 0, 50, {}},
      {7, 4, 50, {}},                  {7, 1, std::nanf(""), {}},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(testing::Message() << f.chip << "/" << f.output << "/" << f.percent);
    const size_t before = m_board->dac_frames.size();
    EXPECT_EQ(ZYN_SetDACPercentage(m_cu, 1, f.chip, f.output, f.percent), f.frame.empty() ? 0 : 1);
    EXPECT_EQ(m_board->dac_frames.size() - before, f.frame.empty() ? 0u : 1u);
    if (!f.frame.empty() && DacFrames(f.chip, before).size() == 1) {
      EXPECT_EQ(DacFrames(f.chip, before)[0], f.frame);
    }
  }
  // 1.0 V × 0.31 × 2.8 = 0.868 V of 2.5 V: code 1422.
  size_t before = m_board->dac_frames.size();
  EXPECT_EQ(Device().SetTriggerThreshold(2, 1.0), 1);
  EXPECT_EQ(DacFrames(9, before).at(0), (std::vector<uint8_t>{0x18, 0x58, 0xE0}));
  before = m_board->dac_frames.size();
  EXPECT_EQ(ZYN_SetOffsetCompensationDAC(m_cu, 1, 5, 100), 0);
  EXPECT_TRUE(Logged("Invalid channel number.\n"));
  EXPECT_EQ(m_board->dac_frames.size(), before);

  // Raw gain: module gain 2.0, offset -100, nothing stored.
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 0x81, 2048, 100), 1);
  int gain = 0, offset = 0;
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x81, &gain, &offset), 1);
  EXPECT_EQ(gain, 2048);
  EXPECT_EQ(offset, -100);
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x01, &gain, &offset), 1);
  EXPECT_EQ(gain, 1024);
  EXPECT_EQ(offset, 0);
  // The user gain and the second gain are stored apart.
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 0x01, 2048, 7), 1);
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 0x41, 512, 99), 1);
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x01, &gain, &offset), 1);
  EXPECT_EQ(gain, 2048);
  EXPECT_EQ(offset, 7);
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x41, &gain, &offset), 1);
  EXPECT_EQ(gain, 512);
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x81, &gain, &offset), 1);
  EXPECT_EQ(gain, 1024) << "2048 x 512 / 1024 / 1024";
  EXPECT_EQ(offset, -7);
  // One ADC: cores 1 and 2.
  EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 5, 1024, 0), 0);
  EXPECT_TRUE(Logged("ADC core number 5 is not valid (valid numbers are 1 to 2).\n"));

  // Bias: code 0 writes the zero code; the stored code reads back.
  before = m_board->dac_frames.size();
  ASSERT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 1, 400), 1);
  int code = 0;
  ASSERT_EQ(ZYN_GetAdjustableBias(m_cu, 1, 1, &code), 1);
  EXPECT_EQ(code, 400);
  EXPECT_EQ(DacFrames(7, before).size(), 1u);
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 3, 0), 0);
  EXPECT_TRUE(Logged("Trying to index non-existent channel.\n"));

  // Input offset of a DC-coupled channel from the calibration sense.
  int measured = 0;
  EXPECT_EQ(ZYN_MeasureInputOffset(m_cu, 1, 1, &measured), 1);
  EXPECT_EQ(measured, 0x1234);
}

TEST_F(Zyn21Test, ClockSources) {
  ASSERT_EQ(Find(profiles::Zyn21()), 1) << ErrorLines();
  ZYN21& d = Device();
  const struct {
    int source;
    int result;
    const char* line;
  } cases[] = {
      {3, 1, "SetClockSource(6) -> 1\n"}, // 3 is 6
      {4, 0, "TCLKA or TCLKB references are only allowed on MTCA boards.\n"},
      {5, 0, "TCLKA or TCLKB references are only allowed on MTCA boards.\n"},
      {2, 1, "SetClockSource(2) -> 1\n"},
      {0, 1, "SetClockSource(0) -> 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ForgetLogs();
    EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, c.source), c.result);
    EXPECT_TRUE(Logged(c.line)) << DeviceLog();
  }
  // 8: no message, no trace line, the stored source kept.
  ForgetLogs();
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 8), 0);
  EXPECT_FALSE(Logged("SetClockSource(8)"));
  EXPECT_FALSE(Logged("PLL Configuration preparation"));
  EXPECT_EQ(ZYN_GetClockSource(m_cu, 1), 0);

  // The external clock checks no lock: the status says so.
  ASSERT_EQ(ZYN_SetClockSource(m_cu, 1, 2), 1);
  ZYNClockSystemStatus status{};
  EXPECT_EQ(d.GetClockSystemStatus(status), 24);
  EXPECT_EQ(status.pll1_lock_detect, -1);
  EXPECT_EQ(status.pll2_lock_detect, -1);
  uint64_t before = m_clock->NowNs();
  ASSERT_EQ(ZYN_SetClockSource(m_cu, 1, 0), 1);
  const uint64_t internal_ns = m_clock->NowNs() - before;
  EXPECT_EQ(d.GetClockSystemStatus(status), 24);
  EXPECT_EQ(status.pll1_lock_detect, -1) << "PLL1 is not in the loop of the internal reference";
  EXPECT_EQ(status.pll2_lock_detect, 1);
  EXPECT_EQ(status.pll2_lock_lost_alarm, 0);

  // Clock sources 4 to 7 wait 2 s on the library clock beyond what the
  // internal reference's set-up takes.
  EXPECT_EQ(ZYN_SetExternalReferenceFrequency(m_cu, 1, 10.0f), 1);
  before = m_clock->NowNs();
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 7), 1) << ErrorLines();
  EXPECT_EQ(m_clock->NowNs() - before, internal_ns + 2000000000u);
}

// An MTCA board: the link clock generator and the backplane set up, the
// backplane clocks allowed, MLVDS trigger outputs.
TEST_F(Zyn21Test, MtcaBoardTakesTheBackplaneClocks) {
  Zyn21Profile p = profiles::Zyn21();
  p.mtca = true;
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  EXPECT_EQ(ZYN_IsMTCADevice(m_cu, 1), 1);
  ForgetLogs();
  EXPECT_EQ(ZYN_SetExternalReferenceFrequency(m_cu, 1, 100.0f), 1);
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 4), 1) << ErrorLines();
  EXPECT_FALSE(Logged("TCLKA or TCLKB references are only allowed on MTCA boards.\n"));
  EXPECT_EQ(ZYN_GetClockSource(m_cu, 1), 4);
  EXPECT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, 3, 2, 0, 1), 1) << ErrorLines();
  EXPECT_TRUE(Logged("SetupTriggerOutput(3, 2, 0, 1) -> 1\n"));
}

// With the mixer (FWTXB firmware): a clock switch holds its NCO in reset
// and releases it at the end; a refused source leaves it held.
TEST_F(Zyn21Test, AFailedClockSwitchLeavesTheMixerHeld) {
  Zyn21Profile p = profiles::Zyn21();
  p.firmware = Zyn21Firmware::kFwtxb;
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWTXB"), 1);
  EXPECT_TRUE(Logged("Setting up FWTXB modules.\n"));
  SimBoard& b = m_board->gen7().board();
  // The run bit of the first pair's NCO control word.
  auto running = [&] { return (b.Peek(Zyn21Board::kMixer + 0x10) & 4) != 0; };
  ASSERT_TRUE(running()) << "the NCO runs after the bring-up";
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 8), 0);
  EXPECT_FALSE(running()) << "held in reset";
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 0), 1);
  EXPECT_TRUE(running()) << "released by the next switch that gets through";
}

TEST_F(Zyn21Test, JesdResynchronisationAndResetLevels) {
  ASSERT_EQ(Find(profiles::Zyn21()), 1) << ErrorLines();
  ZYN21& d = Device();
  ForgetLogs();
  EXPECT_EQ(d.ResynchronizeJESD(), 1);
  EXPECT_TRUE(Logged("FPGA JESD204B IP sysref captured and sync achieved.\n"));
  EXPECT_TRUE(Logged("ADC 1 received SYSREF, setup and hold are OK.\n"));
  EXPECT_FALSE(Logged("ADC 2")) << "one ADC on two channels";

  m_board->adc(1).regs[0x128] = 0x00;
  ForgetLogs();
  EXPECT_EQ(d.ResynchronizeJESD(), 1) << "a timing warning keeps the result";
  EXPECT_TRUE(Logged("ADC 1 reports possible hold error for SYSREF sampling\n"));
  m_board->adc(1).regs[0x128] = 0x03;
  ForgetLogs();
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 100), 1);
  EXPECT_TRUE(Logged("ADC 1 reports possible setup error for SYSREF sampling\n"));
  EXPECT_TRUE(Logged("ResetDevice(100) -> 1.\n"));
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 3), 0);
  EXPECT_TRUE(Logged("ResetDevice(3) -> 0.\n"));

  // The EEPROM guard word.
  EXPECT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0xFFFF, 0x12, 0), 0);
  EXPECT_TRUE(Logged("EEPROM access at address 0x0000FFFF not allowed without access code.\n"));
  EXPECT_FALSE(Logged("EEA55AEE")) << "the guard word is never logged";

  // Trigger outputs.
  EXPECT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, 3, 1, 0, 0), 0);
  EXPECT_TRUE(Logged("Unsupported trignum = 3 (1-8 only available in MTCA).\n"));
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FW4HLX"), -1);
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWTXB"), 0);
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "Pomwit"), 0);
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "nonsense"), -1);

  // The variants' operations refuse without their firmware.
  EXPECT_EQ(ZYN_SetupInternal000(m_cu, 1, 1, 0, 0, 0, 0, 1, 1), 0) << "not Grelk";
  EXPECT_EQ(ZYN_ArmInternal001(m_cu, 1), 0) << "not Pomwit";
  EXPECT_EQ(ZYN_WriteInternal003(m_cu, 1, nullptr, 4), 0);
  EXPECT_EQ(ZYN_SetupInternal010(m_cu, 1, 2), 0);
}

} // namespace

namespace {

uint8_t DumpByte(uint64_t address) { return uint8_t(address * 13 + (address >> 9)); }

// The transport moves whole packets: any range of the port reaches the
// caller exactly, the port reading it widened to whole packets (before its
// start at the top of the memory); a range past the port is refused.
TEST_F(Zyn21Test, MemoryDumpOfAnyRangeReachesTheCallerExactly) {
  ASSERT_EQ(Find(profiles::Zyn21()), 1) << ErrorLines();
  ASSERT_GT(Device().GetHWIF()->GetTLPSize(), 16);
  m_board->gen7().DramOnHostReadPort(Zyn21Board::kMemManager, DumpByte);
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4096), 1) << ErrorLines();
  ExpectExactDumps(m_cu, {{0, 0}, {3, 3 + 20}, {0x40, 0x40 + 999}, {0x07FFFFFD, 0x07FFFFFF}}, DumpByte,
                   [this] { return ErrorLines(); });
  unsigned char out[16];
  unsigned written = 7;
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0x07FFFFFF, 0x08000000, out, &written, 0), 0);
  EXPECT_EQ(written, 0u);
}

} // namespace
