// What every property kind shares: requested, adapted and default values,
// the flag word, observers and their blocking, reasons and notification.
#pragma once

#include "SObject.h"
#include "SSinks.h"

template <class T, class IS, class I>
class PELLORY_API SProperty : public SObject<IS, I> {
public:
  SProperty(int typeCode, T initial);
  ~SProperty() override;

  // ISProperty; the answers here are those of a kind without a value.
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
  int AttachEventSink(ISNotifyProperty* sink) override;
  int DetachEventSink(ISNotifyProperty* sink) override;
  int SetToDefault() override;
  int Flag() override;
  int Type() override;
  int NotifyState() override;
  int SetNotifyState(NOTIFYSTATE state, ISNotifyProperty* sink) override;

  // Implementation block, after the object layer's slots.
  int GetDefaultValue(bool withUnit, char* buffer, int* capacity) override;
  int GetValue(bool withUnit, char* buffer, int* capacity) override;
  int GetRequestedValue(bool withUnit, char* buffer, int* capacity) override;
  int SetValue(const char* text) override;
  virtual int SetValue(const char* text, bool force);
  virtual int SetValue(QString text, bool force);
  virtual int SetValue(int value, bool force);
  virtual int SetValue(long value, bool force);
  virtual int SetValue(double value, bool force);
  virtual int SetFlag(int mask, bool on);
  virtual bool UpdateAdaptedValue();

  int NotifyClients();
  int UpdateAdaptedValueAndNotify();

protected:
  // Asks the first sink to refresh the value before a read of FLAG_PULL.
  void Pull();
  // Steps 1-2 and 5-7 of every kind's Initialize.
  int BeginInitialize(const QString& name, ISObject* parent);
  int EndInitialize(int flags, bool markInitialized);
  // The text of a char* argument (local 8-bit; null reads as empty).
  static QString FromLocal(const char* text);

  T m_adapted;
  T m_default;
  T m_requested;
  int m_reasons = 0;
  int m_flags = 0;
  int m_type;
  PelloryDetail::SinkTable m_sinks;
  int m_notifyState = NOTIFY_OFF;
  bool m_initialized = false;
};

#define PELLORY_KIND(K, V, C) extern template class SProperty<V, ISProperty##K, IProperty##K>;
#include "PelloryKinds.def"
