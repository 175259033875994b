// ZYN721 clock generator (AD9520) and clock source: the default programming,
// the VCO calibration, the feedback divider with the re-alignment of the
// ADC data interface that each clock change needs, and the reference choice.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"
#include "eeprom/EepromLayout.h"
#include "gen56/ProcessorCommand.h"

#include <cmath>
#include <cstring>

namespace {

constexpr unsigned kTraceLevel = 0x10000;
constexpr unsigned kAlignAttempts = 25;
constexpr unsigned kCalibrationAttempts = 3;
constexpr unsigned kLockPolls = 125;
// Revisions above this one use the second entry of an option's divider layouts and feedback
// shifts.
constexpr unsigned kLastOldDividerRevision = 5153;
constexpr unsigned kFormFactorMtca = 3;
constexpr unsigned kTemperatureChip = 0x18;
char kBasicRevision[] = "0001";

struct PllWrite {
  uint16_t reg;
  uint8_t value;
};
constexpr PllWrite kHead[] = {{0x000, 0x81}, {0x232, 1}, {0x004, 0}, {0x005, 0}, {0x006, 0}, {0x010, 0x7C}};
constexpr uint8_t kCountersGroupA[6] = {0x02, 0x00, 0x08, 0x16, 0x00, 0x05}; // 0x011-0x016, codes 1-3
constexpr uint8_t kCountersOther[6] = {0x08, 0x00, 0x00, 0x32, 0x00, 0x06};
constexpr PllWrite kMiddle[] = {{0x017, 0}, {0x018, 7}, {0x019, 0}, {0x01A, 0}, {0x01B, 0}, {0x01C, 1},
                                {0x01D, 0x80}, {0x01E, 2}, {0x020, 0}, {0x0F0, 0x65}, {0x0F1, 0x65}, {0x0F2, 0x64},
                                {0x0F3, 0x65}, {0x0F4, 0x64}, {0x0F5, 0x65}, {0x0F6, 0x64}, {0x0F7, 0x64},
                                {0x0F8, 0x64}, {0x0F9, 0x64}, {0x0FA, 0x64}, {0x0FB, 0x64}, {0x0FC, 0}, {0x0FD, 0},
                                {0x0FE, 0}};
// Channel dividers 0x190-0x198 by divider layout.
constexpr uint8_t kDividers[5][9] = {
    {0x00, 0, 0, 0x11, 0, 0, 0, 0x80, 0x02}, {0x11, 0, 0, 0x11, 0, 0, 0, 0x80, 0x02},
    {0x11, 0, 0, 0x00, 0, 0, 0, 0x80, 0x02}, {0x11, 0, 0, 0x11, 0, 0, 0, 0x80, 0x00},
    {0x33, 0, 0, 0x11, 0, 0, 0, 0x80, 0x00},
};
constexpr PllWrite kTail[] = {{0x199, 0}, {0x19A, 0}, {0x19B, 4}, {0x19C, 0}, {0x1E0, 0},
                              {0x1E1, 0x22}, {0x230, 0}, {0x231, 0}};
constexpr uint8_t kEepromBuffer[] = {0x00, 0x00, 0x00, 0x02, 0x00, 0x04, 0x0E, 0x00, 0x10, 0x0E, 0x00, 0xF0,
                                     0x0B, 0x01, 0x90, 0x01, 0x01, 0xE0, 0x01, 0x02, 0x30, 0x80, 0xFF};

// trunc(x + 0.5) of a tap that fits its 5-bit field; false otherwise.
bool Tap(double x, unsigned* tap) {
  const double rounded = std::trunc(x + 0.5);
  if (!std::isfinite(rounded) || rounded < 0 || rounded > 31)
    return false;
  *tap = unsigned(rounded);
  return true;
}

} // namespace

// The mask of PllReg names the bits to change, the reverse of the mask of WriteNamed, so 0xFF
// replaces the whole register.
int ZYN721::PllWriteFull(unsigned reg, unsigned value) { return PllReg(reg, uint8_t(value), 0xFF); }
// The AD9520 buffers register writes and applies them only when bit 0 of 0x232 is set; a write
// without this call after it has no effect on the clocks.
int ZYN721::PllUpdate() { return PllWriteFull(0x232, 1); }

// Writes the default tables in register order, with the counters and channel dividers picked by
// option and firmware revision, and applies them with one update at the end. The result is only
// that of the MB_CSR pulse.
int ZYN721::SetPllDefaults() {
  const int result = PulseBit("MB_CSR_O_ADDR", 25);
  for (const auto& w : kHead)
    PllWriteFull(w.reg, w.value);
  const Zyn721Option& option = OptionOf(m_option_code);
  const uint8_t* counters = option.group_counters ? kCountersGroupA : kCountersOther;
  for (unsigned k = 0; k < 6; ++k)
    PllWriteFull(0x011 + k, counters[k]);
  for (const auto& w : kMiddle)
    PllWriteFull(w.reg, w.value);
  const bool newer = m_com_fpga_revision > kLastOldDividerRevision;
  const Zyn721DividerLayout layout = option.dividers[newer ? 1 : 0];
  for (unsigned k = 0; k < 9; ++k)
    PllWriteFull(0x190 + k, kDividers[layout][k]);
  for (const auto& w : kTail)
    PllWriteFull(w.reg, w.value);
  for (unsigned k = 0; k < sizeof kEepromBuffer; ++k)
    PllWriteFull(0xA00 + k, kEepromBuffer[k]);
  for (unsigned k = 0; k < 4; ++k)
    PllWriteFull(0xB00 + k, 0);
  PllUpdate();
  return result;
}

// Makes up to three attempts, each waiting at most 125 polls of 1 ms for the chip to report
// completion and lock. Success returns at once; failure logs the status bits and raises the error.
int ZYN721::CalibratePll() {
  unsigned status = 0;
  for (unsigned attempt = 0; attempt < kCalibrationAttempts; ++attempt) {
    // The AD9520 starts a VCO calibration when this bit goes from 0 to 1. Each level needs its own
    // update, or the chip would never see the low one.
    PllReg(0x018, 0, 1);
    PllUpdate();
    PllReg(0x018, 1, 1);
    PllUpdate();
    for (unsigned poll = 0; poll < kLockPolls; ++poll) {
      Pause(1);
      status = unsigned(PllReg(0x01F, 0, 0xFF));
      // Bit 6 reports the finished VCO calibration and bit 0 the digital lock. With 0x40 alone the
      // polling goes on.
      if ((status & 0x41) == 0x41)
        return 1;
    }
  }
  if (!(status & 0x40))
    G56_LOG(kLogError, "Failed PLL VCO calibration.\n");
  if (!(status & 0x01))
    G56_LOG(kLogError, "Failed Digital Lock Detect checkpoint.\n");
  G56_LOG(kLogError, "Failed PLL calibration response checkpoint.\n");
  // Read afresh for the log, so these lines can differ from the last poll that the messages above
  // are based on.
  status = unsigned(PllReg(0x01F, 0, 0xFF));
  G56_LOG(kLogInfo, "  VCO cal: %d\n", int(status >> 6 & 1));
  G56_LOG(kLogInfo, "  VCO > freq threshold: %d\n", int(status >> 3 & 1));
  G56_LOG(kLogInfo, "  REF1/REFIN_p > freq threshold: %d\n", int(status >> 2 & 1));
  G56_LOG(kLogInfo, "  REF2/REFIN_n > freq threshold: %d\n", int(status >> 1 & 1));
  G56_LOG(kLogInfo, "  Lock detect: %d\n", int(status & 1));
  G56_ERROR(ERROR_CODE_OPEN_CALIBRATE_PLL);
  return 0;
}

int ZYN721::PllEnableADCClk() {
  // This value and the 0x65 used for disabling differ only in bit 0.
  PllWriteFull(0x0F6, 0x64);
  PllUpdate();
  return 1;
}

int ZYN721::PllDisableADCClk() {
  PllWriteFull(0x0F6, 0x65);
  PllUpdate();
  return 1;
}

int ZYN721::EnableClockRefOut(unsigned int enable) {
  return enable != 0 ? SetBit("MB_CSR_O_ADDR", 28) : ClearBit("MB_CSR_O_ADDR", 28);
}

// The grid is the verdict taken from CalibrateIdelays. Deskew is tried only when all 100 entries
// are set, and its result then decides.
bool ZYN721::Aligned() {
  bool grid[4][25] = {};
  CalibrateIdelays(grid);
  unsigned set = 0;
  for (unsigned c = 0; c < 4; ++c) {
    char bits[26];
    for (unsigned b = 0; b < 25; ++b) {
      bits[b] = grid[c][b] ? '1' : '0';
      set += grid[c][b] ? 1 : 0;
    }
    bits[25] = 0;
    G56_LOG(kTraceLevel, "Ch %u calibrated bits: \n", c);
    G56_LOG(kTraceLevel, "%s", bits);
    G56_LOG(kTraceLevel, "\n");
  }
  return set == 100 && Deskew();
}

// Programs feedback divider n and reference divider r, then sets up and aligns the ADC interface,
// repeating the whole sequence up to 25 times. The last two parameters are ignored. Success needs
// an alignment, a clock set in that same attempt and the temperature chip writes at the end.
int ZYN721::SetPll(int n, int r, int, int) {
  if (n < 1) {
    G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    return 0;
  }
  const bool newer = m_com_fpga_revision > kLastOldDividerRevision;
  const Zyn721Option& option = OptionOf(m_option_code);
  const unsigned shift = option.feedback_shift[newer ? 1 : 0];
  const unsigned feedback = unsigned(n) >> shift;
  WriteReadI2C(kTemperatureChip, 0, 2, 0x1905);
  m_temperature_mask = 0x19;
  // Alignment runs with interleaving off; the mode is put back right after the loop, ahead of
  // every later return.
  const uint8_t mode = m_interleaving_mode;
  SetInterleavingMode(0);

  bool clock_set = false, aligned = false;
  unsigned failed = 0;
  for (; failed < kAlignAttempts; ++failed) {
    // Three taps in the ratio 1:2:3 are packed into 5-bit fields. With scale 1, r = 1 and n = 160
    // they are 4, 8 and 12, giving 0x3104. The third reaches the limit first: at scale 1, n / r
    // has to be about 61 or more.
    const double ratio = double(float(r)) / double(float(n));
    const double scale = option.tap_scale;
    unsigned t1 = 0, t2 = 0, t3 = 0;
    bool ok = Tap(scale * 640 * ratio, &t1) && Tap(scale * 1280 * ratio, &t2) && Tap(scale * 1920 * ratio, &t3);
    if (!ok)
      G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    ok = ok && WriteNamed("EXT_TRIG_TAP_O_ADDR", 0, t3 << 10 | t2 << 5 | t1) && PulseBit("EXT_TRIG_TAP_O_ADDR", 31) &&
         PulseBit("MB_CSR_O_ADDR", 25);
    unsigned a = 0, b = 0, prescaler_mode = 0;
    const bool dividers = Dividers(feedback, r, &a, &b, &prescaler_mode);
    clock_set = ok && dividers;
    if (clock_set) {
      // Both counters are split into low and high byte: r = 300 is written as 0x2C and 0x01. The
      // prescaler write touches only the low three bits of 0x016.
      PllWriteFull(0x011, unsigned(r) & 0xFF);
      PllWriteFull(0x012, unsigned(r) >> 8);
      PllWriteFull(0x013, a & 0x3F);
      PllWriteFull(0x014, b & 0xFF);
      PllWriteFull(0x015, b >> 8);
      PllReg(0x016, uint8_t(prescaler_mode), 7);
      PllUpdate();
      // The ADCs are set up only once the PLL has locked, since they run from its clock.
      clock_set = CalibratePll() && SetupADC(1);
    }
    // Tried even when the clock steps failed. An alignment ends the loop, but clock_set is still
    // checked afterwards.
    if (Aligned()) {
      aligned = true;
      break;
    }
  }
  G56_LOG(kLogInfo, "DeskewRetries = %i\n", int(failed));
  SetInterleavingMode(char(mode));
  const bool dual = Product("ZYN721DC") || Product("ZYN721AC");
  if (!aligned)
    G56_ERROR(ERROR_CODE_SET_PLL_FAILED_STAGE_1);
  if (!aligned || !clock_set) {
    G56_LOG(kLogError, "Failed to set up PLL.\n");
    if (dual)
      m_temperature_mask = 0x3F;
    return 0;
  }
  uint8_t block[zyn::gen5::kBasicMaxLength] = {};
  const unsigned got = CopyEEPROMBlock(zyn::eeprom::kTagBasic, kBasicRevision, zyn::gen5::kBasicMaxLength, block,
                                       m_db_eeprom_address);
  if (got == 0) {
    if (dual)
      m_temperature_mask = 0x3F;
    return 0;
  }
  // The length check comes first: twelve characters from offset 34 end at 45, and the letter sits
  // at 46, so at least 47 bytes must have arrived.
  const bool rev_b = got > 46 && std::memcmp(block + 34, "106-000-029 ", 12) == 0 && block[46] == 'B';
  // The answer word of a write carries no data: the exchange is the outcome.
  auto monitor = [this](unsigned data) {
    WriteReadI2C(kTemperatureChip, 0, 2, data);
    return m_last_command_failed == 0;
  };
  // The high byte of each word equals the value kept in m_temperature_mask. The dual products end
  // with 0x3F, written only if the first write went through.
  bool result = monitor(rev_b ? 0x1905 : 0x1B05);
  m_temperature_mask = rev_b ? 0x19 : 0x1B;
  if (dual) {
    m_temperature_mask = 0x3F;
    if (result)
      result = monitor(0x3F05);
  }
  return result ? 1 : 0;
}

// Splits n into P x B + A for the AD9520, where B has 13 bits and A has 6. It also checks that r
// fits its 14-bit counter, which SetPll relies on when it splits r into bytes.
bool ZYN721::Dividers(unsigned n, int r, unsigned* a, unsigned* b, unsigned* mode) {
  if (r < 1 || r > 16383) {
    G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    return false;
  }
  const unsigned b4 = n >> 2;
  // Prescaler 4 serves n up to 32767: n = 81 gives B = 20 and A = 1. Values below 12 are refused,
  // so B is at least 3 and A, at most 3, never exceeds it.
  if (b4 <= 8191) {
    if (b4 <= 2) {
      G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
      return false;
    }
    *b = b4;
    *a = n & 3;
    *mode = 3;
    return true;
  }
  unsigned bb = n >> 3, p = 8;
  // The prescaler doubles until B fits, and what the halving drops ends up in A. For n = 100003, B
  // goes from 12500 to 6250 with P = 16, leaving A = 3 and mode 5. P may not pass 32, so the
  // largest n is 262143.
  while (bb > 8191) {
    p *= 2;
    bb /= 2;
  }
  if (p > 32 || n - bb * p > 63) {
    G56_ERROR(ERROR_CODE_SET_PLL_FAILED_BAD_SETTINGS);
    return false;
  }
  *b = bb;
  *a = n - bb * p;
  *mode = p == 8 ? 4 : p == 16 ? 5 : 6;
  return true;
}

// Source 2 is the external sample clock and has its own path. The others map to a processor code:
// 0 and 1 to themselves, 3 and 4 to 2, and 5 to 3. An unknown source changes nothing and returns
// 0.
int ZYN721::SetClockSource(int source) {
  bool ok = false;
  if (source == 2) {
    ok = ExternalSampleClock();
  } else if (source == 4 || source == 5) {
    if (m_form_factor != kFormFactorMtca) {
      G56_LOG(kLogError, "Tried selecting TCLKA/B as clock reference on non-MTCA digitizer.\n");
      G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
      return 0;
    }
    ok = ReferenceClock(source, source == 4 ? 2 : 3);
  } else if (source == 0 || source == 1 || source == 3) {
    ok = ReferenceClock(source, source == 3 ? 2 : unsigned(source));
  }
  if (!ok)
    G56_LOG(kLogError, "Failed to set clock source to %d.\n", source);
  return ok ? 1 : 0;
}

bool ZYN721::ReferenceClock(int source, unsigned code) {
  PllWriteFull(0x1E1, 2);
  PllUpdate();
  Pause(10);
  ProcessorCommandPacket packet = zyn::gen5::ArgumentPacket(zyn::gen5::kWordArgumentLength, PCC_SET_CLOCK_SOURCE, code);
  const bool sent = ExchangeUnlocked(packet);
  Pause(10);
  // Both the exchange and the status it brought back must be good before the new source is
  // recorded, so a refused command leaves m_clock_source as it was.
  if (!sent || m_last_status == 0)
    return false;
  m_clock_source = unsigned(source);
  return SetBit("MB_CSR_O_ADDR", 20) != 0;
}

// Switches to the external clock by clearing MB_CSR bit 20, which ReferenceClock sets, and then
// realigns the ADC interface. Unlike there, m_clock_source changes before any step has succeeded.
bool ZYN721::ExternalSampleClock() {
  m_clock_source = 2;
  const Zyn721Option& option = OptionOf(m_option_code);
  PllReg(0x1E1, option.external_value, option.external_mask);
  PllUpdate();
  Pause(10);
  bool flag = ClearBit("MB_CSR_O_ADDR", 20) != 0;
  const uint8_t mode = m_interleaving_mode;
  SetInterleavingMode(0);
  for (unsigned attempt = 0; attempt < kAlignAttempts; ++attempt) {
    // Once a step fails flag stays false and set-up is skipped from then on, though alignment is
    // still tried. An alignment reached that way ends the loop but returns false.
    if (flag)
      flag = PulseBit("MB_CSR_O_ADDR", 25) && SetupADC(1);
    if (Aligned()) {
      SetInterleavingMode(char(mode));
      return flag;
    }
  }
  G56_LOG(kLogError, "Failed aligning after SetClockSource issued.");
  SetInterleavingMode(char(mode));
  return false;
}
