/*
 * Saves the results of the selected bag to files, loads waveform files into memories and copies
 * results into new memories. The save buttons and OnAutoSaveData meet in SaveSelection, which
 * picks the sources by the type of the selected bag; each source then goes through SaveResult,
 * which calls the writers. The save root outlives a run, while the auto-save folder, the file
 * counter, the stop flag and the set of unsaved sources are cleared by OnStopAcquisition. In the
 * other direction, OnOpenWfmFile asks for a memory per file and OnReadFile fills a memory through
 * the reader that fits the path.
 */
#include "CDataMgr.h"

#include "CAsciiData.h"
#include "CBinaryData.h"
#include "CDblResult.h"
#include "CHDF5Data.h"
#include "CMemoryManager.h"
#include "CShortResult.h"
#include "CTrcData.h"
#include "FileNames.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include "acquisition/CAcquisition.h"
#include "acquisition/CChannel.h"
#include "acquisition/CDDC.h"
#include "acquisition/CDigitizer.h"
#include "graphs/CGraph.h"
#include "math/CMath.h"
#include "math/CMathManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QTreeView>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// A box opens over the program's window, not over this hidden manager at
// the screen's corner.
QWidget* DialogParent(QWidget* own) {
  if (QWidget* active = QApplication::activeWindow())
    return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->inherits("QMainWindow"))
      return top;
  return own;
}

// Waveform files by the texts their paths contain, in the order tested;
// the index names the reader.
struct WaveformReader {
  // Compared case-sensitively, so .csv and .CSV are found but .Csv is not.
  const char* lower;
  const char* upper;
};
// The switch in OnReadFile relies on this order. The first match wins: a.csv.bin goes to the ASCII
// reader.
constexpr WaveformReader kReaders[] = {{".csv", ".CSV"}, {".bin", ".BIN"}, {".h5", ".H5"}, {".trc", ".TRC"}};

// "File type" items with the extension each appends; the index names the
// writer, and the last one takes every other text.
struct SaveType {
  const char* name;
  const char* extension;
};
// The switch in SaveResult relies on this order. The "File type" items are made from these names,
// so the text compared there cannot drift from the list.
constexpr SaveType kSaveTypes[] = {{"ASCII", ".csv"}, {"Binary", ".bin"}, {"HDF5", ".h5"}, {"TRC", ".trc"}};
constexpr int kSaveTypeCount = int(sizeof kSaveTypes / sizeof kSaveTypes[0]);

const QString kSource = QStringLiteral("DataMgr");

// In these modes a run keeps one auto-save folder and, unless it overwrites, tells its passes
// apart by number.
bool Continuous(int trigMode) { return trigMode == TrigStart || trigMode == TrigAuto; }

// Every file below a folder, in name order; directory links are neither
// followed nor listed, so a link back to an ancestor cannot loop.
QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QStringList pending{folder};
  while (!pending.isEmpty()) {
    const QDir dir(pending.takeFirst());
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::DirsLast);
    QStringList below;
    for (const QFileInfo& entry : entries) {
      if (entry.isDir()) {
        if (!entry.isSymLink())
          below << entry.filePath();
      } else {
        files << entry.filePath();
      }
    }
    // Subfolders go in front of what still waits, so a folder's whole subtree comes before its
    // next sibling: with a and b waiting and a/x found in a, a/x is next.
    pending = below + pending;
  }
  return files;
}

void AddEntry(const QString& entry, QStringList& paths) {
  if (QFileInfo(entry).isDir())
    paths << FilesBelow(entry);
  else
    paths << entry;
}

QString LabelOf(ISBag& bag) {
  const QString label = bag.GetString(QStringLiteral("Name"));
  return PathComponent(label, bag.Name());
}

} // namespace

CDataMgr::CDataMgr() : SBag(QStringLiteral("DataMgr")) {
  SetFlag(BagFlag::kView, true);
  // Streaming has no TRC, and its items stand in another order than kSaveTypes, so the two indexes
  // cannot be exchanged.
  InitializeProperty(m_StreamingFileWrite, QStringLiteral("Streaming file write"), 0,
                     {QStringLiteral("Binary"), QStringLiteral("ASCII"), QStringLiteral("HDF5")}, 0x1);
  InitializeProperty(m_StreamingFileSize, QStringLiteral("Streaming file size"), 1000000000L, 1024L, LONG_MAX, 1L,
                     QStringLiteral("Byte"), 0x1);
  InitializeProperty(m_IncludeHeader, QStringLiteral("Include header"), true,
                     {QStringLiteral("False"), QStringLiteral("True")}, 0x1);
  std::vector<QString> types;
  for (const SaveType& type : kSaveTypes)
    types.push_back(QString::fromLatin1(type.name));
  InitializeProperty(m_FileType, QStringLiteral("File type"), 0, types, 0x1);
  InitializeProperty(m_AutoSave, QStringLiteral("Auto save"), false, {QStringLiteral("False"), QStringLiteral("True")},
                     0x1);
  InitializeProperty(m_Overwrite, QStringLiteral("Overwrite"), false, {QStringLiteral("False"), QStringLiteral("True")},
                     0x1);
  InitializeProperty(m_ResetCounter, QStringLiteral("Reset counter"), 0x100);
  InitializeProperty(m_Open, QStringLiteral("Open"), 0x100);
  InitializeProperty(m_Save, QStringLiteral("Save"), 0x100);
  InitializeProperty(m_SaveAs, QStringLiteral("Save as"), 0x100);

  m_Ascii = new CAsciiData;
  m_Binary = new CBinaryData;
  m_Hdf5 = new CHDF5Data;
  m_Trc = new CTrcData;
  for (ISObject* format : std::initializer_list<ISObject*>{m_Ascii, m_Binary, m_Hdf5, m_Trc})
    InsertObject(format, -1);
}

CDataMgr::~CDataMgr() {
  // Each format leaves the tree before it is deleted, so the tree does not hold a pointer to a
  // destroyed bag.
  RemoveObject(m_Ascii);
  RemoveObject(m_Binary);
  RemoveObject(m_Hdf5);
  RemoveObject(m_Trc);
  delete m_Ascii;
  delete m_Binary;
  delete m_Hdf5;
  delete m_Trc;
}

int CDataMgr::OnPropertyNotify(ISProperty& property, int reasons) {
  // Only the four buttons act, each recognised by its address; notices without 0x400 or with 0x80
  // are passed over.
  if ((reasons & 0x80) || !(reasons & 0x400))
    return 0;
  if (&property == &m_ResetCounter)
    ResetSaveCounter();
  else if (&property == &m_Open)
    OnOpenWfmFile(QString());
  else if (&property == &m_Save)
    SaveFiles();
  else if (&property == &m_SaveAs)
    SaveFilesAs();
  return 0;
}

bool CDataMgr::IsWaveformFile(const QString& path) {
  // Uses the same table as OnReadFile, so a path accepted here has a reader there.
  return std::any_of(std::begin(kReaders), std::end(kReaders), [&path](const WaveformReader& r) {
    return path.contains(QLatin1String(r.lower)) || path.contains(QLatin1String(r.upper));
  });
}

int CDataMgr::MakeSaveDirectory(const QString& folder) {
  // Returns 1 for success, unlike SaveResult and the writers, which return 0. mkpath makes missing
  // parents too.
  if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
    return 1;
  LogEvent(LOG_ERROR, kSource, QStringLiteral("Save Data"), QStringLiteral("Fail to create directory ") + folder);
  // Outside an auto-save pass a failure is only logged; within one it ends saving for the run.
  if (m_AutoSaving)
    StopAutoSave(QStringLiteral("no folder ") + folder);
  return 0;
}

void CDataMgr::StopAutoSave(const QString& reason) {
  // Only the first reason is logged, since the flag then turns away later calls until
  // OnStopAcquisition clears it.
  if (m_AutoSaveStopped)
    return;
  m_AutoSaveStopped = true;
  LogEvent(LOG_ERROR, kSource, QStringLiteral("Auto Save Data"),
           QStringLiteral("Saving stopped for the rest of this run: ") + reason);
}

void CDataMgr::OnStopAcquisition() {
  // The empty folder makes the next run create its own, the count starts again, and sources
  // already warned about are named again if they still have nothing. m_SaveRootFolder is left as
  // it is.
  m_AutoSaveFolder.clear();
  m_SaveCounter = 0;
  m_AutoSaveStopped = false;
  m_Unsaved.clear();
}

int CDataMgr::OnReadFile(QString file, CMemory* pMemory) {
  if (pMemory == nullptr)
    return 1;
  int result = 1;
  QString reason;
  for (int i = 0; i < int(std::size(kReaders)); ++i) {
    if (!file.contains(QLatin1String(kReaders[i].lower)) && !file.contains(QLatin1String(kReaders[i].upper)))
      continue;
    switch (i) {
    case 0:
      result = m_Ascii->ReadData(file, pMemory);
      break;
    case 1:
      result = m_Binary->ReadData(file, pMemory);
      // Only the binary and TRC readers are asked why they failed; with the others the status is
      // the bare text.
      reason = m_Binary->FailReason();
      break;
    case 2:
      result = m_Hdf5->ReadData(file, pMemory);
      break;
    default:
      result = m_Trc->ReadData(file, pMemory);
      reason = m_Trc->FailReason();
      break;
    }
    break;
  }
  QString status = QStringLiteral("Sucessfully loaded");
  if (result != 0)
    status = reason.isEmpty() ? QStringLiteral("Failed to load") : QStringLiteral("Failed to load: ") + reason;
  pMemory->m_Status.SetValue(status);
  // The box is for files picked in the dialog, which sets this flag. The first read spends it,
  // good or bad, so one dialog brings no more than one box; the status above is set for every
  // file.
  if (result != 0 && m_ShowFailures)
    QMessageBox::information(DialogParent(this), QStringLiteral("ondrel"),
                             QStringLiteral("Failed to load file : ") + file, QMessageBox::Ok);
  // Announced after a failure too: the memory then carries the failure text.
  if (ISBag* root = Root())
    if (auto* memories = dynamic_cast<CMemoryManager*>(root->GetObject(QStringLiteral("Memory"))))
      memories->AnnounceMemory(pMemory);
  m_ShowFailures = 0;
  return result;
}

void CDataMgr::OnOpenWfmFile(QString strFileName) {
  QStringList paths;
  if (!strFileName.isEmpty()) {
    // A name handed in may be a folder, which stands for all files below it.
    AddEntry(strFileName, paths);
  } else {
    QFileDialog dialog(this, QString(), QString(), QString());
    dialog.setDirectory(DialogStartFolder());
    // A native dialog has no Qt list or tree inside. The two findChild calls below need Qt's own
    // dialog, or several entries could not be picked.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    if (auto* list = dialog.findChild<QListView*>(QStringLiteral("listView")))
      list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (auto* tree = dialog.findChild<QTreeView*>())
      tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
      return;
    QStringList entries = dialog.selectedFiles();
    if (entries.isEmpty())
      return;
    // The dialog puts the folder it shows first when several are picked.
    if (entries.size() > 1)
      entries.removeFirst();
    for (const QString& entry : entries)
      AddEntry(entry, paths);
    m_ShowFailures = 1;
  }
  ISBag* root = Root();
  auto* memories = root ? dynamic_cast<CMemoryManager*>(root->GetObject(QStringLiteral("Memory"))) : nullptr;
  if (memories == nullptr)
    return;
  for (const QString& path : paths) {
    if (IsWaveformFile(path)) {
      if (memories->AddMemoryForFile(path) == nullptr)
        LogEvent(LOG_ERROR, kSource, QStringLiteral("Read Data"), QStringLiteral("Error Create Memory :") + path);
    } else if (!QFileInfo(path).isDir()) {
      LogEvent(LOG_ERROR, kSource, QStringLiteral("invalid file "), QStringLiteral("invalid file:") + path);
    }
  }
}

QString CDataMgr::AskSaveFolder() {
  QString answer =
      QFileDialog::getExistingDirectory(this, tr("Save File"), DialogStartFolder(), QFileDialog::ShowDirsOnly);
  // Callers append a slash and a name, so "/data/" becomes "/data"; a lone "/" is kept, since an
  // empty answer means a cancelled dialog.
  while (answer.size() > 1 && answer.endsWith(QLatin1Char('/')))
    answer.chop(1);
  return answer;
}

// Returns the text for the log if the selection cannot be saved, else an empty string. It has to
// agree with SaveSelection about which math nodes are saved; otherwise a save would be announced
// that writes nothing, or refused though it could write.
QString CDataMgr::UnsavableSelection() {
  ISBag* root = Root();
  const QString selected = root ? root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag")) : QString();
  ISBag* bag = selected.isEmpty() ? nullptr : root->GetObject(selected);
  auto average = [](ISBag* node) {
    return dynamic_cast<CMath*>(node) && node->GetString(QStringLiteral("Operator")) == QLatin1String("Average");
  };
  if (auto* node = dynamic_cast<CMath*>(bag)) {
    if (!average(node))
      return selected + QStringLiteral(" (") + node->GetString(QStringLiteral("Operator")) +
             QStringLiteral(") is not saved to files");
  } else if (auto* math = dynamic_cast<CMathManager*>(bag)) {
    // One Average node is enough, as SaveMathNodes skips the others; a manager without nodes is
    // refused.
    for (int i = 0; i < math->NumObjects(); ++i)
      if (average(math->GetObject(i)))
        return QString();
    return selected + QStringLiteral(" holds no Average node, the only math saved to files");
  }
  return QString();
}

// A selection a file cannot hold gets no dialog and no empty folder, and no
// line that reads as if something was saved.
bool CDataMgr::SaidNothingToSave(const QString& title) {
  const QString unsavable = UnsavableSelection();
  if (unsavable.isEmpty())
    return false;
  LogEvent(LOG_WARNING, kSource, title, unsavable + QStringLiteral(": nothing was saved"));
  return true;
}

void CDataMgr::SaveBelow(const QString& title) {
  const QString stamp = TimeStampName();
  const QString folder = MakeUniqueFolder(m_SaveRootFolder, stamp);
  if (folder.isEmpty()) {
    LogEvent(LOG_ERROR, kSource, QStringLiteral("Save Data"),
             QStringLiteral("Fail to create directory ") + m_SaveRootFolder + QLatin1Char('/') + stamp);
    return;
  }
  LogEvent(LOG_INFORMATION, kSource, title, folder);
  // TrigStop is not a continuous mode, so a manual save uses plain names even with auto save on.
  SaveSelection(folder, TrigStop);
}

void CDataMgr::SaveFiles() {
  if (SaidNothingToSave(QStringLiteral("Save Data")))
    return;
  // A cancelled dialog saves nothing and leaves the root unset.
  if (m_SaveRootFolder.isEmpty()) {
    const QString answer = AskSaveFolder();
    if (answer.isEmpty())
      return;
    // Kept for later: the next Save does not ask again, and new auto-save folders go below the
    // same root.
    m_SaveRootFolder = answer;
  }
  SaveBelow(QStringLiteral("Save Data"));
}

void CDataMgr::SaveFilesAs() {
  if (SaidNothingToSave(QStringLiteral("SaveAs Data")))
    return;
  const QString answer = AskSaveFolder();
  if (answer.isEmpty())
    return;
  m_SaveRootFolder = answer;
  SaveBelow(QStringLiteral("SaveAs Data"));
}

void CDataMgr::OnAutoSaveData(int trigMode) {
  // A full disk or a read-only folder fails every record alike.
  if (!m_AutoSave.Value() || m_AutoSaveStopped)
    return;
  // A continuous run keeps the folder its first pass made. Otherwise the modes from TrigSingle to
  // TrigAuto get a new folder, so plain file names from separate passes do not meet. A mode
  // outside that range keeps what is there, even an empty name, which SaveSelection then ignores.
  const bool keepFolder =
      (Continuous(trigMode) && !m_AutoSaveFolder.isEmpty()) || trigMode < TrigSingle || trigMode > TrigAuto;
  if (!keepFolder) {
    // Nothing a file can hold: no empty folder for each run, said once a run.
    if (const QString unsavable = UnsavableSelection(); !unsavable.isEmpty()) {
      // m_Unsaved holds these texts next to the sources that SaveResult adds; both serve to warn
      // once per run.
      if (!m_Unsaved.contains(unsavable))
        LogEvent(LOG_WARNING, kSource, QStringLiteral("Auto Save Data"),
                 unsavable + QStringLiteral(": nothing was saved"));
      m_Unsaved.insert(unsavable);
      return;
    }
    // Auto-save opens no dialog but takes the default folder, which then also serves later calls
    // of SaveFiles.
    if (m_SaveRootFolder.isEmpty())
      m_SaveRootFolder = WaveformFolder();
    const QString stamp = TimeStampName();
    m_AutoSaveFolder = MakeUniqueFolder(m_SaveRootFolder, stamp);
    if (m_AutoSaveFolder.isEmpty()) {
      LogEvent(LOG_ERROR, kSource, QStringLiteral("Save Data"),
               QStringLiteral("Fail to create directory ") + m_SaveRootFolder + QLatin1Char('/') + stamp);
      StopAutoSave(QStringLiteral("no folder ") + m_SaveRootFolder + QLatin1Char('/') + stamp);
      return;
    } else
      LogEvent(LOG_INFORMATION, kSource, QStringLiteral("Auto Save Data"), m_AutoSaveFolder);
  }
  // While this is set, a failed folder or file ends saving for the run, and a source without
  // samples is warned about once. It is cleared here because SaveSelection has several early
  // returns.
  m_AutoSaving = true;
  SaveSelection(m_AutoSaveFolder, trigMode);
  m_AutoSaving = false;
}

void CDataMgr::SaveSelection(const QString& folder, int trigMode) {
  // No folder (a stop before any run, a root that refused it): an empty
  // folder would put the files below "/".
  if (folder.isEmpty())
    return;
  // This is the setting and not the caller: a manual save with auto save on also skips disabled
  // digitizers.
  const bool autoSave = m_AutoSave.Value();
  bool overwrite = false;
  if (autoSave) {
    overwrite = m_Overwrite.Value();
    // Raised once per pass before any file is named, so all files of a numbered pass share a
    // number and the first such pass ends in _1.
    ++m_SaveCounter;
  }
  ISBag* root = Root();
  if (root == nullptr)
    return;
  const QString selected = root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag"));
  ISBag* bag = selected.isEmpty() ? nullptr : root->GetObject(selected);
  // The type of the bag decides what is saved. A bag of no listed type, or no selection at all,
  // falls to the last branch: the digitizers and the Average nodes.
  if (auto* channel = dynamic_cast<CChannel*>(bag)) {
    ISBag* digitizer = channel->Parent();
    const QString place = folder + QLatin1Char('/') +
                          PathComponent(digitizer ? digitizer->Name() : QString(), QStringLiteral("Digitizer"));
    SaveChannel(channel, autoSave, overwrite, place, trigMode);
  } else if (auto* digitizer = dynamic_cast<CDigitizer*>(bag)) {
    if (autoSave && !digitizer->GetBool(QStringLiteral("Enable")))
      return;
    const QString place = folder + QLatin1Char('/') + PathComponent(digitizer->Name(), QStringLiteral("Digitizer"));
    SaveDigitizer(digitizer, autoSave, overwrite, place, trigMode);
  } else if (auto* acquisition = dynamic_cast<CAcquisition*>(bag)) {
    SaveDigitizers(acquisition, folder, autoSave, overwrite, trigMode);
  } else if (auto* math = dynamic_cast<CMathManager*>(bag)) {
    SaveMathNodes(math, folder, autoSave, overwrite, trigMode);
  } else if (auto* node = dynamic_cast<CMath*>(bag)) {
    if (node->GetString(QStringLiteral("Operator")) == QLatin1String("Average") && MakeSaveDirectory(folder))
      SaveMathNode(node, autoSave, overwrite, folder, trigMode);
  } else {
    SaveDigitizers(dynamic_cast<CAcquisition*>(root->GetObject(QStringLiteral("Acquisition"))), folder, autoSave,
                   overwrite, trigMode);
    if (auto* all = dynamic_cast<CMathManager*>(root->GetObject(QStringLiteral("Math"))))
      SaveMathNodes(all, folder, autoSave, overwrite, trigMode);
  }
}

void CDataMgr::SaveDigitizers(CAcquisition* acquisition, const QString& folder, bool autoSave, bool overwrite,
                              int trigMode) {
  if (acquisition == nullptr)
    return;
  for (int i = 0; i < acquisition->NumObjects(); ++i) {
    auto* digitizer = dynamic_cast<CDigitizer*>(acquisition->GetObject(i));
    // A disabled digitizer is left out only while auto save is on; otherwise its channels are
    // still gone through.
    if (digitizer == nullptr || (autoSave && !digitizer->IsEnabled()))
      continue;
    const QString place = folder + QLatin1Char('/') + PathComponent(digitizer->Name(), QStringLiteral("Digitizer"));
    SaveDigitizer(digitizer, autoSave, overwrite, place, trigMode);
  }
}

// A board with down-converters delivers its records in their I and Q
// results; its channel results are never filled, so those are what it saves.
void CDataMgr::SaveDigitizer(CDigitizer* digitizer, bool autoSave, bool overwrite, const QString& place, int trigMode) {
  if (!digitizer->m_vecDDC.empty()) {
    for (CDDC* ddc : digitizer->m_vecDDC)
      SaveDownConverter(ddc, autoSave, overwrite, place, trigMode);
    return;
  }
  for (int c = 0; c < digitizer->NumObjects(); ++c)
    if (auto* channel = dynamic_cast<CChannel*>(digitizer->GetObject(c)))
      SaveChannel(channel, autoSave, overwrite, place, trigMode);
}

void CDataMgr::SaveMathNodes(CMathManager* math, const QString& folder, bool autoSave, bool overwrite, int trigMode) {
  if (math == nullptr)
    return;
  MakeSaveDirectory(folder);
  for (int i = 0; i < math->NumObjects(); ++i) {
    auto* node = dynamic_cast<CMath*>(math->GetObject(i));
    if (node != nullptr && node->GetString(QStringLiteral("Operator")) == QLatin1String("Average"))
      SaveMathNode(node, autoSave, overwrite, folder, trigMode);
  }
}

// Finds the view for text, a source's dotted name, in the focused graph window. Null is an
// ordinary answer, as when the focus is not on a graph, and goes on to the writers as it is.
CView* CDataMgr::FocusedView(const QString& text) {
  ISBag* root = Root();
  if (root == nullptr)
    return nullptr;
  const QString window = root->GetString(QStringLiteral("GUI.MDI.Focused window"));
  if (!window.contains(QLatin1String("Graph")))
    return nullptr;
  auto* graph = dynamic_cast<CGraph*>(root->GetObject(QStringLiteral("GUI.MDI.") + window));
  return graph ? graph->FindView(text) : nullptr;
}

namespace {
// The file name of a source: its label for plain names, else its object
// name numbered by the run's counter.
QString SaveName(ISBag& source, bool numbered, int counter) {
  if (!numbered)
    return LabelOf(source);
  return PathComponent(source.Name(), QStringLiteral("Result")) + QLatin1Char('_') + QString::number(counter);
}
} // namespace

void CDataMgr::SaveChannel(CChannel* channel, bool autoSave, bool overwrite, const QString& folder, int trigMode) {
  if (channel == nullptr || !channel->IsEnabled())
    return;
  ISBag* parent = channel->Parent();
  CView* view = FocusedView((parent ? parent->Name() : QString()) + QLatin1Char('.') + channel->Name());
  // Numbers are needed only where passes share a folder and must not replace one another.
  // Otherwise the name stays the same, and a later pass in the same folder replaces the file
  // through the rename in SaveResult.
  const bool numbered = !overwrite && autoSave && Continuous(trigMode);
  // Back to 0, so that the next numbered pass, for which SaveSelection raises the count first,
  // starts at _1.
  if (!numbered)
    m_SaveCounter = 0;
  QString path = folder + QLatin1Char('/') + SaveName(*channel, numbered, m_SaveCounter);
  SaveResult(path, channel, view);
}

namespace {
// One result of a container, as the writers take it (they write a
// container's first result).
struct SingleResult : IResultContainer {
  // Holds the result without owning it, for the length of one SaveResult call. Without this
  // wrapper the Q result, at index 1, would not reach a writer that takes index 0.
  explicit SingleResult(CResult* result) : m_Result(result) {}
  int NumResult() override { return 1; }
  CResult* Result(int index) override { return index == 0 ? m_Result : nullptr; }
  CResult* m_Result;
};
} // namespace

void CDataMgr::SaveDownConverter(CDDC* ddc, bool autoSave, bool overwrite, const QString& folder, int trigMode) {
  if (ddc == nullptr || !ddc->m_Enable.Value())
    return;
  ISBag* parent = ddc->Parent();
  const bool numbered = !overwrite && autoSave && Continuous(trigMode);
  if (!numbered)
    m_SaveCounter = 0;
  const char* const parts[] = {"I", "Q"};
  for (int r = 0; r < 2; ++r) {
    CResult* result = ddc->Result(r);
    if (result == nullptr)
      continue;
    CView* view = FocusedView((parent ? parent->Name() : QString()) + QLatin1Char('.') + ddc->Name() +
                              QLatin1Char('.') + result->Name());
    // If PathComponent leaves DDC1 as it is, the files are DDC1_I and DDC1_Q, and in pass 4 of a
    // numbered run DDC1_I_4 and DDC1_Q_4.
    QString name = PathComponent(ddc->Name(), QStringLiteral("DDC")) + QLatin1Char('_') + QLatin1String(parts[r]);
    if (numbered)
      name += QLatin1Char('_') + QString::number(m_SaveCounter);
    QString path = folder + QLatin1Char('/') + name;
    SingleResult one(result);
    SaveResult(path, &one, view);
  }
}

// No operator test here: SaveSelection and SaveMathNodes let only Average nodes through.
void CDataMgr::SaveMathNode(CMath* node, bool autoSave, bool overwrite, const QString& folder, int trigMode) {
  if (node == nullptr)
    return;
  ISBag* parent = node->Parent();
  CView* view = FocusedView((parent ? parent->Name() : QString()) + QLatin1Char('.') + node->Name());
  const bool numbered = !overwrite && autoSave && Continuous(trigMode);
  if (!numbered)
    m_SaveCounter = 0;
  QString path = folder + QLatin1Char('/') + SaveName(*node, numbered, m_SaveCounter);
  SaveResult(path, node, view);
}

// Returns 0 when the file is written or there was nothing to write, else 1, and appends the
// extension to the caller's path. The Save methods above do not look at the return value;
// auto-save learns of a failure through StopAutoSave.
int CDataMgr::SaveResult(QString& path, IResultContainer* container, CView* view) {
  // After a failure the remaining sources of the same pass are turned away here, since
  // SaveSelection still calls for them.
  if (container == nullptr || (m_AutoSaving && m_AutoSaveStopped))
    return 1;
  // A result without samples has nothing to save: no file, and the run
  // says so once for it.
  CResult* result = container->NumResult() > 0 ? container->Result(0) : nullptr;
  if (result == nullptr || result->GetInt64(QStringLiteral("Num samples")) <= 0 ||
      result->GetInt64(QStringLiteral("Num records")) <= 0) {
    const QString source = result ? result->Path() : path;
    // In auto-save each source is named once per run, in a manual save every time.
    if (!m_AutoSaving || !m_Unsaved.contains(source))
      LogEvent(LOG_WARNING, kSource, QStringLiteral("Save Data"), source + QStringLiteral(": no samples, not saved"));
    if (m_AutoSaving)
      m_Unsaved.insert(source);
    return 0;
  }
  // A board's folder is made for the first file it holds: one with nothing
  // to save leaves none.
  if (!MakeSaveDirectory(QFileInfo(path).path()))
    return 1;
  const QString type = m_FileType.ValueStr(false);
  int index = kSaveTypeCount - 1;
  for (int i = 0; i < kSaveTypeCount; ++i)
    if (type == QLatin1String(kSaveTypes[i].name))
      index = i;
  path += QLatin1String(kSaveTypes[index].extension);
  // Under its final name a file is whole: a cut-off one (a full disk) is
  // never left there.
  const QString partial = path + QStringLiteral(".part");
  const bool header = m_IncludeHeader.Value();
  int failed = 1;
  switch (index) {
  case 0:
    failed = m_Ascii->SaveData(partial, container);
    break;
  case 1:
    failed = m_Binary->SaveData(partial, container, header, view);
    break;
  case 2:
    // The HDF5 writer gets the final path as well, since partial is not the name the file ends up
    // with.
    failed = m_Hdf5->SaveData(partial, container, header, view, path);
    break;
  default:
    failed = m_Trc->SaveData(partial, container, view);
    break;
  }
  // A writer with nothing to write for a result leaves no file.
  if (failed == 0 && QFileInfo::exists(partial) && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
    LogEvent(LOG_ERROR, kSource, QStringLiteral("Save Data"),
             QStringLiteral("Unable to rename ") + partial + QStringLiteral(" to ") + path + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno)));
    failed = 1;
  }
  if (failed != 0) {
    // Reached after a failed rename too, so the partial file is removed in either case.
    QFile::remove(partial);
    if (m_AutoSaving)
      StopAutoSave(QStringLiteral("could not write ") + path);
  }
  return failed;
}

void CDataMgr::SaveToMemory(QStringList paths) {
  ISBag* root = Root();
  if (root == nullptr)
    return;
  auto* memories = dynamic_cast<CMemoryManager*>(root->GetObject(QStringLiteral("Memory")));
  for (const QString& path : paths) {
    auto* container = dynamic_cast<IResultContainer*>(root->GetObject(path));
    CResult* source = container ? container->Result(0) : nullptr;
    // The first path without a usable result ends the whole call; memories made for earlier paths
    // stay.
    if (source == nullptr || memories == nullptr)
      return;
    // By the kind of result it is: a memory made from a spectrum has no
    // FFT bag, and its values are doubles all the same.
    auto* shortSource = dynamic_cast<CShortResult*>(source);
    auto* dblSource = dynamic_cast<CDblResult*>(source);
    if (shortSource == nullptr && dblSource == nullptr)
      return;
    CMemory* node = memories->AddMemory(QString());
    if (node == nullptr)
      return;
    // 1 asks for a result of doubles and 0 for one of 16-bit codes. The static_casts below rely on
    // this match.
    CResult* copy = node->NewResult(dblSource ? 1 : 0);
    if (copy == nullptr)
      return;
    node->SetFlag(BagFlag::kNotSaved, true);
    {
      // The path stored here names a bag in the tree, not a file. The hold lasts for this block
      // and covers both changes.
      NotifyHold mute(node->m_FilePath, node);
      node->m_FilePath.SetDefaultValue(path);
      node->m_FilePath.SetValue(path);
    }
    {
      // Held over the header and the samples, so a new record cannot come between them.
      CReadLocker read(&source->Lock());
      ResultHeader h;
      h.m_NumSamples = source->GetInt64(QStringLiteral("Num samples"));
      h.m_NumRecords = source->GetInt(QStringLiteral("Num records"));
      h.m_VerAtZero = source->GetDbl(QStringLiteral("Ver at zero"));
      h.m_VerPerCode = source->GetDbl(QStringLiteral("Ver per code"));
      h.m_HorFirstSample = source->GetDbl(QStringLiteral("Hor first sample"));
      h.m_HorPerSample = source->GetDbl(QStringLiteral("Hor per sample"));
      h.m_FrameHorStart = source->GetDbl(QStringLiteral("Frame hor start"));
      h.m_FrameHorStop = source->GetDbl(QStringLiteral("Frame hor stop"));
      h.m_FrameVerStart = source->GetDbl(QStringLiteral("Frame ver start"));
      h.m_FrameVerStop = source->GetDbl(QStringLiteral("Frame ver stop"));
      if (dblSource) {
        ISBag* fft = root->GetObject(path + QStringLiteral(".FFT"));
        const QString unit =
            fft ? fft->GetString(QStringLiteral("Unit")) : source->GetString(QStringLiteral("Vertical unit"));
        // One byte of the field stays free for the closing zero; a longer unit is cut.
        const QByteArray bytes = unit.toLocal8Bit().left(int(sizeof h.m_VerticalUnit) - 1);
        std::memcpy(h.m_VerticalUnit, bytes.constData(), size_t(bytes.size()));
      }
      // The new result's buffers follow its header only as far as they
      // could be allocated: copy what both hold.
      CWriteLocker write(&copy->Lock());
      copy->SetHeader(h);
      if (dblSource) {
        auto* target = static_cast<CDblResult*>(copy);
        const size_t values = std::min(dblSource->Values().size(), target->Values().size());
        std::copy_n(dblSource->Values().begin(), values, target->Values().begin());
        const size_t axis = std::min(dblSource->Axis().size(), target->Axis().size());
        std::copy_n(dblSource->Axis().begin(), axis, target->Axis().begin());
      } else {
        auto* target = static_cast<CShortResult*>(copy);
        const size_t codes = std::min(shortSource->Samples().size(), target->Samples().size());
        std::copy_n(shortSource->Samples().begin(), codes, target->Samples().begin());
      }
    }
    // Both locks are released at the end of the block above, so the announcement comes with the
    // memory filled and unlocked.
    memories->AnnounceMemory(node);
  }
}
