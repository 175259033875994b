/*
 * Draws curves in a Qwt plot while other threads reduce their points. updatePlot matches the
 * curves to the model's items, rebinds changed data and sets the zoom base; replot then tags the
 * stale curves with a new work id and sends them out as one batch. The workers' counts come back
 * to onLodDataUpdated, and publishBatch takes over the finished lists and draws. With nothing
 * stale, replot draws at once. Before a curve gets other data or is dropped, its passes are
 * cancelled and waited for, since they read the curve from other threads.
 */
#include "QtVarnPlot.h"

#include <QTimer>

#include "LegendItem.h"
#include "PlotMagnifier.h"
#include "QtVarnBoundingProfiler.h"
#include "QtVarnPlotZoomer.h"
#include "ScaleDraws.h"
#include "QtVarnLodWeeder.h"
#include "QtVarnLodWorker.h"
#include "QtVarnPlotCanvas.h"
#include "QtVarnPlotCurve.h"

#include <plot/PlotGlobals.h>
#include <plot/QtVarnPlotItemsModel.h>

#include <qwt_legend.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_legenditem.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_magnifier.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_panner.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

#include <QThread>

#include <cmath>

namespace {
// A spin that has not ended by then has a worker stuck in foreign code;
// the curve stays alive with it, so giving up is safe.
constexpr int64_t kSpinLimitMs = 30000;
// Tries a millisecond apart to publish a batch the weeder still holds.
constexpr int kPublishAttempts = 1000;
// Zoom base while no data set one; updatePlot also borrows its vertical range when no curve gives
// a usable level.
const QRectF kBaseZoom(0, 0, 1000, 1000);
} // namespace

QtVarnPlot::QtVarnPlot(const QString& title, const QtVarnPlotItemsModel* model, QWidget* parent)
    : QwtPlot(parent), m_Model(model) {
  RegisterLodPipelineTypes();
  // Curves are shared with the workers' batches: the plot detaches them
  // and the last holder deletes them.
  setAutoDelete(false);
  setTitle(title);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setObjectName(title + QStringLiteral(" Plot"));
  // Has to stay off: replot() returns at once while Qwt's auto replot is on, so no batch would
  // ever leave.
  setAutoReplot(false);

  auto* canvas = new QtVarnPlotCanvas;
  m_Canvas = canvas;
  connect(canvas, &QtVarnPlotCanvas::resized, this, &QtVarnPlot::onCanvasResized);
  canvas->setFrameStyle(QFrame::Box | QFrame::Plain);
  canvas->setLineWidth(1);
  canvas->setFocusIndicator(QwtPlotCanvas::CanvasFocusIndicator);
  canvas->setFocusPolicy(Qt::StrongFocus);
  canvas->setPalette(QPalette(Qt::white));
  canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, true);
  canvas->setPaintAttribute(QwtPlotCanvas::ImmediatePaint, true);
  setCanvas(canvas);
  // The cursor file holds PNG data; without the resources, the default.
  const QPixmap cursor(QStringLiteral("://Images/CrossdotPrecision.cur"), "PNG");
  if (!cursor.isNull())
    canvas->setCursor(QCursor(cursor, -1, -1));
  setContentsMargins(0, 0, 10, 5);

  auto* zero = new QwtPlotMarker;
  zero->setLineStyle(QwtPlotMarker::HLine);
  zero->setZ(0);
  zero->setYValue(0);
  zero->attach(this);

  m_Grid = new QwtPlotGrid;
  m_Grid->enableXMin(true);
  m_Grid->enableYMin(true);
  m_Grid->setMajorPen(QColor(QStringLiteral("Dimgray")), 0, Qt::DotLine);
  m_Grid->setMinorPen(QColor(QStringLiteral("Lightgrey")), 0, Qt::DotLine);
  m_Grid->attach(this);

  setAxisAutoScale(QwtPlot::xBottom, true);
  setAxisAutoScale(QwtPlot::yLeft, true);
  // setAxisScaleDraw below gives these to the axis widgets, which delete them. The members remain
  // as typed pointers for reaching the factor and the label step.
  m_XBottomScaleDraw = new xScaleDraw;
  m_XTopScaleDraw = new xScaleDraw;
  m_YLeftScaleDraw = new yScaleDraw;
  m_YRightScaleDraw = new yScaleDraw;
  const std::pair<int, AxisScaleDraw*> draws[] = {{QwtPlot::xBottom, m_XBottomScaleDraw},
                                                  {QwtPlot::xTop, m_XTopScaleDraw},
                                                  {QwtPlot::yLeft, m_YLeftScaleDraw},
                                                  {QwtPlot::yRight, m_YRightScaleDraw}};
  for (const auto& d : draws) {
    d.second->setSpacing(2.0);
    setAxisScaleDraw(d.first, d.second);
  }
  setAxisMaxMajor(QwtPlot::yLeft, 16);
  setAxisMaxMajor(QwtPlot::xBottom, 18);
  setAxisMaxMajor(QwtPlot::xTop, 16);
  setAxisMaxMajor(QwtPlot::yRight, 18);

  m_ZoomMarker = new QwtPlotMarker;
  m_ZoomMarker->setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);
  m_ZoomMarker->setLineStyle(QwtPlotMarker::NoLine);
  m_ZoomMarker->setZ(9999);
  m_ZoomMarker->attach(this);
  m_FpsMarker = new QwtPlotMarker;
  m_FpsMarker->setLabelAlignment(Qt::AlignLeft | Qt::AlignBottom);
  m_FpsMarker->setLineStyle(QwtPlotMarker::NoLine);
  m_FpsMarker->setZ(9999);
  m_FpsMarker->setLabel(QwtText(QStringLiteral("<b>FPS</b>")));
  m_FpsMarker->attach(this);

  QFont font = axisWidget(QwtPlot::xBottom)->font();
  font.setPointSize(8);
  for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
    axisWidget(axis)->setFont(font);

  m_Zoomer = new QtVarnPlotZoomer(canvas, true);
  m_Zoomer->setRubberBandPen(QPen(Qt::black));
  m_Zoomer->setTrackerMode(QwtPicker::AlwaysOff);
  m_Zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
  m_Zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);
  auto* panner = new QwtPlotPanner(canvas);
  panner->setMouseButton(Qt::RightButton);
  // The panner shares the plain right button with the zoomer's step back, so that pattern is taken
  // away when a pan moves and given back when it ends.
  connect(panner, &QwtPlotPanner::moved, this, &QtVarnPlot::DisableZoomOut);
  connect(panner, &QwtPlotPanner::panned, this, &QtVarnPlot::EnableZoomOut);
  m_Magnifier = new PlotMagnifier(canvas);
  m_Magnifier->setMouseButton(Qt::NoButton);
  // One notch zooms by a quarter: eight of them are about six times, not
  // hundreds.
  m_Magnifier->setWheelFactor(1.25);
  m_Magnifier->setAxisEnabled(QwtPlot::xBottom, true);
  m_Magnifier->setAxisEnabled(QwtPlot::yLeft, true);
  // Zooming, panning and the wheel all end in a new scale division, so these two connections keep
  // the label, the symbols and the secondary axes in step with the view.
  connect(axisWidget(QwtPlot::xBottom), &QwtScaleWidget::scaleDivChanged, this, &QtVarnPlot::updateCurrentZoom);
  connect(axisWidget(QwtPlot::yLeft), &QwtScaleWidget::scaleDivChanged, this, &QtVarnPlot::updateCurrentZoom);
  connect(m_Zoomer, &QwtPlotZoomer::moved, canvas, &QtVarnPlotCanvas::MarkerUnMoveable);
  // Comes after the canvas is stored, because the profilers' and workers' signals are connected to
  // m_Canvas.
  startWorkerThreads();
  createToolBar();
  retranslateUI();
}

QtVarnPlot::~QtVarnPlot() {
  // Every thread ends before any of their objects goes: the weeder and the
  // workers signal each other across threads, and a receiver deleted while
  // its sender's thread still emits to it can lose what was posted to it
  // (and the connection's slot object with it) or be posted to once gone.
  // One cancel stops the workers' and the profilers' passes alike.
  QtVarnLodWorker::cancelAllCurves(m_Curves);
  QVector<QThread*> threads = m_LodWorkerThreads + m_ProfilerThreads;
  threads.append(m_LodWeederThread);
  // All are told to quit before the first wait, so they wind down side by side and the total wait
  // is that of the slowest.
  for (QThread* t : qAsConst(threads))
    t->quit();
  for (QThread* t : qAsConst(threads))
    t->wait();
  // Deleting objects that live in other threads is allowed here because those threads have
  // finished.
  qDeleteAll(m_LodWorkers);
  qDeleteAll(m_Profilers);
  delete m_LodWeeder;
  qDeleteAll(threads);
  delete m_LegendWindow;
  // The curves must be off the plot before detachItems runs with auto delete on: it would delete
  // them although the shared pointers own them, and they would be freed twice.
  for (const QtVarnCurveRef& c : qAsConst(m_Curves))
    c->detach();
  m_Curves.clear();
  // What is left attached is the plot's own: markers and grid.
  detachItems(QwtPlotItem::Rtti_PlotItem, true);
}

void QtVarnPlot::startWorkerThreads() {
  m_LodWeederThread = new QThread;
  m_LodWeederThread->setObjectName(QStringLiteral("m_LodWeederThread"));
  // Created without a parent, since moveToThread refuses an object that has one; the destructor
  // deletes it, as it does the workers and profilers.
  m_LodWeeder = new QtVarnLodWeeder;
  m_LodWeeder->setObjectName(QStringLiteral("m_LodWeeder"));
  m_LodWeeder->moveToThread(m_LodWeederThread);
  connect(m_LodWeeder, &QtVarnLodWeeder::finished, m_LodWeederThread, &QThread::quit);
  for (int i = 0; i < 2; ++i) {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("LodWorkerThread %1").arg(i));
    auto* worker = new QtVarnLodWorker(m_LodWeeder);
    worker->setObjectName(QStringLiteral("LodWorker %1").arg(i));
    worker->moveToThread(thread);
    m_LodWorkerThreads.append(thread);
    m_LodWorkers.append(worker);
    connect(this, &QtVarnPlot::RectOfInterestChanged, worker, &QtVarnLodWorker::onRectOfInterestChanged);
    connect(worker, &QtVarnLodWorker::LodDataUpdated, this, &QtVarnPlot::onLodDataUpdated);
    connect(worker, &QtVarnLodWorker::CurveLodDataUpdated, m_LodWeeder, &QtVarnLodWeeder::updateLodWeedData);
    // Weed data travel two ways: a rebuilt curve goes from the worker to the weeder, while
    // requests for a resumed plot go from the weeder to both workers.
    connect(m_LodWeeder, &QtVarnLodWeeder::LodWeedDataRequest, worker, &QtVarnLodWorker::updateLodWeedData);
    connect(worker, &QtVarnLodWorker::finished, thread, &QThread::quit);
    thread->start(QThread::InheritPriority);
  }
  for (int i = 0; i < 2; ++i) {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("ProfilerThread %1").arg(i));
    auto* profiler = new QtVarnBoundingProfiler;
    profiler->setObjectName(QStringLiteral("Profiler %1").arg(i));
    profiler->moveToThread(thread);
    m_ProfilerThreads.append(thread);
    m_Profilers.append(profiler);
    connect(this, &QtVarnPlot::RectOfInterestChanged, profiler, &QtVarnBoundingProfiler::onRectOfInterestChanged);
    connect(profiler, &QtVarnBoundingProfiler::MaxMinProfileUpdated, m_Canvas,
            &QtVarnPlotCanvas::updateStationaryOverlay);
    connect(profiler, &QtVarnBoundingProfiler::finished, thread, &QThread::quit);
    thread->start(QThread::InheritPriority);
  }
  connect(this, &QtVarnPlot::updateLodWeedData, m_LodWeeder, &QtVarnLodWeeder::onLodWeedDataRequest);
  // Needs the filled worker list, as it takes the first worker for the hover.
  connectWorkers();
  m_LodWeederThread->start(QThread::InheritPriority);
  m_WorkersConnected = true;
}

// The hover and the weeding results; cut while the plot is suspended.
void QtVarnPlot::connectWorkers() {
  QtVarnPlotCanvas* c = m_Canvas;
  // The canvas is passed as context object, so this lambda runs in the canvas's thread although
  // the signal is emitted in a worker's or the weeder's.
  const auto show = [c] { c->showSelectedCurve(true); };
  for (QtVarnLodWorker* w : qAsConst(m_LodWorkers))
    connect(w, &QtVarnLodWorker::LodWeedDataUpdated, c, show);
  // Only the first worker handles the pointer; connecting both would process one move twice.
  connect(c, &QtVarnPlotCanvas::MouseMoved, m_LodWorkers.first(), &QtVarnLodWorker::onMouseMoved);
  connect(c, &QtVarnPlotCanvas::CurveMouseOver, this, &QtVarnPlot::CurveMouseOver);
  connect(m_LodWorkers.first(), &QtVarnLodWorker::MouseMoveProcessed, c, &QtVarnPlotCanvas::onMouseMoveProcessed);
  connect(m_LodWeeder, &QtVarnLodWeeder::LodWeedDataUpdated, c, show);
}

void QtVarnPlot::disconnectWorkers() {
  // With null for receiver and slot, each of these calls cuts all connections of its signal,
  // including ones made outside connectWorkers, which a resume would not bring back.
  for (QtVarnLodWorker* w : qAsConst(m_LodWorkers))
    disconnect(w, &QtVarnLodWorker::LodWeedDataUpdated, nullptr, nullptr);
  disconnect(m_Canvas, &QtVarnPlotCanvas::MouseMoved, nullptr, nullptr);
  disconnect(m_Canvas, &QtVarnPlotCanvas::CurveMouseOver, nullptr, nullptr);
  disconnect(m_LodWorkers.first(), &QtVarnLodWorker::MouseMoveProcessed, nullptr, nullptr);
  disconnect(m_LodWeeder, &QtVarnLodWeeder::LodWeedDataUpdated, nullptr, nullptr);
}



void QtVarnPlot::setClock(zynmon::MonitorClock* clock) {
  m_Clock = clock ? clock : &zynmon::SystemClock();
  // A start time from the old clock cannot be subtracted from the new clock's time, so the frame
  // rate measurement starts over.
  m_FpsStartMs = -1;
  for (QtVarnBoundingProfiler* p : qAsConst(m_Profilers))
    p->setClock(m_Clock);
}

QStringList QtVarnPlot::threadNames() const {
  QStringList names{m_LodWeederThread->objectName()};
  for (QThread* t : m_LodWorkerThreads)
    names << t->objectName();
  for (QThread* t : m_ProfilerThreads)
    names << t->objectName();
  return names;
}

// A snapshot by value: worker threads get maps, size and ticks from it and need not touch the
// widgets.
QtVarnCanvasView QtVarnPlot::canvasView() const {
  const QwtScaleDiv& div = axisScaleDiv(QwtPlot::xBottom);
  QList<double> ticks;
  // Ticks are appended type by type, minor ones first, so the list as a whole is not sorted by
  // value.
  for (int type = QwtScaleDiv::MinorTick; type < QwtScaleDiv::NTickTypes; ++type)
    ticks += div.ticks(type);
  return {canvasMap(QwtPlot::xBottom), canvasMap(QwtPlot::yLeft), canvas()->size(), ticks};
}

// Cancels again in each round, so a pass that starts after one cancel is caught by the next. The
// body runs at least once, and false means the limit passed without the curve going idle. The
// calling thread is blocked meanwhile.
template <typename Cancel, typename Idle> bool QtVarnPlot::spin(Cancel cancel, Idle idle) {
  const int64_t until = m_Clock->NowMs() + kSpinLimitMs;
  do {
    cancel();
    if (idle())
      return true;
    QThread::yieldCurrentThread();
  } while (m_Clock->NowMs() < until);
  return false;
}

bool QtVarnPlot::waitForCurve(const QtVarnCurveRef& c) {
  const bool weedStopped = spin([&] { c->cancelLodWeed(); }, [&] { return c->isLodWeedIdle(); });
  // This spin stands left of the && so that the build is stopped even if the weed pass timed out.
  // In the worst case both limits run out, 60 seconds together.
  return spin([&] { c->cancelLodWork(); }, [&] { return c->isLodIdle(); }) && weedStopped;
}

// Sets the id in the workers directly rather than by a queued signal. If batch 7 is still waiting
// in a worker's event queue when 8 is set, it is refused the moment it comes up.
quint64 QtVarnPlot::newReplotWorkID() {
  ++m_ReplotWorkID;
  const QVector<QtVarnLodWorker*> workers = m_LodWorkers;
  for (QtVarnLodWorker* w : workers)
    w->setReplotWorkID(m_ReplotWorkID);
  const QVector<QtVarnBoundingProfiler*> profilers = m_Profilers;
  for (QtVarnBoundingProfiler* p : profilers)
    p->setReplotWorkID(m_ReplotWorkID);
  return m_ReplotWorkID;
}

void QtVarnPlot::addCurve(QtVarnPlotItem* item) {
  // The curve binds by the untranslated title.
  const QString plotTitle = isDspPlot() ? QStringLiteral("DSP") : QStringLiteral("Signal");
  auto curve = std::make_shared<QtVarnPlotCurve>(plotTitle, int(m_CurveCounter), item, false);
  curve->setPen(QColor(CurveColourName(m_CurveCounter)), 0, Qt::SolidLine);
  curve->setSymbol(new QwtSymbol(QwtSymbol::NoSymbol));
  curve->setRenderThreadCount(0);
  curve->setPaintAttribute(QwtPlotCurve::FilterPoints, true);
  curve->setPaintAttribute(QwtPlotCurve::ClipPolygons, true);
  curve->setRenderHint(QwtPlotItem::RenderAntialiased, false);
  curve->attach(this);
  m_Curves.append(curve);
  // The counter moves together with the list's size here, in removeLastCurve and in ResetPlot;
  // updatePlot relies on that when it uses the counter as the row of the next item.
  ++m_CurveCounter;
}

void QtVarnPlot::setSettings(const QtVarnPlotSettings& settings) {
  QWriteLocker lock(&m_PlotSettingsLock);
  m_PlotSettings = settings;
}

void QtVarnPlot::replot() {
  if (autoReplot())
    return;
  if (!m_Curves.isEmpty()) {
    // Stays false until publishBatch has drawn the new lists, or until the loop below finds
    // nothing stale.
    m_LodDataCurrent = false;
    updateAxes(); // hands every curve its rect of interest
    const QRectF rect = viewRect();
    // Taken before any curve is tagged: a worker builds only when its own id, the batch's and the
    // curve's agree.
    const quint64 id = newReplotWorkID();
    quint32 count = 0;
    for (const QtVarnCurveRef& c : qAsConst(m_Curves)) {
      c->cancelLodWork();
      if (c->isLodValid())
        continue;
      c->cancelLodWeed();
      c->clearHighlightPixmap();
      c->setLodWorkId(id);
      ++count;
    }
    if (count > 0) {
      // The whole list is sent, but the count covers the stale curves alone. With five curves of
      // which two are stale the count is 2, and the workers pass over the other three because
      // those keep an earlier id.
      emit RectOfInterestChanged(QtVarnLodBatch{m_Curves, m_Canvas->selectedCurve(), rect, id, count, canvasView()});
      // Cleared as soon as the batch is out, so updatePlot does not send a second one when the
      // zoomer has already called replot.
      m_ReplotPending = false;
      return;
    }
  }
  m_LodDataCurrent = true;
  doReplot();
  m_Canvas->updateStationaryOverlay();
}

// The visible range in plot coordinates, so the rectangle's top is the lower bound of the left
// axis. An invalid interval, such as an inverted one, gives a width or height of 0.
QRectF QtVarnPlot::viewRect() const {
  const QwtInterval x = axisScaleDiv(QwtPlot::xBottom).interval();
  const QwtInterval y = axisScaleDiv(QwtPlot::yLeft).interval();
  return QRectF(axisScaleDiv(QwtPlot::xBottom).lowerBound(), axisScaleDiv(QwtPlot::yLeft).lowerBound(),
                x.isValid() ? x.width() : 0.0, y.isValid() ? y.width() : 0.0);
}

void QtVarnPlot::onLodDataUpdated(quint32 curves, quint64 WorkID, quint32 BatchSize) {
  // Each worker reports its own share of the batch; nothing is published while the tally answers
  // false.
  if (!m_LodCount.add(curves, WorkID, BatchSize))
    return;
  publishBatch(WorkID, 0);
}

// A curve whose list the weeder holds at that moment is published a moment
// later: drawing without it showed its old list while the plot counted as
// current. The GUI thread never waits on the lock. A batch that a newer
// replot overtook is not published at all: it would count the plot current
// while the newer batch rebuilds the same curves.
void QtVarnPlot::publishBatch(quint64 workId, int attempt) {
  if (workId != m_ReplotWorkID)
    return; // a newer replot's batch is on its way
  // publishLodData stands left of the && below, so the remaining curves are still tried after one
  // has failed.
  bool all = true;
  for (const QtVarnCurveRef& c : qAsConst(m_Curves))
    all = c->publishLodData() && all;
  // Retries run from attempt 0 to 999; attempt 1000 draws with whatever could be published. The
  // timer has the plot as context, so a pending retry dies with it, and the id is checked again
  // each time.
  if (!all && attempt < kPublishAttempts) {
    QTimer::singleShot(1, this, [this, workId, attempt]() { publishBatch(workId, attempt + 1); });
    return;
  }
  doReplot();
  m_LodDataCurrent = true;
  m_Canvas->updateOverlay();
  ReleasePacing(m_Model != nullptr && !m_Model->dsp().isEmpty());
}

void QtVarnPlot::doReplot() {
  // Names the base class on purpose: this class's replot would start another batch instead of
  // drawing.
  QwtPlot::replot();
  m_ReplotPending = false;
  const int64_t now = m_Clock->NowMs();
  // The first frame only starts the measurement and is not counted.
  if (m_FpsStartMs < 0) {
    m_FpsStartMs = now;
    m_FrameCount = 0;
    return;
  }
  ++m_FrameCount;
  const int64_t elapsed = now - m_FpsStartMs;
  if (elapsed / 1000 >= 1) {
    // Divides by the time really elapsed, not by one second: 30 frames in 1500 ms read as 20.
    const double fps = double(m_FrameCount) / (double(elapsed) / 1000.0);
    m_FpsMarker->setLabel(QwtText(QStringLiteral("<b>%1</b>").arg(QStringLiteral("%1 Fps").arg(qRound(fps)))));
    m_FrameCount = 0;
    m_FpsStartMs = now;
  }
}

QString QtVarnPlot::fpsText() const { return m_FpsMarker->label().text(); }

void QtVarnPlot::setPlotEnabled(const bool& enable) {
  if (!enable) {
    for (const QtVarnCurveRef& c : qAsConst(m_Curves)) {
      // Outdates the passes still queued in the weeder, while the spin ends the one that may be
      // running in the curve.
      m_LodWeeder->cancelBatch();
      spin([&] { c->cancelLodWeed(); }, [&] { return c->isLodWeedIdle(); });
    }
    // Ends the weeder's thread alone; the workers' threads keep running. On a second disable both
    // calls do nothing, and the flag below keeps the signals from being cut again.
    m_LodWeederThread->quit();
    m_LodWeederThread->wait();
    if (m_WorkersConnected) {
      disconnectWorkers();
      m_WorkersConnected = false;
    }
    return;
  }
  if (m_WorkersConnected)
    return;
  // Connected before the thread starts and the request goes out, so no result arrives without a
  // receiver.
  connectWorkers();
  if (!m_LodWeederThread->isRunning())
    m_LodWeederThread->start(QThread::InheritPriority);
  // Passes were dropped while the plot was suspended, so highlight data are requested anew for all
  // curves.
  emit updateLodWeedData(m_Curves, canvasView());
  m_WorkersConnected = true;
}

void QtVarnPlot::ResetPlot() {
  const QVector<QtVarnCurveRef> curves = m_Curves;
  m_LodWeeder->cancelBatch();
  // replot hands the canvas's selected curve to the workers as well, so the selection has to go
  // before the curves do.
  m_Canvas->clearSelection();
  for (const QtVarnCurveRef& c : curves)
    waitForCurve(c);
  // No worker is inside a curve once one pass holds every curve lock.
  QVector<QReadWriteLock*> held;
  lockCurves(curves, held);
  for (QReadWriteLock* l : qAsConst(held))
    l->unlock();
  for (const QtVarnCurveRef& c : curves)
    c->detach();
  m_Curves.clear();
  m_CurveCounter = 0;
  emit PlottedCurvesCount(m_CurveCounter);
  resetZoom();
}

// Takes all the locks or none. The held list must be empty on entry, because a failed round
// unlocks and clears whatever is in it; on false it comes back empty.
bool QtVarnPlot::lockCurves(const QVector<QtVarnCurveRef>& curves, QVector<QReadWriteLock*>& held) {
  const int64_t until = m_Clock->NowMs() + kSpinLimitMs;
  do {
    bool all = true;
    for (const QtVarnCurveRef& c : curves) {
      if (!c->curveLock()->tryLockForWrite()) {
        all = false;
        break;
      }
      held.append(c->curveLock());
    }
    if (all)
      return true;
    // If the third of three curves is busy, the first two are released before the next try.
    // Waiting while holding them could block against a worker that holds several curves itself.
    for (QReadWriteLock* l : qAsConst(held))
      l->unlock();
    held.clear();
    QThread::yieldCurrentThread();
  } while (m_Clock->NowMs() < until);
  return false;
}

void QtVarnPlot::rebindCurve(const QtVarnCurveRef& curve, QtVarnPlotItem* item) {
  // Stopping the passes first makes a worker inside the curve let go of its lock sooner, which
  // shortens the locking that follows.
  waitForCurve(curve);
  QVector<QReadWriteLock*> held;
  const bool locked = lockCurves({curve}, held);
  // Holding the lock no worker can issue a new weed id: once the weed pass
  // of an id issued before stops, nothing reads the old series data.
  const bool stopped = locked && waitForCurve(curve);
  // Otherwise a worker is stuck inside the curve: the old data stay.
  if (stopped)
    curve->setPlotItem(item);
  for (QReadWriteLock* l : qAsConst(held))
    l->unlock();
}

void QtVarnPlot::resetZoom() {
  QStack<QRectF> stack = m_Zoomer->zoomStack();
  while (stack.size() > 1)
    stack.pop();
  if (stack.isEmpty())
    stack.push(kBaseZoom);
  stack[0] = kBaseZoom;
  // Index -1 selects the top of the stack, which is the base, now the sole entry.
  m_Zoomer->setZoomStack(stack, -1);
}

// Goes back to the base and leaves a mark for updatePlot: the next rebound data set a new base
// even if the old one would still contain them.
void QtVarnPlot::rebaseZoom() {
  m_Zoomer->zoom(0);
  m_RebaseZoom = true;
}

// True switches zooming of this axis off, for the rubber band and the wheel alike, and leaves the
// other axis as it is.
void QtVarnPlot::horizontalZoomToggle(bool onoff) {
  m_Zoomer->setAxisZoomEnabled(QwtPlot::xBottom, !onoff);
  m_Magnifier->setAxisEnabled(QwtPlot::xBottom, !onoff);
}

void QtVarnPlot::verticalZoomToggle(bool onoff) {
  m_Zoomer->setAxisZoomEnabled(QwtPlot::yLeft, !onoff);
  m_Magnifier->setAxisEnabled(QwtPlot::yLeft, !onoff);
}

void QtVarnPlot::DisableZoomOut() { m_Zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::NoButton); }
void QtVarnPlot::EnableZoomOut() { m_Zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton); }

QString QtVarnPlot::zoomText() const { return m_ZoomMarker->label().text(); }

void QtVarnPlot::updateCurrentZoom() {
  const QwtScaleDiv x = axisScaleDiv(QwtPlot::xBottom), y = axisScaleDiv(QwtPlot::yLeft);
  const double W = canvas()->width(), H = canvas()->height();
  const double xw = x.interval().isValid() ? x.interval().width() : 0.0;
  const double yw = y.interval().isValid() ? y.interval().width() : 0.0;
  const double area = xw * yw;
  const QRectF base = m_Zoomer->zoomBase();
  // An empty view has no percentage: the label keeps the last one.
  if (area != 0.0) {
    // Compares areas, not widths: a base of 1000 by 1000 seen through a 500 by 500 view gives
    // 400%.
    const double percent = base.width() * base.height() / area * 100;
    m_ZoomMarker->setLabel(QwtText(QStringLiteral("<b>%1%</b>").arg(percent, 0, 'D', 0)));
  }
  // The two labels are pinned to the view's upper corners, so they have to be moved with each
  // change of scale.
  m_ZoomMarker->setValue(x.lowerBound(), y.upperBound());
  m_FpsMarker->setValue(x.upperBound(), y.upperBound());
  const QtVarnPlotSettings& s = m_PlotSettings;
  for (int k = 0; k < m_Curves.size(); ++k) {
    QtVarnPlotCurve& c = *m_Curves.at(k);
    c.clearPovPixmap();
    const QColor colour(CurveColourName(quint64(k)));
    // Dense view: more than two x units per pixel column and more than two units of area per
    // pixel. On an 800 by 400 canvas a 2000 by 1000 view passes both tests (2000 > 1600, 2000000 >
    // 640000) and is drawn plain; at 1500 wide the symbols return.
    if (xw > 2 * W && area > 2 * (W * H)) {
      c.setRenderHint(QwtPlotItem::RenderAntialiased, false);
      c.setSymbol(new QwtSymbol(QwtSymbol::NoSymbol));
      continue;
    }
    c.setRenderHint(QwtPlotItem::RenderAntialiased, true);
    // Still dense along x but small in area: the symbols stay and the line goes back to the
    // thinnest pen.
    if (xw > 2 * W)
      c.setPen(colour, 0, Qt::SolidLine);
    // Qwt's built-in shapes are numbered 0 to 14, so curve 15 starts again with the shape of curve
    // 0. Each curve needs its own object, since setSymbol takes ownership and deletes the previous
    // one.
    auto* symbol = new QwtSymbol(static_cast<QwtSymbol::Style>(k % 15), QBrush(QColor(QStringLiteral("Dimgray"))),
                                 QPen(QBrush(colour), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
                                 QSize(s.SymbolSize, s.SymbolSize));
    symbol->setCachePolicy(QwtSymbol::Cache);
    c.setSymbol(symbol);
  }
  // Has to run before the label step, which measures the ticks this call sets.
  updateAuxiliaryScales();
  updateXLabelStep();
}

namespace {
// The raw bounds with the ticks where value × factor is round: the scale
// engine divides the physical range, the ticks are taken back to raw.
QwtScaleDiv PhysicalDiv(const QwtScaleDiv& raw, double factor, int maxMajor, int maxMinor) {
  // A factor of 1 changes nothing, and with 0 or a non-finite one the ticks could not be divided
  // back.
  if (factor == 1.0 || factor == 0.0 || !std::isfinite(factor))
    return raw;
  const double lo = raw.lowerBound(), hi = raw.upperBound();
  // A finite factor can still overflow the product; the raw division is used then.
  if (!std::isfinite(lo * factor) || !std::isfinite(hi * factor))
    return raw;
  // For raw bounds 0 to 1000 and a factor of 0.05 the engine divides 0 to 50; its tick at 10 goes
  // back as 10 / 0.05 = 200.
  const QwtScaleDiv physical = QwtLinearScaleEngine().divideScale(lo * factor, hi * factor, maxMajor, maxMinor);
  QList<double> ticks[QwtScaleDiv::NTickTypes];
  for (int t = 0; t < QwtScaleDiv::NTickTypes; ++t)
    for (double v : physical.ticks(t))
      ticks[t].append(v / factor);
  return QwtScaleDiv(lo, hi, ticks);
}
} // namespace

void QtVarnPlot::updateAuxiliaryScales() {
  const QwtScaleDiv x = axisScaleDiv(QwtPlot::xBottom), y = axisScaleDiv(QwtPlot::yLeft);
  const auto divOf = [this](const QwtScaleDiv& raw, int axis, const AxisScaleDraw* draw) {
    return PhysicalDiv(raw, draw->m_Factor, axisMaxMajor(axis), axisMaxMinor(axis));
  };
  setAxisScaleDiv(QwtPlot::xTop, divOf(x, QwtPlot::xTop, m_XTopScaleDraw));
  setAxisScaleDiv(QwtPlot::yRight, divOf(y, QwtPlot::yRight, m_YRightScaleDraw));
  // Swapped, the physical axis is the bottom or left one: same bounds, so
  // this does not move the view.
  if (m_XBottomScaleDraw->m_Factor != 1.0) {
    const QwtScaleDiv d = divOf(x, QwtPlot::xBottom, m_XBottomScaleDraw);
    // A changed division reaches the axis widget through updateAxes, and its scaleDivChanged leads
    // back to updateCurrentZoom. The second time the computed division equals the current one, so
    // this comparison ends the cycle.
    if (d != x)
      setAxisScaleDiv(QwtPlot::xBottom, d);
  }
  if (m_YLeftScaleDraw->m_Factor != 1.0) {
    const QwtScaleDiv d = divOf(y, QwtPlot::yLeft, m_YLeftScaleDraw);
    if (d != y)
      setAxisScaleDiv(QwtPlot::yLeft, d);
  }
  updateAxes(); // the axis widgets take the new divisions
}

int QtVarnPlot::LabelStep(const QwtScaleDraw& draw, const QList<double>& ticks, const QFont& font) {
  const int n = ticks.size();
  // Looks for the smallest step at which neighbouring labels do not overlap. With ten ticks, step
  // 2 tests the labels 0, 2, 4, 6 and 8, each against the one before it.
  for (int step = 1; step < n; ++step) {
    QRect prev = draw.boundingLabelRect(font, ticks.at(0));
    bool fits = true;
    for (int i = step; i < n && fits; i += step) {
      const QRect r = draw.boundingLabelRect(font, ticks.at(i));
      fits = !r.intersects(prev);
      prev = r;
    }
    if (fits)
      return step;
  }
  // No step fits: n lies past the last index, so counting from the first tick reaches no second
  // label. An empty list gives 1, never 0.
  return qMax(1, n);
}

void QtVarnPlot::updateXLabelStep() {
  const QFont font(QStringLiteral("DIN"), 9);
  for (const auto& a : {std::make_pair(int(QwtPlot::xBottom), m_XBottomScaleDraw),
                        std::make_pair(int(QwtPlot::xTop), m_XTopScaleDraw)}) {
    if (!axisEnabled(a.first))
      continue;
    const QList<double> ticks = axisScaleDiv(a.first).ticks(QwtScaleDiv::MajorTick);
    if (ticks.isEmpty())
      continue;
    a.second->m_LabelStep = LabelStep(*a.second, ticks, font);
    axisWidget(a.first)->update();
  }
  updateLayout();
}

// The list must not be empty, as takeLast requires an element. The local reference keeps the curve
// alive until its passes have stopped and it is detached.
void QtVarnPlot::removeLastCurve() {
  const QtVarnCurveRef c = m_Curves.takeLast();
  m_LodWeeder->cancelBatch();
  waitForCurve(c);
  c->detach(); // deleted by its last holder
  --m_CurveCounter;
}

void QtVarnPlot::placeLegend() {
  const QtVarnPlotSettings& s = m_PlotSettings;
  // Positions 0 to 3 are Qwt's docked sides; a higher value means a window of its own. The docked
  // legend is removed when legends are off or the window takes over.
  if (!s.LegendEnable || s.LegendPosition > 3)
    if (legend() != nullptr || !s.LegendEnable)
      insertLegend(nullptr);
  if (!s.LegendEnable || s.LegendPosition <= 3) {
    delete m_LegendWindow;
    m_LegendWindow = nullptr;
  }
  if (!s.LegendEnable)
    return;
  if (s.LegendPosition > 3) {
    if (m_LegendWindow == nullptr) {
      // Has no parent, so it is a top-level window that the plot must delete itself.
      m_LegendWindow = new QwtLegend;
      m_LegendWindow->setWindowTitle(QStringLiteral("Plot Legend"));
      connect(this, &QwtPlot::legendDataChanged, m_LegendWindow, &QwtAbstractLegend::updateLegend);
      m_LegendWindow->show();
      // Sends the legend data once more, because the window was connected after the existing items
      // had announced theirs.
      updateLegend();
    }
    return;
  }
  const auto position = static_cast<QwtPlot::LegendPosition>(s.LegendPosition);
  // A legend already on the right side is kept, as this runs with each updatePlot and a new widget
  // would lose its state.
  if (legend() == nullptr || plotLayout()->legendPosition() != position) {
    auto* docked = new QwtLegend;
    docked->setDefaultItemMode(QwtLegendData::Checkable);
    connect(docked, &QwtLegend::checked, this, [this](const QVariant& info, bool on, int) { legendChecked(info, on); });
    insertLegend(docked, position, -1);
  }
}

void QtVarnPlot::placeLegendItem() {
  const QtVarnPlotSettings& s = m_PlotSettings;
  if (!s.LegendItemEnable) {
    // Deleting a plot item also detaches it from the plot; a null pointer is fine here.
    delete m_LegendItem;
    m_LegendItem = nullptr;
    return;
  }
  if (m_LegendItem == nullptr) {
    m_LegendItem = new LegendItem;
    m_LegendItem->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    m_LegendItem->setTextPen(QPen(Qt::white));
    m_LegendItem->setBorderPen(QPen(Qt::white));
    QColor gray(Qt::gray);
    gray.setAlpha(200);
    m_LegendItem->setBackgroundBrush(QBrush(gray));
    m_LegendItem->attach(this);
  }
  // In Qwt 0 means no limit on the columns; a negative setting is treated as that instead of
  // wrapping to a huge unsigned number.
  m_LegendItem->setMaxColumns(static_cast<uint>(qMax(0, s.LegendItemNofColumns)));
  m_LegendItem->setAlignment(Qt::Alignment(s.LegendItemAlignment));
  // Any setting other than the per-item one falls back to a single background behind the whole
  // legend.
  const bool perItem = s.LegendItemBackground == QwtPlotLegendItem::ItemBackground;
  m_LegendItem->setBackgroundMode(perItem ? QwtPlotLegendItem::ItemBackground : QwtPlotLegendItem::LegendBackground);
  m_LegendItem->setBorderRadius(perItem ? 4 : 8);
  m_LegendItem->setMargin(perItem ? 0 : 4);
  m_LegendItem->setSpacing(perItem ? 4 : 2);
  m_LegendItem->setItemMargin(perItem ? 2 : 0);
  QFont font = m_LegendItem->font();
  // Qt accepts only point sizes above zero.
  font.setPointSize(qMax(1, s.LegendItemSize));
  m_LegendItem->setFont(font);
}

void QtVarnPlot::updatePlot(const QtVarnPlotItemsModel*) {
  enum class Change { kNone, kAdded, kRemoved } change = Change::kNone;
  // Marks that a redraw is owed. Changing the zoom stack below may already call replot, which
  // clears the mark.
  m_ReplotPending = true;
  const QtVarnPlotSettings s = m_PlotSettings;
  placeLegend();
  placeLegendItem();
  const QList<QPersistentModelIndex> list = m_Model != nullptr ? m_Model->numberingList()
                                                               : QList<QPersistentModelIndex>();
  const int target = m_Model != nullptr ? m_Model->targetPlotCount() : 0;
  if (target != m_Curves.size()) {
    while (m_Curves.size() > qMax(0, target)) {
      removeLastCurve();
      change = Change::kRemoved;
    }
    // Stops early when the model lists fewer rows than its target; a later update can add the
    // rest.
    while (m_Curves.size() < target && int(m_CurveCounter) < list.size()) {
      addCurve(m_Model->getItem(list.at(int(m_CurveCounter))));
      change = Change::kAdded;
    }
  }
  // The loop below reads list.at(k) for each curve, so no curve may outlast its row. Without a
  // model both list and target are empty, all curves go, and the loop never reaches the null
  // pointer.
  while (list.size() < m_Curves.size()) {
    removeLastCurve();
    change = Change::kRemoved;
  }

  const int index = int(m_Zoomer->zoomRectIndex());
  QStack<QRectF> stack = m_Zoomer->zoomStack();
  if (stack.isEmpty())
    stack.push(QRectF());
  const QRectF saved = stack[0];
  // Collects the new range from zero while the old base waits in saved for the comparison further
  // down.
  stack[0] = QRectF(0, 0, 0, 0);
  const bool isDsp = isDspPlot();
  bool rebound = false;
  bool counted = false, levelled = false;
  QRectF levels;
  double bottom = 0.0; // full scale, lowered to the lowest level an empty result could have shown
  for (int k = 0; k < m_Curves.size(); ++k) {
    const QtVarnCurveRef& c = m_Curves.at(k);
    QtVarnPlotItem* item = m_Model->getItem(list.at(k));
    const void* p = isDsp ? static_cast<const void*>(item->dspResultPointer()) : item->dataPointer();
    // Asks without blocking whether new data are ready. The pointer comparison that follows also
    // catches an item whose buffer differs although no slot was ready.
    const bool got = isDsp ? item->readyDspSlots().tryAcquire(1) : item->readyDataSlots().tryAcquire(1);
    if (got || p != c->dataPointer()) {
      rebindCurve(c, item);
      rebound = true;
      if (isDsp)
        item->freeDspSlots().release();
      else
        item->freeDataSlots().release();
    }
    const int icon = int(s.LegendItemSize * 0.8);
    c->setLegendIconSize(QSize(icon, icon));
    c->setPen(QColor(CurveColourName(quint64(k))), s.LineWidth, Qt::SolidLine);
    // Curves without a symbol stay so: updateCurrentZoom decides by density, and this only
    // refreshes size and colour of those that have one.
    if (c->symbolStyle() != QwtSymbol::NoSymbol) {
      auto* symbol = new QwtSymbol(static_cast<QwtSymbol::Style>(k % 15), QBrush(QColor(QStringLiteral("Dimgray"))),
                                   QPen(QBrush(QColor(CurveColourName(quint64(k)))), 0, Qt::SolidLine,
                                        Qt::SquareCap, Qt::BevelJoin),
                                   QSize(s.SymbolSize, s.SymbolSize));
      symbol->setCachePolicy(QwtSymbol::Cache);
      c->setSymbol(symbol);
    }
    // Has to precede the test below, which compares the bottom of the curve's range with this
    // floor.
    c->setLevelFloor(levelFloorOf(*c));
    const QRectF r = c->boundingRect();
    const bool checked = item->data(0, Qt::CheckStateRole).toInt() > 0;
    // With VisRescale on only checked curves shape the range; with it off hidden ones count too,
    // so toggling a curve does not move the view.
    if (checked || !s.VisRescale) {
      // Horizontally each counted curve contributes, even one without levels; the vertical extent
      // is replaced after the loop.
      stack[0] = counted ? stack[0].united(r) : r;
      // A result with no bins above its floor has no level to show: its
      // stand-in level, thousands of dB down, would squash every other.
      if (!(r.top() <= c->levelFloor())) {
        // The condition is a negated comparison, so a NaN floor or level, which compares false,
        // also ends up here.
        levels = levelled ? levels.united(r) : r;
        levelled = true;
      } else {
        bottom = std::min(bottom, levelBottomOf(*c));
      }
      counted = true;
    }
    c->setVisible(checked);
  }
  if (counted) {
    // Only empty bins: the range runs from full scale down to the lowest
    // level such data could have shown, so the line on its bottom reads as
    // "below that", never as a level at full scale.
    const bool low = std::isfinite(bottom) && bottom < 0.0;
    // Three cases: real levels give their own range; empty results with a bottom of -120 give -120
    // up to 0, that is y = -120 and h = 120; failing both, the default range is used.
    const double y = levelled ? levels.top() : low ? bottom : kBaseZoom.top();
    const double h = levelled ? levels.height() : low ? -bottom : kBaseZoom.height();
    stack[0] = QRectF(stack[0].left(), y, stack[0].width(), h);
  }
  if (rebound)
    m_Canvas->refreshMarker(); // the read-outs show the new data's values, not the old ones
  // Without a rebase the old base survives if it contains the new range, is less than twice as
  // high and has the same width rounded up, so small changes do not make the view jump. An old
  // height of 1000 is kept for a new 600 (ratio 1.67) but not for 400 (2.5).
  if (m_RebaseZoom && rebound)
    m_RebaseZoom = false; // the new quantity's data set the base
  else if (saved.contains(stack[0]) && stack[0].height() != 0 && saved.height() / stack[0].height() < 2 &&
           std::ceil(saved.width()) == std::ceil(stack[0].width()))
    stack[0] = saved;
  if (!(stack[0] == saved)) {
    // Adds an eighth of the height above and below: 800 becomes 1000. The next update with the
    // same data then finds 1000 / 800 = 1.25 and keeps this base.
    const double m = std::fabs(stack[0].height() / 8);
    stack[0] = QRectF(stack[0].x(), stack[0].y() - m, stack[0].width(), stack[0].height() + 2 * m);
    // Drops the zoom levels beyond the current one, so the top of the stack is the view the user
    // is in. At index 1 a stack of four shrinks to two.
    while (stack.size() > index + 1)
      stack.pop();
    if (s.NewCurveZoomReset && change == Change::kAdded)
      while (stack.size() > 1)
        stack.pop();
    // If no curve counted, the range still has zero width and cannot serve as a zoom base, so the
    // default is restored.
    if (!m_Curves.isEmpty() && stack[0].width() >= 1e-12)
      m_Zoomer->setZoomStack(stack, -1);
    else
      resetZoom();
  }
  if (change == Change::kAdded) {
    // Skipped if the zoomer has already replotted on the new stack; it does not when the visible
    // range stayed the same.
    if (m_ReplotPending)
      replot();
    emit PlottedCurvesCount(m_CurveCounter);
    return;
  }
  if (m_ReplotPending)
    replot();
  if (change == Change::kRemoved)
    emit PlottedCurvesCount(m_CurveCounter);
}
