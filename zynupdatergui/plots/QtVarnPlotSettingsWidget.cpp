/*
 * Builds a form of check boxes, combo boxes and spin boxes and moves a settings record in and out
 * of it. The controls themselves hold the state: setValues writes a record into them, values reads
 * a new one back, and no copy of the record is kept. The constructor creates the controls without
 * texts, relays their change signals to edited, then loads the default record and the texts; a
 * language change loads the texts again. Combo boxes are handled by item index, so the item order
 * set in the constructor and the text order in retranslateUI must agree.
 */
#include "QtVarnPlotSettingsWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A spin box clamps what it is given: 15 set into the line width box of 1 to 10 shows, and is read
// back as, 10.
QSpinBox* Spin(QWidget* parent, int min, int max) {
  auto* s = new QSpinBox(parent);
  s->setRange(min, max);
  s->setSingleStep(1);
  return s;
}

// The items start with empty texts; retranslateUI fills them in by position, so its lists need the
// same count and order as data.
QComboBox* Combo(QWidget* parent, const QVector<int>& data) {
  auto* c = new QComboBox(parent);
  for (int d : data)
    c->addItem(QString(), d);
  return c;
}

// Index 0, 2 or any other of a horizontal or vertical combo, and back.
struct AlignmentAxis {
  // Qt::Alignment bits for index 0, index 2 and the middle. The bits of the two axes do not
  // overlap, so values() can OR the parts together and setValues can test each axis by itself.
  int first, last, centre;
};
constexpr AlignmentAxis kHorizontal{Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
constexpr AlignmentAxis kVertical{Qt::AlignTop, Qt::AlignBottom, Qt::AlignVCenter};

// An index of -1, a combo box with nothing selected, gives the centre as well.
int AlignmentPart(const AlignmentAxis& a, int index) { return index == 0 ? a.first : index == 2 ? a.last : a.centre; }
// The first bit wins if both are set, and neither bit means centred. The default 2 (AlignRight)
// gives index 2 horizontally and 1 vertically, so values() then returns AlignRight | AlignVCenter,
// which is 130 and not 2.
int AlignmentIndex(const AlignmentAxis& a, int value) { return (value & a.first) ? 0 : (value & a.last) ? 2 : 1; }

void SetChecked(QCheckBox* box, bool on) { box->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
bool Checked(const QCheckBox* box) { return box->checkState() == Qt::Checked; }

} // namespace

QtVarnPlotSettingsWidget::QtVarnPlotSettingsWidget(QWidget* parent) : QWidget(parent) {
  m_LegendGroup = new QGroupBox(this);
  m_LegendItemGroup = new QGroupBox(this);
  m_PropertiesGroup = new QGroupBox(this);
  // The grid layouts below move the labels into their groups. Label 0 is the position, 1 to 5 are
  // the legend item rows, 6 is the line width and 7 the symbol size; retranslateUI relies on this
  // numbering.
  for (QLabel*& l : m_Labels)
    l = new QLabel(this);

  m_LegendEnable = new QCheckBox(m_LegendGroup);
  // Data and index are the same number here, so the index can be stored as the position.
  m_LegendPosition = Combo(m_LegendGroup, {0, 1, 2, 3, 4});
  auto* legend = new QGridLayout(m_LegendGroup);
  legend->addWidget(m_LegendEnable, 0, 0, 1, 2);
  legend->addWidget(m_Labels[0], 1, 0);
  legend->addWidget(m_LegendPosition, 1, 1);

  m_LegendItemEnable = new QCheckBox(m_LegendItemGroup);
  m_Columns = Spin(m_LegendItemGroup, 0, 10);
  m_Horizontal = Combo(m_LegendItemGroup, {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight});
  m_Vertical = Combo(m_LegendItemGroup, {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom});
  m_Background = Combo(m_LegendItemGroup, {0, 1});
  m_Size = Spin(m_LegendItemGroup, 8, 22);
  auto* item = new QGridLayout(m_LegendItemGroup);
  item->addWidget(m_LegendItemEnable, 0, 0, 1, 2);
  // In the order of labels 1 to 5, because the loop pairs row r with label 1 + r.
  QWidget* itemRows[] = {m_Columns, m_Horizontal, m_Vertical, m_Background, m_Size};
  for (int r = 0; r < 5; ++r) {
    item->addWidget(m_Labels[1 + r], r + 1, 0);
    item->addWidget(itemRows[r], r + 1, 1);
  }

  m_NewCurveZoomReset = new QCheckBox(m_PropertiesGroup);
  m_VisRescale = new QCheckBox(m_PropertiesGroup);
  m_RePlotZoomReset = new QCheckBox(m_PropertiesGroup);
  m_ShowMaxMin = new QCheckBox(m_PropertiesGroup);
  m_LineWidth = Spin(m_PropertiesGroup, 1, 10);
  m_SymbolSize = Spin(m_PropertiesGroup, 0, 20);
  auto* properties = new QGridLayout(m_PropertiesGroup);
  QCheckBox* checks[] = {m_NewCurveZoomReset, m_VisRescale, m_RePlotZoomReset, m_ShowMaxMin};
  for (int r = 0; r < 4; ++r)
    properties->addWidget(checks[r], r, 0);
  // Row 4 stays empty, between the checks in rows 0 to 3 and the spin boxes.
  properties->addWidget(m_Labels[6], 5, 0);
  properties->addWidget(m_LineWidth, 5, 1);
  properties->addWidget(m_Labels[7], 6, 0);
  properties->addWidget(m_SymbolSize, 6, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_LegendGroup);
  layout->addWidget(m_LegendItemGroup);
  layout->addWidget(m_PropertiesGroup);
  // Takes up the spare height, so the groups stay together at the top.
  layout->addStretch(10);

  // Signal is connected to signal; edited carries no value, so a listener fetches the record with
  // values().
  for (QCheckBox* c :
       {m_LegendEnable, m_LegendItemEnable, m_NewCurveZoomReset, m_VisRescale, m_RePlotZoomReset, m_ShowMaxMin})
    connect(c, &QCheckBox::stateChanged, this, &QtVarnPlotSettingsWidget::edited);
  for (QComboBox* c : {m_LegendPosition, m_Horizontal, m_Vertical, m_Background})
    connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &QtVarnPlotSettingsWidget::edited);
  for (QSpinBox* s : {m_Columns, m_Size, m_LineWidth, m_SymbolSize})
    connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, &QtVarnPlotSettingsWidget::edited);

  // Needs every control and combo item to exist already; the texts may still be empty, since
  // selection goes by index.
  setValues(QtVarnPlotSettings());
  retranslateUI();
}

QtVarnPlotSettings QtVarnPlotSettingsWidget::values() const {
  QtVarnPlotSettings s;
  s.LegendEnable = Checked(m_LegendEnable);
  s.LegendPosition = m_LegendPosition->currentIndex();
  s.LegendItemEnable = Checked(m_LegendItemEnable);
  s.LegendItemNofColumns = m_Columns->value();
  s.LegendItemAlignment =
      AlignmentPart(kHorizontal, m_Horizontal->currentIndex()) | AlignmentPart(kVertical, m_Vertical->currentIndex());
  s.LegendItemBackground = m_Background->currentIndex();
  s.LegendItemSize = m_Size->value();
  s.NewCurveZoomReset = Checked(m_NewCurveZoomReset);
  s.VisRescale = Checked(m_VisRescale);
  s.RePlotZoomReset = Checked(m_RePlotZoomReset);
  s.ShowMaxMin = Checked(m_ShowMaxMin);
  s.LineWidth = m_LineWidth->value();
  s.SymbolSize = m_SymbolSize->value();
  return s;
}

void QtVarnPlotSettingsWidget::setValues(const QtVarnPlotSettings& v) {
  // Blocks only what the form itself emits. The controls still send their own change signals to
  // anyone connected through the accessors, but the relayed edited is dropped until this goes out
  // of scope.
  const QSignalBlocker block(this);
  SetChecked(m_LegendEnable, v.LegendEnable);
  m_LegendPosition->setCurrentIndex(v.LegendPosition);
  SetChecked(m_LegendItemEnable, v.LegendItemEnable);
  m_Columns->setValue(v.LegendItemNofColumns);
  m_Horizontal->setCurrentIndex(AlignmentIndex(kHorizontal, v.LegendItemAlignment));
  m_Vertical->setCurrentIndex(AlignmentIndex(kVertical, v.LegendItemAlignment));
  m_Background->setCurrentIndex(v.LegendItemBackground);
  m_Size->setValue(v.LegendItemSize);
  SetChecked(m_NewCurveZoomReset, v.NewCurveZoomReset);
  SetChecked(m_VisRescale, v.VisRescale);
  SetChecked(m_RePlotZoomReset, v.RePlotZoomReset);
  SetChecked(m_ShowMaxMin, v.ShowMaxMin);
  m_LineWidth->setValue(v.LineWidth);
  m_SymbolSize->setValue(v.SymbolSize);
}

// Can run at any time after the controls exist: it changes texts only and leaves selections and
// values alone.
void QtVarnPlotSettingsWidget::retranslateUI() {
  m_LegendGroup->setTitle(tr("Legend"));
  m_LegendItemGroup->setTitle(tr("Legend Item"));
  m_PropertiesGroup->setTitle(tr("Plot Properties"));
  m_LegendEnable->setText(tr("Enabled"));
  m_LegendItemEnable->setText(tr("Enabled"));
  const char* labels[] = {"Position",   "Columns", "Horizontal",       "Vertical",
                          "Background", "Size",    "Curve Line Width", "Curve Symbol Size"};
  for (int i = 0; i < 8; ++i)
    m_Labels[i]->setText(tr(labels[i]));
  const struct {
    QComboBox* box;
    QVector<const char*> texts;
  } combos[] = {{m_LegendPosition, {"Left", "Right", "Bottom", "Top", "External"}},
                {m_Horizontal, {"Left", "Centered", "Right"}},
                {m_Vertical, {"Top", "Centered", "Bottom"}},
                {m_Background, {"Legend", "Items"}}};
  for (const auto& c : combos)
    for (int i = 0; i < c.texts.size(); ++i)
      c.box->setItemText(i, tr(c.texts[i]));
  // A spin box shows this text in place of its minimum, here 0, the value that stands for no
  // limit.
  m_Columns->setSpecialValueText(tr("Unlimited"));
  m_NewCurveZoomReset->setText(tr("Reset Zoom On New Curve"));
  m_NewCurveZoomReset->setToolTip(tr("Zoom level will be reset when plotting new curve"));
  m_VisRescale->setText(tr("Rescale Base Zoom By Curve Visibility"));
  m_VisRescale->setToolTip(tr("Canvas base zoom will be rescaled to visible curves only"));
  m_RePlotZoomReset->setText(tr("Reset Zoom On Replot/Run"));
  m_RePlotZoomReset->setToolTip(tr("Zoom level will be reset when clicking on the Replot/Run toolbar button."));
  m_ShowMaxMin->setText(tr("Show Curve Max-Min"));
  m_ShowMaxMin->setToolTip(tr("Show curve Max and Min marker\nMouse-Over specific curve to see the values."));
  const QString width = tr("Large width results in slower plot response\nCurve Line Width will default to 1 when "
                           "symbols are visible,\ndue to performance reason.");
  m_Labels[6]->setToolTip(width);
  m_LineWidth->setToolTip(width);
  const QString symbol = tr("Large size results in slower plot response\nSymbol size will only be shown when "
                            "magnification is large enough.");
  m_Labels[7]->setToolTip(symbol);
  m_SymbolSize->setToolTip(symbol);
}

void QtVarnPlotSettingsWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslateUI();
  QWidget::changeEvent(event);
}
