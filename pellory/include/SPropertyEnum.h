// A choice among a list of items; items may be hidden (not listed) or
// disabled (listed, but the value moves to the nearest enabled item). The
// value is a position in the list of shown items.
#pragma once

#include "SProperty.h"

#include <QByteArray>

struct EnumItem {
  QString text;
  ENUMITEMFLAG flag = 0;
};

class PELLORY_API SPropertyEnum : public SProperty<int, ISPropertyEnum, IPropertyEnum> {
  using Base = SProperty<int, ISPropertyEnum, IPropertyEnum>;

public:
  SPropertyEnum();
  ~SPropertyEnum() override;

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

  int DefaultValue() override;
  int RequestedValue() override;
  int Value() override;
  std::vector<QString> GetRange() override;
  int SetItem(int index, QString text, ENUMITEMFLAG flag) override;
  QString GetItemString(int index) override;
  ENUMITEMFLAG GetItemFlag(int index) override;
  ENUMITEMFLAG GetItemFlag(QString text) override;
  int NumItem() override;
  int GetItem(int index, QString& text, ENUMITEMFLAG& flag) override;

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
  int GetItem(int index, char* buffer, int* capacity, ENUMITEMFLAG& flag) override;
  int GetItem(const char* text, int* index, ENUMITEMFLAG& flag) override;

  int Initialize(QString name, ISObject* parent, int value, std::vector<QString> texts, int flags);
  int Initialize(QString name, ISObject* parent, int value, std::vector<QString>* texts, int flags);
  int SetStaticRange(std::vector<QString>* texts);
  int SetRange(std::vector<QString> texts, std::vector<ENUMITEMFLAG> flags);
  // The caller keeps ownership of the items.
  int SetRange(std::vector<EnumItem*>& items);
  int AddItem(QString text, ENUMITEMFLAG flag);
  int InsertItem(int index, QString text, ENUMITEMFLAG flag);
  int RemoveItem(int index);
  int RemoveItem(QString text);
  int SetItemFlag(int index, ENUMITEMFLAG flag);
  int SetItemFlag(QString text, ENUMITEMFLAG flag);
  int SetItemFlags(std::vector<ENUMITEMFLAG> flags);
  int SetDefaultValue(int value);
  int SetDefaultValue(QString text);
  int GetIndex(QString text);
  int GetIndex(int index);
  // UTF-8 text owned by the property, valid until its next call or the
  // property's end.
  const char* GetItemStr(int index);
  bool IsValidIndex(int index);

private:
  struct Slot {
    EnumItem* item;
    bool owned;
  };
  void ReplaceItems(std::vector<Slot> items);
  void ShowIndex(int index);
  void HideIndex(int index);
  // Values are positions in the visible list, texts name items: these convert
  // between the two (-1 where an item is not listed or a position is out of range).
  int PositionOfItem(int index) const;
  int ItemAtPosition(int position) const;

  std::vector<Slot> m_items;
  std::vector<int> m_visible;
  std::vector<QString>* m_staticTexts = nullptr;
  bool m_static = false;
  QString m_requestedText;
  int m_rememberedItem = -1;
  QString m_keptText;
  QByteArray m_itemStr;
};
