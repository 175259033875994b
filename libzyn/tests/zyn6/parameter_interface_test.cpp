// The ZYN6's parameter interface through the exported functions on the
// simulated board over the fake PCIe driver and the USB 3 bridge: the
// acquisition, transfer and readout sets with their messages, records that
// the board streams while its acquisition module is armed, a run's start
// and stop, and what is refused while a transfer runs.
#include "RampRecords.h"
#include "StartRefusals.h"
#include "hwif/CommandBlock.h"
#include "SimClock.h"
#include "Waits.h"
#include "Zyn6Test.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace zyntest;

namespace {

// The board's writes less the transport's starts of its next DMA transfer,
// which the streaming makes while a run goes, whatever else runs beside it.
std::vector<std::pair<uint32_t, uint32_t>> WritesBesideTheStream(const zyntest::SimBoard& board) {
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const auto& w : board.WriteLog())
    if (w.first != zyn::cmdblock::kTlpCount && w.first != zyn::cmdblock::kDmaStartStatus)
      writes.push_back(w);
  return writes;
}

constexpr unsigned kRecordSamples = 1024;
constexpr unsigned kTransferBytes = 16 * 4608; // whole transfer units over PCIe and USB 3
constexpr uint32_t kMux = zyn6board::kPacketGen + 0x18;
constexpr uint32_t kTriggerSync = zyn6board::kDataTrig + 0x48;

class Zyn6Parameters : public Zyn6Open {
protected:
  // Opens the variant; each software trigger then streams one ramp record
  // of every channel the firmware has armed.
  void Open(const Zyn6Variant& v) {
    m_variant = v;
    ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
    Zyn6RecordsOnSoftwareTrigger(*m_board, v.channels, kTransferBytes, RampRecords());
    m_board->CompleteTransfersOnStatus();
  }

  // One ramp record of each channel in the mask, numbered in turn.
  Zyn6RecordWriter RampRecords() {
    auto state = m_state;
    return [state](uint32_t mask, Gen3StreamWriter& w) {
      const unsigned r = state->record++;
      std::vector<int16_t> s(kRecordSamples);
      for (unsigned c = 0; c < 8; ++c)
        if (mask >> c & 1)
          WriteRampRecord(w, c, r, s);
    };
  }

  uint32_t Peek(uint32_t address) { return m_board->board().Peek(address); }
  uint32_t Streaming() { return Zyn6StreamingChannels(m_board->board(), m_variant.channels); }

  // Every channel but those in `off` records without end.
  ZYNDataAcquisitionParameters Acquisition(int64_t offset = 16, uint32_t off = 0) {
    ZYNDataAcquisitionParameters a;
    EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
    for (unsigned c = 0; c < m_variant.channels; ++c) {
      if (off >> c & 1)
        continue;
      a.channel[c].nof_records = -1;
      a.channel[c].record_length = kRecordSamples;
      a.channel[c].horizontal_offset = offset;
    }
    return a;
  }

  void Configure(const ZYNDataAcquisitionParameters& a) {
    ZYNDataTransferParameters t;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
    t.channel[0].nof_buffers = 4;
    t.channel[0].record_buffer_size = kTransferBytes;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
    ASSERT_EQ(ZYN_ValidateParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, const_cast<ZYNDataAcquisitionParameters*>(&a)), int(sizeof a)) << ErrorLines();
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
  }

  struct Expected {
    uint32_t sample_period;
    int64_t record_start;
  };
  // The next record of any channel, checked against the ramp.
  void TakeRecord(std::array<unsigned, 8>& next, const Expected& e) {
    TakeRampRecord(
        m_cu, next, m_variant.channels, kRecordSamples,
        [&e](const ZYNRecordHeader& h) {
          EXPECT_EQ(h.SamplePeriod, e.sample_period);
          EXPECT_EQ(h.SerialNumber, 6001u); // the main EEPROM's "SPD06001"
          EXPECT_EQ(h.RecordStart, e.record_start);
          EXPECT_EQ(h.RecordStatus, 0u);
        },
        [this] { return ErrorLines(); });
  }

  struct State {
    std::atomic<unsigned> record{0};
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
  Zyn6Variant m_variant;
};

class Zyn6ParametersOver : public Zyn6Parameters, public ::testing::WithParamInterface<bool> {};

// Sets 1 to 3 read back; two runs of two triggers each on the channels the
// set enables; while a run goes a second start changes no register, the
// sets and the transfer buffers are refused, and records keep arriving.
TEST_P(Zyn6ParametersOver, RecordsThroughTheParameterInterface) {
  Zyn6Variant v;
  v.usb3 = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(v));
  ASSERT_NO_FATAL_FAILURE(Configure(Acquisition(16, 1u << 2))); // channel 3 off
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got)) << ErrorLines();
  EXPECT_EQ(got.channel[0].nof_records, -1);
  EXPECT_EQ(got.channel[1].record_length, int64_t(kRecordSamples));
  EXPECT_EQ(got.channel[3].horizontal_offset, 16);
  EXPECT_EQ(got.channel[2].nof_records, 0);
  EXPECT_EQ(got.channel[0].bytes_per_sample, 2);
  EXPECT_EQ(got.channel[0].trigger_source, ZYN_EVENT_SOURCE_SOFTWARE);
  EXPECT_EQ(got.channel[0].trigger_edge, ZYN_EDGE_RISING);
  ZYNDataTransferParameters transfer;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &transfer), int(sizeof transfer));
  EXPECT_EQ(transfer.channel[0].nof_buffers, 4);
  EXPECT_EQ(transfer.channel[0].record_buffer_size, int64_t(kTransferBytes));
  EXPECT_EQ(Streaming(), 0u) << "applying a set leaves the module disarmed";

  // Two gigasamples a second from two cores a channel: 20 × 25 ps.
  const Expected e{20, 16 * 20};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    m_state->record = 0;
    ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
    EXPECT_EQ(Streaming(), 0xBu);
    std::array<unsigned, 8> next{};
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    for (int i = 0; i < 3; ++i)
      ASSERT_NO_FATAL_FAILURE(TakeRecord(next, e));

    MarkLogs();
    m_board->board().ClearWriteLog();
    EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -4);
    EXPECT_TRUE(WritesBesideTheStream(m_board->board()).empty()) << "a refused start flushes nothing";
    ZYNDataTransferParameters t;
    ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -4);
    EXPECT_TRUE(LoggedSince("Data transfer parameters can not be changed while data acquisition is running.\n"));
    ZYNDataAcquisitionParameters a = Acquisition();
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &a), -4);
    EXPECT_TRUE(LoggedSince("Data acquisition parameters can not be changed while data acquisition is running.\n"));
    ZYNDataReadoutParameters r;
    ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r);
    r.channel[0].nof_record_buffers_max = 0;
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &r), -4);
    EXPECT_TRUE(LoggedSince("Cannot set data readout parameters while a data transfer process is active.\n"));
    EXPECT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransferBytes), 0);
    EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 0);
    EXPECT_TRUE(LoggedSince("SetTransferBuffers: transfer buffers can not be changed"));
    // The DRAM dump would take over the ring the transfer reads.
    unsigned char dump[32];
    unsigned dumped = 7;
    EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 1, dump, &dumped, 0), 0);
    EXPECT_EQ(dumped, 0u);
    EXPECT_TRUE(LoggedSince("MemoryDump: transfer buffers can not be changed"));
    EXPECT_TRUE(WritesBesideTheStream(m_board->board()).empty()) << "no refused set reached the board";

    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    for (int i = 0; i < 3; ++i)
      ASSERT_NO_FATAL_FAILURE(TakeRecord(next, e));
    EXPECT_EQ(next, (std::array<unsigned, 8>{2, 2, 0, 2}));
    EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
    EXPECT_TRUE(Logged("StopDataAcqusition() -> 0"));
    EXPECT_EQ(Streaming(), 0u);
    EXPECT_EQ(Peek(kTriggerSync) & 1, 0u) << "the internal trigger's synchronisation is disarmed";
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn6ParametersOver, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Usb3" : "Pcie"; });

// The headers' sample period comes from the base rate (and the channel's
// skip factor), the record start from the horizontal offset in samples.
struct HeaderCase {
  const char* what;
  unsigned channels, factor;
  bool pretrigger;
  int64_t offset;
  unsigned skip;
  uint32_t sample_period;
  int64_t record_start;
};

class Zyn6Headers : public Zyn6Parameters, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(Zyn6Headers, FollowTheBoardsRateAndOffset) {
  const HeaderCase& c = GetParam();
  Zyn6Variant v;
  v.channels = c.channels;
  v.subchannel_factor = c.factor;
  v.pretrigger = c.pretrigger;
  v.sample_skip = c.skip != 1;
  ASSERT_NO_FATAL_FAILURE(Open(v));
  if (c.skip != 1) {
    ASSERT_EQ(ZYN_SetSampleSkip(m_cu, 1, c.skip), 1) << ErrorLines();
  }
  ASSERT_NO_FATAL_FAILURE(Configure(Acquisition(c.offset)));
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got));
  EXPECT_EQ(got.channel[0].horizontal_offset, c.offset);
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  std::array<unsigned, 8> next{};
  for (unsigned i = 0; i < c.channels; ++i)
    ASSERT_NO_FATAL_FAILURE(TakeRecord(next, {c.sample_period, c.record_start}));
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn6Headers,
                         ::testing::Values(HeaderCase{"TwoCoresAChannel", 4, 2, false, 16, 1, 20, 16 * 20},
                                           HeaderCase{"FourCoresAChannelPretrigger", 2, 4, true, -64, 1, 10, -64 * 10},
                                           HeaderCase{"EveryFourthSample", 4, 2, false, 0, 4, 80, 0}),
                         [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.what); });

// A start whose arm the board refuses fails with -5, leaves the module
// disarmed and the transfer stopped; the next start runs.
TEST_F(Zyn6Parameters, AFailedArmLeavesNothingRunning) {
  ASSERT_NO_FATAL_FAILURE(Open(Zyn6Variant{}));
  ASSERT_NO_FATAL_FAILURE(Configure(Acquisition()));
  m_board->board().FailWrites(kTriggerSync);
  EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -5);
  EXPECT_TRUE(Logged("Failed to arm the acquisition.\n")) << DeviceLog();
  EXPECT_EQ(Streaming(), 0u);
  int channel = 0;
  void* buffer = nullptr;
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 0, nullptr), -4) << "no transfer runs";
  m_board->board().FailWrites(kTriggerSync, false);
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  std::array<unsigned, 8> next{};
  for (int i = 0; i < 4; ++i)
    ASSERT_NO_FATAL_FAILURE(TakeRecord(next, {20, 16 * 20}));
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

// The acquisition set's refusals, each with its message; every rule of
// every channel is checked and logged.
TEST_F(Zyn6Parameters, AcquisitionSetRefusals) {
  Zyn6Variant v;
  v.pretrigger = true; // a limit of 1024 samples
  ASSERT_NO_FATAL_FAILURE(Open(v));
  using Set = ZYNDataAcquisitionParameters;
  const struct {
    const char* name;
    void (*change)(Set&);
    std::vector<const char*> lines;
  } cases[] = {
      {"wrong magic",
       [](Set& a) { a.magic = 1; },
       {"Invalid magic for data acquisition parameters '0x0000000000000001'.\n"}},
      {"edges differ on one source, and a later channel's rule",
       [](Set& a) {
         a.channel[0].trigger_source = ZYN_EVENT_SOURCE_TRIG;
         a.channel[1].trigger_source = ZYN_EVENT_SOURCE_TRIG;
         a.channel[1].trigger_edge = ZYN_EDGE_FALLING;
         a.channel[3].bytes_per_sample = 4;
       },
       {"Channels with same trigger source but different edges are not supported (channel 2).\n",
        "Invalid bytes per sample value '4' for channel 4, the value must be 2.\n"}},
      {"record length off the bus",
       [](Set& a) { a.channel[1].record_length = 1001; },
       {"Invalid record length '1001' for channel 2, the value must be a multiple of 8.\n"}},
      {"record shorter than one bus word",
       [](Set& a) { a.channel[0].record_length = 4; },
       {"Invalid record length '4' for channel 1, valid range is [8, 4294967295]"}},
      {"records out of range",
       [](Set& a) { a.channel[0].nof_records = -2; },
       {"Invalid number of records '-2', valid range is [0, 4294967295]"}},
      {"delay off the bus",
       [](Set& a) { a.channel[2].horizontal_offset = 12; },
       {"The trigger delay (12) has be a multiple of 8.\n"}},
      {"pretrigger beyond the limit",
       [](Set& a) { a.channel[0].horizontal_offset = -2048; },
       {"Invalid number of pretrigger samples' 2048'. The valid range is [0,1024].\n"}},
      {"the most negative offset",
       [](Set& a) { a.channel[0].horizontal_offset = INT64_MIN; },
       {"Invalid number of pretrigger samples' 4611686018427387904'. The valid range is [0,1024].\n"}},
      {"no such trigger",
       [](Set& a) { a.channel[0].trigger_source = ZYNEventSource(6); },
       {"Unknown or unsupported trigger source: 'ZYN_EVENT_SOURCE_PXIE_STARB'.\n"}},
      {"no such edge",
       [](Set& a) { a.channel[0].trigger_edge = ZYNEdge(3); },
       {"Unsupported trigger edge: 3. Supported edges: 'ZYN_EDGE_FALLING' (0), 'ZYN_EDGE_RISING' (1) and "
        "'ZYN_EDGE_BOTH' (2).\n"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Set a = Acquisition();
    k.change(a);
    MarkLogs();
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &a), -1);
    EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &a), -1);
    for (const char* line : k.lines)
      EXPECT_TRUE(LoggedSince(line)) << line;
  }
  // A set the board takes: the pretrigger at its limit, a disabled channel
  // whose fields are never looked at, and a level-trigger channel, whose
  // edge the set leaves to the level trigger's own set-up.
  Set a = Acquisition();
  a.channel[0].horizontal_offset = -1024;
  a.channel[1] = {};
  a.channel[1].bytes_per_sample = 7;
  a.channel[2].trigger_source = ZYN_EVENT_SOURCE_LEVEL;
  a.channel[2].trigger_edge = ZYN_EDGE_FALLING;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  EXPECT_FALSE(Logged("SetTriggerEdge(3,"));
  Set got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got)) << ErrorLines();
  EXPECT_EQ(got.channel[0].horizontal_offset, -1024);
  EXPECT_EQ(got.channel[3].horizontal_offset, 16);
}

TEST_F(Zyn6Parameters, NoNegativeOffsetWithoutAPretriggerModule) {
  ASSERT_NO_FATAL_FAILURE(Open(Zyn6Variant{}));
  ZYNDataAcquisitionParameters a = Acquisition(-8);
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &a), -1);
  EXPECT_TRUE(Logged("The device does not support a negative horizontal offset.\n"));
}

// Dispatch by id, the transfer set's defaults and refusals, and the readout
// set's choice of the multiplexed channels.
TEST_F(Zyn6Parameters, DispatchTransferAndReadoutSets) {
  ASSERT_NO_FATAL_FAILURE(Open(Zyn6Variant{}));
  ZYNDataTransferParameters t;
  EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, nullptr), -1);
  EXPECT_TRUE(Logged("Invalid pointer to parameters: NULL.\n"));
  ZYNClockSystemParameters clock;
  EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_CLOCK_SYSTEM, &clock), -1);
  EXPECT_TRUE(Logged("Invalid parameter id '40'.\n"));
  EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, nullptr, nullptr, 0, nullptr), -1);
  EXPECT_TRUE(Logged("Invalid reference to memory.\n"));

  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  for (const auto& c : t.channel) {
    EXPECT_EQ(c.record_enabled, 0);
    EXPECT_EQ(c.metadata_enabled, 1);
  }
  EXPECT_EQ(t.channel[0].nof_buffers, 8);
  EXPECT_EQ(t.channel[0].record_buffer_size, 0x90000);
  EXPECT_EQ(t.common.transfer_records_to_host_enabled, 1);
  // The readout set leaves channel 2 out of the multiplexer.
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  r.channel[1].nof_record_buffers_max = 0;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
  EXPECT_EQ(Peek(kMux) & 0xFF, 0xFDu);
  ZYNDataReadoutParameters back;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &back), int(sizeof back));
  EXPECT_EQ(back.channel[1].nof_record_buffers_max, 0);

  t.magic = 5;
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -1);
  EXPECT_TRUE(Logged("Invalid magic for data transfer parameters '0x0000000000000005'.\n"));
  ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t);
  t.channel[0].record_buffer_size = 4096; // not a whole transfer unit
  MarkLogs();
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -9);
  EXPECT_TRUE(LoggedSince("The buffer size must be a multiple of 4608.\n"));
  EXPECT_TRUE(LoggedSince("Failed to configure the transfer buffers.\n"));
  ZYNDataTransferParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &got), int(sizeof got));
  EXPECT_EQ(got.channel[0].nof_buffers, 2) << "the buffers of the open stay";
  EXPECT_EQ(got.channel[0].record_buffer_size, 0x90000);
  EXPECT_EQ(Peek(kMux) & 0xFF, 0xFDu) << "the refused transfer set reset no module";

  r.common.memory_owner = ZYNMemoryOwner(7);
  r.channel[1].nof_record_buffers_max = 32;
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &r), -1);
  EXPECT_TRUE(Logged("Invalid memory owner '7'.\n"));
  EXPECT_EQ(Peek(kMux) & 0xFF, 0xFDu) << "a refused readout set leaves the multiplexer";

  // The channel the readout set leaves out gets no records in a run.
  ZYNDataAcquisitionParameters a = Acquisition();
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  EXPECT_EQ(Streaming(), 0xDu);
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

// A readout set that leaves every channel of the board out of the
// multiplexer refuses the start before it writes a register, and starts no
// transfer; a set that names one channel then runs and delivers its records.
TEST_F(Zyn6Parameters, AStartWithNoChannelToTransferIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Open(Zyn6Variant{})); // four channels
  ASSERT_NO_FATAL_FAILURE(Configure(Acquisition()));
  const struct {
    const char* what;
    uint32_t buffered; // channels with record buffers
  } cases[] = {{"no channel", 0x00}, {"only channels the board does not have", 0xF0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    for (unsigned k = 0; k < 8; ++k)
      r.channel[k].nof_record_buffers_max = (c.buffered >> k & 1) ? 32 : 0;
    ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
    MarkLogs();
    m_board->board().ClearWriteLog();
    EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -1);
    EXPECT_TRUE(LoggedSince("No channel is enabled for the transfer of records to the host; enable a channel in the "
                            "data readout parameter set first.\n"));
    EXPECT_TRUE(m_board->board().WriteLog().empty()) << "a refused start touches no register";
    EXPECT_EQ(Streaming(), 0u);
    int channel = 0;
    void* buffer = nullptr;
    EXPECT_EQ(ZYN_WaitForRecordBuffer(m_cu, 1, &channel, &buffer, 0, nullptr), -4) << "no transfer runs";
  }
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  for (unsigned k = 1; k < 8; ++k)
    r.channel[k].nof_record_buffers_max = 0;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  EXPECT_EQ(Streaming(), 0x1u);
  std::array<unsigned, 8> next{};
  for (int trigger = 0; trigger < 2; ++trigger) {
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    ASSERT_NO_FATAL_FAILURE(TakeRecord(next, {20, 16 * 20}));
  }
  EXPECT_EQ(next, (std::array<unsigned, 8>{2}));
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

// The periodic trigger: records keep coming without a software trigger,
// as fast as the host takes them, and stop with the run.
TEST_F(Zyn6Parameters, AStartWithoutARecordingChannelIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Open(Zyn6Variant{}));
  ExpectStartRefusals(m_cu, m_variant.channels, kTransferBytes, false, [this] { return DeviceLog(); });
}

TEST_F(Zyn6Parameters, PeriodicTriggerKeepsRecordsComing) {
  m_variant = Zyn6Variant{};
  ASSERT_EQ(FindZyn6(m_variant), 1) << ErrorLines();
  Zyn6RecordsContinuously(*m_board, m_variant.channels, kTransferBytes, RampRecords());
  m_board->CompleteTransfersOnStatus();
  ZYNDataAcquisitionParameters a = Acquisition();
  for (auto& c : a.channel)
    c.trigger_source = ZYN_EVENT_SOURCE_PERIODIC;
  ASSERT_NO_FATAL_FAILURE(Configure(a));
  ZYNDataAcquisitionParameters got;
  ASSERT_EQ(ZYN_GetParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &got), int(sizeof got));
  EXPECT_EQ(got.channel[3].trigger_source, ZYN_EVENT_SOURCE_PERIODIC);
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  std::array<unsigned, 8> next{};
  for (int i = 0; i < 4 * 5; ++i)
    ASSERT_NO_FATAL_FAILURE(TakeRecord(next, {20, 16 * 20}));
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
  EXPECT_EQ(Streaming(), 0u);
}

// While records arrive, a second thread reads the data-path status and the
// timestamp state under the transfer lock and the board's registers, every
// 100 us: nothing races the transfer.
TEST_F(Zyn6Parameters, StatusAndTimestampReadsBesideARun) {
  ASSERT_NO_FATAL_FAILURE(Open(Zyn6Variant{}));
  ASSERT_NO_FATAL_FAILURE(Configure(Acquisition()));
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  std::atomic<bool> done{false};
  std::atomic<unsigned> reads{0};
  void* cu = m_cu;
  SimClock::Thread reader = m_clock->Start([&] {
    while (!done) {
      uint32_t overflow = 0;
      ZYNDramStatus dram{};
      unsigned count = 0, state = 0;
      ZYN_GetStatus(cu, 1, ZYN_STATUS_ID_OVERFLOW, &overflow);
      ZYN_GetStatus(cu, 1, ZYN_STATUS_ID_DRAM, &dram);
      ZYN_GetWriteCount(cu, 1, &count);
      ZYN_GetTimestampSyncState(cu, 1, &state);
      ZYN_ArmTimestampSync(cu, 1);
      ZYN_DisarmTimestampSync(cu, 1);
      ZYN_ReadRegister(cu, 1, zyn6board::kGeneralIo + 4);
      ++reads;
      zyn::clock().SleepUs(100);
    }
  });
  // The reader runs before the first trigger.
  EXPECT_TRUE(WaitUntil([&] { return reads.load() != 0; }));
  // The reader is joined however the records turn out.
  [&] {
    std::array<unsigned, 8> next{};
    for (int trigger = 0; trigger < 4; ++trigger) {
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
      for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(TakeRecord(next, {20, 16 * 20}));
    }
  }();
  done = true;
  reader.join();
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
}

} // namespace
