// The bag of one digitizer under "Acquisition"; its first "Num channel"
// children are its channels.
#pragma once

#include <Pellory.h>

#include <climits>

class CDigitizer : public SBag<ISBag, IBag> {
public:
  explicit CDigitizer(const QString& name, int channels = 0) : SBag(name) {
    InitializeProperty(m_NumChannel, QStringLiteral("Num channel"), channels, 0, INT_MAX, 1, QString(), 0);
    InitializeProperty(m_OperatingMode, QStringLiteral("Operating mode"), 0,
                       {QStringLiteral("Multirecord"), QStringLiteral("Streaming")}, 1);
  }
  ~CDigitizer() override = default;

  SPropertyInt m_NumChannel;
  SPropertyEnum m_OperatingMode;
};
