/*
 * Reads three board-specific EEPROM blocks into members and answers lookups from them. Each Parse
 * finds its block by tag, checks the revision, reads the fields into locals and copies them to the
 * members only after the reader reports no error. A failed Parse therefore returns 0 and leaves
 * the earlier values or defaults in place, except for m_eeprom, which is set first. Lookups count
 * inputs, ADCs and channels from 1 and refuse numbers outside the range. The ZYN6 delay curve also
 * serves to turn a wanted delay change into a new DAC code.
 */
#include "eeprom/EEBlock_Model.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EEBlock_Common.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace zyn::eeprom;

int EEBlock_ZYN5::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  // An empty reader to start with; Find supplies the one for the block, together with its
  // revision.
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagZyn5, r, revision)) {
    if (revision != 1 && revision != 2) {
      eeblock::LogUnknownRevision(m_logger, "ZYN5", revision, __LINE__);
    } else {
      using namespace zyn5;
      const float vctcxo = r.F32(kVctcxo);
      const uint16_t dac_cal = r.U16(kDacCal);
      const uint8_t modes = r.U8(kModeSupport), variant = r.U8(kVariant), reference = r.U8(kExtRef);
      uint8_t delays[16];
      // The four delay groups lie back to back from offset 27, so one loop reads them and the
      // copies below cut them into fours. For example, i = 9 reads offset 36, which becomes
      // m_coarse2[1], the value for input 2.
      for (unsigned int i = 0; i < 16; ++i)
        delays[i] = r.U8(kCoarse1 + i);
      uint32_t word1 = 0, word2 = 0;
      // A revision-1 block ends at offset 43, just where word 1 would start, so these reads are
      // for revision 2 only.
      if (revision == 2) {
        word1 = r.U32(kWord1);
        word2 = r.U32(kWord2);
      }
      // The clock set-up divides by the oscillator frequency.
      if (r.Ok() && eeblock::PositiveFinite(vctcxo)) {
        m_vctcxo = vctcxo;
        m_dac_cal = dac_cal;
        // Bit 0 stands for 1-channel and bit 1 for 2-channel mode: a byte of 2 gives m_1ch false
        // and m_2ch true.
        m_1ch = (modes & 1) != 0;
        m_2ch = (modes & 2) != 0;
        // Only variant 1 counts as DC; every other byte value takes the WB branch.
        if (variant == 1) {
          m_dc = true;
          m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "This is an ZYN5DC product.\n");
        } else {
          m_dc = false;
          m_wb = true;
          m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "This is an ZYN5WB product.\n");
        }
        m_external_reference = reference != 0;
        std::memcpy(m_coarse1, delays, 4);
        std::memcpy(m_fine1, delays + 4, 4);
        std::memcpy(m_coarse2, delays + 8, 4);
        std::memcpy(m_fine2, delays + 12, 4);
        if (revision == 2) {
          m_word1 = word1;
          m_word2 = word2;
        }
        eeblock::LogParsed(m_logger, "ZYN5");
        return 1;
      }
      eeblock::LogDamaged(m_logger, "ZYN5", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "ZYN5", __LINE__);
  return 0;
}

// On a bad input number value is left untouched. Input 3 with mode 2 reads m_coarse2[2].
int EEBlock_ZYN5::GetClockDelay(unsigned int input, unsigned int mode, unsigned char& value) {
  if (input < 1 || input > 4) {
    eeblock::LogNoEntry(m_logger, "ZYN5", "GetClockDelay", __LINE__, 1, int(input));
    return 0;
  }
  value = mode == 1 ? m_coarse1[input - 1] : m_coarse2[input - 1];
  return 1;
}

int EEBlock_ZYN5::GetClockFineDelay(unsigned int input, unsigned int mode, unsigned char& value) {
  if (input < 1 || input > 4) {
    eeblock::LogNoEntry(m_logger, "ZYN5", "GetClockFineDelay", __LINE__, 1, int(input));
    return 0;
  }
  value = mode == 1 ? m_fine1[input - 1] : m_fine2[input - 1];
  return 1;
}

// A result of 0 may be a stored delay or a refused input; the overload with the value argument
// tells them apart.
unsigned char EEBlock_ZYN5::GetClockDelay(unsigned int input, unsigned int mode) {
  unsigned char v = 0;
  return GetClockDelay(input, mode, v) ? v : 0;
}

unsigned char EEBlock_ZYN5::GetClockFineDelay(unsigned int input, unsigned int mode) {
  unsigned char v = 0;
  return GetClockFineDelay(input, mode, v) ? v : 0;
}

// Four entries per table match the initial m_sets of 1, so before a successful Parse each valid
// core in set 0 reads 512.
EEBlock_ZYN6::EEBlock_ZYN6(ZYNTraceLogger* logger) : m_logger(logger) {
  for (auto& adc : m_tables)
    for (auto& table : adc)
      table.assign(4, 512);
}

int EEBlock_ZYN6::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagZyn6, r, revision)) {
    if (revision != 1 && revision != 2) {
      eeblock::LogUnknownRevision(m_logger, "ZYN6", revision, __LINE__);
    } else {
      using namespace zyn6;
      const float vctcxo = r.F32(kVctcxo);
      const uint16_t dac_cal = r.U16(kDacCal);
      const uint8_t connectors = r.U8(kConnectors);
      const unsigned int sets = revision == 2 ? r.U8(kSets) : 1;
      // Revision 2 puts the set count at offset 25, which moves the ADC data on by one byte. From
      // here on, at is a running offset, so the reads must stay in stored order.
      unsigned int at = revision == 2 ? kTrimRev2 : kTrimRev1;
      // Both ADCs, the delay values and the transfer function, before any
      // table is sized.
      if (r.Ok() && r.Has(at, 2 * (1 + uint64_t(kSetSize) * sets) + 4 + kPoints * kPointSize)) {
        // With one set the check above asks for 2 * (1 + 24) + 4 + 16 * 6 = 150 bytes.
        unsigned char trim[2];
        std::vector<int> tables[2][3];
        for (unsigned int adc = 0; adc < 2; ++adc) {
          trim[adc] = r.U8(at++);
          for (auto& t : tables[adc])
            t.resize(4 * size_t(sets));
          // Each core stores gain, offset and phase as three 16-bit values, hence the step of 6.
          // Core 2 of set 1 lands in entry 2 + 4 * 1 = 6, the index that Value computes.
          for (unsigned int set = 0; set < sets; ++set)
            for (unsigned int core = 0; core < 4; ++core, at += 6)
              for (unsigned int k = 0; k < 3; ++k)
                tables[adc][k][core + 4 * set] = r.U16(at + 2 * k);
        }
        const uint16_t extref = r.U16(at), backplane = r.U16(at + 2);
        at += 4;
        // Inside this member function kPoints is the class constant, which hides zyn6::kPoints.
        // Both are 16 and must change together.
        unsigned int dac[kPoints];
        float delay[kPoints];
        for (unsigned int p = 0; p < kPoints; ++p, at += kPointSize) {
          dac[p] = r.U16(at);
          delay[p] = r.F32(at + 2);
        }
        if (r.Ok() && eeblock::PositiveFinite(vctcxo)) {
          m_vctcxo = vctcxo;
          m_dac_cal = dac_cal;
          m_connectors = connectors;
          m_sets = sets;
          std::memcpy(m_trim, trim, 2);
          // The tables are replaced together with m_sets, so the set count and the table sizes
          // stay in step.
          for (unsigned int adc = 0; adc < 2; ++adc)
            for (unsigned int k = 0; k < 3; ++k)
              m_tables[adc][k] = std::move(tables[adc][k]);
          m_extref_delay = extref;
          m_backplane_delay = backplane;
          std::memcpy(m_dac, dac, sizeof dac);
          std::memcpy(m_delay, delay, sizeof delay);
          eeblock::LogParsed(m_logger, "ZYN6");
          m_present = true;
          return 1;
        }
      }
      eeblock::LogDamaged(m_logger, "ZYN6", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "ZYN6", __LINE__);
  return 0;
}

unsigned char EEBlock_ZYN6::GetADCTrimRegister(int adc) const { return adc == 1 || adc == 2 ? m_trim[adc - 1] : 0; }

// Adding a set check against m_sets means that a block with zero sets gives 0 for every lookup.
int EEBlock_ZYN6::Value(Table table, int adc, int core, unsigned int set) const {
  if ((adc != 1 && adc != 2) || core < 0 || core > 3 || set >= m_sets)
    return 0;
  const std::vector<int>& t = m_tables[adc - 1][table];
  const size_t entry = size_t(core) + 4 * size_t(set);
  return entry < t.size() ? t[entry] : 0;
}

int EEBlock_ZYN6::GetADCGain(int adc, int core, unsigned int set) const { return Value(kGain, adc, core, set); }
int EEBlock_ZYN6::GetADCOffset(int adc, int core, unsigned int set) const { return Value(kOffset, adc, core, set); }
int EEBlock_ZYN6::GetADCPhase(int adc, int core, unsigned int set) const { return Value(kPhase, adc, core, set); }

// Hands out pointers to the member arrays, not copies: writing through them alters the curve used
// by CalculateRelativeDACValue, and a later successful Parse overwrites what they show.
int EEBlock_ZYN6::GetDelayDACTransferFunction(unsigned int** dac, float** delays) {
  if (dac)
    *dac = m_dac;
  if (delays)
    *delays = m_delay;
  return 1;
}

// Converts the current code to a delay, adds the change and converts back. With points 100 at 30
// ps and 200 at 10 ps, code 150 is 20 ps; a change of +5 gives 25 ps and code 125.
int EEBlock_ZYN6::CalculateRelativeDACValue(float delay_change, unsigned int c, unsigned int* new_dac) {
  unsigned int i = 0;
  while (i < kPoints && !(m_dac[i] > c))
    ++i;
  // A code below the first point, or not below any later one, has no segment around it. This exit
  // logs nothing, unlike the one at the end.
  if (i == kPoints || i == 0)
    return 0;
  // The search stopped at the first larger code, so m_dac[i - 1] <= c < m_dac[i]: the unsigned
  // differences cannot wrap and the divisor is not zero.
  const float d = m_delay[i - 1] +
                  (m_delay[i] - m_delay[i - 1]) * float(c - m_dac[i - 1]) / float(m_dac[i] - m_dac[i - 1]) +
                  delay_change;
  unsigned int j = 0;
  // This stops at the first delay below d, so the search expects delays that fall as the codes
  // rise.
  while (j < kPoints && !(d > m_delay[j]))
    ++j;
  if (j < kPoints && j != 0) {
    // Differences as signed: a curve that does not rise must not wrap.
    const float step = (float(m_dac[j]) - float(m_dac[j - 1])) * (d - m_delay[j - 1]) / (m_delay[j] - m_delay[j - 1]);
    const float value = float(m_dac[j - 1]) + std::trunc(step + 0.5f);
    // Converting a NaN, negative or too large float to unsigned is undefined, and the stored
    // delays were not checked for being finite.
    if (std::isfinite(value) && value >= 0 && value < float(std::numeric_limits<unsigned int>::max())) {
      if (new_dac)
        *new_dac = unsigned(value);
      return 1;
    }
  }
  m_logger->LogMessageAtLine(
      ZYN_TRACE_LEVEL_ERROR, "CalculateRelativeDACValue", __LINE__,
      "Out of calibrated range when attempting delay adjustment of %.2f ps, please try a smaller value.\n",
      double(delay_change));
  return 0;
}

int EEBlock_ZYNPRCAL::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagPrCal, r, revision)) {
    if (revision > 2) {
      eeblock::LogUnknownRevision(m_logger, "ZYNPRCAL", revision, __LINE__);
    } else {
      int values[4][4];
      // Records are stored by channel but kept by table: channel 3, second value, is read at 18 +
      // 8 * 2 + 2 = 36 and goes to values[1][2].
      for (unsigned int ch = 0; ch < prcal::kChannels; ++ch)
        for (unsigned int t = 0; t < 4; ++t)
          values[t][ch] = r.S16(prcal::kRecords + prcal::kRecordSize * ch + 2 * t);
      if (r.Ok()) {
        std::memcpy(m_values, values, sizeof values);
        eeblock::LogParsed(m_logger, "ZYNPRCAL");
        return 1;
      }
      eeblock::LogDamaged(m_logger, "ZYNPRCAL", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "ZYNPRCAL", __LINE__);
  return 0;
}

// The function name and line come from the calling getter, so the log names that getter and not
// this helper.
int EEBlock_ZYNPRCAL::Get(Table table, int channel, int& value, const char* function, int line) {
  if (channel < 1 || channel > 4) {
    eeblock::LogNoEntry(m_logger, "ZYNPRCAL", function, line, 1, channel);
    return 0;
  }
  value = m_values[table][channel - 1];
  return 1;
}
