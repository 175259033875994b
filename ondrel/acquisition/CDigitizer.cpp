#include "CDigitizer.h"

#include "CAcquisition.h"
#include "CChannel.h"
#include "CClock.h"
#include "CCsvReader.h"
#include "CDDC.h"
#include "CEventSource.h"
#include "CFunctions.h"
#include "CHWDefinition.h"
#include "CHorizontal.h"
#include "COutputPort.h"
#include "CTrigger.h"
#include "SetupNames.h"
#include "shell/Flags.h"

#include <drivers/IZYNDigitizer.h>
#include <shell/ShellConstants.h>

#include <climits>

using namespace SetupNames;

int CDigitizer::FindMappedId(const QString& text, const QMap<QString, int>& map) {
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    if (text.contains(it.key()))
      return it.value();
  }
  return 0;
}

CDigitizer::CDigitizer(ZYNdescriptor& descriptor, int number, CHWDefinition* definitions) {
  SetName(QStringLiteral("Digitizer") + QString::number(number));
  SetFlag(BagFlag::kInternal, true);
  m_iModel = FindMappedId(descriptor.m_ProductName, g_ModelMap);
  m_iOption = FindMappedId(descriptor.m_ProductOptions, g_OptionMap);
  const int channels = m_iModel == 1 ? 3 : descriptor.m_NumChannels;
  definitions->Select(1, descriptor.m_ProductName, descriptor.m_ProductOptions, QString());
  const bool hasNumActiveChannel = definitions->IsTrue("HasNumActiveChannel");
  const bool hasVoltageProtection = definitions->IsTrue("HasVoltageProtection");
  const bool hasHorizontal = definitions->IsTrue("HasHorizontal");
  const bool hasTrigger = definitions->IsTrue("HasTrigger");
  const bool hasEventSource = definitions->IsTrue("HasEventSource");
  const bool hasOutputFunction = definitions->IsTrue("HasOutputFunction");
  QString family;
  definitions->GetString(QStringLiteral("Family"), family);
  descriptor.m_Family = family;

  InitializeProperty(m_Model, Digitizer::kModel, descriptor.m_ProductName, 0x13);
  InitializeProperty(m_Option, Digitizer::kOption, descriptor.m_ProductOptions, 0x13);
  InitializeProperty(m_SerialNumber, Digitizer::kSerialNumber, descriptor.m_SerialNumber, 0x13);
  InitializeProperty(m_Family, Digitizer::kFamily, family, 0x1A);
  InitializeProperty(m_Firmware, Digitizer::kFirmware, descriptor.m_FirmwareType, 0x13);
  InitializeProperty(m_FirmwareRevision, Digitizer::kFirmwareRevision, descriptor.m_FirmwareRevision, 0x13);
  InitializeProperty(m_OperatingMode, Digitizer::kOperatingMode, 0,
                     {QStringLiteral("Multirecord"), QStringLiteral("Streaming")}, 0x11);
  if (m_iModel != 7)
    m_OperatingMode.SetItemFlag(1, 1);
  InitializeProperty(m_NumChannel, Digitizer::kNumChannel, channels, 0, INT_MAX, 1, QString(), 0x12);
  if (hasNumActiveChannel) {
    m_pNumActiveChannel = new SPropertyInt;
    InitializeProperty(*m_pNumActiveChannel, Digitizer::kNumActiveChannel, descriptor.m_NumChannels, 0, INT_MAX, 1,
                       QString(), 0x12);
  }
  InitializeProperty(m_Enable, Digitizer::kEnable, true, {}, 0x11);
  if (hasVoltageProtection) {
    m_pVoltageProtection = new SPropertyBool;
    InitializeProperty(*m_pVoltageProtection, Digitizer::kVoltageProtection, true, {}, 0x11);
  }
  InitializeProperty(m_ZynNumber, Digitizer::kZynNumber, descriptor.m_DeviceNumber, 0, INT_MAX, 1, QString(), 0x1A);
  InitializeProperty(m_Status, Digitizer::kStatus, 0, 0, INT_MAX, 1, QString(), 0x50);
  InitializeProperty(m_Error, Digitizer::kError, 0, 0, INT_MAX, 1, QString(), 0x50);
  InitializeProperty(m_IconPath, Digitizer::kIconPath, QStringLiteral(":/Resources/StoppedStatus.png"), 0x1A);
  if (CCsvReader::Trim(descriptor.m_FirmwareType) == QLatin1String("FWMVR")) {
    InitializeProperty(m_WfaStatus, Digitizer::kWfaStatus, QString(), 0x50);
    InitializeProperty(m_WfaProgressPercent, Digitizer::kWfaProgressPercent, 0, 0, INT_MAX, 1, QString(), 0x50);
    InitializeProperty(m_WfaRecordsCollected, Digitizer::kWfaRecordsCollected, 0, 0, INT_MAX, 1, QString(), 0x50);
    InitializeProperty(m_WfaStreamStatus, Digitizer::kWfaStreamStatus, 0, 0, INT_MAX, 1, QString(), 0x50);
  }
  const QString& firmware = descriptor.m_FirmwareType;
  const bool downConverter = IsDownConverterFirmware(firmware);
  const bool isDDC = downConverter || IsSoftwareRadioFirmware(firmware);
  const int count = descriptor.m_NumChannels;
  const int dbsPerChannel = count > 0 ? descriptor.m_NumDBSInstances / count : 0;
  for (int i = 1; i <= channels; ++i) {
    auto* channel = new CChannel(descriptor, i, m_iOption, dbsPerChannel, definitions);
    InsertObject(channel, -1);
    m_vecChannel.push_back(channel);
  }
  if (hasHorizontal && !isDDC) {
    m_pHorizontal = new CHorizontal(descriptor, definitions);
    InsertObject(m_pHorizontal, -1);
    m_pHorizontal->UpdateMemoryLimit();
  }
  if (hasTrigger) {
    m_pTrigger = new CTrigger(descriptor, descriptor.m_ProductName, m_iOption, count, descriptor.m_Interface,
                              descriptor.m_ProductOptions, definitions);
    InsertObject(m_pTrigger, -1);
  }
  if (hasEventSource) {
    m_pEventSource = new CEventSource(count, descriptor.m_ProductName, descriptor.m_ProductOptions, definitions);
    InsertObject(m_pEventSource, -1);
  }
  if (hasOutputFunction) {
    m_pFunctions = new CFunctions(descriptor.m_ProductName, descriptor.m_ProductOptions, definitions);
    InsertObject(m_pFunctions, -1);
    m_pOutputPort = new COutputPort(descriptor.m_ProductName, definitions);
    InsertObject(m_pOutputPort, -1);
  }
  m_pClock =
      new CClock(descriptor.m_ProductName, descriptor.m_ProductOptions, descriptor.m_Interface, count, definitions);
  InsertObject(m_pClock, -1);
  if (isDDC) {
    const int converters = downConverter ? count : count / 2;
    for (int i = 1; i <= converters; ++i) {
      auto* ddc = new CDDC(descriptor, i, definitions);
      InsertObject(ddc, -1);
      m_vecDDC.push_back(ddc);
    }
  }
  AttachSinks();
  SetAllChanged(false);
}

void CDigitizer::AttachSinks() {
  for (CChannel* channel : m_vecChannel) {
    if (m_pTrigger) {
      for (const char* name : {"Bottom", "Top"}) {
        if (ISProperty* p = channel->GetProperty(QLatin1String(name)))
          p->AttachEventSink(m_pTrigger);
      }
    }
    if (m_pHorizontal) {
      if (ISProperty* enable = channel->GetProperty(QStringLiteral("Enable")))
        enable->AttachEventSink(m_pHorizontal);
    }
    if (m_pTrigger) {
      ISProperty* active = channel->GetProperty(QStringLiteral("Active"));
      if (!active || active->ValueBool())
        m_pTrigger->AddChannelSource(channel->Name());
    }
    if (auto* horizontal = dynamic_cast<CHorizontal*>(channel->GetObject(QStringLiteral("Horizontal"))))
      m_OperatingMode.AttachEventSink(horizontal);
  }
  if (m_pTrigger)
    m_OperatingMode.AttachEventSink(m_pTrigger);
  if (m_pHorizontal)
    m_OperatingMode.AttachEventSink(m_pHorizontal);
}

CDigitizer::~CDigitizer() {
  auto* controller = dynamic_cast<CAcquisition*>(Parent());
  for (int i = NumObjects() - 1; i >= 0; --i) {
    ISBag* child = Object(i);
    if (!child)
      continue;
    const QString path = child->Path();
    if (controller)
      emit controller->SigBagBeforeRemove(child);
    RemoveObject(i);
    delete child;
    if (controller)
      emit controller->SigBagRemoved(path);
  }
  delete m_pVoltageProtection;
  m_pVoltageProtection = nullptr;
  delete m_pNumActiveChannel;
  m_pNumActiveChannel = nullptr;
}

int CDigitizer::OnPropertyNotify(ISProperty& property, int) {
  if (&property != &m_Status)
    SetChanged(property);
  return 0;
}

void CDigitizer::ApplyEnable() {
  if (!m_pDriver)
    return;
  CReadLocker lock(&m_SetupLock);
  m_pDriver->SetEnabled(m_Enable.Value());
}

void CDigitizer::ConnectSignals() {
  if (m_pTrigger)
    m_pTrigger->ConnectToRoot();
  if (m_pClock)
    m_pClock->ConnectToRoot();
  const int n = m_NumChannel.Value();
  for (int i = 0; i < n && i < NumObjects(); ++i) {
    if (auto* channel = dynamic_cast<CChannel*>(Object(i)))
      channel->ConnectToRoot();
  }
}

void CDigitizer::UpdateStatus(bool updateRates) {
  if (!m_pDriver)
    return;
  if (!m_SetupLock.TryLockForWrite())
    return;
  m_pDriver->Status(updateRates);
  m_SetupLock.UnlockWrite();
}

int CDigitizer::GetAcqState() { return m_pDriver ? m_pDriver->AcqStateWord() : 0; }

int CDigitizer::GetErrorState() { return m_pDriver ? m_pDriver->ErrorStateWord() : 0; }

bool CDigitizer::IsEnabled() { return m_pDriver ? m_pDriver->IsEnabled() : false; }
