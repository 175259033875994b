/*
 * Turns the spectrum of an FFT node into the value text of a measure node.
 * CSpectralCalc::Calculate finds the node and its source, has the derived class's Measure build
 * the text, and writes it with m_BlankedNote appended. The classes built on AnalyseSpectrum pass
 * it their kind and themselves; the fundamental and SFDR then split its colon-separated answer and
 * set a marker. NPSD reads the FFT's magnitudes and recalculates when its band changes.
 */
#include "CSpectralCalcs.h"

#include "CFFT.h"
#include "CMath.h"

#include "../data/IResultContainer.h"
#include "../shell/ReadWriteLock.h"

#include <QStringList>

#include <cmath>

namespace {

constexpr uint32_t kMarkerColour = 0x0FF000;

// The fields stand in the order in which InitializeProperty takes them.
struct Setting {
  const char* name;
  double value, min, max, grain;
  const char* unit;
};
const Setting kWidths[2] = {{"SFDR width", 1.0, 1.0, 100.0, 0.1, "%"}, {"SNDR width", 0.5, 0.5, 100.0, 0.1, "%"}};
const Setting kBand[2] = {{"Freq band low", 300000.0, 1.0, 1e10, 1.0, "Hz"},
                          {"Freq band high", 2.49e9, 1.0, 1e10, 1.0, "Hz"}};

// Text that is no number, an empty part included, counts as 0.
double NumberOrZero(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

// The analysis text "a:b:c"; any other shape reads as zeros.
QStringList Parts(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
  return parts.size() == 3 ? parts : QStringList({QString(), QString(), QString()});
}

// Marked before "Value" is written, whose announcement has the graphs draw
// it; readers of other threads see it whole.
void PlaceMarker(CMeasureResult& result, const QString& label, double x, double y) {
  CWriteLocker hold(&result.Lock());
  result.SetMarker(label, kMarkerColour, x, y);
}

}  // namespace

CSpectralCalc::CSpectralCalc(const QString& name, bool band) {
  NameAfter(name);
  const Setting* settings = band ? kBand : kWidths;
  SPropertyDbl* properties[2] = {&m_First, &m_Second};
  for (int i = 0; i < 2; ++i) {
    const Setting& s = settings[i];
    InitializeProperty(*properties[i], QLatin1String(s.name), s.value, s.min, s.max, s.grain, QLatin1String(s.unit),
                       0x1);
  }
}

// The properties are members of this class and are destroyed before the base, so they leave the
// bag here while both still exist.
CSpectralCalc::~CSpectralCalc() {
  RemoveProperty(&m_First);
  RemoveProperty(&m_Second);
}

void CSpectralCalc::Calculate() {
  CMeasure* node = nullptr;
  CMeasureResult* result = nullptr;
  ISBag* source = nullptr;
  if (!Begin(node, result, source) || node->CheckFftSource() == 0)
    return;
  QString text;
  // Emptied before Measure runs, so that a note left by an earlier calculation is not appended to
  // this text.
  node->m_BlankedNote.clear();
  if (Measure(*node, *result, text))
    node->SetValue(text + node->m_BlankedNote);
}

bool CPlainSpectral::Measure(CMeasure& node, CMeasureResult&, QString& text) {
  node.AnalyseSpectrum(m_Kind, text, this);
  return true;
}

bool CFundTone::Measure(CMeasure& node, CMeasureResult& result, QString& text) {
  const QString op = node.m_Operator.ValueStr(false);
  const int kind = op == QLatin1String("Fund tone")    ? CMeasure::FundTone
                   : op == QLatin1String("Fund tone1") ? CMeasure::FundTone1
                   : op == QLatin1String("Fund tone2") ? CMeasure::FundTone2
                                                       : 0;
  QString core;
  if (kind != 0)
    node.AnalyseSpectrum(kind, core, this);
  // The parts are level, unit and frequency: "-1.2:dBFS:10.5" puts the marker at x = 10.5, y =
  // -1.2. An operator outside the three names leaves core empty, so zeros are marked and shown.
  const QStringList parts = Parts(core);
  const double level = NumberOrZero(parts[0]);
  const double frequency = NumberOrZero(parts[2]);
  PlaceMarker(result, QStringLiteral("Fund"), frequency, level);
  text = QStringLiteral("Fund. tone: %1 %2 at frequency %3 MHz")
             .arg(MeasureNumber(level), parts[1], MeasureNumber(frequency));
  return true;
}

bool CSFDR::Measure(CMeasure& node, CMeasureResult& result, QString& text) {
  QString core;
  node.AnalyseSpectrum(CMeasure::Sfdr, core, this);
  // Here the order is ratio, frequency, level, unlike the fundamental's text.
  const QStringList parts = Parts(core);
  const double sfdr = NumberOrZero(parts[0]);
  const double frequency = NumberOrZero(parts[1]);
  const double level = NumberOrZero(parts[2]);
  PlaceMarker(result, QStringLiteral("SFDR lim"), frequency, level);
  text = QStringLiteral("SFDR %1 dBc limiter at frequency %2 MHz").arg(MeasureNumber(sfdr), MeasureNumber(frequency));
  return true;
}

bool CNPSD::Measure(CMeasure& node, CMeasureResult&, QString& text) {
  ISBag* root = RootBag();
  auto* math = dynamic_cast<CMath*>(root != nullptr ? root->GetObject(node.m_Source.ValueStr(false)) : nullptr);
  CFFT* fft = math != nullptr ? math->GetFft() : nullptr;
  if (fft == nullptr)
    return false;
  const double fsHz = 1e6 * fft->GetSampleRate();
  const double nd = static_cast<double>(fft->GetSize());
  // Only the bins that carry spectrum take part: up to N/2 of a real
  // input's transform, all N of a complex one's. Bounds are set in floating
  // point, where any band can be expressed, before they become indexes.
  auto* input = dynamic_cast<IResultContainer*>(root->GetObject(math->m_Source.ValueStr(false)));
  const bool complex = input != nullptr && input->NumResult() > 1;
  const double end = nd == 0.0 ? 0.0 : complex ? nd : nd / 2.0 + 1.0;
  // A NaN fails v > lo and becomes lo, so the integer casts below get a finite value.
  auto clamp = [](double v, double lo, double hi) { return v > lo ? (v < hi ? v : hi) : lo; };
  // With a rate of 100 MHz, N = 1024 and a real input, end is 513. A low edge of 300 kHz gives
  // 3.072, so bin 3; a high edge of 2.49 GHz is cut to a width of 510, and the sum covers bins 3
  // to 512.
  const double first = std::trunc(clamp(MeasureRatio(m_First.Value(), fsHz) * nd, 0.0, end));
  const double width =
      std::trunc(clamp(MeasureRatio(m_Second.Value() - m_First.Value(), fsHz) * nd, -2147483648.0, end - first));
  const int64_t k = static_cast<int64_t>(first);
  const int64_t nb = static_cast<int64_t>(width);
  const double* m = fft->GetMagnitudes();
  double p = 0.0;
  // A high edge below the low one makes nb negative, and nothing is summed.
  for (int64_t i = k; i < k + nb; ++i)
    p += m[i] * m[i];
  p = MeasureRatio(p, double(nb)) * nd;
  // The division by half the sample rate, done in decibels: at 100 MHz it takes off about 77 dB.
  const double density = 20.0 * std::log10(std::sqrt(p)) - 10.0 * std::log10(0.5 * fsHz);
  text = QStringLiteral("NPSD %1 dBFS/sqrt(Hz)").arg(MeasureNumber(density));
  return true;
}

int CNPSD::OnPropertyNotify(ISProperty&, int reason) {
  if ((reason & 0x4) == 0)
    return 0;
  // Calculated before the signal goes out, so that its receivers find the new text.
  Calculate();
  if (m_Node != nullptr)
    emit m_Node->SigResultUpdated(m_Node->GetObject(QStringLiteral("Result")));
  return 0;
}
