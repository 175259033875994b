// The file searcher (passes from the window, wrap-around order, chunk cuts,
// stop) and the occurrence filter (window positions with two-byte line
// ends and multi-byte characters, wrapped matches), and the span slider.
#include <MonitorTestSupport.h>
#include <console/Editor.h>
#include <index/FileReaderWriter.h>
#include <index/FileSearcher.h>
#include <index/OccurrenceFilter.h>
#include <index/PanelFileIndex.h>
#include <index/QxtSpanSlider.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRubberBand>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// The file is written without text translation, so carriage returns and multi-byte sequences reach
// the disk as given. It is closed when f goes out of scope, so readers see all the bytes once this
// returns. A failed open records a test failure but leaves only this helper: the calling test goes
// on.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray TenLines() {
  QByteArray b;
  for (int i = 1; i <= 10; ++i)
    b += "line " + QByteArray::number(i) + " key\n";
  return b;
}

} // namespace

// Each test that reads a file builds its own folder and index, and the file has to be indexed
// before a searcher or filter sharing that index is used. Except in the last test, the workers are
// called directly on the test's thread, so their results and signals are complete when the call
// returns.
class SearchFilterTest : public QObject {
  Q_OBJECT
private slots:
  void searches_data();
  void searches();
  void wrapsAroundFromTheWindow();
  void emptyTextAndStopClearTheResults();
  void filterPositions_data();
  void filterPositions();
  void filterFindsWrappedMatchesBeforeTheSearchStart();
  void filterTypes();
  void sliderSpan();
  void sliderRangeClampsTheSpan();
  void sliderDoubleClickAndIgnoredPresses();
  void sliderMarkRows();
  void sliderGrooveClickTeleportsTheSpan();
  void sliderOutlineFollowsTheSpan();
  void workersInTheirThreads();
};

// The streamed values must have the exact column types: hence the explicit QByteArray and the ll
// suffix, while a bare literal is stored as a QString.
void SearchFilterTest::searches_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::addColumn<qlonglong>("chunk");
  QTest::addColumn<std::vector<int64_t>>("offsets");
  QTest::addColumn<std::vector<int64_t>>("lines");
  QTest::newRow("two lines") << QByteArray("abc\nxabcx\n") << "ABC" << 512000ll << std::vector<int64_t>{0, 5}
                             << std::vector<int64_t>{1, 2};
  // The search goes on behind a match, so "aa" in "aaaa" is found at 0 and 2 but not at 1.
  QTest::newRow("non-overlapping") << QByteArray("aaaa") << "aa" << 512000ll << std::vector<int64_t>{0, 2}
                                   << std::vector<int64_t>{1, 1};
  // A chunk shorter than the text means that a match has to be put together across cuts. The
  // second one, at byte 7, also ends the file without a line end.
  QTest::newRow("split by every chunk") << QByteArray("xxabcx\nabc") << "abc" << 1ll << std::vector<int64_t>{2, 7}
                                        << std::vector<int64_t>{1, 2};
  // Offsets count bytes, not characters: two characters of two bytes and a space put the match at
  // 5, where a character count would give 3.
  QTest::newRow("bytes after multi-byte") << QByteArray("\xc3\xa9\xc3\xa9 abc") << "ABC" << 3ll
                                          << std::vector<int64_t>{5} << std::vector<int64_t>{1};
}

void SearchFilterTest::searches() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QFETCH(qlonglong, chunk);
  QFETCH(std::vector<int64_t>, offsets);
  QFETCH(std::vector<int64_t>, lines);
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  Write(path, bytes);
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  rw.IndexFile(QString(), path, 512000, 4000);
  FileSearcher searcher(&index, nullptr);
  QSignalSpy done(&searcher, &FileSearcher::SearchProcessed);
  searcher.SearchTextInFile(text, path, chunk, 4000, 0);
  // A search from the top of the file needs a single pass and so sends one signal; its second
  // argument is the number of matches.
  QCOMPARE(done.count(), 1);
  QCOMPARE(done.last().at(1).toLongLong(), qlonglong(offsets.size()));
  QCOMPARE(index.SearchOffsets, offsets);
  QCOMPARE(index.SearchLines, lines);
}

void SearchFilterTest::wrapsAroundFromTheWindow() {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  const QByteArray bytes = TenLines();
  Write(path, bytes);
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  rw.IndexFile(QString(), path, 512000, 4000);
  FileSearcher searcher(&index, nullptr);
  QSignalSpy done(&searcher, &FileSearcher::SearchProcessed);
  searcher.SearchTextInFile("KEY", path, 7, 4000, 5);
  QCOMPARE(done.count(), 2);
  QCOMPARE(done.at(0).at(1).toLongLong(), 5);
  QCOMPARE(done.at(0).at(2).toLongLong(), 5);
  QCOMPARE(done.at(1).at(1).toLongLong(), 10);
  QCOMPARE(done.at(1).at(2).toLongLong(), 5);
  // Results are stored in the order found, not sorted by line, with offsets and lines running in
  // parallel.
  const std::vector<int64_t> lines{6, 7, 8, 9, 10, 1, 2, 3, 4, 5};
  QCOMPARE(index.SearchLines, lines);
  for (size_t i = 0; i < lines.size(); ++i)
    QCOMPARE(bytes.mid(int(index.SearchOffsets[i]), 3), QByteArray("key"));
}

void SearchFilterTest::emptyTextAndStopClearTheResults() {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  Write(path, TenLines());
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  rw.IndexFile(QString(), path, 512000, 4000);
  QxtSpanSlider slider(Qt::Vertical);
  slider.resize(20, 200);
  slider.grooveHeight();
  FileSearcher searcher(&index, &slider);
  QSignalSpy done(&searcher, &FileSearcher::SearchProcessed);
  searcher.SearchTextInFile("key", path, 512000, 4000, 0);
  QCOMPARE(index.SearchOffsets.size(), size_t(10));
  // True means that a newly published set of marks was taken over.
  QVERIFY(slider.showLatestSearchAnnotations());
  QVERIFY(!slider.shownSearchRows().isEmpty());
  // An empty text is still a search: it reports zero matches and publishes an empty set of marks.
  // Without that publication the slider would keep showing the rows of the previous search.
  searcher.SearchTextInFile(QString(), path, 512000, 4000, 0);
  QCOMPARE(done.last().at(1).toLongLong(), 0);
  QCOMPARE(done.last().at(2).toLongLong(), 0);
  QVERIFY(index.SearchOffsets.empty() && index.SearchLines.empty());
  QVERIFY(slider.showLatestSearchAnnotations());
  QVERIFY(slider.shownSearchRows().isEmpty());

  connect(&searcher, &FileSearcher::SearchProcessed, &searcher, [&] { searcher.stop(); }, Qt::DirectConnection);
  searcher.SearchTextInFile("key", path, 8, 4000, 5); // stopped after its first pass
  QCOMPARE(done.last().at(1).toLongLong(), 0);
  QVERIFY(index.SearchOffsets.empty() && index.SearchLines.empty());
}

void SearchFilterTest::filterPositions_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<qlonglong>("lower");
  QTest::addColumn<QList<int>>("errors");
  // Positions are relative to the window's text: "a\n" and "bb " put the first at 5, and the next
  // line begins at 12.
  QTest::newRow("no carriage returns") << QByteArray("a\nbb ERROR:\nERROR:\n") << 0ll << QList<int>{5, 12};
  // "ab\r\n" "cd\r\n" "xy ERROR:": byte 11 on line 3, less two carriage returns.
  QTest::newRow("crlf") << QByteArray("ab\r\ncd\r\nxy ERROR:\r\n") << 0ll << QList<int>{9};
  // Skipping one line leaves out its ERROR: and moves the origin to "cd". The match is then 7
  // bytes into the window, less the one carriage return before it, which gives 6.
  QTest::newRow("window from line 2") << QByteArray("ERROR:\r\ncd\r\nxy ERROR:\r\n") << 1ll << QList<int>{6};
  // Here positions count characters, unlike the searcher's offsets: two three-byte characters and
  // a space come to 3, not 7.
  QTest::newRow("multi-byte characters") << QByteArray("\xe2\x82\xac\xe2\x82\xac ERROR:\n") << 0ll << QList<int>{3};
}

void SearchFilterTest::filterPositions() {
  QFETCH(QByteArray, bytes);
  QFETCH(qlonglong, lower);
  QFETCH(QList<int>, errors);
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  Write(path, bytes);
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  rw.IndexFile(QString(), path, 512000, 4000);
  Editor editor;
  OccurrenceFilter filter(&index, &editor, nullptr);
  // The upper line, 100, lies far beyond the end of these files, so the window reaches to the last
  // line.
  filter.onSelectionsFilterRequest(path, {"critical"}, lower, 100, 4000);
  // The filter signals a finished list through this semaphore, which has to be taken before the
  // slot is published and read. Trying without waiting turns a missing list into a failure instead
  // of a hang.
  QVERIFY(editor.criticalReady().tryAcquire());
  const int slot = editor.publishCriticalSlot();
  QCOMPARE(editor.errorSlot(slot).toList(), errors);
}

void SearchFilterTest::filterFindsWrappedMatchesBeforeTheSearchStart() {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  Write(path, TenLines());
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  rw.IndexFile(QString(), path, 512000, 4000);
  FileSearcher searcher(&index, nullptr);
  searcher.SearchTextInFile("key", path, 512000, 4000, 5); // stored: lines 6..10, then 1..5
  Editor editor;
  OccurrenceFilter filter(&index, &editor, nullptr);
  QSignalSpy match(&filter, &OccurrenceFilter::MatchFilterFinished);
  filter.onSelectionsFilterRequest(path, {"search"}, 0, 2, 4000); // lines 1..2
  QCOMPARE(match.count(), 1);
  QVERIFY(editor.matchReady().tryAcquire());
  QCOMPARE(editor.matchSlot(editor.publishMatchSlot()).toList(), (QList<int>{7, 18}));
}

void SearchFilterTest::filterTypes() {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  Write(path, "ERROR: x\n");
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  rw.IndexFile(QString(), path, 512000, 4000);
  Editor editor;
  OccurrenceFilter filter(&index, &editor, nullptr);
  QStringList order;
  connect(&filter, &OccurrenceFilter::MatchFilterFinished, this, [&] { order << "match"; });
  connect(&filter, &OccurrenceFilter::CriticalFilterFinished, this, [&] { order << "critical"; });
  // Neither of these types is one the filter answers to, so no signal is sent.
  filter.onSelectionsFilterRequest(path, {"error", "warn"}, 0, 1, 4000);
  QVERIFY(order.isEmpty());
  filter.onSelectionsFilterRequest(path, {"search", "critical"}, 0, 1, 4000);
  QCOMPARE(order, (QStringList{"match", "critical"}));
  // These calls block, so they rely on both lists having been handed over by the request above,
  // the match list included although nothing was searched.
  editor.criticalReady().acquire();
  editor.matchReady().acquire();
  QCOMPARE(editor.errorSlot(editor.publishCriticalSlot()).size(), 1);
  // The slots are given back before the next request. It runs on this same thread, so if it had to
  // wait for a free slot nothing could release one.
  editor.matchFree().release();
  editor.criticalFree().release();
  // Clearing hands over a new, empty critical list through the same semaphore and slot as a normal
  // request, so the consumer needs no separate path.
  filter.onClearAnnotationsRequest();
  QVERIFY(editor.criticalReady().tryAcquire());
  QVERIFY(editor.errorSlot(editor.publishCriticalSlot()).isEmpty());
}

void SearchFilterTest::sliderSpan() {
  QxtSpanSlider slider(Qt::Horizontal);
  slider.setRange(0, 10);
  // The trailing underscore is needed because Qt defines signals as a macro.
  QStringList signals_;
  connect(&slider, &QxtSpanSlider::lowerValueChanged, this, [&](int v) { signals_ << QString("lower %1").arg(v); });
  connect(&slider, &QxtSpanSlider::upperValueChanged, this, [&](int v) { signals_ << QString("upper %1").arg(v); });
  connect(&slider, &QxtSpanSlider::spanChanged, this,
          [&](int l, int u) { signals_ << QString("span %1 %2").arg(l).arg(u); });
  // Reversed ends are swapped. Each end that changes is reported first, then the span once;
  // setting the same span again is silent.
  slider.setSpan(7, 3);
  QCOMPARE(signals_, (QStringList{"lower 3", "upper 7", "span 3 7"}));
  slider.setSpan(7, 3);
  QCOMPARE(signals_.size(), 3);
  slider.setMaximumSpan(5);
  // A span of 6 exceeds the maximum of 5 and is refused as a whole, not shortened, so no signal
  // follows.
  slider.setSpan(0, 6);
  QCOMPARE(signals_.size(), 3);
  slider.setSpan(2, 4);
  // Moving one end is limited instead of refused: with the lower end at 2 and a maximum of 5,
  // position 9 becomes 7.
  slider.setUpperPosition(9);
  QCOMPARE(slider.upperPosition(), 7);
}

void SearchFilterTest::sliderRangeClampsTheSpan() {
  QxtSpanSlider slider(Qt::Horizontal);
  slider.setRange(0, 100);
  slider.setSpan(40, 90);
  // The span of 50 no longer fits, and the maximum span shrinks with the range to 30. Limiting
  // each end on its own would collapse 40 to 90 into 30 to 30; the span fills the range instead.
  slider.setRange(0, 30);
  QCOMPARE(slider.maximumSpan(), 30);
  QCOMPARE(slider.lowerValue(), 0);
  QCOMPARE(slider.upperValue(), 30);
}

void SearchFilterTest::sliderDoubleClickAndIgnoredPresses() {
  QxtSpanSlider slider(Qt::Horizontal);
  slider.resize(200, 30);
  slider.setRange(0, 100);
  slider.setMaximumSpan(20);
  slider.setSpan(90, 95);
  // A double click widens the span to its maximum. From 90 that would reach 110, so the span is
  // shifted back to 80 to 100; from 10 below there is room, and the upper end goes to 30.
  QTest::mouseDClick(&slider, Qt::LeftButton);
  QCOMPARE(slider.lowerValue(), 80);
  QCOMPARE(slider.upperValue(), 100);
  slider.setSpan(10, 12);
  QTest::mouseDClick(&slider, Qt::LeftButton);
  QCOMPARE(slider.upperValue(), 30);
  // The spy is created after the double clicks so that presses belonging to them are not counted.
  QSignalSpy groove(&slider, &QxtSpanSlider::groovePressed);
  QTest::mousePress(&slider, Qt::RightButton, Qt::NoModifier, QPoint(150, 15));
  QCOMPARE(groove.count(), 0);
  QxtSpanSlider flat(Qt::Horizontal);
  // With a single value in the range there is nowhere to move the span, so even a left press is
  // ignored.
  flat.setRange(5, 5);
  QSignalSpy flatGroove(&flat, &QxtSpanSlider::groovePressed);
  QTest::mousePress(&flat, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  QCOMPARE(flatGroove.count(), 0);
}

void SearchFilterTest::sliderMarkRows() {
  QxtSpanSlider slider(Qt::Vertical);
  slider.resize(20, 240);
  const int h = slider.grooveHeight();
  slider.searchAnnotations = {0.5};
  // Two publications may wait; a third waits for the GUI and gives up when told.
  QVERIFY(slider.publishSearchAnnotations());
  QVERIFY(slider.publishSearchAnnotations());
  // The callback is asked whether to give up. Without it this call would wait for the GUI, which
  // is this very thread.
  QVERIFY(!slider.publishSearchAnnotations([] { return true; }));
  QVERIFY(slider.showLatestSearchAnnotations());
  // Marks are fractions of the groove height, rounded to a pixel row.
  QCOMPARE(slider.shownSearchRows(), QSet<int>{qRound(0.5 * h)});
  // Showing took both: two slots are free again, and the latest is shown.
  slider.searchAnnotations = {0.25};
  QVERIFY(slider.publishSearchAnnotations());
  slider.searchAnnotations.clear();
  QVERIFY(slider.publishSearchAnnotations());
  // Publishing alone changes nothing on display; the old row stays until the waiting marks are
  // taken over. The empty set then wins, and 0.25 is skipped without being shown.
  QCOMPARE(slider.shownSearchRows(), QSet<int>{qRound(0.5 * h)});
  QVERIFY(slider.showLatestSearchAnnotations());
  QVERIFY(slider.shownSearchRows().isEmpty());
  // Nothing was published since the last call, so there is nothing to take over.
  QVERIFY(!slider.showLatestSearchAnnotations());
}

void SearchFilterTest::sliderGrooveClickTeleportsTheSpan() {
  QxtSpanSlider slider(Qt::Horizontal);
  slider.resize(200, 30);
  slider.setRange(0, 100);
  slider.setSpan(0, 10);
  slider.grab(); // a paint places the span bar
  QStringList order;
  connect(&slider, &QxtSpanSlider::groovePressed, this, [&] { order << "groove"; });
  connect(&slider, &QxtSpanSlider::spanReleased, this, [&] { order << "released"; });
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&slider, &enter);
  // isHidden() reflects an explicit show or hide, which matters because the slider itself is not
  // shown in this test.
  QVERIFY(!slider.rubberBand()->isHidden()); // a preview while the span is narrower than the range
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 15));
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 15));
  QCOMPARE(order, (QStringList{"groove", "released"}));
  QCOMPARE(slider.upperValue() - slider.lowerValue(), 10);
  // Pixel 150 of 200 is three quarters along, so a span of 10 placed around or from there begins
  // at about 70 to 75. The wide bounds leave room for the style's margins.
  QVERIFY2(slider.lowerValue() > 55 && slider.lowerValue() < 85, qPrintable(QString::number(slider.lowerValue())));
  // Kept inside the widget at its far end.
  slider.grab();
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(199, 15));
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(199, 15));
  QCOMPARE(slider.upperValue(), 100);
  QCOMPARE(slider.lowerValue(), 90);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&slider, &leave);
  // A span covering the whole range cannot be moved, so entering again must give no preview.
  slider.setSpan(0, 100);
  QApplication::sendEvent(&slider, &enter);
  QVERIFY(slider.rubberBand()->isHidden());
}

// The first paint after the span moved already draws it as it stays: no
// empty box is left where the span was.
void SearchFilterTest::sliderOutlineFollowsTheSpan() {
  QxtSpanSlider slider(Qt::Vertical);
  slider.resize(20, 400);
  slider.setRange(0, 1000);
  slider.setMaximumSpan(100);
  slider.setSpan(0, 100);
  // This paint puts the outline at the old place, so that a stale one could show up after the
  // move.
  slider.grab();
  slider.setSpan(600, 700);
  const QImage first = slider.grab().toImage();
  // If painting itself moved the outline, the second picture would differ from the first.
  QCOMPARE(first, slider.grab().toImage());
}

// The three workers in their threads as a panel runs them: console text
// appended while a search and filter requests run and the GUI thread reads
// the index and consumes the marks.
void SearchFilterTest::workersInTheirThreads() {
  QTemporaryDir dir;
  const QString path = dir.filePath("zynmon_console.krv");
  zynindex::PanelFileIndex index;
  QxtSpanSlider slider(Qt::Vertical);
  slider.resize(20, 300);
  Editor editor;
  auto* rw = new FileReaderWriter(&index, &slider);
  rw->setPublishIntervalMs(0);
  auto* searcher = new FileSearcher(&index, &slider);
  auto* filter = new OccurrenceFilter(&index, &editor, &slider);
  QThread rwThread, searchThread, filterThread;
  rwThread.setObjectName("FileReaderWriterThread");
  searchThread.setObjectName("FileSearcherThread");
  filterThread.setObjectName("OccurrenceFilterThread");
  // The workers are created without being owned here: each is deleted through its thread's
  // finished signal, in its own thread, before wait() returns. The index, slider and editor they
  // point to are locals that have to outlive them.
  rw->moveToThread(&rwThread);
  searcher->moveToThread(&searchThread);
  filter->moveToThread(&filterThread);
  connect(&rwThread, &QThread::finished, rw, &QObject::deleteLater);
  connect(&searchThread, &QThread::finished, searcher, &QObject::deleteLater);
  connect(&filterThread, &QThread::finished, filter, &QObject::deleteLater);
  rwThread.start();
  searchThread.start();
  filterThread.start();
  // The slider as context makes this a queued call into the GUI thread. It runs only while events
  // are processed, so during the loop below published marks can pile up and a worker may have to
  // wait for a slot.
  connect(rw, &FileReaderWriter::SpanSliderAnnotationsUpdated, &slider, [&] {
    slider.showLatestCriticalAnnotations();
    slider.showLatestSearchAnnotations();
  });
  connect(searcher, &FileSearcher::SearchProcessed, &slider, [&] { slider.showLatestSearchAnnotations(); });
  int matchLists = 0;
  // The order matters: take the finished list, publish it, and only then give a slot back to the
  // filter. The counter needs no lock, as this runs in the editor's thread.
  connect(filter, &OccurrenceFilter::MatchFilterFinished, &editor, [&] {
    editor.matchReady().acquire();
    editor.publishMatchSlot();
    editor.matchFree().release();
    ++matchLists;
  });
  connect(filter, &OccurrenceFilter::CriticalFilterFinished, &editor, [&] {
    editor.criticalReady().acquire();
    editor.publishCriticalSlot();
    editor.criticalFree().release();
  });
  QSignalSpy appended(rw, &FileReaderWriter::FileAppended);
  QSignalSpy searched(searcher, &FileSearcher::SearchProcessed);
  QString all;
  for (int i = 0; i < 200; ++i) {
    // Multiples of 7 from 0 to 196 give 29 error lines with a bare newline; the other 171 lines
    // end in a carriage return and newline.
    const QString text = i % 7 == 0 ? QString("ERROR: %1 key\n").arg(i) : QString("line %1\r\n").arg(i);
    all += text;
    // Queued calls to one thread run in the order posted, so the file must end up equal to the
    // text collected in all.
    QMetaObject::invokeMethod(rw, "AppendFile", Qt::QueuedConnection, Q_ARG(QString, path), Q_ARG(QString, text));
    // True for 0, 50, 100 and 150, which gives the four searches and four filter requests awaited
    // below.
    if (i % 50 == 0) {
      QMetaObject::invokeMethod(searcher, "SearchTextInFile", Qt::QueuedConnection, Q_ARG(QString, "key"),
                                Q_ARG(QString, path), Q_ARG(qlonglong, 512000), Q_ARG(qlonglong, 4000),
                                Q_ARG(qlonglong, 0));
      QMetaObject::invokeMethod(filter, "onSelectionsFilterRequest", Qt::QueuedConnection, Q_ARG(QString, path),
                                Q_ARG(QStringList, QStringList({"search", "critical"})), Q_ARG(qlonglong, 0),
                                Q_ARG(qlonglong, 4000), Q_ARG(qlonglong, 4000));
    }
    // The GUI thread takes the read lock while the workers are busy. A worker that held the write
    // lock while waiting for the GUI to free a slot would hang the test here.
    QReadLocker lines(&index.LineIndexLock);
    QVERIFY(index.Lines.size() >= 1);
  }
  // These waits process events, which delivers the queued calls above and so frees slots for
  // waiting workers.
  QTRY_COMPARE_WITH_TIMEOUT(appended.count(), 200, zyntest::kHungMs);
  QTRY_COMPARE_WITH_TIMEOUT(searched.count(), 4, zyntest::kHungMs);
  QTRY_COMPARE_WITH_TIMEOUT(matchLists, 4, zyntest::kHungMs);
  // The workers are told to stop first, then any that wait for a slot are woken. A thread acts on
  // quit() only once its worker has returned to the event loop, so one still blocked would make
  // the wait below time out.
  rw->stop();
  searcher->stop();
  filter->stop();
  slider.releasePublishers();
  editor.matchFree().release(3);
  editor.criticalFree().release(3);
  for (QThread* t : {&rwThread, &searchThread, &filterThread}) {
    t->quit();
    QVERIFY(t->wait(zyntest::kHungMs));
  }
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), all.toUtf8());
  // The 200 finished lines are followed by the empty one after the last newline. The threads have
  // ended, so the index is read without locks.
  QCOMPARE(index.Lines.size(), 201);
  // Carriage returns before the line at index 200: one for each of the 200 lines except the 29
  // error lines, so 171.
  QCOMPARE(index.Lines.crCount(200), 200 - 29);
  QCOMPARE(index.ErrorOffsets.size(), size_t(29));
}

QTEST_MAIN(SearchFilterTest)
#include "search_filter_test.moc"
