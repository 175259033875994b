// The setup manager, bag "SetupManager": the device and preference setup
// files, read into and written from the bag tree; loading re-creates the
// graph windows, views, math, measurement, memory and export nodes that a
// file names.
#pragma once

#include "SetupFile.h"

#include <Pellory.h>

#include <QString>
#include <QWidget>

#include <map>

class CGraph;

class SetupManager : public QWidget, public SBag<ISBag, IBag>, public SetupApplier {
  Q_OBJECT
public:
  explicit SetupManager(QWidget* parent);
  ~SetupManager() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  void OpenDeviceSetup();
  void OpenPreferenceSetup();
  void SaveDeviceSetup();
  void SavePreferenceSetup();
  // An empty path means the kind's default file. False when nothing was
  // applied: the file is no setup, or the read failed.
  bool LoadSetup(ISBag* root, int kind, QString path);
  void SaveSetup(ISBag* root, int kind, QString path);
  // Within a LoadSetup.
  bool Reading() const { return m_Reading > 0; }

  ISBag* FindOrCreateChild(const QString& name, ISBag* parent) override;
  static bool HasSavableProperties(ISBag* bag, int kind) { return SetupFile::HasSavableProperties(bag, kind); }
  static void WriteSetupBag(SetupFile::Writer& writer, ISBag* bag, int kind) {
    SetupFile::WriteSetupBag(writer, bag, kind);
  }

  void OpenSetupDialog();
  void SaveSetupAsDialog();

  SPropertyAction m_Open;
  SPropertyAction m_Save;
  SPropertyAction m_SaveAs;

signals:
  void sigUpdateStatusbar(QString message);
  // A device setup the user opened was read: the nodes it made or changed
  // take the after-load step that the start's load gives them.
  void sigSetupLoaded();

protected:
  CReadWriteLock* SetupLockOf(ISBag* bag) override;
  void BeforeApply(const rapidjson::Value& object, ISBag* bag) override;

private:
  QString DefaultPath(int kind) const;
  ISBag* RootBag();

  // The window whose views are being read, and what each view the file
  // names is read into: a view of the same source, or a new one (null)
  // where the view of that name shows another source.
  CGraph* m_ViewsOf = nullptr;
  std::map<QString, ISBag*> m_ViewTargets;
  QString m_Folder;
  QString m_DevicePath;
  QString m_PreferencePath;
  int m_Reading = 0;
};
