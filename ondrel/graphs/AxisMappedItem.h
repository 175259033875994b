// A plot item (curve or marker) drawn through the per-view scales of the
// plot's axes: with a view index above 0 on a position, the item's values
// map through that scale onto the pixels of the plot's axis.
#pragma once

#include "PlotAxes.h"

#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

template <class Item>
class AxisMapped : public Item {
public:
  explicit AxisMapped(const PlotAxes* axes) : m_Axes(axes) {}

  // Index 0 draws on the plot's own axis of that position.
  void SetScaleIndexes(int xIndex, int yIndex) {
    m_XIndex = xIndex;
    m_YIndex = yIndex;
  }
  int XIndex() const { return m_XIndex; }
  int YIndex() const { return m_YIndex; }

  void draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
            const QRectF& canvasRect) const override {
    Item::draw(painter, Mapped(xMap, this->xAxis(), m_XIndex), Mapped(yMap, this->yAxis(), m_YIndex), canvasRect);
  }

  QwtScaleMap Mapped(const QwtScaleMap& map, int position, int index) const {
    if (index <= 0 || !m_Axes || !m_Axes->Has(position, index))
      return map;
    QwtScaleMap mapped = map;
    const QwtInterval interval = m_Axes->Interval(position, index);
    mapped.setScaleInterval(interval.minValue(), interval.maxValue());
    return mapped;
  }

private:
  const PlotAxes* m_Axes;
  int m_XIndex = 0;
  int m_YIndex = 0;
};

using ViewCurve = AxisMapped<QwtPlotCurve>;
using ViewMarker = AxisMapped<QwtPlotMarker>;
