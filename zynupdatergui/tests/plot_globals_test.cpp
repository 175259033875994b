// The curve colours and the pacing semaphores.
#include <Resources.h>
#include <plot/PlotGlobals.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QtTest>

// Checks the fixed list of curve colours and the lookup that wraps round it, the start level of
// the two pacing semaphores, and that the images load once the resources are initialised.
class PlotGlobalsTest : public QObject {
  Q_OBJECT
private slots:
  void ColourListKeepsEveryPosition() {
    const QStringList& list = CurveColourList();
    QCOMPARE(list.size(), 125);
    QCOMPARE(list.first(), QStringLiteral("Red"));
    QCOMPARE(list.at(124), QStringLiteral("mynewsupercolorfularray"));
    // Positions are what count, so names that occur twice must both stay: dropping one would shift
    // the colours after it.
    QCOMPARE(list.count(QStringLiteral("Gray")), 2);
    QCOMPARE(list.count(QStringLiteral("Peru")), 2);
    // The index wraps at 125: 125 gives entry 0, 126 entry 1, and 124 + 125 * 7 = 999 entry 124.
    QCOMPARE(CurveColourName(125), QStringLiteral("Red"));
    QCOMPARE(CurveColourName(126), QStringLiteral("Lime"));
    QCOMPARE(CurveColourName(124 + 125 * 7), QStringLiteral("mynewsupercolorfularray"));
  }

  void NamesAreColoursExceptTheLast() {
    // Names are looked up case-insensitively; the last is no colour at all.
    int invalid = 0;
    for (const QString& name : CurveColourList()) {
      QColor c;
      c.setNamedColor(name);
      invalid += c.isValid() ? 0 : 1;
    }
    QCOMPARE(invalid, 2); // "DarkYellow" is no SVG name either
  }

  void SemaphoresStartEmpty() {
    // The semaphores are global, so this holds only while no test before it releases them.
    QCOMPARE(RemoteMemProcessed.available(), 0);
    QCOMPARE(SsbSnapshotProcessed.available(), 0);
  }

  void ImagesResolveUnderBothPrefixes() {
    InitZynUpdaterGuiResources();
    QVERIFY(!QImage(QStringLiteral(":/Images/zynupdatergui.png")).isNull());
    QVERIFY(!QImage(QStringLiteral("://Images/zynupdatergui.png")).isNull());
  }
};

QTEST_MAIN(PlotGlobalsTest)
#include "plot_globals_test.moc"
