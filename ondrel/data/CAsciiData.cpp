/*
 * Writes a 16-bit result as text lines of time and value, and turns such text back into codes and
 * a header. SaveData and SaveStream share WriteLines and keep the result's read lock until the
 * file is closed, so counts, scaling and samples belong together. ReadData gathers all values
 * first, because the scale from value to code depends on the lowest and highest of them. Each of
 * the three returns 0 for success and 1 for failure.
 */
#include "CAsciiData.h"

#include "CShortResult.h"
#include "IResultContainer.h"
#include "WaveformFiles.h"
#include "shell/Flags.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

using namespace WaveformFiles;

namespace {

// "%0.5e" of both numbers and a line feed, with "." whatever the locale.
size_t FormatLine(char (&line)[32], double time, double value) {
  // A number takes at most 13 characters, as in -1.23457e-308, so two of them with the comma and
  // the line feed need 28 of the 32 bytes. That is why the results of to_chars are used without an
  // error test.
  char* end = line + sizeof(line);
  char* p = std::to_chars(line, end, time, std::chars_format::scientific, 5).ptr;
  *p++ = ',';
  p = std::to_chars(p, end, value, std::chars_format::scientific, 5).ptr;
  *p++ = '\n';
  return size_t(p - line);
}

// The sample lines of all records; false when a write fell short.
bool WriteLines(FILE* file, CShortResult& r, int64_t samples, int records) {
  const double first = r.m_HorFirstSample.Value(), step = r.m_HorPerSample.Value();
  const double zero = r.m_VerAtZero.Value(), perCode = r.m_VerPerCode.Value();
  const int16_t* codes = r.Samples().data();
  std::string text;
  // One piece is at most 3125 lines of 32 bytes, 100000 bytes, so the text does not have to grow
  // while lines are appended.
  text.reserve(100000);
  char line[32];
  for (int64_t rec = 0; rec < records; ++rec) {
    // Records lie one behind the other, samples codes each. The time starts again at first for
    // every record, which is how ReadData finds where a record ends.
    const int16_t* record = codes + rec * samples;
    for (int64_t i = 0; i < samples;) {
      const int64_t stop = std::min(samples, i + CAsciiData::kLinesPerWrite);
      text.clear();
      for (; i < stop; ++i)
        text.append(line, FormatLine(line, double(i) * step + first, record[i] * perCode + zero));
      if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        return false;
    }
  }
  return true;
}

// strtod's reading in the C locale: blanks skipped, the rest of the text
// ignored; false for no number or one beyond a double.
bool ReadNumber(const char* text, double& value) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  char* end = nullptr;
  errno = 0;
  value = strtod_l(text, &end, c);
  if (end == text)
    return false;
  // An underflow can set ERANGE too but gives a usable number near zero, so only an infinite
  // result is refused here.
  if (errno == ERANGE && std::isinf(value))
    return false;
  // A value that is no number cannot be scaled into codes.
  return std::isfinite(value);
}

// The lines of a file, one at a time, in a buffer that grows as needed.
struct Lines {
  FILE* m_File;
  // getline may move the buffer as it grows, so a pointer into it holds only until the next call
  // of Next. The file belongs to the caller; just the buffer is freed here.
  char* m_Text = nullptr;
  size_t m_Capacity = 0;
  ~Lines() { std::free(m_Text); }
  ssize_t Next() { return getline(&m_Text, &m_Capacity, m_File); }
};

} // namespace

CAsciiData::CAsciiData() : SBag(QStringLiteral("AsciiData")) { SetFlag(BagFlag::kView, true); }
CAsciiData::~CAsciiData() = default;

int CAsciiData::OnPropertyNotify(ISProperty&, int) { return 0; }

int CAsciiData::SaveData(QString path, IResultContainer* container) {
  File file = Open(path, "wb");
  if (!file) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveData ASCII"),
             QStringLiteral("Unable to open ") + path);
    return 1;
  }
  if (!container || !container->Result(0))
    return 1;
  CShortResult* r = ShortResultOf(container);
  auto writeFailed = [&]() {
    file.reset();
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveData ASCII"),
             QStringLiteral("Unable to write in ") + path);
    return 1;
  };
  if (!r)
    return writeFailed();
  CReadLocker hold(&r->Lock());
  const int64_t samples = r->m_NumSamples.Value();
  // Without samples the file is closed with nothing in it, not even the type line, and that counts
  // as success.
  if (samples < 1)
    return Close(file) ? 0 : writeFailed();
  const int records = r->m_NumRecords.Value();
  // WriteLines indexes by samples and records without a bounds test, so the counts have to pass
  // here first.
  if (CodesHeld(*r) < 0)
    return writeFailed();
  if (std::fwrite("Type:Short\n", 1, 11, file.get()) != 11 || !WriteLines(file.get(), *r, samples, records))
    return writeFailed();
  return Close(file) ? 0 : writeFailed();
}

int CAsciiData::SaveStream(QString base, CShortResult* r, bool filePerRecord, int64_t* perFile, int64_t* stream,
                           int64_t maxSize) {
  if (!r)
    return 1;
  CReadLocker hold(&r->Lock());
  const int64_t samples = std::max(0L, r->m_NumSamples.Value());
  const int records = r->m_NumRecords.Value();
  const int64_t codes = CodesHeld(*r);
  if (codes < 0) {
    const int64_t* counter = filePerRecord ? perFile : stream;
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream ASCII"),
             QStringLiteral("Unable to write in ") +
                 (counter ? StreamName(base, *counter, ".csv") : base));
    return 1;
  }
  QString name;
  File file = OpenStream(base, ".csv", filePerRecord, perFile, stream, maxSize, codes * kBytesPerLine, name);
  if (!file) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream ASCII"),
             QStringLiteral("Unable to open ") + name);
    return 1;
  }
  if (!WriteLines(file.get(), *r, samples, records) || !Close(file)) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream ASCII"),
             QStringLiteral("Unable to write in ") + name);
    return 1;
  }
  return 0;
}

int CAsciiData::ReadData(QString path, CMemory* memory) {
  File file = Open(path, "rb");
  if (!file || !memory)
    return 1;
  Lines in{file.get()};
  // The first line is consumed as a heading with or without the word Type; with it, Short must
  // stand there too.
  if (in.Next() < 0)
    return 1;
  const char* raw = in.m_Text;
  const bool typed = std::strstr(raw, "Type") != nullptr;
  if (typed && std::strstr(raw, "Short") == nullptr)
    return 1;
  CShortResult* result = NewShortResult(memory);
  if (!result)
    return 1;

  std::vector<double> values;
  double t0 = 0, t1 = 0, low = 0, high = 0;
  int64_t recordLength = 0;
  for (int64_t n = 0; in.Next() >= 0; ++n) {
    raw = in.m_Text;
    const char* comma = std::strchr(raw, ',');
    double time = 0, value = 0;
    if (!comma || !ReadNumber(comma + 1, value) || !ReadNumber(raw, time))
      return 1;
    if (n == 0) {
      t0 = time;
      low = high = value;
    } else {
      if (n == 1)
        t1 = time;
      // The first return of the starting time gives the record length: times 0, 1, 2, 0, 1, 2
      // match again at n = 3, so 6 lines make 2 records of 3. Lines left over after the last whole
      // record are dropped.
      if (recordLength == 0 && time == t0)
        recordLength = n;
      low = std::min(low, value);
      high = std::max(high, value);
    }
    values.push_back(value);
  }
  const int64_t lines = int64_t(values.size());
  const int64_t samples = recordLength > 0 ? recordLength : lines;
  const int64_t records = recordLength > 0 ? lines / recordLength : 1;
  if (samples > INT_MAX || records > INT_MAX)
    return 1;

  // Values from -1 to 1 have range 2 and mid 0, so the scale is 2.5, one code is 2.5 / 65536, and
  // the value 1 becomes code 26214.
  const double range = high - low, mid = (high + low) / 2;
  // Above 5.0 the range is its own full scale: the codes stay in 16 bits.
  const double scale = range > 5.0   ? range
                       : range > 2.5 ? 5.0
                       : range > 1.0 ? 2.5
                       : range > 0.5 ? 1.0
                       : range > 0.25 ? 0.5
                                      : 0.25;
  const double perCode = scale * 1.52587890625e-05;
  // Finite values can still lie so far apart that their difference or sum overflows.
  if (!std::isfinite(range) || !std::isfinite(mid) || !std::isfinite(t1 - t0))
    return 1;
  ResultHeader h;
  h.m_NumSamples = samples;
  h.m_NumRecords = int32_t(records);
  h.m_VerAtZero = mid;
  h.m_VerPerCode = perCode;
  h.m_HorFirstSample = t0;
  h.m_HorPerSample = t1 - t0;
  h.m_FrameHorStart = t0;
  h.m_FrameHorStop = t0 + (t1 - t0) * double(samples);
  h.m_FrameVerStart = mid - scale / 2;
  h.m_FrameVerStop = mid + scale / 2;

  CWriteLocker fill(&result->Lock());
  result->SetHeader(h);
  std::vector<int16_t>& codes = result->Samples();
  const size_t count = std::min(codes.size(), size_t(samples * records));
  for (size_t i = 0; i < count; ++i) {
    const double code = std::round((values[i] - mid) / perCode);
    // With a range of 8 the highest value lands on 32768, one past the type, and is clamped to
    // 32767; without the clamp the cast would be out of range.
    codes[i] = int16_t(std::clamp(code, -32768.0, 32767.0));
  }
  result->SetChanged(true);
  return 0;
}
