/*
 * Keeps the ordered list of exporters, named E1, E2 and so on, and gives each a source when it is
 * added. Additions and removals are announced by signals, and result updates from the application
 * are relayed to the exporters. For each run it holds one time stamp and the folders made from it,
 * so exporters writing below the same directory share a folder. Starting a run's time stamp and
 * stopping acquisition both discard those folders.
 */
#include "CExportManager.h"

#include "FileNames.h"
#include "acquisition/CAcquisition.h"
#include "acquisition/CChannel.h"
#include "acquisition/CDigitizer.h"
#include "shell/CMainApplication.h"
#include "shell/Flags.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// With an application object of another type the cast gives null, and the manager then works
// without relayed results or setup reloads.
CExportManager::CExportManager(QObject* application)
    : SBag(QStringLiteral("Exporter")), m_App(qobject_cast<CMainApplication*>(application)) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Enable, QStringLiteral("Enable"), true, {QStringLiteral("False"), QStringLiteral("True")}, 0x1);
  InitializeProperty(m_Add, QStringLiteral("Add"), 0x108);
  InitializeProperty(m_RemoveAll, QStringLiteral("Remove all"), 0x108);
  if (m_App != nullptr) {
    connect(m_App, &CMainApplication::SigResultUpdated, this, &CExportManager::SigResultUpdated);
    connect(m_App, &CMainApplication::SigSetupLoaded, this, &CExportManager::OnSetupLoaded);
  }
}

// Exporters still held are announced as they go.
CExportManager::~CExportManager() {
  while (NumObjects() > 0)
    Drop(GetObject(NumObjects() - 1), false);
}

int CExportManager::OnPropertyNotify(ISProperty& property, int reasons) {
  // Notifications without the 0x400 bit are ignored, so other kinds of change to the two action
  // properties neither add nor remove anything.
  if ((reasons & 0x400) == 0)
    return 0;
  if (&property == &m_Add)
    AddExporter(QString());
  else if (&property == &m_RemoveAll)
    RemoveAllExporters();
  return 0;
}

CExporter* CExportManager::AddExporter(QString name) {
  m_AddExporterCalls.push_back(name);
  int number = 1;
  if (name.isEmpty()) {
    number = NextExporterNumber();
  } else {
    // Accepts an optional sign and blanks after the E, so "E 3" gives 3. A name that does not
    // match, or whose digits overflow an int, leaves the number at 1.
    static const QRegularExpression pattern(QStringLiteral("^E\\s*([+-]?\\d+)"));
    bool ok = false;
    const int read = pattern.match(name).captured(1).toInt(&ok);
    if (ok)
      number = read;
  }
  // A number from a setup file may lie anywhere: outside the list it joins
  // at the end.
  const int count = NumObjects();
  // List positions count from zero. With two exporters, E3 gets position 2, while E5 or E-1 gets
  // -1. Testing for at least 1 first also keeps the subtraction from overflowing.
  const int position = number >= 1 && number - 1 <= count ? number - 1 : -1;
  auto* exporter = new CExporter(QStringLiteral("E") + QString::number(number), this);
  if (InsertObject(exporter, position) != 0) {
    // Another exporter already holds the name.
    delete exporter;
    return nullptr;
  }
  // The source is chosen before the announcement, so listeners to the added signal already find it
  // set.
  SetDefaultSource(exporter);
  emit SigBagAdded(exporter);
  LogEvent(LOG_INFORMATION, QStringLiteral("Exporter"), QStringLiteral("Exporter added"), exporter->Name());
  connect(this, &CExportManager::SigResultUpdated, exporter, &CExporter::OnResultUpdated);
  if (m_App != nullptr) {
    connect(m_App, &CMainApplication::SigBagBeforeRemove, exporter, &CExporter::OnBagBeforeRemove);
    connect(m_App, &CMainApplication::SigBagAdded, exporter, &CExporter::OnBagAdded);
  }
  // The source property reports to the hierarchy view only if that view exists; without a root or
  // a view the exporter is still complete.
  if (ISBag* root = Root())
    if (auto* view = dynamic_cast<ISNotifyProperty*>(root->GetObject(QStringLiteral("GUI.Hierarchy"))))
      exporter->m_Source.AttachEventSink(view);
  return exporter;
}

void CExportManager::AddChannelExporters(ISBag* digitizer) {
  m_AddChannelExportersCalls.push_back(digitizer != nullptr ? digitizer->Path() : QString());
  if (digitizer == nullptr)
    return;
  const int channels = digitizer->GetInt(QStringLiteral("Num channel"));
  for (int i = 0; i < channels; ++i) {
    auto* channel = dynamic_cast<CChannel*>(digitizer->GetObject(i));
    if (channel == nullptr || !channel->IsActive())
      continue;
    // Adding first assigns the default source, which is then replaced by this particular channel.
    // A refused addition is skipped and the remaining channels still get their turn.
    if (CExporter* exporter = AddExporter(QString())) {
      exporter->m_Source.SetValue(channel->Path());
      exporter->m_FileName.SetValue(channel->Name());
    }
  }
}

void CExportManager::RemoveExporter(ISBag* exporter) {
  m_RemoveExporterCalls.push_back(exporter != nullptr ? exporter->Path() : QString());
  // Only direct children of this manager are dropped; a null or foreign bag is recorded as a call
  // but otherwise ignored.
  if (exporter != nullptr && exporter->Parent() == this)
    Drop(exporter, true);
}

void CExportManager::RemoveAllExporters() {
  while (NumObjects() > 0)
    RemoveExporter(GetObject(NumObjects() - 1));
}

void CExportManager::Drop(ISBag* bag, bool log) {
  auto* exporter = dynamic_cast<CExporter*>(bag);
  if (exporter == nullptr) {
    // Not one of ours: taken out, left to its owner.
    RemoveObject(bag);
    return;
  }
  // Name and path are copied now because the last signal and the log entry need them after the
  // exporter is deleted, and the path depends on its place in the tree.
  const QString name = exporter->Name();
  const QString path = exporter->Path();
  // Listeners get the pointer while the exporter is still in the list and alive, their last chance
  // to let go of it. The later removed signal carries only the path.
  emit SigBagBeforeRemove(exporter);
  RemoveObject(exporter);
  delete exporter;
  emit SigBagRemoved(path);
  if (log)
    LogEvent(LOG_INFORMATION, QStringLiteral("Exporter"), QStringLiteral("Exporter removed"), name);
}

// Finds the first gap by comparing each number with its place, which relies on the list being in
// ascending order. For E1, E2, E5 the third entry has 5 > 3, so 3 is returned and the new exporter
// goes in before E5. Without a gap the result is one past the count.
int CExportManager::NextExporterNumber() {
  const int count = NumObjects();
  for (int i = 0; i < count; ++i) {
    ISBag* exporter = GetObject(i);
    const int number = exporter != nullptr ? QString(exporter->Name()).remove(QLatin1Char('E')).toInt() : 0;
    if (number > i + 1)
      return i + 1;
  }
  return count + 1;
}

// Takes the first active channel of the first digitizer in Streaming mode that has one. If there
// is none and some digitizer is in another mode, the exporter is disabled and its source cleared.
// If there are no digitizers at all, it is left as it was.
void CExportManager::SetDefaultSource(CExporter* exporter) {
  if (exporter == nullptr)
    return;
  ISBag* root = Root();
  auto* acquisition =
      dynamic_cast<CAcquisition*>(root != nullptr ? root->GetObject(QStringLiteral("Acquisition")) : nullptr);
  bool notStreaming = false;
  const int digitizers = acquisition != nullptr ? acquisition->NumDigitizer() : 0;
  for (int d = 0; d < digitizers; ++d) {
    auto* digitizer = dynamic_cast<CDigitizer*>(acquisition->GetObject(d));
    if (digitizer == nullptr)
      continue;
    if (digitizer->m_OperatingMode.ValueStr(false) != QLatin1String("Streaming")) {
      notStreaming = true;
      continue;
    }
    const int channels = digitizer->GetInt(QStringLiteral("Num channel"));
    for (int c = 0; c < channels; ++c) {
      auto* channel = dynamic_cast<CChannel*>(digitizer->GetObject(c));
      if (channel != nullptr && channel->IsActive()) {
        exporter->SetSource(channel);
        return;
      }
    }
  }
  if (notStreaming) {
    exporter->m_Enable.SetValue(0);
    exporter->SetSource(nullptr);
  }
}

QString CExportManager::RunFolder(const QString& dirPath) {
  // Cleaning the path makes spellings such as "data" and "data/" share one entry, and so one run
  // folder.
  const QString key = QDir::cleanPath(dirPath);
  auto known = m_RunFolders.find(key);
  // The folder is checked on disk each time, so one deleted during the run is made anew instead of
  // being handed out again.
  if (known != m_RunFolders.end() && QFileInfo(known->second).isDir())
    return known->second;
  // A run started within the same second as the last one gets a folder of
  // its own rather than adding to that run's files.
  const QString made = MakeUniqueFolder(dirPath, m_RunFolder);
  // A failure is not remembered, so the next call tries again; the caller gets the empty string.
  if (!made.isEmpty())
    m_RunFolders[key] = made;
  return made;
}

void CExportManager::OnStreamingTimeStamp() {
  m_RunFolder = TimeStampName();
  // Entries of the previous run must go together with its time stamp, or RunFolder would keep
  // returning the old folders.
  m_RunFolders.clear();
}

void CExportManager::OnStopAcquisition() {
  m_RunFolder.clear();
  m_RunFolders.clear();
  for (int i = 0; i < NumObjects(); ++i)
    if (auto* exporter = dynamic_cast<CExporter*>(GetObject(i)))
      exporter->ResetRunCounters();
}

void CExportManager::OnSetupLoaded() {
  ISBag* root = Root();
  if (root == nullptr)
    return;
  for (int i = 0; i < NumObjects(); ++i) {
    auto* exporter = dynamic_cast<CExporter*>(GetObject(i));
    if (exporter == nullptr)
      continue;
    // An exporter keeps its source if the path resolves and the bag is active or has no Active
    // property. An empty path, one that no longer resolves, or an inactive bag makes it choose a
    // default again.
    const QString path = exporter->m_Source.ValueStr(false);
    ISBag* source = path.isEmpty() ? nullptr : root->GetObject(path);
    if (source == nullptr ||
        (source->GetProperty(QStringLiteral("Active")) != nullptr && !source->GetBool(QStringLiteral("Active"))))
      SetDefaultSource(exporter);
  }
}
