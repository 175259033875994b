// The daisy-chain time base from records a ZYN6 board acquired: the
// simulated board writes each record into its circular-buffer slot with the
// reference offset, fine offset and level crossing the test chooses, and
// the device reads them back through the host read port, or from an SD
// card that holds the same records.
#include "BufferContract.h"
#include "Gen3PacketWriter.h"
#include "SimClock.h"
#include "Zyn6BackupImage.h"
#include "Zyn6SdCard.h"
#include "Zyn6Test.h"

#include "ZYNApi.h"

#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kAcquired = zyn6board::kAcquisition + 0x54, kStride = 64;
constexpr uint32_t kReferencePeriod = zyn6board::kAdcInterface + 0x60;
constexpr unsigned kPacket = 4608;
constexpr unsigned kPacketSamples = (kPacket - 32) / 2;
constexpr unsigned kPretrigger = 1000, kSamples = 3000;
constexpr unsigned kStored = kPretrigger + kPacketSamples; // the set-up's minimum post-trigger part
constexpr unsigned kTailFirst = 400;                       // where the oldest samples in the slot start
constexpr unsigned kRecords = 2;

// Around the trigger (sample 1000 at 2 GS/s, 20 time units a sample) the
// record rises from -64 to 64 + 64 r: crossing 0 at f = (64 + 64 r) / (128 + 64 r).
// Ten significant bits, as the card keeps them.
int16_t Sample(unsigned record, unsigned i) { return int16_t(i < kPretrigger ? -64 : 64 + 64 * int(record)); }

// Channel 1's record as the firmware leaves it in its slot: the oldest
// pretrigger samples first, the start packet at the trigger, the wrapped
// head last.
void WriteSlot(unsigned r, std::vector<uint8_t>& region) {
  const size_t slots = region.size() / kPacket;
  ASSERT_GE(slots, 3u);
  Gen3PacketWriter w(Gen3Family::ZYN6, region.data(), region.size());
  for (const Zyn6SlotSegment& s : Zyn6CircularSlotSegments(slots, kTailFirst, kPretrigger, kStored)) {
    std::vector<int16_t> samples;
    for (unsigned i = s.first; i < s.end; ++i)
      samples.push_back(Sample(r, i));
    Gen3PacketFields f;
    f.record_number = uint16_t(r);
    f.general_purpose_start = uint16_t(3 + 17 * r); // 3 < H, 20 >= H
    f.timestamp_sync_counter = uint16_t(7 - 6 * r);
    f.timestamp = 10000u * (r + 1);
    ASSERT_TRUE(s.start ? w.Start(f, samples.data(), samples.size() * 2)
                        : w.Continue(f, samples.data(), samples.size() * 2));
  }
}

class Zyn6DaisyChainReadout : public Zyn6CardOpen {
protected:
  void SetUp() override {
    Zyn6CardOpen::SetUp();
    if (HasFatalFailure())
      return;
    m_board->board().Poke(kReferencePeriod, 13 | 12 << 8);
    SimBoard* board = &m_board->board();
    auto armed = m_armed;
    m_board->CircularRecordsOnTrigger(
        zyn6board::kDataTrig + 0x1C, 15, zyn6board::kMemManager,
        [board](unsigned r, std::vector<uint8_t>& region) {
          WriteSlot(r, region);
          board->Poke(kAcquired, board->Peek(kAcquired) + 1);
        },
        [armed] { return *armed; }, kZyn6Circular);
    Device6()->SetPretrigger(kPretrigger);
    for (uint32_t c = 0; c < 8; ++c)
      board->Poke(kAcquired + c * kStride, 0);
    AcquireAll(0x1, kRecords, kSamples, *m_armed);
  }
  // Chain information of both records for these boards.
  struct Chain {
    explicit Chain(size_t boards) : starts(kRecords * boards, -7), ext(kRecords * boards, -7), info(kRecords) {
      for (unsigned r = 0; r < kRecords; ++r)
        info[r] = {-7, &starts[boards * r], &ext[boards * r]};
    }
    std::vector<int64_t> starts;
    std::vector<double> ext;
    std::vector<ZYNDaisyChainTriggerInformation> info;
  };
  // A card written from the same records: its configuration sector as the
  // arm writes it for this set-up, then each record's region packed to ten bits.
  void WriteBackup() {
    constexpr uint32_t kRegion = 3 * kPacket; // one channel's three packets a record
    SDCardConfiguration c = Zyn6BackupConfiguration(4, 0x1, kRecords, kRegion * 10 / 16, kSamples);
    c.pretrigger[0] = kPretrigger;
    m_card->WriteSector(0, &c, sizeof c);
    std::vector<uint8_t> packed;
    for (unsigned r = 0; r < kRecords; ++r) {
      std::vector<uint8_t> region(kRegion);
      ASSERT_NO_FATAL_FAILURE(WriteSlot(r, region));
      const std::vector<uint8_t> p = Pack10(region.data(), region.size());
      packed.insert(packed.end(), p.begin(), p.end());
    }
    for (size_t s = 0; s * 512 < packed.size(); ++s)
      m_card->WriteSector(uint32_t(2 + s), packed.data() + 512 * s, std::min<size_t>(512, packed.size() - 512 * s));
    ASSERT_EQ(ZYN_SDCardInit(m_cu, 1), 1) << ErrorLines();
  }
  std::shared_ptr<bool> m_armed = std::make_shared<bool>(false);
};

TEST_F(Zyn6DaisyChainReadout, AcquiredRecordsGiveTheChainsTimeBase) {
  // The master at the board's 2 GS/s, a slave one hop down with 4 samples
  // more pretrigger than its 296 (2 GS/s: P = 20, D = 152 ns, 304 whole samples).
  std::vector<ZYNDaisyChainDeviceInformation> boards = {{2000000000, 0, 0, 0}, {2000000000, 1, 300, 0}};
  std::vector<int64_t> starts(kRecords * 2, -7);
  std::vector<double> ext(kRecords * 2, -7);
  std::vector<ZYNDaisyChainTriggerInformation> info(kRecords);
  for (unsigned r = 0; r < kRecords; ++r)
    info[r] = {-7, &starts[2 * r], &ext[2 * r]};
  ASSERT_EQ(
      ZYN_DaisyChainGetTriggerInformation(m_cu, 1, 3, 1, 0, 1, 0, kRecords, kStored, boards.data(), 2, info.data()), 1)
      << ErrorLines();
  // Record 0: f = 0.5, x = 10; base (3 + 12) x 160 + 35 = 2435.
  EXPECT_EQ(info[0].timestamp, 10000 - 10);
  EXPECT_EQ(starts[0], -20000 + 10);
  EXPECT_EQ(starts[1], (0 - 4) * 20 - 2435 + 6080 - 304 * 20 + 10);
  EXPECT_DOUBLE_EQ(ext[0], 0.0);
  // Record 1: f = 2 / 3, x = 13.33; base (20 - 13) x 160 + 5 = 1125.
  EXPECT_EQ(info[1].timestamp, 20000 - 13);
  EXPECT_EQ(starts[2], -20000 + 13);
  EXPECT_EQ(starts[3], (0 - 4) * 20 - 1125 + 6080 - 304 * 20 + 13);
  EXPECT_NEAR(ext[2], 1.0 / 3, 1e-9);
  EXPECT_EQ(ext[3], ext[2]);
  EXPECT_TRUE(Logged("Timing information for record 1: offset 20, samples: 5, interp: 13, ext 0.33 .\n"));

  // A transfer that fails within the second record leaves it uncomputed.
  info[1].timestamp = -7;
  m_board->CutHostReadAfter(kPacket * 4);
  EXPECT_EQ(
      ZYN_DaisyChainGetTriggerInformation(m_cu, 1, 3, 1, 0, 1, 0, kRecords, kStored, boards.data(), 2, info.data()), 0);
  EXPECT_TRUE(Logged("Failed to retrieve data.\n"));
  EXPECT_EQ(info[1].timestamp, -7);
}

// The card written from the same records gives the same information.
TEST_F(Zyn6DaisyChainReadout, TheBackupGivesTheSameInformation) {
  std::vector<ZYNDaisyChainDeviceInformation> boards = {{2000000000, 0, 0, 0}, {2000000000, 1, 300, 0}};
  Chain dram(2), card(2);
  ASSERT_EQ(ZYN_DaisyChainGetTriggerInformation(m_cu, 1, 3, 1, 0, 1, 0, kRecords, kStored, boards.data(), 2,
                                                dram.info.data()),
            1)
      << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(WriteBackup());
  ASSERT_EQ(ZYN_SDCardBackupDaisyChainGetTriggerInformation(m_cu, 1, 3, 1, 0, 1, kRecords, kStored, boards.data(), 2,
                                                            card.info.data()),
            1)
      << ErrorLines();
  for (unsigned r = 0; r < kRecords; ++r)
    EXPECT_EQ(card.info[r].timestamp, dram.info[r].timestamp) << r;
  EXPECT_EQ(card.starts, dram.starts);
  EXPECT_EQ(card.ext, dram.ext);
  EXPECT_EQ(card.starts[2], -20000 + 13) << "the records' own timing, not zeros";
}

// Both reads fill, for each of the records, its information entry and the
// start and offset of each of the devices: nothing past them. The buffer of a
// row is one of the three, the other two are made here at their size.
enum class ChainBuffer { Information, Starts, Offsets };

long long ChainRead(void* cu, void* b, ChainBuffer which, bool backup) {
  constexpr size_t kDevices = 2;
  ZYNDaisyChainDeviceInformation boards[kDevices] = {{2000000000, 0, 0, 0}, {2000000000, 1, 300, 0}};
  std::unique_ptr<ZYNDaisyChainTriggerInformation[]> own_info(new ZYNDaisyChainTriggerInformation[kRecords]);
  std::unique_ptr<int64_t[]> own_starts(new int64_t[kRecords * kDevices]);
  std::unique_ptr<double[]> own_ext(new double[kRecords * kDevices]);
  auto* info = which == ChainBuffer::Information ? static_cast<ZYNDaisyChainTriggerInformation*>(b) : own_info.get();
  auto* starts = which == ChainBuffer::Starts ? static_cast<int64_t*>(b) : own_starts.get();
  auto* ext = which == ChainBuffer::Offsets ? static_cast<double*>(b) : own_ext.get();
  for (unsigned r = 0; r < kRecords; ++r) {
    info[r].record_start = starts + kDevices * r; // the caller's pointers; the library fills the timestamp
    info[r].extended_precision = ext + kDevices * r;
  }
  return backup ? ZYN_SDCardBackupDaisyChainGetTriggerInformation(cu, 1, 3, 1, 0, 1, kRecords, kStored, boards,
                                                                  kDevices, info)
                : ZYN_DaisyChainGetTriggerInformation(cu, 1, 3, 1, 0, 1, 0, kRecords, kStored, boards, kDevices, info);
}

TEST_F(Zyn6DaisyChainReadout, TriggerInformationHoldsItsSize) {
  ASSERT_NO_FATAL_FAILURE(WriteBackup());
  std::vector<BufferContractRow> rows;
  for (const bool backup : {false, true}) {
    const std::string name =
        backup ? "ZYN_SDCardBackupDaisyChainGetTriggerInformation" : "ZYN_DaisyChainGetTriggerInformation";
    const auto row = [&](ChainBuffer which, const char* rule, size_t unit) {
      rows.push_back({name, rule, [which, backup](void* cu, void* b, size_t) { return ChainRead(cu, b, which, backup); },
                      which == ChainBuffer::Information ? kRecords : 2 * kRecords, unit, 0, 1, false});
    };
    row(ChainBuffer::Information, "no size argument: one ZYNDaisyChainTriggerInformation a record",
        sizeof(ZYNDaisyChainTriggerInformation));
    row(ChainBuffer::Starts, "no size argument: a record start a device a record", sizeof(int64_t));
    row(ChainBuffer::Offsets, "no size argument: an offset a device a record", sizeof(double));
  }
  ExpectBufferContract(m_cu, rows, [this] { return ErrorLines(); });
}

} // namespace
