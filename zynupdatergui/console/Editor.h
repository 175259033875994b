// The text view of every editor panel: a window of a text or log file, or
// the live console of a child process and of the built-in trace monitor,
// coloured by level words at paint time, with line numbers and a scroll
// bar that marks errors, warnings and search matches.
#pragma once

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSizeF>
#include <QTextCharFormat>
#include <QVector>

#include <atomic>
#include <memory>

class QAction;
class QTextDecoder;
class QThread;
class LineNumberArea;
class ZynMon;

class Editor : public QPlainTextEdit {
  Q_OBJECT
public:
  // Bounds of the monitor control. Wider than the device library's client,
  // whose logging threads must not wait on a stalled monitor: a stop has to
  // get through to a monitor that a loaded machine serves late (at 100 ms
  // the connect failed and the child was killed instead), and one that
  // never answers still costs only seconds.
  static constexpr int kConnectTimeoutMs = 2000;
  static constexpr int kExchangeTimeoutMs = 2000;
  static constexpr int kThreadStopMs = 5000;
  static constexpr int kChildStopMs = 30000;

  explicit Editor(QWidget* parent = nullptr);
  ~Editor() override;

  void setFilePath(const QString& path) { m_FilePath = path; }
  QString filePath() const { return m_FilePath; }
  void setLiveView(bool live) { m_LiveView = live; }
  QAction* clearAction() const { return m_ClearAction; }
  void setClearActionEnabled(bool enabled);
  void setLineNumberOffset(int offset);
  int lineNumberOffset() const { return m_LineNumberOffset; }

  // Returns how many lines stay shown.
  int filterLines(const QString& pattern);
  void setHighlightPattern(const QString& pattern);

  // Three-slot hand-off of the occurrence lists (filled in another thread).
  int nextMatchSlot() const { return (m_MatchWriteSlot + 1) % 3; }
  void setMatchWriteSlot(int slot) { m_MatchWriteSlot = slot; }
  int publishMatchSlot() { return m_MatchReadSlot = m_MatchWriteSlot.load(); }
  int matchReadSlot() const { return m_MatchReadSlot; }
  int nextCriticalSlot() const { return (m_CriticalWriteSlot + 1) % 3; }
  void setCriticalWriteSlot(int slot) { m_CriticalWriteSlot = slot; }
  int publishCriticalSlot() { return m_CriticalReadSlot = m_CriticalWriteSlot.load(); }
  int criticalReadSlot() const { return m_CriticalReadSlot; }
  QVector<int>& matchSlot(int slot) { return m_MatchSlots[slot]; }
  QVector<int>& errorSlot(int slot) { return m_ErrorSlots[slot]; }
  QVector<int>& warnSlot(int slot) { return m_WarnSlots[slot]; }
  QSemaphore& matchFree() { return m_MatchFree; }
  QSemaphore& matchReady() { return m_MatchReady; }
  QSemaphore& criticalFree() { return m_CriticalFree; }
  QSemaphore& criticalReady() { return m_CriticalReady; }

  void updateMatchMarks(bool build);
  void updateCriticalMarks(bool build);
  int lineOfPosition(int position) const;
  int lineNumberAreaWidth() const;
  void lineNumberAreaPaintEvent(QPaintEvent* event);
  bool lineNumberAreaVisible() const;

  void startZynMon(quint32 type, quint32 traceLevel, quint32 useTimestamp, quint32 devMask);
  bool stopZynMon();
  bool stopListener();

  QProcess* process() const { return m_Process; }
  ZynMon* monitor() const { return m_Monitor; }
  QThread* monitorThread() const { return m_MonitorThread; }
  ZynMon* zynMon() const { return m_Monitor; }

signals:
  void StartZynMon(uint type, QString pipe_name, uint port, uint trace_level, uint use_timestamp, uint dev_mask);
  void newTextAvailable(QString filename, QString text);
  // The child's output as shown, apart from the panel's own lines.
  void processOutput(const QString& text);

public slots:
  void appendNoNewline(QString text);
  void readyReadStandardOutput();
  void error(QProcess::ProcessError error);
  void finished(int exitCode, QProcess::ExitStatus exitStatus);
  void readyReadStandardError();
  void started();
  void onTakeOverServer();
  void setLineNumberAreaVisible(bool visible);

private slots:
  void onCursorPosChanged();
  void updateLineNumberAreaWidth(int newBlockCount);
  void updateLineNumberArea();
  void updateLineNumberArea(const QRect& rect, int dy);
  void onDocumentSizeChanged(const QSizeF& newSize);
  void showContextMenu(const QPoint& pos);

private:
  struct HighlightingRule {
    QRegularExpression pattern;
    QTextCharFormat format;
  };

  int SetupConnection();
  void startMonitor(quint32 type, quint32 traceLevel, quint32 useTimestamp, quint32 devMask, bool afterTakeOver);
  bool waitForMonitorThread();
  bool childIsMonitor() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QProcess* m_Process;
  QThread* m_MonitorThread;
  ZynMon* m_Monitor;
  QAction* m_ClearAction;
  QVector<int> m_MatchSlots[3];
  QVector<int> m_ErrorSlots[3];
  QVector<int> m_WarnSlots[3];
  QSemaphore m_MatchFree;
  QSemaphore m_MatchReady;
  // Atomic: the GUI may publish a slot written after the permit it took.
  std::atomic<int> m_MatchWriteSlot{0};
  int m_MatchReadSlot = 0;
  QSemaphore m_CriticalFree;
  QSemaphore m_CriticalReady;
  std::atomic<int> m_CriticalWriteSlot{0};
  int m_CriticalReadSlot = 0;
  int m_LineNumberOffset = 0;
  QString m_FilePath;
  bool m_LiveView = true;
  bool m_FollowPending = false;
  quint32 m_MonitorType = 0;
  LineNumberArea* m_LineNumberArea;
  QRegularExpression m_HighlightPattern;
  QTextCharFormat m_HighlightFormat;
  QVector<HighlightingRule> m_HighlightingRules;

  bool m_TakeOverTried = false;
  std::unique_ptr<QTextDecoder> m_Decoder; // a character may span two reads
};
