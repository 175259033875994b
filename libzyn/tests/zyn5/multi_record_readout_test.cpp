// ZYN5 multi-record readout through the exported functions on the simulated
// board: each trigger writes the records of the masked channels into the
// DRAM FIFO as the firmware packs them (records back to back, no packet
// across a chunk), the host drains it in transfers and parses the records,
// headers and time stamps into its buffers.
#include "CloseKinds.h"
#include "RecordReadContract.h"
#include "SimClock.h"
#include "Zyn5Test.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kAcquired = zyn5board::kAcquisition + 0x28, kStride = 28;
constexpr unsigned kTransfer = 4096;

int16_t Ramp(unsigned channel, unsigned record, unsigned i) {
  return int16_t(channel * 10000 + record * 1010 + i);
}
uint64_t Stamp(unsigned channel, unsigned record) { return 100000u * (record + 1) + channel; }

class Zyn5ReadoutProbe : public ZYN5 {
public:
  using ZYN5::ZYN5;
  unsigned Chunk() {
    unsigned c = 0;
    m_packet_gen->GetChunkSize(&c);
    return c;
  }
  bool Headers(bool on) { return m_packet_gen->SetPacketHeaderEnabled(on) != 0; }
  bool SetChunk(unsigned size) { return m_packet_gen->SetChunkSize(size) != 0; }
  bool ReadsEnded() const { return m_read_gate.ended(); }
  unsigned Remaining(unsigned channel, unsigned* record) {
    unsigned length = 0;
    m_packet_gen->GetRemainingPacket(channel, nullptr, &length, record);
    return length;
  }
};

// What the firmware has written so far: the stream position fixes where
// packets may go, since none crosses a chunk.
struct Fifo {
  unsigned chunk = 1024;
  unsigned samples = 1000;
  unsigned channels = 2; // the firmware writes only the masked ones: 0x1 or 0x3
  bool raw = false;
  unsigned record = 0;
  unsigned records = 0; // after the last one the packet generator's time-out flushes the chunk
  size_t position = 0;

  void Packet(std::vector<uint8_t>& out, const Gen3PacketFields& f, bool start, const uint8_t* data, size_t n) {
    std::vector<uint8_t> bytes(Gen3PacketWriter::PacketSize(Gen3Family::ZYN5, f.type, n));
    Gen3PacketWriter w(Gen3Family::ZYN5, bytes.data(), bytes.size());
    EXPECT_TRUE(start ? w.Start(f, data, n) : w.Continue(f, data, n));
    out.insert(out.end(), bytes.begin(), bytes.end());
    position += bytes.size();
  }
  void Record(std::vector<uint8_t>& out) {
    std::vector<std::vector<int16_t>> s(channels, std::vector<int16_t>(samples));
    for (unsigned c = 0; c < channels; ++c)
      for (unsigned i = 0; i < samples; ++i)
        s[c][i] = Ramp(c, record, i);
    if (raw) { // chunk by chunk of each channel in turn
      const size_t bytes = samples * 2;
      for (size_t at = 0; at < bytes; at += chunk)
        for (unsigned c = 0; c < channels; ++c) {
          const auto* p = reinterpret_cast<const uint8_t*>(s[c].data()) + at;
          out.insert(out.end(), p, p + std::min<size_t>(chunk, bytes - at));
        }
      ++record;
      return;
    }
    for (unsigned c = 0; c < channels; ++c) {
      const auto* d = reinterpret_cast<const uint8_t*>(s[c].data());
      Gen3PacketFields f;
      f.channel = uint8_t(c);
      f.record_number = uint16_t(record);
      f.timestamp = Stamp(c, record);
      for (size_t at = 0; at < samples * 2u;) {
        f.type = at == 0 ? 9 : 10;
        const size_t room = chunk - position % chunk;
        const size_t n = std::min(samples * 2u - at, room - 32);
        f.last = at + n == samples * 2u;
        Packet(out, f, at == 0, d + at, n);
        at += n;
      }
    }
    if (++record == records && position % chunk != 0) {
      std::vector<uint8_t> flush(chunk - position % chunk);
      Gen3PacketWriter w(Gen3Family::ZYN5, flush.data(), flush.size());
      EXPECT_TRUE(w.Flush(uint16_t(flush.size() - 4)));
      out.insert(out.end(), flush.begin(), flush.end());
      position += flush.size();
    }
  }
};

class Zyn5Readout : public Zyn5Test<Zyn5ReadoutProbe>, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    Zyn5Test::SetUp();
    Zyn5Variant v;
    v.usb3 = GetParam();
    ASSERT_EQ(Find(v), 1) << ErrorLines();
    m_device = Zyn5();
    ASSERT_NE(m_device, nullptr);
    ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransfer), 1) << ErrorLines();
    m_fifo->chunk = m_device->Chunk();
    ASSERT_EQ(m_fifo->chunk, 1024u);
    ASSERT_EQ(ZYN_SWTrig(m_cu, 1), 1);
    const uint32_t trigger = m_board->CommandsOf(30).back()[1];
    SimBoard* board = &m_board->board();
    auto fifo = m_fifo;
    auto armed = m_armed;
    m_board->RecordsOnTrigger(
        trigger, 15,
        [board, fifo](std::vector<uint8_t>& out) {
          fifo->Record(out);
          for (uint32_t c = 0; c < 2; ++c)
            board->Poke(kAcquired + c * kStride, board->Peek(kAcquired + c * kStride) + 1);
        },
        [armed] { return *armed; });
  }
  // A set-up of `records` records, armed and triggered until all are in.
  void Acquire(unsigned records, unsigned samples, unsigned char mask = 0x3) {
    m_fifo->samples = samples;
    m_fifo->channels = mask == 0x1 ? 1 : 2;
    m_fifo->records = records;
    AcquireAll(mask, records, samples, *m_armed);
  }
  struct Read {
    int result = 0;
    std::array<std::vector<int16_t>, 2> samples;
    std::vector<ZYNRecordHeader> headers;
    std::vector<uint64_t> timestamps;
  };
  // Targets with a sentinel past the room the call is told of.
  Read Get(int form, unsigned start, unsigned records, unsigned char mask, unsigned first, unsigned end,
           unsigned room = 0) {
    Read r;
    const unsigned size = room ? room : records * (end - first);
    void* targets[8] = {};
    for (unsigned c = 0; c < 2; ++c) {
      r.samples[c].assign(size + 16, int16_t(-1));
      targets[c] = r.samples[c].data();
    }
    r.headers.assign(records, ZYNRecordHeader{});
    r.timestamps.assign(records, 0);
    if (form == 0)
      r.result = ZYN_GetData(m_cu, 1, targets, size, 2, start, records, mask, first, end, 0);
    else if (form == 1)
      r.result = ZYN_GetDataWH(m_cu, 1, targets, r.headers.data(), size, 2, start, records, mask, first, end, 0);
    else
      r.result = ZYN_GetDataWHTS(m_cu, 1, targets, r.headers.data(), r.timestamps.data(), size, 2, start, records,
                                 mask, first, end, 0);
    return r;
  }
  // The window [first, end) of records start.. of the masked channels.
  void ExpectRecords(const Read& r, unsigned start, unsigned records, unsigned char mask, unsigned first,
                     unsigned end) {
    const unsigned w = end - first;
    for (unsigned c = 0; c < 2; ++c) {
      if (!((mask >> c) & 1u))
        continue;
      for (unsigned k = 0; k < records; ++k)
        for (unsigned i = 0; i < w; ++i)
          ASSERT_EQ(r.samples[c][k * w + i], Ramp(c, start + k, first + i)) << c << " " << k << " " << i;
      EXPECT_EQ(r.samples[c][records * w], -1) << "nothing past the request";
    }
  }

  Zyn5ReadoutProbe* m_device = nullptr;
  std::shared_ptr<Fifo> m_fifo = std::make_shared<Fifo>();
  std::shared_ptr<bool> m_armed = std::make_shared<bool>(false);
};

// Record ranges through the three forms: samples, headers by record
// number, time stamps; a window of each record; one channel of two; the
// transfer buffers back at their size after each read.
TEST_P(Zyn5Readout, RecordRangesHeadersTimestampsAndWindows) {
  // 992 samples: a record of a channel fills two chunks exactly.
  ASSERT_NO_FATAL_FAILURE(Acquire(5, 992));
  Read a = Get(2, 0, 2, 0x3, 0, 992);
  ASSERT_EQ(a.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(a, 0, 2, 0x3, 0, 992));
  for (unsigned k = 0; k < 2; ++k) {
    EXPECT_EQ(a.headers[k].RecordNumber, k);
    EXPECT_EQ(a.headers[k].RecordLength, 992u);
    EXPECT_EQ(a.timestamps[k], a.headers[k].Timestamp);
  }
  EXPECT_TRUE(Logged("GetDataInternal(ptr, ptr, ptr, 1984, 2, 0, 2, 0x03, 0, 992, 0) -> 1\n"));

  Read b = Get(1, 2, 1, 0x3, 100, 600);
  ASSERT_EQ(b.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(b, 2, 1, 0x3, 100, 600));
  EXPECT_EQ(b.headers[0].RecordNumber, 2u);
  EXPECT_EQ(b.headers[0].RecordLength, 600u) << "the window's end";

  Read c = Get(0, 3, 2, 0x2, 0, 992);
  ASSERT_EQ(c.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(c, 3, 2, 0x2, 0, 992));
  EXPECT_EQ(c.samples[0][0], -1) << "channel 1 not read";
  EXPECT_EQ(m_board->RecordBytesWaiting(), 0u);
  EXPECT_EQ(ZYN_MultiRecordClose(m_cu, 1), 1) << ErrorLines();
}

// The transfer steps: three records of two chunks are one full transfer and
// one of 2048 bytes; the chunk step is left out while nothing is missing;
// the buffers are set back to the full size.
TEST_P(Zyn5Readout, TransferStepsAndRestore) {
  ASSERT_NO_FATAL_FAILURE(Acquire(3, 992, 0x1));
  Read r = Get(0, 0, 3, 0x1, 0, 992);
  ASSERT_EQ(r.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(r, 0, 3, 0x1, 0, 992));
  const std::string log = DeviceLog();
  const size_t step = log.find("SetTransferBuffers(4, 2048) -> 1\n");
  ASSERT_NE(step, std::string::npos);
  EXPECT_NE(log.find("SetTransferBuffers(4, 4096) -> 1\n", step), std::string::npos);
  EXPECT_EQ(m_board->RecordBytesWaiting(), 0u) << "no chunk read past the records";
}

// Records that end inside a chunk: the chunk step completes the range and
// keeps the next record's start packet, which the next read parses first.
TEST_P(Zyn5Readout, PacketLeftByTheLastReadIsParsedFirst) {
  ASSERT_NO_FATAL_FAILURE(Acquire(3, 1000, 0x1));
  for (unsigned start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    Read r = Get(2, start, 1, 0x1, 0, 1000);
    ASSERT_EQ(r.result, 1) << ErrorLines();
    ASSERT_NO_FATAL_FAILURE(ExpectRecords(r, start, 1, 0x1, 0, 1000));
    EXPECT_EQ(r.timestamps[0], r.headers[0].Timestamp);
    EXPECT_EQ(r.headers[0].RecordNumber, start);
    unsigned record = 99;
    if (start < 2) {
      EXPECT_GT(m_device->Remaining(1, &record), 0u);
      EXPECT_EQ(record, start + 1);
    }
  }
  EXPECT_EQ(m_device->Remaining(1, nullptr), 0u);
}

// Without packet headers the transfers are copied chunk by chunk to the
// channels in turn, and the copy stops at the bytes the request expects.
TEST_P(Zyn5Readout, RawModeEndsAtTheExpectedBytes) {
  m_fifo->raw = true;
  ASSERT_NO_FATAL_FAILURE(Acquire(3, 1024));
  ASSERT_TRUE(m_device->Headers(false));
  Read r = Get(0, 0, 2, 0x3, 0, 1024);
  ASSERT_EQ(r.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(r, 0, 2, 0x3, 0, 1024));
  EXPECT_EQ(m_board->RecordBytesWaiting(), 4096u) << "the third record stays in the FIFO";
}

TEST_P(Zyn5Readout, EveryRecordReadKeepsToTheStatedBuffers) {
  ASSERT_NO_FATAL_FAILURE(Acquire(6, 992));
  ExpectRecordReadContract(m_cu, RecordReads(), {2, 0x3, 2, 0, 2, 992, sizeof(ZYNRecordHeader), true},
                           [this] { return ErrorLines(); });
}

// Refusals: the first target null (even when channel 1 is not read) ends
// the call at once; a target too short or a missing channel target is
// refused before anything is moved.
TEST_P(Zyn5Readout, Refusals) {
  ASSERT_NO_FATAL_FAILURE(Acquire(2, 992));
  std::vector<int16_t> one(4000, -1);
  void* second_only[8] = {nullptr, one.data()};
  EXPECT_EQ(ZYN_GetData(m_cu, 1, second_only, 992, 2, 0, 1, 0x2, 0, 992, 0), 0);
  EXPECT_FALSE(Logged("GetDataInternal(ptr, ptr, ptr, 992, 2, 0, 1, 0x02"));

  Read shortened = Get(0, 0, 2, 0x3, 0, 992, 1000);
  EXPECT_EQ(shortened.result, 0);
  EXPECT_TRUE(
      Logged("The call would write 1984 samples of 2 bytes into each channel buffer, which is stated as 1000 samples "
             "(2000 bytes).\n"));
  EXPECT_EQ(shortened.samples[0][1000], -1);
  EXPECT_EQ(shortened.samples[0][0], -1) << "nothing moved";

  void* first_only[8] = {one.data(), nullptr};
  EXPECT_EQ(ZYN_GetData(m_cu, 1, first_only, 1984, 2, 0, 2, 0x3, 0, 992, 0), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory for parameter 'target_buffers[1]'.\n"));

  // A chunk no larger than a continue header would size the transfers by
  // a division by zero or a wrapped difference.
  ASSERT_TRUE(m_device->SetChunk(0));
  EXPECT_EQ(Get(0, 0, 2, 0x3, 0, 992).result, 0);
  EXPECT_TRUE(Logged("Chunk size 0 does not exceed the continue-packet header of 16 bytes.\n"));
  ASSERT_TRUE(m_device->SetChunk(1024));

  // The records are still there for a proper read.
  Read r = Get(0, 0, 2, 0x3, 0, 992);
  ASSERT_EQ(r.result, 1) << ErrorLines();
  ASSERT_NO_FATAL_FAILURE(ExpectRecords(r, 0, 2, 0x3, 0, 992));
}

// A record the board never wrote: the transfer waiting for it fails (in
// bounded time on the library clock, though the device class sets no
// transfer time-out), the call fails with the message, and the buffers are
// set back to full size.
TEST_P(Zyn5Readout, TransferFailingMidReadout) {
  ASSERT_NO_FATAL_FAILURE(Acquire(1, 992, 0x1));
  const uint64_t before = m_clock->NowNs();
  Read r = Get(0, 0, 2, 0x1, 0, 992);
  // Its own bound of 10 s after what the board did send (128 ns on the PCIe
  // link); the USB 3 wait takes its 50 ms margin on top.
  EXPECT_EQ(m_clock->NowNs() - before, GetParam() ? 10050000000ull : 10000000128ull);
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(Logged("Data transfer failed.\n"));
  const std::string log = DeviceLog();
  const size_t end = log.find("GetDataInternal(ptr, ptr, ptr, 1984, 2, 0, 2, 0x01, 0, 992, 0) -> 0\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(log.rfind("SetTransferBuffers(4, 4096) -> 1\n", end), std::string::npos);
  EXPECT_EQ(r.samples[0][991], Ramp(0, 0, 991)) << "the record that came is there";
}

// A read of many records, on a thread of its own, ended with the device
// while the board holds it inside its second transfer (until the close has
// ended the reads): it fails at the next transfer, and the board is found
// and read again. Over PCIe: the simulated USB 3 bridge does not open a
// second time.
TEST_P(Zyn5Readout, ReadEndsWithTheDeviceAndTheBoardReadsAgain) {
  if (GetParam())
    GTEST_SKIP() << "PCIe only";
  constexpr unsigned kMany = 4000, kSamples = 992;
  FakePCIeDriver::Node& node = m_driver->node(0);
  const auto fill = node.fill;
  for (CloseKind kind : kCloseKinds) {
    SCOPED_TRACE(NameOf(kind));
    ASSERT_NO_FATAL_FAILURE(Acquire(kMany, kSamples));
    std::vector<int16_t> samples[2] = {std::vector<int16_t>(kMany * kSamples), std::vector<int16_t>(kMany * kSamples)};
    void* targets[8] = {samples[0].data(), samples[1].data()};
    void* cu = m_cu;
    Zyn5ReadoutProbe* device = m_device;
    std::atomic<unsigned> transfers{0};
    std::atomic<bool> held{false};
    node.fill = [&, device](uint32_t index, uint8_t* data, uint32_t bytes) {
      if (++transfers == 2) {
        held = true;
        WaitUntil([device] { return device->ReadsEnded(); });
      }
      return fill(index, data, bytes);
    };
    CallInside call(
        [cu, &targets] { return ZYN_GetData(cu, 1, targets, kMany * kSamples, 2, 0, kMany, 0x3, 0, kSamples, 0); });
    ASSERT_TRUE(WaitUntil([&] { return held.load() || call.Done(); }));
    ASSERT_TRUE(held.load()) << "the read ended before its second transfer: " << call.Result() << ErrorLines();

    EndDevice(m_cu, kind);
    EXPECT_EQ(call.Result(), 0);
    node.fill = fill;
    EXPECT_GT(m_board->RecordBytesWaiting(), 0u) << "the read stopped";
    EXPECT_EQ(samples[1][kSamples - 1], Ramp(1, 0, kSamples - 1)) << "the records that came are there";

    ASSERT_EQ(FindAgain(m_cu, Dir()), 1) << ErrorLines();
    m_device = Zyn5();
    ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, kTransfer), 1) << ErrorLines();
    m_board->DropRecordBytes();
    for (uint32_t c = 0; c < 2; ++c)
      m_board->board().Poke(kAcquired + c * kStride, 0);
    *m_fifo = Fifo();
    m_fifo->chunk = m_device->Chunk();
    ASSERT_NO_FATAL_FAILURE(Acquire(2, kSamples));
    Read r = Get(0, 0, 2, 0x3, 0, kSamples);
    ASSERT_EQ(r.result, 1) << ErrorLines();
    ASSERT_NO_FATAL_FAILURE(ExpectRecords(r, 0, 2, 0x3, 0, kSamples));
    *m_fifo = Fifo();
    m_fifo->chunk = m_device->Chunk();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn5Readout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Usb3" : "Pcie"; });

} // namespace

namespace {

// The page-wise access of older callers and the fixed sample-format answers.
TEST_P(Zyn5Readout, PagesAndSampleFormat) {
  ASSERT_NO_FATAL_FAILURE(Acquire(2, 992, 0x1));
  EXPECT_EQ(ZYN_GetSamplesPerPage(m_cu, 1), int(kTransfer / 2));
  ASSERT_EQ(ZYN_CollectDataNextPage(m_cu, 1), 1) << ErrorLines();
  const auto* page = static_cast<const int16_t*>(ZYN_GetPtrStream(m_cu, 1));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page[16], Ramp(0, 0, 0)) << "the start packet's first sample after its 32-byte header";
  if (!GetParam()) {
    EXPECT_NE(ZYN_GetPtrData(m_cu, 1, 3), nullptr);
    EXPECT_EQ(ZYN_GetPtrData(m_cu, 1, 4), nullptr);
    EXPECT_TRUE(Logged("GetPtrData: Buffer index 4 out of range, 4 buffers set\n"));
  }
  unsigned bytes = 0;
  EXPECT_EQ(ZYN_GetNofBytesPerSample(m_cu, 1, &bytes), 1);
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(ZYN_GetNofBytesPerSample(m_cu, 1, nullptr), 1);
  EXPECT_EQ(ZYN_GetOutputWidth(m_cu, 1), 16);
  EXPECT_EQ(ZYN_GetDataFormat(m_cu, 1), 0);
  EXPECT_EQ(ZYN_GetLvlTrigChannel(m_cu, 1), 0);
  EXPECT_EQ(ZYN_GetLvlTrigLevel(m_cu, 1), 0);
}

} // namespace
