// The offline parser through the seven exported ZYNData functions only.
#include "Gen3PacketWriter.h"
#include "TempDirFixture.h"
#include "ZYNApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using zyntest::Gen3Family;
using zyntest::Gen3PacketFields;
using zyntest::Gen3PacketWriter;

namespace {

// A device structure as raw bytes, written by offset. The 208 bytes are what revision 1 needs;
// tests for revision 0 hand over the first 200. The defaults are accepted by the library, so a
// test overwrites just the field it is about.
struct Structure {
  uint8_t b[208] = {};
  template <class T>
  void Put(size_t at, T v) {
    // The width written is that of T, so callers name the type. A plain 0 at offset 184 would
    // write four bytes of the eight-byte sample rate.
    std::memcpy(b + at, &v, sizeof v);
  }
  Structure() {
    Put<uint32_t>(0, 35);
    Put<uint32_t>(4, 1234);
    Put<uint32_t>(8, 1);
    Put<uint32_t>(16, 0xABCD);
    Put<uint32_t>(20, 2);
    Put<uint32_t>(28, 1024);
    Put<uint32_t>(32, 2);
    Put<uint32_t>(36, 2);
    for (int i = 0; i < 8; ++i) {
      // Two tables of eight 32-bit entries, back to back: the first covers offsets 48 to 79, the
      // second 80 to 111.
      Put<uint32_t>(48 + 4 * i, 8);
      Put<uint32_t>(80 + 4 * i, 1);
    }
    Put<uint64_t>(176, 100);
    Put<double>(184, 5e9);
    Put<uint64_t>(192, 0); // timestamp calculation off
    Put<uint64_t>(200, 0x40490FDB1234ABCDull);
  }
};

class ZYNDataExports : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(ZYNData_Create(&d), 1);
    ASSERT_EQ(ZYNData_EnableErrorTrace(d, 3, Trace().c_str(), 0), 1);
  }
  void TearDown() override {
    // Null when a test has already destroyed the handle itself. The handle goes before the
    // directory, because it holds the trace file in there open.
    if (d)
      ZYNData_Destroy(d);
    TempDirTest::TearDown();
  }
  std::string Trace() { return PathOf("zyndata.log"); }
  std::string Text(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Reads the whole trace from SetUp on while the library still has it open. A text logged by an
  // earlier call in the same test matches as well.
  bool Logged(const std::string& text) { return Text(Trace()).find(text) != std::string::npos; }
  std::string File(const std::string& name, const void* bytes, size_t n) {
    const std::string p = PathOf(name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed out.
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(n));
    return p;
  }
  int Parse(const std::vector<uint8_t>& stream, uint8_t mask) {
    return ZYNData_ParsePacketStream(d, stream.data(), uint32_t(stream.size()), dp, hp, samples, nheaders, status,
                                     mask);
  }
  ZYNData* d = nullptr;
  // Only channels 0 and 1 get memory; the other pointers stay null, so masks have to stay within
  // 0x03. `data` must be declared above `dp`, which takes its addresses.
  std::vector<uint8_t> data[8] = {std::vector<uint8_t>(8192), std::vector<uint8_t>(8192)};
  ZYNRecordHeader headers[2][65] = {};
  void* dp[8] = {data[0].data(), data[1].data()};
  ZYNRecordHeader* hp[8] = {headers[0], headers[1]};
  uint32_t samples[8] = {}, nheaders[8] = {}, status[8] = {};
};

TEST_F(ZYNDataExports, StructuresAcceptedAndRefused) {
  std::vector<uint8_t> none(128, 0);
  EXPECT_EQ(Parse(none, 1), 0);
  EXPECT_TRUE(Logged("PacketStream must be initialized before parsing, use InitPacketStream()."));

  Structure s38;
  s38.Put<uint32_t>(0, 38);
  const size_t before = Text(Trace()).size();
  EXPECT_EQ(ZYNData_InitPacketStream(d, s38.b, nullptr), 0);
  EXPECT_EQ(Text(Trace()).size(), before) << "product 38 is refused silently";
  uint32_t pid = 0;
  // Reading the product number is independent of whether the parser accepts the product: 38 was
  // refused just above.
  EXPECT_EQ(ZYNData_GetDeviceStructPID(s38.b, nullptr, &pid), 1);
  EXPECT_EQ(pid, 38u);
  EXPECT_EQ(ZYNData_GetDeviceStructPID(nullptr, File("s38", s38.b, 208).c_str(), &pid), 1);
  EXPECT_EQ(pid, 38u);
  EXPECT_EQ(ZYNData_GetDeviceStructPID(nullptr, nullptr, &pid), 0);

  Structure r2;
  r2.Put<uint32_t>(8, 2);
  // The call returns 1 here although the parser can't be used afterwards, which is why the refusal
  // has to be shown through Parse below.
  EXPECT_EQ(ZYNData_InitPacketStream(d, r2.b, nullptr), 1);
  EXPECT_TRUE(Logged("The device structure revision (1) of the current API (2023.1) doesn't match the given device "
                     "structure revision (2).\nIt is not compatible with the supported revision set [0, 1].\nAPI "
                     "revision used to create the given device structure was 0000abcd."));
  EXPECT_EQ(Parse(none, 1), 0) << "revision 2 leaves it uninitialised";

  struct Refusal {
    const char* what;
    size_t at;
    uint32_t value;
    size_t file_bytes; // 0: from memory
    const char* message;
  };
  // Length checks need a file, since a bare pointer carries no size. 199 is one byte less than
  // revision 0 needs, and 200 leaves out the last eight-byte word of revision 1.
  const Refusal refusals[] = {
      {"short file", 8, 0, 199, "The device structure is too short: 199 bytes, 200 needed."},
      {"revision 1 without its word", 8, 1, 200, "The device structure is too short: 200 bytes, 208 needed."},
      {"nine channels", 20, 9, 0, "The device structure is not valid: more than 8 channels."},
      {"nine processing channels", 32, 9, 0, "The device structure is not valid: more than 8 channels."},
  };
  for (const Refusal& r : refusals) {
    Structure s;
    s.Put<uint32_t>(r.at, r.value);
    const int rc = r.file_bytes ? ZYNData_InitPacketStream(d, nullptr, File("s", s.b, r.file_bytes).c_str())
                                : ZYNData_InitPacketStream(d, s.b, nullptr);
    EXPECT_EQ(rc, 0) << r.what;
    EXPECT_TRUE(Logged(r.message)) << r.what;
    EXPECT_EQ(Parse(none, 1), 0) << r.what;
  }
  Structure zero_rate;
  // Handled outside the table because the rate is an eight-byte double and the table's value is 32
  // bits wide.
  zero_rate.Put<double>(184, 0.0);
  EXPECT_EQ(ZYNData_InitPacketStream(d, zero_rate.b, nullptr), 0);
  EXPECT_TRUE(Logged("The device structure is not valid: sample rate."));
  EXPECT_EQ(ZYNData_InitPacketStream(d, nullptr, PathOf("missing").c_str()), 0);
  EXPECT_TRUE(Logged("Couldn't open " + PathOf("missing")));

  Structure good;
  EXPECT_EQ(ZYNData_InitPacketStream(d, good.b, nullptr), 1);
  EXPECT_TRUE(Logged("  Product ID: 0x00000023\n"));
  EXPECT_TRUE(Logged("  Nof parallel samples: [8, 8, 8, 8, 8, 8, 8, 8]\n"));
  EXPECT_TRUE(Logged("  Sample rate: 5000000000.000000\n"));
}

TEST_F(ZYNDataExports, ParsesRecordsAcrossCalls) {
  Structure s0;
  s0.Put<uint32_t>(8, 0); // revision 0: timestamp calculation on
  ASSERT_EQ(ZYNData_InitPacketStream(d, nullptr, File("rev0", s0.b, 200).c_str()), 1);
  EXPECT_TRUE(Logged(" Parsing old struct revision 0 (API current is 1)."));

  // The second size is an exact fit in steps of 128: 4096 payload bytes plus header take 4224, the
  // 4032-byte start packet takes 4096, together 8320.
  std::vector<uint8_t> a(1024, 0), b(8320, 0);
  Gen3PacketWriter wa(Gen3Family::ZYN5, a.data(), a.size());
  Gen3PacketFields f;
  f.type = 9;
  f.last = true;
  f.trigger = 1u << 18; // half a sample of 8 ticks
  f.timestamp = 1000;
  f.overrange = true;
  f.general_purpose_stop = 0x99;
  std::vector<uint8_t> samples_data(4096, 0x3C);
  ASSERT_TRUE(wa.Start(f, samples_data.data(), 200));
  f.last = false;
  f.record_number = 1;
  f.overrange = false;
  ASSERT_TRUE(wa.Start(f, samples_data.data(), 300));
  f.channel = 1;
  ASSERT_TRUE(wa.Start(f, samples_data.data(), 100)); // channel 1 is not in the mask
  ASSERT_EQ(Parse(a, 0x01), 1);
  EXPECT_EQ(nheaders[0], 2u);
  EXPECT_EQ(status[0], 0u);
  // This interface counts samples, not bytes: (200 + 300) / 2 = 250. The 100 bytes of channel 1
  // are left out.
  EXPECT_EQ(samples[0], 250u);
  EXPECT_EQ(headers[0][0].RecordLength, 100u);
  EXPECT_EQ(headers[0][0].RecordStatus, 1) << "overrange in bit 0";
  // Half of 8 ticks adds 4, and the 100 stored at offset 176 is subtracted: 1000 + 4 - 100 = 904.
  EXPECT_EQ(headers[0][0].Timestamp, 1000u + 4 - 100);
  EXPECT_EQ(headers[0][0].TimestampSyncCounter, 0x99) << "GP mode 0 takes the stop value";
  EXPECT_EQ(headers[0][0].SamplePeriod, 8u);
  EXPECT_EQ(headers[0][0].SerialNumber, 1234u);
  EXPECT_EQ(headers[0][1].RecordNumber, 1u);

  // The caller carries the open record into the first slot.
  headers[0][0] = headers[0][1];
  Gen3PacketWriter wb(Gen3Family::ZYN5, b.data(), b.size());
  f.channel = 0;
  f.type = 10;
  f.last = true;
  ASSERT_TRUE(wb.Continue(f, samples_data.data(), 4096));
  f.type = 9;
  f.channel = 1;
  f.record_number = 0;
  ASSERT_TRUE(wb.Start(f, samples_data.data(), 4096 - 32 - 32));
  ASSERT_EQ(Parse(b, 0x03), 1);
  EXPECT_EQ(nheaders[0], 1u);
  EXPECT_EQ(status[0], 1u);
  // The 150 samples come from the header carried into slot 0 and the 2048 from this call. The
  // sample count below covers this call alone.
  EXPECT_EQ(headers[0][0].RecordLength, 150u + 2048u);
  EXPECT_EQ(samples[0], 2048u);
  EXPECT_EQ(samples[1], (4096u - 64u) / 2u);
  // Channel 1 left a record open in the first buffer, but it was outside the mask then, so it
  // doesn't show up as a cut record now.
  EXPECT_EQ(nheaders[1], 1u);

  std::vector<uint8_t> bad(128, 0);
  bad[0] = 5;
  EXPECT_EQ(Parse(bad, 0x01), 0);
  EXPECT_TRUE(Logged("Unknown packet type found during parsing: 05"));

  uint8_t raw[32] = {};
  raw[3] = 7;
  ZYNDiskStreamRecordHeader out = {};
  uint32_t converted = 0;
  EXPECT_EQ(ZYNData_ParseDiskStreamHeaders(d, raw, 1, &out, &converted, 0), 1);
  EXPECT_EQ(converted, 1u);
  EXPECT_EQ(out.UserId, 7);
  EXPECT_EQ(out.SamplePeriod, 200);
  EXPECT_EQ(ZYNData_ParseDiskStreamHeaders(d, raw, 1, &out, &converted, 8), 0);
}

TEST_F(ZYNDataExports, TraceBannersAndLevels) {
  EXPECT_EQ(ZYNData_Destroy(d), 1);
  // Keeps TearDown from destroying the handle twice. The trace is read after the destruction
  // because that is what writes the closing banner.
  d = nullptr;
  const std::string text = Text(Trace());
  EXPECT_EQ(text.find("---------------------------------\nLog and error trace from ZYNData\n"
                      "---------------------------------\n"),
            0u);
  EXPECT_NE(text.find("-------------------------------\nEnd of Log Session for ZYNData\n"
                      "-------------------------------\n"),
            std::string::npos);

  ZYNData* e = nullptr;
  ASSERT_EQ(ZYNData_Create(&e), 1);
  const std::string stamped = PathOf("stamped.log");
  // 0x802 is level 2 plus the time stamp bit 0x800.
  ASSERT_EQ(ZYNData_EnableErrorTrace(e, 0x802, stamped.c_str(), 0), 1);
  std::vector<uint8_t> none(128, 0);
  void* dp2[8] = {};
  ZYNRecordHeader* hp2[8] = {};
  EXPECT_EQ(ZYNData_ParsePacketStream(e, none.data(), 128, dp2, hp2, samples, nheaders, status, 1), 0);
  EXPECT_EQ(ZYNData_EnableErrorTrace(e, 0, nullptr, 0), 1) << "level 0 only closes the file";
  // Fails just as the call before did, but with the trace closed. The search further down must
  // therefore find the message once and not twice.
  EXPECT_EQ(ZYNData_ParsePacketStream(e, none.data(), 128, dp2, hp2, samples, nheaders, status, 1), 0);
  const std::string s = Text(stamped);
  const size_t at = s.find("PacketStream must be initialized");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(s.find("PacketStream must be initialized", at + 1), std::string::npos);
  EXPECT_NE(s.rfind('[', at), std::string::npos) << "time stamps on with bit 0x800";
  EXPECT_EQ(ZYNData_Destroy(e), 1);
  EXPECT_EQ(ZYNData_Destroy(nullptr), 0);
  EXPECT_EQ(ZYNData_Create(nullptr), 0);
  EXPECT_EQ(ZYNData_InitPacketStream(nullptr, nullptr, nullptr), 0);
}

} // namespace
