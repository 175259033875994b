// Conditioning of external events before their consumers (fractional delay,
// delay bypass, block, re-timing to the reference clock) and the generator
// of that reference clock.
#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ips/Gen4_EdgeBits.h"
#include "gen4/ips/Gen4_LogCall.h"
#include "gen4/ips/Gen4_TriggerControl.h"

#include <cmath>
#include <cstdint>
#include <numeric>

using LogHelpers::Stringify;

namespace {
// Writes the page 0 registers that condition external events and programs the reference-clock
// generator. A table gives the register offsets and bit positions for each source it lists; a
// method finds the row, refuses a source whose entry is negative, checks the version or feature,
// and then changes only that source's bits. The first mask given to WriteRegister names the bits
// to keep, so a mask of zero replaces the whole register. Refused arguments give -1, a missing
// feature or version -8, an internal inconsistency -9, and register errors are passed on. The
// generator is loaded only while it is held in reset.
constexpr unsigned kControl1 = 0x88, kExtEventControl = 0x98;
constexpr unsigned kClkRefConfig0 = 0x78, kCycleCounterReset0 = 0x7C, kCycleCounterReset1 = 0x80, kConfig1 = 0x84;
// Both share the kClkRefConfig0 register: the phase count takes bits 0 to 19 and the active-low
// reset is bit 20 just above, so each write has to keep the other's bits.
constexpr unsigned kResetN = 1u << 20, kPhaseCounterMask = 0xFFFFFu;
// Bits 0 to 4, 20 and 21, the delay bypass bits that EnableAllEventSourceDelays clears together. A
// new bypass bit in the table has to be added here too.
constexpr unsigned kAllDelaysMask = 0x1Fu | (1u << 20) | (1u << 21);
// A delay field is 10-bit two's complement in sixteenths of a sample.
constexpr int kDelayFieldMin = -512, kDelayFieldMax = 511;
// The cycle-counter reset value spans two 32-bit registers.
constexpr int kCycleCounterBits = 64;
// Must match the number of bits set in kPhaseCounterMask, since the range check uses this width
// and the write uses the mask.
constexpr int kPhaseCounterFieldBits = 20;

// Where one source's conditioning bits live. A negative delay_offset, delay_disable_bit or
// block_bit means that the source lacks that kind of conditioning. Only the rising synchronisation
// bit is stored, because the falling one is always the next bit up.
struct ConditioningRow {
  ZYNEventSource source;
  int delay_offset, delay_pos, delay_disable_bit, block_bit, sync_offset, sync_rising_bit;
};
// Filled from the .def file by expanding each entry into one initialiser, so the macro's argument
// order has to match the order of the struct's fields.
constexpr ConditioningRow kConditioning[] = {
#define GEN4_EVENT_CONDITIONING(source, delay_offset, delay_pos, disable_bit, block_bit, sync_offset, sync_bit) \
  {source, delay_offset, delay_pos, disable_bit, block_bit, sync_offset, sync_bit},
#include "gen4/ips/Gen4_EventConditioning.def"
#undef GEN4_EVENT_CONDITIONING
};

// A linear search that returns nullptr for a source without a row. Callers must test for that
// before they use any offset, because not every ZYNEventSource needs to be listed.
const ConditioningRow* FindRow(ZYNEventSource source) {
  for (const ConditioningRow& row : kConditioning)
    if (row.source == source)
      return &row;
  return nullptr;
}
} // namespace

// Converts the delay from samples to sixteenths, checks it and writes it as a 10-bit field. A
// delay of 1.5 gives 24.5 after the added half, which the cast cuts to code 24.
int Gen4_TriggerControl::SetEventSourceProgrammableDelay(ZYNEventSource source, double delay) {
  const ConditioningRow* row = FindRow(source);
  if (row == nullptr || row->delay_offset < 0) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported event source for delay adjustment: '%s'.\n",
                        Stringify(source).c_str());
    return -1;
  }
  if (!HasSourceFeature(source))
    return -1;
  // One block of parallel samples in either direction, in sixteenths. With 8 parallel samples the
  // limit is 128, so codes -128 to 127 pass; from 32 samples upwards the field's own range of -512
  // to 511 is the tighter bound.
  const long limit = 16L * m_parallel_samples[0];
  // The sixteenths must be a finite number before they become an integer,
  // and must fit the field as well as the range of the channel's samples.
  const double sixteenths = delay * 16.0 + 0.5;
  long code = 0;
  // Casting a NaN, an infinity or a value too large for long is undefined behaviour, so this test
  // has to come before the cast.
  bool in_range = std::isfinite(sixteenths) && std::fabs(sixteenths) < 1e9;
  if (in_range) {
    code = static_cast<long>(sixteenths);
    in_range = code >= -limit && code < limit && code >= kDelayFieldMin && code <= kDelayFieldMax;
  }
  if (!in_range) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Delay adjustment for '%s' out of range.\n", Stringify(source).c_str());
    return -1;
  }
  // Adding 1024 gives the 10-bit two's complement of a negative code: -16 becomes 1008, or 0x3F0.
  // Without it the sign bits would spill into the neighbouring bits after the shift.
  const unsigned field = unsigned(code < 0 ? code + 1024 : code) << row->delay_pos;
  return WriteRegister(0, unsigned(row->delay_offset), ~(0x3FFu << row->delay_pos), field);
}

// The enable value is ignored, so switching a delay off needs the same version and source support
// as switching it on.
int Gen4_TriggerControl::ValidateEnableEventSourceDelay(ZYNEventSource source, bool, int& bit) {
  if (!IpVersionGreaterOrEqual(1, 2)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Enabling/disabling the event source delay requires %s v1.2 or later.\n",
                        GetModuleName().c_str());
    return -8;
  }
  const ConditioningRow* row = FindRow(source);
  if (row == nullptr || row->delay_disable_bit < 0) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Unsupported event source for enable delay: '%s'.\n", Stringify(source).c_str());
    return -1;
  }
  if (!HasSourceFeature(source))
    return -1;
  bit = row->delay_disable_bit;
  return 0;
}

int Gen4_TriggerControl::EnableEventSourceDelay(ZYNEventSource event_source, bool enable) {
  int register_index = 0;
  // The bit number comes from the validation, so the write must not follow a failed check: the
  // initial 0 is itself a real bit position.
  GEN4_LOG_CALL(ValidateEnableEventSourceDelay(event_source, enable, register_index));
  // A set bit bypasses the delay.
  return WriteBit(0, kControl1, unsigned(register_index), !enable);
}

// Clears the bypass bits in one write and keeps the rest of the register. It does no version or
// feature check of its own.
int Gen4_TriggerControl::EnableAllEventSourceDelays() {
  if (int rc = WriteRegister(0, kControl1, ~kAllDelaysMask, 0u)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CONTROL1, ~mask, 0) failed with code %d\n", rc);
    return rc;
  }
  return 0;
}

// As with the delay check, the enable value plays no part. The result is a ready mask: a block_bit
// of 3 gives 0x08.
int Gen4_TriggerControl::ValidateEnableExternalEventSource(ZYNEventSource source, bool, unsigned& mask) {
  if (!IpVersionGreaterOrEqual(1, 2)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Enabling/disabling an external event source requires %s v1.2 or later.\n",
                        GetModuleName().c_str());
    return -8;
  }
  const ConditioningRow* row = FindRow(source);
  if (row == nullptr || row->block_bit < 0) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Unsupported event source for enable: '%s'.\n",
                              Stringify(source).c_str());
    return -1;
  }
  if (!HasSourceFeature(source))
    return -1;
  mask = 1u << row->block_bit;
  return 0;
}

int Gen4_TriggerControl::EnableExternalEventSource(ZYNEventSource event_source, bool enable) {
  // These two sources are accepted without any register access, whatever enable says, so a caller
  // can pass its trigger source without singling them out. The return of 0 does not mean that a
  // block bit was changed.
  if (event_source == ZYN_EVENT_SOURCE_SOFTWARE || event_source == ZYN_EVENT_SOURCE_LEVEL_MATRIX)
    return 0;
  unsigned mask = 0;
  GEN4_LOG_CALL(ValidateEnableExternalEventSource(event_source, enable, mask));
  // A set bit blocks the source.
  if (enable) {
    if (int rc = WriteRegister(0, kExtEventControl, ~mask, 0u)) {
      m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                "WriteRegister(0, Page0::EXT_EVENT_CONTROL, ~mask, 0) failed with code %d\n", rc);
      return rc;
    }
  } else if (int rc = WriteRegister(0, kExtEventControl, ~mask, mask)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::EXT_EVENT_CONTROL, ~mask, mask) failed with code %d\n", rc);
    return rc;
  }
  return 0;
}

int Gen4_TriggerControl::EnableAllExternalEventSources() {
  // Keeps nothing, so the whole register becomes zero, unlike EnableAllEventSourceDelays, which
  // preserves the bits outside its mask.
  if (int rc = WriteRegister(0, kExtEventControl, 0u, 0u)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::EXT_EVENT_CONTROL, 0, 0) failed with code %d\n", rc);
    return rc;
  }
  return 0;
}

// Here enable does matter: for some sources, switching off something the device does not have
// counts as success, so that a caller can clear every source without checking versions first.
// Those early returns also skip the edge check.
int Gen4_TriggerControl::ValidateClockReferenceSynchronizationEventSource(ZYNEventSource source, ZYNEdge edge,
                                                                          bool enable) {
  if (!HasFeature(REFERENCE_CLOCK))
    return -8;
  bool supported = false;
  switch (source) {
  case ZYN_EVENT_SOURCE_SOFTWARE:
    supported = IpVersionGreaterOrEqual(1, 2);
    if (!supported) {
      // Before v1.2 there is no software synchronisation to switch off, so disabling is already
      // fulfilled.
      if (!enable)
        return 0;
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                          "Reference clock synchronization for event source '%s' (%d) requires %s v1.2 or later.\n",
                          Stringify(source).c_str(), int(source), GetModuleName().c_str());
    }
    break;
  case ZYN_EVENT_SOURCE_TRIG:
  case ZYN_EVENT_SOURCE_SYNC:
    supported = true;
    break;
  // For these three sources a missing feature is an error even when disabling, unlike the PXIe
  // trigger lines below.
  case ZYN_EVENT_SOURCE_PXIE_STARB:
  case ZYN_EVENT_SOURCE_GPIOA0:
  case ZYN_EVENT_SOURCE_GPIOB0:
    supported = HasSourceFeature(source);
    break;
  case ZYN_EVENT_SOURCE_PXIE_TRIG0:
  case ZYN_EVENT_SOURCE_PXIE_TRIG1:
    supported = HasSourceFeature(source);
    if (!supported && !enable)
      return 0;
    break;
  default:
    break;
  }
  if (!supported) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Reference clock synchronization is not supported for event source '%s' (%d).\n",
                        Stringify(source).c_str(), int(source));
    return -1;
  }
  // The cast to unsigned makes a negative edge a large number, so one comparison accepts exactly 0
  // to 2. The edge is checked on disabling too, although it is not used then.
  if (unsigned(edge) > 2) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported reference clock synchronization edge '%s' (%d).\n",
                        Stringify(edge).c_str(), int(edge));
    return -1;
  }
  return 0;
}

// Writes the rising and falling bits of the source together. Choosing a new edge therefore also
// removes the old one, and disabling clears both.
int Gen4_TriggerControl::EnableClockReferenceSynchronization(ZYNEventSource source, ZYNEdge edge, bool enable) {
  if (int rc = ValidateClockReferenceSynchronizationEventSource(source, edge, enable))
    return rc;
  // The validation returns 0 both for a supported request and for a disable that has nothing to
  // do. The second case is picked out again here, so that no register is written for an absent
  // function.
  if (source == ZYN_EVENT_SOURCE_SOFTWARE && !enable && !IpVersionGreaterOrEqual(1, 2))
    return 0;
  if ((source == ZYN_EVENT_SOURCE_PXIE_TRIG0 || source == ZYN_EVENT_SOURCE_PXIE_TRIG1) && !HasSourceFeature(source)) {
    if (!enable)
      return 0;
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Unsupported reference clock synchronization event source %s (internal error)\n",
                              Stringify(source).c_str());
    return -9;
  }
  const ConditioningRow* row = FindRow(source);
  if (row == nullptr)
    return -9; // validation admits only sources of the table
  // For a sync_rising_bit of 4 the masks are 0x10 and 0x20.
  const unsigned rising = 1u << row->sync_rising_bit, falling = rising << 1;
  unsigned value = 0;
  // EdgeBits runs only when enabling; on disabling, value stays 0 and the write below clears both
  // bits.
  if (enable && !EdgeBits(edge, rising, falling, value)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Invalid edge '%s' (internal error).\n",
                              Stringify(edge).c_str());
    return -9;
  }
  if (int rc = WriteRegister(0, unsigned(row->sync_offset), ~(rising | falling), value)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, addr, mask, value) failed with code %d\n", rc);
    return rc;
  }
  return 0;
}

// Treats a missing feature as disabled rather than as an error, so a caller can query the setting
// on any device. A source without a row still gives -1.
int Gen4_TriggerControl::GetClockReferenceSynchronizationEnabled(ZYNEventSource source, ZYNEdge& edge, bool& enabled) {
  enabled = false;
  if (!HasFeature(REFERENCE_CLOCK))
    return 0;
  const ConditioningRow* row = FindRow(source);
  if (row == nullptr) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, __func__, __LINE__,
                              "Unsupported event source '%s' (internal error).\n", Stringify(source).c_str());
    return -1;
  }
  if (source == ZYN_EVENT_SOURCE_SOFTWARE && !IpVersionGreaterOrEqual(1, 2))
    return 0;
  if ((source == ZYN_EVENT_SOURCE_PXIE_TRIG0 || source == ZYN_EVENT_SOURCE_PXIE_TRIG1) && !HasSourceFeature(source))
    return 0;
  unsigned v = 0;
  if (int rc = ReadRegister(0, unsigned(row->sync_offset), v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, addr, value) failed with code %d\n", rc);
    return rc;
  }
  // The two bits are decoded at the positions EnableClockReferenceSynchronization writes, so both
  // methods have to change together if the layout does.
  const bool rising = (v >> row->sync_rising_bit) & 1u, falling = (v >> (row->sync_rising_bit + 1)) & 1u;
  // Either bit means that synchronisation is on. With both clear, edge is left untouched.
  if (rising || falling) {
    enabled = true;
    edge = EdgeOfBits(rising, falling);
  }
  return 0;
}

int Gen4_TriggerControl::GetClockReferenceCounterWidths(int& fraction_bits, int& integer_bits, int& phase_bits) {
  if (!HasFeature(REFERENCE_CLOCK))
    return -8;
  unsigned v = 0;
  if (int rc = ReadRegister(0, kConfig1, v)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "ReadRegister(0, Page0::CONFIG1, value) failed with code %d\n", rc);
    return rc;
  }
  // The integer width sits in the lowest byte although the fraction width comes first in the
  // argument list. A value of 0x142008 gives 8 integer, 32 fraction and 20 phase bits.
  integer_bits = static_cast<int>(v & 0xFF);
  fraction_bits = static_cast<int>((v >> 8) & 0xFF);
  phase_bits = static_cast<int>((v >> 16) & 0xFF);
  return 0;
}

int Gen4_TriggerControl::DisableClockReferenceGenerator() {
  if (!HasFeature(REFERENCE_CLOCK))
    return -8;
  // Clearing the bit holds the generator in reset. The phase count in the same register is kept.
  if (int rc = WriteRegister(0, kClkRefConfig0, ~kResetN, 0u)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CLK_REF_CONFIG0, ~CLK_REF_CONFIG0::RESETN_MASK, 0) failed with "
                              "code %d\n",
                              rc);
    return rc;
  }
  return 0;
}

// Derives the cycle-counter and phase-counter values from the divider ratio, checks them against
// the widths the device reports, and loads them under reset. Every check comes before the first
// write, so a refused setup leaves the running generator as it was.
int Gen4_TriggerControl::SetupClockReferenceGenerator(int ref_div, int clock_div) {
  if (!HasFeature(REFERENCE_CLOCK))
    return -8;
  // Negative dividers would make a negative ratio; the product is taken wide.
  if (ref_div <= 0 || clock_div <= 0 || int64_t(ref_div) < 2 * int64_t(clock_div)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Invalid reference clock dividers: ref_div = %d, clock_div = %d (internal error).\n",
                              ref_div, clock_div);
    return -1;
  }
  const int gcd = std::gcd(ref_div, clock_div);
  int cycle_counter_frac_bits = 0, cycle_counter_int_bits = 0, phase_counter_bits = 0;
  GEN4_LOG_CALL(GetClockReferenceCounterWidths(cycle_counter_frac_bits, cycle_counter_int_bits, phase_counter_bits));
  // The widths come from 8-bit fields: the cycle counter must fit its two
  // registers and the phase counter its 32-bit count.
  if (cycle_counter_frac_bits + cycle_counter_int_bits > kCycleCounterBits || phase_counter_bits > 32) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Read invalid reference clock counter widths from device: %d fraction, %d integer and "
                              "%d phase bits (internal error).\n",
                              cycle_counter_frac_bits, cycle_counter_int_bits, phase_counter_bits);
    return -9;
  }
  // The ratio minus one as a fixed-point number. For 10 and 4 with 32 fraction bits it is 1.5 *
  // 2**32 = 6442450944, or 0x180000000.
  const double reset = (double(ref_div) / double(clock_div) - 1.0) * std::ldexp(1.0, cycle_counter_frac_bits);
  // The bound is 2**64, the first value that no longer fits uint64_t; converting it would be
  // undefined. The negated form also refuses a NaN, for which both comparisons are false.
  if (!(reset >= 0.0 && reset < 18446744073709551616.0)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Reference clock cycle counter reset value (%d/%d - 1) * 2**%d exceeds 64 bits (internal "
                              "error).\n",
                              ref_div, clock_div, cycle_counter_frac_bits);
    return -9;
  }
  const uint64_t cycle_counter_reset_value = static_cast<uint64_t>(reset);
  // The length of the reduced ratio's numerator, less one: 10 and 4 have the divisor 2, so 10 / 2
  // - 1 = 4. As the ratio is at least 2, the result is never below 1.
  const unsigned phase_reset_cycles = unsigned(ref_div / gcd - 1);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Reference clock ratio: (%d/%d - 1) * 2**%d = 0x%lx (gcd %d).\n", ref_div,
                      clock_div, cycle_counter_frac_bits, (unsigned long)cycle_counter_reset_value, gcd);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Reference clock phase counter: %u.\n", phase_reset_cycles);
  const int cycle_bits = cycle_counter_frac_bits + cycle_counter_int_bits;
  // Shifting a 64-bit value by 64 is undefined, so the full width has its own case. With 8 integer
  // and 32 fraction bits the maximum is 2**40 - 1.
  const uint64_t max_reset = cycle_bits == kCycleCounterBits ? UINT64_MAX : (uint64_t(1) << cycle_bits) - 1;
  if (cycle_counter_reset_value > max_reset) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Invalid cycle_counter_reset_value = %lu. Maximum supported: %lu (internal error).\n",
                              (unsigned long)cycle_counter_reset_value, (unsigned long)max_reset);
    return -1;
  }
  // The phase count also has to fit its 20-bit field.
  const int phase_bits = phase_counter_bits < kPhaseCounterFieldBits ? phase_counter_bits : kPhaseCounterFieldBits;
  // With all 20 bits available the maximum is 1048575, so the reduced ref_div may be at most
  // 1048576.
  const unsigned max_phase = unsigned((uint64_t(1) << phase_bits) - 1);
  if (phase_reset_cycles > max_phase) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Invalid phase_reset_cycles = %u. Maximum supported: %u (internal error).\n",
                              phase_reset_cycles, max_phase);
    return -1;
  }
  // Puts the generator in reset before its counters change, so it cannot run on a mixture of old
  // and new values. If a later write fails, the method returns with the generator still in reset.
  if (int rc = WriteRegister(0, kClkRefConfig0, ~kResetN, 0u)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CLK_REF_CONFIG0, ~CLK_REF_CONFIG0::RESETN_MASK, 0) failed with "
                              "code %d\n",
                              rc);
    return rc;
  }
  // Keeps everything above the phase field, including the reset bit that was just cleared, so this
  // write does not start the generator.
  if (int rc = WriteRegister(0, kClkRefConfig0, ~kPhaseCounterMask, phase_reset_cycles)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CLK_REF_CONFIG0, ~CLK_REF_CONFIG0::PHASE_COUNTER_VALUE_MASK, "
                              "phase_reset_cycles << CLK_REF_CONFIG0::PHASE_COUNTER_VALUE_POS) failed with code %d\n",
                              rc);
    return rc;
  }
  // Splits the value over the two registers, low word first. In the example 0x180000000 gives
  // 0x80000000 and 1.
  const unsigned low_cycle_counter = unsigned(cycle_counter_reset_value & 0xFFFFFFFFu);
  const unsigned high_cycle_counter = unsigned(cycle_counter_reset_value >> 32);
  if (int rc = WriteRegister(0, kCycleCounterReset0, 0u, low_cycle_counter)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CYCLE_COUNTER_RESET_VALUE0, 0, low_cycle_counter) failed with "
                              "code %d\n",
                              rc);
    return rc;
  }
  if (int rc = WriteRegister(0, kCycleCounterReset1, 0u, high_cycle_counter)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CYCLE_COUNTER_RESET_VALUE1, 0, high_cycle_counter) failed with "
                              "code %d\n",
                              rc);
    return rc;
  }
  // Releases the reset last, once the phase count and both halves of the cycle value are in place.
  // The mask keeps the phase count written above.
  if (int rc = WriteRegister(0, kClkRefConfig0, ~kResetN, kResetN)) {
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "WriteRegister(0, Page0::CLK_REF_CONFIG0, ~CLK_REF_CONFIG0::RESETN_MASK, "
                              "CLK_REF_CONFIG0::RESETN_MASK) failed with code %d\n",
                              rc);
    return rc;
  }
  return 0;
}
