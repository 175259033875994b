// The bag of one memory slot (a stored waveform) under "Memory", holding
// its waveform as its one result.
#pragma once

#include "CShortResult.h"
#include "IResultContainer.h"

#include <Pellory.h>

class CMemory : public SBag<ISBag, IBag>, public IResultContainer {
public:
  explicit CMemory(const QString& name) : SBag(name) {
    InitializeProperty(m_Status, QStringLiteral("Status"), QString(), 0);
    InitializeProperty(m_FilePath, QStringLiteral("File path"), QString(), 0x1);
    InsertObject(&m_Result, -1);
  }
  ~CMemory() override { RemoveObject(&m_Result); }

  int NumResult() override { return 1; }
  CResult* Result(int) override { return &m_Result; }

  SPropertyStr m_Status;
  // The file it was loaded from, or the source channel's path.
  SPropertyStr m_FilePath;
  CShortResult m_Result;
};
