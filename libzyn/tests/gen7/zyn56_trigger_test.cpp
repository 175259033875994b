// The ZYN5 and ZYN6 trigger modules against simulated module registers.
#include "ModuleTest.h"
#include "ZYN5Modules/ZYN5_DataTrig.h"
#include "ZYN6Modules/ZYN6_DataTrig.h"

#include <functional>

using namespace zyntest;

namespace {

// Drives both trigger module families through simulated registers and compares the bits they leave
// behind. The helpers bind a module to a chosen firmware version and give it its parallel sample
// count, which sets how sample lengths become clock cycles. Modules made within one test share the
// same registers, so values left by one are seen by the next unless a test pokes them first. Hooks
// on offset 0x0C stand in for the delay-line hardware. Refusals are judged by return value, by
// logged message and often by registers that must stay unchanged.
class Zyn56Trigger : public Gen7ModuleTest {
protected:
  std::unique_ptr<ZYN5_DataTrig> Zyn5(uint32_t major, uint32_t minor, unsigned parallel = 16) {
    auto t = Bound<ZYN5_DataTrig>(0, major, minor);
    t->SetParameters(4, parallel);
    return t;
  }
  std::unique_ptr<ZYN6_DataTrig> Zyn6(uint32_t major, uint32_t minor, unsigned parallel = 8) {
    auto t = Bound<ZYN6_DataTrig>(0, major, minor);
    t->SetParameters(8, parallel);
    return t;
  }
  // An IDELAY line whose tap follows each load (or stays, when stuck).
  void IdelayLine(bool stuck) {
    m_loads.clear();
    Board().OnWrite(kBase + 0x0C, [this, stuck](uint32_t, uint32_t old, uint32_t& v) {
      // A load happens on the rising edge of bit 29, so a write that merely holds the bit high
      // does not count twice. The requested tap sits in bits 5 to 13 and the reported one in bits
      // 14 to 22. For tap 20 the hook copies 20 << 5 into 20 << 14.
      if ((v >> 29 & 1) && !(old >> 29 & 1)) {
        const uint32_t next = (v >> 5) & 0x1FF;
        m_loads.push_back(next);
        if (!stuck)
          v = (v & ~(0x1FFu << 14)) | next << 14;
      }
    });
  }
  std::vector<uint32_t> m_loads;
};

TEST_F(Zyn56Trigger, IdelayTapsWalkInStepsOfEightAndAStuckTapEndsAtItsBound) {
  auto t = Zyn5(5, 5);
  IdelayLine(false);
  EXPECT_EQ(t->WriteTriggerIdelayTap(1, 3, 20), 1);
  // No step exceeds 8 taps and the last one is cut to land on the target: 0 to 8, 16, 20. Going
  // down starts from the tap the register reports, so 20 goes to 12 and then 5.
  EXPECT_EQ(m_loads, (std::vector<uint32_t>{8, 16, 20}));
  EXPECT_EQ(Reg(0x0C) & 0x1F, 3u);
  EXPECT_EQ(Reg(0x0C) >> 30 & 1, 0u) << "access released";
  EXPECT_EQ(t->WriteTriggerIdelayTap(1, 3, 5), 1);
  EXPECT_EQ(m_loads, (std::vector<uint32_t>{8, 16, 20, 12, 5}));
  // The tap field has nine bits, so 511 is the largest value it can hold and 512 must be refused.
  EXPECT_EQ(t->WriteTriggerIdelayTap(1, 3, 512), 0);
  unsigned tap = 0;
  EXPECT_EQ(t->ReadTriggerIdelayTap(1, 3, &tap), 1);
  EXPECT_EQ(tap, 5u);
  EXPECT_EQ(t->ReadTriggerIdelayTap(2, 3, &tap), 0);

  IdelayLine(true);
  // Clears the tap of 5 left by the first half, so that the stuck line starts at 0 and the message
  // can name 0.
  Board().Poke(kBase + 0x0C, 0);
  EXPECT_EQ(t->WriteTriggerIdelayTap(1, 0, 100), 0);
  EXPECT_EQ(m_loads.size(), size_t(zyn::kZyn5IdelayMaxLoads));
  EXPECT_TRUE(Logged("Timeout while moving IDELAY tap of line 0 to 100, the tap stays at 0.\n"));
  EXPECT_EQ(Reg(0x0C) >> 30 & 1, 0u);
}

TEST_F(Zyn56Trigger, IdelayControllerReadyBitAndTheMeasuredTaps) {
  auto t = Zyn5(5, 5);
  const uint64_t start = m_clock->NowNs();
  EXPECT_EQ(t->ResetTriggerIO(1), 0);
  EXPECT_TRUE(Logged("Idelayctrl not RDY.\n"));
  EXPECT_EQ(m_clock->NowNs() - start, 10ull * 10 * 1000000) << "ten polls, 10 ms apart, on the library clock";

  // Ready after three polls; even lines 1200 ps (24 taps) ahead of odd ones.
  unsigned reads = 0;
  // The hook answers for whichever line the low five bits select. Even lines report 40 and odd
  // ones 16, and the difference of 24 taps over 1200 ps gives 24 / 1200 = 0.02 taps per
  // picosecond, or 50 ps per tap. Bit 28 signals ready from the third read on.
  Board().OnRead(kBase + 0x0C, [&reads](uint32_t, uint32_t& v) {
    const uint32_t line = v & 0x1F;
    v = (v & ~(0x1FFu << 14)) | (line % 2 == 0 ? 40u : 16u) << 14;
    if (++reads >= 3)
      v |= 1u << 28;
  });
  EXPECT_EQ(t->ResetTriggerIO(1), 1) << ErrorLines();
  EXPECT_FLOAT_EQ(t->GetTapsPerPicosecond(), 0.02f);
  EXPECT_TRUE(Logged("Picoseconds per tap: 50.00\n"));
}

// The rows in which the two families' trigger modules differ, each seen in
// the register it moves.
TEST_F(Zyn56Trigger, EachFamilyRowPlacesItsFields) {
  // One row per family. The code for 2.0 differs because ZYN5 uses eight steps per unit and ZYN6
  // four; the remaining fields say where the same call places its bits and whether channel 5 is
  // accepted.
  struct Family {
    const char* name;
    std::function<std::unique_ptr<ZYN56_DataTrig>()> make;
    unsigned parallel;
    uint32_t sw_code_of_two;
    uint32_t aux_offset, aux_shift, masks_offset, buffer1_bit_when_disabled, window_high_offset;
    int fifth_channel;
  };
  const Family families[] = {
      {"ZYN5", [this] { return std::unique_ptr<ZYN56_DataTrig>(Zyn5(5, 5)); }, 16, 16, 0x20, 16, 0x60, 0, 0x70, 0},
      {"ZYN6", [this] { return std::unique_ptr<ZYN56_DataTrig>(Zyn6(3, 11)); }, 8, 8, 0x60, 0, 0x8C, 1, 0x80, 1},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    auto t = f.make();
    EXPECT_EQ(t->SetSoftwareTriggerValue(2.0f), 1);
    EXPECT_EQ(Reg(0x1C) & 0xFF, f.sw_code_of_two);
    EXPECT_EQ(t->SelectAuxTrigger(5), 1);
    EXPECT_EQ(Reg(f.aux_offset) >> f.aux_shift & 0xF, 5u);
    EXPECT_EQ(t->SetTriggerMaskMLVDS(0x21), 1);
    EXPECT_EQ(Reg(f.masks_offset) & 0xFF, 0x21u);
    // Starting from zero makes the next result tell the polarity: a disabled buffer 1 leaves bit
    // 13 at 0 on ZYN5 and sets it on ZYN6. GetOutputBufferState hides this and reports 1 for
    // disabled on both.
    Board().Poke(kBase + 0x24, 0);
    EXPECT_EQ(t->DisableOutputBuffer(1, true), 1);
    EXPECT_EQ(Reg(0x24) >> 13 & 1, f.buffer1_bit_when_disabled);
    unsigned disabled = 9;
    EXPECT_EQ(t->GetOutputBufferState(1, &disabled), 1);
    EXPECT_EQ(disabled, 1u);
    // The length is in samples, and dividing by the parallel count gives 2^32 + 3 cycles. That is
    // one more word than 0x34 can hold, so 3 goes there and 1 into the family's high register.
    EXPECT_EQ(t->WriteTriggerBlockingWindowLength((1ull << 32 | 3) * f.parallel), 1);
    EXPECT_EQ(Reg(0x34), 3u);
    EXPECT_EQ(Reg(f.window_high_offset), 1u);
    EXPECT_EQ(t->SelectChannelTrigger(5, 1), f.fifth_channel);
  }
}

TEST_F(Zyn56Trigger, Zyn5SoftwareTriggerEdgesAndOutputs) {
  auto t = Zyn5(4, 6);
  struct Value {
    float value;
    int result;
    uint32_t written;
  };
  // The code is the value times 8, kept to eight bits. 0.5 gives 4, while 40.0 gives 320, which is
  // 0x140 and leaves 0x40 = 64. Too large a value is thus logged but still written and reported as
  // success, whereas a negative one fails and leaves the earlier 64 in place.
  for (const Value& c : {Value{0.5f, 1, 4}, Value{40.0f, 1, 64}, Value{-1.0f, 0, 64}, Value{1e30f, 1, 0}}) {
    EXPECT_EQ(t->SetSoftwareTriggerValue(c.value), c.result) << c.value;
    EXPECT_EQ(Reg(0x1C) & 0xFF, c.written) << c.value;
  }
  EXPECT_EQ(Count("Software trigger value (40.00000) outside allowed range.\n"), 1u);

  EXPECT_EQ(t->SetTriggerEdge(3, 0), 1);
  // Each slot has two bits, so slot 3 sits at bits 6 and 7. Edge 0 is stored as 3 and has to be
  // translated back when read, so the register must not be taken for the edge number.
  EXPECT_EQ(Reg(0x30) >> 6 & 3, 3u);
  unsigned edge = 9;
  EXPECT_EQ(t->GetTriggerEdge(3, &edge), 1);
  EXPECT_EQ(edge, 0u);
  EXPECT_EQ(t->SetTriggerEdge(3, 3), 0);
  EXPECT_EQ(t->SetTriggerEdge(7, 1), 0) << "slots 7 and 8 need 5.0";
  EXPECT_EQ(t->SetTriggerEdge(16, 1), 0);

  struct Output {
    int trignum, source, result;
    uint32_t written;
  };
  Writes();
  // The rows build on one another: number 12 writes 7 into the low bits and must keep the 3 << 19
  // that number 5 left. Number 14 reports success although it only logs and writes nothing, while
  // 13 and -1 fail.
  for (const Output& c : {Output{14, 1, 1, 0}, Output{13, 1, 0, 0}, Output{-1, 1, 0, 0}, Output{5, 3, 1, 3u << 19},
                          Output{12, 7, 1, 3u << 19 | 7}}) {
    EXPECT_EQ(t->SetTrigoutSource(c.trignum, c.source), c.result) << c.trignum;
    EXPECT_EQ(Reg(0x24), c.written) << c.trignum;
  }
  EXPECT_TRUE(Logged("Unsupported trignum: 14\n"));
  EXPECT_TRUE(Logged("Trigger number 13 not supported by the current firmware, needs v5.0.\n"));
  Board().Poke(kBase + 0x24, 0);
  EXPECT_EQ(t->TrigoutEnable(10, true), 1);
  EXPECT_EQ(Reg(0x24), 1u << 25);
  EXPECT_EQ(Reg(0x60), 1u << 8);
  EXPECT_EQ(t->TrigoutEnable(3, true), 1);
  // Enabling another output must keep the bits set before it, so bit 8 from number 10 survives
  // beside bit 10.
  EXPECT_EQ(Reg(0x60), 1u << 8 | 1u << 10);
  EXPECT_EQ(t->TrigoutEnable(0, true), 1);
  // Number 0 sets bit 13 as well as bit 10. Bit 13 is the enable of output buffer 1, which is why
  // the buffer then reads as not disabled.
  EXPECT_EQ(Reg(0x24), 1u << 25 | 1u << 13 | 1u << 10);
  unsigned disabled = 9;
  EXPECT_EQ(t->GetOutputBufferState(1, &disabled), 1);
  EXPECT_EQ(disabled, 0u);
  EXPECT_EQ(t->SetupTrigoutPulser(4, true, 0x1234), 1);
  EXPECT_EQ(Reg(0x28), 0x12340000u);
  EXPECT_EQ(t->SetTrigoutEdgeMask(0, false, true), 1);
  // The two flags occupy bits 11 and 12 separately: false and true give binary 10, which is 2.
  EXPECT_EQ(Reg(0x24) >> 11 & 3, 2u);
  EXPECT_EQ(t->GetTimestampValue(nullptr), 0);
  EXPECT_TRUE(Logged("Module version does not support GetTimestampValue.\n"));
}

TEST_F(Zyn56Trigger, Zyn5DelaysAndInternalTriggerSynchronisation) {
  auto t = Zyn5(4, 0);
  struct Delay {
    unsigned cycles;
    int result;
    uint32_t written;
  };
  // The register holds one less than the number of cycles, so its eight bits reach 256. Zero
  // cannot be told from one, as both store 0. A refused 257 leaves the previous 255 standing.
  for (const Delay& c : {Delay{0, 1, 0}, Delay{1, 1, 0}, Delay{256, 1, 255}, Delay{257, 0, 255}}) {
    EXPECT_EQ(t->SetExternalTriggerDelay(c.cycles), c.result) << c.cycles;
    EXPECT_EQ(Reg(0x44) & 0xFF, c.written);
  }
  auto old = Zyn5(3, 9);
  EXPECT_EQ(old->SetExternalTriggerDelay(64), 0);
  EXPECT_EQ(t->SetSyncTriggerDelay(1), 1);
  EXPECT_EQ(Reg(0x5C), 1u);
  EXPECT_EQ(t->SetSyncTriggerDelay(2), 1);
  EXPECT_EQ(Reg(0x5C), 1u);

  EXPECT_EQ(t->SetExternalTriggerDelay(10), 1);
  EXPECT_EQ(t->SetInternalTriggerSyncMode(1), 1);
  // A delay of 10 is stored as 9, and synchronising takes one cycle off it to compensate, giving
  // 8. Switching the mode off has to put that cycle back.
  EXPECT_EQ(Reg(0x44) & 0x3F, 8u);
  EXPECT_EQ(Reg(0x48) & 2, 2u);
  EXPECT_EQ(t->SetInternalTriggerSyncMode(0), 1);
  EXPECT_EQ(Reg(0x44) & 0x3F, 9u);
  EXPECT_EQ(t->SetInternalTriggerSyncMode(2), 0);
  // With 0 stored there is no cycle to take off. The mode change still succeeds, but it logs that
  // the delay stays at zero instead of letting the field wrap.
  EXPECT_EQ(t->SetExternalTriggerDelay(0), 1);
  EXPECT_EQ(t->SetInternalTriggerSyncMode(1), 1);
  EXPECT_TRUE(Logged("External trigger delay compensation is zero. Unable to reduce futher, will remain at zero.\n"));

  EXPECT_EQ(t->SetInternalTriggerDutyCycle(8, 100), 0);
  EXPECT_TRUE(Logged("Internal trigger high and low counts must be at least 16 samples.\n"));
  EXPECT_EQ(t->SetInternalTriggerDutyCycle(16, 100), 1);
  // The high and low counts reach the registers in samples, without division by the parallel count
  // of 16.
  EXPECT_EQ(Reg(0x14), 16u);
  EXPECT_EQ(Reg(0x18), 100u);
  EXPECT_EQ(Reg(0x1C) >> 31, 0u) << "released from reset";
}

TEST_F(Zyn56Trigger, Zyn5TriggerBlockingByVersion) {
  struct Case {
    uint32_t major, minor;
    unsigned mode, source;
    unsigned long window;
    unsigned count;
    int result;
    const char* message;
  };
  // The version rows sit just below the release their feature needs, such as 3.3 for one that came
  // with 3.4. The window row fails on arithmetic instead: 1000 = 62 * 16 + 8, so it is not a whole
  // number of cycles.
  const Case cases[] = {
      {4, 0, 4, 0, 0, 0, 0, "The disable trigger blocking function requires v4.1 of the trigger module.\n"},
      {4, 6, 0, 3, 0, 0, 0, "Trigger blocking source not supported by firmware. Requires DataTrig IP v5.0 or later.\n"},
      {4, 6, 0, 11, 0, 0, 0, "Unsupported trigger blocking source.\n"},
      {3, 3, 3, 0, 0, 0, 0, "The inverse window mode requires v3.4 of the trigger module.\n"},
      {3, 3, 0, 0x0102, 0, 0, 0, "Version >= 3.4 of the trigger module is required.\n"},
      {4, 6, 1, 0, 1000, 0, 0, "Invalid window length 1000. The value must be a multiple of 16.\n"},
      {4, 6, 5, 0, 0, 0, 0, "Unsupported trigger blocking mode 5.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto t = Zyn5(c.major, c.minor);
    EXPECT_EQ(t->SetupTriggerBlocking(c.mode, c.source, c.window, c.count), c.result);
    EXPECT_TRUE(Logged(c.message));
  }
  auto v41 = Zyn5(4, 1);
  // Both bits are planted so that the zero afterwards proves mode 4 clears them, not that they
  // were never set.
  Board().Poke(kBase + 0x10, 1u << 28 | 1u << 19);
  EXPECT_EQ(v41->SetupTriggerBlocking(4, 0, 0, 0), 1);
  EXPECT_EQ(Reg(0x10), 0u);
  EXPECT_EQ(Reg(0x4C) >> 8 & 1, 1u) << "disarmed: counter held in reset";

  auto v50 = Zyn5(5, 0);
  EXPECT_EQ(v50->SetupTriggerBlocking(0, 3, 0, 0), 1);
  EXPECT_EQ(Reg(0x74) & 0xF, 3u);

  Board().Poke(kBase + 0x10, 0);
  auto v34 = Zyn5(3, 4);
  EXPECT_EQ(v34->SetupTriggerBlocking(0, 0x0302, 0, 7), 1) << ErrorLines();
  EXPECT_EQ(Reg(0x10) >> 20 & 3, 3u);
  EXPECT_EQ(Reg(0x4C) & 0xFF, 0x22u);
  EXPECT_EQ(Reg(0x50), 7u);

  auto v44 = Zyn5(4, 4);
  // The stale high word must be overwritten with 0 even though 1024 / 16 = 64 fits in the low one;
  // otherwise the window would become vastly longer.
  Board().Poke(kBase + 0x70, 0xFFFF);
  EXPECT_EQ(v44->WriteTriggerBlockingWindowLength(1024), 1);
  EXPECT_EQ(Reg(0x34), 64u);
  EXPECT_EQ(Reg(0x70), 0u);
  // 16 << 32 samples are exactly 2^32 cycles, the first length that needs the high word. Version
  // 3.4 has none, so the call is refused rather than cut down to 0.
  EXPECT_EQ(v34->WriteTriggerBlockingWindowLength(16ul << 32), 0);
  EXPECT_TRUE(Logged("not supported by the current firmware, needs v4.4.\n"));
}

TEST_F(Zyn56Trigger, Zyn5ClockReferenceTimestampAndDtp) {
  auto t = Zyn5(5, 5);
  Board().Poke(kBase + 0xC4, 8u << 16 | 16u << 8 | 16u);
  EXPECT_EQ(t->SetupClockReferenceGenerator(7, 4), 0);
  EXPECT_TRUE(Logged("Invalid clock reference dividers: ref_div = 7, clock_div = 4 (internal error).\n"));
  EXPECT_EQ(t->SetupClockReferenceGenerator(10, 4), 1);
  // The results fit (ref_div / clock_div - 1) * 2^16. For 10 / 4 that is 1.5 * 65536 = 0x18000,
  // split into 0x8000 here and 1 in 0xBC; for 8 / 4 it is the 0x10000 in the log.
  EXPECT_EQ(Reg(0xC0), 0x8000u);
  EXPECT_EQ(Reg(0xBC), 1u);
  EXPECT_EQ(Reg(0xB8), 4u);
  EXPECT_EQ(Reg(0x2C) >> 31, 0u) << "enabled again";
  EXPECT_EQ(t->SetupClockReferenceGenerator(8, 4), 1);
  EXPECT_TRUE(Logged("= 0x10000 (gcd 4).\n"));
  EXPECT_EQ(Reg(0xB8), 1u);
  // Two negative dividers would give the same positive ratio as 8 and 4, so the signs have to be
  // refused on their own.
  EXPECT_EQ(t->SetupClockReferenceGenerator(-8, -4), 0);
  Board().Poke(kBase + 0xC4, 255u << 16 | 255u << 8 | 255u);
  EXPECT_EQ(t->SetupClockReferenceGenerator(1000, 1), 0) << "a ratio beyond 64 bits is refused, not saturated";
  EXPECT_TRUE(Logged("Invalid cycle_counter_reset_value"));

  Board().Poke(kBase + 0xB4, 0x12);
  Board().Poke(kBase + 0xB0, 0x345678);
  unsigned long long ts = 0;
  EXPECT_EQ(t->GetTimestampValue(&ts), 1);
  // 0xB4 supplies the bits above 32 and 0xB0 the low word, so 0x12 and 0x00345678 join without
  // losing the leading zeros.
  EXPECT_EQ(ts, 0x1200345678ull);

  unsigned entries[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(t->UpdateEntriesAndSetPending(entries), 1);
  EXPECT_EQ(Reg(0x94), 8u);
  unsigned pending = 0;
  EXPECT_EQ(t->ReadDTPPendingReg(&pending), 1);
  EXPECT_EQ(pending, 1u);
  EXPECT_EQ(t->SetupFrameSync(10, 20, 3), 0);
  // The refusal of mode 3 comes after the first value has been written, so a failed call may leave
  // 0x54 changed.
  EXPECT_EQ(Reg(0x54), 10u);
  EXPECT_EQ(t->SetupFrameSync(10, 20, 2), 1);
  EXPECT_EQ(Reg(0x24) >> 29 & 3, 3u);
}

TEST_F(Zyn56Trigger, Zyn6OutputsBuffersDelaysAndIdelays) {
  auto t = Zyn6(3, 11, 4);
  EXPECT_EQ(t->SetSoftwareTriggerValue(0.5f), 1);
  EXPECT_EQ(Reg(0x1C) & 0xFF, 2u);
  EXPECT_EQ(t->SetSoftwareTriggerValue(64.0f), 1);
  EXPECT_EQ(Reg(0x1C) & 0xFF, 0u);
  // 64.0 * 4 = 256 leaves 0 in eight bits. The scale of four steps per unit holds here with a
  // parallel count of 4 just as it did with 8.
  EXPECT_TRUE(Logged("Software trigger value (64.00000) outside allowed range.\n"));
  Writes();
  EXPECT_EQ(t->SetTrigoutSource(13, 1), 0);
  // Unlike on ZYN5, the unsupported output must not touch the registers at all. The earlier call
  // to Writes drops what was recorded before it.
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(t->DisableOutputBuffer(1, true), 1);
  unsigned disabled = 0;
  EXPECT_EQ(t->GetOutputBufferState(1, &disabled), 1);
  EXPECT_EQ(disabled, 1u);
  // Buffer 2 has the opposite polarity to buffer 1 on this family: disabling clears bit 16, so the
  // bit is set beforehand to make the change visible.
  Board().Poke(kBase + 0x24, 1u << 16);
  EXPECT_EQ(t->DisableOutputBuffer(2, true), 1);
  EXPECT_EQ(Reg(0x24) >> 16 & 1, 0u);
  EXPECT_EQ(t->GetOutputBufferState(2, &disabled), 1);
  EXPECT_EQ(disabled, 1u);
  struct Delay {
    unsigned cycles;
    int result;
    uint32_t written;
  };
  Board().Poke(kBase + 0x44, 0);
  // Here 0 is refused, whereas ZYN5 accepts it. The range is 1 to 63 and again one less is stored,
  // so 63 becomes 62.
  for (const Delay& c : {Delay{0, 0, 0}, Delay{64, 0, 0}, Delay{1, 1, 0}, Delay{63, 1, 62}}) {
    EXPECT_EQ(t->SetExternalTriggerDelay((unsigned char)c.cycles), c.result) << c.cycles;
    EXPECT_EQ(Reg(0x44), c.written);
  }
  Writes();
  EXPECT_EQ(t->SetupTriggerIdelays(1e9), 1);
  std::vector<uint32_t> before_strobes;
  // Keeps the writes to 0x0C that carry this mask, leaving aside the other writes to the same
  // register.
  for (const RegWrite& w : Writes())
    if (w[0] == 0x0C && w[1] == ~0xFFFFFu)
      before_strobes.push_back(w[2]);
  // 0x7A8A0 holds four five-bit fields, read from the lowest as 0, 5, 10 and 15 taps.
  EXPECT_EQ(before_strobes, (std::vector<uint32_t>{0x7A8A0, 0x7A8A0}));
  auto wide = Zyn6(3, 11, 32);
  EXPECT_EQ(wide->SetupTriggerIdelays(1e9), 1);
  // With 32 parallel samples the spacing no longer fits in five bits, so the lines after the first
  // are held at the limit of 31.
  EXPECT_EQ(Reg(0x0C) & 0xFFFFF, 0u | 31u << 5 | 31u << 10 | 31u << 15);
  Writes();
  EXPECT_EQ(wide->SetupTriggerIdelays(0.0), 0);
  EXPECT_TRUE(Writes().empty()) << "a rate that gives no taps writes none";

  Board().Poke(kBase + 0x24, 1u << 15);
  EXPECT_EQ(t->Enable10MRefSYNCOut(true), 1);
  EXPECT_EQ(Reg(0x24) >> 15 & 1, 0u) << "taken from GPIO control first";
  EXPECT_EQ(Reg(0x64) & 1, 1u);
  Board().Poke(kBase + 0x88, 0);
  EXPECT_EQ(t->TrigoutEnable(3, true), 1);
  EXPECT_EQ(Reg(0x88), 1u << 10);
  auto v39 = Zyn6(3, 9);
  EXPECT_EQ(v39->TrigoutEnable(12, true), 0);
  // The minor version compares as a number, not as decimal digits: 3.9 is older than 3.10.
  EXPECT_TRUE(Logged("Using SYNC as trigger output is supported from trigger module v3.10 and up.\n"));
}

TEST_F(Zyn56Trigger, Zyn6DaisyChainSeedAndBlockingWords) {
  auto t = Zyn6(3, 11, 8);
  struct Level {
    int level, hysteresis;
    unsigned edge;
    uint32_t level_code, hysteresis_code;
  };
  // Levels are counted in units of 64, rounded down for edge 0 and up for edge 1, so 100 gives 1
  // or 2 and -1 gives -1 or 0. The hysteresis codes match (h + 63) / 64 truncated towards zero: 1
  // gives 1, -64 gives 0 and -128 gives -1.
  for (const Level& c : {Level{-1, 0, 0, uint32_t(-1), 0}, Level{-1, 1, 1, 0, 1}, Level{100, -64, 0, 1, 0},
                         Level{100, -128, 1, 2, uint32_t(-1)}}) {
    EXPECT_EQ(t->DaisyChainSetupLevelTrigger(1, c.level, c.hysteresis, c.edge), 1);
    EXPECT_EQ(Reg(0x70), c.level_code) << c.level << " edge " << c.edge;
    EXPECT_EQ(Reg(0x74), c.hysteresis_code) << c.hysteresis;
  }
  EXPECT_EQ(t->DaisyChainSetupLevelTrigger(9, 0, 0, 0), 0);
  EXPECT_EQ(t->DaisyChainSetupOutput(1, 1, 0, 12), 0);
  EXPECT_TRUE(Logged("The daisy chain SYNC output pulse length (12) has to be a multiple of 8.\n"));
  EXPECT_EQ(t->DaisyChainSetupOutput(0, 1, 1, 96), 1);
  EXPECT_TRUE(Logged("The daisy chain SYNC output pulse length should not exceed 80.\n"));
  // Exceeding 80 only produces a message; the pulse is still set up, as 96 / 8 = 12 cycles. A
  // length that is not a multiple of 8 is refused.
  EXPECT_EQ(Reg(0x78), 12u);
  EXPECT_EQ(Reg(0x68) >> 6 & 7, 0x5u);
  auto old = Zyn6(3, 4);
  EXPECT_EQ(old->DaisyChainEnable(true), 0);
  EXPECT_TRUE(Logged("This version of the firmware does not support the daisy chain trigger.\n"));
  Board().Poke(kBase + 0x7C, 0xFFFFFFF1);
  unsigned state = 9;
  EXPECT_EQ(t->DaisyChainGetInputState(&state), 1);
  // The other high bits in the poked word must be masked away for the state to read as 1.
  EXPECT_EQ(state, 1u);

  struct Seed {
    unsigned long long seed;
    int result;
    uint32_t low, high;
  };
  // The seed is stored divided by 10 across two words, so 10 << 32 becomes 2^32, with low 0 and
  // high 1. The refused 15 must leave the 2 and 0 written for 20.
  for (const Seed& c : {Seed{10ull << 32, 1, 0, 1}, Seed{20, 1, 2, 0}, Seed{15, 0, 2, 0}}) {
    EXPECT_EQ(t->SetTimestampSyncSeed(c.seed), c.result) << c.seed;
    EXPECT_EQ(Reg(0x90), c.low);
    EXPECT_EQ(Reg(0x94), c.high);
  }
  EXPECT_TRUE(Logged("The timestamp synchronization seed value '15' must be divisible by 10.\n"));

  auto v38 = Zyn6(3, 8, 8);
  Board().Poke(kBase + 0x80, 0xFF);
  EXPECT_EQ(v38->SetupTriggerBlocking(1, 0, 0, 1000, 0), 1);
  EXPECT_EQ(Reg(0x10) >> 22 & 3, 1u);
  EXPECT_EQ(Reg(0x10) >> 28 & 1, 1u);
  EXPECT_EQ(Reg(0x34), 125u);
  EXPECT_EQ(Reg(0x80), 0u);
  EXPECT_EQ(v38->SetupTriggerBlocking(1, 0, 0, 1001, 0), 0);
  EXPECT_EQ(v38->SetupTriggerBlocking(0, 4, 0, 0, 0), 0);
  EXPECT_TRUE(Logged("Unsupported trigger blocking source.\n"));
  // Source 4 was refused just before with 0 as the third argument and is accepted with 1, so the
  // two arguments are only valid together.
  EXPECT_EQ(v38->SetupTriggerBlocking(0, 4, 1, 0, 9), 1);
  EXPECT_EQ(Reg(0x8C) & 0xF, 3u);
  EXPECT_EQ(Reg(0x4C) & 0xFF, 4u);
  EXPECT_EQ(Reg(0x50), 9u);

  EXPECT_EQ(t->SetExternalTriggerDelay(6), 1);
  // The second round must not take off another cycle: 6 is stored as 5, and the first change to
  // mode 1 makes it 4, where it stays.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(t->SetInternalTriggerSyncMode(1), 1);
    EXPECT_EQ(Reg(0x44), 4u);
  }
  Board().Poke(kBase + 0x10, 0xFFFFFFFF);
  EXPECT_EQ(t->GetTimestampSyncState(&state), 1);
  EXPECT_EQ(state, 1u);
  // All bits except 18 are set, so together with the all-ones case this shows that bit 18 alone
  // decides the state.
  Board().Poke(kBase + 0x10, ~(1u << 18));
  EXPECT_EQ(t->GetTimestampSyncState(&state), 1);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(t->Reset(), 1);
  EXPECT_EQ(Reg(0x64) & 3, 0u);
}

} // namespace
