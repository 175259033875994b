/*
 * Programs an LMK0482x clock chip over SPI, mostly from a register image held in memory. Member
 * settings are first turned into image entries, the output pairs are encoded on top, and
 * WriteRegisterMap then merges the overrides and sends the result. ReadPllType has to run before
 * any of this, because register layouts, limits and bit positions depend on the type it stores.
 * Some setters only change a member and need a rebuilt image to take effect, while others write
 * the chip at once and leave the image alone. Status and lock calls read the chip directly.
 * Results are 1 for success and 0 for failure.
 */
#include "HWModules/HWMod_LMK0482x_generic.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "base/GenMod_SPI.h"

#include <cstdio>
#include <memory>

// Both macros name m_logger directly, so they work only where that member is in scope. __LINE__
// expands to the line of the use.
#define LMK_ERROR(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, op, __LINE__, __VA_ARGS__)
#define LMK_INFO(op, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, op, __LINE__, __VA_ARGS__)

namespace {
// The DCLK analog delay code: five bits of 25 ps steps, above the three low
// bits of its register.
constexpr int kDclkDelayStepPs = 25;
// 799 ps: the last step covers 775 to 799, and 799 / 25 still gives 31, the largest five-bit code.
constexpr int kDclkDelayMaxPs = 31 * kDclkDelayStepPs + kDclkDelayStepPs - 1;
} // namespace

// A caller value must fit its register field: anything larger would reach
// the neighbouring fields.
#define LMK_REFUSE_UNLESS_FITS(op, what, value, max)                                          \
  do {                                                                                        \
    if ((value) < 0 || (value) > (max)) {                                                     \
      LMK_ERROR(op, "%s %d not valid, valid values are 0-%d.\n", what, int(value), int(max)); \
      return 0;                                                                               \
    }                                                                                         \
  } while (0)

// -1 marks an image entry without a value, which WriteRegisterMap does not send; a mask of 0 means
// the register has no override.
HWMod_LMK0482x_generic::HWMod_LMK0482x_generic(GenMod_SPI* spi, ZYNTraceLogger* logger) : m_spi(spi), m_logger(logger) {
  for (int i = 0; i < kRegisterCount; ++i) {
    m_register_cache[i] = -1;
    m_register_override[i] = 0;
    m_register_override_mask[i] = 0;
  }
}

HWMod_LMK0482x_generic::~HWMod_LMK0482x_generic() {}

// Only stores the settings, with no SPI traffic; the four-wire choice reaches the chip in Reset.
int HWMod_LMK0482x_generic::Init(unsigned chip_select, bool four_wire) {
  m_chip_select = chip_select;
  m_four_wire_spi = four_wire;
  return 1;
}

// Sends the address as a high nibble and a low byte, then the value: 0x15D goes out as 0x01, 0x5D.
// Only the low eight bits of value are sent.
int HWMod_LMK0482x_generic::Write(int address, int value) {
  char tx[3] = {char((address >> 8) & 0x0F), char(address & 0xFF), char(value)};
  char rx[3] = {};
  return m_spi->Send(m_chip_select, tx, 3, 0, 0, 0, rx) ? 1 : 0;
}

// Bit 7 of the first byte marks a read, so 0x15D goes out as 0x81, 0x5D, and the answer is taken
// from the third byte. value is filled even when the transfer fails, so the result has to be
// checked before it is used.
int HWMod_LMK0482x_generic::Read(int address, int* value) {
  char tx[3] = {char(0x80 | ((address >> 8) & 0x0F)), char(address & 0xFF), 0};
  char rx[3] = {};
  int ok = m_spi->Send(m_chip_select, tx, 3, 4, 0, 0, rx) ? 1 : 0;
  if (value)
    *value = static_cast<unsigned char>(rx[2]);
  return ok;
}

// Changes only the bits in mask by reading the register first: old 0x93 with value 1 and mask 3
// becomes 0x91. An empty mask succeeds without traffic, and a full one saves the read.
int HWMod_LMK0482x_generic::Write(int address, int value, int mask) {
  if (mask == 0)
    return 1;
  if (mask == 255)
    return Write(address, value);
  int old = 0;
  if (!Read(address, &old))
    return 0;
  return Write(address, (value & mask) | (old & ~mask));
}

// Stores the revision as the type that Is04832 and the encoders rely on, and loads the VCO limits
// for it. The limits are overwritten on each successful call, so RelaxVCORequirements has to come
// afterwards.
int HWMod_LMK0482x_generic::ReadPllType() {
  int id0 = 0, id1 = 0, revision = 0;
  if (!Read(4, &id0) || !Read(5, &id1))
    return 0;
  int ok = Read(6, &revision);
  m_pll_type = revision;
  struct Kind {
    int id0, id1, revision;
    const char* name;
    int vco0_min, vco0_max, vco1_min, vco1_max;
  };
  // The first three chips share one identifier and differ only in the revision, so all three
  // values must match. The last four columns are the VCO limits in MHz.
  static const Kind kinds[] = {
      {0xD0, 0x5B, kTypeLMK04821, "LMK04821", 1930, 2075, 2920, 3080},
      {0xD0, 0x5B, kTypeLMK04826B, "LMK04826B", 1840, 1970, 2440, 2505},
      {0xD0, 0x5B, kTypeLMK04828B, "LMK04828B", 2370, 2630, 2920, 3080},
      {0x63, 0xD1, kTypeLMK04832, "LMK04832", 2440, 2580, 2945, 3255},
  };
  bool known_id = (id0 == 0xD0 && id1 == 0x5B) || (id0 == 0x63 && id1 == 0xD1);
  if (!known_id) {
    LMK_ERROR("ReadPllType", "PLL returned unknown product identifier %02X%02X\n", id0, id1);
    return 0;
  }
  for (const Kind& k : kinds) {
    if (k.id0 == id0 && k.id1 == id1 && k.revision == revision) {
      LMK_INFO("ReadPllType", "PLL detected: %s\n", k.name);
      m_vco0_min = k.vco0_min;
      m_vco0_max = k.vco0_max;
      m_vco1_min = k.vco1_min;
      m_vco1_max = k.vco1_max;
      return ok;
    }
  }
  LMK_ERROR("ReadPllType", "Unknown PLL IC version: %d\n", revision);
  return 0;
}

// Leaves 0 in 0x15D, where SetRegisterMapDefaults plans 0xFF, so the test belongs before
// WriteRegisterMap.
int HWMod_LMK0482x_generic::TestWriteRead() {
  static const int patterns[] = {0xFF, 0x55, 0x00};
  for (int pattern : patterns) {
    int value = 0;
    if (!Write(0x15D, pattern) || !Read(0x15D, &value)) {
      LMK_ERROR("TestWriteRead", "PLL failed register read/write test.\n");
      return 0;
    }
    if (value != pattern) {
      LMK_ERROR("TestWriteRead", "PLL failed register read/write test - wrote 0x%02X, read %02X\n", pattern, value);
      return 0;
    }
  }
  return 1;
}

// The reset write comes first because it would undo the settings after it. In four-wire mode the
// SPI mode is then set again, and status pin 1 is given function 7. SetRegisterMapDefaults gives
// 0x15F no value, so it does not disturb that pin setting.
int HWMod_LMK0482x_generic::Reset() {
  if (!Write(0, 0x80))
    return 0;
  if (m_four_wire_spi && !Write(0, 0x10))
    return 0;
  if (!Write(2, 0))
    return 0;
  if (m_four_wire_spi && !SetStatusPinFunction(1, 7))
    return 0;
  return 1;
}

// Fills the eight image entries of pair k, which start at 0x100 + 8 * k, so pair 3 begins at
// 0x118. d is the final divider, already scaled by the caller. With map_formats the formats are
// indexes to translate, otherwise raw register codes. Every check comes before the first Set of
// its branch, so a refused pair leaves its entries as they were.
int HWMod_LMK0482x_generic::EncodePair(int k, const ClockOutputPair& p, int d, bool map_formats,
                                       const char* operation) {
  const int r = 0x100 + 8 * k;
  if (Is04832()) {
    if (d > 1023) {
      LMK_ERROR(operation, "Attempted to set channel divider %d, above maximum of 1023.\n", d);
      return 0;
    }
    // With both outputs off, these two entries are enough, and the format and delay checks below
    // are skipped.
    if (p.dclk_mode == 0 && p.sdclk_mode == 0) {
      Set(r + 2, 0x80);
      Set(r + 3, 0x50);
      return 1;
    }
    if (p.dclk_analog_delay > 0) {
      LMK_ERROR(operation, "DCLK analog delay is not supported on the LMK04832 PLL.\n");
      return 0;
    }
    // A divider of 0 means bypass, which is accepted only with format codes 7 to 9.
    if (d == 0 && !(p.dclk_format >= 7 && p.dclk_format <= 9)) {
      LMK_ERROR(operation, "Channel divider bypass not supported unless clock format is CML.\n");
      return 0;
    }
    int r5 = 0;
    if (p.sdclk_analog_delay > 0) {
      if (p.sdclk_analog_delay < 125 || p.sdclk_analog_delay > 608) {
        LMK_ERROR(operation, "SDCLK delay %d outside allowed range (125-608).\n", p.sdclk_analog_delay);
        return 0;
      }
      // Steps of 21 ps from 125, rounded down: 608 gives 23, stored as 0x37. Bit 5 tells the
      // shortest delay, 0x20, from no delay, 0.
      r5 = ((p.sdclk_analog_delay - 125) / 21) | 0x20;
    }
    Set(r + 0, d & 0xFF);
    Set(r + 1, 8);
    // The divider's top two bits go here and its low byte into r + 0: 600 is 0x258, so 2 lands
    // here and 0x58 there. Dividers below 5 also need the 0x60 bits.
    Set(r + 2, ((d >> 8) & 3) | (d < 5 ? 0x60 : 0));
    Set(r + 3, (p.dclk_mode == 2 ? 0x60 : 0x40) + (d == 1 ? 4 : 0) + (d == 0 ? 8 : 0));
    Set(r + 4, p.sdclk_mode == 0 ? 0x34 : p.sdclk_mode == 1 ? 0x20 : 0x10);
    Set(r + 5, r5);
    Set(r + 6, 8);
    Set(r + 7, ((p.sdclk_format << 4) | p.dclk_format) & 0xFF);
    return 1;
  }
  if (d > 32) {
    LMK_ERROR(operation, "Attempted to set channel divider %d, above maximum of 32.\n", d);
    return 0;
  }
  if (p.dclk_mode == 0 && p.sdclk_mode == 0) {
    // This family has its off bits in r + 6, not in r + 2 and r + 3 as on the LMK04832.
    Set(r + 6, 0xFF);
    return 1;
  }
  int r7 = 0;
  if (map_formats) {
    // -1 marks an index without a code. The SDCLK codes are already shifted into the high nibble,
    // so DCLK index 4 with SDCLK index 1 gives 0x05 | 0x10 = 0x15.
    static const int dclk_codes[] = {0, 1, -1, -1, 5, 6};
    static const int sdclk_codes[] = {0x00, 0x10, -1, -1, 0x50, 0x60};
    // The range test guards the table access, so an index outside 0-5 ends up as unsupported too.
    int dc = (p.dclk_format >= 0 && p.dclk_format <= 5) ? dclk_codes[p.dclk_format] : -1;
    int sc = (p.sdclk_format >= 0 && p.sdclk_format <= 5) ? sdclk_codes[p.sdclk_format] : -1;
    if (dc < 0) {
      LMK_ERROR(operation, "Unsupported DCLK format: %d.\n", int(p.dclk_format));
      return 0;
    }
    if (sc < 0) {
      LMK_ERROR(operation, "Unsupported SDCLK format: %d.\n", int(p.sdclk_format));
      return 0;
    }
    r7 = dc | sc;
  } else {
    r7 = (p.dclk_format | (p.sdclk_format << 4)) & 0xFF;
  }
  // The SYSREF delay code is four bits from 450 ps in 150 ps steps; a value
  // below would give a negative entry, read as "not to be written".
  int r5 = 0;
  if (p.sdclk_analog_delay > 0) {
    if (p.sdclk_analog_delay < 450 || p.sdclk_analog_delay > 2700) {
      LMK_ERROR(operation, "SDCLK delay %d outside allowed range (450-2700).\n", p.sdclk_analog_delay);
      return 0;
    }
    // Rounds down to the step: 700 ps gives 250 / 150 = 1, stored as 0x11, which is 600 ps. The
    // upper limit of 2700 gives 15 and just fills the four bits.
    r5 = ((p.sdclk_analog_delay - 450) / 150) | 0x10;
  }
  if (p.dclk_analog_delay < 0 || p.dclk_analog_delay > kDclkDelayMaxPs) {
    LMK_ERROR(operation, "DCLK analog delay %d outside allowed range (0-%d).\n", p.dclk_analog_delay, kDclkDelayMaxPs);
    return 0;
  }
  const bool ddelay = p.dclk_analog_delay > 0;
  const int dl = p.dclk_analog_delay;
  // Only five bits hold the divider, so 32 leaves them at zero, the same as 0. The next entries
  // keep the two apart: r + 3 is 2 only for a divider of 0.
  Set(r + 0, (d | 0x60) & 0xFF);
  Set(r + 1, 0x55);
  // The delay code sits above three mode bits: 100 ps is code 4, so a divider of 8 gives 4 * 8 + 3
  // = 0x23, and a divider of 1 gives 0x26. A delay of 1 to 24 ps has code 0 but still selects the
  // delay mode.
  Set(r + 3, d == 0 ? 2 : d == 1 ? (dl / kDclkDelayStepPs) * 8 + 6 : ddelay ? (dl / kDclkDelayStepPs) * 8 + 3 : 0);
  Set(r + 4, p.sdclk_mode == 1 ? 0x22 : 2);
  Set(r + 5, r5);
  // The upper bits follow the divider and delay choice made for r + 3, and 5 is added when SDCLK
  // is off: divider 4, no delay and SDCLK off give 0x75.
  Set(r + 6, (d == 1 ? (!ddelay ? 0x30 : 0) : (ddelay ? 0x40 : 0x70)) + (p.sdclk_mode == 0 ? 5 : 0));
  Set(r + 7, r7);
  return 1;
}

// Encodes the stored pairs into the image and writes nothing to the chip. It stops at the first
// refused pair, with the earlier ones already encoded.
int HWMod_LMK0482x_generic::SetupClockPairs() {
  for (int k = 0; k < 7; ++k) {
    const ClockOutputPair& p = m_clock_pairs[k];
    // The pair selected as feedback keeps its own divider, while the others are multiplied by
    // m_channel_divider: 2 with a channel divider of 4 becomes 8.
    bool feedback = (k == 3 && m_feedback_mux == 0) || (k == 4 && m_feedback_mux == 1);
    int d = feedback ? p.divider : p.divider * m_channel_divider;
    if (!EncodePair(k, p, d, true, "SetupClockPairs"))
      return 0;
  }
  return 1;
}

// Replaces one pair in the image using the divider and format codes exactly as passed.
// m_clock_pairs is not updated, so a later SetupClockPairs overwrites this pair.
int HWMod_LMK0482x_generic::SetupOutput(int pair, DCLKMode dclk_mode, SDCLKMode sdclk_mode, int divider,
                                        ClkFormat dclk_format, ClkFormat sdclk_format, int dclk_analog_delay,
                                        int sdclk_analog_delay) {
  // Pair 6 ends at 0x137; a higher index would run into the common registers from 0x138 on.
  if (pair < 0 || pair > 6)
    return 0;
  ClockOutputPair p(dclk_mode, sdclk_mode, divider, dclk_format, sdclk_format, dclk_analog_delay, sdclk_analog_delay,
                    true);
  return EncodePair(pair, p, divider, false, "SetupOutput");
}

// Rebuilds the common part of the image from the members, without SPI traffic. It has to run again
// after a setter that only stores its value, or WriteRegisterMap sends the old settings.
int HWMod_LMK0482x_generic::SetRegisterMapDefaults() {
  const bool lmk32 = Is04832();
  Set(0x138, (m_vco_choice << 5) | (m_oscout_mux << 4) | 0x08);
  Set(0x139, m_sysref_mux);
  SetSplit(0x13A, m_sysref_divider);
  Set(0x13E, 0);
  // The PLL2 feedback bit is bit 5 on the LMK04832 and bit 4 on the others. SetPLL2FeedbackPath
  // uses the same positions, so the two must change together.
  if (lmk32)
    Set(0x13F,
        (m_pll2_input << 7) | (m_pll2_feedback_path << 5) | (m_pll1_feedback_path << 3) | (m_feedback_mux << 1) | 1);
  else
    Set(0x13F, (m_pll2_feedback_path << 4) | (m_pll1_feedback_path << 3) | (m_feedback_mux << 1) | 1);
  Set(0x140, m_pll1_enabled ? 0 : 0x80);
  Set(0x141, 0);
  Set(0x142, 0);
  Set(0x143, m_sync_mode | 0x90);
  Set(0x144, 0);
  Set(0x145, lmk32 ? 0 : 0x7F);
  Set(0x146, 0);
  // With VCO choice 2, the direct clock, the PLL1 input is ignored. Otherwise input 1 gives 0x1A.
  Set(0x147, m_vco_choice == 2 ? 2 : (m_pll1_input << 4) | 0x0A);
  Set(0x148, 0x0B);
  Set(0x149, 0x0B);
  Set(0x14A, 0x02);
  Set(0x14B, 0x16);
  Set(0x150, lmk32 ? 0x01 : 0x09);
  Set(0x151, 0x02);
  Set(0x152, 0);
  SetSplit(0x153, m_clkin0_r_divider);
  SetSplit(0x155, m_clkin1_r_divider);
  Set(0x157, 0);
  Set(0x158, 0x96);
  SetSplit(0x159, m_pll1_n_divider);
  Set(0x15B, 0x14);
  Set(0x15C, 0x3F);
  Set(0x15D, 0xFF);
  SetSplit(0x160, m_pll2_r_divider);
  const double f = m_pll2_reference_frequency;
  // Bits 2 to 4 carry the range of the PLL2 reference in MHz: 100 adds 0x04, 200 adds 0x08, 300
  // adds 0x10, and 63 or less adds nothing. The limits belong to the lower range, so exactly 127
  // still adds 0x04.
  int r162 = (GetVcoPrescalerRegisterValue(m_pll2_prescaler) << 5) | (m_pll2_doubler ? 1 : 0);
  if (f > 255)
    r162 += 0x10;
  else if (f > 127)
    r162 += 0x08;
  else if (f > 63)
    r162 += 0x04;
  Set(0x162, r162 & 0xFF);
  Set(0x163, 0);
  Set(0x164, (m_pll2_n_cal_divider >> 8) & 0xFF);
  Set(0x165, m_pll2_n_cal_divider & 0xFF);
  if (!lmk32) {
    Set(0x171, 0xAA);
    Set(0x172, 0x02);
  }
  bool known = m_pll_type == kTypeLMK04821 || m_pll_type == kTypeLMK04826B || m_pll_type == kTypeLMK04828B || lmk32;
  // The image is filled only up to 0x165 at this point, so after a 0 the caller must not go on to
  // WriteRegisterMap.
  if (!known)
    return 0;
  Set(0x166, 0);
  Set(0x167, (m_pll2_n_divider >> 8) & 0xFF);
  Set(0x168, m_pll2_n_divider & 0xFF);
  Set(0x169, 0x59);
  Set(0x16A, 0x3F);
  Set(0x16B, 0xFF);
  Set(0x16C, 0);
  Set(0x16D, 0);
  Set(0x173, lmk32 ? 0x10 : 0);
  if (m_pll_type == kTypeLMK04821) {
    int code = GetVCO1DividerRegisterValue();
    Set(0x174, code);
  }
  if (m_pll_type == kTypeLMK04821 || m_pll_type == kTypeLMK04828B) {
    Set(0x17C, 0x15);
    Set(0x17D, 0x33);
  } else if (m_pll_type == kTypeLMK04826B) {
    Set(0x17C, 0x18);
    Set(0x17D, 0x77);
  }
  return 1;
}

// Merges the overrides into the image itself, then sends the entries that have a value. Removing
// an override later therefore does not bring the old entry back; the entry has to be set again.
int HWMod_LMK0482x_generic::WriteRegisterMap() {
  bool ok = true;
  for (int i = 0; i < kRegisterCount; ++i) {
    const int mask = m_register_override_mask[i];
    if (mask == 255) {
      m_register_cache[i] = m_register_override[i];
    } else if (mask > 0) {
      // A partial override needs a value for the remaining bits, so a register without an image
      // entry is read from the chip first.
      if (m_register_cache[i] == -1 && ok) {
        int value = 0;
        if (Read(i, &value))
          m_register_cache[i] = value;
        else
          ok = false;
      }
      // Entry 0x90 with override 0x03 and mask 0x03 becomes 0x93.
      m_register_cache[i] = (m_register_override[i] & mask) | (m_register_cache[i] & ~mask);
    }
  }
  // After the first failure ok stays false and the remaining calls do nothing, which leaves the
  // chip partly programmed.
  auto put = [&](int address) {
    if (ok && m_register_cache[address] != -1 && !Write(address, m_register_cache[address]))
      ok = false;
  };
  // Starts at 1, so register 0 with its reset and SPI mode bits is not touched here.
  for (int a = 1; a <= 0x165; ++a)
    put(a);
  if (Is04832()) {
    // Goes out ahead of the N divider, and a second time in its place in the loop.
    put(0x173);
    for (int a = 0x166; a <= 0x17B; ++a)
      put(a);
  } else {
    // These have to be in place before 0x168 is written, since that write starts the calibration
    // of the PLL2 VCO. Plain address order would send them too late.
    put(0x174);
    put(0x17C);
    put(0x17D);
    for (int a = 0x166; a <= 0x17B; ++a)
      if (a != 0x174)
        put(a);
  }
  return ok ? 1 : 0;
}

// The index check protects both arrays. Nothing reaches the chip until WriteRegisterMap runs, and
// a mask of 0 removes the override.
int HWMod_LMK0482x_generic::OverrideRegisterDefaultMasked(int index, int value, int mask) {
  // Debug commands pass caller values straight through.
  if (index < 0 || index >= kRegisterCount)
    return 0;
  m_register_override[index] = value;
  m_register_override_mask[index] = mask;
  return 1;
}

// A value of -1 removes the override; anything else replaces the whole register.
int HWMod_LMK0482x_generic::OverrideRegisterDefault(int index, int value) {
  return value == -1 ? OverrideRegisterDefaultMasked(index, 0, 0) : OverrideRegisterDefaultMasked(index, value, 255);
}

// value is assigned even after a failed read, so callers have to test the result first.
int HWMod_LMK0482x_generic::ReadBit(int address, int mask, bool& value) {
  int v = 0;
  int ok = Read(address, &v);
  value = (v & mask) != 0;
  return ok;
}

// The LMK04832 keeps both lock bits in 0x183, while the others use bit 1 of a register for each
// PLL. An unknown pll returns 0 and leaves locked unchanged.
int HWMod_LMK0482x_generic::ReadPllLock(int pll, bool& locked) {
  if (pll == 1)
    return Is04832() ? ReadBit(0x183, 0x04, locked) : ReadBit(0x182, 0x02, locked);
  if (pll == 2)
    return ReadBit(0x183, Is04832() ? 0x01 : 0x02, locked);
  return 0;
}

// In each case the lost flag is the bit just above the lock bit in ReadPllLock.
int HWMod_LMK0482x_generic::ReadPLLDLDLostFlag(int pll, bool& lost) {
  if (pll == 1)
    return Is04832() ? ReadBit(0x183, 0x08, lost) : ReadBit(0x182, 0x04, lost);
  if (pll == 2)
    return ReadBit(0x183, Is04832() ? 0x02 : 0x04, lost);
  return 0;
}

// Raises the clear bit and lowers it again, because the flag cannot latch a new loss while the bit
// is set. On the LMK04832 both clear bits share 0x182: 2 for PLL1 and 1 for PLL2.
int HWMod_LMK0482x_generic::ClearDLDLostFlags(int pll) {
  int address = 0, value = 0;
  if (pll == 1) {
    address = 0x182;
    value = Is04832() ? 2 : 1;
  } else if (pll == 2) {
    address = Is04832() ? 0x182 : 0x183;
    value = 1;
  } else {
    return 0;
  }
  return Write(address, value) && Write(address, 0) ? 1 : 0;
}

int HWMod_LMK0482x_generic::ClearDLDLostFlags() { return ClearDLDLostFlags(1) && ClearDLDLostFlags(2) ? 1 : 0; }

// Each attempt polls for lock, then clears the lost flag and checks stable_reads times that it
// stays clear. A loss or a failed read ends only the current attempt. With stable_reads at 0, a
// single locked reading is enough, and a final failure is logged as information instead of an
// error.
int HWMod_LMK0482x_generic::VerifyPllLock(int pll, int stable_reads) {
  int waited_ms = 0;
  // waited_ms adds up the requested sleeps only, so the logged time leaves out the SPI transfers.
  auto wait = [&] {
    zyn::clock().SleepMs(zyn::kLmkLockPollMs);
    waited_ms += int(zyn::kLmkLockPollMs);
  };
  for (unsigned attempt = 0; attempt < zyn::kLmkLockAttempts; ++attempt) {
    bool locked = false;
    for (unsigned poll = 0; poll < zyn::kLmkLockPolls; ++poll) {
      if (!ReadPllLock(pll, locked)) {
        locked = false;
        break;
      }
      if (locked)
        break;
      wait();
    }
    bool ok = false;
    if (locked) {
      // The flag is latched and may still hold a loss from before the lock, which would fail the
      // first check.
      ClearDLDLostFlags(pll);
      ok = true;
      for (int i = 0; i < stable_reads; ++i) {
        wait();
        bool lost = false;
        if (!ReadPLLDLDLostFlag(pll, lost)) {
          ok = false;
          break;
        }
        if (lost) {
          ok = false;
          ClearDLDLostFlags(pll);
          break;
        }
      }
    }
    if (ok) {
      LMK_INFO("VerifyPllLock", "PLL%d locked after %d ms.\n", pll, waited_ms);
      return 1;
    }
    LMK_INFO("VerifyPllLock", "Wait for PLL%d to stabilize.\n", pll);
  }
  m_logger->LogMessageAtLine(stable_reads >= 1 ? ZYN_TRACE_LEVEL_ERROR : ZYN_TRACE_LEVEL_INFO, "VerifyPllLock",
                             __LINE__, "PLL%d is not locked.\n", pll);
  return 0;
}

// Input 0 or 1 is also the number of its bit in 0x184.
int HWMod_LMK0482x_generic::ReadLossOfSignal(int input, int* value) {
  if (input < 0 || input > 1)
    return 0;
  int v = 0;
  int ok = Read(0x184, &v);
  if (value)
    *value = (v >> input) & 1;
  return ok;
}

// The bits disable synchronisation, hence the inversion: allowing both writes 0, and allowing only
// SYSREF writes 0x7F.
int HWMod_LMK0482x_generic::AllowDividerSync(bool sysref_sync, bool divider_sync) {
  return Write(0x144, (sysref_sync ? 0 : 0x80) | (divider_sync ? 0 : 0x7F));
}

// Flips bit 5 and restores it, which makes a pulse from either resting level: 0x90, 0xB0, 0x90.
// Dividers disabled through AllowDividerSync do not follow it.
int HWMod_LMK0482x_generic::SyncRequest() {
  int value = 0;
  if (!Read(0x143, &value))
    return 0;
  return Write(0x143, value ^ 0x20) && Write(0x143, value) ? 1 : 0;
}

// SetRegisterMapDefaults plans this bit as set, so after a map write a call with false is needed
// to release the buffers.
int HWMod_LMK0482x_generic::ClearSYSREFBuffers(bool clear) {
  int value = 0;
  if (!Read(0x143, &value))
    return 0;
  return Write(0x143, clear ? (value | 0x80) : (value & ~0x80));
}

// The mode indexes two tables, one for the low two bits of each register: mode 4 writes 1 to both.
// The masks keep the other bits, such as the SYNC polarity.
int HWMod_LMK0482x_generic::SetSYSREFControlMode(int mode) {
  static const int mux_bits[] = {0, 0, 2, 2, 1, 3};
  static const int sync_bits[] = {0, 1, 2, 3, 1, 0};
  if (mode < 0 || mode > 5) {
    LMK_ERROR("SetSYSREFControlMode", "Unsupported SYSREF control mode: %d.\n", mode);
    return 0;
  }
  return Write(0x139, mux_bits[mode], 0x03) && Write(0x143, sync_bits[mode], 0x03) ? 1 : 0;
}

// Turns an odd output number into the base of its pair: output 7 gives 3 and so 0x118. Valid bases
// start at 0x100, so 0 can serve as the error result.
int HWMod_LMK0482x_generic::SdclkBase(int output, const char* operation) {
  if (output < 1 || output > 13 || output % 2 == 0) {
    LMK_ERROR(operation, "SDCLK output %d not valid, valid outputs are the odd numbers 1-13.\n", output);
    return 0;
  }
  return 0x100 + 8 * ((output - 1) / 2);
}

// Writes the chip directly with the same encoding as EncodePair: 200 ps gives 0x23 on the
// LMK04832, 1000 ps gives 0x13 on the others. The image is unchanged, so a later WriteRegisterMap
// can restore the earlier delay.
int HWMod_LMK0482x_generic::SetSDCLKAnalogDelay(int output, int ps) {
  const int base = SdclkBase(output, "SetSDCLKAnalogDelay");
  if (!base)
    return 0;
  if (ps == 0)
    return Write(base + 5, 0);
  if (Is04832()) {
    if (ps < 125 || ps > 608) {
      LMK_ERROR("SetSDCLKAnalogDelay", "SDCLK delay %d outside allowed range (125-608).\n", ps);
      return 0;
    }
    return Write(base + 5, ((ps - 125) / 21) | 0x20);
  }
  if (ps < 450 || ps > 2700) {
    LMK_ERROR("SetSDCLKAnalogDelay", "SDCLK delay %d outside allowed range (450-2700).\n", ps);
    return 0;
  }
  return Write(base + 5, ((ps - 450) / 150) | 0x10);
}

int HWMod_LMK0482x_generic::SetSDCLKDigitalDelay(int output, unsigned cycles) {
  const int base = SdclkBase(output, "SetSDCLKDigitalDelay");
  if (!base)
    return 0;
  if (Is04832()) {
    if (cycles != 0 && (cycles < 8 || cycles > 15)) {
      LMK_ERROR("SetSDCLKDigitalDelay", "SDCLK digital delay %u not allowed, valid values are 0, or 8-15.\n", cycles);
      return 0;
    }
    return Write(base + 6, int(cycles));
  }
  if (cycles != 0 && (cycles < 2 || cycles > 11)) {
    LMK_ERROR("SetSDCLKDigitalDelay", "SDCLK digital delay %u not allowed, valid values are 0, or 2-11.\n", cycles);
    return 0;
  }
  // This field shares its register with other settings, such as bit 5 that EncodePair sets for
  // sdclk_mode 1, so the write has to be masked.
  return Write(base + 4, int(cycles) << 1, 0x1E);
}

// The function sits above three fixed low bits: 7 gives 7 * 8 + 3 = 0x3B, and the maximum 31 gives
// 0xFB. In four-wire mode Reset has already assigned pin 1.
int HWMod_LMK0482x_generic::SetStatusPinFunction(int pin, int function) {
  if (pin != 1 && pin != 2)
    return 0;
  LMK_REFUSE_UNLESS_FITS("SetStatusPinFunction", "Status pin function", function, 31);
  if (pin == 1)
    return Write(0x15F, function * 8 + 3);
  if (pin == 2)
    return Write(0x16E, function * 8 + 3);
  return 0;
}

// Keeps the high nibble, which holds the VCO choice and the OSCout source. The mode is not stored,
// so the next default image puts 8 back in the low nibble.
int HWMod_LMK0482x_generic::SetOSCOutMode(int mode) {
  LMK_REFUSE_UNLESS_FITS("SetOSCOutMode", "OSCout mode", mode, 15);
  int old = 0;
  if (!Read(0x138, &old))
    return 0;
  return Write(0x138, (old & 0xF0) | mode);
}

int HWMod_LMK0482x_generic::SelectOscoutSource(int mux) {
  // The source is a single bit at bit 4 of 0x138; a 2 would change the VCO choice next to it.
  LMK_REFUSE_UNLESS_FITS("SelectOscoutSource", "OSCout source", mux, 1);
  m_oscout_mux = mux;
  return 1;
}

int HWMod_LMK0482x_generic::SetPLL1Input(int input) {
  if (input < 0 || input > 1)
    return 0;
  m_pll1_input = input;
  return 1;
}

int HWMod_LMK0482x_generic::SetPLL2Input(int input) {
  // Depends on the stored type, so ReadPllType has to run before input 1 can be accepted.
  if (input == 1 && !Is04832()) {
    LMK_ERROR("SetPLL2Input", "Internal PLL1 bypass is not available on this PLL.\n");
    return 0;
  }
  LMK_REFUSE_UNLESS_FITS("SetPLL2Input", "PLL2 input", input, 1);
  m_pll2_input = input;
  return 1;
}

// Turning it off selects VCO choice 0, whatever was chosen before.
int HWMod_LMK0482x_generic::SetClkin1DirectClock(bool on) {
  m_vco_choice = on ? 2 : 0;
  return 1;
}

int HWMod_LMK0482x_generic::EnablePll1(bool on) {
  m_pll1_enabled = on;
  return 1;
}

// Switches the path on the chip, waits for it to settle, then loads the matching N divider: 1 for
// path 1, the calibration divider for path 0. 0x168 is written last because it starts the VCO
// calibration, which needs the full new divider.
int HWMod_LMK0482x_generic::SetPLL2FeedbackPath(int path) {
  if (path != 0 && path != 1)
    return 0;
  if (!Write(0x13F, path << (Is04832() ? 5 : 4), Is04832() ? 0x20 : 0x10))
    return 0;
  zyn::clock().SleepMs(zyn::kLmkFeedbackSettleMs);
  m_pll2_n_divider = path == 1 ? 1 : m_pll2_n_cal_divider;
  return Write(0x166, 0) && Write(0x167, (m_pll2_n_divider >> 8) & 0xFF) && Write(0x168, m_pll2_n_divider & 0xFF) ? 1
                                                                                                                  : 0;
}

// Splits the 14-bit value into six high and eight low bits: 1000 is 0x3E8 and goes out as 0x03 and
// 0xE8. The member changes only after both writes succeed.
int HWMod_LMK0482x_generic::SetClk0RDivider(int r) {
  LMK_REFUSE_UNLESS_FITS("SetClk0RDivider", "CLKin0 R divider", r, 0x3FFF);
  if (!Write(0x153, (r >> 8) & 0x3F) || !Write(0x154, r & 0xFF))
    return 0;
  m_clkin0_r_divider = r;
  return 1;
}

int HWMod_LMK0482x_generic::SetPll1NDivider(int n) {
  LMK_REFUSE_UNLESS_FITS("SetPll1NDivider", "PLL1 N divider", n, 0x3FFF);
  if (!Write(0x159, (n >> 8) & 0x3F) || !Write(0x15A, n & 0xFF))
    return 0;
  m_pll1_n_divider = n;
  return 1;
}

int HWMod_LMK0482x_generic::SetReferenceFrequency(double mhz) {
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(mhz >= 1 && mhz <= 500)) {
    LMK_ERROR("SetReferenceFrequency", "Reference frequency %9.5fMHz out of range (Allowed is 1 - 500 MHz)\n", mhz);
    return 0;
  }
  m_reference_frequency = mhz;
  LMK_INFO("SetReferenceFrequency", "Reference frequency set to %9.5f MHz\n", mhz);
  return 1;
}

// Widens both ranges by 80 MHz at each end, so 1930-2075 becomes 1850-2155. Repeated calls add up.
int HWMod_LMK0482x_generic::RelaxVCORequirements() {
  m_vco0_min -= 80;
  m_vco1_min -= 80;
  m_vco0_max += 80;
  m_vco1_max += 80;
  m_vco_relaxed = true;
  return 1;
}

int HWMod_LMK0482x_generic::GetReferenceToClockRatio(int& clock_count, int& reference_count) {
  clock_count = m_ratio_clock_count;
  reference_count = m_ratio_reference_count;
  return 1;
}

int HWMod_LMK0482x_generic::GetVCO1DividerRegisterValue() {
  if (m_pll_type != kTypeLMK04821) {
    LMK_ERROR("GetVCO1DividerRegisterValue", "This PLL type does not support VCO1 divider setting.\n");
    return 0;
  }
  // Indexed by the divider minus 2: a divider of 5 gives 23.
  static const int codes[] = {0, 5, 20, 23, 30, 27, 10};
  if (m_vco1_divider < 2 || m_vco1_divider > 8) {
    LMK_ERROR("GetVCO1DividerRegisterValue", "Unsupported VCO1 divider value: %d", m_vco1_divider);
    return 0;
  }
  return codes[m_vco1_divider - 2];
}

int HWMod_LMK0482x_generic::PrintDiagnostics() {
  int r182 = 0, r183 = 0, r184 = 0, r185 = 0, r188 = 0;
  // The single & runs all five reads even if one fails, so the log still shows the registers that
  // could be read.
  bool ok = Read(0x182, &r182) & Read(0x183, &r183) & Read(0x184, &r184) & Read(0x185, &r185) & Read(0x188, &r188);
  auto bit = [](int v, int b) { return (v >> b) & 1; };
  const bool lmk32 = Is04832();
  LMK_INFO("PrintDiagnostics", "PLL1_LD_LOST: %d\n", lmk32 ? bit(r183, 3) : bit(r182, 2));
  LMK_INFO("PrintDiagnostics", "PLL1_DLD: %d\n", lmk32 ? bit(r183, 2) : bit(r182, 1));
  LMK_INFO("PrintDiagnostics", "PLL2_LD_LOST: %d\n", lmk32 ? bit(r183, 1) : bit(r183, 2));
  LMK_INFO("PrintDiagnostics", "PLL2_DLD: %d\n", lmk32 ? bit(r183, 0) : bit(r183, 1));
  LMK_INFO("PrintDiagnostics", "CLKin0_LOS: %d\n", bit(r184, 0));
  LMK_INFO("PrintDiagnostics", "CLKin1_LOS: %d\n", bit(r184, 1));
  // The ten-bit value has its top two bits in bits 6 and 7 of 0x184: 0x80 there with 0x1F in 0x185
  // prints 0x21F.
  LMK_INFO("PrintDiagnostics", "DAC_VALUE: 0x%01X%02X\n", (r184 >> 6) & 3, r185);
  LMK_INFO("PrintDiagnostics", "HOLDOVER: %d\n", bit(r188, 4));
  return ok ? 1 : 0;
}

// Visits registers 0 to 13 and 0x100 to 0x188 in order. A callback that returns false stops the
// walk with the same 0 as a failed read. It is a plain function pointer, so its state has to come
// through context.
int HWMod_LMK0482x_generic::ReadRegisterList(bool (*each)(void*, int, int), void* context) {
  auto one = [&](int address) {
    int value = 0;
    if (!Read(address, &value))
      return false;
    return each(context, address, value);
  };
  for (int a = 0; a <= 13; ++a)
    if (!one(a))
      return 0;
  for (int a = 256; a <= 392; ++a)
    if (!one(a))
      return 0;
  return 1;
}

int HWMod_LMK0482x_generic::LogRegisterMap() {
  return ReadRegisterList(
      [](void* self, int address, int value) {
        char bits[9];
        for (int b = 0; b < 8; ++b)
          bits[b] = (value >> (7 - b)) & 1 ? '1' : '0';
        bits[8] = 0;
        // A lambda without captures has no m_logger in scope, so the logger is reached through
        // self instead of the macro.
        static_cast<HWMod_LMK0482x_generic*>(self)->m_logger->LogMessageAtLine(
            ZYN_TRACE_LEVEL_INFO, "LogRegisterMap", __LINE__, "Reg 0x%03X: 0x%02X (%d) (%s)\n", address, value, value,
            bits);
        return true;
      },
      this);
}

// Mode "w" empties an existing file, and a read or print failure part way leaves the lines written
// so far. The unique_ptr closes the file on each return path; a null path counts as a failed open.
int HWMod_LMK0482x_generic::DumpRegisterMap(const char* path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(path ? std::fopen(path, "w") : nullptr);
  if (!file)
    return 0;
  return ReadRegisterList(
      [](void* f, int address, int value) {
        return std::fprintf(static_cast<std::FILE*>(f), "0x%03X 0x%02X\n", address, value) > 0;
      },
      file.get());
}
