// ZYN721 deskew: the word boundaries of the four channels aligned against
// each other from the ADC test pattern, then from the timestamp pattern.
#include "gen56/Gen5Log.h"
#include "gen6/ZYN721.h"

#include "ZYNConstants.h"
#include "hwif/HWIF.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

constexpr unsigned kTraceLevel = 0x10000;
constexpr unsigned kRecordPolls = 100;
constexpr unsigned kDirectPolls = 51;
constexpr unsigned kPollPauseMs = 2;
constexpr unsigned kTimestampPasses = 4;
constexpr unsigned kRestorePauseMs = 100;
constexpr unsigned kFirstPlainTriggerRevision = 13818;
constexpr unsigned char kChip1 = 1, kChip0 = 0;

// One value for all ZYN721 devices of the process, flipped by every deskew
// that completes; two devices may deskew at once.
std::atomic<int> g_deskew_toggle{1};

// The saved trigger-unit registers, in the order they are restored.
constexpr char const* kSavedTrigger[] = {
    "TRIG_SETUP_ADDR",     "TRIG_ARMLEVEL1_ADDR", "TRIG_ARMLEVEL2_ADDR",     "TRIG_ARMLEVEL3_ADDR",
    "TRIG_ARMLEVEL4_ADDR", "TRIG_LEVEL1_ADDR",    "TRIG_LEVEL2_ADDR",        "TRIG_LEVEL3_ADDR",
    "TRIG_LEVEL4_ADDR",    "TRIG_MASK1_ADDR",     "TRIG_MASK2_ADDR",         "TRIG_MASK3_ADDR",
    "TRIG_MASK4_ADDR",     "TRIG_COMPARE_MASK1_ADDR", "TRIG_COMPARE_MASK2_ADDR", "TRIG_COMPARE_MASK3_ADDR",
    "TRIG_COMPARE_MASK4_ADDR"};
// Saving and restoring both walk the table by index, so saved[k] belongs to the register named in
// entry k.
constexpr unsigned kSavedCount = sizeof kSavedTrigger / sizeof kSavedTrigger[0];

// First even index 0..12 where the samples run a, b, a, b.
int ReferencePoint(const int16_t* s, int a, int b) {
  // Samples 0 to 15 are examined. Odd starts are left out because a cycle is two samples, so a
  // slip of whole cycles moves the pattern by an even number. The result is -1 when the pattern is
  // not found.
  for (int i = 0; i <= 12; i += 2)
    if (s[i] == a && s[i + 1] == b && s[i + 2] == a && s[i + 3] == b)
      return i;
  return -1;
}

struct PairSlip {
  char const* in_phase;
  char const* first_one_ahead;
  char const* second_one_ahead;
  char const* first_two_ahead;
  char const* second_two_ahead;
  char const* unexpected;
  unsigned words[4]; // first one, second one, first two, second two ahead
};
// The words of the second pair are those of the first shifted left by 16 bits. SlipPair picks
// message and word together through k.
constexpr PairSlip kPairs[2] = {
    {"Channel 0 and 1 in phase, no need to add bitslip\n",
     "Channel 0 is one cycle (two samples) ahead of Channel 1, adding bitslip\n",
     "Channel 1 is one cycle (two samples) ahead of Channel 0, adding bitslip\n",
     "Channel 0 is two cycles (four samples) ahead of Channel 1, adding bitslip\n",
     "Channel 1 is two cycles (four samples) ahead of Channel 0, adding bitslip\n",
     "Unexpected bitslip value needed for channel 0 and 1\n",
     {0x3, 0x300, 0x500, 0x5}},
    {"Channel 2 and 3 in phase, no need to add bitslip\n",
     "Channel 2 is one cycle (two samples) ahead of Channel 3, adding bitslip\n",
     "Channel 3 is one cycle (two samples) ahead of Channel 2, adding bitslip\n",
     "Channel 2 is two cycles (four samples) ahead of Channel 3, adding bitslip\n",
     "Channel 3 is two cycles (four samples) ahead of Channel 2, adding bitslip\n",
     "Unexpected bitslip value needed for channel 2 and 3\n",
     {0x30000, 0x3000000, 0x5000000, 0x50000}},
};

} // namespace

// The word is written between two zeros, so the register changes even when the same word is
// applied twice in a row. The chain stops at the first write that fails.
bool ZYN721::ApplyBitslip(unsigned word) {
  return WriteNamed("BITSLIP_CTRL_O_ADDR", 0, 0) && WriteNamed("BITSLIP_CTRL_O_ADDR", 0, word) &&
         WriteNamed("BITSLIP_CTRL_O_ADDR", 0, 0);
}

void ZYN721::SlipPair(unsigned pair, int i, int j) {
  const PairSlip& p = kPairs[pair];
  if (i == j) {
    G56_LOG(kLogInfo, "%s", p.in_phase);
    return;
  }
  // The differences are taken modulo 10, so a pair seen across the wrap gives the same answer: i =
  // 8, j = 0 gives d = 2, just as i = 2, j = 4 does.
  const int d = (j - i + 10) % 10, e = (i - j + 10) % 10;
  int k = -1;
  char const* message = p.unexpected;
  if (d == 2)
    k = 0, message = p.first_one_ahead;
  else if (e == 2)
    k = 1, message = p.second_one_ahead;
  else if (d == 4)
    k = 2, message = p.first_two_ahead;
  else if (e == 4)
    k = 3, message = p.second_two_ahead;
  // Without a match k is still -1, so the message is logged as an error and no slip is written.
  G56_LOG(k < 0 ? kLogError : kLogInfo, "%s", message);
  if (k >= 0)
    ApplyBitslip(p.words[k]);
}

// Channels 2·pair (pattern 4, 16) and 2·pair + 1 (pattern 0, 8): their
// reference points, then the bitslip between them.
bool ZYN721::AlignPair(const int16_t* const (&ch)[4], unsigned pair) {
  const int i = ReferencePoint(ch[2 * pair], 4, 16);
  const int j = ReferencePoint(ch[2 * pair + 1], 0, 8);
  // Without both reference points there is no difference to correct, so nothing is slipped. When
  // both are missing, the log names the even channel.
  if (i < 0 || j < 0) {
    G56_LOG(kLogError, "Failed to find ADC test pattern reference point for channel %u\n", 2 * pair + (i < 0 ? 0 : 1));
    return false;
  }
  SlipPair(pair, i, j);
  return true;
}

// Polls up to 100 times. The first 51 polls follow each other directly to catch a quick trigger,
// and the other 49 each add a 2 ms pause, so giving up takes at least 98 ms.
bool ZYN721::WaitForRecord() {
  for (unsigned poll = 0; poll < kRecordPolls; ++poll) {
    if (GetAcquiredAll())
      return true;
    if (poll >= kDirectPolls)
      Pause(kPollPauseMs);
  }
  G56_ERROR(ERROR_CODE_OPEN_DESKEW_TRIGGERING_FAILED);
  G56_LOG(kLogError, "Failed to trigger data collection during deskew.\n");
  return false;
}

// One record of 128 samples read into the work buffers; the channels in
// board order (reversed when the USB flag asks for it).
bool ZYN721::DeskewRecord(bool board_order, const int16_t* (&channels)[4]) {
  // MultiRecordGetRecord directs the samples into the work buffers as 16-bit values, which is why
  // they are read back here as int16_t. The next readout reuses those buffers, so a caller must be
  // done with the channels before it.
  if (!MultiRecordGetRecord(0))
    return false;
  DisarmTrigger();
  // Over USB with one word per cycle, MultiRecordGetRecord put output 0 into work buffer 4, and 4
  // - c finds output c again.
  for (unsigned c = 0; c < 4; ++c)
    channels[c] = static_cast<const int16_t*>(GetPtrData(board_order && m_usb_flag ? 4 - c : c + 1));
  MultiRecordClose();
  return channels[0] && channels[1] && channels[2] && channels[3];
}

int ZYN721::Deskew() {
  const int saved_mode = GetTriggerMode();
  SetBit("MB_CSR_O_ADDR", 31);
  unsigned adc1 = 0, adc0 = 0;
  // Both values must be read before AdcWriteBoth overwrites register 0x40. They are needed again
  // at the end and in TimestampPasses, which uses them to take a chip out of timestamp mode.
  AdcRead(kChip1, 0x40, &adc1);
  AdcRead(kChip0, 0x40, &adc0);
  AdcWriteBoth(0x40, 0x1010);
  const unsigned saved_pattern = unsigned(ReadNamed("TEST_PATTERN_ADDR"));
  unsigned saved[kSavedCount];
  for (unsigned k = 0; k < kSavedCount; ++k)
    saved[k] = unsigned(ReadNamed(kSavedTrigger[k]));
  const unsigned saved_pretrig = unsigned(ReadNamed("PRE_TRIG_WORDS_ADDR"));

  WriteNamed("TEST_PATTERN_ADDR", 0, 0);
  WriteLvdsWords(kLvdsDefault);
  SetTriggerDelay(0);
  SetPreTrigSamples(0);
  SetTriggerMode(1);
  MultiRecordSetup(1, 128);
  DisarmTrigger();
  if (m_hwif != nullptr)
    m_hwif->FlushBuffers();
  ArmTrigger();
  G56_LOG(kTraceLevel, "Deskew triggering...\n");
  SWTrig();

  bool ok = WaitForRecord();
  const int16_t* ch[4] = {};
  // Each step runs only if the ones before it succeeded, so the channel pointers are not used
  // unless DeskewRecord has filled them.
  ok = ok && DeskewRecord(true, ch);
  ok = ok && AlignPair(ch, 0);
  if (ok) {
    G56_LOG(kTraceLevel, "Bitslips values determined\n");
    G56_LOG(kTraceLevel, "A:     B:     C:     D:     , i = %d\n", m_usb_flag ? 5 : 4);
    for (unsigned k = 0; k < 32; ++k)
      G56_LOG(kTraceLevel, "   %03X    %03X    %03X    %03X\n", ch[0][k] & 0xFFF, ch[1][k] & 0xFFF, ch[2][k] & 0xFFF,
              ch[3][k] & 0xFFF);
    ok = AlignPair(ch, 1);
  }

  bool restore_trigger = ok;
  if (ok) {
    ok = TimestampPasses(restore_trigger, adc1, adc0);
  }
  if (restore_trigger) {
    for (unsigned k = 0; k < kSavedCount; ++k)
      WriteNamed(kSavedTrigger[k], 0, saved[k]);
    SetPreTrigWords(saved_pretrig);
    SetTriggerMode(saved_mode);
    // fetch_xor flips the value and returns the old one in a single atomic step, so two devices
    // finishing together get different settings: the one that finds 1 writes 0x6C, the other 0x64.
    const bool was_one = g_deskew_toggle.fetch_xor(1) == 1;
    PllReg(0x0F7, was_one ? 0x6C : 0x64, 0xFF);
    PllReg(0x232, 1, 0xFF);
    if (ok)
      G56_LOG(kLogInfo, "Deskew done.\n");
  }

  // From here on the steps run after a failure too, so the ADC registers, the test pattern and the
  // control bit are put back in either case.
  AdcWrite(kChip1, 0x40, adc1);
  Pause(kRestorePauseMs);
  AdcWrite(kChip0, 0x40, adc0);
  WriteNamed("TEST_PATTERN_ADDR", 0, saved_pattern);
  ClearBit("MB_CSR_O_ADDR", 31);
  // The deskew itself ran on the default LVDS words. Two products get their own words 1 and 3
  // afterwards; the others get the defaults again.
  uint32_t working[4] = {kLvdsDefault[0], kLvdsDefault[1], kLvdsDefault[2], kLvdsDefault[3]};
  if (Product("ZYN721DC") || Product("ZYN721AC")) {
    working[1] = 0x107C56A;
    working[3] = 0x118EFA0;
  }
  WriteLvdsWords(working);
  return ok ? 1 : 0;
}

// Steps of the timestamp pattern; `restore` false when the trigger
// registers stay at their timestamp values (the record could not be read).
bool ZYN721::TimestampPasses(bool& restore, unsigned adc1, unsigned adc0) {
  // Both branches set bit 4 and the 0x780 field and zero the trigger levels. Newer revisions add
  // bits 24 to 26 and a test pattern bit, while older ones have their mask registers programmed as
  // well.
  if (m_com_fpga_revision >= kFirstPlainTriggerRevision) {
    SetBit("TRIG_SETUP_ADDR", 4);
    for (unsigned bit : {24u, 25u, 26u})
      SetBit("TRIG_SETUP_ADDR", bit);
    // The two numbers are complements: 0x780 covers bits 7 to 10, and 0xFFFFF87F has exactly those
    // bits clear.
    WriteNamed("TRIG_SETUP_ADDR", 0xFFFFF87F, 0x780);
    for (unsigned k = 1; k <= 4; ++k) {
      WriteNamed(("TRIG_ARMLEVEL" + std::to_string(k) + "_ADDR").c_str(), 0, 16);
      WriteNamed(("TRIG_LEVEL" + std::to_string(k) + "_ADDR").c_str(), 0, 0);
    }
    SetBit("TEST_PATTERN_ADDR", 5);
  } else {
    SetBit("TRIG_SETUP_ADDR", 4);
    WriteNamed("TRIG_SETUP_ADDR", 0xFFFFF87F, 0x780);
    for (unsigned k = 1; k <= 4; ++k) {
      const unsigned odd = k % 2 == 1 ? 1 : 0x1000;
      WriteNamed(("TRIG_ARMLEVEL" + std::to_string(k) + "_ADDR").c_str(), 0, odd);
      WriteNamed(("TRIG_LEVEL" + std::to_string(k) + "_ADDR").c_str(), 0, 0);
      WriteNamed(("TRIG_MASK" + std::to_string(k) + "_ADDR").c_str(), 0, odd);
      WriteNamed(("TRIG_COMPARE_MASK" + std::to_string(k) + "_ADDR").c_str(), 0, 0);
    }
  }
  AdcWriteBoth(0x40, 0x0018);

  // A pass measures first and corrects afterwards, so a correction is confirmed by the next pass.
  // Four passes therefore leave room for three confirmed corrections; one made in the last pass
  // still ends in false.
  for (unsigned pass = 0; pass < kTimestampPasses; ++pass) {
    // The setup is repeated in each pass because DeskewRecord disarms the trigger and closes the
    // multi-record session.
    SetTriggerDelay(0);
    SetPreTrigWords(1);
    SetTriggerMode(3);
    MultiRecordSetup(1, 128);
    DisarmTrigger();
    ArmTrigger();
    ClearBit("DB_CSR_O_ADDR", 0);
    const bool arrived = WaitForRecord();
    // The bit is set again before the result is looked at, so it is restored even when no record
    // arrived.
    SetBit("DB_CSR_O_ADDR", 0);
    const int16_t* ch[4] = {};
    if (!arrived || !DeskewRecord(false, ch)) {
      restore = false;
      return false;
    }
    int f[4];
    for (unsigned c = 0; c < 4; ++c) {
      // Bit 0 of the first 32 samples is gathered into one word, and its lowest set bit tells
      // where the timestamp first appears. If sample 6 is the first with the bit set, f is 6. Zero
      // is handled apart because __builtin_ctz is undefined for it.
      uint32_t bits = 0;
      for (unsigned k = 0; k < 32; ++k)
        bits |= uint32_t(ch[c][k] & 1) << k;
      f[c] = bits != 0 ? __builtin_ctz(bits) : -1;
    }
    // An index of 0 is not accepted, since no earlier sample shows where the bit rose, and -1
    // means that it was not seen at all.
    if (f[0] == f[1] && f[0] == f[2] && f[0] == f[3] && f[0] > 0)
      return true;
    if (std::abs(f[0] - f[2]) % 2 == 1 || std::abs(f[0] - f[3]) % 2 == 1)
      return false;
    // The correction used below moves a channel by four samples, so other distances cannot be
    // removed. Indices 6, 6, 8, 6 end here.
    if (std::abs(f[0] - f[1]) % 4 != 0 || std::abs(f[0] - f[2]) % 4 != 0 || std::abs(f[0] - f[3]) % 4 != 0) {
      G56_LOG(kLogInfo, "Encountered a skew between channels that cannot be compensated for, retrying\n");
      return false;
    }
    // The reference is the channel where the bit appears last, since the others are ahead of it
    // and can be slipped toward it. Indices 6, 10, 10, 6 make channel 1 the reference and slip
    // channels 0 and 3.
    unsigned reference = 0;
    for (unsigned c = 1; c < 4; ++c)
      if (f[c] > f[reference])
        reference = c;
    for (unsigned c = 0; c < 4; ++c) {
      if (c == reference || f[c] == f[reference])
        continue;
      if (f[reference] - f[c] == 4) {
        G56_LOG(kLogInfo, "Channel %u is ahead of the reference channel %u, adding 2 bitslip\n", c, reference);
        ApplyBitslip(0x5u << (8 * c));
      } else {
        G56_LOG(kLogInfo, "Cannot slip into correct position, leaving and reentering timestamp mode\n");
        // Channels 0 and 1 belong to chip 1, channels 2 and 3 to chip 0. Writing the saved value
        // and then 0x0018 makes the reference channel's chip leave and reenter timestamp mode, and
        // the next pass measures the result.
        const unsigned char chip = reference < 2 ? kChip1 : kChip0;
        AdcWrite(chip, 0x40, chip == kChip1 ? adc1 : adc0);
        AdcWrite(chip, 0x40, 0x0018);
      }
    }
  }
  return false;
}
