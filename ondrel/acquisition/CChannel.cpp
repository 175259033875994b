#include "CChannel.h"

CChannel::CChannel(const QString& name) : SBag(name) {
  InitializeProperty(m_Active, QStringLiteral("Active"), true, {}, 0);
  InitializeProperty(m_Enable, QStringLiteral("Enable"), true, {}, 1);
  InitializeProperty(m_ScaleDbl, QStringLiteral("Scale dbl"), 1.0, 0.0, 100.0, -1, QStringLiteral("V"), 0x1);
  InitializeProperty(m_DcOffset, QStringLiteral("DC offset"), 0.0, -100.0, 100.0, -1, QStringLiteral("V"), 0x1);
  InsertObject(&m_Result, -1);
}

CChannel::~CChannel() { RemoveObject(&m_Result); }
