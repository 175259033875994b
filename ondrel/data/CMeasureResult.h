// A result of one measurement value, as text, with its marker.
#pragma once

#include "CResult.h"

#include <vector>

class CMeasureResult : public CResult {
public:
  CMeasureResult();
  ~CMeasureResult() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  void SetHeader(const ResultHeader& header) override;

  void SetMarker(QString label, uint32_t colour, double x, double y);
  std::vector<ResultMarker>& Markers() { return m_Markers; }

  SPropertyStr m_Value;

private:
  std::vector<ResultMarker> m_Markers;
};
