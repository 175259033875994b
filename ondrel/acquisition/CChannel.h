// A channel bag of a digitizer: whether it exists on the board and whether
// it is switched on.
#pragma once

#include <Pellory.h>

class CChannel : public SBag<ISBag, IBag> {
public:
  explicit CChannel(const QString& name) : SBag(name) {
    InitializeProperty(m_Active, QStringLiteral("Active"), true, {}, 0);
    InitializeProperty(m_Enable, QStringLiteral("Enable"), true, {}, 1);
  }
  ~CChannel() override = default;

  SPropertyBool m_Active;
  SPropertyBool m_Enable;
};
