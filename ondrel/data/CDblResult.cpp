/*
 * Sizes the value and axis buffers from two count properties and fills the scaling properties from
 * an acquisition header. Notifications for either count lead to the same resizing step, so buffers
 * follow the properties and are not sized anywhere else here. The remaining header fields only
 * describe scaling and leave the buffers alone.
 */
#include "CDblResult.h"

#include "ResultBuffers.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>

CDblResult::CDblResult() {
  InitializeProperty(m_NumSamples, QStringLiteral("Num samples"), 0L, long(INT_MIN), long(INT_MAX), 1L,
                     QStringLiteral("S"), 0x2);
  InitializeProperty(m_NumRecords, QStringLiteral("Num records"), 1, INT_MIN, INT_MAX, 1, QString(), 0x2);
  InitializeProperty(m_HorFirstSample, QStringLiteral("Hor first sample"), 0.0, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("MHz"), 0x2);
  InitializeProperty(m_HorPerSample, QStringLiteral("Hor per sample"), 1e-9, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("MHz"), 0x2);
  InitializeProperty(m_FrameHorStart, QStringLiteral("Frame hor start"), 0.0, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("MHz"), 0x2);
  InitializeProperty(m_FrameHorStop, QStringLiteral("Frame hor stop"), 1e-6, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("MHz"), 0x2);
  InitializeProperty(m_FrameVerStart, QStringLiteral("Frame ver start"), -2.5, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("dBFS"), 0x2);
  InitializeProperty(m_FrameVerStop, QStringLiteral("Frame ver stop"), 2.5, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("dBFS"), 0x2);
  InitHeaderProperties();
  SetPropertyValue(QStringLiteral("Type"), QStringLiteral("Double"), true);
  SetPropertyValue(QStringLiteral("Horizontal unit"), QStringLiteral("MHz"), true);
  SetPropertyValue(QStringLiteral("Vertical unit"), QStringLiteral("dBFS"), true);
  m_Changed = true;
}

// The wait has to happen in this body: the vectors are destroyed as soon as it ends, before the
// base class destructor runs.
CDblResult::~CDblResult() { AwaitUnpinned(); }

int CDblResult::OnPropertyNotify(ISProperty& property, int) {
  if (&property == &m_NumSamples || &property == &m_NumRecords)
    Resize();
  return 0;
}

void CDblResult::Resize() {
  // The property range admits negative counts, which are taken as zero here; cast directly to
  // unsigned they would become huge sizes.
  const uint64_t samples = uint64_t(std::max(0L, m_NumSamples.Value()));
  if (!ResultBuffers::Resize(m_Axis, samples)) {
    LogEvent(LOG_ERROR, QStringLiteral("Result"), QStringLiteral("CDblResult"),
             QStringLiteral("Not able to allocate AxisData size:") + QString::number(samples));
    return;
  }
  // The axis has one entry per sample, the values one per sample and record: 1000 samples in 3
  // records need 1000 axis entries and 3000 values.
  const uint64_t count = samples * uint64_t(std::max(0, m_NumRecords.Value()));
  if (!ResultBuffers::Resize(m_Values, count)) {
    // Swapping with an empty vector gives the axis memory back at once, which clear() need not do,
    // and leaves no axis without values to go with it.
    std::vector<double>().swap(m_Axis);
    LogEvent(LOG_ERROR, QStringLiteral("Result"), QStringLiteral("CDblResult"),
             QStringLiteral("Not able to allocate DataBuffer size:") + QString::number(count));
  }
}

void CDblResult::SetHeader(const ResultHeader& h) {
  // A negative sample count keeps the present one, while zero is accepted and means an empty
  // result; for records, zero also keeps the present count.
  if (h.m_NumSamples >= 0)
    m_NumSamples.SetValue(long(h.m_NumSamples), true);
  if (h.m_NumRecords > 0)
    m_NumRecords.SetValue(int(h.m_NumRecords), true);
  m_HorFirstSample.SetValue(h.m_HorFirstSample, true);
  m_HorPerSample.SetValue(h.m_HorPerSample, true);
  m_FrameHorStart.SetValue(h.m_FrameHorStart, true);
  m_FrameHorStop.SetValue(h.m_FrameHorStop, true);
  m_FrameVerStart.SetValue(h.m_FrameVerStart, true);
  m_FrameVerStop.SetValue(h.m_FrameVerStop, true);
  const char* unit = h.m_VerticalUnit;
  // The unit may fill its array with no terminating null, so the length is capped at the array
  // size. That size is taken from the header field, since sizeof on the pointer would give the
  // pointer's size.
  m_VerticalUnit.SetValue(QString::fromLatin1(unit, int(strnlen(unit, sizeof h.m_VerticalUnit))), true);
}
