// The device lock of the record transfer for one scope: held only while the
// transfer thread runs; otherwise Lock refuses and nothing is taken.
#pragma once

#include "transfer/Gen4_DataTransfer.h"

class Gen4_TransferLock {
public:
  explicit Gen4_TransferLock(Gen4_DataTransfer& transfer) : m_transfer(transfer), m_held(transfer.Lock() == 0) {}
  ~Gen4_TransferLock() {
    if (m_held)
      m_transfer.Unlock();
  }
  Gen4_TransferLock(const Gen4_TransferLock&) = delete;
  Gen4_TransferLock& operator=(const Gen4_TransferLock&) = delete;

private:
  Gen4_DataTransfer& m_transfer;
  bool m_held;
};
