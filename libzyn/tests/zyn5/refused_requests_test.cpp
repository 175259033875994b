// Requests the ZYN5 and the virtual device cannot carry out, through the
// exported functions: each answers failure (0 where success is 1, never a
// truthy code) and leaves what was in force before.
#include "StartRefusals.h"
#include "Zyn5Test.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Each test starts with one board of the default variant already found, so device number 1 is
// valid in every call below. A failed find ends the test before its body runs.
class Zyn5Refusals : public Zyn5Test<> {
protected:
  void SetUp() override {
    Zyn5Test<>::SetUp();
    ASSERT_EQ(Find(Zyn5Variant{}), 1) << ErrorLines();
  }
  // Looks through the writes logged since the last ClearWriteLog for an address in the half-open
  // 64 KiB window from base: base + 0xFFFF counts, base + 0x10000 belongs to the next block.
  bool WroteWithin(uint32_t base) {
    for (const auto& w : m_board->board().WriteLog())
      if (w.first >= base && w.first < base + 0x10000)
        return true;
    return false;
  }
};

TEST_F(Zyn5Refusals, StartWithoutAChannelToReadOut) {
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  // The transfer set has to be accepted, so that the refused start below can only come from the
  // readout set.
  t.channel[0].nof_buffers = 4;
  t.channel[0].record_buffer_size = 0x10000;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &t), int(sizeof t)) << ErrorLines();
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  // Zero for every channel is accepted as a parameter set; it is the start that turns it down.
  for (auto& c : r.channel)
    c.nof_record_buffers_max = 0;
  ASSERT_EQ(ZYN_SetParameters(m_cu, 1, &r), int(sizeof r)) << ErrorLines();
  MarkLogs();
  // This function answers 0 on success, so its failure is a negative code rather than 0.
  EXPECT_EQ(ZYN_StartDataAcquisition(m_cu, 1), -1);
  EXPECT_TRUE(LoggedSince("No channel is enabled for the transfer of records to the host; enable a channel in the "
                          "data readout parameter set first.\n"));
}

TEST_F(Zyn5Refusals, StartWithoutARecordingChannel) {
  ExpectStartRefusals(m_cu, 2, 0x10000, true, [this] { return DeviceLog(); });
}

TEST_F(Zyn5Refusals, TransferSetWithUnfitBuffersResetsNoModule) {
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_InitializeParameters(m_cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  t.channel[0].record_buffer_size = 1000; // not a whole chunk
  // Finding the device may write registers too; clearing here leaves only what the refused set
  // causes.
  m_board->board().ClearWriteLog();
  EXPECT_EQ(ZYN_SetParameters(m_cu, 1, &t), -9);
  EXPECT_FALSE(WroteWithin(zyn5board::kPacketGen));
  EXPECT_FALSE(WroteWithin(zyn5board::kMemManager));
}

TEST_F(Zyn5Refusals, RecordSetupsBeyondTheRulesOrTheMemory) {
  // This accepted 4 x 1024 set-up is what each refusal in the loop must leave readable.
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 4, 1024), 1) << ErrorLines();
  unsigned int most = 0;
  ASSERT_EQ(ZYN_GetMaxNofRecordsFromNofSamples(m_cu, 1, 1024, &most), 1);
  // The UINT_MAX rows catch arithmetic that wraps: in 32 bits, 4 * 4294967295 comes out as
  // 4294967292. The last row is one record past the reported maximum.
  const struct {
    unsigned int records, samples;
  } refused[] = {{4, 0}, {4, 1001}, {4, UINT_MAX}, {UINT_MAX, 1024}, {most + 1, 1024}};
  for (const auto& c : refused) {
    EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, c.records, c.samples), 0) << c.records << " x " << c.samples;
    EXPECT_EQ(ZYN_GetNofRecords(m_cu, 1), 4) << c.records << " x " << c.samples;
    EXPECT_EQ(ZYN_GetRecordSize(m_cu, 1), 1024) << c.records << " x " << c.samples;
  }
  // The reported maximum itself must pass, which together with the refused most + 1 pins the exact
  // limit and shows that the refusals did not block later set-ups.
  EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, most, 1024), 1) << ErrorLines();
}

TEST_F(Zyn5Refusals, SettingsWithoutMeaning) {
  EXPECT_EQ(ZYN_SetLvlTrigEdge(m_cu, 1, 7), 0);
  EXPECT_EQ(ZYN_SetLvlTrigEdge(m_cu, 1, 0), 1) << ErrorLines();
  const int rc = ZYN_SetClockSource(m_cu, 1, 99);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ZYN_GetExternTrigEdge(m_cu, 1, nullptr), 0);
  unsigned int edge = 9;
  EXPECT_EQ(ZYN_GetExternTrigEdge(m_cu, 1, &edge), 1);
  // An averaging buffer that is not there: registering it would register nothing.
  EXPECT_EQ(ZYN_MVRRegisterWFABuffer(m_cu, 1, 1, nullptr), 0);
}

// The software trigger level: one no register holds (infinite, NaN) is
// refused unwritten; one whose write fails leaves the trigger sources and the
// mode in force as they were.
TEST_F(Zyn5Refusals, SoftwareTriggerLevels) {
  constexpr uint32_t kLevel = zyn5board::kDataTrig + 0x1C, kSources = zyn5board::kDataTrig + 0x20;
  SimBoard& board = m_board->board();
  ASSERT_EQ(ZYN_SetSWTrigValue(m_cu, 1, 0.5f), 1) << ErrorLines();
  // Peek takes the register from the simulated board itself, so a write made before the refusal
  // would show.
  const uint32_t level = board.Peek(kLevel);
  for (const float value : {INFINITY, -INFINITY, NAN}) {
    EXPECT_EQ(ZYN_SetSWTrigValue(m_cu, 1, value), 0) << value;
    EXPECT_EQ(board.Peek(kLevel), level) << value;
  }
  EXPECT_EQ(Count("Invalid software trigger value"), 3u) << DeviceLog();

  ASSERT_EQ(ZYN_SetTriggerMode(m_cu, 1, 2), 1) << ErrorLines();
  const uint32_t sources = board.Peek(kSources);
  // Only the level register fails. The sources register could still be written, so its unchanged
  // value proves that the mode change stopped at the level.
  board.FailWrites(kLevel);
  EXPECT_EQ(ZYN_SetTriggerMode(m_cu, 1, 1 | (16 << 16)), 0);
  board.FailWrites(kLevel, false);
  EXPECT_TRUE(Logged("Failed to write the software trigger level 2.000")) << DeviceLog();
  EXPECT_EQ(board.Peek(kSources), sources) << "a trigger source was written";
  EXPECT_EQ(ZYN_GetTriggerMode(m_cu, 1), 2);
}

// A read that asks for no sample, before any set-up or of an empty window,
// would answer 1 with nothing written: refused, the targets untouched.
TEST_F(Zyn5Refusals, ReadsOfNoSample) {
  constexpr unsigned kSamples = 1024;
  // The fill value 77 makes a stray write visible when both targets are compared with kept at the
  // end.
  std::vector<int16_t> kept(kSamples, 77), a = kept, b = kept;
  void* targets[8] = {a.data(), b.data()};
  const auto read = [&](unsigned records, unsigned char mask, unsigned start_sample, unsigned samples) {
    return ZYN_GetData(m_cu, 1, targets, kSamples, 2, 0, records, mask, start_sample, samples, 0);
  };
  // This must come before the set-up below, since afterwards the same request would be a valid
  // one.
  EXPECT_EQ(read(1, 0x3, 0, kSamples), 0);
  EXPECT_TRUE(Logged("GetData: no records are set up.")) << DeviceLog();

  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 1, kSamples), 1) << ErrorLines();
  // The last number is the window's end, not a count: 10 to 10 is empty, and 1024 to 1032 starts
  // where the 1024-sample record stops.
  const struct {
    const char* what;
    unsigned records;
    unsigned char mask;
    unsigned start_sample, samples;
  } cases[] = {
      {"no records", 0, 0x3, 0, kSamples},
      {"no channel", 1, 0x0, 0, kSamples},
      {"no samples", 1, 0x3, 0, 0},
      {"a window that ends where it starts", 1, 0x3, 10, 10},
      {"a window past the record", 1, 0x3, kSamples, kSamples + 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counting anew for each case ties the added line to this read, not to an earlier one.
    const size_t lines = Count("hold no samples.");
    EXPECT_EQ(read(c.records, c.mask, c.start_sample, c.samples), 0);
    EXPECT_EQ(Count("hold no samples."), lines + 1) << DeviceLog();
  }
  EXPECT_EQ(a, kept);
  EXPECT_EQ(b, kept);
}

class VirtualRefusals : public TransportTest {
protected:
  void TearDown() override {
    // Still null if the test ended before creating its control unit.
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    TransportTest::TearDown();
  }
  void* m_cu = nullptr;
};

TEST_F(VirtualRefusals, NothingAcquiredAfterARefusedSetup) {
  // Written before the search, which then counts one device although no board was placed.
  WriteFile("virtual_krv_device.txt", "");
  m_cu = CreateZYNControlUnit();
  ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  EXPECT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 4, 0), 0);
  // After a refused set-up there are no records to wait for, and that must not pass for all of
  // them being acquired.
  EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 0);
}

} // namespace
