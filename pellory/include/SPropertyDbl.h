// The floating-point property: range, grain (also the precision of its
// text), unit, lock step and a list of allowed values.
#pragma once

#include "SProperty.h"

#include <ULockstep.h>

#include <memory>

class PELLORY_API SPropertyDbl : public SProperty<double, ISPropertyDbl, IPropertyDbl> {
  using Base = SProperty<double, ISPropertyDbl, IPropertyDbl>;

public:
  SPropertyDbl();
  ~SPropertyDbl() override;

  using Base::SetValue;

  QString DefaultValueStr(bool withUnit) override;
  QString ValueStr(bool withUnit) override;
  QString RequestedValueStr(bool withUnit) override;
  int ValueInt() override;
  long ValueInt64() override;
  double ValueDbl() override;
  bool ValueBool() override;
  int SetValue(QString text) override;
  int SetValue(int value) override;
  int SetValue(long value) override;
  int SetValue(double value) override;
  int SetToDefault() override;

  double Value() override;
  double RequestedValue() override;
  double DefaultValue() override;
  double Min() override;
  double Max() override;
  double Grain() override;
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

  int Initialize(QString name, ISObject* parent, double value, double min, double max, double grain, QString unit,
                 int flags);
  int SetRange(double defaultValue, double min, double max, double grain, QString unit);
  int Range(double& defaultValue, double& min, double& max, double& grain, QString& unit);
  int SetMin(double value);
  int SetMax(double value);
  int SetGrain(double value);
  int SetUnit(QString unit);
  int SetDefaultValue(double value);
  int SetLockStep(U::CLockstep::LOCKSTEP step, bool on);
  int SetCustomRange(std::vector<double>& list);
  double FindNearest(double value);
  double FindNext(double value, int steps);
  int SetAdapted(double value);
  double GetAdaptedValue();
  QString DblToString(double value, bool withUnit);

private:
  double m_min = -1.0;
  double m_max = -1.0;
  double m_grain = -1.0;
  QString m_unit;
  std::unique_ptr<U::CLockstep> m_lockstep;
  QString m_keptText;
  std::vector<double> m_custom;
};

PELLORY_API bool IsInCustomRange(std::vector<double>& list, double value, bool inclusive);
