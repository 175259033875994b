// The interleaving-correction IP mailbox and the ADGLITCH block against the
// simulated board; the acknowledge wait ends on the fake clock.
#include "GenericModules/GenMod_KQPstd3.h"
#include "ModuleTest.h"

using namespace zyntest;

namespace {

// Unbound gives a driver before Init, and Module one that is connected to a simulated IP. The
// tests steer that IP through m_ip, which sets how many polls pass before the acknowledge and what
// is answered, and which records the requests received. Bit 0 of register 0x1C is the request and
// its top bits are resets, so commands and resets share one word.
class Kqp : public Gen7ModuleTest {
protected:
  std::unique_ptr<GenMod_KQPstd3> Unbound() {
    std::unique_ptr<GenMod_KQPstd3> k(new GenMod_KQPstd3(m_device->GetHWIF(), &m_device->RegisterBus(), Logger()));
    Mark();
    return k;
  }
  std::unique_ptr<GenMod_KQPstd3> Module() {
    m_ip = m_board->AttachKqpIp(kBase);
    auto k = Unbound();
    // Both identification words have to be in place before Init reads them.
    Board().Poke(kBase, 16);
    Board().Poke(kBase + 4, 0);
    EXPECT_EQ(k->Init(kBase), 1);
    // Writes returns only what came since its previous call, so this check also leaves the test an
    // empty list to start from.
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, 0, 0x40000000}, {0x1C, 0, 0x80000000}})) << "both held in reset";
    return k;
  }
  std::shared_ptr<Gen7KqpIp> m_ip;
};

TEST_F(Kqp, BeforeInitEveryOperationRecordsNotSupported) {
  auto k = Unbound();
  uint32_t v = 0;
  for (int rc : {k->SendIPCommand(7, 3, 1, 0, &v), k->ResetInstanceRaw(0), k->ResetInstance(1), k->SetBypass(0, 1),
                 k->GetNofInstances(&v), k->EnableAutoTemperatureUpdate(true), k->Reset()})
    EXPECT_EQ(rc, 0);
  auto g = std::unique_ptr<GenMod_ADGLITCHstd1>(new GenMod_ADGLITCHstd1(&m_device->RegisterBus(), Logger()));
  EXPECT_EQ(g->AdGlitchCommand(7, 1, 0), 0);
  EXPECT_EQ(g->Reset(), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
  char name[64];
  k->GetModuleName(name);
  EXPECT_STREQ(name, "KQP std3");
  g->GetModuleName(name);
  EXPECT_STREQ(name, "ADGLITCH std1");
}

TEST_F(Kqp, CommandAcknowledgedWithResponseOrError) {
  auto k = Module();
  m_ip->ack_after = 3;
  m_ip->response = 0x55;
  uint32_t result = 0;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(k->SendIPCommand(0x40000002, 9, 4, 5, &result), 1);
  EXPECT_EQ(result, 0x55u);
  // Each poll without an acknowledge costs 1 ms of simulated time, so three of them take exactly 3
  // ms.
  EXPECT_EQ(m_clock->NowNs() - before, 3u * 1000000);
  EXPECT_EQ(m_ip->requests.back(), (std::array<uint32_t, 4>{0x40000002, 9, 4, 5}));
  EXPECT_EQ(Reg(0x1C) & 1, 0u) << "request withdrawn";

  m_ip->ack_after = 0;
  m_ip->error = 0x12;
  EXPECT_EQ(k->SendIPCommand(0x40000002, 9, 0, 0, &result), 0);
  // On failure the same variable carries the error code of the IP, so the return value has to be
  // checked before it is taken for a response.
  EXPECT_EQ(result, 0x12u);
  EXPECT_EQ(Reg(0x1C) & 1, 0u);
}

TEST_F(Kqp, AnIpThatNeverAcknowledgesTimesOut) {
  auto k = Module();
  m_ip->never_ack = true;
  // This register is the status output that the timeout message quotes.
  Board().Poke(kBase + 0x28, 0xABCD);
  uint32_t result = 0;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(k->SendIPCommand(0x80000007, 3, 1, 0, &result), 0);
  EXPECT_EQ((m_clock->NowNs() - before) / 1000000, 500u);
  // All ones mark a timeout, where there is neither a response nor an error code to hand out.
  EXPECT_EQ(result, 0xFFFFFFFFu);
  EXPECT_TRUE(Logged(
      "KQP ip 0x80000007, command 0x00000003 timed out while waiting for ACK (status output 0000ABCD).\n"));
  // The request is withdrawn after a timeout too, so the next command can raise it anew.
  EXPECT_EQ(Reg(0x1C) & 1, 0u);
}

TEST_F(Kqp, PostedCommandsDoNotWait) {
  auto k = Module();
  m_ip->never_ack = true;
  const uint64_t before = m_clock->NowNs();
  // A null result pointer makes the command a posted one: it succeeds at once even though this IP
  // never acknowledges.
  EXPECT_EQ(k->SendIPCommand(0x10000004, 6, 3, 8, nullptr), 1);
  // The request bit is dropped first and raised last, so the arguments are in place when the IP
  // sees it. The mask ~1 keeps the reset bits in the same register.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, ~1u, 0}, {0x14, 0, 3}, {0x18, 0, 8}, {0x1C, ~1u, 1}}));
  EXPECT_EQ(m_clock->NowNs(), before);
  // Nobody waits, so nobody withdraws the request; the first write of the next command drops it.
  EXPECT_EQ(Reg(0x1C) & 1, 1u) << "the request stays";
  EXPECT_EQ(k->SendIPCommand(0x10000004, 6, 0, 8, nullptr), 1);
  EXPECT_EQ(Writes().size(), 6u) << "with argument 1 = 0 the word and command go too";
}

TEST_F(Kqp, BypassSurvivesTheResetOfItsInstance) {
  auto k = Module();
  EXPECT_EQ(k->SetBypass(1, 5), 1);
  EXPECT_EQ(m_ip->requests.back(), (std::array<uint32_t, 4>{0x80000007, 3, 1, 0}));
  uint32_t bypass = 0;
  EXPECT_EQ(k->GetBypass(1, &bypass), 1);
  // The request above carries no 5, so the driver keeps the value itself.
  EXPECT_EQ(bypass, 5u);
  // Discards the writes made so far, so the check after the refused calls sees only their traffic.
  Writes();
  EXPECT_EQ(k->SetBypass(2, 1), 0);
  EXPECT_EQ(k->GetBypass(2, &bypass), 0);
  EXPECT_EQ(k->ResetInstanceRaw(3), 0);
  EXPECT_TRUE(Logged("Unknown IP instance 2.\n"));
  EXPECT_TRUE(Logged("Unknown IP instance 3.\n"));
  EXPECT_TRUE(NewCommands().empty());

  // With bit 7 set the instance is put into reset and stays there: one write of bit 31, no release
  // and no command.
  EXPECT_EQ(k->ResetInstance(0x81), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x1C, 0, 0x80000000}}));
  const size_t sent = m_ip->requests.size();
  EXPECT_EQ(k->ResetInstance(1), 1);
  const auto w = Writes();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0], (RegWrite{0x1C, 0, 0x80000000}));
  EXPECT_EQ(w[1], (RegWrite{0x1C, 0, 0}));
  // After the release one request follows, the same as SetBypass sent, because the reset would
  // otherwise undo the bypass.
  ASSERT_EQ(m_ip->requests.size(), sent + 1);
  EXPECT_EQ(m_ip->requests.back(), (std::array<uint32_t, 4>{0x80000007, 3, 1, 0}));
}

TEST_F(Kqp, InstancesAndTheTemperatureCommand) {
  auto k = Module();
  uint32_t n = 9;
  EXPECT_EQ(k->GetNofInstances(&n), 1);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(k->SetNofInstances(2), 1);
  EXPECT_EQ(k->GetNofInstances(&n), 1);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(k->GetNofInstances(nullptr), 0);
  EXPECT_EQ(k->EnableAutoTemperatureUpdate(true), 1);
  EXPECT_EQ(k->EnableAutoTemperatureUpdate(false), 1);
  // The temperature setting travels as board command 56 with the on/off value in entry 3, not
  // through the registers of the module.
  const auto cmds = m_board->CommandsOf(56);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0][3], 1u);
  EXPECT_EQ(cmds[1][3], 0u);
  EXPECT_TRUE(Writes().empty()) << "no module register";
  EXPECT_EQ(k->Reset(), 1);
}

TEST_F(Kqp, AdGlitchWrites) {
  auto g = Bound<GenMod_ADGLITCHstd1>(52, 0, 0);
  struct Case {
    unsigned command, sub, value;
    std::vector<RegWrite> writes;
  };
  // Command 7 writes five registers in a fixed order, and its two cases differ only in the last
  // two. Command 8 writes the value to the register chosen by the sub-command, with 2 standing for
  // both 0x14 and 0x18. An unknown command or sub-command writes nothing and still returns 1.
  const Case cases[] = {
      {7, 0, 1, {{0x0C, 0, 77}, {0x10, 0, 5}, {0x1C, 0, 15}, {0x14, 0, 2047}, {0x18, 0, 2047}}},
      {7, 1, 0, {{0x0C, 0, 77}, {0x10, 0, 5}, {0x1C, 0, 15}, {0x14, 0, 16}, {0x18, 0, 16}}},
      {8, 0, 9, {{0x0C, 0, 9}}},
      {8, 1, 9, {{0x10, 0, 9}}},
      {8, 2, 9, {{0x14, 0, 9}, {0x18, 0, 9}}},
      {8, 3, 9, {{0x14, 0, 9}}},
      {8, 4, 9, {{0x18, 0, 9}}},
      {8, 5, 9, {}},
      {9, 0, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g->AdGlitchCommand(c.command, c.sub, c.value), 1) << c.command << " " << c.sub;
    EXPECT_EQ(Writes(), c.writes) << c.command << " " << c.sub;
  }
  // Command 7 writes 0x10 second. The failed write is still listed, and the remaining three are
  // not attempted.
  Board().FailWrites(kBase + 0x10);
  EXPECT_EQ(g->AdGlitchCommand(7, 0, 0), 0);
  EXPECT_EQ(Writes().size(), 2u) << "the first failed write ends it";
  EXPECT_EQ(g->Reset(), 1);
}

} // namespace
