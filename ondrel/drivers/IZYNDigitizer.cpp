#include "IZYNDigitizer.h"

#include <acquisition/CDigitizer.h>

IZYNDigitizer::IZYNDigitizer(CDigitizer* digitizer) : SBag(QStringLiteral("Driver")), m_pDigitizer(digitizer) {}

QReadWriteLock* IZYNDigitizer::GetSetupLock() { return m_pDigitizer ? &m_pDigitizer->m_SetupLock : nullptr; }

void IZYNDigitizer::Status(bool) {
  if (!m_pDigitizer)
    return;
  m_pDigitizer->Set(QStringLiteral("Status"), m_AcqState.load());
  m_pDigitizer->Set(QStringLiteral("Error"), m_ErrorState.load());
}
