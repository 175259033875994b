// A ZYN5 behind the QuickPCIe driver, through the exported functions:
// listed with product word 0x4023, opened over the qpcie transport,
// streaming through its ring and acquiring records through the parameter
// interface before and after a device reset.
#include "FakePCIeDriver.h"
#include "FakeQPCIeDriver.h"
#include "Gen7Board.h"
#include "SimClock.h"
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

constexpr unsigned kSamples = 1024;

int16_t Ramp(unsigned c, unsigned r, unsigned i) { return int16_t(c * 1000 + r * 100 + i); }

// A ZYN5 behind the QuickPCIe driver whose triggers stream one record of
// kSamples ramp samples on each of its two channels.
struct Zyn5Rig {
  Zyn5Rig(FakePCIeDriver& unused, FakeQPCIeDriver& driver) {
    Zyn5Variant v;
    board = std::make_unique<Gen7Board>(unused, profiles::Zyn5Board(v));
    PresetZyn5Identity(board->board(), v);
    chips = AttachZyn5Chips(*board, v);
    index = driver.Boards();
    driver.AddBoard(0x4023).external = &board->board();
  }
  // Once the device opened: its trigger streams the records.
  void Stream(FakeQPCIeDriver& driver) {
    const uint32_t trigger = board->CommandsOf(30).back()[1];
    auto s = state;
    board->StreamOnTrigger(
        trigger, 15, 0x8000, 0x1000,
        [s](Gen3StreamWriter& w) {
          const unsigned r = s->record++;
          std::vector<int16_t> samples(kSamples);
          for (unsigned c = 0; c < 2; ++c) {
            for (unsigned i = 0; i < kSamples; ++i)
              samples[i] = Ramp(c, r, i);
            Gen3PacketFields f;
            f.channel = uint8_t(c);
            f.record_number = uint16_t(r);
            f.timestamp = 1000000u * (r + 1);
            w.WriteRecord(f, samples.data(), samples.size() * 2);
          }
        },
        [s] { return s->armed.load(); }, Gen3Family::ZYN5);
    Gen7Board* b = board.get();
    driver.Change(index, [b](FakeQPCIeDriver::Board& fb) {
      fb.source = [b](uint8_t* data, uint32_t bytes) { b->FillTransfer(data, bytes); };
    });
  }
  struct State {
    std::atomic<unsigned> record{0};
    std::atomic<bool> armed{false};
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  std::unique_ptr<Gen7Board> board;
  std::shared_ptr<Zyn5Chips> chips;
  size_t index = 0;
};

class Zyn5QPCIe : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_rigs.push_back(std::make_unique<Zyn5Rig>(m_unused_driver, m_driver.get()));
    m_cu = CreateZYNControlUnit();
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  }
  void TearDown() override {
    for (void* cu : {m_cu, m_second_cu})
      if (cu)
        DeleteZYNControlUnit(cu);
    m_locks.End();
    m_rigs.clear();
    TransportTest::TearDown();
  }

  Gen7Board& board() { return *m_rigs[0]->board; }

  // Transfer set as the open left it, multi-record acquisition of
  // kSamples on both channels, default readout.
  void ConfigureRun(void* cu, int device) {
    ZYNDataTransferParameters t;
    ASSERT_EQ(ZYN_GetParameters(cu, device, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
    EXPECT_EQ(t.channel[0].nof_buffers, 2);
    EXPECT_EQ(t.channel[0].record_buffer_size, 0x80000);
    ASSERT_EQ(ZYN_SetParameters(cu, device, &t), int(sizeof t)) << ErrorLines();
    ZYNDataAcquisitionParameters a;
    ASSERT_EQ(ZYN_InitializeParameters(cu, device, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
    for (int c = 0; c < 2; ++c) {
      a.channel[c].nof_records = -1;
      a.channel[c].record_length = kSamples;
    }
    ASSERT_EQ(ZYN_SetParameters(cu, device, &a), int(sizeof a)) << ErrorLines();
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(cu, device, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(cu, device, &r), int(sizeof r)) << ErrorLines();
  }

  // One trigger's record on each channel, numbered on from `next`.
  void ReadTrigger(void* cu, int device, std::array<unsigned, 2>& next) {
    ASSERT_EQ(ZYN_SWTrig(cu, device), 1);
    for (int i = 0; i < 2; ++i) {
      int channel = -1;
      void* buffer = nullptr;
      ASSERT_EQ(ZYN_WaitForRecordBuffer(cu, device, &channel, &buffer, 5000, nullptr), int64_t(2 * kSamples))
          << ErrorLines();
      ASSERT_TRUE(channel == 0 || channel == 1) << channel;
      auto* record = static_cast<ZYNRecord*>(buffer);
      const unsigned k = next[unsigned(channel)]++;
      EXPECT_EQ(record->header->RecordNumber, k);
      EXPECT_EQ(record->header->Channel, channel);
      const auto* samples = static_cast<const int16_t*>(record->data);
      for (unsigned s : {0u, kSamples - 1})
        EXPECT_EQ(samples[s], Ramp(unsigned(channel), k, s)) << channel << " " << s;
      EXPECT_EQ(ZYN_ReturnRecordBuffer(cu, device, channel, buffer), 0);
    }
  }

  void StartRun(void* cu, int device, Zyn5Rig& rig) {
    rig.state->record = 0;
    ASSERT_EQ(ZYN_StartDataAcquisition(cu, device), 0) << ErrorLines();
    rig.state->armed = true;
  }

  void StopRun(void* cu, int device, Zyn5Rig& rig) {
    rig.state->armed = false;
    EXPECT_EQ(ZYN_StopDataAcquisition(cu, device), 0) << ErrorLines();
  }

  // The board's trigger found by a first software trigger, the stream on
  // it, the run configured.
  void PrepareRun(void* cu, int device, Zyn5Rig& rig) {
    ASSERT_EQ(ZYN_SWTrig(cu, device), 1);
    rig.Stream(m_driver.get());
    ASSERT_NO_FATAL_FAILURE(ConfigureRun(cu, device));
  }

  // A run of two triggers.
  void Run(void* cu, int device, Zyn5Rig& rig) {
    ASSERT_NO_FATAL_FAILURE(StartRun(cu, device, rig));
    std::array<unsigned, 2> next{};
    for (int trigger = 0; trigger < 2; ++trigger)
      ASSERT_NO_FATAL_FAILURE(ReadTrigger(cu, device, next));
    EXPECT_EQ(next[0], 2u);
    EXPECT_EQ(next[1], 2u);
    StopRun(cu, device, rig);
  }

  FakePCIeDriver m_unused_driver;
  ScopedFakeQPCIeDriver m_driver;
  std::vector<std::unique_ptr<Zyn5Rig>> m_rigs;
  ScopedQPCIeLockNames m_locks{"zyn_zyn5_qpcie"};
  void* m_cu = nullptr;
  void* m_second_cu = nullptr;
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
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  Zyn5Rig& rig = *m_rigs[0];
  ASSERT_NO_FATAL_FAILURE(PrepareRun(m_cu, 1, rig));
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got));
  EXPECT_EQ(got.channel[1].record_length, int64_t(kSamples));
  EXPECT_EQ(got.channel[0].nof_records, -1);

  ASSERT_NO_FATAL_FAILURE(Run(m_cu, 1, rig));
  const size_t threads = ThreadCount();
  ASSERT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1) << ErrorLines();
  EXPECT_EQ(ThreadCount(), threads); // the ring's thread was kept, no second one
  ASSERT_NO_FATAL_FAILURE(Run(m_cu, 1, rig));
  EXPECT_EQ(ThreadCount(), threads);
}

// A second control unit of the process lists the board the first one has
// open, mid-run: it cannot open it on either road, and its failed opens
// and its deletion release nothing the first unit's device uses. With a
// second board the second unit opens that one and runs on it.
TEST_F(Zyn5QPCIe, ASecondUnitLeavesTheBoardOfTheFirstAlone) {
  for (size_t boards : {1u, 2u}) {
    SCOPED_TRACE(boards);
    if (boards == 2)
      m_rigs.push_back(std::make_unique<Zyn5Rig>(m_unused_driver, m_driver.get()));
    if (!m_cu)
      m_cu = CreateZYNControlUnit();
    ZYNInfoListEntry* list = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
    ASSERT_EQ(count, boards);
    ASSERT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1) << ErrorLines();
    Zyn5Rig& rig = *m_rigs[0];
    ASSERT_NO_FATAL_FAILURE(PrepareRun(m_cu, 1, rig));
    ASSERT_NO_FATAL_FAILURE(StartRun(m_cu, 1, rig));
    std::array<unsigned, 2> next{};
    ASSERT_NO_FATAL_FAILURE(ReadTrigger(m_cu, 1, next));

    m_second_cu = CreateZYNControlUnit();
    ASSERT_EQ(ZYNControlUnit_ListDevices(m_second_cu, &list, &count), 1);
    ASSERT_EQ(count, boards);
    EXPECT_EQ(ZYNControlUnit_OpenDeviceInterface(m_second_cu, 0), 0);
    EXPECT_EQ(ZYNControlUnit_SetupDevice(m_second_cu, 0), 0);
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_second_cu), 0);
    EXPECT_EQ(ZYNControlUnit_FindDevices(m_second_cu), int(boards - 1));
    if (boards == 2) {
      ASSERT_NO_FATAL_FAILURE(PrepareRun(m_second_cu, 1, *m_rigs[1]));
      ASSERT_NO_FATAL_FAILURE(Run(m_second_cu, 1, *m_rigs[1]));
    }
    DeleteZYNControlUnit(m_second_cu);
    m_second_cu = nullptr;

    ASSERT_NO_FATAL_FAILURE(ReadTrigger(m_cu, 1, next));
    EXPECT_EQ(next[0], 2u);
    EXPECT_EQ(next[1], 2u);
    StopRun(m_cu, 1, rig);
    ASSERT_NO_FATAL_FAILURE(Run(m_cu, 1, rig));
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
  }
}

// A closed entry opens again, as on PCIe: the close released the board, the
// set-up takes it up again.
TEST_F(Zyn5QPCIe, ACloseDeviceIsFollowedByASetupOfTheSameEntry) {
  ZYNInfoListEntry* list = nullptr;
  unsigned int count = 0;
  ASSERT_EQ(ZYNControlUnit_ListDevices(m_cu, &list, &count), 1);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(PrepareRun(m_cu, 1, *m_rigs[0]));
  ASSERT_NO_FATAL_FAILURE(Run(m_cu, 1, *m_rigs[0]));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ZYNControlUnit_CloseDevice(m_cu, 0), 1);
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
    EXPECT_EQ(m_driver->OpenDescriptors(), 0u); // the board's node went with it
    ASSERT_EQ(ZYNControlUnit_SetupDevice(m_cu, 0), 1) << ErrorLines();
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 1);
    EXPECT_EQ(ZYN_GetProductID(m_cu, 1), 35);
    ASSERT_NO_FATAL_FAILURE(ConfigureRun(m_cu, 1));
    ASSERT_NO_FATAL_FAILURE(Run(m_cu, 1, *m_rigs[0]));
  }
}

} // namespace
