/*
 * Shows one trigger bag as a picture with property editors and keeps the "Edge" editor at the
 * place that belongs to the current "Input" text. Setup picks the rectangles and picture, adds the
 * properties and subscribes to "Input", whose notifications then lead to UpdateEdgePosition. Clear
 * ends the subscription, so it has to run before Setup takes another bag, or the earlier input
 * stays attached.
 */
#include "CTriggerDiagram.h"

#include <acquisition/CTrigChannelSource.h>
#include <acquisition/CTrigger.h>
#include <shell/ShellConstants.h>

// A trigger bag that outlives this diagram lets go of it by itself; one that
// died first must not be reached from here.
CTriggerDiagram::~CTriggerDiagram() = default;

// Model "ZYN6" on "PXI" gives a name ending in "ZYN6_PXI.jpg", and "ZYN19DC" with 2 channels one
// ending in "ZYN19DC_2.jpg". Model names that merely contain "ZYN21" share one set of pictures by
// channel count.
QString CTriggerDiagram::ImageFor(int model, int interface, int channels) {
  const QString m = ModelName(model);
  const QString i = g_InterfaceMap.key(interface);
  const QString& prefix = g_TriggerDiagramImage;
  const QString n = QString::number(channels);
  if (m == QLatin1String("ZYN6") && (i == QLatin1String("PXI") || i == QLatin1String("MTCA")))
    return prefix + m + QLatin1Char('_') + i + QStringLiteral(".jpg");
  if (m == QLatin1String("ZYN19DC"))
    return prefix + m + QLatin1Char('_') + n + QStringLiteral(".jpg");
  if (m.contains(QLatin1String("ZYN21")))
    return prefix + QStringLiteral("ZYN21_") + n + QStringLiteral(".jpg");
  return prefix + m + QStringLiteral(".jpg");
}

void CTriggerDiagram::Setup(ISBag* bag) {
  m_Frame.setFixedHeight(720);
  auto* trigger = dynamic_cast<CTrigger*>(bag);
  // A null bag, or one that is not a CTrigger, counts as 0 for model, interface and channels, so a
  // picture is set even when Setup returns early.
  const int model = trigger ? trigger->m_iModel : 0;
  FillRects(model);
  m_Frame.SetImage(ImageFor(model, trigger ? trigger->m_iInterface : 0, trigger ? trigger->m_iChannels : 0));
  if (bag == nullptr)
    return;
  AddProperties(*bag, false);
  for (int i = 0; i < bag->NumObjects(); ++i)
    if (ISBag* child = bag->Object(i))
      AddProperties(*child, true);
  if (ISProperty* input = bag->GetProperty(QStringLiteral("Input"))) {
    // Set before UpdateEdgePosition runs, which looks up "Edge" through m_Bag.
    m_Bag = bag;
    m_Input = input;
    input->AttachEventSink(this);
    UpdateEdgePosition(*input);
  }
}

void CTriggerDiagram::FillRects(int model) { m_Rects = DiagramRects(DiagramKind::Trigger, model); }

void CTriggerDiagram::AddProperties(ISBag& bag, bool prefix) {
  AddMappedProperties(bag, prefix ? bag.Name() + QLatin1Char('.') : QString(), &CBlockDiagram::Labelled);
}

void CTriggerDiagram::OnBagAdded(ISBag* pBag) {
  // A source added under another digitizer's trigger bears the same keys.
  if (m_Bag != nullptr && dynamic_cast<CTrigChannelSource*>(pBag) != nullptr && pBag->Parent() == m_Bag)
    AddProperties(*pBag, true);
}

int CTriggerDiagram::OnPropertyNotify(ISProperty& property, int) {
  if (property.Name() == QLatin1String("Input"))
    UpdateEdgePosition(property);
  return 0;
}

void CTriggerDiagram::UpdateEdgePosition(ISProperty& input) {
  const QString text = input.ValueStr(false);
  ISProperty* edge = m_Bag ? m_Bag->GetProperty(QStringLiteral("Edge")) : nullptr;
  // Any other text leaves the editor where it is; "SYNC" looks up "SYNCEdge".
  if (text != QLatin1String("SYNC") && text != QLatin1String("TRIG") && text != QLatin1String("BackPlane"))
    return;
  auto it = g_TriggerEdgeRects.find(text + QStringLiteral("Edge"));
  if (it != g_TriggerEdgeRects.end())
    m_Frame.SetPropertyGeometry(edge, it->second);
}

void CTriggerDiagram::Clear() {
  m_Frame.Clear();
  if (m_Input)
    m_Input->DetachEventSink(this);
  m_Input = nullptr;
  m_Bag = nullptr;
}
