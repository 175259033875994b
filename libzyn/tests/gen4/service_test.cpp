// The classic service operations of the Gen4 devices on their simulated
// boards: identification, EEPROM and registers, software trigger, blink,
// user registers, the obsolete clock operations and the debug commands.
#include "Gen4DeviceTest.h"
#include "Gen4JesdModels.h"
#include "ZYNConstants.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zyntest;

namespace {

class Gen4Service : public Gen4ProductTest {
protected:
  void SetUp() override {
    Gen4ProductTest::SetUp();
    Build(GetParam());
    ASSERT_EQ(m_device->Open(), 1) << ErrorLines();
    ForgetDeviceLog();
  }
  bool Zyn43() const { return GetParam() == Product::kZyn43; }
  // The main board's EEPROM byte as the board holds it.
  uint8_t MainboardByte(uint32_t address) {
    return Zyn43() ? m_board->eeprom->memory[address] : m_board->mcu.eeprom[address];
  }
};

TEST_P(Gen4Service, IdentificationAndTransportQueries) {
  EXPECT_EQ(m_device->GetZYNType(), 4);
  EXPECT_EQ(m_device->GetNofFPGAs(), 1);
  EXPECT_EQ(m_device->GetSystemManagerType(), 3);
  EXPECT_EQ(m_device->GetProductID(), Zyn43() ? 49 : 51);
  EXPECT_EQ(m_device->GetProductFamily(nullptr), 0);
  unsigned family = 0;
  EXPECT_EQ(m_device->GetProductFamily(&family), 1);
  EXPECT_EQ(family, 4u);
  EXPECT_EQ(m_device->IsPCIeDevice(), 1);
  EXPECT_EQ(m_device->IsUSBDevice() | m_device->IsUSB3Device() | m_device->IsEthernetDevice() |
                m_device->IsVirtualDevice() | m_device->IsMTCADevice() | m_device->IsPCIeLiteDevice(),
            0);
  EXPECT_EQ(m_device->GetPCIeAddress(), int(3 << 16 | 4));
  EXPECT_EQ(m_device->GetUSBAddress(), int(3 << 16 | 4));
  EXPECT_STREQ(m_device->GetBoardSerialNumber(), Zyn43() ? "SPD-12345" : "SPD-47001");
  EXPECT_STREQ(m_device->GetBoardProductName(), Zyn43() ? "ZYN43" : "ZYN47-MB");
  EXPECT_STREQ(m_device->GetCardOption(), "-FWDAQ");
  std::string text;
  ASSERT_EQ(m_device->GetProductName(text), 0);
  EXPECT_EQ(text, Zyn43() ? "ZYN43" : "ZYN47");
  ASSERT_EQ(m_device->GetProductOptions(text), 0);
  EXPECT_EQ(text, Zyn43() ? "-FWDAQ" : "-DB-FWDAQ") << "daughter-board options first, no separator";
  int* revision = m_device->GetRevision();
  EXPECT_EQ(unsigned(revision[0]), 0x1A2B3C4Du);
  EXPECT_EQ(revision[1] | revision[2] | revision[4], 0);
  int ratio = 0;
  ASSERT_EQ(m_device->GetSubsampleGridRatio(ratio), 0);
  EXPECT_EQ(ratio, 16);
  EXPECT_FALSE(m_device->IsStreaming());
  EXPECT_TRUE(m_device->IsEepromLocked());
}

TEST_P(Gen4Service, SerialNumberTextBelongsToItsDevice) {
  // A second board of the same product with a serial number of the full
  // 16-character field.
  Gen4BoardProfile other = ProfileOf(GetParam());
  other.board = other.board.At(5, 6);
  other.serial_number = "ABCDEFGHIJKLMNOP";
  auto second_board = std::make_unique<Gen4Board>(m_driver.get(), other);
  std::unique_ptr<ZYNGen4> second;
  if (Zyn43())
    second.reset(new ZYN43(second_board->OpenTransport()));
  else
    second.reset(new ZYN47(second_board->OpenTransport()));
  ASSERT_EQ(second->Open(), 1);
  const char* first_text = m_device->GetBoardSerialNumber();
  const char* second_text = second->GetBoardSerialNumber();
  EXPECT_STREQ(second_text, "ABCDEFGHIJKLMNO") << "at most 15 characters";
  EXPECT_STREQ(first_text, Zyn43() ? "SPD-12345" : "SPD-47001") << "the other device's call left it alone";
  EXPECT_NE(first_text, second_text);
  second.reset();
}

TEST_P(Gen4Service, EepromBytesBelowTheGuardedEndNeedTheGuardWord) {
  EXPECT_EQ(m_device->ReadEEPROM(0x0010), MainboardByte(0x0010));
  EXPECT_EQ(m_device->ReadEEPROM(0x0010, 7), MainboardByte(0x0010));
  EXPECT_EQ(m_device->WriteEEPROM(0x0100, 0x5A, 0), 0);
  EXPECT_TRUE(DeviceLogged("EEPROM access at address 0x00000100 not allowed without access code."));
  EXPECT_NE(MainboardByte(0x0100), 0x5A);
  EXPECT_EQ(m_device->WriteEEPROM(0x0100, 0x15A, zyn::kEepromWriteGuard), 1);
  EXPECT_EQ(MainboardByte(0x0100), 0x5A) << "the byte of the value";
  EXPECT_EQ(m_device->WriteEEPROM(0x0101, 0x33, zyn::kEepromWriteGuard, 9), 1);
  EXPECT_EQ(MainboardByte(0x0101), 0x33);
}

TEST_F(Gen4DeviceTest, Zyn43RefusesTheUnguardedByteBeyondItsSixteenAddressBits) {
  Build(Product::kZyn43);
  ASSERT_EQ(m_device->Open(), 1);
  const uint8_t bottom = m_board->eeprom->memory[0];
  // The part sees only the low 16 address bits: 0x10000 would land on 0.
  EXPECT_EQ(m_device->WriteEEPROM(0x10000, 0xA5, 0), 0);
  EXPECT_EQ(m_board->eeprom->memory[0], bottom);
  EXPECT_EQ(m_device->ReadEEPROM(0x10000), int(0xFFFFFFFFu));
}

TEST_P(Gen4Service, RegistersSoftwareTriggerAndUserLogic) {
  EXPECT_EQ(m_device->ReadRegister(0x48004u), 0);
  EXPECT_TRUE(DeviceLogged("This function is not supported by the device."));
  unsigned value = 0;
  EXPECT_EQ(m_device->ReadRegister(0x48004u, value), 1);
  EXPECT_EQ(value, 1u << 16 | 4);

  // The open enumerated the trigger-control core after the product set-up.
  m_board->board().ClearWriteLog();
  EXPECT_EQ(m_device->SWTrig(), 0);
  const auto log = m_board->board().WriteLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::pair<uint32_t, uint32_t>& w) {
    return w.first >= 0x50000 && w.first < 0x54000;
  })) << "the event reaches the trigger-control IP";

  // Target 1 is the area of module 32, target 2 that of module 5.
  m_board->board().Poke(0x64000 + 4 * 6, 0xF0F0);
  unsigned read_back = 0;
  EXPECT_EQ(m_device->WriteUserRegister(1, 6, 0xFF00, 0x00AA, &read_back), 0);
  EXPECT_EQ(read_back, 0xF0AAu) << "bits set in the mask keep their value";
  EXPECT_EQ(m_device->WriteUserRegister(2, 4, 0, 0x1234, nullptr), 0);
  EXPECT_EQ(m_board->board().Peek(0x68000 + 16), 0x1234u);
  EXPECT_EQ(m_device->ReadUserRegister(2, 4, &value), 0);
  EXPECT_EQ(value, 0x1234u);
  const auto accesses = m_board->board().HostAccesses();
  EXPECT_EQ(m_device->WriteUserRegister(3, 4, 0, 1, nullptr), -1);
  EXPECT_TRUE(DeviceLogged("Invalid user logic id '3', expected '1' or '2'."));
  EXPECT_EQ(m_device->ReadUserRegister(0, 4, &value), -1);
  EXPECT_EQ(m_device->ReadUserRegister(1, 4, nullptr), -1);
  EXPECT_TRUE(DeviceLogged("Invalid reference to memory, read result pointer is NULL."));
  EXPECT_EQ(m_board->board().HostAccesses(), accesses);
}

TEST_P(Gen4Service, BlinkHoldsTheLedForFiveSecondsOnTheLibraryClock) {
  std::vector<uint16_t> sent;
  m_board->mcu.commands.clear();
  const uint64_t waited = m_clock->WaitedNs();
  EXPECT_EQ(m_device->Blink(), 0);
  EXPECT_GE(m_clock->WaitedNs() - waited, 5000000000ull);
  EXPECT_LT(m_clock->WaitedNs() - waited, 5100000000ull);
  EXPECT_EQ(std::count(m_board->mcu.commands.begin(), m_board->mcu.commands.end(), 1539), 2);

  m_board->system_manager_spi->stalled = true;
  EXPECT_EQ(m_device->Blink(), -9);
  EXPECT_TRUE(DeviceLogged("Blink operation failed, status -1."));
}

TEST_P(Gen4Service, ObsoleteClockOperationsPointToTheParameterInterface) {
  double rate = 0;
  struct Case {
    std::function<int()> call;
    const char* first;
    const char* second;
  } cases[] = {
      {[&] { return m_device->SetClockSource(1); }, "SetClockSource is obsolete for ZYN4 series digitizers.",
       "ZYN_PARAMETER_ID_CLOCK_SYSTEM"},
      {[&] { return m_device->SetExternalReferenceFrequency(10e6f); },
       "SetExternalReferenceFrequency is obsolete for ZYN4 series digitizers.", "ZYN_PARAMETER_ID_CLOCK_SYSTEM"},
      {[&] { return m_device->SetTargetSampleRate(0, 1e9); },
       "SetTargetSampleRate is obsolete for ZYN4 series digitizers.", "ZYN_PARAMETER_ID_CLOCK_SYSTEM"},
      {[&] { return m_device->GetSampleRate(0, &rate); }, "GetSampleRate is obsolete for ZYN4 series digitizers.",
       "Use the parameter interface with ZYN_PARAMETER_ID_CONSTANT to read sample rate instead."},
  };
  for (const Case& c : cases) {
    ForgetDeviceLog();
    EXPECT_EQ(c.call(), -8) << c.first;
    EXPECT_TRUE(DeviceLogged(c.first));
    EXPECT_TRUE(DeviceLogged(c.second)) << c.first;
  }
}

TEST_P(Gen4Service, DramFifoRangeAndClassicTriggerChannels) {
  EXPECT_EQ(m_device->SetDramFifoRange(0, 0x3FFFFFF), 0);
  EXPECT_TRUE(DeviceLogged("DRAM FIFO range set to [0x0, 0x3FFFFFF]"));
  EXPECT_EQ(m_device->ResetWriteCountMax(), 1);
  const int channels = Zyn43() ? 2 : 4;
  EXPECT_EQ(m_device->ValidateTriggerParameters(channels, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING), -1);
  EXPECT_TRUE(DeviceLogged("Invalid channel '" + std::to_string(channels) + "', supported range is [0, " +
                           std::to_string(channels - 1) + "]."));
  // A level source makes the level trigger the channel's trigger; another
  // source gives it back to the trigger control.
  ZYNEventSource source = ZYN_EVENT_SOURCE_SOFTWARE;
  ZYNEdge edge = ZYN_EDGE_FALLING;
  ASSERT_EQ(m_device->SetTriggerParameters(0, ZYN_EVENT_SOURCE_LEVEL_CHANNEL1, ZYN_EDGE_RISING), 0) << ErrorLines();
  ASSERT_EQ(m_device->GetTriggerParameters(0, source, edge), 0);
  EXPECT_EQ(source, ZYN_EVENT_SOURCE_LEVEL_CHANNEL1);
  EXPECT_EQ(edge, ZYN_EDGE_RISING);
  ASSERT_EQ(m_device->SetTriggerParameters(0, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING), 0);
  ASSERT_EQ(m_device->GetTriggerParameters(0, source, edge), 0);
  EXPECT_EQ(source, ZYN_EVENT_SOURCE_SOFTWARE);
  EXPECT_EQ(edge, ZYN_EDGE_RISING);
}

TEST_P(Gen4Service, DebugCommandsOfTheGen4Base) {
  auto debug = [&](unsigned command, unsigned p1 = 0, unsigned p2 = 0, unsigned* r1 = nullptr) {
    return m_device->DebugCmd(command, p1, p2, 0, 0.0f, r1, nullptr, nullptr);
  };
  const uint32_t xdma_control = 0x20000 + 0xB0;
  EXPECT_EQ(debug(0, 1), 1);
  EXPECT_EQ(m_board->board().Peek(xdma_control) & 2, 2u);
  EXPECT_EQ(debug(0, 0), 1);
  EXPECT_EQ(debug(1), 1);
  unsigned errors = 7;
  EXPECT_EQ(debug(3, 0, 0, &errors), 1);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(debug(3), 1) << "r1 may be null";
  EXPECT_EQ(debug(11, 1), 1);
  errors = 7;
  EXPECT_EQ(debug(15, 0, 0, &errors), 1);
  EXPECT_EQ(errors, 0u) << "the sample sorter reports no error";
  EXPECT_EQ(debug(36), 0) << "the averaging IP logs its registers";
  EXPECT_EQ(debug(4, 1), 1);
  EXPECT_EQ(debug(9), 1);
  EXPECT_EQ(debug(16, 0x12345), 1);
  EXPECT_EQ(debug(0x2001), 1);
  EXPECT_EQ(debug(0x2003), 1);
  EXPECT_EQ(debug(0x7777), 0);
  // The cache-only byte write changes what the parse sees, not the part.
  const uint8_t stored = MainboardByte(20);
  EXPECT_EQ(debug(0x2000, 20, 0x1A5), 1);
  EXPECT_EQ(m_device->ReadEEPROM(20), 0xA5);
  EXPECT_EQ(MainboardByte(20), stored);

  // The lock: only the guard word changes it, and the command reports 0.
  EXPECT_EQ(debug(0x2002, 0x1234, 0), 0);
  EXPECT_TRUE(m_device->IsEepromLocked());
  EXPECT_EQ(debug(0x2002, zyn::kEepromWriteGuard, 0), 0);
  EXPECT_FALSE(m_device->IsEepromLocked());
  EXPECT_EQ(debug(0x2002, zyn::kEepromWriteGuard, 1), 0);
  EXPECT_TRUE(m_device->IsEepromLocked());
}

TEST_P(Gen4Service, ProductEepromAreasFollowTheLock) {
  std::vector<uint8_t> data(16, 0x42), back(16, 0);
  EXPECT_EQ(m_device->WriteEeprom(ZYN_EEPROM_MOTHERBOARD, 0x100, data.data(), data.size()), -8) << "locked";
  EXPECT_EQ(m_device->DebugCmd(0x2002, zyn::kEepromWriteGuard, 0, 0, 0, nullptr, nullptr, nullptr), 0);
  const ZYNEeprom guarded = Zyn43() ? ZYN_EEPROM_MOTHERBOARD : ZYN_EEPROM_DAUGHTERBOARD;
  EXPECT_EQ(m_device->WriteEeprom(guarded, 0xBFF8, data.data(), data.size()), -1);
  EXPECT_TRUE(DeviceLogged("Invalid EEPROM access, writing 16 bytes at 0x0000BFF8 would write into the user's area "
                           "(starting at 0x0000C000)."));
  EXPECT_GT(m_device->WriteEeprom(guarded, 0xBFF0, data.data(), data.size()), 0) << ErrorLines();
  EXPECT_GT(m_device->ReadEeprom(guarded, 0xBFF0, back.data(), back.size()), 0);
  EXPECT_EQ(back, data);
  std::vector<uint8_t> user(4, 0x77);
  EXPECT_GT(m_device->WriteEeprom(ZYN_EEPROM_USER, 0x10, user.data(), user.size()), 0);
  std::vector<uint8_t> user_back(4, 0);
  EXPECT_GT(m_device->ReadEeprom(ZYN_EEPROM_USER, 0x10, user_back.data(), user_back.size()), 0);
  EXPECT_EQ(user_back, user);
  if (Zyn43())
    EXPECT_EQ(m_board->eeprom->memory[0xC010], 0x77);
  else
    EXPECT_EQ(m_board->mcu.eeprom[0x10000 + 0xC010], 0x77);
  EXPECT_EQ(m_device->ReadEeprom(ZYN_EEPROM_INVALID, 0, back.data(), back.size()), -1);
  EXPECT_TRUE(DeviceLogged("Invalid EEPROM target 'ZYN_EEPROM_INVALID'."));
  // The ZYN43 has no daughter board; the ZYN47's main board holds no user area.
  if (Zyn43()) {
    EXPECT_EQ(m_device->WriteEeprom(ZYN_EEPROM_DAUGHTERBOARD, 0x100, data.data(), data.size()), -1);
    EXPECT_EQ(m_device->ReadEeprom(ZYN_EEPROM_DAUGHTERBOARD, 0x100, back.data(), back.size()), -1);
    EXPECT_TRUE(DeviceLogged("Invalid EEPROM target 'ZYN_EEPROM_DAUGHTERBOARD'."));
  } else {
    EXPECT_GT(m_device->WriteEeprom(ZYN_EEPROM_MOTHERBOARD, 0xBFF8, data.data(), data.size()), 0) << ErrorLines();
    EXPECT_EQ(m_board->mcu.eeprom[0xBFF8], 0x42);
  }
}

TEST_P(Gen4Service, EyeScanFolderIsReadOnlyUpToItsBound) {
  unsigned parameters[4] = {8, 8, 3, 1};
  // A text without a terminator within the bound is refused; the command
  // reads no byte beyond it.
  std::vector<char> endless(4097, 'a');
  EXPECT_EQ(m_device->DebugCmd(0x10009, 0, 0, 0, 0, reinterpret_cast<unsigned*>(endless.data()), parameters, nullptr),
            0);
  EXPECT_TRUE(DeviceLogged("Invalid eye scan result folder (empty or longer than 4096 characters)."));
  EXPECT_EQ(m_device->DebugCmd(0x10009, 0, 0, 0, 0, nullptr, parameters, nullptr), 0);
  char empty[4] = {};
  EXPECT_EQ(m_device->DebugCmd(0x10009, 0, 0, 0, 0, reinterpret_cast<unsigned*>(empty), parameters, nullptr), 0);
  char folder[8] = "scans";
  EXPECT_EQ(
      m_device->DebugCmd(0x10009, Zyn43() ? 1 : 2, 0, 0, 0, reinterpret_cast<unsigned*>(folder), parameters, nullptr),
      0)
      << "no such PHY";
}

TEST_P(Gen4Service, InputDelayDebugCommands) {
  unsigned tap = 0;
  EXPECT_EQ(m_device->DebugCmd(0x10003, 0, 0, 0, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(m_device->DebugCmd(0x10004, 2, 20, 0, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(m_device->DebugCmd(0x10005, 2, 0, 0, 0, &tap, nullptr, nullptr), 1);
  EXPECT_EQ(tap, 20u);
  EXPECT_EQ(m_device->DebugCmd(0x10004, 2, 600, 0, 0, nullptr, nullptr, nullptr), 0);
}

TEST_P(Gen4Service, DcOffsetDacNeedsTheChannelsAfeAndTheSetUpDac) {
  unsigned code = 0;
  int width = 0;
  const int beyond = Zyn43() ? 2 : 4;
  EXPECT_EQ(m_device->GetDcOffsetDacBitWidth(beyond, width), -9);
  EXPECT_TRUE(DeviceLogged("Failed to retrieve AFE channel for channel " + std::to_string(beyond) + "."));
  EXPECT_EQ(m_device->SetDcOffsetDac(beyond, 0x8000), -9);
  EXPECT_EQ(m_device->GetDcOffsetDac(beyond, code), -9);
  // The open's product set-up set the DAC up: the last channel's code goes
  // to its AFE's output and reads back.
  const int last = beyond - 1;
  EXPECT_EQ(m_device->SetDcOffsetDac(last, 0x8123), 0);
  EXPECT_EQ(m_device->GetDcOffsetDac(last, code), 0);
  EXPECT_EQ(code, 0x8123u);
  EXPECT_EQ(m_board->chips->dac().regs[8 + last], 0x8123u) << "channel c sits on AFE c";
  EXPECT_EQ(m_device->GetDcOffsetDacBitWidth(last, width), 0);
  EXPECT_EQ(width, 16);
}

INSTANTIATE_TEST_SUITE_P(Products, Gen4Service, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

using Gen4ServiceExported = Gen4ControlUnitTest;

// A size without its buffer, on either side and in both forms, is refused
// before any frame reaches the system manager.
TEST_P(Gen4ServiceExported, SystemManagerTransactionsRefuseASizeWithoutItsBuffer) {
  Find(ProfileOf(GetParam()));
  constexpr unsigned short kCommand = 0x700;
  uint8_t request[4] = {1, 2, 3, 4};
  ASSERT_EQ(ZYN_SmTransaction(m_cu, 1, kCommand, request, sizeof request, nullptr, 0), 0);
  const size_t frames = m_board->mcu.frame_lengths.size();
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, kCommand, nullptr, 4, nullptr, 0), -1);
  EXPECT_EQ(ZYN_SmTransactionImmediate(m_cu, 1, kCommand, nullptr, 4, nullptr, 0), -1);
  EXPECT_EQ(ZYN_SmTransaction(m_cu, 1, kCommand, request, sizeof request, nullptr, 4), -1);
  EXPECT_EQ(ZYN_SmTransactionImmediate(m_cu, 1, kCommand, nullptr, 0, nullptr, 4), -1);
  EXPECT_EQ(m_board->mcu.frame_lengths.size(), frames);
  EXPECT_EQ(ZYN_SmTransactionImmediate(m_cu, 1, kCommand, request, sizeof request, nullptr, 0), 0);
  EXPECT_EQ(m_board->mcu.frame_lengths.back(), 6 + sizeof request);
}

INSTANTIATE_TEST_SUITE_P(Products, Gen4ServiceExported, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

TEST_F(Gen4DeviceTest, Zyn43FrequencyDebugCommandHandsOutWholeMegahertz) {
  Build(Product::kZyn43);
  ASSERT_EQ(m_device->Open(), 1);
  unsigned mhz = 0;
  EXPECT_EQ(m_device->DebugCmd(0xF0000, 7, 0, 0, 0, &mhz, nullptr, nullptr), 1);
  EXPECT_EQ(mhz, 10u);
  EXPECT_EQ(m_device->DebugCmd(0xF0000, 9, 0, 0, 0, &mhz, nullptr, nullptr), 1);
  EXPECT_EQ(mhz, 0u) << "an unknown source estimates 0";
  EXPECT_EQ(m_device->DebugCmd(0x10010, 8, 0, 0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(m_device->DebugCmd(0x10010, 7, 0, 0, 0, nullptr, nullptr, nullptr), 1);
}

// The names of a folder's entries.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Gen4DeviceTest, Zyn43EyeScanWritesItsResultsInsideTheGivenFolder) {
  Build(Product::kZyn43);
  const uint32_t phy = 0x88000; // module 11 of the board's map
  m_board->board().Poke(phy + 0x0C, 1);
  JesdPhyModel model(m_board->board(), phy, 1, 1);
  ASSERT_EQ(m_device->Open(), 1);
  const std::string folder = PathOf("scans");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::vector<std::string> around = Entries(PathOf(""));
  std::vector<char> text(folder.begin(), folder.end());
  text.push_back('\0');
  unsigned parameters[4] = {16, 64, 0, 1800};
  EXPECT_EQ(m_device->DebugCmd(0x10009, 0, 0, 0, 0, reinterpret_cast<unsigned*>(text.data()), parameters, nullptr), 1)
      << ErrorLines();
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"adc1_gth0_results.dmp"}));
  EXPECT_EQ(Entries(PathOf("")), around) << "nothing is created beside the folder";
}

TEST_F(Gen4DeviceTest, Zyn47DaughterboardBytesAndItsDebugCommands) {
  Build(Product::kZyn47);
  ASSERT_EQ(m_device->Open(), 1);
  ZYN47& device = zyn47();
  EXPECT_EQ(device.ReadEEPROMDB(0x10), m_board->mcu.eeprom[0x10000 + 0x10]);
  EXPECT_EQ(device.WriteEEPROMDB(0x7FFF, 0x11, 0), 0);
  EXPECT_TRUE(DeviceLogged("EEPROM access at address 0x00007FFF not allowed without access code."));
  EXPECT_EQ(device.WriteEEPROMDB(0x8000, 0x11, 0), 1);
  EXPECT_EQ(m_board->mcu.eeprom[0x18000], 0x11);
  // Reading the daughter board is not locked; writing it is.
  uint8_t byte = 0;
  EXPECT_GT(device.ReadEeprom(ZYN_EEPROM_DAUGHTERBOARD, 0x10, &byte, 1), 0);
  EXPECT_EQ(device.WriteEeprom(ZYN_EEPROM_DAUGHTERBOARD, 0x10, &byte, 1), -8);
  EXPECT_EQ(device.DebugCmd(0x10017, 161, 1, 0, 0, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(device.DebugCmd(0x10017, 160, 1, 0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(device.DebugCmd(0x1000C, 2000, 0, 0, 0, nullptr, nullptr, nullptr), 0) << "no SSC on this board";
  EXPECT_EQ(device.DebugCmd(0x12000, 0x10, 0x99, 0, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(device.ReadEEPROMDB(0x10), 0x99);
}

} // namespace
