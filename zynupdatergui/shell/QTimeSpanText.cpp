#include "QTimeSpanPrivate.h"

#include <QCoreApplication>
#include <QRegExp>

#include <iterator>

namespace {

struct UnitInfo {
  QTimeSpan::Unit unit;
  char letter;
  const char* text;
};
// One row per unit: its format letter and its translatable text.
const UnitInfo kUnits[] = {
    {QTimeSpan::Millisecond, 'z', QT_TRANSLATE_NOOP("QTimeSpanPrivate", "%n millisecond(s)")},
    {QTimeSpan::Second, 's', QT_TRANSLATE_NOOP("QTimeSpanPrivate", "%n second(s)")},
    {QTimeSpan::Minute, 'm', QT_TRANSLATE_NOOP("QTimeSpanPrivate", "%n minute(s)")},
    {QTimeSpan::Hour, 'h', QT_TRANSLATE_NOOP("QTimeSpanPrivate", "%n hour(s)")},
    {QTimeSpan::Day, 'd', QT_TRANSLATE_NOOP("QTimeSpanPrivate", "%n day(s)")},
    {QTimeSpan::Week, 'w', QT_TRANSLATE_NOOP("QTimeSpanPrivate", "%n week(s)")},
    {QTimeSpan::Month, 'M', QT_TRANSLATE_NOOP("QTimeSpanPrivate", "%n month(s)")},
    {QTimeSpan::Year, 'y', QT_TRANSLATE_NOOP("QTimeSpanPrivate", "%n year(s)")},
};

QTimeSpan::Unit UnitOfLetter(QChar c) {
  for (const UnitInfo& u : kUnits)
    if (c == QLatin1Char(u.letter))
      return u.unit;
  return QTimeSpan::Unit(0);
}

// Counters for every unit of a set, and the pointer table the split takes.
struct Counters {
  explicit Counters(QTimeSpan::Units units) {
    for (const UnitInfo& u : kUnits)
      if (units & u.unit)
        counts[u.unit] = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
      pointers[it.key()] = &it.value();
  }
  QMap<QTimeSpan::Unit, int> counts;
  QMap<QTimeSpan::Unit, int*> pointers;
};

bool IsUnit(QTimeSpan::Unit unit) {
  for (const UnitInfo& u : kUnits)
    if (u.unit == unit)
      return true;
  return false;
}

} // namespace

QString QTimeSpanPrivate::unitText(QTimeSpan::Unit unit, int count) {
  for (const UnitInfo& u : kUnits)
    if (u.unit == unit)
      return QCoreApplication::translate("QTimeSpanPrivate", u.text, "", count);
  return QString();
}

QList<QTimeSpanPrivate::FormatToken> QTimeSpanPrivate::parseFormat(const QString& format,
                                                                    QTimeSpan::Units* usedUnits) {
  QList<FormatToken> tokens;
  QTimeSpan::Units used;
  bool quoted = false;
  const QChar quote(QLatin1Char('\''));
  for (int i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (quoted) {
      if (c == quote) {
        if (i + 1 < format.size() && format.at(i + 1) == quote) {
          tokens.last().text += quote;
          tokens.last().length = tokens.last().text.size();
          ++i;
        } else {
          quoted = false;
        }
      } else {
        tokens.last().text += c;
        tokens.last().length = tokens.last().text.size();
      }
      continue;
    }
    if (c == quote) {
      tokens.append({QTimeSpan::Unit(0), 0, QString()});
      quoted = true;
      continue;
    }
    const QTimeSpan::Unit unit = UnitOfLetter(c);
    if (unit != 0) {
      if (!tokens.isEmpty() && tokens.last().unit == unit)
        ++tokens.last().length;
      else
        tokens.append({unit, 1, QString()});
      used |= unit;
    } else if (!tokens.isEmpty() && tokens.last().unit == 0) {
      tokens.last().text += c;
      tokens.last().length = tokens.last().text.size();
    } else {
      tokens.append({QTimeSpan::Unit(0), 1, QString(c)});
    }
  }
  if (usedUnits != nullptr)
    *usedUnits = used;
  return tokens;
}

QTimeSpan QTimeSpanPrivate::applyCounters(const QMap<QTimeSpan::Unit, int>& counters, const QDateTime& reference) {
  QTimeSpan span(reference, qint64(0));
  if (reference.isValid()) {
    if (counters.contains(QTimeSpan::Year))
      addUnit(&span, QTimeSpan::Year, counters.value(QTimeSpan::Year));
    if (counters.contains(QTimeSpan::Month))
      addUnit(&span, QTimeSpan::Month, counters.value(QTimeSpan::Month));
  }
  for (auto it = counters.cbegin(); it != counters.cend(); ++it)
    if (it.key() < QTimeSpan::Month && it.value() != 0)
      addUnit(&span, it.key(), it.value());
  return span;
}

QString QTimeSpan::toCoarseString(int secondUnitLimit, Units units) const {
  if (!units)
    return QString();
  int first = largestUnit();
  while (first > 0 && !(units & Unit(first)))
    first >>= 1;
  if (first == 0)
    return QString();
  int second = first >> 1;
  while (second > 0 && !(units & Unit(second)))
    second >>= 1;
  Counters counters(units);
  if (!QTimeSpanPrivate::decomposeInto(*this, counters.pointers))
    return QString();
  const int firstCount = counters.counts.value(Unit(first));
  QString text = QTimeSpanPrivate::unitText(Unit(first), firstCount);
  if (second > 0) {
    const int secondCount = counters.counts.value(Unit(second));
    if (secondUnitLimit < 0 || (firstCount >= 1 && firstCount <= secondUnitLimit - 1 && secondCount > 0))
      text += QStringLiteral(", ") + QTimeSpanPrivate::unitText(Unit(second), secondCount);
  }
  return text;
}

QString QTimeSpan::toString(const QString& format) const {
  Units used;
  const QList<QTimeSpanPrivate::FormatToken> tokens = QTimeSpanPrivate::parseFormat(format, &used);
  Counters counters(used);
  if (!QTimeSpanPrivate::decomposeInto(*this, counters.pointers))
    return QString();
  QString text(QLatin1String(""));
  for (const QTimeSpanPrivate::FormatToken& token : tokens) {
    if (token.unit == 0)
      text += token.text;
    else
      text += QStringLiteral("%1").arg(counters.counts.value(token.unit), token.length, 10, QLatin1Char('0'));
  }
  return text;
}

QTimeSpan QTimeSpan::fromString(const QString& text, const QString& format, const QDateTime& reference) {
  Units used;
  const QList<QTimeSpanPrivate::FormatToken> tokens = QTimeSpanPrivate::parseFormat(format, &used);
  QMap<Unit, int> counters = Counters(used).counts;
  QString rest = text;
  for (const QTimeSpanPrivate::FormatToken& token : tokens) {
    const QString field = rest.left(token.length);
    rest.remove(0, token.length);
    if (token.unit == 0)
      continue;
    bool ok = false;
    const int value = field.trimmed().toInt(&ok, 10);
    if (!ok)
      return QTimeSpan();
    counters[token.unit] = value;
  }
  return QTimeSpanPrivate::applyCounters(counters, reference);
}

QTimeSpan QTimeSpan::fromString(const QString& text, const QRegExp& pattern, const QDateTime& reference, Unit unit1,
                                Unit unit2, Unit unit3, Unit unit4, Unit unit5, Unit unit6, Unit unit7, Unit unit8) {
  QRegExp expression(pattern);
  if (expression.indexIn(text, 0, QRegExp::CaretAtZero) < 0)
    return QTimeSpan();
  const Unit groupUnits[] = {unit1, unit2, unit3, unit4, unit5, unit6, unit7, unit8};
  QMap<Unit, int> counters;
  const int groups = qMin(expression.captureCount(), 8);
  for (int i = 1; i <= groups; ++i) {
    const Unit unit = groupUnits[i - 1];
    if (unit < 1)
      continue;
    bool ok = false;
    const int value = expression.cap(i).toInt(&ok, 10);
    if (!ok)
      return QTimeSpan();
    counters[unit] = value;
  }
  // A unit outside the eight adds nothing.
  for (auto it = counters.begin(); it != counters.end();)
    it = IsUnit(it.key()) ? std::next(it) : counters.erase(it);
  return QTimeSpanPrivate::applyCounters(counters, reference);
}
