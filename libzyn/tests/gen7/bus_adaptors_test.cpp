// The register, SPI and I2C adaptors of an open Gen7 device, judged by the
// processor commands the board receives.
#include "Gen7DeviceTest.h"

#include <cstring>

using namespace zyntest;

namespace {

using Command = std::array<uint32_t, 4>;

// Tests compare exact command lists, so the fixture keeps a mark in the board's command record and
// hands out only what came after it.
class Gen7Adaptors : public Gen7ControlUnitTest {
protected:
  Gen7TestProduct& Open(const Gen7BoardProfile& profile = profiles::Gen7Pcie()) {
    Gen7TestProduct& d = Opened(profile);
    // Opening the device sends commands of its own; moving the mark past them keeps them out of
    // the first look.
    m_seen = m_board->board().Commands().size();
    return d;
  }
  // The commands since Open or the last look.
  std::vector<Command> NewCommands() {
    // Each look moves the mark, so a second call returns only newer commands. A call whose result
    // is dropped serves to discard them.
    const auto all = m_board->board().Commands();
    std::vector<Command> out(all.begin() + long(m_seen), all.end());
    m_seen = all.size();
    return out;
  }
  // The completion register lies in the processor module, id 17, so its address follows the
  // profile in use.
  uint32_t Completion() const { return m_board->profile().BaseOf(17) + 0x5C; }
  size_t m_seen = 0;
};

TEST_F(Gen7Adaptors, RegisterAccessIsCommands30And31AndTheAbsentAddressSendsNothing) {
  GenMod_Register& reg = Open().RegisterBus();
  EXPECT_EQ(reg.Write(0x02000010, 0xFFFF0000, 0x1234), 1);
  unsigned int value = 0x55;
  EXPECT_EQ(reg.Read(0x02000010, &value), 1);
  EXPECT_EQ(value, 0x1234u);
  // The read command carries the caller's old value, 0x55, in its data word, which is why the
  // variable is set beforehand.
  EXPECT_EQ(NewCommands(), (std::vector<Command>{{30, 0x02000010, 0xFFFF0000, 0x1234}, {31, 0x02000010, 0, 0x55}}));

  // A refused read must leave the caller's variable alone, so it holds a value that can be
  // recognised.
  value = 7;
  EXPECT_EQ(reg.Write(0xFFFFFFFF, 0, 1), 0);
  EXPECT_EQ(reg.Read(0xFFFFFFFF, &value), 0);
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(NewCommands().empty());
}

TEST_F(Gen7Adaptors, BlockArgumentsAreCheckedBeforeAnyCommand) {
  GenMod_Register& reg = Open().RegisterBus();
  unsigned int words[2] = {};
  // Six bytes are not whole 32-bit words. The third call has a valid length, so only its null
  // pointer can be the cause of the refusal.
  EXPECT_EQ(reg.BlockRead(0x02000000, words, 6, 0), 0);
  EXPECT_EQ(reg.BlockWrite(0x02000000, words, 6, 0), 0);
  EXPECT_EQ(reg.BlockRead(0x02000000, nullptr, 8, 0), 0);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(Count("Wrong input argument num_bytes, must be divisible by 4."), 2u);
  EXPECT_TRUE(Logged("(BlockRead:"));
  EXPECT_TRUE(Logged("(BlockWrite:"));
  EXPECT_TRUE(Logged("Invalid pointer to data."));
}

TEST_F(Gen7Adaptors, ABlockReadTakesWhatTheFifoHoldsAndNoMore) {
  GenMod_Register& reg = Open().RegisterBus();
  for (uint32_t i = 0; i < 16; ++i)
    m_board->board().Poke(0x02000000 + 4 * i, 0xA0 + i);
  // The board delivers 4 + 4 + 8 = 16 words for a request of 10. The read takes 4, 4 and then just
  // 2 of the last portion, leaving 6.
  m_board->SetBlockReadPortions({4, 4, 8});
  // Two elements more than the block, filled with a marker, make a write past the tenth word
  // visible.
  std::vector<unsigned int> data(12, 0xEEEEEEEE);
  EXPECT_EQ(reg.BlockRead(0x02000000, data.data(), 40, 3), 1);
  for (uint32_t i = 0; i < 10; ++i)
    EXPECT_EQ(data[i], 0xA0 + i) << i;
  EXPECT_EQ(data[10], 0xEEEEEEEE) << "nothing past the block";
  // The 40 bytes go out as a count of 10 words. Only the first command is compared, since others
  // may follow while the FIFO is emptied.
  EXPECT_EQ(NewCommands().front(), (Command{33, 0x02000000, 10, 3}));
  // The six words past the block stay in the FIFO.
  unsigned int left = 0;
  ASSERT_EQ(Device().GetHWIF()->GetFifoOutAvailWords(&left), 1);
  EXPECT_EQ(left, 6u);

  // An empty block still sends its command, with count 0, and nothing more.
  EXPECT_EQ(reg.BlockRead(0x02000000, data.data(), 0, 0), 1);
  EXPECT_EQ(NewCommands(), (std::vector<Command>{{33, 0x02000000, 0, 0}}));
}

TEST_F(Gen7Adaptors, ABlockWriteWaitsForThePendingCommand) {
  GenMod_Register& reg = Open().RegisterBus();
  // With room for two words, the five words cannot go out at once, so the write has to wait for
  // space in between.
  m_board->SetFifoInCapacity(2);
  m_board->DelayCompletion(3);
  unsigned int data[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(reg.BlockWrite(0x02000100, data, 20, 1), 1);
  EXPECT_EQ(m_board->LastBlockWrite(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  const auto commands = NewCommands();
  EXPECT_EQ(commands.front(), (Command{32, 0x02000100, 5, 1}));
  size_t polls = 0;
  for (const Command& c : commands)
    polls += c[0] == 31 && c[1] == Completion();
  // Three polls find the command pending and a fourth sees it complete; more are allowed.
  EXPECT_GE(polls, 4u);

  // No words: command 32, then the wait all the same.
  EXPECT_EQ(reg.BlockWrite(0x02000100, data, 0, 0), 1);
  const auto empty = NewCommands();
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0], (Command{32, 0x02000100, 0, 0}));
  EXPECT_EQ(empty[1][0], 31u);
  EXPECT_EQ(empty[1][1], Completion());
}

TEST_F(Gen7Adaptors, AProcessorOfVersion1_0HasNoCompletionRegisterToPoll) {
  Gen7BoardProfile p = profiles::Gen7Pcie();
  // The version has to be changed in the profile before the open. The block write must then
  // succeed without the completion wait.
  for (BoardModule& m : p.board.modules)
    if (m.id == 17)
      m.version = 1u << 16;
  GenMod_Register& reg = Open(p).RegisterBus();
  unsigned int word = 9;
  EXPECT_EQ(reg.BlockWrite(0x02000100, &word, 4, 0), 1);
  for (const Command& c : NewCommands())
    EXPECT_FALSE(c[0] == 31 && c[1] == Completion());
}

// A transfer that stands still ends on the library clock.
struct Stall {
  const char* name;
  std::function<void(Gen7Faults&)> set;
  bool write;
  const char* line;
};
// GoogleTest calls this to print the parameter, so failures show the case's name.
void PrintTo(const Stall& c, std::ostream* os) { *os << c.name; }

class Gen7Stall : public Gen7Adaptors, public ::testing::WithParamInterface<Stall> {};

TEST_P(Gen7Stall, EndsOnTheFakeClock) {
  Gen7BoardProfile p = profiles::Gen7Pcie();
  // The fault is part of the profile, so it is in force from the moment the board is opened.
  GetParam().set(p.faults);
  GenMod_Register& reg = Open(p).RegisterBus();
  std::vector<unsigned int> data(10, 1);
  // Taken after the open, so that only the stalled transfer is measured.
  const uint64_t before = m_clock.get().NowNs();
  const int rc =
      GetParam().write ? reg.BlockWrite(0x02000000, data.data(), 40, 0) : reg.BlockRead(0x02000000, data.data(), 40, 0);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(Logged(GetParam().line)) << ErrorLines();
  // The limit is in milliseconds and the clock in nanoseconds; the product is formed in 64 bits.
  EXPECT_GE(m_clock.get().NowNs() - before, uint64_t(zyn::kGen7BlockStallLimitMs) * 1000000u);
}

// The number in the message tells the phases apart: 10 while no word has moved, 0 when all words
// went out and only the completion is missing.
const Stall kStalls[] = {
    {"ReadFifoNeverFills", [](Gen7Faults& f) { f.fifo_stalls = true; }, false, "BlockRead timed out (num_words = 10)."},
    {"WriteFifoNeverDrains", [](Gen7Faults& f) { f.fifo_stalls = true; }, true,
     "BlockWrite timed out (num_words = 10)."},
    {"PendingCommandNeverCompletes", [](Gen7Faults& f) { f.pending_never_completes = true; }, true,
     "BlockWrite timed out (num_words = 0)."},
};

INSTANTIATE_TEST_SUITE_P(Stalls, Gen7Stall, ::testing::ValuesIn(kStalls),
                         [](const ::testing::TestParamInfo<Stall>& info) { return std::string(info.param.name); });

// SPI calls and the transfers they become.
struct SpiCase {
  const char* name;
  std::vector<uint8_t> tx;
  // Bit i of the read mask marks byte i of the call, so 4 stands for the third byte.
  unsigned read_mask, mode, hold;
  int result;
  std::vector<std::array<uint32_t, 2>> transfers; // control word, data word
};
void PrintTo(const SpiCase& c, std::ostream* os) { *os << c.name; }

class Gen7Spi : public Gen7Adaptors, public ::testing::WithParamInterface<SpiCase> {};

TEST_P(Gen7Spi, SendsTheTransfersOfTheCall) {
  GenMod_SPI& spi = Open().SpiBus();
  // The chip accepts every transfer, so a result of 0 can come only from the call's own checks.
  m_board->OnSpi(3, [](uint32_t, uint32_t&) { return true; });
  const SpiCase& c = GetParam();
  EXPECT_EQ(spi.Send(3, reinterpret_cast<const char*>(c.tx.data()), unsigned(c.tx.size()), c.read_mask, c.mode, c.hold,
                     nullptr),
            c.result);
  std::vector<std::array<uint32_t, 2>> sent;
  for (const Command& cmd : NewCommands()) {
    // Every command of the call must be an SPI transfer, number 40, to device 3; polling or
    // register access would fail here.
    EXPECT_EQ(cmd[0], 40u);
    EXPECT_EQ(cmd[1], 3u);
    sent.push_back({cmd[2], cmd[3]});
  }
  EXPECT_EQ(sent, c.transfers);
}

// Counting from 1 gives each byte a distinct value, so a swapped or lost byte shows in the data
// words.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = uint8_t(i + 1);
  return b;
}

std::vector<std::array<uint32_t, 2>> ThirtyTwoBytes() {
  std::vector<std::array<uint32_t, 2>> t;
  for (uint32_t i = 0; i < 8; ++i) {
    // The first byte goes into the highest position: i = 1 gives b = 5 and the data word
    // 0x05060708. Bit 26 keeps the chip selected between transfers, so the last of the eight lacks
    // it.
    const uint32_t b = 4 * i + 1;
    t.push_back({0xF0000004u | (i < 7 ? 1u << 26 : 0u), b << 24 | (b + 1) << 16 | (b + 2) << 8 | (b + 3)});
  }
  return t;
}

// The low digits of a control word are its byte count, at most 4, so six bytes become 4 + 2. Bit
// 26 is set on all but the last transfer, and on that one too when hold is 1. Unused low bytes of
// a data word are zero.
const SpiCase kSpiCases[] = {
    {"ThreeBytesReadingTheLast", {0x80, 0x12, 0x00}, 4, 0, 0, 1, {{0xC0000003, 0x80120000}}},
    {"SixBytesInTwoTransfers", Bytes(6), 0, 0, 0, 1, {{0x04000004, 0x01020304}, {0xC0000002, 0x05060000}}},
    {"SixBytesHeld", Bytes(6), 0, 0, 1, 1, {{0x04000004, 0x01020304}, {0xC4000002, 0x05060000}}},
    {"ModeShiftsTheReadFlags", {0xAA}, 1, 1, 0, 1, {{0xE8000001, 0xAA000000}}},
    {"ThirtyTwoBytesReadEveryFlag", Bytes(32), 0, 0, 0, 1, ThirtyTwoBytes()},
    {"ThirtyThreeBytesAreRefused", Bytes(33), 0, 0, 0, 0, {}},
    {"NoBytesSendNothing", {}, 0, 0, 0, 1, {}},
};

INSTANTIATE_TEST_SUITE_P(Calls, Gen7Spi, ::testing::ValuesIn(kSpiCases),
                         [](const ::testing::TestParamInfo<SpiCase>& info) { return std::string(info.param.name); });

TEST_F(Gen7Adaptors, SpiRepliesLandInRxAndAFailedTransferStopsTheCall) {
  GenMod_SPI& spi = Open().SpiBus();
  m_board->OnSpi(2, [](uint32_t, uint32_t& data) {
    data = 0x0000AB00;
    return true;
  });
  // Mask 4 reads the third byte, which is the second lowest of the reply word: 0x0000AB00 gives
  // 0xAB.
  const char tx[3] = {char(0x80), 0x12, 0x00};
  char rx[3] = {1, 1, 1};
  EXPECT_EQ(spi.Send(2, tx, 3, 4, 0, 0, rx), 1);
  EXPECT_EQ(uint8_t(rx[2]), 0xABu);

  unsigned calls = 0;
  // Only the first transfer fails. If the call went on, the second would succeed and the command
  // count would be 2.
  m_board->OnSpi(2, [&calls](uint32_t, uint32_t&) { return ++calls > 1; });
  // Discards the command of the successful call above.
  NewCommands();
  char six[6] = {};
  EXPECT_EQ(spi.Send(2, six, 6, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(NewCommands().size(), 1u) << "no command after the first failure";
  // No chip at the device: refused.
  EXPECT_EQ(spi.Send(9, tx, 1, 0, 0, 0, nullptr), 0);
}

TEST_F(Gen7Adaptors, I2cBusesAndTheReadWord) {
  GenMod_I2C& i2c = Open().I2cBus();
  uint32_t written = 0;
  // The handler keeps what was written and answers reads with a fixed word, whose distinct bytes
  // show the order in which they are taken.
  m_board->OnI2c(0, 0x50, [&written](bool write, uint32_t, uint32_t& data) {
    if (write)
      written = data;
    else
      data = 0x00ABCD12;
    return true;
  });
  m_board->OnI2c(1, 0x50, [](bool, uint32_t, uint32_t& data) {
    data = 0x00ABCD12;
    return true;
  });
  EXPECT_EQ(i2c.Write(0, 0x50, 2, 0x3412), 1);
  EXPECT_EQ(written, 0x3412u);
  // Bus 3 uses the same pair of commands as bus 1, 54 and 55, while bus 0 uses 50 and 51.
  EXPECT_EQ(i2c.Write(3, 0x50, 1, 7), 1);
  unsigned int data = 0;
  EXPECT_EQ(i2c.Read(0, 0x50, 2, data, 0), 1);
  // With order 0 the low bytes of the reply 0x00ABCD12 are taken as they stand; with order 1 they
  // are reversed, so two bytes give 0x12CD and three give 0x12CDAB.
  EXPECT_EQ(data, 0xCD12u);
  EXPECT_EQ(i2c.Read(1, 0x50, 2, data, 1), 1);
  EXPECT_EQ(data, 0x12CDu);
  EXPECT_EQ(i2c.Read(0, 0x50, 3, data, 1), 1);
  EXPECT_EQ(data, 0x12CDABu);
  // A read of no bytes still sends its command, the sixth in the list below, and yields 0.
  EXPECT_EQ(i2c.Read(0, 0x50, 0, data, 1), 1);
  EXPECT_EQ(data, 0u);
  const auto commands = NewCommands();
  ASSERT_EQ(commands.size(), 6u);
  const uint32_t numbers[6] = {50, 54, 51, 55, 51, 51};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(commands[i][0], numbers[i]) << i;
  // No chip at the address: the command's failure.
  EXPECT_EQ(i2c.Read(0, 0x51, 1, data, 0), 0);
  EXPECT_EQ(i2c.Write(0, 0x51, 1, 0), 0);
}

} // namespace
