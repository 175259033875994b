// The HDF5 format bag: a 16-bit result as a header dataset "Result" of the
// 11 named values and a dataset of its codes named after the file (.h5);
// saved, streamed one file per update and read back into a memory.
#pragma once

#include "WaveformFiles.h"

#include <Pellory.h>

#include <cstdint>

class CMemory;
class CShortResult;
class CView;
class IResultContainer;

class CHDF5Data : public SBag<ISBag, IBag> {
public:
  CHDF5Data();
  ~CHDF5Data() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // The header is written whatever includeHeader says. The data set is
  // named after finalPath when given (a file written under another name
  // and renamed), else after path.
  int SaveData(QString path, IResultContainer* container, bool includeHeader, CView* frame,
               const QString& finalPath = QString());
  int SaveStream(QString base, CShortResult* result, bool filePerRecord, int64_t* perFile, int64_t* stream,
                 int64_t maxSize);
  int ReadData(QString path, CMemory* memory);

  const WaveformFiles::HeaderTable& Header() const { return m_Header; }
  // The sample dataset of a file: its name without folder and last
  // extension.
  static QString DatasetName(const QString& path);

private:
  WaveformFiles::HeaderTable m_Header = {};
};
