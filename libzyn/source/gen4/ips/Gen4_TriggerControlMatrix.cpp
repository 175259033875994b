// The OR matrix event source: eight public inputs become internal inputs of
// the event core, each with its edges and multiplexer code.
#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_PortLayout.h"
#include "gen4/ips/Gen4_EdgeBits.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_TriggerControl.h"

#include <algorithm>

using LogHelpers::Stringify;

namespace {
constexpr unsigned kSettings = 0x04, kMatrixControl = 0x1C, kMatrixSelect = 0x20;
constexpr int kMatrixSize = 80;
// Also the bound for indexing the input array of the public parameter set, so it must not exceed
// that array's length.
constexpr int kPublicInputs = 8;
// The control register has eight rising and eight falling bits, the select
// register eight 4-bit codes.
constexpr int kMaxInternalInputs = 8;
// TRIG takes two codes: 4 for its rising edge and 5, one above, for its falling edge.
constexpr int kTrigRisingCode = 4;
} // namespace

// The count N comes from bits 8 to 15 of the settings register on each call; 0x0500 there means
// five external inputs. N also serves as the software event's code, so both mapping directions
// depend on it.
int Gen4_EventCore::GetNofExternalMatrixEvents(int& count) {
  if (!EnsureEnumerated())
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(kSettings, v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(SETTINGS, regval) failed with code %d\n", rc);
    return rc;
  }
  count = static_cast<int>((v >> 8) & 0xFF);
  return 0;
}

int Gen4_EventCore::GetNofMatrixEvents(int& count) {
  int nof_external_events = 0;
  GEN4_LOG_CALL(GetNofExternalMatrixEvents(nof_external_events));
  // One is added for the software event, then the sum is capped by the eight edge bits per
  // direction: 5 external inputs give 6, and 9 give 8 rather than 10.
  count = std::min(nof_external_events + 1, kMaxInternalInputs);
  return 0;
}

// The core resolves just the software event, whose code is N, one past the last external code.
// Other sources get -1 here and are mapped by Gen4_TriggerControl.
int Gen4_EventCore::MatrixEventToIndex(ZYNEventSource source, int& index) {
  if (source != ZYN_EVENT_SOURCE_SOFTWARE)
    return -1;
  int external = 0;
  if (int rc = GetNofExternalMatrixEvents(external))
    return rc;
  index = external;
  return 0;
}

// Inverse of MatrixEventToIndex: N gives the software event and other codes give -1, leaving
// source unchanged.
int Gen4_EventCore::MatrixIndexToEvent(int index, ZYNEventSource& source) {
  int external = 0;
  if (int rc = GetNofExternalMatrixEvents(external))
    return rc;
  if (index != external)
    return -1;
  source = ZYN_EVENT_SOURCE_SOFTWARE;
  return 0;
}

// Decodes the two matrix registers into one entry per internal input, disabled ones included, so
// an entry's place in the vector equals its index. The old contents are dropped once all reads
// have succeeded.
int Gen4_EventCore::GetMatrixInput(std::vector<MatrixInput>& inputs) {
  if (!EnsureEnumerated())
    return -8;
  unsigned control = 0, select = 0;
  if (int rc = ReadRegister(kMatrixControl, control)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(MATRIX_EVENT_CONTROL, control_reg.value) failed with code %d\n", rc);
    return rc;
  }
  if (int rc = ReadRegister(kMatrixSelect, select)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(MATRIX_EVENT_SELECT, select_reg.value) failed with code %d\n", rc);
    return rc;
  }
  int nof_events = 0;
  GEN4_LOG_CALL(GetNofMatrixEvents(nof_events));
  inputs.clear();
  for (int i = 0; i < nof_events; ++i) {
    // Input i has its rising bit at i and its falling bit at 8 + i. With control 0x0404 and select
    // 0x0300, input 2 is enabled on both edges with code 3.
    const bool rising = (control >> i) & 1u, falling = (control >> (8 + i)) & 1u;
    MatrixInput input{i, -1, ZYN_EDGE_RISING, false};
    // An input with neither edge bit is disabled. Its select code is then meaningless and is
    // reported as -1.
    if (rising || falling) {
      input.enabled = true;
      input.source = static_cast<int>((select >> (4 * i)) & 0xFu);
      input.edge = EdgeOfBits(rising, falling);
    }
    inputs.push_back(input);
  }
  return 0;
}

// Both register values are built from zero, so an input that is absent or disabled in the list
// ends up switched off. All entries are checked before the first write, so a rejected list leaves
// the registers as they were.
int Gen4_EventCore::SetMatrixInput(const std::vector<MatrixInput>& inputs) {
  int nof_events = 0;
  GEN4_LOG_CALL(GetNofMatrixEvents(nof_events));
  unsigned control = 0, select = 0;
  for (const MatrixInput& input : inputs) {
    // Skipped before the range check on purpose: SetParameters also passes entries for unused
    // public inputs, whose source is -1 and whose index may lie beyond nof_events.
    if (!input.enabled)
      continue;
    // The code is narrowed to its 4-bit select field: the software input's
    // code N may not fit.
    if (input.index < 0 || input.index >= nof_events || input.source < 0 || input.source > 0xF) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                "Unsupported matrix internal input index %d, source %d (internal error).\n",
                                input.index, input.source);
      return -1;
    }
    const unsigned i = unsigned(input.index);
    unsigned edge_bits = 0;
    // Passes the two bits that belong to this input. Input 3 with both edges takes bits 3 and 11,
    // 0x0808, the layout GetMatrixInput decodes.
    if (!EdgeBits(input.edge, 1u << i, 1u << (8 + i), edge_bits)) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                "Invalid matrix edge %d for input %d (internal error).\n", input.edge, input.index);
      return -1;
    }
    control |= edge_bits;
    // Each input owns four bits of the select register: input 2 with code 7 adds 0x700.
    select |= (unsigned(input.source) & 0xFu) << (4 * i);
  }
  if (int rc = WriteRegister(kMatrixControl, control)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(MATRIX_EVENT_CONTROL, control_reg.value) failed with code %d\n", rc);
    return rc;
  }
  if (int rc = WriteRegister(kMatrixSelect, select)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(MATRIX_EVENT_SELECT, select_reg.value) failed with code %d\n", rc);
    return rc;
  }
  return 0;
}

int Gen4_EventCore::InitializeParameters(ZYNEventSourceMatrixParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  parameters = {};
  parameters.id = ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX;
  // ZYN_EVENT_SOURCE_INVALID marks an input as unused, so a caller fills in just the inputs it
  // needs.
  for (auto& input : parameters.input)
    input = {ZYN_EVENT_SOURCE_INVALID, ZYN_EDGE_RISING};
  parameters.magic = zyn::kParameterMagic;
  return kMatrixSize;
}

namespace {
// The id and magic checks shared by both validations.
int CheckMatrixHeader(ZYNTraceLogger& logger, const ZYNEventSourceMatrixParameters& p) {
  // A wrong id gets -9, the code for an internal error, while bad magic gets -1 as a fault in the
  // caller's set. The id is tested first.
  if (p.id != ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                      "Unexpected id '%d' in parameter set used as parameters for the or event source (internal "
                      "error).\n",
                      int(p.id));
    return -9;
  }
  if (p.magic != zyn::kParameterMagic) {
    logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid magic bytes in or event source parameters '0x%016lX'.\n",
                      (unsigned long)p.magic);
    return -1;
  }
  return 0;
}
} // namespace

// The core checks the header and the edges of used inputs. Whether a source exists on this device,
// and whether its position is supported, is decided by Gen4_TriggerControl::ValidateParameters.
int Gen4_EventCore::ValidateParameters(const ZYNEventSourceMatrixParameters& parameters) {
  if (!EnsureEnumerated())
    return -8;
  if (int rc = CheckMatrixHeader(m_logger, parameters))
    return rc;
  int result = kMatrixSize, active = 0;
  for (const auto& input : parameters.input) {
    if (input.source == ZYN_EVENT_SOURCE_INVALID)
      continue;
    // Edges are 0 to 2; the cast makes a negative value fail the same test.
    if (unsigned(input.edge) > 2) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING, "Invalid edge for matrix event source at index '%d'.\n", active);
      result = -1;
    }
    ++active;
  }
  return result;
}

// Returns -8 both when the device is not enumerated and when the firmware lacks the matrix
// feature. The count leaves out the software event.
int Gen4_TriggerControl::GetNofMatrixInputs(int& count) {
  if (!EnsureEnumerated())
    return -8;
  if (!HasFeature(MATRIX))
    return -8;
  return m_event_core.GetNofExternalMatrixEvents(count);
}

// Turns a source and edge into the code for the select register. The edge matters for TRIG alone;
// for other sources it is carried by the edge bits. index is written on success only.
int Gen4_TriggerControl::MatrixEventToIndex(ZYNEventSource source, ZYNEdge edge, int& index) {
  // Handled first because the software code N depends on the firmware and is outside the external
  // range tested at the end.
  if (source == ZYN_EVENT_SOURCE_SOFTWARE)
    return m_event_core.MatrixEventToIndex(source, index);
  unsigned code = 0;
  if (EventToIndex(MATRIX_INPUT, source, code) != 0)
    return -1;
  // GPIOB0 reaches the matrix only where the GPIOB port is not eight pins wide.
  if (source == ZYN_EVENT_SOURCE_GPIOB0 &&
      (!m_layout.HasPort(ZYN_PORT_GPIOB) || m_layout.GetPort(ZYN_PORT_GPIOB).pins.size() == 8))
    return -1;
  // Any edge but rising takes the falling code, so TRIG with both edges is tested at its higher
  // code 5. With N = 5 the codes end at 4 and it is refused.
  if (source == ZYN_EVENT_SOURCE_TRIG && edge != ZYN_EDGE_RISING)
    ++code;
  // The N external inputs take codes 0 to N-1 and the software event N: a
  // firmware with fewer inputs has no input at the higher codes.
  int external = 0;
  if (int rc = m_event_core.GetNofExternalMatrixEvents(external))
    return rc;
  if (code >= unsigned(external))
    return -1;
  index = static_cast<int>(code);
  return 0;
}

// Compares with N before anything else, since the same number is an external input on one firmware
// and the software event on another.
int Gen4_TriggerControl::MatrixIndexToEvent(int index, ZYNEventSource& source) {
  int external = 0;
  if (int rc = m_event_core.GetNofExternalMatrixEvents(external))
    return rc;
  if (index == external)
    return m_event_core.MatrixIndexToEvent(index, source);
  if (index < 0 || index >= external)
    return -1;
  // TRIG's falling code is resolved here rather than by the table lookup. The edge itself is not
  // returned: the caller takes it from the input's edge bits.
  if (index == kTrigRisingCode + 1) {
    source = ZYN_EVENT_SOURCE_TRIG;
    return 0;
  }
  return IndexToEvent(MATRIX_INPUT, unsigned(index), source) == 0 ? 0 : -1;
}

int Gen4_TriggerControl::InitializeParameters(ZYNEventSourceMatrixParameters& parameters) {
  return m_event_core.InitializeParameters(parameters);
}

// Goes through all eight inputs so that each bad one is logged, and returns the last failure. The
// position check at the end needs the highest used input, which the loop collects.
int Gen4_TriggerControl::ValidateParameters(const ZYNEventSourceMatrixParameters& parameters) {
  if (int rc = CheckMatrixHeader(m_logger, parameters))
    return rc;
  int result = kMatrixSize, last_active = 0;
  for (int i = 0; i < kPublicInputs; ++i) {
    const auto& input = parameters.input[i];
    if (input.source == ZYN_EVENT_SOURCE_INVALID)
      continue;
    last_active = i;
    // With its own edge: TRIG's falling code lies one above its rising code.
    int code = 0;
    if (int rc = MatrixEventToIndex(input.source, input.edge, code)) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported event source '%s' for matrix input %d.\n",
                          Stringify(input.source).c_str(), i);
      result = rc;
    }
    if (unsigned(input.edge) > 2) {
      m_logger.LogMessage(ZYN_TRACE_LEVEL_WARNING, "Invalid edge for matrix event source at index '%d'.\n", i);
      result = -1;
    }
  }
  int nof_inputs = 0;
  GEN4_LOG_CALL(GetNofMatrixInputs(nof_inputs));
  // The limit applies to the position, not to how many inputs are used: with five inputs, a source
  // in input 5 is refused even when inputs 0 to 4 are unused.
  if (last_active >= nof_inputs) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Unsupported matrix input %d is active. Supported range is [0, %d]. Set unused inputs to "
                        "'%s'.\n",
                        last_active, nof_inputs - 1, Stringify(ZYN_EVENT_SOURCE_INVALID).c_str());
    return -1;
  }
  return result;
}

// Translates the public set into internal inputs and hands them over in one call, so a mapping
// failure happens before any register is written.
int Gen4_TriggerControl::SetParameters(const ZYNEventSourceMatrixParameters& parameters) {
  const int valid = ValidateParameters(parameters);
  if (valid != kMatrixSize)
    return valid;
  std::vector<Gen4_EventCore::MatrixInput> internal;
  int k = 0;
  for (const auto& input : parameters.input) {
    int source_index = 0;
    if (input.source == ZYN_EVENT_SOURCE_INVALID) {
      // An unused input still takes up an internal index. This keeps the following inputs in
      // place, so they read back at the position where they were set.
      internal.push_back({k++, -1, ZYN_EDGE_RISING, false});
    } else if (input.source == ZYN_EVENT_SOURCE_TRIG && input.edge == ZYN_EDGE_BOTH) {
      // Both edges of TRIG take its rising and its falling code.
      GEN4_LOG_CALL(MatrixEventToIndex(input.source, ZYN_EDGE_RISING, source_index));
      // TRIG with both edges as public input 0 fills internal inputs 0 (code 4) and 1 (code 5),
      // and public input 1 moves to internal input 2. After such a split the eighth public input
      // has index 8, which SetMatrixInput refuses if it is enabled.
      internal.push_back({k++, source_index, ZYN_EDGE_RISING, true});
      GEN4_LOG_CALL(MatrixEventToIndex(input.source, ZYN_EDGE_FALLING, source_index));
      internal.push_back({k++, source_index, ZYN_EDGE_FALLING, true});
    } else {
      GEN4_LOG_CALL(MatrixEventToIndex(input.source, input.edge, source_index));
      internal.push_back({k++, source_index, input.edge, true});
    }
  }
  if (int rc = m_event_core.SetMatrixInput(internal))
    return rc;
  return kMatrixSize;
}

int Gen4_TriggerControl::GetParameters(ZYNEventSourceMatrixParameters& parameters) {
  // Fills each input with the unused marker, so the loop below can simply skip disabled ones.
  const int init = InitializeParameters(parameters);
  if (init != kMatrixSize)
    return init;
  std::vector<Gen4_EventCore::MatrixInput> input_configuration;
  GEN4_LOG_CALL(m_event_core.GetMatrixInput(input_configuration));
  // One public input per internal one: TRIG with both edges reads back as
  // TRIG rising followed by TRIG falling, which sets the same state again.
  for (size_t i = 0; i < input_configuration.size() && i < size_t(kPublicInputs); ++i) {
    const auto& configuration = input_configuration[i];
    if (!configuration.enabled)
      continue;
    ZYNEventSource event_source = ZYN_EVENT_SOURCE_INVALID;
    // An unknown code ends the whole read with its error; inputs before it have already been
    // filled in.
    if (int rc = MatrixIndexToEvent(configuration.source, event_source)) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                "MatrixIndexToEvent(configuration.source_index, event_source) failed with code %d\n",
                                rc);
      return rc;
    }
    parameters.input[i] = {event_source, ZYNEdge(configuration.edge)};
  }
  return kMatrixSize;
}
