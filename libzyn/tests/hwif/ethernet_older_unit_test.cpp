// The older Ethernet unit transport against units simulated on loopback:
// ports from the discovery reply and the core's registers, sequenced
// commands, the fast FIFO, the core's settings and the request-driven
// stream with and without fixed lengths.
#include "EthernetUnitTest.h"
#include "hwif/ZYN21_Ethernet.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

// Checks the older transport from both ends: by its return values and log lines, and by what the
// simulated unit recorded, such as core register writes, sequence numbers and stream starts.
// Registers are addressed as offsets from this base. A test sets faults on the unit, opens the
// transport through the fixture and then issues commands or starts a stream. Streams follow a
// fixed order: set the buffers, start requests, take buffers one by one, abort.
constexpr uint32_t kCore = 0x53000000;

class OlderUnitTest : public EthernetUnitTest<OlderUnit, ZYN21_Ethernet> {
protected:
  // Keeps repeated values in recorded order, which CoreRegister cannot show: two writes of 0 come
  // back as {0, 0}.
  std::vector<uint32_t> WritesOf(uint32_t address) {
    std::vector<uint32_t> values;
    for (auto& w : Unit().CoreWrites())
      if (w.first == address)
        values.push_back(w.second);
    return values;
  }
  // Copies the bytes before TransferBufferParsingComplete gives the buffer back, since the thread
  // may then fill it again. An empty result means that no buffer came.
  std::vector<uint8_t> Next(ZYN21_Ethernet& t) {
    unsigned char* data = nullptr;
    unsigned bytes = 0;
    if (!t.ReceiveDataFinish(0, &data, &bytes))
      return {};
    std::vector<uint8_t> copy(data, data + bytes);
    t.TransferBufferParsingComplete();
    return copy;
  }
};

TEST_F(OlderUnitTest, OpenTakesThePortsAndSetsUpTheCore) {
  ZYN21_Ethernet& t = Opened();
  EXPECT_EQ(t.GetProductID(), 32u); // as the factory's row gave it
  EXPECT_TRUE(InLog("DEBUG: Discovery msg Command Port: " + std::to_string(Unit().CommandPort())));
  EXPECT_TRUE(InLog("DEBUG: Received Command Port: " + std::to_string(Unit().CommandPort())));
  EXPECT_EQ(WritesOf(kCore + 0x48), (std::vector<uint32_t>{2064}));
  // 10000 Mbit/s: no rate limit.
  EXPECT_EQ(WritesOf(kCore + 0x40), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(t.Open(), 1);
  EXPECT_TRUE(InLog("Ethernet is already Open"));
  // Every packet takes the next number of the process-wide sequence.
  auto seq = Unit().Sequences();
  ASSERT_GE(seq.size(), 3u);
  // The sequence is shared by the whole process, so the first number depends on what ran before;
  // just the steps between neighbours are checked.
  for (size_t i = 1; i < seq.size(); ++i)
    EXPECT_EQ(seq[i], seq[i - 1] + 1);
  // Commands of the board pass through.
  m_board.Poke(0x100, 0x1234);
  unsigned word = 0;
  EXPECT_EQ(t.SendCommand(31, 0x100, 0, &word), 1);
  EXPECT_EQ(word, 0x1234u);
}

TEST_F(OlderUnitTest, PresetPortsSkipTheDiscovery) {
  ZYN21_Ethernet& t = Made();
  // The port sits in the upper 16 bits of the register: 0x3A980000 would give 0x3A98, port 15000.
  const uint16_t data = uint16_t(Unit().CoreRegister(kCore + 0x30) >> 16);
  const uint16_t fifo = uint16_t(Unit().CoreRegister(kCore + 0x3C) >> 16);
  EXPECT_EQ(t.SetupPorts(Unit().CommandPort(), data, fifo, 0), 1);
  Unit().faults.short_discovery = true; // a discovery would fail
  EXPECT_EQ(t.Open(), 1) << ErrorLines();
  unsigned v = 0;
  EXPECT_EQ(t.ReadRegister(kCore + 0x04, &v), 1);
  EXPECT_EQ(v, 1u);
  // Opening again by host address is refused while open.
  EXPECT_EQ(t.Open(m_host), 0);
  EXPECT_EQ(t.SetupPorts(0, 0, 0, 1900), 1);
  EXPECT_TRUE(InLog("Changing the discovery port."));
}

TEST_F(OlderUnitTest, TwoUnitsBehindOneHostAddressBothOpen) {
  // Declared before its transport, so the transport is destroyed first.
  OlderUnit second(m_net.get(), nullptr);
  ZYN21_Ethernet& t = Opened();
  auto other = MakeFor(second);
  EXPECT_EQ(other->Open(), 1) << ErrorLines();
  unsigned word = 0;
  // Both sessions are read after the second open, which shows that it did not disturb the first.
  EXPECT_EQ(t.ReadRegister(kCore + 0x04, &word), 1);
  EXPECT_EQ(other->ReadRegister(kCore + 0x04, &word), 1);
  // A discovery while both are open finds both.
  ZYN21_Ethernet scan;
  unsigned units[100], hosts[100];
  EXPECT_EQ(scan.DiscoverZYN(units, hosts, 100), 2);
}

// The kernel hands a unit's ports out on the unit's address; the host's own
// sockets on its address may take the same numbers before the open binds them.
TEST_F(OlderUnitTest, PortsTheHostTookSinceTheUnitChoseThemAreChosenAgain) {
  // Both ports are noted before the transport opens, as the open is expected to replace them.
  const uint16_t command = Unit().CommandPort();
  const uint16_t fifo = uint16_t(Unit().CoreRegister(kCore + 0x3C) >> 16);
  std::vector<int> held;
  for (uint16_t port : {command, fifo}) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Binding the same numbers on the host's address is what makes them unavailable to the
    // transport, so this must come before Opened().
    a.sin_addr.s_addr = m_host;
    a.sin_port = htons(port);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    held.push_back(s);
  }
  ZYN21_Ethernet& t = Opened();
  EXPECT_NE(Unit().CommandPort(), command);
  EXPECT_NE(uint16_t(Unit().CoreRegister(kCore + 0x3C) >> 16), fifo);
  unsigned word = 0;
  EXPECT_EQ(t.ReadRegister(kCore + 0x04, &word), 1);
  // A discovery while it is open keeps the ports of the session.
  const uint16_t open_with = Unit().CommandPort();
  ZYN21_Ethernet scan;
  unsigned units[100], hosts[100];
  EXPECT_EQ(scan.DiscoverZYN(units, hosts, 100), 1);
  EXPECT_EQ(Unit().CommandPort(), open_with);
  EXPECT_EQ(t.ReadRegister(kCore + 0x04, &word), 1);
  for (int s : held)
    close(s);
}

TEST_F(OlderUnitTest, RegisterWritesAreCheckedAgainstTheEcho) {
  ZYN21_Ethernet& t = Opened();
  EXPECT_EQ(t.WriteRegister(kCore + 0x28, 0xFFFFFF00u), 1);
  // With the unit's own echo off, the handler answers a write with 0x5, so writing 0x6 must fail
  // on the comparison although a reply came.
  Unit().echo_writes = false;
  m_board.OnCommand(30, [](uint32_t, uint32_t, uint32_t, uint32_t& ret) {
    ret = 0x5;
    return true;
  });
  EXPECT_EQ(t.WriteRegister(0x200, 0x6), 0);
  EXPECT_TRUE(InLog("Register: 0x200 Data: 0x5 != 0x6"));
  Unit().faults.nack = true;
  EXPECT_EQ(t.WriteRegister(kCore + 0x28, 1), 0);
  EXPECT_TRUE(InLog("NACK: 0x00000bad"));
  EXPECT_TRUE(InLog("WriteRegister failed to send command, see previous error."));
  // Clears the nack first, so the three-byte reply is the one fault under test.
  Unit().faults = UnitFaults{};
  Unit().faults.short_reply = 3;
  unsigned v = 0;
  EXPECT_EQ(t.ReadRegister(kCore + 0x04, &v), 0);
  EXPECT_TRUE(InLog("Unknow ack: 0x000000 (3 bytes)"));
}

TEST_F(OlderUnitTest, CommandRepliesAndTheirMessages) {
  // The lambdas capture nothing and so convert to plain function pointers. Messages are matched as
  // literal text and must follow the library's wording to the letter.
  struct Case {
    const char* name;
    void (*set)(UnitFaults&);
    int result;
    unsigned word;
    const char* message;
    uint64_t waited_ms; // library time the command took
  } cases[] = {
      {"ack", [](UnitFaults&) {}, 1, 0x77, nullptr, 0},
      {"nack", [](UnitFaults& f) { f.nack = true; }, 0, 0, "NACK: 0x00000bad", 0},
      {"one byte", [](UnitFaults& f) { f.short_reply = 1; }, 0, 0, "Unknow ack: 0x00 (1 bytes)", 0},
      {"seven bytes", [](UnitFaults& f) { f.short_reply = 7; }, 0, 0, "Unknow ack: 0x00000001", 0},
      {"garbage", [](UnitFaults& f) { f.garbage = true; }, 0, 0, "Unknow ack: 0x00000007", 0},
      {"silence", [](UnitFaults& f) { f.silent_commands = true; }, 0, 0, "SendCommand recive failed", 1000},
      {"late", [](UnitFaults& f) { f.late = true; }, 0, 0, "SendCommand recive failed", 1000},
      {"foreign sender", [](UnitFaults& f) { f.foreign_sender = true; }, 1, 0x77, nullptr, 0},
      {"flood", [](UnitFaults& f) { f.flood = 20; }, 1, 0x77, nullptr, 0},
  };
  ZYN21_Ethernet& t = Opened();
  m_board.Poke(0x40, 0x77);
  m_board.Poke(0x44, 0x99);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unit().faults = UnitFaults{};
    c.set(Unit().faults);
    const uint64_t before = m_clock->NowNs();
    // Starts at 5, a value no case expects, so a failed command is seen to set the word to 0.
    unsigned word = 5;
    EXPECT_EQ(t.SendCommand(31, 0x40, 0, &word), c.result);
    EXPECT_EQ(word, c.word);
    if (c.message) {
      EXPECT_TRUE(InLog(c.message)) << c.message;
    }
    // An answer takes no time, silence exactly the one deadline; the next
    // exchange gets its own reply.
    EXPECT_EQ(m_clock->NowNs() - before, c.waited_ms * 1000000ull);
    // The unit must have finished sending before the next command, or a late reply could still be
    // on its way. The second address holds 0x99 instead of 0x77, so a leftover answer would show.
    Unit().faults = UnitFaults{};
    EXPECT_TRUE(WaitUntil([&] { return Unit().Quiet(); }));
    EXPECT_EQ(t.SendCommand(31, 0x44, 0, &word), 1);
    EXPECT_EQ(word, 0x99u);
  }
}

TEST_F(OlderUnitTest, SpeedWordsAndDmaLengths) {
  ZYN21_Ethernet& t = Opened();
  // An accepted speed gives two writes, first 0 and then the limit word; for 1000 Mbit/s that is
  // 0x80010000 | 1630 = 0x8001065E. A refused speed must leave the register untouched.
  struct Case {
    unsigned mbits;
    int result;
    std::vector<uint32_t> writes;
  } cases[] = {{1000, 1, {0, 0x80010000u | 1630}}, {10000, 1, {0, 0}}, {20, 0, {}}, {10001, 0, {}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.mbits);
    // Opening has already written this register, so the comparison below starts after the writes
    // counted here.
    const size_t before = WritesOf(kCore + 0x40).size();
    EXPECT_EQ(t.SetEthernetDMASpeed(c.mbits), c.result);
    auto writes = WritesOf(kCore + 0x40);
    EXPECT_EQ(std::vector<uint32_t>(writes.begin() + long(before), writes.end()), c.writes);
  }
  EXPECT_TRUE(InLog("Can not set speed: 20 Mbit/s."));
  // An odd length is lowered and still succeeds, while 0 is refused.
  EXPECT_EQ(t.SetupDMA(5), 1);
  EXPECT_EQ(Unit().CoreRegister(kCore + 0x2C), 4u);
  EXPECT_TRUE(InLog("Changed 5 to 4"));
  EXPECT_EQ(t.SetupDMA(0u), 0);
  EXPECT_EQ(t.ClearARPCache(), 1);
  EXPECT_EQ(t.SetupEthernet("192.168.0.2", "192.168.0.1", "192.168.0.254", "255.255.255.0"), 1);
  EXPECT_EQ(Unit().CoreRegister(kCore + 0x28), 0x00FFFFFFu);
}

TEST_F(OlderUnitTest, FifoReadsTakeWhatIsAvailable) {
  ZYN21_Ethernet& t = Opened();
  m_board.PushFifoOut({1, 2, 3, 4});
  // The filler shows that the six words beyond the available four are really set to 0, not left
  // alone.
  std::vector<unsigned> words(10, 0xEEEE);
  EXPECT_EQ(t.ReadFifoOut(words.data(), 10), 1);
  EXPECT_EQ(words, (std::vector<unsigned>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(InLog("Only 4 words avilable, but 10 requested."));
  // The count must read 1 in this setting too; the FIFO was emptied by the read above.
  Unit().fifo_status_swapped = true;
  m_board.PushFifoOut({9});
  unsigned avail = 0;
  EXPECT_EQ(t.GetFifoOutAvailWords(&avail), 1);
  EXPECT_EQ(avail, 1u);
  Unit().faults.silent_commands = true;
  EXPECT_EQ(t.GetFifoOutAvailWords(&avail), 0);
  EXPECT_TRUE(InLog("No data received."));
}

TEST_F(OlderUnitTest, OpenFailsOnSilentOrDamagedUnits) {
  struct Case {
    const char* name;
    void (*set)(UnitFaults&);
  } cases[] = {{"silent", [](UnitFaults& f) { f.silent = true; }},
               {"port zero", [](UnitFaults& f) { f.port_zero = true; }},
               {"short", [](UnitFaults& f) { f.short_discovery = true; }}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The transport goes before the unit it talks to. Unit() and Made() then build fresh ones, so
    // no fault or port carries over between cases.
    m_transport.reset();
    m_unit.reset();
    c.set(Unit().faults);
    EXPECT_EQ(Made().Open(), 0);
    EXPECT_TRUE(InLog("Failed to get command port from device."));
  }
}

TEST_F(OlderUnitTest, StreamsRequestsWithAndWithoutFixedLengths) {
  ZYN21_Ethernet& t = Opened();
  t.SetTransferTimeout(1000);
  // 20000 is no multiple of 8192, so a fixed-length request has to end on a shorter piece: 8192 +
  // 8192 + 3616.
  Unit().datagram_bytes = 8192;
  // Fixed lengths: each request ends its buffer.
  EXPECT_EQ(t.SetTransferBuffers(4, 65536), 1);
  EXPECT_EQ(t.GetNofBuffers(), 4);
  t.SetEthernetFixedLengthTransfer(true);
  EXPECT_EQ(t.ReceiveDataInit(20000, 2), 1);
  std::vector<uint8_t> first = Next(t);
  EXPECT_EQ(first.size(), 20000u);
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], 0);
  // The stream counts in 16-bit words with the high byte first, so the second word is 0, 1;
  // swapped bytes would put the 1 at index 2.
  EXPECT_EQ(first[3], 1); // handed over as received
  EXPECT_EQ(Next(t).size(), 20000u);
  // Both requests served: the thread sleeps until the next one.
  EXPECT_LE(WaitsOverAGuard(), 2u);
  // The first stream is stopped before the transfer mode changes.
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  ASSERT_GE(Unit().Starts().size(), 2u);
  EXPECT_EQ(Unit().Starts()[0].length, 20000u);
  // Without: a buffer goes once its room falls below the spare bytes.
  t.SetEthernetFixedLengthTransfer(false);
  EXPECT_EQ(t.ReceiveDataInit(65536, 1), 1);
  std::vector<uint8_t> part = Next(t);
  // Seven datagrams of 8192 bytes. After six, 16384 bytes of room remain and the buffer stays;
  // after the seventh 8192 remain and it is handed over, although 65536 were requested.
  EXPECT_EQ(part.size(), 49152u + 8192u);
  EXPECT_EQ(part.size() % 1024, 0u);
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
}

TEST_F(OlderUnitTest, AStoppedThreadReportsAndAFlushNeedsOne) {
  ZYN21_Ethernet& t = Opened();
  EXPECT_EQ(t.FlushETHBuffers(), 0);
  EXPECT_TRUE(InLog("Unable to flush ethernet buffer. No thread runnig"));
  EXPECT_EQ(t.SetTransferBuffers(2, 16384), 1);
  // One byte more than a buffer holds, so the start itself is refused.
  EXPECT_EQ(t.ReceiveDataInit(16385, 1), 0);
  EXPECT_TRUE(InLog("Allocated memory (16384) is less than request transfer size (16385)"));
  // An oversized datagram ends the thread; a waiting reader is woken.
  Unit().faults.oversized = 40000;
  // The long time-out leaves the thread's end as the event that wakes the reader below.
  t.SetTransferTimeout(60000);
  EXPECT_EQ(t.ReceiveDataInit(16384, 1), 1);
  unsigned char* data = nullptr;
  unsigned bytes = 0;
  EXPECT_EQ(t.ReceiveDataFinish(0, &data, &bytes), 0);
  t.ReceiveDataAbort();
  EXPECT_TRUE(InLog("Collection thread return status 5"));
  // The lookup takes the code as a negative number.
  EXPECT_EQ(t.GetInterfaceErrorCodeString(-5), std::string("Thread failure"));
}

// The caller's commands run beside the collection thread's stream.
TEST_F(OlderUnitTest, CommandsFromASecondThreadWhileStreaming) {
  ZYN21_Ethernet& t = Opened();
  t.SetTransferTimeout(1000);
  // With fixed lengths a request of 8192 bytes fills exactly one buffer of that size, so requests
  // and buffers can be counted alike.
  t.SetEthernetFixedLengthTransfer(true);
  EXPECT_EQ(t.SetTransferBuffers(4, 8192), 1);
  EXPECT_EQ(t.ReceiveDataInit(8192, 4), 1);
  CommandsBesideTheStream(t, 6, 8192, [&](int b) {
    // Four requests at a time: the next four once these are taken.
    if (b == 4) {
      EXPECT_EQ(t.ReceiveDataInit(8192, 4), 1);
    }
    return Next(t);
  });
  t.ReceiveDataAbort();
}

} // namespace
