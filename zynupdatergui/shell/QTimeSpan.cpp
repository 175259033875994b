#include "QTimeSpanPrivate.h"

#include <QDataStream>
#include <QDebug>

#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kWeek = 7 * kDay;

// The units of fixed size, largest first, as the split walks them.
struct FixedUnit {
  QTimeSpan::Unit unit;
  qint64 size;
};
constexpr FixedUnit kFixedUnits[] = {
    {QTimeSpan::Week, kWeek},     {QTimeSpan::Day, kDay},       {QTimeSpan::Hour, kHour},
    {QTimeSpan::Minute, kMinute}, {QTimeSpan::Second, kSecond}, {QTimeSpan::Millisecond, 1},
};

qint64 FixedSize(QTimeSpan::Unit unit) {
  for (const FixedUnit& u : kFixedUnits)
    if (u.unit == unit)
      return u.size;
  return 0;
}

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int MonthDays(const QDate& day) {
  return kMonthDays[day.month() - 1] + ((day.month() == 2 && QDate::isLeapYear(day.year())) ? 1 : 0);
}

// Wrapping arithmetic: the length is plain 64-bit, without a check, but
// signed overflow must not be undefined.
qint64 Wrap(quint64 v) { return static_cast<qint64>(v); }

QDateTime AtMidnight(const QDate& day) { return QDateTime(day, QTime(0, 0)); }
QDateTime Today(const QTime& time) { return QDateTime(QDate::currentDate(), time); }

constexpr qint64 kIntMax = INT_MAX;

} // namespace

qint64 TimeSpanLength(double msecs) {
  if (std::isnan(msecs))
    return 0;
  // 2^63 is exact in a double; anything at or past it does not fit.
  if (msecs >= 9223372036854775808.0)
    return LLONG_MAX;
  if (msecs <= -9223372036854775808.0)
    return LLONG_MIN;
  return static_cast<qint64>(msecs);
}

const QTimeSpan QTimeSpan::OneSecond(kSecond);
const QTimeSpan QTimeSpan::OneMinute(kMinute);
const QTimeSpan QTimeSpan::OneHour(kHour);
const QTimeSpan QTimeSpan::OneDay(kDay);
const QTimeSpan QTimeSpan::OneWeek(kWeek);

QTimeSpan::QTimeSpan() : d(new QTimeSpanPrivate) {}
QTimeSpan::QTimeSpan(qint64 msecs) : d(new QTimeSpanPrivate) { d->interval = msecs; }
QTimeSpan::QTimeSpan(const QDateTime& reference, qint64 msecs) : d(new QTimeSpanPrivate) {
  d->reference = reference;
  d->interval = msecs;
}
QTimeSpan::QTimeSpan(const QDate& reference, qint64 msecs) : QTimeSpan(AtMidnight(reference), msecs) {}
QTimeSpan::QTimeSpan(const QTime& reference, qint64 msecs) : QTimeSpan(Today(reference), msecs) {}
QTimeSpan::QTimeSpan(const QDateTime& reference, const QTimeSpan& other) : QTimeSpan(reference, other.msecs()) {}
QTimeSpan::QTimeSpan(const QDate& reference, const QTimeSpan& other) : QTimeSpan(reference, other.msecs()) {}
QTimeSpan::QTimeSpan(const QTime& reference, const QTimeSpan& other) : QTimeSpan(reference, other.msecs()) {}
QTimeSpan::QTimeSpan(const QTimeSpan& other) = default;
QTimeSpan& QTimeSpan::operator=(const QTimeSpan& other) = default;
QTimeSpan::~QTimeSpan() = default;

qint64 QTimeSpan::msecs() const { return d->interval; }
bool QTimeSpan::isEmpty() const { return d->interval == 0; }
bool QTimeSpan::isNull() const { return isEmpty() && !hasReferenceDate(); }
bool QTimeSpan::isNegative() const { return d->interval < 0; }
bool QTimeSpan::hasReferenceDate() const { return d->reference.isValid(); }
QDateTime QTimeSpan::referenceDate() const { return d->reference; }
QDateTime QTimeSpan::targetDate() const {
  return hasReferenceDate() ? d->reference.addMSecs(d->interval) : QDateTime();
}
QDateTime QTimeSpan::startDate() const { return isNegative() ? targetDate() : referenceDate(); }
QDateTime QTimeSpan::endDate() const { return isNegative() ? referenceDate() : targetDate(); }

bool QTimeSpan::hasSameLength(const QTimeSpan& other, bool ignoreSign) const {
  if (!ignoreSign)
    return msecs() == other.msecs();
  return std::abs(static_cast<long double>(msecs())) == std::abs(static_cast<long double>(other.msecs()));
}

bool QTimeSpan::operator==(const QTimeSpan& other) const {
  return msecs() == other.msecs() && referenceDate() == other.referenceDate();
}
bool QTimeSpan::operator<(const QTimeSpan& other) const { return msecs() < other.msecs(); }
bool QTimeSpan::operator<=(const QTimeSpan& other) const { return msecs() <= other.msecs(); }

namespace {
// Of two spans, the one that starts first leads; a tie goes to the first.
void LeadTrail(const QTimeSpan& a, const QTimeSpan& b, const QTimeSpan** lead, const QTimeSpan** trail) {
  const bool bFirst = b.startDate() < a.startDate();
  *lead = bFirst ? &b : &a;
  *trail = bFirst ? &a : &b;
}
} // namespace

bool QTimeSpan::overlaps(const QTimeSpan& other) const {
  if (!hasReferenceDate() || !other.hasReferenceDate())
    return false;
  const QTimeSpan *lead, *trail;
  LeadTrail(*this, other, &lead, &trail);
  return trail->startDate() < lead->endDate();
}

bool QTimeSpan::contains(const QDateTime& when) const {
  return hasReferenceDate() && startDate() <= when && when <= endDate();
}
bool QTimeSpan::contains(const QDate& day) const { return contains(AtMidnight(day)); }
bool QTimeSpan::contains(const QTime& time) const { return contains(Today(time)); }
bool QTimeSpan::contains(const QTimeSpan& other) const {
  return hasReferenceDate() && other.hasReferenceDate() && startDate() <= other.startDate() &&
         other.endDate() <= endDate();
}

void QTimeSpan::setMSecs(qint64 msecs) { d->interval = msecs; }
void QTimeSpan::setReferenceDate(const QDateTime& when) { d->reference = when; }
void QTimeSpan::setReferenceDateKeepingTarget(const QDateTime& when) {
  if (hasReferenceDate() && when.isValid()) {
    const QDateTime target = targetDate();
    d->reference = when;
    d->interval = when.msecsTo(target);
  } else {
    setReferenceDate(when);
  }
}
void QTimeSpan::setTargetDate(const QDateTime& when) { d->reference = when.addMSecs(-d->interval); }
void QTimeSpan::setTargetDateKeepingReference(const QDateTime& when) {
  if (hasReferenceDate())
    d->interval = when.isValid() ? d->reference.msecsTo(when) : 0;
  else
    setTargetDate(when);
}

void QTimeSpan::normalize() {
  if (!isNegative())
    return;
  if (hasReferenceDate())
    d->reference = targetDate();
  d->interval = Wrap(0 - static_cast<quint64>(d->interval));
}
QTimeSpan QTimeSpan::normalized() const {
  QTimeSpan copy(*this);
  copy.normalize();
  return copy;
}
QTimeSpan QTimeSpan::abs() const {
  QTimeSpan copy(*this);
  if (copy.isNegative())
    copy.d->interval = Wrap(0 - static_cast<quint64>(copy.d->interval));
  return copy;
}

QTimeSpan QTimeSpan::operator-() const {
  QTimeSpan copy(*this);
  copy.d->interval = Wrap(0 - static_cast<quint64>(d->interval));
  return copy;
}
QTimeSpan& QTimeSpan::operator+=(qint64 msecs) {
  d->interval = Wrap(static_cast<quint64>(d->interval) + static_cast<quint64>(msecs));
  return *this;
}
QTimeSpan& QTimeSpan::operator-=(qint64 msecs) {
  d->interval = Wrap(static_cast<quint64>(d->interval) - static_cast<quint64>(msecs));
  return *this;
}
QTimeSpan& QTimeSpan::operator+=(const QTimeSpan& other) { return *this += other.msecs(); }
QTimeSpan& QTimeSpan::operator-=(const QTimeSpan& other) { return *this -= other.msecs(); }
QTimeSpan& QTimeSpan::operator*=(int factor) {
  d->interval = Wrap(static_cast<quint64>(d->interval) * static_cast<quint64>(static_cast<qint64>(factor)));
  return *this;
}
QTimeSpan& QTimeSpan::operator*=(double factor) {
  d->interval = TimeSpanLength(static_cast<double>(d->interval) * factor);
  return *this;
}
QTimeSpan& QTimeSpan::operator/=(int divisor) {
  if (divisor == 0)
    return *this;
  if (divisor == -1)
    d->interval = Wrap(0 - static_cast<quint64>(d->interval)); // LLONG_MIN / -1 would trap
  else
    d->interval /= divisor;
  return *this;
}
QTimeSpan& QTimeSpan::operator/=(double divisor) {
  if (divisor == 0.0)
    return *this;
  d->interval = TimeSpanLength(static_cast<double>(d->interval) / divisor);
  return *this;
}

QTimeSpan operator+(const QTimeSpan& a, const QTimeSpan& b) {
  QTimeSpan r(a);
  r += b;
  if (!a.hasReferenceDate() && b.hasReferenceDate())
    r.setReferenceDate(b.referenceDate());
  return r;
}
QTimeSpan operator-(const QTimeSpan& a, const QTimeSpan& b) {
  QTimeSpan r(a);
  r -= b;
  if (!a.hasReferenceDate() && b.hasReferenceDate())
    r.setReferenceDate(b.referenceDate());
  return r;
}
QTimeSpan operator*(const QTimeSpan& span, int factor) { return QTimeSpan(span) *= factor; }
QTimeSpan operator*(const QTimeSpan& span, double factor) { return QTimeSpan(span) *= factor; }
QTimeSpan operator/(const QTimeSpan& span, int divisor) { return QTimeSpan(span) /= divisor; }
QTimeSpan operator/(const QTimeSpan& span, double divisor) { return QTimeSpan(span) /= divisor; }
double operator/(const QTimeSpan& a, const QTimeSpan& b) {
  // The floating-point answer for a span of length 0, spelt out: the
  // sanitized builds stop at a division by zero.
  if (b.msecs() == 0)
    return a.msecs() == 0 ? std::numeric_limits<double>::quiet_NaN()
                          : std::copysign(std::numeric_limits<double>::infinity(), static_cast<double>(a.msecs()));
  return static_cast<double>(a.msecs()) / static_cast<double>(b.msecs());
}

QDateTime operator+(const QDateTime& when, const QTimeSpan& span) { return when.addMSecs(span.msecs()); }
QDate operator+(const QDate& day, const QTimeSpan& span) { return (AtMidnight(day) + span).date(); }
QTime operator+(const QTime& time, const QTimeSpan& span) { return (Today(time) + span).time(); }
QDateTime operator-(const QDateTime& when, const QTimeSpan& span) { return when + (-span); }
QDate operator-(const QDate& day, const QTimeSpan& span) { return day + (-span); }
QTime operator-(const QTime& time, const QTimeSpan& span) { return time + (-span); }
QTimeSpan operator-(const QDateTime& a, const QDateTime& b) {
  return QTimeSpan(b, (a.isValid() && b.isValid()) ? b.msecsTo(a) : 0);
}
QTimeSpan operator-(const QDate& a, const QDate& b) { return AtMidnight(a) - AtMidnight(b); }
QTimeSpan operator-(const QTime& a, const QTime& b) { return Today(a) - Today(b); }

QTimeSpan& QTimeSpan::operator|=(const QTimeSpan& other) {
  *this = united(*this, other);
  return *this;
}
QTimeSpan QTimeSpan::united(const QTimeSpan& a, const QTimeSpan& b) {
  const QDateTime start = b.startDate() < a.startDate() ? b.startDate() : a.startDate();
  const QDateTime end = a.endDate() < b.endDate() ? b.endDate() : a.endDate();
  return end - start;
}

QTimeSpan& QTimeSpan::operator&=(const QTimeSpan& other) {
  const QTimeSpan *lead, *trail;
  LeadTrail(*this, other, &lead, &trail);
  if (hasReferenceDate() && other.hasReferenceDate() && trail->startDate() < lead->endDate()) {
    const QDateTime start = trail->startDate();
    const QDateTime end = lead->endDate() < trail->endDate() ? lead->endDate() : trail->endDate();
    *this = end - start;
  } else {
    d->interval = 0;
  }
  return *this;
}
QTimeSpan QTimeSpan::intersected(const QTimeSpan& a, const QTimeSpan& b) {
  if (!a.hasReferenceDate() || !b.hasReferenceDate())
    return QTimeSpan();
  const QTimeSpan *lead, *trail;
  LeadTrail(a, b, &lead, &trail);
  if (lead->endDate() < trail->startDate())
    return QTimeSpan();
  const QDateTime end = lead->endDate() < trail->endDate() ? lead->endDate() : trail->endDate();
  return end - trail->startDate();
}
QTimeSpan operator|(const QTimeSpan& a, const QTimeSpan& b) { return QTimeSpan(a) |= b; }
QTimeSpan operator&(const QTimeSpan& a, const QTimeSpan& b) { return QTimeSpan(a) &= b; }

void QTimeSpan::setLength(Unit unit, double count) {
  switch (unit) {
  case Month:
    setFromMonths(count);
    return;
  case Year:
    setFromYears(count);
    return;
  default:
    break;
  }
  const qint64 size = FixedSize(unit);
  d->interval = TimeSpanLength(count * static_cast<double>(size == 0 ? 1 : size));
}

namespace {
// Whole calendar steps of a count: NaN, infinities and counts past the int
// range cannot be handed to the calendar; they give a saturated length.
bool CalendarCount(double count, int* whole, double* fraction, qint64* saturated) {
  if (!std::isfinite(count) || std::fabs(count) >= static_cast<double>(kIntMax)) {
    *saturated = TimeSpanLength(count * 1e300);
    return false;
  }
  *whole = static_cast<int>(count);
  *fraction = count - *whole;
  return true;
}
} // namespace

void QTimeSpan::setFromYears(double count) {
  int whole;
  double fraction;
  qint64 saturated;
  if (!CalendarCount(count, &whole, &fraction, &saturated)) {
    d->interval = saturated;
    return;
  }
  const QDateTime anniversary = d->reference.addYears(whole);
  const QDateTime probe = fraction < 0 ? anniversary.addMSecs(-1) : anniversary;
  const int yearDays = (probe.isValid() && QDate::isLeapYear(probe.date().year())) ? 366 : 365;
  const qint64 whole_ms = d->reference.isValid() ? d->reference.msecsTo(anniversary) : 0;
  d->interval = TimeSpanLength(static_cast<double>(whole_ms) + yearDays * fraction * static_cast<double>(kDay));
}

void QTimeSpan::setFromMonths(double count) {
  if (!hasReferenceDate()) {
    d->interval = 0;
    return;
  }
  int whole;
  double fraction;
  qint64 saturated;
  if (!CalendarCount(count, &whole, &fraction, &saturated)) {
    d->interval = saturated;
    return;
  }
  const QDateTime mark = d->reference.addMonths(whole);
  const QDateTime probe = fraction < 0 ? mark.addMSecs(-1) : mark;
  const int monthDays = probe.isValid() ? MonthDays(probe.date()) : 30;
  d->interval = TimeSpanLength(static_cast<double>(d->reference.msecsTo(mark)) +
                               monthDays * fraction * static_cast<double>(kDay));
}

QTimeSpan QTimeSpan::fromLength(Unit unit, double count, const QDateTime& reference) {
  const qint64 size = FixedSize(unit);
  if (size != 0)
    return QTimeSpan(reference, TimeSpanLength(count * static_cast<double>(size)));
  if (!reference.isValid())
    return QTimeSpan();
  QTimeSpan span(reference, qint64(0));
  span.setLength(unit, count);
  return span;
}

double QTimeSpan::toUnit(Unit unit) const {
  const qint64 size = FixedSize(unit);
  if (size != 0)
    return static_cast<double>(msecs()) / static_cast<double>(size);
  if (unit != Month && unit != Year)
    return 0;
  // With a reference date: whole months or years on the calendar plus the
  // rest as a share of the month or year that follows; without one, the
  // mean Gregorian lengths.
  constexpr double kMeanYear = 365.2425 * kDay;
  if (!hasReferenceDate())
    return static_cast<double>(msecs()) / (unit == Year ? kMeanYear : kMeanYear / 12);
  int whole = 0;
  double fraction = 0;
  const bool ok = unit == Year ? decompose(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &whole)
                               : decompose(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &whole, nullptr);
  if (!ok)
    return 0;
  const QDateTime start = startDate();
  const QDateTime mark = unit == Year ? start.addYears(whole) : start.addMonths(whole);
  const QDateTime next = unit == Year ? mark.addYears(1) : mark.addMonths(1);
  const double rest = static_cast<double>(mark.msecsTo(endDate()));
  const double step = static_cast<double>(mark.msecsTo(next));
  fraction = step > 0 ? rest / step : 0;
  const double value = whole + fraction;
  return isNegative() ? -value : value;
}

QTimeSpan::Unit QTimeSpan::largestUnit() const {
  const qint64 a = msecs() < 0 ? (msecs() == LLONG_MIN ? LLONG_MAX : -msecs()) : msecs();
  if (a < kSecond)
    return Millisecond;
  if (a < kMinute)
    return Second;
  if (a < kHour)
    return Minute;
  if (a < kDay)
    return Hour;
  if (a < kWeek)
    return Day;
  if (!hasReferenceDate())
    return Week;
  if (a > 366 * kDay)
    return Year;
  int years = 0, months = 0;
  if (decompose(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &months, &years)) {
    if (years >= 1)
      return Year;
    if (months >= 1)
      return Month;
  }
  return Week;
}

bool QTimeSpan::decompose(int* msecs, int* seconds, int* minutes, int* hours, int* days, int* weeks, int* months,
                          int* years, double* fraction) const {
  int* const fixedCounters[] = {weeks, days, hours, minutes, seconds, msecs};
  int smallest = -1; // index into kFixedUnits, or 6 for months, 7 for years
  if (fraction != nullptr) {
    for (int i = 5; i >= 0 && smallest < 0; --i)
      if (fixedCounters[i] != nullptr)
        smallest = i;
    if (smallest < 0)
      smallest = months != nullptr ? 6 : (years != nullptr ? 7 : -1);
  }
  qint64 r = this->msecs();
  int yearCount = 0, monthCount = 0;
  if (months != nullptr || years != nullptr) {
    if (!hasReferenceDate())
      return false;
    const QDateTime startAt = startDate();
    const QDateTime endAt = endDate();
    const QDate from = startAt.date();
    QDate to = endAt.date();
    // An end earlier in the day than the start has not yet completed its
    // last day: borrow it, so the rest after whole months stays positive.
    if (to > from && endAt.time() < startAt.time())
      to = to.addDays(-1);
    yearCount = to.year() - from.year();
    if (to.month() < from.month() || (to.month() == from.month() && to.day() < from.day()))
      --yearCount;
    monthCount = to.month() - from.month();
    if (monthCount < 0)
      monthCount += 12;
    if (to.day() < from.day()) {
      --monthCount;
      if (monthCount < 0)
        monthCount += 12;
    }
    const QDateTime mark(from.addYears(yearCount).addMonths(monthCount), startAt.time());
    const QDateTime end(endAt.date(), endAt.time());
    r = mark.msecsTo(end);
    if (years == nullptr && static_cast<qint64>(monthCount) + 12LL * yearCount > kIntMax)
      return false;
  }
  QMap<int, int> out; // index -> count, written only when everything fits
  for (int i = 0; i < 6; ++i) {
    if (fixedCounters[i] == nullptr)
      continue;
    const qint64 size = kFixedUnits[i].size;
    if (r >= kIntMax * size || r <= -kIntMax * size)
      return false;
    const qint64 count = r / size;
    out[i] = static_cast<int>(count);
    if (smallest == i)
      *fraction = std::fabs(static_cast<double>(r) / static_cast<double>(size));
    if (count != 0)
      r %= size;
  }
  for (auto it = out.cbegin(); it != out.cend(); ++it)
    *fixedCounters[it.key()] = it.value();
  if (years != nullptr)
    *years = yearCount;
  if (months != nullptr)
    *months = monthCount + (years == nullptr ? 12 * yearCount : 0);
  return true;
}

bool QTimeSpanPrivate::decomposeInto(const QTimeSpan& span, const QMap<QTimeSpan::Unit, int*>& counters) {
  auto at = [&counters](QTimeSpan::Unit unit) { return counters.value(unit, nullptr); };
  return span.decompose(at(QTimeSpan::Millisecond), at(QTimeSpan::Second), at(QTimeSpan::Minute),
                        at(QTimeSpan::Hour), at(QTimeSpan::Day), at(QTimeSpan::Week), at(QTimeSpan::Month),
                        at(QTimeSpan::Year));
}

namespace {
bool IsSingleUnit(int unit) { return unit > 0 && unit <= QTimeSpan::Year && (unit & (unit - 1)) == 0; }
} // namespace

int QTimeSpan::unitCount(Unit unit, Units units) const {
  if (unit == 0 || !(units & unit))
    return 0;
  if (!hasReferenceDate() && (units & (Month | Year)))
    units &= Units(Millisecond | Second | Minute | Hour | Day);
  QMap<Unit, int> counts;
  QMap<Unit, int*> counters;
  for (int u = Millisecond; u <= Year; u <<= 1)
    if (units & Unit(u))
      counts[Unit(u)] = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    counters[it.key()] = &it.value();
  if (!QTimeSpanPrivate::decomposeInto(*this, counters))
    return 0;
  return counts.value(unit, 0);
}

void QTimeSpan::setUnitCount(Unit unit, int count, Units units) {
  if (!IsSingleUnit(unit) || !(units & unit))
    return;
  QMap<Unit, int> counts;
  QMap<Unit, int*> counters;
  for (int u = Millisecond; u <= Year; u <<= 1)
    if (units & Unit(u))
      counts[Unit(u)] = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    counters[it.key()] = &it.value();
  if (!QTimeSpanPrivate::decomposeInto(*this, counters))
    return;
  QTimeSpanPrivate::addUnit(this, unit, static_cast<double>(count) - counts.value(unit));
}

void QTimeSpanPrivate::addUnit(QTimeSpan* span, QTimeSpan::Unit unit, double count) {
  if (unit < QTimeSpan::Month) {
    const qint64 size = FixedSize(unit);
    if (size == 0)
      return;
    span->d->interval = TimeSpanLength(static_cast<double>(span->d->interval) + count * static_cast<double>(size));
    return;
  }
  QTimeSpan step(span->targetDate(), qint64(0));
  step.setLength(unit, count);
  *span += step;
}

QDataStream& operator<<(QDataStream& stream, const QTimeSpan& span) {
  return stream << span.referenceDate() << span.msecs();
}
QDataStream& operator>>(QDataStream& stream, QTimeSpan& span) {
  QDateTime reference;
  qint64 msecs = 0;
  stream >> reference >> msecs;
  span.setReferenceDate(reference);
  span.setMSecs(msecs);
  return stream;
}
QDebug operator<<(QDebug debug, const QTimeSpan& span) {
  debug << "QTimeSpan(Reference Date =" << span.referenceDate() << "msecs =" << span.msecs() << ")";
  return debug;
}
