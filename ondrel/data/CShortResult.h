// The 16-bit sample result of a channel, bag "Result". Stand-in: the bag and
// its "Active".
#pragma once

#include <Pellory.h>

class CShortResult : public SBag<ISBag, IBag> {
public:
  CShortResult() : SBag(QStringLiteral("Result")) {
    InitializeProperty(m_Active, QStringLiteral("Active"), true, {}, 0x8);
  }
  ~CShortResult() override = default;

  SPropertyBool m_Active;
};
