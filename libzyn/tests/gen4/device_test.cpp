// The Gen4 device objects over their simulated boards: construction, the
// module-id dispatch, the firmware information and the refusals of a
// firmware the library cannot serve.
#include "Gen4DeviceTest.h"
#include "StubDevice.h"
#include "ZYNDeviceFactory.h"

#include <algorithm>

using namespace zyntest;

namespace {

using Gen4Device = Gen4ProductTest;

TEST_P(Gen4Device, ConstructsWithoutBusTrafficAndEnumeratesEveryMapRow) {
  Build(GetParam());
  // Build records the accesses made by opening the transport, so an unchanged count means the
  // constructor added none.
  EXPECT_EQ(m_board->board().HostAccesses(), m_transport_accesses) << "construction touches no register";
  // State 2 means not enumerated; it turns to 0 only after EnumerateIps succeeds and stays 2 after
  // the failures tested below.
  EXPECT_EQ(m_device->GetEnumerationState(), 2);
  EXPECT_EQ(m_device->GetZYNType(), 4);
  EXPECT_EQ(m_device->GetNofChannels(), 0) << "no firmware information before enumeration";

  ASSERT_EQ(m_device->EnumerateIps(), 0);
  EXPECT_EQ(m_device->GetEnumerationState(), 0);
  const int channels = GetParam() == Product::kZyn43 ? 2 : 4;
  EXPECT_EQ(m_device->GetNofChannels(), channels);
  EXPECT_TRUE(DeviceLogged("[Log Header]"));
  EXPECT_FALSE(DeviceLogged("No driver for firmware module")) << "every module of the map has its driver";
  EXPECT_FALSE(DeviceLogged("Unknown firmware module"));
  // The system manager was synchronised (command 17) on its SPI link.
  EXPECT_NE(std::find(m_board->mcu.commands.begin(), m_board->mcu.commands.end(), 17), m_board->mcu.commands.end());
}

TEST_P(Gen4Device, UnknownModuleIsLoggedAndRefusesTheFirmware) {
  Gen4BoardProfile profile = ProfileOf(GetParam());
  // The fault must be in the profile before Build, which creates the simulated board from it.
  profile.faults.unknown_module = 60;
  Build(profile);
  EXPECT_EQ(m_device->EnumerateIps(), -8);
  EXPECT_TRUE(DeviceLogged("Unknown firmware module detected, type 60, not compatible with this ZYNAPI."));
  EXPECT_EQ(m_device->GetEnumerationState(), 2);
  // OpenInternal reports the failed enumeration as -9, whereas the public Open turns the same
  // failure into 0.
  EXPECT_EQ(m_device->OpenInternal(), -9);
  EXPECT_TRUE(DeviceLogged("Digitizer IP enumeration failed. Unable to set up device"));
  EXPECT_EQ(m_device->Open(), 0);
}

TEST_P(Gen4Device, ModuleOfTheOtherProductIsUnknownToThisOne) {
  Gen4BoardProfile profile = ProfileOf(GetParam());
  // 12 is the ZYN43's EEPROM bus, 34 the ZYN47's first JESD204C link.
  const uint32_t foreign = GetParam() == Product::kZyn43 ? 34 : 12;
  // Added to an otherwise complete map, so this entry alone causes the refusal. It gets the same
  // -8 as a type that neither product knows.
  profile.ips.push_back({foreign, 0, 0xF4000});
  Build(profile);
  EXPECT_EQ(m_device->EnumerateIps(), -8);
  EXPECT_TRUE(DeviceLogged("Unknown firmware module detected, type " + std::to_string(foreign)));
}

TEST_P(Gen4Device, EveryEntryIsTriedAndTheLastFailureIsReturned) {
  Build(GetParam());
  using Entry = ZYNGen4::BaseAddress;
  // An acquisition IP at an address that holds no IP (version 0.0, refused
  // with -9), then an unknown module (-8), then a good transport entry.
  const std::vector<Entry> refused_then_unknown = {{0xF8000, 16}, {0xF0000, 61}, {0x200000, 4}};
  // The results are -9, -8 and success in turn: the good last entry does not clear the failure,
  // and the later -8 replaces the -9.
  EXPECT_EQ(m_device->EnumerateIps(refused_then_unknown), -8);
  // The same two failures in reverse order now return -9, so position decides and not severity.
  const std::vector<Entry> unknown_then_refused = {{0xF0000, 61}, {0xF8000, 16}};
  EXPECT_EQ(m_device->EnumerateIps(unknown_then_refused), -9);
  EXPECT_TRUE(DeviceLogged("type 61"));
  EXPECT_EQ(m_device->EnumerateIps(std::vector<Entry>{{0, 2}, {0, 17}}), 0) << "the map itself and id 17 pass";
}

TEST_P(Gen4Device, IpOfAWrongVersionFailsItsEntry) {
  Gen4BoardProfile profile = ProfileOf(GetParam());
  profile.faults.wrong_version_module = 23; // the firmware information
  Build(profile);
  // The -9 of the module's own version check comes through unchanged, unlike the product entry
  // below.
  EXPECT_EQ(m_device->EnumerateIps(), -9);
  EXPECT_TRUE(DeviceLogged("FirmwareInfo version is too high to be supported by this API. Version: 9.0."));
  EXPECT_EQ(m_device->GetEnumerationState(), 2);
  // A board I/O IP of the wrong version is a product entry: refused as unknown.
  profile.faults.wrong_version_module = 9;
  // Build runs again because the fault is part of the board; the device and log checked next
  // belong to the new one.
  Build(profile);
  // The failed version check is logged first, but the product step then counts the module as not
  // handled, so the result is -8 and not -9.
  EXPECT_EQ(m_device->EnumerateIps(), -8);
  EXPECT_TRUE(DeviceLogged("Module version check failed."));
  EXPECT_TRUE(DeviceLogged("Unknown firmware module detected, type 9"));
}

TEST_P(Gen4Device, FirmwareInformationFailuresAreEachLogged) {
  Build(GetParam());
  // Channel count beyond the eight the library serves.
  m_board->board().Poke(m_board->profile().firmware_info_base + 40, 0x0909);
  EXPECT_NE(m_device->EnumerateIps(), 0);
  EXPECT_TRUE(DeviceLogged("Failed to validate the number of channels in firmware."));
  // The messages that follow show that a failed step does not stop the later ones; the summary
  // message comes in addition to them.
  EXPECT_TRUE(DeviceLogged("Failed to read the number of parallel samples (DBT1)."));
  EXPECT_TRUE(DeviceLogged("Failed to read the number of parallel samples (DBT2)."));
  EXPECT_TRUE(DeviceLogged("Failed to read firmware information."));
  EXPECT_EQ(m_device->GetEnumerationState(), 2);
}

TEST_P(Gen4Device, DestroyingAnUnopenedDeviceReleasesItsTransport) {
  Build(GetParam());
  // Destroys the device while the simulated board lives on, so the board can be opened once more.
  m_device.reset();
  // The node is closed: a new transport on it opens again.
  std::unique_ptr<PCIe_linux> again(m_board->OpenTransport());
  uint32_t value = 0;
  // A successful register read shows that the second transport really works and was not merely
  // created.
  EXPECT_EQ(again->ReadRegister(m_board->profile().firmware_info_base + 4, &value), 1);
}

TEST_P(Gen4Device, ControlUnitOpensAndSetsUpTheBoardOfItsProductId) {
  // Declared before the control unit so that the device is on the bus when it is listed, and still
  // there when the unit is deleted at the end.
  Gen4Board board(m_driver.get(), ProfileOf(GetParam()));
  void* cu = CreateZYNControlUnit();
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(ZYNControlUnit_ListDevices(cu, &list, &count), 1);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].product_id, GetParam() == Product::kZyn43 ? 49u : 51u);
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(cu, 0), 1);
  // GetZYN counts devices from 1, while OpenDeviceInterface and SetupDevice take the index from 0,
  // so 1 here and 0 there mean the same board.
  auto* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, 1));
  ASSERT_NE(device, nullptr);
  // Confirms the dynamic type that the static_cast in the next check relies on.
  EXPECT_NE(dynamic_cast<ZYNGen4*>(device), nullptr);
  EXPECT_EQ(static_cast<ZYNGen4*>(device)->GetEnumerationState(), 0) << "enumerated right after construction";
  EXPECT_EQ(ZYNControlUnit_SetupDevice(cu, 0), 1);
  DeleteZYNControlUnit(cu);
}

// Runs each test of the suite once per product and puts the product's name into the test name in
// place of an index.
INSTANTIATE_TEST_SUITE_P(Products, Gen4Device, ::testing::Values(Product::kZyn43, Product::kZyn47),
                         [](const ::testing::TestParamInfo<Product>& info) { return std::string(Name(info.param)); });

TEST(Gen4Factory, ProductIdsBuildTheirDeviceClasses) {
  ScopedSimClock clock;
  struct Case {
    unsigned pid;
    int family;
  } cases[] = {{49, 4}, {51, 4}};
  for (const Case& c : cases) {
    ZYN* device = zyn::CreateDeviceOfClass(c.pid, new StubTransport(c.pid));
    ASSERT_NE(device, nullptr) << c.pid;
    // Starts at 0 so that the family 4 expected below must have been written by the call.
    unsigned family = 0;
    EXPECT_EQ(device->GetProductFamily(&family), 1);
    EXPECT_EQ(int(family), c.family);
    EXPECT_EQ(device->GetProductID(), int(c.pid));
    delete device;
  }
  // 50 lies between the two known ids but has no device class. The factory returns null, and the
  // null transport leaves nothing to release.
  EXPECT_EQ(zyn::CreateDeviceOfClass(50, nullptr), nullptr);
}

} // namespace
