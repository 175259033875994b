/*
 * Shows the tree of bags under the root as rows of two columns, a name and a status or source
 * text, and keeps them in step with the bags. A row's first item carries the bag's path in its
 * tooltip role, and m_Index maps that path to the row, so signals and property notifications find
 * their row without a search. The tree is built when the hierarchy is created and again when a
 * setup is loaded; after that, bags are added and removed one by one. Selection, expansion and
 * width live in properties of the view itself, and writes the view makes on its own behalf are
 * often muted so that it does not answer them.
 */
#include "CHierarchyView.h"

#include "../shell/CPaneSplitter.h"

#include "CHeader.h"
#include "shell/CPaneSplitter.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <graphs/CGraphList.h>
#include <shell/CMainApplication.h>
#include <shell/ShellConstants.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItem>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace {

// Holds the names of the listed ancestors joined by dots, without the root's. It can differ from
// the bag's own path: when B is unlisted, a bag C below A.B has the node path "A.C".
constexpr int kNodePathRole = Qt::UserRole + 4;

const QString kSimulator = QStringLiteral("Simulator");
const QString kSimulatorMark = QStringLiteral("(Simulator)");

// The "Enable" of a bag is switched in the tree unless it is hidden or internal.
bool Checkable(ISProperty& enable) { return (enable.Flag() & (PropertyFlag::kHidden | PropertyFlag::kInternal)) == 0; }

// Climbs from the property's parent to the nearest digitizer; null when there is none above it.
CDigitizer* OwningDigitizer(ISProperty& property) {
  for (ISObject* o = property.GetParent(); o != nullptr; o = o->GetParent())
    if (auto* digitizer = dynamic_cast<CDigitizer*>(o))
      return digitizer;
  return nullptr;
}

// A board-driven state or error number names its entry when the table has
// one; any other value is shown as the number.
QString TableText(const QStringList& table, int value) {
  return value >= 0 && value < table.size() ? table[value] : QString::number(value);
}

} // namespace

CHierarchyView::CHierarchyView(const QRect& geometry, bool developerMode)
    : QTreeView(nullptr), SBag(QStringLiteral("Hierarchy")), m_Model(nullptr), m_Header(nullptr) {
  SetFlag(BagFlag::kView, true);
  // The last argument is 1 in developer mode and 2 otherwise.
  InitializeProperty(m_ShowAllInternal, QStringLiteral("Show all internal"), false,
                     {QStringLiteral("False"), QStringLiteral("True")}, 2 - int(developerMode));
  InitializeProperty(m_SelectedBag, QStringLiteral("Selected bag"), QStringLiteral("ondrel"), 0x1);
  InitializeProperty(m_ExpandedHierarchy, QStringLiteral("Expanded hierarchy"), QString(), 0x41);
  InitializeProperty(m_Width, QStringLiteral("Width"), 300, INT_MIN, INT_MAX, 1, QStringLiteral("pixel"), 0x1);
  setGeometry(geometry);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragEnabled(true);
  m_Model = new GraphListModel(this);
  setModel(m_Model);
  // Until OnSetupLoaded sets this, changes of width are not stored and notifications of the
  // selected bag are ignored.
  m_SetupLoaded = false;
  m_CheckToggled = false;
  m_Model->setColumnCount(2);
  m_Header = new CHeader(this);
  setHeader(m_Header);
  // Queued: the sections settle within one layout pass.
  connect(m_Header, &QHeaderView::sectionResized, this, &CHierarchyView::FitColumns, Qt::QueuedConnection);
  setDragEnabled(true);
  m_Model->setHorizontalHeaderLabels({QStringLiteral(" "), QStringLiteral(" ")});
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Both calls need Root(), so they wait for the signal instead of running in the constructor.
  connect(this, &CHierarchyView::SigHierarchyCreated, this, [this]() {
    ConnectSignals();
    OnShowDeviceTree();
  });
}

CHierarchyView::~CHierarchyView() = default;

// The unique connections let this run again without a slot being called twice. SigBagAdded is left
// out here and connected in OnSetupLoaded.
void CHierarchyView::ConnectSignals() {
  connect(m_Header->ChannelButton(), &QPushButton::clicked, this, &CHierarchyView::OnChannelBtnClick,
          Qt::UniqueConnection);
  connect(m_Header->DigitizerButton(), &QPushButton::clicked, this, &CHierarchyView::OnDigitizerBtnClick,
          Qt::UniqueConnection);
  connect(this, &QTreeView::clicked, this, &CHierarchyView::OnTreeItemClick, Qt::UniqueConnection);
  connect(m_Model, &QStandardItemModel::itemChanged, this, &CHierarchyView::OnEnablePropChange, Qt::UniqueConnection);
  connect(m_Model, &QAbstractItemModel::rowsRemoved, this, &CHierarchyView::OnRowsRemoved, Qt::UniqueConnection);
  if (auto* root = dynamic_cast<CMainApplication*>(Root())) {
    connect(root, &CMainApplication::SigSetupLoaded, this, &CHierarchyView::OnSetupLoaded, Qt::UniqueConnection);
    connect(root, &CMainApplication::SigBagRemoved, this, &CHierarchyView::OnBagRemoved, Qt::UniqueConnection);
    connect(root, &CMainApplication::SigBagBeforeRemove, this, &CHierarchyView::OnBagBeforeRemove,
            Qt::UniqueConnection);
  }
}

QStandardItem* CHierarchyView::TopItem() const { return m_Model->item(0, 0); }

// The stored indexes are persistent and so follow their rows when others are inserted or removed
// above them. An unknown path gives null.
QStandardItem* CHierarchyView::ItemOf(const QString& path) const {
  auto it = m_Index.find(path);
  return it == m_Index.end() ? nullptr : m_Model->itemFromIndex(*it);
}

// Looks for a child whose name contains "Result". skipDirect passes over the names of the direct
// children but not of those deeper down, since the recursion hands on false. For A > B > Result, a
// recursive search that skips direct children succeeds on A and fails on B.
bool CHierarchyView::HasResultChild(ISBag* bag, bool skipDirect, bool recursive) {
  for (int i = 0; bag != nullptr && i < bag->NumObjects(); ++i) {
    ISBag* child = bag->Object(i);
    if (child == nullptr)
      continue;
    if (!skipDirect && child->Name().contains(QLatin1String("Result")))
      return true;
    if (recursive && HasResultChild(child, false, true))
      return true;
  }
  return false;
}

// Looks at direct children alone; an empty or unknown path gives false.
bool CHierarchyView::HasResultNode(const QString& path) {
  ISBag* root = Root();
  ISBag* bag = root != nullptr && !path.isEmpty() ? root->GetObject(path) : nullptr;
  return bag != nullptr && HasResultChild(bag, false, false);
}

// Writes a property while this view's own notification is held, so that OnPropertyNotify does not
// act on a value the view has just set.
void CHierarchyView::SetBlocked(ISProperty& property, const QString& value) {
  NotifyHold mute(property, this);
  property.SetValue(value);
}

// ---- rows

QStandardItem* CHierarchyView::CreateItem(ISBag* bag, QStandardItem* parent, int row, bool force) {
  // The text grows from name, model and serial number: "D1" with model "X" and serial "17" reads
  // "D1: X 17". A channel adds its own name after a colon, which the "Name" notification later
  // replaces.
  QString text = bag->Name();
  if (ISPropertyStr* model = bag->GetPropertyStr(QStringLiteral("Model"))) {
    const QString value = model->ValueStr(false);
    if (!value.isEmpty())
      text += QStringLiteral(": ") + value;
  }
  if (ISPropertyStr* serial = bag->GetPropertyStr(QStringLiteral("Serial number")))
    text += QLatin1Char(' ') + serial->ValueStr(false);
  if (dynamic_cast<CChannel*>(bag) != nullptr) {
    if (ISPropertyStr* name = bag->GetPropertyStr(QStringLiteral("Name"))) {
      name->AttachEventSink(this);
      const QString value = name->ValueStr(false);
      if (!value.isEmpty())
        text += QStringLiteral(": ") + value;
    }
  }
  // An unlisted bag returns null and gets no row unless forced. An event sink attached above may
  // still notify, and OnPropertyNotify then finds no item and returns.
  if ((bag->Flag() & BagFlag::kUnlisted) != 0 && !force)
    return nullptr;

  auto* item = new QStandardItem(text);
  const QString parentPath = parent->data(kNodePathRole).toString();
  // Directly below the top item, whose node path is empty, the path is just the bag's name.
  item->setData(parentPath.isEmpty() ? bag->Name() : parentPath + QLatin1Char('.') + bag->Name(), kNodePathRole);
  if (ISProperty* icon = bag->GetProperty(QStringLiteral("Icon path")))
    item->setIcon(QIcon(icon->ValueStr(false)));
  item->setData(bag->Name(), Qt::AccessibleTextRole);
  // The check state is set before the item joins the model, so itemChanged does not fire and
  // OnEnablePropChange is not run for it.
  if (ISProperty* enable = bag->GetProperty(QStringLiteral("Enable"))) {
    enable->AttachEventSink(this);
    if (Checkable(*enable)) {
      item->setCheckable(true);
      item->setCheckState(enable->ValueInt() != 0 ? Qt::Checked : Qt::Unchecked);
    }
  }
  if (ISProperty* active = bag->GetProperty(QStringLiteral("Active"))) {
    // An inactive bag keeps its row but cannot be selected, and RestoreSelection then turns to its
    // owner.
    if (active->ValueInt() == 0) {
      item->setDropEnabled(false);
      item->setDragEnabled(false);
      item->setEnabled(false);
      item->setSelectable(false);
    }
    active->AttachEventSink(this);
  }
  // More than a tooltip: this path is the key in m_Index and the way back from a row to its bag,
  // so it must stay the bag's exact path.
  item->setData(bag->Path(), Qt::ToolTipRole);

  // Matches an M followed by digits to the end, such as "M12", but not "M" or "M1a"; the exporter
  // pattern does the same with E.
  static const QRegularExpression memory(QStringLiteral("^(M)\\d+$"));
  static const QRegularExpression exporter(QStringLiteral("^(E)\\d+$"));
  QString second;
  if (memory.match(bag->Name()).hasMatch())
    second = bag->GetString(QStringLiteral("File path"));
  else if (exporter.match(bag->Name()).hasMatch())
    second = bag->GetString(QStringLiteral("Source"));
  // A memory whose file failed to load says so on its row.
  const QString status = memory.match(bag->Name()).hasMatch() ? bag->GetString(QStringLiteral("Status")) : QString();
  const bool failed = status.startsWith(QLatin1String("Failed to load"));
  if (failed) {
    item->setIcon(QIcon(QStringLiteral(":/Resources/RedStatus.png")));
    // With status "Failed to load" and file "a.wfm" the cell reads "Failed to load (a.wfm)".
    second = status + QStringLiteral(" (") + second + QLatin1Char(')');
  }
  auto* cell = new QStandardItem(second);
  if (!second.isEmpty())
    cell->setData(second, Qt::ToolTipRole);
  cell->setDragEnabled(false);

  // A row is inserted, never written over one the parent already holds.
  parent->insertRow(qBound(0, row, parent->rowCount()), QList<QStandardItem*>{item, cell});
  // The index exists only once the item is in the model, so this has to follow the insertion.
  m_Index.insert(bag->Path(), QPersistentModelIndex(item->index()));
  return item;
}

// Adds rows for everything below the bag, depth first. With "Show all internal" on, unlisted bags
// get rows of their own.
void CHierarchyView::AddChildren(ISBag* bag, QStandardItem* parent) {
  const bool showAll = m_ShowAllInternal.ValueInt() != 0;
  for (int i = 0; i < bag->NumObjects(); ++i) {
    ISBag* child = bag->Object(i);
    if (child == nullptr)
      continue;
    // The children of an unlisted bag join the rows the parent item already
    // holds, after them.
    QStandardItem* item = CreateItem(child, parent, parent->rowCount(), showAll);
    if (child->NumObjects() > 0)
      AddChildren(child, item != nullptr ? item : parent);
  }
}

// Builds the whole tree anew. Items from before the call are deleted, so no pointer to one may be
// kept across it.
void CHierarchyView::OnShowDeviceTree() {
  ISBag* root = Root();
  if (root == nullptr)
    return;
  auto* top = new QStandardItem(root->Name());
  m_Index.clear();
  top->setData(root->Name(), Qt::ToolTipRole);
  // The empty node path keeps the root's name out of the paths below it.
  top->setData(QString(), kNodePathRole);
  // Removing the rows, unlike clearing the model, leaves the columns and header labels in place.
  m_Model->removeRows(0, m_Model->rowCount());
  m_Model->setItem(0, 0, top);
  // The root is indexed by its name, which is why callers compare an owner with the root before
  // they look up its row.
  m_Index.insert(root->Name(), QPersistentModelIndex(top->index()));
  AddChildren(root, top);
  expand(top->index());
  // The new items have plain texts, so the mark has to be put back.
  ApplySimulatorMark();
}

// Inserts a bag's row at its place among its siblings by removing the rows from that place on and
// creating them again. If B is added between A and C, its position is 1: the row of C goes, then B
// and C are inserted at 1 and 2. A bag its owner does not list is ignored.
void CHierarchyView::AddBag(ISBag* bag, QStandardItem* parent, bool force) {
  ISBag* owner = bag->Parent();
  if (owner == nullptr)
    return;
  int position = -1;
  for (int i = 0; i < owner->NumObjects() && position < 0; ++i)
    if (owner->Object(i) != nullptr && owner->Object(i)->Name() == bag->Name())
      position = i;
  if (position < 0)
    return;
  for (int i = position; i < owner->NumObjects(); ++i) {
    ISBag* sibling = owner->Object(i);
    QStandardItem* old = sibling ? ItemOf(sibling->Path()) : nullptr;
    // A sibling without a row, or whose row hangs under another item, has nothing to remove here.
    if (old == nullptr || old->parent() != parent)
      continue;
    // The paths are read from the items, and removeRow deletes those, so the index must be cleaned
    // first.
    ForgetItem(old);
    parent->removeRow(old->row());
  }
  for (int i = position; i < owner->NumObjects(); ++i) {
    ISBag* sibling = owner->Object(i);
    if (sibling == nullptr)
      continue;
    QStandardItem* item = CreateItem(sibling, parent, i, force);
    if (item == nullptr)
      return;
    for (int c = 0; c < sibling->NumObjects(); ++c)
      if (ISBag* child = sibling->Object(c))
        AddBag(child, item, force);
  }
}

// Drops the item and its whole subtree from m_Index; the rows themselves stay for the caller to
// remove.
void CHierarchyView::ForgetItem(QStandardItem* item) {
  if (item == nullptr)
    return;
  m_Index.remove(item->data(Qt::ToolTipRole).toString());
  for (int r = 0; r < item->rowCount(); ++r)
    ForgetItem(item->child(r, 0));
}

void CHierarchyView::OnBagAdded(ISBag* pBag) {
  ISBag* owner = pBag ? pBag->Parent() : nullptr;
  if (owner == nullptr)
    return;
  ISBag* root = Root();
  // When the owner has no row, nothing is added.
  if (QStandardItem* parent = ItemOf(owner == root ? root->Name() : owner->Path()))
    AddBag(pBag, parent, m_ShowAllInternal.ValueInt() != 0);
}

// Works from the path alone and does not need the bag to exist any longer.
void CHierarchyView::OnBagRemoved(QString path) {
  QStandardItem* item = ItemOf(path);
  if (item == nullptr)
    return;
  ForgetItem(item);
  m_Model->removeRow(item->row(), item->index().parent());
}

// Enters the remaining children of the parent again with their present indexes. Removal at the top
// level passes an invalid parent, for which there is no item, and ends here.
void CHierarchyView::OnRowsRemoved(const QModelIndex& parent, int, int) {
  QStandardItem* item = m_Model->itemFromIndex(parent);
  if (item == nullptr)
    return;
  for (int r = 0; r < item->rowCount(); ++r)
    if (QStandardItem* child = item->child(r, 0))
      m_Index.insert(child->data(Qt::ToolTipRole).toString(), QPersistentModelIndex(child->index()));
}

void CHierarchyView::OnBagBeforeRemove(ISBag* pBag) {
  if (pBag == nullptr)
    return;
  // The selection leaves the bag and everything below it, or it would name
  // a deleted bag.
  const QString path = pBag->Path();
  const QString selected = m_SelectedBag.Value();
  // The dot keeps the test to real descendants: removing "A.B1" does not touch a selection of
  // "A.B10".
  if (selected != path && !selected.startsWith(path + QLatin1Char('.')))
    return;
  ISBag* owner = pBag->Parent();
  if (owner == nullptr)
    return;
  ISBag* root = Root();
  // This write is not muted, so the notification reaches RestoreSelection and the visible
  // selection moves to the owner.
  if (QStandardItem* item = ItemOf(owner == root ? root->Name() : owner->Path()))
    m_SelectedBag.SetValue(item->data(kNodePathRole).toString());
}

// ---- selection, check boxes

void CHierarchyView::OnTreeItemClick(const QModelIndex& index) {
  // A click on a check box changes the item first and reports the click afterwards. The flag set
  // by OnEnablePropChange uses up that click, so toggling a box does not also select the row.
  if (m_CheckToggled) {
    m_CheckToggled = false;
    return;
  }
  // Paths are stored on the first column's item, so a click on the second is taken as one on the
  // first.
  const QModelIndex first = index.column() == 1 ? index.sibling(index.row(), 0) : index;
  QStandardItem* item = m_Model->itemFromIndex(first);
  if (item != nullptr && item->isSelectable())
    SelectItem(item);
}

void CHierarchyView::SelectItem(QStandardItem* item) {
  // Unmuted, this would run RestoreSelection, which emits the click signal itself, and the bag
  // would be reported twice.
  SetBlocked(m_SelectedBag, item->data(kNodePathRole).toString());
  ISBag* root = Root();
  if (ISBag* bag = root ? root->GetObject(item->data(Qt::ToolTipRole).toString()) : nullptr)
    emit SigDeviceTreeItemClick(*bag);
}

// Runs on any change of an item, its text and icon included, so it compares the box with the
// property and acts only on a difference. That also ends the loop when OnPropertyNotify sets the
// box from the property.
void CHierarchyView::OnEnablePropChange(QStandardItem* item) {
  if (item == nullptr || !item->isCheckable())
    return;
  ISBag* root = Root();
  ISBag* bag = root ? root->Object(item->data(Qt::ToolTipRole).toString()) : nullptr;
  ISProperty* enable = bag ? bag->GetProperty(QStringLiteral("Enable")) : nullptr;
  if (enable == nullptr)
    return;
  const int before = enable->ValueInt() != 0;
  const int wanted = item->checkState() == Qt::Checked;
  if (before == wanted)
    return;
  if (Checkable(*enable)) {
    // The acquisition worker reads the setup under the digitizer's lock.
    CDigitizer* digitizer = OwningDigitizer(*enable);
    CWriteLocker hold(digitizer ? digitizer->GetSetupLock() : nullptr);
    enable->SetValue(wanted);
  }
  // The value is read again because the property may not have taken the change; the next click is
  // swallowed only if it did.
  if (m_SetupLoaded && (enable->ValueInt() != 0) != bool(before))
    m_CheckToggled = true;
}

// Finds a row by node path, or gives an invalid index. The match starts at the first child of the
// top item, so the top is compared separately, and a top without children has no index to start
// from.
QModelIndex CHierarchyView::FindNode(const QString& nodePath) const {
  QStandardItem* top = TopItem();
  if (top == nullptr)
    return QModelIndex();
  if (top->data(kNodePathRole).toString() == nodePath)
    return top->index();
  if (top->rowCount() == 0)
    return QModelIndex();
  const QModelIndexList hits = m_Model->match(m_Model->index(0, 0, top->index()), kNodePathRole, nodePath, 1,
                                              Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive);
  return hits.isEmpty() ? QModelIndex() : hits.first();
}

// Brings the view to the bag named by m_SelectedBag. A selectable row is taken as it is, an
// inactive one gives way to its owner, and a path without a row falls back to the top.
void CHierarchyView::RestoreSelection() {
  ISBag* root = Root();
  QStandardItem* top = TopItem();
  if (root == nullptr || top == nullptr)
    return;
  QModelIndex chosen = top->index();
  ISBag* chosenBag = root;
  const QModelIndex hit = FindNode(m_SelectedBag.Value());
  if (hit.isValid()) {
    QStandardItem* item = m_Model->itemFromIndex(hit);
    ISBag* bag = root->GetObject(item->data(Qt::ToolTipRole).toString());
    if (bag != nullptr && item->isSelectable()) {
      chosen = hit;
      chosenBag = bag;
    } else if (bag != nullptr) {
      // An inactive channel: its digitizer stands in for it.
      ISBag* owner = bag->Parent();
      if (owner == nullptr)
        return;
      const QString ownerPath = owner == root ? root->Name() : owner->Path();
      m_SelectedBag.SetValue(ownerPath);
      chosenBag = owner;
      chosen = FindNode(ownerPath);
      if (!chosen.isValid())
        return;
    } else {
      // The row exists but its bag was not found: the row is highlighted while the signal below
      // reports the root.
      chosen = hit;
    }
  } else {
    OnTreeItemClick(top->index());
  }
  selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  setCurrentIndex(chosen);
  // Emitted directly and not through SelectItem, so the stored selection is not written again.
  emit SigDeviceTreeItemClick(*chosenBag);
}

// ---- expansion

void CHierarchyView::CollectExpanded(const QModelIndex& index) {
  // A collapsed row ends the descent, so rows expanded beneath it are not recorded.
  if (!index.isValid() || !isExpanded(index))
    return;
  const QString path = index.data(kNodePathRole).toString();
  // The top item's path is empty and is left out; RestoreExpanded opens that row by itself.
  if (!path.isEmpty())
    m_Expanded += path + QLatin1Char(',');
  for (int r = 0; r < m_Model->rowCount(index); ++r)
    CollectExpanded(m_Model->index(r, 0, index));
}

void CHierarchyView::SaveExpanded() {
  m_Expanded.clear();
  for (int r = 0; r < m_Model->rowCount(); ++r)
    CollectExpanded(m_Model->index(r, 0));
  // Takes off the last comma: "A,A.B," becomes "A,A.B". An empty string stays empty.
  m_Expanded.chop(1);
  SetBlocked(m_ExpandedHierarchy, m_Expanded);
}

void CHierarchyView::RestoreExpanded() {
  QStandardItem* top = TopItem();
  if (top == nullptr)
    return;
  expand(top->index());
  // Paths that no longer have a row are skipped. An empty list splits into one empty part, which
  // finds the top row and does no harm.
  for (const QString& part : m_Expanded.split(QLatin1Char(','))) {
    const QModelIndex hit = FindNode(part);
    if (hit.isValid())
      expand(hit);
  }
}

// Opens the rows of bags that have a result at least two levels down, so a bag whose results are
// its direct children stays as it is. The ancestors of a matching bag match as well, so the order
// of m_Index does not matter.
void CHierarchyView::OnChannelBtnClick() {
  ISBag* root = Root();
  for (auto it = m_Index.begin(); root != nullptr && it != m_Index.end(); ++it) {
    ISBag* bag = root->Object(it.key());
    if (bag != nullptr && it->isValid() && HasResultChild(bag, true, true))
      expand(*it);
  }
}

// Opens the top row and its children, which brings the third level into view.
void CHierarchyView::OnDigitizerBtnClick() { expandToDepth(1); }

// ---- setup load and the simulator mark

void CHierarchyView::OnSetupLoaded() {
  // The rows must exist before selection and expansion can look them up, so the rebuild comes
  // first.
  OnShowDeviceTree();
  m_SetupLoaded = true;
  RestoreSelection();
  RestoreExpanded();
  m_ExpandedHierarchy.SetFlag(FLAG_PULL, true);
  // Connected only now: bags added during the load are picked up by the rebuild above.
  if (auto* root = dynamic_cast<CMainApplication*>(Root()))
    connect(root, &CMainApplication::SigBagAdded, this, &CHierarchyView::OnBagAdded, Qt::UniqueConnection);
}

// Marks the first row below the top. The wish is kept in m_SimulatorMark, so it can be made before
// the row exists and survives a rebuild. A text that already contains "Simulator" is left alone,
// which prevents a second mark.
void CHierarchyView::ApplySimulatorMark() {
  QStandardItem* top = TopItem();
  QStandardItem* acquisition = top ? top->child(0, 0) : nullptr;
  if (!m_SimulatorMark || acquisition == nullptr)
    return;
  const QString text = acquisition->text();
  if (!text.contains(kSimulator))
    acquisition->setData(text + kSimulatorMark, Qt::EditRole);
}

void CHierarchyView::MarkSimulatorMode() {
  m_SimulatorMark = true;
  ApplySimulatorMark();
}

void CHierarchyView::ClearSimulatorMode() {
  m_SimulatorMark = false;
  QStandardItem* top = TopItem();
  QStandardItem* acquisition = top ? top->child(0, 0) : nullptr;
  // Cuts the mark only from the end: "X(Simulator)" becomes "X", while a name that merely contains
  // the word is kept.
  if (acquisition != nullptr && acquisition->text().endsWith(kSimulatorMark))
    acquisition->setData(acquisition->text().chopped(kSimulatorMark.size()), Qt::EditRole);
}

// ---- notifications

int CHierarchyView::OnPropertyNotify(ISProperty& property, int reasons) {
  // Splits the path at its last dot: "A.B.Enable" is the property "Enable" of the bag "A.B". The
  // row is found by the bag's path, and the cell is the second column of that row. Either may be
  // null, so the branches that use them test first.
  const QString path = property.Path();
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  const QString bagPath = dot < 0 ? QString() : path.left(dot);
  const QString name = dot < 0 ? path : path.mid(dot + 1);
  QStandardItem* item = ItemOf(bagPath);
  QStandardItem* cell = item ? m_Model->itemFromIndex(item->index().sibling(item->row(), 1)) : nullptr;

  if (name == QLatin1String("Status")) {
    if (item == nullptr || cell == nullptr)
      return 0;
    const int state = property.ValueInt();
    // The icon table is indexed by a range taken from the name table, so it must have at least as
    // many entries.
    const bool known = state >= 0 && state < g_AcqStateNames.size();
    QString text = TableText(g_AcqStateNames, state);
    QIcon icon = known ? QIcon(g_AcqStatusIcons[state]) : QIcon();
    if (dynamic_cast<CChannel*>(property.Parent()) == nullptr) {
      // Outside channels the cell holds state and error around a colon. A new state keeps the
      // error: "Idle:E" turns into "Run:E".
      const QString current = cell->text();
      const int colon = current.indexOf(QLatin1Char(':'));
      if (colon >= 0)
        text += QLatin1Char(':') + current.mid(colon + 1);
    } else if (state == 0) {
      // A channel in state 0 shows neither text nor icon.
      text.clear();
      icon = QIcon();
    }
    cell->setText(text);
    item->setIcon(icon);
  } else if (name == QLatin1String("Error")) {
    if (item == nullptr || cell == nullptr)
      return 0;
    const QString error = TableText(g_AcqErrorNames, property.ValueInt());
    const QString current = cell->text();
    // The counterpart of the status branch: the state before the colon stays and the error after
    // it is replaced. With "Run:E", an empty error name leaves "Run".
    const int colon = current.indexOf(QLatin1Char(':'));
    if (colon < 0)
      cell->setText(current + QLatin1Char(':') + error);
    else
      cell->setText(current.left(colon) + (error.isEmpty() ? QString() : QLatin1Char(':') + error));
  } else if (name == QLatin1String("Enable")) {
    if (item == nullptr)
      return 0;
    if (Checkable(property)) {
      item->setCheckState(property.ValueInt() != 0 ? Qt::Checked : Qt::Unchecked);
    } else {
      // Removing the check state's data takes the box itself away, not just the tick.
      item->setData(QVariant(), Qt::CheckStateRole);
      item->setSelectable(true);
    }
  } else if (&property == &m_ExpandedHierarchy) {
    // With 0x200 among the reasons the property is filled from the tree; otherwise the tree
    // follows the property.
    if ((reasons & 0x200) != 0) {
      SaveExpanded();
    } else {
      m_Expanded = m_ExpandedHierarchy.Value();
      RestoreExpanded();
    }
  } else if (&property == &m_SelectedBag) {
    if (m_SetupLoaded)
      RestoreSelection();
  } else if (&property == &m_Width) {
    if (auto* splitter = qobject_cast<CPaneSplitter*>(parentWidget()))
      splitter->SetWanted(m_Width.Value());
    else if (auto* plain = qobject_cast<QSplitter*>(parentWidget()))
      plain->setSizes({m_Width.Value(), plain->width() - m_Width.Value() - 5});
  } else if (&property == &m_ShowAllInternal) {
    OnShowDeviceTree();
  } else if (name == QLatin1String("Name")) {
    if (item == nullptr)
      return 0;
    QString text = item->text();
    // Keeps the text up to its first colon and puts the new name behind it: "CH1: old" becomes
    // "CH1: new", and an empty name leaves "CH1".
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0)
      text.truncate(colon);
    const QString value = property.ValueStr(false);
    if (!value.isEmpty())
      text += QStringLiteral(": ") + value;
    item->setText(text);
  } else if (bagPath.contains(QLatin1String("Exporter"))) {
    if (cell == nullptr)
      return 0;
    cell->setText(property.ValueStr(false));
    cell->setData(property.ValueStr(false), Qt::ToolTipRole);
  } else if (name == QLatin1String("Active")) {
    if (item == nullptr)
      return 0;
    // The same four switches that CreateItem turns off for an inactive bag, here set both ways.
    const bool on = property.ValueInt() != 0;
    item->setDropEnabled(on);
    item->setDragEnabled(on);
    item->setEnabled(on);
    item->setSelectable(on);
  }
  return 0;
}

// ---- widget events

// The width kept is the one the user or the setup chose, not one a narrow
// window squeezed the tree to: the splitter gives that back as it widens.
void CHierarchyView::resizeEvent(QResizeEvent* event) {
  if (m_SetupLoaded && !qobject_cast<CPaneSplitter*>(parentWidget())) {
    // Unmuted, the write would resize the splitter from within its own resize.
    NotifyHold mute(m_Width, this);
    m_Width.SetValue(width());
  }
  QTreeView::resizeEvent(event);
  event->accept();
}

// Stores a width chosen through the splitter. Before the setup is loaded it does nothing, so sizes
// passed through at startup do not replace the stored one.
void CHierarchyView::KeepWidth(int width) {
  if (!m_SetupLoaded)
    return;
  NotifyHold mute(m_Width, this);
  m_Width.SetValue(width);
}

// Both header buttons shown whole.
int CHierarchyView::NeededWidth() const { return m_Header->ButtonsRight() + 2 * frameWidth(); }

// Columns wider than the tree (a status beside a digitizer's long name)
// widen it in its splitter, up to half the splitter, so that the status is
// seen without scrolling. Room is kept for the widest state, so that the
// panes beside do not shift as the states change during a run.
void CHierarchyView::FitColumns() {
  auto* splitter = qobject_cast<QSplitter*>(parentWidget());
  const int at = splitter ? splitter->indexOf(this) : -1;
  // The width gained is taken from the pane to the right, so there must be one.
  if (at < 0 || at + 1 >= splitter->count())
    return;
  int state = 0;
  for (const QString& name : g_AcqStateNames)
    state = std::max(state, fontMetrics().horizontalAdvance(name));
  // Adds the style's margin on both sides of the text, as an item view leaves it around a cell.
  state += 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  const int bar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
  const int columns = header()->sectionSize(0) + std::max(header()->sectionSize(1), state);
  // Columns of 420, a frame of 1 and a scroll bar of 15 ask for 437 pixels; in a splitter of 800
  // the result is 400.
  const int wanted = std::min(columns + 2 * frameWidth() + bar, splitter->width() / 2);
  if (auto* panes = qobject_cast<CPaneSplitter*>(splitter)) {
    // What the tree is to keep, not only what it has now.
    if (wanted <= panes->Wanted())
      return;
    // Reached only with a larger width than the present one, so fitting widens the tree and does
    // not shrink it.
    panes->SetWanted(wanted);
    KeepWidth(wanted);
    return;
  }
  QList<int> sizes = splitter->sizes();
  const int grow = wanted - sizes[at];
  if (grow <= 0)
    return;
  sizes[at] += grow;
  // From sizes 300 and 500 with 400 wanted, both become 400. A neighbour smaller than the growth
  // stops at 0.
  sizes[at + 1] = std::max(0, sizes[at + 1] - grow);
  splitter->setSizes(sizes);
}

// Accepts a drag whatever it carries; the content is looked at in dropEvent.
void CHierarchyView::dragEnterEvent(QDragEnterEvent* event) { event->accept(); }

void CHierarchyView::dragMoveEvent(QDragMoveEvent* event) { event->accept(); }

void CHierarchyView::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  // Data without URLs gives an empty list and no signal. Several files dropped together are
  // reported one by one.
  if (data != nullptr)
    for (const QUrl& url : data->urls())
      emit SigOpenDroppedWfmFile(url.toLocalFile());
  event->accept();
}
