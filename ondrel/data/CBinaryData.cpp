/*
 * Writes a 16-bit result as its bare codes, behind a header table if SaveData is asked for one,
 * and reads both forms back. SaveStream writes no table. ReadData looks at the start of the file
 * to tell the forms apart: a table brings its own scaling, while bare codes get a fixed one.
 * Saving and reading share m_Header, so Header gives the table of the last headed save or the
 * bytes last probed by a read.
 */
#include "CBinaryData.h"

#include "CShortResult.h"
#include "IResultContainer.h"
#include "shell/Flags.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace WaveformFiles;

namespace {

bool WriteCodes(FILE* file, const int16_t* codes, int64_t count) {
  // 120000 codes go out as 50000, 50000 and 20000; a count of 0 writes nothing and succeeds.
  for (int64_t at = 0; at < count; at += CBinaryData::kCodesPerWrite) {
    const size_t n = size_t(std::min(CBinaryData::kCodesPerWrite, count - at));
    if (std::fwrite(codes + at, 2, n, file) != n)
      return false;
  }
  return true;
}

} // namespace

CBinaryData::CBinaryData() : SBag(QStringLiteral("BinaryData")) { SetFlag(BagFlag::kView, true); }
CBinaryData::~CBinaryData() = default;

int CBinaryData::OnPropertyNotify(ISProperty&, int) { return 0; }

int CBinaryData::SaveData(QString path, IResultContainer* container, bool includeHeader, CView* frame) {
  File file = Open(path, "wb");
  if (!file) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveData Binary"),
             QStringLiteral("Unable to open ") + path);
    return 1;
  }
  if (!container || !container->Result(0))
    return 1;
  auto writeFailed = [&]() {
    file.reset();
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveData Binary"),
             QStringLiteral("Unable to write in ") + path);
    return 1;
  };
  CShortResult* r = ShortResultOf(container);
  if (!r)
    return writeFailed();
  CReadLocker hold(&r->Lock());
  // An empty result leaves an empty file without a header and counts as success.
  if (r->Samples().empty())
    return Close(file) ? 0 : writeFailed();
  const int64_t codes = CodesHeld(*r);
  if (codes < 0)
    return writeFailed();
  if (includeHeader) {
    FillHeader(m_Header, *r, frame);
    if (std::fwrite(m_Header, sizeof(m_Header), 1, file.get()) != 1)
      return writeFailed();
  }
  if (!WriteCodes(file.get(), r->Samples().data(), codes))
    return writeFailed();
  return Close(file) ? 0 : writeFailed();
}

int CBinaryData::SaveStream(QString base, CShortResult* r, bool filePerRecord, int64_t* perFile, int64_t* stream,
                            int64_t maxSize) {
  if (!r)
    return 1;
  CReadLocker hold(&r->Lock());
  const int64_t codes = CodesHeld(*r);
  if (codes < 0) {
    const int64_t* counter = filePerRecord ? perFile : stream;
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream Binary"),
             QStringLiteral("Unable to write in ") + (counter ? StreamName(base, *counter, ".bin") : base));
    return 1;
  }
  QString name;
  File file = OpenStream(base, ".bin", filePerRecord, perFile, stream, maxSize, codes * 2, name);
  if (!file) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream Binary"),
             QStringLiteral("Unable to open ") + name);
    return 1;
  }
  if (!WriteCodes(file.get(), r->Samples().data(), codes) || !Close(file)) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream Binary"),
             QStringLiteral("Unable to write in ") + name);
    return 1;
  }
  return 0;
}

int CBinaryData::ReadData(QString path, CMemory* memory) {
  // Cleared first, so that a reason from an earlier file cannot be taken for this one's; several
  // failures below give none.
  m_FailReason.clear();
  File file = Open(path, "rb");
  if (!file || !memory)
    return 1;
  const int64_t size = FileSize(file.get());
  if (size < 0)
    return 1;
  // The table keeps its contents between calls. Without the clearing, a file shorter than the
  // first name could pass as headed through what an earlier file left there.
  std::memset(m_Header, 0, sizeof(m_Header));
  const size_t got = std::fread(m_Header, 1, sizeof(m_Header), file.get());
  const bool headed = std::strncmp(m_Header[0].m_Name, "Type", sizeof(m_Header[0].m_Name)) == 0;
  if (headed) {
    if (got != sizeof(m_Header)) {
      m_FailReason = QStringLiteral("header cut off (%1 of %2 bytes)").arg(got).arg(sizeof(m_Header));
      return 1;
    }
    ResultHeader h;
    if (!HeaderFromTable(m_Header, h)) {
      m_FailReason = QStringLiteral("header values out of range");
      return 1;
    }
    // The header may ask for more than the file holds: refused before a
    // result is made for it.
    const int64_t wanted = h.m_NumSamples * std::max(1, h.m_NumRecords);
    // A record count of 0 stands for one record. With 1000 samples wanted and 1999 bytes behind
    // the table, 999 are held and the file is refused.
    const int64_t held = (size - int64_t(got)) / 2;
    if (wanted > held) {
      m_FailReason = QStringLiteral("header asks for %1 samples, the file holds %2").arg(wanted).arg(held);
      return 1;
    }
    CShortResult* result = NewShortResult(memory);
    if (!result)
      return 1;
    CWriteLocker fill(&result->Lock());
    result->SetHeader(h);
    std::vector<int16_t>& codes = result->Samples();
    const size_t n = std::min(codes.size(), size_t(wanted));
    // The probe has left the file position right behind the table. A short read clears every code,
    // so a partly read record is not kept, and the method still returns 0.
    if (std::fread(codes.data(), 2, n, file.get()) != n)
      std::fill(codes.begin(), codes.end(), int16_t(0));
    result->SetChanged(true);
    return 0;
  }
  // Two bytes make a code, so an odd last byte is dropped.
  const int64_t count = size / 2;
  if (count > INT_MAX)
    return 1;
  CShortResult* result = NewShortResult(memory);
  if (!result)
    return 1;
  ResultHeader h;
  // An empty file still gets one sample, with a step of 1.
  h.m_NumSamples = count > 0 ? count : 1;
  h.m_NumRecords = 0;
  h.m_VerAtZero = 0;
  h.m_VerPerCode = 1.0;
  h.m_HorFirstSample = 0;
  // The codes are spread over a time of 1: 4 codes give a step of 0.25.
  h.m_HorPerSample = count > 0 ? 1.0 / double(count) : 1.0;
  h.m_FrameHorStart = 0;
  h.m_FrameHorStop = 1.0;
  h.m_FrameVerStart = -32768.0;
  h.m_FrameVerStop = 32768.0;
  CWriteLocker fill(&result->Lock());
  result->SetHeader(h);
  std::vector<int16_t>& codes = result->Samples();
  // The probe for a table has already consumed codes from the start of the file.
  std::rewind(file.get());
  const size_t n = std::min(codes.size(), size_t(count));
  if (std::fread(codes.data(), 2, n, file.get()) != n)
    std::fill(codes.begin(), codes.end(), int16_t(0));
  result->SetChanged(true);
  return 0;
}
