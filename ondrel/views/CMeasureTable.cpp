#include "CMeasureTable.h"

#include "../math/CMeasure.h"
#include "CDelegate.h"
#include "CSourceDialog.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

#include <set>

namespace {

using PropertyFlag::kNotEditable;
constexpr int kFired = 0x400;

// The properties a row shows, by column; the name column has none.
const char* const kCellPaths[CMeasureTable::kColumns] = {nullptr, "Source", "Operator", "Result.Value",
                                                         "Result.Status"};
const int kWidths[CMeasureTable::kColumns] = {80, 200, 140, 200, 200};

QIcon Scaled(const QString& path) { return QIcon(QPixmap(path).scaled(25, 25)); }

ISProperty* CellProperty(QTableWidgetItem* item) {
  if (item == nullptr)
    return nullptr;
  const QVariant value = item->data(Qt::UserRole);
  return value.userType() == qMetaTypeId<ISProperty*>() ? value.value<ISProperty*>() : nullptr;
}

} // namespace

CMeasureTable::CMeasureTable(const QRect& geometry, const QString& name)
    : QTableWidget(nullptr), SBag(name),
      m_Titles({QStringLiteral("Name"), QStringLiteral("Source"), QStringLiteral("Operator"), QStringLiteral("Value"),
                QStringLiteral("Status")}),
      m_Delegate(new CDelegate(this)) {
  SetFlag(BagFlag::kView, true);
  setGeometry(geometry);
  setColumnCount(kColumns);
  setHorizontalHeaderLabels(m_Titles);
  for (int c = 0; c < kColumns; ++c)
    setColumnWidth(c, kWidths[c]);
  horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(19);
  verticalHeader()->setDefaultSectionSize(19);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setItemDelegateForColumn(kSource, m_Delegate);
  setItemDelegateForColumn(kOperator, m_Delegate);
  connect(m_Delegate, &CDelegate::SigDelegateValChange, this, &CMeasureTable::OnOperatorValChange);
  connect(m_Delegate, &CDelegate::SigRemoveIcon, this, &CMeasureTable::OnRemoveIcon);
}

// The property library drops this table from whatever it still observes.
CMeasureTable::~CMeasureTable() = default;

void CMeasureTable::OnHierarchyCreated() {
  ISBag* root = Root();
  if (ISProperty* remove = root ? root->GetProperty(QStringLiteral("Measure.Remove")) : nullptr)
    remove->AttachEventSink(this);
}

int CMeasureTable::RowOf(ISBag* node) const { return node ? m_Rows.indexOf(node) : -1; }

void CMeasureTable::SetCell(ISBag& node, int column, ISProperty& property) {
  auto* item = new QTableWidgetItem(property.ValueStr(false));
  if (column == kSource || column == kOperator)
    item->setData(Qt::UserRole, QVariant::fromValue(&property));
  if (column == kSource) {
    item->setIcon(Scaled(QStringLiteral(":/Resources/source.png")));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setBackground(QColor(QStringLiteral("#F0F0F0")));
  } else if (column == kOperator) {
    item->setIcon(QIcon(QStringLiteral(":/Resources/downarrow.png")));
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    item->setBackground(
        QColor((property.Flag() & kNotEditable) ? QStringLiteral("#F0F0F0") : QStringLiteral("#FFFFFF")));
  }
  setItem(RowOf(&node), column, item);
  FitColumn(column, item->text());
}

// The value and status columns grow to their longest text (measurement
// texts are long), never below the width they were given.
void CMeasureTable::FitColumn(int column, const QString& text) {
  if (column != kValue && column != kStatus)
    return;
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
  const int need = fontMetrics().horizontalAdvance(text) + margins;
  if (columnWidth(column) < need)
    setColumnWidth(column, need);
}

void CMeasureTable::OnBagAdded(ISBag* pBag) {
  auto* node = dynamic_cast<CMeasure*>(pBag);
  if (node == nullptr)
    return;
  int row = m_Rows.size();
  if (ISBag* manager = node->Parent()) {
    for (int i = 0; i < manager->NumObjects(); ++i) {
      ISBag* sibling = manager->Object(i);
      if (sibling != nullptr && sibling->Name() == node->Name()) {
        row = i;
        break;
      }
    }
  }
  // Nodes that were there before this table listened have no row.
  row = std::min(row, int(m_Rows.size()));
  m_Rows.insert(row, node);
  insertRow(row);
  setItem(row, kName, new QTableWidgetItem(node->Name()));
  for (int c = kSource; c < kColumns; ++c) {
    if (ISProperty* property = node->GetProperty(QLatin1String(kCellPaths[c]))) {
      SetCell(*node, c, *property);
      property->AttachEventSink(this);
    }
  }
}

void CMeasureTable::OnBagBeforeRemove(ISBag* pBag) {
  auto* node = dynamic_cast<CMeasure*>(pBag);
  const int row = RowOf(node);
  if (row < 0)
    return;
  m_Rows.removeAt(row);
  removeRow(row);
  for (int c = kSource; c < kColumns; ++c) {
    if (ISProperty* property = node->GetProperty(QLatin1String(kCellPaths[c])))
      property->DetachEventSink(this);
  }
}

int CMeasureTable::OnPropertyNotify(ISProperty& property, int reason) {
  const QString name = property.Name();
  int column = -1;
  ISBag* node = property.Parent();
  if (name == QLatin1String("Operator")) {
    column = kOperator;
  } else if (name == QLatin1String("Source")) {
    column = kSource;
  } else if (name == QLatin1String("Value") || name == QLatin1String("Status")) {
    column = name == QLatin1String("Value") ? kValue : kStatus;
    node = node ? node->Parent() : nullptr;
  } else if (name == QLatin1String("Remove") && (reason & kFired)) {
    std::set<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
      rows.insert(index.row());
    QStringList paths;
    for (int row : rows) {
      if (row < m_Rows.size())
        paths << m_Rows[row]->Path();
    }
    emit SigRemoveMeasureFrmTable(paths);
    return 0;
  }
  const int row = RowOf(node);
  if (column >= 0 && row >= 0) {
    if (QTableWidgetItem* cell = item(row, column)) {
      cell->setText(property.ValueStr(true));
      FitColumn(column, cell->text());
    }
  }
  return 0;
}

void CMeasureTable::OnRemoveIcon(QModelIndex idx) {
  if (QTableWidgetItem* cell = item(idx.row(), idx.column()))
    cell->setIcon(QIcon());
}

void CMeasureTable::OnOperatorValChange(QModelIndex idx) {
  QTableWidgetItem* cell = item(idx.row(), idx.column());
  if (cell == nullptr)
    return;
  cell->setIcon(Scaled(QStringLiteral(":/Resources/downarrow.png")));
  ISProperty* property = CellProperty(cell);
  if (property == nullptr)
    return;
  {
    NotifyHold mute(property, this);
    property->SetValue(cell->text());
  }
  cell->setText(property->ValueStr(false));
}

bool CMeasureTable::InIconZone(const QModelIndex& index, const QPoint& at) const {
  return index.isValid() && at.x() >= visualRect(index).right() - (kIconZone - 1);
}

void CMeasureTable::OnIconPress(const QModelIndex& index) {
  if (index.column() == kSource) {
    if (ISProperty* source = CellProperty(item(index.row(), index.column()))) {
      // Nothing of this table is used once the dialog's loop has run: the
      // row may be gone by then.
      CSourceDialog dialog(this, source);
      dialog.exec();
    }
  } else if (index.column() == kOperator) {
    if (auto* delegate = qobject_cast<CDelegate*>(itemDelegateForColumn(kOperator))) {
      emit delegate->SigIconClick();
      setCurrentIndex(index);
      edit(index);
    }
  }
}

void CMeasureTable::mousePressEvent(QMouseEvent* e) {
  QTableWidget::mousePressEvent(e);
  const QModelIndex index = indexAt(e->pos());
  if (InIconZone(index, e->pos()))
    OnIconPress(index);
}

void CMeasureTable::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex index = indexAt(e->pos());
  if (e->button() != Qt::LeftButton || !index.isValid()) {
    QTableWidget::mouseDoubleClickEvent(e);
    return;
  }
  if (index.column() != kOperator)
    return;
  if (InIconZone(index, e->pos()))
    OnIconPress(index);
  else
    QTableWidget::mouseDoubleClickEvent(e);
}
