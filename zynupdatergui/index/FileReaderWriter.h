// The worker that keeps a panel's file index: it indexes a file that the
// panel opens, chunk by chunk with progress, and indexes and appends the
// console text that the editor shows to the panel's log file, capturing the
// text between the panel's two phrases (the updater's confirmation prompts).
#pragma once

#include "LogScanner.h"
#include "PanelFileIndex.h"

#include <monitor/MonitorClock.h>

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QTimer;
class QxtSpanSlider;

class FileReaderWriter : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxCaptureChars = 64 * 1024;
  static constexpr int kKeptMonitorLogs = 20;
  static constexpr int kDefaultPublishMs = 200;

  // slider may be null: the index is then kept without marks.
  FileReaderWriter(zynindex::PanelFileIndex* index, QxtSpanSlider* slider, QObject* parent = nullptr);
  // Run in the worker's thread as it ends: its timer cannot be stopped from
  // the thread that deletes the worker.
  void stopTimers();
  ~FileReaderWriter() override;

  // Thread-safe setters for the panel (GUI thread).
  void setCapturePhrases(const QString& start, const QString& end);
  // Ends a running indexing run at its next chunk; the panel calls it before
  // it asks for a new one.
  void cancelIndexing() { ++m_Generation; }
  // The panel announces each IndexFile request it queues; supersede ends the
  // running run and drops every request announced so far unrun, so a panel
  // that opens files in a row indexes only the last.
  void announceRequest() { ++m_Announced; }
  void supersede() {
    m_DropUpTo = m_Announced.load();
    ++m_Generation;
  }
  void stop();
  void setClock(zynmon::MonitorClock* clock) { m_Clock = clock; }
  void setPublishIntervalMs(int ms) { m_PublishMs = ms; }

public slots:
  void IndexFile(QString SearchString, QString FilePath, qlonglong ChunkSize, qlonglong MaxBlockCount);
  void AppendFile(QString FilePath, QString text);

signals:
  void FileIndexed(QString FilePath, qlonglong LineCount);
  void FileAppended(qlonglong lines);
  void SpanSliderAnnotationsUpdated();
  void PhraseCaptured(QString Phrase);

private:
  bool store(const zynindex::ScanOutput& out);
  bool publishMarks(const std::function<bool()>& stopped, bool* published = nullptr);
  void publishAppendMarks();
  void capturePhrases(const QString& text);
  void startNewLog(const QString& path);
  void removeOldMonitorLogs(const QString& folder, const QString& suffix);

  zynindex::PanelFileIndex* m_Index;
  QxtSpanSlider* m_Slider;

  QMutex m_PhraseMutex;
  QString m_PhraseStart;
  QString m_PhraseEnd;

  QString m_Captured;
  bool m_Capturing = false;
  int m_StartMatched = 0;
  int m_EndMatched = 0;

  std::atomic<bool> m_Stopping{false};
  std::atomic<uint64_t> m_Generation{0};
  std::atomic<uint64_t> m_Announced{0};
  std::atomic<uint64_t> m_DropUpTo{0};
  uint64_t m_Requests = 0; // IndexFile calls served, worker thread only
  int64_t m_AppendedLength = 0;

  QString m_LogPath;
  QFile m_Log;
  zynindex::LogScanner m_AppendScanner;
  QString m_AppendSearch;
  zynindex::ScanOutput m_Out;

  zynmon::MonitorClock* m_Clock;
  int m_PublishMs = kDefaultPublishMs;
  int64_t m_LastPublishMs = 0;
  bool m_Published = false;
  QTimer* m_PublishTimer = nullptr;
  bool m_OutOfMemory = false;
};

// The length of the longest prefix of phrase that ends the text
// phrase[0, matched) + c: a matcher's state after c.
int AdvancePhrase(const QString& phrase, int matched, QChar c);
