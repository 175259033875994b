// Saving one result of 2,500,000 codes in each waveform format, beside a
// plain write() of the same bytes to the same folder in the same run; the
// ASCII lines also beside snprintf of them into memory. The ratios are
// printed at the end.
#include <data/CAsciiData.h>
#include <data/CBinaryData.h>
#include <data/CHDF5Data.h>
#include <data/CShortResult.h>
#include <data/CTrcData.h>
#include <data/IResultContainer.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// At two bytes a code this is 5,000,000 bytes of samples, before any format's own overhead.
constexpr long kCodes = 2500000;

// Container with a single result, which it owns: Result ignores its index and returns the address
// of the member, so the pointer is good as long as the Source lives.
struct Source : IResultContainer {
  CShortResult result;
  int NumResult() override { return 1; }
  CResult* Result(int) override { return &result; }
  Source() {
    result.m_NumSamples.SetValue(kCodes, true);
    result.m_HorPerSample.SetValue(1e-9, true);
    result.m_VerPerCode.SetValue(2.5 / 32768, true);
    auto& codes = result.Samples();
    // 7919 is odd, so each run of 65536 samples takes every 16-bit code once. Sample 0 is -32768,
    // sample 1 is -24849.
    for (size_t i = 0; i < codes.size(); ++i)
      codes[i] = int16_t(int(i * 7919 % 65536) - 32768);
  }
};

// Built on the first call, then shared by the saves and the snprintf loop.
Source& Data() {
  static Source source;
  return source;
}

// Both sides of a pair write here, so they meet the same file system. QTemporaryDir removes the
// folder at exit.
QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Save = std::function<int(const QString&)>;

// The lambdas run after this function has returned, so they hold path and save by value.
void Register(const std::string& name, const char* extension, Save save) {
  const QString path = Folder().filePath(QStringLiteral("save") + QLatin1String(extension));
  benchmark::RegisterBenchmark(("Save/" + name).c_str(), [path, save](benchmark::State& state) {
    for (auto _ : state)
      if (save(path) != 0)
        state.SkipWithError("the save failed");
    // Counts the finished file's size, so the rate includes headers and text, not just the codes.
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("PlainWrite/" + name).c_str(), [path, save](benchmark::State& state) {
    // An untimed save supplies the bytes, so this run doesn't depend on the Save/ one having been
    // selected.
    save(path);
    const QByteArray bytes = Bytes(path);
    // The suffix comes without its dot: save.csv gives plaincsv, which keeps the reference apart
    // from the saved file.
    const QByteArray plain = QFile::encodeName(Folder().filePath(QStringLiteral("plain") + QFileInfo(path).suffix()));
    for (auto _ : state) {
      const int fd = ::open(plain.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // A short write counts as a failure, since the comparison needs all bytes written.
      if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        state.SkipWithError("the plain write failed");
      if (fd >= 0)
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
  })->Unit(benchmark::kMillisecond);
}

void BM_SnprintfLines(benchmark::State& state) {
  CShortResult& r = Data().result;
  std::string text;
  // A line such as 1.00000e-09,-1.89583e+00 takes 25 bytes with its newline, so 26 a line avoids
  // regrowth while timing.
  text.reserve(size_t(kCodes) * 26);
  char line[32];
  for (auto _ : state) {
    text.clear();
    text += "Type:Short\n";
    for (long i = 0; i < kCodes; ++i) {
      const int n = std::snprintf(line, sizeof line, "%0.5e,%0.5e\n", double(i) * r.m_HorPerSample.Value(),
                                  r.Samples()[size_t(i)] * r.m_VerPerCode.Value() + r.m_VerAtZero.Value());
      text.append(line, size_t(n));
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Mean real time per run name, for the ratios.
class Ratios : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregates and failed runs are left out; with repetitions the last one stays.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Print() const {
    std::printf("\nSaved against a plain write() of the same bytes (same folder, same run):\n");
    for (const char* name : {"ASCII", "Binary", "HDF5", "TRC"})
      Ratio(std::string("Save/") + name, std::string("PlainWrite/") + name);
    std::printf("The ASCII lines against snprintf of them into memory:\n");
    Ratio("Save/ASCII", "SnprintfLines");
  }

private:
  // Times are in each run's own unit, so both must use the same one. 30 ms over 10 ms prints 3.00;
  // a missing run prints nothing.
  void Ratio(const std::string& a, const std::string& b) const {
    auto x = m_Times.find(a), y = m_Times.find(b);
    if (x != m_Times.end() && y != m_Times.end() && y->second > 0)
      std::printf("  %-12s / %-18s %6.2f\n", a.c_str(), b.c_str(), x->second / y->second);
  }
  std::map<std::string, double> m_Times;
};

} // namespace

// Print looks the time up under this name.
BENCHMARK(BM_SnprintfLines)->Name("SnprintfLines")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Static, so the lambdas below can use the savers without capturing them.
  static CAsciiData ascii;
  static CBinaryData binary;
  static CHDF5Data hdf5;
  static CTrcData trc;
  Register("ASCII", ".csv", [](const QString& p) { return ascii.SaveData(p, &Data()); });
  Register("Binary", ".bin", [](const QString& p) { return binary.SaveData(p, &Data(), true, nullptr); });
  Register("HDF5", ".h5", [](const QString& p) { return hdf5.SaveData(p, &Data(), true, nullptr); });
  Register("TRC", ".trc", [](const QString& p) { return trc.SaveData(p, &Data(), nullptr); });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Print();
  benchmark::Shutdown();
  return 0;
}
