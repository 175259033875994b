// A ZYN5 behind the QuickPCIe driver, through the exported functions:
// listed with product word 0x4023, opened over the qpcie transport,
// streaming through its ring and acquiring records through the parameter
// interface before and after a device reset.
#include "FakePCIeDriver.h"
#include "FakeQPCIeDriver.h"
#include "Gen7Board.h"
#include "ThreadFakeClock.h"
#include "TransportFixture.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "Zyn5Board.h"
#include "hwif/QPCIe.h"
#include "hwif/QPCIeLibrary.h"
#include "hwif/QPCIeLocks.h"

#include <semaphore.h>
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

// Threads of this process.
size_t ThreadCount() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

class Zyn5QPCIe : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    const std::string base = "/zyn_zyn5_qpcie_" + std::to_string(getpid());
    m_sem = base + "_sem";
    m_shm = base + "_shm";
    zyn::SetQPCIeLockNames(m_sem, m_shm);
    Zyn5Variant v;
    m_board = std::make_unique<Gen7Board>(m_unused_driver, profiles::Zyn5Board(v));
    PresetZyn5Identity(m_board->board(), v);
    m_chips = AttachZyn5Chips(*m_board, v);
    m_driver->AddBoard(0x4023).external = &m_board->board();
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  }
  void TearDown() override {
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    zyn::QPCIe_Uninit();
    m_board.reset();
    sem_unlink(m_sem.c_str());
    shm_unlink(m_shm.c_str());
    zyn::SetQPCIeLockNames("", "");
    TransportTest::TearDown();
  }

  ScopedThreadFakeClock m_thread_clock;
  FakePCIeDriver m_unused_driver;
  ScopedFakeQPCIeDriver m_driver;
  std::unique_ptr<Gen7Board> m_board;
  std::shared_ptr<Zyn5Chips> m_chips;
  std::string m_sem, m_shm;
  void* m_cu = nullptr;
};

TEST_F(Zyn5QPCIe, OpensOverTheRingAndKeepsOneThreadThroughAReset) {
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  auto* d = static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetHWIF()->IsQPCIeDevice(), 1);
  EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 35);
  EXPECT_EQ(d->GetSetupStatus(), 1) << ErrorLines();
  EXPECT_GT(Occurrences("Communication interface: PCIe (Link negotiated as x08g02)"), 0u) << DeviceLog();
  HWIF* t = d->GetHWIF();
  auto stream = [&] {
    const unsigned size = t->GetMaxTransferSize();
    if (t->ReceiveDataInit(int(size), 0) != 1)
      return false;
    unsigned char* data = nullptr;
    unsigned bytes = 0;
    bool ok = true;
    for (int i = 0; i < 10 && ok; ++i)
      ok = t->ReceiveDataFinish(int(size), &data, &bytes) == 1 && bytes == size;
    return ok && t->ReceiveDataAbort() == 1;
  };
  // The default configuration set the ring up, and does so again in the
  // reset; a further set-up by hand keeps it working.
  ASSERT_EQ(t->SetupDMA(), 1);
  EXPECT_TRUE(stream());
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1) << ErrorLines();
  ASSERT_EQ(t->SetupDMA(), 1);
  EXPECT_EQ(Occurrences("Failed to create interrupt thread."), 0u);
  // Still commanded and streaming after the reset.
  unsigned word = 0;
  EXPECT_EQ(t->SendCommand(31, zyn5board::kGeneralIo + 4, 0, &word), 1);
  EXPECT_EQ(word, 3u << 16 | 2u);
  EXPECT_TRUE(stream());
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 1), d);
}

// Records through the parameter interface over the ring: a run of two
// triggers, a reset of the device that sets the ring up again on the same
// DMA thread, and a second run.
TEST_F(Zyn5QPCIe, AcquiresRecordsThroughTheParameterInterfaceAcrossAReset) {
  constexpr unsigned kSamples = 1024;
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  const uint32_t trigger = m_board->CommandsOf(30).back()[1];
  struct State {
    std::atomic<unsigned> record{0};
    std::atomic<bool> armed{false};
  };
  auto state = std::make_shared<State>();
  auto ramp = [](unsigned c, unsigned r, unsigned i) { return int16_t(c * 1000 + r * 100 + i); };
  m_board->StreamOnTrigger(
      trigger, 15, 0x8000, 0x1000,
      [state, ramp](Gen3StreamWriter& w) {
        const unsigned r = state->record++;
        std::vector<int16_t> s(kSamples);
        for (unsigned c = 0; c < 2; ++c) {
          for (unsigned i = 0; i < kSamples; ++i)
            s[i] = ramp(c, r, i);
          Gen3PacketFields f;
          f.channel = uint8_t(c);
          f.record_number = uint16_t(r);
          f.timestamp = 1000000u * (r + 1);
          w.WriteRecord(f, s.data(), s.size() * 2);
        }
      },
      [state] { return state->armed.load(); }, Gen3Family::ZYN5);
  Gen7Board* board = m_board.get();
  m_driver->Change(0, [board](FakeQPCIeDriver::Board& b) {
    b.source = [board](uint8_t* data, uint32_t bytes) { board->FillTransfer(data, bytes); };
  });

  // The open's transfer buffers, read back, as the transfer set.
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  EXPECT_EQ(t.channel[0].nof_buffers, 2);
  EXPECT_EQ(t.channel[0].record_buffer_size, 0x80000);
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  for (int c = 0; c < 2; ++c) {
    a.channel[c].nof_records = -1;
    a.channel[c].record_length = kSamples;
  }
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got));
  EXPECT_EQ(got.channel[1].record_length, int64_t(kSamples));
  EXPECT_EQ(got.channel[0].nof_records, -1);

  auto run = [&] {
    state->record = 0;
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
    state->armed = true;
    std::array<unsigned, 2> next{};
    for (int trigger_at = 0; trigger_at < 2; ++trigger_at) {
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
      for (int i = 0; i < 2; ++i) {
        int channel = -1;
        void* buffer = nullptr;
        ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 5000, nullptr), int64_t(2 * kSamples))
            << ErrorLines();
        ASSERT_TRUE(channel == 0 || channel == 1) << channel;
        auto* record = static_cast<ZYNRecord*>(buffer);
        const unsigned k = next[unsigned(channel)]++;
        EXPECT_EQ(record->header->RecordNumber, k);
        EXPECT_EQ(record->header->Channel, channel);
        const auto* samples = static_cast<const int16_t*>(record->data);
        for (unsigned i : {0u, kSamples - 1})
          EXPECT_EQ(samples[i], ramp(unsigned(channel), k, i)) << channel << " " << i;
        EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
      }
    }
    EXPECT_EQ(next[0], 2u);
    EXPECT_EQ(next[1], 2u);
    state->armed = false;
    EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
  };
  ASSERT_NO_FATAL_FAILURE(run());
  const size_t threads = ThreadCount();
  ASSERT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1) << ErrorLines();
  EXPECT_EQ(ThreadCount(), threads); // the ring's thread was kept, no second one
  ASSERT_NO_FATAL_FAILURE(run());
  EXPECT_EQ(ThreadCount(), threads);
}

} // namespace
