// The acquisition manager, bag "Acquisition": the actions that drive an
// acquisition, the state it publishes, the hardware-definition tables and
// the device inventory over the digitizer bags. Stand-in for the state
// machine and the worker: the actions fire to their observers, and a
// device search finds no board.
#pragma once

#include "CDeviceInventory.h"
#include "CHWDefinition.h"
#include "CHarkviewClient.h"
#include "ZYNdescriptor.h"

#include <Pellory.h>

#include <QObject>
#include <QWidget>

#include <atomic>
#include <vector>

class CDigitizer;

class CAcquisition : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CAcquisition(QWidget* root);
  ~CAcquisition() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void FindDevice(const QString& path);
  QString HierarchyPath() const { return m_Inventory.HierarchyFile(); }

  CDigitizer* AddDigitizer(ZYNdescriptor* record, int number, int index, CDigitizer* existing);
  void RemoveDigitizer(CDigitizer* bag, bool remove);
  void WireDigitizer(CDigitizer* bag, bool attach);

  void SetHardwareFound(bool found) { m_bHardwareFound = found; }
  bool HardwareFound() const { return m_bHardwareFound.load(); }
  CHWDefinition& HWDefinition() { return m_HWDefinition; }
  CDeviceInventory& Inventory() { return m_Inventory; }

  SPropertyAction m_Start;
  SPropertyAction m_Stop;
  SPropertyAction m_Single;
  SPropertyAction m_Auto;
  SPropertyAction m_FindDevice;
  SPropertyAction m_ResetDevices;
  SPropertyInt m_Status;
  SPropertyInt m_NumDigitizer;

public slots:
  void OnDeviceDetected(std::vector<ZYNdescriptor> list);

signals:
  void SigResultUpdated(ISBag* bag);
  void SigResultUpdatedNonBlocking(ISBag* bag);
  void SigAutoSaveData(int mode);
  void SigStreamingTimeStamp();
  void SigStopAcquisition();
  void SigHardwareDetected();
  void SigBagAdded(ISBag* bag);
  void SigBagBeforeRemove(ISBag* bag);
  void SigBagRemoved(QString path);
  void SigClearMap();

private:
  std::atomic<bool> m_bHardwareFound{false};
  QWidget* m_Root;
  CHWDefinition m_HWDefinition;
  CDeviceInventory m_Inventory{this};
  CHarkviewEventTable m_TraceEvents;
};
