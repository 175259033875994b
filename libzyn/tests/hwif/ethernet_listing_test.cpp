// Ethernet units in the listing and the factory, through the exported
// control-unit functions: the three scans, their records and lines, the
// damaged replies they ignore, and the devices opened over both transports.
#include "EthernetUnits.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "TransportDevice.h"
#include "ZYNApi.h"

#include <net/if.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Drives the exported control-unit functions against simulated units and judges them by the
// returned entries and by lines counted in the trace file. SetUp creates the control unit and
// points its trace at the test's directory; List and Count read the results back. Log lines pile
// up through a test, so later counts include earlier scans. TearDown deletes the control unit
// first, while the simulated units still exist.
class EthernetListing : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, 0x10000, Dir().c_str());
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    m_units.clear();
    TempDirTest::TearDown();
  }
  std::string Log() { return ReadFile(PathOf("krv_zyncontrolunit_trace.log")); }
  size_t Count(const std::string& text) {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
      ++n;
    return n;
  }
  // Copies the entries into a vector, so a result does not hang on the library's pointer. The call
  // must overwrite the 99, or the range would run past the list.
  std::vector<ZYNInfoListEntry> List(int flags) {
    EXPECT_EQ(ZYNControlUnit_EnableEthernetScan(m_cu, flags), 1);
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 99;
    EXPECT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
    return std::vector<ZYNInfoListEntry>(list, list + count);
  }
  // The reference stays valid while more units are added: a growing vector moves the pointers, not
  // the units.
  template <class Unit, class... Args>
  Unit& Add(Args&&... args) {
    auto* u = new Unit(m_net.get(), std::forward<Args>(args)...);
    m_units.emplace_back(u);
    return *u;
  }

  ScopedSimClock m_clock;
  // Declared before m_units, so it is destroyed after the units that were given its pointer.
  ScopedLoopbackEthernet m_net;
  std::vector<std::unique_ptr<SimUnit>> m_units;
  void* m_cu = nullptr;
};

TEST_F(EthernetListing, WithoutInterfacesNothingIsFoundAndTheListIsNamed) {
  zyn::LocalInterface lo;
  lo.name = "lo";
  lo.flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  lo.ipv4 = true;
  lo.address = htonl(0x7F000001);
  m_net->AddRawInterface(lo);
  // This one has an address but lacks IFF_RUNNING, while lo carries IFF_LOOPBACK, so neither
  // counts as usable.
  zyn::LocalInterface down;
  down.name = "eth1";
  down.flags = IFF_UP;
  down.ipv4 = true;
  down.address = FreeLoopbackAddress();
  m_net->AddRawInterface(down);
  // Flags 3 set two scan bits, hence two lines of each message.
  EXPECT_EQ(ZYNControlUnit_EnableEthernetScan(m_cu, 3), 1);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_EQ(Count("Failed to get local interface list."), 2u);
  EXPECT_EQ(Count("ListDevices found 0 Ethernet devices."), 2u);
  // A failing interface query is named too.
  m_net->fail_interfaces = true;
  EXPECT_EQ(ZYNControlUnit_EnableEthernetScan(m_cu, 7), 1);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_EQ(Count("getifaddrs() failed"), 3u);
}

TEST_F(EthernetListing, NoUnitAnswersWithinTheDiscoveryWindows) {
  m_net->AddInterface();
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(ZYNControlUnit_EnableEthernetScan(m_cu, 7), 1);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  // Two windows of 100 ms and one of 1000 ms, no more.
  EXPECT_EQ(m_clock->NowNs() - before, 1200000000ull);
  EXPECT_EQ(Count("ListDevices found 0 Ethernet devices."), 3u);
}

TEST_F(EthernetListing, EachScanBitListsItsUnitsInScanOrder) {
  const uint32_t host = m_net->AddInterface();
  // Added in another order than the one expected below, so a match shows that the scans set the
  // order.
  auto& zyn21 = Add<CurrentUnit>(nullptr, uint16_t(15005));
  auto& older = Add<OlderUnit>(nullptr);
  auto& zyn5 = Add<CurrentUnit>(nullptr, uint16_t(15000));
  auto list = List(7);
  ASSERT_EQ(list.size(), 3u);
  struct Want {
    unsigned type, pid;
    uint32_t unit;
  } want[] = {{4, 35, zyn5.Address()}, {4, 32, zyn21.Address()}, {5, 32, older.Address()}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].interface_type, want[i].type);
    EXPECT_EQ(list[i].product_id, want[i].pid);
    EXPECT_EQ(list[i].address_word1, want[i].unit);
    EXPECT_EQ(list[i].address_word2, host);
  }
  EXPECT_EQ(Count("ListDevices found 1 Ethernet devices."), 3u);
  // Single bits.
  EXPECT_EQ(List(1).size(), 1u);
  EXPECT_EQ(List(4)[0].interface_type, 5u);
  // Flags 0 run no scan at all.
  const size_t scans = Count("Ethernet devices.");
  EXPECT_TRUE(List(0).empty());
  EXPECT_EQ(Count("Ethernet devices."), scans);
}

// An entry stands for a pair of unit and host address, so one unit gives two entries that differ
// in address_word2.
TEST_F(EthernetListing, AUnitOnTwoInterfacesIsListedOnEach) {
  const uint32_t a = m_net->AddInterface("eth0"), b = m_net->AddInterface("eth1");
  Add<CurrentUnit>(nullptr);
  auto list = List(2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].address_word1, list[1].address_word1);
  EXPECT_EQ(list[0].address_word2, a);
  EXPECT_EQ(list[1].address_word2, b);
}

// Three of five units are listed: the short reply and the silent unit drop out, and the repeated
// reply adds no second entry.
TEST_F(EthernetListing, DamagedAndRepeatedRepliesAreIgnored) {
  m_net->AddInterface();
  Add<CurrentUnit>(nullptr).faults.short_discovery = true;
  Add<CurrentUnit>(nullptr).faults.discovery_twice = true;
  Add<CurrentUnit>(nullptr).faults.foreign_sender = true;
  Add<CurrentUnit>(nullptr).faults.flood = 5;
  Add<CurrentUnit>(nullptr).faults.silent = true;
  EXPECT_EQ(List(2).size(), 3u);
}

TEST_F(EthernetListing, AtMostAHundredUnits) {
  m_net->AddInterface();
  for (int i = 0; i < 101; ++i)
    Add<CurrentUnit>(nullptr);
  EXPECT_EQ(List(2).size(), 100u);
}

TEST_F(EthernetListing, DevicesOpenOverBothTransportsAndKeepTheirObject) {
  ScopedTransportDeviceClass device_class;
  m_net->AddInterface();
  SimBoard board;
  Add<CurrentUnit>(&board);
  Add<OlderUnit>(&board);
  Add<OlderUnit>(&board); // behind the same host address
  // Flags 6 join bits 2 and 4, which find the current unit and the two older ones.
  EXPECT_EQ(ZYNControlUnit_EnableEthernetScan(m_cu, 6), 1);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 3) << Log();
  std::vector<TransportDevice*> devices;
  for (int n = 1; n <= 3; ++n) {
    // Device numbers start at 1, so device n is kept at index n - 1.
    auto* d = static_cast<TransportDevice*>(ZYNControlUnit_GetZYN(m_cu, n));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetHWIF()->IsEthernetDevice(), 1);
    d->setup_status = 1;
    devices.push_back(d);
  }
  // The second search must give the same objects, and opens staying at 1 shows that none was
  // opened again.
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 3);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, n), devices[size_t(n - 1)]);
    EXPECT_EQ(devices[size_t(n - 1)]->opens, 1);
  }
}

TEST_F(EthernetListing, AUnitThatCannotOpenIsNamed) {
  ScopedTransportDeviceClass device_class;
  m_net->AddInterface();
  auto& unit = Add<CurrentUnit>(nullptr);
  EXPECT_EQ(List(2).size(), 1u);
  // Silenced after the listing, so entry 0 exists but its unit no longer answers. This index
  // starts at 0, unlike the numbers GetZYN takes.
  unit.faults.silent = true;
  EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_cu, 0), 0);
  EXPECT_EQ(Count("Failed to initialize Ethernet object for ZYN with IP Addr: " + DottedAddress(unit.Address())), 1u);
}

} // namespace
