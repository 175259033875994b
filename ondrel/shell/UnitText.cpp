/*
 * Turns a value and its unit into screen text by looking the unit up in the table, scaling to the
 * base unit and then dividing by the power of 1000 of the chosen prefix. The sign is set aside
 * first, so scaling and prefix choice work on the magnitude alone.
 */
#include "UnitText.h"

#include <UEngineeringUnits.h>

#include <cmath>
#include <string>

QString PlainNumber(double magnitude) { return QString::number(magnitude, 'g', 6); }

QString EngineeringText(double value, const QString& unit, QString (*number)(double)) {
  const std::wstring wide = unit.toStdWString();
  const U::UnitRow* row = U::FindUnit(wide.c_str());
  // A value that rounds to zero has no sign ("0 mV", not "-0 mV").
  const auto signed_digits = [value, number](double magnitude) {
    const QString digits = number(magnitude);
    return value < 0 && digits != QLatin1String("0") ? QLatin1Char('-') + digits : digits;
  };
  double magnitude = std::fabs(value);
  // Infinity and NaN have no meaningful prefix, so they skip the scaling and keep the caller's
  // unit.
  if (row == nullptr || !row->prefixed || !std::isfinite(magnitude))
    return signed_digits(magnitude) + QLatin1Char(' ') + unit;
  magnitude *= row->scale;
  const U::SiPrefix& prefix = U::PrefixFor(magnitude);
  // With a scale of 1e6, 0.977 becomes 977000; a prefix of one thousand then leaves 977.
  magnitude /= std::pow(1000.0, prefix.thousands);
  return signed_digits(magnitude) + QLatin1Char(' ') + QString::fromWCharArray(prefix.symbol) +
         QString::fromWCharArray(row->base);
}

QString TextUnit(const QString& unit) {
  const std::wstring wide = unit.toStdWString();
  const U::UnitRow* row = U::FindUnit(wide.c_str());
  return row != nullptr && row->prefixed ? QString::fromWCharArray(row->base) : unit;
}

QString DifferenceUnit(const QString& unit) {
  // Subtracting two levels cancels their common reference: -20 dBFS less -26 dBFS is 6 dB.
  return unit.startsWith(QLatin1String("dB")) ? QStringLiteral("dB") : unit;
}
