/*
 * Reads five calibration blocks from the EEPROM into members and answers queries on them,
 * including two table interpolations. Each Parse finds its block by tag, checks the revision,
 * reads through an EEBlockReader into locals and stores them only when every read worked; the
 * queries then use just the stored copy. Parse therefore has to succeed before the tables hold
 * data. Channel queries also depend on the mode last chosen with SelectMode, and
 * GetInterpolatedDelayValue on an earlier successful InterpolateIdelays.
 */
#include "eeprom/EEBlock_ChannelClock.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EEBlock_Common.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace zyn::eeprom;

namespace {

// The DAC value a curve lookup gives, when it is one an int holds.
bool ToDac(float value, int& dac) {
  // As a float the largest int rounds up to 2147483648, which an int cannot hold, so the upper
  // bound is refused with >=. The lower bound is exact and allowed. Converting a float outside
  // this range is undefined behaviour.
  if (!std::isfinite(value) || value < float(std::numeric_limits<int>::min()) ||
      value >= float(std::numeric_limits<int>::max()))
    return false;
  // The cast drops the fraction; the caller adds 0.5 beforehand so that positive values round to
  // the nearest.
  dac = int(value);
  return true;
}

} // namespace

// The block holds a mode count, then for each mode an id, a channel count and that many records.
// Modes can differ in channel count, so the offset is carried from record to record instead of
// being computed from an index.
int EEBlock_CHANNELS::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  // An empty placeholder; eeblock::Find replaces it with a reader over the block.
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagChannels, r, revision)) {
    if (revision > 2) {
      eeblock::LogUnknownRevision(m_logger, "CHANNELS", revision, __LINE__);
    } else {
      const unsigned int record = revision == 2 ? channels::kRecordSizeRev2 : channels::kRecordSizeRev01;
      // A failed read gives 0, so a block too short for its count yields no modes and is refused
      // by the Ok check below.
      std::vector<Mode> modes(r.U8(channels::kModes));
      unsigned int at = channels::kFirstMode;
      for (Mode& mode : modes) {
        mode.id = r.U8(at);
        const unsigned int count = r.U8(at + 1);
        at += 2;
        // The whole run of records must lie inside the block before memory is set aside and the
        // fields are read.
        if (!r.Has(at, uint64_t(count) * record)) {
          r.Fail();
          break;
        }
        mode.channels.resize(count);
        for (unsigned int c = 0; c < count; ++c, at += record) {
          Channel& ch = mode.channels[c];
          ch.coupling = ee_channels_acdc(r.U8(at + channels::kCoupling));
          ch.inverted = r.U8(at + channels::kInverted) != 0;
          ch.sample_rate_limit = r.U16(at + channels::kSampleRateLimit);
          ch.default_sample_rate = r.U16(at + channels::kDefaultSampleRate);
          ch.interleaving = r.U8(at + channels::kInterleaving);
          ch.output = r.U8(at + channels::kOutput) != 0;
          // Records before revision 2 have no AFE channel, so the 0-based place within the mode is
          // used: the third channel gets 2.
          ch.afe_channel = revision == 2 ? r.U8(at + channels::kAfeChannel) : int(c);
        }
      }
      // A damaged block leaves the earlier modes and revision as they were.
      if (r.Ok()) {
        m_modes = std::move(modes);
        m_revision = int(revision);
        eeblock::LogParsed(m_logger, "CHANNELS");
        m_present = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "CHANNELS", r.Length(), __LINE__);
    }
  }
  // A missing block logs only this message; an unknown revision or damaged contents log their own
  // message first.
  eeblock::LogFailed(m_logger, "CHANNELS", __LINE__);
  return 0;
}

// Gives the 0-based index of the first mode with the id, or -1.
int EEBlock_CHANNELS::ModeIndex(int mode_id) const {
  for (size_t i = 0; i < m_modes.size(); ++i)
    if (m_modes[i].id == mode_id)
      return int(i);
  return -1;
}

// Stores the index of the mode, not its id, and keeps the earlier choice when the id is unknown.
// Before the first call the index is 0, so channel queries use the first mode of the block.
int EEBlock_CHANNELS::SelectMode(int mode_id) {
  const int index = ModeIndex(mode_id);
  if (index < 0) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SelectMode", __LINE__,
                               "Attempted to select channel mode %d, which is not available in calibration data.\n",
                               mode_id);
    return 0;
  }
  m_chosen = size_t(index);
  return 1;
}

int EEBlock_CHANNELS::GetNofChannels(int& count) {
  // A block of no modes has no chosen mode to count.
  if (m_chosen >= m_modes.size()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "GetNofChannels", __LINE__,
                               "No channel mode %d in calibration data.\n", int(m_chosen));
    return 0;
  }
  count = int(m_modes[m_chosen].channels.size());
  return 1;
}

// Turns a 1-based channel of the chosen mode into its record: channel 1 is element 0. The pointer
// leads into m_modes, so it must not be kept across a Parse or an added mode. The function name
// and line passed in make the log point at the getter.
const EEBlock_CHANNELS::Channel* EEBlock_CHANNELS::Find(int channel, const char* function, int line) {
  if (m_chosen >= m_modes.size() || channel < 1 || size_t(channel) > m_modes[m_chosen].channels.size()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, function, line,
                               "Channel number %d not present in calibration data for mode %d.\n", channel,
                               int(m_chosen));
    return nullptr;
  }
  return &m_modes[m_chosen].channels[size_t(channel) - 1];
}

// Each use defines one getter that leaves value untouched on failure. #Name puts the getter's own
// name in the log, and __LINE__ becomes the line where the macro is used, not a line of its body.
#define ZYN_CHANNEL_GETTER(Name, Type, field)            \
  int EEBlock_CHANNELS::Name(int channel, Type& value) { \
    const Channel* ch = Find(channel, #Name, __LINE__);  \
    if (!ch)                                             \
      return 0;                                          \
    value = ch->field;                                   \
    return 1;                                            \
  }
ZYN_CHANNEL_GETTER(GetACDCCoupling, ee_channels_acdc, coupling)
ZYN_CHANNEL_GETTER(IsInverted, bool, inverted)
ZYN_CHANNEL_GETTER(IsOutput, bool, output)
ZYN_CHANNEL_GETTER(GetSampleRateLimit, int, sample_rate_limit)
ZYN_CHANNEL_GETTER(GetDefaultSampleRate, int, default_sample_rate)
ZYN_CHANNEL_GETTER(GetInterleavingFactor, int, interleaving)
ZYN_CHANNEL_GETTER(GetAfeChannel, int, afe_channel)
#undef ZYN_CHANNEL_GETTER

void EEBlock_CHANNELS::__ZYN43EarlyUnitCompatibility() {
  // Early units store only the two-channel mode; the one-channel mode runs
  // both ADC cores interleaved on channel 1.
  if (m_revision != 1 || m_modes.size() != 1 || m_modes[0].channels.empty())
    return;
  const Channel& first = m_modes[0].channels[0];
  // The values follow the field order of Channel: not an output, both rates doubled, interleaving
  // 2, AFE channel 0. A stored limit of 1000 becomes 2000. The stored rates have 16 bits, so the
  // doubled ones fit an int.
  Channel ch{first.coupling, first.inverted, false, 2 * first.sample_rate_limit, 2 * first.default_sample_rate, 2, 0};
  // The new mode has id 1 and goes to the end, so m_chosen still refers to the same mode. With two
  // modes present, a second call returns at the check above.
  m_modes.push_back({1, {ch}});
}

int EEBlock_CLOCKSYS::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagClockSys, r, revision)) {
    if (revision != 1) {
      eeblock::LogUnknownRevision(m_logger, "CLOCKSYS", revision, __LINE__);
    } else {
      // Both values are read before either is stored, so the two members change together or not at
      // all.
      const float vcxo = r.F32(clocksys::kVcxo);
      const float reference = r.F32(clocksys::kReference);
      // The clock set-up divides by both.
      if (r.Ok() && eeblock::PositiveFinite(vcxo) && eeblock::PositiveFinite(reference)) {
        m_vcxo = vcxo;
        m_reference = reference;
        eeblock::LogParsed(m_logger, "CLOCKSYS");
        m_exists = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "CLOCKSYS", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "CLOCKSYS", __LINE__);
  return 0;
}

// Each line is stored as a 16-bit default DAC value, a point count and the points, each a 16-bit
// DAC value followed by a float delay.
int EEBlock_DELAYLIN::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagDelayLin, r, revision)) {
    if (revision != 1) {
      eeblock::LogUnknownRevision(m_logger, "DELAYLIN", revision, __LINE__);
    } else {
      std::vector<Line> lines(r.U8(delaylin::kLines));
      unsigned int at = delaylin::kFirstLine;
      for (Line& line : lines) {
        line.default_dac = r.U16(at);
        const unsigned int points = r.U8(at + 2);
        at += 3;
        if (!r.Has(at, uint64_t(points) * delaylin::kPointSize)) {
          r.Fail();
          break;
        }
        // dac and delay grow in step, so one index addresses a point in both. The points keep
        // their stored order, on which CalculateRelativeDACValue relies.
        for (unsigned int p = 0; p < points; ++p, at += delaylin::kPointSize) {
          line.dac.push_back(r.U16(at));
          line.delay.push_back(r.F32(at + 2));
        }
      }
      if (r.Ok()) {
        m_lines = std::move(lines);
        eeblock::LogParsed(m_logger, "DELAYLIN");
        m_present = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "DELAYLIN", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "DELAYLIN", __LINE__);
  return 0;
}

// Lines are 0-based. A line that does not exist gives 0 without a message.
int EEBlock_DELAYLIN::GetDefaultDacValue(int line, int& value) const {
  if (line < 0 || size_t(line) >= m_lines.size())
    return 0;
  value = m_lines[size_t(line)].default_dac;
  return 1;
}

// Looks up the delay at current_dac, adds delay_change and looks up the DAC value of the sum. The
// curve is expected to have rising DAC values and falling delays. With DAC values 0, 1000, 2000
// and delays 50, 30, 10, a change of -15 from 500 goes from delay 40 to 25, which gives DAC value
// 1250.
int EEBlock_DELAYLIN::CalculateRelativeDACValue(int line, float delay_change, int current_dac, int* new_dac) {
  if (line < 0 || size_t(line) >= m_lines.size()) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "CalculateRelativeDACValue", __LINE__,
                               "Invalid delay line number: %d\n", line);
    return 0;
  }
  const Line& l = m_lines[size_t(line)];
  size_t i = 0;
  while (i < l.dac.size() && !(current_dac < l.dac[i]))
    ++i;
  // current_dac must be at or above the first point and below the last; otherwise, or with no
  // points, the result is 0 without a message. In the example 0 is accepted and 2000 is not.
  if (i == l.dac.size() || i == 0)
    return 0;
  // The search leaves dac[i - 1] <= current_dac < dac[i], so the divisor is at least 1.
  const float d = l.delay[i - 1] +
                  (l.delay[i] - l.delay[i - 1]) * float(current_dac - l.dac[i - 1]) / float(l.dac[i] - l.dac[i - 1]) +
                  delay_change;
  // Finds the first point whose delay is below the target, which brackets it because delays fall
  // along the curve. A NaN target matches no point and ends as out of range.
  size_t j = 0;
  while (j < l.delay.size() && !(d > l.delay[j]))
    ++j;
  int dac = 0;
  if (j < l.delay.size() && j != 0 &&
      ToDac(float(l.dac[j - 1]) +
                (d - l.delay[j - 1]) / (l.delay[j] - l.delay[j - 1]) * float(l.dac[j] - l.dac[j - 1]) + 0.5f,
            dac)) {
    // new_dac may be null when the caller only wants to know whether the change is possible.
    if (new_dac)
      *new_dac = dac;
    return 1;
  }
  m_logger->LogMessageAtLine(
      ZYN_TRACE_LEVEL_ERROR, "CalculateRelativeDACValue", __LINE__,
      "Out of calibrated range when attempting delay adjustment of %.2f ps, please try a smaller value.\n",
      double(delay_change));
  return 0;
}

// No presence flag is kept for this block, so the return value alone tells whether the parse
// worked.
int EEBlock_TRIGDEL::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagTrigDel, r, revision)) {
    if (revision > 2) {
      eeblock::LogUnknownRevision(m_logger, "TRIGDEL", revision, __LINE__);
    } else {
      // Revision 1 stores delays as 16-bit integers, the other accepted revisions as 4-byte
      // floats; both are kept as float.
      const unsigned int width = revision == 1 ? 2 : 4;
      std::vector<Entry> entries(r.U8(trigdel::kEntries));
      unsigned int at = trigdel::kFirstEntry;
      for (Entry& e : entries) {
        e.id = r.U8(at);
        e.taps = r.U8(at + 1);
        const unsigned int rates = r.U8(at + 2);
        at += 3;
        // Each rate takes 4 bytes plus one delay per tap: 2 rates with 8 taps of 2 bytes need 2 *
        // (4 + 16) = 40 bytes.
        if (!r.Has(at, uint64_t(rates) * (4 + uint64_t(e.taps) * width))) {
          r.Fail();
          break;
        }
        for (unsigned int s = 0; s < rates; ++s) {
          const float rate = r.F32(at);
          // The interpolation divides by rate differences.
          if (!eeblock::PositiveFinite(rate))
            r.Fail();
          e.rates.push_back(rate);
          at += 4;
          for (int t = 0; t < e.taps; ++t, at += width)
            e.delays.push_back(width == 2 ? float(r.U16(at)) : r.F32(at));
        }
      }
      if (r.Ok()) {
        m_entries = std::move(entries);
        eeblock::LogParsed(m_logger, "TRIGDEL");
        return 1;
      }
      eeblock::LogDamaged(m_logger, "TRIGDEL", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "TRIGDEL", __LINE__);
  return 0;
}

// The result is the 1-based position that the getters take. The -1 for no match is refused by them
// as a position that does not exist.
int EEBlock_TRIGDEL::FindTriggerID(int id) const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].id == id)
      return int(i) + 1;
  return -1;
}

// The pointer leads into m_entries and is valid only until the next successful Parse.
const EEBlock_TRIGDEL::Entry* EEBlock_TRIGDEL::At(int position, const char* function, int line) {
  if (position < 1 || size_t(position) > m_entries.size()) {
    eeblock::LogNoEntry(m_logger, "TRIGDEL", function, line, 1, position);
    return nullptr;
  }
  return &m_entries[size_t(position) - 1];
}

int EEBlock_TRIGDEL::GetTrigID(int position, int& id) {
  const Entry* e = At(position, "GetTrigID", __LINE__);
  if (e)
    id = e->id;
  return e ? 1 : 0;
}

int EEBlock_TRIGDEL::NofTaps(int position, int& taps) {
  const Entry* e = At(position, "NofTaps", __LINE__);
  if (e)
    taps = e->taps;
  return e ? 1 : 0;
}

int EEBlock_TRIGDEL::NofSampleRates(int position, int& rates) {
  const Entry* e = At(position, "NofSampleRates", __LINE__);
  if (e)
    rates = int(e->rates.size());
  return e ? 1 : 0;
}

// Positions count from 1 but rates from 0, so the two indices are checked differently.
int EEBlock_TRIGDEL::GetSampleRate(int position, int rate, float& value) {
  const Entry* e = At(position, "GetSampleRate", __LINE__);
  if (!e)
    return 0;
  if (rate < 0 || size_t(rate) >= e->rates.size()) {
    eeblock::LogNoEntry(m_logger, "TRIGDEL", "GetSampleRate", __LINE__, 2, position, rate);
    return 0;
  }
  value = e->rates[size_t(rate)];
  return 1;
}

int EEBlock_TRIGDEL::GetDelayValue(int position, int rate, int tap, float& value) {
  const Entry* e = At(position, "GetDelayValue", __LINE__);
  if (!e)
    return 0;
  if (rate < 0 || size_t(rate) >= e->rates.size() || tap < 0 || tap >= e->taps) {
    eeblock::LogNoEntry(m_logger, "TRIGDEL", "GetDelayValue", __LINE__, 3, position, rate, tap);
    return 0;
  }
  // Delays lie rate by rate: with 8 taps, tap 3 of rate 2 is element 3 + 2 * 8 = 19.
  value = e->delays[size_t(tap) + size_t(rate) * size_t(e->taps)];
  return 1;
}

// The value forms return 0 for a missing entry, which can also be a stored value; the checked
// forms tell the two apart.
int EEBlock_TRIGDEL::GetTrigID(int position) {
  int v = 0;
  return GetTrigID(position, v) ? v : 0;
}

int EEBlock_TRIGDEL::NofTaps(int position) {
  int v = 0;
  return NofTaps(position, v) ? v : 0;
}

int EEBlock_TRIGDEL::NofSampleRates(int position) {
  int v = 0;
  return NofSampleRates(position, v) ? v : 0;
}

float EEBlock_TRIGDEL::GetSampleRate(int position, int rate) {
  float v = 0;
  return GetSampleRate(position, rate, v) ? v : 0.0f;
}

float EEBlock_TRIGDEL::GetDelayValue(int position, int rate, int tap) {
  float v = 0;
  return GetDelayValue(position, rate, tap, v) ? v : 0.0f;
}

// Gives a 0-based rate index. On a tie the earlier rate wins, and 0 also comes back for a missing
// position or an entry without rates, so the result alone does not prove a match.
int EEBlock_TRIGDEL::FindClosestSampleRate(int position, float sample_rate) {
  const Entry* e = At(position, "FindClosestSampleRate", __LINE__);
  if (!e)
    return 0;
  int best = 0;
  double best_difference = 1e10;
  for (size_t i = 0; i < e->rates.size(); ++i) {
    const double difference = std::fabs(double(e->rates[i]) - double(sample_rate));
    if (difference < best_difference) {
      best_difference = difference;
      best = int(i);
    }
  }
  return best;
}

// Takes a trigger id, not a position, and keeps the delays of all its taps for
// GetInterpolatedDelayValue. An unknown id gives 0 without a message. A failed call leaves the
// earlier result in place.
int EEBlock_TRIGDEL::InterpolateIdelays(int trigger_id, float x) {
  const Entry* e = nullptr;
  for (const Entry& entry : m_entries)
    if (entry.id == trigger_id)
      e = &entry;
  if (!e)
    return 0;
  const std::vector<float>& r = e->rates;
  if (r.empty() || !std::isfinite(x)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InterpolateIdelays", __LINE__,
                               "TRIG: No idelay calibration of trigger %d for %.0f MSPs.\n", trigger_id,
                               double(x) / 1e6);
    return 0;
  }
  size_t low = 0, high = 0;
  float f = 0;
  // Outside the calibrated range, or with a single rate, the nearest end is used unchanged instead
  // of extrapolating; low == high marks this case.
  if (x < r.front() || x > r.back() || r.size() == 1) {
    low = high = x > r.back() ? r.size() - 1 : 0;
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO,
                         "TRIG: Sample rate %.0f MSPs outside calibrated range, using idelay values for %.0f.\n",
                         double(x) / 1e6, double(r[low]) / 1e6);
  } else {
    // Finds the first rate not below x, which needs the rates in rising order. For rates of 1e9,
    // 2e9 and 4e9 and x = 2.5e9, k is 2 and f is 0.25, so delays of 100 and 140 give 110.
    size_t k = 1;
    while (k < r.size() - 1 && !(x <= r[k]))
      ++k;
    // Equal neighbours would make the divisor of f zero.
    if (r[k] == r[k - 1]) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "InterpolateIdelays", __LINE__,
                                 "TRIG: Trigger %d has two idelay calibrations for %.0f MSPs.\n", trigger_id,
                                 double(r[k]) / 1e6);
      return 0;
    }
    low = k - 1;
    high = k;
    f = (x - r[k - 1]) / (r[k] - r[k - 1]);
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "TRIG: Idelay interpolation for %.0f MSPs, %.2f x (%.0f -> %.0f)\n",
                         double(x) / 1e6, double(f), double(r[k - 1]) / 1e6, double(r[k]) / 1e6);
  }
  const size_t taps = size_t(e->taps);
  std::vector<float> delays(taps);
  for (size_t t = 0; t < taps; ++t) {
    const float a = e->delays[t + low * taps], b = e->delays[t + high * taps];
    delays[t] = low == high ? a : a + (b - a) * f;
  }
  m_interpolated = std::move(delays);
  m_interpolated_valid = true;
  return 1;
}

// Gives 0 without a message until an interpolation has succeeded, or for a tap outside its result.
int EEBlock_TRIGDEL::GetInterpolatedDelayValue(int tap, float& value) const {
  if (!m_interpolated_valid || tap < 0 || size_t(tap) >= m_interpolated.size())
    return 0;
  value = m_interpolated[size_t(tap)];
  return 1;
}

void EEBlock_TRIGDEL::LogInfo() {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "EEPROM TRIGDEL block contents:\n");
  for (const Entry& e : m_entries) {
    std::string line;
    char piece[64];
    for (size_t i = 0; i < e.rates.size(); ++i) {
      // Even the largest float divided by 1e6 prints in fewer than 40 characters, so piece holds
      // it with the separator.
      std::snprintf(piece, sizeof piece, "%s%.2f", i ? ", " : "", double(e.rates[i]) / 1e6);
      line += piece;
    }
    m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "  Trigger %d: %d taps, %d sample rate calibrations (%s MSps)\n", e.id,
                         e.taps, int(e.rates.size()), line.c_str());
  }
}

// Until a parse succeeds, GetReferenceDacValue gives the initial 0x8000; Exists tells whether the
// value came from the EEPROM.
int EEBlock_REFCAL::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagRefCal, r, revision)) {
    if (revision != 1) {
      eeblock::LogUnknownRevision(m_logger, "REFCAL", revision, __LINE__);
    } else {
      const uint16_t value = r.U16(refcal::kValue);
      if (r.Ok()) {
        m_value = value;
        eeblock::LogParsed(m_logger, "REFCAL");
        m_exists = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "REFCAL", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "REFCAL", __LINE__);
  return 0;
}
