// The channel preview: its labels follow a channel's voltage window and its
// digitizer's time window, and let go of the previous subject.
#include <SimulatedBoard.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/CHorizontal.h>
#include <views/CChannelImage.h>

#include <QtTest>

#include <cstdlib>

#include <memory>

namespace {

// A digitizer with what it is built from. Members are constructed in the order declared and
// destroyed in reverse, so the tables and the record must stay above the digitizer, whose
// constructor is given both.
struct Board {
  explicit Board(int number = 1)
      : m_Record(SimulatedBoard(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"))),
        m_Digitizer(m_Record, number, &m_Tables) {}
  CChannel& C(int i) { return *m_Digitizer.m_vecChannel.at(size_t(i)); }
  ISBag& H() { return *m_Digitizer.GetObject(QStringLiteral("Horizontal")); }
  QString Text(ISBag& bag, const char* name) { return bag.GetProperty(QLatin1String(name))->ValueStr(true); }
  CHWDefinition m_Tables;
  ZYNdescriptor m_Record;
  CDigitizer m_Digitizer;
};

// The four texts in a fixed order, top, bottom, start, stop, so one comparison covers them all;
// with all labels empty it gives "|||".
QString Labels(CChannelImage& p) {
  return QStringList{p.TopLabel().text(), p.BottomLabel().text(), p.StartLabel().text(), p.StopLabel().text()}.join(
      QLatin1Char('|'));
}

} // namespace

class ChannelPreviewTest : public QObject {
  Q_OBJECT
private slots:
  void LabelsFollowTheWindows() {
    Board b;
    CChannelImage preview(QStringLiteral("ChannelImage"));
    QCOMPARE(preview.Flag() & 0x18, 0x18);
    QVERIFY(!preview.Picture().pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(preview.Picture().pixmap(Qt::ReturnByValue).size(), QSize(200, 200));
    preview.SetBag(&b.C(0));
    // Reads the properties anew at each call, so the same lambda serves before and after the
    // changes.
    auto expected = [&] {
      return QStringList{b.Text(b.C(0), "Top"), b.Text(b.C(0), "Bottom"), b.Text(b.H(), "Start"), b.Text(b.H(), "Stop")}
          .join(QLatin1Char('|'));
    };
    QCOMPARE(Labels(preview), expected());
    QVERIFY(!preview.TopLabel().text().isEmpty());
    const QString before = Labels(preview);
    // The preview is not told of these changes by the test. Its labels can only match again if it
    // listens to the channel and to the digitizer's horizontal bag.
    b.C(0).GetProperty(QStringLiteral("DC offset"))->SetValue(0.1);
    b.H().GetProperty(QStringLiteral("Delay"))->SetValue(1e-6);
    QCOMPARE(Labels(preview), expected());
    // Without this the test would also pass if neither the properties nor the labels had moved.
    QVERIFY(Labels(preview) != before);

    // The horizontal bag: empty voltage labels, its own times.
    preview.ReleaseBag();
    preview.SetBag(&b.H());
    // The leading "||" stands for two empty voltage texts, each followed by its separator.
    QCOMPARE(Labels(preview), QStringLiteral("||") + b.Text(b.H(), "Start") + QLatin1Char('|') + b.Text(b.H(), "Stop"));
  }

  // In a page wider than the preview the time labels stay under the
  // picture's ends, the voltage labels beside its edges, none cut.
  void LabelsStayAtThePicture() {
    Board b;
    CChannelImage preview(QStringLiteral("ChannelImage"));
    preview.SetBag(&b.C(0));
    preview.resize(900, 400);
    preview.show();
    // The layout gives the labels their final places only once the window is shown, so the
    // geometry is read after this.
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QRect picture = preview.Picture().geometry();
    QCOMPARE(picture.size(), QSize(200, 200));
    QVERIFY(std::abs(preview.StopLabel().geometry().right() - picture.right()) <= 2);
    QVERIFY(std::abs(preview.StartLabel().geometry().left() - picture.left()) <= 2);
    QVERIFY(std::abs(preview.TopLabel().geometry().right() - picture.left()) <= 4);
    // A label narrower than its size hint would cut its text.
    for (QLabel* l : {&preview.TopLabel(), &preview.BottomLabel(), &preview.StartLabel(), &preview.StopLabel()})
      QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
  }

  // Released, or cleared before the setup tree changes, the previous
  // channel no longer writes the labels of the next.
  void PreviousSubjectLetsGo_data() {
    QTest::addColumn<bool>("clear");
    QTest::newRow("released") << false;
    QTest::newRow("cleared") << true;
  }
  void PreviousSubjectLetsGo() {
    QFETCH(bool, clear);
    Board first(1);
    Board second(2);
    CChannelImage preview(QStringLiteral("ChannelImage"));
    preview.SetBag(&first.C(0));
    if (clear) {
      preview.ClearBag();
      QVERIFY(!preview.Bag());
    }
    // Runs after ClearBag too, so releasing must also work on a preview that has no bag.
    preview.ReleaseBag();
    preview.SetBag(&second.C(1));
    const QString shown = Labels(preview);
    // Both bags the preview had listened to are changed, the channel and its horizontal bag; one
    // forgotten connection would overwrite a label.
    first.C(0).GetProperty(QStringLiteral("DC offset"))->SetValue(0.2);
    first.H().GetProperty(QStringLiteral("Delay"))->SetValue(2e-6);
    QCOMPARE(Labels(preview), shown);
    // Shows that the new subject is still followed, and that the labels didn't stay the same
    // merely because nothing updates them.
    second.C(1).GetProperty(QStringLiteral("DC offset"))->SetValue(0.2);
    QVERIFY(Labels(preview) != shown);
  }

  // The first test that matches decides: a path with "Top" writes the Top
  // label only.
  void PathDecidesTheLabel() {
    SBag<ISBag, IBag> root(QStringLiteral("ondrel"));
    // The name holds both "Top" and "Start", so the path of its property matches two tests and
    // their order decides.
    SBag<ISBag, IBag> bag(QStringLiteral("Top Start"));
    root.InsertObject(&bag, -1);
    SPropertyDbl level;
    bag.InitializeProperty(level, QStringLiteral("Level"), 1.0, -5.0, 5.0, 0.001, QStringLiteral("V"), 0);
    CChannelImage preview(QStringLiteral("ChannelImage"));
    // Called directly, without SetBag, so only the property's path can choose the label.
    preview.OnPropertyNotify(level, 0);
    QCOMPARE(Labels(preview), preview.TopLabel().text() + QStringLiteral("|||"));
    QVERIFY(!preview.TopLabel().text().isEmpty());
    // The bag is destroyed before the root, which was declared first, so it is taken out of the
    // root's children here.
    root.RemoveObject(&bag);
  }

  void DestroyedBeforeOrAfterItsBags() {
    auto board = std::make_unique<Board>();
    {
      // This preview goes first, while its channel lives on. The change of the offset after the
      // block would reach a destroyed widget if it had stayed connected.
      CChannelImage early(QStringLiteral("ChannelImage"));
      early.SetBag(&board->C(0));
    }
    board->C(0).GetProperty(QStringLiteral("DC offset"))->SetValue(0.3);
    CChannelImage late(QStringLiteral("ChannelImage"));
    late.SetBag(&board->C(0));
    // Must come before the board is destroyed: the repaint afterwards then has no bag left to draw
    // from.
    late.ClearBag();
    board.reset();
    late.repaint();
  }
};

// Widgets need a QApplication, so this test can't use the variant without a GUI.
QTEST_MAIN(ChannelPreviewTest)
#include "channel_preview_test.moc"
