// Flag words of the setup properties and the moves the bags' rules make on
// them: showing or hiding (hidden properties are never saved), locking
// (read-only properties are not saved either) and a change that the bag
// itself is not told of.
#pragma once

#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <Pellory.h>

namespace BagFlags {

using PropertyFlag::kHidden;
using PropertyFlag::kReadOnly;
using PropertyFlag::kSaved;

// A property that does not exist is skipped.
template <class P>
void SetHidden(P* property, bool hidden) {
  if (!property)
    return;
  property->SetFlag(kHidden, hidden);
  property->SetFlag(kSaved, !hidden);
}

// Read-only and not saved, or editable and saved; a property that does not
// exist is skipped.
template <class P>
void SetReadOnly(P* property, bool readOnly) {
  if (!property)
    return;
  property->SetFlag(kReadOnly, readOnly);
  property->SetFlag(kSaved, !readOnly);
}

// The same for a property known only by its interface.
inline void SetHiddenAny(ISProperty* property, bool hidden) {
  if (auto* p = dynamic_cast<SPropertyInt*>(property))
    SetHidden(p, hidden);
  else if (auto* p = dynamic_cast<SPropertyInt64*>(property))
    SetHidden(p, hidden);
  else if (auto* p = dynamic_cast<SPropertyDbl*>(property))
    SetHidden(p, hidden);
  else if (auto* p = dynamic_cast<SPropertyEnum*>(property))
    SetHidden(p, hidden);
  else if (auto* p = dynamic_cast<SPropertyBool*>(property))
    SetHidden(p, hidden);
  else if (auto* p = dynamic_cast<SPropertyStr*>(property))
    SetHidden(p, hidden);
}

inline bool IsHidden(ISProperty* property) { return property && (property->Flag() & kHidden); }

// Runs change with sink's notifications from property held back.
template <class P, class F>
void Blocked(P* property, ISNotifyProperty* sink, F change) {
  if (!property)
    return;
  NotifyHold mute(property, sink);
  change();
}

} // namespace BagFlags
