/*
 * Builds one input channel's settings from the board's definitions, or from its constant-parameter
 * block if it has one, and keeps the values that depend on the range in step. The constructor
 * decides once which optional properties and child bags exist; those pointers stay null otherwise,
 * so the code tests them before use. A change then arrives in OnPropertyNotify, which records it
 * and recomputes what hangs on it. A new range goes through ApplyScale, which writes m_ScaleDbl
 * first because the volt-valued gain, the volt-valued offset, the DC offset limits and the window
 * edges are computed from it. The destructor takes each child bag out of the tree before deleting
 * it.
 */
#include "CChannel.h"

#include "CChannelTrigger.h"
#include "CDBS.h"
#include "CHWDefinition.h"
#include "CHorizontal.h"
#include "CQLEV.h"
#include "CUserLogicFilter.h"
#include "SetupNames.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <shell/ShellConstants.h>
#include <shell/UnitText.h>

#include <algorithm>
#include <climits>

using namespace SetupNames;

namespace {

constexpr int kParameterChannels = 8;

} // namespace

// Channel numbers count from 1 while the records count from 0: channel 1 reads record 0 and
// channel 8 record 7. Zero and negative numbers give null as well.
const ZYNConstantParametersChannel* CChannel::ParameterRecord(int number) const {
  const ZYNConstantParameters* block = m_Descriptor.m_ConstantParameters.get();
  if (!block || number < 1 || number > kParameterChannels)
    return nullptr;
  return &block->channel[number - 1];
}

CChannel::CChannel(ZYNdescriptor& descriptor, int number, int option, int dbsPerChannel, CHWDefinition* definitions) {
  QString name = QStringLiteral("C") + QString::number(number);
  m_iModel = g_ModelMap.value(descriptor.m_ProductName, 0);
  m_Descriptor = descriptor;
  m_iOption = option;
  m_strOptions = descriptor.m_ProductOptions;
  const QString& firmware = descriptor.m_FirmwareType;
  const bool isDDC = IsDownConverterFirmware(firmware) || IsSoftwareRadioFirmware(firmware);
  const int count = descriptor.m_NumChannels;
  QString optionKey = descriptor.m_ProductOptions;
  // These boards are looked up by channel count instead of by their own option text. Any count
  // other than 1 or 2, so 8 as well as 4, uses the "-4CH" key.
  if (m_iModel == 1 || descriptor.m_Family == QLatin1String("B"))
    optionKey = count == 1 ? QStringLiteral("-1CH") : (count == 2 ? QStringLiteral("-2CH") : QStringLiteral("-4CH"));
  // The queries below read from this selection, so it has to come first. Everything needed is
  // copied into locals before CHorizontal receives the same definitions object, so a selection
  // made there cannot disturb this constructor.
  definitions->Select(2, descriptor.m_ProductName, optionKey, QString());
  std::vector<QString> names, impedances, scales;
  std::vector<int> active;
  const bool hasNames = definitions->GetStringList(QStringLiteral("ChannelName"), names) == 0;
  const bool hasActive = definitions->GetIntList(QStringLiteral("Active"), active) == 0;
  const bool hasEnable = definitions->IsTrue("HasEnable");
  const bool hasActualScale = definitions->IsTrue("HasActualScale");
  double grainCode = 1.0;
  const bool hasGrainCode = definitions->GetDouble(QStringLiteral("DCOffsetGrainCode"), grainCode) == 0;
  const bool hasFilter = definitions->IsTrue("HasULFilter");
  const bool hasHorizontal = definitions->IsTrue("HasHorizontal");
  const bool hasTrigger = definitions->IsTrue("HasTrigger");
  definitions->GetStringList(QStringLiteral("Impedance"), impedances);
  definitions->GetStringList(QStringLiteral("Scale"), scales);

  if (hasNames && size_t(number - 1) < names.size())
    name = names[size_t(number - 1)];
  // Passed on to CDBS alone; the channel's own name and index keep using the plain number.
  int hardwareIndex = number;
  if (!hasActive) {
    m_bActive = true;
  } else {
    // A list shorter than the board's channels leaves the rest active.
    m_bActive = size_t(number - 1) >= active.size() || active[size_t(number - 1)] != 0;
    // When the definitions list active channels, the inputs in use on a smaller board are
    // renumbered without gaps. With one channel, number 2 becomes 1; with two, number 3 becomes 2
    // and number 1 stays 1. Other numbers pass through unchanged.
    if (count == 1)
      hardwareIndex = number == 2 ? 1 : number;
    else if (count == 2)
      hardwareIndex = number == 1 ? 1 : (number == 3 ? 2 : number);
  }
  m_pActive = new SPropertyBool;
  // With down-converter or software-radio firmware there is no enable property, and IsEnabled then
  // follows IsActive alone.
  if (hasEnable && !isDDC)
    m_pEnable = new SPropertyBool;
  if (hasActualScale)
    m_pActualScale = new SPropertyDbl;
  if (m_iModel == 3 && descriptor.m_Interface == 4)
    impedances = {QStringLiteral("50 ohm")};
  const int impedanceFlags = impedances.size() <= 1 ? 0x2 : 0x1;

  double s0 = 0.0;
  // A parameter block replaces the ranges from the definitions entirely. The texts in scales and
  // the volts in m_vecScaleVolts are filled in pairs, so one index serves both: a range of 500 mV
  // is stored as 0.5. A channel without a record ends with no ranges and s0 at 0.
  if (descriptor.m_ConstantParameters) {
    scales.clear();
    if (const ZYNConstantParametersChannel* record = ParameterRecord(number)) {
      // The clamp limits the loop to eight ranges whatever count the record reports; a negative
      // count gives none.
      const int ranges = std::clamp(record->nof_input_ranges, 0, 8);
      for (int j = 0; j < ranges; ++j) {
        const double r = record->input_range[j];
        scales.push_back(EngineeringText(r, QStringLiteral("mV")));
        m_vecScaleVolts.push_back(r / 1000);
      }
    }
    s0 = m_vecScaleVolts.empty() ? 0.0 : m_vecScaleVolts[0];
  } else {
    s0 = scales.empty() ? 0.0 : RangeValue(g_InputRangeMap, scales[0]);
  }
  m_dDcOffsetGrainCode = hasGrainCode ? grainCode : 1.0;
  // One DC offset step is the range split into 65536 parts, times the grain code. A 2 V range with
  // a grain code of 1 gives about 30.5 microvolts.
  const double g0 = s0 * m_dDcOffsetGrainCode / 65536;
  const int scaleFlags = scales.size() <= 1 ? 0x2 : 0x1;

  if (hasHorizontal) {
    m_pHorizontal = new CHorizontal(descriptor, definitions);
    InsertObject(m_pHorizontal, -1);
  }
  if (hasTrigger) {
    m_pTrigger = new CChannelTrigger(count, hasNames ? names : std::vector<QString>());
    m_pTrigger->m_iModel = m_iModel;
    InsertObject(m_pTrigger, -1);
  }
  SetName(name);
  // An inactive channel still gets its properties, but it is not saved and receives no result,
  // stabilization or filter bag below.
  if (!m_bActive)
    SetFlag(BagFlag::kNotSaved, true);

  InitializeProperty(m_ChannelId, Channel::kChannelId, name, 0x2);
  InitializeProperty(m_Name, Channel::kName, QString(), 0x1);
  if (m_pEnable)
    InitializeProperty(*m_pEnable, Channel::kEnable, true, {}, 0x11);
  InitializeProperty(*m_pActive, Channel::kActive, m_bActive, {}, 0x1A);
  InitializeProperty(m_Scale, Channel::kScale, 0, scales, scaleFlags);
  InitializeProperty(m_DcOffset, Channel::kDcOffset, 0, -s0 / 2, s0 / 2, g0, QStringLiteral("V"), 0x1);
  InitializeProperty(m_Impedance, Channel::kImpedance, 0, impedances, impedanceFlags);
  InitializeProperty(m_EnableCalibration, Channel::kEnableCalibration, true, {}, 0x1);
  InitializeProperty(m_DigitalGain, Channel::kDigitalGain, 1.0, -32.0, 32.0, 0.001, QString(), 0x1);
  InitializeProperty(m_DigitalGainVolt, Channel::kDigitalGainVolt, s0, -32.0 * s0, 32.0 * s0, 0.001 * s0,
                     QStringLiteral("V"), 0x3);
  InitializeProperty(m_DigitalOffset, Channel::kDigitalOffset, 0, -32768, 32767, 1, QStringLiteral("Codes"), 0x1);
  InitializeProperty(m_DigitalOffsetVolt, Channel::kDigitalOffsetVolt, 0, -s0 / 2, s0 / 2, s0 / 2 / 32767,
                     QStringLiteral("V"), 0x3);
  if (m_pActualScale)
    InitializeProperty(*m_pActualScale, Channel::kActualScale, s0, 0.1, 5.0, 0.01, QStringLiteral("Vpp"), 0x50);
  InitializeProperty(m_ScaleDbl, Channel::kScaleDbl, s0, 0.1, 100.0, 0.001, QStringLiteral("Vpp"), 0x1A);
  InitializeProperty(m_Status, Channel::kStatus, 0, 0, INT_MAX, 1, QString(), 0x58);
  InitializeProperty(m_Bottom, Channel::kBottom, -2.5, -5.0, 5.0, 0.001, QStringLiteral("V"), 0xA);
  InitializeProperty(m_Top, Channel::kTop, 2.5, -5.0, 5.0, 0.001, QStringLiteral("V"), 0xA);
  InitializeProperty(m_IconPath, Channel::kIconPath, QStringLiteral(":/Resources/channel.png"), 0x1A);
  InitializeProperty(m_QlevMasterCh, Channel::kQlevMasterCh, -1, -1, INT_MAX, 1, QString(), 0x58);
  InitializeProperty(m_Index, Channel::kIndex, number - 1, 0, INT_MAX, 1, QString(), 0xA);

  // Has to run before the child bags are made, because CDBS takes its starting range from
  // m_ScaleDbl.
  ApplyScale();
  if (m_bActive) {
    if (!isDDC)
      InsertObject(&m_Result, -1);
    if (dbsPerChannel != 0) {
      m_pDBS = new CDBS(dbsPerChannel, hardwareIndex, m_ScaleDbl.Value());
      InsertObject(m_pDBS, -1);
      // From here on the stabilization bag hears of range changes directly from m_ScaleDbl. The
      // destructor must detach it before deleting it.
      m_ScaleDbl.AttachEventSink(m_pDBS);
    }
    if (hasFilter) {
      m_pUserLogicFilter = new CUserLogicFilter(m_iModel);
      InsertObject(m_pUserLogicFilter, -1);
    }
  }
  CreateQLEV(number);
  AttachHorizontalToEnable();
  // Comes last so that the values set during construction do not count as user changes.
  SetAllChanged(false);
}

CChannel::~CChannel() {
  // Nulling these pointers makes IsActive and IsEnabled fall back to true, instead of reading a
  // freed property, if they are called during the rest of the teardown.
  delete m_pEnable;
  m_pEnable = nullptr;
  delete m_pActive;
  m_pActive = nullptr;
  delete m_pActualScale;
  m_pActualScale = nullptr;
  // The result is a member of the channel, so it is taken out of the tree but not deleted.
  RemoveObject(&m_Result);
  if (m_pDBS) {
    m_ScaleDbl.DetachEventSink(m_pDBS);
    RemoveObject(m_pDBS);
    delete m_pDBS;
  }
  if (m_pUserLogicFilter) {
    RemoveObject(m_pUserLogicFilter);
    delete m_pUserLogicFilter;
  }
  if (m_pQLEV) {
    RemoveObject(m_pQLEV);
    delete m_pQLEV;
  }
  if (m_pHorizontal) {
    RemoveObject(m_pHorizontal);
    delete m_pHorizontal;
    m_pHorizontal = nullptr;
  }
  if (m_pTrigger) {
    RemoveObject(m_pTrigger);
    delete m_pTrigger;
    m_pTrigger = nullptr;
  }
}

void CChannel::CreateQLEV(int number) {
  bool create = false;
  if (!m_Descriptor.m_ConstantParameters) {
    // Without a parameter block, only even channels of a board with this option get the bag:
    // channel 2 does, channel 1 does not. With a block, the channel's own record decides and the
    // number's parity plays no part.
    create = m_Descriptor.m_ProductOptions.contains(QLatin1String("QLEV")) && number % 2 == 0;
  } else if (const ZYNConstantParametersChannel* record = ParameterRecord(number)) {
    create = record->qlev.is_present != 0;
  }
  if (!create)
    return;
  m_pQLEV = new CQLEV(m_Descriptor, number);
  InsertObject(m_pQLEV, -1);
}

void CChannel::AttachHorizontalToEnable() {
  if (m_pHorizontal && m_pEnable)
    m_pEnable->AttachEventSink(m_pHorizontal);
}

// Reads the property, which m_QlevMasterCh can change later, whereas m_bActive keeps the value
// found at construction.
bool CChannel::IsActive() { return m_pActive ? m_pActive->Value() : true; }

bool CChannel::IsEnabled() {
  if (!IsActive())
    return false;
  return m_pEnable ? m_pEnable->Value() : true;
}

void CChannel::ConnectToRoot() {
  // Tests the construction-time flag, since that is what decided whether the two child bags were
  // made.
  if (!m_bActive)
    return;
  if (m_pDBS)
    m_pDBS->ConnectToRoot();
  if (m_pUserLogicFilter)
    m_pUserLogicFilter->ConnectToRoot();
}

void CChannel::ApplyScale() {
  const int index = m_Scale.Value();
  double s = 0.0;
  // Boards with a parameter block look the range up by index, and an index outside the list gives
  // 0 V. The others translate the selected text through g_InputRangeMap.
  if (!m_vecScaleVolts.empty())
    s = index >= 0 && size_t(index) < m_vecScaleVolts.size() ? m_vecScaleVolts[size_t(index)] : 0.0;
  else
    s = RangeValue(g_InputRangeMap, m_Scale.ValueStr(false));
  m_ScaleDbl.SetValue(s, true);
  UpdateDigitalGainVolt();
  UpdateDigitalOffsetVolt();
  UpdateDcOffsetRange();
  // Runs after the DC offset limits are set, because it reads the offset as well as the range.
  UpdateTopBottom();
}

// The volt values are the plain gain times the range. At 0.5 V, a gain of 1 shows as 0.5 V, the
// limits of -32 and 32 become -16 V and 16 V, and the step of 0.001 becomes 0.5 mV.
void CChannel::UpdateDigitalGainVolt() {
  const double s = m_ScaleDbl.Value();
  NotifyHold mute(m_DigitalGainVolt, this);
  m_DigitalGainVolt.SetGrain(m_DigitalGain.Grain() * s);
  m_DigitalGainVolt.SetMin(m_DigitalGain.Min() * s);
  m_DigitalGainVolt.SetMax(m_DigitalGain.Max() * s);
  m_DigitalGainVolt.SetValue(m_DigitalGain.Value() * s, true);
}

void CChannel::UpdateDigitalOffsetVolt() {
  const double h = m_ScaleDbl.Value() / 2;
  NotifyHold mute(m_DigitalOffsetVolt, this);
  m_DigitalOffsetVolt.SetGrain(m_DigitalOffset.Grain() * h / 32767);
  // The code range is lopsided, -32768 to 32767, so each limit has its own divisor and both land
  // exactly half a range from zero. For a 2 V range that is -1 V and 1 V.
  m_DigitalOffsetVolt.SetMin(m_DigitalOffset.Min() * h / 32768);
  m_DigitalOffsetVolt.SetMax(m_DigitalOffset.Max() * h / 32767);
  m_DigitalOffsetVolt.SetValue(m_DigitalOffset.Value() * h / 32767, true);
}

void CChannel::UpdateDcOffsetRange() {
  const double s = m_ScaleDbl.Value();
  // Only this model and option rescale the step with the range: going from 2 V to 1 V halves it.
  // Other boards keep the step computed from their first range.
  if (m_iModel == 6 && m_strOptions.contains(QLatin1String("-VG")))
    m_DcOffset.SetGrain(s * m_dDcOffsetGrainCode / 65536);
  m_DcOffset.SetMin(-s / 2);
  m_DcOffset.SetMax(s / 2);
}

void CChannel::UpdateTopBottom() {
  const double s = m_ScaleDbl.Value();
  const double d = m_DcOffset.Value();
  // The offset moves the visible window the opposite way. With a 2 V range and an offset of 0.5 V,
  // the bottom is -1.5 V and the top 0.5 V.
  m_Bottom.SetValue(-d - s / 2, true);
  m_Top.SetValue(s / 2 - d, true);
}

int CChannel::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  // The updates below write other properties of this bag. A notification arriving meanwhile is
  // still recorded as a change but starts no further update, which prevents recursion. Each branch
  // must therefore call every dependent update itself.
  if (m_bInNotify)
    return 0;
  m_bInNotify = true;
  if (&property == &m_Scale) {
    ApplyScale();
  } else if (&property == &m_DcOffset) {
    UpdateTopBottom();
  } else if (&property == &m_DigitalGain) {
    UpdateDigitalGainVolt();
  } else if (&property == &m_DigitalOffset) {
    UpdateDigitalOffsetVolt();
  } else if (&property == &m_QlevMasterCh) {
    // A master of -1 means the channel is not lent to another one and is active. Any other value
    // deactivates it and renames it. The read-only flag is lifted just for this write and put back
    // afterwards.
    const int master = m_QlevMasterCh.Value();
    m_pActive->SetFlag(PropertyFlag::kReadOnly, false);
    m_pActive->SetValue(master == -1, false);
    m_pActive->SetFlag(PropertyFlag::kReadOnly, true);
    m_Name.SetValue(master != -1 ? QStringLiteral("QLEV high gain channel") : QString());
  }
  m_bInNotify = false;
  return 0;
}
