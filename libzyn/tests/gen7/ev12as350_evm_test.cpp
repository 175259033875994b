// The EV12AS350 evaluation module found, brought up, configured and
// streaming through the exported functions on simulated boards over the
// fake PCIe driver and the USB 3 bridge: the bring-up and its faults, the
// synthesizer clock switch, gain and offset with their warnings, bias,
// trigger output 0 and the converter's commands.
#include "Gen7DeviceTest.h"
#include "Zyn21BoardTest.h"
#include "gen7/EV12AS350_EVM.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

class Ev12EvmTest : public Zyn21BoardTest<Ev12EvmBoard, Ev12EvmProfile, EV12AS350_EVM> {
protected:
  uint32_t Peek(uint32_t address) { return m_board->gen7().board().Peek(address); }
  // The synthesizer's feedback divider of its last set-up.
  unsigned LastDivider() {
    unsigned divider = 0;
    for (const auto& w : m_board->pll().writes)
      if (w.first == 38)
        divider = w.second;
    return divider;
  }
};

struct Named {
  const char* name;
  BoardTransport transport;
};
const Named kBoards[] = {{"Pcie", BoardTransport::kPCIe}, {"Usb3", BoardTransport::kUsb3}};

class Ev12EvmBoards : public Ev12EvmTest, public ::testing::WithParamInterface<Named> {};

TEST_P(Ev12EvmBoards, OpensConfiguresAndStreamsTriggeredRecords) {
  ASSERT_EQ(Find(profiles::Ev12Evm(GetParam().transport)), 1) << ErrorLines();
  EXPECT_EQ(ZYN_GetZYNType(m_cu, 1), 515);
  EXPECT_EQ(ZYN_GetNofChannels(m_cu, 1), 2);
  // The synthesizer at its default 5400 MHz, the converter started and its
  // lines centred in the first stable phase, no closing line.
  EXPECT_EQ(LastDivider(), 54u);
  EXPECT_TRUE(Logged("EV12AS350 found standard chip id.\n"));
  EXPECT_TRUE(Logged("External reference frequency set to 10.00 MHz\n"));
  EXPECT_TRUE(Logged("SetClockSource(0) -> 1\n"));
  EXPECT_EQ(m_board->lines().taps[0], 4u);
  EXPECT_FALSE(Logged("Device setup successful.\n"));
  EXPECT_FALSE(Logged("Device setup failed.\n"));
  const struct {
    const char* name;
    int answer;
  } features[] = {{"FWMVR", 0}, {"FWQN", 0}, {"FWTXB", 0}, {"FWKESTRUN", -1}, {"Grelk", -1}, {"CCX", -1}};
  for (const auto& f : features)
    EXPECT_EQ(ZYN_HasFeature(m_cu, 1, f.name), f.answer) << f.name;

  // Set, then read back non-default values.
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 2, 2048, 10), 1);
  int gain = 0, offset = 0;
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 2, &gain, &offset), 1);
  EXPECT_EQ(gain, 2048);
  EXPECT_EQ(offset, 10);
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x82, &gain, &offset), 1);
  EXPECT_EQ(gain, 2048) << "the module's gain";
  EXPECT_EQ(offset, -10);
  ASSERT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 2, 400), 1);
  int code = 0;
  ASSERT_EQ(ZYN_GetAdjustableBias(m_cu, 1, 2, &code), 1);
  EXPECT_EQ(code, 400);
  ASSERT_EQ(ZYN_SetClockSource(m_cu, 1, 1), 1) << ErrorLines();
  EXPECT_EQ(ZYN_GetClockSource(m_cu, 1), 1);

  // Triggered records: each software trigger has the board write one ramp
  // record per enabled channel, split across the 0x80000-byte buffers.
  constexpr unsigned kBufferBytes = 0x80000;
  constexpr unsigned kRecordSamples = 0x30000;
  const std::shared_ptr<RampStream> stream = StreamRamps(2, kRecordSamples, kBufferBytes);

  for (unsigned round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 1, kRecordSamples, 0, 0, 0x3), 1) << ErrorLines();
    ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
    stream->armed = true;
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    std::array<std::vector<int16_t>, 2> got;
    std::array<std::vector<ZYNRecordHeader>, 2> headers;
    // A record open at the end of a call continues in the first header slot
    // of the next, which the caller fills with its header.
    std::array<ZYNRecordHeader, 2> open{};
    for (int pulls = 0; pulls < 8 && (got[0].size() < kRecordSamples || got[1].size() < kRecordSamples); ++pulls) {
      std::array<std::vector<int16_t>, 2> samples;
      std::array<std::vector<ZYNRecordHeader>, 2> slots;
      void* data[8] = {};
      void* header_targets[8] = {};
      for (unsigned c = 0; c < 2; ++c) {
        samples[c].assign(kBufferBytes / 2, 0);
        slots[c].assign(Gen7StreamHeaderSlots(kBufferBytes), ZYNRecordHeader{});
        slots[c][0] = open[c];
        data[c] = samples[c].data();
        header_targets[c] = slots[c].data();
      }
      unsigned added[8] = {}, count[8] = {}, status[8] = {};
      ASSERT_EQ(ZYN_GetDataStreaming(m_cu, 1, data, header_targets, 0x3, added, count, status), 1) << ErrorLines();
      for (unsigned c = 0; c < 2; ++c) {
        got[c].insert(got[c].end(), samples[c].begin(), samples[c].begin() + added[c]);
        const bool still_open = count[c] > 0 && status[c] == 0;
        const unsigned complete = still_open ? count[c] - 1 : count[c];
        headers[c].insert(headers[c].end(), slots[c].begin(), slots[c].begin() + complete);
        open[c] = still_open ? slots[c][complete] : ZYNRecordHeader{};
      }
    }
    for (unsigned c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      ASSERT_EQ(got[c].size(), kRecordSamples);
      for (unsigned i : {0u, 1u, 0xFFFFu, 0x10000u, kBufferBytes / 4 - 1, kBufferBytes / 4, kRecordSamples - 1})
        EXPECT_EQ(got[c][i], RampSample(c, round, i)) << i;
      ASSERT_EQ(headers[c].size(), 1u);
      EXPECT_EQ(headers[c][0].RecordLength, kRecordSamples);
      EXPECT_EQ(headers[c][0].Channel, c);
      EXPECT_EQ(headers[c][0].RecordNumber, round);
      EXPECT_EQ(headers[c][0].Timestamp, 1000000u * (round + 1));
    }
    EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 0) << "no buffer ever fills: bounded";
    ASSERT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
    stream->armed = false;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Ev12EvmBoards, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// Each fault switch: its lines, and whether the board still opens.
using Fault = BoardFault<Ev12EvmProfile>;
const Fault kFaults[] = {
    {"processor status 3",
     [](Ev12EvmProfile& p) { p.zyn21.faults.processor_status_3 = true; },
     {"Recovering the digitizer from overtemperature protection shutdown caused by temp sensor 3 at 45 degC.\n"},
     false},
    {"processor failed",
     [](Ev12EvmProfile& p) { p.zyn21.faults.processor_failed = true; },
     {"Microblaze processor failed to initialize.\n", "  Channels:            N/A\n", "PCB temp: "},
     true},
    {"channel mismatch",
     [](Ev12EvmProfile& p) { p.zyn21.faults.channel_mismatch = true; },
     {"Number of channels in firmware (4) does not match EEPROM (2).\n"},
     false},
    {"parallel-sample mismatch",
     [](Ev12EvmProfile& p) { p.faults.parallel_mismatch = true; },
     {"Number of parallel samples in firmware (8) does not match EEPROM (16).\n"},
     true},
    {"no BASIC",
     [](Ev12EvmProfile& p) { p.zyn21.faults.no_basic = true; },
     {"Failed to parse EEPROM BASIC block.\n"},
     true},
    {"no ZYN21",
     [](Ev12EvmProfile& p) { p.zyn21.faults.no_zyn21 = true; },
     {"Failed to parse EEPROM ZYN21 block.\n"},
     true},
    {"PLL never locks", [](Ev12EvmProfile& p) { p.faults.pll_never_locks = true; }, {"PLL failed lockdet\n"}, true},
    {"unknown ADC",
     [](Ev12EvmProfile& p) { p.faults.unknown_adc = true; },
     {"EV12AS350, unknown chip id = 0x0630.\n"},
     true},
    {"unstable delay lines", [](Ev12EvmProfile& p) { p.faults.unstable_lines = true; }, {"best_shift fail\n"}, true},
    {"channels above the tables",
     [](Ev12EvmProfile& p) { p.faults.too_many_channels = true; },
     {"Number of channels (5) exceeds the 4 this device supports.\n", "PCB temp: "},
     true},
};

class Ev12EvmFaultsTest : public Ev12EvmTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(Ev12EvmFaultsTest, NameTheirCause) {
  const Fault& c = GetParam();
  Ev12EvmProfile p = profiles::Ev12Evm();
  c.set(p);
  EXPECT_EQ(Find(p), c.fails ? 0 : 1) << ErrorLines();
  for (const char* line : c.lines)
    EXPECT_TRUE(Logged(line)) << line << "\n" << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(Switches, Ev12EvmFaultsTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return TestName(info.param.name); });

// The firmware options follow the modules the firmware has: the mixer's
// FWTXB.
TEST_F(Ev12EvmTest, TheMixerFirmwareHasFwtxb) {
  Ev12EvmProfile p = profiles::Ev12Evm();
  p.zyn21.firmware = Zyn21Firmware::kFwtxb;
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWTXB"), 1);
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWMVR"), 0);
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FW4HLX"), -1) << "not a feature of the module";
}

TEST_F(Ev12EvmTest, ClockSwitch) {
  ASSERT_EQ(Find(profiles::Ev12Evm()), 1) << ErrorLines();
  EV12AS350_EVM& d = Device();
  // Only the internal and the external reference.
  ForgetLogs();
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 2), 0);
  EXPECT_TRUE(Logged("Attempting to change clock source to: 2\n"));
  EXPECT_FALSE(Logged("SetClockSource(2)"));
  EXPECT_EQ(ZYN_GetClockSource(m_cu, 1), 0);

  // The frequency mode takes effect at the next switch, which starts the
  // converter and calibrates its lines again.
  EXPECT_EQ(ZYN_SetClockFrequencyMode(m_cu, 1, 4400), 1);
  EXPECT_EQ(LastDivider(), 54u);
  const unsigned snapshots = m_board->lines().snapshots;
  ForgetLogs();
  ASSERT_EQ(ZYN_SetClockSource(m_cu, 1, 1), 1) << ErrorLines();
  EXPECT_EQ(LastDivider(), 44u);
  EXPECT_TRUE(Logged("EV12AS350 module performed ADC startup.\n"));
  EXPECT_EQ(m_board->lines().snapshots - snapshots, 33u);
  EXPECT_TRUE(Logged("SetClockSource(1) -> 1\n"));

  // A synthesizer that loses its lock fails the switch, the source stored.
  m_board->gen7().board().Poke(Ev12EvmBoard::kPllModule + 0x10, 0);
  EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, 0), 0);
  EXPECT_TRUE(Logged("SetClockSource(0) -> 0\n"));
  EXPECT_EQ(ZYN_GetClockSource(m_cu, 1), 0);

  ZYNClockSystemStatus status{};
  status.pll1_lock_detect = status.pll2_lock_detect = 1;
  EXPECT_EQ(d.GetClockSystemStatus(status), -8);
  EXPECT_EQ(status.pll1_lock_detect, -1);
  EXPECT_EQ(status.pll2_lock_detect, -1);
  EXPECT_EQ(status.pll1_lock_lost_alarm, -1);
  EXPECT_EQ(status.pll2_lock_lost_alarm, -1);
}

TEST_F(Ev12EvmTest, GainOffsetWarningsAndBias) {
  Ev12EvmProfile p = profiles::Ev12Evm();
  p.zyn21.eeprom_gain = 1030;
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  const std::string gain_warning =
      "Setting gain to non-default value. EV12AS350_EVM does not support standard gain_offset functionality.\n";
  const std::string offset_warning =
      "Setting offset to non-default value. EV12AS350_EVM does not support standard gain_offset functionality.\n";
  const struct {
    unsigned char core;
    int gain, offset;
    int result;
    bool gain_warns, offset_warns;
    int module_gain; // read back raw; 0: not read
  } cases[] = {
      {1, 1024, 0, 1, true, false, 1030},     // 1024 x 1030 / 1024
      {0x81, 1024, 0, 1, false, false, 1024}, // raw: no calibration
      {0x81, 1024, 5, 1, false, true, 1024},  {0x81, 2048, 0, 1, true, false, 2048},
      {0x41, 1024, 0, 0, false, false, 0}, // bit 6 makes the core invalid
      {5, 1024, 0, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.core));
    SCOPED_TRACE(c.gain);
    ForgetLogs();
    EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, c.core, c.gain, c.offset), c.result);
    EXPECT_EQ(Logged(gain_warning), c.gain_warns);
    EXPECT_EQ(Logged(offset_warning), c.offset_warns);
    if (c.module_gain) {
      int gain = 0, offset = 0;
      ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x80 | (c.core & 0x7F), &gain, &offset), 1);
      EXPECT_EQ(gain, c.module_gain);
      EXPECT_EQ(offset, -c.offset);
    } else {
      EXPECT_TRUE(
          Logged("ADC core number " + std::to_string(c.core & 0x7F) + " is not valid (valid numbers are 1 to 4).\n"));
    }
  }
  // Reading: cores of the board's one ADC only.
  int gain = 0;
  EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 3, &gain, nullptr), 0);
  EXPECT_TRUE(Logged("ADC core number 3 is not valid (valid numbers are 1 to 2).\n"));

  // Bias: a user gain of 0 refuses the code and keeps the previous one.
  ASSERT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 1, 300), 1);
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 1, 0, 0), 1);
  const size_t frames = m_board->board().dac_frames.size();
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 1, 500), 0);
  EXPECT_TRUE(Logged("Bias code 500 refused on channel 1: its bias slope or user gain is 0.\n"));
  EXPECT_EQ(m_board->board().dac_frames.size(), frames);
  int code = 0;
  ASSERT_EQ(ZYN_GetAdjustableBias(m_cu, 1, 1, &code), 1);
  EXPECT_EQ(code, 300);
  // A percentage that is not a number sends no frame.
  EXPECT_EQ(ZYN_SetDACPercentage(m_cu, 1, 7, 1, std::nanf("")), 0);
  EXPECT_EQ(m_board->board().dac_frames.size(), frames);
  EXPECT_EQ(ZYN_SetAdjustableBias(m_cu, 1, 3, 0), 0);
  EXPECT_TRUE(Logged("Trying to index non-existent channel.\n"));
  EXPECT_TRUE(Logged("SetAdjustableBias(3, 0) -> 0\n"));
}

TEST_F(Ev12EvmTest, TriggerOutputSpiAndCommands) {
  ASSERT_EQ(Find(profiles::Ev12Evm()), 1) << ErrorLines();
  // Output 0, pulser length as given: source 3, inverted, pulser on, enabled.
  ASSERT_EQ(ZYN_SetConfigurationTrig(m_cu, 1, 3, 100, 1), 1);
  const uint32_t trigout = Peek(Zyn21Board::kTrigger + 0x24);
  EXPECT_EQ(trigout & 0xF, 3u);
  EXPECT_NE(trigout & (1u << 7), 0u);
  EXPECT_NE(trigout & (1u << 8), 0u);
  EXPECT_NE(trigout & (1u << 10), 0u);
  EXPECT_EQ(Peek(Zyn21Board::kTrigger + 0x28) & 0xFFFF, 100u);
  ForgetLogs();
  EXPECT_EQ(ZYN_SetConfigurationTrig(m_cu, 1, 8, 100, 0), 0);
  EXPECT_TRUE(Logged("SetConfigurationTrig(8, 100, 0) -> 0\n"));
  EXPECT_NE(Peek(Zyn21Board::kTrigger + 0x24) & (1u << 10), 0u) << "left as it was";
  ASSERT_EQ(ZYN_SetConfigurationTrig(m_cu, 1, 0, 0, 0), 1);
  EXPECT_EQ(Peek(Zyn21Board::kTrigger + 0x24) & (1u << 10), 0u);

  // SPI: two bytes as a little-endian word, any other length refused.
  FakeEv12as350& adc = m_board->adc();
  const char word[3] = {0x34, 0x12, 0x00};
  size_t frames = adc.frames.size();
  EXPECT_EQ(ZYN_SpiSend(m_cu, 1, 20, word, 3, 0, nullptr), 0);
  EXPECT_EQ(adc.frames.size(), frames);
  ASSERT_EQ(ZYN_SpiSend(m_cu, 1, 20, word, 2, 0, nullptr), 1);
  EXPECT_EQ(adc.frames.back(), (std::array<uint8_t, 3>{0x80 | 20, 0x12, 0x34}));

  // Glitch commands: 112 goes to the converter; others to the absent
  // glitch-correction module.
  adc.writes.clear();
  EXPECT_EQ(ZYN_SendIPCommand(m_cu, 1, 8, 112, 1, 0, nullptr), 1);
  EXPECT_TRUE(adc.Wrote(4, 94, 1));
  EXPECT_EQ(ZYN_SendIPCommand(m_cu, 1, 8, 7, 1, 0, nullptr), 0);

  unsigned samples = 0;
  ForgetLogs();
  EXPECT_EQ(ZYN_GetMaxNofSamplesFromNofRecords(m_cu, 1, 2, &samples), 0);
  EXPECT_TRUE(Logged("EV12AS350_EVM supports maximum collectoin of one record at a time.\n"));
  EXPECT_EQ(ZYN_GetMaxNofSamplesFromNofRecords(m_cu, 1, 1, &samples), 1);
  EXPECT_EQ(samples, 65536u);

  // Register access, and the EEPROM guard as on the ZYN21.
  const uint32_t scratch = Zyn21Board::kUserLogic1 + 0x40;
  ASSERT_EQ(ZYN_WriteRegister(m_cu, 1, scratch, 0, 0xA5A5), 1);
  EXPECT_EQ(ZYN_ReadRegister(m_cu, 1, scratch), 0xA5A5);
  unsigned value = 0;
  EXPECT_EQ(Device().ReadRegister(scratch, &value), 1);
  EXPECT_EQ(value, 0xA5A5u);
  EXPECT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0xFFFF, 0x12, 0), 0);
  EXPECT_TRUE(Logged("EEPROM access at address 0x0000FFFF not allowed without access code.\n"));
  EXPECT_STREQ(ZYN_GetBoardProductName(m_cu, 1), "EV12AS350_EVM");
  // Operations of the ZYN21 the module does not have.
  EXPECT_EQ(ZYN_GetNofHwChannels(m_cu, 1), 0);
  EXPECT_EQ(ZYN_SetADCClockDelay(m_cu, 1, 1, 10.0f), 0);
  EXPECT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, 0, 1, 0, 0), 0);
}

} // namespace
