// The ZYN5's internal trigger, trigger blocking, trigger outputs and the
// trigger inputs' impedance and threshold.
#include "GenericModules/GenMod_Result.h"
#include "zyn5/ZYN5_PortLock.h"

namespace {

constexpr int kNone = -1;

// Blocking source codes by trigger mode, without and with a trigger count;
// the last column: the code needs a version 5.0 trigger module.
struct BlockingRow {
  unsigned int mode;
  // kNone in either code column means that the source cannot block in that form: mode 4 works only
  // with a trigger count, as code 3.
  int code;
  int counted_code;
  bool needs_v5;
};
constexpr BlockingRow kBlocking[] = {
    {1, kNone, 0, false}, {2, 0, 1, false},  {4, kNone, 3, false}, {9, 1, 4, false},   {11, 2, 8, false},
    {12, kNone, 5, false}, {19, kNone, 6, false}, {25, 9, 14, true}, {26, 10, 15, true},
};

// Trigger output modes: the output source, the edge flags (if written) and
// whether the pulse stretcher is on.
struct OutputRow {
  // The first field is the source code given to the trigger module, not the public mode: modes 2,
  // 5, 6 and 7 all use source 2 and differ in edges and pulse.
  int source;
  bool edges;
  bool first, second;
  // When this is false the pulser is not touched and keeps its earlier setting.
  bool pulse_written;
  bool pulse;
};
constexpr unsigned int kPpsMode = 10;
// Indexed directly by the output mode, so the order of the rows is part of the interface. Rows 0
// and 10 only hold their places, because SetupTriggerOutput() does not read them.
constexpr OutputRow kOutputs[] = {
    {0, false, false, false, false, false}, {1, false, false, false, false, false}, {2, true, true, true, true, false},
    {3, true, true, true, true, true},      {4, true, true, true, true, true},      {2, true, true, false, true, true},
    {2, true, false, true, true, true},     {2, true, true, true, true, true},      {5, true, true, true, true, false},
    {6, true, true, false, true, true},     {0, false, false, false, false, false}, {7, true, true, false, true, true},
};
constexpr unsigned int kNofOutputModes = sizeof(kOutputs) / sizeof(kOutputs[0]);
// Output numbers fall into ranges that decide which board checks apply and which direction
// register call follows.
constexpr int kPxieOutput = 13, kPxiFirst = 10, kPxiLast = 11, kMlvdsFirst = 1, kMlvdsLast = 8;

constexpr double kThresholdScale = 0.3 / 0.356;

} // namespace

int ZYN5::SetInternalTriggerPeriod(unsigned int period) {
  // The two halves always add up to the period, with the odd count going to the high part: a
  // period of 7 gives 4 high and 3 low.
  const int result = m_data_trig->SetInternalTriggerDutyCycle((period + 1) >> 1, period >> 1) ? 1 : 0;
  Trace("SetInternalTriggerPeriod(%d) -> %d\n", int(period), result);
  return result;
}

int ZYN5::SetInternalTriggerHighLow(unsigned int high, unsigned int low) {
  const int result = m_data_trig->SetInternalTriggerDutyCycle(high, low) ? 1 : 0;
  Trace("SetInternalTriggerHighLow(%d, %d) -> %d\n", int(high), int(low), result);
  return result;
}

// Modes 0 and 2 differ only in the reset mode, and both switch the synchronisation off where the
// module has it. Mode 3 turns the reset mode off and the synchronisation on; other values are
// refused.
int ZYN5::SetInternalTriggerSyncMode(unsigned int mode) {
  switch (mode) {
  case 0:
  case 2:
    return m_data_trig->SetInternalTriggerResetMode(mode == 2 ? 1 : 0) &&
                   (!TriggerModuleV33() || m_data_trig->SetInternalTriggerSyncMode(0))
               ? 1
               : 0;
  case 3:
    return zyn::ModuleSucceeded(m_data_trig->SetInternalTriggerResetMode(0)) &&
                   zyn::ModuleSucceeded(m_data_trig->SetInternalTriggerSyncMode(1))
               ? 1
               : 0;
  default:
    Error("Internal trigger syncronization mode  %u is not supported for ZYN5.\n", mode);
    return 0;
  }
}

int ZYN5::SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned long window, unsigned int count) {
  // Blocking mode 4 passes the low 16 bits of the source on unchanged; the other modes have them
  // translated below.
  unsigned int word = source & 0xFFFF;
  if (mode != 4) {
    // The source packs the trigger mode in bits 0-7 and the trigger count in bits 8-15. For
    // example 0x0302 is mode 2 with count 3; its counted code is 1, so the word becomes 0x0301.
    const unsigned int trigger = source & 0xFF, counts = (source >> 8) & 0xFF;
    const BlockingRow* row = nullptr;
    for (const BlockingRow& r : kBlocking)
      if (r.mode == trigger)
        row = &r;
    const int code = row == nullptr ? kNone : counts != 0 ? row->counted_code : row->code;
    if (counts != 0 && !m_data_trig->VersionGreaterOrEqual(3, 4)) {
      Error("The digitizer firmware does not support the trigger count blocking feature. Version >= 3.4 of the "
            "trigger module is required.\n");
      return 0;
    }
    if (code == kNone) {
      if (counts != 0)
        Error("Unsupported trigger source (%u) selected for trigger blocking (with trigger counter active).\n", trigger);
      else
        Error("Unsupported trigger source (%u) selected for trigger blocking.\n", trigger);
      return 0;
    }
    // The row exists at this point, since a missing one gave kNone and returned above.
    if (row->needs_v5 && !m_data_trig->VersionGreaterOrEqual(5, 0)) {
      Error("Trigger blocking source %d not supported by the current firmware, needs v5.0 of DataTrig IP.\n",
            int(trigger));
      return 0;
    }
    word = counts << 8 | unsigned(code);
  }
  bool ok = m_data_trig->SetupTriggerBlocking(mode, word, window, count) != 0;
  // Trigger modules before 4.6 also need the packet generator's GP vector mode set on each
  // channel. This follows only once the blocking set-up itself has succeeded.
  if (ok && !m_data_trig->VersionGreaterOrEqual(4, 6))
    for (unsigned int c = 1; c <= m_nof_channels && ok; ++c)
      ok = m_packet_gen->SetGPVectorMode(c, 1) != 0;
  return ok ? 1 : 0;
}

int ZYN5::ArmTriggerBlocking() {
  // The lock has to be a named local, so that it lasts until the module call has returned.
  PortLock lock(*this);
  return m_data_trig->ArmTriggerBlocking();
}

int ZYN5::DisarmTriggerBlocking() {
  PortLock lock(*this);
  return m_data_trig->DisarmTriggerBlocking();
}

int ZYN5::GetTriggerBlockingGateCount() { return int(m_data_trig->GetTriggerBlockingGateCount()); }

int ZYN5::SetupTriggerOutput(int output, unsigned int mode, unsigned int length, unsigned int invert) {
  bool ok = true;
  if (output >= kMlvdsFirst && output <= kMlvdsLast && !m_ee_main->IsMTCA()) {
    Error("Unsupported trignum = %d (1-8 only available in MTCA).\n", output);
    ok = false;
  } else if (output == kPxieOutput && !m_pxie_io->IsInitialized()) {
    Error("Unsupported trignum = %d. Only available for PCIe/PXIe devices.\n", output);
    ok = false;
  } else if (output == kPxieOutput && !m_data_trig->VersionGreaterOrEqual(5, 0)) {
    Error("Output num %d is not supported by current firmware. Requires at least v5.0 of DataTrig module.\n", output);
    ok = false;
  }
  // A mode beyond the table, or mode 10 on an output other than 0, is refused without an error
  // message; only the trace line shows it.
  if (ok && (mode >= kNofOutputModes || (mode == kPpsMode && output != 0)))
    ok = false;
  if (ok && mode != 0 && mode != kPpsMode) {
    const OutputRow& row = kOutputs[mode];
    // The pulse length is scaled by 10/32 and rounded up: a length of 10 gives 131 >> 5 = 4, and
    // 16 gives exactly 5. With the pulse off the length is written as 0.
    ok = m_data_trig->SetTrigoutSource(output, row.source) &&
         (!row.edges || m_data_trig->SetTrigoutEdgeMask(output, row.first, row.second)) &&
         (!row.pulse_written ||
          m_data_trig->SetupTrigoutPulser(output, row.pulse, row.pulse ? (length * 10 + 31) >> 5 : 0));
  }
  if (ok && output >= kMlvdsFirst && output <= kMlvdsLast)
    ok = SetDirectionMLVDS(static_cast<unsigned char>(mode != 0 ? 1u << (output - 1) : 0)) != 0;
  if (ok && output >= kPxiFirst && output <= kPxiLast)
    ok = SetDirectionPXI(static_cast<unsigned char>(mode != 0 ? 1u << (output - kPxiFirst) : 0)) != 0;
  // A module without the pulse-per-second output has none to switch off.
  const bool pps = mode == kPpsMode || m_data_trig->VersionGreaterOrEqual(4, 5);
  // Enabling comes after the source, edges, pulser and inversion, so an output that was off starts
  // with its final settings. Mode 0 arrives here directly and switches the output off.
  ok = ok && m_data_trig->InvertTrigout(output, invert != 0) && m_data_trig->TrigoutEnable(output, mode != 0) &&
       (!pps || m_data_trig->EnablePPSOut(unsigned(output), mode == kPpsMode));
  Trace("SetupTriggerOutput(%d, %d, %d, %d) -> %d\n", output, int(mode), int(length), int(invert), ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN5::SetConfigurationTrig(unsigned int mode, unsigned int length, unsigned int invert) {
  return SetupTriggerOutput(0, mode, length, invert);
}

int ZYN5::WriteTrig(int value) { return m_data_trig->WriteTrig(unsigned(value)); }

// An input other than TRIG (1) and SYNC (2) fails: nothing was set or read.
int ZYN5::SetTriggerInputImpedance(unsigned int input, unsigned int impedance) {
  if (input != 1 && input != 2) {
    Error("Unrecognized trigger input number.\n");
    return 0;
  }
  // Only an impedance value of 1 asks for the output buffer to be disabled; any other value asks
  // for the opposite.
  return zyn::ModuleSucceeded(m_data_trig->DisableOutputBuffer(input, impedance == 1)) ? 1 : 0;
}

int ZYN5::GetTriggerInputImpedance(unsigned int input, unsigned int* impedance) {
  if (input != 1 && input != 2) {
    Error("Unrecognized trigger input number.\n");
    return 0;
  }
  // A null pointer is caught before the module is read and gives 0 without a message.
  return impedance != nullptr && zyn::ModuleSucceeded(m_data_trig->GetOutputBufferState(input, impedance)) ? 1 : 0;
}

int ZYN5::SetTriggerThresholdVoltage(unsigned int mode, double volts) {
  // The DAC is given a scaled voltage: a requested threshold of 0.356 is written as 0.3.
  const double v = volts * kThresholdScale;
  // Which converter drives the thresholds depends on both the firmware kind and the board. The
  // channel numbers differ too: TRIG is channel 6 and SYNC channel 1 on one, channels 1 and 2 on
  // the other.
  const bool eight_channel_dac = m_firmware_kind == 1 && m_eco4710_hardware;
  if (mode == ZYN_EVENT_SOURCE_TRIG)
    return eight_channel_dac ? m_dacx0508->SetDACVoltage(6, v) : m_dac[1]->SetDACVoltage(1, v);
  if (mode == ZYN_EVENT_SOURCE_SYNC)
    return eight_channel_dac ? m_dacx0508->SetDACVoltage(1, v) : m_dac[1]->SetDACVoltage(2, v);
  Error("Threshold voltage cannot be set for trigger number: %d\n", int(mode));
  return 0;
}

int ZYN5::SetExtTrigThreshold(unsigned int input, double volts) {
  // Any other input is refused silently, even before the deprecation warning.
  if (input != 1)
    return 0;
  Warning("SetExtTrigThreshold is deprecated and replaced by SetTriggerThresholdVoltage for ZYN5.\n");
  return SetTriggerThresholdVoltage(ZYN_EVENT_SOURCE_TRIG, volts);
}
