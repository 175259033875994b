#include "CDBS.h"

#include "BagFlags.h"
#include "SetupNames.h"

#include <shell/CMainApplication.h>

using namespace SetupNames;
using namespace BagFlags;

CDBS::CDBS(int instancesPerChannel, int hardwareIndex, double scale) {
  SetName(QStringLiteral("DBS"));
  m_dHalfScale = scale * 0.5;
  QString instances;
  for (int j = 0; j < instancesPerChannel; ++j) {
    const int instance = (hardwareIndex - 1) * instancesPerChannel + j;
    m_vecInstances.push_back(instance);
    if (!instances.isEmpty())
      instances += QLatin1Char(',');
    instances += QString::number(instance);
  }
  const double h = m_dHalfScale;
  const QString codes = QStringLiteral("Codes");
  const QString V = QStringLiteral("V");
  InitializeProperty(m_Enable, DBS::kEnable, false, {}, kSaved);
  InitializeProperty(m_DbsInstance, DBS::kDbsInstance, 0, {instances}, 0x7);
  InitializeProperty(m_DcTarget, DBS::kDcTarget, 0, -32768, 32767, 1, codes, 0x5);
  InitializeProperty(m_DcTargetVolt, DBS::kDcTargetVolt, 0.0, -h, h, h / 32767, V, 0x6);
  InitializeProperty(m_LowerSaturationLevel, DBS::kLowerSaturationLevel, 0, -32768, 32767, 1, codes, 0x7);
  InitializeProperty(m_LowerSaturationLevelVolt, DBS::kLowerSaturationLevelVolt, 0.0, -h, h, h / 32767, V, 0x6);
  InitializeProperty(m_UpperSaturationLevel, DBS::kUpperSaturationLevel, 0, -32768, 32767, 1, codes, 0x7);
  InitializeProperty(m_UpperSaturationLevelVolt, DBS::kUpperSaturationLevelVolt, 0.0, -h, h, h / 32767, V, 0x6);
  SetAllChanged(false);
}

CDBS::~CDBS() = default;

void CDBS::ConnectToRoot() {
  if (auto* root = dynamic_cast<CMainApplication*>(Root()))
    connect(this, &CDBS::SigReloadTable, root, &CMainApplication::SigReloadTable);
}

void CDBS::UpdateEnableFlags() {
  const bool hidden = IsHidden(&m_Enable) || !m_Enable.Value();
  SetHidden(&m_DcTarget, hidden);
  SetHidden(&m_DcTargetVolt, hidden);
  SetHidden(&m_LowerSaturationLevel, hidden);
  SetHidden(&m_UpperSaturationLevel, hidden);
}

int CDBS::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  if (m_bInNotify)
    return 0;
  m_bInNotify = true;
  const double h = m_dHalfScale;
  if (&property == &m_Enable) {
    UpdateEnableFlags();
    emit SigReloadTable(&property);
  } else if (&property == &m_DcTarget) {
    m_DcTargetVolt.SetValue(m_DcTarget.Value() * h / 32767, true);
  } else if (&property == &m_LowerSaturationLevel) {
    m_LowerSaturationLevelVolt.SetValue(m_LowerSaturationLevel.Value() * h / 32767, true);
  } else if (&property == &m_UpperSaturationLevel) {
    m_UpperSaturationLevelVolt.SetValue(m_UpperSaturationLevel.Value() * h / 32767, true);
  } else if (property.Parent() != this && property.Name().contains(QLatin1String("Scale"))) {
    m_dHalfScale = property.ValueDbl() * 0.5;
    const double half = m_dHalfScale;
    const std::pair<SPropertyInt*, SPropertyDbl*> pairs[] = {{&m_DcTarget, &m_DcTargetVolt},
                                                             {&m_LowerSaturationLevel, &m_LowerSaturationLevelVolt},
                                                             {&m_UpperSaturationLevel, &m_UpperSaturationLevelVolt}};
    for (const auto& [code, volt] : pairs) {
      Blocked(volt, this, [&, code = code, volt = volt] {
        volt->SetGrain(code->Grain() * half / 32767);
        volt->SetMin(code->Min() * half / 32768);
        volt->SetMax(code->Max() * half / 32767);
        volt->SetValue(code->Value() * half / 32767, true);
      });
    }
  }
  m_bInNotify = false;
  return 0;
}
