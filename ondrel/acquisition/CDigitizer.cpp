#include "CDigitizer.h"

#include "drivers/IZYNDigitizer.h"

CDigitizer::CDigitizer(const QString& name, int channels) : SBag(name) {
  InitializeProperty(m_NumChannel, QStringLiteral("Num channel"), channels, 0, INT_MAX, 1, QString(), 0);
  InitializeProperty(m_ZynNumber, QStringLiteral("ZYN number"), 0, 0, INT_MAX, 1, QString(), 0x2);
  InitializeProperty(m_Enable, QStringLiteral("Enable"), true, {QStringLiteral("False"), QStringLiteral("True")}, 0x1);
  InitializeProperty(m_OperatingMode, QStringLiteral("Operating mode"), 0,
                     {QStringLiteral("Multirecord"), QStringLiteral("Streaming")}, 1);
  InitializeProperty(m_Family, QStringLiteral("Family"), QString(), 0x2);
  InitializeProperty(m_Firmware, QStringLiteral("Firmware"), QString(), 0x2);
  InitializeProperty(m_Status, QStringLiteral("Status"), 0, 0, INT_MAX, 1, QString(), 0x50);
  InitializeProperty(m_Error, QStringLiteral("Error"), 0, 0, INT_MAX, 1, QString(), 0x50);
  SetFlag(0x8, true);
}

CDigitizer::~CDigitizer() = default;

int CDigitizer::GetAcqState() const { return m_Driver ? m_Driver->AcqStateWord() : 0; }

int CDigitizer::GetErrorState() const { return m_Driver ? m_Driver->ErrorStateWord() : 0; }

bool CDigitizer::IsEnabled() const { return m_Driver != nullptr && m_Driver->IsEnabled(); }

void CDigitizer::ApplyEnable() {
  if (m_Driver)
    m_Driver->SetEnabled(m_Enable.Value());
}

void CDigitizer::UpdateStatus(bool updateRates) {
  if (m_Driver)
    m_Driver->Status(updateRates);
}
