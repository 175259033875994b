// The board-support drivers bound by the device's open on a firmware that
// lists all of them, found through the control unit.
#include "Gen7DeviceTest.h"

using namespace zyntest;

namespace {

// Three modules are added to the standard PCIe profile before the board is placed, because the
// drivers are bound while the control unit finds the device.
TEST_F(Gen7ControlUnitTest, OpenBindsTheBoardSupportDriversOfTheFullFirmwareList) {
  Gen7BoardProfile p = profiles::Gen7Pcie();
  p.board.modules.push_back({0x01080000, 80, 1}); // 10G Ethernet 0.1
  p.board.modules.push_back({0x01090000, 51, 0}); // LMX2592
  p.board.modules.push_back({0x010A0000, 50, 0}); // EV12AS350
  Place(p);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  Gen7TestProduct& d = Device();
  // Checked before any driver is used, so an error line here comes from the open and not from a
  // call below.
  EXPECT_EQ(ErrorLines(), "");
  for (unsigned type : {7u, 17u, 50u, 51u, 80u}) {
    ASSERT_NE(d.KrvDriver(type), nullptr) << type;
    EXPECT_TRUE(d.KrvDriver(type)->IsInitialized()) << type;
  }
  // The casts prove the concrete class behind each type number; a driver of the wrong class would
  // pass the loop above and yield null here.
  EXPECT_NE(dynamic_cast<ZYNGen7_GeneralIO*>(d.KrvDriver(7)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNGen7_MicroblazeParams*>(d.KrvDriver(17)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNGen7_EV12AS350*>(d.KrvDriver(50)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNGen7_PLL_LMX2592*>(d.KrvDriver(51)), nullptr);
  EXPECT_NE(dynamic_cast<ZYNGen7_Ethernet10G*>(d.KrvDriver(80)), nullptr);
  EXPECT_TRUE(d.Jesd204().IsInitialized());
  EXPECT_EQ(d.SystemMonitor().GetBaseAddress(), 0x44A10000u);
  EXPECT_EQ(d.EyeScanJesd().HorizontalRange(), 32);
  // Each answers through the real adaptors.
  unsigned lanes = 0, revision = 0;
  EXPECT_EQ(d.GetPCIeLinkWidth(), 4);
  // Only the success of the call is checked, as the revision depends on the simulated board's
  // contents.
  EXPECT_EQ(d.MicroblazeParams().GetSVNRevision(&revision), 1);
  EXPECT_EQ(static_cast<ZYNGen7_GeneralIO*>(d.KrvDriver(7))->GetPCIeLinkWidth(&lanes), 1);
  EXPECT_EQ(static_cast<ZYNGen7_Ethernet10G*>(d.KrvDriver(80))->SetTXTimeout(40000), 1);
  unsigned sync = 0, sysref = 0;
  EXPECT_EQ(d.Jesd204().CheckSyncStatus(&sysref, &sync), 1);
  EXPECT_EQ(sync, 1u);
}

} // namespace
