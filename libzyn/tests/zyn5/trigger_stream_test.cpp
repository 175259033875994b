// The ZYN5's classic trigger, level-trigger, record-setting, transfer and
// streaming operations through the exported functions on the simulated
// board, checked against what the modules' registers hold afterwards.
#include "Zyn5Test.h"

#include <cstring>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// The device with its drivers and settings in view.
class Zyn5Probe : public ZYN5 {
public:
  using ZYN5::ZYN5;
  unsigned Source(unsigned channel) {
    unsigned code = 99;
    m_data_trig->GetChannelTrigger(channel, code);
    return code;
  }
  bool LevelMode(unsigned channel) {
    bool on = false;
    m_level_trig->GetChannelLevelTrigModeEnable(channel, on);
    return on;
  }
  unsigned Edge(unsigned slot) {
    unsigned edge = 99;
    m_data_trig->GetTriggerEdge(slot, &edge);
    return edge;
  }
  int ChannelMode(unsigned channel) {
    int mode = 0;
    return GetTriggerMode(channel, mode) ? mode : -1;
  }
  unsigned Records(unsigned c) const { return m_nof_records[c - 1]; }
  unsigned InfiniteRecords(unsigned c) const { return m_infinite_records[c - 1]; }
  unsigned Length(unsigned c) const { return m_record_length[c - 1]; }
  unsigned Pretrigger(unsigned c) const { return m_pretrigger[c - 1]; }
  unsigned Delay(unsigned c) const { return m_trigger_delay[c - 1]; }
  unsigned Skip(unsigned c) const { return m_skip_factor[c - 1]; }
  unsigned ReadoutMask() const { return m_readout_mask; }
  unsigned ChannelMask() const { return m_channel_mask; }
  unsigned AcquisitionDelay(unsigned c) {
    unsigned d = 0;
    m_acquisition->GetTriggerDelay(c, &d);
    return d;
  }
  unsigned ThresholdCode(unsigned output) {
    unsigned code = 0;
    m_dac[1]->GetCode16b(output, code);
    return code;
  }
  void SetFullRateChannels(unsigned n) { m_nof_full_rate = n; }
  // What the records' headers will carry for channel 1.
  uint64_t SamplePeriod() {
    ZYN5_DataTransfer::DeviceConfiguration configuration;
    return GetDeviceConfiguration(configuration) >= 0 ? configuration.channel[0].sample_period : 0;
  }
  int WhiteRabbitByte(unsigned i) {
    char byte = 0;
    return m_white_rabbit->ReadBRAM(i, 1, &byte) ? uint8_t(byte) : -1;
  }
};

class Zyn5Classic : public Zyn5Test<Zyn5Probe> {
protected:
  void Open(const Zyn5Variant& v = {}) {
    ASSERT_EQ(Find(v), 1) << ErrorLines();
    m_device = Zyn5();
    ASSERT_NE(m_device, nullptr);
  }
  Zyn5Probe* m_device = nullptr;
};

// The data path's defaults after the open: transfer buffers, DRAM in use
// only when both banks calibrate, software trigger mode, the DC board's
// external trigger delay.
struct DramCase {
  const char* name;
  uint32_t banks;    // banks that calibrate; 0: no DRAM
  int found;         // the open's result
  unsigned bypassed; // stream configuration 1 afterwards
  const char* line;
};
const DramCase kDramCases[] = {
    {"NoDram", 0, 1, 1, "DRAM is not supported by this firmware\n"},
    {"BothBanks", 3, 1, 0, "DRAM bank 2 reports calibration success.\n"},
    {"Bank2Fails", 1, 0, 1, "DRAM bank 2 failed to calibrate.\n"},
};

class Zyn5Defaults : public Zyn5Classic, public ::testing::WithParamInterface<DramCase> {};

TEST_P(Zyn5Defaults, DataPathAfterTheOpen) {
  const DramCase& c = GetParam();
  PlaceZyn5(profiles::Zyn5Board(), {});
  if (c.banks)
    m_board->DramCalibratesAfter(zyn5board::kMemManager, c.banks, 0);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), c.found) << ErrorLines();
  EXPECT_TRUE(Logged(c.line));
  if (!c.found)
    return;
  EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 1);
  EXPECT_TRUE(Logged("SetExternalTriggerDelay(32) -> 1\n"));
  unsigned bypass = 9;
  EXPECT_EQ(ZYN_GetStreamConfig(m_cu, 1, 1, &bypass), 1);
  EXPECT_EQ(bypass, c.bypassed);
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  EXPECT_EQ(t.channel[0].nof_buffers, 2);
  EXPECT_EQ(t.channel[0].record_buffer_size, 0x80000);
}

INSTANTIATE_TEST_SUITE_P(Dram, Zyn5Defaults, ::testing::ValuesIn(kDramCases),
                         [](const ::testing::TestParamInfo<DramCase>& i) { return std::string(i.param.name); });

// The board's bring-up in the default configuration, by variant and
// hardware generation: clocks locked, the trigger thresholds on the
// threshold DAC, the revised boards' reference oscillator, delay line and
// (DC) common-mode outputs on the DACx0508, the communication PLL of the
// USB 3/MTCA board, the board's external trigger delay.
struct BringUpCase {
  const char* name;
  bool usb3, wb;
  char db_letter, main_letter;
  unsigned trigger_delay;
  const char* clock_line;
};
const BringUpCase kBringUpCases[] = {
    {"DcPre", false, false, 'A', 'A', 32, "PLL signaled lock detect.\n"},
    {"DcPost", false, false, 'D', 'A', 50, "PLL2 locked after"},
    {"WbPre", false, true, 'A', 'A', 160, "PLL signaled lock detect.\n"},
    {"WbPost", false, true, 'B', 'A', 160, "PLL2 locked after"},
    {"MtcaPre", true, false, 'A', 'A', 32, "PLL signaled lock detect.\n"},
};

class Zyn5BoardBringUp : public Zyn5Classic, public ::testing::WithParamInterface<BringUpCase> {};

TEST_P(Zyn5BoardBringUp, OpensReadyToAcquire) {
  const BringUpCase& c = GetParam();
  const Zyn5Variant v = Zyn5VariantOf(c.usb3, c.wb, c.db_letter, c.main_letter);
  ASSERT_NO_FATAL_FAILURE(Open(v));
  EXPECT_TRUE(Logged(c.clock_line)) << DeviceLog();
  EXPECT_TRUE(Logged("FPGA JESD204B ADC2 IP sysref captured and sync achieved.\n"));
  EXPECT_TRUE(Logged("SetExternalTriggerDelay(" + std::to_string(c.trigger_delay) + ") -> 1\n"));
  const bool eco = Zyn5Eco4710(v);
  if (!(eco && c.usb3)) {
    // 0.6 V on both threshold outputs.
    EXPECT_NE(m_device->ThresholdCode(1), 0u);
    EXPECT_EQ(m_device->ThresholdCode(2), m_device->ThresholdCode(1));
  }
  const unsigned* dac = m_chips->dacx0508.regs;
  if (eco) {
    EXPECT_EQ(dac[8 + 5], 0x7F00u); // the EEPROM's VCTCXO calibration
    EXPECT_EQ(dac[8 + 7], 20000u);  // no delay-line block
  }
  if (eco && !c.wb) {
    EXPECT_NE(dac[8 + 2], 0u); // 1.35 V common mode
    EXPECT_EQ(dac[8 + 1], dac[8 + 2]);
  }
  EXPECT_EQ(m_chips->comm_pll.Writes().empty(), !c.usb3);
}

INSTANTIATE_TEST_SUITE_P(Variants, Zyn5BoardBringUp, ::testing::ValuesIn(kBringUpCases),
                         [](const ::testing::TestParamInfo<BringUpCase>& i) { return std::string(i.param.name); });

// The records' sample period with one input: 4 × 25 ps (two inputs: 8, as
// the parameter interface's records show).
TEST_F(Zyn5Classic, OneInputHalvesTheSamplePeriod) {
  Zyn5Variant v;
  v.channels = 1;
  v.full_rate = 1;
  ASSERT_NO_FATAL_FAILURE(Open(v));
  EXPECT_EQ(m_device->SamplePeriod(), 4u);
}

// Disk-streaming firmware (both read-DMA modules) takes its own trigger
// delays; its flush holds two doorbell points for each of at most four
// full-rate channels.
TEST_F(Zyn5Classic, DiskStreamingFirmware) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  p.board.modules.push_back({0x02190000, 41, 4}); // NVMe DMA 0.4
  p.board.modules.push_back({0x021A0000, 42, 4}); // DRAM DMA 0.4
  PlaceZyn5(p, {});
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  m_device = Zyn5();
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWBKU"), 1);
  EXPECT_TRUE(Logged("SetExternalTriggerDelay(49) -> 1\n")) << DeviceLog();
  EXPECT_TRUE(Logged("SetSyncTriggerDelay(58) -> 1\n"));
  m_device->SetFullRateChannels(5);
  EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 0);
  EXPECT_TRUE(Logged("Disk streaming supports at most 4 full-rate channels, the firmware reports 5.\n"));
}

// The closing steps of the default configuration: the White Rabbit core's
// configuration memory from the main EEPROM's bytes 0x10000 on (a size,
// most significant byte first, then the bytes), the user LED switched off,
// the daughter board's power-good line.
struct WhiteRabbitCase {
  const char* name;
  unsigned address_bytes; // of the main EEPROM
  uint32_t size;
  bool written;
  const char* line;
};
const WhiteRabbitCase kWhiteRabbitCases[] = {
    {"Full", 3, 2048, true, "Writing WR CFG MEM with 2048 bytes from EEPROM\n"},
    {"Short", 3, 1024, false, "Skip write of WR CFG MEM: Unexpected size 1024 read from EEPROM\n"},
    {"Oversized", 3, 4096, false, "Skip write of WR CFG MEM: Unexpected size 4096 read from EEPROM\n"},
};

class Zyn5WhiteRabbit : public Zyn5Classic, public ::testing::WithParamInterface<WhiteRabbitCase> {};

constexpr uint32_t kWhiteRabbitBase = 0x02180000, kUartBase = 0x44A70000;
constexpr uint32_t kLeds = zyn5board::kGeneralIo + 0x0C, kDaughterPower = zyn5board::kGeneralIo + 0x24;

uint8_t WrPattern(unsigned i) { return uint8_t(7 * i + 3); }

TEST_P(Zyn5WhiteRabbit, ConfigurationMemoryFromTheEeprom) {
  const WhiteRabbitCase& c = GetParam();
  Zyn5Variant v;
  v.eeprom_address_bytes = c.address_bytes;
  Gen7BoardProfile p = profiles::Zyn5Board(v);
  p.board.modules.push_back({kWhiteRabbitBase, 39, 1u << 16});
  p.non_krv.push_back({kUartBase, 13});
  PlaceZyn5(p, v);
  std::vector<uint8_t>& eeprom = m_chips->main.memory;
  for (unsigned i = 0; i < 4; ++i)
    eeprom[0x10000 + i] = uint8_t(c.size >> (24 - 8 * i));
  for (unsigned i = 0; i < 2048; ++i)
    eeprom[0x10004 + i] = WrPattern(i);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  m_device = Zyn5();
  EXPECT_TRUE(Logged(c.line)) << DeviceLog();
  for (unsigned i : {0u, 1u, 1000u, 2047u})
    EXPECT_EQ(m_device->WhiteRabbitByte(i), c.written ? int(WrPattern(i)) : 0) << i;
  EXPECT_EQ(m_board->board().Peek(kLeds) & 0x8, 0u); // the configuration ran to its end
  EXPECT_TRUE(Logged("DB POWER GOOD: OK\n"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Zyn5WhiteRabbit, ::testing::ValuesIn(kWhiteRabbitCases),
                         [](const ::testing::TestParamInfo<WhiteRabbitCase>& i) { return std::string(i.param.name); });

// Only a failed read of the line fails the configuration.
TEST_F(Zyn5Classic, ADaughterBoardPowerFaultIsReported) {
  PlaceZyn5(profiles::Zyn5Board(), {});
  m_board->board().Poke(kDaughterPower, 1);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_TRUE(Logged("DB POWER GOOD: FAULT\n"));
  EXPECT_FALSE(Logged("DB POWER GOOD: OK\n"));
  EXPECT_EQ(m_board->board().Peek(kLeds) & 0x8, 0u);
}

// The transfer-buffer overrides of the general parameter list take effect
// at the next configuration.
TEST_F(Zyn5Classic, TransferBufferOverrides) {
  ASSERT_NO_FATAL_FAILURE(Open());
  int list[] = {5, 4, 8, 5, 65536}; // length, then id and value pairs
  ASSERT_EQ(m_device->Open(list), 1);
  ASSERT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1) << ErrorLines();
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  EXPECT_EQ(t.channel[0].nof_buffers, 8);
  EXPECT_EQ(t.channel[0].record_buffer_size, 65536);
}

// Each mode's source code, level mode and read-back; the software trigger
// value rides in the high half; the SYNC-both-edges mode sets its edge.
TEST_F(Zyn5Classic, TriggerModesWriteTheirSourceCodes) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 1); // the default configuration's
  const struct {
    int mode;
    unsigned code;
  } cases[] = {{2, 1},  {3, 0},  {4, 3},   {9, 4},   {10, 11}, {11, 8},  {12, 5},
               {13, 12}, {14, 13}, {19, 6}, {20, 10}, {25, 14}, {26, 15}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, c.mode), 1) << ErrorLines();
    EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), c.mode);
    for (unsigned ch = 1; ch <= 2; ++ch) {
      EXPECT_EQ(m_device->Source(ch), c.code);
      EXPECT_EQ(m_device->LevelMode(ch), c.mode == 3);
      EXPECT_EQ(m_device->ChannelMode(ch), c.mode);
    }
  }
  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 20), 1);
  EXPECT_EQ(m_device->Edge(4), 2u);
  // A value the module refuses still sets the mode.
  EXPECT_EQ(ZYN_SetTriggerMode(m_cu, 1, int(0xFFF80001u)), 1);
  EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 1);

  // Refusals leave the channels as they were.
  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 2), 1);
  size_t writes = m_board->CommandsOf(30).size();
  EXPECT_EQ(ZYN_SetChannelTriggerMode(m_cu, 1, 5, 2), 0);              // no such channel
  EXPECT_EQ(ZYN_SetChannelTriggerMode(m_cu, 1, 5, 1 | (40 << 16)), 0); // nor its software trigger level
  EXPECT_EQ(m_board->CommandsOf(30).size(), writes);
  EXPECT_EQ(ZYN_SetTriggerMode(m_cu, 1, 6), 0);
  EXPECT_TRUE(Logged("Unknown or unsupported trigger source: 'ZYN_EVENT_SOURCE_PXIE_STARB'.\n"));
  EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 2);
  EXPECT_EQ(m_device->Source(1), 1u);
}

TEST_F(Zyn5Classic, GpioModesAndSlotsNeedTheNewerTriggerModule) {
  Zyn5Variant v;
  v.data_trig_version = 4u << 16;
  ASSERT_NO_FATAL_FAILURE(Open(v));
  EXPECT_EQ(ZYN_SetTriggerMode(m_cu, 1, 25), 0);
  EXPECT_TRUE(Logged("Trigger mode 25 not supported by the current firmware, needs v5.0 of DataTrig IP.\n"));
  EXPECT_EQ(ZYN_SetTriggerEdge(m_cu, 1, 26, 1), 0);
  EXPECT_TRUE(Logged("Trigger number 26 not supported by the current firmware, needs v5.0 of DataTrig IP.\n"));
  EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 1);
}

// Edges by slot; the level trigger's edge goes to every detector; the
// superseded operations forward; the STARB edge has no slot.
TEST_F(Zyn5Classic, EdgesAndTheLevelTrigger) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    unsigned mode, slot;
  } slots[] = {{1, 0}, {2, 1}, {4, 3}, {9, 4}, {10, 5}, {14, 6}, {12, 1}, {25, 7}, {26, 8}};
  for (const auto& s : slots) {
    SCOPED_TRACE(s.mode);
    for (unsigned edge : {0u, 2u}) {
      ASSERT_EQ(ZYN_SetTriggerEdge(m_cu, 1, s.mode, edge), 1) << ErrorLines();
      EXPECT_EQ(m_device->Edge(s.slot), edge);
      unsigned got = 99;
      EXPECT_EQ(ZYN_GetTriggerEdge(m_cu, 1, s.mode, &got), 1);
      EXPECT_EQ(got, edge);
    }
  }
  EXPECT_EQ(ZYN_SetTriggerEdge(m_cu, 1, 2, 3), 0);
  EXPECT_TRUE(Logged("Unsupported trigger edge: 3."));
  EXPECT_EQ(ZYN_SetExternTrigEdge(m_cu, 1, 0), 1);
  EXPECT_EQ(m_device->Edge(1), 0u);
  EXPECT_TRUE(Logged("This function is superseded by SetTriggerEdge(), consider using it instead.\n"));
  EXPECT_EQ(ZYN_SetSTARBTrigEdge(m_cu, 1, 1), 0);
  EXPECT_TRUE(Logged("Unknown or unsupported trigger number: 6\n"));
  EXPECT_TRUE(Logged("SetTriggerEdge(6, 1) -> 0\n"));

  ASSERT_EQ(ZYN_SetTriggerEdge(m_cu, 1, 3, 0), 1) << ErrorLines();
  EXPECT_TRUE(Logged("SetLvlTrigEdge(0) -> 1\n"));
  unsigned level_edge = 99;
  EXPECT_EQ(ZYN_GetTriggerEdge(m_cu, 1, 3, &level_edge), 1);
  EXPECT_EQ(level_edge, 0u);
  EXPECT_EQ(ZYN_GetTriggerEdge(m_cu, 1, 3, nullptr), 1);

  const struct {
    int mask;
    int result;
    const char* line;
  } masks[] = {{3, 1, nullptr},
               {5, 0, "Not allowed channel mask used (more than one channel bit set)\n"},
               {16, 0, "Not allowed channel mask used (too high channel bits set)\n"},
               {4, 0, "Invalid level trigger channel mask (0x04).\n"}};
  for (const auto& m : masks) {
    SCOPED_TRACE(m.mask);
    EXPECT_EQ(ZYN_SetLvlTrigChannel(m_cu, 1, m.mask), m.result);
    if (m.line) {
      EXPECT_TRUE(Logged(m.line));
    }
  }
}

// The per-channel settings: checks, what is stored, and what the streaming
// set-up programs from them.
TEST_F(Zyn5Classic, RecordSettingsReachTheStreamingSetup) {
  ASSERT_NO_FATAL_FAILURE(Open());
  m_board->board().Poke(zyn5board::kPreTrig + 0x0C, 1u << 16); // limit 1024
  EXPECT_EQ(ZYN_SetChannelRecordLength(m_cu, 1, -1, 1004, 0), 0);
  EXPECT_TRUE(Logged("Record length (1004) not modulo with number of parallel samples (8) for channel 4294967295\n"));
  EXPECT_EQ(m_device->Length(1), 0u);
  EXPECT_EQ(ZYN_SetChannelRecordLength(m_cu, 1, 1, 1004, 1), 1);
  EXPECT_EQ(ZYN_SetChannelRecordLength(m_cu, 1, 3, 64, 0), 0);
  EXPECT_TRUE(Logged("Invalid channel number 3 (valid range is 1-2)\n"));
  EXPECT_EQ(ZYN_SetChannelPretrigger(m_cu, 1, 1, 1025), 0);
  EXPECT_TRUE(Logged("Requested pretrigger 1025 is greater than maximum allowed (1024)\n"));
  const size_t writes = m_board->CommandsOf(30).size();
  EXPECT_EQ(ZYN_SetChannelPretrigger(m_cu, 1, 1, 1024), 1);
  EXPECT_EQ(m_board->CommandsOf(30).size(), writes); // a setting only
  EXPECT_EQ(ZYN_SetSampleSkip(m_cu, 1, 0), 0);
  EXPECT_EQ(m_device->Skip(1), 0u);
  EXPECT_EQ(m_device->Skip(2), 0u);

  ASSERT_EQ(ZYN_SetTriggerDelay(m_cu, 1, 24), 1);
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 0x80000005u, 64, 0, 24, 0x3), 1) << ErrorLines();
  for (unsigned c = 1; c <= 2; ++c) {
    EXPECT_EQ(m_device->Records(c), 5u);
    EXPECT_EQ(m_device->InfiniteRecords(c), 1u);
    EXPECT_EQ(m_device->Length(c), 64u);
    EXPECT_EQ(m_device->Delay(c), 24u);
    EXPECT_EQ(m_device->AcquisitionDelay(c), 24u);
  }
  EXPECT_EQ(m_device->ReadoutMask(), 0x3u);
  EXPECT_TRUE(Logged("TriggeredStreamingSetup(-2147483643, 64, 0, 24, 0x03) -> 1\n"));

  // The gated set-up takes the external or SYNC trigger only.
  EXPECT_EQ(ZYN_TriggeredStreamingSetupGatedAcq(m_cu, 1, 1, 0, 0, 0, 0x1), 0);
  EXPECT_TRUE(Logged("Unsupported trigger 1 for Gated Acquisition\n"));
  EXPECT_EQ(m_device->ReadoutMask(), 0x1u);
  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 2), 1);
  EXPECT_EQ(ZYN_TriggeredStreamingSetupGatedAcq(m_cu, 1, 3, 16, 8, 40, 0x3), 1) << ErrorLines();
  EXPECT_EQ(m_device->Length(1), 16u + 40u + 2u * 8u);
  EXPECT_EQ(m_device->Source(1), 9u);
  EXPECT_EQ(m_device->Edge(1), 2u);

  ASSERT_EQ(ZYN_ContinuousStreamingSetup(m_cu, 1, 0x2), 1) << ErrorLines();
  EXPECT_EQ(m_device->Length(2), 1024u);
  EXPECT_EQ(m_device->ChannelMask(), 0x2u);
}

// Stream switches and the collection refusal; transfer buffers against the
// chunk; the status ids.
TEST_F(Zyn5Classic, StreamConfigTransferBuffersAndStatus) {
  ASSERT_NO_FATAL_FAILURE(Open());
  unsigned value = 7;
  EXPECT_EQ(ZYN_SetStreamConfig(m_cu, 1, 1, 1), 1);
  EXPECT_EQ(ZYN_GetStreamConfig(m_cu, 1, 1, &value), 1);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(ZYN_SetStreamConfig(m_cu, 1, 3, 0x2), 1);
  EXPECT_EQ(ZYN_GetStreamConfig(m_cu, 1, 3, &value), 1);
  EXPECT_EQ(value, 0x2u);
  const size_t writes = m_board->CommandsOf(30).size();
  EXPECT_EQ(ZYN_SetStreamConfig(m_cu, 1, 4, 0), 1);
  EXPECT_EQ(m_board->CommandsOf(30).size(), writes);
  EXPECT_EQ(ZYN_GetStreamConfig(m_cu, 1, 4, &value), 0);
  EXPECT_EQ(ZYN_SetStreamConfig(m_cu, 1, 9, 1), 0);
  EXPECT_EQ(ZYN_SetStreamConfig(m_cu, 1, 2, 1), 1);
  EXPECT_EQ(ZYN_GetStreamConfig(m_cu, 1, 2, &value), 1);
  EXPECT_EQ(value, 1u);

  unsigned added[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(ZYN_GetDataStreaming(m_cu, 1, nullptr, nullptr, 0x10, added, nullptr, nullptr), 0);
  EXPECT_TRUE(Logged("Channels_mask (0x10) is outside the number of channels available! (nof_channels=4)\n"));
  EXPECT_TRUE(Logged("ReceiveDataFinish failed!"));
  EXPECT_TRUE(Logged("ParsePacketDataStreaming failed!\n"));

  EXPECT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 8, 1000), 0);
  EXPECT_TRUE(Logged("The buffer size must be a multiple of 1024.\n"));
  EXPECT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 3, 0x4000), 1);

  uint64_t dram[2] = {1, 1};
  unsigned count = 0;
  for (uint32_t r = 0; r < 0x100; r += 4)
    m_board->board().Poke(zyn5board::kMemManager + r, r / 4 + 1);
  ASSERT_EQ(ZYN_GetWriteCount(m_cu, 1, &count), 1);
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_DRAM, dram), 1);
  EXPECT_EQ(dram[0], uint64_t(count) * 128);
  uint32_t word = 0xAAAAAAAA;
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYNStatusId(3), &word), 0);
  EXPECT_EQ(word, 0xAAAAAAAAu);
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_DRAM, nullptr), 0);
}

// A multi-record set-up, armed, completes once every masked channel has
// taken its records; the firmware counts a record per channel for each
// trigger while armed.
TEST_F(Zyn5Classic, MultiRecordCompletes) {
  ASSERT_NO_FATAL_FAILURE(Open());
  constexpr uint32_t kAcquired = zyn5board::kAcquisition + 0x28, kStride = 28;
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  const uint32_t trigger = m_board->CommandsOf(30).back()[1];
  bool armed = false;
  m_board->board().OnWrite(trigger, [&](uint32_t, uint32_t old_value, uint32_t& value) {
    if (armed && (value & 1u << 15) && !(old_value & 1u << 15))
      for (uint32_t c = 0; c < 2; ++c)
        m_board->board().Poke(kAcquired + c * kStride, m_board->board().Peek(kAcquired + c * kStride) + 1);
  });
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 3, 256), 1) << ErrorLines();
  EXPECT_EQ(ZYN_GetNofRecords(m_cu, 1), 3);
  EXPECT_EQ(ZYN_GetRecordSize(m_cu, 1), 256);
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1);
  armed = true;
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 0) << t;
    EXPECT_EQ(ZYN_GetAcquiredRecords(m_cu, 1), t);
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  }
  EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 1);
  EXPECT_TRUE(Logged("GetAcquiredAll() -> 1\n"));
  armed = false;
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
}

// The ports: the connectors through the general I/O module, the backplane
// lines only with the PXIe I/O module; a port without a row fails and
// leaves the value alone.
TEST_F(Zyn5Classic, GpioPorts) {
  Zyn5Variant v;
  v.usb3 = true; // MTCA firmware: no PXIe I/O module
  ASSERT_NO_FATAL_FAILURE(Open(v));
  ASSERT_EQ(ZYN_EnableGPIOPort(m_cu, 1, 2, 1), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetDirectionGPIOPort(m_cu, 1, 2, 1, 0), 1) << ErrorLines();
  ASSERT_EQ(ZYN_WriteGPIOPort(m_cu, 1, 2, 1, 0), 1) << ErrorLines();
  unsigned value = 7;
  EXPECT_EQ(ZYN_ReadGPIOPort(m_cu, 1, 3, &value), 1) << ErrorLines();
  EXPECT_NE(value, 7u);
  const struct {
    unsigned port;
  } no_row[] = {{7}, {0}, {1}};
  for (const auto& c : no_row) {
    SCOPED_TRACE(c.port);
    value = 7;
    EXPECT_EQ(ZYN_ReadGPIOPort(m_cu, 1, c.port, &value), 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(ZYN_WriteGPIOPort(m_cu, 1, c.port, 1, 0), 0);
  }
  EXPECT_EQ(ZYN_EnableGPIOPort(m_cu, 1, 0, 1), 0);
  EXPECT_EQ(ZYN_SetFunctionGPIOPort(m_cu, 1, 2, 0, 0), 0);
  EXPECT_TRUE(Logged("Unsupported port 2. Supported ports are: 0\n"));
  EXPECT_EQ(ZYN_SetFunctionGPIOPort(m_cu, 1, 0, 0, 0), 0);
  EXPECT_TRUE(Logged("Selected port 0 is not supported by current hardware\n"));
  // The MLVDS lines' direction register of the expander at I2C 0/36.
  m_chips->expanders.calls.clear();
  EXPECT_EQ(ZYN_SetDirectionMLVDS(m_cu, 1, 0x05), 1) << ErrorLines();
  const FakeI2cChips::Call direction{true, 0, 36, 2, 0x05u << 8 | 9};
  ASSERT_EQ(m_chips->expanders.calls.size(), 1u);
  EXPECT_EQ(m_chips->expanders.calls[0], direction);
  ASSERT_NO_FATAL_FAILURE(Open()); // a PCIe board has no MLVDS lines
  EXPECT_EQ(ZYN_SetDirectionMLVDS(m_cu, 1, 0x05), 0);
}

// Internal trigger, blocking and outputs: what each refuses, by table.
TEST_F(Zyn5Classic, TriggerBlockingAndOutputs) {
  Zyn5Variant v;
  v.data_trig_version = 3u << 16 | 3;
  ASSERT_NO_FATAL_FAILURE(Open(v));
  EXPECT_EQ(ZYN_SetInternalTriggerPeriod(m_cu, 1, 101), 1) << ErrorLines();
  EXPECT_EQ(ZYN_SetInternalTriggerSyncMode(m_cu, 1, 3), 1) << ErrorLines();
  EXPECT_EQ(ZYN_SetInternalTriggerSyncMode(m_cu, 1, 1), 0);
  EXPECT_TRUE(Logged("Internal trigger syncronization mode  1 is not supported for ZYN5.\n"));
  const struct {
    unsigned source;
    int result;
    const char* line;
  } blocking[] = {
      {2, 1, nullptr},
      {0x0102, 0, "The digitizer firmware does not support the trigger count blocking feature."},
      {1, 0, "Unsupported trigger source (1) selected for trigger blocking.\n"},
      {25, 0, "Trigger blocking source 25 not supported by the current firmware, needs v5.0 of DataTrig IP.\n"},
  };
  for (const auto& b : blocking) {
    SCOPED_TRACE(b.source);
    EXPECT_EQ(ZYN_SetupTriggerBlocking(m_cu, 1, 0, b.source, 100, 0), b.result);
    if (b.line) {
      EXPECT_TRUE(Logged(b.line));
    }
  }
  EXPECT_EQ(ZYN_ArmTriggerBlocking(m_cu, 1), 1) << ErrorLines();
  EXPECT_EQ(ZYN_DisarmTriggerBlocking(m_cu, 1), 1) << ErrorLines();

  const struct {
    int output;
    unsigned mode;
    int result;
    const char* line;
  } outputs[] = {
      {0, 3, 1, nullptr},
      {0, 10, 0, nullptr}, // the pulse-per-second output needs trigger module 4.5
      {1, 10, 0, "Unsupported trignum = 1 (1-8 only available in MTCA).\n"},
      {0, 12, 0, nullptr},
      {13, 2, 0, "Output num 13 is not supported by current firmware. Requires at least v5.0 of DataTrig module.\n"},
  };
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.mode);
    EXPECT_EQ(ZYN_SetupTriggerOutput(m_cu, 1, o.output, o.mode, 100, 0), o.result) << ErrorLines();
    if (o.line) {
      EXPECT_TRUE(Logged(o.line));
    }
  }
  unsigned impedance = 7;
  EXPECT_EQ(ZYN_SetTriggerInputImpedance(m_cu, 1, 1, 1), 1);
  EXPECT_EQ(ZYN_GetTriggerInputImpedance(m_cu, 1, 1, &impedance), 1);
  EXPECT_EQ(impedance, 1u);
  EXPECT_EQ(ZYN_SetTriggerInputImpedance(m_cu, 1, 3, 0), 0); // no such input: nothing was set
  EXPECT_EQ(ZYN_GetTriggerInputImpedance(m_cu, 1, 3, &impedance), 0);
  EXPECT_TRUE(Logged("Unrecognized trigger input number.\n"));
  EXPECT_EQ(ZYN_SetTriggerThresholdVoltage(m_cu, 1, 4, 0.5), 0);
  EXPECT_TRUE(Logged("Threshold voltage cannot be set for trigger number: 4\n"));
}

// The processing set-ups: argument checks by table, and decimation's
// bounds, formats and sample-skip settings on the software-radio firmware.
TEST_F(Zyn5Classic, ProcessingSetups) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    int mode, result;
  } patterns[] = {{0, 1}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {8, 1}, {9, 0}};
  for (const auto& p : patterns)
    EXPECT_EQ(ZYN_SetTestPatternMode(m_cu, 1, p.mode), p.result) << p.mode;
  EXPECT_EQ(ZYN_WriteUserRegister(m_cu, 1, 1, 3, 0, 0, nullptr), 0);
  EXPECT_TRUE(Logged("Address range for user logic starts at 4.\n"));
  EXPECT_EQ(ZYN_WriteUserRegister(m_cu, 1, 3, 8, 0, 1, nullptr), 0);
  EXPECT_EQ(ZYN_SetChannelDecimation(m_cu, 1, 1, 1), 0);
  EXPECT_TRUE(Logged("Decimation is only supported with the FWTXB firmware package.\n"));
  EXPECT_EQ(ZYN_SetupFrameSync(m_cu, 1, 100, 0, 0), 1) << ErrorLines();
  EXPECT_TRUE(Logged("Specified frame sync length (100) is not a multiple of the internal data bus width (8). The "
                     "floored length 96 will be used.\n"));
  EXPECT_EQ(ZYN_SetupInternal010(m_cu, 1, 2), 0);
  EXPECT_EQ(ZYN_SetupInternal010(m_cu, 1, 1), 1);
  EXPECT_EQ(ZYN_SetupBlockAvg(m_cu, 1, 1, 4, 1), 0);
  EXPECT_TRUE(Logged("Block average module is not present in firmware\n"));
  unsigned count = 9;
  EXPECT_EQ(ZYN_GetNofDBSInstances(m_cu, 1, &count), 1);
  EXPECT_EQ(count, 0u);
}

TEST_F(Zyn5Classic, DecimationOnTheSoftwareRadioFirmware) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  p.board.modules.push_back({0x02160000, 35, 0}); // two DDCs
  PlaceZyn5(p, {});
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  m_device = dynamic_cast<Zyn5Probe*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
  ASSERT_NE(m_device, nullptr);
  // The default configuration set the modules up with both mixers at 0 Hz.
  EXPECT_TRUE(Logged("Setting up FWTXB modules.\n"));
  EXPECT_TRUE(Logged("Firmware does not contain complex-valued equalizer.\n"));
  EXPECT_TRUE(Logged("SetMixerFrequency(2,            0.00) -> 1 .\n")) << DeviceLog();
  const struct {
    unsigned ddc, exponent;
    int result;
    const char* line;
  } refusals[] = {
      {3, 1, 0, "DDC 3 is not a valid DDC (valid numbers are 1 to 2).\n"},
      {0, 1, 0, "DDC 0 is not a valid DDC (valid numbers are 1 to 2).\n"},
      {1, 32, 0, "Decimation exponent 32 is out of range (0 to 31).\n"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(ZYN_SetChannelDecimation(m_cu, 1, r.ddc, r.exponent), r.result);
    EXPECT_TRUE(Logged(r.line));
  }
  EXPECT_EQ(ZYN_SetSampleDecimation(m_cu, 1, 40), 0);
  unsigned exponent = 9;
  EXPECT_EQ(ZYN_GetChannelDecimation(m_cu, 1, 5, &exponent), 0);
  EXPECT_EQ(exponent, 9u);

  ASSERT_EQ(ZYN_SetSampleDecimation(m_cu, 1, 3), 1) << ErrorLines();
  for (unsigned c = 1; c <= 4; ++c)
    EXPECT_EQ(m_device->Skip(c), 8u) << c;
  ASSERT_EQ(ZYN_SetChannelDecimation(m_cu, 1, 2, 0), 1) << ErrorLines();
  EXPECT_EQ(m_device->Skip(1), 8u);
  EXPECT_EQ(m_device->Skip(3), 1u);
  EXPECT_EQ(m_device->Skip(4), 1u);
  ASSERT_EQ(ZYN_GetChannelDecimation(m_cu, 1, 2, &exponent), 1);
  EXPECT_EQ(exponent, 0u);
}

// With block averaging the firmware takes the record length times the block
// size, in 32 bits: a product beyond them is refused, not cut.
TEST_F(Zyn5Classic, BlockAveragingRecordLengths) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  p.board.modules.push_back({0x02170000, 40, 1u << 16 | 1});
  PlaceZyn5(p, {});
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetupBlockAvg(m_cu, 1, 1, 128, 0), 1) << ErrorLines();
  EXPECT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 1, 1024, 0, 0, 0x3), 1) << ErrorLines();
  EXPECT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 1, 1u << 26, 0, 0, 0x3), 0);
  EXPECT_TRUE(Logged("Record length 67108864 times block size 128 exceeds the record length register.\n"));
}

// Fault switches of the data path: a packet generator that cannot be read,
// its overflow indicator, a flush that never completes.
TEST_F(Zyn5Classic, DataPathFaults) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(ZYN_SetStreamConfig(m_cu, 1, 3, 0x1), 1);
  m_board->board().Poke(zyn5board::kPacketGen + 0x1C, 0x1); // channel 1's overflow indicator
  EXPECT_EQ(ZYN_GetStreamOverflow(m_cu, 1), 1);
  EXPECT_TRUE(Logged("PacketGen Overflow, channel indicator value 0x1\n"));
  uint32_t overflow = 7;
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_OVERFLOW, &overflow), 1);
  EXPECT_EQ(overflow, 1u);
  for (uint32_t r = 0; r < 0x100; r += 4)
    m_board->board().FailReads(zyn5board::kPacketGen + r, true);
  EXPECT_EQ(unsigned(ZYN_GetStreamOverflow(m_cu, 1)), 0xFFFFFFFFu);
  EXPECT_EQ(ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_OVERFLOW, &overflow), 0);

  m_board->Zyn56FlushBusyFor(zyn5board::kMemManager, Gen7Board::kFlushNeverEnds, 64);
  EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 0);
}

// The memory formulas, computed without wrapping; what does not fit is
// refused.
TEST_F(Zyn5Classic, MultiRecordMemoryFormulas) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  const struct {
    bool records_from_samples;
    unsigned argument;
    int result;
    unsigned out;
  } cases[] = {
      {true, 1, 1, 2147483648u / (2 * 2 * 134 + 40)},     // d = 134
      {true, 128, 1, 2147483648u / (2 * 2 * 134 + 40)},   // the same 128-sample block
      {true, 129, 1, 2147483648u / (2 * 2 * 269 + 40)},
      {true, 0xFFFFFFFFu, 0, 7},                           // 64-bit d: not even one record fits
      {true, 0, 0, 7},
      {false, 1, 1, 510027264u},
      {false, 1000, 1, unsigned(((95ull * ((((2147483648ull - 80000ull) / 2) / 1000) / 2)) / 12800) * 128)},
      {false, 26843546, 0, 7},                             // 40·2·R beyond 2 GiB: the subtraction would wrap
      {false, 0, 0, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    unsigned out = 7;
    const int rc = c.records_from_samples ? ZYN_GetMaxNofRecordsFromNofSamples(m_cu, 1, c.argument, &out)
                                          : ZYN_GetMaxNofSamplesFromNofRecords(m_cu, 1, c.argument, &out);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(out, c.out);
  }
  EXPECT_TRUE(Logged("Input argument or channel count bad.\n"));
}

} // namespace
