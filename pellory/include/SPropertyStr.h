// Free text: names, paths, revisions, messages.
#pragma once

#include "SProperty.h"

// A text property has no range, grain or unit to keep. It overrides the text forms of SetValue,
// while the numeric forms come from the base through the using declaration.
class PELLORY_API SPropertyStr : public SProperty<QString, ISPropertyStr, IPropertyStr> {
  using Base = SProperty<QString, ISPropertyStr, IPropertyStr>;

public:
  SPropertyStr();
  ~SPropertyStr() override;

  using Base::SetValue;

  QString DefaultValueStr(bool withUnit) override;
  QString ValueStr(bool withUnit) override;
  QString RequestedValueStr(bool withUnit) override;
  int ValueInt() override;
  long ValueInt64() override;
  double ValueDbl() override;
  bool ValueBool() override;
  int SetValue(QString text) override;
  int SetToDefault() override;

  QString Value() override;
  QString RequestedValue() override;
  QString DefaultValue() override;
  int SetDefaultValue(QString text) override;

  int GetDefaultValue(bool withUnit, char* buffer, int* capacity) override;
  int GetValue(bool withUnit, char* buffer, int* capacity) override;
  int GetRequestedValue(bool withUnit, char* buffer, int* capacity) override;
  int SetValue(const char* text) override;
  int SetValue(const char* text, bool force) override;
  int SetValue(QString text, bool force) override;
  bool UpdateAdaptedValue() override;

  int Initialize(QString name, ISObject* parent, QString value, int flags);
  // An extra overload, not an override. A string literal picks it over the QString form because it
  // needs no user-defined conversion, so both must treat the same text alike.
  int SetDefaultValue(const char* text);
  QString GetAdaptedValue();

private:
  // The number the text spells, 0 when it spells none.
  double Number();
};
