// The caller-buffer parsers of the ZYN5 and ZYN6 read-outs over 128 KiB
// buffers of the packet writer, each beside memcpy of the same bytes (the
// packets' data, from where it lies, into the flat caller buffers) in the
// same run; the ZYN6 circular parse and sort and the disk-stream header
// conversion report their rates.
#include "Gen3PacketWriter.h"
#include "MedianRatioSummary.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYN6Modules/ZYN6_PacketGen.h"
#include "ZYNApi.h"
#include "ZYNTraceLogger.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kBufferBytes = 128 * 1024;
constexpr size_t kBuffers = 32;

// Entry b of pieces belongs to entry b of buffers, as byte offsets into that buffer with their
// lengths. They are worked out before any timing, so Reference copies without reading a single
// packet header.
struct Stream {
  std::vector<std::vector<uint8_t>> buffers;
  // Per buffer, the data pieces the walk copies, in order.
  std::vector<std::vector<std::pair<size_t, size_t>>> pieces;
};

// Wide records (types 9/10, 32-byte headers, which the offline walk reads
// the same) on one or two channels.
Stream MakeStream(size_t record_bytes, size_t packet_data, int channels) {
  zyntest::Gen3StreamWriter w(zyntest::Gen3Family::ZYN5, kBufferBytes, packet_data);
  std::vector<uint8_t> samples(record_bytes);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = uint8_t(i * 13);
  // The limit counts sample bytes alone, nine tenths of 4 MiB, because headers and padding take
  // room as well. It gives 922 records of 4096 bytes or 58 of 65536.
  for (uint32_t n = 0; n * record_bytes < kBuffers * kBufferBytes * 9 / 10; ++n) {
    zyntest::Gen3PacketFields f;
    f.type = 9;
    f.channel = uint8_t(n % channels);
    // Numbers count up per channel, not over the stream: with two channels n = 5 becomes record 2
    // of channel 1.
    f.record_number = uint16_t(n / channels);
    w.WriteRecord(f, samples.data(), samples.size());
  }
  Stream s;
  s.buffers = w.Finish();
  for (auto& b : s.buffers) {
    std::vector<std::pair<size_t, size_t>> p;
    // At least 128 bytes must remain, which keeps the reads of the type and of the length at
    // offset 2 inside the buffer.
    for (size_t at = 0; at + 128 <= b.size();) {
      const uint8_t type = b[at];
      uint16_t d;
      std::memcpy(&d, &b[at + 2], 2);
      const size_t header = type == 0 ? 4 : 32;
      // Type 0 packets add no piece, since they hold no record data; their length still moves the
      // walk on.
      if (type != 0)
        p.emplace_back(at + header, d);
      // Packets start on 128-byte boundaries, so a step covers the padding too: 32 + 8192 = 8224
      // rounds up to 8320.
      const size_t step = (header + d + 127) / 128 * 128;
      // A type 0 packet of length zero ends the walk: adding the whole buffer size makes the loop
      // condition fail.
      at += type == 0 && d == 0 ? b.size() : step;
    }
    s.pieces.push_back(std::move(p));
  }
  return s;
}

// Output space for eight channels. The unique_ptr arrays own the memory, while dp and hp repeat
// the same addresses as the plain pointer arrays the parsers take, so they are valid only as long
// as the Room.
struct Room {
  explicit Room(size_t n) {
    for (int c = 0; c < 8; ++c) {
      data[c].reset(new uint8_t[n]);
      // One header per 128-byte step plus one, 1025 for a 128 KiB buffer, is more than the packets
      // a buffer can hold.
      headers[c].reset(new ZYNRecordHeader[n / 128 + 1]());
      // Writing the memory here brings its pages in before the timed loop, which would otherwise
      // pay for the first touch.
      std::memset(data[c].get(), 0, n);
      dp[c] = data[c].get();
      hp[c] = headers[c].get();
    }
  }
  std::unique_ptr<uint8_t[]> data[8];
  std::unique_ptr<ZYNRecordHeader[]> headers[8];
  void* dp[8];
  ZYNRecordHeader* hp[8];
  uint32_t added[8] = {}, nheaders[8] = {}, status[8] = {};
};

void Reference(benchmark::State& state, const Stream& s, Room& room) {
  for (auto _ : state)
    for (size_t b = 0; b < s.buffers.size(); ++b) {
      // Each buffer's pieces are packed from the start of channel 0's memory again, so a Room of
      // one buffer's size is enough.
      size_t at = 0;
      for (const auto& piece : s.pieces[b]) {
        std::memcpy(room.data[0].get() + at, s.buffers[b].data() + piece.first, piece.second);
        at += piece.second;
      }
      benchmark::DoNotOptimize(room.data[0].get());
      benchmark::ClobberMemory();
    }
  // Counts whole buffers, headers and padding included, as the parse benchmarks do, so the rates
  // share one basis.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.buffers.size() * kBufferBytes));
}

void BM_Zyn5StreamingParse(benchmark::State& state) {
  const Stream s = MakeStream(size_t(state.range(0)), 8192, 1);
  Room room(kBufferBytes);
  ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  ZYN5_PacketGen::DeviceConfiguration k{};
  k.nof_channels = 2;
  k.flush_size = 1024;
  for (auto& c : k.channels) {
    c.bytes_per_sample = 2;
    c.sample_period = 8;
  }
  // Declared outside both loops, so each call gets what the one before left. This matters for
  // 65536-byte records: their eight packets take 8 * 8320 = 66560 bytes, so no buffer holds two
  // whole ones and records run on into the next buffer.
  ZYN5_PacketGen::ParserState states[8] = {};
  for (auto _ : state)
    for (const auto& b : s.buffers)
      if (!ZYN5_PacketGen::ParsePacketDataStreamingInternal2(b.data(), uint32_t(b.size()), room.dp, room.hp, room.added,
                                                             room.nheaders, room.status, 0x01, states, k, &logger)) {
        state.SkipWithError("parse failed");
        return;
      }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.buffers.size() * kBufferBytes));
}

void BM_ZyndataParse(benchmark::State& state) {
  const Stream s = MakeStream(size_t(state.range(0)), 8192, 1);
  Room room(kBufferBytes);
  // The configuration is laid out by byte offset: ten 32-bit words fill bytes 0 to 39, and the
  // rate takes bytes 184 to 191.
  uint8_t structure[208] = {};
  const uint32_t words[] = {35, 1234, 1, 0, 0, 2, 0, 1024, 2, 2};
  std::memcpy(structure, words, sizeof words);
  const double rate = 5e9;
  std::memcpy(structure + 184, &rate, 8);
  ZYNData* d = nullptr;
  ZYNData_Create(&d);
  if (!ZYNData_InitPacketStream(d, structure, nullptr)) {
    state.SkipWithError("structure refused");
    return;
  }
  for (auto _ : state)
    for (const auto& b : s.buffers)
      if (!ZYNData_ParsePacketStream(d, b.data(), uint32_t(b.size()), room.dp, room.hp, room.added, room.nheaders,
                                     room.status, 0x01)) {
        state.SkipWithError("parse failed");
        return;
      }
  ZYNData_Destroy(d);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.buffers.size() * kBufferBytes));
}

void BM_MemcpyReference(benchmark::State& state) {
  // These arguments have to stay equal to those of BM_Zyn5StreamingParse, or the ratio would
  // compare different bytes.
  const Stream s = MakeStream(size_t(state.range(0)), 8192, 1);
  Room room(kBufferBytes);
  Reference(state, s, room);
}

// One record region of 4608-byte packets, parsed and sorted.
void BM_Zyn6CircularParseAndSort(benchmark::State& state) {
  const size_t record = size_t(state.range(0));
  // A buffer of twice the record plus four packets takes the whole record, so front() below has
  // all of it.
  zyntest::Gen3StreamWriter w(zyntest::Gen3Family::ZYN6, record * 2 + 4608 * 4, 4576);
  zyntest::Gen3PacketFields f;
  f.trigger = 0x20000;
  std::vector<uint8_t> samples(record, 7);
  w.WriteRecord(f, samples.data(), samples.size());
  std::vector<uint8_t> region = w.Finish().front();
  // The region holds the record's packets only, no flush packets.
  region.resize((record + 4575) / 4576 * 4608);
  // The spare 4608 bytes leave room for the last packet at full length, 15 * 4576 = 68640. The
  // parse writes inter and the sort reads it into target.
  std::vector<uint8_t> inter(record + 4608), target(record);
  void* buffers[8] = {inter.data()};
  const void* inters[8] = {inter.data()};
  void* targets[8] = {target.data()};
  ZYNTraceLogger logger(0, 0, 0, "bench", "none");
  ZYN6_PacketGen gen(nullptr, nullptr, &logger);
  ZYNRecordHeader header{};
  for (auto _ : state) {
    // Fresh for each iteration and handed from the parse to the sort, which takes the two arrays
    // in the opposite order. The sort runs only if the parse succeeded.
    uint32_t written[8] = {};
    int32_t trig[8] = {};
    if (!gen.ParsePacketDataCircularBuffer(region.data(), uint32_t(region.size()), buffers, &header, nullptr,
                                           uint32_t(inter.size()), 2, 0, 0x01, written, trig, 1, 16, 1, 100, 0,
                                           uint32_t(record / 2), 0, 2880) ||
        !gen.SortCircularBufferData(targets, inters, trig, written, 0, 100, 2, uint32_t(record / 2), 1, 0x01)) {
      state.SkipWithError("parse failed");
      return;
    }
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(record));
}

void BM_DiskStreamHeaders(benchmark::State& state) {
  const uint32_t count = 4096;
  std::vector<uint8_t> raw(32 * count);
  // Synthetic bytes, not headers from the packet writer; the pattern repeats after 256 bytes, so
  // eight different headers recur.
  for (size_t i = 0; i < raw.size(); ++i)
    raw[i] = uint8_t(i * 7);
  std::vector<ZYNDiskStreamRecordHeader> out(count);
  const uint32_t parallel[8] = {4, 4, 4, 4, 4, 4, 4, 4}, skip[8] = {1, 1, 1, 1, 1, 1, 1, 1}, zero[8] = {};
  uint32_t converted = 0;
  for (auto _ : state) {
    ZYN5_PacketGen::ParseDiskStreamHeadersInternal(raw.data(), count, out.data(), &converted, 0, 1, parallel, 1, 0,
                                                   skip, zero, zero, 5e9, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// The argument name becomes part of the benchmark's name, as in "record:4096". The keys and
// prefixes in main must match it for the summary to pair the runs.
BENCHMARK(BM_Zyn5StreamingParse)->ArgName("record")->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZyndataParse)->ArgName("record")->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyReference)->ArgName("record")->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zyn6CircularParseAndSort)->ArgName("record")->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiskStreamHeaders)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary streaming("BM_Zyn5StreamingParse/", "BM_MemcpyReference/",
                                             "parse / memcpy time");
  return benchsummary::RunWithSummary(argc, argv, streaming, {"record:4096", "record:65536"});
}
