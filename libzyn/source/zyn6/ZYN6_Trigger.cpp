// The ZYN6's classic trigger interface: trigger modes and edges per
// channel, the auxiliary trigger and the software trigger.
#include "GenericModules/GenMod_Result.h"
#include "LogHelpers.h"
#include "zyn56/ZYN56_TriggerMode.h"
#include "zyn6/ZYN6.h"

namespace {

// The markers are negative so that they cannot collide with real codes and slots, which start at
// 0.
constexpr int kNone = -1;
constexpr int kLevelSlot = -2;
constexpr int kAlwaysRising = -3;
constexpr int kLevelMode = zyn56::kLevelTriggerMode;
constexpr int kSyncBothEdgesMode = 20;
constexpr int kDaisyChainMode = 23;
constexpr unsigned int kTrigInput = 1;
constexpr unsigned int kSyncInput = 2;

// One public trigger mode: the trigger module's per-channel source code,
// its auxiliary code and the edge slot it is set under.
struct TriggerRow {
  int mode;
  int channel_code;
  // kNone marks a mode that cannot drive the auxiliary trigger; SetAuxTriggerMode refuses it.
  int aux_code;
  // Slots are shared between modes: 2, 11, 12 and 20 all use slot 1, so an edge set for one of
  // them is also what GetTriggerEdge returns for the others. The two negative markers are handled
  // before the slot reaches the trigger module.
  int slot;
};

// Channel codes must stay unique, because GetTriggerMode searches this table backwards from code
// to mode. The one exception is code 0, shared by mode 1 and the level mode, and that search skips
// the level row.
constexpr TriggerRow kTriggers[] = {
    {1, 0, 0, 0},           {2, 1, 1, 1},          {kLevelMode, 0, kNone, kLevelSlot},
    {4, 3, 3, 3},           {9, 4, 4, 4},          {10, 14, 14, 5},
    {11, 8, kNone, 1},      {12, 5, 5, 1},         {13, 15, kNone, 5},
    {14, 13, 13, 2},        {19, 6, 6, 4},         {kSyncBothEdgesMode, 9, kNone, 1},
    {kDaisyChainMode, 11, kNone, kAlwaysRising},   {24, 12, kNone, 0},
};

// Expects the bare mode number: a level still packed in the upper 16 bits finds no row and gives
// null.
const TriggerRow* TriggerOf(int mode) {
  for (const TriggerRow& row : kTriggers)
    if (row.mode == mode)
      return &row;
  return nullptr;
}

// The upper half of the mode is a signed level in steps of 0.125. Mode 0x00080001 is mode 1 with
// level 8 * 0.125 = 1.0; an upper half of 0xFFF8 reads as -8 and gives -1.0.
float SoftwareTriggerValue(int mode) { return float(int16_t(uint32_t(mode) >> 16)) * 0.125f; }

} // namespace

void ZYN6::UnknownTriggerSource(int mode) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown or unsupported trigger source: '%s'.\n",
                       LogHelpers::Stringify(static_cast<ZYNEventSource>(mode)).c_str());
}

bool ZYN6::ValidateTriggerMode(unsigned int, int mode) {
  // Checks the low 16 bits alone, since the upper half may carry a software trigger level.
  if (TriggerOf(mode & 0xFFFF) != nullptr)
    return true;
  UnknownTriggerSource(mode & 0xFFFF);
  return false;
}

bool ZYN6::ValidateTriggerEdge(int, unsigned int edge) {
  if (edge <= 2)
    return true;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                       "Unsupported trigger edge: %d. Supported edges: '%s' (%d), '%s' (%d) and '%s' (%d).\n", int(edge),
                       LogHelpers::Stringify(ZYN_EDGE_FALLING).c_str(), ZYN_EDGE_FALLING,
                       LogHelpers::Stringify(ZYN_EDGE_RISING).c_str(), ZYN_EDGE_RISING,
                       LogHelpers::Stringify(ZYN_EDGE_BOTH).c_str(), ZYN_EDGE_BOTH);
  return false;
}

// Sets one channel, numbered from 1. The order is level, source code, edge, then level-trigger
// enable, and a failure after the source was selected leaves that selection in place.
int ZYN6::SetTriggerMode(unsigned int channel, int mode) {
  if (!ValidateTriggerMode(channel, mode) || channel < 1 || channel > m_nof_channels)
    return 0;
  const int m = mode & 0xFFFF;
  // The level goes before the source: in software mode a level that cannot
  // be written leaves the channel's source as it was. The module refuses a
  // negative level by itself; other modes take whatever the level write did.
  const float level = SoftwareTriggerValue(mode);
  if (!m_data_trig->SetSoftwareTriggerValue(level) && m == 1 && level >= 0.0f) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Failed to write the software trigger level %.3f; the trigger mode is left as it was.\n",
                         double(level));
    return 0;
  }
  // TriggerOf cannot return null here, because ValidateTriggerMode has already found a row for the
  // same low 16 bits.
  bool ok = m_data_trig->SelectChannelTrigger(channel, unsigned(TriggerOf(m)->channel_code)) != 0;
  if (ok && m == kSyncBothEdgesMode)
    ok = m_data_trig->SetTriggerEdge(channel, ZYN_EDGE_BOTH) != 0;
  // Called for the other modes too, not just the level mode: a channel that leaves level mode has
  // to have its level trigger switched off, or GetTriggerMode would still find it there.
  if (ok && m_level_trig->IsInitialized())
    ok = m_level_trig->ChannelLevelTrigModeEnable(channel, m == kLevelMode, false) != 0;
  return ok ? 1 : 0;
}

// Applies the mode channel by channel and stops at the first failure. Channels before it keep the
// new mode, while m_trigger_mode keeps the old one, as it changes only after a full pass.
int ZYN6::SetTriggerMode(int mode) {
  int result = 1;
  for (unsigned int k = 1; k <= m_nof_channels && result == 1; ++k)
    result = SetTriggerMode(k, mode);
  if (result == 1)
    m_trigger_mode = mode & 0xFFFF;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetTriggerMode(%d) -> %d\n", mode, result);
  return result;
}

int ZYN6::GetTriggerMode(unsigned int channel, int& mode) {
  if (channel < 1 || channel > m_nof_channels)
    return 0;
  // The level trigger is asked first because the channel code alone cannot tell level mode from
  // mode 1: both use code 0. Only an undecided answer goes on to the table.
  const int level = zyn56::LevelTriggerMode(*m_level_trig, channel, mode);
  if (level != zyn56::kLevelTriggerUndecided)
    return level;
  unsigned int code = 0;
  const int ok = m_data_trig->GetChannelTrigger(channel, code);
  // Reverse lookup, for example code 9 gives mode 20 and code 14 gives mode 10. The software level
  // is not added back into the upper half.
  for (const TriggerRow& row : kTriggers)
    if (row.channel_code == int(code) && row.mode != kLevelMode) {
      mode = row.mode;
      return ok ? 1 : 0;
    }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unknown or unsupported trigger source: %d.\n", int(code));
  return 0;
}

int ZYN6::SetAuxTriggerMode(int mode) {
  const TriggerRow* row = TriggerOf(mode & 0xFFFF);
  int result = 0;
  // A known mode can still be refused here: 3, 11, 13, 20, 23 and 24 have no auxiliary code.
  if (row == nullptr || row->aux_code == kNone)
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "SetAuxTriggerMode", __LINE__,
                               "Unknown or unsupported trigger number: %d\n", mode & 0xFFFF);
  else
    result = m_data_trig->SelectAuxTrigger(unsigned(row->aux_code)) ? 1 : 0;
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetAuxTriggerMode(%d) -> %d\n", mode, result);
  return result;
}

// The slot decides where the edge goes: to the level trigger, nowhere, or to the trigger module.
// The mode is looked up whole, without the 16-bit mask of SetTriggerMode, so its upper half must
// be zero. For mode 23 a valid edge is accepted without a write, and GetTriggerEdge reports
// rising.
int ZYN6::SetTriggerEdge(unsigned int mode, unsigned int edge) {
  int result = 0;
  if (ValidateTriggerEdge(int(mode), edge)) {
    const TriggerRow* row = TriggerOf(int(mode));
    if (row == nullptr)
      UnknownTriggerSource(int(mode));
    else if (row->slot == kLevelSlot)
      result = SetLvlTrigEdge(int(edge)) ? 1 : 0;
    else if (row->slot == kAlwaysRising)
      result = 1;
    else
      result = m_data_trig->SetTriggerEdge(unsigned(row->slot), edge) ? 1 : 0;
  }
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SetTriggerEdge(%d, %d) -> %d\n", int(mode), int(edge), result);
  return result;
}

int ZYN6::GetTriggerEdge(unsigned int mode, unsigned int* edge) {
  const TriggerRow* row = TriggerOf(int(mode));
  if (row == nullptr) {
    UnknownTriggerSource(int(mode));
    return 0;
  }
  // These two kinds have no slot in the trigger module and are answered here, with a null edge
  // pointer allowed.
  if (row->slot == kLevelSlot || row->slot == kAlwaysRising) {
    if (edge != nullptr)
      *edge = row->slot == kLevelSlot ? unsigned(GetLvlTrigEdge()) : unsigned(ZYN_EDGE_RISING);
    return 1;
  }
  return m_data_trig->GetTriggerEdge(unsigned(row->slot), edge);
}

int ZYN6::SWTrig() {
  // Not between the transfer thread's buffer exchanges.
  const bool held = m_data_transfer && m_data_transfer->Lock() == 0;
  const int result = m_data_trig->SoftwareTrigger() ? 1 : 0;
  if (held)
    m_data_transfer->Unlock();
  m_logger->LogMessage(ZYN_TRACE_LEVEL_TRACE, "SWTrig() -> %d\n", result);
  return result;
}

int ZYN6::SetSWTrigValue(float value) { return m_data_trig->SetSoftwareTriggerValue(value); }

// Only the TRIG input's impedance can be chosen; the SYNC input is always high impedance.
int ZYN6::SetTriggerInputImpedance(unsigned int input, unsigned int impedance) {
  if (input == kSyncInput) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Input impedance cannot be changed for SYNC input.\n");
    return 0;
  }
  if (input != kTrigInput) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unrecognized trigger input number.\n");
    return 0;
  }
  // High impedance is reached by disabling the input's output buffer, so the flag is true for
  // ZYN_IMPEDANCE_HIGH and false for other values.
  return zyn::ModuleSucceeded(m_data_trig->DisableOutputBuffer(input, impedance == ZYN_IMPEDANCE_HIGH)) ? 1 : 0;
}

int ZYN6::GetTriggerInputImpedance(unsigned int input, unsigned int* impedance) {
  // Starting from high impedance gives the SYNC input its fixed answer without a hardware read;
  // only the TRIG branch passes the variable on to be overwritten.
  unsigned int disabled = ZYN_IMPEDANCE_HIGH;
  if (input == kTrigInput) {
    m_data_trig->GetOutputBufferState(input, &disabled);
  } else if (input != kSyncInput) {
    // An input the board lacks has no impedance to report.
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unrecognized trigger input number.\n");
    return 0;
  }
  if (impedance != nullptr)
    *impedance = disabled;
  return 1;
}
