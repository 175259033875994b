// The panel file index: a 1 GiB log made here, indexed from IndexFile to
// its last FileIndexed with an empty search text (marks published to a
// slider and consumed), beside `LC_ALL=C grep -c -F -e 'ERROR:' -e 'WARN :'`
// on the same file in the same run, hot cache after one warm-up of each.
// Checks line ends against `wc -l` and marked lines against grep's count,
// and prints the index's bytes per line.
#include "MedianRatioSummary.h"
#include "ZynUpdaterGuiBenchLog.h"

#include <index/FileReaderWriter.h>
#include <index/PanelFileIndex.h>
#include <index/QxtSpanSlider.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

struct Fixture {
  QTemporaryDir dir;
  QString path;
  long long grepCount = -1;
  long long wcLines = -1;
};

Fixture* g_Fixture = nullptr;

std::string GrepCommand() {
  return "LC_ALL=C grep -c -F -e 'ERROR:' -e 'WARN :' '" + g_Fixture->path.toStdString() + "'";
}

void IndexOnce(benchmark::State* state, bool check) {
  zynindex::PanelFileIndex index;
  QxtSpanSlider slider(Qt::Vertical);
  slider.resize(20, 600);
  slider.grooveHeight();
  FileReaderWriter rw(&index, &slider);
  long long lastCount = -1;
  QObject::connect(&rw, &FileReaderWriter::FileIndexed, &rw, [&](QString, qlonglong lines) {
    lastCount = lines;
    slider.showLatestCriticalAnnotations();
    slider.showLatestSearchAnnotations();
  }, Qt::DirectConnection);
  rw.IndexFile(QString(), g_Fixture->path, 512000, 4000);
  if (!check || state == nullptr)
    return;
  state->PauseTiming();
  std::set<int64_t> marked(index.ErrorLines.begin(), index.ErrorLines.end());
  marked.insert(index.WarnLines.begin(), index.WarnLines.end());
  if (index.Lines.size() - 1 != g_Fixture->wcLines)
    state->SkipWithError("line ends differ from wc -l");
  else if (static_cast<long long>(marked.size()) != g_Fixture->grepCount)
    state->SkipWithError("lines with an occurrence differ from grep -c");
  state->counters["lines"] = double(index.Lines.size() - 1);
  state->counters["index_bytes_per_line"] = double(index.Lines.bytes()) / double(index.Lines.size());
  state->counters["last_FileIndexed"] = double(lastCount);
  state->ResumeTiming();
}

void BM_IndexFile(benchmark::State& state) {
  for (auto _ : state)
    IndexOnce(&state, true);
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void BM_GrepCount(benchmark::State& state) {
  for (auto _ : state)
    if (benchlog::RunCount(GrepCommand()) != g_Fixture->grepCount) {
      state.SkipWithError("grep's count changed");
      break;
    }
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

constexpr long long kMiB = 1024;

} // namespace

BENCHMARK(BM_IndexFile)->Arg(kMiB)->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepCount)->Arg(kMiB)->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fixture fixture;
  g_Fixture = &fixture;
  fixture.path = fixture.dir.filePath("bench.log");
  if (!fixture.dir.isValid() || !benchlog::MakeLog(fixture.path, kMiB << 20)) {
    std::fprintf(stderr, "cannot write the bench log\n");
    return 1;
  }
  fixture.wcLines = benchlog::RunCount("wc -l < '" + fixture.path.toStdString() + "'");
  fixture.grepCount = benchlog::RunCount(GrepCommand()); // also the grep warm-up
  IndexOnce(nullptr, false);                   // the index warm-up
  std::printf("bench log: %lld lines, %lld with ERROR: or WARN :\n", fixture.wcLines, fixture.grepCount);
  benchsummary::MedianRatioSummary reporter("BM_IndexFile/", "BM_GrepCount/", "index / grep -c");
  return benchsummary::RunWithSummary(argc, argv, reporter, {"1024"});
}
