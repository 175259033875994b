// Bag "DDC<i>" of a board with down-converter firmware: one digital
// down-converter's mixer, input crosspoint and equalizer, its own time axis
// and the I and Q results the driver fills.
#pragma once

#include "CAcqBag.h"
#include "ZYNdescriptor.h"

#include <data/CShortResult.h>
#include <data/IResultContainer.h>

#include <vector>

class CHorizontal;
class CHWDefinition;

class CDDC : public CAcqBag, public IResultContainer {
public:
  CDDC(ZYNdescriptor& descriptor, int index, CHWDefinition* definitions);
  ~CDDC() override;
  CDDC(const CDDC&) = delete;
  CDDC& operator=(const CDDC&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  int NumResult() override { return 2; }
  CResult* Result(int index) override;

  void SyncSamplingRates(ISProperty& rate);
  void UpdateCoefficientFlags();

  SPropertyBool m_Enable;
  SPropertyBool m_Bypass;
  SPropertyEnum m_CrosspointMode;
  SPropertyDbl m_MixerFrequency;
  SPropertyEnum m_EqualizerMode;
  std::vector<SPropertyDbl*> m_vecCoefficients1;
  std::vector<SPropertyDbl*> m_vecCoefficients2;
  CHorizontal* m_pHorizontal = nullptr;
  CShortResult m_ResultI;
  CShortResult m_ResultQ;
  int m_iNumCoefficients = 0;
};
