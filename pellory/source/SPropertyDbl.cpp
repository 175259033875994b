/*
 * Implements a floating-point property with a unit, limits and a step size. Setters store the
 * request, and UpdateAdaptedValue derives the value in effect from it through an optional custom
 * list, an optional lockstep, the limits and finally rounding to the grain. The limit and grain
 * setters run the same derivation again, so the original request survives a change of range.
 * Increment and Decrement start from the adapted value and send their result back through
 * SetValue.
 */
#include "SPropertyDbl.h"

#include "PelloryConvert.h"

#include <UEngineeringFormat.h>

#include <cmath>
#include <cstdint>

using PelloryDetail::RoundSaturate;
using PelloryDetail::TruncSaturate;

namespace {

constexpr double kSignificantDigits = 6;

// Keeps lockstep bounds positive and finite: a minimum of 0 or -5 becomes 1e-301, and infinity
// becomes 1e301.
double KeepWithin(double b) { return b < 1e-301 ? 1e-301 : (b > 1e301 ? 1e301 : b); }

} // namespace

SPropertyDbl::SPropertyDbl() : Base(1, 0.0) {}
SPropertyDbl::~SPropertyDbl() = default;

QString SPropertyDbl::DblToString(double value, bool withUnit) {
  U::CEngineeringFormat format;
  // Without a grain (a negative one) the value has no step to show: six
  // significant digits, no trailing zeros, as every other figure.
  if (m_grain < 0)
    return PelloryDetail::FromWide(
        format.Format(PelloryDetail::Wide(m_unit), withUnit, U::FORMAT_SI_TRIM, 20, value, -kSignificantDigits));
  return PelloryDetail::FromWide(
      format.Format(PelloryDetail::Wide(m_unit), withUnit, U::FORMAT_SI, 20, value, m_grain));
}

QString SPropertyDbl::DefaultValueStr(bool withUnit) { return DblToString(m_default, withUnit); }
QString SPropertyDbl::ValueStr(bool withUnit) { return DblToString(Value(), withUnit); }
QString SPropertyDbl::RequestedValueStr(bool withUnit) { return DblToString(m_requested, withUnit); }

int SPropertyDbl::ValueInt() { return RoundSaturate<int>(Value()); }
long SPropertyDbl::ValueInt64() { return RoundSaturate<long>(Value()); }
double SPropertyDbl::ValueDbl() { return Value(); }
bool SPropertyDbl::ValueBool() { return Value() != 0; }

int SPropertyDbl::SetValue(QString text) { return SetValue(text, false); }
int SPropertyDbl::SetValue(int value) { return SetValue(value, false); }
int SPropertyDbl::SetValue(long value) { return SetValue(value, false); }
int SPropertyDbl::SetValue(double value) { return SetValue(value, false); }
int SPropertyDbl::SetToDefault() { return SetValue(m_default, false); }

double SPropertyDbl::Value() {
  Pull();
  return m_adapted;
}
double SPropertyDbl::RequestedValue() { return m_requested; }
double SPropertyDbl::DefaultValue() { return m_default; }
double SPropertyDbl::Min() { return m_min; }
double SPropertyDbl::Max() { return m_max; }
double SPropertyDbl::Grain() { return m_grain; }
QString SPropertyDbl::Unit() { return m_unit; }
int SPropertyDbl::SetToMin() { return SetValue(m_min, false); }
int SPropertyDbl::SetToMax() { return SetValue(m_max, false); }

// Inside the custom range it moves by list entries, without a lockstep by multiples of the grain,
// and otherwise by single lockstep steps. With value 2, grain 0.5 and 3 steps, the grain path
// requests 3.5. A negative count runs no lockstep steps.
int SPropertyDbl::Increment(int steps) {
  const double v = Value();
  if (IsInCustomRange(m_custom, v, true))
    return SetValue(FindNext(v, steps), false);
  if (!m_lockstep)
    return SetValue(v + steps * m_grain, false);
  double x = v;
  for (int i = 0; i < steps; ++i) {
    const double next = m_lockstep->IncrementStep(x);
    if (next == x)
      break; // the top of the range
    x = next;
  }
  // Climbing into the custom range from below lands on its smallest entry, so that later steps
  // start from a value in the list.
  if (IsInCustomRange(m_custom, x, true))
    x = m_custom.back();
  return SetValue(x, false);
}

int SPropertyDbl::Decrement(int steps) {
  const double v = Value();
  // The exclusive test lets a value at the bottom entry leave the list. With {800, 400, 200}, 400
  // steps to 200 within the list, but 200 fails the test and goes on by grain or lockstep.
  // INT32_MIN cannot be negated in an int, so it is replaced by INT32_MAX.
  if (IsInCustomRange(m_custom, v, false))
    return SetValue(FindNext(v, steps == INT32_MIN ? INT32_MAX : -steps), false);
  if (!m_lockstep)
    return SetValue(v - steps * m_grain, false);
  double x = v;
  for (int i = 0; i < steps; ++i) {
    const double next = m_lockstep->DecrementStep(x);
    if (next == x)
      break;
    x = next;
  }
  return SetValue(x, false);
}

int SPropertyDbl::GetDefaultValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(DefaultValueStr(withUnit), buffer, capacity);
}

int SPropertyDbl::GetValue(bool withUnit, char* buffer, int* capacity) {
  m_keptText = ValueStr(withUnit);
  return CopyData(m_keptText, buffer, capacity);
}

int SPropertyDbl::GetRequestedValue(bool withUnit, char* buffer, int* capacity) {
  return CopyData(RequestedValueStr(withUnit), buffer, capacity);
}

int SPropertyDbl::SetValue(const char* text) { return SetValue(text, false); }
int SPropertyDbl::SetValue(const char* text, bool force) { return SetValue(FromLocal(text), force); }

int SPropertyDbl::SetValue(QString text, bool force) {
  U::CEngineeringScan scan(PelloryDetail::Wide(text));
  double number = 0;
  // The property's unit is passed to the scan, and a non-zero result leaves the request as it was.
  if (scan.ScanScreen(number, PelloryDetail::Wide(m_unit)) != 0)
    return 1;
  return SetValue(number, force);
}

int SPropertyDbl::SetValue(int value, bool force) { return SetValue(static_cast<double>(value), force); }
int SPropertyDbl::SetValue(long value, bool force) { return SetValue(static_cast<double>(value), force); }

int SPropertyDbl::SetValue(double value, bool force) {
  if (!force && (m_flags & FLAG_READONLY) != 0)
    return 2;
  // Not-a-number is no setting: a rate or a delay must stay a number.
  if (std::isnan(value))
    return 1;
  if (value == m_requested)
    return 0;
  m_requested = value;
  m_reasons |= REASON_REQUESTED;
  return UpdateAdaptedValueAndNotify();
}

bool SPropertyDbl::UpdateAdaptedValue() {
  double x;
  // A request within the custom range takes a list entry and skips the limits, so entries may lie
  // above m_max.
  if (IsInCustomRange(m_custom, m_requested, true)) {
    x = FindNearest(m_requested);
  } else {
    x = m_lockstep ? m_lockstep->Nearest(m_requested) : m_requested;
    x = m_min > x ? m_min : (m_max < x ? m_max : x);
  }
  double g = m_grain;
  // A zero grain rounds to 1e-7 of the value. A negative one gives a number of significant digits:
  // -6 makes n = 5, so 2000 gets a step of 0.02. A value of 0 leaves the step at 0 and skips the
  // division below.
  if (g == 0) {
    g = x != 0 ? std::fabs(x) * 1e-7 : 0;
  } else if (g < 0) {
    const double n = std::trunc(std::fabs(g) + 0.5) - 1;
    g = std::fabs(x) * (n < 0 ? 1.0 : (n > 17 ? 1e-17 : std::pow(10.0, -n)));
  }
  if (g > 0) {
    // Rounds to the nearest multiple: 1.1 with grain 0.25 gives floor(4.4 + 0.5) = 4, so 1.0. If
    // the product overflows to infinity, the unrounded value stays.
    const double r = g * std::floor(x / g + 0.5);
    if (!std::isinf(r))
      x = r;
  }
  return SetAdapted(x) != 0;
}

// The new value is stored in any case; the result only tells whether it counts as a change. Going
// from 0.3 to 0.30000000000000004 differs by about 6e-17, below the tolerance of 3e-16, and
// returns 0. Infinities need the plain comparison, as their difference is not a number.
int SPropertyDbl::SetAdapted(double value) {
  const double old = m_adapted;
  m_adapted = value;
  if (std::isfinite(old) && std::isfinite(value))
    return std::fabs(value - old) > 1e-15 * std::fabs(value) ? 1 : 0;
  return old == value ? 0 : 1;
}

int SPropertyDbl::GetUnit(char* buffer, int* capacity) { return CopyData(m_unit, buffer, capacity); }

int SPropertyDbl::Initialize(QString name, ISObject* parent, double value, double min, double max, double grain,
                             QString unit, int flags) {
  int result = BeginInitialize(name, parent);
  result |= SetRange(value, min, max, grain, unit);
  // The range is set first so the value is adapted to the new limits, and the flags follow last so
  // that a read-only flag cannot refuse it.
  result |= SetValue(value, false);
  return result | EndInitialize(flags, true);
}

int SPropertyDbl::SetRange(double defaultValue, double min, double max, double grain, QString unit) {
  m_notifyState = NOTIFY_OFF;
  SetUnit(unit);
  SetDefaultValue(defaultValue);
  // A min above max is lowered to max: 10 and 5 give the range 5 to 5.
  SetMin(min < max ? min : max);
  SetMax(max);
  SetGrain(grain);
  m_notifyState = NOTIFY_ON;
  NotifyClients();
  return 0;
}

int SPropertyDbl::Range(double& defaultValue, double& min, double& max, double& grain, QString& unit) {
  defaultValue = m_default;
  min = m_min;
  max = m_max;
  grain = m_grain;
  unit = m_unit;
  return 0;
}

int SPropertyDbl::SetMin(double value) {
  if (value == m_min)
    return 0;
  m_min = value;
  if (m_lockstep) {
    // The lockstep keeps its own copy of the bounds, so they must follow. High is raised when
    // needed, so low never ends up above it.
    const double b = KeepWithin(value);
    m_lockstep->SetLow(b);
    if (m_lockstep->High() < b)
      m_lockstep->SetHigh(b);
  }
  m_reasons |= REASON_MIN | REASON_RANGE;
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyDbl::SetMax(double value) {
  if (value == m_max)
    return 0;
  m_max = value;
  if (m_lockstep) {
    const double b = KeepWithin(value);
    m_lockstep->SetHigh(b);
    if (m_lockstep->Low() > b)
      m_lockstep->SetLow(b);
  }
  m_reasons |= REASON_MAX | REASON_RANGE;
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyDbl::SetGrain(double value) {
  if (value == m_grain)
    return 0;
  m_grain = value;
  m_reasons |= REASON_GRAIN | REASON_RANGE;
  // Adapting starts again from the request: 1.1 became 1.0 under grain 0.25 and returns to 1.1
  // when the grain changes to 0.1.
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyDbl::SetUnit(QString unit) {
  if (unit == m_unit)
    return 0;
  m_unit = unit;
  m_reasons |= REASON_UNIT | REASON_RANGE;
  UpdateAdaptedValueAndNotify();
  return 0;
}

int SPropertyDbl::SetDefaultValue(double value) {
  if (value == m_default)
    return 0;
  m_default = value;
  m_reasons |= REASON_RANGE;
  NotifyClients();
  return 0;
}

int SPropertyDbl::SetLockStep(U::CLockstep::LOCKSTEP step, bool on) {
  m_lockstep.reset();
  if (on) {
    const double low = KeepWithin(m_min);
    // With a custom list its largest entry replaces m_max as the upper bound, so the list has to
    // be set before this call to have an effect here.
    const double high = KeepWithin(m_custom.empty() ? m_max : m_custom.front());
    m_lockstep.reset(new U::CLockstep(step, low > high ? high : low, high));
  }
  // Returns 1 when the adapted value changed, but notifies no sink.
  return UpdateAdaptedValue() ? 1 : 0;
}

// The list must run from largest to smallest, since the lookups take front() as the top and back()
// as the bottom; the order is not checked. The current value is not adapted again here.
int SPropertyDbl::SetCustomRange(std::vector<double>& list) {
  m_custom = list;
  return 0;
}

double SPropertyDbl::FindNearest(double v) {
  if (m_custom.empty())
    return v;
  if (m_custom.size() == 1)
    return m_custom.front();
  if (v >= m_custom.front())
    return m_custom.front();
  if (v <= m_custom.back())
    return m_custom.back();
  for (size_t i = 1; i < m_custom.size(); ++i) {
    const double a = m_custom[i - 1];
    const double b = m_custom[i];
    if (a >= v && v > b) {
      // Distances are compared as whole numbers, and a tie goes to the larger entry. In {800, 400,
      // 200}, 250 has distances 150 and 50 and gives 200, while 300 has 100 on both sides and
      // gives 400.
      const int64_t up = TruncSaturate<int64_t>(a - v);
      const int64_t down = TruncSaturate<int64_t>(v - b);
      return up > down ? b : a;
    }
  }
  return m_custom.back();
}

double SPropertyDbl::FindNext(double v, int steps) {
  if (m_custom.empty())
    return v;
  if (m_custom.size() == 1)
    return m_custom.front();
  const double nearest = FindNearest(v);
  for (size_t i = 0; i < m_custom.size(); ++i) {
    if (m_custom[i] == v) {
      // The list descends, so stepping up lowers the index. From 400 in {800, 400, 200}, 1 step
      // gives 800, -1 gives 200, and 5 steps stop at the front. A value that is not an entry goes
      // to the nearest one, whatever the step count.
      const long j = static_cast<long>(i) - steps;
      if (j < 0)
        return m_custom.front();
      if (j >= static_cast<long>(m_custom.size()))
        return m_custom.back();
      return m_custom[static_cast<size_t>(j)];
    }
  }
  return nearest;
}

double SPropertyDbl::GetAdaptedValue() { return Value(); }

bool IsInCustomRange(std::vector<double>& list, double value, bool inclusive) {
  if (list.empty())
    return false;
  // Written as a negation so that not-a-number, which fails every such comparison, is rejected
  // too.
  if (!(value <= list.front()))
    return false;
  return inclusive ? value >= list.back() : value >= list.back() + 1.0;
}
