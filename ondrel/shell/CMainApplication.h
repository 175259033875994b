// The root object: the top-level window and the root bag "ondrel". It
// builds every manager, wires them, relays result updates in the GUI thread
// and tears everything down in a fixed order.
#pragma once

#include <Pellory.h>

#include <QMainWindow>
#include <QStringList>

#include <atomic>
#include <cstdint>

class CAcquisition;
class CDataMgr;
class CExportManager;
class CMainWindow;
class CMathManager;
class CMeasureManager;
class CMemoryManager;
class NetworkMgr;
class SetupManager;

class CMainApplication : public QMainWindow, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CMainApplication(int argc, char** argv);
  ~CMainApplication() override;

  int OnPropertyNotify(ISProperty&, int) override { return 0; }

  bool DeveloperMode() const { return m_DeveloperMode; }
  bool SetupOpened() const { return m_SetupOpened; }
  // A setup file is being read: the start's, or one the user opens.
  bool ReadingSetup() const;
  CMainWindow* MainWindow() const { return m_MainWindow; }
  CAcquisition* Acquisition() const { return m_Acquisition; }
  // The relay state the drivers read from their own threads: idle while no
  // acquisition update is being handed to the views, and the steady-clock
  // time in milliseconds at which the last one ended.
  bool RelayIdle() const { return m_ResultDispatchIdle.load(); }
  int64_t LastRelayMs() const { return m_LastRelayMs.load(); }

  // The device-hierarchy file that start hands to the acquisition manager.
  static QString ChooseHierarchyFile();
  static bool IsDeveloperMode(int argc, char** argv);

signals:
  void SigHierarchyCreated();
  void SigResultUpdated(ISBag* pBag);
  void SigMeasureSrcChanged(const ISBag*);
  void SigUpdateStatusbar(QString msg);
  void SigAddMemoryNode(QString);
  void SigOpenWfmFile(QString);
  void SigBagRemoved(QString path);
  void SigBagBeforeRemove(ISBag* pBag);
  void SigBagAdded(ISBag* pBag);
  void SigSetupLoaded();
  void SigStopServer();
  void SigRemoveMeasureNodes(QStringList strList);
  void SigRemoveMeasureFrmTable(QStringList strList);
  void SigReloadTable(ISProperty*);
  void SigResetIsResultChange(ISBag* pBag);
  void SigClearMap();
  void SigFillSetup(ISBag& rBag);

public slots:
  QString OnGetPropertyFrmServer(QString strPath);
  int OnSetPropertyFrmServer(QString strPath, QString strValue);
  void OnAcceptConnection(QString title, QString strmsg);
  void OnAcquisition(ISBag* pBag);
  void OnResultUpdated(ISBag* pBag);
  void OnHardwareDetected();
  // A device setup the user opened was read.
  void OnSetupFileOpened();

protected:
  bool event(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  void Connect();

  CMainWindow* m_MainWindow = nullptr;
  SPropertyStr m_SoftwarePlatform;
  SPropertyStr m_SoftwareRevision;
  SPropertyStr m_SetupRevision;
  SPropertyStr m_DefaultDirPath;
  SPropertyStr m_ApiRevision;
  SPropertyStr m_BuildNumber;
  CAcquisition* m_Acquisition = nullptr;
  SetupManager* m_SetupManager = nullptr;
  CDataMgr* m_DataManager = nullptr;
  CMemoryManager* m_MemoryManager = nullptr;
  CExportManager* m_ExportManager = nullptr;
  NetworkMgr* m_NetworkManager = nullptr;
  CMathManager* m_MathManager = nullptr;
  CMeasureManager* m_MeasureManager = nullptr;
  SLog* m_Log = nullptr;
  bool m_SetupOpened = false;
  std::atomic<bool> m_ResultDispatchIdle{true};
  std::atomic<int64_t> m_LastRelayMs{0};
  ISBag* m_PendingResult = nullptr;
  bool m_DeveloperMode = false;
};
