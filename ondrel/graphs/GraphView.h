// The plotting area of a graph window: one trace per view (curve, dot
// curve, four view markers), the time and spectrum axes, common or per-view
// vertical axes, and the reactions to the views' properties and to drops.
#pragma once

#include "AxisMappedItem.h"
#include "PlotAxes.h"

#include <Pellory.h>
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class CResult;
class CView;
class GraphViewCursor;
class GraphViewZoomer;
class QwtPlot;
class QwtPlotGrid;
class QwtPlotPicker;

using channelType = int; // 0 time traces, 1 spectrum traces

// The marker of one measurement node, with the node it stands for.
struct MeasureMarkerEntry {
  QPointer<QObject> node;
  std::unique_ptr<ViewMarker> marker;
};

// What the data places (harmonics, measurements) is drawn over the curves
// and under what the user places (cursor lines and their read-outs, at
// Qwt's marker default): its labels never cover a cursor's.
constexpr double kDataMarkerZ = 25.0;

struct TraceRecord {
  explicit TraceRecord(const PlotAxes* axes);
  CResult* result = nullptr;
  ViewCurve curve;
  ViewCurve dots;
  ViewMarker label;
  ViewMarker position;
  ViewMarker firstCursor;
  ViewMarker secondCursor;
  std::vector<std::unique_ptr<QwtPlotMarker>> fftMarkers;
  bool spectrum = false;
  // Whether "spectrum" was taken from a source that was there; a view made
  // before its source (from a setup) learns its kind at its first binding.
  bool kindKnown = false;
  // The units the trace was placed with: a result that comes in others is
  // placed anew, as an added source would be.
  QString horizontalUnit;
  QString verticalUnit;
  int axisIndex = 1;
};

// What a window's zoomers show, and over which frames of its views: those
// of the time and spectrum views with their counts, and the units of the
// bottom and left axes.
struct ShownZoom {
  bool zoomed = false;
  std::vector<QRectF> rects;
  PlotFrame frames[2];
  int counts[2] = {0, 0};
  QString units[2];
};

class GraphView : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  GraphView(const QRect& geometry, QWidget* parent);
  ~GraphView() override;

  int OnPropertyNotify(ISProperty& property, int reason) override;

  QwtPlot* Plot() const { return m_Plot; }
  PlotAxes& Axes() { return m_Axes; }
  GraphViewCursor* Cursor() const { return m_Cursor.get(); }
  GraphViewZoomer* Zoomer() const { return m_Zoomer.get(); }
  bool Independent() const;
  const std::map<CView*, std::unique_ptr<TraceRecord>>& Traces() const { return m_Traces; }
  TraceRecord* Trace(CView* view) const;
  const std::map<CView*, AxisFrameEntry>& AxisFrames() const { return m_AxisFrames; }
  int TimeCount() const { return m_TimeCount; }
  int SpectrumCount() const { return m_SpectrumCount; }
  int TraceCount() const { return m_TraceCount; }
  CView* SelectedView() const { return m_SelectedView; }
  const PlotFrame& TimeFrame() const { return m_TimeFrame; }
  const PlotFrame& SpectrumFrame() const { return m_SpectrumFrame; }

  // The least height that leaves a usable canvas above the time axis and
  // the cursor band (reserved whether the cursors are on or not).
  int MinimumCanvasHeight() const;
  QSize minimumSizeHint() const override;
  // The width that shows the cursor read-out with all its columns.
  int NeededWidth() const;

  void UpdateAxes();
  // The bottom and left axes read in these units, the window's frame and
  // cursors with them.
  void ShowFrameUnits(const QString& horizontal, const QString& vertical);
  void UpdateVerticalAxes();
  void SetCursorEnable(bool on);
  void SetCursorValue(bool on);
  void ResetCursor();
  void UpdateCursorReadout();
  void SetAxisColor(int axis, const QColor& colour);
  void ResetResultChanged(CView* view);
  void SetFixedScaleDivision(bool on) { m_FixedScaleDivision = on; }

  // Curves.
  void UpdateViewCurve(CView* view, bool rebind, bool updateAxes);
  void BindViewResult(CView* view);
  bool RefineVisibleWindow(CView* view, double xFrom, double xTo, bool whole);
  void UpdateSampleDots(CView* view, double xFrom, double xTo);
  bool GetValueAt(CView* view, double x, double& y);
  void AttachTrace(TraceRecord* trace, bool attach);
  void HideTrace(CView* view);
  void RenumberAxes(int removedIndex, bool wasSelected);
  QString ViewLabel(CView* view);
  void ApplyViewColor(CView* view);
  bool GetSourceKind(QString path);
  // The result a view of that source path draws.
  CResult* FindResult(const QString& path);
  bool RefuseMixedUnits(QString path);
  // Whether a source of that path would join a graph of the other kind, or
  // traces of its kind in other units.
  bool MixesUnits(const QString& path);
  // The view's result now comes in other units than its trace was placed
  // with: the window places the view anew.
  bool UnitsChanged(CView* view);
  // The view's math node switched between a spectrum and a record: the
  // window places the view anew, the plot does not bind it meanwhile.
  bool KindChanged(CView* view);

  // Axis ranges from the lists or, where empty, from the frames; per-view
  // vertical centres follow.
  void RecomputeAxes(const std::vector<double>& xLow, const std::vector<double>& xHigh, const std::vector<double>& yLow,
                     const std::vector<double>& yHigh, bool horizontal, bool vertical, bool selectedOnly);
  void StoreFrameToGraph();
  void ResetZoom(bool resetCentres);
  void RefreshMarkersAndCursor(bool reset);
  void SetMarkerEnable(bool on);
  void UpdateFftMarkers(CView* view);
  void RemoveFftMarkers(CView* view, bool remove);
  void SetFftMarkers(ISBag* fft, bool show);
  bool MarkerSwitch() const { return m_MarkerSwitch; }
  // Measurement markers, one per measurement node on a viewed spectrum.
  void UpdateMeasureMarkers(CView* view);
  void RemoveMeasureMarkers(CView* view, bool remove);
  void SetMeasureMarker(ISBag* measure, bool show);
  void OnMeasureSourceChanged(const ISBag* node);
  const std::map<const ISBag*, MeasureMarkerEntry>& MeasureMarkers() const { return m_MeasureMarkers; }
  void HorizontalZoomIn();
  void HorizontalZoomOut();
  void VerticalZoomIn();
  void VerticalZoomOut();
  bool FindViewAt(double x, double y, double tolX, double tolY);
  bool HitTestView(double x, double y, double tolX, double tolY, CView* view, TraceRecord* trace);
  bool HorizontalDrag() const { return m_HorizontalDrag; }
  bool VerticalDrag() const { return m_VerticalDrag; }
  bool Dragging() const { return m_Dragging; }
  bool MousePressed() const { return m_MousePressed; }
  bool FrameHeld() const { return m_FrameHeld; }
  void SetFrameHeld(bool on);
  // At the end of a start's setup: the ranges shown, the setup's, are a
  // zoom kept through the first result of each view whose frame they lie
  // in, in their units.
  void HoldSavedZoom();
  bool SavedZoomHeld() const { return !m_SavedZoomViews.empty(); }
  bool WriteBack() const { return m_WriteBack; }
  void SetWriteBack(bool on) { m_WriteBack = on; }
  bool FixedScaleDivision() const { return m_FixedScaleDivision; }

signals:
  void SigViewDroppedWfmFile(QString strFilename);
  void SigDroppedWindowName(QString strWndName);

public slots:
  void PlotShifter(QPoint actualMousePosition);
  void ComponentSelector(const QPointF& pos);
  void OnHorizontalPos(int pos);
  void OnVerticalPos(int pos);
  void OnAddView(ISBag* pBag);
  void OnUpdateView(CView* pView);
  int CalculateAxisMinMax(channelType type);
  void OnChannelSelect(CView* pView);
  void OnRemoveTrace(ISBag* pBag);
  void OnTraceRemoved();
  void OnRemoveMeasureNodes(QStringList list);
  bool GetSetupLoadedStatus();
  // In a program whose setup has not been read yet, or while one is read.
  bool SetupLoading();
  void OnTabbedViewModeChanged();
  void ChangeVerticalCenter(CView* pView, double dVertCenter);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void ConfigureTraceAxes();
  ShownZoom TakeShownZoom() const;
  // Shown again after a layout that left the views' frames as they were.
  void ShowZoomAgain(const ShownZoom& zoom);
  // After the first result of the view since a start has set the frame.
  void ShowSavedZoom(CView* view);
  // The zoom shown again over bases laid out anew for the views there.
  void ShowZoomOverNewBases(const std::vector<QRectF>& rects, const ShownZoom& before);
  // The units of the first trace of that kind, or the kind's defaults.
  void KindUnits(bool spectrum, QString& horizontal, QString& vertical) const;
  void ApplyResultUnits(TraceRecord* trace);
  void SetUnits(int axis, int index, const QString& horizontal, const QString& vertical);
  ISBag* RootBag();
  void ShowViewInList(CView* view);
  void SetupViewMarkers(CView* view, TraceRecord* trace);
  void PutOnAxes(TraceRecord* trace, int x, int y, bool perView);
  AxisLayout Layout() const;
  void ZoomStep(void (GraphViewZoomer::*step)());
  void RefineEnabled(double xFrom, double xTo);
  void Tolerances(int index, double& tolX, double& tolY) const;
  bool TryPick(double x, double y, double tolX, double tolY);
  // Entries whose node is gone: their markers go too.
  void DropGoneMeasureMarkers();
  // Whether a view of that source is switched on: a marker of a view
  // switched off stays hidden whatever the switches say.
  bool ShowsSource(const QString& source) const;

  QwtPlot* m_Plot;
  PlotAxes m_Axes;
  QWidget* m_Window;
  PlotFrame m_TimeFrame{0, 1e-7, -2.5, 2.5};
  PlotFrame m_SpectrumFrame{0, 500, -130, 0};
  // The frames the views give, time and spectrum, whatever is zoomed.
  PlotFrame m_GivenFrames[2];
  ShownZoom m_SavedZoom;
  std::vector<CView*> m_SavedZoomViews;
  // Views that joined a zoomed window and have not drawn a result since:
  // their first frame is theirs alone, not a change of the others'.
  std::vector<CView*> m_JoinedViews;
  // What the views showed before the last of them was switched off.
  ShownZoom m_ZoomOfViewsOff;
  ShownZoom m_ZoomBeforeRemoval;
  int m_TimeCount = 0;
  int m_SpectrumCount = 0;
  std::map<CView*, std::unique_ptr<TraceRecord>> m_Traces;
  std::map<CView*, AxisFrameEntry> m_AxisFrames;
  std::map<const ISBag*, MeasureMarkerEntry> m_MeasureMarkers;
  int m_TraceCount = 0;
  int m_AxisCounter = -1;
  CView* m_SelectedView = nullptr;
  bool m_FrameHeld = false;
  bool m_WriteBack = false;
  bool m_ZoomReset = false;
  bool m_FixedScaleDivision = false;
  bool m_MarkerSwitch = true;
  bool m_MousePressed = false;
  bool m_Dragging = false;
  bool m_HorizontalDrag = false;
  bool m_VerticalDrag = false;
  QPointF m_LastDrag;
  QwtPlotGrid* m_Grid;
  QwtPlotPicker* m_ClickPicker;
  QwtPlotPicker* m_DragPicker;
  std::unique_ptr<GraphViewCursor> m_Cursor;
  std::unique_ptr<GraphViewZoomer> m_Zoomer;
};
