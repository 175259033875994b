// The console on a real display: an editor whose built-in monitor is fed
// by a client shows the client's error, warning and info lines in red, dark
// orange and dark green, line numbers on light grey starting at the offset,
// and red and coral ticks on its scroll bar at the height of the error and
// warning lines. The screen is saved to the path of the first argument.
// Run by ondrel's display_test.sh on a private X server.
#include <MonitorTestSupport.h>

#include <Resources.h>
#include <console/Editor.h>
#include <console/EditorScrollBar.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <thread>
#include <cstdio>
#include <unistd.h>

#include <DisplayCheck.h>

namespace {

using zyndisplay::Count;
using zyndisplay::DarkGreen;
using zyndisplay::DarkOrange;
using zyndisplay::Red;
using zyndisplay::WaitFor;

bool Fail(const char* what) {
  std::fprintf(stderr, "console display check: %s\n", what);
  return false;
}



bool Coral(const QColor& c) { return c.red() > 220 && c.green() > 100 && c.green() < 150 && c.blue() > 60 && c.blue() < 110; }
bool LightGrey(const QColor& c) { return c.red() == 192 && c.green() == 192 && c.blue() == 192; }

bool Check(const char* png) {
  const uint16_t port = zyntest::FreeMonitorPort();
  zynmon::SetMonitorPort(port);
  Editor editor;
  editor.setWindowIcon(QIcon(QStringLiteral("://Images/zynupdatergui.png")));
  editor.setReadOnly(true);
  editor.setLineNumberOffset(4000);
  QFont font = editor.font();
  font.setPointSize(14);
  editor.setFont(font);
  editor.resize(900, 600);
  editor.show();
  if (!QTest::qWaitForWindowExposed(&editor))
    return Fail("window not shown");
  editor.startZynMon(1, 0xFFFFFFFF, 0, 0xFFFFFFFF);
  zyntest::RawClient client;
  if (!WaitFor([&] { return editor.toPlainText().contains(QStringLiteral("ZYN Monitor started!")); }, zyntest::kHungMs))
    return Fail("the monitor did not start");
  // The client blocks on each acknowledgement; the console must keep taking
  // text meanwhile, as it does for a real traced process.
  std::atomic<bool> done{false};
  std::atomic<bool> sent{false};
  std::thread feeder([&]() {
    bool ok = client.Handshake(port, getpid()) && client.Message("ERROR: ", "early failure\n");
    for (int i = 0; ok && i < 120; ++i)
      ok = client.Message(i == 15 ? "WARN : " : "", "filler " + std::to_string(i) + "\n");
    ok = ok && client.Message("ERROR: ", "the board did not answer\n") &&
         client.Message("WARN : ", "the clock is not locked\n") && client.Message("INFO : ", "acquisition started\n");
    sent = ok;
    done = true;
  });
  WaitFor([&] { return done.load(); }, zyntest::kHungMs);
  feeder.join();
  if (!sent)
    return Fail("messages not acknowledged");
  if (!WaitFor([&] { return editor.toPlainText().contains(QStringLiteral("INFO : acquisition started")); },
               zyntest::kHungMs))
    return Fail("the last line did not arrive");

  // Hand the error and warning positions over as the occurrence filter does.
  QVector<int> errors, warnings;
  for (QTextBlock b = editor.document()->firstBlock(); b.isValid(); b = b.next()) {
    if (b.text().contains(QStringLiteral("ERROR:")))
      errors << b.position();
    if (b.text().contains(QStringLiteral("WARN :")))
      warnings << b.position();
  }
  if (errors.size() < 2 || warnings.isEmpty())
    return Fail("error and warning lines not found");
  editor.criticalFree().acquire(1);
  const int slot = editor.nextCriticalSlot();
  editor.errorSlot(slot) = errors;
  editor.warnSlot(slot) = warnings;
  editor.setCriticalWriteSlot(slot);
  editor.criticalReady().release(1);
  editor.criticalReady().acquire(1);
  editor.publishCriticalSlot();
  editor.criticalFree().release(1);
  editor.updateCriticalMarks(true);

  auto* bar = static_cast<EditorScrollBar*>(editor.verticalScrollBar());
  const QRect barRect(bar->mapTo(&editor, QPoint(0, 0)), bar->size());
  const QRect text(editor.viewport()->mapTo(&editor, QPoint(0, 0)), editor.viewport()->size());
  const int areaWidth = editor.lineNumberAreaWidth();
  const QRect numbers(text.left() - areaWidth, text.top(), areaWidth, text.height());
  // Ticks: the early error and warning near the top; the late ones lie
  // under the slider at the bottom.
  const int h = bar->markAreaHeight();
  const double lines = editor.document()->lineCount();
  const auto tickRow = [&](int position) {
    return barRect.top() + bar->grooveRect().top() +
           int(std::floor(editor.lineOfPosition(position) / lines * h + 0.5));
  };
  const auto tickAt = [&](const QImage& image, int y, bool (*is)(const QColor&)) {
    return Count(image, QRect(barRect.left() + 5, y - 2, barRect.width() - 10, 5), is) >= 3;
  };
  // Grabbed until the text's colours and the ticks are painted.
  QImage image;
  const char* missing = zyndisplay::GrabUntil(
      editor, image,
      [&](const QImage& shot) -> const char* {
        if (Count(shot, text, Red) < 30 || Count(shot, text, DarkOrange) < 30 || Count(shot, text, DarkGreen) < 30)
          return "the level colours are missing from the text";
        if (Count(shot, numbers, LightGrey) < numbers.width() * numbers.height() / 2)
          return "no light grey line-number area";
        if (!tickAt(shot, tickRow(errors.first()), Red))
          return "no red tick at the early error";
        if (!tickAt(shot, tickRow(warnings.first()), Coral))
          return "no coral tick at the early warning";
        return nullptr;
      },
      zyntest::kHungMs);
  image.save(QString::fromLocal8Bit(png));
  std::printf("text: red %ld, dark orange %ld, dark green %ld\n", Count(image, text, Red),
              Count(image, text, DarkOrange), Count(image, text, DarkGreen));
  if (missing)
    return Fail(missing);
  if (tickRow(warnings.first()) - tickRow(errors.first()) < 20)
    return Fail("the early ticks are not apart");
  if (Count(image, QRect(barRect.left() + 5, barRect.top() + bar->grooveRect().top() + h / 3, barRect.width() - 10, h / 3),
            Red) > 0)
    return Fail("a tick where no error is");
  editor.stopZynMon();
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }
