// The editor panel over real files and its three workers: paging, windows
// of two-byte line ends, zero bytes and cut lines, search with navigation,
// line filters, reload and the watcher alarm, the console's clear and save,
// status texts, recent files, a growing console log, shortcuts.
#include <DialogWatcher.h>
#include <MonitorTestSupport.h>
#include <PanelTestSupport.h>

#include <console/EditorPanel.h>
#include <index/FileReaderWriter.h>
#include <index/QxtSpanSlider.h>
#include <index/WindowLines.h>
#include <shell/ProgramSettings.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using zyntest::NewPanel;
using zyntest::NumberedLines;
using zyntest::ShowSpan;

// The file is closed, and so flushed, when f goes out of scope, so a panel opened afterwards sees
// all the bytes. A failed check leaves only this helper; the calling test is marked as failed but
// runs on.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), qint64(bytes.size()));
}


// Searches the whole tree of children by object name and type. A missing child aborts the run,
// which is why callers use the result without a null check.
template <class T> T* Child(EditorPanel& p, const char* name) {
  T* c = p.findChild<T*>(QString::fromLatin1(name));
  if (c == nullptr)
    qFatal("no child %s", name);
  return c;
}

QString Info(EditorPanel& p) { return Child<QLabel>(p, "infoLabel")->text(); }
// The text holds three numbers between spaces: the current match, the matches in the window and
// those in the file. " 1/2/34 " is the first of two in the window, with 34 in all.
QString Counter(EditorPanel& p) { return Child<QLabel>(p, "counterLabel")->text(); }

// Filters hide blocks and leave them in the document, so toPlainText would still contain them; the
// visibility of each block has to be asked.
QStringList VisibleLines(Editor* e) {
  QStringList lines;
  for (QTextBlock b = e->document()->firstBlock(); b.isValid(); b = b.next())
    if (b.isVisible())
      lines << b.text();
  return lines;
}


// Opens path and waits for the index's last report: lines entries.
bool OpenIndexed(EditorPanel& p, const QString& path, int entries) {
  // Indexing goes on after openFile returns, so the result is polled with the event loop running.
  p.openFile(path);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < zyntest::kHungMs) {
    // All three are needed: the path shows that the reports are for this file, the maximum that
    // all lines are counted, and the empty label that no status text is left. Entries are line
    // ends plus one, so "a\nb\n" has three, the last one empty.
    if (p.editor()->filePath() == path && p.spanSlider()->maximum() == entries && Info(p).isEmpty())
      return true;
    QTest::qWait(5);
  }
  // Prints how far the index came, since the caller's QVERIFY would show only false.
  qWarning("indexed to %d of %d", p.spanSlider()->maximum(), entries);
  return false;
}


// Sets the text as a whole and waits for the exact counter, spaces included. Slider marks and
// highlights may come later than the counter, so tests wait for those separately.
void Search(EditorPanel& p, const QString& text, const QString& counter) {
  Child<QComboBox>(p, "searchBox")->lineEdit()->setText(text);
  QTRY_COMPARE_WITH_TIMEOUT(Counter(p), counter, zyntest::kHungMs);
}

} // namespace

// Each test builds its own panel and temporary directory; the settings directory is the one thing
// they share. Qt Test runs initTestCase first and calls a test once for each row of the _data
// function of the same name.
class EditorPanelTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void pagesAFileOfTenThousandLines();
  void windows_data();
  void windows();
  void longLinesAreCutInTheViewOnly();
  void searchesAndNavigates();
  void searchWithoutMatchesInTheWindow();
  void filters_data();
  void filters();
  void reloadAndWatcherAlarm();
  void consoleClearAndSave();
  void statusTexts();
  void recentFiles();
  void growingConsoleLog();
  void shortcuts();
  void resizeKeepsProportionAndMarks();
  void guiOnlyTryLocks();
  void draggingPastTheEndsScrollsTheText();
  void lineNumbersAreTheFilesInFilteredWindows();
  void sliderMarksEveryErrorAndWarning();
  void highlightFollowsTheSearchAsTyped();
  void filterOverAWindowWithoutSuchLines();

private:
  // Lives as long as the test object, so the redirected settings stay in place for every test and
  // are deleted at the end.
  QTemporaryDir m_Settings;
};

void EditorPanelTest::initTestCase() {
  // Applies to settings objects created later, so it has to run before a panel opens a file and
  // records it among the recent ones.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Settings.path());
}

// With 10000 line ends there are 10001 entries, of which the first page shows 4000. One click on a
// span button moves the window by one line.
void EditorPanelTest::pagesAFileOfTenThousandLines() {
  QTemporaryDir dir;
  const QString path = dir.filePath("ten.log");
  Write(path, NumberedLines(10000));
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 10001));
  Editor* e = p->editor();
  QCOMPARE(e->blockCount(), 4000);
  QCOMPARE(e->document()->firstBlock().text(), QString("line 1"));
  QCOMPARE(e->document()->lastBlock().text(), QString("line 4000"));
  QCOMPARE(p->spanSlider()->upperValue(), 4000);

  QScrollBar* bar = e->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  // Setting the value does not emit this signal, so the release of the handle by a user is played
  // by hand.
  emit bar->sliderReleased();
  const double ratio = double(bar->value()) / bar->maximum();
  Child<QToolButton>(*p, "spanDownButton")->click();
  QCOMPARE(e->document()->firstBlock().text(), QString("line 2"));
  QCOMPARE(e->document()->lastBlock().text(), QString("line 4001"));
  // The new page may have another scroll range, so the proportion is compared and not the value,
  // rounded to the nearest step.
  QCOMPARE(bar->value(), int(std::floor(bar->maximum() * ratio + 0.5)));
  QCOMPARE(e->lineNumberOffset(), 1); // the file's numbers by default

  Child<QAction>(*p, "noOffsetAction")->trigger();
  QCOMPARE(e->lineNumberOffset(), 0); // every page counts from 1
  Child<QAction>(*p, "fileReadOffsetAction")->trigger();
  QCOMPARE(e->lineNumberOffset(), 1);
  Child<QToolButton>(*p, "spanDownButton")->click();
  QCOMPARE(e->lineNumberOffset(), 2);
  Child<QToolButton>(*p, "spanUpButton")->click();
  QCOMPARE(e->document()->firstBlock().text(), QString("line 2"));
  QCOMPARE(p->windowOffset(), qint64(QByteArray("line 1\n").size()));
}

// The span is half open: lower 1 and upper 3 show the second and third lines. Entries are again
// line ends plus one, whatever kind of line end the file uses.
void EditorPanelTest::windows_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("entries");
  QTest::addColumn<int>("lower");
  QTest::addColumn<int>("upper");
  QTest::addColumn<QString>("text");
  QTest::newRow("crlf inside") << QByteArray("ab\r\ncd\r\nef") << 3 << 1 << 3 << "cd\nef";
  // The line end after the last line shown is left out of the window, both of its bytes.
  QTest::newRow("crlf at the window end") << QByteArray("ab\r\ncd\r\nef\r\n") << 4 << 0 << 2 << "ab\ncd";
  // The length is given because the literal would otherwise end at its zero byte.
  QTest::newRow("zero bytes as spaces") << QByteArray("a\0b\nc", 5) << 2 << 0 << 2 << "a b\nc";
  // A carriage return alone ends a line too: the entries are "a", "b" and the empty rest.
  QTest::newRow("lone carriage return") << QByteArray("a\rb\n") << 3 << 0 << 3 << "a\nb\n";
  // Characters of two, three and four bytes; the last one takes two units in a QString, so byte
  // and text lengths differ.
  QTest::newRow("multi-byte") << QByteArray("\xc3\xa9\xe2\x82\xac\n\xf0\x9d\x84\x9ex") << 2 << 0 << 2
                              << QString::fromUtf8("\xc3\xa9\xe2\x82\xac\n\xf0\x9d\x84\x9ex");
  // A span that starts at the number of entries lies behind the last line and gives an empty text,
  // not an error.
  QTest::newRow("past the last line") << QByteArray("a\nb\n") << 3 << 3 << 3 << "";
  // Even a file without bytes has one entry, its empty first line.
  QTest::newRow("empty file") << QByteArray() << 1 << 0 << 1 << "";
}

void EditorPanelTest::windows() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, entries);
  QFETCH(int, lower);
  QFETCH(int, upper);
  QFETCH(QString, text);
  QTemporaryDir dir;
  const QString path = dir.filePath("w.txt");
  Write(path, bytes);
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, entries));
  ShowSpan(*p, lower, upper);
  QCOMPARE(p->editor()->toPlainText(), text);
  QVERIFY(!p->windowCut());
}

// The window's bytes are bounded: lines are cut, the longest first, at a
// character start; the filter places occurrences where the view shows them.
void EditorPanelTest::longLinesAreCutInTheViewOnly() {
  // Checks the planning, reading and mapping functions directly, without a panel, so that a budget
  // of 40 bytes can be set.
  QTemporaryDir dir;
  const QString path = dir.filePath("long.txt");
  QByteArray e20;
  for (int i = 0; i < 20; ++i)
    e20 += "\xc3\xa9";
  // The lines have 40, 2, 40 and 48 bytes: the third is twenty characters of two bytes, and the
  // fourth is 12 + 30 + 6. Its second "ERROR:" starts at byte 42.
  const QByteArray bytes = QByteArray(40, 'a') + "\nbb\n" + e20 + "\nxy ERROR: z " + QByteArray(30, 'c') + "ERROR:";
  Write(path, bytes);
  zynindex::PanelFileIndex index;
  FileReaderWriter rw(&index, nullptr);
  // Called directly on this thread, so the index is complete when it returns and can be read
  // without a lock.
  rw.IndexFile(QString(), path, 512000, 4000);
  const zynindex::WindowPlan plan = zynindex::PlanWindow(index.Lines, 0, 4, 4000, bytes.size(), zynindex::kNoCut, 40);
  // Lengths 2, 40, 40, 48 in a budget of 40: every long line gets 12 bytes.
  QCOMPARE(plan.lineCap, qint64(12));
  const zynindex::WindowText w = zynindex::ReadWindow(path, plan, 4000);
  const QString mark(QChar(zynindex::kCutMark));
  // Twelve bytes are six of the two-byte characters. The fourth line is cut right after its first
  // "ERROR: z ", so that occurrence stays visible.
  const QString expected = QString(12, 'a') + mark + "\nbb\n" + QString(6, QChar(0xe9)) + mark + "\nxy ERROR: z " + mark;
  QCOMPARE(w.text, expected);
  QVERIFY(w.cut);

  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  QVERIFY(fd >= 0);
  zynindex::WindowPositions positions(fd, plan);
  // The occurrence is at byte 88 of the file but at position 28 of the shown text: 14 for the
  // first line with its mark and line end, 3 for "bb", 8 for the third and 3 for "xy ".
  QCOMPARE(positions.positionOf(index.ErrorOffsets.at(0), index.ErrorLines.at(0)), qint64(expected.indexOf("ERROR:")));
  // Byte 42 of a line cut after 12 has no place in the view, which is reported as -1.
  QCOMPARE(positions.positionOf(index.ErrorOffsets.at(1), index.ErrorLines.at(1)), qint64(-1)); // past the cut
  ::close(fd);

  // Under the default bound nothing of a normal log is cut.
  const zynindex::WindowPlan whole = zynindex::PlanWindow(index.Lines, 0, 4, 4000, bytes.size());
  QCOMPARE(whole.lineCap, zynindex::kNoCut);
  QCOMPARE(zynindex::ReadWindow(path, whole, 4000).text.toUtf8(), bytes);
}

// Multi-byte characters before and between the matches: each selection
// covers exactly its match.
void EditorPanelTest::searchesAndNavigates() {
  QTemporaryDir dir;
  const QString path = dir.filePath("s.log");
  // The three spellings differ only in case and all count as matches.
  Write(path, "alpha key\n\xc3\xa9\xe2\x82\xac KEY \xf0\x9d\x84\x9e kEy\nnothing\n");
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 4));
  Editor* e = p->editor();
  Search(*p, "key", " 1/3/3 ");
  const QStringList expected{"key", "KEY", "kEy"};
  QCOMPARE(e->textCursor().selectedText(), expected[0]);
  QVERIFY(Child<QToolButton>(*p, "nextButton")->isEnabled());
  QLineEdit* edit = Child<QComboBox>(*p, "searchBox")->lineEdit();
  // Return with the same text steps on and wraps from the last to the first.
  for (int i : {1, 2, 0}) {
    emit edit->returnPressed();
    QCOMPARE(Counter(*p), QString(" %1/3/3 ").arg(i + 1));
    QCOMPARE(e->textCursor().selectedText(), expected[i]);
  }
  // Steps backwards, the counterpart of Return, and wraps in the other direction.
  p->on_Question_Pressed(); // at the first match: the last
  QCOMPARE(Counter(*p), QString(" 3/3/3 "));
  QCOMPARE(e->textCursor().selectedText(), expected[2]);
  // The slider marks are published by the workers and may trail the counter, so they are waited
  // for.
  QTRY_VERIFY_WITH_TIMEOUT(!p->spanSlider()->shownSearchRows().isEmpty(), zyntest::kHungMs);

  // An empty search is no match for everything: it sets the counter to zero, takes the marks away
  // and disables the stepping.
  Search(*p, "", " 0/0/0 ");
  QTRY_VERIFY_WITH_TIMEOUT(p->spanSlider()->shownSearchRows().isEmpty(), zyntest::kHungMs);
  QVERIFY(!Child<QToolButton>(*p, "nextButton")->isEnabled());
}

void EditorPanelTest::searchWithoutMatchesInTheWindow() {
  QTemporaryDir dir;
  const QString path = dir.filePath("far.log");
  QByteArray bytes = NumberedLines(4100);
  bytes += "the needle\n";
  Write(path, bytes);
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 4102));
  Search(*p, "NEEDLE", " 0/0/1 ");
  // Stepping moves among the matches of the window, so with none there both buttons are off
  // although the file has one.
  QVERIFY(!Child<QToolButton>(*p, "nextButton")->isEnabled());
  QVERIFY(!Child<QToolButton>(*p, "previousButton")->isEnabled());
  // The marks come from the workers' publications, which may follow the counter.
  QTRY_COMPARE_WITH_TIMEOUT(p->spanSlider()->shownSearchRows().size(), 1, zyntest::kHungMs);
}

void EditorPanelTest::filters_data() {
  QTest::addColumn<bool>("search");
  QTest::addColumn<bool>("errors");
  QTest::addColumn<bool>("warnings");
  QTest::addColumn<QStringList>("visible");
  // The last line is an error and also contains the search text, so two filters can claim it; it
  // still appears once.
  const QStringList all{"ERROR: a", "WARN : b", "key c", "plain d", "ERROR: key"};
  QTest::newRow("none") << false << false << false << all;
  QTest::newRow("search") << true << false << false << QStringList{"key c", "ERROR: key"};
  QTest::newRow("errors") << false << true << false << QStringList{"ERROR: a", "ERROR: key"};
  QTest::newRow("warnings") << false << false << true << QStringList{"WARN : b"};
  // Filters add up: a line stays if one of the active filters matches it, so only "plain d" is
  // hidden.
  QTest::newRow("all three") << true << true << true << QStringList{"ERROR: a", "WARN : b", "key c", "ERROR: key"};
}

void EditorPanelTest::filters() {
  QFETCH(bool, search);
  QFETCH(bool, errors);
  QFETCH(bool, warnings);
  QFETCH(QStringList, visible);
  QTemporaryDir dir;
  const QString path = dir.filePath("f.log");
  Write(path, "ERROR: a\nWARN : b\nkey c\nplain d\nERROR: key");
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 5));
  // The search has to be finished before its filter is set, since the filter works on the matches
  // found.
  Search(*p, "key", " 1/2/2 ");
  Child<QToolButton>(*p, "searchFilterButton")->setChecked(search);
  Child<QToolButton>(*p, "errorFilterButton")->setChecked(errors);
  Child<QToolButton>(*p, "warningFilterButton")->setChecked(warnings);
  QCOMPARE(VisibleLines(p->editor()), visible);
  for (const char* b : {"searchFilterButton", "errorFilterButton", "warningFilterButton"})
    Child<QToolButton>(*p, b)->setChecked(false);
  // The hidden lines come back without the file being read again by the test: the filter changes
  // only what is visible.
  QCOMPARE(VisibleLines(p->editor()).size(), 5);
}

void EditorPanelTest::reloadAndWatcherAlarm() {
  QTemporaryDir dir;
  const QString path = dir.filePath("r.log");
  auto p = NewPanel();
  p->reloadFile(); // nothing indexed yet: only the label and the controls
  QVERIFY(Info(*p).isEmpty());
  QVERIFY(p->editor()->filePath().isEmpty());

  Write(path, "one\n");
  QVERIFY(OpenIndexed(*p, path, 2));
  Write(path, "one\ntwo\n");
  // The alarm is raised by hand, so the test does not depend on when the file system reports the
  // change.
  p->onWatchedFileChanged(path);
  QVERIFY(Info(*p).contains("File modified on disk! Reload required!"));
  // After the alarm the index no longer describes the file, so paging and searching by it are
  // blocked until the reload.
  for (const char* c : {"searchBox", "spanUpButton", "spanDownButton"})
    QVERIFY(!Child<QWidget>(*p, c)->isEnabled());
  QVERIFY(!p->spanSlider()->isEnabled());
  Child<QToolButton>(*p, "reloadButton")->click();
  // Checked straight after the click: the controls are free again before the new text is awaited.
  for (const char* c : {"searchBox", "spanUpButton", "spanDownButton", "nextButton", "previousButton"})
    QVERIFY(Child<QWidget>(*p, c)->isEnabled());
  QTRY_COMPARE_WITH_TIMEOUT(p->editor()->toPlainText(), QString("one\ntwo\n"), zyntest::kHungMs);
}

void EditorPanelTest::consoleClearAndSave() {
  QTemporaryDir dir;
  auto p = NewPanel();
  p->setConsoleMode(true);
  const QList<QAction*> actions = p->toolBar()->actions();
  // Finds a button's position in the tool bar. A button is a widget behind an action, so each
  // action is asked for its widget; -1 means it is not in the bar.
  auto at = [&](const char* name) {
    for (int i = 0; i < actions.size(); ++i)
      if (p->toolBar()->widgetForAction(actions[i]) == Child<QWidget>(*p, name))
        return i;
    return -1;
  };
  QCOMPARE(at("saveButton") + 1, at("lineNumberButton"));
  QCOMPARE(at("clearButton"), actions.size() - 1);

  // No file yet: clearing does nothing, not even to the editor.
  p->editor()->setPlainText("kept");
  p->onClearBtnClicked();
  QCOMPARE(p->editor()->toPlainText(), QString("kept"));

  const QString log = dir.filePath("zynupdater_1.krv");
  p->editor()->setFilePath(log);
  p->editor()->appendNoNewline("ERROR: before the clear\n");
  // Appended text reaches the log file with a delay, so its size is waited for before the clear.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > 0, zyntest::kHungMs);
  // Set up before the click, since a spy records only what is emitted after its creation.
  QSignalSpy loaded(p.get(), &EditorPanel::FileLoaded);
  Child<QToolButton>(*p, "clearButton")->click();
  QVERIFY(p->editor()->toPlainText().isEmpty());
  QCOMPARE(loaded.count(), 1);
  // The signal names the old log first and the new one second. Clearing starts a new file and
  // leaves the old one to whoever receives the signal.
  QCOMPARE(loaded.at(0).at(0).toString(), log);
  const QString fresh = loaded.at(0).at(1).toString();
  QVERIFY(QFileInfo(fresh).fileName().startsWith("zynmon_") && fresh.endsWith(".krv"));
  QVERIFY(QFileInfo::exists(fresh));
  QCOMPARE(p->editor()->filePath(), fresh);
  // The editor's own action takes the same way as the button: the log made by the first clear is
  // now the old one.
  p->editor()->clearAction()->trigger();
  QCOMPARE(loaded.count(), 2);
  QCOMPARE(loaded.at(1).at(0).toString(), fresh);

  p->editor()->setPlainText("saved line 1\nsaved line 2");
  DialogWatcher watcher;
  const QString target = dir.filePath("out.txt");
  // The answers for two file dialogs in turn: a path that can be written, and one in a directory
  // that does not exist, so that opening it fails with a message.
  watcher.m_Files = {{target}, {dir.filePath("missing/out.txt")}};
  Child<QToolButton>(*p, "saveButton")->click();
  QFile saved(target);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.readAll(), QByteArray("saved line 1\nsaved line 2"));
  Child<QToolButton>(*p, "saveButton")->click();
  QVERIFY(watcher.m_Titles.contains("Unable to open file"));

  // The updater's console removes its log when it goes.
  p->setAutoRemoveFile(true);
  // The path is fetched now because the panel and its editor are gone after the reset.
  const QString last = p->editor()->filePath();
  QVERIFY(QFileInfo::exists(last));
  p.reset();
  QVERIFY(!QFileInfo::exists(last));
  // Only the log goes with the panel; a file saved from it stays.
  QVERIFY(QFileInfo::exists(target));
}

// The object name is the prefix of the status text, and without a name there is none. Starting
// counts as running.
void EditorPanelTest::statusTexts() {
  auto p = NewPanel();
  QCOMPARE(p->statusText(), QString("Status: Idle "));
  p->setObjectName("Console");
  QCOMPARE(p->statusText(), QString("Console Status: Idle "));
  struct Row {
    QProcess::ProcessState state;
    const char* text;
  };
  for (const Row& r : {Row{QProcess::Running, "Console Status: Running... "},
                       Row{QProcess::Starting, "Console Status: Running... "},
                       Row{QProcess::NotRunning, "Console Status: Idle "}}) {
    const QDateTime before = QDateTime::currentDateTime();
    // The slot is called by name through the meta-object. Panel and test share a thread, so it
    // runs at once and the text can be compared on the next line.
    QMetaObject::invokeMethod(p.get(), "onCPStateChanged", Q_ARG(QProcess::ProcessState, r.state));
    QCOMPARE(p->statusText(), QString(r.text));
    // Each reported state sets the time anew, the end of the process included.
    QVERIFY(p->startTime() >= before);
  }
  // A renamed panel whose child runs: the new name, the start time kept.
  QProcess* child = p->editor()->process();
  // With its input left open, cat runs until closeWriteChannel below ends that input, so the test
  // decides when the child stops.
  child->start("cat", QStringList());
  QVERIFY(child->waitForStarted(zyntest::kHungMs));
  QTRY_COMPARE_WITH_TIMEOUT(p->statusText(), QString("Console Status: Running... "), zyntest::kHungMs);
  const QDateTime started = p->startTime();
  p->setObjectName("Updater");
  QCOMPARE(p->statusText(), QString("Updater Status: Running... "));
  // Renaming rebuilds the text but is no change of state, so the time must not move.
  QCOMPARE(p->startTime(), started);
  child->closeWriteChannel();
  QVERIFY(child->waitForFinished(zyntest::kHungMs));
  QTRY_COMPARE_WITH_TIMEOUT(p->statusText(), QString("Updater Status: Idle "), zyntest::kHungMs);
}

void EditorPanelTest::recentFiles() {
  QTemporaryDir dir;
  auto p = NewPanel();
  auto recent = [] {
    ProgramSettings s;
    return s.value("RecentFiles/RecentFilePaths").toStringList();
  };
  QStringList paths;
  // The files are never created; opening a path is enough to record it. The list has the newest
  // first, and the ninth pushes "f0.txt" out.
  for (int i = 0; i < 9; ++i) {
    paths.prepend(dir.filePath(QString("f%1.txt").arg(i)));
    p->openFile(paths.first());
  }
  QCOMPARE(recent(), paths.mid(0, 8));
  p->openFile(paths.first());
  QCOMPARE(recent(), paths.mid(0, 8));
  // This is "f5.txt", already in the list: it moves to the front and does not appear twice, so the
  // size stays at eight.
  p->openFile(paths[3]);
  QCOMPARE(recent().first(), paths[3]);
  QCOMPARE(recent().count(paths[3]), 1);
  QCOMPARE(recent().size(), 8);
}

// A span at the end follows the growing log with its length; a span
// elsewhere stays while the range grows. With the file's numbering the
// live lines keep the log's own numbers as the first ones drop out.
void EditorPanelTest::growingConsoleLog() {
  QTemporaryDir dir;
  auto p = NewPanel();
  p->setConsoleMode(true);
  p->editor()->setFilePath(dir.filePath("console.krv"));
  // Finds the action by its visible text, so the texts used below have to match those of the menu.
  const auto offsetMode = [&p](const QString& text) {
    for (QAction* a : p->findChildren<QAction*>())
      if (a->text() == text)
        a->trigger();
  };
  offsetMode("File Read Offset");
  QxtSpanSlider* s = p->spanSlider();
  // The editor keeps the number of lines before the window; the number printed at the first line
  // is one more.
  const auto numberOfFirst = [&p] { return p->editor()->lineNumberOffset() + 1; };
  for (int i = 1; i <= 10; ++i)
    p->editor()->appendNoNewline(QString("line %1\n").arg(i));
  // Ten line ends make eleven entries, the last being the empty line the log writes next.
  QTRY_COMPARE_WITH_TIMEOUT(s->maximum(), 11, zyntest::kHungMs);
  QCOMPARE(s->upperValue(), 11);
  // The length of the span follows the number of lines the live editor holds, counted back from
  // the end.
  QCOMPARE(s->lowerValue(), 11 - p->editor()->blockCount());

  // Added in one piece to make the log longer than the live view holds.
  QString bulk;
  for (int i = 11; i <= 5000; ++i)
    bulk += QString("line %1\n").arg(i);
  p->editor()->appendNoNewline(bulk);
  QTRY_COMPARE_WITH_TIMEOUT(s->maximum(), 5001, zyntest::kHungMs);
  const int length = s->upperValue() - s->lowerValue();
  QCOMPARE(s->upperValue(), 5001);
  p->editor()->appendNoNewline("line 5001\n");
  QTRY_COMPARE_WITH_TIMEOUT(s->maximum(), 5002, zyntest::kHungMs);
  // Upper and lower end move on together by the one line added, so the length is unchanged.
  QCOMPARE(s->upperValue(), 5002);
  QCOMPARE(s->upperValue() - s->lowerValue(), length);
  const QString first = p->editor()->document()->firstBlock().text();
  // The line's text carries its own number in the log, so it shows whether the printed number is
  // right.
  QCOMPARE(first, QString("line %1").arg(numberOfFirst()));
  // Makes sure that early lines really have dropped out; otherwise the comparison above would hold
  // without any offset.
  QVERIFY2(numberOfFirst() > 1000, qPrintable(first));
  offsetMode("No offset");
  QCOMPARE(numberOfFirst(), 1);
  offsetMode("File Read Offset");
  QCOMPARE(first, QString("line %1").arg(numberOfFirst()));

  // Moves the span away from the end, which turns following off: the next line changes the maximum
  // but neither end of the span.
  s->setSpan(10, 110);
  QCOMPARE(p->editor()->document()->firstBlock().text(), QString("line 11"));
  p->editor()->appendNoNewline("line 5002\n");
  QTRY_COMPARE_WITH_TIMEOUT(s->maximum(), 5003, zyntest::kHungMs);
  QCOMPARE(s->lowerValue(), 10);
  QCOMPARE(s->upperValue(), 110);

  // An empty span at the end: its one line is the one the log writes next,
  // numbered so before and after the write.
  s->setSpan(5003, 5003);
  QCOMPARE(p->editor()->toPlainText(), QString());
  QCOMPARE(numberOfFirst(), 5003);
  p->editor()->appendNoNewline("line 5003\n");
  QTRY_COMPARE_WITH_TIMEOUT(s->maximum(), 5004, zyntest::kHungMs);
  QCOMPARE(p->editor()->document()->firstBlock().text(), QString("line 5003"));
  QCOMPARE(numberOfFirst(), 5003);
}

void EditorPanelTest::shortcuts() {
  auto p = NewPanel();
  // Children are listed in the order in which they were created, and the expected keys below rely
  // on that order.
  const QList<QShortcut*> all = p->findChildren<QShortcut*>();
  QCOMPARE(all.size(), 10);
  auto keys = [&] {
    QStringList k;
    for (QShortcut* s : all)
      k << s->key().toString();
    return k;
  };
  // While disabled, the ten shortcuts exist but have no keys, so several panels in one window do
  // not claim the same ones.
  QCOMPARE(keys(), QStringList(QVector<QString>(10).toList()));
  p->enableShortcuts(true);
  QCOMPARE(keys(), (QStringList{"Ctrl+F", "Ctrl+S", "Ctrl+E", "Ctrl+W", "Ctrl+U", "Ctrl+D", "/", "?", "K", "J"}));
  for (QShortcut* s : all)
    QCOMPARE(s->context(), Qt::WindowShortcut);
  // Ctrl+S toggles the search filter.
  emit all[1]->activated();
  QVERIFY(Child<QToolButton>(*p, "searchFilterButton")->isChecked());
  p->enableShortcuts(false);
  QCOMPARE(keys(), QStringList(QVector<QString>(10).toList()));
}

void EditorPanelTest::resizeKeepsProportionAndMarks() {
  QTemporaryDir dir;
  const QString path = dir.filePath("marks.log");
  QByteArray bytes = NumberedLines(5000);
  bytes.replace("line 2500\n", "ERROR: 2500\n");
  Write(path, bytes);
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 5001));
  QxtSpanSlider* s = p->spanSlider();
  // Calculated anew at each call because the groove grows with the panel: with a height of 600 the
  // mark is on row 300.
  const auto expected = [&] { return QSet<int>{qRound(2500.0 / 5001 * s->grooveHeight())}; };
  QTRY_COMPARE_WITH_TIMEOUT(s->shownErrorRows(), expected(), zyntest::kHungMs);
  QScrollBar* bar = p->editor()->verticalScrollBar();
  bar->setValue(bar->maximum() / 3);
  emit bar->sliderReleased();
  const double ratio = double(bar->value()) / bar->maximum();
  const QSet<int> before = s->shownErrorRows();
  p->resize(900, 1000);
  // The marks are redrawn later than the resize, so the test first waits for a change and then
  // compares the rows.
  QTRY_VERIFY_WITH_TIMEOUT(s->shownErrorRows() != before, zyntest::kHungMs);
  QTRY_COMPARE_WITH_TIMEOUT(s->shownErrorRows(), expected(), zyntest::kHungMs);
  QCOMPARE(bar->value(), int(std::floor(bar->maximum() * ratio + 0.5)));
}

// The GUI thread never waits for an index lock: with one held by another
// thread the counter shows the last known total, a window read is tried
// again once the lock is free, and a reload takes the path it opened.
void EditorPanelTest::guiOnlyTryLocks() {
  QTemporaryDir dir;
  const QString path = dir.filePath("locks.log");
  Write(path, "key 1\nkey 2\nkey 3\nfour\n");
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 5));
  Search(*p, "key", " 1/3/3 ");
  zynindex::PanelFileIndex& x = p->fileIndex();
  // Holds a lock for writing from a thread of its own for as long as the object lives. The
  // constructor returns only when the lock is taken, so the scope after it surely runs against a
  // held lock. The flags are declared before the thread, which uses them from its first moment.
  struct Holder {
    std::atomic<bool> held{false}, release{false};
    std::thread t;
    explicit Holder(QReadWriteLock& lock)
        : t([this, &lock] {
            lock.lockForWrite();
            held = true;
            while (!release)
              std::this_thread::yield();
            lock.unlock();
          }) {
      while (!held)
        std::this_thread::yield();
    }
    ~Holder() {
      // The join makes sure the lock is free when the scope is left, so what follows can count on
      // it.
      release = true;
      t.join();
    }
  };
  {
    Holder search(x.SearchLock);
    Child<QToolButton>(*p, "nextButton")->click();
    // The step to the second match still works, and the total of 3 is the one known from before.
    QCOMPARE(Counter(*p), QString(" 2/3/3 "));
  }
  {
    Holder lines(x.LineIndexLock);
    ShowSpan(*p, 1, 3);
    // The window cannot be read now, so the old text stays; the new lines appear after the scope
    // without a further request.
    QCOMPARE(p->editor()->toPlainText(), QString("key 1\nkey 2\nkey 3\nfour\n"));
  }
  QTRY_COMPARE_WITH_TIMEOUT(p->editor()->toPlainText(), QString("key 2\nkey 3"), zyntest::kHungMs);
  {
    Holder paths(x.SearchStringLock);
    p->reloadFile();
    QCOMPARE(p->editor()->filePath(), QString()); // reopened: the path comes with its first report
  }
  QTRY_VERIFY_WITH_TIMEOUT(p->editor()->filePath() == path, zyntest::kHungMs);
}

// The span covers the whole file: each drag event towards the end scrolls
// the text one line down until the bottom, and back towards the start up.
void EditorPanelTest::draggingPastTheEndsScrollsTheText() {
  QTemporaryDir dir;
  const QString path = dir.filePath("drag.log");
  Write(path, NumberedLines(200));
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 201));
  QxtSpanSlider* s = p->spanSlider();
  // All 201 entries fit into one window, so the span bar has no room to move and a drag goes to
  // the text instead.
  QCOMPARE(s->upperValue() - s->lowerValue(), s->maximum());
  s->grab(); // a paint places the span bar
  QScrollBar* bar = p->editor()->verticalScrollBar();
  QVERIFY(bar->maximum() > 0);
  // Leaves two steps, so that four moves reach the bottom and then go on past it.
  bar->setValue(bar->maximum() - 2);
  const QPoint mid(s->width() / 2, s->height() / 2);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    // A move has no button that caused it; the one held down is passed in buttons, and without it
    // this would not be a drag.
    QMouseEvent e(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(s, &e);
  };
  send(QEvent::MouseButtonPress, mid, Qt::LeftButton);
  for (int i = 1; i <= 4; ++i)
    send(QEvent::MouseMove, mid + QPoint(0, i), Qt::LeftButton);
  QCOMPARE(bar->value(), bar->maximum()); // two steps, then held at the bottom
  // The pointer goes from 4 back to 1, one pixel for each event, and every move scrolls up at
  // once: the moves past the bottom were not saved up.
  for (int i = 1; i <= 3; ++i)
    send(QEvent::MouseMove, mid + QPoint(0, 4 - i), Qt::LeftButton);
  QCOMPARE(bar->value(), bar->maximum() - 3);
  send(QEvent::MouseButtonRelease, mid, Qt::NoButton);
}

// A window deep in the file, filtered or not, numbers its lines as the file.
void EditorPanelTest::lineNumbersAreTheFilesInFilteredWindows() {
  QTemporaryDir dir;
  const QString path = dir.filePath("deep.log");
  QByteArray bytes = NumberedLines(10000);
  bytes.replace("line 6001\n", "ERROR: 6001\n");
  Write(path, bytes);
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 10001));
  p->spanSlider()->setSpan(5000, 9000);
  Editor* e = p->editor();
  QCOMPARE(e->document()->firstBlock().text(), QString("line 5001"));
  QCOMPARE(e->lineNumberOffset(), 5000);
  Child<QToolButton>(*p, "errorFilterButton")->setChecked(true);
  QCOMPARE(VisibleLines(e), QStringList{"ERROR: 6001"});
  QTextBlock b = e->document()->firstBlock();
  while (!b.isVisible())
    b = b.next();
  // Block 1000 + offset 5000 + 1 = 6001. Hidden blocks still count, so the filter does not shift
  // the numbers.
  QCOMPARE(b.blockNumber() + e->lineNumberOffset() + 1, 6001);
  QCOMPARE(e->lineNumberOffset(), 5000);
}

// Errors and warnings spread over a long file each get their own mark on
// the span slider, before and after a search adds its own.
void EditorPanelTest::sliderMarksEveryErrorAndWarning() {
  QTemporaryDir dir;
  const QString path = dir.filePath("spread.log");
  QByteArray bytes;
  QVector<int> errors, warnings;
  for (int i = 1; i <= 100000; ++i) {
    if (i % 5000 == 2500) {
      bytes += "ERROR: transfer " + QByteArray::number(i) + "\n";
      errors << i;
    } else if (i % 2941 == 1000 && warnings.size() < 34) {
      bytes += "WARN : slow " + QByteArray::number(i) + "\n";
      warnings << i;
    } else {
      bytes += "line " + QByteArray::number(i) + "\n";
    }
  }
  QCOMPARE(errors.size(), 20);
  QCOMPARE(warnings.size(), 34);
  Write(path, bytes);
  auto p = std::make_unique<EditorPanel>();
  // Opened before the panel is first laid out, as a dock is.
  p->openFile(path);
  p->resize(900, 700);
  p->show();
  QxtSpanSlider* s = p->spanSlider();
  // The row each line should have at the present height. Lines that fall on the same row become
  // one entry of the set.
  auto rows = [&](const QVector<int>& lines) {
    QSet<int> r;
    const int h = s->grooveHeight();
    for (int line : lines)
      r.insert(qRound(double(line) / 100001 * h));
    return r;
  };
  QTRY_COMPARE_WITH_TIMEOUT(s->shownErrorRows(), rows(errors), zyntest::kHungMs);
  QTRY_COMPARE_WITH_TIMEOUT(s->shownWarningRows(), rows(warnings), zyntest::kHungMs);
  // Guards the test itself: on a very low slider the warnings would share rows and the comparison
  // would prove little.
  QVERIFY(rows(warnings).size() > 30);
  Search(*p, "slow", " 1/2/34 ");
  QTRY_COMPARE_WITH_TIMEOUT(s->shownSearchRows(), rows(warnings), zyntest::kHungMs);
  QCOMPARE(s->shownErrorRows(), rows(errors));
  QCOMPARE(s->shownWarningRows(), rows(warnings));
}

// Typed key by key, the search leaves no highlight of a shorter prefix.
void EditorPanelTest::highlightFollowsTheSearchAsTyped() {
  QTemporaryDir dir;
  const QString path = dir.filePath("typed.log");
  Write(path, "transfer started\nERROR: transfer failed\n");
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 3));
  Editor* e = p->editor();
  const QString text = QStringLiteral("ERROR:");
  for (int i = 1; i <= text.size(); ++i) {
    Child<QComboBox>(*p, "searchBox")->lineEdit()->setText(text.left(i));
    QTRY_VERIFY_WITH_TIMEOUT(!Counter(*p).contains("--"), zyntest::kHungMs);
    // Painting is what applies the colours, so each prefix is really highlighted before the next
    // character comes.
    e->viewport()->grab();
  }
  auto highlights = [&](int block) {
    QStringList found;
    const QTextBlock b = e->document()->findBlockByNumber(block);
    const QVector<QTextLayout::FormatRange> ranges = b.layout()->formats();
    // Starts at 1: the first format range is left out, and only those after it count as
    // highlights.
    for (int i = 1; i < ranges.size(); ++i)
      found << b.text().mid(ranges[i].start, ranges[i].length);
    return found;
  };
  // The last search's highlight comes with its result, which a counter
  // left by the search before may precede; colouring is done at paint.
  QTRY_VERIFY_WITH_TIMEOUT((e->viewport()->grab(), highlights(1) == QStringList{"ERROR:"}), zyntest::kHungMs);
  // The first line contains "er" in "transfer", so it was coloured for the first two prefixes and
  // has to be bare again.
  QCOMPARE(highlights(0), QStringList{});
}

// An error or warning filter over a window without such lines says so.
void EditorPanelTest::filterOverAWindowWithoutSuchLines() {
  QTemporaryDir dir;
  const QString path = dir.filePath("quiet.log");
  // None of the lines qualifies: the second lacks the marker "ERROR:", and the third lacks the
  // space before the colon in "WARN :".
  Write(path, "INFO : a\nno errors here\nWARN: no space\n");
  auto p = NewPanel();
  QVERIFY(OpenIndexed(*p, path, 4));
  Child<QToolButton>(*p, "errorFilterButton")->setChecked(true);
  QCOMPARE(Info(*p), QString("No lines of this window match \"ERROR:\""));
  Child<QToolButton>(*p, "warningFilterButton")->setChecked(true);
  // With both filters on, the message names the two markers joined by a bar, as alternatives.
  QCOMPARE(Info(*p), QString("No lines of this window match \"ERROR:|WARN :\""));
  Child<QToolButton>(*p, "errorFilterButton")->setChecked(false);
  Child<QToolButton>(*p, "warningFilterButton")->setChecked(false);
  // The message goes with the last filter, and all four entries are visible again, the empty last
  // one included.
  QCOMPARE(Info(*p), QString());
  QCOMPARE(VisibleLines(p->editor()).size(), 4);
}

QTEST_MAIN(EditorPanelTest)
#include "editor_panel_test.moc"
