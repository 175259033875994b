// The node actions of the hierarchy tree: its context menu and Delete key.
#include "CHierarchyView.h"

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <data/CDataMgr.h>
#include <data/CExportManager.h>
#include <data/CMemoryManager.h>
#include <data/CResult.h>
#include <data/IResultContainer.h>
#include <graphs/CGraphList.h>
#include <math/CMathManager.h>
#include <math/CMeasureManager.h>
#include <shell/TopMenu.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardItem>

#include <functional>
#include <vector>

namespace {

void Fire(ISBag* bag, const QString& action) {
  if (ISPropertyAction* a = bag ? bag->GetPropertyAction(action) : nullptr)
    a->Set();
}

template <class T>
T* Find(ISBag* root, const QString& path) {
  return dynamic_cast<T*>(root ? root->GetObject(path) : nullptr);
}

bool HasPlottableResult(ISBag* bag) {
  auto* result = dynamic_cast<CResult*>(bag->GetObject(QStringLiteral("Result")));
  return result != nullptr && static_cast<ISBag*>(result) != bag && result->GetInt(QStringLiteral("Type")) != 2;
}

bool Streams(ISBag* bag) {
  return bag != nullptr && bag->GetString(QStringLiteral("Operating mode")) == QLatin1String("Streaming");
}

} // namespace

bool CHierarchyView::IsStopped() {
  auto* menu = Find<TopMenu>(Root(), QStringLiteral("GUI.Menu"));
  return menu == nullptr || menu->IsStopped();
}

void CHierarchyView::GetSelectedPaths(QStringList& paths) {
  const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows(0) : QModelIndexList();
  if (!rows.isEmpty())
    paths << rows.first().data(Qt::ToolTipRole).toString();
}

void CHierarchyView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex at = indexAt(event->pos());
  if (!at.isValid() || at.model() == nullptr)
    return;
  QStandardItem* clicked = m_Model->itemFromIndex(at.sibling(at.row(), 0));
  if (clicked == nullptr || !clicked->isSelectable())
    return;
  // A right click selects its row but is no click: "Selected bag", on which
  // "&Reset Device" acts, is brought to the row the menu is for.
  if (clicked->data(Qt::UserRole + 4).toString() != m_SelectedBag.Value() &&
      selectionModel()->isSelected(clicked->index()))
    SelectItem(clicked);
  const bool stopped = IsStopped();
  QStringList paths;
  GetSelectedPaths(paths);
  // Nothing is offered for an empty selection: every entry acts on it.
  if (paths.isEmpty())
    return;
  QMenu menu(this);
  // Each entry works on the paths copied here and looks its bags up again
  // when it fires: while the menu is open the event loop runs on, and bags
  // found now may be gone then.
  std::vector<std::pair<QAction*, std::function<void()>>> entries;
  auto add = [&](const char* text, std::function<void()> effect) {
    entries.emplace_back(menu.addAction(tr(text)), std::move(effect));
  };
  ISBag* root = Root();
  QString channel;
  bool resetWanted = false;
  bool view = false;
  for (const QString& path : paths) {
    ISBag* bag = root ? root->GetObject(path) : nullptr;
    if (bag == nullptr)
      continue;
    if (HasPlottableResult(bag)) {
      if (dynamic_cast<CChannel*>(bag) != nullptr)
        channel = path;
      view = true;
      break;
    }
    if (dynamic_cast<CDigitizer*>(bag) != nullptr && stopped)
      resetWanted = true;
    if (dynamic_cast<IResultContainer*>(bag) != nullptr) {
      channel.clear();
      view = true;
      break;
    }
  }
  if (view)
    add("&View In Graph", [this, paths]() { emit SigViewInGraphOnTree(paths); });
  if (resetWanted)
    add("&Reset Device", [this]() {
      if (ISBag* r = Root())
        if (ISPropertyAction* reset = r->GetPropertyAction(QStringLiteral("Acquisition.Reset device")))
          reset->Set();
    });
  if (stopped)
    add("&Set To Default", [this]() {
      QStandardItem* item = m_Model->itemFromIndex(currentIndex().sibling(currentIndex().row(), 0));
      ISBag* r = Root();
      if (item == nullptr || r == nullptr)
        return;
      const QString path = item->data(Qt::ToolTipRole).toString();
      if (ISBag* bag = path.isEmpty() ? r : r->GetObject(path))
        bag->SetAllToDefault();
    });

  const QString first = paths.first();
  auto removeMemory = [this, paths]() { emit SigRemoveMemoryNodes(paths); };
  if (first.count(QLatin1Char('.')) == 1) {
    if (first.contains(QLatin1String("Memory."))) {
      add("&Remove", removeMemory);
    } else if (first.contains(QLatin1String("Exporter."))) {
      add("&Remove", [this, first]() {
        if (auto* manager = Find<CExportManager>(Root(), QStringLiteral("Exporter")))
          if (ISBag* exporter = manager->GetObject(first))
            manager->RemoveExporter(exporter);
      });
    } else if (first.contains(QLatin1String("Measure."))) {
      add("&Remove", [this, paths]() { emit SigRemoveMeasureNodes(paths); });
    } else if (first.contains(QLatin1String("Math."))) {
      add("&Remove", [this, paths]() {
        if (auto* manager = Find<CMathManager>(Root(), QStringLiteral("Math")))
          manager->RemoveMath(paths);
      });
      add("&Save To Memory", [this, paths]() {
        if (auto* data = Find<CDataMgr>(Root(), QStringLiteral("DataMgr")))
          data->SaveToMemory(paths);
      });
    } else if (first.contains(QLatin1String("Digitizer"))) {
      if (Streams(root ? root->GetObject(first) : nullptr))
        add("&Add Exporter", [this, first]() {
          auto* digitizer = Find<CDigitizer>(Root(), first);
          auto* manager = Find<CExportManager>(Root(), QStringLiteral("Exporter"));
          if (digitizer != nullptr && manager != nullptr)
            manager->AddChannelExporters(digitizer);
        });
    }
  } else if (first == QLatin1String("Memory")) {
    add("&Remove all", [this]() {
      QStringList names;
      if (auto* manager = Find<CMemoryManager>(Root(), QStringLiteral("Memory")))
        manager->GetMemoryNames(names);
      emit SigRemoveMemoryNodes(names);
    });
  } else if (first == QLatin1String("Exporter") || first == QLatin1String("Measure") ||
             first == QLatin1String("Math")) {
    const char* addText = first == QLatin1String("Exporter") ? "&Add Exporter"
                          : first == QLatin1String("Measure") ? "&Add Measure"
                                                              : "&Add Math";
    add(addText, [this, first]() { Fire(Find<ISBag>(Root(), first), QStringLiteral("Add")); });
    add("&Remove all", [this, first]() { Fire(Find<ISBag>(Root(), first), QStringLiteral("Remove all")); });
  } else if (!channel.isEmpty()) {
    add("&Save To Memory", [this, paths]() {
      if (auto* data = Find<CDataMgr>(Root(), QStringLiteral("DataMgr")))
        data->SaveToMemory(paths);
    });
    ISBag* bag = root ? root->GetObject(channel) : nullptr;
    if (Streams(bag ? bag->Parent() : nullptr))
      add("&Add Exporter", [this, channel]() {
        if (Find<CChannel>(Root(), channel) == nullptr)
          return;
        if (auto* manager = Find<CExportManager>(Root(), QStringLiteral("Exporter")))
          manager->AddExporter(QString());
      });
  }

  if (entries.empty())
    return;
  QAction* chosen = menu.exec(event->globalPos());
  for (auto& entry : entries)
    if (entry.first == chosen && chosen != nullptr)
      entry.second();
}

void CHierarchyView::keyPressEvent(QKeyEvent* event) {
  if (!event->matches(QKeySequence::Delete)) {
    event->ignore();
    return;
  }
  ISBag* root = Root();
  const QString selected = m_SelectedBag.Value();
  ISBag* bag = root ? root->GetObject(selected) : nullptr;
  if (bag == nullptr)
    return;
  if (dynamic_cast<CMath*>(bag) != nullptr) {
    Fire(root, QStringLiteral("Math.Remove"));
  } else if (dynamic_cast<CMeasureManager*>(bag->Parent()) != nullptr) {
    // A measurement node is a child of the measure manager.
    Fire(root, QStringLiteral("Measure.Remove"));
  } else if (dynamic_cast<CMathManager*>(bag) != nullptr || dynamic_cast<CMeasureManager*>(bag) != nullptr) {
    Fire(bag, QStringLiteral("Remove all"));
  } else if (dynamic_cast<CMemory*>(bag) != nullptr) {
    emit SigRemoveMemoryNodes(QStringList(selected));
  } else if (auto* memory = dynamic_cast<CMemoryManager*>(bag)) {
    QStringList names;
    memory->GetMemoryNames(names);
    emit SigRemoveMemoryNodes(names);
  }
}
