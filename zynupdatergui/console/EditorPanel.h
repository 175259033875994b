// The viewer of text and log files and the console of the updater and the
// monitor: an Editor that shows a window of at most 4000 lines of a file of
// any length, chosen with a vertical span slider, with a toolbar for reload,
// line numbers, text size, whole-file search with match navigation and the
// error, warning and match line filters. Three workers, each in a thread of
// its own, index the file and append console text to it, search it, and turn
// the index into the editor's selections and the slider's marks.
//
// The GUI thread never waits on a worker: it only try-locks the index and
// takes the hand-off semaphores without blocking, showing the latest result.
#pragma once

#include <console/Editor.h>
#include <index/PanelFileIndex.h>
#include <index/WindowLines.h>

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class FileReaderWriter;
class FileSearcher;
class OccurrenceFilter;
class QAction;
class QComboBox;
class QLabel;
class QShortcut;
class QSpinBox;
class QThread;
class QTimer;
class QToolBar;
class QToolButton;
class QxtSpanSlider;

class EditorPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kMaxBlockCount = 4000;
  static constexpr qlonglong kIndexChunk = 512000;
  static constexpr int kRecentFiles = 8;
  // A window read that finds the line index locked tries again after this.
  static constexpr int kLockRetryMs = 20;

  explicit EditorPanel(QWidget* parent = nullptr);
  ~EditorPanel() override;

  QSize minimumSizeHint() const override;

  void setTitleText(const QString& text);
  QString titleText() const;
  void setConsoleMode(bool enable);
  void setAutoRemoveFile(bool enable) { m_AutoRemoveFile = enable; }
  // Returns once the log holds every text shown before the call.
  void flushLog();
  void setCapturePhrases(QString StartPhrase, QString EndPhrase);
  QString statusText() const { return m_StatusText; }
  QDateTime startTime() const { return m_StartTime; }
  void showFileTail();

  Editor* editor() const { return m_Editor; }
  QxtSpanSlider* spanSlider() const { return m_SpanSlider; }
  QToolBar* toolBar() const { return m_ToolBar; }
  QSpinBox* textSizeBox() const { return m_TextSizeBox; }
  // Match, error and warning filter, in this order.
  QList<QToolButton*> filterButtons() const { return {m_SearchFilterBtn, m_ErrorFilterBtn, m_WarnFilterBtn}; }
  zynindex::PanelFileIndex& fileIndex() { return m_Index; }
  FileReaderWriter* readerWriter() const { return m_ReaderWriter; }
  FileSearcher* fileSearcher() const { return m_Searcher; }
  // What the view shows: the window's bytes and whether a line was cut.
  int64_t windowOffset() const { return m_WindowOffset; }
  int64_t windowLength() const { return m_WindowLength; }
  bool windowCut() const { return m_WindowCut; }

public slots:
  void openFile(QString FilePath);
  void reloadFile();
  void onCTRL_F_Pressed();
  void onCTRL_U_Pressed();
  void onCTRL_D_Pressed();
  void on_Slash_Pressed();
  void on_Question_Pressed();
  void on_J_Pressed();
  void on_K_Pressed();
  void onClearBtnClicked();
  void enableShortcuts(bool enable);
  void onWatchedFileChanged(QString FilePath);

signals:
  void FileLoaded(QString PreviousFilePath, QString CurrentFilePath);
  // FirstLine: the window's first line, where the search starts.
  void StartFileSearchTask(QString SearchString, QString FilePath, qlonglong ChunkSize, qlonglong MaxBlockCount,
                           qlonglong FirstLine);
  void NewFileOpened(QString SearchString, QString FilePath, qlonglong ChunkSize, qlonglong MaxBlockCount);
  // The window goes with the request; the worker reads no widget.
  void SelectionsFilterRequest(QString FilePath, QStringList TypesList, qlonglong Lower, qlonglong Upper,
                               qlonglong MaxBlockCount, qlonglong LineCap);
  void SpanSliderAnnotationsUpdateRequest();
  void ClearAnnotationsRequest();
  void PhraseCaptured(QString Phrase);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

  Editor* m_Editor;
  QToolBar* m_ToolBar;
  QSpinBox* m_TextSizeBox;

private slots:
  void onSearchRequested();
  QString getFilterPattern();
  void onFilterBtnToogled(bool checked);
  void onNextBtnClicked();
  void onPrevBtnClicked();
  void SearchResultReady(QString SearchString, qlonglong MatchCount, qlonglong ScannedLines);
  void onMatchFilterFinished();
  void onCriticalFilterFinished();
  void onFileIndexed(QString FilePath, qlonglong LineCount);
  void onFileSpanSliderChanged(int lower, int upper);
  void onFileAppended(qlonglong lines);
  void onVScrollSliderReleased();
  void onSpanSliderDragged();
  void onSpanUpBtnClicked();
  void onSpanDownBtnClicked();
  void onSpanSliderAnnotationsUpdated();
  void onSaveBtnClicked();
  void onLineNumberBtnToogled(bool checked);
  void onLineNumberOptionMenuTriggered(QAction* action);
  void onReloadBtnClicked();
  void onCPStateChanged(QProcess::ProcessState newState);
  void onZynMonThreadChanged();
  void onObjectNameChanged(QString objectName);

private:
  void retranslateUi();
  void setSliderRange(qlonglong lines);
  void setControlsEnabled(bool enable);
  void setSpanToolTips(int lower, int span, int max);
  void requestSelections(const QStringList& types);
  void selectMatch();
  void stepMatch(int step);
  void showCounter(int current, int inWindow);
  qlonglong totalMatches();
  void stopWorkers();
  void applyFilter();

  QxtSpanSlider* m_SpanSlider;
  QToolButton* m_SearchFilterBtn;
  QToolButton* m_ErrorFilterBtn;
  QToolButton* m_WarnFilterBtn;
  zynindex::PanelFileIndex m_Index;
  QString m_LastSearchString;
  QString m_CapturePhraseStart;
  QString m_CapturePhraseEnd;
  QThread* m_ReaderWriterThread = nullptr;
  FileReaderWriter* m_ReaderWriter = nullptr;
  QThread* m_FilterThread = nullptr;
  OccurrenceFilter* m_Filter = nullptr;
  QThread* m_SearcherThread = nullptr;
  FileSearcher* m_Searcher = nullptr;
  QAction* m_SearchClearAction;
  QAction* m_NoOffsetAction;
  QAction* m_FileOffsetAction;
  QLabel* m_TitleLabel;
  QLabel* m_InfoLabel;
  QToolButton* m_ClearBtn = nullptr;
  QLabel* m_FindLabel;
  QComboBox* m_SearchBox;
  QLabel* m_CounterLabel;
  QToolButton* m_NextBtn;
  QToolButton* m_PrevBtn;
  QToolButton* m_ReloadBtn;
  QToolButton* m_LineNumberBtn;
  QToolButton* m_SaveBtn = nullptr;
  int m_MatchIndex = 0;
  int m_MatchLength = 0;
  double m_ScrollRatio = 0;
  QToolButton* m_SpanUpBtn;
  QToolButton* m_SpanDownBtn;
  int m_MatchBuffer = 0;
  QShortcut* m_Shortcuts[10];
  int fileLineOffset() const;
  void applyLineNumberOffset();
  bool m_AutoRemoveFile = false;
  QDateTime m_StartTime;
  QString m_StatusText;
  int64_t m_WindowOffset = 0;
  int64_t m_WindowLength = 0;

  // What the GUI last read of the index, shown when a worker holds a lock.
  QString m_OpenedPath;
  qlonglong m_KnownTotal = 0;
  int64_t m_KnownEntries = 1;
  int64_t m_LineCap = zynindex::kNoCut; // of the window shown
  bool m_WindowCut = false;
  bool m_FilterEmptyShown = false; // the info label tells of an empty filtered window
  QTimer* m_RetryTimer;
  std::pair<int, int> m_RetrySpan{0, 0};
};
