// Bag "DBS" of one channel: the firmware's DC-baseline stabilization, with
// the target and saturation levels in ADC codes and their volt forms, which
// follow the channel's input range.
#pragma once

#include "CAcqBag.h"

#include <QObject>

#include <vector>

class CDBS : public QObject, public CAcqBag {
  Q_OBJECT
public:
  // Channel k (from 1) with n instances per channel owns instances
  // (k-1)*n to k*n-1.
  CDBS(int instancesPerChannel, int hardwareIndex, double scale);
  ~CDBS() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void UpdateEnableFlags();
  void ConnectToRoot();

  std::vector<int> m_vecInstances;
  bool m_bInNotify = false;
  double m_dHalfScale = 0.0;
  SPropertyBool m_Enable;
  SPropertyEnum m_DbsInstance;
  SPropertyInt m_DcTarget;
  SPropertyDbl m_DcTargetVolt;
  SPropertyInt m_LowerSaturationLevel;
  SPropertyDbl m_LowerSaturationLevelVolt;
  SPropertyInt m_UpperSaturationLevel;
  SPropertyDbl m_UpperSaturationLevelVolt;

signals:
  void SigReloadTable(ISProperty* property);
};
