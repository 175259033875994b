// The 10G Ethernet block of the ZYN5 and Gen7 families over a real register
// adaptor, the simulated Gen7 board holding the block's registers.
#include "Gen7DeviceTest.h"
#include "ZYN5Modules/ZYN5_Ethernet10G.h"

#include <algorithm>

using namespace zyntest;

namespace {

// Runs the 10G Ethernet drivers of two families against registers of a simulated board. Tests
// common to both are parameterised over a table of families, while link status and counter logging
// have tests tied to one driver. Bound() sets the type and version registers, creates the driver
// through the table and initialises it; from then on tests place register values, call the driver
// and look at the host's writes, the log and the number of register commands.
constexpr uint32_t kEth = 0x01080000;

struct Family {
  const char* name;
  uint32_t type;
  // The one register difference the shared tests have to allow for: bit 2 for ZYN5, bit 4 for
  // Gen7.
  uint32_t debug_reset_bit;
  std::function<GenMod_Ethernet10G*(GenMod_Register*, ZYNTraceLogger*)> make;
};
// Tests for a single family pick their entry by index, so the order matters: 0 is ZYN5 and 1 is
// Gen7.
const Family kFamilies[] = {
    {"ZYN5", 34, 1u << 2, [](GenMod_Register* r, ZYNTraceLogger* l) { return new ZYN5_Ethernet10G(r, l); }},
    {"Gen7", 80, 1u << 4, [](GenMod_Register* r, ZYNTraceLogger* l) { return new ZYNGen7_Ethernet10G(r, l); }},
};

class Ethernet10G : public Gen7ControlUnitTest {
protected:
  template <class Driver = GenMod_Ethernet10G>
  Driver& Bound(const Family& family, uint32_t version = 1) {
    if (m_device == nullptr)
      m_device = &Opened();
    Board().Poke(kEth, family.type);
    Board().Poke(kEth + 4, version);
    m_eth.reset(family.make(&m_device->RegisterBus(), m_device->GetTraceLogger()));
    EXPECT_EQ(m_eth->Init(kEth), 1);
    return *dynamic_cast<Driver*>(m_eth.get());
  }
  SimBoard& Board() { return m_board->board(); }
  // Sums both register command kinds, so an unchanged count means that a call neither read nor
  // wrote.
  size_t Accesses() { return m_board->CommandsOf(30).size() + m_board->CommandsOf(31).size(); }
  // Values the host left in a register, in order.
  std::vector<uint32_t> Writes(uint32_t offset) {
    std::vector<uint32_t> out;
    for (const auto& w : Board().WriteLog())
      if (w.first == kEth + offset)
        out.push_back(w.second);
    return out;
  }

  Gen7TestProduct* m_device = nullptr;
  std::unique_ptr<GenMod_Ethernet10G> m_eth;
};

class Ethernet10GFamilies : public Ethernet10G, public ::testing::WithParamInterface<Family> {};

TEST_P(Ethernet10GFamilies, AddressesReadAsText) {
  GenMod_Ethernet10G& eth = Bound(GetParam());
  char name[64] = {};
  eth.GetModuleName(name);
  EXPECT_STREQ(name, "Ethernet10G");
  Board().Poke(kEth + 0x48, 0xC0A80A02);
  Board().Poke(kEth + 0x50, 0x0A000001);
  Board().Poke(kEth + 0x54, 0xFFFFFF00);
  Board().Poke(kEth + 0x44, 0x00000A1B);
  Board().Poke(kEth + 0x40, 0x2C3D4E5F);
  // Sized exactly for the longest text with its terminator: 15 + 1 characters for an address and
  // 17 + 1 for a MAC.
  char ip[16], mac[18], a3[16], a4[16];
  ASSERT_EQ(eth.GetEthernetSettings(ip, mac, a3, a4), 1);
  EXPECT_STREQ(ip, "192.168.10.2");
  // The upper two bytes come from the low half of 0x44 and the other four from 0x40.
  EXPECT_STREQ(mac, "0A:1B:2C:3D:4E:5F");
  EXPECT_STREQ(a3, "10.0.0.1");
  EXPECT_STREQ(a4, "255.255.255.0");
  const size_t before = m_board->CommandsOf(31).size();
  EXPECT_EQ(eth.GetEthernetSettings(nullptr, nullptr, nullptr, nullptr), 1);
  // Null outputs are allowed, and the five address registers are read all the same.
  EXPECT_EQ(m_board->CommandsOf(31).size() - before, 5u);
}

TEST_P(Ethernet10GFamilies, ControlWrites) {
  GenMod_Ethernet10G& eth = Bound(GetParam());
  Board().Poke(kEth + 0x3C, 0xABCD0000);
  struct Case {
    unsigned timeout;
    int result;
  };
  // The timeout field has 16 bits: 0xFFFF is the largest value accepted, and 0x10000 is refused
  // without any register access. The upper half of the register must keep its 0xABCD.
  for (const Case& c : {Case{0x20000, 0}, Case{0x10000, 0}, Case{0xFFFF, 1}, Case{40000, 1}}) {
    SCOPED_TRACE(c.timeout);
    const size_t before = Accesses();
    EXPECT_EQ(eth.SetTXTimeout(c.timeout), c.result);
    if (c.result) {
      EXPECT_EQ(Board().Peek(kEth + 0x3C), 0xABCD0000u | c.timeout);
    } else {
      EXPECT_EQ(Accesses(), before);
    }
  }

  Board().Poke(kEth + 0x10, 0x000000F0);
  ASSERT_EQ(eth.Reset(), 1);
  // The register is first written back with the reset bits low, then bits 0, 1 and 8 are raised
  // (0xF0 to 0x1F3). Bit 8 alone is lowered at the end, leaving 0xF3.
  EXPECT_EQ(Writes(0x10), (std::vector<uint32_t>{0xF0, 0x1F3, 0xF3}));

  Board().Poke(kEth + 0x4C, 0x80000000);
  ASSERT_EQ(eth.AbortTransfer(), 1);
  ASSERT_EQ(eth.ResetDebugCounters(), 1);
  const uint32_t bit = GetParam().debug_reset_bit;
  // AbortTransfer() writes bit 0 low, high and low; ResetDebugCounters() then raises and lowers
  // the family's own bit. Bit 31 stands for unrelated settings that both must preserve.
  EXPECT_EQ(Writes(0x4C),
            (std::vector<uint32_t>{0x80000000, 0x80000001, 0x80000000, 0x80000000 | bit, 0x80000000}));
  ASSERT_EQ(eth.EnableLittleEndian(true), 1);
  EXPECT_TRUE(eth.IsLittleEndian());
  // Byte order is bit 1 and stays set, unlike the pulsed bits beside it.
  EXPECT_EQ(Board().Peek(kEth + 0x4C), 0x80000002u);
  EXPECT_TRUE(Logged("Enabling little endian byte order\n"));
}

TEST_P(Ethernet10GFamilies, CountersAndStatusWords) {
  GenMod_Ethernet10G& eth = Bound(GetParam());
  for (uint32_t i = 0; i < 5; ++i)
    Board().Poke(kEth + 0x60 + 4 * i, 100 + i);
  // Overrides the 104 that the loop put into the last counter, so the timeout count is distinct
  // from the run of the others.
  Board().Poke(kEth + 0x70, 7);
  unsigned timeouts = 0;
  const unsigned reads_before = Board().ReadCount(kEth + 0x60);
  ASSERT_EQ(eth.GetDebugCounters(nullptr, nullptr, nullptr, &timeouts), 1);
  EXPECT_EQ(timeouts, 7u);
  // A counter whose pointer is null is not even read.
  EXPECT_EQ(Board().ReadCount(kEth + 0x60), reads_before);
  unsigned packets = 0, cycles = 0, splitter = 0;
  ASSERT_EQ(eth.GetDebugCounters(&packets, &cycles, &splitter, &timeouts), 1);
  EXPECT_EQ(packets, 100u);
  EXPECT_EQ(cycles, 101u);
  // 103 is the fourth register, 0x6C; the third, 0x68, is not among the values returned here.
  EXPECT_EQ(splitter, 103u);

  Board().Poke(kEth + 0x24, 0x11);
  Board().Poke(kEth + 0x34, 0x22);
  unsigned w1 = 0, w2 = 0;
  // Here both pointers are required, in contrast to the debug counters.
  EXPECT_EQ(eth.GetUDPIPStatus(nullptr, &w2), 0);
  ASSERT_EQ(eth.GetUDPIPStatus(&w1, &w2), 1);
  EXPECT_EQ(w1, 0x11u);
  EXPECT_EQ(w2, 0x22u);
}

TEST_P(Ethernet10GFamilies, VersionZeroKeepsItsByteOrder) {
  GenMod_Ethernet10G& eth = Bound(GetParam(), 0);
  const size_t before = Accesses();
  // With version 0 the byte order cannot be switched and the call fails, whereas resetting the
  // debug counters counts as success although nothing is done. Neither reaches the board.
  EXPECT_EQ(eth.EnableLittleEndian(true), 0);
  EXPECT_FALSE(eth.IsLittleEndian());
  EXPECT_EQ(eth.ResetDebugCounters(), 1);
  EXPECT_EQ(Accesses(), before);
}

TEST_P(Ethernet10GFamilies, RefusedVersionReachesNoRegister) {
  m_device = &Opened();
  // Sets the upper half of the version word to 1, which Init() refuses. The driver is made by hand
  // because Bound() expects Init() to succeed.
  Board().Poke(kEth + 4, 1u << 16);
  std::unique_ptr<GenMod_Ethernet10G> eth(GetParam().make(&m_device->RegisterBus(), m_device->GetTraceLogger()));
  EXPECT_EQ(eth->Init(kEth), 0);
  EXPECT_TRUE(Logged("Module version check failed.\n"));
  const size_t before = Accesses();
  // After a failed Init() the driver object stays usable, but its operations must return 0 without
  // touching the bus.
  EXPECT_EQ(eth->Reset(), 0);
  EXPECT_EQ(eth->SetTXTimeout(40000), 0);
  EXPECT_EQ(eth->GetEthernetSettings(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Accesses(), before);
}

INSTANTIATE_TEST_SUITE_P(Families, Ethernet10GFamilies, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

TEST_F(Ethernet10G, Zyn5LinkStatusLines) {
  ZYN5_Ethernet10G& eth = Bound<ZYN5_Ethernet10G>(kFamilies[0]);
  // Major version from bit 12, minor from bit 8 and revision from bit 1 give the logged 2.1
  // (Revision 3).
  Board().Poke(kEth + 0x20, (2u << 12) | (1u << 8) | (3u << 1));
  // Bit 14 alone is set and reads as an errored block count of 1. The link, signal, lock and
  // reset-done bits are 0, so each gets its complaint, while a zero BER count and an inactive
  // reset stay silent.
  Board().Poke(kEth + 0x14, 0x00004000);
  ASSERT_EQ(eth.LogStatus(), 1);
  EXPECT_TRUE(Logged("PCS/PMA Core Version 2.1 (Revision 3)\n"));
  for (const char* line :
       {"Errored block counter 1\n", "PMA/PMD RX Link Down\n", "No RX Signal detected\n", "PCS Link Down\n",
        "PCS RX is not synchronised\n", "10GBASE-R receive is not aligned\n", "QPLL0 has not locked\n",
        "PMA/PCS reset not done\n", "PMA/PCS reset count not done\n", "PCS block not locked\n"})
    EXPECT_TRUE(Logged(std::string("10G Ethernet Status: ") + line)) << line;
  EXPECT_FALSE(Logged("BER counter"));
  EXPECT_FALSE(Logged("PMA Reset Active"));

  Board().Poke(kEth + 0x10, 0x100);
  ASSERT_EQ(eth.EnablePMALoopback(1), 1);
  // Bit 2 switches the loopback on, then bit 0 is written low, high and low. The poked 0x100 is
  // missing from the list because the log holds host writes, not pokes.
  EXPECT_EQ(Writes(0x10), (std::vector<uint32_t>{0x104, 0x104, 0x105, 0x104}));
  ASSERT_EQ(eth.ClearStickyStatusBits(), 1);
  // Clearing the sticky bits must leave the loopback bit on.
  EXPECT_EQ(Board().Peek(kEth + 0x10), 0x104u);
  unsigned v = 0;
  EXPECT_EQ(eth.GetLinkStatus(nullptr), 0);
  ASSERT_EQ(eth.GetLinkStatus(&v), 1);
  EXPECT_EQ(v, 0x4000u);
}

TEST_F(Ethernet10G, Gen7CountersAreLogged) {
  ZYNGen7_Ethernet10G& eth = Bound<ZYNGen7_Ethernet10G>(kFamilies[1]);
  // One register holds two counts: unclaimed packets (5) in the upper half and dropped packets (3)
  // in the lower.
  Board().Poke(kEth + 0x28, 0x00050003);
  Board().Poke(kEth + 0x68, 0xAB);
  Board().Poke(kEth + 0x60, 42);
  ASSERT_EQ(eth.LogCounters(), 1);
  EXPECT_TRUE(Logged("Data packet counter:    42\n"));
  EXPECT_TRUE(Logged("Unclaimed packets:      5\n"));
  EXPECT_TRUE(Logged("Dropped packets:        3\n"));
  EXPECT_TRUE(Logged("Error vector:           0xab\n"));
  EXPECT_EQ(eth.PrintUDPStatus(), 1);
}

} // namespace
