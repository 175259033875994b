// What the setup table hands its grid and what the property tables keep in
// their cells: header items, body cells, group ranges, the cell roles and
// the halves of a number cell's arrow zone.
#pragma once

#include <Pellory.h>

#include <QMetaType>
#include <QString>

// One cell of the group or sub-group header row. An empty title continues
// the span of the item to its left.
struct HeaderItem {
  QString title;
  QString key;
  bool perChannel = false;
};

// One body cell: `kind` 2 a cell of a digitizer's row, 1 a cell of a
// per-channel sub-bag, 0 other.
struct SetupCell {
  QString text;
  ISProperty* property = nullptr;
  int kind = 0;
};

// The columns of one header group or sub-group.
struct GroupRange {
  int first = 0;
  int last = 0;
  bool perChannel = false;
};

// Model roles of a property cell.
constexpr int kPropertyRole = Qt::UserRole;       // ISProperty*, null for text cells
constexpr int kEditorKindRole = Qt::UserRole + 1; // see the editor kinds of the grid and the list
constexpr int kCheckedRole = Qt::UserRole + 2;    // check state of a bool cell
constexpr int kOwnTextRole = Qt::UserRole + 3;    // an overlay cell shows its own text
constexpr int kModeRole = Qt::UserRole + 6;       // "ListMode" marks a list cell

// The halves of a number cell's arrow zone, the rightmost kArrowZone
// pixel columns of the cell.
enum SPINBOXBUTTON { SPINBOX_UP = 0, SPINBOX_DOWN = 1 };
constexpr int kArrowZone = 24;

Q_DECLARE_METATYPE(SPINBOXBUTTON)
