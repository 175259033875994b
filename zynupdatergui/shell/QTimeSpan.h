// A signed length of time in milliseconds, optionally anchored at a
// reference date, with calendar-aware months and years. Copies share their
// data until one of them is written.
#pragma once

#include <QDateTime>
#include <QFlags>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

class QDataStream;
class QDebug;
class QRegExp;
class QTimeSpanPrivate;

class QTimeSpan {
public:
  enum Unit {
    Millisecond = 1,
    Second = 2,
    Minute = 4,
    Hour = 8,
    Day = 16,
    Week = 32,
    Month = 64,
    Year = 128,
  };
  Q_DECLARE_FLAGS(Units, Unit)

  static const QTimeSpan OneSecond;
  static const QTimeSpan OneMinute;
  static const QTimeSpan OneHour;
  static const QTimeSpan OneDay;
  static const QTimeSpan OneWeek;

  QTimeSpan();
  explicit QTimeSpan(qint64 msecs);
  QTimeSpan(const QDateTime& reference, qint64 msecs);
  QTimeSpan(const QDate& reference, qint64 msecs);
  QTimeSpan(const QTime& reference, qint64 msecs);
  QTimeSpan(const QDateTime& reference, const QTimeSpan& other);
  QTimeSpan(const QDate& reference, const QTimeSpan& other);
  QTimeSpan(const QTime& reference, const QTimeSpan& other);
  QTimeSpan(const QTimeSpan& other);
  QTimeSpan& operator=(const QTimeSpan& other);
  ~QTimeSpan();

  qint64 msecs() const;
  bool isEmpty() const;
  bool isNull() const;
  bool isNegative() const;
  bool hasReferenceDate() const;
  QDateTime referenceDate() const;
  QDateTime targetDate() const;
  QDateTime startDate() const;
  QDateTime endDate() const;
  bool hasSameLength(const QTimeSpan& other, bool ignoreSign = false) const;

  bool operator==(const QTimeSpan& other) const;
  bool operator<(const QTimeSpan& other) const;
  bool operator<=(const QTimeSpan& other) const;

  bool overlaps(const QTimeSpan& other) const;
  bool contains(const QDateTime& when) const;
  bool contains(const QDate& day) const;
  bool contains(const QTime& time) const;
  bool contains(const QTimeSpan& other) const;

  void setMSecs(qint64 msecs);
  void setReferenceDate(const QDateTime& when);
  void setReferenceDateKeepingTarget(const QDateTime& when);
  void setTargetDate(const QDateTime& when);
  void setTargetDateKeepingReference(const QDateTime& when);
  void normalize();
  QTimeSpan normalized() const;
  QTimeSpan abs() const;

  QTimeSpan operator-() const;
  QTimeSpan& operator+=(qint64 msecs);
  QTimeSpan& operator-=(qint64 msecs);
  QTimeSpan& operator+=(const QTimeSpan& other);
  QTimeSpan& operator-=(const QTimeSpan& other);
  QTimeSpan& operator*=(int factor);
  QTimeSpan& operator*=(double factor);
  // A divisor of 0 leaves the span as it is.
  QTimeSpan& operator/=(int divisor);
  QTimeSpan& operator/=(double divisor);

  QTimeSpan& operator|=(const QTimeSpan& other);
  QTimeSpan& operator&=(const QTimeSpan& other);
  static QTimeSpan united(const QTimeSpan& a, const QTimeSpan& b);
  static QTimeSpan intersected(const QTimeSpan& a, const QTimeSpan& b);

  void setLength(Unit unit, double count);
  static QTimeSpan fromLength(Unit unit, double count, const QDateTime& reference = QDateTime());
  double toUnit(Unit unit) const;
  Unit largestUnit() const;
  bool decompose(int* msecs, int* seconds, int* minutes, int* hours, int* days, int* weeks, int* months, int* years,
                 double* fraction = nullptr) const;
  int unitCount(Unit unit, Units units) const;
  void setUnitCount(Unit unit, int count, Units units);

  QString toCoarseString(int secondUnitLimit = 3,
                         Units units = Units(Millisecond | Second | Minute | Hour | Day | Week | Month | Year)) const;
  QString toString(const QString& format) const;
  static QTimeSpan fromString(const QString& text, const QString& format, const QDateTime& reference = QDateTime());
  static QTimeSpan fromString(const QString& text, const QRegExp& pattern, const QDateTime& reference,
                              Unit unit1 = Unit(0), Unit unit2 = Unit(0), Unit unit3 = Unit(0),
                              Unit unit4 = Unit(0), Unit unit5 = Unit(0), Unit unit6 = Unit(0),
                              Unit unit7 = Unit(0), Unit unit8 = Unit(0));

private:
  friend class QTimeSpanPrivate;
  friend QDataStream& operator>>(QDataStream& stream, QTimeSpan& span);
  void setFromYears(double count);
  void setFromMonths(double count);

  QSharedDataPointer<QTimeSpanPrivate> d;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(QTimeSpan::Units)
Q_DECLARE_METATYPE(QTimeSpan)

QTimeSpan operator+(const QTimeSpan& a, const QTimeSpan& b);
QTimeSpan operator-(const QTimeSpan& a, const QTimeSpan& b);
QTimeSpan operator*(const QTimeSpan& span, int factor);
QTimeSpan operator*(const QTimeSpan& span, double factor);
QTimeSpan operator/(const QTimeSpan& span, int divisor);
QTimeSpan operator/(const QTimeSpan& span, double divisor);
double operator/(const QTimeSpan& a, const QTimeSpan& b);
QTimeSpan operator|(const QTimeSpan& a, const QTimeSpan& b);
QTimeSpan operator&(const QTimeSpan& a, const QTimeSpan& b);

QDateTime operator+(const QDateTime& when, const QTimeSpan& span);
QDate operator+(const QDate& day, const QTimeSpan& span);
QTime operator+(const QTime& time, const QTimeSpan& span);
QDateTime operator-(const QDateTime& when, const QTimeSpan& span);
QDate operator-(const QDate& day, const QTimeSpan& span);
QTime operator-(const QTime& time, const QTimeSpan& span);
QTimeSpan operator-(const QDateTime& a, const QDateTime& b);
QTimeSpan operator-(const QDate& a, const QDate& b);
QTimeSpan operator-(const QTime& a, const QTime& b);

QDataStream& operator<<(QDataStream& stream, const QTimeSpan& span);
QDataStream& operator>>(QDataStream& stream, QTimeSpan& span);
QDebug operator<<(QDebug debug, const QTimeSpan& span);
