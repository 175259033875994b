// Bag "Clock": where a board's sampling clock and reference come from, the
// reference frequency and delay, the clock output and the sampling
// frequency. The properties a model has come from the clock table; the bag
// keeps the dependent ones shown, hidden, editable or locked as the user
// edits and announces such changes with SigReloadTable.
#pragma once

#include "CAcqBag.h"

#include <QObject>

#include <vector>

class CHWDefinition;

class CClock : public QObject, public CAcqBag {
  Q_OBJECT
public:
  // Model and options are changed in place: trimmed, and for ZYN43 replaced
  // by the channel option the tables know.
  CClock(const QString& model, QString& options, int interface, int channels, CHWDefinition* definitions);
  ~CClock() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  void ConnectToRoot();

  int m_ModelNumber = 0;
  SPropertyEnum* m_pInput = nullptr;
  SPropertyEnum m_Source;
  SPropertyEnum m_Reference;
  SPropertyBool* m_pClockOut = nullptr;
  SPropertyInt64* m_pSamplingFrequencyInt64 = nullptr;
  SPropertyDbl* m_pSamplingFrequencyDbl = nullptr;
  SPropertyEnum* m_pImpedance = nullptr;
  SPropertyDbl* m_pExtRefFreqDbl = nullptr;
  SPropertyEnum* m_pExtRefFreqEnum = nullptr;
  SPropertyDbl* m_pCommonExtRefFreq = nullptr;
  SPropertyDbl* m_pReferenceDelay = nullptr;
  SPropertyDbl* m_pReferenceFrequency = nullptr;
  SPropertyBool* m_pLowJitterMode = nullptr;
  SPropertyBool* m_pDelayAdjustment = nullptr;
  bool m_bBusy = false;
  QString m_ClockConnector;
  std::vector<QString> m_ImpedanceItems;
  bool m_bEditableSampleFreq = false;
  bool m_bRefAlwaysVisible = false;

signals:
  void SigReloadTable(ISProperty* property);

private:
  void UpdateVisibility();
  void UpdateExtRefFreqByInput();
  void UpdateImpedanceItems();
  bool IsModel(int number) const { return m_ModelNumber == number; }
  bool HasInputRule() const { return m_ModelNumber == 4 || m_ModelNumber == 5 || m_ModelNumber == 6; }
};
