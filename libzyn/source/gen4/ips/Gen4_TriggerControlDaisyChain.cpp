// The daisy chain of boards: one event source passed along the chain, each
// board at a known position, with error detection. It may be armed at
// acquisition start: that choice is kept here for the device.
#include "gen4/ips/Gen4_EdgeBits.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_TriggerControl.h"
#include "json/ParameterSetChecks.h"

#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

using LogHelpers::Stringify;

namespace {
// Page 0 registers. CONTROL1 holds the chain's source index, edge and resynchronization bits, and
// STATUS holds its error bits.
constexpr unsigned kStatus = 0x74, kControl1 = 0x88;
constexpr unsigned kDaisyResyncDisabled = 1u << 16, kDaisyRising = 1u << 18, kDaisyFalling = 1u << 19;
// The source index fills bits 8 to 15 and the flags are bits 16, 18 and 19, so the mask is
// 0xDFF00. Bit 17 is not part of it and must stay out of the written value.
constexpr unsigned kDaisyFieldMask = 0xFF00u | kDaisyResyncDisabled | kDaisyRising | kDaisyFalling;
// Success is reported as these sizes rather than zero, so callers compare with the size and treat
// any other value as a failure.
constexpr int kDaisyChainSize = 32, kDaisyStatusSize = 8;
} // namespace

// The defaults describe an unused chain and pass validation as they are. Position -1 is rejected
// once a source is chosen, which forces the caller to set the position too.
int Gen4_TriggerControl::InitializeDaisyChainParameters(ZYNDaisyChainParameters& p) {
  p = {};
  p.id = ZYN_PARAMETER_ID_DAISY_CHAIN;
  p.source = ZYN_EVENT_SOURCE_INVALID;
  p.edge = ZYN_EDGE_RISING;
  p.arm = ZYN_ARM_IMMEDIATELY;
  p.resynchronization_enabled = 1;
  p.position = -1;
  p.magic = zyn::kParameterMagic;
  return kDaisyChainSize;
}

int Gen4_TriggerControl::DaisyChainEventSourceToIndex(ZYNEventSource source, int& index) {
  unsigned code = 0;
  if (int rc = EventToIndex(DAISY_CHAIN, source, code))
    return rc;
  index = int(code);
  return 0;
}

// Position, source, edge and blocking problems are recorded in result and checking goes on, so one
// call can log several of them and the last code wins. Magic, version and arm failures return at
// once.
int Gen4_TriggerControl::ValidateDaisyChainParameters(const ZYNDaisyChainParameters& p) {
  if (int rc = zyn::CheckSetMagic(m_logger, p.magic, "daisy chain"))
    return rc;
  // No source means the chain is off. Returning before the version check lets older IP accept such
  // a set, and the other fields are not looked at.
  if (p.source == ZYN_EVENT_SOURCE_INVALID)
    return kDaisyChainSize;
  if (!IpVersionGreaterOrEqual(1, 2)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Daisy chain requires %s v1.2 or later.\n", GetModuleName().c_str());
    return -8;
  }
  int result = kDaisyChainSize;
  if (p.position < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid daisy chain position '%d'. Must be >= 0.\n", p.position);
    result = -1;
  }
  int index = 0;
  if (DaisyChainEventSourceToIndex(p.source, index) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid daisy chain event source '%s' (%d).\n",
                        Stringify(p.source).c_str(), int(p.source));
    result = -1;
  }
  // The software event has a rising edge only: SOFTWARE with ZYN_EDGE_BOTH makes edge_ok false and
  // gives -1, while other sources may use all three edges.
  const bool software = p.source == ZYN_EVENT_SOURCE_SOFTWARE;
  const bool edge_ok =
      p.edge == ZYN_EDGE_RISING || (!software && (p.edge == ZYN_EDGE_FALLING || p.edge == ZYN_EDGE_BOTH));
  if (!edge_ok) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported daisy chain edge: '%s' (%0d).\n", Stringify(p.edge).c_str(),
                        int(p.edge));
    result = -1;
  }
  // Asks in advance whether the source's delay and external enable can be switched off, as
  // SetDaisyChainParameters may need. Both are checked whatever the position and arm are; bit and
  // mask are discarded.
  if (!software && p.source != ZYN_EVENT_SOURCE_LEVEL_MATRIX) {
    int bit = 0;
    unsigned mask = 0;
    const int delay = ValidateEnableEventSourceDelay(p.source, false, bit);
    const int block = ValidateEnableExternalEventSource(p.source, false, mask);
    // If both fail, the external enable's code is reported; either one replaces an earlier -1.
    if (block != 0)
      result = block;
    else if (delay != 0)
      result = delay;
  }
  // The unsigned cast turns a negative arm into a large number, so one comparison leaves just 0
  // and 1.
  if (unsigned(p.arm) >= 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid daisy chain arm %d.\n", int(p.arm));
    return -1;
  }
  return result;
}

int Gen4_TriggerControl::SetDaisyChainParameters(const ZYNDaisyChainParameters& p) {
  // Without this return an older IP would pass validation with an unused chain and go on to write
  // CONTROL1.
  if (!IpVersionGreaterOrEqual(1, 2) && p.source == ZYN_EVENT_SOURCE_INVALID)
    return kDaisyChainSize;
  const int valid = ValidateDaisyChainParameters(p);
  if (valid != kDaisyChainSize)
    return valid;
  // Undoes what a previous set switched off for its own source; otherwise that source would stay
  // bypassed or held back after the chain moved to another one.
  GEN4_LOG_CALL(EnableAllEventSourceDelays());
  GEN4_LOG_CALL(EnableAllExternalEventSources());
  // Without a source just the two edge bits are cleared. GetDaisyChainParameters reads that as an
  // unused chain, and the old index and resynchronization bit stay in the register unused.
  unsigned mask = kDaisyRising | kDaisyFalling, value = 0;
  if (p.source != ZYN_EVENT_SOURCE_INVALID) {
    int index = 0;
    if (int rc = DaisyChainEventSourceToIndex(p.source, index)) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                "DaisyChainEventSourceToIndex(parameters.source, index) failed with code %d\n", rc);
      return rc;
    }
    mask = kDaisyFieldMask;
    // For index 3 with resynchronization on and both edges, value becomes 0x300 | 0xC0000 =
    // 0xC0300.
    value = unsigned(index) << 8;
    // The bit is inverted relative to the parameter: set means resynchronization is off.
    if (p.resynchronization_enabled == 0)
      value |= kDaisyResyncDisabled;
    if (p.edge == ZYN_EDGE_RISING || p.edge == ZYN_EDGE_BOTH)
      value |= kDaisyRising;
    if (p.edge == ZYN_EDGE_FALLING || p.edge == ZYN_EDGE_BOTH)
      value |= kDaisyFalling;
    // Position 0 keeps the delay enabled above. Both switches are made before CONTROL1 selects the
    // source, so a source armed for acquisition start is already held back by then.
    if (p.source != ZYN_EVENT_SOURCE_SOFTWARE && p.source != ZYN_EVENT_SOURCE_LEVEL_MATRIX) {
      // Down the chain the event arrives already aligned: its delay is bypassed.
      if (p.position != 0)
        if (int rc = EnableEventSourceDelay(p.source, false)) {
          m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                    "EnableEventSourceDelay(parameters.source, false) failed with code %d\n", rc);
          return rc;
        }
      // Held back until the acquisition starts.
      if (p.arm == ZYN_ARM_AT_ACQUISITION_START)
        if (int rc = EnableExternalEventSource(p.source, false)) {
          m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                    "EnableExternalEventSource(parameters.source, false) failed with code %d\n", rc);
          return rc;
        }
    }
  }
  if (int rc = WriteRegister(0, kControl1, ~mask, value)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CONTROL1, ~mask, value) failed with code %d\n", rc);
    return rc;
  }
  // Drops errors left from the previous setup, so the next status read concerns this one.
  GEN4_LOG_CALL(ResetDaisyChainErrors());
  // CONTROL1 carries neither value, so GetDaisyChainParameters can report them just from these
  // members. They change after all register steps have succeeded.
  m_daisy_chain_position = p.position;
  m_daisy_chain_arm = p.arm;
  return kDaisyChainSize;
}

// Starts from the defaults, so each early success return hands back a complete, unused set.
int Gen4_TriggerControl::GetDaisyChainParameters(ZYNDaisyChainParameters& p) {
  InitializeDaisyChainParameters(p);
  if (!IpVersionGreaterOrEqual(1, 2))
    return kDaisyChainSize;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kControl1, v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, Page0::CONTROL1, value) failed with code %d\n", rc);
    return rc;
  }
  const bool rising = v & kDaisyRising, falling = v & kDaisyFalling;
  // No edge bit means no chain, whatever index is still in the register.
  if (!rising && !falling)
    return kDaisyChainSize;
  p.edge = EdgeOfBits(rising, falling);
  p.resynchronization_enabled = (v & kDaisyResyncDisabled) ? 0 : 1;
  const unsigned index = (v >> 8) & 0xFFu;
  // An unknown index is an internal error, not an unused chain. By then p already holds the edge
  // and resynchronization read from the device.
  if (IndexToEvent(DAISY_CHAIN, index, p.source) != 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Read unrecognized daisy chain event source %d from device (internal error).\n", int(index));
    return -9;
  }
  p.position = m_daisy_chain_position;
  p.arm = m_daisy_chain_arm;
  return kDaisyChainSize;
}

// Each successful call also clears the errors, so a second call reports what happened since the
// first. Callers that share the status must share one read.
int Gen4_TriggerControl::GetDaisyChainStatus(ZYNDaisyChainStatus& status) {
  if (!IpVersionGreaterOrEqual(1, 2)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Daisy chain requires %s v1.2 or later.\n", GetModuleName().c_str());
    return -8;
  }
  unsigned v = 0;
  if (int rc = ReadRegister(0, kStatus, v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, Page0::STATUS, value) failed with code %d\n", rc);
    return rc;
  }
  status.setup_time_warning = (v >> 11) & 1u;
  // Either of bits 12 and 13 raises the error: v = 0x2000 gives (v >> 12) & 3 = 2, so rearm_error
  // is true while the bit 11 warning stays 0.
  status.rearm_error = ((v >> 12) & 3u) != 0;
  // Reading the status clears the error bits.
  GEN4_LOG_CALL(ResetDaisyChainErrors());
  return kDaisyStatusSize;
}
