// Default-configuration steps that only show with optional firmware cores:
// the interleaving correction sized by the inputs, and the data switch
// routed to the interface the board is reached through.
#include "Zyn5Test.h"

#include <array>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kKqp = 0x02160000;
constexpr uint32_t kDataSwitch = 0x44A70000;

class Zyn5DefaultConfig : public Zyn5Test<> {
protected:
  std::vector<std::pair<uint32_t, uint32_t>> WritesBetween(uint32_t from, uint32_t to) const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& w : m_board->board().WriteLog())
      if (w.first >= from && w.first < to)
        out.push_back({w.first - from, w.second});
    return out;
  }
};

// The clock set-up resets every instance the configuration announced, and a
// reset instance gets its bypass back through the mailbox: one bypass
// request per input shows the count reached the module.
class Zyn5InterleavingInstances : public Zyn5DefaultConfig, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Zyn5InterleavingInstances, OnePerInput) {
  const unsigned channels = GetParam();
  Zyn5Variant v;
  v.channels = channels;
  v.full_rate = channels;
  Gen7BoardProfile p = profiles::Zyn5Board(v);
  p.board.modules.push_back({kKqp, 16, 0});
  PlaceZyn5(p, v);
  std::shared_ptr<Gen7KqpIp> ip = m_board->AttachKqpIp(kKqp);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  std::vector<uint32_t> bypassed;
  for (const auto& r : ip->requests)
    if (r[1] == 3)
      bypassed.push_back(r[0]);
  const std::vector<uint32_t> expected =
      channels == 1 ? std::vector<uint32_t>{0x40000007} : std::vector<uint32_t>{0x40000007, 0x80000007};
  EXPECT_EQ(bypassed, expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Zyn5InterleavingInstances, ::testing::Values(1u, 2u));

struct SwitchCase {
  const char* what;
  bool usb3;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};

constexpr uint32_t kCut = 0x80000000;
const SwitchCase kSwitchCases[] = {
    {"PCIe routes output 1", false, {{0x40, kCut}, {0x44, 0}, {0x48, kCut}, {0x00, 2}}},
    {"USB 3 routes output 0", true, {{0x40, 0}, {0x48, kCut}, {0x44, kCut}, {0x00, 2}}},
};

class Zyn5DataSwitch : public Zyn5DefaultConfig, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Zyn5DataSwitch, FollowsTheTransport) {
  const SwitchCase& c = GetParam();
  Zyn5Variant v;
  v.usb3 = c.usb3;
  Gen7BoardProfile p = profiles::Zyn5Board(v);
  p.non_krv.push_back({kDataSwitch, 12});
  PlaceZyn5(p, v);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  EXPECT_EQ(WritesBetween(kDataSwitch, kDataSwitch + 0x100), c.writes);
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn5DataSwitch, ::testing::ValuesIn(kSwitchCases), CaseName());

} // namespace
