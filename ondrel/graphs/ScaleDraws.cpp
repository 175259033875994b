#include "ScaleDraws.h"

#include <shell/UnitText.h>

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

QString Number(double m) { return QString::number(m, 'g', 6); }

// Rounded to three decimals. A scaled magnitude whose thousandths leave the
// 32-bit range is written as it is, in the exponent form of Number.
QString ThreeDecimals(double s) {
  const double thousandths = std::round(s * 1000);
  if (!(thousandths < double(INT_MAX) + 1.0))
    return Number(s);
  return Number(thousandths / 1000);
}

} // namespace

QString ThreeDecimalText(double value) { return ThreeDecimals(value); }

namespace {

// A label's room with the gap kept to its neighbours.
QRect Room(const QwtScaleDraw& draw, const QFont& font, double value) {
  return draw.boundingLabelRect(font, value).adjusted(-2, -1, 2, 1);
}

} // namespace

// Every step-th major tick from the lower end is labelled, the step the
// smallest whose labels keep apart in the space the axis has.
int EndLabelScaleDraw::LabelStep(const QFont& font) const {
  QList<double> ticks = scaleDiv().ticks(QwtScaleDiv::MajorTick);
  std::sort(ticks.begin(), ticks.end());
  const int n = int(ticks.size());
  for (int step = 1; step < n; ++step) {
    bool apart = true;
    for (int i = step; i < n && apart; i += step)
      apart = !Room(*this, font, ticks[i - step]).intersects(boundingLabelRect(font, ticks[i]));
    if (apart)
      return step;
  }
  return std::max(n, 1);
}

bool EndLabelScaleDraw::LabelShown(const QFont& font, double value) const {
  const QwtScaleDiv& div = scaleDiv();
  const double ends[] = {div.lowerBound(), div.upperBound()};
  QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
  std::sort(ticks.begin(), ticks.end());
  // Too short for both ends, the lower one keeps its label.
  if (value == ends[1] && value != ends[0])
    return !ticks.contains(ends[0]) || !Room(*this, font, ends[0]).intersects(boundingLabelRect(font, value));
  if (value == ends[0])
    return true;
  const int index = int(ticks.indexOf(value));
  if (index >= 0 && index % LabelStep(font) != 0)
    return false;
  const QRect own = boundingLabelRect(font, value);
  for (double end : ends)
    if (ticks.contains(end) && Room(*this, font, end).intersects(own))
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

QString DrawUnit(const QwtScaleDraw* draw) {
  if (const auto* h = dynamic_cast<const HorizontalScaleDraw*>(draw))
    return h->Unit();
  if (const auto* v = dynamic_cast<const VerticalScaleDraw*>(draw))
    return v->Unit();
  return QString();
}
