// The FFT operator of a math node: the windowed amplitude spectrum of the
// node's source in dBFS or dBV/RtHz, its frequency axis and, on request,
// markers at the harmonics of the strongest tone. Publishes its last
// transform for the spectral measurements.
#pragma once

#include "../data/ResultHeader.h"
#include "DerivedFrame.h"
#include "Dsp.h"

#include <Pellory.h>

#include <QObject>

#include <cstdint>
#include <vector>

class CDblResult;
class CResult;

class CFFT : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CFFT(CDblResult* result, CResult* source);
  ~CFFT() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  int Calculate(bool adapt);
  void SyncStandardTone();
  void SetSourceResult(CResult* source) { m_Source = source; }

  // The spectrum the result holds now: 0 and no levels after a failure.
  uint64_t GetSize() const { return m_PublishedSize; }
  double GetSampleRate() const { return m_PublishedRate; }
  int GetConverterBits() const { return 16; }
  const double* GetMagnitudes() const { return m_Magnitudes.data(); }
  // A copy of the first `count` levels of the spectrum published last, read
  // under the result's lock (a resize of the result may move its values);
  // empty before the first successful transform and after a failure.
  std::vector<double> GetLevels(uint64_t count = UINT64_MAX) const;
  CDblResult* GetResult() const { return m_Result; }
  CResult* GetSourceResult() const { return m_Source; }

  SPropertyEnum m_Window;
  SPropertyEnum m_ActualSize;
  SPropertyEnum m_MaxSize;
  SPropertyEnum m_NyquistZone;
  SPropertyInt m_VerticalStart;
  SPropertyInt m_VerticalStop;
  SPropertyEnum m_Unit;
  SPropertyInt m_HarmonicsMarker;
  SPropertyDbl m_SfdrWidth;
  SPropertyDbl m_SndrWidth;
  SPropertyBool m_EnableMarker;

public slots:
  int OnSourceChanged(CResult* pSrcResult);

private:
  void AdaptSize(int64_t length);
  void SetSize(uint64_t n);
  void UpdateWindow();
  int TransformReal(bool adapt);
  int TransformComplex(bool adapt);
  int Fail(const QString& status);
  int FailWith(int status);
  ResultHeader SpectrumHeader();
  bool WriteProvisionalHeader();
  void ResetResult();
  void WriteLevelsAndHeader();
  void FindHarmonics();
  void SetHarmonicMarkers(const std::vector<double>& frequencies);
  void SetMarkerEnable(bool single);
  void EmitNodeUpdate();

  CDblResult* m_Result;
  CResult* m_Source;
  DerivedFrame m_Frame;
  CResult* m_ImagSource = nullptr;
  uint64_t m_N = 0;
  double m_Fs = 1000.0;
  double m_SourceStep = 0.0;  // "Hor per sample" of the record in transform
  DspFftPlan m_RealPlan;
  DspFftPlan m_ComplexPlan;
  std::vector<double> m_RealIn;
  std::vector<double> m_WindowValues;
  std::vector<double> m_Spectrum;   // complex values
  std::vector<double> m_ComplexIn;  // complex values
  std::vector<double> m_Magnitudes;
  uint64_t m_PublishedSize = 0;
  double m_PublishedRate = 1000.0;
};
