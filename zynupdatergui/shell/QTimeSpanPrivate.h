// The shared data of a time span and the helpers its text forms share.
#pragma once

#include "QTimeSpan.h"

#include <QList>
#include <QMap>
#include <QSharedData>

class QTimeSpanPrivate : public QSharedData {
public:
  qint64 interval = 0;
  QDateTime reference;

  struct FormatToken {
    QTimeSpan::Unit unit; // 0 for literal text
    int length;
    QString text;
  };

  static QString unitText(QTimeSpan::Unit unit, int count);
  static QList<FormatToken> parseFormat(const QString& format, QTimeSpan::Units* usedUnits);
  static void addUnit(QTimeSpan* span, QTimeSpan::Unit unit, double count);
  static bool decomposeInto(const QTimeSpan& span, const QMap<QTimeSpan::Unit, int*>& counters);
  // Applies per-unit counters read from text: years, then months, then the
  // fixed units, onto a span of length 0 at reference.
  static QTimeSpan applyCounters(const QMap<QTimeSpan::Unit, int>& counters, const QDateTime& reference);
};

// A length from a double: truncated toward zero, saturated past the 64-bit
// range, 0 for NaN (a plain cast would be undefined there).
qint64 TimeSpanLength(double msecs);
