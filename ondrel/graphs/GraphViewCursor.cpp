#include "GraphViewCursor.h"

#include "CGraph.h"
#include "CView.h"
#include "CurveSamples.h"
#include "GraphValues.h"
#include "GraphView.h"
#include "ScaleDraws.h"
#include "data/CResult.h"
#include "shell/NotifyHold.h"
#include "shell/UnitText.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_draw.h>
#include <qwt_symbol.h>

namespace {

struct CursorLine {
  const char* property;
  bool vertical;
  Qt::PenStyle style;
};

const CursorLine kLines[GraphViewCursor::Count] = {
#define CURSOR_LINE(number, property, vertical, style) {property, vertical, style},
#include "GraphCursors.def"
};

struct PanelLabel {
  int readout;
  const char* text;
  QRect geometry;
};

const PanelLabel kPanel[] = {
#define CURSOR_PANEL_LABEL(readout, text, x, y, width, height) {readout, text, QRect(x, y, width, height)},
#include "GraphCursors.def"
};

// The cursor lines are drawn on the plot's index-0 scales; in independent
// mode the left axis on screen shows another scale, which the lines do not
// follow.
class CursorMarker : public QwtPlotMarker {
public:
  explicit CursorMarker(const PlotAxes* axes) : m_Axes(axes) {}
  void draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
            const QRectF& canvasRect) const override {
    QwtPlotMarker::draw(painter, Base(xMap, QwtPlot::xBottom), Base(yMap, QwtPlot::yLeft), canvasRect);
  }

private:
  QwtScaleMap Base(const QwtScaleMap& map, int position) const {
    QwtScaleMap base = map;
    const QwtInterval interval = m_Axes->Interval(position, 0);
    base.setScaleInterval(interval.minValue(), interval.maxValue());
    return base;
  }
  const PlotAxes* m_Axes;
};

// A map with no pixel or no value extent cannot be inverted.
bool Usable(const QwtScaleMap& map) {
  return map.pDist() != 0 && map.sDist() != 0 && std::isfinite(map.pDist()) && std::isfinite(map.sDist());
}

// The second-to-last major tick; with fewer than two ticks, the middle of
// the axis.
double FlipReference(const QwtScaleDiv& div) {
  const QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
  if (ticks.size() >= 2)
    return ticks[ticks.size() - 2];
  return (div.lowerBound() + div.upperBound()) * 0.5;
}

// Units are kept per direction: the time lines share one, the levels one.
int UnitSlot(int number) { return number < GraphViewCursor::VerStart ? 0 : 1; }

ViewMarker& ValueMarker(TraceRecord& trace, int number) {
  return number == GraphViewCursor::HorStart ? trace.firstCursor : trace.secondCursor;
}

// The width a panel label's text takes as drawn, a rich text's too.
int ShownWidth(const QLabel& label) {
  const QString text = label.text();
  if (!Qt::mightBeRichText(text))
    return label.fontMetrics().horizontalAdvance(text);
  QTextDocument document;
  document.setDefaultFont(label.font());
  document.setDocumentMargin(0);
  document.setHtml(text);
  return int(std::ceil(document.idealWidth()));
}

} // namespace

QString CursorFrequencyText(double hertz) {
  return EngineeringText(std::fabs(hertz), QStringLiteral("Hz"), ThreeDecimalText);
}

GraphViewCursor::GraphViewCursor(GraphView* plot) : QWidget(nullptr), m_Plot(plot) {
  m_LabelTemplate.setColor(Qt::black);
  m_LabelTemplate.setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
  QwtPlot* q = m_Plot->Plot();
  const double xmax = m_Plot->TimeFrame().xHigh;
  const double ymax = m_Plot->TimeFrame().yHigh;
  const double initial[Count] = {xmax / 2, 3 * xmax / 4, -ymax / 2, ymax / 2};
  m_Units[0] = AxisUnit(HorStart);
  m_Units[1] = AxisUnit(VerStart);
  for (int number : {VerStart, VerStop, HorStart, HorStop}) {
    const CursorLine& line = kLines[number];
    auto* picker =
        new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOff, q->canvas());
    picker->setStateMachine(new QwtPickerDragPointMachine);
    m_Pickers[number] = picker;
    auto* marker = new CursorMarker(&m_Plot->Axes());
    marker->setLineStyle(line.vertical ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
    marker->setLinePen(Qt::white, 0, line.style);
    marker->setLabelOrientation(Qt::Horizontal);
    marker->setLabelAlignment(line.vertical ? (Qt::AlignRight | Qt::AlignBottom) : (Qt::AlignRight | Qt::AlignTop));
    marker->attach(q);
    m_Markers[number] = marker;
    if (line.vertical)
      marker->setXValue(initial[number]);
    else
      marker->setYValue(initial[number]);
    StoreValue(number, initial[number]);
  }
  WriteProperties();
  for (QwtPlotMarker* marker : m_Markers)
    marker->setVisible(false);
  BuildPanel();
}

GraphViewCursor::~GraphViewCursor() = default;

void GraphViewCursor::BuildPanel() {
  m_Panel = new QFrame(m_Plot);
  m_Panel->setObjectName(QStringLiteral("GraphCursorPanel"));
  QLabel** readouts[] = {nullptr, &m_DeltaX, &m_DeltaY, &m_Frequency};
  for (const PanelLabel& entry : kPanel) {
    auto* label = new QLabel(QString::fromUtf8(entry.text), m_Panel);
    label->setGeometry(entry.geometry);
    if (entry.readout > 0) {
      label->setObjectName(QStringLiteral("GraphCursorLabel"));
      *readouts[entry.readout] = label;
    }
  }
  m_Panel->hide();
}

void GraphViewCursor::SetReadout(QLabel* label, const QString& text) {
  label->setText(text);
  LayoutPanel();
}

// The read-out's columns, each a caption over a value, keep their places
// while the panel is wide enough for them and are packed from the left when
// it is not; the first column, which only names the rows, gives way before
// any other is cut. Narrower still, each read-out takes a line of its own,
// its caption beside its value. Every label is as wide as its text and as
// high as a line of the font.
void GraphViewCursor::LayoutPanel() {
  constexpr int kEntries = int(sizeof(kPanel) / sizeof(kPanel[0]));
  constexpr int kColumns = kEntries / 2;
  constexpr int kMargin = 10, kMinGap = 4, kMaxGap = 60;
  const QList<QLabel*> labels = m_Panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  if (labels.size() != kEntries)
    return;
  const int fontLine = labels[0]->fontMetrics().height();
  const int line = std::max(kPanel[0].geometry.height(), fontLine);
  int widths[kColumns] = {};
  int captions = 0, values = 0;
  for (int c = 0; c < kColumns; ++c) {
    widths[c] = std::max(ShownWidth(*labels[2 * c]), ShownWidth(*labels[2 * c + 1]));
    if (c > 0) {
      captions = std::max(captions, ShownWidth(*labels[2 * c]));
      values = std::max(values, ShownWidth(*labels[2 * c + 1]));
    }
  }
  const int room = m_Panel->width();
  auto need = [&](int from, int margin) {
    int sum = margin + kMinGap * (kColumns - from - 1);
    for (int c = from; c < kColumns; ++c)
      sum += widths[c];
    return sum;
  };
  bool placesHold = true;
  for (int c = 0; c < kColumns; ++c) {
    const int left = std::min(kPanel[2 * c].geometry.left(), kPanel[2 * c + 1].geometry.left());
    const int end = c + 1 < kColumns
                        ? std::min(kPanel[2 * c + 2].geometry.left(), kPanel[2 * c + 3].geometry.left()) - kMinGap
                        : room;
    placesHold = placesHold && left + widths[c] <= end;
  }
  const bool lines = !placesHold && need(1, kMinGap) > room;
  // The graph's splitter keeps the plot as wide as the read-outs need at
  // the least, and gives it the width of all columns side by side where it
  // can. That width is taken with a wide value in each column, so that the
  // panes beside do not shift as the values change during a run.
  m_PanelWidth = 3 * kMinGap + captions + values;
  const int wideValue = labels[0]->fontMetrics().horizontalAdvance(QStringLiteral("-88.88 ms"));
  m_ColumnsWidth = kMargin + kMinGap * (kColumns - 1);
  for (int c = 0; c < kColumns; ++c)
    m_ColumnsWidth += std::max(widths[c], c > 0 ? wideValue : 0);
  m_Plot->updateGeometry();
  const int first = placesHold || need(0, kMargin) <= room ? 0 : 1;
  const int margin = placesHold || need(first, kMargin) <= room ? kMargin : kMinGap;
  const int gap =
      std::min(kMaxGap, kMinGap + std::max(0, room - need(first, margin)) / std::max(1, kColumns - first - 1));
  // A font too large for three lines in the band has them closer.
  const int pitch = std::min(fontLine, m_Panel->height() / (kColumns - 1));
  const int linesTop = std::max(0, (m_Panel->height() - (kColumns - 1) * pitch) / 2);
  for (int c = 0, x = margin; c < kColumns; ++c) {
    QLabel* caption = labels[2 * c];
    QLabel* value = labels[2 * c + 1];
    const QRect& captionAt = kPanel[2 * c].geometry;
    const QRect& valueAt = kPanel[2 * c + 1].geometry;
    caption->setVisible(c >= first);
    value->setVisible(c >= first);
    if (c < first)
      continue;
    if (lines) {
      const int top = linesTop + (c - 1) * pitch;
      caption->setGeometry(kMinGap, top, captions, pitch);
      value->setGeometry(2 * kMinGap + captions, top, values, pitch);
      continue;
    }
    const int captionTop = captionAt.top();
    const int valueTop = std::max(valueAt.top(), captionTop + line);
    if (placesHold) {
      // At their own places a caption and its value keep their small offset.
      caption->setGeometry(captionAt.left(), captionTop, std::max(captionAt.width(), widths[c]), line);
      value->setGeometry(valueAt.left(), valueTop, std::max(valueAt.width(), widths[c]), line);
    } else {
      caption->setGeometry(x, captionTop, widths[c], line);
      value->setGeometry(x, valueTop, widths[c], line);
      x += widths[c] + gap;
    }
  }
}

SPropertyDbl* GraphViewCursor::Property(int number) const {
  auto* graph = dynamic_cast<CGraph*>(m_Plot->Parent());
  if (!graph || !Valid(number))
    return nullptr;
  return dynamic_cast<SPropertyDbl*>(graph->GetProperty(QLatin1String(kLines[number].property)));
}

QString GraphViewCursor::AxisUnit(int number) const {
  return DrawUnit(m_Plot->Plot()->axisScaleDraw(number < VerStart ? QwtPlot::xBottom : QwtPlot::yLeft));
}

// The graph window is not to move the cursor it was just told about.
void GraphViewCursor::WriteProperty(int number) {
  SPropertyDbl* property = Property(number);
  if (!property)
    return;
  auto* sink = dynamic_cast<ISNotifyProperty*>(m_Plot->Parent());
  NotifyHold mute(property, sink);
  property->SetValue(m_Values[number]);
}

void GraphViewCursor::WriteProperties() {
  for (int number = 0; number < Count; ++number)
    WriteProperty(number);
}

// A plot never laid out has no pixel extent yet.
void GraphViewCursor::EnsureLayout() const {
  QwtPlot* q = m_Plot->Plot();
  if (!q->canvas()->testAttribute(Qt::WA_Resized))
    q->updateLayout();
}

QwtScaleMap GraphViewCursor::XMap() const {
  EnsureLayout();
  return m_Plot->Axes().CanvasMap(QwtPlot::xBottom, 0);
}

QwtScaleMap GraphViewCursor::YMap() const {
  EnsureLayout();
  return m_Plot->Axes().CanvasMap(QwtPlot::yLeft, 0);
}

QwtScaleMap GraphViewCursor::ChosenYMap() const {
  TraceRecord* active = m_Plot->Independent() ? m_Plot->Trace(m_Plot->SelectedView()) : nullptr;
  if (!active)
    return YMap();
  EnsureLayout();
  return m_Plot->Axes().CanvasMap(QwtPlot::yLeft, active->axisIndex);
}

double GraphViewCursor::ChosenValue(int number) const {
  if (!Valid(number))
    return 0.0;
  const double value = m_Values[number];
  if (number < VerStart || !m_Plot->Independent() || !m_Plot->Trace(m_Plot->SelectedView()))
    return value;
  const QwtScaleMap chosen = ChosenYMap();
  const QwtScaleMap y = YMap();
  if (!Usable(chosen) || !Usable(y))
    return value;
  return chosen.invTransform(y.transform(value));
}

bool GraphViewCursor::ActiveColour(QColor& colour) const {
  CView* active = m_Plot->SelectedView();
  if (!m_Plot->Independent() || !active || !m_Plot->Trace(active))
    return false;
  colour = ColourOf(active);
  return true;
}

QString GraphViewCursor::XLabel(double value) const {
  return m_Plot->Plot()->axisScaleDraw(QwtPlot::xBottom)->label(value).text();
}

QString GraphViewCursor::YLabel(double value) const {
  return m_Plot->Plot()->axisScaleDraw(QwtPlot::yLeft)->label(value).text();
}

// A value on a curve is in the unit of its own result, whichever axis is
// drawn (per-view axes are drawn only for the active view, a spectrum
// beside records is read on the right).
QString GraphViewCursor::CurveLabel(const TraceRecord& trace, double value) const {
  if (trace.result == nullptr)
    return YLabel(value);
  return VerticalScaleDraw(trace.result->m_VerticalUnit.Value()).label(value).text();
}

double GraphViewCursor::PixelOffset(const TraceRecord& trace) const {
  const int height = m_Plot->Plot()->height();
  if (height <= 0)
    return 0.0;
  const QwtInterval span = m_Plot->Axes().Interval(QwtPlot::yLeft, m_Plot->Independent() ? trace.axisIndex : 0);
  return (span.maxValue() - span.minValue()) * 6 / height;
}

void GraphViewCursor::SetLabel(int number, const QString& text) {
  QwtText label = m_LabelTemplate;
  label.setText(m_ShowValues ? text : QString());
  m_Markers[number]->setLabel(label);
}

void GraphViewCursor::StoreValue(int number, double value) {
  const QwtScaleMap map = number < VerStart ? XMap() : YMap();
  m_Values[number] = value;
  m_Screen[number] = Usable(map) ? map.transform(value) : std::numeric_limits<double>::quiet_NaN();
  m_ScreenScale[number][0] = map.s1();
  m_ScreenScale[number][1] = map.s2();
}

bool GraphViewCursor::SameScale(int number, const QwtScaleMap& map) const {
  const double span = std::fabs(map.s2() - map.s1());
  auto same = [span](double a, double b) { return std::fabs(a - b) <= 1e-12 * span; };
  return same(m_ScreenScale[number][0], map.s1()) && same(m_ScreenScale[number][1], map.s2());
}

void GraphViewCursor::PlaceLine(int number, double value) {
  if (kLines[number].vertical)
    m_Markers[number]->setXValue(value);
  else
    m_Markers[number]->setYValue(value);
  StoreValue(number, value);
}

// A reciprocal is a frequency only of a time span: a spectrum's span has none.
void GraphViewCursor::ShowDeltaX() {
  const double delta = m_Values[HorStop] - m_Values[HorStart];
  SetReadout(m_DeltaX, XLabel(delta));
  const auto* draw = dynamic_cast<const HorizontalScaleDraw*>(m_Plot->Plot()->axisScaleDraw(QwtPlot::xBottom));
  if (draw != nullptr && TextUnit(draw->Unit()) != QLatin1String("s"))
    SetReadout(m_Frequency, QStringLiteral("-"));
  else if (delta != 0)
    SetReadout(m_Frequency, CursorFrequencyText(1 / delta));
}

// Two levels differ by a ratio, in dB, not by a level.
void GraphViewCursor::ShowDeltaY() {
  const double delta = ChosenValue(VerStop) - ChosenValue(VerStart);
  const auto* draw = dynamic_cast<const VerticalScaleDraw*>(m_Plot->Plot()->axisScaleDraw(QwtPlot::yLeft));
  const QString unit = draw != nullptr ? DifferenceUnit(draw->Unit()) : QString();
  SetReadout(m_DeltaY,
             draw != nullptr && unit != draw->Unit() ? VerticalScaleDraw(unit).label(delta).text() : YLabel(delta));
}

void GraphViewCursor::PlaceValueMarker(CView* view, TraceRecord& trace, int number, double x) {
  ViewMarker& marker = ValueMarker(trace, number);
  double y = 0;
  if (!m_Plot->GetValueAt(view, x, y)) {
    marker.setVisible(false);
    return;
  }
  QwtText label = marker.label();
  label.setText(m_ShowValues ? CurveLabel(trace, y) : QString());
  label.setBackgroundBrush(QBrush(ColourOf(view), Qt::SolidPattern));
  marker.setLabel(label);
  const double offset = PixelOffset(trace);
  marker.setValue(x, number == HorStart ? y + offset : y - offset);
  marker.setLabelAlignment(Qt::AlignRight);
  marker.setVisible(true);
}

void GraphViewCursor::TimeReadout(int number) {
  ShowDeltaX();
  // Off, the value markers stay hidden; they are placed when switched on.
  if (!m_Enabled)
    return;
  for (const auto& entry : m_Plot->Traces())
    PlaceValueMarker(entry.first, *entry.second, number, m_Markers[number]->xValue());
}

void GraphViewCursor::SetCursorsEnabled(bool on) {
  if (on == m_Enabled)
    return;
  QwtPlot* q = m_Plot->Plot();
  if (on) {
    for (int number = 0; number < Count; ++number)
      m_Connections[number] = kLines[number].vertical
                                  ? connect(m_Pickers[number], qOverload<const QPoint&>(&QwtPicker::moved), this,
                                            &GraphViewCursor::VerticalCursorShifter)
                                  : connect(m_Pickers[number], qOverload<const QPoint&>(&QwtPicker::moved), this,
                                            &GraphViewCursor::HorizontalCursorShifter);
    q->setGeometry(q->x(), q->y(), q->width(), q->height() - 60);
    ShowPanel();
  } else {
    for (QMetaObject::Connection& connection : m_Connections)
      disconnect(connection);
    q->setGeometry(q->x(), q->y(), q->width(), q->height() + 60);
    m_Panel->hide();
  }
  m_Enabled = on;
  m_Reset = true;
  Refresh();
  m_Reset = false;
  q->replot();
}

void GraphViewCursor::ShowPanel() {
  QwtPlot* q = m_Plot->Plot();
  m_Panel->setGeometry(q->x(), q->height(), m_Plot->width(), m_Plot->height() - q->height());
  m_Panel->setObjectName(QStringLiteral("GraphCursorPanel"));
  LayoutPanel();
  m_Panel->show();
}

void GraphViewCursor::PlacePanel(const QRect& plotRect) {
  m_Panel->setGeometry(plotRect.left(), plotRect.bottom() + 1, m_Plot->width(), m_Plot->height() - plotRect.height());
  LayoutPanel();
}

void GraphViewCursor::Refresh() {
  for (QwtPlotMarker* marker : m_Markers)
    marker->setVisible(m_Enabled);
  if (!m_Enabled) {
    UpdateReadouts();
    return;
  }
  if (m_Reset && m_Plot->GetSetupLoadedStatus()) {
    double defaults[Count];
    DefaultPlaces(defaults);
    for (int number = 0; number < Count; ++number) {
      if (m_Held[number])
        continue;
      PlaceLine(number, defaults[number]);
      m_Units[UnitSlot(number)] = AxisUnit(number);
    }
    WriteProperties();
  } else {
    RestoreFromScreenPositions();
  }
  SetShowValues(m_ShowValues);
  UpdateReadouts();
  m_Reset = false;
}

void GraphViewCursor::DefaultPlaces(double (&places)[Count]) const {
  const QwtInterval x = m_Plot->Axes().Interval(QwtPlot::xBottom, 0);
  const QwtInterval y = m_Plot->Axes().Interval(QwtPlot::yLeft, 0);
  const double xQuarter = (x.maxValue() - x.minValue()) / 4;
  const double yQuarter = (y.maxValue() - y.minValue()) / 4;
  places[HorStart] = x.minValue() + xQuarter;
  places[HorStop] = x.maxValue() - xQuarter;
  places[VerStart] = y.minValue() + yQuarter;
  places[VerStop] = y.maxValue() - yQuarter;
}

// A setup may hold places the frame never reaches (saved for another
// source, or in other units): they would be lines nobody sees or grabs.
void GraphViewCursor::BringHeldInside() {
  const QwtInterval axes[2] = {m_Plot->Axes().Interval(QwtPlot::xBottom, 0),
                               m_Plot->Axes().Interval(QwtPlot::yLeft, 0)};
  double defaults[Count];
  DefaultPlaces(defaults);
  bool moved = false;
  for (int number = 0; number < Count; ++number) {
    const QwtInterval frame = axes[kLines[number].vertical ? 0 : 1].normalized();
    const double value = m_Values[number];
    if (!m_Held[number] || !frame.isValid() || (value >= frame.minValue() && value <= frame.maxValue()))
      continue;
    PlaceLine(number, defaults[number]);
    m_Units[UnitSlot(number)] = AxisUnit(number);
    m_Held[number] = false;
    moved = true;
  }
  if (!moved)
    return;
  WriteProperties();
  SetShowValues(m_ShowValues);
  UpdateReadouts();
}

void GraphViewCursor::TakeFrameUnits() {
  double defaults[Count];
  DefaultPlaces(defaults);
  bool moved = false;
  for (int first : {HorStart, VerStart}) {
    const QString unit = AxisUnit(first);
    QString& placed = m_Units[UnitSlot(first)];
    if (unit.compare(placed, Qt::CaseInsensitive) == 0)
      continue;
    for (int number : {first, first + 1}) {
      PlaceLine(number, defaults[number]);
      m_Held[number] = false;
    }
    placed = unit;
    moved = true;
  }
  if (!moved)
    return;
  WriteProperties();
  SetShowValues(m_ShowValues);
  UpdateReadouts();
}

void GraphViewCursor::ResetCursors() {
  if (!m_Enabled)
    return;
  m_Reset = true;
  Refresh();
  m_Reset = false;
}

void GraphViewCursor::ReleaseHeld() {
  for (bool& held : m_Held)
    held = false;
}

bool GraphViewCursor::HitTest(double x, double y, double toleranceX, double toleranceY) {
  // The click comes in the units of the left axis on screen; the level
  // lines are on the index-0 scale.
  const QwtScaleMap base = YMap();
  const QwtScaleMap shown = m_Plot->Plot()->canvasMap(QwtPlot::yLeft);
  double level = y;
  double levelTolerance = toleranceY;
  if (Usable(shown) && Usable(base) && (shown.s1() != base.s1() || shown.s2() != base.s2())) {
    level = base.invTransform(shown.transform(y));
    levelTolerance = toleranceY * std::fabs(base.sDist() / shown.sDist());
  }
  for (int number = 0; number < Count; ++number) {
    QwtPlotMarker* marker = m_Markers[number];
    const bool vertical = kLines[number].vertical;
    const bool hit =
        vertical ? std::fabs(marker->xValue() - x) < toleranceX : std::fabs(marker->yValue() - level) < levelTolerance;
    if (!hit)
      continue;
    m_Plot->Plot()->canvas()->setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    m_VerticalDrag = vertical;
    m_HorizontalDrag = !vertical;
    m_Grabbed = number;
    return true;
  }
  return false;
}

void GraphViewCursor::ClearDrag() {
  m_HorizontalDrag = false;
  m_VerticalDrag = false;
}

// A dragged line takes the value, its label and property, and the side of
// the line its label is drawn on.
void GraphViewCursor::DragLine(int number, double value, const QString& text, Qt::Alignment alignment) {
  QwtPlotMarker* marker = m_Markers[number];
  if (kLines[number].vertical)
    marker->setXValue(value);
  else
    marker->setYValue(value);
  SetLabel(number, text);
  StoreValue(number, value);
  m_Units[UnitSlot(number)] = AxisUnit(number);
  m_Held[number] = false;
  WriteProperty(number);
  marker->setLabelAlignment(alignment);
}

void GraphViewCursor::VerticalCursorShifter(QPoint actualMousePosition) {
  if (!m_VerticalDrag || !m_Plot->MousePressed())
    return;
  const QwtScaleMap map = XMap();
  if (!Usable(map))
    return;
  const double x = map.invTransform(actualMousePosition.x());
  const QString text = XLabel(x);
  const double reference = FlipReference(m_Plot->Axes().ScaleDiv(QwtPlot::xBottom, 0));
  const bool grabbed = m_Grabbed == HorStart || m_Grabbed == HorStop;
  if (grabbed) {
    DragLine(m_Grabbed, x, text,
             x > reference ? (Qt::AlignLeft | Qt::AlignBottom) : (Qt::AlignRight | Qt::AlignBottom));
  }
  if (m_Enabled)
    ShowDeltaX();
  if (grabbed)
    for (const auto& entry : m_Plot->Traces())
      PlaceValueMarker(entry.first, *entry.second, m_Grabbed, x);
  m_Plot->Plot()->replot();
}

void GraphViewCursor::HorizontalCursorShifter(QPoint actualMousePosition) {
  QColor colour;
  m_LabelTemplate.setBackgroundBrush(QBrush(ActiveColour(colour) ? colour : QColor(Qt::white), Qt::SolidPattern));
  const QwtScaleMap chosen = ChosenYMap();
  const QwtScaleMap map = YMap();
  if (m_HorizontalDrag && m_Plot->MousePressed() && Usable(map) && Usable(chosen)) {
    const double v = chosen.invTransform(actualMousePosition.y());
    const double y = map.invTransform(actualMousePosition.y());
    const QString text = YLabel(v);
    const double reference = FlipReference(m_Plot->Axes().ScaleDiv(QwtPlot::yLeft, 0));
    if (m_Grabbed == VerStart || m_Grabbed == VerStop) {
      DragLine(m_Grabbed, y, text,
               y > reference ? (Qt::AlignRight | Qt::AlignBottom) : (Qt::AlignRight | Qt::AlignTop));
    }
    ShowDeltaY();
    m_Plot->Plot()->replot();
  }
  m_LabelTemplate.setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
}

void GraphViewCursor::SetCursorPosition(double value, int number) {
  if (!Valid(number))
    return;
  // A setup's places are held, all four: one equal to the place already
  // there is read without a word. A typed place moves with the screen.
  if (m_Plot->SetupLoading())
    for (bool& held : m_Held)
      held = true;
  // A typed or loaded place is in the unit its property reads in.
  if (SPropertyDbl* property = Property(number))
    m_Units[UnitSlot(number)] = property->Unit();
  QwtPlotMarker* marker = m_Markers[number];
  if (kLines[number].vertical) {
    marker->setValue(value, 0);
    StoreValue(number, value);
    SetLabel(number, XLabel(marker->xValue()));
    TimeReadout(number);
  } else {
    marker->setValue(0, value);
    StoreValue(number, value);
    SetLabel(number, YLabel(ChosenValue(number)));
    ShowDeltaY();
  }
}

void GraphViewCursor::UpdateReadouts() {
  if (!m_Enabled) {
    for (const auto& entry : m_Plot->Traces()) {
      entry.second->firstCursor.setVisible(false);
      entry.second->secondCursor.setVisible(false);
    }
    return;
  }
  ShowDeltaX();
  ShowDeltaY();
  for (const auto& entry : m_Plot->Traces())
    for (int number : {HorStart, HorStop})
      PlaceValueMarker(entry.first, *entry.second, number, m_Markers[number]->xValue());
}

void GraphViewCursor::SetShowValues(bool on) {
  m_ShowValues = on;
  if (!on) {
    for (int number = 0; number < Count; ++number)
      SetLabel(number, QString());
    for (const auto& entry : m_Plot->Traces())
      for (int number : {HorStart, HorStop}) {
        ViewMarker& marker = ValueMarker(*entry.second, number);
        QwtText label = marker.label();
        label.setText(QString());
        marker.setLabel(label);
      }
  } else {
    // Off, the lines keep the values stored in the setup: they are taken
    // from the screen again when the cursors come on.
    if (m_Enabled)
      RestoreFromScreenPositions();
    for (int number : {HorStart, HorStop})
      SetLabel(number, XLabel(m_Markers[number]->xValue()));
    QColor colour;
    if (ActiveColour(colour))
      m_LabelTemplate.setBackgroundBrush(QBrush(colour, Qt::SolidPattern));
    for (int number : {VerStart, VerStop})
      SetLabel(number, YLabel(ChosenValue(number)));
    for (const auto& entry : m_Plot->Traces())
      for (int number : {HorStart, HorStop}) {
        double y = 0;
        if (!m_Plot->GetValueAt(entry.first, m_Markers[number]->xValue(), y))
          continue;
        ViewMarker& marker = ValueMarker(*entry.second, number);
        QwtText label = marker.label();
        label.setText(CurveLabel(*entry.second, y));
        label.setBackgroundBrush(QBrush(ColourOf(entry.first), Qt::SolidPattern));
        marker.setLabel(label);
      }
  }
  m_Plot->Plot()->replot();
  m_LabelTemplate.setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
}

void GraphViewCursor::RestoreFromScreenPositions() {
  // While a setup is read its positions are the ones to keep: the axes the
  // screen places were taken on are not yet the setup's.
  const bool loading = m_Plot->SetupLoading();
  for (int number = 0; number < Count; ++number) {
    const bool vertical = kLines[number].vertical;
    const QwtScaleMap map = vertical ? XMap() : YMap();
    // A position never taken on a laid-out plot keeps its value, and so
    // does one whose axis has not moved since: a canvas laid out anew in
    // between (a joining view's axis takes room, the read-out panel comes
    // up) moved only the line's pixels, not the data under it.
    double value = m_Values[number];
    if (!loading && !m_Held[number] && m_ValuesKept == 0 && Usable(map) && std::isfinite(m_Screen[number]) &&
        !SameScale(number, map))
      value = map.invTransform(m_Screen[number]);
    PlaceLine(number, value);
  }
  WriteProperties();
}

GraphViewCursor::ValuesKept::ValuesKept(GraphViewCursor& cursor, bool keep) : m_Cursor(keep ? &cursor : nullptr) {
  if (m_Cursor)
    ++m_Cursor->m_ValuesKept;
}

GraphViewCursor::ValuesKept::~ValuesKept() {
  if (m_Cursor && --m_Cursor->m_ValuesKept == 0)
    m_Cursor->PlaceOnValues();
}

void GraphViewCursor::PlaceOnValues() {
  for (int number = 0; number < Count; ++number)
    PlaceLine(number, m_Values[number]);
  WriteProperties();
  if (!m_Enabled)
    return;
  SetShowValues(m_ShowValues);
  UpdateReadouts();
}

void GraphViewCursor::resizeEvent(QResizeEvent*) {
  if (!m_Enabled)
    return;
  for (const auto& entry : m_Plot->Traces())
    for (int number : {HorStart, HorStop}) {
      const double x = m_Markers[number]->xValue();
      double y = 0;
      if (!m_Plot->GetValueAt(entry.first, x, y))
        continue;
      const double offset = PixelOffset(*entry.second);
      ValueMarker(*entry.second, number).setValue(x, number == HorStart ? y + offset : y - offset);
    }
}

void GraphViewCursor::UpdateEdgeMarkers() {
  const bool independent = m_Plot->Independent();
  const QwtInterval x = m_Plot->Axes().Interval(QwtPlot::xBottom, 0);
  const double xmin = x.minValue();
  const double xmax = x.maxValue();
  for (const auto& entry : m_Plot->Traces()) {
    TraceRecord& trace = *entry.second;
    const int yIndex = independent ? trace.axisIndex : 0;
    const QwtInterval y = m_Plot->Axes().Interval(QwtPlot::yLeft, yIndex);
    const double ymin = y.minValue();
    const double ymax = y.maxValue();
    for (ViewMarker* marker : {&trace.position, &trace.label}) {
      marker->setAxes(QwtPlot::xBottom, QwtPlot::yLeft);
      marker->SetScaleIndexes(0, yIndex);
    }
    ViewMarker& start = trace.position;
    ViewMarker& level = trace.label;
    start.setYValue(ymin);
    if (start.xValue() < xmin)
      start.setXValue(xmin);
    else if (start.xValue() > xmax)
      start.setXValue(xmax);
    level.setXValue(xmin);
    if (level.yValue() < ymin) {
      level.setYValue(ymin);
      continue;
    }
    if (level.yValue() > ymax) {
      level.setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);
      level.setYValue(ymax);
      continue;
    }
    level.setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    const size_t count = trace.curve.dataSize();
    if (count == 0)
      continue;
    const QPointF first = trace.curve.sample(0);
    if (first.y() > ymax) {
      level.setYValue(ymax);
    } else if (first.y() < ymin) {
      level.setYValue(ymin);
    } else {
      level.setYValue(first.y());
      start.setXValue(first.x());
      // The sample at the edge, not the curve point of its index: the curve
      // of a long record is decimated or refined.
      QPointF sample;
      if (CurveSamples::SampleAt(trace.result, entry.first->m_RecordIndex.Value(), *trace.curve.data(), xmin,
                                 sample)) {
        level.setYValue(sample.y());
        start.setXValue(sample.x());
      }
    }
  }
  SpreadViewLabels();
  m_Plot->Plot()->replot();
}

// The name labels sit at the left edge at their curves' levels; curves that
// start together (the channels of one run) would stack them on one spot.
// Each label that would cover one placed before moves right past it, on the
// same level.
void GraphViewCursor::SpreadViewLabels() {
  QwtPlot* plot = m_Plot->Plot();
  const QwtScaleMap xMap = m_Plot->Axes().CanvasMap(QwtPlot::xBottom, 0);
  if (!Usable(xMap))
    return;
  const QFont font = plot->canvas()->font();
  std::vector<QRectF> placed;
  for (const auto& entry : m_Plot->Traces()) {
    ViewMarker& label = entry.second->label;
    if (label.plot() != plot || !label.isVisible() || label.label().isEmpty())
      continue;
    const QwtScaleMap yMap = m_Plot->Axes().CanvasMap(QwtPlot::yLeft, label.YIndex());
    if (!Usable(yMap))
      continue;
    // Where the marker draws its text: beside its symbol, above or below
    // the level as aligned.
    const QSizeF text = label.label().textSize(font);
    const QSizeF symbol = label.symbol() ? QSizeF(label.symbol()->size()) : QSizeF();
    const double xOff = symbol.width() / 2 + label.spacing();
    const double yOff = symbol.height() / 2 + label.spacing();
    const double px = xMap.transform(label.xValue());
    const double py = yMap.transform(label.yValue());
    const double top = label.labelAlignment() & Qt::AlignBottom ? py + yOff : py - yOff - text.height();
    QRectF box(px + xOff, top, text.width(), text.height());
    // Each move clears one placed box: at most as many moves as boxes.
    for (size_t round = 0; round <= placed.size(); ++round) {
      auto covered = std::find_if(placed.begin(), placed.end(),
                                  [&](const QRectF& other) { return other.adjusted(-1, -1, 1, 1).intersects(box); });
      if (covered == placed.end())
        break;
      box.moveLeft(covered->right() + 2);
    }
    placed.push_back(box);
    label.setXValue(xMap.invTransform(box.left() - xOff));
  }
}
