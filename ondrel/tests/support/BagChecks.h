// What the tests of the setup bags read off a bag: whether a property is
// shown and saved or hidden and not saved, and the names of its properties
// and of its children.
#pragma once

#include <Pellory.h>

#include <QStringList>

inline bool Hidden(ISProperty* p) { return p && (p->Flag() & 0x4) && !(p->Flag() & 0x1); }
inline bool Shown(ISProperty* p) { return p && !(p->Flag() & 0x4) && (p->Flag() & 0x1); }

inline QStringList ChildNames(ISBag& bag) {
  QStringList names;
  for (int i = 0; i < bag.NumObjects(); ++i)
    names << bag.Object(i)->Name();
  return names;
}

inline QStringList PropertyNames(ISBag& bag) {
  QStringList names;
  for (int i = 0; i < bag.NumProperties(); ++i)
    names << bag.Property(i)->Name();
  return names;
}
