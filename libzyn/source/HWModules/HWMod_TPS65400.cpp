#include "HWModules/HWMod_TPS65400.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"

#include <cstring>

namespace {

constexpr unsigned char kProtect = 0x40;
constexpr unsigned char kUnprotect = 0x00;
constexpr unsigned char kOutputOn = 0x80;
constexpr unsigned char kOutputOff = 0x40;
constexpr unsigned char kDeviceIdLength = 7;
constexpr char kDeviceId[] = "LM26430";

} // namespace

constexpr int HWMod_TPS65400::kNofRegulators;
constexpr unsigned int HWMod_TPS65400::kStoreSettleMs;

bool HWMod_TPS65400::ValidateRegulator(unsigned int regulator, bool all_allowed) const {
  return regulator < unsigned(kNofRegulators) || (all_allowed && regulator == TPS65400_REGULATOR_ALL);
}

int HWMod_TPS65400::SetCoreControl(unsigned int regulator, Tps65400CoreControl control) {
  if (!ValidateRegulator(regulator, false))
    return 0;
  m_core_control[regulator] = control;
  return 1;
}

int HWMod_TPS65400::SetDesiredPrescaler(unsigned int regulator, int divisor) {
  if (!ValidateRegulator(regulator, false))
    return 0;
  for (int code = 0; code < 4; ++code)
    if (divisor == 1 << code) {
      m_prescaler[regulator] = code;
      return 1;
    }
  return 0;
}

int HWMod_TPS65400::SetDesiredRampRate(unsigned int regulator, Tps65400RampRate rate) {
  if (!ValidateRegulator(regulator, false))
    return 0;
  m_ramp_rate[regulator] = rate;
  return 1;
}

int HWMod_TPS65400::SetDesiredSlopeCompensation(unsigned int regulator, Tps65400SlopeCompensation compensation) {
  if (!ValidateRegulator(regulator, false))
    return 0;
  m_slope_compensation[regulator] = compensation;
  return 1;
}

int HWMod_TPS65400::SetDesiredCurrentSenseGain(unsigned int regulator, Tps65400CurrentSenseGain gain) {
  if (!ValidateRegulator(regulator, false))
    return 0;
  if (gain == TPS65400_GAIN_20AV && regulator >= 2) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetDesiredCurrentSenseGain", __LINE__,
                               "Current sense gain of 20A/V is not supported for cores 3 and 4 of TPS65400.\n");
    return 0;
  }
  if (gain == TPS65400_GAIN_1_25AV && regulator < 2) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetDesiredCurrentSenseGain", __LINE__,
                               "Current sense gain of 1.25A/V is not supported for cores 1 and 2 of TPS65400.\n");
    return 0;
  }
  m_current_sense_gain[regulator] = gain;
  return 1;
}

int HWMod_TPS65400::VerifyDeviceID() {
  unsigned char id[1 + kDeviceIdLength] = {};
  if (!BlockRead(IC_DEVICE_ID, id, int(sizeof(id))))
    return 0;
  if (id[0] != kDeviceIdLength) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unexpected return length from TPS65400 device ID test.\n");
    return 0;
  }
  if (std::memcmp(id + 1, kDeviceId, kDeviceIdLength) != 0) {
    char text[kDeviceIdLength + 1] = {};
    std::memcpy(text, id + 1, kDeviceIdLength);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown device ID from TPS65400: %s\n", text);
    return 0;
  }
  return 1;
}

int HWMod_TPS65400::WriteProtect(bool on) { return WriteByte(WRITE_PROTECT, on ? kProtect : kUnprotect); }

int HWMod_TPS65400::SoftEnable(unsigned int regulator, bool on) {
  return WriteByte(PAGE, static_cast<unsigned char>(regulator)) && WriteByte(OPERATION, on ? kOutputOn : kOutputOff)
             ? 1
             : 0;
}

template <size_t N>
int HWMod_TPS65400::CheckStatus(unsigned int regulator, PmBusCommand command, const StatusBit (&bits)[N]) {
  if (!ValidateRegulator(regulator, true))
    return 0;
  unsigned char status = 0;
  if (!WriteByte(PAGE, static_cast<unsigned char>(regulator)) || !ReadByte(command, status))
    return 0;
  for (const StatusBit& b : bits)
    if ((status >> b.bit) & 1)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING, b.message, int(regulator) + 1);
  return 1;
}

int HWMod_TPS65400::CheckStatusByte(unsigned int regulator) {
  static const StatusBit kBits[] = {
      {0, "Unknown fault bit set in TPS65400 status byte (reg %d).\n"},
      {1, "Invalid command code bit set in TPS65400 status byte (reg %d).\n"},
      {2, "Overtemperature fault bit set in TPS65400 status byte (reg %d).\n"},
      {4, "Overcurrent fault bit set in TPS65400 status byte (reg %d).\n"},
      {5, "Overvoltage fault bit set in TPS65400 status byte (reg %d).\n"},
      {6, "Regulator disabled bit set in TPS65400 status byte (reg %d).\n"}};
  return CheckStatus(regulator, STATUS_BYTE, kBits);
}

int HWMod_TPS65400::CheckStatusWord(unsigned int regulator) {
  static const StatusBit kBits[] = {
      {2, "POWER_GOOD deasserted in TPS65400 status word (reg %d).\n"},
      {4, "Manufacturer-specific fault bit set in TPS65400 status word (reg %d).\n"},
      {7, "Output voltage fault bit set in TPS65400 status word (reg %d).\n"}};
  return CheckStatus(regulator, STATUS_WORD, kBits);
}

int HWMod_TPS65400::CheckStatusVout(unsigned int regulator) {
  static const StatusBit kBits[] = {{4, "VOUT undervoltage fault bit set in TPS65400 VOUT status (reg %d).\n"},
                                    {7, "VOUT overvoltage fault bit set in TPS65400 VOUT status (reg %d).\n"}};
  return CheckStatus(regulator, STATUS_VOUT, kBits);
}

// A chip left unprotected would take any stray write into its defaults, so
// the protection comes back also when the step failed.
template <class Step> int HWMod_TPS65400::Unprotected(Step step) {
  const bool lifted = WriteProtect(false) != 0;
  const bool done = lifted && step();
  const bool restored = WriteProtect(true) != 0;
  return lifted && done && restored ? 1 : 0;
}

int HWMod_TPS65400::ChangeIfNeeded(PmBusCommand command, unsigned char value, unsigned char mask, bool& changed) {
  unsigned char current = 0;
  if (!ReadByte(command, current))
    return 0;
  if ((current & mask) == value)
    return 1;
  changed = true;
  const unsigned char wanted = static_cast<unsigned char>((current & ~mask) | value);
  if (!Unprotected([&] { return WriteByte(command, wanted) != 0; }))
    return 0;
  unsigned char readback = 0;
  return ReadByte(command, readback) && (readback & mask) == value ? 1 : 0;
}

int HWMod_TPS65400::ProgramDefaults() {
  bool changed = false;
  int result = 1;
  for (int r = 0; r < kNofRegulators && result; ++r) {
    if (m_core_control[r] == TPS65400_CORE_EXCLUDED)
      continue;
    // Cores 3 and 4 count their gain steps from 1.25 A/V down.
    const int gain = r < 2 ? m_current_sense_gain[r] : m_current_sense_gain[r] - 1;
    const struct {
      PmBusCommand command;
      unsigned char value, mask;
    } settings[] = {{MFR_SPECIFIC_DD, 0, 0xFF},
                    {MFR_SPECIFIC_DE, static_cast<unsigned char>(m_ramp_rate[r] & 0xFF), 0xFF},
                    {MFR_SPECIFIC_F0, static_cast<unsigned char>(m_slope_compensation[r]), 0xFF},
                    {MFR_SPECIFIC_F1, static_cast<unsigned char>(gain), 0xFF},
                    {MFR_SPECIFIC_D3, 1, 0xFF},
                    {MFR_SPECIFIC_D7, static_cast<unsigned char>(m_prescaler[r]), 0x03}};
    if (!WriteByte(PAGE, static_cast<unsigned char>(r))) {
      result = 0;
      break;
    }
    for (const auto& s : settings)
      if (!ChangeIfNeeded(s.command, s.value, s.mask, changed)) {
        result = 0;
        break;
      }
  }
  if (result && changed) {
    const int stored = Unprotected([&] { return Command(STORE_DEFAULT_ALL) != 0; });
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Wrote new defaults for TPS65400.\n");
    zyn::clock().SleepMs(kStoreSettleMs);
    return stored;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "TPS65400 default values did not need modification.\n");
  return result;
}

int HWMod_TPS65400::ClearFaults(unsigned int regulator) {
  if (!ValidateRegulator(regulator, true))
    return 0;
  return WriteByte(PAGE, static_cast<unsigned char>(regulator)) && Command(CLEAR_FAULTS) ? 1 : 0;
}
