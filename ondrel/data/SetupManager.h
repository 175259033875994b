// The setup manager, bag "SetupManager": the device and preference setup
// files. Stand-in: the file operations do nothing yet.
#pragma once

#include <Pellory.h>

#include <QObject>
#include <QWidget>

class SetupManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit SetupManager(QWidget* parent) : SBag(QStringLiteral("SetupManager")) {
    Q_UNUSED(parent);
    InitializeProperty(m_Open, QStringLiteral("Open"), 0);
    InitializeProperty(m_Save, QStringLiteral("Save"), 0);
    InitializeProperty(m_SaveAs, QStringLiteral("Save as"), 0);
  }
  ~SetupManager() override = default;

  void OpenDeviceSetup() {}
  void OpenPreferenceSetup() {}
  void SaveDeviceSetup() {}
  void SavePreferenceSetup() {}

  SPropertyAction m_Open;
  SPropertyAction m_Save;
  SPropertyAction m_SaveAs;

signals:
  void sigUpdateStatusbar(QString message);
};
