/*
 * Shows a child process's output and the built-in monitor's messages in one text view, and starts,
 * stops or takes over the monitor's server. Text from both sources ends in appendNoNewline, which
 * inserts it and decides whether the view follows the end. Colouring happens in paintEvent, which
 * stores each line's formats in its layout: index 0 holds the level colour, later indexes hold
 * search matches. The monitor works in a thread of its own and is reached by signals, or over TCP
 * when another process holds the port. Stopping waits with fixed bounds, so these calls can block
 * the calling thread for seconds.
 */
#include "Editor.h"

#include "EditorScrollBar.h"
#include "LineNumberArea.h"
#include "monitor/ZynMon.h"

#include <ZYNConstants.h>
#include <ZYNMonitorProtocol.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextDecoder>
#include <QTextLayout>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// The colouring rules: the first whose pattern matches a line colours it.
struct Rule {
  // A regular expression matched case-sensitively, unlike the patterns of setHighlightPattern and
  // filterLines.
  const char* pattern;
  const char* colour;
};
// Order is priority: "INFO : DISCONNECTED" matches two entries and turns Darkgreen, because the
// INFO entry stands before the DISCONNECTED one.
const Rule kRules[] = {
  {"ERROR:", "Red"},
  {"WARN :", "Darkorange"},
  {"INFO :", "Darkgreen"},
  {"\\bTRACE :\\b", "Darkslateblue"},
  {"\\bCONNECTED\\b", "Blueviolet"},
  {"\\bDISCONNECTED\\b", "Purple"},
  {"\\bNOTE\\b", "Fuchsia"},
  {"\\bRunning .../\\b", "Blue"},
};

long ThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// Empty when the name can't be read; stopListener then prints only the thread id between the
// brackets.
QString ThreadName() {
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
    return QString();
  return QString::fromLocal8Bit(name);
}

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Waits for one of events on fd for at most ms; true when it came.
bool WaitFor(int fd, short events, int ms) {
  // A hang-up or error reported without the wanted event makes poll return 1 but still counts as
  // false. A signal restarts the wait with the full ms, so the bound can stretch.
  pollfd p = {fd, events, 0};
  int rc;
  do {
    rc = poll(&p, 1, ms);
  } while (rc < 0 && errno == EINTR);
  return rc > 0 && (p.revents & events) != 0;
}

// Sends the whole buffer or returns false, possibly after a part has gone out. The ms bound covers
// each wait for room, not the whole transfer.
bool SendAll(int fd, const uint8_t* data, size_t size, int ms) {
  size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
    // MSG_DONTWAIT leaves all waiting to WaitFor, where it is bounded.
    const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT, ms))
        return false;
    } else {
      return false;
    }
  }
  return true;
}

// Up to size bytes, at least one, within ms; the count or -1.
ssize_t RecvSome(int fd, uint8_t* data, size_t size, int ms) {
  if (!WaitFor(fd, POLLIN, ms))
    return -1;
  // Gives 0 once the peer has closed the connection, so callers test for <= 0 and not only for -1.
  return recv(fd, data, size, MSG_DONTWAIT);
}

// Collects exactly size bytes, since TCP may deliver one message in several pieces: 8 bytes can
// come as 3 and then 5. Each piece gets a fresh ms.
bool RecvAll(int fd, uint8_t* data, size_t size, int ms) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = RecvSome(fd, data + done, size - done, ms);
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The child runs in a process group of its own: a terminal's Ctrl-C or
// hang-up reaches the program alone, which asks its child to stop once and
// waits for the stop's lines.
class ChildProcess : public QProcess {
public:
  using QProcess::QProcess;

protected:
  // Qt 5 calls this in the forked child before the new program is loaded, so only
  // async-signal-safe calls such as setpgid belong here.
  void setupChildProcess() override { ::setpgid(0, 0); }
};

} // namespace

Editor::Editor(QWidget* parent) : QPlainTextEdit(parent), m_Decoder(QTextCodec::codecForName("UTF-8")->makeDecoder()) {
  // Two free slots: with three the producer could refill the slot on display.
  m_MatchFree.release(2);
  m_CriticalFree.release(2);
  m_HighlightFormat.setFontWeight(50);
  m_HighlightFormat.setForeground(QBrush(QColor(QStringLiteral("Black")), Qt::SolidPattern));
  m_HighlightFormat.setBackground(QBrush(QColor(QStringLiteral("Violet")), Qt::SolidPattern));
  // updateMatchMarks and updateCriticalMarks cast verticalScrollBar() to EditorScrollBar without a
  // check, so a bar of another type must not be set here.
  setVerticalScrollBar(new EditorScrollBar());
  // Beyond 10000 lines the oldest are dropped from the top, which bounds the memory of a
  // long-running console. Qt also turns off undo history with this limit.
  document()->setMaximumBlockCount(10000);
  // The patterns are built once here, as paintEvent tries them on every line it has not coloured
  // yet.
  for (const Rule& r : kRules) {
    HighlightingRule rule;
    rule.pattern = QRegularExpression(QString::fromLatin1(r.pattern));
    rule.format.setFontWeight(50);
    rule.format.setForeground(QBrush(QColor(QString::fromLatin1(r.colour)), Qt::SolidPattern));
    m_HighlightingRules.append(rule);
  }
  m_Process = new ChildProcess(this);
  m_Process->setReadChannel(QProcess::StandardOutput);
  connect(m_Process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &Editor::finished);
  connect(m_Process, &QProcess::readyReadStandardOutput, this, &Editor::readyReadStandardOutput);
  connect(m_Process, &QProcess::started, this, &Editor::started);
  m_ClearAction = new QAction(tr("Clear"), this);
  m_ClearAction->setEnabled(false);
  m_ClearAction->setVisible(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &Editor::showContextMenu);
  // Neither the thread nor the monitor gets a parent: moveToThread refuses an object that has one.
  // The destructor therefore deletes both by hand.
  m_MonitorThread = new QThread();
  m_MonitorThread->setObjectName(QStringLiteral("ZynMonServerThread"));
  m_Monitor = new ZynMon(nullptr);
  m_Monitor->setObjectName(QStringLiteral("ZynMonServerWorker"));
  m_Monitor->moveToThread(m_MonitorThread);
  // The monitor lives in another thread by now, so this connection is queued and StartServer runs
  // over there, once that thread's event loop is running.
  connect(this, &Editor::StartZynMon, m_Monitor, &ZynMon::StartServer);
  connect(m_Monitor, &ZynMon::MessageAvailable, this, &Editor::appendNoNewline);
  // Queued behind the text itself: the monitor counts what the console
  // has not taken yet.
  ZynMon* monitor = m_Monitor;
  connect(m_Monitor, &ZynMon::MessageAvailable, this, [monitor](const QString&) { monitor->textTaken(); });
  connect(m_Monitor, &ZynMon::TakeOverServer, this, &Editor::onTakeOverServer);
  // Direct: the thread ends even while the GUI thread waits for it.
  connect(m_Monitor, &ZynMon::finished, m_MonitorThread, &QThread::quit, Qt::DirectConnection);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &Editor::onCursorPosChanged);
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &Editor::onDocumentSizeChanged);
  m_LineNumberArea = new LineNumberArea(this);
  connect(this, &QPlainTextEdit::blockCountChanged, this, &Editor::updateLineNumberAreaWidth);
  connect(this, &QPlainTextEdit::updateRequest, this,
          QOverload<const QRect&, int>::of(&Editor::updateLineNumberArea));
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, QOverload<>::of(&Editor::updateLineNumberArea));
  connect(this, &QPlainTextEdit::textChanged, this, QOverload<>::of(&Editor::updateLineNumberArea));
  // Needs m_LineNumberArea, so it comes after the area's creation; it reserves the left margin
  // before any text arrives.
  updateLineNumberAreaWidth(0);
}

// Ends the child first, then the monitor thread, and deletes the monitor only after waiting for
// its thread. A monitor child is asked to stop over the socket; other children are just waited
// for. close() kills a child that outlasts kChildStopMs.
Editor::~Editor() {
  if (m_Process->state() != QProcess::NotRunning) {
    // Only a monitor child listens on the port; any other listener there
    // (another instance's) is not ours to stop.
    if (childIsMonitor())
      stopListener();
    m_Process->waitForFinished(kChildStopMs);
    m_Process->close();
  }
  delete m_Process;
  m_Process = nullptr;
  // stopZynMon refuses types other than 1 and can run out of time; one last request and a bounded
  // wait follow in those cases.
  if (m_MonitorThread->isRunning() && !stopZynMon()) {
    m_Monitor->requestStop();
    m_MonitorThread->quit();
    m_MonitorThread->wait(kThreadStopMs);
  }
  delete m_Monitor;
  delete m_MonitorThread;
}

// QProcess keeps the program name out of arguments(), so index 0 is the first real argument;
// value(0) gives an empty string when there is none.
bool Editor::childIsMonitor() const { return m_Process->arguments().value(0) == QLatin1String("zynmon"); }

// The action starts hidden as well as disabled, so both states change together; showContextMenu
// refreshes only the enabled state.
void Editor::setClearActionEnabled(bool enabled) {
  m_ClearAction->setEnabled(enabled);
  m_ClearAction->setVisible(enabled);
}

// Inserts text at the end without adding a line break. Listeners of newTextAvailable get the text
// even when the live view is off and nothing is inserted.
void Editor::appendNoNewline(QString text) {
  emit newTextAvailable(m_FilePath, text);
  if (!m_LiveView)
    return;
  QScrollBar* bar = verticalScrollBar();
  // Position and cursor are judged before the insertion, because moving the cursor to the end
  // below would make every view look as if it followed.
  const int v = bar->value();
  const auto atEnd = [this, bar, v]() {
    if (isReadOnly())
      return v >= bar->maximum();
    return textCursor().atEnd();
  };
  // While no scroll bar shows, the view follows, and m_FollowPending carries that over the moment
  // the bar appears but is not at its maximum yet. Reaching the maximum clears it. After that a
  // read-only view at 40 of 50 stays at 40, while one at 50 moves along.
  bool follow;
  if (!bar->isVisible()) {
    m_FollowPending = true;
    follow = true;
  } else if (v == bar->maximum()) {
    m_FollowPending = false;
    follow = atEnd();
  } else {
    follow = m_FollowPending || atEnd();
  }
  QTextCursor cursor = textCursor();
  // MoveAnchor drops any selection, which insertText would otherwise replace with the new text.
  cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
  setTextCursor(cursor);
  if (!text.contains(QChar(0x08))) {
    cursor.insertText(text);
  } else {
    // Backspaces are carried out on the document: "ab", backspace, "c" inserts "ab", deletes the
    // "b", then inserts "c", leaving "ac". A leading backspace removes a character of earlier
    // text, as progress displays expect.
    int s = 0;
    for (int i = 0; i < text.size(); ++i) {
      if (text.at(i) == QChar(0x08)) {
        if (i > s)
          cursor.insertText(text.mid(s, i - s));
        cursor.deletePreviousChar();
        s = i + 1;
      } else if (i + 1 == text.size()) {
        cursor.insertText(text.mid(s));
      }
    }
  }
  setTextCursor(cursor);
  // setTextCursor scrolls to the cursor, so a reader who had scrolled up is put back at v.
  bar->setValue(follow ? bar->maximum() : v);
}

void Editor::readyReadStandardOutput() {
  QByteArray bytes = m_Process->readAllStandardOutput();
  // A zero byte would cut the rest of the read.
  bytes.replace('\0', ' ');
  const QString text = m_Decoder->toUnicode(bytes);
  // Empty when the read held only the start of a multi-byte character; the decoder keeps those
  // bytes for the next read.
  if (!text.isEmpty()) {
    appendNoNewline(text);
    emit processOutput(text);
  }
}

void Editor::error(QProcess::ProcessError) {}
void Editor::finished(int, QProcess::ExitStatus) {}
void Editor::readyReadStandardError() {}
void Editor::started() {}
void Editor::onCursorPosChanged() {}

// Formats are set after the base class has painted, so a new line first appears uncoloured and the
// update at the end asks for a second pass. That pass finds nothing left to change, which ends the
// cycle.
void Editor::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  bool changed = false;
  const int bottom = event->rect().bottom();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    if (top > bottom)
      break;
    QTextLayout* layout = block.layout();
    QVector<QTextLayout::FormatRange> ranges = layout->formats();
    // A line that no rule matches still gets a range with a default format, so the rules are not
    // tried on it again.
    if (ranges.isEmpty() && !block.text().isEmpty()) {
      QTextLayout::FormatRange range;
      range.start = 0;
      range.length = block.length();
      for (const HighlightingRule& rule : m_HighlightingRules) {
        if (rule.pattern.match(block.text()).hasMatch()) {
          range.format = rule.format;
          break;
        }
      }
      ranges.append(range);
      layout->setFormats(ranges);
      changed = true;
    }
    // Fewer than two ranges means no match is stored yet. A line without matches stays in that
    // state and is searched again at each repaint.
    if (!m_HighlightPattern.pattern().isEmpty() && ranges.size() < 2) {
      QVector<QTextLayout::FormatRange> matches;
      auto it = m_HighlightPattern.globalMatch(block.text());
      while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Patterns such as "x*" also match nothing at all, and an empty range would mark no text.
        if (m.capturedLength() == 0)
          continue;
        QTextLayout::FormatRange range;
        range.start = m.capturedStart();
        range.length = m.capturedLength();
        range.format = m_HighlightFormat;
        matches.append(range);
      }
      if (!matches.isEmpty()) {
        QVector<QTextLayout::FormatRange> next;
        // Index 0 stays reserved for the level colour, here with length 0, because
        // setHighlightPattern keeps that entry and cuts the rest.
        if (ranges.isEmpty()) {
          QTextLayout::FormatRange first;
          first.start = 0;
          first.length = 0;
          next.append(first);
        } else {
          next.append(ranges.first());
        }
        next += matches;
        layout->setFormats(next);
        changed = true;
      }
    }
  }
  if (changed)
    viewport()->update();
}

void Editor::setHighlightPattern(const QString& pattern) {
  // The ranges of an earlier pattern go with it: a search typed key by key
  // would otherwise keep the marks of every prefix it passed through.
  const bool changed = pattern != m_HighlightPattern.pattern();
  m_HighlightPattern = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
  if (changed) {
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
      QVector<QTextLayout::FormatRange> ranges = block.layout()->formats();
      if (ranges.size() > 1) {
        // Back to the level colour alone; paintEvent then sees fewer than two ranges and searches
        // the line for the new pattern.
        ranges.resize(1);
        block.layout()->setFormats(ranges);
      }
    }
  }
  viewport()->update();
  update();
}

// Hides the lines that don't match, ignoring case; an empty pattern shows all of them again and
// returns the full line count.
int Editor::filterLines(const QString& pattern) {
  const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
  int shown = 0;
  for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
    if (pattern.isEmpty()) {
      block.setVisible(true);
    } else if (!expression.match(block.text()).hasMatch()) {
      block.setVisible(false);
    } else if (!block.isVisible()) {
      block.setVisible(true);
    }
    shown += block.isVisible() ? 1 : 0;
  }
  // Changing the margins makes the view lay itself out again.
  const QMargins margins = viewportMargins();
  // The extra 1 guarantees a real change: with all margins already at 0, setting zeros would
  // trigger no new layout.
  setViewportMargins(0, 0, 0, margins.bottom() + 1);
  setViewportMargins(margins);
  document()->markContentsDirty(0, document()->characterCount());
  return shown;
}

void Editor::showContextMenu(const QPoint& pos) {
  QMenu* menu = createStandardContextMenu();
  menu->addSeparator();
  m_ClearAction->setEnabled(!document()->toPlainText().isEmpty());
  menu->addAction(m_ClearAction);
  menu->exec(mapToGlobal(pos));
  // The menu belongs to the caller. m_ClearAction survives the delete, as its parent is the editor
  // and not the menu.
  delete menu;
}

// ---- monitor control ----------------------------------------------------------

void Editor::startZynMon(quint32 type, quint32 traceLevel, quint32 useTimestamp, quint32 devMask) {
  startMonitor(type, traceLevel, useTimestamp, devMask, false);
}

// Starts the thread if it is not running and queues the server start in it. The type is kept for
// stopZynMon and for a restart after a take-over; afterTakeOver leaves m_TakeOverTried set, so
// that only one take-over is tried per start.
void Editor::startMonitor(quint32 type, quint32 traceLevel, quint32 useTimestamp, quint32 devMask,
                          bool afterTakeOver) {
  if (!afterTakeOver)
    m_TakeOverTried = false;
  m_MonitorThread->start(QThread::InheritPriority);
  m_MonitorType = type;
  emit StartZynMon(type, QStringLiteral("127.0.0.1"), zynmon::MonitorPort(), traceLevel, useTimestamp, devMask);
}

// The stop request alone may come before the server has started (its start
// clears it): it is repeated until the thread has ended or the bound passed.
bool Editor::waitForMonitorThread() {
  // At 20 ms a round this makes up to 250 requests.
  for (int waited = 0; waited < kThreadStopMs; waited += 20) {
    m_Monitor->requestStop();
    m_MonitorThread->quit();
    if (m_MonitorThread->wait(20))
      return true;
  }
  appendNoNewline(QStringLiteral("ERROR: ZYN Monitor did not stop within %1 ms!\n").arg(kThreadStopMs));
  return false;
}

// True only when the thread has really ended. Type 0, also the value before any start, reports an
// error; other types except 1 return false silently.
bool Editor::stopZynMon() {
  if (m_MonitorType == 0) {
    appendNoNewline(QStringLiteral("ERROR: Pipe server terminator not available for current OS!\n"));
    return false;
  }
  if (m_MonitorType != 1)
    return false;
  return waitForMonitorThread();
}

// Connects to the monitor port and completes the opening exchange: hello out, acknowledgement in,
// settings in, acknowledgement out. Returns a descriptor the caller must close, or -1 with the
// socket already closed.
int Editor::SetupConnection() {
  signal(SIGPIPE, SIG_IGN);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    appendNoNewline(QStringLiteral("ERROR: Could not create socket! Possible cause: %1").arg(ErrorText(errno)));
    return -1;
  }
  const auto fail = [fd]() {
    // close may overwrite errno, which stopListener prints as the cause.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  };
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(zynmon::MonitorPort());
  inet_pton(AF_INET, zyn::kMonitorAddress, &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    // The socket is non-blocking, so connect normally reports EINPROGRESS and the wait is bounded
    // here.
    if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, kConnectTimeoutMs))
      return fail();
    // A failed connect also makes the socket writable; only SO_ERROR tells the two outcomes apart.
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
      errno = error;
      return fail();
    }
  }
  zyn::monitor::Hello hello;
  hello.pid = ThreadId();
  hello.device_number = 0xFFFF;
  std::memcpy(hello.tag, zyn::kMonitorValidationTag, 4);
  std::snprintf(hello.type, sizeof hello.type, "ServerTerminator");
  std::snprintf(hello.interface, sizeof hello.interface, "SOCKET");
  uint8_t record[zyn::monitor::kHelloSize];
  zyn::monitor::EncodeHello(hello, record);
  uint8_t ack[zyn::monitor::kAckSize];
  // The peer confirms with the number of bytes it took, which must equal the record's size.
  if (!SendAll(fd, record, sizeof record, kExchangeTimeoutMs) || !RecvAll(fd, ack, sizeof ack, kExchangeTimeoutMs) ||
      zyn::monitor::DecodeAck(ack) != static_cast<int64_t>(sizeof record))
    return fail();
  // The content is not used; only its length matters, as the acknowledgement has to repeat it.
  uint8_t settings[32];
  const ssize_t got = RecvSome(fd, settings, sizeof settings, kExchangeTimeoutMs);
  if (got <= 0)
    return fail();
  zyn::monitor::EncodeAck(got, ack);
  if (!SendAll(fd, ack, sizeof ack, kExchangeTimeoutMs))
    return fail();
  return fd;
}

// Asks whatever monitor holds the port to quit, then ends the editor's own monitor thread. True
// means the command was sent in full, not that the listener has gone.
bool Editor::stopListener() {
  bool result = false;
  const int fd = SetupConnection();
  if (fd == -1) {
    appendNoNewline(QStringLiteral("ERROR: Connect failed! Possible cause: %1.\n").arg(ErrorText(errno)));
    errno = 0;
  } else {
    static const char kStop[] = "RunCmd(0);";
    // sizeof counts the terminating zero, so 1 is taken off and 10 bytes go out.
    const ssize_t n = send(fd, kStop, sizeof kStop - 1, MSG_NOSIGNAL);
    if (n != static_cast<ssize_t>(sizeof kStop - 1)) {
      const QString who = QStringLiteral("[%1(%2)] ").arg(ThreadName()).arg(ThreadId());
      appendNoNewline(who + QStringLiteral("ERROR: write returned %1! Possible cause: %2\n").arg(n).arg(ErrorText(errno)));
      appendNoNewline(who + QStringLiteral("ERROR: Unable to quit existing ZYN Monitor!\n"));
      errno = 0;
    } else {
      result = true;
    }
    ::close(fd);
  }
  m_MonitorThread->quit();
  if (!m_MonitorThread->wait(kThreadStopMs))
    appendNoNewline(QStringLiteral("ERROR: ZYN Monitor did not stop within %1 ms!\n").arg(kThreadStopMs));
  return result;
}

// The first call after a start stops the holder and restarts the server; a second call, from that
// restarted server, finds the flag set and gives up with the error below.
void Editor::onTakeOverServer() {
  // The restarted server retries the port for a while; failing again means
  // the holder ignores the stop command.
  if (!m_TakeOverTried) {
    m_TakeOverTried = true;
    if (stopListener()) {
      appendNoNewline(QStringLiteral("closed!\n"));
      // Set between the old thread's end, which stopListener waits for, and the new start, so the
      // restarted server has it from the beginning.
      m_Monitor->setBindRetry(zynmon::kTakeOverBindRetryMs);
      startMonitor(m_MonitorType, m_Monitor->traceLevel(), m_Monitor->timeStampFlag(), m_Monitor->deviceMask(), true);
      return;
    }
  } else {
    m_MonitorThread->quit();
    m_MonitorThread->wait(kThreadStopMs);
  }
  appendNoNewline(
      QStringLiteral("\nERROR: Unable to stop or takeover existing listener! Possible cause: Command not recognized!\n\n"));
}
