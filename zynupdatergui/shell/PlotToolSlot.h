// The main window's place for the plot tool until the tool itself joins:
// a widget with the tool's object name, its toolbar, its two plots and the
// slots the window reaches by name, none of which acts yet.
#pragma once

#include <QWidget>

class QToolBar;
class QwtPlot;

class PlotToolSlot : public QWidget {
  Q_OBJECT
public:
  explicit PlotToolSlot(QWidget* parent = nullptr);
  QwtPlot* signalPlot() const { return m_SignalPlot; }
  QwtPlot* dspPlot() const { return m_DspPlot; }
  QToolBar* plotItemToolBar() const { return m_PlotItemToolBar; }

public slots:
  void clearOnFirstVirtualPlot() {}
  void onVirtualPlotItemConnected(const QString&) {}
  void on_F8_Pressed() {}
  void on_F9_Pressed() {}
  void on_F10_Pressed() {}

private:
  QwtPlot* m_SignalPlot;
  QwtPlot* m_DspPlot;
  QToolBar* m_PlotItemToolBar;
};
