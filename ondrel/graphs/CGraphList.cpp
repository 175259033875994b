/*
 * Shows a plot's views as table rows, writes edits in the cells to the views' properties and
 * redraws the cells when those properties notify. Row 0 is a title row with the box for all views,
 * view rows run from 1 to m_NextRow - 1, and blank rows fill up to m_FillerCount. Dropped paths
 * leave as SigAddView, and a row appears once OnAddChannels is given the view. m_Views maps short
 * paths to views; since the text in column 1 starts with the same key, text and map have to change
 * together. Removal goes through the parent graph, then closes the gap and refills the blank rows.
 */
#include "CGraphList.h"

#include <QDataStream>

#include "CGraph.h"
#include "CView.h"
#include "GraphColours.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"
#include "views/CDelegate.h"
#include "views/CHierarchyView.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Holds the CView as a QObject pointer in the cells of columns 1 and 3; ViewOfItem reads it back,
// and a cell without it belongs to no view.
constexpr int kViewRole = Qt::UserRole + 5;
// Marks the record index cells with the text "Spinbox", by which ArrowClick tells them from the
// others.
constexpr int kKindRole = Qt::UserRole + 1;
const char* const kBoxName = "GrphLstHeaderChkbx";

QString Swatch(const QString& colour) { return QStringLiteral("background-color: %1; border: none").arg(colour); }

QIcon ArrowIcon() { return QIcon(QPixmap(QStringLiteral(":/Resources/up_down_arrow.png")).scaled(20, 20)); }

// Cells start read-only, so that a double click opens no editor in them; UpdateViewRow later makes
// a record index cell editable when its source has a choice of records.
QTableWidgetItem* Blank(bool checkable = true) {
  auto* item = new QTableWidgetItem();
  Qt::ItemFlags flags = item->flags() & ~Qt::ItemIsEditable;
  if (!checkable)
    flags &= ~Qt::ItemIsUserCheckable;
  item->setFlags(flags);
  return item;
}

// Notifications of a view property to this list are held back around its
// own write.
void SetBlocked(ISProperty& property, ISNotifyProperty* list, const std::function<void()>& write) {
  // The hold lasts until the end of this function, so it covers the whole write. The list then
  // hears nothing of its own edit, and the caller brings the cell up to date itself.
  NotifyHold mute(property, list);
  write();
}

} // namespace

GraphListModel::GraphListModel(QObject* parent) : QStandardItemModel(parent) {}

// Collects the dragged items and, recursively, their children in column 0, keeping the tooltip
// paths for which the hierarchy view has a result. Each visited item also puts a comma in front,
// so item A without a result and its child B with one give ",,B,". A reader has to skip empty
// parts, as dropEvent does. Without a CHierarchyView as parent no path is added.
QMimeData* GraphListModel::mimeData(const QModelIndexList& indexes) const {
  auto* hierarchy = dynamic_cast<CHierarchyView*>(QObject::parent());
  QByteArray payload;
  std::function<void(QStandardItem*)> visit = [&](QStandardItem* item) {
    payload.prepend(',');
    const QString path = item->data(Qt::ToolTipRole).toString();
    if (hierarchy && hierarchy->HasResultNode(path))
      payload += path.toUtf8() + ',';
    for (int r = 0; r < item->rowCount(); ++r)
      if (QStandardItem* child = item->child(r, 0))
        visit(child);
  };
  // Indexes that map to no item are passed over. An item dragged together with its parent is
  // visited twice and can be listed twice.
  for (const QModelIndex& index : indexes)
    if (QStandardItem* item = itemFromIndex(index))
      visit(item);
  auto* data = new QMimeData();
  data->setData(QStringLiteral("x-itemNames"), payload);
  return data;
}

// Builds the fixed frame of the table: the five columns, the title row and as many blank rows as
// the given height holds. View rows come later through OnAddChannels.
CGraphList::CGraphList(QWidget* parent, const QRect& geometry)
    : QTableWidget(parent), SBag(QStringLiteral("GraphList")) {
  setGeometry(geometry);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragEnabled(true);
  SetFlag(BagFlag::kView, true);
  m_Delegate = new CDelegate(this);
  setItemDelegateForColumn(3, m_Delegate);
  connect(m_Delegate, &CDelegate::SigDelegateValChange, this, &CGraphList::OnDelegateValChange);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setColumnCount(5);
  const int widths[] = {20, 100, 100, 50, 20};
  // The enable and colour columns keep their width, while the three between them share the rest.
  for (int c = 0; c < 5; ++c) {
    setColumnWidth(c, widths[c]);
    horizontalHeader()->setSectionResizeMode(c, c == 0 || c == 4 ? QHeaderView::Fixed : QHeaderView::Stretch);
  }
  setHorizontalHeaderLabels({QString(), QStringLiteral("Views"), QString(), QString(), QString()});
  horizontalHeader()->setMinimumSectionSize(25);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(19);

  // The titles sit in an ordinary row below the header, which is why loops over view rows start at
  // 1 and removal leaves row 0 out.
  insertRow(rowCount());
  m_NextRow = 1;
  m_TitleBox = new QCheckBox();
  m_TitleBox->setCheckable(true);
  // Checked before the signal is connected, so that building the list does not run
  // OnChangeAllItemEnable.
  m_TitleBox->setChecked(true);
  m_TitleBox->setObjectName(QLatin1String(kBoxName));
  setCellWidget(0, 0, m_TitleBox);
  connect(m_TitleBox, &QCheckBox::stateChanged, this, &CGraphList::OnChangeAllItemEnable);
  const QString titles[] = {QStringLiteral("Path"), QStringLiteral("Vert center [V]"), QStringLiteral("Record Idx"),
                            QString()};
  for (int c = 1; c <= 4; ++c) {
    auto* item = Blank();
    item->setText(titles[c - 1]);
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    item->setBackground(QColor(QStringLiteral("#F0F0F0")));
    setItem(0, c, item);
  }
  setColumnHidden(3, true);
  setColumnHidden(2, true);

  // 19 is the row height set above. A height of 230 gives (230 - 40) / 19 = 10 blank rows, and 11
  // rows with the title.
  m_FillerCount = (geometry.height() - 40) / 19;
  setRowCount(m_FillerCount + 1);
  for (int r = 1; r <= m_FillerCount; ++r)
    FillBlankRow(r);
  show();
  // A changed text may want another width of the list: its splitter asks
  // again.
  connect(model(), &QAbstractItemModel::dataChanged, this, [this] { updateGeometry(); });
  connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { updateGeometry(); });
  connect(this, &QTableWidget::clicked, this, &CGraphList::OnGraphListItemClick);
  connect(this, &CGraphList::SigSpinBtnClicked, this, &CGraphList::OnSpinboxButtonClick);
}

CGraphList::~CGraphList() = default;

// Gives a row cells that cannot be edited. Column 2 stays without an item; RefillBlankRows looks
// at column 1 to see whether a row has been filled.
void CGraphList::FillBlankRow(int row) {
  setItem(row, 0, Blank());
  setItem(row, 1, Blank());
  setItem(row, 3, Blank(false));
  setItem(row, 4, Blank());
}

// Null for a missing item, for the title row and for blank rows, so callers can pass the result of
// item() unchecked.
CView* CGraphList::ViewOfItem(const QTableWidgetItem* item) {
  return item ? qobject_cast<CView*>(item->data(kViewRole).value<QObject*>()) : nullptr;
}

// Undoes what CView::GetDisplayName adds: "Dig.Ch1: Probe" gives "Dig.Ch1", the key in m_Views. A
// text without a colon is the key itself.
QString CGraphList::KeyOfText(const QString& text) {
  const int colon = text.indexOf(QLatin1Char(':'));
  return colon < 0 ? text : text.left(colon);
}

// Searches by the pointer in column 1 and not by text, so it still finds the row while the name is
// changing. A null view gives -1.
int CGraphList::RowOf(CView* view) const {
  for (int r = 1; view && r < rowCount(); ++r)
    if (ViewOfItem(item(r, 1)) == view)
      return r;
  return -1;
}

void CGraphList::ShowView(CView* view) {
  const int row = RowOf(view);
  if (row < 0)
    return;
  setCurrentItem(item(row, 1));
  emit SigSelectChannel(view);
}

// Turns a bag into a view row. A bag that is no CView is ignored, and so is a view whose short
// path already has an entry. A view with an empty short path gets a row but no map entry until its
// short path is notified.
void CGraphList::OnAddChannels(ISBag* pBag) {
  auto* view = dynamic_cast<CView*>(pBag);
  if (!view)
    return;
  connect(view, &CView::SigChannelNameChanged, this, &CGraphList::OnChannelNameChanged, Qt::UniqueConnection);
  const QString key = view->m_ShortPath.Value();
  if (!key.isEmpty()) {
    if (m_Views.count(key))
      return;
    m_Views[key] = view;
  }
  // Blank rows are used up first. With 10 of them the table has rows 0 to 10, so a view for row 11
  // needs a new row.
  if (m_NextRow > m_FillerCount)
    insertRow(rowCount());
  const int row = m_NextRow;

  auto* box = new QCheckBox();
  // Set before the connection below, so the initial state is not written back to the view.
  box->setChecked(view->m_Enable.Value());
  box->setObjectName(QLatin1String(kBoxName));
  // OnChangeItemEnable finds the view through this property of the sending box, which stays right
  // when rows above are removed and the row number changes.
  box->setProperty("viewPtr", QVariant::fromValue<QObject*>(view));
  setCellWidget(row, 0, box);
  connect(box, &QCheckBox::stateChanged, this, &CGraphList::OnChangeItemEnable);

  auto* name = Blank();
  name->setText(view->GetDisplayName());
  name->setData(kViewRole, QVariant::fromValue<QObject*>(view));
  setItem(row, 1, name);

  auto* centre = new QLineEdit(QString::number(view->m_VerticalCenter.Value(), 'g', 6));
  setCellWidget(row, 2, centre);
  // The text goes to the property without holding notifications, unlike the other cell edits. If
  // the list is notified, OnPropertyNotify rewrites the field with the value the property took and
  // selects the row.
  connect(
      centre, &QLineEdit::editingFinished, this, [view, centre] { view->m_VerticalCenter.SetValue(centre->text()); },
      Qt::DirectConnection);

  auto* index = Blank(false);
  index->setText(QString::number(view->m_RecordIndex.Value()));
  index->setData(kKindRole, QStringLiteral("Spinbox"));
  index->setData(kViewRole, QVariant::fromValue<QObject*>(view));
  // Stored as ISProperty*, the exact type OnSpinboxButtonClick asks the variant for; under another
  // pointer type the variant would return null.
  index->setData(Qt::UserRole, QVariant::fromValue(static_cast<ISProperty*>(&view->m_RecordIndex)));
  setItem(row, 3, index);

  auto* button = new QPushButton();
  button->setStyleSheet(Swatch(view->m_Color.Value()));
  setCellWidget(row, 4, button);
  // Every row has its own dialog, owned by the list. Without the connection to the button's
  // destruction it would stay until the list itself goes.
  auto* dialog = new QColorDialog(this);
  dialog->setCurrentColor(QColor(view->m_Color.Value()));
  connect(button, &QPushButton::pressed, dialog, &QColorDialog::exec);
  connect(
      dialog, &QColorDialog::colorSelected, this,
      [this, view, button](const QColor& colour) {
        button->setStyleSheet(Swatch(colour.name()));
        SetBlocked(view->m_Color, this, [&] { view->m_Color.SetValue(colour.name()); });
      },
      Qt::DirectConnection);
  // The dialog goes with its row's button.
  connect(button, &QObject::destroyed, dialog, &QObject::deleteLater);

  ++m_NextRow;
  UpdateViewRow(view);
}

// Fits the record index of a view to its source: its maximum, its cell and the status tooltip.
// With 8 records the maximum is 8 and the cell shows the index with arrows; with 1 record the cell
// is blank and read-only; without a count n is -1, the maximum stays as it was and the cell
// remains editable. A view without a source path keeps its cell as it is.
void CGraphList::UpdateViewRow(CView* view) {
  if (!view)
    return;
  const QString source = view->m_SourcePath.Value();
  if (!source.isEmpty()) {
    ISBag* root = Root();
    auto records = [root](const QString& path) {
      ISProperty* p = root ? root->GetProperty(path) : nullptr;
      return p ? p->ValueInt() : -1;
    };
    // The count is looked for under the source's result first. For a path containing "DDC" a
    // missing count is looked for once more directly under the source, while a count of 0 counts
    // as found.
    int n = records(source + QStringLiteral(".Result.Num records"));
    if (n == -1 && source.contains(QLatin1String("DDC")))
      n = records(source + QStringLiteral(".Num records"));
    // A maximum below the minimum of 1 would leave the range empty: a source
    // without a record count keeps the open range.
    if (n >= 1)
      view->m_RecordIndex.SetMax(n);
    // A view drawn empty says why on its name.
    ISProperty* status = root ? root->GetProperty(source + QStringLiteral(".Result.Status")) : nullptr;
    // A source path that already leads to a result has its status directly below it, not below
    // another "Result".
    if (status == nullptr && root && source.contains(QLatin1String("Result")))
      status = root->GetProperty(source + QStringLiteral(".Status"));
    const QString why = status ? status->ValueStr(false) : QString();
    // Rows are matched by the view in column 3, the cell that is about to change. No status gives
    // an empty text, which clears an old tooltip.
    for (int r = 1; r < rowCount(); ++r) {
      QTableWidgetItem* cell = item(r, 3);
      if (ViewOfItem(cell) != view)
        continue;
      if (QTableWidgetItem* name = item(r, 1))
        name->setToolTip(why);
      if (n == 1) {
        cell->setText(QString());
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        cell->setIcon(QIcon());
      } else {
        cell->setText(view->m_RecordIndex.ValueStr(false));
        cell->setFlags(cell->flags() | Qt::ItemIsEditable);
        cell->setIcon(ArrowIcon());
      }
    }
  }
  ApplyRecordIndexRule();
}

// Shows the record index column as soon as one view in m_Views can have a maximum other than 1;
// with no views, or with single records only, it is hidden. Enabled or not plays no part. It has
// to run after a change of m_Views or of a maximum.
void CGraphList::ApplyRecordIndexRule() {
  bool shown = false;
  for (const auto& entry : m_Views)
    shown = shown || entry.second->m_RecordIndex.Max() != 1;
  setColumnHidden(3, !shown);
  updateGeometry();
}

void CGraphList::SetVerticalCenterHidden(bool hidden) {
  setColumnHidden(2, hidden);
  updateGeometry();
}

// Gives the colour column's left and right edge in pixels. Hidden columns have width 0, so widths
// 20, 120, hidden, hidden and 20 give 140 and 160.
void CGraphList::ColorColumnSpan(int& x0, int& x1) const {
  x0 = 0;
  for (int c = 0; c < columnCount() - 1; ++c)
    x0 += columnWidth(c);
  x1 = x0 + columnWidth(4);
}

// Takes the height of the title row for each view row and counts the entries of m_Views. A header
// of 25, rows of 19 and 3 views give 44 to 101.
void CGraphList::ViewRowsSpan(int& y0, int& y1) const {
  y0 = horizontalHeader()->height() + rowHeight(0);
  y1 = y0 + rowHeight(0) * int(m_Views.size());
}

// Tells whether a left click hit the arrows at the right end of a record index cell, and if so
// sends the step. Returns true only when a step was sent, so the caller knows whether the event is
// used up.
bool CGraphList::ArrowClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return false;
  const QPoint at = event->localPos().toPoint();
  QTableWidgetItem* cell = itemAt(at);
  if (!cell || cell->data(kKindRole).toString() != QLatin1String("Spinbox"))
    return false;
  const QRect r = visualItemRect(cell);
  // With the cell's right edge at 299, x from 281 to 299 hits the arrows, a strip 19 pixels wide.
  if (at.x() <= r.right() - 19)
    return false;
  // For a cell with top 100 and height 19 the middle is 109: y 108 sends 0 for up, y 110 sends 1
  // for down, and 109 itself sends nothing.
  const int middle = r.top() + r.height() / 2;
  if (at.y() == middle)
    return false;
  emit SigSpinBtnClicked(at.y() < middle ? 0 : 1, cell);
  return true;
}

// The table handles the press first, so the row is selected by the time the value steps.
void CGraphList::mousePressEvent(QMouseEvent* event) {
  QTableWidget::mousePressEvent(event);
  ArrowClick(event);
}

void CGraphList::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt reports the second of two quick presses as a double click. Taking it as a step keeps fast
  // clicking on the arrows from losing steps or opening the editor.
  if (!ArrowClick(event))
    QTableWidget::mouseDoubleClickEvent(event);
}

// Steps the property by its grain, up for button 0 and down for the other: from 3 with grain 1 to
// 4 or 2. The text is read back from the property and not computed, so the cell shows what the
// property accepted.
void CGraphList::OnSpinboxButtonClick(int iBtn, QTableWidgetItem* itm) {
  if (!itm)
    return;
  auto* property = dynamic_cast<ISPropertyInt*>(itm->data(Qt::UserRole).value<ISProperty*>());
  if (!property)
    return;
  const int step = iBtn == 0 ? property->Grain() : -property->Grain();
  SetBlocked(*property, this, [&] { property->SetValue(property->Value() + step); });
  itm->setText(property->ValueStr(false));
}

// Takes over a value typed through the delegate. The text is replaced by the property's own form
// of the value, since the list does not hear its own write.
void CGraphList::OnDelegateValChange(QModelIndex idx) {
  QTableWidgetItem* cell = item(idx.row(), idx.column());
  if (!cell)
    return;
  if (cell->flags() & Qt::ItemIsEditable)
    cell->setIcon(ArrowIcon());
  if (CView* view = ViewOfItem(cell)) {
    SetBlocked(view->m_RecordIndex, this, [&] { view->m_RecordIndex.SetValue(cell->text()); });
    cell->setText(view->m_RecordIndex.ValueStr(false));
  }
}

// Relies on sender() being the row's box. Called any other way it finds no view and does nothing.
void CGraphList::OnChangeItemEnable(int state) {
  auto* view = qobject_cast<CView*>(sender() ? sender()->property("viewPtr").value<QObject*>() : nullptr);
  if (!view)
    return;
  SetBlocked(view->m_Enable, this, [&] { view->m_Enable.SetValue(state == Qt::Checked); });
  ApplyRecordIndexRule();
}

// Writes without holding notifications, because it does not touch the row boxes itself: they
// follow through OnPropertyNotify.
void CGraphList::OnChangeAllItemEnable() {
  const bool on = m_TitleBox->isChecked();
  for (const auto& entry : m_Views)
    entry.second->m_Enable.SetValue(on);
  ApplyRecordIndexRule();
}

// Goes from the clicked row to the view by its name text. The title row looks up "Path" and a
// blank row an empty key, so normally neither selects anything.
void CGraphList::OnGraphListItemClick(QModelIndex index) {
  QTableWidgetItem* name = item(index.row(), 1);
  if (!name)
    return;
  const auto found = m_Views.find(KeyOfText(name->text()));
  if (found != m_Views.end())
    emit SigSelectChannel(found->second);
}

// Brings a row up to date after a view property changed elsewhere. The property is recognised by
// words in its path, and its parent has to be a CView that has a row here; anything else is
// ignored.
int CGraphList::OnPropertyNotify(ISProperty& property, int) {
  const QString path = property.Path();
  auto* view = dynamic_cast<CView*>(property.Parent());
  if (!path.contains(QLatin1String("View")) || !view)
    return 0;
  const int row = RowOf(view);
  if (row < 0)
    return 0;
  // Changing the box calls OnChangeItemEnable, which writes the same value back with this list
  // held, so the exchange ends there.
  if (path.contains(QLatin1String("Enable")))
    if (auto* box = qobject_cast<QCheckBox*>(cellWidget(row, 0)))
      box->setChecked(property.ValueBool());
  // A read-only cell belongs to a source with a single record and stays blank whatever the index
  // is.
  if (path.contains(QLatin1String("Record index"))) {
    if (QTableWidgetItem* cell = item(row, 3))
      cell->setText(cell->flags() & Qt::ItemIsEditable ? property.ValueStr(false) : QString());
  } else if (path.contains(QLatin1String("Color"))) {
    if (QWidget* button = cellWidget(row, 4))
      button->setStyleSheet(Swatch(property.ValueStr(false)));
  } else if (path.contains(QLatin1String("Short path"))) {
    item(row, 1)->setText(view->GetDisplayName());
    // The entry is searched by view, since the old key is no longer known here. Going on from what
    // erase returns keeps the iterator valid.
    for (auto it = m_Views.begin(); it != m_Views.end();)
      it = it->second == view ? m_Views.erase(it) : std::next(it);
    m_Views[property.ValueStr(false)] = view;
    UpdateViewRow(view);
  } else if (path.contains(QLatin1String("Vertical center"))) {
    // A moved vertical centre also selects the row and announces the view as the selected channel.
    if (auto* edit = qobject_cast<QLineEdit*>(cellWidget(row, 2)))
      edit->setText(QString::number(property.ValueDbl(), 'g', 6));
    ShowView(view);
  }
  return 0;
}

void CGraphList::OnChannelNameChanged() {
  auto* view = qobject_cast<CView*>(sender());
  const int row = RowOf(view);
  if (row >= 0)
    item(row, 1)->setText(view->GetDisplayName());
}

// Needs a CView as the sender of the signal; otherwise RowOf gets null and nothing happens.
void CGraphList::OnViewVerCenterChanged(double dVerticalCenter) {
  auto* view = qobject_cast<CView*>(sender());
  const int row = RowOf(view);
  if (row < 0)
    return;
  if (auto* edit = qobject_cast<QLineEdit*>(cellWidget(row, 2)))
    edit->setText(QString::number(dVerticalCenter, 'g', 6));
  ShowView(view);
}

// The graph is reached as the bag's parent, not as the parent widget. Callers erase the map entry
// first, so m_Views no longer refers to the view while the graph removes it.
void CGraphList::RemoveView(CView* view) {
  if (auto* graph = dynamic_cast<CGraph*>(Parent()))
    graph->RemoveView(view);
}

// Restores the rows that a removal took away, first their number and then the cells of those still
// empty. m_NextRow has to be corrected before the call, as filling starts there.
void CGraphList::RefillBlankRows() {
  while (rowCount() <= m_FillerCount)
    insertRow(rowCount());
  for (int r = m_NextRow; r <= m_FillerCount; ++r)
    if (!item(r, 1))
      FillBlankRow(r);
}

// Removes the selected rows together with their views. With views in rows 1 to 3 and rows 2, 3 and
// 6 selected, two view rows go and m_NextRow falls from 4 to 2; blank row 6 is removed as well and
// replaced by the refill.
void CGraphList::OnRemoveChannels() {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (index.row() > 0)
      rows << index.row();
  // Working from the bottom up keeps the remaining row numbers valid: removing row 2 first would
  // turn row 5 into row 4.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  int viewRows = 0;
  for (int row : rows) {
    QTableWidgetItem* name = item(row, 1);
    const QString key = name ? KeyOfText(name->text()) : QString();
    const auto found = key.isEmpty() ? m_Views.end() : m_Views.find(key);
    if (found != m_Views.end()) {
      CView* view = found->second;
      m_Views.erase(found);
      RemoveView(view);
    }
    // Only rows that held views move the next free row up; a selected
    // blank row below them does not.
    if (row < m_NextRow)
      ++viewRows;
    removeRow(row);
  }
  ApplyRecordIndexRule();
  m_NextRow = std::max(1, m_NextRow - viewRows);
  RefillBlankRows();
}

void CGraphList::RemoveAllViews() {
  // The selection also takes in the title and blank rows; OnRemoveChannels leaves out the title
  // and puts the blank rows back.
  selectAll();
  OnRemoveChannels();
}

// Finds the row by its shown name and removes it by way of the selection, so whatever was selected
// before is lost. The search ends with the first match, because the rows have moved by then.
void CGraphList::RemoveViewRow(CView* view) {
  if (!view)
    return;
  const QString name = view->GetDisplayName();
  for (int r = 0; r < rowCount(); ++r) {
    if (item(r, 1) && item(r, 1)->text() == name) {
      clearSelection();
      selectRow(r);
      OnRemoveChannels();
      return;
    }
  }
}

// Removes the rows whose key equals a removed node's path without its first part: "Setup.Dig.Ch1"
// is compared as "Dig.Ch1". A path without a dot is compared as it is.
void CGraphList::OnRemoveNodes(QStringList nodeList) {
  for (QString node : nodeList) {
    const int dot = node.indexOf(QLatin1Char('.'));
    if (dot > 0)
      node.remove(node.left(dot + 1));
    const int last = rowCount() - 1;
    // After a removal the next row moves up into r, so r advances only past rows that stay. The
    // scan ends at the first blank name, which is why the blank rows are refilled only after all
    // nodes are done.
    for (int r = 1, seen = 1; seen <= last && r < rowCount(); ++seen) {
      QTableWidgetItem* name = item(r, 1);
      if (!name || name->text().isEmpty())
        break;
      if (KeyOfText(name->text()) != node) {
        ++r;
        continue;
      }
      const auto found = m_Views.find(node);
      if (found != m_Views.end()) {
        CView* view = found->second;
        m_Views.erase(found);
        RemoveView(view);
      }
      removeRow(r);
      m_NextRow = std::max(1, m_NextRow - 1);
    }
  }
  ApplyRecordIndexRule();
  RefillBlankRows();
}

// Accepts every drag, since Qt delivers no drop to a widget that refuses the drag; what the data
// holds is sorted out in dropEvent.
void CGraphList::dragEnterEvent(QDragEnterEvent* event) { event->accept(); }
void CGraphList::dragMoveEvent(QDragMoveEvent* event) { event->accept(); }

void CGraphList::AddSources(const QStringList& paths) {
  for (const QString& path : paths) {
    if (m_Views.count(path))
      continue;
    // The colour follows the next free row: with m_NextRow at 3 it is number 2. Several paths get
    // different colours only if the receiver adds each row before the signal returns.
    emit SigAddView(path, QString(), GraphColour(m_NextRow - 1).name());
  }
}

// Writes row, column and role map per cell, the layout Qt's item models read back under this
// format name.
QMimeData* CGraphList::mimeData(const QList<QTableWidgetItem*> items) const {
  QByteArray encoded;
  QDataStream stream(&encoded, QIODevice::WriteOnly);
  for (QTableWidgetItem* item : items) {
    if (item == nullptr)
      continue;
    QMap<int, QVariant> roles = model()->itemData(indexFromItem(item));
    // Both roles hold pointers, which have no meaning once written to a byte stream.
    roles.remove(kViewRole);
    roles.remove(Qt::UserRole);
    stream << item->row() << item->column() << roles;
  }
  auto* data = new QMimeData();
  data->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), encoded);
  return data;
}

// Paths from the hierarchy become views, while for other data each URL becomes a request to open a
// file.
void CGraphList::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  const QString format = QStringLiteral("x-itemNames");
  if (data->hasFormat(format)) {
    QByteArray bytes = data->data(format);
    // The payload ends at the first zero byte, if it has one. Skipping empty parts then drops the
    // extra commas, so ",,Dig.Ch1," yields just "Dig.Ch1".
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
      bytes.truncate(zero);
    AddSources(QString::fromUtf8(bytes).split(QLatin1Char(','), Qt::SkipEmptyParts));
  } else {
    const QString graph = Parent() ? Parent()->Name() : QString();
    for (const QUrl& url : data->urls()) {
      // The window's name goes out before each file, so a receiver already knows the target graph
      // when the file arrives.
      emit SigDroppedWindowName(graph);
      emit SigListDroppedWfmFile(url.toLocalFile());
    }
  }
  QTableWidget::dropEvent(event);
  event->accept();
}

// However narrow its window, the list keeps the room its "Views" header
// needs between the two fixed columns, beside a vertical scroll bar; read
// when asked, in the font and style the list has by then.
QSize CGraphList::minimumSizeHint() const {
  const QHeaderView* header = horizontalHeader();
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const int width = columnWidth(0) + columnWidth(4) + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() +
                    2 * margin + header->fontMetrics().horizontalAdvance(QStringLiteral("Views")) + 2;
  return QSize(width, QTableWidget::minimumSizeHint().height());
}

// The width that shows every text of the shown columns whole: the
// stretched columns share what the fixed ones leave alike, so each gets
// what the widest of their texts needs.
int CGraphList::NeededWidth() const {
  const QHeaderView* header = horizontalHeader();
  // The same margin Qt's styles leave on both sides of an item's text.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
  const int headerMargin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  // Room for the vertical scroll bar is counted even while it is not shown, so its appearing cuts
  // off no text.
  int fixed = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  int stretched = 0, widest = 0;
  for (int c = 0; c < columnCount(); ++c) {
    if (isColumnHidden(c))
      continue;
    if (header->sectionResizeMode(c) != QHeaderView::Stretch) {
      fixed += columnWidth(c);
      continue;
    }
    ++stretched;
    const QString title = model()->headerData(c, Qt::Horizontal).toString();
    widest = std::max(widest, header->fontMetrics().horizontalAdvance(title) + headerMargin);
    // Only item texts count here. The line edits of column 2 are cell widgets and add nothing to
    // the width.
    for (int r = 0; r < rowCount(); ++r) {
      const QTableWidgetItem* cell = item(r, c);
      if (!cell || cell->text().isEmpty())
        continue;
      const int icon = cell->icon().isNull() ? 0 : iconSize().width() + 4;
      // Rounded up, because a width short by a fraction of a pixel would already elide the text.
      const int text = int(std::ceil(QFontMetricsF(cell->font()).horizontalAdvance(cell->text())));
      widest = std::max(widest, text + icon + margins);
    }
  }
  // A fixed part of 60 and two stretched columns whose widest text needs 80 give 220, even if the
  // other column needs less.
  return fixed + stretched * widest;
}

void CGraphList::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  // Keeps the list in the top left corner of its parent after each change of size.
  move(0, 0);
  setColumnWidth(1, width() - 40);
  event->accept();
}

void CGraphList::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // Acts on the selected rows, not on the one under the pointer, and removes their views instead
  // of just unchecking them.
  connect(menu.addAction(QStringLiteral("&View Off")), &QAction::triggered, this, &CGraphList::OnRemoveChannels);
  menu.exec(event->globalPos());
}
