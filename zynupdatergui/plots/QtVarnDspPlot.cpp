/*
 * Turns the chosen operation and window into axis factors, units and titles for spectra and
 * differences. A change in either chooser runs onDSPComboBoxChanged, which tidies the choosers,
 * resets zoom and marker if the operation is another one, updates the axes and then announces the
 * mode text. The two axis methods store a factor and a unit in the curves through scaleCurves, and
 * take titles and axis pairing from the curve it returns, which may be null.
 */
#include "QtVarnDspPlot.h"

#include "QtVarnPlotCanvas.h"
#include "QtVarnPlotSettingsWidget.h"

#include <plot/QtVarnDspWorker.h>
#include <plot/QtVarnPlotItem.h>
#include <shell/InstantPopupCmBx.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QtVarnUnitPlot::Twin kDspTwin{"QtVarnDspPlotSettingsValues", "DspPlot", "QtVarnDspPlotAuxAxisSettings", true};

InstantPopupCmBx* Chooser(QWidget* parent, const QStringList& items, const QString& placeholder) {
  auto* box = new InstantPopupCmBx(parent);
  // Editable, so that the box can show a placeholder that is not one of its items; the read-only
  // line edit keeps the user from typing. The placeholder changes the text only, not the current
  // index.
  box->setEditable(true);
  box->lineEdit()->setReadOnly(true);
  for (int i = 0; i < items.size(); ++i)
    box->insertItem(i, QIcon(), items.at(i), i);
  box->setCurrentText(placeholder);
  return box;
}

} // namespace

QtVarnDspPlot::QtVarnDspPlot(const QString& title, const QtVarnPlotItemsModel* model, QWidget* parent)
    : QtVarnUnitPlot(title, model, parent, kDspTwin) {
  m_DSPComboBox = Chooser(this, {tr("None"), tr("FFT Magn"), tr("FFT dBFS"), tr("Diff Signed"), tr("Diff Abs")},
                          QStringLiteral("Select DSP"));
  m_WindowComboBox =
      Chooser(this, {tr("None"), tr("Blackman"), tr("BlackmanHarris"), tr("Hann"), tr("Hamming"), tr("Flat-Top")},
              QStringLiteral("Select Window"));
  completeToolBar({m_DSPComboBox, m_WindowComboBox});
  // Connected after the choosers have their placeholders, so building them does not run the slot
  // or announce a mode.
  connectSignals();
  retranslatePlotUI();
}

void QtVarnDspPlot::connectSignals() {
  connect(m_PlotSettingsWidget, &QtVarnPlotSettingsWidget::edited, this, &QtVarnUnitPlot::onPlotSettingsEdited);
  connect(m_DSPComboBox, &QComboBox::currentTextChanged, this, &QtVarnDspPlot::onDSPComboBoxChanged);
  connect(m_WindowComboBox, &QComboBox::currentTextChanged, this, &QtVarnDspPlot::onDSPComboBoxChanged);
  connect(m_AxisOptionMenu, &QMenu::triggered, this, &QtVarnUnitPlot::onAxisOptionMenuTriggered);
  for (InstantPopupCmBx* box :
       {m_TimeAxisResolutionComboBox, m_AmplitudeAxisResolutionComboBox, m_FrequencyAxisResolutionComboBox})
    connect(box, &QComboBox::currentTextChanged, this, &QtVarnUnitPlot::onAxisResolutionChanged);
  connect(m_AxisOptionBtn, &QToolButton::toggled, this, &QtVarnUnitPlot::onAxisOptionBtnToggled);
  connect(m_PlotCanvas, &QtVarnPlotCanvas::CurveSelected, this, &QtVarnUnitPlot::onCurveSelected);
}

void QtVarnDspPlot::updatePlot(const QtVarnPlotItemsModel* model) {
  QtVarnPlot::updatePlot(model);
  // A first result, or one of another transform length, moves every bin's
  // frequency: relabel, or the axes keep the old bins until a selection.
  relabelWhenChanged();
}

// For example "FFT dBFS;Hann", or "Select DSP;Select Window" while nothing is chosen.
QString QtVarnDspPlot::dspModeText() const {
  return m_DSPComboBox->currentText() + QLatin1Char(';') + m_WindowComboBox->currentText();
}

// True for both spectra. The test is on the shown text, so a translation of these items has to
// keep "FFT" in it.
bool QtVarnDspPlot::fft() const { return m_DSPComboBox->currentText().contains(QLatin1String("FFT")); }

void QtVarnDspPlot::onDSPComboBoxChanged() {
  // Item 0 is "None": choosing it brings the placeholder back. The blocker stops that text change
  // from entering this slot again.
  if (m_DSPComboBox->currentIndex() == 0) {
    const QSignalBlocker block(m_DSPComboBox);
    m_DSPComboBox->setCurrentText(QStringLiteral("Select DSP"));
  }
  if (m_WindowComboBox->currentIndex() == 0) {
    const QSignalBlocker block(m_WindowComboBox);
    m_WindowComboBox->setCurrentText(QStringLiteral("Select Window"));
  }
  {
    const QString dsp = m_DSPComboBox->currentText();
    const QSignalBlocker block(m_WindowComboBox);
    // A window matters to a spectrum only: the differences disable the box, while the placeholder
    // leaves it open so that a window can be picked first.
    m_WindowComboBox->setEnabled(dsp.contains(QLatin1String("FFT")) || dsp.contains(QLatin1String("Select")));
  }
  // The level axis and the read-out of the old quantity would mislead.
  const QString operation = m_DSPComboBox->currentText();
  // A change of window alone keeps zoom and marker. m_Operation starts empty, so the first call
  // always passes.
  if (operation != m_Operation) {
    m_Operation = operation;
    rebaseZoom();
    m_PlotCanvas->clearMarker();
  }
  updateAxis();
  emit DSPModeChanged(dspModeText());
}

void QtVarnDspPlot::updateXAxes() {
  const bool isFft = fft();
  const QString time = m_TimeAxisResolutionComboBox->currentText();
  const QString frequency = m_FrequencyAxisResolutionComboBox->currentText();
  const auto binWidth = [](const QtVarnPlotCurve& c) {
    // The frequency one bin stands for: a rate of 1000000 and a step of 1000 give 1000.
    return zynplot::Ratio(zynplot::CurveParameter(c, 8), double(c.dspXStep()));
  };
  const auto frequencyUnit = [&](const QtVarnPlotCurve& c) {
    if (!m_FrequencyAuto)
      return frequency;
    // The edge further from zero picks the unit, as a spectrum may reach below zero: with bins
    // from -500 to 499 and 1000 a bin, the unit is the one for 500000.
    const QRectF r = c.boundingRect();
    return QString::fromLatin1(
        zynplot::FrequencyUnitFor(binWidth(c) * std::max(std::fabs(r.left()), std::fabs(r.right()))).item);
  };
  const QtVarnPlotCurve* followed = scaleCurves([&](QtVarnPlotCurve& c) {
    const double rate = zynplot::CurveParameter(c, 8);
    const zynplot::AxisFactor f =
        isFft ? zynplot::ScaledFactor(zynplot::UnitKind::kFrequency, frequencyUnit(c), binWidth(c))
              : zynplot::ScaledFactor(zynplot::UnitKind::kTime, time, zynplot::Ratio(1.0, rate));
    c.setXScale(f.factor);
    c.setXUnit(f.unit);
  });
  // Shows the unit picked for the followed curve. Unblocked, this would reach
  // onAxisResolutionChanged as if the user had chosen it.
  if (m_FrequencyAuto && isFft && followed != nullptr) {
    const QSignalBlocker block(m_FrequencyAxisResolutionComboBox);
    m_FrequencyAxisResolutionComboBox->setCurrentText(frequencyUnit(*followed));
  }
  const double factor = followed != nullptr ? followed->xScale() : 1.0;
  const QString unit = followed != nullptr ? followed->xUnit() : QString();
  const QString shown = unit.isEmpty() ? QStringLiteral("index") : unit;
  const QString physicalTitle = followed != nullptr && isFft ? tr("Freq [%1]").arg(shown) : tr("Time [%1]").arg(shown);
  // The swap counts only while the axis options button is on as well.
  const bool swap = m_SwapIndexTimeAxisAction->isChecked() && m_AxisOptionBtn->isChecked();
  if (swap) {
    setAxisTitle(QwtPlot::xBottom, physicalTitle);
    setAxisTitle(QwtPlot::xTop, tr("Sample Index"));
  } else {
    setAxisTitle(QwtPlot::xTop, followed != nullptr ? physicalTitle : tr("Sample Index"));
    setAxisTitle(QwtPlot::xBottom, tr("Sample Index"));
  }
  // The axis in physical units goes first, then the one counting samples; factor leads from the
  // second to the first.
  finishPair(swap ? QwtPlot::xBottom : QwtPlot::xTop, swap ? QwtPlot::xTop : QwtPlot::xBottom, factor, followed);
}

// Only the level spectrum is in dBFS; the magnitude spectrum is linear in
// the samples' own unit, as the differences are.
bool QtVarnDspPlot::levelSpectrum() const {
  // Index 2 is "FFT dBFS" in the list the constructor builds; reordering that list means changing
  // this index.
  return fft() && m_DSPComboBox->currentText() == m_DSPComboBox->itemText(2);
}

double QtVarnDspPlot::levelFloorOf(const QtVarnPlotCurve& curve) const {
  const QtVarnPlotItem* item = curve.plotItem();
  // Minus infinity means no floor: it is the answer for linear spectra, differences and a curve
  // without a plot item.
  return levelSpectrum() && item != nullptr ? QtVarnDspWorker::levelFloor(item->data(9, Qt::EditRole).toInt())
                                            : -std::numeric_limits<double>::infinity();
}

double QtVarnDspPlot::levelBottomOf(const QtVarnPlotCurve& curve) const {
  const QtVarnPlotItem* item = curve.plotItem();
  return levelSpectrum() && item != nullptr ? QtVarnDspWorker::codeLevel(item->data(9, Qt::EditRole).toInt())
                                            : -std::numeric_limits<double>::infinity();
}

void QtVarnDspPlot::updateYAxes() {
  const bool level = levelSpectrum();
  const QString text = m_AmplitudeAxisResolutionComboBox->currentText();
  const QtVarnPlotCurve* followed = scaleCurves([&](QtVarnPlotCurve& c) {
    // Level values are dBFS already and keep factor 1; other results are scaled from codes by the
    // curve's volts per code.
    zynplot::AxisFactor f{1.0, QStringLiteral("dBFS")};
    if (!level)
      f = zynplot::ScaledFactor(zynplot::UnitKind::kAmplitude, text, zynplot::CurveVoltsPerCode(c));
    c.setYScale(f.factor);
    c.setYUnit(f.unit);
    // Set on each pass, so leaving the level spectrum puts the floor back to minus infinity.
    c.setLevelFloor(levelFloorOf(c));
  });
  const double factor = followed != nullptr ? followed->yScale() : 1.0;
  // Without a followed curve the level spectrum still names dBFS; otherwise the empty unit becomes
  // "Codes" in the title.
  const QString unit = followed != nullptr ? followed->yUnit() : level ? QStringLiteral("dBFS") : QString();
  const bool swap = m_SwapCodeUnitAxisAction->isChecked() && m_AxisOptionBtn->isChecked();
  const int physical = swap ? QwtPlot::yLeft : QwtPlot::yRight;
  const int raw = swap ? QwtPlot::yRight : QwtPlot::yLeft;
  // Each title names the unit of its own ticks: the raw axis counts codes,
  // except that the level spectrum's values are dBFS themselves.
  setAxisTitle(physical, tr("Amplitude [%1]").arg(unit.isEmpty() ? QStringLiteral("Codes") : unit));
  setAxisTitle(raw, level ? tr("Amplitude [%1]").arg(QStringLiteral("dBFS")) : tr("Amplitude [Codes]"));
  finishPair(physical, raw, factor, followed);
}

// The constructor calls this last, since it needs both choosers to exist.
void QtVarnDspPlot::retranslatePlotUI() {
  m_AxisOptionBtn->setToolTip(tr("Set Scale Axis Options."));
  m_DSPComboBox->setToolTip(tr("Select DSP to perform on plotted data"));
  m_WindowComboBox->setToolTip(tr("Select windowing function if FFT is used."));
  retranslateShared();
}
