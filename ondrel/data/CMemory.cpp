/*
 * Holds a single result as the child "Result" and passes file requests on: a change of "File path"
 * emits SigReadFile with this memory, so that a connected reader can fill it through NewResult.
 */
#include "CMemory.h"

#include "CDblResult.h"
#include "CShortResult.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

CMemory::CMemory(const QString& name) : SBag(name) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_FilePath, QStringLiteral("File path"), QString(), 0x41);
  InitializeProperty(m_Status, QStringLiteral("Status"), QString(), 0x40);
}

CMemory::~CMemory() {
  // The bag lets go of the child before the unique_ptr frees it.
  if (m_Result)
    RemoveObject(m_Result.get());
}

void CMemory::MakeDefault(SPropertyStr& property) {
  NotifyHold mute(property, this);
  property.SetDefaultValue(property.Value());
}

int CMemory::OnPropertyNotify(ISProperty& property, int reasons) {
  if (reasons & 0x80)
    return 0;
  if (&property == &m_FilePath) {
    MakeDefault(m_FilePath);
    emit SigReadFile(m_FilePath.Value(), this);
  } else if (&property == &m_Status) {
    MakeDefault(m_Status);
  }
  return 0;
}

// The new result is built first and an unknown kind returns early, so the current result survives
// a refused call.
CResult* CMemory::NewResult(int kind) {
  std::unique_ptr<CResult> result;
  if (kind == 0)
    result = std::make_unique<CShortResult>();
  else if (kind == 1)
    result = std::make_unique<CDblResult>();
  else
    return nullptr;
  if (m_Result) {
    // A present name is not inserted again: the old result leaves first,
    // and its readers hear of it before it is gone.
    const QString path = m_Result->Path();
    emit SigBagBeforeRemove(m_Result.get());
    RemoveObject(m_Result.get());
    m_Result.reset();
    // Carries the path taken earlier, as the result itself no longer exists.
    emit SigBagRemoved(path);
  }
  m_Result = std::move(result);
  InsertObject(m_Result.get(), -1);
  return m_Result.get();
}
