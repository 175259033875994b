#include "CMainApplication.h"

#include "../acquisition/CAcquisition.h"
#include "../acquisition/ZYNdescriptor.h"
#include "../data/CDataMgr.h"
#include "../data/CExportManager.h"
#include "../data/CMemoryManager.h"
#include "../data/NetworkMgr.h"
#include "../data/SetupManager.h"
#include "../math/CMathManager.h"
#include "../math/CMeasureManager.h"
#include "CMDIMgr.h"
#include "CMainWindow.h"
#include "Flags.h"
#include "NotifyHold.h"
#include "UserFolder.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QShowEvent>
#include <QSplitter>

#include <chrono>
#include <cstring>

namespace {

// A resource read whole as Latin-1 text up to its first NUL; empty when
// it is missing.
QString ResourceText(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  const QByteArray bytes = file.readAll();
  const int nul = bytes.indexOf('\0');
  return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

// The resources live in a static library; this reference keeps them linked.
static void InitResources() { Q_INIT_RESOURCE(ondrel); }

bool CMainApplication::IsDeveloperMode(int argc, char** argv) {
  for (int i = 0; i < argc && argv != nullptr; ++i) {
    if (argv[i] != nullptr && std::strcmp(argv[i], "-dev") == 0)
      return true;
  }
  return false;
}

QString CMainApplication::ChooseHierarchyFile() {
  for (const char* path : {"..//CSV//DeviceHierarchy.csv", "/usr/bin/DeviceHierarchy.csv"}) {
    if (QFileInfo::exists(QLatin1String(path)))
      return QLatin1String(path);
  }
  // The copy that the build and the installation put beside the program
  // serves a start from another folder.
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/DeviceHierarchy.csv");
  if (!QFileInfo::exists(QStringLiteral("./DeviceHierarchy.csv")) && QFileInfo::exists(beside))
    return beside;
  return QStringLiteral("./DeviceHierarchy.csv");
}

CMainApplication::CMainApplication(int argc, char** argv) : QMainWindow(nullptr, Qt::WindowFlags()), SBag(QString()) {
  InitResources();
  qRegisterMetaType<std::vector<ZYNdescriptor>>();
  SetName(QStringLiteral("ondrel"));
  SetFlag(BagFlag::kInternal, true);
  m_DeveloperMode = IsDeveloperMode(argc, argv);

  InitializeProperty(m_SoftwarePlatform, QStringLiteral("Software platform"), QStringLiteral("ondrel"), 0x3);
  InitializeProperty(m_SoftwareRevision, QStringLiteral("Software revision"), QStringLiteral("1.1.0"), 0x3);
  InitializeProperty(m_SetupRevision, QStringLiteral("Setup revision"), QStringLiteral("1.0"), 0x3);
  InitializeProperty(m_ApiRevision, QStringLiteral("API revision"), QString(), 0x2);
  InitializeProperty(m_BuildNumber, QStringLiteral("Build number"),
                     ResourceText(QStringLiteral(":/version.txt")).trimmed(), 0x2);
  InitializeProperty(m_DefaultDirPath, QStringLiteral("Default dir path"),
                     QStringLiteral("~//Korvane//") + QStringLiteral("ondrel") + QStringLiteral("//"), 0xA);

  m_PendingResult = nullptr;
  m_SetupOpened = false;

  m_Acquisition = new CAcquisition(this);
  InsertObject(m_Acquisition, -1);
  m_MathManager = new CMathManager(this);
  InsertObject(m_MathManager, -1);
  m_MeasureManager = new CMeasureManager(this);
  InsertObject(m_MeasureManager, -1);
  m_MemoryManager = new CMemoryManager(this);
  InsertObject(m_MemoryManager, -1);
  m_ExportManager = new CExportManager(this);
  InsertObject(m_ExportManager, -1);
  m_SetupManager = new SetupManager(nullptr);
  InsertObject(m_SetupManager, -1);
  m_DataManager = new CDataMgr;
  InsertObject(m_DataManager, -1);
  m_MainWindow = new CMainWindow(this, m_DeveloperMode);
  m_MainWindow->resize(baseSize());
  InsertObject(m_MainWindow, -1);
  setCentralWidget(m_MainWindow);
  setMinimumSize(550, 500);
  m_Log = new SLog;
  InsertObject(m_Log, -1);
  m_NetworkManager = new NetworkMgr(ServerPort());
  InsertObject(m_NetworkManager, -1);

  // The server binds to what the preference setup holds, so it starts
  // after that is loaded.
  m_MainWindow->InitPreference();
  m_NetworkManager->start(QThread::InheritPriority);
  show();
  setStyleSheet(ResourceText(QStringLiteral(":/Resources/qss/AppStyleSheet.qss")));
  Connect();
  emit SigHierarchyCreated();
  m_Acquisition->FindDevice(ChooseHierarchyFile());
}

void CMainApplication::Connect() {
  connect(m_Acquisition, &CAcquisition::SigResultUpdatedNonBlocking, this, &CMainApplication::OnAcquisition);
  // The controller relays the drivers' blocking updates into this thread
  // itself, so that a closing controller can let a waiting worker go.
  connect(m_Acquisition, &CAcquisition::SigResultUpdated, this, &CMainApplication::OnAcquisition);
  connect(m_Acquisition, &CAcquisition::SigAutoSaveData, m_DataManager, &CDataMgr::OnAutoSaveData);
  connect(m_Acquisition, &CAcquisition::SigStreamingTimeStamp, m_ExportManager, &CExportManager::OnStreamingTimeStamp);
  connect(m_Acquisition, &CAcquisition::SigStopAcquisition, m_DataManager, &CDataMgr::OnStopAcquisition);
  connect(m_Acquisition, &CAcquisition::SigStopAcquisition, m_ExportManager, &CExportManager::OnStopAcquisition);
  connect(m_Acquisition, &CAcquisition::SigHardwareDetected, this, &CMainApplication::OnHardwareDetected);
  connect(this, &CMainApplication::SigOpenWfmFile, m_DataManager, &CDataMgr::OnOpenWfmFile);
  connect(this, &CMainApplication::SigStopServer, m_NetworkManager, &NetworkMgr::OnStopServer);
  connect(m_SetupManager, &SetupManager::sigUpdateStatusbar, this, &CMainApplication::SigUpdateStatusbar);
  connect(m_SetupManager, &SetupManager::sigSetupLoaded, this, &CMainApplication::OnSetupFileOpened);
  connect(m_MeasureManager, &CMeasureManager::SigBagAdded, this, &CMainApplication::SigBagAdded);
  connect(m_MeasureManager, &CMeasureManager::SigBagRemoved, this, &CMainApplication::SigBagRemoved);
  connect(m_MeasureManager, &CMeasureManager::SigBagBeforeRemove, this, &CMainApplication::SigBagBeforeRemove);
  connect(m_MeasureManager, &CMeasureManager::SigMeasureSrcChanged, this, &CMainApplication::SigMeasureSrcChanged);
  // A measurement on a math node or memory that goes says so at once, as
  // one on a channel does.
  connect(m_Acquisition, &CAcquisition::SigBagBeforeRemove, m_MeasureManager, &CMeasureManager::SigFindMeasureSource);
  connect(m_MathManager, &CMathManager::SigBagBeforeRemove, m_MeasureManager, &CMeasureManager::SigFindMeasureSource);
  connect(m_MemoryManager, &CMemoryManager::SigBagBeforeRemove, m_MeasureManager,
          &CMeasureManager::SigFindMeasureSource);
  connect(m_MemoryManager, &CMemoryManager::SigBagAdded, this, &CMainApplication::SigBagAdded);
  connect(m_MemoryManager, &CMemoryManager::SigBagRemoved, this, &CMainApplication::SigBagRemoved);
  connect(m_MemoryManager, &CMemoryManager::SigBagBeforeRemove, this, &CMainApplication::SigBagBeforeRemove);
  connect(m_MemoryManager, &CMemoryManager::SigReadFile, m_DataManager, &CDataMgr::OnReadFile);
  connect(m_MainWindow, &CMainWindow::SigRemoveMemoryNodes, m_MemoryManager, &CMemoryManager::OnRemoveMemoryNodes);
  connect(m_ExportManager, &CExportManager::SigBagAdded, this, &CMainApplication::SigBagAdded);
  connect(m_ExportManager, &CExportManager::SigBagRemoved, this, &CMainApplication::SigBagRemoved);
  connect(m_ExportManager, &CExportManager::SigBagBeforeRemove, this, &CMainApplication::SigBagBeforeRemove);
}

CMainApplication::~CMainApplication() {
  // The stop joins the server's threads within its own bound.
  emit SigStopServer();
  m_NetworkManager->wait(NetworkMgr::kJoinBoundMs);
  // The central widget is the main window, which is deleted below in order.
  takeCentralWidget();
  for (ISObject* child :
       std::initializer_list<ISObject*>{m_MainWindow, m_Acquisition, m_SetupManager, m_DataManager, m_MemoryManager,
                                        m_Log, m_NetworkManager, m_MathManager, m_MeasureManager, m_ExportManager})
    RemoveObject(child);
  delete m_SetupManager;
  // The windows deleted below still ask whether a setup is being read.
  m_SetupManager = nullptr;
  delete m_DataManager;
  delete m_MemoryManager;
  delete m_NetworkManager;
  delete m_MeasureManager;
  delete m_MathManager;
  delete m_ExportManager;
  delete m_MainWindow;
  delete m_Acquisition;
  delete m_Log;
}

QString CMainApplication::OnGetPropertyFrmServer(QString strPath) { return GetString(strPath); }

int CMainApplication::OnSetPropertyFrmServer(QString strPath, QString strValue) {
  // An action has no value: a remote set of any text fires it, as a click
  // does. The server has already refused the kinds it may not fire.
  if (auto* action = dynamic_cast<ISPropertyAction*>(GetProperty(strPath)))
    return action->Set();
  return Set(strPath, strValue);
}

void CMainApplication::OnAcceptConnection(QString title, QString strmsg) {
  LogEvent(LOG_INFORMATION, QStringLiteral(" Server"), title, strmsg);
}

void CMainApplication::OnAcquisition(ISBag* pBag) {
  m_ResultDispatchIdle = false;
  emit SigResultUpdated(pBag);
  m_LastRelayMs = SteadyMs();
  m_ResultDispatchIdle = true;
  emit SigResetIsResultChange(pBag);
  m_PendingResult = nullptr;
}

void CMainApplication::OnResultUpdated(ISBag* pBag) {
  if (m_PendingResult == nullptr)
    m_PendingResult = pBag;
  emit SigResultUpdated(pBag);
  if (m_ResultDispatchIdle && m_PendingResult == pBag) {
    emit SigResetIsResultChange(pBag);
    m_PendingResult = nullptr;
  }
}

bool CMainApplication::ReadingSetup() const {
  return !m_SetupOpened || (m_SetupManager != nullptr && m_SetupManager->Reading());
}

void CMainApplication::OnHardwareDetected() {
  m_SetupManager->OpenDeviceSetup();
  emit SigSetupLoaded();
  m_SetupOpened = true;
  if (auto* mdi = dynamic_cast<CMDIMgr*>(Object(QStringLiteral("GUI.MDI")))) {
    mdi->setGeometry(geometry());
    // The window's rectangle overflows the MDI's pane, which would crop the
    // graphs' lower edge until the next resize; the pane takes it back.
    if (auto* pane = qobject_cast<QSplitter*>(mdi->parentWidget()))
      pane->refresh();
  }
}

void CMainApplication::OnSetupFileOpened() {
  // The after-load step runs as at a start, before the setup counts as
  // opened: views keep the frames, zooms and cursor places that the file
  // or the user gave them until their next data, rather than take the
  // frames of results that hold none yet.
  m_SetupOpened = false;
  emit SigSetupLoaded();
  m_SetupOpened = true;
}

bool CMainApplication::event(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange && m_MainWindow)
    m_MainWindow->UpdateWindowState(windowState());
  return QMainWindow::event(e);
}

void CMainApplication::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  setGeometry(m_MainWindow->m_Geometry.Rect());
  e->accept();
}

void CMainApplication::moveEvent(QMoveEvent*) {
  if (!m_SetupOpened)
    return;
  const QRect g = geometry();
  CWindowGeometry& bag = m_MainWindow->m_Geometry;
  for (auto [p, v] : {std::pair<SPropertyInt*, int>{&bag.m_Left, g.x()}, {&bag.m_Top, g.y()}}) {
    NotifyHold mute(p, m_MainWindow);
    p->SetValue(v);
  }
}

void CMainApplication::resizeEvent(QResizeEvent* e) {
  if (m_SetupOpened)
    m_MainWindow->UpdateGeometry(geometry());
  QMainWindow::resizeEvent(e);
  e->accept();
}

void CMainApplication::closeEvent(QCloseEvent* e) {
  m_SetupManager->SaveDeviceSetup();
  m_SetupManager->SavePreferenceSetup();
  e->accept();
}
