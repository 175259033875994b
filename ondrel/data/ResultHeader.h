// The header record that a producer hands to a result, laid out as the
// remote protocol's header block, and one marker of a spectrum or
// measurement result.
#pragma once

#include <QString>

#include <cstdint>

struct ResultHeader {
  int64_t m_NumSamples = 0;
  int32_t m_NumRecords = 0;
  int32_t m_Reserved = 0;
  double m_VerAtZero = 0.0;
  double m_VerPerCode = 0.0;
  double m_HorFirstSample = 0.0;
  double m_HorPerSample = 0.0;
  double m_FrameHorStart = 0.0;
  double m_FrameHorStop = 0.0;
  double m_FrameVerStart = 0.0;
  double m_FrameVerStop = 0.0;
  char m_HorizontalUnit[64] = {};
  char m_VerticalUnit[64] = {};
};
static_assert(sizeof(ResultHeader) == 208, "the header block is 208 bytes");

struct ResultMarker {
  double m_X = 0.0;
  double m_Y = 0.0;
  QString m_Label;
  uint32_t m_Colour = 0;
  QString m_Text;
};
