// The legend drawn inside the canvas; its look comes from the plot.
#pragma once

#include <qwt_plot_legenditem.h>

class LegendItem : public QwtPlotLegendItem {
public:
  LegendItem() = default;
  ~LegendItem() override = default;
};
