// Engineering texts of the program's screens: a value with the SI prefix
// and the unit of its quantity ("977 kHz", "-20 dBFS", "2.5 µs"), from the
// one unit table the property texts use too.
#pragma once

#include <QString>

// The magnitude in six significant digits.
QString PlainNumber(double magnitude);

// `value` is in `unit` (a prefixed unit such as "MHz" is rebased to "Hz");
// `number` writes the scaled magnitude. A unit the table marks as taking no
// prefix, or one it does not know, is written after the plain value.
QString EngineeringText(double value, const QString& unit, QString (*number)(double) = PlainNumber);

// The unit the texts of a value in `unit` are written in: the base of a
// prefixed unit ("Hz" for "MHz"), any other unit as it stands.
QString TextUnit(const QString& unit);

// The unit of a difference of two values in `unit`: "dB" for a level
// ("dBFS", "dBc", ...), the unit itself otherwise.
QString DifferenceUnit(const QString& unit);
