// The packet-stream readout end to end: the packet writer fills the fake
// PCIe driver's transfer buffers, the PCIe transport moves them, the
// transfer thread assembles records that the test waits for and returns.
#include "FakePCIeDriver.h"
#include "Gen3PacketWriter.h"
#include "SimClock.h"
#include "TransportFixture.h"
#include "hwif/PCIe_linux.h"
#include "transfer/Gen3_DataTransfer.h"
#include "Waits.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <cstring>
#include <thread>
#include <type_traits>
#include <utility>

using namespace zyntest;
using Zyn5Transfer = Gen3_DataTransfer<ZYN5_StartPacket, ZYN5_ContinuePacket, ZYN5_FlushPacket>;
using Zyn21Transfer = Gen3_DataTransfer<ZYN21_StartPacket, ZYN21_ContinuePacket, ZYN21_FlushPacket>;

namespace {

constexpr unsigned kBufferSize = 0x20000; // the transport's default transfer size

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(seed + 3 * i);
  return v;
}

class Gen3TransferTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_node = &m_driver->AddBoard(35, 3, 4);
    m_node->board.SetDmaInfo(0, 4); // a TLP-counting engine: completions carry whole buffers
    m_pcie.reset(new PCIe_linux(35, zyn::pcie_system().Open(m_node->path.c_str(), O_RDWR), (3 << 16) | 4));
    m_pcie->SetTraceLogger(m_logger.get());
    m_pcie->SetXdmaBaseAddress(0x100000);
    ASSERT_EQ(m_pcie->Open(), 1);
    ASSERT_EQ(m_pcie->SetupDMA(), 1);
    ASSERT_EQ(m_pcie->GetMaxTransferSize(), kBufferSize);
    m_node->fill = [this](uint32_t, uint8_t* data, uint32_t bytes) { return m_stream.Fill(data, bytes); };
    m_transfer.reset(new Zyn5Transfer(*m_pcie, *m_logger));
    m_config = Gen3Configuration(77, 4);
  }
  void TearDown() override {
    StopBoard();
    m_transfer.reset();
    m_pcie.reset();
    TransportTest::TearDown();
  }
  void Stream(Gen3StreamWriter& w) { Stream(w.Finish()); }
  // The board completes every queued transfer until the stream is used up.
  void Stream(std::vector<std::vector<uint8_t>> buffers) {
    m_stream.Load(std::move(buffers));
    m_board = std::thread([this] {
      while (!m_stop_board && !m_stream.UsedUp()) {
        m_driver->CompleteTransfers(0, 1);
        std::this_thread::yield();
      }
    });
  }
  void StopBoard() {
    m_stop_board = true;
    if (m_board.joinable())
      m_board.join();
  }
  // Waits for the next entry of a channel; the record stays lent.
  int64_t Next(int& channel, ZYNRecord*& record, ZYNDataReadoutStatus* status = nullptr) {
    void* b = nullptr;
    const int64_t size = m_transfer->WaitForRecordBuffer(&channel, &b, -1, status);
    record = static_cast<ZYNRecord*>(b);
    return size;
  }

  // Until the thread has cleared the running flag (a lock taken meanwhile
  // is given back).
  void WaitUntilEnded() {
    EXPECT_TRUE(WaitUntil([&] {
      const int rc = m_transfer->TryLock();
      if (rc == 0)
        m_transfer->Unlock();
      return rc == -4;
    }));
  }

  ScopedFakePCIeDriver m_driver;
  FakePCIeDriver::Node* m_node = nullptr;
  std::unique_ptr<PCIe_linux> m_pcie;
  std::unique_ptr<Zyn5Transfer> m_transfer;
  Gen3_DeviceConfiguration m_config{};
  Gen3BoardStream m_stream;
  std::atomic<bool> m_stop_board{false};
  std::thread m_board;
};

// The size of a record of 2 GiB or more comes back whole (the readout
// channels' test queues such sizes).
static_assert(std::is_same<decltype(std::declval<Zyn5Transfer&>().WaitForRecordBuffer(nullptr, nullptr, 0, nullptr)),
                           int64_t>::value,
              "record sizes are 64-bit");

} // namespace

TEST_F(Gen3TransferTest, IdleTransferRefusesWaitsAndLocks) {
  int c = 0;
  void* b = nullptr;
  EXPECT_EQ(m_transfer->WaitForRecordBuffer(&c, &b, 0, nullptr), -4);
  EXPECT_TRUE(LoggedLine("No active data transfer process."));
  EXPECT_EQ(m_transfer->Lock(), -4);
  EXPECT_EQ(m_transfer->Unlock(), -4);
  EXPECT_EQ(m_transfer->TryLock(), -4);
  EXPECT_EQ(m_transfer->StopDataTransfer(), 0) << "no transfer ever ran";
}

TEST_F(Gen3TransferTest, RecordsOfTwoChannelsAcrossBuffersWithTheMask) {
  Gen3StreamWriter w(zyntest::Gen3Family::ZYN5, kBufferSize, 50000);
  const auto a = Pattern(300000, 1); // longer than a transfer buffer
  const auto b = Pattern(1000, 9);
  Gen3PacketFields f;
  f.channel = 1;
  f.record_number = 0;
  f.overrange = true;
  w.WriteRecord(f, a.data(), a.size());
  f.channel = 4; // masked off below
  w.WriteRecord(f, b.data(), b.size());
  f.channel = 6;
  f.overrange = false;
  f.record_number = 5;
  w.WriteRecord(f, b.data(), b.size());
  Stream(w);
  m_config.channel_mask = 0xFF & ~(1u << 4);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -4);
  EXPECT_TRUE(LoggedLine("Cannot start a new data transfer process while another is active."));

  int c = 1;
  ZYNRecord* r = nullptr;
  ASSERT_EQ(Next(c, r), 300000);
  EXPECT_EQ(0, std::memcmp(r->data, a.data(), a.size()));
  EXPECT_EQ(r->header->RecordStatus, 128);
  EXPECT_EQ(r->header->RecordLength, 150000u);
  EXPECT_EQ(r->header->SerialNumber, 77u);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(1, r), 0);
  c = -1;
  ASSERT_EQ(Next(c, r), 1000);
  EXPECT_EQ(c, 6);
  EXPECT_EQ(r->header->RecordStatus & 1, 1) << "record number 5 after 0";
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(6, r), 0);
  void* none = nullptr;
  c = 4;
  EXPECT_EQ(m_transfer->WaitForRecordBuffer(&c, &none, 0, nullptr), -2);

  EXPECT_EQ(m_transfer->Lock(), 0);
  EXPECT_EQ(m_transfer->TryLock(), -2);
  EXPECT_EQ(m_transfer->Unlock(), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5) << "the exit code of the last run";
}

TEST_F(Gen3TransferTest, StarvingNoticeUntilARecordComesBack) {
  ZYNDataReadoutParameters p;
  ASSERT_EQ(m_transfer->InitializeDataReadoutParameters(p), 344);
  p.channel[0].nof_record_buffers_max = 2;
  ASSERT_EQ(m_transfer->SetDataReadoutParameters(p), 344);
  Gen3StreamWriter w(zyntest::Gen3Family::ZYN5, kBufferSize, 4096);
  const auto d = Pattern(512, 3);
  for (uint16_t n = 0; n < 4; ++n) {
    Gen3PacketFields f;
    f.record_number = n;
    w.WriteRecord(f, d.data(), d.size());
  }
  Stream(w);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  int c = 0;
  ZYNRecord *r0 = nullptr, *r1 = nullptr, *s = nullptr;
  ZYNDataReadoutStatus status{};
  ASSERT_EQ(Next(c, r0), 512);
  ASSERT_EQ(Next(c, r1), 512);
  ASSERT_EQ(Next(c, s, &status), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(status.flags, uint32_t(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, r0), 0);
  ZYNRecord* r2 = nullptr;
  ASSERT_EQ(Next(c, r2, &status), 512);
  EXPECT_EQ(r2, r0) << "the returned buffer is reused";
  EXPECT_EQ(r2->header->RecordNumber, 2u);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(0, r1), -1) << "freed by the stop";
}

TEST_F(Gen3TransferTest, DamagedStreamEndsTheThreadWithItsCode) {
  std::vector<uint8_t> bad(kBufferSize, 0);
  bad[0] = 0x42;
  Stream({bad});
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  int c = 0;
  void* b = nullptr;
  // -5 while the ending thread stops the channels, -4 once it has ended.
  const int rc = m_transfer->WaitForRecordBuffer(&c, &b, -1, nullptr);
  EXPECT_TRUE(rc == -5 || rc == -4) << rc;
  EXPECT_EQ(m_transfer->StopDataTransfer(), -9);
  EXPECT_TRUE(LoggedLine("Unknown packet type 0x42."));
}

TEST_F(Gen3TransferTest, StartAfterAnErrorEndWithoutStopIsRefused) {
  // The thread ends on a damaged buffer while channel 0 has a record open.
  std::vector<uint8_t> open(kBufferSize), bad(kBufferSize, 0);
  Gen3PacketWriter w(Gen3Family::ZYN5, open.data(), open.size());
  const auto d = Pattern(1000, 5);
  ASSERT_TRUE(w.Start(Gen3PacketFields{}, d.data(), d.size()));
  w.FlushToEnd();
  bad[0] = 0x42;
  Stream({open, bad});
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  WaitUntilEnded();
  EXPECT_TRUE(LoggedLine("Unknown packet type 0x42."));
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -5);
  EXPECT_TRUE(LoggedLine("The previous run's transfer thread ended on its own and was never stopped; stop the data "
                         "transfer before a new start."));
  // The stop frees the open record (LeakSanitizer checks) and reports.
  EXPECT_EQ(m_transfer->StopDataTransfer(), -9);
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// The thread held where it takes no stop (a sleep it does not come back
// from, as in a transport call that hangs): the stop fails by the bound it
// was given and says that bound; each start names the thread that holds it
// back, until a stop has joined it.
class Gen3HeldThreadTest : public Gen3TransferTest {};

TEST_F(Gen3HeldThreadTest, AStopThatCannotJoinSaysItsBoundAndTheStartsNameTheThread) {
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  SimClock::Hold hold;
  hold.sleeps = true;
  m_clock->HoldThreads(hold);
  ASSERT_TRUE(WaitUntil([&] { return !m_clock->Held().empty(); })) << "the transfer thread is held";
  const uint64_t at = m_clock->NowNs();
  EXPECT_EQ(m_transfer->StopDataTransfer(zyn::Deadline::In(250)), -9);
  EXPECT_EQ(m_clock->NowNs() - at, 250000000ull) << "the stop waited out its bound";
  EXPECT_TRUE(LoggedLine("The transfer thread did not end within 250 ms of the stop."));
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -4);
  EXPECT_TRUE(LoggedLine("The previous run's transfer thread still runs: its stop did not end it"));
  m_clock->Release();
  WaitUntilEnded();
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -5);
  EXPECT_TRUE(LoggedLine("The previous run's transfer thread outlived its stop; stop the data transfer again"));
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen3TransferTest, FailedFirstTransferAllowsALaterStart) {
  m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_REQUEST_DMA);
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -5);
  const auto lines = Logged();
  auto logged = [&](const char* text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  EXPECT_TRUE(logged("Failed to intialize the first transfer."));
  EXPECT_TRUE(logged("Failed to start the internal transfer thread, code -9."));
  EXPECT_EQ(m_transfer->Lock(), -4) << "the running flag was cleared";
  EXPECT_EQ(m_transfer->StopDataTransfer(), -2);
  m_driver->ClearFailures();
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// While the test holds the transfer lock for good, a wait for its holder
// ends at its time-out as any wait.
TEST_F(Gen3TransferTest, LockHeldPastTheThreadsEnd) {
  // The device class holds the lock while the thread ends on a failing wait.
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  ASSERT_EQ(m_transfer->Lock(), 0);
  m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_GET_FILLED);
  WaitUntilEnded();
  EXPECT_EQ(m_transfer->StopDataTransfer(), -9);
  m_driver->ClearFailures();

  // A start while the lock is still taken gives up instead of hanging.
  const uint64_t t0 = m_clock->NowNs();
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), -5);
  EXPECT_EQ(m_clock->NowNs() - t0, 10000000000ull);
  const auto lines = Logged();
  for (const char* text : {"Timed out waiting for the transfer lock (10000 ms).",
                           "Failed to start the internal transfer thread, code -2."})
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }))
        << text;
  EXPECT_EQ(m_transfer->Lock(), -4) << "not running";
  EXPECT_EQ(m_transfer->StopDataTransfer(), -2) << "the thread gave up its wait for the lock";

  // Its holder releases it although no transfer runs; the next start runs.
  EXPECT_EQ(m_transfer->Unlock(), 0);
  EXPECT_EQ(m_transfer->Unlock(), -4) << "released once";
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_EQ(m_transfer->Lock(), 0);
  int unlocked = 0;
  std::thread other([&] { unlocked = m_transfer->Unlock(); });
  other.join();
  EXPECT_EQ(unlocked, -1) << "only the holder releases";
  EXPECT_EQ(m_transfer->Unlock(), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen3TransferTest, Zyn21RefusesZeroTicksPerSampleOnItsChannels) {
  Zyn21Transfer zyn21(*m_pcie, *m_logger);
  m_config.channel_mask = 0x5;
  m_config.channel[1].ticks_per_sample = 0; // unused channel
  EXPECT_EQ(zyn21.StartDataTransfer(m_config), 0);
  EXPECT_EQ(zyn21.StopDataTransfer(), -5);
  m_config.channel[2].ticks_per_sample = 0;
  EXPECT_EQ(zyn21.StartDataTransfer(m_config), -1);
  EXPECT_TRUE(LoggedLine("Invalid number of ticks per sample '0' for channel 2, expected a value > 0."));
  EXPECT_EQ(zyn21.Lock(), -4) << "not started";
  EXPECT_EQ(zyn21.StopDataTransfer(), -5) << "the exit code of the last run";
  // ZYN5 ignores the field.
  EXPECT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen3TransferTest, ReadoutParameters) {
  ZYNDataReadoutParameters p;
  ASSERT_EQ(m_transfer->InitializeDataReadoutParameters(p), 344);
  EXPECT_EQ(p.channel[3].nof_record_buffers_max, 32);
  EXPECT_EQ(p.channel[3].record_buffer_size_max, 0x100000);
  EXPECT_EQ(p.channel[3].record_buffer_size_increment, 0x10000);
  struct Case {
    const char* name;
    void (*change)(ZYNDataReadoutParameters&);
    const char* message;
  } cases[] = {
      {"id", [](ZYNDataReadoutParameters& q) { q.id = ZYN_PARAMETER_ID_DATA_TRANSFER; },
       "Unexpected id '2' in parameter set used as data readout parameters."},
      {"magic", [](ZYNDataReadoutParameters& q) { q.magic = 1; },
       "Invalid magic for data readout parameters '0x0000000000000001'."},
      {"owner", [](ZYNDataReadoutParameters& q) { q.common.memory_owner = ZYNMemoryOwner(5); },
       "Invalid memory owner '5'."},
      {"size max", [](ZYNDataReadoutParameters& q) { q.channel[1].record_buffer_size_max = 0; },
       "The maximum record buffer size must be a value > 0 for channel 1 (got 0)."},
      {"user arrays",
       [](ZYNDataReadoutParameters& q) {
         q.common.memory_owner = ZYN_MEMORY_OWNER_USER;
         q.channel[2].nof_record_buffers_in_array = 4;
       },
       "Arrayed readout is not supported together with user owned record buffers."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ZYNDataReadoutParameters q = p;
    k.change(q);
    EXPECT_EQ(m_transfer->ValidateDataReadoutParameters(q), -1);
    EXPECT_EQ(m_transfer->SetDataReadoutParameters(q), -1);
    EXPECT_TRUE(LoggedLine(k.message));
  }
  ASSERT_EQ(m_transfer->SetDataReadoutParameters(p), 344);
  unsigned timeout = 1;
  ASSERT_EQ(m_pcie->GetTransferTimeout(&timeout), 1);
  EXPECT_EQ(timeout, 0u) << "transfers wait for the board without limit";
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_EQ(m_transfer->SetDataReadoutParameters(p), -4) << "refused while running";
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
  ZYNDataReadoutParameters back;
  EXPECT_EQ(m_transfer->GetDataReadoutParameters(back), 344);
  EXPECT_EQ(0, std::memcmp(&back, &p, sizeof p));
}

TEST_F(Gen3TransferTest, SamplePeriodsTheTimeStampCannotHoldAreRefused) {
  // The time stamp adds up to about 32 sample periods (ZYN21: 32 / ticks).
  Zyn21Transfer zyn21(*m_pcie, *m_logger);
  const struct {
    bool zyn21;
    uint64_t ticks_per_sample;
    uint64_t sample_period;
    int expected;
  } cases[] = {
      {false, 1, uint64_t{1} << 62, -1}, {false, 1, uint64_t{1} << 59, 0}, {false, 1, UINT64_MAX, -1},
      {true, 1, uint64_t{1} << 62, -1},  {true, 8, uint64_t{1} << 62, 0},  {true, 1, uint64_t{1} << 59, 0},
  };
  for (const auto& k : cases) {
    m_config.channel_mask = 0x8;
    m_config.channel[3].ticks_per_sample = k.ticks_per_sample;
    m_config.channel[3].sample_period = k.sample_period;
    m_config.channel[5].sample_period = uint64_t{1} << 62; // unused channel
    auto start = [&] { return k.zyn21 ? zyn21.StartDataTransfer(m_config) : m_transfer->StartDataTransfer(m_config); };
    EXPECT_EQ(start(), k.expected) << k.zyn21 << " " << k.ticks_per_sample << " " << k.sample_period;
    if (k.expected != 0) {
      EXPECT_TRUE(LoggedLine("Invalid sample period '" + std::to_string(k.sample_period) +
                             "' for channel 3, too large for the record time stamp."));
    }
    k.zyn21 ? zyn21.StopDataTransfer() : m_transfer->StopDataTransfer();
  }

  // The largest fraction at a period that still fits corrects the stamp.
  const uint64_t period = uint64_t{1} << 58;
  Gen3StreamWriter w(zyntest::Gen3Family::ZYN5, kBufferSize, 50000);
  const auto a = Pattern(256, 3);
  Gen3PacketFields f;
  f.channel = 3;
  f.trigger = 0xFFFFFF;
  f.timestamp = 1000;
  w.WriteRecord(f, a.data(), a.size());
  Stream(w);
  m_config.channel[3].sample_period = period;
  m_config.channel[3].ticks_per_sample = 1;
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  int c = 3;
  ZYNRecord* r = nullptr;
  ASSERT_EQ(Next(c, r), 256);
  EXPECT_EQ(r->header->Timestamp, 1000 + (period / 524288) * 0xFFFFFF);
  EXPECT_EQ(m_transfer->ReturnRecordBuffer(3, r), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

TEST_F(Gen3TransferTest, LockWaitsAreBoundedAndTheHolderCannotLockTwice) {
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  ASSERT_EQ(m_transfer->Lock(), 0);
  EXPECT_EQ(m_transfer->Lock(), -1) << "refused, not a deadlock";
  EXPECT_TRUE(LoggedLine("The transfer lock is already held by this thread."));

  // Another caller gives up after the time-out on the library clock.
  int other_rc = 0;
  uint64_t waited = 0;
  auto other = m_clock->Start([&] {
    const uint64_t t0 = m_clock->NowNs();
    other_rc = m_transfer->Lock();
    waited = m_clock->NowNs() - t0;
  });
  other.join();
  EXPECT_EQ(other_rc, -2);
  EXPECT_EQ(waited, 10000000000ull);
  EXPECT_TRUE(LoggedLine("Timed out waiting for the transfer lock (10000 ms)."));

  // So does the thread: a filled buffer it cannot finish ends it.
  Gen3StreamWriter w(zyntest::Gen3Family::ZYN5, kBufferSize, 50000);
  const auto a = Pattern(256, 5);
  Gen3PacketFields f;
  f.channel = 2;
  w.WriteRecord(f, a.data(), a.size());
  Stream(w);
  // Taken by the thread until it ends.
  int rc = 0;
  EXPECT_TRUE(WaitUntil([&] { return (rc = m_transfer->TryLock()) != -2; }));
  ASSERT_EQ(rc, -4);
  EXPECT_EQ(m_transfer->Unlock(), 0) << "the holder still releases";
  EXPECT_EQ(m_transfer->StopDataTransfer(), -2);

  // A holder's second Lock after the lock came back works again.
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  EXPECT_EQ(m_transfer->Lock(), 0);
  EXPECT_EQ(m_transfer->Unlock(), 0);
  EXPECT_EQ(m_transfer->Lock(), 0);
  EXPECT_EQ(m_transfer->Unlock(), 0);
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
}

// Records of two channels spread over many transfer buffers reach a caller
// waiting on any channel, each channel's in the order they were cut, with
// their sizes, record numbers and lost-data status, while the transfer
// hands them over a transfer buffer at a time; a stop with records still
// queued frees them.
TEST_F(Gen3TransferTest, OrderAndStatusesAcrossTransferBuffers) {
  Gen3StreamWriter w(zyntest::Gen3Family::ZYN5, kBufferSize, 8000);
  struct Expected {
    int64_t size;
    uint32_t number;
    uint8_t status;
  };
  std::vector<Expected> expected[8];
  const auto data = Pattern(20000, 5);
  uint16_t next_number[8] = {};
  for (int k = 0; k < 120; ++k) {
    const int ch = k % 3 == 2 ? 2 : 1;
    // Channel 2 skips a record number now and then: status bit 0.
    const bool gap = ch == 2 && k % 9 == 8;
    if (gap)
      ++next_number[ch];
    Gen3PacketFields f;
    f.channel = static_cast<uint8_t>(ch);
    f.record_number = next_number[ch]++;
    const size_t n = ch == 1 ? 20000 : 3000 + 64 * static_cast<size_t>(k);
    w.WriteRecord(f, data.data(), n);
    expected[ch].push_back({static_cast<int64_t>(n), f.record_number, static_cast<uint8_t>(gap ? 1 : 0)});
  }
  Gen3PacketFields tail; // some still queued at the stop
  tail.channel = 1;
  for (int k = 0; k < 3; ++k) {
    tail.record_number = next_number[1]++;
    w.WriteRecord(tail, data.data(), 100);
  }
  Stream(w);
  ASSERT_EQ(m_transfer->StartDataTransfer(m_config), 0);
  size_t taken[8] = {};
  bool tail_taken = false;
  for (size_t left = expected[1].size() + expected[2].size(); left != 0;) {
    int c = -1;
    ZYNRecord* r = nullptr;
    ZYNDataReadoutStatus status{0xFF};
    const int64_t size = Next(c, r, &status);
    ASSERT_TRUE(c == 1 || c == 2) << c;
    if (r == nullptr) { // the transfer ran a channel's buffers dry
      EXPECT_EQ(size, 0);
      EXPECT_EQ(status.flags, static_cast<uint32_t>(ZYN_DATA_READOUT_STATUS_FLAGS_STARVING));
      continue;
    }
    // Channels take turns: a tail record cut after channel 2's last may
    // come first where both were queued before this read.
    if (c == 1 && taken[1] == expected[1].size()) {
      EXPECT_EQ(size, 100) << "a record of the tail";
      EXPECT_EQ(m_transfer->ReturnRecordBuffer(c, r), 0);
      tail_taken = true;
      continue;
    }
    --left;
    ASSERT_LT(taken[c], expected[c].size());
    const Expected& e = expected[c][taken[c]++];
    SCOPED_TRACE(testing::Message() << "channel " << c << " record " << e.number);
    ASSERT_EQ(size, e.size);
    EXPECT_EQ(status.flags, 0u);
    EXPECT_EQ(r->header->RecordNumber, e.number);
    EXPECT_EQ(r->header->RecordStatus, e.status);
    EXPECT_EQ(r->header->RecordLength, static_cast<uint32_t>(e.size / 2));
    EXPECT_EQ(0, std::memcmp(r->data, data.data(), static_cast<size_t>(e.size)));
    EXPECT_EQ(m_transfer->ReturnRecordBuffer(c, r), 0);
  }
  int c = 1;
  if (!tail_taken) {
    ZYNRecord* r = nullptr;
    int64_t size;
    while ((size = Next(c, r)) == 0) {} // past a starving notice
    ASSERT_EQ(size, 100) << "the first of the tail";
  }
  EXPECT_EQ(m_transfer->StopDataTransfer(), -5);
  void* none = nullptr;
  EXPECT_EQ(m_transfer->WaitForRecordBuffer(&c, &none, 0, nullptr), -4);
}
