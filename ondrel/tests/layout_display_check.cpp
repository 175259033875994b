// The program's windows on a real display, measured where a person looks
// for cut or overlapping texts: the program as main starts it beside the
// shipped hierarchy, a math node added. Stopped, the math node's "Result"
// row offers "&Set To Default" in its context menu. Running with Graph 1's
// cursors on and the digitizers shown, in the tabbed view (saved to the
// path of the first argument) the Waveform ribbon's file type buttons stand
// apart at their full size, the log's tab bar is shown whole and the tree's
// status column is inside the tree; tiled side by side ("_narrow.png") the
// cursor read-out shows its read-outs apart and whole, the Views header its
// text and the last time label keeps clear of the plot's edge; cascaded
// ("_cascaded.png") the windows keep most of the work area. Every text of
// every ribbon tab is drawn whole in the tabbed view. Tabbed again, the
// window is narrowed to 1000 px, 760 px and its smallest size
// ("_smallest.png", the size being the display's to grant): at each, every
// ribbon text comes into view whole as its page scrolls, clear of the
// Acquisition panel; the Views table shows its paths whole, the cursor
// read-out all its columns; the log scrolls across to its Message column
// and the tree to its status column and header buttons. Widened again
// ("_widened.png"), the tree has its width back and the log its height,
// each kept as "Width" and "Height" throughout, and the setup written at
// the close saves both. Run by graph_display_test.sh under xvfb-run.
#include "CellShownWhole.h"
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <data/FileNames.h>
#include <graphs/CGraph.h>
#include <graphs/CGraphList.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <math/CMathManager.h>
#include <shell/CMDIMgr.h>
#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>
#include <shell/CMdiArea.h>
#include <shell/CTabArea.h>
#include <shell/TopMenu.h>
#include <views/CHeader.h>
#include <views/CHierarchyView.h>
#include <views/CLogView.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStandardItem>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidgetItem>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <qwt_plot.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

QStringList g_Faults;
// While a trial runs, the checks neither report nor print.
bool g_Trial = false;

void Fault(const QString& what) {
  if (!g_Trial)
    std::fprintf(stderr, "%s\n", qPrintable(what));
  g_Faults << what;
}

__attribute__((format(printf, 1, 2))) void Note(const char* format, ...) {
  if (g_Trial)
    return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

// Runs checks as a trial: true when they find no fault. A stage looks at
// its arrangement once a trial passes, or once the hang bound has passed,
// so a layout or a paint still to come is not taken for a fault.
template <class F>
bool Holds(F checks) {
  g_Trial = true;
  const int before = g_Faults.size();
  checks();
  const bool held = g_Faults.size() == before;
  while (g_Faults.size() > before)
    g_Faults.removeLast();
  g_Trial = false;
  return held;
}

QRect Global(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// What of a widget its parents leave to be seen, less any scroll bar that
// a scroll area among them lays over it; a scroll area's bars and header
// are beside its viewport, not in it.
QRect Shown(const QWidget* w) {
  QRect shown = Global(w);
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    shown &= Global(p);
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(w))
      shown &= Global(area->viewport());
  }
  return shown;
}

QString Text(const QLabel* label) {
  if (!Qt::mightBeRichText(label->text()))
    return label->text();
  QTextDocument doc;
  doc.setHtml(label->text());
  return doc.toPlainText();
}

// The width a label's text takes as drawn, rich text read plainly.
int TextWidth(const QLabel* label) { return label->fontMetrics().horizontalAdvance(Text(label)); }

// The Waveform ribbon's file type buttons and header switch with its
// caption: each at least its size hint, no two overlapping, all inside
// their group above its caption.
void CheckFileTypes(CMainApplication& root) {
  QWidget* page = root.MainWindow()->findChild<QWidget*>(QStringLiteral("Waveform"));
  if (!page)
    return Fault(QStringLiteral("no Waveform ribbon"));
  QList<QWidget*> items;
  for (const char* name : {"AsciiRadio", "BinaryRadio", "HdfRadio", "TrcRadio", "fileHeader"})
    if (auto* button = page->findChild<QAbstractButton*>(QLatin1String(name)))
      items << button;
  if (items.size() != 5)
    return Fault(QStringLiteral("the Waveform ribbon lacks file type buttons"));
  QWidget* group = items[0]->parentWidget();
  int captionTop = group->height();
  for (QLabel* label : group->findChildren<QLabel*>()) {
    if (label->objectName() == QLatin1String("TopMenuLabel"))
      captionTop = std::min(captionTop, label->y());
    else if (label->text() == QLatin1String("Header"))
      items << label;
  }
  if (items.size() != 6)
    return Fault(QStringLiteral("the header switch has no caption"));
  for (int i = 0; i < items.size(); ++i) {
    QWidget* w = items[i];
    const QString name = w->objectName().isEmpty() ? QStringLiteral("Header") : w->objectName();
    const QSize hint = w->sizeHint();
    Note("%s at %d,%d %dx%d, needs %dx%d\n", qPrintable(name), w->x(), w->y(), w->width(), w->height(), hint.width(),
         hint.height());
    if (w->width() < hint.width() || w->height() < hint.height())
      Fault(QStringLiteral("%1 is smaller than it draws").arg(name));
    if (!QRect(0, 0, group->width(), captionTop).contains(w->geometry()))
      Fault(QStringLiteral("%1 leaves its group").arg(name));
    for (int j = 0; j < i; ++j)
      if (w->geometry().intersects(items[j]->geometry()))
        Fault(QStringLiteral("%1 and %2 overlap").arg(items[j]->objectName(), name));
  }
}

// The widest line of a text as a font draws it.
int LinesWidth(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// The room a ribbon control draws its text in: a label's contents, a check
// box's or radio button's contents beside its indicator, a tool button's
// face inside its frame.
int TextRoom(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w))
    return label->contentsRect().width();
  const bool check = qobject_cast<const QCheckBox*>(w);
  if (check || qobject_cast<const QRadioButton*>(w)) {
    auto* button = static_cast<const QAbstractButton*>(w);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const auto contents = check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
    return button->style()->subElementRect(contents, &option, button).width();
  }
  const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
  return w->width() - 2 * frame;
}

QString ControlText(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w))
    return Text(label);
  if (auto* button = qobject_cast<const QAbstractButton*>(w))
    return button->text();
  return QString();
}

// Every text of the ribbon, on every tab and in the Acquisition panel,
// drawn whole: each control's text inside the room it draws it in and the
// control at least its size hint, each control inside its group clear of
// its neighbours, each group clear of the next; the tab titles inside their
// bar, the Acquisition panel inside the window.
void CheckRibbon(CMainApplication& root, const char* size) {
  TopMenu* ribbon = root.MainWindow()->Ribbon();
  QTabWidget* tabs = ribbon->TabWidget();
  Note("ribbon at the %s window size %dx%d: tabs %d wide\n", size, root.width(), root.height(), tabs->width());
  QList<QWidget*> pages;
  for (int i = 0; i < tabs->count(); ++i)
    pages << tabs->widget(i);
  pages << ribbon->AcquisitionPanel();
  for (QWidget* page : pages) {
    QList<QWidget*> groups;
    for (QObject* o : page->children())
      if (auto* group = qobject_cast<QFrame*>(o); group && !qobject_cast<QLabel*>(o) &&
                                                  group->objectName() != QLatin1String("TopMenuMainFrame") &&
                                                  group->objectName() != QLatin1String("AcqTabBar"))
        groups << group;
    for (int g = 0; g < groups.size(); ++g) {
      QWidget* group = groups[g];
      for (int h = 0; h < g; ++h)
        if (group->geometry().intersects(groups[h]->geometry()))
          Fault(QStringLiteral("on the %1 tab two groups overlap").arg(page->objectName()));
      QList<QWidget*> controls;
      for (QObject* o : group->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->objectName() != QLatin1String("TopMenuLabel"))
          controls << w;
      QList<QWidget*> texts = controls;
      for (QObject* o : group->children())
        if (auto* w = qobject_cast<QLabel*>(o); w && w->objectName() == QLatin1String("TopMenuLabel"))
          texts << w;
      if (page == ribbon->AcquisitionPanel())
        for (QLabel* caption : page->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
          texts << caption;
      for (QWidget* w : texts) {
        const QString text = ControlText(w);
        if (text.isEmpty())
          continue;
        const int width = LinesWidth(w->fontMetrics(), text);
        const int room = TextRoom(w);
        const QSize hint = w->sizeHint();
        Note("%s: \"%s\" %d wide in %d (%dx%d, needs %dx%d)\n", qPrintable(page->objectName()),
             qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))), width, room, w->width(),
             w->height(), hint.width(), hint.height());
        if (width > room || (!qobject_cast<QToolButton*>(w) && w->width() < hint.width()))
          Fault(QStringLiteral("the %1 tab cuts \"%2\"").arg(page->objectName(), text));
        if (page == ribbon->AcquisitionPanel() && Shown(w) != Global(w))
          Fault(QStringLiteral("at the %1 size the window cuts \"%2\"").arg(QLatin1String(size), text));
      }
      for (int i = 0; i < controls.size(); ++i) {
        QWidget* w = controls[i];
        if (w->x() < 0 || w->x() + w->width() > group->width())
          Fault(QStringLiteral("\"%1\" leaves its group on the %2 tab").arg(ControlText(w), page->objectName()));
        for (int j = 0; j < i; ++j)
          if (w->geometry().intersects(controls[j]->geometry()))
            Fault(QStringLiteral("\"%1\" and \"%2\" overlap on the %3 tab")
                      .arg(ControlText(controls[j]), ControlText(w), page->objectName()));
      }
    }
  }
  // Where the tabs do not all fit, the bar scrolls them whole into view.
  QTabBar* bar = tabs->tabBar();
  const bool scrolls = bar->usesScrollButtons() && bar->elideMode() == Qt::ElideNone;
  // The scroll arrows cover the tab they lie over: on screen each shows as
  // it draws itself, not with that tab's text through it.
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  for (QToolButton* arrow : bar->findChildren<QToolButton*>()) {
    if (!arrow->isVisible())
      continue;
    const QImage own = arrow->grab().toImage();
    const QPoint at = arrow->mapToGlobal(QPoint(0, 0));
    int differ = 0;
    for (int y = 0; y < arrow->height(); ++y)
      for (int x = 0; x < arrow->width(); ++x)
        differ += own.pixel(x, y) != screen.pixel(at.x() + x, at.y() + y);
    Note("tab scroll arrow at %d: %d of %d pixels differ from its own\n", at.x(), differ,
         arrow->width() * arrow->height());
    if (differ * 10 > arrow->width() * arrow->height())
      Fault(QStringLiteral("at the %1 size a tab shows through the ribbon's scroll arrows").arg(QLatin1String(size)));
  }
  for (int i = 0; i < bar->count(); ++i) {
    const QRect tab = bar->tabRect(i);
    if (tab.width() < bar->fontMetrics().horizontalAdvance(bar->tabText(i)) || (!scrolls && !bar->rect().contains(tab)))
      Fault(QStringLiteral("at the %1 size the ribbon's tab \"%2\" is cut").arg(QLatin1String(size), bar->tabText(i)));
  }
}

// The log's tab bar: as high as it draws, every tab inside it, the bar
// inside the log panel and the panel's window.
void CheckLogTabs(CMainApplication& root) {
  CLogView* log = root.MainWindow()->LogView();
  QTabBar* bar = log->Tabs()->tabBar();
  const QRect shown = Global(bar) & Global(log) & Global(root.MainWindow());
  Note("log tab bar %dx%d at %d (panel to %d), needs %d; shown %d high\n", bar->width(), bar->height(),
       Global(bar).top(), Global(log).bottom(), bar->sizeHint().height(), shown.height());
  if (bar->height() < bar->sizeHint().height() || shown != Global(bar))
    Fault(QStringLiteral("the log's tab bar is cut"));
  for (int i = 0; i < bar->count(); ++i)
    if (!bar->rect().contains(bar->tabRect(i)) && bar->tabRect(i).right() < bar->width())
      Fault(QStringLiteral("the log's tab %1 is cut").arg(bar->tabText(i)));
  // On screen the light face of the chosen tab ends above the bar's last
  // row, not running into the panel's edge as if cut off there.
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QRect tab(bar->mapToGlobal(bar->tabRect(bar->currentIndex()).topLeft()),
                  bar->tabRect(bar->currentIndex()).size());
  const int x = tab.left() + 4;
  const int middle = qGray(screen.pixel(x, tab.center().y()));
  const int last = qGray(screen.pixel(x, Global(bar).bottom()));
  Note("log tab face %d, bar's last row %d\n", middle, last);
  if (middle < 160 || last > 128)
    Fault(QStringLiteral("the log's chosen tab runs into the panel's bottom edge"));
}

// The tree's status column holds its texts inside the tree, beside the
// digitizers' names.
void CheckTree(CMainApplication& root) {
  CHierarchyView* tree = root.MainWindow()->Hierarchy();
  for (const char* path : {"Acquisition", "Acquisition.Digitizer1", "Acquisition.Digitizer5"}) {
    QStandardItem* row = tree->ItemOf(QLatin1String(path));
    if (!row)
      return Fault(QStringLiteral("no %1 row").arg(QLatin1String(path)));
    const QModelIndex status = row->index().sibling(row->row(), 1);
    const QString text = status.data().toString();
    const QRect cell = tree->visualRect(status);
    const int needed = tree->fontMetrics().horizontalAdvance(text) +
                       2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    Note("tree status \"%s\" at %d..%d (needs %d) of %d\n", qPrintable(text), cell.left(), cell.right(), needed,
         tree->viewport()->width());
    if (text.isEmpty())
      Fault(QStringLiteral("the %1 row shows no status while running").arg(QLatin1String(path)));
    else if (cell.width() < needed || cell.left() < 0 || cell.left() + needed > tree->viewport()->width())
      Fault(QStringLiteral("the tree cuts the status of %1").arg(QLatin1String(path)));
  }
}

// The cursor read-out: every label inside the panel, wide enough for its
// text, none overlapping another's text; where asked, every column shown,
// the one that names the rows too.
void CheckCursorPanel(CGraph* graph, bool allColumns = false) {
  QFrame* panel = graph->Plot()->findChild<QFrame*>(QStringLiteral("GraphCursorPanel"));
  if (!panel || !panel->isVisible())
    return Fault(QStringLiteral("the cursor panel is not shown"));
  const QRect visible = Shown(panel);
  Note("cursor panel %d,%d %dx%d, shown %d,%d %dx%d\n", Global(panel).x(), Global(panel).y(), panel->width(),
       panel->height(), visible.x(), visible.y(), visible.width(), visible.height());
  QList<QRect> texts;
  QStringList names;
  for (QLabel* label : panel->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(panel)) {
      if (allColumns)
        Fault(QStringLiteral("the read-out leaves out its \"%1\"").arg(Text(label)));
      continue;
    }
    const int width = TextWidth(label);
    const int height = label->fontMetrics().height();
    const QRect text(label->x(), label->y() + (label->height() - height) / 2, width, height);
    const QRect global = text.translated(panel->mapToGlobal(QPoint(0, 0)));
    Note("read-out \"%s\" at %d,%d %dx%d, text %d wide\n", qPrintable(Text(label)), label->x(), label->y(),
         label->width(), label->height(), width);
    if (label->width() < width || !visible.contains(global))
      Fault(QStringLiteral("the read-out cuts \"%1\"").arg(Text(label)));
    for (int i = 0; i < texts.size(); ++i)
      if (texts[i].intersects(text))
        Fault(QStringLiteral("the read-outs \"%1\" and \"%2\" overlap").arg(names[i], Text(label)));
    texts << text;
    names << Text(label);
  }
}

// The widths the window is narrowed through, the last its smallest.
constexpr int kNarrowWidths[] = {1000, 760, 0};

// Where a text of a ribbon control lies on screen: a caption's centred in
// its label, any other control's over the whole control.
QRect TextOnScreen(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w); label && label->objectName() == QLatin1String("TopMenuLabel")) {
    const int width = std::min(label->width(), LinesWidth(label->fontMetrics(), Text(label)));
    const int height = std::min(label->height(), label->fontMetrics().height());
    return QRect(label->mapToGlobal(QPoint((label->width() - width) / 2, (label->height() - height) / 2)),
                 QSize(width, height));
  }
  return Global(w);
}

// Every text of every ribbon tab comes into view whole, clear of the
// Acquisition panel and of the page's scroll arrows, as the page is
// scrolled across by its arrows; then the page goes back to its start.
// Not in a trial: the tabs it goes through move the tab bar, which the
// screen shows only after a paint.
void CheckRibbonScrolls(CMainApplication& root, const char* size) {
  if (g_Trial)
    return;
  TopMenu* ribbon = root.MainWindow()->Ribbon();
  QTabWidget* tabs = ribbon->TabWidget();
  QWidget* was = tabs->currentWidget();
  for (int i = 0; i < tabs->count(); ++i) {
    QWidget* page = tabs->widget(i);
    // The page's own arrows, when it has them, scroll it across.
    QToolButton* arrows[2] = {};
    for (QToolButton* arrow : page->findChildren<QToolButton*>(QStringLiteral("TopMenuScroll")))
      arrows[arrow->arrowType() == Qt::RightArrow] = arrow;
    auto shown = [&](bool right) { return arrows[right] && arrows[right]->isVisible(); };
    // Laid out as its stack lays out the page it shows.
    tabs->setCurrentWidget(page);
    page->setGeometry(page->parentWidget()->rect());
    QList<QWidget*> texts;
    for (QObject* g : page->children())
      if (auto* group = qobject_cast<QFrame*>(g); group && !qobject_cast<QLabel*>(g))
        for (QObject* o : group->children())
          if (auto* w = qobject_cast<QWidget*>(o); w && !ControlText(w).isEmpty())
            texts << w;
    QSet<QWidget*> seen;
    const QRect panel = Global(ribbon->AcquisitionPanel());
    for (int step = 0; step < 100; ++step) {
      for (QWidget* w : texts) {
        const QRect text = TextOnScreen(w);
        bool clear = !text.intersects(panel) && (Shown(w) & text) == text;
        for (bool right : {false, true})
          clear = clear && !(shown(right) && Global(arrows[right]).intersects(text));
        if (clear)
          seen.insert(w);
      }
      if (!shown(true))
        break;
      arrows[true]->click();
    }
    for (QWidget* w : texts)
      if (!seen.contains(w))
        Fault(QStringLiteral("at the %1 size the %2 tab never shows \"%3\" whole")
                  .arg(QLatin1String(size), page->objectName(), ControlText(w)));
    for (int step = 0; step < 100 && shown(false); ++step)
      arrows[false]->click();
    if (shown(false))
      Fault(QStringLiteral("the %1 tab does not scroll back to its start").arg(page->objectName()));
  }
  tabs->setCurrentWidget(was);
}

// Every path in the graph list shown whole, inside the list.
void CheckViewsPaths(CGraph* graph, const char* size) {
  CGraphList* list = graph->List();
  for (int row = 1; row < list->rowCount(); ++row) {
    const QTableWidgetItem* item = list->item(row, 1);
    if (!item || item->text().isEmpty())
      continue;
    const QRect cell = list->visualItemRect(item);
    Note("Views path \"%s\" at %d, %d wide of %d\n", qPrintable(item->text()), cell.left(), cell.width(),
         list->viewport()->width());
    if (!CellShownWhole(*list, row, 1) || cell.left() < 0 || cell.right() >= list->viewport()->width())
      Fault(QStringLiteral("at the %1 size the Views table cuts \"%2\"").arg(QLatin1String(size), item->text()));
  }
}

// A table wider than the panel that shows it scrolls across to the given
// column by a bar the user sees; the columns go back to the start after.
void CheckAcross(QAbstractItemView* view, QHeaderView* header, int column, const QStringList& texts,
                 const QString& what) {
  QScrollBar* bar = view->horizontalScrollBar();
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  int text = header->fontMetrics().horizontalAdvance(header->model()->headerData(column, Qt::Horizontal).toString());
  for (const QString& t : texts)
    text = std::max(text, view->fontMetrics().horizontalAdvance(t));
  const int needed = std::min(header->sectionSize(column), text + 2 * margin);
  const int start = bar->value();
  bar->setValue(bar->maximum());
  const int at = header->sectionViewportPosition(column);
  const bool reached = at >= 0 && at + needed <= view->viewport()->width();
  const bool seen = bar->maximum() == 0 || (bar->isVisible() && Shown(bar) == Global(bar));
  Note("%s: column at %d (needs %d) of %d, bar %d..%d %s\n", qPrintable(what), at, needed, view->viewport()->width(),
       bar->minimum(), bar->maximum(), bar->isVisible() ? "shown" : "hidden");
  if (!reached || !seen)
    Fault(QStringLiteral("%1 cannot be scrolled to").arg(what));
  bar->setValue(start);
}

// The log's Message column is within reach, however narrow the panel.
void CheckLogAcross(CMainApplication& root, const char* size) {
  CLogView* log = root.MainWindow()->LogView();
  auto* table = qobject_cast<QTableView*>(log->Tabs()->currentWidget());
  if (!table)
    return Fault(QStringLiteral("the log shows no table"));
  const int message = table->model()->columnCount() - 1;
  QStringList texts;
  for (int row = 0; row < table->model()->rowCount(); ++row)
    texts << table->model()->index(row, message).data().toString();
  CheckAcross(table, table->horizontalHeader(), message, texts,
              QStringLiteral("at the %1 size the log's Message column").arg(QLatin1String(size)));
}

// The tree's status column and both its header buttons are within reach.
void CheckTreeAcross(CMainApplication& root, const char* size) {
  CHierarchyView* tree = root.MainWindow()->Hierarchy();
  QStringList states;
  for (const char* path : {"Acquisition", "Acquisition.Digitizer1", "Acquisition.Digitizer5"})
    if (QStandardItem* row = tree->ItemOf(QLatin1String(path)))
      states << row->index().sibling(row->row(), 1).data().toString();
  CheckAcross(tree, tree->header(), 1, states,
              QStringLiteral("at the %1 size the tree's status column").arg(QLatin1String(size)));
  QScrollBar* bar = tree->horizontalScrollBar();
  const int start = bar->value();
  for (QPushButton* button : {tree->Header()->DigitizerButton(), tree->Header()->ChannelButton()}) {
    bool whole = false;
    for (int value = bar->minimum(); value <= bar->maximum() && !whole; ++value) {
      bar->setValue(value);
      whole = Shown(button) == Global(button);
    }
    if (!whole)
      Fault(
          QStringLiteral("at the %1 size the tree never shows \"%2\" whole").arg(QLatin1String(size), button->text()));
  }
  bar->setValue(start);
}

// Widened again, the tree has the width it had before the window was
// narrowed and the log the height it had before it was made low, and each
// keeps that as its "Width" or "Height".
void CheckPanesKept(CMainApplication& root, int keptTree, int keptLog) {
  CHierarchyView* tree = root.MainWindow()->Hierarchy();
  CLogView* log = root.MainWindow()->LogView();
  Note("widened again: tree %d wide (was %d), \"Width\" %d; log %d high (was %d), \"Height\" %d\n", tree->width(),
       keptTree, tree->m_Width.Value(), log->height(), keptLog, log->m_Height.Value());
  if (tree->width() != keptTree)
    Fault(QStringLiteral("widened again, the tree is %1 wide, not %2 as before").arg(tree->width()).arg(keptTree));
  if (tree->m_Width.Value() != keptTree)
    Fault(QStringLiteral("the tree's \"Width\" is %1, not its %2").arg(tree->m_Width.Value()).arg(keptTree));
  if (log->height() != keptLog)
    Fault(QStringLiteral("made high again, the log is %1 high, not %2 as before").arg(log->height()).arg(keptLog));
  if (log->m_Height.Value() != keptLog)
    Fault(QStringLiteral("the log's \"Height\" is %1, not its %2").arg(log->m_Height.Value()).arg(keptLog));
}

// Made low, the log gives way without giving up the height it keeps.
void CheckLogHeightKept(CMainApplication& root, int kept, const char* size) {
  CLogView* log = root.MainWindow()->LogView();
  Note("at the %s size the log is %d high, \"Height\" %d (kept %d)\n", size, log->height(), log->m_Height.Value(),
       kept);
  if (log->m_Height.Value() != kept)
    Fault(QStringLiteral("at the %1 size the log's \"Height\" is %2, not its %3")
              .arg(QLatin1String(size))
              .arg(log->m_Height.Value())
              .arg(kept));
}

// The number saved as key in the bag named bag, in the setup the program
// wrote at its close; -1 when there is none.
int SavedNumber(const QJsonValue& value, const QString& bag, const QString& key, bool inBag) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (inBag && it.key() == key)
        return it.value().toVariant().toString().section(QLatin1Char(' '), 0, 0).toInt();
      const int found = SavedNumber(it.value(), bag, key, it.key() == bag);
      if (found >= 0)
        return found;
    }
  } else if (value.isArray()) {
    for (const QJsonValue& entry : value.toArray()) {
      const int found = SavedNumber(entry, bag, key, inBag);
      if (found >= 0)
        return found;
    }
  }
  return -1;
}

void CheckSavedPanes(int keptTree, int keptLog) {
  QFile file(SetupFolder() + QStringLiteral("/DeviceSetup.json"));
  if (!file.open(QIODevice::ReadOnly))
    return Fault(QStringLiteral("the program wrote no device setup at its close"));
  const QJsonObject setup = QJsonDocument::fromJson(file.readAll()).object();
  const int tree = SavedNumber(setup, QStringLiteral("Hierarchy"), QStringLiteral("Width"), false);
  const int log = SavedNumber(setup, QStringLiteral("Log"), QStringLiteral("Height"), false);
  Note("saved tree width %d (kept %d), log height %d (kept %d)\n", tree, keptTree, log, keptLog);
  if (tree != keptTree)
    Fault(QStringLiteral("the setup saved the tree %1 wide, not %2").arg(tree).arg(keptTree));
  if (log != keptLog)
    Fault(QStringLiteral("the setup saved the log %1 high, not %2").arg(log).arg(keptLog));
}

// The graph list's "Views" header shows its whole text.
void CheckViewsHeader(CGraph* graph) {
  QHeaderView* header = graph->List()->horizontalHeader();
  const int section = header->sectionSize(1);
  const int position = header->sectionViewportPosition(1);
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const int needed = header->fontMetrics().horizontalAdvance(QStringLiteral("Views")) + 2 * margin;
  Note("Views header at %d, %d wide (needs %d) of %d\n", position, section, needed, header->width());
  if (section < needed || position < 0 || position + section > header->viewport()->width())
    Fault(QStringLiteral("the Views header is cut"));
}

// The last tick label of the time axis ends inside the plot, 5 px or more
// from its edge.
void CheckLastTimeLabel(CGraph* graph) {
  QwtPlot* plot = graph->Plot()->Plot();
  const QwtScaleWidget* axis = plot->axisWidget(QwtPlot::xBottom);
  const QwtScaleDraw* draw = axis->scaleDraw();
  const double last = draw->scaleDiv().upperBound();
  const QString text = draw->label(last).text().trimmed();
  const QRect label = draw->boundingLabelRect(axis->font(), last).translated(axis->mapTo(plot, QPoint(0, 0)));
  const int right = label.center().x() + QFontMetrics(axis->font()).horizontalAdvance(text) / 2;
  Note("last time label \"%s\" ends at %d of %d\n", qPrintable(text), right, plot->width());
  if (right + 5 > plot->width())
    Fault(QStringLiteral("the last time label \"%1\" touches the plot's edge").arg(text));
}

} // namespace

int main(int argc, char** argv) {
  DisplayCheck display(argc, argv);
  if (!display.Ready())
    return 1;
  int stage = 0;
  QSize usual;
  int keptTree = 0, keptLog = 0, narrowing = 0;
  QElapsedTimer since;
  auto grab = [&](const char* suffix) {
    const QString name = suffix ? display.ShotNamed(QLatin1String(suffix)) : display.Shot();
    if (!QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(name))
      Fault(QStringLiteral("the screenshot could not be saved to ") + name);
  };
  const int code = display.Run(
      "the program did not come to each arrangement in time",
      [&](CMainApplication& root) {
        auto* graph = dynamic_cast<CGraph*>(root.GetObject(QStringLiteral("GUI.MDI.Graph 1")));
        if (!graph)
          return Failed("no Graph 1");
        CHierarchyView* tree = root.MainWindow()->Hierarchy();
        const bool late = since.isValid() && since.elapsed() >= ondreltest::kHungMs;
        const auto next = [&](int to) {
          since.start();
          stage = to;
        };
        switch (stage) {
        case 0: {
          auto* math = dynamic_cast<CMathManager*>(root.GetObject(QStringLiteral("Math")));
          if (!math || !math->AddMath())
            return Failed("no math node");
          next(1);
          return Round::Again;
        }
        case 1: {
          if (!tree->ItemOf(QStringLiteral("Math.F1.Result")) && !late)
            return Round::Again;
          // Stopped: a right click on the math node's result row.
          tree->expandAll();
          QStandardItem* result = tree->ItemOf(QStringLiteral("Math.F1.Result"));
          if (!result)
            return Failed("no Math.F1.Result row");
          tree->scrollTo(result->index());
          const QPoint at = tree->visualRect(result->index()).center();
          // The menu runs its own event loop: a timer of its own looks at it,
          // then closes it.
          bool shown = false;
          QTimer look;
          QElapsedTimer looking;
          looking.start();
          QObject::connect(&look, &QTimer::timeout, [&]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
              if (looking.elapsed() >= ondreltest::kHungMs)
                look.stop();
              return;
            }
            look.stop();
            shown = true;
            QStringList texts;
            for (QAction* a : menu->actions())
              texts << a->text();
            std::printf("the Result row's menu: %s\n", qPrintable(texts.join(QLatin1Char(','))));
            if (texts != QStringList(QStringLiteral("&Set To Default")))
              Fault(QStringLiteral("the math node's Result row offers ") + texts.join(QLatin1Char(',')));
            menu->close();
          });
          look.start(2);
          QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
          QApplication::sendEvent(tree->viewport(), &event);
          if (!shown)
            Fault(QStringLiteral("the math node's Result row has no context menu"));
          tree->collapseAll();
          tree->expand(tree->TopItem()->index());
          // The digitizers shown, as a person looks at them while running.
          tree->Header()->DigitizerButton()->click();
          root.Set(QStringLiteral("GUI.MDI.Focused window"), QStringLiteral("Graph 1"));
          root.Set(QStringLiteral("GUI.Menu.Selected tab"), QStringLiteral("Waveform"));
          auto* run = root.MainWindow()->findChild<QToolButton*>(QStringLiteral("RadioRun"));
          if (!run)
            return Failed("no Run button");
          run->click();
          next(2);
          return Round::Again;
        }
        case 2:
          if (graph->Plot()->Traces().empty() && !late)
            return Round::Again;
          root.Set(QStringLiteral("GUI.MDI.Graph 1.Cursor enable"), true);
          next(3);
          return Round::Again;
        case 3: {
          const auto checks = [&] {
            CheckFileTypes(root);
            CheckLogTabs(root);
            CheckTree(root);
            CheckRibbon(root, "usual");
          };
          if (!Holds(checks) && !late)
            return Round::Again;
          grab(nullptr);
          checks();
          root.Set(QStringLiteral("GUI.MDI.Tabbed view"), false);
          next(4);
          return Round::Again;
        }
        case 4: {
          if (root.MainWindow()->MdiManager()->MdiArea()->viewMode() != QMdiArea::SubWindowView && !late)
            return Round::Again;
          auto* across = dynamic_cast<SPropertyAction*>(root.GetProperty(QStringLiteral("GUI.MDI.MdiArea.Horizontal")));
          if (!across)
            return Failed("no tile-horizontally action");
          across->Set();
          next(5);
          return Round::Again;
        }
        case 5: {
          const auto checks = [&] {
            CheckCursorPanel(graph);
            CheckViewsHeader(graph);
            CheckLastTimeLabel(graph);
          };
          if (!Holds(checks) && !late)
            return Round::Again;
          grab("_narrow.png");
          std::printf("tiled side by side: Graph 1 %dx%d, list %d, plot %d (at least %d)\n", graph->width(),
                      graph->height(), static_cast<QWidget*>(graph->List())->minimumSizeHint().width(),
                      graph->Plot()->width(), graph->Plot()->minimumSizeHint().width());
          {
            CMdiArea* area = root.MainWindow()->MdiManager()->MdiArea();
            std::printf("work area %dx%d of %dx%d\n", area->viewport()->width(), area->viewport()->height(),
                        area->width(), area->height());
            for (QMdiSubWindow* sub : area->subWindowList())
              std::printf("side by side %s: %d,%d %dx%d\n", qPrintable(sub->windowTitle()), sub->x(), sub->y(),
                          sub->width(), sub->height());
          }
          checks();
          auto* cascade = dynamic_cast<SPropertyAction*>(root.GetProperty(QStringLiteral("GUI.MDI.MdiArea.Cascade")));
          if (!cascade)
            return Failed("no cascade action");
          cascade->Set();
          next(6);
          return Round::Again;
        }
        case 6: {
          const auto checks = [&] {
            CMdiArea* area = root.MainWindow()->MdiManager()->MdiArea();
            const QRect work = area->viewport()->rect();
            for (QMdiSubWindow* sub : area->subWindowList()) {
              Note("cascaded %s: %d,%d %dx%d of %dx%d\n", qPrintable(sub->windowTitle()), sub->x(), sub->y(),
                   sub->width(), sub->height(), work.width(), work.height());
              if (sub->width() < work.width() / 2 || sub->height() < work.height() / 2 ||
                  !work.contains(sub->geometry()))
                Fault(QStringLiteral("cascaded, %1 does not keep most of the work area").arg(sub->windowTitle()));
            }
            CheckCursorPanel(graph);
          };
          if (!Holds(checks) && !late)
            return Round::Again;
          grab("_cascaded.png");
          checks();
          root.Set(QStringLiteral("GUI.MDI.Tabbed view"), true);
          next(7);
          return Round::Again;
        }
        case 7: {
          // Tabbed again, the tree as wide as the start made it: narrowed
          // step by step to the smallest window, then widened again.
          if ((!root.MainWindow()->MdiManager()->TabArea()->isVisible() || !graph->isVisible()) && !late)
            return Round::Again;
          usual = root.size();
          keptTree = tree->width();
          keptLog = root.MainWindow()->LogView()->height();
          std::printf("usual window %dx%d, tree %d wide, \"Width\" %d, log %d high, \"Height\" %d\n", usual.width(),
                      usual.height(), keptTree, tree->m_Width.Value(), keptLog,
                      root.MainWindow()->LogView()->m_Height.Value());
          narrowing = 0;
          root.showNormal();
          root.resize(kNarrowWidths[0], usual.height());
          next(8);
          return Round::Again;
        }
        case 8: {
          const bool smallest = narrowing + 1 == int(std::size(kNarrowWidths));
          const int width = smallest ? root.minimumWidth() : kNarrowWidths[narrowing];
          const QByteArray size = smallest ? QByteArray("smallest") : QByteArray::number(width) + " px";
          const auto checks = [&] {
            CheckRibbon(root, size.constData());
            CheckRibbonScrolls(root, size.constData());
            CheckViewsPaths(graph, size.constData());
            CheckCursorPanel(graph, true);
            CheckLogAcross(root, size.constData());
            CheckTreeAcross(root, size.constData());
            CheckLogHeightKept(root, keptLog, size.constData());
          };
          if ((root.width() != width || !Holds(checks)) && !late)
            return Round::Again;
          std::printf("at the %s window %dx%d: tree %d, Graph 1 %d (list %d, plot %d), log %d\n", size.constData(),
                      root.width(), root.height(), tree->width(), graph->width(), graph->List()->width(),
                      graph->Plot()->width(), root.MainWindow()->LogView()->width());
          if (smallest)
            grab("_smallest.png");
          checks();
          if (!smallest) {
            ++narrowing;
            const bool next = narrowing + 1 == int(std::size(kNarrowWidths));
            if (next)
              root.resize(root.minimumSize());
            else
              root.resize(kNarrowWidths[narrowing], usual.height());
            since.start();
            return Round::Again;
          }
          root.resize(usual);
          next(9);
          return Round::Again;
        }
        case 9: {
          const auto checks = [&] { CheckPanesKept(root, keptTree, keptLog); };
          if ((root.size() != usual || !Holds(checks)) && !late)
            return Round::Again;
          grab("_widened.png");
          checks();
          return Round::Done;
        }
        }
        return Round::Again;
      },
      nullptr, Start::Shown);
  if (code != 0)
    return code;
  CheckSavedPanes(keptTree, keptLog);
  return g_Faults.isEmpty() ? 0 : 1;
}
