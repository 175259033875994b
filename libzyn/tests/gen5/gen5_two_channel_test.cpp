// The two-channel models' own settings and bring-up rules: level-trigger
// lanes, decimation, the AFE switch with its calibration path, the
// ZYN509's DC variant, synchronised skip and its reboot after a failed
// default configuration.
#include "Gen5ModelTest.h"

#include "ZYNApi.h"
#include "gen5/ZYN509.h"

#include <gmock/gmock.h>

using namespace zyntest;
using testing::HasSubstr;

namespace {

class TwoChannelTest : public Gen5ModelTest {
protected:
  // Opens a board as the given model. An option needs its own EEPROM image, for example "-USB"
  // followed by "-DCLN", which has to be in the profile before the board is built from it.
  template <class Model>
  Model& Opened(const Gen5Board& board, const std::string& option = "") {
    BoardProfile profile = Gen5ModelBoard(board);
    if (!option.empty())
      profile.processor.eeproms[0x50] =
          BasicImage((board.transport == BoardTransport::kPCIe ? "-PCIe" : "-USB") + option, "SPD-05509", board.name);
    Board(profile);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<Model>();
  }
  // Simulated time, not wall-clock time.
  uint64_t NowUs() { return m_clock->NowNs() / 1000; }
};

const Gen5Board kZyn517{"ZYN517", 21, BoardTransport::kUsb2};
const Gen5Board kZyn509{"ZYN509", 1, BoardTransport::kUsb2};

TEST_F(TwoChannelTest, LevelTriggerLanesDecimationAndAfeSwitch) {
  ZYN517& d = Opened<ZYN517>(kZyn517);
  EXPECT_EQ(d.GetLvlTrigChannel(), 3) << "the default watches both";
  ASSERT_EQ(ZYN_SetLvlTrigChannel(m_cu, 1, 2), 1);
  // The channel mask sits in bits 7 and 8: 2 << 7 is 0x100.
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x180u, 0x100u);
  EXPECT_EQ(ZYN_GetLvlTrigChannel(m_cu, 1), 2);
  EXPECT_EQ(ZYN_SetLvlTrigChannel(m_cu, 1, 4), 0);
  EXPECT_EQ(ZYN_SetLvlTrigChannel(m_cu, 1, -1), 0);
  // The two refused values, 4 and -1, must leave the earlier setting in place.
  EXPECT_EQ(ZYN_GetLvlTrigChannel(m_cu, 1), 2);

  // From 3 upwards the code is 0x20 + (d - 3), so 34 gives 0x3F, the last one that fits. The
  // refused 35 leaves that value standing, so the order of the rows matters.
  const struct {
    unsigned d;
    int result;
    uint32_t code;
  } decimations[] = {{0, 1, 0x00}, {1, 1, 0xA0}, {2, 1, 0x60}, {3, 1, 0x20}, {34, 1, 0x3F}, {35, 0, 0x3F}};
  for (const auto& c : decimations) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(d.SetSampleDecimation(c.d), c.result);
    EXPECT_EQ(Algo(0x2AA3), c.code);
    if (c.result) {
      EXPECT_EQ(d.GetSampleDecimation(), int(c.d));
    }
  }
  // The register holds half the skip, with 1 stored as 0. 131070 gives 65535, the largest 16-bit
  // value. Odd 3 and too large 131072 are refused and leave it there.
  const struct {
    unsigned skip;
    int result;
    uint32_t code;
  } skips[] = {{1, 1, 0}, {2, 1, 1}, {130, 1, 65}, {131070, 1, 65535}, {3, 0, 65535}, {131072, 0, 65535}};
  for (const auto& c : skips) {
    SCOPED_TRACE(c.skip);
    EXPECT_EQ(d.SetSampleSkip(c.skip), c.result);
    EXPECT_EQ(Algo(0x2AA0), c.code);
  }
  EXPECT_EQ(d.GetSampleSkip(), 131070);

  unsigned char state = 9;
  // Channel 1 uses bits 0 and 2, channel 2 bits 1 and 3. The state is 1 only with both bits set,
  // so 0x1 reads as 0 for channel 1. The refused channel 3 leaves the caller's 9 untouched.
  const struct {
    uint32_t reg;
    unsigned char channel;
    int result;
    unsigned char state;
  } afe[] = {{0x1, 1, 1, 0}, {0x5, 1, 1, 1}, {0xA, 2, 1, 1}, {0x5, 2, 1, 0}, {0xF, 3, 0, 9}};
  for (const auto& c : afe) {
    SCOPED_TRACE(c.reg);
    m_processor->SetAlgoRegister(0x2AA2, c.reg);
    state = 9;
    EXPECT_EQ(d.GetAfeSwitch(c.channel, &state), c.result);
    EXPECT_EQ(state, c.state);
  }
  EXPECT_EQ(d.GetAfeSwitch(1, nullptr), 0);
  EXPECT_EQ(d.GetPtrData(3), nullptr);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE));
  EXPECT_EQ(d.GetPtrData(1), d.GetPtrDataChA());
  EXPECT_EQ(d.GetPtrData(2), d.GetPtrDataChB());
}

// Changing the switch must not lose the gain and offset the user set before it.
TEST_F(TwoChannelTest, AfeSwitchReappliesTheUserGainOnTheNewCalibrationPath) {
  Opened<ZYN517>(kZyn517);
  ASSERT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 1, 2048, 3), 1);
  EXPECT_EQ(Algo(0x2AB0), 2048u) << "no factory calibration on this board: unity";
  ASSERT_EQ(ZYN_SetAfeSwitch(m_cu, 1, 5), 1);
  EXPECT_EQ(Algo(0x2AA2), 5u);
  EXPECT_EQ(Algo(0x2AB0), 2048u);
  // The offset is stored negated, so 3 becomes -3 in two's complement.
  EXPECT_EQ(Algo(0x2AC0), uint32_t(-3));
}

// Bring-up leaves both channels' switch bits set, 0xF. Asking for AC is still carried out and
// returns 1; the log line is the only sign that the input is undefined.
TEST_F(TwoChannelTest, Zyn509DcVariantEndsWithTheSwitchClosedAndWarnsOnAc) {
  ZYN509& d = Opened<ZYN509>(kZyn509, "-DCLN");
  EXPECT_EQ(Algo(0x2AA2), 15u);
  EXPECT_EQ(ZYN_GetDataFormat(m_cu, 1), 2);
  EXPECT_EQ(d.SetAfeSwitch(0), 1) << "the write's result";
  EXPECT_THAT(DeviceLog(), HasSubstr("Device with -DCLN option has no AC AFE path. Input will be undefined.\n"));
}

TEST_F(TwoChannelTest, Zyn509WithoutTheDcOptionOpensWithTheSwitchOpen) {
  Opened<ZYN509>(kZyn509);
  EXPECT_EQ(Algo(0x2AA2), 0u);
  EXPECT_THAT(DeviceLog(), testing::Not(HasSubstr("has no AC AFE path")));
}

TEST_F(TwoChannelTest, Zyn509SynchronisedSkipAndItsTimeOut) {
  ZYN509& d = Opened<ZYN509>(kZyn509);
  // The simulated board completes the synchronisation only after some reads, so the call has to
  // poll.
  m_alg->skip_sync_reads = 3;
  // The top bit asks for synchronisation and the rest is the skip itself: 4, stored as 2.
  ASSERT_EQ(d.SetSampleSkip(0x80000004u), 1);
  EXPECT_EQ(Algo(0x2AA0), 2u);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 1u, 0u) << "the synchronisation bit is cleared again";
  // Now it never completes, and the call must give up after 360 to 400 ms of simulated time.
  m_alg->skip_sync_never = true;
  const uint64_t before = NowUs();
  EXPECT_EQ(d.SetSampleSkip(0x80000004u), 0);
  const uint64_t waited = NowUs() - before;
  EXPECT_GE(waited, 360000u);
  EXPECT_LT(waited, 400000u);
  EXPECT_THAT(DeviceLog(), HasSubstr("SampleSkip: Could not synchronize (timed out)."));
  EXPECT_EQ(d.SetSampleSkip(0x80000003u), 0) << "odd skips are refused before any write";
}

// A failed bring-up must send the device through exactly one reboot, from address 0.
TEST_F(TwoChannelTest, Zyn509RebootsFromFlashAfterAFailedDefaultConfiguration) {
  // A USB-only ZYN509 on PCIe fails its default configuration.
  BoardProfile profile = Gen5ModelBoard({"ZYN509", 1, BoardTransport::kPCIe});
  profile.processor.eeproms[0x50] = BasicImage("-USB", "SPD-05509", "ZYN509");
  Gen5Processor& p = Board(profile);
  // The boot simulation starts outside the bootloader and before Find, so the one reboot counted
  // below comes from the failed bring-up.
  p.boot.enabled = true;
  p.boot.in_bootloader = false;
  p.StartBoot();
  EXPECT_EQ(Find(), 0);
  EXPECT_EQ(p.reboots, 1u);
  ASSERT_EQ(p.reboot_addresses.size(), 1u);
  EXPECT_EQ(p.reboot_addresses[0], 0u);
  EXPECT_THAT(DeviceLog(), HasSubstr("ZYN509 Device failed initialization\n"));
}

} // namespace
