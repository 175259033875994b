// The trigger bag's rules: which properties the chosen input, outputs and
// blocking use (shown and saved; the others hidden and not saved), which
// values describe one quantity twice, and which channel sources hang in the
// bag. Every rule runs under the busy flag, so the changes a rule makes only
// record themselves.
#include "BagFlags.h"
#include "CTrigChannelSource.h"
#include "CTrigger.h"
#include "TriggerInputs.h"
#include "shell/NotifyHold.h"

#include <climits>
#include <cmath>

using namespace BagFlags;
using namespace TriggerInputs;

namespace {

// The match is exact. For an unknown text the result is -1, which makes ApplyInputVisibility leave
// everything as it is and sends the switches to their default branch.
int InputIndex(const QString& text) {
  for (int i = 0; i < kInputs; ++i) {
    if (text == QLatin1String(kInputNames[i]))
      return i;
  }
  return -1;
}

// What each input shows (S) or hides (H) of the input conditioning, in the
// column order of Input; '-' leaves the property alone, 'z' is S but H on
// ZYN6. The backplane's "Mask" and "Edge" follow its line rule.
struct InputVisibility {
  const char* m_Name;
  // The extra place holds the terminating zero. A row needs one letter per input: a shorter string
  // is filled up with zeros, and the loop in ApplyInputVisibility would treat those as shown.
  const char m_Columns[kInputs + 1];
};
// Rows are found by property name, so a name here must match the registered one or the row has no
// effect. "Source" and "Sequence len" have '-' in the last column because UpdateChannelSources has
// already set them by mode, and the table would overwrite that.
const InputVisibility kInputSets[] = {
    {"Mask", "HH-HHH"},
    {"Edge", "HH-SSH"},
    {"TRIG level", "HHHSHH"},
    {"SYNC level", "HHHHzH"},
    {"Source", "HHHHH-"},
    {"Low samples", "SHHHHH"},
    {"High samples", "SHHHHH"},
    {"TRIG impedance", "HHHSHH"},
    {"SYNC impedance", "HHHHzH"},
    {"TRIG delay cycles", "HHHSHH"},
    {"SYNC delay cycles", "HHHHSH"},
    {"Backplane source", "HHSHHH"},
    {"Sequence len", "HHHHH-"},
    {"Int trig period", "SHHHHH"},
    {"Period clk cycles", "SHHHHH"},
};

QString Text(ISProperty& property) { return property.ValueStr(false); }

bool Is(ISProperty& property, const char* text) { return property.ValueStr(false) == QLatin1String(text); }

// Hidden or false.
bool Off(SPropertyBool& property) { return IsHidden(&property) || !property.Value(); }

} // namespace

// Not null once the constructor has run, since it creates one variant or the other.
ISProperty* CTrigger::TrigDelayCycles() {
  if (m_pTrigDelayCyclesInt)
    return m_pTrigDelayCyclesInt;
  return m_pTrigDelayCyclesEnum;
}

// The mode is read from the parent bag. Without a parent or without that property the digitizer
// counts as not streaming, which gives {0, 2}.
std::vector<int> CTrigger::StreamingItemFlags() {
  ISBag* digitizer = Parent();
  ISProperty* mode = digitizer ? digitizer->GetProperty(QStringLiteral("Operating mode")) : nullptr;
  const bool streaming = mode && mode->ValueStr(false) == QLatin1String("Streaming");
  return {0, streaming ? 0 : 2};
}

// Null when no source has this name, so callers have to check the result.
CTrigChannelSource* CTrigger::SourceNamed(const QString& name) {
  for (CTrigChannelSource* source : m_vecChannelSources) {
    if (source->Name() == name)
      return source;
  }
  return nullptr;
}

// Brings the flags to the length of the list: {} with three items becomes {0, 0, 0}, and surplus
// flags are dropped.
void CTrigger::SetModeItems(SPropertyEnum& mode, const std::vector<QString>& items, std::vector<int> flags) {
  flags.resize(items.size(), 0);
  mode.SetRange(items, flags);
}

// Sets the baseline for the chosen input and hides again whatever an output had shown for its own
// source. Callers therefore run the three Show...OutInputs methods after it, never before.
void CTrigger::ApplyInputVisibility() {
  const int input = InputIndex(Text(m_Input));
  if (input < 0)
    return;
  for (const InputVisibility& row : kInputSets) {
    // "SYNC level" with input SYNC holds 'z', for example: hidden on ZYN6, shown on the other
    // models.
    char c = row.m_Columns[input];
    if (c == 'z')
      c = IsModel(kModelZYN6) ? 'H' : 'S';
    if (c == '-')
      continue;
    ISProperty* property = GetProperty(QLatin1String(row.m_Name));
    // Only the properties of this bag: one absent on this board is skipped.
    if (!property || property->Parent() != this)
      continue;
    SetHiddenAny(property, c == 'H');
  }
  // Runs after the loop to settle "Mask" and "Edge", which the table leaves open for this input.
  if (input == kBackPlane)
    UpdateBackplaneSource();
}

// Three cases by line. STARB hides the mask and shows edge and clock reference on models 4, 5 and
// 6 only; STARA and the two PXI TRIG lines hide all three; any other text shows just the mask.
void CTrigger::UpdateBackplaneSource() {
  const QString line = Text(m_BackplaneSource);
  if (line == QLatin1String("PXIe STARB")) {
    SetHidden(&m_Mask, true);
    const bool shown = m_iModel == 4 || m_iModel == 5 || m_iModel == 6;
    SetHidden(&m_Edge, !shown);
    SetHidden(&m_ResyncToClockReference, !shown);
  } else if (line == QLatin1String("PXIe STARA") || line == QLatin1String("PXI TRIG0") ||
             line == QLatin1String("PXI TRIG1")) {
    SetHidden(&m_Mask, true);
    SetHidden(&m_Edge, true);
    SetHidden(&m_ResyncToClockReference, true);
  } else {
    SetHidden(&m_Mask, false);
    SetHidden(&m_Edge, true);
    SetHidden(&m_ResyncToClockReference, true);
  }
}

// The source gets its visibility before it enters the bag, so listeners of SigBagAdded find it
// complete. In "Edge" mode its enable is hidden, because the "Source" property already picks the
// one channel.
void CTrigger::InsertChannelSource(CTrigChannelSource* source, const QString& kind) {
  source->UpdateVisibility(false);
  if (kind == QLatin1String("Edge"))
    source->SetEnableHidden(true);
  InsertObject(source, -1);
  emit SigBagAdded(source);
}

// Tells the two possible states apart by count. With four sources, four children mean "Level" mode
// and all are removed; one child means "Edge" mode and only that one goes. This holds only while
// the bag has no children other than channel sources.
void CTrigger::RemoveChannelSources() {
  const int n = NumObjects();
  if (n == 0)
    return;
  auto remove = [this](CTrigChannelSource* source) {
    source->UpdateVisibility(true);
    // Both signals go out before RemoveObject, while the source still hangs in the bag and Path()
    // gives its full position.
    emit SigBagBeforeRemove(source);
    emit SigBagRemoved(source->Path());
    RemoveObject(source);
  };
  if (size_t(n) == m_vecChannelSources.size()) {
    for (int i = n - 1; i >= 0; --i)
      remove(m_vecChannelSources[size_t(i)]);
    return;
  }
  if (auto* source = dynamic_cast<CTrigChannelSource*>(Object(0)))
    remove(source);
}

// Starts from an empty bag, so it does not matter which mode was active before and no source is
// inserted twice. Any mode text other than "Edge" is handled as "Level".
void CTrigger::UpdateChannelSources() {
  RemoveChannelSources();
  if (Is(m_Mode, "Edge")) {
    SetHidden(&m_Source, false);
    SetHidden(m_pSequenceLen, true);
    // If no source matches the chosen text, the bag is left without one.
    if (CTrigChannelSource* source = SourceNamed(Text(m_Source)))
      InsertChannelSource(source, QStringLiteral("Edge"));
    return;
  }
  SetHidden(&m_Source, true);
  SetHidden(m_pSequenceLen, false);
  for (CTrigChannelSource* source : m_vecChannelSources)
    InsertChannelSource(source, QStringLiteral("Level"));
}

// Drops the mark that the previous input put on "TRIG" or "SYNC"; ApplyInput calls it first and
// then marks the item for the new input.
void CTrigger::ClearBackplaneOutItemFlags() {
  if (!m_bBackplaneOut)
    return;
  Blocked(&m_BackplaneOutSource, this, [&] {
    for (int i = 0; i < m_BackplaneOutSource.NumItem(); ++i)
      m_BackplaneOutSource.SetItemFlag(i, 0);
  });
}

// Each case sets the mode, the channel sources and the clock reference, and then applies the
// input's table row. The outputs come last, since they may need properties that the row has just
// hidden.
void CTrigger::ApplyInput() {
  ClearBackplaneOutItemFlags();
  // With a single channel, the TRIG and Channel cases leave the visibility of "Mode" untouched.
  const bool several = m_iChannels > 1;
  switch (InputIndex(Text(m_Input))) {
  case kSoftware:
    RemoveChannelSources();
    SetHidden(&m_Mode, true);
    SetHidden(&m_ResyncToClockReference, !IsModel(kModelZYN6));
    ApplyInputVisibility();
    break;
  case kInternal:
  case kBackPlane:
    RemoveChannelSources();
    SetHidden(&m_Mode, true);
    // For BackPlane this is only provisional: ApplyInputVisibility ends in UpdateBackplaneSource,
    // which sets the clock reference again by line. The order of the two calls matters.
    SetHidden(&m_ResyncToClockReference, true);
    ApplyInputVisibility();
    break;
  case kTRIG:
    RemoveChannelSources();
    if (several)
      SetHidden(&m_Mode, false);
    SetModeItems(m_Mode, ResyncModes, {});
    SetHidden(&m_ResyncToClockReference, true);
    ApplyInputVisibility();
    // While TRIG is the input, the same entry of the backplane output is flagged. The SYNC case
    // does likewise with its own entry.
    if (m_bBackplaneOut)
      Blocked(&m_BackplaneOutSource, this, [&] { m_BackplaneOutSource.SetItemFlag(QStringLiteral("TRIG"), 1); });
    break;
  case kSYNC:
    RemoveChannelSources();
    SetHidden(&m_Mode, true);
    SetHidden(&m_ResyncToClockReference, false);
    ApplyInputVisibility();
    if (m_bBackplaneOut)
      Blocked(&m_BackplaneOutSource, this, [&] { m_BackplaneOutSource.SetItemFlag(QStringLiteral("SYNC"), 1); });
    break;
  case kChannel:
    if (several)
      SetHidden(&m_Mode, IsModel(kModelZYN6));
    // The items must be in place before UpdateChannelSources, which reads the text of m_Mode to
    // choose between one source and all of them.
    SetModeItems(m_Mode, ChannelModes, StreamingItemFlags());
    UpdateChannelSources();
    SetHidden(&m_ResyncToClockReference, true);
    ApplyInputVisibility();
    break;
  default:
    break;
  }
  ShowBackplaneOutInputs();
  ShowSyncOutInputs();
  ShowTrigOutInputs();
}

// Adds the settings of a signal that an output sends, even when it is not the trigger input. With
// input Software and a TRIG output fed by "Internal", the period and its high and low parts
// appear. Other source texts add nothing.
void CTrigger::ShowRoutedInputs(const QString& source) {
  if (source == QLatin1String("Internal")) {
    SetHidden(&m_LowSamples, false);
    SetHidden(&m_HighSamples, false);
    SetHidden(&m_IntTrigPeriod, false);
    SetHidden(&m_PeriodClkCycles, false);
  } else if (source == QLatin1String("TRIG")) {
    SetHidden(&m_TrigImpedance, false);
    SetHidden(m_pTrigDelayCyclesInt, false);
    SetHidden(m_pTrigDelayCyclesEnum, false);
  } else if (source == QLatin1String("SYNC")) {
    SetHidden(m_pSyncDelayCycles, false);
    if (IsModel(kModelZYN6)) {
      // On ZYN6 the SYNC impedance is not a choice: it is set to 50 ohm and kept hidden.
      m_SyncImpedance.SetValue(QStringLiteral("50 ohm"));
      SetHidden(&m_SyncImpedance, true);
    } else {
      SetHidden(&m_SyncImpedance, false);
    }
  }
}

// The board test comes first because the backplane properties are not initialized elsewhere. The
// output counts only when both the common enable and its own are visible and true.
void CTrigger::ShowBackplaneOutInputs() {
  if (!m_bBackplaneOut || Off(m_OutEnable) || Off(m_BackplaneOutEnable))
    return;
  ShowRoutedInputs(Text(m_BackplaneOutSource));
}

void CTrigger::ShowTrigOutInputs() {
  if (Off(m_OutEnable) || Off(m_TrigOutEnable))
    return;
  ShowRoutedInputs(Text(m_TrigOutSource));
}

void CTrigger::ShowSyncOutInputs() {
  if (Off(m_OutEnable) || Off(m_SyncOutEnable))
    return;
  // UpdateSyncOut keeps this source hidden on ZYN6, so its text must not bring up any inputs
  // there.
  if (IsModel(kModelZYN6) && IsHidden(&m_SyncOutSource))
    return;
  ShowRoutedInputs(Text(m_SyncOutSource));
}

void CTrigger::UpdateBackplaneOut() {
  if (m_bBackplaneOut) {
    // Off also covers a hidden enable, so switching off "OutEnable", which hides it first, takes
    // source and port away even though the enable's own value is still true.
    const bool h = Off(m_BackplaneOutEnable);
    if (m_iInterface == kInterfaceMTCA)
      SetModeItems(m_OutPort, MtcaLines, {});
    else if (m_iInterface == kInterfacePXI)
      SetModeItems(m_OutPort, PxiLines, {});
    SetHidden(&m_BackplaneOutSource, h);
    SetHidden(&m_OutPort, h);
  }
  UpdateBackplaneOutSource();
}

// Goes back to the input's baseline and then adds the needs of every active output. After a change
// from "Internal" to "TRIG" the period settings vanish, unless the input or another output still
// uses them.
void CTrigger::UpdateBackplaneOutSource() {
  ApplyInputVisibility();
  ShowSyncOutInputs();
  ShowTrigOutInputs();
  ShowBackplaneOutInputs();
}

// The source's visibility is set first, because UpdateTrigOutSource reads it to decide on the edge
// and pulse settings.
void CTrigger::UpdateTrigOut() {
  const bool h = Off(m_TrigOutEnable);
  SetHidden(&m_TrigOutInvert, h);
  SetHidden(&m_TrigOutSource, h);
  UpdateTrigOutSource();
  // "TRIG" on the SYNC output is unflagged only while the TRIG output is enabled.
  Blocked(&m_SyncOutSource, this,
          [&] { m_SyncOutSource.SetItemFlag(QStringLiteral("TRIG"), m_TrigOutEnable.Value() ? 0 : 1); });
}

// Decides on edge, pulse length and pulse switch together. For "Internal" with the switch off only
// the switch is shown; with it on, all three are. For "Event" only the pulse length is shown.
void CTrigger::UpdateTrigOutSource() {
  const bool p = !m_OutEnablePulseLen.Value();
  const QString source = Text(m_TrigOutSource);
  const bool sourceHidden = IsHidden(&m_TrigOutSource);
  bool edgeHidden = true;
  bool pulseHidden = true;
  bool enableHidden = true;
  if (source == QLatin1String("Internal") || source == QLatin1String("SYNC")) {
    edgeHidden = p;
    pulseHidden = p;
    enableHidden = false;
    const bool locked = source == QLatin1String("SYNC");
    // With SYNC as source the edge is fixed to "Rising" and read-only; going back to "Internal"
    // lifts the lock.
    if (locked)
      m_TrigOutEdge.SetValue(QStringLiteral("Rising"), true);
    m_TrigOutEdge.SetFlag(kReadOnly, locked);
  } else if (source == QLatin1String("TRIG") || source == QLatin1String("Disabled") ||
             source == QLatin1String("Reserved")) {
    // all three hidden
  } else {
    // "Event", "Level", "Blocking" and any text the tables may add later:
    // a pulse of fixed length.
    pulseHidden = false;
  }
  // A hidden source overrides the choice above, since its text may be left over from an earlier
  // setting.
  if (sourceHidden) {
    edgeHidden = true;
    pulseHidden = true;
    enableHidden = true;
  }
  SetHidden(&m_TrigOutEdge, edgeHidden);
  SetHidden(&m_OutPulseLen, pulseHidden);
  SetHidden(&m_OutEnablePulseLen, enableHidden);
  ApplyInputVisibility();
  ShowBackplaneOutInputs();
  ShowSyncOutInputs();
  ShowTrigOutInputs();
}

void CTrigger::UpdateSyncOut() {
  const bool h = Off(m_SyncOutEnable);
  // ZYN6 shows neither source nor inversion; enabling the output there brings up only the three
  // frame settings.
  SetHidden(&m_SyncOutSource, h || IsModel(kModelZYN6));
  SetHidden(&m_SyncOutInvert, h || IsModel(kModelZYN6));
  SetHidden(&m_SyncFrameLen, h);
  SetHidden(&m_SyncFrameEdge, h);
  SetHidden(&m_SyncFrameFactor, h);
  UpdateSyncOutSource();
}

void CTrigger::UpdateSyncOutSource() {
  ApplyInputVisibility();
  ShowBackplaneOutInputs();
  ShowTrigOutInputs();
  ShowSyncOutInputs();
}

// First step of a chain: blocking mode, then count mode, then blocking input. Each step reads the
// visibility the previous one set, so a change has to run down the chain to its end.
void CTrigger::UpdateBlockingMode() {
  const QString b = Text(m_BlockingMode);
  // "Gate" flags both counting modes and leaves only "Disable" unflagged.
  if (b == QLatin1String("Gate"))
    m_TCountMode.SetItemFlags({0, 1, 1});
  else
    m_TCountMode.SetItemFlags({0, 0, 0});
  // The substring test covers "Window" as well as "Inverse Window".
  SetHidden(&m_WindowLen, !b.contains(QLatin1String("Window")));
  SetHidden(&m_TCountMode, b == QLatin1String("Disable"));
  UpdateTCountMode();
}

// With counting on, blocking can use every trigger input; with it off, only TRIG and SYNC. The
// list is replaced before UpdateBlockingInput runs, because that method goes by the selected text.
void CTrigger::UpdateTCountMode() {
  const bool disabled = Is(m_TCountMode, "Disable");
  if (!disabled) {
    std::vector<QString> items = m_Input.GetRange();
    std::vector<int> flags(items.size(), 0);
    // GetRange returns texts without flags, so the mark on "BackPlane" for USB boards has to be
    // set again here.
    for (size_t i = 0; i < items.size(); ++i) {
      if (IsUsb() && items[i] == QLatin1String("BackPlane"))
        flags[i] = 1;
    }
    m_BlockingInput.SetRange(items, flags);
  } else {
    m_BlockingInput.SetRange({QStringLiteral("TRIG"), QStringLiteral("SYNC")}, {});
  }
  // A hidden count mode means that blocking is disabled, so limit and input go too. Otherwise the
  // input is shown and the limit depends on counting being on.
  if (IsHidden(&m_TCountMode)) {
    SetHidden(&m_TCountLimit, true);
    SetHidden(&m_BlockingInput, true);
  } else {
    SetHidden(&m_TCountLimit, disabled);
    SetHidden(&m_BlockingInput, false);
  }
  UpdateBlockingInput();
}

// The counterpart of ApplyInput for the blocking input, with the same item lists and model rules.
// The two holds last until the method returns and cover every branch.
void CTrigger::UpdateBlockingInput() {
  NotifyHold muteMode(m_BlockingInputMode, this);
  NotifyHold muteResync(m_BlockingResyncToClockReference, this);
  const bool several = m_iChannels > 1;
  if (IsHidden(&m_BlockingInput)) {
    SetHidden(&m_BlockingInputMode, true);
    SetHidden(&m_BlockingResyncToClockReference, true);
    SetHidden(&m_BlockingSource, true);
  } else if (Is(m_TCountMode, "Disable")) {
    // Without counting, only this model with TRIG as blocking input offers a mode, and it lacks
    // the "ResyncToClock" entry. In all other cases the list is emptied and hidden.
    if (IsModel(kModelZYN5DC) && Is(m_BlockingInput, "TRIG")) {
      SetModeItems(m_BlockingInputMode, {QStringLiteral("None"), QStringLiteral("GatedWithSYNC")}, {});
      SetHidden(&m_BlockingInputMode, false);
    } else {
      SetModeItems(m_BlockingInputMode, {}, {});
      SetHidden(&m_BlockingInputMode, true);
    }
    SetHidden(&m_BlockingResyncToClockReference, true);
    SetHidden(&m_BlockingSource, true);
  } else {
    // Hidden up front for every input; the BackPlane case shows it again.
    SetHidden(&m_BlockingSource, true);
    switch (InputIndex(Text(m_BlockingInput))) {
    case kSoftware:
      SetHidden(&m_BlockingInputMode, true);
      SetHidden(&m_BlockingResyncToClockReference, !IsModel(kModelZYN6));
      break;
    case kInternal:
      SetHidden(&m_BlockingInputMode, true);
      SetHidden(&m_BlockingResyncToClockReference, true);
      break;
    case kBackPlane:
      SetHidden(&m_BlockingInputMode, true);
      SetHidden(&m_BlockingSource, false);
      break;
    case kTRIG:
      if (several)
        SetHidden(&m_BlockingInputMode, false);
      SetModeItems(m_BlockingInputMode, ResyncModes, {});
      SetHidden(&m_BlockingResyncToClockReference, true);
      break;
    case kSYNC:
      SetHidden(&m_BlockingInputMode, true);
      SetHidden(&m_BlockingResyncToClockReference, false);
      break;
    case kChannel:
      if (several)
        SetHidden(&m_BlockingInputMode, IsModel(kModelZYN6));
      SetModeItems(m_BlockingInputMode, ChannelModes, StreamingItemFlags());
      SetHidden(&m_BlockingResyncToClockReference, true);
      break;
    default:
      break;
    }
  }
}

// Splits the period into halves, with the odd cycle going to the high part: 2001 gives 1001 high
// and 1000 low. The maxima are moved first, so that the new halves fit when the period grows.
void CTrigger::UpdatePeriodSplit() {
  const int p = m_PeriodClkCycles.Value();
  m_HighSamples.SetMax(p - 1);
  m_LowSamples.SetMax(p - 1);
  m_HighSamples.SetValue(p / 2 + p % 2);
  m_LowSamples.SetValue(p / 2);
}

// Records the change and then runs the one rule that belongs to the property. Changes made by that
// rule come back here, are recorded and stop at the busy test. Branches must run through to the
// end: a return inside one would leave m_bBusy set and switch off all later rules.
int CTrigger::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  if (m_bBusy)
    return 0;
  m_bBusy = true;
  bool reload = false;
  ISProperty* p = &property;
  const double fs = m_dMaxSamplingRate;
  if (p == &m_Input) {
    ApplyInput();
    reload = true;
  } else if (p == &m_Mode) {
    // For TRIG the same property holds the resync modes, which have nothing to do with channel
    // sources.
    if (Is(m_Input, "Channel"))
      UpdateChannelSources();
    reload = true;
  } else if (p == &m_BlockingMode) {
    UpdateBlockingMode();
    reload = true;
  } else if (p == &m_TCountMode) {
    UpdateTCountMode();
    reload = true;
  } else if (p == &m_BlockingInput) {
    UpdateBlockingInput();
    reload = true;
  } else if (p == &m_Source) {
    // Only in "Edge" mode does the bag hold the single source named here, so only then is it
    // swapped.
    if (Is(m_Input, "Channel") && Is(m_Mode, "Edge")) {
      RemoveChannelSources();
      if (CTrigChannelSource* source = SourceNamed(Text(m_Source))) {
        InsertChannelSource(source, QStringLiteral("Edge"));
        reload = true;
      }
    }
  } else if (p == &m_BackplaneSource) {
    UpdateBackplaneSource();
    reload = true;
  } else if (p == &m_OutEnable) {
    // Each enable is hidden or shown before its update method runs, since those methods read that
    // state through Off. The closing UpdateSyncOut rebuilds the input visibility from the final
    // state of all three outputs.
    const bool h = !m_OutEnable.Value();
    if (m_bBackplaneOut)
      SetHidden(&m_BackplaneOutEnable, h);
    UpdateBackplaneOut();
    SetHidden(&m_TrigOutEnable, h);
    UpdateTrigOut();
    SetHidden(&m_SyncOutEnable, h);
    UpdateSyncOut();
    reload = true;
  } else if (p == &m_BackplaneOutEnable) {
    if (m_OutEnable.Value()) {
      UpdateBackplaneOut();
      reload = true;
    }
  } else if (p == &m_BackplaneOutSource) {
    UpdateBackplaneOutSource();
    reload = true;
  } else if (p == &m_TrigOutEnable) {
    if (m_OutEnable.Value()) {
      UpdateTrigOut();
      reload = true;
    }
  } else if (p == &m_TrigOutSource) {
    // The two outputs share one source: choosing "Internal" here sets the SYNC output to
    // "Internal" too. The coupling is suspended while either output sends the other's signal.
    if (!Is(m_SyncOutSource, "TRIG") && !Is(m_TrigOutSource, "SYNC")) {
      const QString text = Text(m_TrigOutSource);
      Blocked(&m_SyncOutSource, this, [&] { m_SyncOutSource.SetValue(text); });
    }
    UpdateTrigOutSource();
    reload = true;
  } else if (p == &m_OutEnablePulseLen) {
    // The switch matters only for these two sources; for the others UpdateTrigOutSource sets the
    // pulse length's visibility without it.
    if (m_OutEnable.Value() && m_TrigOutEnable.Value() &&
        (Is(m_TrigOutSource, "Internal") || Is(m_TrigOutSource, "SYNC"))) {
      const bool hidden = !m_OutEnablePulseLen.Value();
      SetHidden(&m_OutPulseLen, hidden);
      SetHidden(&m_TrigOutEdge, hidden);
      reload = true;
    }
  } else if (p == &m_SyncOutEnable) {
    if (m_OutEnable.Value()) {
      UpdateSyncOut();
      reload = true;
    }
  } else if (p == &m_SyncOutSource) {
    if (!Is(m_SyncOutSource, "TRIG") && !Is(m_TrigOutSource, "SYNC")) {
      const QString text = Text(m_SyncOutSource);
      Blocked(&m_TrigOutSource, this, [&] { m_TrigOutSource.SetValue(text); });
    }
    UpdateSyncOutSource();
    reload = true;
  } else if (p == &m_IntTrigPeriod) {
    // Without a sampling rate the two views of the period cannot meet.
    if (fs > 0) {
      // Partial cycles are cut off. The limit is tested in double, before the cast, because
      // converting a value outside the int range is undefined: 2 s at 1.6e9 would be 3.2e9 cycles
      // and becomes INT_MAX.
      const double cycles = std::trunc(m_IntTrigPeriod.Value() * fs);
      m_PeriodClkCycles.SetValue(cycles >= double(INT_MAX) ? INT_MAX : int(cycles));
      // Called directly, because the busy flag keeps the change of the cycle count from running
      // its own branch.
      UpdatePeriodSplit();
    }
  } else if (p == &m_PeriodClkCycles) {
    UpdatePeriodSplit();
    if (fs > 0)
      m_IntTrigPeriod.SetValue(m_PeriodClkCycles.Value() / fs, true);
  } else if (p == &m_HighSamples) {
    // High and low always make up the period: with 2000 cycles, 1500 high leaves 500 low. The
    // maximum of period minus one keeps the other part at 1 or more.
    m_LowSamples.SetValue(m_PeriodClkCycles.Value() - m_HighSamples.Value());
  } else if (p == &m_LowSamples) {
    m_HighSamples.SetValue(m_PeriodClkCycles.Value() - m_LowSamples.Value());
  } else if (p->Parent() != this && p->Name() == QLatin1String("Bottom")) {
    // The range limits come from a channel's bag, not from this one, and the bag's name leads to
    // the source with the same name. Channels without a source are ignored.
    if (ISBag* channel = p->Parent()) {
      if (CTrigChannelSource* source = SourceNamed(channel->Name()))
        source->SetLevelMin(p->ValueDbl());
    }
  } else if (p->Parent() != this && p->Name() == QLatin1String("Top")) {
    if (ISBag* channel = p->Parent()) {
      if (CTrigChannelSource* source = SourceNamed(channel->Name())) {
        // The scale is read from the same channel bag; if the bag has none, 0.0 is passed on.
        ISProperty* scale = channel->GetProperty(QStringLiteral("Scale dbl"));
        source->SetLevelRange(p->ValueDbl(), scale ? scale->ValueDbl() : 0.0);
      }
    }
  } else if (p->Parent() != this && p->Name() == QLatin1String("Operating mode")) {
    // Streaming decides whether "Level" is flagged, so the items are set again and the sources
    // rebuilt, but only while a channel is the input.
    if (Is(m_Input, "Channel")) {
      SetModeItems(m_Mode, ChannelModes, StreamingItemFlags());
      UpdateChannelSources();
      reload = true;
    }
  } else if (p == m_pTrigDelayCyclesInt) {
    m_TrigDelayCyclesInt.SetValue(m_pTrigDelayCyclesInt->Value(), true);
  } else if (p == m_pTrigDelayCyclesEnum) {
    // The list has just two entries, so anything other than "0 S" stands for 37 cycles.
    m_TrigDelayCyclesInt.SetValue(Is(*m_pTrigDelayCyclesEnum, "0 S") ? 0 : 37, true);
  }
  // Sent while the busy flag is still set, so a property that a directly connected listener
  // changes is recorded without starting another rule.
  if (reload)
    emit SigReloadTable(&property);
  m_bBusy = false;
  return 0;
}
