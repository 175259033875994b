// The plot's tool bar: the marker-line and grid menus keep one direction,
// the buttons switch the canvas and the grid, the POV menu's signals, the
// marker copy, the texts, the zoom lock under the wheel, legend clicks and
// the export to a PDF, and an export that cannot be written.
#include "CapturedMessages.h"
#include "plot_widget_support.h"

#include <DialogWatcher.h>

#include <Resources.h>
#include <plots/QtVarnPlotZoomer.h>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_grid.h>

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

#include <unistd.h>

namespace {

bool SameIcon(const QIcon& icon, const char* name) {
  return icon.pixmap(16, 16).toImage() ==
         QIcon(QStringLiteral("://Images/%1.png").arg(QLatin1String(name))).pixmap(16, 16).toImage();
}

std::vector<std::vector<short>> Waves(int n) {
  std::vector<std::vector<short>> v(size_t(n), std::vector<short>(200));
  for (size_t i = 0; i < v.size(); ++i)
    for (size_t k = 0; k < 200; ++k)
      v[i][k] = short((int(k) % 50) * 4 - 100 + int(i) * 30);
  return v;
}

} // namespace

class PlotToolBarTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    InitZynUpdaterGuiResources();
    plottest::RegisterModelTypes();
  }

  void textsAndIcons() {
    plottest::ShownPlot p(Waves(1));
    QCOMPARE(p.plot.povButton()->toolTip(), QStringLiteral("Turn POV On/Off)"));
    QCOMPARE(p.plot.povAction()->text(), QStringLiteral("Persistence Of Vision"));
    QCOMPARE(p.plot.vGridAction()->text(), QStringLiteral("Vertical Grid"));
    QCOMPARE(p.plot.plotToolBar()->iconSize(), QSize(19, 17));
    QVERIFY(p.plot.gridButton()->isChecked());
    QVERIFY(!p.plot.povButton()->isChecked());
    QVERIFY(p.plot.povAction()->isChecked());
    QVERIFY(!p.plot.maxProfileAction()->isChecked());
    QCOMPARE(p.plot.povButton()->popupMode(), QToolButton::MenuButtonPopup);
    QVERIFY(!p.plot.exportButton()->icon().isNull());
    QVERIFY(SameIcon(p.plot.exportButton()->icon(), "export"));
    QVERIFY(!p.plot.plotCanvas()->cursor().pixmap().isNull());
    QCOMPARE(p.plot.exportDocumentName(), QStringLiteral("QtVarn-Signal.pdf"));
  }

  // Unchecking the only checked direction checks the other; the button
  // switches exactly the checked directions.
  void markerLinesAndGrid() {
    plottest::ShownPlot p(Waves(1));
    QtVarnPlot& plot = p.plot;
    plot.hMarkerLineAction()->setChecked(false);
    plot.vMarkerLineAction()->trigger(); // unchecks the last one
    QVERIFY(plot.hMarkerLineAction()->isChecked());
    QVERIFY(!plot.vMarkerLineAction()->isChecked());
    QVERIFY(SameIcon(plot.markerLineButton()->icon(), "XLineMarker"));
    QVERIFY(!p.canvas->hMarkerLine() && !p.canvas->vMarkerLine()); // button off
    plot.markerLineButton()->setChecked(true);
    QVERIFY(p.canvas->hMarkerLine() && !p.canvas->vMarkerLine());
    plot.vMarkerLineAction()->trigger();
    QVERIFY(p.canvas->hMarkerLine() && p.canvas->vMarkerLine());
    QVERIFY(SameIcon(plot.markerLineButton()->icon(), "XYLineMarker"));

    plot.hGridAction()->setChecked(false);
    plot.vGridAction()->trigger();
    QVERIFY(plot.hGridAction()->isChecked() && !plot.vGridAction()->isChecked());
    QVERIFY(SameIcon(plot.gridButton()->icon(), "rows"));
    QVERIFY(plot.grid()->yEnabled() && !plot.grid()->xEnabled());
    plot.gridButton()->setChecked(false);
    QVERIFY(!plot.grid()->yEnabled() && !plot.grid()->xEnabled() && !plot.grid()->yMinEnabled());
    plot.vGridAction()->setChecked(true);
    plot.gridButton()->setChecked(true);
    QVERIFY(plot.grid()->xEnabled() && plot.grid()->yEnabled() && plot.grid()->xMinEnabled());
  }

  // With the button off the menu only sends three false flags; with no
  // curves a toggle restarts nothing; with curves the profiles follow.
  void persistenceSwitches() {
    plottest::ShownPlot empty({});
    QSignalSpy pov(&empty.plot, &QtVarnPlot::PovSettingsChanged);
    QSignalSpy batches(&empty.plot, &QtVarnPlot::RectOfInterestChanged);
    empty.plot.maxProfileAction()->trigger();
    QCOMPARE(pov.count(), 1);
    QCOMPARE(pov.last().at(1).toBool() || pov.last().at(2).toBool() || pov.last().at(3).toBool(), false);
    empty.plot.povButton()->setChecked(true);
    QCOMPARE(pov.count(), 2);
    QCOMPARE(pov.last().at(2).toBool(), true);
    QCOMPARE(batches.count(), 0);

    plottest::ShownPlot p(Waves(2));
    p.view(0, 200, -150, 150);
    QSignalSpy restarted(&p.plot, &QtVarnPlot::RectOfInterestChanged);
    // The profilers read the switches on their own threads: they are in
    // every curve before the batch leaves, whoever else hears of them.
    QObject::disconnect(&p.plot, &QtVarnPlot::PovSettingsChanged, nullptr, nullptr);
    int switched = 0;
    connect(&p.plot, &QtVarnPlot::RectOfInterestChanged, &p.plot, [&](const QtVarnLodBatch& batch) {
      for (const QtVarnCurveRef& c : batch.curves)
        switched += c->povEnabled() && c->maxProfileEnabled() && !c->minProfileEnabled();
    }, Qt::DirectConnection);
    p.plot.maxProfileAction()->setChecked(true);
    p.plot.povButton()->setChecked(true);
    QCOMPARE(restarted.count(), 1);
    QCOMPARE(switched, 2);
    QCOMPARE(restarted.last().at(0).value<QtVarnLodBatch>().batchSize, 2u);
    // Watched through the painted image, whose lock a render waits for: a
    // look at the profiles themselves takes the lock whose claim a render
    // gives up on, and at the wrong moment no render would come.
    QTRY_VERIFY_WITH_TIMEOUT(plottest::MaxAlpha(p.curve(0)->profileImage()) > 0, zyntest::kHungMs);
    QVERIFY(!p.curve(0)->maxProfile().isEmpty());
    QVERIFY(p.curve(0)->minProfile().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(p.plot.lodDataCurrent(), zyntest::kHungMs);
  }

  void copyMarker() {
    plottest::ShownPlot p(Waves(1));
    QVERIFY(p.drawnView(0, 200, -150, 150));
    QApplication::clipboard()->setText(QStringLiteral("old"));
    p.plot.onCopyMarkerBtnClicked();
    QCOMPARE(QApplication::clipboard()->text(), QString());
    const QPoint at = p.pixel(10, p.samples[0][10]);
    QVERIFY(p.moveTo(at, p.curve(0)));
    p.click(at);
    p.plot.onCopyMarkerBtnClicked();
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("X: 10 [")));
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("; Y: -60 [")));
  }

  // Lock X: the wheel changes only the y range.
  void wheelWithLockX() {
    plottest::ShownPlot p(Waves(1));
    p.view(0, 200, -150, 150);
    p.plot.lockXButton()->setChecked(true);
    const QPoint at(p.canvas->width() / 2, p.canvas->height() / 2);
    QWheelEvent wheel(QPointF(at), QPointF(p.canvas->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p.canvas, &wheel);
    QCOMPARE(p.plot.axisScaleDiv(QwtPlot::xBottom).lowerBound(), 0.0);
    QCOMPARE(p.plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 200.0);
    QVERIFY(p.plot.axisScaleDiv(QwtPlot::yLeft).range() < 300.0);
  }

  // A title that would run under the tool bar moves to the left; on a
  // wider plot it is centred again.
  void titlePlacement() {
    plottest::ShownPlot p(Waves(1), QSize(700, 400));
    p.plot.setTitle(QStringLiteral("A rather long title for a plot of this narrow width, really"));
    p.plot.adjustPlotToolbar();
    QCOMPARE(p.plot.title().renderFlags() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    p.plot.resize(1600, 400);
    QTRY_COMPARE_WITH_TIMEOUT(p.plot.title().renderFlags() & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter),
                              zyntest::kHungMs);
    QCOMPARE(p.plot.plotToolBar()->x(), p.plot.width() - 1 - p.plot.plotToolBar()->width() - 5);
    // Inside a parent, away from its left edge, it stays on the plot.
    QWidget parent;
    p.plot.setParent(&parent);
    p.plot.setGeometry(500, 0, 700, 400);
    p.plot.adjustPlotToolbar();
    QVERIFY(p.plot.rect().contains(p.plot.plotToolBar()->geometry()));
    p.plot.setParent(nullptr);
    QCOMPARE(p.plot.plotToolBar()->y(), 2);
  }

  // While the panner drags, a right click does not also zoom out.
  void zoomOutWhilePanning() {
    plottest::ShownPlot p(Waves(1));
    QwtEventPattern::MousePattern none(Qt::NoButton), right(Qt::RightButton);
    p.plot.DisableZoomOut();
    QCOMPARE(p.plot.zoomer()->mousePattern().at(QwtEventPattern::MouseSelect3).button, none.button);
    p.plot.EnableZoomOut();
    QCOMPARE(p.plot.zoomer()->mousePattern().at(QwtEventPattern::MouseSelect3).button, right.button);
  }

  // A hidden curve's entry stays unchecked; a visible one's unchecks the
  // others.
  void legendClicks() {
    plottest::ShownPlot p(Waves(3));
    auto* legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    p.plot.insertLegend(legend);
    p.plot.updateLegend();
    const auto label = [&](int i) {
      return qobject_cast<QwtLegendLabel*>(legend->legendWidget(p.plot.itemToInfo(p.curve(i).get())));
    };
    QVERIFY(label(0) != nullptr);
    label(0)->setChecked(true);
    label(1)->setChecked(true);
    p.plot.legendChecked(p.plot.itemToInfo(p.curve(2).get()), true);
    QVERIFY(!label(0)->isChecked() && !label(1)->isChecked() && label(2)->isChecked());
    p.curve(1)->setVisible(false);
    label(1)->setChecked(true);
    p.plot.legendChecked(p.plot.itemToInfo(p.curve(1).get()), true);
    QVERIFY(!label(1)->isChecked());
    QVERIFY(label(2)->isChecked());
  }

  // An export that cannot be written says so, naming the file and why, and
  // leaves what was there; nothing of it is only a line on standard error.
  void failedExportNamesTheFile() {
    plottest::ShownPlot p(Waves(1));
    p.view(0, 200, -150, 150);
    QTRY_VERIFY_WITH_TIMEOUT(p.plot.lodDataCurrent(), zyntest::kHungMs);
    QVERIFY(QDir(p.dir.path()).mkpath(QStringLiteral("locked")));
    QVERIFY(QFile::setPermissions(p.dir.filePath(QStringLiteral("locked")),
                                  QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QFile file(p.dir.filePath(QStringLiteral("a-file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile older(p.dir.filePath(QStringLiteral("plot")));
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("kept");
    older.close();
    const struct {
      const char* name;
      const char* reason;
    } cases[] = {
        {"gone/out.pdf", "No such file or directory"},
        {"a-file/out.png", "Not a directory"},
        {"plot", "Its name ends in no format the export writes"},
        // Only a user the folder's mode binds: root writes there.
        {"locked/out.svg", geteuid() != 0 ? "Permission denied" : nullptr},
    };
    auto captured = std::make_unique<CapturedMessages>();
    for (const auto& c : cases) {
      if (c.reason == nullptr)
        continue;
      const QString target = p.dir.filePath(QLatin1String(c.name));
      DialogWatcher watcher;
      watcher.m_Files << QStringList{target};
      p.plot.exportButton()->click();
      QCOMPARE(watcher.m_Titles, (QStringList{QStringLiteral("Export File Name"), QStringLiteral("Export failed")}));
      QVERIFY2(watcher.m_Texts.value(0).startsWith("The plot was not exported to " + QDir::toNativeSeparators(target) +
                                                   ":\n") &&
                   watcher.m_Texts.value(0).contains(QLatin1String(c.reason)),
               qPrintable(watcher.m_Texts.value(0)));
    }
    captured.reset();
    const QStringList warnings = CapturedMessages::Messages();
    QVERIFY2(warnings.filter(QStringLiteral("QPainter")).isEmpty(), qPrintable(warnings.join('\n')));
    QCOMPARE(QDir(p.dir.filePath(QStringLiteral("locked"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("kept"));

    // A picture format the name picks is written whole.
    const QString png = p.dir.filePath(QStringLiteral("out.png"));
    DialogWatcher watcher;
    watcher.m_Files << QStringList{png};
    p.plot.exportButton()->click();
    QCOMPARE(watcher.m_Titles, QStringList{QStringLiteral("Export File Name")});
    QCOMPARE(QImage(png).size(), QSize(1004, 669));
  }

  // The export button's file dialog, the renderer's PDF, its first page
  // as a PNG in the curves' colours.
  void exportToPdf() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
      QSKIP("pdftoppm (poppler-utils) is not installed");
    plottest::ShownPlot p(Waves(2));
    p.view(0, 200, -150, 150);
    p.plot.replot();
    QTRY_VERIFY_WITH_TIMEOUT(p.plot.lodDataCurrent(), zyntest::kHungMs);
    const QString pdf = p.dir.filePath(QStringLiteral("out.pdf"));
    DialogWatcher watcher;
    watcher.m_Files << QStringList{pdf};
    p.plot.exportButton()->click();
    QVERIFY(QFileInfo(pdf).size() > 0);
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                QStringLiteral("-singlefile"), pdf, p.dir.filePath(QStringLiteral("page"))}),
             0);
    const QImage page(p.dir.filePath(QStringLiteral("page.png")));
    QVERIFY(!page.isNull());
    int red = 0, lime = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c(page.pixel(x, y));
        red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        lime += c.green() > 200 && c.red() < 80 && c.blue() < 80;
      }
    QVERIFY2(red > 50 && lime > 50, qPrintable(QStringLiteral("red %1, lime %2").arg(red).arg(lime)));
  }
};

QTEST_MAIN(PlotToolBarTest)
#include "plot_toolbar_test.moc"
