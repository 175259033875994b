// The traces of a graph plot: binding views to results, filling their
// curves and dots, attaching, hiding, removing and renumbering them.
#include "GraphView.h"


#include "CGraph.h"
#include "CView.h"
#include "CurveSamples.h"
#include "GraphValues.h"
#include "GraphViewCursor.h"
#include "GraphViewZoomer.h"
#include "data/CResult.h"
#include "data/IResultContainer.h"
#include "data/CDblResult.h"
#include "math/CFFT.h"
#include "math/CMath.h"
#include "math/CMeasure.h"

#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>

namespace {

// Two columns to each device pixel of the widest the canvas can become on its
// screen, so that a resize needs no new decimation. The columns do not line
// up with the pixels; two to a pixel keep the drawn line closer to that of
// every sample than every step-th sample does, at a few thousand points.
int CurveColumns(const QwtPlot* plot) {
  // The result counts device pixels, not logical ones. A canvas 800 wide on a screen 1920 wide at
  // a pixel ratio of 1.5 gives 2 * 1920 * 1.5 = 5760 columns. The lower bound of 1 keeps the count
  // positive while the canvas still has no width.
  const QWidget* canvas = plot->canvas();
  int width = canvas->width();
  if (const QScreen* screen = canvas->screen())
    width = std::max(width, screen->geometry().width());
  return std::max(1, int(std::ceil(2 * width * canvas->devicePixelRatioF())));
}

// A null bag is allowed, since the cast of a null pointer gives null and the answer is then false.
// The operator text must match "FFT" exactly, case included.
bool IsFft(ISBag* bag) {
  auto* node = dynamic_cast<CMath*>(bag);
  return node != nullptr && node->m_Operator.ValueStr(false) == QLatin1String("FFT");
}

void SetLabelBackground(QwtPlotMarker& marker, const QColor& colour) {
  // label() hands out a copy of the text, so the brush takes effect only once the text is set on
  // the marker again. Wording and text colour survive the round trip.
  QwtText text = marker.label();
  text.setBackgroundBrush(QBrush(colour));
  marker.setLabel(text);
}

// The label names the view at its level, the position marks the bottom
// edge, and the two cursor markers point down and up at the crossings.
void StyleViewMarkers(TraceRecord& trace, const QColor& colour) {
  const QBrush brush(colour);
  const QPen pen(colour);
  trace.label.setLinePen(colour, 0, Qt::SolidLine);
  // setSymbol takes ownership and deletes the symbol the marker had, so a repeated call, as from
  // ApplyViewColor, leaks nothing. No symbol object may be shared between two markers.
  trace.label.setSymbol(new QwtSymbol(QwtSymbol::HLine, brush, pen, QSize(5, 5)));
  trace.position.setSymbol(new QwtSymbol(QwtSymbol::UTriangle, brush, pen, QSize(5, 5)));
  trace.firstCursor.setSymbol(new QwtSymbol(QwtSymbol::DTriangle, brush, pen, QSize(12, 12)));
  trace.secondCursor.setSymbol(new QwtSymbol(QwtSymbol::UTriangle, brush, pen, QSize(12, 12)));
  SetLabelBackground(trace.label, colour);
  SetLabelBackground(trace.firstCursor, colour);
  SetLabelBackground(trace.secondCursor, colour);
}

} // namespace

CResult* GraphView::FindResult(const QString& path) {
  ISBag* root = RootBag();
  ISBag* bag = root && !path.isEmpty() ? root->GetObject(path) : nullptr;
  if (!bag)
    return nullptr;
  // A container answers with its first result, or null while it has none. Any other object counts
  // only if its path contains "Result" and it really is a CResult.
  if (auto* container = dynamic_cast<IResultContainer*>(bag))
    return container->NumResult() > 0 ? container->Result(0) : nullptr;
  if (path.contains(QLatin1String("Result")))
    return dynamic_cast<CResult*>(bag);
  return nullptr;
}

bool GraphView::GetSourceKind(QString path) {
  ISBag* root = RootBag();
  if (!root || path.isEmpty())
    return false;
  // True means a spectrum. The text of the path is tested first and the object behind it second,
  // so a path that names nothing yet reads as false, the same answer as for a time record; callers
  // that must tell the two apart look the object up as well.
  if (path.contains(QLatin1String("Math.F")) && IsFft(root->GetObject(path)))
    return true;
  if (path.contains(QLatin1String("Memory"))) {
    // A memory takes the kind of what it was filled from: its "File path" is followed one step,
    // and only a path with "Math.F" that leads to an FFT makes it a spectrum.
    const QString file = TextOf(root->GetObject(path), QStringLiteral("File path"));
    if (file.contains(QLatin1String("Math.F")) && IsFft(root->GetObject(file)))
      return true;
  }
  return false;
}

namespace {

bool SameUnit(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

bool GraphView::MixesUnits(const QString& path) {
  // A view a setup names before its source is of the kind beside it: it
  // mixes nothing (a spectrum window's second view would be refused).
  ISBag* root = RootBag();
  if (root == nullptr || path.isEmpty() || root->GetObject(path) == nullptr)
    return false;
  // The kinds clash only while the plot holds one of them alone. Two time traces and no spectrum
  // refuse a spectrum; with one of each already there, neither half of the condition holds and
  // only the units below decide.
  const bool spectrum = GetSourceKind(path);
  if ((m_TimeCount > 0 && m_SpectrumCount == 0 && spectrum) || (m_SpectrumCount > 0 && m_TimeCount == 0 && !spectrum))
    return true;
  // Traces of one kind share their axes: a level in another unit would be
  // read on theirs.
  CResult* result = FindResult(path);
  if (result == nullptr)
    return false;
  const QString hor = result->m_HorizontalUnit.Value();
  const QString ver = result->m_VerticalUnit.Value();
  // Skipped are traces of the other kind, traces of this same source, and traces whose units are
  // still unknown. What is left must agree in both units, case ignored, or the path is refused.
  return std::any_of(m_Traces.begin(), m_Traces.end(), [&](const auto& entry) {
    const TraceRecord& trace = *entry.second;
    return trace.spectrum == spectrum && entry.first->m_SourcePath.Value() != path && !trace.verticalUnit.isEmpty() &&
           (!SameUnit(trace.horizontalUnit, hor) || !SameUnit(trace.verticalUnit, ver));
  });
}

bool GraphView::UnitsChanged(CView* view) {
  TraceRecord* trace = Trace(view);
  CResult* result = trace != nullptr ? FindResult(view->m_SourcePath.Value()) : nullptr;
  if (result == nullptr)
    return false;
  const QString hor = result->m_HorizontalUnit.Value();
  const QString ver = result->m_VerticalUnit.Value();
  // Placed before its result was there: the first units it shows are its own.
  if (trace->verticalUnit.isEmpty()) {
    // The question has a side effect here: the units are adopted and the answer is "unchanged".
    // Only a later call, with other units in the result, can return true.
    trace->horizontalUnit = hor;
    trace->verticalUnit = ver;
    return false;
  }
  return !SameUnit(trace->horizontalUnit, hor) || !SameUnit(trace->verticalUnit, ver);
}

void GraphView::KindUnits(bool spectrum, QString& horizontal, QString& vertical) const {
  // These defaults stand only if no trace of the kind knows its units. Otherwise the first such
  // trace in m_Traces decides for both axes, its recorded units going before those of its result.
  horizontal = spectrum ? QStringLiteral("MHz") : QStringLiteral("s");
  vertical = spectrum ? QStringLiteral("dBFS") : QStringLiteral("V");
  // A trace placed before its result (read from a setup) reads in its
  // result's units until it is placed with them.
  for (const auto& entry : m_Traces) {
    const TraceRecord& trace = *entry.second;
    if (trace.spectrum != spectrum)
      continue;
    if (!trace.verticalUnit.isEmpty()) {
      horizontal = trace.horizontalUnit;
      vertical = trace.verticalUnit;
      return;
    }
    if (trace.result != nullptr && !trace.result->m_VerticalUnit.Value().isEmpty()) {
      horizontal = trace.result->m_HorizontalUnit.Value();
      vertical = trace.result->m_VerticalUnit.Value();
      return;
    }
  }
}

bool GraphView::KindChanged(CView* view) {
  // Reports a change only for a maths node whose kind was known before. A path that leads to
  // nothing, or to another sort of object, gives false, and so does a trace that still waits for
  // its source.
  TraceRecord* trace = Trace(view);
  ISBag* root = RootBag();
  const QString path = view != nullptr ? view->m_SourcePath.Value() : QString();
  return trace != nullptr && trace->kindKnown && root != nullptr && !path.isEmpty() &&
         dynamic_cast<CMath*>(root->GetObject(path)) && GetSourceKind(path) != trace->spectrum;
}

bool GraphView::RefuseMixedUnits(QString path) {
  // The test runs once, before the message, and its answer is kept. The message box is modal, so
  // the caller goes on only after the user has closed it.
  const bool refuse = MixesUnits(path);
  if (refuse)
    QMessageBox::information(nullptr, QStringLiteral("Ondrel"),
                             QStringLiteral("Mix units are not supported in the same graph.\nUse different graph for "
                                            "plotting."),
                             QMessageBox::Ok);
  return refuse;
}

QString GraphView::ViewLabel(CView* view) {
  // Worked through for "Digitizer1.Result" with record 3: the name is cut to "1.Result", the dots
  // go and leave "1Result", the prefix makes " D1Result", then "Result" goes and the suffix gives
  // " D1 [3]". Record indexes below 2 add no suffix.
  QString label = view->m_ShortPath.Value();
  if (!label.isEmpty()) {
    if (label.contains(QLatin1String("Digitizer"))) {
      label.remove(QStringLiteral("Digitizer"));
      label = label.trimmed();
      label.remove(QLatin1Char('.'));
      label.prepend(QStringLiteral(" D"));
    } else {
      label = QLatin1Char(' ') + label.trimmed();
    }
    label.remove(QStringLiteral("Result"));
  }
  const int record = view->m_RecordIndex.Value();
  if (record >= 2)
    label += QStringLiteral(" [%1]").arg(record);
  return label;
}

void GraphView::SetupViewMarkers(CView* view, TraceRecord* trace) {
  const QColor colour = ColourOf(view);
  QwtText text(ViewLabel(view));
  text.setColor(Qt::black);
  // The text has to be set before StyleViewMarkers runs, because the background brush is put on
  // the text the marker holds at that moment. A label set afterwards would lose its coloured
  // background.
  trace->label.setLabel(text);
  trace->label.setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
  trace->position.setValue(0, m_TimeFrame.yLow);
  StyleViewMarkers(*trace, colour);
}

void GraphView::OnAddView(ISBag* pBag) {
  auto* view = dynamic_cast<CView*>(pBag);
  if (!view)
    return;
  // A view that joins a zoomed window changes no other view's frame: what
  // they show stays, over bases that take the new view in too.
  const ShownZoom joined = m_FrameHeld && !m_Traces.empty() && !SetupLoading() ? TakeShownZoom() : ShownZoom();
  // The zoom passes through new bases on its way back: the cursors stay on
  // the data they were set on.
  const GraphViewCursor::ValuesKept cursorsKept(*m_Cursor, joined.zoomed);
  const bool spectrum = GetSourceKind(view->m_SourcePath.Value());
  // Both counters go up before the record is numbered, and OnRemoveTrace lowers both again. With
  // RenumberAxes closing the gap, the axis indexes stay free of holes: after 2 is removed from 1,
  // 2, 3, the next view gets 3 again.
  ++m_AxisCounter;
  ++m_TraceCount;
  auto record = std::make_unique<TraceRecord>(&m_Axes);
  record->spectrum = spectrum;
  ISBag* root = RootBag();
  // False while the path is empty or names no object yet. KindChanged stays silent for such a
  // trace, so its first real source may settle the kind in BindViewResult.
  record->kindKnown = root != nullptr && !view->m_SourcePath.Value().isEmpty() &&
                      root->GetObject(view->m_SourcePath.Value()) != nullptr;
  // A view read from a setup before its source is of the kind beside it
  // (a setup keeps one kind to a window): taken for a record, it would lay
  // out a spectrum window's axes for both kinds and in seconds.
  if (!record->kindKnown && !m_Traces.empty())
    record->spectrum = m_Traces.begin()->second->spectrum;
  record->axisIndex = m_AxisCounter + 1;
  // The plain pointer is taken before the record is moved into m_Traces. It stays valid, since the
  // move hands over ownership and not the object.
  TraceRecord* trace = record.get();
  // A view that is added again still has an earlier record on the plot. It is taken off here,
  // because the assignment that follows destroys it.
  if (TraceRecord* old = Trace(view))
    AttachTrace(old, false);
  m_Traces[view] = std::move(record);
  trace->result = FindResult(view->m_SourcePath.Value());
  view->FollowResult(trace->result);
  // Units left empty mark a trace placed before its result. MixesUnits passes over such a trace,
  // KindUnits falls back to its result, and UnitsChanged fills the units in later.
  if (trace->result) {
    trace->horizontalUnit = trace->result->m_HorizontalUnit.Value();
    trace->verticalUnit = trace->result->m_VerticalUnit.Value();
  }
  if (Independent()) {
    // Index 0 is the scale that AttachTrace uses for shared axes and the views have the indexes
    // after it, hence one more than there are traces: three views need four.
    m_Axes.SetAxesCount(QwtPlot::yLeft, m_TraceCount + 1);
    m_Axes.SetAxesCount(QwtPlot::xBottom, m_TraceCount + 1);
    m_SelectedView = view;
  }
  QVector<QPointF> points;
  if (trace->result)
    CurveSamples::FillSamples(trace->result, points, view->m_RecordIndex.Value(), CurveColumns(m_Plot));
  UpdateAxes();
  if (Independent())
    m_Zoomer->Rebuild(m_TraceCount, false);

  ApplyResultUnits(trace);
  const QColor colour = ColourOf(view);
  trace->curve.setTitle(QString());
  trace->curve.setPen(colour, 1, Qt::SolidLine);
  trace->curve.setStyle(QwtPlotCurve::Lines);
  trace->curve.setRenderHint(QwtPlotItem::RenderAntialiased, true);
  trace->curve.setSamples(points);
  trace->dots.setTitle(QString());
  trace->dots.setStyle(QwtPlotCurve::Dots);
  SetupViewMarkers(view, trace);

  // Attached only after samples, pens and labels are in place, because AttachTrace replots by
  // itself.
  AttachTrace(trace, true);
  ShowViewInList(m_SelectedView);
  auto* graph = dynamic_cast<CGraph*>(m_Window);
  m_Cursor->SetCursorsEnabled(graph && graph->m_CursorEnable.Value());
  m_Cursor->UpdateReadouts();
  if (joined.zoomed) {
    std::vector<QRectF> rects = joined.rects;
    // With an axis for each view, the one that joined shows its whole frame.
    const std::vector<QRectF> now = m_Zoomer->ShownRects();
    // Axis indexes of views start at 1 and the list of rectangles at 0. With two rectangles
    // before, three now and axis index 3, the slot is 2 and the new frame is appended. If the list
    // did not grow by exactly one, nothing is inserted and the old rectangles are used as they
    // are.
    const size_t slot = size_t(std::max(0, trace->axisIndex - 1));
    if (Independent() && now.size() == rects.size() + 1 && slot < now.size())
      rects.insert(rects.begin() + long(slot), now[slot]);
    ShowZoomOverNewBases(rects, joined);
    if (m_FrameHeld)
      m_JoinedViews.push_back(view);
  }
  m_Zoomer->ReapplyZoom(spectrum ? 1 : 0);
  RefreshMarkersAndCursor(false);
  m_Plot->replot();
}

void GraphView::BindViewResult(CView* view) {
  TraceRecord* trace = Trace(view);
  if (!trace)
    return;
  const QString path = view->m_SourcePath.Value();
  if (path.contains(QLatin1String("Math.F"))) {
    ISBag* root = RootBag();
    ISBag* node = root ? root->GetObject(path) : nullptr;
    // A node that is not there leaves the trace with the result and the kind it had.
    if (!node)
      return;
    // Bound here, a spectrum would be drawn on a record's axes or the
    // other way round.
    if (KindChanged(view))
      return;
    if (!IsFft(node)) {
      trace->spectrum = false;
      PutOnAxes(trace, QwtPlot::xBottom, QwtPlot::yLeft, Independent());
      for (auto& marker : trace->fftMarkers)
        marker->detach();
    } else {
      trace->spectrum = true;
    }
    trace->kindKnown = true;
  }
  // Sources other than maths nodes come straight here and keep the kind set when the view was
  // added. The trace and the view must be given the same result, also when it is null.
  trace->result = FindResult(path);
  view->FollowResult(trace->result);
}

void GraphView::UpdateViewCurve(CView* view, bool rebind, bool updateAxes) {
  TraceRecord* trace = Trace(view);
  if (!view || !view->m_Enable.Value() || !trace)
    return;
  const bool loaded = GetSetupLoadedStatus();
  // Only a view's first result after joining shows the zoom it had before.
  const bool member = std::find(m_JoinedViews.begin(), m_JoinedViews.end(), view) != m_JoinedViews.end();
  // The zoom is read before the rebind and the new axes, either of which may change the bases it
  // is measured against. For a view that is not in m_JoinedViews it stays empty.
  const ShownZoom before = member ? TakeShownZoom() : ShownZoom();
  if (rebind)
    BindViewResult(view);
  if (updateAxes)
    UpdateAxes();
  const auto joined = std::find(m_JoinedViews.begin(), m_JoinedViews.end(), view);
  // The view leaves the list only with a result in hand and the setup loaded. Until then it stays
  // a member, and a later update still finds the zoom to keep.
  const bool firstSinceJoin = joined != m_JoinedViews.end() && trace->result && loaded;
  if (firstSinceJoin)
    m_JoinedViews.erase(joined);
  const bool changed = trace->result && trace->result->IsChanged() && loaded;
  const GraphViewCursor::ValuesKept cursorsKept(*m_Cursor, changed && firstSinceJoin && before.zoomed);
  if (changed) {
    if (firstSinceJoin && before.zoomed) {
      UpdateAxes();
      ShowZoomOverNewBases(before.rects, before);
    } else {
      // The order matters: the frame is reset and the saved zoom shown first, so that
      // BringHeldInside judges the held cursors against the new frame. ResetCursors comes last and
      // leaves alone those still held.
      ResetZoom(false);
      ShowSavedZoom(view);
      m_Cursor->BringHeldInside();
      m_Cursor->ResetCursors();
    }
  }
  QVector<QPointF> points;
  CurveSamples::FillSamples(trace->result, points, view->m_RecordIndex.Value(), CurveColumns(m_Plot));
  trace->curve.setSamples(points);
  AttachTrace(trace, true);
  ApplyResultUnits(trace);
  m_Plot->replot();
  // While a setup loads, the dots are made for the range the x axis shows now; after that the
  // zoomer's reapplied zoom takes over.
  if (!loaded) {
    const QwtInterval x = m_Plot->axisInterval(QwtPlot::xBottom);
    UpdateSampleDots(view, x.minValue(), x.maxValue());
  } else {
    m_Zoomer->ReapplyZoom(trace->spectrum ? 1 : 0);
  }
  // What the data places follows every result, also one that keeps the
  // frame (and the zoom with it), and comes back with a view switched on.
  UpdateMeasureMarkers(view);
  UpdateFftMarkers(view);
  m_Cursor->UpdateReadouts();
  m_Cursor->UpdateEdgeMarkers();
}

void GraphView::OnUpdateView(CView* pView) { UpdateViewCurve(pView, false, false); }

bool GraphView::RefineVisibleWindow(CView* view, double xFrom, double xTo, bool whole) {
  TraceRecord* trace = Trace(view);
  if (!trace || !trace->result)
    return false;
  QVector<QPointF> points;
  // On false the curve keeps its present samples and nothing is redrawn.
  if (!CurveSamples::RefineVisibleWindow(trace->result, view->m_RecordIndex.Value(), xFrom, xTo, whole, points,
                                         CurveColumns(m_Plot)))
    return false;
  trace->curve.setSamples(points);
  m_Plot->replot();
  return true;
}

void GraphView::UpdateSampleDots(CView* view, double xFrom, double xTo) {
  TraceRecord* trace = Trace(view);
  if (!trace || trace->curve.dataSize() == 0)
    return;
  QVector<QPointF> dots;
  // With no dots to show for this range, the old ones are emptied as well as detached, so that a
  // later attach cannot bring them back.
  if (!CurveSamples::SampleDots(trace->result, view->m_RecordIndex.Value(), *trace->curve.data(), xFrom, xTo, dots)) {
    trace->dots.setSamples(QVector<QPointF>());
    trace->dots.detach();
    return;
  }
  trace->dots.setPen(ColourOf(view), 3, Qt::SolidLine);
  trace->dots.setStyle(QwtPlotCurve::Dots);
  trace->dots.setSamples(dots);
  trace->dots.attach(m_Plot);
}

bool GraphView::GetValueAt(CView* view, double x, double& y) {
  TraceRecord* trace = Trace(view);
  if (!trace || !trace->result || trace->curve.dataSize() == 0)
    return false;
  return CurveSamples::ValueAt(trace->result, view->m_RecordIndex.Value(), *trace->curve.data(), x, y);
}

void GraphView::AttachTrace(TraceRecord* trace, bool attach) {
  if (!trace)
    return;
  // The dots are missing from the attaching half on purpose of order: UpdateSampleDots attaches
  // them once it has some to show. Detaching takes them off together with the curve.
  ViewMarker* markers[] = {&trace->firstCursor, &trace->secondCursor, &trace->position, &trace->label};
  if (attach) {
    trace->curve.attach(m_Plot);
    const bool independent = Independent();
    for (ViewMarker* m : markers) {
      m->setAxes(QwtPlot::xBottom, QwtPlot::yLeft);
      m->SetScaleIndexes(0, independent ? trace->axisIndex : 0);
      m->attach(m_Plot);
    }
  } else {
    trace->curve.detach();
    trace->dots.detach();
    for (ViewMarker* m : markers)
      m->detach();
  }
  m_Plot->replot();
}

void GraphView::HideTrace(CView* view) {
  TraceRecord* trace = Trace(view);
  if (trace) {
    // The record and its marker objects stay in place, only off the plot, so UpdateViewCurve can
    // bring the view back when it is switched on again.
    for (auto& marker : trace->fftMarkers)
      marker->detach();
    RemoveMeasureMarkers(view, false);
    AttachTrace(trace, false);
  }
  UpdateAxes();
  StoreFrameToGraph();
  m_Plot->replot();
}

void GraphView::OnRemoveTrace(ISBag* pBag) {
  auto* view = dynamic_cast<CView*>(pBag);
  if (!view)
    return;
  // The lists that hold the view's pointer are cleared before the trace is looked up, so that a
  // view without a trace leaves no pointer behind either.
  m_AxisFrames.erase(view);
  m_SavedZoomViews.erase(std::remove(m_SavedZoomViews.begin(), m_SavedZoomViews.end(), view), m_SavedZoomViews.end());
  m_JoinedViews.erase(std::remove(m_JoinedViews.begin(), m_JoinedViews.end(), view), m_JoinedViews.end());
  TraceRecord* trace = Trace(view);
  if (!trace) {
    UpdateAxes();
    return;
  }
  // A view leaving changes no other's frame: what they zoomed stays.
  m_ZoomBeforeRemoval = TakeShownZoom();
  AttachTrace(trace, false);
  RemoveMeasureMarkers(view, true);
  // Index and selection are read now, because the erase below destroys the record they come from.
  const int index = trace->axisIndex;
  const bool wasSelected = m_SelectedView == view;
  m_Traces.erase(view);
  if (wasSelected)
    m_SelectedView = nullptr;
  RenumberAxes(index, wasSelected);
  --m_AxisCounter;
  m_TraceCount = std::max(0, m_TraceCount - 1);
  if (Independent()) {
    m_Axes.SetAxesCount(QwtPlot::yLeft, m_TraceCount + 1);
    m_Axes.SetAxesCount(QwtPlot::xBottom, m_TraceCount + 1);
  }
  if (m_Traces.empty()) {
    ResetZoom(false);
    m_Cursor->SetCursorsEnabled(false);
  }
  UpdateAxes();
  if (Independent())
    m_Zoomer->Rebuild(m_TraceCount, false);
}

void GraphView::RenumberAxes(int removedIndex, bool wasSelected) {
  for (auto& entry : m_AxisFrames)
    if (entry.second.axisIndex >= removedIndex)
      --entry.second.axisIndex;
  // Indexes above the gap move down by one. With 1, 2, 3 and the first removed, the others become
  // 1 and 2; if the removed view was selected, the selection goes to the new number 1, or to none
  // when no trace is left.
  for (auto& entry : m_Traces)
    if (entry.second->axisIndex >= removedIndex)
      --entry.second->axisIndex;
  if (!wasSelected)
    return;
  m_SelectedView = nullptr;
  for (auto& entry : m_Traces)
    if (entry.second->axisIndex == 1) {
      m_SelectedView = entry.first;
      ShowViewInList(entry.first);
      break;
    }
}

void GraphView::OnTraceRemoved() {
  // Second half of a removal: OnRemoveTrace has stored the zoom in m_ZoomBeforeRemoval, and it is
  // shown again here once the axes fit the remaining views. It is then emptied, so that it serves
  // one removal only.
  StoreFrameToGraph();
  UpdateAxes();
  if (!m_Traces.empty())
    ShowZoomAgain(m_ZoomBeforeRemoval);
  m_ZoomBeforeRemoval = ShownZoom();
  RefreshMarkersAndCursor(false);
  m_Plot->replot();
}

void GraphView::ApplyViewColor(CView* view) {
  if (!view)
    return;
  ShowViewInList(view);
  TraceRecord* trace = Trace(view);
  if (!trace)
    return;
  const QColor colour = ColourOf(view);
  trace->curve.setPen(colour, 1, Qt::SolidLine);
  trace->dots.setPen(colour, 1, Qt::SolidLine);
  StyleViewMarkers(*trace, colour);
  if (Independent() && view == m_SelectedView)
    SetAxisColor(QwtPlot::yLeft, colour);
  m_Plot->replot();
}

void GraphView::RefreshMarkersAndCursor(bool reset) {
  for (auto& entry : m_Traces) {
    UpdateMeasureMarkers(entry.first);
    UpdateFftMarkers(entry.first);
  }
  if (reset) {
    m_Cursor->ResetCursors();
  } else {
    m_Cursor->SetShowValues(m_Cursor->ShowValues());
    m_Cursor->UpdateReadouts();
  }
  m_Cursor->UpdateEdgeMarkers();
}

namespace {

// The FFT node is the child named "FFT" of the view's source. No root, no such child or a child of
// another type all give null.
CFFT* FftOf(ISBag* root, CView* view) {
  return root ? dynamic_cast<CFFT*>(root->GetObject(view->m_SourcePath.Value() + QStringLiteral(".FFT"))) : nullptr;
}

} // namespace

void GraphView::UpdateFftMarkers(CView* view) {
  // Spectra go on the right axis while time traces share the plot.
  const QwtScaleDiv& range = m_Plot->axisScaleDiv(m_TimeCount >= 1 ? QwtPlot::yRight : QwtPlot::yLeft);
  const double low = range.lowerBound();
  const double high = range.upperBound();
  TraceRecord* trace = Trace(view);
  if (!trace || !trace->spectrum)
    return;
  const bool viewEnabled = view->m_Enable.Value();
  CFFT* fft = FftOf(RootBag(), view);
  if (!fft) {
    m_Plot->replot();
    return;
  }
  auto* result = dynamic_cast<CDblResult*>(fft->GetResult());
  if (!fft->Parent() || !result)
    return;
  const std::vector<ResultMarker>& entries = result->Markers();
  // Markers are reused only if their number matches. Three markers and five entries mean that all
  // three go and five are made; the next update with five entries just moves them.
  if (trace->fftMarkers.size() != entries.size()) {
    for (auto& marker : trace->fftMarkers)
      marker->detach();
    trace->fftMarkers.clear();
  }
  const bool markerEnable = fft->m_EnableMarker.Value();
  if (entries.empty()) {
    m_Plot->replot();
    return;
  }
  // Decided once before the loop, since the first push_back would make the list look reusable for
  // the entries still to be created.
  const bool reuse = !trace->fftMarkers.empty();
  for (size_t i = 0; i < entries.size(); ++i) {
    const ResultMarker& entry = entries[i];
    if (!reuse) {
      trace->fftMarkers.push_back(std::make_unique<QwtPlotMarker>());
      trace->fftMarkers.back()->setZ(kDataMarkerZ);
    }
    QwtPlotMarker& marker = *trace->fftMarkers[i];
    // Three pixels in axis units.
    const double offset = (high - low) * 3 / std::max(1, m_Plot->height());
    QwtText label(QLatin1Char(' ') + entry.m_Label + QLatin1Char(' '));
    label.setColor(Qt::black);
    label.setBackgroundBrush(QBrush(Qt::white));
    marker.setLabel(label);
    // The colour is always opaque, as QColor ignores the alpha byte of a QRgb.
    const QColor colour{QRgb(entry.m_Colour)};
    marker.setLinePen(colour, 0, Qt::SolidLine);
    marker.setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    marker.setSymbol(new QwtSymbol(QwtSymbol::DTriangle, QBrush(colour), QPen(colour), QSize(7, 7)));
    // The symbol sits a little above its point. A range from -120 to 0 on a plot 600 pixels high
    // gives an offset of 120 * 3 / 600 = 0.6, so a peak at -20 is marked at -19.4.
    marker.setValue(entry.m_X, entry.m_Y + offset);
    marker.setAxes(QwtPlot::xBottom, QwtPlot::yLeft);
    // Attached even when it is to be hidden, so that SetMarkerEnable and SetFftMarkers need only
    // change its visibility.
    marker.attach(m_Plot);
    marker.setVisible(markerEnable && m_MarkerSwitch && viewEnabled);
  }
  m_Plot->replot();
}

void GraphView::RemoveFftMarkers(CView* view, bool remove) {
  if (TraceRecord* trace = Trace(view)) {
    for (auto& marker : trace->fftMarkers)
      marker->detach();
    // Clearing destroys the markers, and the next UpdateFftMarkers builds them anew. Without it
    // they are only off the plot and are attached again.
    if (remove)
      trace->fftMarkers.clear();
  }
  m_Plot->replot();
}

void GraphView::SetFftMarkers(ISBag* fft, bool show) {
  if (!m_MarkerSwitch || !fft || !fft->Parent())
    return;
  // The reverse of FftOf: the parent's path is compared with each view's source, so several views
  // of one spectrum switch together.
  const QString node = fft->Parent()->Path();
  for (auto& entry : m_Traces)
    if (entry.second->spectrum && entry.first->m_SourcePath.Value() == node)
      for (auto& marker : entry.second->fftMarkers)
        marker->setVisible(show && entry.first->m_Enable.Value());
  m_Plot->replot();
}

void GraphView::SetMarkerEnable(bool on) {
  // Stored first, as UpdateFftMarkers and SetFftMarkers read it: markers updated later follow the
  // switch too. While it is off, SetFftMarkers changes nothing.
  m_MarkerSwitch = on;
  DropGoneMeasureMarkers();
  for (auto& entry : m_MeasureMarkers)
    if (auto* node = qobject_cast<CMeasure*>(entry.second.node.data()); node && entry.second.marker)
      entry.second.marker->setVisible(on && node->m_EnableMarker.Value() &&
                                      ShowsSource(node->m_Source.ValueStr(false)));
  for (auto& entry : m_Traces) {
    if (!entry.second->spectrum)
      continue;
    // Switching on does not override the other settings: a marker appears only if its FFT node and
    // its view are enabled as well.
    if (CFFT* fft = FftOf(RootBag(), entry.first))
      for (auto& marker : entry.second->fftMarkers)
        marker->setVisible(on && fft->m_EnableMarker.Value() && entry.first->m_Enable.Value());
  }
  m_Plot->replot();
}
