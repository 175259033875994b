// The attenuator and input-range daughter board of a Gen7 device: the
// relay word on the two expanders, ranges chosen from the calibration with
// the digital gain making up the rest, and channels and calibrations that
// do not fit refused.
#include "Gen7DeviceTest.h"

#include <cmath>

using namespace zyntest;

namespace {

// Every test begins with Ready, which places a simulated Gen7 board, lets the control unit find it
// and then initialises the front end with an I2C bus that logs what is sent. The checks therefore
// look at the frames that reach the expanders and at the gains the device was given, not at driver
// internals. Ranges supplies a calibration record that tests load, or spoil on purpose, before
// they ask for an input range.
class Gen7FrontEnd : public Gen7ControlUnitTest {
protected:
  Gen7TestProduct& Ready(unsigned hw_channels = 4) {
    Place(profiles::Gen7Pcie());
    // The handlers go in before the device search, so the expanders already answer if opening the
    // device touches them. Reads succeed but leave the data as it was, and only writes are logged.
    for (uint32_t address : {0x20u, 0x21u, 0x22u})
      m_board->OnI2c(1, address, [this, address](bool write, uint32_t, uint32_t& data) {
        if (write)
          m_writes.push_back({address, data});
        return true;
      });
    EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    Gen7TestProduct& d = Device();
    // The channel count is in place before Init and before the first attenuator call, because the
    // bit position of a channel in the relay word depends on it.
    d.hw_channels = int(hw_channels);
    EXPECT_EQ(d.FrontEnd().Init(nullptr, &d.Calibration()), 1);
    // Whatever Init sent is dropped, so counts and indexes in a test start at its own first write.
    m_writes.clear();
    return d;
  }
  // Ranges 500, 1000 and 2000 mVpp on every channel, attenuator codes 1-3.
  static typeInputRangeCalibrationZYN5 Ranges() {
    typeInputRangeCalibrationZYN5 r{};
    r.NofInputRanges = 3;
    const float values[3] = {500, 1000, 2000};
    for (unsigned i = 0; i < 3; ++i) {
      // Codes start at 1 while the index starts at 0, which lets a test tell the two apart: 1000
      // mVpp is entry 1 but code 2.
      r.AttenuatorSetting[i] = uint8_t(i + 1);
      for (unsigned c = 0; c < 4; ++c)
        r.ActualInputRange_mVpp[c][i] = values[i];
    }
    return r;
  }
  std::vector<std::pair<uint32_t, uint32_t>> m_writes; // {address, two-byte frame}
};

TEST_F(Gen7FrontEnd, TheRelayWordReachesBothExpandersInverted) {
  Gen7TestProduct& d = Ready();
  EXPECT_EQ(d.HasAdjustableInputRange(), 1);
  EXPECT_EQ(d.HasGPIOHardware(), 1);
  // The settings come as one byte per channel with channel 1 lowest, here 1, 2, 4 and 8. Packed to
  // four bits each they form the relay word 0x8421.
  EXPECT_EQ(d.SetAttenuators(0x10000, 0x08040201), 1);
  // 0x8421 inverted: 0xDE to the low expander, 0x7B to the high one, once.
  ASSERT_EQ(m_writes.size(), 2u);
  // The inverted byte is the upper half of the frame, above a constant 0x09: ~0x21 & 0xFF is 0xDE,
  // hence 0xDE09.
  EXPECT_EQ(m_writes[0], std::make_pair(0x20u, 0xDE09u));
  EXPECT_EQ(m_writes[1], std::make_pair(0x21u, 0x7B09u));
  unsigned setting = 0;
  // The setting reads back as it was requested, 4 for channel 3, not in the inverted form that
  // went to the relays.
  EXPECT_EQ(d.FrontEnd().GetChannelAttenuators(3, &setting), 1);
  EXPECT_EQ(setting, 4u);
}

TEST_F(Gen7FrontEnd, OnTwoChannelsChannelTwoSitsAtBitTwo) {
  Gen7TestProduct& d = Ready(2);
  EXPECT_EQ(d.SetAttenuators(0x10000, 0x0100), 1) << "channel 2 setting 1";
  ASSERT_EQ(m_writes.size(), 2u);
  // On four channels this setting would be bit 4 of the word. Here it is bit 2, so the low byte
  // 0x04 inverts to 0xFB and the frame is 0xFB09.
  EXPECT_EQ(m_writes[0].second, uint32_t(~0x0004u & 0xFF) << 8 | 0x09);
  EXPECT_EQ(d.SetAttenuators(3, 1), 0) << "no third channel";
  EXPECT_TRUE(Logged("Invalid channel number 3 (valid range is 1-2)."));
}

TEST_F(Gen7FrontEnd, RangesComeFromTheCalibrationAndTheGainMakesUpTheRest) {
  Gen7TestProduct& d = Ready();
  typeInputRangeCalibrationZYN5 ranges = Ranges();
  EXPECT_EQ(d.FrontEnd().InitInputRangeCalibration(&ranges), 1);
  struct Case {
    float request;
    unsigned setting;
    int gain;
  };
  // A request takes the next larger range, so 900 selects 1000 mVpp (code 2) at unity gain, 1024.
  // Below the smallest range code 1 stays and the gain narrows it, to 1656 / 1024 for 300, while
  // 480 is near enough to 500 to keep unity. 5000 exceeds the largest range and still succeeds,
  // with code 3.
  for (const Case& c : {Case{900, 2, 1024}, Case{300, 1, 1656}, Case{480, 1, 1024}, Case{5000, 3, 1024}}) {
    SCOPED_TRACE(c.request);
    float got = 0;
    EXPECT_EQ(d.SetInputRange(1, c.request, &got), 1) << ErrorLines();
    unsigned setting = 0;
    d.FrontEnd().GetChannelAttenuators(1, &setting);
    EXPECT_EQ(setting, c.setting);
    EXPECT_EQ(d.gains[65], c.gain);
  }
  float got = 0;
  EXPECT_EQ(d.SetInputRange(1, 300, &got), 1);
  // The reported range follows from the gain code in use: 500 / 1.617 is about 309 mVpp, not the
  // 300 asked for.
  EXPECT_NEAR(got, 500.0f / (1656.0f / 1024.0f), 0.01f);
  EXPECT_EQ(d.SetInputRange(1, 99.9f, &got), 0);
  EXPECT_TRUE(Logged("Desired input range is too low (99.900 mVpp)."));

  float* list = nullptr;
  unsigned count = 0;
  EXPECT_EQ(d.FrontEnd().GetInputRangeList(2, &list, &count), 1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(list[2], 2000.0f);
  EXPECT_EQ(d.FrontEnd().GetInputRangeList(5, &list, &count), 0);
}

TEST_F(Gen7FrontEnd, ACalibrationWithoutRangesCountsAsNone) {
  Gen7TestProduct& d = Ready();
  typeInputRangeCalibrationZYN5 none = Ranges();
  // The range values stay filled in, so the count alone makes the record count as absent. Loading
  // it still returns 1; the refusal comes later, when a range is set or read.
  none.NofInputRanges = 0;
  EXPECT_EQ(d.FrontEnd().InitInputRangeCalibration(&none), 1);
  float got = 0;
  EXPECT_EQ(d.FrontEnd().SetInputRange(1, 500, true), 0);
  EXPECT_TRUE(Logged("SetInputRange could not be run since no valid EEPROM input range calibration was found."));
  EXPECT_EQ(d.FrontEnd().GetInputRange(1, &got), 0);
  unsigned setting = 0;
  d.FrontEnd().GetChannelAttenuators(4, &setting);
  EXPECT_EQ(setting, 15u) << "every attenuator at its largest step";
  none.NofInputRanges = 17;
  EXPECT_EQ(d.FrontEnd().InitInputRangeCalibration(&none), 1);
  EXPECT_EQ(d.FrontEnd().SetInputRange(1, 500, true), 0) << "more ranges than the record holds";
}

TEST_F(Gen7FrontEnd, TheDaughterBoardsGpioIsBuiltIn) {
  Gen7TestProduct& d = Ready();
  EXPECT_EQ(d.WriteGPIOPort(1, 1, 0), 0);
  EXPECT_TRUE(Logged("GPIOCTRL access is not allowed when using the built-in GPIO."));
  EXPECT_EQ(d.WriteGPIOPort(0, 0xFFFF, 0), 1);
  const auto write = m_board->CommandsOf(30).back();
  EXPECT_EQ(write[3], 0x0FFFu) << "the direction bits keep their 0";
  // Lines 0-3 keep their direction, 4-11 go to the expander at 0x22.
  EXPECT_EQ(d.SetDirectionGPIOPort(0, 0x0FF0, 0x000F), 1);
  ASSERT_FALSE(m_writes.empty());
  EXPECT_EQ(m_writes.back(), std::make_pair(0x22u, 0xFF09u));
  EXPECT_EQ(d.EnableGPIOSupplyOutput(1), 1);
}

} // namespace
