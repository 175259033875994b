// Whether something in the tree still names a bag by its path: a new node
// never takes a name that a source path still holds, or it would take that
// source's place with other data.
#pragma once

#include <Pellory.h>

#include <QString>

// True when a source path below root (a math or measurement node's, an
// exporter's, a view's) names the bag at path, relative to root, or one
// below it.
bool StillNamed(ISBag* root, const QString& path);

// The path of a child of parent named name, relative to parent's root.
QString ChildPathBelowRoot(ISBag* parent, const QString& name);
