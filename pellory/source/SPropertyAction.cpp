/*
 * Implements a property that carries no settable value and just fires: the SetValue overloads
 * return 1, while Set notifies the sinks with REASON_ACTION, or returns 2 when read-only.
 */
#include "SPropertyAction.h"

SPropertyAction::SPropertyAction() : Base(5, 0) {}
SPropertyAction::~SPropertyAction() = default;

int SPropertyAction::SetValue(QString) { return 1; }
int SPropertyAction::SetValue(const char*) { return 1; }
int SPropertyAction::SetValue(const char*, bool) { return 1; }
int SPropertyAction::SetValue(QString, bool) { return 1; }
bool SPropertyAction::UpdateAdaptedValue() { return false; }

int SPropertyAction::Set() {
  if ((m_flags & FLAG_READONLY) != 0)
    return 2;
  // UpdateAdaptedValue returns false here, so this bit is what makes NotifyClients deliver.
  m_reasons |= REASON_ACTION;
  return UpdateAdaptedValueAndNotify();
}

int SPropertyAction::Initialize(QString name, ISObject* parent, int flags) {
  const int result = BeginInitialize(name, parent);
  return result | EndInitialize(flags, false);
}
