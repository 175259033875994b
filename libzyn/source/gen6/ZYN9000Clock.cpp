// ZYN9000 clock: the AD9520 program and its calibration, the PLL dividers,
// the clock source, the data-capture delay lines and the input delays.
#include "gen56/Gen5Log.h"
#include "gen56/ProcessorCommand.h"
#include "gen6/ZYN9000.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct PllWrite {
  uint16_t reg;
  uint8_t value;
};
// Written from top to bottom by SetPllDefaults. The last entry is the same write as PllUpdate,
// which makes the chip take over the registers before it.
constexpr PllWrite kPllProgram[] = {
    {0x000, 0x81}, {0x232, 0x01}, {0x004, 0x00}, {0x005, 0x00}, {0x006, 0x00}, {0x010, 0x7C}, {0x011, 0x01},
    {0x012, 0x00}, {0x013, 0x00}, {0x014, 0x05}, {0x015, 0x00}, {0x016, 0x04}, {0x017, 0xA8}, {0x018, 0x01},
    {0x019, 0x00}, {0x01A, 0x00}, {0x01B, 0x0B}, {0x01C, 0x01}, {0x01D, 0x00}, {0x01E, 0x02}, {0x020, 0x00},
    {0x0F0, 0x65}, {0x0F1, 0x64}, {0x0F2, 0x64}, {0x0F3, 0x64}, {0x0F4, 0x64}, {0x0F5, 0x64}, {0x0F6, 0x65},
    {0x0F7, 0x65}, {0x0F8, 0x65}, {0x0F9, 0x65}, {0x0FA, 0x65}, {0x0FB, 0x65}, {0x0FC, 0x00}, {0x0FD, 0x00},
    {0x0FE, 0x00}, {0x190, 0x11}, {0x191, 0x00}, {0x192, 0x00}, {0x193, 0x11}, {0x194, 0x01}, {0x195, 0x00},
    {0x196, 0x00}, {0x197, 0x80}, {0x198, 0x04}, {0x199, 0x00}, {0x19A, 0x00}, {0x19B, 0x04}, {0x19C, 0x00},
    {0x1E0, 0x06}, {0x1E1, 0x22}, {0x230, 0x00}, {0x231, 0x00}, {0xA00, 0x00}, {0xA01, 0x00}, {0xA02, 0x00},
    {0xA03, 0x02}, {0xA04, 0x00}, {0xA05, 0x04}, {0xA06, 0x0E}, {0xA07, 0x00}, {0xA08, 0x10}, {0xA09, 0x0E},
    {0xA0A, 0x00}, {0xA0B, 0xF0}, {0xA0C, 0x0B}, {0xA0D, 0x01}, {0xA0E, 0x90}, {0xA0F, 0x01}, {0xA10, 0x01},
    {0xA11, 0xE0}, {0xA12, 0x01}, {0xA13, 0x02}, {0xA14, 0x30}, {0xA15, 0x80}, {0xA16, 0xFF}, {0xB00, 0x00},
    {0xB01, 0x00}, {0xB02, 0x00}, {0xB03, 0x00}, {0x232, 0x01},
};

constexpr unsigned kFormFactorMtca = 3;
constexpr unsigned kCalibrationAttempts = 3;
constexpr unsigned kDonePolls = 150;
constexpr unsigned kDelayLineCommand = 154;
// Maps the first four words of a delay entry, in their stored order, to the line numbers of the
// command.
constexpr unsigned kDelayLines[4] = {6, 2, 1, 0};
constexpr unsigned kDelayLineDefault = 0x1FFC;
constexpr unsigned kDelayLineMask = 0x3FFC;
// Five 16-bit words: four line values, then the key that SetDelayLineValues searches by.
constexpr unsigned kDelayEntryBytes = 10;
constexpr unsigned kMaxBlockBytes = 16384;
constexpr char kDelayTag[] = "ZYN9000 ";
char kMapRevision[] = "0001";

constexpr char const* kTapRegisters[4] = {"LVDS_TAP_0_O_ADDR", "LVDS_TAP_1_O_ADDR", "LVDS_TAP_2_O_ADDR",
                                          "LVDS_TAP_3_O_ADDR"};
constexpr char const* kControlRegisters[4] = {"LVDS_CONTROL_0_O_ADDR", "LVDS_CONTROL_1_O_ADDR",
                                              "LVDS_CONTROL_2_O_ADDR", "LVDS_CONTROL_3_O_ADDR"};
constexpr char const* kEdgeRegisters[4] = {"LVDS_EDGES_0_ADDR", "LVDS_EDGES_1_ADDR", "LVDS_EDGES_2_ADDR",
                                           "LVDS_EDGES_3_ADDR"};
// One row per bus and one column per lane. Values must stay below 32, because
// WriteTAPRegisterDelay keeps five bits.
constexpr uint8_t kInputDelays[4][14] = {
    {5, 5, 5, 4, 5, 6, 4, 6, 6, 7, 7, 6, 7, 6},
    {25, 25, 25, 25, 25, 25, 25, 26, 26, 26, 26, 25, 24, 24},
    {16, 16, 17, 18, 21, 18, 20, 18, 20, 19, 20, 20, 19, 18},
    {14, 14, 13, 14, 14, 15, 14, 15, 14, 14, 14, 14, 12, 12},
};
// Polarity words of the boards with and without adjustable bias.
constexpr unsigned kPolarity[2][4] = {{1063, 14880, 10361, 321}, {15320, 1503, 6022, 16062}};

} // namespace

// Mask 0xFF replaces the whole register; calls with a smaller mask change the masked bits, and
// mask 0 just reads.
int ZYN9000::PllWriteFull(unsigned reg, unsigned value) { return PllReg(reg, uint8_t(value), 0xFF); }
// Register writes wait in the chip's buffer until this one, so it must follow each group of
// changes that is to take effect.
int ZYN9000::PllUpdate() { return PllWriteFull(0x232, 1); }

int ZYN9000::SetPllDefaults() {
  // The tap word 7330 has the same three fields as in SetPll: 7 << 10, 5 << 5 and 2. Bit 31 is
  // pulsed after the value has been written. The return value covers these register steps; the
  // table is written even when they fail.
  const int result = WriteNamed("EXT_TRIG_TAP_O_ADDR", 0, 7330) && PulseBit("EXT_TRIG_TAP_O_ADDR", 31) &&
                     PulseBit("MB_CSR_O_ADDR", 25);
  for (const auto& w : kPllProgram)
    PllWriteFull(w.reg, w.value);
  return result ? 1 : 0;
}

int ZYN9000::CalibratePll() {
  for (unsigned attempt = 0; attempt < kCalibrationAttempts; ++attempt) {
    // Calibration starts when bit 0 goes from 0 to 1, and each of the two states needs its own
    // update to reach the chip.
    PllReg(0x018, 0, 1);
    PllUpdate();
    PllReg(0x018, 1, 1);
    PllUpdate();
    // Up to 150 polls per attempt, with a pause before each, and then the start edge is given
    // again, for three attempts in all.
    for (unsigned poll = 0; poll < kDonePolls; ++poll) {
      Pause(2);
      if (unsigned(ReadNamed("DB_CSR_I_ADDR")) & 4u) {
        // A failed data catcher is logged but does not change the result, which speaks for the PLL
        // alone.
        if (!ResetDataCatcher())
          G56_LOG(kLogError, "Failed to reset data catcher during pll calibration.\n");
        return 1;
      }
    }
  }
  G56_LOG(kLogError, "CalibratePll Failed! Wait for PLL calibration to finish timed out!\n");
  // Mask 0 leaves the register unchanged; its status bits are logged to show which reference or
  // lock was absent.
  const unsigned status = unsigned(PllReg(0x01F, 0, 0));
  G56_LOG(kLogInfo, "  VCO cal: %d\n", int(status >> 6 & 1));
  G56_LOG(kLogInfo, "  VCO > freq threshold: %d\n", int(status >> 3 & 1));
  G56_LOG(kLogInfo, "  REF1/REFIN_p > freq threshold: %d\n", int(status >> 2 & 1));
  G56_LOG(kLogInfo, "  REF2/REFIN_n > freq threshold: %d\n", int(status >> 1 & 1));
  G56_LOG(kLogInfo, "  Lock detect: %d\n", int(status & 1));
  return 0;
}

int ZYN9000::SetPll(int n, int r, int, int) {
  if (r == 0) {
    G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    return 0;
  }
  // In 64 bits: n x 10 overflows an int for large n. A quotient of 0 (r
  // above 10 n) or below gives no finite tap.
  const int64_t q = int64_t(n) * 10 / r;
  if (q <= 0) {
    G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    return 0;
  }
  // Example with n = 100 and r = 1: q is 1000 and d is 1.6, so the rounded fields are 5, 3 and 2
  // and the tap is 5218.
  const double d = 12800.0 / (double(q) * 8.0);
  const unsigned tap = (unsigned(3 * d + 0.5) << 10) | (unsigned(2 * d + 0.5) << 5) | unsigned(d + 0.5);
  if (!WriteNamed("EXT_TRIG_TAP_O_ADDR", 0, tap) || !PulseBit("EXT_TRIG_TAP_O_ADDR", 31) ||
      !PulseBit("MB_CSR_O_ADDR", 25)) {
    if (r > 16383)
      G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    return 0;
  }
  // A negative r can get this far, because a negative n with it gives a positive quotient. The
  // upper limit is what 14 bits hold.
  if (r > 16383 || r < 0) {
    G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    return 0;
  }
  // Splits n into b * p + a with the smallest p that keeps b within 13 bits: p is 8 up to n =
  // 65535, 16 up to 131071 and 32 up to 262143. For n = 100003, p is 16, b is 6250 and a is 3.
  unsigned p = 8, b = 0, code = 4;
  if (n <= 65535) {
    // From n = 24 on, b is at least 3.
    if (n <= 23) {
      G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
      return 0;
    }
    b = unsigned(n) / 8;
  } else {
    p = 16;
    code = 5;
    b = unsigned(n) / 16;
    if (b > 8191) {
      p = 32;
      code = 6;
      b /= 2;
      if (b > 8191) {
        G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
        return 0;
      }
    }
  }
  const unsigned a = unsigned(n) - b * p;
  if (a > 63) {
    G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    return 0;
  }
  // r and b are each spread over two registers, low byte first.
  PllWriteFull(0x011, unsigned(r) & 0xFF);
  PllWriteFull(0x012, unsigned(r) >> 8);
  PllWriteFull(0x013, a & 0x3F);
  PllWriteFull(0x014, b & 0xFF);
  PllWriteFull(0x015, b >> 8);
  // Mask 7 changes the prescaler bits and keeps the rest of the register. The new dividers take
  // effect with the first PllUpdate inside CalibratePll.
  PllReg(0x016, uint8_t(code), 7);
  return CalibratePll();
}

// Source 2 is set up with registers alone and bit 20 cleared; the others also need a command to
// the board and bit 20 set. Sources 4 and 5 are refused unless the form factor is MTCA, and
// unknown sources are refused before a register is touched.
int ZYN9000::SetClockSource(int source) {
  if (source == 4 || source == 5) {
    if (m_form_factor != kFormFactorMtca) {
      G56_LOG(kLogError, "Tried selecting TCLKA/B as clock reference on non-MTCA digitizer.\n");
      G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
      return 0;
    }
  } else if (source == 2) {
    m_clock_source = 2;
    PllWriteFull(0x1E1, 1);
    PllUpdate();
    Pause(10);
    if (ClearBit("MB_CSR_O_ADDR", 20) && PulseBit("MB_CSR_O_ADDR", 25))
      return 1;
    G56_LOG(kLogError, "Failed to set clock source to %d.\n", source);
    return 0;
  } else if (source != 0 && source != 1 && source != 3) {
    G56_LOG(kLogError, "Failed to set clock source to %d.\n", source);
    return 0;
  }
  // Sources 3 and 4 share the select value 2, and source 5 takes 3.
  const unsigned select = source == 0 ? 0 : source == 1 ? 1 : source == 3 ? 2 : source == 4 ? 2 : 3;
  PllWriteFull(0x1E1, 2);
  PllUpdate();
  Pause(10);
  ProcessorCommandPacket packet =
      zyn::gen5::ArgumentPacket(zyn::gen5::kWordArgumentLength, PCC_SET_CLOCK_SOURCE, select);
  const bool sent = ExchangeUnlocked(packet);
  // The exchange must have worked and the board must answer with a nonzero status; until then
  // m_clock_source keeps its old value.
  if (sent && m_last_status != 0) {
    m_clock_source = unsigned(source);
    Pause(10);
    if (SetBit("MB_CSR_O_ADDR", 20))
      return 1;
    G56_LOG(kLogError, "Failed to set clock source to %d.\n", source);
    return 0;
  }
  Pause(10);
  G56_LOG(kLogError, "Failed to set clock source to %d.\n", source);
  return 0;
}

// Differs from PllDisableADCClk in bit 0 of the same register; SetPllDefaults writes the disabling
// value 0x65.
int ZYN9000::PllEnableADCClk() {
  PllWriteFull(0x0F6, 0x64);
  PllUpdate();
  return 1;
}

int ZYN9000::PllDisableADCClk() {
  PllWriteFull(0x0F6, 0x65);
  PllUpdate();
  return 1;
}

// The same bit is cleared by ConfigureDeviceDefault, so the output is off after a successful Open.
int ZYN9000::EnableClockRefOut(unsigned int on) {
  return on != 0 ? SetBit("MB_CSR_O_ADDR", 28) : ClearBit("MB_CSR_O_ADDR", 28);
}

int ZYN9000::SetInternalTriggerFrequency(unsigned int hz) {
  const uint64_t eightfold = uint64_t(hz) * 8;
  // No period for 0 Hz, nor for a rate whose eightfold the divider cannot take.
  if (hz == 0 || eightfold > 0xFFFFFFFFull)
    return 0;
  // This is 200000000 / hz, rounded down: 1000 Hz gives a period of 200000.
  return SetInternalTriggerPeriod(unsigned(1600000000ull / eightfold));
}

// ---- Delay lines ----

bool ZYN9000::SendDelayLine(unsigned line, unsigned value) {
  SendProcessorCommand(kDelayLineCommand, line, 0, value);
  return !m_last_command_failed;
}

int ZYN9000::SetDelayLineValues(int target, unsigned int interpolate) {
  uint8_t header[zyn::eeprom::kHeaderSize] = {};
  // The header is read on its own first, since its length field sets the size of the second read.
  const unsigned got = CopyEEPROMBlock(kDelayTag, kMapRevision, sizeof header, header, m_db_eeprom_address);
  const uint32_t length = got == sizeof header ? zyn::eeprom::LoadU32(header) : 0;
  // Without a complete header and at least one entry there is no table, and all four lines get the
  // default; this counts as success.
  if (length < zyn::eeprom::kHeaderSize + kDelayEntryBytes) {
    for (unsigned line : kDelayLines)
      if (!SendDelayLine(line, kDelayLineDefault))
        return 0;
    return 1;
  }
  // The copy ends with the image, whatever the length field says.
  std::vector<uint8_t> block(length < kMaxBlockBytes ? length : kMaxBlockBytes);
  const unsigned size = CopyEEPROMBlock(kDelayTag, kMapRevision, unsigned(block.size()), block.data(),
                                        m_db_eeprom_address);
  // Here the header announced a table, so a short read is an error and not a reason to use the
  // defaults.
  if (size < zyn::eeprom::kHeaderSize + kDelayEntryBytes)
    return 0;
  // An incomplete entry at the end is dropped by the division.
  const unsigned entries = (size - zyn::eeprom::kHeaderSize) / kDelayEntryBytes;
  auto word = [&](unsigned entry, unsigned k) {
    return double(zyn::eeprom::LoadU16(block.data() + zyn::eeprom::kHeaderSize + entry * kDelayEntryBytes + 2 * k));
  };
  auto key = [&](unsigned entry) { return int(word(entry, 4)); };
  unsigned i = 0;
  // Finds the entry with the nearest key; on a tie the earlier one stays.
  for (unsigned e = 1; e < entries; ++e)
    if (std::abs(int64_t(key(e)) - target) < std::abs(int64_t(key(i)) - target))
      i = e;
  // The weight of the other entry `j` (0: entry i alone).
  unsigned j = i;
  double m = 0;
  if (interpolate != 0) {
    // Targets outside the table take the first or last entry without extrapolating, which relies
    // on ascending keys.
    if (target < key(0)) {
      i = j = 0;
    } else if (target > key(entries - 1)) {
      i = j = entries - 1;
    } else if (target <= key(i)) {
      // Equal neighbouring keys take the entry's own values.
      if (i > 0 && key(i) != key(i - 1)) {
        j = i - 1;
        // With keys 100 and 200 and target 170, i is the entry at 200 and m is 0.3, giving 0.7 of
        // it and 0.3 of the entry at 100.
        m = double(key(i) - target) / double(key(i) - key(i - 1));
      }
    } else if (i + 1 < entries && key(i + 1) != key(i)) {
      // Mirror case: target 130 takes the entry at 100 as i and weighs the one at 200 with 0.3.
      // Equal keys are left out to avoid a division by zero.
      j = i + 1;
      m = double(target - key(i)) / double(key(i + 1) - key(i));
    }
  }
  for (unsigned k = 0; k < 4; ++k) {
    const double v = (1 - m) * word(i, k) + m * word(j, k);
    // The mask clears the two lowest bits, so 1003 is sent as 1000.
    if (!SendDelayLine(kDelayLines[k], unsigned(int(v)) & kDelayLineMask))
      return 0;
  }
  return 1;
}

// ---- Input delays ----

int ZYN9000::WriteTAPRegisterDelay(T_TAP2 tap, unsigned int tap_register, unsigned int control_register) {
  // Lane 1 with both delays 5 gives 5 + 160 + 65536 = 65701. The mask keeps the register bits
  // outside these three fields; tap.bus is not used, as the caller picks the bus through the two
  // register addresses.
  const unsigned value = (tap.delay_a & 0x1Fu) | (tap.delay_b & 0x1Fu) << 5 | (tap.lane & 0x1Fu) << 16;
  WriteRegister(tap_register, 0xFFE0FC00u, value);
  if (m_last_command_failed)
    return 0;
  // Bit 31 is raised and lowered after the delay word is in place, and the mask preserves the
  // polarity bits in the same register.
  WriteRegister(control_register, 0x7FFFFFFFu, 0x80000000u);
  if (m_last_command_failed)
    return 0;
  WriteRegister(control_register, 0x7FFFFFFFu, 0);
  return m_last_command_failed ? 0 : 1;
}

int ZYN9000::SetIdelays() {
  for (unsigned bus = 0; bus < 4; ++bus) {
    const unsigned tap_register = unsigned(ra(kTapRegisters[bus]));
    const unsigned control_register = unsigned(ra(kControlRegisters[bus]));
    for (unsigned lane = 0; lane < 14; ++lane) {
      const uint8_t delay = kInputDelays[bus][lane];
      // The table counts from 0, but bus and lane numbers start at 1. A failed write ends the
      // method and leaves the later lanes as they were.
      const T_TAP2 tap = {uint8_t(bus + 1), uint8_t(lane + 1), delay, delay};
      if (!WriteTAPRegisterDelay(tap, tap_register, control_register))
        return 0;
    }
  }
  return 1;
}

int ZYN9000::CalibrateIdelays() {
  bool ok = WriteNamed("TEST_PATTERN_ADDR", 0, 0) != 0;
  // Steps the pair of delays i and i + 2 together; 30 steps is the limit because i + 2 then
  // reaches 31, the largest five-bit value.
  for (unsigned i = 0; i < 30; ++i) {
    for (unsigned n = 0; ok && n < 4; ++n)
      ok = WriteNamed(kTapRegisters[n], ~0x3FFu, (i + ((i + 2) << 5)) & 0x3FFu) != 0;
    // Mask 0 replaces the whole control register, including the polarity bits from
    // WriteLvdsPolarity; ResetDataCatcher writes them again.
    for (unsigned n = 0; ok && n < 4; ++n)
      ok = WriteNamed(kControlRegisters[n], 0, 0x20000000) != 0;
    for (unsigned n = 0; ok && n < 4; ++n)
      ok = WriteNamed(kControlRegisters[n], 0, 0) != 0;
    Pause(15);
    for (char const* edges : kEdgeRegisters)
      ReadNamed(edges);
  }
  return ok ? 1 : 0;
}

bool ZYN9000::WriteLvdsPolarity() {
  // The row for boards with adjustable bias is the 14-bit complement of the other: 1063 + 15320 =
  // 16383. The choice reads the EEPROM on each call.
  const unsigned* words = kPolarity[HasAdjustableBias() ? 1 : 0];
  for (unsigned n = 0; n < 4; ++n)
    if (!WriteNamed(kControlRegisters[n], 0xFFFFC000u, words[n]))
      return false;
  return true;
}

// CalibratePll runs this after each successful calibration, so a new clock setting also restores
// polarity, input delays and latency. The first step that fails skips the rest.
int ZYN9000::ResetDataCatcher() {
  return PulseBit("MB_CSR_O_ADDR", 29) && WriteLvdsPolarity() && SetIdelays() &&
                 WriteNamed("ADC_DATA_LATENCY_CTRL_ADDR", 0, 65)
             ? 1
             : 0;
}
