// The editor panel on a real display: over a log with an error, a warning
// and a search match far apart, its span slider shows a red, a coral and a
// dark violet mark at the rows the line numbers give, and nothing red
// elsewhere. The screen is saved to the path of the first argument.
// Run by ondrel's display_test.sh on a private X server.
#include <Resources.h>
#include <console/EditorPanel.h>
#include <index/QxtSpanSlider.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>

#include <DisplayCheck.h>

namespace {

using zyndisplay::Count;
using zyndisplay::WaitFor;

bool Fail(const char* what) {
  std::fprintf(stderr, "panel display check: %s\n", what);
  return false;
}




bool Red(const QColor& c) { return c.red() > 220 && c.green() < 40 && c.blue() < 40; }
bool Coral(const QColor& c) { return c.red() > 230 && c.green() > 105 && c.green() < 150 && c.blue() > 60 && c.blue() < 100; }
bool DarkViolet(const QColor& c) { return c.red() > 120 && c.red() < 175 && c.green() < 30 && c.blue() > 185; }

constexpr int kLines = 1000, kErrorLine = 100, kWarnLine = 500, kMatchLine = 800;

bool Check(const char* png) {
  QTemporaryDir dir;
  const QString path = dir.filePath("marks.log");
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
      return Fail("cannot write the log");
    for (int i = 1; i <= kLines; ++i) {
      const char* head = i == kErrorLine ? "ERROR: " : i == kWarnLine ? "WARN : " : "INFO : ";
      f.write(QByteArray(head) + "record " + QByteArray::number(i) + (i == kMatchLine ? " needle" : "") + "\n");
    }
  }
  EditorPanel panel;
  panel.resize(900, 700);
  panel.show();
  if (!QTest::qWaitForWindowExposed(&panel))
    return Fail("window not shown");
  QxtSpanSlider* slider = panel.spanSlider();
  panel.openFile(path);
  if (!WaitFor([&] { return slider->maximum() == kLines + 1; }, 30000))
    return Fail("not indexed");
  panel.findChild<QComboBox*>("searchBox")->lineEdit()->setText("needle");
  if (!WaitFor([&] { return !slider->shownSearchRows().isEmpty() && !slider->shownErrorRows().isEmpty(); }, 30000))
    return Fail("no marks");
  const int groove = slider->grooveHeight();
  const QPoint origin = slider->mapTo(&panel, QPoint(0, 0));
  // Rows count from the groove's top, a fraction of the file (line /
  // line-index entries) of its height.
  const int top = origin.y() + slider->grooveTop();
  const auto row = [&](int line) { return top + qRound(double(line) / (kLines + 1) * groove); };
  std::printf("groove %d px; rows %d %d %d\n", groove, row(kErrorLine), row(kWarnLine), row(kMatchLine));
  QImage image;
  const char* missing = zyndisplay::GrabUntil(panel, image, [&](const QImage& shot) -> const char* {
    const auto markAt = [&](int y, bool (*is)(const QColor&)) {
      return Count(shot, QRect(origin.x() + 5, y - 3, slider->width() - 12, 7), is) >= 4;
    };
    if (!markAt(row(kErrorLine), Red))
      return "no red mark at the error";
    if (!markAt(row(kWarnLine), Coral))
      return "no coral mark at the warning";
    if (!markAt(row(kMatchLine), DarkViolet))
      return "no dark violet mark at the match";
    if (markAt(row(kWarnLine), Red) || markAt(row(kMatchLine), Red))
      return "a red mark where no error is";
    return nullptr;
  });
  image.save(QString::fromLocal8Bit(png));
  if (missing != nullptr)
    return Fail(missing);
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }
