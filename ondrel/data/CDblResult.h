// A result of double values with one axis array shared by its records: a
// spectrum, with its markers.
#pragma once

#include "CResult.h"

#include <vector>

class CDblResult : public CResult {
public:
  CDblResult();
  ~CDblResult() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  void SetHeader(const ResultHeader& header) override;

  std::vector<double>& Values() { return m_Values; }
  std::vector<double>& Axis() { return m_Axis; }
  std::vector<ResultMarker>& Markers() { return m_Markers; }

  SPropertyInt64 m_NumSamples;
  SPropertyInt m_NumRecords;
  SPropertyDbl m_HorFirstSample;
  SPropertyDbl m_HorPerSample;
  SPropertyDbl m_FrameHorStart;
  SPropertyDbl m_FrameHorStop;
  SPropertyDbl m_FrameVerStart;
  SPropertyDbl m_FrameVerStop;

private:
  void Resize();

  std::vector<double> m_Values;
  std::vector<double> m_Axis;
  std::vector<ResultMarker> m_Markers;
};
