// Listing and factory through the exported control-unit functions, with the
// fake PCIe driver, the fake USB bus and the virtual marker file.
#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "TransportDevice.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNControlUnit.h"

#include <glob.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace zyntest;

namespace {

class ListingTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, 0x10000, Dir().c_str());
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    TempDirTest::TearDown();
  }
  std::string ControlUnitLog() { return ReadFile(PathOf("krv_zyncontrolunit_trace.log")); }
  std::vector<ZYNInfoListEntry> List() {
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 99;
    EXPECT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
    return std::vector<ZYNInfoListEntry>(list, list + count);
  }
  static ZYNInfoListEntry Record(unsigned type, unsigned pid, unsigned vendor, unsigned w1, unsigned w2,
                                 const char* node = "") {
    ZYNInfoListEntry r;
    std::memset(&r, 0, sizeof r);
    r.interface_type = type;
    r.product_id = pid;
    r.vendor_id = vendor;
    r.address_word1 = w1;
    r.address_word2 = w2;
    std::snprintf(r.device_node, sizeof r.device_node, "%s", node);
    return r;
  }
  ZYN* Device(int n) { return static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, n)); }

  ScopedSimClock m_clock;
  ScopedFakePCIeDriver m_pcie;
  ScopedFakeUsb m_usb;
  void* m_cu = nullptr;
};

TEST_F(ListingTest, NothingFoundOnAMachineWithoutBoards) {
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
  EXPECT_NE(ControlUnitLog().find("Failed to open info entry 0, info array was empty."), std::string::npos);
}

TEST_F(ListingTest, ListingCarriesOnWhenLibusbCannotInitialise) {
  DeleteZYNControlUnit(m_cu);
  m_usb->init_fails = true;
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  m_cu = CreateZYNControlUnit();
  auto list = List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].interface_type, 1u);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  DeleteZYNControlUnit(m_cu); // the fake aborts on libusb_exit of a context that was never made
  m_cu = nullptr;
  EXPECT_EQ(m_usb->Contexts(), 0);
}

TEST_F(ListingTest, TransportsAreScannedInTheirOrder) {
  WriteFile("virtual_krv_device.txt", "");
  m_pcie->AddBoard(35, 3, 4);
  m_usb->Add<FakeUsb3Bridge>(zyn::kUsbVendorId, 49, 2, 6);
  m_usb->Add<FakeUsb2Board>(zyn::kUsbVendorId, 0x0005, 1, 3);
  m_usb->Add<FakeUsbDevice>(zyn::kUsbVendorId, 50, 1, 7); // the configuration manager
  DeleteZYNControlUnit(m_cu);                             // the USB 2.0 adapter lists the bus at construction
  m_cu = CreateZYNControlUnit();
  std::vector<unsigned> types;
  for (const ZYNInfoListEntry& r : List())
    types.push_back(r.interface_type);
  EXPECT_EQ(types, (std::vector<unsigned>{6, 0, 1, 2, 8}));
}

TEST_F(ListingTest, UnreadableLibusbListEndsTheListingWithNothingHandedOut) {
  WriteFile("virtual_krv_device.txt", "");
  m_pcie->AddBoard(35, 3, 4);
  m_usb->list_fails = true;
  ZYNInfoListEntry* list = nullptr;
  unsigned count = 99;
  EXPECT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceError(m_cu), 0x100u);
  EXPECT_NE(ControlUnitLog().find("ListDevices could not list devices (-"), std::string::npos);
}

TEST_F(ListingTest, PcieBoardIsListedWithItsExactRecord) {
  BoardProfile profile = profiles::Zyn5Pcie();
  profile.vendor_id = 0x10EE;
  m_pcie->AddBoard(profile);
  auto list = List();
  ASSERT_EQ(list.size(), 1u);
  ZYNInfoListEntry expected = Record(1, 35, 0x10EE, 3, 4, "/dev/zyn_pcie_0");
  EXPECT_EQ(std::memcmp(&list[0], &expected, sizeof expected), 0);
  EXPECT_EQ(m_pcie->OpenDescriptors(), 0u); // the node is closed after the listing
}

TEST_F(ListingTest, DriverOfAnotherVersionIsRefused) {
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  for (unsigned minor : {21u, 23u}) {
    m_pcie->SetVersion(1, minor);
    EXPECT_TRUE(List().empty());
    EXPECT_NE(ControlUnitLog().find("The currently loaded PCIe driver version is 1." + std::to_string(minor) +
                                    " but this version of ZYNAPI requires driver version 1.22.\nThe PCIe driver "
                                    "needs to be updated to a matching version."),
              std::string::npos);
  }
  m_pcie->SetVersion(1, 22);
  EXPECT_EQ(List().size(), 1u);
}

TEST_F(ListingTest, PcieBoardOpensWithItsTransport) {
  ScopedTransportDeviceClass device_class;
  auto& node = m_pcie->AddBoard(profiles::Zyn5Pcie());
  List();
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  ASSERT_NE(Device(1), nullptr);
  HWIF* hwif = Device(1)->GetHWIF();
  EXPECT_EQ(hwif->IsPCIeDevice(), 1);
  EXPECT_EQ(node.mode, 2); // opened

  // Registers through the exported operations.
  node.board.Poke(0x2000, 0xAB00);
  EXPECT_EQ(ZYN_WriteRegister(m_cu, 1, 0x2000, 0xFF00, 0x12), 1);
  EXPECT_EQ(ZYN_ReadRegister(m_cu, 1, 0x2000), 0xAB12);
  // Configuration space, command and status packets.
  node.board.ConfigSpace()[0] = 0x003510EE;
  unsigned header[16] = {};
  EXPECT_EQ(hwif->ReadPCIConfigurationSpaceHeader(hwif->Address(), header), 1);
  EXPECT_EQ(header[0], 0x003510EEu);
  unsigned char packet[8] = {8, 0x0E, 0, 1, 2, 3, 4, 5};
  EXPECT_EQ(hwif->SendCommand(packet), 1);
  unsigned status = 9;
  EXPECT_EQ(hwif->ReceiveStatusFinish(&status), 1);
  EXPECT_EQ(status, 0u); // the board knows no such command
  EXPECT_EQ(node.board.Commands().back()[0], 0x01000E08u);

  // DMA buffers, a completed and an aborted transfer.
  hwif->SetXdmaBaseAddress(0x100000);
  ASSERT_EQ(hwif->SetupDMA(), 1);
  EXPECT_EQ(node.buffers.size(), 8u);
  EXPECT_TRUE(node.buffers[7].mapped);
  ASSERT_EQ(hwif->ReceiveDataInit(0x20000, 2), 1);
  m_pcie->CompleteTransfers(0, 1);
  unsigned char* data = nullptr;
  EXPECT_EQ(hwif->ReceiveDataFinish(0x20000, &data), 1);
  EXPECT_EQ(data, node.buffers[0].memory.data());
  EXPECT_EQ(hwif->ReceiveDataAbort(), 1);
  EXPECT_TRUE(node.pending.empty());

  // Peer-to-peer markers per channel.
  unsigned sizes[2] = {0x1000, 0x1000};
  ASSERT_EQ(hwif->AllocP2pBuffers(2, sizes), 1);
  void* buffers[2] = {};
  ASSERT_EQ(hwif->GetDMABufferPtr(buffers), 1);
  ZYNDataTransferParameters p;
  std::memset(&p, 0, sizeof p);
  for (int c = 0; c < 2; ++c) {
    p.channel[c].nof_buffers = 2;
    for (int i = 0; i < 2; ++i)
      p.channel[c].marker_buffer[i] = static_cast<uint8_t*>(buffers[c]) + 64 * i;
  }
  ASSERT_EQ(hwif->P2pSetupDataTransfer(p), 0);
  FakePCIeDriver::WriteMarker(p.channel[1].marker_buffer[0], 1);
  ZYNP2pStatus s;
  EXPECT_EQ(ZYN_WaitForP2pBuffers(m_cu, 1, &s, 10), 0);
  EXPECT_EQ(s.channel[0].nof_completed_buffers, 0);
  EXPECT_EQ(s.channel[1].nof_completed_buffers, 1);
  EXPECT_EQ(s.channel[1].completed_buffers[0], 0);
}

TEST_F(ListingTest, ProductWithoutItsDeviceClassFailsToOpen) {
  BoardProfile unknown = profiles::Zyn5Pcie();
  unknown.product_id = 0x777;
  m_pcie->AddBoard(unknown);
  List();
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
  EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 1);
  EXPECT_NE(ControlUnitLog().find("Failed to create ZYN object for ZYN with pID 0777 and bus/slot 3/4."),
            std::string::npos);
  EXPECT_EQ(m_pcie->OpenDescriptors(), 0u); // the transport was deleted with its node
}

// A board whose transport fails to open gets no device on either road,
// and its node is closed again; once it opens, the same record sets up.
TEST_F(ListingTest, PcieBoardWhoseTransportFailsToOpenGetsNoDevice) {
  ScopedTransportDeviceClass device_class;
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  List();
  m_pcie->FailIoctl(zyn::pcie::ZYN_IOCTL_SET_MODE);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
  EXPECT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 0);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_NE(ControlUnitLog().find("Failed to initialize PCIe object for ZYN with pID 0023 and bus/slot 3/4."),
            std::string::npos);
  EXPECT_EQ(m_pcie->OpenDescriptors(), 0u);
  m_pcie->ClearFailures();
  List();
  EXPECT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
}

// A PCIe board another control unit (as another program) holds is listed
// but does not open, with the reason in the trace; its holder's close or
// deletion frees it.
TEST_F(ListingTest, APcieBoardHeldByAnotherOpenIsListedButBusyUntilItsHolderLetsGo) {
  ScopedTransportDeviceClass device_class;
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  const std::string busy = "The PCIe board's node /dev/zyn_pcie_0 is in use by another program";
  auto busy_lines = [&] {
    size_t n = 0;
    const std::string log = ControlUnitLog();
    for (size_t at = log.find(busy); at != std::string::npos; at = log.find(busy, at + 1))
      ++n;
    return n;
  };
  size_t refused = 0;
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "holder deleted" : "holder's device closed");
    void* holder = CreateZYNControlUnit();
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 0;
    ASSERT_EQ(ZYNControlUnit_ListDevices(holder, &list, &count), 1);
    ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(holder, 0), 1);

    ASSERT_EQ(List().size(), 1u) << "a listing takes no lock";
    const size_t requests = m_pcie->Calls().size();
    EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
    EXPECT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 0);
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
    refused += 2;
    EXPECT_EQ(busy_lines(), refused);
    EXPECT_EQ(m_pcie->Calls().size(), requests) << "no request of the refused opens reaches the held board";
    EXPECT_EQ(m_pcie->OpenDescriptors(), 1u) << "the refused opens keep nothing open";
    EXPECT_EQ(ZYNControlUnit_NofZYN(holder), 1) << "the holder's device is untouched";

    if (deleted)
      DeleteZYNControlUnit(holder);
    else
      EXPECT_EQ(ZYNControlUnit_CloseDevice(holder, 0), 1);
    EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
    EXPECT_EQ(ZYNControlUnit_CloseDevice(m_cu, 0), 1);
    if (!deleted)
      DeleteZYNControlUnit(holder);
  }
}

TEST_F(ListingTest, VirtualDeviceFollowsTheMarkerFile) {
  EXPECT_TRUE(List().empty());
  WriteFile("virtual_krv_device.txt", "");
  auto list = List();
  ASSERT_EQ(list.size(), 1u);
  ZYNInfoListEntry expected = Record(6, 48, 0, 0, 0);
  EXPECT_EQ(std::memcmp(&list[0], &expected, sizeof expected), 0);
  ScopedTransportDeviceClass device_class;
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  EXPECT_EQ(Device(1)->GetHWIF()->IsVirtualDevice(), 1);
  // Listing again gives the opened device the fresh record of its board.
  EXPECT_EQ(List()[0].interface_opened, 1u);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
}

TEST_F(ListingTest, Usb2BoardIsFoundByVendorAndDrivenByPackets) {
  m_usb->Add<FakeUsbDevice>(0x1234, 0x0005, 1, 2); // another vendor
  auto& board = m_usb->Add<FakeUsb2Board>(profiles::Zyn318Usb2().At(1, 3));
  m_usb->Add<FakeUsbDevice>(zyn::kUsbVendorId, 0x3005, 1, 4); // a USB 3 bridge
  // The control unit's adapter listed the bus when the unit was made.
  DeleteZYNControlUnit(m_cu);
  m_cu = CreateZYNControlUnit();
  auto list = List();
  ASSERT_EQ(list.size(), 2u);
  ZYNInfoListEntry expected = Record(0, 5, zyn::kUsbVendorId, 3, 1);
  EXPECT_EQ(std::memcmp(&list[0], &expected, sizeof expected), 0);
  EXPECT_EQ(list[1].interface_type, 2u);
  EXPECT_EQ(list[1].product_id, 5u);
  EXPECT_EQ(list[1].address_word1, (1u << 16) | 4);
  ScopedTransportDeviceClass device_class;
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  HWIF* hwif = Device(1)->GetHWIF();
  EXPECT_EQ(hwif->IsUSBDevice(), 1);
  unsigned char packet[4] = {4, 0x0E, 0, 7};
  board.status_word = 0xA5;
  ASSERT_EQ(hwif->ReceiveStatusInit(), 1);
  ASSERT_EQ(hwif->SendCommand(packet), 1);
  unsigned status = 0;
  EXPECT_EQ(hwif->ReceiveStatusFinish(&status), 1);
  EXPECT_EQ(status, 0xA5u);
  // Listing again marks the record of the opened board.
  auto again = List();
  EXPECT_EQ(again[0].interface_opened, 1u);
}

TEST_F(ListingTest, Usb3BoardOpensThroughTheBridge) {
  auto& bridge = m_usb->Add<FakeUsb3Bridge>(profiles::Zyn43Usb3().At(2, 6));
  auto list = List();
  ASSERT_EQ(list.size(), 1u);
  ZYNInfoListEntry expected = Record(2, 49, zyn::kUsbVendorId, (2u << 16) | 6, 0);
  EXPECT_EQ(std::memcmp(&list[0], &expected, sizeof expected), 0);
  ScopedTransportDeviceClass device_class;
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  HWIF* hwif = Device(1)->GetHWIF();
  EXPECT_EQ(hwif->IsUSB3Device(), 1);
  bridge.board.Poke(0x400, 0x1234);
  EXPECT_EQ(ZYN_ReadRegister(m_cu, 1, 0x400), 0x1234);
  EXPECT_EQ(List()[0].interface_opened, 1u);
}

TEST_F(ListingTest, Usb3BoardThatAsksForRetriesTwiceIsStillCreated) {
  auto& bridge = m_usb->Add<FakeUsb3Bridge>(profiles::Zyn5Usb3().At(2, 6));
  bridge.board.FailReads(0); // no DMA information: the transport asks for a retry
  List();
  ScopedTransportDeviceClass device_class;
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  std::string log = ControlUnitLog();
  EXPECT_NE(log.find("Requiring retry to initialize USB object for ZYN with pID 0023 and device addr 131078."),
            std::string::npos);
  EXPECT_NE(log.find("Reached maximum number of retries for ZYN with pID 0023 and device addr 131078."),
            std::string::npos);
  auto requests = bridge.board.MailboxRequests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), 135u), requests.end());
  EXPECT_NE(std::find(requests.begin(), requests.end(), 136u), requests.end());
}

TEST_F(ListingTest, FindDevicesRemovesTheBoardThatFailsItsSetup) {
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  m_pcie->AddBoard(profiles::Zyn5Pcie().At(3, 5));
  zyn::SetDeviceClassHook([](unsigned int, HWIF* transport) -> ZYN* {
    auto* d = new TransportDevice(transport);
    d->open_result = transport->Address() == ((3u << 16) | 5) ? 1 : 0;
    d->setup_status = d->open_result;
    return d;
  });
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 1);
  EXPECT_EQ(Device(1)->GetHWIF()->Address(), (3u << 16) | 5);
  EXPECT_NE(ControlUnitLog().find("SetupDevice: Failed to setup device for info entry 0"), std::string::npos);
  zyn::SetDeviceClassHook(nullptr);
}

TEST_F(ListingTest, RelistingMarksOpenedAndSetUpBoardsAndCloseReleasesThem) {
  ScopedTransportDeviceClass device_class;
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  m_pcie->AddBoard(profiles::Zyn5Pcie().At(3, 5));
  List();
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 1), 1);
  static_cast<TransportDevice*>(Device(1))->setup_status = 1;
  auto list = List();
  EXPECT_EQ(list[0].interface_opened, 0u);
  EXPECT_EQ(list[1].interface_opened, 1u);
  EXPECT_EQ(list[1].setup_done, 1u);
  EXPECT_EQ(ZYNControlUnit_CloseDevice(m_cu, 0), 1); // not opened: nothing to do
  EXPECT_EQ(ZYNControlUnit_CloseDevice(m_cu, 1), 1);
  EXPECT_EQ(Device(1), nullptr);
  EXPECT_EQ(m_pcie->OpenDescriptors(), 0u);
  // A reset opens the interface, resets the device and closes it again.
  zyn::SetDeviceClassHook([](unsigned int, HWIF* transport) -> ZYN* {
    struct Resettable : TransportDevice {
      using TransportDevice::TransportDevice;
      int ResetDevice(int type) override { return type == 16 ? m_hwif->ResetDevice(16) : 0; }
    };
    return new Resettable(transport);
  });
  unsigned reg0 = m_pcie->node(0).board.Peek(0);
  m_pcie->node(0).board.ClearWriteLog();
  EXPECT_EQ(ZYNControlUnit_ResetDevice(m_cu, 0, 16), 1);
  EXPECT_EQ(m_pcie->node(0).board.WriteLog().back(), std::make_pair(0u, reg0));
  EXPECT_EQ(Device(1), nullptr);
  EXPECT_EQ(ZYNControlUnit_ResetDevice(m_cu, 0, 3), 0);
  zyn::SetDeviceClassHook(nullptr);
}

TEST_F(ListingTest, InfoListHoldsFortyRecords) {
  for (unsigned i = 0; i < 40; ++i)
    m_pcie->AddBoard(profiles::Zyn5Pcie().At(1, i));
  ZYNInfoListPreAlloArray array;
  unsigned count = 0;
  EXPECT_EQ(ZYNControlUnit_GetDevicesInfoList(m_cu, &array, &count), 1);
  EXPECT_EQ(count, 40u);
  EXPECT_EQ(array.entries[39].address_word2, 39u);
  m_pcie->AddBoard(profiles::Zyn5Pcie().At(1, 40));
  count = 0;
  EXPECT_EQ(ZYNControlUnit_GetDevicesInfoList(m_cu, &array, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(ListingTest, Usb2BoardPluggedInAfterTheControlUnitIsListed) {
  EXPECT_TRUE(List().empty());
  m_usb->Add<FakeUsb2Board>(profiles::Zyn318Usb2().At(1, 3));
  auto list = List();
  ASSERT_EQ(list.size(), 1u);
  ZYNInfoListEntry expected = Record(0, 5, zyn::kUsbVendorId, 3, 0);
  EXPECT_EQ(std::memcmp(&list[0], &expected, sizeof expected), 0);
}

TEST_F(ListingTest, Usb2OpenTouchesNothingButTheListedBoard) {
  ScopedTransportDeviceClass device_class;
  struct Case {
    const char* what;
    uint16_t vendor, product;
    uint8_t address;
  } cases[] = {
      {"a foreign device", 0x1234, 0x5678, 3},
      {"another product of the maker", zyn::kUsbVendorId, 0x0006, 3},
      {"the same model at another address", zyn::kUsbVendorId, 0x0005, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& board = m_usb->Add<FakeUsb2Board>(profiles::Zyn318Usb2().At(1, 3));
    ASSERT_EQ(List().size(), 1u);
    // The board re-enumerates and something else takes its list position.
    auto& other = m_usb->EnumerateInPlaceOf<FakeUsb2Board>(board, c.vendor, c.product);
    other.address = c.address;
    EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
    EXPECT_EQ(other.opens, 0);
    EXPECT_FALSE(other.claimed);
    EXPECT_EQ(other.resets, 0);
    EXPECT_NE(ControlUnitLog().find("ERROR: (OpenDeviceInterface:"), std::string::npos);
    EXPECT_NE(ControlUnitLog().find("Failed to initialize USB object for ZYN with pID 0005 and device num 0."),
              std::string::npos);
    m_usb->Unplug(other);
  }
}

TEST_F(ListingTest, PollingTheListingWithBoardsOpenKeepsNoOldRecords) {
  ScopedTransportDeviceClass device_class;
  WriteFile("virtual_krv_device.txt", "");
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  m_pcie->AddBoard(profiles::Zyn5Pcie().At(3, 5));
  List();
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 1), 1);
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 2), 1);
  auto* unit = static_cast<ZYNControlUnit*>(m_cu);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, nullptr, nullptr), 1);
  EXPECT_EQ(unit->HeldRecordCount(), 3u);
  // A board that is gone leaves its device's record held until the device goes.
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  ASSERT_EQ(std::remove("virtual_krv_device.txt"), 0);
  EXPECT_EQ(List().size(), 2u);
  EXPECT_EQ(unit->HeldRecordCount(), 3u);
  ZYNControlUnit_DeleteZYN(m_cu, 3);
  EXPECT_EQ(unit->HeldRecordCount(), 2u);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 2);
}

// Every kind of board is known again by its identity in a later listing,
// so it never gets a second device object.
TEST_F(ListingTest, RepeatedOneCallSetupsKeepOneDeviceObjectPerBoard) {
  ScopedTransportDeviceClass device_class;
  WriteFile("virtual_krv_device.txt", "");
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  m_usb->Add<FakeUsb2Board>(profiles::Zyn318Usb2().At(1, 3));
  m_usb->Add<FakeUsb3Bridge>(profiles::Zyn43Usb3().At(2, 6));
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 4);
  std::vector<ZYN*> devices;
  for (int n = 1; n <= 4; ++n)
    devices.push_back(Device(n));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 4);
  for (int n = 1; n <= 4; ++n) {
    ASSERT_EQ(Device(n), devices[size_t(n - 1)]) << n;
    EXPECT_EQ(static_cast<TransportDevice*>(Device(n))->opens, 4) << n;
  }
}

TEST_F(ListingTest, SetupAfterARelistingSetsUpTheDeviceAlreadyOpened) {
  ScopedTransportDeviceClass device_class;
  WriteFile("virtual_krv_device.txt", "");
  List();
  ASSERT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  auto* opened = static_cast<TransportDevice*>(Device(1));
  List();
  EXPECT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
  EXPECT_EQ(opened->opens, 1);
  // Closing the fresh record closes that device.
  EXPECT_EQ(ZYNControlUnit_CloseDevice(m_cu, 0), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
}

// A record whose device was deleted is not opened any more: the calls on it
// build a device again or fail, none answers 1 without one.
TEST_F(ListingTest, RecordOfADeletedDeviceIsNotOpenedAnyMore) {
  ScopedTransportDeviceClass device_class;
  m_pcie->AddBoard(profiles::Zyn5Pcie());
  struct Case {
    const char* call;
    int (*f)(void* cu);
    int result;
  } cases[] = {
      {"OpenDeviceInterface", [](void* cu) { return ZYNControlUnit_OpenDeviceInterface(cu, 0); }, 1},
      {"SetupDevice", [](void* cu) { return ZYNControlUnit_SetupDevice(cu, 0); }, 1},
      // The device class has no reset: the fresh device answers 0 and stays.
      {"ResetDevice", [](void* cu) { return ZYNControlUnit_ResetDevice(cu, 0, 16); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ(List().size(), 1u);
    ASSERT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1);
    ZYNControlUnit_DeleteZYN(m_cu, 1);
    ASSERT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
    EXPECT_EQ(c.f(m_cu), c.result);
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
    ZYNControlUnit_DeleteZYN(m_cu, 1);
  }
  // The same for a device that the one-call setup removed.
  zyn::SetDeviceClassHook([](unsigned int, HWIF* transport) -> ZYN* {
    auto* d = new TransportDevice(transport);
    d->open_result = 0;
    return d;
  });
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 1);
  EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
}

} // namespace
