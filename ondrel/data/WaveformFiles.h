// What the waveform format bags share: files opened through the C library,
// checked conversions of file values to integers, the stream-file naming
// and roll-over, the 11-entry header table of the binary and HDF5 files,
// and a reader's fill of a new memory result.
#pragma once

#include "ResultHeader.h"

#include <Pellory.h>

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>

class CMemory;
class CShortResult;
class CView;
class IResultContainer;

namespace WaveformFiles {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f)
      std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

File Open(const QString& path, const char* mode);
// Closes and reports whether every write reached the file.
bool Close(File& file);
int64_t FileSize(FILE* file);

// Truncated toward zero when finite and within [low, high]; false else.
bool ToInteger(double value, int64_t low, int64_t high, int64_t& out);

// The short result a writer takes from a container, or null.
CShortResult* ShortResultOf(IResultContainer* container);

// Codes of all records, N x R, when the buffer holds them; -1 when it does
// not (a header larger than its buffer).
int64_t CodesHeld(CShortResult& result);

// The next stream file of an exporter, opened: per record "<base>_<n><ext>"
// written anew; else appended to "<base>_<m><ext>", rolled over to m + 1
// when the bytes to come would take it past the maximum (an update larger
// than the maximum fills a file alone). The counters move
// as the files open. The name is set also when opening failed.
File OpenStream(const QString& base, const char* extension, bool filePerRecord, int64_t* perFile, int64_t* stream,
                int64_t maxSize, int64_t bytesToCome, QString& name);
QString StreamName(const QString& base, int64_t counter, const char* extension);

// One entry of the binary and HDF5 header tables.
struct HeaderEntry {
  char m_Name[24];
  double m_Value;
};
static_assert(sizeof(HeaderEntry) == 32, "a header entry is 32 bytes");
constexpr int kHeaderEntries = 11;
extern const char* const kHeaderNames[kHeaderEntries];
using HeaderTable = HeaderEntry[kHeaderEntries];

// The frame value of that name of the view, else the result's own.
double FrameValue(CView* frame, const char* name, SPropertyDbl& own);

// The table of a result (read under its lock), with the frame of the view
// in place of its own when one is given.
void FillHeader(HeaderTable& table, CShortResult& result, CView* frame);
// The header a table stands for, by position; false when "Type" is not 0
// or the counts are not whole numbers a result can hold.
bool HeaderFromTable(const HeaderTable& table, ResultHeader& header);

// A new short result of the memory, or null.
CShortResult* NewShortResult(CMemory* memory);

} // namespace WaveformFiles
