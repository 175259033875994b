// EV12AS350 evaluation module: identity, the LMX2592 clock switch, the
// converter's gain and offset, bias, trigger output 0 and the converter's
// SPI and glitch commands.
#include "gen7/EV12AS350_EVM.h"

#include "GenericModules/GenMod_Result.h"
#include "ZYNTraceLogger.h"

#include <cstdint>
#include <cstring>

namespace {

// Carries out the device calls of the evaluation module on its hardware modules. A clock switch is
// the longest path: it selects the reference, sets up the synthesizer, resets the data clock,
// adjusts the trigger delays and only then starts the converter and calibrates its delays.
// SetGainAndOffset mixes the caller's values with the EEPROM calibration and remembers the
// caller's gain, which SetAdjustableBias later divides by. The sample rate must be set before a
// clock switch, because the trigger delays are worked out from it.
constexpr unsigned int kUnity = 1024;
constexpr unsigned int kCores = 4;
constexpr unsigned int kMaxDacCode = 4095;
// Trigger output 0 knows the first eight modes of the output-mode table.
constexpr unsigned int kOutputZeroModes = 8;
constexpr unsigned int kGlitchIp = 8, kConverterGlitchCommand = 112;
constexpr unsigned int kInterleavingIp = 2, kInterleavingCommand = 4104;

enum ClockSource { kIntRef = 0, kExtRef = 1 };

} // namespace

EV12AS350_EVM::EV12AS350_EVM(HWIF* transport) : ZYN21Common(transport) { m_pd_form = &kPulseDetectionEvm; }

// Stopping has to happen in this destructor: once its body has ended, virtual calls no longer
// reach this class's overrides.
EV12AS350_EVM::~EV12AS350_EVM() { StopEverythingBeforeItGoes(CloseDeadline()); }

// Asks the firmware on each call and keeps no copy. A failed read gives 0, so a loop over the
// channels then does nothing.
int EV12AS350_EVM::GetNofChannels() {
  unsigned int channels = 0;
  return m_general_io->GetFirmwareInfo(nullptr, &channels, nullptr, nullptr, nullptr, nullptr) ? int(channels) : 0;
}

int EV12AS350_EVM::HasFeature(char const* name) {
  // Of the base's flags the module has only these three.
  for (const char* known : {"FWMVR", "FWQN", "FWTXB"})
    if (name != nullptr && std::strcmp(name, known) == 0)
      return ZYNGen7::HasFeature(name);
  return -1;
}

int EV12AS350_EVM::EnableClockRefOut(unsigned int on) { return m_general_io->ClockReferenceOutputEnabled(on != 0); }

// Only hands the mode to the synthesizer object; its Setup is run by SetClockSource.
int EV12AS350_EVM::SetClockFrequencyMode(int mode) {
  m_pll_lmx2592->SetFrequency(mode);
  return 1;
}

// The reset must be accepted and also report that it finished. The trigger delays come afterwards,
// as they are tuned against the running data clock.
int EV12AS350_EVM::UpdateClocking() {
  bool done = false;
  if (!m_general_io->DataClockReset(&done) || !done)
    return 0;
  return zyn::ModuleSucceeded(m_data_trig->SetupTriggerIdelays(m_desired_sample_rate)) ? 1 : 0;
}

int EV12AS350_EVM::SetClockSource(int source) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Attempting to change clock source to: %d\n", source);
  if (source != kIntRef && source != kExtRef)
    return 0;
  int result = m_general_io->PLL2ReferenceSelect(source == kExtRef ? 1 : 0) ? 1 : 0;
  m_clock_source = source;
  // The chain stops at its first failure. The converter is started only once the synthesizer
  // delivers its clock, and its delays are calibrated last, on the final clock.
  result = result && m_pll_lmx2592->Setup() && UpdateClocking() && m_ev12as350->StartupADC() &&
           m_ev12as350->CalibrateDelays();
  // Without an initialized interleaving module the switch already counts as complete here.
  if (result && m_kqp->IsInitialized())
    result = ResetInterleavingIP(0) && SendIPCommand(kInterleavingIp, kInterleavingCommand, 0, 1, nullptr) &&
             SendIPCommand(kInterleavingIp, kInterleavingCommand, 1, 1, nullptr);
  result = result ? 1 : 0;
  Trace("SetClockSource(%d) -> %d\n", source, result);
  return result;
}

// No lock state is offered: the four lock fields become -1 and the result is -8 on each call, so a
// caller must look at the result first.
int EV12AS350_EVM::GetClockSystemStatus(ZYNClockSystemStatus& status) {
  status.pll1_lock_detect = status.pll2_lock_detect = -1;
  status.pll1_lock_lost_alarm = status.pll2_lock_lost_alarm = -1;
  return -8;
}

int EV12AS350_EVM::SendIPCommand(unsigned int ip, unsigned int command, unsigned int a, unsigned int b,
                                 unsigned int* out) {
  // The glitch number is shared by two targets: one command goes to the converter, the others to
  // the separate glitch module. Neither receives out, which therefore keeps the caller's value.
  if (ip != kGlitchIp)
    return m_kqp->SendIPCommand(ip, command, a, b, out);
  if (command == kConverterGlitchCommand)
    return m_ev12as350->AdGlitchCommand(command, a, b);
  return m_adglitch->AdGlitchCommand(command, a, b);
}

int EV12AS350_EVM::SpiSend(unsigned char address, char const* data, unsigned char length, unsigned int, unsigned int*) {
  if (length != 2 || data == nullptr || !m_ev12as350->IsInitialized())
    return 0;
  // Low byte first: 0x34, 0x12 gives 0x1234. The uint8_t casts stop a signed char such as 0x80
  // from filling the upper bits with ones.
  const unsigned int value = unsigned(uint8_t(data[0])) | unsigned(uint8_t(data[1])) << 8;
  return zyn::ModuleSucceeded(m_ev12as350->WriteSPI(address, value)) ? 1 : 0;
}

int EV12AS350_EVM::WriteRegister(unsigned int address, unsigned int mask, unsigned int data) {
  return m_reg->Write(address, mask, data);
}

int EV12AS350_EVM::ReadRegister(unsigned int address, unsigned int* out) { return m_reg->Read(address, out); }

// Zero records is answered like one.
int EV12AS350_EVM::GetMaxNofSamplesFromNofRecords(unsigned int nof_records, unsigned int* out) {
  if (nof_records > 1) {
    Error("EV12AS350_EVM supports maximum collectoin of one record at a time.\n");
    return 0;
  }
  if (out == nullptr) {
    Error("Invalid reference to memory.\n");
    return 0;
  }
  *out = kMaxSamplesPerRecord;
  return 1;
}

int EV12AS350_EVM::SetGainAndOffset(unsigned char code, int gain, int offset) {
  // The low seven bits are the core, counted from 1. Bit 7 asks for raw values: 0x82 writes core 2
  // without the EEPROM calibration and leaves the remembered user values alone, while 0x02 applies
  // and stores both.
  const unsigned int core = code & 0x7F;
  int result = 0;
  if (core < 1 || core > kCores) {
    Error("ADC core number %d is not valid (valid numbers are 1 to %d).\n", int(core), int(kCores));
  } else {
    // In 64 bits: a caller's gain times a calibration gain overflows 32.
    int64_t e = kUnity, c = 0;
    if (!(code & 0x80)) {
      e = m_ee_main->GetGain(int(core));
      // The calibration offset is scaled by the user gain, then negated. With an EEPROM offset of
      // 8 and a gain of 512 this is -4, and a caller's offset of 10 makes the value written -14.
      c = -int64_t(m_ee_main->GetOffset(int(core))) * gain / int64_t(kUnity);
      m_user_gain[core - 1] = gain;
      m_user_offset[core - 1] = offset;
    }
    const int64_t g = int64_t(gain) * e / int64_t(kUnity);
    const int64_t o = c - offset;
    // The test is on the combined gain, so calibration alone can raise the warning: a user gain of
    // 1024 with an EEPROM gain of 1030 gives 1030.
    if (g != int64_t(kUnity))
      Warning("Setting gain to non-default value. EV12AS350_EVM does not support standard gain_offset "
              "functionality.\n");
    if (o != 0)
      Warning("Setting offset to non-default value. EV12AS350_EVM does not support standard gain_offset "
              "functionality.\n");
    // Both setters run before either result is judged, so a refused gain does not keep the offset
    // from being written.
    const bool gain_set = m_gain_and_offset->SetGain(core, float(g) / float(kUnity)) != 0;
    const bool offset_set = m_gain_and_offset->SetOffset(core, int(o)) != 0;
    result = gain_set && offset_set ? 1 : 0;
  }
  Trace("SetGainAndOffset(%d, %d, %d) -> %d\n", int(code), gain, offset, result);
  return result;
}

// Bit 7 selects raw values as in SetGainAndOffset. Negative results of the shared report are
// folded into 0.
int EV12AS350_EVM::GetGainAndOffset(unsigned char code, int* gain, int* offset) {
  const int result = ReportGainAndOffset(code & 0x7F, (code & 0x80) != 0, gain, offset);
  return result < 0 ? 0 : result;
}

int EV12AS350_EVM::SetAdjustableBias(unsigned int channel, int code) {
  int result = 0;
  const unsigned int chip = BiasChip(channel);
  if (chip != 0 && channel <= m_bias_code.size()) {
    const float s = m_ee_main->GetBiasSlope(int(channel));
    const float z = float(m_ee_main->GetBiasZCode(int(channel)));
    const int u = m_user_gain[channel - 1];
    if (s == 0.0f || u == 0) {
      // The code would be divided by zero.
      Error("Bias code %d refused on channel %u: its bias slope or user gain is 0.\n", code, channel);
    } else {
      m_bias_code[channel - 1] = code;
      // The code is divided by slope and user gain, added to the zero code and turned into a
      // percentage of full scale. With z 2048, code 100, slope 0.5 and user gain 2048 it is 100 /
      // 0.5 / 2 = 100, so 2148 / 4095 or about 52.45 percent.
      const float percent = (z + float(code) / s / (float(u) / float(kUnity))) / float(kMaxDacCode) * 100.0f;
      result = SetDACPercentage(chip, m_ee_main->GetBiasDACOutput(int(channel)), percent);
    }
  }
  Trace("SetAdjustableBias(%d, %d) -> %d\n", int(channel), code, result);
  return result;
}

int EV12AS350_EVM::SetConfigurationTrig(unsigned int mode, unsigned int pulse_length, unsigned int invert) {
  int result = 0;
  if (ApplyTriggerOutputMode(0, mode, pulse_length, kOutputZeroModes)) {
    // Polarity is set before the output is enabled, so it does not start with the wrong level.
    // Mode 0 disables it.
    m_data_trig->InvertTrigout(0, invert != 0);
    result = m_data_trig->TrigoutEnable(0, mode != 0) ? 1 : 0;
  }
  Trace("SetConfigurationTrig(%d, %d, %u) -> %d\n", int(mode), int(pulse_length), invert, result);
  return result;
}

// The module's coincidence unit takes a 4-bit masking expression per channel.
int EV12AS350_EVM::PDSetupTriggerCoincidence(unsigned int channel, unsigned int window, unsigned int mask) {
  constexpr unsigned int kGeometry = 5, kMasks = 16, kWindows = 17, kLoadBit = 6;
  unsigned int geometry = 0;
  const bool read = m_user_logic1->ReadUserRegister(kGeometry, &geometry) != 0;
  const unsigned int g = geometry & 0xF;
  if (window > 0xFFFF) {
    Error("The coincidence window length exceeds 16 bits.\n");
    return 0;
  }
  if (window < 4) {
    Error("The coincidence window must be more than zero, at least four.\n");
    return 0;
  }
  if (g == 0) {
    Error("Read an invalid coincidence window granularity from the device (0).\n");
    return 0;
  }
  // The window is written in units of the granularity read from the device: with 4, a window of 20
  // is stored as 5 and 22 is refused.
  if (window % g != 0) {
    Error("The coincidence window length is not divisible by %d.\n", int(g));
    return 0;
  }
  if (mask > 15) {
    Error("The coincidence masking expression is limited to 4 bits.\n");
    return 0;
  }
  if (channel < 1 || channel > 4) {
    Error("Invalid channel.\n");
    return 0;
  }
  // Each channel owns four bits of one shared register. Channel 3 has shift 8, so mask 5 becomes
  // 0x500, and the write's second argument has the bits outside that nibble set; its window goes
  // to register 19.
  const unsigned int shift = 4 * (channel - 1);
  if (!read || !m_user_logic1->WriteUserRegister(kWindows - 1 + channel, 0, window / g, nullptr) ||
      !m_user_logic1->WriteUserRegister(kMasks, ~(0xFu << shift), mask << shift, nullptr))
    return 0;
  // The load bit is pulsed only after both registers hold their new values.
  return PDPulse(kLoadBit, false);
}
