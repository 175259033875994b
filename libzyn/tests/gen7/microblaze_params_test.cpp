// The microcontroller parameter module of the three families over a real
// register adaptor: the simulated Gen7 board's module of type 17 serves
// them all.
#include "Gen7DeviceTest.h"
#include "ZYN5Modules/ZYN5_MicroblazeParams.h"
#include "ZYN6Modules/ZYN6_MicroblazeParams.h"
#include "ZYNConstants.h"

using namespace zyntest;

namespace {

constexpr uint32_t kMcu = 0x01010000;

// What sets the families apart for these tests: how to create the driver, which the caller then
// owns, and where the completion register lies, 0x5C for Gen7 and 0x60 for the other two.
struct Family {
  const char* name;
  std::function<GenMod_MicroblazeParams*(GenMod_Register*, ZYNTraceLogger*)> make;
  uint32_t completion_offset;
};

const Family kFamilies[] = {
    {"ZYN5", [](GenMod_Register* r, ZYNTraceLogger* l) { return new ZYN5_MicroblazeParams(r, l); }, 0x60},
    {"ZYN6", [](GenMod_Register* r, ZYNTraceLogger* l) { return new ZYN6_MicroblazeParams(r, l); }, 0x60},
    {"Gen7", [](GenMod_Register* r, ZYNTraceLogger* l) { return new ZYNGen7_MicroblazeParams(r, l); }, 0x5C},
};

// Runs each test once per family. The driver under test is a second one beside any the device
// bound itself, and both share the device's register bus.
class McuParams : public Gen7ControlUnitTest, public ::testing::WithParamInterface<Family> {
protected:
  // The family's driver bound to the board's module of this version.
  GenMod_MicroblazeParams& Bound(uint32_t major = 1, uint32_t minor = 1) {
    Gen7BoardProfile p = profiles::Gen7Pcie();
    // The version has to be set in the profile before the device opens. Major and minor share one
    // word, so 1.1 is 0x00010001.
    p.board.modules[1].version = major << 16 | minor;
    m_device = &Opened(p);
    m_driver_under_test.reset(GetParam().make(&m_device->RegisterBus(), m_device->GetTraceLogger()));
    // The result is not checked here; a test that expects a refusal calls Init itself.
    m_driver_under_test->Init(kMcu);
    return *m_driver_under_test;
  }
  SimBoard& Board() { return m_board->board(); }
  // Counts register writes (30) and reads (31) together. An unchanged total proves that a call
  // reached no register.
  size_t RegisterCommands() { return m_board->CommandsOf(30).size() + m_board->CommandsOf(31).size(); }

  Gen7TestProduct* m_device = nullptr;
  std::unique_ptr<GenMod_MicroblazeParams> m_driver_under_test;
};

TEST_P(McuParams, WordsConvert) {
  GenMod_MicroblazeParams& mcu = Bound();
  char name[64] = {};
  mcu.GetModuleName(name);
  EXPECT_STREQ(name, "MCUParameters");

  // The revision is the low 24 bits, and the two flags are bits 24 and 25, so 0x03 on top sets
  // both.
  Board().Poke(kMcu + 0x0C, 0x03012345);
  unsigned revision = 0, mixed = 0, modified = 0;
  ASSERT_EQ(mcu.GetSVNRevision(&revision), 1);
  ASSERT_EQ(mcu.GetSVNMixedModified(&mixed, &modified), 1);
  EXPECT_EQ(revision, 0x012345u);
  EXPECT_EQ(mixed, 1u);
  EXPECT_EQ(modified, 1u);

  // Temperatures are signed with 16 fraction bits: 0xFFFF8000 is -32768 / 65536 = -0.5, and
  // 0x002D8000 is 45.5. Sensor n is read at 0x30 + 4 * n.
  Board().Poke(kMcu + 0x30, 0xFFFF8000);
  Board().Poke(kMcu + 0x30 + 4 * 7, 0x002D8000);
  float celsius = 0;
  ASSERT_EQ(mcu.GetTemperature(0, &celsius), 1);
  EXPECT_FLOAT_EQ(celsius, -0.5f);
  ASSERT_EQ(mcu.GetTemperature(7, &celsius), 1);
  EXPECT_FLOAT_EQ(celsius, 45.5f);
  ASSERT_EQ(mcu.SetMaxTemperature(3, 100), 1);
  // The limits use the same format at 0x10 + 4 * n, so 100 degrees for sensor 3 is 100 << 16 at
  // 0x1C.
  EXPECT_EQ(Board().Peek(kMcu + 0x1C), 0x00640000u);
  ASSERT_EQ(mcu.SetMaxTemperature(2, -0.5f), 1);
  EXPECT_EQ(Board().Peek(kMcu + 0x18), 0xFFFF8000u);

  // One word holds four fields: bit 31 says it occurred, then count 3, sensor 5, and a temperature
  // with only 8 fraction bits, 0x2D80 / 256 = 45.5.
  Board().Poke(kMcu + 0x54, 0x83052D80);
  unsigned occurred = 0, count = 0, sensor = 0;
  ASSERT_EQ(mcu.CheckOverTemperature(&occurred, &count, &sensor, &celsius), 1);
  EXPECT_EQ(occurred, 1u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(sensor, 5u);
  EXPECT_FLOAT_EQ(celsius, 45.5f);

  // The status is the lower half of the word and the detail the upper one.
  Board().Poke(kMcu + 0x50, 0x00310003);
  unsigned status = 0, detail = 0;
  ASSERT_EQ(mcu.GetMCUStatus(&status, &detail), 1);
  EXPECT_EQ(status, 3u);
  EXPECT_EQ(detail, 0x31u);
  // Either output may be null; the call still succeeds.
  ASSERT_EQ(mcu.GetMCUStatus(nullptr, nullptr), 1);
  ASSERT_EQ(mcu.ResetMCUStatus(), 1);
  // The reset leaves 2 in the status word, not 0.
  EXPECT_EQ(Board().Peek(kMcu + 0x50), 2u);
}

// A caller's sensor number reaches no register outside the eight sensors.
TEST_P(McuParams, SensorsOutsideZeroToSevenAreRefused) {
  GenMod_MicroblazeParams& mcu = Bound();
  const size_t before = RegisterCommands();
  // The large numbers guard against wrapping: 0x40000000 * 4 is 0 in 32 bits and would land on
  // sensor 0. The check must therefore look at the number before an address is formed.
  for (unsigned sensor : {8u, 16u, 0x40000000u, 0xFFFFFFFFu}) {
    float celsius = 7;
    EXPECT_EQ(mcu.GetTemperature(sensor, &celsius), 0);
    EXPECT_EQ(celsius, 7.0f);
    EXPECT_EQ(mcu.SetMaxTemperature(sensor, 50), 0);
  }
  EXPECT_EQ(RegisterCommands(), before);
  EXPECT_TRUE(Logged("Invalid temperature sensor 8.\n"));
}

TEST_P(McuParams, CompletionRegisterOfTheFamily) {
  GenMod_MicroblazeParams& mcu = Bound(1, 1);
  Board().Poke(kMcu + GetParam().completion_offset, 1);
  unsigned value = 0;
  ASSERT_EQ(mcu.CheckPendingCommand(&value), 1);
  EXPECT_EQ(value, 1u);
  EXPECT_GT(Board().ReadCount(kMcu + GetParam().completion_offset), 0u);
}

TEST_P(McuParams, VersionOnePointZeroAndTwo) {
  {
    GenMod_MicroblazeParams& mcu = Bound(1, 0);
    ASSERT_EQ(mcu.RegisterLayout(), 0);
    // Taken after the driver is bound, so the difference counts only the reads of
    // CheckPendingCommand.
    const unsigned reads = Board().ReadCount(kMcu + GetParam().completion_offset);
    unsigned value = 0;
    ASSERT_EQ(mcu.CheckPendingCommand(&value), 1);
    // At version 1.0 the Gen7 driver does not read the completion register and answers 1 by
    // itself; the other families read it once.
    const bool without_register = std::string(GetParam().name) == "Gen7";
    EXPECT_EQ(Board().ReadCount(kMcu + GetParam().completion_offset) - reads, without_register ? 0u : 1u);
    if (without_register) {
      EXPECT_EQ(value, 1u);
    }
  }
}

// A newer major is refused: the base is set but no register is reached.
TEST_P(McuParams, RefusedVersionReachesNoRegister) {
  m_device = &Opened();
  // Changed after the open, so that only the driver created below meets version 2.0.
  Board().Poke(kMcu + 4, 2u << 16);
  m_driver_under_test.reset(GetParam().make(&m_device->RegisterBus(), m_device->GetTraceLogger()));
  GenMod_MicroblazeParams& mcu = *m_driver_under_test;
  EXPECT_EQ(mcu.Init(kMcu), 0);
  EXPECT_EQ(mcu.RegisterLayout(), 1);
  EXPECT_EQ(m_device->GetTraceLogger()->GetLastError(), unsigned(ERROR_CODE_MODULE_VERSION_CHECK_FAILED));
  // Counted after Init, because Init has to read the version before it can refuse it.
  const size_t before = RegisterCommands();
  unsigned revision = 9;
  float celsius = 0;
  EXPECT_EQ(mcu.GetSVNRevision(&revision), 0);
  EXPECT_EQ(mcu.GetTemperature(0, &celsius), 0);
  EXPECT_EQ(RegisterCommands(), before);
}

TEST_P(McuParams, BeforeInitEveryOperationRecordsNotSupported) {
  Gen7TestProduct& device = Opened();
  std::unique_ptr<GenMod_MicroblazeParams> mcu(GetParam().make(&device.RegisterBus(), device.GetTraceLogger()));
  const size_t before = RegisterCommands();
  unsigned u = 0;
  float f = 0;
  const std::function<int()> operations[] = {
      [&] { return mcu->Reset(); },
      [&] { return mcu->GetSVNRevision(&u); },
      [&] { return mcu->GetSVNMixedModified(&u, &u); },
      [&] { return mcu->GetTemperature(0, &f); },
      [&] { return mcu->SetMaxTemperature(0, 1); },
      [&] { return mcu->GetMCUStatus(&u, &u); },
      [&] { return mcu->ResetMCUStatus(); },
      [&] { return mcu->CheckPendingCommand(&u); },
      [&] { return mcu->CheckOverTemperature(&u, &u, &u, &f); },
  };
  for (const auto& op : operations) {
    // The logger keeps its last error, so it is cleared before each operation. Otherwise the error
    // of the one before would satisfy the check.
    device.GetTraceLogger()->UpdateErrorCode(0, __FILE__, "test", __LINE__);
    EXPECT_EQ(op(), 0);
    EXPECT_EQ(device.GetTraceLogger()->GetLastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  }
  EXPECT_EQ(RegisterCommands(), before);
}

INSTANTIATE_TEST_SUITE_P(Families, McuParams, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// The fans of the ZYN5 and ZYN6 boards: speed and manual control share a word.
TEST_F(Gen7ControlUnitTest, FanControlKeepsTheOtherField) {
  Gen7TestProduct& device = Opened();
  ZYN5_MicroblazeParams zyn5(&device.RegisterBus(), device.GetTraceLogger());
  ZYN6_MicroblazeParams zyn6(&device.RegisterBus(), device.GetTraceLogger());
  for (GenMod_MicroblazeParams* mcu : {static_cast<GenMod_MicroblazeParams*>(&zyn5),
                                       static_cast<GenMod_MicroblazeParams*>(&zyn6)}) {
    ASSERT_EQ(mcu->Init(kMcu), 1);
    // Bit 31 is manual control and the low bits are the speed. Setting speed 5 must keep bit 31,
    // and switching manual control off must keep the 5.
    m_board->board().Poke(kMcu + 0x64, 0x80000000);
    auto set_speed = [&](int s) { return mcu == &zyn5 ? zyn5.SetFanSpeed(s) : zyn6.SetFanSpeed(s); };
    auto manual = [&](bool on) {
      return mcu == &zyn5 ? zyn5.EnableManualFanControl(on) : zyn6.EnableManualFanControl(on);
    };
    ASSERT_EQ(set_speed(5), 1);
    EXPECT_EQ(m_board->board().Peek(kMcu + 0x64), 0x80000005u);
    ASSERT_EQ(manual(false), 1);
    EXPECT_EQ(m_board->board().Peek(kMcu + 0x64), 0x00000005u);
    int step = 0;
    ASSERT_EQ(mcu == &zyn5 ? zyn5.GetFanSpeed(&step) : zyn6.GetFanSpeed(&step), 1);
    EXPECT_EQ(step, 5);
  }
}

} // namespace
