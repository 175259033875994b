/*
 * Builds a board's clock settings from its definitions and adjusts which of them are shown,
 * editable or selectable as others change. The constructor creates the optional properties that
 * the definitions call for and leaves the other pointers null. OnPropertyNotify records each
 * change and handles the consequences for the other properties. Changes of source and reference go
 * through UpdateVisibility, which works out the display state afresh from the current selections.
 * Changes of source, reference and input also emit SigReloadTable, which reaches the application
 * once ConnectToRoot has been called with the bag in its tree.
 */
#include "CClock.h"

#include "BagFlags.h"
#include "CHWDefinition.h"
#include "SetupNames.h"
#include "shell/NotifyHold.h"

#include <shell/CMainApplication.h>
#include <shell/ShellConstants.h>

#include <cfloat>
#include <climits>

using namespace SetupNames;
using namespace BagFlags;

CClock::CClock(const QString& model, QString& options, int interface, int channels, CHWDefinition* definitions)
    : CAcqBag(QStringLiteral("Clock")) {
  m_ImpedanceItems = {QStringLiteral("50 ohm"), QStringLiteral("200 ohm")};
  m_ModelNumber = g_ModelMap.value(model, 0);
  // This writes through the reference, so the caller's option text changes too, and both
  // selections below use the new key. One channel gives "-1CH", any other count "-2CH".
  if (m_ModelNumber == 7)
    options = channels == 1 ? QStringLiteral("-1CH") : QStringLiteral("-2CH");
  QString modelText = model;
  definitions->Select(4, modelText, options, QString());
  definitions->GetString(QStringLiteral("ClockString"), m_ClockConnector);
  std::vector<QString> references, inputs, extRefFreqs;
  definitions->GetStringList(QStringLiteral("ReferenceRange"), references);
  definitions->GetStringList(QStringLiteral("InputRange"), inputs);
  const bool hasCommon = definitions->IsTrue("HasCommonExtRefFreq");
  QString extRefType;
  definitions->GetString(QStringLiteral("ExtRefFreqType"), extRefType);
  definitions->GetStringList(QStringLiteral("ExtRefFreqRange"), extRefFreqs);
  const bool hasDelay = definitions->IsTrue("HasReferenceDelay");
  std::vector<double> delayRange;
  definitions->GetDoubleList(QStringLiteral("ReferenceDelayRange"), delayRange);
  m_bEditableSampleFreq = definitions->IsTrue("EditableSampleFreq");
  const bool hasRefFrequency = definitions->IsTrue("HasRefFrq");
  const bool hasJitterMode = definitions->IsTrue("HasRefFrq");
  const bool hasDelayAdjustment = definitions->IsTrue("HasRefFrq");
  m_bRefAlwaysVisible = definitions->IsTrue("RefAlwaysVisible");
  QString sampleFreqType;
  definitions->GetString(QStringLiteral("SampleFreqType"), sampleFreqType);
  const bool hasClockOut = definitions->IsTrue("HasClkOut");

  if (!inputs.empty())
    m_pInput = new SPropertyEnum;
  if (hasCommon)
    m_pCommonExtRefFreq = new SPropertyDbl;
  // At most one of the two forms is created, both under the same property name; any other type
  // text creates neither. The sampling frequency below follows the same pattern.
  if (extRefType == QLatin1String("Enum"))
    m_pExtRefFreqEnum = new SPropertyEnum;
  else if (extRefType == QLatin1String("Double"))
    m_pExtRefFreqDbl = new SPropertyDbl;
  if (hasDelay)
    m_pReferenceDelay = new SPropertyDbl;
  if (hasRefFrequency)
    m_pReferenceFrequency = new SPropertyDbl;
  if (hasJitterMode)
    m_pLowJitterMode = new SPropertyBool;
  if (hasDelayAdjustment)
    m_pDelayAdjustment = new SPropertyBool;
  if (sampleFreqType == QLatin1String("INT64"))
    m_pSamplingFrequencyInt64 = new SPropertyInt64;
  else if (sampleFreqType == QLatin1String("Double"))
    m_pSamplingFrequencyDbl = new SPropertyDbl;
  if (hasClockOut) {
    m_pClockOut = new SPropertyBool;
    m_pImpedance = new SPropertyEnum;
  }

  qint64 maxRate = 0;
  // Starts again from the caller's model name, so nothing done to the first copy carries over.
  // Everything needed from the first selection has been read by now, because the next call
  // replaces it.
  QString rateModel = model;
  definitions->Select(3, rateModel, options, QString());
  definitions->GetInt64(QStringLiteral("MaxSamplingRate"), maxRate);

  const QString hz = QStringLiteral("Hz");
  InitializeProperty(m_Source, Clock::kSource, 1, {QStringLiteral("External"), QStringLiteral("Internal")}, kSaved);
  // The last reference in the list is the default: with three entries that is index 2. An empty
  // list gives -1.
  InitializeProperty(m_Reference, Clock::kReference, int(references.size()) - 1, references, kSaved);
  if (m_pInput)
    InitializeProperty(*m_pInput, Clock::kInput, 0, inputs, kHidden);
  if (m_pClockOut)
    InitializeProperty(*m_pClockOut, Clock::kClockOut, false, {}, kSaved);
  if (m_pImpedance)
    InitializeProperty(*m_pImpedance, Clock::kImpedance, 0, m_ImpedanceItems, kSaved);
  if (m_pCommonExtRefFreq)
    InitializeProperty(*m_pCommonExtRefFreq, Clock::kCommonExtRefFreq, 1e7, 1e7, 5e8, 1e7, hz, 0x1a);
  if (m_pExtRefFreqEnum)
    InitializeProperty(*m_pExtRefFreqEnum, Clock::kExtRefFreq, 0, extRefFreqs, kReadOnly);
  if (m_pExtRefFreqDbl)
    InitializeProperty(*m_pExtRefFreqDbl, Clock::kExtRefFreq, 1e7, 1e7, 5e8, 1e7, hz, kReadOnly);
  if (m_pLowJitterMode)
    InitializeProperty(*m_pLowJitterMode, Clock::kLowJitterMode, true, {}, kSaved);
  if (m_pDelayAdjustment)
    InitializeProperty(*m_pDelayAdjustment, Clock::kDelayAdjustment, false, {}, kSaved);
  if (m_pReferenceDelay) {
    // A missing limit counts as 0, so a list with one entry sets the lower limit and leaves the
    // upper one at 0.
    const double low = delayRange.size() > 0 ? delayRange[0] : 0.0;
    const double high = delayRange.size() > 1 ? delayRange[1] : 0.0;
    InitializeProperty(*m_pReferenceDelay, Clock::kReferenceDelay, 0, low, high, 1e-12, QStringLiteral("s"), kHidden);
  }
  // The board's maximum rate is the starting value here, not the upper limit. This form can be
  // edited if the definitions allow it, whereas the floating-point form below is read-only.
  if (m_pSamplingFrequencyInt64)
    InitializeProperty(*m_pSamplingFrequencyInt64, Clock::kSamplingFrequency, long(maxRate), 1000, LONG_MAX, 1000, hz,
                       m_bEditableSampleFreq ? kSaved : kReadOnly);
  if (m_pSamplingFrequencyDbl)
    InitializeProperty(*m_pSamplingFrequencyDbl, Clock::kSamplingFrequency, double(maxRate), 1000, DBL_MAX, 1000, hz,
                       kReadOnly);
  if (m_pReferenceFrequency)
    InitializeProperty(*m_pReferenceFrequency, Clock::kReferenceFrequency, 1e7, 1e6, 5e8, 1, hz, kSaved);

  if (m_pInput) {
    NotifyHold mute(m_pInput, this);
    // Flags are given by item position: interface 3 marks items 3 and 4, interface 4 marks items 1
    // and 2, and interfaces 1 and 2 mark all four. Item 0 stays unmarked, and other interfaces
    // leave the flags alone.
    if (interface == 3)
      m_pInput->SetItemFlags({0, 0, 0, 1, 1});
    else if (interface == 4)
      m_pInput->SetItemFlags({0, 1, 1, 0, 0});
    else if (interface == 1 || interface == 2)
      m_pInput->SetItemFlags({0, 1, 1, 1, 1});
  }
  SetAllChanged(false);
}

CClock::~CClock() {
  // The bag owns its optional properties through plain pointers; deleting those that were never
  // created does nothing.
  delete m_pInput;
  delete m_pReferenceDelay;
  delete m_pExtRefFreqDbl;
  delete m_pExtRefFreqEnum;
  delete m_pCommonExtRefFreq;
  delete m_pReferenceFrequency;
  delete m_pLowJitterMode;
  delete m_pDelayAdjustment;
  delete m_pSamplingFrequencyInt64;
  delete m_pSamplingFrequencyDbl;
  delete m_pClockOut;
  delete m_pImpedance;
}

void CClock::ConnectToRoot() {
  // Needs the bag to be in the application's tree already; under any other root nothing is
  // connected. A second call would connect again and deliver each signal twice.
  if (auto* root = dynamic_cast<CMainApplication*>(Root()))
    connect(this, &CClock::SigReloadTable, root, &CMainApplication::SigReloadTable);
}

// Optional properties are recognised by comparing addresses. A null pointer never equals the
// address of a real property, so the branches of properties that were not created are simply not
// taken.
int CClock::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  // The handlers below change other properties of this bag. A notification that arrives during
  // that is recorded as changed and goes no further, so nothing loops.
  if (m_bBusy)
    return 0;
  m_bBusy = true;
  if (&property == &m_Source) {
    const bool external = m_Source.ValueStr(false) == QLatin1String("External");
    if (!m_bEditableSampleFreq)
      SetHidden(m_pSamplingFrequencyInt64, external);
    if (m_pClockOut) {
      SetHidden(m_pClockOut, false);
      // With an external source the clock output is locked and its "on" item marked. For model 1,
      // UpdateVisibility can then lock it for the jitter cleaner as well.
      SetReadOnly(m_pClockOut, external);
      m_pClockOut->SetItemFlag(1, external ? 1 : 0);
    }
    // Must precede UpdateVisibility, which reads the hidden flag of the reference to decide
    // whether the dependent properties are hidden too.
    if (!m_bRefAlwaysVisible)
      SetHidden(&m_Reference, external);
    UpdateVisibility();
    emit SigReloadTable(&property);
  } else if (&property == &m_Reference) {
    UpdateVisibility();
    emit SigReloadTable(&property);
  } else if (&property == m_pInput) {
    if (IsModel(1)) {
      // On this model the external frequency matters only when the clock connector feeds the
      // jitter cleaner; for any other combination it is hidden and locked.
      const bool on = m_pInput->ValueStr(false) == m_ClockConnector &&
                      m_Reference.ValueStr(false) == QLatin1String("Jitter Cleaner");
      SetHidden(m_pExtRefFreqEnum, !on);
      SetReadOnly(m_pExtRefFreqEnum, !on);
    } else if (HasInputRule()) {
      UpdateExtRefFreqByInput();
    }
    emit SigReloadTable(&property);
  } else if (&property == m_pClockOut) {
    UpdateImpedanceItems();
  } else if (&property == m_pExtRefFreqEnum) {
    // The common frequency mirrors whichever form of the external one the board has. Here the
    // selected text is first translated to a number.
    if (m_pCommonExtRefFreq)
      m_pCommonExtRefFreq->SetValue(RangeValue(g_RefFrequencyMap, m_pExtRefFreqEnum->ValueStr(false)), true);
  } else if (&property == m_pExtRefFreqDbl) {
    if (m_pCommonExtRefFreq)
      m_pCommonExtRefFreq->SetValue(m_pExtRefFreqDbl->Value(), true);
  } else if (&property == m_pDelayAdjustment) {
    SetHidden(m_pReferenceDelay, !m_pDelayAdjustment->Value());
  }
  m_bBusy = false;
  return 0;
}

void CClock::UpdateVisibility() {
  const bool external = m_Source.ValueStr(false) == QLatin1String("External");
  // This model has its own short rule: an external source switches the delay adjustment off and
  // hides it, and none of the rules below apply.
  if (IsModel(7)) {
    if (m_pDelayAdjustment) {
      if (external)
        m_pDelayAdjustment->SetValue(false, false);
      SetHidden(m_pDelayAdjustment, external);
    }
    return;
  }
  // Restores the open state first, so that locks left from the previous reference do not linger;
  // the branches below then put back those that still apply.
  SetHidden(m_pClockOut, false);
  SetReadOnly(m_pExtRefFreqEnum, false);
  SetReadOnly(m_pExtRefFreqDbl, false);
  // Undoes the lock that the jitter cleaner branch puts on the clock output. It is called only
  // with an internal source, because an external one keeps the output locked.
  auto clockOutFree = [this]() {
    if (!m_pClockOut)
      return;
    SetReadOnly(m_pClockOut, false);
    m_pClockOut->SetItemFlag(1, 0);
  };
  bool inputHidden = false;
  bool extHidden = false;
  const QString reference = m_Reference.ValueStr(false);
  if (reference == QLatin1String("Internal")) {
    if (m_pExtRefFreqEnum)
      m_pExtRefFreqEnum->SetItemFlag(QStringLiteral("100 MHz"), 1);
    // With the internal reference the frequency stays visible but cannot be edited, while the
    // input selection is hidden.
    SetReadOnly(m_pExtRefFreqEnum, true);
    SetReadOnly(m_pExtRefFreqDbl, true);
    if (IsModel(1) && !external)
      clockOutFree();
    inputHidden = true;
  } else if (reference == QLatin1String("External")) {
    if (IsModel(1) && !external)
      clockOutFree();
    inputHidden = true;
    extHidden = IsModel(3);
  } else if (IsModel(3)) {
    extHidden = true;
  } else if (IsModel(1)) {
    if (m_pExtRefFreqEnum)
      m_pExtRefFreqEnum->SetItemFlag(QStringLiteral("100 MHz"), 0);
    // The remaining reference on this model takes the clock output away: it becomes read-only and
    // its "on" item is marked.
    if (m_pClockOut) {
      SetReadOnly(m_pClockOut, true);
      m_pClockOut->SetItemFlag(1, 1);
    }
  }
  // A hidden reference overrides whatever the branches above decided, so its input, delay and
  // frequency disappear with it.
  if (m_Reference.Flag() & kHidden) {
    inputHidden = true;
    extHidden = true;
  }
  SetHidden(m_pInput, inputHidden);
  SetHidden(m_pReferenceDelay, inputHidden);
  SetHidden(m_pExtRefFreqEnum, extHidden);
  SetHidden(m_pExtRefFreqDbl, extHidden);
  // Runs after the resets above because it has the last word on whether the frequency can be
  // edited.
  if (HasInputRule())
    UpdateExtRefFreqByInput();
  UpdateImpedanceItems();
}

// Two backplane inputs fix the frequency when they feed the jitter cleaner: PXIe_10 sets 10 MHz
// and PXIe_100 sets 100 MHz, both read-only. Otherwise the value is left as it is and is locked
// only for the internal reference.
void CClock::UpdateExtRefFreqByInput() {
  if (!m_pInput || !m_pExtRefFreqDbl)
    return;
  const QString input = m_pInput->ValueStr(false);
  const QString reference = m_Reference.ValueStr(false);
  const bool cleaner = reference == QLatin1String("Jitter Cleaner");
  if (input == QLatin1String("PXIe_10") && cleaner) {
    m_pExtRefFreqDbl->SetValue(QStringLiteral("10 MHz"), true);
    SetReadOnly(m_pExtRefFreqDbl, true);
  } else if (input == QLatin1String("PXIe_100") && cleaner) {
    m_pExtRefFreqDbl->SetValue(QStringLiteral("100 MHz"), true);
    SetReadOnly(m_pExtRefFreqDbl, true);
  } else {
    SetReadOnly(m_pExtRefFreqDbl, reference == QLatin1String("Internal"));
  }
}

void CClock::UpdateImpedanceItems() {
  if (!IsModel(1) || !m_pClockOut || !m_pImpedance)
    return;
  NotifyHold mute(m_pImpedance, this);
  // Item 1 is "200 ohm". It is marked while the clock output is on and released when it goes off;
  // the selection itself is not touched here.
  m_pImpedance->SetItemFlag(1, m_pClockOut->Value() ? 1 : 0);
}
