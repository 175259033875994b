// The plot items table on a real display: the Plot Percentage cell of an
// item that plots samples 250 to 750 of 1000 shows a dim gray groove over
// the whole cell, its curve colour's span over the middle half only and the
// bold percentage text; a fully plotted item's span covers the cell. The
// screen is saved to the path of the first argument.
// Run by ondrel's display_test.sh on a private X server.
#include "plot_test_support.h"

#include <plot/QtVarnPlotItemDelegates.h>
#include <plot/QtVarnPlotItemsModel.h>

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <cstdio>

#include <DisplayCheck.h>

namespace {

using zyndisplay::Count;
using zyndisplay::WaitFor;

bool Fail(const char* what) {
  std::fprintf(stderr, "plot items display check: %s\n", what);
  return false;
}


bool DimGray(const QColor& c) { return c.red() == 105 && c.green() == 105 && c.blue() == 105; }
bool Red(const QColor& c) { return c.red() > 230 && c.green() < 30 && c.blue() < 30; }
bool Lime(const QColor& c) { return c.red() < 30 && c.green() > 230 && c.blue() < 30; }
// The text is drawn with the groove's pen, smoothed at its edges.
bool TextGray(const QColor& c) {
  return c.red() < 180 && qAbs(c.red() - c.green()) < 12 && qAbs(c.green() - c.blue()) < 12;
}

bool Check(const char* png) {
  QTemporaryDir dir;
  QStringList paths;
  for (const char* name : {"half.bin", "full.bin"}) {
    paths << dir.filePath(name);
    if (!plottest::WriteFile(paths.last(), plottest::Bytes(std::vector<int16_t>(1000, 5))))
      return Fail("cannot write the data");
  }
  QTreeView view;
  auto* model = new QtVarnPlotItemsModel(plottest::PlotHeaders(), QString(), &view);
  view.setModel(model);
  view.setItemDelegateForColumn(7, new QtVarnSpanSliderDelegate(&view));
  model->setTargetPlotCount(20);
  view.resize(1400, 300);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view))
    return Fail("window not shown");
  model->AppendRows({paths.at(0)});
  model->AppendRows({paths.at(1)});
  const auto readAll = [&] {
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->getItem(model->index(r, 0))->sampleCount() == 0)
        return false;
    return model->rowCount() == 2;
  };
  if (!WaitFor(readAll, 30000))
    return Fail("items not read");
  const QModelIndex half = model->index(0, 0);
  model->setData(half.sibling(0, 5), qint64(250), Qt::EditRole);
  model->setData(half.sibling(0, 6), qint64(500), Qt::EditRole);
  if (!WaitFor([&] { return model->getItem(half)->sampleCount() == 500; }, 30000))
    return Fail("window not read");
  model->refreshViewColumnWidth();
  view.viewport()->update();

  const auto cell = [&](int row) {
    const QRect r = view.visualRect(model->index(row, 7));
    return QRect(view.viewport()->mapTo(&view, r.topLeft()), r.size());
  };
  // The span's outline runs one pixel inside the groove's.
  const auto line = [&](const QRect& c, int y, double from, double to) {
    return QRect(c.left() + int(from * c.width()), y, int((to - from) * c.width()), 1);
  };
  // Grabbed until the new window's span is painted: a shot before it shows
  // the item's earlier span over the whole cell.
  QImage image;
  const char* missing = zyndisplay::GrabUntil(view, image, [&](const QImage& shot) -> const char* {
    const QRect a = cell(0), b = cell(1);
    if (a.width() < 200)
      return "the percentage column is too narrow";
    for (const QRect& c : {a, b})
      if (Count(shot, line(c, c.top(), 0.02, 0.98), DimGray) < int(0.9 * c.width()))
        return "no dim gray groove over the cell";
    if (Count(shot, line(a, a.top() + 1, 0.27, 0.73), Red) < int(0.44 * a.width()))
      return "no red span over the middle half";
    if (Count(shot, QRect(a.left(), a.top(), int(0.23 * a.width()), a.height()), Red) > 0 ||
        Count(shot, QRect(a.left() + int(0.77 * a.width()), a.top(), int(0.23 * a.width()), a.height()), Red) > 0)
      return "red outside the plotted half";
    if (Count(shot, line(b, b.top() + 1, 0.02, 0.98), Lime) < int(0.9 * b.width()))
      return "the full item's span does not cover the cell";
    if (Count(shot, QRect(a.center().x() - 40, a.top() + 3, 80, a.height() - 6), TextGray) < 40)
      return "no percentage text";
    return nullptr;
  });
  image.save(QString::fromLocal8Bit(png));
  const QRect a = cell(0), b = cell(1);
  std::printf("cells %d,%d %dx%d and %d,%d %dx%d\n", a.x(), a.y(), a.width(), a.height(), b.x(), b.y(), b.width(),
              b.height());
  if (missing)
    return Fail(missing);
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }
