// The panel's window over arbitrary file bytes: the first byte picks the
// window's first line, the second its length, the third the byte budget.
// The window shows one block per planned line, stays within its budget,
// and in valid UTF-8 every "ERROR:" the filter places falls on its "E".
#include <index/LogScanner.h>
#include <index/PanelFileIndex.h>
#include <index/WindowLines.h>

#include <QString>
#include <QTextCodec>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3)
    return 0;
  const int64_t lower = data[0] % 16, span = data[1] % 16, budget = data[2] % 64 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 3);
  const int64_t n = int64_t(size - 3);
  const int fd = memfd_create("window", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes, size_t(n)) != n)
    std::abort();

  zynindex::LogScanner scanner;
  scanner.Reset(QString());
  zynindex::ScanOutput out;
  scanner.Feed(bytes, size_t(n), true, out);
  zynindex::LineEnds ends;
  ends.append(out.lineEnds, out.crLines);

  const zynindex::WindowPlan plan = zynindex::PlanWindow(ends, lower, lower + span, 4000, n, zynindex::kNoCut, budget);
  const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
  const zynindex::WindowText w = zynindex::ReadWindow(path, plan, 4000);
  if (!plan.empty()) {
    if (!w.opened || w.shrunk || w.lines != plan.lines() || w.text.count(QLatin1Char('\n')) + 1 != plan.lines())
      std::abort();
    if (w.text.size() > std::max(budget, plan.lines()) + 2 * plan.lines())
      std::abort();
  }

  QTextCodec::ConverterState state;
  QTextCodec::codecForName("UTF-8")->toUnicode(bytes, int(n), &state);
  if (state.invalidChars == 0 && state.remainingChars == 0) {
    zynindex::WindowPositions positions(fd, plan);
    for (size_t i = 0; i < out.errorOffsets.size(); ++i) {
      if (out.errorOffsets[i] < plan.start || out.errorOffsets[i] >= plan.end)
        continue;
      const int64_t p = positions.positionOf(out.errorOffsets[i], out.errorLines[i]);
      if (p >= 0 && (p >= w.text.size() || w.text.at(int(p)) != QLatin1Char('E')))
        std::abort();
    }
  }
  ::close(fd);
  return 0;
}
