// The Qwt curve of one plot item in one plot: the signal plot shows the
// item's samples, any other plot its DSP result. It carries the work ids,
// abort and idle flags through which the GUI thread cancels the workers'
// stale work, the entry points the workers run, and the off-screen images
// they paint for the overlays to blit. Images are QImages: only those may
// be painted outside the GUI thread.
#pragma once

#include "QtVarnLodHooks.h"
#include "QtVarnSeriesData.h"

#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

#include <monitor/MonitorClock.h>

#include "QtVarnLodBatch.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QReadWriteLock>
#include <QVector>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <shared_mutex>

class QtVarnPlotItem;

// A max or min profile: one value of the curve's sample type per sample
// index, as bytes; grown without zeroing, in huge pages when long.
using QtVarnProfileBytes = std::vector<char, QtVarnUninitialised<char>>;

class QtVarnPlotCurve : public QwtPlotCurve, public QtVarnLodHooks {
public:
  QtVarnPlotCurve(const QString& plotTitle, const int& curveIndex, QtVarnPlotItem* item, const bool& load);
  ~QtVarnPlotCurve() override;

  // GUI thread; no worker may be inside the curve (the plot cancels, waits
  // and holds the curve lock), and a weed pass that starts meanwhile finds
  // its id stale.
  void setPlotItem(QtVarnPlotItem* item);
  void setCurveTitle(const QString& name);
  void setRectOfInterest(const QRectF& rect) override;
  QRectF rectOfInterest() const;
  void setPen(const QColor& color, qreal width = 0.0, Qt::PenStyle style = Qt::SolidLine);
  void setPen(const QPen& pen);
  void setSymbol(QwtSymbol* symbol);
  QwtSymbol::Style symbolStyle() const;
  QSize symbolSize() const;

  const void* dataPointer() const { return m_DataPointer; }
  QPointF maxPoint() const;
  QPointF minPoint() const;
  QtVarnPlotItem* plotItem() const { return m_PlotItem; }
  quint64 dspXStep() const { return m_DspXStep; }
  int format() const { return m_Format; }
  int curveIndex() const { return m_CurveIndex; }
  quint64 nofSamples() const { return m_NofSamples; }
  // (index, value) of a sample; (-1, -1) past the end.
  QPointF sampleAt(quint64 index) const;

  void setXScale(double v);
  double xScale() const;
  void setYScale(double v);
  double yScale() const;
  void setXUnit(const QString& u);
  QString xUnit() const;
  void setYUnit(const QString& u);
  QString yUnit() const;
  // GUI thread: values at or below it (the level of an empty bin) are
  // drawn no lower than the visible scale's bottom; minus infinity for none.
  void setLevelFloor(double floor) { m_LevelFloor.store(floor); }
  double levelFloor() const { return m_LevelFloor.load(); }
  double lodFloor() const override { return levelFloor(); }
  // The value a point of this level is drawn at on a scale of yMap.
  static double drawnLevel(double value, double floor, const QwtScaleMap& yMap) {
    return value <= floor ? std::max(value, std::min(yMap.s1(), yMap.s2())) : value;
  }
  // The indices a paint draws, as the published list or its reduction;
  // the caller holds the curve lock (no build replaces them meanwhile) and
  // keep holds a reduction.
  const QtVarnLodIndices* drawnListLocked(QtVarnLodList& keep) const;

  void setHighlighted(const bool& on) { m_Highlighted.store(on); }
  bool isHighlighted() const { return m_Highlighted.load(); }
  void clearHighlightPixmap();
  // Reduces the latest index list to at most two points per pixel column
  // plus the last point and paints the highlight image from them. The
  // request carries the canvas maps and size: workers never read the plot.
  bool buildLodWeedData(const void* seriesDataPointer, quint64 curveWorkId, const QwtScaleMap& xMap,
                        const QwtScaleMap& yMap, const QSize& canvasSize);
  QVector<QPointF> lodWeedPoints() const;
  QImage highlightImage() const; // for tests and the overlay (try-lock there)
  QReadWriteLock& highlightLock() const { return m_HighlightLock; }

  quint64 curveWorkId() const;
  quint64 nextCurveWorkId();
  void cancelLodWeed();
  bool isLodWeedIdle() const { return m_LodWeedIdle.load(); }
  QReadWriteLock* curveLock() { return &m_CurveLock; }

  // Read under the curve work id's lock: a rebinding swaps it there.
  const void* seriesData() const;
  QReadWriteLock* lodLock() const;
  quint64 lodWorkId() const;
  void setLodWorkId(quint64 replotWorkId);
  quint64 cancelLodWork();
  bool isLodIdle() const;
  bool isLodValid() const;
  // False while the level-of-detail worker still holds the new list.
  bool publishLodData();
  QtVarnLodList latestLodIndices() const;

  bool updateLodData(const QRectF& rectOfInterest, quint64 replotWorkId);
  void updatePovPixmap(const QwtSeriesData<QPointF>* series) override;
  // A long list is drawn through the columns its build reduced it to, so a
  // paint never walks the samples on the GUI thread.
  void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
                  int from, int to) const override;
  // For tests and the benchmark: the indices a paint draws for the
  // published list, empty when the list itself is drawn.
  QtVarnLodIndices drawnIndices() const;
  // A profiler thread: folds the samples into the max and min profiles
  // once the build of the same id has ended and paints them. The request
  // carries the canvas maps, size and x ticks; the wait is bounded on the
  // clock.
  bool updateProfilePixmap(const QRectF& rectOfInterest, quint64 replotWorkId, const QtVarnCanvasView& view,
                           zynmon::MonitorClock& clock = zynmon::SystemClock());
  // The current profiles, as raw elements of the sample type.
  QByteArray maxProfile() const;
  QByteArray minProfile() const;
  QColor penColour() const;
  // Places the max/min markers for the canvas maps.
  void updateMarkers(const QwtScaleMap& xMap, const QwtScaleMap& yMap);
  QRect maxMarkerRect() const;
  QRect minMarkerRect() const;
  void setPovEnable(const bool& on) { m_PovEnable.store(on); }
  void setProfileEnable(const bool& maxProfile, const bool& minProfile);
  bool povEnabled() const { return m_PovEnable.load(); }
  bool maxProfileEnabled() const { return m_MaxProfileEnable.load(); }
  bool minProfileEnabled() const { return m_MinProfileEnable.load(); }
  void abortRendering(const quint64& workId) override;
  bool renderAbort() const { return m_RenderAbort.load(); }
  void addProfileWorkId(const quint64& replotWorkId) override;
  void lodPassStarted(const quint64& replotWorkId) override { m_LastPassStarted.store(replotWorkId); }
  QVector<quint64> profileWorkIds() const;
  void clearPovPixmap();
  // The canvas maps and size of the batch whose build runs next; the
  // persistence painting reads them, never the plot.
  void setCanvasView(const QtVarnCanvasView& view);
  QImage povImage() const;
  QRectF povRect() const;
  QImage profileImage() const;

private:
  // The overlays blit the images under their locks.
  friend class QtVarnPlotCanvas;
  QtVarnSeriesDataBase* series() const { return m_Series; }
  template <typename T> void paintPovPixmap();
  template <typename T> void reduceForDrawing();
  // Called with the render lock held; releases it.
  template <typename T>
  bool paintProfilePixmap(const QRectF& rect, quint64 replotWorkId, const QtVarnCanvasView& view,
                          zynmon::MonitorClock& clock);
  template <typename T>
  void paintProfile(QPainter& painter, const QtVarnProfileBytes& profile, const T* samples, quint64 n,
                    const QRectF& rect, const QtVarnCanvasView& view, QwtSymbol* symbol, const QColor& line) const;
  // A rebinding: no render may read the old samples.
  void stopRendering();
  void resumeRendering();

  // Held as its Qwt base by the series store, which owns it.
  QwtSeriesData<QPointF>* m_SeriesData = nullptr;
  QtVarnSeriesDataBase* m_Series = nullptr;
  const int m_CurveIndex;
  // Per pixel column of the build's canvas: the first, lowest, highest and
  // last listed sample, with the list they were taken from. Held, that list
  // is neither rewritten in place nor freed, so it is known by its address.
  struct Drawn {
    QtVarnLodList indices;
    QtVarnLodList source;
  };
  mutable QMutex m_DrawnLock;
  Drawn m_DrawnBack, m_DrawnFront;
  mutable QReadWriteLock m_HighlightLock;
  QImage m_HighlightPixmap;
  mutable QReadWriteLock m_ProfileLock;
  QImage m_ProfilePixmap;
  mutable QReadWriteLock m_PovLock;
  QImage m_PovPixmap;
  mutable QReadWriteLock m_MarkerLock;
  QImage m_MaxMarkerPixmap;
  QImage m_MinMarkerPixmap;
  QRect m_MaxMarkerRect;
  QRect m_MinMarkerRect;
  // The rect, the axis factors and units are written in the GUI thread and
  // read by workers: one small lock for them.
  mutable QMutex m_ValuesLock;
  QRectF m_RectOfInterest;
  QRectF m_PovRect;
  QReadWriteLock m_CurveLock;
  QVector<QPointF> m_LodWeedPoints;
  int m_Format = 1;
  const void* m_DataPointer = nullptr;
  QtVarnPlotItem* m_PlotItem = nullptr;
  const QString m_PlotTitle;
  quint64 m_NofSamples = 0;
  quint64 m_DspXStep = 0;
  QRectF m_BoundingRect;
  QPointF m_MaxPoint;
  QPointF m_MinPoint;
  std::atomic<bool> m_AbortLodWeed{false};
  std::atomic<bool> m_LodWeedIdle{true};
  mutable QReadWriteLock m_CurveWorkIdLock;
  quint64 m_CurveWorkId;
  mutable QReadWriteLock m_ProfileWorkIdLock;
  quint64 m_ProfileWorkId = 0;
  QwtSymbol* m_SymbolCopy = nullptr;
  std::atomic<bool> m_Highlighted{false};
  double m_XScale = 1.0;
  double m_YScale = 1.0;
  QString m_XUnit;
  QString m_YUnit;
  std::atomic<double> m_LevelFloor{-std::numeric_limits<double>::infinity()}; // read by the builds
  std::atomic<bool> m_PovEnable{false};
  std::atomic<bool> m_MaxProfileEnable{false};
  std::atomic<bool> m_MinProfileEnable{false};
  std::atomic<bool> m_RenderAbort{false};
  // The newest id of an abandoned build. An older replot's build may report
  // its abandonment after the render of a newer replot has claimed the
  // curve: that render does not wait for that build, and goes on.
  std::atomic<quint64> m_AbandonedWorkId{0};
  std::atomic<bool> m_RenderStop{false};
  // The id of the newest build that ended, queued or not: a render whose
  // build ended without queueing its id (profiles just switched off) stops.
  std::atomic<quint64> m_LastPassEnded{0};
  // The id of the newest build that passed its id check: the build itself
  // advances the series' work id, which alone does not tell that it runs.
  std::atomic<quint64> m_LastPassStarted{0};
  mutable QReadWriteLock m_ProfileRenderLock;
  // Current and back buffer each: a fold writes every byte of the back one
  // and keeps it for the render after next, so the buffers are neither
  // zeroed nor faulted in again.
  std::array<QtVarnProfileBytes, 2> m_MaxProfiles, m_MinProfiles;
  int m_ProfileIndex = 0;
  QColor m_PenColour;
  QtVarnCanvasView m_CanvasView;
  // A standard lock, which the race detector sees (Qt's own is opaque to it).
  mutable std::shared_mutex m_ProfileWorkIdsLock;
  QVector<quint64> m_ProfileWorkIds;
};
