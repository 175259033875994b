// Holds back a property's notifications to one observer for a scope: the
// observer's own writes do not come back to it. A null property holds
// nothing.
#pragma once

#include <Pellory.h>

class NotifyHold {
public:
  NotifyHold(ISProperty* property, ISNotifyProperty* sink) : m_Property(property), m_Sink(sink) {
    if (m_Property)
      m_Property->SetNotifyState(NOTIFY_OFF, m_Sink);
  }
  NotifyHold(ISProperty& property, ISNotifyProperty* sink) : NotifyHold(&property, sink) {}
  ~NotifyHold() {
    if (m_Property)
      m_Property->SetNotifyState(NOTIFY_ON, m_Sink);
  }
  NotifyHold(const NotifyHold&) = delete;
  NotifyHold& operator=(const NotifyHold&) = delete;

private:
  ISProperty* m_Property;
  ISNotifyProperty* m_Sink;
};
