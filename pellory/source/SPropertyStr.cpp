/*
 * Holds a text property whose adapted value is a plain copy of the requested one, with no range to
 * fit. Setters end in SetValue(QString, bool), which stores the request and its reason before the
 * update. Numeric readers parse the current text through Number, so a text that is no number reads
 * as 0.
 */
#include "SPropertyStr.h"

#include "PelloryConvert.h"

using PelloryDetail::RoundSaturate;

SPropertyStr::SPropertyStr() : Base(2, QString()) {}
SPropertyStr::~SPropertyStr() = default;

QString SPropertyStr::DefaultValueStr(bool) { return m_default; }
QString SPropertyStr::ValueStr(bool) { return Value(); }
QString SPropertyStr::RequestedValueStr(bool) { return m_requested; }

double SPropertyStr::Number() {
  bool ok = false;
  const double number = Value().trimmed().toDouble(&ok);
  return ok ? number : 0.0;
}

int SPropertyStr::ValueInt() { return RoundSaturate<int>(Number()); }
long SPropertyStr::ValueInt64() { return RoundSaturate<long>(Number()); }
double SPropertyStr::ValueDbl() { return Number(); }
// Tests the parsed number, so "0", an empty text and even "true" are false.
bool SPropertyStr::ValueBool() { return Number() != 0; }

int SPropertyStr::SetValue(QString text) { return SetValue(text, false); }
int SPropertyStr::SetToDefault() { return SetValue(m_default, false); }

QString SPropertyStr::Value() {
  Pull();
  return m_adapted;
}
QString SPropertyStr::RequestedValue() { return m_requested; }
QString SPropertyStr::DefaultValue() { return m_default; }

// Changes the default alone; the current value stays until SetToDefault is called.
int SPropertyStr::SetDefaultValue(QString text) {
  if (text == m_default)
    return 0;
  m_default = text;
  m_reasons |= REASON_RANGE;
  NotifyClients();
  return 0;
}

int SPropertyStr::SetDefaultValue(const char* text) { return SetDefaultValue(FromLocal(text)); }

int SPropertyStr::GetDefaultValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(DefaultValueStr(withUnit), buffer, capacity);
}
int SPropertyStr::GetValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(ValueStr(withUnit), buffer, capacity);
}
int SPropertyStr::GetRequestedValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(RequestedValueStr(withUnit), buffer, capacity);
}

int SPropertyStr::SetValue(const char* text) { return SetValue(text, false); }
int SPropertyStr::SetValue(const char* text, bool force) { return SetValue(FromLocal(text), force); }

// Read-only is tested first, so an unforced call returns 2 even if the text would change nothing.
int SPropertyStr::SetValue(QString text, bool force) {
  if (!force && (m_flags & FLAG_READONLY) != 0)
    return 2;
  // QString compares a null and an empty text equal.
  if (text == m_requested)
    return 0;
  m_requested = text;
  m_reasons |= REASON_REQUESTED;
  return UpdateAdaptedValueAndNotify();
}

// The comparison has to come before the assignment, or no change would be reported.
bool SPropertyStr::UpdateAdaptedValue() {
  const bool changed = m_adapted != m_requested;
  m_adapted = m_requested;
  return changed;
}

int SPropertyStr::Initialize(QString name, ISObject* parent, QString value, int flags) {
  int result = BeginInitialize(name, parent);
  result |= SetDefaultValue(value);
  result |= SetValue(value, false);
  return result | EndInitialize(flags, true);
}

QString SPropertyStr::GetAdaptedValue() { return Value(); }
