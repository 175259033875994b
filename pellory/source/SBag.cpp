/*
 * Implements a named container of child bags and properties, addressed by dotted path or by index.
 * Path lookups end in GetObject and GetProperty, and the value accessors build on GetProperty,
 * turning a missing property into a default or an error code. The char* overloads convert their
 * path and then follow the same lookups. InitializeProperty sets a property up, inserts it and
 * attaches the bag as its observer. Inserting and removing children also keeps their parent and
 * the log registry in step, so such changes have to go through these methods and not through
 * m_objects directly.
 */
#include "SBag.h"

#include "LogRegistry.h"
#include "SLog.h"

namespace {

// A null pointer becomes an empty string, so callers that convert through here need no null test
// of their own unless they want to report null as an error.
QString FromLocal(const char* text) { return text == nullptr ? QString() : QString::fromLocal8Bit(text); }

} // namespace

template <class IS, class I>
SBag<IS, I>::SBag() = default;

template <class IS, class I>
SBag<IS, I>::SBag(QString name) {
  this->m_name = name;
}

// Takes this root out of the log registry so that no later delivery finds a destroyed bag. The key
// is an address, so the cast must go through ISBag just as it does in InsertObject.
template <class IS, class I>
SBag<IS, I>::~SBag() {
  PelloryDetail::UnregisterRoot(static_cast<ISBag*>(this));
}

// The bag is the event sink of the properties it initializes; the reaction defined here is to
// ignore the change and return 0.
template <class IS, class I>
int SBag<IS, I>::OnPropertyNotify(ISProperty&, int) {
  return 0;
}

template <class IS, class I>
int SBag<IS, I>::NumObjects() {
  return m_objects.CollectionSize();
}

template <class IS, class I>
int SBag<IS, I>::NumProperties() {
  return m_properties.CollectionSize();
}

// ---- Lookups ----

template <class IS, class I>
ISObject* SBag<IS, I>::ObjectByName(QString name) {
  // Children are searched first, so a child with the same name as the bag wins over the bag
  // itself.
  ISObject* child = m_objects.Object(name);
  if (child != nullptr)
    return child;
  return this->m_name == name ? static_cast<ISBag*>(this) : nullptr;
}

// Resolves one name and hands the rest to the bag found. "A.B.C" looks up "A" here, then asks that
// bag for "B.C". Because ObjectByName also answers to the bag's own name, a bag called "Root"
// resolves both "A" and "Root.A" to the same child. An unknown name at any level ends the walk
// with null.
template <class IS, class I>
ISBag* SBag<IS, I>::GetObject(QString path) {
  const int dot = path.indexOf(QLatin1Char('.'));
  // Only bags are ever inserted as children, and the bag itself is one.
  ISObject* member = ObjectByName(dot < 0 ? path : path.left(dot));
  if (member == nullptr)
    return nullptr;
  ISBag* bag = static_cast<ISBag*>(member);
  return dot < 0 ? bag : bag->GetObject(path.mid(dot + 1));
}

template <class IS, class I>
ISBag* SBag<IS, I>::GetObject(int index) {
  return static_cast<ISBag*>(m_objects.Object(index));
}

template <class IS, class I>
ISBag* SBag<IS, I>::Object(QString path) {
  return GetObject(path);
}

template <class IS, class I>
ISBag* SBag<IS, I>::Object(int index) {
  return GetObject(index);
}

// The name is taken whole: a dot in it has no meaning here, and child bags are not searched.
template <class IS, class I>
ISProperty* SBag<IS, I>::PropertyByName(QString name) {
  return static_cast<ISProperty*>(m_properties.Object(name));
}

// Splits at the last dot, since the final part names the property and what precedes it names a
// bag. "A.B.Gain" finds the bag "A.B" and asks it for "Gain". Without a dot the search stays among
// this bag's own properties.
template <class IS, class I>
ISProperty* SBag<IS, I>::GetProperty(QString path) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0)
    return PropertyByName(path);
  ISBag* bag = GetObject(path.left(dot));
  return bag == nullptr ? nullptr : bag->GetProperty(path.mid(dot + 1));
}

template <class IS, class I>
ISProperty* SBag<IS, I>::GetProperty(int index) {
  return static_cast<ISProperty*>(m_properties.Object(index));
}

template <class IS, class I>
ISProperty* SBag<IS, I>::Property(QString path) {
  return GetProperty(path);
}

template <class IS, class I>
ISProperty* SBag<IS, I>::Property(int index) {
  return GetProperty(index);
}

// IBag and ISBag are separate interfaces of the same object, so the step between them is a
// dynamic_cast. It turns null into null, so an object that was not found needs no test.
template <class IS, class I>
IBag* SBag<IS, I>::GetObj(const char* path) {
  return dynamic_cast<IBag*>(GetObject(FromLocal(path)));
}

template <class IS, class I>
IBag* SBag<IS, I>::GetObj(int index) {
  return dynamic_cast<IBag*>(GetObject(index));
}

template <class IS, class I>
IProperty* SBag<IS, I>::GetProp(const char* path) {
  return dynamic_cast<IProperty*>(GetProperty(FromLocal(path)));
}

template <class IS, class I>
IProperty* SBag<IS, I>::GetProp(int index) {
  return dynamic_cast<IProperty*>(GetProperty(index));
}

// The string kind alone is looked up among the bag's own properties only.
namespace {
template <class P>
struct KindLookup {
  template <class B>
  static ISProperty* Find(B& bag, const QString& path) {
    return bag.GetProperty(path);
  }
};
// "Motor.Name" is searched for here as one whole name, whereas the general template would walk
// into "Motor". Lookups of this kind by index do not pass through KindLookup.
template <>
struct KindLookup<ISPropertyStr> {
  template <class B>
  static ISProperty* Find(B& bag, const QString& path) {
    return bag.PropertyByName(path);
  }
};
} // namespace

// Expanded by the include below to give each kind its own typed lookups. The dynamic_cast returns
// null for a missing property and also for one of another kind, so a caller cannot tell the two
// apart from the result.
#define PELLORY_KIND(K, V, C)                                                          \
  template <class IS, class I>                                                         \
  ISProperty##K* SBag<IS, I>::GetProperty##K(QString path) {                           \
    return dynamic_cast<ISProperty##K*>(KindLookup<ISProperty##K>::Find(*this, path)); \
  }                                                                                    \
  template <class IS, class I>                                                         \
  ISProperty##K* SBag<IS, I>::GetProperty##K(int index) {                              \
    return dynamic_cast<ISProperty##K*>(GetProperty(index));                           \
  }                                                                                    \
  template <class IS, class I>                                                         \
  ISProperty##K* SBag<IS, I>::Property##K(QString path) {                              \
    return GetProperty##K(path);                                                       \
  }                                                                                    \
  template <class IS, class I>                                                         \
  ISProperty##K* SBag<IS, I>::Property##K(int index) {                                 \
    return GetProperty##K(index);                                                      \
  }                                                                                    \
  template <class IS, class I>                                                         \
  IProperty##K* SBag<IS, I>::GetProp##K(const char* path) {                            \
    return dynamic_cast<IProperty##K*>(GetProperty##K(FromLocal(path)));               \
  }                                                                                    \
  template <class IS, class I>                                                         \
  IProperty##K* SBag<IS, I>::GetProp##K(int index) {                                   \
    return dynamic_cast<IProperty##K*>(GetProperty##K(index));                         \
  }
#include "PelloryKinds.def"

// ---- Values by path and index ----

#define PELLORY_VALUE(S, T, G, M)                                 \
  template <class IS, class I>                                    \
  int SBag<IS, I>::Set(QString path, T value) {                   \
    ISProperty* p = GetProperty(path);                            \
    return p == nullptr ? 1 : p->SetValue(value);                 \
  }                                                               \
  template <class IS, class I>                                    \
  int SBag<IS, I>::Set(int index, T value) {                      \
    ISProperty* p = GetProperty(index);                           \
    return p == nullptr ? 1 : p->SetValue(value);                 \
  }                                                               \
  template <class IS, class I>                                    \
  int SBag<IS, I>::Set(const char* path, T value) {               \
    return Set(FromLocal(path), value);                           \
  }                                                               \
  template <class IS, class I>                                    \
  T SBag<IS, I>::Get##S(QString path) {                           \
    ISProperty* p = GetProperty(path);                            \
    return p == nullptr ? M : p->G();                             \
  }                                                               \
  template <class IS, class I>                                    \
  T SBag<IS, I>::Get##S(int index) {                              \
    ISProperty* p = GetProperty(index);                           \
    return p == nullptr ? M : p->G();                             \
  }                                                               \
  template <class IS, class I>                                    \
  T SBag<IS, I>::Get##S(const char* path) {                       \
    return Get##S(FromLocal(path));                               \
  }                                                               \
  template <class IS, class I>                                    \
  int SBag<IS, I>::Get(const char* path, T* value) {              \
    ISProperty* p = path == nullptr ? nullptr : PropertyAt(path); \
    if (p == nullptr || value == nullptr)                         \
      return -7;                                                  \
    *value = p->G();                                              \
    return 1;                                                     \
  }                                                               \
  template <class IS, class I>                                    \
  int SBag<IS, I>::Get(int index, T* value) {                     \
    ISProperty* p = GetProperty(index);                           \
    if (p == nullptr || value == nullptr)                         \
      return -5;                                                  \
    *value = p->G();                                              \
    return 1;                                                     \
  }                                                               \
  template <class IS, class I>                                    \
  int SBag<IS, I>::Get##S##Value(QString path, T& value) {        \
    ISProperty* p = GetProperty(path);                            \
    if (p == nullptr)                                             \
      return -7;                                                  \
    value = p->G();                                               \
    return 1;                                                     \
  }                                                               \
  template <class IS, class I>                                    \
  int SBag<IS, I>::Get##S##Value(int index, T& value) {           \
    ISProperty* p = GetProperty(index);                           \
    if (p == nullptr)                                             \
      return -5;                                                  \
    value = p->G();                                               \
    return 1;                                                     \
  }
#include "PelloryValues.def"

// Serves the Get overloads that write through a pointer. They test the path for null first and
// return -7, because FromLocal would turn null into an empty name and look that up.
template <class IS, class I>
ISProperty* SBag<IS, I>::PropertyAt(const char* path) {
  return GetProperty(FromLocal(path));
}

// Returns 1 when the property is missing, otherwise whatever SetValue returns. The Get overloads
// that fill a caller's variable count the other way: there 1 is success and a negative code is
// failure.
template <class IS, class I>
int SBag<IS, I>::Set(QString path, QString value) {
  ISProperty* p = GetProperty(path);
  return p == nullptr ? 1 : p->SetValue(value);
}

template <class IS, class I>
int SBag<IS, I>::Set(int index, QString value) {
  ISProperty* p = GetProperty(index);
  return p == nullptr ? 1 : p->SetValue(value);
}

// Without this overload a literal such as "5" would convert to bool, a standard conversion that
// ranks above the one to QString, and the property would be set to 1.
template <class IS, class I>
int SBag<IS, I>::Set(const char* path, const char* value) {
  return Set(FromLocal(path), FromLocal(value));
}

template <class IS, class I>
int SBag<IS, I>::Set(int index, const char* value) {
  return Set(index, FromLocal(value));
}

// The text carries no unit. A missing property and an empty value both read as empty text;
// GetStringValue tells them apart by its return code.
template <class IS, class I>
QString SBag<IS, I>::GetString(QString path) {
  ISProperty* p = GetProperty(path);
  return p == nullptr ? QString() : p->ValueStr(false);
}

template <class IS, class I>
QString SBag<IS, I>::GetString(int index) {
  ISProperty* p = GetProperty(index);
  return p == nullptr ? QString() : p->ValueStr(false);
}

// The text lives in m_str, which both GetStr overloads of this bag overwrite. The pointer holds
// until the next GetStr on the same bag, so two results used in one expression must be copied
// first.
template <class IS, class I>
const char* SBag<IS, I>::GetStr(const char* path) {
  m_str = U::GetCharValue(GetString(FromLocal(path)));
  return m_str.constData();
}

template <class IS, class I>
const char* SBag<IS, I>::GetStr(int index) {
  m_str = U::GetCharValue(GetString(index));
  return m_str.constData();
}

// Once the property is found, the return value is the one from CopyData and not the fixed 1 of the
// other Get overloads.
template <class IS, class I>
int SBag<IS, I>::Get(const char* path, char* buffer, int* capacity) {
  ISProperty* p = path == nullptr ? nullptr : PropertyAt(path);
  if (p == nullptr)
    return -7;
  return this->CopyData(p->ValueStr(false), buffer, capacity);
}

template <class IS, class I>
int SBag<IS, I>::Get(int index, char* buffer, int* capacity) {
  ISProperty* p = GetProperty(index);
  if (p == nullptr)
    return -5;
  return this->CopyData(p->ValueStr(false), buffer, capacity);
}

// The conditional turns the bool into an int, so the property receives 1 or 0 through its integer
// setter.
template <class IS, class I>
int SBag<IS, I>::Set(const char* path, bool value) {
  ISProperty* p = GetProperty(FromLocal(path));
  return p == nullptr ? 1 : p->SetValue(value ? 1 : 0);
}

template <class IS, class I>
int SBag<IS, I>::Set(int index, bool value) {
  ISProperty* p = GetProperty(index);
  return p == nullptr ? 1 : p->SetValue(value ? 1 : 0);
}

// A missing property reads as false.
template <class IS, class I>
bool SBag<IS, I>::GetBool(QString path) {
  ISProperty* p = GetProperty(path);
  return p != nullptr && p->ValueBool();
}

template <class IS, class I>
bool SBag<IS, I>::GetBool(int index) {
  ISProperty* p = GetProperty(index);
  return p != nullptr && p->ValueBool();
}

template <class IS, class I>
bool SBag<IS, I>::GetBool(const char* path) {
  return GetBool(FromLocal(path));
}

// A null path, an unknown path and a null target all give -7, and nothing is written then.
template <class IS, class I>
int SBag<IS, I>::Get(const char* path, bool* value) {
  ISProperty* p = path == nullptr ? nullptr : PropertyAt(path);
  if (p == nullptr || value == nullptr)
    return -7;
  *value = p->ValueBool();
  return 1;
}

// Lookups by index report -5 where those by path report -7, so the code shows which kind of
// address failed.
template <class IS, class I>
int SBag<IS, I>::Get(int index, bool* value) {
  ISProperty* p = GetProperty(index);
  if (p == nullptr || value == nullptr)
    return -5;
  *value = p->ValueBool();
  return 1;
}

// On failure the caller's variable keeps its old content, so a default placed there beforehand
// survives a missing property.
template <class IS, class I>
int SBag<IS, I>::GetStringValue(QString path, QString& value) {
  ISProperty* p = GetProperty(path);
  if (p == nullptr)
    return -7;
  value = p->ValueStr(false);
  return 1;
}

template <class IS, class I>
int SBag<IS, I>::GetStringValue(int index, QString& value) {
  ISProperty* p = GetProperty(index);
  if (p == nullptr)
    return -5;
  value = p->ValueStr(false);
  return 1;
}

template <class IS, class I>
int SBag<IS, I>::GetBoolValue(QString path, bool& value) {
  ISProperty* p = GetProperty(path);
  if (p == nullptr)
    return -7;
  value = p->ValueBool();
  return 1;
}

template <class IS, class I>
int SBag<IS, I>::GetBoolValue(int index, bool& value) {
  ISProperty* p = GetProperty(index);
  if (p == nullptr)
    return -5;
  value = p->ValueBool();
  return 1;
}

template <class IS, class I>
int SBag<IS, I>::Flag() {
  return m_flag;
}

// Resets this bag's properties, then descends into the child bags. The return value is 0 whatever
// the single SetToDefault calls report.
template <class IS, class I>
int SBag<IS, I>::SetAllToDefault() {
  for (int i = 0; i < NumProperties(); ++i) {
    ISProperty* p = GetProperty(i);
    // A property flagged FLAG_KEEP holds its value through the reset. The test is made per
    // property, so it works the same at each depth of the tree.
    if ((p->Flag() & FLAG_KEEP) == 0)
      p->SetToDefault();
  }
  for (int j = 0; j < NumObjects(); ++j) {
    ISBag* child = GetObject(j);
    if (child != nullptr)
      child->SetAllToDefault();
  }
  return 0;
}

// ---- Membership ----

template <class IS, class I>
int SBag<IS, I>::SetFlag(int mask, bool on) {
  // Changes just the bits in mask. With m_flag at 5, switching mask 2 on gives 7, and switching
  // mask 4 off from there gives 3.
  if (on)
    m_flag |= mask;
  else
    m_flag &= ~mask;
  return 0;
}

// Checks the type, inserts, and only then sets the parent, so an object that is refused keeps the
// parent it had. The type check is also what allows GetObject to cast children to ISBag without
// testing them.
template <class IS, class I>
int SBag<IS, I>::InsertObject(ISObject* object, int position) {
  auto* bag = dynamic_cast<SObject<ISBag, IBag>*>(object);
  if (bag == nullptr)
    return 1;
  // A nonzero result from the collection is passed on unchanged, before the parent or the registry
  // is touched.
  const int result = m_objects.InsertObject(object, position);
  if (result != 0)
    return result;
  ISObject* self = static_cast<ISBag*>(this);
  bag->SetParent(self);
  // Name and type must both match: an SLog inserted under another name is not registered, and
  // neither is a plain bag called "Log".
  if (object->Name() == QLatin1String("Log")) {
    if (auto* log = dynamic_cast<SLog*>(object))
      PelloryDetail::RegisterLog(self, log);
  }
  return 0;
}

// Compares the registered log with the child now called "Log" and drops the registration if they
// differ. When some other child was removed, "Log" still leads to the same object and the entry
// stays.
template <class IS, class I>
void SBag<IS, I>::DropLogIfGone() {
  ISObject* self = static_cast<ISBag*>(this);
  SLog* log = PelloryDetail::RegisteredLog(self);
  // The log is cast to ISBag so that both sides of the comparison are the same base of the object;
  // only the address is compared, and the log is not called.
  if (log != nullptr && m_objects.Object(QStringLiteral("Log")) != static_cast<ISBag*>(log))
    PelloryDetail::UnregisterRoot(self);
}

// A removed member forgets its parent: it may outlive this bag, and its
// path, root and a later insert must not reach a destroyed one. The one
// member whose end the bag learns of is its log: a log that ended while a
// member is not touched.
template <class IS, class I>
int SBag<IS, I>::Detached(ISObject* object, const QString& name) {
  ISObject* self = static_cast<ISBag*>(this);
  SLog* log = PelloryDetail::RegisteredLog(self);
  // A log that ends takes itself out of the registry. If the removed member was called "Log" but
  // the registry no longer holds it for this bag, the pointer may lead to a destroyed object, on
  // which even the dynamic_cast below would be undefined. For a child called "Motor" the name test
  // fails, gone is false, and its parent is cleared.
  const bool gone = name == QLatin1String("Log") && (log == nullptr || static_cast<ISBag*>(log) != object);
  if (!gone) {
    auto* bag = dynamic_cast<SObject<ISBag, IBag>*>(object);
    // The child may have been inserted under another bag in the meantime; that newer parent must
    // not be wiped.
    if (bag != nullptr && bag->GetParent() == self)
      bag->SetParent(nullptr);
  }
  // Has to follow the removal from m_objects, or "Log" would still be found there and the
  // registration would stay.
  DropLogIfGone();
  return 0;
}

// The name is asked of the collection, not of the object, which may already have ended. It must be
// read before the removal, while the collection still knows the entry.
template <class IS, class I>
int SBag<IS, I>::RemoveObject(ISObject* object) {
  const QString name = m_objects.NameOf(object);
  return m_objects.RemoveObject(object) == 0 ? Detached(object, name) : 1;
}

template <class IS, class I>
int SBag<IS, I>::RemoveObject(QString name) {
  ISObject* object = m_objects.Object(name);
  return m_objects.RemoveObject(name) == 0 ? Detached(object, name) : 1;
}

// Pointer and name are both fetched first, because after the removal the index may refer to a
// different child or to none.
template <class IS, class I>
int SBag<IS, I>::RemoveObject(int index) {
  ISObject* object = m_objects.Object(index);
  const QString name = m_objects.NameOf(object);
  return m_objects.RemoveObject(index) == 0 ? Detached(object, name) : 1;
}

// Enters the property in the collection and nothing more; setting the parent and attaching the bag
// as observer belong to InitializeProperty.
template <class IS, class I>
int SBag<IS, I>::InsertProperty(ISProperty* property) {
  return m_properties.InsertObject(property, -1);
}

template <class IS, class I>
int SBag<IS, I>::RemoveProperty(ISProperty* property) {
  return m_properties.RemoveObject(property);
}

template <class IS, class I>
int SBag<IS, I>::RemoveProperty(QString name) {
  return m_properties.RemoveObject(name);
}

template <class IS, class I>
int SBag<IS, I>::RemoveProperty(int index) {
  return m_properties.RemoveObject(index);
}

// Second half of the InitializeProperty overloads. Their call to Initialize is an argument, so it
// has finished, and the property has its name and parent, before the insertion here.
template <class IS, class I>
template <class P>
int SBag<IS, I>::AttachAndInsert(P& property, int initialized) {
  // A name already taken refuses the property whole: it stays outside the
  // bag, unobserved and without a parent.
  if (InsertProperty(&property) != 0) {
    // Undoes the parent that Initialize was given, since the property did not become a member.
    property.SetParent(nullptr);
    return initialized | 1;
  }
  // The results are joined bit by bit, so 0 means that each step returned 0. A nonzero initialized
  // does not stop the insertion: with initialized at 1 and a successful attach the caller gets 1,
  // yet the property is a member and observed.
  return initialized | property.AttachEventSink(this);
}

// The bag passes itself as parent, cast to ISBag to name one definite base. The return value is
// the joined result from AttachAndInsert.
template <class IS, class I>
int SBag<IS, I>::InitializeProperty(SPropertyInt& property, QString name, int value, int min, int max, int grain,
                                    QString unit, int flags) {
  return AttachAndInsert(property,
                         property.Initialize(name, static_cast<ISBag*>(this), value, min, max, grain, unit, flags));
}

template <class IS, class I>
int SBag<IS, I>::InitializeProperty(SPropertyInt64& property, QString name, long value, long min, long max, long grain,
                                    QString unit, int flags) {
  return AttachAndInsert(property,
                         property.Initialize(name, static_cast<ISBag*>(this), value, min, max, grain, unit, flags));
}

template <class IS, class I>
int SBag<IS, I>::InitializeProperty(SPropertyDbl& property, QString name, double value, double min, double max,
                                    double grain, QString unit, int flags) {
  return AttachAndInsert(property,
                         property.Initialize(name, static_cast<ISBag*>(this), value, min, max, grain, unit, flags));
}

// The texts arrive by value and are moved on, so the caller's own vector is untouched unless the
// caller moves it in.
template <class IS, class I>
int SBag<IS, I>::InitializeProperty(SPropertyEnum& property, QString name, int value, std::vector<QString> texts,
                                    int flags) {
  return AttachAndInsert(property,
                         property.Initialize(name, static_cast<ISBag*>(this), value, std::move(texts), flags));
}

// Passes the pointer itself on; the bag makes no copy of the vector.
template <class IS, class I>
int SBag<IS, I>::InitializeProperty(SPropertyEnum& property, QString name, int value, std::vector<QString>* texts,
                                    int flags) {
  return AttachAndInsert(property, property.Initialize(name, static_cast<ISBag*>(this), value, texts, flags));
}

template <class IS, class I>
int SBag<IS, I>::InitializeProperty(SPropertyBool& property, QString name, bool value, std::vector<QString> texts,
                                    int flags) {
  return AttachAndInsert(property,
                         property.Initialize(name, static_cast<ISBag*>(this), value, std::move(texts), flags));
}

template <class IS, class I>
int SBag<IS, I>::InitializeProperty(SPropertyStr& property, QString name, QString value, int flags) {
  return AttachAndInsert(property, property.Initialize(name, static_cast<ISBag*>(this), value, flags));
}

// An action is set up from a name and flags alone, with no starting value, yet it is inserted and
// observed like the other kinds.
template <class IS, class I>
int SBag<IS, I>::InitializeProperty(SPropertyAction& property, QString name, int flags) {
  return AttachAndInsert(property, property.Initialize(name, static_cast<ISBag*>(this), flags));
}

// The member definitions live in this source file, so they are generated here for this one pair of
// interfaces. A bag over another pair would need a line of its own, or it would fail to link.
template class SBag<ISBag, IBag>;
