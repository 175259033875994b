// The Gen7 streaming walk over 0x80000-byte transfer buffers of ZYN21
// packets (four channels, records of 8192 samples in packets of up to 8 KiB)
// into each channel's data and header buffers, beside memcpy of the same
// bytes (each packet's data, from where it lies in the buffer, to the same
// place in the channel's buffer) measured in the same run. Reported: bytes
// per second of both and the ratio of their medians.
#include "FakePCIeDriver.h"
#include "Gen3PacketWriter.h"
#include "Gen7BenchSupport.h"
#include "Gen7Board.h"
#include "MedianRatioSummary.h"
#include "SimClock.h"
#include "ZYNDeviceFactory.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"
#include "transfer/Gen3_Packets.h"
#include "transfer/Gen7_StreamingParser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kBufferBytes = 0x80000;
constexpr unsigned kChannels = 4;
constexpr size_t kRecordBytes = 8192 * 2;

struct Stream {
  std::vector<uint8_t> buffer;
  // Each packet's data: where it lies, its channel, its length.
  struct Piece {
    uint32_t offset, channel, bytes;
  };
  std::vector<Piece> pieces;
  size_t data_bytes = 0;
};

// One full buffer of whole records, channel after channel.
Stream MakeStream() {
  zyntest::Gen3StreamWriter w(zyntest::Gen3Family::ZYN21, kBufferBytes, 8192);
  std::vector<uint8_t> data(kRecordBytes);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8_t(i * 3);
  // More records than one buffer holds; the first buffer is measured.
  for (uint16_t r = 0; r < kBufferBytes / kRecordBytes + kChannels; ++r) {
    zyntest::Gen3PacketFields f;
    f.channel = uint8_t(r % kChannels);
    f.record_number = uint16_t(r / kChannels);
    f.timestamp = 1000u * r;
    w.WriteRecord(f, data.data(), data.size());
  }
  Stream s;
  s.buffer = w.Finish().front();
  for (uint32_t p = 0; p + 4 <= s.buffer.size();) {
    const uint8_t* packet = s.buffer.data() + p;
    const uint8_t type = packet[0];
    if (type != 1 && type != 2)
      break;
    const uint32_t header = type == 1 ? 24 : 8;
    const uint32_t n = gen3_detail::LoadU16(packet + 2);
    s.pieces.push_back({p + header, uint32_t(packet[5] & 0xF), n});
    s.data_bytes += n;
    p += (header + n + 127) & ~127u;
  }
  return s;
}

struct Targets {
  std::vector<uint8_t> data[8];
  std::vector<ZYNRecordHeader> headers[8];
  void* data_ptr[8] = {};
  void* header_ptr[8] = {};
  Targets() {
    for (unsigned c = 0; c < 8; ++c) {
      data[c].assign(kBufferBytes, 0);
      headers[c].assign(Gen7StreamHeaderSlots(kBufferBytes), ZYNRecordHeader{});
      data_ptr[c] = data[c].data();
      header_ptr[c] = headers[c].data();
    }
  }
};

void BM_Gen7Walk(benchmark::State& state) {
  static const Stream s = MakeStream();
  Targets t;
  Gen7StreamConfig config;
  config.parallel_samples = 8;
  config.sample_skip.fill(1);
  Gen7StreamState st{};
  uint32_t added[8], count[8], status[8];
  for (auto _ : state) {
    // The same buffer again: each pass starts without an open record.
    st = Gen7StreamState{};
    const int rc = Gen7ParseStreaming(config, st, s.buffer.data(), uint32_t(s.buffer.size()), t.data_ptr,
                                      t.header_ptr, {added, count, status}, 0xF, nullptr, "bench");
    if (rc != 1 || added[0] == 0) {
      state.SkipWithError("the walk refused the stream");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.data_bytes));
}

void BM_Memcpy(benchmark::State& state) {
  static const Stream s = MakeStream();
  Targets t;
  size_t at[8] = {};
  for (auto _ : state) {
    for (size_t& a : at)
      a = 0;
    for (const Stream::Piece& p : s.pieces) {
      std::memcpy(t.data[p.channel].data() + at[p.channel], s.buffer.data() + p.offset, p.bytes);
      at[p.channel] += p.bytes;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.data_bytes));
}

BENCHMARK(BM_Gen7Walk)->Arg(0x80000)->UseRealTime();
BENCHMARK(BM_Memcpy)->Arg(0x80000)->UseRealTime();

// A device of the Gen7 base opened by a control unit on the simulated PCIe
// board; each pull takes one transfer buffer the board fills with the
// stream above.
class BenchProduct : public zyntest::Gen7BenchProduct {
public:
  using Gen7BenchProduct::Gen7BenchProduct;
  int GetNofChannels() override { return kChannels; }
  int ConfigureDeviceDefault() override {
    m_nof_processing_channels = kChannels;
    m_parallel_samples = 8;
    return 1;
  }
};

void BM_GetDataStreaming(benchmark::State& state) {
  static const Stream s = MakeStream();
  zyntest::ScopedSimClock clock;
  zyntest::ScopedFakePCIeDriver driver;
  zyn::SetDeviceClassHook([](unsigned int id, HWIF* t) -> ZYN* { return id == 32 && t ? new BenchProduct(t) : nullptr; });
  zyntest::Gen7Board board(driver.get(), zyntest::profiles::Gen7Pcie());
  void* cu = CreateZYNControlUnit();
  if (ZYNControlUnit_FindDevices(cu) != 1) {
    state.SkipWithError("no device");
  } else {
    auto* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(cu, 1));
    device->GetHWIF()->SetXdmaBaseAddress(0x200000);
    device->GetHWIF()->SetupDMA();
    device->GetHWIF()->SetTransferBuffers(4, kBufferBytes);
    zyntest::FakePCIeDriver::Node& node = driver->node(0);
    node.auto_complete = true;
    node.link_bytes_per_s = 0; // the host's side alone: transfers land at once
    node.fill = [](uint32_t, uint8_t* data, uint32_t bytes) {
      std::memcpy(data, s.buffer.data(), s.buffer.size());
      return size_t(bytes);
    };
    Targets t;
    unsigned added[8], count[8], status[8];
    for (auto _ : state) {
      // Each buffer is the same stream: the parser's channels start idle.
      state.PauseTiming();
      static_cast<ZYNGen7*>(device)->PacketGenerator()->ResetNondestructive();
      state.ResumeTiming();
      if (ZYN_GetDataStreaming(cu, 1, t.data_ptr, t.header_ptr, 0xF, added, count, status) != 1 ||
          count[0] == 0) {
        state.SkipWithError("the pull failed");
        break;
      }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.data_bytes));
    // PCIe Gen3 x8: 8 GT/s a lane, 128b/130b.
    state.counters["line_rate_GBps"] = 8.0 * 8.0 * 128.0 / 130.0 / 8.0;
  }
  DeleteZYNControlUnit(cu);
  zyn::SetDeviceClassHook(nullptr);
}
BENCHMARK(BM_GetDataStreaming)->Arg(0x80000)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  benchsummary::MedianRatioSummary reporter("BM_Memcpy/", "BM_Gen7Walk/", "walk / memcpy speed");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"524288"});
}
