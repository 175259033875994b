/*
 * Gives waveform readers and writers their common groundwork on top of C file handles. A writer
 * takes its result through ShortResultOf, checks the buffer with CodesHeld, gets a file from Open
 * or OpenStream, and ends with Close to learn whether the data went out. FillHeader and
 * HeaderFromTable are each other's inverse and share one fixed order of entries with kHeaderNames.
 * Failures come back as null, false or -1, and the counters of the stream files belong to the
 * caller.
 */
#include "WaveformFiles.h"

#include "CMemory.h"
#include "CShortResult.h"
#include "graphs/CView.h"

#include <QFile>

#include <climits>
#include <cmath>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the files are little-endian, written from memory");

namespace WaveformFiles {

// The order is part of the format: FillHeader's values and the indices in HeaderFromTable follow
// it, so a change here must be made in all three places.
const char* const kHeaderNames[kHeaderEntries] = {"Type",           "NumSamples",    "NumRecords",   "VerAtZero",
                                                  "VerPerCode",     "HorFirstSample", "HorPerSample", "FrameHorStart",
                                                  "FrameHorStop",   "FrameVerStart", "FrameVerStop"};

File Open(const QString& path, const char* mode) {
  if (path.isEmpty())
    return File();
  return File(std::fopen(QFile::encodeName(path).constData(), mode));
}

bool Close(File& file) {
  if (!file)
    return false;
  // The error flag must be read before fclose ends the stream. fclose writes out what is still
  // buffered, so a full disk may show only there; release keeps the deleter from closing the file
  // again.
  const bool failed = std::ferror(file.get()) != 0;
  const bool closed = std::fclose(file.release()) == 0;
  return closed && !failed;
}

// Restores the position it found. A failing ftell or seek to the end gives -1.
int64_t FileSize(FILE* file) {
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0)
    return -1;
  const long size = std::ftell(file);
  std::fseek(file, at, SEEK_SET);
  return size;
}

bool ToInteger(double value, int64_t low, int64_t high, int64_t& out) {
  if (!std::isfinite(value))
    return false;
  const double t = std::trunc(value);
  // Compared as doubles: low and high of 64 bits round to the nearest.
  if (t < double(low) || t > double(high) || t >= 9223372036854775808.0)
    return false;
  out = int64_t(t);
  // Repeats the check exactly. With high 9007199254740995, whose double is 9007199254740996, the
  // value 9007199254740996 passes above and is refused here.
  return out >= low && out <= high;
}

CShortResult* ShortResultOf(IResultContainer* container) {
  return container ? dynamic_cast<CShortResult*>(container->Result(0)) : nullptr;
}

int64_t CodesHeld(CShortResult& result) {
  // Negative counts are taken as 0. With 1000 samples and 4 records, a buffer of 4096 codes gives
  // 4000 and one of 3000 gives -1; 0 means an empty result, not an error.
  const int64_t n = std::max(0L, result.m_NumSamples.Value()) * int64_t(std::max(0, result.m_NumRecords.Value()));
  return n <= int64_t(result.Samples().size()) ? n : -1;
}

QString StreamName(const QString& base, int64_t counter, const char* extension) {
  return base + QLatin1Char('_') + QString::number(counter) + QLatin1String(extension);
}

File OpenStream(const QString& base, const char* extension, bool filePerRecord, int64_t* perFile, int64_t* stream,
                int64_t maxSize, int64_t bytesToCome, QString& name) {
  if (filePerRecord) {
    if (!perFile)
      return File();
    name = StreamName(base, *perFile, extension);
    File file = Open(name, "wb");
    // The number is used up only by a file that opened, so a failed attempt is repeated under the
    // same name.
    if (file)
      ++*perFile;
    return file;
  }
  if (!stream)
    return File();
  name = StreamName(base, *stream, extension);
  File file = Open(name, "ab");
  if (!file)
    return file;
  // An update larger than the maximum goes whole into a file of its own:
  // only a file that already holds data is rolled over, so no number is
  // skipped and no empty file is left behind.
  const int64_t size = FileSize(file.get());
  // With a maximum of 1000 and 900 bytes present, 100 more still fit but 200 open the next file.
  // Subtracting keeps the sum from overflowing, and a size that could not be read also moves on.
  if (size < 0 || (size > 0 && bytesToCome > maxSize - size)) {
    file.reset();
    ++*stream;
    name = StreamName(base, *stream, extension);
    file = Open(name, "ab");
  }
  return file;
}

double FrameValue(CView* frame, const char* name, SPropertyDbl& own) {
  // Through the view's bag: the writers need nothing of the graph windows'
  // classes but their property names.
  ISBag* bag = frame;
  return bag ? bag->GetDbl(QLatin1String(name)) : own.Value();
}

void FillHeader(HeaderTable& table, CShortResult& r, CView* frame) {
  // Clears the bytes behind each name as well, so no stray memory reaches a file and the copy
  // below, one byte short of the field, stays terminated.
  std::memset(table, 0, sizeof(HeaderTable));
  const double values[kHeaderEntries] = {
      0.0,
      double(r.m_NumSamples.Value()),
      double(r.m_NumRecords.Value()),
      r.m_VerAtZero.Value(),
      r.m_VerPerCode.Value(),
      r.m_HorFirstSample.Value(),
      r.m_HorPerSample.Value(),
      FrameValue(frame, "Frame hor start", r.m_FrameHorStart),
      FrameValue(frame, "Frame hor stop", r.m_FrameHorStop),
      FrameValue(frame, "Frame ver start", r.m_FrameVerStart),
      FrameValue(frame, "Frame ver stop", r.m_FrameVerStop),
  };
  for (int k = 0; k < kHeaderEntries; ++k) {
    std::strncpy(table[k].m_Name, kHeaderNames[k], sizeof(table[k].m_Name) - 1);
    table[k].m_Value = values[k];
  }
}

// The header is assigned only after every check has passed, so on false the caller's copy is
// unchanged.
bool HeaderFromTable(const HeaderTable& table, ResultHeader& h) {
  int64_t type = -1, samples = 0, records = 0;
  if (!ToInteger(table[0].m_Value, INT64_MIN, INT64_MAX, type) || type != 0)
    return false;
  // The upper limit keeps the later narrowing of the record count to 32 bits free of loss.
  if (!ToInteger(table[1].m_Value, 0, INT_MAX, samples) || !ToInteger(table[2].m_Value, 0, INT_MAX, records))
    return false;
  // A value that is no number would be dropped for its default by the
  // result: the file would load on values it does not hold.
  for (size_t k = 3; k < kHeaderEntries; ++k)
    if (!std::isfinite(table[k].m_Value))
      return false;
  // Resets what the table does not carry, such as the two unit texts, to empty.
  h = ResultHeader();
  h.m_NumSamples = samples;
  h.m_NumRecords = int32_t(records);
  h.m_VerAtZero = table[3].m_Value;
  h.m_VerPerCode = table[4].m_Value;
  h.m_HorFirstSample = table[5].m_Value;
  h.m_HorPerSample = table[6].m_Value;
  h.m_FrameHorStart = table[7].m_Value;
  h.m_FrameHorStop = table[8].m_Value;
  h.m_FrameVerStart = table[9].m_Value;
  h.m_FrameVerStop = table[10].m_Value;
  return true;
}

// The cast gives null when the memory hands back another kind of result, so callers need only one
// test.
CShortResult* NewShortResult(CMemory* memory) {
  return memory ? dynamic_cast<CShortResult*>(memory->NewResult(0)) : nullptr;
}

} // namespace WaveformFiles
