// The read/write lock of the setup bags and the results: readers share it,
// one writer holds it alone. Not recursive. Built on the standard library
// so that the race detector sees its ordering.
#pragma once

#include <shared_mutex>

class CReadWriteLock {
public:
  void LockForRead() { m_Mutex.lock_shared(); }
  bool TryLockForRead() { return m_Mutex.try_lock_shared(); }
  void UnlockRead() { m_Mutex.unlock_shared(); }
  void LockForWrite() { m_Mutex.lock(); }
  bool TryLockForWrite() { return m_Mutex.try_lock(); }
  void UnlockWrite() { m_Mutex.unlock(); }

private:
  std::shared_mutex m_Mutex;
};

// Holds the lock for reading for its scope; a null lock holds nothing.
class CReadLocker {
public:
  explicit CReadLocker(CReadWriteLock* lock) : m_Lock(lock) {
    if (m_Lock)
      m_Lock->LockForRead();
  }
  ~CReadLocker() {
    if (m_Lock)
      m_Lock->UnlockRead();
  }
  CReadLocker(const CReadLocker&) = delete;
  CReadLocker& operator=(const CReadLocker&) = delete;

private:
  CReadWriteLock* m_Lock;
};

// Holds the lock for writing for its scope; a null lock holds nothing.
class CWriteLocker {
public:
  explicit CWriteLocker(CReadWriteLock* lock) : m_Lock(lock) {
    if (m_Lock)
      m_Lock->LockForWrite();
  }
  ~CWriteLocker() {
    if (m_Lock)
      m_Lock->UnlockWrite();
  }
  CWriteLocker(const CWriteLocker&) = delete;
  CWriteLocker& operator=(const CWriteLocker&) = delete;

private:
  CReadWriteLock* m_Lock;
};
