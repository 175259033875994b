/*
 * Turns raw calibration blocks into lookup tables and answers queries on them by index. A parser
 * finds its block by tag through eeblock::Find or eeblock::Pointer, checks the revision, derives
 * the table size from stored counts or from the block length, and reads the fields through an
 * EEBlockReader. The indexed getters depend on that state: they check the index against the
 * tables, log a bad one and return 0, or return 1 with the value. GAINOFFS and DCAFECAL start from
 * usable defaults, while the other tables are empty until a Parse succeeds. GAINOFFS can also be
 * changed in memory and encoded into a caller's buffer.
 */
#include "eeprom/EEBlock_GainRange.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EEBlock_Common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace zyn::eeprom;

// Eight gains of 1024 and eight zero offsets match the initial m_adcs of 8 and m_modes of 1, so
// getters, setters and EncodeBlock work before any Parse. Both vectors must hold m_adcs * m_modes
// entries at all times, since EncodeBlock indexes them without a check.
EEBlock_GAINOFFS::EEBlock_GAINOFFS(ZYNTraceLogger* logger) : m_logger(logger), m_gains(8, 1024), m_offsets(8, 0) {}

// Builds the new tables in locals and replaces the members only once the size check has passed, so
// a failed Parse leaves the earlier or default values in force. The selected mode is not reset;
// Entry copes with one that the new table lacks.
int EEBlock_GAINOFFS::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Pointer(eeprom, kTagGainOffs, r, revision)) {
    if (revision != 1) {
      eeblock::LogUnknownRevision(m_logger, "GAINOFFS", revision, __LINE__);
    } else {
      const unsigned int adcs = r.U8(gainoffs::kAdcs), modes = r.U8(gainoffs::kModes);
      // With 8 ADCs and 2 modes there are 16 entries. Two byte-sized counts give at most 65025, so
      // the product cannot overflow.
      const size_t entries = size_t(adcs) * modes;
      // The counts come from the EEPROM, so the block must be shown to hold all records before
      // they size the vectors. A count of 0 passes and leaves tables in which the indexed getters
      // find nothing.
      if (r.Ok() && r.Has(gainoffs::kRecords, entries * gainoffs::kRecordSize)) {
        std::vector<int> gains(entries), offsets(entries);
        for (size_t i = 0; i < entries; ++i) {
          // Gain and offset alternate as signed 16-bit words, mode by mode: with 8 ADCs, entry 9
          // is ADC 1 of mode 1 and is read 36 and 38 bytes past kRecords.
          gains[i] = r.S16(unsigned(gainoffs::kRecords + 4 * i));
          offsets[i] = r.S16(unsigned(gainoffs::kRecords + 4 * i + 2));
        }
        m_length = r.Length();
        std::memcpy(m_revision_chars, "0001", 4);
        m_adcs = adcs;
        m_modes = modes;
        m_gains = std::move(gains);
        m_offsets = std::move(offsets);
        eeblock::LogParsed(m_logger, "GAINOFFS");
        m_present = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "GAINOFFS", r.Length(), __LINE__);
    }
  }
  // An absent block, an unknown revision and a damaged block all end here; the last two have by
  // then logged a message of their own.
  eeblock::LogFailed(m_logger, "GAINOFFS", __LINE__);
  return 0;
}

int EEBlock_GAINOFFS::GetNofADCs(unsigned int* count) const {
  if (!count)
    return 0;
  *count = m_adcs;
  return 1;
}

int EEBlock_GAINOFFS::GetNofModes(unsigned int* count) const {
  if (!count)
    return 0;
  *count = m_modes;
  return 1;
}

int EEBlock_GAINOFFS::GetSelectedMode(unsigned int* mode) const {
  if (mode)
    *mode = m_mode;
  return 0;
}

int EEBlock_GAINOFFS::SelectMode(unsigned int mode) {
  // Modes count from 0. A bad number leaves the earlier choice in force; a good one moves the gain
  // and offset getters and setters to that mode's entries.
  if (mode >= m_modes) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SelectMode", __LINE__,
                               "Attempted to select gain/offset mode %d, which is not available in calibration data.\n",
                               int(mode));
    return 0;
  }
  m_mode = mode;
  return 1;
}

long EEBlock_GAINOFFS::Entry(unsigned int adc) const {
  // An ADC past the mode's count would read the next mode's entry.
  const size_t entry = size_t(adc) + size_t(m_mode) * m_adcs;
  // With 8 ADCs, ADC 3 in mode 1 is entry 3 + 1 * 8 = 11. The size test catches a selected mode
  // that a later Parse, with fewer modes, no longer provides.
  return adc < m_adcs && entry < m_gains.size() ? long(entry) : -1;
}

// A null value pointer returns 0 without a log line, while a bad ADC number is logged.
int EEBlock_GAINOFFS::GetGain(unsigned int adc, int* value) {
  if (!value)
    return 0;
  const long e = Entry(adc);
  if (e < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetGain", __LINE__,
                               "Attempt to access invalid gain value (Internal error)\n");
    return 0;
  }
  *value = m_gains[size_t(e)];
  return 1;
}

int EEBlock_GAINOFFS::GetOffset(unsigned int adc, int* value) {
  if (!value)
    return 0;
  const long e = Entry(adc);
  if (e < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetOffset", __LINE__,
                               "Attempt to access invalid offset value (Internal error)\n");
    return 0;
  }
  *value = m_offsets[size_t(e)];
  return 1;
}

// Changes only the table in memory, for the selected mode. The int is kept whole here, but
// EncodeBlock writes just its low 16 bits, so values must lie within -32768 to 32767 to read back
// the same.
int EEBlock_GAINOFFS::SetGain(unsigned int adc, int value) {
  const long e = Entry(adc);
  if (e < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetGain", __LINE__,
                               "Attempt to set invalid ADC gain value (Internal error)\n");
    return 0;
  }
  m_gains[size_t(e)] = value;
  return 1;
}

int EEBlock_GAINOFFS::SetOffset(unsigned int adc, int value) {
  const long e = Entry(adc);
  if (e < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetOffset", __LINE__,
                               "Attempt to set invalid ADC offset value (Internal error)\n");
    return 0;
  }
  m_offsets[size_t(e)] = value;
  return 1;
}

// Writes all modes, not just the selected one, in the layout that Parse reads. The buffer is
// untouched when it is too small.
int EEBlock_GAINOFFS::EncodeBlock(char* buffer, unsigned int size) {
  const size_t entries = size_t(m_adcs) * m_modes;
  const unsigned int needed = unsigned(gainoffs::kRecords + gainoffs::kRecordSize * entries);
  // The header carries the size of the block written here: a stored length
  // of 0 (nothing parsed) would end every later directory walk.
  if (!buffer || size < needed) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "EncodeBlock", __LINE__,
                               "Encode buffer too small (got only %u bytes of needed %u bytes for %.*s block)\n", size,
                               needed, int(kTagSize), kTagGainOffs);
    return -1;
  }
  std::memcpy(m_revision_chars, "0001", 4);
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  StoreHeader(out, needed, kTagGainOffs, 1);
  // One byte per count is enough, because Parse reads them from single bytes too and the defaults
  // stay far below 255.
  out[gainoffs::kAdcs] = uint8_t(m_adcs);
  out[gainoffs::kModes] = uint8_t(m_modes);
  for (size_t i = 0; i < entries; ++i) {
    // The cast keeps the two's complement bits: an offset of -5 is stored as 0xFFFB, which S16
    // turns back into -5.
    StoreU16(out + gainoffs::kRecords + 4 * i, uint16_t(m_gains[i]));
    StoreU16(out + gainoffs::kRecords + 4 * i + 2, uint16_t(m_offsets[i]));
  }
  return int(needed);
}

// Gives a one-mode table a second mode, so that SelectMode(1) succeeds afterwards. Only a count of
// exactly 1 is touched, which makes a second call do nothing. It has to follow Parse, since Parse
// replaces the tables.
void EEBlock_GAINOFFS::__ZYN43EarlyUnitCompatibility() {
  if (m_modes != 1)
    return;
  // Mode 1 starts at entry A: its first (up to) two ADCs take ADC 0's
  // values, any others stay at unity.
  const size_t a = m_adcs;
  // resize keeps mode 0 and appends mode 1: with 8 ADCs, entries 8 and 9 copy entry 0, and entries
  // 10 to 15 stay at 1024 and 0. The min below keeps a one-ADC table within its two entries.
  m_modes = 2;
  m_gains.resize(2 * a, 1024);
  m_offsets.resize(2 * a, 0);
  for (size_t i = a; i < a + std::min<size_t>(a, 2); ++i) {
    m_gains[i] = m_gains[0];
    m_offsets[i] = m_offsets[0];
  }
}

// Accepts revisions up to 2; revision 2 differs here only in its record size and the extra field.
// The members are replaced together after the records are decoded, so the counts and m_records
// stay consistent.
int EEBlock_INPRANG2::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagInpRang2, r, revision)) {
    if (revision > 2) {
      eeblock::LogUnknownRevision(m_logger, "INPRANG2", revision, __LINE__);
    } else {
      // Unsigned fixed point with 8 fractional bits: 0x1980 is 6528, and 6528 / 256 gives 25.5.
      const float cal_temp = r.U16(inprang2::kCalTemp) / 256.0f;
      const int channels = r.U8(inprang2::kChannels), settings = r.U8(inprang2::kSettings),
                ranges = r.U8(inprang2::kRanges);
      // Three byte-sized counts give at most about 16.6 million, which a 32-bit size_t holds. The
      // count is widened to 64 bits below before it is multiplied by the record size.
      const size_t count = size_t(channels) * size_t(settings) * size_t(ranges);
      const unsigned int size = revision == 2 ? inprang2::kRecordSizeRev2 : inprang2::kRecordSize;
      // Has runs before the vector is sized, so large counts in a short block cannot cause a huge
      // allocation.
      if (r.Ok() && r.Has(inprang2::kRecords, uint64_t(count) * size)) {
        // Stored channel by channel, setting by setting: the file order is
        // the order of idx.
        std::vector<Record> records(count);
        unsigned int at = inprang2::kRecords;
        for (Record& rec : records) {
          rec.nominal = r.F32(at + inprang2::kNominal);
          rec.actual = r.F32(at + inprang2::kActual);
          // Again 8 fractional bits: a stored 12800 becomes 50.0.
          rec.impedance = r.U16(at + inprang2::kImpedance) / 256.0f;
          rec.digital_gain = r.U16(at + inprang2::kDigitalGain);
          rec.attenuator = r.U8(at + inprang2::kAttenuator);
          rec.tempco = r.F32(at + inprang2::kTempCo);
          // Only revision 2 carries this field; reading it from the shorter record would take
          // bytes that belong to the next one.
          rec.extra = revision == 2 ? r.F32(at + inprang2::kExtra) : 0.0f;
          // The step must follow the revision's record size, or every record after the first would
          // be read at shifted offsets.
          at += size;
        }
        m_cal_temp = cal_temp;
        m_channels = channels;
        m_settings = settings;
        m_ranges = ranges;
        m_records = std::move(records);
        eeblock::LogParsed(m_logger, "INPRANG2");
        m_present = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "INPRANG2", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "INPRANG2", __LINE__);
  return 0;
}

const EEBlock_INPRANG2::Record* EEBlock_INPRANG2::At(int channel, int setting, int range, const char* function,
                                                     int line) {
  // Channels count from 1, settings and ranges from 0. The counts are 0 until a Parse succeeds, so
  // this test also turns away early calls.
  if (channel < 1 || channel > m_channels || setting < 0 || setting >= m_settings || range < 0 || range >= m_ranges) {
    eeblock::LogNoEntry(m_logger, "INPRANG2", function, line, 3, channel, setting, range);
    return nullptr;
  }
  // The pointer leads into m_records, so it holds only until the next successful Parse replaces
  // the vector.
  return &m_records[size_t(idx(channel, setting, range))];
}

// Generates two overloads per field. The checked one leaves value alone when the record does not
// exist; the other returns 0 then, which a caller cannot tell from a stored 0. __LINE__ is that of
// the line using the macro, so a log entry points to the getter's own line below.
#define ZYN_INPRANG2_GETTER(Name, Type, field)                                   \
  int EEBlock_INPRANG2::Name(int channel, int setting, int range, Type& value) { \
    const Record* rec = At(channel, setting, range, #Name, __LINE__);            \
    if (!rec)                                                                    \
      return 0;                                                                  \
    value = rec->field;                                                          \
    return 1;                                                                    \
  }                                                                              \
  Type EEBlock_INPRANG2::Name(int channel, int setting, int range) {             \
    Type value = 0;                                                              \
    return Name(channel, setting, range, value) ? value : Type(0);               \
  }
ZYN_INPRANG2_GETTER(GetNominalInputRange, float, nominal)
ZYN_INPRANG2_GETTER(GetActualInputRange, float, actual)
ZYN_INPRANG2_GETTER(GetInputImpedance, float, impedance)
ZYN_INPRANG2_GETTER(GetTempCo, float, tempco)
ZYN_INPRANG2_GETTER(GetAttenuatorSetting, int, attenuator)
ZYN_INPRANG2_GETTER(GetDigitalGain, int, digital_gain)
#undef ZYN_INPRANG2_GETTER

int EEBlock_INPRANG2::FindBestMatch(int channel, int setting, float range, int& record) {
  // Scans one channel and setting for the nominal range closest to the request. record is set to 0
  // before any check, and 0 is also a real index, so callers must go by the return value.
  record = 0;
  if (!m_present) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "FindBestMatch", __LINE__,
                               "INPRANG2 EEPROM calibration block has not been parsed, can't access input range list.");
    return 0;
  }
  // A table without ranges has to stop here, because the search below would still yield an index
  // although no record exists.
  if (channel < 1 || channel > m_channels || setting < 0 || setting >= m_settings || m_ranges == 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "FindBestMatch", __LINE__,
                               "No input ranges for channel %d, setting %d in the INPRANG2 EEPROM calibration block.\n",
                               channel, setting);
    return 0;
  }
  int best = 0;
  // Range 0 remains the answer if no difference is below 1e9, as with a NaN request, for which the
  // comparison is false each time.
  double best_difference = 1e9;
  for (int i = 0; i < m_ranges; ++i) {
    const double difference = std::fabs(double(m_records[size_t(idx(channel, setting, i))].nominal) - double(range));
    // The strict comparison lets the lower index win a tie: with nominals 0.5, 1.0 and 2.0, a
    // request of 1.5 differs by 1.0, 0.5 and 0.5 and selects index 1.
    if (difference < best_difference) {
      best_difference = difference;
      best = i;
    }
  }
  // This is the position among all records, not the range number: in a table of one setting and 10
  // ranges, range 3 of channel 2 is record 13, and 13 % 10 gives back the range.
  record = idx(channel, setting, best);
  return 1;
}

// Any output pointer may be null, and none is written when the search fails.
int EEBlock_INPRANG2::FindBestMatch(int channel, int setting, float range, float* nominal, float* actual,
                                    float* impedance, float* tempco, unsigned int* attenuator, int* digital_gain) {
  int record = 0;
  if (!FindBestMatch(channel, setting, range, record))
    return 0;
  const Record& rec = m_records[size_t(record)];
  if (nominal)
    *nominal = rec.nominal;
  if (actual)
    *actual = rec.actual;
  if (impedance)
    *impedance = rec.impedance;
  if (tempco)
    *tempco = rec.tempco;
  if (attenuator)
    *attenuator = unsigned(rec.attenuator);
  if (digital_gain)
    *digital_gain = rec.digital_gain;
  return 1;
}

// The number of inputs is not read from the block, so the caller must pass the one the block was
// written for. Another number that still fits would split the same bytes at other places and give
// wrong values without an error.
int EEBlock_INPRANGE::Parse(HWMod_EEPROM* eeprom, int inputs) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagInpRange, r, revision)) {
    if (revision != inprange::kRevision) {
      eeblock::LogUnknownRevision(m_logger, "INPRANGE", revision, __LINE__);
    } else if (inputs < 1 || inputs > int(inprange::kMaxInputs) ||
               r.Length() < inprange::kReferences + 4 * unsigned(inputs)) {
      eeblock::LogDamaged(m_logger, "INPRANGE", r.Length(), __LINE__);
    } else {
      const unsigned int k = unsigned(inputs);
      // The setting count follows from the length: a setting takes one attenuator byte plus 6
      // bytes per input. With 2 inputs that is 13 bytes, so 100 bytes after the references give 7
      // settings and the last 9 bytes are ignored. The length test above keeps this subtraction
      // from wrapping.
      const int n = int((r.Length() - 4 * k - inprange::kReferences) / (6 * k + 1));
      const float cal_temp = r.U16(inprange::kCalTemp) / 256.0f;
      std::vector<float> references(k);
      for (unsigned int j = 0; j < k; ++j)
        references[j] = r.F32(inprange::kReferences + 4 * j);
      std::vector<int> words(static_cast<size_t>(n));
      std::vector<float> range(k * size_t(n)), impedance(k * size_t(n)), tempco(k * size_t(n));
      unsigned int at = inprange::kReferences + 4 * k;
      for (int i = 0; i < n; ++i) {
        words[size_t(i)] = r.U8(at++);
        for (unsigned int j = 0; j < k; ++j, at += 6) {
          const unsigned int gain = r.U16(at);
          // The block runs setting by setting, the tables input by input: with 7 settings, input 1
          // at setting 2 lands in entry 2 + 1 * 7 = 9. Entry must use the same formula.
          const size_t e = size_t(i) + j * size_t(n);
          // The gain word is a fraction of 65536: a reference of 2.0 with a word of 32768 gives
          // 2.0 / 0.5 = 4.0. A word of 0 would divide by zero and is taken as no scaling.
          range[e] = gain ? references[j] / (float(gain) / 65536.0f) : references[j];
          impedance[e] = r.U16(at + 2) / 256.0f;
          // This word has 18 fractional bits: 4096 / 262144 gives 0.015625.
          tempco[e] = r.U16(at + 4) / 262144.0f;
        }
      }
      // The length was checked, but a read can still fail and yield 0, so nothing is kept until
      // the whole block has been read.
      if (r.Ok()) {
        m_inputs = inputs;
        m_settings = n;
        m_cal_temp = cal_temp;
        m_references = std::move(references);
        m_words = std::move(words);
        m_range = std::move(range);
        m_impedance = std::move(impedance);
        m_tempco = std::move(tempco);
        eeblock::LogParsed(m_logger, "INPRANGE");
        m_present = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "INPRANGE", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "INPRANGE", __LINE__);
  return 0;
}

long EEBlock_INPRANGE::Entry(int input, int setting, const char* function, int line) {
  // Inputs count from 0 here, unlike the channels of INPRANG2. Before a successful Parse both
  // counts are 0 and nothing passes.
  if (input < 0 || input >= m_inputs || setting < 0 || setting >= m_settings) {
    eeblock::LogNoEntry(m_logger, "INPRANGE", function, line, 2, input, setting);
    return -1;
  }
  return long(setting) + long(input) * m_settings;
}

// Works like the INPRANG2 macro, but picks a whole table instead of a record field, since the
// three quantities lie in separate vectors with the same indexing.
#define ZYN_INPRANGE_GETTER(Name, table)                             \
  int EEBlock_INPRANGE::Name(int input, int setting, float& value) { \
    const long e = Entry(input, setting, #Name, __LINE__);           \
    if (e < 0)                                                       \
      return 0;                                                      \
    value = table[size_t(e)];                                        \
    return 1;                                                        \
  }                                                                  \
  float EEBlock_INPRANGE::Name(int input, int setting) {             \
    float value = 0;                                                 \
    return Name(input, setting, value) ? value : 0.0f;               \
  }
ZYN_INPRANGE_GETTER(GetInputRange, m_range)
ZYN_INPRANGE_GETTER(GetInputImp, m_impedance)
ZYN_INPRANGE_GETTER(GetTempCo, m_tempco)
#undef ZYN_INPRANGE_GETTER

int EEBlock_INPRANGE::GetAttWord(int row, int column, int& value) {
  // Only row 0 lies within the N words.
  const long word = long(row) * m_settings + column;
  // There is one word per setting: with 7 settings, row 0 takes columns 0 to 6, while row 1,
  // column 0 is word 7 and is refused.
  if (row < 0 || column < 0 || word >= long(m_words.size())) {
    eeblock::LogNoEntry(m_logger, "INPRANGE", "GetAttWord", __LINE__, 2, row, column);
    return 0;
  }
  value = m_words[size_t(word)];
  return 1;
}

int EEBlock_INPRANGE::GetAttWord(int row, int column) {
  int value = 0;
  return GetAttWord(row, column, value) ? value : 0;
}

// An absent block or an unknown revision leaves earlier ranges in place, whereas a block whose
// length does not fit its core count leaves the table empty.
int EEBlock_ADCRANGE::Parse(HWMod_EEPROM* eeprom) {
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (!eeblock::Pointer(eeprom, kTagAdcRange, r, revision)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "Parse", __LINE__, "ADCRANGE block not found\n");
    return 0;
  }
  if (revision != 1) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "Parse", __LINE__, "Unknown ADCRANGE block revision: %u\n",
                               revision);
    return 0;
  }
  m_present = true;
  m_ranges.clear();
  const unsigned int cores = r.U8(adcrange::kCores);
  // A block that ends before its first value has none (and no negative count).
  if (r.Ok() && cores != 0 && r.Length() >= adcrange::kValues) {
    // Values are 2 bytes each, shared evenly among the cores: 16 bytes for 2 cores give 16 / 4 = 4
    // values per core.
    const unsigned int per_core = (r.Length() - adcrange::kValues) / (2 * cores);
    // Rejects a remainder: 18 bytes for 2 cores also give 4 per core, but those account for only
    // 16 bytes. A block that ends right at kValues passes and leaves its cores empty.
    if (adcrange::kValues + 2 * cores * per_core == r.Length()) {
      unsigned int at = adcrange::kValues;
      m_ranges.resize(cores);
      // The values lie core by core, so the offset runs on from one core to the next.
      for (auto& core : m_ranges)
        for (unsigned int c = 0; c < per_core; ++c, at += 2)
          core.push_back(r.U16(at));
      m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Successfully parsed EEPROM ADCRANGE block.\n");
      return 1;
    }
  }
  m_ranges.clear();
  eeblock::LogFailed(m_logger, "ADCRANGE", __LINE__);
  return 0;
}

int EEBlock_ADCRANGE::GetFullScaleRange(unsigned int core, unsigned int channel, unsigned short& value) {
  // The core test has to come first, because the second test indexes m_ranges with it. Cores and
  // channels both count from 0.
  if (core >= m_ranges.size() || channel >= m_ranges[core].size()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetFullScaleRange", __LINE__,
                               "No range for adc core %u, channel %u in ADCRANGE block.\n", core, channel);
    return 0;
  }
  value = m_ranges[core][channel];
  return 1;
}

void EEBlock_ADCRANGE::LogInfo() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "EEPROM ADCRANGE block contents:\n");
  for (size_t core = 0; core < m_ranges.size(); ++core) {
    // A core without values has no trailing comma, so the pop_back below would cut off the colon
    // instead.
    if (m_ranges[core].empty())
      continue;
    std::string line = "  ADC #" + std::to_string(core) + " range values:";
    for (unsigned short v : m_ranges[core])
      line += " " + std::to_string(v) + ",";
    line.pop_back();
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "%s\n", line.c_str());
  }
}

// Channels that a block does not cover keep these values, because Parse overwrites only as many
// entries as it read.
EEBlock_DCAFECAL::EEBlock_DCAFECAL(ZYNTraceLogger* logger) : m_logger(logger) {
  std::fill(m_loop_gain, m_loop_gain + kChannels, 1.0f);
  std::fill(m_tempco, m_tempco + kChannels, 0.0f);
  std::fill(m_default, m_default + kChannels, 0x8000);
}

int EEBlock_DCAFECAL::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagDcAfeCal, r, revision)) {
    if (revision > 2) {
      eeblock::LogUnknownRevision(m_logger, "DCAFECAL", revision, __LINE__);
    } else {
      // The division drops an incomplete last record, and records past the eighth are ignored.
      // With a block shorter than kRecords the subtraction wraps to a huge count, which is cut to
      // 8; the first read then fails, and the Parse with it.
      const int n = int(std::min<unsigned>((r.Length() - dcafecal::kRecords) / dcafecal::kRecordSize, kChannels));
      // Only the first n entries get filled, so the copies below must stop at n as well.
      float gain[kChannels], tempco[kChannels];
      int def[kChannels];
      for (int i = 0; i < n; ++i) {
        const unsigned int at = dcafecal::kRecords + dcafecal::kRecordSize * unsigned(i);
        gain[i] = r.F32(at);
        tempco[i] = r.F32(at + 4);
        def[i] = r.U16(at + 8);
      }
      if (r.Ok()) {
        std::copy(gain, gain + n, m_loop_gain);
        std::copy(tempco, tempco + n, m_tempco);
        std::copy(def, def + n, m_default);
        m_count = n;
        eeblock::LogParsed(m_logger, "DCAFECAL");
        m_present = true;
        return 1;
      }
    }
  }
  // Unlike the other parsers here, this one clears the present flag on failure. The arrays still
  // keep what they held.
  m_present = false;
  eeblock::LogFailed(m_logger, "DCAFECAL", __LINE__);
  return 0;
}

bool EEBlock_DCAFECAL::Valid(int channel, const char* function, int line) {
  // Tested against the fixed 8, not m_count: with 4 stored channels, channel 6 is accepted and
  // gives the constructor's default, unless an earlier Parse filled it.
  if (channel >= 1 && channel <= kChannels)
    return true;
  eeblock::LogNoEntry(m_logger, "DCAFECAL", function, line, 1, channel);
  return false;
}

int EEBlock_DCAFECAL::GetLoopGain(int channel, float& value) {
  if (!Valid(channel, "GetLoopGain", __LINE__))
    return 0;
  value = m_loop_gain[channel - 1];
  return 1;
}

int EEBlock_DCAFECAL::GetTempCo(int channel, float& value) {
  if (!Valid(channel, "GetTempCo", __LINE__))
    return 0;
  value = m_tempco[channel - 1];
  return 1;
}

int EEBlock_DCAFECAL::GetDefault(int channel, int& value) {
  if (!Valid(channel, "GetDefault", __LINE__))
    return 0;
  value = m_default[channel - 1];
  return 1;
}

// The fallbacks of these value forms repeat the constructor's defaults, so the two sets have to be
// changed together.
float EEBlock_DCAFECAL::GetLoopGain(int channel) {
  float v = 1.0f;
  return GetLoopGain(channel, v) ? v : 1.0f;
}

float EEBlock_DCAFECAL::GetTempCo(int channel) {
  float v = 0;
  return GetTempCo(channel, v) ? v : 0.0f;
}

int EEBlock_DCAFECAL::GetDefault(int channel) {
  int v = 0x8000;
  return GetDefault(channel, v) ? v : 0x8000;
}

void EEBlock_DCAFECAL::LogInfo() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "EEPROM DCAFECAL block contents:\n");
  // Lists only the channels the block held, not those left at their defaults.
  for (int i = 0; i < m_count; ++i)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "Ch %d: LoopGain = %.4f,  TempCo = %.4f,   Default=%d\n", i,
                         double(m_loop_gain[i]), double(m_tempco[i]), m_default[i]);
}
