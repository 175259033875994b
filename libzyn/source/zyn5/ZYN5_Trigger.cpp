// The ZYN5's classic trigger interface: trigger modes and edges, the
// software trigger, arming, and the per-channel record settings (trigger
// delay, pretrigger, record length, number of records, sample skip) that the
// streaming and multi-record set-ups apply.
#include "LogHelpers.h"
#include "hwif/HWIF.h"
#include "zyn5/ZYN5.h"
#include "zyn56/ZYN56_TriggerMode.h"

namespace {

// As a channel argument this addresses all processed channels at once; real channel numbers start
// at 1.
constexpr unsigned int kAllChannels = 0xFFFFFFFF;
constexpr int kNone = -1;
// Marks a mode whose edge goes through SetLvlTrigEdge() and GetLvlTrigEdge() instead of an edge
// slot of the trigger module.
constexpr int kLevelSlot = -2;
constexpr int kLevelMode = zyn56::kLevelTriggerMode;
constexpr int kSyncBothEdgesMode = 20;
// Selecting mode 20 sets this slot to both edges. Modes 9 and 19 use the same slot in the table,
// so their edge changes with it.
constexpr unsigned int kSyncSlot = 4;

// One public trigger mode: the trigger module's per-channel source code, its
// auxiliary code, the edge slot it is set under and whether it needs a
// version 5.0 trigger module.
struct TriggerRow {
  int mode;
  // kNone marks a source that can be chosen only as the auxiliary trigger, as with modes 6 and 16.
  int channel_code;
  int aux_code;
  // Some modes share a slot, so setting the edge of one sets it for the others: modes 10 and 13,
  // for example, both use slot 5.
  int slot;
  bool needs_v5;
};

// The level mode has channel code 0, the same as mode 1; the level trigger module tells the two
// apart, not this code. Keep mode numbers unique, because TriggerOf() returns the first match.
constexpr TriggerRow kTriggers[] = {
    {1, 0, 0, 0, false},          {2, 1, 1, 1, false},          {kLevelMode, 0, kNone, kLevelSlot, false},
    {4, 3, 3, 3, false},          {6, kNone, 2, kNone, false},  {9, 4, 4, 4, false},
    {10, 11, 11, 5, false},       {11, 8, kNone, 1, false},     {12, 5, 5, 1, false},
    {13, 12, kNone, 5, false},    {14, 13, 13, 6, false},       {16, kNone, 7, kNone, false},
    {19, 6, 6, 4, false},         {kSyncBothEdgesMode, 10, kNone, 1, false},
    {25, 14, kNone, 7, true},     {26, 15, kNone, 8, true},
};

// Expects the bare mode number, so callers that accept a level in the upper 16 bits mask it off
// first. The row returned is static, and nullptr means the mode is not in the table.
const TriggerRow* TriggerOf(int mode) {
  for (const TriggerRow& row : kTriggers)
    if (row.mode == mode)
      return &row;
  return nullptr;
}

// The mode a source code read back from the trigger module stands for: the
// per-channel codes, and the auxiliary-only ones.
bool ModeOfCode(unsigned int code, int& mode) {
  // The level row is skipped so that code 0 reads back as mode 1. Codes 2 and 7 belong to no
  // channel row and fall through to the second pass, which finds them as modes 6 and 16.
  for (const TriggerRow& row : kTriggers)
    if (row.channel_code == int(code) && row.mode != kLevelMode) {
      mode = row.mode;
      return true;
    }
  for (const TriggerRow& row : kTriggers)
    if (row.channel_code == kNone && row.aux_code == int(code)) {
      mode = row.mode;
      return true;
    }
  return false;
}

// The upper 16 bits of the mode word are a signed level in steps of 0.125: 0x00080001 is mode 1
// with level 8 * 0.125 = 1.0, and 0xFFF80001 is mode 1 with level -1.0.
float SoftwareTriggerValue(int mode) { return float(int16_t(uint32_t(mode) >> 16)) * 0.125f; }

} // namespace

// ---- Trigger modes ----

bool ZYN5::ValidateTriggerMode(unsigned int, int mode) {
  const TriggerRow* row = TriggerOf(mode & 0xFFFF);
  // An auxiliary-only mode is refused here although it has a row, because it has no channel code
  // to select.
  if (row != nullptr && row->channel_code != kNone)
    return true;
  Error("Unknown or unsupported trigger source: '%s'.\n",
        LogHelpers::Stringify(static_cast<ZYNEventSource>(mode & 0xFFFF)).c_str());
  return false;
}

// The bound of 2 takes in the three edge constants named in the message. The first argument plays
// no part in the decision.
bool ZYN5::ValidateTriggerEdge(int, unsigned int edge) {
  if (edge <= 2)
    return true;
  Error("Unsupported trigger edge: %d. Supported edges: '%s' (%d), '%s' (%d) and '%s' (%d).\n", int(edge),
        LogHelpers::Stringify(ZYN_EDGE_FALLING).c_str(), ZYN_EDGE_FALLING,
        LogHelpers::Stringify(ZYN_EDGE_RISING).c_str(), ZYN_EDGE_RISING, LogHelpers::Stringify(ZYN_EDGE_BOTH).c_str(),
        ZYN_EDGE_BOTH);
  return false;
}

int ZYN5::SetTriggerMode(int mode) {
  const int result = SetChannelTriggerMode(kAllChannels, mode);
  Trace("SetTriggerMode(%d) -> %d\n", mode, result);
  return result;
}

// Works in stages that each run only while the result is still 1: software level, source per
// channel, level trigger per channel, then the mode in force. A failure in a later stage leaves
// the channels already handled with their new source, while m_trigger_mode keeps its old value.
int ZYN5::SetChannelTriggerMode(unsigned int channel, int mode) {
  const int m = mode & 0xFFFF;
  const bool all = channel == kAllChannels;
  const unsigned int n = m_nof_processed;
  // A channel the board lacks would match no pass and still answer 1.
  const bool named = all || RecordChannelOk(channel);
  int result = named ? 1 : 0;
  // The level goes before the sources: a level that cannot be written then
  // leaves the sources, and so the mode in force, as they were. The module
  // refuses a negative level by itself and the mode still takes.
  const float level = SoftwareTriggerValue(mode);
  if (m == 1 && named && !m_data_trig->SetSoftwareTriggerValue(level) && level >= 0.0f) {
    Error("Failed to write the software trigger level %.3f; the trigger mode is left as it was.\n", double(level));
    result = 0;
  }
  for (unsigned int c = 1; c <= n && result == 1; ++c) {
    if (!all && c != channel)
      continue;
    if (!ValidateTriggerMode(c, mode)) {
      result = 0;
      break;
    }
    // TriggerOf() cannot return nullptr here, since ValidateTriggerMode() has just accepted the
    // same masked mode.
    const TriggerRow& row = *TriggerOf(m);
    // Modes 25 and 26 stop here on an older trigger module, before any source is selected for
    // them.
    if (row.needs_v5 && !m_data_trig->VersionGreaterOrEqual(5, 0)) {
      Error("Trigger mode %d not supported by the current firmware, needs v5.0 of DataTrig IP.\n", m);
      result = 0;
      break;
    }
    result = m_data_trig->SelectChannelTrigger(c, unsigned(row.channel_code)) ? 1 : 0;
    if (result == 1 && m == kSyncBothEdgesMode)
      result = m_data_trig->SetTriggerEdge(kSyncSlot, ZYN_EDGE_BOTH) ? 1 : 0;
  }
  // This runs for every mode, not just the level mode: choosing another source must switch the
  // level trigger off again, or GetTriggerMode(), which asks the level module first, could still
  // report it.
  if (m_level_trig->IsInitialized())
    for (unsigned int c = 1; c <= n && result == 1; ++c)
      if (all || c == channel)
        result = m_level_trig->ChannelLevelTrigModeEnable(c, m == kLevelMode) ? 1 : 0;
  // One value serves the whole device, so setting a single channel replaces it as well.
  if (result == 1)
    m_trigger_mode = m;
  if (all)
    Trace("SetChannelTriggerMode(all_%1u_channels,%d) -> %d\n", n, mode, result);
  else
    Trace("SetChannelTriggerMode(%u,%d) -> %d\n", channel, mode, result);
  return result;
}

int ZYN5::GetTriggerMode(unsigned int channel, int& mode) {
  if (channel < 1 || channel > m_nof_processed)
    return 0;
  // The level module has the first say, because its mode shares channel code 0 with mode 1. The
  // trigger module is asked only if this comes back undecided.
  const int level = zyn56::LevelTriggerMode(*m_level_trig, channel, mode);
  if (level != zyn56::kLevelTriggerUndecided)
    return level;
  unsigned int code = 0;
  const int ok = m_data_trig->GetChannelTrigger(channel, code);
  // The mode is written before the outcome of the read is returned, so a caller must look at the
  // return value before using it.
  if (!ModeOfCode(code, mode)) {
    Error("Unknown or unsupported trigger source: %d.\n", int(code));
    return 0;
  }
  return ok ? 1 : 0;
}

// Selects the one auxiliary source, which is separate from the channel sources and does not touch
// m_trigger_mode. Modes without an auxiliary code, such as 11, 13 and 25, are refused.
int ZYN5::SetAuxTriggerMode(int mode) {
  const TriggerRow* row = TriggerOf(mode & 0xFFFF);
  int result = 0;
  if (row == nullptr || row->aux_code == kNone)
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetAuxTriggerMode", __LINE__,
                               "Unknown or unsupported trigger number: %d\n", mode & 0xFFFF);
  else
    result = m_data_trig->SelectAuxTrigger(unsigned(row->aux_code)) ? 1 : 0;
  Trace("SetAuxTriggerMode(%d) -> %d\n", mode, result);
  return result;
}

// The mode is looked up whole, without masking, so a word that also carries a software level, such
// as 0x00080001, matches no row. Modes 6 and 16 are refused because they have no edge slot.
int ZYN5::SetTriggerEdge(unsigned int mode, unsigned int edge) {
  int result = 0;
  if (ValidateTriggerEdge(int(mode), edge)) {
    const TriggerRow* row = TriggerOf(int(mode));
    if (row == nullptr || row->slot == kNone)
      Error("Unknown or unsupported trigger number: %d\n", int(mode));
    else if (row->slot == kLevelSlot)
      result = SetLvlTrigEdge(int(edge)) ? 1 : 0;
    else if (row->needs_v5 && !m_data_trig->VersionGreaterOrEqual(5, 0))
      Error("Trigger number %d not supported by the current firmware, needs v5.0 of DataTrig IP.\n", int(mode));
    else
      result = m_data_trig->SetTriggerEdge(unsigned(row->slot), edge) ? 1 : 0;
  }
  Trace("SetTriggerEdge(%d, %d) -> %d\n", int(mode), int(edge), result);
  return result;
}

int ZYN5::GetTriggerEdge(unsigned int mode, unsigned int* edge) {
  const TriggerRow* row = TriggerOf(int(mode));
  if (row == nullptr || row->slot == kNone) {
    Error("Unknown or unsupported trigger number: %d\n", int(mode));
    return 0;
  }
  // The level edge is read through GetLvlTrigEdge() and counts as a success even when the caller
  // passes no place to store it.
  if (row->slot == kLevelSlot) {
    if (edge != nullptr)
      *edge = unsigned(GetLvlTrigEdge());
    return 1;
  }
  return m_data_trig->GetTriggerEdge(unsigned(row->slot), edge);
}

int ZYN5::SetExternTrigEdge(unsigned int edge) {
  Warning("This function is superseded by SetTriggerEdge(), consider using it instead.\n");
  return SetTriggerEdge(ZYN_EVENT_SOURCE_TRIG, edge);
}

int ZYN5::GetExternTrigEdge(unsigned int* edge) {
  Warning("This function is superseded by GetTriggerEdge(), consider using it instead.\n");
  // Checked here because GetTriggerEdge() hands the pointer on to the trigger module without
  // testing it.
  if (edge == nullptr) {
    Error("Invalid reference to memory.\n");
    return 0;
  }
  return GetTriggerEdge(ZYN_EVENT_SOURCE_TRIG, edge);
}

int ZYN5::SetSTARBTrigEdge(unsigned int edge) {
  Warning("This function is superseded by SetTriggerEdge(), consider using it instead.\n");
  return SetTriggerEdge(ZYN_EVENT_SOURCE_PXIE_STARB, edge);
}

int ZYN5::SWTrig() {
  // Not between the transfer thread's buffer exchanges.
  const bool held = m_data_transfer && m_data_transfer->Lock() == 0;
  // The trigger is issued whether or not the lock was obtained; the flag only makes sure that
  // Unlock() follows a Lock() that returned 0.
  const int result = m_data_trig->SoftwareTrigger() ? 1 : 0;
  if (held)
    m_data_transfer->Unlock();
  Trace("SWTrig() -> %d\n", result);
  return result;
}

int ZYN5::SetSWTrigValue(float value) { return m_data_trig->SetSoftwareTriggerValue(value); }

// Arms the channels first, then the global arm, and last the internal trigger synchronisation
// where the trigger module has it. The first failure ends the sequence without undoing the steps
// before it, and m_armed is set only when all of them succeed.
int ZYN5::ArmTrigger() {
  bool ok = true;
  for (unsigned int c = 1; c <= m_nof_processed && ok; ++c)
    ok = m_acquisition->ArmChannel(c, true) != 0;
  ok = ok && m_acquisition->ArmGlobal(true);
  if (ok && TriggerModuleV33())
    ok = m_data_trig->ArmInteralTriggerSync() != 0;
  if (ok)
    m_armed = 1;
  Trace("ArmTrigger() -> %d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

// Takes the arming steps back in reverse order, then clears the interface FIFO and the byte
// counter and aborts reception. Each step depends on the one before, so a failure skips the rest.
int ZYN5::DisarmTrigger() {
  bool ok = !TriggerModuleV33() || m_data_trig->DisarmInteralTriggerSync();
  ok = ok && m_acquisition->ArmGlobal(false);
  for (unsigned int c = 1; c <= m_nof_processed && ok; ++c)
    ok = m_acquisition->ArmChannel(c, false) != 0;
  ok = ok && m_mem_manager->ResetInterfaceFifo() && m_mem_manager->ResetRemainingBytesCounter() && m_hwif &&
       m_hwif->ReceiveDataAbort();
  // The packet generator reset and the flush are needed only after a successful ArmTrigger(), so
  // m_armed has to be tested before it is cleared below.
  if (ok && m_armed)
    ok = m_packet_gen->ResetNondestructive() && FlushData(0);
  if (ok && IsEthernetDevice() && !m_ethernet10g->AbortTransfer()) {
    Error("Failed to abort ongoing Ethernet transfer \n");
    ok = false;
  }
  // Cleared after a failure too, so a repeated call leaves out the packet generator reset and the
  // flush.
  m_armed = 0;
  Trace("DisarmTrigger() -> %d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

// ---- Trigger delays, pretrigger and per-channel record settings ----

bool ZYN5::RecordChannelOk(unsigned int channel) {
  // A single channel must lie within both the board's processed channels and the channels that the
  // settings are kept for. The all-channels value passes without further checks.
  if (channel == kAllChannels || (channel >= 1 && channel <= m_nof_processed && channel <= kRecordChannels))
    return true;
  Error("Invalid channel number %d (valid range is 1-%d)\n", int(channel), int(m_nof_processed));
  return false;
}

namespace {
// Stores value into the entries of the channels the call addresses.
void StoreSetting(unsigned int (&setting)[8], unsigned int channel, unsigned int n, unsigned int value) {
  // Channel c is kept at index c - 1, so channel 3 goes to setting[2]. The bound of 8 is the array
  // size, and entries above the processed channels stay as they were.
  for (unsigned int c = 1; c <= n && c <= 8; ++c)
    if (channel == kAllChannels || c == channel)
      setting[c - 1] = value;
}
} // namespace

int ZYN5::SetExternalTriggerDelay(unsigned char delay) {
  const int result = m_data_trig->SetExternalTriggerDelay(delay) ? 1 : 0;
  Trace("SetExternalTriggerDelay(%d) -> %d\n", int(delay), result);
  return result;
}

int ZYN5::SetSyncTriggerDelay(unsigned char delay) {
  int result = 0;
  // An older module gets a warning rather than an error, but the caller still sees 0.
  if (!m_data_trig->VersionGreaterOrEqual(3, 5))
    Warning("FW does not support Sync trigger delay, call has no effect.\n");
  else
    result = m_data_trig->SetSyncTriggerDelay(delay) ? 1 : 0;
  Trace("SetSyncTriggerDelay(%d) -> %d\n", int(delay), result);
  return result;
}

// Writes the delay to the modules at once, unlike SetChannelTriggerDelay(), and also keeps it for
// all channels, so a later set-up from the stored values uses the same delay.
int ZYN5::SetTriggerDelay(unsigned int delay) {
  bool ok = true;
  for (unsigned int c = 1; c <= m_nof_processed && ok; ++c)
    ok = m_acquisition->SetTriggerDelay(c, delay) != 0;
  StoreSetting(m_trigger_delay, kAllChannels, m_nof_processed, delay);
  Trace("SetTriggerDelay(%d) -> %d\n", int(delay), ok ? 1 : 0);
  return ok ? 1 : 0;
}

int ZYN5::SetTriggerHoldOffSamples(unsigned int samples) {
  Warning("SetTriggerHoldOffSamples is deprecated and is superseded by SetTriggerDelay()\n");
  return SetTriggerDelay(samples);
}

// Only stores the value and writes no module: a return of 1 means that the channel number was
// accepted, not that the hardware has the delay.
int ZYN5::SetChannelTriggerDelay(unsigned int channel, unsigned int delay) {
  if (!RecordChannelOk(channel))
    return 0;
  StoreSetting(m_trigger_delay, channel, m_nof_processed, delay);
  Trace("SetChannelTriggerDelay(%d, %d) -> 1\n", int(channel), int(delay));
  return 1;
}

int ZYN5::SetChannelPretrigger(unsigned int channel, unsigned int pretrigger) {
  if (!RecordChannelOk(channel))
    return 0;
  unsigned int limit = 0;
  // If the limit cannot be read it counts as 0, so the only pretrigger still accepted is 0. A
  // value equal to the limit is allowed.
  if (!m_pretrig->GetLimit(&limit))
    limit = 0;
  if (pretrigger > limit) {
    Error("Requested pretrigger %d is greater than maximum allowed (%d)\n", int(pretrigger), int(limit));
    return 0;
  }
  StoreSetting(m_pretrigger, channel, m_nof_processed, pretrigger);
  Trace("SetChannelPretrigger(%d, %d) -> 1\n", int(channel), int(pretrigger));
  return 1;
}

// Writes all channels directly, without the limit test of SetChannelPretrigger(). Without an
// initialised pretrigger module nothing is written or stored.
int ZYN5::SetPreTrigSamples(unsigned int samples) {
  int result = 0;
  if (m_pretrig->IsInitialized()) {
    bool ok = true;
    for (unsigned int c = 1; c <= m_nof_processed && ok; ++c)
      ok = m_pretrig->SetPreTrigger(c, samples) != 0;
    StoreSetting(m_pretrigger, kAllChannels, m_nof_processed, samples);
    // The reset comes first in the condition, so it is carried out even when a channel could not
    // be written.
    result = m_pretrig->ResetGlobal() && ok ? 1 : 0;
  }
  Trace("SetPreTrigSamples(%d) -> %d\n", int(samples), result);
  return result;
}

int ZYN5::SetChannelRecordLength(unsigned int channel, unsigned int length, int infinite) {
  if (!RecordChannelOk(channel))
    return 0;
  // A finite length must be a whole number of parallel sample groups on each addressed channel:
  // with 8 parallel samples 1000 passes, while 1004 leaves 4 over and is refused. All channels are
  // checked before anything is stored, so a refusal changes nothing.
  if (infinite == 0)
    for (unsigned int c = 1; c <= m_nof_processed && c <= kRecordChannels; ++c) {
      const unsigned int g = m_parallel_samples[c - 1];
      // A count of 0 parallel samples skips the test, which would otherwise divide by zero.
      if ((channel == kAllChannels || c == channel) && g != 0 && length % g != 0) {
        Error("Record length (%d) not modulo with number of parallel samples (%d) for channel %u\n", int(length),
              int(g), channel);
        return 0;
      }
    }
  StoreSetting(m_record_length, channel, m_nof_processed, length);
  StoreSetting(m_infinite_length, channel, m_nof_processed, infinite != 0 ? 1 : 0);
  Trace("SetChannelRecordLength(%d, %d, %d) -> 1\n", int(channel), int(length), infinite);
  return 1;
}

int ZYN5::SetChannelNumberOfRecords(unsigned int channel, unsigned int count, int infinite) {
  if (!RecordChannelOk(channel))
    return 0;
  // The count is stored even when the number of records is infinite; the separate flag tells the
  // two cases apart.
  StoreSetting(m_nof_records, channel, m_nof_processed, count);
  StoreSetting(m_infinite_records, channel, m_nof_processed, infinite != 0 ? 1 : 0);
  Trace("SetChannelNumberOfRecords(%d, %d, %d) -> 1\n", int(channel), int(count), infinite);
  return 1;
}

int ZYN5::SetSampleSkip(unsigned int factor) {
  int result = 0;
  if (factor == 0) {
    Error("Invalid sample skip factor for this device: %d\n", int(factor));
  } else {
    bool ok = true;
    for (unsigned int c = 1; c <= m_nof_processed && ok; ++c)
      ok = m_sample_skip->SetSampleSkip(c, factor) != 0;
    // The global reset follows only when every channel has taken its factor.
    result = ok && m_sample_skip->ResetGlobal() ? 1 : 0;
  }
  StoreSetting(m_skip_factor, kAllChannels, m_nof_processed, factor);
  Trace("SetSampleSkip(%d) -> %d\n", int(factor), result);
  return result;
}

int ZYN5::SetChannelSampleSkip(unsigned int channel, unsigned int factor) {
  int result = 1;
  if (factor == 0) {
    Error("Invalid sample skip factor %d for this device\n", int(factor));
    result = 0;
  } else if (!m_sample_skip->IsInitialized()) {
    Error("Sample skip module is not present in firmware\n");
    result = 0;
  } else if (channel != kAllChannels && (channel < 1 || channel > m_nof_processed)) {
    Error("Invalid channel number %d\n", int(channel));
    result = 0;
  }
  if (result == 1) {
    // After a failed write the loop goes on recording the factor for the addressed channels but
    // writes no further channel, and the global reset below is left out.
    for (unsigned int c = 1; c <= m_nof_processed && c <= kRecordChannels; ++c) {
      if (channel != kAllChannels && c != channel)
        continue;
      if (result == 1)
        result = m_sample_skip->SetSampleSkip(c, factor) ? 1 : 0;
      m_skip_factor[c - 1] = factor;
    }
    if (result == 1)
      result = m_sample_skip->ResetGlobal() ? 1 : 0;
  }
  Trace("SetChannelSampleSkip(%d, %d) -> %d\n", int(channel), int(factor), result);
  return result;
}

int ZYN5::GetSampleSkip() {
  unsigned int factor = 0;
  // Only channel 1 is read, so differing factors set per channel do not show. A result of 0 stands
  // for a failed read, since both setters refuse 0 as a factor.
  return m_sample_skip->GetSampleSkip(1, &factor) ? int(factor) : 0;
}
