/*
 * Shows one page of log records as seven text columns and keeps most of them wide enough for their
 * texts. Fill replaces the rows and then has the columns fitted. The fixed row height and the
 * height of the bar across let CLogView work out how many records fit. Wheel turns and the user's
 * column widths are passed on to CLogView, which has the vertical scroll bar and keeps the widths.
 */
#include "CLogTable.h"

#include "../shell/ShellConstants.h"
#include "CLogView.h"
#include "shell/Flags.h"

#include <SLog.h>

#include <QApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

QStandardItem* Cell(const QString& text) {
  auto* item = new QStandardItem(text);
  item->setEditable(false);
  return item;
}

// A type outside g_LogTypeNames is shown as its number.
QString TypeName(LogType type) {
  const int t = int(type);
  return t >= 0 && t < g_LogTypeNames.size() ? g_LogTypeNames[t] : QString::number(t);
}

} // namespace

CLogTable::CLogTable(const QString& source, CLogView* view)
    : QTableView(nullptr), SBag(QStringLiteral("LogTable")), m_Source(source),
      m_Model(new QStandardItemModel(0, kColumns, this)), m_View(view) {
  SetFlag(BagFlag::kView, true);
  setObjectName(source);
  m_Model->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Type"), QStringLiteral("Date"),
                                      QStringLiteral("Time"), QStringLiteral("Source"), QStringLiteral("Title"),
                                      QStringLiteral("Message")});
  setModel(m_Model);
  // Only the "All" table mixes sources, so the column is shown there alone; Fill leaves its cells
  // empty elsewhere.
  setColumnHidden(kSource, source != QLatin1String("All"));
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  FixRowHeight();
  horizontalHeader()->setFixedHeight(kHeaderHeight);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view's own bar pages through the records; columns wider than the
  // panel (a narrow window, a wide tree beside) scroll across here, so the
  // message is always within reach.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// With CLogView's default widths the columns of "All" add up to 975 pixels: a viewport of 900
// needs the bar, one of 975 does not.
int CLogTable::AcrossBarHeight() const {
  return horizontalHeader()->length() > viewport()->width() ? horizontalScrollBar()->sizeHint().height() : 0;
}

CLogTable::~CLogTable() = default;

void CLogTable::FixRowHeight() {
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
}

void CLogTable::Fill(const std::deque<LogInfo>& records) {
  // The old rows go first and m_NextRow restarts with them, so the insert position again matches
  // the row count.
  m_Model->removeRows(0, m_Model->rowCount());
  m_NextRow = 0;
  const bool all = m_Source == QLatin1String("All");
  for (const LogInfo& r : records) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(r.time)).toLocalTime();
    QList<QStandardItem*> row = {Cell(QString::number(r.line)),
                                 Cell(TypeName(r.type)),
                                 Cell(when.toString(QStringLiteral("dd/MM/yyyy"))),
                                 Cell(when.toString(QStringLiteral("hh:mm:ss"))),
                                 Cell(all ? r.source : QString()),
                                 Cell(r.title),
                                 Cell(r.message)};
    m_Model->insertRow(m_NextRow++, row);
  }
  FitColumnsToTexts();
}

void CLogTable::FitColumnsToTexts() {
  // The item view's text margin on either side, and the grid line; the
  // text is laid out at its fractional width, which an integer advance can
  // round below.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
  const QFontMetricsF metrics(font());
  // Source and title are not fitted. Columns only grow here; shorter texts do not narrow them.
  for (int c : {kLine, kType, kDate, kTime, kMessage}) {
    int need = 0;
    for (int r = 0; r < m_Model->rowCount(); ++r) {
      const double text = metrics.horizontalAdvance(m_Model->index(r, c).data().toString());
      need = std::max(need, int(std::ceil(text)) + margins);
    }
    // A width fitted to the texts is not the user's choice: not saved.
    if (columnWidth(c) < need) {
      m_Fitting = true;
      setColumnWidth(c, need);
      m_Fitting = false;
    }
  }
}

void CLogTable::OnSectionResized(int, int, int) {
  if (!m_Fitting)
    m_View->OnColumnResized(*this);
}

// The larger axis decides: sideways turns move this table's bar, the others, ties included, the
// view's bar, since the table's own vertical bar is off.
void CLogTable::wheelEvent(QWheelEvent* e) {
  const QPoint turn = e->angleDelta();
  QApplication::sendEvent(std::abs(turn.x()) > std::abs(turn.y()) ? horizontalScrollBar() : m_View->ScrollBar(), e);
  e->accept();
}

void CLogTable::focusOutEvent(QFocusEvent* e) {
  clearSelection();
  QTableView::focusOutEvent(e);
}
