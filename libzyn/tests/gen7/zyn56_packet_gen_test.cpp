// The ZYN5 and ZYN6 packet-generator drivers against the simulated module
// registers: the rows of the family table they add, and the streaming walk
// reached through the driver with a stand-in device.
#include "Gen3PacketWriter.h"
#include "ModuleTest.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYN6Modules/ZYN6_PacketGen.h"
#include "ZYNApi.h"
#include "Zyn5DataPathStandIn.h"

using namespace zyntest;

namespace {

class Zyn56PacketGen : public Gen7ModuleTest {
protected:
  template <class T>
  std::unique_ptr<T> Gen(uint32_t major, uint32_t minor, int expected = 1) {
    std::unique_ptr<T> p(new T(&device, &m_device->RegisterBus(), Logger()));
    Board().Poke(kBase, 5);
    Board().Poke(kBase + 4, major << 16 | minor);
    EXPECT_EQ(p->Init(kBase), expected) << major << "." << minor;
    Mark();
    return p;
  }
  Zyn5StandIn device;
};

TEST_F(Zyn56PacketGen, VersionRangesAndChunkRules) {
  struct Case {
    bool zyn6;
    uint32_t major, minor;
    int result;
  };
  for (const Case& c : {Case{false, 2, 1, 1}, Case{false, 2, 5, 1}, Case{false, 3, 0, 0}, Case{true, 1, 2, 1},
                        Case{true, 2, 0, 0}}) {
    std::unique_ptr<PacketGenModule> p;
    if (c.zyn6)
      p = Gen<ZYN6_PacketGen>(c.major, c.minor, c.result);
    else
      p = Gen<ZYN5_PacketGen>(c.major, c.minor, c.result);
    if (c.result == 0) {
      EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
      EXPECT_EQ(p->Reset(), 0);
      EXPECT_TRUE(Writes().empty()) << "a refused version reaches no register";
    }
  }
  struct Chunk {
    bool zyn6;
    unsigned size;
    int result;
    unsigned written;
  };
  for (const Chunk& c : {Chunk{false, 1536, 0, 0}, Chunk{false, 2048, 1, 2047}, Chunk{true, 5760, 1, 5760},
                         Chunk{true, 1024, 0, 0}}) {
    std::unique_ptr<PacketGenModule> p;
    if (c.zyn6)
      p = Gen<ZYN6_PacketGen>(1, 0);
    else
      p = Gen<ZYN5_PacketGen>(2, 0);
    Board().Poke(kBase + 0x10, 0xABCD0000);
    EXPECT_EQ(p->SetChunkSize(c.size), c.result) << c.size;
    if (c.result)
      EXPECT_EQ(Reg(0x10), 0xABCD0000u | c.written) << c.size;
    else
      EXPECT_TRUE(Writes().empty()) << c.size;
  }
  auto z6 = Gen<ZYN6_PacketGen>(0, 0);
  EXPECT_EQ(z6->ForceFlushOnRecordStop(true), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~(1u << 5), 1u << 5}})) << "bit 5 at every version";
  auto z5 = Gen<ZYN5_PacketGen>(0, 0);
  EXPECT_EQ(z5->ForceFlushOnRecordStop(true), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~(1u << 2), 0}}));
}

TEST_F(Zyn56PacketGen, OverflowGroupsByFamilyAndVersion) {
  struct Case {
    int family; // 0 ZYN5 1.x, 1 ZYN5 2.0, 2 ZYN6
    uint32_t reg;
    unsigned mask;
  };
  for (const Case& c : {Case{0, 0x210, 0x3}, Case{1, 0x210, 0x12}, Case{2, 0x210, 0x12}, Case{2, 0x800000, 0x80}}) {
    std::unique_ptr<PacketGenModule> p;
    if (c.family == 2)
      p = Gen<ZYN6_PacketGen>(1, 0);
    else
      p = Gen<ZYN5_PacketGen>(c.family == 0 ? 1 : 2, 0);
    Board().Poke(kBase + 0x1C, c.reg);
    unsigned mask = 0;
    EXPECT_EQ(p->GetPacketOverflow(&mask, true), 1);
    EXPECT_EQ(mask, c.mask) << c.family << " " << c.reg;
  }
  EXPECT_TRUE(Logged("PacketGen overflow, register value: 0x800000\n"));
}

TEST_F(Zyn56PacketGen, Zyn5HostSettings) {
  auto p = Gen<ZYN5_PacketGen>(2, 1);
  const unsigned parallel2[2] = {8, 8};
  p->SetParameters(2, parallel2);
  EXPECT_EQ(p->SetGPVectorMode(3, 1), 0);
  EXPECT_TRUE(Logged("Invalid channel index: 3. Valid range is [1,2].\n"));
  EXPECT_EQ(p->SetGPVectorMode(1, 3), 0);
  EXPECT_TRUE(Logged("Invalid GP vector output mode 3.\n"));
  const unsigned parallel8[8] = {8, 8, 8, 8, 8, 8, 8, 8};
  p->SetParameters(8, parallel8);
  EXPECT_EQ(p->SetGPVectorMode(3, 1), 1);
  unsigned mode = 9;
  EXPECT_EQ(p->GetGPVectorMode(3, &mode), 0) << "only channels 1 and 2 are read back";
  EXPECT_EQ(p->GetGPVectorMode(1, nullptr), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory given (is NULL).\n"));
  EXPECT_TRUE(Writes().empty()) << "the modes are host-side";

  EXPECT_EQ(p->SetDataFormat(2, 4), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(p->SetDataFormat(4, 2), 1);
  EXPECT_EQ((Reg(0x0C) >> 8) & 3, 2u);
  EXPECT_EQ(p->SetHeaderlessRecordModeEnabled(true), 1);
  EXPECT_EQ((Reg(0x0C) >> 7) & 1, 1u);
  bool on = false;
  EXPECT_EQ(p->GetTimestampCalculationEnabled(&on), 1);
  EXPECT_TRUE(on);
  EXPECT_EQ(p->SetSerialNumber("SPD-12345"), 1);
  EXPECT_EQ(p->GetSerialNumber(), 12345u);

  Writes();
  EXPECT_EQ(p->ResetNondestructive(), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~1u, 0}, {0x0C, ~1u, 1}}));
}

TEST_F(Zyn56PacketGen, StreamingThroughTheDriver) {
  auto p = Gen<ZYN5_PacketGen>(2, 1);
  device.channels = 1;
  device.processing = 2;
  device.skip[1] = 4;
  device.pretrigger[1] = 16;
  device.delay[1] = 2;
  device.barrel.mask = 0x2;
  ASSERT_EQ(p->SetChunkSize(1024), 1);
  p->SetSerialNumber("SPD-00042");
  p->SetTimestampReference(100);

  std::vector<uint8_t> stream(1024, 0);
  Gen3PacketWriter w(Gen3Family::ZYN5, stream.data(), stream.size());
  Gen3PacketFields f;
  f.type = 9;
  f.channel = 1;
  f.last = true;
  f.fifo_fill_factor = 2;
  f.trigger = 1u << 18; // half a sample
  f.timestamp = 1000;
  std::vector<uint8_t> data(256, 0x5A);
  ASSERT_TRUE(w.Start(f, data.data(), data.size()));
  std::vector<uint8_t> out(1024);
  std::vector<ZYNRecordHeader> headers(ZYN5_PacketGen::StreamingHeadersFor(1024));
  void* dp[8] = {nullptr, out.data()};
  ZYNRecordHeader* hp[8] = {nullptr, headers.data()};
  uint32_t bytes[8] = {}, nh[8] = {}, st[8] = {};
  ASSERT_EQ(p->ParsePacketDataStreaming2(stream.data(), 1024, dp, hp, bytes, nh, st, 0x02), 1) << ErrorLines();
  ASSERT_EQ(nh[1], 1u);
  const ZYNRecordHeader& h = headers[0];
  EXPECT_EQ(h.SamplePeriod, 16u) << "one channel: 4 ticks a sample, skip 4";
  EXPECT_EQ(h.SerialNumber, 42u);
  EXPECT_EQ(h.Timestamp, 1000u + 8 - 100);
  // 16 × (2 − 16) − 8, plus one whole sample of 16 ticks as the channel is shifted.
  EXPECT_EQ(h.RecordStart, 16 * (2 - 16) - 8 + 16);
  EXPECT_EQ(h.RecordStatus, 0x20) << "FIFO fill from module 2.1";

  device.override_rate = true;
  device.rate_result = 0;
  EXPECT_EQ(p->ParsePacketDataStreaming2(stream.data(), 1024, dp, hp, bytes, nh, st, 0x02), 0);
  EXPECT_TRUE(Logged("Failed to get base sample rate.\n"));
  device.override_rate = false;
  device.processing = 12;
  EXPECT_EQ(p->ParsePacketDataStreaming2(stream.data(), 1024, dp, hp, bytes, nh, st, 0x02), 0);
  EXPECT_TRUE(Logged("The configuration specifies more channels than the API supports: 12 > 8.\n"));
}

} // namespace
