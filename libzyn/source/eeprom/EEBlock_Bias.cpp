/*
 * Loads per-channel bias calibration from EEPROM blocks and answers lookups from memory. Both
 * classes parse alike: find the block by its tag, accept one revision, decode into locals and
 * commit to the tables only if the reader reports no failure, so a failed parse leaves the earlier
 * tables in place. EEBlock_ADJBIAS keeps one flat set of channels counted from 1. EEBlock_ADJBIAS2
 * keeps a list of modes with channels counted from 0, and its getters use the mode chosen with
 * SelectMode.
 */
#include "eeprom/EEBlock_Bias.h"

#include "ZYNTraceLogger.h"
#include "eeprom/EEBlock_Common.h"

#include <algorithm>

using namespace zyn::eeprom;

namespace {

// A 12-byte channel record, both blocks.
template <class Channel>
Channel ReadChannel(EEBlockReader& r, unsigned int at) {
  // Fills any type that has these four fields, here Record and EEBlock_ADJBIAS2::Channel. No read
  // is checked, so callers must test r.Ok() before using the result.
  Channel c;
  c.zero_code = r.U16(at + adjbias::kZeroCode);
  c.codes_per_dac_code = r.F32(at + adjbias::kSlope);
  c.default_offset = r.U16(at + adjbias::kDefault);
  c.tempco = r.F32(at + adjbias::kTempCo);
  return c;
}

struct Record {
  int zero_code;
  float codes_per_dac_code;
  int default_offset;
  float tempco;
};

// Channel records of an ADJBIAS block: (length - 20) / 12 of them, none in a
// block that ends before its first record.
unsigned int AdjbiasCount(const EEBlockReader& r) {
  // The length is tested first because the subtraction is unsigned: a length of 10 would wrap to a
  // huge count. A length of 61 gives 41 / 12 = 3 records, and the 5 bytes left over are ignored.
  return r.Length() < adjbias::kRecords ? 0 : (r.Length() - adjbias::kRecords) / adjbias::kRecordSize;
}

} // namespace

EEBlock_ADJBIAS::EEBlock_ADJBIAS(ZYNTraceLogger* logger) : m_logger(logger) { Reset(); }

void EEBlock_ADJBIAS::Reset() {
  m_count = 0;
  std::fill(m_zcode, m_zcode + kChannels, 0);
  std::fill(m_slope, m_slope + kChannels, 0.0f);
  std::fill(m_default, m_default + kChannels, 0);
  std::fill(m_tempco, m_tempco + kChannels, 0.0f);
}

int EEBlock_ADJBIAS::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagAdjBias, r, revision)) {
    if (revision != 2) {
      eeblock::LogUnknownRevision(m_logger, "ADJBIAS", revision, __LINE__);
    } else {
      // The temperature is stored in steps of 1/256: a raw 6528 becomes 25.5.
      const float cal_temp = r.U16(adjbias::kCalTemp) / 256.0f;
      const int n = int(std::min<unsigned>(AdjbiasCount(r), kChannels));
      Record records[kChannels];
      for (int i = 0; i < n; ++i)
        records[i] = ReadChannel<Record>(r, adjbias::kRecords + adjbias::kRecordSize * unsigned(i));
      if (r.Ok()) {
        // A re-parse replaces the tables: no channel of an earlier block stays.
        Reset();
        m_cal_temp = cal_temp;
        m_count = n;
        for (int i = 0; i < n; ++i) {
          m_zcode[i] = records[i].zero_code;
          m_slope[i] = records[i].codes_per_dac_code;
          m_default[i] = records[i].default_offset;
          m_tempco[i] = records[i].tempco;
        }
        eeblock::LogParsed(m_logger, "ADJBIAS");
        m_present = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "ADJBIAS", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "ADJBIAS", __LINE__);
  return 0;
}

bool EEBlock_ADJBIAS::InTable(int channel, const char* function, int line) {
  if (channel >= 1 && channel <= kChannels)
    return true;
  eeblock::LogNoEntry(m_logger, "ADJBIAS", function, line, 1, channel);
  return false;
}

bool EEBlock_ADJBIAS::Held(int channel, const char* function, int line) {
  if (channel >= 1 && channel <= m_count)
    return true;
  eeblock::LogNoEntry(m_logger, "ADJBIAS", function, line, 1, channel);
  return false;
}

// Each name yields two getters. The first takes any channel from 1 to kChannels and gives 0 for
// one the block did not hold; the second accepts only channels up to m_count and leaves value
// alone on failure. After a block with 2 records, GetSlope(0) and GetSlope(3, v) both log a
// missing entry.
#define ZYN_ADJBIAS_GETTER(Name, Type, table)                                                                          \
  Type EEBlock_ADJBIAS::Name(int channel) { return InTable(channel, #Name, __LINE__) ? table[channel - 1] : Type(0); } \
  int EEBlock_ADJBIAS::Name(int channel, Type& value) {                                                                \
    if (!Held(channel, #Name, __LINE__))                                                                               \
      return 0;                                                                                                        \
    value = table[channel - 1];                                                                                        \
    return 1;                                                                                                          \
  }
ZYN_ADJBIAS_GETTER(GetZCode, int, m_zcode)
ZYN_ADJBIAS_GETTER(GetSlope, float, m_slope)
ZYN_ADJBIAS_GETTER(GetDefault, int, m_default)
ZYN_ADJBIAS_GETTER(GetTempCo, float, m_tempco)
#undef ZYN_ADJBIAS_GETTER

int EEBlock_ADJBIAS2::Parse(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagAdjBias2, r, revision)) {
    if (revision != 1) {
      eeblock::LogUnknownRevision(m_logger, "ADJBIAS2", revision, __LINE__);
    } else {
      const float cal_temp = r.U16(adjbias2::kCalTemp) / 256.0f;
      std::vector<Mode> modes(r.U8(adjbias2::kModes));
      unsigned int at = adjbias2::kFirstMode;
      for (Mode& mode : modes) {
        mode.id = r.U8(at);
        const unsigned int count = r.U8(at + 1);
        at += 2;
        // The whole mode must fit before its records are appended, so a damaged count ends the
        // parse at once. A count of 3 needs 36 bytes; after them, at stands on the id of the next
        // mode.
        if (!r.Has(at, uint64_t(count) * adjbias::kRecordSize)) {
          r.Fail();
          break;
        }
        for (unsigned int c = 0; c < count; ++c, at += adjbias::kRecordSize)
          mode.channels.push_back(ReadChannel<Channel>(r, at));
      }
      if (r.Ok()) {
        m_cal_temp = cal_temp;
        // m_mode_id is not touched, so a selection outlives a re-parse and is looked up by id in
        // the new list.
        m_modes = std::move(modes);
        eeblock::LogParsed(m_logger, "ADJBIAS2");
        m_present = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "ADJBIAS2", r.Length(), __LINE__);
    }
  }
  eeblock::LogFailed(m_logger, "ADJBIAS2", __LINE__);
  return 0;
}

int EEBlock_ADJBIAS2::ParseFromAdjbiasBlock(HWMod_EEPROM* eeprom) {
  m_eeprom = eeprom;
  EEBlockReader r(nullptr, 0);
  unsigned int revision = 0;
  if (eeblock::Find(eeprom, kTagAdjBias, r, revision)) {
    if (revision != 2) {
      eeblock::LogUnknownRevision(m_logger, "ADJBIAS", revision, __LINE__, "ParseFromAdjbiasBlock");
    } else {
      const float cal_temp = r.U16(adjbias::kCalTemp) / 256.0f;
      // The ADJBIAS block has no modes, so all its records go into a single mode with id 0.
      Mode mode{0, {}};
      // Unlike EEBlock_ADJBIAS::Parse, this does not cap the count at kChannels. The first record
      // is channel 0 here and channel 1 there.
      const unsigned int count = AdjbiasCount(r);
      for (unsigned int c = 0; c < count; ++c)
        mode.channels.push_back(ReadChannel<Channel>(r, adjbias::kRecords + adjbias::kRecordSize * c));
      if (r.Ok()) {
        m_cal_temp = cal_temp;
        m_modes.assign(1, std::move(mode));
        eeblock::LogParsed(m_logger, "ADJBIAS");
        m_present = true;
        return 1;
      }
      eeblock::LogDamaged(m_logger, "ADJBIAS", r.Length(), __LINE__, "ParseFromAdjbiasBlock");
    }
  }
  eeblock::LogFailed(m_logger, "ADJBIAS", __LINE__, "ParseFromAdjbiasBlock");
  return 0;
}

int EEBlock_ADJBIAS2::GetCalTemperature(float& value) const {
  if (!m_present)
    return 0;
  value = m_cal_temp;
  return 1;
}

int EEBlock_ADJBIAS2::FindModeIndex(int mode_id, int& index) const {
  if (!m_present)
    return 0;
  index = -1;
  // The scan does not stop at a match, so the last of several modes with the same id wins: ids 0,
  // 1, 1 give index 2 for id 1.
  for (size_t i = 0; i < m_modes.size(); ++i)
    if (m_modes[i].id == mode_id)
      index = int(i);
  return index >= 0 ? 1 : 0;
}

int EEBlock_ADJBIAS2::SelectMode(int mode_id) {
  int index = -1;
  if (!FindModeIndex(mode_id, index))
    return 0;
  m_mode_id = mode_id;
  return 1;
}

const EEBlock_ADJBIAS2::Channel* EEBlock_ADJBIAS2::Find(int channel) const {
  int index = -1;
  // A negative m_mode_id means no selection. The index is looked up afresh on each call, so it
  // stays right after the mode list changes; the returned pointer does not, and must be used
  // before the next change.
  if (m_mode_id < 0 || !FindModeIndex(m_mode_id, index))
    return nullptr;
  const Mode& mode = m_modes[size_t(index)];
  return channel >= 0 && size_t(channel) < mode.channels.size() ? &mode.channels[size_t(channel)] : nullptr;
}

// Failures are silent here, unlike in EEBlock_ADJBIAS: no log line, value untouched, 0 returned.
#define ZYN_ADJBIAS2_GETTER(Name, Type, field)                 \
  int EEBlock_ADJBIAS2::Name(int channel, Type& value) const { \
    const Channel* c = Find(channel);                          \
    if (!c)                                                    \
      return 0;                                                \
    value = c->field;                                          \
    return 1;                                                  \
  }
ZYN_ADJBIAS2_GETTER(GetZeroOffsetDacCode, int, zero_code)
ZYN_ADJBIAS2_GETTER(GetAdcCodesPerDacCode, float, codes_per_dac_code)
ZYN_ADJBIAS2_GETTER(GetDefaultOffset, int, default_offset)
ZYN_ADJBIAS2_GETTER(GetTemperatureCoeff, float, tempco)
#undef ZYN_ADJBIAS2_GETTER

void EEBlock_ADJBIAS2::__ZYN43EarlyUnitCompatibility() {
  // The one-channel mode of early units calibrates like channel 0.
  if (m_modes.size() != 1 || m_modes[0].channels.empty())
    return;
  // Reached only with exactly one mode held, so it must follow a parse, and a second call adds
  // nothing. The argument, with its copy of the channel, is complete before push_back can move the
  // storage it was read from.
  m_modes.push_back({1, {m_modes[0].channels[0]}});
}
