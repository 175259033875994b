/*
 * Turns a source's 16-bit records into a spectrum of levels over frequency. Calculate looks the
 * source up by path and hands it to the real or the complex transform; that fits the size, sizes
 * the result through a provisional header and copies the codes under the source's read lock.
 * WriteLevelsAndHeader then fills the result under its write lock, and FindHarmonics adds markers
 * on request. The size in use, the real plan and the window have to agree, so size changes go
 * through SetSize or repeat its steps. Failures met in a transform end in Fail, which empties the
 * result.
 */
#include "CFFT.h"

#include "CMath.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include "../data/CDblResult.h"
#include "../data/CShortResult.h"
#include "../data/IResultContainer.h"
#include "../shell/ReadWriteLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t kMaxSize = 262144;
constexpr uint32_t kMarkerColour = 0x0FFF56;

// Largest first, 262144 down to 128, because AdaptSize takes the first entry that fits. Index 8,
// the initial choice, is 1024.
std::vector<QString> SizeItems() {
  std::vector<QString> items;
  for (uint64_t n = kMaxSize; n >= 128; n /= 2)
    items.push_back(QString::number(n));
  return items;
}

// Cuts the unit to the field's size less one; the last byte keeps what the header was created
// with.
void SetUnit(ResultHeader& h, const QString& unit) {
  const QByteArray bytes = unit.toLocal8Bit();
  std::strncpy(h.m_VerticalUnit, bytes.constData(), sizeof h.m_VerticalUnit - 1);
}

bool IsShort(CResult* result) { return result->m_Type.ValueStr(false) == QLatin1String("Short"); }

// Gives -1 for a result without the property. Passed on to AdaptSize, that fits no entry and
// leaves the size at 0.
int64_t NumSamplesOf(CResult* result) {
  ISProperty* p = result->Property(QStringLiteral("Num samples"));
  return p != nullptr ? p->ValueInt64() : -1;
}

// A sampling period that is not finite and positive would make the axis
// meaningless and the harmonic fold endless.
bool ValidStep(double h) { return std::isfinite(h) && h > 0.0 && std::isfinite(1.0 / h); }

}  // namespace

// The buffers are made for the largest entry of the size list at once, so no later size change
// reallocates them and the pointer from GetMagnitudes stays good. Complex values take two doubles
// each, hence the doubled lengths.
CFFT::CFFT(CDblResult* result, CResult* source)
    : SBag(QStringLiteral("FFT")),
      m_Result(result),
      m_Source(source),
      m_RealIn(kMaxSize),
      m_WindowValues(kMaxSize),
      m_Spectrum(2 * kMaxSize),
      m_ComplexIn(2 * kMaxSize),
      m_Magnitudes(kMaxSize) {
  SetFlag(BagFlag::kInternal, true);
  InitializeProperty(m_Window, QStringLiteral("Window"), 5,
                     {QStringLiteral("Blackman"), QStringLiteral("BlackmanHarris"), QStringLiteral("Hamming"),
                      QStringLiteral("Hanning"), QStringLiteral("FlatTop"), QStringLiteral("Rectangular")},
                     0x1);
  InitializeProperty(m_ActualSize, QStringLiteral("Actual size"), 8, SizeItems(), 0x41);
  InitializeProperty(m_MaxSize, QStringLiteral("Max size"), 8, SizeItems(), 0x1);
  InitializeProperty(m_NyquistZone, QStringLiteral("Nyquist zone"), 0,
                     {QStringLiteral("Nyquist Zone1"), QStringLiteral("Nyquist Zone2")}, 0x1);
  InitializeProperty(m_VerticalStart, QStringLiteral("Vertical start"), -130, -200, 200, 1, QString(), 0x1);
  InitializeProperty(m_VerticalStop, QStringLiteral("Vertical stop"), 5, -200, 200, 1, QString(), 0x1);
  InitializeProperty(m_Unit, QStringLiteral("Unit"), 0, {QStringLiteral("dBFS"), QStringLiteral("dBV/RtHz")}, 0x1);
  InitializeProperty(m_HarmonicsMarker, QStringLiteral("Harmonics marker"), 7, 2, 28, 1, QString(), 0x1);
  InitializeProperty(m_SfdrWidth, QStringLiteral("SFDR width"), 1.0, 1.0, 100.0, 0.1, QStringLiteral("%"), 0x1);
  InitializeProperty(m_SndrWidth, QStringLiteral("SNDR width"), 0.5, 0.5, 100.0, 0.1, QStringLiteral("%"), 0x1);
  InitializeProperty(m_EnableMarker, QStringLiteral("Enable marker"), false,
                     {QStringLiteral("False"), QStringLiteral("True")}, 0x51);

  // Size, plans and window are set up from the property first, since AdaptSize below may call
  // SetSize, which compares against the existing real plan.
  m_N = static_cast<uint64_t>(m_ActualSize.ValueStr(false).toULongLong());
  DspFftPlanCreate(&m_RealPlan, m_N);
  DspFftPlanCreate(&m_ComplexPlan, m_N);
  UpdateWindow();
  if (m_Source != nullptr && NumSamplesOf(m_Source) > 0)
    AdaptSize(NumSamplesOf(m_Source));
}

CFFT::~CFFT() {
  DspFftPlanFree(&m_RealPlan);
  DspFftPlanFree(&m_ComplexPlan);
}

// With a null source this ends quietly: Calculate finds the source going or gone and returns
// before it touches the result. Otherwise Calculate looks the source up again by path, so the
// pointer stored here serves just for the fit.
int CFFT::OnSourceChanged(CResult* pSrcResult) {
  m_Source = pSrcResult;
  m_Frame.Mark();
  if (m_Source != nullptr)
    AdaptSize(static_cast<int>(NumSamplesOf(m_Source)));
  return Calculate(false);
}

// Skips the rebuild when the plan already has this size. The size is stored before UpdateWindow,
// which reads it.
void CFFT::SetSize(uint64_t n) {
  m_N = n;
  if (n == 0 || m_RealPlan.size == n)
    return;
  DspFftPlanFree(&m_RealPlan);
  DspFftPlanCreate(&m_RealPlan, n);
  UpdateWindow();
}

// Picks the largest listed size that neither the record nor "Max size" forbids. With a maximum of
// 8192, a record of 5000 samples gives 4096 and one of 10000 gives 8192.
void CFFT::AdaptSize(int64_t length) {
  const int64_t max = m_MaxSize.ValueStr(false).toLongLong();
  // Held because a notification from "Actual size" would lead OnPropertyNotify back into this
  // method and into a recomputation.
  NotifyHold mute(m_ActualSize, this);
  if (max >= length) {
    uint64_t n = 0;
    for (int i = 0; i < m_ActualSize.NumItem(); ++i) {
      const int64_t v = m_ActualSize.GetItemString(i).toLongLong();
      if (v <= length) {
        m_ActualSize.SetValue(i);
        n = static_cast<uint64_t>(v);
        break;
      }
    }
    // Below 128 samples nothing fits. A size of 0 makes the transform report a record that is too
    // small, and makes the next one try to fit again.
    if (n == 0)
      m_N = 0;
    else
      SetSize(n);
  } else {
    m_ActualSize.SetValue(m_MaxSize.ValueStr(false));
    SetSize(static_cast<uint64_t>(max));
  }
}

// Besides the shape, the window carries the scaling: 1/32768 brings 16-bit codes to the range -1
// to 1, and division by the mean makes up for what the window takes from a tone. A Hanning window
// has a mean near 0.5, so its values are about doubled.
void CFFT::UpdateWindow() {
  const uint64_t n = std::min(m_N, kMaxSize);
  if (n == 0)
    return;
  using Generator = void (*)(double*, uint64_t);
  // Same order as the items of "Window" in the constructor, as the item number is the index here.
  static const Generator generators[] = {DspWindowBlackman, DspWindowBlackmanHarris, DspWindowHamming,
                                         DspWindowHanning,  DspWindowFlatTop,        DspWindowRectangular};
  const int item = m_Window.Value();
  const Generator fill = item >= 0 && item < 6 ? generators[item] : DspWindowRectangular;
  double* w = m_WindowValues.data();
  fill(w, n);
  const double mean = DspMean(w, n);
  DspScaleInPlace(w, 1.0 / 32768.0, n);
  DspScaleInPlace(w, 1.0 / mean, n);
}

// The failures found while the source is locked, by their order of checks.
int CFFT::FailWith(int status) {
  // Indexed by the status numbers the transforms' lambdas return, 1 to 4; entry 0 stands for
  // success and is not used for a failure.
  static const char* const texts[] = {"", kNoDataYetStatus, "Source Result data too small to calculate FFT.",
                                      "Source Result sampling period not valid.",
                                      "Not enough memory for destination buffer allocated."};
  return Fail(QLatin1String(texts[status]));
}

// Returns 1 so that a transform can report and leave in one statement.
int CFFT::Fail(const QString& status) {
  m_Result->SetPropertyValue(QStringLiteral("Status"), status, false);
  ResetResult();
  m_Frame.Take(*m_Result);
  return 1;
}

// Leaves an empty result with the frame of the initial settings. The published size of 0 is what
// makes GetSize and GetLevels report no spectrum.
void CFFT::ResetResult() {
  ResultHeader h;
  h.m_NumSamples = 0;
  h.m_NumRecords = 1;
  h.m_FrameHorStop = 500.0;
  h.m_FrameVerStart = -130.0;
  h.m_FrameVerStop = 5.0;
  SetUnit(h, m_Unit.ValueStr(false));
  CWriteLocker hold(&m_Result->Lock());
  m_Result->SetHeader(h);
  m_Result->Markers().clear();
  m_PublishedSize = 0;
}

std::vector<double> CFFT::GetLevels(uint64_t count) const {
  if (m_Result == nullptr || m_PublishedSize == 0)
    return {};
  CReadLocker hold(&m_Result->Lock());
  const std::vector<double>& values = m_Result->Values();
  // Both sizes bound the copy, because a provisional header may already have resized the values
  // while the published size still belongs to the previous spectrum.
  const uint64_t n = std::min({count, m_PublishedSize, uint64_t(values.size())});
  return std::vector<double>(values.begin(), values.begin() + std::ptrdiff_t(n));
}

// The header of the spectrum the record in transform gives. Applied before
// the transform too (it sizes the buffers), so that a result's readers and
// its log see the spectrum's own values once, not the record's time values
// and then the spectrum's.
ResultHeader CFFT::SpectrumHeader() {
  // In MHz for a step in seconds: 1e-9 gives 1000.
  const double fs = (1.0 / m_SourceStep) * 1e-6;
  const double n = static_cast<double>(m_N);
  const bool zone1 = m_NyquistZone.Value() == 0;
  // In zone 2 the axis runs downwards from the sampling rate. At 1000 MHz and 1024 points it
  // starts at 1000 with a step of about -0.977, and the frame shows 500 to 1000.
  const double x0 = zone1 ? 0.0 : fs;
  const double x1 = zone1 ? fs / n : fs - fs / n;
  ResultHeader h;
  // The counts are left open at -1: WriteProvisionalHeader puts in real ones, WriteLevelsAndHeader
  // applies the header without them.
  h.m_NumSamples = -1;
  h.m_NumRecords = -1;
  h.m_HorFirstSample = x0;
  h.m_HorPerSample = x1 - x0;
  h.m_FrameHorStart = zone1 ? 0.0 : fs / 2.0;
  h.m_FrameHorStop = zone1 ? fs / 2.0 : fs;
  h.m_FrameVerStart = m_VerticalStart.Value();
  h.m_FrameVerStop = m_VerticalStop.Value();
  SetUnit(h, m_Unit.ValueStr(false));
  return h;
}

// Runs inside the source's read lock and takes the result's write lock, so the lock order is
// source first, then result. False means the values or the axis did not get the wanted length, and
// nothing may be written to them.
bool CFFT::WriteProvisionalHeader() {
  ResultHeader h = SpectrumHeader();
  h.m_NumSamples = static_cast<int64_t>(m_N);
  h.m_NumRecords = 1;
  CWriteLocker hold(&m_Result->Lock());
  m_Result->SetHeader(h);
  return m_Result->Values().size() == m_N && m_Result->Axis().size() == m_N;
}

// Returns 0 once a new spectrum is in the result and 1 otherwise. With adapt the size is fitted to
// the record again; without it the size stays, unless it is 0 or longer than the record.
int CFFT::Calculate(bool adapt) {
  ISBag* node = Parent();
  ISBag* root = Root();
  if (node == nullptr || root == nullptr)
    return 1;
  auto* container = dynamic_cast<IResultContainer*>(root->GetObject(node->GetString(QStringLiteral("Source"))));
  auto* math = dynamic_cast<CMath*>(node);
  // While the source announces its removal it can still be found by path; without the second test
  // the operator would take hold of it again.
  if (container == nullptr || (math != nullptr && math->SourceGoing())) {
    m_Source = nullptr;
    return 1;
  }
  m_Source = container->Result(0);
  m_ImagSource = container->NumResult() > 1 ? container->Result(1) : nullptr;
  // One result is transformed as real input. With two or more, the first is the real part and the
  // second the imaginary part.
  const int failed = container->NumResult() == 1 ? TransformReal(adapt) : TransformComplex(adapt);
  if (failed != 0)
    return 1;
  WriteLevelsAndHeader();
  if (m_EnableMarker.Value())
    FindHarmonics();
  // The status is cleared last, so an earlier failure text stays until a spectrum has been
  // written.
  m_Result->SetPropertyValue(QStringLiteral("Status"), QString(), false);
  m_Frame.Take(*m_Result);
  return 0;
}

int CFFT::TransformReal(bool adapt) {
  if (m_Source == nullptr)
    return Fail(QStringLiteral("Source not Available"));
  auto* source = dynamic_cast<CShortResult*>(m_Source);
  if (source == nullptr || !IsShort(m_Source))
    return Fail(QStringLiteral("Short Result is required as source."));
  // Held from the size check to the end of the copy, so that the codes cannot change length in
  // between. The lambda brings its early returns to the one unlock, and the transform itself runs
  // without the lock.
  source->Lock().LockForRead();
  const auto& codes = source->Samples();
  const uint64_t s = codes.size();
  const int status = [&] {
    if (s == 0)
      return 1;
    // A size above the record's length would read past the codes, so it is refitted even without
    // adapt.
    if (adapt || m_N == 0 || m_N > s)
      AdaptSize(std::min<int64_t>(NumSamplesOf(source), static_cast<int64_t>(s)));
    if (m_N == 0)
      return 2;
    m_SourceStep = source->m_HorPerSample.Value();
    if (!ValidStep(m_SourceStep))
      return 3;
    if (!WriteProvisionalHeader())
      return 4;
    for (uint64_t i = 0; i < m_N; ++i)
      m_RealIn[i] = codes[i];
    return 0;
  }();
  source->Lock().UnlockRead();
  if (status != 0)
    return FailWith(status);
  const uint64_t n = m_N;
  double* in = m_RealIn.data();
  DspMulInPlace(in, m_WindowValues.data(), n);
  double* out = m_Spectrum.data();
  DspRealFft(&m_RealPlan, out, in);
  // The upper half mirrors the lower, as a full transform of real input gives.
  for (uint64_t k = 1; k < n / 2; ++k) {
    // For 1024 points bin 3 is copied to bin 1021 with its imaginary part negated. Bins 0 and 512
    // are their own mirror images and are left out.
    out[2 * (n - k)] = out[2 * k];
    out[2 * (n - k) + 1] = -out[2 * k + 1];
  }
  return 0;
}

int CFFT::TransformComplex(bool adapt) {
  if (m_Source == nullptr || m_ImagSource == nullptr)
    return Fail(QStringLiteral("Imaginary Source not Available"));
  auto* re = dynamic_cast<CShortResult*>(m_Source);
  auto* im = dynamic_cast<CShortResult*>(m_ImagSource);
  if (re == nullptr || im == nullptr || !IsShort(m_Source) || !IsShort(m_ImagSource))
    return Fail(QStringLiteral("Short Result is required as source."));
  // Real part first, then imaginary; release undoes this in reverse order.
  re->Lock().LockForRead();
  im->Lock().LockForRead();
  auto release = [&] {
    im->Lock().UnlockRead();
    re->Lock().UnlockRead();
  };
  const uint64_t sr = re->Samples().size();
  const uint64_t si = im->Samples().size();
  const int status = [&] {
    if (sr == 0 || si == 0)
      return 1;
    // The shorter of the two records sets the limit, as the loop below reads both at the same
    // index.
    if (adapt || m_N == 0 || m_N > sr || m_N > si)
      AdaptSize(std::min<int64_t>(NumSamplesOf(re), static_cast<int64_t>(std::min(sr, si))));
    if (m_N == 0)
      return 2;
    m_SourceStep = re->m_HorPerSample.Value();
    if (!ValidStep(m_SourceStep))
      return 3;
    if (!WriteProvisionalHeader())
      return 4;
    const double* w = m_WindowValues.data();
    double* z = m_ComplexIn.data();
    for (uint64_t j = 0; j < m_N; ++j) {
      // The window is applied while copying, so it must already match the size that AdaptSize may
      // just have changed.
      z[2 * j] = re->Samples()[j] * w[j];
      z[2 * j + 1] = im->Samples()[j] * w[j];
    }
    return 0;
  }();
  release();
  if (status != 0)
    return FailWith(status);
  const uint64_t n = m_N;
  double* z = m_ComplexIn.data();
  // SetSize looks after the real plan alone, so this one is brought to size on demand. It is kept
  // by the number of doubles: 2048 for 1024 complex points.
  if (m_ComplexPlan.size != 2 * n) {
    DspFftPlanFree(&m_ComplexPlan);
    DspFftPlanCreate(&m_ComplexPlan, 2 * n);
  }
  DspComplexFft(&m_ComplexPlan, m_Spectrum.data(), z);
  return 0;
}

// Relies on the provisional header having given values and axis the current length; both are
// filled through raw pointers.
void CFFT::WriteLevelsAndHeader() {
  const uint64_t n = m_N;
  const double fs = (1.0 / m_SourceStep) * 1e-6;
  m_Fs = fs;
  DspMagnitude(m_Magnitudes.data(), m_Spectrum.data(), n);
  const bool zone1 = m_NyquistZone.Value() == 0;
  {
    CWriteLocker hold(&m_Result->Lock());
    double* levels = m_Result->Values().data();
    DspMagnitudeDb(levels, m_Spectrum.data(), n);
    if (m_Unit.Value() == 1) {
      // Turns a level per bin into one per root hertz by taking off the bin width in decibels,
      // plus a fixed offset. At 1000 MHz and 1024 points a bin is 976562.5 Hz wide, 59.90 dB, so
      // about -62.08 is added.
      const long double c =
          -2.182446253475311L - 10.0L * std::log10(1e6L * static_cast<long double>(fs) / static_cast<long double>(n));
      DspAddConstInPlace(levels, static_cast<double>(c), n);
    }
    double* axis = m_Result->Axis().data();
    for (uint64_t i = 0; i < n; ++i) {
      const double x = (static_cast<double>(i) * fs) / static_cast<double>(n);
      axis[i] = zone1 ? x : fs - x;
    }
    ResultHeader h = SpectrumHeader();
    // Start and step are taken from the axis just written, so header and axis agree to the last
    // bit. The smallest size is 128, so axis[1] exists.
    h.m_HorFirstSample = axis[0];
    h.m_HorPerSample = axis[1] - axis[0];
    m_Result->SetHeader(h);
  }
  m_PublishedSize = n;
  m_PublishedRate = fs;
}

// Takes the strongest bin of the lower half as the fundamental and derives the harmonics from it.
void CFFT::FindHarmonics() {
  const uint64_t n = m_N;
  const double fs = m_Fs;
  const double* levels = m_Result->Values().data();
  // The width is a percentage of half the spectrum, and at least 15 bins: 1% gives 40 bins at 8192
  // points, while at 1024 points 5 is raised to 15. That many bins at either end are masked below,
  // so that leakage near zero frequency is not taken for the tone.
  auto w = static_cast<uint64_t>(0.5L * static_cast<long double>(n) * (static_cast<long double>(m_SfdrWidth.Value()) / 100.0L));
  if (w < 15)
    w = 15;
  std::vector<double> a(levels, levels + n / 2);
  for (uint64_t i = 0; i < n / 2; ++i)
    if (i < w || i + w >= n / 2)
      a[i] = -200.0;
  uint64_t lowAt = 0, k0 = 0;
  double lo = 0, hi = 0;
  DspMinMaxIndex(&lowAt, &k0, &lo, &hi, a.data(), n / 2);
  double f0 = (static_cast<double>(k0) / static_cast<double>(n)) * fs;
  if (m_NyquistZone.Value() != 0)
    f0 = fs - f0;
  const int harmonics = m_HarmonicsMarker.Value();
  std::vector<double> frequencies;
  for (int k = 2; k <= harmonics; ++k) {
    double h = k * f0;
    // Mirrors at the band's ends until the harmonic lies in 0 to fs/2. With fs = 1000 and f0 = 200
    // the sixth, 1200, goes to -200 and then to 200.
    while (h < 0.0 || h > fs / 2.0)
      h = h > fs / 2.0 ? fs - h : -h;
    const auto b = static_cast<uint64_t>((static_cast<double>(n) * h) / fs);
    if (b >= 1 && b < n) {
      // Moves the marker one bin towards a stronger neighbour, since the harmonic of a rounded
      // peak can be off by a bin. If both neighbours are stronger the two steps cancel. The upper
      // index is held inside the lower half.
      if (levels[b - 1] > levels[b])
        h = h - fs / static_cast<double>(n);
      if (levels[std::min<uint64_t>(b + 1, n / 2 - 1)] > levels[b])
        h = h + fs / static_cast<double>(n);
    }
    frequencies.push_back(h);
  }
  SetHarmonicMarkers(frequencies);
}

void CFFT::SetHarmonicMarkers(const std::vector<double>& frequencies) {
  CWriteLocker hold(&m_Result->Lock());
  auto& markers = m_Result->Markers();
  // One slot for each harmonic from the second on, so slot 0 is labelled HD2.
  markers.resize(frequencies.size());
  const auto& axis = m_Result->Axis();
  const auto& levels = m_Result->Values();
  for (size_t j = 0; j < frequencies.size(); ++j) {
    // Compares for equality, so a marker needs a frequency that is exactly an axis value; change
    // the two computations together.
    const auto at = std::find(axis.begin(), axis.end(), frequencies[j]);
    if (at == axis.end())
      continue;
    ResultMarker& m = markers[j];
    m.m_Label = QStringLiteral("HD%1").arg(j + 2);
    m.m_X = frequencies[j];
    m.m_Colour = kMarkerColour;
    m.m_Y = levels[static_cast<size_t>(at - axis.begin())];
  }
}

// Outside single tone the property is switched off and also closed to editing.
void CFFT::SetMarkerEnable(bool single) {
  m_EnableMarker.SetValue(single);
  m_EnableMarker.SetFlag(PropertyFlag::kNoEdit, !single);
}

void CFFT::SyncStandardTone() {
  ISBag* root = Root();
  // A missing root or tone property counts as not single, which turns the markers off.
  const bool single =
      root != nullptr && root->Property(QStringLiteral("Measure.Standard tone")) != nullptr &&
      root->GetString(QStringLiteral("Measure.Standard tone")) == QLatin1String("Single");
  // No recomputation is started from here; CMath::CreateOperator calls Calculate itself right
  // afterwards.
  NotifyHold mute(m_EnableMarker, this);
  SetMarkerEnable(single);
}

void CFFT::EmitNodeUpdate() {
  if (auto* node = dynamic_cast<CMath*>(Parent()))
    emit node->SigResultUpdated(node->GetObject(QStringLiteral("Result")));
}

int CFFT::OnPropertyNotify(ISProperty& property, int reasons) {
  // Notifications without bit 0x4 are ignored.
  if ((reasons & 0x4) == 0)
    return 0;
  if (&property == &m_Window) {
    UpdateWindow();
  } else if (&property == &m_ActualSize) {
    // Rebuilds plan and window without comparing sizes, then lets AdaptSize fit the size to the
    // source's record and "Max size".
    m_N = static_cast<uint64_t>(m_ActualSize.ValueStr(false).toULongLong());
    DspFftPlanFree(&m_RealPlan);
    DspFftPlanCreate(&m_RealPlan, m_N);
    UpdateWindow();
    if (m_Source != nullptr && NumSamplesOf(m_Source) > 0)
      AdaptSize(NumSamplesOf(m_Source));
  } else if (&property == &m_MaxSize) {
    if (m_Source != nullptr && NumSamplesOf(m_Source) > 0)
      AdaptSize(NumSamplesOf(m_Source));
  } else if (property.Path().contains(QLatin1String("Standard tone"))) {
    // Changing "Enable marker" notifies this operator at once, which
    // recomputes before the recomputation below.
    SetMarkerEnable(property.ValueStr(false) == QLatin1String("Single"));
  }
  // Reached for properties without a branch above as well, such as unit or zone, which matter when
  // the result is written. Listeners hear of it just when there is a new spectrum.
  if (Calculate(false) == 0)
    EmitNodeUpdate();
  return 0;
}
