// The console editor: appending, following the end, child output,
// colouring at paint time, search highlight, line filter, line-number
// width, scroll-bar marks and the groove jump, the context menu.
#include <MonitorTestSupport.h>
#include <console/Editor.h>
#include <console/EditorScrollBar.h>
#include <monitor/ZynMon.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRubberBand>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <unistd.h>

namespace {
// Reads the colour back from the first format range on the block's layout. A block with no ranges
// gives an invalid QColor, but a range without a foreground brush gives the colour of a default
// brush, so tests expecting no colour check the property instead.
QColor LineColour(Editor& e, int block) {
  const QVector<QTextLayout::FormatRange> r = e.document()->findBlockByNumber(block).layout()->formats();
  if (r.isEmpty())
    return QColor();
  return r.first().format.foreground().color();
}

// Ranges are put on a line when it is painted, so a test has to call this before it reads formats.
// repaint() paints at once but does nothing on a hidden widget, which is why the callers show the
// editor and wait for exposure first.
void Paint(Editor& e) {
  e.viewport()->repaint();
  QCoreApplication::processEvents();
}
} // namespace

// Qt Test runs the private slots one after another, and each builds its own Editor on the stack,
// so no text, pattern or slot state passes between them.
class EditorTest : public QObject {
  Q_OBJECT
private slots:
  void BackspacesEditWhatWasAppended() {
    Editor e;
    // Both backspaces act before the d arrives: abc shrinks to a, then d is added.
    e.appendNoNewline(QStringLiteral("abc\b\bd"));
    QCOMPARE(e.toPlainText(), QStringLiteral("ad"));
    // The backspace opens a new append and still removes the d left by the previous one, so
    // erasing works across calls.
    e.appendNoNewline(QStringLiteral("\bxy"));
    QCOMPARE(e.toPlainText(), QStringLiteral("axy"));
    e.appendNoNewline(QStringLiteral("\n"));
    e.appendNoNewline(QStringLiteral("z"));
    QCOMPARE(e.toPlainText(), QStringLiteral("axy\nz"));
  }

  void HiddenLiveViewStillLogs() {
    Editor e;
    e.setFilePath(QStringLiteral("/tmp/log.krv"));
    QSignalSpy spy(&e, &Editor::newTextAvailable);
    e.setLiveView(false);
    e.appendNoNewline(QStringLiteral("kept\n"));
    // With the live view off the document stays empty, yet the signal still carries the file path
    // and the text for whoever writes the log.
    QCOMPARE(e.toPlainText(), QString());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/tmp/log.krv"));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("kept\n"));
  }

  void FollowsTheEndOnlyAtTheBottom() {
    Editor e;
    e.setReadOnly(true);
    e.resize(400, 200);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    for (int i = 0; i < 200; ++i)
      e.appendNoNewline(QStringLiteral("line %1\n").arg(i));
    QScrollBar* bar = e.verticalScrollBar();
    // Guards the next check: without overflow the maximum would be 0 and value == maximum would
    // hold whatever the editor did.
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), bar->maximum());
    // Any position short of the maximum counts as reading back, and an append must then leave it
    // alone.
    bar->setValue(10);
    e.appendNoNewline(QStringLiteral("more\n"));
    QCOMPARE(bar->value(), 10);
    bar->setValue(bar->maximum());
    e.appendNoNewline(QStringLiteral("and more\n"));
    QCOMPARE(bar->value(), bar->maximum());
  }

  // Each NUL becomes a blank, nothing after it is lost.
  void ChildOutputKeepsEverything() {
    Editor e;
    // printf itself expands the escapes. An octal escape takes at most three digits, so \000b is a
    // NUL followed by the letter b, and \303\251 are the two UTF-8 bytes of é.
    e.process()->start(QStringLiteral("printf"), {QStringLiteral("a\\000b caf\\303\\251\\n")});
    QVERIFY(e.process()->waitForFinished(zyntest::kHungMs));
    QTRY_COMPARE_WITH_TIMEOUT(e.toPlainText(), QStringLiteral("a b caf\u00e9\n"), zyntest::kHungMs);
  }

  // A character split between two reads of the child's output.
  void ChildOutputDecodedAcrossReads() {
    Editor e;
    e.process()->start(QStringLiteral("cat"), QStringList());
    QVERIFY(e.process()->waitForStarted());
    // Ends on the first byte of a two-byte character. Waiting for exactly "a" shows that the lone
    // byte is held back rather than turned into a replacement character, and keeps the second
    // write from joining the same read.
    e.process()->write("a\xc3");
    QTRY_COMPARE_WITH_TIMEOUT(e.toPlainText(), QStringLiteral("a"), zyntest::kHungMs);
    e.process()->write("\xa9\n");
    QTRY_COMPARE_WITH_TIMEOUT(e.toPlainText(), QStringLiteral("a\u00e9\n"), zyntest::kHungMs);
    // cat exits only at end of input, so without this the wait below would time out.
    e.process()->closeWriteChannel();
    QVERIFY(e.process()->waitForFinished(zyntest::kHungMs));
  }

  void LinesColouredByTheirFirstRule_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("colour"); // empty: the default format
    // ERROR stands later in the line but still wins: the order of the rules decides, not the
    // position in the text.
    QTest::newRow("error before warning") << "x WARN : y ERROR: z" << "Red";
    QTest::newRow("warning") << "WARN : w" << "Darkorange";
    QTest::newRow("info") << "[..] INFO : i" << "Darkgreen";
    QTest::newRow("trace with a blank before the colon") << "a TRACE :b" << "Darkslateblue";
    // Differs from the row above only by the missing blank before the colon, and that is enough
    // for no rule to match.
    QTest::newRow("trace label as the library writes it") << "TRACE: t" << "";
    QTest::newRow("connected") << "x> CONNECTED! Client ID:" << "Blueviolet";
    QTest::newRow("disconnected") << "x> DISCONNECTED! Removing" << "Purple";
    QTest::newRow("note") << "NOTE : n" << "Fuchsia";
    QTest::newRow("running") << "Running abc/x" << "Blue";
    QTest::newRow("plain") << "plain text" << "";
  }
  void LinesColouredByTheirFirstRule() {
    QFETCH(QString, line);
    QFETCH(QString, colour);
    Editor e;
    e.resize(600, 200);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    e.appendNoNewline(line + QStringLiteral("\n"));
    Paint(e);
    const QVector<QTextLayout::FormatRange> r = e.document()->firstBlock().layout()->formats();
    QCOMPARE(r.size(), 1);
    // A block's length counts its paragraph separator, so the range runs one past the visible
    // text.
    QCOMPARE(r.first().length, e.document()->firstBlock().length());
    if (colour.isEmpty())
      QVERIFY(!r.first().format.hasProperty(QTextFormat::ForegroundBrush));
    else
      QCOMPARE(LineColour(e, 0), QColor(colour));
  }

  void LinePaintedEarlyKeepsItsFirstColour() {
    Editor e;
    e.resize(600, 200);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    e.appendNoNewline(QStringLiteral("ERR"));
    Paint(e);
    e.appendNoNewline(QStringLiteral("OR: late\n"));
    Paint(e);
    const QVector<QTextLayout::FormatRange> r = e.document()->firstBlock().layout()->formats();
    QCOMPARE(r.size(), 1);
    // Three characters plus the separator, as at the first paint. The line now reads ERROR: late,
    // but the second paint neither widens the range nor applies the red rule.
    QCOMPARE(r.first().length, 4);
    QVERIFY(!r.first().format.hasProperty(QTextFormat::ForegroundBrush));
  }

  void HighlightAddsRangesAndEmptyPatternRemovesThem() {
    Editor e;
    e.resize(600, 200);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    e.appendNoNewline(QStringLiteral("INFO : abc ABC\nnone\n"));
    e.setHighlightPattern(QStringLiteral("abc"));
    Paint(e);
    QVector<QTextLayout::FormatRange> r = e.document()->firstBlock().layout()->formats();
    QCOMPARE(r.size(), 3); // the colouring, then both matches (case-insensitive)
    // "INFO : " takes positions 0 to 6, so abc starts at 7 and, after a blank at 10, ABC at 11.
    QCOMPARE(r.at(1).start, 7);
    QCOMPARE(r.at(2).start, 11);
    QCOMPARE(r.at(1).format.background().color(), QColor(QStringLiteral("Violet")));
    // Another pattern takes the ranges of the first away.
    e.setHighlightPattern(QStringLiteral("none"));
    Paint(e);
    QCOMPARE(e.document()->firstBlock().layout()->formats().size(), 1);
    QCOMPARE(e.document()->findBlockByNumber(1).layout()->formats().size(), 2);
    // Clearing the pattern drops the match ranges directly; no paint comes between this call and
    // the checks. The colouring range of each line stays.
    e.setHighlightPattern(QString());
    QCOMPARE(e.document()->firstBlock().layout()->formats().size(), 1);
    QCOMPARE(e.document()->findBlockByNumber(1).layout()->formats().size(), 1);
  }

  void FilterHidesLinesThatDoNotMatch() {
    Editor e;
    e.appendNoNewline(QStringLiteral("ERROR: one\nfine\nerror: two\n"));
    // Matching ignores case, so both ERROR and error stay. Lines are hidden through block
    // visibility and their text remains in the document.
    e.filterLines(QStringLiteral("error"));
    QVERIFY(e.document()->findBlockByNumber(0).isVisible());
    QVERIFY(!e.document()->findBlockByNumber(1).isVisible());
    QVERIFY(e.document()->findBlockByNumber(2).isVisible());
    e.filterLines(QString());
    QVERIFY(e.document()->findBlockByNumber(1).isVisible());
  }

  void LineNumberWidthFollowsTheDigits() {
    Editor e;
    const int nine = e.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    QCOMPARE(e.lineNumberAreaWidth(), 13 + nine); // empty: one block
    // No trailing newline, so this makes eight blocks; a final newline would add an empty ninth
    // and shift the counts below.
    e.appendNoNewline(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    QCOMPARE(e.blockCount(), 8 + 0);
    e.appendNoNewline(QStringLiteral("\n9"));
    QCOMPARE(e.lineNumberAreaWidth(), 13 + nine);
    e.appendNoNewline(QStringLiteral("\n10"));
    QCOMPARE(e.lineNumberAreaWidth(), 13 + 2 * nine);
    // Numbers past an offset need their own digits.
    e.setLineNumberOffset(4000);
    // Ten blocks on top of an offset of 4000 reach 4010, which is four digits.
    QCOMPARE(e.lineNumberAreaWidth(), 13 + 4 * nine);
    e.setLineNumberOffset(0);
    // Taken before hiding, since the viewport moves left by the full width of the area once it is
    // gone.
    const int withArea = e.viewport()->x();
    e.setLineNumberAreaVisible(false);
    QCOMPARE(withArea - e.viewport()->x(), 13 + 2 * nine);
  }

  void MarksFollowThePublishedSlot() {
    Editor e;
    e.resize(400, 300);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QString text;
    for (int i = 0; i < 400; ++i)
      text += i == 0 ? QStringLiteral("ERROR: first\n") : QStringLiteral("line\n");
    e.appendNoNewline(text);
    auto* bar = static_cast<EditorScrollBar*>(e.verticalScrollBar());
    // The producer's side of the hand-off, then the consumer's.
    QVERIFY(e.criticalFree().tryAcquire(1));
    const int slot = e.nextCriticalSlot();
    QCOMPARE(slot, 1);
    e.errorSlot(slot) = {0, 1};      // the same line: one tick
    e.warnSlot(slot) = {e.document()->findBlockByNumber(300).position() + 1}; // line 301
    e.setCriticalWriteSlot(slot);
    e.criticalReady().release(1);
    QVERIFY(e.criticalReady().tryAcquire(1));
    QCOMPARE(e.publishCriticalSlot(), 1);
    // The permit goes back only after publishing, when the slot shown before is no longer on
    // display and may be filled again.
    e.criticalFree().release(1);
    e.updateCriticalMarks(true);
    QCOMPARE(bar->errorMarks().size(), 1);
    QCOMPARE(bar->warnMarks().size(), 1);
    const int h = bar->markAreaHeight();
    const double lines = e.document()->lineCount();
    // The mark is the line's share of the area height, rounded to the nearest pixel. The trailing
    // newline makes 401 lines, so a height of 240 would give 301 / 401 * 240 = 180.1, drawn at
    // 180.
    QCOMPARE(int(*bar->warnMarks().begin()), int(std::floor(301 / lines * h + 0.5)));
    e.updateCriticalMarks(false);
    QVERIFY(bar->errorMarks().isEmpty() && bar->warnMarks().isEmpty());
  }

  // With three permits the third fill would overwrite the slot on display.
  void ProducerStaysOffTheSlotOnDisplay() {
    Editor e;
    int filled = 0;
    // Nothing is published here, so the loop stops once the free permits run out.
    while (e.matchFree().tryAcquire(1)) {
      const int s = e.nextMatchSlot();
      QVERIFY(s != e.matchReadSlot());
      e.setMatchWriteSlot(s);
      e.matchReady().release(1);
      ++filled;
    }
    QCOMPARE(filled, 2);
  }

  void GrooveClickJumpsToThePreview() {
    Editor e;
    e.resize(400, 300);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QString text;
    for (int i = 0; i < 2000; ++i)
      text += QStringLiteral("line %1\n").arg(i);
    e.appendNoNewline(text);
    auto* bar = static_cast<EditorScrollBar*>(e.verticalScrollBar());
    // Appending followed the end, so the bar must go back to the top or the checks below would
    // pass without any jump.
    bar->setValue(0);
    const QPoint at(bar->width() / 2, bar->height() * 3 / 4);
    QTest::mouseMove(bar, at);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
    // Not a page step: far past one page, near where the pointer stood.
    QVERIFY2(bar->value() > bar->pageStep() * 2, qPrintable(QString::number(bar->value())));
    QVERIFY(bar->value() > bar->maximum() / 2);
    // The preview never covers the arrow buttons.
    bar->positionPreview(QPoint(at.x(), 0));
    QVERIFY(bar->preview()->geometry().top() > 0);
  }

  void ClearEntryDisabledOnEmptyText() {
    Editor e;
    QVERIFY(!e.clearAction()->isVisible());
    // Starts as true so the test fails if the timer callback never runs.
    bool enabled = true;
    // Queued beforehand because the call below does not return while the menu is open; the
    // callback runs in the menu's event loop, reads the state and closes the popup.
    QTimer::singleShot(0, [&enabled, &e]() {
      enabled = e.clearAction()->isEnabled();
      if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    });
    // Called by name, so renaming the slot or changing its parameter breaks this at run time, not
    // at compile time.
    QMetaObject::invokeMethod(&e, "showContextMenu", Q_ARG(QPoint, QPoint(5, 5)));
    QVERIFY(!enabled);
    QVERIFY(!e.clearAction()->isVisible());
    e.setClearActionEnabled(true);
    QVERIFY(e.clearAction()->isVisible());
  }

  void StopListenerWithNothingListening() {
    // Gives a port from 50000 to 59999 by process id, e.g. 53456 for 123456, so test processes
    // running side by side seldom share one.
    zynmon::SetMonitorPort(50000 + (getpid() % 10000));
    Editor e;
    QVERIFY(!e.stopListener());
    QVERIFY(e.toPlainText().startsWith(QStringLiteral("ERROR: Connect failed! Possible cause: Connection refused.\n")));
    QVERIFY(!e.monitorThread()->isRunning());
    zynmon::SetMonitorPort(0);
  }
};

QTEST_MAIN(EditorTest)
#include "editor_test.moc"
