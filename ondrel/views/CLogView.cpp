/*
 * Polls the log on a timer and shows its records in tabs, one table for each source and one for
 * all of them. Refresh serves the timer, the scroll bar, resizes and tab changes: it asks the log
 * for totals and new sources, sets the scroll range and fills the current table.
 * OnHierarchyCreated must first find the log and start the timer, and OnSetupLoaded must make the
 * view ready; until then heights, dragged widths and tab changes are not taken over. The flags
 * m_Busy and m_Applying keep the view from answering its own changes, and m_Forced forces a
 * refill.
 */
#include "CLogView.h"

#include "CLogTable.h"
#include "shell/CPaneSplitter.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <SLog.h>

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

const QString kAll = QStringLiteral("All");
// One width for each CLogTable::Column, in that order; ApplyColumnWidths rejects a list of another
// length.
const QString kDefaultWidths = QStringLiteral("40,80,75,60,90,330,300");

// Keeps a flag set for a scope and puts back what it was, so that a
// refresh nested in another (a tab change while sources are added) does
// not end the outer one's guard.
class Hold {
public:
  explicit Hold(bool& flag) : m_Flag(flag), m_Was(flag) { m_Flag = true; }
  ~Hold() { m_Flag = m_Was; }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

private:
  bool& m_Flag;
  bool m_Was;
};

} // namespace

CLogView::CLogView()
    : QWidget(nullptr), SBag(QStringLiteral("Log")), m_ScrollBar(new QScrollBar(Qt::Vertical, this)),
      m_Tabs(new QTabWidget(this)), m_CurrentSource(kAll) {
  SetFlag(BagFlag::kView, true);
  InitializeProperty(m_SelectedTab, QStringLiteral("Selected tab"), 0, std::vector<QString>{kAll}, 0x1);
  InitializeProperty(m_Height, QStringLiteral("Height"), 200, 0, 2147483647, 1, QStringLiteral("pixel"), 0x1);
  InitializeProperty(m_ColumnWidth, QStringLiteral("Table column width"), kDefaultWidths, 0x1);
  m_ScrollBar->setMaximum(0);
  m_Tabs->setObjectName(QStringLiteral("LogViewTabPan"));
  m_Tabs->setTabPosition(QTabWidget::South);
  m_Tabs->tabBar()->setObjectName(QStringLiteral("LogViewTabBar"));
  auto* all = new CLogTable(kAll, this);
  m_Tables[kAll] = all;
  m_Tabs->addTab(all, tr("All"));
  connect(m_Tabs, &QTabWidget::currentChanged, this, &CLogView::OnTabChange);
  connect(m_ScrollBar, &QScrollBar::valueChanged, this, &CLogView::OnSliderChange);
  connect(m_ScrollBar, &QScrollBar::sliderPressed, this, &CLogView::OnSliderPressed);
  connect(m_ScrollBar, &QScrollBar::sliderReleased, this, &CLogView::OnSliderReleased);
  connect(this, &CLogView::SigHierarchyCreated, this, &CLogView::OnHierarchyCreated);
}

CLogView::~CLogView() {
  // Deleting the tables takes tabs out of m_Tabs and can change the current one; with m_Ready off,
  // OnTabChange returns at once instead of refreshing a view that is being torn down.
  m_Ready = false;
  if (m_Timer)
    m_Timer->stop();
  for (auto& entry : m_Tables)
    delete entry.second;
  m_Tables.clear();
}

CLogTable* CLogView::Table(const QString& source) const {
  const auto it = m_Tables.find(source);
  return it == m_Tables.end() ? nullptr : it->second;
}

void CLogView::OnHierarchyCreated() {
  ISBag* root = Root();
  m_Log = root ? dynamic_cast<SLog*>(root->GetObject(QStringLiteral("Log"))) : nullptr;
  // Made once, so a second call restarts the same timer rather than adding another.
  if (m_Timer == nullptr) {
    m_Timer = new QTimer(this);
    connect(m_Timer, &QTimer::timeout, this, &CLogView::OnTimeout);
  }
  m_Timer->start(kPollMs);
  m_PollingStopped = false;
  // The application says when a setup is loaded; a bare tree never does.
  auto* app = dynamic_cast<QObject*>(root);
  if (app != nullptr && app->metaObject()->indexOfSignal("SigSetupLoaded()") >= 0)
    connect(app, SIGNAL(SigSetupLoaded()), this, SLOT(OnSetupLoaded()), Qt::UniqueConnection);
}

void CLogView::OnSetupLoaded() {
  m_Ready = true;
  if (CLogTable* all = Table(kAll))
    all->FixRowHeight();
  // A tab chosen before the view was ready has not been taken yet.
  auto* shown = qobject_cast<CLogTable*>(m_Tabs->currentWidget());
  if (shown != nullptr && shown->Source() != m_CurrentSource)
    OnTabChange();
  // Resizes before this point left the kept height and the row count alone, so the present size is
  // run through resizeEvent again now that m_Ready is set.
  QResizeEvent again(size(), size());
  resizeEvent(&again);
  Refresh(0, false);
  // A loaded setup that keeps the default widths does not notify them.
  ApplyColumnWidths();
}

int CLogView::RowsFor(int height) const {
  const int bar = m_Tabs->tabBar()->sizeHint().height();
  // A panel lower than its tab bar and header holds no row, not a negative
  // number of them.
  const CLogTable* table = CurrentTable();
  const int across = table ? table->AcrossBarHeight() : 0;
  // A height of 200 with a tab bar of 25 and no bar across leaves 200 - 25 - 0 - 30 - 1 = 144,
  // which is 6 rows of 23.
  return std::max(0, (height - bar - across - CLogTable::kHeaderHeight - 1) / CLogTable::kRowHeight);
}

void CLogView::AddSource(const QString& source) {
  if (Table(source) != nullptr)
    return;
  auto* table = new CLogTable(source, this);
  m_Tables[source] = table;
  m_Tabs->addTab(table, source);
  m_SelectedTab.AddItem(source, 0);
}

void CLogView::Refresh(int start, bool fromScrollBar) {
  if (m_Log == nullptr)
    return;
  // Changing the range or value below can make the scroll bar emit valueChanged; m_Busy has
  // OnSliderChange drop it, or Refresh would call itself.
  Hold busy(m_Busy);
  uint64_t newest = 0;
  uint64_t total = 0;
  std::vector<QString> fresh;
  const QString asked = m_CurrentSource;
  m_Log->GetLogInfo(asked, newest, total, fresh);
  if (!fresh.empty()) {
    setUpdatesEnabled(false);
    for (const QString& source : fresh)
      AddSource(source);
    setUpdatesEnabled(true);
  }
  // Adding a tab may have brought a saved tab forward.
  if (m_CurrentSource != asked) {
    newest = 0;
    total = 0;
    fresh.clear();
    m_Log->GetLogInfo(m_CurrentSource, newest, total, fresh);
    for (const QString& source : fresh)
      AddSource(source);
  }
  const int rows = m_VisibleRows;
  // 500 records, if the window holds them, and 12 rows give a range of 0 to 488. 5 records give -7
  // to -7, a negative value that OnSliderChange ignores.
  const int maximum = int(std::min<uint64_t>(total, SLog::kWindow)) - rows;
  m_ScrollBar->setRange(std::min(0, maximum), maximum);
  m_ScrollBar->setPageStep(rows);

  CLogTable* table = CurrentTable();
  if (table == nullptr)
    return;
  // A tick that finds no newer line stops here, so records the user has scrolled back to stay on
  // show until something new is logged.
  if (table->NewestLine() == newest && !fromScrollBar && !m_Forced)
    return;
  table->SetNewestLine(newest);

  std::deque<LogInfo> records;
  if (fromScrollBar) {
    // Signed arithmetic, so that a start past the end yields a negative count instead of wrapping
    // round; the test below then reads nothing.
    const int64_t s = start;
    const int64_t r = rows;
    const int64_t t = int64_t(std::min<uint64_t>(total, INT64_MAX));
    const int64_t window = int64_t(SLog::kWindow);
    // Cuts the page at the end of the log or of the window. With start 495, 12 rows and 500
    // records, n = 500 - 495 = 5; were the window 1000 and full, start 990 would give 1000 - 990 =
    // 10.
    const int64_t n = t > window - 1 ? (s + r > window - 1 ? window - s : r) : (t > s + r ? r : t - s);
    if (s >= 0 && n > 0) {
      const uint64_t first = uint64_t(s);
      const uint64_t count = uint64_t(n);
      m_Log->GetLogs(m_CurrentSource, first, count, records);
    }
  } else {
    const uint64_t count = std::min<uint64_t>(total, uint64_t(rows));
    m_Log->GetLogs(m_CurrentSource, count, records);
  }
  table->setUpdatesEnabled(false);
  table->Fill(records);
  table->setUpdatesEnabled(true);
  if (!fromScrollBar)
    m_ScrollBar->setValue(m_ScrollBar->maximum());
}

void CLogView::OnTimeout() { Refresh(0, false); }

void CLogView::OnSliderChange(int iValue) {
  if (!m_Busy && iValue >= 0)
    Refresh(iValue, true);
}

// Without the pause a timer tick could bring new records in and jump to the end while the user
// drags.
void CLogView::OnSliderPressed() {
  if (m_Timer != nullptr && m_Timer->isActive()) {
    m_Timer->stop();
    m_PollingStopped = true;
  }
}

void CLogView::OnSliderReleased() {
  if (m_Timer != nullptr && !m_Timer->isActive()) {
    m_Timer->start(kPollMs);
    m_PollingStopped = false;
  }
}

// A panel folded to height 0 is not polled. m_PollingStopped records that the timer was stopped,
// so a later height restarts it once and does not reset a running one.
void CLogView::SetPolling(int height) {
  if (m_Timer == nullptr)
    return;
  if (height == 0) {
    if (m_Timer->isActive()) {
      m_Timer->stop();
      m_PollingStopped = true;
    }
  } else if (m_PollingStopped) {
    m_Timer->start(kPollMs);
    m_PollingStopped = false;
  }
}

void CLogView::resizeEvent(QResizeEvent* e) {
  // The row count can change with no new line logged; forcing gets Refresh past its early return.
  Hold forced(m_Forced);
  const int w = e->size().width();
  const int h = e->size().height();
  const int bar = m_Tabs->tabBar()->sizeHint().height();
  m_Tabs->setGeometry(0, 0, std::max(0, w - kScrollBarWidth), h);
  m_ScrollBar->setGeometry(w - kScrollBarWidth, 0, kScrollBarWidth, std::max(0, h - bar));
  if (m_Ready) {
    // The height kept is the one the user or the setup chose, not one a low
    // window squeezed the panel to: the splitter gives that back as it
    // grows. Until one is chosen, the panel keeps the height it is ready at.
    auto* panes = qobject_cast<CPaneSplitter*>(parentWidget());
    if (panes == nullptr || panes->Wanted() < 0) {
      NotifyHold mute(m_Height, this);
      m_Height.SetValue(h);
      if (panes != nullptr)
        panes->SetWanted(h);
    }
    m_VisibleRows = RowsFor(h);
    if (h > 0 && m_VisibleRows != 0)
      Refresh(0, false);
    SetPolling(h);
  }
  QWidget::resizeEvent(e);
  e->accept();
}

void CLogView::KeepHeight(int height) {
  if (!m_Ready)
    return;
  NotifyHold mute(m_Height, this);
  m_Height.SetValue(height);
}

void CLogView::OnColumnResized(CLogTable& table) {
  // The widths kept are those of "All". Changes are dropped before a setup is loaded and while
  // ApplyColumnWidths sets the stored ones, which would otherwise be written back column by
  // column.
  if (!m_Ready || m_Applying || table.Source() != kAll)
    return;
  QStringList widths;
  for (int c = 0; c < CLogTable::kColumns; ++c)
    widths << QString::number(table.columnWidth(c));
  NotifyHold mute(m_ColumnWidth, this);
  m_ColumnWidth.SetValue(widths.join(QLatin1Char(',')));
}

void CLogView::ApplyColumnWidths() {
  Hold applying(m_Applying);
  const QStringList parts = m_ColumnWidth.Value().split(QLatin1Char(','));
  if (parts.size() != CLogTable::kColumns) {
    // Its notification applies the default.
    m_ColumnWidth.SetToDefault();
    return;
  }
  CLogTable* table = CurrentTable();
  if (table == nullptr)
    return;
  // A part that is not a number reads as 0, and negative widths are raised to 0; FitColumnsToTexts
  // then widens the columns whose texts need more.
  for (int c = 0; c < CLogTable::kColumns; ++c)
    table->setColumnWidth(c, std::max(0, parts[c].toInt()));
  table->FitColumnsToTexts();
  // The bar across may have come or gone with the widths.
  if (m_Ready && height() > 0)
    m_VisibleRows = RowsFor(height());
}

void CLogView::WatchColumns(CLogTable* table) {
  if (table == nullptr)
    return;
  QHeaderView* header = table->horizontalHeader();
  // Disconnecting first keeps it at one connection however often the tab is shown again.
  disconnect(header, &QHeaderView::sectionResized, table, &CLogTable::OnSectionResized);
  connect(header, &QHeaderView::sectionResized, table, &CLogTable::OnSectionResized);
}

void CLogView::OnTabChange() {
  if (!m_Ready)
    return;
  auto* table = qobject_cast<CLogTable*>(m_Tabs->currentWidget());
  if (table == nullptr)
    return;
  // Must precede Refresh, which asks the log for the records of m_CurrentSource.
  m_CurrentSource = table->Source();
  {
    NotifyHold mute(m_SelectedTab, this);
    m_SelectedTab.SetValue(m_CurrentSource);
  }
  WatchColumns(table);
  {
    Hold forced(m_Forced);
    Refresh(0, false);
  }
  ApplyColumnWidths();
}

int CLogView::OnPropertyNotify(ISProperty& property, int) {
  if (&property == &m_SelectedTab) {
    // A source with no table yet falls back to "All", which is then stored as the value.
    CLogTable* table = Table(m_SelectedTab.ValueStr(false));
    if (table != nullptr) {
      m_Tabs->setCurrentWidget(table);
    } else {
      {
        NotifyHold mute(m_SelectedTab, this);
        m_SelectedTab.SetValue(kAll);
      }
      m_Tabs->setCurrentIndex(0);
      ApplyColumnWidths();
      table = Table(kAll);
    }
    WatchColumns(table);
  } else if (&property == &m_Height) {
    const int h = m_Height.Value();
    // A plain splitter is sized directly: at a height of 700 with h = 200, its first pane is given
    // 700 - 200 - 5 = 495.
    if (auto* panes = qobject_cast<CPaneSplitter*>(parentWidget()))
      panes->SetWanted(h);
    else if (auto* splitter = qobject_cast<QSplitter*>(parentWidget()))
      splitter->setSizes({std::max(0, splitter->height() - h - 5), h});
    m_VisibleRows = RowsFor(h);
    SetPolling(h);
  } else if (&property == &m_ColumnWidth) {
    ApplyColumnWidths();
  }
  return 0;
}
