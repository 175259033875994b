/*
 * Adds axes in physical units, their option menu and a stored settings form to a base plot,
 * leaving the content of the axes to updateXAxes and updateYAxes of the derived class. The free
 * functions turn an item's parameters and a chosen unit text into the factor that finishPair hands
 * to a scale draw. The constructor only builds widgets; completeToolBar must follow from the
 * derived class, because loading the stored choices already calls the virtual update methods. The
 * menu, unit box and curve selection slots meet in onAxisOptionBtnToggled, which enables the axes
 * and runs updateAxis. That in turn records labelKey, against which relabelWhenChanged compares
 * later.
 */
#include "QtVarnUnitPlot.h"

#include "QtVarnPlotCanvas.h"
#include "QtVarnPlotSettingsWidget.h"
#include "ScaleDraws.h"

#include <plot/PlotGlobals.h>
#include <plot/QtVarnPlotItem.h>
#include <shell/CustomToolButton.h>
#include <shell/InstantPopupCmBx.h>

#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zynplot {

// The tables are built on first use and live until the program ends, so the references handed out
// by AxisUnitFor and FrequencyUnitFor stay valid. The row order matters: kUnitKeys names its
// default rows by position, and the last row is the fallback.
const QVector<AxisUnit>& AxisUnits(UnitKind kind) {
  // The micro and milli divisors are the doubles next above 1e-6 and 1e-3.
  static const QVector<AxisUnit> time{{"Time in Pico Seconds", 1e-12, "ps"},
                                      {"Time in Nano Seconds", 1e-9, "ns"},
                                      {"Time in Micro Seconds", 1.0000000000000002e-6, "\u03bcs"},
                                      {"Time in Milli Seconds", 0.0010000000000000002, "ms"},
                                      {"Time in Seconds", 1.0, "s"}};
  // These scales are multipliers, unlike the divisors of time and frequency: 0.002 V times 1000 is
  // 2 mV.
  static const QVector<AxisUnit> amplitude{
      {"Ampl in Micro Volts", 1e6, "\u03bcV"}, {"Ampl in Milli Volts", 1000.0, "mV"}, {"Ampl in Volts", 1.0, "V"}};
  // The divisors must stay in descending order, since FrequencyUnitFor takes the first one that
  // fits.
  static const QVector<AxisUnit> frequency{{"Frequency in GHz", 1e9, "GHz"},
                                           {"Frequency in MHz", 1e6, "MHz"},
                                           {"Frequency in kHz", 1000.0, "kHz"},
                                           {"Frequency in Hz", 1.0, "Hz"}};
  return kind == UnitKind::kTime ? time : kind == UnitKind::kAmplitude ? amplitude : frequency;
}

const AxisUnit& AxisUnitFor(UnitKind kind, const QString& text) {
  const QVector<AxisUnit>& rows = AxisUnits(kind);
  for (const AxisUnit& r : rows)
    if (text == QLatin1String(r.item))
      return r;
  return rows.last();
}

// An extent of 2.5e6 fails against 1e9 and passes against 1e6, which gives MHz. The magnitude is
// compared, so a negative extent picks the same row as its positive twin; 0.5 passes no row and
// falls through to Hz.
const AxisUnit& FrequencyUnitFor(double extent) {
  const QVector<AxisUnit>& rows = AxisUnits(UnitKind::kFrequency);
  for (const AxisUnit& r : rows)
    if (std::fabs(extent) >= r.scale)
      return r;
  return rows.last();
}

// A sample period of 8e-9 s with the nano seconds row gives 8e-9 / 1e-9 = 8 and "ns"; 0.002 V with
// the milli volts row gives 0.002 * 1000 = 2 and "mV". The finite test comes after the scaling, so
// it also catches a product that overflows.
AxisFactor ScaledFactor(UnitKind kind, const QString& text, double quantity) {
  const AxisUnit& u = AxisUnitFor(kind, text);
  const double f = kind == UnitKind::kAmplitude ? quantity * u.scale : quantity / u.scale;
  if (!std::isfinite(f))
    return AxisFactor();
  // The micro units hold a Greek letter, so the unit text is decoded as UTF-8, while the plain
  // item texts can be compared as Latin-1.
  return AxisFactor{f, QString::fromUtf8(u.unit)};
}

// A numerator of 0 over 0 gives infinity too, where the plain division would give NaN;
// ScaledFactor turns it into the neutral factor.
double Ratio(double num, double den) { return den != 0.0 ? num / den : std::numeric_limits<double>::infinity(); }

// Half the peak-to-peak range is spread over the codes of one sign. For 2 Vpp, 16 bits and gain 1
// that is 1 / 2^15, about 3.05e-5 V per code; gain 2 halves it, since it refers the code back to
// the input.
double VoltsPerCode(double inputRange, double resolution, double gain) {
  return Ratio((0.5 * inputRange) / std::pow(2.0, resolution - 1.0), gain);
}

double CurveParameter(const QtVarnPlotCurve& curve, int column) {
  const QtVarnPlotItem* item = curve.plotItem();
  return item != nullptr ? item->data(column, Qt::EditRole).toDouble() : 0.0;
}

// Without an item all three parameters are 0, so the gain of 0 makes the result infinite and
// ScaledFactor then labels with factor 1 and no unit. The columns 9, 10 and 11 are those of the
// item list: resolution, input range and gain.
double CurveVoltsPerCode(const QtVarnPlotCurve& curve) {
  const QtVarnPlotItem* item = curve.plotItem();
  const int resolution = item != nullptr ? item->data(9, Qt::EditRole).toInt() : 0;
  return VoltsPerCode(CurveParameter(curve, 10), double(resolution), CurveParameter(curve, 11));
}

} // namespace zynplot

namespace {

// The action is created without a text; retranslateShared supplies it.
QAction* Option(QObject* parent, bool checked) {
  auto* a = new QAction(parent);
  a->setCheckable(true);
  a->setChecked(checked);
  return a;
}

// The order is that of the action arrays in loadAuxAxisSettings and saveAuxAxisSettings, which
// pair key and action by position. The first three default to checked, the two swaps to unchecked.
const char* const kBoolKeys[] = {"IndexCodeAxis", "TimeAxis", "UnitAxis", "CodeUnitSwap", "IndexTimeSwap"};

} // namespace

QtVarnUnitPlot::QtVarnUnitPlot(const QString& title, const QtVarnPlotItemsModel* model, QWidget* parent,
                               const Twin& twin)
    : QtVarnPlot(title, model, parent), m_Twin(twin) {
  m_ShowIndexCodeAxisAction = Option(this, true);
  // Checked and disabled: the entry shows that the index-code axes are there, but the user cannot
  // switch them off.
  m_ShowIndexCodeAxisAction->setEnabled(false);
  m_ShowTimeAxisAction = Option(this, true);
  m_ShowUnitAxisAction = Option(this, true);
  m_SwapCodeUnitAxisAction = Option(this, false);
  m_SwapIndexTimeAxisAction = Option(this, false);
  m_AxisOptionMenu = new QMenu(this);
  m_AxisOptionMenu->addAction(m_ShowIndexCodeAxisAction);
  m_AxisOptionMenu->addAction(m_ShowTimeAxisAction);
  m_AxisOptionMenu->addAction(m_ShowUnitAxisAction);
  m_AxisOptionMenu->addSeparator();
  m_AxisOptionMenu->addAction(m_SwapIndexTimeAxisAction);
  m_AxisOptionMenu->addAction(m_SwapCodeUnitAxisAction);
  m_AxisOptionMenu->addSeparator();
  // addUnitRow appends to m_AxisOptionMenu, so the menu must exist by now, and the calls stand
  // where their rows are to appear.
  m_TimeAxisResolutionComboBox = addUnitRow("clock", zynplot::UnitKind::kTime);
  m_AmplitudeAxisResolutionComboBox = addUnitRow("gauge", zynplot::UnitKind::kAmplitude);
  m_AxisOptionMenu->addSeparator();
  // Without a frequency chooser the pointer stays null, and the code that loads, saves or compares
  // the box tests for that.
  if (twin.frequency)
    m_FrequencyAxisResolutionComboBox = addUnitRow("freq", zynplot::UnitKind::kFrequency);

  m_AxisOptionBtn = new QToolButton(this);
  m_AxisOptionBtn->setCheckable(true);
  m_AxisOptionBtn->setPopupMode(QToolButton::MenuButtonPopup);
  m_AxisOptionBtn->setMenu(m_AxisOptionMenu);

  m_PlotSettingsWidget = new QtVarnPlotSettingsWidget(this);
  auto* formAction = new QWidgetAction(nullptr);
  // The action takes ownership of the form, so deleting the action below deletes the form as well.
  formAction->setDefaultWidget(m_PlotSettingsWidget);
  m_PlotSettingsMenu = new QMenu(this);
  m_PlotSettingsMenu->setPalette(QPalette(Qt::white));
  m_PlotSettingsMenu->addAction(formAction);
  // The menu does not own what it shows; the action goes with it.
  connect(m_PlotSettingsMenu, &QObject::destroyed, [formAction] { delete formAction; });

  m_PlotSettingsBtn = new CustomToolButton(this);
  m_PlotSettingsBtn->setIcon(QIcon(QStringLiteral("://Images/gear.png")));
  m_PlotSettingsBtn->setPopupMode(QToolButton::InstantPopup);
  m_PlotSettingsBtn->setMenu(m_PlotSettingsMenu);
  m_PlotSettingsBtn->setFixedWidth(34);
  m_PlotSettingsBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// Defined here and not in the header, because converting to QToolButton* needs the full
// CustomToolButton class, which the header only declares.
QToolButton* QtVarnUnitPlot::plotSettingsButton() const { return m_PlotSettingsBtn; }

// Builds one menu row of icon and chooser. The row belongs to its widget action, which has no
// parent and is deleted when the menu is destroyed; the returned box lives as long as the row that
// holds it.
InstantPopupCmBx* QtVarnUnitPlot::addUnitRow(const char* icon, zynplot::UnitKind kind) {
  auto* row = new QWidget(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(row);
  label->setFixedSize(22, 22);
  label->setPixmap(QPixmap(QStringLiteral("://Images/%1.png").arg(QLatin1String(icon)))
                       .scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  auto* box = new InstantPopupCmBx(this);
  for (const zynplot::AxisUnit& u : zynplot::AxisUnits(kind))
    box->addItem(QLatin1String(u.item));
  // Typing is barred, so the user can only pick texts that AxisUnitFor finds in its table.
  box->lineEdit()->setReadOnly(true);
  layout->addWidget(label);
  layout->addWidget(box);
  auto* action = new QWidgetAction(nullptr);
  action->setDefaultWidget(row);
  m_AxisOptionMenu->addAction(action);
  connect(m_AxisOptionMenu, &QObject::destroyed, [action] { delete action; });
  return box;
}

// Needs a base tool bar of at least three actions, as the third one serves as the anchor. From a,
// b, c the first part makes a, b, separator, option button, separator, c.
void QtVarnUnitPlot::completeToolBar(const QVector<QWidget*>& front) {
  QToolBar* bar = plotToolBar();
  const QList<QAction*> base = bar->actions();
  QAction* markerLine = base.at(2);
  QAction* after = bar->insertSeparator(markerLine);
  QAction* button = bar->insertWidget(after, m_AxisOptionBtn);
  bar->insertSeparator(button);
  QAction* head = base.first();
  // Insertion always goes before head, so the widgets are taken from last to first to end up in
  // order: for w0 and w1 the bar begins w0, separator, w1, separator.
  for (int i = front.size() - 1; i >= 0; --i) {
    QAction* separator = bar->insertSeparator(head);
    head = bar->insertWidget(separator, front.at(i));
  }
  bar->addSeparator();
  bar->addWidget(m_PlotSettingsBtn);
  // The bar takes its final size here, because fitMinimumWidth reads its width.
  bar->adjustSize();
  m_PlotCanvas = plotCanvas();
  loadPlotSettings();
  loadAuxAxisSettings();
  fitMinimumWidth();
  // The canvas takes its place only once the plot is laid out, and moves
  // whenever the left axis widens: a width taken here alone let the tool
  // bar cover the title of a plot at its minimum.
  connect(m_PlotCanvas, &QtVarnPlotCanvas::resized, this, &QtVarnUnitPlot::fitMinimumWidth);
}

void QtVarnUnitPlot::fitMinimumWidth() {
  constexpr int kTitleGap = 6;
  // With the canvas at x 60, a title of 50 and a tool bar of 400, the minimum is 60 + 50 + 400 + 5
  // + 6 = 521.
  setMinimumWidth(canvas()->x() + titleLabel()->minimumSizeHint().width() + plotToolBar()->width() + 5 + kTitleGap);
  // A dock holds its content to a minimum of its own: it follows, with the
  // margins of the widgets between. Not the plot's offset: a plot at its
  // largest sits centred in a wider dock, and that room taken as margin
  // raised the dock's minimum to the width it had, at every resize.
  int margins = 0;
  // Climbs to the nearest dock, summing the margins on the way. Without a dock above, the loop
  // runs out at the top window and only the plot's own minimum has been set.
  for (QWidget* p = parentWidget(); p != nullptr; p = p->parentWidget()) {
    const QMargins own = p->contentsMargins();
    margins += own.left() + own.right();
    if (auto* dock = qobject_cast<QDockWidget*>(p)) {
      dock->setMinimumWidth(minimumWidth() + margins);
      break;
    }
    // Only inside the dock: its own layout leaves its margins unused.
    if (const QLayout* layout = p->layout()) {
      const QMargins inner = layout->contentsMargins();
      margins += inner.left() + inner.right();
    }
  }
}

QtVarnPlotSettings QtVarnUnitPlot::settings() const { return m_PlotSettingsWidget->values(); }

namespace {
// The thirteen keys of a settings group, in table order; the last six
// carry the plot's prefix.
struct SettingsKey {
  const char* name;
  bool prefixed;
};
// The position in this table is the number VisitFields passes with a field. An entry may only move
// together with its number there, or a stored value would land in another setting.
const SettingsKey kSettingsKeys[] = {{"LegendEnable", false},
                                     {"LegendPosition", false},
                                     {"LegendItemEnable", false},
                                     {"LegendItemNofColumns", false},
                                     {"LegendItemAlignment", false},
                                     {"LegendItemBackground", false},
                                     {"LegendItemSize", false},
                                     {"NewCurveZoomReset", true},
                                     {"VisRescale", true},
                                     {"RePlotZoomReset", true},
                                     {"ShowMaxMin", true},
                                     {"LineWidth", true},
                                     {"SymbolSize", true}};

// Visits the record's fields in table order as bools or ints.
template <typename S, typename B, typename I>
void VisitFields(S& s, B onBool, I onInt) {
  // The record type is a template parameter so that one list serves both directions: loading
  // passes a record it fills, saving a const one it reads.
  onBool(0, s.LegendEnable);
  onInt(1, s.LegendPosition);
  onBool(2, s.LegendItemEnable);
  onInt(3, s.LegendItemNofColumns);
  onInt(4, s.LegendItemAlignment);
  onInt(5, s.LegendItemBackground);
  onInt(6, s.LegendItemSize);
  onBool(7, s.NewCurveZoomReset);
  onBool(8, s.VisRescale);
  onBool(9, s.RePlotZoomReset);
  onBool(10, s.ShowMaxMin);
  onInt(11, s.LineWidth);
  onInt(12, s.SymbolSize);
}
} // namespace

// The form's present values are the defaults, so a key missing from the store leaves its field
// unchanged. The result goes to the form and to the plot, which keeps its own copy.
void QtVarnUnitPlot::loadPlotSettings() {
  QtVarnPlotSettings s = m_PlotSettingsWidget->values();
  QSettings store(QStringLiteral("KRVX"), QStringLiteral("zynassist"));
  store.beginGroup(QLatin1String(m_Twin.settingsGroup));
  auto key = [this](int i) {
    return (kSettingsKeys[i].prefixed ? QLatin1String(m_Twin.keyPrefix) : QString()) +
           QLatin1String(kSettingsKeys[i].name);
  };
  VisitFields(
      s, [&](int i, bool& v) { v = store.value(key(i), v).toBool(); },
      [&](int i, int& v) { v = store.value(key(i), v).toInt(); });
  store.endGroup();
  m_PlotSettingsWidget->setValues(s);
  setSettings(s);
}

void QtVarnUnitPlot::savePlotSettings(const QtVarnPlotSettings& settings) {
  QSettings store(QStringLiteral("KRVX"), QStringLiteral("zynassist"));
  store.beginGroup(QLatin1String(m_Twin.settingsGroup));
  auto key = [this](int i) {
    return (kSettingsKeys[i].prefixed ? QLatin1String(m_Twin.keyPrefix) : QString()) +
           QLatin1String(kSettingsKeys[i].name);
  };
  VisitFields(
      settings, [&](int i, const bool& v) { store.setValue(key(i), v); },
      [&](int i, const int& v) { store.setValue(key(i), v); });
  store.endGroup();
}

// The plot gets the new record before the update that draws with it. Saving happens in either
// case, also when appliesEdits puts the redraw off.
void QtVarnUnitPlot::onPlotSettingsEdited() {
  setSettings(m_PlotSettingsWidget->values());
  if (appliesEdits())
    updatePlot(nullptr);
  savePlotSettings(m_PlotSettingsWidget->values());
}

namespace {
// The default is a row number of the unit table: 3 is milli seconds, 1 is milli volts and, for
// frequency, MHz.
struct UnitKey {
  const char* key;
  int defaultItem;
};
const UnitKey kUnitKeys[] = {{"TimeAxisResolution", 3}, {"AmplitudeAxisResolution", 1}, {"FrequencyAxisResolution", 1}};
} // namespace

void QtVarnUnitPlot::loadAuxAxisSettings() {
  QSettings store(QStringLiteral("KRVX"), QStringLiteral("zynassist"));
  store.beginGroup(QLatin1String(m_Twin.auxGroup));
  QAction* actions[] = {m_ShowIndexCodeAxisAction, m_ShowTimeAxisAction, m_ShowUnitAxisAction, m_SwapCodeUnitAxisAction,
                        m_SwapIndexTimeAxisAction};
  for (int i = 0; i < 5; ++i)
    actions[i]->setChecked(store.value(QLatin1String(kBoolKeys[i]), i < 3).toBool());
  InstantPopupCmBx* boxes[] = {m_TimeAxisResolutionComboBox, m_AmplitudeAxisResolutionComboBox,
                               m_FrequencyAxisResolutionComboBox};
  for (int i = 0; i < 3; ++i)
    if (boxes[i] != nullptr)
      boxes[i]->setCurrentText(
          store.value(QLatin1String(kUnitKeys[i].key), boxes[i]->itemText(kUnitKeys[i].defaultItem)).toString());
  // The missing key itself means automatic choice, so the MHz shown as default does not count as
  // the user's pick.
  m_FrequencyAuto = m_FrequencyAxisResolutionComboBox != nullptr && !store.contains(QLatin1String(kUnitKeys[2].key));
  store.endGroup();
  // Applies what was loaded: enables the axes, sets the icon and relabels through the derived
  // class.
  onAxisOptionBtnToggled(m_AxisOptionBtn->isChecked());
}

void QtVarnUnitPlot::saveAuxAxisSettings() {
  QSettings store(QStringLiteral("KRVX"), QStringLiteral("zynassist"));
  store.beginGroup(QLatin1String(m_Twin.auxGroup));
  const QAction* actions[] = {m_ShowIndexCodeAxisAction, m_ShowTimeAxisAction, m_ShowUnitAxisAction,
                              m_SwapCodeUnitAxisAction, m_SwapIndexTimeAxisAction};
  for (int i = 0; i < 5; ++i)
    store.setValue(QLatin1String(kBoolKeys[i]), actions[i]->isChecked());
  const InstantPopupCmBx* boxes[] = {m_TimeAxisResolutionComboBox, m_AmplitudeAxisResolutionComboBox,
                                     m_FrequencyAxisResolutionComboBox};
  // While the frequency unit is automatic its text is not written; a stored key would end the
  // automatic choice at the next load.
  for (int i = 0; i < 3; ++i)
    if (boxes[i] != nullptr && !(i == 2 && m_FrequencyAuto))
      store.setValue(QLatin1String(kUnitKeys[i].key), boxes[i]->currentText());
  store.endGroup();
}

// An auxiliary axis shows only if its menu entry and the button are both checked. The icon follows
// the menu entries alone, so it announces what the button would show even while it is off.
void QtVarnUnitPlot::onAxisOptionBtnToggled(bool checked) {
  const bool time = m_ShowTimeAxisAction->isChecked();
  const bool unit = m_ShowUnitAxisAction->isChecked();
  enableAxis(QwtPlot::xTop, time && checked);
  enableAxis(QwtPlot::yRight, unit && checked);
  m_AxisIconName = QStringLiteral("://Images/%1.png").arg(time && unit ? "xyxy" : time ? "xyx" : unit ? "yxy" : "xy");
  m_AxisOptionBtn->setIcon(QIcon(m_AxisIconName));
  updateAxis();
}

// The axis contents come first, then the label thinning and the repaint of the enabled axes. The
// key is recorded last, so that relabelWhenChanged stays quiet until something differs from what
// was just labelled.
void QtVarnUnitPlot::updateAxis() {
  updateXAxes();
  updateYAxes();
  updateAuxiliaryScales();
  updateXLabelStep();
  for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft, QwtPlot::xTop, QwtPlot::yRight})
    if (axisEnabled(axis))
      axisWidget(axis)->update();
  plotCanvas()->showSelectedCurve(true);
  m_LabelledKey = labelKey();
}

// A highlighted curve wins even if it is not visible. The canvas's selection counts only if it is
// visible and among the curves passed in, so a curve that has left the plot is not followed. The
// result is null when nothing is shown.
QtVarnPlotCurve* QtVarnUnitPlot::axisCurve(const QVector<QtVarnPlotCurve*>& curves) const {
  QtVarnPlotCurve* highlighted = nullptr;
  for (QtVarnPlotCurve* c : curves)
    if (c->isHighlighted())
      highlighted = c;
  if (highlighted != nullptr)
    return highlighted;
  const QtVarnCurveRef selected = plotCanvas()->selectedCurve();
  if (selected && selected->isVisible() && curves.contains(selected.get()))
    return selected.get();
  for (QtVarnPlotCurve* c : curves)
    if (c->isVisible())
      return c;
  return nullptr;
}

// Two entries per curve and one for the curve followed: two curves give five entries, so adding or
// removing a curve already changes the length. The address is only compared, not dereferenced.
QVector<quint64> QtVarnUnitPlot::labelKey() const {
  QVector<QtVarnPlotCurve*> curves;
  QVector<quint64> key;
  for (QwtPlotItem* i : itemList(QwtPlotItem::Rtti_PlotCurve))
    if (auto* c = dynamic_cast<QtVarnPlotCurve*>(i)) {
      curves.append(c);
      key << c->dspXStep() << quint64(c->isVisible());
    }
  key << quint64(reinterpret_cast<uintptr_t>(axisCurve(curves)));
  return key;
}

void QtVarnUnitPlot::relabelWhenChanged() {
  if (labelKey() != m_LabelledKey)
    updateAxis();
}

void QtVarnUnitPlot::onCurveSelected() {
  // With the button off both axes that follow the curve are hidden, so a selection needs no
  // relabelling.
  if (m_AxisOptionBtn->isChecked())
    onAxisOptionBtnToggled(true);
}

// A pick in the frequency box ends the automatic choice. The flag must be cleared before saving,
// which would otherwise skip the frequency text.
void QtVarnUnitPlot::onAxisResolutionChanged() {
  if (m_FrequencyAxisResolutionComboBox != nullptr && sender() == m_FrequencyAxisResolutionComboBox)
    m_FrequencyAuto = false;
  onAxisOptionBtnToggled(m_AxisOptionBtn->isChecked());
  saveAuxAxisSettings();
}

void QtVarnUnitPlot::onAxisOptionMenuTriggered(QAction*) {
  onAxisOptionBtnToggled(m_AxisOptionBtn->isChecked());
  saveAuxAxisSettings();
}

// Both axes must already carry an AxisScaleDraw, since the casts are unchecked. The colour is
// written directly to the member; setFactor comes after it and drops the cached labels. The raw
// axis keeps factor 1 and Black, the colour that AxisScaleDraw paints without extra colouring.
void QtVarnUnitPlot::finishPair(int physical, int raw, double factor, const QtVarnPlotCurve* followed) {
  auto* p = static_cast<AxisScaleDraw*>(axisScaleDraw(physical));
  auto* r = static_cast<AxisScaleDraw*>(axisScaleDraw(raw));
  p->m_Color = followed != nullptr ? CurveColourName(quint64(followed->curveIndex())) : QStringLiteral("Black");
  r->m_Color = QStringLiteral("Black");
  r->setFactor(1.0);
  p->setFactor(factor);
}

QString QtVarnUnitPlot::translated(const char* text) const {
  // metaObject is virtual, so the context is the derived class's name; tr() would look the text up
  // under this base class.
  return QCoreApplication::translate(metaObject()->className(), text);
}

void QtVarnUnitPlot::retranslateShared() {
  m_ShowIndexCodeAxisAction->setText(translated("Show Index-Code Axis"));
  m_ShowTimeAxisAction->setText(translated("Show Time Axis"));
  m_ShowUnitAxisAction->setText(translated("Show Unit Axis"));
  m_SwapCodeUnitAxisAction->setText(translated("Swap Code-Unit Axis"));
  m_SwapIndexTimeAxisAction->setText(translated("Swap Index-Time Axis"));
  m_TimeAxisResolutionComboBox->setToolTip(translated("Set Unit for the Time-Axis"));
  m_AmplitudeAxisResolutionComboBox->setToolTip(translated("Set Unit for the Amplitude-Axis"));
  m_PlotSettingsBtn->setToolTip(translated("Change plot settings.\nThese settings will be cached."));
}

void QtVarnUnitPlot::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslatePlotUI();
  QtVarnPlot::changeEvent(event);
}
