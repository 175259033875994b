/*
 * Programs a clock generator over SPI. PLLReg turns one register access into a three-byte frame,
 * and the bring-up steps are register sequences built on it. Init comes first, because it stores
 * the chip select that goes into each frame. The chip buffers written settings until
 * UpdateRegisters transfers them, so a sequence that changes settings ends with that call. Once
 * the dividers are in place, Calibrate restarts the VCO calibration, and VerifyVCOCal and
 * VerifyLock then poll one shared status register for the outcome.
 */
#include "HWModules/HWMod_AD9517.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

namespace {

constexpr unsigned int kRegChipId = 0x003;
constexpr unsigned int kRegCalibrate = 0x018;
constexpr unsigned int kRegStatus = 0x01F;
constexpr unsigned int kRegUpdate = 0x232;
constexpr unsigned int kStatusLock = 1u << 0;
constexpr unsigned int kStatusVcoCalDone = 1u << 6;

struct ChipId {
  unsigned int id;
  const char* line;
};
// Each line is a complete message, newline included; VerifyChipID passes it as an argument to
// "%s", not as the format.
constexpr ChipId kChipIds[] = {{0x11, "PLL detected: AD9517-0\n"},
                               {0x51, "PLL detected: AD9517-1\n"},
                               {0x91, "PLL detected: AD9517-2\n"},
                               {0x53, "PLL detected: AD9517-3\n"},
                               {0xD3, "PLL detected: AD9517-4\n"}};

// Output dividers: channel pairs share one divider; the first pair of each
// kind also has a phase register, written 0.
struct DividerRegs {
  // A phase of 0 can mean "none" because SetChannelDivider never has to write a divider phase at
  // address 0.
  unsigned int code, bypass, phase; // phase 0: none
  // Whole register values, not bit masks: the bypass register is overwritten without being read
  // first.
  unsigned int bypass_on, bypass_off;
};
// Indexed by channel / 2, so channels 4 and 5 both use the third row, code register 0x199.
constexpr DividerRegs kDividers[4] = {{0x190, 0x191, 0x192, 0x80, 0x00},
                                      {0x196, 0x197, 0x198, 0x80, 0x00},
                                      {0x199, 0x19C, 0, 0x30, 0x20},
                                      {0x19E, 0x1A1, 0, 0x30, 0x20}};

// Indexed by channel. The first four and the last four registers encode power-down differently;
// PowerDownChannel picks the value to match.
constexpr unsigned int kPowerDownRegs[8] = {0x0F0, 0x0F1, 0x0F4, 0x0F5, 0x140, 0x141, 0x142, 0x143};

} // namespace

// Sends a 16-bit instruction, high byte first, then the data byte. Writing 1 to 0x232 sends 02 32
// 01; reading 0x01F sends 80 1F 00 and takes the answer from the third received byte. Values are
// cut to eight bits here, so callers need not mask them.
int HWMod_AD9517::PLLReg(unsigned int address, unsigned int value, bool read, unsigned int* read_value) {
  const char tx[3] = {char((read ? 0x80 : 0) | ((address >> 8) & 0x0F)), char(address & 0xFF), char(value & 0xFF)};
  char rx[3] = {};
  // On failure read_value is left alone, so callers preset their variable and test the result
  // before relying on it.
  if (!m_spi->Send(m_chip_select, tx, 3, read ? 4 : 0, 0, 0, rx))
    return 0;
  if (read_value)
    *read_value = static_cast<unsigned char>(rx[2]);
  return 1;
}

int HWMod_AD9517::Init(unsigned int chip_select, bool long_instruction) {
  m_chip_select = chip_select;
  m_long_instruction = long_instruction;
  return 1;
}

// The first write sets bits 5 and 2 along with 4 and 3, the second clears 5 and 2 again. Each
// value written here reads the same from either end, so the bit order in force on the bus does not
// matter.
int HWMod_AD9517::Reset() {
  if (!PLLReg(0x000, 0x3C, false, nullptr) || !PLLReg(0x000, 0x18, false, nullptr))
    return 0;
  return m_long_instruction ? PLLReg(0x000, 0x99, false, nullptr) : 1;
}

int HWMod_AD9517::UpdateRegisters() { return PLLReg(kRegUpdate, 1, false, nullptr); }

int HWMod_AD9517::VerifyChipID() {
  unsigned int id = 0;
  // After a failed read id is still 0, which matches no table entry, so the failure ends in the
  // unknown-ID error and returns 0.
  const int result = PLLReg(kRegChipId, 0, true, &id);
  for (const ChipId& known : kChipIds)
    if (known.id == id) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "%s", known.line);
      return result;
    }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "VerifyChipID", __LINE__, "PLL returned unknown chip ID: 0x%02X\n",
                             id);
  return 0;
}

int HWMod_AD9517::Setup(unsigned int output_mask, bool alternative) {
  const bool written = PLLReg(0x017, 0x02, false, nullptr) && PLLReg(0x010, 0x7C, false, nullptr) &&
                       PLLReg(0x01B, 0xE0, false, nullptr) &&
                       PLLReg(0x01C, alternative ? 0x02 : 0x01, false, nullptr);
  // Outputs follow the mask even when the PLL writes failed.
  for (unsigned int i = 0; i < 8; ++i)
    PowerDownChannel(i, ((output_mask >> i) & 1) == 0);
  // One transfer at the end covers both the PLL settings and the output power-down writes above.
  return written && UpdateRegisters() ? 1 : 0;
}

int HWMod_AD9517::SetDividers(unsigned int r, unsigned int a, unsigned int b, unsigned int prescaler,
                              unsigned int vco_divider) {
  unsigned int code = 0;
  // The register takes a code, not the ratio: 8 becomes 4, 32 becomes 6. Other ratios are refused
  // before anything is written.
  switch (prescaler) {
  case 2: code = 2; break;
  case 4: code = 3; break;
  case 8: code = 4; break;
  case 16: code = 5; break;
  case 32: code = 6; break;
  default: return 0;
  }
  if (vco_divider > 6)
    return 0;
  // r and b are split into low and high bytes: r = 300 goes out as 0x2C and 0x01. The VCO divider
  // is stored less two, so 6 is written as 4.
  const unsigned int writes[][2] = {{0x011, r & 0xFF}, {0x012, (r >> 8) & 0xFF}, {0x013, a},
                                    {0x014, b & 0xFF}, {0x015, (b >> 8) & 0xFF}, {0x016, code},
                                    {0x1E0, vco_divider - 2}, {0x1E1, 0x02}};
  // A failed write returns before UpdateRegisters, so the part already written is not transferred
  // by this call.
  for (const auto& w : writes)
    if (!PLLReg(w[0], w[1], false, nullptr))
      return 0;
  return UpdateRegisters();
}

// Calibration starts on the change from 0 to 1, so each value needs its own transfer; with a
// single update at the end the chip would not see the 0. The sleep runs whatever the writes
// returned.
int HWMod_AD9517::Calibrate() {
  const int result = PLLReg(kRegCalibrate, 0, false, nullptr) && UpdateRegisters() &&
                     PLLReg(kRegCalibrate, 1, false, nullptr) && UpdateRegisters();
  zyn::clock().SleepMs(zyn::kAd9517CalibrationMs);
  return result;
}

int HWMod_AD9517::WaitStatus(unsigned int bit, bool wait) {
  const unsigned int reads = wait ? zyn::kAd9517StatusPolls : 1;
  for (unsigned int i = 0; i < reads; ++i) {
    // Sleeps between reads, not before the first, so a bit that is already set costs no delay. A
    // failed read uses up one poll and the loop goes on.
    if (i != 0)
      zyn::clock().SleepMs(zyn::kAd9517StatusPollMs);
    unsigned int status = 0;
    const int ok = PLLReg(kRegStatus, 0, true, &status);
    if (ok && (status & bit))
      return 1;
    if (!ok && i + 1 == reads)
      return 0;
  }
  return 0;
}

int HWMod_AD9517::VerifyVCOCal(bool wait) {
  if (WaitStatus(kStatusVcoCalDone, wait))
    return 1;
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "VerifyVCOCal", __LINE__,
                             "PLL did not succeed in VCO calibration.\n");
  return 0;
}

int HWMod_AD9517::VerifyLock(bool wait) {
  if (WaitStatus(kStatusLock, wait)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "PLL signaled lock detect.\n");
    return 1;
  }
  m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "VerifyLock", __LINE__, "PLL is not locked.\n");
  return 0;
}

// The divider belongs to a pair of channels, so setting channel 2 also changes channel 3. Divider
// 0 asks for bypass.
int HWMod_AD9517::SetChannelDivider(unsigned int channel, unsigned int divider) {
  if (channel > 7 || divider > 32)
    return 0;
  const bool bypass = divider == 0;
  // Signed: divider 1 codes as 0xFF; with bypass the chip ignores the code.
  const int d = int(divider);
  // High and low nibble hold the two parts of the period, each less one. Divider 5 splits into 3
  // and 2 and gives 0x21; divider 4 splits into 2 and 2 and gives 0x11.
  const unsigned int code = unsigned((d + 1) / 2 - 1) * 16u + unsigned(d / 2 - 1);
  const DividerRegs& regs = kDividers[channel / 2];
  if (!PLLReg(regs.code, code, false, nullptr) ||
      !PLLReg(regs.bypass, bypass ? regs.bypass_on : regs.bypass_off, false, nullptr) ||
      (regs.phase != 0 && !PLLReg(regs.phase, 0, false, nullptr)))
    return 0;
  return UpdateRegisters();
}

// Writes without a transfer, so that Setup can change eight channels and update once. Other
// callers follow it with UpdateRegisters.
int HWMod_AD9517::PowerDownChannel(unsigned int channel, bool down) {
  if (channel > 7)
    return 0;
  const unsigned int value = channel < 4 ? (down ? 0x0A : 0x08) : (down ? 1 : 0);
  return PLLReg(kPowerDownRegs[channel], value, false, nullptr);
}
