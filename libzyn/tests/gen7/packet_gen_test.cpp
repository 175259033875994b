// The Gen7 packet-generator driver against the simulated board.
#include "gen7/ZYNGen7_PacketGen.h"
#include "ModuleTest.h"

#include <cmath>

using namespace zyntest;

namespace {

// Make gives a driver that is not bound to a module, for the tests of refusals; Gen binds one of a
// chosen version. Writes hands over what has gathered since the last look and starts anew, so a
// call whose result is dropped clears earlier writes.
class PacketGen : public Gen7ModuleTest {
protected:
  std::unique_ptr<ZYNGen7_PacketGen> Make() {
    std::unique_ptr<ZYNGen7_PacketGen> p(new ZYNGen7_PacketGen(m_device, &m_device->RegisterBus(), Logger()));
    Mark();
    return p;
  }
  std::unique_ptr<ZYNGen7_PacketGen> Gen(uint32_t major, uint32_t minor) {
    auto p = Make();
    // Type and version have to be in the registers before Init reads them. The major number fills
    // the upper half: version 1.2 is 0x00010002.
    Board().Poke(kBase, 5);
    Board().Poke(kBase + 4, major << 16 | minor);
    // EXPECT and not ASSERT, as a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(p->Init(kBase), 1);
    Mark();
    return p;
  }
};

TEST_F(PacketGen, VersionsAndUnboundDriver) {
  auto p = Make();
  char name[64] = {};
  p->GetModuleName(name);
  EXPECT_STREQ(name, "PacketGen");
  float ms = 0;
  unsigned mask = 0;
  // The calls in the braces have all run by the time the first result is compared, so the error
  // and the empty command list below speak for all of them.
  for (int rc : {p->Reset(), p->SetTimeout(1), p->GetTimeout(&ms), p->SetChunkSize(1024), p->GetPacketOverflow(&mask, false),
                 p->ResetNondestructive(), p->SetDataFormat(2, 2)})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x1000u);
  EXPECT_TRUE(NewCommands().empty());
  EXPECT_EQ(p->SetTimestampReference(7), 1) << "host-side settings work unbound";

  // Major version 2 is refused with error 0x3600, and the driver then acts as if it had never been
  // bound.
  Board().Poke(kBase + 4, 2u << 16);
  EXPECT_EQ(p->Init(kBase), 0);
  EXPECT_EQ(Logger()->GetLastError(), 0x3600u);
  // Leaves out what Init itself did, so that the count below covers Reset alone.
  Mark();
  EXPECT_EQ(p->Reset(), 0);
  EXPECT_EQ(Writes().size(), 0u) << "a refused version reaches no register";
  Board().Poke(kBase + 4, 1u << 16 | 3);
  EXPECT_EQ(p->Init(kBase), 1) << "a newer minor is accepted";
}

TEST_F(PacketGen, FlushTimeoutInTicks) {
  auto p = Gen(1, 0);
  struct Case {
    float ms;
    uint32_t ticks;
    bool active;
  };
  // 1 ms is 250000 ticks and the register holds one less: 1000 ms gives 250000000 - 1, and 0.001
  // ms gives 250 - 1. 20000 ms would need 5000000000 ticks and is held at the 32-bit maximum.
  // Zero, negative and NaN times switch the timeout off.
  for (const Case& c : {Case{1000, 249999999, true}, Case{20000, 0xFFFFFFFF, true}, Case{0.001f, 249, true},
                        Case{0, 0, false}, Case{-5, 0, false}, Case{std::nanf(""), 0, false}}) {
    // A leftover value, so that an expected 0 shows a real write and not an untouched register.
    Board().Poke(kBase + 0x14, 0x1234);
    EXPECT_EQ(p->SetTimeout(c.ms), 1) << c.ms;
    EXPECT_EQ(Reg(0x14), c.ticks) << c.ms;
    // Bit 2 of the control register enables the timeout.
    EXPECT_EQ((Reg(0x0C) >> 2) & 1, unsigned(c.active)) << c.ms;
  }
  p->SetTimeout(1000);
  float ms = 0;
  EXPECT_EQ(p->GetTimeout(&ms), 1);
  EXPECT_FLOAT_EQ(ms, 1000.0f);
  // Off reads back as 0 ms and not as the single tick that a register value of 0 would otherwise
  // mean.
  p->SetTimeout(0);
  EXPECT_EQ(p->GetTimeout(&ms), 1);
  EXPECT_EQ(ms, 0.0f);
  EXPECT_EQ(p->GetTimeout(nullptr), 0);
}

TEST_F(PacketGen, ChunkFormatHeaderAndReset) {
  auto p = Gen(1, 1);
  // The upper half is filled to show that setting the chunk size leaves it alone.
  Board().Poke(kBase + 0x10, 0xABCD0000);
  EXPECT_EQ(p->SetChunkSize(1536), 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(p->SetChunkSize(2048), 1);
  // The field holds the size less one: 2048 is stored as 0x7FF.
  EXPECT_EQ(Reg(0x10), 0xABCD07FFu);
  unsigned v = 0;
  EXPECT_EQ(p->GetChunkSize(&v), 1);
  EXPECT_EQ(v, 2048u);

  Writes();
  EXPECT_EQ(p->SetDataFormat(2, 4), 0);
  EXPECT_TRUE(Logged("Unsupported PacketGen data format (2 bytes in, 4 bytes out).\n"));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(p->SetDataFormat(4, 2), 1);
  EXPECT_EQ((Reg(0x0C) >> 8) & 3, 2u);
  unsigned in = 0, out = 0;
  // Either output may be null, and the other is still filled. The sum 4 * 10 + 2 = 42 then checks
  // both at once.
  EXPECT_EQ(p->GetDataFormat(&in, nullptr), 1);
  EXPECT_EQ(p->GetDataFormat(nullptr, &out), 1);
  EXPECT_EQ(in * 10 + out, 42u);

  EXPECT_EQ(p->PacketHeaderID(0xA5), 1);
  EXPECT_EQ(Reg(0x0C) >> 24, 0xA5u);
  EXPECT_EQ(p->SetMuxChannelsEnabled(0x3000F), 1);
  EXPECT_EQ(Reg(0x18) & 0xFFFF, 0xFu) << "bits above 15 are not written";
  EXPECT_EQ(p->GetMuxChannelsEnabled(&v), 1);
  EXPECT_EQ(v, 0x3000Fu) << "but kept";

  Writes();
  EXPECT_EQ(p->Reset(), 1);
  const auto w = Writes();
  ASSERT_FALSE(w.empty());
  // A write is listed as offset, mask of the kept bits and value. Reset first clears the whole
  // control register and sets the run bit last, so everything between is set up while the
  // generator stands still.
  EXPECT_EQ(w.front(), (RegWrite{0x0C, 0, 0}));
  EXPECT_EQ(w.back(), (RegWrite{0x0C, ~1u, 1}));
  EXPECT_EQ(Reg(0x10) & 0xFFFF, 1023u) << "Reset sets the chunk size 1024";
  EXPECT_EQ(Reg(0x18), 0xFFFFu);
  // Bit 0 is run and bit 2 the timeout. Bit 1 switches headers off, so a clear bit means they are
  // on.
  EXPECT_EQ(Reg(0x0C) & 0x7, 1u) << "headers on, timeout off, running";
  bool on = false;
  EXPECT_EQ(p->GetPacketHeaderEnabled(&on), 1);
  EXPECT_TRUE(on);

  // A refused write leaves the stored value alone.
  Board().FailWrites(kBase + 0x10);
  EXPECT_EQ(p->SetChunkSize(4096), 0);
  EXPECT_EQ(p->GetChunkSize(&v), 1);
  EXPECT_EQ(v, 1024u);
}

TEST_F(PacketGen, ForceFlushAndOverflowGroups) {
  struct Flush {
    uint32_t minor;
    unsigned bit;
    bool value;
  };
  // The flush control moved between minor versions: 0.0 clears bit 2, the timeout enable, while
  // 0.1 sets a bit of its own, bit 5.
  for (const Flush& f : {Flush{0, 2, false}, Flush{1, 5, true}}) {
    auto p = Gen(0, f.minor);
    EXPECT_EQ(p->ForceFlushOnRecordStop(true), 1);
    EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~(1u << f.bit), unsigned(f.value) << f.bit}}));
  }
  auto p = Gen(1, 0);
  struct Overflow {
    uint32_t reg;
    unsigned mask;
    int result;
  };
  // Bits 4 to 7 and 8 to 11 are two groups over the same four channels, merged into one mask:
  // 0x210 gives 1 | 2 = 3, and 0x840 gives 4 | 8 = 0xC. All ones fails the call and logs no
  // overflow, though the mask is filled.
  for (const Overflow& o : {Overflow{0x210, 0x3, 1}, Overflow{0, 0, 1}, Overflow{0x840, 0xC, 1},
                            Overflow{0xFFFFFFFF, 0xF, 0}}) {
    Board().Poke(kBase + 0x1C, o.reg);
    unsigned mask = 99;
    EXPECT_EQ(p->GetPacketOverflow(&mask, true), o.result) << o.reg;
    EXPECT_EQ(mask, o.mask) << o.reg;
  }
  EXPECT_TRUE(Logged("PacketGen overflow, register value: 0x840\n"));
  EXPECT_FALSE(Logged("register value: 0xFFFFFFFF"));
}

TEST_F(PacketGen, ErrorStatusNeedsVersion12) {
  auto old = Gen(1, 1);
  old->SetParameters(4, 8);
  unsigned errors = 0;
  EXPECT_EQ(old->ResetStickyBits(), 0);
  EXPECT_EQ(old->SelectChannel(1), 0);
  EXPECT_EQ(old->GetErrors(1, &errors), 0);
  EXPECT_TRUE(Logged("Function not supported by firmware. Requires module v1.2 or higher.\n"));
  EXPECT_TRUE(Writes().empty());

  auto p = Gen(1, 2);
  p->SetParameters(4, 8);
  EXPECT_EQ(p->ResetStickyBits(), 1);
  // The sticky bits are cleared by a pulse: bit 10 goes up and down again, and the other bits are
  // kept.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~(1u << 10), 1u << 10}, {0x0C, ~(1u << 10), 0}}));
  EXPECT_EQ(p->SelectChannel(5), 0);
  EXPECT_TRUE(Logged("Invalid channel ID '5'. Valid channels [1, 4]\n"));
  // The null pointer is refused before the channel is selected, so no write follows.
  EXPECT_EQ(p->GetErrors(1, nullptr), 0);
  EXPECT_TRUE(Logged("Invalid reference to memory.\n"));
  EXPECT_TRUE(Writes().empty());
  Board().Poke(kBase + 0x20, 0x55);
  EXPECT_EQ(p->GetErrors(3, &errors), 1);
  EXPECT_EQ(errors, 0x55u);
  // Channels count from 1 in the call and from 0 in the register, so channel 3 is selected as 2.
  EXPECT_EQ((Reg(0x0C) >> 11) & 0xF, 2u);
}

TEST_F(PacketGen, TransferSizeOfAPacketModeReadout) {
  auto p = Gen(1, 0);
  unsigned size = 0;
  EXPECT_EQ(p->GetTransferSizePacketMode(100, 128, &size), 0) << "no chunk size yet";
  ASSERT_EQ(p->SetChunkSize(1024), 1);
  struct Case {
    unsigned payload, width;
    int result;
    unsigned size;
  };
  // 128-bit bus: 32-byte start header, 16-byte continue header.
  for (const Case& c : {Case{100, 128, 1, 128}, Case{992, 128, 1, 1024}, Case{993, 128, 1, 1152},
                        Case{2000, 128, 1, 2048}, Case{0, 128, 1, 0}, Case{100, 0, 0, 7},
                        // A header as wide as the chunk leaves no payload room.
                        Case{1, 16384, 0, 7}, Case{0xFFFFFFFF, 128, 0, 7}}) {
    // A refused call must leave the output as it was, which the preset 7 shows.
    size = 7;
    EXPECT_EQ(p->GetTransferSizePacketMode(c.payload, c.width, &size), c.result) << c.payload << "/" << c.width;
    EXPECT_EQ(size, c.size) << c.payload << "/" << c.width;
  }
  EXPECT_EQ(p->GetTransferSizePacketMode(100, 128, nullptr), 0);
}

TEST_F(PacketGen, HostSideStateRecordStartAndTimestamps) {
  auto p = Gen(1, 0);
  // The first four characters are skipped and the number is read leniently: blanks, a sign and
  // trailing letters pass, and a text without digits counts as 0.
  for (const char* s : {"SPD-01234", "SPD- 42x", "SPD-", "SPD-+7"})
    EXPECT_EQ(p->SetSerialNumber(s), 1) << s;
  EXPECT_EQ(p->GetSerialNumber(), 7u);
  p->SetSerialNumber("SPD-abc");
  EXPECT_EQ(p->GetSerialNumber(), 0u);
  EXPECT_EQ(p->SetSerialNumber("SP"), 0) << "no prefix to skip";
  EXPECT_EQ(p->SetSerialNumber(nullptr), 0);

  // Channels run from 1 to 8, so these are the nearest ids outside.
  for (unsigned c : {0u, 9u}) {
    EXPECT_EQ(p->GetRemainingPacket(c, nullptr, nullptr, nullptr), 0) << c;
    EXPECT_EQ(p->ClearRemainingPacket(c), 0) << c;
  }
  const unsigned char* packet = nullptr;
  // Both start at 1, so a sum of 0 proves that the call wrote them.
  unsigned length = 1, record = 1;
  EXPECT_EQ(p->GetRemainingPacket(8, &packet, &length, &record), 1);
  EXPECT_NE(packet, nullptr);
  EXPECT_EQ(length + record, 0u);
  EXPECT_EQ(p->ClearRemainingPacket(1), 1);

  EXPECT_EQ(PacketGenModule::CalculateRecordStart(0.25, 4, 16, 32, false), 4 * 32 - 4 * 16 - 1);
  EXPECT_EQ(PacketGenModule::CalculateRecordStart(0.75, 4, 16, 32, true), 64 - 3 + 4);
  EXPECT_EQ(PacketGenModule::CalculateRecordStart(0.75, 0, 16, 32, true), 0);

  // Version 1.0 gives 1000 + 5 - 100 = 905. Version 0.1 first multiplies the timestamp by the
  // third argument: 4 * 1000 + 5 - 100 = 3905. With the calculation off the timestamp comes back
  // unchanged.
  EXPECT_EQ(p->CalcTimestamp(1000, 5, 4, 100), 905u);
  p->SetTimestampCalculationEnabled(false);
  EXPECT_EQ(p->CalcTimestamp(1000, 5, 4, 100), 1000u);
  auto old = Gen(0, 1);
  EXPECT_EQ(old->CalcTimestamp(1000, 5, 4, 100), 3905u);

  Writes();
  EXPECT_EQ(p->ResetNondestructive(), 1);
  // Only the run bit is toggled, so the other settings survive, unlike in Reset, which clears the
  // whole register.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x0C, ~1u, 0}, {0x0C, ~1u, 1}}));
}

} // namespace
