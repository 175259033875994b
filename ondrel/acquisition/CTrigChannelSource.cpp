#include "CTrigChannelSource.h"

#include "BagFlags.h"
#include "CHWDefinition.h"
#include "CTrigger.h"
#include "SetupNames.h"
#include "shell/Flags.h"

#include <shell/ShellConstants.h>

using namespace SetupNames;
using namespace BagFlags;

CTrigChannelSource::CTrigChannelSource(CTrigger* trigger, int model, const QString& options, CHWDefinition* definitions)
    : m_pTrigger(trigger), m_iModel(model), m_strOptions(options) {
  SetFlag(BagFlag::kPerChannel, true);
  QString name = g_ModelMap.key(model);
  QString option = options;
  double fs = 0.0;
  double grain = 0.001;
  if (definitions) {
    definitions->Select(2, name, option, QString());
    std::vector<QString> scales;
    if (definitions->GetStringList(QStringLiteral("Scale"), scales) == 0 && !scales.empty())
      fs = RangeValue(g_InputRangeMap, scales[0]);
    double code = 0.0;
    if (definitions->GetDouble(QStringLiteral("DCOffsetGrainCode"), code) == 0)
      grain = fs * code / 65536;
  }
  InitializeProperty(m_Enable, TrigChannelSource::kEnable, true, {}, kSaved);
  InitializeProperty(m_Level, TrigChannelSource::kLevel, 0.0, -fs / 2, fs / 2, grain, QStringLiteral("V"), kSaved);
  InitializeProperty(m_ResetLevel, TrigChannelSource::kResetLevel, fs / 50, 0.0, fs, grain, QStringLiteral("V"),
                     kSaved);
  InitializeProperty(m_Edge, TrigChannelSource::kEdge, 0, {QStringLiteral("Rising"), QStringLiteral("Falling")},
                     kSaved);
  SetAllChanged(false);
}

CTrigChannelSource::~CTrigChannelSource() = default;

void CTrigChannelSource::SetLevelMin(double bottom) {
  Blocked(&m_Level, this, [&] { m_Level.SetMin(bottom); });
}

void CTrigChannelSource::SetLevelRange(double top, double scale) {
  if (m_iModel == 6 && m_strOptions.contains(QLatin1String("-VG"))) {
    Blocked(&m_Level, this, [&] { m_Level.SetGrain(scale * 0.000946); });
    Blocked(&m_ResetLevel, this, [&] { m_ResetLevel.SetGrain(scale * 0.000946); });
  }
  Blocked(&m_Level, this, [&] { m_Level.SetMax(top); });
  Blocked(&m_ResetLevel, this, [&] {
    m_ResetLevel.SetMax(scale);
    m_ResetLevel.SetValue(scale / 50);
  });
}

void CTrigChannelSource::SetEnableHidden(bool hide) {
  Blocked(&m_Enable, this, [&] { SetHidden(&m_Enable, hide); });
}

void CTrigChannelSource::UpdateVisibility(bool hide) {
  SetEnableHidden(hide);
  bool hidden = hide;
  if (!hide && m_pTrigger && m_pTrigger->m_Mode.ValueStr(false) == QLatin1String("Level"))
    hidden = !m_Enable.Value();
  Blocked(&m_Level, this, [&] { SetHidden(&m_Level, hidden); });
  Blocked(&m_ResetLevel, this, [&] { SetHidden(&m_ResetLevel, hidden); });
  Blocked(&m_Edge, this, [&] { SetHidden(&m_Edge, hidden); });
}

int CTrigChannelSource::OnPropertyNotify(ISProperty& property, int reasons) {
  SetChanged(property);
  if (&property != &m_Enable || !(reasons & 0x4))
    return 0;
  if (!m_Enable.Value()) {
    UpdateVisibility(true);
    SetEnableHidden(false);
  } else {
    UpdateVisibility(false);
  }
  if (m_pTrigger)
    emit m_pTrigger->SigReloadTable(&property);
  return 0;
}
