// The bag of one digitizer under "Acquisition"; its first "Num channel"
// children are its channels. It holds the setup lock of its subtree and a
// pointer to the driver that serves it (none while its family has none).
#pragma once

#include "shell/ReadWriteLock.h"

#include <Pellory.h>

#include <climits>

class IZYNDigitizer;

class CDigitizer : public SBag<ISBag, IBag> {
public:
  explicit CDigitizer(const QString& name, int channels = 0);
  ~CDigitizer() override;

  CReadWriteLock* GetSetupLock() { return &m_SetupLock; }
  int Model() const { return m_Model; }
  void SetModel(int model) { m_Model = model; }

  IZYNDigitizer* Driver() const { return m_Driver; }
  void SetDriver(IZYNDigitizer* driver) { m_Driver = driver; }
  // A digitizer without a driver takes no part: never enabled, Stopped.
  int GetAcqState() const;
  int GetErrorState() const;
  bool IsEnabled() const;
  void ApplyEnable();
  void UpdateStatus(bool updateRates);

  SPropertyInt m_NumChannel;
  SPropertyInt m_ZynNumber;
  SPropertyBool m_Enable;
  SPropertyEnum m_OperatingMode;
  SPropertyStr m_Family;
  SPropertyStr m_Firmware;
  SPropertyInt m_Status;
  SPropertyInt m_Error;

private:
  CReadWriteLock m_SetupLock;
  IZYNDigitizer* m_Driver = nullptr;
  int m_Model = 0;
};
