// The integer and double kinds: clamping, grain, lock step, custom lists,
// stepping, text forms and the conversions between kinds.
#include <Pellory.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Every property gets a listener, so that a delivered change answers 0.
SBag<ISBag, IBag> g_listener;

// The four numbers share one deduced type V, so a 64-bit property needs literals such as 0L beside
// LONG_MAX; a plain 0 there does not compile. The listener is attached after Initialize, so it
// hears nothing of the definition itself.
template <class P, class V>
void Init(P& p, V value, V min, V max, V grain, const char* unit = "") {
  p.Initialize(QStringLiteral("P"), nullptr, value, min, max, grain, QString::fromLatin1(unit), 0);
  p.AttachEventSink(&g_listener);
}

// Both fields are long, so one table type serves the int and the 64-bit kind.
struct Request {
  long requested;
  long adapted;
};

TEST(IntegerProperty, ClampAndGrain) {
  SPropertyInt p;
  Init(p, 0, 0, 100, 10);
  // With a grain of 10, 44 goes down to 40 and 45 up to 50. A request of 4 would round to 0 but is
  // kept as 4, while 5 already reaches 10. Requests outside 0 to 100 end on the nearer bound.
  const Request cases[] = {{44, 40}, {45, 50}, {5, 10}, {4, 4}, {-3, 0}, {1000, 100}, {15, 20}};
  for (const Request& c : cases) {
    p.SetValue(static_cast<int>(c.requested));
    EXPECT_EQ(p.Value(), c.adapted) << c.requested;
    // The request is kept as it came, so after -3 the value is 0 but the requested value is still
    // -3.
    EXPECT_EQ(p.RequestedValue(), c.requested);
  }
  SPropertyInt neg;
  Init(neg, 0, -100, 100, 10);
  // -15 lies halfway between -20 and -10. Rounding away from zero would give -20, so this case
  // fixes the direction of halves below zero.
  neg.SetValue(-15);
  EXPECT_EQ(neg.Value(), -10); // halves go up
}

TEST(IntegerProperty, RangeChangesNotifyAndReadapt) {
  SPropertyInt p;
  Init(p, 50, 0, 100, 1, "Hz");
  int min = 0, max = 0, grain = 0, def = 0;
  QString unit;
  p.Range(def, min, max, grain, unit);
  EXPECT_EQ(def, 50);
  EXPECT_EQ(unit, QStringLiteral("Hz"));
  // The smaller maximum moves the value to 20 but leaves the request at 50, which is what lets the
  // wider range below bring 50 back.
  p.SetMax(20);
  EXPECT_EQ(p.Value(), 20);
  p.SetMax(200);
  EXPECT_EQ(p.Value(), 50); // from the requested value
  p.SetDefaultValue(500);   // stored unclamped
  EXPECT_EQ(p.DefaultValue(), 500);
  // The default of 500 goes through the same adaptation as any request, so the maximum of 200
  // holds it.
  EXPECT_EQ(p.SetToDefault(), 0);
  EXPECT_EQ(p.Value(), 200);
  SPropertyInt g;
  Init(g, 0, 0, 10, -5);
  EXPECT_EQ(g.Grain(), 1); // never below 1 through the range
}

TEST(IntegerProperty, LockStep) {
  SPropertyInt p;
  Init(p, 1, 1, 1000, 1);
  // The answer is 0 because the value 1 is already a step; when switching moves the value, as from
  // 7 to 5 in the next test, it is 1.
  EXPECT_EQ(p.SetLockStep(U::CLockstep::LOCKSTEP_4, true), 0);
  // The nearest step by plain distance wins: 3 is 1 from 2 and 2 from 5, and 400 is 100 from 500
  // and 200 from 200. Requests of 0, -5 and 5000 are held by the range 1 to 1000.
  const Request cases[] = {{3, 2}, {7, 5}, {0, 1}, {-5, 1}, {400, 500}, {5000, 1000}};
  for (const Request& c : cases) {
    p.SetValue(static_cast<int>(c.requested));
    EXPECT_EQ(p.Value(), c.adapted) << c.requested;
  }
  SPropertyInt q;
  Init(q, 2, 1, 1000, 1);
  q.SetLockStep(U::CLockstep::LOCKSTEP_0, true); // 1, 2, 2.5, 5, 10
  q.Increment(1);
  EXPECT_EQ(q.Value(), 2); // 2.5 truncates back to 2
  // One decade higher the 2.5 step is 25, a whole number, so an integer can stand on it and
  // stepping moves on.
  q.SetValue(20);
  q.Increment(1);
  EXPECT_EQ(q.Value(), 25);
  // Two steps down from 25 pass 20 and end on 10.
  q.Decrement(2);
  EXPECT_EQ(q.Value(), 10);
}

TEST(IntegerProperty, LockStepSwitchesSilently) {
  struct Counter : SBag<ISBag, IBag> {
    int calls = 0;
    int OnPropertyNotify(ISProperty&, int) override { return ++calls; }
  } sink;
  SPropertyInt p;
  Init(p, 7, 1, 1000, 1);
  p.AttachEventSink(&sink);
  EXPECT_EQ(p.SetLockStep(U::CLockstep::LOCKSTEP_4, true), 1);
  EXPECT_EQ(p.Value(), 5);
  // Switching the lock step moves the value without telling the sinks, so the 1 it returns is the
  // caller's sign that the value changed.
  EXPECT_EQ(sink.calls, 0);
  EXPECT_EQ(p.SetLockStep(U::CLockstep::LOCKSTEP_4, false), 1);
  // Without the lock step the value is adapted again from the request, which stayed at 7 all
  // along.
  EXPECT_EQ(p.Value(), 7);
  p.DetachEventSink(&sink);
}

// Steps built from 1, 2 and 5 times a power of ten never arrive at zero or below, so a search for
// the next step needs another way to end. An endless search would show here as a test that does
// not finish; the exact value reached is left open within the range.
TEST(IntegerProperty, LockStepFromZeroOrBelowDoesNotStop) {
  SPropertyInt p;
  Init(p, 0, -10, 0, 1);
  p.SetLockStep(U::CLockstep::LOCKSTEP_4, true);
  EXPECT_NO_FATAL_FAILURE(p.Increment(3));
  EXPECT_NO_FATAL_FAILURE(p.Decrement(3));
  EXPECT_GE(p.Value(), -10);
  EXPECT_LE(p.Value(), 0);
}

TEST(IntegerProperty, SteppingSaturates) {
  SPropertyInt p;
  Init(p, INT_MAX - 5, INT_MIN, INT_MAX, 1000);
  p.SetValue(INT_MAX - 5);
  // INT_MAX steps with a grain of 1000 go far beyond int, so the request has to stop at INT_MAX
  // instead of wrapping to a negative number.
  EXPECT_EQ(p.Increment(INT_MAX), 0);
  EXPECT_EQ(p.RequestedValue(), INT_MAX);
  p.Decrement(INT_MAX);
  p.Decrement(INT_MAX);
  EXPECT_EQ(p.RequestedValue(), INT_MIN);
  SPropertyInt64 q;
  Init(q, 0L, LONG_MIN, LONG_MAX, 1L);
  q.SetValue(LONG_MAX);
  q.Increment(10);
  EXPECT_EQ(q.Value(), LONG_MAX);
  // The grain step near the top rounds to 2^63 in double: saturated.
  SPropertyInt64 grain;
  Init(grain, 0L, 0L, LONG_MAX, 3L);
  // Doubles just below 2^63 lie 1024 apart, so LONG_MAX - 1 itself becomes 2^63, one more than a
  // 64-bit long holds. Converting that back without a limit is undefined behaviour.
  grain.SetValue(LONG_MAX - 1);
  EXPECT_EQ(grain.Value(), LONG_MAX);
}

struct TextCase {
  const char* text;
  // 0 when the text is taken, 1 when it is refused.
  int result;
  long requested; // unchanged (-99) when the text is refused
};

TEST(IntegerProperty, TextIn) {
  // Fractions are cut towards zero, so "-2.9" gives -2. A prefix counts with or without the unit:
  // "1.5 k" and "1.5 kHz" are both 1500. Too large numbers and infinities stop at the limits of
  // long, but "nan" has no place in the range and is refused.
  const TextCase cases[] = {
      {"2.9", 0, 2},   {"-2.9", 0, -2},        {"1.5 k", 0, 1500},    {"1.5 kHz", 0, 1500}, {"1.5e+3", 0, 1500},
      {"abc", 1, -99}, {"1e300", 0, LONG_MAX}, {"-inf", 0, LONG_MIN}, {"0x1F", 0, 31},      {"nan", 1, -99},
  };
  for (const TextCase& c : cases) {
    SPropertyInt64 p;
    Init(p, -99L, LONG_MIN, LONG_MAX, 1L, "Hz");
    EXPECT_EQ(p.SetValue(QString::fromLatin1(c.text)), c.result) << c.text;
    EXPECT_EQ(p.RequestedValue(), c.requested) << c.text;
  }
  SPropertyInt small;
  Init(small, 0, INT_MIN, INT_MAX, 1);
  small.SetValue(QStringLiteral("1e20"));
  EXPECT_EQ(small.Value(), INT_MAX);
}

TEST(IntegerProperty, TextOut) {
  // From 1000 on the number is scaled in steps of a thousand: with the unit by a prefix, without
  // it by an exponent, so 1500 is "1.5 kHz" or "1.5e+3". All digits of 1234 survive, which the
  // reading back below depends on.
  const struct {
    int value;
    const char* unit;
    const char* withUnit;
    const char* bare;
  } cases[] = {
      {42, "Hz", "42 Hz", "42"},        {1500, "Hz", "1.5 kHz", "1.5e+3"},   {1234, "Hz", "1.234 kHz", "1.234e+3"},
      {1000000, "Hz", "1 MHz", "1e+6"}, {-1000000, "Hz", "-1 MHz", "-1e+6"}, {2, "byte", "2 bytes", "2"},
      {1000, "", "1 k", "1e+3"},
  };
  for (const auto& c : cases) {
    SPropertyInt p;
    Init(p, c.value, INT_MIN, INT_MAX, 1, c.unit);
    EXPECT_EQ(p.ValueStr(true), QString::fromUtf8(c.withUnit));
    EXPECT_EQ(p.ValueStr(false), QString::fromUtf8(c.bare));
    // What ValueStr(false) writes reads back.
    SPropertyInt back;
    // The start value 0 is not among the cases, so a refused text could not pass for a successful
    // one.
    Init(back, 0, INT_MIN, INT_MAX, 1, c.unit);
    back.SetValue(p.ValueStr(false));
    EXPECT_EQ(back.Value(), c.value);
  }
  SPropertyInt p;
  Init(p, 7, 0, 10, 1, "V");
  char buffer[8];
  int capacity = sizeof buffer;
  EXPECT_EQ(p.GetValue(true, buffer, &capacity), 1);
  EXPECT_STREQ(buffer, "7 V");
  // The capacity is passed by address and the call may overwrite it, so it is set again before the
  // next copy.
  capacity = sizeof buffer;
  EXPECT_EQ(p.GetUnit(buffer, &capacity), 1);
  EXPECT_STREQ(buffer, "V");
}

TEST(Integer64Property, CustomList) {
  SPropertyInt64 p;
  Init(p, 1L, 1L, 1000L, 1L);
  p.SetCustomRange({1000, 500, 200});
  // The list is given in falling order and still works as a sorted one. 700 is nearer to 500 than
  // to 1000, 750 is halfway and goes up, and 150, below the smallest entry, is left as it is.
  const Request cases[] = {{700, 500}, {750, 1000}, {200, 200}, {150, 150}, {2000, 1000}};
  for (const Request& c : cases) {
    p.SetValue(c.requested);
    EXPECT_EQ(p.Value(), c.adapted) << c.requested;
  }
  p.SetValue(500L);
  p.Increment(1);
  EXPECT_EQ(p.Value(), 1000);
  p.SetValue(200L);
  // 200 is the smallest entry, so there is no next one below and the step falls back to the grain
  // of 1.
  p.Decrement(1);
  EXPECT_EQ(p.Value(), 199); // leaves the list
  p.SetValue(500L);
  // A negative count reverses the direction. INT_MIN has no positive counterpart in int, so
  // turning it round needs a wider type or a limit.
  p.Decrement(INT_MIN); // far up, limited to the list
  EXPECT_EQ(p.Value(), 1000);
}

// ---- Double ----

struct DblRequest {
  double requested;
  double adapted;
};

TEST(DoubleProperty, ClampAndGrain) {
  SPropertyDbl p;
  Init(p, 0.0, 0.0, 10.0, 0.5);
  for (const DblRequest& c : {DblRequest{2.3, 2.5}, {12, 10}, {-1, 0}}) {
    p.SetValue(c.requested);
    EXPECT_DOUBLE_EQ(p.Value(), c.adapted) << c.requested;
  }
  SPropertyDbl q;
  Init(q, 0.0, 0.0, 1.05, 0.1);
  // The request is first clamped to 1.05 and then rounded to the grain of 0.1, so the value can
  // stand slightly above the maximum.
  q.SetValue(2.0);
  EXPECT_DOUBLE_EQ(q.Value(), 1.1); // no clamp after the grain
  SPropertyDbl swapped;
  Init(swapped, 5.0, 10.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(swapped.Min(), 0.0);
}

TEST(DoubleProperty, CustomListAndLockStep) {
  SPropertyDbl p;
  Init(p, 5e8, 1.0, 2e9, 0.0, "Hz");
  std::vector<double> rates = {1e9, 5e8, 2.5e8};
  p.SetCustomRange(rates);
  p.SetLockStep(U::CLockstep::LOCKSTEP_4, true);
  // Above the list the lock step's upper bound, the list's largest entry,
  // holds the value.
  for (const DblRequest& c : {DblRequest{6e8, 5e8}, {8e8, 1e9}, {3e9, 1e9}}) {
    p.SetValue(c.requested);
    EXPECT_DOUBLE_EQ(p.Value(), c.adapted) << c.requested;
  }
  p.SetValue(5e8);
  p.Increment(1);
  EXPECT_DOUBLE_EQ(p.Value(), 1e9);
  p.SetValue(5e8);
  // 2.5e8 is an entry of the list but not a step of LOCKSTEP_4, so this result shows that the list
  // goes before the lock step.
  p.Decrement(1);
  EXPECT_DOUBLE_EQ(p.Value(), 2.5e8);
  p.Decrement(1);
  EXPECT_DOUBLE_EQ(p.Value(), 2e8); // left the list; lock step row 4

  SPropertyDbl l;
  Init(l, 1.0, 1e-9, 1e9, 0.0);
  l.SetLockStep(U::CLockstep::LOCKSTEP_4, true);
  for (const DblRequest& c : {DblRequest{3, 2}, {3.5, 5}, {0, 1}}) {
    // 3.5 is 1.5 away from both 2 and 5 and goes up. A request of 0 ends on 1, not on the minimum
    // of 1e-9.
    l.SetValue(c.requested);
    EXPECT_DOUBLE_EQ(l.Value(), c.adapted) << c.requested;
  }
  l.SetLockStep(U::CLockstep::LOCKSTEP_4, false);
  l.SetValue(3.0);
  EXPECT_DOUBLE_EQ(l.Value(), 3.0);
}

TEST(DoubleProperty, Text) {
  SPropertyDbl p;
  Init(p, 1.0, -1e12, 1e12, 0.001, "V");
  // DblToString formats the number it is handed, not the stored value of 1.0; the property
  // supplies the grain and the unit.
  EXPECT_EQ(p.DblToString(1.2345, true), QStringLiteral("1.234 V"));
  EXPECT_EQ(p.DblToString(12.345, true), QStringLiteral("12.3450 V"));
  p.SetGrain(0);
  EXPECT_EQ(p.DblToString(1.2345, true), QStringLiteral("1.2345000 V"));
  // For text a negative grain is not the same as 0: 0 pads with zeros, as in "1.2345000", and a
  // negative one drops them.
  p.SetGrain(-3);
  EXPECT_EQ(p.DblToString(123.45, true), QStringLiteral("123.45 V"));
  SPropertyDbl hz;
  Init(hz, 0.0, 0.0, 1e12, 0.0, "Hz");
  EXPECT_EQ(hz.SetValue(QStringLiteral("1.5 GHz")), 0);
  EXPECT_DOUBLE_EQ(hz.RequestedValue(), 1.5e9);
  // The case of the unit matters: "Ghz" is refused as a whole, and the earlier request of 1.5e9
  // stays.
  EXPECT_EQ(hz.SetValue(QStringLiteral("1.5 Ghz")), 1);
  EXPECT_DOUBLE_EQ(hz.RequestedValue(), 1.5e9);
  EXPECT_EQ(hz.SetValue(const_cast<char*>("10 MHz"), false), 0);
  EXPECT_DOUBLE_EQ(hz.Value(), 1e7);
}

// Without a grain a value shows six significant digits, none cut to one or
// two ("1.2 GHz" for 1.25 GHz); a unit without prefixes keeps the digits of
// its grain below 1 ("0 %" for 0.5 %).
TEST(DoubleProperty, TextWithoutGrainAndWithoutPrefix) {
  // A unit may carry a prefix already: 1250 in "MHz" becomes "1.25 GHz", and zero falls back to
  // plain "Hz". Units such as "dBFS" and "%" are written without scaling.
  const struct {
    double value, grain;
    const char* unit;
    const char* text;
  } cases[] = {
      {1250, -1, "MHz", "1.25 GHz"},   {2500.0 / 512, -1, "MHz", "4.88281 MHz"},
      {0, -1, "MHz", "0 Hz"},          {4e-10, -1, "s", "400 ps"},
      {-130, -1, "dBFS", "-130 dBFS"}, {-22.50814, -1, "dBFS", "-22.5081 dBFS"},
      {0.5, 0.1, "%", "0.50 %"},       {100, 0.1, "%", "100.00 %"},
      {1.0, 0.1, "%", "1.00 %"},
  };
  for (const auto& c : cases) {
    SPropertyDbl p;
    Init(p, c.value, -1e12, 1e12, c.grain, c.unit);
    EXPECT_EQ(p.ValueStr(true), QString::fromUtf8(c.text)) << c.value << " " << c.unit;
    // The bare text is in the unit itself, as a bare text is read: a
    // frequency in "MHz" read and written back stays where it was.
    SPropertyDbl back;
    Init(back, 0.0, -1e12, 1e12, c.grain, c.unit);
    back.SetValue(p.ValueStr(false));
    // Six significant digits lose at most 5 parts in a million, which the relative tolerance of
    // 1e-5 covers. For the value 0 the tolerance is 0 as well, so it has to come back exactly.
    EXPECT_NEAR(back.Value(), c.value, 1e-5 * std::fabs(c.value)) << p.ValueStr(false).toStdString();
  }
}

TEST(DoubleProperty, NotANumberIsRefused) {
  SPropertyDbl p;
  Init(p, 1.0, 0.0, 10.0, 0.1, "Hz");
  // NaN compares false with both bounds, so a clamp alone would let it through. It has to be
  // refused before the request is stored, and the second argument, which gets a value past the
  // read-only flag, does not help it.
  EXPECT_EQ(p.SetValue(std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(p.SetValue(std::numeric_limits<double>::quiet_NaN(), true), 1);
  EXPECT_EQ(p.SetValue(QStringLiteral("nan")), 1);
  EXPECT_EQ(p.SetValue(QStringLiteral("NaN Hz")), 1);
  EXPECT_DOUBLE_EQ(p.Value(), 1.0);
  EXPECT_DOUBLE_EQ(p.RequestedValue(), 1.0);
}

// Every kind answers every numeric form with its value, converted.
TEST(NumericConversion, GettersAndSettersAcrossKinds) {
  SPropertyInt i;
  Init(i, 7, 0, 100, 1);
  EXPECT_DOUBLE_EQ(i.ValueDbl(), 7.0);
  EXPECT_EQ(i.ValueInt64(), 7);
  EXPECT_TRUE(i.ValueBool());
  // A double is rounded to the nearest integer, unlike text, where "2.9" gives 2.
  EXPECT_EQ(i.SetValue(12.6), 0);
  EXPECT_EQ(i.Value(), 13); // rounded
  // 1e12 does not fit an int, so it has to be limited before the conversion for the clamp to 100
  // to see a sensible number.
  i.SetValue(1e12);
  EXPECT_EQ(i.Value(), 100); // clamped like any value
  i.SetValue(-3L);
  EXPECT_EQ(i.Value(), 0);
  EXPECT_EQ(i.SetValue(std::numeric_limits<double>::quiet_NaN()), 1);

  SPropertyDbl d;
  Init(d, 2.5, -10.0, 1e20, 0.0);
  EXPECT_EQ(d.ValueInt(), 3);
  EXPECT_EQ(d.ValueInt64(), 3);
  // Getters of a narrower kind stop at their own limit, and the stored value stays as it is.
  d.SetValue(1e20);
  EXPECT_EQ(d.ValueInt(), INT_MAX);
  EXPECT_EQ(d.ValueInt64(), LONG_MAX);
  d.SetValue(4);
  EXPECT_DOUBLE_EQ(d.Value(), 4.0);
  d.SetValue(0L);
  EXPECT_FALSE(d.ValueBool());

  SPropertyInt64 l;
  Init(l, 0L, LONG_MIN, LONG_MAX, 1L);
  // Keeping just the low 32 bits of LONG_MAX would give -1; the getter answers INT_MAX instead.
  l.SetValue(LONG_MAX);
  EXPECT_EQ(l.ValueInt(), INT_MAX);
  l.SetValue(9);
  EXPECT_EQ(l.Value(), 9);
}

} // namespace
