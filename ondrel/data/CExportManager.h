// The export manager, bag "Exporter": owns the exporters ("E1", "E2", ...),
// switches them all with its "Enable", relays result updates to them and
// keeps the folder name of the current streaming run.
#pragma once

#include "CExporter.h"

#include <Pellory.h>

#include <QObject>

#include <map>
#include <vector>

class CMainApplication;

class CExportManager : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  // The application relays result updates, setup loads and bag changes;
  // it is not the manager's parent.
  explicit CExportManager(QObject* application);
  ~CExportManager() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // An empty name takes the next free number; null when the name is taken.
  CExporter* AddExporter(QString name);
  void AddChannelExporters(ISBag* digitizer);
  void RemoveExporter(ISBag* exporter);
  void RemoveAllExporters();
  int NextExporterNumber();
  void SetDefaultSource(CExporter* exporter);

  QString RunFolderName() const { return m_RunFolder; }
  // The folder of this run below an exporter's "Dir path", made once per
  // run and path; empty when it cannot be made.
  QString RunFolder(const QString& dirPath);
  CMainApplication* Application() const { return m_App; }

  SPropertyBool m_Enable;
  SPropertyAction m_Add;
  SPropertyAction m_RemoveAll;
  // What the tree's entries asked of the manager, in order.
  std::vector<QString> m_AddExporterCalls;
  std::vector<QString> m_AddChannelExportersCalls;
  std::vector<QString> m_RemoveExporterCalls;

public slots:
  void OnStreamingTimeStamp();
  void OnStopAcquisition();
  void OnSetupLoaded();

signals:
  void SigBagAdded(ISBag* pBag);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigBagRemoved(QString path);
  void SigResultUpdated(ISBag* pBag);

private:
  void Drop(ISBag* bag, bool log);

  CMainApplication* m_App;
  QString m_RunFolder;
  std::map<QString, QString> m_RunFolders;
};
