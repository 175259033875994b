/*
 * Configures an ADC over SPI, calibrates it and reports its link, SYSREF and alarm state. Init and
 * SetSysrefLvpeclEnable only store settings, and Setup writes them to the chip, so they have to
 * come first. Setup and EnableJesdInterface follow one rule: the interface register 0x200 is set
 * to 1 only after foreground calibration has finished. Both calibration waits share
 * CalibrationDone, which polls with a limit. The SYSREF methods work on the sampling position in
 * 0x029 and the detector bits from 0x02C on.
 */
#include "HWModules/HWMod_ADC12DJ2700.h"

#include "HWModules/AdcSpiFrame.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"

#define ADC_ERROR(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, op, __LINE__, __VA_ARGS__)
#define ADC_INFO(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, op, __LINE__, __VA_ARGS__)

namespace {
// Draws a byte with the highest bit first and dots for zeros: 0x05 becomes ".....1.1". The array
// reference makes the compiler insist on room for eight characters and the terminator.
void Bits(unsigned value, char (&out)[9]) {
  for (int b = 0; b < 8; ++b)
    out[b] = (value >> (7 - b)) & 1 ? '1' : '.';
  out[8] = 0;
}
} // namespace

int HWMod_ADC12DJ2700::Init(unsigned chip_select, JESD_conf const& conf) {
  m_chip_select = chip_select;
  m_conf = conf;
  // This form carries no mode, so one from an earlier Init is dropped, not kept.
  m_jmode = JMode(0);
  return 1;
}

int HWMod_ADC12DJ2700::Init(unsigned chip_select, JESD_conf const& conf, JMode mode) {
  // Calls the two-argument Init through the interface, as a virtual call. It sets the mode to 0,
  // so the wanted mode has to be stored after it.
  HWMod_ADC& base = *this;
  base.Init(chip_select, conf);
  m_jmode = mode;
  return 1;
}

// Takes effect with the next Setup, which writes it to 0x02A.
int HWMod_ADC12DJ2700::SetSysrefLvpeclEnable(bool on) {
  m_sysref_lvpecl_enable = on;
  return 1;
}

int HWMod_ADC12DJ2700::RegisterRW(unsigned address, unsigned value, bool read, unsigned* value_read) {
  return zyn::adc::RegisterRW(m_spi, m_chip_select, address, value, read, value_read);
}

int HWMod_ADC12DJ2700::Reset() {
  if (!Write(0x000, 0x80))
    return 0;
  // Gives the chip time to settle before the next access.
  zyn::clock().SleepMs(zyn::kAdcResetSettleMs);
  return 1;
}

int HWMod_ADC12DJ2700::Setup(TestPattern pattern) {
  HWMod_ADC& slots = *this;
  if (!slots.Reset())
    return 0;
  // The register holds K less one, in one byte: K = 32 is written as 31.
  const unsigned k_minus_1 = (m_conf.K - 1) & 0xFF;
  // Order matters. The interface (0x200) and calibration (0x061) are switched off before the
  // settings change, and calibration is enabled again last. 0x029 is written twice so that bit 5
  // is set before bit 6. This also sets the sampling position to 0, so SetSysrefSamplingPosition
  // has to come after Setup.
  const struct {
    unsigned address, value;
  } writes[] = {
      {0x200, 0},
      {0x02A, m_sysref_lvpecl_enable ? 0x02u : 0x00u},
      {0x029, 0x20},
      {0x029, 0x60},
      {0x061, 0},
      {0x201, unsigned(m_jmode)},
      {0x205, unsigned(pattern) & 0x0F},
      {0x202, k_minus_1},
      {0x204, 0x03},
      {0x206, 0x12},
      {0x061, 1},
  };
  for (const auto& w : writes)
    if (!Write(w.address, w.value))
      return 0;
  // The interface stays off when calibration fails or times out.
  if (!WaitForForegroundCalibration())
    return 0;
  return Write(0x200, 1);
}

int HWMod_ADC12DJ2700::ResetAlarm() { return Write(0x261, 0xFF); }

// Returns true when the outcome is known, with result 1 for finished and 0 for a failed read.
// False means the polls ran out, and result is then unchanged. This lets each caller log a timeout
// in its own words.
bool HWMod_ADC12DJ2700::CalibrationDone(int& result) {
  for (unsigned poll = 0; poll < zyn::kAdcCalibrationPolls; ++poll) {
    // Sleeps before each read, the first included, so the longest wait is the number of polls
    // times the interval, plus the transfers.
    zyn::clock().SleepMs(zyn::kAdcCalibrationPollMs);
    unsigned value = 0;
    if (!Read(0x06A, &value)) {
      result = 0;
      return true;
    }
    if (value & 1) {
      result = 1;
      return true;
    }
  }
  return false;
}

int HWMod_ADC12DJ2700::WaitForForegroundCalibration() {
  int result = 0;
  if (CalibrationDone(result))
    return result;
  ADC_ERROR("WaitForForegroundCalibration", "ADC12DJ2700 Timed out waiting for foreground calibration to complete.\n");
  return 0;
}

int HWMod_ADC12DJ2700::TriggerAdcRecalibration() {
  // Writing 0 first makes the 1 a fresh trigger, even if the register still holds 1 from an
  // earlier run.
  if (!Write(0x06C, 0) || !Write(0x06C, 1))
    return 0;
  return WaitForForegroundCalibration();
}

int HWMod_ADC12DJ2700::EnableJesdInterface(bool on) {
  // Switches off in the reverse order of switching on: first the interface, then calibration.
  if (!on)
    return Write(0x200, 0) && Write(0x061, 0) ? 1 : 0;
  if (!Write(0x061, 1))
    return 0;
  int result = 0;
  if (!CalibrationDone(result)) {
    ADC_ERROR("EnableJesdInterface", "ADC12DJ2700 Timed out waiting for foreground calibration\n");
    return 0;
  }
  // A result of 0 here means that a status read failed, not a timeout.
  return result && Write(0x200, 1) ? 1 : 0;
}

// The channel is ignored: the pattern register is written once for the whole chip.
int HWMod_ADC12DJ2700::EnableTestPattern(unsigned, unsigned pattern) {
  // The pattern is the four low bits of its register.
  if (pattern > 0x0F) {
    ADC_ERROR("EnableTestPattern", "ADC12DJ2700 invalid test pattern %u, maximum is %u.\n", pattern, 15u);
    return 0;
  }
  unsigned value = 0;
  if (!Read(0x200, &value))
    return 0;
  // The interface has to be off, so callers use EnableJesdInterface(false) before this and switch
  // it on again afterwards.
  if (value != 0) {
    ADC_ERROR("EnableTestPattern", "Test pattern can only be enabled while JESD_EN is set to 0.\n");
    return 0;
  }
  return Write(0x205, pattern);
}

int HWMod_ADC12DJ2700::SetFullScaleRange(unsigned core, unsigned code) {
  if (core > 1) {
    ADC_ERROR("SetFullScaleRange", "ADC12DJ2700 invalid adc core %u\n", core);
    return 0;
  }
  if (code > 0xFFFF) {
    ADC_ERROR("SetFullScaleRange", "ADC12DJ2700 invalid full-scale code %u, maximum is %u.\n", code, 0xFFFFu);
    return 0;
  }
  // Each core has a register pair with the high byte at the upper address: 0x031 and 0x030 for
  // core 0, 0x033 and 0x032 for core 1. Code 0xA123 is sent as 0xA1, then 0x23.
  const unsigned high = core == 0 ? 0x031 : 0x033;
  return Write(high, (code >> 8) & 0xFF) && Write(high - 1, code & 0xFF) ? 1 : 0;
}

int HWMod_ADC12DJ2700::SetSysrefSamplingPosition(unsigned position, bool enable) {
  // A wider position would select another one, or reach the enable bit.
  if (position > 0x0F) {
    ADC_ERROR("SetSysrefSamplingPosition", "ADC12DJ2700 invalid SYSREF sampling position %u, maximum is %u.\n",
              position, 15u);
    return 0;
  }
  unsigned old = 0;
  if (!Read(0x029, &old))
    return 0;
  // Keeps the top three bits, two of which Setup has set, and replaces the rest. With 0x60 in the
  // register, position 5 and enable give 0x75.
  return Write(0x029, (old & 0xE0) | (position & 0x0F) | (enable ? 0x10 : 0));
}

int HWMod_ADC12DJ2700::ClearSysrefReceived() {
  unsigned value = 0;
  if (!Read(0x208, &value))
    return 0;
  // Writes the register back with bit 3 set, the bit that CheckSysrefReceived tests.
  return Write(0x208, value | 0x08);
}

int HWMod_ADC12DJ2700::CheckSysrefReceived() {
  unsigned value = 0;
  int ok = Read(0x208, &value);
  // Bit 3 of 0x208 is the one LogJesdStatus reports as ALIGNED.
  if (value & 0x08)
    return ok;
  ADC_ERROR("CheckSysrefReceived", "ADC (SPI address %d): no SYSREF received.\n", int(m_chip_select));
  return 0;
}

// The parameters are ignored and nothing is stored through them: this chip has a row of detector
// bits instead of two codes, and they go to the log.
int HWMod_ADC12DJ2700::ReadSysrefSetupAndHold(unsigned*, unsigned*) {
  unsigned r2c = 0, r2d = 0, r2e = 0;
  if (!Read(0x02C, &r2c) || !Read(0x02D, &r2d) || !Read(0x02E, &r2e))
    return 0;
  char a[9], b[9], c[9];
  // Highest register first, so the log line reads as one 24-bit number, with bit 0 at the far
  // right.
  Bits(r2e, a);
  Bits(r2d, b);
  Bits(r2c, c);
  ADC_INFO("ReadSysrefSetupAndHold", "ADC (SPI address %d): SYSREF detector: %s %s %s\n", int(m_chip_select), a, b, c);
  return 1;
}

// Compares the chosen sampling position with the detector bits, where a set bit marks a position
// with a possible timing error. Findings are logged as warnings and do not change the result; 0
// means a failed read.
int HWMod_ADC12DJ2700::CheckSysrefSetupAndHold() {
  unsigned low = 0, high = 0, position = 0;
  if (!Read(0x02C, &low) || !Read(0x02D, &high) || !Read(0x029, &position))
    return 0;
  // Bit n stands for position n. With position 5, a detector value of 0x0020 warns of an error at
  // the position itself, and 0x0040 warns that the next one is close.
  const unsigned detector = (high << 8) | low;
  const unsigned p = position & 0x0F;
  const int cs = int(m_chip_select);
  auto warn = [&](const char* text) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_WARNING, "CheckSysrefSetupAndHold", __LINE__, text, cs);
  };
  if (detector & (1u << p))
    warn("ADC (SPI address %d): The selected sysref sampling position has a possible setup/hold error.\n");
  if (detector & (1u << (p + 1)))
    warn("ADC (SPI address %d): The selected sysref sampling position is close to a possible setup/hold error.\n");
  // Position 0 has no lower neighbour; without the first test the shift count would wrap to a huge
  // value, which is undefined.
  if (p >= 1 && (detector & (1u << (p - 1))))
    warn("ADC (SPI address %d): The selected sysref sampling position is close to a possible setup/hold error.\n");
  return 1;
}

int HWMod_ADC12DJ2700::ReadSysrefCounter(unsigned*) {
  ADC_ERROR("ReadSysrefCounter", "ReadSysref_counter not available.\n");
  return 1;
}

// The interface demands this and the two delay setters below. Here they log an error and return 0
// without any register access, so callers see that no delay was set.
int HWMod_ADC12DJ2700::SetClockFineDelay(unsigned, unsigned) {
  ADC_ERROR("SetClockFineDelay", "ADC12DJ2700 SetClockFineDelay not implemented\n");
  return 0;
}

int HWMod_ADC12DJ2700::SetClockSuperFineDelay(unsigned, unsigned) {
  ADC_ERROR("SetClockSuperFineDelay", "ADC12DJ2700 SetClockSuperFineDelay not implemented\n");
  return 0;
}

int HWMod_ADC12DJ2700::SetClockDelayps(unsigned, float) {
  ADC_ERROR("SetClockDelayps", "ADC12DJ2700 SetClockDelayps not implemented\n");
  return 0;
}

int HWMod_ADC12DJ2700::VerifyClockDetect() {
  unsigned value = 0;
  if (!Read(0x261, &value))
    return 0;
  // An alarm bit, so the sense is reversed: set means trouble.
  if (!(value & 0x10))
    return 1;
  ADC_ERROR("VerifyClockDetect", "ADC at SPI address %02X signals no input clock detected alarm code: %02x.\n",
            m_chip_select, value);
  return 0;
}

int HWMod_ADC12DJ2700::VerifyChipID() {
  unsigned r4 = 0, r5 = 0, r6 = 0;
  // A failed transfer gets its own message, so that it is not mistaken for a wrong chip.
  if (!Read(4, &r4) || !Read(5, &r5) || !Read(6, &r6)) {
    ADC_ERROR("VerifyChipID", "SPI transaction failed (SPI address %02X).\n", m_chip_select);
    return 0;
  }
  if (r4 == 0x20 && r5 == 0) {
    if (r6 == 0x0A) {
      ADC_INFO("VerifyChipID", "Detected ADC12DJ2700 at SPI address %02X\n", m_chip_select);
      return 1;
    }
    ADC_ERROR("VerifyChipID", "Detected ADC12DJxx00 with unknown version SPI address %02X.\n", m_chip_select);
    return 0;
  }
  // Register 5 is printed before 4, which puts the high byte of the ID first.
  ADC_ERROR("VerifyChipID",
            "Expected ADC at SPI address %02X, but target answered with unknown chip ID: %02X %02X %02X\n",
            m_chip_select, r5, r4, r6);
  return 0;
}

int HWMod_ADC12DJ2700::TestWriteRead() {
  unsigned first = 0, back = 0;
  // Flips only the lowest bit of what is there, so the test works with any starting value and can
  // undo its change.
  bool ok = Read(0x160, &first) && Write(0x160, first ^ 1) && Read(0x160, &back);
  const bool matched = ok && back == (first ^ 1);
  // Restores the old value even when the comparison failed. A failed restore counts as a failed
  // test.
  const bool restored = ok && Write(0x160, first);
  if (matched && restored)
    return 1;
  ADC_ERROR("TestWriteRead", "ADC (SPI address %d): failed register read/write test.\n", int(m_chip_select));
  return 0;
}

int HWMod_ADC12DJ2700::LogJesdStatus() {
  unsigned enable = 0, status = 0;
  // Both registers are read before anything is logged, so a failed read leaves no partial report.
  if (!Read(0x200, &enable) || !Read(0x208, &status)) {
    ADC_ERROR("LogJesdStatus", "Failed to read JESD_STATUS register.\n");
    return 0;
  }
  const int cs = int(m_chip_select);
  ADC_INFO("LogJesdStatus", "ADC (SPI address %d): JESD_EN = %d\n", cs, int(enable & 1));
  // Each field is shifted down and masked to one bit: a status of 0x44 logs LINK_UP = 1 and
  // PLL_LOCKED = 1, the others 0.
  ADC_INFO("LogJesdStatus", "ADC (SPI address %d): LINK_UP = %d\n", cs, int((status >> 6) & 1));
  ADC_INFO("LogJesdStatus", "ADC (SPI address %d): SYNC_STATUS = %d\n", cs, int((status >> 5) & 1));
  ADC_INFO("LogJesdStatus", "ADC (SPI address %d): REALIGNED = %d\n", cs, int((status >> 4) & 1));
  ADC_INFO("LogJesdStatus", "ADC (SPI address %d): ALIGNED = %d\n", cs, int((status >> 3) & 1));
  ADC_INFO("LogJesdStatus", "ADC (SPI address %d): PLL_LOCKED = %d\n", cs, int((status >> 2) & 1));
  return 1;
}

// Reads and logs without clearing anything; ResetAlarm writes to the same register.
int HWMod_ADC12DJ2700::LogAlarmStatus() {
  unsigned value = 0;
  if (!Read(0x261, &value)) {
    ADC_ERROR("LogAlarmStatus", "Failed to read ALM_STATUS register.\n");
    return 0;
  }
  const int cs = int(m_chip_select);
  ADC_INFO("LogAlarmStatus", "ADC (SPI address %d): PLL_ALM = %d\n", cs, int((value >> 4) & 1));
  ADC_INFO("LogAlarmStatus", "ADC (SPI address %d): LINK_ALM = %d\n", cs, int((value >> 3) & 1));
  ADC_INFO("LogAlarmStatus", "ADC (SPI address %d): REALIGNED_ALM = %d\n", cs, int((value >> 2) & 1));
  ADC_INFO("LogAlarmStatus", "ADC (SPI address %d): NCO_ALM = %d\n", cs, int((value >> 1) & 1));
  ADC_INFO("LogAlarmStatus", "ADC (SPI address %d): CLK_ALM = %d\n", cs, int(value & 1));
  return 1;
}
