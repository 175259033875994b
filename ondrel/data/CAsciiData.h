// The ASCII format bag: a 16-bit result as comma-separated time and value
// lines (.csv), saved, streamed and read back into a memory.
#pragma once

#include <Pellory.h>

#include <cstdint>

class CMemory;
class CShortResult;
class IResultContainer;

class CAsciiData : public SBag<ISBag, IBag> {
public:
  CAsciiData();
  ~CAsciiData() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  int SaveData(QString path, IResultContainer* container);
  int SaveStream(QString base, CShortResult* result, bool filePerRecord, int64_t* perFile, int64_t* stream,
                 int64_t maxSize);
  int ReadData(QString path, CMemory* memory);

  // Lines formatted per write: a long record goes out in pieces.
  static constexpr int kLinesPerWrite = 3125;
  // The roll-over estimate of one line.
  static constexpr int kBytesPerLine = 32;
};
