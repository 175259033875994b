// The ZYN6's internal trigger, trigger blocking, trigger outputs and the
// TRIG input's threshold.
#include "GenericModules/GenMod_Result.h"
#include "zyn6/ZYN6.h"

namespace {

constexpr int kNone = -1;

// Blocking source codes by trigger mode, without and with a trigger count;
// a mode the blocking cannot take without a count names itself in its refusal.
struct BlockingRow {
  unsigned int mode;
  // Used when the count byte of the source is zero; kNone means the mode is refused in that case.
  int code;
  // Used when the count byte is not zero; this is a separate numbering, so mode 9 is code 1
  // without a count and 4 with one.
  int counted_code;
  // Null for modes that need no message of their own; SetupTriggerBlocking then falls back to its
  // general one.
  const char* refusal;
};
// Modes 3 and 6 are refused either way, while 1, 4, 12 and 19 work only with a count.
constexpr BlockingRow kBlocking[] = {
    {1, kNone, 0, "The trigger blocking mechanism does not support software trigger.\n"},
    {2, 0, 1, nullptr},
    {3, kNone, kNone, "The trigger blocking mechanism does not support level trigger.\n"},
    {4, kNone, 3, "The trigger blocking mechanism does not support internal trigger.\n"},
    {6, kNone, kNone, "The trigger blocking mechanism does not support PXIe STARB trigger.\n"},
    {9, 1, 4, nullptr},
    {11, 2, 8, nullptr},
    {12, kNone, 5, nullptr},
    {19, kNone, 6, nullptr},
};
// A blocking mode, not a trigger mode: with it the source byte is passed to the module as it is,
// without the table.
constexpr unsigned int kPassThroughMode = 4;

// Trigger output modes: the output source, the edge flags (if written) and
// the pulse stretcher (if written).
struct OutputRow {
  int source;
  // When false, the edge flags are left as they are in the hardware, and first and second mean
  // nothing; pulse_written does the same for the stretcher.
  bool edges;
  bool first, second;
  bool pulse_written;
  bool pulse;
};
// The position in the array is the public mode number, so the rows must not be reordered. Modes 2,
// 5, 6 and 7 share source 2 and differ in edge flags and stretcher. Row 0 is a placeholder, as
// mode 0 switches the output off without reading it.
constexpr OutputRow kOutputs[] = {
    {0, false, false, false, false, false}, {1, false, false, false, false, false}, {2, true, true, true, true, false},
    {3, true, true, true, true, true},      {4, true, true, true, true, true},      {2, true, true, false, true, true},
    {2, true, false, true, true, true},     {2, true, true, true, true, true},      {5, true, true, true, true, false},
    {6, true, true, false, true, true},
};
constexpr unsigned int kNofOutputModes = sizeof(kOutputs) / sizeof(kOutputs[0]);
// SetConfigurationTrig takes modes 0 to 7, so the last two rows serve SetupTriggerOutput alone.
constexpr unsigned int kConfigurationTrigModes = 8;
// Both ends of each range are included. Output numbers in a range are turned into direction bits
// by subtracting the first number.
constexpr int kMlvdsFirst = 1, kMlvdsLast = 8, kPxiFirst = 10, kPxiLast = 11;

// Scales the requested threshold to the DAC's voltage: 1.0 V becomes about 0.843 V, and the 2.5 V
// limit is reached at a request of about 2.97 V.
constexpr double kThresholdScale = 0.3 / 0.356;
constexpr double kThresholdMaxVolts = 2.5;
constexpr unsigned int kThresholdOutput = 1;
constexpr unsigned int kDacTopCode = 0xFFFF;

} // namespace

int ZYN6::SetInternalTriggerPeriod(unsigned int period) {
  // The high part is rounded up so that both parts add up to the period: 5 gives 3 high and 2 low,
  // 6 gives 3 and 3.
  const int result = m_data_trig->SetInternalTriggerDutyCycle((period + 1) >> 1, period >> 1) ? 1 : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetInternalTriggerPeriod(%d) -> %d\n", int(period), result);
  return result;
}

int ZYN6::SetInternalTriggerHighLow(unsigned int high, unsigned int low) {
  const int result = m_data_trig->SetInternalTriggerDutyCycle(high, low) ? 1 : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetInternalTriggerHighLow(%d, %d) -> %d\n", int(high), int(low), result);
  return result;
}

int ZYN6::SetInternalTriggerSyncMode(unsigned int mode) {
  switch (mode) {
  case 0:
  case 2:
    // Modes 0 and 2 differ in the reset flag. The sync mode is cleared only from module version
    // 3.3 on; older modules skip that call and still succeed.
    return m_data_trig->SetInternalTriggerResetMode(mode == 2 ? 1 : 0) &&
                   (!m_data_trig->VersionGreaterOrEqual(3, 3) || m_data_trig->SetInternalTriggerSyncMode(0))
               ? 1
               : 0;
  case 3:
    return zyn::ModuleSucceeded(m_data_trig->SetInternalTriggerResetMode(0)) &&
                   zyn::ModuleSucceeded(m_data_trig->SetInternalTriggerSyncMode(1))
               ? 1
               : 0;
  default:
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Internal trigger syncronization mode  %u is not supported for ZYN6.\n",
                         mode);
    return 0;
  }
}

int ZYN6::SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned long window, unsigned int count) {
  // The source packs two values: 0x0309 is trigger mode 9 with count byte 3, which the table maps
  // to code 4, while 0x0009 maps to code 1. Bits above 16 are ignored.
  const unsigned int trigger = source & 0xFF, counts = (source >> 8) & 0xFF;
  unsigned int code = trigger;
  if (mode != kPassThroughMode) {
    const BlockingRow* row = nullptr;
    for (const BlockingRow& r : kBlocking)
      if (r.mode == trigger)
        row = &r;
    // kNone comes from a mode without a row as well as from a row that refuses this case, so one
    // check covers both.
    const int mapped = row == nullptr ? kNone : counts != 0 ? row->counted_code : row->code;
    if (mapped == kNone) {
      // The count is tested first because the refusal texts in the table describe the case without
      // one. Modes 12 and 19 have no text and get the general message.
      if (counts != 0)
        m_logger->LogMessage(
            ZYN_TRACE_LEVEL_ERROR,
            "Unsupported trigger source (%u) selected for trigger blocking (with trigger counter active).\n", trigger);
      else if (row != nullptr && row->refusal != nullptr)
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "%s", row->refusal);
      else
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown trigger source (%d) selected for trigger blocking.\n",
                             int(source));
      return 0;
    }
    code = unsigned(mapped);
  }
  return zyn::ModuleSucceeded(m_data_trig->SetupTriggerBlocking(mode, code, counts, window, count)) ? 1 : 0;
}

int ZYN6::ArmTriggerBlocking() {
  return UnderTransferLock([this] { return zyn::ModuleSucceeded(m_data_trig->ArmTriggerBlocking()) ? 1 : 0; });
}

int ZYN6::DisarmTriggerBlocking() {
  return UnderTransferLock([this] { return zyn::ModuleSucceeded(m_data_trig->DisarmTriggerBlocking()) ? 1 : 0; });
}

int ZYN6::GetTriggerBlockingGateCount() {
  return UnderTransferLock([this] { return int(m_data_trig->GetTriggerBlockingGateCount()); });
}

// Runs as a chain in which the first failure skips the remaining hardware calls: source, edges and
// stretcher, then line direction, then inversion and enable. Mode 0 skips the first group and
// turns the output off.
int ZYN6::SetupTriggerOutput(int output, unsigned int mode, unsigned int length, unsigned int invert) {
  const bool mlvds = output >= kMlvdsFirst && output <= kMlvdsLast;
  bool ok = true;
  if (mlvds && !m_ee_main->IsMTCA()) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported trignum = %d (1-8 only available in MTCA).\n", output);
    ok = false;
  }
  // This bound must hold before kOutputs is indexed below.
  ok = ok && mode < kNofOutputModes;
  if (ok && mode != 0) {
    const OutputRow& row = kOutputs[mode];
    // The stretcher gets the length divided by 4 and rounded down, so 10 becomes 2; without a
    // pulse it gets 0.
    ok = m_data_trig->SetTrigoutSource(output, row.source) &&
         (!row.edges || m_data_trig->SetTrigoutEdgeMask(output, row.first, row.second)) &&
         (!row.pulse_written || m_data_trig->SetupTrigoutPulser(output, row.pulse, row.pulse ? length >> 2 : 0));
  }
  if (ok && mlvds) {
    // Outputs 1 to 8 become bits 0 to 7, so output 3 is 0x04. The other lines keep their direction
    // from the cached byte.
    const unsigned char bit = static_cast<unsigned char>(1u << (output - 1));
    const unsigned char direction =
        static_cast<unsigned char>(mode != 0 ? m_mlvds_direction | bit : m_mlvds_direction & ~bit);
    // The cache follows the lines: it changes only when they did.
    ok = SetDirectionMLVDS(direction) != 0;
    if (ok)
      m_mlvds_direction = direction;
  }
  // Output 10 gives direction value 1 and output 11 gives 2; mode 0 writes 0.
  if (ok && output >= kPxiFirst && output <= kPxiLast)
    ok = SetDirectionPXI(static_cast<unsigned char>(mode != 0 ? 1u << (output - kPxiFirst) : 0)) != 0;
  // Enabling comes last so that an output is not switched on before its source, direction and
  // polarity are set.
  ok = ok && m_data_trig->InvertTrigout(output, invert != 0) && m_data_trig->TrigoutEnable(output, mode != 0);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetupTriggerOutput(%d, %d, %d, %d) -> %d\n", output, int(mode),
                       int(length), int(invert), ok ? 1 : 0);
  return ok ? 1 : 0;
}

// The same sequence as SetupTriggerOutput for output 0, but without direction lines, and the
// stretcher gets the length undivided.
int ZYN6::SetConfigurationTrig(unsigned int mode, unsigned int length, unsigned int invert) {
  bool ok = mode < kConfigurationTrigModes;
  if (ok && mode != 0) {
    const OutputRow& row = kOutputs[mode];
    ok = m_data_trig->SetTrigoutSource(0, row.source) &&
         (!row.edges || m_data_trig->SetTrigoutEdgeMask(0, row.first, row.second)) &&
         (!row.pulse_written || m_data_trig->SetupTrigoutPulser(0, row.pulse, row.pulse ? length : 0));
  }
  ok = ok && m_data_trig->InvertTrigout(0, invert != 0) && m_data_trig->TrigoutEnable(0, mode != 0);
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetConfigurationTrig(%u, %u, %u) -> %d\n", mode, length, invert,
                       ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN6::SetTriggerThresholdVoltage(unsigned int mode, double volts) {
  if (mode != ZYN_EVENT_SOURCE_TRIG) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Threshold voltage cannot be set for trigger number: %d\n", int(mode));
    return 0;
  }
  const double v = volts * kThresholdScale;
  // The DAC refuses its own full scale as a voltage: the limit is its top code.
  if (v >= kThresholdMaxVolts)
    return m_dac[2]->SetCode16b(kThresholdOutput, kDacTopCode);
  return m_dac[2]->SetDACVoltage(kThresholdOutput, double(float(v)));
}
