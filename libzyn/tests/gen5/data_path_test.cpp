// The data path of the Gen5/6 bases against the simulated processor's
// acquisition model: geometry and trigger registers, single-record page
// readout, multi-record GetData through the exported functions, dumps and
// streaming, over the fake PCIe driver and the fake USB 2.0 bus.
#include "DataPathStandIn.h"

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <cstring>
#include <vector>

namespace zyntest {
namespace {

using namespace profiles;

// Set by a test before Find(), because the device hook reads it at the moment it constructs the
// Gen5 device; changing it later has no effect on a device that exists. It sits at namespace scope
// since the hook lambda captures nothing.
bool g_gen5_counts = false; // the Gen5 stand-in takes the record reader's limits

class Gen5DataTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    // The flag outlives a single test, so it is put back here; otherwise the multi-record tests
    // would hand their setting on to whichever test runs next.
    g_gen5_counts = false;
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (transport == nullptr)
        return nullptr;
      if (product_id == Gen5Data::kProductId)
        return new Gen5Data(transport, g_gen5_counts);
      if (product_id == Gen6Data::kProductId)
        return new Gen6Data(transport);
      return nullptr;
    });
  }
  // Places the board with its acquisition model wired to the data path.
  Gen5Processor& Board(BoardProfile profile) {
    // Works on the by-value copy, so the caller's profile stays as it was.
    profile.dma_engine = 0; // the classic engine of these boards
    Gen5Processor& p = Place(profile);
    p.UseBank(rb_classic);
    FeedDataPath(p);
    return p;
  }
  // Checks with EXPECT rather than ASSERT, as a fatal assertion needs a function returning void.
  // If Find() does not report one device, the test goes on to Device<Model>() with the error lines
  // already logged.
  template <class Model>
  Model& Open(const BoardProfile& profile) {
    Board(profile);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<Model>();
  }
  // Reads the simulated processor's register directly instead of asking the device object, so a
  // check sees what reached the board and not what the library remembers. The lookup result is not
  // examined, so the name has to exist in the classic bank.
  uint32_t Reg(const char* name) {
    uint32_t address = 0;
    zyn::gen5::FindRegister(rb_classic, name, &address);
    return m_processor->Register(address);
  }
  // Cast to unsigned so that results compare with the error code constants without a
  // signed/unsigned mismatch.
  unsigned Last() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }

public:
  using Gen5DeviceTest::m_driver;
  using Gen5DeviceTest::m_node;
  using Gen5DeviceTest::m_processor;
};

// ---- Geometry ----

TEST_F(Gen5DataTest, GeometryReachesTheRegistersAndRefusesWhatDoesNotFit) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  // After open: N = 32, C = 512 cycles (D = 256 DRAM words), 4096 words.
  EXPECT_EQ(Reg("N_OF_BITS_ADDR"), 31u);
  // Widths and cycle counts are stored less one: 32 bits as 31, 512 cycles as 511. The checks
  // below rely on the same rule.
  EXPECT_EQ(Reg("WORDS_PER_PAGE_ADDR"), 511u);
  EXPECT_EQ(d.DramWordsPerPage(), 256u);
  // Two words go into a cycle here, so a page of 512 cycles holds 1024 words and the buffer of
  // 4096 words is 4 pages.
  EXPECT_EQ(d.GetBufferSizePages(), 4);

  struct Case {
    const char* what;
    int (*call)(Gen5Data&);
    int result;
  };
  // Each entry is expected to be refused with the geometry unchanged, so the order does not
  // matter. For the page limit: 512 cycles take 256 DRAM words, so 16384 cycles would take 8192,
  // just above 8190.
  const Case cases[] = {
      {"nof bits 0", [](Gen5Data& g) { return g.SetNofBits(0); }, 0},
      {"nof bits 129", [](Gen5Data& g) { return g.SetNofBits(129); }, 0},
      {"sample width 33", [](Gen5Data& g) { return g.SetSampleWidth(33); }, 0},
      {"sample width 2 of 32 bits", [](Gen5Data& g) { return g.SetSampleWidth(2); }, 0},
      {"words per page not a multiple of G", [](Gen5Data& g) { return g.SetWordsPerPage(255); }, 0},
      {"page above 8190 DRAM words", [](Gen5Data& g) { return g.SetBitstuffCyclesPerPage(16384); }, 0},
      {"pre-trigger above 0x3FFFFFFF", [](Gen5Data& g) { return g.SetPreTrigWords(0x40000000); }, 0},
      {"buffer pages 0", [](Gen5Data& g) { return g.SetBufferSizePages(0); }, 0},
      {"samples for 0 records", [](Gen5Data& g) {
         // Adding the output to the return value checks both with one number: the sum is 0 when
         // the call reports failure and has also replaced the 99 with 0.
         unsigned s = 99;
         return g.GetMaxNofSamplesFromNofRecords(0, &s) + int(s);
       }, 0},
      // E - 2R below 0 would wrap to a huge record length.
      {"samples for too many records", [](Gen5Data& g) {
         // Two words per record make 2R = 0x1200000 here, more than the 0x1000000 words a 24-bit
         // address can reach, so the difference is negative.
         unsigned s = 99;
         return g.GetMaxNofSamplesFromNofRecords(0x900000, &s) + int(s);
       }, 0},
      {"records for 0 samples", [](Gen5Data& g) {
         unsigned r = 99;
         return g.GetMaxNofRecordsFromNofSamples(0, &r) + int(r);
       }, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.call(d), c.result) << c.what;
  EXPECT_EQ(Reg("N_OF_BITS_ADDR"), 31u) << "refused widths write nothing";

  EXPECT_EQ(d.SetWordsPerPage(256), 1); // C = 128
  EXPECT_EQ(Reg("WORDS_PER_PAGE_ADDR"), 127u);
  // The pre-trigger is rounded up to whole cycles of two words: 5 words become 3 cycles, written
  // as 3 without the usual minus one, and read back as 6 words.
  EXPECT_EQ(d.SetPreTrigWords(5), 1);
  EXPECT_EQ(Reg("PRE_TRIG_WORDS_ADDR"), 3u);
  EXPECT_EQ(d.PretrigWords(), 6u);
  // The buffer is compared with the rounded 6 words, not the 5 asked for; a length of 6 would
  // leave no word after the trigger.
  EXPECT_EQ(d.SetBufferSizeWords(6), 0) << "buffer no longer than the pre-trigger";
  // Of the 100 words, 6 lie before the trigger and 94 after it, which gives ceil(97 / 2) - 1 = 49
  // - 1 = 48 in the register.
  EXPECT_EQ(d.SetBufferSizeWords(100), 1);
  // ceil((94 + 3) / 2) - 1
  EXPECT_EQ(Reg("WORDS_AFTER_TRIG_ADDR"), 48u);
  unsigned records = 0;
  EXPECT_EQ(d.GetMaxNofRecordsFromNofSamples(1000, &records), 1);
  EXPECT_GT(records, 0u);
  // The upper end of the accepted range, next to the 129 refused above.
  EXPECT_EQ(d.SetNofBits(128), 1);
  EXPECT_EQ(Reg("N_OF_BITS_ADDR"), 127u);
}

TEST_F(Gen5DataTest, UnsetGeometryFailsInsteadOfDividingByZero) {
  // The conversions between samples, words, cycles and pages use these widths as divisors, so each
  // call has to notice a zero width and return 0 before it calculates.
  Gen5Data bare(nullptr); // as after a failed open: every width 0
  unsigned value = 7;
  EXPECT_EQ(bare.SetWordsPerPage(64), 0);
  EXPECT_EQ(bare.SetBufferSize(100), 0);
  EXPECT_EQ(bare.SetPreTrigSamples(10), 0);
  EXPECT_EQ(bare.SetPreTrigWords(10), 0);
  EXPECT_EQ(bare.SetWordsAfterTrig(10), 0);
  EXPECT_EQ(bare.GetBufferSizePages(), 0);
  EXPECT_EQ(bare.GetMaxNofSamplesFromNofRecords(2, &value), 0);
  EXPECT_EQ(bare.GetMaxNofRecordsFromNofSamples(2, &value), 0);
  EXPECT_EQ(bare.SetLvlTrigLevel(0), 0);
  EXPECT_EQ(bare.SetTriggerDelay(8), 0);
  EXPECT_EQ(bare.MultiRecordSetup(2, 100), 0);
  EXPECT_EQ(bare.GetDataMultiRecordSetup(2, 100), 0);
  EXPECT_EQ(bare.CollectDataNextPage(), 0);
  EXPECT_EQ(bare.MultiRecordGetRecordInternal(0, 0, 1, 1, &value), 0);
  // Room for the four DRAM words 0 to 3 at 16 bytes each, so the refusal cannot be put down to a
  // short buffer.
  unsigned char out[64];
  EXPECT_EQ(bare.MemoryDump(0, 3, out, &value, 0), 0);
}

TEST_F(Gen5DataTest, PostTriggerAndDelayLengthsThatWouldWrapAreRefused) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  // A non-zero trigger delay depends on the board revision; an older one such as 1562 refuses it,
  // as a later test checks.
  d.SetComRevision(20000);
  // 16 samples are 16 words at this width, and two words per cycle make the 8 cycles in the
  // register.
  EXPECT_EQ(d.SetTriggerDelay(16), 1);
  EXPECT_EQ(Reg("TRIGGER_HOLD_OFF_ADDR"), 8u);
  // With a delay, q - 2 - 1 would write 0xFFFFFFFF or 0xFFFFFFFE.
  const uint32_t before = Reg("WORDS_AFTER_TRIG_ADDR");
  // Here q is the rounded-up cycle count: ceil(3 / 2) = 2 for 0 words and ceil(4 / 2) = 2 for 1
  // word. Both lengths would therefore come to -1, and the register has to keep its earlier value.
  EXPECT_EQ(d.SetWordsAfterTrig(0), 0);
  EXPECT_EQ(d.SetWordsAfterTrig(1), 0);
  EXPECT_EQ(Reg("WORDS_AFTER_TRIG_ADDR"), before);
  EXPECT_EQ(d.SetWordsAfterTrig(8), 1); // ceil(11 / 2) - 2 - 1
  EXPECT_EQ(Reg("WORDS_AFTER_TRIG_ADDR"), 3u);
  // Above 0x3FFFFFFF words the signed division went negative.
  EXPECT_EQ(d.SetTriggerDelay(0x80000000u), 0);
  EXPECT_EQ(Reg("TRIGGER_HOLD_OFF_ADDR"), 8u);
  // A pre-trigger clears the delay; a delay clears the pre-trigger.
  EXPECT_EQ(d.SetPreTrigWords(10), 1);
  EXPECT_EQ(Reg("TRIGGER_HOLD_OFF_ADDR"), 0u);
  EXPECT_EQ(d.DelayWords(), 0u);
  EXPECT_EQ(d.SetBufferSizeWords(200), 1);
  // While the pre-trigger of 10 stands, 190 of the 200 words follow the trigger. Clearing it
  // returns those 10, so the post-trigger length has to be worked out again and not merely kept.
  EXPECT_EQ(d.SetTriggerDelay(4), 1);
  EXPECT_EQ(Reg("PRE_TRIG_WORDS_ADDR"), 0u);
  EXPECT_EQ(d.WordsAfterTrig(), 200u); // the whole buffer post-trigger
  EXPECT_EQ(Reg("WORDS_AFTER_TRIG_ADDR"), 99u); // ceil(203 / 2) - 2 - 1
}

// ---- Trigger ----

TEST_F(Gen5DataTest, TriggerModesWriteTheirBitsAndRefuseMissingHardware) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  struct Case {
    int mode;
    int result;
    uint32_t setup_bits; // TRIG_SETUP bits 1-3, 19-22 after the call
  };
  // The rows build on each other and must stay in this order, since each expects the bits left by
  // the row before. Mode 4 ends with bits 1, 19 and 22 set, and the four refused modes after it
  // have to leave exactly that value.
  const Case cases[] = {
      {2, 1, 0x00400006}, {1, 1, 0x00400002}, // bit 22 stays once mode 2 set it
      {3, 1, 0x0040000A}, {4, 1, 0x00480002}, {0, 0, 0x00480002},
      {9, 0, 0x00480002}, {7, 0, 0x00480002}, {8, 0, 0x00480002},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.SetTriggerMode(c.mode), c.result) << c.mode;
    EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x007C000E, c.setup_bits) << c.mode;
  }
  EXPECT_EQ(d.GetTriggerMode(), 4) << "refused modes leave the stored mode";
  // One message of each kind per refused mode (0, 9, 7 and 8); an accepted mode adds none.
  EXPECT_EQ(Count("Function not supported by device.\n"), 4u);
  EXPECT_EQ(Count("Failed to set trigger mode"), 4u);
}

TEST_F(Gen5DataTest, LevelTriggerInOffsetBinaryWithClampedPreLevel) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  d.SetComRevision(2000);
  ASSERT_EQ(d.SetNofBits(24), 1);
  // Two 12-bit samples share a 24-bit word, so levels and masks for the second sample sit 12 bits
  // higher.
  ASSERT_EQ(d.SetSampleWidth(12), 1); // SPW = 2
  // A signed 12-bit sample ranges from -2048 to 2047, so 2048 is the first value that does not
  // fit.
  EXPECT_EQ(d.SetLvlTrigLevel(2048), 0);
  EXPECT_EQ(d.SetLvlTrigEdge(1), 1);
  EXPECT_EQ(d.SetLvlTrigLevel(-2048), 1);
  // Offset binary adds 2048 to the level, so the lowest level, -2048, becomes 0 in both sample
  // positions.
  EXPECT_EQ(Reg("TRIG_LEVEL1_ADDR"), 0u);
  EXPECT_EQ(Reg("TRIG_LEVEL2_ADDR"), 0u);
  EXPECT_EQ(Reg("TRIG_MASK2_ADDR"), 0xFFFu << 12);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x60, 0x60u); // two samples per word, G > 1
  // The reset value is the distance between the level and the pre-level. With 11, a level of -2045
  // would put the pre-level at -2056, below the 12-bit range, which brings the clamp into play.
  ASSERT_EQ(d.SetTrigLevelResetValue(11), 1);
  ASSERT_EQ(d.SetLvlTrigLevel(-2045), 1);
  // -2045 - 11 clamps to -2047: offset binary 1.
  EXPECT_EQ(Reg("TRIG_PRE_LEVEL1_ADDR"), 1u);
  EXPECT_EQ(Reg("TRIG_PRE_LEVEL2_ADDR"), 1u << 12);
  // With one sample per word the two level registers change roles: the first is filled with ones
  // and the second takes the level with its sign bit, bit 23, inverted. The sign extension above
  // bit 23 is kept, so -5 gives 0xFF7FFFFB.
  ASSERT_EQ(d.SetSampleWidth(24), 1); // SPW = 1
  EXPECT_EQ(d.SetLvlTrigLevel(-5), 1);
  EXPECT_EQ(Reg("TRIG_LEVEL1_ADDR"), 0xFFFFFFFFu);
  EXPECT_EQ(Reg("TRIG_LEVEL2_ADDR"), uint32_t(-5) ^ 0x800000u);
}

TEST_F(Gen5DataTest, TriggerPortTimerAndRevisionChecks) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  d.SetComRevision(1562);
  // Empties the log so that the check for no register writes covers the next call alone.
  m_processor->ClearLog();
  // On a revision without the delay, asking for 0 asks for nothing, so it succeeds without
  // touching the register; the non-zero request that follows is the one refused.
  EXPECT_EQ(d.SetTriggerDelay(0), 1);
  EXPECT_TRUE(m_processor->RegisterWrites().empty());
  EXPECT_EQ(d.SetTriggerDelay(10), 0);
  EXPECT_EQ(Count("Function not supported by device revision.\n"), 1u);
  d.SetComRevision(20000);
  // p = 14.4 ns on type 318: ceil(4000 / 14.4) - 1 = 277 exceeds 255.
  EXPECT_EQ(d.SetConfigurationTrig(0, 4000, 0), 0);
  // ceil(1000 / 14.4) - 1 = 70 - 1 = 69, which fits the 8-bit field at bits 8 to 15.
  EXPECT_EQ(d.SetConfigurationTrig(0x10, 1000, 1), 1);
  EXPECT_EQ((Reg("TRIG_CONTROL_ADDR") >> 8) & 0xFF, 69u);
  EXPECT_EQ(Reg("TRIG_CONTROL_ADDR") & 0x90, 0x90u);
  m_processor->ClearLog();
  // Success is not 1 here: the result 3 equals the number of register writes made, so a caller
  // should test for non-zero.
  EXPECT_EQ(d.ResetTrigTimer(1), 3);
  EXPECT_EQ(m_processor->RegisterWrites().size(), 3u);
  EXPECT_EQ(d.ResetTrigTimer(0), 2);
  EXPECT_EQ(d.TrigoutEnable(2), 0);
  // Starts at 9 so that the 0 read back later must have been written by the call.
  unsigned edge = 9;
  EXPECT_EQ(d.GetExternTrigEdge(nullptr), 0);
  EXPECT_EQ(d.SetExternTrigEdge(0), 1);
  EXPECT_EQ(d.GetExternTrigEdge(&edge), 1);
  EXPECT_EQ(edge, 0u);
  EXPECT_EQ(d.GetLvlTrigEdge(), 0);
  // The software trigger's pulse and the internal trigger's pause run on the clock.
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(d.SWTrig(), 1);
  EXPECT_EQ(d.SetInternalTriggerPeriod(1000), 1);
  EXPECT_EQ(Reg("INTERNAL_TRIG_PERIOD_ADDR"), 1000u);
  // The two pauses together take at least 10 ms of the test clock, given here in nanoseconds.
  EXPECT_GE(m_clock->NowNs() - before, 10000000u);
  // Arming needs a set-up after the last geometry change.
  EXPECT_EQ(d.ArmTrigger(), 0);
  EXPECT_EQ(Count("Arm has been invalidated by changing settings after setup.\n"), 1u);
}

// ---- Single-record readout ----

struct SingleCase {
  const char* what;
  // At the ratio of 512 cycles to 256 DRAM words, 40 cycles make a page of 20 words.
  unsigned cycles_per_page;
  unsigned pretrig_words;
  // Applied only when non-zero; no case combines it with a pre-trigger, since the two clear each
  // other.
  unsigned delay_samples;
  // The trigger page, cycle and flags go to the simulated processor and set where in the ring the
  // trigger falls; the library has to find the record from them.
  uint32_t trigger_page;
  uint32_t trigger_cycle;
  uint32_t flags;
};

TEST_F(Gen5DataTest, SingleRecordPagesFollowTheBoardsRing) {
  // Two rows aim at the end of the 0x1000000-word ring. Page 65535 of 256 words starts at 0xFFFF00
  // and is the last one, so the data after it continues at address 0. Page 838858 of 20 words
  // starts at 0xFFFFC8, 56 words before the end, where a full cache window no longer fits above
  // the start address.
  const SingleCase cases[] = {
      {"mid memory", 512, 0, 0, 3, 5, 0},
      {"pre-trigger into the page before", 512, 40, 0, 3, 5, 0},
      {"trigger delay", 512, 0, 30, 3, 5, 0},
      {"sub-word position", 512, 0, 0, 3, 5, 2},
      {"last page, post-trigger at the ring start", 512, 0, 0, 65535, 100, 0},
      {"window moved down to end at 0xFFFFFF", 40, 0, 0, 838858, 0, 0},
  };
  auto& d = Open<Gen5Data>(Gen5Pcie());
  d.SetComRevision(20000);
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(d.SetBitstuffCyclesPerPage(c.cycles_per_page), 1);
    // The cases share one device, so the previous delay is cleared before the new pre-trigger is
    // set; the case's own delay follows last, after the buffer size.
    ASSERT_EQ(d.SetTriggerDelay(0), 1);
    ASSERT_EQ(d.SetPreTrigWords(c.pretrig_words), 1);
    // At two words per cycle, 4 * cycles_per_page words are two whole pages after the trigger, as
    // many as the loop below reads.
    ASSERT_EQ(d.SetBufferSizeWords(c.pretrig_words + 4 * c.cycles_per_page), 1);
    if (c.delay_samples) {
      ASSERT_EQ(d.SetTriggerDelay(c.delay_samples), 1);
    }
    // The position must be in place before SWTrig, as the simulated board acquires when the
    // trigger arrives.
    m_processor->trigger_page = c.trigger_page;
    m_processor->trigger_cycle = c.trigger_cycle;
    m_processor->trigger_flags = c.flags;
    d.Arm();
    ASSERT_EQ(d.SWTrig(), 1);
    const unsigned page_samples = d.WordsPerPage();
    for (unsigned page = 0; page < 2; ++page) {
      ASSERT_EQ(d.CollectDataNextPage(), 1) << ErrorLines();
      for (unsigned i = 0; i < page_samples; ++i) {
        // The expected ramp starts at sample_base in every case, whatever the trigger position,
        // pre-trigger or delay. A wrong start address, cycle offset or ring wrap therefore appears
        // as a shifted value at the first sample affected.
        const uint32_t want = m_processor->sample_base + page * page_samples + i;
        ASSERT_EQ(d.Page(0)[i], want) << "page " << page << " sample " << i;
        ASSERT_EQ(d.Page(1)[i], want + kChannelStep);
      }
    }
    // Bits 1 and 3 of the flags stand for channel 2, so the row with flags 2 reports channel 2 and
    // the others channel 1.
    EXPECT_EQ(d.GetTriggedCh(), c.flags & 0xA ? 2 : 1);
    EXPECT_EQ(d.GetTrigTimeCycles(), m_processor->trigger_time);
  }
}

TEST_F(Gen5DataTest, CachedPagesSendNoCommandAndFetchFaultsEmptyTheCache) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  d.SetComRevision(20000);
  // Eight pages of 256 DRAM words are 2048 words, so the whole buffer fits the 8192-word cache
  // window and one fetch can serve several pages.
  ASSERT_EQ(d.SetBufferSizeWords(8 * 1024), 1);
  m_processor->trigger_cycle = 0;
  d.Arm();
  ASSERT_EQ(d.SWTrig(), 1);
  ASSERT_EQ(d.CollectDataNextPage(), 1);
  // Command 6 is the DRAM read command, so its count is the number of fetches sent to the board.
  const size_t fetches = m_processor->CountOf(6);
  EXPECT_EQ(fetches, 1u);
  ASSERT_EQ(d.CollectDataNextPage(), 1);
  EXPECT_EQ(m_processor->CountOf(6), fetches) << "the next page lies in the window";
  EXPECT_EQ(d.Page(0)[0], m_processor->sample_base + d.WordsPerPage());

  // A fetch failing at each of its steps records its own code and empties the cache.
  struct Fault {
    const char* what;
    unsigned code;
    // Each arm is paired with a clear that undoes it completely; otherwise the recovery read at
    // the end of the loop would fail as well.
    void (*arm)(Gen5DataTest&);
    void (*clear)(Gen5DataTest&);
  };
  const Fault faults[] = {
      {"receive start", ERROR_CODE_COLLECT_DP_FAILED_RDI,
       [](Gen5DataTest& t) { t.m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_REQUEST_DMA); },
       [](Gen5DataTest& t) { t.m_driver->ClearFailures(); }},
      {"read command", ERROR_CODE_COLLECT_DP_FAILED_SPC,
       [](Gen5DataTest& t) { t.m_processor->faults.failing_command = 6; },
       [](Gen5DataTest& t) { t.m_processor->faults.failing_command = -1; }},
      {"receive that never completes", ERROR_CODE_COLLECT_DP_FAILED_RDF,
       [](Gen5DataTest& t) { t.m_node->auto_complete = false; },
       [](Gen5DataTest& t) { t.m_node->auto_complete = true; }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    // The previous round ended with this very range in the cache. Without emptying it, the read
    // would be a cache hit and the injected fault would never be reached.
    d.InvalidateCache();
    f.arm(*this);
    EXPECT_EQ(d.CollectDataPage(0x100, 0x1FF), 0);
    EXPECT_EQ(Last(), f.code);
    // 0xFFFFFFFF marks an empty cache. If the old range stayed valid after a failed fetch, the
    // next request for it would return data that never arrived.
    EXPECT_EQ(d.CacheFirst(), 0xFFFFFFFFu);
    f.clear(*this);
    d.InvalidateCache();
    ASSERT_EQ(d.CollectDataPage(0x100, 0x1FF), 1) << "recovers";
  }
}

TEST_F(Gen5DataTest, WindowsCoverTheRequestWithinOneTransfer) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  ASSERT_EQ(d.SetBufferSizeWords(8 * 1024), 1);
  // The whole transfer is 8192 words: one word more cannot be fetched.
  EXPECT_EQ(d.CollectDataPage(0, 8192), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_COLLECT_DP_BAD_PAGESIZE));
  // Only 20 words long, so the size is fine and the refusal comes from the end address alone,
  // though with the same error code.
  EXPECT_EQ(d.CollectDataPage(0xFFFFF0, 0x1000003), 0) << "past the 24-bit address space";
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_COLLECT_DP_BAD_PAGESIZE));
  ASSERT_EQ(d.CollectDataPage(0x1000, 0x1000 + 8191), 1);
  EXPECT_EQ(d.CacheLast(), 0x1000u + 8191);
  // Memory shadow: the window is the shadow, one word less than its end.
  std::vector<uint8_t> shadow(1u << 20);
  std::memcpy(shadow.data() + 16 * 5, "\x11\x22\x33\x44", 4);
  ASSERT_EQ(d.MemoryShadow(shadow.data(), unsigned(shadow.size())), 1);
  const size_t fetches = m_processor->CountOf(6);
  EXPECT_EQ(d.CollectDataPage(0, 65536), 0) << "a request the shadow cannot hold";
  // The first accepted request fixes the address at which the shadow begins: here 100, so it
  // covers 100 to 65635. Later requests must lie inside that window, which is why 99 fails below
  // although it is a single word.
  ASSERT_EQ(d.CollectDataPage(100, 200), 1);
  EXPECT_EQ(d.CacheLast(), 100u + 65535);
  // 105 + 65530 = 65635, the last word the shadow holds.
  ASSERT_EQ(d.CollectDataPage(105, 105 + 65530), 1);
  EXPECT_EQ(d.CollectDataPage(105, 100 + 65536), 0) << "one word past the shadow";
  EXPECT_EQ(d.CollectDataPage(99, 99), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_COLLECT_MEMORY_SHADOW_FAILED));
  EXPECT_EQ(m_processor->CountOf(6), fetches);
  // Detaches the shadow before the local vector is destroyed, because the device lives on after
  // this function and would keep a pointer to freed memory.
  d.MemoryShadow(nullptr, 0);
}

// ---- Multi-record through the exported functions ----

struct MultiTransport {
  const char* what;
  // Held as a function, so the profile is built when the test runs and not when the suite is
  // registered.
  BoardProfile (*profile)();
};

class Gen5MultiRecordTest : public Gen5DataTest, public ::testing::WithParamInterface<MultiTransport> {};

// Record 1 starts on its slot's last page, record 2 on its second: both wrap.
uint32_t LastPageFirst(uint32_t n, uint32_t pages) { return n == 1 ? pages - 1 : n == 2 ? 1 : n % pages; }

TEST_P(Gen5MultiRecordTest, RecordsHeadersAndTimeStampsAsTheBoardWroteThem) {
  // Has to come before Find(), which constructs the device with this flag.
  g_gen5_counts = true;
  Board(GetParam().profile());
  ASSERT_EQ(Find(), 1) << ErrorLines();
  auto& d = Device<Gen5Data>();
  // Makes the records begin at different pages of their slots, so a reader that assumes page 0
  // fails on records 1 and 2.
  m_processor->record_first_page = LastPageFirst;
  constexpr unsigned kRecords = 4, kSamples = 3000;
  void* cu = m_cu;
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, kRecords, kSamples), 1) << ErrorLines();
  // The record slot holds this many pages of 256 DRAM words plus two header words; the registers
  // below receive the page count less one and the data words without the header.
  const unsigned ppr = d.PagesPerRecordNow();
  EXPECT_EQ(Reg("MULTIRECORD_RECS_ADDR"), kRecords);
  EXPECT_EQ(Reg("MULTIRECORD_EN_ADDR"), 1u);
  EXPECT_EQ(Reg("MAX_PAGES_ADDR"), ppr - 1);
  EXPECT_EQ(Reg("MULTIRECORD_DPR_ADDR"), ppr * 256);
  EXPECT_EQ(ZYN_GetRecordSize(cu, 1), int(kSamples));

  ArmAndTriggerAll(kRecords);

  std::vector<uint32_t> a(kRecords * kSamples), b(kRecords * kSamples);
  void* buffers[2] = {a.data(), b.data()};
  std::vector<uint8_t> headers(32 * kRecords);
  std::vector<uint64_t> stamps(kRecords);
  // 7 + 2900 = 2907 stays within the 3000 samples of a record, while a start that is not 0 shifts
  // the data against the page boundaries.
  constexpr unsigned kStart = 7, kCount = 2900;
  ASSERT_EQ(ZYN_GetDataWHTS(cu, 1, buffers, headers.data(), stamps.data(), kRecords * kCount, 4, 0, kRecords, 3, kStart,
                            kCount, 0),
            1)
      << ErrorLines();
  for (unsigned r = 0; r < kRecords; ++r) {
    SCOPED_TRACE(r);
    // The simulated board sets records 0x100000 apart in value, so a sample taken from the wrong
    // record is told from one taken at the wrong offset. In the output the records are packed
    // kCount samples apart, not kSamples.
    const uint32_t base = m_processor->sample_base + r * 0x100000u + kStart;
    for (unsigned i = 0; i < kCount; ++i) {
      ASSERT_EQ(a[r * kCount + i], base + i) << i;
      ASSERT_EQ(b[r * kCount + i], base + i + kChannelStep) << i;
    }
    uint32_t h[8];
    std::memcpy(h, headers.data() + 32 * r, 32);
    EXPECT_EQ(h[1], LastPageFirst(r, ppr));
    EXPECT_EQ(h[3], 0x33330000u + r);
    const uint64_t time = m_processor->trigger_time + r * 1000;
    EXPECT_EQ(stamps[r], 4 * time + 1);
  }
  // Whole records: each starts at a different page and cycle of its slot.
  ASSERT_EQ(ZYN_GetData(cu, 1, buffers, kRecords * kSamples, 4, 0, kRecords, 3, 0, kSamples, 0), 1) << ErrorLines();
  for (unsigned r = 0; r < kRecords; ++r)
    for (unsigned i = 0; i < kSamples; ++i)
      ASSERT_EQ(a[r * kSamples + i], m_processor->sample_base + r * 0x100000u + i) << r << " " << i;
  // Reading one record page by page runs out after its pages.
  unsigned got = 0;
  // The first call takes all pages of record 2; the second continues the same record, with 0 as
  // its third argument, and finds no page left.
  EXPECT_EQ(d.MultiRecordGetRecordInternal(2, 0, 1, ppr, &got), 1);
  EXPECT_EQ(d.MultiRecordGetRecordInternal(2, 0, 0, 1, &got), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_MRGRI_PAGECOUNT_OUT_OF_RANGE));
  // Records past the set-up were never acquired.
  EXPECT_EQ(ZYN_GetData(cu, 1, buffers, kCount, 4, kRecords - 1, 2, 3, 0, 10, 0), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_GETDATA_FAILED_VERIFY_TRIGGERED_RECORD_STATUS));

  unsigned bytes = 0;
  // Two records, each with its data words and two header words, at 16 bytes per word.
  std::vector<uint8_t> dump(size_t(2) * (ppr * 256 + 2) * 16);
  ASSERT_EQ(ZYN_MemoryDumpRecords(cu, 1, 1, 2, dump.data(), &bytes, 0), 1) << ErrorLines();
  EXPECT_EQ(bytes, dump.size()) << "exactly the records asked for";
  uint32_t word = 0;
  // In the raw dump the start page is the first 32-bit word of the header, whereas the header
  // returned by ZYN_GetDataWHTS above carries it in h[1].
  std::memcpy(&word, dump.data(), 4);
  EXPECT_EQ(word, LastPageFirst(1, ppr)) << "record 1's header first";

  EXPECT_EQ(ZYN_DisarmTrigger(cu, 1), 1);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 1, 0u);
  EXPECT_EQ(ZYN_MultiRecordClose(cu, 1), 1);
  EXPECT_EQ(Reg("MULTIRECORD_EN_ADDR"), 0u);
  EXPECT_EQ(ZYN_GetRecordSize(cu, 1), int(kSamples)) << "until a buffer size is set";
  // The unit is deleted inside the test, so the handle is cleared to keep later code from using or
  // deleting it again; d is no longer valid after this line.
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Transports, Gen5MultiRecordTest,
                         ::testing::Values(MultiTransport{"pcie", Gen5Pcie}, MultiTransport{"usb2", Gen5Usb2}),
                         [](const ::testing::TestParamInfo<MultiTransport>& info) { return info.param.what; });

TEST_F(Gen5DataTest, MultiRecordSetUpModesAndLimits) {
  Board(Gen6Pcie());
  ASSERT_EQ(Find(), 1) << ErrorLines();
  auto& gen6 = Device<Gen6Data>();
  void* cu = m_cu;
  unsigned info[10] = {2};
  // 13794 and 13795 lie on either side of the first revision that accepts mode 2 on this board.
  gen6.SetComRevision(13794);
  EXPECT_EQ(ZYN_MultiRecordSetupGP(cu, 1, 4, 1000, info), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_MULTIRECORD_AUTO_NOT_SUPPORTED));
  EXPECT_EQ(Reg("MULTIRECORD_EN_ADDR"), 0u) << "refused before anything is written";
  gen6.SetComRevision(13795);
  // The array is input and output at once: entry 0 carries the requested mode in, and the call
  // fills other entries. The mode is therefore set again before the second attempt.
  info[0] = 2;
  ASSERT_EQ(ZYN_MultiRecordSetupGP(cu, 1, 4, 1000, info), 1) << ErrorLines();
  // Size of a record in DRAM words: its pages of 256 words and the two header words.
  EXPECT_EQ(info[2], gen6.PagesPerRecordNow() * 256 + 2);
  EXPECT_EQ(info[4], 4u);
  EXPECT_EQ(info[9], 0x01010101u);
  m_processor->ClearLog();
  // 0x10000 records of 2^20 samples are 2^36 samples, a product that is 0 in 32 bits. The call
  // must still see that the memory is too small, and do so before any register is written.
  EXPECT_EQ(ZYN_MultiRecordSetup(cu, 1, 0x10000, 1u << 20), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_MULTIRECORD_NOT_ENOUGH_MEMORY));
  EXPECT_TRUE(m_processor->RegisterWrites().empty());
  EXPECT_EQ(ZYN_GetDataMultiRecordSetup(cu, 1, 4, 1000), 1);
  // A transfer of 1536 bytes: the cache keeps its size, yet the set-up info goes.
  EXPECT_EQ(ZYN_SetTransferBuffers(cu, 1, 8, 1536), 1);
  // Entry 9 was 0x01010101 after the successful set-up; 0 means the information no longer holds,
  // so the record dump below is refused.
  EXPECT_EQ(gen6.MultiRecordInfo()[9], 0u);
  EXPECT_EQ(gen6.CacheFirst(), 0xFFFFFFFFu);
  EXPECT_EQ(gen6.GetPtrStream(), nullptr);
  unsigned bytes = 5;
  uint8_t out[64];
  EXPECT_EQ(ZYN_MemoryDumpRecords(cu, 1, 0, 1, out, &bytes, 0), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_MEMORY_DUMP_RECORDS_MRINFO_NOT_VALID));
  EXPECT_EQ(ZYN_SetTransferBuffers(cu, 1, 8, 1000), 0);
  EXPECT_EQ(Count("The buffer size must be a multiple of 512.\n"), 1u);
  // A transfer holding one page leaves no page budget for a record.
  ASSERT_EQ(ZYN_SetTransferBuffers(cu, 1, 4, 4096), 1);
  // The set-up itself still succeeds. The limit shows when pages of a record are read, and the
  // count then comes back as 0 instead of the 9 put in.
  EXPECT_EQ(ZYN_MultiRecordSetup(cu, 1, 2, 200), 1);
  unsigned got = 9;
  EXPECT_EQ(gen6.MultiRecordGetRecordInternal(0, 0, 1, 1, &got), 0);
  EXPECT_EQ(got, 0u);

  auto& gen5 = gen6; // the Gen5 refusal of extended modes
  (void)gen5;
}

TEST_F(Gen5DataTest, GetDataRefusesBeforeWritingAnything) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  void* cu = m_cu;
  // The Gen6 device accepts mode 2 from a certain revision on; the Gen5 device refuses it as an
  // unsupported mode.
  unsigned info[10] = {2};
  EXPECT_EQ(ZYN_MultiRecordSetupGP(cu, 1, 2, 500, info), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_MULTIRECORD_ACQUISITION_MODE_NOT_SUPPORTED));
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 2, 500), 1);
  ASSERT_EQ(ZYN_ArmTrigger(cu, 1), 1);
  m_processor->acquire_limit = 1; // the second record is never acquired
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  // A fill value that the refused reads must leave alone. The buffers are not refilled between the
  // cases, so any early write by one of them stays visible.
  std::vector<uint32_t> a(1000, 0xAAAAAAAA), b(1000, 0xAAAAAAAA);
  void* buffers[2] = {a.data(), b.data()};
  EXPECT_EQ(ZYN_GetData(cu, 1, buffers, 1000, 4, 0, 2, 3, 0, 100, 0), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_GETDATA_FAILED_VERIFY_TRIGGERED_RECORD_STATUS));
  // Lifting the limit does not complete the old acquisition; the board is armed and triggered
  // again to fill both records.
  m_processor->acquire_limit = 0xFFFFFFFF;
  ASSERT_EQ(ZYN_ArmTrigger(cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  struct Case {
    const char* what;
    int (*call)(void* cu, void** buffers);
    unsigned code;
  };
  // The calls differ from a valid one in a single respect, so each code can be tied to its cause.
  // In the record range case 0xFFFFFFFF + 2 comes to 1 in 32 bits, which a simple upper limit on
  // the wrapped end would let through.
  const Case cases[] = {
      {"buffer smaller than the samples",
       [](void* c, void** bu) { return ZYN_GetData(c, 1, bu, 99, 4, 0, 1, 3, 0, 100, 0); },
       ERROR_CODE_GETDATA_TARGET_BUFFER_SIZE_SPEC_TOO_SMALL},
      {"record range past 32 bits",
       [](void* c, void** bu) { return ZYN_GetData(c, 1, bu, 1000, 4, 0xFFFFFFFF, 2, 3, 0, 100, 0); },
       ERROR_CODE_GETDATA_ENDRECORDNUMBER_TOO_HIGH},
      {"1 byte per sample", [](void* c, void** bu) { return ZYN_GetData(c, 1, bu, 1000, 1, 0, 1, 3, 0, 100, 0); },
       ERROR_CODE_GETDATA_TRANSFER_SETTINGS_BAD},
      {"null buffer of an enabled channel",
       [](void* c, void** bu) {
         // Channel mask 3 asks for both channels, so the second pointer is needed. The 16-bit read
         // at the end uses mask 1 and may leave it null.
         void* one[2] = {bu[0], nullptr};
         return ZYN_GetData(c, 1, one, 1000, 4, 0, 1, 3, 0, 100, 0);
       },
       ERROR_CODE_GETDATA_BUFFERPOINTERS_NULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(cu, buffers), 0);
    EXPECT_EQ(Last(), c.code);
    EXPECT_EQ(a[0], 0xAAAAAAAAu);
  }
  EXPECT_EQ(ZYN_GetData(cu, 1, nullptr, 1000, 4, 0, 1, 3, 0, 100, 0), 0);
  // More channels than the pointer tables hold.
  d.Channels() = 4096;
  std::vector<uint8_t> headers(64);
  EXPECT_EQ(ZYN_GetDataWH(cu, 1, buffers, headers.data(), 1000, 4, 0, 1, 3, 0, 100, 0), 0);
  // Restored before the valid reads below, which depend on the real channel count.
  d.Channels() = 2;
  EXPECT_EQ(a[0], 0xAAAAAAAAu);
  // The first record reads; past its size the call still reads and says 0.
  EXPECT_EQ(ZYN_GetData(cu, 1, buffers, 1000, 4, 0, 1, 3, 0, 100, 0), 1) << ErrorLines();
  EXPECT_EQ(a[0], m_processor->sample_base);
  // 450 + 100 = 550 runs past the 500 samples of the record.
  EXPECT_EQ(ZYN_GetData(cu, 1, buffers, 1000, 4, 0, 1, 3, 450, 100, 0), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_GETDATA_SAMPLE_SETTING_GT_RECORDSIZE));
  // 16-bit output.
  std::vector<uint16_t> s(100);
  void* narrow[2] = {s.data(), nullptr};
  // The expected value is the 32-bit sample cut to its low 16 bits, starting at sample 3 of
  // channel 1.
  EXPECT_EQ(ZYN_GetData(cu, 1, narrow, 100, 2, 0, 1, 1, 3, 100, 0), 1);
  EXPECT_EQ(s[0], uint16_t(m_processor->sample_base + 3));
}

TEST_F(Gen5DataTest, ExternalAndInternalTriggersFillTheRecordsTheStatusReports) {
  Open<Gen5Data>(Gen5Pcie());
  void* cu = m_cu;
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 3, 500), 1);
  ASSERT_EQ(ZYN_SetTriggerMode(cu, 1, 2), 1);
  ASSERT_EQ(ZYN_ArmTrigger(cu, 1), 1);
  EXPECT_EQ(ZYN_GetWaitingForTrigger(cu, 1), 1);
  EXPECT_EQ(ZYN_GetAcquired(cu, 1), 0);
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  EXPECT_EQ(ZYN_GetAcquired(cu, 1), 0) << "the software trigger does not fire an external-trigger set-up";
  m_processor->ExternalTrigger();
  EXPECT_EQ(ZYN_GetAcquired(cu, 1), 1);
  EXPECT_EQ(ZYN_GetAcquiredAll(cu, 1), 0);
  // The mode changes while the board is armed with one record filled; the two internal triggers
  // then fill the other two without a new set-up or arming.
  ASSERT_EQ(ZYN_SetTriggerMode(cu, 1, 4), 1);
  m_processor->InternalTriggers(2);
  EXPECT_EQ(ZYN_GetAcquiredAll(cu, 1), 1);
  EXPECT_EQ(ZYN_GetAcquiredRecords(cu, 1), 3);
  EXPECT_EQ(ZYN_GetWaitingForTrigger(cu, 1), 0);
  std::vector<uint32_t> a(500), b(500);
  void* buffers[2] = {a.data(), b.data()};
  // Reads the third record alone, so its samples begin at index 0 of the buffers although its
  // record number is 2.
  ASSERT_EQ(ZYN_GetData(cu, 1, buffers, 500, 4, 2, 1, 3, 0, 500, 0), 1) << ErrorLines();
  EXPECT_EQ(a[499], m_processor->sample_base + 2 * 0x100000u + 499);
}

TEST_F(Gen5DataTest, AReceiveThatNeverCompletesEndsOnTheClock) {
  auto& d = Open<Gen5Data>(Gen5Usb2());
  ASSERT_EQ(d.CollectDataPage(0x40, 0x7F), 1) << ErrorLines();
  uint32_t first = 0;
  std::memcpy(&first, d.GetPtrStream(), 4);
  // The DRAM model is indexed in 32-bit words, four to each 16-byte DRAM word.
  EXPECT_EQ(first, m_processor->DramWord32(0x40 * 4));
  // The same range is in the cache from the read above and would be returned without asking the
  // board.
  d.InvalidateCache();
  m_processor->withhold_data = true;
  const unsigned asked = m_processor->windows_asked;
  EXPECT_EQ(WhileTimePasses([&] { return d.CollectDataPage(0x40, 0x7F); }), 0);
  // Shows that the request did reach the board before the receive timed out, so the board still
  // owes that data.
  EXPECT_GT(m_processor->windows_asked, asked);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_COLLECT_DP_FAILED_RDF));
  EXPECT_EQ(d.CacheFirst(), 0xFFFFFFFFu);
  // The board still owes that window: the next read waits for it within
  // its own time-out, has the board drop it (its data path restarts) and
  // reads its own window.
  m_processor->withhold_data = false;
  const unsigned before = m_processor->windows_asked;
  EXPECT_EQ(WhileTimePasses([&] { return d.CollectDataPage(0x80, 0xBF); }),
            1)
      << ErrorLines();
  // Exactly one new window: the late data is dealt with without requesting the earlier window
  // again.
  EXPECT_EQ(m_processor->windows_asked, before + 1);
  std::memcpy(&first, d.GetPtrStream(), 4);
  EXPECT_EQ(first, m_processor->DramWord32(0x80 * 4));
  // 25088 bytes are 1568 DRAM words, so the fetch had asked for far more than the 64 words from
  // 0x40 to 0x7F that the caller wanted.
  EXPECT_EQ(Count("CollectDataPage: the board had not sent 25088 bytes an earlier read had asked it for"), 1u)
      << ErrorLines();
  // Owed at the close: the close gives up on it within its bound.
  d.InvalidateCache();
  m_processor->withhold_data = true;
  EXPECT_EQ(WhileTimePasses([&] { return d.CollectDataPage(0x40, 0x7F); }), 0);
  // Deleting the unit waits for the outstanding data, so it too has to run while the test clock
  // advances.
  WhileTimePasses([&] {
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    return 0;
  });
  EXPECT_EQ(Count("Close: 25088 of the 25088 bytes an ended read had asked the board for did not come"), 1u);
}

TEST_F(Gen5DataTest, TransferBuffersSizeThePageCache) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  ASSERT_EQ(d.SetTransferBuffers(4, 0x40000), 1);
  // The cache stops growing at 0x20000 bytes, or 8192 words, even with transfer buffers twice as
  // large; smaller buffers shrink it, as the 0x2000 below shows with 512 words.
  EXPECT_EQ(d.CacheSizeWords(), 0x20000u / 16);
  ASSERT_EQ(d.SetTransferBuffers(4, 0x2000), 1);
  EXPECT_EQ(d.CacheSizeWords(), 0x2000u / 16);
  // Pages that cannot shrink into memory: the older set-up gives up.
  EXPECT_EQ(d.GetDataMultiRecordSetup(0x800000, 100000), 0);
  EXPECT_EQ(d.GetDataMultiRecordSetup(4, 1000), 1);
  EXPECT_EQ(d.GetNofRecords(), 4);
}

// ---- Dumps ----

TEST_F(Gen5DataTest, MemoryDumpReadsChunksAndRefusesBadRanges) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  void* cu = m_cu;
  std::vector<uint8_t> out(16 * 304);
  unsigned bytes = 0;
  // 304 words in chunks of 64 words (1024 bytes): four chunks and the rest.
  ASSERT_EQ(ZYN_MemoryDump(cu, 1, 0x200, 0x200 + 303, out.data(), &bytes, 1024), 1) << ErrorLines();
  EXPECT_EQ(bytes, 16u * 304);
  // Checks every 37th word, a step that lands in all five reads, including the rest after the last
  // full chunk.
  for (unsigned w = 0; w < 304; w += 37) {
    uint32_t v = 0;
    std::memcpy(&v, out.data() + 16 * w, 4);
    EXPECT_EQ(v, m_processor->DramWord32((0x200 + w) * 4ull));
  }
  // A rest that is not whole TLPs is read in whole ones; the caller gets
  // exactly its 301 words, nothing past them.
  ASSERT_GT(d.GetHWIF()->GetTLPSize(), 16);
  // One extra word filled with 0xEE follows the 301 requested, so an overrun from the rounded-up
  // last read becomes visible.
  std::vector<uint8_t> odd(16 * 301 + 16, 0xEE);
  ASSERT_EQ(ZYN_MemoryDump(cu, 1, 0x203, 0x203 + 300, odd.data(), &bytes, 1024), 1) << ErrorLines();
  EXPECT_EQ(bytes, 16u * 301);
  for (unsigned w = 0; w < 301; ++w) {
    uint32_t v = 0;
    std::memcpy(&v, odd.data() + 16 * w, 4);
    ASSERT_EQ(v, m_processor->DramWord32((0x203 + w) * 4ull)) << w;
  }
  EXPECT_EQ(odd[16 * 301], 0xEE) << "nothing past the range";
  // A result of 1 does not promise data: the 304 words do not fill one chunk at this transfer
  // size, so the call succeeds with a byte count of 0. Callers have to look at the count.
  ASSERT_EQ(ZYN_MemoryDump(cu, 1, 0x200, 0x200 + 303, out.data(), &bytes, 0xFFFFFFFF), 1);
  EXPECT_EQ(bytes, 0u) << "below one chunk of the maximum transfer, and no final read";
  EXPECT_EQ(m_processor->PendingData(), 0u) << "the board was asked for words nobody takes";
  const size_t sent = m_processor->CountOf(6);
  struct Case {
    const char* what;
    unsigned first, last, transfer;
    bool null_buffer;
    unsigned code;
  };
  // A transfer size of 8 bytes is less than one 16-byte DRAM word, so the chunk length comes to 0
  // words and the read could not advance. A code of 0 means that only the return value is checked.
  const Case cases[] = {
      {"last before first", 10, 5, 0, false, ERROR_CODE_MEMORY_DUMP_BAD_ADDRESS_ACCESS},
      {"chunk of 0 words", 0, 5, 8, false, ERROR_CODE_MEMORY_DUMP_BAD_ADDRESS_ACCESS},
      {"null buffer", 0, 5, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(d.MemoryDump(c.first, c.last, c.null_buffer ? nullptr : out.data(), &bytes, c.transfer), 0);
    if (c.code) {
      EXPECT_EQ(Last(), c.code);
    }
  }
  EXPECT_EQ(d.MemoryDump(0, 5, out.data(), nullptr, 0), 0);
  EXPECT_EQ(m_processor->CountOf(6), sent) << "nothing sent";
  // Past the DRAM end: refused before the board is asked for anything.
  EXPECT_EQ(d.MemoryDump(0xFFFFF0, 0x1000010, out.data(), &bytes, 0), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_MEMORY_DUMP_BAD_ADDRESS_ACCESS));
  EXPECT_EQ(m_processor->CountOf(6), sent);
}

// ---- Streaming and transfer buffers ----

TEST_F(Gen5DataTest, StreamingDeliversTransfersWhileEnabled) {
  auto& d = Open<Gen5Data>(Gen5Pcie());
  void* cu = m_cu;
  // Starting and stopping are refused until SetStreamStatus has enabled streaming, and the empty
  // log proves that neither refusal touched the board.
  m_processor->ClearLog();
  EXPECT_EQ(ZYN_StartStreaming(cu, 1), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_START_STREAMING_INVALID));
  EXPECT_EQ(ZYN_StopStreaming(cu, 1), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_STOP_STREAMING_INVALID));
  EXPECT_TRUE(m_processor->RegisterWrites().empty());
  ASSERT_EQ(ZYN_SetStreamStatus(cu, 1, 1), 1);
  EXPECT_EQ(Reg("STREAM_EN_ADDR"), 1u);
  EXPECT_EQ(ZYN_GetSamplesPerPage(cu, 1), int(0x20000 / 4));
  ASSERT_EQ(ZYN_StartStreaming(cu, 1), 1);
  EXPECT_EQ(Reg("MCU2USB_CONF_ADDR"), 1u);
  // The stream is one ramp running through all transfers, with 0x8000 words in each: they start at
  // 0, 32768 and 65536. Checking the first and last word of each reveals a lost, repeated or
  // shortened transfer.
  uint32_t expected = 0;
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(ZYN_CollectDataNextPage(cu, 1), 1) << ErrorLines();
    // Asked for again after each transfer, since the pointer refers to the data of the page
    // collected last.
    const uint32_t* words = static_cast<const uint32_t*>(ZYN_GetPtrStream(cu, 1));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], expected);
    EXPECT_EQ(words[0x20000 / 4 - 1], expected + 0x20000 / 4 - 1);
    expected += 0x20000 / 4;
  }
  EXPECT_EQ(ZYN_GetStreamOverflow(cu, 1), 0);
  m_processor->stream_overflow = true;
  EXPECT_EQ(ZYN_GetStreamOverflow(cu, 1), 1);
  EXPECT_EQ(ZYN_GetStreamStatus(cu, 1), 1);
  EXPECT_EQ(ZYN_StopStreaming(cu, 1), 1);
  EXPECT_EQ(Reg("MCU2USB_CONF_ADDR"), 0u);
  // Stopping also clears bit 0 of the trigger set-up, the same bit that ZYN_DisarmTrigger clears,
  // so the board does not stay armed.
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 1, 0u);
  EXPECT_EQ(Reg("PCIEDMA_CTRL_ADDR") & 2, 0u);
  m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_REQUEST_DMA);
  EXPECT_EQ(d.CollectDataStream(1), 0);
  EXPECT_EQ(Count("ReceiveDataInit failed!\n"), 1u);
  m_driver->ClearFailures();
  EXPECT_EQ(ZYN_SetStreamStatus(cu, 1, 0), 1);
}

// A write of no words is a write of nothing, also with no words to take.
TEST_F(Gen5DataTest, AnEmptyDataEndpointWriteSendsNothing) {
  Open<Gen5Data>(Gen5Pcie());
  EXPECT_EQ(ZYN_WriteToDataEP(m_cu, 1, nullptr, 0), 1) << ErrorLines();
  unsigned word = 0x01020304;
  EXPECT_EQ(ZYN_WriteToDataEP(m_cu, 1, &word, 0), 1) << ErrorLines();
}

TEST_F(Gen5DataTest, DataEndpointAndPeerToPeerBounds) {
  auto& d = Open<Gen5Data>(Gen5Usb2());
  // One word more than the 262144 accepted per call, so the vector really holds the refused length
  // and the limit alone decides.
  std::vector<unsigned> words(262145, 0x01020304);
  EXPECT_EQ(d.WriteToDataEP(nullptr, 4), 0);
  EXPECT_EQ(d.WriteToDataEP(words.data(), 262145), 0);
  EXPECT_EQ(d.WriteToDataEP(words.data(), 0x40000001u), 0) << "count x 4 wraps to 4 in 32 bits";
  // Checked before the valid write, so it covers all three refused calls.
  EXPECT_TRUE(m_usb2->memory_block.empty());
  EXPECT_EQ(d.WriteToDataEP(words.data(), 4), 1);
  EXPECT_EQ(m_usb2->memory_block.size(), 16u);
  // Index 16 is the highest accepted; the calls with 17 below are refused before they use it.
  EXPECT_EQ(d.SetP2pSize(4096, 16), 1);
  EXPECT_EQ(d.GetP2pSize(16), 4096);
  unsigned status = 0;
  EXPECT_EQ(d.SetP2pSize(1, 17), 0);
  EXPECT_EQ(d.GetP2pStatus(&status, 17), 0);
  EXPECT_EQ(d.SendDataDev2Dev(0, 17, 0), 0);
}

} // namespace
} // namespace zyntest
