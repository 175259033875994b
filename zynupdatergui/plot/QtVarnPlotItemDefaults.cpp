#include "QtVarnPlotItemDefaults.h"

#include <shell/InstantPopupCmBx.h>

#include <QAbstractItemView>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

void RegisterPlotItemDefaultsType() { qRegisterMetaType<QtVarnPlotItemDefaults>("QtVarnPlotItemDefaults"); }

namespace {
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr double kDoubleMax = std::numeric_limits<double>::max();

QSpinBox* IntBox(QWidget* parent, int minimum, const char* suffix, bool cLocale) {
  auto* box = new QSpinBox(parent);
  box->setRange(minimum, kIntMax);
  box->setSuffix(QString::fromLatin1(suffix));
  if (cLocale)
    box->setLocale(QLocale(QLocale::C, QLocale::AnyCountry));
  return box;
}

QDoubleSpinBox* DoubleBox(QWidget* parent, double minimum, const char* suffix) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(minimum, kDoubleMax);
  box->setDecimals(3);
  box->setSingleStep(0.1);
  box->setSuffix(QString::fromLatin1(suffix));
  box->setLocale(QLocale(QLocale::C, QLocale::AnyCountry));
  return box;
}

// A 64-bit value past the int box's range shows as its limit.
int Clamped(qint64 value) {
  return static_cast<int>(qBound<qint64>(std::numeric_limits<int>::min(), value, kIntMax));
}
} // namespace

QtVarnPlotItemDefaultsWidget::QtVarnPlotItemDefaultsWidget(QWidget* parent) : QWidget(parent) {
  m_Group = new QGroupBox(this);
  m_Format = new InstantPopupCmBx(m_Group);
  m_Format->setEditable(true);
  m_Format->lineEdit()->setReadOnly(true);
  m_Format->view()->setTextElideMode(Qt::ElideNone);
  m_Format->view()->setAlternatingRowColors(true);
  m_Format->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_Format->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_Step = IntBox(m_Group, 1, "", false);
  m_FileOffset = IntBox(m_Group, 0, " Bytes", false);
  m_DataOffset = IntBox(m_Group, 0, " Samples", false);
  m_MaxPlotSize = IntBox(m_Group, 1, " Samples", false);
  m_MaxPlotSize->setValue(131072);
  m_SampleRate = DoubleBox(m_Group, 0.0, " Hz");
  m_Resolution = IntBox(m_Group, 1, " Bits", true);
  m_InputRange = DoubleBox(m_Group, 0.0, " Vpp");
  m_Gain = DoubleBox(m_Group, 1.0, "");

  auto* grid = new QGridLayout(m_Group);
  QWidget* const fields[9] = {m_Format, m_Step,     m_FileOffset, m_DataOffset, m_MaxPlotSize,
                              m_SampleRate, m_Resolution, m_InputRange, m_Gain};
  for (int row = 0; row < 9; ++row) {
    m_Labels[row] = new QLabel(m_Group);
    grid->addWidget(m_Labels[row], row, 0);
    grid->addWidget(fields[row], row, 1);
  }
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(m_Group);

  connect(m_Format, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &QtVarnPlotItemDefaultsWidget::edited);
  for (QSpinBox* box : {m_Step, m_FileOffset, m_DataOffset, m_MaxPlotSize, m_Resolution})
    connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &QtVarnPlotItemDefaultsWidget::edited);
  for (QDoubleSpinBox* box : {m_SampleRate, m_InputRange, m_Gain})
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &QtVarnPlotItemDefaultsWidget::edited);
  retranslateUi();
}

void QtVarnPlotItemDefaultsWidget::setFormatList(const QStringList& formats) {
  {
    const QSignalBlocker block(this);
    m_Format->clear();
    m_Format->addItems(formats);
  }
  setValues(QtVarnPlotItemDefaults());
}

void QtVarnPlotItemDefaultsWidget::setValues(const QtVarnPlotItemDefaults& v) {
  const QSignalBlocker block(this);
  m_Format->setCurrentText(v.Format);
  m_Step->setValue(v.Step);
  m_FileOffset->setValue(Clamped(v.FileOffset));
  m_DataOffset->setValue(Clamped(v.DataOffset));
  m_MaxPlotSize->setValue(Clamped(v.MaxPlotSize));
  m_SampleRate->setValue(v.SampleRate);
  m_Resolution->setValue(v.SampleResolution);
  m_InputRange->setValue(v.InputRange);
  m_Gain->setValue(v.Gain);
}

QtVarnPlotItemDefaults QtVarnPlotItemDefaultsWidget::values() const {
  QtVarnPlotItemDefaults v;
  v.Format = m_Format->currentText();
  v.Step = m_Step->value();
  v.FileOffset = m_FileOffset->value();
  v.DataOffset = m_DataOffset->value();
  v.MaxPlotSize = m_MaxPlotSize->value();
  v.SampleRate = m_SampleRate->value();
  v.SampleResolution = m_Resolution->value();
  v.InputRange = m_InputRange->value();
  v.Gain = m_Gain->value();
  return v;
}

void QtVarnPlotItemDefaultsWidget::retranslateUi() {
  m_Group->setTitle(tr("Default Plot Item Values"));
  static const char* const labels[9] = {
      QT_TR_NOOP("Sample Format"), QT_TR_NOOP("Step Increment"),    QT_TR_NOOP("Byte Offset"),
      QT_TR_NOOP("Data Offset"),   QT_TR_NOOP("Max Plot Size"),     QT_TR_NOOP("Sample Rate"),
      QT_TR_NOOP("Sample Resolution"), QT_TR_NOOP("Input Range"), QT_TR_NOOP("Gain")};
  for (int row = 0; row < 9; ++row)
    m_Labels[row]->setText(tr(labels[row]));
  const QString tip = tr("Used to calculate analog level from code");
  for (QWidget* w : std::initializer_list<QWidget*>{m_Labels[6], m_Labels[7], m_Labels[8], m_Resolution,
                                                    m_InputRange, m_Gain})
    w->setToolTip(tip);
}

void QtVarnPlotItemDefaultsWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslateUi();
  QWidget::changeEvent(event);
}
