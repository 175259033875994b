#include "CAcquisition.h"

#include "CDigitizer.h"

#include <shell/CMainApplication.h>

#include <climits>

CAcquisition::CAcquisition(QWidget* root) : SBag(QStringLiteral("Acquisition")), m_Root(root) {
  SetFlag(0x8, true);
  InitializeProperty(m_Start, QStringLiteral("Start"), 0);
  InitializeProperty(m_Stop, QStringLiteral("Stop"), 0);
  InitializeProperty(m_Single, QStringLiteral("Single"), 0);
  InitializeProperty(m_Auto, QStringLiteral("Auto"), 0);
  InitializeProperty(m_FindDevice, QStringLiteral("Find device"), 0);
  InitializeProperty(m_ResetDevices, QStringLiteral("Reset devices"), 0);
  InitializeProperty(m_Status, QStringLiteral("Status"), 0, 0, INT_MAX, 1, QString(), 0);
  InitializeProperty(m_NumDigitizer, QStringLiteral("Num digitizer"), 0, 0, INT_MAX, 1, QString(), 0x12);
  if (auto* app = qobject_cast<CMainApplication*>(root)) {
    connect(this, &CAcquisition::SigBagAdded, app, &CMainApplication::SigBagAdded);
    connect(this, &CAcquisition::SigBagBeforeRemove, app, &CMainApplication::SigBagBeforeRemove);
    connect(this, &CAcquisition::SigBagRemoved, app, &CMainApplication::SigBagRemoved);
    connect(this, &CAcquisition::SigClearMap, app, &CMainApplication::SigClearMap);
  }
}

CAcquisition::~CAcquisition() {
  // The bags go with their controller, last number first.
  for (int i = NumObjects() - 1; i >= 0; --i) {
    if (auto* bag = dynamic_cast<CDigitizer*>(Object(i))) {
      WireDigitizer(bag, false);
      RemoveObject(i);
      delete bag;
    }
  }
}

int CAcquisition::OnPropertyNotify(ISProperty&, int) { return 0; }

void CAcquisition::FindDevice(const QString& path) {
  m_Inventory.SetHierarchyFile(path);
  m_FindDevice.Set();
  // No worker yet: the search finds no board, and its answer arrives, as
  // the worker's would, through the event loop.
  QMetaObject::invokeMethod(
      this, [this]() { OnDeviceDetected({}); }, Qt::QueuedConnection);
}

void CAcquisition::OnDeviceDetected(std::vector<ZYNdescriptor> list) {
  CHarkviewScopedEvent trace(m_TraceEvents, L"CAcquisition::OnDeviceDetected", this, 0);
  // Drivers go before the bags they serve.
  for (int i = 0; i < NumObjects(); ++i) {
    if (auto* bag = dynamic_cast<CDigitizer*>(Object(i)))
      bag->m_pDriver = nullptr;
  }
  m_Inventory.Update(list);
  m_NumDigitizer.SetValue(m_Inventory.Count(), true);
  for (int i = 0; i < NumObjects(); ++i) {
    if (auto* bag = dynamic_cast<CDigitizer*>(Object(i)))
      bag->ConnectSignals();
  }
}

CDigitizer* CAcquisition::AddDigitizer(ZYNdescriptor* record, int number, int index, CDigitizer* existing) {
  CDigitizer* bag = existing;
  if (!bag) {
    if (!record)
      return nullptr;
    bag = new CDigitizer(*record, number, &m_HWDefinition);
  } else {
    bag->SetName(QStringLiteral("Digitizer") + QString::number(number));
  }
  InsertObject(bag, index);
  emit SigBagAdded(bag);
  WireDigitizer(bag, true);
  return bag;
}

void CAcquisition::RemoveDigitizer(CDigitizer* bag, bool remove) {
  if (!bag)
    return;
  WireDigitizer(bag, false);
  const QString path = bag->Path();
  emit SigBagBeforeRemove(bag);
  RemoveObject(bag);
  if (remove)
    delete bag;
  emit SigBagRemoved(path);
}

void CAcquisition::WireDigitizer(CDigitizer* bag, bool attach) {
  if (!bag)
    return;
  ISBag* root = Root();
  auto* menu = root ? dynamic_cast<ISNotifyProperty*>(root->GetObject(QStringLiteral("GUI.Menu"))) : nullptr;
  auto* view = root ? dynamic_cast<ISNotifyProperty*>(root->GetObject(QStringLiteral("GUI.Hierarchy"))) : nullptr;
  auto wire = [attach](ISProperty* property, ISNotifyProperty* sink) {
    if (!property || !sink)
      return;
    if (attach)
      property->AttachEventSink(sink);
    else
      property->DetachEventSink(sink);
  };
  const int n = bag->GetInt(QStringLiteral("Num channel"));
  for (int i = 0; i < n && i < bag->NumObjects(); ++i) {
    ISBag* channel = bag->Object(i);
    if (!channel)
      continue;
    ISProperty* active = channel->GetProperty(QStringLiteral("Active"));
    if (active && !active->ValueBool())
      continue;
    wire(channel->GetProperty(QStringLiteral("Status")), view);
    wire(channel->GetProperty(QStringLiteral("Scale dbl")), this);
  }
  wire(bag->GetProperty(QStringLiteral("Error")), view);
  wire(bag->GetProperty(QStringLiteral("Status")), view);
  wire(bag->GetProperty(QStringLiteral("Operating mode")), menu);
}
