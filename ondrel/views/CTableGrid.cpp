/*
 * Shows setup properties as table cells and keeps them current. LoadSetup rebuilds the header, the
 * cells and the overlay, then applies the filters; FillCells records in propertyCells where each
 * property sits, and OnPropertyNotify uses that to refresh a single cell. The overlay is a second
 * table that repeats the frozen columns on top of the grid, so row visibility, column visibility
 * and vertical scrolling have to be changed in both. Mouse and key handlers store the selection
 * before the standard handling replaces it.
 */
#include "CTableGrid.h"

#include "CDelegate.h"
#include "CTableWidget.h"
#include "CVHeaderView.h"
#include "GridTableHeaderView.h"
#include "TableGridCells.h"
#include "shell/Flags.h"

#include <acquisition/CDigitizer.h>
#include <shell/ReadWriteLock.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

// Stands outside any namespace because Q_INIT_RESOURCE declares the function it calls, which would
// otherwise be looked up in that namespace.
static void InitGridResources() { Q_INIT_RESOURCE(ondrel); }

using namespace TableGridCells;

CTableGrid::CTableGrid() : QTableWidget(nullptr), SBag(QStringLiteral("TableGrid")) {
  InitGridResources();
  SetFlag(BagFlag::kView, true);
  setFrameStyle(QFrame::NoFrame);
  setCornerButtonEnabled(false);

  rowHeader = new CVHeaderView(Qt::Vertical, this);
  setVerticalHeader(rowHeader);
  rowHeader->setDefaultAlignment(Qt::AlignCenter);
  rowHeader->setSectionResizeMode(QHeaderView::Fixed);
  rowHeader->setFixedWidth(kRowHeaderWidth);
  rowHeader->setMaximumSectionSize(kRowHeight);
  QPalette palette = rowHeader->palette();
  palette.setBrush(QPalette::Active, QPalette::Window, QBrush(Qt::color0));
  rowHeader->setPalette(palette);

  // As a child of the grid the overlay can lie over the frozen columns. Its own scroll bars stay
  // out of sight, but the vertical one still works and is tied to the grid's.
  overlay = new CTableWidget(this);
  overlay->setFrameStyle(QFrame::NoFrame);
  overlay->setObjectName(QStringLiteral("FreezeTable"));
  overlay->verticalHeader()->hide();
  overlay->verticalScrollBar()->hide();
  overlay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  overlay->verticalScrollBar()->resize(0, 0);
  overlay->horizontalScrollBar()->hide();
  overlay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  overlay->horizontalScrollBar()->resize(0, 0);
  overlay->verticalHeader()->setMaximumSectionSize(kRowHeight);
  // The link in both directions cannot loop, since valueChanged is emitted only when the value
  // really changes.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, overlay->verticalScrollBar(), &QScrollBar::setValue);
  connect(overlay->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);

  delegate = new CDelegate(this);
  setItemDelegate(delegate);
  connect(delegate, &CDelegate::SigDelegateValChange, this, &CTableGrid::OnDelegateValChange);
  connect(delegate, &CDelegate::SigRemoveIcon, this, &CTableGrid::OnRemoveIcon);

  // The grid listens to its own signals, so whoever emits or forwards them reaches these slots.
  connect(this, &CTableGrid::SigSetSetupScrolltoTop, this, &CTableGrid::ScrollToTop);
  connect(this, &CTableGrid::SigSpinBtnClicked, this, &CTableGrid::OnSpinboxButtonClick);
}

// The headers, the overlay and the delegate are child widgets and go with
// the grid; the bag's two-way detach unlinks the grid from every property
// it observes, so a property that outlives the grid never reaches it.
CTableGrid::~CTableGrid() = default;

void CTableGrid::LoadSetup(const QList<HeaderItem>& groupRow, const QList<HeaderItem>& subGroupRow,
                           const QStringList& columnNames, const SetupRows& cells,
                           const std::map<QString, bool>& filters) {
  // Must come before clear, which loses the positions; SetFilter puts them back at the end.
  GetScrollPositions();
  clear();
  this->filters.clear();
  refillMark = true;
  ISBag* root = Root();
  showAllInternal = root && root->GetBool(QStringLiteral("GUI.Hierarchy.Show all internal"));
  // The grid stays attached to the properties it placed before.
  propertyCells.clear();
  // The first row decides the number of columns, so every column has a counter in columnContent
  // only up to that row's length.
  const int columns = cells.empty() ? 0 : int(cells.front().size());
  const int rows = int(cells.size());
  columnContent.assign(columns, 0);
  // The overlay holds at most the columns there are.
  frozenColumns = std::clamp(frozenColumns, 0, columns);
  setColumnCount(columns);
  setRowCount(rows);
  overlay->setColumnCount(frozenColumns);
  overlay->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    overlay->showRow(r);
    overlay->setRowHeight(r, kRowHeight);
    rowHeader->resizeSection(r, kRowHeight);
  }
  for (int c = 0; c < frozenColumns; ++c)
    overlay->setColumnWidth(c, kFrozenColumnWidth);
  rowKinds.clear();
  BuildHeader(groupRow, subGroupRow, columnNames);
  FillCells(cells);
  // The parameter hides the member of the same name, hence "this->". The filters stay empty while
  // the header and cells are built and are in place for the overlay.
  this->filters = filters;
  BuildOverlay(groupRow, subGroupRow, columnNames, cells);
  // SetFilter writes only to keys that exist, so the map does not change shape under this loop.
  for (const auto& [key, visible] : this->filters)
    SetFilter(key, visible);
}

GridTableHeaderView* CTableGrid::CreateHeaderView(int columns) {
  auto* header = new GridTableHeaderView(Qt::Horizontal, 3, columns, this);
  connect(header, &GridTableHeaderView::sectionPressed, this, &CTableGrid::OnHorizontalHeaderSectionPressed);
  return header;
}

void CTableGrid::BuildHeader(const QList<HeaderItem>& groupRow, const QList<HeaderItem>& subGroupRow,
                             const QStringList& columnNames) {
  const int groups = groupRow.size();
  // One column more than there are groups: the last has width 0 and closes the header on the
  // right.
  setColumnCount(groups + 1);
  columnHeader = CreateHeaderView(groups + 1);
  // The table frees the header it replaces.
  setHorizontalHeader(columnHeader);

  for (int i = 0; i < groups; ++i) {
    if (groupRow[i].title.isEmpty())
      continue;
    // Empty titles belong to the title before them: "A", "", "", "B" merges three columns for "A"
    // and none for "B". The empty entries are then passed over by the test above.
    int span = 0;
    while (i + span + 1 < groups && groupRow[i + span + 1].title.isEmpty())
      ++span;
    if (span >= 1)
      columnHeader->mergeCells(0, i, 1, span + 1);
    SetHeaderText(0, i, groupRow[i].title);
  }

  int empties = 0;
  for (int i = 0; i < subGroupRow.size(); ++i) {
    // A range from column 2 to 5 has width 3, so four cells are merged, and adding 3 to i with the
    // loop's own step moves on to column 6.
    const int width = GroupWidth(groupRow, subGroupRow, i);
    if (width < 1) {
      if (SetHeaderText(1, i, subGroupRow[i].title))
        ++empties;
    } else {
      columnHeader->mergeCells(1, i, 1, width + 1);
      SetHeaderText(1, i, subGroupRow[i].title);
      i += width;
    }
  }

  for (int c = 0; c < columnNames.size(); ++c)
    SetHeaderText(2, c, columnNames[c]);
  // The frozen columns match the overlay's exactly, whatever the style.
  for (int c = 0; c < frozenColumns && c < groups; ++c)
    columnHeader->setHeaderColumnWidth(c, kFrozenColumnWidth);

  columnHeader->mergeCells(0, groups, 2, 1);
  columnHeader->setHeaderColumnWidth(groups, 0);

  columnHeader->setHeaderRowHeight(0, kHeaderRowHeight);
  // When no subgroup has a title or a merged range, the middle row is folded to height 0. An empty
  // subgroup list counts as such too.
  if (empties == subGroupRow.size()) {
    columnHeader->setHeaderRowHeight(1, 0);
    columnHeader->setFixedHeight(2 * kHeaderRowHeight);
    headerRows = 2;
  } else {
    columnHeader->setHeaderRowHeight(1, kHeaderRowHeight);
    columnHeader->setFixedHeight(3 * kHeaderRowHeight);
    headerRows = 3;
  }
  columnHeader->setHeaderRowHeight(2, kHeaderRowHeight);
  columnHeader->setSectionResizeMode(QHeaderView::Fixed);

  // The saved position is not lost by this; SetFilter restores it after the load.
  horizontalScrollBar()->setValue(0);
  QFont font;
  font.setPixelSize(13);
  columnHeader->setFont(font);
  columnHeader->show();
}

bool CTableGrid::SetHeaderText(int row, int column, const QString& text) {
  // Column 0 lies under the overlay.
  if (column > 0)
    columnHeader->putCellText(row, column, text);
  // A long title widens its column: 16 characters give 2 * 16 + 110 = 142 pixels. Shorter ones
  // leave the width alone, and BuildHeader sets the frozen columns afterwards, so those keep their
  // fixed width.
  if (text.size() >= 16)
    columnHeader->setHeaderColumnWidth(column, 2 * text.size() + 110);
  // Tells BuildHeader whether the title was empty, which it counts.
  return text.isEmpty();
}

// The header lists may differ in length: an index past the end of either
// counts as no range.
int CTableGrid::GroupWidth(const QList<HeaderItem>& groupRow, const QList<HeaderItem>& subGroupRow, int i) const {
  // Returns the distance from first to last column, so a group of one column gives 0. The name
  // "Vertical" is looked up as "Channel".
  auto width = [this](QString key, int* result) {
    if (key == QLatin1String("Vertical"))
      key = QStringLiteral("Channel");
    const auto range = groupRanges.find(key);
    if (range == groupRanges.end())
      return false;
    *result = range->second.last - range->second.first;
    return true;
  };
  int result = 0;
  // The subgroup's key comes first; a range found there settles the result even at width 0, and
  // the group's key is tried only when there is none.
  if (i >= 0 && i < subGroupRow.size() && width(subGroupRow[i].key, &result))
    return result;
  if (i >= 0 && i < groupRow.size() && width(groupRow[i].key, &result))
    return result;
  return 0;
}

void CTableGrid::FillCells(const SetupRows& cells) {
  const QIcon downArrow = CellIcon(kDownArrow);
  const QIcon upDownArrow = CellIcon(kUpDownArrow);
  const int columns = columnCount();
  for (int r = 0; r < int(cells.size()); ++r) {
    showRow(r);
    for (int c = 0; c < int(cells[r].size()); ++c) {
      const SetupCell& cell = cells[r][c];
      // Taken before the column check, so a kind in a column beyond the header still counts. If
      // several cells of a row carry one, the last wins.
      if (cell.kind != 0)
        rowKinds[r] = cell.kind;
      // A body wider than the header has no column to show the rest in.
      if (c >= columns)
        continue;
      // Each cell starts as plain text without a property, not editable; the branches below open
      // it up only for a property that is shown.
      auto* item = new QTableWidgetItem;
      SetItemFlag(item, Qt::ItemIsEditable, false);
      SetItemFlag(item, Qt::ItemIsUserCheckable, false);
      item->setData(kPropertyRole, PropertyValue(nullptr));
      item->setData(kEditorKindRole, kText);
      item->setBackground(QColor("#F0F0F0"));
      ISProperty* p = cell.property;
      if (!p) {
        item->setText(cell.text);
        if (!cell.text.isEmpty() && c < int(columnContent.size()))
          ++columnContent[c];
        setItem(r, c, item);
        continue;
      }
      // A property placed in two cells is remembered at the last one, and only that cell is
      // refreshed by notifications.
      propertyCells[p] = {r, c};
      p->AttachEventSink(this);
      const int flag = p->Flag();
      // Bit 0x8 hides a property unless showAllInternal is set; bits 0x4 and 0x10 hide it
      // regardless. A hidden property leaves a blank cell that does not count as content, so a
      // column made up of such cells is hidden by SetFilter.
      if (((flag & 0x8) && !showAllInternal) || (flag & 0x14)) {
        setItem(r, c, item);
        continue;
      }
      if (c < int(columnContent.size()))
        ++columnContent[c];
      item->setText(p->ValueStr(true));
      SetItemFlag(item, Qt::ItemIsEditable, true);
      SetItemFlag(item, Qt::ItemIsUserCheckable, true);
      PaintFor(item, p);
      item->setData(kPropertyRole, PropertyValue(p));
      const int type = p->Type();
      // Tested before Editable, so a read-only value of this type also shows as a check box. The
      // text is cleared because the state goes into kCheckedRole instead.
      if (type == 4) {
        item->setText(QString());
        SetItemFlag(item, Qt::ItemIsEditable, false);
        item->setData(kEditorKindRole, kBool);
        item->setData(kCheckedRole, p->ValueBool());
      } else if (!Editable(p)) {
        // A read-only enumeration keeps its kind but gets no arrow and cannot be edited.
        item->setData(kEditorKindRole, type == 3 ? kEnumeration : kString);
        SetItemFlag(item, Qt::ItemIsEditable, false);
        SetItemFlag(item, Qt::ItemIsUserCheckable, false);
      } else if (type == 3) {
        SetItemFlag(item, Qt::ItemIsUserCheckable, false);
        item->setData(kEditorKindRole, kEnumeration);
        item->setIcon(downArrow);
      } else if (IsNumber(type)) {
        SetItemFlag(item, Qt::ItemIsUserCheckable, false);
        item->setData(kEditorKindRole, kNumber);
        item->setIcon(upDownArrow);
      } else {
        SetItemFlag(item, Qt::ItemIsUserCheckable, false);
        item->setData(kEditorKindRole, kString);
      }
      setItem(r, c, item);
    }
  }
}

void CTableGrid::ShowColumn(int column, bool visible) {
  if (column < 0 || column >= columnCount())
    return;
  setColumnHidden(column, !visible);
  // The overlay has only the frozen columns, so later ones are hidden in the grid alone.
  if (column < frozenColumns)
    overlay->setColumnHidden(column, !visible);
}

void CTableGrid::SetFilter(const QString& key, bool visible) {
  // An unknown key is not added to the filters, though a column range of that name is still shown
  // or hidden.
  if (auto filter = filters.find(key); filter != filters.end())
    filter->second = visible;
  if (auto range = groupRanges.find(key); range != groupRanges.end()) {
    for (int c = range->second.first; c <= range->second.last; ++c)
      ShowColumn(c, visible);
    // Where there is an "Event Source" group, column 1 stays visible only as long as some channel
    // data is shown.
    if (groupRanges.count(QStringLiteral("Event Source")) && columnCount() > 1)
      setColumnHidden(1, !ChannelDataVisible());
  }
  ApplyRowVisibility();
  int sum = 0;
  // Showing a group may have brought back columns without content, so those are hidden again
  // before the width is summed. The shorter of the two counts is used, because the header can have
  // more or fewer columns than the body.
  for (int c = std::min(int(columnContent.size()), columnCount()) - 1; c >= 0; --c) {
    if (columnContent[c] == 0)
      ShowColumn(c, false);
    sum += isColumnHidden(c) ? 0 : columnWidth(c);
  }
  PlaceOverlay();
  contentSize = QSize(sum + kRowHeaderWidth, rowCount() * kRowHeight + 3 * kHeaderRowHeight);
  // Goes back to the position last saved by GetScrollPositions, not to the one at the start of
  // this call.
  SetScrollPositions();
}

// True when the "Channel" filter is on, or the filter of any group marked perChannel. A group
// without a filter entry counts as off.
bool CTableGrid::ChannelDataVisible() const {
  if (auto channel = filters.find(QStringLiteral("Channel")); channel != filters.end() && channel->second)
    return true;
  for (const auto& [key, range] : groupRanges) {
    if (!range.perChannel)
      continue;
    if (auto filter = filters.find(key); filter != filters.end() && filter->second)
      return true;
  }
  return false;
}

bool CTableGrid::IsHiddenChannelRow(int row) const {
  // Row 0 is never reported as hidden, and neither is a row outside the table, so
  // ApplyRowVisibility may ask about row -1.
  if (row < 1 || row >= rowCount())
    return false;
  const auto kind = rowKinds.find(row);
  return kind != rowKinds.end() && kind->second == 1 && !ChannelDataVisible();
}

// The grid's own "Channel Id" items lie under the overlay; a copy reads them.
void CTableGrid::CopyOverlayText(int row) {
  QTableWidgetItem* target = item(row, 1);
  QTableWidgetItem* source = overlay->item(row, 1);
  // A missing overlay item clears the text; a missing grid item is left missing.
  if (target)
    target->setText(source ? source->text() : QString());
}

void CTableGrid::ApplyRowVisibility() {
  const bool channel = ChannelDataVisible();
  const bool twoFrozen = overlay->columnCount() >= 2;
  const auto channelFilter = filters.find(QStringLiteral("Channel"));
  // Both tables must hide the same rows, or the frozen columns would no longer line up with the
  // grid.
  auto show = [this](int r, bool visible) {
    setRowHidden(r, !visible);
    overlay->setRowHidden(r, !visible);
  };
  for (int r = 0; r < rowCount(); ++r) {
    const auto kind = rowKinds.find(r);
    // A row without a kind follows the "Channel" filter and is left as it is when there is no such
    // filter.
    if (kind == rowKinds.end()) {
      if (channelFilter == filters.end())
        continue;
      show(r, channelFilter->second);
      if (!channelFilter->second && twoFrozen)
        CopyOverlayText(r);
    } else if (kind->second == 1 && !channel) {
      show(r, false);
      if (twoFrozen)
        CopyOverlayText(r);
    } else {
      show(r, true);
      if (!twoFrozen)
        continue;
      // Below a row that is not a hidden channel row, a kind 2 row has its text in column 1
      // emptied. In the other cases the row above gets its overlay text copied back, and row 0,
      // which has none above, its own.
      if (kind->second == 2 && !IsHiddenChannelRow(r - 1)) {
        if (QTableWidgetItem* target = item(r, 1))
          target->setText(QString());
      } else {
        CopyOverlayText(r == 0 ? 0 : r - 1);
      }
    }
  }
}

int CTableGrid::GetScrollPositions() {
  savedHorizontalScroll = horizontalScrollBar()->value();
  savedVerticalScroll = verticalScrollBar()->value();
  return savedVerticalScroll;
}

void CTableGrid::SetScrollPositions() {
  horizontalScrollBar()->setValue(savedHorizontalScroll);
  verticalScrollBar()->setValue(savedVerticalScroll);
}

void CTableGrid::ScrollToTop() {
  verticalScrollBar()->setValue(0);
  clearSelection();
  overlay->clearSelection();
}

void CTableGrid::mousePressEvent(QMouseEvent* event) {
  // Runs first because the standard press at the end replaces the selection.
  StoreSelection();
  if (event->button() == Qt::LeftButton) {
    const QPoint at = event->localPos().toPoint();
    if (QTableWidgetItem* cell = itemAt(at)) {
      switch (cell->data(kEditorKindRole).toInt()) {
      case kEnumeration:
        // The zone covers exactly the last kArrowZone pixels: with a right edge at 99 and a zone
        // of 20, x from 80 to 99 counts. The standard press still follows.
        if (at.x() >= visualItemRect(cell).right() - (kArrowZone - 1)) {
          emit delegate->SigIconClick();
          const QModelIndex index = indexAt(at);
          setCurrentIndex(index);
          edit(index);
        }
        break;
      case kNumber:
        // A hit on a spin button ends the press here, so the standard handling does not change the
        // selection.
        if (SpinButton(event))
          return;
        break;
      case kBool: {
        const auto& box = delegate->m_CheckBoxes[{cell->row(), cell->column()}];
        // The multi-cell selection survives a click on a check box in it.
        // The standard press still runs, since the toggle on release only
        // reaches a cell that the view saw pressed; the release would then
        // select that cell alone, so the selection is put back after it.
        if (box && box->rect.contains(at) && multiSelection) {
          QTableWidget::mousePressEvent(event);
          RestoreSelection();
          cell->setSelected(true);
          // Tells mouseReleaseEvent to put the selection back once more.
          keepSelection = true;
          return;
        }
        break;
      }
      default:
        break;
      }
    }
  }
  // An ordinary press starts in the grid, so a selection left in the overlay no longer applies.
  overlay->clearSelection();
  overlay->overlayOrigin = false;
  QTableWidget::mousePressEvent(event);
}

void CTableGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);
  if (!keepSelection)
    return;
  // Cleared at once, so it holds for a single release.
  keepSelection = false;
  RestoreSelection();
  if (QTableWidgetItem* cell = itemAt(event->localPos().toPoint()))
    cell->setSelected(true);
}

void CTableGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends a double click in place of the second press, so without this every other quick click
  // on a spin button would be lost.
  if (event->button() == Qt::LeftButton && SpinButton(event))
    return;
  QTableWidget::mouseDoubleClickEvent(event);
}

void CTableGrid::keyPressEvent(QKeyEvent* event) {
  // With Shift alone held, the standard handling extends the selection.
  if (event->modifiers() == Qt::ShiftModifier) {
    QTableWidget::keyPressEvent(event);
    return;
  }
  StoreSelection();
  switch (event->key()) {
  case Qt::Key_Tab:
  case Qt::Key_Right:
    MoveRight();
    break;
  case Qt::Key_Backtab:
  case Qt::Key_Left:
    MoveLeft();
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Down:
    MoveDown();
    break;
  case Qt::Key_Up:
    MoveUp();
    break;
  default:
    if (event->matches(QKeySequence::Copy))
      OnCopy();
    else if (event->matches(QKeySequence::Paste))
      OnPaste();
    else {
      QTableWidget::keyPressEvent(event);
      // Returns without accepting, so the base class decides whether the key travels on to the
      // parent.
      return;
    }
  }
  event->accept();
}

// The selection lasts only while the grid has the focus.
void CTableGrid::focusOutEvent(QFocusEvent*) { clearSelection(); }

void CTableGrid::resizeEvent(QResizeEvent* event) {
  PlaceOverlay();
  updateGeometries();
  const int value = verticalScrollBar()->value();
  // Setting the same value would emit nothing. The detour through 0 makes the bar signal a change,
  // which brings the overlay's bar back in line.
  verticalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(value);
  event->accept();
}

int CTableGrid::OnPropertyNotify(ISProperty& property, int) {
  // Any property named "Enable" makes the owner load the selected bag again, which replaces
  // single-cell updates, so the lookup below is skipped.
  if (property.Name() == QLatin1String("Enable")) {
    ISBag* root = Root();
    ISBag* bag = root ? root->Object(root->GetString(QStringLiteral("GUI.Hierarchy.Selected bag"))) : nullptr;
    auto* owner = dynamic_cast<ITableGridOwner*>(Parent());
    if (bag && owner)
      owner->SetBag(*bag);
    return 0;
  }
  const auto placed = propertyCells.find(&property);
  // Properties from an earlier load still notify the grid, but have no cell any more.
  if (placed == propertyCells.end())
    return 0;
  QTableWidgetItem* cell = item(placed->second.first, placed->second.second);
  if (!cell)
    return 0;
  PaintFor(cell, &property);
  if (property.Type() == 4) {
    SetItemFlag(cell, Qt::ItemIsEditable, false);
    cell->setData(kCheckedRole, property.ValueBool());
    return 0;
  }
  // Whether a property can be edited may change after loading, so flags, icon and text are set
  // afresh in both directions.
  if (Editable(&property)) {
    SetItemFlag(cell, Qt::ItemIsUserCheckable, false);
    SetItemFlag(cell, Qt::ItemIsEditable, true);
    if (property.Type() == 3)
      cell->setIcon(CellIcon(kDownArrow));
    else if (cell->data(kEditorKindRole).toInt() == kNumber)
      cell->setIcon(CellIcon(kUpDownArrow));
    cell->setText(property.ValueStr(true));
  } else {
    cell->setText(property.ValueStr(true));
    SetItemFlag(cell, Qt::ItemIsEditable, false);
    SetItemFlag(cell, Qt::ItemIsUserCheckable, false);
    cell->setIcon(QIcon());
  }
  return 0;
}

// Adds the cell to the current selection without clearing it; a property that has no cell changes
// nothing.
void CTableGrid::SelectProperty(ISProperty* property) {
  const auto placed = propertyCells.find(property);
  if (placed == propertyCells.end())
    return;
  if (QTableWidgetItem* cell = item(placed->second.first, placed->second.second))
    cell->setSelected(true);
}
