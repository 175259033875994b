// ZYN721 multi-record acquisition end to end through the exported functions,
// on the fake PCIe driver and the USB fakes, with interleaving off and on:
// the simulated board's packed lanes come back per channel with their
// trigger times, through the test model and through the library's own
// device class after its whole bring-up.
#include "RecordReadContract.h"
#include "Zyn721PatternBoard.h"

#include "ZYNApi.h"

#include <string>

namespace zyntest {
namespace {

using namespace profiles;

int16_t Sign12(uint32_t v) { return int16_t(int32_t(v << 20) >> 20); }

// Sample k of lane L in block b of record r.
uint32_t RecordSample(unsigned r, unsigned lane, unsigned block, unsigned k) {
  return (r << 10 | lane << 8 | (block * 32 + k) * 3) & 0xFFF;
}

struct RecordCase {
  BoardTransport transport;
  char mode;
  bool own_class = false; // the library's device class, not the test model
};

class Zyn721RecordsTest : public Zyn721Test, public ::testing::WithParamInterface<RecordCase> {
protected:
  uint32_t Named(const char* name) { return Reg(name); }
  // Fills every record slot with packed blocks of RecordSample.
  void FillRecords(unsigned records) {
    const uint64_t d = uint64_t(Named("WORDS_PER_PAGE_ADDR") + 1) * (Named("N_OF_BITS_ADDR") + 1) / 128;
    const uint64_t ppr = Named("MAX_PAGES_ADDR") + 1;
    const uint64_t slot = ppr * d + 2, a0 = Named("DRAM_PHYS_START_ADDR");
    const unsigned blocks = unsigned(ppr * d / 3);
    for (unsigned r = 0; r < records; ++r) {
      static unsigned current;
      current = r;
      const std::vector<uint8_t> rows =
          PackBlocks(blocks, [](unsigned lane, unsigned b, unsigned k) { return RecordSample(current, lane, b, k); });
      const uint64_t first = (a0 + r * slot + 2) * 16;
      for (size_t w = 0; w < rows.size() / 4; ++w) {
        uint32_t v;
        std::memcpy(&v, rows.data() + 4 * w, 4);
        m_processor->SetDramWord32(first + w, v);
      }
    }
  }
};

TEST_P(Zyn721RecordsTest, RecordsPerChannelWithTriggerTimes) {
  const RecordCase& c = GetParam();
  BoardProfile profile = Board721(c.transport);
  m_driver->link_bytes_per_s = 0; // the board answers at once, its link too
  PatternBoard board;
  if (c.own_class) {
    zyn::SetDeviceClassHook(nullptr);
    board.Attach(PlaceBoard(profile), Skew());
    ASSERT_EQ(Find(), 1) << ErrorLines();
    ASSERT_EQ(Device<ZYN721>().IsStartedOK(), 1);
    ASSERT_EQ(dynamic_cast<Zyn721Model*>(&Device<ZYN721>()), nullptr);
  } else {
    Open721(profile);
  }
  m_processor->record_first_page = [](uint32_t, uint32_t) { return 0u; };
  m_processor->record_first_cycle = [](uint32_t, uint32_t) { return 0u; };
  m_processor->trigger_flags = (2u << 16) | 1; // type 2, vector bit 0: no sub-word offset
  void* cu = m_cu;
  ASSERT_EQ(ZYN_SetInterleavingMode(cu, 1, c.mode), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SetGainAndOffset(cu, 1, 2, 2048, 5), 1) << ErrorLines();
  int levels[4] = {100, 100, 100, 100}, edges[4] = {1, 1, 1, 1}, resets[4] = {-1, -1, -1, -1};
  ASSERT_EQ(ZYN_SetupLevelTrigger(cu, 1, levels, edges, resets, 15, 0), 1) << ErrorLines();
  EXPECT_EQ(ZYN_GetLvlTrigLevel(cu, 1), 100);

  const bool interleaved = c.mode != 0;
  const unsigned positions_per_block = interleaved ? 64 : 32;
  constexpr unsigned kRecords = 3;
  const unsigned samples = 5 * positions_per_block; // five pages of one block
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, kRecords, samples), 1) << ErrorLines();
  ArmAndTriggerAll(kRecords);
  FillRecords(kRecords);

  std::vector<int16_t> out[4];
  void* buffers[4];
  for (unsigned ch = 0; ch < 4; ++ch) {
    out[ch].assign(kRecords * samples, 0x7777);
    buffers[ch] = out[ch].data();
  }
  std::vector<uint8_t> headers(32 * kRecords);
  std::vector<uint64_t> stamps(kRecords);
  const uint64_t before = m_clock->NowNs();
  ASSERT_EQ(ZYN_GetDataWHTS(cu, 1, buffers, headers.data(), stamps.data(), kRecords * samples, 2, 0, kRecords, 15,
                            0, samples, 0),
            1)
      << ErrorLines();
  // The board answers at once: the read waits for nothing but, over USB 2.0,
  // the bus time of its 4096 bytes, 8 packets of 20 us.
  EXPECT_EQ(m_clock->NowNs() - before, c.transport == BoardTransport::kUsb2 ? 8 * 20000u : 0u);

  const bool usb = c.transport != BoardTransport::kPCIe;
  for (unsigned r = 0; r < kRecords; ++r)
    for (unsigned ch = 0; ch < 4; ++ch)
      for (unsigned i = 0; i < samples; ++i) {
        // The board's channel order: reversed on USB (pairs swapped when interleaved).
        const unsigned entry = !usb ? ch : interleaved ? (ch + 2) % 4 : 3 - ch;
        int want;
        if (!interleaved) {
          want = Sign12(RecordSample(r, entry, i / 32, i % 32));
        } else if (entry % 2 == 1) {
          want = 0;
        } else {
          const unsigned phase = i % 64, lane = entry + ((phase & 1) ? 0 : 1);
          want = Sign12(RecordSample(r, lane, i / 64, phase / 2));
        }
        ASSERT_EQ(out[ch][r * samples + i], want) << "record " << r << " channel " << ch << " sample " << i;
      }
  // Trigger times: one per record, 1000 cycles apart on the board.
  for (unsigned r = 1; r < kRecords; ++r)
    EXPECT_EQ(stamps[r] - stamps[r - 1], 1000u * (interleaved ? 16 : 8)) << r;

  EXPECT_EQ(ZYN_DisarmTrigger(cu, 1), 1);
  EXPECT_EQ(ZYN_MultiRecordClose(cu, 1), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn721RecordsTest,
                         ::testing::Values(RecordCase{BoardTransport::kPCIe, 0}, RecordCase{BoardTransport::kPCIe, 1},
                                           RecordCase{BoardTransport::kUsb3, 0}, RecordCase{BoardTransport::kUsb3, 1},
                                           RecordCase{BoardTransport::kPCIe, 0, true},
                                           RecordCase{BoardTransport::kPCIe, 1, true},
                                           RecordCase{BoardTransport::kUsb2, 0, true},
                                           RecordCase{BoardTransport::kUsb3, 1, true}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                           const BoardTransport t = info.param.transport;
                           return std::string(t == BoardTransport::kPCIe   ? "pcie"
                                              : t == BoardTransport::kUsb2 ? "usb2"
                                                                           : "usb3") +
                                  "_mode" + std::to_string(int(info.param.mode)) +
                                  (info.param.own_class ? "_own_class" : "");
                         });

// Four records of 1024 samples read into four channel buffers: stated as
// fewer than 4096 samples the read is refused and writes nothing; at exactly
// 4096 it fills them to their end and no further.
class Zyn721BoundsTest : public Zyn721RecordsTest {
protected:
  // Opens the board of the case and acquires `records` records of `samples`.
  void Acquire(unsigned records, unsigned samples, char mode = 0) {
    const RecordCase& c = GetParam();
    BoardProfile profile = Board721(c.transport);
    if (c.own_class) {
      zyn::SetDeviceClassHook(nullptr);
      m_board.Attach(PlaceBoard(profile), Skew());
      ASSERT_EQ(Find(), 1) << ErrorLines();
    } else {
      Open721(profile);
    }
    m_processor->record_first_page = [](uint32_t, uint32_t) { return 0u; };
    m_processor->record_first_cycle = [](uint32_t, uint32_t) { return 0u; };
    m_processor->trigger_flags = (2u << 16) | 1;
    Rerun(records, samples, mode);
  }
  // A new multi-record acquisition on the open board.
  void Rerun(unsigned records, unsigned samples, char mode) {
    ASSERT_EQ(ZYN_SetInterleavingMode(m_cu, 1, mode), 1) << ErrorLines();
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, records, samples), 1) << ErrorLines();
    ArmAndTriggerAll(records);
    FillRecords(records);
  }
  PatternBoard m_board;
};

TEST_P(Zyn721BoundsTest, AReadLargerThanTheStatedBuffersIsRefusedBeforeAByteIsWritten) {
  constexpr unsigned kRecords = 4, kSamples = 1024, kGuard = 64;
  ASSERT_NO_FATAL_FAILURE(Acquire(kRecords, kSamples));
  void* cu = m_cu;
  for (unsigned bytes : {2u, 4u})
    for (unsigned stated : {1024u, 2048u, 4095u, 4096u}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, stated " << stated);
      const bool fits = stated >= kRecords * kSamples;
      std::vector<uint8_t> out[4];
      void* buffers[4];
      for (unsigned ch = 0; ch < 4; ++ch) {
        out[ch].assign((size_t(stated) + kGuard) * bytes, 0xEE);
        buffers[ch] = out[ch].data();
      }
      ASSERT_EQ(ZYN_GetData(cu, 1, buffers, stated, static_cast<unsigned char>(bytes), 0, kRecords, 15, 0, kSamples, 0),
                fits ? 1 : 0)
          << ErrorLines();
      const size_t filled = fits ? size_t(stated) * bytes : 0;
      for (unsigned ch = 0; ch < 4; ++ch)
        for (size_t i = filled; i < out[ch].size(); ++i)
          ASSERT_EQ(out[ch][i], 0xEE) << "channel " << ch << " byte " << i;
      if (!fits) {
        EXPECT_NE(ErrorLines().find("stated as " + std::to_string(stated) + " samples"), std::string::npos);
        continue;
      }
      for (unsigned r = 0; r < kRecords; ++r)
        for (unsigned ch = 0; ch < 4; ++ch)
          for (unsigned i = 0; i < kSamples; ++i) {
            const int32_t got = SampleAt(out[ch].data(), size_t(r) * kSamples + i, bytes);
            ASSERT_EQ(got, Sign12(RecordSample(r, ch, i / 32, i % 32)))
                << "record " << r << " channel " << ch << " sample " << i;
          }
    }
}

TEST_P(Zyn721BoundsTest, EveryRecordReadKeepsToTheStatedBuffers) {
  ASSERT_NO_FATAL_FAILURE(Acquire(4, 1024));
  void* cu = m_cu;
  for (unsigned char bytes : {2, 4})
    ExpectRecordReadContract(cu, RecordReads("ZYN721"), {4, 15, bytes, 1, 3, 1024}, [this] { return ErrorLines(); });
  ExpectRecordReadContract(cu, RecordReads("ZYN721"), {4, 5, 2, 0, 4, 1000}, [this] { return ErrorLines(); });
}

// Interleaved, channels 2 and 4 carry no data of their own: asked for, they
// are filled with zeros over exactly the samples read, and left out of the
// mask their buffers are not touched at all.
TEST_P(Zyn721BoundsTest, InterleavedReadsWriteOnlyTheAskedChannelsWithinTheStatedSize) {
  constexpr unsigned kRecords = 3, kSamples = 320, kGuard = 64, kStated = kRecords * kSamples;
  ASSERT_NO_FATAL_FAILURE(Acquire(kRecords, kSamples, 3)); // the mode of the interleaved options
  void* cu = m_cu;
  for (unsigned bytes : {2u, 4u})
    for (unsigned char mask : {0xF, 0x5})
      for (unsigned stated : {kStated - 1, kStated}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes, mask " << int(mask) << ", stated " << stated);
        const bool fits = stated == kStated;
        std::vector<uint8_t> out[4];
        void* buffers[4];
        for (unsigned ch = 0; ch < 4; ++ch) {
          out[ch].assign((size_t(stated) + kGuard) * bytes, 0xEE);
          buffers[ch] = out[ch].data();
        }
        ASSERT_EQ(
            ZYN_GetData(cu, 1, buffers, stated, static_cast<unsigned char>(bytes), 0, kRecords, mask, 0, kSamples, 0),
            fits ? 1 : 0)
            << ErrorLines();
        for (unsigned ch = 0; ch < 4; ++ch) {
          const size_t filled = fits && (mask >> ch & 1) ? size_t(stated) * bytes : 0;
          for (size_t i = filled; i < out[ch].size(); ++i)
            ASSERT_EQ(out[ch][i], 0xEE) << "channel " << ch + 1 << " byte " << i;
          if (filled == 0)
            continue;
          for (unsigned r = 0; r < kRecords; ++r)
            for (unsigned i = 0; i < kSamples; ++i) {
              const unsigned phase = i % 64, lane = ch + ((phase & 1) ? 0 : 1);
              const int want = ch % 2 == 1 ? 0 : Sign12(RecordSample(r, lane, i / 64, phase / 2));
              ASSERT_EQ(SampleAt(out[ch].data(), size_t(r) * kSamples + i, bytes), want)
                  << "record " << r << " channel " << ch + 1 << " sample " << i;
            }
        }
      }
}

// A single-record page read after a record read into the caller's buffers
// writes into the device's own buffers only, never where that read left off
// (with interleaving, the zeros of the channels without data included).
TEST_P(Zyn721BoundsTest, APageReadAfterARecordReadLeavesTheCallersBuffers) {
  constexpr unsigned kRecords = 2, kSamples = 1024, kGuard = 4096;
  ASSERT_NO_FATAL_FAILURE(Acquire(kRecords, kSamples));
  void* cu = m_cu;
  for (char mode : {0, 3}) {
    SCOPED_TRACE(testing::Message() << "interleaving mode " << int(mode));
    if (mode != 0) {
      ASSERT_NO_FATAL_FAILURE(Rerun(kRecords, kSamples, mode));
    }
    std::vector<uint8_t> out[4];
    void* buffers[4];
    for (unsigned ch = 0; ch < 4; ++ch) {
      out[ch].assign((size_t(kRecords) * kSamples + kGuard) * 4, 0xEE);
      buffers[ch] = out[ch].data();
    }
    ASSERT_EQ(ZYN_GetData(cu, 1, buffers, kRecords * kSamples, 4, 0, kRecords, 15, 0, kSamples, 0), 1)
        << ErrorLines();
    for (auto& o : out)
      std::fill(o.begin(), o.end(), 0xEE);
    ASSERT_EQ(ZYN_MultiRecordClose(cu, 1), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SetBufferSize(cu, 1, 0x10000), 1) << ErrorLines();
    ASSERT_EQ(ZYN_ArmTrigger(cu, 1), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
    EXPECT_EQ(ZYN_CollectDataNextPage(cu, 1), 1) << ErrorLines();
    for (unsigned ch = 0; ch < 4; ++ch)
      for (size_t i = 0; i < out[ch].size(); ++i)
        ASSERT_EQ(out[ch][i], 0xEE) << "channel " << ch + 1 << " byte " << i;
    ASSERT_EQ(ZYN_DisarmTrigger(cu, 1), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn721BoundsTest,
                         ::testing::Values(RecordCase{BoardTransport::kPCIe, 0},
                                           RecordCase{BoardTransport::kPCIe, 0, true}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                           return std::string(info.param.own_class ? "own_class" : "test_model");
                         });

} // namespace
} // namespace zyntest
