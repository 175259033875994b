// The current Ethernet unit transport against units simulated on loopback
// addresses: opening, commands and their replies, FIFO reads, and the
// collection thread's buffers, carries, flushes and faults.
#include "EthernetUnitTest.h"
#include "hwif/EthernetReplies.h"
#include "hwif/ZYN5_Ethernet.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

class CurrentUnitTest : public EthernetUnitTest<CurrentUnit, ZYN5_Ethernet> {
protected:
  // Streams into `count` buffers of `size` bytes.
  ZYN5_Ethernet& Streaming(unsigned count, unsigned size) {
    ZYN5_Ethernet& t = Opened();
    EXPECT_EQ(t.SetupDMA(), 1);
    EXPECT_EQ(t.SetTransferBuffers(count, size), 1);
    return t;
  }
  // The next filled buffer, waiting for the thread; empty when none came.
  // The unit sends at once: the wait takes no library time.
  std::vector<uint8_t> Next(ZYN5_Ethernet& t) {
    unsigned filled = 0;
    const uint64_t before = m_clock->NowNs();
    t.WaitForTransferBuffer(&filled, 5000);
    EXPECT_EQ(m_clock->NowNs() - before, 0u);
    unsigned char* data = nullptr;
    unsigned bytes = 0;
    if (filled == 0 || !t.ReceiveDataFinish(0, &data, &bytes))
      return {};
    std::vector<uint8_t> copy(data, data + bytes);
    t.TransferBufferParsingComplete();
    return copy;
  }
  // The stream's bytes from offset on, as the unit's default source sends them.
  static std::vector<uint8_t> Expected(uint64_t offset, size_t n, bool swapped) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
      uint64_t o = offset + i;
      if (swapped)
        o ^= 1;
      bytes[i] = uint8_t(o % 2 == 0 ? (o / 2) >> 8 : o / 2);
    }
    return bytes;
  }
};

TEST_F(CurrentUnitTest, OpenTakesThePortsFromTheUnitsReply) {
  ZYN5_Ethernet& t = Opened();
  const std::string ports = "Ports:  15000, " + std::to_string(Unit().CommandPort()) + ", " +
                            std::to_string(Unit().FifoPort()) + ", " + std::to_string(Unit().DataPort()) + ".";
  EXPECT_TRUE(InLog(ports));
  EXPECT_TRUE(InLog("Host interface MTU: 9000."));
  EXPECT_TRUE(InLog("ZYN interface address:  " + DottedAddress(Unit().Address()) + "."));
  EXPECT_EQ(t.IsEthernetDevice(), 1);
  EXPECT_EQ(t.Address(), Unit().Address());
  EXPECT_EQ(t.GetProductID(), 35u); // as the factory's row gave it
  // Commands reach the board through those ports.
  m_board.Poke(0x1234, 0xCAFEF00D);
  unsigned word = 0;
  EXPECT_EQ(t.SendCommand(31, 0x1234, 0, &word), 1);
  EXPECT_EQ(word, 0xCAFEF00Du);
  EXPECT_EQ(t.SendCommand(30, 0x1238, 0, 0x55u), 1);
  EXPECT_EQ(m_board.Peek(0x1238), 0x55u);
}

TEST_F(CurrentUnitTest, AddressTextsRatesAndTheDiscoveryPort) {
  ZYN5_Ethernet t;
  const uint8_t bytes[4] = {192, 168, 0, 1};
  uint32_t word = 0;
  std::memcpy(&word, bytes, 4);
  EXPECT_EQ(t.SetZYNIPAddr(word), 1);
  EXPECT_STREQ(t.GetZYNIPAddr(), "192.168.0.1");
  EXPECT_EQ(Ethernet::GetTransferRate(1000000, 125000), 1000u);
  EXPECT_EQ(Ethernet::GetTransferRate(0, 125000), 0u);
  long long ns = 0;
  EXPECT_EQ(t.TopTimer(&ns), 0);
  EXPECT_EQ(t.PushTimer(), 1);
  m_clock->AdvanceMs(3);
  EXPECT_EQ(t.PopTimer(&ns), 1);
  EXPECT_EQ(ns, 3000000);
  // A unit answering only on 15005 is found once the port is set.
  CurrentUnit on15005(m_net.get(), nullptr, 15005);
  unsigned units[100], hosts[100];
  EXPECT_EQ(t.DiscoverZYN(units, hosts, 100), 0);
  t.SetDiscoveryPort(15005);
  EXPECT_EQ(t.DiscoverZYN(units, hosts, 100), 1);
  EXPECT_EQ(units[0], on15005.Address());
  EXPECT_EQ(hosts[0], m_host);
}

TEST(EthernetByteSwap, EveryWholeWordOfEveryLengthIsSwapped) {
  for (size_t n : {0u, 1u, 2u, 3u, 15u, 16u, 17u, 31u, 33u, 64u, 95u}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> bytes(n + 1, 0xEE), want(n + 1, 0xEE);
    for (size_t i = 0; i < n; ++i)
      bytes[i] = uint8_t(i);
    for (size_t i = 0; i < n; ++i)
      want[i] = uint8_t(i + 1 < n || n % 2 == 0 ? i ^ 1 : i);
    zyn::eth::SwapBytePairs(bytes.data(), n);
    EXPECT_EQ(bytes, want);
  }
}

TEST_F(CurrentUnitTest, OpenFailsOnUnitsThatGiveNoUsablePorts) {
  struct Case {
    const char* name;
    UnitFaults faults;
  } cases[] = {{"silent", {}}, {"port zero", {}}, {"short", {}}};
  cases[0].faults.silent = true;
  cases[1].faults.port_zero = true;
  cases[2].faults.short_discovery = true;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_unit.reset();
    Unit().faults = c.faults;
    ZYN5_Ethernet& t = Made();
    EXPECT_EQ(t.Open(), 0);
    EXPECT_TRUE(InLog("Failed to get ports from device."));
  }
}

TEST_F(CurrentUnitTest, CommandRepliesAndTheirMessages) {
  struct Case {
    const char* name;
    void (*set)(UnitFaults&);
    int result;
    unsigned word;
    const char* message;
    uint64_t waited_ms; // library time the command took
  } cases[] = {
      {"ack", [](UnitFaults&) {}, 1, 0x77, nullptr, 0},
      {"nack", [](UnitFaults& f) { f.nack = true; }, 0, 0xBAD, "NACK: 0x00000bad", 0},
      {"one byte", [](UnitFaults& f) { f.short_reply = 1; }, 0, 0, "Unknown ack: 0x00 (1 bytes)", 0},
      {"three bytes", [](UnitFaults& f) { f.short_reply = 3; }, 0, 0, "Unknown ack: 0x000000 (3 bytes)", 0},
      {"seven bytes", [](UnitFaults& f) { f.short_reply = 7; }, 0, 0, "Unknown ack: 0x00000001 (7 bytes)", 0},
      {"garbage", [](UnitFaults& f) { f.garbage = true; }, 0, 0, "Unknown ack: 0x12345678", 0},
      {"silence", [](UnitFaults& f) { f.silent_commands = true; }, 0, 0, "recvfrom() failed", 1000},
      {"foreign sender", [](UnitFaults& f) { f.foreign_sender = true; }, 1, 0x77, nullptr, 0},
      {"flood", [](UnitFaults& f) { f.flood = 20; }, 1, 0x77, nullptr, 0},
  };
  ZYN5_Ethernet& t = Opened();
  m_board.Poke(0x40, 0x77);
  m_board.Poke(0x44, 0x99);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unit().faults = UnitFaults{};
    c.set(Unit().faults);
    const uint64_t before = m_clock->NowNs();
    unsigned word = 0;
    EXPECT_EQ(t.SendCommand(31, 0x40, 0, &word), c.result);
    EXPECT_EQ(word, c.word);
    if (c.message) {
      EXPECT_TRUE(InLog(c.message)) << c.message;
    }
    // An answer takes no time, silence exactly the one deadline.
    EXPECT_EQ(m_clock->NowNs() - before, c.waited_ms * 1000000ull);
    // The next exchange gets its own reply, not a leftover.
    Unit().faults = UnitFaults{};
    EXPECT_TRUE(WaitUntil([&] { return Unit().Quiet(); }));
    EXPECT_EQ(t.SendCommand(31, 0x44, 0, &word), 1);
    EXPECT_EQ(word, 0x99u);
  }
}

TEST_F(CurrentUnitTest, LateRepliesAreNeverTakenForTheNextCommand) {
  ZYN5_Ethernet& t = Opened();
  m_board.Poke(0x40, 0x11);
  m_board.Poke(0x44, 0x22);
  Unit().faults.late = true;
  unsigned word = 0;
  EXPECT_EQ(t.SendCommand(31, 0x40, 0, &word), 0);
  Unit().faults.late = false;
  EXPECT_EQ(t.SendCommand(31, 0x44, 0, &word), 1);
  EXPECT_EQ(word, 0x22u);
}

TEST_F(CurrentUnitTest, FifoReadsOfFewAndOfManyWords) {
  ZYN5_Ethernet& t = Opened();
  for (unsigned n : {4u, 300u}) {
    SCOPED_TRACE(n);
    std::vector<uint32_t> words(n);
    for (unsigned i = 0; i < n; ++i)
      words[i] = 0xA0000000u + i;
    m_board.PushFifoOut(words);
    unsigned avail = 0;
    EXPECT_EQ(t.GetFifoOutAvailWords(&avail), 1);
    EXPECT_EQ(avail, n);
    std::vector<unsigned> got(n, 0);
    EXPECT_EQ(t.ReadFifoOut(got.data(), n), 1);
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end()), words);
  }
  // 300 words go as requests of at most 128.
  EXPECT_EQ(Unit().FifoReads(), (std::vector<uint32_t>{4, 128, 128, 44}));
  // A word the unit marks invalid is taken with a warning.
  unsigned one = 7;
  EXPECT_EQ(t.ReadFifoOut(&one, 1), 1);
  EXPECT_TRUE(InLog("Unrecognized status (0) for FIFO word 0"));
  EXPECT_EQ(t.ReadFifoOut(nullptr, 0), 1);
  Unit().faults.silent_commands = true;
  unsigned avail = 0;
  EXPECT_EQ(t.GetFifoOutAvailWords(&avail), 0);
}

TEST_F(CurrentUnitTest, BufferSizesAndRefusedStarts) {
  ZYN5_Ethernet& t = Opened();
  EXPECT_EQ(t.SetupDMA(), 1);
  EXPECT_EQ(t.SetTransferBuffers(4, 100000), 1);
  EXPECT_TRUE(InLog("Specified transfer buffer size (100000) is larger than the maxium supported (72704) size."));
  EXPECT_EQ(t.GetNofBuffers(), 4);
  EXPECT_EQ(t.GetMaxTransferSize(), 64512u);
  EXPECT_EQ(t.ReceiveDataInit(4096, 7), 0);
  EXPECT_TRUE(InLog("Not enough buffers (5) for specified prefetch (7)"));
  EXPECT_EQ(t.ReceiveDataInit(72705, 0), 0);
  EXPECT_TRUE(InLog("Requested transfer size (72705) is larger than the receive buffer size (72704)"));
  EXPECT_EQ(t.SetTransferBuffers(0, 8192), 1);
  EXPECT_EQ(t.ReceiveDataInit(4096, 0), 0);
  EXPECT_TRUE(InLog("Not enough buffers (1), minimum required(2) for ethernet"));
  // A buffer below the spare bytes has no transfer size left.
  EXPECT_EQ(t.SetTransferBuffers(2, 1024), 1);
  EXPECT_EQ(t.GetMaxTransferSize(), 0u);
}

TEST_F(CurrentUnitTest, TransferLengthsTheThreadRefuses) {
  ZYN5_Ethernet& t = Streaming(4, 65536);
  struct Case {
    int length;
    const char* message;
  } cases[] = {{12, "data length has to be a multiple of 8"}, {4, "data length has to be > 8"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(t.ReceiveDataInit(c.length, 0), 1);
    t.ReceiveDataAbort(); // joins the thread that refused
    EXPECT_TRUE(InLog(c.message));
    EXPECT_TRUE(InLog("Collection thread exit error: Failed to start transfer"));
    // Reported once more by the next start, which clears it.
    EXPECT_EQ(t.ReceiveDataInit(8192, 0), 0);
    EXPECT_EQ(t.ReceiveDataInit(8192, 0), 1);
    EXPECT_EQ(Next(t).size(), 8192u);
    t.ReceiveDataAbort();
  }
  EXPECT_EQ(t.VerifyTransferParameters(8, 160, 0), 1);
  EXPECT_EQ(t.VerifyTransferParameters(516104, 160, 0), 0);
  EXPECT_TRUE(InLog("Specified data length is too large"));
  EXPECT_EQ(t.VerifyTransferParameters(8, 160, 64513), 0);
}

TEST_F(CurrentUnitTest, BatchesArriveInOrderSwappedOrAsReceived) {
  for (bool as_received : {false, true}) {
    SCOPED_TRACE(as_received);
    ZYN5_Ethernet& t = Streaming(4, 16384);
    t.SetTransferByteOrder(as_received);
    Unit().datagram_bytes = 4096;
    EXPECT_EQ(t.ReceiveDataInit(16384, 3), 1);
    uint64_t offset = 0;
    for (int b = 0; b < 8; ++b) {
      std::vector<uint8_t> got = Next(t);
      ASSERT_EQ(got.size(), 16384u) << b;
      EXPECT_EQ(got, Expected(offset, got.size(), !as_received)) << b;
      offset += got.size();
    }
    t.ReceiveDataAbort();
    // Each batch is one start request of R + 1 transfers.
    ASSERT_GE(Unit().Starts().size(), 2u);
    EXPECT_EQ(Unit().Starts()[0].length, 16384u);
    EXPECT_EQ(Unit().Starts()[0].repeats, 3u);
    EXPECT_EQ(Unit().Starts()[0].sleep, 160u);
    m_transport.reset();
    m_unit.reset();
  }
}

TEST_F(CurrentUnitTest, ACompleteBufferCarriesItsLastPartialKibibyte) {
  ZYN5_Ethernet& t = Streaming(4, 65536);
  t.SetTransferByteOrder(true);
  // One datagram brings the buffer to 4196 bytes.
  Unit().datagram_bytes = 4196;
  Unit().SetSource([](uint64_t o, uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
      b[i] = uint8_t((o + i) * 7);
  });
  EXPECT_EQ(t.ReceiveDataInit(4096, 1), 1);
  std::vector<uint8_t> first = Next(t);
  ASSERT_EQ(first.size(), 4096u);
  std::vector<uint8_t> second = Next(t);
  // The next buffer starts with the 100 bytes carried.
  ASSERT_EQ(second.size(), 4096u);
  for (size_t i = 0; i < second.size(); ++i)
    ASSERT_EQ(second[i], uint8_t((4096 + i) * 7)) << i;
  t.ReceiveDataAbort();
}

TEST_F(CurrentUnitTest, FlushesHandOverWholeKibibytesOnly) {
  struct Case {
    uint64_t bytes;
    size_t handed;
  } cases[] = {{500, 0}, {2148, 2048}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    m_transport.reset();
    m_unit.reset();
    Unit().faults.stop_after = c.bytes;
    Unit().datagram_bytes = c.bytes;
    ZYN5_Ethernet& t = Streaming(4, 65536);
    EXPECT_EQ(t.ReceiveDataInit(8192, 0), 1);
    // Delivered on loopback once sent: the flush comes after the data.
    EXPECT_TRUE(WaitUntil([&] { return Unit().DatagramsSent() != 0; }));
    EXPECT_EQ(t.FlushETHBuffers(), 1);
    unsigned filled = 0;
    t.GetTransferBufferStatus(&filled);
    if (c.handed == 0) {
      EXPECT_EQ(filled, 0u);
    } else {
      EXPECT_EQ(Next(t).size(), c.handed);
    }
    t.ReceiveDataAbort();
  }
}

TEST_F(CurrentUnitTest, StreamFaultsEndInTheThreadsExitCode) {
  struct Case {
    const char* name;
    void (*set)(UnitFaults&);
    int length;
    const char* message;
  } cases[] = {
      {"oversized datagram", [](UnitFaults& f) { f.oversized = 20000; }, 8192,
       "Collection thread error: Internal error"},
      // The batch ends 8 bytes into a kibibyte.
      {"odd stream", [](UnitFaults&) {}, 8200, "Data length error. Aborting collection thread..."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_transport.reset();
    m_unit.reset();
    c.set(Unit().faults);
    ZYN5_Ethernet& t = Streaming(4, 8192 + 1024);
    EXPECT_EQ(t.ReceiveDataInit(c.length, 0), 1);
    unsigned status = 0;
    int error = 0;
    // The thread ends on the fault by itself.
    EXPECT_TRUE(WaitUntil([&] { return t.GetInterfaceStatus(&status, &error) == 1 && status != 2; }));
    EXPECT_EQ(status, 1u);
    unsigned char* data = nullptr;
    unsigned bytes = 0;
    EXPECT_EQ(t.ReceiveDataFinish(0, &data, &bytes), 0);
    EXPECT_TRUE(InLog(c.message)) << c.message;
    EXPECT_EQ(t.ReceiveDataInit(8192, 0), 0); // reported once
    EXPECT_EQ(t.ReceiveDataInit(8192, 0), 1);
    t.ReceiveDataAbort();
  }
}

TEST_F(CurrentUnitTest, AStreamThatStopsWaitsUntilAborted) {
  for (bool dropped : {false, true}) {
    SCOPED_TRACE(dropped);
    m_transport.reset();
    m_unit.reset();
    if (dropped)
      Unit().faults.drop_datagram = 1;
    else
      Unit().faults.stop_after = 4096;
    Unit().datagram_bytes = 4096;
    ZYN5_Ethernet& t = Streaming(4, 16384);
    EXPECT_EQ(t.ReceiveDataInit(16384, 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return Unit().DatagramsSent() >= (dropped ? 3u : 1u); }));
    // Nothing more comes: the thread sleeps until a datagram or the abort.
    EXPECT_LE(WaitsOverAGuard(), 2u);
    const uint64_t before = m_clock->NowNs();
    unsigned filled = 9;
    EXPECT_EQ(t.WaitForTransferBuffer(&filled, 100), 1);
    EXPECT_EQ(filled, 0u);
    EXPECT_EQ(m_clock->NowNs() - before, 100000000ull);
    unsigned status = 0;
    int error = 0;
    EXPECT_EQ(t.GetInterfaceStatus(&status, &error), 1);
    EXPECT_EQ(status, 2u);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(t.ReceiveDataAbort(), 1);
    EXPECT_EQ(t.GetInterfaceStatus(&status, &error), 1);
    EXPECT_EQ(status, 1u);
    EXPECT_STREQ(t.GetInterfaceErrorCodeString(-3), "Thread aborted");
    EXPECT_EQ(t.GetInterfaceErrorCodeString(1), nullptr);
  }
}

TEST_F(CurrentUnitTest, AbortWhileWaitingForBuffersThenRestart) {
  ZYN5_Ethernet& t = Streaming(2, 8192 + 1024);
  t.SetTransferByteOrder(true);
  Unit().datagram_bytes = 8192;
  EXPECT_EQ(t.ReceiveDataInit(8192, 2), 1);
  // Three buffers filled and none given back: the thread sleeps until room.
  unsigned filled = 0;
  EXPECT_TRUE(WaitUntil([&] { return t.GetTransferBufferStatus(&filled) == 1 && filled >= 3; }));
  EXPECT_EQ(filled, 3u);
  EXPECT_LE(WaitsOverAGuard(), 2u);
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  EXPECT_EQ(t.ReceiveDataInit(8192, 0), 1);
  // The restart streams from the unit's next bytes, nothing of the old batch.
  std::vector<uint8_t> got = Next(t);
  ASSERT_EQ(got.size(), 8192u);
  EXPECT_EQ(got, Expected(3 * 8192, 8192, false));
  // New buffers under a running thread: it stops first.
  EXPECT_EQ(t.SetTransferBuffers(4, 16384), 1);
  unsigned status = 0;
  int error = 0;
  t.GetInterfaceStatus(&status, &error);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(t.ReceiveDataInit(16384, 0), 1);
  EXPECT_EQ(Next(t).size(), 16384u);
}

TEST_F(CurrentUnitTest, AnAbortedBatchsTailNeverOpensTheNext) {
  // The unit sends only what the test hands it, each run of one value.
  struct Bytes {
    std::mutex mutex;
    std::vector<uint8_t> waiting;
    void Add(size_t n, uint8_t value) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        waiting.insert(waiting.end(), n, value);
      }
      StreamFed();
    }
  };
  auto bytes = std::make_shared<Bytes>();
  Unit().datagram_bytes = 4096;
  Unit().SetTake([bytes](uint8_t* out, size_t n) {
    std::lock_guard<std::mutex> lock(bytes->mutex);
    n = std::min(n, bytes->waiting.size());
    std::copy(bytes->waiting.begin(), bytes->waiting.begin() + long(n), out);
    bytes->waiting.erase(bytes->waiting.begin(), bytes->waiting.begin() + long(n));
    return n;
  });
  ZYN5_Ethernet& t = Streaming(4, 8192 + 1024);
  t.SetTransferByteOrder(true);
  bytes->Add(8192, 0xA1);
  EXPECT_EQ(t.ReceiveDataInit(8192, 1), 1);
  EXPECT_EQ(Next(t), std::vector<uint8_t>(8192, 0xA1));
  EXPECT_EQ(t.ReceiveDataAbort(), 1);
  // The rest of the aborted batch still arrives and waits on the socket.
  bytes->Add(4096, 0xB2);
  EXPECT_TRUE(WaitUntil([&] { return Unit().DatagramsSent() >= 3; }));
  EXPECT_EQ(t.ReceiveDataInit(8192, 0), 1);
  EXPECT_TRUE(WaitUntil([&] { return Unit().Starts().size() >= 2; }));
  bytes->Add(8192, 0xC3);
  EXPECT_EQ(Next(t), std::vector<uint8_t>(8192, 0xC3));
  t.ReceiveDataAbort();
}

TEST_F(CurrentUnitTest, DatagramsOfOtherSendersNeverReachTheBuffers) {
  Unit().faults.foreign_sender = true;
  Unit().datagram_bytes = 2048;
  ZYN5_Ethernet& t = Streaming(4, 8192 + 1024);
  EXPECT_EQ(t.ReceiveDataInit(8192, 1), 1);
  EXPECT_EQ(Next(t), Expected(0, 8192, true));
  EXPECT_EQ(Next(t), Expected(8192, 8192, true));
}

// The caller's commands run beside the collection thread's stream.
TEST_F(CurrentUnitTest, CommandsFromASecondThreadWhileStreaming) {
  ZYN5_Ethernet& t = Streaming(4, 8192 + 1024);
  t.SetTransferByteOrder(true);
  EXPECT_EQ(t.ReceiveDataInit(8192, 1), 1);
  CommandsBesideTheStream(t, 6, 8192, [&](int) { return Next(t); });
  t.ReceiveDataAbort();
}

// The data-ready signal can outlive the buffers it announced (the thread set
// it after the reader took them, or the lists were renewed): a wait then
// still runs its whole time-out, and the next buffer still wakes it.
TEST_F(CurrentUnitTest, AStaleDataSignalDoesNotEndTheWaitEarly) {
  ZYN5_Ethernet& t = Streaming(4, 8192 + 1024);
  EXPECT_EQ(t.ReceiveDataInit(8192, 1), 1);
  unsigned filled = 0;
  t.WaitForTransferBuffer(&filled, 5000);
  ASSERT_GT(filled, 0u);
  // New buffers: the thread stops and nothing is filled, the signal stays.
  EXPECT_EQ(t.SetTransferBuffers(4, 8192 + 1024), 1);
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(t.WaitForTransferBuffer(&filled, 100), 1);
  EXPECT_EQ(filled, 0u);
  EXPECT_EQ(m_clock->NowNs() - before, 100000000ull);
  EXPECT_EQ(t.ReceiveDataInit(8192, 1), 1);
  EXPECT_EQ(Next(t).size(), 8192u);
  t.ReceiveDataAbort();
}

} // namespace
