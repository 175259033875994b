// The members of a bag's list, in order and by name. Refers to the members;
// owns none of them.
#pragma once

#include "PelloryInterfaces.h"

#include <map>
#include <vector>

class PELLORY_API SCollection {
public:
  SCollection();
  ~SCollection();

  // 0 inserted (or the same object was already there), 1 a null object, an
  // invalid position, or another member already holds the name.
  int InsertObject(ISObject* object, int position);
  ISObject* Object(int index) const;
  ISObject* Object(const QString& name) const;
  // The name a member was inserted under, read without touching the member.
  QString NameOf(const ISObject* object) const;
  int CollectionSize() const;
  int RemoveObject(int index);
  int RemoveObject(const QString& name);
  int RemoveObject(ISObject* object);

private:
  std::vector<ISObject*> m_list;
  std::map<QString, ISObject*> m_byName;
};
