/*
 * Writes a 16-bit result as prefix, descriptor and codes, and reads such a file back. SaveData and
 * SaveStream check the result, open the file and hand over to Write, which rounds the scaling and
 * builds the descriptor; both hold the result's read lock until the codes are out. ReadData checks
 * the file's size against the descriptor before it fills a new result under the write lock. One
 * field table, included twice, gives both directions the same offsets.
 */
#include "CTrcData.h"

#include "CShortResult.h"
#include "IResultContainer.h"
#include "WaveformFiles.h"
#include "shell/Flags.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

using namespace WaveformFiles;

namespace {

struct TrcValues {
  int64_t count;
  int64_t frameSamples;
  float gain;
  float offset;
  float interval;
  double horOffset;
  double frameStart;
  float intervalThousandth;
};

// Only the offset of each table entry is used here, so ReadData finds a field where
// BuildDescriptor put it.
enum TrcOffset : int {
#define TRC_TEXT(offset, size, name, text) k##name = offset,
#define TRC_FIELD(offset, type, name, value) k##name = offset,
#include "TrcDescriptor.def"
};

// A float of the value; beyond the float range an infinity.
float ToFloat(double x) {
  // Converting a finite double beyond the float range is undefined, so the infinity is made by
  // hand; NaN and infinities pass through the plain cast.
  if (std::isfinite(x) && std::fabs(x) > double(FLT_MAX))
    return std::copysign(INFINITY, float(x > 0 ? 1 : -1));
  return float(x);
}

template <class T>
void Put(char* d, int offset, T value) {
  // Copied bytewise because a descriptor offset need not be aligned for T.
  std::memcpy(d + offset, &value, sizeof(T));
}

template <class T>
T Take(const char* d, int offset) {
  T value;
  std::memcpy(&value, d + offset, sizeof(T));
  return value;
}

void BuildDescriptor(char (&d)[CTrcData::kDescriptorBytes], const TrcValues& v) {
  // Zeroed first: a text shorter than its slot is copied without its terminator and relies on the
  // zeros behind it.
  std::memset(d, 0, sizeof d);
#define TRC_TEXT(offset, size, name, text) \
  static_assert(sizeof(text) <= size, #name);  \
  std::memcpy(d + offset, text, sizeof(text) - 1);
#define TRC_FIELD(offset, type, name, value)                                                \
  static_assert(offset + sizeof(type) <= CTrcData::kDescriptorBytes, #name);                \
  Put<type>(d, offset, static_cast<type>(value));
#include "TrcDescriptor.def"
}

} // namespace

CTrcData::CTrcData() : SBag(QStringLiteral("TRCData")) { SetFlag(BagFlag::kView, true); }
CTrcData::~CTrcData() = default;

int CTrcData::OnPropertyNotify(ISProperty&, int) { return 0; }

double CTrcData::Rounded(double x) {
  if (x == 0 || !std::isfinite(x))
    return x;
  // The exponent is truncated towards zero, which gives values below 1 one digit less. 1234.5678
  // has d = 3 and p = 1000, so 1234567.8 + 0.5 is floored to 1234568 and gives 1234.568;
  // 0.012345678 has d = -1 and p = 1e7 and gives 0.0123457.
  const double d = std::trunc(std::log10(std::fabs(x)));
  const double p = std::pow(10.0, 6 - d);
  const double y = x * p + 0.5;
  if (!std::isfinite(p) || !std::isfinite(y))
    return x;
  // From 2^52 up a double has no fraction left, so floor is skipped.
  return (std::fabs(y) < 4503599627370496.0 ? std::floor(y) : y) / p;
}

QByteArray CTrcData::LengthPrefix(int64_t length) {
  char text[16];
  if (length < 0)
    return QByteArray("#0");
  // The form follows the size: 1000 codes make 430 + 2000 = 2430 bytes and the prefix #9000002430,
  // 11 characters; the ten-digit form has 12, which ReadData relies on.
  if (length <= 999999999)
    std::snprintf(text, sizeof text, "#9%9.9lld", static_cast<long long>(length));
  else if (length <= 9999999999LL)
    std::snprintf(text, sizeof text, "#A%10.10lld", static_cast<long long>(length));
  else
    return QByteArray();
  return QByteArray(text);
}

// Prefix, descriptor and codes; 1 when the length is beyond the prefix or a
// write fell short.
int CTrcData::Write(FILE* file, CShortResult& r, CView* frame) {
  const int64_t count = CodesHeld(r);
  const QByteArray prefix = LengthPrefix(kDescriptorBytes + 2 * count);
  if (count < 0 || prefix.isEmpty())
    return 1;
  const double start = FrameValue(frame, "Frame hor start", r.m_FrameHorStart);
  const double stop = FrameValue(frame, "Frame hor stop", r.m_FrameHorStop);
  const double step = r.m_HorPerSample.Value();
  int64_t frameSamples = 0;
  // A zero step would divide by zero, and a frame that doesn't fit an int is stored as 0 samples.
  // A frame from 0 to 1e-6 s at 1e-9 s per sample gives 1000.
  if (step == 0 || !ToInteger(std::floor((stop - start) / step + 0.5), INT_MIN, INT_MAX, frameSamples))
    frameSamples = 0;
  // The vertical offset is stored with its sign turned; ReadData turns it back.
  const TrcValues v{count,
                    frameSamples,
                    ToFloat(Rounded(r.m_VerPerCode.Value())),
                    ToFloat(-Rounded(r.m_VerAtZero.Value())),
                    ToFloat(Rounded(step)),
                    r.m_HorFirstSample.Value(),
                    start,
                    ToFloat(Rounded(step / 1000))};
  char descriptor[kDescriptorBytes];
  BuildDescriptor(descriptor, v);
  if (std::fwrite(prefix.constData(), 1, size_t(prefix.size()), file) != size_t(prefix.size()) ||
      std::fwrite(descriptor, 1, sizeof descriptor, file) != sizeof descriptor ||
      std::fwrite(r.Samples().data(), 2, size_t(count), file) != size_t(count))
    return 1;
  return 0;
}

int CTrcData::SaveData(QString path, IResultContainer* container, CView* frame) {
  File file = Open(path, "wb");
  if (!file) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveData TRC"),
             QStringLiteral("Unable to open ") + path);
    return 1;
  }
  if (!container || !container->Result(0))
    return 1;
  CShortResult* r = ShortResultOf(container);
  if (r) {
    CReadLocker hold(&r->Lock());
    // An empty result leaves an empty file and still counts as saved.
    if (r->Samples().empty())
      return Close(file) ? 0 : 1;
    // The result of Close counts too, as buffered bytes may fail only when the file is closed.
    if (Write(file.get(), *r, frame) == 0 && Close(file))
      return 0;
  }
  file.reset();
  LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveData TRC"),
           QStringLiteral("Unable to write in ") + path);
  return 1;
}

int CTrcData::SaveStream(QString base, CShortResult* r, bool filePerRecord, int64_t* perFile, int64_t*, int64_t) {
  if (!r)
    return 1;
  CReadLocker hold(&r->Lock());
  if (!filePerRecord || !perFile) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream TRC"), QStringLiteral("Unable to open "));
    return 1;
  }
  QString name = StreamName(base, *perFile, ".trc");
  // Checked before the open, so that a result whose codes can't be counted creates no file.
  if (CodesHeld(*r) < 0) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream TRC"),
             QStringLiteral("Unable to write in ") + name);
    return 1;
  }
  File file = OpenStream(base, ".trc", true, perFile, nullptr, 0, 0, name);
  if (!file) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream TRC"),
             QStringLiteral("Unable to open ") + name);
    return 1;
  }
  if (r->Samples().empty())
    return Close(file) ? 0 : 1;
  if (Write(file.get(), *r, nullptr) != 0 || !Close(file)) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream TRC"),
             QStringLiteral("Unable to write in ") + name);
    return 1;
  }
  return 0;
}

int CTrcData::ReadData(QString path, CMemory* memory) {
  m_FailReason.clear();
  File file = Open(path, "rb");
  if (!file || !memory)
    return 1;
  const int64_t size = FileSize(file.get());
  char head[2] = {};
  const size_t got = std::fread(head, 1, 2, file.get());
  // The prefix's own form tells its length.
  const int prefix = got == 2 && head[0] == '#' && head[1] == 'A' ? 12 : 11;
  char d[kDescriptorBytes] = {};
  if (size < prefix + kDescriptorBytes || std::fseek(file.get(), prefix, SEEK_SET) != 0 ||
      std::fread(d, 1, sizeof d, file.get()) != sizeof d) {
    m_FailReason = QStringLiteral("header cut off (%1 of %2 bytes)").arg(std::max<int64_t>(size, 0)).arg(prefix + kDescriptorBytes);
    return 1;
  }
  // More codes than counted are the further records a multi-record result
  // wrote; fewer, or a count no buffer can hold, is a broken file.
  const int64_t present = (size - prefix - kDescriptorBytes) / 2;
  const int64_t count = Take<int64_t>(d, kSampleCount);
  if (count < 0 || count > present || count > INT_MAX) {
    m_FailReason = QStringLiteral("sample count %1 does not match the %2 samples the file holds").arg(count).arg(present);
    return 1;
  }
  // Filled only once the count is accepted; a rejected file leaves the summary of the read before
  // it.
  m_Summary.m_SampleCount = count;
  m_Summary.m_HorOffset = Take<double>(d, kHorizontalOffset);
  m_Summary.m_HorInterval = Take<float>(d, kHorizontalInterval);
  m_Summary.m_VerOffset = Take<float>(d, kVerticalOffset);
  m_Summary.m_VerGain = Take<float>(d, kVerticalGain);
  m_Summary.m_FrameStart = Take<double>(d, kFrameStart);
  m_Summary.m_FrameStop =
      m_Summary.m_FrameStart + double(Take<int64_t>(d, kFrameSamples)) * m_Summary.m_HorInterval;

  CShortResult* result = NewShortResult(memory);
  if (!result)
    return 1;
  ResultHeader h;
  h.m_NumSamples = count;
  h.m_NumRecords = 0;
  h.m_VerAtZero = -m_Summary.m_VerOffset;
  h.m_VerPerCode = m_Summary.m_VerGain;
  h.m_HorFirstSample = m_Summary.m_HorOffset;
  h.m_HorPerSample = m_Summary.m_HorInterval;
  h.m_FrameHorStart = m_Summary.m_FrameStart;
  h.m_FrameHorStop = m_Summary.m_FrameStop;
  h.m_FrameVerStart = -2.5;
  h.m_FrameVerStop = 2.5;
  // Held from the header on, because SetHeader resizes the buffer that a reader may be using.
  CWriteLocker fill(&result->Lock());
  result->SetHeader(h);
  std::vector<int16_t>& codes = result->Samples();
  // The resize may have failed, so the read is bounded by the buffer and not by the count alone.
  const size_t n = std::min(codes.size(), size_t(count));
  if (std::fseek(file.get(), prefix + kDescriptorBytes, SEEK_SET) != 0 ||
      std::fread(codes.data(), 2, n, file.get()) != n)
    std::fill(codes.begin(), codes.end(), int16_t(0));
  result->SetChanged(true);
  return 0;
}
