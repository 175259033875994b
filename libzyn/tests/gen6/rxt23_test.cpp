// The RXT23 opened through the control unit on the fake PCIe driver over its
// simulated board: variants, the override file, the bring-up faults, the
// front end and the waveform generators' segment map and uploads.
#include "../gen5/Gen6StandIn.h"
#include "RXT23Board.h"
#include "RecordReadContract.h"
#include "special/RXT23.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zyntest {
namespace {

// Drives the RXT23 device class against a simulated board and checks the registers, DRAM, DAC
// codes and log lines that result. Board places the board, attaches its firmware model and feeds
// the data path; Opened also runs the find and hands back the device, so faults and override files
// have to be set up before it. Most tests then call the class directly, while the last one goes
// through the exported functions. RXT23Probe opens protected state, so that one opened device can
// stand in for older firmware or parse a window made by the test.
uint32_t Address(const char* name) { return RXT23Register(name); }

// The class with access to its page window, made by the factory hook.
class RXT23Probe : public RXT23 {
public:
  using RXT23::RXT23;
  // One parse of `window` (64-byte bus words) into the two outputs.
  int Parse(std::vector<uint16_t>& window, unsigned output_width, void* a, void* b, unsigned block, unsigned offset,
            unsigned index, unsigned count) {
    // Presents the test's vector as the page window, as if it had been read from the board. The
    // last index counts 64-byte words: 64 samples are 128 bytes, so words 0 to 1. The window must
    // hold at least one whole word.
    m_stream_buffer = m_data_pointer = reinterpret_cast<uint8_t*>(window.data());
    m_cache_first = 0;
    m_cache_last = unsigned(window.size() * 2 / 64) - 1;
    m_output_width = output_width;
    // Only the pair of pointers that matches the output width is set; the other is null, so a
    // parse that picked the wrong width would have no buffer to write to.
    m_channel16[0] = output_width == 2 ? static_cast<uint16_t*>(a) : nullptr;
    m_channel16[1] = output_width == 2 ? static_cast<uint16_t*>(b) : nullptr;
    m_channel32[0] = output_width == 4 ? static_cast<uint32_t*>(a) : nullptr;
    m_channel32[1] = output_width == 4 ? static_cast<uint32_t*>(b) : nullptr;
    const int r = ParseSampleData(block, offset, index, count);
    // The vector belongs to the caller and may be gone before the device is, so the window is
    // detached and its first index set to a value no page has.
    m_stream_buffer = m_data_pointer = nullptr;
    m_cache_first = 0xFFFFFFFF;
    return r;
  }
  void SetTrigTimeState(uint64_t cycles, unsigned start, unsigned sub, unsigned syncs, int mode) {
    m_trig_time_cycles = cycles;
    m_trig_time_start = start;
    m_trig_sub_position = sub;
    m_trig_time_syncs = syncs;
    m_trig_time_mode = mode;
  }
  void SetVector(unsigned v) { m_trigger_vector = v; }
  // The feature gates look at this number, so changing it after the opening makes the same device
  // behave as with older or newer firmware, without another bring-up.
  void SetRevision(unsigned revision) { m_com_fpga_revision = revision; }
  unsigned Vector() const { return m_trigger_vector; }
};

class RXT23Test : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    // Answers a probe for kProductId alone. The casts to RXT23Probe in the tests below therefore
    // hold only on boards with that product id; for product 33 the hook answers null and the
    // library makes its own class.
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return transport != nullptr && product_id == RXT23::kProductId ? new RXT23Probe(transport, 1) : nullptr;
    });
  }
  // The firmware model is tied to the processor that Place returns, so it is made after the board
  // and kept in the fixture for as long as the test runs.
  Gen5Processor& Board(const RXT23Options& o = RXT23Options()) {
    Gen5Processor& p = Place(RXT23Profile(o));
    m_firmware = std::make_unique<RXT23Firmware>(p, o);
    FeedDataPath(p);
    return p;
  }
  RXT23& Opened(const RXT23Options& o = RXT23Options()) {
    Board(o);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a reference.
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<RXT23>();
  }
  // Reads the simulated board's register directly, past the device class, so it shows what really
  // arrived there.
  uint32_t Reg(const char* name) const { return m_processor->Register(Address(name)); }
  unsigned LastError() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }
  std::unique_ptr<RXT23Firmware> m_firmware;
};

struct ProductCase {
  uint32_t product;
  unsigned variant;
  const char* name;
  unsigned skip;
};
class RXT23ProductTest : public RXT23Test, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(RXT23ProductTest, OpensWithItsVariantAndName) {
  const ProductCase& c = GetParam();
  RXT23Options o;
  o.product_id = c.product;
  o.eeprom_name = c.name;
  RXT23& d = Opened(o);
  EXPECT_EQ(Count("Successfully initialized the RXT23 device."), 1u);
  unsigned variant = 0;
  EXPECT_EQ(d.GetProductVariant(&variant), 1);
  EXPECT_EQ(variant, c.variant);
  EXPECT_EQ(d.GetZYNType(), 23);
  EXPECT_EQ(d.GetNofChannels(), 2);
  EXPECT_STREQ(d.GetCardOption(), "-RXT-OPT");
  EXPECT_EQ(Reg("SAMPLE_SKIP_ADDR") & 0xFF, c.skip);
  EXPECT_EQ(Reg("DAC_CONTROL_ADDR") & 3, 0u); // both bits cleared after the DACs came up
  EXPECT_EQ(Reg("LVDS_CONTROL_2_O_ADDR") & 0x3FFF, 0x09DFu);
  // Three fields of 5 bits: 0x3104 is 12, 8 and 4 from the top. The transmit variant below expects
  // 0x28C3, which is 10, 6 and 3.
  EXPECT_EQ(Reg("EXT_TRIG_TAP_O_ADDR") & 0x7FFF, 0x3104u);
  EXPECT_EQ(Reg("DECIMATION_REG0_ADDR"), 0x100u);
  EXPECT_EQ(Reg("MAX_CODE_CONTROL_C_ADDR"), 32767u);
  EXPECT_FALSE(m_processor->ip_calls[0].empty());
  unsigned end = 0;
  EXPECT_EQ(d.GetDRAMPhysEndAddr(&end), 1);
  // The acquisition area ends one below 0x800000, where the generators' area starts by default.
  EXPECT_EQ(end, 0x7FFFFFu);
  EXPECT_EQ(d.GetPtrData(3), nullptr);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE));
  EXPECT_NE(d.GetPtrData(1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Products, RXT23ProductTest,
                         ::testing::Values(ProductCase{27, 1, "RXT23", 1}, ProductCase{33, 2, "RXT23RF", 2}));

// The EEPROM's name outranks the product id's variant.
class RXT23TxTest : public RXT23Test, public ::testing::WithParamInterface<uint32_t> {};

// Runs with both product ids: each would give variant 1 or 2 by itself, and the EEPROM's name
// makes it 3 either way.
TEST_P(RXT23TxTest, TxEepromMakesVariantThree) {
  RXT23Options o;
  o.product_id = GetParam();
  o.eeprom_name = "RXT23TX";
  RXT23& d = Opened(o);
  EXPECT_EQ(d.Variant(), 3u);
  EXPECT_EQ(Count("Successfully initialized the RXT23TX device."), 1u);
  EXPECT_EQ(Reg("GAIN_CONTROL_A_ADDR"), 0u);
  EXPECT_EQ(Reg("GAIN_CONTROL_D_ADDR"), 0u);
  EXPECT_EQ(Reg("EXT_TRIG_TAP_O_ADDR") & 0x7FFF, 0x28C3u);
  // No estimation or frequency-calibration set-up of the KQP instances.
  for (const auto& call : m_processor->ip_calls[0])
    EXPECT_NE(call.command, 7u);
  // The offset range is half a volt.
  EXPECT_EQ(d.SetDACOffsetVoltage(1, 1.0f), 0);
  EXPECT_EQ(d.SetDACOffsetVoltage(1, 0.5f), 1);
  // Code 0 is the top of the range. It stands for 0.5 V here and for 1 V on the other variants.
  EXPECT_EQ(m_firmware->offset_codes[1].back(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Products, RXT23TxTest, ::testing::Values(27u, 33u));

// dram_pulses tells how often the configuration got as far as the DRAM. A PLL that never locks
// fails after that point, so the configuration runs a second time; the two tests that follow fail
// earlier and count no pulse.
TEST_F(RXT23Test, ConfigurationRetriedOnlyAfterTheRetryPoint) {
  {
    RXT23Options o;
    o.pll_never_locks = true;
    Board(o);
    EXPECT_EQ(Find(), 0);
    EXPECT_EQ(Count("RXT23 device failed initialization."), 1u);
    // Two configurations, three PLL attempts each, three VCO calibrations each.
    EXPECT_EQ(m_processor->dram_pulses, 2u);
    EXPECT_NE(ErrorLines().find("ERROR:3014"), std::string::npos) << ErrorLines();
  }
}

TEST_F(RXT23Test, OldHardwareFailsAfterTheRevisionWithoutConfiguration) {
  RXT23Options o;
  o.transport = BoardTransport::kUsb2;
  // This hardware revision ends the bring-up as soon as it has been read, so no configuration may
  // start.
  o.bcd_device = 4;
  Gen5Processor& p = Board(o);
  EXPECT_EQ(Find(), 0);
  EXPECT_EQ(Count("RXT23 device failed initialization."), 1u);
  EXPECT_GE(p.CountOf(130), 1u) << "the revision was read";
  EXPECT_EQ(p.dram_pulses, 0u);
}

TEST_F(RXT23Test, ConfigurationFailingBeforeTheRetryPointRunsOnce) {
  RXT23Options o;
  // Placed by hand because Board offers no way to replace the EEPROM image. This one has nothing
  // in it but what Last() adds, while the daughterboard's is the usual one.
  Gen5Processor& p = Place(RXT23Profile(o, EepromImage().Last().Build(1024), RXT23Daughterboard("RXT23")));
  m_firmware = std::make_unique<RXT23Firmware>(p, o);
  EXPECT_EQ(Find(), 0);
  EXPECT_EQ(Count("RXT23 device failed initialization."), 1u);
  EXPECT_EQ(p.dram_pulses, 0u);
}

struct OverrideCase {
  std::string text;
  unsigned start, end, awg_base, awg_end;
  bool warning;
};
class RXT23OverrideTest : public RXT23Test, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(RXT23OverrideTest, FileMovesOnlyItsKeys) {
  const OverrideCase& c = GetParam();
  // Written before the device is opened, since the bring-up is what reads it.
  WriteFile("RXT23conf.ini", c.text);
  RXT23& d = Opened();
  EXPECT_EQ(d.DramStart(), c.start);
  EXPECT_EQ(d.DramEnd(), c.end);
  EXPECT_EQ(d.AwgBase(), c.awg_base);
  EXPECT_EQ(d.AwgEnd(), c.awg_end);
  EXPECT_EQ(Count("defaults kept") > 0, c.warning);
}

// Values are hexadecimal and each key moves one bound. The key that starts at byte 495 runs over
// the 500 bytes that are looked at, so it counts as absent. An acquisition end of 900000 would
// reach into the generators' area at 800000, and a generator end of 1000000 lies one past FFFFFF:
// both leave the defaults and log a warning. A value that is no number leaves them without one.
INSTANTIATE_TEST_SUITE_P(
    Keys, RXT23OverrideTest,
    ::testing::Values(
        OverrideCase{"dram_phys_end_addressDramWidthb=3fffff;\n", 0, 0x3FFFFF, 0x800000, 0xFFFFFF, false},
        OverrideCase{"x\ndram_phys_awg_end_addressDramWidthb=c00000;dram_phys_awg_start_addressDramWidthb=900000;", 0,
                     0x7FFFFF, 0x900000, 0xC00000, false},
        // Past the 500th byte.
        OverrideCase{std::string(495, ' ') + "dram_phys_end_addressDramWidthb=3fffff;", 0, 0x7FFFFF, 0x800000,
                     0xFFFFFF, false},
        // Overlapping the AWG area, passing the DRAM.
        OverrideCase{"dram_phys_end_addressDramWidthb=900000;", 0, 0x7FFFFF, 0x800000, 0xFFFFFF, true},
        OverrideCase{"dram_phys_awg_end_addressDramWidthb=1000000;", 0, 0x7FFFFF, 0x800000, 0xFFFFFF, true},
        OverrideCase{"dram_phys_awg_start_addressDramWidthb=zz;", 0, 0x7FFFFF, 0x800000, 0xFFFFFF, false}));

struct FaultCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture; each one just sets a flag
  // in the options.
  void (*set)(RXT23Options&);
  const char* code; // in the error line, empty for none
  const char* message;
};
class RXT23FaultTest : public RXT23Test, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RXT23FaultTest, FailsWithItsMessageAndCode) {
  const FaultCase& c = GetParam();
  RXT23Options o;
  c.set(o);
  Board(o);
  EXPECT_EQ(Find(), 0);
  // At least once, not exactly once: the bring-up repeats some steps, and the line comes again
  // with each failure. The final failure line below is logged a single time.
  EXPECT_GE(Count(c.message), 1u) << ErrorLines();
  EXPECT_EQ(Count("RXT23 device failed initialization."), 1u);
  if (c.code[0] != 0) {
    EXPECT_NE(ErrorLines().find(c.code), std::string::npos) << ErrorLines();
  }
}

// The first two rows cause the same fault and look for different lines of it: the step that failed
// with its 3502, and the 3501 and 3054 that end the start-up. The last row has no code, so only
// its message is checked.
INSTANTIATE_TEST_SUITE_P(
    Faults, RXT23FaultTest,
    ::testing::Values(
        FaultCase{"ResetStep1", [](RXT23Options& o) { o.dac_reset_fails = true; }, "ERROR:3502",
                  "DAC channel 1 failed soft reset (step 1)."},
        FaultCase{"ResetStops", [](RXT23Options& o) { o.dac_reset_fails = true; }, "ERROR:3501", "ERROR:3054"},
        FaultCase{"BadReceiver", [](RXT23Options& o) { o.receiver_bad = true; }, "ERROR:3500",
                  "DAC 1 in bad status (0x05). Restarting startup sequence."},
        FaultCase{"PllUnlocked", [](RXT23Options& o) { o.pll_never_locks = true; }, "ERROR:3014", "ERROR:3014"},
        FaultCase{"UsbOnlyOnPcie", [](RXT23Options& o) { o.option = "-USB"; }, "ERROR:3051",
                  "Device is USB only. Not usable as PCIe/PXIe.\n"},
        FaultCase{"ClockNotSwitched", [](RXT23Options& o) { o.clock_not_switched = true; }, "",
                  "Failed to set clock source to 0."}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The waits between polls pass on the simulated clock, so thousands of polls take no real time.
// Both counts are lower bounds.
TEST_F(RXT23Test, DacThatNeverLocksPollsOnTheFakeClock) {
  RXT23Options o;
  o.dac_never_locks = true;
  Board(o);
  EXPECT_EQ(Find(), 0);
  EXPECT_GE(Count("RXT23 synchronization of DACs failed one iteration."), 16u);
  // The poll counter is not reset between attempts: 2988 polls in the first.
  EXPECT_GE(m_firmware->dac_reads_2a, 2 * 2988u);
}

TEST_F(RXT23Test, ClockAndPll) {
  RXT23& d = Opened();
  EXPECT_EQ(d.SetClockSource(4), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  EXPECT_GE(Count("Tried selecting TCLKA/B as clock reference on non-MTCA digitizer."), 1u);
  EXPECT_EQ(d.SetClockSource(7), 0);
  EXPECT_GE(Count("Failed to set clock source to 7."), 1u);
  EXPECT_EQ(d.SetPll(1000, 1, 0, 0), 1);
  // 1000 is held as 125 times 8, with 4 in the low bits of register 0x016. 70000 below is held as
  // 4375 times 16, with 5 there; 4375 is 0x1117, of which this register has the low byte 0x17.
  EXPECT_EQ(m_processor->pll_registers[0x014], 125u);
  EXPECT_EQ(m_processor->pll_registers[0x016] & 7, 4u);
  // The trigger taps follow the PLL setting: the three fields hold 4, 3 and 1 now, where the
  // opening left 12, 8 and 4.
  EXPECT_EQ(Reg("EXT_TRIG_TAP_O_ADDR") & 0x7FFF, (4u << 10) | (3u << 5) | 1u);
  EXPECT_EQ(d.SetPll(70000, 1, 0, 0), 1);
  EXPECT_EQ(m_processor->pll_registers[0x014], 4375u & 0xFF);
  EXPECT_EQ(m_processor->pll_registers[0x016] & 7, 5u);
  EXPECT_EQ(d.SetPll(0, 1, 0, 0), 0);
  EXPECT_EQ(d.SetPll(-5, 1, 0, 0), 0);
  EXPECT_EQ(d.SetInternalTriggerFrequency(0), 0);
  EXPECT_EQ(d.SetInternalTriggerFrequency(0x40000000), 0);
  EXPECT_EQ(d.SetInternalTriggerFrequency(1000), 1);
  // The period counts a 200 MHz clock: 200,000,000 / 1000 is 200000. The refused 0x40000000 is
  // above 200 MHz, where the period would come to 0.
  EXPECT_EQ(Reg("INTERNAL_TRIG_PERIOD_ADDR"), 200000u);
}

TEST_F(RXT23Test, CalibrateIdelaysSweepsThirtyTapsOnTheFakeClock) {
  RXT23& d = Opened();
  m_processor->SetRegister(Address("TEST_PATTERN_ADDR"), 5);
  // Bits above the tap field, set beforehand so that the check on lane 2 can show that the sweep
  // keeps them.
  m_processor->SetRegister(Address("LVDS_TAP_2_O_ADDR"), 0xABC00000u);
  // The opening writes to the same registers and waits on the same clock, so both are noted here
  // and only what follows is judged.
  const size_t before = m_processor->RegisterWrites().size();
  const uint64_t waited = m_clock->WaitedNs();
  EXPECT_EQ(d.CalibrateIdelays(), 1);
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR"), 0u);
  EXPECT_GE(m_clock->WaitedNs() - waited, 30 * 15 * 1000000ull);
  const auto& writes = m_processor->RegisterWrites();
  for (unsigned lane = 0; lane < 4; ++lane) {
    SCOPED_TRACE(lane);
    const std::string n = std::to_string(lane);
    const uint32_t tap = Address(("LVDS_TAP_" + n + "_O_ADDR").c_str());
    const uint32_t control = Address(("LVDS_CONTROL_" + n + "_O_ADDR").c_str());
    std::vector<uint32_t> taps, controls;
    for (size_t k = before; k < writes.size(); ++k) {
      if (writes[k].first == tap)
        taps.push_back(writes[k].second);
      else if (writes[k].first == control)
        controls.push_back(writes[k].second);
    }
    ASSERT_EQ(taps.size(), 30u);
    ASSERT_EQ(controls.size(), 60u);
    for (unsigned i = 0; i < 30; ++i) {
      // The low five bits hold tap i and the next five hold i + 2. The last step, i = 29, gives 29
      // and 31, and 31 is the most that five bits can hold.
      EXPECT_EQ(taps[i] & 0x3FF, i | (i + 2) << 5) << i;
      // Each tap is followed by a pulse on the lane's control register, bit 29 set and then
      // everything cleared, which makes 60 writes for 30 taps.
      EXPECT_EQ(controls[2 * i], 0x20000000u) << i;
      EXPECT_EQ(controls[2 * i + 1], 0u) << i;
    }
    if (lane == 2) {
      EXPECT_EQ(taps.back() & ~0x3FFu, 0xABC00000u); // only the tap field moves
    }
  }
}

TEST_F(RXT23Test, DacControls) {
  RXT23& d = Opened();
  struct Case {
    float volts;
    int result;
    unsigned code;
  };
  // The code falls as the voltage rises: (1 - volts) / 2 of 4095, cut to a whole number and
  // shifted left by 2. 0 V gives 2047.5 and so 2047. Values out of range, NaN and infinity are
  // refused.
  for (const Case& c : {Case{1.0f, 1, 0}, Case{-1.0f, 1, 4095u << 2}, Case{0.0f, 1, 2047u << 2},
                        Case{1.5f, 0, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0, 0},
                        Case{std::numeric_limits<float>::infinity(), 0, 0}}) {
    const size_t before = m_firmware->offset_codes[1].size();
    EXPECT_EQ(d.SetDACOffsetVoltage(1, c.volts), c.result) << c.volts;
    if (c.result) {
      EXPECT_EQ(m_firmware->offset_codes[1].back(), c.code) << c.volts;
    } else {
      // A refused voltage must not reach the DAC, not even as a clamped code.
      EXPECT_EQ(m_firmware->offset_codes[1].size(), before);
    }
  }
  EXPECT_EQ(d.DACSpiRead(1, 0x2A, nullptr), 0);
  // 100 is accepted like a band number and writes 1 to register 0x08; 2 writes 2 and 3 is refused.
  EXPECT_EQ(d.SetDACNyquistBand(1, 100), 1);
  EXPECT_EQ(m_firmware->dac_writes[1].back(), std::make_pair(uint8_t(0x08), uint8_t(1)));
  EXPECT_EQ(d.SetDACNyquistBand(2, 2), 1);
  EXPECT_EQ(m_firmware->dac_writes[2].back(), std::make_pair(uint8_t(0x08), uint8_t(2)));
  EXPECT_EQ(d.SetDACNyquistBand(1, 3), 0);
  EXPECT_EQ(d.SetDACNyquistBand(3, 1), 0);
}

TEST_F(RXT23Test, FrontEnd) {
  RXT23& d = Opened();
  EXPECT_EQ(d.SetGainAndOffset(0x81, 1000, 5), 1);
  EXPECT_EQ(Reg("GAIN_CONTROL_A_ADDR"), 1000u);
  // The register holds the offset with its sign turned, 5 as -5, and the getter turns it back.
  // Channel 0x81 reaches the registers of channel 1.
  EXPECT_EQ(int32_t(Reg("OFFSET_CONTROL_A_ADDR")), -5);
  int gain = 0, offset = 0;
  EXPECT_EQ(d.GetGainAndOffset(0x81, &gain, &offset), 1);
  EXPECT_EQ(gain, 1000);
  EXPECT_EQ(offset, 5);
  EXPECT_EQ(d.GetGainAndOffset(1, nullptr, &offset), 0);
  EXPECT_EQ(d.SetGainAndOffset(5, 1, 1), 0);
  EXPECT_EQ(d.GetGainAndOffset(0, &gain, &offset), 0);
  struct Decimation {
    unsigned factor;
    int result;
  };
  // Powers of two from 1 to 32 are taken. 3 is none, 64 is past the end, and 0 would mean no
  // samples.
  for (const Decimation& c : {Decimation{1, 1}, Decimation{2, 1}, Decimation{32, 1}, Decimation{3, 0},
                              Decimation{64, 0}, Decimation{0, 0}}) {
    EXPECT_EQ(d.SetSampleDecimation(c.factor), c.result) << c.factor;
    if (c.result) {
      EXPECT_EQ(d.GetSampleDecimation(), int(c.factor));
    }
  }
  EXPECT_EQ(d.SetSampleDecimation(1), 1);
  EXPECT_EQ(Reg("DECIMATION_REG0_ADDR"), 0x100u);
  // Element 0 belongs to channel 1 and element 1 to channel 2, so 100 goes to TRIG_LEVEL3, 200 to
  // TRIG_LEVEL4 and the reset level 9 to TRIG_ARMLEVEL2.
  int level[2] = {100, 200}, edge[2] = {1, 0}, reset[2] = {7, 9};
  EXPECT_EQ(d.SendLevelTriggerSetup(level, edge, reset, 2), 1);
  EXPECT_EQ(Reg("TRIG_LEVEL3_ADDR"), 100u);
  EXPECT_EQ(Reg("TRIG_LEVEL4_ADDR"), 200u);
  EXPECT_EQ(Reg("TRIG_ARMLEVEL2_ADDR"), 9u);
  EXPECT_EQ((Reg("TRIG_SETUP_ADDR") >> 7) & 0xF, 10u);
  EXPECT_EQ((Reg("TRIG_SETUP_ADDR") >> 25) & 1, 1u);
}

TEST_F(RXT23Test, InterleavingCalibrationTableBothProtocols) {
  auto& d = static_cast<RXT23Probe&>(Opened());
  std::vector<unsigned> table(RXT23::kKqpWords), back(RXT23::kKqpWords);
  // Each word differs from the others, so a swapped or shifted word shows in the comparison.
  for (unsigned i = 0; i < table.size(); ++i)
    table[i] = i * 7 + 3;
  struct Case {
    unsigned revision, write, commits;
  };
  // The two revisions lie on either side of the change of protocol: up to 7569 the words go by
  // command 104 with one commit, from 7570 by command 12 with seven.
  for (const Case& c : {Case{7569, 104, 1}, Case{7570, 12, 7}}) {
    SCOPED_TRACE(c.revision);
    d.SetRevision(c.revision);
    // The bring-up has used this instance too, so its calls and commits are cleared. Estimation is
    // set to 1, because a mode left at 0 by the load could not be told from one restored to 0.
    m_processor->ip_calls[1].clear();
    m_processor->kqp_commits[1] = 0;
    m_processor->kqp_estimation[1] = 1;
    ASSERT_EQ(d.SetInterleavingIPCalibration(1, table.data()), 1) << ErrorLines();
    EXPECT_EQ(m_processor->kqp_table[1][545], table[545]);
    EXPECT_EQ(m_processor->kqp_commits[1], c.commits);
    EXPECT_EQ(m_processor->kqp_estimation[1], 1u) << "the saved mode is restored";
    unsigned writes = 0;
    for (const auto& call : m_processor->ip_calls[1])
      writes += call.command == c.write && call.argument1 < 546;
    EXPECT_EQ(writes, 546u);
    // Without this the second round would find the table of the first one still in place and pass
    // on it.
    std::fill(back.begin(), back.end(), 0);
    ASSERT_EQ(d.GetInterleavingIPCalibration(1, back.data()), 1) << ErrorLines();
    EXPECT_EQ(back, table);
  }
  EXPECT_EQ(d.SetInterleavingIPCalibration(0, nullptr), 0);
  EXPECT_EQ(d.GetInterleavingIPCalibration(0, nullptr), 0);
  EXPECT_EQ(d.SetInterleavingIPCalibration(2, table.data()), 0);
}

TEST_F(RXT23Test, SegmentMapAndUploads) {
  RXT23& d = Opened();
  EXPECT_EQ(d.AWGSegmentMalloc(1, 1, 160, 0), 1);
  EXPECT_EQ(d.SegmentStart(1, 1), 0x200000u);
  // A segment is laid out in units of 16 samples with one unit to spare: 160 samples are 10 units,
  // so it runs from 0x200000 to 0x20000A inclusive and the next starts at 0x20000B. The area
  // starts at 0x800000 / 4, since a unit covers four DRAM addresses.
  EXPECT_EQ(d.SegmentEnd(1, 1), 0x20000Au);
  EXPECT_EQ(d.AWGSegmentMalloc(1, 2, 64, 0), 1);
  EXPECT_EQ(d.SegmentStart(1, 2), 0x20000Bu);
  EXPECT_EQ(d.AWGSegmentMalloc(1, 3, 64, 0), 1);
  // Growing segment 1 moves 2 and 3 by the growth, keeping their lengths.
  EXPECT_EQ(d.AWGSegmentMalloc(1, 1, 320, 1), 1);
  EXPECT_EQ(d.SegmentStart(1, 2), 0x200015u);
  EXPECT_EQ(d.SegmentEnd(1, 2) - d.SegmentStart(1, 2), 4u);
  EXPECT_EQ(d.SegmentStart(1, 3), d.SegmentEnd(1, 2) + 1);
  // Segment 5 without segment 4, outside the area, beyond the limit, zero.
  EXPECT_EQ(d.AWGSegmentMalloc(1, 5, 64, 0), 0);
  // 0x4000000 samples are 0x400000 units, twice what the area holds.
  EXPECT_EQ(d.AWGSegmentMalloc(2, 1, 0x4000000, 0), 0);
  EXPECT_EQ(d.AWGSegmentMalloc(2, 16385, 64, 0), 0);
  EXPECT_EQ(d.AWGSegmentMalloc(2, 1, 0, 0), 0);
  EXPECT_EQ(d.AWGSegmentMalloc(3, 1, 64, 0), 0);
  // A reallocation that would push segment 2 out of the area changes nothing.
  EXPECT_EQ(d.AWGSegmentMalloc(2, 1, 64, 0), 1);
  EXPECT_EQ(d.AWGSegmentMalloc(2, 2, 64, 0), 1);
  // 0x1FFFFF units from 0x200000 end on 0x3FFFFF, the last unit of the area. Segment 1 alone would
  // fit, but segment 2 behind it would not, so neither may move. Channel 2 has a map of its own
  // that starts at the same address as channel 1's.
  EXPECT_EQ(d.AWGSegmentMalloc(2, 1, (0x3FFFFF - 0x200000) * 16, 1), 0);
  EXPECT_EQ(d.SegmentEnd(2, 1), 0x200004u);

  // Single upload: the samples land in DRAM at the segment's start.
  std::vector<int> samples(320);
  // The added 0x10000 lies above the 16 bits of a sample and has to be cut off on the way to the
  // DRAM.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int(i * 37 + 0x10000);
  EXPECT_EQ(d.AWGWriteSegment(1, 1, 0, 3, 320, samples.data()), 1);
  for (unsigned i = 0; i < 320; ++i)
    ASSERT_EQ(m_firmware->Sample(0x200000 + i / 16, i % 16), uint16_t(i * 37)) << i;
  // Segments count from 1 in the calls and from 0 in the registers.
  EXPECT_EQ(Reg("AWG_SEGID_A"), 0u);
  EXPECT_EQ(Reg("AWG_NROFLAPS_A"), 3u);
  // The end covers the 20 units that hold samples, not the spare one in the map.
  EXPECT_EQ(Reg("AWG_END_ADDR_A"), 0x200000u + 20 - 1);

  // Batch upload: descriptor then data for each segment.
  std::vector<short> a(64), b(64);
  for (unsigned i = 0; i < 64; ++i) {
    a[i] = short(i + 1);
    b[i] = short(-int(i) - 1);
  }
  unsigned segs[2] = {2, 3}, laps[2] = {1, 2}, lengths[2] = {64, 64};
  short* data[2] = {a.data(), b.data()};
  EXPECT_EQ(d.AWGWriteSegments(1, 2, segs, laps, lengths, data), 1);
  ASSERT_EQ(m_firmware->descriptors.size(), 2u);
  // The second descriptor is that of segment 3: index 2, two laps, 64 samples as 8 groups of 8,
  // and an end 3 units past the start, as 64 samples fill 4 units.
  const auto& w = m_firmware->descriptors[1].words;
  EXPECT_EQ(w[0], 0xAFF0DAF0u);
  EXPECT_EQ(w[1], 2u);
  EXPECT_EQ(w[2], d.SegmentStart(1, 3));
  EXPECT_EQ(w[4], 2u);
  EXPECT_EQ(w[5], 8u);
  EXPECT_EQ(w[7], d.SegmentStart(1, 3) + 3);
  for (unsigned i = 0; i < 64; ++i)
    ASSERT_EQ(int16_t(m_firmware->Sample(d.SegmentStart(1, 3) + i / 16, i % 16)), b[i]) << i;
  EXPECT_EQ((Reg("AWG_CTRL_REG_A") >> 16) & 1, 0u);
  // A null entry in the table and a null table are refused with different codes, so a caller can
  // tell which one it was.
  data[1] = nullptr;
  EXPECT_EQ(d.AWGWriteSegments(1, 2, segs, laps, lengths, data), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_AWG_WRITESEGMENTS_NULL_IN_DATA_TABLE));
  EXPECT_EQ(d.AWGWriteSegments(1, 2, segs, laps, nullptr, data), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_AWG_WRITESEGMENTS_BAD_ARGUMENTS));
  segs[0] = 0;
  EXPECT_EQ(d.AWGWriteSegments(1, 2, segs, laps, lengths, data), 0);
  EXPECT_EQ(d.WriteToDataEP(nullptr, 1), 0);
  // 0x40000000 words of 4 bytes are 2^32 bytes, one more than 32 bits can count. The buffer has
  // only 320 words, so the refusal must come before it is read.
  EXPECT_EQ(d.WriteToDataEP(samples.data() == nullptr ? nullptr : reinterpret_cast<unsigned*>(samples.data()),
                            0x40000000u),
            0);
}

TEST_F(RXT23Test, PlaylistItemsAndControls) {
  RXT23& d = Opened();
  struct Item {
    unsigned v[10];
    uint32_t w6, w7;
  };
  // segment, flags, count_a, value_b, count_c, choice, time, bit4, length_e, bit5
  const Item items[] = {
      {{1, 8, 0, 0, 0, 2, 3, 1, 64, 0}, 0x10000u | 0x10 | 1, 8},
      {{2, 8, 0, 0, 0, 1, 0x50000, 0, 0, 1}, 0xFFFF0000u | 0x20, 0},
      {{3, 0, 0, 0, 0, 0, 100, 0, 64, 0}, 0, 0},
      {{4, 8, 0, 0, 0, 4, 500, 0, 0, 0}, (100u << 16) | 3, 0},
  };
  // Word 6 holds the scaled time in its upper half, at most 0xFFFF, then bits 5 and 4, and the
  // choice less one at the bottom: choice 4 with time 500 gives 100 and 3. Word 7 is the length in
  // groups of 8, so 64 gives 8. Without flag 8, as in the third item, both stay 0 whatever time
  // and length say.
  for (const Item& it : items) {
    const auto& v = it.v;
    ASSERT_EQ(d.AWGWritePlaylistItem(2, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]), 1);
    const auto& w = m_firmware->playlist.back().words;
    EXPECT_EQ(w[0], 0xADDF00D1u);
    EXPECT_EQ(w[2], v[0] - 1);
    EXPECT_EQ(w[6], it.w6) << v[0];
    EXPECT_EQ(w[7], it.w7) << v[0];
  }
  ASSERT_EQ(d.AWGWritePlaylistItem(1, 1, 7, 5, 9, 0, 0, 0, 0, 0, 0), 1);
  const auto& w = m_firmware->playlist.back().words;
  // The count goes out less one, 5 as 4, while the value 9 in word 4 goes out as it is.
  EXPECT_EQ(w[1], 4u);
  EXPECT_EQ(w[3], 0u);
  EXPECT_EQ(w[4], 9u);
  EXPECT_EQ(d.AWGWritePlaylistItem(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_AWG_PLAYLIST_BAD_ARGUMENTS));
  EXPECT_EQ(d.AWGWritePlaylistItem(1, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ((Reg("AWG_CTRL_REG_A") >> 17) & 1, 1u);

  EXPECT_EQ(d.AWGTrig(4), 0);
  EXPECT_EQ(d.AWGTrig(3), 1);
  // The trigger is a pulse: its bits are back at 0 by the time the call returns.
  EXPECT_EQ(Reg("HOST_TRIG_ADDR") & 6, 0u);
  EXPECT_EQ(d.AWGTrigMode(2, 2), 1);
  EXPECT_EQ((Reg("AWG_CTRL_REG_B") >> 6) & 3, 2u);
  EXPECT_EQ(d.AWGTrigMode(2, 3), 0);
  EXPECT_EQ(d.AWGSetTriggerEnable(1, 0x0F), 1);
  EXPECT_EQ(Reg("AWG_CTRL_REG_A") >> 24, 0xF0u);
  EXPECT_EQ(d.AWGSetupTrigout(2, 0x1AB, 0x1CD, 0x1F, 3), 1);
  // Each argument is cut to its field: 0x1AB and 0x1CD to 8 bits, 0x1F to 4 bits and 3 to the
  // single bit 14, so none spills into its neighbour.
  EXPECT_EQ(Reg("AWG_TRIGOUTCTRL_B"), 0xCDu << 16 | 1u << 14 | 0xFu << 8 | 0xABu);
  EXPECT_EQ(d.AWGTrigoutArm(2), 1);
  EXPECT_EQ((Reg("AWG_TRIGOUTCTRL_B") >> 15) & 1, 1u);
  EXPECT_EQ(d.AWGArm(1), 1);
  EXPECT_EQ(Reg("AWG_CTRL_REG_A") & 3, 3u);
  EXPECT_EQ(d.AWGDisarm(1), 1);
  // This firmware disarms by clearing bit 1 and leaves bit 0 set; firmware 7000 below uses bit 0
  // alone.
  EXPECT_EQ(Reg("AWG_CTRL_REG_A") & 3, 1u);
  EXPECT_EQ(d.AWGEnableSegments(1, 0x5), 1);
  EXPECT_EQ(Reg("AWG_SEGSENABLED_A"), 5u);
  // The interpolation filter is variant 2's; another mode writes nothing and fails.
  EXPECT_EQ(d.AWGSetInterpolationFilter(1, 4), 0);
}

TEST_F(RXT23Test, GeneratorRevisionGates) {
  auto& d = static_cast<RXT23Probe&>(Opened());
  // Revision 9000 has the segment allocator with 1024 segments at most, but not yet the software
  // trigger, the trigger output or the batch upload.
  d.SetRevision(9000);
  EXPECT_EQ(d.AWGSegmentMalloc(1, 1025, 64, 0), 0);
  EXPECT_EQ(d.AWGTrig(1), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE_REVISION));
  EXPECT_EQ(d.AWGSetupTrigout(1, 1, 1, 1, 1), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  unsigned seg = 1, laps = 1, length = 16;
  short s16[16] = {};
  short* data[1] = {s16};
  EXPECT_EQ(d.AWGWriteSegments(1, 1, &seg, &laps, &length, data), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE_REVISION));
  d.SetRevision(10000);
  // In order from 1, since a segment can't be made before the one in front of it. The last one
  // passes the old limit of 1024.
  for (unsigned k = 1; k <= 1025; ++k)
    ASSERT_EQ(d.AWGSegmentMalloc(1, k, 16, 0), 1) << k;
  d.SetRevision(7000);
  EXPECT_EQ(d.AWGSegmentMalloc(1, 1, 64, 0), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  struct Enable {
    unsigned segments, bits;
  };
  // On this firmware the argument is how many segments to enable, 1 to 4, and goes as a code into
  // bits 8 to 11 of the control register. Newer firmware takes a mask into a register of its own.
  for (const Enable& c : {Enable{1, 0x2}, Enable{2, 0xF}, Enable{3, 0x0}, Enable{4, 0x5}}) {
    EXPECT_EQ(d.AWGEnableSegments(1, c.segments), 1);
    EXPECT_EQ((Reg("AWG_CTRL_REG_A") >> 8) & 0xF, c.bits) << c.segments;
  }
  EXPECT_EQ(d.AWGEnableSegments(1, 5), 0);
  EXPECT_EQ(d.AWGTrigMode(1, 1), 0);
  // Old firmware disarms with bit 0.
  EXPECT_EQ(d.AWGArm(1), 1);
  EXPECT_EQ(Reg("AWG_CTRL_REG_A") & 3, 1u);
  EXPECT_EQ(d.AWGDisarm(1), 1);
  EXPECT_EQ(Reg("AWG_CTRL_REG_A") & 1, 0u);
}

TEST_F(RXT23Test, DeprecatedMallocOnOldAndNewFirmware) {
  auto& d = static_cast<RXT23Probe&>(Opened());
  // From 7748 the four segments go through the segment allocator.
  EXPECT_EQ(d.AWGmalloc(1, 64, 64, 64, 64), 1);
  EXPECT_GE(Count("This function is deprecated. Consult API user guide for replacement."), 1u);
  EXPECT_EQ(d.SegmentStart(1, 1), 0x200000u);
  EXPECT_EQ(d.SegmentStart(1, 4), d.SegmentEnd(1, 3) + 1);
  EXPECT_EQ(d.AWGmalloc(3, 64, 64, 64, 64), 0);

  // Older firmware: four fixed segments laid end to end from the area's start.
  d.SetRevision(7000);
  EXPECT_EQ(d.AWGmalloc(2, 64, 32, 16, 48), 1);
  // 64, 32, 16 and 48 samples are 4, 2, 1 and 3 units, and each segment starts right after the one
  // before it. Unlike the allocator, this layout keeps no spare unit.
  const unsigned starts[4] = {0x200000, 0x200004, 0x200006, 0x200007};
  const unsigned ends[4] = {0x200003, 0x200005, 0x200006, 0x200009};
  for (unsigned k = 0; k < 4; ++k) {
    EXPECT_EQ(d.SegmentStart(2, k + 1), starts[k]) << k;
    EXPECT_EQ(d.SegmentEnd(2, k + 1), ends[k]) << k;
  }
  std::vector<int> wave(32);
  for (unsigned i = 0; i < 32; ++i)
    wave[i] = int(i * 3 + 1);
  EXPECT_EQ(d.AWGWriteSegment(2, 2, 0, 1, 32, wave.data()), 1);
  for (unsigned i = 0; i < 32; ++i)
    ASSERT_EQ(m_firmware->Sample(0x200004 + i / 16, i % 16), uint16_t(i * 3 + 1)) << i;

  // A last segment past the area's end would let uploads run beyond it: the
  // map stays as it was. Ending on the area's last unit is still allowed.
  const unsigned room = (0xFFFFFF / 4 - 0x200000 + 1) * 16; // samples in the area
  // 64 + 16 + 16 + 48 less the 64 left out comes to one unit more than the room there is; with 32
  // as the last length the four fill the area exactly.
  EXPECT_EQ(d.AWGmalloc(2, room - 64, 16, 16, 48), 0);
  EXPECT_EQ(d.SegmentEnd(2, 4), 0x200009u);
  EXPECT_EQ(d.AWGmalloc(2, room - 64, 16, 16, 32), 1);
  EXPECT_EQ(d.SegmentEnd(2, 4), 0xFFFFFFu / 4);
}

TEST_F(RXT23Test, InterpolationFilterOnVariantTwo) {
  RXT23Options o;
  o.product_id = 33;
  o.eeprom_name = "RXT23RF";
  RXT23& d = Opened(o);
  EXPECT_EQ(d.AWGSetInterpolationFilter(2, 4), 1);
  // Mode 4 puts 2 into both fields under the mask, bits 0 to 1 and 8 to 9; mode 0 clears them
  // again.
  EXPECT_EQ(Reg("DATA_PATH_MUXES_ADDR") & 0x303, 0x202u);
  EXPECT_EQ(d.AWGSetInterpolationFilter(2, 1), 0);
  EXPECT_EQ(d.AWGSetInterpolationFilter(2, 0), 1);
  EXPECT_EQ(Reg("DATA_PATH_MUXES_ADDR") & 0x303, 0u);
  EXPECT_EQ(d.AWGSetInterpolationFilter(3, 4), 0);
}

TEST_F(RXT23Test, ResetOverheatReopensWithTheRevisionKept) {
  RXT23& d = Opened();
  EXPECT_EQ(d.ResetOverheat(), 1);
  // The second success line shows that the reset went through the whole bring-up again on the same
  // device object, so the reference stays good.
  EXPECT_EQ(Count("Successfully initialized the RXT23 device."), 2u);
  EXPECT_EQ(unsigned(d.GetRevision()[0]), 34000u);
  EXPECT_NE(d.GetPtrData(2), nullptr);
}

TEST_F(RXT23Test, SampleGroupsParseIntoBothChannels) {
  auto& d = static_cast<RXT23Probe&>(Opened());
  // Four groups: sample k of A at group k / 8, place k % 8; B eight words on.
  std::vector<uint16_t> window(4 * 16);
  for (unsigned g = 0; g < 4; ++g)
    for (unsigned k = 0; k < 8; ++k) {
      window[g * 16 + k] = uint16_t(0x100 + g * 8 + k);
      window[g * 16 + 8 + k] = uint16_t(0x8000 + g * 8 + k);
    }
  std::vector<uint16_t> a(64, 0), b(64, 0);
  // The answer is the index plus the count asked for, so a count of 0 gives the index back.
  EXPECT_EQ(d.Parse(window, 2, a.data(), b.data(), 0, 0, 7, 0), 7);
  // Offset 5: three samples of the first group, then on into the next.
  EXPECT_EQ(d.Parse(window, 2, a.data(), b.data(), 0, 5, 0, 6), 6);
  for (unsigned k = 0; k < 6; ++k) {
    EXPECT_EQ(a[k], 0x100 + 5 + k);
    EXPECT_EQ(b[k], 0x8000 + 5 + k);
  }
  // Widened to 32 bits with the sign; a count past the window stops at its end.
  std::vector<int32_t> wa(64, 7), wb(64, 7);
  // The window has 32 samples a channel, so from offset 28 only four are copied and the fifth
  // place keeps its 7. The answer still counts all ten.
  EXPECT_EQ(d.Parse(window, 4, wa.data(), wb.data(), 0, 28, 0, 10), 10);
  EXPECT_EQ(wa[0], 0x100 + 28);
  EXPECT_EQ(wb[3], int32_t(int16_t(0x8000 + 31)));
  EXPECT_EQ(wa[4], 7);
  // Into the device's own 256 KiB record buffer: its end bounds the copy.
  auto* own = static_cast<uint16_t*>(d.GetPtrData(1));
  auto* own_b = static_cast<uint16_t*>(d.GetPtrData(2));
  // The buffer holds 131072 samples of 2 bytes. This is the last place but one, so the marker sits
  // in the very last. The second parse starts one past the end and must copy nothing, though its
  // answer moves on by 4.
  const unsigned last = RXT23::kChannelBufferBytes / 2 - 2;
  own[last + 1] = 0xABCD;
  EXPECT_EQ(d.Parse(window, 2, own, own_b, 0, 0, last, 1), int(last + 1));
  EXPECT_EQ(own[last], 0x100);
  EXPECT_EQ(d.Parse(window, 2, own, own_b, 0, 0, last + 2, 4), int(last + 6));
  EXPECT_EQ(own[last + 1], 0xABCD);
}

TEST_F(RXT23Test, TriggerTimeAndVector) {
  auto& d = static_cast<RXT23Probe&>(Opened());
  d.SetTrigTimeState(100, 3, 2, 5, 0);
  // 4 * 100 + 3 + 2. Mode 1 adds the sync count from bit 42 upwards.
  EXPECT_EQ(d.GetTrigTime(), 405u);
  d.SetTrigTimeState(100, 3, 2, 5, 1);
  EXPECT_EQ(d.GetTrigTime(), 405u + (uint64_t(5) << 42));
  struct Case {
    unsigned vector;
    int result;
    unsigned reduced;
  };
  // Fields 0 and 5 at 2 (bit 1) and none at 1: 0x21 with channel 2.
  for (const Case& c : {Case{2u | 2u << 10, 1, 0x21}, Case{1u | 2u << 2, 1, 0x1}, Case{0, 0, 0}}) {
    // Each field has two bits and is reduced to one. In the second case field 0 is at 1 and field
    // 1 at 2: once a field is at 1, those at 2 no longer count, which leaves 0x1. With no field
    // set the answer is 0.
    d.SetVector(c.vector);
    EXPECT_EQ(d.ParseLevelTriggerVector(), c.result) << c.vector;
    EXPECT_EQ(d.Vector(), c.reduced) << c.vector;
  }
}

TEST_F(RXT23Test, GeneratorUploadsRefusedOverUsb) {
  RXT23Options o;
  o.transport = BoardTransport::kUsb3;
  RXT23& d = Opened(o);
  int samples[32] = {};
  unsigned segs[1] = {1}, laps[1] = {1}, lengths[1] = {32};
  short s16[32] = {};
  short* data[1] = {s16};
  unsigned one = 1, zero = 0;
  // The arguments are ones that a PCIe board would take or that are at least well formed, so the
  // refusal comes from the transport, as the error code confirms.
  const std::function<int()> refused[] = {
      [&] { return d.AWGmalloc(1, 64, 64, 64, 64); },
      [&] { return d.AWGSegmentMalloc(1, 1, 64, 0); },
      [&] { return d.AWGWriteSegment(1, 1, 0, 1, 32, samples); },
      [&] { return d.AWGWriteSegments(1, 1, segs, laps, lengths, data); },
      [&] { return d.AWGWritePlaylist(1, 1, &one, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero); },
      [&] { return d.AWGPlaylistMode(1, 1); },
      [&] { return d.AWGEnableSegments(1, 1); },
      [&] { return d.AWGAutoRearm(1, 1); },
      [&] { return d.AWGContinuous(1, 1); },
      [&] { return d.AWGArm(1); },
  };
  for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
    EXPECT_EQ(refused[i](), 0) << i;
    EXPECT_EQ(LastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_OVER_USB)) << i;
  }
  // Disarming is still allowed over USB, unlike arming.
  EXPECT_EQ(d.AWGDisarm(1), 1);
}

// Together with FirstCycle this starts the records at the beginning of their memory, so the
// expected samples can be counted from the record's base.
uint32_t FirstPage(uint32_t, uint32_t) { return 0; }
uint32_t FirstCycle(uint32_t, uint32_t) { return 0; }

class RXT23EndToEndTest : public RXT23Test, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(RXT23EndToEndTest, AcquisitionAndGeneratorThroughTheExportedFunctions) {
  RXT23Options o;
  o.product_id = GetParam().product;
  o.eeprom_name = GetParam().name;
  Gen5Processor& p = Board(o);
  p.record_first_page = FirstPage;
  p.record_first_cycle = FirstCycle;
  p.trigger_flags = (2u << 16) | 0x1; // type 2, vector bit 0: no sub-word shift
  void* cu = m_cu;
  ASSERT_EQ(Find(), 1) << ErrorLines();
  EXPECT_EQ(ZYN_SetGainAndOffset(cu, 1, 0x81, 900, 3), 1);
  EXPECT_EQ(Reg("GAIN_CONTROL_A_ADDR"), 900u);
  EXPECT_EQ(ZYN_SetLvlTrigLevel(cu, 1, 2000), 1);
  EXPECT_EQ(ZYN_SetLvlTrigEdge(cu, 1, 0), 1);
  EXPECT_EQ(ZYN_SetTriggerMode(cu, 1, 1), 1);
  EXPECT_EQ(Reg("TRIG_LEVEL1_ADDR"), 2000u);
  EXPECT_EQ(Reg("TRIG_LEVEL3_ADDR"), 2000u);

  constexpr unsigned kRecords = 2, kSamples = 600; // 256 samples a page
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, kRecords, kSamples), 1) << ErrorLines();
  EXPECT_EQ(ZYN_GetSamplesPerPage(cu, 1), 256);
  // 600 samples need 2.3 pages of 256 and so take three whole ones.
  EXPECT_EQ(Reg("MULTIRECORD_DPR_ADDR"), 3u * 16u); // three pages of 16 DRAM words
  ArmAndTriggerAll(kRecords);
  EXPECT_EQ(ZYN_GetAcquiredRecords(cu, 1), int(kRecords));
  // Whole records as the board wrote them (groups of eight 32-bit words: four
  // of A's sample pairs, four of B's), across the page boundary.
  std::vector<int16_t> a(kRecords * kSamples), b(kRecords * kSamples);
  void* buffers[2] = {a.data(), b.data()};
  std::vector<uint8_t> headers(32 * kRecords);
  std::vector<uint64_t> stamps(kRecords);
  ASSERT_EQ(ZYN_GetDataWHTS(cu, 1, buffers, headers.data(), stamps.data(), kRecords * kSamples, 2, 0, kRecords, 3, 0,
                            kSamples, 0),
            1)
      << ErrorLines();
  for (unsigned r = 0; r < kRecords; ++r) {
    SCOPED_TRACE(r);
    const uint32_t base = p.sample_base + r * 0x100000u;
    auto sample = [base](unsigned k, unsigned channel) {
      // Sample 13 of channel 1 (B): group 1 starts at word 8, B's half 4 words on, and place 5 is
      // in its third word, so word base + 14. An odd place takes the upper half of the word, an
      // even one the lower.
      const uint32_t word = base + (k / 8) * 8 + channel * 4 + (k % 8) / 2;
      return int16_t(uint16_t(k % 2 ? word >> 16 : word));
    };
    for (unsigned i = 0; i < kSamples; ++i) {
      ASSERT_EQ(a[r * kSamples + i], sample(i, 0)) << i;
      ASSERT_EQ(b[r * kSamples + i], sample(i, 1)) << i;
    }
  }
  ExpectRecordReadContract(cu, RecordReads("RXT23"), {2, 3, 2, 0, kRecords, kSamples}, [this] { return ErrorLines(); });

  EXPECT_EQ(ZYN_AWGSegmentMalloc(cu, 1, 1, 1, 64, 0), 1);
  std::vector<int> wave(64);
  for (unsigned i = 0; i < 64; ++i)
    wave[i] = int(i * 5 - 100);
  EXPECT_EQ(ZYN_AWGWriteSegment(cu, 1, 1, 1, 0, 1, 64, wave.data()), 1);
  for (unsigned i = 0; i < 64; ++i)
    ASSERT_EQ(int16_t(m_firmware->Sample(0x200000 + i / 16, i % 16)), int16_t(wave[i])) << i;
  EXPECT_EQ(ZYN_AWGArm(cu, 1, 1), 1);
  EXPECT_EQ(Reg("AWG_CTRL_REG_A") & 3, 3u);
  EXPECT_EQ(ZYN_AWGDisarm(cu, 1, 1), 1);
  EXPECT_EQ(Reg("AWG_CTRL_REG_A") & 2, 0u);
  EXPECT_EQ(ZYN_DisarmTrigger(cu, 1), 1);
  EXPECT_EQ(ZYN_MultiRecordClose(cu, 1), 1);
  DeleteZYNControlUnit(m_cu);
  // The handle is dead after the delete, so it is cleared for whatever looks at it afterwards.
  m_cu = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Products, RXT23EndToEndTest,
                         ::testing::Values(ProductCase{27, 1, "RXT23", 1}, ProductCase{33, 2, "RXT23RF", 2}));

} // namespace
} // namespace zyntest
