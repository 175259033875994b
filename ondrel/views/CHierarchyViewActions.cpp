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

// Does nothing for a null bag or an unknown action, so callers can pass lookup results straight
// in. The name can be a path: kDeleteKey fires "Math.Remove" from the root.
void Fire(ISBag* bag, const QString& action) {
  if (ISPropertyAction* a = bag ? bag->GetPropertyAction(action) : nullptr)
    a->Set();
}

// Null when the root is null, when nothing is found at the path, or when what is found is not a T;
// one pointer test covers all three.
template <class T>
T* Find(ISBag* root, const QString& path) {
  return dynamic_cast<T*>(root ? root->GetObject(path) : nullptr);
}

// A bag whose "Result" lookup leads back to the bag itself does not count, nor does a result whose
// "Type" is 2. The cast to ISBag gives both sides of the comparison the same pointer type.
bool HasPlottableResult(ISBag* bag) {
  auto* result = dynamic_cast<CResult*>(bag->GetObject(QStringLiteral("Result")));
  return result != nullptr && static_cast<ISBag*>(result) != bag && result->GetInt(QStringLiteral("Type")) != 2;
}

bool Streams(ISBag* bag) {
  return bag != nullptr && bag->GetString(QStringLiteral("Operating mode")) == QLatin1String("Streaming");
}

// The effects of the entries. Each gets the node paths copied when the menu
// was built and looks up from the root again what it works on.
using Effect = void (*)(CHierarchyView& view, const QStringList& paths);

void RemoveMemories(CHierarchyView& view, const QStringList& paths) { emit view.SigRemoveMemoryNodes(paths); }

// Ignores the paths, which is why the Delete key can call it with an empty list; effects that take
// paths.first() need at least one. Without a memory manager the signal still goes out, with an
// empty list.
void RemoveAllMemories(CHierarchyView& view, const QStringList&) {
  QStringList names;
  if (auto* manager = Find<CMemoryManager>(view.Root(), QStringLiteral("Memory")))
    manager->GetMemoryNames(names);
  emit view.SigRemoveMemoryNodes(names);
}

void RemoveExporter(CHierarchyView& view, const QStringList& paths) {
  if (auto* manager = Find<CExportManager>(view.Root(), QStringLiteral("Exporter")))
    if (ISBag* exporter = manager->GetObject(paths.first()))
      manager->RemoveExporter(exporter);
}

void RemoveMeasures(CHierarchyView& view, const QStringList& paths) { emit view.SigRemoveMeasureNodes(paths); }

void RemoveMath(CHierarchyView& view, const QStringList& paths) {
  if (auto* manager = Find<CMathManager>(view.Root(), QStringLiteral("Math")))
    manager->RemoveMath(paths);
}

void SaveToMemory(CHierarchyView& view, const QStringList& paths) {
  if (auto* data = Find<CDataMgr>(view.Root(), QStringLiteral("DataMgr")))
    data->SaveToMemory(paths);
}

void AddChannelExporters(CHierarchyView& view, const QStringList& paths) {
  auto* digitizer = Find<CDigitizer>(view.Root(), paths.first());
  auto* manager = Find<CExportManager>(view.Root(), QStringLiteral("Exporter"));
  if (digitizer != nullptr && manager != nullptr)
    manager->AddChannelExporters(digitizer);
}

void AddExporter(CHierarchyView& view, const QStringList& paths) {
  auto* manager = Find<CExportManager>(view.Root(), QStringLiteral("Exporter"));
  if (manager != nullptr && Find<CChannel>(view.Root(), paths.first()) != nullptr)
    manager->AddExporter(QString());
}

// The manager's own actions; the path is the manager's.
void FireAdd(CHierarchyView& view, const QStringList& paths) {
  Fire(Find<ISBag>(view.Root(), paths.first()), QStringLiteral("Add"));
}

void FireRemoveAll(CHierarchyView& view, const QStringList& paths) {
  Fire(Find<ISBag>(view.Root(), paths.first()), QStringLiteral("Remove all"));
}

// Whether an entry is offered for the node at the first path.
using Offered = bool (*)(ISBag* node);

bool Always(ISBag*) { return true; }
bool NodeStreams(ISBag* node) { return Streams(node); }
// Asked about a channel, it reads the operating mode one level up, from the channel's parent.
bool DigitizerStreams(ISBag* node) { return node != nullptr && Streams(node->Parent()); }

struct Entry {
  const char* text;
  Effect effect;
  Offered offered;
};

// The entries of a node, by its path: `key` is contained in a manager
// child's path, or equals a manager node's.
struct NodeEntries {
  const char* key;
  // Rows with a single entry leave the second one zeroed; addAll tests the text first and so never
  // calls its null `offered`.
  Entry entries[2];
};

// Searched in order for paths with exactly one dot, and the first key found anywhere in the path
// wins. "Math.A" contains "Math." and gets "&Remove" and "&Save To Memory"; a "Digitizer" row gets
// its entry only while its bag is streaming.
const NodeEntries kManagerChildren[] = {
    {"Memory.", {{"&Remove", RemoveMemories, Always}}},
    {"Exporter.", {{"&Remove", RemoveExporter, Always}}},
    {"Measure.", {{"&Remove", RemoveMeasures, Always}}},
    {"Math.", {{"&Remove", RemoveMath, Always}, {"&Save To Memory", SaveToMemory, Always}}},
    {"Digitizer", {{"&Add Exporter", AddChannelExporters, NodeStreams}}},
};

const NodeEntries kManagerNodes[] = {
    {"Memory", {{"&Remove all", RemoveAllMemories, Always}}},
    {"Exporter", {{"&Add Exporter", FireAdd, Always}, {"&Remove all", FireRemoveAll, Always}}},
    {"Measure", {{"&Add Measure", FireAdd, Always}, {"&Remove all", FireRemoveAll, Always}}},
    {"Math", {{"&Add Math", FireAdd, Always}, {"&Remove all", FireRemoveAll, Always}}},
};

// Used only for a channel that has a plottable result and whose path does not have exactly one
// dot. The key is empty because no path is compared with it.
const NodeEntries kChannel = {
    "", {{"&Save To Memory", SaveToMemory, Always}, {"&Add Exporter", AddExporter, DigitizerStreams}}};

// The Delete key, by the class of the selected bag: the first row that
// applies acts.
struct DeleteRow {
  // Called with a non-null bag only: keyPressEvent returns before the table when the selection
  // finds none, so the rows may call into it directly.
  bool (*applies)(ISBag* bag);
  void (*effect)(CHierarchyView& view, ISBag* bag, const QString& selected);
};

// Order counts, since the search stops at the first row that applies: a bag under the measure
// manager is taken by the second row before the tests for managers and memories are tried. A bag
// that no row accepts is left alone.
const DeleteRow kDeleteKey[] = {
    {[](ISBag* b) { return dynamic_cast<CMath*>(b) != nullptr; },
     [](CHierarchyView& v, ISBag*, const QString&) { Fire(v.Root(), QStringLiteral("Math.Remove")); }},
    // A measurement node is a child of the measure manager.
    {[](ISBag* b) { return dynamic_cast<CMeasureManager*>(b->Parent()) != nullptr; },
     [](CHierarchyView& v, ISBag*, const QString&) { Fire(v.Root(), QStringLiteral("Measure.Remove")); }},
    {[](ISBag* b) { return dynamic_cast<CMathManager*>(b) != nullptr || dynamic_cast<CMeasureManager*>(b) != nullptr; },
     [](CHierarchyView&, ISBag* b, const QString&) { Fire(b, QStringLiteral("Remove all")); }},
    {[](ISBag* b) { return dynamic_cast<CMemory*>(b) != nullptr; },
     [](CHierarchyView& v, ISBag*, const QString& selected) { emit v.SigRemoveMemoryNodes(QStringList(selected)); }},
    {[](ISBag* b) { return dynamic_cast<CMemoryManager*>(b) != nullptr; },
     [](CHierarchyView& v, ISBag*, const QString&) { RemoveAllMemories(v, {}); }},
};

} // namespace

// With no "GUI.Menu" in the tree the acquisition counts as stopped, so "&Set To Default" is
// offered then too.
bool CHierarchyView::IsStopped() {
  auto* menu = Find<TopMenu>(Root(), QStringLiteral("GUI.Menu"));
  return menu == nullptr || menu->IsStopped();
}

// Appends at most one path, that of the first selected row, taken from the tool tip of column 0;
// with nothing selected the list stays as it was.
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
  // GetSelectedPaths gives one path at most, so this runs once and the flags describe a single
  // row.
  for (const QString& path : paths) {
    ISBag* bag = root ? root->GetObject(path) : nullptr;
    if (bag == nullptr)
      continue;
    // A plottable result settles the matter: the row gets "&View In Graph", and the digitizer test
    // below is not reached. Only here is `channel` set, so a channel without such a result gets
    // neither of the kChannel entries.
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
      // A row without a path stands for the root, so SetAllToDefault is then called on the root
      // bag.
      const QString path = item->data(Qt::ToolTipRole).toString();
      if (ISBag* bag = path.isEmpty() ? r : r->GetObject(path))
        bag->SetAllToDefault();
    });

  const QString first = paths.first();
  auto addAll = [&](const NodeEntries& row) {
    ISBag* node = root ? root->GetObject(first) : nullptr;
    for (const Entry& e : row.entries)
      if (e.text != nullptr && e.offered(node))
        add(e.text, [this, paths, effect = e.effect]() { effect(*this, paths); });
  };
  // One dot means a child of a top-level bag, such as "Memory.A". "Memory" with none, or "A.B.C"
  // with two, goes to the exact match and then to the channel entries.
  if (first.count(QLatin1Char('.')) == 1) {
    for (const NodeEntries& row : kManagerChildren)
      if (first.contains(QLatin1String(row.key))) {
        addAll(row);
        break;
      }
  } else {
    bool manager = false;
    for (const NodeEntries& row : kManagerNodes)
      if (first == QLatin1String(row.key)) {
        addAll(row);
        manager = true;
      }
    if (!manager && !channel.isEmpty())
      addAll(kChannel);
  }

  if (entries.empty())
    return;
  // Blocks until the menu closes and returns null when it is dismissed. The effect runs only after
  // that, while `menu` and its actions still exist, so the action pointers can be compared.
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
  // The Delete key works on the shared "Selected bag", while the menu takes its path from the
  // tree's selected row.
  const QString selected = m_SelectedBag.Value();
  ISBag* bag = root ? root->GetObject(selected) : nullptr;
  if (bag == nullptr)
    return;
  for (const DeleteRow& row : kDeleteKey)
    if (row.applies(bag)) {
      row.effect(*this, bag, selected);
      return;
    }
}
