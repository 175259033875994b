/*
 * Keeps what the kinds of result share: pins that hold off destruction, the least update period
 * its consumers ask for, and the time of the last data. Pin and Unpin bracket a use, and the
 * destructor waits in AwaitUnpinned until the count is 0. Consumers set and remove periods under
 * their own key, and GetUpdatePeriod reads the outcome without touching the map.
 */
#include "CResult.h"

#include "shell/Flags.h"

#include <QDateTime>

#include <algorithm>
#include <cfloat>

int64_t EpochMs() { return QDateTime::currentMSecsSinceEpoch(); }

CResult::CResult() : SBag(QStringLiteral("Result")) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Type, QStringLiteral("Type"), 0,
                     {QStringLiteral("Short"), QStringLiteral("Double"), QStringLiteral("Measure")}, 0x2);
  InitializeProperty(m_Active, QStringLiteral("Active"), true, {QStringLiteral("False"), QStringLiteral("True")}, 0x8);
}

CResult::~CResult() { AwaitUnpinned(); }

void CResult::Pin() {
  std::lock_guard<std::mutex> hold(m_PinMutex);
  ++m_Pins;
}

void CResult::Unpin() {
  // Notified with the mutex held, so the waiting destructor cannot go on and destroy m_PinFree
  // during the call.
  std::lock_guard<std::mutex> hold(m_PinMutex);
  if (--m_Pins == 0)
    m_PinFree.notify_all();
}

void CResult::AwaitUnpinned() {
  m_Going = true;
  std::unique_lock<std::mutex> hold(m_PinMutex);
  // Bounded by the holder: a transfer ends at its next message, and each
  // message's send has a time-out.
  m_PinFree.wait(hold, [this] { return m_Pins == 0; });
}

void CResult::SetHeader(const ResultHeader&) {}

void CResult::SetData(const void*, int64_t, int64_t, const ResultHeader*) {}

void CResult::InitHeaderProperties() {
  InitializeProperty(m_HorizontalUnit, QStringLiteral("Horizontal unit"), QStringLiteral("s"), 0x2);
  InitializeProperty(m_VerticalUnit, QStringLiteral("Vertical unit"), QStringLiteral("V"), 0x2);
  InitializeProperty(m_Status, QStringLiteral("Status"), QString(), 0x2);
  InitializeProperty(m_UpdatePeriod, QStringLiteral("Update period"), -1.0, -1.0, 5.0, 0.001, QStringLiteral("s"), 0x2);
}

void CResult::SetPropertyValue(QString name, QString value, bool alsoDefault) {
  ISProperty* property = PropertyByName(name);
  if (property == nullptr)
    return;
  if (auto* text = dynamic_cast<SPropertyStr*>(property)) {
    if (alsoDefault)
      text->SetDefaultValue(value);
    text->SetValue(value, true);
  } else if (auto* item = dynamic_cast<SPropertyEnum*>(property)) {
    // The place in this list becomes the enum value, "Measure" giving 2, so it must keep the order
    // of the "Type" items. A text that is not in it leaves the value unchanged.
    static const QStringList types = {QStringLiteral("Short"), QStringLiteral("Double"), QStringLiteral("Measure")};
    if (alsoDefault)
      item->SetDefaultValue(value);
    const int index = types.indexOf(value);
    if (index >= 0)
      item->SetValue(index, true);
  }
}

void CResult::GetUpdatePeriod(double& period, int64_t& lastDataTime) const {
  period = m_Period.load();
  lastDataTime = m_LastDataTime.load();
}

void CResult::SetUpdatePeriod(uint64_t consumerKey, double period) {
  if (consumerKey == 0)
    return;
  m_Periods[consumerKey] = period;
  UpdateMinPeriod();
}

void CResult::RemoveUpdatePeriod(uint64_t consumerKey) {
  if (consumerKey == 0)
    return;
  m_Periods.erase(consumerKey);
  UpdateMinPeriod();
}

void CResult::UpdateMinPeriod() {
  double least = -1.0;
  // The first entry replaces -1.0, which would otherwise win over any period from 0 up: 0.5 and
  // 0.0 give 0.0, 0.5 alone gives 0.5, and an empty map gives -1.0.
  for (auto it = m_Periods.begin(); it != m_Periods.end(); ++it)
    least = it == m_Periods.begin() ? it->second : std::min(least, it->second);
  m_UpdatePeriod.SetValue(least, true);
  m_Period = m_UpdatePeriod.Value();
}

void CResult::TouchDataTime() { m_LastDataTime = EpochMs(); }
