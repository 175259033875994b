// The hierarchy tree of a program started as main starts it, with the rows
// read back by bag path.
#pragma once

#include "ShippedProgram.h"

#include <data/CMemoryManager.h>
#include <shell/CMainWindow.h>
#include <shell/NotifyHold.h>
#include <views/CHierarchyView.h>

#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

// A memory node that names where it came from, announced as the data
// manager announces a loaded one; the path is set without reading it.
inline CMemory* AddNamedMemory(CMemoryManager& manager, const QString& name, const QString& path) {
  CMemory* node = manager.AddMemory(name);
  {
    NotifyHold mute(node->m_FilePath, node);
    node->m_FilePath.SetValue(path);
  }
  manager.AnnounceMemory(node);
  return node;
}

struct HierarchyTree {
  explicit HierarchyTree(bool developer = false, const std::function<void(OndrelFixture&)>& beforeStart = {})
      : program(QStringLiteral(ONDREL_HIERARCHY_FILE), developer, beforeStart) {
    view = program.m_App ? program.m_App->Gui().Hierarchy() : nullptr;
  }
  CMainApplication& Root() { return program.Root(); }
  QStandardItem* Row(const QString& path) { return view->ItemOf(path); }
  QString Text(const QString& path) {
    QStandardItem* item = Row(path);
    return item ? item->text() : QStringLiteral("<no row>");
  }
  // Column 1 of the bag's row.
  QStandardItem* Cell(const QString& path) {
    QStandardItem* item = Row(path);
    QStandardItem* parent = item ? (item->parent() ? item->parent() : nullptr) : nullptr;
    return parent ? parent->child(item->row(), 1) : nullptr;
  }
  // The bag paths of the rows directly below a row, in order.
  QStringList Below(const QString& path) {
    QStringList paths;
    QStandardItem* item = Row(path);
    for (int r = 0; item && r < item->rowCount(); ++r)
      paths << (item->child(r, 0) ? item->child(r, 0)->data(Qt::ToolTipRole).toString() : QStringLiteral("<hole>"));
    return paths;
  }
  QModelIndex Index(const QString& path) {
    QStandardItem* item = Row(path);
    return item ? item->index() : QModelIndex();
  }
  QString Selected() { return view->m_SelectedBag.Value(); }

  ShippedProgram program;
  CHierarchyView* view = nullptr;
};
