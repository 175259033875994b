// What the table grid's files share about its cells: sizes, icons, editor
// kinds, how a cell looks for its property and the lock a write takes.
#pragma once

#include "CDelegate.h" // the "ISProperty*" meta type
#include "SetupTypes.h"
#include "shell/Flags.h"

#include <acquisition/CDigitizer.h>

#include <QColor>
#include <QIcon>
#include <QTableWidgetItem>

namespace TableGridCells {

using PropertyFlag::kNotEditable;
constexpr int kRowHeight = 19;
constexpr int kRowHeaderWidth = 25;
constexpr int kHeaderRowHeight = 25;
constexpr int kFrozenColumnWidth = 100;
constexpr const char* kDownArrow = ":/Resources/downarrow.png";
constexpr const char* kUpDownArrow = ":/Resources/up_down_arrow.png";

// Editor kinds of the grid's cells.
enum EditorKind { kText = 0, kEnumeration = 1, kString = 2, kBool = 3, kNumber = 4 };

inline bool Editable(ISProperty* p) { return (p->Flag() & kNotEditable) == 0; }
inline bool IsNumber(int type) { return type == 0 || type == 1 || type == 6; }

inline QIcon CellIcon(const char* path) {
  return QIcon(QPixmap(QLatin1String(path)).scaled(25, 25, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

inline QVariant PropertyValue(ISProperty* p) { return QVariant::fromValue(p); }

inline ISProperty* ItemProperty(const QTableWidgetItem* item) {
  return item ? item->data(kPropertyRole).value<ISProperty*>() : nullptr;
}

inline void SetItemFlag(QTableWidgetItem* item, Qt::ItemFlag flag, bool on) {
  Qt::ItemFlags flags = item->flags();
  flags.setFlag(flag, on);
  item->setFlags(flags);
}

// White and black while the property takes edits, grey otherwise.
inline void PaintFor(QTableWidgetItem* item, ISProperty* p) {
  const bool editable = Editable(p);
  item->setBackground(QColor(editable ? "#FFFFFF" : "#F0F0F0"));
  item->setForeground(QColor(editable ? "#000000" : "#646464"));
}

// The setup lock of the property's digitizer, held for writing around a
// set; a property outside any digitizer is set without it.
inline CReadWriteLock* SetupLockOf(ISProperty* p) {
  for (ISObject* o = p->GetParent(); o; o = o->GetParent())
    if (auto* digitizer = dynamic_cast<CDigitizer*>(o))
      return digitizer->GetSetupLock();
  return nullptr;
}

} // namespace TableGridCells
