// The TRC format bag: a 16-bit result as a length prefix, the 430-byte wave
// descriptor and the codes (.trc); saved, streamed one file per update and
// read back into a memory.
#pragma once

#include <Pellory.h>

#include <QByteArray>

#include <cstdint>

class CMemory;
class CShortResult;
class CView;
class IResultContainer;

// What the reader took from the last descriptor.
struct TrcSummary {
  int64_t m_SampleCount = 0;
  double m_HorOffset = 0;
  double m_HorInterval = 0;
  double m_VerOffset = 0;
  double m_VerGain = 0;
  double m_FrameStart = 0;
  double m_FrameStop = 0;
};

class CTrcData : public SBag<ISBag, IBag> {
public:
  CTrcData();
  ~CTrcData() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  int SaveData(QString path, IResultContainer* container, CView* frame);
  int SaveStream(QString base, CShortResult* result, bool filePerRecord, int64_t* perFile, int64_t* stream,
                 int64_t maxSize);
  int ReadData(QString path, CMemory* memory);
  // Why the last ReadData failed; empty after a success or no reason.
  const QString& FailReason() const { return m_FailReason; }

  const TrcSummary& Summary() const { return m_Summary; }

  static constexpr int kDescriptorBytes = 430;
  // Seven significant digits from 1 up, six below; 0 and values that are
  // no finite number stay as they are.
  static double Rounded(double x);
  // "#9" and nine digits, "#A" and ten, or empty when ten cannot hold it.
  static QByteArray LengthPrefix(int64_t blockLength);

private:
  QString m_FailReason;
  int Write(FILE* file, CShortResult& result, CView* frame);

  TrcSummary m_Summary;
};
