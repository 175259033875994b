/*
 * Translates public trigger numbers into the trigger module's codes through one table, and gives
 * other modules the matching gating, level and edge settings. It also covers pretrigger, delay,
 * blocking, timestamp and frame sync, and arming. The level trigger's settings live in members and
 * are written again together whenever one of them changes. Arming sets m_trigger_armed, which
 * later decides whether disarming also clears out data. Apart from the getters that return a
 * value, methods answer 1 for success and 0 for failure.
 */
#include "LogHelpers.h"
#include "gen7/ZYNGen7.h"
#include "hwif/HWIF.h"

#include <cstdarg>

namespace {

// Means all channels in the setters that take a channel number. ChannelOk lets it pass, so a
// method must handle it before using the number as an index.
constexpr unsigned int kAllChannels = 0xFFFFFFFF;

// A public trigger number: the trigger module's source code, the code its
// edge is set under, and whether the parameter path accepts it.
struct TriggerRow {
  int mode;
  // Several numbers can share one source: 2, 3, 20 and 21 all use 1. The level trigger enable and
  // the gating state are what tell them apart on readback.
  unsigned int source;
  // An edge code may serve two numbers: 12 uses code 1 like 2, and 13 uses code 8 like 10. Setting
  // the edge of one therefore sets it for the other.
  int edge; // -1: the level trigger's edge; -2: no edge of its own
  // Read by ValidateTriggerMode alone; SetChannelTriggerMode takes 920 and 921 although they are
  // false here.
  bool valid;
};

constexpr TriggerRow kTriggers[] = {
    {1, 0, 0, true},   {2, 1, 1, true},   {3, 1, -1, true},  {4, 3, 3, true},   {6, 2, 2, true},
    {9, 4, 4, true},   {10, 8, 8, true},  {12, 5, 1, true},  {13, 10, 8, true}, {14, 9, 9, true},
    {16, 7, 2, true},  {19, 6, 4, true},  {20, 1, -2, true}, {21, 1, -2, true}, {920, 4, -2, false},
    {921, 4, -2, false},
};

// Compares the number as given, so callers first strip the upper 16 bits or bound the value. Null
// means an unknown number.
const TriggerRow* TriggerOf(int mode) {
  for (const TriggerRow& row : kTriggers)
    if (row.mode == mode)
      return &row;
  return nullptr;
}

// Gated numbers need gating switched on and both edges set, besides their source. They come in
// pairs that differ in the gate flag: 20 and 920 set it, 21 and 921 clear it.
bool IsGated(int mode) { return mode == 20 || mode == 21 || mode == 920 || mode == 921; }

// Bit c - 1 stands for channel c. Accepted are single channels, the pairs 1 with 2 (mask 3) and 3
// with 4 (mask 12), and all four (15); a mask such as 5, channels 1 and 3, is refused.
bool LevelMaskOk(unsigned int mask) {
  for (unsigned int m : {1u, 2u, 3u, 4u, 8u, 12u, 15u})
    if (mask == m)
      return true;
  return false;
}

} // namespace

// The three log helpers differ only in their level. The argument list must stay open until
// UserLogMessage has returned, hence va_end comes last.
void ZYNGen7::Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_logger->UserLogMessage(ZYN_TRACE_LEVEL_TRACE, format, args);
  va_end(args);
}

void ZYNGen7::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_logger->UserLogMessage(ZYN_TRACE_LEVEL_ERROR, format, args);
  va_end(args);
}

void ZYNGen7::Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_logger->UserLogMessage(ZYN_TRACE_LEVEL_WARNING, format, args);
  va_end(args);
}

// Channels count from 1, so 0 is refused. A true answer can also mean kAllChannels, not just a
// usable single channel.
bool ZYNGen7::ChannelOk(unsigned int channel) {
  if (channel == kAllChannels || (channel >= 1 && channel <= m_nof_processing_channels))
    return true;
  Error("Invalid channel number %d (valid range is 1-%d)\n", int(channel), int(m_nof_processing_channels));
  return false;
}

int ZYNGen7::SetTriggerMode(int mode) {
  const int result = SetChannelTriggerMode(kAllChannels, mode);
  Trace("SetTriggerMode(%d) -> %d\n", mode, result);
  return result;
}

// Works in stages: check the channel, write the software level, select sources and gating, then
// set the level trigger enable. Each stage runs only if the ones before it succeeded, and
// m_trigger_mode changes only when all of them did.
int ZYNGen7::SetChannelTriggerMode(unsigned int channel, int mode) {
  // The low 16 bits hold the trigger number and the upper 16 a signed software level in steps of
  // 0.125. For example 0x00040001 is trigger 1 with level 4 * 0.125 = 0.5, and 0xFFFF0001 gives
  // -0.125.
  const int m = mode & 0xFFFF;
  const TriggerRow* row = TriggerOf(m);
  const bool all = channel == kAllChannels;
  // A channel the board lacks would match no pass and still answer 1.
  const bool named = all || (channel >= 1 && channel <= unsigned(GetNofChannels()));
  int result = named ? 1 : 0;
  if (result == 0)
    Error("Invalid channel number %d (valid range is 1-%d)\n", int(channel), GetNofChannels());
  // The trigger module takes no negative level: refused before any write,
  // so the mode in force stays whole.
  const float level = float((mode >> 16) * 0.125f);
  // The level matters for trigger 1 only; with other numbers the upper bits are not written as a
  // level.
  bool writes = named && !(m == 1 && level < 0.0f);
  if (named && !writes) {
    Error("Software trigger level %.3f is negative; the trigger mode is left as it was.\n", double(level));
    result = 0;
  }
  // The level goes before the sources: a level that cannot be written then
  // leaves the sources, and so the mode in force, as they were.
  if (writes && m == 1 && !m_data_trig->SetSoftwareTriggerValue(level)) {
    Error("Failed to write the software trigger level %.3f; the trigger mode is left as it was.\n", double(level));
    result = 0;
    writes = false;
  }
  for (unsigned int c = 1; writes && c <= unsigned(GetNofChannels()); ++c) {
    if (!all && c != channel)
      continue;
    if (row == nullptr) {
      Error("Unknown or unsupported trigger number: %d\n", m);
      result = 0;
    } else if (result == 1) {
      // A gated trigger needs three settings: the source, edge value 2 (both edges) under that
      // source's code, and gating on the channel. The last argument is the gate flag that
      // GetTriggerMode later uses to tell 20 from 21.
      if (IsGated(m)) {
        const unsigned int edge_code = row->source;
        result = m_data_trig->SelectChannelTrigger(c, row->source) && m_data_trig->SetTriggerEdge(edge_code, 2) &&
                 m_acquisition->EnableGatedAcquisitionMode(c, true, m == 20 || m == 920);
      } else {
        result = m_data_trig->SelectChannelTrigger(c, row->source) ? 1 : 0;
      }
    }
  }
  // This pass clears what an earlier mode may have left on. GetTriggerMode looks at the level
  // trigger enable before the source, so a stale enable would make it report 3, and stale gating
  // on source 1 would make trigger 2 read back as 20 or 21.
  for (unsigned int c = 1; writes && c <= unsigned(GetNofChannels()); ++c) {
    if (!all && c != channel)
      continue;
    if (result == 1)
      result = m_user_logic1->EnableLevelTrig(c, mode == 3) ? 1 : 0;
    if (!IsGated(mode) && result == 1 && m_acquisition->IsInitialized())
      result = m_acquisition->EnableGatedAcquisitionMode(c, false, false) ? 1 : 0;
  }
  // One value serves the whole board, so a successful call for a single channel replaces it too.
  if (result == 1)
    m_trigger_mode = m;
  if (all)
    Trace("SetChannelTriggerMode(all_%1u_channels,%d) -> %d\n", unsigned(GetNofChannels()), mode, result);
  else
    Trace("SetChannelTriggerMode(%u,%d) -> %d\n", channel, mode, result);
  return result;
}

// Rebuilds the number from the hardware state rather than from m_trigger_mode. It asks in order of
// precedence: level trigger enable, then source, then gating. The mode argument may be written
// even when the answer is 0, so callers must check the result first.
int ZYNGen7::GetTriggerMode(unsigned int channel, int& mode) {
  if (channel < 1 || channel > m_nof_processing_channels)
    return 0;
  if (m_user_logic1->IsInitialized()) {
    bool enabled = false;
    const int ok = m_user_logic1->GetEnableLevelTrig(channel, enabled);
    if (!ok) {
      mode = enabled ? 3 : 1;
      return 0;
    }
    if (enabled) {
      mode = 3;
      return 1;
    }
  }
  unsigned int code = 0;
  const int ok = m_data_trig->GetChannelTrigger(channel, code);
  // Inverse of the source column in kTriggers, indexed by source code: code 2 gives 6 and code 10
  // gives 13. A new source needs an entry here as well as a table row.
  static constexpr int kModeOfSource[] = {1, 2, 6, 4, 9, 12, 19, 16, 10, 14, 13};
  if (code >= sizeof kModeOfSource / sizeof kModeOfSource[0]) {
    Error("Unknown or unsupported trigger source: %d.\n", int(code));
    return 0;
  }
  mode = kModeOfSource[code];
  if (!ok)
    return 0;
  // Source 1 reads as 2 from the array above. With gating on it becomes 20 if the gate flag is set
  // and 21 if it is not.
  if (code == 1) {
    bool gated = false, gate = false;
    if (!m_acquisition->GetEnableGatedAcquisitionMode(channel, gated, gate))
      return 0;
    if (gated)
      mode = gate ? 20 : 21;
  }
  return 1;
}

// Only the number in the low 16 bits is judged; a software level in the upper bits is ignored, and
// so is the channel.
int ZYNGen7::ValidateTriggerMode(unsigned int, int mode) {
  const TriggerRow* row = TriggerOf(mode & 0xFFFF);
  if (row != nullptr && row->valid)
    return 1;
  Error("Unknown or unsupported trigger source: '%s'.\n",
        LogHelpers::Stringify(static_cast<ZYNEventSource>(mode & 0xFFFF)).c_str());
  return 0;
}

// Edge values run from 0 to 2, and the message spells out the three names with their numbers.
int ZYNGen7::ValidateTriggerEdge(unsigned int, unsigned int edge) {
  if (edge <= 2)
    return 1;
  Error("Unsupported trigger edge: %d. Supported edges: '%s' (%d), '%s' (%d) and '%s' (%d).\n", int(edge),
        LogHelpers::Stringify(ZYN_EDGE_FALLING).c_str(), ZYN_EDGE_FALLING,
        LogHelpers::Stringify(ZYN_EDGE_RISING).c_str(), ZYN_EDGE_RISING,
        LogHelpers::Stringify(ZYN_EDGE_BOTH).c_str(), ZYN_EDGE_BOTH);
  return 0;
}

int ZYNGen7::SetAuxTriggerMode(int mode) {
  const TriggerRow* row = TriggerOf(mode & 0xFFFF);
  int result = 0;
  // The auxiliary trigger takes a plain source without gating, so the gated numbers, which are all
  // above 19, are refused along with unknown ones.
  if (row == nullptr || row->mode > 19)
    Error("Unknown or unsupported trigger number: %d\n", mode & 0xFFFF);
  else
    result = m_data_trig->SelectAuxTrigger(row->source) ? 1 : 0;
  Trace("SetAuxTriggerMode(%d) -> %d\n", mode, result);
  return result;
}

// Passes the edge to the module that owns it: the level trigger for 3, the trigger module for
// other numbers. The acquisition module then gets the edge for each channel as a flag that is true
// for edge 1 only.
int ZYNGen7::SetTriggerEdge(unsigned int trigger, unsigned int edge) {
  // SetChannelTriggerMode already sets both edges for gated numbers, so there is nothing to write
  // here and the call succeeds whatever edge is asked for.
  if (trigger == 20 || trigger == 21)
    return 1;
  const TriggerRow* row = trigger <= 19 ? TriggerOf(int(trigger)) : nullptr;
  int result = 0;
  if (row == nullptr)
    Error("Unknown or unsupported trigger number: %d\n", int(trigger));
  else if (row->edge == -1)
    result = SetLvlTrigEdge(int(edge)) ? 1 : 0;
  else
    result = m_data_trig->SetTriggerEdge(unsigned(row->edge), edge) ? 1 : 0;
  for (unsigned int c = 1; result == 1 && m_acquisition->IsInitialized() && c <= unsigned(GetNofChannels()); ++c)
    result = m_acquisition->SetTriggerEdge(c, edge == 1) ? 1 : 0;
  Trace("SetTriggerEdge(%d, %d) -> %d\n", int(trigger), int(edge), result);
  return result;
}

// Trigger 3 is answered from the level trigger module. For 20 and 21 the edge is the gate flag, 1
// or 0, and no register is read. In these three cases a null pointer is accepted and the answer is
// still 1.
int ZYNGen7::GetTriggerEdge(unsigned int trigger, unsigned int* edge) {
  if (trigger == 3) {
    if (edge)
      *edge = unsigned(GetLvlTrigEdge());
    return 1;
  }
  if (trigger == 20 || trigger == 21) {
    if (edge)
      *edge = trigger == 20 ? 1 : 0;
    return 1;
  }
  const TriggerRow* row = trigger <= 19 ? TriggerOf(int(trigger)) : nullptr;
  if (row == nullptr) {
    Error("Unknown or unsupported trigger number: %d\n", int(trigger));
    return 0;
  }
  return m_data_trig->GetTriggerEdge(unsigned(row->edge), edge);
}

// Fixed to trigger 2, which the table maps to edge code 1.
int ZYNGen7::SetExternTrigEdge(unsigned int edge) {
  Warning("This function is superseded by SetTriggerEdge() for ZYN21, consider using it instead.\n");
  return SetTriggerEdge(2, edge);
}

int ZYNGen7::SetSTARBTrigEdge(unsigned int edge) {
  Warning("This function is superseded by SetTriggerEdge() for ZYN21, consider using it instead.\n");
  return SetTriggerEdge(6, edge);
}

int ZYNGen7::GetExternTrigEdge(unsigned int* edge) {
  Warning("This function is superseded by GetTriggerEdge() for ZYN21, consider using it instead.\n");
  // Checked here because GetTriggerEdge hands the pointer for trigger 2 straight on to the trigger
  // module.
  if (edge == nullptr) {
    Error("Invalid reference to memory.\n");
    return 0;
  }
  return GetTriggerEdge(2, edge);
}

// Changing one setting programs all of them again, since the re-arm level depends on level, edge
// and reset together. The final 0 selects shared settings: one value of each for all channels.
int ZYNGen7::SetLvlTrigLevel(int level) {
  m_level_trigger_level = level;
  const int result = SetupLevelTrigger(&m_level_trigger_level, &m_level_trigger_edge, &m_level_trigger_reset,
                                       unsigned(m_level_trigger_channel_mask), 0) != 0;
  Trace("SetLvlTrigLevel(%d) -> %d\n", level, result);
  return result;
}

int ZYNGen7::SetLvlTrigEdge(int edge) {
  m_level_trigger_edge = edge;
  const int result = SetupLevelTrigger(&m_level_trigger_level, &m_level_trigger_edge, &m_level_trigger_reset,
                                       unsigned(m_level_trigger_channel_mask), 0) != 0;
  Trace("SetLvlTrigEdge(%d) -> %d\n", edge, result);
  return result;
}

// The value is a distance from the trigger level, not a level of its own; SetupLevelTrigger adds
// or subtracts it according to the edge.
int ZYNGen7::SetTrigLevelResetValue(int value) {
  m_level_trigger_reset = value;
  const int result = SetupLevelTrigger(&m_level_trigger_level, &m_level_trigger_edge, &m_level_trigger_reset,
                                       unsigned(m_level_trigger_channel_mask), 0) != 0;
  Trace("SetTrigLevelResetValue(%d) -> %d\n", value, result);
  return result;
}

int ZYNGen7::SetLvlTrigChannel(int mask) {
  int result = 0;
  // Only bits 0 to 3 may be set. A mask with higher bits is refused before the stored one is
  // replaced.
  if (unsigned(mask) & ~0xFu) {
    Error("Not allowed channel mask used (too high channel bits set)\n");
  } else {
    m_level_trigger_channel_mask = mask;
    result = SetupLevelTrigger(&m_level_trigger_level, &m_level_trigger_edge, &m_level_trigger_reset,
                               unsigned(mask), 0) != 0;
  }
  Trace("SetLvlTrigChannel(%d) -> %d\n", mask, result);
  return result;
}

// Writes edges, levels and source masks for all channels, stopping at the first failure. With
// individual set, the three pointers must hold one entry per channel and each channel triggers on
// itself; otherwise one entry is shared and mask names the source channels.
int ZYNGen7::SetupLevelTrigger(int const* level, int const* edge, int const* reset, unsigned int mask,
                               unsigned int individual) {
  if (level == nullptr || edge == nullptr || reset == nullptr) {
    Error("Invalid pointer to level trigger settings.\n");
    return 0;
  }
  const unsigned int channels = unsigned(GetNofChannels());
  // The tables of the callers hold one entry per channel, at most eight.
  if (individual && channels > 8) {
    Error("Level trigger setup of %u channels exceeds 8.\n", channels);
    return 0;
  }
  int result = 1;
  // In shared mode only entry 0 exists, so no loop may read past it. In individual mode the check
  // above keeps n within the eight entries of rearm.
  const unsigned int n = individual ? channels : 1;
  for (unsigned int c = 1; c <= channels && result == 1; ++c)
    result = m_acquisition->SetTriggerEdge(c, edge[individual ? c - 1 : 0] != 0) ? 1 : 0;
  int rearm[8] = {};
  // The re-arm level lies below the trigger level for edge 1 and above it otherwise. Level 1000
  // with reset 100 gives 900 for edge 1 and 1100 for edge 0.
  for (unsigned int i = 0; i < n; ++i)
    rearm[i] = edge[i] == 1 ? level[i] - reset[i] : level[i] + reset[i];
  for (unsigned int c = 1; c <= channels && result == 1; ++c) {
    const unsigned int i = individual ? c - 1 : 0;
    result = m_level_trig->SetupTrigger(c, level[i], rearm[i], unsigned(edge[i])) ? 1 : 0;
  }
  // The mask is not used in individual mode, so it is not judged there.
  if (!LevelMaskOk(mask) && !individual) {
    Error("Invalid level trigger channel mask (0x%02X).\n", mask);
    result = 0;
  }
  // In individual mode each channel gets its own bit: channel 3 gets 1 << 2 = 4.
  for (unsigned int c = 1; c <= channels && result == 1; ++c)
    result = m_user_logic1->SetChannelTrigSource(c, individual ? 1u << (c - 1) : mask) ? 1 : 0;
  if (result != 1)
    Error("Level trigger setup failed\n");
  Trace("SetupLevelTrigger(ptr, ptr, ptr, 0x%02X, %d) -> %d\n", mask, int(individual), result);
  return result;
}

int ZYNGen7::SetChannelLevelTriggerMask(unsigned int channel, unsigned int mask) {
  // Channel 0 skips ChannelOk through the short circuit, so its error is logged once, by the
  // branch below.
  if (channel == 0 || !ChannelOk(channel)) {
    if (channel == 0)
      Error("Invalid channel number %d (valid range is 1-%d)\n", 0, int(m_nof_processing_channels));
    return 0;
  }
  int result = 0;
  if (!LevelMaskOk(mask)) {
    Error("Invalid level trigger channel mask (0x%02X).\n", mask);
  } else if (channel == kAllChannels) {
    result = 1;
    for (unsigned int c = 1; c <= m_nof_processing_channels && result == 1; ++c)
      result = m_user_logic1->SetChannelTrigSource(c, mask) ? 1 : 0;
  } else {
    result = m_user_logic1->SetChannelTrigSource(channel, mask) ? 1 : 0;
  }
  Trace("SetChannelLevelTriggerMask(%d, %d) -> %d\n", int(channel), int(mask), result);
  return result;
}

// Reads channel 1 back from the module instead of returning the member. After a shared setup
// channel 1 speaks for all channels; after an individual one it speaks only for itself.
int ZYNGen7::GetLvlTrigLevel() {
  int level = 0, reset = 0;
  unsigned int edge = 0;
  m_level_trig->GetTriggerConfig(1, &level, &reset, &edge);
  return level;
}

int ZYNGen7::GetLvlTrigEdge() {
  int level = 0, reset = 0;
  unsigned int edge = 0;
  m_level_trig->GetTriggerConfig(1, &level, &reset, &edge);
  return int(edge);
}

int ZYNGen7::GetLvlTrigChannel() {
  unsigned int source = 0;
  m_user_logic1->GetChannelTrigSource(1, &source);
  switch (source) {
  case 1:
    return 1;
  case 2:
    return 2;
  case 3:
    return 4;
  case 4:
    return 8;
  default:
    return 0;
  }
}

int ZYNGen7::SWTrig() {
  int result;
  {
    // The inner block releases the lock before the trace is written.
    TransferLock lock(m_data_transfer.get());
    result = m_data_trig->SoftwareTrigger() ? 1 : 0;
  }
  Trace("SWTrig() -> %d\n", result);
  return result;
}

// Writes the same level as SetChannelTriggerMode does for trigger 1, so the later of the two calls
// decides.
int ZYNGen7::SetSWTrigValue(float value) { return m_data_trig->SetSoftwareTriggerValue(value); }

int ZYNGen7::WriteTrig(int value) { return m_data_trig->WriteTrig(unsigned(value)); }

int ZYNGen7::SetInternalTriggerPeriod(unsigned int period) {
  // Splits the period so that both parts add up to it again, with the odd count going to the high
  // part: 7 becomes 4 high and 3 low.
  const int result = m_data_trig->SetInternalTriggerDutyCycle((period + 1) / 2, period / 2) ? 1 : 0;
  Trace("SetInternalTriggerPeriod(%d) -> %d\n", int(period), result);
  return result;
}

int ZYNGen7::SetInternalTriggerHighLow(unsigned int high, unsigned int low) {
  const int result = m_data_trig->SetInternalTriggerDutyCycle(high, low) ? 1 : 0;
  Trace("SetInternalTriggerHighLow(%d, %d) -> %d\n", int(high), int(low), result);
  return result;
}

// Fills the table and calls no module, so it cannot fail. The loop is bounded by the channel count
// and by the table's size.
int ZYNGen7::SetPreTrigSamples(unsigned int samples) {
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= m_pretrigger.size(); ++c)
    m_pretrigger[c - 1] = samples;
  Trace("SetPreTrigSamples(%d) -> %d\n", int(samples), 1);
  return 1;
}

int ZYNGen7::SetChannelPretrigger(unsigned int channel, unsigned int samples) {
  if (channel == 0 || !ChannelOk(channel)) {
    if (channel == 0)
      Error("Invalid channel number %d (valid range is 1-%d)\n", 0, int(m_nof_processing_channels));
    return 0;
  }
  // Starting from 0 means that if GetLimit leaves the value alone, only a pretrigger of 0 is
  // accepted.
  unsigned int limit = 0;
  m_pretrig->GetLimit(&limit);
  if (samples > limit) {
    Error("Requested pretrigger %d is greater than maximum allowed (%d)\n", int(samples), int(limit));
    return 0;
  }
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= m_pretrigger.size(); ++c)
    if (channel == kAllChannels || c == channel)
      m_pretrigger[c - 1] = samples;
  Trace("SetChannelPretrigger(%d, %d) -> 1\n", int(channel), int(samples));
  return 1;
}

// Writes the delay to the acquisition module and keeps it in the table. After a failed write no
// further channel is written, but the table still takes the value for the remaining ones.
int ZYNGen7::SetTriggerDelay(unsigned int delay) {
  int result = 1;
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= m_trigger_delay.size(); ++c) {
    if (result == 1)
      result = m_acquisition->SetTriggerDelay(c, delay) ? 1 : 0;
    m_trigger_delay[c - 1] = delay;
  }
  Trace("SetTriggerDelay(%d) -> %d\n", int(delay), result);
  return result;
}

// Only updates the table; unlike SetTriggerDelay it does not write to the acquisition module.
int ZYNGen7::SetChannelTriggerDelay(unsigned int channel, unsigned int delay) {
  if (channel == 0 || !ChannelOk(channel)) {
    if (channel == 0)
      Error("Invalid channel number %d (valid range is 1-%d)\n", 0, int(m_nof_processing_channels));
    return 0;
  }
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= m_trigger_delay.size(); ++c)
    if (channel == kAllChannels || c == channel)
      m_trigger_delay[c - 1] = delay;
  Trace("SetChannelTriggerDelay(%d, %d) -> 1\n", int(channel), int(delay));
  return 1;
}

int ZYNGen7::SetTriggerHoldOffSamples(unsigned int samples) {
  Warning("SetTriggerHoldOffSamples is deprecated and is superseded by SetTriggerDelay()\n");
  return SetTriggerDelay(samples);
}

int ZYNGen7::SetExternalTriggerDelay(unsigned char delay) { return m_data_trig->SetExternalTriggerDelay(delay); }

int ZYNGen7::SetupTriggerBlocking(unsigned int mode, unsigned int source, unsigned long window, unsigned int count) {
  // With m_fw_txb set, the auxiliary trigger is chosen first, from the low byte of source; if that
  // fails, blocking is not set up.
  if (m_fw_txb && !m_data_trig->SelectAuxTriggerFromTriggerMode(source & 0xFF))
    return 0;
  // The module's window register holds 32 bits.
  if (window > 0xFFFFFFFFul) {
    Error("Trigger blocking window length %lu exceeds 32 bits.\n", window);
    return 0;
  }
  return m_data_trig->SetupTriggerBlocking(mode, source & 0xFFFF, unsigned(window), count);
}

int ZYNGen7::ArmTriggerBlocking() {
  // The lock lives until the returned value has been computed, so the module call is fully
  // covered. The other methods here that begin with a TransferLock work the same way.
  TransferLock lock(m_data_transfer.get());
  return m_data_trig->ArmTriggerBlocking();
}

int ZYNGen7::DisarmTriggerBlocking() {
  TransferLock lock(m_data_transfer.get());
  return m_data_trig->DisarmTriggerBlocking();
}

int ZYNGen7::GetTriggerBlockingGateCount() {
  TransferLock lock(m_data_transfer.get());
  return int(m_data_trig->GetTriggerBlockingGateCount());
}

int ZYNGen7::SetupTimestampSync(unsigned int mode, unsigned int source) {
  // The table gives trigger 3 the source 1 that trigger 2 has, so without this refusal a level
  // trigger request would set up sync on that other trigger.
  if (source == 3) {
    Error("Reseting timestamp from a level trigger event is not supported.\n");
    return 0;
  }
  // Numbers above 19 are gated triggers, whose gating a bare source code could not express.
  const TriggerRow* row = source <= 19 ? TriggerOf(int(source)) : nullptr;
  if (row == nullptr) {
    Error("Unknown trigger source (%d) selected for timestamp sync.\n", int(source));
    return 0;
  }
  return m_data_trig->SetupTimestampSync(mode, row->source);
}

int ZYNGen7::ArmTimestampSync() {
  TransferLock lock(m_data_transfer.get());
  return m_data_trig->ArmTimestampSync();
}

int ZYNGen7::DisarmTimestampSync() {
  TransferLock lock(m_data_transfer.get());
  return m_data_trig->DisarmTimestampSync();
}

int ZYNGen7::GetTimestampSyncState(unsigned int* state) {
  TransferLock lock(m_data_transfer.get());
  return m_data_trig->GetTimestampSyncState(state);
}

int ZYNGen7::ResetTimestamp() {
  TransferLock lock(m_data_transfer.get());
  return m_data_trig->ResetTimestamp();
}

int ZYNGen7::GetTimestampValue(unsigned long long* value) { return m_data_trig->GetTimestampValue(value); }

int ZYNGen7::SetupFrameSync(unsigned int length, unsigned int a, unsigned int b) {
  // The module takes the length in bus words rather than samples, so the width must be known and
  // nonzero before the division.
  const unsigned int w = m_parallel_samples;
  if (w == 0) {
    Error("Frame sync set up before the internal data bus width is known.\n");
    return 0;
  }
  // With a width of 16, a length of 100 becomes 6 words, that is 96 samples; a length below the
  // width becomes 0.
  if (length % w != 0)
    Warning("Specified frame sync length (%u) is not a multiple of the internal data bus width (%u). The floored "
            "length %u will be used.\n",
            length, w, w * (length / w));
  return m_data_trig->SetupFrameSync(length / w, a, b);
}

int ZYNGen7::EnableFrameSync(unsigned int enable) { return m_data_trig->EnableFrameSync(int(enable)); }

// Goes from the inside out: sticky bits, continuous writing if the buffer is circular, each
// channel, and the global arm last, so that it is reached only when every channel is armed. A
// failure ends the sequence and leaves m_trigger_armed as it was.
int ZYNGen7::ArmTrigger() {
  int result = 1;
  if (m_packet_gen->VersionGreaterOrEqual(1, 2) && !m_packet_gen->ResetStickyBits())
    result = 0;
  if (result == 1 && m_circular_buffer)
    result = m_packet_gen->ContinuousWriteArm(true) ? 1 : 0;
  for (unsigned int c = 1; c <= m_nof_processing_channels && result == 1; ++c)
    result = m_acquisition->ArmChannel(c, true) ? 1 : 0;
  if (result == 1) {
    result = m_acquisition->ArmGlobal(true) ? 1 : 0;
    if (result == 1)
      m_trigger_armed = 1;
  }
  Trace("ArmTrigger() -> %d\n", result);
  return result;
}

// Takes the global arm away first and then the channels, the reverse of ArmTrigger. Once a step
// has failed, the later channel, buffer and counter steps are skipped. If the trigger had been
// armed, old data is cleared out as well.
int ZYNGen7::DisarmTrigger() {
  int r = m_acquisition->ArmGlobal(false) ? 1 : 0;
  for (unsigned int c = 1; c <= m_nof_processing_channels && r == 1; ++c)
    r = m_acquisition->ArmChannel(c, false) ? 1 : 0;
  if (m_circular_buffer)
    r = r && m_packet_gen->ContinuousWriteArm(false);
  if (r)
    r = m_mem_manager->ResetInterfaceFifo() && m_mem_manager->ResetRemainingBytesCounter();
  int result = 0;
  const bool ethernet = m_hwif != nullptr && m_hwif->IsEthernetDevice();
  bool done = false;
  if (ethernet) {
    // On an Ethernet device a failure so far ends the work here; otherwise the running receive is
    // aborted before memory is reset.
    if (!r) {
      if (m_trigger_armed && m_circular_buffer)
        m_circular_read_state = 0;
      result = 0;
      done = true;
    } else {
      r = zyn::HwifSucceeded(m_hwif->ReceiveDataAbort()) ? 1 : 0;
    }
  }
  // Nothing was armed, so there is no data to clear and the result is that of the steps above.
  if (!done && !m_trigger_armed) {
    result = r;
    done = true;
  }
  if (!done) {
    if (!r || !m_packet_gen->ResetNondestructive()) {
      if (m_circular_buffer)
        m_circular_read_state = 0;
      result = 0;
    } else if (!m_circular_buffer) {
      // A plain buffer is flushed through FlushData. A circular one has its write port and counter
      // reset and started again, and its read state goes back to 0.
      result = FlushData(0);
    } else {
      result = m_mem_manager->ResetWritePort() && m_mem_manager->WritePortCircularBufferCounterReset() &&
               m_mem_manager->WritePortStart();
      m_circular_read_state = 0;
    }
    if (result == 1 && ethernet) {
      if (!m_ethernet10g->AbortTransfer()) {
        Error("Failed to abort ongoing Ethernet transfer \n");
        result = 0;
      }
    }
  }
  // Cleared whatever the outcome, so a second call without arming in between stops before the
  // flush.
  m_trigger_armed = 0;
  Trace("DisarmTrigger() -> %d\n", result);
  return result;
}

// Answers 1 when each channel enabled in m_channel_mask has at least as many records as it was set
// up for, and 0 at the first one that lags. With no channel enabled the answer is 1.
int ZYNGen7::GetAcquiredAll() {
  if (m_acquisition_pd->IsInitialized()) {
    Error("GetAcquiredAll() is not supported for FWQN.\n");
    return 0;
  }
  for (unsigned int c = 1; c <= m_nof_processing_channels && c <= 8; ++c) {
    if (!(m_channel_mask & (1u << (c - 1))))
      continue;
    unsigned int wanted = 0, acquired = 0;
    m_acquisition->GetNumberOfRecords(c, &wanted);
    m_acquisition->GetAcquiredRecords(c, &acquired);
    if (acquired < wanted)
      return 0;
  }
  Trace("GetAcquiredAll() -> %d\n", 1);
  return 1;
}

// Empties the data path and sets both memory ports to the range 0 to 0x7FFFFFF. The chain stops at
// the first failing step, so its order is also the order of the hardware writes: the FIFO
// controller is off before any port is reset.
int ZYNGen7::FlushData(int mode) {
  if (mode != 0) {
    Error("Unknown data flush mode %d.\n", mode);
    return 0;
  }
  unsigned int was_on = 0;
  ZYNGen7_MemManager& mm = *m_mem_manager;
  const bool ok = mm.GetFIFOControllerStatus(&was_on) && mm.EnableFIFOController(false) && mm.ResetWritePort() &&
                  mm.ResetHostReadPort() && m_hwif != nullptr && zyn::HwifSucceeded(m_hwif->FlushBuffers()) &&
                  mm.WritePortFirstAddress(0) && mm.WritePortLastAddress(0x7FFFFFF) && mm.WritePortStart() &&
                  mm.HostReadPortActive(true, true) && mm.HostReadPortLowAddress(0) &&
                  mm.HostReadPortHighAddress(0x7FFFFFF) && m_packet_gen->ResetNondestructive() &&
                  m_general_io->ResetPCIeDMAFIFO();
  if (!ok)
    return 0;
  // The controller is switched back on only if it was on at the start and all steps passed.
  if (was_on && !mm.EnableFIFOController(true))
    return 0;
  return 1;
}
