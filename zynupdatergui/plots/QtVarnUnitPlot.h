// What the signal plot and the DSP plot share beyond the base plot: the
// auxiliary axes, which label the top and right axes in physical units of
// the selected curve, their option menu and unit choosers with the stored
// choices, and the settings form with its stored, applied record.
#pragma once

#include "QtVarnPlot.h"
#include "QtVarnPlotCurve.h"

class CustomToolButton;
class InstantPopupCmBx;
class QtVarnPlotCurve;
class QtVarnPlotSettingsWidget;

namespace zynplot {

// One row of a unit chooser: the item text, the value that scales the
// physical quantity (a divisor or a multiplier, as the chooser says), and
// the unit text.
struct AxisUnit {
  const char* item;
  double scale;
  const char* unit;
};
enum class UnitKind { kTime, kAmplitude, kFrequency };
// The rows of a chooser, in item order; a text matching none takes the last.
const QVector<AxisUnit>& AxisUnits(UnitKind kind);
const AxisUnit& AxisUnitFor(UnitKind kind, const QString& text);
// The frequency row whose prefix suits an axis reaching up to extent Hz:
// the largest divisor not above it, Hz below 1 kHz.
const AxisUnit& FrequencyUnitFor(double extent);
// The factor of a physical quantity (the sample period, the volts per code
// or the bin width) in the chosen unit, and its unit text. A quantity that
// is not finite (a rate, a gain or a length of 0) gives factor 1 and no unit.
struct AxisFactor {
  double factor = 1.0;
  QString unit;
};
AxisFactor ScaledFactor(UnitKind kind, const QString& text, double quantity);
double VoltsPerCode(double inputRange, double resolution, double gain);
// num / den, or infinity for a den of 0 (no division by zero).
double Ratio(double num, double den);
// A physical parameter of a curve's item (edit role; 0 without an item).
double CurveParameter(const QtVarnPlotCurve& curve, int column);
// The volts per code of a curve's item: input range, resolution and gain.
double CurveVoltsPerCode(const QtVarnPlotCurve& curve);

} // namespace zynplot

class QtVarnUnitPlot : public QtVarnPlot {
  Q_OBJECT
public:
  // The form's current values, not the plot's copy.
  QtVarnPlotSettings settings() const;

  QtVarnPlotSettingsWidget* plotSettingsWidget() const { return m_PlotSettingsWidget; }
  QToolButton* axisOptionButton() const { return m_AxisOptionBtn; }
  QToolButton* plotSettingsButton() const;
  QMenu* axisOptionMenu() const { return m_AxisOptionMenu; }
  QMenu* plotSettingsMenu() const { return m_PlotSettingsMenu; }
  QAction* showIndexCodeAxisAction() const { return m_ShowIndexCodeAxisAction; }
  QAction* showTimeAxisAction() const { return m_ShowTimeAxisAction; }
  QAction* showUnitAxisAction() const { return m_ShowUnitAxisAction; }
  QAction* swapCodeUnitAxisAction() const { return m_SwapCodeUnitAxisAction; }
  QAction* swapIndexTimeAxisAction() const { return m_SwapIndexTimeAxisAction; }
  InstantPopupCmBx* timeUnitBox() const { return m_TimeAxisResolutionComboBox; }
  InstantPopupCmBx* amplitudeUnitBox() const { return m_AmplitudeAxisResolutionComboBox; }
  // Null in the signal plot.
  InstantPopupCmBx* frequencyUnitBox() const { return m_FrequencyAxisResolutionComboBox; }
  QString axisOptionIconName() const { return m_AxisIconName; }

public slots:
  void updateAxis();
  void onAxisOptionBtnToggled(bool checked);
  void onAxisOptionMenuTriggered(QAction* action);
  void onAxisResolutionChanged();
  void onCurveSelected();
  void onPlotSettingsEdited();

public:
  struct Twin {
    const char* settingsGroup; // of the settings record
    const char* keyPrefix;     // of its last six keys
    const char* auxGroup;      // of the axis choices
    bool frequency;            // a frequency unit chooser
  };

protected:
  // Builds the option actions, the menu with its unit rows, the axis option
  // button, the settings form, its menu and button.
  QtVarnUnitPlot(const QString& title, const QtVarnPlotItemsModel* model, QWidget* parent, const Twin& twin);

  virtual void updateXAxes() = 0;
  virtual void updateYAxes() = 0;
  // Whether an edit of the settings runs the plot update at once.
  virtual bool appliesEdits() const = 0;
  virtual void retranslatePlotUI() = 0;

  // Puts front (in order, each followed by a separator) at the head of the
  // base tool bar, the axis option button after the copy-marker button and
  // the settings button at the end; then the canvas, the stored settings
  // and the minimum width.
  void completeToolBar(const QVector<QWidget*>& front);
  void loadPlotSettings();
  void savePlotSettings(const QtVarnPlotSettings& settings);
  void loadAuxAxisSettings();
  void saveAuxAxisSettings();
  // Sets each curve's factor and unit by f, and returns the curve the
  // physical axes follow (axisCurve) or null.
  template <typename F>
  QtVarnPlotCurve* scaleCurves(F f);
  // The selected curve: the last highlighted one, or the canvas's while a
  // rebinding has cleared its highlight. Failing that the first curve
  // shown, so that the axes name its units from its first data on.
  QtVarnPlotCurve* axisCurve(const QVector<QtVarnPlotCurve*>& curves) const;
  // Relabels when what the labels were made of has changed since: the
  // curves, their transform lengths, which are shown, the curve followed.
  void relabelWhenChanged();
  // Colours, factors and caches of a pair of axes: P physical, R raw; the
  // physical one in the colour of the curve it follows.
  void finishPair(int physical, int raw, double factor, const QtVarnPlotCurve* followed);
  // Retranslates the texts both plots share (actions, unit and settings tips).
  void retranslateShared();
  // A text translated in the context of the plot's own class.
  QString translated(const char* text) const;
  void changeEvent(QEvent* event) override;

  QAction* m_ShowIndexCodeAxisAction;
  QAction* m_ShowTimeAxisAction;
  QAction* m_ShowUnitAxisAction;
  QAction* m_SwapCodeUnitAxisAction;
  QAction* m_SwapIndexTimeAxisAction;
  InstantPopupCmBx* m_TimeAxisResolutionComboBox;
  InstantPopupCmBx* m_AmplitudeAxisResolutionComboBox;
  InstantPopupCmBx* m_FrequencyAxisResolutionComboBox = nullptr;
  QMenu* m_AxisOptionMenu;
  QMenu* m_PlotSettingsMenu;
  QToolButton* m_AxisOptionBtn;
  CustomToolButton* m_PlotSettingsBtn;
  QtVarnPlotCanvas* m_PlotCanvas = nullptr;
  QtVarnPlotSettingsWidget* m_PlotSettingsWidget;
  // No frequency unit picked or stored: the prefix follows each curve's
  // frequency range.
  bool m_FrequencyAuto = false;

private:
  QVector<quint64> labelKey() const;
  // The canvas's place, the title and the tool bar side by side.
  void fitMinimumWidth();
  InstantPopupCmBx* addUnitRow(const char* icon, zynplot::UnitKind kind);
  Twin m_Twin;
  QString m_AxisIconName;
  QVector<quint64> m_LabelledKey;
};

template <typename F>
QtVarnPlotCurve* QtVarnUnitPlot::scaleCurves(F f) {
  QVector<QtVarnPlotCurve*> curves;
  for (QwtPlotItem* i : itemList(QwtPlotItem::Rtti_PlotCurve))
    if (auto* c = dynamic_cast<QtVarnPlotCurve*>(i)) {
      f(*c);
      curves.append(c);
    }
  return axisCurve(curves);
}
