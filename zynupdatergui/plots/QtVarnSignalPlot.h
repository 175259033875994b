// The plot tool's plot of the items' raw samples, with its plot-enable
// choice, the auxiliary axes in seconds and volts and its settings form.
#pragma once

#include "QtVarnUnitPlot.h"

class QtVarnSignalPlot : public QtVarnUnitPlot {
  Q_OBJECT
public:
  QtVarnSignalPlot(const QString& title, const QtVarnPlotItemsModel* model, QWidget* parent = nullptr);

  InstantPopupCmBx* plotEnableComboBox() const { return m_PlotEnableComboBox; }

public slots:
  void updatePlot(const QtVarnPlotItemsModel* model);

signals:
  void PlotEnableComboBoxChanged(const QString& CurrentText);

protected:
  void updateXAxes() override;
  void updateYAxes() override;
  bool appliesEdits() const override;
  void retranslatePlotUI() override;

private:
  void connectSignals();

  InstantPopupCmBx* m_PlotEnableComboBox;
};
