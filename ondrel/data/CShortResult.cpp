/*
 * Holds a block of 16-bit codes together with the scaling and frame properties that describe it.
 * The two count properties govern the buffer's size: a header sets them, their notification
 * resizes the buffer, and only then is data copied in. SetHeader and SetData take no lock, so the
 * caller holds the write lock around them, while SetDataRate takes it itself.
 */
#include "CShortResult.h"

#include "ResultBuffers.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>

CShortResult::CShortResult() {
  InitializeProperty(m_NumSamples, QStringLiteral("Num samples"), 0L, 0L, long(INT_MAX), 1L, QStringLiteral("S"), 0x2);
  InitializeProperty(m_NumRecords, QStringLiteral("Num records"), 1, 1, INT_MAX, 1, QString(), 0x2);
  InitializeProperty(m_HorFirstSample, QStringLiteral("Hor first sample"), 0.0, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("s"), 0x2);
  InitializeProperty(m_HorPerSample, QStringLiteral("Hor per sample"), 1e-9, -DBL_MAX, DBL_MAX, -1, QStringLiteral("s"),
                     0x2);
  InitializeProperty(m_VerAtZero, QStringLiteral("Ver at zero"), 0.0, -DBL_MAX, DBL_MAX, -1, QStringLiteral("V"), 0x2);
  InitializeProperty(m_VerPerCode, QStringLiteral("Ver per code"), 7.6e-5, -DBL_MAX, DBL_MAX, -1, QStringLiteral("V"),
                     0x2);
  InitializeProperty(m_FrameHorStart, QStringLiteral("Frame hor start"), 0.0, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("s"), 0x2);
  InitializeProperty(m_FrameHorStop, QStringLiteral("Frame hor stop"), 1e-6, -DBL_MAX, DBL_MAX, -1, QStringLiteral("s"),
                     0x2);
  InitializeProperty(m_FrameVerStart, QStringLiteral("Frame ver start"), -2.5, -DBL_MAX, DBL_MAX, -1,
                     QStringLiteral("V"), 0x2);
  InitializeProperty(m_FrameVerStop, QStringLiteral("Frame ver stop"), 2.5, -DBL_MAX, DBL_MAX, -1, QStringLiteral("V"),
                     0x2);
  InitializeProperty(m_ByteRate, QStringLiteral("Byte rate"), 0L, 0L, LONG_MAX, 1L, QStringLiteral("Bytes/s"), 0x2);
  InitializeProperty(m_RecordRate, QStringLiteral("Record rate"), 0L, 0L, LONG_MAX, 1L, QStringLiteral("Records/s"),
                     0x2);
  InitHeaderProperties();
  SetPropertyValue(QStringLiteral("Type"), QStringLiteral("Short"), true);
  m_Changed = true;
}

// Waits here and not only in the base, because the buffer a transfer reads is gone before a base
// destructor runs.
CShortResult::~CShortResult() { AwaitUnpinned(); }

int CShortResult::OnPropertyNotify(ISProperty& property, int) {
  if (&property == &m_NumSamples || &property == &m_NumRecords)
    Resize();
  return 0;
}

void CShortResult::Resize() {
  // Negative counts are clamped before the cast, which would otherwise turn them into huge sizes;
  // two factors up to INT_MAX multiply without overflow in 64 bits.
  const uint64_t count = uint64_t(std::max(0L, m_NumSamples.Value())) * uint64_t(std::max(0, m_NumRecords.Value()));
  // A failed allocation is only logged, so the buffer may not match the counts; SetData goes by
  // the buffer's own size.
  if (!ResultBuffers::Resize(m_Samples, count))
    LogEvent(LOG_ERROR, QStringLiteral("Result"), QStringLiteral("CShortResult"),
             QStringLiteral("Not able to allocate DataBuffer size:") + QString::number(count));
}

void CShortResult::SetHeader(const ResultHeader& h) {
  m_NumSamples.SetValue(long(h.m_NumSamples), true);
  m_NumRecords.SetValue(int(h.m_NumRecords), true);
  m_VerAtZero.SetValue(h.m_VerAtZero, true);
  m_VerPerCode.SetValue(h.m_VerPerCode, true);
  m_HorFirstSample.SetValue(h.m_HorFirstSample, true);
  m_HorPerSample.SetValue(h.m_HorPerSample, true);
  m_FrameHorStart.SetValue(h.m_FrameHorStart, true);
  m_FrameHorStop.SetValue(h.m_FrameHorStop, true);
  m_FrameVerStart.SetValue(h.m_FrameVerStart, true);
  m_FrameVerStop.SetValue(h.m_FrameVerStop, true);
}

void CShortResult::SetData(const void* source, int64_t offset, int64_t length, const ResultHeader* header) {
  // The header comes first because it may resize the buffer that the capacity is then taken from.
  if (header != nullptr)
    SetHeader(*header);
  m_Changed = header != nullptr;
  const int64_t capacity = int64_t(m_Samples.size()) * 2;
  // The offset counts samples, the length bytes. With 1000 samples the capacity is 2000 bytes;
  // offset 900 and length 400 give start 1800 and 200 bytes copied. The offset is bounded before
  // it is doubled, so the product can't overflow.
  if (source != nullptr && offset >= 0 && length > 0 && offset <= capacity / 2) {
    const int64_t start = offset * 2;
    const int64_t bytes = std::min(length, capacity - start);
    if (bytes > 0)
      std::memcpy(reinterpret_cast<char*>(m_Samples.data()) + start, source, size_t(bytes));
  }
  TouchDataTime();
}

void CShortResult::SetDataRate(int64_t bytesPerSecond, int64_t recordsPerSecond) {
  CWriteLocker hold(&m_Lock);
  m_ByteRate.SetValue(long(bytesPerSecond), true);
  m_RecordRate.SetValue(long(recordsPerSecond), true);
}
