/*
 * Sets up the signal plot's enable box, wires the controls to slots of the base class and labels
 * two pairs of axes. updateXAxes() and updateYAxes() work alike: they scale the curves first, then
 * take factor and unit from the followed curve. One axis of a pair shows physical units, the other
 * plain indices or codes, and the two can trade sides.
 */
#include "QtVarnSignalPlot.h"

#include "QtVarnPlotCanvas.h"
#include "QtVarnPlotSettingsWidget.h"

#include <plot/QtVarnPlotItem.h>
#include <shell/InstantPopupCmBx.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {
const QtVarnUnitPlot::Twin kSignalTwin{"QtVarnSignalPlotSettingsValues", "SignalPlot",
                                       "QtVarnSignalPlotAuxAxisSettings", false};
} // namespace

// The box has to exist before connectSignals() and retranslatePlotUI() use it. Its first text is
// set before the connections are made, so that change is not announced.
QtVarnSignalPlot::QtVarnSignalPlot(const QString& title, const QtVarnPlotItemsModel* model, QWidget* parent)
    : QtVarnUnitPlot(title, model, parent, kSignalTwin) {
  m_PlotEnableComboBox = new InstantPopupCmBx(this);
  // lineEdit() is null unless the box is editable; read-only then keeps the user from typing
  // anything but the listed entries.
  m_PlotEnableComboBox->setEditable(true);
  m_PlotEnableComboBox->lineEdit()->setReadOnly(true);
  m_PlotEnableComboBox->insertItem(0, QIcon(), tr("Enabled"), 0);
  m_PlotEnableComboBox->insertItem(1, QIcon(), tr("Disabled"), 1);
  m_PlotEnableComboBox->setCurrentText(QStringLiteral("Enabled"));
  completeToolBar({m_PlotEnableComboBox});
  connectSignals();
  retranslatePlotUI();
}

void QtVarnSignalPlot::connectSignals() {
  // Connected signal to signal: the new text is passed on to whoever listens to the plot.
  connect(m_PlotEnableComboBox, &QComboBox::currentTextChanged, this, &QtVarnSignalPlot::PlotEnableComboBoxChanged);
  connect(m_PlotSettingsWidget, &QtVarnPlotSettingsWidget::edited, this, &QtVarnUnitPlot::onPlotSettingsEdited);
  connect(m_AxisOptionMenu, &QMenu::triggered, this, &QtVarnUnitPlot::onAxisOptionMenuTriggered);
  connect(m_AxisOptionBtn, &QToolButton::toggled, this, &QtVarnUnitPlot::onAxisOptionBtnToggled);
  connect(m_TimeAxisResolutionComboBox, &QComboBox::currentTextChanged, this, &QtVarnUnitPlot::onAxisResolutionChanged);
  connect(m_AmplitudeAxisResolutionComboBox, &QComboBox::currentTextChanged, this,
          &QtVarnUnitPlot::onAxisResolutionChanged);
  connect(m_PlotCanvas, &QtVarnPlotCanvas::CurveSelected, this, &QtVarnUnitPlot::onCurveSelected);
  connect(this, &QtVarnPlot::PlottedCurvesCount, this, &QtVarnUnitPlot::updateAxis);
}

void QtVarnSignalPlot::updatePlot(const QtVarnPlotItemsModel* model) {
  QtVarnPlot::updatePlot(model);
  // A curve shown or hidden may change the curve the axes follow.
  relabelWhenChanged();
}

// Read from the box on each call, so no separate flag has to be kept in step with it.
bool QtVarnSignalPlot::appliesEdits() const { return m_PlotEnableComboBox->currentText() == QLatin1String("Enabled"); }

void QtVarnSignalPlot::updateXAxes() {
  const QString text = m_TimeAxisResolutionComboBox->currentText();
  // Every curve the lambda is called for gets its own factor and unit, based on the ratio of 1.0
  // to its parameter 8. The result may be null, when no curve is followed; factor 1.0 and an empty
  // unit then stand in.
  const QtVarnPlotCurve* followed = scaleCurves([&](QtVarnPlotCurve& c) {
    const zynplot::AxisFactor f =
        zynplot::ScaledFactor(zynplot::UnitKind::kTime, text, zynplot::Ratio(1.0, zynplot::CurveParameter(c, 8)));
    c.setXScale(f.factor);
    c.setXUnit(f.unit);
  });
  const double factor = followed != nullptr ? followed->xScale() : 1.0;
  const QString unit = followed != nullptr ? followed->xUnit() : QString();
  // Swapping takes both the menu choice and the pressed button. With the button released, time
  // stays on top and the index at the bottom, even if the action is checked.
  const bool swap = m_SwapIndexTimeAxisAction->isChecked() && m_AxisOptionBtn->isChecked();
  const int physical = swap ? QwtPlot::xBottom : QwtPlot::xTop;
  const int index = swap ? QwtPlot::xTop : QwtPlot::xBottom;
  // Without a unit the title reads "Time [index]".
  setAxisTitle(physical, tr("Time [%1]").arg(unit.isEmpty() ? QStringLiteral("index") : unit));
  setAxisTitle(index, tr("Sample Index"));
  finishPair(physical, index, factor, followed);
}

void QtVarnSignalPlot::updateYAxes() {
  const QString text = m_AmplitudeAxisResolutionComboBox->currentText();
  // Same steps as in updateXAxes(), with the curve's volts per code as the base of the scale.
  const QtVarnPlotCurve* followed = scaleCurves([&](QtVarnPlotCurve& c) {
    const double volts = zynplot::CurveVoltsPerCode(c);
    const zynplot::AxisFactor f = zynplot::ScaledFactor(zynplot::UnitKind::kAmplitude, text, volts);
    c.setYScale(f.factor);
    c.setYUnit(f.unit);
  });
  const double factor = followed != nullptr ? followed->yScale() : 1.0;
  const QString unit = followed != nullptr ? followed->yUnit() : QString();
  const bool swap = m_SwapCodeUnitAxisAction->isChecked() && m_AxisOptionBtn->isChecked();
  // Unswapped, the physical amplitude is on the right and the codes on the left. If the unit is
  // empty, both titles read "Amplitude [Codes]".
  const int physical = swap ? QwtPlot::yLeft : QwtPlot::yRight;
  const int code = swap ? QwtPlot::yRight : QwtPlot::yLeft;
  setAxisTitle(physical, tr("Amplitude [%1]").arg(unit.isEmpty() ? QStringLiteral("Codes") : unit));
  setAxisTitle(code, tr("Amplitude [Codes]"));
  finishPair(physical, code, factor, followed);
}

// Sets only the tooltips worded for this plot; axis titles are translated where the axes are
// updated.
void QtVarnSignalPlot::retranslatePlotUI() {
  m_AxisOptionBtn->setToolTip(tr("Show/Hide Auxiliary axis for followed curve"));
  m_PlotEnableComboBox->setToolTip(tr("Enable/Disable plotting of signal data.\nDisabling signal plot can increase "
                                      "performance for DSP plot."));
  retranslateShared();
}
