// The device binds its trigger-side drivers by module type at Open.
#include "Gen7DeviceTest.h"
#include "Gen7Modules/ZYNGen7_DataTrig.h"
#include "Gen7Modules/ZYNGen7_LevelTrig.h"
#include "GenericModules/GenMod_GainAndOffset.h"
#include "GenericModules/GenMod_PreTrig.h"
#include "GenericModules/GenMod_SampleSkip.h"
#include "GenericModules/GenMod_TestPattern.h"

using namespace zyntest;

namespace {

using Gen7ModuleBinding = Gen7ControlUnitTest;

TEST_F(Gen7ModuleBinding, OpenBindsEachDriverToItsModuleType) {
  Gen7BoardProfile profile = profiles::Gen7Pcie();
  const uint32_t pd = 0x01120000;
  // An entry is base address, module type and version word. All of them must be in the profile
  // before Opened(), because the drivers are bound while the device opens.
  profile.board.modules.push_back({0x010E0000, 6, 0});
  profile.board.modules.push_back({0x010F0000, 3, 1u << 16});
  profile.board.modules.push_back({0x01100000, 9, 0});
  profile.board.modules.push_back({0x01110000, 8, 1});
  profile.board.modules.push_back({pd, 24, 1u << 16});
  profile.board.modules.push_back({0x01130000, 14, 0});
  profile.board.registers.push_back({pd + 0x14, 0x24}); // two channels, four parallel samples
  Gen7TestProduct& device = Opened(profile);
  ASSERT_EQ(ErrorLines(), "");

  auto* trig = dynamic_cast<ZYNGen7_DataTrig*>(device.KrvDriver(0));
  ASSERT_NE(trig, nullptr);
  // A layout of 0 means that the driver accepted the module's version, so this checks more than
  // the class.
  EXPECT_EQ(trig->RegisterLayout(), 0);
  EXPECT_EQ(trig->SoftwareTrigger(), 1);
  // A command is its code, the address, the mask of kept bits and the value. The software trigger
  // therefore ends by clearing bit 15 of the register at 0x1C.
  EXPECT_EQ(m_board->board().Commands().back(), (std::array<uint32_t, 4>{30, 0x01020000 + 0x1C, ~0x8000u, 0}));

  auto* level = dynamic_cast<ZYNGen7_LevelTrigPD*>(device.KrvDriver(24));
  ASSERT_NE(level, nullptr);
  // Both numbers come from the status word 0x24 placed above, which shows that Init ran against
  // this module's own base.
  EXPECT_EQ(level->NofChannels(), 2u);
  EXPECT_EQ(level->ParallelSamples(), 4u);
  // These five share a common base class, through which the accepted version is checked first. The
  // casts below then make sure that each type number got its own class and not a neighbour's.
  for (unsigned type : {3u, 6u, 8u, 9u, 14u}) {
    auto* frame = dynamic_cast<GenMod_KrvFrame*>(device.KrvDriver(type));
    ASSERT_NE(frame, nullptr) << type;
    EXPECT_EQ(frame->RegisterLayout(), 0) << type;
  }
  EXPECT_NE(dynamic_cast<ZYNGen7_PreTrig*>(device.KrvDriver(3)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNGen7_LevelTrig*>(device.KrvDriver(6)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNGen7_SampleSkip*>(device.KrvDriver(8)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNGen7_TestPattern*>(device.KrvDriver(9)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNGen7_GainAndOffset*>(device.KrvDriver(14)), nullptr);
}

} // namespace
