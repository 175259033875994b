// The packet-stream readout end to end over the USB 3 transport: the packet
// writer's buffers leave the fake bridge on its DMA endpoint as the board
// sends them, the transport's ring and threads move them, the transfer
// thread assembles the records. Sleeps and timed waits go through the
// simulated clock, so a stop that waits without limit is the only way to hang.
#include "FakeUsb.h"
#include "Gen3PacketWriter.h"
#include "TransportFixture.h"
#include "Waits.h"
#include "ZYNConstants.h"
#include "hwif/USB3.h"
#include "transfer/Gen3_DataTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>

using namespace zyntest;
using Zyn5Transfer = Gen3_DataTransfer<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;
using Zyn6Transfer = Gen3_DataTransfer<ZYN6_StartPacket, ZYN6_ContinuePacket, ZYN6_FlushPacket>;

namespace {

constexpr unsigned kBufferSize = 0x20000; // the transport's default transfer size

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(seed + 7 * i + (i >> 9));
  return v;
}

class Gen3Usb3Test : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    ASSERT_EQ(m_usb->Init(&m_context), 0);
    m_bridge = &m_usb->Add<FakeUsb3Bridge>(zyn::kUsbVendorId, 35, 2, 9);
    m_bridge->fill = [this](uint8_t* data, size_t bytes) { return m_stream.Fill(data, bytes); };
    m_usb3.reset(new USB3(35, (2 << 16) | 9, m_context));
    m_usb3->SetTraceLogger(m_logger.get());
    ASSERT_EQ(m_usb3->Open(), 1);
    ASSERT_EQ(m_usb3->SetupDMA(), 1);
    ASSERT_EQ(m_usb3->GetMaxTransferSize(), kBufferSize);
    m_config = Gen3Configuration(1234, 8);
  }
  void TearDown() override {
    if (HasFailure())
      std::fprintf(stderr, "--- trace ---\n%s", ReadFile(PathOf("trace.log")).c_str());
    m_usb3.reset();
    m_usb->Exit(m_context);
    TransportTest::TearDown();
  }

  // The board holds its transfers back (a silent board) or sends them.
  void Hold(bool hold) {
    m_usb->Change([&] { m_bridge->hold = hold; });
  }

  // Waits for the next entry of a channel; the record stays lent.
  template <class Transfer>
  static int64_t Next(Transfer& t, int& channel, ZYNRecord*& record) {
    void* b = nullptr;
    const int64_t size = t.WaitForRecordBuffer(&channel, &b, -1, nullptr);
    record = static_cast<ZYNRecord*>(b);
    return size;
  }

  // Runs f, which must return: every wait of a stop is bounded (the
  // transfer thread looks at a stop request every 100 ms), so a wait
  // without limit is what this catches. It runs on a thread the simulated
  // clock knows; a call still inside after 30 s of library time fails the
  // run with the trace rather than stalling it.
  template <class F>
  void Returns(F f) {
    std::atomic<bool> done{false};
    auto call = m_clock->Start([&] {
      f();
      done = true;
    });
    if (!WaitUntil([&] { return done.load(); }, std::chrono::seconds(30))) {
      std::fprintf(stderr, "hung; trace:\n%s", ReadFile(PathOf("trace.log")).c_str());
      std::_Exit(1);
    }
    call.join();
  }

  ScopedFakeUsb m_usb;
  libusb_context* m_context = nullptr;
  FakeUsb3Bridge* m_bridge = nullptr;
  std::unique_ptr<USB3> m_usb3;
  Gen3BoardStream m_stream;
  Gen3_DeviceConfiguration m_config{};
};

TEST_F(Gen3Usb3Test, Zyn5RecordsAcrossPacketsAndBuffers) {
  Gen3StreamWriter w(Gen3Family::ZYN5, kBufferSize, 50000);
  const auto a = Pattern(300000, 1); // three transfer buffers
  const auto b = Pattern(1000, 9);
  Gen3PacketFields f;
  f.channel = 1;
  f.user_id = 0x5A;
  f.fifo_fill_factor = 3;
  f.timestamp_sync_counter = 0x1234;
  f.general_purpose_start = 0xBEEF;
  f.timestamp = 1000000;
  w.WriteRecord(f, a.data(), a.size());
  f = Gen3PacketFields{};
  f.channel = 6;
  f.record_number = 5;
  f.type = 9; // wide packets
  f.data_format = 2;
  w.WriteRecord(f, b.data(), b.size());
  m_stream.Load(w.Finish());
  Zyn5Transfer t(*m_usb3, *m_logger);
  ASSERT_EQ(t.StartDataTransfer(m_config), 0);

  int c = 1;
  ZYNRecord* r = nullptr;
  ASSERT_EQ(Next(t, c, r), 300000);
  EXPECT_EQ(0, std::memcmp(r->data, a.data(), a.size()));
  const ZYNRecordHeader& h = *r->header;
  EXPECT_EQ(h.RecordStatus, 3 << 4);
  EXPECT_EQ(h.UserId, 0x5A);
  EXPECT_EQ(h.Channel, 1);
  EXPECT_EQ(h.RecordNumber, 0u);
  EXPECT_EQ(h.RecordLength, 150000u);
  EXPECT_EQ(h.SerialNumber, 1234u);
  EXPECT_EQ(h.SamplePeriod, 8u);
  EXPECT_EQ(h.Timestamp, 1000000u);
  EXPECT_EQ(h.GeneralPurposeStart, 0xBEEF);
  EXPECT_EQ(h.TimestampSyncCounter, 0x1234);
  EXPECT_EQ(t.ReturnRecordBuffer(1, r), 0);
  c = -1;
  ASSERT_EQ(Next(t, c, r), 1000);
  EXPECT_EQ(c, 6);
  EXPECT_EQ(0, std::memcmp(r->data, b.data(), b.size()));
  EXPECT_EQ(r->header->RecordStatus & 1, 1) << "record number 5 after 0";
  EXPECT_EQ(r->header->DataFormat, 2);
  EXPECT_EQ(t.ReturnRecordBuffer(6, r), 0);
  EXPECT_EQ(t.StopDataTransfer(), -5);
}

TEST_F(Gen3Usb3Test, Zyn6RecordsAcrossPacketsAndBuffers) {
  // 28 packets of 4608 bytes fill a transfer buffer; its 2048-byte tail holds
  // none.
  Gen3StreamWriter w(Gen3Family::ZYN6, kBufferSize, 4576);
  const auto a = Pattern(200000, 4); // 44 packets, two transfer buffers
  const auto b = Pattern(1696, 8);
  Gen3PacketFields f;
  f.channel = 3;
  f.user_id = 0x21;
  f.record_number = 65535;
  f.overrange = true;
  f.timestamp = 123450;
  w.WriteRecord(f, a.data(), a.size());
  f.overrange = false;
  f.record_number = 0; // wraps
  w.WriteRecord(f, b.data(), b.size());
  m_stream.Load(w.Finish());
  Zyn6Transfer t(*m_usb3, *m_logger);
  ASSERT_EQ(t.StartDataTransfer(m_config), 0);

  int c = 3;
  ZYNRecord* r = nullptr;
  ASSERT_EQ(Next(t, c, r), 200000);
  EXPECT_EQ(0, std::memcmp(r->data, a.data(), a.size()));
  EXPECT_EQ(r->header->RecordNumber, 65535u);
  EXPECT_EQ(r->header->RecordStatus, 128 | 1) << "overrange; 65535 after a start at 0 is a gap";
  EXPECT_EQ(r->header->Timestamp, 123450u);
  EXPECT_EQ(r->header->UserId, 0x21);
  EXPECT_EQ(r->header->RecordLength, 100000u);
  EXPECT_EQ(t.ReturnRecordBuffer(3, r), 0);
  ASSERT_EQ(Next(t, c, r), 1696);
  EXPECT_EQ(0, std::memcmp(r->data, b.data(), b.size()));
  EXPECT_EQ(r->header->RecordNumber, 65536u);
  EXPECT_EQ(r->header->RecordStatus, 0);
  EXPECT_EQ(t.ReturnRecordBuffer(3, r), 0);
  EXPECT_EQ(t.StopDataTransfer(), -5);
}

TEST_F(Gen3Usb3Test, StopAndRestart) {
  Zyn5Transfer t(*m_usb3, *m_logger);
  for (uint8_t run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Gen3StreamWriter w(Gen3Family::ZYN5, kBufferSize, 4096);
    const auto d = Pattern(10000, uint8_t(40 + run));
    Gen3PacketFields f;
    f.channel = uint8_t(2 + run);
    for (uint16_t n = 0; n < 3; ++n) {
      f.record_number = n;
      w.WriteRecord(f, d.data(), d.size());
    }
    m_stream.Load(w.Finish());
    ASSERT_EQ(t.StartDataTransfer(m_config), 0);
    for (uint32_t n = 0; n < 3; ++n) {
      int c = -1;
      ZYNRecord* r = nullptr;
      ASSERT_EQ(Next(t, c, r), 10000);
      EXPECT_EQ(c, 2 + run);
      EXPECT_EQ(r->header->RecordNumber, n) << "numbering starts again with each transfer";
      EXPECT_EQ(r->header->RecordStatus, 0);
      EXPECT_EQ(0, std::memcmp(r->data, d.data(), d.size()));
      EXPECT_EQ(t.ReturnRecordBuffer(c, r), 0);
    }
    EXPECT_EQ(t.StopDataTransfer(), -5);
  }
}

TEST_F(Gen3Usb3Test, SilentBoardKeepsWaitingAndStopsWithinBoundedTime) {
  auto t = std::make_unique<Zyn5Transfer>(*m_usb3, *m_logger);
  ZYNDataReadoutParameters p;
  ASSERT_EQ(t->InitializeDataReadoutParameters(p), 344);
  ASSERT_EQ(t->SetDataReadoutParameters(p), 344);
  Gen3StreamWriter w(Gen3Family::ZYN5, kBufferSize, 4096);
  const auto d = Pattern(3000, 5);
  Gen3PacketFields f;
  w.WriteRecord(f, d.data(), d.size());
  m_stream.Load(w.Finish());
  Hold(true);
  ASSERT_EQ(t->StartDataTransfer(m_config), 0);
  // Ten seconds without a trigger: longer than any transfer time-out, and
  // the transfer is still waiting for the board.
  int c = 0;
  void* b = nullptr;
  const uint64_t start = m_clock->NowNs();
  EXPECT_EQ(t->WaitForRecordBuffer(&c, &b, 10000, nullptr), -2);
  EXPECT_EQ(m_clock->NowNs() - start, 10000000000ull);
  EXPECT_EQ(t->Lock(), 0) << "still running";
  EXPECT_EQ(t->Unlock(), 0);
  // The trigger comes at last.
  Hold(false);
  ZYNRecord* r = nullptr;
  ASSERT_EQ(Next(*t, c, r), 3000);
  EXPECT_EQ(0, std::memcmp(r->data, d.data(), d.size()));
  EXPECT_EQ(t->ReturnRecordBuffer(0, r), 0);

  // Silent again: the stop ends at once.
  Hold(true);
  EXPECT_EQ(t->WaitForRecordBuffer(&c, &b, 5000, nullptr), -2);
  int exit_code = 0;
  Returns([&] { exit_code = t->StopDataTransfer(); });
  EXPECT_EQ(exit_code, -5);
  EXPECT_FALSE(LoggedLine("Failed"));
  // The transfer goes first, as in a device; closing the transport then
  // cancels the transfers the board never answered.
  t.reset();
  Returns([&] { m_usb3.reset(); });
  EXPECT_EQ(m_usb->TransfersInFlight(), 0u);
}

TEST_F(Gen3Usb3Test, UnpluggedBoardEndsTheTransferAndStopsWithinBoundedTime) {
  Gen3StreamWriter w(Gen3Family::ZYN5, kBufferSize, 4096);
  const auto d = Pattern(3000, 6);
  Gen3PacketFields f;
  w.WriteRecord(f, d.data(), d.size());
  m_stream.Load(w.Finish());
  auto t = std::make_unique<Zyn5Transfer>(*m_usb3, *m_logger);
  ASSERT_EQ(t->StartDataTransfer(m_config), 0);
  int c = 0;
  ZYNRecord* r = nullptr;
  ASSERT_EQ(Next(*t, c, r), 3000);
  // Removed while its transfers are in flight (the board keeps sending
  // flush packets until then).
  m_usb->Unplug(*m_bridge);
  // The caller waiting for more is woken by the ending thread.
  void* b = nullptr;
  const int rc = t->WaitForRecordBuffer(&c, &b, -1, nullptr);
  EXPECT_TRUE(rc == -5 || rc == -4) << rc;
  int exit_code = 0;
  Returns([&] { exit_code = t->StopDataTransfer(); });
  EXPECT_EQ(exit_code, -9);
  // Which step meets the missing board first depends on the moment.
  const auto lines = Logged();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Failed to complete the transfer of buffer") != l.npos ||
           l.find("Failed to initialize a new transfer.") != l.npos;
  }));
  EXPECT_EQ(t->ReturnRecordBuffer(0, r), -1) << "freed by the stop";
  // The transfer goes before the transport it uses, as in a device.
  t.reset();
  Returns([&] { m_usb3.reset(); });
}

} // namespace
