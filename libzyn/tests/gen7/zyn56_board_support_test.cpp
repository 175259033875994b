// The ZYN5 and ZYN6 board-support drivers against simulated module registers
// (a SimBoard behind a register adaptor) and simulated I2C expanders.
#include "ChipModels.h"
#include "SimBoard.h"
#include "SimRegisterAdaptor.h"
#include "LoggedTest.h"
#include "ZYN5Modules/ZYN5_AxiUartlite.h"
#include "ZYN5Modules/ZYN5_Divisors.h"
#include "ZYN5Modules/ZYN5_GPIOExpander.h"
#include "ZYN5Modules/ZYN5_WhiteRabbit.h"
#include "ZYN6Modules/ZYN6_ADCInterface.h"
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

// Register offsets in these tests count from this base; the farthest one used is the White Rabbit
// reset register at +0xA0400.
constexpr uint32_t kBase = 0x00200000;

// m_reg is built on m_board, so m_board has to stay declared first. Fixtures that override SetUp
// call this one before touching the board.
class BoardSupport : public LoggedTest {
protected:
  // The first two words of a module hold its type and its version, so this has to run before Init
  // checks them. Module(39, 2, 0) stores 39 and then 0x00020000.
  void Module(uint32_t type, uint32_t major, uint32_t minor) {
    m_board.Poke(kBase, type);
    m_board.Poke(kBase + 4, major << 16 | minor);
  }
  // The string is built from iterators, so zero bytes in the content do not cut the file short.
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return PathOf(name);
  }

  SimBoard m_board;
  RecordingRegisterAdaptor m_reg{m_board};
  FakeI2cChips m_i2c;
};

// --- divisor search -------------------------------------------------------

TEST(DivisorSearch, FactorisesIntoAscendingPrimes) {
  struct Case {
    unsigned n;
    std::vector<std::pair<unsigned, unsigned>> factors;
  };
  // The edges: 0 has no factors and 1 yields the pseudo-factor 1. 4294967291 is the largest 32-bit
  // prime. 65521 squared still fits in 32 bits while 65537 squared does not, so a search that
  // squares its candidate in 32 bits would wrap there. The u suffix keeps that product out of
  // signed overflow.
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
    // Nine slots are enough for any 32-bit number: the first nine primes multiply to 223092870,
    // and a tenth, 29, would take the product past 32 bits.
    PrimeFactor f[9] = {};
    const unsigned n = prime_factorization(c.n, f, 9);
    ASSERT_EQ(n, c.factors.size()) << c.n;
    for (unsigned i = 0; i < n; ++i) {
      EXPECT_EQ(f[i].prime, c.factors[i].first) << c.n;
      EXPECT_EQ(f[i].multiplicity, c.factors[i].second) << c.n;
    }
  }
  // 30 has three distinct primes for two slots. All ones reports the failure, since 0 is already
  // the valid answer for n = 0.
  PrimeFactor f[2];
  EXPECT_EQ(prime_factorization(30, f, 2), 0xFFFFFFFFu);
  EXPECT_EQ(prime_factorization(2 * 3 * 65537, f, 2), 0xFFFFFFFFu); // the large prime does not fit
  EXPECT_EQ(prime_factorization(12, nullptr, 2), 0xFFFFFFFFu);
  // The order goes by the prime, so 2 with multiplicity 5 still comes before 3. Equal primes do
  // not come before each other here, as std::sort needs from its comparison.
  EXPECT_TRUE(prime_factor_sorter({2, 5}, {3, 1}));
  EXPECT_FALSE(prime_factor_sorter({3, 1}, {3, 2}));
}

TEST(DivisorSearch, ListsDivisorsDepthFirstAndRefusesAFullList) {
  PrimeFactor f[] = {{2, 2}, {3, 1}};
  unsigned d[6] = {};
  ASSERT_EQ(get_divisors(f, 2, d, 6), 5u);
  // Each power of 2 is followed by its products with 3: 2, 6, then 4, 12, and finally 3 alone. The
  // divisor 1 is left out, so the count is (2+1) x (1+1) - 1 = 5.
  EXPECT_EQ(std::vector<unsigned>(d, d + 5), (std::vector<unsigned>{2, 6, 4, 12, 3}));
  // Five divisors do not pass with a capacity of five: the array needs at least one slot more than
  // the count returned.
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
    // The status word follows the queue: bit 0 is set as long as a received byte waits.
    m_board.OnRead(kBase + 0x8, [this](uint32_t, uint32_t& v) { v = m_rx.empty() ? 0 : 1; });
    // Reading the data register consumes the byte. The upper 24 bits come back set, so a driver
    // that compares the whole word instead of its low byte fails the tests.
    m_board.OnRead(kBase + 0x0, [this](uint32_t, uint32_t& v) {
      v = m_rx.empty() ? 0 : 0xFFFFFF00u | uint8_t(m_rx.front());
      if (!m_rx.empty())
        m_rx.pop_front();
    });
    // No Module() call comes first: offsets 0 and 4 are this module's receive and transmit
    // registers, not type and version words.
    ASSERT_EQ(m_uart.Init(kBase), 1);
  }
  std::deque<char> m_rx;
  ZYN5_AxiUartlite m_uart{&m_reg, &m_logger};
};

// A line ends at the newline, which is kept, at the size limit or when the FIFO runs empty. None
// of these is an error, so an empty FIFO returns 1 with a count of 0. The text is taken by its
// count and not by a terminator.
TEST_F(UartLite, ReadsOneLineAtMostSizeBytes) {
  struct Case {
    std::string fifo;
    unsigned size;
    std::string line, left;
  } cases[] = {{"", 16, "", ""}, {"ok\nmore", 16, "ok\n", "more"}, {"abc", 2, "ab", "c"}, {"abc", 16, "abc", ""}};
  for (const Case& c : cases) {
    m_rx.assign(c.fifo.begin(), c.fifo.end());
    char buf[16];
    // The odd start value shows that the count is written even when nothing was read.
    unsigned count = 99;
    ASSERT_EQ(m_uart.ReadLine(buf, c.size, &count), 1u) << c.fifo;
    EXPECT_EQ(std::string(buf, count), c.line) << c.fifo;
    EXPECT_EQ(std::string(m_rx.begin(), m_rx.end()), c.left) << c.fifo;
  }
  unsigned count = 0;
  EXPECT_EQ(m_uart.ReadLine(nullptr, 4, &count), 0xFFFFFFFFu);
  EXPECT_TRUE(Logged("Invalid pointers.\n"));
  m_rx.assign({'x'});
  // The status register still announces the byte while the data register fails, so this is a read
  // error and not the end of a line.
  m_board.FailReads(kBase + 0x0);
  char buf[4];
  EXPECT_EQ(m_uart.ReadLine(buf, 4, &count), 0xFFFFFFFFu);
  EXPECT_TRUE(Logged("Failed to read byte from UART FIFO.\n"));
}

TEST_F(UartLite, SendsBytesAndSetsControlBits) {
  m_reg.writes.clear();
  EXPECT_EQ(m_uart.SendString("", 0), 0);
  EXPECT_TRUE(Logged("Invalid parameters to SendString.\n"));
  EXPECT_TRUE(m_reg.writes.empty());
  ASSERT_EQ(m_uart.SendString("\rhi", 3), 1);
  ASSERT_EQ(m_uart.EnableInterrut(), 1);
  ASSERT_EQ(m_uart.ClearRxFifo(), 1);
  ASSERT_EQ(m_uart.ClearTxFifo(), 1);
  using W = std::array<uint32_t, 3>;
  // Each entry is address, mask and value; the zero bits of the mask are the ones replaced.
  // 0xFFFFFFEF with 0x10 therefore changes bit 4 alone.
  EXPECT_EQ(m_reg.writes, (std::vector<W>{{kBase + 4, 0xFFFFFF00, '\r'}, {kBase + 4, 0xFFFFFF00, 'h'},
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

// This runs on the base fixture because the UartLite one calls Init in SetUp. Without Init the
// driver has no base address, and its calls have to fail before reaching the bus.
TEST_F(BoardSupport, UartLiteUnboundReachesNoRegister) {
  ZYN5_AxiUartlite uart(&m_reg, &m_logger);
  EXPECT_EQ(uart.SendString("a", 1), 0);
  EXPECT_EQ(uart.RxFifoHasValidData(), 0);
  EXPECT_TRUE(m_board.WriteLog().empty());
}

// --- White Rabbit --------------------------------------------------------------

class WhiteRabbit : public BoardSupport {
protected:
  // The configuration memory holds 2048 bytes, one per 32-bit register, so it spans 0x2000
  // addresses. The program memory is byte-addressed and 0x20000 long, which ends below the reset
  // register.
  static constexpr uint32_t kConfig = kBase + 0x40000, kProgram = kBase + 0x80000, kReset = kBase + 0xA0400;
  void SetUp() override {
    BoardSupport::SetUp();
    Module(39, 2, 0);
    ASSERT_EQ(m_wr.Init(kBase), 1);
    m_reg.writes.clear();
  }
  // Returns address and value without the mask and empties the record, so each call shows just
  // what happened since the last one. Writes that the board fails are included.
  std::vector<std::pair<uint32_t, uint32_t>> Attempts() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& a : m_reg.writes)
      out.push_back({a[0], a[2]});
    m_reg.writes.clear();
    return out;
  }
  ZYN5_WhiteRabbit m_wr{&m_reg, &m_logger};
};
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(WhiteRabbit, LoadsTheProgramAsBigEndianWordsInsideReset) {
  // Eight bytes make two words with the first byte on top: 1, 2, 3, 4 become 0x01020304. The two
  // reset words differ in bit 28, set to hold the processor and cleared to release it.
  const std::string program = File("wr.bin", {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(m_wr.WriteFileToLM32Mem(0x100, program.c_str()), 1);
  EXPECT_EQ(Attempts(), (Writes{{kReset, 0x1DEADBEE}, {kProgram + 0x100, 0x01020304}, {kProgram + 0x104, 0x05060708},
                                {kReset, 0x0DEADBEE}}));
  // An empty file writes nothing and leaves the processor in reset.
  EXPECT_EQ(m_wr.WriteFileToLM32Mem(0, File("empty.bin", {}).c_str()), 0);
  EXPECT_EQ(Attempts(), (Writes{{kReset, 0x1DEADBEE}}));
  // A program longer than the processor memory is refused before a word of it.
  const std::string big = File("big.bin", std::vector<uint8_t>(0x20000 - 0x100 + 4, 0xAB));
  // The file has 0x1FF04 bytes, so from 0x100 it would end at 0x20004, one word past the memory.
  EXPECT_EQ(m_wr.WriteFileToLM32Mem(0x100, big.c_str()), 0);
  // Reset is asserted before the size is checked, so a refused load also leaves the processor
  // held.
  EXPECT_EQ(Attempts(), (Writes{{kReset, 0x1DEADBEE}}));
  EXPECT_TRUE(Logged("does not fit in the memory window"));
  EXPECT_EQ(m_wr.WriteFileToLM32Mem(0x100, PathOf("missing.bin").c_str()), 0);
  EXPECT_EQ(m_wr.WriteFileToLM32Mem(0x100, nullptr), 0);
  EXPECT_TRUE(Logged("WriteFileToAddr: Passing pointer to NULL.\n"));
}

TEST_F(WhiteRabbit, ConfigurationMemoryReadsBackWhatWasWritten) {
  ASSERT_EQ(m_wr.WriteFileToBram(5, File("cfg.bin", {0xA1, 0xB2, 0xC3}).c_str()), 1);
  // Byte address 5 lands at register offset 5 x 4 = 20, and each byte gets a word of its own.
  EXPECT_EQ(Attempts(), (Writes{{kConfig + 20, 0xA1}, {kConfig + 24, 0xB2}, {kConfig + 28, 0xC3}}));
  const char more[] = {'x', 'y'};
  // 2046 + 2 = 2048 ends exactly at the limit and is accepted; the same two bytes at 2047 are
  // refused below.
  ASSERT_EQ(m_wr.WriteToBram(2046, more, 2), 1);
  char back[3] = {};
  ASSERT_EQ(m_wr.ReadBRAM(5, 3, back), 1);
  EXPECT_EQ(std::string(back, 3), "\xA1\xB2\xC3");
  ASSERT_EQ(m_wr.ReadBRAM(2046, 2, back), 1);
  EXPECT_EQ(std::string(back, 2), "xy");
  // Drops the writes made so far, so that the final check sees the refused calls alone.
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
  // Address 0xFFFFFFFF plus 2 wraps to 1 in 32 bits, so a bounds check on the plain sum would let
  // it through. Nine bytes from 2040 end at 2049, one too many.
  for (const Case& c : cases) {
    EXPECT_EQ(c.op(), 0) << c.message;
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }
  EXPECT_TRUE(Attempts().empty());
}

TEST_F(WhiteRabbit, ResetAttemptsBothWordsAndReadsTheDacs) {
  m_board.FailWrites(kReset);
  EXPECT_EQ(m_wr.ResetWrCore(), 0);
  // The release word is attempted even though asserting failed, and both failures are logged
  // before the summary message.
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
  // After a refused Init not even the reset word goes out, unlike an oversized program on a bound
  // module.
  EXPECT_EQ(wr.WriteFileToLM32Mem(0, File("p.bin", {1, 2, 3, 4}).c_str()), 0);
  EXPECT_EQ(wr.Reset(), 0);
  EXPECT_TRUE(m_board.WriteLog().empty());
}

// --- ZYN6 ADC interface -----------------------------------------------------------

class AdcInterface : public BoardSupport {
protected:
  // Can be called again on the same driver object to switch versions. The record is cleared so
  // that tests see no writes from Init.
  void Bind(uint32_t major, uint32_t minor) {
    Module(50, major, minor);
    ASSERT_EQ(m_adc.Init(kBase), 1);
    m_reg.writes.clear();
  }
  std::vector<std::pair<uint32_t, uint32_t>> Attempts() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& a : m_reg.writes)
      out.push_back({a[0] - kBase, a[2]});
    m_reg.writes.clear();
    return out;
  }
  // Snapshot words holding 11-bit values per core and sample (core-major).
  void Snapshot(const unsigned (&values)[24]) {
    uint32_t words[10] = {};
    for (unsigned c = 0; c < 4; ++c)
      for (unsigned s = 0; s < 6; ++s)
        for (unsigned b = 0; b < 11; ++b)
          if (values[c * 6 + s] >> b & 1) {
            // A core takes 11 bits x 6 samples = 66 positions, and the six samples of one bit lie
            // side by side. Core 1, bit 2, sample 3 gives 66 + 12 + 3 = 81, which is word 2, bit
            // 17. All 264 positions fit in nine words; the tenth stays zero.
            const unsigned k = 66 * c + 6 * b + s;
            words[k / 32] |= 1u << (k % 32);
          }
    for (unsigned i = 0; i < 10; ++i)
      m_board.Poke(kBase + 0x2C + 4 * i, words[i]);
  }
  ZYN6_ADCInterface m_adc{&m_reg, &m_logger};
};

TEST_F(AdcInterface, LoadsDelaysThroughThePairMasks) {
  Bind(1, 0);
  ASSERT_EQ(m_adc.SetDelay(1, 35, 12), 1);
  // The value is written first, then the pair's mask bit is raised and lowered to load it. The 44
  // pairs span two mask words, so pair 35 is bit 3 of the high one.
  EXPECT_EQ(Attempts(), (Writes{{0x24, 12}, {0x14, 0}, {0x18, 0x008}, {0x14, 0}, {0x18, 0}}));
  struct Case {
    unsigned core;
    uint32_t low, high;
  } cores[] = {{0, 0x7FF, 0}, {2, 0xFFC00000, 0x001}, {3, 0, 0xFFE}};
  // A core owns 11 consecutive pairs. Core 2 has pairs 22 to 32 and straddles the words: bits 22
  // to 31 of the low one and bit 0 of the high one. ADC 2 has its own masks at 0x1C and 0x20.
  for (const Case& c : cores) {
    ASSERT_EQ(m_adc.SetCoreDelays(2, c.core, 7), 1);
    EXPECT_EQ(Attempts(), (Writes{{0x24, 7}, {0x1C, c.low}, {0x20, c.high}, {0x1C, 0}, {0x20, 0}})) << c.core;
  }
  ASSERT_EQ(m_adc.SetAllDelays(1, 31), 1);
  EXPECT_EQ(Attempts(), (Writes{{0x24, 31}, {0x14, 0xFFFFFFFF}, {0x18, 0xFFF}, {0x14, 0}, {0x18, 0}}));

  struct Refused {
    std::function<int()> op;
    const char* message;
  } refused[] = {{[&] { return m_adc.SetDelay(1, 0, 32); }, "Delay value (32) out of range [0, 31]\n"},
                 {[&] { return m_adc.SetDelay(1, 44, 3); }, "Invalid LVDS pair index\n"},
                 {[&] { return m_adc.SetDelay(3, 1, 3); }, "Invalid ADC index\n"},
                 {[&] { return m_adc.SetAllDelays(0, 3); }, "Invalid ADC index\n"},
                 {[&] { return m_adc.SetCoreDelays(1, 4, 3); }, "Invalid core index\n"},
                 {[&] { return m_adc.Set10MRefPeriod(256, 0); }, "High period (256) out of range [0, 255]\n"},
                 {[&] { return m_adc.Set10MRefPeriod(0, 300); }, "Low period (300) out of range [0, 255]\n"},
                 {[&] { return m_adc.DoSnapshot(3); }, ""}};
  // Counting accesses also catches reads, which the write record would not show.
  const uint64_t accesses = m_board.HostAccesses();
  for (const Refused& r : refused) {
    EXPECT_EQ(r.op(), 0) << r.message;
    EXPECT_TRUE(Logged(r.message)) << r.message;
  }
  EXPECT_EQ(m_board.HostAccesses(), accesses);
  EXPECT_TRUE(m_reg.writes.empty());
}

TEST_F(AdcInterface, SequencesFollowTheModuleVersion) {
  // The loop value packs major and minor like the version word: 0.3 first, then 1.0. The 1.0
  // binding has to come last, since the checks after the loop use its registers.
  for (uint32_t minor_major : {0x0003u, 0x10000u}) {
    Bind(minor_major >> 16, minor_major & 0xFFFF);
    const bool v1 = minor_major >> 16 == 1;
    m_board.Poke(kBase + 0x54, 0);
    m_board.Poke(kBase + 0x44, 0);
    ASSERT_EQ(m_adc.SetIserdesResetSequence(0xF000), 1);
    ASSERT_EQ(m_adc.SetBUFRClrSequence(0x3000), 1);
    ASSERT_EQ(m_adc.SetFifoWREnSequence(0xFF), 1);
    if (v1) {
      // Version 1.0 keeps the BUFR sequence in the upper half and the ISERDES sequence in the
      // lower half, so the second call must preserve the first. The 0.3 offsets 0x44 and 0x48 lie
      // inside the snapshot words of 1.0.
      EXPECT_EQ(m_board.Peek(kBase + 0x54), 0x3000F000u);
      EXPECT_EQ(m_board.Peek(kBase + 0x58), 0xFFu);
    } else {
      EXPECT_EQ(m_board.Peek(kBase + 0x44), 0x3000u); // both sequences share one field
      EXPECT_EQ(m_board.Peek(kBase + 0x48), 0xFFu);
    }
  }
  ASSERT_EQ(m_adc.Set10MRefPeriod(3, 4), 1);
  // The high period sits in the low byte and the low period in the next one: 3 and 4 give 0x0403.
  // The measured periods at 0x60 use the same layout, so 0x0A05 reads as 5 and 10.
  EXPECT_EQ(m_board.Peek(kBase + 0x5C), 0x0403u);
  m_board.Poke(kBase + 0x60, 0x0A05);
  m_board.Poke(kBase + 0x10, 1u << 5);
  unsigned high = 0, low = 0, sync = 0;
  ASSERT_EQ(m_adc.Get10MRefPeriod(&high, &low), 1);
  ASSERT_EQ(m_adc.Get10MRefSyncCaptured(&sync), 1);
  EXPECT_EQ(high, 5u);
  EXPECT_EQ(low, 10u);
  EXPECT_EQ(sync, 1u);
  EXPECT_EQ(m_adc.Get10MRefPeriod(&high, nullptr), 0);
  m_board.Poke(kBase + 0x28, 0x0103);
  unsigned fifo = 0, enabled = 9;
  ASSERT_EQ(m_adc.CheckFIFOError(&fifo, true), 1);
  ASSERT_EQ(m_adc.CheckFIFOReadEnable(&enabled, true), 1);
  // Only the low bits of 0x0103 count as FIFO errors; the set bit 8 is not among them.
  EXPECT_EQ(fifo, 3u);
  EXPECT_EQ(enabled, 0u);
  EXPECT_TRUE(Logged("ERROR: (CheckFIFOError:"));
  EXPECT_TRUE(Logged("Read enable for ADC data FIFOs is deasserted.\n"));
  EXPECT_EQ(m_adc.ResetIdelayCtrl(), 1);
  EXPECT_TRUE(Logged("ADC interface idelay reset successful.\n"));
  m_board.Poke(kBase + 0x28, 0);
  // The result stays 1 without RDY: it does not tell whether the reset took effect, and the log
  // message does.
  EXPECT_EQ(m_adc.ResetIdelayCtrl(), 1);
  EXPECT_TRUE(Logged("ADC interface idelay reset failed, IDELAYCTRL did not signal RDY.\n"));
}

TEST_F(AdcInterface, SnapshotSplitsIntoCoresAndComparesThem) {
  Bind(1, 0);
  unsigned values[24] = {0, 0x155, 0x2AA, 0x7FF, 0x001, 0x400};
  for (unsigned c = 1; c < 4; ++c)
    for (unsigned s = 0; s < 6; ++s)
      values[c * 6 + s] = values[s];
  Snapshot(values);
  unsigned back[24] = {};
  ASSERT_EQ(m_adc.ReadSnapshot(back, true), 1);
  EXPECT_EQ(std::vector<unsigned>(back, back + 24), std::vector<unsigned>(values, values + 24));
  // 0x2AA is printed as all 11 bits, leading zero included.
  EXPECT_TRUE(Logged("01010101010, 2AA\n"));
  unsigned mismatch = 9;
  ASSERT_EQ(m_adc.ReadSnapshotCompareFlash(false, &mismatch), 1);
  EXPECT_EQ(mismatch, 0u);
  values[3 * 6 + 5] = 0x401; // core D differs once
  Snapshot(values);
  ASSERT_EQ(m_adc.ReadSnapshotCompareFlash(false, &mismatch), 1);
  EXPECT_EQ(mismatch, 1u);
  for (unsigned i = 0; i < 24; ++i)
    values[i] = 0x400; // equal, but no value with low bits set
  Snapshot(values);
  ASSERT_EQ(m_adc.ReadSnapshotCompareFlash(false, &mismatch), 1);
  // Agreement between cores is not enough to pass: the data must also exercise the low bits.
  EXPECT_EQ(mismatch, 1u);
  // Offset 0x40 is the sixth snapshot word, so a failure partway through fails the whole read.
  m_board.FailReads(kBase + 0x40);
  EXPECT_EQ(m_adc.ReadSnapshot(back, false), 0);
}

// A receiver in which every pair sees its transition at sample 4 for four
// taps from its own first tap, and at samples 3 and 4 elsewhere.
TEST_F(AdcInterface, CalibrationLoadsTheCentreOfEachPairsGoodTaps) {
  Bind(1, 0);
  unsigned adc = 0;
  // A snapshot trigger selects the simulated ADC: bit 1 for ADC 1, bit 2 for ADC 2. Other writes
  // keep the selection. The hooks capture locals by reference, so they may run only while this
  // test body is active.
  m_board.OnWrite(kBase + 0x10, [&](uint32_t, uint32_t, uint32_t& v) {
    if (v & 6)
      adc = v & 2 ? 1 : 2;
  });
  // The remainder staggers the pairs, so one shared delay cannot pass. Pair 0 is good at taps 10
  // to 13 on ADC 1 and 3 to 6 on ADC 2; pair 8 starts one tap later.
  auto first_good = [&](unsigned p) { return (adc == 1 ? 10 : 3) + p % 7; };
  for (unsigned i = 0; i < 10; ++i)
    m_board.OnRead(kBase + 0x2C + 4 * i, [&, i](uint32_t, uint32_t& v) {
      // The model applies the last value written to all pairs and ignores the load masks, which
      // suits a sweep that moves every pair together.
      const unsigned tap = m_board.Peek(kBase + 0x24) & 0x1F;
      v = 0;
      for (unsigned p = 0; p < 44; ++p) {
        // Bit s of the pattern is sample s: 0x10 is sample 4 alone, 0x18 is samples 3 and 4. Pair
        // 5, sample 4 lands at position 34, which is word 1, bit 2.
        const unsigned pattern = tap >= first_good(p) && tap < first_good(p) + 4 ? 0x10 : 0x18;
        for (unsigned s = 0; s < 6; ++s)
          if (pattern >> s & 1 && (6 * p + s) / 32 == i)
            v |= 1u << ((6 * p + s) % 32);
      }
    });
  unsigned patterns[44] = {};
  // Tap 0 lies before every pair's good range, so all pairs show samples 3 and 4 and the estimate
  // is their mean, 3.5.
  m_adc.SetAllDelays(1, 0);
  ASSERT_EQ(m_adc.DoSnapshot(1), 1);
  ASSERT_EQ(m_adc.ReadSnapshotEstimateDelays(patterns, true), 1);
  EXPECT_EQ(patterns[0], 0x18u);
  EXPECT_TRUE(Logged("3.5, 3.5, "));
  ASSERT_EQ(m_adc.CalibrateLVDSDelays(), 1);
  for (unsigned p = 0; p < 44; ++p) {
    // Four good taps have their centre between two taps, and the lower one is taken: 10 to 13
    // gives 11, and 3 to 6 gives 4.
    EXPECT_EQ(m_adc.ReadCalibratedLVDSDelay(1, p), 11 + p % 7) << p;
    EXPECT_EQ(m_adc.ReadCalibratedLVDSDelay(2, p), 4 + p % 7) << p;
  }
  // An ADC index that does not exist reads as 0, which is also a legal delay, so the value alone
  // cannot tell them apart.
  EXPECT_EQ(m_adc.ReadCalibratedLVDSDelay(3, 0), 0u);
  EXPECT_TRUE(Logged("ADC2 delays 22-43: "));
  // The last load is pair 43 of ADC 2 with its own delay.
  EXPECT_EQ(m_board.Peek(kBase + 0x24), 4u + 43 % 7);
}

} // namespace
