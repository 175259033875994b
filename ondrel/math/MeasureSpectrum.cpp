// The spectrum analysis of a measurement node: the check of its FFT source
// and the figures of merit found in that source's spectrum.
#include "CMeasure.h"

#include "CFFT.h"
#include "CMath.h"
#include "CMeasureCalc.h"

#include "../data/CDblResult.h"
#include "../data/CShortResult.h"
#include "../data/IResultContainer.h"
#include "../shell/ReadWriteLock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr double kBlank = -200.0;
constexpr int64_t kLeastHalfWidth = 15;
const QString kFftMust = QStringLiteral("FFT must be selected as source.");

// Half-width in bins of a region of width percent of N/2.
int64_t HalfWidth(uint64_t n, double percent) {
  const long double w = 0.5L * static_cast<long double>(n) * (static_cast<long double>(percent) / 100.0L);
  const int64_t bins = w > 0.0L && w < 2147483648.0L ? static_cast<int64_t>(w) : 0;
  return std::max(bins, kLeastHalfWidth);
}

// Toward zero; -1 (no bin) for what no bin index can be.
int64_t ToBin(double x) {
  return x >= 0.0 && x < 9.0e15 ? static_cast<int64_t>(x) : -1;
}

// The first index of the largest value: a later bin wins only when it is
// strictly greater. The largest is found in lanes the compiler vectorises,
// then its first place; x[0] is no NaN (it is always blanked).
void FirstMax(const double* x, int64_t n, int64_t& k, double& p) {
  constexpr int64_t kLanes = 8;
  double lane[kLanes];
  std::fill(lane, lane + kLanes, x[0]);
  int64_t i = 0;
  for (; i + kLanes <= n; i += kLanes)
    for (int64_t j = 0; j < kLanes; ++j)
      lane[j] = x[i + j] > lane[j] ? x[i + j] : lane[j];
  double m = x[0];
  for (double v : lane)
    m = v > m ? v : m;
  for (; i < n; ++i)
    m = x[i] > m ? x[i] : m;
  int64_t at = 0;
  while (at < n && !(x[at] == m))
    ++at;
  k = at < n ? at : 0;
  p = x[k];
}

// The sum of squares in lanes.
double SumOfSquares(const double* x, int64_t n) {
  constexpr int64_t kLanes = 8;
  double lane[kLanes] = {};
  int64_t i = 0;
  for (; i + kLanes <= n; i += kLanes)
    for (int64_t j = 0; j < kLanes; ++j)
      lane[j] += x[i + j] * x[i + j];
  double s = 0.0;
  for (; i < n; ++i)
    s += x[i] * x[i];
  for (double v : lane)
    s += v;
  return s;
}

QString Triple(double a, const QString& b, double c) {
  return QStringLiteral("%1:%2:%3").arg(MeasureNumber(a), b, MeasureNumber(c));
}

}  // namespace

int CMeasure::CheckFftSource() {
  if (m_Result == nullptr)
    return 0;
  const QString source = m_Source.ValueStr(false);
  if (source.isEmpty()) {
    SetStatus(QStringLiteral("No source available."));
    return 0;
  }
  ISBag* root = Root();
  if (!source.contains(QLatin1String("Math")) || root == nullptr ||
      root->GetString(source + QStringLiteral(".Operator")) != QLatin1String("FFT")) {
    SetStatus(kFftMust);
    return 0;
  }
  auto* container = dynamic_cast<IResultContainer*>(root->GetObject(source));
  auto* spectrum =
      container != nullptr && container->NumResult() >= 1 ? dynamic_cast<CDblResult*>(container->Result(0)) : nullptr;
  if (spectrum != nullptr && spectrum->Values().empty()) {
    SetStatus(QStringLiteral("FFT result has not calculated."));
    return 0;
  }
  return 1;
}

double CMeasure::FoldFrequency(double f, double fs) {
  if (!std::isfinite(f) || !std::isfinite(fs) || !(fs > 0.0))
    return f;
  double x = f;
  // Whole periods off first, so that the reflections below stay few.
  if (std::fabs(x) > 64.0 * fs)
    x = std::fmod(x, fs);
  for (int i = 0; i < 1000 && (x < 0.0 || x > fs / 2.0); ++i)
    x = x < 0.0 ? -x : fs - x;
  return x;
}

void CMeasure::AnalyseSpectrum(int kind, QString& text, ISBag* calc) {
  m_BlankedNote.clear();
  ISBag* root = Root();
  auto* math = dynamic_cast<CMath*>(root != nullptr ? root->GetObject(m_Source.ValueStr(false)) : nullptr);
  CFFT* fft = math != nullptr ? math->GetFft() : nullptr;
  if (fft == nullptr || calc == nullptr)
    return;
  ISBag* manager = Parent();
  const QString tone = manager != nullptr ? manager->GetString(QStringLiteral("Standard tone")) : QString();
  const bool single = tone == QLatin1String("Single");
  const bool two = tone == QLatin1String("Two");
  const uint64_t n = fft->GetSize();
  const int64_t h = static_cast<int64_t>(n / 2);
  const double fs = fft->GetSampleRate();
  const QString unit = fft->m_Unit.ValueStr(false);
  const int64_t w1 = HalfWidth(n, calc->GetDbl(QStringLiteral("SFDR width")));
  CDblResult* spectrum = fft->GetResult();
  // The size describes the spectrum published last; a result that holds
  // fewer levels has no spectrum to analyse.
  const std::vector<double> levels = fft->GetLevels(n);
  if (spectrum == nullptr || n < 4 || levels.size() < n) {
    text = QStringLiteral("No Data");
    return;
  }
  const bool zone2 = fft->m_NyquistZone.ValueStr(false) == QLatin1String("Nyquist Zone2");
  const double nd = static_cast<double>(n);
  try {
    // Only the bins below fs/2 take part: those are copied.
    std::vector<double> a(levels.begin(), levels.begin() + h);
    for (int64_t i = 0; i < std::min(w1, h); ++i)
      a[size_t(i)] = kBlank;
    for (int64_t i = std::max<int64_t>(h - w1, 0); i < h; ++i)
      a[size_t(i)] = kBlank;
    auto firstMax = [&](int64_t& k, double& p) { FirstMax(a.data(), h, k, p); };
    int64_t k0 = 0;
    double p0 = 0.0;
    firstMax(k0, p0);
    double f0 = (double(k0) / nd) * fs;
    // The rule stands; the text says when it hid the strongest bin (a tone
    // too close to DC or fs/2 is then reported by its leakage).
    int64_t strongest = -1;
    double level = p0;
    for (int64_t i = 0; i < h; ++i)
      if ((i < w1 || i >= h - w1) && levels[i] > level) {
        strongest = i;
        level = levels[i];
      }
    if (strongest >= 0)
      m_BlankedNote = QStringLiteral(" (strongest bin %1, at %2 MHz, lies in the blanked bins)")
                          .arg(strongest)
                          .arg(MeasureNumber((double(strongest) / nd) * fs));
    if (kind == FundTone || kind == FundTone1) {
      text = Triple(p0, unit, zone2 ? fs - f0 : f0);
      return;
    }
    if (kind == PowerMax) {
      text = QStringLiteral("Power max: %1 %2 at frequency %3 MHz").arg(MeasureNumber(p0), unit, MeasureNumber(f0));
      return;
    }
    const int64_t w2 = HalfWidth(n, calc->GetDbl(QStringLiteral("SNDR width")));
    std::vector<double> l(fft->GetMagnitudes(), fft->GetMagnitudes() + h);
    // The DC and Nyquist bins leave the noise sum.
    for (int64_t i = 0; i < std::min({w1, w2, h}); ++i)
      l[size_t(i)] = 0.0;
    for (int64_t i = std::max({h - w1, h - w2 + 1, int64_t(0)}); i < h; ++i)
      l[size_t(i)] = 0.0;
    // Blanks the region of bin k in the levels and hands each counted bin on.
    auto region = [&](int64_t k, auto&& counted) {
      if (k < w1)
        return;
      for (int64_t i = k - w1; i < std::min(k + w1, h - 1); ++i) {
        a[size_t(i)] = kBlank;
        if (std::llabs(i - k) < w2)
          counted(l[size_t(i)]);
      }
    };
    auto removal = [&](int64_t k, auto&& removed) {
      if (k < w2)
        return;
      for (int64_t i = k - w2; i < std::min(k + w2, h - 1); ++i)
        removed(l[size_t(i)]);
    };
    double s = 0.0;
    region(k0, [&s](double& v) {
      s += v * v;
      v = 0.0;
    });
    // What SNR, THD and SFDR come back to once the noise sum is known.
    const bool restores = kind == Snr || kind == Thd || kind == Sfdr;
    std::vector<double> savedL;
    if (single && restores)
      savedL = l;
    int64_t k1 = 0;
    double p1 = 0.0;
    firstMax(k1, p1);
    double f1 = (double(k1) / nd) * fs;
    auto levelAt = [spectrum](double f, double& y) {
      const std::vector<double>& axis = spectrum->Axis();
      const auto at = std::find(axis.begin(), axis.end(), f);
      const size_t index = size_t(at - axis.begin());
      if (at == axis.end() || index >= spectrum->Values().size())
        return false;
      y = spectrum->Values()[index];
      return true;
    };
    if (kind == FundTone2) {
      text = Triple(p1, unit, zone2 ? fs - f1 : f1);
      return;
    }
    if (kind == Sfdr && single) {
      const double f = zone2 ? fs - f1 : f1;
      double y = 0.0;
      if (levelAt(f, y))
        text = Triple(p0 - p1, MeasureNumber(f), y);
      return;
    }
    double na = 0.0;
    region(k1, [&](double& v) {
      (two ? s : na) += v * v;
      v = 0.0;
    });
    na += SumOfSquares(l.data(), h);
    if (two && restores)
      savedL = l;
    if (kind == Sndr) {
      double range = std::numeric_limits<double>::quiet_NaN();
      if (auto* record = dynamic_cast<CShortResult*>(fft->GetSourceResult())) {
        CReadLocker hold(&record->Lock());
        const std::vector<int16_t>& codes = record->Samples();
        const size_t m = std::min<size_t>(size_t(n), codes.size());
        if (m > 0) {
          int low = 0;
          int high = 0;
          MeasureCodeBounds(codes.data(), m, low, high);
          range = double(high) - double(low);
        }
      }
      const double sndr = 10.0 * std::log10(MeasureRatio(s, na));
      const double bits = fft->GetConverterBits();
      text =
          QStringLiteral("SNDR %1 dB, ENOB %2b, ENOB(norm) %3b ")
              .arg(MeasureNumber(sndr), MeasureNumber((sndr - 1.76) / 6.02),
                   MeasureNumber((20.0 * std::log10(MeasureRatio(std::pow(2.0, bits), range)) + sndr - 1.76) / 6.02));
      return;
    }
    int64_t k2 = 0;
    double p2 = 0.0;
    firstMax(k2, p2);
    if (kind == Sfdr && two) {
      double f2 = (double(k2) / nd) * fs;
      if (zone2)
        f2 = fs - f2;
      double y = 0.0;
      if (levelAt(f2, y))
        text = Triple(p0 - p2, MeasureNumber(f2), y);
      return;
    }
    double hs = 0.0;
    const int nh = fft->m_HarmonicsMarker.Value();
    if (single || two) {
      l = savedL;
      auto spur = [&na](double& v) {
        na -= v * v;
        v = 0.0;
      };
      removal(ToBin(MeasureRatio((fs / 2.0 - f0) * nd, fs)), spur);
      if (two)
        removal(ToBin(MeasureRatio((fs / 2.0 - f1) * nd, fs)), spur);
      if (single) {
        const double base = zone2 ? fs - f0 : f0;
        for (int k = 2; k <= nh; ++k)
          removal(ToBin(MeasureRatio(FoldFrequency(k * base, fs) * nd, fs)), [&](double& v) {
            na -= v * v;
            hs += v * v;
            v = 0.0;
          });
      }
    }
    if (kind == Snr) {
      const double snr = 10.0 * std::log10(MeasureRatio(s, na));
      text = QStringLiteral("SNR %1 dB, ENOB (SNR) %2b").arg(MeasureNumber(snr), MeasureNumber((snr - 1.76) / 6.02));
    } else if (kind == Thd) {
      text =
          QStringLiteral("THD %1 dB (up to HD%2)").arg(MeasureNumber(10.0 * std::log10(MeasureRatio(hs, s)))).arg(nh);
    }
  } catch (const std::bad_alloc&) {
    // No room for the working copies: no outcome.
  }
}
