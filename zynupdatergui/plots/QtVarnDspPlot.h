// The plot tool's plot of the items' DSP results (spectra and differences),
// with the operation and window choices it announces to the plot tool, the
// auxiliary axes in frequency or time and dBFS or volts, and its settings.
#pragma once

#include "QtVarnUnitPlot.h"

class QtVarnDspPlot : public QtVarnUnitPlot {
  Q_OBJECT
public:
  QtVarnDspPlot(const QString& title, const QtVarnPlotItemsModel* model, QWidget* parent = nullptr);

  InstantPopupCmBx* dspComboBox() const { return m_DSPComboBox; }
  InstantPopupCmBx* windowComboBox() const { return m_WindowComboBox; }
  // The operation's text, ";" and the window's text, as shown.
  QString dspModeText() const;

public slots:
  void updatePlot(const QtVarnPlotItemsModel* model);
  void onDSPComboBoxChanged();

signals:
  void DSPModeChanged(const QString& DSP);

protected:
  bool isDspPlot() const override { return true; }
  double levelFloorOf(const QtVarnPlotCurve& curve) const override;
  double levelBottomOf(const QtVarnPlotCurve& curve) const override;
  void updateXAxes() override;
  void updateYAxes() override;
  bool appliesEdits() const override { return true; }
  void retranslatePlotUI() override;

private:
  void connectSignals();
  bool fft() const;
  bool levelSpectrum() const;

  InstantPopupCmBx* m_DSPComboBox;
  InstantPopupCmBx* m_WindowComboBox;
  // The operation last announced: another one draws another quantity.
  QString m_Operation;
};
