// The binary format bag: a 16-bit result as raw little-endian codes (.bin),
// behind the 11-entry header table when asked; saved, streamed and read
// back into a memory.
#pragma once

#include "WaveformFiles.h"

#include <Pellory.h>

#include <cstdint>

class CMemory;
class CShortResult;
class CView;
class IResultContainer;

class CBinaryData : public SBag<ISBag, IBag> {
public:
  CBinaryData();
  ~CBinaryData() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  int SaveData(QString path, IResultContainer* container, bool includeHeader, CView* frame);
  int SaveStream(QString base, CShortResult* result, bool filePerRecord, int64_t* perFile, int64_t* stream,
                 int64_t maxSize);
  int ReadData(QString path, CMemory* memory);
  // Why the last ReadData failed; empty after a success or no reason.
  const QString& FailReason() const { return m_FailReason; }

  const WaveformFiles::HeaderTable& Header() const { return m_Header; }

  // Codes per write.
  static constexpr int64_t kCodesPerWrite = 50000;

private:
  QString m_FailReason;
  WaveformFiles::HeaderTable m_Header = {};
};
