/*
 * Lays a bag and its subtree out as a spreadsheet and hands the result to the grid. SetBag walks
 * the tree twice: BuildColumns fills the header rows and columnIndex, which maps a
 * "prefix.property" key to a column, then FillRows assigns rows in rowOf and puts each property in
 * the cell where its column and row meet. The second walk depends on the first, because rows are
 * sized by columnNames and cells are found through columnIndex. Cells, rowOf and shownBag hold
 * plain pointers into the bag tree, so ClearPropertyMap has to run before those bags go.
 */
#include "CSetupTable.h"

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CEventSource.h>
#include <acquisition/CTrigChannelSource.h>
#include <shell/Flags.h>

#include <QResizeEvent>

#include <algorithm>
#include <vector>

namespace {

constexpr int kInternalBag = BagFlag::kInternal;
constexpr int kPerChannelBag = BagFlag::kPerChannel;
constexpr int kInternalProperty = PropertyFlag::kInternal;
constexpr int kNotInTable = PropertyFlag::kNotInTable;
constexpr int kHiddenProperty = PropertyFlag::kHidden;

template <class T>
bool Is(ISBag* bag) {
  return bag && dynamic_cast<T*>(bag) != nullptr;
}

bool IsTrigOrSync(const QString& name) { return name == QLatin1String("TRIG") || name == QLatin1String("SYNC"); }

// A channel event that is neither the "TRIG" nor the "SYNC" input.
bool IsNamedChannelEvent(ISBag* bag) { return Is<CChannelEvent>(bag) && !IsTrigOrSync(bag->Name()); }

// The search starts at the parent, so a digitizer is not found as its own digitizer. The result is
// null for a null bag or one with no digitizer above it.
CDigitizer* DigitizerOf(ISBag* bag) {
  for (ISBag* b = bag ? bag->Parent() : nullptr; b; b = b->Parent())
    if (auto* d = dynamic_cast<CDigitizer*>(b))
      return d;
  return nullptr;
}

// A per-channel bag is tied to its channel by name alone: the digitizer's object of the same name
// is taken, and null comes back when there is none.
ISBag* ChannelOfPerChannelBag(ISBag* bag) {
  CDigitizer* d = DigitizerOf(bag);
  return d ? d->GetObject(bag->Name()) : nullptr;
}

// With recursive false only the bag's own flag counts; otherwise one flagged bag anywhere below is
// enough.
bool FindPerChannelBag(ISBag* bag, bool recursive) {
  if (bag->Flag() & kPerChannelBag)
    return true;
  for (int i = 0; recursive && i < bag->NumObjects(); ++i)
    if (ISBag* child = bag->GetObject(i); child && FindPerChannelBag(child, true))
      return true;
  return false;
}

// A digitizer is listed while its "Enable" is true, and a channel unless it has an "Active"
// property that is false. FillRows skips the whole subtree of an unlisted child.
bool IsListed(ISBag* bag) {
  if (Is<CDigitizer>(bag))
    return bag->GetBool(QStringLiteral("Enable"));
  if (Is<CChannel>(bag)) {
    ISProperty* active = bag->GetProperty(QStringLiteral("Active"));
    return active == nullptr || active->ValueBool();
  }
  return true;
}

// The column-key prefix of a bag's properties.
QString ColumnPrefix(ISBag* bag) {
  // Bags of one kind share a prefix, so the same property of two channels gets one key and one
  // column, while bags outside these kinds are kept apart by name.
  if (Is<CChannel>(bag))
    return QStringLiteral("Channel");
  if (IsNamedChannelEvent(bag))
    return QStringLiteral("ChannelEvent");
  if (Is<CTrigChannelSource>(bag) && !IsTrigOrSync(bag->Name()))
    return QStringLiteral("Trigger");
  return bag->Name();
}

// The key of the header group or sub-group whose columns the bag fills.
QString GroupKey(ISBag* bag) {
  const QString name = bag->Name();
  if (Is<CChannel>(bag))
    return QStringLiteral("Channel");
  // "TRIG" and "SYNC" can occur under several parents, so the parent's name is put in front:
  // "TRIG" below "A" gives "A.TRIG". BuildColumns forms its header key the same way, and the two
  // must agree.
  if (IsTrigOrSync(name) && bag->Parent())
    return bag->Parent()->Name() + QLatin1Char('.') + name;
  if (Is<CChannelEvent>(bag))
    return QStringLiteral("Channel Event");
  if (Is<CTrigChannelSource>(bag))
    return QStringLiteral("Trigger");
  return name;
}

HeaderItem Item(const QString& title, const QString& key) {
  HeaderItem item;
  item.title = title.isEmpty() ? key : title;
  item.key = key;
  return item;
}

const QString kChannelIdKey = QStringLiteral("Channel.Channel Id");

} // namespace

CSetupTable::CSetupTable(const QString& name) : QWidget(nullptr), SBag(name) {
  SetFlag(BagFlag::kView, true);
  InsertObject(&grid, -1);
  grid.setParent(this);
  connect(this, &CSetupTable::SigSetSetupScrolltoTop, &grid, &CTableGrid::SigSetSetupScrolltoTop);
  connect(this, &CSetupTable::SigCopySetup, &grid, &CTableGrid::OnCopy);
  connect(this, &CSetupTable::SigPasteSetup, &grid, &CTableGrid::OnPaste);
}

// The grid is a member and is destroyed before the SBag base, so it must leave the object list
// first.
CSetupTable::~CSetupTable() { RemoveObject(&grid); }

void CSetupTable::OnHierarchyCreated() {
  ISBag* page = Parent();
  if (!page)
    return;
  for (const SetupFilter& f : kSetupFilters)
    for (const char* key : f.keys)
      if (key)
        filters[QLatin1String(key)] = page->GetBool(QLatin1String(f.property));
}

// The property is recognised by its filter name occurring in its path, and the first match ends
// the search. The new state goes into filters as well as to the grid, because the next LoadSetup
// passes that map again.
int CSetupTable::OnPropertyNotify(ISProperty& property, int) {
  const QString path = property.Path();
  for (const SetupFilter& f : kSetupFilters) {
    if (!path.contains(QLatin1String(f.property)))
      continue;
    const bool visible = property.ValueBool();
    for (const char* key : f.keys)
      if (key)
        filters[QLatin1String(key)] = visible;
    for (const char* key : f.keys)
      if (key)
        grid.SetFilter(QLatin1String(key), visible);
    break;
  }
  return 0;
}

void CSetupTable::SetBag(ISBag& bag) {
  ISBag* root = Root();
  showAllInternal = root && root->GetBool(QStringLiteral("GUI.Hierarchy.Show all internal"));
  grid.frozenColumns = 1;
  groupRow.clear();
  subGroupRow.clear();
  columnNames.clear();
  columnIndex.clear();
  rowOf.clear();
  // FillBagCells widens ranges it finds here, so ranges of the previous bag would distort the new
  // ones.
  grid.groupRanges.clear();
  BuildColumns(&bag, true);
  FillRows(&bag, true);
  shownBag = &bag;
  grid.LoadSetup(groupRow, subGroupRow, columnNames, cells, filters);
}

void CSetupTable::SelectProperty(ISProperty* property) { grid.SelectProperty(property); }

// The filters are kept, so the next SetBag starts with the same groups shown or hidden.
void CSetupTable::ClearPropertyMap() {
  grid.propertyCells.clear();
  // The cells would still name the properties, and a repaint, an edit or a
  // copy would reach them after their bags are gone.
  shownBag = nullptr;
  cells.clear();
  rowOf.clear();
  groupRow.clear();
  subGroupRow.clear();
  columnNames.clear();
  columnIndex.clear();
  grid.groupRanges.clear();
  grid.frozenColumns = 0;
  grid.LoadSetup(groupRow, subGroupRow, columnNames, cells, filters);
}

void CSetupTable::resizeEvent(QResizeEvent* event) {
  grid.setGeometry(0, 0, event->size().width(), event->size().height());
  event->accept();
}

// kNotInTable hides a property in every case; kInternalProperty hides it only while
// showAllInternal is off.
bool CSetupTable::Shown(ISProperty* property) const {
  const int flag = property->Flag();
  return !(flag & kNotInTable) && (!(flag & kInternalProperty) || showAllInternal);
}

// A key may be added once across both header rows. False tells BuildColumns that the group exists,
// so new columns are inserted into it instead of appended. The perChannel mark is only ever set,
// never taken back.
bool CSetupTable::AddHeaderItem(QList<HeaderItem>& list, const HeaderItem& item) {
  for (QList<HeaderItem>* row : {&groupRow, &subGroupRow})
    for (HeaderItem& existing : *row)
      if (existing.key == item.key) {
        if (item.perChannel)
          existing.perChannel = true;
        return false;
      }
  list.append(item);
  return true;
}

int CSetupTable::InsertPosition(const QString& prefix) const {
  int last = -1;
  // The new column goes right after the last one whose key contains the prefix: with matches in
  // columns 3 and 4 the result is 5.
  for (const auto& [key, column] : columnIndex)
    if (key.contains(prefix))
      last = std::max(last, column);
  // A group without a column of this prefix yet takes the new column last.
  return last < 0 ? int(columnNames.size()) : last + 1;
}

void CSetupTable::BuildColumns(ISBag* bag, bool top) {
  ISBag* parent = bag->Parent();
  const bool parentIsChannel = Is<CChannel>(parent);
  QString name = bag->Name();
  if (top) {
    groupRow.append(Item(QStringLiteral("System"), QStringLiteral("System")));
    subGroupRow.append(HeaderItem());
    // Column 0 gets no entry in columnIndex; FillRows writes it by its fixed number.
    columnNames.append(QStringLiteral("Digitizer Id"));
    if (parentIsChannel || FindPerChannelBag(bag, true)) {
      AddHeaderItem(subGroupRow, Item(QStringLiteral("Vertical"), QStringLiteral("Channel")));
      // Appended directly, because AddHeaderItem would refuse the key "Channel" that the sub-group
      // row has just taken.
      groupRow.append(Item(QStringLiteral("Channel"), QStringLiteral("Channel")));
      columnNames.append(QStringLiteral("Channel Id"));
      grid.frozenColumns += 1;
      columnIndex[kChannelIdKey] = int(columnNames.size()) - 1;
    }
  }

  if (!(bag->Flag() & kInternalBag)) {
    const bool hasProperties = bag->NumProperties() > 0;
    bool added = false;
    // A bag directly below a digitizer heads a group, any other bag a sub-group. The opposite row
    // gets an empty item so that both rows stay aligned by column.
    if (!Is<CDigitizer>(parent)) {
      HeaderItem item = Item(name, name);
      if (parentIsChannel || FindPerChannelBag(bag, true)) {
        item.perChannel = true;
        grid.frozenColumns = 2;
      }
      if (IsNamedChannelEvent(bag)) {
        item.title = item.key = QStringLiteral("Channel Event");
      } else if (IsTrigOrSync(name)) {
        item.key = (parent ? parent->Name() : QString()) + QLatin1Char('.') + name;
      } else if (Is<CTrigChannelSource>(bag)) {
        item.title = item.key = QStringLiteral("Trigger");
        name = QStringLiteral("Trigger");
      }
      added = AddHeaderItem(subGroupRow, item);
      if (added && hasProperties && groupRow.size() < subGroupRow.size())
        groupRow.append(HeaderItem());
    } else if (!Is<CChannel>(bag)) {
      added = AddHeaderItem(groupRow, Item(name, name));
      if (added && hasProperties)
        subGroupRow.append(HeaderItem());
    } else {
      added = AddHeaderItem(groupRow, Item(QStringLiteral("Channel"), QStringLiteral("Channel")));
      // The sub-group repeats the group's key on purpose, so it bypasses the duplicate check in
      // AddHeaderItem.
      if (added && hasProperties)
        subGroupRow.append(Item(QStringLiteral("Vertical"), QStringLiteral("Channel")));
    }

    const QString prefix = ColumnPrefix(bag);
    // All properties of such a bag share a single "Enable" column; FillPropertyCells spreads them
    // over the rows.
    if (Is<CAnyChannelEvent>(bag)) {
      columnNames.append(QStringLiteral("Enable"));
      columnIndex[bag->Name() + QStringLiteral(".Enable")] = int(columnNames.size()) - 1;
    } else {
      int n = 0;
      for (int i = 0; i < bag->NumProperties(); ++i) {
        ISProperty* p = bag->GetProperty(i);
        if (!p || !Shown(p))
          continue;
        const QString key = prefix + QLatin1Char('.') + p->Name();
        // The first channel creates the columns and later channels reuse them, adding only
        // properties not seen before.
        if (columnIndex.count(key))
          continue;
        if (added) {
          columnNames.append(p->Name());
          columnIndex[key] = int(columnNames.size()) - 1;
          // The first column of a new group sits under the header items added above, so only the
          // following ones need empty items.
          if (n > 0) {
            groupRow.append(HeaderItem());
            subGroupRow.append(HeaderItem());
          }
        } else {
          const int pos = InsertPosition(prefix);
          columnNames.insert(pos, p->Name());
          // Columns from pos on move right by one before the new key is stored: inserting at 4
          // turns 4 and 5 into 5 and 6. Storing the key first would shift it as well.
          for (auto& entry : columnIndex)
            if (entry.second >= pos)
              ++entry.second;
          columnIndex[key] = pos;
          // The header lists may be shorter than the names.
          groupRow.insert(std::min(pos, int(groupRow.size())), HeaderItem());
          subGroupRow.insert(std::min(pos, int(subGroupRow.size())), HeaderItem());
        }
        ++n;
      }
    }
  }

  for (int i = 0; i < bag->NumObjects(); ++i)
    if (ISBag* child = bag->GetObject(i))
      BuildColumns(child, false);
}

void CSetupTable::EnsureRow(int row) {
  while (int(cells.size()) <= row)
    cells.emplace_back(columnNames.size());
}

void CSetupTable::SetCellText(int row, int column, const QString& text) {
  if (row < 0 || column < 0)
    return;
  EnsureRow(row);
  if (column < int(cells[row].size()))
    cells[row][column].text = text;
}

int CSetupTable::ChannelIdColumn() {
  // A table without a "Channel Id" column names the channel in column 0.
  return columnIndex.emplace(kChannelIdKey, 0).first->second;
}

void CSetupTable::FillRows(ISBag* bag, bool top) {
  ISBag* parent = bag->Parent();
  if (top) {
    // Row 0 exists from the start, even if no channel is listed.
    cells.assign(1, std::vector<SetupCell>(columnNames.size()));
    nextRow = 0;
    // A bag shown from below a digitizer still needs that digitizer's name and row, which the walk
    // itself would not reach.
    if (!Is<CDigitizer>(bag))
      if (CDigitizer* d = DigitizerOf(bag)) {
        SetCellText(nextRow, 0, d->Name());
        rowOf[d] = nextRow;
      }
  }
  // nextRow does not advance here, so a digitizer shares its row with its first listed channel.
  // With two channels listed they take rows 0 and 1, and the next digitizer starts at row 2.
  if (Is<CDigitizer>(bag)) {
    SetCellText(nextRow, 0, bag->Name());
    rowOf[bag] = nextRow;
    if (ISProperty* enable = bag->GetProperty(QStringLiteral("Enable")))
      enable->AttachEventSink(&grid);
  }
  const bool perChannel = FindPerChannelBag(bag, false);
  ISBag* owner = perChannel ? ChannelOfPerChannelBag(bag) : nullptr;

  // The channels are not below this bag when it is shown alone, so their rows are made from the
  // digitizer's children.
  if (top && Is<CAnyChannelEvent>(bag)) {
    if (CDigitizer* d = DigitizerOf(bag)) {
      // The count is the board's; there are no more channels than children.
      const int channels = std::min(d->GetInt(QStringLiteral("Num channel")), d->NumObjects());
      for (int i = 0; i < channels; ++i) {
        ISBag* channel = d->GetObject(i);
        if (!channel || !IsListed(channel))
          continue;
        SetCellText(nextRow, ChannelIdColumn(), channel->Name());
        rowOf[channel] = nextRow++;
      }
    }
  } else {
    ISBag* candidate = nullptr;
    const bool ownerIsChannel = perChannel && Is<CChannel>(owner);
    // The row belongs to the channel of the same name if the bag is per-channel, else to the
    // parent channel, else to the bag itself.
    if (Is<CChannel>(bag) || Is<CChannel>(parent))
      candidate = ownerIsChannel ? owner : Is<CChannel>(parent) ? parent : bag;
    else if (ownerIsChannel)
      candidate = owner;
    else if (owner)
      candidate = bag;
    // Several bags can lead to the same channel; the first one makes the row and the rowOf check
    // keeps the others from adding it again.
    if (candidate && IsListed(candidate) && !rowOf.count(candidate)) {
      SetCellText(nextRow, ChannelIdColumn(), candidate->Name());
      rowOf[candidate] = nextRow++;
    }
  }

  // An internal bag fills no cells of its own, but its children are still visited.
  if (!(bag->Flag() & kInternalBag))
    FillBagCells(bag, perChannel);

  for (int i = 0; i < bag->NumObjects(); ++i)
    if (ISBag* child = bag->GetObject(i); child && IsListed(child))
      FillRows(child, false);
}

void CSetupTable::FillBagCells(ISBag* bag, bool perChannel) {
  int first = 0;
  int last = 0;
  // A bag without properties is only a heading, so its column range is taken from its direct
  // children.
  if (bag->NumProperties() == 0) {
    for (int i = 0; i < bag->NumObjects(); ++i)
      if (ISBag* child = bag->GetObject(i))
        FillPropertyCells(child, perChannel, first, last);
  } else {
    FillPropertyCells(bag, perChannel, first, last);
  }
  const QString key = GroupKey(bag);
  const bool rangePerChannel = Is<CChannel>(bag->Parent()) || perChannel;
  auto range = grid.groupRanges.find(key);
  if (range == grid.groupRanges.end()) {
    GroupRange r;
    r.first = std::min(first, last);
    r.last = std::max(first, last);
    r.perChannel = rangePerChannel;
    grid.groupRanges[key] = r;
  } else {
    range->second.last = std::max({range->second.last, last, first});
    if (rangePerChannel)
      range->second.perChannel = true;
  }
}

void CSetupTable::FillPropertyCells(ISBag* bag, bool perChannel, int& first, int& last) {
  const int row = RowOfBag(bag);
  const bool anyChannel = Is<CAnyChannelEvent>(bag);
  bool firstInBag = true;
  for (int i = 0; i < bag->NumProperties(); ++i) {
    ISProperty* p = bag->GetProperty(i);
    if (!p || !Shown(p))
      continue;
    const int col = ColumnOfProperty(p);
    // A property without a column widens no range.
    if (col >= 0) {
      first = firstInBag && first == 0 ? col : std::min(first, col);
      last = firstInBag ? col : std::max(last, col);
      firstInBag = false;
    }
    // Property i of an any-channel event goes i rows below its digitizer's row: with the digitizer
    // in row 2, property 3 lands in row 5. EnsureRow adds that row if no channel has made it.
    const int r = anyChannel && row >= 0 ? row + i : row;
    if (col < 0 || r < 0)
      continue;
    EnsureRow(r);
    if (col >= int(cells[r].size()))
      continue;
    SetupCell& cell = cells[r][col];
    cell.property = p;
    // Text in column 0 marks a row that names a digitizer, and this wins over the per-channel
    // kind. FillRows must therefore write the name before any cell of that row is filled.
    if (!cells[r][0].text.isEmpty())
      cell.kind = 2;
    else if (perChannel)
      cell.kind = 1;
  }
}

int CSetupTable::ColumnOfProperty(ISProperty* property) const {
  ISBag* bag = property->Parent();
  if (!bag)
    return -1;
  // The key must be built exactly as in BuildColumns; a property that got no column there yields
  // -1 and is skipped.
  const QString key = Is<CAnyChannelEvent>(bag) ? bag->Name() + QStringLiteral(".Enable")
                                                : ColumnPrefix(bag) + QLatin1Char('.') + property->Name();
  const auto found = columnIndex.find(key);
  return found == columnIndex.end() ? -1 : found->second;
}

int CSetupTable::RowOfBag(ISBag* bag) const {
  // A bag with a row of its own uses it; any other bag borrows the row of its channel or
  // digitizer. The result is -1 if no such holder exists or it has no row, and FillPropertyCells
  // then fills nothing.
  if (const auto found = rowOf.find(bag); found != rowOf.end())
    return found->second;
  ISBag* holder = nullptr;
  if (Is<CAnyChannelEvent>(bag)) {
    holder = DigitizerOf(bag);
  } else if (Is<CChannel>(bag->Parent())) {
    holder = bag->Parent();
  } else if (Is<CTrigChannelSource>(bag)) {
    ISBag* trigger = bag->Parent();
    // A trigger's channel source gets a row only if the trigger has a "Source" property that is
    // not hidden.
    ISProperty* source = trigger ? trigger->GetProperty(QStringLiteral("Source")) : nullptr;
    if (source && !(source->Flag() & kHiddenProperty))
      holder = DigitizerOf(bag);
  } else if (bag->Flag() & kPerChannelBag) {
    holder = ChannelOfPerChannelBag(bag);
  } else {
    holder = DigitizerOf(bag);
  }
  if (!holder)
    return -1;
  const auto found = rowOf.find(holder);
  return found == rowOf.end() ? -1 : found->second;
}
