/*
 * Implements one template for int and long properties whose value is a requested number fitted to
 * limits, a grain and, if set, a custom list or m_lockstep. Setters convert their input to V and
 * meet in SetOwn, which records the request; UpdateAdaptedValue computes the adapted value from
 * it. Increment and Decrement start from the adapted value and file a new request. Custom lists
 * run from largest to smallest, and FindNearest, FindNext and IsInCustomRange depend on that
 * order.
 */
#include "SPropertyInt.h"

#include "PelloryConvert.h"

#include <UEngineeringFormat.h>

#include <cmath>

using PelloryDetail::NarrowSaturate;
using PelloryDetail::RoundSaturate;
using PelloryDetail::TruncSaturate;

namespace {

constexpr double kTiny = 1e-301;
constexpr double kHuge = 1e301;

double KeepWithin(double b) { return b < kTiny ? kTiny : (b > kHuge ? kHuge : b); }

} // namespace

template <class V, class IS, class I>
SPropertyInteger<V, IS, I>::SPropertyInteger(int typeCode) : SProperty<V, IS, I>(typeCode, 0) {}

template <class V, class IS, class I>
SPropertyInteger<V, IS, I>::~SPropertyInteger() = default;

// The value is formatted as a double, which is exact up to 2^53; larger long values may appear
// rounded.
template <class V, class IS, class I>
QString SPropertyInteger<V, IS, I>::ToText(V value, bool withUnit) {
  U::CEngineeringFormat format;
  return PelloryDetail::FromWide(
      format.Format(PelloryDetail::Wide(m_unit), withUnit, U::FORMAT_SI_TRIM, 20, static_cast<double>(value), 1.0));
}

template <class V, class IS, class I>
QString SPropertyInteger<V, IS, I>::DefaultValueStr(bool withUnit) {
  return ToText(this->m_default, withUnit);
}

template <class V, class IS, class I>
QString SPropertyInteger<V, IS, I>::ValueStr(bool withUnit) {
  return ToText(Value(), withUnit);
}

template <class V, class IS, class I>
QString SPropertyInteger<V, IS, I>::RequestedValueStr(bool withUnit) {
  return ToText(this->m_requested, withUnit);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::ValueInt() {
  return NarrowSaturate<int>(static_cast<long>(Value()));
}

template <class V, class IS, class I>
long SPropertyInteger<V, IS, I>::ValueInt64() {
  return Value();
}

template <class V, class IS, class I>
double SPropertyInteger<V, IS, I>::ValueDbl() {
  return static_cast<double>(Value());
}

template <class V, class IS, class I>
bool SPropertyInteger<V, IS, I>::ValueBool() {
  return Value() != 0;
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(QString text) {
  return SetValue(text, false);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(int value) {
  return SetValue(value, false);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(long value) {
  return SetValue(value, false);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(double value) {
  return SetValue(value, false);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetToDefault() {
  return SetOwn(this->m_default, false);
}

template <class V, class IS, class I>
V SPropertyInteger<V, IS, I>::Value() {
  this->Pull();
  return this->m_adapted;
}

template <class V, class IS, class I>
V SPropertyInteger<V, IS, I>::RequestedValue() {
  return this->m_requested;
}

template <class V, class IS, class I>
V SPropertyInteger<V, IS, I>::DefaultValue() {
  return this->m_default;
}

template <class V, class IS, class I>
V SPropertyInteger<V, IS, I>::Min() {
  return m_min;
}

template <class V, class IS, class I>
V SPropertyInteger<V, IS, I>::Max() {
  return m_max;
}

template <class V, class IS, class I>
V SPropertyInteger<V, IS, I>::Grain() {
  return m_grain;
}

template <class V, class IS, class I>
QString SPropertyInteger<V, IS, I>::Unit() {
  return m_unit;
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetToMin() {
  return SetOwn(m_min, false);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetToMax() {
  return SetOwn(m_max, false);
}

// Steps from the adapted value, not from the request: with value 10 and grain 5, three steps
// request 25. A custom list that covers the value takes precedence over m_lockstep, which takes
// precedence over the grain.
template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::Increment(int steps) {
  if ((this->m_flags & FLAG_READONLY) != 0)
    return 2;
  V cur = Value();
  if (!m_custom.empty() && IsInCustomRange(m_custom, cur, true))
    return SetOwn(static_cast<V>(FindNext(m_custom, cur, steps)), false);
  if (!m_lockstep) {
    // The product of an int and a long can exceed 64 bits, so the sum is formed in 128 bits and
    // narrowed at the end.
    const __int128 next = static_cast<__int128>(cur) + static_cast<__int128>(steps) * m_grain;
    return SetOwn(NarrowSaturate<V>(next), false);
  }
  for (int i = 0; i < steps; ++i) {
    const V next = TruncSaturate<V>(m_lockstep->IncrementStep(static_cast<double>(cur)));
    if (next == cur)
      break; // the top of the range, or a step lost to truncation
    cur = next;
  }
  // Stepping up into the custom range enters at its lowest entry: with {100, 50, 20}, a step that
  // lands on 25 requests 20.
  if (!m_custom.empty() && IsInCustomRange(m_custom, cur, true))
    cur = static_cast<V>(m_custom.back());
  return SetOwn(cur, false);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::Decrement(int steps) {
  if ((this->m_flags & FLAG_READONLY) != 0)
    return 2;
  V cur = Value();
  // The lower end is excluded here, so the value can leave the list downwards. With {100, 50, 20},
  // grain 1 and no m_lockstep, 50 steps to 20 and 20 steps to 19.
  if (!m_custom.empty() && IsInCustomRange(m_custom, cur, false))
    return SetOwn(static_cast<V>(FindNext(m_custom, cur, -static_cast<long>(steps))), false);
  if (!m_lockstep) {
    const __int128 next = static_cast<__int128>(cur) - static_cast<__int128>(steps) * m_grain;
    return SetOwn(NarrowSaturate<V>(next), false);
  }
  for (int i = 0; i < steps; ++i) {
    const V next = TruncSaturate<V>(m_lockstep->DecrementStep(static_cast<double>(cur)));
    if (next == cur)
      break;
    cur = next;
  }
  return SetOwn(cur, false);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::GetDefaultValue(bool withUnit, char* buffer, int* capacity) {
  return this->CopyData(DefaultValueStr(withUnit), buffer, capacity);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::GetValue(bool withUnit, char* buffer, int* capacity) {
  m_valueText = ValueStr(withUnit);
  return this->CopyData(m_valueText, buffer, capacity);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::GetRequestedValue(bool withUnit, char* buffer, int* capacity) {
  return this->CopyData(RequestedValueStr(withUnit), buffer, capacity);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(const char* text) {
  return SetValue(text, false);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(const char* text, bool force) {
  return SetValue(this->FromLocal(text), force);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(QString text, bool force) {
  U::CEngineeringScan scan(PelloryDetail::Wide(text));
  double number = 0;
  // Text that does not scan with the unit returns 1 and leaves the request alone. Fractions are
  // truncated below, while SetValue(double) rounds them.
  if (scan.ScanScreen(number, PelloryDetail::Wide(m_unit)) != 0)
    return 1;
  return SetOwn(TruncSaturate<V>(number), force);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(int value, bool force) {
  return SetOwn(NarrowSaturate<V>(static_cast<long>(value)), force);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(long value, bool force) {
  return SetOwn(NarrowSaturate<V>(value), force);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetValue(double value, bool force) {
  if (std::isnan(value))
    return 1;
  return SetOwn(RoundSaturate<V>(value), force);
}

// Has a name of its own because SetValue(V, bool) would collide with the int or long overload. The
// request is kept as asked, even beyond the limits: with grain 1, 150 under a maximum of 100
// adapts to 100, and raising the maximum to 200 brings back 150.
template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetOwn(V value, bool force) {
  if (!force && (this->m_flags & FLAG_READONLY) != 0)
    return 2;
  if (value == this->m_requested)
    return 0;
  this->m_requested = value;
  this->m_reasons |= REASON_REQUESTED;
  return this->UpdateAdaptedValueAndNotify();
}

template <class V, class IS, class I>
bool SPropertyInteger<V, IS, I>::UpdateAdaptedValue() {
  const V r = this->m_requested;
  V c = r;
  bool clamp = true;
  // A request within the custom list snaps to an entry and skips the first clamp; the grain and
  // the last clamp still apply to it.
  if (!m_custom.empty() && IsInCustomRange(m_custom, r, true)) {
    c = static_cast<V>(FindNearest(m_custom, r));
    clamp = false;
  } else if (m_lockstep) {
    // Zero and negative requests are looked up as 1, so m_lockstep receives a positive number.
    const double x = r > 0 ? static_cast<double>(r) : 1.0;
    c = TruncSaturate<V>(m_lockstep->Nearest(x));
  }
  if (clamp)
    c = c < m_min ? m_min : (c < m_max ? c : m_max);
  // Rounds to the nearest multiple of the grain, halves upward: with grain 5, 12 gives 10 and 13
  // gives 15. The test also keeps a grain of 0 out of the division.
  if (m_grain >= 1) {
    const double g = static_cast<double>(m_grain);
    const V stepped = TruncSaturate<V>(g * std::floor(static_cast<double>(c) / g + 0.5));
    // A small value that would round to zero is kept as it is: 2 with grain 5 stays 2.
    if (stepped != 0)
      c = stepped;
  }
  // Rounding can overshoot, so the limits are applied again and win over the grain: with maximum
  // 13 and grain 5, 13 becomes 15 and returns to 13.
  c = c < m_min ? m_min : (c < m_max ? c : m_max);
  const bool changed = c != this->m_adapted;
  this->m_adapted = c;
  return changed;
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::GetUnit(char* buffer, int* capacity) {
  return this->CopyData(m_unit, buffer, capacity);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::Initialize(QString name, ISObject* parent, V value, V min, V max, V grain, QString unit,
                                           int flags) {
  int result = this->BeginInitialize(name, parent);
  result |= SetRange(value, min, max, grain, unit);
  // SetRange ends with notifications on, so they have to be switched off again before the first
  // value is set.
  this->m_notifyState = NOTIFY_OFF;
  result |= SetOwn(value, false);
  return result | this->EndInitialize(flags, true);
}

// Applies the settings with notifications off, then notifies once. In between the limits can be
// out of order: going from 0..10 to 20..30, the minimum is 20 while the maximum is still 10. If
// min exceeds max, both become max.
template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetRange(V defaultValue, V min, V max, V grain, QString unit) {
  this->m_notifyState = NOTIFY_OFF;
  SetUnit(unit);
  SetDefaultValue(defaultValue);
  SetMin(min < max ? min : max);
  SetMax(max);
  SetGrain(grain < 1 ? 1 : grain);
  this->m_notifyState = NOTIFY_ON;
  this->NotifyClients();
  return 0;
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::Range(V& defaultValue, V& min, V& max, V& grain, QString& unit) {
  defaultValue = this->m_default;
  min = m_min;
  max = m_max;
  grain = m_grain;
  unit = m_unit;
  return 0;
}

// Limits may be zero or negative, but the bounds given to m_lockstep are kept positive: -5 becomes
// kTiny, 100 stays 100.
template <class V, class IS, class I>
double SPropertyInteger<V, IS, I>::LockBound(V value) const {
  const double b = static_cast<double>(value);
  return b < 1 ? kTiny : KeepWithin(b);
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetMin(V value) {
  if (value == m_min)
    return 0;
  m_min = value;
  // Pushes the upper bound along when the new lower one passes it, so that low does not exceed
  // high. SetMax does the mirror image.
  if (m_lockstep) {
    const double b = LockBound(value);
    m_lockstep->SetLow(b);
    if (m_lockstep->High() < b)
      m_lockstep->SetHigh(b);
  }
  this->m_reasons |= REASON_MIN | REASON_RANGE;
  this->UpdateAdaptedValueAndNotify();
  return 0;
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetMax(V value) {
  if (value == m_max)
    return 0;
  m_max = value;
  if (m_lockstep) {
    const double b = LockBound(value);
    m_lockstep->SetHigh(b);
    if (m_lockstep->Low() > b)
      m_lockstep->SetLow(b);
  }
  this->m_reasons |= REASON_MAX | REASON_RANGE;
  this->UpdateAdaptedValueAndNotify();
  return 0;
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetGrain(V value) {
  if (value == m_grain)
    return 0;
  m_grain = value;
  this->m_reasons |= REASON_GRAIN | REASON_RANGE;
  this->UpdateAdaptedValueAndNotify();
  return 0;
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetUnit(QString unit) {
  if (unit == m_unit)
    return 0;
  m_unit = unit;
  this->m_reasons |= REASON_UNIT | REASON_RANGE;
  this->UpdateAdaptedValueAndNotify();
  return 0;
}

template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetDefaultValue(V value) {
  if (value == this->m_default)
    return 0;
  this->m_default = value;
  this->m_reasons |= REASON_RANGE;
  this->NotifyClients();
  return 0;
}

// Rebuilds m_lockstep from the current limits. With a custom list it ends at the lowest entry and
// so covers the span below the list: {100, 50, 20} and minimum 1 give 1 to 20. The result 1 means
// that the adapted value changed; clients are not notified.
template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetLockStep(U::CLockstep::LOCKSTEP step, bool on) {
  m_lockstep.reset();
  if (on) {
    const double low = LockBound(m_min);
    const double high = LockBound(m_custom.empty() ? m_max : static_cast<V>(m_custom.back()));
    m_lockstep.reset(new U::CLockstep(step, low > high ? high : low, high));
  }
  return UpdateAdaptedValue() ? 1 : 0;
}

template <class V, class IS, class I>
V SPropertyInteger<V, IS, I>::GetAdaptedValue() {
  return Value();
}

// The list must be in descending order, and for V = int its entries must fit an int. Neither the
// adapted value nor m_lockstep is refreshed, so set the list before calling SetLockStep.
template <class V, class IS, class I>
int SPropertyInteger<V, IS, I>::SetCustomRange(const std::vector<long>& list) {
  m_custom = list;
  return 0;
}

// Finds the two neighbours around the value and takes the closer one; a tie goes to the larger. In
// {100, 50}, 60 gives 50 and 75 gives 100. Values beyond the ends get the end entry.
template <class V, class IS, class I>
long SPropertyInteger<V, IS, I>::FindNearest(const std::vector<long>& list, long value) {
  if (list.empty())
    return value;
  if (list.size() == 1)
    return list.front();
  if (value >= list.front())
    return list.front();
  if (value <= list.back())
    return list.back();
  for (size_t i = 1; i < list.size(); ++i) {
    const long upper = list[i - 1];
    const long lower = list[i];
    if (upper >= value && value > lower) {
      const __int128 up = static_cast<__int128>(upper) - value;
      const __int128 down = static_cast<__int128>(value) - lower;
      return up > down ? lower : upper;
    }
  }
  return list.back();
}

// Positive steps move towards the front and so to larger entries: in {100, 50, 20}, one step from
// 20 gives 50, and five stop at 100. A value that is not in the list goes to its nearest entry,
// whatever the number of steps.
template <class V, class IS, class I>
long SPropertyInteger<V, IS, I>::FindNext(const std::vector<long>& list, long value, long steps) {
  if (list.empty())
    return value;
  if (list.size() == 1)
    return list.front();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == value) {
      const __int128 j = static_cast<__int128>(i) - steps;
      if (j < 0)
        return list.front();
      if (j >= static_cast<__int128>(list.size()))
        return list.back();
      return list[static_cast<size_t>(j)];
    }
  }
  return FindNearest(list, value);
}

// The inclusive flag governs the lower end alone: with {100, 50, 20}, 20 is inside or outside
// depending on it, while 100 is inside either way.
bool IsInCustomRange(const std::vector<long>& list, long value, bool inclusive) {
  if (list.empty())
    return false;
  return value <= list.front() && (inclusive ? value >= list.back() : value > list.back());
}

// The member definitions live in this source file, so both instantiations are made here for other
// files to link against.
template class SPropertyInteger<int, ISPropertyInt, IPropertyInt>;
template class SPropertyInteger<long, ISPropertyInt64, IPropertyInt64>;

SPropertyInt::SPropertyInt() : SPropertyInteger(0) {}
SPropertyInt::~SPropertyInt() = default;

SPropertyInt64::SPropertyInt64() : SPropertyInteger(6) {}
SPropertyInt64::~SPropertyInt64() = default;
