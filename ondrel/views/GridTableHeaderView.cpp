/*
 * Lays out and paints a header made of cells whose sizes, texts and spans live in its own
 * GridTableHeaderModel. Sections run along the header and the index i runs across it; Cell() turns
 * such a pair into a model index, so that most methods serve both orientations. A merged cell is
 * found by walking left or up to the owner whose span reaches the cell, and painting, size hints,
 * repaints and presses rely on that walk. When a section is resized, onSectionResized writes the
 * new size back into its cells, and later width and height sums build on it.
 */
#include "GridTableHeaderView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace {
constexpr int kColumnSpan = GridTableHeaderModel::ColumnSpanDataRole;
constexpr int kRowSpan = GridTableHeaderModel::RowSpanDataRole;
} // namespace

GridTableHeaderView::GridTableHeaderView(Qt::Orientation orientation, int rows, int columns, QWidget* parent)
    : QHeaderView(orientation, parent), m_Model(new GridTableHeaderModel(rows, columns)) {
  // Gives the cells a size before anything reads one: a cell without a size hint reads as
  // QSize(-1, -1) and would lower the sums. The two rows of a horizontal header add up to 40
  // pixels at first.
  const QSize base = orientation == Qt::Horizontal ? QSize(defaultSectionSize(), 20) : QSize(50, defaultSectionSize());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      m_Model->setData(m_Model->index(r, c), base, Qt::SizeHintRole);
  // Once a table has put its own model here, model() and count() describe that one, so the cell
  // code goes through m_Model.
  setModel(m_Model);
  connect(this, &QHeaderView::sectionResized, this, &GridTableHeaderView::onSectionResized);
}

GridTableHeaderView::~GridTableHeaderView() {
  // A table installs its own model on its header; ours must not outlive us
  // nor be freed while the base class still points at it.
  if (model() == m_Model)
    setModel(nullptr);
  delete m_Model;
}

int GridTableHeaderView::Depth() const {
  return orientation() == Qt::Horizontal ? m_Model->rowCount() : m_Model->columnCount();
}

QModelIndex GridTableHeaderView::Cell(int logicalIndex, int i) const {
  return orientation() == Qt::Horizontal ? m_Model->index(i, logicalIndex) : m_Model->index(logicalIndex, i);
}

QSize GridTableHeaderView::CellSize(const QModelIndex& cell) const { return cell.data(Qt::SizeHintRole).toSize(); }

// The range has to lie inside the model, since an invalid index counts as width -1; the model's
// clamping ensures that for sums over a span.
int GridTableHeaderView::WidthSum(int row, int firstColumn, int count) const {
  int sum = 0;
  for (int c = firstColumn; c < firstColumn + count; ++c)
    sum += CellSize(m_Model->index(row, c)).width();
  return sum;
}

int GridTableHeaderView::HeightSum(int column, int firstRow, int count) const {
  int sum = 0;
  for (int r = firstRow; r < firstRow + count; ++r)
    sum += CellSize(m_Model->index(r, column)).height();
  return sum;
}

// 0 when the cell has no span of that kind.
int GridTableHeaderView::Span(const QModelIndex& cell, int role) const {
  const QVariant span = cell.data(role);
  return span.isValid() ? span.toInt() : 0;
}

// Walks left from the cell itself to the nearest span that reaches it. A span of 3 at column 2
// owns column 4, as 2 + 3 > 4, but not column 5. Only the cell's own row is searched.
QModelIndex GridTableHeaderView::columnSpanOwner(const QModelIndex& cell) const {
  for (int c = cell.column(); c >= 0; --c) {
    const QModelIndex owner = m_Model->index(cell.row(), c);
    const int span = Span(owner, kColumnSpan);
    if (span > 0 && c + span > cell.column())
      return owner;
  }
  return QModelIndex();
}

// The same walk upwards, within the cell's own column only.
QModelIndex GridTableHeaderView::rowSpanOwner(const QModelIndex& cell) const {
  for (int r = cell.row(); r >= 0; --r) {
    const QModelIndex owner = m_Model->index(r, cell.column());
    const int span = Span(owner, kRowSpan);
    if (span > 0 && r + span > cell.row())
      return owner;
  }
  return QModelIndex();
}

void GridTableHeaderView::putCellText(int row, int column, const QString& text) {
  m_Model->setData(m_Model->index(row, column), text, Qt::DisplayRole);
}

// The spans are stored at the top left cell alone; a count of 0 leaves that direction as it was.
void GridTableHeaderView::mergeCells(int row, int column, int rowSpanCount, int columnSpanCount) {
  const QModelIndex cell = m_Model->index(row, column);
  if (rowSpanCount > 0)
    m_Model->setData(cell, rowSpanCount, kRowSpan);
  if (columnSpanCount > 0)
    m_Model->setData(cell, columnSpanCount, kColumnSpan);
}

void GridTableHeaderView::setHeaderRowHeight(int row, int height) {
  for (int c = 0; c < m_Model->columnCount(); ++c) {
    const QModelIndex cell = m_Model->index(row, c);
    if (!cell.isValid())
      return;
    m_Model->setData(cell, QSize(CellSize(cell).width(), height), Qt::SizeHintRole);
  }
  // Only in a vertical header is a row a section. The row is checked against count() because the
  // sections come from the table's model, whose size can differ from that of the cells.
  if (orientation() == Qt::Vertical && row >= 0 && row < count())
    resizeSection(row, height);
}

void GridTableHeaderView::setHeaderColumnWidth(int column, int width) {
  for (int r = 0; r < m_Model->rowCount(); ++r) {
    const QModelIndex cell = m_Model->index(r, column);
    if (!cell.isValid())
      return;
    m_Model->setData(cell, QSize(width, CellSize(cell).height()), Qt::SizeHintRole);
  }
  if (orientation() == Qt::Horizontal && column >= 0 && column < count())
    resizeSection(column, width);
}

// Paints the cells of one section from the outer edge inwards, replacing a covered cell by its
// owner. For a 2 by 2 block at row 0, column 2 of a horizontal header, section 3 starts with cell
// (0, 3) and finds owner (0, 2): left becomes the position of section 2, width the sum of columns
// 2 and 3, height that of rows 0 and 1, and i moves to 1.
void GridTableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  const bool horizontal = orientation() == Qt::Horizontal;
  const int depth = Depth();
  for (int i = 0; i < depth; ++i) {
    QModelIndex cell = Cell(logicalIndex, i);
    const QSize size = CellSize(cell);
    int left = rect.left();
    int top = rect.top();
    if (horizontal)
      top = HeightSum(logicalIndex, 0, i);
    else
      left = WidthSum(logicalIndex, 0, i);
    int width = size.width();
    int height = size.height();

    const QModelIndex columnOwner = columnSpanOwner(cell);
    if (columnOwner.isValid()) {
      const int s = Span(columnOwner, kColumnSpan);
      width = WidthSum(cell.row(), columnOwner.column(), s);
      if (horizontal) {
        // Positions along the header follow scrolling and come from the base class; those across
        // it are sums of cell sizes.
        left = sectionViewportPosition(columnOwner.column());
      } else {
        left = WidthSum(logicalIndex, 0, columnOwner.column());
        i = columnOwner.column() + s - 1;
      }
      const int t = Span(columnOwner, kRowSpan);
      if (t > 0) {
        height = HeightSum(columnOwner.column(), columnOwner.row(), t);
        if (horizontal) {
          top = HeightSum(columnOwner.column(), 0, columnOwner.row());
          // Skips the other rows of the block: its lower right cell finds no owner by either walk
          // and would be painted over it.
          i = columnOwner.row() + t - 1;
        } else {
          top = sectionViewportPosition(columnOwner.row());
        }
      }
      // rowSpanOwner searches a single column, so it has to start from the owner's; text and
      // colours are read from the owner too.
      cell = columnOwner;
    }
    const QModelIndex rowOwner = rowSpanOwner(cell);
    if (rowOwner.isValid()) {
      const int t = Span(rowOwner, kRowSpan);
      height = HeightSum(cell.column(), rowOwner.row(), t);
      if (horizontal) {
        top = HeightSum(logicalIndex, 0, rowOwner.row());
        i = rowOwner.row() + t - 1;
      } else {
        top = sectionViewportPosition(rowOwner.row());
      }
      const int s = Span(rowOwner, kColumnSpan);
      if (s > 0) {
        width = WidthSum(rowOwner.row(), rowOwner.column(), s);
        if (horizontal) {
          left = sectionViewportPosition(rowOwner.column());
        } else {
          left = WidthSum(rowOwner.row(), 0, rowOwner.column());
          i = rowOwner.column() + s - 1;
        }
      }
      cell = rowOwner;
    }

    // A row or column of size 0 (a hidden sub-group row) has nothing to show.
    if (width <= 0 || height <= 0)
      continue;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.textAlignment = Qt::AlignCenter;
    option.iconAlignment = Qt::AlignVCenter;
    option.section = logicalIndex;
    option.text = cell.data(Qt::DisplayRole).toString();
    option.rect = QRect(left, top, width, height);
    const QVariant background = cell.data(Qt::BackgroundRole);
    // An unset colour does not convert, and the palette from initStyleOption stands.
    if (background.canConvert<QBrush>()) {
      option.palette.setBrush(QPalette::Button, background.value<QBrush>());
      option.palette.setBrush(QPalette::Window, background.value<QBrush>());
    }
    const QVariant foreground = cell.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>())
      option.palette.setBrush(QPalette::ButtonText, foreground.value<QBrush>());
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
  }
}

QSize GridTableHeaderView::sectionSizeFromContents(int logicalIndex) const {
  QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
  const bool horizontal = orientation() == Qt::Horizontal;
  const int depth = Depth();
  for (int i = 0; i < depth;) {
    const QModelIndex cell = Cell(logicalIndex, i);
    size = CellSize(cell);
    const QModelIndex columnOwner = columnSpanOwner(cell);
    if (columnOwner.isValid()) {
      const int s = Span(columnOwner, kColumnSpan);
      size.setWidth(WidthSum(columnOwner.row(), columnOwner.column(), s));
      if (!horizontal)
        i = columnOwner.column() + s - 1;
    }
    const QModelIndex rowOwner = rowSpanOwner(cell);
    if (rowOwner.isValid()) {
      const int t = Span(rowOwner, kRowSpan);
      size.setHeight(HeightSum(rowOwner.column(), rowOwner.row(), t));
      // In a horizontal header the row span is used up in one go and the loop resumes below it; in
      // a vertical one rows are sections, so i moves just one cell across.
      i = horizontal ? rowOwner.row() + t : i + 1;
      continue;
    }
    ++i;
  }
  return size;
}

// Stores the new size in the section's cells, then repaints from the top left of what changed to
// the viewport's end, as later sections shift. A merged cell can begin before the resized section,
// so its owner's position replaces the section's; leftMoved and topMoved keep the following
// unmerged cells from setting it back.
void GridTableHeaderView::onSectionResized(int logicalIndex, int, int newSize) {
  const bool horizontal = orientation() == Qt::Horizontal;
  const int p = sectionViewportPosition(logicalIndex);
  int left = 0;
  int top = 0;
  bool leftMoved = false;
  bool topMoved = false;
  const int depth = Depth();
  for (int i = 0; i < depth; ++i) {
    const QModelIndex cell = Cell(logicalIndex, i);
    QSize size = CellSize(cell);
    if (horizontal)
      size.setWidth(newSize);
    else
      size.setHeight(newSize);
    m_Model->setData(cell, size, Qt::SizeHintRole);
    if (!leftMoved)
      left = horizontal ? p : WidthSum(logicalIndex, 0, i);
    if (!topMoved)
      top = horizontal ? HeightSum(logicalIndex, 0, i) : p;
    const QModelIndex columnOwner = columnSpanOwner(cell);
    if (columnOwner.isValid()) {
      left =
          horizontal ? sectionViewportPosition(columnOwner.column()) : WidthSum(logicalIndex, 0, columnOwner.column());
      leftMoved = true;
    }
    const QModelIndex rowOwner = rowSpanOwner(cell);
    if (rowOwner.isValid()) {
      top = horizontal ? HeightSum(logicalIndex, 0, rowOwner.row()) : sectionViewportPosition(rowOwner.row());
      topMoved = true;
    }
    const QRect area = viewport()->rect();
    viewport()->update(QRect(QPoint(left, top), area.bottomRight()));
  }
}

// Finds the section along the header first, then adds up cell sizes across it until they reach the
// point. The result is the plain cell, not the owner of a merged one, and it is invalid outside
// the sections or beyond the last cell.
QModelIndex GridTableHeaderView::cellUnderPoint(const QPoint& point) const {
  const bool horizontal = orientation() == Qt::Horizontal;
  const int section = logicalIndexAt(horizontal ? point.x() : point.y());
  if (section < 0)
    return QModelIndex();
  const int target = horizontal ? point.y() : point.x();
  int sum = 0;
  for (int i = 0; i < Depth(); ++i) {
    const QModelIndex cell = Cell(section, i);
    const QSize size = CellSize(cell);
    sum += horizontal ? size.height() : size.width();
    if (sum >= target)
      return cell;
  }
  return QModelIndex();
}

// Reports the sections of the merged cell, not just the pressed one: in a horizontal header a
// press on column 4 of a cell spanning columns 3 to 5 emits (3, 5). Without a span along the
// header, from and to stay at the pressed section.
void GridTableHeaderView::mousePressEvent(QMouseEvent* event) {
  QHeaderView::mousePressEvent(event);
  const QModelIndex cell = cellUnderPoint(event->localPos().toPoint());
  if (!cell.isValid())
    return;
  const bool horizontal = orientation() == Qt::Horizontal;
  int from = horizontal ? cell.column() : cell.row();
  int to = from;
  const QModelIndex columnOwner = columnSpanOwner(cell);
  const QModelIndex rowOwner = rowSpanOwner(cell);
  if (columnOwner.isValid()) {
    const int s = Span(columnOwner, kColumnSpan);
    if (horizontal) {
      from = columnOwner.column();
      to = columnOwner.column() + s - 1;
    } else if (const int t = Span(columnOwner, kRowSpan); t > 0) {
      from = columnOwner.row();
      to = columnOwner.row() + t - 1;
    }
  } else if (rowOwner.isValid()) {
    const int t = Span(rowOwner, kRowSpan);
    if (!horizontal) {
      from = rowOwner.row();
      to = rowOwner.row() + t - 1;
    } else if (const int s = Span(rowOwner, kColumnSpan); s > 0) {
      from = rowOwner.column();
      to = rowOwner.column() + s - 1;
    }
  }
  // This two-argument signal is the class's own and hides QHeaderView::sectionPressed(int).
  emit sectionPressed(from, to);
}
