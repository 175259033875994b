// Pulse-detection operations of the FWQN firmware shared by the Gen7
// products: register sequences on the two user-logic areas, the level-
// trigger modules, the pulse-detection acquisition module and the
// pretrigger module. Where the products part, their form says so.
#include "gen7/ZYNGen7.h"

#include "ZYNClock.h"

#include <cstring>
#include <vector>

// The two forms are exact opposites, flag by flag. The methods below test the flags by name
// through PDForm() and do not ask which product they run on.
const ZYNGen7::PulseDetectionForm ZYNGen7::kPulseDetectionZyn21 = {true, true, true, true, true, false};
const ZYNGen7::PulseDetectionForm ZYNGen7::kPulseDetectionEvm = {false, false, false, false, false, true};

namespace {
constexpr unsigned int kPdGenerationRegister = 3;
constexpr unsigned int kPdControlRegister = 4;
// Bits of area 1 register 4.
constexpr unsigned int kPdLoadStrobe = 0, kPdMovingAverageReset = 1, kPdFilterCommit = 4, kPdBypass = 5,
                       kPdCoincidenceReset = 7, kPdCoincidenceDisable = 8;
// The channel field covers bits 2 and 3 and holds the channel number less one; the bypass field
// covers bits 14 to 17.
constexpr unsigned int kPdChannelField = 0xCu, kPdBypassField = 0xFu << 14;
// Area 1 registers.
constexpr unsigned int kPdFilterRow = 6, kPdFilterLoad = 7, kPdFilterWords = 8, kPdBypassValue = 21,
                       kPdEventCounters = 22, kPdCommonFifoDelay = 33;
constexpr unsigned int kPdFilterRows = 25;
// The register takes the delay plus 6, so the largest value written is 1017 + 6 = 1023.
constexpr unsigned int kPdMaxFifoDelay = 1017;

// The board's parallel-sample factor from its options, first match wins,
// with the moving-average limits it allows.
struct ParallelRow {
  const char* options[2];
  unsigned int factor;
  unsigned int min_samples, max_taps; // samples 0 or min..max_taps; delay up to max_taps - samples
  const char* samples_message;
};
constexpr ParallelRow kParallelRows[] = {
    {{"-1X", "-2X"}, 8, 8, 200, "The number of samples included in the moving average must be in [8, 200].\n"},
    {{"-2C", "-4C"}, 4, 4, 100, "The number of samples included in the moving average must be in [4, 100].\n"},
    {{"-2A", "-4A"}, 2, 4, 100, "The number of samples included in the moving average must be in [4, 100].\n"},
};

// Largest magnitude first, positive before negative, so PDAutoTrig stops at the highest level that
// still sees events.
constexpr int kAutoTrigLevels[] = {16384, -16384, 8192, -8192, 4096, -4096, 2048, -2048,
                                   1024,  -1024,  512,  -512,  256,  -256,  128,  -128};
constexpr int kAutoTrigHysteresis[] = {512, 256, 128};
constexpr unsigned int kAutoTrigSettleMs = 10;

// Splits a register word into its two 16-bit halves: 0x00030005 gives low 5 and high 3. Either
// pointer may be null when that half is not wanted.
void Split(unsigned int word, unsigned int* low, unsigned int* high) {
  if (low)
    *low = word & 0xFFFF;
  if (high)
    *high = word >> 16;
}
} // namespace

// Register value 0 means generation 1 and value 2 means generation 2. An answer of 0 covers the
// rest: no FWQN, a failed read, or another value.
int ZYNGen7::PDFirmwareGeneration() {
  if (HasFeature("FWQN") < 1)
    return 0;
  unsigned int value = 0;
  if (!m_user_logic2->ReadUserRegister(kPdGenerationRegister, &value))
    return 0;
  return value == 0 ? 1 : value == 2 ? 2 : 0;
}

// The same mapping as PDFirmwareGeneration, but with the status as the result and the generation
// through the pointer. The status must be checked before the generation is used.
int ZYNGen7::PDGetGeneration(unsigned int* generation) {
  if (generation == nullptr || HasFeature("FWQN") < 1)
    return 0;
  unsigned int value = 0;
  const int ok = m_user_logic2->ReadUserRegister(kPdGenerationRegister, &value);
  if (value != 0 && value != 2)
    return 0;
  *generation = value == 0 ? 1 : 2;
  return ok ? 1 : 0;
}

// Writes idle, active, idle to one bit and keeps the other bits of the register. A normal pulse
// runs 0, 1, 0 and an inverted one 1, 0, 1. For bit 1 inverted, the values are 2, 0, 2 under the
// keep mask 0xFFFFFFFD.
int ZYNGen7::PDPulse(UserLogicModule& area, unsigned int reg, unsigned int bit, bool inverted) {
  const unsigned int keep = ~(1u << bit);
  const unsigned int on = 1u << bit;
  const unsigned int first = inverted ? on : 0, second = inverted ? 0 : on;
  return area.WriteUserRegister(reg, keep, first, nullptr) && area.WriteUserRegister(reg, keep, second, nullptr) &&
                 area.WriteUserRegister(reg, keep, first, nullptr)
             ? 1
             : 0;
}

int ZYNGen7::PDPulse(unsigned int bit, bool inverted) {
  return PDPulse(*m_user_logic1, kPdControlRegister, bit, inverted);
}

// Prepares the data path from the barrel shifters through the packet generator to the stream
// settings, and stops at the first failure. The mask is stored before the first write, because
// other methods read it from m_channel_mask.
int ZYNGen7::PDSetupStreaming(unsigned char channel_mask) {
  m_channel_mask = channel_mask;
  // The form decides which channel count applies, and the barrel shifter is turned off on all of
  // those channels, whatever the mask says.
  const int n = PDForm().firmware_channels ? GetNofChannels() : GetNofProcessingChannels();
  for (int c = 1; c <= n; ++c)
    if (!m_barrel_shifter->EnableChannel(unsigned(c), false))
      return 0;
  if (!m_packet_gen->SetPacketHeaderEnabled(true) || !m_packet_gen->SetMuxChannelsStrictOrder(true) ||
      !m_packet_gen->SetTimeout(0.0f) || !m_packet_gen->ResetNondestructive())
    return 0;
  if (m_acquisition_pd->IsInitialized() && !m_acquisition_pd->GateDataValidGlobal(true))
    return 0;
  return SetStreamStatus(1) && SetStreamConfig(1, 0) && SetStreamConfig(2, 0) && SetStreamConfig(3, channel_mask)
             ? 1
             : 0;
}

int ZYNGen7::PDSetupLevelTrig(unsigned int channel, int level, int hysteresis, int arm_hysteresis_1,
                              int arm_hysteresis_2, unsigned int trigger_polarity, unsigned int reset_polarity) {
  // Compares the polarities as true or false, so any two nonzero values count as equal. It runs
  // before the first write, so a refused pair changes nothing.
  if (PDForm().polarity_check && (trigger_polarity != 0) == (reset_polarity != 0)) {
    Error("The trigger and reset polarities cannot be the same, i.e. rising/rising or falling/falling. The values "
          "should be each other's inverse, i.e. rising/falling or falling/rising.\n");
    return 0;
  }
  if (!m_acquisition_pd->SetTriggerEdge(channel, trigger_polarity) ||
      !m_acquisition_pd->SetResetEdge(channel, reset_polarity))
    return 0;
  if (!m_level_trig_pd1->SetupLevelTrig(channel, level, hysteresis, arm_hysteresis_1, arm_hysteresis_2,
                                        trigger_polarity, reset_polarity))
    return 0;
  // The second level-trigger module is optional even where the form has one. When it is there it
  // gets the same settings, so that both modules trigger alike; PDEnableLevelTrig and
  // PDLevelTrigReset follow the same rule.
  if (PDForm().second_level_trig && m_level_trig_pd2->IsInitialized())
    return m_level_trig_pd2->SetupLevelTrig(channel, level, hysteresis, arm_hysteresis_1, arm_hysteresis_2,
                                            trigger_polarity, reset_polarity);
  return 1;
}

int ZYNGen7::PDEnableLevelTrig(unsigned int enable) {
  if (!m_level_trig_pd1->Enable(enable))
    return 0;
  if (PDForm().second_level_trig && m_level_trig_pd2->IsInitialized())
    return m_level_trig_pd2->Enable(enable);
  return 1;
}

int ZYNGen7::PDGetLevelTrigStatus(unsigned int* status) { return m_level_trig_pd1->GetStatus(status); }

int ZYNGen7::PDLevelTrigReset() {
  if (!m_level_trig_pd1->ResetAll())
    return 0;
  if (PDForm().second_level_trig && m_level_trig_pd2->IsInitialized())
    return m_level_trig_pd2->ResetAll();
  return 1;
}

// The value is written before the bypass bit, so the bypass does not switch on with an old value
// behind it. If writing the value fails, the bit stays as it was.
int ZYNGen7::PDSetupMovingAverageBypass(unsigned int bypass, int value) {
  if (!m_user_logic1->WriteUserRegister(kPdBypassValue, 0, unsigned(value), nullptr) ||
      !m_user_logic1->WriteUserRegister(kPdControlRegister, ~(1u << kPdBypass), bypass != 0 ? 1u << kPdBypass : 0,
                                        nullptr))
    return 0;
  // Where the form asks for it, a pulse on the load strobe follows the two writes, and its result
  // becomes the result of the call.
  return PDForm().bypass_strobe ? PDPulse(kPdLoadStrobe, false) : 1;
}

// Selects the channel, strobes the selection in, then pulses the reset, which is active low. The
// order matters, as the reset bit itself names no channel. Channel 3 writes 2 << 2 = 8; the
// two-bit field is why the range ends at 4.
int ZYNGen7::PDMovingAverageResetChannel(unsigned int channel) {
  if (channel < 1 || channel > 4) {
    Error("Invalid channel number %d (valid range is 1-%d)\n", int(channel), 4);
    return 0;
  }
  return m_user_logic1->WriteUserRegister(kPdControlRegister, ~kPdChannelField, (channel - 1) << 2, nullptr) &&
                 PDPulse(kPdLoadStrobe, false) && PDPulse(kPdMovingAverageReset, true)
             ? 1
             : 0;
}

// Stops at the first channel that fails, so the channels after it are not reset.
int ZYNGen7::PDMovingAverageReset() {
  int result = 1;
  for (int c = 1; c <= GetNofChannels() && result; ++c)
    result = PDMovingAverageResetChannel(unsigned(c));
  return result;
}

// The register bit disables, so enabling clears it. Where the form has a coincidence bypass, its
// four bits follow the same sense: all clear when coincidence is on, all set when it is off.
int ZYNGen7::PDEnableTriggerCoincidence(unsigned int enable) {
  const unsigned int disable_bit = 1u << kPdCoincidenceDisable;
  if (!m_user_logic1->WriteUserRegister(kPdControlRegister, ~disable_bit, enable ? 0 : disable_bit, nullptr))
    return 0;
  if (!PDForm().coincidence_bypass)
    return 1;
  return m_user_logic1->WriteUserRegister(kPdControlRegister, ~kPdBypassField, enable ? 0 : kPdBypassField, nullptr);
}

int ZYNGen7::PDCoincidenceReset() { return PDPulse(kPdCoincidenceReset, true); }

int ZYNGen7::PDSetupCoincidenceFIFODelay(unsigned int delay) {
  if (delay > kPdMaxFifoDelay) {
    Error("The maximum Coincidence delay value is %i samples\n", int(kPdMaxFifoDelay));
    return 0;
  }
  // The register holds the delay with 6 added, so a delay of 0 is written as 6.
  return m_user_logic1->WriteUserRegister(kPdCommonFifoDelay, 0, delay + 6, nullptr);
}

// Checks the arguments first and writes only when they pass. The settings then go to the
// pretrigger, acquisition and level-trigger modules, and last of all the moving-average filter is
// computed and loaded. The ok flag carries the first failure past the remaining steps.
int ZYNGen7::PDSetupTiming(unsigned int channel, unsigned int pretrigger, unsigned int ma_samples,
                           unsigned int ma_delay, unsigned int record_length, unsigned int nof_records,
                           unsigned int variable_length) {
  const PulseDetectionForm& form = PDForm();
  const char* options = m_ee_main->GetBoardOptions();
  const ParallelRow* row = nullptr;
  // The factor is found by looking for substrings in the board options, so the order of the table
  // decides when more than one would match. Options that are null or match nothing end the call
  // with 0.
  for (const ParallelRow& r : kParallelRows)
    if (options != nullptr && (std::strstr(options, r.options[0]) || std::strstr(options, r.options[1]))) {
      row = &r;
      break;
    }
  if (row == nullptr)
    return 0;
  const unsigned int P = row->factor, S = ma_samples, D = ma_delay;
  const unsigned int n = unsigned(GetNofProcessingChannels());
  if (form.timing_bookkeeping && (channel == 0 || channel > n)) {
    Error("Invalid channel %u, valid range is [1,%u].", channel, n);
    return 0;
  }
  // Zero samples is allowed and means no moving average; the range applies to other values only.
  if (S != 0 && (S < row->min_samples || S > row->max_taps)) {
    Error("%s", row->samples_message);
    return 0;
  }
  // S is at most max_taps after the check above, so the unsigned subtraction cannot wrap. With a
  // factor of 8 and 50 samples the delay may go up to 150.
  if (D > row->max_taps - S) {
    if (P == 8)
      Error("The moving average delay must be in [0, 200 - #moving_average_samples].\n");
    else
      Error("The moving average delay must be in [0, 100 - #moving_average_samples].\n");
    return 0;
  }
  PDMovingAverageResetChannel(channel);

  bool ok = true;
  // With timing bookkeeping the pretrigger module is optional and skipped when absent; without it
  // the module is used in any case. The bookkeeping also keeps the value in m_pretrigger, the
  // host's own copy.
  if (!form.timing_bookkeeping || m_pretrig->IsInitialized()) {
    ok = m_pretrig->SetPreTrigger(channel, pretrigger) != 0;
    if (ok && form.timing_bookkeeping && channel - 1 < m_pretrigger.size())
      m_pretrigger[channel - 1] = pretrigger;
    ok = ok && m_pretrig->ResetGlobal();
  }
  ok = ok && m_acquisition_pd->SetRecordLength(channel, record_length) &&
       m_acquisition_pd->SetNumberOfRecords(channel, nof_records) &&
       m_level_trig_pd1->SetTrailingEdgeWindow(channel, record_length, variable_length);
  if (ok && form.second_level_trig && m_level_trig_pd2->IsInitialized())
    ok = m_level_trig_pd2->SetTrailingEdgeWindow(channel, record_length, variable_length) != 0;
  // Variable length and trigger combining are switched together from the one argument.
  ok = ok && m_acquisition_pd->SetVariableLength(channel, variable_length != 0) &&
       m_acquisition_pd->SetTriggerCombining(channel, variable_length != 0);
  // Selects the channel whose filter is loaded below and turns the bypass off with a value of 0,
  // since an active bypass would carry over from PDSetupMovingAverageBypass. The strobe makes the
  // selection take effect.
  ok = ok &&
       m_user_logic1->WriteUserRegister(kPdControlRegister, ~kPdChannelField, ((channel - 1) & 3) << 2, nullptr) &&
       m_user_logic1->WriteUserRegister(kPdBypassValue, 0, 0, nullptr) &&
       m_user_logic1->WriteUserRegister(kPdControlRegister, ~(1u << kPdBypass), 0, nullptr) &&
       PDPulse(kPdLoadStrobe, false);

  // A box-car of S samples delayed by D, unity gain at 2^17.
  std::vector<uint32_t> words(kPdFilterRows * P, 0);
  // With S = 8 and D = 4, words 4 to 11 get 0x20000 / 8 = 16384 and the others stay 0. The
  // division truncates, so ten samples get 13107 each and add up to 131070, just below 131072.
  if (S == 0)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "All filter coefficients set to zero.\n");
  else
    for (unsigned int i = D; i < D + S && i < words.size(); ++i)
      words[i] = 0x20000u / S;
  if (!ok)
    return 0;
  // Loading is switched on, then each of the 25 rows is written, given its row number and strobed
  // in. Words go in reverse within a row: with a factor of 8, word 0 goes to register 15 and word
  // 7 to register 8.
  ok = m_user_logic1->WriteUserRegister(kPdFilterLoad, 0, 1, nullptr) != 0;
  for (unsigned int k = 0; ok && k < kPdFilterRows; ++k) {
    for (unsigned int j = 0; ok && j < P; ++j)
      ok = m_user_logic1->WriteUserRegister(kPdFilterWords + P - 1 - j, 0, words[P * k + j], nullptr) != 0;
    ok = ok && m_user_logic1->WriteUserRegister(kPdFilterRow, 0, k, nullptr) && PDPulse(kPdLoadStrobe, false);
  }
  // Loading is switched off before the commit. The commit bit is then raised and lowered, each
  // time with a strobe so that the change is taken over.
  const unsigned int commit = 1u << kPdFilterCommit;
  ok = ok && m_user_logic1->WriteUserRegister(kPdFilterLoad, 0, 0, nullptr) &&
       m_user_logic1->WriteUserRegister(kPdControlRegister, ~commit, commit, nullptr) &&
       PDPulse(kPdLoadStrobe, false) && m_user_logic1->WriteUserRegister(kPdControlRegister, ~commit, 0, nullptr) &&
       PDPulse(kPdLoadStrobe, false);
  if (!ok)
    return 0;
  // The channel is marked ready only here, after every write has succeeded.
  if (form.timing_bookkeeping && channel - 1 < m_pd_timing_ready.size())
    m_pd_timing_ready[channel - 1] = 1;
  return 1;
}

// Tries 16 levels with 3 arm hysteresis values each and stops at the first pair that sees an
// event. A full search makes 48 tries of 10 ms, so it takes about half a second or more.
int ZYNGen7::PDAutoTrig(unsigned int channel, int* level, unsigned int* hysteresis) {
  ZYNGen7_LevelTrigPD& trig = *m_level_trig_pd1;
  bool ok = trig.Enable(0) && trig.ResetAll();
  // The call stands before ok, so the timing is set up even if the disable or reset failed; the
  // failure is still kept. No moving average is asked for, with one record of 1024 samples.
  ok = PDSetupTiming(channel, 0, 0, 0, 1024, 1, 0) && ok;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "FWQN auto trigger search initiated.\n");
  for (int L : kAutoTrigLevels)
    for (int H : kAutoTrigHysteresis) {
      unsigned int count = 0;
      // Each try disables and resets the module first, so that the count read afterwards belongs
      // to this pair alone. Once a step has failed, ok stays false and the later tries write
      // nothing.
      if (ok && trig.Enable(0) && trig.ResetAll() && trig.SetupLevelTrig(channel, L, 0, H, H, 1, 0) &&
          trig.Enable(1)) {
        zyn::clock().SleepMs(kAutoTrigSettleMs);
        ok = trig.GetEventCounters(channel, &count) != 0;
      } else {
        zyn::clock().SleepMs(kAutoTrigSettleMs);
        ok = false;
      }
      // Only the low 16 bits are tested, the half that PDGetEventCounters hands out as c1. On a
      // hit the module stays enabled with the level just found.
      if (ok && (count & 0xFFFF) != 0) {
        m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Detected trigger events at trigger level %d. Arm hysteresis: %d.\n",
                             L, H);
        if (level)
          *level = L;
        if (hysteresis)
          *hysteresis = unsigned(H);
        return 1;
      }
    }
  if (ok)
    ok = trig.Enable(0) && trig.ResetAll();
  // Finding nothing is not an error: the result is 1 if every step worked. A caller tells the
  // cases apart by the hysteresis, which is 0 here and at least 128 after a hit.
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "No trigger events detected.\n");
  if (level)
    *level = 0;
  if (hysteresis)
    *hysteresis = 0;
  return ok ? 1 : 0;
}

// Each register word holds two 16-bit counters, and any pointer may be null. The word is cleared
// before each read so that a value from the previous register cannot carry over. When a checked
// read fails, counters from the earlier reads have already been handed out.
int ZYNGen7::PDGetEventCounters(unsigned int* c1, unsigned int* c2, unsigned int* c3, unsigned int* c4,
                                unsigned int* c5, unsigned int* c6, unsigned int* c7, unsigned int* c8,
                                unsigned int* c9) {
  unsigned int word = 0;
  m_reg->Read(0x50140080, &word);
  Split(word, c7, c8);
  word = 0;
  m_reg->Read(0x50140084, &word);
  Split(word, c9, nullptr);
  word = 0;
  m_reg->Read(0x50040024, &word);
  Split(word, c5, c6);
  word = 0;
  if (!m_user_logic1->ReadUserRegister(kPdEventCounters, &word)) {
    Error("Failed to get UserLogic1PD event counters: 0x%x.\n", word);
    return 0;
  }
  Split(word, c3, c4);
  word = 0;
  if (!m_level_trig_pd1->GetEventCounters(1, &word)) {
    Error("Failed to get LevelTrigPD event counters: 0x%x.\n", word);
    return 0;
  }
  Split(word, c1, c2);
  return 1;
}
