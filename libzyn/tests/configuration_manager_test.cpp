// The configuration-manager device over the fake USB bus, through the
// exported functions: listing, setup, EEPROM sectors and transactions.
#include "FakeClock.h"
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "TempDirFixture.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <glob.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace zyntest;

namespace {

class ConfigurationManagerTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    board_ = &usb_->Add<FakeSystemManagerBoard>(zyn::kUsbVendorId, 1, 5);
    board_->eeprom[0x10] = 0x5A;     // motherboard sector at 0
    board_->eeprom[0x8010] = 0xC3;   // daughterboard sector at 0x8000
  }
  void TearDown() override {
    if (cu_) DeleteZYNControlUnit(cu_);
    TempDirTest::TearDown();
  }
  void Start() {
    cu_ = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(cu_, 0x10000, Dir().c_str());
    ASSERT_EQ(ZYNControlUnit_FindDevices(cu_), 1);
  }
  std::string DeviceLog() {
    glob_t g{};
    std::string text;
    if (glob(PathOf("krv_device_t0_usb_*_trace.log").c_str(), 0, nullptr, &g) == 0)
      for (size_t i = 0; i < g.gl_pathc; ++i) text += ReadFile(g.gl_pathv[i]);
    globfree(&g);
    return text;
  }

  ScopedFakeClock clock_;
  ScopedFakePCIeDriver pcie_;
  ScopedFakeUsb usb_;
  FakeSystemManagerBoard* board_;
  void* cu_ = nullptr;
};

TEST_F(ConfigurationManagerTest, IsListedAndSetUpWithoutTransport) {
  cu_ = CreateZYNControlUnit();
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(ZYNControlUnit_ListDevices(cu_, &list, &count), 1);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].interface_type, 8u);
  EXPECT_EQ(list[0].product_id, 50u);
  EXPECT_EQ(list[0].address_word1, (1u << 16) | 5);
  ASSERT_EQ(ZYNControlUnit_SetupDevice(cu_, 0), 1);
  EXPECT_EQ(ZYN_GetProductID(cu_, 1), 50);
  EXPECT_EQ(ZYN_IsUSBDevice(cu_, 1), 1);
  EXPECT_EQ(ZYN_GetUSBAddress(cu_, 1), (1 << 16) | 5);
  EXPECT_EQ(ZYN_GetSystemManagerType(cu_, 1), 3);
  EXPECT_EQ(ZYN_GetNofChannels(cu_, 1), 0);
  EXPECT_EQ(static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu_, 1))->GetHWIF(), nullptr);
  EXPECT_TRUE(board_->claimed);
}

TEST_F(ConfigurationManagerTest, EepromSectorsAreReadAndWrittenWithTheGuardWord) {
  Start();
  EXPECT_EQ(ZYN_ReadEEPROM(cu_, 1, 0x10, 0), 0x5A);
  EXPECT_EQ(ZYN_ReadEEPROMDB(cu_, 1, 0x10), 0xC3);
  EXPECT_EQ(ZYN_WriteEEPROM(cu_, 1, 0x20, 0x1AB, zyn::kEepromWriteGuard), 1);
  EXPECT_EQ(board_->eeprom[0x20], 0xAB);
  EXPECT_EQ(ZYN_WriteEEPROMDB(cu_, 1, 0x21, 0x77, zyn::kEepromWriteGuard), 1);
  EXPECT_EQ(board_->eeprom[0x8021], 0x77);
  EXPECT_EQ(ZYN_ReadEEPROMDB(cu_, 1, 0x21), 0x77);
  EXPECT_EQ(ZYN_WriteEEPROMDB(cu_, 1, 0x22, 0x99, zyn::kEepromWriteGuard + 1), 0);
  EXPECT_EQ(board_->eeprom.count(0x8022), 0u);
  EXPECT_NE(DeviceLog().find("EEPROM access at address 0x00000022 not allowed without access code."),
            std::string::npos);
  EXPECT_EQ(ZYN_ReadEEPROM(cu_, 1, 0x1000, 0), -1);  // beyond the sector
}

TEST_F(ConfigurationManagerTest, EveryOneCallSetupBuildsItAgain) {
  Start();
  EXPECT_EQ(ZYN_IsAlive(cu_, 1), 0);
  EXPECT_EQ(ZYNControlUnit_FindDevices(cu_), 1);
  EXPECT_EQ(ZYNControlUnit_GetZYN(cu_, 2), nullptr);
  EXPECT_EQ(board_->opens, 2);  // the first one was removed, a new one opened
}

TEST_F(ConfigurationManagerTest, WithoutFeaturesNoSectorIsPrepared) {
  board_->motherboard = board_->daughterboard = false;
  Start();
  EXPECT_EQ(ZYN_ReadEEPROM(cu_, 1, 0x10, 0), -1);
  EXPECT_EQ(ZYN_ReadEEPROMDB(cu_, 1, 0x10), -1);
  EXPECT_EQ(static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu_, 1))->EnumerateIps(), 0);
}

TEST_F(ConfigurationManagerTest, OldSystemManagerHasNoFeatures) {
  board_->version_minor = 3;
  Start();
  for (uint16_t c : board_->commands) EXPECT_NE(c, 4);  // general information never asked
  EXPECT_EQ(ZYN_ReadEEPROM(cu_, 1, 0x10, 0), -1);
}

TEST_F(ConfigurationManagerTest, TransactionsFollowTheZeroLengthPacketAndBusyRules) {
  Start();
  unsigned char request[58] = {};
  board_->zero_length_packets = 0;
  EXPECT_EQ(ZYN_SmTransaction(cu_, 1, 0x700, request, 58, nullptr, 0), 0);
  EXPECT_EQ(board_->zero_length_packets, 1u);
  EXPECT_EQ(ZYN_SmTransaction(cu_, 1, 0x700, request, 57, nullptr, 0), 0);
  EXPECT_EQ(board_->zero_length_packets, 1u);
  board_->busy_polls = 1;
  size_t sent = board_->commands.size();
  EXPECT_EQ(ZYN_SmTransaction(cu_, 1, 0x701, request, 4, nullptr, 0), -171);
  ASSERT_EQ(board_->commands.size(), sent + 1);  // only the status read
  EXPECT_EQ(board_->commands.back(), 16);
  unsigned char reply[4];
  EXPECT_EQ(ZYN_SmTransactionImmediate(cu_, 1, 0x702, request, 4, reply, 0), -1);  // reply size 0
  EXPECT_EQ(board_->commands.size(), sent + 1);
}

TEST_F(ConfigurationManagerTest, BoardTheUserMayNotOpen) {
  board_->open_fails = true;
  cu_ = CreateZYNControlUnit();
  ZYNControlUnit_EnableErrorTrace(cu_, 0x10000, Dir().c_str());
  ZYNControlUnit_ListDevices(cu_, nullptr, nullptr);
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(cu_, 0), 1);
  // The open failure is logged while the device is built, before its trace
  // file exists; the error it leaves is seen.
  EXPECT_EQ(unsigned(ZYN_GetLastError(cu_, 1)), 0x9999u);
  unsigned char reply[4];
  EXPECT_EQ(ZYN_SmTransactionImmediate(cu_, 1, 0, nullptr, 0, reply, 2), -1);
  EXPECT_NE(DeviceLog().find("Interface not initialized."), std::string::npos);
}

} // namespace
