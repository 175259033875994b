/*
 * Writes the updates of one followed result to disk in the chosen file format. A change of
 * "Source", a call of SetSource or a bag coming back picks the result through Follow, which also
 * enters this exporter's update period there. OnResultUpdated then passes the enable switches and
 * the skip count, makes the folder and hands the result to the bag of the format. The file
 * counters go along by pointer, so those bags can advance them. m_FollowedLifetime is asked before
 * Follow or a removal dereferences m_Followed.
 */
#include "CExporter.h"

#include "CExportManager.h"
#include "CResult.h"
#include "CShortResult.h"
#include "FileNames.h"
#include "acquisition/CChannel.h"
#include "acquisition/CDigitizer.h"
#include "shell/CMainApplication.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <QDir>

namespace {
const std::vector<QString> kBoolItems{QStringLiteral("False"), QStringLiteral("True")};
// Follows the item order of "File type": the switch in OnResultUpdated compares the property's
// value with these, so both lists must change together.
enum FileType { Ascii, Binary, Hdf5, Trc };
} // namespace

CExporter::CExporter(const QString& name, CExportManager* manager) : SBag(name), m_Manager(manager) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Enable, QStringLiteral("Enable"), true, kBoolItems, 0x11);
  InitializeProperty(m_Source, QStringLiteral("Source"), QStringLiteral("Acquisition.Digitizer1.C1"), 0x80);
  InitializeProperty(m_SkipFactor, QStringLiteral("Data skip factor"), 0, 0, 2147483647, 1, QStringLiteral("Record"),
                     0x1);
  InitializeProperty(m_DirPath, QStringLiteral("Dir path"), WaveformFolder(), 0x1);
  InitializeProperty(m_FileName, QStringLiteral("File name"), QStringLiteral("C1"), 0x1);
  InitializeProperty(m_FileType, QStringLiteral("File type"), Ascii,
                     {QStringLiteral("ASCII"), QStringLiteral("Binary"), QStringLiteral("HDF5"), QStringLiteral("TRC")},
                     0x1);
  InitializeProperty(m_IncludeHeader, QStringLiteral("Include header"), true, kBoolItems, 0x1);
  InitializeProperty(m_FilePerRecord, QStringLiteral("File per record"), true, kBoolItems, 0x1);
  InitializeProperty(m_MaxFileSize, QStringLiteral("Max file size"), 1000000000L, 1024L, 9223372036854775807L, 1L,
                     QStringLiteral("Byte"), 0x5);
  InitializeProperty(m_ResetCounter, QStringLiteral("Reset counter"), 0x100);
  if (CMainApplication* app = m_Manager != nullptr ? m_Manager->Application() : nullptr)
    connect(this, &CExporter::SigReloadTable, app, &CMainApplication::SigReloadTable);
}

// Withdraws the update period, or the result would keep an entry for an exporter that is gone.
CExporter::~CExporter() { Follow(nullptr); }

int CExporter::OnPropertyNotify(ISProperty& property, int reasons) {
  if (reasons & 0x80)
    return 0;
  if (&property == &m_Source)
    FollowSource();
  else if (&property == &m_ResetCounter && (reasons & 0x400))
    m_PerFile = 1;
  else if (&property == &m_FilePerRecord)
    ApplyFilePerRecord();
  return 0;
}

void CExporter::Follow(CResult* result) {
  // An expired lifetime means that the old result is freed and its period map with it, so only the
  // pointer is replaced.
  if (m_Followed != nullptr && !m_FollowedLifetime.expired())
    m_Followed->RemoveUpdatePeriod(ConsumerKey());
  m_Followed = result;
  m_FollowedLifetime = result != nullptr ? result->Lifetime() : std::weak_ptr<const void>();
  if (result != nullptr)
    result->SetUpdatePeriod(ConsumerKey(), 0.0);
}

void CExporter::SetOwnText(SPropertyStr& property, const QString& text, bool alsoDefault) {
  // Held so that the exporter's own write to "Source" does not come back through OnPropertyNotify
  // and start FollowSource again.
  NotifyHold mute(property, this);
  if (alsoDefault)
    property.SetDefaultValue(text);
  property.SetValue(text);
}

// The source is accepted when its path leads to an active channel directly below a digitizer whose
// mode is "Streaming"; that channel's first result is then followed. Otherwise "Source" goes back
// to its default and the default's ".Result" child is followed without those checks; an empty
// default leaves nothing followed.
void CExporter::FollowSource() {
  Follow(nullptr);
  ISBag* root = Root();
  const QString path = m_Source.ValueStr(false);
  ISBag* bag = root != nullptr && !path.isEmpty() ? root->GetObject(path) : nullptr;
  auto* channel = dynamic_cast<CChannel*>(bag);
  auto* digitizer = channel != nullptr ? dynamic_cast<CDigitizer*>(channel->Parent()) : nullptr;
  if (digitizer != nullptr && channel->IsActive() &&
      digitizer->m_OperatingMode.ValueStr(false) == QLatin1String("Streaming")) {
    // After SetSource(nullptr) the default is empty, so the first accepted path becomes the one
    // that later refusals fall back to.
    if (m_Source.DefaultValueStr(false).isEmpty()) {
      NotifyHold mute(m_Source, this);
      m_Source.SetDefaultValue(path);
    }
    Follow(channel->Result(0));
    if (m_FileName.ValueStr(false) != channel->Name())
      m_FileName.SetValue(channel->Name());
    return;
  }
  SetOwnText(m_Source, m_Source.DefaultValueStr(false), false);
  const QString fallback = m_Source.ValueStr(false);
  Follow(root != nullptr && !fallback.isEmpty()
             ? dynamic_cast<CResult*>(root->GetObject(fallback + QStringLiteral(".Result")))
             : nullptr);
}

void CExporter::SetSource(ISBag* source) {
  Follow(nullptr);
  if (source == nullptr) {
    SetOwnText(m_Source, QString(), true);
    SetOwnText(m_FileName, QString(), true);
    return;
  }
  SetOwnText(m_Source, source->Path(), true);
  SetOwnText(m_FileName, source->Name(), true);
  Follow(dynamic_cast<CResult*>(source->GetObject(QStringLiteral("Result"))));
}

void CExporter::ApplyFilePerRecord() {
  const bool perRecord = m_FilePerRecord.Value();
  m_MaxFileSize.SetFlag(PropertyFlag::kHidden, perRecord);
  m_MaxFileSize.SetFlag(PropertyFlag::kSaved, !perRecord);
  m_ResetCounter.SetFlag(PropertyFlag::kHidden, !perRecord);
  emit SigReloadTable(&m_FilePerRecord);
}

// m_PerFile is left alone, so the numbering of per-record files goes on until "Reset counter" sets
// it back to 1.
void CExporter::ResetRunCounters() {
  m_Skipped = 0;
  m_StreamFile = 1;
}

int CExporter::MakeExportDirectory(QString& folder) {
  const QString dir = m_DirPath.ValueStr(false);
  const QString run = m_Manager != nullptr ? m_Manager->RunFolderName() : QString();
  folder = dir + QLatin1Char('/') + run;
  // With a run name the manager makes the folder and its answer replaces the path; without one,
  // the folder is "Dir path" plus a slash. On failure the caller's folder keeps the path that was
  // tried, which the log shows.
  const QString made = !run.isEmpty() ? m_Manager->RunFolder(dir) : QDir().mkpath(folder) ? folder : QString();
  if (made.isEmpty()) {
    LogEvent(LOG_ERROR, QStringLiteral("Exporter"), Name(), QStringLiteral("Fail to create directory ") + folder);
    return 0;
  }
  folder = made;
  return 1;
}

void CExporter::OnResultUpdated(ISBag* pBag) {
  if (pBag == nullptr || pBag != m_Followed || m_Manager == nullptr || !m_Manager->m_Enable.Value() ||
      !m_Enable.Value())
    return;
  CHarkviewScopedEvent trace(m_TraceEvents, L"CExporter::OnResultUpdated", this, 0);
  // Counted up to the factor, not to equality: a factor lowered below the
  // count still writes.
  if (m_Skipped < m_SkipFactor.Value()) {
    ++m_Skipped;
    return;
  }
  // Cleared before the folder is made, so a failed write also waits out the factor before the next
  // try.
  m_Skipped = 0;
  QString folder;
  if (!MakeExportDirectory(folder))
    return;
  const QString base = folder + QLatin1Char('/') + PathComponent(m_FileName.ValueStr(false), Name());
  auto* result = dynamic_cast<CShortResult*>(m_Followed);
  const bool perRecord = m_FilePerRecord.Value();
  const int64_t maxSize = m_MaxFileSize.Value();
  int failed = 1;
  switch (m_FileType.Value()) {
  case Ascii:
    failed = m_Ascii.SaveStream(base, result, perRecord, &m_PerFile, &m_StreamFile, maxSize);
    break;
  case Binary:
    failed = m_Binary.SaveStream(base, result, perRecord, &m_PerFile, &m_StreamFile, maxSize);
    break;
  // These two write whole files only: one per written update.
  case Hdf5:
    failed = m_Hdf5.SaveStream(base, result, true, &m_PerFile, &m_StreamFile, maxSize);
    break;
  default:
    failed = m_Trc.SaveStream(base, result, true, &m_PerFile, &m_StreamFile, maxSize);
    break;
  }
  if (failed != 0)
    LogEvent(LOG_ERROR, QStringLiteral("Exporter"), Name(), QStringLiteral("Saving Data Failed"));
}

bool CExporter::AtOrAboveSource(ISBag* bag) {
  const QString source = m_Source.ValueStr(false);
  const QString path = bag->Path();
  // The added dot makes this a match of whole names: for the source "Acquisition.Digitizer10.C1"
  // the path "Acquisition.Digitizer1" fails, while "Acquisition.Digitizer10" passes.
  return !path.isEmpty() && !source.isEmpty() && (source == path || source.startsWith(path + QLatin1Char('.')));
}

void CExporter::OnBagBeforeRemove(ISBag* pBag) {
  if (pBag == nullptr || m_Followed == nullptr)
    return;
  if (m_FollowedLifetime.expired()) {
    m_Followed = nullptr;
    return;
  }
  // Removing a channel or digitizer takes its result along, so the ancestors are compared too.
  // Follow runs while the result still lives and can withdraw its period.
  for (ISBag* b = m_Followed; b != nullptr; b = b->Parent())
    if (b == pBag) {
      Follow(nullptr);
      return;
    }
}

void CExporter::OnBagAdded(ISBag* pBag) {
  if (pBag == nullptr || (m_Followed != nullptr && !m_FollowedLifetime.expired()) || !AtOrAboveSource(pBag))
    return;
  FollowSource();
}
