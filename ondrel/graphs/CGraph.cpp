/*
 * Runs one graph window: a bag of views shown in a list pane and a plot pane side by side.
 * OnAddView turns a source path into views and announces each by signal, first to the list and
 * then to the plot; RemoveView takes one away again. OnPropertyNotify passes changed frames,
 * cursors, zoom actions and axis modes on to the plot. OnUpdateGraph, OnSetupLoaded and
 * PlaceChangedKind keep the views in step with their sources. The panes must exist before the
 * signals are connected, and the views must be removed while both panes still live.
 */
#include "CGraph.h"

#include "../shell/CMDIMgr.h"
#include "../shell/ShellConstants.h"
#include "../shell/UserFolder.h"
#include "CGraphList.h"
#include "GraphColours.h"
#include "GraphView.h"
#include "GraphViewCursor.h"
#include "GraphViewZoomer.h"
#include "acquisition/CChannel.h"
#include "data/CResult.h"
#include "data/FileNames.h"
#include "data/IResultContainer.h"
#include "math/CFFT.h"
#include "math/CMeasure.h"
#include "shell/CPaneSplitter.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QImageWriter>
#include <QMdiSubWindow>
#include <QPainter>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cfloat>

namespace {

// OnPropertyNotify ignores a reason with kFlagChange and runs an action just when kFired is set;
// kMeasure is the result type that OnAddView does not show.
enum { kFlagChange = 0x80, kFired = 0x400, kMeasure = 2 };

// Gives null for a null bag, so lookups can be chained without a check before each.
ISProperty* Prop(ISBag* bag, const char* name) { return bag ? bag->GetProperty(QLatin1String(name)) : nullptr; }

// A bag that says it is off: an "Active" or "Enable" that is false.
bool SaysOff(ISBag* bag, const char* name) {
  // A bag without the property is not off: only a property that is there and false counts.
  ISProperty* p = Prop(bag, name);
  return p && !p->ValueBool();
}

} // namespace

// The properties are set up first, then the panes, then the connections, because the later steps
// use what the earlier ones made.
CGraph::CGraph(const QRect& geometry, const QString& name) : SBag(name) {
  SetFlag(BagFlag::kView, true);
  // Frames and cursors take the whole range of a double, since sources differ widely in unit and
  // size.
  const double big = DBL_MAX;
  const QString s = QStringLiteral("s");
  const QString v = QStringLiteral("V");
  m_Geometry.Initialize(*this, 20, 20, 1280, 720, 200, 100, 0x1);
  InitializeProperty(m_CursorEnable, QStringLiteral("Cursor enable"), false, {}, 0x1);
  InitializeProperty(m_CursorValue, QStringLiteral("Cursor value"), true, {}, 0x1);
  InitializeProperty(m_MarkerEnable, QStringLiteral("Marker enable"), true, {}, 0x1);
  InitializeProperty(m_FrameHorStop, QStringLiteral("Frame hor stop"), 1e-7, -big, big, -1, s, 0x41);
  InitializeProperty(m_FrameHorStart, QStringLiteral("Frame hor start"), 0.0, -big, big, -1, s, 0x41);
  InitializeProperty(m_FrameVerStop, QStringLiteral("Frame ver stop"), 2.5, -big, big, -1, v, 0x41);
  InitializeProperty(m_FrameVerStart, QStringLiteral("Frame ver start"), -2.5, -big, big, -1, v, 0x41);
  InitializeProperty(m_CursorHorStop, QStringLiteral("Cursor hor stop"), 7.5e-7, -big, big, -1, s, 0x41);
  InitializeProperty(m_CursorHorStart, QStringLiteral("Cursor hor start"), 2.5e-7, -big, big, -1, s, 0x41);
  InitializeProperty(m_CursorVerStop, QStringLiteral("Cursor ver stop"), 1.25, -big, big, -1, v, 0x41);
  InitializeProperty(m_CursorVerStart, QStringLiteral("Cursor ver start"), -1.25, -big, big, -1, v, 0x41);
  InitializeProperty(m_InvertImage, QStringLiteral("Invert image"), false, {}, 0x1);
  InitializeProperty(m_VerticalAxis, QStringLiteral("Vertical Axis"), 1, g_AxisModeNames, 0x1);
  InitializeProperty(m_ResetCursor, QStringLiteral("Reset cursor"), 0x100);
  InitializeProperty(m_HorizontalZoomIn, QStringLiteral("Horizontal zoom in"), 0x100);
  InitializeProperty(m_HorizontalZoomOut, QStringLiteral("Horizontal zoom out"), 0x100);
  InitializeProperty(m_ResetZoom, QStringLiteral("Reset zoom"), 0x100);
  InitializeProperty(m_VerticalZoomIn, QStringLiteral("Vertical zoom in"), 0x100);
  InitializeProperty(m_VerticalZoomOut, QStringLiteral("Vertical zoom out"), 0x100);
  InitializeProperty(m_SaveGraph, QStringLiteral("Save graph"), 0x100);

  // The list gets 250 pixels and the plot the rest, so a window 1280 wide starts with a plot of
  // 1030.
  m_List = new CGraphList(this, QRect(0, 0, 250, geometry.height()));
  InsertObject(m_List, -1);
  m_Plot = new GraphView(QRect(0, 0, geometry.width() - 250, geometry.height()), this);
  m_Splitter = new CPaneSplitter(Qt::Horizontal, this);
  m_Splitter->addWidget(m_List);
  m_Splitter->addWidget(m_Plot);
  m_Splitter->setGeometry(0, 0, geometry.width(), geometry.height());
  // The list keeps its width while the plot has room for its read-outs;
  // narrower, it gives way down to what its paths need first.
  m_Splitter->SetNeeds([this] { return m_List->NeededWidth(); }, [this] { return m_Plot->NeededWidth(); });
  m_Splitter->SetWanted(m_List->width());
  m_Splitter->show();
  // Comes after the splitter is made, because the resize it causes ends in FitToPage, which sizes
  // the splitter.
  setGeometry(geometry);

  ConnectSignals();
  ConnectPositionSignals();
  connect(m_List, &CGraphList::SigSelectChannel, m_Plot, &GraphView::OnChannelSelect);
  connect(m_List, &CGraphList::SigListDroppedWfmFile, this, &CGraph::SigOpenDroppedWfmFile);
  connect(m_Plot, &GraphView::SigViewDroppedWfmFile, this, &CGraph::SigOpenDroppedWfmFile);
  connect(m_List, &CGraphList::SigAddView, this, &CGraph::OnAddView);
  connect(m_List, &CGraphList::SigDroppedWindowName, this, &CGraph::SigDroppedWindowName);
  connect(m_Plot, &GraphView::SigDroppedWindowName, this, &CGraph::SigDroppedWindowName);
}

// Views go first, while both panes can still answer the removal signals. The list leaves the bag
// before it is deleted, so that the bag keeps no pointer to it.
CGraph::~CGraph() {
  m_List->RemoveAllViews();
  // Views the list never showed (a key it already had) go as well.
  for (CView* view : Views())
    RemoveView(view);
  RemoveObject(m_List);
  delete m_Plot; // leaves the bag itself
  m_Plot = nullptr;
  delete m_List;
  m_List = nullptr;
  delete m_Splitter;
  // Nodes can outlive the window and would go on notifying a deleted sink, so the remaining ones
  // are detached here. The QPointer is null for a node that was deleted earlier.
  for (const QPointer<CFFT>& fft : m_MarkerSources)
    if (fft)
      fft->m_EnableMarker.DetachEventSink(this);
  for (const QPointer<CMeasure>& node : m_MeasureMarkerSources)
    if (node)
      node->m_EnableMarker.DetachEventSink(this);
}

void CGraph::ConnectSignals() {
  connect(this, &CGraph::SigRemoveMemoryNodes, m_List, &CGraphList::OnRemoveNodes);
  connect(this, &CGraph::SigRemoveMeasureNodes, m_Plot, &GraphView::OnRemoveMeasureNodes);
  // Qt calls the slots of a signal in the order they were connected: the list knows a new view
  // before the plot is told of it.
  connect(this, &CGraph::SigBagAdded, m_List, &CGraphList::OnAddChannels);
  connect(this, &CGraph::SigBagAdded, m_Plot, &GraphView::OnAddView);
  // Two signals frame a removal: this one carries the view while it is still in the bag, the next
  // just its path, because by then the view is deleted.
  connect(this, &CGraph::SigBagBeforeRemove, m_Plot, &GraphView::OnRemoveTrace);
  connect(this, &CGraph::SigBagRemoved, m_Plot, &GraphView::OnTraceRemoved);
  connect(this, &CGraph::SigTabbedViewModeChanged, m_Plot, &GraphView::OnTabbedViewModeChanged);
}

void CGraph::ConnectPositionSignals() {
  connect(this, &CGraph::SigVerticalPos, m_Plot, &GraphView::OnVerticalPos);
  connect(this, &CGraph::SigHorizontalPos, m_Plot, &GraphView::OnHorizontalPos);
}

// Source paths are resolved from this bag. A root set in m_Root takes precedence over the top of
// the window's own tree.
ISBag* CGraph::RootBag() { return m_Root ? m_Root : Root(); }

// Returns a fresh list in bag order, so callers can remove views while they walk it. The cast
// skips children that are not views, such as the list pane.
std::vector<CView*> CGraph::Views() {
  std::vector<CView*> views;
  for (int i = 0; i < NumObjects(); ++i)
    if (auto* view = dynamic_cast<CView*>(GetObject(i)))
      views.push_back(view);
  return views;
}

// True as soon as one trace has a point; views whose curves are empty do not count.
bool CGraph::HasWaveform() {
  for (const auto& entry : m_Plot->Traces())
    if (entry.second->curve.dataSize() > 0)
      return true;
  return false;
}

// The column is hidden in axis mode 1 and also as long as no curve has points, so it has to be set
// again when the mode changes.
void CGraph::SetVerticalCenterColumn() { m_List->SetVerticalCenterHidden(m_VerticalAxisMode == 1 || !HasWaveform()); }

void CGraph::SetFixedScaleDivision(bool on) {
  // Setting the present state again does nothing, which spares the plot a new computation of its
  // axes.
  if (m_FixedScaleDivision == on)
    return;
  m_FixedScaleDivision = on;
  m_Plot->SetFixedScaleDivision(on);
  if (HasWaveform())
    m_Plot->RecomputeAxes({}, {}, {}, {}, true, true, false);
}

void CGraph::ShowViewInList(CView* view) { m_List->ShowView(view); }

bool CGraph::HasChild(QString name) {
  for (int i = 0; i < NumObjects(); ++i)
    if (GetObject(i)->Name() == name)
      return true;
  return false;
}

// Returns the lowest free name from View1 to View<most>, or an empty string when those are taken.
// OnAddView passes a count that includes the new view: with View1 and View3 there it passes 3 and
// gets View2.
QString CGraph::FreeViewName(int most) {
  for (int k = 1; k <= most; ++k) {
    const QString candidate = QStringLiteral("View%1").arg(k);
    if (!HasChild(candidate))
      return candidate;
  }
  return QString();
}

// Paths name bags, so a path matches itself and the bags below it; a mere
// prefix ("C1" of "C10") is another bag.
bool CGraph::HasViewSource(QString text) {
  // The test works both ways: a view of "C1" matches the text "C1.FFT", and a view of "C1.FFT"
  // matches "C1". Views without a source are skipped, since an empty text would be a prefix of any
  // path.
  for (CView* view : Views()) {
    const QString source = view->m_SourcePath.Value();
    const QString& shorter = source.size() <= text.size() ? source : text;
    const QString& longer = source.size() <= text.size() ? text : source;
    if (shorter.isEmpty())
      continue;
    // Equality is tested first, so in the second part the longer text has a character at that
    // index.
    if (longer == shorter || (longer.startsWith(shorter) && longer.at(shorter.size()) == QLatin1Char('.')))
      return true;
  }
  return false;
}

// Looks for the text anywhere in the short path and returns the first hit in bag order. An empty
// text is contained in any string and so gives the first view.
CView* CGraph::FindView(QString text) {
  for (CView* view : Views())
    if (view->m_ShortPath.Value().contains(text))
      return view;
  return nullptr;
}

void CGraph::RemoveView(CView* view) {
  if (!view)
    return;
  // The path is taken now because the view is gone when SigBagRemoved needs it.
  const QString path = view->Path();
  emit SigBagBeforeRemove(view);
  RemoveObject(view);
  delete view;
  --m_ViewCount;
  emit SigBagRemoved(path);
  // Runs after the deletion, so that an FFT node shown by no remaining view loses its sink.
  WatchFftMarkers();
}

// Brings m_MarkerSources in line with the FFT nodes of the present views: sinks of nodes no longer
// viewed are detached, and just the new ones are attached. A node is therefore never attached
// twice, and calling this again without a change does nothing. Without a root the wanted list is
// empty and the sinks are released.
void CGraph::WatchFftMarkers() {
  std::vector<CFFT*> viewed;
  if (ISBag* root = RootBag())
    for (CView* view : Views()) {
      // The FFT node sits below the source, so a view of "C1" is asked for "C1.FFT". Two views
      // that lead to one node enter it once.
      auto* fft = dynamic_cast<CFFT*>(root->GetObject(view->m_SourcePath.Value() + QStringLiteral(".FFT")));
      if (fft && std::find(viewed.begin(), viewed.end(), fft) == viewed.end())
        viewed.push_back(fft);
    }
  for (auto it = m_MarkerSources.begin(); it != m_MarkerSources.end();) {
    CFFT* fft = it->data();
    if (fft && std::find(viewed.begin(), viewed.end(), fft) != viewed.end()) {
      ++it;
      continue;
    }
    if (fft)
      fft->m_EnableMarker.DetachEventSink(this);
    // A node deleted meanwhile has a null pointer here: its entry is erased without a detach.
    it = m_MarkerSources.erase(it);
  }
  for (CFFT* fft : viewed)
    if (std::find(m_MarkerSources.begin(), m_MarkerSources.end(), fft) == m_MarkerSources.end()) {
      fft->m_EnableMarker.AttachEventSink(this);
      m_MarkerSources.emplace_back(fft);
    }
  WatchMeasureMarkers();
}

// Does for measure nodes what WatchFftMarkers does for FFT nodes, but finds them the other way
// round: it walks the "Measure" bag and keeps the nodes whose source is shown by a view.
void CGraph::WatchMeasureMarkers() {
  std::vector<CMeasure*> measuring;
  ISBag* root = RootBag();
  ISBag* manager = root ? root->GetObject(QStringLiteral("Measure")) : nullptr;
  const std::vector<CView*> views = Views();
  for (int i = 0; manager && i < manager->NumObjects(); ++i) {
    auto* node = dynamic_cast<CMeasure*>(manager->Object(i));
    const QString source = node ? node->m_Source.ValueStr(false) : QString();
    // The source has to be the same text as the view's; a node measuring "C1.FFT" does not belong
    // to a view of "C1".
    if (node && std::any_of(views.begin(), views.end(), [&](CView* v) { return v->m_SourcePath.Value() == source; }))
      measuring.push_back(node);
  }
  for (auto it = m_MeasureMarkerSources.begin(); it != m_MeasureMarkerSources.end();) {
    CMeasure* node = it->data();
    if (node && std::find(measuring.begin(), measuring.end(), node) != measuring.end()) {
      ++it;
      continue;
    }
    if (node)
      node->m_EnableMarker.DetachEventSink(this);
    it = m_MeasureMarkerSources.erase(it);
  }
  for (CMeasure* node : measuring)
    if (std::find(m_MeasureMarkerSources.begin(), m_MeasureMarkerSources.end(), node) ==
        m_MeasureMarkerSources.end()) {
      node->m_EnableMarker.AttachEventSink(this);
      m_MeasureMarkerSources.emplace_back(node);
    }
}

// The window and its views use the same names for their frame properties, so the name of the
// changed one selects its counterpart in each view.
void CGraph::SetViewsFrame(QString name, double value) {
  for (CView* view : Views()) {
    if (ISProperty* p = view->GetProperty(name))
      p->SetValue(value);
    // While the plot reports a write-back, the value is stored in the view but the curve is not
    // updated from here.
    if (!m_Plot->WriteBack())
      m_Plot->UpdateViewCurve(view, true, false);
  }
}

// Adds one view per result of the source, or a single view without a source when just a name is
// given. The given name and colour go to the first view; further ones get free ones. OnSetupLoaded
// gives a view left without a source the first channel, if there is one.
void CGraph::OnAddView(QString strSource, QString strName, QString strColor) {
  ISBag* root = RootBag();
  ISBag* source = root && !strSource.isEmpty() ? root->GetObject(strSource) : nullptr;
  auto* container = dynamic_cast<IResultContainer*>(source);
  // A source that names no container adds no view, named or not: a stale
  // setup would otherwise fill the graph with empty views. Only a view with
  // no source at all is added by its name alone.
  const int n = container ? container->NumResult() : strSource.isEmpty() && !strName.isEmpty() ? 1 : 0;
  // Asked before anything is made, so a refused source leaves the bag and the view count as they
  // were.
  if (m_Plot->RefuseMixedUnits(strSource.isEmpty() ? strName : strSource) || n <= 0)
    return;
  for (int i = 0; i < n; ++i) {
    CResult* result = nullptr;
    QString resultPath;
    if (!strSource.isEmpty()) {
      result = container ? container->Result(i) : nullptr;
      // With several results each view needs a path of its own: result "R2" of "Memory.M1" becomes
      // "Memory.M1.R2". A single result is shown under the path of its source.
      resultPath = n == 1 || !result ? strSource : strSource + QLatin1Char('.') + result->Name();
      if (!resultPath.isEmpty() && (HasViewSource(resultPath) || (result && result->m_Type.Value() == kMeasure)))
        return;
    }
    // Counted before the name is chosen, because FreeViewName has to search one name more than
    // there were views.
    ++m_ViewCount;
    const QString name = strName.isEmpty() ? FreeViewName(m_ViewCount) : strName;
    auto* view = new CView(name);
    InsertObject(view, -1);
    // A view without a source holds the window's frame, so that sources added after it in axis
    // mode 1 do not widen it. OnSetupLoaded releases the hold.
    if (resultPath.isEmpty())
      m_Plot->SetFrameHeld(true);
    else
      view->m_SourcePath.SetValue(resultPath);
    // The turn is zero-based: the first view asks for colour 0, the third for colour 2.
    if (strColor.isEmpty() || i > 0)
      strColor = FreeColour(m_ViewCount - 1, view);
    view->m_Color.SetValue(strColor);
    view->m_Color.SetDefaultValue(strColor);

    struct Frame {
      double horStop, horStart, verStop, verStart;
    };
    const Frame g{m_FrameHorStop.Value(), m_FrameHorStart.Value(), m_FrameVerStop.Value(), m_FrameVerStart.Value()};
    // r is the frame of the result; an edge the result has no property for is taken from the
    // window, g.
    Frame r = g;
    if (result)
      r = {Prop(result, "Frame hor stop") ? Prop(result, "Frame hor stop")->ValueDbl() : g.horStop,
           Prop(result, "Frame hor start") ? Prop(result, "Frame hor start")->ValueDbl() : g.horStart,
           Prop(result, "Frame ver stop") ? Prop(result, "Frame ver stop")->ValueDbl() : g.verStop,
           Prop(result, "Frame ver start") ? Prop(result, "Frame ver start")->ValueDbl() : g.verStart};
    // Chooses the frame of the new view. The first view with a result takes the result's, and so
    // does any later one outside axis mode 1. In mode 1 the frame is widened to hold both, or
    // stays the window's while held. Example: a window of -2.5 to 2.5 V and a result of -1 to 4 V
    // give -2.5 to 4 V.
    Frame f = g;
    const bool common = m_VerticalAxisMode == 1;
    if (result && m_ViewCount == 1)
      f = r;
    else if (!m_Plot->FrameHeld()) {
      if (result && !common)
        f = r;
      else if (result)
        f = {std::max(r.horStop, g.horStop), std::min(r.horStart, g.horStart), std::max(r.verStop, g.verStop),
             std::min(r.verStart, g.verStart)};
    } else if (result && !common) {
      f = r;
    }
    // Without a source yet (read from a setup) the frame is the window's.
    if (result == nullptr)
      view->SetFrameUnits(m_FrameHorStop.Unit(), m_FrameVerStop.Unit());
    view->m_FrameHorStop.SetValue(f.horStop);
    view->m_FrameHorStart.SetValue(f.horStart);
    view->m_FrameVerStop.SetValue(f.verStop);
    view->m_FrameVerStart.SetValue(f.verStart);

    // Attached after the values are set, so the list and the plot are not notified of the colour
    // before SigBagAdded has introduced the view.
    for (ISNotifyProperty* sink : {static_cast<ISNotifyProperty*>(m_List), static_cast<ISNotifyProperty*>(m_Plot)})
      for (ISProperty* p : std::initializer_list<ISProperty*>{&view->m_ShortPath, &view->m_Enable, &view->m_Color,
                                                              &view->m_RecordIndex, &view->m_VerticalCenter})
        p->AttachEventSink(sink);
    emit SigBagAdded(view);
    // A name can serve one view only; the next result gets a free one.
    strName.clear();
  }
  WatchFftMarkers();
}

namespace {

// A new unit moves nothing: the window, which places its views and cursors
// at its properties' values, is not told.
void NewUnit(SPropertyDbl& property, const QString& unit, CGraph* graph) {
  NotifyHold mute(property, graph);
  property.SetUnit(unit);
}

} // namespace

// The frame and the cursors of one direction change unit together, so that a cursor's value can
// still be compared with the frame's edges.
void CGraph::TakeAxisUnits(bool horizontal, const QString& unit) {
  if (horizontal)
    for (SPropertyDbl* p : {&m_FrameHorStop, &m_FrameHorStart, &m_CursorHorStop, &m_CursorHorStart})
      NewUnit(*p, unit, this);
  else
    for (SPropertyDbl* p : {&m_FrameVerStop, &m_FrameVerStart, &m_CursorVerStop, &m_CursorVerStart})
      NewUnit(*p, unit, this);
}

// Shows the units of sources that are about to be added, and does nothing once the plot has
// traces, whose units count then. Sources without a result are passed over.
void CGraph::ExpectSources(const QStringList& sources) {
  if (!m_Plot->Traces().empty())
    return;
  // As the plot gives its bottom and left axes: to a record when it shows
  // one beside spectra, else to the spectrum.
  CResult* shown = nullptr;
  for (const QString& source : sources) {
    CResult* result = m_Plot->FindResult(source);
    if (result == nullptr)
      continue;
    const bool spectrum = m_Plot->GetSourceKind(source);
    // The first spectrum is kept until a record turns up, which replaces it and ends the search:
    // spectrum, spectrum, record gives the record, and two spectra give the first.
    if (shown == nullptr || !spectrum)
      shown = result;
    if (!spectrum)
      break;
  }
  if (shown == nullptr)
    return;
  m_Plot->ShowFrameUnits(shown->m_HorizontalUnit.Value(), shown->m_VerticalUnit.Value());
}

// The old views go before the digitizer is looked up, so without one the window ends up empty.
void CGraph::AddDefaultViews() {
  m_List->RemoveAllViews();
  ISBag* root = RootBag();
  ISBag* digitizer = root ? root->GetObject(QStringLiteral("Acquisition.Digitizer1")) : nullptr;
  if (!digitizer)
    return;
  ISProperty* count = Prop(digitizer, "Num channel");
  const int n = count ? count->ValueInt() : 0;
  // The property and the number of children are both limits, since the count alone could lead past
  // the last child.
  for (int i = 0; i < n && i < digitizer->NumObjects(); ++i) {
    ISBag* channel = digitizer->GetObject(i);
    if (!channel || SaysOff(channel, "Active") || SaysOff(channel, "Enable"))
      continue;
    // Cuts the root's path and the dot after it, because sources are looked up from the root: with
    // root "ondrel", "ondrel.Acquisition.Digitizer1.A" is cut by 7 characters to
    // "Acquisition.Digitizer1.A".
    OnAddView(channel->Path().mid(root->Path().isEmpty() ? 0 : root->Path().size() + 1));
  }
}

// Settles the window after a setup was read: it gives views a source, collects those that cannot
// stay, applies the axis and cursor settings, removes the collected views, and then resolves equal
// colours among the remaining ones. The removal has to come before the colours, or a dropped view
// would keep its colour from a kept one.
void CGraph::OnSetupLoaded() {
  ISBag* root = RootBag();
  ISBag* digitizer = root ? root->GetObject(QStringLiteral("Acquisition.Digitizer1")) : nullptr;
  auto relative = [root](ISBag* bag) {
    const QString base = root->Path();
    return base.isEmpty() ? bag->Path() : bag->Path().mid(base.size() + 1);
  };
  QStringList drop;
  for (CView* view : Views()) {
    QString source = view->m_SourcePath.Value();
    // A view the setup left without a source takes the first child of the digitizer.
    if (source.isEmpty() && digitizer && digitizer->NumObjects() > 0) {
      source = relative(digitizer->GetObject(0));
      view->m_SourcePath.SetValue(source);
    }
    ISBag* found = root && !source.isEmpty() ? root->GetObject(source) : nullptr;
    // A source that no longer exists, or whose "Active" is false, takes its view along.
    if (!found || SaysOff(found, "Active"))
      drop << source;
  }
  std::vector<CView*> views = Views();
  // Just the window named "Graph 1" is filled when it has no views: it gets the enabled channels.
  // Other empty windows stay empty.
  if (views.empty() && Name() == QLatin1String("Graph 1")) {
    if (!digitizer)
      return;
    for (int i = 0; i < digitizer->NumObjects(); ++i)
      if (auto* channel = dynamic_cast<CChannel*>(digitizer->GetObject(i)))
        if (channel->IsEnabled())
          OnAddView(relative(channel));
  } else if (!views.empty()) {
    // The first view decides the kind of the window; views of the other kind are dropped, since
    // spectra and records do not share one.
    const bool kind = m_Plot->GetSourceKind(views.front()->m_SourcePath.Value());
    for (auto it = views.rbegin(); it != views.rend(); ++it)
      if (m_Plot->GetSourceKind((*it)->m_SourcePath.Value()) != kind)
        drop << (*it)->m_SourcePath.Value();
  }
  // The mode is copied from its property first, because SetVerticalCenterColumn below reads the
  // copy.
  m_VerticalAxisMode = m_VerticalAxis.Value();
  m_Plot->UpdateVerticalAxes();
  m_Plot->SetCursorEnable(m_CursorEnable.Value());
  m_Plot->SetCursorValue(m_CursorValue.Value());
  SetVerticalCenterColumn();
  // Sent after the walks over the view pointers are done, since it can delete views. The loops
  // below fetch the list anew.
  emit SigRemoveMemoryNodes(drop);
  // A view a file coloured as one shown before it takes a free colour: two
  // views of a window never look alike, and those there first keep theirs.
  QStringList shown;
  for (CView* view : Views()) {
    // Colours are compared in lower case, so "#FF0000" and "#ff0000" count as the same.
    const QString colour = view->m_Color.Value().toLower();
    if (shown.contains(colour)) {
      const QString free = FreeColour(m_ViewCount - 1, view);
      view->m_Color.SetValue(free);
      view->m_Color.SetDefaultValue(free);
    }
    shown << view->m_Color.Value().toLower();
  }
  // A kept view whose source says why it has nothing shows it on its row.
  for (CView* view : Views())
    m_List->UpdateViewRow(view);
  m_Plot->HoldSavedZoom();
  // Ends the hold that OnAddView set for views without a source; from now on added sources may
  // widen the common frame again.
  m_Plot->SetFrameHeld(false);
  // What the setup brings is limited to the frame it is shown in: a place
  // beyond it would be a line nobody sees or grabs.
  m_Plot->Cursor()->BringHeldInside();
}

// Takes a changed result and refreshes the view that shows it. Usually the view's source is the
// result's parent; a measure result is matched through the node's "Source", a DDC result by its
// own path. The first match is handled and ends the search.
void CGraph::OnUpdateGraph(ISBag* pBag) {
  if (!pBag)
    return;
  ISBag* parent = pBag->Parent();
  ISBag* root = RootBag();
  if (!parent || !root)
    return;
  const QString base = root->Path();
  auto relative = [&base](ISBag* bag) { return base.isEmpty() ? bag->Path() : bag->Path().mid(base.size() + 1); };
  const QString p = relative(parent);
  for (const auto& entry : m_Plot->Traces()) {
    CView* view = entry.first;
    const QString s = view->m_SourcePath.Value();
    bool match = false;
    if (s == p) {
      // A new kind or new units place the view anew, data or not.
      if (m_Plot->KindChanged(view) || m_Plot->UnitsChanged(view)) {
        // The walk over the traces must end here, because placing the view anew removes it and
        // changes the traces.
        PlaceChangedKind(view);
        return;
      }
      // A result that reports a problem is drawn as it is (empty, or what
      // a source that went left), its status on its row: the view stays
      // for the source set right again, and only its node's removal takes
      // it away.
      match = true;
    } else if (p.contains(QLatin1String("Measure"))) {
      ISProperty* measured = Prop(parent, "Source");
      match = measured && s == measured->ValueStr(false);
    } else if (p.contains(QLatin1String("DDC"))) {
      match = s == relative(pBag);
    }
    if (!match)
      continue;
    // The view is bound to the result first, so that the row and the curve are refreshed from the
    // new one.
    m_Plot->BindViewResult(view);
    WatchFftMarkers();
    m_List->UpdateViewRow(view);
    m_Plot->OnUpdateView(view);
    m_Plot->StoreFrameToGraph();
    return;
  }
}

// A math node that switched between a spectrum and a record, or a result
// that came in other units, is taken as a source added anew: here when
// nothing of another kind or unit stays beside it, else in the first other
// window that takes it, else in a new window; only without a window
// manager to make one does it go, with the refusal's text.
void CGraph::PlaceChangedKind(CView* view) {
  // Copied before the row is removed, since the view may not be used after that.
  const QString source = view->m_SourcePath.Value();
  const QString name = view->Name();
  const QString colour = view->m_Color.Value();
  m_List->RemoveViewRow(view);
  // Asked after the removal, so the view's own former kind or unit does not speak against this
  // window.
  CGraph* target = m_Plot->MixesUnits(source) ? nullptr : this;
  ISBag* windows = Parent();
  for (int i = 0; target == nullptr && windows != nullptr && i < windows->NumObjects(); ++i) {
    auto* graph = dynamic_cast<CGraph*>(windows->GetObject(i));
    // A window that shows the source already is passed over, because its OnAddView would refuse a
    // second view of it.
    if (graph != nullptr && graph != this && !graph->m_Plot->MixesUnits(source) && !graph->HasViewSource(source))
      target = graph;
  }
  if (auto* mdi = dynamic_cast<CMDIMgr*>(windows); target == nullptr && mdi != nullptr) {
    QString added;
    // AddGraph reports the name of the new window in its argument, and the window is then found by
    // that name.
    mdi->AddGraph(added);
    target = dynamic_cast<CGraph*>(mdi->ObjectByName(added));
  }
  if (target == nullptr) {
    LogEvent(LOG_INFORMATION, QStringLiteral("Graph"), source,
             QStringLiteral("Mix units are not supported in the same graph.\nUse different graph for plotting."));
    return;
  }
  // Its name and colour go along where the window has them free.
  const std::vector<CView*> there = target->Views();
  const bool colourTaken = std::any_of(there.begin(), there.end(), [&](CView* v) {
    return v->m_Color.Value().compare(colour, Qt::CaseInsensitive) == 0;
  });
  // An empty name or colour makes OnAddView pick a free one, which is how a clash in the target
  // window is resolved.
  target->OnAddView(source, target->HasChild(name) ? QString() : name, colourTaken ? QString() : colour);
}

// A measure node's source decides whether this window listens to its marker switch, so the watched
// nodes are worked out again.
void CGraph::OnMeasureSrcChanged(const ISBag* pBag) {
  m_Plot->OnMeasureSourceChanged(pBag);
  WatchMeasureMarkers();
}

void CGraph::OnResetIsResultChange(ISBag* pBag) {
  // Clears the change mark of the first trace that shows this result and leaves the others alone.
  for (const auto& entry : m_Plot->Traces())
    if (entry.second->result && static_cast<ISBag*>(entry.second->result) == pBag) {
      m_Plot->ResetResultChanged(entry.first);
      return;
    }
}

// Handles the window's own properties and the "Enable marker" switches of the watched nodes.
// Settings are applied with their present value; actions run just when fired, so that another
// notification of an action property does not zoom or save.
int CGraph::OnPropertyNotify(ISProperty& p, int reason) {
  if (reason & kFlagChange)
    return 0;
  const bool fired = reason & kFired;
  // The geometry belongs to the widget two levels up, around the window's holder; without one,
  // geometry changes have no effect here.
  QWidget* frame = parentWidget() ? parentWidget()->parentWidget() : nullptr;
  if (m_Geometry.IsGeometry(p)) {
    if (frame) {
      // Moving an edge with moveLeft or moveTop keeps the size, and setWidth or setHeight keep the
      // top left corner, so one property changes one value.
      QRect r = frame->geometry();
      if (&p == &m_Geometry.m_Left)
        r.moveLeft(p.ValueInt());
      else if (&p == &m_Geometry.m_Top)
        r.moveTop(p.ValueInt());
      else if (&p == &m_Geometry.m_Width)
        r.setWidth(p.ValueInt());
      else
        r.setHeight(p.ValueInt());
      frame->setGeometry(r);
    }
  } else if (&p == &m_Geometry.m_WindowState) {
    if (frame)
      frame->setWindowState(CWindowGeometry::StateOf(p.ValueInt()));
  } else if (&p == &m_CursorEnable) {
    m_Plot->SetCursorEnable(p.ValueBool());
  } else if (&p == &m_CursorValue) {
    m_Plot->SetCursorValue(p.ValueBool());
  } else if (&p == &m_MarkerEnable) {
    m_Plot->SetMarkerEnable(p.ValueBool());
  } else if (&p == &m_FrameHorStop || &p == &m_FrameHorStart || &p == &m_FrameVerStop || &p == &m_FrameVerStart) {
    SetViewsFrame(p.Name(), p.ValueDbl());
  } else if (&p == &m_CursorHorStart || &p == &m_CursorHorStop || &p == &m_CursorVerStart || &p == &m_CursorVerStop) {
    if (m_Plot && m_Plot->Cursor()) {
      // The cursor knows its lines by number: 0 and 1 are the horizontal start and stop, 2 and 3
      // the vertical start and stop.
      const int line = &p == &m_CursorHorStart ? 0 : &p == &m_CursorHorStop ? 1 : &p == &m_CursorVerStart ? 2 : 3;
      m_Plot->Cursor()->SetCursorPosition(p.ValueDbl(), line);
      m_Plot->Plot()->replot();
    }
  } else if (&p == &m_HorizontalZoomIn) {
    if (fired)
      m_Plot->HorizontalZoomIn();
  } else if (&p == &m_HorizontalZoomOut) {
    if (fired)
      m_Plot->HorizontalZoomOut();
  } else if (&p == &m_ResetZoom) {
    if (fired)
      m_Plot->ResetZoom(true);
  } else if (&p == &m_VerticalZoomIn) {
    if (fired)
      m_Plot->VerticalZoomIn();
  } else if (&p == &m_VerticalZoomOut) {
    if (fired)
      m_Plot->VerticalZoomOut();
  } else if (&p == &m_ResetCursor) {
    if (fired)
      m_Plot->ResetCursor();
  } else if (&p == &m_SaveGraph) {
    if (fired)
      SaveGraph();
  } else if (p.Path().contains(QLatin1String("Enable marker"))) {
    // Both kinds of node name the switch alike, so the type of the property's parent tells which
    // markers are meant.
    if (auto* measure = dynamic_cast<CMeasure*>(p.Parent()))
      m_Plot->SetMeasureMarker(measure, p.ValueBool());
    else if (auto* fft = dynamic_cast<CFFT*>(p.Parent()))
      m_Plot->SetFftMarkers(fft, p.ValueBool());
  } else if (&p == &m_InvertImage) {
    m_Invert = p.ValueBool();
  } else if (&p == &m_VerticalAxis) {
    // Stored before the two calls, because the column's visibility is derived from it.
    m_VerticalAxisMode = p.ValueInt();
    SetVerticalCenterColumn();
    m_Plot->UpdateVerticalAxes();
  }
  return 0;
}

// The colour in turn, or the next one in the table that no other view of
// the window shows, so that a memory never takes a channel's colour while
// one is free.
QString CGraph::FreeColour(int turn, const CView* self) {
  // The view itself is left out, so its present colour does not count as taken. With turn 1 and
  // colours 1 and 2 in use the search returns colour 3; when the whole table is in use, the colour
  // of the turn is shared.
  QStringList used;
  for (CView* v : Views())
    if (v != self)
      used << v->m_Color.Value().toLower();
  for (int k = 0; k < kGraphColourCount; ++k) {
    const QString colour = GraphColour(turn + k).name();
    if (!used.contains(colour))
      return colour;
  }
  return GraphColour(turn).name();
}

void CGraph::resizeEvent(QResizeEvent* event) {
  // Only a size from outside is remembered as the given one; a resize made by FitToPage must not
  // replace it.
  if (!m_Fitting) {
    m_Given = event->size();
    // A size set while the resize that called here is under way is taken
    // back by it when it returns: the fit is made again after it.
    if (Holder())
      QTimer::singleShot(0, this, [this] { FitToPage(); });
  }
  FitToPage();
  event->accept();
}

// The width is what both panes need plus the splitter's handle, so a layout does not squeeze the
// read-outs or the paths.
QSize CGraph::minimumSizeHint() const {
  const int width = m_List->NeededWidth() + m_Splitter->handleWidth() + m_Plot->NeededWidth();
  return QSize(width, QWidget::minimumSizeHint().height());
}

// Returns the parent widget when it sits in a stacked widget or an MDI sub-window, else null. A
// holder without a size counts as none, so the window is not shrunk to nothing before the first
// layout.
QWidget* CGraph::Holder() const {
  QWidget* holder = parentWidget();
  QWidget* outer = holder ? holder->parentWidget() : nullptr;
  const bool held = outer && (qobject_cast<QStackedWidget*>(outer) || qobject_cast<QMdiSubWindow*>(outer));
  return held && !holder->size().isEmpty() ? holder : nullptr;
}

// A window on a tab page or in a sub-window fills what holds it, whatever
// size it was last given: more would lose its right and bottom edge, where
// the last tick label and the cursors' labels are drawn, and less would
// leave it small after a change of arrangement or a maximised sub-window.
// A window held by nothing else keeps the size it was given.
void CGraph::FitToPage() {
  QWidget* holder = Holder();
  const QSize size = holder ? holder->size() : m_Given;
  // The flag tells resizeEvent that this size is a fit. The given size survives it and is used
  // again once nothing holds the window.
  m_Fitting = true;
  setGeometry(0, 0, size.width(), size.height());
  m_Fitting = false;
  m_Splitter->setGeometry(0, 0, size.width(), size.height());
}

void CGraph::changeEvent(QEvent* event) {
  // The event filter follows the parent: at ParentAboutToChange parentWidget() is still the old
  // one, at ParentChange it is the new one.
  if (event->type() == QEvent::ParentAboutToChange && parentWidget())
    parentWidget()->removeEventFilter(this);
  else if (event->type() == QEvent::ParentChange && parentWidget())
    parentWidget()->installEventFilter(this);
  QWidget::changeEvent(event);
}

bool CGraph::eventFilter(QObject* watched, QEvent* event) {
  // Show is watched too, because Qt holds back the resize events of a hidden page until it is
  // shown. Before the window has been given a size there is nothing to fit.
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
      m_Given.isValid())
    FitToPage();
  return QWidget::eventFilter(watched, event);
}

void CGraph::closeEvent(QCloseEvent* event) { event->accept(); }

QString CGraph::SnapshotFolder() { return UserFolder() + QStringLiteral("/Snapshot/"); }

// Composes the inverted picture: the plot is inverted as a whole, the list just where its rows
// show the view colours, so that those still match the curves.
QImage CGraph::CaptureGraphArea() {
  QImage plot = m_Plot->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  plot.invertPixels();
  QImage list = m_List->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  m_List->ColorColumnSpan(x0, x1);
  m_List->ViewRowsSpan(y0, y1);
  // The spans are in widget units and the image in device pixels: at a ratio of 2, rows 20 to 40
  // are pixels 40 to 80.
  const qreal scale = list.devicePixelRatio();
  for (int y = int(y0 * scale); y < std::min(list.height(), int(y1 * scale)); ++y)
    for (int x = int(x0 * scale); x < std::min(list.width(), int(x1 * scale)); ++x) {
      const QRgb c = list.pixel(x, y);
      // Black and white pixels stay as they are; a red of 255, 0, 0 becomes 0, 255, 255, with its
      // alpha kept.
      if ((c & 0xffffff) != 0 && (c & 0xffffff) != 0xffffff)
        list.setPixel(x, y, qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c)));
    }
  QImage image(list.width() + plot.width(), plot.height(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.drawImage(0, 0, list);
  painter.drawImage(list.width(), 0, plot);
  return image;
}

QImage CGraph::Snapshot() { return m_Invert ? CaptureGraphArea() : grab().toImage(); }

// Saves the window as a JPEG in the snapshot folder. An empty reason stands for success: each step
// that fails fills it, and the log entry at the end depends on it.
void CGraph::SaveGraph(const QDateTime& at) {
  const QString folder = SnapshotFolder();
  // A setup file names the window; its name stays one file name here.
  const QString base = folder + PathComponent(Name(), QStringLiteral("Graph")) + QLatin1Char('_') +
                       at.toString(QStringLiteral("yyyy_MM_dd_hh'h'_mm'm'_ss's'"));
  // This name serves the error message until a file is open; afterwards the name is read back from
  // the file, so the log names the one written.
  QString file = base + QStringLiteral(".jpg");
  QString reason;
  if (!QDir().mkpath(folder)) {
    reason = QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
  } else {
    const QImage image = Snapshot();
    QFile out;
    if (image.isNull()) {
      reason = QStringLiteral("the window gave no image");
    } else if (!OpenNewFile(out, base, QStringLiteral(".jpg"))) {
      reason = out.errorString();
    } else {
      file = out.fileName();
      QImageWriter writer(&out, "jpg");
      if (!writer.write(image)) {
        reason = writer.errorString();
        // Takes away the partly written file; the writer's error text has been copied by then.
        out.remove();
      }
    }
  }
  if (!reason.isEmpty()) {
    LogEvent(LOG_ERROR, QStringLiteral("Graph"), QStringLiteral("Snapshot not saved : "),
             QDir::toNativeSeparators(file) + QStringLiteral(": ") + reason);
    return;
  }
  LogEvent(LOG_INFORMATION, QStringLiteral("Graph"), QStringLiteral("Saving snapshot : "), file);
}
