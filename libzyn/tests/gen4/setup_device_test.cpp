// The product set-up at open of both Gen4 products on their simulated
// boards: the open's last steps, SetupDevice in both modes, the clock
// system applied and refused, the user EEPROM area's bounds and each fault
// switch of the board's chips.
#include "Gen4DeviceTest.h"
#include "ZYNConstants.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zyntest;

namespace {

using Gen4Setup = Gen4ProductTest;

constexpr uint32_t kSampleSorterBase = 0x6C000;

ZYNClockSystemParameters Defaults(ZYNGen4& device) {
  ZYNClockSystemParameters p{};
  EXPECT_EQ(device.InitializeParameters(ZYN_PARAMETER_ID_CLOCK_SYSTEM, &p), 56);
  return p;
}

TEST_P(Gen4Setup, OpensThroughAllTwentySteps) {
  Build(GetParam());
  ASSERT_EQ(m_device->Open(), 1) << ErrorLines();
  EXPECT_FALSE(DeviceLogged("ERROR")) << ErrorLines();
  EXPECT_FALSE(DeviceLogged("not synchronized")) << "the reference-clock generator locks";
  EXPECT_FALSE(DeviceLogged("is invalid")) << "every clock measured is valid";
  for (const char* line : {"Clock generator: Internal PLL.", "Reference source: Internal.", "Low jitter mode: enabled.",
                           "Clock delay adjustment: disabled.", "Sample sorter: FIFO count = 0",
                           "DRAM0 test successful", "DRAM1 test successful"})
    EXPECT_TRUE(DeviceLogged(line)) << line;
  // The defaults are the current set: the calibration's rate, the internal reference.
  ZYNClockSystemParameters current{};
  ASSERT_EQ(m_device->GetParameters(ZYN_PARAMETER_ID_CLOCK_SYSTEM, &current), 56);
  EXPECT_EQ(current.sampling_frequency, 2500e6);
  EXPECT_EQ(current.reference_frequency, 10e6);
  EXPECT_EQ(current.reference_source, ZYN_REFERENCE_CLOCK_SOURCE_INTERNAL);
  // PLL2 locked, the clock chip's image written, every ADC calibrated.
  Gen4BoardChips& chips = *m_board->chips;
  EXPECT_GT(chips.clock().CountReads(0x183), 0u);
  EXPECT_NE(chips.clock().LastWrite(0x139), -1);
  EXPECT_EQ(chips.adc(0).LastWrite(0x200), 1);
  if (GetParam() == Product::kZyn47) {
    EXPECT_EQ(chips.adc(1).LastWrite(0x200), 1);
  }
  // Only the lanes the trigger-delay calibration has are written.
  EXPECT_EQ(m_board->Tap(0), 10u);
  EXPECT_EQ(m_board->TapTargets().size(), 2u) << "8 then 10";
  // The calibration inverts channel 1 only (counted from 0): the sorter follows.
  const uint32_t control = m_board->board().Peek(Gen4FirmwareBuilder::At(kSampleSorterBase, 0, 0x2C));
  EXPECT_EQ(control & 0xF00, 0x200u);
}

TEST_P(Gen4Setup, IpsAFirmwareMayLackArePassedOver) {
  // Pretrigger and trigger delay are passed over by the bring-up; the
  // gain-and-offset IP is a member of the default parameters the open
  // applies last, so without it the open stops there.
  const struct {
    std::vector<uint32_t> lacking;
    int opened;
  } cases[] = {{{28, 30}, 1}, {{26, 28, 30, 31}, 0}};
  for (const auto& c : cases) {
    Gen4BoardProfile profile = ProfileOf(GetParam());
    auto& ips = profile.ips;
    ips.erase(std::remove_if(ips.begin(), ips.end(),
                             [&](const Gen4IpRow& r) {
                               return std::find(c.lacking.begin(), c.lacking.end(), r.module_id) != c.lacking.end();
                             }),
              ips.end());
    Build(profile);
    EXPECT_EQ(m_device->Open(), c.opened) << ErrorLines();
    if (c.opened == 0) {
      EXPECT_TRUE(DeviceLogged("Failed to initialize top level parameters.")) << ErrorLines();
    }
  }
}

TEST_P(Gen4Setup, CalibrationCheckModeLooksOnlyAtTheDram) {
  ASSERT_TRUE(Enumerated(GetParam()));
  ASSERT_EQ(m_device->ParseEEPROM(true), 0);
  ForgetDeviceLog();
  const size_t clock_frames = m_board->chips->clock().frames.size();
  EXPECT_EQ(m_device->SetupDevice(ZYNGen4::SETUP_MODE_CALIBRATION_CHECK), 0);
  EXPECT_TRUE(DeviceLogged("Currently, only device setup with default values is supported."));
  EXPECT_EQ(m_board->chips->clock().frames.size(), clock_frames) << "no chip is touched";
  EXPECT_EQ(m_board->CalibrationReads(), 1u) << "both controllers calibrated at the first look";

  Gen4BoardProfile profile = ProfileOf(GetParam());
  profile.faults.dram_calibration_fails = true;
  Build(profile);
  ASSERT_EQ(m_device->EnumerateIps(), 0);
  ASSERT_EQ(m_device->ParseEEPROM(true), 0);
  EXPECT_EQ(m_device->SetupDevice(ZYNGen4::SETUP_MODE_CALIBRATION_CHECK), -9);
  EXPECT_TRUE(DeviceLogged("DRAM controller C1 / Bank 2 failed to calibrate."));
  EXPECT_EQ(m_board->CalibrationReads(), 50u) << "500 ms in 10 ms polls";
}

TEST_P(Gen4Setup, ClockSystemSetsAreValidatedBeforeAnythingIsApplied) {
  Build(GetParam());
  ASSERT_EQ(m_device->Open(), 1) << ErrorLines();
  const bool zyn43 = GetParam() == Product::kZyn43;
  const ZYNClockSystemParameters defaults = Defaults(*m_device);
  ZYNClockSystemParameters p = defaults;
  p.reference_source = ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M;
  const size_t frames = m_board->chips->clock().frames.size();
  EXPECT_EQ(m_device->SetParameters(&p), zyn43 ? -1 : 56);
  if (zyn43) {
    EXPECT_TRUE(
        DeviceLogged("Reference source 'ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M' is not supported by this API revision."));
    EXPECT_EQ(m_board->chips->clock().frames.size(), frames) << "nothing applied";
  } else {
    EXPECT_TRUE(DeviceLogged("Reference source: PXIE10."));
    EXPECT_EQ(m_board->mcu.clock_system.size(), 4u) << "the system manager routes the clocks";
  }
  ZYNClockSystemParameters current{};
  m_device->GetParameters(ZYN_PARAMETER_ID_CLOCK_SYSTEM, &current);
  EXPECT_EQ(current.reference_source, zyn43 ? defaults.reference_source : ZYN_REFERENCE_CLOCK_SOURCE_PXIE_10M);

  p = defaults;
  p.magic = 1;
  EXPECT_EQ(m_device->ValidateParameters(&p), -1);
  EXPECT_TRUE(DeviceLogged("Invalid magic bytes in clock system parameters '0x0000000000000001'."));
  p = defaults;
  p.delay_adjustment_enabled = 1;
  EXPECT_EQ(m_device->ValidateParameters(&p), -8);
  EXPECT_TRUE(DeviceLogged("This hardware does not support clock delay adjustment."));

  // Not while an acquisition runs, and nothing is stored.
  auto streaming = [&](bool on) { zyn43 ? this->zyn43().SetStreaming(on) : this->zyn47().SetStreaming(on); };
  streaming(true);
  p = defaults;
  p.sampling_frequency = 2400e6;
  EXPECT_EQ(m_device->SetParameters(&p), -4);
  EXPECT_TRUE(DeviceLogged("Setting clock system parameters during data acquisition is not supported."));
  m_device->GetParameters(ZYN_PARAMETER_ID_CLOCK_SYSTEM, &current);
  EXPECT_NE(current.sampling_frequency, 2400e6);
  streaming(false);
}

TEST_P(Gen4Setup, DelayAdjustmentMovesTheDelayDacFromItsCalibratedDefault) {
  Gen4BoardProfile profile = ProfileOf(GetParam());
  const bool zyn43 = GetParam() == Product::kZyn43;
  if (zyn43)
    profile.mainboard_features.push_back(9);
  else
    profile.daughterboard_features.push_back(3);
  Build(profile);
  ASSERT_EQ(m_device->Open(), 1) << ErrorLines();
  ZYNClockSystemParameters p = Defaults(*m_device);
  p.delay_adjustment_enabled = 1;
  // Calibration: code 1000 is 900 ps, the default 2000 is 500 ps; 100 ps more is 1750.
  p.delay_adjustment = 100e-12;
  ASSERT_EQ(m_device->SetParameters(&p), 56) << ErrorLines();
  const unsigned output = zyn43 ? 4 : 7;
  EXPECT_EQ(m_board->chips->dac().regs[8 + output], 1750u);
  EXPECT_TRUE(DeviceLogged("Clock delay adjustment: enabled."));
}

TEST_P(Gen4Setup, TriggerDelayTapsOutOfRangeAreRefused) {
  Gen4BoardProfile profile = ProfileOf(GetParam());
  profile.trigger_taps = {20, 600};
  Build(profile);
  EXPECT_EQ(m_device->Open(), 0);
  EXPECT_TRUE(DeviceLogged("Trigger input delay of lane 1 out of range: 600.0 taps."));
  EXPECT_TRUE(DeviceLogged("Failed to set up the clock system."));
  EXPECT_EQ(m_board->Tap(0), 20u);
}

TEST_P(Gen4Setup, UserEepromAreaEndsWhereTheEepromEnds) {
  Build(GetParam());
  ASSERT_EQ(m_device->Open(), 1) << ErrorLines();
  const bool zyn43 = GetParam() == Product::kZyn43;
  uint8_t bytes[32];
  std::memset(bytes, 0xA5, sizeof bytes);
  // The last 16 bytes of the area, and one byte past it.
  EXPECT_EQ(m_device->WriteEeprom(ZYN_EEPROM_USER, 0x3FF0, bytes, 16), 16) << ErrorLines();
  const uint32_t last = zyn43 ? 0xFFF0 : 0x10000 + 0xFFF0;
  EXPECT_EQ(zyn43 ? m_board->eeprom->memory[last] : m_board->mcu.eeprom[last], 0xA5);
  std::vector<uint8_t> back(0x4001);
  EXPECT_EQ(m_device->ReadEeprom(ZYN_EEPROM_USER, 0x3FF0, back.data(), 16), 16);
  EXPECT_EQ(back[15], 0xA5);
  auto start = [&] {
    std::vector<uint8_t> head(32);
    for (uint32_t a = 0; a < 32; ++a)
      head[a] = zyn43 ? m_board->eeprom->memory[a] : m_board->mcu.eeprom[0x10000 + a];
    return head;
  };
  const std::vector<uint8_t> head = start();
  const struct {
    unsigned address;
    unsigned long size;
  } outside[] = {{0x3FF1, 16}, {0x4000, 1}, {0xFFFFFFF0u, 32}, {0, 0x4001}};
  for (const auto& c : outside) {
    ForgetDeviceLog();
    EXPECT_EQ(m_device->WriteEeprom(ZYN_EEPROM_USER, c.address, back.data(), c.size), -1) << c.address;
    EXPECT_EQ(m_device->ReadEeprom(ZYN_EEPROM_USER, c.address, back.data(), c.size), -1) << c.address;
    EXPECT_TRUE(DeviceLogged("exceed the user's area (0x00004000 bytes)")) << c.address;
  }
  // The write that would have wrapped round left the EEPROM's start alone.
  EXPECT_EQ(start(), head);
}

TEST_P(Gen4Setup, EachChipFaultFailsTheOpenWithItsMessage) {
  const struct {
    const char* name;
    void (*fault)(Gen4ChipFaults&);
    const char* detail;
  } cases[] = {
      {"clock never locks", [](Gen4ChipFaults& f) { f.clock_never_locks = true; },
       "Failed to set up the clock system."},
      {"link never synchronises", [](Gen4ChipFaults& f) { f.jesd_never_syncs = true; },
       "Failed to set up the clock system."},
      {"calibration never completes", [](Gen4ChipFaults& f) { f.adc_calibration_never_completes = true; },
       "ADC12DJ2700 Timed out waiting for foreground calibration to complete."},
  };
  for (const auto& c : cases) {
    Gen4BoardProfile profile = ProfileOf(GetParam());
    c.fault(profile.chips.faults);
    Build(profile);
    EXPECT_EQ(m_device->OpenInternal(), -9) << c.name;
    EXPECT_TRUE(DeviceLogged(c.detail)) << c.name;
    EXPECT_TRUE(DeviceLogged("Failed to set default clock system parameters.")) << c.name;
    EXPECT_FALSE(DeviceLogged("Device initialization failed")) << c.name << ": the chips themselves answered";
  }
}

TEST_P(Gen4Setup, ChipDebugCommandsReachTheClockChipAndTheAdcs) {
  Build(GetParam());
  ASSERT_EQ(m_device->Open(), 1) << ErrorLines();
  const bool zyn43 = GetParam() == Product::kZyn43;
  auto debug = [&](unsigned command, unsigned p1 = 0, unsigned p2 = 0, unsigned p3 = 0) {
    return m_device->DebugCmd(command, p1, p2, p3, 0, nullptr, nullptr, nullptr);
  };
  const uint32_t control = Gen4FirmwareBuilder::At(kSampleSorterBase, 0, 0x2C);
  // A test pattern is read uninverted; switching it off restores the calibration's inversion.
  EXPECT_EQ(debug(0x10014, 5), 1) << ErrorLines();
  EXPECT_EQ(m_board->board().Peek(control) & 0xF00, 0u);
  EXPECT_EQ(m_board->chips->adc(0).LastWrite(0x205), 5);
  EXPECT_EQ(debug(0x10014, 0), 1);
  EXPECT_EQ(m_board->board().Peek(control) & 0xF00, 0x200u);
  EXPECT_EQ(debug(0x10014, 3), 0);
  EXPECT_TRUE(DeviceLogged("Unsupported ADC test pattern."));
  EXPECT_EQ(debug(0x10015, 0x150, 0x0B), 1);
  EXPECT_EQ(debug(0x10019, zyn43 ? 0 : 1), 1) << "recalibration completes";
  EXPECT_EQ(debug(0x10018, 2, 0, 100), 0);
  EXPECT_TRUE(DeviceLogged("Unknown ADC #2."));
  // The ZYN43 has one ADC, the ZYN47 two.
  EXPECT_EQ(debug(0x10019, 1), zyn43 ? 0 : 1);
  EXPECT_EQ(DeviceLogged("Unknown ADC #1."), zyn43);
  EXPECT_EQ(debug(0x10006, 600), zyn43 ? 1 : 0) << "only the ZYN43 has the SDCLK delay commands";
}

TEST_F(Gen4DeviceTest, Zyn43ThresholdOutputsDivideByTheFrontEnd) {
  Build(Product::kZyn43);
  double v = 0;
  EXPECT_EQ(zyn43().TransferToDac(ZYN43::DAC_THRESHOLD0, 1.0, v), 0);
  EXPECT_DOUBLE_EQ(v, 0.84);
  EXPECT_EQ(zyn43().TransferFromDac(ZYN43::DAC_THRESHOLD1, 0.84, v), 0);
  EXPECT_DOUBLE_EQ(v, 1.0);
  EXPECT_EQ(zyn43().TransferToDac(ZYN43::DAC_CLOCK_DELAY, 1.0, v), -9);
  EXPECT_TRUE(DeviceLogged("No transfer function for DAC output '4' (internal error)."));
}

INSTANTIATE_TEST_SUITE_P(Products, Gen4Setup, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return Name(info.param); });

} // namespace
