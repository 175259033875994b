// The calculators of an FFT node's spectrum: each hands its kind to the
// node's spectrum analysis and publishes the outcome; the fundamental and
// the SFDR also mark where they were found. NPSD sums a band itself.
#pragma once

#include "CMeasureCalc.h"

class CSpectralCalc : public CMeasureCalc {
public:
  ~CSpectralCalc() override;
  void Calculate() override;

  SPropertyDbl m_First;
  SPropertyDbl m_Second;

protected:
  // The two properties: the region widths, or with band the NPSD band.
  CSpectralCalc(const QString& name, bool band);
  // The text for "Value"; false when nothing is to be written.
  virtual bool Measure(CMeasure& node, CMeasureResult& result, QString& text) = 0;
};

// The classes that publish the analysis text as it comes.
class CPlainSpectral : public CSpectralCalc {
protected:
  CPlainSpectral(const QString& name, int kind) : CSpectralCalc(name, false), m_Kind(kind) {}
  bool Measure(CMeasure& node, CMeasureResult& result, QString& text) override;

private:
  int m_Kind;
};

class CPowerMax : public CPlainSpectral {
public:
  CPowerMax() : CPlainSpectral(QStringLiteral("Power Max"), CMeasure::PowerMax) {}
};

class CSNDR : public CPlainSpectral {
public:
  CSNDR() : CPlainSpectral(QStringLiteral("SNDR"), CMeasure::Sndr) {}
};

class CSNR : public CPlainSpectral {
public:
  CSNR() : CPlainSpectral(QStringLiteral("SNR"), CMeasure::Snr) {}
};

class CTHD : public CPlainSpectral {
public:
  CTHD() : CPlainSpectral(QStringLiteral("THD"), CMeasure::Thd) {}
};

class CFundTone : public CSpectralCalc {
public:
  explicit CFundTone(const QString& op) : CSpectralCalc(op, false) {}

protected:
  bool Measure(CMeasure& node, CMeasureResult& result, QString& text) override;
};

class CSFDR : public CSpectralCalc {
public:
  CSFDR() : CSpectralCalc(QStringLiteral("SFDR"), false) {}

protected:
  bool Measure(CMeasure& node, CMeasureResult& result, QString& text) override;
};

class CNPSD : public CSpectralCalc {
public:
  CNPSD() : CSpectralCalc(QStringLiteral("NPSD"), true) {}
  // A changed band is shown at once.
  int OnPropertyNotify(ISProperty& prop, int reason) override;

protected:
  bool Measure(CMeasure& node, CMeasureResult& result, QString& text) override;
};
