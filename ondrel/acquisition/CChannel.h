// A channel bag of a digitizer: whether it exists on the board and whether
// it is switched on, its range and offset, and its result.
#pragma once

#include "data/CShortResult.h"
#include "data/IResultContainer.h"

#include <Pellory.h>

class CChannel : public SBag<ISBag, IBag>, public IResultContainer {
public:
  explicit CChannel(const QString& name);
  ~CChannel() override;

  bool IsActive() { return m_Active.Value(); }
  bool IsEnabled() { return IsActive() && m_Enable.Value(); }

  int NumResult() override { return 1; }
  CResult* Result(int) override { return &m_Result; }

  SPropertyBool m_Active;
  SPropertyBool m_Enable;
  SPropertyDbl m_ScaleDbl;
  SPropertyDbl m_DcOffset;
  CShortResult m_Result;
};
