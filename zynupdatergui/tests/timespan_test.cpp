// Time spans: the elapsed-time reading, dates and intervals, calendar
// months and years, the split into units, the text forms, and lengths made
// from doubles that do not fit.
#include <shell/QTimeSpan.h>

#include <QBuffer>
#include <QDataStream>
#include <QRegExp>
#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>

namespace {
// Builds local times. Hour and minute default to midnight, so At(2024, 1, 1) is the start of that
// day.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
// 64-bit on purpose: 400 days are 34560000000 ms, far more than an int holds.
constexpr qint64 kHour = 3600000;
constexpr qint64 kDay = 24 * kHour;
} // namespace

// The tests share no state: each builds its own spans, so there is no setup and no required order.
class TimeSpanTest : public QObject {
  Q_OBJECT
private slots:
  void ElapsedTimeAndNullSpan() {
    // A null span can still be asked for its length, which is 0, but without a reference date it
    // has no valid target date.
    const QTimeSpan null;
    QVERIFY(null.isNull() && null.isEmpty() && !null.hasReferenceDate());
    QVERIFY(!null.targetDate().isValid());
    QCOMPARE(null.toUnit(QTimeSpan::Second), 0.0);

    // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    const QTimeSpan span = QTimeSpan::OneSecond * 3725;
    // toUnit gives the whole span in one unit, fraction included. The cast cuts the fraction and
    // the modulus removes what larger units hold: 62.08 minutes become 62, and 62 % 60 is 2. A
    // modulus of 0 keeps the full count. The cast to unsigned requires a span that is not
    // negative.
    const auto part = [&](QTimeSpan::Unit unit, unsigned mod) {
      const unsigned v = static_cast<unsigned>(span.toUnit(unit));
      return mod ? v % mod : v;
    };
    QCOMPARE(QStringLiteral("%1:%2:%3:%4")
                 .arg(part(QTimeSpan::Day, 0))
                 .arg(part(QTimeSpan::Hour, 24))
                 .arg(part(QTimeSpan::Minute, 60))
                 .arg(part(QTimeSpan::Second, 60)),
             QStringLiteral("0:1:2:5"));
    QVERIFY(std::fabs(span.toUnit(QTimeSpan::Minute) - 62.0833) < 1e-3);
  }

  void CopiesDoNotShareWrites() {
    QTimeSpan a(At(2024, 1, 1), 1000);
    QTimeSpan b(a);
    b += 500;
    b.setReferenceDate(At(2025, 1, 1));
    // Both kinds of write to b, the length and the reference date, must leave a alone. The shared
    // OneSecond constant must not change either, although other tests calculate with it.
    QCOMPARE(a.msecs(), 1000);
    QCOMPARE(a.referenceDate(), At(2024, 1, 1));
    QCOMPARE(QTimeSpan::OneSecond.msecs(), 1000);
  }

  void NegativeSpansAndDateDifferences() {
    // A negative span reaches back from its reference date: from 12:00 to 10:00. Start and end are
    // sorted by time, so the reference is the end here.
    QTimeSpan s(At(2024, 3, 10, 12), -2 * kHour);
    QCOMPARE(s.startDate(), At(2024, 3, 10, 10));
    QCOMPARE(s.endDate(), At(2024, 3, 10, 12));
    // abs keeps the reference and flips the sign, so the result covers 12:00 to 14:00, a different
    // interval.
    const QTimeSpan a = s.abs();
    QCOMPARE(a.referenceDate(), At(2024, 3, 10, 12));
    QCOMPARE(a.msecs(), 2 * kHour);
    // normalize moves the reference to the start instead, so the same two hours stay covered with
    // a positive length.
    s.normalize();
    QCOMPARE(s.referenceDate(), At(2024, 3, 10, 10));
    QCOMPARE(s.msecs(), 2 * kHour);

    // The right operand of the subtraction becomes the reference, and the length is negative if
    // the left date is earlier.
    const QTimeSpan d = At(2024, 1, 1) - At(2024, 1, 2);
    QCOMPARE(d.referenceDate(), At(2024, 1, 2));
    QCOMPARE(d.msecs(), -kDay);
    // An invalid date gives a length of 0 instead of an arbitrary number.
    QCOMPARE((At(2024, 1, 1) - QDateTime()).msecs(), 0);

    QTimeSpan keep(At(2024, 1, 1), kDay);
    // The target stays on Jan 2, so moving the reference 12 hours forward shortens the span from
    // 24 to 12 hours.
    keep.setReferenceDateKeepingTarget(At(2024, 1, 1, 12));
    QCOMPARE(keep.msecs(), 12 * kHour);
    QCOMPARE(keep.targetDate(), At(2024, 1, 2));
  }

  void UnionIntersectionAndContainment() {
    const QTimeSpan morning(At(2024, 5, 1, 10), 2 * kHour); // 10:00-12:00
    const QTimeSpan noon(At(2024, 5, 1, 12), 2 * kHour);    // touches at 12:00
    const QTimeSpan late(At(2024, 5, 1, 13), kHour);        // after a gap
    const QTimeSpan inside(At(2024, 5, 1, 11), 2 * kHour);  // 11:00-13:00

    // Sharing just the instant 12:00 is not an overlap. A span without a reference date has no
    // place in time and overlaps nothing here.
    QVERIFY(!morning.overlaps(noon));
    QVERIFY(morning.overlaps(inside));
    QVERIFY(!morning.overlaps(QTimeSpan(2 * kHour)));

    QTimeSpan touching = morning;
    // For spans that merely touch, the two forms differ: &= keeps the left reference, 10:00, while
    // intersected below gives the shared instant, 12:00. Both have length 0.
    touching &= noon;
    QCOMPARE(touching.referenceDate(), At(2024, 5, 1, 10));
    QCOMPARE(touching.msecs(), 0);
    const QTimeSpan meet = QTimeSpan::intersected(morning, noon);
    QCOMPARE(meet.referenceDate(), At(2024, 5, 1, 12));
    QCOMPARE(meet.msecs(), 0);
    // A gap between the spans gives a null span, not an empty one with a date.
    QVERIFY(QTimeSpan::intersected(morning, late).isNull());
    const QTimeSpan common = morning & inside;
    QCOMPARE(common.referenceDate(), At(2024, 5, 1, 11));
    QCOMPARE(common.msecs(), kHour);

    // The union runs from the earliest start to the latest end, 10:00 to 14:00. The hour from
    // 12:00 to 13:00 is included although neither span covers it.
    const QTimeSpan both = QTimeSpan::united(late, morning);
    QCOMPARE(both.referenceDate(), At(2024, 5, 1, 10));
    QCOMPARE(both.msecs(), 4 * kHour);
    // A union with a span that has no reference date has length 0, not the length of the dated
    // one.
    QCOMPARE((morning | QTimeSpan(kHour)).msecs(), 0);

    // Both ends belong to the span; one millisecond after the end does not.
    QVERIFY(morning.contains(At(2024, 5, 1, 10)));
    QVERIFY(morning.contains(At(2024, 5, 1, 12)));
    QVERIFY(!morning.contains(At(2024, 5, 1, 12).addMSecs(1)));
    QVERIFY(!QTimeSpan(kHour).contains(QDateTime::currentDateTime()));
  }

  void CalendarLengths_data() {
    QTest::addColumn<QDateTime>("reference");
    // Carried as an int, so the enum needs no metatype registration; the test casts it back.
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("count");
    QTest::addColumn<qint64>("msecs");
    // One month from Jan 31 is cut to Feb 28, which is 28 days. Half of a 28-day month adds 14, so
    // the total is 42.
    QTest::newRow("1.5 months from Jan 31") << At(2023, 1, 31) << int(QTimeSpan::Month) << 1.5 << 42 * kDay;
    // The fraction is taken of the actual year: 366 / 2 = 183 days here, and 365 / 2 = 182.5 in
    // the next row.
    QTest::newRow("half a leap year") << At(2024, 1, 1) << int(QTimeSpan::Year) << 0.5 << 183 * kDay;
    QTest::newRow("half a common year") << At(2023, 1, 1) << int(QTimeSpan::Year) << 0.5 << qint64(182.5 * kDay);
    // Months have no fixed length, so without a reference date the span becomes 0. Seconds do not
    // need one.
    QTest::newRow("months without reference") << QDateTime() << int(QTimeSpan::Month) << 3.0 << qint64(0);
    QTest::newRow("2.7 seconds") << QDateTime() << int(QTimeSpan::Second) << 2.7 << qint64(2700);
  }
  void CalendarLengths() {
    QFETCH(QDateTime, reference);
    QFETCH(int, unit);
    QFETCH(double, count);
    QFETCH(qint64, msecs);
    QTimeSpan s(reference, qint64(0));
    s.setLength(QTimeSpan::Unit(unit), count);
    QCOMPARE(s.msecs(), msecs);
    QCOMPARE(s.referenceDate(), reference);
  }

  void FromLength() {
    // Unlike setLength, which leaves an empty span, the factory returns a null span when the
    // reference it needs is missing.
    QVERIFY(QTimeSpan::fromLength(QTimeSpan::Month, 2, QDateTime()).isNull());
    const QTimeSpan s = QTimeSpan::fromLength(QTimeSpan::Second, 2.7, QDateTime());
    QCOMPARE(s.msecs(), 2700);
    QVERIFY(!s.hasReferenceDate());
  }

  void Decompose() {
    int years = -1, months = -1, days = -1;
    const QTimeSpan year = At(2021, 1, 10) - At(2020, 1, 15);
    // The pointers run from milliseconds up to years, then the fraction. A null pointer leaves its
    // unit out, and smaller units take over its share. From Jan 15, 2020, eleven months lead to
    // Dec 15, and 26 more days to Jan 10, 2021.
    QVERIFY(year.decompose(nullptr, nullptr, nullptr, nullptr, &days, nullptr, &months, &years));
    QCOMPARE(QVector<int>({years, months, days}), QVector<int>({0, 11, 26}));
    QVERIFY(year.decompose(nullptr, nullptr, nullptr, nullptr, &days, nullptr, &months, nullptr));
    QCOMPARE(QVector<int>({months, days}), QVector<int>({11, 26}));

    int weeks = 0;
    double fraction = 0;
    // The fraction is the whole span in the unit asked for, 10 / 7 = 1.43 weeks, not the rest
    // after the full week.
    QVERIFY(QTimeSpan(10 * kDay).decompose(nullptr, nullptr, nullptr, nullptr, nullptr, &weeks, nullptr, nullptr,
                                           &fraction));
    QCOMPARE(weeks, 1);
    QVERIFY(std::fabs(fraction - 10.0 / 7) < 1e-9);

    int seconds = 0, ms = 0;
    // Every part carries the sign of the span: -90500 ms are -90 s and -500 ms.
    QVERIFY(QTimeSpan(-90500).decompose(&ms, &seconds, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    QCOMPARE(seconds, -90);
    QCOMPARE(ms, -500);

    int hours = 0, minutes = 0;
    // Days are not asked for, so the hours take them all: 10 * 24 = 240.
    QVERIFY(QTimeSpan(10 * kDay).decompose(nullptr, nullptr, &minutes, &hours, nullptr, nullptr, nullptr, nullptr));
    QCOMPARE(hours, 240);

    // Months without a reference fail and write nothing.
    months = 7;
    // The 7 set above must survive, so a caller can rely on its variables being untouched after a
    // failure.
    QVERIFY(!QTimeSpan(kDay).decompose(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &months, nullptr));
    QCOMPARE(months, 7);
  }

  void DecomposeRange_data() {
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<bool>("asMilliseconds");
    QTest::addColumn<bool>("ok");
    // The limit is exclusive: a count of INT_MAX is refused although an int could hold it, and one
    // less passes.
    QTest::newRow("int max ms") << qint64(INT_MAX) << true << false;
    QTest::newRow("just below") << qint64(INT_MAX) - 1 << true << true;
    // The limit applies to the count and not to the span: the same length is just 2147483 seconds.
    QTest::newRow("int max ms as seconds") << qint64(INT_MAX) << false << true;
    QTest::newRow("negative int max ms") << -qint64(INT_MAX) << true << false;
    // This is -2147483648 seconds. The value would fit an int, but the limit is the same on both
    // sides of zero.
    QTest::newRow("negative past int as seconds") << -qint64(INT_MAX) * 1000 - 1000 << false << false;
    // LLONG_MIN has no positive counterpart in 64 bits, so code that simply negates it would
    // overflow.
    QTest::newRow("longest negative") << LLONG_MIN << false << false;
  }
  void DecomposeRange() {
    QFETCH(qint64, msecs);
    QFETCH(bool, asMilliseconds);
    QFETCH(bool, ok);
    // A recognisable start value, which shows that a refused split writes nothing.
    int count = 12345;
    const QTimeSpan s(msecs);
    const bool done = asMilliseconds ? s.decompose(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                                     : s.decompose(nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    QCOMPARE(done, ok);
    if (!ok)
      QCOMPARE(count, 12345);
  }

  void MonthsBorrowADayForAnEarlierTimeOfDay() {
    // Jan 15 18:00 to Mar 15 06:00 is 1 month, 27 days and 12 hours on
    // the calendar: no count may come out negative.
    const QTimeSpan s = At(2023, 3, 15, 6) - At(2023, 1, 15, 18);
    int months = 0, days = 0, hours = 0;
    QVERIFY(s.decompose(nullptr, nullptr, nullptr, &hours, &days, nullptr, &months, nullptr));
    QCOMPARE(QVector<int>({months, days, hours}), QVector<int>({1, 27, 12}));
    QCOMPARE(s.unitCount(QTimeSpan::Month, QTimeSpan::Month | QTimeSpan::Day), 1);
  }

  void LargestUnitAndUnitCounts() {
    QCOMPARE(QTimeSpan(59999).largestUnit(), QTimeSpan::Second);
    // The border belongs to the larger unit: 60000 ms is already a minute.
    QCOMPARE(QTimeSpan(60000).largestUnit(), QTimeSpan::Minute);
    // Without a reference date weeks are the largest unit here. With one, months and years can be
    // measured, as the next two lines show.
    QCOMPARE(QTimeSpan(20 * kDay).largestUnit(), QTimeSpan::Week);
    QCOMPARE(QTimeSpan(At(2024, 1, 1), 400 * kDay).largestUnit(), QTimeSpan::Year);
    QCOMPARE(QTimeSpan(At(2024, 1, 1), 40 * kDay).largestUnit(), QTimeSpan::Month);

    // Counts what is left after the larger units of the set: 27 hours are one day and 3 hours.
    QCOMPARE(QTimeSpan(27 * kHour).unitCount(QTimeSpan::Hour, QTimeSpan::Day | QTimeSpan::Hour), 3);
    const QTimeSpan::Units dwm = QTimeSpan::Day | QTimeSpan::Week | QTimeSpan::Month;
    // Month is in the set but cannot be measured without a reference, and the count is then all 10
    // days. With a reference the week is taken out first, and 10 - 7 = 3 remain.
    QCOMPARE(QTimeSpan(10 * kDay).unitCount(QTimeSpan::Day, dwm), 10);
    QCOMPARE(QTimeSpan(At(2024, 1, 1), 10 * kDay).unitCount(QTimeSpan::Day, dwm), 3);

    QTimeSpan s(kDay + 3 * kHour + 20 * 60000);
    // Replaces the hours alone: 1 day, 3 hours and 20 minutes become 1 day, 5 hours and 20
    // minutes.
    s.setUnitCount(QTimeSpan::Hour, 5, QTimeSpan::Day | QTimeSpan::Hour | QTimeSpan::Minute);
    QCOMPARE(s.msecs(), kDay + 5 * kHour + 20 * 60000);
    s.setUnitCount(QTimeSpan::Week, 2, QTimeSpan::Day); // not in the set
    QCOMPARE(s.msecs(), kDay + 5 * kHour + 20 * 60000);
  }

  void ArithmeticEdges_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<double>("factor");
    QTest::addColumn<qint64>("result");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Division by zero leaves the span as it was, for an int and for a double.
    QTest::newRow("divide by int 0") << "/int" << qint64(5000) << 0.0 << qint64(5000);
    QTest::newRow("divide by 0.0") << "/double" << qint64(5000) << 0.0 << qint64(5000);
    // The true quotient is one more than the largest qint64, and in C++ this division is
    // undefined. The expected result is the unchanged value.
    QTest::newRow("divide by -1") << "/int" << qint64(LLONG_MIN) << -1.0 << qint64(LLONG_MIN);
    QTest::newRow("times NaN") << "*double" << qint64(5000) << nan << qint64(0);
    // Results beyond the range stop at the nearest limit, since converting such a double to an
    // integer is undefined in C++. Before that, NaN has to be caught separately and gives 0.
    QTest::newRow("times huge") << "*double" << qint64(5000) << 1e300 << qint64(LLONG_MAX);
    QTest::newRow("times -huge") << "*double" << qint64(5000) << -1e300 << qint64(LLONG_MIN);
    QTest::newRow("divide by tiny") << "/double" << qint64(-5000) << 1e-300 << qint64(LLONG_MIN);
    QTest::newRow("seconds of inf") << "seconds" << qint64(0) << inf << qint64(LLONG_MAX);
    QTest::newRow("weeks of 1e20") << "weeks" << qint64(0) << 1e20 << qint64(LLONG_MAX);
    // The start value of 7 differs from the expected result, so the row also proves that the
    // length was really replaced.
    QTest::newRow("years of NaN") << "years" << qint64(7) << nan << qint64(0);
    QTest::newRow("years of -1e12") << "years" << qint64(7) << -1e12 << qint64(LLONG_MIN);
    QTest::newRow("months of inf") << "months" << qint64(7) << inf << qint64(LLONG_MAX);
  }
  void ArithmeticEdges() {
    QFETCH(QString, op);
    QFETCH(qint64, start);
    QFETCH(double, factor);
    QFETCH(qint64, result);
    // Years and months need the reference date; the other operations ignore it.
    QTimeSpan s(At(2024, 1, 1), start);
    if (op == "/int")
      s /= int(factor);
    else if (op == "/double")
      s /= factor;
    else if (op == "*double")
      s *= factor;
    else if (op == "seconds")
      s = QTimeSpan::fromLength(QTimeSpan::Second, factor, QDateTime());
    else if (op == "weeks")
      s.setLength(QTimeSpan::Week, factor);
    else if (op == "years")
      s.setLength(QTimeSpan::Year, factor);
    else if (op == "months")
      s.setLength(QTimeSpan::Month, factor);
    QCOMPARE(s.msecs(), result);
  }

  void RatioOfSpans() {
    QCOMPARE(QTimeSpan(3000) / QTimeSpan(-1500), -2.0);
    // Here division by an empty span follows floating-point rules, with minus infinity or NaN,
    // whereas dividing a span by the number zero changes nothing.
    QVERIFY(std::isinf(QTimeSpan(-3000) / QTimeSpan()) && QTimeSpan(-3000) / QTimeSpan() < 0);
    QVERIFY(std::isnan(QTimeSpan() / QTimeSpan()));
  }

  void StreamRoundTrip() {
    QByteArray bytes;
    {
      // The block ends the writer before the reader starts. Both use the default stream version.
      // The leap day and the negative length check that the date and the sign survive.
      QDataStream out(&bytes, QIODevice::WriteOnly);
      out << QTimeSpan(At(2024, 2, 29, 8), -1234);
    }
    QDataStream in(bytes);
    QTimeSpan back;
    in >> back;
    QCOMPARE(back, QTimeSpan(At(2024, 2, 29, 8), -1234));
  }

  void Format_data() {
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("h:m:s.z") << kHour + 2 * 60000 + 3000 + 4 << "hh:mm:ss.zzz" << "01:02:03.004";
    // Text in single quotes is copied, so the quoted d and h are not read as units. 26 hours are 1
    // day and 2 hours, padded to two digits.
    QTest::newRow("quoted letters") << 26 * kHour << "d'd' hh'h'" << "1d 02h";
    // The format names no days, so the hours take them: 24 + 2 = 26.
    QTest::newRow("hours absorb days") << kDay + 2 * kHour + 5 * 60000 << "hh:mm" << "26:05";
    // Two quotes alone are an empty literal. Inside a quoted text, as in the next row, they stand
    // for one quote.
    QTest::newRow("two quotes") << kHour << "''" << "";
    QTest::newRow("quote inside") << kHour << "'it''s' h" << "it's 1";
    // A repeated unit shows the same count again: 90 seconds are 1 minute, twice, and 30 seconds.
    QTest::newRow("unit twice") << qint64(90000) << "m-m s" << "1-1 30";
    // The number of letters is a minimum width, so long counts are not cut.
    QTest::newRow("longer than width") << 123 * kHour << "h" << "123";
  }
  void Format() {
    QFETCH(qint64, msecs);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(QTimeSpan(msecs).toString(format), text);
  }

  void FormatNeedsReferenceForMonths() {
    // Formatting fails as a whole: the string is null, although the days could be given. With the
    // reference, 40 days from Jan 1 are 31 for January and 9 more.
    QVERIFY(QTimeSpan(40 * kDay).toString(QStringLiteral("M d")).isNull());
    QCOMPARE(QTimeSpan(At(2024, 1, 1), 40 * kDay).toString(QStringLiteral("M d")), QStringLiteral("1 9"));
  }

  void ReadAfterFormat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDateTime>("reference");
    QTest::addColumn<bool>("null");
    QTest::addColumn<qint64>("msecs");
    QTest::newRow("h:m:s") << "01:02:03" << "hh:mm:ss" << QDateTime() << false << kHour + 2 * 60000 + 3000;
    // Two letters expect two characters, so "1:30" does not match and the result is null even with
    // a valid reference.
    QTest::newRow("short field") << "1:30" << "hh:mm" << At(2024, 1, 1) << true << qint64(0);
    QTest::newRow("padded") << "01:30" << "hh:mm" << QDateTime() << false << qint64(5400000);
    // Feb 29 does not exist in 2025, so the year ends on Feb 28, 365 days later.
    QTest::newRow("one year from Feb 29") << "1" << "y" << At(2024, 2, 29) << false << 365 * kDay;
    // The year cannot be measured and is left out, while the 2 days still count; the span is not
    // null.
    QTest::newRow("years without reference") << "1 2" << "y d" << QDateTime() << false << 2 * kDay;
    QTest::newRow("one character each") << "3 4" << "d h" << QDateTime() << false << 3 * kDay + 4 * kHour;
    QTest::newRow("empty field") << "" << "h" << QDateTime() << true << qint64(0);
  }
  void ReadAfterFormat() {
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QDateTime, reference);
    QFETCH(bool, null);
    QFETCH(qint64, msecs);
    const QTimeSpan s = QTimeSpan::fromString(text, format, reference);
    QCOMPARE(s.isNull(), null);
    QCOMPARE(s.msecs(), msecs);
    // A null result is not expected to keep the reference that was passed in.
    if (!null)
      QCOMPARE(s.referenceDate(), reference);
  }

  void ReadWithPattern() {
    // Capture groups are matched to the units by position, the first to hours and the second to
    // minutes. The pattern is searched for, so the leading "run " does no harm.
    const QRegExp pattern(QStringLiteral("(\\d+)h(?:(\\d+)m)?"));
    const QTimeSpan s = QTimeSpan::fromString(QStringLiteral("run 2h15m"), pattern, At(2024, 1, 1),
                                              QTimeSpan::Hour, QTimeSpan::Minute);
    QCOMPARE(s.msecs(), 2 * kHour + 15 * 60000);
    QCOMPARE(s.referenceDate(), At(2024, 1, 1));
    // The optional group did not take part: no number, a null span.
    QVERIFY(QTimeSpan::fromString(QStringLiteral("2h"), pattern, At(2024, 1, 1), QTimeSpan::Hour,
                                  QTimeSpan::Minute).isNull());
    // No match at all gives a null span as well.
    QVERIFY(QTimeSpan::fromString(QStringLiteral("none"), pattern, At(2024, 1, 1), QTimeSpan::Hour).isNull());
    // A group mapped to no unit is skipped; one mapped to a non-unit adds nothing.
    const QTimeSpan skip = QTimeSpan::fromString(QStringLiteral("x5h"), QRegExp(QStringLiteral("(x)(\\d)h")),
                                                 QDateTime(), QTimeSpan::Unit(0), QTimeSpan::Hour);
    // Group 1 captures the letter x, which is no number. It does no harm because its unit is 0,
    // and the 5 still lands on the hours.
    QCOMPARE(skip.msecs(), 5 * kHour);
    QCOMPARE(QTimeSpan::fromString(QStringLiteral("5"), QRegExp(QStringLiteral("(\\d)")), QDateTime(),
                                   QTimeSpan::Unit(3)).msecs(), 0);
  }

  void CoarseText_data() {
    QTest::addColumn<QDateTime>("reference");
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("text");
    const int upToHours = QTimeSpan::Millisecond | QTimeSpan::Second | QTimeSpan::Minute | QTimeSpan::Hour;
    const int all = 255;
    const qint64 h3m20 = 3 * kHour + 20 * 60000;
    // The limit decides whether a second unit follows: it does if the first count is below the
    // limit. 3 is below 5, so the minutes appear; with a limit of 3 they do not.
    QTest::newRow("limit 5") << QDateTime() << h3m20 << 5 << upToHours << "3 hour(s), 20 minute(s)";
    QTest::newRow("limit 3") << QDateTime() << h3m20 << 3 << upToHours << "3 hour(s)";
    // A limit of -1 adds the second unit even when its count is 0.
    QTest::newRow("always second") << QDateTime() << 3 * kHour << -1 << upToHours << "3 hour(s), 0 minute(s)";
    QTest::newRow("milliseconds") << QDateTime() << qint64(500) << 3 << upToHours << "500 millisecond(s)";
    // A zero span with a reference date is a real, empty interval and gets a text; without one it
    // is null and gives an empty string.
    QTest::newRow("zero with reference") << At(2024, 1, 1) << qint64(0) << 3 << all << "0 millisecond(s)";
    QTest::newRow("zero without reference") << QDateTime() << qint64(0) << 3 << all << "";
    // Half an hour is not rounded to a unit above it: with hours alone allowed, there is nothing
    // to show.
    QTest::newRow("nothing at or below") << QDateTime() << 30 * 60000LL << 3 << int(QTimeSpan::Hour) << "";
    QTest::newRow("no units") << QDateTime() << kHour << 3 << 0 << "";
    // Days would be the largest fitting unit but are not allowed, so the next smaller one takes
    // the full length, 2 * 24 hours.
    QTest::newRow("step down") << QDateTime() << 2 * kDay << 3 << upToHours << "48 hour(s)";
  }
  void CoarseText() {
    QFETCH(QDateTime, reference);
    QFETCH(qint64, msecs);
    QFETCH(int, limit);
    QFETCH(int, units);
    QFETCH(QString, text);
    QCOMPARE(QTimeSpan(reference, msecs).toCoarseString(limit, QTimeSpan::Units(units)), text);
  }
};

// Needs no display: dates, strings and streams work with a QCoreApplication.
QTEST_GUILESS_MAIN(TimeSpanTest)
#include "timespan_test.moc"
