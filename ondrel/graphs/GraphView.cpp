/*
 * Shows the records and spectra of a graph window on one Qwt plot and turns mouse input, zoom
 * commands and property changes of views into axis ranges. UpdateAxes is the hub: it counts the
 * shown traces of both kinds, merges their frames, puts the curves on axes and sets the ranges
 * through RecomputeAxes. Views share the axes of index 0, or each view has its own from index 1
 * up, whose zoomer slot is one lower. A click picks what to move, drag moves then shift it, and
 * the release ends the drag. A zoom is copied before a change and shown again if units and frames
 * still agree.
 */
#include "GraphView.h"

#include "CGraph.h"
#include "CGraphList.h"
#include "CView.h"
#include "GraphValues.h"
#include "GraphViewCursor.h"
#include "GraphViewZoomer.h"
#include "ScaleDraws.h"
#include "data/CResult.h"
#include "shell/CMainApplication.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_widget.h>

namespace {

// The picker draws nothing itself, neither rubber band nor tracker text; it is there for its
// signals. The canvas is its parent and deletes it, and the picker takes over the state machine,
// so callers pass a fresh one and free neither.
QwtPlotPicker* MakePicker(QwtPlot* plot, QwtPickerMachine* machine) {
  auto* picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOff,
                                   plot->canvas());
  picker->setStateMachine(machine);
  return picker;
}

} // namespace

// The items keep to one shared PlotAxes, passed as a pointer, so that object has to outlive the
// record. GraphView's destructor clears m_Traces in its body, while m_Axes still exists.
TraceRecord::TraceRecord(const PlotAxes* axes)
    : curve(axes), dots(axes), label(axes), position(axes), firstCursor(axes), secondCursor(axes) {}

// m_Axes is built from m_Plot, and members are initialised in the order they are declared, so the
// header must keep m_Plot ahead of m_Axes.
GraphView::GraphView(const QRect& geometry, QWidget* parent)
    : QWidget(parent), SBag(QStringLiteral("GraphView")), m_Plot(new QwtPlot(this)), m_Axes(m_Plot), m_Window(parent) {
  SetFlag(BagFlag::kView, true);
  setAcceptDrops(true);
  setGeometry(geometry);
  m_Plot->setGeometry(0, 0, geometry.width(), geometry.height());
  // A parent that is no bag is accepted and the view is then listed nowhere. The destructor makes
  // the same kind of test before it takes the view out again.
  if (auto* bag = dynamic_cast<SBag<ISBag, IBag>*>(parent))
    bag->InsertObject(this, -1);

  // The time axis's last label ends at the axis's end: a margin on the
  // right keeps it clear of the window's edge, as on the left.
  m_Plot->setContentsMargins(7, 2, 7, 2);
  m_Plot->setCanvasBackground(QBrush(Qt::black));
  if (auto* canvas = qobject_cast<QwtPlotCanvas*>(m_Plot->canvas()))
    canvas->setFrameStyle(QFrame::NoFrame);
  m_Plot->setObjectName(QStringLiteral("GraphPlot"));

  // Drawn on the plot's black, the axes read in white with or without a
  // curve: a new graph shows its frame.
  SetAxisColor(QwtPlot::xBottom, Qt::white);
  SetAxisColor(QwtPlot::yLeft, Qt::white);
  // No minor ticks: Tolerances and the grid work from the major ones.
  m_Plot->setAxisMaxMinor(QwtPlot::yLeft, 0);
  m_Plot->setAxisMaxMinor(QwtPlot::xBottom, 0);
  m_Plot->setAxisScaleDraw(QwtPlot::xBottom, new HorizontalScaleDraw(QStringLiteral("s")));
  m_Plot->setAxisScaleDraw(QwtPlot::yLeft, new VerticalScaleDraw(QStringLiteral("V")));
  m_Axes.SetShown(QwtPlot::xBottom, 0, true);
  m_Axes.SetShown(QwtPlot::yLeft, 0, true);
  RecomputeAxes({}, {}, {}, {}, true, true, false);

  // The top and right axes get their colours, draws and a first scale here but are hidden again
  // below. UpdateAxes shows them when time records and spectra are on screen together.
  m_Plot->enableAxis(QwtPlot::xTop, true);
  m_Plot->enableAxis(QwtPlot::yRight, true);
  SetAxisColor(QwtPlot::xTop, Qt::white);
  SetAxisColor(QwtPlot::yRight, Qt::white);
  m_Plot->setAxisMaxMinor(QwtPlot::yRight, 0);
  m_Plot->setAxisMaxMinor(QwtPlot::xTop, 0);
  m_Plot->setAxisScaleDraw(QwtPlot::xTop, new HorizontalScaleDraw(QStringLiteral("MHz")));
  m_Plot->setAxisScaleDraw(QwtPlot::yRight, new VerticalScaleDraw(QStringLiteral("dBFS")));
  // Ten divisions across and eight up, the same split UpdateAxes makes from a real spectrum frame:
  // 500 / 10 = 50 and 130 * 0.125 = 16.25.
  m_Plot->setAxisScale(QwtPlot::xTop, 0, 500, 50);
  m_Plot->setAxisScale(QwtPlot::yRight, -130, 0, 16.25);
  m_Axes.SetShown(QwtPlot::xTop, 0, false);
  m_Axes.SetShown(QwtPlot::yRight, 0, false);

  // Once attached, the grid belongs to the plot, which deletes its attached items by default;
  // m_Grid is not to be deleted here.
  m_Grid = new QwtPlotGrid;
  m_Grid->setMajorPen(Qt::white, 0.3, Qt::DotLine);
  m_Grid->enableXMin(true);
  m_Grid->enableX(true);
  m_Grid->enableY(true);
  m_Grid->attach(m_Plot);

  // This picker reports canvas pixels while the button is held, the click picker below reports
  // axis values at the press. So ComponentSelector has chosen what is dragged before PlotShifter
  // gets its first move.
  m_DragPicker = MakePicker(m_Plot, new QwtPickerDragPointMachine);
  connect(m_DragPicker, qOverload<const QPoint&>(&QwtPicker::moved), this, &GraphView::PlotShifter);
  m_ClickPicker = MakePicker(m_Plot, new QwtPickerClickPointMachine);
  connect(m_ClickPicker, qOverload<const QPointF&>(&QwtPlotPicker::selected), this, &GraphView::ComponentSelector);

  // Both helpers are handed this view, so they come after the plot and its axes. resizeEvent and
  // the size methods use m_Cursor without a null test: it has to exist before the widget is shown
  // or laid out.
  m_Cursor = std::make_unique<GraphViewCursor>(this);
  m_Zoomer = std::make_unique<GraphViewZoomer>(this);
  m_Plot->canvas()->setMouseTracking(false);
  m_Plot->canvas()->setCursor(Qt::CrossCursor);
}

// The order matters: traces leave the plot first, then the helpers that know this view go, then
// the records themselves. The plot is a child widget that QWidget's destructor deletes after this
// body, so it is still there for each step.
GraphView::~GraphView() {
  for (auto& entry : m_Traces)
    AttachTrace(entry.second.get(), false);
  m_Cursor.reset();
  m_Zoomer.reset();
  m_Traces.clear();
  m_AxisFrames.clear();
  if (auto* parent = dynamic_cast<SBag<ISBag, IBag>*>(Parent()))
    parent->RemoveObject(this);
}

// True when each view has its own axes, which is mode 0 of the window. A window that is no CGraph
// counts as shared. The mode is read anew on each call, so callers see a change at once, before
// UpdateVerticalAxes has rebuilt the axes for it.
bool GraphView::Independent() const {
  auto* graph = dynamic_cast<CGraph*>(m_Window);
  return graph && graph->VerticalAxisMode() == 0;
}

// The pointer is just a key here and is not followed, so a null or already removed view gives
// nullptr. Callers rely on that when they pass m_SelectedView unchecked.
TraceRecord* GraphView::Trace(CView* view) const {
  const auto found = m_Traces.find(view);
  return found == m_Traces.end() ? nullptr : found->second.get();
}

// The root the window names wins over the bag tree's own, which serves when the window is no
// CGraph or names none.
ISBag* GraphView::RootBag() {
  auto* graph = dynamic_cast<CGraph*>(m_Window);
  if (graph && graph->m_Root)
    return graph->m_Root;
  return Root();
}

// False also when the root is not the application. CalculateAxisMinMax then reads the frames from
// the views instead of their results.
bool GraphView::GetSetupLoadedStatus() {
  auto* app = dynamic_cast<CMainApplication*>(RootBag());
  return app && app->SetupOpened();
}

bool GraphView::SetupLoading() {
  auto* app = dynamic_cast<CMainApplication*>(RootBag());
  return app && app->ReadingSetup();
}

void GraphView::ShowViewInList(CView* view) {
  if (auto* graph = dynamic_cast<CGraph*>(m_Window))
    graph->ShowViewInList(view);
}

// Qwt draws the ticks with WindowText and the labels with Text, so both are set. All three colour
// groups are written, or the axis would change colour when its window loses focus or is disabled.
void GraphView::SetAxisColor(int axis, const QColor& colour) {
  QwtScaleWidget* widget = m_Plot->axisWidget(axis);
  if (!widget)
    return;
  QPalette palette = widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setBrush(group, QPalette::WindowText, QBrush(colour));
    palette.setBrush(group, QPalette::Text, QBrush(colour));
  }
  widget->setPalette(palette);
}

// Without traces there is nothing to read, so a request to switch the cursors on then switches
// them off.
void GraphView::SetCursorEnable(bool on) { m_Cursor->SetCursorsEnabled(on && !m_Traces.empty()); }
void GraphView::SetCursorValue(bool on) { m_Cursor->SetShowValues(on); }
void GraphView::ResetCursor() {
  m_Cursor->ReleaseHeld();
  m_Cursor->ResetCursors();
  m_Plot->replot();
}
void GraphView::UpdateCursorReadout() { m_Cursor->UpdateReadouts(); }

void GraphView::ResetResultChanged(CView* view) {
  if (TraceRecord* trace = Trace(view))
    if (trace->result)
      trace->result->SetChanged(false);
}

// A snapshot by value for the free RecomputeAxes. It copies m_SpectrumCount as it stands, which
// UpdateAxes uses to have the bottom and left axes laid out for time records. Without a selected
// trace, selectedAxis keeps its default.
AxisLayout GraphView::Layout() const {
  AxisLayout layout;
  layout.fixedDivisions = m_FixedScaleDivision;
  layout.independent = Independent();
  layout.spectrumCount = m_SpectrumCount;
  layout.timeFrame = m_TimeFrame;
  layout.spectrumFrame = m_SpectrumFrame;
  for (const auto& entry : m_AxisFrames)
    layout.axisFrames.push_back(entry.second);
  for (const auto& entry : m_Traces)
    layout.traceAxes.push_back(entry.second->axisIndex);
  if (TraceRecord* selected = Trace(m_SelectedView))
    layout.selectedAxis = selected->axisIndex;
  return layout;
}

// The ranges are worked out by the free function of the same name; this method adds the way back
// to the views. Each returned pair is an axis index and a centre: {2, 0.5} sets the vertical
// centre of a view on axis 2 to 0.5.
void GraphView::RecomputeAxes(const std::vector<double>& xLow, const std::vector<double>& xHigh,
                              const std::vector<double>& yLow, const std::vector<double>& yHigh, bool horizontal,
                              bool vertical, bool selectedOnly) {
  const auto centres = ::RecomputeAxes(m_Axes, Layout(), xLow, xHigh, yLow, yHigh, horizontal, vertical, selectedOnly);
  for (const CentreWrite& write : centres)
    for (const auto& entry : m_Traces)
      if (entry.second->axisIndex == write.first && entry.first)
        entry.first->m_VerticalCenter.SetValue(write.second);
}

// Returns how many enabled traces of the kind there are, 1 for spectra and otherwise time records,
// and merges their frames: 0..1 and 0.5..3 give 0..3. With none, the stored frames stay as they
// were, so an emptied plot keeps its last range.
int GraphView::CalculateAxisMinMax(channelType type) {
  if (m_Traces.empty())
    return 0;
  const bool loaded = GetSetupLoadedStatus();
  const bool independent = Independent();
  int count = 0;
  PlotFrame frame;
  AxisFrameEntry last;
  for (const auto& entry : m_Traces) {
    CView* view = entry.first;
    TraceRecord* trace = entry.second.get();
    if (!view || !view->m_Enable.Value() || trace->spectrum != (type == 1))
      continue;
    // Starts from the frame of the trace before, so a view with nothing to read a frame from takes
    // its neighbour's rather than an empty one.
    AxisFrameEntry f = last;
    ISBag* from = nullptr;
    // Without an opened setup the view's own frame counts. With one, the result's frame does, and
    // the view's stands in for a missing result only while a zoom is held and not being reset.
    if (!loaded)
      from = view;
    else if (trace->result)
      from = trace->result;
    else if (m_FrameHeld && !m_ZoomReset)
      from = view;
    if (from) {
      f.yLow = DblOf(from, "Frame ver start");
      f.yHigh = DblOf(from, "Frame ver stop");
      f.xLow = DblOf(from, "Frame hor start");
      f.xHigh = DblOf(from, "Frame hor stop");
    }
    // Kept before the centring below, so the next trace can inherit the frame as read and not one
    // moved to this view's centre.
    last = f;
    // With its own axis a view is laid out around its centre with its frame's span: centre 1 and a
    // frame of 0..4 give -1..3.
    if (independent) {
      const double c = view->m_VerticalCenter.Value();
      const double s = view->m_FrameVerStop.Value() - view->m_FrameVerStart.Value();
      f.yLow = c - s * 0.5;
      f.yHigh = c + s * 0.5;
    }
    f.axisIndex = trace->axisIndex;
    m_AxisFrames[view] = f;
    // The first frame is taken whole. Merged with the default frame, it would stretch to that
    // frame's values.
    if (count == 0)
      frame = {f.xLow, f.xHigh, f.yLow, f.yHigh};
    else
      frame = {std::min(frame.xLow, f.xLow), std::max(frame.xHigh, f.xHigh), std::min(frame.yLow, f.yLow),
               std::max(frame.yHigh, f.yHigh)};
    ++count;
  }
  if (count > 0) {
    // This copy stays as merged here, while StoreFrameToGraph overwrites m_TimeFrame with the
    // visible range. TakeShownZoom therefore uses this one to tell whether the frame itself has
    // changed.
    m_GivenFrames[type == 1 ? 1 : 0] = frame;
    if (type == 1) {
      m_SpectrumFrame = frame;
      m_Zoomer->SetSpectrumZoomBase();
    } else {
      m_TimeFrame = frame;
    }
  }
  return count;
}

// Setting a scale draw deletes the one before it, so no pointer to an axis's draw may be kept
// across this call. Both units are passed and the axis picks its own, so callers need not sort
// them.
void GraphView::SetUnits(int axis, int index, const QString& horizontal, const QString& vertical) {
  // Per-view axes are drawn on the plot's own axes; their draws go there
  // only while shown.
  if (index > 0 && !m_Axes.IsShown(axis, index))
    return;
  if (axis == QwtPlot::xBottom || axis == QwtPlot::xTop)
    m_Plot->setAxisScaleDraw(axis, new HorizontalScaleDraw(horizontal));
  else
    m_Plot->setAxisScaleDraw(axis, new VerticalScaleDraw(vertical));
  // The window's frame and cursors are positions on the bottom and left
  // axes: their texts and log lines take those axes' units.
  auto* graph = dynamic_cast<CGraph*>(m_Window);
  if (graph == nullptr || index != 0)
    return;
  if (axis == QwtPlot::xBottom)
    graph->TakeAxisUnits(true, horizontal);
  else if (axis == QwtPlot::yLeft)
    graph->TakeAxisUnits(false, vertical);
}

// A curve and its dots must sit on the same axes or the dots would lie off the line. Only the
// bottom and left axes have per-view indexes: on the top and right ones the index is 0 even with
// perView set.
void GraphView::PutOnAxes(TraceRecord* trace, int x, int y, bool perView) {
  const int index = perView ? trace->axisIndex : 0;
  for (ViewCurve* c : {&trace->curve, &trace->dots}) {
    c->setAxes(x, y);
    c->SetScaleIndexes(x == QwtPlot::xBottom ? index : 0, y == QwtPlot::yLeft ? index : 0);
  }
}

// Works from m_TimeCount and m_SpectrumCount, so CalculateAxisMinMax must have run for both kinds.
// It puts all traces on the bottom and left axes; with both kinds shown, UpdateAxes moves the
// spectra away afterwards.
void GraphView::ConfigureTraceAxes() {
  // The bottom and left axes show records while there are any; with no
  // view shown, those of the views there are. A window without views keeps
  // the units of the frame its axes still show.
  bool spectrum = m_TimeCount == 0 && m_SpectrumCount > 0;
  // all_of is true for an empty map, so without the last test a window with no views would switch
  // to spectrum units.
  if (m_TimeCount == 0 && m_SpectrumCount == 0 && !m_Traces.empty())
    spectrum = std::all_of(m_Traces.begin(), m_Traces.end(), [](const auto& e) { return e.second->spectrum; });
  QString hor, ver;
  KindUnits(spectrum, hor, ver);
  // Views whose sources are not there yet (read from a setup) show the
  // frame in the units it was given in.
  const bool label = std::any_of(m_Traces.begin(), m_Traces.end(), [](const auto& e) {
    return e.second->result != nullptr || !e.second->verticalUnit.isEmpty();
  });
  if (!Independent()) {
    for (auto& entry : m_Traces)
      PutOnAxes(entry.second.get(), QwtPlot::xBottom, QwtPlot::yLeft, false);
    SetAxisColor(QwtPlot::yLeft, Qt::white);
    if (label) {
      SetUnits(QwtPlot::xBottom, 0, hor, ver);
      SetUnits(QwtPlot::yLeft, 0, hor, ver);
    }
  } else {
    // All per-view axes are hidden first. The bottom axis of index 0 then stands for all of them,
    // and the selected view's left axis is shown further down.
    for (auto& entry : m_Traces) {
      TraceRecord* trace = entry.second.get();
      PutOnAxes(trace, QwtPlot::xBottom, QwtPlot::yLeft, true);
      m_Axes.SetShown(QwtPlot::xBottom, trace->axisIndex, false);
      m_Axes.SetShown(QwtPlot::yLeft, trace->axisIndex, false);
    }
    if (label) {
      SetUnits(QwtPlot::xBottom, 0, hor, ver);
      SetUnits(QwtPlot::yLeft, 0, hor, ver);
    }
    m_Axes.SetShown(QwtPlot::yLeft, 0, false);
    m_Axes.SetShown(QwtPlot::xBottom, 0, true);
  }
  if (TraceRecord* selected = Trace(m_SelectedView)) {
    for (const auto& entry : m_AxisFrames)
      if (entry.second.axisIndex != selected->axisIndex)
        m_Axes.SetShown(QwtPlot::yLeft, entry.second.axisIndex, false);
    // Shown before its units are set: SetUnits ignores a per-view axis that is hidden.
    m_Axes.SetShown(QwtPlot::yLeft, selected->axisIndex, true);
    if (Independent()) {
      // The one per-view left axis on screen carries its view's colour.
      SetAxisColor(QwtPlot::yLeft, ColourOf(m_SelectedView));
      SetUnits(QwtPlot::yLeft, selected->axisIndex, hor, ver);
    }
  }
}

// The counts come first, since ConfigureTraceAxes and Layout read them. Three layouts follow: both
// kinds on four axes, one kind on the bottom and left, or nothing shown, where the ranges are left
// as they are.
void GraphView::UpdateAxes() {
  m_TimeCount = CalculateAxisMinMax(0);
  m_SpectrumCount = CalculateAxisMinMax(1);
  ConfigureTraceAxes();
  if (m_TimeCount >= 1 && m_SpectrumCount >= 1) {
    m_Zoomer->SetPickerEnabled(true);
    for (int axis : {QwtPlot::xBottom, QwtPlot::xTop, QwtPlot::yRight})
      m_Axes.SetShown(axis, 0, true);
    if (!Independent())
      m_Axes.SetShown(QwtPlot::yLeft, 0, true);
    SetAxisColor(QwtPlot::xBottom, Qt::white);
    QString hor, ver;
    KindUnits(true, hor, ver);
    m_Plot->setAxisScaleDraw(QwtPlot::xTop, new HorizontalScaleDraw(hor));
    m_Plot->setAxisScaleDraw(QwtPlot::yRight, new VerticalScaleDraw(ver));
    // Both kinds: the bottom and left axes are the time axes.
    const int spectra = m_SpectrumCount;
    // Layout copies this count, so zero makes RecomputeAxes see no spectra during the one call. It
    // must be put back right after: ApplyResultUnits and TakeShownZoom read it to tell which kinds
    // are shown.
    m_SpectrumCount = 0;
    RecomputeAxes({}, {}, {}, {}, true, true, false);
    m_SpectrumCount = spectra;
    const PlotFrame& s = m_SpectrumFrame;
    m_Plot->setAxisScale(QwtPlot::xTop, s.xLow, s.xHigh, (s.xHigh - s.xLow) / 10);
    m_Plot->setAxisScale(QwtPlot::yRight, s.yLow, s.yHigh, (s.yHigh - s.yLow) * 0.125);
    // Has to come after ConfigureTraceAxes, which put the spectra on the bottom and left axes with
    // the rest.
    for (auto& entry : m_Traces)
      if (entry.second->spectrum)
        PutOnAxes(entry.second.get(), QwtPlot::xTop, QwtPlot::yRight, false);
  } else if (m_TimeCount >= 1 || m_SpectrumCount >= 1) {
    m_Zoomer->SetPickerEnabled(false);
    m_Axes.SetShown(QwtPlot::xBottom, 0, true);
    if (!Independent())
      m_Axes.SetShown(QwtPlot::yLeft, 0, true);
    m_Axes.SetShown(QwtPlot::xTop, 0, false);
    m_Axes.SetShown(QwtPlot::yRight, 0, false);
    SetAxisColor(QwtPlot::xBottom, Qt::white);
    if (!Independent())
      SetAxisColor(QwtPlot::yLeft, Qt::white);
    RecomputeAxes({}, {}, {}, {}, true, true, false);
  } else {
    m_Zoomer->SetPickerEnabled(false);
    m_Axes.SetShown(QwtPlot::xTop, 0, false);
    m_Axes.SetShown(QwtPlot::yRight, 0, false);
    m_Axes.SetShown(QwtPlot::xBottom, 0, true);
    if (!Independent())
      m_Axes.SetShown(QwtPlot::yLeft, 0, true);
    SetAxisColor(QwtPlot::xBottom, Qt::white);
    SetAxisColor(QwtPlot::yLeft, Qt::white);
  }
  if (Independent())
    m_Axes.SetShown(QwtPlot::yLeft, 0, false);
  // A reset lasts for one layout: ResetZoom sets the flag, CalculateAxisMinMax reads it, and it
  // ends here.
  m_ZoomReset = false;
  if (m_Cursor)
    m_Cursor->TakeFrameUnits();
  m_Plot->replot();
}

// Index 0 on purpose: those are the axes whose units SetUnits also passes on to the window.
void GraphView::ShowFrameUnits(const QString& horizontal, const QString& vertical) {
  SetUnits(QwtPlot::xBottom, 0, horizontal, vertical);
  SetUnits(QwtPlot::yLeft, 0, horizontal, vertical);
}

// Rebuilds everything that depends on the axis mode. The axis counts are set before UpdateAxes,
// which addresses axes by index, and the zoom bases come after it, once the ranges are laid out.
void GraphView::UpdateVerticalAxes() {
  if (!Independent()) {
    m_Axes.SetAxesCount(QwtPlot::yLeft, 1);
    m_Axes.SetAxesCount(QwtPlot::xBottom, 1);
    m_SelectedView = nullptr;
    m_Plot->plotLayout()->setAlignCanvasToScales(false);
  } else {
    // One more than the traces, as index 0 remains the common axis: three traces use axes 1 to 3
    // of four.
    m_Axes.SetAxesCount(QwtPlot::yLeft, m_TraceCount + 1);
    m_Axes.SetAxesCount(QwtPlot::xBottom, m_TraceCount + 1);
    m_Plot->plotLayout()->setAlignCanvasToScales(true);
    // The view on axis 1 becomes the selected one, so that UpdateAxes has a left axis to show.
    for (auto& entry : m_Traces)
      if (entry.second->axisIndex == 1) {
        m_SelectedView = entry.first;
        ShowViewInList(entry.first);
        break;
      }
  }
  UpdateAxes();
  if (Independent()) {
    // Zoomer slots count from 0 and belong to axis indexes from 1, so slot k zooms axis k + 1.
    m_Zoomer->Rebuild(m_TraceCount, false);
    for (int k = 0; k < m_TraceCount; ++k)
      m_Zoomer->SetAxisZoomBase(k);
  } else {
    m_Zoomer->Rebuild(1, true);
    m_Zoomer->SetTimeZoomBase();
  }
  if (!m_Traces.empty()) {
    for (auto& entry : m_Traces) {
      if (entry.first->m_Enable.Value())
        AttachTrace(entry.second.get(), true);
      else
        HideTrace(entry.first);
    }
  }
  m_Cursor->ResetCursors();
  m_Cursor->UpdateEdgeMarkers();
}

// With an axis for each view, SetUnits drops what is meant for a hidden axis, so a view in the
// background does not replace the units on screen. In shared mode a spectrum's units go to the top
// and right axes while time records are shown too.
void GraphView::ApplyResultUnits(TraceRecord* trace) {
  if (!trace || !trace->result)
    return;
  const QString hor = trace->result->m_HorizontalUnit.Value();
  const QString ver = trace->result->m_VerticalUnit.Value();
  if (Independent()) {
    SetUnits(QwtPlot::yLeft, trace->axisIndex, hor, ver);
    SetUnits(QwtPlot::xBottom, trace->axisIndex, hor, ver);
  } else if (m_TimeCount >= 1 && m_SpectrumCount >= 1 && trace->spectrum) {
    SetUnits(QwtPlot::xTop, 0, hor, ver);
    SetUnits(QwtPlot::yRight, 0, hor, ver);
  } else {
    SetUnits(QwtPlot::xBottom, 0, hor, ver);
    SetUnits(QwtPlot::yLeft, 0, hor, ver);
  }
}

// Branches on text found anywhere in the property's path, and the first match wins, so the order
// of the tests counts. Returns 1 for a path with "View" whose property does not belong to a view,
// otherwise 0.
int GraphView::OnPropertyNotify(ISProperty& property, int reason) {
  const QString path = property.Path();
  if (!path.contains(QLatin1String("View")))
    return 0;
  auto* view = dynamic_cast<CView*>(property.Parent());
  if (!view)
    return 1;
  if (path.contains(QLatin1String("Enable"))) {
    // A view switched off or on leaves the frame of the others: what they
    // have zoomed stays. With every view off, the zoom they showed waits
    // for the first to come back.
    ShownZoom zoom = TakeShownZoom();
    // With nothing shown before the change, the zoom just taken says nothing, and the one kept
    // from when the last view went off is used. Example: one zoomed view goes off, counts fall
    // from {1, 0} to {0, 0} and its zoom is kept below; when it comes back, that zoom is the one
    // compared and shown.
    const bool noneShown = zoom.counts[0] == 0 && zoom.counts[1] == 0;
    if (noneShown && m_ZoomOfViewsOff.zoomed)
      zoom = m_ZoomOfViewsOff;
    m_ZoomOfViewsOff = ShownZoom();
    if (property.ValueBool())
      UpdateViewCurve(view, true, true);
    else
      HideTrace(view);
    if (m_TimeCount == 0 && m_SpectrumCount == 0 && !noneShown)
      m_ZoomOfViewsOff = zoom;
    ShowZoomAgain(zoom);
  } else if (path.contains(QLatin1String("Record index"))) {
    if (view->m_Enable.Value() && Trace(view)) {
      SetupViewMarkers(view, Trace(view));
      UpdateViewCurve(view, true, false);
    }
  } else if (path.contains(QLatin1String("Color"))) {
    ApplyViewColor(view);
  } else if (path.contains(QLatin1String("Short path"))) {
    TraceRecord* trace = Trace(view);
    // The new result must be in place first: ApplyResultUnits reads the units from it. A view
    // without a trace has nothing to update.
    if ((reason & 0x4) && trace) {
      trace->result = FindResult(view->m_SourcePath.Value());
      ApplyResultUnits(trace);
      SetupViewMarkers(view, trace);
      UpdateViewCurve(view, true, false);
    }
  } else if (path.contains(QLatin1String("Vertical center"))) {
    ChangeVerticalCenter(view, property.ValueDbl());
  }
  return 0;
}

void GraphView::OnTabbedViewModeChanged() {
  if (m_TimeCount == 0 && m_SpectrumCount == 0)
    return;
  SetAxisColor(QwtPlot::xBottom, Qt::white);
  SetAxisColor(QwtPlot::yLeft, Qt::white);
  m_Plot->replot();
}

// Drags are accepted whatever they carry; dropEvent sorts out the data.
void GraphView::dragEnterEvent(QDragEnterEvent* event) { event->accept(); }
void GraphView::dragMoveEvent(QDragMoveEvent* event) { event->accept(); }

// Takes two kinds of data: a comma-separated list of item names, which goes to the window's graph
// list, or file URLs, which are passed on as signals.
void GraphView::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  auto* window = dynamic_cast<ISBag*>(m_Window);
  if (mime->hasFormat(QStringLiteral("x-itemNames"))) {
    QByteArray bytes = mime->data(QStringLiteral("x-itemNames"));
    // The bytes may carry a terminating zero and more after it, which would end up in the last
    // name: "A,B\0x" is cut to "A,B" and gives A and B.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
      bytes.truncate(zero);
    const QStringList list = QString::fromUtf8(bytes).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!list.isEmpty() && window)
      if (auto* graphList = dynamic_cast<CGraphList*>(window->GetObject(QStringLiteral("GraphList"))))
        graphList->AddSources(list);
  } else {
    const QString name = window ? window->Name() : QString();
    for (const QUrl& url : mime->urls()) {
      // The window's name goes out before each file, so a receiver already knows the window when
      // the path arrives. A URL that is no local file gives an empty path.
      emit SigDroppedWindowName(name);
      emit SigViewDroppedWfmFile(url.toLocalFile());
    }
  }
  event->accept();
}

// Opens no menu: a right click brings the main menu's "Graph" tab to the front, if the root bag
// has that property.
void GraphView::contextMenuEvent(QContextMenuEvent*) {
  if (ISBag* root = RootBag())
    if (ISProperty* tab = root->GetProperty(QStringLiteral("GUI.Menu.Selected tab")))
      tab->SetValue(QStringLiteral("Graph"));
}

// PlotShifter needs this flag as well as m_Dragging, which TryPick sets when the press hits a
// view.
void GraphView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    m_MousePressed = true;
  QWidget::mousePressEvent(event);
}

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_Plot->canvas()->setMouseTracking(false);
    m_Plot->canvas()->setCursor(Qt::CrossCursor);
    m_MousePressed = false;
    m_Dragging = false;
    m_Cursor->ClearDrag();
    // Zero stands for no position yet: PlotShifter then takes the first move of the next drag as
    // its starting point instead of shifting by the distance from this one.
    m_LastDrag = QPointF(0, 0);
  }
  QWidget::mouseReleaseEvent(event);
}

QSize GraphView::minimumSizeHint() const {
  QSize least = QWidget::minimumSizeHint();
  if (m_Cursor->Enabled())
    least.setWidth(std::max(least.width(), m_Cursor->PanelWidth()));
  return least;
}

int GraphView::NeededWidth() const {
  const int least = minimumSizeHint().width();
  return m_Cursor->Enabled() ? std::max(least, m_Cursor->ColumnsWidth()) : least;
}

// The cursor band is counted whether or not the cursors are shown. With the margins of 2 set above
// and an axis 30 high this gives 60 + 60 + 2 + 2 + 30 = 154. kCursorBand has to match the band
// resizeEvent cuts off.
int GraphView::MinimumCanvasHeight() const {
  constexpr int kCursorBand = 60;
  constexpr int kCanvas = 60;
  const QMargins margins = m_Plot->contentsMargins();
  const QWidget* axis = m_Plot->axisWidget(QwtPlot::xBottom);
  return kCursorBand + kCanvas + margins.top() + margins.bottom() + (axis ? axis->sizeHint().height() : 0);
}

void GraphView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize size = event->size();
  // The cursor panel takes a band under the plot while shown.
  if (m_Cursor->Enabled()) {
    // Both corners of a QRect are inside it, hence 61 for a band of 60: a height of 400 puts the
    // last row at 339, which makes 340 rows for the plot.
    const QRect plot(QPoint(0, 0), QPoint(size.width() - 1, size.height() - 61));
    m_Plot->setGeometry(plot);
    m_Cursor->PlacePanel(plot);
    m_Cursor->resizeEvent(event);
  } else {
    m_Plot->setGeometry(QRect(QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1)));
  }
  event->accept();
}

// Axis labels that change while the plot is hidden (its window's tab
// behind another) post no layout request: it would come back laid out for
// the old labels, the bottom axis starting under the left axis or the left
// axis too narrow for its labels.
void GraphView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_Plot->updateLayout();
}

// The visible ranges go to the window's frame; the window does not redraw
// the curves for its own write-back.
void GraphView::StoreFrameToGraph() {
  const QwtInterval x = m_Plot->axisInterval(QwtPlot::xBottom);
  const QwtInterval y = m_Axes.Interval(QwtPlot::yLeft, m_Axes.DisplayedLeft());
  // From here on OnHorizontalPos and OnVerticalPos count their steps from the visible range; the
  // next UpdateAxes with a time trace shown puts the merged frame back.
  m_TimeFrame.xLow = x.minValue();
  m_TimeFrame.xHigh = x.maxValue();
  m_TimeFrame.yLow = y.minValue();
  m_TimeFrame.yHigh = y.maxValue();
  if (auto* graph = dynamic_cast<CGraph*>(m_Window)) {
    m_WriteBack = true;
    graph->m_FrameHorStop.SetValue(x.maxValue());
    graph->m_FrameHorStart.SetValue(x.minValue());
    graph->m_FrameVerStop.SetValue(y.maxValue());
    graph->m_FrameVerStart.SetValue(y.minValue());
  }
  // Outside the test above, so the flag is cleared without a CGraph too, also when ZoomStep or
  // ResetZoom had set it.
  m_WriteBack = false;
}

void GraphView::SetFrameHeld(bool on) {
  // The methods that bring a zoom back set this member directly: going through here would empty
  // the list of views still waiting for the saved zoom.
  m_FrameHeld = on;
  // A zoom the user chose replaces the one read from the setup.
  if (on) {
    m_SavedZoomViews.clear();
    m_ZoomOfViewsOff = ShownZoom();
  }
}

namespace {

// With an axis for each view, the levels laid out are the view's own
// centre and span, not its data's: the data's frame is its time span.
bool SameFrame(const PlotFrame& a, const PlotFrame& b, bool independent) {
  // Compared exactly, without slack: a frame that moved by the least amount is another frame, and
  // a zoom of the old one is not shown again.
  return a.xLow == b.xLow && a.xHigh == b.xHigh && (independent || (a.yLow == b.yLow && a.yHigh == b.yHigh));
}

} // namespace

// A copy by value, to be taken before a change and compared with one taken after it. In frames and
// counts, 0 is time records and 1 spectra; in units, 0 is the bottom axis and 1 the left.
ShownZoom GraphView::TakeShownZoom() const {
  ShownZoom zoom;
  zoom.zoomed = m_FrameHeld;
  zoom.rects = m_Zoomer->ShownRects();
  zoom.frames[0] = m_GivenFrames[0];
  zoom.frames[1] = m_GivenFrames[1];
  zoom.counts[0] = m_TimeCount;
  zoom.counts[1] = m_SpectrumCount;
  zoom.units[0] = DrawUnit(m_Plot->axisScaleDraw(QwtPlot::xBottom));
  zoom.units[1] = DrawUnit(m_Plot->axisScaleDraw(QwtPlot::yLeft));
  return zoom;
}

// The zoom comes back if the units are the same, the same kinds are shown and their frames are
// unchanged. Going from two time views to three in the same frame keeps it; a first spectrum,
// counts {1, 0} to {1, 1}, drops it.
void GraphView::ShowZoomAgain(const ShownZoom& zoom) {
  if (!zoom.zoomed)
    return;
  const ShownZoom now = TakeShownZoom();
  if (zoom.units[0] != now.units[0] || zoom.units[1] != now.units[1])
    return;
  for (int kind = 0; kind < 2; ++kind) {
    if ((zoom.counts[kind] > 0) != (now.counts[kind] > 0))
      return;
    if (now.counts[kind] > 0 && !SameFrame(zoom.frames[kind], now.frames[kind], Independent()))
      return;
  }
  if (m_Zoomer->ShowAgain(zoom.rects))
    m_FrameHeld = true;
}

// The bases are set first, so that zooming out leads back to the new frame, and the old rectangles
// go on top. If units or the number of rectangles differ, the plot stays at the new bases and the
// window's frame is not written here.
void GraphView::ShowZoomOverNewBases(const std::vector<QRectF>& rects, const ShownZoom& before) {
  if (Independent()) {
    for (auto& entry : m_Traces)
      m_Zoomer->SetAxisZoomBase(entry.second->axisIndex - 1);
  } else {
    m_Zoomer->SetTimeZoomBase();
  }
  const ShownZoom now = TakeShownZoom();
  if (before.units[0] != now.units[0] || before.units[1] != now.units[1] || rects.size() != now.rects.size())
    return;
  if (m_Zoomer->ShowAgain(rects))
    m_FrameHeld = true;
  StoreFrameToGraph();
}

// Notes the views present now. Each may bring the zoom back once through ShowSavedZoom, which
// strikes it off the list.
void GraphView::HoldSavedZoom() {
  m_SavedZoom = TakeShownZoom();
  m_SavedZoomViews.clear();
  for (const auto& entry : m_Traces)
    m_SavedZoomViews.push_back(entry.first);
}

void GraphView::ShowSavedZoom(CView* view) {
  const auto found = std::find(m_SavedZoomViews.begin(), m_SavedZoomViews.end(), view);
  if (found == m_SavedZoomViews.end())
    return;
  m_SavedZoomViews.erase(found);
  // A range that reaches past the record's start or end, or another unit,
  // was a zoom of another frame.
  const ShownZoom frame = TakeShownZoom();
  // A differing number of rectangles makes this false and keeps the loop below from running, so it
  // cannot index past the end of the saved ones.
  bool inside = frame.rects.size() == m_SavedZoom.rects.size() && frame.units[0] == m_SavedZoom.units[0] &&
                frame.units[1] == m_SavedZoom.units[1];
  for (size_t i = 0; inside && i < frame.rects.size(); ++i) {
    const QRectF& f = frame.rects[i];
    const QRectF& r = m_SavedZoom.rects[i];
    // Room for rounding at both ends: a frame 2 wide allows 2e-9. Vertically an overlap is enough,
    // as a zoom may reach past the levels: in a frame of -10..10, a saved 5..20 passes and 10..20
    // does not.
    const double slack = 1e-9 * f.width();
    inside =
        r.left() >= f.left() - slack && r.right() <= f.right() + slack && r.top() < f.bottom() && r.bottom() > f.top();
  }
  if (!inside) {
    // One mismatch ends it for the views still waiting too, as they would be held against the same
    // saved zoom.
    m_SavedZoomViews.clear();
    return;
  }
  if (m_Zoomer->ShowAgain(m_SavedZoom.rects))
    m_FrameHeld = true;
}

// The four zoom commands differ in the zoomer method alone, passed as a member pointer. The frame
// is marked as held before the step, which also discards zooms saved earlier, since the user has
// now chosen one.
void GraphView::ZoomStep(void (GraphViewZoomer::*step)()) {
  SetFrameHeld(true);
  m_WriteBack = true;
  (m_Zoomer.get()->*step)();
  m_Plot->replot();
  RefreshMarkersAndCursor(false);
}

void GraphView::HorizontalZoomIn() { ZoomStep(&GraphViewZoomer::ZoomHorizontalIn); }
void GraphView::HorizontalZoomOut() { ZoomStep(&GraphViewZoomer::ZoomHorizontalOut); }
void GraphView::VerticalZoomIn() { ZoomStep(&GraphViewZoomer::ZoomVerticalIn); }
void GraphView::VerticalZoomOut() { ZoomStep(&GraphViewZoomer::ZoomVerticalOut); }

// Goes back to the full frame: drops the hold, takes the sample dots off, lays the axes out again
// and makes that layout the zoom base. Without resetCentres, the saved zooms and the views'
// centres outlast the reset.
void GraphView::ResetZoom(bool resetCentres) {
  m_FrameHeld = false;
  // Only the command resets the centres: the user's reset.
  if (resetCentres) {
    m_SavedZoomViews.clear();
    m_ZoomOfViewsOff = ShownZoom();
    m_JoinedViews.clear();
  }
  m_WriteBack = true;
  m_ZoomReset = true;
  for (auto& entry : m_Traces) {
    entry.second->dots.setPen(QPen(ColourOf(entry.first), 1, Qt::SolidLine));
    entry.second->dots.detach();
  }
  // The centres go first: the axes are laid out around them, and laying
  // out the zoom bases writes the axes' centres back to the views.
  if (Independent() && resetCentres) {
    auto* sink = dynamic_cast<ISNotifyProperty*>(m_Window);
    for (auto& entry : m_Traces) {
      if (sink) {
        // The window is not to redraw for centres it did not change.
        NotifyHold mute(entry.first->m_VerticalCenter, sink);
        entry.first->m_VerticalCenter.SetValue(QStringLiteral("0"));
      } else {
        entry.first->m_VerticalCenter.SetValue(QStringLiteral("0"));
      }
    }
  }
  UpdateAxes();
  if (Independent()) {
    // After UpdateAxes, so that the bases are set with the full ranges in place and not the zoomed
    // ones.
    for (auto& entry : m_Traces)
      m_Zoomer->SetAxisZoomBase(entry.second->axisIndex - 1);
  } else {
    m_Zoomer->SetTimeZoomBase();
  }
  m_Plot->replot();
  RefreshMarkersAndCursor(true);
}

// Gives the enabled views points to suit the range now visible; a curve of a long record may hold
// decimated points until then.
void GraphView::RefineEnabled(double xFrom, double xTo) {
  for (auto& entry : m_Traces)
    if (entry.first && entry.first->m_Enable.Value()) {
      RefineVisibleWindow(entry.first, xFrom, xTo, false);
      UpdateSampleDots(entry.first, xFrom, xTo);
    }
}

void GraphView::OnHorizontalPos(int pos) {
  // From the frame, not the axis: the same position always shows the same range.
  const double shift = (m_TimeFrame.xHigh - m_TimeFrame.xLow) / 40 * pos;
  // One position is a fortieth of the frame, and a positive one shows earlier values: with a frame
  // of 0..8, position 5 shifts by 1 and shows -1..7.
  const double low = m_TimeFrame.xLow - shift;
  const double high = m_TimeFrame.xHigh - shift;
  RecomputeAxes({low}, {high}, {}, {}, true, false, false);
  RefineEnabled(low, high);
  m_Plot->replot();
  RefreshMarkersAndCursor(false);
}

void GraphView::OnVerticalPos(int pos) {
  if (!Independent()) {
    const double shift = (m_TimeFrame.yHigh - m_TimeFrame.yLow) / 40 * pos;
    RecomputeAxes({}, {}, {m_TimeFrame.yLow - shift}, {m_TimeFrame.yHigh - shift}, false, true, false);
  } else {
    // One slot for each per-view axis, with axis 1 in slot 0. A trace whose index has no slot is
    // passed over instead of writing outside the vectors.
    std::vector<double> low(std::max(0, m_TraceCount)), high(low.size());
    for (const auto& entry : m_Traces) {
      const int slot = entry.second->axisIndex - 1;
      if (slot < 0 || slot >= static_cast<int>(low.size()))
        continue;
      // With its own axis, a view is shifted by a fortieth of that axis's current interval, so
      // views of different scales move by the same distance on screen.
      const QwtInterval interval = m_Axes.Interval(QwtPlot::yLeft, entry.second->axisIndex);
      const double shift = (interval.maxValue() - interval.minValue()) / 40 * pos;
      low[slot] = interval.minValue() - shift;
      high[slot] = interval.maxValue() - shift;
    }
    RecomputeAxes({}, {}, low, high, false, true, false);
  }
  m_Plot->replot();
  RefreshMarkersAndCursor(false);
}

// Without effect on shared axes. The range handed on has the view's present span around the new
// centre: 2..6 with centre 0 becomes -2..2.
void GraphView::ChangeVerticalCenter(CView* view, double centre) {
  if (!Independent())
    return;
  TraceRecord* trace = Trace(view);
  if (!trace)
    return;
  const QwtInterval x = m_Axes.Interval(QwtPlot::xBottom, trace->axisIndex);
  const QwtInterval y = m_Axes.Interval(QwtPlot::yLeft, trace->axisIndex);
  const double half = (y.maxValue() - y.minValue()) * 0.5;
  RecomputeAxes({}, {}, {centre - half}, {centre + half}, false, true, true);
  if (m_SelectedView) {
    RefineVisibleWindow(m_SelectedView, x.minValue(), x.maxValue(), false);
    UpdateSampleDots(m_SelectedView, x.minValue(), x.maxValue());
  }
  m_Plot->replot();
  RefreshMarkersAndCursor(false);
}

// A hit may be off by a tenth of a major division: ticks at 0 and 50 allow 5. With fewer than two
// ticks both are zero, and the strict comparisons in HitTestView then match nothing.
void GraphView::Tolerances(int index, double& tolX, double& tolY) const {
  const QList<double> xTicks = m_Axes.ScaleDiv(QwtPlot::xBottom, index).ticks(QwtScaleDiv::MajorTick);
  const QList<double> yTicks = m_Axes.ScaleDiv(QwtPlot::yLeft, index).ticks(QwtScaleDiv::MajorTick);
  if (xTicks.size() < 2 || yTicks.size() < 2) {
    tolX = tolY = 0;
    return;
  }
  tolX = (xTicks[1] - xTicks[0]) / 10;
  tolY = (yTicks[1] - yTicks[0]) / 10;
}

// The cursors are asked before the curves, so a cursor lying on a curve can still be taken. Either
// hit stops the zoomer's rubber band, as the same press would otherwise begin a zoom. m_Dragging
// is set for views alone.
bool GraphView::TryPick(double x, double y, double tolX, double tolY) {
  if (m_Cursor->Enabled() && m_Cursor->HitTest(x, y, tolX, tolY)) {
    m_Zoomer->AbortRubberBand(false);
    return true;
  }
  if (!FindViewAt(x, y, tolX, tolY))
    return false;
  if (Independent())
    ShowViewInList(m_SelectedView);
  m_Plot->canvas()->setCursor(Qt::SizeAllCursor);
  m_Dragging = true;
  m_Zoomer->AbortRubberBand(false);
  return true;
}

// The position is in values of the bottom and left axes. With an axis for each view the divisions
// differ, so the search is repeated with each axis's tolerances until one hits.
void GraphView::ComponentSelector(const QPointF& pos) {
  double tolX = 0, tolY = 0;
  if (!Independent()) {
    Tolerances(0, tolX, tolY);
    TryPick(pos.x(), pos.y(), tolX, tolY);
    return;
  }
  for (int index = 1; index <= m_TraceCount; ++index) {
    Tolerances(index, tolX, tolY);
    if (TryPick(pos.x(), pos.y(), tolX, tolY))
      return;
  }
}

bool GraphView::FindViewAt(double x, double y, double tolX, double tolY) {
  if (!Independent()) {
    for (auto& entry : m_Traces)
      if (HitTestView(x, y, tolX, tolY, entry.first, entry.second.get()))
        return true;
    return false;
  }
  // The point arrives in values of axis 0 and goes through pixels to each view's own scale: 5 on
  // an axis of 0..10 is the middle of the canvas, which is 0 on a view's axis of -1..1.
  const double px = m_Axes.CanvasMap(QwtPlot::xBottom, 0).transform(x);
  const double py = m_Axes.CanvasMap(QwtPlot::yLeft, 0).transform(y);
  auto tryTrace = [&](CView* view, TraceRecord* trace) {
    const double tx = m_Axes.CanvasMap(QwtPlot::xBottom, trace->axisIndex).invTransform(px);
    const double ty = m_Axes.CanvasMap(QwtPlot::yLeft, trace->axisIndex).invTransform(py);
    return HitTestView(tx, ty, tolX, tolY, view, trace);
  };
  // The selected view is tried first, so where curves cross, a click keeps the selection.
  if (TraceRecord* selected = Trace(m_SelectedView))
    if (tryTrace(m_SelectedView, selected))
      return true;
  for (auto& entry : m_Traces)
    if (tryTrace(entry.first, entry.second.get()))
      return true;
  return false;
}

// Expects the point in the view's own axis values, and records what a drag may move: the position
// marker at the lower edge moves sideways, the label at the left edge up and down, the curve
// itself both ways. The markers are tested first, so they win where the curve runs through them.
bool GraphView::HitTestView(double x, double y, double tolX, double tolY, CView* view, TraceRecord* trace) {
  if (!view || !trace)
    return false;
  const int index = Independent() ? trace->axisIndex : 0;
  const double xLow = m_Axes.Interval(QwtPlot::xBottom, index).minValue();
  const double yLow = m_Axes.Interval(QwtPlot::yLeft, index).minValue();
  double v = 0;
  if (std::abs(y - yLow) < tolY && std::abs(trace->position.xValue() - x) < tolX) {
    m_HorizontalDrag = true;
    m_VerticalDrag = false;
  } else if (std::abs(x - xLow) < tolX && std::abs(trace->label.yValue() - y) < tolY) {
    m_HorizontalDrag = false;
    m_VerticalDrag = true;
  } else if (GetValueAt(view, x, v) && std::abs(v - y) < tolY) {
    m_HorizontalDrag = true;
    m_VerticalDrag = true;
  } else {
    return false;
  }
  // The hit also selects the view, which TryPick, PlotShifter and Layout then work with.
  if (Independent())
    m_SelectedView = view;
  return true;
}

void GraphView::PlotShifter(QPoint position) {
  if (m_LastDrag.y() == 0) {
    m_LastDrag = position;
    return;
  }
  if (!m_Dragging || !m_MousePressed)
    return;
  int yIndex = 0;
  if (Independent()) {
    TraceRecord* selected = Trace(m_SelectedView);
    if (!selected)
      return;
    yIndex = selected->axisIndex;
  }
  // Maps and ranges are read once, before either shift, so the sideways part of a move is not
  // measured on axes the vertical part has already changed. The bottom axis is that of index 0 in
  // both modes.
  const QwtScaleMap xMap = m_Axes.CanvasMap(QwtPlot::xBottom, 0);
  const QwtScaleMap yMap = m_Axes.CanvasMap(QwtPlot::yLeft, yIndex);
  const QwtInterval xRange = m_Axes.Interval(QwtPlot::xBottom, 0);
  const QwtInterval yRange = m_Axes.Interval(QwtPlot::yLeft, yIndex);
  // Distances in axis units without sign; the direction is taken from the pixels below.
  const double dy = std::abs(yMap.invTransform(position.y()) - yMap.invTransform(m_LastDrag.y()));
  const double dx = std::abs(xMap.invTransform(position.x()) - xMap.invTransform(m_LastDrag.x()));
  if (m_VerticalDrag) {
    // Pixels grow downwards. Dragging down raises the range, so the curve follows the pointer: a
    // drag worth 2 turns 0..10 into 2..12 and the value 5 drops from the middle to below it.
    const double d = position.y() > m_LastDrag.y() ? dy : position.y() < m_LastDrag.y() ? -dy : 0.0;
    m_Plot->canvas()->setCursor(Qt::SplitVCursor);
    RecomputeAxes({}, {}, {yRange.minValue() + d}, {yRange.maxValue() + d}, false, true, true);
  }
  if (m_HorizontalDrag) {
    // The other way round from the vertical case: dragging left raises the range, and the curve
    // moves left with the pointer.
    const double d = position.x() < m_LastDrag.x() ? dx : position.x() > m_LastDrag.x() ? -dx : 0.0;
    m_Plot->canvas()->setCursor(Qt::SplitHCursor);
    const double low = xRange.minValue() + d;
    const double high = xRange.maxValue() + d;
    RecomputeAxes({low}, {high}, {}, {}, true, false, true);
    RefineEnabled(low, high);
  }
  UpdateCursorReadout();
  RefreshMarkersAndCursor(false);
  // Each move is measured from the one before it, as the axes have already taken this shift.
  m_LastDrag = position;
}

// Brings a view to the front. With an axis for each view, its left axis replaces the one on
// screen; on shared axes the selection stays as it is and just the markers are raised.
void GraphView::OnChannelSelect(CView* view) {
  if (!view)
    return;
  TraceRecord* trace = Trace(view);
  if (Independent() && trace) {
    m_SelectedView = view;
    for (const auto& entry : m_AxisFrames)
      if (entry.second.axisIndex != trace->axisIndex)
        m_Axes.SetShown(QwtPlot::yLeft, entry.second.axisIndex, false);
    m_Axes.SetShown(QwtPlot::yLeft, trace->axisIndex, true);
    // The scale on screen is this view's: its numbers are read in its colour.
    SetAxisColor(QwtPlot::yLeft, ColourOf(view));
  }
  RefreshMarkersAndCursor(false);
  if (!trace)
    return;
  // A curve that is not on the plot belongs to a hidden view, and attaching its markers would show
  // them without it.
  if (trace->curve.plot() == m_Plot) {
    // Attached again to be drawn above the other items.
    const bool independent = Independent();
    for (ViewMarker* marker : {&trace->label, &trace->position, &trace->firstCursor, &trace->secondCursor}) {
      marker->detach();
      marker->attach(m_Plot);
      marker->setAxes(QwtPlot::xBottom, QwtPlot::yLeft);
      // The markers share the horizontal scale of index 0 in both modes, while their height
      // follows the view's own left axis.
      marker->SetScaleIndexes(0, independent ? trace->axisIndex : 0);
    }
    if (independent)
      m_Cursor->UpdateReadouts();
    m_Plot->replot();
  }
  m_Cursor->SetShowValues(m_Cursor->ShowValues());
}

