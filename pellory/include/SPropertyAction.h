// A command without a value: Set() fires it to the observers.
#pragma once

#include "SProperty.h"

class PELLORY_API SPropertyAction : public SProperty<int, ISPropertyAction, IPropertyAction> {
  using Base = SProperty<int, ISPropertyAction, IPropertyAction>;

public:
  SPropertyAction();
  ~SPropertyAction() override;

  using Base::SetValue;

  int SetValue(QString text) override;
  int Set() override;
  int SetValue(const char* text) override;
  int SetValue(const char* text, bool force) override;
  int SetValue(QString text, bool force) override;
  bool UpdateAdaptedValue() override;

  int Initialize(QString name, ISObject* parent, int flags);
};
