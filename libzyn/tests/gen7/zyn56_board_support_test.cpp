// The ZYN5 and ZYN6 board-support drivers against simulated module registers
// (a SimBoard behind a register adaptor) and simulated I2C expanders.
#include "ChipModels.h"
#include "SimBoard.h"
#include "SimRegisterAdaptor.h"
#include "TempDirFixture.h"
#include "ZYN5Modules/ZYN5_AxiUartlite.h"
#include "ZYN5Modules/ZYN5_Divisors.h"
#include "ZYN5Modules/ZYN5_GPIOExpander.h"
#include "ZYN5Modules/ZYN5_WhiteRabbit.h"
#include "ZYN6Modules/ZYN6_AFERelayControl.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kBase = 0x00200000;

// Every write the driver attempts, also those the board refuses.
class RecordingAdaptor : public SimRegisterAdaptor {
public:
  explicit RecordingAdaptor(SimBoard& board) : SimRegisterAdaptor(board) {}
  int Write(unsigned int address, unsigned int mask, unsigned int value) override {
    attempts.push_back({address, mask, value});
    return SimRegisterAdaptor::Write(address, mask, value);
  }
  std::vector<std::array<uint32_t, 3>> attempts;
};

class BoardSupport : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }
  void Module(uint32_t type, uint32_t major, uint32_t minor) {
    m_board.Poke(kBase, type);
    m_board.Poke(kBase + 4, major << 16 | minor);
  }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return PathOf(name);
  }

  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
  SimBoard m_board;
  RecordingAdaptor m_reg{m_board};
  FakeI2cChips m_i2c;
};

// --- divisor search -------------------------------------------------------

TEST(DivisorSearch, FactorisesIntoAscendingPrimes) {
  struct Case {
    unsigned n;
    std::vector<std::pair<unsigned, unsigned>> factors;
  };
  const Case cases[] = {{12, {{2, 2}, {3, 1}}},
                        {9, {{3, 2}}},
                        {529, {{23, 2}}},
                        {1, {{1, 1}}},
                        {0, {}},
                        {4294967291u, {{4294967291u, 1}}},
                        {65521u * 65521u, {{65521, 2}}},
                        {2 * 3 * 5 * 7 * 11 * 13 * 17 * 19 * 23, {{2, 1}, {3, 1}, {5, 1}, {7, 1}, {11, 1}, {13, 1},
                                                                   {17, 1}, {19, 1}, {23, 1}}},
                        {4294967295u, {{3, 1}, {5, 1}, {17, 1}, {257, 1}, {65537, 1}}}};
  for (const Case& c : cases) {
    PrimeFactor f[9] = {};
    const unsigned n = prime_factorization(c.n, f, 9);
    ASSERT_EQ(n, c.factors.size()) << c.n;
    for (unsigned i = 0; i < n; ++i) {
      EXPECT_EQ(f[i].prime, c.factors[i].first) << c.n;
      EXPECT_EQ(f[i].multiplicity, c.factors[i].second) << c.n;
    }
  }
  PrimeFactor f[2];
  EXPECT_EQ(prime_factorization(30, f, 2), 0xFFFFFFFFu);
  EXPECT_EQ(prime_factorization(2 * 3 * 65537, f, 2), 0xFFFFFFFFu); // the large prime does not fit
  EXPECT_EQ(prime_factorization(12, nullptr, 2), 0xFFFFFFFFu);
  EXPECT_TRUE(prime_factor_sorter({2, 5}, {3, 1}));
  EXPECT_FALSE(prime_factor_sorter({3, 1}, {3, 2}));
}

TEST(DivisorSearch, ListsDivisorsDepthFirstAndRefusesAFullList) {
  PrimeFactor f[] = {{2, 2}, {3, 1}};
  unsigned d[6] = {};
  ASSERT_EQ(get_divisors(f, 2, d, 6), 5u);
  EXPECT_EQ(std::vector<unsigned>(d, d + 5), (std::vector<unsigned>{2, 6, 4, 12, 3}));
  EXPECT_EQ(get_divisors(f, 2, d, 5), 0xFFFFFFFFu);
  EXPECT_EQ(get_divisors(f, 0, d, 6), 0u);
  // 512 = 2^9 for a record of 512 × 16 samples: nine divisors besides 1.
  PrimeFactor g[9];
  unsigned many[1536];
  ASSERT_EQ(prime_factorization(512, g, 9), 1u);
  EXPECT_EQ(get_divisors(g, 1, many, 1536), 9u);
}

// --- UART-lite ---------------------------------------------------------------

class UartLite : public BoardSupport {
protected:
  void SetUp() override {
    BoardSupport::SetUp();
    m_board.OnRead(kBase + 0x8, [this](uint32_t, uint32_t& v) { v = m_rx.empty() ? 0 : 1; });
    m_board.OnRead(kBase + 0x0, [this](uint32_t, uint32_t& v) {
      v = m_rx.empty() ? 0 : 0xFFFFFF00u | uint8_t(m_rx.front());
      if (!m_rx.empty())
        m_rx.pop_front();
    });
    ASSERT_EQ(m_uart.Init(kBase), 1);
  }
  std::deque<char> m_rx;
  ZYN5_AxiUartlite m_uart{&m_reg, &m_logger};
};

TEST_F(UartLite, ReadsOneLineAtMostSizeBytes) {
  struct Case {
    std::string fifo;
    unsigned size;
    std::string line, left;
  } cases[] = {{"", 16, "", ""}, {"ok\nmore", 16, "ok\n", "more"}, {"abc", 2, "ab", "c"}, {"abc", 16, "abc", ""}};
  for (const Case& c : cases) {
    m_rx.assign(c.fifo.begin(), c.fifo.end());
    char buf[16];
    unsigned count = 99;
    ASSERT_EQ(m_uart.ReadLine(buf, c.size, &count), 1u) << c.fifo;
    EXPECT_EQ(std::string(buf, count), c.line) << c.fifo;
    EXPECT_EQ(std::string(m_rx.begin(), m_rx.end()), c.left) << c.fifo;
  }
  unsigned count = 0;
  EXPECT_EQ(m_uart.ReadLine(nullptr, 4, &count), 0xFFFFFFFFu);
  EXPECT_TRUE(Logged("Invalid pointers.\n"));
  m_rx.assign({'x'});
  m_board.FailReads(kBase + 0x0);
  char buf[4];
  EXPECT_EQ(m_uart.ReadLine(buf, 4, &count), 0xFFFFFFFFu);
  EXPECT_TRUE(Logged("Failed to read byte from UART FIFO.\n"));
}

TEST_F(UartLite, SendsBytesAndSetsControlBits) {
  m_reg.attempts.clear();
  EXPECT_EQ(m_uart.SendString("", 0), 0);
  EXPECT_TRUE(Logged("Invalid parameters to SendString.\n"));
  EXPECT_TRUE(m_reg.attempts.empty());
  ASSERT_EQ(m_uart.SendString("\rhi", 3), 1);
  ASSERT_EQ(m_uart.EnableInterrut(), 1);
  ASSERT_EQ(m_uart.ClearRxFifo(), 1);
  ASSERT_EQ(m_uart.ClearTxFifo(), 1);
  using W = std::array<uint32_t, 3>;
  EXPECT_EQ(m_reg.attempts, (std::vector<W>{{kBase + 4, 0xFFFFFF00, '\r'}, {kBase + 4, 0xFFFFFF00, 'h'},
                                            {kBase + 4, 0xFFFFFF00, 'i'}, {kBase + 0xC, 0xFFFFFFEF, 0x10},
                                            {kBase + 0xC, 0xFFFFFFFD, 2}, {kBase + 0xC, 0xFFFFFFFE, 1}}));
  m_board.FailWrites(kBase + 4);
  EXPECT_EQ(m_uart.SendString("x", 1), 0);
  EXPECT_TRUE(Logged("Failed to send all characters in string.\n"));
  char c = 0;
  EXPECT_EQ(m_uart.ReadByte(&c), 0); // empty FIFO: no message
  m_rx.assign({'z'});
  ASSERT_EQ(m_uart.ReadByte(&c), 1);
  EXPECT_EQ(c, 'z');
}

TEST_F(BoardSupport, UartLiteUnboundReachesNoRegister) {
  ZYN5_AxiUartlite uart(&m_reg, &m_logger);
  EXPECT_EQ(uart.SendString("a", 1), 0);
  EXPECT_EQ(uart.RxFifoHasValidData(), 0);
  EXPECT_TRUE(m_board.WriteLog().empty());
}

// --- White Rabbit --------------------------------------------------------------

class WhiteRabbit : public BoardSupport {
protected:
  static constexpr uint32_t kConfig = kBase + 0x40000, kProgram = kBase + 0x80000, kReset = kBase + 0xA0400;
  void SetUp() override {
    BoardSupport::SetUp();
    Module(39, 2, 0);
    ASSERT_EQ(m_wr.Init(kBase), 1);
    m_reg.attempts.clear();
  }
  std::vector<std::pair<uint32_t, uint32_t>> Attempts() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& a : m_reg.attempts)
      out.push_back({a[0], a[2]});
    m_reg.attempts.clear();
    return out;
  }
  ZYN5_WhiteRabbit m_wr{&m_reg, &m_logger};
};
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(WhiteRabbit, LoadsTheProgramAsBigEndianWordsInsideReset) {
  const std::string program = File("wr.bin", {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(m_wr.WriteFileToLM32Mem(0x100, program.c_str()), 1);
  EXPECT_EQ(Attempts(), (Writes{{kReset, 0x1DEADBEE}, {kProgram + 0x100, 0x01020304}, {kProgram + 0x104, 0x05060708},
                                {kReset, 0x0DEADBEE}}));
  // An empty file writes nothing and leaves the processor in reset.
  EXPECT_EQ(m_wr.WriteFileToLM32Mem(0, File("empty.bin", {}).c_str()), 0);
  EXPECT_EQ(Attempts(), (Writes{{kReset, 0x1DEADBEE}}));
  // A program longer than the processor memory is refused before a word of it.
  const std::string big = File("big.bin", std::vector<uint8_t>(0x20000 - 0x100 + 4, 0xAB));
  EXPECT_EQ(m_wr.WriteFileToLM32Mem(0x100, big.c_str()), 0);
  EXPECT_EQ(Attempts(), (Writes{{kReset, 0x1DEADBEE}}));
  EXPECT_TRUE(Logged("does not fit in the memory window"));
  EXPECT_EQ(m_wr.WriteFileToLM32Mem(0x100, PathOf("missing.bin").c_str()), 0);
  EXPECT_EQ(m_wr.WriteFileToLM32Mem(0x100, nullptr), 0);
  EXPECT_TRUE(Logged("WriteFileToAddr: Passing pointer to NULL.\n"));
}

TEST_F(WhiteRabbit, ConfigurationMemoryReadsBackWhatWasWritten) {
  ASSERT_EQ(m_wr.WriteFileToBram(5, File("cfg.bin", {0xA1, 0xB2, 0xC3}).c_str()), 1);
  EXPECT_EQ(Attempts(), (Writes{{kConfig + 20, 0xA1}, {kConfig + 24, 0xB2}, {kConfig + 28, 0xC3}}));
  const char more[] = {'x', 'y'};
  ASSERT_EQ(m_wr.WriteToBram(2046, more, 2), 1);
  char back[3] = {};
  ASSERT_EQ(m_wr.ReadBRAM(5, 3, back), 1);
  EXPECT_EQ(std::string(back, 3), "\xA1\xB2\xC3");
  ASSERT_EQ(m_wr.ReadBRAM(2046, 2, back), 1);
  EXPECT_EQ(std::string(back, 2), "xy");
  Attempts();

  // Bounds of the 2048-byte memory: refused whole, no register touched.
  struct Case {
    std::function<int()> op;
    const char* message;
  } cases[] = {
      {[&] { return m_wr.WriteToBram(2047, more, 2); }, "WhiteRabbit: Memory access out of range.\n"},
      {[&] { return m_wr.WriteToBram(0xFFFFFFFF, more, 2); }, "WhiteRabbit: Memory access out of range.\n"},
      {[&] { return m_wr.WriteFileToBram(2040, File("nine.bin", std::vector<uint8_t>(9, 1)).c_str()); },
       "does not fit in the memory window"},
      {[&] { return m_wr.ReadBRAM(2000, 100, back); }, "WhiteRabbit: Memory access out of range.\n"},
      {[&] { return m_wr.ReadBRAM(0, 0, back); }, "WhiteRabbit: Can not read 0 bytes.\n"},
      {[&] { return m_wr.ReadBRAM(0, 1, nullptr); }, "ReadBRAM: Passing pointer to NULL.\n"},
      {[&] { return m_wr.WriteToBram(0, nullptr, 1); }, "writeToAddr: Passing pointer to NULL.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.op(), 0) << c.message;
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }
  EXPECT_TRUE(Attempts().empty());
}

TEST_F(WhiteRabbit, ResetAttemptsBothWordsAndReadsTheDacs) {
  m_board.FailWrites(kReset);
  EXPECT_EQ(m_wr.ResetWrCore(), 0);
  EXPECT_EQ(Attempts(), (Writes{{kReset, 0x1DEADBEE}, {kReset, 0x0DEADBEE}}));
  EXPECT_TRUE(Logged("Failed to assert reset.\n"));
  EXPECT_TRUE(Logged("Failed to deassert register.\n"));
  EXPECT_TRUE(Logged("Failed to reset WR Core.\n"));
  m_board.FailWrites(kReset, false);
  EXPECT_EQ(m_wr.ResetWrCore(), 1);
  m_board.Poke(kBase + 0x10, 1234);
  m_board.Poke(kBase + 0x14, 5678);
  unsigned d = 0, h = 0;
  ASSERT_EQ(m_wr.ReadDACdPll(&d), 1);
  ASSERT_EQ(m_wr.ReadDAChPll(&h), 1);
  EXPECT_EQ(d, 1234u);
  EXPECT_EQ(h, 5678u);
}

TEST_F(BoardSupport, WhiteRabbitRefusedVersionReachesNoRegister) {
  Module(39, 3, 0);
  ZYN5_WhiteRabbit wr(&m_reg, &m_logger);
  EXPECT_EQ(wr.Init(kBase), 0);
  EXPECT_TRUE(Logged("Module version check failed.\n"));
  EXPECT_EQ(m_logger.GetLastError(), 0x3600u);
  const char b = 1;
  EXPECT_EQ(wr.WriteToBram(0, &b, 1), 0);
  EXPECT_EQ(wr.ResetWrCore(), 0);
  EXPECT_EQ(wr.WriteFileToLM32Mem(0, File("p.bin", {1, 2, 3, 4}).c_str()), 0);
  EXPECT_EQ(wr.Reset(), 0);
  EXPECT_TRUE(m_board.WriteLog().empty());
}

} // namespace
