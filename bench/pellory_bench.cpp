// Property bags: a setter delivered to one observer, a lookup on a depth-4
// path and a double written in engineering units; references measured in
// the same run: a plain std::function call, a std::map lookup of the whole
// path, and snprintf of the same double.
#include <Pellory.h>
#include <UEngineeringFormat.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>

namespace {

using Bag = SBag<ISBag, IBag>;

class Observer : public Bag {
public:
  int OnPropertyNotify(ISProperty&, int reasons) override {
    heard += reasons;
    return 0;
  }
  long heard = 0;
};

// Arg 0: no log in the tree; 1: the tree has its log, so each change of the
// current value also writes a log line.
void BM_SetWithOneObserver(benchmark::State& state) {
  Bag root(QStringLiteral("R"));
  SLog log;
  if (state.range(0) != 0)
    root.InsertObject(&log, -1);
  Observer owner;
  owner.SetName(QStringLiteral("Owner"));
  root.InsertObject(&owner, -1);
  SPropertyInt p;
  owner.InitializeProperty(p, QStringLiteral("Samples"), 0, 0, 1 << 30, 1, QStringLiteral("S"), 0);
  int v = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(p.SetValue(++v & 0xffff));
  state.SetItemsProcessed(state.iterations());
  root.RemoveObject(&owner);
  root.RemoveObject(&log);
}
BENCHMARK(BM_SetWithOneObserver)->Arg(0)->Arg(1)->ArgName("log");

void BM_Reference_StdFunctionCall(benchmark::State& state) {
  long heard = 0;
  std::function<int(int)> notify = [&heard](int reasons) {
    heard += reasons;
    return 0;
  };
  int v = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(notify(++v & 6));
  benchmark::DoNotOptimize(heard);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_StdFunctionCall);

void BM_LookupDepth4Path(benchmark::State& state) {
  Bag root(QStringLiteral("R")), a(QStringLiteral("Acquisition")), b(QStringLiteral("Digitizer1")),
      c(QStringLiteral("Channel A"));
  root.InsertObject(&a, -1);
  a.InsertObject(&b, -1);
  b.InsertObject(&c, -1);
  SPropertyDbl offsets[8];
  for (int i = 0; i < 8; ++i)
    c.InitializeProperty(offsets[i], QStringLiteral("Offset %1").arg(i), 0.0, -1.0, 1.0, 0.001, QStringLiteral("V"), 0);
  const QString path = QStringLiteral("Acquisition.Digitizer1.Channel A.Offset 5");
  for (auto _ : state)
    benchmark::DoNotOptimize(root.GetPropertyDbl(path));
  state.SetItemsProcessed(state.iterations());
  b.RemoveObject(&c);
  a.RemoveObject(&b);
  root.RemoveObject(&a);
}
BENCHMARK(BM_LookupDepth4Path);

void BM_Reference_MapLookupOfThePath(benchmark::State& state) {
  std::map<QString, void*> byPath;
  for (int i = 0; i < 32; ++i)
    byPath[QStringLiteral("Acquisition.Digitizer1.Channel A.Offset %1").arg(i)] = &byPath;
  const QString path = QStringLiteral("Acquisition.Digitizer1.Channel A.Offset 5");
  for (auto _ : state)
    benchmark::DoNotOptimize(byPath.find(path));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_MapLookupOfThePath);

void BM_FormatDoubleEngineering(benchmark::State& state) {
  U::CEngineeringFormat format;
  const std::wstring unit = L"Hz";
  double v = 1.25e9;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format.Format(unit, true, U::FORMAT_SI, 20, v, 0).size());
    v += 1.0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDoubleEngineering);

void BM_Reference_SnprintfOfTheDouble(benchmark::State& state) {
  char text[64];
  double v = 1.25e9;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.6g Hz", v));
    v += 1.0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_SnprintfOfTheDouble);

} // namespace
