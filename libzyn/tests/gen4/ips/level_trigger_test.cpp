// The level trigger IP: levels with their hysteresis, the level matrix and
// the routing of level events to a channel's trigger.
#include "Gen4IpFixture.h"
#include "gen4/ips/Gen4_LevelTrigger.h"

#include <gtest/gtest.h>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x70000;
using WriteLog = std::vector<std::pair<uint32_t, uint32_t>>;

// Page 0 holds the registers of the whole IP and page c + 1 those of channel c. The tests
// therefore look for channel 2 on page 3.
class Gen4LevelTriggerTest : public Gen4IpTest {
protected:
  void SetUp() override {
    Gen4IpTest::SetUp();
    m_lt.reset(new Gen4_LevelTrigger(*m_pcie, *m_logger));
  }
  void Fresh() {
    // The trigger object refers to the device that is replaced below, so it has to go first.
    m_lt.reset();
    m_node = &m_driver->AddBoard(49, 1, 2);
    m_pcie.reset(new PCIe_linux(49, zyn::pcie_system().Open(m_node->path.c_str(), O_RDWR), (1 << 16) | 2));
    m_pcie->SetTraceLogger(m_logger.get());
    m_lt.reset(new Gen4_LevelTrigger(*m_pcie, *m_logger));
  }
  // The IP with its channel count and, on each channel page, 16-bit limits.
  void Open(uint32_t version = 2 << 16 | 1, int channels = 4) {
    // One page more than there are channels, for the common page 0.
    Gen4FirmwareBuilder::PlaceIp(board(), {29, version, kBase, unsigned(channels) + 1, 0, 64});
    board().Poke(Page(0, 0x28), uint32_t(channels));
    for (int c = 0; c < channels; ++c) {
      board().Poke(Page(c + 1, 0x08), 32767);
      // The limit is signed in a 32-bit register: -32768 is stored as 0xFFFF8000 and has to be
      // read back with its sign.
      board().Poke(Page(c + 1, 0x0C), uint32_t(-32768));
    }
    // A fatal assertion only leaves this helper; the calling test goes on.
    ASSERT_EQ(m_lt->Enumerate(kBase), 0);
  }
  static uint32_t Page(int page, unsigned offset) { return At(kBase, page, offset); }
  ZYNEventSourceLevelParameters Levels() {
    ZYNEventSourceLevelParameters p;
    // The function returns a value, so it cannot use a fatal ASSERT. The result is the size of the
    // set: 8 channels of 16 bytes plus 16 bytes for id and magic make 144.
    EXPECT_EQ(m_lt->InitializeParameters(p), 144);
    return p;
  }

  std::unique_ptr<Gen4_LevelTrigger> m_lt;
};

} // namespace

// Both ends of each range are tried together with the first value outside. The largest hysteresis
// is the span between the sample limits: 32767 - (-32768) = 65535.
TEST_F(Gen4LevelTriggerTest, LevelAndHysteresisBounds) {
  Open();
  struct Case {
    bool hysteresis;
    long value;
    int rc;
  };
  const Case cases[] = {
      {false, 32767, 0}, {false, 32768, -1}, {false, -32768, 0}, {false, -32769, -1},
      {true, 65535, 0},  {true, 65536, -1},  {true, 0, 0},       {true, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.hysteresis ? m_lt->ValidateHysteresis(1, c.value, "trigger arm hysteresis")
                           : m_lt->ValidateLevel(1, c.value, "trigger level"),
              c.rc);
  }
  EXPECT_TRUE(Logs("Invalid trigger level '32768' specified for channel 1, supported range [-32768, 32767]."));
  EXPECT_TRUE(Logs("Invalid trigger arm hysteresis '-1' specified for channel 1, supported range is [0, 65535]."));

  long max = 0, min = 0;
  board().FailReads(Page(3, 0x0C)); // channel 2: not read yet, so not cached
  EXPECT_EQ(m_lt->GetLimits(2, max, min), -6);
  EXPECT_TRUE(Logs("Failed to read the minimum sample value."));
  // Channel 4 is the first past the count, so this is refused as an argument (-1), whereas the
  // failing register above gives -6.
  EXPECT_EQ(m_lt->GetLimits(4, max, min), -1);
  EXPECT_TRUE(Logs("Invalid channel '4', supported range is [0, 3]."));
}

TEST_F(Gen4LevelTriggerTest, SetStopsTheIpThenProgramsEachChannel) {
  Open(2 << 16 | 1, 1);
  // The preset 0x25 has bits 0, 2 and 5 set. Programming the mode must clear bits 2 and 5 and set
  // bit 3, which gives 0x09.
  board().Poke(Page(1, 0x18), 0x25);
  auto p = Levels();
  p.channel[0] = {-5, 300};
  board().ClearWriteLog();
  ASSERT_EQ(m_lt->SetParameters(p), 144);
  // The order matters as much as the values: the IP is stopped before a level changes, and the
  // channel's reset comes last, as a pulse of bit 1 (0x09, 0x0B, 0x09), so that it starts from the
  // new settings.
  const WriteLog expected = {
      {Page(0, 0x2C), 1}, // stopped
      {Page(1, 0x1C), uint32_t(-5)},
      {Page(1, 0x20), 0},
      {Page(1, 0x24), 300},
      {Page(1, 0x28), 300},
      {Page(1, 0x18), 0x09}, // mode bits 2, 3, 5 = 0, 1, 0
      {Page(1, 0x18), 0x09}, // reset pulse
      {Page(1, 0x18), 0x0B},
      {Page(1, 0x18), 0x09},
  };
  EXPECT_EQ(board().WriteLog(), expected);
  ZYNEventSourceLevelParameters back;
  ASSERT_EQ(m_lt->GetParameters(back), 144);
  EXPECT_EQ(back.channel[0].level, -5);
  EXPECT_EQ(back.channel[0].arm_hysteresis, 300);

  board().ClearWriteLog();
  // SetParameters() leaves the IP stopped. Nothing triggers until Enable(true) clears the stop bit
  // it has set.
  ASSERT_EQ(m_lt->Enable(true), 0);
  EXPECT_EQ(board().WriteLog(), (WriteLog{{Page(0, 0x2C), 0}}));
}

// Version 2.0 has no common stop register, so Enable() succeeds without doing anything and
// SetParameters() switches each channel off and on around its changes instead.
TEST_F(Gen4LevelTriggerTest, VersionTwoZeroBracketsEachChannel) {
  Open(2 << 16, 1);
  auto p = Levels();
  p.channel[0] = {7, 8};
  board().ClearWriteLog();
  ASSERT_EQ(m_lt->Enable(true), 0);
  ASSERT_EQ(m_lt->Enable(false), 0);
  EXPECT_TRUE(board().WriteLog().empty()) << "no CTRL before 2.1";
  ASSERT_EQ(m_lt->SetParameters(p), 144);
  const auto log = board().WriteLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), std::make_pair(Page(1, 0x18), 0u)) << "channel off first";
  // The last three writes are the reset pulse, so the fourth from the end is the one that switches
  // the channel on again.
  EXPECT_EQ(log[log.size() - 4], std::make_pair(Page(1, 0x18), 0x9u)) << "on again before the reset";
  for (const auto& w : log)
    EXPECT_NE(w.first, Page(0, 0x2C));
}

TEST_F(Gen4LevelTriggerTest, OneChannelIsValidatedBeforeItsFirstWrite) {
  // Version 2.0 is chosen because its first write switches the channel off. If validation came
  // later, a refused set would leave the channel dead.
  Open(2 << 16, 2);
  struct Case {
    ZYNEventSourceLevelParametersChannel channel;
    std::vector<const char*> logged;
  } cases[] = {
      {{32768, 100}, {"Invalid trigger level '32768' specified for channel 1, supported range [-32768, 32767]."}},
      {{0, 65536}, {"Invalid trigger arm hysteresis '65536' specified for channel 1, supported range is [0, 65535]."}},
      {{-40000, -1}, {"Invalid trigger level '-40000'", "Invalid trigger arm hysteresis '-1'"}},
  };
  for (const Case& c : cases) {
    board().ClearWriteLog();
    // The last row has both values wrong and expects both messages, so validation must not stop at
    // the first error.
    EXPECT_EQ(m_lt->SetParameters(1, c.channel), -1) << c.channel.level;
    for (const char* text : c.logged)
      EXPECT_TRUE(Logs(text)) << text;
    EXPECT_TRUE(board().WriteLog().empty()) << "not even the version-2.0 channel switch";
  }
  // Both upper limits are still accepted, and the result 16 is the size of one channel's part of
  // the set.
  EXPECT_EQ(m_lt->SetParameters(1, {32767, 65535}), 16);
  ZYNEventSourceLevelParametersChannel back = {};
  EXPECT_EQ(m_lt->GetParameters(1, back), 16);
  EXPECT_EQ(back.level, 32767);
  EXPECT_EQ(back.arm_hysteresis, 65535);
}

// All channels are checked before anything is written, and each bad value gets its own message.
// Only channels up to the device's count are checked: with four channels, the nonsense in channel
// 5 passes unnoticed.
TEST_F(Gen4LevelTriggerTest, ValidationReportsEveryChannelAndWritesNothing) {
  Open();
  auto p = Levels();
  p.channel[0] = {40000, 70000};
  p.channel[2] = {1, -1};
  p.channel[3] = {-40000, 0};
  p.channel[5] = {1 << 30, -7}; // beyond the channel count: not looked at
  board().ClearWriteLog();
  EXPECT_EQ(m_lt->SetParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid trigger level '40000' specified for channel 0"));
  EXPECT_TRUE(Logs("Invalid trigger arm hysteresis '70000' specified for channel 0"));
  EXPECT_TRUE(Logs("Invalid trigger arm hysteresis '-1' specified for channel 2"));
  EXPECT_TRUE(Logs("Invalid trigger level '-40000' specified for channel 3"));
  EXPECT_FALSE(Logs("channel 5"));
  EXPECT_TRUE(board().WriteLog().empty());

  p = Levels();
  // The default hysteresis is 100 on the channels the device has.
  EXPECT_EQ(p.channel[3].arm_hysteresis, 100);
  EXPECT_EQ(p.channel[4].arm_hysteresis, 0) << "channels beyond the count stay clear";
  p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL_MATRIX;
  // A wrong id means the wrong kind of set was passed on inside the library and gives -9, whereas
  // wrong magic bytes are the caller's error and give -1.
  EXPECT_EQ(m_lt->ValidateParameters(p), -9);
  EXPECT_TRUE(Logs("Unexpected id '44' in parameter set used as level trigger event source parameters (internal "
                   "error)."));
  // The id is put right again so that the check gets as far as the magic bytes.
  p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL;
  p.magic = 2;
  EXPECT_EQ(m_lt->ValidateParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid magic bytes in level trigger event source parameters '0x0000000000000002'."));
}

TEST_F(Gen4LevelTriggerTest, MoreChannelsThanTheSetsHoldAreRefused) {
  // Nine channels is one more than the public sets have room for. The calls must refuse the
  // device, not quietly handle the first eight.
  Open(2 << 16 | 1, 9);
  ZYNEventSourceLevelParameters p = {};
  ZYNEventSourceLevelMatrixParameters m = {};
  EXPECT_EQ(m_lt->InitializeParameters(p), -9);
  EXPECT_EQ(m_lt->GetParameters(m), -9);
  EXPECT_TRUE(Logs("Read invalid number of channels from device: 9. API supports up to 8 (internal error)."));
  board().ClearWriteLog();
  // Channel 8 exists on this device, so it is the count that is refused, with -9 and not the -1 of
  // a bad channel number.
  EXPECT_EQ(m_lt->SetChannelTriggerSource(8, ZYN_EVENT_SOURCE_LEVEL, ZYN_EDGE_RISING), -9);
  EXPECT_TRUE(board().WriteLog().empty());
}

TEST_F(Gen4LevelTriggerTest, LevelMatrix) {
  Open();
  board().Poke(Page(0, 0x34), 0xABCD0000);
  ZYNEventSourceLevelMatrixParameters m;
  // 8 channels of 8 bytes plus 16 bytes for id and magic make 80.
  ASSERT_EQ(m_lt->InitializeParameters(m), 80);
  m.channel[0] = {1, ZYN_EDGE_RISING};
  m.channel[1] = {1, ZYN_EDGE_BOTH};
  m.channel[2] = {0, ZYNEdge(9)}; // off: its edge is not looked at
  m.channel[3] = {1, ZYN_EDGE_FALLING};
  m.channel[6] = {1, ZYN_EDGE_RISING}; // beyond the count
  ASSERT_EQ(m_lt->ValidateParameters(m), 80);
  ASSERT_EQ(m_lt->SetParameters(m), 80);
  // Rising edges are in bits 0-7 and falling ones in bits 8-15. Channels 0 and 1 rising give 0x03,
  // channels 1 and 3 falling give 0x0A00. The preset upper half must survive.
  EXPECT_EQ(board().Peek(Page(0, 0x34)), 0xABCD0000u | 0x0A03u);
  ZYNEventSourceLevelMatrixParameters back;
  ASSERT_EQ(m_lt->GetParameters(back), 80);
  EXPECT_EQ(back.channel[1].edge, ZYN_EDGE_BOTH);
  EXPECT_EQ(back.channel[3].edge, ZYN_EDGE_FALLING);
  EXPECT_EQ(back.channel[2].enabled, 0);
  // A channel that is off has no bit in either mask, so its edge cannot be recovered and reads
  // back as rising.
  EXPECT_EQ(back.channel[2].edge, ZYN_EDGE_RISING);
  EXPECT_EQ(back.channel[6].enabled, 0);

  // The same invalid edge that was ignored above is an error once the channel is enabled.
  m.channel[2] = {1, ZYNEdge(9)};
  EXPECT_EQ(m_lt->ValidateParameters(m), -1);
  EXPECT_TRUE(Logs("Invalid edge specified for the level trigger event matrix channel 2 input: '"));
  board().ClearWriteLog();
  EXPECT_EQ(m_lt->SetParameters(m), -1);
  EXPECT_TRUE(board().WriteLog().empty());
}

// Bits 8-15 of the routing select channels by rising edge, bits 16-23 by falling edge, and bit 1
// selects the matrix. Channel 2 on both edges is bit 10 plus bit 18, 0x040400. The matrix on
// channel 0, falling, is bit 16 plus bit 1, 0x010002.
TEST_F(Gen4LevelTriggerTest, ChannelTriggerRoutingReadsBack) {
  struct Case {
    int channel;
    ZYNEventSource source;
    ZYNEdge edge;
    uint32_t routing; // bits 1 and 8-23
    // ZYN_EVENT_SOURCE_LEVEL means the channel's own level and is stored as that channel's bit, so
    // it reads back as the specific channel source.
    ZYNEventSource read_source;
  };
  const Case cases[] = {
      {2, ZYN_EVENT_SOURCE_LEVEL, ZYN_EDGE_BOTH, 0x040400, ZYN_EVENT_SOURCE_LEVEL_CHANNEL2},
      {0, ZYN_EVENT_SOURCE_LEVEL_MATRIX, ZYN_EDGE_FALLING, 0x010002, ZYN_EVENT_SOURCE_LEVEL_MATRIX},
      {3, ZYN_EVENT_SOURCE_LEVEL_MATRIX, ZYN_EDGE_BOTH, 0x080802, ZYN_EVENT_SOURCE_LEVEL_MATRIX},
      {1, ZYN_EVENT_SOURCE_LEVEL_CHANNEL3, ZYN_EDGE_RISING, 0x000800, ZYN_EVENT_SOURCE_LEVEL_CHANNEL3},
      {1, ZYN_EVENT_SOURCE_LEVEL_CHANNEL0, ZYN_EDGE_FALLING, 0x010000, ZYN_EVENT_SOURCE_LEVEL_CHANNEL0},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // Bit 1 is preset so that a channel source has to clear it and not just leave it alone.
    board().Poke(Page(c.channel + 1, 0x34), 0xFF000003);
    // Poke() changes the register behind the object's back. A cached value from the earlier case
    // on the same channel would otherwise be merged into the write. The cache takes offsets from
    // the base, hence the subtraction.
    m_lt->ClearRegisterCache(Page(c.channel + 1, 0x34) - kBase);
    ASSERT_EQ(m_lt->SetChannelTriggerSource(c.channel, c.source, c.edge), 0);
    EXPECT_EQ(board().Peek(Page(c.channel + 1, 0x34)), 0xFF000001u | c.routing) << "bit 0 and bits 24-31 kept";
    ZYNEventSource source = ZYN_EVENT_SOURCE_INVALID;
    ZYNEdge edge = ZYN_EDGE_RISING;
    ASSERT_EQ(m_lt->GetChannelTriggerSource(c.channel, source, edge), 0);
    EXPECT_EQ(source, c.read_source);
    EXPECT_EQ(edge, c.edge);
  }
  bool enabled = true;
  ASSERT_EQ(m_lt->EnableAsTriggerSource(1, false), 0);
  ASSERT_EQ(m_lt->GetEnableAsTriggerSource(1, enabled), 0);
  EXPECT_FALSE(enabled);
  // Only bit 0 is cleared. The routing of the last case, falling edge of channel 0, stays in place
  // for when the trigger is enabled again.
  EXPECT_EQ(board().Peek(Page(2, 0x34)), 0xFF010000u);
}

// The validating and the setting call must agree on each refusal, and the setting call must refuse
// before its first write.
TEST_F(Gen4LevelTriggerTest, ChannelTriggerErrors) {
  struct Case {
    int channel;
    ZYNEventSource source;
    ZYNEdge edge;
    const char* logged;
  };
  const Case cases[] = {
      {0, ZYN_EVENT_SOURCE_LEVEL_CHANNEL5, ZYN_EDGE_RISING,
       "Invalid level trigger event source 'ZYN_EVENT_SOURCE_LEVEL_CHANNEL5'. The digitizer supports channels [0, 3]."},
      {0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING,
       "Cannot map event source 'ZYN_EVENT_SOURCE_TRIG' to a level trigger channel."},
      {0, ZYN_EVENT_SOURCE_LEVEL, ZYNEdge(3), "Unsupported edge value 3."},
      {4, ZYN_EVENT_SOURCE_LEVEL_MATRIX, ZYN_EDGE_RISING, "Invalid channel '4', supported range is [0, 3]."},
      {4, ZYN_EVENT_SOURCE_LEVEL, ZYN_EDGE_RISING, "Invalid channel '4', supported range is [0, 3]."},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    board().ClearWriteLog();
    EXPECT_EQ(m_lt->ValidateChannelTriggerSource(c.channel, c.source, c.edge), -1);
    EXPECT_EQ(m_lt->SetChannelTriggerSource(c.channel, c.source, c.edge), -1);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }
  ZYNEventSource source;
  ZYNEdge edge;
  EXPECT_EQ(m_lt->GetChannelTriggerSource(0, source, edge), -1) << "no mask bit set";
  EXPECT_TRUE(Logs("Cannot map bitmasks 0x00, 0x00 to a level trigger event source."));
  // Level sources exist for channels 0-7, so 8 has no source to map to.
  EXPECT_EQ(m_lt->ChannelToSource(8, source), -1);
  EXPECT_TRUE(Logs("Cannot map channel '8' to a level trigger event source."));
}

TEST_F(Gen4LevelTriggerTest, ResetAndEventCounters) {
  Open();
  board().Poke(Page(3, 0x18), 0x8);
  board().Poke(Page(3, 0x38), 12);
  board().Poke(Page(3, 0x3C), 34);
  board().ClearWriteLog();
  ASSERT_EQ(m_lt->Reset(2), 0);
  // The reset is a pulse of bit 1 that keeps the other bits: 0x8, 0xA, 0x8.
  EXPECT_EQ(board().WriteLog(), (WriteLog{{Page(3, 0x18), 0x8}, {Page(3, 0x18), 0xA}, {Page(3, 0x18), 0x8}}));
  long first = 0, second = 0;
  ASSERT_EQ(m_lt->GetNofEvents(2, first, second), 0);
  EXPECT_EQ(first, 12);
  EXPECT_EQ(second, 34);
}

// Another major version is refused in either direction, while a newer minor version, 2.2, is
// accepted with a note in the log.
TEST_F(Gen4LevelTriggerTest, VersionRange) {
  struct Case {
    uint32_t version;
    int rc;
  };
  for (const Case& c : {Case{1 << 16 | 9, -9}, Case{2 << 16 | 2, 0}, Case{3 << 16, -9}}) {
    // Each version needs a board of its own. The logger is kept, so the messages of all cases can
    // be looked for after the loop.
    Fresh();
    Gen4FirmwareBuilder::PlaceIp(board(), {29, c.version, kBase, 5, 0, 64});
    EXPECT_EQ(m_lt->Enumerate(kBase), c.rc) << std::hex << c.version;
  }
  EXPECT_TRUE(Logs("Module version check failed."));
  EXPECT_TRUE(Logs("LevelTrigger version is higher than this API is built for, but module is backwards-compatible."));
}
