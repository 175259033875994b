/*
 * Gives the objects of the tree their name, their link to a parent and the lookups built on that
 * link. Path and GetRoot climb from parent to parent, and LogEvent uses the root to find where an
 * event goes. The functions that fill a char buffer share CopyData, which sets their size rules
 * and return codes.
 */
#include "SObject.h"

#include "LogRegistry.h"

#include <cstring>

QByteArray U::GetCharValue(const QString& text) { return text.toUtf8(); }

template <class IS, class I>
SObject<IS, I>::SObject() = default;

template <class IS, class I>
SObject<IS, I>::~SObject() = default;

template <class IS, class I>
QString SObject<IS, I>::Name() {
  return m_name;
}

template <class IS, class I>
ISObject* SObject<IS, I>::GetParent() {
  // Pairs with the release store in SetParent: a thread that sees the new parent also sees what
  // was written before it was stored.
  return m_parent.load(std::memory_order_acquire);
}

// The root contributes nothing, because an object without a parent has an empty path. For a root R
// with child A and grandchild B, the path of B is "A.B".
template <class IS, class I>
QString SObject<IS, I>::Path() {
  ISObject* parent = GetParent();
  if (parent == nullptr)
    return QString();
  QString path = parent->Path();
  if (!path.isEmpty())
    path += QLatin1Char('.');
  path += Name();
  return path;
}

template <class IS, class I>
ISObject* SObject<IS, I>::GetRoot() {
  ISObject* object = this;
  // A cycle of parents is a program error; the bound keeps it from hanging.
  for (int depth = 0; depth < 100000; ++depth) {
    ISObject* parent = object->GetParent();
    if (parent == nullptr)
      break;
    object = parent;
  }
  return object;
}

template <class IS, class I>
ISBag* SObject<IS, I>::Parent() {
  // Null when there is no parent or when the parent is not an ISBag.
  return dynamic_cast<ISBag*>(GetParent());
}

template <class IS, class I>
ISBag* SObject<IS, I>::Root() {
  return dynamic_cast<ISBag*>(GetRoot());
}

template <class IS, class I>
void SObject<IS, I>::LogEvent(LogType type, const QString& source, const QString& title, const QString& message) {
  PelloryDetail::DeliverToLog(GetRoot(), type, source, title, message);
}

template <class IS, class I>
int SObject<IS, I>::GetName(char* buffer, int* capacity) {
  return CopyData(Name(), buffer, capacity);
}

template <class IS, class I>
IBag* SObject<IS, I>::GetIParent() {
  return dynamic_cast<IBag*>(GetParent());
}

template <class IS, class I>
int SObject<IS, I>::GetPath(char* buffer, int* capacity) {
  return CopyData(Path(), buffer, capacity);
}

template <class IS, class I>
IBag* SObject<IS, I>::GetIRoot() {
  return dynamic_cast<IBag*>(GetRoot());
}

template <class IS, class I>
int SObject<IS, I>::SetName(QString name) {
  m_name = name;
  return 0;
}

template <class IS, class I>
int SObject<IS, I>::SetParent(ISObject* parent) {
  m_parent.store(parent, std::memory_order_release);
  return 0;
}

template <class IS, class I>
int SObject<IS, I>::CopyData(const QString& text, char* buffer, int* capacity) {
  if (buffer == nullptr || capacity == nullptr || *capacity < 0)
    return -7;
  const QByteArray bytes = U::GetCharValue(text);
  const int length = bytes.size();
  const int room = *capacity;
  // The text must leave room for a terminator. "abc" with capacity 8 copies 3 bytes, clears the
  // other 5, sets capacity to 3 and returns 1. With capacity 3 it writes "ab" and a terminator,
  // leaves capacity at 3 and returns -6.
  if (room > length) {
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(length));
    std::memset(buffer + length, 0, static_cast<size_t>(room - length));
    *capacity = length;
    return 1;
  }
  // Without this exit, room - 1 below would be negative and become a huge size.
  if (room == 0)
    return -6;
  std::memcpy(buffer, bytes.constData(), static_cast<size_t>(room - 1));
  buffer[room - 1] = '\0';
  return -6;
}

// The template bodies are in this source file, so each pair of interfaces in use must be
// instantiated here or linking fails.
#define PELLORY_KIND(K, V, C) template class SObject<ISProperty##K, IProperty##K>;
#include "PelloryKinds.def"
template class SObject<ISBag, IBag>;
