// The ZYN5's parameter interface through the exported functions on the
// simulated board over the fake PCIe driver and the USB 3 bridge: the
// acquisition, transfer and readout sets with their messages, records from
// the transfer's queues after software triggers, and what is refused while
// a transfer runs.
#include "../contract/SharedRows.h"
#include "BufferContract.h"
#include "StreamingContract.h"
#include "RampRecords.h"
#include "SimClock.h"
#include "Waits.h"
#include "ZYNConstants.h"
#include "Zyn5Test.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

constexpr unsigned kRecordSamples = 1024;
constexpr unsigned kStreamBuffer = 0x8000;
constexpr uint32_t kPreTrigControl = zyn5board::kPreTrig + 0x0C; // limit in KiSamples at bit 16

class Zyn5Parameters : public Zyn5Test<>, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    Zyn5Test<>::SetUp();
    Zyn5Variant v;
    v.usb3 = GetParam();
    Vary(v);
    ASSERT_EQ(Find(v), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->CommandsOf(30).back()[1];
    auto state = m_state;
    m_board->StreamOnTrigger(
        trigger, 15, kStreamBuffer, 0x1000,
        [state](Gen3StreamWriter& w) {
          const unsigned r = state->record++;
          std::vector<int16_t> s(kRecordSamples);
          for (unsigned c = 0; c < 2; ++c)
            WriteRampRecord(w, c, r, s);
        },
        [state] { return state->armed.load(); }, Gen3Family::ZYN5);
    m_board->CompleteTransfersOnStatus();
  }

  virtual void Vary(Zyn5Variant&) {}

  // Both channels record without end in records of kRecordSamples.
  ZYNDataAcquisitionParameters Acquisition() {
    ZYNDataAcquisitionParameters a;
    EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
    for (int c = 0; c < 2; ++c) {
      a.channel[c].nof_records = -1;
      a.channel[c].record_length = kRecordSamples;
      a.channel[c].horizontal_offset = 16;
    }
    return a;
  }

  void Configure() {
    ZYNDataTransferParameters t;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
    EXPECT_EQ(t.channel[1].record_enabled, 1);
    EXPECT_EQ(t.channel[1].bku_metadata_enabled_endpoints_mask, 1u << 3);
    t.channel[0].nof_buffers = 4;
    t.channel[0].record_buffer_size = 0x10000;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
    ZYNDataAcquisitionParameters a = Acquisition();
    ASSERT_EQ(ZYN_ValidateParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
  }

  // The next record of any channel, checked against the ramp.
  void TakeRecord(std::array<unsigned, 2>& next) {
    TakeRampRecord(
        m_cu, next, 2, kRecordSamples,
        [](const ZYNRecordHeader& h) {
          EXPECT_EQ(h.SamplePeriod, 8u);    // two input channels: 8 × 25 ps
          EXPECT_EQ(h.SerialNumber, 5001u); // the main EEPROM's "SPD05001"
          EXPECT_EQ(h.RecordStart, 16 * 8); // the horizontal offset of 16 samples
        },
        [this] { return ErrorLines(); });
  }

  struct State {
    std::atomic<unsigned> record{0};
    std::atomic<bool> armed{false};
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Sets 1 to 3 read back, two runs of two triggers each; while a run goes a
// second start, a transfer set, an acquisition set and a change of the
// transfer buffers are refused and records keep arriving.
TEST_P(Zyn5Parameters, RecordsThroughTheParameterInterface) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got)) << ErrorLines();
  EXPECT_EQ(got.channel[0].nof_records, -1);
  EXPECT_EQ(got.channel[1].record_length, int64_t(kRecordSamples));
  EXPECT_EQ(got.channel[1].horizontal_offset, 16);
  EXPECT_EQ(got.channel[0].bytes_per_sample, 2);
  EXPECT_EQ(got.channel[0].trigger_source, ZYN_EVENT_SOURCE_SOFTWARE);
  EXPECT_EQ(got.channel[0].trigger_edge, ZYN_EDGE_RISING);
  ZYNDataTransferParameters transfer;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &transfer), int(sizeof transfer));
  EXPECT_EQ(transfer.channel[0].nof_buffers, 4);
  EXPECT_EQ(transfer.channel[0].record_buffer_size, 0x10000);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    m_state->record = 0;
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
    m_state->armed = true;
    std::array<unsigned, 2> next{};
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    for (int i = 0; i < 2; ++i)
      ASSERT_NO_FATAL_FAILURE(TakeRecord(next));

    MarkLogs();
    EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -4);
    ZYNDataTransferParameters t;
    ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -4);
    EXPECT_TRUE(LoggedSince("Data transfer parameters can not be changed while data acquisition is running.\n"));
    ZYNDataAcquisitionParameters a = Acquisition();
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &a), -4);
    EXPECT_TRUE(
        LoggedSince("Data acquisition parameters can not be changed while data acquisition is running.\n"));
    EXPECT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 0x10000), 0);
    EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 0);
    EXPECT_TRUE(LoggedSince("SetTransferBuffers: transfer buffers can not be changed"));
    // The service command that reallocates the buffers is refused too.
    unsigned addresses[8] = {};
    EXPECT_EQ(ZYN_DebugCmd(m_cu, 1, 16387, 4, 0, 0, 0, addresses, nullptr, nullptr), 0);
    EXPECT_TRUE(LoggedSince("DebugCmd: transfer buffers can not be changed"));
    // So is the DRAM dump, which would take over the ring the transfer reads.
    unsigned char dump[32];
    unsigned dumped = 7;
    EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 1, dump, &dumped, 0), 0);
    EXPECT_EQ(dumped, 0u);
    EXPECT_TRUE(LoggedSince("MemoryDump: transfer buffers can not be changed"));

    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    for (int i = 0; i < 2; ++i)
      ASSERT_NO_FATAL_FAILURE(TakeRecord(next));
    EXPECT_EQ(next[0], 2u);
    EXPECT_EQ(next[1], 2u);
    m_state->armed = false;
    EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
    EXPECT_TRUE(Logged("StopDataAcquisition() -> 0"));
  }
}

// After the open no channel transfers records: a start is refused before
// it touches the board. The open's own buffers (2 x 0x80000), read back and
// applied as the transfer set, deliver 1024-sample records.
TEST_P(Zyn5Parameters, RecordsWithTheOpensTransferBuffers) {
  ZYNDataAcquisitionParameters a = Acquisition();
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
  const size_t commands = m_board->CommandsOf(30).size();
  EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -1);
  EXPECT_TRUE(Logged("No channel is enabled for the transfer of records to the host"));
  EXPECT_EQ(m_board->CommandsOf(30).size(), commands); // no register written

  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  EXPECT_EQ(t.channel[0].nof_buffers, 2);
  EXPECT_EQ(t.channel[0].record_buffer_size, 0x80000);
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  m_state->armed = true;
  std::array<unsigned, 2> next{};
  for (int trigger = 0; trigger < 2; ++trigger) {
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    for (int i = 0; i < 2; ++i)
      ASSERT_NO_FATAL_FAILURE(TakeRecord(next));
  }
  EXPECT_EQ(next[0], 2u);
  EXPECT_EQ(next[1], 2u);
  m_state->armed = false;
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

// A damaged stream (a record number skipped) marks the record it delivers; a stream that stops leaves the wait
// to its timeout; the run still stops cleanly.
TEST_P(Zyn5Parameters, ADamagedOrStoppedStream) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  m_state->armed = true;
  std::array<unsigned, 2> next{};
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  for (int i = 0; i < 2; ++i)
    ASSERT_NO_FATAL_FAILURE(TakeRecord(next));
  m_state->record = 2; // record 1 never comes
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  for (int i = 0; i < 2; ++i) {
    int channel = -1;
    void* buffer = nullptr;
    ASSERT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 5000, nullptr), int64_t(2 * kRecordSamples))
        << ErrorLines();
    const ZYNRecordHeader& h = *static_cast<ZYNRecord*>(buffer)->header;
    EXPECT_EQ(h.RecordNumber, 2u);
    EXPECT_EQ(h.RecordStatus & 0x1, 0x1) << unsigned(h.RecordStatus); // the number gap
    EXPECT_EQ(ZYN_ReturnRecordBuffer(m_cu, 1, channel, buffer), 0);
  }
  m_state->armed = false; // the stream stops
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  int channel = -1;
  void* buffer = nullptr;
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 100, nullptr), -2);
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

// While records arrive, a second thread reads the data-path status under
// the transfer lock and the board's registers, every 100 us: nothing races
// the transfer.
TEST_P(Zyn5Parameters, StatusReadsBesideARun) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  m_state->armed = true;
  std::atomic<bool> done{false};
  std::atomic<unsigned> reads{0};
  void* cu = m_cu;
  SimClock::Thread reader = m_clock->Start([&] {
    while (!done) {
      uint32_t overflow = 0;
      unsigned count = 0;
      ZYN_GetStatus(cu, 1, ZYN_STATUS_ID_OVERFLOW, &overflow);
      ZYN_GetWriteCount(cu, 1, &count);
      ZYN_ReadRegister(cu, 1, zyn5board::kGeneralIo + 4);
      ++reads;
      zyn::clock().SleepUs(100);
    }
  });
  // The reader runs before the first trigger.
  EXPECT_TRUE(WaitUntil([&] { return reads.load() != 0; }));
  // The reader is joined however the records turn out.
  [&] {
    std::array<unsigned, 2> next{};
    for (int trigger = 0; trigger < 4; ++trigger) {
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
      for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(TakeRecord(next));
    }
  }();
  done = true;
  reader.join();
  m_state->armed = false;
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

// Triggered streaming: one transfer buffer a call, split into the
// channels' samples and headers.
TEST_P(Zyn5Parameters, TriggeredStreamingDeliversThroughGetDataStreaming) {
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kStreamBuffer), 1) << ErrorLines();
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 0x80000000u, kRecordSamples, 0, 0, 0x3), 1) << ErrorLines();
  ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
  m_state->armed = true;
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  std::vector<std::vector<int16_t>> data(2, std::vector<int16_t>(kStreamBuffer / 2));
  std::vector<std::vector<ZYNRecordHeader>> headers(2, std::vector<ZYNRecordHeader>(kStreamBuffer / 128 + 1));
  void* data_buffers[8] = {data[0].data(), data[1].data()};
  void* header_buffers[8] = {headers[0].data(), headers[1].data()};
  unsigned added[8] = {}, headers_added[8] = {}, status[8] = {};
  ASSERT_EQ(ZYN_GetDataStreaming(m_cu, 1, data_buffers, header_buffers, 0x3, added, headers_added, status), 1)
      << ErrorLines();
  for (unsigned c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(added[c], kRecordSamples);
    EXPECT_EQ(headers_added[c], 1u);
    for (unsigned i : {0u, 100u, kRecordSamples - 1})
      EXPECT_EQ(data[c][i], RampSample(c, 0, i));
  }
  m_state->armed = false;
  EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
}

// Two input channels, four processed ones: the streaming counts are kept for
// processed channels, more than the board's channel count.
// The status word that each record's wait fills beside the record, at
// exactly its size.
TEST_P(Zyn5Parameters, TheRecordWaitsStatusHoldsItsSize) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  ExpectRecordWaitStatus(m_cu, 2 * kRecordSamples, m_state->armed, [this] { return ErrorLines(); });
}

class Zyn5LowRateStream : public Zyn5Parameters {
protected:
  void Vary(Zyn5Variant& v) override { v.low_rate = 2; }
};

// Each buffer at exactly the size the export promises, the others too. The
// count arrays hold eight entries: samples_added is filled for every
// processed channel whatever the mask, and there are more of those than
// ZYN_GetNofChannels counts.
TEST_P(Zyn5LowRateStream, EveryStreamingBufferHoldsToItsPromisedSize) {
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kStreamBuffer), 1) << ErrorLines();
  ASSERT_EQ(ZYN_TriggeredStreamingSetup(m_cu, 1, 0x80000000u, kRecordSamples, 0, 0, 0x3), 1) << ErrorLines();
  ASSERT_EQ(ZYN_StartStreaming(m_cu, 1), 1) << ErrorLines();
  m_state->armed = true;
  ASSERT_EQ(ZYN_GetNofChannels(m_cu, 1), 2) << ErrorLines();
  // One trigger a pull: a record on each channel, all in one transfer.
  auto trigger = [this] { ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1); };
  std::vector<BufferContractRow> rows;
  for (const unsigned char mask : {0x3, 0x1}) {
    StreamingContract s;
    s.channels = 8;
    s.transfer_bytes = kStreamBuffer;
    s.mask = mask;
    s.suffix = mask == 0x3 ? " mask 0x3" : " mask 0x1";
    s.per_channel = "no size argument: eight entries";
    s.counts_fill = BufferFill::Some;
    s.prepare = trigger;
    s.check = [](size_t c, unsigned added, unsigned count) {
      EXPECT_EQ(added, kRecordSamples) << c;
      EXPECT_EQ(count, 1u) << c;
    };
    for (BufferContractRow& row : StreamingContractRows(s))
      rows.push_back(std::move(row));
  }
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
  m_state->armed = false;
  EXPECT_EQ(ZYN_StopStreaming(m_cu, 1), 1) << ErrorLines();
}

// The acquisition set's refusals, each with its message; every rule of a
// channel is checked and logged.
TEST_P(Zyn5Parameters, AcquisitionSetRefusals) {
  m_board->board().Poke(kPreTrigControl, 1u << 16);
  struct Case {
    const char* name;
    void (*change)(ZYNDataAcquisitionParameters&);
    const char* line;
  };
  const Case cases[] = {
      {"wrong magic", [](ZYNDataAcquisitionParameters& a) { a.magic = 1; },
       "Invalid magic for data acquisition parameters '0x0000000000000001'.\n"},
      {"edges differ on one source",
       [](ZYNDataAcquisitionParameters& a) {
         a.channel[0].trigger_source = ZYN_EVENT_SOURCE_TRIG;
         a.channel[1].trigger_source = ZYN_EVENT_SOURCE_TRIG;
         a.channel[1].trigger_edge = ZYN_EDGE_FALLING;
       },
       "Channels with same trigger source but different edges are not supported (channel 2).\n"},
      {"four bytes a sample", [](ZYNDataAcquisitionParameters& a) { a.channel[0].bytes_per_sample = 4; },
       "Invalid bytes per sample value '4' for channel 1, the value must be 2.\n"},
      {"record length off the bus", [](ZYNDataAcquisitionParameters& a) { a.channel[1].record_length = 1001; },
       "Invalid record length '1001' for channel 2, the value must be a multiple of 8.\n"},
      {"pretrigger beyond the limit",
       [](ZYNDataAcquisitionParameters& a) { a.channel[0].horizontal_offset = -2048; },
       "Invalid negative horizontal offset '-2048' for channel 1, lower bound is -1024 samples.\n"},
      {"offset beyond 32 bits",
       [](ZYNDataAcquisitionParameters& a) { a.channel[0].horizontal_offset = int64_t(1) << 33; },
       "Invalid positive horizontal offset '8589934592' for channel 1, upper bound is 4294967295.\n"},
      {"records out of range", [](ZYNDataAcquisitionParameters& a) { a.channel[0].nof_records = -2; },
       "Invalid number of records '-2' for channel 1"},
      {"metadata interval off the bus",
       [](ZYNDataAcquisitionParameters& a) { a.channel[1].bku_forced_metadata_interval = 3; },
       "Invalid BKU forced metadata intervall '3' for channel 2, the value must be a multiple of 8.\n"},
      {"no such trigger", [](ZYNDataAcquisitionParameters& a) { a.channel[0].trigger_source = ZYNEventSource(6); },
       "Unknown or unsupported trigger source: 'ZYN_EVENT_SOURCE_PXIE_STARB'.\n"},
      {"no such edge", [](ZYNDataAcquisitionParameters& a) { a.channel[0].trigger_edge = ZYNEdge(3); },
       "Unsupported trigger edge: 3. Supported edges: 'ZYN_EDGE_FALLING' (0), 'ZYN_EDGE_RISING' (1) and "
       "'ZYN_EDGE_BOTH' (2).\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZYNDataAcquisitionParameters a = Acquisition();
    k.change(a);
    MarkLogs();
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &a), -1);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &a), -1);
    EXPECT_TRUE(LoggedSince(k.line)) << k.line;
  }
  // An infinite record length with a count, and the pretrigger at its limit.
  ZYNDataAcquisitionParameters a = Acquisition();
  a.channel[0].record_length = -1;
  a.channel[0].nof_records = 5;
  a.channel[1].horizontal_offset = -1024;
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got)) << ErrorLines();
  EXPECT_EQ(got.channel[0].record_length, -1);
  EXPECT_EQ(got.channel[0].nof_records, 5);
  EXPECT_EQ(got.channel[1].horizontal_offset, -1024);
}

// Dispatch by id and the other sets' refusals.
TEST_P(Zyn5Parameters, DispatchAndTransferSet) {
  ZYNDataTransferParameters t;
  EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, nullptr), -1);
  EXPECT_TRUE(Logged("Invalid pointer to parameters: NULL.\n"));
  EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYNParameterId(77), &t), -1);
  EXPECT_TRUE(Logged("Invalid parameter id '77'.\n"));
  int channel = 0;
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, nullptr, nullptr, 0, nullptr), -1);
  EXPECT_TRUE(Logged("Invalid reference to memory.\n"));
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, nullptr, 0, nullptr) < 0, true);

  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  t.magic = 5;
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -1);
  EXPECT_TRUE(Logged("Invalid magic for data transfer parameters '0x0000000000000005'.\n"));
  ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t);
  t.channel[0].record_buffer_size = 1000; // not a multiple of the 1024-byte chunk
  MarkLogs();
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -9);
  EXPECT_TRUE(LoggedSince("The buffer size must be a multiple of 1024.\n"));
  EXPECT_TRUE(LoggedSince("Failed to configure the transfer buffers.\n"));
  // The buffers of the open stay.
  ZYNDataTransferParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &got), int(sizeof got));
  EXPECT_EQ(got.channel[0].nof_buffers, 2);
  EXPECT_EQ(got.channel[0].record_buffer_size, 0x80000);
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn5Parameters, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Usb3" : "Pcie"; });
INSTANTIATE_TEST_SUITE_P(Transports, Zyn5LowRateStream, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Usb3" : "Pcie"; });

} // namespace
