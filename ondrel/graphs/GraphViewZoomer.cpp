#include "GraphViewZoomer.h"

#include "CView.h"
#include "GraphView.h"
#include "GraphViewCursor.h"

#include <QPen>
#include <QSignalBlocker>
#include <QStack>
#include <algorithm>
#include <cmath>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_zoomer.h>

// A zoomer on one scale of each of two axis positions. The plot's per-view
// scales are not Qwt axes, so the rectangle is mapped through the scale
// itself and a zoom writes the scale, not Qwt's axis of that position.
class ScaleZoomer : public QwtPlotZoomer {
public:
  static constexpr int kMinBandPixels = 5;

  ScaleZoomer(GraphView* plot, int xAxis, int yAxis, int xIndex, int yIndex)
      : QwtPlotZoomer(xAxis, yAxis, plot->Plot()->canvas(), true), m_View(plot), m_XIndex(xIndex), m_YIndex(yIndex) {
    setRubberBand(QwtPicker::RectRubberBand);
    setRubberBandPen(QPen(Qt::white));
    setTrackerMode(QwtPicker::AlwaysOff);
    setTrackerPen(QPen(Qt::white));
    // Qwt took its base from its own axes; start from the scale instead.
    QStack<QRectF> stack;
    stack.push(ScaleRect());
    setZoomStack(stack);
  }

  // The rectangle over the base, written to the scales without a signal.
  // False when it is the base itself.
  bool ZoomOverBase(const QRectF& rect);

  QRectF ScaleRect() const {
    const QwtInterval x = Interval(xAxis(), m_XIndex);
    const QwtInterval y = Interval(yAxis(), m_YIndex);
    return QRectF(x.minValue(), y.minValue(), x.width(), y.width()).normalized();
  }

protected:
  void rescale() override {
    if (!plot())
      return;
    const QRectF rect = zoomRect();
    if (rect == ScaleRect())
      return;
    Write(xAxis(), m_XIndex, rect.left(), rect.right());
    Write(yAxis(), m_YIndex, rect.top(), rect.bottom());
    // The zoomers of the view axes map the same band in turn: a replot
    // here would lay out the canvas anew between them. The plot replots
    // once the last of them has reported.
    if (m_YIndex == 0)
      plot()->replot();
  }

  // Qwt takes a band of two pixels in one direction and widens it to a
  // square: a band this thin in either direction is a click or a slip of
  // the mouse, which would blow a few pixels up to the whole canvas.
  bool accept(QPolygon& points) const override {
    if (points.count() < 2)
      return false;
    const QRect band = QRect(points.first(), points.last()).normalized();
    if (band.width() < kMinBandPixels || band.height() < kMinBandPixels)
      return false;
    return QwtPlotZoomer::accept(points);
  }

  bool end(bool ok) override {
    // The picker's own end, not the zoomer's: that one maps through Qwt's axes.
    if (!QwtPlotPicker::end(ok) || !plot())
      return false;
    const QPolygon& points = selection();
    if (points.count() < 2)
      return false;
    const QRect pixels = QRect(points.first(), points.last()).normalized();
    QRectF rect =
        QwtScaleMap::invTransform(Map(xAxis(), m_XIndex), Map(yAxis(), m_YIndex), QRectF(pixels)).normalized();
    const QSizeF minimum = minZoomSize();
    if (minimum.isValid()) {
      const QPointF centre = rect.center();
      rect.setSize(rect.size().expandedTo(minimum));
      rect.moveCenter(centre);
    }
    zoom(rect);
    return true;
  }

private:
  // Index 0 is Qwt's own axis, except on the left, whose Qwt axis shows the
  // selected view's scale in independent mode.
  QwtInterval Interval(int position, int index) const {
    PlotAxes& axes = m_View->Axes();
    if (index == 0 && position != QwtPlot::yLeft)
      return m_View->Plot()->axisInterval(position);
    return axes.Has(position, index) ? axes.Interval(position, index) : m_View->Plot()->axisInterval(position);
  }

  QwtScaleMap Map(int position, int index) const {
    QwtScaleMap map = m_View->Plot()->canvasMap(position);
    const QwtInterval interval = Interval(position, index);
    map.setScaleInterval(interval.minValue(), interval.maxValue());
    return map;
  }

  void Write(int position, int index, double low, double high) {
    const bool vertical = position == QwtPlot::yLeft || position == QwtPlot::yRight;
    m_View->Axes().SetScaleDiv(position, index, MakeScaleDiv(low, high, vertical, m_View->FixedScaleDivision()));
  }

  GraphView* m_View;
  int m_XIndex;
  int m_YIndex;
};

namespace {

// The zoom actions: the rectangle moves by shift times its width (or
// height) and takes factor times it, around the same middle.
struct StepRow {
  bool vertical;
  double shift;
  double factor;
};
constexpr StepRow kSteps[] = {
    {false, 0.25, 0.5}, // horizontal in
    {false, -0.5, 2.0}, // horizontal out
    {true, 0.25, 0.5},  // vertical in
    {true, -0.5, 2.0},  // vertical out
};

QRectF Stepped(const QRectF& r, const StepRow& s) {
  if (s.vertical)
    return QRectF(r.x(), r.y() + r.height() * s.shift, r.width(), r.height() * s.factor);
  return QRectF(r.x() + r.width() * s.shift, r.y(), r.width() * s.factor, r.height());
}

bool Same(double a, double b) { return a == b || std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b)); }

bool SameRect(const QRectF& a, const QRectF& b) {
  return Same(a.x(), b.x()) && Same(a.y(), b.y()) && Same(a.width(), b.width()) && Same(a.height(), b.height());
}

QRectF Base(const PlotFrame& f) {
  return QRectF(f.xLow, f.yLow, std::abs(f.xHigh - f.xLow), std::abs(f.yHigh - f.yLow));
}

QStack<QRectF> Stack(const QRectF& entry) {
  QStack<QRectF> stack;
  stack.push(entry);
  return stack;
}

} // namespace

bool ScaleZoomer::ZoomOverBase(const QRectF& rect) {
  QStack<QRectF> stack;
  stack.push(zoomStack().isEmpty() ? ScaleRect() : zoomStack().first());
  const bool zoomed = !SameRect(rect, stack.first());
  if (zoomed)
    stack.push(rect);
  {
    const QSignalBlocker quiet(this);
    setZoomStack(stack, -1);
  }
  Write(xAxis(), m_XIndex, rect.left(), rect.right());
  Write(yAxis(), m_YIndex, rect.top(), rect.bottom());
  return zoomed;
}

GraphViewZoomer::GraphViewZoomer(GraphView* plot) : QWidget(nullptr), m_Plot(plot) {
  m_SpectrumZoomer = MakeZoomer(QwtPlot::xTop, QwtPlot::yRight, 0, 0);
  connect(m_SpectrumZoomer, &QwtPlotZoomer::zoomed, this, &GraphViewZoomer::OnRectZoomFFT);
  m_SpectrumZoomer->setEnabled(false);
  SetSpectrumZoomBase();
  CreateTimeZoomer();
}

// The Qwt zoomers are children of the canvas and go with it.
GraphViewZoomer::~GraphViewZoomer() = default;

ScaleZoomer* GraphViewZoomer::MakeZoomer(int xAxis, int yAxis, int xIndex, int yIndex) {
  return new ScaleZoomer(m_Plot, xAxis, yAxis, xIndex, yIndex);
}

QwtPlotZoomer* GraphViewZoomer::TimeZoomer() const { return m_TimeZoomer; }
QwtPlotZoomer* GraphViewZoomer::SpectrumZoomer() const { return m_SpectrumZoomer; }
QwtPlotZoomer* GraphViewZoomer::AxisZoomer(int i) const {
  return i >= 0 && i < AxisZoomerCount() ? m_AxisZoomers[static_cast<size_t>(i)] : nullptr;
}

void GraphViewZoomer::SetPickerEnabled(bool on) { m_SpectrumZoomer->setEnabled(on); }
bool GraphViewZoomer::PickerEnabled() const { return m_SpectrumZoomer->isEnabled(); }

bool GraphViewZoomer::Mixed() const { return m_Plot->TimeCount() >= 1 && m_Plot->SpectrumCount() >= 1; }

void GraphViewZoomer::CreateTimeZoomer() {
  m_TimeZoomer = MakeZoomer(QwtPlot::xBottom, QwtPlot::yLeft, 0, 0);
  connect(m_TimeZoomer, &QwtPlotZoomer::zoomed, this, &GraphViewZoomer::OnRectZoom);
  SetTimeZoomBase();
}

void GraphViewZoomer::SetTimeZoomBase() {
  m_TimeBase = Base(m_Plot->TimeFrame());
  Install();
}

void GraphViewZoomer::SetSpectrumZoomBase() { m_SpectrumBase = Base(m_Plot->SpectrumFrame()); }

QRectF GraphViewZoomer::TimeStackEntry(const QRectF& timeBase) const {
  return m_Plot->TimeCount() > 0 || m_Plot->SpectrumCount() == 0 ? timeBase : m_SpectrumBase;
}

void GraphViewZoomer::GiveSpectrumBase() { m_SpectrumZoomer->setZoomStack(Stack(m_SpectrumBase)); }

void GraphViewZoomer::Install() {
  m_SignalCount = 0;
  if (m_TimeZoomer) {
    m_Installing = true;
    const QRectF entry = TimeStackEntry(m_TimeBase);
    // Qwt signals only a change; an equal base is applied here instead.
    const bool same = SameRect(m_TimeZoomer->zoomRect(), entry);
    m_TimeZoomer->setZoomStack(Stack(entry), -1);
    if (same)
      ApplyZoomedAxes();
    GiveSpectrumBase();
    m_Installing = false;
    return;
  }
  for (size_t i = 0; i < m_AxisZoomers.size() && i < m_AxisBases.size(); ++i) {
    if (!m_AxisZoomers[i])
      continue;
    m_Installing = true;
    m_AxisZoomers[i]->setZoomStack(Stack(m_AxisBases[i]));
    GiveSpectrumBase();
    m_Installing = false;
  }
}

void GraphViewZoomer::SetAxisZoomBase(int i) {
  if (i < 0 || i >= static_cast<int>(m_AxisBases.size()))
    return;
  const PlotAxes& axes = m_Plot->Axes();
  const QwtInterval x = axes.Interval(QwtPlot::xBottom, i + 1);
  const QwtInterval y = axes.Interval(QwtPlot::yLeft, i + 1);
  QRectF& base = m_AxisBases[static_cast<size_t>(i)];
  base = QRectF(x.minValue(), y.minValue(), std::abs(x.width()), std::abs(y.width()));
  m_Installing = true;
  const QRectF entry = TimeStackEntry(base);
  if (ScaleZoomer* zoomer = m_AxisZoomers[static_cast<size_t>(i)]) {
    if (SameRect(zoomer->zoomRect(), entry) && ++m_SignalCount >= AxisZoomerCount()) {
      ApplyZoomedAxes();
      m_SignalCount = 0;
    }
    zoomer->setZoomStack(Stack(entry));
  }
  GiveSpectrumBase();
  m_Installing = false;
}

void GraphViewZoomer::Rebuild(int count, bool common) {
  m_SignalCount = 0;
  for (ScaleZoomer* zoomer : m_AxisZoomers)
    delete zoomer;
  m_AxisZoomers.clear();
  m_AxisBases.clear();
  delete m_TimeZoomer;
  m_TimeZoomer = nullptr;
  if (common) {
    CreateTimeZoomer();
    return;
  }
  count = std::max(count, 0);
  m_AxisBases.assign(static_cast<size_t>(count), QRectF());
  m_AxisZoomers.assign(static_cast<size_t>(count), nullptr);
  for (int i = 0; i < count; ++i) {
    ScaleZoomer* zoomer = MakeZoomer(QwtPlot::xBottom, QwtPlot::yLeft, i + 1, i + 1);
    connect(zoomer, &QwtPlotZoomer::zoomed, this, &GraphViewZoomer::OnRectZoom);
    m_AxisZoomers[static_cast<size_t>(i)] = zoomer;
    SetAxisZoomBase(i);
  }
}

void GraphViewZoomer::OnRectZoom(QRectF rect) {
  ++m_SignalCount;
  int reports = 0;
  if (m_AxisZoomers.empty()) {
    ReloadCurves(0, rect, 0);
  } else {
    reports = AxisZoomerCount();
    const auto found = std::find(m_AxisZoomers.begin(), m_AxisZoomers.end(), sender());
    if (found != m_AxisZoomers.end())
      ReloadCurves(0, rect, static_cast<int>(found - m_AxisZoomers.begin()) + 1);
  }
  // With one zoomer per axis the layout waits for the last of them.
  if (m_SignalCount >= reports) {
    ApplyZoomedAxes();
    m_SignalCount = 0;
  }
}

void GraphViewZoomer::OnRectZoomFFT(QRectF rect) {
  m_Updating = false;
  if (!m_Installing)
    m_Plot->SetFrameHeld(true);
  m_Plot->SetWriteBack(true);
  ReloadCurves(1, rect, 0);
  m_Plot->RefreshMarkersAndCursor(true);
  m_Plot->StoreFrameToGraph();
  m_Updating = true;
}

// axis 0: every axis; otherwise only curves on that vertical axis.
void GraphViewZoomer::ReloadCurves(int kind, const QRectF& range, int axis) {
  const bool anyKind = m_Plot->TimeCount() == 0;
  const double from = range.x();
  const double to = range.x() + range.width();
  for (const auto& entry : m_Plot->Traces()) {
    CView* view = entry.first;
    const TraceRecord* trace = entry.second.get();
    if (!view || !trace || !view->m_Enable.Value())
      continue;
    if (!anyKind && trace->spectrum != (kind == 1))
      continue;
    if (axis > 0 && trace->axisIndex != axis)
      continue;
    if (m_Updating)
      m_Plot->RefineVisibleWindow(view, from, to, m_Installing);
    m_Plot->UpdateSampleDots(view, from, to);
  }
}

void GraphViewZoomer::ApplyZoomedAxes() {
  // A base being installed is not a frame the user chose.
  if (!m_Installing)
    m_Plot->SetFrameHeld(true);
  m_Plot->SetWriteBack(true);
  const PlotAxes& axes = m_Plot->Axes();
  if (!m_Plot->Independent()) {
    const QwtInterval x = axes.Interval(QwtPlot::xBottom, 0);
    const QwtInterval y = axes.Interval(QwtPlot::yLeft, 0);
    m_Plot->RecomputeAxes({x.minValue()}, {x.maxValue()}, {y.minValue()}, {y.maxValue()}, true, true, false);
  } else {
    // Sized for every curve's axis too: a curve without a zoomer keeps its
    // ranges rather than being laid out over an empty one.
    size_t size = m_AxisZoomers.size();
    for (const auto& entry : m_Plot->Traces())
      size = std::max(size, static_cast<size_t>(std::max(entry.second->axisIndex, 0)));
    std::vector<double> xLow(size), xHigh(size), yLow(size), yHigh(size);
    for (const auto& entry : m_Plot->Traces()) {
      const int n = entry.second->axisIndex;
      if (n < 1)
        continue;
      const QwtInterval x = axes.Interval(QwtPlot::xBottom, n);
      const QwtInterval y = axes.Interval(QwtPlot::yLeft, n);
      const size_t k = static_cast<size_t>(n - 1);
      xLow[k] = x.minValue();
      xHigh[k] = x.maxValue();
      yLow[k] = y.minValue();
      yHigh[k] = y.maxValue();
    }
    m_Plot->RecomputeAxes(xLow, xHigh, yLow, yHigh, true, true, false);
  }
  // A zoom the user chose moves the cursors with the screen.
  if (!m_Installing)
    m_Plot->Cursor()->ReleaseHeld();
  m_Plot->Cursor()->RestoreFromScreenPositions();
  m_Plot->RefreshMarkersAndCursor(false);
  m_Plot->StoreFrameToGraph();
  m_Plot->Plot()->replot();
}

void GraphViewZoomer::ZoomAction(Step step) {
  const StepRow& s = kSteps[step];
  if (s.vertical)
    m_Updating = false;
  if (m_TimeZoomer) {
    m_TimeZoomer->zoom(Stepped(m_TimeZoomer->ScaleRect(), s));
  } else if (!s.vertical) {
    for (ScaleZoomer* zoomer : m_AxisZoomers)
      if (zoomer)
        zoomer->zoom(Stepped(zoomer->ScaleRect(), s));
  } else {
    // One axis at a time, each laid out at once.
    for (const auto& entry : m_Plot->Traces()) {
      const int i = entry.second->axisIndex - 1;
      ScaleZoomer* zoomer = i >= 0 && i < AxisZoomerCount() ? m_AxisZoomers[static_cast<size_t>(i)] : nullptr;
      if (!zoomer)
        continue;
      m_SignalCount = AxisZoomerCount() - 1;
      zoomer->zoom(Stepped(zoomer->ScaleRect(), s));
    }
  }
  if (Mixed() && !m_SpectrumZoomer->zoomStack().isEmpty())
    m_SpectrumZoomer->zoom(Stepped(m_SpectrumZoomer->zoomStack().last(), s));
  m_Plot->StoreFrameToGraph();
  if (s.vertical)
    m_Updating = true;
}

void GraphViewZoomer::ZoomHorizontalIn() { ZoomAction(HorizontalIn); }
void GraphViewZoomer::ZoomHorizontalOut() { ZoomAction(HorizontalOut); }
void GraphViewZoomer::ZoomVerticalIn() { ZoomAction(VerticalIn); }
void GraphViewZoomer::ZoomVerticalOut() { ZoomAction(VerticalOut); }

void GraphViewZoomer::ReapplyZoom(int kind) {
  m_Updating = false;
  if (m_AxisZoomers.empty()) {
    if (m_TimeZoomer && !m_TimeZoomer->zoomStack().isEmpty())
      ReloadCurves(kind, m_TimeZoomer->zoomStack().last(), 0);
  } else {
    for (size_t i = 0; i < m_AxisZoomers.size(); ++i)
      if (m_AxisZoomers[i] && !m_AxisZoomers[i]->zoomStack().isEmpty())
        ReloadCurves(kind, m_AxisZoomers[i]->zoomStack().last(), static_cast<int>(i) + 1);
  }
  m_Updating = true;
}

std::vector<ScaleZoomer*> GraphViewZoomer::ShownZoomers() const {
  std::vector<ScaleZoomer*> zoomers;
  if (m_TimeZoomer)
    zoomers.push_back(m_TimeZoomer);
  for (ScaleZoomer* zoomer : m_AxisZoomers)
    zoomers.push_back(zoomer);
  if (Mixed())
    zoomers.push_back(m_SpectrumZoomer);
  return zoomers;
}

std::vector<QRectF> GraphViewZoomer::ShownRects() const {
  std::vector<QRectF> rects;
  for (ScaleZoomer* zoomer : ShownZoomers())
    rects.push_back(zoomer ? zoomer->ScaleRect() : QRectF());
  return rects;
}

bool GraphViewZoomer::ShowAgain(const std::vector<QRectF>& rects) {
  const std::vector<ScaleZoomer*> zoomers = ShownZoomers();
  if (zoomers.empty() || zoomers.size() != rects.size() ||
      std::find(zoomers.begin(), zoomers.end(), nullptr) != zoomers.end())
    return false;
  bool zoomed = false;
  for (size_t i = 0; i < zoomers.size(); ++i)
    zoomed = zoomers[i]->ZoomOverBase(rects[i]) || zoomed;
  // Laid out as a base is: the cursors keep their places.
  m_Installing = true;
  ApplyZoomedAxes();
  m_Installing = false;
  for (size_t i = 0; i < zoomers.size(); ++i) {
    const bool spectrum = zoomers[i] == m_SpectrumZoomer;
    const int axis = zoomers[i] == m_TimeZoomer || spectrum ? 0 : int(i) + 1;
    ReloadCurves(spectrum ? 1 : 0, rects[i], axis);
  }
  m_Plot->Plot()->replot();
  return zoomed;
}

// A new state machine drops a rubber band in progress.
void GraphViewZoomer::AbortRubberBand(bool skip) {
  if (skip)
    return;
  if (m_TimeZoomer) {
    m_TimeZoomer->setStateMachine(new QwtPickerDragRectMachine);
  } else {
    for (ScaleZoomer* zoomer : m_AxisZoomers)
      if (zoomer)
        zoomer->setStateMachine(new QwtPickerDragRectMachine);
  }
  m_SpectrumZoomer->setStateMachine(new QwtPickerDragRectMachine);
}
