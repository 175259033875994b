// The daughter board's chips brought up per variant and hardware
// generation, checked against the chip models' bus traffic.
#include "Zyn5Test.h"

#include <algorithm>

using namespace zyntest;

namespace {

// Runs the daughter board's chip bring-up on simulated variants and compares the bus commands it
// causes with the expected ones. Open finds the device and then marks the ends of the SPI and I2C
// command logs, so SpiOrder and I2cWritten count from there on. A test that wants to look at a
// later step moves m_mark itself. One parameterised test covers the successful variants, and two
// further tests check that a failure ends the sequence early.
class Zyn5ChipsTest : public Zyn5Test<> {
protected:
  ZYN5* Open(const Zyn5Variant& v) {
    ZYN5* d = FindAndGet(profiles::Zyn5Board(v), v);
    m_mark = m_board->CommandsOf(40).size();
    m_i2c_mark = m_board->CommandsOf(50).size();
    return d;
  }
  // SPI chip selects in the order the bring-up reached them.
  std::vector<unsigned> SpiOrder() const {
    std::vector<unsigned> order;
    const auto all = m_board->CommandsOf(40);
    // Only neighbouring repeats are merged, so traffic 5, 5, 6, 5 gives {5, 6, 5} and a return to
    // an earlier chip stays visible.
    for (size_t i = m_mark; i < all.size(); ++i)
      if (order.empty() || order.back() != all[i][1])
        order.push_back(all[i][1]);
    return order;
  }
  // I2C addresses written since the open.
  std::vector<unsigned> I2cWritten() const {
    std::vector<unsigned> seen;
    const auto all = m_board->CommandsOf(50);
    // Unlike SpiOrder, this keeps each address once, however often it returns.
    for (size_t i = m_i2c_mark; i < all.size(); ++i)
      if (std::find(seen.begin(), seen.end(), all[i][1]) == seen.end())
        seen.push_back(all[i][1]);
    return seen;
  }
  size_t m_mark = 0, m_i2c_mark = 0;
};

struct BringUpCase {
  const char* what;
  bool usb3, wb;
  char db_letter, main_letter;
  const char* assembly;
  std::vector<unsigned> spi; // chip selects with traffic, in order (the ADCs' Init only stores)
  std::vector<unsigned> i2c; // I2C devices written
  int slope0, slope2;        // regulators 0 and 2; -1: regulator untouched
};

// The assembly string alone turns the "WB post" slopes from 0, 1 into 1, 1, and the "DC post"
// slopes from 0, 3 into 1, 1.
const BringUpCase kBringUps[] = {
    {"WB pre", false, true, 'A', 'A', "PCBA", {1, 3, 4, 5}, {}, -1, -1},
    {"DC pre", false, false, 'A', 'A', "PCBA", {1, 3, 4}, {}, -1, -1},
    {"WB post", false, true, 'B', 'A', "PCBA", {2, 4, 3}, {0x24, 0x25, 0x6A}, 0, 1},
    {"WB post, kept regulator", false, true, 'B', 'A', "300-000-320-B", {2, 4, 3}, {0x24, 0x25, 0x6A}, 1, 1},
    {"DC post", false, false, 'D', 'A', "PCBA", {2, 4, 3}, {0x26, 0x27, 0x6C}, 0, 3},
    {"DC post, kept regulator", false, false, 'D', 'A', "300-000-319-E", {2, 4, 3}, {0x26, 0x27, 0x6C}, 1, 1},
    {"DC post MTCA", true, false, 'A', 'F', "PCBA", {2, 4}, {0x26, 0x27}, -1, -1},
};

class Zyn5BringUp : public Zyn5ChipsTest, public ::testing::WithParamInterface<BringUpCase> {};

TEST_P(Zyn5BringUp, ReachesTheBoardsChipsInOrder) {
  const BringUpCase& c = GetParam();
  Zyn5Variant v = Zyn5VariantOf(c.usb3, c.wb, c.db_letter, c.main_letter);
  v.db_assembly = c.assembly;
  ZYN5* d = Open(v);
  ASSERT_NE(d, nullptr) << DeviceLog();
  EXPECT_EQ(d->HasFeature("ECO4710_Hardware"), m_chips->eco4710 ? 1 : 0);
  EXPECT_EQ(c.wb ? d->InitSpiHwModulesZYN5WB() : d->InitSpiHwModulesZYN5DC(), 1) << DeviceLog();
  EXPECT_EQ(SpiOrder(), c.spi);
  std::vector<unsigned> i2c = I2cWritten();
  std::sort(i2c.begin(), i2c.end());
  EXPECT_EQ(i2c, c.i2c);
  // A negative slope0 decides for both regulators; slope2 is then not looked at.
  if (c.slope0 < 0) {
    EXPECT_TRUE(m_chips->tps65400.transfers.empty());
  } else {
    EXPECT_EQ(m_chips->tps65400.Setting(0, 0xF0), c.slope0);
    EXPECT_EQ(m_chips->tps65400.Setting(2, 0xF0), c.slope2);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, Zyn5BringUp, ::testing::ValuesIn(kBringUps), CaseName());

TEST_F(Zyn5ChipsTest, AWrongRegulatorStopsBeforeTheClockChip) {
  ZYN5* d = Open(Zyn5VariantOf(false, true, 'B', 'A'));
  ASSERT_NE(d, nullptr) << DeviceLog();
  // Changed after the open, so discovery has already succeeded and the bring-up meets the wrong
  // identity.
  m_chips->tps65400.id_block = std::string("\x07XX00000", 8);
  EXPECT_EQ(d->InitSpiHwModulesZYN5WB(), 0);
  EXPECT_TRUE(SpiOrder().empty());
}

TEST_F(Zyn5ChipsTest, ClockDelaysStopAtTheFirstFailure) {
  ZYN5* d = Open({});
  ASSERT_NE(d, nullptr) << DeviceLog();
  ASSERT_EQ(d->InitSpiHwModulesZYN5DC(), 1);
  m_mark = m_board->CommandsOf(40).size();
  EXPECT_EQ(d->SetupAdcClockDelays(), 1) << DeviceLog();
  EXPECT_EQ(SpiOrder(), (std::vector<unsigned>{5, 6, 5, 6}));
  // ADC 2 refuses from its first write on: no super-fine delay is written.
  m_mark = m_board->CommandsOf(40).size();
  // The limit equals the accesses made so far, so the next one is already refused.
  m_chips->ad9689[1].fail_after = long(m_chips->ad9689[1].accesses.size());
  EXPECT_EQ(d->SetupAdcClockDelays(), 0);
  EXPECT_EQ(SpiOrder(), (std::vector<unsigned>{5, 6}));
}

} // namespace
