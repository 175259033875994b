// The USB device adapters and the USB 2.0 transport on the fake USB bus.
#include "FakeUsb.h"
#include "SimClock.h"
#include "TransportFixture.h"
#include "ZYNConstants.h"
#include "hwif/USB.h"
#include "hwif/USBAdapters.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

struct RecordingCallback : USBPnPCallback {
  void PnPEvent(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

class UsbAdapterTest : public TransportTest {
protected:
  ScopedFakeUsb m_usb;
};

TEST_F(UsbAdapterTest, OpensOnlyListedDevicesOnce) {
  auto& dev = m_usb->Add<FakeUsb2Board>(profiles::Zyn318Usb2().At(1, 7));
  LibUSBDeviceAdapter adapter;
  ASSERT_EQ(adapter.DeviceCount(), 1u);
  EXPECT_EQ(adapter.Open(1), 0); // index equal to the count
  EXPECT_EQ(adapter.Open(0), 1);
  EXPECT_EQ(adapter.Open(0), 0);
  EXPECT_TRUE(dev.claimed);
  EXPECT_EQ(adapter.USBAddress(), 7u);
  adapter.Close();
  EXPECT_FALSE(dev.claimed);
  EXPECT_EQ(dev.closes, 1);
}

TEST_F(UsbAdapterTest, HotPlugEventsReachTheCallbacksInOrder) {
  LibUSBDeviceAdapter adapter;
  RecordingCallback a, b, stranger;
  m_usb->InjectUdevEvent("change"); // no callback yet: dropped
  adapter.PollPnPEvents();
  adapter.RegisterPnPCallback(&a);
  adapter.RegisterPnPCallback(&b);
  adapter.UnregisterPnPCallback(&stranger);
  for (const char* action : {"add", "remove", "change"}) {
    m_usb->InjectUdevEvent(action);
    adapter.PollPnPEvents();
  }
  adapter.PollPnPEvents(); // nothing pending: returns at once
  EXPECT_EQ(a.codes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(b.codes, (std::vector<int>{0, 1, 2}));
  adapter.UnregisterPnPCallback(&a);
  m_usb->InjectUdevEvent("remove");
  adapter.PollPnPEvents();
  EXPECT_EQ(a.codes.size(), 3u);
  EXPECT_EQ(b.codes, (std::vector<int>{0, 1, 2, 1}));
}

TEST_F(UsbAdapterTest, HotPlugMonitorAboveTheSelectLimitIsPolled) {
  // A process with many files open gets a monitor descriptor beyond FD_SETSIZE.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < FD_SETSIZE + 64)
    GTEST_SKIP() << "descriptor limit " << limit.rlim_cur;
  std::vector<int> fillers;
  for (int fd = 0; fd >= 0 && fd < FD_SETSIZE + 8;) {
    fd = open("/dev/null", O_RDONLY);
    if (fd >= 0)
      fillers.push_back(fd);
  }
  {
    LibUSBDeviceAdapter adapter;
    RecordingCallback a;
    adapter.RegisterPnPCallback(&a);
    m_usb->InjectUdevEvent("remove");
    adapter.PollPnPEvents();
    EXPECT_EQ(a.codes, std::vector<int>{1});
  }
  for (int fd : fillers)
    close(fd);
}

TEST_F(UsbAdapterTest, FreesOnlyWhatItCreated) {
  m_usb->init_fails = true;
  m_usb->udev_fails = true;
  {
    LibUSBDeviceAdapter adapter;
    EXPECT_EQ(adapter.DeviceCount(), 0u);
    EXPECT_EQ(adapter.Open(0), 0);
    adapter.PollPnPEvents();
  } // the fake aborts on libusb_exit of a context that never was
  m_usb->init_fails = false;
  m_usb->udev_fails = false;
  { LibUSBDeviceAdapter adapter; }
  EXPECT_EQ(m_usb->Contexts(), 0);
  EXPECT_EQ(m_usb->udev_objects, 0);
}

TEST_F(UsbAdapterTest, RefusedSubmissionCompletesItsWaiter) {
  auto& dev = m_usb->Add<FakeUsb2Board>(profiles::Zyn318Usb2());
  LibUSBDeviceAdapter adapter;
  ASSERT_EQ(adapter.Open(0), 1);
  std::unique_ptr<USBBulkEndPoint> ep(adapter.EndPointOf(0x86));
  unsigned char data[64];
  USBBuffer b;
  EXPECT_EQ(ep->WaitForXfer(&b, 0), 1); // nothing outstanding
  dev.submit_fails = true;
  b.data = data;
  b.length = 64;
  EXPECT_EQ(ep->BeginAsyncDataXfer(&b), 0);
  EXPECT_EQ(ep->WaitForXfer(&b, 0), 1);
  EXPECT_EQ(ep->FinishAsyncDataXfer(&b), 0);
  EXPECT_EQ(b.completion, nullptr);
  dev.submit_fails = false;
  m_usb->Change([&dev] { dev.buffers_ready = 1; });
  b.length = 64;
  EXPECT_EQ(ep->DataXfer(&b), 1); // the buffer is free for reuse
  EXPECT_EQ(b.length, 64u);
}

TEST_F(UsbAdapterTest, ReConnectFindsTheDeviceAgainByItsPath) {
  auto& dev = m_usb->Add<FakeUsb2Board>(profiles::Zyn318Usb2().At(2, 3));
  LibUSBDeviceAdapter adapter;
  ASSERT_EQ(adapter.Open(0), 1);
  m_usb->Unplug(dev);
  m_usb->Replug(dev, 9);
  EXPECT_EQ(adapter.ReConnect(), 1);
  EXPECT_EQ(adapter.USBAddress(), 9u);
  m_usb->Unplug(dev);
  EXPECT_EQ(adapter.ReConnect(), 0);
}

// --- the USB 2.0 transport -------------------------------------------------------

class Usb2TransportTest : public UsbAdapterTest {
protected:
  void SetUp() override {
    UsbAdapterTest::SetUp();
    m_board = &m_usb->Add<FakeUsb2Board>(profiles::Zyn318Usb2());
    m_usb2.reset(new USB(5, 0));
    ASSERT_EQ(m_usb2->Open(), 1);
    m_usb2->SetTraceLogger(m_logger.get());
  }
  // The command exchange of the Gen5/6 devices: status armed, packet sent,
  // the board's status word received.
  void ExpectExchange(unsigned char* packet, unsigned board_status) {
    m_board->status_word = board_status;
    ASSERT_EQ(m_usb2->ReceiveStatusInit(), 1);
    ASSERT_EQ(m_usb2->SendCommand(packet), 1);
    unsigned status = 0;
    ASSERT_EQ(m_usb2->ReceiveStatusFinish(&status), 1);
    EXPECT_EQ(status, board_status);
  }
  FakeUsb2Board* m_board;
  std::unique_ptr<USB> m_usb2;
};

TEST_F(Usb2TransportTest, IdentityAndCommandExchange) {
  EXPECT_EQ(m_usb2->IsUSBDevice(), 1);
  EXPECT_EQ(m_usb2->Address(), 4u);
  EXPECT_EQ(m_usb2->HwVersion(), 0x0203);
  EXPECT_EQ(m_board->resets, 1);
  unsigned t = 9;
  m_usb2->GetTransferTimeout(&t);
  EXPECT_EQ(t, 0u);
  unsigned char packet[16] = {16, 0x0E, 0, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ExpectExchange(packet, 0x12345678);
  ASSERT_EQ(m_board->commands.size(), 1u);
  std::vector<unsigned char> sent = m_board->commands[0];
  ASSERT_EQ(sent.size(), 1024u);
  EXPECT_TRUE(std::equal(packet, packet + 16, sent.begin()));
  EXPECT_TRUE(std::all_of(sent.begin() + 16, sent.end(), [](unsigned char c) { return c == 0; }));
}

TEST_F(Usb2TransportTest, VendorRequests) {
  char data[8] = {};
  EXPECT_EQ(m_usb2->FX2ReadRequest(0xB0, 1, 2, 8, nullptr), 0);
  EXPECT_TRUE(m_board->vendor_requests.empty());
  EXPECT_EQ(m_usb2->FX2ReadRequest(0xB0, 1, 2, 8, data), 1);
  EXPECT_EQ(m_board->vendor_requests.back().request_type, 0xC0);
  EXPECT_EQ(data[1], char(0xB1));
  EXPECT_EQ(m_usb2->FX2WriteRequest(0xB1, 0, 0, 4, nullptr), 0);
  EXPECT_EQ(m_usb2->FX2WriteRequest(0xB1, 5, 6, 4, data), 1);
  EXPECT_EQ(m_board->vendor_requests.back().request_type, 0x40);
  EXPECT_EQ(m_board->vendor_requests.back().value, 5);
  m_board->vendor_fails = true;
  EXPECT_EQ(m_usb2->ResetDevice(16), 1);
  EXPECT_EQ(m_board->vendor_requests.back().request, 136);
  EXPECT_EQ(m_usb2->ResetDevice(3), 0);
}

TEST_F(Usb2TransportTest, DataRingSubmitsWhatIsFreeAndHandsOutInOrder) {
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  unsigned filled = 7;
  EXPECT_EQ(m_usb2->GetTransferBufferStatus(&filled), 1);
  EXPECT_EQ(filled, 0u);
  EXPECT_EQ(m_usb2->ReceiveDataInit(0x20000, 3), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 3u);
  EXPECT_EQ(m_usb2->ReceiveDataInit(0x20000, 8), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 8u);
  m_usb->Change([this] { m_board->buffers_ready = 8; });
  for (int i = 0; i < 8; ++i) {
    unsigned char* data = nullptr;
    ASSERT_EQ(m_usb2->ReceiveDataFinish(0x20000, &data), 1) << i;
    EXPECT_EQ(data[0], i);
    EXPECT_EQ(data[0x1FFFF], i);
  }
  EXPECT_EQ(m_usb2->ReceiveDataInit(0x20000, 2), 1);
  m_clock->AdvanceMs(1001); // nothing arrives: libusb ends the transfers at their time-out
  m_usb->Kick();
  // They ended, empty: all the abort asks of them.
  EXPECT_EQ(m_usb2->ReceiveDataAbort(), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
}

TEST_F(Usb2TransportTest, ReceiveCountMustFitTheRingsBuffers) {
  // One buffer: a longer transfer would run past the end of the block.
  ASSERT_EQ(m_usb2->SetTransferBuffers(1, 4096), 1);
  for (int bytes : {4097, 0x20000, -1}) {
    EXPECT_EQ(m_usb2->ReceiveDataInit(bytes, 1), 0) << bytes;
    EXPECT_EQ(m_usb->TransfersInFlight(), 0u) << bytes;
  }
  EXPECT_EQ(m_usb2->ReceiveDataInit(4096, 1), 1);
  m_usb->Change([this] { m_board->buffers_ready = 1; });
  unsigned char* data = nullptr;
  EXPECT_EQ(m_usb2->ReceiveDataFinish(4096, &data), 1);
  // An empty ring takes nothing.
  ASSERT_EQ(m_usb2->SetTransferBuffers(0, 4096), 1);
  EXPECT_EQ(m_usb2->ReceiveDataInit(16, 1), 0);
  EXPECT_EQ(m_usb2->ReceiveDataInit(16, 0), 1);
}

// The ring is one zeroed block: a ring beyond the machine's memory is
// refused before anything is allocated, and the ring in force stays.
TEST_F(Usb2TransportTest, RingLargerThanTheMachineIsRefused) {
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  const uint64_t memory = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
  // 64 x 0x7FFFFFFF, or as many as it takes on a larger machine.
  unsigned n = unsigned(std::max<uint64_t>(64, memory / 0x7FFFFFFF + 1));
  for (auto figures :
       {std::make_pair(n, 0x7FFFFFFFu), std::make_pair(0xFFFFFFFFu, 0xFFFFFFFFu), std::make_pair(0xFFFFFFFFu, 1u)}) {
    SCOPED_TRACE(figures.first);
    EXPECT_EQ(m_usb2->SetTransferBuffers(figures.first, figures.second), 0);
    EXPECT_TRUE(LoggedLine("Transfer buffers of " + std::to_string(figures.first) + " x " +
                           std::to_string(figures.second) + " bytes exceed the physical memory (" +
                           std::to_string(memory) + " bytes)."));
    EXPECT_EQ(m_usb2->GetNofBuffers(), 8);
    EXPECT_EQ(m_usb2->GetMaxTransferSize(), 0x20000u);
  }
  EXPECT_EQ(m_usb2->ReceiveDataInit(0x20000, 1), 1) << "the ring in force still takes transfers";
  m_usb->Change([this] { m_board->buffers_ready = 1; });
  unsigned char* data = nullptr;
  EXPECT_EQ(m_usb2->ReceiveDataFinish(0x20000, &data), 1);
}

TEST_F(Usb2TransportTest, AbortWaitsForTransfersInFlight) {
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  EXPECT_EQ(m_usb2->ReceiveDataInit(0x20000, 4), 1);
  m_usb->Change([this] { m_board->buffers_ready = 4; });
  EXPECT_EQ(m_usb2->ReceiveDataAbort(), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  EXPECT_EQ(m_usb2->TakeDroppedBytes(), 4u * 0x20000) << "what the dropped transfers had received";
  // A new ring drops the transfers of the old one the same way.
  EXPECT_EQ(m_usb2->ReceiveDataInit(0x20000, 2), 1);
  m_usb->Change([this] { m_board->buffers_ready = 2; });
  ASSERT_EQ(m_usb2->SetTransferBuffers(4, 0x10000), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  EXPECT_EQ(m_usb2->TakeDroppedBytes(), 2u * 0x20000);
}

// A close's cancel from another thread while a finish waits in its data
// transfer, the board having sent part of it: the wait ends at once with
// what the transfer received, the transfers queued behind it come back
// cancelled to the close's abort, and the ring, resumed, takes a whole
// transfer again.
TEST_F(Usb2TransportTest, ACancelFromAnotherThreadEndsTheWaitAtOnceWithWhatCame) {
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  size_t sent = 0;
  m_usb->Change([&] {
    m_board->endpoint_buffers = 4;
    m_board->fill = [&sent](uint8_t* data, size_t bytes) {
      const size_t n = sent < 2048 ? std::min<size_t>(bytes, 2048 - sent) : 0;
      std::memset(data, 0x5A, n);
      sent += n;
      return n;
    };
  });
  ASSERT_EQ(m_usb2->ReceiveDataInit(0x20000, 3), 1);
  int answer = -1;
  unsigned received = 0;
  uint64_t answered_at = 0;
  SimClock::Thread reader = m_clock->Start([&] {
    unsigned char* data = nullptr;
    answer = m_usb2->ReceiveDataFinish(0x20000, &data, &received);
    answered_at = m_clock->NowNs();
  });
  // Time passes only while every thread waits: the finish is in its wait.
  m_clock->SleepNs(5000000);
  const uint64_t start = m_clock->NowNs();
  m_usb2->CancelTransfers();
  reader.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(answered_at, start) << "the wait ends at once";
  EXPECT_EQ(received, 2048u) << "what the board had sent into the transfer";

  EXPECT_EQ(m_usb2->ReceiveDataAbort(), 1);
  EXPECT_EQ(m_clock->NowNs(), start) << "the cancelled transfers came back at once";
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  EXPECT_EQ(m_usb->TransfersCancelled(), 3u);
  m_usb2->ResumeTransfers();
  m_usb->Change([this] {
    m_board->endpoint_buffers = 0;
    m_board->fill = nullptr;
    m_board->buffers_ready = 1;
  });
  ASSERT_EQ(m_usb2->ReceiveDataInit(0x20000, 1), 1);
  unsigned char* data = nullptr;
  EXPECT_EQ(m_usb2->ReceiveDataFinish(0x20000, &data), 1);
}

// A cancellation libusb never hands back: the close gives up after its
// bound, and the transfer keeps its record, the ring's memory and its
// handle (with the handle's context) until libusb ends it at last, as
// cancelled or with the bytes the board sends late; then its callback
// frees them, the handle closes and the context exits.
TEST_F(Usb2TransportTest, TheCloseGivesUpOnACancellationThatNeverComesBack) {
  for (const bool board_sends : {false, true}) {
    SCOPED_TRACE(board_sends ? "the board sends late" : "cancelled late");
    if (!m_usb2) {
      m_usb2.reset(new USB(5, 0));
      ASSERT_EQ(m_usb2->Open(), 1);
      m_usb2->SetTraceLogger(m_logger.get());
    }
    const int closes = m_board->closes;
    ASSERT_EQ(m_usb2->SetupDMA(), 1);
    ASSERT_EQ(m_usb2->ReceiveDataInit(0x20000, 1), 1);
    m_usb->cancel_stalls = true;
    const uint64_t before = m_clock->NowNs();
    m_usb2.reset();
    EXPECT_EQ(m_clock->NowNs() - before, 2000000000ull) << "the close's 2 s wait for the cancellation";
    EXPECT_TRUE(LoggedLine("Close: a cancelled transfer did not come back within 2000 ms; it keeps its buffer."));
    EXPECT_EQ(m_usb->TransfersInFlight(), 1u);
    EXPECT_EQ(m_board->closes, closes) << "the handle is kept for the transfer";
    EXPECT_FALSE(m_board->claimed) << "the next open may claim the interface";
    EXPECT_EQ(m_usb->Contexts(), 1);
    m_usb->cancel_stalls = false;
    if (board_sends)
      m_usb->Change([this] { m_board->buffers_ready = 1; });
    else
      m_usb->EndStalledCancellations();
    // Its bytes take their time on the bus: the events are handled until
    // then, and at most a little longer.
    const uint64_t until = m_clock->NowNs() + 10000000;
    timeval tv{0, 10000};
    do
      m_usb->HandleEventsTimeout(nullptr, &tv);
    while (m_usb->TransfersInFlight() != 0 && m_clock->NowNs() < until);
    EXPECT_EQ(m_usb->TransfersInFlight(), 0u); // its callback freed what it kept
    EXPECT_EQ(m_board->closes, closes + 1);
    EXPECT_EQ(m_usb->Contexts(), 0);
    EXPECT_EQ(m_usb->ClosedUnderTransfers(), 0);
  }
}

// Eight queued transfers whose cancellations never come back: the close
// gives up on them all within its one bound on the library clock, not
// after a bound of its own for each.
TEST_F(Usb2TransportTest, TheCloseOfEightTransfersThatNeverComeBackEndsWithinItsBound) {
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  m_usb->timeouts_lost = true;
  ASSERT_EQ(m_usb2->ReceiveDataInit(0x20000, 8), 1);
  m_usb->cancel_stalls = true;
  const uint64_t before = m_clock->NowNs();
  m_usb2.reset();
  EXPECT_EQ(m_clock->NowNs() - before, uint64_t(zyn::kCloseBoundMs) * 1000000ull);
  EXPECT_EQ(m_usb->TransfersInFlight(), 8u) << "each keeps its buffer";
  m_usb->EndStalledCancellations();
  timeval tv{0, 0};
  m_usb->HandleEventsTimeout(nullptr, &tv);
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
}

// The drain reads until a short or empty read; an endpoint with nothing
// pending answers neither, and the read's own time-out ends the drain.
TEST_F(Usb2TransportTest, FlushDrainsFullReadsAndEndsAtAnEmptyEndpointsTimeOut) {
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  for (int full : {0, 3}) {
    SCOPED_TRACE(full);
    m_usb->Change([this, full] { m_board->buffers_ready = full; });
    const uint64_t before = m_clock->NowNs();
    EXPECT_EQ(m_usb2->FlushBuffers(), 1);
    EXPECT_EQ(m_board->buffers_ready, 0);
    EXPECT_GE(m_clock->NowNs() - before, 1000000000ull) << "the empty read waited for its time-out";
    EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
  }
  m_usb->Change([this] { m_board->short_reads = 1; });
  EXPECT_EQ(m_usb2->FlushBuffers(), 1);
  EXPECT_EQ(m_board->short_reads, 0);
}

// A flush of a close ends by its deadline: a board that keeps sending fails
// the flush there instead of holding it for as long as it sends, and an
// empty endpoint still ends it as before.
TEST_F(Usb2TransportTest, AFlushEndsByItsDeadline) {
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  constexpr unsigned kDeadlineMs = 300;
  for (bool sending : {false, true}) {
    SCOPED_TRACE(sending);
    if (sending)
      m_usb->Change([this] {
        m_board->fill = [this](uint8_t* data, size_t bytes) {
          m_clock->AdvanceMs(7); // the board's time for each full buffer
          std::memset(data, 0x5A, bytes);
          return bytes;
        };
      });
    EXPECT_EQ(m_usb2->FlushBuffers(zyn::Deadline::In(kDeadlineMs)), sending ? 0 : 1);
    EXPECT_EQ(LoggedLine("FlushBuffers: the board still sent data at the deadline."), sending);
  }
  m_usb->Change([this] { m_board->fill = nullptr; });
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
}

// What the microcontroller's endpoint buffers hold goes, counted as
// dropped: the drain reads to a short or empty read, each waiting at most
// the held-data bound, and gives up at its deadline on a board that still
// sends, its packets taking their time on the bus. A transfer still queued
// would take the buffers' bytes itself.
TEST_F(Usb2TransportTest, ADropOfHeldDataEmptiesTheEndpointBuffers) {
  EXPECT_EQ(m_usb2->DropHeldData(zyn::Deadline::In(1000)), 1) << "no ring: nothing past it";
  EXPECT_EQ(m_usb->Submissions(), 0u);
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  constexpr uint64_t kPacketNs = 20000, kMs = 1000000;
  size_t source = 0;    // bytes the board still has to send
  bool sending = false; // without end
  m_usb->Change([&] {
    m_board->endpoint_buffers = 4;
    m_board->fill = [&](uint8_t* data, size_t bytes) {
      const size_t n = sending ? bytes : std::min(bytes, source);
      std::memset(data, 0x5A, n);
      if (!sending)
        source -= n;
      return n;
    };
  });
  struct Held {
    const char* name;
    size_t packets;   // full ones
    size_t rest;      // of a last, short one
    uint64_t took_ns; // a short packet ends the read; full ones leave it to its bound
  };
  for (const Held& h :
       {Held{"nothing", 0, 0, zyn::kHeldDataReadMs * kMs}, Held{"full buffers", 4, 0, zyn::kHeldDataReadMs * kMs},
        Held{"a short packet", 2, 100, 3 * kPacketNs}}) {
    SCOPED_TRACE(h.name);
    m_usb->Change([&] {
      source = h.packets * 512 + h.rest;
      m_board->FillEndpointBuffers();
    });
    const uint64_t before = m_clock->NowNs();
    EXPECT_EQ(m_usb2->DropHeldData(zyn::Deadline::In(1000)), 1);
    EXPECT_EQ(m_usb2->TakeDroppedBytes(), h.packets * 512 + h.rest);
    EXPECT_EQ(m_clock->NowNs() - before, h.took_ns);
    m_usb->Change([&] { EXPECT_EQ(m_board->HeldBytes(), 0u); });
  }

  m_usb->Change([&] { sending = true; });
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(m_usb2->DropHeldData(zyn::Deadline::In(50)), 0) << "a board that still sends";
  EXPECT_TRUE(LoggedLine("DropHeldData: the board still sent data at the deadline."));
  // Nine whole ring buffers of 256 packets, then a read cut to the whole ms left.
  EXPECT_EQ(m_clock->NowNs() - before, 9 * 256 * kPacketNs + 3 * kMs);
  m_usb->Change([&] { sending = false; });
  EXPECT_EQ(m_usb2->DropHeldData(zyn::Deadline::In(1000)), 1) << "the board stopped sending";
  m_usb2->TakeDroppedBytes();

  m_usb->Change([&] { source = 512; });
  ASSERT_EQ(m_usb2->ReceiveDataInit(0x20000, 1), 1);
  EXPECT_EQ(m_usb2->DropHeldData(zyn::Deadline::In(1000)), 0) << "a transfer still queued";
  EXPECT_EQ(m_usb2->TakeDroppedBytes(), 0u);
  EXPECT_EQ(m_usb2->ReceiveDataAbort(), 1) << "the queued transfer took the packet, and ended all the same";
  EXPECT_EQ(m_usb2->TakeDroppedBytes(), 512u);
  m_usb->Change([&] { m_board->fill = nullptr; });
}

TEST_F(Usb2TransportTest, MemoryBlockIsFramedByRequestsAndPackets) {
  unsigned words[300];
  for (unsigned i = 0; i < 300; ++i)
    words[i] = i;
  EXPECT_EQ(m_usb2->WriteMemBlock(words, sizeof words), 1);
  ASSERT_EQ(m_board->vendor_requests.size(), 2u);
  EXPECT_EQ(m_board->vendor_requests[0].request, 193);
  EXPECT_EQ(m_board->vendor_requests[1].request, 192);
  ASSERT_EQ(m_board->commands.size(), 2u);
  EXPECT_EQ(m_board->commands[0][1], 0xC1);
  EXPECT_EQ(m_board->commands[1][1], 0xC0);
  EXPECT_EQ(m_board->memory_block.size(), sizeof words);
}

TEST_F(Usb2TransportTest, ReConnectRebuildsEndpointsAndTheRing) {
  ASSERT_EQ(m_usb2->SetupDMA(), 1);
  EXPECT_EQ(m_usb2->ReceiveDataInit(0x20000, 2), 1);
  m_usb->Change([this] { m_board->buffers_ready = 2; });
  EXPECT_EQ(m_usb2->ReceiveDataAbort(), 1);
  m_usb->Unplug(*m_board);
  m_usb->Replug(*m_board, 11);
  ASSERT_EQ(m_usb2->ReConnect(), 1);
  EXPECT_EQ(m_usb2->Address(), 11u);
  unsigned filled = 7;
  EXPECT_EQ(m_usb2->GetTransferBufferStatus(&filled), 1);
  EXPECT_EQ(filled, 0u);
  unsigned char packet[4] = {4, 0x0E, 0, 31};
  ExpectExchange(packet, 0xCAFE);
  EXPECT_EQ(m_usb2->ReceiveDataInit(0x20000, 8), 1);
  EXPECT_EQ(m_usb->TransfersInFlight(), 8u); // all 8 buffers of the rebuilt ring
  m_usb->Change([this] { m_board->buffers_ready = 8; });
  for (int i = 0; i < 8; ++i) {
    unsigned char* data = nullptr;
    ASSERT_EQ(m_usb2->ReceiveDataFinish(0x20000, &data), 1) << i;
  }
  EXPECT_EQ(m_usb2->ReceiveDataAbort(), 1);
  m_usb->Unplug(*m_board);
  EXPECT_EQ(m_usb2->ReConnect(), 0);
}

// After a re-enumeration another device may sit at the board's port: it is
// neither claimed nor reset, and the reconnect fails.
TEST_F(Usb2TransportTest, ReConnectTouchesOnlyTheSameBoardAtThePort) {
  struct Case {
    const char* what;
    uint16_t vendor, product;
  } cases[] = {{"a foreign device", 0x1234, 0x5678}, {"another product of the maker", zyn::kUsbVendorId, 0x0006}};
  FakeUsbDevice* gone = m_board;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& other = m_usb->EnumerateInPlaceOf<FakeUsb2Board>(*gone, c.vendor, c.product);
    EXPECT_EQ(m_usb2->ReConnect(), 0);
    EXPECT_EQ(other.opens, 0);
    EXPECT_FALSE(other.claimed);
    EXPECT_EQ(other.resets, 0);
    gone = &other;
  }
  // The board itself comes back at a new address: found and opened again.
  auto& board = m_usb->EnumerateInPlaceOf<FakeUsb2Board>(*gone, zyn::kUsbVendorId, 0x0005);
  board.address = 12;
  EXPECT_EQ(m_usb2->ReConnect(), 1);
  EXPECT_TRUE(board.claimed);
  EXPECT_EQ(m_usb2->Address(), 12u);
}

} // namespace
