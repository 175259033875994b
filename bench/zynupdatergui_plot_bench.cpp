// The plot data reader and the spectrum worker: a 200 MB Int16 item read
// streamed and mapped beside read() and memcpy of the same bytes; an
// "Ascii" file of two million values read both ways beside strtod of the
// same text; a 2^17-sample "FFT Magn;Hann" request beside a bare FFTW
// plan (FFTW_ESTIMATE) and execute of that size. All in the same run; each
// figure is printed with min / median / max of its repetitions and its
// ratio to the reference.
#include <plot/QtVarnDspWorker.h>
#include <plot/QtVarnPlotDataReader.h>
#include <plot/QtVarnPlotItem.h>
#include <plot/SampleFormats.h>

#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "MedianRatioSummary.h"
#include "MemcpyReference.h"
#include "PairRatioSummary.h"
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 200,000,000 bytes hold 100,000,000 Int16 samples. Keep it even, because ReadItem is given half
// of it as the sample count, and that half has to fit an int.
constexpr qint64 kBinaryBytes = 200 * 1000 * 1000;
constexpr int kAsciiValues = 2000000;
// 131072 samples, so the bare real-to-complex transform has 131072 / 2 + 1 = 65537 bins.
constexpr int kFftSamples = 1 << 17;

// The inputs every benchmark reads. The object is local to main and g_Files points at it, so
// benchmarks may run only while main is active. The temporary folder goes with it.
struct Files {
  QTemporaryDir dir;
  QString binary, ascii;
  // The same text that is written to the ascii file, kept in memory so that the byte rates can use
  // its exact length.
  std::string asciiText;
};
Files* g_Files = nullptr;

// Builds an item by filling table columns by number. Column 2 carries two values under different
// roles: the format's name for display and the bytes per sample for editing. The work id set last
// is the one that callers hand back to the reader or the worker.
std::unique_ptr<QtVarnPlotItem> Item(const QString& path, const char* format, int bytes, int maxPlot) {
  auto item = std::make_unique<QtVarnPlotItem>(QVector<QVariant>(QtVarnPlotItem::kColumnCount));
  item->setData(1, path, Qt::DisplayRole);
  item->setData(2, QString::fromLatin1(format), Qt::DisplayRole);
  item->setData(2, bytes, Qt::EditRole);
  item->setData(4, 0, Qt::EditRole);
  item->setData(5, 0, Qt::EditRole);
  item->setData(6, maxPlot, Qt::EditRole);
  item->setData(9, 16, Qt::EditRole);
  item->newDataReadWorkId(1);
  return item;
}

// Times whole reads with one reader and one item for all iterations, so their setup stays outside
// the loop. The caller must pass a format, sample size and maxPlot that agree with each other and
// with the file.
void ReadItem(benchmark::State& state, const QString& path, const char* format, int bytes, int maxPlot, bool mapped,
              int64_t bytesPerRead, int64_t itemsPerRead) {
  QtVarnPlotDataReader reader(zynplot::SampleFormatNames());
  reader.onSignalPlotEnableChanged(false); // the read alone, no statistics
  auto item = Item(path, format, bytes, maxPlot);
  for (auto _ : state) {
    reader.readFile(item->dataReadWorkId(), item.get(), QString(), mapped, false, 1, false);
    // The read was called directly on this thread and tryAcquire does not wait, so a slot that is
    // not ready by now counts as a failed read.
    if (!item->readyDataSlots().tryAcquire(1)) {
      state.SkipWithError("read failed");
      break;
    }
    // Handing the slot back after each read keeps the count of free slots from running down over
    // the iterations.
    item->freeDataSlots().release();
  }
  state.SetBytesProcessed(state.iterations() * bytesPerRead);
  // The binary reads pass 0 here, which leaves the item rate out of their report.
  if (itemsPerRead)
    state.SetItemsProcessed(state.iterations() * itemsPerRead);
}

void BM_BinaryStreamed(benchmark::State& state) {
  ReadItem(state, g_Files->binary, "Int16", 2, int(kBinaryBytes / 2), false, kBinaryBytes, 0);
}
void BM_BinaryMapped(benchmark::State& state) {
  ReadItem(state, g_Files->binary, "Int16", 2, int(kBinaryBytes / 2), true, kBinaryBytes, 0);
}
void BM_PosixRead(benchmark::State& state) {
  // Allocated and zero-filled before the loop, so the timed reads do not pay for touching fresh
  // pages.
  std::vector<char> buffer(kBinaryBytes);
  for (auto _ : state) {
    // Opening and closing belong to the timed part, as the reader also starts from a path in each
    // iteration.
    const int fd = ::open(g_Files->binary.toLocal8Bit().constData(), O_RDONLY);
    qint64 done = 0;
    while (done < kBinaryBytes) {
      // read() may return fewer bytes than asked, so each call continues at done and asks only for
      // what is left.
      const ssize_t r = ::read(fd, buffer.data() + done, size_t(kBinaryBytes - done));
      if (r <= 0)
        break;
      done += r;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kBinaryBytes);
}
void BM_Memcpy(benchmark::State& state) {
  benchsummary::CopyBytes(state, kBinaryBytes);
}

void BM_AsciiStreamed(benchmark::State& state) {
  // The byte rate counts characters of text, not the 8 passed as the sample size.
  ReadItem(state, g_Files->ascii, "Ascii", 8, kAsciiValues, false, int64_t(g_Files->asciiText.size()), kAsciiValues);
}
void BM_AsciiMapped(benchmark::State& state) {
  ReadItem(state, g_Files->ascii, "Ascii", 8, kAsciiValues, true, int64_t(g_Files->asciiText.size()), kAsciiValues);
}
void BM_Strtod(benchmark::State& state) {
  std::vector<double> values(kAsciiValues);
  for (auto _ : state) {
    const char* p = g_Files->asciiText.c_str();
    char* end = nullptr;
    for (int i = 0; i < kAsciiValues; ++i, p = end)
      values[size_t(i)] = std::strtod(p, &end);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(g_Files->asciiText.size()));
  state.SetItemsProcessed(state.iterations() * kAsciiValues);
}

void BM_FftRequest(benchmark::State& state) {
  std::vector<double> samples(kFftSamples);
  for (int i = 0; i < kFftSamples; ++i)
    samples[size_t(i)] = std::sin(i * 0.01) * 1000.0;
  // The path is empty because no file is read: the samples are put into the item by hand below.
  auto item = Item(QString(), "Double", 8, kFftSamples);
  // Advance first, then set the count and pointer, then publish, so the slot is complete when it
  // becomes visible. The slot is given the address of samples, which is declared before the item
  // and therefore outlives it.
  item->advanceDataSlot();
  item->setSlotSampleCount(kFftSamples);
  item->setSlotDataPointer(samples.data());
  item->publishDataSlot();
  QtVarnDspWorker worker;
  for (auto _ : state) {
    worker.doDSP(item->dataReadWorkId(), item.get(), QStringLiteral("FFT Magn;Hann"), 1);
    if (!item->readyDspSlots().tryAcquire(1)) {
      state.SkipWithError("no result");
      break;
    }
    // The result is not looked at. Its slot goes back so that the next request has one to fill.
    item->freeDspSlots().release();
  }
}
void BM_FftwPlanExecute(benchmark::State& state) {
  std::vector<double> samples(kFftSamples, 1.0);
  for (auto _ : state) {
    double* in = static_cast<double*>(fftw_malloc(sizeof(double) * kFftSamples));
    fftw_complex* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (kFftSamples / 2 + 1)));
    fftw_plan plan = fftw_plan_dft_r2c_1d(kFftSamples, in, out, FFTW_ESTIMATE);
    // Filled after planning, which is the order FFTW asks for: planners other than FFTW_ESTIMATE
    // overwrite the arrays.
    std::memcpy(in, samples.data(), sizeof(double) * kFftSamples);
    fftw_execute(plan);
    benchmark::DoNotOptimize(out[1][0]);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
  }
}

// Fixed iterations stop the library from choosing its own count. Each of the five repetitions
// averages three reads.
BENCHMARK(BM_BinaryStreamed)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryMapped)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosixRead)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiStreamed)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiMapped)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strtod)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftRequest)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwPlanExecute)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMicrosecond);


} // namespace

int main(int argc, char** argv) {
  // Items carry a colour swatch: a GUI application, without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Files files;
  g_Files = &files;
  files.binary = files.dir.filePath(QStringLiteral("item.bin"));
  files.ascii = files.dir.filePath(QStringLiteral("item.txt"));
  {
    // The block closes the file, and so flushes it, before any benchmark opens it.
    QFile f(files.binary);
    std::vector<int16_t> chunk(1 << 20);
    // The values wrap around the Int16 range: i = 4681 gives 32767 and i = 4682 gives 32774,
    // stored as -32762.
    for (size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = int16_t(i * 7);
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    for (qint64 left = kBinaryBytes; left > 0;) {
      // A full chunk is 2,097,152 bytes, so 95 of them are written and the last write is cut to
      // 770,560 bytes.
      const qint64 n = std::min<qint64>(left, qint64(chunk.size() * 2));
      f.write(reinterpret_cast<const char*>(chunk.data()), n);
      left -= n;
    }
  }
  {
    char number[32];
    for (int i = 0; i < kAsciiValues; ++i) {
      // i = 0 gives "-50000.00" and a newline, i = 123456 gives "-26544.56" and a comma. The first
      // line has one value and the following ones seven, as a newline comes after each multiple of
      // 7.
      std::snprintf(number, sizeof number, "%d.%02d%c", i % 100000 - 50000, i % 100, i % 7 ? ',' : '\n');
      files.asciiText += number;
    }
    QFile f(files.ascii);
    if (!f.open(QIODevice::WriteOnly) || f.write(files.asciiText.data(), qint64(files.asciiText.size())) < 0)
      return 1;
  }
  // Each pair is a measured benchmark and its reference, matched by function name, so renaming a
  // benchmark means changing it here too. The mapped binary read is listed against both
  // references.
  benchsummary::PairRatioSummary summary({{"BM_BinaryStreamed", "BM_PosixRead"},
                                         {"BM_BinaryMapped", "BM_Memcpy"},
                                         {"BM_BinaryMapped", "BM_PosixRead"},
                                         {"BM_AsciiStreamed", "BM_Strtod"},
                                         {"BM_AsciiMapped", "BM_Strtod"},
                                         {"BM_FftRequest", "BM_FftwPlanExecute"}});
  benchsummary::RunReported(summary, [&] { summary.Print(); });
  benchmark::Shutdown();
  // The ratios are only printed and do not change the exit code.
  return 0;
}
