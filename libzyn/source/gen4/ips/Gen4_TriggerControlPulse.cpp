// Pulse generators: source and edges in page 0 of the trigger control IP,
// keep-duty-cycle and length in the function core.
#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_EdgeBits.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_TriggerControl.h"
#include "json/ParameterSetChecks.h"

using LogHelpers::Stringify;

namespace {
// These offsets belong to page 0 of the trigger control block, while kControl0 and the length
// registers below belong to the function core.
constexpr unsigned kSizes = 0x2C, kPulseEdges = 0x3C, kPulseSources = 0x40;
constexpr unsigned kControl0 = 0x0C;
constexpr int kPulseSize = 32;
// The function core holds a length in a 16-bit field.
constexpr unsigned kMaxPulseWidth = 16;
constexpr long kMaxLengthField = 0xFFFF;

// The caller passes its own __func__, so the log names the method that received the bad id. The
// range test and the subtraction rely on the four generator ids being consecutive.
int PulseGeneratorIndex(ZYNTraceLogger& logger, const char* function, ZYNParameterId id, int& index) {
  if (id < ZYN_PARAMETER_ID_PULSE_GENERATOR0 || id > ZYN_PARAMETER_ID_PULSE_GENERATOR3) {
    logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, __LINE__, "Internal error.\n");
    return -1;
  }
  index = int(id) - int(ZYN_PARAMETER_ID_PULSE_GENERATOR0);
  return 0;
}

// Length register and position of the generator's 16-bit field.
unsigned LengthOffset(int index) { return index < 2 ? 0x04u : 0x08u; }
// Two generators share a register: generator 2 has the low half of 0x08 and generator 3 the high
// half, at shift 16.
unsigned LengthShift(int index) { return 16u * unsigned(index & 1); }
} // namespace

int Gen4_FunctionCore::GetPulseGeneratorIndex(ZYNParameterId id, int& index) {
  return PulseGeneratorIndex(m_logger, __func__, id, index);
}

// Each generator owns bit i of the control register, and the mask leaves the bits of the others
// out of the write.
int Gen4_FunctionCore::SetPulseGeneratorKeepDutyCycle(ZYNParameterId id, bool keep) {
  if (!EnsureEnumerated())
    return -8;
  int i = 0;
  if (int rc = GetPulseGeneratorIndex(id, i))
    return rc;
  return WriteRegister(kControl0, ~(1u << i), keep ? 1u << i : 0u);
}

int Gen4_FunctionCore::GetPulseGeneratorKeepDutyCycle(ZYNParameterId id, bool& keep) {
  if (!EnsureEnumerated())
    return -8;
  int i = 0;
  if (int rc = GetPulseGeneratorIndex(id, i))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(kControl0, v))
    return rc;
  keep = (v >> i) & 1u;
  return 0;
}

// Makes sure the length survives the conversion to the 16-bit field. With 8 parallel samples,
// 524280 / 8 = 65535 still fits and 524288 / 8 = 65536 does not. A remainder is not refused here;
// the trigger control checks that. The keep-duty-cycle length -1 is refused as negative, so it
// must not reach this method.
int Gen4_FunctionCore::ValidatePulseGeneratorLength(long length) {
  int parallel = 0;
  if (int rc = GetNofParallelSamples(parallel))
    return rc;
  // The length is written in units of these samples: none would divide by 0.
  if (parallel < 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid number of parallel samples (internal error).\n");
    return -9;
  }
  if (length < 0 || length / parallel > kMaxLengthField) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Pulse generator length %ld does not fit the %u-bit length field of %d parallel samples.\n",
                        length, kMaxPulseWidth, parallel);
    return -1;
  }
  return 0;
}

int Gen4_FunctionCore::SetPulseGeneratorLength(ZYNParameterId id, long length) {
  if (!EnsureEnumerated())
    return -8;
  int i = 0;
  if (int rc = GetPulseGeneratorIndex(id, i))
    return rc;
  if (int rc = ValidatePulseGeneratorLength(length))
    return rc;
  int parallel = 0;
  if (int rc = GetNofParallelSamples(parallel))
    return rc;
  // With 16 parallel samples a length of 1024 is stored as 64. The division drops any remainder,
  // and the validation above guarantees a divisor of at least 1 and a result within 16 bits.
  const unsigned field = unsigned(length / parallel);
  return WriteRegister(LengthOffset(i), ~(0xFFFFu << LengthShift(i)), field << LengthShift(i));
}

int Gen4_FunctionCore::GetPulseGeneratorLength(ZYNParameterId id, long& length) {
  if (!EnsureEnumerated())
    return -8;
  int i = 0;
  if (int rc = GetPulseGeneratorIndex(id, i))
    return rc;
  int parallel = 0;
  if (int rc = GetNofParallelSamples(parallel))
    return rc;
  unsigned v = 0;
  if (int rc = ReadRegister(LengthOffset(i), v))
    return rc;
  // Reverses the division in the setter, so a length that was a multiple of the parallel samples
  // comes back unchanged.
  length = long(parallel) * long((v >> LengthShift(i)) & 0xFFFFu);
  return 0;
}

int Gen4_TriggerControl::GetPulseGeneratorIndex(ZYNParameterId id, int& index) {
  return PulseGeneratorIndex(m_logger, __func__, id, index);
}

// Success is reported as kPulseSize, not 0, here and in the validate, set and get methods for
// these parameters. Callers must compare with that size. The id is stored without a check.
int Gen4_TriggerControl::InitializePulseGeneratorParameters(ZYNParameterId id,
                                                            ZYNPulseGeneratorParameters& parameters) {
  parameters = {};
  parameters.id = id;
  parameters.source = ZYN_EVENT_SOURCE_INVALID;
  parameters.edge = ZYN_EDGE_RISING;
  parameters.length = 1024;
  parameters.magic = zyn::kParameterMagic;
  return kPulseSize;
}

int Gen4_TriggerControl::ValidatePulseGeneratorParameters(const ZYNPulseGeneratorParameters& parameters) {
  int code = 0;
  return ValidatePulseGeneratorParameters(parameters, code);
}

// Most bad parameters only set result and let the checks go on, so one call can log several
// problems. Failed reads and invalid device values return at once. The code output is the source
// index to write, or -1 for an existing generator that is to be switched off.
int Gen4_TriggerControl::ValidatePulseGeneratorParameters(const ZYNPulseGeneratorParameters& p, int& code) {
  if (int rc = zyn::CheckSetMagic(m_logger, p.magic, "pulse"))
    return rc;
  // An absent generator with no source returns with this 0, which tells
  // SetPulseGeneratorParameters that there is nothing to switch off.
  code = 0;
  int generator_idx = 0, max_nof_pulse_generators = 0;
  if (int rc = GetPulseGeneratorIndex(p.id, generator_idx)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "GetPulseGeneratorIndex(parameters.id, generator_idx) failed with code %d\n", rc);
    return rc;
  }
  GEN4_LOG_CALL(GetNofPulseGenerators(max_nof_pulse_generators));
  int result = kPulseSize;
  if (generator_idx >= max_nof_pulse_generators) {
    // An absent generator may be left unused.
    if (p.source == ZYN_EVENT_SOURCE_INVALID)
      return kPulseSize;
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Pulse generator %s (%d) is not supported by firmware.\n",
                        Stringify(p.id).c_str(), int(p.id));
    result = -1;
  } else if (p.source == ZYN_EVENT_SOURCE_INVALID) {
    // Marks a generator that exists but is given no source. The remaining fields are not checked,
    // since none of them will be written.
    code = -1;
    return kPulseSize;
  }
  if (p.source == ZYN_EVENT_SOURCE_SOFTWARE && p.length == -1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Pulse length -1 is not supported for source: %s (%d).\n",
                        Stringify(p.source).c_str(), int(p.source));
    result = -1;
  }
  unsigned index = 0;
  if (int rc = PulseGeneratorEventToIndex(p.source, index)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Pulse event source '%s' is not supported by device.\n",
                        Stringify(p.source).c_str());
    result = rc;
  } else {
    code = int(index);
  }
  // Length -1 selects keep-duty-cycle. Set then uses both edges and writes no length, so neither
  // p.edge nor p.length needs the checks below.
  if (p.length == -1)
    return result;
  // Set writes the source before the length and the edges: a length that
  // cannot be checked against the maximum is refused here, not after that.
  long max_length = 0;
  GEN4_LOG_CALL(GetPulseLengthMax(max_length));
  unsigned sizes = 0;
  if (int rc = ReadRegister(0, kSizes, sizes))
    return rc;
  // Wider than the function core's field, valid lengths would be truncated.
  const unsigned width = sizes & 0x1F;
  if (width > kMaxPulseWidth) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Read invalid pulse length width %u from device. API supports up to %u (internal error).\n",
                        width, kMaxPulseWidth);
    return -9;
  }
  if (p.length > max_length || p.length < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pulse generator length %ld. Supported range: [%d, %ld].\n",
                        (long)p.length, m_parallel_samples[0], max_length);
    result = -1;
  }
  // The cast turns a negative edge into a large number, so one comparison refuses values on both
  // sides of the range.
  if (unsigned(p.edge) > 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pulse event edge '%d'.\n", int(p.edge));
    result = -1;
  }
  // Must come before the modulo below, which would divide by zero if the count were 0.
  if (m_parallel_samples[0] < 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid number of parallel samples (internal error).\n");
    return -9;
  }
  // With 16 parallel samples 1024 passes, while 1000 leaves a remainder of 8 and is refused.
  if (p.length % m_parallel_samples[0] != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Pulse length must be a multiple of %d.\n", m_parallel_samples[0]);
    result = -1;
  }
  // The function core divides by its own parallel samples: check them before
  // anything is written.
  if (result == kPulseSize) {
    // Runs only when nothing has failed so far, so its error does not replace an earlier result.
    if (int rc = m_function_core.ValidatePulseGeneratorLength(long(p.length)))
      return rc;
  }
  return result;
}

// Everything is validated before the first write, but the writes themselves are separate: a failed
// one returns at once and the earlier ones stay in effect.
int Gen4_TriggerControl::SetPulseGeneratorParameters(const ZYNPulseGeneratorParameters& p) {
  int code = 0;
  const int valid = ValidatePulseGeneratorParameters(p, code);
  if (valid != kPulseSize)
    return valid;
  if (p.source == ZYN_EVENT_SOURCE_INVALID) {
    // Switching off clears the edge bits and leaves source, length and keep-duty-cycle as they
    // were. An absent generator has code 0 here and gets no write at all.
    if (code == -1) {
      // The edge argument has no effect when enable is false.
      if (int rc = SetPulseGeneratorEdge(p.id, ZYN_EDGE_BOTH, false))
        return rc;
    }
    return kPulseSize;
  }
  // Takes the index found during validation, not the enum value of the source.
  if (int rc = SetPulseGeneratorEventSource(p.id, code))
    return rc;
  if (p.length != -1) {
    if (int rc = m_function_core.SetPulseGeneratorKeepDutyCycle(p.id, false))
      return rc;
    if (int rc = SetPulseGeneratorEdge(p.id, p.edge, true))
      return rc;
    if (int rc = m_function_core.SetPulseGeneratorLength(p.id, long(p.length)))
      return rc;
  } else {
    if (int rc = m_function_core.SetPulseGeneratorKeepDutyCycle(p.id, true))
      return rc;
    // Uses both edges whatever p.edge says, and leaves the old length in the function core.
    if (int rc = SetPulseGeneratorEdge(p.id, ZYN_EDGE_BOTH, true))
      return rc;
  }
  return kPulseSize;
}

// Defaults are filled in first, so an absent or stopped generator returns a complete set with
// source ZYN_EVENT_SOURCE_INVALID.
int Gen4_TriggerControl::GetPulseGeneratorParameters(ZYNParameterId id, ZYNPulseGeneratorParameters& p) {
  const int init = InitializePulseGeneratorParameters(id, p);
  if (init != kPulseSize)
    return init;
  int i = 0, n = 0;
  if (int rc = GetPulseGeneratorIndex(id, i))
    return rc;
  if (int rc = GetNofPulseGenerators(n))
    return rc;
  if (i >= n)
    return kPulseSize;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kPulseSources, v))
    return rc;
  // Each generator has one byte in the source register; generator 2 reads bits 16 to 23.
  const unsigned index = (v >> (8 * i)) & 0xFFu;
  ZYNEventSource source = ZYN_EVENT_SOURCE_INVALID;
  if (PulseGeneratorIndexToEvent(index, source) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Read unrecognized pulse generator source %u (internal error).\n",
                        index);
    return -9;
  }
  // The edges tell first whether the generator runs at all: switching it off
  // clears them but leaves its keep-duty-cycle bit.
  if (int rc = ReadRegister(0, kPulseEdges, v))
    return rc;
  // Rising bits sit at 8 to 11 and falling bits at 12 to 15, so generator 1 uses bits 9 and 13.
  const bool rising = (v >> (8 + i)) & 1u, falling = (v >> (12 + i)) & 1u;
  if (!rising && !falling)
    return InitializePulseGeneratorParameters(id, p);
  p.source = source;
  bool keep = false;
  if (int rc = m_function_core.GetPulseGeneratorKeepDutyCycle(id, keep))
    return rc;
  // The length register is not read in this mode because it does not apply. The edge keeps its
  // default ZYN_EDGE_RISING, which does no harm when the set is written back: with length -1 the
  // edge is ignored.
  if (keep) {
    p.length = -1;
    return kPulseSize;
  }
  long length = 0;
  if (int rc = m_function_core.GetPulseGeneratorLength(id, length))
    return rc;
  p.length = length;
  p.edge = EdgeOfBits(rising, falling);
  return kPulseSize;
}

int Gen4_TriggerControl::SetPulseGeneratorEventSource(ZYNParameterId id, int code) {
  int i = 0;
  if (GetPulseGeneratorIndex(id, i) != 0)
    return -9;
  // Four 8-bit fields fill the register, so a code above 0xFF would spill into the next
  // generator's source.
  if (code < 0 || code > 0xFF) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid pulse generator source code %d.\n", code);
    return -1;
  }
  const unsigned shift = 8u * unsigned(i);
  return WriteRegister(0, kPulseSources, ~(0xFFu << shift), unsigned(code) << shift);
}

// Writes both edge bits of the generator together, so changing from one edge to the other leaves
// no old bit behind. With enable false, value stays 0 and both bits are cleared, which is how a
// generator is stopped.
int Gen4_TriggerControl::SetPulseGeneratorEdge(ZYNParameterId id, ZYNEdge edge, bool enable) {
  int i = 0;
  if (int rc = GetPulseGeneratorIndex(id, i))
    return rc;
  const unsigned rising = 1u << (8 + i), falling = 1u << (12 + i);
  unsigned value = 0;
  if (enable && !EdgeBits(edge, rising, falling, value)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Internal error.\n");
    return -1;
  }
  return WriteRegister(0, kPulseEdges, ~(rising | falling), value);
}
