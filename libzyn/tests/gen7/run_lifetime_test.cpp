// A board of the ZYN21 family ended in the middle of a run, through the
// exported functions on the simulated PCIe and USB 3 boards: closed,
// deleted, or deleted with its control unit while the averaging stream
// thread or the parameter interface's transfer thread runs, on the ZYN21,
// the ZYN19 and the EV12AS350 evaluation module. The close and the
// destructor stop the run before the board is closed and before any part
// the thread uses goes (a fault shows under AddressSanitizer).
#include "CloseKinds.h"
#include "RampRecords.h"
#include "Zyn21DeviceTest.h"
#include "gen7/EV12AS350_EVM.h"
#include "hwif/PCIe_linux.h"

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kRecordSamples = 1024;
constexpr unsigned kTransferBytes = 16 * 4608; // whole transfer units over PCIe and USB 3
constexpr unsigned kConsumerCycles = 40;

// A queued averaging run without end, its stream thread polling, `buffer`
// registered for its waveforms.
template <class Board>
void StartEndlessAveraging(void* cu, Board& board, std::vector<int32_t>& buffer) {
  ASSERT_EQ(ZYN_MVRSetupWFA(cu, 1, 1152, 0, 0, 4, 0xFFFFFFFFu), 1);
  board.gen7().CompleteTransfersOnStatus();
  board.gen7().FlushCompletesTransfers(Zyn21Board::kMemManager);
  ASSERT_EQ(ZYN_MVRRegisterWFABuffer(cu, 1, 1, buffer.data()), 1);
  ASSERT_EQ(ZYN_MVRStartWFA(cu, 1, nullptr, 0x3, 0), 1);
}

// A parameter-interface run without end on both channels, its first
// record taken and more on their way; `stream` sends a ramp record of each
// channel on every software trigger while armed. The family's transfer set
// leaves record_enabled 0 on every channel, which it does not read: the
// records come all the same.
template <class Errors>
void StartEndlessTransfer(void* cu, RampStream& stream, Errors errors) {
  ASSERT_NO_FATAL_FAILURE(SetEndlessRun(cu, 2, kRecordSamples, kTransferBytes)) << errors();
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_GetParameters(cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  for (const auto& c : t.channel)
    ASSERT_EQ(c.record_enabled, 0);
  ASSERT_EQ(ZYN_StartDataAcquisition(cu, 1), 0) << errors();
  stream.armed = true;
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  std::array<unsigned, 2> next{};
  ASSERT_NO_FATAL_FAILURE(TakeRampRecord(
      cu, next, 2, kRecordSamples, [](const ZYNRecordHeader&) {}, errors));
}

// A trigger module that takes an edge for every source, as the parameter
// interface's acquisition set asks.
void EdgesForEverySource(std::vector<BoardModule>& modules) {
  for (auto& m : modules)
    if (m.base == Zyn21Board::kTrigger)
      m.version = 2u << 16;
}

void ExpectEnded(void*& cu, CloseKind kind) {
  EndDevice(cu, kind);
  if (cu != nullptr) {
    EXPECT_EQ(ZYNControlUnit_NofZYN(cu), 0);
  }
}

enum class Run { kAveraging, kTransfer };

struct Board {
  const char* name;
  Zyn21Profile (*profile)(BoardTransport);
  BoardTransport transport;
};
const Board kBoards[] = {{"Zyn21Pcie", profiles::Zyn21, BoardTransport::kPCIe},
                         {"Zyn21Usb3", profiles::Zyn21, BoardTransport::kUsb3},
                         {"Zyn19Pcie", profiles::Zyn19, BoardTransport::kPCIe}};

using Row = std::tuple<Board, Run, CloseKind>;

class Zyn21RunClosed : public Zyn21Test, public ::testing::WithParamInterface<Row> {
protected:
  std::vector<int32_t> m_waveform = std::vector<int32_t>(1 << 16);
};

TEST_P(Zyn21RunClosed, DeviceEndsWhileTheRunGoes) {
  const Board& b = std::get<0>(GetParam());
  Zyn21Profile p = b.profile(b.transport);
  if (std::get<1>(GetParam()) == Run::kAveraging) {
    p.firmware = Zyn21Firmware::kFwmvr;
    ASSERT_EQ(Find(p), 1) << ErrorLines();
    ASSERT_NO_FATAL_FAILURE(StartEndlessAveraging(m_cu, *m_board, m_waveform)) << ErrorLines();
  } else {
    EdgesForEverySource(p.gen7.board.modules);
    ASSERT_EQ(Find(p), 1) << ErrorLines();
    const auto stream = StreamRamps(2, kRecordSamples, kTransferBytes);
    m_board->gen7().CompleteTransfersOnStatus();
    ASSERT_NO_FATAL_FAILURE(StartEndlessTransfer(m_cu, *stream, [this] { return ErrorLines(); }));
  }
  ExpectEnded(m_cu, std::get<2>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(BoardsRunsAndEnds, Zyn21RunClosed,
                         ::testing::Combine(::testing::ValuesIn(kBoards),
                                            ::testing::Values(Run::kAveraging, Run::kTransfer),
                                            ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<Row>& i) {
                           return std::string(std::get<0>(i.param).name) +
                                  (std::get<1>(i.param) == Run::kAveraging ? "_Averaging_" : "_Transfer_") +
                                  NameOf(std::get<2>(i.param));
                         });

// The averaging collection thread of a run over PCIe held where it takes
// no stop while the device ends: every join of the end is bounded, so it
// returns within the close's bound on the library clock and keeps the
// device, whose parts the thread uses; once the thread ended, the next
// find frees it and the board opens again.
class Zyn21AveragingThreadHeld : public Zyn21Test, public ::testing::WithParamInterface<CloseKind> {
protected:
  std::vector<int32_t> m_waveform = std::vector<int32_t>(1 << 16);
};

TEST_P(Zyn21AveragingThreadHeld, TheEndKeepsTheDeviceWithinItsBound) {
  Zyn21Profile p = profiles::Zyn21(BoardTransport::kPCIe);
  p.firmware = Zyn21Firmware::kFwmvr;
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  const auto start = [this] { ASSERT_NO_FATAL_FAILURE(StartEndlessAveraging(m_cu, *m_board, m_waveform)); };
  ASSERT_NO_FATAL_FAILURE(
      EndWithItsThreadHeld(m_cu, m_clock.get(), GetParam(), Dir(), start, nullptr, [this] { return ErrorLines(); }));
  EXPECT_TRUE(Logged("A thread of the device did not end within the close's bound")) << ErrorLines();
  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(Ends, Zyn21AveragingThreadHeld, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

// A ZYN21 of the averaging firmware over PCIe built directly, without the
// control unit, into m_direct, its averaging run started into m_waveform;
// `before` holds the clock's threads before the run started.
class Zyn21DirectRun : public Zyn21Test {
protected:
  void StartDirectRun(std::vector<std::thread::id>& before) {
    Zyn21Profile p = profiles::Zyn21(BoardTransport::kPCIe);
    p.firmware = Zyn21Firmware::kFwmvr;
    m_board.reset(new Zyn21Board(m_driver.get(), p));
    m_direct.reset(new ZYN21(m_board->gen7().OpenTransport(), false));
    ZYN21& device = *m_direct;
    device.EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
    ASSERT_EQ(device.Open(nullptr), 1) << ErrorLines();
    before = SimClock::Current()->Threads();
    ASSERT_EQ(device.MVRSetupWFA(1152, 0, 0, 4, 0xFFFFFFFFu), 1) << ErrorLines();
    m_board->gen7().CompleteTransfersOnStatus();
    m_board->gen7().FlushCompletesTransfers(Zyn21Board::kMemManager);
    ASSERT_EQ(device.MVRRegisterWFABuffer(1, m_waveform.data()), 1);
    ASSERT_EQ(device.MVRStartWFA(nullptr, 0x3, 0), 1) << ErrorLines();
  }
  void TearDown() override {
    m_direct.reset();
    Zyn21Test::TearDown();
  }
  std::vector<int32_t> m_waveform = std::vector<int32_t>(1 << 16);
  std::unique_ptr<ZYN21> m_direct;
};

// A ZYN21 built and deleted directly, without the control unit, while its
// averaging collection thread is held where it takes no stop: a delete
// cannot keep the device, so past the close's bound it waits for the
// thread, once let go, before any part the thread uses goes (a fault shows
// under AddressSanitizer).
TEST_F(Zyn21DirectRun, ADirectDeleteWaitsForAHeldAveragingThread) {
  std::vector<std::thread::id> before;
  ASSERT_NO_FATAL_FAILURE(StartDirectRun(before));
  SimClock& clock = *SimClock::Current();
  ZYN21* device = m_direct.release();
  ASSERT_NO_FATAL_FAILURE(ExpectDirectDeleteWaitsForItsThread(clock, before, [device] { delete device; }));
  EXPECT_TRUE(Logged("Deleted while a thread of its own runs; waiting for its end.")) << ErrorLines();
}

// The one who closes a ZYN21 hands it a deadline shorter than the close's
// bound while its averaging thread is held: the close and the end of its
// runs keep that deadline, not a bound of their own.
TEST_F(Zyn21DirectRun, ACloseGivenAShortDeadlineEndsAtItPastAHeldAveragingThread) {
  std::vector<std::thread::id> before;
  ASSERT_NO_FATAL_FAILURE(StartDirectRun(before));
  SimClock& clock = *SimClock::Current();
  std::unique_ptr<ZYN21>& device = m_direct;
  ASSERT_NO_FATAL_FAILURE(ExpectACloseEndsAtItsDeadline(clock, before, [&device](const zyn::Deadline& by) {
    device->SetCloseDeadline(by);
    device->Close();
    EXPECT_FALSE(device->EndRuns(by));
  }));
  EXPECT_TRUE(Logged("A thread of the device did not end within the close's bound")) << ErrorLines();
}

// The evaluation module's own class, its destructor first in line. (Its
// open gives the averaging module no channels, so no averaging run starts.)
class Ev12EvmRunClosed : public Zyn21BoardTest<Ev12EvmBoard, Ev12EvmProfile, EV12AS350_EVM>,
                         public ::testing::WithParamInterface<CloseKind> {};

TEST_P(Ev12EvmRunClosed, DeviceEndsWhileTheTransferRuns) {
  Ev12EvmProfile p = profiles::Ev12Evm(BoardTransport::kPCIe);
  EdgesForEverySource(p.zyn21.gen7.board.modules);
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  const auto stream = StreamRamps(2, kRecordSamples, kTransferBytes);
  m_board->gen7().CompleteTransfersOnStatus();
  ASSERT_NO_FATAL_FAILURE(StartEndlessTransfer(m_cu, *stream, [this] { return ErrorLines(); }));
  ExpectEnded(m_cu, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ends, Ev12EvmRunClosed, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

// A page read behind USB 3 that the board holds inside its transfer, which
// it never answers, while the device ends: at the set-up's transfer
// time-out (60 s on both boards) and at 20 s, the end cancels the transfer,
// the read answers its failure and the end returns within its bound.
using HeldCase = std::tuple<HeldTimeout, CloseKind>;

std::string NameOf(const ::testing::TestParamInfo<HeldCase>& i) {
  return NameOf(std::get<0>(i.param)) + "_" + NameOf(std::get<1>(i.param));
}

class Zyn21HeldReadEnded : public Zyn21Test, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(Zyn21HeldReadEnded, TheCloseCancelsTheTransferAndReturnsWithinItsBound) {
  ASSERT_EQ(Find(profiles::Zyn21(BoardTransport::kUsb3)), 1) << ErrorLines();
  ExpectHeldReadEnds(m_cu, m_usb.get(), *m_board->gen7().bridge(), std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(TimeoutsAndEnds, Zyn21HeldReadEnded,
                         ::testing::Combine(::testing::ValuesIn(kHeldTimeouts), ::testing::ValuesIn(kCloseKinds)),
                         NameOf);

// Two page reads of one device behind USB 3 on threads of their own, the
// board holding their transfer, at the set-up's transfer time-out (60 s):
// the end cancels the transfer, which reaches both reads, each answers its
// failure, and the end returns within its bound and frees the device.
class Zyn21TwoReadsEnded : public Zyn21Test, public ::testing::WithParamInterface<CloseKind> {};

TEST_P(Zyn21TwoReadsEnded, BothReadsLeaveAtOnce) {
  ASSERT_EQ(Find(profiles::Zyn21(BoardTransport::kUsb3)), 1) << ErrorLines();
  m_board->gen7().bridge()->hold = true;
  void* unit = m_cu;
  auto read = [unit] { return int64_t(ZYN_CollectDataNextPage(unit, 1)); };
  CallInside first(read), second(read);
  FakeUsb& usb = m_usb.get();
  EXPECT_TRUE(WaitUntil([&usb] { return usb.InFlightOn(0x82); }));
  EXPECT_TRUE(first.WaitsInside());
  EXPECT_TRUE(second.WaitsInside());
  const uint64_t start = zyn::clock().NowNs();
  EndDevice(m_cu, GetParam());
  const uint64_t took = zyn::clock().NowNs() - start;
  EXPECT_EQ(first.Result(), 0);
  EXPECT_EQ(second.Result(), 0);
  EXPECT_EQ(took, 0u) << "the end returned at once";
  EXPECT_FALSE(Logged("did not end within the close's bound")) << "the device was freed";
}

INSTANTIATE_TEST_SUITE_P(Ends, Zyn21TwoReadsEnded, ::testing::ValuesIn(kCloseKinds),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

class Ev12EvmHeldReadEnded : public Zyn21BoardTest<Ev12EvmBoard, Ev12EvmProfile, EV12AS350_EVM>,
                             public ::testing::WithParamInterface<HeldCase> {};

TEST_P(Ev12EvmHeldReadEnded, TheCloseCancelsTheTransferAndReturnsWithinItsBound) {
  ASSERT_EQ(Find(profiles::Ev12Evm(BoardTransport::kUsb3)), 1) << ErrorLines();
  ExpectHeldReadEnds(m_cu, m_usb.get(), *m_board->gen7().bridge(), std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(TimeoutsAndEnds, Ev12EvmHeldReadEnded,
                         ::testing::Combine(::testing::ValuesIn(kHeldTimeouts), ::testing::ValuesIn(kCloseKinds)),
                         NameOf);

// A wait of the caller, on a thread of its own, asleep once the run has
// nothing to hand out. On PCIe: the simulated USB 3 bridge does not open a
// second time.
struct WaitRow {
  const char* name;
  CallerWait wait;
  bool averaging; // the run it waits in
  int64_t ended;  // its answer when the device ends
};
const WaitRow kWaits[] = {{"Record", CallerWait::kRecord, false, -5},
                          {"AveragedWaveform", CallerWait::kAveragedWaveform, true, 0},
                          {"AveragingEnd", CallerWait::kAveragingEnd, true, 0}};

using WaitCase = std::tuple<Board, WaitRow, CloseKind>;

class Zyn21WaitEnded : public Zyn21Test, public ::testing::WithParamInterface<WaitCase> {
protected:
  std::vector<int32_t> m_waveform = std::vector<int32_t>(1 << 16);
};

TEST_P(Zyn21WaitEnded, WaitEndsWithTheDeviceAndTheBoardReadsAgain) {
  const Board& b = std::get<0>(GetParam());
  const WaitRow& w = std::get<1>(GetParam());
  Zyn21Profile p = b.profile(b.transport);
  if (w.averaging)
    p.firmware = Zyn21Firmware::kFwmvr;
  EdgesForEverySource(p.gen7.board.modules);
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  std::shared_ptr<RampStream> stream;
  if (w.averaging) {
    ASSERT_NO_FATAL_FAILURE(StartEndlessAveraging(m_cu, *m_board, m_waveform)) << ErrorLines();
  } else {
    stream = StreamRamps(2, kRecordSamples, kTransferBytes);
    m_board->gen7().CompleteTransfersOnStatus();
    ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, 2, kRecordSamples, kTransferBytes)) << ErrorLines();
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  }
  int64_t answer = 0;
  EXPECT_TRUE(EndWhileWaiting(m_cu, std::get<2>(GetParam()), w.wait, answer)) << ErrorLines();
  EXPECT_EQ(answer, w.ended);

  ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
  if (!stream) {
    stream = StreamRamps(2, kRecordSamples, kTransferBytes);
    m_board->gen7().CompleteTransfersOnStatus();
  }
  stream->record = 0;
  if (!w.averaging) {
    ASSERT_NO_FATAL_FAILURE(StartEndlessTransfer(m_cu, *stream, [this] { return ErrorLines(); }));
  } else {
    // The averaging firmware cuts records of a length of its own: one comes.
    ASSERT_NO_FATAL_FAILURE(SetEndlessRun(m_cu, 2, kRecordSamples, kTransferBytes)) << ErrorLines();
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
    stream->armed = true;
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    int channel = -1;
    void* buffer = nullptr;
    ASSERT_GT(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 5000, nullptr), 0) << ErrorLines();
    EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
  }
  ZYN_StopDataAcquisition(m_cu, 1);
}

INSTANTIATE_TEST_SUITE_P(BoardsWaitsAndEnds, Zyn21WaitEnded,
                         ::testing::Combine(::testing::Values(kBoards[0], kBoards[2]), ::testing::ValuesIn(kWaits),
                                            ::testing::ValuesIn(kCloseKinds)),
                         [](const ::testing::TestParamInfo<WaitCase>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name + "_" +
                                  NameOf(std::get<2>(i.param));
                         });


// A consumer that keeps to the header's rule, cycle after cycle: records
// stream and go back, then the consumer keeps what comes until the run
// starves and its wait sleeps; the delete ends the wait with its failure
// answer, and the next run after a new find gets its records from the
// first, right.
class Zyn21ConsumerEnded : public Zyn21Test, public ::testing::WithParamInterface<CloseKind> {};

TEST_P(Zyn21ConsumerEnded, ConsumerWaitEndsAndTheNextRunIsWhole) {
  Zyn21Profile p = profiles::Zyn21(BoardTransport::kPCIe);
  EdgesForEverySource(p.gen7.board.modules);
  ASSERT_EQ(Find(p), 1) << ErrorLines();
  auto stream = std::make_shared<RampStream>();
  m_board->gen7().StreamContinuously(
      kTransferBytes, 0x1000,
      [stream](Gen3StreamWriter& w) {
        std::vector<int16_t> s(kRecordSamples);
        for (unsigned c = 0; c < 2; ++c)
          WriteRampRecord(w, c, stream->record, s);
        ++stream->record;
      },
      [stream] { return stream->armed; });
  m_board->gen7().CompleteTransfersOnStatus();
  for (unsigned cycle = 0; cycle < kConsumerCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    stream->record = 0;
    ASSERT_NO_FATAL_FAILURE(EndConsumerAndFindAgain(
        m_cu, GetParam(), 2, kRecordSamples, kTransferBytes, 1 + cycle % 40, Dir(),
        [stream](bool on) { stream->armed = on; }, [this] { return ErrorLines(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(Deletes, Zyn21ConsumerEnded,
                         ::testing::Values(CloseKind::kDeleteZYN, CloseKind::kDeleteControlUnit),
                         [](const ::testing::TestParamInfo<CloseKind>& i) { return NameOf(i.param); });

} // namespace
