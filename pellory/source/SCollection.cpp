/*
 * Keeps named objects in two structures at once: m_list holds their order for access by index, and
 * m_byName maps a name to the same pointer. Insertion and removal have to update both, and removal
 * by pointer goes through removal by index. The pointers are stored as given, and nothing here
 * deletes an object.
 */
#include "SCollection.h"

#include <algorithm>

SCollection::SCollection() = default;
SCollection::~SCollection() = default;

int SCollection::InsertObject(ISObject* object, int position) {
  if (object == nullptr)
    return 1;
  const int count = CollectionSize();
  // Position -1 appends, and 0 up to count is accepted otherwise: with three members, position 3
  // also adds at the end and 4 is refused.
  if (position != -1 && (position < 0 || position > count))
    return 1;
  const QString name = object->Name();
  const auto found = m_byName.find(name);
  // Inserting the same object again under its name succeeds without moving it; another object with
  // that name is refused before either structure changes.
  if (found != m_byName.end())
    return found->second == object ? 0 : 1;
  m_byName.emplace(name, object);
  if (position == -1)
    m_list.push_back(object);
  else
    m_list.insert(m_list.begin() + position, object);
  return 0;
}

ISObject* SCollection::Object(int index) const {
  if (index < 0 || index >= CollectionSize())
    return nullptr;
  return m_list[static_cast<size_t>(index)];
}

ISObject* SCollection::Object(const QString& name) const {
  const auto found = m_byName.find(name);
  return found == m_byName.end() ? nullptr : found->second;
}

// Searches by pointer, so it finds the key even if the object's Name() has changed since.
QString SCollection::NameOf(const ISObject* object) const {
  for (const auto& entry : m_byName)
    if (entry.second == object)
      return entry.first;
  return QString();
}

int SCollection::CollectionSize() const { return static_cast<int>(m_list.size()); }

int SCollection::RemoveObject(int index) {
  ISObject* object = Object(index);
  if (object == nullptr)
    return 1;
  m_list.erase(m_list.begin() + index);
  // The entry is under the name the member had when it was inserted.
  for (auto it = m_byName.begin(); it != m_byName.end(); ++it) {
    if (it->second == object) {
      m_byName.erase(it);
      break;
    }
  }
  return 0;
}

int SCollection::RemoveObject(const QString& name) {
  const auto found = m_byName.find(name);
  if (found == m_byName.end())
    return 1;
  ISObject* object = found->second;
  m_byName.erase(found);
  const auto it = std::find(m_list.begin(), m_list.end(), object);
  if (it == m_list.end())
    return 1;
  m_list.erase(it);
  return 0;
}

int SCollection::RemoveObject(ISObject* object) {
  if (object == nullptr)
    return 1;
  const auto it = std::find(m_list.begin(), m_list.end(), object);
  if (it == m_list.end())
    return 1;
  return RemoveObject(static_cast<int>(it - m_list.begin()));
}
