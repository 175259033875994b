/*
 * Keeps a map from property name to property for what has changed, and reads values together with
 * their mark in it. Marks enter through SetChanged or SetAllChanged and stay until ClearChanged;
 * reading does not remove one. The recursive calls walk down through child bags of the same base,
 * each with a map of its own. The Get overloads share Lookup, which reports a missing property,
 * while the GetInt family falls back to zero or an empty string.
 */
#include "CAcqBag.h"

CAcqBag::CAcqBag() = default;

CAcqBag::CAcqBag(QString name) : SBag(std::move(name)) {}

CAcqBag::~CAcqBag() = default;

// Marks nothing here, so a bag that wants a notification to count as a change has to override this
// and call SetChanged.
int CAcqBag::OnPropertyNotify(ISProperty&, int) { return 0; }

void CAcqBag::SetChanged(ISProperty& property) { m_Changed[property.Name()] = &property; }

void CAcqBag::SetAllChanged(bool recursive) {
  for (int i = 0; i < NumProperties(); ++i) {
    if (ISProperty* p = Property(i))
      SetChanged(*p);
  }
  if (!recursive)
    return;
  // A child that is no CAcqBag is passed over together with everything below it.
  for (int i = 0; i < NumObjects(); ++i) {
    if (auto* child = dynamic_cast<CAcqBag*>(Object(i)))
      child->SetAllChanged(true);
  }
}

void CAcqBag::ClearChanged(bool recursive) {
  m_Changed.clear();
  if (!recursive)
    return;
  for (int i = 0; i < NumObjects(); ++i) {
    if (auto* child = dynamic_cast<CAcqBag*>(Object(i)))
      child->ClearChanged(true);
  }
}

bool CAcqBag::IsChanged(const QString& name) const { return m_Changed.count(name) != 0; }

bool CAcqBag::HasChanges(bool recursive) {
  if (!m_Changed.empty())
    return true;
  if (!recursive)
    return false;
  for (int i = 0; i < NumObjects(); ++i) {
    auto* child = dynamic_cast<CAcqBag*>(Object(i));
    if (child && child->HasChanges(true))
      return true;
  }
  return false;
}

// A missing property reads as 0 too; a caller that must tell the two apart uses Get, which returns
// 1 for it.
int CAcqBag::GetInt(QString name) {
  ISProperty* p = GetProperty(name);
  return p ? p->ValueInt() : 0;
}

long CAcqBag::GetInt64(QString name) {
  ISProperty* p = GetProperty(name);
  return p ? p->ValueInt64() : 0;
}

double CAcqBag::GetDbl(QString name) {
  ISProperty* p = GetProperty(name);
  return p ? p->ValueDbl() : 0.0;
}

int CAcqBag::GetInt(const QString& name, bool* changed) {
  if (changed)
    *changed = IsChanged(name);
  return GetInt(QString(name));
}

qint64 CAcqBag::GetInt64(const QString& name, bool* changed) {
  if (changed)
    *changed = IsChanged(name);
  return GetInt64(QString(name));
}

double CAcqBag::GetDbl(const QString& name, bool* changed) {
  if (changed)
    *changed = IsChanged(name);
  return GetDbl(QString(name));
}

QString CAcqBag::GetString(const QString& name, bool* changed) {
  if (changed)
    *changed = IsChanged(name);
  return GetValueStr(name);
}

QString CAcqBag::GetValueStr(const QString& name) {
  ISProperty* p = GetProperty(name);
  return p ? p->ValueStr(false) : QString();
}

template <class T, class Read>
int CAcqBag::Lookup(const QString& name, T* value, bool* changed, Read read) {
  if (changed)
    *changed = false;
  ISProperty* p = GetProperty(name);
  if (!p)
    return 1;
  // Asked under the property's own name, the key SetChanged stored it by, not under the name
  // passed in.
  if (changed)
    *changed = IsChanged(p->Name());
  if (value)
    *value = read(*p);
  return 0;
}

int CAcqBag::Get(const QString& name, int* value, bool* changed) {
  return Lookup(name, value, changed, [](ISProperty& p) { return p.ValueInt(); });
}

int CAcqBag::Get(const QString& name, qint64* value, bool* changed) {
  return Lookup(name, value, changed, [](ISProperty& p) { return qint64(p.ValueInt64()); });
}

int CAcqBag::Get(const QString& name, double* value, bool* changed) {
  return Lookup(name, value, changed, [](ISProperty& p) { return p.ValueDbl(); });
}

int CAcqBag::Get(const QString& name, QString* value, bool* changed) {
  return Lookup(name, value, changed, [](ISProperty& p) { return p.ValueStr(false); });
}
