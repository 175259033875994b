// The log panel over an event log of its own: which records fit and which
// the scroll bar shows, tabs per source, the row texts, column widths and
// polling. The poll slot is called directly; nothing waits for the timer.
#include "CellShownWhole.h"
#include "LogTree.h"
#include "ShippedProgram.h"

#include <views/CLogTable.h>
#include <views/CLogView.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace {

struct SplitterAccess : QSplitter {
  using QSplitter::moveSplitter;
};

// The panel under "GUI" of a tree whose root holds the log, started as the
// application starts it and with its setup loaded. The property library
// logs the panel's own property changes under "Property".
struct Panel {
  Panel() {
    m_Tree.Root().InsertObject(&m_Gui, -1);
    m_Gui.InsertObject(&m_View, -1);
    // Wide enough for the default columns, which then need no bar across.
    m_View.resize(1100, 400);
    m_View.show();
    emit m_View.SigHierarchyCreated();
    m_View.OnSetupLoaded();
  }
  ~Panel() {
    m_Gui.RemoveObject(&m_View);
    m_Tree.Root().RemoveObject(&m_Gui);
  }
  // "Height" for a panel that fits n rows.
  static int HeightFor(CLogView& view, int n) {
    return view.Tabs()->tabBar()->sizeHint().height() + CLogTable::kHeaderHeight + 1 + CLogTable::kRowHeight * n;
  }
  void FitRows(int n) {
    QCOMPARE(m_View.m_Height.SetValue(HeightFor(m_View, n)), 0);
    QCOMPARE(m_View.VisibleRows(), n);
  }
  void Log(int n, const QString& source = QStringLiteral("Src")) {
    for (int i = 0; i < n; ++i)
      m_Tree.Log().LogEvent(LOG_INFORMATION, source, QStringLiteral("Title"), QString::number(i));
  }
  // Logs until "All" holds n records.
  void FillTo(int n) { Log(n - m_Tree.Lines().size()); }
  CLogTable& Shown() { return *m_View.Table(m_View.CurrentSource()); }
  QString Cell(int row, int column) { return Shown().Model()->index(row, column).data().toString(); }
  QStringList Tabs() {
    QStringList texts;
    for (int i = 0; i < m_View.Tabs()->count(); ++i)
      texts << m_View.Tabs()->tabText(i);
    return texts;
  }

  LogTree m_Tree;
  SBag<ISBag, IBag> m_Gui{QStringLiteral("GUI")};
  CLogView m_View;
};

// A cell's text is shown whole when its column leaves the item view's
// text margins beside it.
bool Whole(CLogTable& table, int row, int column) { return CellShownWhole(table, row, column); }

} // namespace

class LogViewTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    // Two hours east of UTC, whatever the machine's zone.
    qputenv("TZ", "XYZ-2");
    tzset();
  }

  void LooksAsThePanelShould() {
    Panel p;
    CLogView& v = p.m_View;
    QCOMPARE(v.Tabs()->objectName(), QStringLiteral("LogViewTabPan"));
    QCOMPARE(v.Tabs()->tabBar()->objectName(), QStringLiteral("LogViewTabBar"));
    QCOMPARE(v.Tabs()->tabPosition(), QTabWidget::South);
    QCOMPARE(p.Tabs(), QStringList({QStringLiteral("All"), QStringLiteral("Property")}));
    QCOMPARE(v.m_SelectedTab.ValueStr(false), QStringLiteral("All"));
    QCOMPARE(v.m_Height.Value(), 400);
    QCOMPARE(v.ScrollBar()->geometry(), QRect(1100 - 21, 0, 21, 400 - v.Tabs()->tabBar()->sizeHint().height()));
    QCOMPARE(v.Tabs()->geometry(), QRect(0, 0, 1100 - 21, 400));
    CLogTable& all = p.Shown();
    QCOMPARE(all.objectName(), QStringLiteral("All"));
    QCOMPARE(all.Model()->columnCount(), 7);
    const char* titles[] = {"Line", "Type", "Date", "Time", "Source", "Title", "Message"};
    for (int c = 0; c < 7; ++c)
      QCOMPARE(all.Model()->headerData(c, Qt::Horizontal).toString(), QLatin1String(titles[c]));
    QVERIFY(!all.isColumnHidden(CLogTable::kSource));
    QVERIFY(!all.verticalHeader()->isVisible());
    QCOMPARE(all.verticalHeader()->defaultSectionSize(), 23);
    QCOMPARE(all.horizontalHeader()->height(), 30);
    QCOMPARE(all.frameShape(), QFrame::NoFrame);
    QCOMPARE(all.editTriggers(), QAbstractItemView::NoEditTriggers);
    // The saved widths; a short column whose texts need more is wider.
    QCOMPARE(v.m_ColumnWidth.Value(), QStringLiteral("40,80,75,60,90,330,300"));
    const int widths[] = {40, 80, 75, 60, 90, 330, 300};
    for (int c = 0; c < 7; ++c) {
      if (c >= CLogTable::kSource)
        QCOMPARE(all.columnWidth(c), widths[c]);
      else
        QVERIFY(all.columnWidth(c) >= widths[c] && Whole(all, 0, c));
    }
  }

  // Which records a window of 10 rows shows: the newest in tail mode; from
  // the scroll bar a window of the newest 10000.
  void WindowCases() {
    const struct {
      int records;
      int position; // -1: tail
      int firstLine;
      int rows;
      int maximum;
    } cases[] = {
        {3, -1, 1, 3, -7},
        {9999, -1, 9990, 10, 9989},
        {9999, 0, 1, 10, 9989},
        {9999, 9989, 9990, 10, 9989},
        {25000, -1, 24991, 10, 9990},
        {25000, 0, 15001, 10, 9990},
        {25000, 9990, 24991, 10, 9990},
    };
    for (const auto& c : cases) {
      Panel p;
      p.FitRows(10);
      p.FillTo(c.records);
      p.m_View.OnTimeout();
      if (c.position >= 0)
        p.m_View.OnSliderChange(c.position);
      const QString label = QStringLiteral("%1 records at %2").arg(c.records).arg(c.position);
      QVERIFY2(p.m_View.ScrollBar()->maximum() == c.maximum, qPrintable(label));
      QVERIFY2(p.Shown().Model()->rowCount() == c.rows, qPrintable(label));
      QVERIFY2(p.Cell(0, CLogTable::kLine) == QString::number(c.firstLine), qPrintable(label));
      QVERIFY2(p.Cell(c.rows - 1, CLogTable::kLine) == QString::number(c.firstLine + c.rows - 1), qPrintable(label));
    }
    // A queue shorter than the window: moving the bar changes nothing.
    Panel p;
    p.FitRows(10);
    p.FillTo(3);
    p.m_View.OnTimeout();
    p.m_View.ScrollBar()->setValue(-3);
    p.m_View.OnSliderChange(-1);
    QCOMPARE(p.Shown().Model()->rowCount(), 3);
    QCOMPARE(p.Cell(0, CLogTable::kLine), QStringLiteral("1"));

    // The wheel over a table turns the panel's scroll bar, back from the
    // newest records.
    Panel q;
    q.FitRows(10);
    q.FillTo(100);
    q.m_View.OnTimeout();
    QCOMPARE(q.Cell(0, CLogTable::kLine), QStringLiteral("91"));
    QWheelEvent up(QPointF(50, 50), q.Shown().mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(q.Shown().viewport(), &up);
    QVERIFY(up.isAccepted());
    QVERIFY(q.m_View.ScrollBar()->value() < 90);
    QCOMPARE(q.Cell(0, CLogTable::kLine), QString::number(q.m_View.ScrollBar()->value() + 1));
  }

  // A panel lower than its tab bar and header holds no row and fetches
  // nothing, whether its height comes from "Height" or from a resize.
  void TinyPanelFetchesNothing() {
    for (bool byResize : {false, true}) {
      Panel p;
      p.FitRows(5);
      p.Log(40);
      p.m_View.OnTimeout();
      QCOMPARE(p.Shown().Model()->rowCount(), 5);
      if (byResize)
        p.m_View.resize(1100, 10);
      else
        QCOMPARE(p.m_View.m_Height.SetValue(10), 0);
      p.Log(1);
      p.m_View.OnTimeout();
      QVERIFY2(p.Shown().Model()->rowCount() == 0, byResize ? "resize" : "Height");
      QCOMPARE(p.m_View.VisibleRows(), 0);
    }
  }

  // A panel narrower than its columns scrolls them across to the message;
  // the rows it fills keep clear of that bar.
  void NarrowPanelScrollsAcross() {
    Panel p;
    p.Log(40);
    p.m_View.resize(500, p.HeightFor(p.m_View, 6));
    p.m_View.OnTimeout();
    CLogTable& table = p.Shown();
    QScrollBar* across = table.horizontalScrollBar();
    QVERIFY(table.AcrossBarHeight() > 0);
    QVERIFY(across->maximum() > 0);
    QCOMPARE(p.m_View.VisibleRows(), 5);
    QCOMPARE(table.Model()->rowCount(), 5);
    across->setValue(across->maximum());
    const int message = table.horizontalHeader()->sectionViewportPosition(CLogTable::kMessage);
    QVERIFY(message >= 0 && message < table.viewport()->width());
  }

  void RowTexts() {
    Panel p;
    p.FitRows(10);
    const LogType types[] = {LOG_DEBUG, LOG_INFORMATION, LOG_WARNING, LOG_ERROR};
    for (LogType t : types)
      p.m_Tree.Log().LogEvent(t, QStringLiteral("Digitizer1"), QStringLiteral("Title %1").arg(int(t)),
                              QStringLiteral("Message %1").arg(int(t)));
    std::deque<LogInfo> records;
    p.m_Tree.Log().GetLogs(QStringLiteral("All"), 4, records);
    p.m_View.OnTimeout();
    const char* names[] = {"Debug", "Information", "Warning", "Error"};
    const int first = p.Shown().Model()->rowCount() - 4;
    QVERIFY(first >= 0);
    for (int r = 0; r < 4; ++r) {
      const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(records[r].time), Qt::UTC).addSecs(7200);
      QCOMPARE(p.Cell(first + r, CLogTable::kLine), QString::number(records[r].line));
      QCOMPARE(p.Cell(first + r, CLogTable::kType), QLatin1String(names[r]));
      QCOMPARE(p.Cell(first + r, CLogTable::kDate), local.toString(QStringLiteral("dd/MM/yyyy")));
      QCOMPARE(p.Cell(first + r, CLogTable::kTime), local.toString(QStringLiteral("hh:mm:ss")));
      QCOMPARE(p.Cell(first + r, CLogTable::kSource), QStringLiteral("Digitizer1"));
      QCOMPARE(p.Cell(first + r, CLogTable::kTitle), QStringLiteral("Title %1").arg(r));
      QCOMPARE(p.Cell(first + r, CLogTable::kMessage), QStringLiteral("Message %1").arg(r));
    }
    // The source's own table: its own line numbers, no source column.
    QCOMPARE(p.m_View.m_SelectedTab.SetValue(QStringLiteral("Digitizer1")), 0);
    QCOMPARE(p.m_View.CurrentSource(), QStringLiteral("Digitizer1"));
    QCOMPARE(p.Shown().Model()->rowCount(), 4);
    QVERIFY(p.Shown().isColumnHidden(CLogTable::kSource));
    QCOMPARE(p.Cell(3, CLogTable::kLine), QStringLiteral("4"));
    QCOMPARE(p.Cell(3, CLogTable::kSource), QString());
    QCOMPARE(p.Cell(3, CLogTable::kMessage), QStringLiteral("Message 3"));
  }

  // Records logged from several threads at once: each source gets a tab and
  // an item at the next poll, in the order they appeared.
  void SourcesFromSeveralThreads() {
    Panel p;
    p.FitRows(8);
    std::vector<std::thread> threads;
    std::atomic<int> running{4};
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&p, &running, t] {
        p.Log(250, QStringLiteral("Thread%1").arg(t));
        --running;
      });
    // The panel polls while they log.
    while (running > 0)
      p.m_View.OnTimeout();
    for (std::thread& t : threads)
      t.join();
    const int before = p.m_Tree.Lines().size() - 1000;
    p.m_View.OnTimeout();
    const QStringList tabs = p.Tabs();
    QCOMPARE(tabs.size(), 6);
    QCOMPARE(tabs.mid(0, 2), QStringList({QStringLiteral("All"), QStringLiteral("Property")}));
    for (int t = 0; t < 4; ++t)
      QVERIFY(tabs.contains(QStringLiteral("Thread%1").arg(t)));
    QStringList items;
    for (int i = 0; i < p.m_View.m_SelectedTab.NumItem(); ++i)
      items << p.m_View.m_SelectedTab.GetItemString(i);
    QCOMPARE(items, tabs);
    QCOMPARE(p.m_View.ScrollBar()->maximum(), before + 1000 - 8);
    QCOMPARE(p.Cell(7, CLogTable::kLine), QString::number(before + 1000));
    for (int t = 1; t < 6; ++t)
      QVERIFY(p.m_View.Table(tabs[t])->isColumnHidden(CLogTable::kSource));

    // A further source appears at the next poll, after the others.
    p.Log(1, QStringLiteral("Late"));
    QCOMPARE(p.Tabs().size(), 6);
    p.m_View.OnTimeout();
    QCOMPARE(p.Tabs().last(), QStringLiteral("Late"));
    QCOMPARE(p.m_View.m_SelectedTab.GetItemString(6), QStringLiteral("Late"));
    QCOMPARE(p.Cell(7, CLogTable::kSource), QStringLiteral("Late"));

    QCOMPARE(p.m_View.m_SelectedTab.SetValue(QStringLiteral("Thread2")), 0);
    QCOMPARE(p.Shown().Model()->rowCount(), 8);
    QCOMPARE(p.Cell(7, CLogTable::kLine), QStringLiteral("250"));
    QCOMPARE(p.Cell(7, CLogTable::kMessage), QStringLiteral("249"));
  }

  void ColumnWidths() {
    Panel p;
    CLogView& v = p.m_View;
    const QString initial = QStringLiteral("40,80,75,60,90,330,300");
    p.Log(1, QStringLiteral("Src"));
    v.OnTimeout();
    // Widths are saved once a tab change has connected the header.
    QCOMPARE(v.m_SelectedTab.SetValue(QStringLiteral("Src")), 0);
    v.Table(QStringLiteral("Src"))->setColumnWidth(CLogTable::kTitle, 111);
    QCOMPARE(v.m_ColumnWidth.Value(), initial);
    QCOMPARE(v.m_SelectedTab.SetValue(QStringLiteral("All")), 0);
    CLogTable* all = v.Table(QStringLiteral("All"));
    all->setColumnWidth(CLogTable::kTitle, 111);
    // What the table shows is saved, the short columns as fitted.
    QStringList shown;
    for (int c = 0; c < CLogTable::kColumns; ++c)
      shown << QString::number(all->columnWidth(c));
    QCOMPARE(v.m_ColumnWidth.Value(), shown.join(QLatin1Char(',')));
    QCOMPARE(shown[CLogTable::kTitle], QStringLiteral("111"));

    struct {
      const char* text;
      const char* kept;
      int title;
    } cases[] = {
        {"50,60,70,80,90,100,110", "50,60,70,80,90,100,110", 100},
        {"50,60", "40,80,75,60,90,330,300", 330},
        {"50,60,70,80,90,abc,110", "50,60,70,80,90,abc,110", 0},
    };
    for (const auto& c : cases) {
      QCOMPARE(v.m_ColumnWidth.SetValue(QLatin1String(c.text)), 0);
      QCOMPARE(v.m_ColumnWidth.Value(), QLatin1String(c.kept));
      QCOMPARE(p.Shown().columnWidth(CLogTable::kTitle), c.title);
    }
    // A tab that names no table falls back to "All".
    QCOMPARE(v.m_SelectedTab.SetValue(QStringLiteral("Src")), 0);
    v.m_SelectedTab.SetItem(v.m_SelectedTab.NumItem() - 1, QStringLiteral("Gone"), 0);
    QCOMPARE(v.m_SelectedTab.ValueStr(false), QStringLiteral("All"));
    QCOMPARE(v.Tabs()->currentIndex(), 0);
  }

  // Past line 999 the line numbers outgrow the saved 40 pixels: the column
  // widens to them, and a saved width applied again does not cut them.
  void LineColumnFitsItsNumbers() {
    Panel p;
    CLogView& v = p.m_View;
    p.FillTo(12000);
    v.OnTimeout();
    CLogTable& all = p.Shown();
    QVERIFY(p.Cell(0, CLogTable::kLine).size() >= 5);
    const int rows = all.Model()->rowCount();
    QVERIFY(rows > 0);
    for (int r = 0; r < rows; ++r)
      QVERIFY2(Whole(all, r, CLogTable::kLine), qPrintable(p.Cell(r, CLogTable::kLine)));
    QCOMPARE(v.m_ColumnWidth.SetValue(QStringLiteral("40,80,75,60,90,330,300")), 0);
    for (int c : {CLogTable::kLine, CLogTable::kType, CLogTable::kDate, CLogTable::kTime})
      QVERIFY2(Whole(all, rows - 1, c), qPrintable(QString::number(c)));
    // Wide columns stay as they were set.
    QCOMPARE(all.columnWidth(CLogTable::kTitle), 330);
  }

  // A message longer than its column, as a snapshot failure's (its file,
  // then why), widens the column to its end, in its source's tab too and
  // with the saved widths applied again: the reason is scrolled to, never
  // cut off.
  void LongMessageShownWhole() {
    Panel p;
    CLogView& v = p.m_View;
    const QString folder = QStringLiteral("/home/someone/Korvane/ondrel/Snapshot/");
    p.m_Tree.Log().LogEvent(LOG_ERROR, QStringLiteral("Graph"), QStringLiteral("Snapshot not saved : "),
                            folder + QStringLiteral("Graph 1_2027_01_03_11h_40m_00s.jpg: the folder ") + folder +
                                QStringLiteral(" cannot be made"));
    v.OnTimeout();
    for (const char* tab : {"All", "Graph"}) {
      QCOMPARE(v.m_SelectedTab.SetValue(QLatin1String(tab)), 0);
      CLogTable& shown = p.Shown();
      const int row = shown.Model()->rowCount() - 1;
      QVERIFY(p.Cell(row, CLogTable::kMessage).endsWith(QLatin1String("cannot be made")));
      QVERIFY2(Whole(shown, row, CLogTable::kMessage), tab);
      QCOMPARE(v.m_ColumnWidth.SetValue(QStringLiteral("40,80,75,60,90,330,300")), 0);
      QVERIFY2(Whole(shown, row, CLogTable::kMessage), tab);
    }
  }

  // In the program: "Height" sizes the panel in the window's splitter; 0
  // collapses it and stops polling, 150 brings both back. A lower splitter
  // squeezes the panel without changing what it keeps, and gives the height
  // back as it grows; a drag of the handle is kept. A pressed scroll bar
  // holds polling until released.
  void HeightAndPollingInTheProgram() {
    ShippedProgram program(QStringLiteral(ONDREL_HIERARCHY_FILE));
    CLogView* view = program.m_App->Gui().LogView();
    QVERIFY(view);
    QCOMPARE(program.Root().GetObject(QStringLiteral("GUI.Log")), static_cast<ISBag*>(view));
    QVERIFY(view->PollTimer() && view->PollTimer()->isActive());
    QCOMPARE(view->PollTimer()->interval(), 100);
    auto* splitter = qobject_cast<QSplitter*>(view->parentWidget());
    QVERIFY(splitter);
    ISProperty* height = program.Root().GetProperty(QStringLiteral("GUI.Log.Height"));
    QVERIFY(height);
    QCOMPARE(height->SetValue(0), 0);
    QCOMPARE(splitter->sizes().at(1), 0);
    QVERIFY(!view->PollTimer()->isActive());
    QCOMPARE(height->SetValue(150), 0);
    QCOMPARE(splitter->sizes().at(1), 150);
    QVERIFY(view->PollTimer()->isActive());
    const QSize high = splitter->size();
    splitter->resize(high.width(), 100);
    QVERIFY(view->height() < 100);
    QCOMPARE(height->ValueInt(), 150);
    splitter->resize(high);
    QCOMPARE(view->height(), 150);
    QCOMPARE(height->ValueInt(), 150);
    static_cast<SplitterAccess*>(splitter)->moveSplitter(splitter->height() - 5 - 180, 1);
    QCOMPARE(view->height(), 180);
    QCOMPARE(height->ValueInt(), 180);
    view->OnSliderPressed();
    QVERIFY(!view->PollTimer()->isActive());
    view->OnSliderReleased();
    QVERIFY(view->PollTimer()->isActive());

    // The program's own records reach the panel.
    program.Root().LogEvent(LOG_WARNING, QStringLiteral("Probe"), QStringLiteral("Title"), QStringLiteral("Text"));
    view->OnTimeout();
    QVERIFY(view->Table(QStringLiteral("Probe")));
    CLogTable* all = view->Table(QStringLiteral("All"));
    const int last = all->Model()->rowCount() - 1;
    QVERIFY(last >= 0);
    QCOMPARE(all->Model()->index(last, CLogTable::kSource).data().toString(), QStringLiteral("Probe"));
    QCOMPARE(all->Model()->index(last, CLogTable::kType).data().toString(), QStringLiteral("Warning"));
  }
};

QTEST_MAIN(LogViewTest)
#include "log_view_test.moc"
