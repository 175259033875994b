/*
 * Builds and tears down the trigger bag: the constructor turns one board's table rows into
 * properties with defaults, ranges and flags, and the destructor takes them out again. Table
 * values are first collected in locals, since the second Select makes another row current; then
 * the optional properties are allocated, and last everything is registered. Many properties start
 * hidden, and the mode and port lists start empty, until the notification rules show and fill
 * them. Channel sources are created one at a time on request and owned here, but enter the bag
 * only when those rules insert them.
 */
#include "CTrigger.h"

#include "BagFlags.h"
#include "CHWDefinition.h"
#include "CTrigChannelSource.h"
#include "SetupNames.h"
#include "TriggerInputs.h"

#include <shell/CMainApplication.h>
#include <shell/ShellConstants.h>

#include <climits>

using namespace SetupNames;
using namespace BagFlags;
using namespace TriggerInputs;

namespace {

// The return code of GetStringList is not looked at, so a read that stores nothing gives an empty
// list and the property built from it has no items.
std::vector<QString> ReadTexts(CHWDefinition* d, const char* column) {
  std::vector<QString> values;
  d->GetStringList(QLatin1String(column), values);
  return values;
}

// A row without the numbers a list needs keeps the fallback's entries.
template <class T>
std::vector<T> Padded(std::vector<T> values, const std::vector<T>& fallback) {
  // Only the missing tail is filled: {5} with the fallback {1, 1, 127} becomes {5, 1, 127}. A
  // longer list is not cut.
  for (size_t i = values.size(); i < fallback.size(); ++i)
    values.push_back(fallback[i]);
  return values;
}

// One list shared by the three edge properties. UpdateTrigOutSource picks "Rising" by its text, so
// that wording has to stay the same in both places.
const std::vector<QString>& EdgeItems() {
  static const std::vector<QString> items{QStringLiteral("Rising"), QStringLiteral("Falling"), QStringLiteral("Both")};
  return items;
}

} // namespace

// The descriptor is used only during construction, for its firmware type. The definitions pointer
// is kept without ownership and handed to every channel source, so it must stay valid as long as
// AddChannelSource can be called.
CTrigger::CTrigger(ZYNdescriptor& descriptor, const QString& productName, int option, int channels, int interface,
                   QString options, CHWDefinition* definitions)
    : ResyncModes{QStringLiteral("None"), QStringLiteral("GatedWithSYNC"), QStringLiteral("ResyncToClock")},
      ChannelModes{QStringLiteral("Edge"), QStringLiteral("Level")},
      MtcaLines{QStringLiteral("MLVDS RX17"), QStringLiteral("MLVDS TX17"), QStringLiteral("MLVDS RX18"),
                QStringLiteral("MLVDS TX18"), QStringLiteral("MLVDS RX19"), QStringLiteral("MLVDS TX19"),
                QStringLiteral("MLVDS RX20"), QStringLiteral("MLVDS TX20")},
      PxiLines{QStringLiteral("PXIe STARC"), QStringLiteral("PXI TRIG0"), QStringLiteral("PXI TRIG1")} {
  SetName(QStringLiteral("Trigger"));
  // A product name that is not in the map gives model 0 instead of an error.
  m_iModel = g_ModelMap.value(productName, 0);
  m_iOption = option;
  m_iInterface = interface;
  m_iChannels = channels;
  m_strOptions = options;
  m_pDefinitions = definitions;

  QString model = productName;
  QString selection = options;
  // This model's row is chosen by channel count instead of the options text: 1 gives "-1CH", any
  // other count "-2CH". m_strOptions keeps the text as passed in, which is what the channel
  // sources receive.
  if (m_iModel == kModelZYN5DC)
    selection = channels == 1 ? QStringLiteral("-1CH") : QStringLiteral("-2CH");

  // These presets stand wherever a read below leaves its variable alone. Without a ResyncFlag, for
  // example, the clock reference property stays hidden.
  int resyncFlag = kHidden;
  QString delayType;
  std::vector<int> delayRange;
  std::vector<double> levelRange, syncLevel;
  int syncLevelFlag = 0;
  double intTrigPeriod = 1e-6;
  int backplaneDefault = 0;
  // The reads that follow refer to the row selected here, so all of them have to come before the
  // Select for the sampling rate.
  definitions->Select(5, model, selection, QString());
  definitions->GetInt(QStringLiteral("ResyncFlag"), resyncFlag);
  definitions->GetString(QStringLiteral("TRIGDelayCyclesType"), delayType);
  definitions->GetIntList(QStringLiteral("TRIGDelayIntRange"), delayRange);
  definitions->GetDoubleList(QStringLiteral("TRIGLevelRange"), levelRange);
  std::vector<QString> syncImpedances = ReadTexts(definitions, "SYNCImpRange");
  const bool hasSyncLevel = definitions->IsTrue("HasSYNCLevel");
  definitions->GetDoubleList(QStringLiteral("SYNCLevel"), syncLevel);
  // A return value of 0 means the number was found. The flag's own value cannot tell this, because
  // 0 is also its preset.
  const bool hasSyncLevelFlag = definitions->GetInt(QStringLiteral("SYNCLevelFlag"), syncLevelFlag) == 0;
  const bool hasSyncDelay = definitions->IsTrue("HasSYNCDelayCycles");
  definitions->GetDouble(QStringLiteral("IntTrigPerDefault"), intTrigPeriod);
  const std::vector<QString> sources = ReadTexts(definitions, "SourceRange");
  const bool hasSequenceLen = definitions->IsTrue("HasSequenceLen");
  const std::vector<QString> backplaneOutSources = ReadTexts(definitions, "BackplaneOutSrcRange");
  definitions->GetInt(QStringLiteral("BackplaneSourceDefault"), backplaneDefault);
  const std::vector<QString> trigOutSources = ReadTexts(definitions, "TRIGOutSrcRange");
  const std::vector<QString> syncOutSources = ReadTexts(definitions, "SYNCOutSrcRange");
  const std::vector<QString> blockingInputModes = ReadTexts(definitions, "BlockingInputModeRange");
  // The code below indexes entries 0 to 2 without checking sizes, so the padding must come first.
  // The triples differ in order: delay and SYNC level hold default, minimum, maximum, while TRIG
  // level holds minimum, maximum, step.
  delayRange = Padded(delayRange, {1, 1, 127});
  levelRange = Padded(levelRange, {0.0, 0.0, 0.001});
  syncLevel = Padded(syncLevel, {0.0, 0.0, 0.0});

  QString firmware = descriptor.m_FirmwareType;
  definitions->Select(3, model, selection, firmware);
  // A failed read is turned into a rate of 0, which the code here and in the rules tests with fs >
  // 0 before dividing by it.
  if (definitions->GetDouble(QStringLiteral("MaxSamplingRate"), m_dMaxSamplingRate) != 0)
    m_dMaxSamplingRate = 0.0;
  const double fs = m_dMaxSamplingRate;

  if (delayType == QLatin1String("Int"))
    m_pTrigDelayCyclesInt = new SPropertyInt;
  else
    m_pTrigDelayCyclesEnum = new SPropertyEnum;
  // Has to precede the flag choice below, which counts the impedance entries.
  if ((m_iModel == 5 || m_iModel == 6) && interface == kInterfacePXI)
    syncImpedances = {QStringLiteral("High")};
  // The table's own flag wins when there is one. Otherwise the list size decides: "High" alone
  // gives 0x44, two entries give 0x4.
  const int syncImpedanceFlags = hasSyncLevelFlag ? syncLevelFlag : (syncImpedances.size() <= 1 ? 0x44 : 0x4);
  if (hasSyncLevel)
    m_pSyncLevel = new SPropertyDbl;
  if (hasSyncDelay)
    m_pSyncDelayCycles = new SPropertyInt;
  if (hasSequenceLen)
    m_pSequenceLen = new SPropertyInt;

  const int sourceFlags = IsModel(kModelZYN6) ? kHidden : 0x5;
  // Without a sampling rate the frame and window lengths have no room.
  const double frameMax = fs > 0 ? 2147483646 / fs : 0.0;
  // At a rate of 1e9 the frame length steps by 4 ns and the window length by 32 ns, both up to
  // about 2.147 s.
  const double frameGrain = fs > 0 ? 4 / fs : 1e-9;
  const double windowGrain = fs > 0 ? 32 / fs : 1e-9;
  const int trigOutDefault = trigOutSources.size() == 1 ? 0 : 1;
  const int syncOutDefault = syncOutSources.size() == 1 ? 0 : 1;
  std::vector<QString> starb;
  if (interface == kInterfacePXI)
    starb = {QStringLiteral("PXIe STARB")};
  // Must be set before the registration below. The rules test it before they touch the three
  // backplane output properties, which are not initialized on other interfaces.
  m_bBackplaneOut = interface == kInterfacePXI || interface == kInterfaceMTCA;
  const QString S = QStringLiteral("S");
  const QString s = QStringLiteral("s");
  const QString V = QStringLiteral("V");

  std::vector<QString> inputs;
  for (const char* name : kInputNames)
    inputs.push_back(QLatin1String(name));
  InitializeProperty(m_Input, Trigger::kInput, 1, inputs, kSaved);
  // The item list stays empty until ApplyInput fills it, with resync modes for TRIG or channel
  // modes for Channel.
  InitializeProperty(m_Mode, Trigger::kMode, 0, std::vector<QString>(), kHidden);
  InitializeProperty(m_ResyncToClockReference, Trigger::kResyncToClockReference, false, {}, resyncFlag);
  // The three defaults belong together: high and low samples add up to the period, 1000 + 1000 =
  // 2000, and their maximum of 1999 leaves at least one sample for the other part.
  InitializeProperty(m_PeriodClkCycles, Trigger::kPeriodClkCycles, 2000, 8, INT_MAX, 1, S, kHidden);
  InitializeProperty(m_HighSamples, Trigger::kHighSamples, 1000, 1, 1999, 1, S, kHidden);
  InitializeProperty(m_LowSamples, Trigger::kLowSamples, 1000, 1, 1999, 1, S, kHidden);
  InitializeProperty(m_Edge, Trigger::kEdge, 0, EdgeItems(), kHidden);
  // Both variants register under the same name, so a lookup by name finds whichever one this board
  // has.
  if (m_pTrigDelayCyclesInt)
    InitializeProperty(*m_pTrigDelayCyclesInt, Trigger::kTrigDelayCycles, 1, 1, 127, 1, S, kHidden);
  else
    InitializeProperty(*m_pTrigDelayCyclesEnum, Trigger::kTrigDelayCycles, 0,
                       {QStringLiteral("0 S"), QStringLiteral("37 S")}, kHidden);
  // Integer twin of the delay variant above; OnPropertyNotify copies every change of that variant
  // into it.
  InitializeProperty(m_TrigDelayCyclesInt, Trigger::kTrigDelayCyclesInt, delayRange[0], delayRange[1], delayRange[2], 1,
                     S, 0x1a);
  InitializeProperty(m_TrigLevel, Trigger::kTrigLevel, 0.5, levelRange[0], levelRange[1], levelRange[2], V, kHidden);
  InitializeProperty(m_TrigImpedance, Trigger::kTrigImpedance, 1, {QStringLiteral("50 ohm"), QStringLiteral("High")},
                     kHidden);
  if (m_pSyncLevel)
    InitializeProperty(*m_pSyncLevel, Trigger::kSyncLevel, syncLevel[0], syncLevel[1], syncLevel[2], 0.001, V,
                       syncLevelFlag);
  InitializeProperty(m_SyncImpedance, Trigger::kSyncImpedance, 0, syncImpedances, syncImpedanceFlags);
  if (m_pSyncDelayCycles)
    InitializeProperty(*m_pSyncDelayCycles, Trigger::kSyncDelayCycles, 1, 1, 63, 1, S, kHidden);
  InitializeProperty(m_IntTrigPeriod, Trigger::kIntTrigPeriod, intTrigPeriod, 1e-9, 2.0, 1e-9, s, kHidden);
  InitializeProperty(m_Source, Trigger::kSource, 0, sources, sourceFlags);
  if (m_pSequenceLen)
    InitializeProperty(*m_pSequenceLen, Trigger::kSequenceLen, 1, 1, 4, 1, S, kHidden);
  InitializeProperty(m_Mask, Trigger::kMask, 0, 0, INT_MAX, 1, QString(), kHidden);
  InitializeProperty(m_OutEnable, Trigger::kOutEnable, false, {}, kSaved);
  // The port list is filled later by UpdateBackplaneOut, because its lines depend on the
  // interface.
  if (m_bBackplaneOut) {
    InitializeProperty(m_BackplaneOutEnable, Trigger::kBackplaneOutEnable, false, {}, kHidden);
    InitializeProperty(m_BackplaneOutSource, Trigger::kBackplaneOutSource, backplaneDefault, backplaneOutSources,
                       kHidden);
    InitializeProperty(m_OutPort, Trigger::kOutPort, 0, std::vector<QString>(), kHidden);
  }
  InitializeProperty(m_TrigOutEnable, Trigger::kTrigOutEnable, false, {}, kHidden);
  InitializeProperty(m_TrigOutSource, Trigger::kTrigOutSource, trigOutDefault, trigOutSources, kHidden);
  InitializeProperty(m_OutEnablePulseLen, Trigger::kOutEnablePulseLen, false, {}, kHidden);
  InitializeProperty(m_OutPulseLen, Trigger::kOutPulseLen, 1e-8, 1e-9, 2.0, 1e-9, s, kHidden);
  InitializeProperty(m_TrigOutEdge, Trigger::kTrigOutEdge, 0, EdgeItems(), kHidden);
  InitializeProperty(m_TrigOutInvert, Trigger::kTrigOutInvert, false, {}, kHidden);
  InitializeProperty(m_SyncOutEnable, Trigger::kSyncOutEnable, false, {}, kHidden);
  InitializeProperty(m_SyncOutSource, Trigger::kSyncOutSource, syncOutDefault, syncOutSources, kHidden);
  InitializeProperty(m_SyncFrameLen, Trigger::kSyncFrameLen, 0.0, 0.0, frameMax, frameGrain, s, kHidden);
  InitializeProperty(m_SyncFrameFactor, Trigger::kSyncFrameFactor, 1, 1, INT_MAX, 1, QString(), kHidden);
  InitializeProperty(m_SyncFrameEdge, Trigger::kSyncFrameEdge, 0, EdgeItems(), kHidden);
  InitializeProperty(m_SyncOutInvert, Trigger::kSyncOutInvert, false, {}, kHidden);
  InitializeProperty(m_BlockingMode, Trigger::kBlockingMode, 0,
                     {QStringLiteral("Disable"), QStringLiteral("Once"), QStringLiteral("Window"),
                      QStringLiteral("Gate"), QStringLiteral("Inverse Window")},
                     kSaved);
  InitializeProperty(m_TCountMode, Trigger::kTCountMode, 0,
                     {QStringLiteral("Disable"), QStringLiteral("One Event"), QStringLiteral("Edge On SYNC")}, kHidden);
  InitializeProperty(m_WindowLen, Trigger::kWindowLen, 0.0, 0.0, frameMax, windowGrain, s, kHidden);
  InitializeProperty(m_TCountLimit, Trigger::kTCountLimit, 1, 1, INT_MAX, 1, QString(), kHidden);
  InitializeProperty(m_BlockingInput, Trigger::kBlockingInput, 0, {QStringLiteral("TRIG"), QStringLiteral("SYNC")},
                     0x5);
  InitializeProperty(m_BlockingInputMode, Trigger::kBlockingInputMode, 0, blockingInputModes, 0x5);
  InitializeProperty(m_BlockingSource, Trigger::kBlockingSource, 0, starb, kHidden);
  InitializeProperty(m_BackplaneSource, Trigger::kBackplaneSource, 0, starb, kHidden);
  InitializeProperty(m_BlockingResyncToClockReference, Trigger::kBlockingResyncToClockReference, false, {}, 0x5);

  // USB boards get the "BackPlane" input flagged. UpdateTCountMode repeats this flag when it
  // copies the input list for blocking, so the two places have to agree.
  if (IsUsb())
    Blocked(&m_Input, this, [&] { m_Input.SetItemFlag(QStringLiteral("BackPlane"), 1); });
  // Comes last, so that nothing done during construction leaves a property marked as changed.
  SetAllChanged(false);
}

// Sources are taken out of the bag before they are deleted, so the bag keeps no pointer to a dead
// child. The list owns them all, including those that are not inserted at the moment.
CTrigger::~CTrigger() {
  for (CTrigChannelSource* source : m_vecChannelSources) {
    RemoveObject(source);
    delete source;
  }
  m_vecChannelSources.clear();
  // Runs from the end so that a removal does not shift the indexes still to come, and before the
  // deletes below, while the heap properties still exist.
  for (int i = NumProperties() - 1; i >= 0; --i)
    RemoveProperty(i);
  // Variants this board does not have are null, and deleting null does nothing.
  delete m_pTrigDelayCyclesInt;
  delete m_pTrigDelayCyclesEnum;
  delete m_pSyncLevel;
  delete m_pSyncDelayCycles;
  delete m_pSequenceLen;
}

// Only creates and stores the source; UpdateChannelSources puts it into the bag when the mode
// calls for it. The name must equal both the channel's entry in "Source" and the name of the
// channel's bag, since SourceNamed matches on either text.
void CTrigger::AddChannelSource(const QString& name) {
  auto* source = new CTrigChannelSource(this, m_iModel, m_strOptions, m_pDefinitions);
  source->SetName(name);
  m_vecChannelSources.push_back(source);
}

// Needs the bag to be attached already, as Root() is looked up here; under any other root nothing
// is connected. Call it once, because Qt keeps duplicate connections and would then deliver every
// signal twice.
void CTrigger::ConnectToRoot() {
  auto* root = dynamic_cast<CMainApplication*>(Root());
  if (!root)
    return;
  connect(this, &CTrigger::SigReloadTable, root, &CMainApplication::SigReloadTable);
  connect(this, &CTrigger::SigBagAdded, root, &CMainApplication::SigBagAdded);
  connect(this, &CTrigger::SigBagBeforeRemove, root, &CMainApplication::SigBagBeforeRemove);
  connect(this, &CTrigger::SigBagRemoved, root, &CMainApplication::SigBagRemoved);
}
