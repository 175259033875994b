// The driver of one digitizer bag, as far as the setup bags reach it.
// Stand-in: the state words, the enable flag and the status write-back.
#pragma once

#include <Pellory.h>

#include <QReadWriteLock>

#include <atomic>

class CDigitizer;

class IZYNDigitizer : public SBag<ISBag, IBag> {
public:
  explicit IZYNDigitizer(CDigitizer* digitizer);
  ~IZYNDigitizer() override = default;

  QReadWriteLock* GetSetupLock();
  // Writes the state word into the bag's "Status" and the error word into
  // its "Error".
  virtual void Status(bool bUpdateDataRate);

  // Written by the worker thread and by the GUI thread's enable copy, read
  // by either.
  std::atomic<bool> m_bEnable{false};
  std::atomic<int> m_ErrorState{0};
  std::atomic<int> m_AcqState{0};
  CDigitizer* m_pDigitizer = nullptr;
};
