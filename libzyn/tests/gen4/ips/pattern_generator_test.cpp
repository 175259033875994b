// Pattern-generator programs, their source slots and trigger blocking.
#include "trigger_functions_fixture.h"

using namespace zyntest;

namespace {

class Gen4PatternGeneratorTest : public TriggerFunctionsTest {
protected:
  ZYNPatternGeneratorParameters Set(ZYNParameterId id = ZYN_PARAMETER_ID_PATTERN_GENERATOR0) {
    ZYNPatternGeneratorParameters p;
    EXPECT_EQ(m_tc->InitializePatternGeneratorParameters(id, p), 784);
    return p;
  }
  static ZYNPatternGeneratorInstruction Timer(int64_t count, int output = 1) {
    ZYNPatternGeneratorInstruction in = {};
    in.count = count;
    in.count_prescaling = 1;
    in.op = ZYN_PATTERN_GENERATOR_OPERATION_TIMER;
    in.source = in.reset_source = ZYN_EVENT_SOURCE_INVALID;
    in.source_edge = in.reset_source_edge = ZYN_EDGE_RISING;
    in.output_value = output;
    return in;
  }
  static ZYNPatternGeneratorInstruction Event(ZYNEventSource source, ZYNEdge edge, int64_t count = 1) {
    ZYNPatternGeneratorInstruction in = Timer(count, 0);
    in.op = ZYN_PATTERN_GENERATOR_OPERATION_EVENT;
    in.source = source;
    in.source_edge = edge;
    return in;
  }
  // The instruction words written: (address, low, high) per store.
  std::vector<std::array<uint32_t, 3>> Words() {
    std::vector<std::array<uint32_t, 3>> words;
    uint32_t address = 0, low = 0;
    for (const auto& w : board().WriteLog()) {
      if (w.first == Function(0x1C))
        address = w.second >> 24;
      else if (w.first == Function(0x24))
        low = w.second;
      else if (w.first == Function(0x28))
        words.push_back({address, low, w.second});
    }
    return words;
  }
};

} // namespace

TEST_F(Gen4PatternGeneratorTest, InstructionWordsAndSlots) {
  Open();
  board().Poke(P0(0x44), 0xFFFFFFFF);
  auto p = Set();
  p.nof_instructions = 4;
  p.instruction[0] = Timer(64); // count field 64 / 8 - 1
  p.instruction[1] = Event(ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING);
  p.instruction[2] = Event(ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_BOTH, 5); // slot 1, both: code 6
  p.instruction[2].reset_source = ZYN_EVENT_SOURCE_SYNC;             // slot 0, falling: code 2
  p.instruction[2].reset_source_edge = ZYN_EDGE_FALLING;
  p.instruction[2].count_prescaling = 255;
  p.instruction[3] = Timer(8, 0);
  p.instruction[3].output_value_transition = 7;
  board().ClearWriteLog();
  ASSERT_EQ(m_tc->SetPatternGeneratorParameters(p), 784);
  const std::vector<std::array<uint32_t, 3>> words = {
      {0, 2 | 4 | (7u << 13), 0},
      {1, 1 | (1u << 3), 0},
      {2, 1 | (6u << 3) | (2u << 8) | (4u << 13), 254u << 14},
      {3, 2, (1u << 13) | (1u << 22)},
  };
  EXPECT_EQ(Words(), words);
  // Slots: SYNC (first seen) 0 with code 3, TRIG 1 with code 2; slots 2 to 4 kept.
  EXPECT_EQ(board().Peek(P0(0x44)), 0xFFFFF000u | 3u | (2u << 6));
  EXPECT_EQ(board().Peek(Function(0x1C)) & 0x00FF00FFu, 0x1u) << "enabled, disabled value 0";
}

TEST_F(Gen4PatternGeneratorTest, SetDisablesWritesThenEnables) {
  Open();
  board().Poke(Function(0x1C), 0x00030003); // both enabled, disabled values 1
  auto p = Set(ZYN_PARAMETER_ID_PATTERN_GENERATOR1);
  p.nof_instructions = 1;
  p.instruction[0] = Event(ZYN_EVENT_SOURCE_PERIODIC, ZYN_EDGE_RISING);
  board().ClearWriteLog();
  ASSERT_EQ(m_tc->SetPatternGeneratorParameters(p), 784);
  const WriteLog expected = {
      {Function(0x1C), 0x00030001},                                               // disable generator 1
      {Function(0x1C), 0x00010001},                                               // its disabled value 0
      {Function(0x1C), 0x00010201},                                               // write select
      {Function(0x24), 1 | (1u << 3)}, {Function(0x28), 1u << 13}, {P0(0x48), 1}, // slot 0: PERIODIC
      {Function(0x1C), 0x00010203},
  };
  EXPECT_EQ(board().WriteLog(), expected);
}

TEST_F(Gen4PatternGeneratorTest, EmptyProgramAndAbsentGenerator) {
  m_generators = 1;
  Open();
  board().ClearWriteLog();
  ASSERT_EQ(m_tc->SetPatternGeneratorParameters(Set()), 784);
  const std::vector<std::array<uint32_t, 3>> idle = {{0, 1, 0x2000}};
  EXPECT_EQ(Words(), idle) << "one event instruction without source, last";
  EXPECT_EQ(board().Peek(Function(0x1C)) & 1u, 1u);

  board().ClearWriteLog();
  EXPECT_EQ(m_tc->SetPatternGeneratorParameters(Set(ZYN_PARAMETER_ID_PATTERN_GENERATOR1)), 784);
  EXPECT_TRUE(board().WriteLog().empty()) << "an absent generator left unused";

  ZYNPatternGeneratorParameters both[2];
  ASSERT_EQ(m_tc->InitializePatternGeneratorParameters(both), 1568);
  EXPECT_EQ(m_tc->ValidatePatternGeneratorParameters(both), 1568);
  both[1].nof_instructions = 1;
  both[1].instruction[0] = Timer(8);
  EXPECT_EQ(m_tc->ValidatePatternGeneratorParameters(both), -1);
  EXPECT_TRUE(Logs("Attempting to configure pattern generator 1, but the digitizer only supports 1 generators. Keep "
                   "the number of instructions set to zero for an unused pattern generator."));
}

TEST_F(Gen4PatternGeneratorTest, ProgramLengthLimits) {
  struct Case {
    uint32_t firmware_max;
    int n;
    int rc;
  };
  for (const Case& c : {Case{16, 16, 784}, Case{16, 17, -1}, Case{4, 4, 784}, Case{4, 5, -1}, Case{40, 17, -1}}) {
    SCOPED_TRACE(c.n);
    Fresh();
    m_instructions = c.firmware_max;
    Open();
    auto p = Set();
    p.nof_instructions = c.n;
    for (int k = 0; k < 16; ++k)
      p.instruction[k] = Timer(8 * (k + 1));
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SetPatternGeneratorParameters(p), c.rc);
    if (c.rc == 784) {
      const auto words = Words();
      ASSERT_EQ(words.size(), size_t(c.n));
      EXPECT_EQ(words.back()[0], uint32_t(c.n - 1));
      EXPECT_EQ(words.back()[2] >> 13, 1u) << "only the last carries the last bit";
      EXPECT_EQ(words.front()[2] >> 13, 0u);
    } else {
      EXPECT_TRUE(Logs("Invalid number of instructions '" + std::to_string(c.n) +
                       "' for pattern generator 0. Valid range is [0, " +
                       std::to_string(std::min(c.firmware_max, 16u)) + "]."));
      EXPECT_TRUE(board().WriteLog().empty());
    }
  }
}

TEST_F(Gen4PatternGeneratorTest, ValidationErrorsWriteNothing) {
  struct Case {
    const char* what;
    void (*change)(ZYNPatternGeneratorParameters&);
    uint32_t slots;
    int rc;
    const char* logged;
  };
  const Case cases[] = {
      {"magic", [](ZYNPatternGeneratorParameters& p) { p.magic = 1; }, 5, -1,
       "Invalid magic bytes for pattern generator parameters '0x0000000000000001'."},
      {"id", [](ZYNPatternGeneratorParameters& p) { p.id = ZYN_PARAMETER_ID_PULSE_GENERATOR0; }, 5, -9,
       "Unexpected id '31' in parameter set used as pattern generator parameters (internal error)."},
      {"negative count", [](ZYNPatternGeneratorParameters& p) { p.nof_instructions = -1; }, 5, -1,
       "Invalid number of instructions '-1' for pattern generator 0. Valid range is [0, 16]."},
      {"two sources, one slot",
       [](ZYNPatternGeneratorParameters& p) {
         p.nof_instructions = 3;
         p.instruction[0] = Event(ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING);
         p.instruction[1] = Timer(8);
         p.instruction[1].reset_source = ZYN_EVENT_SOURCE_TRIG;
         p.instruction[2] = Event(ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING);
       },
       1, -1, "Invalid set of pattern generator event sources. Found 2 unique sources. Firmware supports 1."},
      {"source needs a feature",
       [](ZYNPatternGeneratorParameters& p) { p.instruction[0] = Event(ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING); }, 5,
       -1, "Invalid pattern generator event source 'ZYN_EVENT_SOURCE_GPIOA0' (25)."},
      {"the matrix has no slot code",
       [](ZYNPatternGeneratorParameters& p) { p.instruction[0] = Event(ZYN_EVENT_SOURCE_MATRIX, ZYN_EDGE_RISING); }, 5,
       -1, "Invalid pattern generator event source 'ZYN_EVENT_SOURCE_MATRIX' (121)."},
      {"operation", [](ZYNPatternGeneratorParameters& p) { p.instruction[0].op = ZYNPatternGeneratorOperation(2); }, 5,
       -1, "for instruction 0 (pattern generator 0)."},
      {"source edge",
       [](ZYNPatternGeneratorParameters& p) { p.instruction[0] = Event(ZYN_EVENT_SOURCE_TRIG, ZYNEdge(3)); }, 5, -1,
       "Invalid source edge: '"},
      {"reset edge",
       [](ZYNPatternGeneratorParameters& p) {
         p.instruction[0].reset_source = ZYN_EVENT_SOURCE_TRIG;
         p.instruction[0].reset_source_edge = ZYNEdge(3);
       },
       5, -1, "Invalid reset source edge: '"},
      {"prescaling", [](ZYNPatternGeneratorParameters& p) { p.instruction[0].count_prescaling = 256; }, 5, -1,
       "Invalid instruction count prescaling: 256. Valid range [1, 255]"},
      {"timer multiple", [](ZYNPatternGeneratorParameters& p) { p.instruction[0] = Timer(12); }, 5, -1,
       "Invalid instruction count: 12. Count must be a multiple of 8."},
      {"timer range", [](ZYNPatternGeneratorParameters& p) { p.instruction[0] = Timer(0); }, 5, -1,
       "Invalid instruction count: 0. Valid range [8, 34359738360]"},
      {"event range",
       [](ZYNPatternGeneratorParameters& p) { p.instruction[0] = Event(ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING, 0); }, 5,
       -1, "Invalid instruction count: 0. Valid range [1, 4294967295]"},
      {"reference clock edge",
       [](ZYNPatternGeneratorParameters& p) {
         p.instruction[0] = Event(ZYN_EVENT_SOURCE_REFERENCE_CLOCK, ZYN_EDGE_FALLING);
       },
       5, -1,
       "Unsupported pattern generator edge 'ZYN_EDGE_FALLING' (0) for event source 'ZYN_EVENT_SOURCE_REFERENCE_CLOCK'. "
       "Supported edge is: 'ZYN_EDGE_RISING'."},
      {"reference clock not synchronised",
       [](ZYNPatternGeneratorParameters& p) {
         p.instruction[0].reset_source = ZYN_EVENT_SOURCE_REFERENCE_CLOCK;
         p.instruction[0].reset_source_edge = ZYN_EDGE_RISING;
       },
       5, -1, "The reference clock is not synchronized and cannot be used as a pattern generator reset source."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    m_slots = c.slots;
    Gen4TriggerControlRow row;
    row.features = 1u << TC::REFERENCE_CLOCK | 1u << TC::MATRIX;
    Open(row);
    auto p = Set();
    p.nof_instructions = 1;
    p.instruction[0] = Timer(8);
    c.change(p);
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SetPatternGeneratorParameters(p), c.rc);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }
}

TEST_F(Gen4PatternGeneratorTest, SlotsBeyondARegisterAreNotOffered) {
  m_slots = 8; // the firmware claims eight slots, a register holds five
  Open();
  int n = 0;
  ASSERT_EQ(m_tc->GetNofPatternGeneratorEventSources(n), 0);
  EXPECT_EQ(n, 5);
  ASSERT_EQ(m_tc->FunctionCore().GetNofPatternGeneratorEvents(n), 0);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(m_tc->SetPatternGeneratorEventSource(0, 5, ZYN_EVENT_SOURCE_TRIG), -1);
  EXPECT_TRUE(Logs("Invalid pattern generator event source index: 5. Valid range is [0, 4]."));

  auto p = Set();
  const ZYNEventSource sources[] = {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EVENT_SOURCE_PERIODIC, ZYN_EVENT_SOURCE_TRIG,
                                    ZYN_EVENT_SOURCE_SYNC};
  p.nof_instructions = 3;
  for (int k = 0; k < 3; ++k) {
    p.instruction[k] = Event(sources[k], ZYN_EDGE_RISING);
    p.instruction[k].reset_source = sources[k + 1];
  }
  EXPECT_EQ(m_tc->ValidatePatternGeneratorParameters(p), 784);
  p.instruction[2].reset_source = ZYN_EVENT_SOURCE_REFERENCE_CLOCK;
  p.instruction[1].reset_source = ZYN_EVENT_SOURCE_SYNC;
  p.instruction[0].reset_source = ZYN_EVENT_SOURCE_GPIOA0;
  EXPECT_EQ(m_tc->ValidatePatternGeneratorParameters(p), -1);
  EXPECT_TRUE(Logs("Found 6 unique sources. Firmware supports 5."));

  // A firmware count of event slots that is not a multiple of 3.
  Fresh();
  Open();
  board().Poke(Function(0x2C), board().Peek(Function(0x2C)) + (1u << 24));
  m_tc->FunctionCore().ClearRegisterCache(Function(0x2C) - Function(0));
  EXPECT_EQ(m_tc->FunctionCore().GetNofPatternGeneratorEvents(n), -9);
  EXPECT_TRUE(Logs("Read invalid total number of pattern generator event sources 25 from firmware (internal error)."));
}

TEST_F(Gen4PatternGeneratorTest, EnabledGeneratorTakesNoInstruction) {
  Open();
  board().Poke(Function(0x1C), 0x1);
  PatternGeneratorInstructionInternal in = {ZYN_PATTERN_GENERATOR_OPERATION_TIMER, 1, -1, 1, -1, 1, 8, true, 1, 0};
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->FunctionCore().WritePatternGeneratorInstruction(0, 0, in), -1);
  EXPECT_TRUE(Logs("The pattern generator is enabled. Cannot write new instructions."));
  EXPECT_TRUE(board().WriteLog().empty());
  in.source = 5;
  EXPECT_EQ(m_tc->FunctionCore().ValidatePatternGeneratorInstruction(0, 16, in), -1);
  EXPECT_TRUE(Logs("Unsupported pattern generator instruction 16. The digitizer supports up to 16 instructions."));
  EXPECT_TRUE(Logs("Invalid pattern generator instruction 16 source index 5. Supported range [0, 4] (internal "
                   "error)."));
  EXPECT_EQ(m_tc->FunctionCore().ValidatePatternGeneratorInstruction(2, 0, in), -1);
  EXPECT_TRUE(Logs("Invalid pattern generator instance number: 2."));
}

TEST_F(Gen4PatternGeneratorTest, EnableMaskAndDisabledValue) {
  m_generators = 1;
  Open();
  board().Poke(Function(0x1C), 0x12340000);
  ASSERT_EQ(m_tc->EnablePatternGenerator(0x3, true), 0);
  EXPECT_EQ(board().Peek(Function(0x1C)), 0x12340001u) << "only existing generators";
  ASSERT_EQ(m_tc->SetPatternGeneratorDisabledValue(0, 5), 0);
  int value = 0;
  ASSERT_EQ(m_tc->GetPatternGeneratorDisabledValue(0, value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(m_tc->SetPatternGeneratorDisabledValue(1, 1), -1);
  ASSERT_EQ(m_tc->EnablePatternGenerator(0x1, false), 0);
  EXPECT_EQ(board().Peek(Function(0x1C)), 0x12350000u);
}

TEST_F(Gen4PatternGeneratorTest, ReadBackIsTheInitialSet) {
  Open();
  auto p = Set();
  p.nof_instructions = 1;
  p.instruction[0] = Timer(8);
  ASSERT_EQ(m_tc->SetPatternGeneratorParameters(p), 784);
  ZYNPatternGeneratorParameters back;
  ASSERT_EQ(m_tc->GetPatternGeneratorParameters(ZYN_PARAMETER_ID_PATTERN_GENERATOR0, back), 784);
  EXPECT_EQ(back.nof_instructions, 0);
  EXPECT_EQ(back.instruction[0].count_prescaling, 1);
  EXPECT_EQ(back.instruction[5].source, ZYN_EVENT_SOURCE_INVALID);
  EXPECT_EQ(m_tc->InitializePatternGeneratorParameters(ZYN_PARAMETER_ID_PULSE_GENERATOR0, back), -1);
  EXPECT_TRUE(Logs("Invalid pattern generator parameter id '31', supported values are [14, 15]."));
}

TEST_F(Gen4PatternGeneratorTest, TriggerBlocking) {
  m_generators = 1;
  Open();
  board().Poke(P0(0x4C), 0xFFFFFFFF);
  ASSERT_EQ(m_tc->SetChannelTriggerInhibit(2, ZYN_FUNCTION_PATTERN_GENERATOR0), 0);
  EXPECT_EQ(board().Peek(P0(0x4C)), 0xFFFFF1FFu);
  EXPECT_EQ(board().Peek(P0(0x3C)), 1u << 18);
  ZYNFunction f = ZYN_FUNCTION_INVALID;
  ASSERT_EQ(m_tc->GetChannelTriggerInhibit(2, f), 0);
  EXPECT_EQ(f, ZYN_FUNCTION_PATTERN_GENERATOR0);
  ASSERT_EQ(m_tc->GetChannelTriggerInhibit(1, f), 0);
  EXPECT_EQ(f, ZYN_FUNCTION_INVALID) << "enable clear";
  ASSERT_EQ(m_tc->SetChannelTriggerInhibit(2, ZYN_FUNCTION_INVALID), 0);
  EXPECT_EQ(board().Peek(P0(0x3C)), 0u);
  EXPECT_EQ(board().Peek(P0(0x4C)), 0xFFFFF1FFu) << "the function stays";

  struct Case {
    int channel;
    ZYNFunction function;
    int rc;
    const char* logged;
  };
  const Case cases[] = {
      {0, ZYN_FUNCTION_PATTERN_GENERATOR1, -1,
       "Invalid trigger blocking function 'ZYN_FUNCTION_PATTERN_GENERATOR1' (2)."},
      {0, ZYN_FUNCTION_GPIO, -1, "Invalid trigger blocking function 'ZYN_FUNCTION_GPIO' (3)."},
      {4, ZYN_FUNCTION_PATTERN_GENERATOR0, -1, "Invalid channel '4', supported range is [0, 3]."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->SetChannelTriggerInhibit(c.channel, c.function), c.rc);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }
  EXPECT_EQ(m_tc->ValidateChannelTriggerInhibit(9, ZYN_FUNCTION_INVALID), 0);

  ASSERT_EQ(m_tc->EnableChannelTriggerInhibit(1, true), 0);
  EXPECT_EQ(m_tc->GetChannelTriggerInhibit(1, f), -9) << "nibble 1 holds 0xF";
  EXPECT_TRUE(Logs("Read unrecognized trigger blocking function from device (internal error)."));
}
