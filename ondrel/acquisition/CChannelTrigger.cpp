/*
 * Offers the trigger choices of one channel and, on a change of event, marks the edges that the
 * software trigger cannot use.
 */
#include "CChannelTrigger.h"

#include "BagFlags.h"
#include "SetupNames.h"

using namespace SetupNames;

CChannelTrigger::CChannelTrigger(int channels, const std::vector<QString>& names) {
  SetName(QStringLiteral("Trigger"));
  std::vector<QString> events{QStringLiteral("Software")};
  // Channels without a supplied name fall back to C and their number. Two channels and no names
  // give Software, C1, C2, Periodic, TRIG, SYNC, so the positions after the channels shift with
  // the count.
  for (int n = 1; n <= channels; ++n)
    events.push_back(size_t(n - 1) < names.size() ? names[size_t(n - 1)] : QStringLiteral("C") + QString::number(n));
  events.insert(events.end(), {QStringLiteral("Periodic"), QStringLiteral("TRIG"), QStringLiteral("SYNC")});
  InitializeProperty(m_EventSelection, ChannelTrigger::kEventSelection, 0, events, BagFlags::kSaved);
  InitializeProperty(m_Edge, ChannelTrigger::kEdge, 1,
                     {QStringLiteral("Falling"), QStringLiteral("Rising"), QStringLiteral("Both")}, BagFlags::kSaved);
  InitializeProperty(
      m_BlockingSource, ChannelTrigger::kBlockingSource, 0,
      {QStringLiteral("Disable"), QStringLiteral("Pattern generator 1"), QStringLiteral("Pattern generator 2")},
      BagFlags::kSaved);
  SetAllChanged(false);
}

CChannelTrigger::~CChannelTrigger() = default;

int CChannelTrigger::OnPropertyNotify(ISProperty& property, int) {
  SetChanged(property);
  if (&property == &m_EventSelection) {
    // The software trigger has no edge of its own: it always rises.
    const int flag = m_EventSelection.ValueStr(false) == QLatin1String("Software") ? 1 : 0;
    // Items 0 and 2 are Falling and Both; Rising, item 1 and the default, stays unmarked. Any
    // other event clears both marks.
    m_Edge.SetItemFlag(0, flag);
    m_Edge.SetItemFlag(2, flag);
  }
  return 0;
}
