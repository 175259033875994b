/*
 * Fills result headers field by field, either with fixed values for one record of no samples or
 * from the properties of a source result.
 */
#include "ShortOperator.h"

#include "../data/CShortResult.h"

ResultHeader ShortOperator::DefaultHeader() {
  ResultHeader h;
  h.m_NumSamples = 0;
  h.m_NumRecords = 1;
  h.m_VerPerCode = 1.0;
  h.m_FrameHorStop = 1e-7;
  h.m_FrameVerStart = -2.5;
  h.m_FrameVerStop = 2.5;
  return h;
}

ResultHeader ShortOperator::HeaderOf(CShortResult& source, int records) {
  ResultHeader h;
  h.m_NumSamples = source.m_NumSamples.Value();
  // Only a positive count overrides the source: for a source of 8 records, 1 gives 1, while 0 or a
  // negative number gives 8.
  h.m_NumRecords = records > 0 ? records : source.m_NumRecords.Value();
  h.m_VerAtZero = source.m_VerAtZero.Value();
  h.m_VerPerCode = source.m_VerPerCode.Value();
  h.m_HorFirstSample = source.m_HorFirstSample.Value();
  h.m_HorPerSample = source.m_HorPerSample.Value();
  h.m_FrameHorStart = source.m_FrameHorStart.Value();
  h.m_FrameHorStop = source.m_FrameHorStop.Value();
  h.m_FrameVerStart = source.m_FrameVerStart.Value();
  h.m_FrameVerStop = source.m_FrameVerStop.Value();
  return h;
}
