#include "SetupManager.h"

#include "CExportManager.h"
#include "CMemoryManager.h"
#include "FileNames.h"
#include "shell/Flags.h"

#include <acquisition/CDigitizer.h>
#include <graphs/CGraph.h>
#include <graphs/CView.h>
#include <math/CMathManager.h>
#include <math/CMeasureManager.h>
#include <shell/CMDIMgr.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

#include <algorithm>
#include <exception>

namespace {
const QString kSource = QStringLiteral("SetupManager");
}

SetupManager::SetupManager(QWidget* parent) : QWidget(parent), SBag(QStringLiteral("SetupManager")) {
  SetFlag(BagFlag::kView, true);
  InitializeProperty(m_Open, QStringLiteral("Open"), 0x100);
  InitializeProperty(m_Save, QStringLiteral("Save"), 0x100);
  InitializeProperty(m_SaveAs, QStringLiteral("Save as"), 0x100);
  m_Folder = QDir(SetupFolder()).absolutePath();
  QDir().mkpath(m_Folder); // a failure shows when a save fails
  const auto inFolder = [this](int kind) {
    return m_Folder + QLatin1Char('/') + QString::fromLatin1(SetupFile::FindKind(kind)->fileName);
  };
  m_DevicePath = inFolder(SetupFile::kDeviceSetup);
  m_PreferencePath = inFolder(SetupFile::kPreferenceSetup);
}

SetupManager::~SetupManager() = default;

QString SetupManager::DefaultPath(int kind) const {
  if (kind == SetupFile::kDeviceSetup)
    return m_DevicePath;
  return kind == SetupFile::kPreferenceSetup ? m_PreferencePath : QString();
}

ISBag* SetupManager::RootBag() { return Root(); }

int SetupManager::OnPropertyNotify(ISProperty& property, int reasons) {
  if ((reasons & 0x80) || !(reasons & 0x400))
    return 0;
  if (&property == &m_Open)
    OpenSetupDialog();
  else if (&property == &m_Save)
    SaveDeviceSetup();
  else if (&property == &m_SaveAs)
    SaveSetupAsDialog();
  return 0;
}

void SetupManager::OpenDeviceSetup() { LoadSetup(RootBag(), SetupFile::kDeviceSetup, QString()); }
void SetupManager::OpenPreferenceSetup() { LoadSetup(RootBag(), SetupFile::kPreferenceSetup, QString()); }
void SetupManager::SaveDeviceSetup() { SaveSetup(RootBag(), SetupFile::kDeviceSetup, QString()); }
void SetupManager::SavePreferenceSetup() { SaveSetup(RootBag(), SetupFile::kPreferenceSetup, QString()); }

void SetupManager::SaveSetup(ISBag* root, int kind, QString path) {
  if (path.isEmpty())
    path = DefaultPath(kind);
  if (path.isEmpty() || root == nullptr || SetupFile::FindKind(kind) == nullptr)
    return;
  const QByteArray document = SetupFile::WriteDocument(root, kind);
  // Written beside the file and renamed over it when complete, so a failed
  // write leaves the file before it whole. The flush is checked on its own:
  // commit takes a short write (a full disk, a size limit) for success.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.flush() ||
      !file.commit()) {
    LogEvent(LOG_ERROR, kSource, QStringLiteral("Write failed"), path + QStringLiteral(": ") + file.errorString());
    return;
  }
  LogEvent(LOG_INFORMATION, kSource, QStringLiteral("Write"), path);
  emit sigUpdateStatusbar(QStringLiteral("File Saved to : ") + path);
}

bool SetupManager::LoadSetup(ISBag* root, int kind, QString path) {
  if (path.isEmpty())
    path = DefaultPath(kind);
  if (path.isEmpty() || root == nullptr)
    return false;
  LogEvent(LOG_INFORMATION, kSource, QStringLiteral("Opening Setup File"), path);
  struct Reading {
    SetupManager& manager;
    explicit Reading(SetupManager& m) : manager(m) { ++manager.m_Reading; }
    ~Reading() {
      --manager.m_Reading;
      manager.m_ViewsOf = nullptr;
      manager.m_ViewTargets.clear();
    }
  } reading(*this);
  try {
    QFile file(path);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
      text = file.readAll();
    if (!ApplyDocument(text, root)) {
      LogEvent(LOG_ERROR, kSource, QStringLiteral("Invalid Setup File"), path);
      return false;
    }
    if (SkippedTooDeep())
      LogEvent(LOG_ERROR, kSource, QStringLiteral("Setup Too Deep"),
               path + QStringLiteral(": objects nested deeper than %1 levels were skipped").arg(SetupFile::kMaxDepth));
    return true;
  } catch (const std::exception&) {
    QMessageBox::information(nullptr, QStringLiteral("Ondrel"),
                             QStringLiteral("Message: Fatal error during LoadSetup. Try deleting the setup in ") + path,
                             QMessageBox::Ok);
  } catch (...) {
  }
  return false;
}

CReadWriteLock* SetupManager::SetupLockOf(ISBag* bag) {
  auto* digitizer = dynamic_cast<CDigitizer*>(bag);
  return digitizer ? digitizer->GetSetupLock() : nullptr;
}

// A graph window's settings come before its views in the file: it learns
// what they will show first, so its frame and cursors are read, and logged,
// in the units of what it shows.
void SetupManager::BeforeApply(const rapidjson::Value& object, ISBag* bag) {
  auto* graph = dynamic_cast<CGraph*>(bag);
  if (graph == nullptr)
    return;
  m_ViewsOf = graph;
  m_ViewTargets.clear();
  const std::vector<CView*> views = graph->Views();
  QStringList sources;
  for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
    const rapidjson::Value& view = member->value;
    const QString name = QString::fromUtf8(member->name.GetString(), int(member->name.GetStringLength()));
    if (!view.IsObject() || !name.contains(QLatin1String("View")))
      continue;
    const auto found = view.FindMember("Source path");
    if (found == view.MemberEnd() || !found->value.IsString())
      continue;
    const QString source = QString::fromUtf8(found->value.GetString(), int(found->value.GetStringLength()));
    sources << source;
    if (source.isEmpty())
      continue;
    // A window opened over keeps what it shows: a source it shows is not
    // shown twice, and a view of its own is not given another source.
    const auto same =
        std::find_if(views.begin(), views.end(), [&](CView* v) { return v->m_SourcePath.Value() == source; });
    auto* named = dynamic_cast<CView*>(SetupFile::ChildNamed(graph, name));
    if (same != views.end())
      m_ViewTargets[name] = *same;
    else if (named != nullptr && !named->m_SourcePath.Value().isEmpty())
      m_ViewTargets[name] = nullptr;
  }
  graph->ExpectSources(sources);
}

ISBag* SetupManager::FindOrCreateChild(const QString& name, ISBag* parent) {
  if (parent == nullptr)
    return nullptr;
  if (parent == m_ViewsOf) {
    const auto target = m_ViewTargets.find(name);
    if (target != m_ViewTargets.end() && target->second != nullptr)
      return target->second;
    if (target != m_ViewTargets.end()) {
      const QString free = m_ViewsOf->FreeViewName(m_ViewsOf->NumObjects() + 1);
      m_ViewsOf->OnAddView(QString(), free, QString());
      return SetupFile::ChildNamed(m_ViewsOf, free);
    }
  }
  if (ISBag* child = SetupFile::ChildNamed(parent, name))
    return child;
  // An empty name would make a node of the next free name, which the
  // lookup below never finds.
  if (name.isEmpty())
    return nullptr;
  if (name.contains(QLatin1String("Graph"))) {
    // Graph windows live in the MDI manager only.
    auto* mdi = dynamic_cast<CMDIMgr*>(parent);
    if (mdi == nullptr)
      return nullptr;
    QString graphName = name;
    mdi->AddGraph(graphName);
  } else if (name.contains(QLatin1String("View"))) {
    auto* graph = dynamic_cast<CGraph*>(parent);
    if (graph == nullptr)
      return nullptr;
    graph->OnAddView(QString(), name, QString());
  } else {
    // A node is made only by its own manager: one named inside a node's
    // object would land beside that node and never be found here.
    const QString path = parent->Path();
    if (path.contains(QLatin1String("Math"))) {
      if (auto* math = dynamic_cast<CMathManager*>(parent))
        math->AddMath(name);
    } else if (path.contains(QLatin1String("Measure"))) {
      if (auto* measure = dynamic_cast<CMeasureManager*>(parent))
        measure->AddMeasure(name);
    } else if (path.contains(QLatin1String("Memory"))) {
      if (auto* memory = dynamic_cast<CMemoryManager*>(parent))
        memory->AddMemory(name);
    } else if (path.contains(QLatin1String("Exporter"))) {
      if (auto* exporter = dynamic_cast<CExportManager*>(parent))
        exporter->AddExporter(name);
    }
  }
  return SetupFile::ChildNamed(parent, name);
}

void SetupManager::OpenSetupDialog() {
  const QString start = DialogStartFolder();
  const QString file = QFileDialog::getOpenFileName(this, tr("Open Json File"), start, tr("Json (*.json)"));
  if (!file.isEmpty() && LoadSetup(RootBag(), SetupFile::kDeviceSetup, file))
    emit sigSetupLoaded();
}

void SetupManager::SaveSetupAsDialog() {
  const QString start = DialogStartFolder();
  const QString file = QFileDialog::getSaveFileName(this, tr("Save Json File"), start, tr("Json (*.json)"));
  if (!file.isEmpty())
    SaveSetup(RootBag(), SetupFile::kDeviceSetup, file);
}
