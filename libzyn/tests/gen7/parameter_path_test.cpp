// The ZYN21's parameter interface through the exported functions on
// simulated boards over the fake PCIe driver and the USB 3 bridge: the
// acquisition, transfer and readout sets, their messages, and records from
// the data transfer's queues; the sets and starts that are refused while a
// transfer runs.
#include "../contract/SharedRows.h"
#include "RampRecords.h"
#include "SimClock.h"
#include "Waits.h"
#include "Zyn21DeviceTest.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

// At two bytes a sample, one record carries 2048 bytes.
constexpr unsigned kRecordSamples = 1024;
constexpr unsigned kStreamBuffer = 0x8000;

// Each test runs once per transport. SetUp teaches the simulated board to answer a software
// trigger with one ramp record per channel, Configure applies the parameter sets, and a test then
// starts, arms, triggers and takes the records.
class Zyn21Parameters : public Zyn21Test, public ::testing::WithParamInterface<BoardTransport> {
protected:
  void SetUp() override {
    // The base fixture comes first, since the steps below use what it prepares.
    Zyn21Test::SetUp();
    Zyn21Profile p = profiles::Zyn21(GetParam());
    // A trigger module that takes an edge for every source.
    for (auto& m : p.gen7.board.modules)
      if (m.base == Zyn21Board::kTrigger)
        m.version = 2u << 16;
    ASSERT_EQ(Find(p), 1) << ErrorLines();
    // This trigger only serves to find the register it writes: the address is taken from the last
    // command 30 just below. No stream is attached yet, so it produces no record.
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->gen7().CommandsOf(30).back()[1];
    // The lambdas hold the state by shared pointer and not through the fixture, so it lives as
    // long as the board keeps them.
    auto state = m_state;
    m_board->gen7().StreamOnTrigger(
        trigger, 15, kStreamBuffer, 0x1000,
        [state](Gen3StreamWriter& w) {
          // Taken once per trigger and used for both channels, so records of one trigger carry the
          // same number.
          const unsigned r = state->record++;
          std::vector<int16_t> s(kRecordSamples);
          for (unsigned c = 0; c < 2; ++c)
            WriteRampRecord(w, c, r, s);
        },
        [state] { return state->armed.load(); });
    m_board->gen7().CompleteTransfersOnStatus();
  }

  // Both channels record without end in records of kRecordSamples.
  ZYNDataAcquisitionParameters Acquisition() {
    ZYNDataAcquisitionParameters a;
    // The struct starts out uninitialized; this call fills it, and the tests then change single
    // fields. Success is the size of the set and not 1, here and in the other parameter calls.
    EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
    for (int c = 0; c < 2; ++c) {
      a.channel[c].nof_records = -1;
      a.channel[c].record_length = kRecordSamples;
      a.channel[c].horizontal_offset = 16;
    }
    return a;
  }

  void Configure() {
    // The transfer set resets the packet generator: before the acquisition set.
    ZYNDataTransferParameters t;
    // A fatal assertion leaves only this helper, which is why the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
    EXPECT_EQ(t.common.write_lock_enabled, 0);
    t.channel[0].nof_buffers = 4;
    t.channel[0].record_buffer_size = 0x10000;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
    ZYNDataAcquisitionParameters a = Acquisition();
    // Validated on its own first, so a refusal of the values can be told from a failure to apply
    // them.
    ASSERT_EQ(ZYN_ValidateParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
  }

  // The next record of any channel, checked against the ramp; timeout in
  // ms of library time.
  void TakeRecord(std::array<unsigned, 2>& next, int timeout = 5000) {
    // next holds, per channel, the record number expected next, and it advances with each record
    // taken. The empty lambda is the place for extra header checks, which these tests do not need.
    TakeRampRecord(
        m_cu, next, 2, kRecordSamples, [](const ZYNRecordHeader&) {}, [this] { return ErrorLines(); }, timeout);
  }

  struct State {
    // Number of the next ramp to write. The tests set it back to 0 when they begin a new run.
    std::atomic<unsigned> record{0};
    // Gates the stream: while it is false, a trigger delivers no records.
    std::atomic<bool> armed{false};
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Sets 1 to 3, a run with two triggers, a run after the stop; while a run
// goes a second start, a transfer set and an acquisition set are refused
// and records keep arriving.
TEST_P(Zyn21Parameters, RecordsThroughTheParameterInterface) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got)) << ErrorLines();
  EXPECT_EQ(got.channel[0].nof_records, -1);
  EXPECT_EQ(got.channel[1].record_length, int64_t(kRecordSamples));
  EXPECT_EQ(got.channel[1].horizontal_offset, 16);
  // Configure sets neither the sample size nor the trigger source, so these two show the defaults
  // coming back through the library.
  EXPECT_EQ(got.channel[0].bytes_per_sample, 2);
  EXPECT_EQ(got.channel[0].trigger_source, ZYN_EVENT_SOURCE_SOFTWARE);
  ZYNDataTransferParameters transfer;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &transfer), int(sizeof transfer));
  EXPECT_EQ(transfer.channel[0].nof_buffers, 4);
  EXPECT_EQ(transfer.channel[0].record_buffer_size, 0x10000);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Reset together with next, as both sides have to count from 0 for the ramps of the second run
    // to match.
    m_state->record = 0;
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
    // Armed only once the acquisition runs, so no record can be streamed before it.
    m_state->armed = true;
    std::array<unsigned, 2> next{};
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    // One trigger gives one record for each of the two channels, in whichever order they arrive.
    for (int i = 0; i < 2; ++i)
      ASSERT_NO_FATAL_FAILURE(TakeRecord(next));

    // The second run expects the same refusal lines as the first, so the old ones must go before
    // they are looked for.
    ForgetLogs();
    EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -4);
    ZYNDataTransferParameters t;
    ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -4);
    EXPECT_TRUE(Logged("Data transfer parameters can not be changed while data acquisition is running.\n"));
    ZYNDataAcquisitionParameters a = Acquisition();
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &a), -4);
    EXPECT_TRUE(Logged("Data acquisition parameters can not be changed while data acquisition is running.\n"));

    // The refused calls must not have disturbed the transfer: a second trigger still delivers, and
    // the record numbers go on without a gap.
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    for (int i = 0; i < 2; ++i)
      ASSERT_NO_FATAL_FAILURE(TakeRecord(next));
    // Two triggers in this run, so two records on each channel.
    EXPECT_EQ(next[0], 2u);
    EXPECT_EQ(next[1], 2u);
    // The board stops streaming before the stop is requested, so no new record arrives during it.
    m_state->armed = false;
    EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
    EXPECT_TRUE(Logged("StopDataAcqusition() -> 0"));
  }
}

// The sets' refusals, each with its message.
TEST_P(Zyn21Parameters, Refusals) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*change)(ZYNDataAcquisitionParameters&);
    const char* line;
  };
  // Each row spoils one thing in an otherwise valid set. Messages count channels from 1, so
  // channel[1] is reported as channel 2. 1001 is no multiple of 8, -8192 lies below the bound of
  // -4096, and -2 is refused although -1 is valid and means endless.
  const Case cases[] = {
      {"edges differ on one source",
       [](ZYNDataAcquisitionParameters& a) {
         a.channel[0].trigger_source = ZYN_EVENT_SOURCE_TRIG;
         a.channel[1].trigger_source = ZYN_EVENT_SOURCE_TRIG;
         a.channel[1].trigger_edge = ZYN_EDGE_FALLING;
       },
       "Channels with same trigger source but different edges are not supported (channel 2).\n"},
      {"four bytes a sample",
       [](ZYNDataAcquisitionParameters& a) { a.channel[0].bytes_per_sample = 4; },
       "Invalid bytes per sample value '4' for channel 1, the value must be 2.\n"},
      {"record length off the bus",
       [](ZYNDataAcquisitionParameters& a) { a.channel[1].record_length = 1001; },
       "Invalid record length '1001' for channel 2, the value must be a multiple of 8.\n"},
      {"pretrigger beyond the memory",
       [](ZYNDataAcquisitionParameters& a) { a.channel[0].horizontal_offset = -8192; },
       "Invalid negative horizontal offset '-8192' for channel 1, lower bound is -4096 samples.\n"},
      {"records out of range",
       [](ZYNDataAcquisitionParameters& a) { a.channel[0].nof_records = -2; },
       "Invalid number of records '-2' for channel 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZYNDataAcquisitionParameters a = Acquisition();
    k.change(a);
    ForgetLogs();
    // Validation and setting have to refuse alike, so a caller who skips the validation is still
    // stopped.
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &a), -1);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &a), -1);
    EXPECT_TRUE(Logged(k.line)) << k.line;
  }
  // A fresh set is valid and sets no channel.
  ZYNDataAcquisitionParameters fresh;
  ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &fresh);
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &fresh), int(sizeof fresh)) << ErrorLines();
  EXPECT_TRUE(Logged("SetStreamingChannelMask(0x00) -> 1"));

  ZYNDataTransferParameters t;
  ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t);
  t.id = ZYN_PARAMETER_ID_DATA_ACQUISITION;
  t.magic = 0;
  // Drops the earlier lines, so that the messages looked for below come from the calls that
  // follow.
  ForgetLogs();
  EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &t), -1) << "read as an acquisition set";
  // The call is refused for its id. The buffer is merely a large, aligned place to point at, so
  // that the pointer is not the reason.
  alignas(8) unsigned char other[64 * 1024] = {};
  EXPECT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_CLOCK_SYSTEM, other), -1);
  EXPECT_TRUE(Logged("Invalid parameter id '40'.\n"));
  EXPECT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, nullptr), -1);
  EXPECT_TRUE(Logged("Invalid pointer to parameters: NULL.\n"));
  void* record = nullptr;
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, nullptr, &record, 0, nullptr), -1);
}

// Status queries from another thread every 100 us while records arrive:
// they take the transfer lock beside the transfer thread.
TEST_P(Zyn21Parameters, StatusQueriesBesideARun) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  m_state->armed = true;
  std::atomic<bool> done{false};
  std::atomic<int> queries{0}, failed{0};
  // Ends and joins the thread on every way out. A failed ASSERT returns early, and the thread
  // would otherwise go on using locals that are gone. It is declared after the atomics and so is
  // destroyed before them.
  struct Joined {
    std::atomic<bool>& done;
    SimClock::Thread thread;
    ~Joined() {
      done = true;
      if (thread.joinable())
        thread.join();
    }
  } status{done, m_clock->Start([&] {
    while (!done) {
      uint64_t dram[2] = {};
      uint32_t overflow = 0;
      // Both queries have to return 1; a round in which either fails counts as one failure.
      if (ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_DRAM, dram) != 1 ||
          ZYN_GetStatus(m_cu, 1, ZYN_STATUS_ID_OVERFLOW, &overflow) != 1)
        ++failed;
      ++queries;
      // Waits on the library's clock, which the fixture simulates, and not on real time.
      zyn::clock().SleepUs(100);
    }
  })};
  std::array<unsigned, 2> next{};
  for (int t = 0; t < 3; ++t) {
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    for (int i = 0; i < 2; ++i)
      ASSERT_NO_FATAL_FAILURE(TakeRecord(next));
  }
  // The records may all be taken before the other thread has had its turn, so at least two rounds
  // are awaited before it is told to stop.
  EXPECT_TRUE(WaitUntil([&] { return queries >= 2; }));
  done = true;
  // Joined by hand so that failed is final when it is read; the destructor then finds nothing left
  // to join.
  status.thread.join();
  EXPECT_EQ(failed.load(), 0);
  m_state->armed = false;
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

// The status word that each record's wait fills beside the record, at
// exactly its size.
TEST_P(Zyn21Parameters, TheRecordWaitsStatusHoldsItsSize) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  // The second argument is the size of one record in bytes: 2 * 1024 = 2048.
  ExpectRecordWaitStatus(m_cu, 2 * kRecordSamples, m_state->armed, [this] { return ErrorLines(); });
}

// The generator gives the two runs the readable endings Pcie and Usb3 instead of an index.
INSTANTIATE_TEST_SUITE_P(Transports, Zyn21Parameters, ::testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb3),
                         [](const ::testing::TestParamInfo<BoardTransport>& info) {
                           return std::string(info.param == BoardTransport::kPCIe ? "Pcie" : "Usb3");
                         });

} // namespace
