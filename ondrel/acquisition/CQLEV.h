// Bag "QLEV" of a channel with the pulse-detection range extension: the
// switch that takes the high-gain input for this channel, the calibration
// parameter file and three filter switches. A rewritten parameter file
// counts as a pending setup change.
#pragma once

#include "CAcqBag.h"
#include "ZYNdescriptor.h"

#include <QDateTime>

class CQLEV : public CAcqBag {
public:
  CQLEV(ZYNdescriptor& descriptor, int channel);
  ~CQLEV() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  bool HasChanges(bool recursive) override;

  // The per-user folder of range-extension files.
  static QString DefaultFolder();

  int m_iHighGainChannel = 0;
  QDateTime m_LastFileTime;
  SPropertyBool m_Enable;
  SPropertyStr m_FilePath;
  SPropertyBool m_EqualizerEnable;
  SPropertyBool m_ReflectionFilterEnable;
  SPropertyBool m_AcCompensationEnable;
};
