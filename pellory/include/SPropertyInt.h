// The 32-bit and 64-bit integer properties: range, grain, unit, lock step
// and (64-bit only) a list of allowed values.
#pragma once

#include "SProperty.h"

#include <ULockstep.h>

#include <memory>

// One template body serves both integer kinds, with V as the type of the value, the range and the
// grain. The member functions are declared but not defined here, so a further V needs an explicit
// instantiation of its own.
template <class V, class IS, class I>
class PELLORY_API SPropertyInteger : public SProperty<V, IS, I> {
  using Base = SProperty<V, IS, I>;

public:
  // There is no default constructor, so each concrete kind has to pass its type code up from its
  // own constructor.
  explicit SPropertyInteger(int typeCode);
  ~SPropertyInteger() override;

  using Base::SetValue;

  QString DefaultValueStr(bool withUnit) override;
  QString ValueStr(bool withUnit) override;
  QString RequestedValueStr(bool withUnit) override;
  int ValueInt() override;
  long ValueInt64() override;
  double ValueDbl() override;
  bool ValueBool() override;
  // These overloads would hide the base class's SetValue functions by name; the using declaration
  // above keeps those callable.
  int SetValue(QString text) override;
  int SetValue(int value) override;
  int SetValue(long value) override;
  int SetValue(double value) override;
  int SetToDefault() override;

  V Value() override;
  V RequestedValue() override;
  V DefaultValue() override;
  V Min() override;
  V Max() override;
  V Grain() override;
  QString Unit() override;
  int SetToMin() override;
  int SetToMax() override;
  int Increment(int steps) override;
  int Decrement(int steps) override;

  int GetDefaultValue(bool withUnit, char* buffer, int* capacity) override;
  int GetValue(bool withUnit, char* buffer, int* capacity) override;
  int GetRequestedValue(bool withUnit, char* buffer, int* capacity) override;
  int SetValue(const char* text) override;
  int SetValue(const char* text, bool force) override;
  int SetValue(QString text, bool force) override;
  int SetValue(int value, bool force) override;
  int SetValue(long value, bool force) override;
  int SetValue(double value, bool force) override;
  bool UpdateAdaptedValue() override;
  int GetUnit(char* buffer, int* capacity) override;

  int Initialize(QString name, ISObject* parent, V value, V min, V max, V grain, QString unit, int flags);
  int SetRange(V defaultValue, V min, V max, V grain, QString unit);
  // The parameters are non-const references in the order SetRange takes them, so a caller needs
  // variables of exactly these types.
  int Range(V& defaultValue, V& min, V& max, V& grain, QString& unit);
  int SetMin(V value);
  int SetMax(V value);
  int SetGrain(V value);
  int SetUnit(QString unit);
  int SetDefaultValue(V value);
  int SetLockStep(U::CLockstep::LOCKSTEP step, bool on);
  V GetAdaptedValue();

protected:
  // IntToString and Int64ToString both forward here, so a change of format shows in both kinds.
  QString ToText(V value, bool withUnit);
  // The own typed setter: the value as the kind's type, saturated.
  int SetOwn(V value, bool force);
  double LockBound(V value) const;

  int SetCustomRange(const std::vector<long>& list);
  // Static, so it works on the list it is given and not on m_custom.
  static long FindNearest(const std::vector<long>& list, long value);
  static long FindNext(const std::vector<long>& list, long value, long steps);

  V m_min = -1;
  V m_max = -1;
  V m_grain = -1;
  QString m_unit;
  // Owned by the property and possibly null, so test it before use. It also makes the property
  // non-copyable.
  std::unique_ptr<U::CLockstep> m_lockstep;
  QString m_valueText;
  // With {100, 10, 1} a step to a higher value is a step to a lower index; whatever fills the list
  // must keep that order.
  std::vector<long> m_custom; // descending; the 64-bit kind only
};

PELLORY_API bool IsInCustomRange(const std::vector<long>& list, long value, bool inclusive);

extern template class SPropertyInteger<int, ISPropertyInt, IPropertyInt>;
extern template class SPropertyInteger<long, ISPropertyInt64, IPropertyInt64>;

class PELLORY_API SPropertyInt : public SPropertyInteger<int, ISPropertyInt, IPropertyInt> {
public:
  SPropertyInt();
  ~SPropertyInt() override;
  QString IntToString(int value, bool withUnit) { return ToText(value, withUnit); }
};

// Publishes the base's protected list functions, which stay protected in SPropertyInt.
class PELLORY_API SPropertyInt64 : public SPropertyInteger<long, ISPropertyInt64, IPropertyInt64> {
public:
  SPropertyInt64();
  ~SPropertyInt64() override;
  QString Int64ToString(long value, bool withUnit) { return ToText(value, withUnit); }
  using SPropertyInteger::FindNearest;
  using SPropertyInteger::FindNext;
  using SPropertyInteger::SetCustomRange;
};
