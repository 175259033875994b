/*
 * Configures a four-core ADC over SPI, with each access passing through RegisterRW. Global
 * settings share register 1 and are changed by read-modify-write in UpdateConfigBits. Per-core
 * settings need the core number written to the core-select register first, and that selection
 * stays in force until the next write to it. A calibration upload is bracketed by
 * StartCalibrationUpload and FinishCalibrationUpload, and CheckBusy samples the cores' busy bits.
 * Sequences stop at the first failed transfer, leaving the earlier writes in effect.
 */
#include "HWModules/HWMod_EV10AQ190.h"

#include "ZYNClock.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

#include <initializer_list>

namespace {
constexpr unsigned kRegChipId = 0x00;
constexpr unsigned kRegConfig = 0x01;
constexpr unsigned kRegReset = 0x04;
constexpr unsigned kRegTestMode = 0x05;
constexpr unsigned kRegOutput = 0x06;
constexpr unsigned kRegCoreSelect = 0x0F;
constexpr unsigned kRegCalibrationControl = 0x10;
constexpr unsigned kRegCalibrationBusy = 0x11;
constexpr unsigned kRegImpedanceTrim = 0x13;
constexpr unsigned kRegOffset = 0x20;
constexpr unsigned kRegGain = 0x22;
constexpr unsigned kRegPhase = 0x24;

constexpr unsigned kConfigChannelMask = 0x000F;
constexpr unsigned kConfigFullBandwidth = 1u << 8;
constexpr unsigned kConfigTestPattern = 1u << 12;
constexpr unsigned kResetMs = 1;

// Register-1 code of each channel configuration.
constexpr unsigned kChannelConfigurationCodes[HWMod_EV10AQ190::kMaxChannelConfiguration + 1] = {0, 7, 4, 8, 9, 10, 11};
// Register-5 value written first for test-pattern kinds 1 to 4.
constexpr unsigned kTestPatternModes[] = {5, 0, 1, 3};

// Pairs an accepted ID with its log text; line is a format string that must take one unsigned
// value, the chip select.
struct KnownChip {
  unsigned id;
  const char* line;
};
constexpr KnownChip kKnownChips[] = {
    {0x0418, "Detected ADC at SPI address %02X: EV10AQ190\n"},
    {0x041C, "Detected ADC at SPI address %02X: EV10AQ190A\n"},
};
} // namespace

// Before C++17 a static constexpr member needs a definition like this if it is odr-used, for
// example bound to a reference; from C++17 on it is a permitted redeclaration.
constexpr unsigned HWMod_EV10AQ190::kNofCores;
constexpr unsigned HWMod_EV10AQ190::kMaxChannelConfiguration;

int HWMod_EV10AQ190::Init(unsigned chip_select) {
  m_chip_select = chip_select;
  return 1;
}

// Bit 7 set marks a write here, so writing 0x000F to register 0x06 sends 0x86, 0x00, 0x0F. A read
// needs just one transfer, with the value in its second and third bytes.
int HWMod_EV10AQ190::RegisterRW(unsigned address, unsigned value, bool read, unsigned* value_read) {
  const char tx[3] = {char((read ? 0x00 : 0x80) | (address & 0x7F)), char((value >> 8) & 0xFF), char(value & 0xFF)};
  char rx[3] = {};
  if (!m_spi->Send(m_chip_select, tx, 3, read ? 6 : 0, 0, 0, rx))
    return 0;
  if (value_read)
    *value_read = unsigned(static_cast<unsigned char>(rx[1])) << 8 | static_cast<unsigned char>(rx[2]);
  return 1;
}

int HWMod_EV10AQ190::Reset() {
  const int ok = Write(kRegReset, 1);
  // Waits even when the write failed; the result reports the write alone.
  zyn::clock().SleepMs(kResetMs);
  return ok;
}

int HWMod_EV10AQ190::Setup() {
  return Write(kRegConfig, 0x0000) && Write(kRegTestMode, 0x0005) && Write(kRegOutput, 0x000F) ? 1 : 0;
}

// A failed read does not return early: id is then still 0, and the unknown-ID error is logged with
// that value.
int HWMod_EV10AQ190::VerifyChipID() {
  unsigned id = 0;
  const bool read = Read(kRegChipId, &id) != 0;
  for (const KnownChip& chip : kKnownChips)
    if (read && id == chip.id) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, chip.line, m_chip_select);
      return 1;
    }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "Expected ADC at SPI address %02X, but target answered with unknown chip ID %08X\n",
                       m_chip_select, id);
  return 0;
}

int HWMod_EV10AQ190::TestWriteRead() {
  bool ok = true;
  // The two patterns are complements in their low five bits, 10101 and 01010, so each of those
  // bits is checked both as 0 and as 1.
  for (const unsigned pattern : {0x15u, 0x0Au}) {
    unsigned back = 0;
    ok = Write(kRegTestMode, pattern) && Read(kRegTestMode, &back) && back == pattern;
    if (!ok)
      break;
  }
  if (ok)
    ok = Write(kRegTestMode, 0) != 0;
  if (!ok)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "ADC at SPI address %02X failed register read/write test.\n",
                         m_chip_select);
  return ok ? 1 : 0;
}

// Register 1 holds the channel code, bandwidth bit and test-pattern bit together, so the old value
// is read and only the clear bits are dropped. With 0x1104 stored, clearing 0x000F and setting 8
// writes 0x1108.
int HWMod_EV10AQ190::UpdateConfigBits(unsigned clear, unsigned set) {
  unsigned old = 0;
  if (!Read(kRegConfig, &old))
    return 0;
  return Write(kRegConfig, (old & ~clear) | set);
}

int HWMod_EV10AQ190::SetChannelConfiguration(unsigned configuration) {
  if (configuration > kMaxChannelConfiguration) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unsupported ADC channel configuration.\n");
    return 0;
  }
  // The configuration number is an index, not the register code: configuration 2 writes code 4.
  return UpdateConfigBits(kConfigChannelMask, kChannelConfigurationCodes[configuration]);
}

int HWMod_EV10AQ190::EnableFullBandwidth(bool on) {
  return UpdateConfigBits(kConfigFullBandwidth, on ? kConfigFullBandwidth : 0);
}

// The mode is written before the enable bit, so the pattern is already chosen when it is switched
// on. Kinds run from 1 to 4; another kind is refused when switching on, but when switching off it
// merely skips the mode write.
int HWMod_EV10AQ190::EnableTestPattern(bool on, unsigned kind) {
  const bool known = kind >= 1 && kind <= sizeof kTestPatternModes / sizeof kTestPatternModes[0];
  if (!known && on)
    return 0;
  if (known && !Write(kRegTestMode, kTestPatternModes[kind - 1]))
    return 0;
  return UpdateConfigBits(kConfigTestPattern, on ? kConfigTestPattern : 0);
}

// The order matters: address reaches the core selected last, so the selection must precede the
// value.
int HWMod_EV10AQ190::WriteCoreRegister(unsigned core, unsigned address, unsigned value) {
  return Write(kRegCoreSelect, core) && Write(address, value) ? 1 : 0;
}

// Cores are numbered from 1 in the select register. The last core reached stays selected
// afterwards.
int HWMod_EV10AQ190::WriteEveryCore(unsigned address, unsigned value) {
  for (unsigned core = 1; core <= kNofCores; ++core)
    if (!WriteCoreRegister(core, address, value))
      return 0;
  return 1;
}

int HWMod_EV10AQ190::WriteADCGain(unsigned core, unsigned value) { return WriteCoreRegister(core, kRegGain, value); }

int HWMod_EV10AQ190::WriteADCOffset(unsigned core, unsigned value) {
  return WriteCoreRegister(core, kRegOffset, value);
}

int HWMod_EV10AQ190::WriteADCPhase(unsigned core, unsigned value) { return WriteCoreRegister(core, kRegPhase, value); }

int HWMod_EV10AQ190::SetImpedanceTrimRegister(unsigned value) {
  // Puts the core selection back to 0 once all cores have been written, which the gain, offset and
  // phase writes do not do.
  return WriteEveryCore(kRegImpedanceTrim, value) && Write(kRegCoreSelect, 0) ? 1 : 0;
}

int HWMod_EV10AQ190::StartCalibrationUpload(bool a, bool b, bool c) {
  // Each flag contributes its own bit, a 0x08, b 0x20 and c 0x80, so a and c together give 0x88.
  unsigned control = b ? (a ? 0x28 : 0x20) : (a ? 0x08 : 0x00);
  if (c)
    control += 0x80;
  return WriteEveryCore(kRegCalibrationControl, control);
}

int HWMod_EV10AQ190::FinishCalibrationUpload() { return WriteEveryCore(kRegCalibrationControl, 0); }

// Takes one sample per core without waiting; cores 1 and 3 busy give 0x5. On a failed transfer
// *bits keeps its old value, and a null pointer is accepted.
int HWMod_EV10AQ190::CheckBusy(unsigned* bits) {
  unsigned word = 0;
  for (unsigned core = 1; core <= kNofCores; ++core) {
    unsigned value = 0;
    if (!Write(kRegCoreSelect, core) || !Read(kRegCalibrationBusy, &value))
      return 0;
    word |= (value & 1u) << (core - 1);
  }
  if (bits)
    *bits = word;
  return 1;
}
