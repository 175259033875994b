/*
 * Measures the codes of a record (their span, mean and standard deviation) and the DC level of an
 * FFT node, and writes each as the value text of a measure node. CCodes and CRange share
 * CMeasure::FormatCodeSpan, which looks up the source itself and fills in a text preset to "No
 * Data"; CMean and CSDEV share CCodeStatistic::Compute. Samples are read under the result's read
 * lock, which is released before the value is written. The DC level comes from the FFT object
 * instead.
 */
#include "CTimeCalcs.h"

#include "CFFT.h"
#include "CMath.h"
#include "Dsp.h"

#include "../data/CDblResult.h"
#include "../data/CShortResult.h"
#include "../data/IResultContainer.h"
#include "../shell/ReadWriteLock.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString kNoData = QStringLiteral("No Data");

CResult* FirstResult(ISBag* bag) {
  // A null bag passes through the cast as null, so callers need not check the lookup first.
  auto* container = dynamic_cast<IResultContainer*>(bag);
  return container != nullptr && container->NumResult() >= 1 ? container->Result(0) : nullptr;
}

// Toward zero; what a 32-bit integer cannot hold, a NaN included, is INT_MIN.
int ToInt32(double v) {
  // The limits lie one beyond the integer range because the cast drops the fraction: 2147483647.9
  // still gives 2147483647, while 2147483648.0 gives INT_MIN.
  if (!(v > -2147483649.0 && v < 2147483648.0))
    return INT_MIN;
  return static_cast<int>(v);
}

// Bounds and sums of codes in shapes the compiler turns into vector
// instructions; the outcomes are those of the plain loops.
constexpr size_t kLanes = 32;

}  // namespace

// Needs n of at least 1, as x[0] is read unconditionally; FormatCodeSpan returns before the call
// when there are no codes.
void MeasureCodeBounds(const int16_t* x, size_t n, int& low, int& high) {
  int16_t lo = x[0];
  int16_t hi = x[0];
  for (size_t i = 1; i < n; ++i) {
    lo = x[i] < lo ? x[i] : lo;
    hi = x[i] > hi ? x[i] : hi;
  }
  low = lo;
  high = hi;
}

namespace {

// Exact: 32-bit lanes take at most 32768 codes each between flushes.
int64_t CodeSum(const int16_t* x, size_t n) {
  int64_t total = 0;
  // A block is 32 * 32768 codes, so a lane reaches at most 32768 * 32768 = 2^30 in magnitude and
  // cannot overflow. With n = 100, the lanes take codes 0 to 95 and the last four go straight into
  // total.
  for (size_t start = 0; start < n; start += kLanes * 32768) {
    const size_t end = std::min(n, start + kLanes * 32768);
    int32_t lane[kLanes] = {};
    size_t i = start;
    for (; i + kLanes <= end; i += kLanes)
      for (size_t j = 0; j < kLanes; ++j)
        lane[j] += x[i + j];
    for (; i < end; ++i)
      total += x[i];
    for (int32_t v : lane)
      total += v;
  }
  return total;
}

}  // namespace

// Leaves text as the caller set it when there is nothing to report, which is how "No Data" comes
// to be shown. Mode 0 reports the span with its length, any other mode the range.
void CMeasure::FormatCodeSpan(int mode, QString& text) {
  ISBag* root = Root();
  CResult* result = FirstResult(root != nullptr ? root->GetObject(m_Source.ValueStr(false)) : nullptr);
  if (result == nullptr)
    return;
  double low = 0.0;
  double high = 0.0;
  int64_t n = 0;
  {
    CReadLocker hold(&result->Lock());
    ISProperty* count = result->Property(QStringLiteral("Num samples"));
    n = count != nullptr ? count->ValueInt64() : 0;
    if (n <= 0)
      return;
    // The samples held bound n: a failed allocation empties them while the
    // header keeps its new size.
    if (auto* codes = dynamic_cast<CShortResult*>(result)) {
      const std::vector<int16_t>& v = codes->Samples();
      n = std::min<int64_t>(n, static_cast<int64_t>(v.size()));
      if (n == 0)
        return;
      int lo = 0;
      int hi = 0;
      MeasureCodeBounds(v.data(), size_t(n), lo, hi);
      low = lo;
      high = hi;
    } else if (auto* doubles = dynamic_cast<CDblResult*>(result)) {
      const std::vector<double>& v = doubles->Values();
      n = std::min<int64_t>(n, static_cast<int64_t>(v.size()));
      if (n == 0)
        return;
      DspMinMax(&low, &high, v.data(), uint64_t(n));
    } else {
      return;
    }
  }
  // Outside mode 0, equal bounds leave the text alone: codes from -120 to 118 are reported, a flat
  // record at 5 is not. A high bound too large for an int becomes INT_MIN here and is likewise not
  // reported.
  const int lo = ToInt32(low);
  const int hi = ToInt32(high);
  if (mode == 0)
    text = MeasureFormat("Codes are between(%d -> %d) Length = %lld", lo, hi, static_cast<long long>(n));
  else if (lo != hi && lo != INT_MAX && hi != INT_MIN)
    text = MeasureFormat("Range (history): (%d -> %d)", lo, hi);
}

void CCodes::Calculate() {
  CMeasure* node = nullptr;
  CMeasureResult* result = nullptr;
  ISBag* source = nullptr;
  if (!Begin(node, result, source))
    return;
  QString text = kNoData;
  node->FormatCodeSpan(0, text);
  node->SetValue(text);
}

void CRange::Calculate() {
  CMeasure* node = nullptr;
  CMeasureResult* result = nullptr;
  if (!Resolve(node, result))
    return;
  if (node->m_Source.ValueStr(false).isEmpty()) {
    node->SetStatus(QStringLiteral("No source available."));
    return;
  }
  // Just a check that the source exists; FormatCodeSpan finds it again by its path.
  if (FindSource(*node) == nullptr)
    return;
  QString text = kNoData;
  node->FormatCodeSpan(1, text);
  node->SetValue(text);
}

void CCodeStatistic::Compute(bool spread) {
  CMeasure* node = nullptr;
  CMeasureResult* result = nullptr;
  ISBag* source = nullptr;
  if (!Begin(node, result, source))
    return;
  auto* codes = dynamic_cast<CShortResult*>(FirstResult(source));
  if (codes == nullptr) {
    node->SetValue(QStringLiteral("Incompatible source"));
    return;
  }
  double zero = 0.0;
  double perCode = 0.0;
  double mean = 0.0;
  double sdev = 0.0;
  // Under the read lock; false when the record holds no codes.
  const bool any = [&] {
    // The scale is read under the same lock as the codes, so that both belong to the same state of
    // the result. All codes held are taken, without regard to the header's count.
    CReadLocker hold(&codes->Lock());
    const std::vector<int16_t>& v = codes->Samples();
    const size_t n = v.size();
    if (n == 0)
      return false;
    zero = codes->m_VerAtZero.Value();
    perCode = codes->m_VerPerCode.Value();
    // Whole codes sum exactly in integers, as they would in doubles.
    mean = double(CodeSum(v.data(), n)) / double(n);
    if (spread) {
      double q = 0.0;
      for (int16_t x : v)
        q += (x - mean) * (x - mean);
      // Divides by n - 1, the sample form; a single code makes that 0, which is left to
      // MeasureRatio.
      sdev = std::sqrt(MeasureRatio(q, double(n - 1)));
    }
    return true;
  }();
  if (!any) {
    node->SetValue(kNoData);
    return;
  }
  // The offset shifts all codes alike, so it enters the mean but not the deviation. With 0.0005 V
  // a code and 0.01 V at zero, a mean of 20 codes is 20 mV and a deviation of 4 codes is 2 mV.
  const double level = spread ? perCode * sdev * 1000.0 : (perCode * mean + zero) * 1000.0;
  const QString text = QStringLiteral("%1 = %2 mV ( %3 Code )")
                           .arg(spread ? QStringLiteral("SDEV") : QStringLiteral("Mean"), MeasureNumber(level),
                                MeasureNumber(spread ? sdev : mean));
  node->SetValue(text);
}

void CDCPower::Calculate() {
  CMeasure* node = nullptr;
  CMeasureResult* result = nullptr;
  ISBag* source = nullptr;
  if (!Begin(node, result, source))
    return;
  const QString path = node->m_Source.ValueStr(false);
  ISBag* root = RootBag();
  // The null check on root comes before the operator is read through it. On a mismatch only the
  // status is set, and no value is written.
  if (!path.contains(QLatin1String("Math")) || root == nullptr ||
      root->GetString(path + QStringLiteral(".Operator")) != QLatin1String("FFT")) {
    node->SetStatus(QStringLiteral("FFT must be selected as source."));
    return;
  }
  if (node->CheckFftSource() == 0)
    return;
  auto* math = dynamic_cast<CMath*>(source);
  CFFT* fft = math != nullptr ? math->GetFft() : nullptr;
  QString text = kNoData;
  // A missing FFT gives an empty vector, as if no level were there, and "No Data" stands.
  const std::vector<double> dc = fft != nullptr ? fft->GetLevels(1) : std::vector<double>();
  if (!dc.empty()) {
    // The level is in the spectrum's own unit, dBFS or dBV/RtHz.
    QString unit = fft->GetResult() != nullptr ? fft->GetResult()->m_VerticalUnit.Value() : QString();
    if (unit.isEmpty())
      unit = QStringLiteral("dBFS");
    text = QStringLiteral("DC Power is %1 %2.").arg(MeasureNumber(dc[0]), unit);
  }
  node->SetValue(text);
}
