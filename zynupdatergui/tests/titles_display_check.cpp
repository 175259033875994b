// Dock title bars and column headers on a real display: every title and
// header text is drawn whole, as tall and as wide as the same text drawn
// alone. The screen is saved to the path of the first argument. Run by
// ondrel's display_test.sh on a private X server.
#include <console/EditorPanel.h>
#include <plottool/QtVarn.h>
#include <shell/DockWidget.h>
#include <shell/FramedWidget.h>
#include <updater/UpdaterPanel.h>

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <cstdio>

#include <DisplayCheck.h>

namespace {

// Returns false so that a check can print its reason and leave with one return statement; the bool
// then travels back through Check.
bool Fail(const QString& what) {
  std::fprintf(stderr, "titles display check: %s\n", qPrintable(what));
  return false;
}

// HSV value is the largest of red, green and blue, so black (0) and dark grey (100) are ink while
// pure red (255) is not. The lone text and the screen are measured with this same limit, so pale
// antialiased edges drop out of both alike.
bool Ink(const QColor& c) { return c.value() < 120; }

// First and last row (vertical) or column of area holding ink; -1, -1 when none.
std::pair<int, int> Extent(const QImage& image, const QRect& area, bool vertical) {
  // Clipping keeps pixelColor inside the image. An area wholly outside leaves an empty rectangle
  // whose last row lies before its first, so the loop never runs and the result is -1, -1.
  const QRect r = area.intersected(image.rect());
  int first = -1, last = -1;
  const int from = vertical ? r.top() : r.left(), to = vertical ? r.bottom() : r.right();
  for (int a = from; a <= to; ++a) {
    bool ink = false;
    const int bFrom = vertical ? r.left() : r.top(), bTo = vertical ? r.right() : r.bottom();
    // One dark pixel settles a row or column. Gaps between letters do not matter, since the first
    // and last hits alone are kept.
    for (int b = bFrom; b <= bTo && !ink; ++b)
      ink = Ink(image.pixelColor(vertical ? b : a, vertical ? a : b));
    if (ink) {
      if (first < 0)
        first = a;
      last = a;
    }
  }
  return {first, last};
}

// Both ends are inclusive, so rows 3 to 9 give 7. The test for -1 makes an area without ink count
// 0 instead of 1.
int Span(const std::pair<int, int>& e) { return e.first < 0 ? 0 : e.second - e.first + 1; }

// The text drawn alone in font: its ink's height or width.
int Alone(const QString& text, const QFont& font, bool vertical) {
  // The label is never shown: grab() renders it into a pixmap of its own, where no bar or section
  // can cut it.
  QLabel label(text);
  label.setFont(font);
  label.setContentsMargins(4, 4, 4, 4);
  // The size is taken after font and margins are set, since it depends on both; sized earlier, the
  // reference text could itself be cut.
  label.adjustSize();
  const QImage image = label.grab().toImage();
  return Span(Extent(image, image.rect(), vertical));
}

// The pixels come from the window's screen, not from a fresh rendering of the widget. The window
// has to have been shown before, because windowHandle() is null until a native window exists.
QImage Screen(QWidget& window) {
  return window.windowHandle()->screen()->grabWindow(window.winId()).toImage();
}

// The window must be an ancestor of w, as mapTo requires. The result is in the coordinates that
// Extent uses on a shot of the window.
QRect InWindow(QWidget* w, const QRect& r, QWidget& window) {
  return QRect(w->mapTo(&window, r.topLeft()), r.size());
}

bool HeadersWhole(QMainWindow& window, QTreeView* view, const QStringList& names, const char* what) {
  QHeaderView* header = view->header();
  for (int i = 0; i < header->count(); ++i) {
    const QString text = view->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    if (!names.contains(text))
      continue;
    view->scrollTo(view->model()->index(0, i));
    // Setting the scroll bar to the section's own offset puts its left edge at the left of the
    // view. The maximum bounds this, so the last columns stop further right, still in view.
    view->horizontalScrollBar()->setValue(std::min(view->horizontalScrollBar()->maximum(), header->sectionPosition(i)));
    const QRect section(header->sectionViewportPosition(i), 0, header->sectionSize(i), header->height());
    // A section that is partly outside the view would measure as cut although its own width is
    // enough, so that case fails with its own message.
    if (section.left() < 0 || section.right() >= header->viewport()->width())
      return Fail(QStringLiteral("%1: header %2 not in view").arg(what, text));
    // Painted at the new offset now, so no shot shows the header as it was.
    header->viewport()->repaint();
    // The section's borders are not text: one pixel in from each side.
    const QRect area = InWindow(header->viewport(), section.adjusted(2, 2, -2, -2), window);
    const int whole = Alone(text, header->font(), false);
    QImage screen;
    // The test returns a reason while the text is short and null once it is whole. One pixel of
    // width is forgiven: with 60 expected, 59 passes and 58 does not.
    zyndisplay::GrabUntil(window, screen, [&](const QImage& shot) -> const char* {
      return Span(Extent(shot, area, false)) < whole - 1 ? "cut" : nullptr;
    });
    const int shown = Span(Extent(screen, area, false));
    std::fprintf(stderr, "%s header \"%s\": %d of %d pixels wide (section %d)\n", what, qPrintable(text), shown, whole,
                 header->sectionSize(i));
    if (shown < whole - 1)
      return Fail(QStringLiteral("%1: header \"%2\" cut: %3 of %4 pixels").arg(what, text).arg(shown).arg(whole));
  }
  return true;
}

bool Check(const char* png) {
  QTemporaryDir dir;
  if (!dir.isValid())
    return Fail("no temporary folder");
  // HOME and the settings path are redirected before a panel is built, so that what the panels
  // read and write there stays in the temporary folder.
  qputenv("HOME", dir.filePath("home").toLocal8Bit());
  QDir().mkpath(dir.filePath("home/.local/share/KRVX"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
  QDir::setCurrent(dir.path());

  QMainWindow window;
  auto* updater = new UpdaterPanel();
  window.setCentralWidget(updater);
  auto* editor = new EditorPanel();
  // The object name is what the dock shows as its title; the label is found below by comparing its
  // text with this name.
  editor->setObjectName(QStringLiteral("trace_style.log"));
  auto* dock = new DockWidget(editor, &window);
  dock->ShowHideTitleBar(true);
  window.addDockWidget(Qt::TopDockWidgetArea, dock);
  auto* varn = new QtVarn();
  varn->setObjectName(QStringLiteral("Plot Items"));
  auto* varnDock = new DockWidget(varn, &window);
  window.addDockWidget(Qt::BottomDockWidgetArea, varnDock);
  window.resize(1580, 980);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window))
    return Fail("window not exposed");

  QLabel* title = nullptr;
  for (QLabel* l : dock->titleBar()->findChildren<QLabel*>())
    if (l->text() == editor->objectName())
      title = l;
  if (title == nullptr)
    return Fail("no title label");
  {
    // What of the label the title bar shows, grabbed until it is drawn.
    const QRect bar = InWindow(dock->titleBar(), dock->titleBar()->rect(), window);
    // A label taller than its bar counts with the rows the bar leaves visible, less the bar's last
    // two rows. Measuring the whole label rectangle would take in pixels of the widget below.
    const QRect label = InWindow(title, title->rect(), window).intersected(bar.adjusted(0, 0, 0, -2));
    const int whole = Alone(title->text(), title->font(), true);
    QImage screen;
    zyndisplay::GrabUntil(window, screen, [&](const QImage& shot) -> const char* {
      // Heights get no tolerance, unlike the header widths: one missing row is a cut title.
      return Span(Extent(shot, label, true)) < whole ? "cut" : nullptr;
    });
    // Saved before the verdict, so a cut title leaves its picture behind. When all checks pass,
    // the last shot overwrites it.
    screen.save(QString::fromLocal8Bit(png));
    const int shown = Span(Extent(screen, label, true));
    std::fprintf(stderr, "title \"%s\": %d of %d pixels high (bar %d, label %d)\n", qPrintable(title->text()), shown,
                 whole, dock->titleBar()->height(), title->height());
    if (shown < whole)
      return Fail(QStringLiteral("title cut: %1 of %2 pixels").arg(shown).arg(whole));
  }
  QTreeView* tasks = updater->findChild<QTreeView*>();
  if (tasks == nullptr)
    return Fail("no task view");
  if (!HeadersWhole(window, tasks, {"Date Uploaded", "Date Modified", "Task Macro", "File Size"}, "tasks"))
    return false;
  if (!HeadersWhole(window, varn->itemsView(),
                    {"Sample Rate (Hz)", "Resolution (Bits/S)", "Input Range (Vpp)", "Plot Percentage"}, "items"))
    return false;
  Screen(window).save(QString::fromLocal8Bit(png));
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }
