// A ZYN5 with the disk-streaming firmware through the exported functions on
// the simulated board: the NVMe command layout the transfer set programs,
// the set's checks with their messages, the doorbells and the module's
// parameters, and a run's start, flush and stop.
#include "SimClock.h"
#include "Zyn5Test.h"

#include <string>
#include <vector>

using namespace zyntest;

namespace {

using zyn5board::kDramDma;
using zyn5board::kNvmeDma;

// The NVMe module's registers.
constexpr uint32_t kControl = kNvmeDma + 0x020;
// A table of 32-bit words, two per endpoint: endpoint e has its first command address at word 2e
// and its second at 2e + 1. The table ends at 0x0A8, which leaves room for 16 endpoints.
constexpr uint32_t kCmdAddress0 = kNvmeDma + 0x028;
constexpr uint32_t kCmdAddressMask = kNvmeDma + 0x0A8;
constexpr uint32_t kCmdSize = kNvmeDma + 0x0AC;
constexpr uint32_t kActiveCmds = kNvmeDma + 0x0B0;
// Sixteen bytes per endpoint, split into two 8-byte doorbell addresses selected by STE, low word
// first.
constexpr uint32_t kDoorbell0 = kNvmeDma + 0x0B4;
constexpr uint32_t kBufferMap = kNvmeDma + 0x1B4;
constexpr uint32_t kDbValMask = kNvmeDma + 0x1F4;
constexpr uint32_t kActiveBuffers = kNvmeDma + 0x1F8;
constexpr uint32_t kBufferEndpoints = kNvmeDma + 0x1FC;
constexpr uint32_t kBytesPerDb = kNvmeDma + 0x23C;
constexpr uint32_t kActiveEndpoints = kNvmeDma + 0x27C;
constexpr uint32_t kCfgData = kNvmeDma + 0x284;
// The DRAM module's: maximum record length and the region flushes.
constexpr uint32_t kMaxLengthLow = kDramDma + 0x1C, kMaxLengthHigh = kDramDma + 0x20;
constexpr uint32_t kChannelMask = kDramDma + 0x24;
constexpr uint32_t kRegionFlush0 = kDramDma + 0x54;

// The profile's geometry: Q = 256 MiB / 4, four buffers of R bytes each.
constexpr uint32_t kRegion = (64u << 20) / 4;
// 1 MiB, which lies between the accepted limits of 512 KiB and 8 MiB and is small enough for two
// endpoints with two commands each to fit in one 16 MiB region.
constexpr uint32_t kOperation = 0x100000;
// 8 MiB, half a region, so that two commands of the largest size still fit in one buffer.
constexpr uint32_t kMaxOperation = (64u << 20) / 8;

class Zyn5DiskStreaming : public Zyn5Test<> {
protected:
  // Low-rate channels come after the full-rate ones: FindBku(2, 1) makes channels 1 and 2 full
  // rate and channel 3 low rate. The function returns void because ASSERT_EQ needs that.
  void FindBku(unsigned channels = 2, unsigned low_rate = 0, uint32_t buffers = 4, bool bku = true) {
    Zyn5Variant v;
    v.bku = bku;
    v.channels = channels;
    v.full_rate = channels;
    v.low_rate = low_rate;
    v.nvme.buffers = buffers;
    ASSERT_EQ(Find(v), 1) << ErrorLines();
  }
  // Starts from the library's own defaults, so a test changes just the fields it is about. It uses
  // EXPECT because a function that returns a value cannot contain a fatal assertion.
  ZYNDataTransferParameters Transfer() {
    ZYNDataTransferParameters t{};
    EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t)) << ErrorLines();
    return t;
  }
  // Channel 1 streams records to endpoints 0 and 1 and metadata to 2 and 3.
  ZYNDataTransferParameters WorkedExample() {
    ZYNDataTransferParameters t = Transfer();
    t.common.bku_operation_size = kOperation;
    auto& c = t.channel[0];
    c.bku_record_enabled = c.bku_metadata_enabled = 1;
    // Bit n stands for endpoint n. The record and metadata masks must be disjoint, within a
    // channel and across channels.
    c.bku_record_enabled_endpoints_mask = 0x0003;
    c.bku_metadata_enabled_endpoints_mask = 0x000C;
    // Ordinary record transfer is switched off for the whole array, which leaves the disk stream
    // as the one thing the set configures.
    for (auto& ch : t.channel)
      ch.record_enabled = 0;
    return t;
  }
  uint32_t Peek(uint32_t address) { return m_board->board().Peek(address); }
};

TEST_F(Zyn5DiskStreaming, DefaultsFollowTheModule) {
  FindBku();
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWBKU"), 1);
  const ZYNDataTransferParameters t = Transfer();
  EXPECT_EQ(t.common.bku_doorbell_value_mask, 0xFFFFu);
  EXPECT_EQ(t.common.bku_operation_size, int32_t(kMaxOperation)); // (Q * 2^20) / (2 * NB)
}

// Checks the register image for two endpoints per buffer and two commands per endpoint. Commands
// are dealt in rounds: with S = 0x100000, endpoint 0 gets 0 and 0x200000, endpoint 1 gets 0x100000
// and 0x300000, and endpoints 2 and 3 repeat this from R = 0x1000000.
TEST_F(Zyn5DiskStreaming, TheWorkedCommandLayout) {
  FindBku();
  ZYNDataTransferParameters t = WorkedExample();
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();

  const uint32_t S = kOperation, R = kRegion;
  const uint32_t first[4] = {0, S, R, R + S}, second[4] = {2 * S, 3 * S, R + 2 * S, R + 3 * S};
  for (unsigned e = 0; e < 4; ++e) {
    SCOPED_TRACE(e);
    // Buffer 0 holds the channel's records and buffer 1 its metadata, so endpoints 2 and 3 map to
    // buffer 1.
    EXPECT_EQ(Peek(kBufferMap + 4 * e), e < 2 ? 0u : 1u);
    EXPECT_EQ(Peek(kCmdAddress0 + 4 * (2 * e)), first[e]);
    EXPECT_EQ(Peek(kCmdAddress0 + 4 * (2 * e + 1)), second[e]);
  }
  EXPECT_EQ(Peek(kActiveEndpoints), 0x000Fu);
  // One bit per command: four endpoints with two commands each give eight bits.
  EXPECT_EQ(Peek(kActiveCmds), 0xFFu);
  EXPECT_EQ(Peek(kCmdSize), S);
  // The address bits in which the eight commands differ: R selects the buffer and 3 * S the
  // position within it, together 0x1300000.
  EXPECT_EQ(Peek(kCmdAddressMask), R | 3 * S);
  EXPECT_EQ(Peek(kActiveBuffers), 0x3u);
  EXPECT_EQ(Peek(kDbValMask), 0xFFFFu);
  // The reverse of the buffer map: each word holds the endpoint mask of one buffer, and an unused
  // buffer reads 0.
  EXPECT_EQ(Peek(kBufferEndpoints + 0), 0x3u);
  EXPECT_EQ(Peek(kBufferEndpoints + 4), 0xCu);
  EXPECT_EQ(Peek(kBufferEndpoints + 8), 0u);
  EXPECT_EQ(Peek(kBytesPerDb + 0), 2 * S); // each doorbell increment a round of two endpoints
  EXPECT_EQ(Peek(kBytesPerDb + 4), 2 * S);
  // The bits count buffers, not input channels: channel 1 alone sets both, one for records and one
  // for metadata.
  EXPECT_EQ(Peek(kChannelMask), 0x3u);
  EXPECT_EQ(Peek(kControl) & 1u, 1u); // enabled again
  EXPECT_TRUE(Logged("BKUSetDataAcquisitionParameters successful with bku_channels_mask 3, active_endpoints_mask f, "
                     "active_cmds_mask ff cmd_size 100000"));
}

// The module is disabled while its layout is written and enabled as the last step. A write that
// fails in between must therefore leave the enable bit clear, so that a half-written layout cannot
// run.
TEST_F(Zyn5DiskStreaming, AFailedModuleWriteFailsTheLayout) {
  FindBku();
  m_board->board().FailWrites(kCmdSize);
  ZYNDataTransferParameters t = WorkedExample();
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -9);
  EXPECT_TRUE(Logged("BKUSetDataAcquisitionParameters setup failed\n"));
  EXPECT_TRUE(Logged("the NVMe module stays disabled.\n"));
  EXPECT_EQ(Peek(kActiveEndpoints), 0u); // nothing after the failed write
  EXPECT_EQ(Peek(kControl) & 1u, 0u);
}

// Each case breaks one rule of a set that is otherwise valid, so the result and message belong to
// that rule. A refusal returns -1; an accepted set returns its size in bytes.
TEST_F(Zyn5DiskStreaming, TheSetsChecks) {
  FindBku(2, 1);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(ZYNDataTransferParameters&);
    int result;
    const char* message;
  } cases[] = {
      {"metadata without records", [](ZYNDataTransferParameters& t) { t.channel[0].bku_record_enabled = 0; }, -1,
       "BKU metadata is enabled, but record is disabled for channel 1.\n"},
      {"no record endpoint",
       [](ZYNDataTransferParameters& t) { t.channel[0].bku_record_enabled_endpoints_mask = 0; }, -1,
       "BKU record endpoints mask 0x0 is outside valid range 0x1 - 0xffff for channel 1.\n"},
      {"metadata endpoint beyond 16",
       [](ZYNDataTransferParameters& t) { t.channel[0].bku_metadata_enabled_endpoints_mask = 0x10000; }, -1,
       "BKU metadata endpoints mask 0x10000 is outside valid range 0x1 - 0xffff for channel 1.\n"},
      {"masks of a channel overlap",
       [](ZYNDataTransferParameters& t) { t.channel[0].bku_metadata_enabled_endpoints_mask = 0x6; }, -1,
       "BKU record endpoints mask 0x3 and metadata endpoints mask 0x6 are overlapping for channel 1.\n"},
      {"a lower channel's endpoint",
       [](ZYNDataTransferParameters& t) {
         // Mask 0x2 shares endpoint 1 with channel 1's record mask 0x3. The message names the
         // higher channel, as channels are compared with those below them.
         t.channel[1].bku_record_enabled = 1;
         t.channel[1].bku_record_enabled_endpoints_mask = 0x2;
       },
       -1, "BKU record endpoints mask 0x2 for channel 2 overlaps with masks for lower channels.\n"},
      {"a low-rate channel", [](ZYNDataTransferParameters& t) { t.channel[2].bku_record_enabled = 1; }, -1,
       "BKU is nof supported for channel 3.\n"},
      {"no doorbell mask", [](ZYNDataTransferParameters& t) { t.common.bku_doorbell_value_mask = 0; }, -1,
       "BKU doorbell value mask must be nonzero.\n"},
      // The module's minimum of 4 KiB is raised to 512 KiB.
      {"operation below the floor", [](ZYNDataTransferParameters& t) { t.common.bku_operation_size = 0x1000; }, -1,
       "BKU operation size 4096 is outside allowed range 524288 - 8388608.\n"},
      {"operation above half a region",
       [](ZYNDataTransferParameters& t) { t.common.bku_operation_size = kMaxOperation + 1; }, -1,
       "BKU operation size 8388609 is outside allowed range 524288 - 8388608.\n"},
      {"operation at the floor", [](ZYNDataTransferParameters& t) { t.common.bku_operation_size = 0x80000; },
       int(sizeof(ZYNDataTransferParameters)), nullptr},
      // Without disk streaming the endpoint checks alone run.
      {"no disk channel",
       [](ZYNDataTransferParameters& t) {
         // The zero doorbell mask is refused in an earlier case and the zero size is below the
         // floor, yet both pass here because no channel streams to disk.
         t.channel[0].bku_record_enabled = t.channel[0].bku_metadata_enabled = 0;
         t.common.bku_doorbell_value_mask = 0;
         t.common.bku_operation_size = 0;
       },
       int(sizeof(ZYNDataTransferParameters)), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so one case's change cannot reach the next. The expected messages
    // all differ, so a match cannot stem from an earlier case either.
    ZYNDataTransferParameters t = WorkedExample();
    c.change(t);
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &t), c.result) << ErrorLines();
    if (c.message) {
      EXPECT_TRUE(Logged(c.message)) << ErrorLines();
    }
  }
}

// Without the firmware the default doorbell mask is 0 instead of 0xFFFF, and enabling records is
// refused by channel number.
TEST_F(Zyn5DiskStreaming, WithoutTheFirmwareARecordChannelIsRefused) {
  FindBku(2, 0, 4, false);
  ZYNDataTransferParameters t = Transfer();
  EXPECT_EQ(t.common.bku_doorbell_value_mask, 0u);
  t.channel[1].bku_record_enabled = 1;
  EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &t), -1);
  EXPECT_TRUE(Logged("BKU record is enabled for channel 2, but firmware does not support BKU.\n"));
  t.channel[1].bku_record_enabled = 0;
  t.channel[1].bku_metadata_enabled = 1; // passes: nothing to stream to disk
  EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &t), int(sizeof t));
}

// Buffer counts the read-DMA buffer table cannot hold: the defaults, the
// bound and the layout would divide by zero or index past the table.
class Zyn5BkuBuffers : public Zyn5DiskStreaming, public ::testing::WithParamInterface<uint32_t> {};

// Takes the counts just outside the range 1 to 8. The result is -9, a failure to get usable limits
// from the module, not the -1 of a bad parameter.
TEST_P(Zyn5BkuBuffers, AModuleWithoutRoomForItsBuffersIsRefused) {
  {
    const uint32_t buffers = GetParam();
    FindBku(2, 0, buffers);
    ZYNDataTransferParameters t{};
    EXPECT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), -9);
    EXPECT_TRUE(Logged("RDDMA_NVME reports " + std::to_string(buffers) + " buffers, 1 to 8 are supported.\n"));
    // Filled by hand, since initialisation has just failed. The id, the magic and the remaining
    // values are otherwise valid, so validation gets as far as the module's limits.
    t = {};
    t.id = ZYN_PARAMETER_ID_DATA_TRANSFER;
    t.magic = zyn::kParameterMagic;
    t.common.bku_doorbell_value_mask = 0xFFFF;
    t.common.bku_operation_size = kOperation;
    t.channel[0].bku_record_enabled = 1;
    t.channel[0].bku_record_enabled_endpoints_mask = 0x1;
    EXPECT_EQ(ZYN_ValidateParameters(m_cu, 1, &t), -9);
    EXPECT_TRUE(Logged("Failed to read limits from RDDMA_NVME\n"));
  }
}
INSTANTIATE_TEST_SUITE_P(NoneOrTooMany, Zyn5BkuBuffers, ::testing::Values(0u, 9u));

// These calls return 1 for success and 0 for failure, unlike the parameter functions. Each refused
// case has a single bad argument.
TEST_F(Zyn5DiskStreaming, Doorbells) {
  FindBku();
  // Drops the writes made while the board was opened, so the empty log below speaks for the
  // refused calls alone.
  m_board->board().ClearWriteLog();
  struct Case {
    unsigned endpoint, ste;
    unsigned long address;
    int result;
    const char* message;
  } cases[] = {
      {3, 2, 0x1000, 0, "invalid STE value 2, permitted 0-1\n"},
      {0, 0, 0, 0, "doorbell_addr is zero\n"},
      {4, 0, 0x1000, 0, "invalid endpoint value 4, permitted 0-3\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZYN_BKUUpdateDoorbellAddress(m_cu, 1, c.endpoint, c.ste, c.address), c.result);
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }
  EXPECT_TRUE(m_board->board().WriteLog().empty()); // refused before the module is touched

  EXPECT_EQ(ZYN_BKUUpdateDoorbellAddress(m_cu, 1, 3, 1, 0x123456789AB0ul), 1) << ErrorLines();
  // Endpoint 3 with STE 1 lands at 16 * 3 + 8. The 64-bit address 0x123456789AB0 is split into
  // 0x56789AB0 and, in the next word, 0x1234.
  EXPECT_EQ(Peek(kDoorbell0 + 16 * 3 + 8), 0x56789AB0u);
  EXPECT_EQ(Peek(kDoorbell0 + 16 * 3 + 12), 0x1234u);
}

TEST_F(Zyn5DiskStreaming, Parameters) {
  FindBku();
  m_board->board().Poke(kCfgData, 0xF0000000);
  unsigned long bar = 0;
  unsigned size = 0, cmd_min = 0, cmd_max = 0, endpoints = 0, buffers = 0;
  ASSERT_EQ(ZYN_GetBKUParameters(m_cu, 1, &bar, &size, &cmd_min, &cmd_max, &endpoints, &buffers), 1) << ErrorLines();
  EXPECT_EQ(bar, 0xF0000000ul);
  EXPECT_EQ(size, 64u);
  // The module's own minimum, lower than the 512 KiB that validation enforces.
  EXPECT_EQ(cmd_min, 4096u);
  EXPECT_EQ(cmd_max, 32768u * 1024);
  EXPECT_EQ(endpoints, 4u);
  EXPECT_EQ(buffers, 4u);

  // One null output is enough to fail the whole call.
  EXPECT_EQ(ZYN_GetBKUParameters(m_cu, 1, &bar, &size, nullptr, &cmd_max, &endpoints, &buffers), 0);
  EXPECT_TRUE(Logged("NULL input argument\n"));
  // The BAR comes through the module's configuration-space read.
  m_board->board().FailReads(kCfgData);
  EXPECT_EQ(ZYN_GetBKUParameters(m_cu, 1, &bar, &size, &cmd_min, &cmd_max, &endpoints, &buffers), 0);
}

// One input channel: the flush gives each buffer twice its bytes per
// doorbell increment.
TEST_F(Zyn5DiskStreaming, StartFlushAndStop) {
  FindBku(1);
  ZYNDataAcquisitionParameters a{};
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  a.channel[0].nof_records = -1;
  a.channel[0].record_length = 1024;
  a.channel[0].bku_forced_metadata_interval = 800; // 100 cycles of 8 samples
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  // The register holds the cycle count less one: 800 / 8 = 100 cycles are stored as 99.
  EXPECT_EQ(Peek(kMaxLengthLow), 99u);
  EXPECT_EQ(Peek(kMaxLengthHigh), 0u);
  ZYNDataTransferParameters t = WorkedExample();
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
  for (unsigned e = 0; e < 4; ++e)
    ASSERT_EQ(ZYN_BKUUpdateDoorbellAddress(m_cu, 1, e, 0, 0x10000ul * (e + 1)), 1);

  // Setting the transfer parameters left the module enabled. Clearing the bit here proves that the
  // start itself sets it.
  m_board->board().Poke(kControl, 0);
  ASSERT_EQ(ZYN_StartDataAcquisition(m_cu, 1), 0) << ErrorLines();
  EXPECT_EQ(Peek(kControl) & 1u, 1u); // the DRAM module reports disk channels
  // Leaves just the flush's own writes in the log for the loop below.
  m_board->board().ClearWriteLog();
  EXPECT_EQ(ZYN_FlushDMA(m_cu, 1), 1) << ErrorLines();
  std::vector<uint32_t> flushed;
  for (const auto& w : m_board->board().WriteLog())
    if (w.first == kRegionFlush0 || w.first == kRegionFlush0 + 12)
      flushed.push_back(w.second);
  // Each doorbell increment covers 2 * kOperation bytes, and twice that is 4 * kOperation, 4 MiB,
  // for the record buffer and the same for the metadata buffer.
  EXPECT_EQ(flushed, (std::vector<uint32_t>{4 * kOperation, 4 * kOperation}));
  EXPECT_EQ(ZYN_StopDataAcquisition(m_cu, 1), 0) << ErrorLines();
  EXPECT_EQ(Peek(kControl) & 1u, 0u);
}

TEST_F(Zyn5DiskStreaming, AnAcquisitionSetWithoutIntervalLeavesRecordsUnbounded) {
  FindBku();
  ZYNDataAcquisitionParameters a{};
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  a.channel[0].nof_records = -1;
  a.channel[0].record_length = 1024;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &a), int(sizeof a)) << ErrorLines();
  // Again stored less one: 2^36 - 1 is 0xFFFFFFFFF, which fills the low word and leaves 0xF in the
  // high one.
  EXPECT_EQ(Peek(kMaxLengthLow), 0xFFFFFFFFu); // 2^36 cycles
  EXPECT_EQ(Peek(kMaxLengthHigh), 0xFu);
}

} // namespace
