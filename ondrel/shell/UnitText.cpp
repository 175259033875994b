#include "UnitText.h"

#include <UEngineeringUnits.h>

#include <cmath>
#include <string>

QString PlainNumber(double magnitude) { return QString::number(magnitude, 'g', 6); }

QString EngineeringText(double value, const QString& unit, QString (*number)(double)) {
  const std::wstring wide = unit.toStdWString();
  const U::UnitRow* row = U::FindUnit(wide.c_str());
  const QString sign = value < 0 ? QStringLiteral("-") : QString();
  double magnitude = std::fabs(value);
  if (row == nullptr || !row->prefixed || !std::isfinite(magnitude))
    return sign + number(magnitude) + QLatin1Char(' ') + unit;
  magnitude *= row->scale;
  const U::SiPrefix& prefix = U::PrefixFor(magnitude);
  magnitude /= std::pow(1000.0, prefix.thousands);
  return sign + number(magnitude) + QLatin1Char(' ') + QString::fromWCharArray(prefix.symbol) +
         QString::fromWCharArray(row->base);
}
