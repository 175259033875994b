// Pulse generators: source, edges, keep-duty-cycle and length, validated
// before anything is written.
#include "TriggerControlFixture.h"

using namespace zyntest;

namespace {

// Bits 0 to 19 set; a test takes a feature away by clearing its bit.
constexpr uint32_t kAllFeatures = 0xFFFFF;
constexpr ZYNParameterId kGen0 = ZYN_PARAMETER_ID_PULSE_GENERATOR0;
constexpr ZYNParameterId kGen3 = ZYN_PARAMETER_ID_PULSE_GENERATOR3;

// OpenPulse pokes the sizes before it opens the device and clears the write log last, so the log
// holds just what a test's own calls write.
class Gen4PulseTest : public Gen4TriggerControlTest {
protected:
  // Firmware with n generators, pulse width w, page-0 parallel samples p0
  // and function-core parallel samples p.
  void OpenPulse(unsigned n = 4, unsigned w = 16, int p0 = 8, unsigned p = 8, uint32_t features = kAllFeatures) {
    Fresh();
    Gen4TriggerControlRow row;
    row.features = features;
    Place(row);
    board().Poke(P0(0x2C), w | (n << 16));
    board().Poke(Function(0x2C), p);
    Open(row, p0);
    board().ClearWriteLog();
  }
  // Builds a parameter set and writes nothing to the device; the caller hands it to Validate or
  // SetPulseGeneratorParameters. Initialising first supplies the members not set here, such as the
  // magic value that validation checks. These calls return 32 on success, not 0.
  ZYNPulseGeneratorParameters Set(ZYNParameterId id, ZYNEventSource source, ZYNEdge edge, int64_t length) {
    ZYNPulseGeneratorParameters p;
    EXPECT_EQ(m_tc->InitializePulseGeneratorParameters(id, p), 32);
    p.source = source;
    p.edge = edge;
    p.length = length;
    return p;
  }
  ZYNPulseGeneratorParameters Get(ZYNParameterId id) {
    ZYNPulseGeneratorParameters p{};
    EXPECT_EQ(m_tc->GetPulseGeneratorParameters(id, p), 32);
    return p;
  }
};

} // namespace

// The registers are filled with ones or a pattern beforehand, so the checks show both the new
// field and that the fields of the other three generators survive.
TEST_F(Gen4PulseTest, EachGeneratorProgramsItsFieldsAndReadsBack) {
  struct Case {
    ZYNParameterId id;
    ZYNEventSource source;
    ZYNEdge edge;
    unsigned code, edge_bits, length_offset, length_shift;
  };
  // Rising-edge enables are bits 8 to 11 and falling-edge enables bits 12 to 15, one per
  // generator. Generator 2 with both edges gives 1 << 10 | 1 << 14 = 0x4400. Lengths are 16 bits
  // wide, two to a register: generators 0 and 1 share 0x04, generators 2 and 3 share 0x08.
  const Case cases[] = {
      {ZYN_PARAMETER_ID_PULSE_GENERATOR0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 2, 0x0100, 0x04, 0},
      {ZYN_PARAMETER_ID_PULSE_GENERATOR1, ZYN_EVENT_SOURCE_LEVEL_MATRIX, ZYN_EDGE_FALLING, 9, 0x2000, 0x04, 16},
      {ZYN_PARAMETER_ID_PULSE_GENERATOR2, ZYN_EVENT_SOURCE_PXIE_TRIG1, ZYN_EDGE_BOTH, 11, 0x4400, 0x08, 0},
      {ZYN_PARAMETER_ID_PULSE_GENERATOR3, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, 0, 0x0800, 0x08, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.id));
    OpenPulse();
    board().Poke(P0(0x40), 0xEEEEEEEE);
    board().Poke(Function(0x0C), 0xF);
    board().Poke(Function(c.length_offset), 0xFFFFFFFF);
    ASSERT_EQ(m_tc->SetPulseGeneratorParameters(Set(c.id, c.source, c.edge, 1000)), 32);
    const unsigned i = unsigned(c.id - kGen0);
    // Each generator has one byte of 0x40 for its source. Generator 1 with code 9 turns 0xEEEEEEEE
    // into 0xEEEE09EE.
    EXPECT_EQ(board().Peek(P0(0x40)), (0xEEEEEEEEu & ~(0xFFu << 8 * i)) | (c.code << 8 * i));
    EXPECT_EQ(board().Peek(P0(0x3C)), c.edge_bits);
    EXPECT_EQ(board().Peek(Function(0x0C)), 0xFu & ~(1u << i)) << "keep-duty-cycle cleared";
    // The field counts groups of parallel samples, not samples, so a length of 1000 is stored as
    // 1000 / 8 = 125 and multiplied again when read.
    EXPECT_EQ(board().Peek(Function(c.length_offset)), ~(0xFFFFu << c.length_shift) | (125u << c.length_shift))
        << "1000 samples of 8: 125";
    const ZYNPulseGeneratorParameters back = Get(c.id);
    EXPECT_EQ(back.source, c.source);
    EXPECT_EQ(back.edge, c.edge);
    EXPECT_EQ(back.length, 1000);
  }
}

// A length of -1 asks the generator to keep the duty cycle of its source. It then has to follow
// both edges, so the requested edge is overridden and the length field stays as it was.
TEST_F(Gen4PulseTest, DutyCycleOfTheSource) {
  OpenPulse();
  board().Poke(Function(0x04), 0x1234);
  ASSERT_EQ(m_tc->SetPulseGeneratorParameters(Set(kGen0, ZYN_EVENT_SOURCE_PERIODIC, ZYN_EDGE_FALLING, -1)), 32);
  EXPECT_EQ(board().Peek(Function(0x0C)) & 1u, 1u);
  // Bit 8 is the rising and bit 12 the falling enable of generator 0, although the request named
  // just the falling edge.
  EXPECT_EQ(board().Peek(P0(0x3C)), 0x1100u) << "both edges";
  EXPECT_EQ(board().Peek(Function(0x04)), 0x1234u) << "no length written";
  const ZYNPulseGeneratorParameters back = Get(kGen0);
  EXPECT_EQ(back.source, ZYN_EVENT_SOURCE_PERIODIC);
  EXPECT_EQ(back.length, -1);
  // The requested falling edge is not kept in this mode; reading back gives RISING.
  EXPECT_EQ(back.edge, ZYN_EDGE_RISING);
}

TEST_F(Gen4PulseTest, SwitchedOffGeneratorReadsBackAsTheInitialSet) {
  OpenPulse();
  board().Poke(P0(0x3C), 0x0007); // timestamp-synchronisation bits stay
  ASSERT_EQ(m_tc->SetPulseGeneratorParameters(Set(kGen0, ZYN_EVENT_SOURCE_PERIODIC, ZYN_EDGE_RISING, -1)), 32);
  // Source INVALID switches the generator off by clearing its edge enables. The low three bits of
  // the same register belong to another function and must survive.
  ASSERT_EQ(m_tc->SetPulseGeneratorParameters(Set(kGen0, ZYN_EVENT_SOURCE_INVALID, ZYN_EDGE_RISING, 8)), 32);
  EXPECT_EQ(board().Peek(P0(0x3C)), 0x0007u) << "both edges cleared";
  // Also after duty-cycle mode, whose bit stays set.
  const ZYNPulseGeneratorParameters back = Get(kGen0);
  EXPECT_EQ(back.source, ZYN_EVENT_SOURCE_INVALID);
  EXPECT_EQ(back.edge, ZYN_EDGE_RISING);
  // This is the initial length, not the 8 passed with the INVALID source.
  EXPECT_EQ(back.length, 1024);

  // A generator the firmware lacks: INVALID passes and writes nothing.
  OpenPulse(2);
  // With two generators just 0 and 1 exist. The same generator 3 with a real source is refused in
  // the next test.
  EXPECT_EQ(m_tc->SetPulseGeneratorParameters(Set(kGen3, ZYN_EVENT_SOURCE_INVALID, ZYN_EDGE_RISING, 8)), 32);
  EXPECT_TRUE(board().WriteLog().empty());
  EXPECT_EQ(Get(kGen3).source, ZYN_EVENT_SOURCE_INVALID);
}

// Validate and Set must return the same code, and Set must finish all its checks before its first
// write; otherwise a refused request could leave a generator half programmed.
TEST_F(Gen4PulseTest, ValidationErrorsWriteNothing) {
  struct Case {
    const char* what;
    unsigned n, w;
    int p0;
    unsigned p;
    uint32_t features;
    ZYNParameterId id;
    ZYNEventSource source;
    ZYNEdge edge;
    int64_t length;
    int rc;
    const char* logged;
  };
  const uint32_t no_gpioa = kAllFeatures & ~(1u << TC::GPIOA_INPUT);
  // The longest pulse is (2^w - 1) * p0: a width of 4 gives 15 * 8 = 120, so 128 is the next step
  // and too long, and a width of 16 gives 65535 * 8 = 524280. Unusable sizes read from the device
  // return -9, bad requests -1. In the last row 524280 is within that range, but the function core
  // counts in fours: 524280 / 4 = 131070 exceeds 65535.
  const Case cases[] = {
      {"absent generator", 2, 16, 8, 8, kAllFeatures, kGen3, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 8, -1,
       "Pulse generator ZYN_PARAMETER_ID_PULSE_GENERATOR3 (34) is not supported by firmware."},
      {"software without a length", 4, 16, 8, 8, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING, -1,
       -1, "Pulse length -1 is not supported for source: ZYN_EVENT_SOURCE_SOFTWARE (1)."},
      {"source feature absent", 4, 16, 8, 8, no_gpioa, kGen0, ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING, 8, -1,
       "Pulse event source 'ZYN_EVENT_SOURCE_GPIOA0' is not supported by device."},
      {"length past the maximum", 4, 4, 8, 8, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 128, -1,
       "Invalid pulse generator length 128. Supported range: [8, 120]."},
      {"negative length", 4, 16, 8, 8, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, -8, -1,
       "Invalid pulse generator length -8. Supported range: [8, 524280]."},
      {"bad edge", 4, 16, 8, 8, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG, ZYNEdge(3), 8, -1,
       "Invalid pulse event edge '3'."},
      {"not a multiple", 4, 16, 8, 8, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 1001, -1,
       "Pulse length must be a multiple of 8."},
      {"no parallel samples on channel 0", 4, 16, 0, 8, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 8,
       -9, "Invalid number of parallel samples (internal error)."},
      {"a maximum length that cannot be computed", 4, 16, -8, 8, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG, ZYNEdge(3),
       8, -9, "GetPulseLengthMax(max_length) failed with code -9"},
      {"no parallel samples in the function core", 4, 16, 8, 0, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG,
       ZYN_EDGE_RISING, 8, -9, "Invalid number of parallel samples (internal error)."},
      {"width past the 16-bit field", 4, 17, 8, 8, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING,
       8 * 65536, -9, "Read invalid pulse length width 17 from device. API supports up to 16 (internal error)."},
      {"function core with fewer parallel samples", 4, 16, 8, 4, kAllFeatures, kGen0, ZYN_EVENT_SOURCE_TRIG,
       ZYN_EDGE_RISING, 8 * 65535, -1, "does not fit the 16-bit length field of 4 parallel samples."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenPulse(c.n, c.w, c.p0, c.p, c.features);
    // Set only fills the structure, even for an absent generator or a bad edge, so the errors
    // below come from validation.
    const ZYNPulseGeneratorParameters p = Set(c.id, c.source, c.edge, c.length);
    EXPECT_EQ(m_tc->ValidatePulseGeneratorParameters(p), c.rc);
    EXPECT_EQ(m_tc->SetPulseGeneratorParameters(p), c.rc);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }

  OpenPulse();
  ZYNPulseGeneratorParameters p = Set(kGen0, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 0);
  EXPECT_EQ(m_tc->ValidatePulseGeneratorParameters(p), 32) << "0 is a multiple of P0";
  // Overwrites the value stored by initialisation, with all other members still valid, so the
  // magic check alone can cause the error.
  p.magic = 0x42;
  EXPECT_EQ(m_tc->ValidatePulseGeneratorParameters(p), -1);
  EXPECT_TRUE(Logs("Invalid magic bytes in pulse parameters '0x0000000000000042'."));
  // This id can be initialised but names no pulse generator, so the lookup of its index is what
  // fails.
  p = Set(ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX, ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 8);
  EXPECT_EQ(m_tc->ValidatePulseGeneratorParameters(p), -1);
  EXPECT_TRUE(Logs("GetPulseGeneratorIndex(parameters.id, generator_idx) failed with code -1"));
  EXPECT_TRUE(Logs("Internal error."));
}

TEST_F(Gen4PulseTest, MaximumLengthThatCannotBeReadWritesNothing) {
  OpenPulse();
  // The sizes register fails from the feature check on, between the reads of
  // the generator count and of the maximum length.
  m_tc->ResetCache();
  // The generator count and the maximum length come from the same register, 0x2C. The hook on the
  // feature register clears the cached copy between the two uses; without that the second read
  // would be served from the cache and could not fail.
  board().OnRead(P0(0x28), [this](uint32_t, uint32_t&) {
    m_tc->ClearRegisterCache(0x2C);
    board().FailReads(P0(0x2C));
  });
  // The edge is invalid too, so the result -6 instead of -1 shows that the maximum length is
  // obtained before the edge is checked.
  const ZYNPulseGeneratorParameters p = Set(kGen0, ZYN_EVENT_SOURCE_TRIG, ZYNEdge(3), 8);
  EXPECT_EQ(m_tc->SetPulseGeneratorParameters(p), -6);
  EXPECT_TRUE(Logs("GetPulseLengthMax(max_length) failed with code -6"));
  EXPECT_TRUE(board().WriteLog().empty()) << "not even the source byte";
}

TEST_F(Gen4PulseTest, ReadBackOfAnUnknownSource) {
  OpenPulse();
  // Source code 12 in the byte of generator 0, one above the 11 that PXIE_TRIG1 uses.
  board().Poke(P0(0x40), 0x0C);
  // Enables the rising edge; with both edges off the generator would read back as switched off,
  // with source INVALID.
  board().Poke(P0(0x3C), 0x100);
  ZYNPulseGeneratorParameters p;
  EXPECT_EQ(m_tc->GetPulseGeneratorParameters(kGen0, p), -9);
  EXPECT_TRUE(Logs("Read unrecognized pulse generator source 12 (internal error)."));
}

// Calls the setters directly, without the checks of ValidatePulseGeneratorParameters, so each must
// guard its own field.
TEST_F(Gen4PulseTest, LowLevelOperationsRefuseWhatTheFieldsCannotHold) {
  OpenPulse();
  EXPECT_EQ(m_tc->SetPulseGeneratorEventSource(ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX, 1), -9);
  // The source field is one byte, so 256 is the first value that does not fit; writing it would
  // spill into the next generator's byte.
  EXPECT_EQ(m_tc->SetPulseGeneratorEventSource(kGen0, 256), -1);
  EXPECT_EQ(m_tc->SetPulseGeneratorEdge(kGen0, ZYNEdge(4), true), -1);
  // 8 * 65536 samples are 65536 groups of 8, one more than 16 bits can hold.
  EXPECT_EQ(m_tc->FunctionCore().SetPulseGeneratorLength(kGen0, 8 * 65536), -1);
  EXPECT_EQ(m_tc->FunctionCore().SetPulseGeneratorLength(ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX, 8), -1);
  // Must come before the accepted call below, which does write.
  EXPECT_TRUE(board().WriteLog().empty());
  long length = 0;
  EXPECT_EQ(m_tc->FunctionCore().GetPulseGeneratorLength(ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX, length), -1);
  ASSERT_EQ(m_tc->FunctionCore().SetPulseGeneratorLength(kGen3, 8 * 65535), 0);
  // The largest length fills the upper half with 0xFFFF; the lower half, the field of generator 2,
  // stays 0.
  EXPECT_EQ(board().Peek(Function(0x08)), 0xFFFF0000u);
  EXPECT_EQ(m_tc->FunctionCore().GetPulseGeneratorLength(kGen3, length), 0);
  EXPECT_EQ(length, 8 * 65535);
}
