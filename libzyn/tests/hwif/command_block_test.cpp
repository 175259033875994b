// The device command block protocol against an in-memory register window:
// processor commands, FIFOs, the 8051 mailbox and the configuration-manager
// SPI block, with the limits of each wait.
#include "RegisterMap.h"
#include "SimClock.h"
#include "StubDevice.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"
#include "hwif/CommandBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using zyntest::RegisterMap;
namespace cb = zyn::cmdblock;

namespace {

// A transport whose command block is a register map; the 8051 mailbox is
// a second map.
class RegisterTransport : public zyntest::StubTransport {
public:
  // The board runs each command at once: the execute and busy bits clear
  // themselves.
  explicit RegisterTransport(const zyn::CommandBlockTraits& traits) : block(*this, traits) {
    // Both hooks capture this, so the object must stay where it was built; Use() keeps it behind a
    // unique_ptr. Tests that need a board that stays busy replace these hooks.
    regs.OnWrite(zyn::cmdblock::kCommandControl, [this](uint32_t) { regs.Set(zyn::cmdblock::kCommandControl, 0); });
    mailbox.OnWrite(zyn::cmdblock::kMailboxCommand,
                    [this](uint32_t v) { mailbox.Set(zyn::cmdblock::kMailboxCommand, v & ~3u); });
  }
  // Returns 1 or 0 as the command block expects, and leaves *value untouched when the read fails.
  int ReadRegister(unsigned int address, unsigned int* value) override {
    uint32_t v = 0;
    if (!regs.Read(address, &v))
      return 0;
    *value = v;
    return 1;
  }
  int WriteRegister(unsigned int address, unsigned int value) override { return regs.Write(address, value) ? 1 : 0; }
  int Read8051(unsigned short address, unsigned int* value) override {
    uint32_t v = 0;
    if (!mailbox.Read(address, &v))
      return 0;
    *value = v;
    return 1;
  }
  int Write8051(unsigned short address, unsigned int value) override { return mailbox.Write(address, value) ? 1 : 0; }
  // Word i goes to address + 4 * i, and the first failure ends the loop with the earlier words
  // already written. The sum is an unsigned int, so it is not cut to 16 bits here.
  int Write8051Buffer(unsigned short address, unsigned int* words, unsigned int n) override {
    for (unsigned int i = 0; i < n; ++i)
      if (!mailbox.Write(address + 4 * i, words[i]))
        return 0;
    return 1;
  }
  // Makes Send8051Command judge a finished request by kMailboxStatus as well. Left off, a request
  // that completes counts as a success.
  void EnableMailboxCheck() { m_mailbox_check = true; }

  RegisterMap regs;
  RegisterMap mailbox;
  // Declared after the two register maps, so they already exist when the block is built and are
  // still there while it is destroyed.
  zyn::CommandBlock block;
};

// Sets the revision message but no send-timeout message; Usb3Traits does the reverse. Tests that
// check either text must pick the matching traits.
zyn::CommandBlockTraits PcieTraits() {
  zyn::CommandBlockTraits t;
  t.busy_checks_per_read = 51;
  t.command_timeout_s = 2.0;
  t.link_name = "PCIe";
  t.revision_message = "DMA Revision too low %d\n";
  return t;
}

zyn::CommandBlockTraits Usb3Traits() {
  zyn::CommandBlockTraits t;
  t.busy_checks_per_read = 50;
  t.command_timeout_s = 3.0;
  t.link_name = "USB3";
  t.send_timeout_message = "USB3 SendCommand timed out.\n";
  return t;
}

// Register 0 of a board with an XDMA engine (type 1), revision 4.
constexpr uint32_t kXdmaInfo = (1u << 1) | (4u << 8);

// Holds one transport at a time on a simulated clock, so waits of seconds cost no real time and
// can be measured exactly. The log goes to a file that Logged() reads back.
class CommandBlockTest : public zyntest::TempDirTest {
protected:
  // Starts over with a new transport: register contents, hooks and recorded accesses of the
  // previous one are gone, while the logger and the clock carry on. Without the DMA information
  // the commands would be judged by a revision the test never set.
  void Use(const zyn::CommandBlockTraits& traits) {
    io = std::make_unique<RegisterTransport>(traits);
    io->SetTraceLogger(&logger);
    io->block.SetDmaInformation(kXdmaInfo);
  }
  void SetUp() override {
    TempDirTest::SetUp();
    // An ASSERT, so SetUp ends here if the log cannot be opened, before the capture is attached to
    // that file.
    ASSERT_EQ(logger.OpenLog(PathOf("io.log").c_str(), 3, 0, false), 1);
    trace = std::make_unique<zyntest::TraceCapture>(PathOf("io.log"));
    Use(PcieTraits());
  }
  // Returns the lines added since the previous call, without their time stamps, so each call also
  // clears the way for the next comparison.
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    for (const std::string& l : trace->NewLines())
      lines.push_back(zyntest::StripStamp(l));
    return lines;
  }

  // Members are destroyed in reverse order: the transport goes first, then the capture, then the
  // logger the transport points to, and the clock last.
  zyntest::ScopedSimClock clock;
  ZYNTraceLogger logger{0, 0, 0, nullptr, nullptr};
  std::unique_ptr<zyntest::TraceCapture> trace;
  std::unique_ptr<RegisterTransport> io;
};

using W = RegisterMap::Access;

// Shorthand for an expected write, so a whole register sequence can be compared in order.
W Wr(uint32_t a, uint32_t v) { return W{true, a, v}; }

} // namespace

TEST_F(CommandBlockTest, PacketIsWrittenAsLittleEndianWordsThenExecuted) {
  // Byte 0 is the packet's length. The first four bytes 10 0E 00 1E, in hex, become the word
  // 0x1E000E10, and FE FF FF FF becomes 0xFFFFFFFE.
  unsigned char packet[16] = {16, 0x0E, 0x00, 0x1E, 5, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
  EXPECT_EQ(io->block.SendPacket(packet), 1);
  std::vector<W> expected = {Wr(0x80, 0x1E000E10), Wr(0x84, 5), Wr(0x88, 0xFFFFFFFE), Wr(0x8C, 1), Wr(0x90, 1)};
  EXPECT_EQ(io->regs.Writes(), expected);

  io->regs.ClearAccesses();
  // Six bytes fill one and a half words. The missing half is zero, giving 0x0200, and the
  // registers at 0x88 and 0x8C are not written. The execute write to 0x90 still comes last.
  unsigned char shortPacket[6] = {6, 0x0E, 0x00, 0x64, 0x00, 0x02};
  EXPECT_EQ(io->block.SendPacket(shortPacket), 1);
  expected = {Wr(0x80, 0x64000E06), Wr(0x84, 0x0200), Wr(0x90, 1)};
  EXPECT_EQ(io->regs.Writes(), expected);
}

TEST_F(CommandBlockTest, PacketLongerThanSixteenBytesTouchesNothing) {
  // The length byte says 17, one more than the four data registers hold. The array itself is
  // longer, so reading the packet would not be what stops it.
  unsigned char packet[20] = {17, 0x0E};
  EXPECT_EQ(io->block.SendPacket(packet), 0);
  EXPECT_TRUE(io->regs.Accesses().empty());
}

TEST_F(CommandBlockTest, PacketWaitsForTheBusyBitAndGivesUpAfterTwoSeconds) {
  // Busy for a while, re-read only every 51 checks on PCIe.
  int busyReads = 3;
  // Three reads answer busy and the fourth answers ready, which makes the four reads counted
  // below. The many checks in between do not reach the register.
  io->regs.OnRead(cb::kCommandControl, [&](uint32_t) { return busyReads-- > 0 ? 1u : 0u; });
  unsigned char packet[8] = {8, 0x0E, 0, 31, 0, 0, 0, 0};
  EXPECT_EQ(io->block.SendPacket(packet), 1);
  size_t reads = 0;
  for (const W& a : io->regs.Accesses())
    reads += !a.write && a.address == cb::kCommandControl;
  EXPECT_EQ(reads, 4u);

  Use(Usb3Traits());
  // Nothing clears this bit: the hook that resets it runs on a write, and a packet is not written
  // before the block is ready.
  io->regs.Set(cb::kCommandControl, 1); // never ready
  uint64_t start = clock->NowNs();
  EXPECT_EQ(io->block.SendPacket(packet), 0);
  uint64_t waited = clock->NowNs() - start;
  // The wait for readiness ends after 2 s although these traits set command_timeout_s to 3.0. That
  // value limits how long a command may execute, as the next test shows.
  EXPECT_GT(waited, 2000000000ull);
  EXPECT_LT(waited, 2100000000ull);
  EXPECT_TRUE(io->regs.Writes().empty());
  std::vector<std::string> lines = Logged();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ERROR: USB3 SendCommand timed out.");
}

TEST_F(CommandBlockTest, FourWordCommandReturnsStatusBitAndHonoursItsLimit) {
  // Bit 0 of the status decides the result: 0x3 has it set and succeeds, 0x2 has it clear and
  // fails.
  io->regs.Set(cb::kCommandStatus, 0x3);
  EXPECT_EQ(io->block.SendCommand(30u, 5u, 0u, 1u), 1);
  std::vector<W> expected = {Wr(0x80, 30), Wr(0x84, 5), Wr(0x88, 0), Wr(0x8C, 1), Wr(0x90, 1)};
  EXPECT_EQ(io->regs.Writes(), expected);
  io->regs.Set(cb::kCommandStatus, 0x2);
  EXPECT_EQ(io->block.SendCommand(30u, 5u, 0u, 1u), 0);

  // The execute bit stays set: 2.0 s on PCIe, 3.0 s on USB 3.
  for (auto traits : {PcieTraits(), Usb3Traits()}) {
    Use(traits);
    // Replaces the self-clearing hook with one that does nothing, so the board never appears to
    // finish.
    io->regs.OnWrite(cb::kCommandControl, [&](uint32_t) {});
    // The status already says success, so the 0 below can come only from the expired wait.
    io->regs.Set(cb::kCommandStatus, 1);
    io->regs.OnRead(cb::kCommandControl, [](uint32_t) { return 1u; });
    uint64_t start = clock->NowNs();
    EXPECT_EQ(io->block.SendCommand(30u, 5u, 0u, 1u), 0);
    double waited = (clock->NowNs() - start) / 1e9;
    // The limit comes from the traits, and the 0.1 s above it leaves room for the last polling
    // step.
    EXPECT_GT(waited, traits.command_timeout_s);
    EXPECT_LT(waited, traits.command_timeout_s + 0.1);
  }
}

// A second caller's command while the board still runs the first: the
// second waits for the first's end through the clock, so the first's polls
// of the busy bit still see time pass; the commands do not interleave.
TEST_F(CommandBlockTest, ACommandWaitingForAnotherLetsTheOtherPollOn) {
  io->regs.OnWrite(cb::kCommandControl, [&](uint32_t) {});
  io->regs.Set(cb::kCommandStatus, 1);
  zyntest::SimClock::Thread second;
  // Starts at -1, which neither outcome of SendCommand produces, so a second command that never
  // ran cannot pass as a result.
  std::atomic<int> second_rc{-1};
  // Runs for the reads of both callers. The first read starts the second caller, while the first
  // command is already under way.
  io->regs.OnRead(cb::kCommandControl, [&](uint32_t) {
    if (!second.joinable())
      second = clock->Start([&] { second_rc = io->block.SendCommand(31u, 6u, 0u, 2u); });
    // The second caller's own polls find the board idle, so its command finishes as soon as its
    // turn comes.
    if (std::this_thread::get_id() == second.get_id())
      return 0u;
    // The first command ends only when the second caller is seen waiting through the clock. A
    // caller blocked in some other way would never show up here, and the first command would poll
    // on to its timeout and return 0.
    return clock->InAWait(second.get_id()) ? 0u : 1u; // busy until the second caller waits
  });
  EXPECT_EQ(io->block.SendCommand(30u, 5u, 0u, 1u), 1);
  second.join();
  EXPECT_EQ(second_rc.load(), 1);
  // The five writes of the first command are complete before the second's begin, so the two
  // callers never share the data registers.
  std::vector<W> expected = {Wr(0x80, 30), Wr(0x84, 5), Wr(0x88, 0), Wr(0x8C, 1), Wr(0x90, 1),
                             Wr(0x80, 31), Wr(0x84, 6), Wr(0x88, 0), Wr(0x8C, 2), Wr(0x90, 1)};
  EXPECT_EQ(io->regs.Writes(), expected);
}

TEST_F(CommandBlockTest, InOutCommandReturnsTheReturnRegister) {
  io->regs.Set(cb::kCommandStatus, 1);
  io->regs.Set(cb::kCommandReturn, 0xA0);
  unsigned int value = 50000;
  // The value travels both ways: 50000 goes out in the last data register, and the return
  // register's 0xA0 replaces it.
  EXPECT_EQ(io->block.SendCommand(96u, 0u, 0u, &value), 1);
  EXPECT_EQ(value, 0xA0u);
  EXPECT_EQ(io->regs.Get(0x8C), 50000u);
  EXPECT_EQ(io->block.SendCommand(96u, 0u, 0u, static_cast<unsigned int*>(nullptr)), 0);

  // On a failed status the caller's value becomes 0, neither the old 7 nor the 0xA0 still in the
  // return register.
  io->regs.Set(cb::kCommandStatus, 0);
  value = 7;
  EXPECT_EQ(io->block.SendCommand(96u, 0u, 0u, &value), 0);
  EXPECT_EQ(value, 0u);
}

TEST_F(CommandBlockTest, OldClassicDmaRevisionRefusesCommandsAndFifos) {
  // The engine type sits in the low bits and the revision from bit 8 up, so this is type 0 with
  // revision 3. Both command forms and both FIFO directions refuse it before any register access,
  // with one log line each.
  io->block.SetDmaInformation(3u << 8); // classic engine, revision 3
  unsigned int word = 0;
  EXPECT_EQ(io->block.SendCommand(30u, 0u, 0u, 0u), 0);
  EXPECT_EQ(io->block.SendCommand(30u, 0u, 0u, &word), 0);
  EXPECT_EQ(io->block.WriteFifoIn(&word, 1), 0);
  EXPECT_EQ(io->block.ReadFifoOut(&word, 1), 0);
  EXPECT_TRUE(io->regs.Accesses().empty());
  std::vector<std::string> lines = Logged();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "ERROR: DMA Revision too low 3");

  // Revision 4 is the first one accepted on the classic engine.
  io->block.SetDmaInformation(4u << 8); // classic engine, revision 4
  io->regs.Set(cb::kCommandStatus, 1);
  EXPECT_EQ(io->block.SendCommand(30u, 0u, 0u, 0u), 1);
}

TEST_F(CommandBlockTest, ReceiveStatusFinishWaitsThenReadsTheStatusWord) {
  // Bit 0 of this value is clear, yet the call returns 1: it reports that the wait ended and hands
  // over the whole status word, leaving the caller to judge it.
  io->regs.Set(cb::kCommandStatus, 0x1234);
  unsigned int status = 0;
  EXPECT_EQ(io->block.ReceiveStatusFinish(&status), 1);
  EXPECT_EQ(status, 0x1234u);
  // With the busy bit stuck the wait runs out, and the status word is not delivered although the
  // register still holds 0x1234.
  io->regs.Set(cb::kCommandControl, 1);
  status = 0;
  EXPECT_EQ(io->block.ReceiveStatusFinish(&status), 0);
  EXPECT_EQ(status, 0u);
}

TEST_F(CommandBlockTest, FifoWriteWaitsForSpaceBeforeEachBatch) {
  unsigned int words[5] = {1, 2, 3, 4, 5};
  // The answers to successive polls: two without space, then room for 2 words, one more without
  // space, then room for 3. The five words go out in those two batches.
  std::vector<uint32_t> space = {0, 0, 2, 0, 3};
  size_t next = 0;
  io->regs.OnRead(cb::kFifoInFreeSpace, [&](uint32_t) { return next < space.size() ? space[next++] : 1u; });
  EXPECT_EQ(io->block.WriteFifoIn(words, 5), 1);
  std::vector<W> expected = {Wr(0xA4, 1), Wr(0xA4, 2), Wr(0xA4, 3), Wr(0xA4, 4), Wr(0xA4, 5)};
  EXPECT_EQ(io->regs.Writes(), expected);
  // Zero words succeed even with a null pointer, so callers need not special-case an empty
  // transfer.
  EXPECT_EQ(io->block.WriteFifoIn(nullptr, 0), 1);
}

TEST_F(CommandBlockTest, FifoReadStopsAtTheLimitOrAFailedPoll) {
  std::vector<uint32_t> data = {10, 20, 30};
  size_t next = 0;
  io->regs.Set(cb::kFifoOutAvailWords, 3);
  // Each read of the data register yields the next word, as a FIFO does, so reading one twice
  // would upset the order checked below.
  io->regs.OnRead(cb::kFifoOutReadData, [&](uint32_t) { return data[next++ % 3]; });
  unsigned int words[3] = {};
  EXPECT_EQ(io->block.ReadFifoOut(words, 3), 1);
  EXPECT_EQ(std::vector<unsigned int>(words, words + 3), data);

  io->regs.Set(cb::kFifoOutAvailWords, 0);
  uint64_t start = clock->NowNs();
  EXPECT_EQ(io->block.ReadFifoOut(words, 1), 0);
  // The limit is one second; the lower bound sits 1 microsecond under it to allow for rounding.
  EXPECT_GT(clock->NowNs() - start, 999999000ull);
  EXPECT_LT(clock->NowNs() - start, 1100000000ull);

  // A poll that fails ends the call at once; it is not treated as an empty FIFO to be waited on.
  io->regs.FailAccess(cb::kFifoOutAvailWords);
  EXPECT_EQ(io->block.ReadFifoOut(words, 1), 0);
}

TEST_F(CommandBlockTest, MailboxRequestWritesLengthAndCommandAndChecksStatus) {
  int busy = 2;
  io->mailbox.OnRead(cb::kMailboxCommand, [&](uint32_t stored) { return busy-- > 0 ? stored : stored & ~3u; });
  EXPECT_EQ(io->block.Send8051Command(0xB5, 0x1234, 8), 1);
  // The length goes first because writing the command starts the request. In the command word the
  // value 0x1234 fills the upper half, the request 0xB5 is in bits 8 to 15, and bit 0 is the start
  // flag.
  std::vector<W> expected = {Wr(0x4004, 8), Wr(0x4000, 0x1234B501)};
  EXPECT_EQ(io->mailbox.Writes(), expected);

  io->EnableMailboxCheck();
  struct Case {
    uint32_t status;
    int result;
  } cases[] = {{0x01000000, 1}, {0x02000000, 1}, {0x03000000, 0}, {0x00FFFFFF, 0}};
  // The top byte of the status decides: 1 and 2 pass, 3 and 0 fail. The last case shows that the
  // lower 24 bits do not count.
  for (const Case& c : cases) {
    io->mailbox.Set(cb::kMailboxStatus, c.status);
    EXPECT_EQ(io->block.Send8051Command(1, 0, 0), c.result) << std::hex << c.status;
  }
  io->mailbox.FailAccess(cb::kMailboxCommand);
  EXPECT_EQ(io->block.Send8051Command(1, 0, 0), 0);
}

TEST_F(CommandBlockTest, MailboxThatNeverCompletesFailsAfterTwoSeconds) {
  // Overrides what the write hook stored, so bit 0 reads as set for good.
  io->mailbox.OnRead(cb::kMailboxCommand, [](uint32_t) { return 1u; });
  uint64_t start = clock->NowNs();
  EXPECT_EQ(io->block.Send8051Command(0xB5, 0, 0), 0);
  EXPECT_GT(clock->NowNs() - start, 2000000000ull);
  EXPECT_LT(clock->NowNs() - start, 2100000000ull);
  std::vector<std::string> lines = Logged();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 matches at the start alone, so this checks the severity and leaves the
  // rest of the text open.
  EXPECT_EQ(lines[0].rfind("ERROR: ", 0), 0u);
}

TEST_F(CommandBlockTest, FX2RequestsMoveWholeWordsThroughTheMailboxBuffer) {
  char data[8] = {};
  // Six bytes are not a whole number of 32-bit words, so the request is refused before the mailbox
  // is touched.
  EXPECT_EQ(io->block.FX2ReadRequest(0xB5, 3, 0, 6, data), 0);
  EXPECT_TRUE(io->mailbox.Accesses().empty());

  io->mailbox.Set(0x4100, 0x44332211);
  io->mailbox.Set(0x4104, 0x88776655);
  EXPECT_EQ(io->block.FX2ReadRequest(0xB5, 3, 0, 8, data), 1);
  // A read sends the length and command first and fetches the data from 0x4100 afterwards.
  EXPECT_EQ(io->mailbox.Writes(), (std::vector<W>{Wr(0x4004, 8), Wr(0x4000, 0x0003B501)}));
  // Words are unpacked lowest byte first. The cast on 0x88 is needed because 136 does not fit a
  // signed char inside braces.
  const char expected[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, char(0x88)};
  EXPECT_EQ(memcmp(data, expected, 8), 0);

  io->mailbox.ClearAccesses();
  char out[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(io->block.FX2WriteRequest(0xB6, 0, 0, 8, out), 1);
  // A write fills the buffer at 0x4100 before length and command, since the request may use the
  // data as soon as it starts.
  std::vector<W> writes = {Wr(0x4100, 1), Wr(0x4104, 2), Wr(0x4004, 8), Wr(0x4000, 0xB601)};
  EXPECT_EQ(io->mailbox.Writes(), writes);
  EXPECT_EQ(io->block.FX2WriteRequest(0xB6, 0, 0, 6, out), 0);

  // Data past the 8051's 16-bit space would wrap to its low addresses.
  std::vector<char> big(0x10000 - 0x4100 + 4);
  // From 0x4100 to the end of the space there are 0xBF00 bytes. This buffer has 0xBF04, a multiple
  // of four, so it is the range check and not the word check that refuses it.
  io->mailbox.ClearAccesses();
  EXPECT_EQ(io->block.FX2ReadRequest(0xB5, 0, 0, long(big.size()), big.data()), 0);
  EXPECT_EQ(io->block.FX2WriteRequest(0xB6, 0, 0, long(big.size()), big.data()), 0);
  EXPECT_TRUE(io->mailbox.Accesses().empty());
}

namespace {
constexpr uint32_t kCm = cb::kConManSpi;
} // namespace

TEST_F(CommandBlockTest, ConManFeaturesFollowTheVersion) {
  // Major version in the upper half, minor in the lower: 1 and 2.
  io->regs.Set(kCm + cb::kConManVersion, 0x00010002);
  io->regs.Set(kCm + cb::kConManFeatures, 0x5); // conmanreset and axi
  unsigned int major = 0, minor = 0;
  EXPECT_EQ(io->block.GetConManSPIVersion(&major, &minor), 1);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 2u);
  struct Case {
    // Three answers: 1 for a feature that is present, 0 for one that is absent and -1 when it
    // cannot be told. With 0x5, bits 0 and 2 are set and bit 1, serial, is not.
    const char* name;
    int result;
  } cases[] = {{"conmanreset", 1}, {"serial", 0}, {"axi", 1}, {"other", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(io->block.HasConManSPIFeature(c.name), c.result) << c.name;

  // Major version 0. The feature register still holds 0x5, but it is not believed, and each name
  // gives -1.
  io->regs.Set(kCm + cb::kConManVersion, 0x00000007);
  for (const Case& c : cases)
    EXPECT_EQ(io->block.HasConManSPIFeature(c.name), -1) << c.name;

  // A failed version read gives 0, the same answer as an absent feature, so the two cannot be told
  // apart from the result.
  io->regs.FailAccess(kCm + cb::kConManVersion);
  EXPECT_EQ(io->block.HasConManSPIFeature("axi"), 0);

  EXPECT_EQ(io->block.GetConManSPIVersion(nullptr, &minor), 0);
  EXPECT_EQ(io->block.GetConManSPIVersion(&major, nullptr), 0);
  std::vector<std::string> expected = {"ERROR: Invalid pointer for 'major' argument.",
                                       "ERROR: Invalid pointer for 'minor' argument."};
  // The comparison covers the whole log, so the unknown name, the old version and the failed read
  // above must have logged nothing.
  EXPECT_EQ(Logged(), expected);
}

TEST_F(CommandBlockTest, ConManSerialNumberIsCutAtFifteenCharacters) {
  io->regs.Set(kCm + cb::kConManVersion, 0x00010000);
  io->regs.Set(kCm + cb::kConManFeatures, 0x2);
  // Stores up to 16 characters as four words with a zero-filled rest. strnlen stops at 16, so a
  // full-length text has no terminator in the registers.
  auto setSerial = [&](const char* text) {
    char raw[16] = {};
    memcpy(raw, text, strnlen(text, 16));
    for (unsigned int i = 0; i < 4; ++i) {
      uint32_t w;
      memcpy(&w, raw + 4 * i, 4);
      io->regs.Set(kCm + cb::kConManSerial + 4 * i, w);
    }
  };
  char serial[16];
  // The fill makes a missing terminator visible: an empty serial number has to be written as ""
  // even though the call returns 0.
  memset(serial, 'x', sizeof serial);
  setSerial("");
  EXPECT_EQ(io->block.GetDeviceSNConManSPI(serial), 0);
  EXPECT_STREQ(serial, "");

  setSerial("CM12345");
  EXPECT_EQ(io->block.GetDeviceSNConManSPI(serial), 1);
  EXPECT_STREQ(serial, "CM12345");

  // Sixteen characters fill the registers completely. One has to go, so that the terminator fits
  // the caller's 16 bytes.
  setSerial("ABCDEFGHIJKLMNOP");
  EXPECT_EQ(io->block.GetDeviceSNConManSPI(serial), 1);
  EXPECT_STREQ(serial, "ABCDEFGHIJKLMNO");

  // The third of the four words fails. The caller's buffer must still hold its sixteen x's, so the
  // text is copied only after the last word has been read.
  io->regs.FailAccess(kCm + cb::kConManSerial + 8);
  memset(serial, 'x', sizeof serial);
  EXPECT_EQ(io->block.GetDeviceSNConManSPI(serial), 0);
  EXPECT_EQ(std::count(serial, serial + sizeof serial, 'x'), long(sizeof serial)) << "a failed read wrote the text";

  io->regs.Set(kCm + cb::kConManFeatures, 0x0);
  EXPECT_EQ(io->block.GetDeviceSNConManSPI(serial), 0);
  EXPECT_EQ(io->block.GetDeviceSNConManSPI(nullptr), 0);
}

TEST_F(CommandBlockTest, ConManTransactionSendsPaddedWordsAndCopiesTheReply) {
  // With this identifier in place the transaction goes ahead; the next test leaves it unset and
  // gets "hardware support missing".
  io->regs.Set(kCm + cb::kConManIdentifier, 38);
  std::vector<uint32_t> reply = {0x04030201, 0x00000605};
  size_t next = 0;
  // The index is not bounded, so the driver has to read exactly the two words that six bytes need;
  // a third read would run past the vector.
  io->regs.OnRead(kCm + cb::kConManFifo, [&](uint32_t) { return reply[next++]; });
  unsigned char tx[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  unsigned char rx[6] = {};
  EXPECT_EQ(io->block.ConManSPI(0x42, tx, 5, rx, 6), 1);
  // Five bytes go out as two words, the second padded with zeros to 0xA5. The length register
  // takes the 5 sent bytes in its upper half and the 6 expected ones in the lower, and the command
  // 0x42 comes last because it starts the transfer.
  std::vector<W> expected = {Wr(kCm + 0x20, 20), Wr(kCm + 0x400, 0xA4A3A2A1), Wr(kCm + 0x400, 0xA5),
                             Wr(kCm + 0x2C, (5u << 16) | 6u), Wr(kCm + 0x10, 0x42)};
  EXPECT_EQ(io->regs.Writes(), expected);
  const unsigned char want[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(memcmp(rx, want, 6), 0);
}

TEST_F(CommandBlockTest, ConManTransactionRefusesOverlongTransfersAndMissingHardware) {
  std::vector<unsigned char> big(1025);
  EXPECT_EQ(io->block.ConManSPI(1, big.data(), 1025, nullptr, 0), 0);
  EXPECT_EQ(io->block.ConManSPI(1, nullptr, 0, big.data(), 257), 0);
  // A null buffer counts as no bytes.
  EXPECT_EQ(io->block.ConManSPI(1, nullptr, 1025, nullptr, 257), 0);
  std::vector<std::string> expected = {
      "ERROR: ConMan PCIe: Attempted to transfer of 1025 bytes, limit is 1024 bytes.",
      "ERROR: ConMan PCIe: Attempted to receive of 257 bytes, limit is 256 bytes.",
      "ERROR: ConMan PCIe: Interface hardware support missing.",
  };
  EXPECT_EQ(Logged(), expected);
  EXPECT_TRUE(io->regs.Writes().empty());

  Use(Usb3Traits());
  // Exactly 1024 and 256 bytes are still allowed, so the complaint is about the hardware. The name
  // in the message comes from the traits' link_name.
  EXPECT_EQ(io->block.ConManSPI(1, big.data(), 1024, big.data(), 256), 0);
  EXPECT_EQ(Logged(), std::vector<std::string>{"ERROR: ConMan USB3: Interface hardware support missing."});
}

TEST_F(CommandBlockTest, ConManTransactionThatStaysBusyFailsAfterTwoSeconds) {
  io->regs.Set(kCm + cb::kConManIdentifier, 38);
  // The status stays at 1, so the transaction polls until its own limit of 2 s, whatever
  // command_timeout_s says.
  io->regs.Set(kCm + cb::kConManStatus, 1);
  unsigned char rx[4] = {};
  uint64_t start = clock->NowNs();
  EXPECT_EQ(io->block.ConManSPI(1, nullptr, 0, rx, 4), 0);
  EXPECT_GT(clock->NowNs() - start, 2000000000ull);
  EXPECT_LT(clock->NowNs() - start, 2100000000ull);

  // A failed status read also ends in 0; the caller sees no difference from a timeout.
  io->regs.FailAccess(kCm + cb::kConManStatus);
  EXPECT_EQ(io->block.ConManSPI(1, nullptr, 0, rx, 4), 0);
}

TEST_F(CommandBlockTest, TransportBaseResults) {
  zyntest::StubTransport base(0x31);
  base.SetTraceLogger(&logger);
  unsigned int timeout = 7;
  EXPECT_EQ(base.GetTransferTimeout(nullptr), 0);
  EXPECT_EQ(base.GetTransferTimeout(&timeout), 1);
  EXPECT_EQ(timeout, 0u);
  EXPECT_EQ(base.GetProductID(), 0x31u);
  // 0x1000 is neither 1 nor 0. Callers must compare the result with 1, since a test for non-zero
  // would take this for a success.
  EXPECT_EQ(base.Open(), 0x1000);
  EXPECT_EQ(base.ReadRegister(0, &timeout), 0x1000);
  EXPECT_EQ(base.vRegWrite(1, 2, 3), 0);
  EXPECT_EQ(base.ReceiveStatusInit(), 1);
  // The 9s prove that a successful call really writes both zeros; the call with a null second
  // pointer is refused.
  unsigned int status = 9;
  int error = 9;
  EXPECT_EQ(base.GetInterfaceStatus(&status, nullptr), 0);
  EXPECT_EQ(base.GetInterfaceStatus(&status, &error), 1);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(error, 0);
  // There is no text for an error code here, so whoever prints the result has to check for null.
  EXPECT_EQ(base.GetInterfaceErrorCodeString(1), nullptr);
  EXPECT_EQ(base.WaitForTransferBuffer(&status, 10), 0);
  EXPECT_EQ(base.ConManSPI(1, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(base.LogDeviceInterface(&logger), 1);
  // Four lines for the whole test: two refusals and the two written by LogDeviceInterface. The
  // calls refused for a null pointer leave no trace in the log.
  std::vector<std::string> expected = {
      "ERROR: WaitForTransferBuffer() is not implemented for this interface.",
      "ERROR: ConMan SPI interface is not supported by this device.",
      "Communication interface: Not registered",
      "Physical interface     : Not registered",
  };
  EXPECT_EQ(Logged(), expected);
}
