// Classic multi-record acquisition of the ZYN21 through the exported
// functions on simulated boards over the fake PCIe driver and the USB 3
// bridge: set-up, arming, software triggers, the acquired count and the
// read-out of ramp records with their headers and time stamps, the memory
// limits and the read-out's refusals.
#include "RecordReadContract.h"
#include "Zyn21DeviceTest.h"
#include "Zyn21Records.h"

#include "hwif/PCIe_linux.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kAcquisition = 0x01030000;
constexpr uint32_t kAcquiredRow = 0x20; // channel 1's acquired-records word
constexpr uint32_t kChannelStride = 28;
using zyn21records::kChunk;
using zyn21records::kRecordBytes;
using zyn21records::kRecordSamples;
using zyn21records::Ramp;
using zyn21records::RecordBytes;

class Zyn21MultiRecord : public Zyn21Test, public ::testing::WithParamInterface<BoardTransport> {
protected:
  void SetUp() override {
    Zyn21Test::SetUp();
    ASSERT_EQ(Find(profiles::Zyn21(GetParam())), 1) << ErrorLines();
    // Transfers of one record of both channels: an XDMA transfer is always
    // a whole buffer.
    ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 2 * kRecordBytes), 1) << ErrorLines();
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->gen7().CommandsOf(30).back()[1];
    SimBoard* board = &m_board->gen7().board();
    // A pretrigger memory of 64 Ki samples, beyond the direct mode's 16384.
    board->Poke(Zyn21Board::kPretrig + 0x0C, 64u << 16);
    auto record = m_record;
    m_board->gen7().RecordsOnTrigger(
        trigger, 15,
        [board, record](std::vector<uint8_t>& out) {
          RecordBytes((*record)++, out);
          for (unsigned c = 0; c < 2; ++c) {
            const uint32_t acquired = board->Peek(kAcquisition + kAcquiredRow + c * kChannelStride);
            board->Poke(kAcquisition + kAcquiredRow + c * kChannelStride, acquired + 1);
          }
        },
        [board] { return (board->Peek(kAcquisition + 0x0C) & 1u) != 0; });
    // Arming starts the count of acquired records anew.
    board->OnWrite(kAcquisition + 0x0C, [board](uint32_t, uint32_t old_value, uint32_t& value) {
      if (!(old_value & 1u) && (value & 1u))
        for (unsigned c = 0; c < 2; ++c)
          board->Poke(kAcquisition + kAcquiredRow + c * kChannelStride, 0);
    });
  }

  struct Read {
    int result;
    std::array<std::vector<int16_t>, 8> samples;
    std::vector<ZYNRecordHeader> headers;
    std::vector<uint64_t> timestamps;
  };
  Read Get(unsigned start, unsigned records, unsigned char mask = 0x3, unsigned samples = kRecordSamples) {
    Read r;
    void* targets[8] = {};
    for (unsigned c = 0; c < 2; ++c) {
      r.samples[c].assign(size_t(records) * samples, int16_t(-1));
      targets[c] = r.samples[c].data();
    }
    r.headers.assign(records, ZYNRecordHeader{});
    r.timestamps.assign(records, 0);
    r.result = ZYN_GetDataWHTS(m_cu, 1, targets, r.headers.data(), r.timestamps.data(), records * samples, 2, start,
                               records, mask, 0, samples, 0);
    return r;
  }

  std::shared_ptr<unsigned> m_record = std::make_shared<unsigned>(0);
};

// Three records on both channels, read in two ranges: the ramp of every
// record, headers by record number with the record start of the
// pretrigger, time stamps; the acquisition closes and a new one runs.
TEST_P(Zyn21MultiRecord, DirectModeRecordsThroughTheExportedFunctions) {
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  ASSERT_EQ(ZYN_SetChannelPretrigger(m_cu, 1, 0xFFFFFFFF, 16384), 1) << ErrorLines();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    *m_record = 0;
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 3, kRecordSamples), 1) << ErrorLines();
    EXPECT_TRUE(Logged("MultiRecordSetupGP(3, 1000) -> 1")) << "direct mode at a pretrigger of 16384";
    ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
    EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 0);
    for (int t = 0; t < 3; ++t)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 1);
    EXPECT_EQ(ZYN_GetAcquiredRecords(m_cu, 1), 3);
    EXPECT_EQ(ZYN_GetRecordSize(m_cu, 1), int(kRecordSamples));
    EXPECT_EQ(ZYN_GetNofRecords(m_cu, 1), 3);

    Read first = Get(0, 2);
    ASSERT_EQ(first.result, 1) << ErrorLines();
    Read second = Get(2, 1);
    ASSERT_EQ(second.result, 1) << ErrorLines();
    for (unsigned rec = 0; rec < 3; ++rec) {
      const Read& r = rec < 2 ? first : second;
      const unsigned at = rec < 2 ? rec : 0;
      for (unsigned c = 0; c < 2; ++c)
        for (unsigned i : {0u, 499u, 500u, kRecordSamples - 1})
          ASSERT_EQ(r.samples[c][at * kRecordSamples + i], Ramp(c, rec, i)) << rec << " " << c << " " << i;
      const ZYNRecordHeader& h = r.headers[at];
      EXPECT_EQ(h.RecordNumber, rec);
      EXPECT_EQ(h.RecordLength, kRecordSamples);
      EXPECT_EQ(h.SamplePeriod, 4u) << "32 / 8 parallel samples";
      EXPECT_EQ(h.RecordStart, -4 * 16384 - 1) << "the pretrigger in ticks, less the trigger offset";
      EXPECT_EQ(r.timestamps[at], 400000u * (rec + 1) + 1);
      EXPECT_EQ(h.Timestamp, 400000u * (rec + 1) + 1);
    }
    EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
  }
}

// Two records need 2 x 1000 samples in each target: the same read into
// targets stated one sample short is refused before a byte moves, in every
// exported form.
TEST_P(Zyn21MultiRecord, EveryRecordReadKeepsToTheStatedBuffers) {
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  ASSERT_EQ(ZYN_SetChannelPretrigger(m_cu, 1, 0xFFFFFFFF, 16384), 1) << ErrorLines();
  auto acquire = [this] {
    *m_record = 0;
    ASSERT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
    ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 2, kRecordSamples), 1) << ErrorLines();
    ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
    for (int t = 0; t < 2; ++t)
      ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  };
  ExpectRecordReadContract(
      m_cu, RecordReads(), {2, 0x3, 2, 0, 2, kRecordSamples, sizeof(ZYNRecordHeader)}, [this] { return ErrorLines(); },
      acquire);
}

// Samples first..end of a stored record as packets of one chunk each (no
// packet crosses a chunk, so none crosses a transfer), the first a start
// packet when `start` is set.
void WriteRange(Gen3PacketWriter& w, const std::vector<int16_t>& s, unsigned first, unsigned end, bool start,
                const Gen3PacketFields& fields) {
  for (unsigned at = first; at < end;) {
    const unsigned n = std::min(end - at, 500u);
    const bool ok = start && at == first ? w.Start(fields, &s[at], 2 * n) : w.Continue(fields, &s[at], 2 * n);
    ASSERT_TRUE(ok);
    const size_t pad = (kChunk - w.Used() % kChunk) % kChunk;
    if (pad != 0) {
      ASSERT_TRUE(w.Flush(uint16_t(pad - 4)));
    }
    at += n;
  }
}

// Circular-buffer mode: each record's region in the board memory holds
// the tail written last first, the start packet at the trigger in the
// middle; the host rotates it so that the record starts its pretrigger
// before the trigger.
TEST_P(Zyn21MultiRecord, CircularModeRecordsThroughTheExportedFunctions) {
  constexpr unsigned kPretrigger = 16385, kLength = kPretrigger + 200;
  constexpr unsigned kStored = kLength + 8; // the record and one bus word
  constexpr unsigned kTailFirst = 5000;     // where the oldest samples in the region start
  const uint32_t trigger = m_board->gen7().CommandsOf(30).back()[1];
  SimBoard* board = &m_board->gen7().board();
  m_board->gen7().CircularRecordsOnTrigger(
      trigger, 15, Zyn21Board::kMemManager,
      [board](unsigned r, std::vector<uint8_t>& region) {
        Gen3PacketWriter w(Gen3Family::ZYN21, region.data(), region.size());
        for (unsigned c = 0; c < 2; ++c) {
          std::vector<int16_t> s(kStored);
          for (unsigned i = 0; i < kStored; ++i)
            s[i] = int16_t(Ramp(c, r, i % 10000));
          Gen3PacketFields f;
          f.channel = uint8_t(c);
          f.record_number = uint16_t(r);
          f.timestamp = 900000u * (r + 1);
          WriteRange(w, s, kTailFirst, kPretrigger, false, f);
          WriteRange(w, s, kPretrigger, kStored, true, f);
          WriteRange(w, s, 0, kTailFirst, false, f);
          const uint32_t acquired = board->Peek(kAcquisition + kAcquiredRow + c * kChannelStride);
          board->Poke(kAcquisition + kAcquiredRow + c * kChannelStride, acquired + 1);
        }
        w.FlushToEnd();
      },
      [board] { return (board->Peek(kAcquisition + 0x0C) & 1u) != 0; });

  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x3), 1);
  ASSERT_EQ(ZYN_SetChannelPretrigger(m_cu, 1, 0xFFFFFFFF, kPretrigger), 1) << ErrorLines();
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 2, kLength), 1) << ErrorLines();
  ASSERT_EQ(ZYN_ArmTrigger(m_cu, 1), 1) << ErrorLines();
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
  EXPECT_EQ(ZYN_GetAcquiredAll(m_cu, 1), 1);
  std::array<std::vector<int16_t>, 2> samples;
  void* targets[8] = {};
  for (unsigned c = 0; c < 2; ++c) {
    samples[c].assign(2 * kLength, -1);
    targets[c] = samples[c].data();
  }
  ZYNRecordHeader headers[2] = {};
  uint64_t timestamps[2] = {};
  ASSERT_EQ(ZYN_GetDataWHTS(m_cu, 1, targets, headers, timestamps, 2 * kLength, 2, 0, 2, 0x3, 0, kLength, 0), 1)
      << ErrorLines();
  for (unsigned r = 0; r < 2; ++r) {
    for (unsigned c = 0; c < 2; ++c)
      for (unsigned i : {0u, kTailFirst - 1, kTailFirst, kPretrigger, kLength - 1})
        ASSERT_EQ(samples[c][r * kLength + i], Ramp(c, r, i % 10000)) << r << " " << c << " " << i;
    EXPECT_EQ(headers[r].RecordNumber, r);
    EXPECT_EQ(headers[r].RecordLength, 200u + 8u) << "the firmware's post-trigger record";
    EXPECT_EQ(timestamps[r], 900000u * (r + 1));
  }
  // A read beyond the targets or the stored record is refused.
  EXPECT_EQ(ZYN_GetDataWHTS(m_cu, 1, targets, headers, timestamps, 2 * kLength - 1, 2, 0, 2, 0x3, 0, kLength, 0), 0);
  EXPECT_EQ(ZYN_GetData(m_cu, 1, targets, 2 * kLength, 2, 0, 1, 0x3, 0, 2 * kLength, 0), 0);
  EXPECT_TRUE(Logged("do not fit"));
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
}

// The limits of the 2 GiB record memory.
TEST_P(Zyn21MultiRecord, MemoryLimits) {
  unsigned value = 0;
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x1), 1);
  ASSERT_EQ(ZYN_GetMaxNofSamplesFromNofRecords(m_cu, 1, 1, &value), 1);
  EXPECT_EQ(value, 1020054656u);
  ASSERT_EQ(ZYN_GetMaxNofRecordsFromNofSamples(m_cu, 1, 1024, &value), 1);
  EXPECT_EQ(value, 978798u);
  // A mask naming no channel counts all of them.
  ASSERT_EQ(ZYN_MultiRecordSetChannelMask(m_cu, 1, 0x0), 1);
  ASSERT_EQ(ZYN_GetMaxNofRecordsFromNofSamples(m_cu, 1, 1024, &value), 1);
  EXPECT_EQ(value, 493901u);
  EXPECT_EQ(ZYN_GetAcquiredRecords(m_cu, 1), -1) << "0xFFFFFFFF for a mask of no channel";
  EXPECT_EQ(ZYN_GetMaxNofSamplesFromNofRecords(m_cu, 1, 0, &value), 0);
  EXPECT_TRUE(Logged("Input argument or channel count bad."));
}

// Reads the device refuses before it touches the transport.
TEST_P(Zyn21MultiRecord, ReadOutRefusals) {
  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 1, kRecordSamples), 1) << ErrorLines();
  std::vector<int16_t> a(kRecordSamples);
  struct Case {
    const char* name;
    std::array<void*, 8> targets;
    unsigned char bytes, mask;
    const char* line;
  };
  const Case cases[] = {
      {"no bytes per sample", {a.data(), a.data()}, 0, 0x3, "The number of bytes per sample must be a nonzero value."},
      {"mask above the channels", {a.data(), a.data()}, 2, 0xF0, "At least one channel must be active."},
      {"second target missing", {a.data(), nullptr}, 2, 0x3, "No target buffer for channel 2."},
      {"first target missing", {nullptr, a.data()}, 2, 0x3, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::array<void*, 8> targets = k.targets;
    EXPECT_EQ(ZYN_GetData(m_cu, 1, targets.data(), kRecordSamples, k.bytes, 0, 1, k.mask, 0, kRecordSamples, 0), 0);
    if (k.line) {
      EXPECT_TRUE(Logged(k.line)) << k.line;
    }
  }
}

// A read that asks for no sample, before any set-up or of an empty window,
// would answer 1 with nothing written: refused, the targets untouched.
TEST_P(Zyn21MultiRecord, ReadsOfNoSampleAreRefused) {
  std::array<std::vector<int16_t>, 2> kept;
  kept.fill(std::vector<int16_t>(kRecordSamples, 77));
  auto targets = kept;
  void* pointers[8] = {targets[0].data(), targets[1].data()};
  const auto read = [&](unsigned records, unsigned start_sample, unsigned samples) {
    return ZYN_GetData(m_cu, 1, pointers, kRecordSamples, 2, 0, records, 0x3, start_sample, samples, 0);
  };
  EXPECT_EQ(read(1, 0, kRecordSamples), 0);
  EXPECT_TRUE(Logged("GetData: no records are set up.")) << DeviceLog();
  EXPECT_EQ(targets, kept);

  ASSERT_EQ(ZYN_MultiRecordSetup(m_cu, 1, 1, kRecordSamples), 1) << ErrorLines();
  const struct {
    const char* what;
    unsigned records, start_sample, samples;
  } cases[] = {
      {"no records", 0, 0, kRecordSamples},
      {"no samples", 1, 0, 0},
      {"a window that ends where it starts", 1, 10, 10},
      {"a window past the record", 1, kRecordSamples, kRecordSamples + 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t lines = Count(DeviceLog(), "hold no samples.");
    EXPECT_EQ(read(c.records, c.start_sample, c.samples), 0);
    EXPECT_EQ(Count(DeviceLog(), "hold no samples."), lines + 1) << DeviceLog();
    EXPECT_EQ(targets, kept);
  }
}

// A loopback Ethernet unit in place of the transport's data path: frames of
// their own length, not whole buffers; register access stays on the board.
class EthernetStandIn : public PCIe_linux {
public:
  using PCIe_linux::PCIe_linux;
  int IsEthernetDevice() override { return 1; }
  int IsPCIeDevice() override { return 0; }
  int SetupDMA() override { return 1; }
  int SetTransferBuffers(unsigned int, unsigned int) override { return 1; }
  unsigned int GetMaxTransferSize() override { return kFrameBytes; }
  int ReceiveDataInit(int, unsigned int) override { return 1; }
  int GetTransferBufferStatus(unsigned int* filled) override {
    *filled = frames.empty() ? 0 : 1;
    return 1;
  }
  int ReceiveDataFinish(int, unsigned char** data, unsigned int* length) override {
    if (frames.empty())
      return 0;
    m_frame = std::move(frames.front());
    frames.pop_front();
    *data = m_frame.data();
    *length = unsigned(m_frame.size());
    return 1;
  }
  int TransferBufferParsingComplete() override {
    ++completed;
    return 1;
  }
  int FlushETHBuffers() override {
    ++flushes;
    return 1;
  }
  // Frames carry whole packets (the parser refuses split ones), three
  // chunks each: the last frame is shorter.
  static constexpr unsigned kFrameBytes = 3 * kChunk;
  void Send(const std::vector<uint8_t>& stream) {
    for (size_t at = 0; at < stream.size(); at += kFrameBytes)
      frames.emplace_back(stream.begin() + at, stream.begin() + std::min<size_t>(stream.size(), at + kFrameBytes));
  }
  std::deque<std::vector<uint8_t>> frames;
  unsigned completed = 0, flushes = 0;

private:
  std::vector<uint8_t> m_frame;
};

class Zyn21EthernetRecords : public Zyn21Test {};

// The direct-mode read-out over an Ethernet transport takes what frames
// arrive until every record is parsed; an empty unit ends after the polls
// and one flush.
TEST_F(Zyn21EthernetRecords, DirectModeReadsTheUnitsFrames) {
  m_board.reset(new Zyn21Board(m_driver.get(), profiles::Zyn21()));
  EthernetStandIn* eth = nullptr;
  PCIe_linux* transport = m_board->gen7().OpenTransport([&eth](unsigned product, int fd, unsigned long address) {
    return eth = new EthernetStandIn(product, fd, address);
  });
  std::unique_ptr<ZYN21> device(new ZYN21(transport, false));
  device->GetTraceLogger()->OpenLog(PathOf("ethernet.log").c_str(), ZYN_TRACE_LEVEL_TRACE, 0, false);
  ASSERT_EQ(device->Open(), 1) << ReadFiles(PathOf("ethernet.log"));
  ASSERT_EQ(device->MultiRecordSetChannelMask(0x3), 1);
  ASSERT_EQ(device->MultiRecordSetup(2, kRecordSamples), 1) << ErrorLines();
  ASSERT_EQ(device->ArmTrigger(), 1) << ErrorLines();
  SimBoard& board = m_board->gen7().board();
  for (unsigned c = 0; c < 2; ++c)
    board.Poke(kAcquisition + kAcquiredRow + c * kChannelStride, 2);
  std::vector<uint8_t> stream;
  RecordBytes(0, stream);
  RecordBytes(1, stream);
  eth->Send(stream);
  const unsigned frames = unsigned(eth->frames.size());

  std::array<std::vector<int16_t>, 2> samples;
  void* targets[8] = {};
  for (unsigned c = 0; c < 2; ++c) {
    samples[c].assign(2 * kRecordSamples, -1);
    targets[c] = samples[c].data();
  }
  ZYNRecordHeader headers[2] = {};
  uint64_t timestamps[2] = {};
  ASSERT_EQ(device->GetDataWHTS(targets, headers, timestamps, 2 * kRecordSamples, 2, 0, 2, 0x3, 0, kRecordSamples, 0),
            1)
      << ErrorLines();
  for (unsigned r = 0; r < 2; ++r) {
    for (unsigned c = 0; c < 2; ++c)
      for (unsigned i : {0u, 495u, 496u, kRecordSamples - 1})
        ASSERT_EQ(samples[c][r * kRecordSamples + i], Ramp(c, r, i)) << r << " " << c << " " << i;
    EXPECT_EQ(headers[r].RecordNumber, r);
    EXPECT_EQ(timestamps[r], 400000u * (r + 1) + 1);
  }
  EXPECT_EQ(eth->completed, frames);
  EXPECT_TRUE(eth->frames.empty());

  const uint64_t waited = m_clock->WaitedNs();
  EXPECT_EQ(device->GetDataWHTS(targets, headers, timestamps, 2 * kRecordSamples, 2, 0, 2, 0x3, 0, kRecordSamples, 0),
            0);
  EXPECT_EQ(eth->flushes, 1u);
  EXPECT_EQ(m_clock->WaitedNs() - waited, (100 * 1 + 10 * 200) * 1000000ull);
  EXPECT_NE(ReadFiles(PathOf("ethernet.log")).find("Data transfer failed 0 buffers filled."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn21MultiRecord, ::testing::Values(BoardTransport::kPCIe, BoardTransport::kUsb3),
                         [](const ::testing::TestParamInfo<BoardTransport>& info) {
                           return std::string(info.param == BoardTransport::kPCIe ? "Pcie" : "Usb3");
                         });

} // namespace
