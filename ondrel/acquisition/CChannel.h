// Bag of one analog input: its front-end settings (range, DC offset,
// impedance, digital gain and offset), the values derived from them, its
// identity and state, its result and, as the board has them, its baseline
// stabilization, range extension, user-logic filter, horizontal and trigger
// bags.
#pragma once

#include "CAcqBag.h"
#include "ZYNdescriptor.h"

#include <data/CShortResult.h>
#include <data/IResultContainer.h>

#include <vector>

class CChannelTrigger;
class CDBS;
class CHorizontal;
class CHWDefinition;
class CQLEV;
class CUserLogicFilter;

class CChannel : public CAcqBag, public IResultContainer {
public:
  CChannel(ZYNdescriptor& descriptor, int number, int option, int dbsPerChannel, CHWDefinition* definitions);
  ~CChannel() override;
  CChannel(const CChannel&) = delete;
  CChannel& operator=(const CChannel&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  int NumResult() override { return 1; }
  CResult* Result(int) override { return &m_Result; }

  bool IsActive();
  bool IsEnabled();
  void ConnectToRoot();

  int m_iModel = 0;
  int m_iOption = 0;
  ZYNdescriptor m_Descriptor;
  SPropertyDbl* m_pActualScale = nullptr;
  SPropertyDbl m_ScaleDbl;
  SPropertyDbl m_DcOffset;
  SPropertyInt m_Status;
  SPropertyEnum m_Scale;
  SPropertyEnum m_Impedance;
  SPropertyBool m_EnableCalibration;
  SPropertyDbl m_DigitalGain;
  SPropertyInt m_DigitalOffset;
  SPropertyBool* m_pEnable = nullptr;
  SPropertyBool* m_pActive = nullptr;
  SPropertyStr m_Name;
  SPropertyStr m_ChannelId;
  SPropertyDbl m_Bottom;
  SPropertyDbl m_Top;
  SPropertyStr m_IconPath;
  SPropertyDbl m_DigitalGainVolt;
  SPropertyDbl m_DigitalOffsetVolt;
  SPropertyInt m_QlevMasterCh;
  SPropertyInt m_Index;
  bool m_bInNotify = false;
  CShortResult m_Result;
  CDBS* m_pDBS = nullptr;
  CUserLogicFilter* m_pUserLogicFilter = nullptr;
  CQLEV* m_pQLEV = nullptr;
  CHorizontal* m_pHorizontal = nullptr;
  CChannelTrigger* m_pTrigger = nullptr;
  bool m_bActive = true;
  QString m_strOptions;
  double m_dDcOffsetGrainCode = 1.0;
  std::vector<double> m_vecScaleVolts;

private:
  void ApplyScale();
  void UpdateTopBottom();
  void UpdateDigitalGainVolt();
  void UpdateDigitalOffsetVolt();
  void UpdateDcOffsetRange();
  void CreateQLEV(int number);
  void AttachHorizontalToEnable();
  // The channel's record of the constant parameters; null without a block
  // or beyond its eight records.
  const ZYNConstantParametersChannel* ParameterRecord(int number) const;
};
