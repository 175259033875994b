/*
 * Drives a multi-output DAC over SPI with three-byte frames: an address byte, then a 16-bit value
 * with the high byte first. Init stores the chip select and unlocks register access, and Setup
 * then reads the resolution that the code and voltage methods shift and scale by. Percentages and
 * volts pass through SetFraction to SetCode, which left-aligns the code in the data register,
 * while GetCode and GetDACVoltage undo those steps from a register read. Failures come back as 0,
 * success as 1.
 */
#include "HWModules/HWMod_DACx0508.h"

#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

#include <cmath>

namespace {
constexpr unsigned kRegisterId = 1;
constexpr unsigned kRegisterConfig = 4;
constexpr unsigned kRegisterReset = 5;
constexpr unsigned kRegisterStatus = 7;
constexpr unsigned kRegisterData = 8;
constexpr double kFullScaleV = 2.5;
} // namespace

int HWMod_DACx0508::Init(unsigned chip_select) {
  m_chip_select = chip_select;
  m_initialized = true;
  return 1;
}

// Reading takes two transfers: the first sends the register number with bit 7 set, the second
// clocks out three zero bytes and captures the answer. The value sits in the last two received
// bytes, so 0x12 and 0x34 give 0x1234, and *value is untouched on failure.
int HWMod_DACx0508::ReadRegister(unsigned reg, unsigned* value) {
  if (!value || !m_initialized)
    return 0;
  char tx[3] = {char(0x80 | (reg & 0x0F)), 0, 0};
  if (!m_spi->Send(m_chip_select, tx, 3, 0, 1, 0, nullptr))
    return 0;
  char zeros[3] = {}, rx[3] = {};
  if (!m_spi->Send(m_chip_select, zeros, 3, 7, 1, 0, rx))
    return 0;
  *value = unsigned(static_cast<unsigned char>(rx[1])) * 256u + static_cast<unsigned char>(rx[2]);
  return 1;
}

// Bit 7 stays clear to mark a write, and only the low four bits of reg are used. A value above
// 0xFFFF is refused because the frame has room for just two value bytes.
int HWMod_DACx0508::WriteRegister(unsigned reg, unsigned value) {
  if (value > 0xFFFF || !m_initialized)
    return 0;
  char tx[3] = {char(reg & 0x0F), char(value >> 8), char(value & 0xFF)};
  return m_spi->Send(m_chip_select, tx, 3, 0, 1, 0, nullptr) ? 1 : 0;
}

int HWMod_DACx0508::Reset() {
  // The second write is skipped if the first fails. Neither changes m_resolution, so a resolution
  // found by Setup survives a reset.
  return WriteRegister(kRegisterReset, 0x000A) && WriteRegister(kRegisterReset, 0x0000) ? 1 : 0;
}

int HWMod_DACx0508::GetStatus(bool* flag) {
  unsigned value = 0;
  if (!flag || !ReadRegister(kRegisterStatus, &value))
    return 0;
  if (value & 1)
    *flag = true;
  return 1;
}

int HWMod_DACx0508::GetLimits(double& maximum, double& minimum) {
  // This is the nominal full scale; the highest code lies one step below it, at 12 bits 2.5 * 4095
  // / 4096, about 2.4994 V.
  maximum = kFullScaleV;
  minimum = 0.0;
  return 1;
}

int HWMod_DACx0508::VerifyChipID() {
  unsigned id = 0;
  if (!m_initialized || !ReadRegister(kRegisterId, &id))
    return 0;
  // Requires bits 11 to 8 to be 8, bits 6 to 2 to be 5, bit 7 set and bit 15 clear, as in 0x0894.
  // Bits 14 to 12 are left out because Setup decodes them as the resolution, so 0x2894 passes as
  // well.
  const bool ok = ((id >> 8) & 0x0F) == 8 && ((id >> 2) & 0x1F) == 5 && (id & 0x80) && !(id & 0x8000);
  if (ok) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Detected DAC #%u at SPI address %02X\n", m_dac_number, m_chip_select);
    return 1;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "VerifyChipID", __LINE__,
                             "Expected DAC #%u at SPI address %02X, but target answered with unknown chip ID %08x\n",
                             m_dac_number, m_chip_select, id);
  return 0;
}

// Writes the configuration, then takes the resolution from bits 14 to 12 of the ID: 0x1894 gives
// field 1 and so 14 bits. A failed write or read follows case 0, which stores 16 bits but still
// returns 0; an unknown field keeps the previous resolution.
int HWMod_DACx0508::Setup() {
  unsigned id = 0;
  const bool ok = WriteRegister(kRegisterConfig, 0x01FF) && ReadRegister(kRegisterId, &id);
  switch (ok ? (id >> 12) & 7 : 0) {
  case 0:
    m_resolution = 16;
    break;
  case 1:
    m_resolution = 14;
    break;
  case 2:
    m_resolution = 12;
    break;
  default:
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Setup", __LINE__,
                               "Unknown value read from device ID resolution field.\n");
    return 0;
  }
  return ok ? 1 : 0;
}

int HWMod_DACx0508::SetCode(unsigned output, unsigned code) {
  // Without this check output 8 would address register 16, which the four-bit mask in
  // WriteRegister turns into register 0.
  if (output > 7) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetCode", __LINE__, "Invalid output %u.\n", output);
    return 0;
  }
  // At 12 bits the maximum is 4095. Until Setup has run, m_resolution is 0 and the only code
  // accepted is 0.
  const unsigned maximum = (1u << m_resolution) - 1;
  if (code > maximum) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetCode", __LINE__, "Invalid output code %u, maximum is %u.\n",
                               code, maximum);
    return 0;
  }
  // The register holds the code left-aligned: at 12 bits 0xABC is shifted by 4 and written as
  // 0xABC0.
  return WriteRegister(kRegisterData + output, code << (16 - m_resolution));
}

// Takes the code already aligned to 16 bits and does not use m_resolution, so it works after Init
// alone.
int HWMod_DACx0508::SetCode16b(unsigned output, unsigned code) {
  if (output > 7) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetCode16b", __LINE__, "Invalid output %u.\n", output);
    return 0;
  }
  if (code > 0xFFFF) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetCode16b", __LINE__,
                               "Invalid output code %u, maximum is %u.\n", code, 65535u);
    return 0;
  }
  return WriteRegister(kRegisterData + output, code);
}

int HWMod_DACx0508::GetCode16b(unsigned output, unsigned& code) {
  if (output > 7) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetCode16b", __LINE__, "Invalid output %u.\n", output);
    return 0;
  }
  return ReadRegister(kRegisterData + output, &code);
}

int HWMod_DACx0508::GetCode(unsigned output, unsigned& code) {
  if (output > 7) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetCode", __LINE__, "Invalid output %u.\n", output);
    return 0;
  }
  unsigned value = 0;
  if (!ReadRegister(kRegisterData + output, &value))
    return 0;
  // Reverses the alignment of SetCode: 0xABC0 read at 12 bits becomes 0xABC.
  code = value >> (16 - m_resolution);
  return 1;
}

// Scales by 2^resolution and truncates, so 0.5 at 12 bits gives 2048. A negative fraction smaller
// than one step truncates to zero and passes as code 0. The cap at 65536 keeps the conversion to
// unsigned in range while staying above the maximum of each resolution. The text in what is a
// format string and must take exactly one double, the value shown.
int HWMod_DACx0508::SetFraction(unsigned output, double fraction, const char* operation, const char* what,
                                double shown) {
  const double code = std::trunc(double(1u << m_resolution) * fraction);
  if (!std::isfinite(code) || code < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, operation, __LINE__, what, shown);
    return 0;
  }
  // Above 2^resolution (100 % or 2.5 V exactly) SetCode gives its own refusal.
  return SetCode(output, code > 65536.0 ? 65536u : unsigned(code));
}

int HWMod_DACx0508::SetPercentage(unsigned output, double percent) {
  return SetFraction(output, percent / 100, "SetPercentage", "Invalid output percentage %f.\n", percent);
}

int HWMod_DACx0508::SetDACVoltage(unsigned output, double volts) {
  // NaN compares false here and goes on to SetFraction, whose isfinite test refuses it.
  if (volts > kFullScaleV) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetDACVoltage", __LINE__, "Maximum output voltage is 2.5 V.\n");
    return 0;
  }
  return SetFraction(output, volts / kFullScaleV, "SetDACVoltage", "Invalid output voltage %f V.\n", volts);
}

int HWMod_DACx0508::GetDACVoltage(unsigned output, double& volts) {
  unsigned code = 0;
  if (!GetCode(output, code))
    return 0;
  // Divides by 2^resolution to match SetFraction, so code 2048 at 12 bits reads as 1.25 V.
  volts = code * kFullScaleV / double(1u << m_resolution);
  return 1;
}

int HWMod_DACx0508::GetNofBits(unsigned& bits) {
  // Zero is the initial value and means that Setup has not stored a resolution yet.
  if (m_resolution == 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetNofBits", __LINE__,
                               "DAC bit width value has not been initialized (internal error).\n");
    return 0;
  }
  bits = m_resolution;
  return 1;
}
