/*
 * Sets up the stages that shape samples on their way into packets: sample skip, decimation,
 * mixing, equalizing, input range, test patterns and user logic. Methods check their arguments,
 * then forward to the module object for that stage, and the setters report 1 for success and 0 for
 * failure. Stages must agree on the sample width, so the decimation setters pass one byte size
 * down the chain to the packet generator. Skip and decimation setters also note the factor per
 * channel in m_decimation_factor, while GetSampleRate reads the modules back instead. User
 * registers are reached by target 1 or 2, a route the padding and test-pattern code shares.
 */
#include "ZYNClock.h"
#include "gen7/ZYNGen7.h"

namespace {

// Wildcard that selects every processing channel; SetChannelSampleSkip has to exempt it from its
// range check.
constexpr unsigned int kAllChannels = 0xFFFFFFFF;
// Bytes per sample: 16-bit samples, or 32-bit ones behind a decimation.
constexpr unsigned int kFormat16 = 2;
constexpr unsigned int kFormat32 = 4;
// BypassUserLogic needs register 3, which lies below this limit, so it writes through m_reg
// instead of WriteUserRegister.
constexpr unsigned int kFirstUserRegister = 4;
constexpr unsigned int kDbsTarget = 1; // bits 16-23 of an IP word

// Steps of a test-pattern mode: the pattern, the direction (-1: none) and
// whether the pattern generator is reset after them.
struct PatternMode {
  // The number callers pass in; the module receives the pattern instead, so mode 5 ends up as
  // pattern 4 with direction 1.
  int mode;
  unsigned int pattern;
  int direction;
  bool reset;
};
// Modes 2, 3 and 4 share pattern 1 and differ only in direction. Numbers without a row, such as 1,
// 6 and 7, are refused.
constexpr PatternMode kPatternModes[] = {
    {0, 0, -1, true}, {2, 1, 0, true}, {3, 1, 3, true}, {4, 1, 1, true}, {5, 4, 1, true}, {8, 8, -1, false},
};

} // namespace

int ZYNGen7::SetSampleSkip(unsigned int factor) {
  int result = 1;
  // The checks clear the result instead of returning, so both messages can appear in one call and
  // the trace line is written on failure too.
  if (factor == 0) {
    Error("Invalid Decimation Factor %d for this device\n", int(factor));
    result = 0;
  }
  if (!m_sample_skip->IsInitialized()) {
    Error("SampleSkip module not initialized! Correct firmware loaded?\n");
    result = 0;
  }
  // Channels count from 1 and the table from 0, hence c - 1. The second bound keeps the index
  // inside the table if there are more channels than entries.
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= m_decimation_factor.size(); ++c) {
    if (result == 1)
      result = m_sample_skip->SetSampleSkip(c, factor) ? 1 : 0;
    m_decimation_factor[c - 1] = factor;
  }
  // One global reset follows the last channel, and only if each of them took the factor.
  if (result == 1)
    result = m_sample_skip->ResetGlobal() ? 1 : 0;
  Trace("SetSampleSkip(%d) -> %d\n", int(factor), result);
  return result;
}

int ZYNGen7::SetChannelSampleSkip(unsigned int channel, unsigned int factor) {
  int result = 1;
  if (factor == 0) {
    Error("Invalid sample skip factor %d for this device\n", int(factor));
    result = 0;
  }
  if (!m_sample_skip->IsInitialized()) {
    Error("Sample skip module is not present in firmware\n");
    result = 0;
  }
  // The wildcard is tested first because its value is above any real channel count and would
  // otherwise be refused.
  if (channel != kAllChannels && (channel == 0 || channel > m_nof_processing_channels)) {
    Error("Invalid channel number %d\n", int(channel));
    result = 0;
  }
  // The first failure ends the loop; channels set before it keep the new factor, but the global
  // reset is then skipped.
  for (unsigned int c = 1; result == 1 && c <= m_nof_processing_channels && c <= m_decimation_factor.size(); ++c) {
    if (channel != kAllChannels && c != channel)
      continue;
    result = m_sample_skip->SetSampleSkip(c, factor) ? 1 : 0;
    m_decimation_factor[c - 1] = factor;
  }
  if (result == 1)
    result = m_sample_skip->ResetGlobal() ? 1 : 0;
  Trace("SetChannelSampleSkip(%d, %d) -> %d\n", int(channel), int(factor), result);
  return result;
}

int ZYNGen7::SetSampleSkipSyncMode(int mode) {
  int result = 1;
  if (!m_sample_skip->IsInitialized()) {
    Error("Sample skip module is not present in firmware\n");
    result = 0;
  }
  if (mode < 0 || mode > 2) {
    Error("Sync mode parameter is not in allowed range.\n");
    result = 0;
  }
  if (result == 1)
    result = m_sample_skip->SetSyncMode(mode) ? 1 : 0;
  Trace("SetSampleSkipSyncMode(%d) -> %d\n", mode, result);
  return result;
}

// Issues the same global reset that ends the factor setters, leaving the factors as they are.
int ZYNGen7::ForceResynchronizationSampleSkip() {
  int result = 0;
  if (!m_sample_skip->IsInitialized())
    Error("Sample skip module is not present in firmware\n");
  else
    result = m_sample_skip->ResetGlobal() ? 1 : 0;
  Trace("ForceResynchronizationSampleSkip() -> %d\n", result);
  return result;
}

// Channel 1 stands for the device, so a factor given to another channel alone does not show here.
// A return of 0 means the read failed, as the setters never send a factor of 0.
int ZYNGen7::GetSampleSkip() {
  unsigned int factor = 0;
  return m_sample_skip->GetSampleSkip(1, &factor) ? int(factor) : 0;
}

// The exponent is a power of two: 0 keeps every sample and 3 gives a factor of 8. All channels get
// their decimation before any stage is told the new sample width.
int ZYNGen7::SetSampleDecimation(unsigned int exponent) {
  if (!m_fw_txb && !m_fw_kestrun) {
    Error("Decimation is not supported by the firmware.\n");
    return 0;
  }
  const unsigned int n = m_nof_processing_channels;
  int result = 1;
  for (unsigned int c = 1; c <= n && result; ++c)
    result = m_decimation->SetDecimation(c, exponent);
  // On this firmware samples stay 2 bytes wide in every stage whatever the exponent; only the
  // decimation module's output format depends on it. The channel reset comes last, after all
  // formats are set.
  if (m_fw_kestrun) {
    result = result && m_decimation->SetOutputFormat(exponent != 0);
    for (unsigned int c = 1; c <= n && result; ++c)
      result = m_barrel_shifter->SetDataFormat(c, kFormat16) && m_acquisition->SetDataFormat(c, kFormat16);
    result = result && m_packet_gen->SetDataFormat(kFormat16, kFormat16) && m_decimation->ResetChannels();
  } else {
    result = result && m_decimation->SetOutputFormat(0);
    // Exponent 0 means no decimation, so samples keep 16 bits; any other exponent widens them to 4
    // bytes in each stage below.
    const unsigned int size = exponent != 0 ? kFormat32 : kFormat16;
    for (unsigned int c = 1; c <= n && result; ++c)
      result = m_barrel_shifter->SetDataFormat(c, size) && m_acquisition->SetDataFormat(c, size) &&
               (!m_pretrig->IsInitialized() || m_pretrig->SetDataFormat(c, size));
    // When user logic 2 forces 16 bits, the packet generator is set to 2 bytes in and out even
    // though the stages before it may run at 4.
    if (result)
      result = m_user_logic2->GetForced16Bits() ? m_packet_gen->SetDataFormat(kFormat16, kFormat16)
                                                : m_packet_gen->SetDataFormat(size, size);
  }
  result = result ? 1 : 0;
  // The table holds factors, not exponents: exponent 4 is stored as 16. The remainder keeps the
  // shift below 32, since a shift by the full width of the type is undefined. Nothing is stored
  // unless the whole chain succeeded.
  if (result == 1)
    for (unsigned int c = 1; c <= n && c <= m_decimation_factor.size(); ++c)
      m_decimation_factor[c - 1] = 1u << (exponent % 32);
  return result;
}

// Works on two neighbouring channels at once, unlike SetSampleDecimation, which covers them all.
// Both get the same exponent and the same sample width.
int ZYNGen7::SetChannelDecimation(unsigned int pair, unsigned int exponent) {
  if (!m_fw_txb) {
    Error("Decimation is only supported with the FWTXB firmware package.\n");
    return 0;
  }
  // The channel pair's table entries must exist.
  if (pair == 0 || pair > m_decimation_factor.size() / 2) {
    Error("Invalid channel pair %u.\n", pair);
    return 0;
  }
  const unsigned int size = exponent != 0 ? kFormat32 : kFormat16;
  // Pair 1 is channels 1 and 2, pair 3 is channels 5 and 6. With an eight-entry table the check
  // above admits pairs 1 to 4, so b - 1 is at most 7.
  const unsigned int a = 2 * pair - 1, b = 2 * pair;
  // Both are filled by the format query, but only the output width is used again: a non-zero
  // exponent keeps the width already set, while exponent 0 puts it back to 2 bytes.
  unsigned int in = 0, out = 0;
  const bool ok = m_decimation->SetOutputFormat(0) && m_decimation->SetDecimation(a, exponent) &&
                  m_barrel_shifter->SetDataFormat(a, size) && m_acquisition->SetDataFormat(a, size) &&
                  m_decimation->SetDecimation(b, exponent) && m_barrel_shifter->SetDataFormat(b, size) &&
                  m_acquisition->SetDataFormat(b, size) &&
                  (!m_pretrig->IsInitialized() || (m_pretrig->SetDataFormat(a, size) && m_pretrig->SetDataFormat(b, size))) &&
                  m_packet_gen->GetDataFormat(&in, &out) &&
                  m_packet_gen->SetDataFormat(size, exponent != 0 ? out : kFormat16);
  // The chain stops at its first failing call, and the factor table then keeps its old entries.
  if (!ok)
    return 0;
  m_decimation_factor[a - 1] = m_decimation_factor[b - 1] = 1u << (exponent % 32);
  return 1;
}

int ZYNGen7::SetMixerFrequency(unsigned int iq, double frequency) {
  if (!m_fw_txb) {
    Error("Quadrature mixing is only supported with the FWTXB firmware package.\n");
    return 0;
  }
  // IQ channels are numbered from 1. The firmware test comes first, so the mixer is not asked for
  // its channel count on other firmware.
  if (iq == 0 || iq > m_mixer->GetNofIQChannels()) {
    Error("IQ channel %d is not a valid IQ channel (valid numbers are 1 to %d).\n", int(iq),
          int(m_mixer->GetNofIQChannels()));
    return 0;
  }
  return m_mixer->SetFrequency(iq, frequency);
}

int ZYNGen7::SetMixerPhase(unsigned int iq, double phase) {
  if (!m_fw_txb) {
    Error("Quadrature mixing is only supported with the FWTXB firmware package.\n");
    return 0;
  }
  if (iq == 0 || iq > m_mixer->GetNofIQChannels()) {
    Error("IQ channel %d is not a valid IQ channel (valid numbers are 1 to %d).\n", int(iq),
          int(m_mixer->GetNofIQChannels()));
    return 0;
  }
  return m_mixer->SetPhase(iq, phase);
}

// The mixer is resynchronized first; if that fails, the decimation channels are not reset.
int ZYNGen7::ForceResynchronizationSDR() { return m_mixer->ForceGlobalResync() && m_decimation->ResetChannels(); }

// Mode 0 bypasses the equalizer, mode 1 loads two independent filters and mode 2 loads four
// crossed ones. The bypass switch is written first in every mode, so the filter pointers are not
// used in mode 0.
int ZYNGen7::SetEqualizerSDR(unsigned int channel, float* first, float* second, unsigned int mode) {
  const bool bypassed = m_decimation->BypassEQ(channel, mode == 0) != 0;
  // A failed bypass call ends modes 0 to 2 here. Unknown modes carry on to the switch so that
  // their error is logged either way.
  if (!bypassed && mode <= 2)
    return 0;
  const float* none = nullptr;
  switch (mode) {
  case 0:
    return 1;
  case 1:
    return m_decimation->SetEQFilter(channel, 1, first) && m_decimation->SetEQFilter(channel, 2, none) &&
           m_decimation->SetEQFilter(channel, 3, none) && m_decimation->SetEQFilter(channel, 4, second);
  // Mode 2 uses all four filter slots, with first in the outer slots 1 and 4 and second in slots 2
  // and 3. Mode 1 fills only 1 and 4 and passes a null pointer for the middle two.
  case 2:
    return m_decimation->SetEQFilter(channel, 1, first) && m_decimation->SetEQFilter(channel, 2, second) &&
           m_decimation->SetEQFilter(channel, 3, second) && m_decimation->SetEQFilter(channel, 4, first);
  default:
    Error("Unknown equalizer mode %d.\n", int(mode));
    return 0;
  }
}

int ZYNGen7::SendIPCommand(unsigned int ip, unsigned int command, unsigned int a, unsigned int b,
                           unsigned int* out) {
  // The target sits in bits 16-23: 0x00010002 goes to m_dbs as instance 2, with the upper half
  // stripped. Any other target goes to m_kqp with the word unchanged.
  if (((ip >> 16) & 0xFF) == kDbsTarget)
    return m_dbs->Command(command, ip & 0xFFFF, a, b, out);
  return m_kqp->SendIPCommand(ip, command, a, b, out);
}

int ZYNGen7::ResetInterleavingIP(unsigned char instance) { return m_kqp->ResetInstance(instance); }

int ZYNGen7::InterleavingIPTemperatureAutoUpdate(unsigned int enable) {
  return m_kqp->EnableAutoTemperatureUpdate(enable != 0);
}

int ZYNGen7::HasAdjustableInputRange() { return m_zynattio->HasVGHardware() ? 1 : 0; }

// On success, result holds the range read back after the change, which need not equal target.
int ZYNGen7::SetInputRange(unsigned int channel, float target, float* result) {
  int ok = 0;
  if (!HasAdjustableInputRange()) {
    Error("This digitizer hardware does not support variable input range.\n");
  } else if (m_zynattio->SetInputRange(channel, target, true) && m_zynattio->GetInputRange(channel, result)) {
    // The bias follows the range.
    const int bias = channel >= 1 && channel <= m_bias_code.size() ? m_bias_code[channel - 1] : 0;
    // The stored code is applied again once the new range is in place; a channel outside the table
    // gets code 0. The call succeeds only if this step does too.
    ok = SetAdjustableBias(channel, bias) ? 1 : 0;
  }
  Trace("SetInputRange(%d, %.3f, ptr) -> %d\n", int(channel), double(target), ok);
  return ok;
}

int ZYNGen7::GetInputRange(unsigned int channel, float* result) { return m_zynattio->GetInputRange(channel, result); }

int ZYNGen7::SetAttenuators(unsigned int channel, unsigned int setting) {
  // This wildcard differs from kAllChannels, so the two are not interchangeable.
  constexpr unsigned int kEveryChannel = 0x10000;
  if (channel != kEveryChannel)
    return m_zynattio->SetChannelAttenuators(channel, setting, true);
  // The setting is a 32-bit word, which has room for four channels. With 0x04030201, channel 1
  // gets 0x01 and channel 4 gets 0x04; on a two-channel board the relay flag is already true at
  // channel 2.
  const int n = GetNofHwChannels();
  int result = 1;
  // One byte a channel; the relays are written once, with the last.
  for (int c = 1; c <= n && c <= 4 && result; ++c)
    result = m_zynattio->SetChannelAttenuators(unsigned(c), (setting >> (8 * (c - 1))) & 0xFF, c == n || c == 4);
  return result;
}

// Looks the mode up in the table, then applies pattern, direction and reset in that order,
// stopping at the first failure. With pulse-detection generation 2, modes 0 and 8 also clear or
// set bit 13 (0x2000) of user register 4.
int ZYNGen7::SetTestPatternMode(int mode) {
  const PatternMode* row = nullptr;
  for (const PatternMode& m : kPatternModes)
    if (m.mode == mode)
      row = &m;
  // An unknown mode leaves before the hardware is touched.
  if (row == nullptr)
    return 0;
  ZYNGen7_TestPattern& tp = *m_test_pattern;
  if (!tp.SetPattern(row->pattern))
    return 0;
  // A direction of -1 leaves the module's current direction alone; the test also keeps -1 from
  // being cast to a huge unsigned value.
  if (row->direction >= 0 && !tp.SetDirection(unsigned(row->direction)))
    return 0;
  // The reset is a pulse: asserted, then released. The release is sent only if the first call
  // succeeded.
  if (row->reset && !(tp.Reset(true) && tp.Reset(false)))
    return 0;
  // The pulse-detection firmware routes its pattern through user logic 1.
  if ((mode == 0 || mode == 8) && PDGetGeneration() == 2)
    return WriteUserRegister(1, 4, 0xFFFFDFFF, mode == 8 ? 0x2000 : 0, nullptr);
  return 1;
}

int ZYNGen7::SetupTestPatternPulseGenerator(unsigned int channel, int baseline, int amplitude, unsigned int period,
                                            unsigned int width, unsigned int pulses, unsigned int bursts,
                                            unsigned int burst_period, unsigned int mode) {
  return m_test_pattern->SetupPulseGenerator(channel, baseline, amplitude, period, width, pulses, bursts,
                                             burst_period, mode);
}

int ZYNGen7::EnableTestPatternPulseGenerator(unsigned int channel, unsigned int enable) {
  return m_test_pattern->EnablePulseGenerator(channel, enable != 0);
}

int ZYNGen7::SetupTestPatternPulseGeneratorPRBS(unsigned int channel, unsigned int prbs, unsigned int seed,
                                                int offset, unsigned int scale_bits) {
  return m_test_pattern->SetupPulseGeneratorPRBS(channel, prbs, seed, offset, scale_bits);
}

// The output switch belongs to m_data_trig, while the generator's own settings go to
// m_test_pattern.
int ZYNGen7::EnableTestPatternPulseGeneratorOutput(unsigned int enable) {
  return m_data_trig->EnableTestPatternOutput(enable);
}

// Callers here pass a mask whose zero bits are the bits they mean to change, with the new values
// in data. A target other than 1 or 2 returns 0 without a message.
int ZYNGen7::WriteUserRegister(int target, unsigned int address, unsigned int mask, unsigned int data,
                               unsigned int* out) {
  if (address < kFirstUserRegister) {
    Error("Address range for user logic starts at 4.\n");
    return 0;
  }
  if (target == 1)
    return m_user_logic1->WriteUserRegister(address, mask, data, out);
  if (target == 2)
    return m_user_logic2->WriteUserRegister(address, mask, data, out);
  return 0;
}

int ZYNGen7::ReadUserRegister(int target, unsigned int address, unsigned int* out) {
  if (address < kFirstUserRegister) {
    Error("Address range for user logic starts at 4.\n");
    return 0;
  }
  if (target == 1)
    return m_user_logic1->ReadUserRegister(address, out);
  if (target == 2)
    return m_user_logic2->ReadUserRegister(address, out);
  return 0;
}

int ZYNGen7::WriteBlockUserRegister(int target, unsigned int address, unsigned int* data, unsigned int num_bytes,
                                    unsigned int options) {
  if (address < kFirstUserRegister) {
    Error("Address range for user logic starts at 4.\n");
    return 0;
  }
  int result = 0;
  if (target == 1)
    result = m_user_logic1->WriteBlockUserRegister(address, data, num_bytes, options);
  else if (target == 2)
    result = m_user_logic2->WriteBlockUserRegister(address, data, num_bytes, options);
  // The pause also follows a failed transfer or an unknown target; only the address check returns
  // without it.
  zyn::clock().SleepMs(1);
  return result;
}

int ZYNGen7::ReadBlockUserRegister(int target, unsigned int address, unsigned int* data, unsigned int num_bytes,
                                   unsigned int options) {
  if (address < kFirstUserRegister) {
    Error("Address range for user logic starts at 4.\n");
    return 0;
  }
  int result = 0;
  if (target == 1)
    result = m_user_logic1->ReadBlockUserRegister(address, data, num_bytes, options);
  else if (target == 2)
    result = m_user_logic2->ReadBlockUserRegister(address, data, num_bytes, options);
  zyn::clock().SleepMs(1);
  return result;
}

// Register 3 of a user-logic module holds its bypass bits.
int ZYNGen7::BypassUserLogic(unsigned int target, unsigned int bypass) {
  // Registers are four bytes apart, so register 3 lies 12 bytes above the module's base address.
  constexpr unsigned int kBypassOffset = 3 * 4;
  // A bypass is on or off; any other value would bypass less than asked.
  if (bypass > 1 && (target == 1 || target == 2)) {
    Error("Invalid bypass value %u for user logic %u, valid values are 0 and 1.\n", bypass, target);
    return 0;
  }
  // Two bypass bits are switched together here: bypass 1 writes 3 and bypass 0 writes 0, and the
  // mask leaves the upper 30 bits out. User logic 2 has a single bit. The module must be
  // initialized before its base address is used.
  if (target == 1)
    return m_user_logic1->IsInitialized() &&
           m_reg->Write(m_user_logic1->GetBaseAddress() + kBypassOffset, 0xFFFFFFFC, 3 * bypass);
  if (target == 2)
    return m_user_logic2->IsInitialized() &&
           m_reg->Write(m_user_logic2->GetBaseAddress() + kBypassOffset, 0xFFFFFFFE, bypass);
  return 0;
}

// Mode 1 turns user header IDs off and sets a fixed one from the low 8 bits of id, so 0x105
// becomes 5. Mode 0 turns them on and ignores id. Any other mode changes nothing and still returns
// 1.
int ZYNGen7::EnableUseOfUserHeaders(unsigned int mode, unsigned int id) {
  if (mode == 1)
    return m_packet_gen->EnableUserHeaderID(false) && m_packet_gen->PacketHeaderID(uint8_t(id));
  if (mode == 0)
    return m_packet_gen->EnableUserHeaderID(true);
  return 1;
}

// Sets bit 2 of register 4 in user logic 2; PDDisarmPadding clears it. StartStreaming and
// StopStreaming use the two as a pair on pulse-detection generation 2.
int ZYNGen7::PDArmPadding() { return WriteUserRegister(2, 4, 0xFFFFFFFB, 4, nullptr); }

int ZYNGen7::PDDisarmPadding() { return WriteUserRegister(2, 4, 0xFFFFFFFB, 0, nullptr); }

// Changes only the output width. The setter takes both widths, so the input width is read first
// and written back as it was. Format 0 is 2 bytes, format 3 is 4 bytes, and others are refused.
int ZYNGen7::SetDataFormat(unsigned int format) {
  unsigned int in = 0, out = 0;
  if (!m_packet_gen->GetDataFormat(&in, &out))
    return 0;
  if (format == 0)
    return m_packet_gen->SetDataFormat(in, kFormat16);
  if (format == 3)
    return m_packet_gen->SetDataFormat(in, kFormat32);
  return 0;
}

// Only remembers the rate for GetSampleRate; no module is written.
int ZYNGen7::SetDesiredSampleRate(double rate) {
  m_desired_sample_rate = rate;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Desired sample set to %.2f MSps\n", rate / 1000000.0);
  return 1;
}

int ZYNGen7::GetSampleRate(int mode, double* out) {
  // A null pointer returns 1 before the mode is looked at, so even an unknown mode succeeds this
  // way.
  if (out == nullptr)
    return 1;
  if (mode == 0) {
    *out = m_desired_sample_rate;
    return 1;
  }
  if (mode != 1)
    return 0;
  // Stays 1 if neither module is present, and mode 1 then gives the same rate as mode 0.
  double divisor = 1;
  // Sample skip takes precedence; decimation is consulted only without it. The factor starts at 0,
  // so a read that leaves it untouched ends at the zero check below.
  if (m_sample_skip->IsInitialized()) {
    unsigned int factor = 0;
    m_sample_skip->GetSampleSkip(1, &factor);
    divisor = factor;
  } else if (m_decimation->IsInitialized()) {
    uint32_t exponent = 0;
    m_decimation->GetDecimation(1, &exponent);
    // The module reports an exponent: 3 becomes a divisor of 8, which turns 1000 MSps into 125
    // MSps.
    divisor = double(1u << (exponent % 32));
  }
  if (divisor == 0)
    return 0;
  *out = m_desired_sample_rate / divisor;
  return 1;
}
