// The bag of one memory slot (a stored waveform) under "Memory".
#pragma once

#include <Pellory.h>

class CMemory : public SBag<ISBag, IBag> {
public:
  explicit CMemory(const QString& name) : SBag(name) {
    InitializeProperty(m_Status, QStringLiteral("Status"), QString(), 0);
  }
  ~CMemory() override = default;

  SPropertyStr m_Status;
};
