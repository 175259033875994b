// The acquisition manager, bag "Acquisition": the actions that drive an
// acquisition and the state it publishes. Stand-in: the actions fire to
// their observers and nothing runs behind them.
#pragma once

#include <Pellory.h>

#include <climits>

#include <QObject>
#include <QWidget>

class CAcquisition : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CAcquisition(QWidget* root) : SBag(QStringLiteral("Acquisition")), m_Root(root) {
    InitializeProperty(m_Start, QStringLiteral("Start"), 0);
    InitializeProperty(m_Stop, QStringLiteral("Stop"), 0);
    InitializeProperty(m_Single, QStringLiteral("Single"), 0);
    InitializeProperty(m_Auto, QStringLiteral("Auto"), 0);
    InitializeProperty(m_FindDevice, QStringLiteral("Find device"), 0);
    InitializeProperty(m_ResetDevices, QStringLiteral("Reset devices"), 0);
    InitializeProperty(m_Status, QStringLiteral("Status"), 0, 0, INT_MAX, 1, QString(), 0);
  }
  ~CAcquisition() override = default;

  void FindDevice(const QString& path) {
    m_HierarchyPath = path;
    m_FindDevice.Set();
  }
  QString HierarchyPath() const { return m_HierarchyPath; }

  SPropertyAction m_Start;
  SPropertyAction m_Stop;
  SPropertyAction m_Single;
  SPropertyAction m_Auto;
  SPropertyAction m_FindDevice;
  SPropertyAction m_ResetDevices;
  SPropertyInt m_Status;

signals:
  void SigResultUpdated(ISBag* bag);
  void SigResultUpdatedNonBlocking(ISBag* bag);
  void SigAutoSaveData(int mode);
  void SigStreamingTimeStamp();
  void SigStopAcquisition();
  void SigHardwareDetected();
  void SigBagBeforeRemove(ISBag* bag);

private:
  QWidget* m_Root;
  QString m_HierarchyPath;
};
