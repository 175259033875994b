// The ZYN5 and ZYN6 packet-generator drivers against the simulated module
// registers: the rows of the family table they add, and the streaming walk
// reached through the driver with a stand-in device.
#include "Gen3PacketWriter.h"
#include "ModuleTest.h"
#include "ZYN5Modules/ZYN5_PacketGen.h"
#include "ZYN6Modules/ZYN6_PacketGen.h"
#include "ZYNApi.h"
#include "Zyn5DataPathStandIn.h"

#include <algorithm>
#include <cstring>
#include <functional>

using namespace zyntest;

namespace {

class Zyn56PacketGen : public Gen7ModuleTest {
protected:
  // Pokes the identification and version registers first because Init reads the module through
  // them, then checks the Init result against `expected`. The object is returned even when Init is
  // expected to fail, so a caller can test how a refused driver behaves.
  template <class T>
  std::unique_ptr<T> Gen(uint32_t major, uint32_t minor, int expected = 1) {
    std::unique_ptr<T> p(new T(&device, &m_device->RegisterBus(), Logger()));
    Board().Poke(kBase, 5);
    // The major version sits in the upper 16 bits: 2.1 is poked as 0x00020001.
    Board().Poke(kBase + 4, major << 16 | minor);
    EXPECT_EQ(p->Init(kBase), expected) << major << "." << minor;
    // Comes after Init, so the register writes checked later are those of the calls under test and
    // not those of start-up.
    Mark();
    return p;
  }
  // The drivers receive this object's address, so a test can change its fields after Gen. As a
  // fixture member it outlives the drivers, which are locals of the test bodies.
  Zyn5StandIn device;
};

TEST_F(Zyn56PacketGen, VersionRangesAndChunkRules) {
  struct Case {
    bool zyn6;
    uint32_t major, minor;
    int result;
  };
  // The accepted range differs by family: ZYN5 takes 2.1 and 2.5 but refuses 3.0, while ZYN6 takes
  // 1.2 and already refuses 2.0.
  for (const Case& c : {Case{false, 2, 1, 1}, Case{false, 2, 5, 1}, Case{false, 3, 0, 0}, Case{true, 1, 2, 1},
                        Case{true, 2, 0, 0}}) {
    std::unique_ptr<PacketGenModule> p;
    if (c.zyn6)
      p = Gen<ZYN6_PacketGen>(c.major, c.minor, c.result);
    else
      p = Gen<ZYN5_PacketGen>(c.major, c.minor, c.result);
    // After a refused Init the object can still be called, but Reset has to return 0 before
    // touching the hardware.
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
  // The two families encode the size differently: ZYN5 writes size minus one, so 2048 becomes
  // 2047, and ZYN6 writes 5760 unchanged. Each family also has a size it must refuse without a
  // write, 1536 and 1024.
  for (const Chunk& c : {Chunk{false, 1536, 0, 0}, Chunk{false, 2048, 1, 2047}, Chunk{true, 5760, 1, 5760},
                         Chunk{true, 1024, 0, 0}}) {
    std::unique_ptr<PacketGenModule> p;
    if (c.zyn6)
      p = Gen<ZYN6_PacketGen>(1, 0);
    else
      p = Gen<ZYN5_PacketGen>(2, 0);
    // Fills the upper half so that the check shows it is preserved: 2048 on ZYN5 must give
    // 0xABCD07FF, and 5760 on ZYN6 must give 0xABCD1680.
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
  // The same argument has the opposite polarity here: true clears bit 2 on ZYN5, where it sets bit
  // 5 on ZYN6.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~(1u << 2), 0}}));
}

TEST_F(Zyn56PacketGen, OverflowGroupsByFamilyAndVersion) {
  struct Case {
    int family; // 0 ZYN5 1.x, 1 ZYN5 2.0, 2 ZYN6
    uint32_t reg;
    unsigned mask;
  };
  // One raw value decodes differently by version. 0x210 has bits 4 and 9 set; ZYN5 1.x reports
  // them as 0x3, while ZYN5 2.0 and ZYN6 report 0x12. On ZYN6, raw bit 23 (0x800000) comes out as
  // bit 7.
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
  // The message carries the raw register value, not the decoded mask. Only the last case pokes
  // 0x800000, so the line must come from that one.
  EXPECT_TRUE(Logged("PacketGen overflow, register value: 0x800000\n"));
}

TEST_F(Zyn56PacketGen, Zyn5HostSettings) {
  auto p = Gen<ZYN5_PacketGen>(2, 1);
  const unsigned parallel2[2] = {8, 8};
  // The channel count given here sets the upper limit that SetGPVectorMode checks. Channel 3 is
  // refused with two channels and accepted once the count is raised to 8 below; channel numbers
  // start at 1.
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

  // The argument order matters: (2, 4) is refused before any write, while (4, 2) is accepted and
  // leaves 2 in bits 8 and 9 of register 0x0C.
  EXPECT_EQ(p->SetDataFormat(2, 4), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(p->SetDataFormat(4, 2), 1);
  EXPECT_EQ((Reg(0x0C) >> 8) & 3, 2u);
  EXPECT_EQ(p->SetHeaderlessRecordModeEnabled(true), 1);
  EXPECT_EQ((Reg(0x0C) >> 7) & 1, 1u);
  // Starts as false so that the true read back must come from the driver: timestamp calculation is
  // on without having been enabled.
  bool on = false;
  EXPECT_EQ(p->GetTimestampCalculationEnabled(&on), 1);
  EXPECT_TRUE(on);
  // The number is taken from the digits after the prefix. Leading zeros do not matter: the later
  // tests set "SPD-00042" and expect 42.
  EXPECT_EQ(p->SetSerialNumber("SPD-12345"), 1);
  EXPECT_EQ(p->GetSerialNumber(), 12345u);

  // Discards the writes made by the settings above. Without this call the exact comparison below
  // would also see them.
  Writes();
  EXPECT_EQ(p->ResetNondestructive(), 1);
  // The reset is a pulse on bit 0, first cleared and then set, with the other bits masked out of
  // the change. The vector comparison fixes the order as well as the values.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~1u, 0}, {0x0C, ~1u, 1}}));
}

// Feeds one complete record for channel 1 through the driver and checks the header fields computed
// from the device settings, then makes two device queries give unusable answers.
TEST_F(Zyn56PacketGen, StreamingThroughTheDriver) {
  auto p = Gen<ZYN5_PacketGen>(2, 1);
  device.channels = 1;
  device.processing = 2;
  device.skip[1] = 4;
  device.pretrigger[1] = 16;
  device.delay[1] = 2;
  // Bit 1 stands for channel 1, the same slot that the device arrays, the packet, the buffer
  // arrays and the 0x02 read-out mask use. These have to agree for the record to arrive.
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
  // Shows up in RecordStatus below as 0x20, the factor 2 moved up by four bits.
  f.fifo_fill_factor = 2;
  f.trigger = 1u << 18; // half a sample
  f.timestamp = 1000;
  std::vector<uint8_t> data(256, 0x5A);
  ASSERT_TRUE(w.Start(f, data.data(), data.size()));
  std::vector<uint8_t> out(1024);
  std::vector<ZYNRecordHeader> headers(ZYN5_PacketGen::StreamingHeadersFor(1024));
  // Slot 0 stays null because the mask selects channel 1 alone; the arrays are indexed by channel
  // and not packed.
  void* dp[8] = {nullptr, out.data()};
  ZYNRecordHeader* hp[8] = {nullptr, headers.data()};
  uint32_t bytes[8] = {}, nh[8] = {}, st[8] = {};
  ASSERT_EQ(p->ParsePacketDataStreaming2(stream.data(), 1024, dp, hp, bytes, nh, st, 0x02), 1) << ErrorLines();
  ASSERT_EQ(nh[1], 1u);
  const ZYNRecordHeader& h = headers[0];
  EXPECT_EQ(h.SamplePeriod, 16u) << "one channel: 4 ticks a sample, skip 4";
  EXPECT_EQ(h.SerialNumber, 42u);
  // Half a sample of 16 ticks adds 8 and the timestamp reference takes away 100, giving 908.
  EXPECT_EQ(h.Timestamp, 1000u + 8 - 100);
  // 16 × (2 − 16) − 8, plus one whole sample of 16 ticks as the channel is shifted.
  EXPECT_EQ(h.RecordStart, 16 * (2 - 16) - 8 + 16);
  EXPECT_EQ(h.RecordStatus, 0x20) << "FIFO fill from module 2.1";

  device.override_rate = true;
  device.rate_result = 0;
  EXPECT_EQ(p->ParsePacketDataStreaming2(stream.data(), 1024, dp, hp, bytes, nh, st, 0x02), 0);
  EXPECT_TRUE(Logged("Failed to get base sample rate.\n"));
  // The override has to be switched off again, or the next call would stop at the sample rate and
  // not get as far as the channel count.
  device.override_rate = false;
  // `channels` is still 1 here, so the 12 in the expected message comes from the processing count.
  device.processing = 12;
  EXPECT_EQ(p->ParsePacketDataStreaming2(stream.data(), 1024, dp, hp, bytes, nh, st, 0x02), 0);
  EXPECT_TRUE(Logged("The configuration specifies more channels than the API supports: 12 > 8.\n"));
}

} // namespace

namespace {

// Records of 2-byte samples in packets of at most 512 data bytes, one
// buffer; the fields of every start packet from `f` with the record number.
struct MultiRecordStream {
  explicit MultiRecordStream(size_t size = 65536) : bytes(size, 0), w(Gen3Family::ZYN5, bytes.data(), size) {}
  // Splits a record into one start packet and as many continue packets as needed: 1000 samples are
  // 2000 bytes, sent as 512, 512, 512 and 464. `f` is taken by value, so the changes made here do
  // not reach the caller's fields. Zero samples would write no packet.
  void Record(Gen3PacketFields f, uint16_t number, size_t samples, uint8_t start_type = 9, size_t max_packet = 512) {
    f.record_number = number;
    std::vector<uint8_t> d(samples * 2);
    // Byte i of record n is 16n + i modulo 256, so record 1 starts at 16. A record stored in the
    // wrong place or a packet joined at the wrong offset therefore changes the bytes.
    for (size_t i = 0; i < d.size(); ++i)
      d[i] = uint8_t(number * 16 + i);
    size_t at = 0;
    bool first = true;
    while (at < d.size()) {
      const size_t n = std::min<size_t>(max_packet, d.size() - at);
      // Only the packet that reaches the end of the data is marked last; a record that fits in one
      // packet has the mark on its start packet.
      f.last = at + n == d.size();
      // The continue type is the start type plus one, 9 then 10. Passing another start type shifts
      // both.
      f.type = first ? start_type : uint8_t(start_type + 1);
      EXPECT_TRUE(first ? w.Start(f, d.data() + at, n) : w.Continue(f, d.data() + at, n));
      first = false;
      at += n;
    }
  }
  uint32_t Used() const { return uint32_t(w.Used()); }
  // Must be declared before `w`, which is constructed from its data pointer, as members are
  // initialised in declaration order. Resizing it afterwards could move the storage away from
  // under the writer.
  std::vector<uint8_t> bytes;
  Gen3PacketWriter w;
};

} // namespace

TEST_F(Zyn56PacketGen, MultiRecordWindowsHeadersAndSavedPacket) {
  auto p = Gen<ZYN5_PacketGen>(2, 1);
  ASSERT_EQ(p->SetChunkSize(1024), 1);
  p->SetSerialNumber("SPD-00007");
  device.channels = 2;
  MultiRecordStream s;
  Gen3PacketFields f;
  f.channel = 0;
  f.user_id = 5;
  f.timestamp = 5000;
  f.trigger = 1u << 18;
  s.Record(f, 0, 1000);
  s.Record(f, 1, 1000);
  s.Record(f, 2, 1000); // the next read's first record
  std::vector<uint8_t> target(4000);
  void* targets[8] = {target.data()};
  ZYNRecordHeader headers[2] = {};
  uint64_t ts[2] = {};
  uint32_t offsets[8] = {};
  uint32_t added = 0;
  // Asks for records 0 and 1 of channel 0, while the stream also holds record 2.
  ASSERT_EQ(p->ParsePacketData(s.bytes.data(), s.Used(), targets, headers, ts, 2000, 2, 0, 2, 0x01, 0, 1000, offsets,
                               &added),
            1)
      << ErrorLines();
  // The two results use different units: `added` counts samples, 2 × 1000, while the offset counts
  // bytes, 2 × 1000 × 2.
  EXPECT_EQ(added, 2000u);
  EXPECT_EQ(offsets[0], 4000u);
  EXPECT_EQ(target[2000], 16u) << "record 1 follows record 0";
  for (const ZYNRecordHeader& h : headers) {
    EXPECT_EQ(h.RecordLength, 1000u);
    // One header serves a whole record across its channels, so the field holds 255 and not a
    // channel number.
    EXPECT_EQ(h.Channel, 255);
    EXPECT_EQ(h.SerialNumber, 7u);
    EXPECT_EQ(h.SamplePeriod, 8u);
    EXPECT_EQ(h.UserId, 5);
  }
  EXPECT_EQ(ts[1], 5000u + 4) << "half a sample of 8 ticks";
  const unsigned char* saved = nullptr;
  unsigned length = 0, number = 0;
  ASSERT_EQ(p->GetRemainingPacket(1, &saved, &length, &number), 1);
  // The four packets hold 2000 data bytes; the other 432 are headers and padding, which are kept
  // too so that the saved bytes can be parsed again.
  EXPECT_EQ(length, 2432u) << "record 2, all of it: its start packet and its continue packets";
  EXPECT_EQ(number, 2u);
  EXPECT_EQ(saved[0], 9);
  EXPECT_EQ(std::memcmp(saved, s.bytes.data() + s.Used() - length, length), 0);

  // A window: header array null, timestamps raw without the calculation.
  p->ResetNondestructive();
  p->SetTimestampCalculationEnabled(false);
  // The first read left offsets[0] at 4000, the end of the target, so it goes back to 0 before the
  // buffer is filled again.
  std::fill(std::begin(offsets), std::end(offsets), 0u);
  uint64_t only[2] = {};
  ASSERT_EQ(p->ParsePacketData(s.bytes.data(), s.Used(), targets, nullptr, only, 2000, 2, 0, 2, 0x01, 0, 1000, offsets,
                               &added),
            1);
  // With the calculation off, the half-sample trigger offset is not added: 5000 and not 5004.
  EXPECT_EQ(only[1], 5000u);
}

// Channel 0's next record comes before channel 1's requested one is in: the
// read takes channel 1's record all the same, and the next read finds both
// channels' next records, in order, in what was kept.
TEST_F(Zyn56PacketGen, MultiRecordKeepsEveryChannelsNextRecords) {
  auto p = Gen<ZYN5_PacketGen>(2, 1);
  ASSERT_EQ(p->SetChunkSize(1024), 1);
  device.channels = 2;
  MultiRecordStream s;
  Gen3PacketFields f0, f1;
  f1.channel = 1;
  s.Record(f0, 0, 300);
  s.Record(f0, 1, 300);
  s.Record(f1, 0, 300);
  s.Record(f1, 1, 300);
  std::vector<uint8_t> t0(600, 0xEE), t1(600, 0xEE);
  void* targets[8] = {t0.data(), t1.data()};
  ZYNRecordHeader headers[1] = {};
  uint32_t offsets[8] = {};
  uint32_t added = 0;
  ASSERT_EQ(p->ParsePacketData(s.bytes.data(), s.Used(), targets, headers, nullptr, 300, 2, 0, 1, 0x03, 0, 300, offsets,
                               &added),
            1)
      << ErrorLines();
  // Samples are summed over the channels: 300 for each of two.
  EXPECT_EQ(added, 600u);
  EXPECT_EQ(t0[599], uint8_t(599)) << "record 0 of channel 0";
  EXPECT_EQ(t1[599], uint8_t(599)) << "record 0 of channel 1";
  const unsigned char* saved = nullptr;
  unsigned length = 0, number = 0;
  ASSERT_EQ(p->GetRemainingPacket(1, &saved, &length, &number), 1);
  EXPECT_EQ(number, 1u);
  // Copied because `saved` points to memory the test does not own, which the clear and the next
  // read may change.
  const std::vector<uint8_t> kept(saved, saved + length);
  // Each repeated ParsePacketData on one driver in these tests follows either this clear or a
  // ResetNondestructive, so nothing kept from the earlier read is left over.
  p->ClearRemainingPacket(1);
  std::fill(std::begin(offsets), std::end(offsets), 0u);
  // Overwrites record 0, so that its bytes cannot be mistaken for a result of the second read.
  std::fill(t0.begin(), t0.end(), 0xEE);
  std::fill(t1.begin(), t1.end(), 0xEE);
  ASSERT_EQ(p->ParsePacketData(kept.data(), uint32_t(kept.size()), targets, headers, nullptr, 300, 2, 1, 1, 0x03, 0,
                               300, offsets, &added),
            1)
      << ErrorLines();
  EXPECT_EQ(added, 600u);
  // Header slots count from the requested start record: record 1 lands in slot 0 because the read
  // starts at 1.
  EXPECT_EQ(headers[0].RecordNumber, 1u);
  // The first byte, the last byte of the 512-byte start packet and the last byte of the 88-byte
  // continue packet, so both packets are checked at their ends.
  for (size_t i : {size_t(0), size_t(511), size_t(599)}) {
    EXPECT_EQ(t0[i], uint8_t(16 + i)) << i;
    EXPECT_EQ(t1[i], uint8_t(16 + i)) << i;
  }
}

TEST_F(Zyn56PacketGen, MultiRecordKeepsALargeNextStartPacketWhole) {
  auto p = Gen<ZYN5_PacketGen>(2, 1);
  MultiRecordStream s;
  Gen3PacketFields f;
  s.Record(f, 0, 100);
  s.Record(f, 1, 1500, 9, 3000); // one start packet of 3000 data bytes
  std::vector<uint8_t> target(200);
  void* targets[8] = {target.data()};
  uint32_t offsets[8] = {};
  uint32_t added = 0;
  ASSERT_EQ(p->ParsePacketData(s.bytes.data(), s.Used(), targets, nullptr, nullptr, 100, 2, 0, 1, 0x01, 0, 100,
                               offsets, &added),
            1);
  const unsigned char* saved = nullptr;
  unsigned length = 0, number = 0;
  ASSERT_EQ(p->GetRemainingPacket(1, &saved, &length, &number), 1);
  // 3000 data bytes plus 72 of header and padding.
  EXPECT_EQ(length, 3072u);
  EXPECT_EQ(number, 1u);
  // Record 0, with 200 data bytes, fills the first 256 bytes of the stream, so record 1 begins at
  // 256.
  EXPECT_EQ(std::memcmp(saved, s.bytes.data() + 256, length), 0) << "the whole packet, past 1024 bytes";
}

TEST_F(Zyn56PacketGen, MultiRecordRefusals) {
  auto p = Gen<ZYN5_PacketGen>(2, 1);
  ASSERT_EQ(p->SetChunkSize(1024), 1);
  struct Case {
    const char* what;
    std::function<void(MultiRecordStream&)> build;
    uint32_t start_record, records;
    uint8_t mask;
    uint32_t length_cut; // bytes cut off the end of the stream
    const char* message;
  };
  Gen3PacketFields f;
  // The lambdas capture `f` by reference, so it has to outlive the table. In the first case record
  // 2 is refused because record 1 has not come; after a complete record 1, the same number is kept
  // for the next read, as an earlier test shows.
  const Case cases[] = {
      {"record beyond", [&](MultiRecordStream& s) { s.Record(f, 0, 100); s.Record(f, 2, 100); }, 0, 2, 0x01, 0,
       "Found record header with record number 2 which is beyond start record 0 + 2 records to acquire."},
      {"below start", [&](MultiRecordStream& s) { s.Record(f, 3, 100); }, 5, 2, 0x01, 0,
       "Found record header with record number 3 which is below start record 5."},
      {"truncated", [&](MultiRecordStream& s) { s.Record(f, 0, 200); }, 0, 1, 0x01, 100,
       "Truncated/split packets are not yet supported."},
      {"narrow type", [&](MultiRecordStream& s) { s.Record(f, 0, 100, 1); }, 0, 1, 0x01, 0,
       "Unknown packet type found during parsing: 01"},
      {"mask without cursors", [&](MultiRecordStream& s) { s.Record(f, 0, 100); }, 0, 1, 0x11, 0,
       "Channel mask 0x11 is not supported, multi-record read-out covers channels 1 to 4."},
  };
  for (const Case& c : cases) {
    p->ResetNondestructive();
    MultiRecordStream s;
    c.build(s);
    std::vector<uint8_t> target(8192);
    // Five valid pointers, so that mask 0x11, which selects slots 0 and 4, is refused for the mask
    // itself and not for a null target.
    void* targets[8] = {target.data(), target.data(), target.data(), target.data(), target.data()};
    ZYNRecordHeader headers[4] = {};
    uint32_t offsets[8] = {};
    uint32_t added = 0;
    EXPECT_EQ(p->ParsePacketData(s.bytes.data(), s.Used() - c.length_cut, targets, headers, nullptr, 100, 2,
                                 c.start_record, c.records, c.mask, 0, 100, offsets, &added),
              0)
        << c.what;
    EXPECT_TRUE(Logged(c.message)) << c.what;
  }

  // Packets of channels 8 to 15 are stepped over.
  p->ResetNondestructive();
  MultiRecordStream s;
  Gen3PacketFields high;
  high.channel = 12;
  s.Record(high, 0, 100);
  s.Record(f, 0, 100);
  std::vector<uint8_t> target(200);
  void* targets[8] = {target.data()};
  uint32_t offsets[8] = {};
  uint32_t added = 0;
  ZYNRecordHeader h = {};
  EXPECT_EQ(p->ParsePacketData(s.bytes.data(), s.Used(), targets, &h, nullptr, 100, 2, 0, 1, 0x01, 0, 100, offsets,
                               &added),
            1);
  // Only the samples of channel 0 count, although the record of channel 12 comes first in the
  // stream.
  EXPECT_EQ(added, 100u);
}

namespace {

// ZYN6 packets by hand: header bits b of the 160-bit stream sit in bits
// 6-15 of the u16 words.
void SetBits(uint8_t* p, unsigned lo, unsigned width, uint64_t v) {
  for (unsigned i = 0; i < width; ++i) {
    const unsigned b = lo + i;
    uint16_t w;
    std::memcpy(&w, p + 2 * (b / 10), 2);
    w = uint16_t((w & ~(1u << (6 + b % 10))) | (((v >> i) & 1u) << (6 + b % 10)));
    std::memcpy(p + 2 * (b / 10), &w, 2);
  }
}

struct Zyn6Stream {
  static constexpr uint32_t kP = 4608;
  // Data length d needs a field f with f × 16 / 10 = d.
  void Packet(unsigned type, unsigned channel, uint32_t d, uint32_t trigger = 0, uint32_t cycle = 0,
              uint64_t timestamp = 0, uint8_t fill = 0) {
    const size_t at = bytes.size();
    // Rounds up so that the truncating division below gives back d: 1000 gives field 625 and 1000
    // bytes; 4577 gives 2861, and 2861 × 16 / 10 is 4577 again.
    const uint32_t field = (d * 10 + 15) / 16;
    const uint32_t real = field * 16 / 10;
    // Header and data together are padded with zeros to whole multiples of 4608 bytes: 32 + 4576
    // fits exactly in one, and a single byte more takes two.
    bytes.resize(at + size_t(kP) * ((32 + real + kP - 1) / kP), 0);
    // Taken after the resize, which may move the storage.
    uint8_t* p = bytes.data() + at;
    SetBits(p, 0, 4, type);
    SetBits(p, 9, 13, field);
    SetBits(p, 22, 8, 0x42);
    SetBits(p, 30, 4, channel);
    SetBits(p, 38, 16, 7);
    SetBits(p, 54, 23, trigger);
    SetBits(p, 78, 10, cycle);
    SetBits(p, 88, 6, 0x15);
    SetBits(p, 94, 16, 0xBEEF);
    SetBits(p, 110, 50, timestamp);
    std::memset(p + 32, fill, real);
  }
  std::vector<uint8_t> bytes;
};

} // namespace

TEST_F(Zyn56PacketGen, Zyn6CircularParseAndSort) {
  auto p = Gen<ZYN6_PacketGen>(1, 0);
  // The same ratio of 16 to 10 applies: 2880 × 16 / 10 is 4608.
  EXPECT_EQ(ZYN6_PacketGen::PacketBytes(2880), 4608u);
  // Data lengths 4576 and 4577: one and two packets.
  Zyn6Stream sizes;
  sizes.Packet(2, 0, 4576);
  EXPECT_EQ(sizes.bytes.size(), 4608u);
  sizes.Packet(2, 0, 4577);
  EXPECT_EQ(sizes.bytes.size(), 4608u * 3);

  Zyn6Stream s;
  s.Packet(2, 0, 1000, 0, 0, 0, 0xAA); // the region starts mid-record
  s.Packet(1, 0, 800, 0x20000, 0, 123, 0xBB);
  std::vector<uint8_t> inter(4096);
  void* buffers[8] = {inter.data()};
  ZYNRecordHeader headers[3] = {};
  uint64_t ts[3] = {};
  uint32_t written[8] = {};
  int32_t trig[8] = {};
  ASSERT_EQ(p->ParsePacketDataCircularBuffer(s.bytes.data(), uint32_t(s.bytes.size()), buffers, headers, ts, 4096, 2, 2,
                                             0x01, written, trig, 2, 16, 1, 100, 0, 300, 99, 2880),
            1)
      << ErrorLines();
  // The 1000 bytes of the record already under way are stored as well as the 800 after the start
  // packet.
  EXPECT_EQ(written[0], 1800u);
  EXPECT_EQ(trig[0], 1002) << "w 5, A 1, two bytes a sample after 1000 written";
  // The slot comes from the record index passed in, 2, while RecordNumber below is the 7 carried
  // in the packet.
  const ZYNRecordHeader& h = headers[2];
  EXPECT_EQ(h.SamplePeriod, 10u);
  EXPECT_EQ(h.Timestamp, 5u + 1230);
  EXPECT_EQ(ts[2], 5u + 1230);
  // Works out to -995: 100 pretrigger samples of 10 ticks, the 5-tick trigger offset, and one
  // sample added back.
  EXPECT_EQ(h.RecordStart, int64_t(0 - 5 - 100 * 10 + 10));
  EXPECT_EQ(h.RecordNumber, 7u);
  EXPECT_EQ(h.Channel, 255);
  EXPECT_EQ(h.UserId, 0x42);
  EXPECT_EQ(h.GeneralPurposeStart, 0x15);
  EXPECT_EQ(h.TimestampSyncCounter, 0xBEEF);
  EXPECT_EQ(h.SerialNumber, 99u);

  // The sort of the worked example: 1000 bytes written, trigger at 100,
  // 100 samples of pretrigger, 300 samples.
  std::vector<uint8_t> ring(1000);
  // The values run from 0 to 249 without repeating, so a copy from a place four or more bytes off
  // would show.
  for (size_t i = 0; i < ring.size(); ++i)
    ring[i] = uint8_t(i / 4);
  std::vector<uint8_t> target(3 * 600, 0);
  void* targets[8] = {target.data()};
  const void* inters[8] = {ring.data()};
  int32_t t100[8] = {100};
  uint32_t v1000[8] = {1000};
  ASSERT_EQ(p->SortCircularBufferData(targets, inters, t100, v1000, 1, 100, 2, 300, 1, 0x01), 1);
  // The record begins 200 bytes before the trigger at byte 100, which wraps to byte 900. The last
  // 100 ring bytes therefore come first, followed by bytes 0 to 499. Record index 1 puts the
  // result at byte 600 of the target.
  EXPECT_TRUE(std::equal(ring.begin() + 900, ring.end(), target.begin() + 600));
  EXPECT_TRUE(std::equal(ring.begin(), ring.begin() + 500, target.begin() + 700));
  // A record longer than what was written is refused, nothing read past it.
  int32_t t0[8] = {0};
  // 600 samples need 1200 bytes, more than the 1000 written.
  EXPECT_EQ(p->SortCircularBufferData(targets, inters, t0, v1000, 0, 0, 2, 600, 1, 0x01), 0);
  EXPECT_TRUE(Logged("does not lie in the 1000 bytes written for channel 0"));
}

TEST_F(Zyn56PacketGen, Zyn6CircularRefusals) {
  auto p = Gen<ZYN6_PacketGen>(1, 0);
  struct Case {
    const char* what;
    unsigned type, channel;
    uint32_t d, capacity, nof_channels;
    const char* message;
  };
  // Each row breaks one condition. The full-buffer row gives a capacity of 999 for 1000 bytes of
  // data although the vector behind it holds 4096, so the refusal must come from the stated
  // capacity.
  const Case cases[] = {
      {"channel 9", 1, 9, 100, 4096, 2, "Received packet for channel 9, not supported by API."},
      {"type 3", 3, 0, 100, 4096, 2, "Unknown packet type found during parsing: 03"},
      {"full buffer", 2, 0, 1000, 999, 2,
       "Target buffer out of range for channel 0. Bytes written 0, Bytes left in buffer 999, Bytes to write: 1000"},
      {"nine channels", 1, 0, 100, 4096, 9, "Firmware has 9 channels, current API built for maximum 8 channels"},
  };
  for (const Case& c : cases) {
    Zyn6Stream s;
    s.Packet(c.type, c.channel, c.d);
    std::vector<uint8_t> inter(4096);
    void* buffers[8] = {inter.data()};
    uint32_t written[8] = {};
    int32_t trig[8] = {};
    EXPECT_EQ(p->ParsePacketDataCircularBuffer(s.bytes.data(), uint32_t(s.bytes.size()), buffers, nullptr, nullptr,
                                               c.capacity, 2, 0, 0x01, written, trig, c.nof_channels, 16, 1, 0, 0, 100,
                                               0, 2880),
              0)
        << c.what;
    EXPECT_TRUE(Logged(c.message)) << c.what;
  }
}
