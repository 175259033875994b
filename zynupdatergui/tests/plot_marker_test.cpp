// The marker and read-outs of the plot tool's plots where the drawing and
// the samples part: a spectrum whose empty bins are drawn on the axis's
// bottom, stems of single samples among many per pixel, the Min box at the
// canvas's bottom, and new data under a marker that is shown.
#include "plot_tool_window.h"
#include "plot_widget_support.h"

#include <Resources.h>

#include <plot/QtVarnPlotItemsModel.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnSignalPlot.h>
#include <shell/InstantPopupCmBx.h>

#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <cfloat>
#include <cmath>

namespace {

using plottest::Click;

// The plot tool with one item: a sine of 64 whole cycles in 8192 Int16
// samples in "FFT dBFS" (every bin but the sine's and its harmonics' is
// 0, at the level floor), or a spike of one sample among zeros on the
// signal plot.
struct Tool : plottest::PlotToolWindow {
  QtVarnPlot* plot = nullptr;
  const double floor = 20.0 * std::log10(DBL_MIN / 32768.0);

  bool loadSpectrum() {
    plot = tool->dspPlot();
    tool->dspPlot()->axisOptionButton()->setChecked(true);
    tool->dspPlot()->dspComboBox()->setCurrentIndex(2);
    loadSine(64, 8192);
    return drawn(4097, [this] { return curve()->sampleAt(64).y() < 0.0; });
  }
  bool loadSpike() {
    plot = tool->signalPlot();
    std::vector<short> spike(8192, 0);
    spike[64] = 12000;
    load(QStringLiteral("spike.bin"), plottest::Bytes(spike));
    return drawn(8192, [] { return true; });
  }
  template <typename Also> bool drawn(quint64 n, Also also) {
    return QTest::qWaitFor(
        [&] { return plot->curves().size() == 1 && curve()->nofSamples() == n && plot->lodDataCurrent() && also(); },
        zyntest::kHungMs);
  }
  QtVarnPlotCanvas* canvas() const { return plot->plotCanvas(); }
  QtVarnCurveRef curve() const { return plot->curves().first(); }
  int x(double v) const { return qRound(plot->canvasMap(QwtPlot::xBottom).transform(v)); }
  int y(double v) const { return qRound(plot->canvasMap(QwtPlot::yLeft).transform(v)); }
  // The pixel row the axis's bottom is drawn on.
  int bottom() const {
    const QwtScaleMap m = plot->canvasMap(QwtPlot::yLeft);
    return y(std::min(m.s1(), m.s2()));
  }
  // A point on the line from the drawn point of index i down to the
  // bottom row, this far from the bottom.
  QPoint onStem(quint64 i, double part) const {
    const int top = y(curve()->sampleAt(i).y());
    return QPoint(x(double(i)), qRound(bottom() + part * (top - bottom())));
  }
  // The hover of a move to pos, come back from the worker: the mouse goes
  // to the empty top right corner first, so that no earlier hover counts.
  bool hover(const QPoint& pos) {
    if (!plottest::MoveOver(canvas(), QPoint(canvas()->width() - 5, 5), QtVarnCurveRef()))
      return false;
    return plottest::MoveOver(canvas(), pos, curve());
  }
  // The first item read again as text, as the Format editor sets it.
  void readAsText() {
    const QModelIndex row = tool->model()->numberingList().first();
    const QModelIndex format = row.sibling(row.row(), 2);
    {
      const QSignalBlocker silent(tool->model()); // the editor writes the name first
      tool->model()->setData(format, QStringLiteral("Ascii"), Qt::DisplayRole);
    }
    tool->model()->setData(format, 8u, Qt::EditRole);
  }
  // The first item's text of 64 values, 100 to 163, read as text.
  bool readValuesAsText() {
    readAsText();
    return QTest::qWaitFor([&] { return curve()->sampleAt(0).y() == 100.0 && plot->lodDataCurrent(); },
                           zyntest::kHungMs);
  }
  QString plainLabel() const {
    QTextDocument doc;
    doc.setHtml(canvas()->markerLabel().text());
    return doc.toPlainText();
  }
};

bool InsideCanvas(const QtVarnPlotCanvas* c, const QRect& r) {
  return !r.isEmpty() && QRect(0, 0, c->width(), c->height()).contains(r);
}

// The pixels of the marker label's background in a paint of the canvas's
// stationary layer now.
long LabelPixels(const QtVarnPlotCanvas* c) {
  QImage image(c->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    c->drawCurveHighlightOverlay(&p);
  }
  const QColor label(QStringLiteral("Lightgoldenrodyellow"));
  long n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      n += image.pixelColor(x, y) == label ? 1 : 0;
  return n;
}

// The pixels a paint of one of the canvas's layers now leaves not clear.
template <typename Paint> long PaintedPixels(const QtVarnPlotCanvas* c, Paint paint, bool (*counts)(const QColor&)) {
  QImage image(c->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    paint(&p);
  }
  long n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      n += counts(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

bool Opaque(const QColor& c) { return c.alpha() > 0; }

// Answers each message box a failed read shows.
struct MessageCloser {
  QTimer timer;
  MessageCloser() {
    QObject::connect(&timer, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->buttons().first()->click();
    });
    timer.start(5);
  }
};

// A text file of 64 values, 100 to 163, on the signal plot as Int16.
QByteArray Values() {
  QByteArray text;
  for (int i = 0; i < 64; ++i)
    text += QByteArray::number(100 + i) + '\n';
  return text;
}

} // namespace

class PlotMarkerTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    InitZynUpdaterGuiResources();
    plottest::RegisterModelTypes();
  }

  // A click on the line from a single sample to where its neighbours lie
  // selects that sample, at any height and with a curve selected or not;
  // several samples share each pixel column.
  void clickOnAStemSelectsItsSample_data() {
    QTest::addColumn<bool>("spectrum");
    QTest::newRow("DSP plot, the fundamental over empty bins") << true;
    QTest::newRow("signal plot, a spike among zeros") << false;
  }
  void clickOnAStemSelectsItsSample() {
    QFETCH(bool, spectrum);
    Tool t;
    QVERIFY(spectrum ? t.loadSpectrum() : t.loadSpike());
    QVERIFY(t.curve()->nofSamples() > quint64(3 * t.canvas()->width()));
    for (double part : {0.5, 0.2, 0.8, 0.35}) {
      const QPoint at = t.onStem(64, part);
      const QString where = QStringLiteral("at %1 of the stem, pixel %2,%3").arg(part).arg(at.x()).arg(at.y());
      QVERIFY2(t.hover(at), qPrintable(where));
      Click(t.canvas(), at);
      QCOMPARE(t.canvas()->selectedCurve(), t.curve());
      QVERIFY2(t.canvas()->markerPoint() == t.curve()->sampleAt(64),
               qPrintable(QStringLiteral("marker on %1 %2").arg(t.canvas()->markerPoint().x()).arg(where)));
      QVERIFY2(t.canvas()->markerText().startsWith(QStringLiteral("X: 64 [")), qPrintable(where));
    }
  }

  // An empty bin is drawn on the axis's bottom and read out as lying below
  // it; the data and the copied marker keep its level.
  void emptyBinReadsAsBelowTheAxis() {
    Tool t;
    QVERIFY(t.loadSpectrum());
    QtVarnPlotCanvas* c = t.canvas();
    const QPoint peak = t.onStem(64, 0.5);
    QVERIFY(t.hover(peak));
    Click(c, peak);
    QCOMPARE(c->markerPoint().x(), 64.0);

    // The bottom line between two harmonics' stems: the marker goes to an
    // empty bin.
    const QPoint empty(t.x(2048), t.bottom());
    QVERIFY(t.hover(empty));
    const QPointF hovered = c->hoverPoint();
    QCOMPARE(hovered.y(), t.floor);
    QVERIFY(std::abs(c->hoverPos().y() - t.bottom()) <= 1);
    QVERIFY2(InsideCanvas(c, c->hoverRect()), qPrintable(QStringLiteral("hover box %1,%2")
                                                              .arg(c->hoverRect().top())
                                                              .arg(c->hoverRect().bottom())));
    // The moving read-out over the empty bin, and dy to the peak.
    QVERIFY2(InsideCanvas(c, c->movingRect()), "moving read-out off the canvas");
    QVERIFY(c->movingText().text().contains(QStringLiteral("Y: below the axis")));
    QVERIFY(!c->movingText().text().contains(QStringLiteral("6243")));
    QVERIFY(!c->dyText().text().contains(QStringLiteral("below")));

    Click(c, empty);
    QCOMPARE(c->markerPoint(), hovered);
    QCOMPARE(t.curve()->sampleAt(quint64(hovered.x())).y(), t.floor);
    QCOMPARE(c->markerText(), QStringLiteral("X: %1 [%2 Hz]; Y: -6243.36211 [-6243.3621 dBFS]")
                                  .arg(hovered.x())
                                  .arg(hovered.x() * t.curve()->xScale(), 0, 'g', 12));
    QVERIFY2(InsideCanvas(c, c->markerRect()), "marker label off the canvas");
    QVERIFY(std::abs(c->markerPos().y() - t.bottom()) <= 1);
    QCOMPARE(t.plainLabel().trimmed(), QStringLiteral("X: %1 [%2 Hz]\n Y: below the axis")
                                           .arg(hovered.x())
                                           .arg(hovered.x() * t.curve()->xScale(), 0, 'g', 12));

    // The mouse on the peak again: dy to a marker below the axis says so.
    QVERIFY(t.hover(peak));
    QCOMPARE(c->dyText().text(),
             QStringLiteral("<font color=black> <p align='center'> <pre>dy: marker below the axis</pre> </p> </font>"));
  }

  // The Min box below the spectrum's lowest bin above the floor, which
  // lies at the axis's bottom, and the Max box stay on the canvas.
  void maxAndMinBoxesStayOnTheCanvas() {
    Tool t;
    QVERIFY(t.loadSpectrum());
    QVERIFY(t.hover(t.onStem(64, 0.5)));
    QTRY_VERIFY_WITH_TIMEOUT(!t.canvas()->minText().isEmpty(), zyntest::kHungMs);
    const QRect min = t.canvas()->minRect(), max = t.canvas()->maxRect();
    QVERIFY2(InsideCanvas(t.canvas(), min), qPrintable(QStringLiteral("Min box rows %1..%2 of %3")
                                                            .arg(min.top())
                                                            .arg(min.bottom())
                                                            .arg(t.canvas()->height())));
    QVERIFY(InsideCanvas(t.canvas(), max));
  }

  // The signal plot's marker placed with a click, the mouse gone to the
  // table for a Format change: the label and the curve's highlight stay
  // drawn, with the new value, without the mouse coming back.
  void formatChangeKeepsTheMarkerDrawn() {
    Tool t;
    t.plot = t.tool->signalPlot();
    const QByteArray text = Values();
    t.load(QStringLiteral("values.txt"), text);
    const quint64 int16Count = quint64(text.size() / 2);
    QVERIFY(t.drawn(int16Count, [] { return true; }));
    QtVarnPlotCanvas* c = t.canvas();
    const QPoint at(t.x(40), t.y(t.curve()->sampleAt(40).y()));
    QVERIFY(t.hover(at));
    Click(c, at);
    QCOMPARE(c->selectedCurve(), t.curve());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c, &leave);
    const auto shown = [&](const char* when) -> QString {
      if (LabelPixels(c) < 100)
        return QStringLiteral("%1: the marker's label is not drawn").arg(when);
      if (!t.curve()->isHighlighted())
        return QStringLiteral("%1: the curve is not highlighted").arg(when);
      return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown("the mouse gone"), QString(), zyntest::kHungMs);

    QVERIFY(t.readValuesAsText());
    QCOMPARE(shown("after the Format change"), QString());
    const double ascii = t.curve()->sampleAt(quint64(c->markerPoint().x())).y();
    QVERIFY2(t.plainLabel().contains(QStringLiteral("Y: %1 [").arg(ascii)), qPrintable(t.plainLabel()));
  }

  // What the overlays show around a marker: no distances once the pointer
  // has left (though the selection comes back with new lists), no label of
  // a curve hidden, a row's marker on the marker's background, and the
  // hover's Max box beside the label of a marker on the maximum.
  void aroundTheMarker_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("dx and dy go with the pointer") << 0;
    QTest::newRow("a hidden curve's label") << 1;
    QTest::newRow("a row's marker") << 2;
    QTest::newRow("the Max box beside the label") << 3;
    QTest::newRow("the read-outs of the marked peak apart") << 4;
  }
  void aroundTheMarker() {
    QFETCH(int, kind);
    Tool t;
    QVERIFY(t.loadSpectrum());
    QtVarnPlotCanvas* c = t.canvas();
    const QPoint peak = t.onStem(64, 0.5);
    if (kind != 2) {
      QVERIFY(t.hover(peak));
      Click(c, peak);
      QCOMPARE(c->markerPoint().x(), 64.0);
    }
    const QRect canvas(0, 0, c->width(), c->height());
    const QModelIndex row = t.tool->model()->numberingList().first();
    switch (kind) {
    case 0: {
      QVERIFY(t.hover(QPoint(t.x(2048), t.bottom())));
      QVERIFY(canvas.intersects(c->dxRect()));
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(c, &leave);
      c->showSelectedCurve(true); // as a new list's weed pass does
      QVERIFY(!canvas.intersects(c->dxRect()));
      QVERIFY(!QRect(0, 0, c->height(), c->width()).intersects(c->dyRect())); // the rotated frame
      break;
    }
    case 1: {
      QVERIFY(t.tool->model()->setData(row.sibling(row.row(), 0), int(Qt::Unchecked), Qt::CheckStateRole));
      QVERIFY(QTest::qWaitFor([&] { return !t.curve()->isVisible() && t.plot->lodDataCurrent(); }, zyntest::kHungMs));
      QCOMPARE(LabelPixels(c), 0L);
      break;
    }
    case 2: {
      t.tool->itemsView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
      QTRY_COMPARE_WITH_TIMEOUT(c->selectedCurve(), t.curve(), zyntest::kHungMs);
      QCOMPARE(c->markerLabel().backgroundBrush().color(), QColor(QStringLiteral("Lightgoldenrodyellow")));
      QVERIFY(LabelPixels(c) > 100);
      break;
    }
    case 3: {
      QVERIFY(t.hover(QPoint(t.x(2048), t.bottom())));
      QTRY_VERIFY_WITH_TIMEOUT(!c->maxText().isEmpty(), zyntest::kHungMs);
      QVERIFY2(!c->maxRect().intersects(c->markerRect()),
               qPrintable(QStringLiteral("Max box at %1,%2, marker label at %3,%4")
                              .arg(c->maxRect().left())
                              .arg(c->maxRect().top())
                              .arg(c->markerRect().left())
                              .arg(c->markerRect().top())));
      QVERIFY(InsideCanvas(c, c->maxRect()));
      break;
    }
    case 4: {
      // Hovered where it is marked, on the curve's maximum: the hover, the
      // marker and the Max read-outs would all start at one spot.
      QVERIFY(t.hover(peak));
      QTRY_VERIFY_WITH_TIMEOUT(!c->maxText().isEmpty(), zyntest::kHungMs);
      const QRect boxes[] = {c->hoverRect(), c->markerRect(), c->maxRect(), c->minRect()};
      for (int i = 0; i < 4; ++i) {
        QVERIFY(InsideCanvas(c, boxes[i]));
        for (int j = i + 1; j < 4; ++j)
          QVERIFY2(!boxes[i].intersects(boxes[j]), qPrintable(QStringLiteral("boxes %1 and %2 meet").arg(i).arg(j)));
      }
      break;
    }
    }
  }

  // A marker on an item that a failed re-read left with no samples marks
  // nothing: no label, point, Max or Min triangle, no copy, also after
  // Replot; it had read "X: 0 Y: 0" and copied "X: -1 ...". A good read
  // brings the marker back on its bin.
  void markerOnAnItemLeftEmpty() {
    MessageCloser closer;
    Tool t;
    t.plot = t.tool->signalPlot();
    std::vector<short> ramp(8192);
    for (size_t i = 0; i < ramp.size(); ++i)
      ramp[i] = short(i % 1000);
    t.load(QStringLiteral("ramp.bin"), plottest::Bytes(ramp));
    QVERIFY(t.drawn(8192, [] { return true; }));
    QtVarnPlotCanvas* c = t.canvas();
    const QPoint at(t.x(20), t.y(t.curve()->sampleAt(20).y()));
    QVERIFY(t.hover(at));
    Click(c, at);
    QCOMPARE(c->markerPoint().x(), 20.0);
    QVERIFY(t.hover(QPoint(t.x(4000), t.y(t.curve()->sampleAt(4000).y()))));
    QTRY_VERIFY_WITH_TIMEOUT(LabelPixels(c) > 100, zyntest::kHungMs);

    const QModelIndex row = t.tool->model()->numberingList().first();
    const auto nothingMarked = [&](const char* when) -> QString {
      if (t.plot->curves().size() != 1 || t.curve()->nofSamples() != 0)
        return QStringLiteral("%1: the item's curve is not there, empty").arg(when);
      if (!c->markerText().isEmpty())
        return QStringLiteral("%1: the copy reads %2").arg(when, c->markerText());
      const long drawn = PaintedPixels(c, [&](QPainter* p) { c->drawCurveHighlightOverlay(p); }, Opaque);
      if (drawn != 0)
        return QStringLiteral("%1: %2 pixels of marker, triangles or highlight drawn").arg(when).arg(drawn);
      return QString();
    };
    // The binary file re-read as text fails on its first token.
    t.readAsText();
    QTRY_COMPARE_WITH_TIMEOUT(nothingMarked("after the failed read"), QString(), zyntest::kHungMs);
    t.tool->replotButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(nothingMarked("after Replot"), QString(), zyntest::kHungMs);

    // The file made text: the next read is good.
    QVERIFY(plottest::WriteFile(row.sibling(row.row(), 1).data(Qt::DisplayRole).toString(), Values()));
    t.tool->replotButton()->click();
    QVERIFY(t.drawn(64, [&] { return t.curve()->sampleAt(0).y() == 100.0; }));
    QTRY_VERIFY_WITH_TIMEOUT(c->markerText().startsWith(QStringLiteral("X: 20 [")), zyntest::kHungMs);
    QVERIFY2(c->markerText().contains(QStringLiteral("Y: 120 [")), qPrintable(c->markerText()));
    QTRY_VERIFY_WITH_TIMEOUT(LabelPixels(c) > 100, zyntest::kHungMs);
  }

  // On a canvas wider than it is tall by more than the hidden distances'
  // offset, new data after the pointer left draws no dx or dy label: the
  // hidden dy had come back at the right edge, half clipped.
  void noDistancesOnAWideCanvasOnceThePointerLeft() {
    Tool t;
    t.window.resize(3200, 500);
    t.plot = t.tool->signalPlot();
    const QByteArray text = Values();
    t.load(QStringLiteral("values.txt"), text);
    QVERIFY(t.drawn(quint64(text.size() / 2), [] { return true; }));
    QtVarnPlotCanvas* c = t.canvas();
    QTRY_VERIFY_WITH_TIMEOUT(c->width() > c->height() + 1100, zyntest::kHungMs);
    const QPoint at(t.x(20), t.y(t.curve()->sampleAt(20).y()));
    QVERIFY(t.hover(at));
    Click(c, at);
    QVERIFY(t.hover(QPoint(t.x(40), t.y(t.curve()->sampleAt(40).y()))));
    QVERIFY(!c->dyText().text().isEmpty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c, &leave);
    QVERIFY(t.readValuesAsText());
    c->showSelectedCurve(true); // as a new list's weed pass does
    QCOMPARE(PaintedPixels(c, [&](QPainter* p) { c->drawMousePosOverlay(p); }, Opaque), 0L);
  }

  // New data under a shown marker, the mouse elsewhere: the marker's
  // label and copy read the new value at once.
  void newFormatRedrawsTheReadout() {
    Tool t;
    t.plot = t.tool->signalPlot();
    const QByteArray text = Values();
    t.load(QStringLiteral("values.txt"), text);
    QVERIFY(t.drawn(quint64(text.size() / 2), [] { return true; }));
    const QModelIndex row = t.tool->model()->numberingList().first();
    t.tool->itemsView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    QTRY_COMPARE_WITH_TIMEOUT(t.canvas()->selectedCurve(), t.curve(), zyntest::kHungMs);
    const double int16 = t.curve()->sampleAt(quint64(t.canvas()->markerPoint().x())).y();
    QVERIFY(t.plainLabel().contains(QStringLiteral("Y: %1 [").arg(int16)));

    QVERIFY(t.readValuesAsText());
    const double ascii = t.curve()->sampleAt(quint64(t.canvas()->markerPoint().x())).y();
    QCOMPARE(t.canvas()->markerPoint().y(), ascii);
    QVERIFY2(t.plainLabel().contains(QStringLiteral("Y: %1 [").arg(ascii)), qPrintable(t.plainLabel()));
    QVERIFY(t.canvas()->markerText().contains(QStringLiteral("Y: %1 [").arg(ascii)));
  }
};

QTEST_MAIN(PlotMarkerTest)
#include "plot_marker_test.moc"
