// The rubber-band zoom of a graph plot: one zoomer on the time axes (common
// vertical axis) or one per view axis (independent axes), and one on the
// spectrum axes. Every zoom becomes the plot's own axis layout, a reload of
// the visible part of the affected curves and updated cursors.
#pragma once

#include <QRectF>
#include <QWidget>

#include <vector>

class GraphView;
class QwtPlotZoomer;
class ScaleZoomer;

class GraphViewZoomer : public QWidget {
  Q_OBJECT
public:
  explicit GraphViewZoomer(GraphView* plot);
  ~GraphViewZoomer() override;
  GraphView* Plot() const { return m_Plot; }

  void Rebuild(int count, bool common);
  void SetTimeZoomBase();
  void SetAxisZoomBase(int i);
  void SetSpectrumZoomBase();
  void ZoomHorizontalIn();
  void ZoomHorizontalOut();
  void ZoomVerticalIn();
  void ZoomVerticalOut();
  void ReapplyZoom(int kind);
  // The ranges the zoomers show now: the time zoomer's or every view
  // axis's, then the spectrum zoomer's beside records.
  std::vector<QRectF> ShownRects() const;
  // Those ranges shown again, each over its zoomer's base, as a zoom the
  // plot keeps; the cursors are not moved by it. False when nothing is
  // zoomed or the zoomers are not those the ranges were taken from.
  bool ShowAgain(const std::vector<QRectF>& rects);
  void AbortRubberBand(bool skip);

  // Spectrum rubber bands are offered only beside time traces.
  void SetPickerEnabled(bool on);
  bool PickerEnabled() const;

  QwtPlotZoomer* TimeZoomer() const;
  QwtPlotZoomer* SpectrumZoomer() const;
  int AxisZoomerCount() const { return static_cast<int>(m_AxisZoomers.size()); }
  QwtPlotZoomer* AxisZoomer(int i) const;

public slots:
  void OnRectZoom(QRectF rect);
  void OnRectZoomFFT(QRectF rect);

private:
  enum Step { HorizontalIn, HorizontalOut, VerticalIn, VerticalOut };

  ScaleZoomer* MakeZoomer(int xAxis, int yAxis, int xIndex, int yIndex);
  void CreateTimeZoomer();
  void Install();
  QRectF TimeStackEntry(const QRectF& timeBase) const;
  void GiveSpectrumBase();
  void ReloadCurves(int kind, const QRectF& range, int axis);
  void ApplyZoomedAxes();
  void ZoomAction(Step step);
  bool Mixed() const;
  std::vector<ScaleZoomer*> ShownZoomers() const;

  GraphView* m_Plot;
  ScaleZoomer* m_TimeZoomer = nullptr;
  std::vector<ScaleZoomer*> m_AxisZoomers;
  ScaleZoomer* m_SpectrumZoomer = nullptr;
  QRectF m_TimeBase;
  QRectF m_SpectrumBase;
  std::vector<QRectF> m_AxisBases;
  bool m_Updating = true;
  bool m_Installing = false;
  int m_SignalCount = 0;
};
