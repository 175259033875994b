#include "ScaleDraws.h"

#include <shell/UnitText.h>

#include <QPainter>

#include <climits>
#include <cmath>

namespace {

QString Number(double m) { return QString::number(m, 'g', 6); }

// Truncated after three decimals with a bias of 0.05 thousandths. A scaled
// magnitude whose thousandths leave the 32-bit range is written as it is,
// in the exponent form of Number.
QString ThreeDecimals(double s) {
  const double thousandths = s * 1000 + 0.05;
  if (!(thousandths < double(INT_MAX) + 1.0))
    return Number(s);
  return Number(double(int(thousandths)) / 1000);
}

} // namespace

QString ThreeDecimalText(double value) { return ThreeDecimals(value); }

bool EndLabelScaleDraw::LabelShown(const QFont& font, double value) const {
  const QwtScaleDiv& div = scaleDiv();
  const double ends[] = {div.lowerBound(), div.upperBound()};
  if (value == ends[0] || value == ends[1])
    return true;
  const QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
  const QRect own = boundingLabelRect(font, value);
  for (double end : ends)
    if (ticks.contains(end) && boundingLabelRect(font, end).adjusted(-2, -1, 2, 1).intersects(own))
      return false;
  return true;
}

void EndLabelScaleDraw::drawLabel(QPainter* painter, double value) const {
  if (LabelShown(painter->font(), value))
    QwtScaleDraw::drawLabel(painter, value);
}

HorizontalScaleDraw::HorizontalScaleDraw(QString unit) : m_Unit(std::move(unit)) {}
HorizontalScaleDraw::~HorizontalScaleDraw() = default;

// A spectrum axis is a frequency magnitude and shows no sign.
QwtText HorizontalScaleDraw::label(double value) const {
  const bool frequency = m_Unit == QLatin1String("MHz");
  return QwtText(QLatin1Char(' ') + EngineeringText(frequency ? std::fabs(value) : value, m_Unit, ThreeDecimals));
}

VerticalScaleDraw::VerticalScaleDraw(QString unit) : m_Unit(std::move(unit)) {}
VerticalScaleDraw::~VerticalScaleDraw() = default;

QwtText VerticalScaleDraw::label(double value) const {
  return QwtText(QLatin1Char(' ') + EngineeringText(value, m_Unit, ThreeDecimals));
}
