// The measurement calculators at the sizes they meet: one SNDR analysis of
// a 262144-point spectrum beside memcpy of the two N-double working arrays
// it fills (levels and powers), and "Codes" and "Mean" over a
// 2,500,000-sample record beside memcpy of the record's bytes. Each figure
// carries the reference time measured in the same run and the ratio.
#include <data/CShortResult.h>
#include <math/CFFT.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <math/CMeasure.h>
#include <math/CMeasureCalc.h>
#include <math/CMeasureManager.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Best of three rounds of at least 30 ms each.
template <typename F>
double NsPerCall(F&& f) {
  double best = 0.0;
  for (int round = 0; round < 3; ++round) {
    uint64_t calls = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::nanoseconds spent{0};
    // The body runs before the test, so calls is at least 1 and the division below is sound even
    // when one call takes longer than 30 ms. The clock is read after every call, and that small
    // cost is part of the figure.
    do {
      f();
      ++calls;
      spent = std::chrono::steady_clock::now() - start;
    } while (spent < std::chrono::milliseconds(30));
    const double ns = static_cast<double>(spent.count()) / static_cast<double>(calls);
    // best starts at 0, which no measured time would beat, so the first round has to be taken
    // unconditionally.
    if (round == 0 || ns < best)
      best = ns;
  }
  return best;
}

// Times the reference first, outside the benchmark's own loop, so the iterations and the reported
// time belong to ours alone. The ratio sets the mean of ours over all iterations against the
// reference's best round; 2 means ours took twice as long.
template <typename Ours, typename Reference>
void Compare(benchmark::State& state, Ours&& ours, Reference&& reference) {
  const double referenceNs = NsPerCall(reference);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    ours();
  const double oursNs =
      static_cast<double>((std::chrono::steady_clock::now() - start).count()) / static_cast<double>(state.iterations());
  state.counters["reference_ns"] = referenceNs;
  state.counters["ratio"] = oursNs / referenceNs;
}

struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) {}
};

// A tone with a little noise, in one record of codes.
struct Source : SBag<ISBag, IBag>, IResultContainer {
  explicit Source(long samples) : SBag(QStringLiteral("Src")) {
    InsertObject(&m_Result, -1);
    ResultHeader h;
    h.m_NumSamples = samples;
    h.m_NumRecords = 1;
    h.m_VerPerCode = 1e-4;
    h.m_HorPerSample = 1e-9;
    // The header gives the record its size, so it must be set before the loop below, which runs
    // over Samples().size().
    m_Result.SetHeader(h);
    uint64_t s = 99;
    for (size_t i = 0; i < m_Result.Samples().size(); ++i) {
      // A fixed seed and unsigned arithmetic that wraps modulo 2^64 give the same noise on every
      // run. The top three bits add 0 to 7, so the codes stay between -12000 and 12007 and fit 16
      // bits.
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      m_Result.Samples()[i] = static_cast<int16_t>(std::lround(12000 * std::sin(0.0123 * double(i)) + double(s >> 61)));
    }
  }
  // m_Result is destroyed before the base class that lists it as a child, so it has to be taken
  // out here, while both still exist.
  ~Source() override { RemoveObject(&m_Result); }
  int NumResult() override { return 1; }
  CResult* Result(int) override { return &m_Result; }
  CShortResult m_Result;
};

// Owns the whole object tree by value; root only gets pointers to the other members. The
// destructor body unhooks them in reverse order while all are still alive, and root, declared
// first, is destroyed last.
struct Tree {
  explicit Tree(long samples) : src(samples) {
    for (ISObject* b : std::initializer_list<ISObject*>{&src, &math, &measure})
      root.InsertObject(b, -1);
  }
  ~Tree() {
    for (ISObject* b : std::initializer_list<ISObject*>{&measure, &math, &src})
      root.RemoveObject(b);
  }
  // The source is given by name, not by pointer: "Src" is the name Source gives itself in its
  // constructor. The node comes from the measure manager, and callers use it only while the Tree
  // lives.
  CMeasure* Node(const QString& op, const QString& source) {
    CMeasure* n = measure.AddMeasure(QString());
    n->m_Source.SetValue(source);
    n->m_Operator.SetValue(op);
    return n;
  }
  Bag root{QStringLiteral("Root")};
  Source src;
  CMathManager math{nullptr};
  CMeasureManager measure{nullptr};
};

void BM_SndrAnalysis(benchmark::State& state) {
  constexpr long n = 262144;
  Tree t(n);
  CMath* f = t.math.AddMath();
  f->m_Source.SetValue(QStringLiteral("Src"));
  f->GetFft()->m_MaxSize.SetValue(QStringLiteral("262144"));
  // The transform is calculated once, ahead of the timing, so the loop measures the analysis of a
  // finished spectrum and not the FFT.
  f->GetFft()->Calculate(true);
  CMeasure* node = t.Node(QStringLiteral("SNDR"), QStringLiteral("Math.F1"));
  // 2 * n doubles are 524288 values, or 4 MiB copied per reference call. Filling both vectors
  // beforehand keeps first-touch page faults out of the timing.
  std::vector<double> from(2 * n, 1.0), to(2 * n);
  QString text;
  Compare(
      state,
      [&] {
        // Starting each pass from empty text means the label set after the loop holds the result
        // of one pass, however many ran.
        text.clear();
        node->AnalyseSpectrum(CMeasure::Sndr, text, node->Calculator());
        benchmark::DoNotOptimize(text.data());
      },
      [&] {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(double));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      });
  // Reports the size the transform really used, which shows whether the 262144 asked for was
  // reached.
  state.counters["size"] = static_cast<double>(f->GetFft()->GetSize());
  state.SetLabel(text.toStdString());
}
BENCHMARK(BM_SndrAnalysis)->Unit(benchmark::kMicrosecond);

// Shared body of the record benchmarks; op is the operator's name as the node's setting takes it.
// One pass covers 2,500,000 samples of two bytes, so 5,000,000 bytes are counted per iteration.
void RecordCalculator(benchmark::State& state, const char* op) {
  constexpr long samples = 2500000;
  Tree t(samples);
  CMeasure* node = t.Node(QLatin1String(op), QStringLiteral("Src"));
  std::vector<int16_t> from(samples, 7), to(samples);
  Compare(
      state, [&] { node->Calculator()->Calculate(); },
      [&] {
        std::memcpy(to.data(), from.data(), samples * sizeof(int16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * samples * 2);
  // The label carries the value from the last calculation, so the output shows that the operator
  // gave a result and was not merely timed.
  state.SetLabel(node->Result().m_Value.ValueStr(false).toStdString());
}

void BM_Codes(benchmark::State& state) { RecordCalculator(state, "Codes"); }
BENCHMARK(BM_Codes)->Unit(benchmark::kMicrosecond);

void BM_Mean(benchmark::State& state) { RecordCalculator(state, "Mean"); }
BENCHMARK(BM_Mean)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform when QApplication is constructed, so the default must be in place before
  // that. Offscreen lets the benchmark run without a display; a value already set in the
  // environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
