// The lock the ZYN5's port and blocking registers take against the other
// threads that reach the device.
#pragma once

#include "zyn5/ZYN5.h"

// The MVR card lock while its stream thread runs, else (with
// `transfer_lock`) the transfer lock, a no-op while no transfer runs.
class ZYN5::PortLock {
public:
  explicit PortLock(ZYN5& device, bool transfer_lock = true) : m_device(device) {
    m_card = m_device.m_mvr->IsInitialized() && m_device.m_mvr->ThreadIsRunning();
    if (m_card)
      m_device.m_mvr->CardLock();
    else if (transfer_lock)
      m_transfer = m_device.m_data_transfer && m_device.m_data_transfer->Lock() == 0;
  }
  ~PortLock() {
    if (m_card)
      m_device.m_mvr->CardUnlock();
    else if (m_transfer)
      m_device.m_data_transfer->Unlock();
  }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

private:
  ZYN5& m_device;
  bool m_card = false;
  bool m_transfer = false;
};
