// Pattern generators of the function core (instruction programs, source
// slots, enables) and the blocking of channel triggers by their output.
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_TriggerControl.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#include <algorithm>

using LogHelpers::Stringify;

namespace {
// Page 0.
constexpr unsigned kControl = 0x3C, kSlots0 = 0x44, kSlots1 = 0x48, kBlocking = 0x4C;
// Function core.
constexpr unsigned kPgControl = 0x1C, kWordLow = 0x24, kWordHigh = 0x28, kFunctionSizes = 0x2C;
// Success value for one set. The overloads that take two sets return twice this, 1568.
constexpr int kSetSize = 784;
// Bounds each walk over the instruction array of the public set, and caps the limit reported by
// the firmware.
constexpr int kMaxInstructions = 16;
// A slot register holds slots 0 to 4 (6 bits each), and the instruction's
// 5-bit source code 1 + 3 * slot + edge stays in range below slot 5: more
// slots than that cannot be programmed, whatever the firmware reports.
constexpr int kMaxSlots = 5;
// The word stores count - 1 in 32 bits, so the largest count, 2^32 - 1, is stored as 4294967294.
constexpr int64_t kMaxCount = 4294967295;
// Stored as prescaling - 1 in 8 bits.
constexpr int64_t kMaxPrescaling = 255;

// Gives the generator number used as bit position and register choice, or -1 for an id of another
// parameter set.
int GeneratorOfId(ZYNParameterId id) {
  switch (id) {
  case ZYN_PARAMETER_ID_PATTERN_GENERATOR0:
    return 0;
  case ZYN_PARAMETER_ID_PATTERN_GENERATOR1:
    return 1;
  default:
    return -1;
  }
}

// Instruction-word edge code: 0 rising, 1 falling, 2 both.
uint64_t EdgeCode(int edge) {
  switch (edge) {
  case ZYN_EDGE_FALLING:
    return 1;
  case ZYN_EDGE_BOTH:
    return 2;
  default:
    return 0;
  }
}

// Limits the upper end only. A negative number passes through and simply gives loops that do not
// run.
int InstructionsOf(const ZYNPatternGeneratorParameters& p) { return std::min(p.nof_instructions, kMaxInstructions); }

// One call per generator's set: the first failure, else the size of both.
template <typename Call>
int BothGenerators(Call call) {
  // A failure for generator 0 returns before generator 1 is called. For a set operation this means
  // generator 0 may already be changed when generator 1 fails.
  const int rc = call(0);
  if (rc != kSetSize)
    return rc;
  const int second = call(1);
  return second != kSetSize ? second : 2 * kSetSize;
}
constexpr ZYNParameterId kGeneratorIds[] = {ZYN_PARAMETER_ID_PATTERN_GENERATOR0, ZYN_PARAMETER_ID_PATTERN_GENERATOR1};
} // namespace

// --- Function core --------------------------------------------------------

int Gen4_FunctionCore::GetNofPatternGeneratorEvents(int& count) {
  int total = 0;
  if (ReadField(kFunctionSizes, 24, 0xFF, total) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to read number of pattern generator event sources from firmware (internal error).\n");
    return -9;
  }
  // Each slot accounts for three firmware event sources, one per edge code, so a total that is not
  // a multiple of three cannot be split into slots.
  if (total % 3 != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Read invalid total number of pattern generator event sources %u from firmware (internal "
                        "error).\n",
                        unsigned(total));
    return -9;
  }
  // A total of 12 gives 4 slots; 24 would give 8 and is cut to 5.
  count = std::min(total / 3, kMaxSlots);
  return 0;
}

// Guards the shifts by generator in the methods below: a number from 0 to 7 keeps the enable in
// bits 0 to 7 and the disabled value in bits 16 to 23.
int Gen4_FunctionCore::ValidatePatternGeneratorInstance(int generator) {
  int nof_pg_inst = 0;
  GEN4_LOG_CALL(GetNofPatternGenerators(nof_pg_inst));
  // The enable and disabled-value fields hold eight generators.
  if (generator < 0 || generator >= std::min(nof_pg_inst, 8)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pattern generator instance number: %d.\n", generator);
    return -1;
  }
  return 0;
}

// Changes the generators named in mask and keeps the enables of the others by reading the register
// first. Two callers doing this at once could lose a change, so calls must not overlap.
int Gen4_FunctionCore::EnablePatternGenerator(unsigned long mask, bool enable) {
  if (!EnsureEnumerated())
    return -8;
  int count = 0;
  if (int rc = GetNofPatternGenerators(count))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(kPgControl, v))
    return rc;
  // Mask bits for generators the firmware does not have are dropped without an error: with two
  // generators existing is 3, so a mask of 6 acts on generator 1 alone.
  const unsigned existing = (1u << std::min(count, 8)) - 1u;
  const unsigned bits = unsigned(mask) & existing;
  const unsigned enables = enable ? ((v & 0xFFu) | bits) : ((v & 0xFFu) & ~bits);
  // Limits the write to the enable byte; the same register also holds the disabled values and the
  // instruction address.
  return WriteRegister(kPgControl, ~0xFFu, enables);
}

int Gen4_FunctionCore::SetPatternGeneratorDisabledValue(int generator, int value) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidatePatternGeneratorInstance(generator))
    return rc;
  // Generator 1 uses bit 17. Any nonzero value is stored as 1, so that is what reads back.
  const unsigned bit = 1u << (16 + generator);
  return WriteRegister(kPgControl, ~bit, value != 0 ? bit : 0u);
}

int Gen4_FunctionCore::GetPatternGeneratorDisabledValue(int generator, int& value) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidatePatternGeneratorInstance(generator))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(kPgControl, v))
    return rc;
  value = int((v >> (16 + generator)) & 1u);
  return 0;
}

// WritePatternGeneratorInstruction relies on this to refuse changes to a running generator.
int Gen4_FunctionCore::GetPatternGeneratorEnable(int generator, bool& enabled) {
  if (int rc = ValidatePatternGeneratorInstance(generator))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(kPgControl, v))
    return rc;
  enabled = (v >> generator) & 1u;
  return 0;
}

// Takes the internal form, where sources are slot numbers and a negative one means no source.
// Failures are mostly collected so that several can be logged in one call; an instruction count
// out of range and failures to read the parallel samples return at once.
int Gen4_FunctionCore::ValidatePatternGeneratorInstruction(int g, int k, PatternGeneratorInstructionInternal& i) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidatePatternGeneratorInstance(g))
    return rc;
  int result = 0;
  if (unsigned(i.op) > 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid operation: '%s' for instruction %d (pattern generator %d).\n",
                        Stringify(ZYNPatternGeneratorOperation(i.op)).c_str(), k, g);
    result = -1;
  }
  // A timer's source is left out of the instruction word, so its edge is not checked. The reset
  // source applies to both operations and its edge is checked for both.
  const bool event = i.op == ZYN_PATTERN_GENERATOR_OPERATION_EVENT;
  if (event && i.source >= 0 && unsigned(i.source_edge) > 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid source edge: '%s' for instruction %d (pattern generator %d).\n",
                        Stringify(ZYNEdge(i.source_edge)).c_str(), k, g);
    result = -1;
  }
  if (i.reset_source >= 0 && unsigned(i.reset_source_edge) > 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid reset source edge: '%s' for instruction %d (pattern generator %d).\n",
                        Stringify(ZYNEdge(i.reset_source_edge)).c_str(), k, g);
    result = -1;
  }
  int max = 0;
  // The upper bound here comes from the firmware; the array bound of the public set is applied
  // separately by ValidatePatternGeneratorParameters.
  if (int rc = GetMaxNofPatternGeneratorInstructions(max)) {
    result = rc;
  } else if (k < 0 || k >= max) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported pattern generator instruction %d. The digitizer supports up to %d instructions.\n",
                        k, max);
    result = -1;
  }
  int slots = 0;
  if (GetNofPatternGeneratorEvents(slots) != 0) {
    result = -9;
  } else {
    // Checked for timers too, even though a timer does not use the slot.
    if (i.source >= 0 && i.source >= slots) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                "Invalid pattern generator instruction %d source index %d. Supported range [0, %d] "
                                "(internal error).\n",
                                k, i.source, slots - 1);
      result = -1;
    }
    if (i.reset_source >= 0 && i.reset_source >= slots) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                "Invalid pattern generator instruction %d reset source index %d. Supported range [0, "
                                "%d] (internal error).\n",
                                k, i.reset_source, slots - 1);
      result = -1;
    }
  }
  if (i.count_prescaling < 1 || i.count_prescaling > kMaxPrescaling) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid instruction count prescaling: %ld. Valid range [1, %ld]\n",
                        (long)i.count_prescaling, (long)kMaxPrescaling);
    result = -1;
  }
  int parallel = 0;
  if (GetNofParallelSamples(parallel) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get the number of parallel samples as a prerequisite to "
                                               "validating the pattern generator parameters (internal error).\n");
    return -9;
  }
  // Must come before the modulo below, which would otherwise divide by zero.
  if (parallel == 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unexpected number of parallel samples %d read (internal error).\n",
                        parallel);
    return -9;
  }
  int64_t low = 1, high = kMaxCount;
  // A timer count is divided by the number of parallel samples when written, so it must be an
  // exact multiple. With 8 parallel samples, 12 is refused and the range is 8 to 34359738360.
  if (i.op == ZYN_PATTERN_GENERATOR_OPERATION_TIMER) {
    if (i.count % parallel != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid instruction count: %ld. Count must be a multiple of %d.\n",
                          (long)i.count, parallel);
      result = -1;
    }
    low = parallel;
    // Widened before multiplying, since the product does not fit in 32 bits.
    high = int64_t(parallel) * kMaxCount;
  } else if (!event) {
    // Reached for an unknown operation, which has no count range; result already holds its -1.
    return result;
  }
  if (i.count < low || i.count > high) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid instruction count: %ld. Valid range [%ld, %ld]\n",
                        (long)i.count, (long)low, (long)high);
    return -1;
  }
  return result;
}

// Checks the instruction, packs it into a 64-bit word, selects the generator and instruction
// number, then writes the word in two halves. The generator must be disabled beforehand.
int Gen4_FunctionCore::WritePatternGeneratorInstruction(int g, int k, PatternGeneratorInstructionInternal& i) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidatePatternGeneratorInstruction(g, k, i))
    return rc;
  bool enabled = false;
  if (int rc = GetPatternGeneratorEnable(g, enabled))
    return rc;
  // The caller has to disable the generator first, as SetPatternGeneratorParameters does; this
  // method will not do it itself.
  if (enabled) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The pattern generator is enabled. Cannot write new instructions.\n");
    return -1;
  }
  const bool event = i.op == ZYN_PATTERN_GENERATOR_OPERATION_EVENT;
  // Validation guarantees a count of at least 1, so the subtraction does not wrap.
  uint64_t count_field = uint64_t(i.count - 1);
  if (!event) {
    int parallel = 0;
    if (GetNofParallelSamples(parallel) != 0) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get the number of parallel samples as a prerequisite to "
                                                 "setting the pattern generator parameters (internal error).\n");
      return -9;
    }
    if (parallel <= 0) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
      return -9;
    }
    // With 8 parallel samples a timer count of 80 is stored as 80 / 8 - 1 = 9.
    count_field = uint64_t(i.count / parallel - 1);
  }
  // Bits 0 and 1 hold the operation, 1 for an event and 2 for a timer. Validation has already
  // refused other operations, so everything that is not an event is a timer here.
  uint64_t word = event ? 1u : 2u;
  word |= uint64_t(i.output_value != 0) << 2;
  // Bits 3 to 7 hold the source code. Zero means no source, hence the added 1: slot 2 with a
  // falling edge gives 1 + 6 + 1 = 8.
  if (event && i.source >= 0)
    word |= (1u + 3u * uint64_t(i.source) + EdgeCode(i.source_edge)) << 3;
  // Same coding as the source, in bits 8 to 12, and used by timers as well.
  if (i.reset_source >= 0)
    word |= (1u + 3u * uint64_t(i.reset_source) + EdgeCode(i.reset_source_edge)) << 8;
  // The count takes bits 13 to 44 and so crosses the two registers: 19 bits go to the low word and
  // 13 to the high word.
  word |= (count_field & 0xFFFFFFFFu) << 13;
  // Bit 45 marks the last instruction; the prescaling follows in bits 46 to 53 and the transition
  // flag in bit 54.
  word |= uint64_t(i.last) << 45;
  word |= (uint64_t(i.count_prescaling - 1) & 0xFFu) << 46;
  word |= uint64_t(i.output_value_transition != 0) << 54;
  // Selects the target generator with one bit in bits 8 to 15. This and the instruction number
  // below must be written before the word, because the word registers carry no address of their
  // own.
  if (int rc = WriteRegister(kPgControl, ~0xFF00u, (1u << g) << 8))
    return rc;
  // The instruction number goes to bits 24 to 31. The mask keeps the generator selection just
  // written, as well as the enables and disabled values.
  if (int rc = WriteRegister(kPgControl, ~0xFF000000u, unsigned(k) << 24))
    return rc;
  if (int rc = WriteRegister(kWordLow, unsigned(word & 0xFFFFFFFFu)))
    return rc;
  return WriteRegister(kWordHigh, unsigned(word >> 32));
}

// --- Trigger control: conversions -----------------------------------------

int Gen4_TriggerControl::GetEventSourceToMuxMap(const ZYNPatternGeneratorParameters& p,
                                                std::map<ZYNEventSource, int>& slots) {
  // Slots are numbered by first use, each instruction's source before its reset source. TRIG in
  // instruction 0, then SOFTWARE with reset TRIG in instruction 1, gives TRIG slot 0 and SOFTWARE
  // slot 1. The same set gives the same numbers each time, which keeps instructions and slot
  // registers in agreement.
  slots.clear();
  for (int k = 0; k < InstructionsOf(p); ++k)
    for (ZYNEventSource source : {p.instruction[k].source, p.instruction[k].reset_source})
      if (source != ZYN_EVENT_SOURCE_INVALID && slots.count(source) == 0) {
        // Taken before slots[source] adds its entry, so the new entry is not counted in its own
        // number.
        const int next = int(slots.size());
        slots[source] = next;
      }
  return 0;
}

// Replaces event sources by slot numbers, with -1 for none. An oversized set is refused before the
// array is read, and internal is then left as it was.
int Gen4_TriggerControl::PublicInstructionToInternal(const ZYNPatternGeneratorParameters& p,
                                                     std::vector<PatternGeneratorInstructionInternal>& internal) {
  if (p.nof_instructions > kMaxInstructions)
    return -1;
  std::map<ZYNEventSource, int> slots;
  GetEventSourceToMuxMap(p, slots);
  // The map was built from these same instructions, so the lookup finds an entry and adds none.
  auto slot_of = [&](ZYNEventSource source) { return source == ZYN_EVENT_SOURCE_INVALID ? -1 : slots[source]; };
  internal.clear();
  for (int k = 0; k < p.nof_instructions; ++k) {
    const ZYNPatternGeneratorInstruction& in = p.instruction[k];
    // The last flag is derived from the position: of three instructions, the one with k = 2
    // carries it.
    internal.push_back({int(in.op), in.output_value, slot_of(in.source), int(in.source_edge), slot_of(in.reset_source),
                        int(in.reset_source_edge), in.count, k == p.nof_instructions - 1, in.count_prescaling,
                        in.output_value_transition});
  }
  return 0;
}

// --- Trigger control: parameter sets --------------------------------------

int Gen4_TriggerControl::InitializePatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& p) {
  // An unknown id is refused before p is touched.
  if (GeneratorOfId(id) < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid pattern generator parameter id '%d', supported values are [%d, "
                        "%d].\n",
                        int(id), int(ZYN_PARAMETER_ID_PATTERN_GENERATOR0), int(ZYN_PARAMETER_ID_PATTERN_GENERATOR1));
    return -1;
  }
  p = {};
  p.id = id;
  p.nof_instructions = 0;
  for (ZYNPatternGeneratorInstruction& in : p.instruction) {
    // A count of zero fails validation, so the caller must set a count for each instruction it
    // uses. The prescaling starts at 1, its lowest valid value.
    in.count = 0;
    in.count_prescaling = 1;
    in.op = ZYN_PATTERN_GENERATOR_OPERATION_TIMER;
    in.source = ZYN_EVENT_SOURCE_INVALID;
    in.source_edge = ZYN_EDGE_RISING;
    in.reset_source = ZYN_EVENT_SOURCE_INVALID;
    in.reset_source_edge = ZYN_EDGE_RISING;
    in.output_value = 0;
    in.output_value_transition = 0;
  }
  p.magic = zyn::kParameterMagic;
  return kSetSize;
}

// The program lives in the instruction memory only and cannot be read back.
int Gen4_TriggerControl::GetPatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& p) {
  // The returned set has no instructions, so passing it unchanged to SetPatternGeneratorParameters
  // replaces the current program with the idle one.
  return InitializePatternGeneratorParameters(id, p);
}

// Moves from the set as a whole to its sources, then to single instructions. The early checks
// return at once because later ones depend on them; failures of sources and instructions are
// collected, and the last code is returned.
int Gen4_TriggerControl::ValidatePatternGeneratorParameters(const ZYNPatternGeneratorParameters& p) {
  if (p.magic != zyn::kParameterMagic) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid magic bytes for pattern generator parameters '0x%016lX'.\n",
                        (unsigned long)p.magic);
    return -1;
  }
  int generators = 0;
  if (int rc = GetNofPatternGenerators(generators)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read the number of pattern generators (internal error %d).\n",
                        rc);
    return -9;
  }
  const int g = GeneratorOfId(p.id);
  if (g < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unexpected id '%d' in parameter set used as pattern generator parameters (internal error).",
                        int(p.id));
    return -9;
  }
  // A generator missing from the firmware is accepted as long as its set is empty, so a pair of
  // sets also works on a device with fewer generators.
  if (g >= generators) {
    if (p.nof_instructions < 1)
      return kSetSize;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Attempting to configure pattern generator %d, but the digitizer only supports %d generators. "
                        "Keep the number of instructions set to zero for an unused pattern generator.\n",
                        g, generators);
    return -1;
  }
  int max = 0;
  if (GetMaxNofPatternGeneratorInstructions(max) != 0)
    return -9;
  // The firmware may report more instructions than the public set can hold.
  max = std::min(max, kMaxInstructions);
  if (p.nof_instructions < 0 || p.nof_instructions > max) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid number of instructions '%d' for pattern generator %d. Valid range is [0, %d].\n",
                        p.nof_instructions, g, max);
    return -1;
  }
  // An empty set has no sources or instructions to check; setting it loads the idle program.
  if (p.nof_instructions == 0)
    return kSetSize;
  int slots = 0;
  if (GetNofPatternGeneratorEventSources(slots) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to read supported number of pattern generator event sources "
                                               "from firmware (internal error).\n");
    return -9;
  }
  std::map<ZYNEventSource, int> mux;
  GetEventSourceToMuxMap(p, mux);
  const int unique = int(mux.size());
  // Distinct sources count, not their uses: sixteen instructions that share two sources need two
  // slots.
  if (unique > slots) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid set of pattern generator event sources. Found %d unique sources. Firmware supports "
                        "%d.\n",
                        unique, slots);
    return -1;
  }
  int result = kSetSize;
  for (const auto& entry : mux)
    if (int rc = ValidatePatternGeneratorEventSource(g, entry.second, entry.first))
      result = rc;
  std::vector<PatternGeneratorInstructionInternal> internal;
  if (PublicInstructionToInternal(p, internal) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to translate pattern generator instructions for pattern generator %d (internal "
                        "error).\n",
                        g);
    return -9;
  }
  // The place in the list is the instruction number that SetPatternGeneratorParameters will write
  // to, so the firmware's limit is tested with the real number.
  for (int k = 0; k < int(internal.size()); ++k)
    if (int rc = m_function_core.ValidatePatternGeneratorInstruction(g, k, internal[size_t(k)])) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Instruction %d is invalid for pattern generator %d.\n", k, g);
      result = rc;
    }
  // The reference clock has two extra rules, applied alike to source and reset source: rising edge
  // only, and the clock must be synchronized. They are tested on the public form, since the
  // internal one has slot numbers in place of sources. The table pairs each use with its own
  // messages.
  for (int k = 0; k < p.nof_instructions; ++k) {
    const ZYNPatternGeneratorInstruction& in = p.instruction[k];
    struct Check {
      ZYNEventSource source;
      ZYNEdge edge;
      const char* edge_message;
      const char* sync_message;
    };
    const Check checks[] = {
        {in.source, in.source_edge,
         "Unsupported pattern generator edge '%s' (%d) for event source '%s'. Supported edge is: '%s'.\n",
         "The reference clock is not synchronized and cannot be used as a pattern generator source.\n"},
        {in.reset_source, in.reset_source_edge,
         "Unsupported pattern generator edge '%s' (%d) for event reset source '%s'. Supported edge is: '%s'.\n",
         "The reference clock is not synchronized and cannot be used as a pattern generator reset source.\n"},
    };
    for (const Check& c : checks) {
      if (c.source != ZYN_EVENT_SOURCE_REFERENCE_CLOCK)
        continue;
      if (c.edge != ZYN_EDGE_RISING) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, c.edge_message, Stringify(c.edge).c_str(), int(c.edge),
                            Stringify(c.source).c_str(), Stringify(ZYN_EDGE_RISING).c_str());
        result = -1;
      }
      bool synchronized = false;
      GEN4_LOG_CALL(IsClockReferenceSynchronized(synchronized));
      if (!synchronized) {
        m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, c.sync_message);
        result = -1;
      }
    }
  }
  return result;
}

// The order matters: disable, write instructions, assign the source slots, enable. Enabling comes
// last, so a failure along the way leaves the generator off instead of running a partly written
// program.
int Gen4_TriggerControl::SetPatternGeneratorParameters(const ZYNPatternGeneratorParameters& p) {
  const int valid = ValidatePatternGeneratorParameters(p);
  if (valid != kSetSize)
    return valid;
  int generators = 0;
  if (int rc = GetNofPatternGenerators(generators))
    return rc;
  const int g = GeneratorOfId(p.id);
  if (g < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unexpected id '%d' in parameter set used as pattern generator parameters (internal error).",
                        int(p.id));
    return -9;
  }
  // Validation let this through because the set is empty; there is no generator to program.
  if (g >= generators)
    return kSetSize;
  const unsigned long mask = 1ul << g;
  // Needed first, because WritePatternGeneratorInstruction refuses to work on an enabled
  // generator.
  if (int rc = m_function_core.EnablePatternGenerator(mask, false))
    return rc;
  // Replaces any disabled value chosen earlier, so a caller who wants another one must set it
  // again after this call.
  if (int rc = m_function_core.SetPatternGeneratorDisabledValue(g, 0))
    return rc;
  // Count 1 and prescaling 1 are the lowest values validation accepts, and source -1 becomes
  // source code 0, meaning none.
  if (p.nof_instructions < 1) {
    // An idle program: one event instruction without a source that never ends.
    PatternGeneratorInstructionInternal idle = {
        ZYN_PATTERN_GENERATOR_OPERATION_EVENT, 0, -1, ZYN_EDGE_RISING, -1, ZYN_EDGE_RISING, 1, true, 1, 0};
    if (int rc = m_function_core.WritePatternGeneratorInstruction(g, 0, idle))
      return rc;
  } else {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Setting up pattern generator %d.\n", g);
    std::vector<PatternGeneratorInstructionInternal> internal;
    if (PublicInstructionToInternal(p, internal) != 0)
      return -9;
    for (int k = 0; k < int(internal.size()); ++k)
      if (int rc = m_function_core.WritePatternGeneratorInstruction(g, k, internal[size_t(k)]))
        return rc;
    std::map<ZYNEventSource, int> mux;
    GetEventSourceToMuxMap(p, mux);
    // The map is rebuilt from the same set, so each source lands in the slot that the instructions
    // written above refer to.
    for (const auto& entry : mux)
      if (int rc = SetPatternGeneratorEventSource(g, entry.second, entry.first))
        return rc;
  }
  if (int rc = m_function_core.EnablePatternGenerator(mask, true))
    return rc;
  return kSetSize;
}

int Gen4_TriggerControl::InitializePatternGeneratorParameters(ZYNPatternGeneratorParameters (&p)[2]) {
  return BothGenerators([&](int g) { return InitializePatternGeneratorParameters(kGeneratorIds[g], p[g]); });
}

// Here the place in the array picks the generator, and each returned set carries the matching id.
int Gen4_TriggerControl::GetPatternGeneratorParameters(ZYNPatternGeneratorParameters (&p)[2]) {
  return BothGenerators([&](int g) { return GetPatternGeneratorParameters(kGeneratorIds[g], p[g]); });
}

// The generator is taken from each set's own id, not from its place in the array.
int Gen4_TriggerControl::ValidatePatternGeneratorParameters(const ZYNPatternGeneratorParameters (&p)[2]) {
  return BothGenerators([&](int g) { return ValidatePatternGeneratorParameters(p[g]); });
}

// Generator 0's set is fully programmed and enabled before the second one is validated. Validate
// the pair first if both must be good before anything changes.
int Gen4_TriggerControl::SetPatternGeneratorParameters(const ZYNPatternGeneratorParameters (&p)[2]) {
  return BothGenerators([&](int g) { return SetPatternGeneratorParameters(p[g]); });
}

// --- Trigger control: source slots ----------------------------------------

int Gen4_TriggerControl::ValidatePatternGeneratorEventIndex(int slot) {
  int slots = 0;
  if (GetNofPatternGeneratorEventSources(slots) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to read number of pattern generator event sources (internal error).\n");
    return -9;
  }
  // Slots are counted from zero, so with 5 slots the valid range is 0 to 4.
  if (slot < 0 || slot >= slots) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Invalid pattern generator event source index: %d. Valid range is [0, %d].\n", slot, slots - 1);
    return -1;
  }
  return 0;
}

// A source problem is reported first, then a bad slot, then a bad generator; the slot result is
// held back so that the source is checked and logged as well.
int Gen4_TriggerControl::ValidatePatternGeneratorEventSource(int generator, int slot, ZYNEventSource source) {
  if (!EnsureEnumerated())
    return -8;
  int result = 0;
  // The limit is fixed at two because SetPatternGeneratorEventSource knows two slot registers, one
  // per generator.
  if (generator < 0 || generator > 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pattern generator instance %d. Valid range is [0, 1].\n",
                        generator);
    result = -1;
  }
  const int slot_rc = ValidatePatternGeneratorEventIndex(slot);
  if (int rc = ValidateEventSource(source)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pattern generator event source '%s' (%d).\n",
                        Stringify(source).c_str(), int(source));
    return rc;
  }
  // A source the slots have no code for (the matrix) is refused here, before
  // a set writes its instructions, rather than when its slot is programmed.
  if (SourceCode(PATTERN_SLOT, source) < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pattern generator event source '%s' (%d).\n",
                        Stringify(source).c_str(), int(source));
    return -1;
  }
  return slot_rc != 0 ? slot_rc : result;
}

int Gen4_TriggerControl::SetPatternGeneratorEventSource(int generator, int slot, ZYNEventSource source) {
  if (int rc = ValidatePatternGeneratorEventSource(generator, slot, source))
    return rc;
  const int code = SourceCode(PATTERN_SLOT, source);
  // Validation has already refused a source without a code; this keeps a negative value out of the
  // shift below should the two checks ever differ.
  if (code < 0) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "%s is missing in case statement (internal error).\n", Stringify(source).c_str());
    return -9;
  }
  // Six bits per slot: slot 3 starts at bit 18, so its mask is 0xFC0000 and the other slots of
  // that generator are kept.
  const unsigned shift = 6u * unsigned(slot);
  return WriteRegister(0, generator == 0 ? kSlots0 : kSlots1, ~(0x3Fu << shift), unsigned(code) << shift);
}

// --- Forwarders -----------------------------------------------------------

int Gen4_TriggerControl::EnablePatternGenerator(unsigned long mask, bool enable) {
  return m_function_core.EnablePatternGenerator(mask, enable);
}

int Gen4_TriggerControl::SetPatternGeneratorDisabledValue(int generator, int value) {
  return m_function_core.SetPatternGeneratorDisabledValue(generator, value);
}

int Gen4_TriggerControl::GetPatternGeneratorDisabledValue(int generator, int& value) {
  return m_function_core.GetPatternGeneratorDisabledValue(generator, value);
}

// --- Trigger blocking -----------------------------------------------------

int Gen4_TriggerControl::ValidateChannelTriggerInhibit(int channel, ZYNFunction function) {
  // Means no blocking, which needs no pattern generator. The channel is not checked here;
  // EnableChannelTriggerInhibit checks it when the blocking is switched off.
  if (function == ZYN_FUNCTION_INVALID)
    return 0;
  if (!EnsureEnumerated())
    return -8;
  // Kept until the end so that a bad function is logged too; a function error takes precedence
  // over a channel error.
  int result = ValidateChannel(channel);
  if (function != ZYN_FUNCTION_PATTERN_GENERATOR0 && function != ZYN_FUNCTION_PATTERN_GENERATOR1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid trigger blocking function '%s' (%d).\n",
                        Stringify(function).c_str(), int(function));
    return -1;
  }
  // The function must name a generator this firmware has: on a device with a single one,
  // PATTERN_GENERATOR1 is refused.
  if (int rc = m_function_core.ValidatePatternGeneratorInstance(function == ZYN_FUNCTION_PATTERN_GENERATOR0 ? 0 : 1)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid trigger blocking function '%s' (%d).\n",
                        Stringify(function).c_str(), int(function));
    return rc;
  }
  return result;
}

int Gen4_TriggerControl::EnableChannelTriggerInhibit(int channel, bool enable) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateChannel(channel))
    return rc;
  // The enables are bits 16 to 23 of their register.
  if (int rc = ValidateIndex("channel", channel, 8))
    return rc;
  // Channel 3 uses bit 19. This changes the enable alone and leaves the channel's function code in
  // the blocking register.
  return WriteBit(0, kControl, 16u + unsigned(channel), enable);
}

int Gen4_TriggerControl::GetChannelTriggerInhibitEnable(int channel, bool& enable) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = ValidateChannel(channel))
    return rc;
  // Limits the shift below to the eight enable bits; a higher channel would read an unrelated bit.
  if (int rc = ValidateIndex("channel", channel, 8))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl, v))
    return rc;
  enable = (v >> (16 + channel)) & 1u;
  return 0;
}

int Gen4_TriggerControl::SetChannelTriggerInhibit(int channel, ZYNFunction function) {
  if (!EnsureEnumerated())
    return -8;
  // Switches blocking off and leaves the old function code in place, which does no harm because
  // GetChannelTriggerInhibit looks at the enable first.
  if (function == ZYN_FUNCTION_INVALID)
    return EnableChannelTriggerInhibit(channel, false);
  if (int rc = ValidateChannelTriggerInhibit(channel, function))
    return rc;
  if (int rc = ValidateIndex("channel", channel, 8))
    return rc;
  // Four bits per channel: channel 2 blocked by generator 1 writes code 2 at bit 8, 0x200.
  const unsigned shift = 4u * unsigned(channel);
  const unsigned code = function == ZYN_FUNCTION_PATTERN_GENERATOR0 ? 1u : 2u;
  if (int rc = WriteRegister(0, kBlocking, ~(0xFu << shift), code << shift))
    return rc;
  // Enabled after the code is written, so the channel does not start out blocked by a function
  // selected earlier.
  return EnableChannelTriggerInhibit(channel, true);
}

int Gen4_TriggerControl::GetChannelTriggerInhibit(int channel, ZYNFunction& function) {
  bool enabled = false;
  if (int rc = GetChannelTriggerInhibitEnable(channel, enabled))
    return rc;
  // The enable decides; a code left over from an earlier setting is not reported.
  if (!enabled) {
    function = ZYN_FUNCTION_INVALID;
    return 0;
  }
  unsigned v = 0;
  if (int rc = ReadRegister(0, kBlocking, v))
    return rc;
  switch ((v >> (4 * channel)) & 0xFu) {
  case 1:
    function = ZYN_FUNCTION_PATTERN_GENERATOR0;
    return 0;
  case 2:
    function = ZYN_FUNCTION_PATTERN_GENERATOR1;
    return 0;
  // An enabled channel with any code but 1 or 2 is an internal error, and function keeps the
  // caller's value.
  default:
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Read unrecognized trigger blocking function from device (internal error).\n");
    return -9;
  }
}
