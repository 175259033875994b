// A ZYN5 ended in the middle of a run, through the exported functions on
// the simulated PCIe, USB 3 and QuickPCIe boards: closed, deleted, or
// deleted with its control unit while the averaging collection thread or
// the parameter interface's transfer thread runs. The device stops the run
// before any part the thread uses goes (a fault shows under
// AddressSanitizer). A caller's wait (for a record, an averaged waveform,
// the averaging run's end) ends across the same end with its failure
// answer, and the board is found and read again. And an averaging run
// whose data path never goes idle still ends, on the library clock.
#include "CloseKinds.h"
#include "FakeQPCIeDriver.h"
#include "RampRecords.h"
#include "ZYNConstants.h"
#include "Zyn5Test.h"
#include "hwif/PCIe_linux.h"
#include "hwif/QPCIeLibrary.h"
#include "hwif/QPCIeLocks.h"

#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kLength = 32;       // sums a waveform
constexpr unsigned kAccumulations = 5; // two D-batches a waveform
constexpr unsigned kRecordSamples = 1024;
constexpr unsigned kStreamBuffer = 0x8000;
constexpr unsigned kConsumerCycles = 40;

enum class Transport { kPcie, kUsb3, kQPCIe };
const char* const kTransportNames[] = {"Pcie", "Usb3", "QPCIe"};

std::string RowName(const ::testing::TestParamInfo<std::tuple<Transport, CloseKind>>& i) {
  return std::string(kTransportNames[int(std::get<0>(i.param))]) + "_" + NameOf(std::get<1>(i.param));
}

class Zyn5AveragingEnd : public Zyn5Test<> {
protected:
  // A ZYN5 of the averaging firmware built directly, without the control
  // unit, into m_direct, whose collection starves on its first waveform
  // (no buffer registered) and polls for one; `before` holds the clock's
  // threads before the collection started.
  void OpenStarvingCollection(std::vector<std::thread::id>& before) {
    m_driver->link_bytes_per_s = 0;
    Zyn5Variant v;
    v.mvr = true;
    v.parallel = 16;
    PlaceZyn5(profiles::Zyn5Board(v), v);
    m_board->board().Poke(zyn5board::kMvr + 0x5C, 1u << 20); // maximum record length
    m_direct.reset(new ZYN5(m_board->OpenTransport()));
    ZYN5& device = *m_direct;
    device.EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
    ASSERT_EQ(device.Open(), 1) << ErrorLines();
    ASSERT_EQ(device.SWTrig(), 1);
    m_stream = StreamMvrBatches(*m_board, m_board->CommandsOf(30).back()[1], 15, kLength);
    ASSERT_EQ(device.MVRSetupWFA(kLength, 0, 0, kAccumulations, 0xFFFFFFFFu), 1) << ErrorLines();
    before = SimClock::Current()->Threads();
    m_stream->armed = true;
    ASSERT_EQ(device.MVRStartWFA(nullptr, 0x3, 0), 1) << ErrorLines();
    ASSERT_EQ(device.SWTrig(), 1);
    ASSERT_EQ(device.SWTrig(), 1);
  }
  // averaging: the averaging firmware, its batches streamed; else the
  // standard firmware, a ramp record of each channel on every software
  // trigger while m_armed is set.
  void Start(Transport transport, bool averaging = true) {
    Zyn5Variant v;
    if (averaging) {
      v.mvr = true;
      v.parallel = 16;
    }
    v.usb3 = transport == Transport::kUsb3;
    if (transport == Transport::kQPCIe) {
      // The board behind the QuickPCIe driver, which serves the stream's
      // transfers from it.
      const std::string base = "/zyn_zyn5_lifetime_" + std::to_string(getpid());
      m_sem = base + "_sem";
      m_shm = base + "_shm";
      zyn::SetQPCIeLockNames(m_sem, m_shm);
      m_qpcie.reset(new ScopedFakeQPCIeDriver);
      m_board.reset(new Gen7Board(m_unused_driver, profiles::Zyn5Board(v)));
      PresetZyn5Identity(m_board->board(), v);
      PresetZyn5Firmware(*m_board, v);
      m_chips = AttachZyn5Chips(*m_board, v);
      Gen7Board* board = m_board.get();
      (*m_qpcie)->AddBoard(0x4023).external = &board->board();
      (*m_qpcie)->Change(0, [board](FakeQPCIeDriver::Board& b) {
        b.source = [board](uint8_t* data, uint32_t bytes) { board->FillTransfer(data, bytes); };
      });
      m_cu = CreateZYNControlUnit();
      ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    } else {
      PlaceZyn5(profiles::Zyn5Board(v), v);
    }
    if (averaging)
      m_board->board().Poke(zyn5board::kMvr + 0x5C, 1u << 20); // maximum record length
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->CommandsOf(30).back()[1];
    if (averaging) {
      m_stream = StreamMvrBatches(*m_board, trigger, 15, kLength);
      return;
    }
    auto armed = m_armed;
    m_board->StreamOnTrigger(
        trigger, 15, kStreamBuffer, 0x1000, Ramps(std::make_shared<std::atomic<unsigned>>(0)),
        [armed] { return armed->load(); }, Gen3Family::ZYN5);
    m_board->CompleteTransfersOnStatus();
  }
  // The standard firmware's device 1 runs without end and a software
  // trigger brings the ramp record of each of its two channels, then stops.
  void ReadsItsRampRecords() {
    ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, 2, kRecordSamples, 0x10000)) << ErrorLines();
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
    *m_armed = true;
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    std::array<unsigned, 2> next{};
    for (int k = 0; k < 2; ++k)
      ASSERT_NO_FATAL_FAILURE(TakeRampRecord(
          m_cu, next, 2, kRecordSamples, [](const ZYNRecordHeader&) {}, [this] { return ErrorLines(); }));
    *m_armed = false;
    ZYN_StopDataAcquisition(m_cu, 1);
  }
  // A ramp record of each of channels 0 and 1, numbered from `record` on.
  static Gen7Board::RecordWriter Ramps(std::shared_ptr<std::atomic<unsigned>> record) {
    return [record](Gen3StreamWriter& w) {
      const unsigned r = (*record)++;
      std::vector<int16_t> s(kRecordSamples);
      for (unsigned c = 0; c < 2; ++c)
        WriteRampRecord(w, c, r, s);
    };
  }
  // A single-shot run of both channels into m_waveform, its two D-batches
  // triggered.
  void StartSingleWaveform() {
    ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 1), 1) << ErrorLines();
    for (unsigned c = 0; c < 2; ++c)
      m_waveform[c].Data = m_data[c].data();
    m_stream->armed = true;
    ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, m_targets, 0x3, 0), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  }
  // Waits, bounded, for a line of the device's log, moving the clock on by
  // `step` each time a thread has looked at it: time stands still beside a
  // thread that never waits, which sees it move only when it looks.
  bool LoggedWithin(const std::string& text, uint64_t step_ms) {
    for (int i = 0; i < 10000; ++i) {
      if (Logged(text))
        return true;
      const uint64_t reads = m_clock->Reads();
      m_clock->AdvanceMs(step_ms);
      // Its next look, or the line if its last look came before it, or no
      // thread left but the test's to look.
      if (!WaitUntil([&] { return m_clock->Reads() != reads || Logged(text) || m_clock->Threads().size() <= 1; }))
        return Logged(text);
    }
    return false;
  }
  void TearDown() override {
    m_direct.reset();
    // A failed test must not leave a data path that keeps the run going.
    if (m_board)
      m_board->CompleteTransfersOnStatus(false);
    *m_armed = false;
    Zyn5Test<>::TearDown();
    if (m_qpcie) {
      zyn::QPCIe_Uninit();
      m_qpcie.reset();
      sem_unlink(m_sem.c_str());
      shm_unlink(m_shm.c_str());
      zyn::SetQPCIeLockNames("", "");
    }
  }

  std::vector<int32_t> m_data[2] = {std::vector<int32_t>(kLength), std::vector<int32_t>(kLength)};
  MVRWFABuffer m_waveform[2] = {};
  // The run writes through the table until it ends.
  void* m_targets[2] = {&m_waveform[0], &m_waveform[1]};
  std::shared_ptr<MvrBatchStream> m_stream;
  std::unique_ptr<ZYN5> m_direct; // one built without the control unit
  // The state outlives the test body: the transfer thread may still call
  // the record writer.
  std::shared_ptr<std::atomic<bool>> m_armed = std::make_shared<std::atomic<bool>>(false);
  FakePCIeDriver m_unused_driver;
  std::unique_ptr<ScopedFakeQPCIeDriver> m_qpcie;
  std::string m_sem, m_shm;
};

class Zyn5AveragingClosed : public Zyn5AveragingEnd,
                            public ::testing::WithParamInterface<std::tuple<Transport, CloseKind>> {};

// A queued run without end, its batches streaming: the end of the device
// stops and joins the collection thread, which still stops the streaming
// through the device, before the device's parts go.
TEST_P(Zyn5AveragingClosed, DeviceEndsWhileTheRunCollects) {
  ASSERT_NO_FATAL_FAILURE(Start(std::get<0>(GetParam())));
  ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 0xFFFFFFFFu), 1) << ErrorLines();
  for (unsigned c = 0; c < 2; ++c) {
    m_waveform[c].Data = m_data[c].data();
    ASSERT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, c + 1, &m_waveform[c]), 1);
  }
  m_stream->armed = true;
  ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 0), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  unsigned status = 0;
  ASSERT_EQ(ZYN_MVRGetWFAStatus(m_cu, 1, nullptr, nullptr, nullptr, &status), 1);
  ASSERT_EQ(status & (1u << 29), 0u) << "the run still goes";

  EndDevice(m_cu, std::get<1>(GetParam()));
  if (m_cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  }
  m_stream->armed = false;
}

INSTANTIATE_TEST_SUITE_P(TransportsAndEnds, Zyn5AveragingClosed,
                         ::testing::Combine(::testing::Values(Transport::kPcie, Transport::kUsb3, Transport::kQPCIe),
                                            ::testing::ValuesIn(kCloseKinds)),
                         RowName);

// The averaging collection thread held where it takes no stop while the
// device ends: the end returns within the close's bound on the library
// clock and keeps the device, whose parts the thread uses; once the thread
// ended, the next find frees it and the board opens again.
class Zyn5AveragingThreadHeld : public Zyn5AveragingEnd,
                                public ::testing::WithParamInterface<std::tuple<Transport, CloseKind>> {};

TEST_P(Zyn5AveragingThreadHeld, TheEndKeepsTheDeviceWithinItsBound) {
  // Transfers land at once: the thread's first sleep, where it is held, is
  // its poll for a buffer, not a transfer's time on the link inside a read.
  m_driver->link_bytes_per_s = 0;
  ASSERT_NO_FATAL_FAILURE(Start(std::get<0>(GetParam())));
  ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 0xFFFFFFFFu), 1) << ErrorLines();
  // No buffer registered: the collection starves on its first waveform and
  // polls for one.
  const auto start = [this] {
    m_stream->armed = true;
    ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x3, 0), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  };
  ASSERT_NO_FATAL_FAILURE(EndWithItsThreadHeld(m_cu, m_clock.get(), std::get<1>(GetParam()), Dir(), start, nullptr,
                                               [this] { return ErrorLines(); }));
  m_stream->armed = false;
  EXPECT_TRUE(Logged("A thread of the device did not end within the close's bound")) << ErrorLines();
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(TransportsAndEnds, Zyn5AveragingThreadHeld,
                         ::testing::Combine(::testing::Values(Transport::kPcie), ::testing::ValuesIn(kCloseKinds)),
                         RowName);

// A ZYN5 built and deleted directly, without the control unit, while its
// averaging collection thread is held where it takes no stop: a delete
// cannot keep the device, so past the close's bound it waits for the
// thread, once let go, before any part the thread uses goes (a fault shows
// under AddressSanitizer).
TEST_F(Zyn5AveragingEnd, ADirectDeleteWaitsForAHeldCollectionThread) {
  std::vector<std::thread::id> before;
  ASSERT_NO_FATAL_FAILURE(OpenStarvingCollection(before));
  ZYN5* device = m_direct.release();
  SimClock& clock = *SimClock::Current();
  ASSERT_NO_FATAL_FAILURE(ExpectDirectDeleteWaitsForItsThread(clock, before, [device] { delete device; }));
  m_stream->armed = false;
  EXPECT_TRUE(Logged("Deleted while a thread of its own runs; waiting for its end.")) << ErrorLines();
}

// The one who ends a ZYN5 hands it a deadline shorter than the close's
// bound while its averaging thread is held: the end of its reads and runs
// keeps that deadline, not a bound of its own.
TEST_F(Zyn5AveragingEnd, AnEndGivenAShortDeadlineEndsAtItPastAHeldCollectionThread) {
  std::vector<std::thread::id> before;
  ASSERT_NO_FATAL_FAILURE(OpenStarvingCollection(before));
  std::unique_ptr<ZYN5>& device = m_direct;
  SimClock& clock = *SimClock::Current();
  ASSERT_NO_FATAL_FAILURE(ExpectACloseEndsAtItsDeadline(clock, before, [&device](const zyn::Deadline& by) {
    EXPECT_TRUE(device->EndReads(by));
    EXPECT_FALSE(device->EndRuns(by));
  }));
  m_stream->armed = false;
  EXPECT_TRUE(Logged("A thread of the device did not end within the close's bound")) << ErrorLines();
}

class Zyn5AcquisitionClosed : public Zyn5AveragingEnd,
                              public ::testing::WithParamInterface<std::tuple<Transport, CloseKind>> {};

// A parameter-interface run without end, its first records taken and more
// on their way: the end of the device stops and joins the transfer thread
// before the device's parts go. No read of a caller is inside, so nothing
// is cancelled: the transfer thread stops as at an ordinary stop.
TEST_P(Zyn5AcquisitionClosed, DeviceEndsWhileTheTransferRuns) {
  ASSERT_NO_FATAL_FAILURE(Start(std::get<0>(GetParam()), false));
  ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, 2, kRecordSamples, 0x10000)) << ErrorLines();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  *m_armed = true;
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  std::array<unsigned, 2> next{};
  ASSERT_NO_FATAL_FAILURE(TakeRampRecord(
      m_cu, next, 2, kRecordSamples, [](const ZYNRecordHeader&) {}, [this] { return ErrorLines(); }));

  EndDevice(m_cu, std::get<1>(GetParam()));
  if (m_cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(m_cu), 0);
  }
  *m_armed = false;
  const std::string log = DeviceLog();
  EXPECT_EQ(log.find("DMA transfer cancelled"), std::string::npos) << ErrorLines();
  EXPECT_EQ(log.find("Failed to complete the transfer"), std::string::npos) << ErrorLines();
  EXPECT_EQ(log.find("Failed to wait for a transfer buffer"), std::string::npos) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(TransportsAndEnds, Zyn5AcquisitionClosed,
                         ::testing::Combine(::testing::Values(Transport::kPcie, Transport::kUsb3, Transport::kQPCIe),
                                            ::testing::ValuesIn(kCloseKinds)),
                         RowName);

// A wait of the caller, on a thread of its own, asleep once the run has
// nothing to hand out: no trigger came. On PCIe: the simulated USB 3 bridge
// does not open a second time.
struct WaitRow {
  const char* name;
  CallerWait wait;
  int64_t ended; // its answer when the device ends
};
const WaitRow kWaits[] = {{"Record", CallerWait::kRecord, -5},
                          {"AveragedWaveform", CallerWait::kAveragedWaveform, 0},
                          {"AveragingEnd", CallerWait::kAveragingEnd, 0}};

using WaitCase = std::tuple<Transport, WaitRow, CloseKind>;

class Zyn5WaitEnded : public Zyn5AveragingEnd, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(Zyn5WaitEnded, WaitEndsWithTheDeviceAndTheBoardReadsAgain) {
  const WaitRow& w = std::get<1>(GetParam());
  const bool averaging = w.wait != CallerWait::kRecord;
  ASSERT_NO_FATAL_FAILURE(Start(std::get<0>(GetParam()), averaging));
  if (averaging) {
    ASSERT_EQ(ZYN_MVRSetupWFA(m_cu, 1, kLength, 0, 0, kAccumulations, 0xFFFFFFFFu), 1) << ErrorLines();
    m_waveform[0].Data = m_data[0].data();
    ASSERT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, 1, &m_waveform[0]), 1);
    m_stream->armed = true;
    ASSERT_EQ(ZYN_MVRStartWFA(m_cu, 1, nullptr, 0x1, 0), 1) << ErrorLines();
  } else {
    ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, 2, kRecordSamples, 0x10000)) << ErrorLines();
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  }
  int64_t answer = 0;
  EXPECT_TRUE(EndWhileWaiting(m_cu, std::get<2>(GetParam()), w.wait, answer)) << ErrorLines();
  EXPECT_EQ(answer, w.ended);
  if (averaging)
    m_stream->armed = false;

  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  if (averaging) {
    ASSERT_NO_FATAL_FAILURE(StartSingleWaveform());
    // Once the thread has taken the batches the data path goes idle and the
    // run ends.
    ASSERT_TRUE(WaitUntil([&] { return m_board->StreamBuffersWaiting() == 0; }));
    m_board->CompleteTransfersOnStatus(false);
    EXPECT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 1) << ErrorLines();
    for (unsigned i = 0; i < kLength; ++i)
      ASSERT_EQ(m_data[0][i], MvrBatchStream::Sum(0, 0, i) + MvrBatchStream::Sum(0, 1, i)) << i;
    m_stream->armed = false;
    return;
  }
  ASSERT_NO_FATAL_FAILURE(ReadsItsRampRecords());
}

INSTANTIATE_TEST_SUITE_P(TransportsWaitsAndEnds, Zyn5WaitEnded,
                         ::testing::Combine(::testing::Values(Transport::kPcie), ::testing::ValuesIn(kWaits),
                                            ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<WaitCase>& i) {
                           return std::string(kTransportNames[int(std::get<0>(i.param))]) + "_" +
                                  std::get<1>(i.param).name + "_" + NameOf(std::get<2>(i.param));
                         });

// A page read behind USB 3 that the board holds inside its transfer, which
// it never answers, while the device ends: at the transfer time-out the
// set-up leaves (none: the transport's own) and at 20 s, the end cancels the
// transfer, the read answers its failure and the end returns within its
// bound.
class Zyn5HeldReadEnded : public Zyn5AveragingEnd,
                          public ::testing::WithParamInterface<std::tuple<HeldTimeout, CloseKind>> {};

TEST_P(Zyn5HeldReadEnded, TheCloseCancelsTheTransferAndReturnsWithinItsBound) {
  Zyn5Variant v;
  v.usb3 = true;
  PlaceZyn5(profiles::Zyn5Board(v), v);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 0x10000), 1) << ErrorLines();
  ExpectHeldReadEnds(m_cu, m_usb.get(), *m_board->bridge(), std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(TimeoutsAndEnds, Zyn5HeldReadEnded,
                         ::testing::Combine(::testing::ValuesIn(kHeldTimeouts), ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<HeldTimeout, CloseKind>>& i) {
                           return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param));
                         });
// A wait for a transfer buffer over QuickPCIe that nothing fills, at 60 s
// and at 0 (no end), while the device ends: the end wakes it, it answers
// its failure, the end returns within its bound and frees the device, and
// the board is found again and reads its records.
class Zyn5QPCIeHeldWait : public Zyn5AveragingEnd,
                          public ::testing::WithParamInterface<std::tuple<unsigned, CloseKind>> {};

TEST_P(Zyn5QPCIeHeldWait, TheEndWakesTheWaitAndTheBoardReadsAgain) {
  ASSERT_NO_FATAL_FAILURE(Start(Transport::kQPCIe, false));
  ExpectHeldBufferWaitEnds(m_cu, std::get<1>(GetParam()), std::get<0>(GetParam()));
  EXPECT_FALSE(Logged("did not end within the close's bound")) << "the device was freed";

  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ReadsItsRampRecords());
}

INSTANTIATE_TEST_SUITE_P(TimeoutsAndEnds, Zyn5QPCIeHeldWait,
                         ::testing::Combine(::testing::Values(60000u, 0u), ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<unsigned, CloseKind>>& i) {
                           return (std::get<0>(i.param) ? std::string("Timeout60s_") : std::string("NoTimeout_")) +
                                  NameOf(std::get<1>(i.param));
                         });

// A consumer that keeps to the header's rule, cycle after cycle: records
// stream and go back, then the consumer keeps what comes until the run
// starves and its wait sleeps; the close ends the wait with its failure
// answer, and the next run after a new find gets its records from the
// first, right.
class Zyn5ConsumerEnded : public Zyn5AveragingEnd, public ::testing::WithParamInterface<CloseKind> {};

TEST_P(Zyn5ConsumerEnded, ConsumerWaitEndsAndTheNextRunIsWhole) {
  ASSERT_NO_FATAL_FAILURE(Start(Transport::kPcie, false));
  auto record = std::make_shared<std::atomic<unsigned>>(0);
  auto armed = m_armed;
  m_board->StreamContinuously(kStreamBuffer, 0x1000, Ramps(record), [armed] { return armed->load(); },
                              Gen3Family::ZYN5);
  for (unsigned cycle = 0; cycle < kConsumerCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    *record = 0;
    auto armed = m_armed;
    ASSERT_NO_FATAL_FAILURE(EndConsumerAndFindAgain(
        m_cu, GetParam(), 2, kRecordSamples, 0x10000, 1 + cycle % 40, Dir(), [armed](bool on) { *armed = on; },
        [this] { return ErrorLines(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(PcieClose, Zyn5ConsumerEnded, ::testing::Values(CloseKind::kCloseDevice),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

// A single-shot run whose data path stays busy after its last D-batch (the
// board completes every transfer the host asks about): the run still sees
// its end, halts, and once the halt has drained past its bound the run ends
// as failed, so the wait for it answers 0 instead of waiting for ever.
TEST_F(Zyn5AveragingEnd, WaitForCompletionEndsWhileTheDataPathStaysBusy) {
  ASSERT_NO_FATAL_FAILURE(Start(Transport::kPcie));
  ASSERT_NO_FATAL_FAILURE(StartSingleWaveform());
  ASSERT_TRUE(LoggedWithin("Halting WFA collection.\n", zyn::kZyn5MvrEndCheckMs)) << ErrorLines();
  // Time goes on until the thread gives up: the halt may take its start
  // after a single step, and nothing moves the clock during the wait.
  EXPECT_TRUE(LoggedWithin("WFA collection did not go quiet after the halt, aborting.\n",
                           ZYN5_MVR::kDefaultInternalTimeoutMs + zyn::kZyn5MvrHaltDrainMs + 1))
      << ErrorLines();
  EXPECT_EQ(ZYN_MVRWaitForWFACompletion(m_cu, 1), 0) << ErrorLines();
  m_stream->armed = false;
}

} // namespace
