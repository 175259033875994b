// The USB 3 transport and its DMA ring on a fake bridge. The ring runs two
// threads of the transport: the clock lets waits end as soon as the other
// thread has done its part, while sleeps pass instantly.
#include "CloseKinds.h"
#include "FakeUsb.h"
#include "TempDirFixture.h"
#include "TransportDevice.h"
#include "SimClock.h"
#include "Waits.h"
#include "ZYNClose.h"
#include "ZYNConstants.h"
#include "ZYNDeviceFactory.h"
#include "ZYNTraceLogger.h"
#include "hwif/USB3.h"
#include "hwif/UsbSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace zyntest;

namespace {

class Usb3Test : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_logger = std::make_unique<ZYNTraceLogger>(0, 0, 0, "0", "USB3");
    m_logger->OpenLog(PathOf("trace.log").c_str(), ZYN_TRACE_LEVEL_TRACE, 0, false);
    m_usb->Init(&m_context);
  }
  void TearDown() override {
    if (HasFailure()) {
      std::fprintf(stderr, "--- trace ---\n%s", ReadFile(PathOf("trace.log")).c_str());
      for (FakeUsb3Bridge* b : m_bridges)
        std::fprintf(stderr, "bridge: %u starts, %zu ready, %zu in flight\n", b->dma_starts, b->ready.size(),
                     m_usb->TransfersInFlight());
    }
    m_usb3.reset();
    m_usb->Exit(m_context);
    m_logger.reset();
    TempDirTest::TearDown();
  }
  FakeUsb3Bridge& Bridge(const BoardProfile& profile) {
    auto& b = m_usb->Add<FakeUsb3Bridge>(profile);
    m_bridges.push_back(&b);
    return b;
  }
  int Open(unsigned pid) {
    m_usb3.reset(new USB3(pid, (2 << 16) | 9, m_context));
    m_usb3->SetTraceLogger(m_logger.get());
    return m_usb3->Open();
  }
  bool Logged(const std::string& text) { return ReadFile(PathOf("trace.log")).find(text) != std::string::npos; }

  ScopedSimClock m_clock;
  ScopedFakeUsb m_usb;
  libusb_context* m_context = nullptr;
  std::unique_ptr<ZYNTraceLogger> m_logger;
  std::unique_ptr<USB3> m_usb3;
  std::vector<FakeUsb3Bridge*> m_bridges;
};

TEST_F(Usb3Test, OpensTheBridgeOfItsProductId) {
  auto& bridge = Bridge(profiles::Zyn43Usb3());
  EXPECT_EQ(Open(49), 1);
  EXPECT_TRUE(bridge.claimed);
  EXPECT_EQ(m_usb3->GetProductID(), 49u);
  unsigned v = 0;
  EXPECT_EQ(m_usb3->GetUSB3Config(1, &v), 1);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(m_usb3->GetUSB3Config(2, &v), 1);
  EXPECT_EQ(v, 1024u);
  EXPECT_EQ(m_usb3->GetUSB3Config(16, &v), 1);
  EXPECT_EQ(v, 100u);
  EXPECT_EQ(m_usb3->SetUSB3Config(18, 1), 0);
  EXPECT_TRUE(m_usb3->MailboxCheckEnabled());
  // The BARs were programmed once the link was up.
  ASSERT_EQ(bridge.config_packets.size(), 3u);
  EXPECT_EQ(bridge.config_packets[1].second, 0x20000000u);
  EXPECT_EQ(bridge.usb_config[0x0C], 0u);
  EXPECT_EQ(bridge.usb_config[0x38], 0xFFFC0000u);
}

TEST_F(Usb3Test, OtherProductIdsAndZyn4EnginesAreRefused) {
  BoardProfile other = profiles::Zyn43Usb3();
  other.usb_product_id = 0x2031;
  Bridge(other);
  EXPECT_EQ(Open(49), 0);
  EXPECT_TRUE(Logged("libusb_open returned null pointer (0)."));
  m_usb3.reset();
  BoardProfile first_xdma = profiles::Zyn43Usb3();
  first_xdma.dma_engine = 1;
  Bridge(first_xdma);
  EXPECT_EQ(Open(49), 0);
  EXPECT_TRUE(Logged("Invalid DMA engine version for ZYN4: 1"));
}

TEST_F(Usb3Test, MissingDmaInformationAsksForARetry) {
  auto& bridge = Bridge(profiles::Zyn5Usb3());
  bridge.board.FailReads(0);
  EXPECT_EQ(Open(35), 2);
}

// Registers, register commands and command packets are the transport
// contract's (transport_contract_test.cpp).
TEST_F(Usb3Test, MemoryBlocks) {
  auto& bridge = Bridge(profiles::Zyn5Usb3());
  ASSERT_EQ(Open(35), 1);
  unsigned words[33] = {};
  EXPECT_EQ(m_usb3->WriteMemBlock32(words, 0u, 130u), 0);
  EXPECT_TRUE(Logged("PCIe memory block write length 130is not a multiple of 4 bytes."));
  EXPECT_EQ(m_usb3->WriteMemBlock32(words, 0u, 132u), 1);
  EXPECT_EQ(bridge.bar2_written.size(), 33u);
  m_usb3->SetTargetBar(1);
  EXPECT_EQ(m_usb3->ReadMemBlock32(words, 0u, 4u), 0);
  EXPECT_TRUE(Logged("Target BAR 1 is not supported."));
}

class Usb3RingTest : public Usb3Test {
protected:
  void SetUp() override {
    Usb3Test::SetUp();
    m_bridge = &Bridge(profiles::Zyn5Usb3());
    ASSERT_EQ(Open(35), 1);
    ASSERT_EQ(m_usb3->SetupDMA(), 1);
  }
  // The board answers again: a transfer of the ring completes.
  void ExpectTheRingTakesATransfer() {
    m_usb->Change([this] {
      m_bridge->hold = false;
      m_bridge->ready.clear();
    });
    ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 1), 1);
    unsigned char* data = nullptr;
    EXPECT_EQ(m_usb3->ReceiveDataFinish(0x20000, &data), 1);
  }
  FakeUsb3Bridge* m_bridge;
};

TEST_F(Usb3RingTest, StreamsMoreTransfersThanBuffers) {
  EXPECT_EQ(m_usb3->GetNofBuffers(), 8);
  EXPECT_EQ(m_usb3->GetMaxTransferSize(), 0x20000u);
  EXPECT_EQ(m_usb3->GetTLPSize(), 128);
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 20), 1);
  for (int i = 0; i < 20; ++i) {
    unsigned char* data = nullptr;
    unsigned received = 0;
    ASSERT_EQ(m_usb3->ReceiveDataFinish(0x20000, &data, &received), 1) << i;
    EXPECT_EQ(received, 0x20000u);
    EXPECT_EQ(data[0], uint8_t(i));
    EXPECT_EQ(data[0x1FFFF], uint8_t(i));
  }
  unsigned starts = 0;
  m_usb->Change([&] { starts = m_bridge->dma_starts; });
  EXPECT_EQ(starts, 20u);
  unsigned filled = 9;
  EXPECT_EQ(m_usb3->GetTransferBufferStatus(&filled), 1);
  EXPECT_EQ(filled, 0u);
  unsigned bytes = 0x20001;
  unsigned volatile n = 1;
  EXPECT_EQ(m_usb3->DMADev2HostStart(bytes, n), 0);
  EXPECT_TRUE(Logged("Tried to start transfer larger than buffer size!"));
}

// A later set-up that reads a TLP size other than the required one fails
// and leaves the one in force: the ring's transfers are still counted in
// 128-byte TLPs (a size of 0 divided them by zero).
TEST_F(Usb3RingTest, RefusedTlpSizeLeavesTheOneInForce) {
  for (auto device_control : {std::make_pair(0x0007u, 0), std::make_pair(0x0101u, 256)}) {
    SCOPED_TRACE(device_control.second);
    m_usb->Change([&] { m_bridge->board.Poke(0x08, device_control.first); });
    EXPECT_EQ(m_usb3->SetupDMA(), 0);
    EXPECT_TRUE(Logged("Bad USB3 TLP size (" + std::to_string(device_control.second) + ")."));
    EXPECT_EQ(m_usb3->GetTLPSize(), 128);
    ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 1), 1);
    uint32_t tlps = 0;
    m_usb->Change([&] { tlps = m_bridge->board.Peek(0x50); });
    EXPECT_EQ(tlps, 0x20000u / 128) << "the TLP count of the transfer";
    unsigned char* data = nullptr;
    unsigned received = 0;
    EXPECT_EQ(m_usb3->ReceiveDataFinish(0x20000, &data, &received), 1);
    EXPECT_EQ(received, 0x20000u);
  }
}

TEST_F(Usb3RingTest, StartOnABoardThatDoesNotAnswerFails) {
  // Not a busy engine: nothing would be in flight and a reader would wait
  // for ever.
  m_bridge->board.FailReads(0x54);
  EXPECT_EQ(m_usb3->ReceiveDataInit(0x20000, 2), 0);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
}

TEST_F(Usb3RingTest, FilledBuffersAreCounted) {
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 8), 1);
  unsigned filled = 0;
  // The wait returns at once while buffers are available: the event thread
  // completes all eight first.
  EXPECT_TRUE(WaitUntil([&] { return m_usb3->GetTransferBufferStatus(&filled) == 1 && filled == 8; }));
  filled = 0;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(m_usb3->WaitForTransferBuffer(&filled, 10), 1);
  EXPECT_EQ(filled, 8u);
  EXPECT_EQ(m_clock->NowNs() - before, 0u);
  unsigned char* data = nullptr;
  ASSERT_EQ(m_usb3->ReceiveDataFinish(0x20000, &data), 1);
  EXPECT_EQ(m_usb3->GetTransferBufferStatus(&filled), 1);
  EXPECT_EQ(filled, 7u);
}

TEST_F(Usb3RingTest, AbortCancelsTransfersInFlight) {
  m_bridge->hold = true;
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 8), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 8u);
  EXPECT_EQ(m_usb3->ReceiveDataAbort(), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  // The ring works again after the abort.
  ExpectTheRingTakesATransfer();
}

// Two reads and a wait of one ring on threads of their own, the board
// holding their transfer, at a transfer time-out of 60 s: one cancel wakes
// every one of them, each answers its failure at once, and the ring takes
// transfers again after a resume.
TEST_F(Usb3RingTest, ACancelWakesEveryReadAndWaitOfTheRing) {
  m_bridge->hold = true;
  m_usb3->SetTransferTimeout(60000);
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 1), 1);
  auto read = [this] {
    unsigned char* data = nullptr;
    return int64_t(m_usb3->ReceiveDataFinish(0x20000, &data));
  };
  CallInside first(read), second(read);
  CallInside wait([this] {
    unsigned filled = 7;
    const int rc = m_usb3->WaitForTransferBuffer(&filled, 60000);
    return rc != 0 || filled != 0 ? int64_t(1) : int64_t(0);
  });
  EXPECT_TRUE(first.WaitsInside());
  EXPECT_TRUE(second.WaitsInside());
  EXPECT_TRUE(wait.WaitsInside());
  const uint64_t before = m_clock->NowNs();
  m_usb3->CancelTransfers();
  EXPECT_EQ(first.Result(), 0);
  EXPECT_EQ(second.Result(), 0);
  EXPECT_EQ(wait.Result(), 0) << "a cancelled wait answers its failure";
  EXPECT_EQ(m_clock->NowNs() - before, 0ull) << "every one left at once";
  EXPECT_TRUE(Logged("DMA transfer cancelled by the close of the device."));

  m_usb3->ResumeTransfers();
  EXPECT_EQ(m_usb3->ReceiveDataAbort(), 1);
  ExpectTheRingTakesATransfer();
}

// A board that sends nothing, with no transfer time-out set: the finish
// gives up in bounded time with its transfer still in flight, and a new
// ring cancels that transfer before freeing it.
TEST_F(Usb3RingTest, FinishWithoutTimeOutGivesUpAndANewRingCancelsItsTransfer) {
  m_bridge->hold = true;
  m_usb3->SetTransferTimeout(0);
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 1), 1);
  const uint64_t before = m_clock->NowNs();
  unsigned char* data = nullptr;
  EXPECT_EQ(m_usb3->ReceiveDataFinish(0x20000, &data), 0);
  EXPECT_EQ(m_clock->NowNs() - before, 10050000000ull) << "the unset time-out's 10 s limit and its 50 ms margin";
  EXPECT_TRUE(Logged("ReceiveDataFinish failed! Expected 131072 bytes. Received: 0 bytes."));
  EXPECT_EQ(m_usb->TransfersInFlight(), 1u);
  EXPECT_EQ(m_usb3->SetTransferBuffers(4, 0x10000), 1); // the fake aborts on freeing a transfer in flight
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
}

// A request whose finish timed out leaves transfers in the ring (and their
// requests with the engine) that would take the next request's first bytes
// or hand it a dead buffer: a flush drops them, and the next request gets
// its own bytes from its first buffer on. A flush of an idle ring aborts
// nothing.
TEST_F(Usb3RingTest, FlushAfterATimedOutRequestDropsWhatItLeft) {
  m_usb3->SetTransferTimeout(50);
  m_bridge->hold = true;
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 3), 1);
  unsigned char* data = nullptr;
  EXPECT_EQ(m_usb3->ReceiveDataFinish(0x20000, &data), 0);
  EXPECT_GT(m_usb->TransfersInFlight(), 0u);

  ASSERT_EQ(m_usb3->FlushBuffers(), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  unsigned filled = 9, abandoned = 1;
  EXPECT_EQ(m_usb3->GetTransferBufferStatus(&filled), 1);
  EXPECT_EQ(filled, 0u);
  m_usb->Change([&] {
    abandoned = unsigned(m_bridge->ready.size());
    m_bridge->hold = false;
  });
  EXPECT_EQ(abandoned, 0u) << "the engine's requests went with the abort";

  ASSERT_EQ(m_usb3->ReceiveDataInit(0x10000, 2), 1);
  for (uint8_t k = 0; k < 2; ++k) {
    unsigned received = 0;
    ASSERT_EQ(m_usb3->ReceiveDataFinish(0x10000, &data, &received), 1) << int(k);
    EXPECT_EQ(received, 0x10000u);
    EXPECT_EQ(data[0], k) << "each buffer holds its own transfer";
  }
  m_usb->Change([&] { m_bridge->board.ClearWriteLog(); });
  EXPECT_EQ(m_usb3->FlushBuffers(), 1);
  bool aborted = true;
  m_usb->Change([&] {
    const auto log = m_bridge->board.WriteLog();
    aborted = std::any_of(log.begin(), log.end(), [](const auto& w) { return w.first == 0x54; });
  });
  EXPECT_FALSE(aborted) << "an idle ring is not aborted";
}

TEST_F(Usb3RingTest, CloseWithTransfersInFlightFreesNothingUnderLibusb) {
  m_bridge->hold = true;
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 8), 1);
  EXPECT_EQ(m_usb3->CloseAndDeleteDMA(), 1); // the fake aborts on freeing a transfer in flight
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  m_usb3.reset();
}

// A close gave up transfers whose cancellation never came back; libusb
// ends them at last, after the transport is gone, as cancelled or with the
// bytes the board sends late: their callbacks must not reach the transport,
// the handle stays open under them and closes with the last, and the
// library frees them (the leak sanitizer sees what it does not).
TEST_F(Usb3RingTest, TransferWhoseCancellationNeverEndsIsLeftToLibusb) {
  for (const bool board_sends : {false, true}) {
    SCOPED_TRACE(board_sends ? "the board sends late" : "cancelled late");
    if (!m_usb3) {
      ASSERT_EQ(Open(35), 1);
      ASSERT_EQ(m_usb3->SetupDMA(), 1);
    }
    const int closes = m_bridge->closes;
    m_bridge->hold = true;
    ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 8), 1);
    m_usb->cancel_stalls = true;
    EXPECT_EQ(m_usb3->CloseAndDeleteDMA(), 1); // gives up after its time-out; the fake aborts on a free in flight
    const size_t kept = m_usb->TransfersInFlight();
    ASSERT_GT(kept, 0u); // the later ones end at their own time-outs meanwhile
    EXPECT_TRUE(Logged("Close: a cancelled transfer did not come back within 2000 ms; it keeps its buffer."));
    m_usb3.reset();
    EXPECT_EQ(m_bridge->closes, closes) << "the handle is kept for the transfers libusb still has";
    EXPECT_FALSE(m_bridge->claimed) << "the next open may claim the interface";
    m_usb->cancel_stalls = false;
    if (board_sends)
      m_usb->Change([&] {
        m_bridge->ready.assign(kept, 0x20000);
        m_bridge->hold = false;
      });
    else
      m_usb->EndStalledCancellations();
    timeval tv{0, 1000};
    zyn::usb().HandleEventsTimeout(nullptr, &tv);
    EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
    EXPECT_EQ(m_bridge->closes, closes + 1) << "closed with the last of them";
    EXPECT_EQ(m_usb->ClosedUnderTransfers(), 0);
  }
}

// A close gave up transfers whose cancellation never came back; libusb
// ends them at last; the board sends what it held late, after a new open
// asked for a transfer: the new read takes its own transfer whole, and no
// time-out passes for it.
TEST_F(Usb3RingTest, TheNextOpenReadsRightAfterAGivenUpCancellation) {
  m_bridge->hold = true;
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 8), 1);
  m_usb->cancel_stalls = true;
  EXPECT_EQ(m_usb3->CloseAndDeleteDMA(), 1);
  ASSERT_GT(m_usb->TransfersInFlight(), 0u);
  m_usb3.reset();
  m_usb->cancel_stalls = false;
  m_usb->EndStalledCancellations();
  timeval tv{0, 1000};
  zyn::usb().HandleEventsTimeout(nullptr, &tv);
  ASSERT_EQ(m_usb->TransfersInFlight(), 0u);

  ASSERT_EQ(Open(35), 1);
  ASSERT_EQ(m_usb3->SetupDMA(), 1);
  const uint64_t before = m_clock->NowNs();
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 1), 1);
  m_usb->Change([&] { m_bridge->hold = false; }); // late, all at once
  unsigned char* data = nullptr;
  unsigned received = 0;
  ASSERT_EQ(m_usb3->ReceiveDataFinish(0x20000, &data, &received), 1);
  EXPECT_EQ(m_clock->NowNs() - before, 0ull) << "the read waited out its time-out";
  ASSERT_EQ(received, 0x20000u);
  EXPECT_TRUE(std::all_of(data, data + received, [&](unsigned char b) { return b == data[0]; }))
      << "one transfer's bytes";
  m_usb3.reset();
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
}

// The whole close of a ring whose eight cancelled transfers never come
// back takes at most the close's bound on the library clock, at the
// device's transfer time-out and at 60 s, also when a close handed down a
// deadline nearer than that.
TEST_F(Usb3RingTest, ACloseWhoseTransfersNeverComeBackEndsByItsDeadline) {
  struct Row {
    unsigned timeout_ms;
    unsigned deadline_ms; // 0: the transport's own
  };
  for (const Row row : {Row{1000, 0}, Row{60000, 0}, Row{60000, 3000}}) {
    SCOPED_TRACE(testing::Message() << row.timeout_ms << " ms, deadline " << row.deadline_ms);
    if (!m_usb3) {
      m_bridge = &Bridge(profiles::Zyn5Usb3());
      ASSERT_EQ(Open(35), 1);
      ASSERT_EQ(m_usb3->SetupDMA(), 1);
    }
    m_usb3->SetTransferTimeout(row.timeout_ms);
    m_bridge->hold = true;
    m_usb->timeouts_lost = true;
    ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 8), 1);
    m_usb->cancel_stalls = true;
    const uint64_t start = m_clock->NowNs();
    if (row.deadline_ms)
      m_usb3->EndTransfers(zyn::Deadline::In(row.deadline_ms));
    m_usb3.reset();
    const uint64_t bound_ms = row.deadline_ms ? row.deadline_ms : zyn::kCloseBoundMs;
    EXPECT_EQ(m_clock->NowNs() - start, bound_ms * 1000000ull);
    // What libusb never gave back is ended after the transport went.
    m_usb->cancel_stalls = m_usb->timeouts_lost = false;
    m_usb->EndStalledCancellations();
    timeval tv{0, 1000};
    zyn::usb().HandleEventsTimeout(nullptr, &tv);
    EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  }
}

TEST_F(Usb3RingTest, CancelledBufferReportsTheFlushedBytes) {
  m_bridge->hold = true;
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 1), 1);
  ASSERT_EQ(m_usb3->CancelDMA(0x20000 - 2048), 1);
  unsigned char* data = nullptr;
  unsigned received = 0;
  EXPECT_EQ(m_usb3->ReceiveDataFinish(2048, &data, &received), 1);
  EXPECT_EQ(received, 2048u);
  EXPECT_TRUE(Logged("Detected cancelled/flushed DMA transfer! Received: 2048 bytes."));
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x20000, 1), 1);
  ASSERT_EQ(m_usb3->CancelDMA(0x20000 - 512), 1);
  EXPECT_EQ(m_usb3->ReceiveDataFinish(512, &data, &received), 0);
  EXPECT_TRUE(Logged("Detected cancelled/flushed DMA transfer. Received: 512 bytes."));
}

TEST_F(Usb3Test, MicrocontrollerRequestsGoThroughTheMailbox) {
  auto& bridge = Bridge(profiles::Zyn5Usb3());
  ASSERT_EQ(Open(35), 1);
  char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(m_usb3->FX2WriteRequest(0x42, 7, 0, 6, data), 0); // not whole words
  EXPECT_EQ(m_usb3->FX2WriteRequest(0x42, 7, 0, 8, data), 1);
  EXPECT_EQ(bridge.board.Read8051(0x4100), 0x04030201u);
  EXPECT_EQ(bridge.board.Read8051(0x4104), 0x08070605u);
  EXPECT_EQ(bridge.board.MailboxRequests().back(), 0x42u);
  unsigned v = 0;
  EXPECT_EQ(m_usb3->GetUSBFWVersion(&v, 3), 1);
  EXPECT_EQ(v, 0x8833u);
  EXPECT_EQ(m_usb3->GetUSBFWVersion(&v, 4), 0);
  EXPECT_EQ(m_usb3->FlushBuffers(), 1);
  EXPECT_EQ(bridge.usb_config[0x38C], 0x200u);
}

TEST_F(Usb3Test, BoardResetReconnectsAtMostTenTimes) {
  auto& bridge = Bridge(profiles::Zyn5Usb3());
  ASSERT_EQ(Open(35), 1);
  m_usb->Change([&] { bridge.pcie_config[0x78] = 0; }); // the link stays down
  uint64_t start = m_clock->NowNs();
  EXPECT_EQ(m_usb3->ResetDevice(16), 0);
  auto requests = bridge.board.MailboxRequests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), 135u), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), 136u), 1);
  // 250 ms, then ten times 500 ms and a reconnect that waits 6 s for the link.
  EXPECT_EQ(m_clock->NowNs() - start, 65250000000ull);
  m_usb->Change([&] { bridge.pcie_config[0x78] = (1u << 20) | (1u << 29) | (2u << 16); });
  EXPECT_EQ(m_usb3->ReConnect(1.0), 1);
  EXPECT_TRUE(Logged("Link speed: 5.0 Gbit (Gen 2)"));
}

// A thread of the transport held where it takes no stop (libusb's event
// handling that does not come back) holds no close past its deadline: the
// clean-up answers that a thread runs on, and does not join it; once it
// ended, the next clean-up joins it.
TEST_F(Usb3Test, AThreadThatTakesNoStopEndsNoCloseLate) {
  Bridge(profiles::Zyn5Usb3());
  ASSERT_EQ(Open(35), 1);
  m_usb->events_stall = true;
  ASSERT_TRUE(WaitUntil([&] { return m_usb->events_stalled.load(); })) << "the event thread is held";
  const uint64_t start = m_clock->NowNs();
  EXPECT_FALSE(m_usb3->EndTransfers(zyn::Deadline::In(3000)));
  EXPECT_EQ(m_clock->NowNs() - start, 3000ull * 1000000ull);
  EXPECT_TRUE(Logged("StopThreads: a thread of the transport did not end."));
  m_usb->EndEventsStall();
  // Nothing but the thread's end ends the join's wait now.
  EXPECT_TRUE(m_usb3->EndTransfers(zyn::Deadline::In(zyn::kCloseBoundMs))) << "joined once it ended";
}

// A board whose transport opened but got no device (the device object
// could not be made), its event thread held where it takes no stop: the
// unit keeps the transport, which holds a share of the unit's logger. Once
// the thread ended, a find of a later unit frees it, logging into that
// logger long after its unit went (a fault shows under AddressSanitizer),
// and opens the board anew.
TEST_F(Usb3Test, ATransportKeptPastItsUnitLogsIntoALoggerItHolds) {
  // A product of no device class.
  BoardProfile unknown = profiles::Zyn5Usb3();
  unknown.usb_product_id = 0x3FFE;
  Bridge(unknown);
  HWIF* kept = nullptr;
  zyn::SetDeviceClassHook([&](unsigned int, HWIF* transport) -> ZYN* {
    kept = transport;
    m_usb->events_stall = true;
    EXPECT_TRUE(WaitUntil([&] { return m_usb->events_stalled.load(); })) << "the event thread is held";
    return nullptr;
  });
  void* cu = CreateZYNControlUnit();
  ZYNControlUnit_EnableErrorTrace(cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  EXPECT_EQ(ZYNControlUnit_FindDevices(cu), 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(ReadFiles(PathOf("*.log")).find("The transport is left, not freed"), std::string::npos);
  DeleteZYNControlUnit(cu);
  zyn::SetDeviceClassHook(nullptr);

  m_usb->EndEventsStall();
  ASSERT_TRUE(WaitUntil([&] { return !kept->ThreadLeftRunning(); })) << "the thread ends once let go";
  ScopedTransportDeviceClass device_class;
  cu = CreateZYNControlUnit();
  EXPECT_EQ(ZYNControlUnit_FindDevices(cu), 1) << "the board is free again";
  DeleteZYNControlUnit(cu);
}

// Every buffer is filled at allocation: a ring beyond the machine's memory
// would be committed in full. It is refused before anything is allocated,
// and the ring in force stays.
TEST_F(Usb3Test, RingLargerThanTheMachineIsRefused) {
  Bridge(profiles::Zyn5Usb3());
  ASSERT_EQ(Open(35), 1);
  ASSERT_EQ(m_usb3->SetupDMA(), 1);
  const uint64_t memory = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
  // 64 x 0x7FFFFFFF, or as many as it takes on a larger machine.
  unsigned n = unsigned(std::max<uint64_t>(64, memory / 0x7FFFFFFF + 1));
  for (auto figures : {std::make_pair(n, 0x7FFFFFFFu), std::make_pair(0xFFFFFFFFu, 0xFFFFFFFFu)}) {
    SCOPED_TRACE(figures.first);
    EXPECT_EQ(m_usb3->SetTransferBuffers(figures.first, figures.second), 0);
    EXPECT_TRUE(Logged("ERROR: Transfer buffers of " + std::to_string(figures.first) + " x " +
                       std::to_string(figures.second) + " bytes exceed the physical memory (" + std::to_string(memory) +
                       " bytes)."));
    EXPECT_EQ(m_usb3->GetNofBuffers(), 8);
    EXPECT_EQ(m_usb3->GetMaxTransferSize(), 0x20000u);
  }
  unsigned filled = 9;
  EXPECT_EQ(m_usb3->GetTransferBufferStatus(&filled), 1);
  EXPECT_EQ(filled, 0u);
}

// A board whose abort bit never clears fails the abort in bounded time,
// also with no transfer time-out set.
TEST_F(Usb3Test, AbortGivesUpOnABoardThatNeverClears) {
  auto& bridge = Bridge(profiles::Zyn5Usb3());
  ASSERT_EQ(Open(35), 1);
  for (unsigned timeout : {0u, 50u}) {
    SCOPED_TRACE(timeout);
    m_usb3->SetTransferTimeout(timeout);
    unsigned reads = 0;
    bridge.board.OnRead(0x54, [&](uint32_t, uint32_t& v) {
      v |= 2;
      ++reads;
      m_clock->AdvanceMs(1);
    });
    EXPECT_EQ(m_usb3->ReceiveDataAbort(), 0);
    EXPECT_LE(reads, (timeout ? timeout : 10000u) + 2);
  }
}

TEST_F(Usb3Test, ConfigurationManagerSpiThatStaysBusyGivesUp) {
  auto& bridge = Bridge(profiles::Zyn5Usb3());
  ASSERT_EQ(Open(35), 1);
  const unsigned base = 0x30000;
  bridge.board.Poke(base, 38);
  bridge.board.OnRead(base + 0x1C, [](uint32_t, uint32_t& v) { v = 1; });
  unsigned char rx[4] = {};
  const uint64_t start = m_clock->NowNs();
  EXPECT_EQ(m_usb3->ConManSPI(7, nullptr, 0, rx, 4), 0);
  EXPECT_GE(m_clock->NowNs() - start, 2000000000ull);
  EXPECT_TRUE(Logged("ConMan USB3: Transaction did not complete."));
}

TEST_F(Usb3Test, AbortNeedsANewerClassicEngine) {
  BoardProfile old_engine = profiles::Zyn5Usb3();
  old_engine.dma_revision = 2;
  auto& bridge = Bridge(old_engine);
  ASSERT_EQ(Open(35), 1);
  bridge.board.ClearWriteLog();
  EXPECT_EQ(m_usb3->ReceiveDataAbort(), 0);
  EXPECT_TRUE(bridge.board.WriteLog().empty());
}

// An engine without an abort still has its ring emptied by a flush, which
// says what the transfers it dropped had received. What the bridge holds
// past the engine, which neither reaches, goes with the drop of held data,
// read on to a short read and counted the same way.
TEST_F(Usb3Test, AFlushOfAnEngineWithoutAbortSaysWhatItDropped) {
  BoardProfile old_engine = profiles::Zyn5Usb3();
  old_engine.dma_revision = 2;
  auto& bridge = Bridge(old_engine);
  bridge.buffer_size = 0x80000;
  ASSERT_EQ(Open(35), 1);
  ASSERT_EQ(m_usb3->SetupDMA(), 1);
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x10000, 3), 1);
  unsigned filled = 0;
  EXPECT_TRUE(WaitUntil([&] { return m_usb3->GetTransferBufferStatus(&filled) == 1 && filled == 3; }));
  // More than one read of the ring's largest transfer is held.
  const size_t held = m_usb3->GetMaxTransferSize() + 100;
  m_usb->Change([&] { bridge.buffered.assign(held, 0x5A); });
  EXPECT_EQ(m_usb3->FlushBuffers(), 1);
  EXPECT_EQ(m_usb3->TakeDroppedBytes(), 3u * 0x10000);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);

  EXPECT_EQ(m_usb3->DropHeldData(zyn::Deadline::In(1000)), 1);
  EXPECT_EQ(m_usb3->TakeDroppedBytes(), held);
  m_usb->Change([&] { EXPECT_TRUE(bridge.buffered.empty()); });
  EXPECT_EQ(m_usb3->DropHeldData(zyn::Deadline::In(1000)), 1);
  EXPECT_EQ(m_usb3->TakeDroppedBytes(), 0u);

  // The next transfer has the board's own bytes.
  bridge.data_counter = 0x21;
  ASSERT_EQ(m_usb3->ReceiveDataInit(0x10000, 1), 1);
  unsigned char* p = nullptr;
  unsigned received = 0;
  ASSERT_EQ(m_usb3->ReceiveDataFinish(0x10000, &p, &received), 1);
  ASSERT_EQ(received, 0x10000u);
  EXPECT_EQ(p[0], 0x21);
  EXPECT_EQ(p[received - 1], 0x21);
}

} // namespace
