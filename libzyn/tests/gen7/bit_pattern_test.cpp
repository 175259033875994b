// The bit-pattern trigger and DTP entries of the Gen7 trigger module
// against the simulated board.
#include "Gen7Modules/ZYNGen7_DataTrig.h"
#include "ModuleTest.h"

using namespace zyntest;

namespace {

// Capability word: pattern present, word width, period-counter width.
constexpr uint32_t Caps(bool present, uint32_t width, uint32_t period_bits) {
  // Shifts bind tighter than the ors: Caps(true, 32, 16) is 1 | 0x2000 | 0x100000 = 0x102001.
  return uint32_t(present) | width << 8 | period_bits << 16;
}

class BitPattern : public Gen7ModuleTest {
protected:
  // The default minor 8 is the first version with the bit pattern; tests pass 7 to get a module
  // without it.
  std::unique_ptr<ZYNGen7_DataTrig> Module(uint32_t minor = 8, uint32_t caps = Caps(true, 32, 16),
                                           uint32_t max_bits = 1024) {
    // Both words are in place before the module is bound. Later pokes still take effect, since the
    // module reads them again when an operation needs them.
    Board().Poke(kBase + 0x74, caps);
    Board().Poke(kBase + 0x70, max_bits);
    return Bound<ZYNGen7_DataTrig>(0, 3, minor);
  }
};

TEST_F(BitPattern, OlderModulesAndUnboundOnesRefuseEveryPatternOperation) {
  auto old = Module(7);
  unsigned v = 0;
  const uint32_t data[2] = {1, 2};
  // Each of these eight calls logs the version message once, which the count below relies on; a
  // call added here changes that number.
  for (int rc : {old->ValidateBitPatternSupport(), old->SetBitPatternLength(64),
                 old->SetBitPatternTriggerSource(ZYNGen7_DataTrig::kPatternSource1),
                 old->EnableBitPatternTriggerBlocking(true), old->ResetBitPattern(), old->ArmBitPattern(),
                 old->DisarmBitPattern(), old->WriteBitPattern(data, 8)})
    EXPECT_EQ(rc, 0);
  EXPECT_EQ(Count("Feature not supported by API. Requires DataTrig v3.8 or later.\n"), 8u);
  for (int rc : {old->HasBitPattern(), old->GetBitPatternMaxLength(v), old->GetBitPatternWordWidth(v),
                 old->GetBitPatternMaxPeriod(v), old->BitPatternWriteWord(0, 1)})
    EXPECT_EQ(rc, 0);
  // The period setter is kept out of the lists above because it fails on its own message, when the
  // maximum it asks for cannot be read.
  EXPECT_EQ(old->SetBitPatternPeriod(1), 0);
  EXPECT_TRUE(Logged("Failed to read max period.\n"));
  EXPECT_TRUE(NewCommands().empty());

  // The version is new enough here, but bit 0 of the capability word is clear, so the refusal
  // blames the firmware instead.
  auto none = Module(8, Caps(false, 32, 16));
  EXPECT_EQ(none->ArmBitPattern(), 0);
  EXPECT_TRUE(Logged("Feature not supported by firmware.\n"));

  auto unbound = Unbound<ZYNGen7_DataTrig>();
  const uint32_t entries[8] = {};
  // The DTP calls are refused as well when there is no base address, and nothing reaches the
  // board.
  for (int rc : {unbound->ArmBitPattern(), unbound->SetDTPEnable(true), unbound->UpdateEntriesAndSetPending(entries),
                 unbound->ReadDTPPendingReg(&v), unbound->SetDTPNumAvg(3)})
    EXPECT_EQ(rc, 0);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(BitPattern, LengthsPeriodsAndSources) {
  auto t = Module();
  struct Length {
    unsigned bits;
    uint32_t words, remainder;
  };
  // The word count is rounded up and the remainder is the number of bits in the last, partly used
  // word: 65 bits give 3 words and remainder 1, while 64 give 2 and 0.
  for (const Length& l : {Length{64, 2, 0}, Length{65, 3, 1}, Length{0, 0, 0}, Length{31, 1, 31}}) {
    EXPECT_EQ(t->SetBitPatternLength(l.bits), 1);
    EXPECT_EQ(Reg(0x68), l.words) << l.bits;
    EXPECT_EQ(Reg(0x6C), l.remainder) << l.bits;
  }
  const auto w = Writes();
  // The tail of the record belongs to the 31-bit case. Bit 5 of 0x58 is lowered first, both length
  // registers are written, and only then is the bit pulsed, so the pulse comes after the complete
  // length.
  EXPECT_EQ(std::vector<RegWrite>(w.end() - 5, w.end()),
            (std::vector<RegWrite>{{0x58, ~0x20u, 0}, {0x68, 0, 1}, {0x6C, 0, 31}, {0x58, ~0x20u, 0x20},
                                   {0x58, ~0x20u, 0}}));

  struct Period {
    uint32_t bits;
    unsigned period;
    int result;
  };
  // The largest period is 2^bits - 1: 16 bits allow 65535 and refuse 65536. A width of 32 allows
  // the full range, 0 allows period 0 alone, and 33 is refused even for period 0.
  for (const Period& p : {Period{16, 65535, 1}, Period{16, 65536, 0}, Period{32, 0xFFFFFFFF, 1}, Period{0, 1, 0},
                          Period{0, 0, 1}, Period{33, 0, 0}}) {
    Board().Poke(kBase + 0x74, Caps(true, 32, p.bits));
    EXPECT_EQ(t->SetBitPatternPeriod(p.period), p.result) << p.bits << " " << p.period;
    // The register is compared only after a success.
    if (p.result) {
      EXPECT_EQ(Reg(0x64), p.period);
    }
  }
  EXPECT_TRUE(Logged("Unsupported period 65536, supported range is [0, 65535].\n"));
  EXPECT_TRUE(Logged("Unsupported bit pattern period width read from device\n"));

  // A word width of 16 is refused even for a length that is a multiple of it.
  Board().Poke(kBase + 0x74, Caps(true, 16, 16));
  EXPECT_EQ(t->SetBitPatternLength(32), 0);
  EXPECT_TRUE(Logged("Unsupported word width\n"));
  Board().Poke(kBase + 0x74, Caps(true, 32, 16));

  Board().Poke(kBase + 0x58, 0);
  for (unsigned s = 0; s < 3; ++s) {
    EXPECT_EQ(t->SetBitPatternTriggerSource(ZYNGen7_DataTrig::BitPatternSource(s)), 1);
    // The source sits in bits 8 to 11, as a code from the table and not as the enumerator's own
    // number.
    EXPECT_EQ((Reg(0x58) >> 8) & 0xF, gen7::kBitPatternSourceCodes[s]);
  }
  // A literal check beside the table: the last source set, number 2, has code 1.
  EXPECT_EQ((Reg(0x58) >> 8) & 0xF, 1u);
  // Empties the record so that the refused source can be shown to write nothing.
  Writes();
  EXPECT_EQ(t->SetBitPatternTriggerSource(ZYNGen7_DataTrig::BitPatternSource(3)), 0);
  EXPECT_TRUE(Logged("Unsupported trigger source 3\n"));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(t->EnableBitPatternTriggerBlocking(true), 1);
  EXPECT_EQ(t->ArmBitPattern(), 1);
  // Blocking is bit 3 and arming bit 0, so both together read 9; disarming clears bit 0.
  EXPECT_EQ(Reg(0x58) & 9u, 9u);
  EXPECT_EQ(t->DisarmBitPattern(), 1);
  EXPECT_EQ(Reg(0x58) & 1u, 0u);
}

TEST_F(BitPattern, PatternDataUpToTheMaximumLength) {
  auto t = Module(8, Caps(true, 32, 16), 1024);
  // One word more than the 1024-bit maximum, so the refused length of 132 bytes still points at
  // enough data.
  std::vector<uint32_t> data(33);
  for (uint32_t i = 0; i < data.size(); ++i)
    data[i] = 0xA0000000 | i;
  // 128 bytes are 32 words or 1024 bits, exactly the maximum.
  EXPECT_EQ(t->WriteBitPattern(data.data(), 128), 1) << ErrorLines();
  EXPECT_EQ(m_board->LastBlockWrite(), std::vector<uint32_t>(data.begin(), data.begin() + 32));
  const auto w = Writes();
  ASSERT_GE(w.size(), 4u);
  // Bit 7 of 0x58 brackets the block write: it is raised first and lowered last. Bit 12 is raised
  // in between, before the data.
  EXPECT_EQ(w.front(), (RegWrite{0x58, ~0x80u, 0x80}));
  EXPECT_EQ(w[1], (RegWrite{0x58, ~0x1000u, 0x1000}));
  EXPECT_EQ(w.back(), (RegWrite{0x58, ~0x80u, 0}));
  // The simulated block write stores its words at rising addresses, over the read-only words.
  Board().Poke(kBase + 0x74, Caps(true, 32, 16));
  Board().Poke(kBase + 0x70, 1024);

  struct Refusal {
    const uint32_t* data;
    unsigned bytes;
    const char* message;
  };
  // The limit in bytes is 1024 / 8 = 128, so 132 is too long. Zero falls below the range, 6 is
  // inside it but not whole words, and the null pointer comes with a valid length.
  for (const Refusal& r : {Refusal{data.data(), 132, "Unsupported data length: 132. Supported range [1, 128].\n"},
                           Refusal{data.data(), 0, "Unsupported data length: 0. Supported range [1, 128].\n"},
                           Refusal{data.data(), 6, "Unsupported length 6. Length must be a multiple of 4.\n"},
                           Refusal{nullptr, 8, "Invalid reference to memory 'data'\n"}}) {
    EXPECT_EQ(t->WriteBitPattern(r.data, r.bytes), 0) << r.message;
    EXPECT_TRUE(Logged(r.message)) << r.message;
  }
  EXPECT_TRUE(Writes().empty());

  EXPECT_EQ(t->BitPatternWriteWord(5, 0x1234), 1);
  // A single word goes the other way: bit 7 is cleared, then the index is written before the data.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x58, ~0x80u, 0}, {0x60, 0, 5}, {0x5C, 0, 0x1234}}));
}

TEST_F(BitPattern, DtpEntriesEnableAndPending) {
  // Version 7 is enough for the DTP calls; only the bit pattern needs 8.
  auto t = Module(7);
  EXPECT_EQ(t->SetDTPEnable(true), 1);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x98, ~1u, 1}}));
  EXPECT_EQ(t->SetDTPEnable(false), 1);
  // Disabling does more than clear the enable bit: it also pulses bit 0 of 0xA0, high and then
  // low.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x98, ~1u, 0}, {0xA0, ~1u, 1}, {0xA0, ~1u, 0}}));
  const uint32_t entries[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  EXPECT_EQ(t->UpdateEntriesAndSetPending(entries), 1);
  const auto w = Writes();
  ASSERT_EQ(w.size(), 9u);
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(w[i], (RegWrite{0x78 + 4 * i, 0, 10 + i}));
  // The pending bit comes last, after all eight entries from 0x78 to 0x94 are written.
  EXPECT_EQ(w[8], (RegWrite{0x9C, ~1u, 1}));
  Board().Poke(kBase + 0x9C, 0x30);
  uint32_t pending = 0;
  EXPECT_EQ(t->ReadDTPPendingReg(&pending), 1);
  // The register is handed out whole, not reduced to the pending bit.
  EXPECT_EQ(pending, 0x30u);
  EXPECT_EQ(t->SetDTPNumAvg(64), 1);
  EXPECT_EQ(t->SetDTPInputSource(3), 1);
  // Both are full writes that keep no old bits. Source 3 gives 3 << 8 | 0x40 = 0x340. The offsets
  // 0x68 and 0x58 are also used by the bit-pattern calls.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0x68, 0, 64}, {0x58, 0, 0x340}}));
  // The source field has four bits, so 15 is the largest value that fits.
  EXPECT_EQ(t->SetDTPInputSource(16), 0) << "wider than its field";
  EXPECT_TRUE(Writes().empty());
}

} // namespace
