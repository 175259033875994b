// One exporter update of a binary stream (2,500,000 codes, a file per
// update) beside a plain write() of the same bytes to the same folder in
// the same run; the ratio is printed at the end.
#include <data/CExportManager.h>
#include <data/CShortResult.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr long kCodes = 2500000;

// A source bag holding the result the exporter follows.
struct Source : SBag<ISBag, IBag> {
  Source() : SBag(QStringLiteral("Src")) {
    m_Result.SetName(QStringLiteral("Result"));
    InsertObject(&m_Result, -1);
    m_Result.m_NumSamples.SetValue(kCodes, true);
    m_Result.m_NumRecords.SetValue(1, true);
    m_Result.m_HorPerSample.SetValue(1e-9, true);
    m_Result.m_VerPerCode.SetValue(2.5 / 32768, true);
    auto& codes = m_Result.Samples();
    for (size_t i = 0; i < codes.size(); ++i)
      codes[i] = int16_t(int(i * 7919 % 65536) - 32768);
  }
  ~Source() override { RemoveObject(&m_Result); }
  CShortResult m_Result;
};

struct Tree {
  Tree() : m_Root(QStringLiteral("ondrel")), m_Manager(nullptr) {
    m_Root.InsertObject(&m_Source, -1);
    m_Root.InsertObject(&m_Manager, -1);
    m_Exporter = m_Manager.AddExporter(QString());
    m_Exporter->SetSource(&m_Source);
    m_Exporter->m_FileType.SetValue(QStringLiteral("Binary"));
    m_Exporter->m_DirPath.SetValue(m_Dir.path());
  }
  ~Tree() {
    m_Manager.RemoveAllExporters();
    m_Root.RemoveObject(&m_Manager);
    m_Root.RemoveObject(&m_Source);
  }
  QTemporaryDir m_Dir;
  SBag<ISBag, IBag> m_Root;
  Source m_Source;
  CExportManager m_Manager;
  CExporter* m_Exporter = nullptr;
};

Tree& Data() {
  static Tree tree;
  return tree;
}

QString Written() { return Data().m_Dir.path() + QStringLiteral("//Src_1.bin"); }

void BM_ExporterUpdate(benchmark::State& state) {
  Tree& t = Data();
  for (auto _ : state) {
    // The same file again each time, as the plain write truncates its own.
    t.m_Exporter->m_ResetCounter.Set();
    emit t.m_Manager.SigResultUpdated(&t.m_Source.m_Result);
  }
  const int64_t size = QFile(Written()).size();
  if (size != kCodes * 2)
    state.SkipWithError("the exporter wrote no whole file");
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_PlainWrite(benchmark::State& state) {
  const std::vector<int16_t>& codes = Data().m_Source.m_Result.Samples();
  const size_t bytes = codes.size() * sizeof(int16_t);
  const QByteArray plain = QFile::encodeName(Data().m_Dir.path() + QStringLiteral("/plain.bin"));
  for (auto _ : state) {
    const int fd = ::open(plain.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, codes.data(), bytes) != ssize_t(bytes))
      state.SkipWithError("the plain write failed");
    if (fd >= 0)
      ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Mean real time per run name, for the ratio.
class Ratios : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Print() const {
    auto x = m_Times.find("ExporterUpdate"), y = m_Times.find("PlainWrite");
    if (x != m_Times.end() && y != m_Times.end() && y->second > 0)
      std::printf("\nExporter update against a plain write() of the same bytes (same folder, same run): %.2f\n",
                  x->second / y->second);
  }

private:
  std::map<std::string, double> m_Times;
};

} // namespace

BENCHMARK(BM_ExporterUpdate)->Name("ExporterUpdate")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Name("PlainWrite")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Print();
  benchmark::Shutdown();
  return 0;
}
