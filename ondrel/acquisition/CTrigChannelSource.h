// The level-trigger setting of one channel inside the classic boards'
// trigger bag: enable, level, re-arm level and edge. Its ranges follow the
// channel's input range; the trigger bag shows it as a child only while its
// mode uses it.
#pragma once

#include "CAcqBag.h"

class CHWDefinition;
class CTrigger;

class CTrigChannelSource : public CAcqBag {
public:
  CTrigChannelSource(CTrigger* trigger, int model, const QString& options, CHWDefinition* definitions);
  ~CTrigChannelSource() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void SetLevelMin(double bottom);
  void SetLevelRange(double top, double scale);
  void SetEnableHidden(bool hide);
  void UpdateVisibility(bool hide);

  CTrigger* m_pTrigger = nullptr;
  int m_iModel = 0;
  QString m_strOptions;
  SPropertyBool m_Enable;
  SPropertyDbl m_Level;
  SPropertyDbl m_ResetLevel;
  SPropertyEnum m_Edge;
};
