// A two-state property shown as one of two item texts ("False", "True" by
// default); an item's flag can forbid its value.
#pragma once

#include "SProperty.h"

struct BoolItem {
  QString text;
  BOOLITEMFLAG flag = 0;
};

class PELLORY_API SPropertyBool : public SProperty<bool, ISPropertyBool, IPropertyBool> {
  using Base = SProperty<bool, ISPropertyBool, IPropertyBool>;

public:
  SPropertyBool();
  ~SPropertyBool() override;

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

  bool Value() override;
  bool RequestedValue() override;
  bool DefaultValue() override;
  std::vector<QString> GetRange() override;
  QString GetItemString(int index) override;
  int GetItemIdx(QString text) override;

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
  int GetItem(int index, char* buffer, int* capacity) override;
  int GetItem(const char* text, int* index) override;

  int Initialize(QString name, ISObject* parent, bool value, std::vector<QString> texts, int flags);
  int SetRange(std::vector<QString> texts);
  int SetItemFlag(int index, BOOLITEMFLAG flag);
  int SetDefaultValue(bool value);
  int SetValue(bool value, bool force);
  bool IsValidIndex(int index);

  // "False", "True": the texts of a property given none.
  static const std::vector<QString>& DefaultTexts();

private:
  const std::vector<QString>& Texts() const;

  std::vector<QString> m_texts;
  std::vector<BoolItem> m_items;
  std::vector<int> m_visible;
  bool m_usesDefaultTexts = true;
  QString m_keptText;
};
