// Bag "Trigger" of the classic boards: what starts an acquisition (software,
// the internal generator, a backplane line, the TRIG or SYNC port or a
// channel's level detector), how that input is conditioned, what the TRIG,
// SYNC and backplane outputs send, and trigger blocking. The per-model facts
// come from the trigger and horizontal tables; the rules that show, hide and
// couple the properties live in CTriggerRules.cpp.
#pragma once

#include "CAcqBag.h"
#include "ZYNdescriptor.h"

#include <QObject>

#include <vector>

class CHWDefinition;
class CTrigChannelSource;

class CTrigger : public QObject, public CAcqBag {
  Q_OBJECT
public:
  CTrigger(ZYNdescriptor& descriptor, const QString& productName, int option, int channels, int interface,
           QString options, CHWDefinition* definitions);
  ~CTrigger() override;
  CTrigger(const CTrigger&) = delete;
  CTrigger& operator=(const CTrigger&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void AddChannelSource(const QString& name);
  void ConnectToRoot();

  void ApplyInputVisibility();
  void UpdateBackplaneSource();
  void UpdateChannelSources();
  void InsertChannelSource(CTrigChannelSource* source, const QString& kind);
  void RemoveChannelSources();
  void ClearBackplaneOutItemFlags();
  void ShowBackplaneOutInputs();
  void ShowTrigOutInputs();
  void ShowSyncOutInputs();
  void UpdateBackplaneOut();
  void UpdateBackplaneOutSource();
  void UpdateTrigOut();
  void UpdateTrigOutSource();
  void UpdateSyncOut();
  void UpdateSyncOutSource();
  void UpdateBlockingMode();
  void UpdateTCountMode();
  void UpdateBlockingInput();
  void UpdatePeriodSplit();

  std::vector<CTrigChannelSource*> m_vecChannelSources;
  int m_iModel = 0;
  int m_iOption = 0;
  int m_iInterface = 0;
  int m_iChannels = 0;
  double m_dMaxSamplingRate = 0.0;

  SPropertyEnum m_Input;
  SPropertyEnum m_Mode;
  SPropertyBool m_ResyncToClockReference;
  SPropertyInt m_PeriodClkCycles;
  SPropertyInt m_HighSamples;
  SPropertyInt m_LowSamples;
  SPropertyEnum m_Edge;
  SPropertyInt m_TrigDelayCyclesInt;
  SPropertyDbl m_TrigLevel;
  SPropertyEnum m_TrigImpedance;
  SPropertyEnum m_SyncImpedance;
  SPropertyDbl m_IntTrigPeriod;
  SPropertyEnum m_Source;
  SPropertyInt m_Mask;
  SPropertyBool m_OutEnable;
  // In the bag on PXI and MTCA boards only.
  SPropertyBool m_BackplaneOutEnable;
  SPropertyEnum m_BackplaneOutSource;
  SPropertyEnum m_OutPort;
  SPropertyBool m_TrigOutEnable;
  SPropertyEnum m_TrigOutSource;
  SPropertyBool m_OutEnablePulseLen;
  SPropertyDbl m_OutPulseLen;
  SPropertyEnum m_TrigOutEdge;
  SPropertyBool m_TrigOutInvert;
  SPropertyBool m_SyncOutEnable;
  SPropertyEnum m_SyncOutSource;
  SPropertyDbl m_SyncFrameLen;
  SPropertyInt m_SyncFrameFactor;
  SPropertyEnum m_SyncFrameEdge;
  SPropertyBool m_SyncOutInvert;
  SPropertyEnum m_BlockingMode;
  SPropertyEnum m_TCountMode;
  SPropertyDbl m_WindowLen;
  SPropertyInt m_TCountLimit;
  SPropertyEnum m_BlockingInput;
  SPropertyEnum m_BlockingInputMode;
  SPropertyEnum m_BlockingSource;
  SPropertyEnum m_BackplaneSource;
  SPropertyBool m_BlockingResyncToClockReference;

  // Exactly one of the two delay variants exists.
  SPropertyInt* m_pTrigDelayCyclesInt = nullptr;
  SPropertyEnum* m_pTrigDelayCyclesEnum = nullptr;
  SPropertyDbl* m_pSyncLevel = nullptr;
  SPropertyInt* m_pSyncDelayCycles = nullptr;
  SPropertyInt* m_pSequenceLen = nullptr;

  bool m_bBusy = false;
  bool m_bBackplaneOut = false;
  QString m_strOptions;
  CHWDefinition* m_pDefinitions = nullptr;
  std::vector<QString> ResyncModes;
  std::vector<QString> ChannelModes;
  std::vector<QString> MtcaLines;
  std::vector<QString> PxiLines;

signals:
  void SigReloadTable(ISProperty* property);
  void SigBagAdded(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* pBag);

private:
  void ApplyInput();
  bool IsModel(int model) const { return m_iModel == model; }
  bool IsUsb() const { return m_iInterface == 1 || m_iInterface == 2; }
  ISProperty* TrigDelayCycles();
  // Item flags of ChannelModes: "Level" only while the digitizer streams.
  std::vector<int> StreamingItemFlags();
  CTrigChannelSource* SourceNamed(const QString& name);
  void ShowRoutedInputs(const QString& source);
  void SetModeItems(SPropertyEnum& mode, const std::vector<QString>& items, std::vector<int> flags);
};
