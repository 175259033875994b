// ZYN721 ADC chips and the LVDS capture interface: chip set-up, the chips'
// self-calibration and the input-delay calibration of all 100 data bits.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"
#include "gen6/Zyn721Idelay.h"

#include "ZYNConstants.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace zyn::gen6;

constexpr unsigned kTraceLevel = 0x10000;
// Bits given here are the ones WriteNamed keeps. Bits 25 to 31 survive a word write, so the
// strobes that calibration raises on bits 28 to 31 of the same registers are not disturbed.
constexpr unsigned kLvdsKeep = 0xFE000000u;
constexpr unsigned kSweepSettleMs = 15;
constexpr unsigned kCalibratePulseMs = 100;
constexpr unsigned char kChip1 = 1, kChip0 = 0;

constexpr char const* kLvdsControl[] = {"LVDS_CONTROL_0_O_ADDR", "LVDS_CONTROL_1_O_ADDR", "LVDS_CONTROL_2_O_ADDR",
                                        "LVDS_CONTROL_3_O_ADDR"};
constexpr char const* kLvdsTap[] = {"LVDS_TAP_0_O_ADDR", "LVDS_TAP_1_O_ADDR", "LVDS_TAP_2_O_ADDR",
                                    "LVDS_TAP_3_O_ADDR"};
constexpr char const* kLvdsEdges[] = {"LVDS_EDGES_0_ADDR", "LVDS_EDGES_1_ADDR", "LVDS_EDGES_2_ADDR",
                                      "LVDS_EDGES_3_ADDR"};
// One starting tap per channel, written before the sweep; options with wide_adc set take the
// second row.
constexpr unsigned kStartTaps[] = {12, 11, 8, 6};
constexpr unsigned kStartTapsOption5[] = {14, 13, 9, 8};

} // namespace

// Each word fits in the 25 low bits that kLvdsKeep leaves open. The sweep runs with these words,
// and some products replace two of them afterwards.
const uint32_t ZYN721::kLvdsDefault[4] = {0x1333DD2, 0x1F83A95, 0x12FFEA0, 0xE7105F};

// Sends three bytes: the register number with its top bit clear, then the value with the high byte
// first. Register 0x4C with 0x1C20 goes out as 4C 1C 20. A zero return from SpiSend or a raised
// m_last_command_failed both count as failure.
bool ZYN721::AdcWrite(unsigned char chip, unsigned reg, unsigned value) {
  const char bytes[3] = {char(reg & 0x7F), char(value >> 8 & 0xFF), char(value & 0xFF)};
  return SpiSend(chip, bytes, 3, 0, nullptr) != 0 && !m_last_command_failed;
}

// The set top bit makes the frame a read, so register 0x40 is sent as 0xC0, followed by two zero
// bytes that clock the reply in. The output is assigned on failure too, so the return value
// decides whether it means anything.
bool ZYN721::AdcRead(unsigned char chip, unsigned reg, unsigned* value) {
  const char bytes[3] = {char((reg & 0x7F) | 0x80), 0, 0};
  unsigned reply = 0;
  const bool ok = SpiSend(chip, bytes, 3, 0, &reply) != 0 && !m_last_command_failed;
  *value = reply & 0xFFFF;
  return ok;
}

// Both results are taken before they are combined, so chip 0 is written even when chip 1 fails.
bool ZYN721::AdcWriteBoth(unsigned reg, unsigned value) {
  const bool first = AdcWrite(kChip1, reg, value);
  const bool second = AdcWrite(kChip0, reg, value);
  return first && second;
}

// The call stands to the left of ok in the loop, so a failed word does not keep the later channels
// from being written.
bool ZYN721::WriteLvdsWords(const uint32_t (&words)[4]) {
  bool ok = true;
  for (unsigned c = 0; c < 4; ++c)
    ok = WriteNamed(kLvdsControl[c], kLvdsKeep, words[c]) && ok;
  return ok;
}

// Builds the 0x4C word from mode and option: mode 1 with wide_adc gives 0x1C0E, mode 0 without it
// gives 0x1C20. Register 0x5C stays at 2 through self-calibration and capture reset and goes to 3
// only afterwards. The result is that of CaptureReset.
bool ZYN721::SetupADC(unsigned mode) {
  const bool option5 = OptionOf(m_option_code).wide_adc;
  const unsigned word = (mode != 0 ? 0x1C00 : 0x1C20) | (option5 ? 0x0E : 0);
  AdcWriteBoth(0x4C, word);
  AdcWriteBoth(0x5C, 0x0002);
  // Must precede ADCCalibrate, which saves this register and puts it back, so the chips leave
  // set-up with 0x0010.
  AdcWriteBoth(0x40, 0x0010);
  ADCCalibrate();
  const bool ok = CaptureReset();
  AdcWriteBoth(0x5C, 0x0003);
  return ok;
}

// The order of the chain is the reset sequence, and the first failing step ends it. After a full
// run DB_CSR bit 0 is set and MB_CSR bits 29 and 18 are clear.
bool ZYN721::CaptureReset() {
  return ClearBit("DB_CSR_O_ADDR", 0) && SetBit("DB_CSR_O_ADDR", 0) && SetBit("MB_CSR_O_ADDR", 29) &&
         SetBit("MB_CSR_O_ADDR", 18) && ClearBit("DB_CSR_O_ADDR", 0) && ClearBit("MB_CSR_O_ADDR", 29) &&
         ClearBit("MB_CSR_O_ADDR", 18) && SetBit("DB_CSR_O_ADDR", 0);
}

// Raises bit 15 of register 0x40 in both chips, holds it for 100 ms and writes the earlier
// contents back. Each chip has its own saved value because the two may differ. The result is
// always 1 and says nothing about the transfers.
int ZYN721::ADCCalibrate() {
  unsigned saved1 = 0, saved0 = 0;
  AdcRead(kChip1, 0x40, &saved1);
  AdcRead(kChip0, 0x40, &saved0);
  AdcWrite(kChip1, 0x40, saved1 | 0x8000);
  AdcWrite(kChip0, 0x40, saved0 | 0x8000);
  Pause(kCalibratePulseMs);
  AdcWrite(kChip1, 0x40, saved1);
  AdcWrite(kChip0, 0x40, saved0);
  return 1;
}

// Sweeps all channels through the taps, lets SearchEyes pick a centre for each bit and loads those
// centres. Once ok turns false the remaining register writes are skipped, but the chips' 0x40
// registers are still put back. The grid gets a single verdict: one failing bit makes all 100
// entries false.
bool ZYN721::CalibrateIdelays(bool (&grid)[4][25]) {
  EyeSearch s;
  bool ok = WriteNamed("TEST_PATTERN_ADDR", 0, 0) != 0;
  unsigned saved1 = 0, saved0 = 0;
  AdcRead(kChip1, 0x40, &saved1);
  AdcRead(kChip0, 0x40, &saved0);
  AdcWriteBoth(0x40, 0x1010);

  const unsigned* start = OptionOf(m_option_code).wide_adc ? kStartTapsOption5 : kStartTaps;
  ok = ok && WriteLvdsWords(kLvdsDefault);
  for (unsigned c = 0; ok && c < 4; ++c)
    ok = WriteNamed(kLvdsTap[c], 0, start[c]) != 0;
  for (unsigned c = 0; ok && c < 4; ++c)
    ok = SetBit(kLvdsControl[c], 28) != 0;
  for (unsigned c = 0; ok && c < 4; ++c)
    ok = ClearBit(kLvdsControl[c], 28) != 0;

  auto all_taps = [&](unsigned tap) {
    for (unsigned c = 0; ok && c < 4; ++c)
      ok = WriteNamed(kLvdsTap[c], 0, tap) != 0;
  };
  // Raises the bit on all four channels before lowering it on any of them.
  auto strobe = [&](unsigned bit) {
    for (unsigned c = 0; ok && c < 4; ++c)
      ok = SetBit(kLvdsControl[c], bit) != 0;
    for (unsigned c = 0; ok && c < 4; ++c)
      ok = ClearBit(kLvdsControl[c], bit) != 0;
  };
  // Every step applies two taps three apart, t taken over by the strobe on bit 29 and t + 3 by the
  // one on bit 30. The edge words are read after the settling pause and filed under t. A failed
  // write does not leave the loop, but the words read after it go unused, since the search runs
  // only while ok holds.
  for (unsigned t = 0; t < kSweepTaps; ++t) {
    all_taps(t);
    strobe(29);
    all_taps(t + 3);
    strobe(30);
    Pause(kSweepSettleMs);
    for (unsigned c = 0; c < 4; ++c)
      s.edges[c][t] = unsigned(ReadNamed(kLvdsEdges[c]));
  }

  if (ok) {
    SearchEyes(s);
    LogEyeSearch(s);
    ok = s.ok;
  }
  for (unsigned c = 0; ok && c < 4; ++c)
    for (unsigned b = 0; ok && b < kIdelayBits; ++b) {
      // Each data bit has two delays to load, selected by b and kIdelayBits + b in the upper half
      // of the word. For b = 3 and centre 10 the first word is 0x3000B, tap 11, and the second
      // carries tap 12. Both go through the same register, so each needs its own pulse on bit 31
      // before the next word replaces it.
      ok = WriteNamed(kLvdsTap[c], 0, (b << 16) | (unsigned(s.centre[c][b] + 1) & 0x1F)) &&
           PulseBit(kLvdsControl[c], 31) &&
           WriteNamed(kLvdsTap[c], 0, ((kIdelayBits + b) << 16) | (unsigned(s.centre[c][b] + 2) & 0x1F)) &&
           PulseBit(kLvdsControl[c], 31);
    }
  // Done before the outcome is looked at, so the chips get their own settings back after a failed
  // search as well.
  AdcWrite(kChip1, 0x40, saved1);
  AdcWrite(kChip0, 0x40, saved0);
  if (ok) {
    // Words 1 and 3 differ on the two named products; words 0 and 2 stay at their defaults.
    uint32_t working[4] = {kLvdsDefault[0], kLvdsDefault[1], kLvdsDefault[2], kLvdsDefault[3]};
    if (Product("ZYN721DC") || Product("ZYN721AC")) {
      working[1] = 0x107C56A;
      working[3] = 0x18EFA0;
    }
    ok = WriteLvdsWords(working);
  }
  for (auto& channel : grid)
    for (bool& bit : channel)
      bit = ok;
  return ok;
}

// Also runs after a failed search, and then prints just the smallest-eye lines and the channels
// without a common tap.
void ZYN721::LogEyeSearch(const EyeSearch& s) {
  char line[kSweepTaps + 1];
  G56_LOG(kTraceLevel, "Optimizing idelay values\n");
  G56_LOG(kTraceLevel, "Look for a common eye for each channel\n");
  for (unsigned c = 0; c < 4; ++c) {
    SmallestEyeLine(s.smallest[c], line);
    G56_LOG(kTraceLevel, "bervec smallest_eye[%d]       %s\n", int(c), line);
    if (s.channel_failed[c])
      G56_LOG(kLogError, "Failed to find common tap value with open eye for all bits, ch=%d\n", int(c));
  }
  // Everything below relies on results of a successful search; s.chosen, for one, is used as an
  // index into the line without a range check.
  if (!s.ok)
    return;
  G56_LOG(kTraceLevel, "Look for possible eyes in channels\n");
  for (unsigned c = 0; c < 4; ++c) {
    G56_LOG(kTraceLevel, "channel_eye_taps[%d][] = %d %d %d\n", int(c), s.eyes[c][0], s.eyes[c][1], s.eyes[c][2]);
    SmallestEyeLine(s.smallest[c], line);
    // A negative entry is an empty slot. The others are marked A, B and so on at their tap
    // position.
    for (unsigned k = 0; k < kMaxEyes; ++k)
      if (s.eyes[c][k] >= 0)
        line[s.eyes[c][k]] = char('A' + k);
    G56_LOG(kTraceLevel, "bervec smallest_eye[%d]       %s\n", int(c), line);
  }
  for (unsigned m = 0; m < kMaxEyes; ++m)
    G56_LOG(kTraceLevel, "eye_choice[0,1,2,3][%d] = %2d %2d %2d %2d\n", int(m), s.choice[0][m], s.choice[1][m],
            s.choice[2][m], s.choice[3][m]);
  G56_LOG(kTraceLevel, "best_eye_choice = %d, best_eye_choice_width = %d\n", s.best, s.best_width);
  for (unsigned c = 0; c < 4; ++c) {
    SmallestEyeLine(s.smallest[c], line);
    line[s.chosen[c]] = 'X';
    G56_LOG(kTraceLevel, "bervec smallest_eye[%d]       %s\n", int(c), line);
  }
  for (unsigned c = 0; c < 4; ++c) {
    G56_LOG(kTraceLevel, "Find center tap for each bit, channel %d\n", int(c));
    for (unsigned b = 0; b < kIdelayBits; ++b) {
      // One character per tap, 1 where the edge word has this data bit set. The loop leaves the
      // terminator in the last place of the buffer alone.
      for (unsigned t = 0; t < kSweepTaps; ++t)
        line[t] = (s.edges[c][t] >> b & 1u) ? '1' : '0';
      const int centre = s.centre[c][b];
      if (centre >= 0 && centre < int(kSweepTaps))
        line[centre] = 'X';
      G56_LOG(kTraceLevel, "bervec ch=%d bit=%02d all taps: %s\n", int(c), int(b), line);
    }
  }
}

// ---- Calibration words of the ADC chips ----

namespace {
constexpr unsigned kCalibrationWords = 240;
constexpr unsigned kAlignAttempts = 25;
} // namespace

// Moves 240 calibration words through register 0x4A of one chip. A read collects into a local
// array first, so the caller's buffer, which must hold 240 entries, changes only after a complete
// transfer.
int ZYN721::ADCCalibrationTransfer(unsigned char adc, unsigned short* words, bool write) {
  if (adc > 1 || words == nullptr)
    return 0;
  // The numbering is crossed: adc 0 is chip select 1 and adc 1 is chip select 0.
  const unsigned char chip = adc == 0 ? kChip1 : kChip0;
  unsigned ignored = 0;
  if (!write)
    AdcRead(chip, 0x48, &ignored);
  bool ok = AdcWrite(chip, 0x48, 0xDFCB);
  unsigned saved = 0;
  ok = AdcRead(chip, 0x40, &saved) && ok;
  ok = AdcWrite(chip, 0x40, saved | (write ? 0x1800 : 0x0C00)) && ok;
  unsigned short read[kCalibrationWords] = {};
  // The register number never changes, so a word's place is given by its turn alone. A write sends
  // 242 words, the last two being zero; the test against kCalibrationWords keeps the index inside
  // the caller's array.
  for (unsigned k = 0; ok && k < kCalibrationWords + (write ? 2 : 0); ++k) {
    if (write) {
      ok = AdcWrite(chip, 0x4A, k < kCalibrationWords ? words[k] : 0);
    } else {
      unsigned value = 0;
      ok = AdcRead(chip, 0x4A, &value);
      read[k] = static_cast<unsigned short>(value);
    }
  }
  // The mode bits added to 0x40 are taken away again even if the transfer broke off.
  AdcWrite(chip, 0x40, saved);
  if (ok) {
    AdcWrite(chip, 0x48, 0xDF4B);
    if (!write)
      std::memcpy(words, read, sizeof read);
  }
  // Alignment is redone after a failed transfer too, but then the result can only be 0.
  return RealignAfterTransfer(ok, write);
}

int ZYN721::ReadADCCalibration(unsigned char adc, unsigned short* words) {
  return ADCCalibrationTransfer(adc, words, false);
}

int ZYN721::WriteADCCalibration(unsigned char adc, unsigned short* words) {
  return ADCCalibrationTransfer(adc, words, true);
}

// The capture path re-aligned with the chips on their test pattern; the
// interleaving state is given back as it was.
int ZYN721::RealignAfterTransfer(bool transferred, bool write) {
  // Selector and words per cycle are forced to 3 and 1 for the alignment and put back at the end
  // on both outcomes.
  const uint8_t selector = m_adc_core_selector;
  const unsigned cycle_words = m_words_per_cycle;
  m_adc_core_selector = 3;
  m_words_per_cycle = 1;
  const unsigned bit5 = unsigned(ReadNamed("TRIG_SETUP_ADDR")) >> 5 & 1;
  // Tracks the register steps apart from the alignment. Once false it stays false and skips the
  // pulses and resets, while calibration attempts go on; a result of 1 needs both this flag and an
  // alignment.
  bool flag = transferred && ClearBit("TRIG_SETUP_ADDR", 5);
  unsigned adc1 = 0, adc0 = 0;
  AdcRead(kChip1, 0x40, &adc1);
  AdcRead(kChip0, 0x40, &adc0);
  AdcWriteBoth(0x40, 0x1010);
  int result = 0;
  bool aligned = false;
  for (unsigned attempt = 0; attempt < kAlignAttempts && !aligned; ++attempt) {
    bool grid[4][25] = {};
    if (flag)
      flag = PulseBit("MB_CSR_O_ADDR", 25) != 0;
    AdcWriteBoth(0x5C, 0x0002);
    if (flag)
      flag = CaptureReset();
    AdcWriteBoth(0x5C, 0x0003);
    CalibrateIdelays(grid);
    bool all = true;
    for (auto& channel : grid)
      for (bool bit : channel)
        all = all && bit;
    // Deskew runs only when all 100 bits have calibrated; otherwise the next of up to 25 attempts
    // begins.
    aligned = all && Deskew();
  }
  if (aligned) {
    result = flag ? 1 : 0;
  } else {
    G56_LOG(kLogError, "Input calibration failed.");
    G56_ERROR(write ? ERROR_CODE_WRITE_ADC_CALIBRATION_INPUT_CALIBRATION
                    : ERROR_CODE_READ_ADC_CALIBRATION_INPUT_CALIBRATION);
  }
  // CalibrateIdelays restores 0x40 to the 0x1010 it found here, so the chips' earlier values have
  // to be written back separately.
  AdcWrite(kChip1, 0x40, adc1);
  AdcWrite(kChip0, 0x40, adc0);
  // The mask keeps all bits but bit 5, which returns to its value from before; a failure of this
  // write turns the result into 0.
  if (result == 1)
    result = WriteNamed("TRIG_SETUP_ADDR", ~(1u << 5), bit5 << 5) ? 1 : 0;
  m_adc_core_selector = selector;
  m_words_per_cycle = cycle_words;
  return result;
}
