/*
 * Controls a two-output DAC through write-only three-byte SPI frames. Init has to run first, since
 * it sets the resolution and full scale the conversions depend on. A voltage becomes a percentage,
 * then a right-aligned code, and finally a left-aligned 16-bit code that SetCode16b sends and
 * remembers. The getters walk the same path backwards from the remembered code, so they report
 * what was last sent successfully and not what the chip holds.
 */
#include "HWModules/HWMod_DACxx6x.h"

#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

#include <cmath>

int HWMod_DACxx6x::Send(unsigned char b0, unsigned char b1, unsigned char b2) {
  char tx[3] = {char(b0), char(b1), char(b2)};
  return m_spi->Send(m_chip_select, tx, 3, 0, 1, 0, nullptr) ? 1 : 0;
}

// Sends the reference choice first and the gain only if that succeeded. Gain modes other than 1
// and 2 return 0, although the reference has been sent and the fields are already stored by then.
int HWMod_DACxx6x::Init(unsigned chip_select, unsigned resolution, unsigned internal_reference, unsigned gain_mode,
                        double reference_voltage) {
  // The code paths shift by 16 - resolution.
  if (resolution < 1 || resolution > 16)
    return 0;
  m_chip_select = chip_select;
  m_resolution = resolution;
  const int reference_ok = Send(0x3F, 0x00, internal_reference ? 0x01 : 0x00);
  // With the internal reference the reference_voltage argument is ignored.
  m_full_scale = internal_reference ? 2.5 : reference_voltage;
  if (gain_mode == 1)
    return reference_ok ? Send(0x02, 0x00, 0x03) : 0;
  if (gain_mode == 2) {
    const int gain_ok = reference_ok ? Send(0x02, 0x00, 0x00) : 0;
    // Gain mode 2 doubles the range, so the internal reference gives a full scale of 5 V.
    m_full_scale *= 2;
    return gain_ok;
  }
  return 0;
}

int HWMod_DACxx6x::SetCode16b(unsigned outputs, unsigned code) {
  // Indexed by the output mask: 1 and 2 select a single output, 3 selects both through address 7.
  // Entry 0 is filler, as the range check refuses mask 0.
  static const unsigned char address[] = {0, 0, 1, 7};
  if (outputs < 1 || outputs > 3)
    return 0;
  // Sent as 16 bits: a wider code would put another value on the output
  // than the one remembered.
  if (code > 0xFFFF) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetCode16b", __LINE__,
                               "Invalid output code %u, maximum is %u.\n", code, 65535u);
    return 0;
  }
  if (!Send(0x18 | address[outputs], (code >> 8) & 0xFF, code & 0xFF))
    return 0;
  // Updated only after a successful send, so a failed one leaves the earlier codes in place. Mask
  // 3 updates both.
  if (outputs & 1)
    m_code_a = code;
  if (outputs & 2)
    m_code_b = code;
  return 1;
}

int HWMod_DACxx6x::SetCode(unsigned outputs, unsigned code) {
  // At 12 bits a code of 5000 becomes 4095 and is sent as 0xFFF0.
  if (code > Maximum())
    code = Maximum();
  return SetCode16b(outputs, code << (16 - m_resolution));
}

int HWMod_DACxx6x::GetCode16b(unsigned output, unsigned& code) {
  if (output == 1)
    code = m_code_a;
  else if (output == 2)
    code = m_code_b;
  else
    return 0;
  return 1;
}

int HWMod_DACxx6x::GetCode(unsigned output, unsigned& code) {
  unsigned left = 0;
  if (!GetCode16b(output, left))
    return 0;
  code = left >> (16 - m_resolution);
  return 1;
}

// Rounds to the nearest code: 50 % at 12 bits is 2047.5, plus 0.5 gives 2048. Percentages above
// 100 end at the maximum code.
int HWMod_DACxx6x::SetPercentage(unsigned outputs, double percent) {
  // Compared in double: a negative or NaN value has no unsigned code, and a
  // large one clamps like a large code.
  const double code = std::trunc(double(Maximum()) * percent / 100 + 0.5);
  // The sign of percent is tested itself because rounding hides small negatives: -0.01 % at 12
  // bits would come out as code 0.
  if (!std::isfinite(percent) || !std::isfinite(code) || percent < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetPercentage", __LINE__, "Invalid output percentage %f.\n",
                               percent);
    return 0;
  }
  return SetCode(outputs, code > double(Maximum()) ? Maximum() : unsigned(code));
}

int HWMod_DACxx6x::GetPercentage(unsigned output, double& percent) {
  unsigned code = 0;
  if (!GetCode(output, code))
    return 0;
  // Scaled by the maximum code and not by 2^resolution, so the highest code reads as exactly 100
  // %.
  percent = code * 100.0 / Maximum();
  return 1;
}

// With a 5 V full scale, 1.25 V is 25 %, which SetPercentage turns into code 1024 at 12 bits.
// Voltages above full scale are clamped there, not refused.
int HWMod_DACxx6x::SetDACVoltage(unsigned outputs, double volts) {
  // No full scale (an external reference of 0 V) leaves nothing to divide by.
  const double percent = m_full_scale > 0 ? volts * 100 / m_full_scale : NAN;
  if (!std::isfinite(volts) || volts < 0 || !std::isfinite(percent)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetDACVoltage", __LINE__, "Invalid output voltage %f V.\n",
                               volts);
    return 0;
  }
  return SetPercentage(outputs, percent);
}

int HWMod_DACxx6x::GetDACVoltage(unsigned output, double& volts) {
  double percent = 0;
  if (!GetPercentage(output, percent))
    return 0;
  // Returns the voltage of the rounded code: after setting 1.25 V of 5 V at 12 bits it gives about
  // 1.2503 V.
  volts = m_full_scale * percent / 100;
  return 1;
}

int HWMod_DACxx6x::GetLimits(double& maximum, double& minimum) {
  maximum = m_full_scale;
  minimum = 0.0;
  return 1;
}
