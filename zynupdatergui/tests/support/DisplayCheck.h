// The frame of a check on a private X server: waits that serve the event
// loop, pixel counts on a grabbed screen, and the program's main.
#pragma once

#include <Resources.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace zyndisplay {

inline void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Serves the event loop until done() or ms have passed; done() at the end.
template <class F> bool WaitFor(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms)
    Wait(5);
  return done();
}

// Grabs w's window until missing(image) names nothing (nullptr), within ms:
// what a check looks for lands in later paints. The last grab is left in
// image; answers what is still missing, or nullptr.
template <class F>
const char* GrabUntil(QWidget& w, QImage& image, F missing, int ms = 30000) {
  const char* what = nullptr;
  WaitFor(
      [&] {
        image = w.windowHandle()->screen()->grabWindow(w.winId()).toImage();
        what = missing(image);
        return what == nullptr;
      },
      ms);
  return what;
}

// Pixels of area (clipped to the image) that is() accepts.
inline long Count(const QImage& image, const QRect& area, bool (*is)(const QColor&)) {
  long n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      n += is(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

// The console's colours of error, warning and info lines.
inline bool Red(const QColor& c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
inline bool DarkOrange(const QColor& c) {
  return c.red() > 180 && c.green() > 90 && c.green() < 170 && c.blue() < 60;
}
inline bool DarkGreen(const QColor& c) { return c.red() < 50 && c.green() > 60 && c.green() < 140 && c.blue() < 50; }

// main: check(png path) on the program's resources; 0 when it holds.
inline int Main(int argc, char** argv, bool (*check)(const char* png)) {
  QApplication app(argc, argv);
  InitZynUpdaterGuiResources();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <png>\n", argv[0]);
    return 2;
  }
  return check(argv[1]) ? 0 : 1;
}

} // namespace zyndisplay
