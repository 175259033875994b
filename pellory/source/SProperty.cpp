/*
 * Provides what the typed properties share: the requested, adapted and default values, the flags
 * and the event sinks. A derived setter stores the request, adds a bit to m_reasons and calls
 * UpdateAdaptedValueAndNotify, which recomputes the adapted value and then passes the collected
 * bits to the sinks. The value readers and setters here give fixed answers, with 1 from the
 * setters, until a derived class replaces them. Setup is bracketed by BeginInitialize and
 * EndInitialize.
 */
#include "SProperty.h"

#include "LogRegistry.h"
#include "SBag.h"

template <class T, class IS, class I>
SProperty<T, IS, I>::SProperty(int typeCode, T initial)
    : m_adapted(initial), m_default(initial), m_requested(initial), m_type(typeCode) {}

template <class T, class IS, class I>
SProperty<T, IS, I>::~SProperty() = default;

template <class T, class IS, class I>
QString SProperty<T, IS, I>::DefaultValueStr(bool) {
  return QString();
}

template <class T, class IS, class I>
QString SProperty<T, IS, I>::ValueStr(bool) {
  return QString();
}

template <class T, class IS, class I>
QString SProperty<T, IS, I>::RequestedValueStr(bool) {
  return QString();
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::ValueInt() {
  return 1;
}

template <class T, class IS, class I>
long SProperty<T, IS, I>::ValueInt64() {
  return 1;
}

template <class T, class IS, class I>
double SProperty<T, IS, I>::ValueDbl() {
  return 1.0;
}

template <class T, class IS, class I>
bool SProperty<T, IS, I>::ValueBool() {
  return true;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(QString text) {
  return SetValue(text, false);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(int value) {
  return SetValue(value, false);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(long value) {
  return SetValue(value, false);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(double value) {
  return SetValue(value, false);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::AttachEventSink(ISNotifyProperty* sink) {
  return m_sinks.Attach(sink);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::DetachEventSink(ISNotifyProperty* sink) {
  return m_sinks.Detach(sink);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetToDefault() {
  return 1;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::Flag() {
  return m_flags;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::Type() {
  return m_type;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::NotifyState() {
  return m_notifyState;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetNotifyState(NOTIFYSTATE state, ISNotifyProperty* sink) {
  // Any state other than NOTIFY_OFF counts as on. With a sink, just that sink is blocked or
  // unblocked; with null, the call covers the attached sinks as a group.
  const bool block = state == NOTIFY_OFF;
  m_notifyState = block ? NOTIFY_OFF : NOTIFY_ON;
  if (sink != nullptr) {
    if (block)
      m_sinks.Block(sink);
    else
      m_sinks.Unblock(sink);
  } else {
    if (block)
      m_sinks.BlockAttached();
    else
      m_sinks.UnblockAll();
  }
  return 0;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::GetDefaultValue(bool, char*, int*) {
  return 0;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::GetValue(bool, char*, int*) {
  return 0;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::GetRequestedValue(bool, char*, int*) {
  return 0;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(const char* text) {
  return SetValue(text, false);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(const char* text, bool force) {
  return SetValue(FromLocal(text), force);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(QString, bool) {
  return 1;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(int, bool) {
  return 1;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(long, bool) {
  return 1;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::SetValue(double, bool) {
  return 1;
}

// Turning bits on is announced if none of them was set before, turning them off if at least one
// was. With flags 0x01, turning on 0x03 stores 0x03 without notifying, while turning 0x03 off
// again notifies.
template <class T, class IS, class I>
int SProperty<T, IS, I>::SetFlag(int mask, bool on) {
  const int before = m_flags;
  bool announce;
  if (on) {
    m_flags |= mask;
    announce = (before & mask) == 0;
  } else {
    m_flags &= ~mask;
    announce = (before & mask) != 0;
  }
  // A zero mask would otherwise pass the test for turning on and announce a change that did not
  // happen.
  if (announce && mask != 0) {
    m_reasons |= REASON_FLAG;
    NotifyClients();
  }
  return 0;
}

template <class T, class IS, class I>
bool SProperty<T, IS, I>::UpdateAdaptedValue() {
  return false;
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::NotifyClients() {
  if (m_reasons == 0)
    return 0;
  // The bits are taken and cleared before delivery, so a sink that changes the property from its
  // callback starts with an empty set and the same reasons are not sent twice.
  const int reasons = m_reasons;
  m_reasons = 0;
  return m_sinks.Deliver(*this, reasons);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::UpdateAdaptedValueAndNotify() {
  // REASON_ADAPTED is added only if the adapted value really moved. NotifyClients runs either way,
  // because a new request must be reported even when it adapts to the same value.
  if (UpdateAdaptedValue()) {
    m_reasons |= REASON_ADAPTED;
    // The line costs a path and a formatted value: build it only when the
    // tree has a log to take it. The pull of the value read happens anyway.
    ISObject* root = this->GetRoot();
    if (PelloryDetail::LogReachable(root))
      this->LogEvent(LOG_INFORMATION, QStringLiteral("Property"), this->Path(), this->ValueStr(true));
    else
      Pull();
  }
  return NotifyClients();
}

template <class T, class IS, class I>
void SProperty<T, IS, I>::Pull() {
  if ((m_flags & FLAG_PULL) == 0)
    return;
  // Only the first sink is asked. It may set a fresh value during the call, which is why the typed
  // Value() functions pull before they read m_adapted.
  ISNotifyProperty* first = m_sinks.First();
  if (first == nullptr)
    return;
  try {
    first->OnPropertyNotify(*this, REASON_PULL);
  } catch (...) {
    // The read answers the stored value.
  }
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::BeginInitialize(const QString& name, ISObject* parent) {
  m_notifyState = NOTIFY_OFF;
  // The single | runs both calls and merges their results; || would skip the second after a
  // failure.
  return this->SetName(name) | this->SetParent(parent);
}

template <class T, class IS, class I>
int SProperty<T, IS, I>::EndInitialize(int flags, bool markInitialized) {
  // The flags are set while m_notifyState is still off, and the reasons gathered during setup are
  // then dropped, so the first later change does not report them.
  const int result = SetFlag(flags, true);
  m_reasons = 0;
  m_notifyState = NOTIFY_ON;
  // Some setters behave differently once this is set: SPropertyBool::SetRange then refuses to
  // replace the default texts.
  if (markInitialized)
    m_initialized = true;
  return result;
}

template <class T, class IS, class I>
QString SProperty<T, IS, I>::FromLocal(const char* text) {
  // Null is accepted and becomes a null QString, which compares equal to an empty one.
  return text == nullptr ? QString() : QString::fromLocal8Bit(text);
}

#define PELLORY_KIND(K, V, C) template class SProperty<V, ISProperty##K, IProperty##K>;
#include "PelloryKinds.def"
