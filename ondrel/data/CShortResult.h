// A result of 16-bit sample codes, record after record, as a digitizer
// delivers them.
#pragma once

#include "CResult.h"

#include <vector>

class CShortResult : public CResult {
public:
  CShortResult();
  ~CShortResult() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  void SetHeader(const ResultHeader& header) override;
  // Copies at most what fits between the offset and the buffer's end.
  void SetData(const void* source, int64_t offset, int64_t length, const ResultHeader* header) override;

  void SetDataRate(int64_t bytesPerSecond, int64_t recordsPerSecond);

  // Read under the lock for reading, written under it for writing.
  std::vector<int16_t>& Samples() { return m_Samples; }

  SPropertyInt64 m_NumSamples;
  SPropertyInt m_NumRecords;
  SPropertyDbl m_HorFirstSample;
  SPropertyDbl m_HorPerSample;
  SPropertyDbl m_VerAtZero;
  SPropertyDbl m_VerPerCode;
  SPropertyDbl m_FrameHorStart;
  SPropertyDbl m_FrameHorStop;
  SPropertyDbl m_FrameVerStart;
  SPropertyDbl m_FrameVerStop;
  SPropertyInt64 m_ByteRate;
  SPropertyInt64 m_RecordRate;

private:
  void Resize();

  std::vector<int16_t> m_Samples;
};
