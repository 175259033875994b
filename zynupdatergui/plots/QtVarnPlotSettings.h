// The presentation settings of one plot: legend, legend item, zoom
// behaviour, max/min marks, line width and symbol size. A plain value; the
// form limits its ranges, a stored value may lie outside them.
#pragma once

#include <QMetaType>

struct QtVarnPlotSettings {
  bool LegendEnable = false;
  int LegendPosition = 2; // QwtPlot::LegendPosition; above 3: a separate window
  bool LegendItemEnable = false;
  int LegendItemNofColumns = 1; // 0: no limit
  int LegendItemAlignment = 2;  // Qt::Alignment bits
  int LegendItemBackground = 0; // QwtPlotLegendItem::BackgroundMode
  int LegendItemSize = 8;
  bool NewCurveZoomReset = true;
  bool VisRescale = false;
  bool RePlotZoomReset = true;
  bool ShowMaxMin = true;
  int LineWidth = 1;
  int SymbolSize = 5;
};
Q_DECLARE_METATYPE(QtVarnPlotSettings)

// Registers the record under its own name, so queued connections carry it.
void RegisterPlotSettingsType();
