// The interfaces' destructors: their tables and type information live in
// the library.
#include "PelloryInterfaces.h"

ISObject::~ISObject() = default;
IObject::~IObject() = default;
ISNotifyProperty::~ISNotifyProperty() = default;
ISBag::~ISBag() = default;
IBag::~IBag() = default;
ISProperty::~ISProperty() = default;
IProperty::~IProperty() = default;
#define PELLORY_KIND(K, V, C)                \
  ISProperty##K::~ISProperty##K() = default; \
  IProperty##K::~IProperty##K() = default;
#include "PelloryKinds.def"
