/*
 * Shows a log file that may be far larger than an editor can hold, one window of lines at a time,
 * with search, line filters and error marks. The GUI thread owns the editor and the span slider,
 * while three workers on their own threads index and append, search, and filter; they share
 * m_Index, guarded by its locks, and report back through queued signals. Opening a file supersedes
 * the old runs and queues an index request; the first report sets the slider and loads the first
 * window. Each window load in turn asks the filter for matches and critical lines, which arrive
 * through semaphore-guarded slots in the editor. GUI code that needs the index tries its lock and
 * falls back to a remembered value or a timer.
 */
#include "EditorPanel.h"

#include <index/FileReaderWriter.h>
#include <index/FileSearcher.h>
#include <index/OccurrenceFilter.h>
#include <index/QxtSpanSlider.h>
#include <shell/ProgramSettings.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Both lists are asked for whenever the shown text changes. After a finished search the critical
// lines are still right, so SearchResultReady asks for "search" alone.
const QStringList kWindowTypes{QStringLiteral("search"), QStringLiteral("critical")};

// The slider counts lines in int; a file of more lines shows its first ones.
int SliderLines(qlonglong lines) { return int(std::clamp<qlonglong>(lines, 0, INT_MAX)); }

QToolButton* ToolButton(QWidget* parent, const char* icon, bool checkable = false) {
  auto* b = new QToolButton(parent);
  b->setIcon(QIcon(QString::fromLatin1(icon)));
  b->setCheckable(checkable);
  return b;
}

// -1 means not measured yet. It is measured at the first search and not in the constructor,
// because a widget has no laid-out width before it is shown.
int s_SmallestSearchWidth = -1; // the first search box's width, for all panels

} // namespace

// Builds the widgets first, then the connections, then the workers, since the workers take
// pointers to the editor and the slider. Each worker is moved to its thread, so signals emitted
// here reach its slots through that thread's queue, whereas direct calls such as stop() or
// supersede() run at once on the GUI thread.
EditorPanel::EditorPanel(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(false);
  m_Editor = new Editor(this);
  m_Editor->setReadOnly(true);
  m_Editor->setTextInteractionFlags(m_Editor->textInteractionFlags() | Qt::TextSelectableByKeyboard);
  // The document drops its oldest blocks once this count is passed, so a live log cannot grow
  // without bound. The slider's maximum span, the window read and the filter requests use the same
  // limit and must stay in step with it.
  m_Editor->document()->setMaximumBlockCount(kMaxBlockCount);
  QPalette palette = m_Editor->palette();
  // All three colour groups are set so that a selected match looks the same when the focus is in
  // the search box or the panel is disabled.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setBrush(g, QPalette::Highlight, QBrush(QColor(QStringLiteral("Royalblue"))));
    palette.setBrush(g, QPalette::HighlightedText, QBrush(QColor(QStringLiteral("White"))));
  }
  m_Editor->setPalette(palette);
  QFont font = this->font();
  font.setPointSize(8);
  m_Editor->setFont(font);

  m_SpanSlider = new QxtSpanSlider(Qt::Vertical, this);
  m_SpanSlider->setInvertedAppearance(true);
  m_SpanSlider->setRealTimeToolTipEnabled(true);
  m_SpanSlider->setSpanPercentVisible(false);
  m_SpanSlider->setRange(0, 0);
  m_SpanSlider->setMaximumSpan(kMaxBlockCount);
  m_SpanSlider->setSingleStep(1);
  m_SpanSlider->setTickPosition(QSlider::NoTicks);
  m_SpanSlider->setMaximumWidth(20);

  m_ToolBar = new QToolBar(this);
  m_ToolBar->setIconSize(QSize(15, 15));
  m_ToolBar->setContentsMargins(0, 0, 0, 0);
  m_SearchFilterBtn = ToolButton(m_ToolBar, "://Images/filter.png", true);
  m_ErrorFilterBtn = ToolButton(m_ToolBar, "://Images/filter_error.png", true);
  m_WarnFilterBtn = ToolButton(m_ToolBar, "://Images/filter_warn.png", true);
  m_TextSizeBox = new QSpinBox(m_ToolBar);
  m_TextSizeBox->setRange(1, 32);
  m_TextSizeBox->setValue(8);
  m_TextSizeBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  m_TitleLabel = new QLabel(tr(" ZYNMonitor Outputs: "), this);
  m_InfoLabel = new QLabel(this);
  m_FindLabel = new QLabel(tr("Find:"), m_ToolBar);
  m_SearchBox = new QComboBox(m_ToolBar);
  m_SearchBox->setEditable(true);
  m_SearchBox->lineEdit()->setReadOnly(false);
  // An editable combo box comes with a completer that ignores case; this one keeps "Error" and
  // "error" apart while the user types.
  auto* completer = new QCompleter(m_SearchBox->model(), m_SearchBox);
  completer->setCaseSensitivity(Qt::CaseSensitive);
  m_SearchBox->setCompleter(completer);
  m_SearchClearAction = new QAction(QIcon(QStringLiteral("://Images/clearedit.png")), QString(), m_SearchBox);
  m_SearchBox->lineEdit()->addAction(m_SearchClearAction, QLineEdit::TrailingPosition);
  m_SearchClearAction->setVisible(false);
  m_CounterLabel = new QLabel(QStringLiteral(" 0/0/0 "), m_ToolBar);
  m_NextBtn = ToolButton(m_ToolBar, "://Images/next.png");
  m_NextBtn->setEnabled(false);
  m_PrevBtn = ToolButton(m_ToolBar, "://Images/previous.png");
  m_PrevBtn->setEnabled(false);
  m_ReloadBtn = ToolButton(m_ToolBar, "://Images/reloadtext.png");
  m_LineNumberBtn = ToolButton(m_ToolBar, "://Images/linenumbers.png", true);
  auto* offsetMenu = new QMenu(this);
  auto* offsetGroup = new QActionGroup(offsetMenu);
  offsetGroup->setExclusive(true);
  m_NoOffsetAction = new QAction(tr("No offset"), offsetGroup);
  m_FileOffsetAction = new QAction(tr("File Read Offset"), offsetGroup);
  for (QAction* a : {m_NoOffsetAction, m_FileOffsetAction}) {
    a->setCheckable(true);
    offsetMenu->addAction(a);
  }
  // The numbers are the file's: a window deep in a log shows where it is.
  m_FileOffsetAction->setChecked(true);
  m_LineNumberBtn->setMenu(offsetMenu);
  m_LineNumberBtn->setPopupMode(QToolButton::MenuButtonPopup);
  m_SpanUpBtn = ToolButton(this, "://Images/scrollarrow_up.png");
  m_SpanDownBtn = ToolButton(this, "://Images/scrollarrow_down.png");
  for (QToolButton* b : {m_SpanUpBtn, m_SpanDownBtn}) {
    b->setIconSize(QSize(12, 12));
    b->setAutoRepeat(true);
    b->setAutoRepeatInterval(30);
  }

  m_ToolBar->addWidget(m_ReloadBtn);
  m_ToolBar->addSeparator();
  m_ToolBar->addWidget(m_LineNumberBtn);
  m_ToolBar->addWidget(m_TextSizeBox);
  m_ToolBar->addSeparator();
  m_ToolBar->addWidget(m_FindLabel);
  m_ToolBar->addWidget(m_SearchBox);
  m_ToolBar->addSeparator();
  m_ToolBar->addWidget(m_SearchFilterBtn);
  m_ToolBar->addWidget(m_ErrorFilterBtn);
  m_ToolBar->addWidget(m_WarnFilterBtn);
  m_ToolBar->addSeparator();
  m_ToolBar->addWidget(m_CounterLabel);
  m_ToolBar->addSeparator();
  m_ToolBar->addWidget(m_PrevBtn);
  m_ToolBar->addWidget(m_NextBtn);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 2, 0, 0);
  outer->setSpacing(0);
  auto* title = new QHBoxLayout();
  title->setContentsMargins(0, 0, 0, 0);
  title->addWidget(m_TitleLabel, 0, Qt::AlignBottom);
  title->addWidget(m_InfoLabel, 0, Qt::AlignBottom);
  title->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Preferred));
  title->addWidget(m_ToolBar);
  outer->addLayout(title);
  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(m_Editor);
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(m_SpanUpBtn);
  column->addWidget(m_SpanSlider);
  column->addWidget(m_SpanDownBtn);
  body->addLayout(column);
  outer->addLayout(body);

  connect(m_SearchClearAction, &QAction::triggered, m_SearchBox->lineEdit(), &QLineEdit::clear);
  connect(m_ReloadBtn, &QToolButton::clicked, this, &EditorPanel::onReloadBtnClicked);
  connect(m_LineNumberBtn, &QToolButton::toggled, this, &EditorPanel::onLineNumberBtnToogled);
  connect(m_TextSizeBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int size) {
    QFont f = m_Editor->font();
    f.setPointSize(size);
    m_Editor->setFont(f);
  });
  connect(offsetMenu, &QMenu::triggered, this, &EditorPanel::onLineNumberOptionMenuTriggered);
  for (QToolButton* b : {m_SearchFilterBtn, m_ErrorFilterBtn, m_WarnFilterBtn})
    connect(b, &QToolButton::toggled, this, &EditorPanel::onFilterBtnToogled);
  connect(m_NextBtn, &QToolButton::clicked, this, &EditorPanel::onNextBtnClicked);
  connect(m_PrevBtn, &QToolButton::clicked, this, &EditorPanel::onPrevBtnClicked);
  connect(m_SpanUpBtn, &QToolButton::clicked, this, &EditorPanel::onSpanUpBtnClicked);
  connect(m_SpanDownBtn, &QToolButton::clicked, this, &EditorPanel::onSpanDownBtnClicked);
  connect(m_SearchBox->lineEdit(), &QLineEdit::returnPressed, this, &EditorPanel::onSearchRequested);
  connect(m_SearchBox->lineEdit(), &QLineEdit::textChanged, this, &EditorPanel::onSearchRequested);
  connect(m_SpanSlider, &QxtSpanSlider::spanChanged, this, &EditorPanel::onFileSpanSliderChanged);
  connect(m_Editor->verticalScrollBar(), &QScrollBar::sliderReleased, this, &EditorPanel::onVScrollSliderReleased);
  connect(m_SpanSlider, &QxtSpanSlider::spanDragged, this, &EditorPanel::onSpanSliderDragged);

  // The index ties four tables together: this one, toggles, m_Shortcuts and the keys in
  // enableShortcuts. A null method here means that the toggle button of the same index is driven
  // instead, so index 1 has m_SearchFilterBtn and, over there, CTRL+S. An entry moved in one table
  // must be moved in all.
  const std::pair<const char*, void (EditorPanel::*)()> shortcuts[10] = {
    {nullptr, &EditorPanel::onCTRL_F_Pressed},    {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr},
    {nullptr, &EditorPanel::onCTRL_U_Pressed},    {nullptr, &EditorPanel::onCTRL_D_Pressed},
    {nullptr, &EditorPanel::on_Slash_Pressed},    {nullptr, &EditorPanel::on_Question_Pressed},
    {nullptr, &EditorPanel::on_K_Pressed},        {nullptr, &EditorPanel::on_J_Pressed},
  };
  QToolButton* toggles[10] = {nullptr, m_SearchFilterBtn, m_ErrorFilterBtn, m_WarnFilterBtn};
  for (int i = 0; i < 10; ++i) {
    // Created without a key, so nothing fires until enableShortcuts(true). The context is the
    // whole window: if two panels of one window had the same keys set, Qt would treat the key as
    // ambiguous and not emit activated.
    m_Shortcuts[i] = new QShortcut(QKeySequence(), this, nullptr, nullptr, Qt::WindowShortcut);
    if (shortcuts[i].second != nullptr)
      connect(m_Shortcuts[i], &QShortcut::activated, this, shortcuts[i].second);
    else
      connect(m_Shortcuts[i], &QShortcut::activated, toggles[i], &QToolButton::toggle);
  }
  // Done after the connections, so the toggled signal runs onLineNumberBtnToogled and the number
  // area really appears. The offset actions must exist by then, as that slot reads them.
  m_LineNumberBtn->setChecked(true);
  // Names for the host's style sheets and for tests that find the controls.
  const std::pair<QObject*, const char*> names[] = {
    {m_SearchFilterBtn, "searchFilterButton"}, {m_ErrorFilterBtn, "errorFilterButton"},
    {m_WarnFilterBtn, "warningFilterButton"},  {m_InfoLabel, "infoLabel"},
    {m_CounterLabel, "counterLabel"},          {m_SearchBox, "searchBox"},
    {m_NextBtn, "nextButton"},                 {m_PrevBtn, "previousButton"},
    {m_ReloadBtn, "reloadButton"},             {m_LineNumberBtn, "lineNumberButton"},
    {m_SpanUpBtn, "spanUpButton"},             {m_SpanDownBtn, "spanDownButton"},
    {m_NoOffsetAction, "noOffsetAction"},      {m_FileOffsetAction, "fileReadOffsetAction"},
    {m_TitleLabel, "titleLabel"},
  };
  for (const auto& n : names)
    n.first->setObjectName(QString::fromLatin1(n.second));

  m_RetryTimer = new QTimer(this);
  m_RetryTimer->setSingleShot(true);
  // Repeats a window load that found the index locked. The span is read from m_RetrySpan when the
  // timer fires, so the latest request wins over the one that started the timer.
  connect(m_RetryTimer, &QTimer::timeout, this, [this] { onFileSpanSliderChanged(m_RetrySpan.first, m_RetrySpan.second); });

  // The thread has no parent, and neither have the two below: the destructor must end, wait for
  // and delete them in its own order, before the child widgets go.
  m_ReaderWriterThread = new QThread();
  m_ReaderWriterThread->setObjectName(QStringLiteral("FileReaderWriterThread"));
  m_ReaderWriter = new FileReaderWriter(&m_Index, m_SpanSlider);
  m_ReaderWriter->setObjectName(QStringLiteral("FileReaderWriter"));
  m_ReaderWriter->moveToThread(m_ReaderWriterThread);
  FileReaderWriter* readerWriter = m_ReaderWriter;
  // Qt timers must be stopped in the thread they run in. The finished signal is emitted by the
  // ending thread itself, and the direct connection makes the lambda run right there.
  connect(m_ReaderWriterThread, &QThread::finished, m_ReaderWriter, [readerWriter] { readerWriter->stopTimers(); },
          Qt::DirectConnection);
  connect(this, &EditorPanel::NewFileOpened, m_ReaderWriter, &FileReaderWriter::IndexFile);
  connect(m_ReaderWriter, &FileReaderWriter::FileIndexed, this, &EditorPanel::onFileIndexed);
  connect(m_Editor, &Editor::newTextAvailable, m_ReaderWriter, &FileReaderWriter::AppendFile);
  connect(m_ReaderWriter, &FileReaderWriter::FileAppended, this, &EditorPanel::onFileAppended);
  connect(m_ReaderWriter, &FileReaderWriter::SpanSliderAnnotationsUpdated, this,
          &EditorPanel::onSpanSliderAnnotationsUpdated);
  connect(m_ReaderWriter, &FileReaderWriter::PhraseCaptured, this, &EditorPanel::PhraseCaptured);
  m_ReaderWriterThread->start(QThread::InheritPriority);

  m_FilterThread = new QThread();
  m_FilterThread->setObjectName(QStringLiteral("OccurrenceFilterThread"));
  m_Filter = new OccurrenceFilter(&m_Index, m_Editor, m_SpanSlider);
  m_Filter->setObjectName(QStringLiteral("OccurrenceFilter"));
  m_Filter->moveToThread(m_FilterThread);
  connect(this, &EditorPanel::SelectionsFilterRequest, m_Filter, &OccurrenceFilter::onSelectionsFilterRequest);
  connect(m_Filter, &OccurrenceFilter::MatchFilterFinished, this, &EditorPanel::onMatchFilterFinished);
  connect(m_Filter, &OccurrenceFilter::CriticalFilterFinished, this, &EditorPanel::onCriticalFilterFinished);
  connect(this, &EditorPanel::SpanSliderAnnotationsUpdateRequest, m_Filter,
          &OccurrenceFilter::onSpanSliderAnnotationsUpdateRequest);
  connect(this, &EditorPanel::ClearAnnotationsRequest, m_Filter, &OccurrenceFilter::onClearAnnotationsRequest);
  connect(m_Filter, &OccurrenceFilter::SpanSliderAnnotationsUpdated, this,
          &EditorPanel::onSpanSliderAnnotationsUpdated);
  m_FilterThread->start(QThread::InheritPriority);

  m_SearcherThread = new QThread();
  m_SearcherThread->setObjectName(QStringLiteral("FileSearcherThread"));
  m_Searcher = new FileSearcher(&m_Index, m_SpanSlider);
  m_Searcher->setObjectName(QStringLiteral("FileSearcher"));
  m_Searcher->moveToThread(m_SearcherThread);
  connect(this, &EditorPanel::StartFileSearchTask, m_Searcher, &FileSearcher::SearchTextInFile);
  connect(m_Searcher, &FileSearcher::SearchProcessed, this, &EditorPanel::SearchResultReady);
  m_SearcherThread->start(QThread::InheritPriority);

  connect(this, &QObject::objectNameChanged, this, &EditorPanel::onObjectNameChanged);
  connect(m_Editor->process(), &QProcess::stateChanged, this, &EditorPanel::onCPStateChanged);
  connect(m_Editor->monitorThread(), &QThread::started, this, &EditorPanel::onZynMonThreadChanged);
  connect(m_Editor->monitorThread(), &QThread::finished, this, &EditorPanel::onZynMonThreadChanged);
  retranslateUi();
  m_StatusText = QStringLiteral("Status: Idle ");
  m_StartTime = QDateTime::currentDateTime();
}

// Ends the current runs without ending the threads. The calls are direct, as a queued one would be
// handled only after the run it is meant to stop.
void EditorPanel::stopWorkers() {
  m_Filter->stop();
  m_Searcher->supersede();
  m_ReaderWriter->stop();
  m_ReaderWriter->supersede();
}

EditorPanel::~EditorPanel() {
  // Every run is stopped first: each worker ends at its next chunk, so the
  // waits below are short even while a file of gigabytes is indexed. The
  // filter is shut down for good: a request still queued must not start a
  // run that waits for a slot nobody frees any more.
  stopWorkers();
  m_Filter->shutDown();
  m_RetryTimer->stop();
  QThread* threads[] = {m_FilterThread, m_ReaderWriterThread, m_SearcherThread};
  if (std::any_of(std::begin(threads), std::end(threads), [](QThread* t) { return t->isRunning(); })) {
    // A worker blocked on one of these semaphores would never get back to its event loop, and
    // quit() takes effect only there. The extra permits wake it, so that the waits below can end.
    for (QSemaphore* s : {&m_Editor->matchFree(), &m_Editor->criticalFree(), &m_Editor->matchReady(),
                          &m_Editor->criticalReady()})
      s->release(3);
    m_SpanSlider->releasePublishers();
    for (QThread* t : threads)
      t->quit();
  }
  // Each worker is deleted after its thread has ended, so no slot of it can still be running. All
  // of them go before the destructor's body ends, because they hold pointers to m_Index, the
  // editor and the slider, which are destroyed after it.
  m_FilterThread->wait();
  delete m_Filter;
  delete m_FilterThread;
  m_SearcherThread->wait();
  delete m_Searcher;
  delete m_SearcherThread;
  m_ReaderWriterThread->wait();
  delete m_ReaderWriter;
  delete m_ReaderWriterThread;
  // Comes last, when no append from this panel can still be running on the file.
  if (m_AutoRemoveFile && !m_Editor->filePath().isEmpty())
    QFile::remove(m_Editor->filePath());
}

// Returns once the writer has handled everything queued before the call: the empty functor waits
// its turn in the same queue and the caller blocks until it has run. The thread must be running,
// or the wait would not end, and the call must not come from the writer's own thread, where it
// would deadlock.
void EditorPanel::flushLog() {
  // Behind every append queued to the writer.
  if (m_ReaderWriterThread->isRunning())
    QMetaObject::invokeMethod(m_ReaderWriter, [] {}, Qt::BlockingQueuedConnection);
}

// Runs from the constructor and again at each language change. The save and clear buttons are null
// until console mode has built them, hence the two checks.
void EditorPanel::retranslateUi() {
  m_ReloadBtn->setToolTip(tr("Reload current file from disk"));
  m_LineNumberBtn->setToolTip(tr("Show/Hide line number"));
  m_TextSizeBox->setToolTip(tr("Set Text Size"));
  if (m_SaveBtn != nullptr)
    m_SaveBtn->setToolTip(tr("Save text in editor to file"));
  m_SearchFilterBtn->setToolTip(tr("Filter/Unfilter lines with matched search\nCTRL+S"));
  m_ErrorFilterBtn->setToolTip(tr("Filter/Unfilter lines containing errors\nCTRL+E"));
  m_WarnFilterBtn->setToolTip(tr("Filter/Unfilter lines containing warnings\nCTRL+W"));
  if (m_ClearBtn != nullptr)
    m_ClearBtn->setToolTip(tr("Clear all text and create new log file"));
  m_SearchBox->setToolTip(tr("Search text i editor\nCTRL+F"));
  m_FindLabel->setText(tr("Find:"));
}

// The toolbar's present width is the lower bound, so a narrower panel cannot cut off its controls.
// As the toolbar is resized to fit its contents in resizeEvent and stepMatch, the hint follows a
// growing search box or counter.
QSize EditorPanel::minimumSizeHint() const {
  return QSize(m_ToolBar->width(), QWidget::minimumSizeHint().height());
}

void EditorPanel::setTitleText(const QString& text) { m_TitleLabel->setText(text); }
QString EditorPanel::titleText() const { return m_TitleLabel->text(); }

// The first call with true builds the save and clear buttons. m_SaveBtn also serves as the sign
// that this was done: without that check a second call would add another pair and connect the
// clear action twice, so that one click started two new logs.
void EditorPanel::setConsoleMode(bool enable) {
  if (!enable) {
    m_Editor->setClearActionEnabled(false);
    return;
  }
  if (m_SaveBtn != nullptr)
    return;
  m_SaveBtn = ToolButton(m_ToolBar, "://Images/save.png");
  m_SaveBtn->setObjectName(QStringLiteral("saveButton"));
  m_SaveBtn->setToolTip(tr("Save text in editor to file"));
  connect(m_SaveBtn, &QToolButton::clicked, this, &EditorPanel::onSaveBtnClicked);
  // QToolBar inserts relative to actions, not widgets, so the two anchors are looked up by the
  // widget each action carries.
  const QList<QAction*> actions = m_ToolBar->actions();
  // Before the line-number button, and a separator before the text size.
  QAction* lineNumbers = nullptr;
  QAction* textSize = nullptr;
  for (QAction* a : actions) {
    if (m_ToolBar->widgetForAction(a) == m_LineNumberBtn)
      lineNumbers = a;
    else if (m_ToolBar->widgetForAction(a) == m_TextSizeBox)
      textSize = a;
  }
  m_ToolBar->insertWidget(lineNumbers, m_SaveBtn);
  m_ToolBar->insertSeparator(textSize);
  m_ClearBtn = ToolButton(m_ToolBar, "://Images/broom.png");
  m_ClearBtn->setObjectName(QStringLiteral("clearButton"));
  m_ClearBtn->setToolTip(tr("Clear all text and create new log file"));
  connect(m_ClearBtn, &QToolButton::clicked, this, &EditorPanel::onClearBtnClicked);
  m_ToolBar->addWidget(m_ClearBtn);
  connect(m_Editor->clearAction(), &QAction::triggered, this, &EditorPanel::onClearBtnClicked);
  m_Editor->setClearActionEnabled(true);
}

void EditorPanel::setCapturePhrases(QString StartPhrase, QString EndPhrase) {
  m_CapturePhraseStart = StartPhrase;
  m_CapturePhraseEnd = EndPhrase;
  m_ReaderWriter->setCapturePhrases(StartPhrase, EndPhrase);
}

// ---- file operations ---------------------------------------------------------

void EditorPanel::openFile(QString FilePath) {
  // The empty path marks that no window of the new file is shown yet. onFileIndexed compares
  // against it, so the first report loads a window even when the same file is opened again.
  m_Editor->setFilePath(QString());
  for (QToolButton* b : {m_SearchFilterBtn, m_ErrorFilterBtn, m_WarnFilterBtn}) {
    const QSignalBlocker block(b);
    b->setChecked(false);
  }
  {
    // The block keeps the editor's signals, newTextAvailable among them, from the writer while the
    // old text is dropped.
    const QSignalBlocker block(m_Editor);
    m_Editor->clear();
  }
  m_Editor->filterLines(QString());
  // Window loads scroll to this share of the scroll bar, so without the reset a new file would
  // open at the old file's position.
  m_ScrollRatio = 0;
  // A new file starts a new generation: the runs of the old one end at their
  // next chunk, and requests still queued are dropped.
  m_ReaderWriter->supersede();
  m_Searcher->supersede();
  m_Filter->stop();
  // Set before the request goes out: onFileIndexed accepts reports for this path alone, which
  // filters out a late one from the previous file.
  m_OpenedPath = FilePath;
  // Comes after supersede() and before the signal, the same order onSearchRequested uses for the
  // searcher. The other way round, supersede() would hit the new request too.
  m_ReaderWriter->announceRequest();
  emit NewFileOpened(m_SearchBox->lineEdit()->text(), FilePath, kIndexChunk, kMaxBlockCount);
  m_InfoLabel->setText(tr("Indexing..."));
  m_FilterEmptyShown = false;

  ProgramSettings settings;
  settings.beginGroup(QStringLiteral("RecentFiles"));
  QStringList recent = settings.value(QStringLiteral("RecentFilePaths")).toStringList();
  // Removing before prepending keeps the list free of duplicates: opening C from A, B, C gives C,
  // A, B. The oldest entries beyond kRecentFiles then fall off the end.
  recent.removeAll(FilePath);
  recent.prepend(FilePath);
  while (recent.size() > kRecentFiles)
    recent.removeLast();
  settings.setValue(QStringLiteral("RecentFilePaths"), recent);
  settings.endGroup();
  // The main window is found by class name and its method called by name, so this panel needs no
  // header of it. With no such window nothing happens.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("MainWindow"))
      QMetaObject::invokeMethod(w, "updateRecentFileActions");
}

void EditorPanel::reloadFile() { onReloadBtnClicked(); }

void EditorPanel::setControlsEnabled(bool enable) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_SearchBox, m_PrevBtn, m_NextBtn, m_SpanUpBtn, m_SpanDownBtn,
                                                     m_SpanSlider})
    w->setEnabled(enable);
}

// Also undoes onWatchedFileChanged, which leaves the paging and search controls disabled until the
// file is read again.
void EditorPanel::onReloadBtnClicked() {
  m_InfoLabel->clear();
  setControlsEnabled(true);
  QString path = m_OpenedPath;
  // The indexed path is preferred, but a worker may hold the lock and the GUI must not wait for
  // it; then the path last given to openFile is used. With neither, nothing is opened.
  if (m_Index.SearchStringLock.tryLockForRead()) {
    path = m_Index.IndexedFilePath;
    m_Index.SearchStringLock.unlock();
  }
  if (!path.isEmpty())
    openFile(path);
}

// The index describes the file as it was, so line positions may no longer fit. Paging and
// searching are disabled rather than served from it, and the user decides when to reload.
void EditorPanel::onWatchedFileChanged(QString) {
  m_Searcher->stop();
  m_Filter->stop();
  m_InfoLabel->setText(tr("<font color='darkorange'>File modified on disk! Reload required!</font>"));
  // The warning has replaced any filter message. With the flag still set, the next applyFilter
  // could take the warning for its own text and clear it.
  m_FilterEmptyShown = false;
  setControlsEnabled(false);
}

// Saves the editor's document, which is the loaded window of at most kMaxBlockCount blocks, not
// the whole log file.
void EditorPanel::onSaveBtnClicked() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Save Console Output"), QString(),
                                                    tr("ASCII (*.txt);;ASCII (*.log);;All Files (*)"));
  if (path.isEmpty())
    return;
  // Written aside and renamed over the target: a failed write leaves the
  // old file as it was and is reported, not taken for a saved one.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    QTextStream out(&file);
    out << m_Editor->document()->toPlainText();
    // QTextStream buffers, so a write error may show up only at the flush; the status is checked
    // after it and before commit() replaces the target.
    out.flush();
    if (out.status() == QTextStream::Ok && file.commit())
      return;
  }
  QMessageBox::information(this, tr("Unable to open file"), file.errorString(), QMessageBox::Ok);
}

// Starts a new log beside the old one instead of emptying it; the old file stays on disk and its
// path is passed on in FileLoaded. The name holds the time down to the millisecond, so two clears
// in quick succession get different files. Without a current file there is no folder to use, and
// nothing is done.
void EditorPanel::onClearBtnClicked() {
  const QString old = m_Editor->filePath();
  if (old.isEmpty())
    return;
  m_Editor->clear();
  emit ClearAnnotationsRequest();
  const QString name = QFileInfo(old).absolutePath() + QStringLiteral("/zynmon_") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh.mm.ss.zzz")) +
                       QStringLiteral(".krv");
  const QString path = QFileInfo(name).absoluteFilePath();
  m_Editor->setFilePath(path);
  QFile created(path);
  if (created.open(QIODevice::ReadWrite | QIODevice::Append))
    created.close();
  {
    // Blocked because a span change would start a window load through onFileSpanSliderChanged, and
    // the editor has just been emptied already.
    const QSignalBlocker block(m_SpanSlider);
    m_SpanSlider->setRange(0, 0);
    m_SpanSlider->setMaximumSpan(kMaxBlockCount);
    m_SpanSlider->setSpan(0, 0);
  }
  emit FileLoaded(old, path);
}

// A span at the end shows the log's tail, which drops its first lines as
// it grows: there the first shown line is counted back from the end.
int EditorPanel::fileLineOffset() const {
  // The slider's maximum is the file's line count. With 12000 lines and 5000 blocks in the editor
  // the first shown line has offset 7000, whatever the lower handle says. The floor of 0 covers an
  // editor that holds more blocks than the slider counts lines, such as the single block of an
  // empty document.
  if (m_SpanSlider->upperValue() == m_SpanSlider->maximum())
    return std::max(0, m_SpanSlider->maximum() - m_Editor->blockCount());
  return m_SpanSlider->lowerValue();
}

void EditorPanel::applyLineNumberOffset() {
  m_Editor->setLineNumberOffset(m_FileOffsetAction->isChecked() ? fileLineOffset() : 0);
}

void EditorPanel::onLineNumberBtnToogled(bool checked) {
  applyLineNumberOffset();
  m_Editor->setLineNumberAreaVisible(checked);
}

// With the numbers hidden there is nothing to redraw: the choice stays in the checked action and
// is applied when the button is switched on.
void EditorPanel::onLineNumberOptionMenuTriggered(QAction*) {
  if (m_LineNumberBtn->isChecked())
    onLineNumberBtnToogled(true);
}

// ---- status ------------------------------------------------------------------

void EditorPanel::onCPStateChanged(QProcess::ProcessState newState) {
  m_StartTime = QDateTime::currentDateTime();
  if (newState == QProcess::Running)
    m_StatusText = objectName() + QStringLiteral(" Status: Running... ");
  else if (newState == QProcess::NotRunning)
    m_StatusText = objectName() + QStringLiteral(" Status: Idle ");
}

void EditorPanel::onZynMonThreadChanged() {
  m_StartTime = QDateTime::currentDateTime();
  m_StatusText = objectName() + (m_Editor->monitorThread()->isRunning() ? QStringLiteral(" Status: Running... ")
                                                                       : QStringLiteral(" Status: Idle "));
}

// The status text starts with the object name, so a rename has to rebuild it. Unlike the two slots
// above, it leaves m_StartTime alone, as nothing was started or stopped.
void EditorPanel::onObjectNameChanged(QString objectName) {
  const bool running =
      m_Editor->process()->state() == QProcess::Running || m_Editor->monitorThread()->isRunning();
  m_StatusText = objectName + (running ? QStringLiteral(" Status: Running... ") : QStringLiteral(" Status: Idle "));
}

// ---- events and shortcuts ----------------------------------------------------

void EditorPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_ToolBar->adjustSize();
  QScrollBar* bar = m_Editor->verticalScrollBar();
  // A resize changes the bar's maximum, so the position is restored as a share of it: with a ratio
  // of 0.25 and a new maximum of 200, floor(50.5) gives 50. Adding 0.5 before floor rounds to the
  // nearest step.
  bar->setValue(int(std::floor(bar->maximum() * m_ScrollRatio + 0.5)));
  m_SpanSlider->grooveHeight();
  // The marks are drawn for the slider's height, so they are asked for anew. The filter does this
  // on its own thread and answers with SpanSliderAnnotationsUpdated.
  emit SpanSliderAnnotationsUpdateRequest();
}

void EditorPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslateUi();
  QWidget::changeEvent(event);
}

// Keys are taken away by setting an empty sequence; the shortcut objects and their connections
// stay. A host with several panels in one window can so give the keys to one panel at a time.
void EditorPanel::enableShortcuts(bool enable) {
  static const QKeySequence keys[10] = {
    QKeySequence(Qt::CTRL + Qt::Key_F), QKeySequence(Qt::CTRL + Qt::Key_S), QKeySequence(Qt::CTRL + Qt::Key_E),
    QKeySequence(Qt::CTRL + Qt::Key_W), QKeySequence(Qt::CTRL + Qt::Key_U), QKeySequence(Qt::CTRL + Qt::Key_D),
    QKeySequence(Qt::Key_Slash),        QKeySequence(Qt::Key_Question),    QKeySequence(Qt::Key_K),
    QKeySequence(Qt::Key_J),
  };
  for (int i = 0; i < 10; ++i)
    m_Shortcuts[i]->setKey(enable ? keys[i] : QKeySequence());
}

// Setting a selected text that differs from the box's content emits textChanged and so starts a
// search at once. Everything is then selected, so typing replaces it.
void EditorPanel::onCTRL_F_Pressed() {
  if (!isVisible())
    return;
  m_SearchBox->setFocus(Qt::OtherFocusReason);
  const QTextCursor cursor = m_Editor->textCursor();
  if (cursor.hasSelection())
    m_SearchBox->lineEdit()->setText(cursor.selectedText());
  m_SearchBox->lineEdit()->selectAll();
}

void EditorPanel::onCTRL_U_Pressed() {
  if (!isVisible())
    return;
  setFocus(Qt::OtherFocusReason);
  m_Editor->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

void EditorPanel::onCTRL_D_Pressed() {
  if (!isVisible())
    return;
  setFocus(Qt::OtherFocusReason);
  m_Editor->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

// This key and the three below have no modifier, so they could also be meant for the search box;
// while that has the focus they are not taken as commands.
void EditorPanel::on_Slash_Pressed() {
  if (!m_SearchBox->lineEdit()->hasFocus())
    onNextBtnClicked();
}

void EditorPanel::on_Question_Pressed() {
  if (!m_SearchBox->lineEdit()->hasFocus())
    onPrevBtnClicked();
}

void EditorPanel::on_K_Pressed() {
  if (!m_SearchBox->lineEdit()->hasFocus())
    m_Editor->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void EditorPanel::on_J_Pressed() {
  if (!m_SearchBox->lineEdit()->hasFocus())
    m_Editor->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// ---- paging ------------------------------------------------------------------

void EditorPanel::setSliderRange(qlonglong lines) {
  m_SpanSlider->setRange(0, SliderLines(lines));
  m_SpanSlider->setMaximumSpan(kMaxBlockCount);
  m_SpanSlider->setTickInterval(m_SpanSlider->maximum() / std::max(1, m_SpanSlider->height()));
}

void EditorPanel::setSpanToolTips(int lower, int span, int max) {
  const QString tip = tr("Offset: %1\nSpan: %2\nMax: %3").arg(lower).arg(span).arg(max);
  m_SpanUpBtn->setToolTip(tip);
  m_SpanDownBtn->setToolTip(tip);
}

// Asks for the lists of the window now on the slider. m_LineCap comes from the last window plan,
// so the filter works with the same cap as the text that was read.
void EditorPanel::requestSelections(const QStringList& types) {
  emit SelectionsFilterRequest(m_Editor->filePath(), types, m_SpanSlider->lowerValue(), m_SpanSlider->upperValue(),
                               kMaxBlockCount, m_LineCap);
}

// Loads the lines from lower to upper into the editor. Every way of moving the window ends here:
// the slider's signal, the first index report, showFileTail and the retry timer. The plan is made
// under the index lock, but the file is read after the unlock, so a slow disk does not hold up the
// workers.
void EditorPanel::onFileSpanSliderChanged(int lower, int upper) {
  const QString path = m_Editor->filePath();
  // Only try: a worker may hold the index; the read is tried again shortly.
  if (!m_Index.LineIndexLock.tryLockForRead()) {
    m_RetrySpan = {lower, upper};
    m_RetryTimer->start(kLockRetryMs);
    return;
  }
  // A retry still pending for an older span would otherwise fire later and put the old window
  // back.
  m_RetryTimer->stop(); // this read is the latest
  m_KnownEntries = m_Index.Lines.size();
  const int64_t size = QFileInfo(path).size();
  const zynindex::WindowPlan plan = zynindex::PlanWindow(m_Index.Lines, lower, upper, kMaxBlockCount, size);
  m_Index.LineIndexLock.unlock();
  m_LineCap = plan.lineCap;
  emit SelectionsFilterRequest(path, kWindowTypes, lower, upper, kMaxBlockCount, m_LineCap);

  zynindex::WindowText window;
  window.offset = plan.start;
  // An empty window, or a file that cannot be opened, clears the editor; a
  // window past the end of a file that shrank shows its new end.
  if ((!plan.empty() || plan.start > size) && !path.isEmpty())
    window = zynindex::ReadWindow(path, plan, kMaxBlockCount);
  // Taken from the read and not from the plan, since the two can differ when the file shrank in
  // between. If nothing was read, the offset is the planned start.
  m_WindowOffset = window.offset;
  m_WindowLength = window.length;
  m_WindowCut = window.cut;
  m_Editor->setPlainText(window.text);
  applyLineNumberOffset();
  QScrollBar* bar = m_Editor->verticalScrollBar();
  bar->setValue(int(std::floor(bar->maximum() * m_ScrollRatio + 0.5)));
  // New output belongs in the editor only while the window touches the end of the file. Paging up
  // during a run switches the live view off, and coming back to the end switches it on again.
  if (m_Editor->monitorThread()->isRunning())
    m_Editor->setLiveView(upper >= m_SpanSlider->maximum());
  setSpanToolTips(lower, upper - lower, m_SpanSlider->maximum());
}

// May be called several times for one file as its count grows. The first report finds the editor's
// path empty and loads the top of the file; later ones normally just widen the slider's range and
// refresh the marks, so a user who has already paged on is not thrown back.
void EditorPanel::onFileIndexed(QString FilePath, qlonglong LineCount) {
  // A run superseded by a later openFile may still report once.
  if (FilePath != m_OpenedPath)
    return;
  const int a = SliderLines(std::min<qlonglong>(kMaxBlockCount, LineCount));
  setSliderRange(LineCount);
  m_SpanSlider->setSingleStep(1);
  const int lower = m_SpanSlider->lowerValue(), upper = m_SpanSlider->upperValue();
  if (FilePath != m_Editor->filePath() || (lower != 0 && upper != a)) {
    m_Editor->setFilePath(FilePath);
    {
      // The signal is blocked and the load called directly. It then runs exactly once, also when
      // the span is already 0 to a and the slider would have no change to report.
      const QSignalBlocker block(m_SpanSlider);
      m_SpanSlider->setSpan(0, a);
    }
    onFileSpanSliderChanged(0, a);
    m_TitleLabel->setToolTip(FilePath);
    m_InfoLabel->clear();
  }
  onSpanSliderAnnotationsUpdated();
}

void EditorPanel::onFileAppended(qlonglong lines) {
  // The old maximum must be read before setSliderRange moves it: comparing the upper handle with
  // it tells whether the user was at the end and wants to follow the log.
  const int m = m_SpanSlider->maximum();
  const int lower = m_SpanSlider->lowerValue(), upper = m_SpanSlider->upperValue();
  m_KnownEntries = lines;
  {
    const QSignalBlocker block(m_SpanSlider);
    setSliderRange(lines);
    const int M = m_SpanSlider->maximum();
    // In a short log the editor holds every line, so the span grows with it: from 0..100 with 300
    // lines and blocks it becomes 0..300, where a fixed width would give 200..300. In a longer log
    // the width stays and the span slides, say from 15000..20000 to 15100..20100 after 100 new
    // lines. Away from the end the span is left as it is.
    if (upper == m && lines < kMaxBlockCount)
      m_SpanSlider->setSpan(M - m_Editor->blockCount(), M);
    else if (upper == m)
      m_SpanSlider->setSpan(M - (upper - lower), M);
    else
      m_SpanSlider->setSpan(lower, upper);
    onVScrollSliderReleased();
  }
  if (m_SpanSlider->upperValue() == m_SpanSlider->maximum())
    applyLineNumberOffset();
  setSpanToolTips(lower, upper - lower, m_SpanSlider->maximum());
  requestSelections(kWindowTypes);
}

// Moves the window to the end of the current file. If the index is locked, the last known line
// count is used, which the window loads and the append reports keep up to date.
void EditorPanel::showFileTail() {
  if (m_Index.LineIndexLock.tryLockForRead()) {
    m_KnownEntries = m_Index.Lines.size();
    m_Index.LineIndexLock.unlock();
  }
  setSliderRange(m_KnownEntries);
  const int max = m_SpanSlider->maximum();
  // With 12000 known lines and 5000 blocks the span is 7000..12000. An empty document still counts
  // one block, so the min keeps the lower end at 0 for a file without lines.
  const int b = std::max<int>(0, max - int(std::min<int64_t>(m_KnownEntries, m_Editor->blockCount())));
  {
    const QSignalBlocker block(m_SpanSlider);
    m_SpanSlider->setSpan(b, max);
  }
  onFileSpanSliderChanged(b, max);
  m_TitleLabel->setToolTip(m_Editor->filePath());
  emit FileLoaded(QString(), m_Editor->filePath());
}

// Both ends move by the same step, so the window keeps its width. The slider's spanChanged signal
// then loads the text.
void EditorPanel::onSpanUpBtnClicked() {
  const int step = m_SpanSlider->singleStep();
  m_SpanSlider->setSpan(m_SpanSlider->lowerValue() - step, m_SpanSlider->upperValue() - step);
}

void EditorPanel::onSpanDownBtnClicked() {
  const int step = m_SpanSlider->singleStep();
  m_SpanSlider->setSpan(m_SpanSlider->lowerValue() + step, m_SpanSlider->upperValue() + step);
}

// When the span is pushed against an end of the file it cannot move further, so the drag scrolls
// the text inside the window instead. If the window covers the whole file both ends are pinned and
// either direction scrolls; at one end, only a drag towards it does.
void EditorPanel::onSpanSliderDragged() {
  const bool forward = m_SpanSlider->mouseMovedForward();
  const bool atMin = m_SpanSlider->lowerValue() <= m_SpanSlider->minimum();
  const bool atMax = m_SpanSlider->upperValue() >= m_SpanSlider->maximum();
  QScrollBar* bar = m_Editor->verticalScrollBar();
  int step = 0;
  if (atMin && atMax)
    step = forward ? 1 : -1;
  else if (atMax && forward)
    step = 1;
  else if (atMin && !forward)
    step = -1;
  if (step > 0 && bar->value() < bar->maximum())
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  else if (step < 0 && bar->value() > bar->minimum())
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  onVScrollSliderReleased();
}

// Keeps the position as a share, 30 of 120 giving 0.25, because a new window or a new size changes
// the maximum. A maximum of 0 means that all text fits, and the ratio is 0 rather than a division
// by zero.
void EditorPanel::onVScrollSliderReleased() {
  const QScrollBar* bar = m_Editor->verticalScrollBar();
  m_ScrollRatio = bar->maximum() == 0 ? 0.0 : double(bar->value()) / bar->maximum();
}

void EditorPanel::onSpanSliderAnnotationsUpdated() {
  m_SpanSlider->showLatestCriticalAnnotations();
  m_SpanSlider->showLatestSearchAnnotations();
  m_SpanSlider->update();
}

// ---- search and filters ------------------------------------------------------

qlonglong EditorPanel::totalMatches() {
  if (m_Index.SearchLock.tryLockForRead()) {
    m_KnownTotal = qlonglong(m_Index.SearchOffsets.size());
    m_Index.SearchLock.unlock();
  }
  return m_KnownTotal;
}

// The three numbers are the current match, the matches in the loaded window and those in the whole
// file: 2/12/340 is the second of 12 here, out of 340.
void EditorPanel::showCounter(int current, int inWindow) {
  m_CounterLabel->setText(QStringLiteral(" %1/%2/%3 ").arg(current).arg(inWindow).arg(totalMatches()));
}

// Runs for every edit of the text and for Return. An edit therefore searches as the user types,
// while Return on an unchanged text steps to the next match.
void EditorPanel::onSearchRequested() {
  QLineEdit* edit = m_SearchBox->lineEdit();
  const QString text = edit->text();
  if (s_SmallestSearchWidth < 0)
    s_SmallestSearchWidth = m_SearchBox->width();
  // The box grows with the text but not below the first measured width: 100 pixels of text in a
  // box of 120 give 160. Beyond 31 characters it keeps its last width, so a long paste cannot push
  // the toolbar apart.
  if (text.size() <= 31)
    m_SearchBox->setFixedWidth(std::max(s_SmallestSearchWidth, edit->fontMetrics().horizontalAdvance(text) + 60));
  m_SearchClearAction->setVisible(!text.isEmpty());
  // The search is repeated if the window has no matches, since there would be nothing to step
  // through. m_LastSearchString is set when a result arrives, so a text still being searched does
  // not count as found.
  if (!text.isEmpty() && text == m_LastSearchString && !m_Editor->matchSlot(m_Editor->matchReadSlot()).isEmpty()) {
    onNextBtnClicked();
    return;
  }
  m_Searcher->supersede();
  m_InfoLabel->setText(tr("Searching..."));
  m_FilterEmptyShown = false;
  m_CounterLabel->setText(QStringLiteral(" --/-- "));
  m_MatchIndex = 0;
  m_Searcher->announceRequest();
  emit StartFileSearchTask(text, m_Editor->filePath(), kMaxBlockCount, m_Editor->blockCount(),
                           m_SpanSlider->lowerValue());
}

// Ends a search of the whole file. The positions to select inside the window are not part of the
// result; the filter works them out from the request sent here and delivers them to
// onMatchFilterFinished.
void EditorPanel::SearchResultReady(QString SearchString, qlonglong MatchCount, qlonglong) {
  requestSelections({QStringLiteral("search")});
  m_LastSearchString = SearchString;
  // The search is literal; so is its highlight.
  if (MatchCount != 0) {
    // Match lists hold start positions only; selectMatch adds this length to get the end of the
    // selection.
    m_MatchLength = m_LastSearchString.size();
    m_Editor->setHighlightPattern(QRegularExpression::escape(m_LastSearchString));
  } else {
    m_MatchLength = 0;
    m_Editor->setHighlightPattern(QString());
  }
  m_SpanSlider->showLatestSearchAnnotations();
  m_SpanSlider->repaint();
  m_InfoLabel->clear();
}

void EditorPanel::selectMatch() {
  const QVector<int>& matches = m_Editor->matchSlot(m_MatchBuffer);
  if (m_MatchIndex < 0 || m_MatchIndex >= matches.size())
    return;
  QTextCursor cursor = m_Editor->textCursor();
  // The count includes the closing paragraph separator, so the last valid cursor position is one
  // less: 99 for a count of 100. The positions were computed on another thread and may lie past
  // the end of a text that has changed since, hence the two limits.
  const int end = m_Editor->document()->characterCount() - 1;
  cursor.setPosition(std::min(matches[m_MatchIndex], end));
  cursor.setPosition(std::min(matches[m_MatchIndex] + m_MatchLength, end), QTextCursor::KeepAnchor);
  m_Editor->setTextCursor(cursor);
  m_Editor->ensureCursorVisible();
}

namespace {
// Takes every ready permit without waiting: 0 when an earlier call took
// them all and so already showed the latest list.
int TakeReady(QSemaphore& ready) {
  if (!ready.tryAcquire())
    return 0;
  const int more = ready.available();
  return more > 0 && ready.tryAcquire(more) ? 1 + more : 1;
}
} // namespace

void EditorPanel::onMatchFilterFinished() {
  const int taken = TakeReady(m_Editor->matchReady());
  if (taken == 0)
    return;
  // The read slot is switched before the permits go back, because a released permit lets the
  // filter write again. m_MatchBuffer keeps the slot for selectMatch and stepMatch.
  m_MatchBuffer = m_Editor->publishMatchSlot();
  m_Editor->matchFree().release(taken);
  m_Editor->updateMatchMarks(true);
  m_MatchIndex = 0;
  const QVector<int>& matches = m_Editor->matchSlot(m_MatchBuffer);
  if (matches.isEmpty()) {
    showCounter(0, 0);
    m_PrevBtn->setEnabled(false);
    m_NextBtn->setEnabled(false);
  } else {
    // During a live run lists arrive again and again, and selecting the first match each time
    // would pull the view away from the new output.
    if (!m_Editor->monitorThread()->isRunning())
      selectMatch();
    showCounter(1, matches.size());
    m_PrevBtn->setEnabled(true);
    m_NextBtn->setEnabled(true);
  }
  // This is also how a freshly loaded window gets filtered: the load replaces the text and
  // requests the lists, and the active filter is applied when they arrive.
  if (!getFilterPattern().isEmpty())
    applyFilter();
}

void EditorPanel::onCriticalFilterFinished() {
  const int taken = TakeReady(m_Editor->criticalReady());
  if (taken == 0)
    return;
  m_Editor->publishCriticalSlot();
  m_Editor->criticalFree().release(taken);
  m_Editor->updateCriticalMarks(true);
  if (!getFilterPattern().isEmpty())
    applyFilter();
}

// Walks through the window's matches in a circle and does not load another window. With 5 matches,
// next from index 4 gives 0 and previous from index 0 gives 4, which is a case of its own because
// -1 % 5 is -1 in C++. The counter shows the index plus one.
void EditorPanel::stepMatch(int step) {
  const int n = m_Editor->matchSlot(m_MatchBuffer).size();
  if (n == 0) {
    m_MatchIndex = 0;
  } else {
    m_MatchIndex = step > 0 ? (m_MatchIndex + 1) % n : m_MatchIndex == 0 ? n - 1 : (m_MatchIndex - 1) % n;
    selectMatch();
    showCounter(m_MatchIndex + 1, n);
  }
  m_ToolBar->adjustSize();
  // Selecting a match may have scrolled the editor, and a resize or reload should come back to
  // this place.
  onVScrollSliderReleased();
}

void EditorPanel::onNextBtnClicked() { stepMatch(1); }

void EditorPanel::onPrevBtnClicked() { stepMatch(-1); }

// Joins the parts of the checked buttons with "|": a last search of "foo" with the error filter
// gives "foo|ERROR:". An empty result means that no filter is active, also when the search filter
// is on but nothing has been searched yet.
QString EditorPanel::getFilterPattern() {
  QString pattern;
  if (m_SearchFilterBtn->isChecked())
    pattern = m_LastSearchString;
  if (m_ErrorFilterBtn->isChecked())
    pattern += pattern.isEmpty() ? QStringLiteral("ERROR:") : QStringLiteral("|ERROR:");
  if (m_WarnFilterBtn->isChecked())
    pattern += pattern.isEmpty() ? QStringLiteral("WARN :") : QStringLiteral("|WARN :");
  return pattern;
}

void EditorPanel::onFilterBtnToogled(bool) { applyFilter(); }

// A filter that hides every line of the window says so: a blank editor
// alone reads as a file that failed to load.
void EditorPanel::applyFilter() {
  const QString pattern = getFilterPattern();
  const int shown = m_Editor->filterLines(pattern);
  const bool none = !pattern.isEmpty() && shown == 0;
  // The info label is shared with the indexing, searching and file-changed messages.
  // m_FilterEmptyShown records that the text is this method's own, and it is cleared only then;
  // the code that writes another message resets the flag.
  if (none)
    m_InfoLabel->setText(tr("No lines of this window match \"%1\"").arg(pattern));
  else if (m_FilterEmptyShown)
    m_InfoLabel->clear();
  m_FilterEmptyShown = none;
}
