// ZYN305 and ZYN504 clock generator, ADC chips, delay lines, the ZYN305 AC
// front end, the input-delay calibration and the link check.
#include "gen56/Gen5Log.h"
#include "gen56/ProcessorCommand.h"
#include "gen6/Gen6Twin.h"
#include "gen6/Gen6TwinDelayTable.h"
#include "gen6/Gen6TwinIdelay.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Processor command number that DelayLine sends, with the line number and the delay value as its
// arguments.
constexpr unsigned kCommandDelayLine = 154;
// Equals 0x3FFC, the largest 14-bit value with its low two bits clear, so it passes unchanged
// through the mask in DelayLine.
constexpr unsigned kMaxDelay = 16380;
constexpr unsigned kFirstSpiDelayRevision = 5880;
constexpr unsigned kPollReads = 125;
constexpr unsigned kFormFactorMtca = 3;
// The pattern is 40 bytes long, so a record holds exactly 100 repeats, wherever in the pattern it
// starts.
constexpr unsigned kSanityRecordSamples = 4000;
constexpr unsigned kSanityPolls = 20;
constexpr unsigned kClockSourceCalls = 3;
char kTableRevision[] = "0001";
char kBiasTag[] = "ADJBIAS ";

// Inside the Gen6Twin methods the plain name PllWrite means the member function, which hides this
// type. Loops over these tables there take their elements with auto.
struct PllWrite {
  uint16_t reg;
  uint8_t value;
};
// 0x0F7 and the three ZYN504 counters are set per board after this table.
constexpr PllWrite kPllDefaults[] = {
    {0x000, 0x81}, {0x232, 0x01}, {0x004, 0x00}, {0x005, 0x00}, {0x006, 0x00}, {0x010, 0x7C}, {0x011, 0x02},
    {0x012, 0x00}, {0x013, 0x04}, {0x014, 0x25}, {0x015, 0x00}, {0x016, 0x04}, {0x017, 0x00}, {0x018, 0x07},
    {0x019, 0x00}, {0x01A, 0x00}, {0x01B, 0x00}, {0x01C, 0x01}, {0x01D, 0x80}, {0x01E, 0x00}, {0x020, 0x00},
    {0x0F0, 0x65}, {0x0F1, 0x65}, {0x0F2, 0x64}, {0x0F3, 0x65}, {0x0F4, 0x64}, {0x0F5, 0x65}, {0x0F6, 0x64},
    {0x0F7, 0x65}, {0x0F8, 0x64}, {0x0F9, 0x65}, {0x0FA, 0x65}, {0x0FB, 0x65}, {0x0FC, 0x00}, {0x0FD, 0x00},
    {0x0FE, 0x00}, {0x190, 0x77}, {0x191, 0x80}, {0x192, 0x00}, {0x193, 0x33}, {0x194, 0x80}, {0x195, 0x00},
    {0x196, 0x00}, {0x197, 0x80}, {0x198, 0x02}, {0x199, 0x00}, {0x19A, 0x80}, {0x19B, 0x02}, {0x19C, 0x00},
    {0x1E0, 0x02}, {0x1E1, 0x22}, {0x230, 0x00}, {0x231, 0x00}, {0xA00, 0x00}, {0xA01, 0x00}, {0xA02, 0x00},
    {0xA03, 0x02}, {0xA04, 0x00}, {0xA05, 0x04}, {0xA06, 0x0E}, {0xA07, 0x00}, {0xA08, 0x10}, {0xA09, 0x0E},
    {0xA0A, 0x00}, {0xA0B, 0xF0}, {0xA0C, 0x0B}, {0xA0D, 0x01}, {0xA0E, 0x90}, {0xA0F, 0x01}, {0xA10, 0x01},
    {0xA11, 0xE0}, {0xA12, 0x01}, {0xA13, 0x02}, {0xA14, 0x30}, {0xA15, 0x80}, {0xA16, 0xFF}, {0xB00, 0x00},
    {0xB01, 0x00}, {0xB02, 0x00}, {0xB03, 0x00}, {0x232, 0x01}};

// ZYN504 counters without the D option.
constexpr PllWrite kZyn504Counters[] = {{0x013, 0x00}, {0x014, 0x19}, {0x016, 0x05}};

// Test pattern E of the link check.
constexpr uint8_t kPatternE[40] = {0x81, 0x01, 0x82, 0x02, 0x83, 0x03, 0x84, 0x04, 0x7E, 0xFE, 0x7D, 0xFD, 0x7C, 0xFC,
                                   0x7B, 0xFB, 0x81, 0x01, 0x82, 0x02, 0x83, 0x03, 0x84, 0x04, 0x7E, 0xFE, 0x7D, 0xFD,
                                   0x7C, 0xFC, 0x7B, 0xFB, 0x81, 0x01, 0x82, 0x02, 0x83, 0x03, 0x84, 0x04};

// round(x) of the tap fields: the integer part of x + 0.5.
unsigned RoundTap(unsigned scale, int n) { return unsigned(double(scale) / double(float(n)) + 0.5) & 0x1F; }

} // namespace

// ---- Clock generator ----

bool Gen6Twin::StrobeExtTrigTap() {
  // The bits outside strobe_keep are all raised and then dropped again, while the kept bits hold
  // their value. If the first write fails, the second is not tried.
  const unsigned strobe = ~m_model.strobe_keep;
  return WriteNamed("EXT_TRIG_TAP_O_ADDR", m_model.strobe_keep, strobe) &&
         WriteNamed("EXT_TRIG_TAP_O_ADDR", m_model.strobe_keep, 0);
}

// A keep mask of 0 replaces the whole register. The strobe must follow the new value, so a failed
// write also skips the strobe.
bool Gen6Twin::WriteExtTrigTaps(unsigned value) {
  return WriteNamed("EXT_TRIG_TAP_O_ADDR", 0, value) && StrobeExtTrigTap();
}

// The return value covers only the tap writes and the pulse of bit 25. The PLL table is written in
// full even when those fail, and the results of its writes are not part of the answer.
int Gen6Twin::SetPllDefaults() {
  const bool ok = WriteExtTrigTaps(m_model.ext_tap_default) && PulseBit("MB_CSR_O_ADDR", 25) && StrobeExtTrigTap();
  const bool zyn504 = m_model.type == 504;
  // The cast is valid only for a ZYN504 object, so the type test has to stay in front of it.
  const bool d_option = zyn504 && static_cast<ZYN504*>(this)->DOption();
  for (const auto& w : kPllDefaults) {
    unsigned value = w.value;
    // The table's 0x65 becomes 0x64 here, which clears bit 0, the bit that PllEnableADCClk and
    // PllDisableADCClk switch in register 0xF6.
    if (w.reg == 0x0F7 && (zyn504 || (m_model.type == 305 && IsProduct("ZYN305AC"))))
      value = 0x64;
    // By the split used in SetPll, the table's counters give 8 * 37 + 4 = 300 (0x25 is 37). These
    // replacements give 16 * 25 + 0 = 400 (0x19 is 25, and code 5 selects 16). The three values
    // belong together and must change together.
    if (zyn504 && !d_option)
      for (const auto& c : kZyn504Counters)
        if (c.reg == w.reg)
          value = c.value;
    PllWrite(w.reg, value);
  }
  return ok ? 1 : 0;
}

// Clears bit 0 of register 0xF6, and PllDisableADCClk sets it. Both follow the write with
// PllUpdate and return 1 without looking at the result of either call.
int Gen6Twin::PllEnableADCClk() {
  PllWrite(0xF6, 0x64);
  PllUpdate();
  return 1;
}

int Gen6Twin::PllDisableADCClk() {
  PllWrite(0xF6, 0x65);
  PllUpdate();
  return 1;
}

// Each attempt drops bit 0 of register 0x18 and raises it again, with a PllUpdate after each step
// so that both levels reach the chip. It then waits for bit 2 of DB_CSR_I_ADDR. Three attempts of
// 125 polls, 1 ms apart, bound the wait at about 375 ms plus register access time.
int Gen6Twin::CalibratePll() {
  for (unsigned attempt = 0; attempt < 3; ++attempt) {
    PllReg(0x18, 0, 0x01);
    PllUpdate();
    PllReg(0x18, 1, 0x01);
    PllUpdate();
    for (unsigned k = 0; k < kPollReads; ++k) {
      Pause(1);
      if (unsigned(ReadNamed("DB_CSR_I_ADDR")) & 4u)
        return 1;
    }
  }
  G56_LOG(kLogError, "CalibratePll Failed! Wait for PLL calibration to finish timed out!\n");
  // With a mask of 0 no bit is changed, so this call only reads the register, for the log lines
  // below.
  const unsigned status = unsigned(PllReg(0x1F, 0, 0)) & 0xFF;
  G56_LOG(kLogInfo, "  VCO cal: %d\n", int(status >> 6 & 1));
  G56_LOG(kLogInfo, "  VCO > freq threshold: %d\n", int(status >> 3 & 1));
  G56_LOG(kLogInfo, "  REF1/REFIN_p > freq threshold: %d\n", int(status >> 2 & 1));
  G56_LOG(kLogInfo, "  REF2/REFIN_n > freq threshold: %d\n", int(status >> 1 & 1));
  G56_LOG(kLogInfo, "  Lock detect: %d\n", int(status & 1));
  return 0;
}

// Writes the trigger taps for n, programs the dividers r and n, then synchronises the ADCs and
// sets the delay lines from n. The taps are written once, while everything after them is repeated
// up to pll_attempts times. An r outside 1 to 16383, or an n that cannot be split, ends in 0 with
// the divider registers untouched, though the new taps are already in place.
int Gen6Twin::SetPll(int n, int r, int, int) {
  const bool zyn305 = m_model.type == 305;
  // The tap fields divide by n: no feedback divider below 1 reaches the board.
  if (n <= 0) {
    if (zyn305)
      G56_LOG(kLogError, "SetPLL failed.\n");
    return 0;
  }
  // Three five-bit fields, at bits 10, 5 and 0, each holding its scale divided by n and rounded to
  // nearest. A scale of 1000 with n = 300 gives 3.33 + 0.5, cut to 3.
  const unsigned taps = RoundTap(m_model.tap_scale[0], n) << 10 | RoundTap(m_model.tap_scale[1], n) << 5 |
                        RoundTap(m_model.tap_scale[2], n);
  if (!WriteExtTrigTaps(taps)) {
    if (zyn305)
      G56_LOG(kLogError, "SetPLL failed.\n");
    return 0;
  }
  for (unsigned attempt = 0; attempt < m_model.pll_attempts; ++attempt) {
    if (!PulseBit("MB_CSR_O_ADDR", 25))
      continue;
    if (r < 1 || r > 16383)
      continue;
    // Takes the smallest prescaler that keeps n / p within 8191, the 13-bit limit of b. An n up to
    // 65535 takes 8, up to 131071 takes 16 and up to 262143 takes 32. Anything larger leaves p at
    // 0 and is refused.
    unsigned p = 0;
    for (unsigned candidate : {8u, 16u, 32u})
      if (unsigned(n) / candidate <= 8191) {
        p = candidate;
        break;
      }
    if (p == 0)
      continue;
    // Splits n so that n = p * b + a. For n = 300, p is 8, b is 37 and a is 4. The lower limit of
    // 3 on b refuses any n below 24.
    const unsigned b = unsigned(n) / p, a = unsigned(n) - p * b;
    if (b < 3 || a > 63)
      continue;
    PllWrite(0x11, unsigned(r) & 0xFF);
    PllWrite(0x12, unsigned(r) >> 8);
    PllWrite(0x13, a);
    PllWrite(0x14, b & 0xFF);
    PllWrite(0x15, b >> 8);
    // Only the low three bits of register 0x16 are replaced. Codes 4, 5 and 6 select the
    // prescalers 8, 16 and 32.
    PllReg(0x16, uint8_t(p == 8 ? 4 : p == 16 ? 5 : 6), 0x07);
    PllUpdate();
    // ResetAndSyncADCs puts its own fixed values on the delay lines, so the values for this n can
    // only be set after it. The target is n * 20, so n = 300 looks up 6000, without interpolation.
    if (ResetAndSyncADCs(1) && SetDelayLineValues(n * 20, 0))
      return 1;
  }
  if (zyn305)
    G56_LOG(kLogError, "SetPLL failed.\n");
  return 0;
}

// Translates the source into the processor's code: 0 and 1 stay as they are, 3 and 4 both become
// 2, and 5 becomes 3. Source 2 sends no command at all. It only clears bit 1 of register 0x1E1,
// which the other sources set.
int Gen6Twin::SetClockSource_internal(int source) {
  unsigned code = 0;
  switch (source) {
  case 0:
  case 1:
    code = unsigned(source);
    break;
  case 3:
    code = 2;
    break;
  case 2:
    m_clock_source = 2;
    PllReg(0x1E1, 0, 0x02);
    PllUpdate();
    Pause(10);
    return 1;
  case 4:
  case 5:
    // Sources 4 and 5 exist only on the MTCA form factor. The test comes before any register
    // write, so a refusal here leaves the clock set-up as it was.
    if (m_form_factor != kFormFactorMtca) {
      G56_LOG(kLogError, "Tried selecting TCLKA/B as clock reference on non-MTCA digitizer.\n");
      G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
      return 0;
    }
    code = source == 4 ? 2 : 3;
    break;
  default:
    G56_LOG(kLogError, "Failed to set clock source to %d.\n", source);
    return 0;
  }
  PllWrite(0x1E1, 0x02);
  PllUpdate();
  Pause(10);
  ProcessorCommandPacket packet = zyn::gen5::ArgumentPacket(zyn::gen5::kWordArgumentLength, PCC_SET_CLOCK_SOURCE, code);
  const bool sent = ExchangeUnlocked(packet);
  // The exchange must succeed and the processor must also answer with a non-zero status. Otherwise
  // m_clock_source keeps the previous source.
  if (sent && m_last_status != 0) {
    m_clock_source = unsigned(source);
    Pause(10);
    if (SetBit("MB_CSR_O_ADDR", 20))
      return 1;
  } else {
    Pause(10);
  }
  G56_LOG(kLogError, "Failed to set clock source to %d.\n", source);
  return 0;
}

// A board that never synchronises would keep the caller here: three calls
// at most, and 0 when the source was refused or none succeeded.
int Gen6Twin::SetClockSource(int source) {
  // Synchronisation runs even after a refused source, so the converters are brought up again on
  // whatever clock is in force. The refusal only decides the return value. Source 2 passes 0,
  // which leaves CalibratePll out of the bring-up.
  const bool taken = SetClockSource_internal(source) != 0;
  for (unsigned k = 0; k < kClockSourceCalls; ++k)
    if (ResetAndSyncADCs(source != 2 ? 1 : 0))
      return taken ? 1 : 0;
  return 0;
}

// ---- ADC chips ----

int Gen6Twin::ADCInit() {
  // Pairs of register and value, written to both chips. Only register 1 of chip 1 differs, taking
  // its value from the model. Register 15 gets 0xF7FF, the value with the test pattern off, so a
  // pattern must be switched on after this call.
  static constexpr unsigned kRegisters[][2] = {{1, 0xDAFF}, {2, 0x007F}, {3, 0x807F},
                                               {13, 0x007F}, {14, 0x03FF}, {15, 0xF7FF}};
  for (unsigned char chip = 0; chip < 2; ++chip)
    for (const auto& r : kRegisters)
      ADCReg(uint8_t(r[0]), chip, chip == 1 && r[0] == 1 ? m_model.adc1_register1 : r[1]);
  return 1;
}

int Gen6Twin::ADCTestPattern(int chip, unsigned char on) {
  // The two values differ in bit 11 alone. Any chip number above 0 means chip 1.
  return ADCReg(15, chip > 0 ? 1 : 0, on ? 0xFFFF : 0xF7FF);
}

int Gen6Twin::ADCPowerDown(int down) {
  const bool inverted = m_model.type == 305 && IsProduct("ZYN305AC");
  // On the ZYN305AC the two lines have the opposite sense: down = 1 writes 0 to bits 3 and 4
  // there, and 1 on the other boards.
  const unsigned level = (down != 0) != inverted ? 1 : 0;
  if (!WriteField("DB_CSR_O_ADDR", 3, 1, level))
    return 0;
  return WriteField("DB_CSR_O_ADDR", 4, 1, level);
}

// Raises bits 1 and 2, holds them for the model's pause, drops them and then polls until the low
// two bits of DB_CSR_I_ADDR both read 0. The polls are 1 ms apart, and 0 is returned after 125 of
// them.
int Gen6Twin::ADCCalibrate() {
  const unsigned pause = m_model.adc_calibrate_pause_ms;
  if (!SetBit("DB_CSR_O_ADDR", 1)) {
    Pause(pause);
    return 0;
  }
  const bool second = SetBit("DB_CSR_O_ADDR", 2) != 0;
  Pause(pause);
  if (!second || !ClearBit("DB_CSR_O_ADDR", 1) || !ClearBit("DB_CSR_O_ADDR", 2))
    return 0;
  for (unsigned k = 0; k < kPollReads; ++k) {
    if ((unsigned(ReadNamed("DB_CSR_I_ADDR")) & 3u) == 0)
      return 1;
    Pause(1);
  }
  return 0;
}

int Gen6Twin::GetEQCoefficients(unsigned int address) {
  uint8_t bytes[16] = {};
  // Fifteen bytes are read. The sixteenth keeps its 0 and becomes the lowest byte of the fourth
  // word.
  for (unsigned i = 0; i < 15; ++i)
    bytes[i] = uint8_t(ReadEEPROM(address + i, m_db_eeprom_address));
  static constexpr char const* kWords[] = {"FIR_COEFFS_WR_1_ADDR", "FIR_COEFFS_WR_2_ADDR", "FIR_COEFFS_WR_3_ADDR",
                                           "FIR_COEFFS_WR_4_ADDR"};
  int result = 0;
  for (unsigned w = 0; w < 4; ++w) {
    const uint8_t* b = bytes + 4 * w;
    // The first byte is the highest, so 12 34 56 78 in hex becomes 0x12345678. The length in the
    // delay table header is stored the other way round.
    const unsigned value = unsigned(b[0]) << 24 | unsigned(b[1]) << 16 | unsigned(b[2]) << 8 | b[3];
    result = WriteNamed(kWords[w], 0, value);
    if (!result)
      break;
  }
  return result;
}

// ---- Delay lines ----

bool Gen6Twin::DelayLine(unsigned line, unsigned value) {
  // The mask drops the low two bits, so delays move in steps of four: 3725 is sent as 3724.
  return SendProcessorCommand(kCommandDelayLine, line, 0, value & 0x3FFC) != 0;
}

bool Gen6Twin::SpiBytes(unsigned char device, std::initializer_list<unsigned> bytes) {
  // At most four bytes are sent and further ones are dropped. The callers here pass two or three.
  char buffer[4] = {};
  unsigned n = 0;
  for (unsigned b : bytes)
    if (n < sizeof buffer)
      buffer[n++] = char(b & 0xFF);
  return SpiSend(device, buffer, uint8_t(n), 1, nullptr) != 0;
}

// Takes raw delay values from 0 to kMaxDelay and picks the path by model, firmware revision and
// product. If either value is out of range, neither line is written and the result is 0.
int Gen6Twin::SetDelayLineValuesDirect(unsigned int a, unsigned int b) {
  bool ok = false;
  const bool old_firmware = m_com_fpga_revision < kFirstSpiDelayRevision;
  if (a <= kMaxDelay && b <= kMaxDelay) {
    if (m_model.type == 504) {
      ok = old_firmware ? DelayLine(0, 8188) && DelayLine(1, 8188) : DelayLine(3, a) && DelayLine(2, b);
    } else if (old_firmware) {
      ok = DelayLine(0, a) && DelayLine(1, b);
    } else if (!IsProduct("ZYN305AC")) {
      ok = SpiBytes(3, {a >> 8, a & 0xFF}) && SpiBytes(2, {b >> 8, b & 0xFF});
    } else {
      // On the ZYN305AC both values go to device 3, told apart by the first byte. The 14-bit delay
      // is shifted up by two to fill 16 bits: 3600 becomes 0x3840 and is sent as 0x38, 0x40.
      ok = SpiBytes(3, {0x18, (a >> 6) & 0xFF, (a << 2) & 0xFC}) && SpiBytes(3, {0x19, (b >> 6) & 0xFF, (b << 2) & 0xFC});
    }
  }
  if (m_model.type == 504)
    Pause(100);
  return ok ? 1 : 0;
}

// Reads the block twice: first the header alone, to learn the length, then the whole block into a
// buffer of that size. A short copy at either step counts as no table, and the caller falls back
// to its fixed values.
bool Gen6Twin::DelayTableValues(int target, bool interpolate, unsigned* a, unsigned* b) {
  uint8_t header[zyn::eeprom::kHeaderSize] = {};
  char tag[9] = {};
  // The tag takes eight characters. The ninth stays 0 and ends the string.
  std::memcpy(tag, m_model.delay_tag, 8);
  if (CopyEEPROMBlock(tag, kTableRevision, sizeof header, header, m_db_eeprom_address) < sizeof header)
    return false;
  // The lowest byte comes first: 40 01 00 00 in hex is a length of 0x140, or 320.
  const uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                          uint32_t(header[3]) << 24;
  // A length the image cannot hold is no table.
  if (length <= 23 || length > zyn::gen5::kImageSize)
    return false;
  std::vector<uint8_t> block(length);
  if (CopyEEPROMBlock(tag, kTableRevision, length, block.data(), m_db_eeprom_address) < length)
    return false;
  return zyn::gen6::DelayFromTable(block.data(), length, target, interpolate, a, b);
}

// Looks the delays up for the target and falls back to fixed ones when there is no usable table.
// The ZYN504 writes its lines from here because SetDelayLineValuesDirect would replace the table's
// values with 8188 on old firmware.
int Gen6Twin::SetDelayLineValues(int target, unsigned int interpolate) {
  unsigned a = 0, b = 0;
  const bool table = DelayTableValues(target, interpolate != 0, &a, &b);
  const bool old_firmware = m_com_fpga_revision < kFirstSpiDelayRevision;
  if (m_model.type == 504) {
    if (!table)
      return old_firmware ? DelayLine(0, 8188) && DelayLine(1, 8188) : DelayLine(3, 3724) && DelayLine(2, 3724);
    return old_firmware ? DelayLine(0, a) && DelayLine(1, b) : DelayLine(3, a) && DelayLine(2, b);
  }
  if (!table)
    return SetDelayLineValuesDirect(3932, 3932);
  if (old_firmware)
    return DelayLine(0, a) && DelayLine(1, b) ? 1 : 0;
  return SetDelayLineValuesDirect(a, b);
}

int ZYN305::SetClockInputDelayLine(unsigned int value) {
  if (!IsAC() || value > kMaxDelay)
    return 0;
  // Packs the value like the ZYN305AC branch of SetDelayLineValuesDirect, but sends it to device
  // 2.
  return SpiBytes(2, {0x18, (value >> 6) & 0xFF, (value << 2) & 0xFC}) ? 1 : 0;
}

int ZYN504::SetCommonDelayLineValue(unsigned int value) {
  const bool ok = DelayLine(6, value);
  Pause(100);
  return ok ? 1 : 0;
}

int ZYN504::SetBarrelShiftDelay(unsigned int a, unsigned int b) {
  // a goes to bits 0 to 2 and b to bits 4 to 6, each cut to three bits. For a = 3 and b = 5 the
  // field is 0x53.
  return WriteField("BARREL_SHIFT_DELAY_ADDR", 0, 8, ((b & 7) << 4) | (a & 7));
}

// ---- AC front end (ZYN305) ----

int ZYN305::ReadAdjustableBiasCalibration() {
  // The defaults are stored first, so every early return leaves a calibration that
  // SetAdjustableBias can use. The result is 0 only when no block was found; a block that is too
  // short or holds an unusable gain still gives 1.
  m_bias_offset = 2035;
  m_bias_gain = -0.077f;
  uint8_t block[32] = {};
  const unsigned n = CopyEEPROMBlock(kBiasTag, kTableRevision, sizeof block, block, m_db_eeprom_address);
  if (n == 0) {
    G56_LOG(kLogWarning,
            "Could not find ADJBIAS block in EEPROM. Using default values for adjustable bias calibration.\n");
    return 0;
  }
  // The character at byte 17 selects the layout. The six bytes of calibration start at 20 if it is
  // '2', and at 18 otherwise, so 26 or 24 bytes are needed.
  const unsigned at = block[17] == '2' ? 20 : 18;
  // A block shorter than its layout keeps the defaults.
  if (n < at + 6)
    return 1;
  // A 16-bit unsigned offset, low byte first, followed directly by a four-byte float gain. The
  // gain is copied with memcpy because it need not be aligned.
  int offset = int(unsigned(block[at]) | unsigned(block[at + 1]) << 8);
  float gain;
  std::memcpy(&gain, block + at + 2, sizeof gain);
  // SetAdjustableBias divides by the gain, so zero, infinity and NaN are turned away. Offset and
  // gain are replaced together or not at all.
  if (std::isfinite(gain) && gain != 0.0f) {
    m_bias_offset = offset;
    m_bias_gain = gain;
  }
  return 1;
}

int ZYN305::SetAdjustableBias(unsigned int channel, int bias) {
  if (channel < 1 || channel > unsigned(GetNofChannels())) {
    G56_LOG(kLogError, "Trying to index non-existent channel.\n");
    return 0;
  }
  if (m_bias_gain == 0.0f || !std::isfinite(m_bias_gain))
    return 0;
  // Converts the bias to a 12-bit code and expresses it as a percentage of 4095. With the
  // defaults, a bias of 0 gives code 2035, about 49.7 percent. A bias of 77 gives 2035 - 1000 =
  // 1035, since the default gain is negative.
  const float percent = (float(m_bias_offset) + float(bias) / m_bias_gain) / 4095.0f * 100.0f;
  return SetBiasDACPercentage(channel, percent);
}

int ZYN305::SetBiasDACPercentage(unsigned int channel, float percent) {
  if (!IsAC() || channel != 1 || !std::isfinite(percent))
    return 0;
  // Adding 0.5 rounds to the nearest code: 50 percent is 2047.5 + 0.5, so 2048. The code is then
  // shifted up by four to fill two bytes, 0x80 and 0x00 in this case.
  const double scaled = double(percent) * 4095.0 / 100.0 + 0.5;
  const unsigned code = scaled < 0.0 || scaled >= 4096.0 ? 4095 : unsigned(scaled);
  SpiBytes(12, {0x18, (code << 4) >> 8, (code << 4) & 0xFF});
  return 1;
}

int ZYN305::SetExtTrigThreshold(unsigned int trigger, double volts) {
  if (trigger != 2 || !HasVariableTrigThreshold(2)) {
    G56_ERROR(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE);
    return 0;
  }
  // Written as a negated comparison so that NaN fails it too.
  if (!(volts >= 0.0) || !std::isfinite(volts))
    return 0;
  // One code stands for 0.763 mV, and the fraction is cut off: 0.5 V is 500 / 0.763 = 655.3, so
  // 655. Voltages above about 3.124 V are held at 4095.
  const double scaled = volts * 1000.0 / 0.763;
  const unsigned code = scaled > 4095.0 ? 4095 : unsigned(scaled);
  SpiBytes(12, {0x19, (code << 4) >> 8, (code << 4) & 0xFF});
  return 1;
}

// ---- Input delays ----

bool Gen6Twin::CalibrateIdelays(bool (*grid)[32]) {
  // Writes a whole register, keeping no old bits. The calls are chained with &&, so the first
  // failure stops the writes that follow.
  auto full = [this](char const* name, unsigned value) { return WriteNamed(name, 0, value) != 0; };
  bool ok = full("TEST_PATTERN_ADDR", 0) && full("LVDS_TAP_0_O_ADDR", 0) &&
            full("LVDS_TAP_2_O_ADDR", m_model.tap2_reset) && full("LVDS_CONTROL_1_O_ADDR", 0x10000000) &&
            full("LVDS_CONTROL_3_O_ADDR", 0x10000000) && full("LVDS_CONTROL_1_O_ADDR", 0) &&
            full("LVDS_CONTROL_3_O_ADDR", 0);
  // Both control registers get the word before either goes back to 0, so the two banks are strobed
  // as a pair.
  auto strobe_both = [&](unsigned word) {
    return full("LVDS_CONTROL_1_O_ADDR", word) && full("LVDS_CONTROL_3_O_ADDR", word) &&
           full("LVDS_CONTROL_1_O_ADDR", 0) && full("LVDS_CONTROL_3_O_ADDR", 0);
  };
  uint32_t readings[zyn::gen6::kIdelayBanks][zyn::gen6::kIdelaySteps] = {};
  // Each step loads tap i under one strobe and tap i + 3 under the other, waits, then reads the
  // edge registers of both banks. After a failed write no more taps are loaded, but the loop still
  // runs to its end, pauses included.
  for (unsigned i = 0; i < zyn::gen6::kIdelaySteps; ++i) {
    if (ok)
      ok = full("LVDS_TAP_0_O_ADDR", i) && full("LVDS_TAP_2_O_ADDR", i) && strobe_both(0x20000000) &&
           full("LVDS_TAP_0_O_ADDR", i + 3) && full("LVDS_TAP_2_O_ADDR", i + 3) && strobe_both(0x40000000);
    Pause(15);
    readings[0][i] = uint32_t(ReadNamed("LVDS_EDGES_0_ADDR"));
    readings[1][i] = uint32_t(ReadNamed("LVDS_EDGES_2_ADDR"));
  }
  zyn::gen6::IdelayResult result;
  zyn::gen6::AnalyseIdelays(readings, m_model.compare_bit32, &result);
  static constexpr char const* kTap[2] = {"LVDS_TAP_0_O_ADDR", "LVDS_TAP_2_O_ADDR"};
  static constexpr char const* kControl[2] = {"LVDS_CONTROL_1_O_ADDR", "LVDS_CONTROL_3_O_ADDR"};
  static constexpr int kSecondTapBelow[2] = {1, 3};
  for (unsigned bank = 0; bank < 2; ++bank)
    for (unsigned bit = 0; bit < 32; ++bit) {
      // Windows 0 to 31 belong to bank 0 and 32 to 63 to bank 1. Only the first window of each bit
      // is used.
      const zyn::gen6::IdelayWindow& w = result.windows[bank * 32 + bit][0];
      // A bit counts as calibrated when it has a window whose centre is at most 28. The grid is
      // filled even after a failed write, so it reports the analysis and not whether the taps were
      // loaded.
      if (grid != nullptr)
        grid[bank][bit] = w.width != 0 && w.centre <= 28;
      if (!ok)
        continue;
      // The second tap lies one step below the centre in bank 0 and three below in bank 1. The
      // mask with 31 wraps it, so centre 0 in bank 1 gives 29.
      const unsigned c = unsigned(w.centre), c2 = unsigned(w.centre - kSecondTapBelow[bank]);
      // The word holds the bit number from bit 16 up and the tap in the low five bits, with bit 21
      // selecting the second tap. Bank 0, bit 5, centre 12 writes 0x0005000C and then 0x0025000B.
      // Each write is followed by a pulse on bit 31 of the control register.
      ok = full(kTap[bank], bit << 16 | (c & 31)) && full(kControl[bank], 0x80000000) && full(kControl[bank], 0) &&
           full(kTap[bank], 1u << 21 | bit << 16 | (c2 & 31)) && full(kControl[bank], 0x80000000) &&
           full(kControl[bank], 0);
    }
  return ok && grid != nullptr;
}

int Gen6Twin::CalibratedBits() {
  // The grid starts out false, and the result is the number of true entries, from 0 to 64. The
  // callers ask for all 64.
  bool grid[2][32] = {};
  CalibrateIdelays(grid);
  int good = 0;
  for (const auto& row : grid)
    for (bool b : row)
      good += b ? 1 : 0;
  return good;
}

// ---- Link check and ADC synchronisation ----

int Gen6Twin::MatchPattern(const uint8_t* data, unsigned bytes, bool inverted) const {
  // Returns 1 for a match, 0 when no pattern boundary was found and -1 when a later repeat
  // differs. Adding 0x80 to a byte flips its top bit, which gives the inverted pattern: 0x81
  // becomes 0x01.
  uint8_t e[40];
  for (unsigned k = 0; k < 40; ++k)
    e[k] = uint8_t(kPatternE[k] + (inverted ? 0x80 : 0));
  unsigned start = 0;
  bool found = false;
  // The boundary is the pattern's last two bytes followed by its first two, 84 04 81 01 in hex.
  // All four are needed, because 81 01 also occurs at bytes 16 and 32 of the pattern.
  for (unsigned o = 0; o <= 126 && o + 3 < bytes; ++o)
    if (data[o] == e[38] && data[o + 1] == e[39] && data[o + 2] == e[0] && data[o + 3] == e[1]) {
      start = o + 2;
      found = true;
      break;
    }
  if (!found)
    return 0;
  // Only whole repeats are compared, so an incomplete one at the end of the record is left out.
  for (unsigned at = start; at <= 3959 && at + 40 <= bytes; at += 40)
    if (std::memcmp(data + at, e, 40) != 0)
      return -1;
  return 1;
}

bool Gen6Twin::StartConverters(int calibrate_pll) {
  // The order matters. The converters are powered down while the PLL calibrates, and are
  // initialised and calibrated only once powered up again. The test patterns come on after
  // ADCInit, since that call writes the off value to register 15. The first step that fails ends
  // the chain.
  return ADCTestPattern(0, 0) && ADCTestPattern(1, 0) && ADCPowerDown(1) && (calibrate_pll == 0 || CalibratePll()) &&
         ADCPowerDown(0) && ADCInit() && ADCCalibrate() && SetBit("MB_CSR_O_ADDR", 29) && SetBit("MB_CSR_O_ADDR", 18) &&
         SetBit("DB_CSR_O_ADDR", 0) && ClearBit("MB_CSR_O_ADDR", 18) && ClearBit("MB_CSR_O_ADDR", 29) &&
         ADCTestPattern(0, 1) && ADCTestPattern(1, 1) && ClearBit("DB_CSR_O_ADDR", 0);
}

// One software-triggered record of the link check, waited for on 20 polls
// (the last nine 2 ms apart); false records the code.
bool Gen6Twin::TestRecord(bool all) {
  // This replaces the trigger mode and the multi-record set-up, so callers save the mode
  // beforehand and restore it afterwards. The trigger is armed before SWTrig fires it.
  SetTriggerMode(1);
  MultiRecordSetup(1, kSanityRecordSamples);
  DisarmTrigger();
  ArmTrigger();
  SWTrig();
  for (unsigned poll = 0; poll < kSanityPolls; ++poll) {
    if (poll > 10)
      Pause(2);
    if ((all ? GetAcquiredAll() : GetAcquired()) != 0)
      return true;
  }
  G56_ERROR(ERROR_CODE_OPEN_DESKEW_TRIGGERING_FAILED);
  return false;
}

int ZYN305::LVDSSanityCheck() {
  if (WriteNamed("LVDS_CONTROL_0_O_ADDR", 0, 0x81004444))
    WriteNamed("LVDS_CONTROL_2_O_ADDR", 0, 0x7C1FF2FF);
  SetBit("MB_CSR_O_ADDR", 31);
  Pause(5);
  // Saved before TestRecord switches to mode 1. Sample skip is saved and set to 1 as well, so that
  // the record holds consecutive samples of the pattern.
  const int mode = m_trigger_mode;
  const unsigned skip = unsigned(GetSampleSkip());
  SetSampleSkip(1);
  if (!TestRecord(true)) {
    G56_LOG(kLogError, "Failed to trigger data collection in LVDSSanityCheck.\n");
    return 0;
  }
  std::vector<uint8_t> data(kSanityRecordSamples);
  void* buffers[1] = {data.data()};
  if (!GetData(buffers, kSanityRecordSamples, 1, 0, 1, 1, 0, kSanityRecordSamples, 0)) {
    G56_LOG(kLogError, "Failed to collect data in LVDSSanityCheck.\n");
    return 0;
  }
  DisarmTrigger();
  MultiRecordClose();
  SetTriggerMode(mode);
  SetSampleSkip(skip);
  // The ZYN305AC delivers the pattern with the top bit of each byte flipped.
  const int match = MatchPattern(data.data(), kSanityRecordSamples, IsAC());
  if (match == 0) {
    G56_LOG(kLogError, "LVDSSanityCheck failed, failed to find pattern boundary.\n");
    return 0;
  }
  if (match < 0) {
    G56_LOG(kLogError, "LVDSSanityCheck failed, detected mismatch between collected data and test pattern.\n");
    return 0;
  }
  return ClearBit("MB_CSR_O_ADDR", 31) ? 1 : 0;
}

// The test record is waited for on the ZYN305's bound; a board that never
// reports it fails the check with the ZYN305's code.
int ZYN504::LVDSSanityCheck() {
  // Without the D option the check passes at once and no record is taken.
  if (!DOption())
    return 1;
  if (WriteNamed("LVDS_CONTROL_0_O_ADDR", 0, 0x22E3BEC8))
    WriteNamed("LVDS_CONTROL_2_O_ADDR", 0, 0x821D7DD0);
  SetBit("MB_CSR_O_ADDR", 31);
  // Eight words per cycle mean the one-channel mode. The record is taken in that mode, and this
  // flag brings back the earlier one. Passing false for the relay argument leaves the relay bits
  // alone in both switches.
  const bool one_channel = m_words_per_cycle == 8;
  const int mode = m_trigger_mode;
  SetInterleavingModeInternal(true, false);
  if (!TestRecord(false)) {
    DisarmTrigger();
    MultiRecordClose();
    SetTriggerMode(mode);
    SetInterleavingModeInternal(one_channel, false);
    return 0;
  }
  if (!MultiRecordGetRecord(0))
    return 0;
  DisarmTrigger();
  MultiRecordClose();
  SetTriggerMode(mode);
  SetInterleavingModeInternal(one_channel, false);
  // Both a missing boundary and a mismatch fail. The bytes are read after MultiRecordClose, so
  // that call must leave the record buffer's contents in place.
  if (MatchPattern(m_records[0], kSanityRecordSamples, false) != 1)
    return 0;
  return ClearBit("MB_CSR_O_ADDR", 31) ? 1 : 0;
}

// Each attempt restarts the converters and recalibrates the input delays. Missing data bits or a
// failed link check lead to another attempt, while a failed start with all 64 bits good ends the
// call. Only attempts 0 to 2 can succeed.
int ZYN305::ResetAndSyncADCs(int calibrate_pll) {
  for (unsigned attempt = 0; attempt < m_model.sync_attempts; ++attempt) {
    SetDelayLineValuesDirect(3600, 3600);
    const bool ok = StartConverters(calibrate_pll);
    const int good = CalibratedBits();
    if (good < 64)
      G56_LOG(kLogWarning, "Failed to calibrate all ADC data bits (%d out of 2*32 calibrated).\n", good);
    if (attempt > 2) {
      G56_LOG(kLogError, "All retries failed, exiting.\n");
      return 0;
    }
    if (good < 64)
      continue;
    if (!ok)
      return 0;
    if (!LVDSSanityCheck())
      continue;
    // Reached only after the link check has passed. It loads the final control words and turns the
    // test pattern off, so the converters deliver real samples again.
    return WriteNamed("LVDS_CONTROL_0_O_ADDR", 0, 0x0180C4C4) && WriteNamed("LVDS_CONTROL_2_O_ADDR", 0, 0x7C1FF2FF) &&
                   ADCTestPattern(0, 0) && ADCTestPattern(1, 0)
               ? 1
               : 0;
  }
  return 0;
}

// Works like the ZYN305 version, but attempts 0 to 5 can succeed, and every way out of the loop
// passes through the delay settings after it.
int ZYN504::ResetAndSyncADCs(int calibrate_pll) {
  const unsigned common = DOption() ? 3600 : 2000;
  bool success = false;
  for (unsigned attempt = 0; attempt < m_model.sync_attempts; ++attempt) {
    // Boards without the D option synchronise with 2000 and 8000 on the two lines. The D option
    // uses 3600 on both.
    SetDelayLineValuesDirect(common, DOption() ? 3600 : 8000);
    SetCommonDelayLineValue(common);
    SetBarrelShiftDelay(0, 0);
    const bool ok = StartConverters(calibrate_pll);
    const int good = CalibratedBits();
    if (attempt > 5)
      break;
    if (good < 64)
      continue;
    if (!ok)
      break;
    if (!LVDSSanityCheck())
      continue;
    success = ADCTestPattern(0, 0) && ADCTestPattern(1, 0);
    break;
  }
  // Puts both lines on the common value, on success and on failure alike. Without the D option
  // this moves the second line from 8000 to 2000.
  SetDelayLineValuesDirect(common, common);
  SetCommonDelayLineValue(common);
  SetBarrelShiftDelay(0, 0);
  if (!success)
    return 0;
  return WriteNamed("LVDS_CONTROL_0_O_ADDR", 0, 0xA2633E48) && WriteNamed("LVDS_CONTROL_2_O_ADDR", 0, 0x821D7DD0)
             ? 1
             : 0;
}
