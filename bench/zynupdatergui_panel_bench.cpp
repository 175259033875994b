// The editor panel over a 1 GiB log made here: from openFile to the last
// FileIndexed on an offscreen panel whose GUI thread runs its event loop,
// with an empty search box, beside
// `LC_ALL=C grep -c -F -e 'ERROR:' -e 'WARN :'` on the same file in the same
// run, hot cache after one warm-up of each. Also the time to the first page,
// and a whole-file search beside `LC_ALL=C grep -c -i -F`.
#include "MedianRatioSummary.h"
#include "ZynUpdaterGuiBenchLog.h"

#include <console/EditorPanel.h>
#include <index/FileReaderWriter.h>
#include <index/FileSearcher.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr long long kMiB = 1024;
constexpr int kHungMs = 600000;
const char* kSearch = "channel 3";

struct Fixture {
  QTemporaryDir dir;
  QString path;
  long long grepCount = -1, grepSearch = -1, wcLines = -1;
  std::vector<double> firstPageMs, searchMs, grepSearchMs;
};
Fixture* g_Fixture = nullptr;

std::string Grep(const std::string& options) {
  return "LC_ALL=C grep -c " + options + " '" + g_Fixture->path.toStdString() + "'";
}
std::string GrepIndex() { return Grep("-F -e 'ERROR:' -e 'WARN :'"); }
std::string GrepSearch() { return Grep("-i -F -e '" + std::string(kSearch) + "'"); }

// Runs the GUI event loop until done() or the bound. The loop sleeps
// between events as a program's does: processEvents with a time limit
// ignores WaitForMoreEvents and spun, taking a core from the workers it
// waited for. The tick bounds each wait.
template <class F> bool RunUntil(F done) {
  QElapsedTimer t;
  t.start();
  QTimer tick;
  tick.start(5);
  while (!done() && t.elapsed() < kHungMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

// One open: the time to the first page and to the last report, in ms.
bool OpenOnce(EditorPanel& panel, double* firstPage, double* indexed) {
  qlonglong last = -1;
  const auto c = QObject::connect(panel.readerWriter(), &FileReaderWriter::FileIndexed, &panel,
                                  [&](QString, qlonglong lines) { last = lines; });
  QElapsedTimer t;
  t.start();
  panel.openFile(g_Fixture->path);
  const bool first = RunUntil([&] { return panel.editor()->filePath() == g_Fixture->path; });
  *firstPage = double(t.nsecsElapsed()) / 1e6;
  const bool all = first && RunUntil([&] { return last == g_Fixture->wcLines + 1; });
  *indexed = double(t.nsecsElapsed()) / 1e6;
  QObject::disconnect(c);
  return all;
}

EditorPanel* g_Panel = nullptr;

void BM_PanelIndex(benchmark::State& state) {
  for (auto _ : state) {
    double first = 0, indexed = 0;
    if (!OpenOnce(*g_Panel, &first, &indexed)) {
      state.SkipWithError("the panel did not index the log");
      break;
    }
    state.SetIterationTime(indexed / 1e3);
    g_Fixture->firstPageMs.push_back(first);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void BM_GrepCount(benchmark::State& state) {
  for (auto _ : state)
    if (benchlog::RunCount(GrepIndex()) != g_Fixture->grepCount) {
      state.SkipWithError("grep's count changed");
      break;
    }
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

// Outside the two timed series: a whole-file search from the first page,
// beside grep -c -i on the same file.
bool SearchOnce(EditorPanel& panel, double* ms) {
  QString text;
  qlonglong matches = -1;
  const auto c = QObject::connect(panel.fileSearcher(), &FileSearcher::SearchProcessed, &panel,
                                  [&](QString s, qlonglong n, qlonglong) {
                                    text = s;
                                    matches = n;
                                  });
  QLineEdit* edit = panel.findChild<QComboBox*>(QStringLiteral("searchBox"))->lineEdit();
  if (!edit->text().isEmpty()) {
    edit->clear();
    RunUntil([&] { return text.isEmpty() && matches == 0; });
  }
  QElapsedTimer t;
  t.start();
  edit->setText(QString::fromLatin1(kSearch));
  const bool done = RunUntil([&] { return text == QLatin1String(kSearch) && matches >= 0; });
  *ms = double(t.nsecsElapsed()) / 1e6;
  QObject::disconnect(c);
  return done && matches == g_Fixture->grepSearch;
}

} // namespace

BENCHMARK(BM_PanelIndex)->Arg(kMiB)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrepCount)->Arg(kMiB)->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The offscreen platform's note on every shown window is not a result.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (!m.contains(QLatin1String("propagateSizeHints")))
      std::fprintf(stderr, "%s\n", qPrintable(m));
  });
  QApplication app(argc, argv);
  Fixture fixture;
  g_Fixture = &fixture;
  fixture.path = fixture.dir.filePath("bench.log");
  // The panel's recent-file list goes to the bench's own folder.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, fixture.dir.path());
  if (!fixture.dir.isValid() || !benchlog::MakeLog(fixture.path, kMiB << 20)) {
    std::fprintf(stderr, "cannot write the bench log\n");
    return 1;
  }
  fixture.wcLines = benchlog::RunCount("wc -l < '" + fixture.path.toStdString() + "'");
  fixture.grepCount = benchlog::RunCount(GrepIndex()); // also the grep warm-up
  fixture.grepSearch = benchlog::RunCount(GrepSearch());
  EditorPanel panel;
  panel.resize(900, 700);
  panel.show();
  g_Panel = &panel;
  double first = 0, indexed = 0;
  if (!OpenOnce(panel, &first, &indexed)) { // the panel's warm-up
    std::fprintf(stderr, "the panel did not index the log\n");
    return 1;
  }
  std::printf("bench log: %lld lines, %lld with ERROR: or WARN :, %lld with \"%s\"\n", fixture.wcLines,
              fixture.grepCount, fixture.grepSearch, kSearch);
  benchsummary::MedianRatioSummary reporter("BM_PanelIndex/", "BM_GrepCount/", "panel / grep -c");
  const int rc = benchsummary::RunWithSummary(argc, argv, reporter, {"1024"});

  for (int i = 0; i < 5; ++i) {
    double ms = 0;
    if (!SearchOnce(panel, &ms)) {
      std::fprintf(stderr, "the search did not find grep's count\n");
      return 1;
    }
    fixture.searchMs.push_back(ms);
    QElapsedTimer t;
    t.start();
    if (benchlog::RunCount(GrepSearch()) != fixture.grepSearch)
      return 1;
    fixture.grepSearchMs.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  auto print = [](const char* name, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (!v.empty())
      std::printf("  %-34s: %10.1f %10.1f %10.1f\n", name, v.front(), v[v.size() / 2], v.back());
  };
  std::printf("\nmin / median / max (ms):\n");
  print("openFile to the first page", fixture.firstPageMs);
  print("whole-file search (panel)", fixture.searchMs);
  print("grep -c -i -F (same file)", fixture.grepSearchMs);
  std::vector<double> a = fixture.searchMs, b = fixture.grepSearchMs;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::printf("  %-34s: %10.2f (goal <= 2)\n", "search / grep -c -i -F (medians)", a[a.size() / 2] / b[b.size() / 2]);
  return rc;
}
