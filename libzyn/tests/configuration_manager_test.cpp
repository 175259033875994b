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
    m_board = &m_usb->Add<FakeSystemManagerBoard>(profiles::ConfigurationManager());
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    TempDirTest::TearDown();
  }
  void Start() {
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, 0x10000, Dir().c_str());
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  }
  std::string DeviceLog() {
    glob_t g{};
    std::string text;
    if (glob(PathOf("krv_device_t0_usb_*_trace.log").c_str(), 0, nullptr, &g) == 0)
      for (size_t i = 0; i < g.gl_pathc; ++i)
        text += ReadFile(g.gl_pathv[i]);
    globfree(&g);
    return text;
  }

  ScopedFakeClock m_clock;
  ScopedFakePCIeDriver m_pcie;
  ScopedFakeUsb m_usb;
  FakeSystemManagerBoard* m_board;
  void* m_cu = nullptr;
};

TEST_F(ConfigurationManagerTest, IsListedAndSetUpWithoutTransport) {
  m_cu = CreateZYNControlUnit();
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].interface_type, 8u);
  EXPECT_EQ(list[0].product_id, 50u);
  EXPECT_EQ(list[0].address_word1, (1u << 16) | 5);
  ASSERT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1);
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 50);
  EXPECT_EQ(ZYN_IsUSBDevice(m_cu, 1), 1);
  EXPECT_EQ(ZYN_GetUSBAddress(m_cu, 1), (1 << 16) | 5);
  EXPECT_EQ(ZYN_GetSystemManagerType(m_cu, 1), 3);
  EXPECT_EQ(ZYN_GetNofChannels(m_cu, 1), 0);
  EXPECT_EQ(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))->GetHWIF(), nullptr);
  EXPECT_TRUE(m_board->claimed);
}

TEST_F(ConfigurationManagerTest, EepromSectorsAreReadAndWrittenWithTheGuardWord) {
  Start();
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x10, 0), 0x5A);
  EXPECT_EQ(ZYN_ReadEEPROMDB(m_cu, 1, 0x10), 0xC3);
  EXPECT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0x20, 0x1AB, zyn::kEepromWriteGuard), 1);
  EXPECT_EQ(m_board->eeprom[0x20], 0xAB);
  EXPECT_EQ(ZYN_WriteEEPROMDB(m_cu, 1, 0x21, 0x77, zyn::kEepromWriteGuard), 1);
  EXPECT_EQ(m_board->eeprom[0x8021], 0x77);
  EXPECT_EQ(ZYN_ReadEEPROMDB(m_cu, 1, 0x21), 0x77);
  EXPECT_EQ(ZYN_WriteEEPROMDB(m_cu, 1, 0x22, 0x99, zyn::kEepromWriteGuard + 1), 0);
  EXPECT_EQ(m_board->eeprom.count(0x8022), 0u);
  EXPECT_NE(DeviceLog().find("EEPROM access at address 0x00000022 not allowed without access code."),
            std::string::npos);
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x1000, 0), -1); // beyond the sector
}

TEST_F(ConfigurationManagerTest, EveryOneCallSetupBuildsItAgain) {
  Start();
  EXPECT_EQ(ZYN_IsAlive(m_cu, 1), 0);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 2), nullptr);
  EXPECT_EQ(m_board->opens, 2); // the first one was removed, a new one opened
}

TEST_F(ConfigurationManagerTest, WithoutFeaturesNoSectorIsPrepared) {
  m_board->motherboard = m_board->daughterboard = false;
  Start();
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x10, 0), -1);
  EXPECT_EQ(ZYN_ReadEEPROMDB(m_cu, 1, 0x10), -1);
  EXPECT_EQ(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))->EnumerateIps(), 0);
}

TEST_F(ConfigurationManagerTest, OldSystemManagerHasNoFeatures) {
  m_board->version_minor = 3;
  Start();
  for (uint16_t c : m_board->commands)
    EXPECT_NE(c, 4); // general information never asked
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x10, 0), -1);
}

TEST_F(ConfigurationManagerTest, TransactionsFollowTheZeroLengthPacketAndBusyRules) {
  Start();
  unsigned char request[58] = {};
  m_board->zero_length_packets = 0;
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, 0x700, request, 58, nullptr, 0), 0);
  EXPECT_EQ(m_board->zero_length_packets, 1u);
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, 0x700, request, 57, nullptr, 0), 0);
  EXPECT_EQ(m_board->zero_length_packets, 1u);
  m_board->busy_polls = 1;
  size_t sent = m_board->commands.size();
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, 0x701, request, 4, nullptr, 0), -171);
  ASSERT_EQ(m_board->commands.size(), sent + 1); // only the status read
  EXPECT_EQ(m_board->commands.back(), 16);
  unsigned char reply[4];
  EXPECT_EQ(ZYN_SmTransactionImmediate(m_cu, 1, 0x702, request, 4, reply, 0), -1); // reply size 0
  EXPECT_EQ(m_board->commands.size(), sent + 1);
}

TEST_F(ConfigurationManagerTest, BoardTheUserMayNotOpen) {
  m_board->open_fails = true;
  m_cu = CreateZYNControlUnit();
  ZYNControlUnit_EnableErrorTrace(m_cu, 0x10000, Dir().c_str());
  ZYNControlUnit_ListDevices(m_cu, nullptr, nullptr);
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  // The open failure is logged while the device is built, before its trace
  // file exists; the error it leaves is seen.
  EXPECT_EQ(unsigned(ZYN_GetLastError(m_cu, 1)), 0x9999u);
  unsigned char reply[4];
  EXPECT_EQ(ZYN_SmTransactionImmediate(m_cu, 1, 0, nullptr, 0, reply, 2), -1);
  EXPECT_NE(DeviceLog().find("Interface not initialized."), std::string::npos);
}

} // namespace
