// ZYN6 multi-record readout through the exported functions on the simulated
// board: each trigger writes a record into its circular-buffer slot as the
// firmware leaves it (the oldest pretrigger samples first, the start packet
// at the trigger, the wrapped head last, the channels' packets interleaved);
// the host read port streams the requested slots and the device parses and
// rotates each record into the caller's buffers.
#include "Gen3PacketWriter.h"
#include "RecordReadContract.h"
#include "SimClock.h"
#include "Zyn6Test.h"

#include "ZYNApi.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kAcquired = zyn6board::kAcquisition + 0x54, kStride = 64;
constexpr unsigned kPacket = 4608; // one packet of 2880 ten-bit bytes on the host
constexpr unsigned kPacketSamples = (kPacket - 32) / 2;
constexpr unsigned kPretrigger = 1000, kSamples = 3000;
// The set-up raises the post-trigger part to one packet's worth.
constexpr unsigned kStored = kPretrigger + kPacketSamples;
constexpr unsigned kTailFirst = 400; // where the oldest samples in the slot start
constexpr unsigned kRecords = 4;
constexpr unsigned char kMask = 0x5; // channels 1 and 3

int16_t Ramp(unsigned channel, unsigned record, unsigned i) { return int16_t(channel * 8000 + record * 1000 + i); }
uint64_t Stamp(unsigned record) { return 10000u * (record + 1); }

class Zyn6ReadoutProbe : public Zyn6Probe {
public:
  using Zyn6Probe::Zyn6Probe;
  void SetChannels(unsigned n) { m_nof_channels = n; }
  // The host read port streams memory words first..last.
  bool StreamWords(unsigned first, unsigned last) {
    return m_mem_manager->HostReadPortFirstAddress(first) && m_mem_manager->HostReadPortLastAddress(last) &&
           m_mem_manager->HostReadPortStart();
  }
};

// What the firmware leaves in a slot: every packet slot holds a packet.
struct Slots {
  int damaged = -1; // this record's last packet slot is left empty

  void Write(unsigned r, std::vector<uint8_t>& region) const {
    std::vector<unsigned> channels;
    for (unsigned c = 0; c < 8; ++c)
      if ((kMask >> c) & 1u)
        channels.push_back(c);
    const size_t slots = region.size() / kPacket / channels.size();
    ASSERT_EQ(region.size() % (kPacket * channels.size()), 0u);
    ASSERT_GE(slots, 3u);
    const std::vector<Zyn6SlotSegment> segments = Zyn6CircularSlotSegments(slots, kTailFirst, kPretrigger, kStored);
    Gen3PacketWriter w(Gen3Family::ZYN6, region.data(), region.size());
    for (const Zyn6SlotSegment& s : segments)
      for (unsigned c : channels) {
        if (int(r) == damaged && &s == &segments.back() && c == channels.back())
          return;
        std::vector<int16_t> samples;
        for (unsigned i = s.first; i < s.end; ++i)
          samples.push_back(Ramp(c, r, i));
        Gen3PacketFields f;
        f.channel = uint8_t(c);
        f.record_number = uint16_t(r);
        f.user_id = uint8_t(r + 1);
        f.general_purpose_start = 3;
        f.timestamp_sync_counter = 7;
        f.timestamp = Stamp(r);
        ASSERT_TRUE(s.start ? w.Start(f, samples.data(), samples.size() * 2)
                            : w.Continue(f, samples.data(), samples.size() * 2));
      }
  }
};

class Zyn6Readout : public Zyn6Open, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    Zyn6Open::SetUp();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return product_id == ZYN6::kProductId && transport ? new Zyn6ReadoutProbe(transport) : nullptr;
    });
    Zyn6Variant v;
    v.dram = true;
    v.usb3 = GetParam();
    ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
    m_device = dynamic_cast<Zyn6ReadoutProbe*>(Device6());
    ASSERT_NE(m_device, nullptr);
    const uint32_t trigger = zyn6board::kDataTrig + 0x1C; // the software trigger, bit 15
    SimBoard* board = &m_board->board();
    auto slots = m_slots;
    auto armed = m_armed;
    m_board->CircularRecordsOnTrigger(
        trigger, 15, zyn6board::kMemManager,
        [board, slots](unsigned r, std::vector<uint8_t>& region) {
          slots->Write(r, region);
          for (uint32_t c = 0; c < 8; ++c)
            if ((kMask >> c) & 1u)
              board->Poke(kAcquired + c * kStride, board->Peek(kAcquired + c * kStride) + 1);
        },
        [armed] { return *armed; }, kZyn6Circular);
  }
  // Set up, armed and triggered until every record is in.
  void Acquire() {
    m_device->SetPretrigger(kPretrigger);
    for (uint32_t c = 0; c < 8; ++c)
      m_board->board().Poke(kAcquired + c * kStride, 0);
    AcquireAll(kMask, kRecords, kSamples, *m_armed);
  }
  struct Read {
    int result = 0;
    std::array<std::vector<int16_t>, 3> samples;
    std::vector<ZYNRecordHeader> headers;
    std::vector<uint64_t> timestamps;
  };
  // Targets with a sentinel past the room the call is told of.
  Read Get(int form, unsigned start, unsigned records, unsigned samples, unsigned room = 0,
           unsigned char mask = kMask) {
    Read r;
    const unsigned size = room ? room : records * samples;
    void* targets[8] = {};
    for (unsigned c = 0; c < 3; ++c) {
      r.samples[c].assign(size + 16, int16_t(-1));
      targets[c] = r.samples[c].data();
    }
    r.headers.assign(records + 1, ZYNRecordHeader{});
    r.timestamps.assign(records + 1, 0);
    if (form == 0)
      r.result = ZYN_GetData(m_cu, 1, targets, size, 2, start, records, mask, 0, samples, 0);
    else if (form == 1)
      r.result = ZYN_GetDataWH(m_cu, 1, targets, r.headers.data(), size, 2, start, records, mask, 0, samples, 0);
    else
      r.result = ZYN_GetDataWHTS(m_cu, 1, targets, r.headers.data(), r.timestamps.data(), size, 2, start, records, mask,
                                 0, samples, 0);
    return r;
  }
  void ExpectRecords(const Read& r, unsigned start, unsigned records, unsigned samples) {
    for (unsigned c : {0u, 2u}) {
      for (unsigned k = 0; k < records; ++k)
        for (unsigned i = 0; i < samples; ++i)
          ASSERT_EQ(r.samples[c][k * samples + i], Ramp(c, start + k, i)) << c << " " << k << " " << i;
      EXPECT_EQ(r.samples[c][records * samples], -1) << "nothing past the request";
    }
    EXPECT_EQ(r.samples[1][0], -1) << "channel 2 not read";
  }
  // Bytes of one record's slots on the host.
  unsigned RecordBytes() const {
    const unsigned unit = m_device->TransferUnit();
    return (3 * kPacket + unit - 1) / unit * unit * 2;
  }

  Zyn6ReadoutProbe* m_device = nullptr;
  std::shared_ptr<Slots> m_slots = std::make_shared<Slots>();
  std::shared_ptr<bool> m_armed = std::make_shared<bool>(false);
};

// Record ranges through the three forms, in one transfer per record and in
// full transfers with a remainder: the samples from the record's first
// pretrigger sample on, headers and time stamps by record index.
TEST_P(Zyn6Readout, RecordRangesReturnWhatTheBoardWrote) {
  ASSERT_NO_FATAL_FAILURE(Acquire());
  Read all = Get(2, 0, kRecords, kStored);
  ASSERT_EQ(all.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(all, 0, kRecords, kStored));
  for (unsigned k = 0; k < kRecords; ++k) {
    SCOPED_TRACE(k);
    const ZYNRecordHeader& h = all.headers[k];
    EXPECT_EQ(h.RecordNumber, k);
    EXPECT_EQ(h.UserId, k + 1);
    EXPECT_EQ(h.SerialNumber, 6001u) << "the digits of SPD06001";
    EXPECT_EQ(h.SamplePeriod, 20u) << "160 / 8 parallel samples";
    EXPECT_EQ(h.RecordLength, kSamples) << "the requested length";
    EXPECT_EQ(h.RecordStart, -int64_t(kPretrigger) * 20);
    EXPECT_EQ(h.GeneralPurposeStart, 3u);
    EXPECT_EQ(h.TimestampSyncCounter, 7u);
    EXPECT_EQ(h.Timestamp, Stamp(k));
    EXPECT_EQ(all.timestamps[k], Stamp(k));
  }
  EXPECT_TRUE(Logged("GetDataInternal(ptr, ptr, ptr, " + std::to_string(kRecords * kStored) + ", 2, 0, 4, 0x05, 0, " +
                     std::to_string(kStored) + ", 0) -> 1\n"));

  // Transfers smaller than a record: one full transfer and the rest.
  const unsigned unit = m_device->TransferUnit();
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, RecordBytes() - unit), 1) << ErrorLines();
  Read some = Get(0, 1, 2, kSamples);
  ASSERT_EQ(some.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(some, 1, 2, kSamples));
  EXPECT_EQ(some.headers[0].RecordNumber, 0u) << "GetData writes no header";
  Read last = Get(1, 3, 1, 100);
  ASSERT_EQ(last.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(last, 3, 1, 100));
  EXPECT_EQ(last.headers[0].RecordNumber, 3u);
  EXPECT_EQ(m_board->RecordBytesWaiting(), 0u) << "each read took what the port streamed";
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
}

// No set-up: the circular mode is missing and the buffer size with it.
TEST_P(Zyn6Readout, EveryRecordReadKeepsToTheStatedBuffers) {
  ASSERT_NO_FATAL_FAILURE(Acquire());
  ExpectRecordReadContract(m_cu, RecordReads(), {3, kMask, 2, 1, kRecords - 1, kSamples, sizeof(ZYNRecordHeader)},
                           [this] { return ErrorLines(); });
}

TEST_P(Zyn6Readout, WithoutASetUpBothMessagesAndNothingRead) {
  Read r = Get(0, 0, 1, 100);
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(Logged("Support missing for non-circular multi record acquisition.\n"));
  EXPECT_TRUE(Logged("Circular buffer size is 0 (Internal Error)\n"));
  EXPECT_FALSE(Logged("GetDataInternal(ptr")) << "refused before the read port";
}

// Refused before the read port is touched, with the target left as it was.
TEST_P(Zyn6Readout, RefusalsWriteNothing) {
  ASSERT_NO_FATAL_FAILURE(Acquire());
  std::vector<int16_t> a(kStored, -1), b(kStored, -1);
  void* no_third[8] = {a.data(), nullptr, nullptr};
  EXPECT_EQ(ZYN_GetData(m_cu, 1, no_third, kStored, 2, 0, 1, kMask, 0, kStored, 0), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory for parameter 'target_buffers[2]'.\n"));
  EXPECT_EQ(ZYN_GetData(m_cu, 1, nullptr, kStored, 2, 0, 1, kMask, 0, kStored, 0), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory for parameter 'target_buffers'.\n"));
  void* both[8] = {a.data(), nullptr, b.data()};
  const unsigned slot_samples = RecordBytes() / 2 / 2;
  struct Case {
    const char* what;
    unsigned char mask;
    unsigned target, start, records, samples;
    const char* line;
  } cases[] = {
      {"no channel", 0x00, kStored, 0, 1, kStored,
       "No channels enabled. Number of avilable channels 4. "
       "Channel mask: 0x0\n"},
      {"only channels the board lacks", 0xF0, kStored, 0, 1, kStored, "Channel mask: 0xF0\n"},
      {"target one sample short", kMask, kStored - 1, 0, 1, kStored,
       "write 3288 samples of 2 bytes into each channel buffer, which is stated as 3287 samples"},
      {"request whose size wraps in 32 bits", kMask, 16, 0, 0x10000, 0x10000,
       "write 4294967296 samples of 2 bytes into each channel buffer, which is stated as 16 samples"},
      {"more samples than a slot holds", kMask, 100000, 0, 1, slot_samples + 1, "do not fit"},
      {"records past number 2^32 - 1", kMask, kStored, 0xFFFFFFFFu, 1, 1,
       "The record range 4294967295 + 1 exceeds record number 4294967295.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZYN_GetData(m_cu, 1, both, c.target, 2, c.start, c.records, c.mask, 0, c.samples, 0), 0);
    EXPECT_TRUE(Logged(c.line)) << DeviceLog();
    EXPECT_EQ(a[0], -1);
    EXPECT_EQ(b[kStored - 1], -1);
  }
  EXPECT_EQ(m_board->RecordBytesWaiting(), 0u) << "no read was started";
  // The records are still there for a proper read.
  Read r = Get(0, 0, 2, kStored);
  ASSERT_EQ(r.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(r, 0, 2, kStored));
}

// Zero records: nothing is transferred; the read port's start is the result.
TEST_P(Zyn6Readout, NoRecordsStartsThePortOnly) {
  ASSERT_NO_FATAL_FAILURE(Acquire());
  Read r = Get(0, 1, 0, 100, 100);
  EXPECT_EQ(r.result, 1) << ErrorLines();
  EXPECT_EQ(r.samples[0][0], -1);
  EXPECT_TRUE(Logged("GetDataInternal(ptr, ptr, ptr, 100, 2, 1, 0, 0x05, 0, 100, 0) -> 1\n"));
  // What the port streamed meanwhile is dropped with its reset.
  Read next = Get(0, 2, 1, kStored);
  ASSERT_EQ(next.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(next, 2, 1, kStored));
}

// A transfer that never completes: the read port stops after the first
// record; the read fails in bounded time with the record that came in place.
TEST_P(Zyn6Readout, ATransferThatNeverCompletesFailsTheRead) {
  ASSERT_NO_FATAL_FAILURE(Acquire());
  m_board->CutHostReadAfter(RecordBytes());
  Read cut = Get(0, 0, 2, kStored);
  EXPECT_EQ(cut.result, 0);
  EXPECT_EQ(cut.samples[0][kStored - 1], Ramp(0, 0, kStored - 1)) << "the record that came is there";
  EXPECT_EQ(cut.samples[0][kStored], -1) << "the one cut short is not";
  EXPECT_TRUE(Logged("Data transfer failed.\n"));
  EXPECT_TRUE(Logged("GetDataInternal(ptr, ptr, ptr, 6576, 2, 0, 2, 0x05, 0, 3288, 0) -> 0\n"));

  m_board->CutHostReadAfter(~size_t(0));
  Read again = Get(0, 0, 2, kStored);
  ASSERT_EQ(again.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(again, 0, 2, kStored));
}

// A slot with an empty packet place; firmware with more channels than the
// records carry.
TEST_P(Zyn6Readout, DamagedSlotsAndTooManyChannelsFailWithTheirMessage) {
  m_slots->damaged = 0;
  ASSERT_NO_FATAL_FAILURE(Acquire());
  EXPECT_EQ(Get(0, 0, 1, kStored).result, 0);
  EXPECT_TRUE(Logged("Unknown packet type found during parsing: 00\n"));
  EXPECT_FALSE(Logged("Data transfer failed.\n")) << "the transfer itself came";
  Read intact = Get(0, 1, 1, kStored);
  ASSERT_EQ(intact.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(intact, 1, 1, kStored));

  m_device->SetChannels(9);
  EXPECT_EQ(Get(0, 1, 1, kStored).result, 0);
  EXPECT_TRUE(Logged("Firmware has 9 channels, current API built for maximum 8 channels\n"));
  m_device->SetChannels(4);
}

// The page-wise access of older callers and the fixed format answers.
TEST_P(Zyn6Readout, PagesAndSampleFormat) {
  ASSERT_NO_FATAL_FAILURE(Acquire());
  const int page_bytes = int(m_device->Transport()->GetMaxTransferSize());
  EXPECT_EQ(ZYN_GetSamplesPerPage(m_cu, 1), page_bytes / 2);
  ASSERT_TRUE(m_device->StreamWords(0, RecordBytes() * 10 / 16 / 9 - 1)); // the first slot
  ASSERT_EQ(ZYN_CollectDataNextPage(m_cu, 1), 1) << ErrorLines();
  EXPECT_TRUE(Logged("CollectDataNextPage() -> 1\n"));
  const auto* page = static_cast<const int16_t*>(ZYN_GetPtrStream(m_cu, 1));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page[16], Ramp(0, 0, kTailFirst)) << "the slot's first packet after its 32-byte header";
  unsigned bytes = 0;
  EXPECT_EQ(ZYN_GetNofBytesPerSample(m_cu, 1, &bytes), 1);
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(ZYN_GetOutputWidth(m_cu, 1), 16);
  EXPECT_EQ(ZYN_GetLvlTrigLevel(m_cu, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn6Readout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Usb3" : "Pcie"; });

} // namespace
