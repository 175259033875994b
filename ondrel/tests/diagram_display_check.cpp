// Digitizer1's first channel on a real display: its block diagram and the
// channel preview in one window, beside the shipped hierarchy. The screen
// (saved to the path of the first argument) shows the "Name" and "DC
// offset" editors white on the picture at their places, and the preview's
// black grid with its yellow trace left of and between its value labels.
// Run by graph_display_test.sh under xvfb-run.
#include "DisplayCheckDriver.h"
#include "support/HangBound.h"

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <shell/CMainApplication.h>
#include <views/CChannelImage.h>
#include <views/CFunctionDiagrams.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Tallies of one image area. A pixel that fits none of the three colours counts only in the total,
// so the shares are taken of the whole area.
struct Counts {
  long white = 0;
  long black = 0;
  long yellow = 0;
  long all = 0;
};

// Puts each pixel in at most one colour. The limits leave room for slight shading: a mid grey is
// neither white nor black, and yellow needs strong red and green with little blue.
Counts Classify(const QImage& image) {
  Counts c;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      const int r = p.red(), g = p.green(), b = p.blue();
      ++c.all;
      if (r > 240 && g > 240 && b > 240)
        ++c.white;
      else if (r < 24 && g < 24 && b < 24)
        ++c.black;
      else if (r > 150 && g > 120 && b < 80)
        ++c.yellow;
    }
  return c;
}

// The widget's area in screen coordinates, the same ones in which the grabbed screen is cut.
QRect Global(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Inside an editor, off its text and its border: the editors' white.
QRect Inner(const QRect& r) { return r.adjusted(r.width() * 2 / 3, 4, -3, -4); }
// More than nine tenths must be white. The minimum of 20 pixels fails an editor that is too small
// to judge or has no area at all.
bool White(const Counts& c) { return c.all > 20 && c.white * 10 > c.all * 9; }
// Black must cover over half the area, and more than 100 yellow pixels must show a trace and not
// just a few stray dots.
bool Grid(const Counts& c) { return c.all > 1000 && c.black * 2 > c.all && c.yellow > 100; }

// Uses the same tests as the colour checks at the end, so waiting stops only when those would
// pass. The positions are not part of it.
bool Painted(const QImage& screen, const QRect& nameEditor, const QRect& offsetEditor, const QRect& picture) {
  return White(Classify(screen.copy(Inner(nameEditor)))) && White(Classify(screen.copy(Inner(offsetEditor)))) &&
         Grid(Classify(screen.copy(picture)));
}

} // namespace

int main(int argc, char** argv) {
  DisplayCheck display(argc, argv);
  if (!display.Ready())
    return 1;
  const QString shot = display.Shot();

  // The callback below runs once per round, so what must last from one round to the next, or be
  // read after the run, lives out here. The rectangles and the screen are those of the latest
  // round.
  QImage screen;
  QRect name, offset, nameEditor, offsetEditor, picture, top, bottom;
  QString topText, bottomText;
  std::unique_ptr<QWidget> window;
  CChannelDiagram* diagram = nullptr;
  CChannelImage* preview = nullptr;
  CChannel* channel = nullptr;
  QElapsedTimer exposed;
  const int code = display.Run(
      "the channel diagram was not shown in time",
      [&](CMainApplication& root) {
        // The window is built once, as soon as the digitizer has a channel and no modal dialog is
        // open. The round then ends, so that the window can be shown before it is looked at.
        if (!window) {
          auto* digitizer = dynamic_cast<CDigitizer*>(root.GetObject(QStringLiteral("Acquisition.Digitizer1")));
          if (!digitizer || digitizer->m_vecChannel.empty() || QApplication::activeModalWidget())
            return Round::Again;
          channel = digitizer->m_vecChannel[0];
          window = std::make_unique<QWidget>();
          auto* layout = new QHBoxLayout(window.get());
          // The diagram and the preview start without a parent. Adding them to the layout gives
          // them to the window, which deletes them.
          diagram = new CChannelDiagram;
          diagram->Setup(channel);
          preview = new CChannelImage(QStringLiteral("ChannelImage"));
          preview->SetBag(channel);
          layout->addWidget(diagram);
          layout->addWidget(preview, 0, Qt::AlignTop);
          window->setWindowTitle(QStringLiteral("Channel diagram"));
          window->move(0, 0);
          window->show();
          return Round::Again;
        }
        QWindow* handle = window->windowHandle();
        if (!handle || !handle->isExposed())
          return Round::Again;
        // The time limit for painting starts at the first round in which the window is exposed, so
        // a slow start does not use it up.
        if (!exposed.isValid())
          exposed.start();
        // Grabbed until the editors and the preview's grid are painted, within
        // the bound; the checks below tell what is missing after it.
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        CDiagram* frame = diagram->Frame();
        const QPoint origin = frame->mapToGlobal(QPoint(0, 0));
        // The rectangles are relative to the diagram's frame and are moved to the screen by its
        // origin. They tell where the editors belong; the next ones tell where they are.
        name = diagram->Rects().at(QStringLiteral("Name")).translated(origin);
        offset = diagram->Rects().at(QStringLiteral("DC offset")).translated(origin);
        nameEditor = Global(frame->Widget(channel->GetProperty(QStringLiteral("Name")))->Editor());
        offsetEditor = Global(frame->Widget(channel->GetProperty(QStringLiteral("DC offset")))->Editor());
        picture = Global(&preview->Picture());
        const QPixmap shown = preview->Picture().pixmap(Qt::ReturnByValue);
        // The pixmap sits centred in its label.
        picture = QRect(picture.center() - QPoint(shown.width() / 2, shown.height() / 2), shown.size());
        top = Global(&preview->TopLabel());
        bottom = Global(&preview->BottomLabel());
        // The texts are copied because the window is given up in the last callback, and the checks
        // after the run must not touch its widgets.
        topText = preview->TopLabel().text();
        bottomText = preview->BottomLabel().text();
        if (!Painted(screen, nameEditor, offsetEditor, picture) && exposed.elapsed() < ondreltest::kHungMs)
          return Round::Again;
        return Round::Done;
      },
      nullptr, Start::Now, [&] { window.reset(); });
  if (code != 0)
    return code;
  // Saved before the checks, so the picture is there to look at when one of them fails.
  if (!screen.save(shot)) {
    std::fprintf(stderr, "the screen could not be saved to %s\n", qPrintable(shot));
    return 1;
  }
  bool ok = true;
  // Reports a failed check and goes on, so one run names everything that is wrong.
  auto check = [&](bool good, const char* what) {
    if (!good) {
      std::fprintf(stderr, "%s\n", what);
      ok = false;
    }
  };
  const Counts n = Classify(screen.copy(Inner(nameEditor)));
  const Counts o = Classify(screen.copy(Inner(offsetEditor)));
  const Counts p = Classify(screen.copy(picture));
  std::printf("Name editor %d,%d %dx%d white %ld of %ld; DC offset editor %d,%d %dx%d white %ld of %ld\n",
              nameEditor.x(), nameEditor.y(), nameEditor.width(), nameEditor.height(), n.white, n.all, offsetEditor.x(),
              offsetEditor.y(), offsetEditor.width(), offsetEditor.height(), o.white, o.all);
  std::printf("preview picture %d,%d %dx%d: black %ld, yellow %ld of %ld; labels \"%s\" \"%s\"\n", picture.x(),
              picture.y(), picture.width(), picture.height(), p.black, p.yellow, p.all, qPrintable(topText),
              qPrintable(bottomText));
  // The editor has to lie wholly inside its place on the diagram; it may be smaller.
  check(name.contains(nameEditor), "the Name editor is not at its place");
  check(offset.contains(offsetEditor), "the DC offset editor is not at its place");
  check(White(n), "the Name editor is not white");
  check(White(o), "the DC offset editor is not white");
  check(Grid(p), "the preview shows no grid picture");
  check(!topText.isEmpty() && !bottomText.isEmpty(), "the preview's voltage labels are empty");
  check(top.right() < picture.left() && bottom.right() < picture.left(), "the voltage labels are not left of the grid");
  // Together the labels must span the height of the grid: the top one starts no more than 2 pixels
  // below its upper edge, and the bottom one ends no more than 2 pixels above its lower edge.
  check(top.top() <= picture.top() + 2 && bottom.bottom() >= picture.bottom() - 2,
        "the grid does not stand between its labels");
  return ok ? 0 : 1;
}
