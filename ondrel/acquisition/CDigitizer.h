// Bag "Digitizer<n>": one board's identity, its board-wide settings and the
// status its driver writes back, over the bags of its channels, horizontal
// settings, trigger, event sources, functions, ports, clock and
// down-converters. The setup lock guards this bag and every bag below it.
#pragma once

#include "CAcqBag.h"
#include "ZYNdescriptor.h"

#include <shell/ReadWriteLock.h>

#include <vector>

class CChannel;
class CClock;
class CDDC;
class CEventSource;
class CFunctions;
class CHorizontal;
class CHWDefinition;
class COutputPort;
class CTrigger;
class IZYNDigitizer;

class CDigitizer : public CAcqBag {
public:
  CDigitizer(ZYNdescriptor& descriptor, int number, CHWDefinition* definitions);
  ~CDigitizer() override;
  CDigitizer(const CDigitizer&) = delete;
  CDigitizer& operator=(const CDigitizer&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void ApplyEnable();
  void ConnectSignals();
  // Skipped while the setup lock is held: a status write is not worth
  // waiting for, and the next tick writes it again.
  void UpdateStatus(bool updateRates);
  int GetAcqState();
  int GetErrorState();
  bool IsEnabled();

  CReadWriteLock* GetSetupLock() { return &m_SetupLock; }
  int Model() const { return m_iModel; }
  IZYNDigitizer* Driver() const { return m_pDriver; }
  void SetDriver(IZYNDigitizer* driver) { m_pDriver = driver; }

  // The first key of the map, in key order, that occurs in the text; 0 when
  // none does.
  static int FindMappedId(const QString& text, const QMap<QString, int>& map);

  int m_iModel = 0;
  int m_iOption = 0;
  CReadWriteLock m_SetupLock;
  std::vector<CChannel*> m_vecChannel;
  CHorizontal* m_pHorizontal = nullptr;
  CTrigger* m_pTrigger = nullptr;
  CClock* m_pClock = nullptr;
  CEventSource* m_pEventSource = nullptr;
  IZYNDigitizer* m_pDriver = nullptr;
  CFunctions* m_pFunctions = nullptr;
  COutputPort* m_pOutputPort = nullptr;
  std::vector<CDDC*> m_vecDDC;
  SPropertyInt m_ZynNumber;
  SPropertyStr m_Firmware;
  SPropertyStr m_FirmwareRevision;
  SPropertyEnum m_OperatingMode;
  SPropertyInt m_NumChannel;
  SPropertyInt* m_pNumActiveChannel = nullptr;
  SPropertyInt m_Error;
  SPropertyInt m_Status;
  SPropertyStr m_Model;
  SPropertyStr m_Option;
  SPropertyStr m_SerialNumber;
  SPropertyStr m_Family;
  SPropertyBool m_Enable;
  SPropertyBool* m_pVoltageProtection = nullptr;
  SPropertyStr m_IconPath;
  SPropertyStr m_WfaStatus;
  SPropertyInt m_WfaProgressPercent;
  SPropertyInt m_WfaRecordsCollected;
  SPropertyInt m_WfaStreamStatus;

private:
  void AttachSinks();
};
