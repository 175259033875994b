// The record transfer's lock for one scope; a no-op while no transfer runs.
#pragma once

#include "zyn5/ZYN5.h"

namespace zyn5 {

class ScopedTransferLock {
public:
  explicit ScopedTransferLock(ZYN5_DataTransfer* transfer)
      : m_transfer(transfer), m_held(transfer != nullptr && transfer->Lock() == 0) {}
  ~ScopedTransferLock() {
    if (m_held)
      m_transfer->Unlock();
  }
  ScopedTransferLock(const ScopedTransferLock&) = delete;
  ScopedTransferLock& operator=(const ScopedTransferLock&) = delete;

private:
  ZYN5_DataTransfer* m_transfer;
  bool m_held;
};

} // namespace zyn5
