#include "QtVarnDspWorker.h"

#include "PlotLimits.h"
#include "QtVarnPlotItem.h"
#include "SampleFormats.h"

#include <QThread>
#include <QtEndian>

#include <cmath>
#include <complex>
#include <limits>
#include <fftw3.h>
#include <new>

namespace {

enum FftMode { kMagn, kPhase, kDbfs, kPsd };

struct Operation {
  const char* name;
  bool spectrum;
  int mode; // FftMode, or 1 for the absolute difference
};
// Searched in this order; the first one the DSP string contains is done.
const Operation kOperations[] = {
    {"FFT Magn", true, kMagn},         {"FFT Phase", true, kPhase}, {"FFT dBFS", true, kDbfs},
    {"FFT PSD", true, kPsd},           {"Diff Signed", false, 0},   {"Diff Abs", false, 1},
};

const char* const kWindowNames[] = {"Blackman", "BlackmanHarris", "Hann", "Hamming", "Flat-Top"};

constexpr double k2Pi = 6.283185307179586;
constexpr double k4Pi = 12.566370614359172;
constexpr double k6Pi = 18.84955592153876;
constexpr double k8Pi = 25.132741228718345;
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// The exact signed difference of two samples, rounded once to double.
template <typename T>
double Difference(T a, T b) {
  if constexpr (std::is_floating_point<T>::value) {
    return static_cast<double>(b - a);
  } else {
    return static_cast<double>(static_cast<__int128>(b) - static_cast<__int128>(a));
  }
}

// One pass over the result: extremes (ties keep the first index) and the
// rectangle. With a finite floor, values at or below it are left out while
// any other is there: the rectangle is the plot's automatic scale, and the
// stand-in level of an empty bin, thousands of dB down, would squash the
// spectrum into a line.
void ResultStatistics(QtVarnPlotItem* item, const double* r, qint64 c, double floor) {
  if (c <= 0) {
    item->setDspSlotRect(QRectF(0, 0, 1, 1)); // the extreme points keep their values
    return;
  }
  const bool floored = std::isfinite(floor);
  qint64 maxAt = -1, minAt = -1;
  double maxValue = 0.0, minValue = 0.0;
  for (qint64 i = 0; i < c; ++i) {
    if (floored && r[i] <= floor)
      continue;
    if (maxAt < 0) {
      maxValue = minValue = r[i];
      maxAt = minAt = i;
    }
    if (r[i] > maxValue) {
      maxValue = r[i];
      maxAt = i;
    }
    if (r[i] < minValue) {
      minValue = r[i];
      minAt = i;
    }
  }
  if (maxAt < 0) {
    maxAt = minAt = 0;
    maxValue = minValue = r[0];
  }
  double width = static_cast<double>(c - 1);
  double height = maxValue - minValue;
  if (width == 0.0)
    width = 1.0;
  if (height == 0.0)
    height = 1.0;
  item->setDspSlotStatistics(QRectF(0.0, minValue, width, height), QPointF(static_cast<double>(maxAt), maxValue),
                             QPointF(static_cast<double>(minAt), minValue));
}

// Count and FFT length 0: what an aborted or empty result leaves.
void EmptySlot(QtVarnPlotItem* item) {
  item->setDspSlotSampleCount(0);
  item->setDspSlotFftLength(0);
  item->setDspSlotResultPointer(item->dspBuffer().data());
}

} // namespace

QtVarnDspWorker::QtVarnDspWorker(QObject* parent) : QObject(parent) {
  qRegisterMetaType<QtVarnPlotItem*>("QtVarnPlotItem*");
}

double QtVarnDspWorker::windowValue(uint8_t kind, uint64_t n, uint64_t length) {
  const double x = static_cast<double>(n);
  const double l = static_cast<double>(length);
  switch (kind) {
  case 1: return 0.42659 - 0.49656 * std::cos(x * k2Pi / l) + 0.076849 * std::cos(x * k4Pi / l);
  case 2:
    return 0.35875 - 0.48829 * std::cos(x * k2Pi / l) + 0.14128 * std::cos(x * k4Pi / l) -
           0.01168 * std::cos(x * k6Pi / l);
  case 3: return 0.5 * (1.0 - std::cos(x * k2Pi / l));
  case 4: return 0.54347 - 0.45653 * std::cos(x * k2Pi / l);
  case 5:
    return 0.21557895 - 0.41663158 * std::cos(x * k2Pi / l) + 0.277263158 * std::cos(x * k4Pi / l) -
           0.083578947 * std::cos(x * k6Pi / l) + 0.006947368 * std::cos(x * k8Pi / l);
  default: return 1.0;
  }
}

double QtVarnDspWorker::levelFloor(int resolution) {
  return 20.0 * std::log10(kSmallestNormal / std::pow(2.0, resolution - 1));
}

double QtVarnDspWorker::codeLevel(int resolution) { return 20.0 * std::log10(1.0 / std::pow(2.0, resolution - 1)); }

uint8_t QtVarnDspWorker::windowKind(const QString& dsp) {
  const QStringList parts = dsp.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (parts.size() < 2)
    return 0;
  for (uint8_t k = 0; k < 5; ++k)
    if (parts.at(1) == QLatin1String(kWindowNames[k]))
      return static_cast<uint8_t>(k + 1);
  return 0;
}

void QtVarnDspWorker::doDSP(const quint64& DSPWorkID, QtVarnPlotItem* item, const QString& DSP,
                            const qint32& LinkSize) {
  const quint64 workId = DSPWorkID;
  const qint32 linkSize = LinkSize;
  if (item == nullptr || workId != item->dataReadWorkId())
    return;
  item->clearDspAbort();
  item->setDspIdle(false);
  // A reader with new data raises the abort flag: without a consumer the
  // slot wait would otherwise hold the reader and the worker for ever. A
  // request queued behind the owner's abort clears that flag, so the
  // owner's interruption of the thread and a stale request end it too.
  while (!item->freeDspSlots().tryAcquire(1, kWaitStepMs)) {
    if (item->isDspAbortRaised() || QThread::currentThread()->isInterruptionRequested() ||
        workId != item->dataReadWorkId()) {
      item->setDspIdle(true);
      return;
    }
  }
  m_WindowKind = windowKind(DSP);
  m_LevelFloor = -std::numeric_limits<double>::infinity();
  const Operation* operation = nullptr;
  for (const Operation& op : kOperations)
    if (operation == nullptr && DSP.contains(QLatin1String(op.name)))
      operation = &op;
  if (operation == nullptr) {
    clearSlot(item);
    item->freeDspSlots().release();
  } else {
    Outcome outcome = Outcome::GiveBack;
    try {
      void* samples = nullptr;
      quint64 d = 0;
      unsigned held = 0;
      QByteArray& out = nextSlot(item, &samples, &d, &held);
      // A name outside the table transforms nothing, though the samples
      // are counted as Int16.
      const int format =
          zynplot::SampleFormatIndex(item->data(2, Qt::DisplayRole).toString()) < 0 ? -1 : static_cast<int>(held);
      if (d == 0)
        outcome = Outcome::Published; // an empty result
      else if (operation->spectrum)
        outcome = fft(item, operation->mode, samples, d, format, out);
      else
        outcome = difference(item, operation->mode == 1, samples, d, format, out);
    } catch (const std::bad_alloc&) {
      outcome = Outcome::GiveBack;
    }
    if (outcome == Outcome::GiveBack) {
      item->freeDspSlots().release();
    } else {
      ResultStatistics(item, item->dspSlotResultPointer(), item->dspSlotSampleCount(), m_LevelFloor);
      item->publishDspSlot();
      item->readyDspSlots().release();
      emit DSPDone(workId, item, linkSize);
    }
  }
  item->setDspIdle(true);
}

void QtVarnDspWorker::clearSlot(QtVarnPlotItem* item) {
  item->advanceDspSlot();
  item->dspBuffer().clear();
  EmptySlot(item);
}

// The next slot receives the result; without samples it is an empty one.
QByteArray& QtVarnDspWorker::nextSlot(QtVarnPlotItem* item, void** samples, quint64* count, unsigned* format) {
  item->advanceDspSlot();
  item->getDataInfo(samples, nullptr, nullptr, count, nullptr, nullptr, nullptr, format);
  if (*count == 0) {
    item->dspBuffer().clear();
    EmptySlot(item);
  }
  return item->dspBuffer();
}

QtVarnDspWorker::Outcome QtVarnDspWorker::fft(QtVarnPlotItem* item, int mode, const void* samples, uint64_t d,
                                              int format, QByteArray& out) {
  const auto empty = [item]() { EmptySlot(item); };
  uint64_t n = d - 1;
  for (int shift = 1; shift < 64; shift <<= 1)
    n |= n >> shift;
  ++n;
  if (n > zynplot::kMaxFftLength) {
    empty();
    return Outcome::GiveBack;
  }
  const uint64_t bins = n / 2 + 1;
  const int resolution = item->data(9, Qt::EditRole).toInt();
  double* in = static_cast<double*>(fftw_malloc(sizeof(double) * n));
  fftw_complex* spectrum = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins));
  fftw_plan plan = in && spectrum ? fftw_plan_dft_r2c_1d(static_cast<int>(n), in, spectrum, FFTW_ESTIMATE) : nullptr;
  const auto release = [&]() {
    if (plan)
      fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(spectrum);
  };
  if (plan == nullptr) {
    release();
    empty();
    return Outcome::GiveBack;
  }
  m_WindowLength = d;
  bool aborted = false;
  double gain = 0.0; // the window's sum over the samples: d without one
  const bool visited = zynplot::VisitSampleType(format, [&](auto tag) {
    using T = decltype(tag);
    const T* x = static_cast<const T*>(samples);
    for (uint64_t j = 0; j < n; ++j) {
      if (item->isDspAbortRaised()) {
        aborted = true;
        return;
      }
      const double w = j < d ? (m_WindowKind ? windowValue(m_WindowKind, j, m_WindowLength) : 1.0) : 0.0;
      gain += w;
      in[j] = j < d ? static_cast<double>(x[j]) * w : 0.0;
    }
  });
  if (aborted || !visited) {
    release();
    empty();
    return Outcome::GiveBack;
  }
  fftw_execute(plan);
  out.resize(static_cast<int>(bins * 8));
  const double reference = std::pow(2.0, resolution - 1);
  if (mode == kDbfs)
    m_LevelFloor = levelFloor(resolution);
  const double length = static_cast<double>(n);
  char* to = out.data();
  for (uint64_t k = 0; k < bins; ++k) {
    if (item->isDspAbortRaised()) {
      release();
      empty();
      return Outcome::GiveBack;
    }
    const std::complex<double> x(spectrum[k][0], spectrum[k][1]);
    double value = 0.0;
    switch (mode) {
    case kMagn: value = std::abs(x) / length; break;
    case kPhase: value = std::atan2(x.imag(), x.real()); break;
    case kDbfs: {
      // Single-sided amplitude, so a full-scale sine reads 0 dBFS; DC and
      // Nyquist have no mirror bin to fold in. The samples fill only d of
      // the N points, shaped by the window: the amplitude is taken over
      // what they hold, not over the padding, or the level would sink with
      // the padding (4.5 dB at 10 M samples) and with the window's gain.
      double m = gain > 0.0 ? std::abs(x) / gain : 0.0;
      if (k != 0 && k != n / 2)
        m *= 2.0;
      if (m == 0.0)
        m = kSmallestNormal;
      value = 20.0 * std::log10(m / reference);
      break;
    }
    default: value = std::abs(x) * std::abs(x) / length; break;
    }
    qToLittleEndian(value, to + k * 8);
  }
  release();
  item->setDspSlotSampleCount(bins >= 2 ? static_cast<qint64>(bins) : 0);
  item->setDspSlotFftLength(n >= 2 ? static_cast<qint64>(n) : 0);
  item->setDspSlotResultPointer(out.data());
  return Outcome::Published;
}

QtVarnDspWorker::Outcome QtVarnDspWorker::difference(QtVarnPlotItem* item, bool absolute, const void* samples,
                                                     uint64_t d, int format, QByteArray& out) {
  const auto empty = [item]() { EmptySlot(item); };
  if (d > zynplot::kMaxDifferenceSamples) {
    empty();
    return Outcome::GiveBack;
  }
  out.resize(static_cast<int>((d - 1) * 8));
  char* to = out.data();
  bool aborted = false;
  const bool visited = zynplot::VisitSampleType(format, [&](auto tag) {
    using T = decltype(tag);
    const T* x = static_cast<const T*>(samples);
    for (uint64_t i = 0; i + 1 < d; ++i) {
      if (item->isDspAbortRaised()) {
        aborted = true;
        return;
      }
      const double v = Difference(x[i], x[i + 1]);
      qToLittleEndian(absolute ? std::fabs(v) : v, to + i * 8);
    }
  });
  if (aborted || !visited) {
    empty();
    return Outcome::GiveBack;
  }
  item->setDspSlotSampleCount(d > 1 ? static_cast<qint64>(d - 1) : 0);
  item->setDspSlotFftLength(0);
  item->setDspSlotResultPointer(out.data());
  return Outcome::Published;
}
