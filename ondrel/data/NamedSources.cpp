/*
 * Walks the bag tree depth first for a source path that equals a given one or lies below it;
 * ChildPathBelowRoot builds paths in the root-relative form this compares.
 */
#include "NamedSources.h"

#include "shell/Flags.h"

namespace {

// A path that names the bag at base or one below it.
bool Names(const QString& value, const QString& base) {
  // The dot keeps Math.F1 from matching Math.F10; a longer value is certain here, so the index is
  // in range.
  return value == base || (value.startsWith(base) && value.at(base.size()) == QLatin1Char('.'));
}

bool NamedBelow(ISBag* bag, const QString& path) {
  for (int i = 0; i < bag->NumProperties(); ++i) {
    ISProperty* p = bag->Property(i);
    if (p != nullptr && ((p->Flag() & PropertyFlag::kSourcePath) != 0 || p->Name() == QLatin1String("Source path")) &&
        Names(p->ValueStr(false), path))
      return true;
  }
  for (int i = 0; i < bag->NumObjects(); ++i)
    if (ISBag* child = bag->Object(i); child != nullptr && NamedBelow(child, path))
      return true;
  return false;
}

} // namespace

bool StillNamed(ISBag* root, const QString& path) { return root != nullptr && !path.isEmpty() && NamedBelow(root, path); }

QString ChildPathBelowRoot(ISBag* parent, const QString& name) {
  ISBag* root = parent != nullptr ? parent->Root() : nullptr;
  if (root == nullptr || root == parent)
    return QString();
  const QString base = root->Path();
  const QString mine = parent->Path();
  // The root's own path and its dot are cut off.
  return (base.isEmpty() ? mine : mine.mid(base.size() + 1)) + QLatin1Char('.') + name;
}
