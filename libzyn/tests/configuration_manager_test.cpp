// The configuration-manager device over the fake USB bus, through the
// exported functions: listing, setup, EEPROM sectors and transactions.
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"
#include "gen4/Gen4_SystemManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zyntest;

namespace {

// Puts one configuration manager on the fake USB bus and leaves it to each test to create the
// control unit, by Start or by hand. A test may therefore change the board's behaviour through
// m_board before the library first sees it.
class ConfigurationManagerTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_board = &m_usb->Add<FakeSystemManagerBoard>(profiles::ConfigurationManager());
  }
  // m_cu is still null if a test stops before creating it. The control unit goes first, while the
  // log directory and the fake drivers it uses still exist: members are destroyed only after
  // TearDown.
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    TempDirTest::TearDown();
  }
  // The trace is switched on before the devices are found, so that the device built by that call
  // writes its log into the test's directory, where DeviceLog looks for it.
  void Start() {
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, 0x10000, Dir().c_str());
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  }
  std::string DeviceLog() {
    return ReadFiles(PathOf("krv_device_t0_usb_*_trace.log"));
  }

  // The fakes are constructed before SetUp runs and torn down after TearDown, so they enclose the
  // whole life of the control unit.
  ScopedSimClock m_clock;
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
  // The USB address is packed as bus number in the upper 16 bits and device address in the lower:
  // bus 1, address 5 gives 0x10005.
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

TEST_F(ConfigurationManagerTest, EachManagerIsKnownAgainByItsOwnAddress) {
  m_usb->Add<FakeSystemManagerBoard>(profiles::ConfigurationManager().At(1, 9));
  m_cu = CreateZYNControlUnit();
  ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, nullptr, nullptr), 1);
  // Both boards have the same profile and differ only in address. After opening the first, a new
  // listing must mark entry 0 alone as opened, which fails if devices are matched by product.
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(list[0].interface_opened, 1u);
  EXPECT_EQ(list[1].interface_opened, 0u);
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 1), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 2);
  EXPECT_EQ(ZYN_GetUSBAddress(m_cu, 2), (1 << 16) | 9);
}

TEST_F(ConfigurationManagerTest, EepromSectorsAreReadAndWrittenWithTheGuardWord) {
  Start();
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x10, 0), 0x5A);
  EXPECT_EQ(ZYN_ReadEEPROMDB(m_cu, 1, 0x10), 0xC3);
  // The value is cut to its low byte: 0x1AB is stored as 0xAB.
  EXPECT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0x20, 0x1AB, zyn::kEepromWriteGuard), 1);
  EXPECT_EQ(m_board->eeprom[0x20], 0xAB);
  EXPECT_EQ(ZYN_WriteEEPROMDB(m_cu, 1, 0x21, 0x77, zyn::kEepromWriteGuard), 1);
  // The daughterboard's sector starts at 0x8000 in the board's EEPROM, so offset 0x21 of the
  // sector is byte 0x8021.
  EXPECT_EQ(m_board->eeprom[0x8021], 0x77);
  EXPECT_EQ(ZYN_ReadEEPROMDB(m_cu, 1, 0x21), 0x77);
  // A guard word that is off by one is refused, and the byte must not have been stored at all.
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
  // Cleared before Start, since the sectors are prepared while the device is being set up.
  m_board->motherboard = m_board->daughterboard = false;
  Start();
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x10, 0), -1);
  EXPECT_EQ(ZYN_ReadEEPROMDB(m_cu, 1, 0x10), -1);
  EXPECT_EQ(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))->EnumerateIps(), 0);
}

TEST_F(ConfigurationManagerTest, OldSystemManagerHasNoFeatures) {
  m_board->version_minor = 3;
  Start();
  // The fake records the command numbers it receives, so a missing command can be checked after
  // the set-up.
  for (uint16_t c : m_board->commands)
    EXPECT_NE(c, 4); // general information never asked
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x10, 0), -1);
}

TEST_F(ConfigurationManagerTest, TransactionsFollowTheZeroLengthPacketAndBusyRules) {
  Start();
  unsigned char request[58] = {};
  // Set back to zero because the set-up has already sent packets of its own.
  m_board->zero_length_packets = 0;
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, 0x700, request, 58, nullptr, 0), 0);
  EXPECT_EQ(m_board->zero_length_packets, 1u);
  // One byte less needs no zero-length packet, so the count stays at 1.
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, 0x700, request, 57, nullptr, 0), 0);
  EXPECT_EQ(m_board->zero_length_packets, 1u);
  // The status read finds the manager busy: the transaction gives up with -171 and its own command
  // 0x701 is not sent.
  m_board->busy_polls = 1;
  size_t sent = m_board->commands.size();
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, 0x701, request, 4, nullptr, 0), -171);
  ASSERT_EQ(m_board->commands.size(), sent + 1); // only the status read
  EXPECT_EQ(m_board->commands.back(), 16);
  unsigned char reply[4];
  EXPECT_EQ(ZYN_SmTransactionImmediate(m_cu, 1, 0x702, request, 4, reply, 0), -1); // reply size 0
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, 0x702, nullptr, 4, nullptr, 0), -1);        // a size without its buffer
  EXPECT_EQ(ZYN_SmTransactionImmediate(m_cu, 1, 0x702, request, 4, nullptr, 4), -1);
  // The three calls with unusable arguments were refused before anything was sent, not even a
  // status read.
  EXPECT_EQ(m_board->commands.size(), sent + 1);
}

TEST_F(ConfigurationManagerTest, BoardTheUserMayNotOpen) {
  m_board->open_fails = true;
  m_cu = CreateZYNControlUnit();
  ZYNControlUnit_EnableErrorTrace(m_cu, 0x10000, Dir().c_str());
  ZYNControlUnit_ListDevices(m_cu, nullptr, nullptr);
  // The interface counts as opened although the board refused. The device object exists and keeps
  // the error, and transactions on it fail with -1.
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  // The open failure is logged while the device is built, before its trace
  // file exists; the error it leaves is seen.
  EXPECT_EQ(unsigned(ZYN_GetLastError(m_cu, 1)), 0x9999u);
  unsigned char reply[4];
  EXPECT_EQ(ZYN_SmTransactionImmediate(m_cu, 1, 0, nullptr, 0, reply, 2), -1);
  EXPECT_NE(DeviceLog().find("Interface not initialized."), std::string::npos);
}

// A system manager that answers the sector commands from its own table,
// and remembers how many reply bytes each command was asked for.
class SectorManager : public Gen4_SystemManager {
public:
  // The logger is handed to the base class, so it must outlive this object.
  explicit SectorManager(ZYNTraceLogger& logger) : Gen4_SystemManager(logger) {}
  // A read command answers with the number of bytes asked for but leaves the reply buffer as it
  // was; other commands answer 0. The request is recorded in both cases.
  int Transaction(unsigned short command, void const*, unsigned long, void*, unsigned long reply_size) override {
    asked.push_back({command, reply_size});
    return command == HWMod_SystemManagerEEPROM::kCommandRead ? int(reply_size) : 0;
  }
  int TransactionImmediate(unsigned short command, void const*, unsigned long, void* reply,
                           unsigned long reply_size) override {
    // Recorded before the arguments are checked, so that refused requests show up in the list as
    // well.
    asked.push_back({command, reply_size});
    // Only the reply buffer is checked: the request is passed as null with size 0, whatever the
    // caller gave.
    if (!ValidateTransactionArguments(nullptr, 0, reply, reply_size))
      return -1;
    if (command == HWMod_SystemManagerEEPROM::kCommandSectorCount)
      std::memcpy(reply, &count, sizeof count);
    // Copies no more than the smaller of the reply and the table, at 60 bytes a record: four
    // records are 240 bytes.
    if (command == HWMod_SystemManagerEEPROM::kCommandSectorMap)
      std::memcpy(reply, sectors.data(), std::min<size_t>(reply_size, sectors.size() * 60));
    return 0;
  }
  struct Asked {
    unsigned short command;
    unsigned long reply_size;
  };
  uint32_t count = 0;
  std::vector<HWMod_SystemManagerEEPROM::SectorRecord> sectors;
  std::vector<Asked> asked;
};

// The record starts out all zero, so the first address is 0 unless a test sets it. A label as long
// as the field would have no terminating zero.
HWMod_SystemManagerEEPROM::SectorRecord Sector(const char* label, uint32_t size) {
  HWMod_SystemManagerEEPROM::SectorRecord r{};
  r.size = size;
  std::strncpy(r.label, label, sizeof r.label);
  return r;
}

// The logger, the manager and the EEPROM module are each built from the members above them, so
// their order of declaration must stay. The tests fill the manager's table and count separately,
// which lets the two disagree.
class SectorTableTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  SectorManager m_manager{m_logger};
  HWMod_SystemManagerEEPROM m_eeprom{m_manager, m_logger};
};

// The count comes from the board; the table is one reply of at most 256
// bytes, so a count of more records than that holds sizes nothing.
TEST_F(SectorTableTest, CountBeyondOneReplyIsRefusedBeforeTheTableIsSized) {
  // Four records of 60 bytes are 240 and fit in 256; five would be 300. The wanted sector is the
  // last, so the good case at the end needs the whole table.
  m_manager.sectors = {Sector("A", 16), Sector("B", 16), Sector("C", 16), Sector("Motherboard", 32)};
  for (uint32_t count : {5u, 0x02000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    m_manager.count = count;
    // Emptied for each count, so that the size check below sees the requests of this Init alone.
    m_manager.asked.clear();
    EXPECT_EQ(m_eeprom.Init("Motherboard"), 0);
    ASSERT_EQ(m_manager.asked.size(), 1u); // the count only, no table
    EXPECT_NE(ReadFile(PathOf("trace.log"))
                  .find("Invalid number of EEPROM sectors (" + std::to_string(count) + "), a reply holds at most 4."),
              std::string::npos);
  }
  m_manager.count = 4;
  EXPECT_EQ(m_eeprom.Init("Motherboard"), 1);
  EXPECT_EQ(m_manager.asked.back().reply_size, 240u);
}

// Addresses are sent as the sector's first address + offset.
TEST_F(SectorTableTest, SectorThatWrapsTheAddressSpaceIsRefused) {
  m_manager.count = 2;
  m_manager.sectors = {Sector("Motherboard", 0x200), Sector("Daughterboard", 0x100)};
  // 0xFFFFFF00 + 0x200 goes past 2^32 by 0x100, while the second sector, 0x100 long, ends exactly
  // at 0xFFFFFFFF.
  m_manager.sectors[0].first_address = 0xFFFFFF00;
  m_manager.sectors[1].first_address = 0xFFFFFF00;
  EXPECT_EQ(m_eeprom.Init("Motherboard"), 0);
  EXPECT_FALSE(m_eeprom.HasSector());
  EXPECT_NE(
      ReadFile(PathOf("trace.log"))
          .find("Invalid EEPROM sector 'Motherboard' (0xFFFFFF00, size 512 B): it reaches past the address space."),
      std::string::npos);
  EXPECT_EQ(m_eeprom.Init("Daughterboard"), 1); // ends at the last address
}

// The size comes from the board and sizes the cache: a sector larger than
// a serial EEPROM holds is refused before anything is allocated.
TEST_F(SectorTableTest, SectorLargerThanAnEepromIsRefused) {
  m_manager.count = 1;
  // The first size is one byte above the limit of 0x01000000, the second close to the largest
  // 32-bit value. The limit itself is accepted at the end.
  for (uint32_t size : {0x01000001u, 0xFFFFF000u}) {
    SCOPED_TRACE(size);
    m_manager.sectors = {Sector("Motherboard", size)};
    EXPECT_EQ(m_eeprom.Init("Motherboard"), 0);
    EXPECT_FALSE(m_eeprom.HasSector());
    EXPECT_NE(ReadFile(PathOf("trace.log"))
                  .find("Invalid EEPROM sector 'Motherboard' (size " + std::to_string(size) +
                        " B), a sector holds at most 16777216 B."),
              std::string::npos);
  }
  m_manager.sectors = {Sector("Motherboard", 0x01000000)};
  EXPECT_EQ(m_eeprom.Init("Motherboard"), 1);
}

TEST_F(SectorTableTest, EmptySectorReadsZeroBytes) {
  m_manager.count = 1;
  m_manager.sectors = {Sector("Daughterboard", 0)};
  // An empty sector is a valid one: transfers of no bytes succeed with 0, and a single byte
  // already lies beyond its end and leaves the buffer as it was.
  ASSERT_EQ(m_eeprom.Init("Daughterboard"), 1);
  unsigned char byte = 0x5A;
  EXPECT_EQ(m_eeprom.Read(0, &byte, 0), 0);
  EXPECT_EQ(m_eeprom.Write(0, &byte, 0), 0);
  EXPECT_EQ(m_eeprom.Read(0, &byte, 1), -1);
  EXPECT_EQ(byte, 0x5A);
}

} // namespace
