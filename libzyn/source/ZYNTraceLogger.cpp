/*
 * Writes each log line or error record to a file, to a TCP monitor, or to both. A call runs
 * between BeginCall and EndCall, which hold one lock, so the text buffers, timestamps, socket and
 * file descriptor it uses belong to that call alone. BeginCall also tries to connect the monitor,
 * whose settings decide the level, device mask and timestamps of what is sent there. A failed
 * exchange closes the connection and starts a back-off, and the message is not repeated. Error
 * codes go to a value shared by all threads, or, for a refusal that concerns one caller, to a
 * thread-local record.
 */
#include "ZYNTraceLogger.h"

#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNMonitorProtocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// Read when a logger is constructed, so a changed port reaches only loggers made afterwards.
std::atomic<uint16_t> g_monitor_port{zyn::kMonitorPort};

const char* const kNoMatchingErrorString = "No matching error string found. Error string list needs update!";

// The last refusal that was its caller's alone, on this thread.
struct CallersRefusal {
  unsigned long long logger = 0;  // the logger's id; 0 for none
  unsigned long long changes = 0; // its last error's change count at the refusal
  unsigned int code = 0;
};
// Each thread keeps one refusal: a later one, even from another logger, replaces it.
thread_local CallersRefusal t_refusal;

// Ids start at 1, so the 0 of an empty refusal matches no logger. Unlike an object's address, an
// id does not return when a new logger takes a destroyed one's memory, so an old refusal cannot be
// taken for the new logger's.
unsigned long long NextLoggerId() {
  static std::atomic<unsigned long long> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// The kernel is asked once per thread; 0 marks an id not yet looked up.
long long KernelThreadId() {
  thread_local long long tid = 0;
  if (tid == 0)
    tid = static_cast<long long>(syscall(SYS_gettid));
  return tid;
}

// Cuts src to size - 1 characters and terminates it; null becomes an empty text. The size must be
// at least 1, as size - 1 is unsigned.
void CopyText(char* dst, size_t size, const char* src) {
  if (!src)
    src = "";
  size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

const char* LevelLabel(unsigned int level, bool user) {
  switch (level) {
  case ZYN_TRACE_LEVEL_ERROR:
    return user ? "USERLOG ERROR: " : "ERROR: ";
  case ZYN_TRACE_LEVEL_WARNING:
    return user ? "USERLOG WARN : " : "WARN : ";
  case ZYN_TRACE_LEVEL_INFO:
    return user ? "USERLOG INFO : " : "INFO : ";
  case ZYN_TRACE_LEVEL_TRACE:
    return user ? "USERLOG TRACE: " : "TRACE: ";
  default:
    return "";
  }
}

// Socket deadlines are real time: the kernel waits, not the clock service.
uint64_t RealMonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000000ull;
}

// Waits until fd is ready for events or the deadline passed.
bool WaitReady(int fd, short events, uint64_t deadlineMs) {
  for (;;) {
    uint64_t now = RealMonotonicMs();
    // Tested before the poll, so the timeout below is above zero: a negative one would make poll
    // wait without end.
    if (now >= deadlineMs)
      return false;
    pollfd p{fd, events, 0};
    int rc = poll(&p, 1, static_cast<int>(deadlineMs - now));
    // An error or hang-up counts as ready, so the caller's next send or recv runs and reports the
    // failure itself.
    if (rc > 0)
      return (p.revents & (events | POLLERR | POLLHUP)) != 0;
    // A signal leads round the loop again, where the remaining time is computed afresh and the
    // deadline does not move.
    if (rc < 0 && errno != EINTR)
      return false;
  }
}

// Moves exactly size bytes with io(offset, length); a socket that is not
// ready is waited for until the deadline. A short transfer is a failure.
template <typename Io>
bool MoveAll(int fd, size_t size, short events, uint64_t deadlineMs, Io io) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = io(done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    // The transfer is tried first and the socket polled only when it would block. A result of 0,
    // which recv gives when the peer has closed, passes both error tests and ends as a failure.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd, events, deadlineMs))
      continue;
    return false;
  }
  return true;
}

bool SendAll(int fd, const void* data, size_t size, uint64_t deadlineMs) {
  const char* p = static_cast<const char*>(data);
  // MSG_NOSIGNAL: a monitor that went away gives EPIPE, never SIGPIPE.
  return MoveAll(fd, size, POLLOUT, deadlineMs,
                 [&](size_t off, size_t len) { return send(fd, p + off, len, MSG_NOSIGNAL); });
}

bool RecvAll(int fd, void* data, size_t size, uint64_t deadlineMs) {
  char* p = static_cast<char*>(data);
  return MoveAll(fd, size, POLLIN, deadlineMs, [&](size_t off, size_t len) { return recv(fd, p + off, len, 0); });
}

// The monitor acknowledges with a number that must equal the byte count just sent; another number
// fails like a lost connection.
bool RecvAck(int fd, int64_t expected, uint64_t deadlineMs) {
  uint8_t ack[zyn::monitor::kAckSize];
  return RecvAll(fd, ack, sizeof ack, deadlineMs) && zyn::monitor::DecodeAck(ack) == expected;
}

} // namespace

// ---- Text ------------------------------------------------------------------

ZYNTraceLogger::Text::Text() : m_buf(static_cast<char*>(std::malloc(1024))), m_size(m_buf ? 1024 : 0) {}

ZYNTraceLogger::Text::~Text() { std::free(m_buf); }

// Grows to twice the needed length, so repeated appends seldom reallocate: with 1000 bytes held
// and 100 to add, 1100 exceeds 1024 and the buffer becomes 2200. If realloc fails, the old buffer
// stays owned and intact, and the exception leaves the text as it was.
void ZYNTraceLogger::Text::Reserve(size_t extra) {
  if (m_len + extra <= m_size)
    return;
  size_t size = (m_len + extra) * 2;
  char* p = static_cast<char*>(std::realloc(m_buf, size));
  if (!p)
    throw std::bad_alloc();
  m_buf = p;
  m_size = size;
}

void ZYNTraceLogger::Text::Append(const char* s, size_t n) {
  Reserve(n);
  std::memcpy(m_buf + m_len, s, n);
  m_len += n;
}

void ZYNTraceLogger::Text::Append(const char* s) {
  if (s)
    Append(s, std::strlen(s));
}

void ZYNTraceLogger::Text::AppendV(const char* format, va_list args) {
  if (!format)
    return;
  // Formatting may run twice and a va_list can be walked only once, so each pass takes its own
  // copy and the caller's list stays untouched.
  va_list copy;
  va_copy(copy, args);
  size_t room = m_size - m_len;
  int n = vsnprintf(m_buf + m_len, room, format, copy);
  va_end(copy);
  if (n < 0)
    return;
  // vsnprintf returns the full length without the terminating zero. With 24 bytes of room, a
  // result of 24 is already cut, so 25 bytes are reserved and the text is formatted again from the
  // same m_len.
  if (static_cast<size_t>(n) >= room) {
    Reserve(static_cast<size_t>(n) + 1);
    va_copy(copy, args);
    vsnprintf(m_buf + m_len, m_size - m_len, format, copy);
    va_end(copy);
  }
  // The terminating zero is not counted, so the next append overwrites it; a text that must carry
  // its NUL gets it from AppendNul.
  m_len += static_cast<size_t>(n);
}

void ZYNTraceLogger::Text::AppendF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendV(format, args);
  va_end(args);
}

// ---- construction ------------------------------------------------------------

void zyn::SetMonitorPortForTest(uint16_t port) { g_monitor_port.store(port ? port : zyn::kMonitorPort); }

ZYNTraceLogger::ZYNTraceLogger(unsigned long long const& address, unsigned long long const& controlUnit,
                               unsigned long long const& number, char const* type, char const* interf)
    : m_id(NextLoggerId()), m_address(address), m_control_unit(controlUnit), m_number(number) {
  // The monitor's mask has 32 bits, so numbers that are equal modulo 32 share one: 3 and 35 both
  // give bit 3, value 8.
  m_device_bit = 1u << (m_number & 31);
  CopyText(m_type_text, sizeof m_type_text, type ? type : "NA");
  CopyText(m_interface_text, sizeof m_interface_text, interf ? interf : "NA");
  std::memset(m_history, 0, sizeof m_history);
  m_single_file_prefix[0] = '\0';
  m_file_timestamp[0] = '\0';
  m_monitor_timestamp[0] = '\0';
  m_thread_tag[0] = '\0';
  m_process_id = static_cast<long long>(getpid());
  // Lines from this thread carry no thread tag; BeginCall tags those of the others.
  m_creator_thread = KernelThreadId();
  m_monitor_address.sin_family = AF_INET;
  m_monitor_address.sin_port = htons(g_monitor_port.load());
  inet_pton(AF_INET, zyn::kMonitorAddress, &m_monitor_address.sin_addr);
}

ZYNTraceLogger::~ZYNTraceLogger() {
  if (m_monitor_socket >= 0)
    ::close(m_monitor_socket);
  // The owner ends the file with its own lines; this only releases it.
  if (m_file_fd >= 0)
    ::close(m_file_fd);
}

// ---- file ----------------------------------------------------------------------

int ZYNTraceLogger::OpenLog(char const* path, unsigned int level, unsigned int append, bool timestamps) {
  m_lock.lock();
  m_file_timestamps = timestamps;
  m_file_level = level;
  if (m_file_fd >= 0) {
    ::close(m_file_fd);
    m_file_fd = -1;
  }
  // Always O_APPEND: loggers that share one file each add whole lines at
  // its end. "wb" only differs by truncating first.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  // In single-file mode other loggers may already have lines in the file, so it is not truncated
  // even when append is 0.
  if (append == 0 && !m_single_file)
    flags |= O_TRUNC;
  if (path)
    m_file_fd = ::open(path, flags, 0666);
  m_append_state = append;
  int ok = m_file_fd >= 0 ? 1 : 0;
  m_lock.unlock();
  return ok;
}

int ZYNTraceLogger::CloseLog() {
  m_lock.lock();
  if (m_file_fd >= 0) {
    // Static so that sizeof gives the length; the 1 subtracted below keeps the terminating zero
    // out of the file.
    static const char kEnd[] = "------------------\nEnd of Log Session\n------------------\n";
    m_line.Clear();
    m_line.Append(kEnd, sizeof kEnd - 1);
    WriteFile(m_line);
    ::close(m_file_fd);
    m_file_fd = -1;
  }
  m_lock.unlock();
  return 1;
}

unsigned int ZYNTraceLogger::GetAppendState() { return m_append_state; }

bool ZYNTraceLogger::IsLogOpen() {
  m_lock.lock();
  bool open = m_file_fd >= 0;
  m_lock.unlock();
  return open;
}

bool ZYNTraceLogger::IsMonitorConnected() {
  m_lock.lock();
  bool connected = m_monitor_socket >= 0;
  m_lock.unlock();
  return connected;
}

// Needs the lock held and an open file. Any error other than an interrupted write drops the rest
// of the line without telling the caller.
void ZYNTraceLogger::WriteFile(const Text& line) {
  const char* p = line.Data();
  size_t left = line.Size();
  // One write per line; only a disk-full or signal leaves a remainder.
  while (left > 0) {
    ssize_t n = ::write(m_file_fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// ---- labels ----------------------------------------------------------------------

void ZYNTraceLogger::UpdateSingleFilePrefix() {
  // Control unit 0x10, interface "tcp", address 0x20, number 3 and type "5" give
  // "0x10/tcp@0x20/3/5> ".
  snprintf(m_single_file_prefix, sizeof m_single_file_prefix, "0x%llX/%s@0x%llX/%llu/%s> ", m_control_unit,
           m_interface_text, m_address, m_number, m_type_text);
}

void ZYNTraceLogger::enableSingleFileTrace(bool const& enable) {
  m_lock.lock();
  m_single_file = enable;
  if (enable)
    UpdateSingleFilePrefix();
  else
    m_single_file_prefix[0] = '\0';
  m_lock.unlock();
}

// The monitor knows a logger by its hello alone, and a second hello on one
// connection would read as a message: a new label takes a new connection,
// made at the next line without waiting out the back-off.
void ZYNTraceLogger::Relabelled(bool changed) {
  if (!changed || m_monitor_socket < 0)
    return;
  ::close(m_monitor_socket);
  m_monitor_socket = -1;
  // Clearing this makes BackoffElapsed answer true at once, whereas DropConnection sets it to hold
  // off the next try.
  m_attempted_before = false;
}

void ZYNTraceLogger::SetZynInterf(char const* interf) {
  m_lock.lock();
  char text[kLabelTextSize];
  CopyText(text, sizeof text, interf ? interf : "NA");
  // The text already cut to the label size is compared, so names that differ only beyond the cut
  // keep the connection.
  Relabelled(std::strcmp(text, m_interface_text) != 0);
  std::memcpy(m_interface_text, text, sizeof text);
  m_lock.unlock();
}

void ZYNTraceLogger::SetZynAddr(unsigned long long const& address) {
  m_lock.lock();
  Relabelled(address != m_address);
  m_address = address;
  m_lock.unlock();
}

void ZYNTraceLogger::SetZynCU(unsigned long long const& controlUnit) {
  m_lock.lock();
  Relabelled(controlUnit != m_control_unit);
  m_control_unit = controlUnit;
  m_lock.unlock();
}

void ZYNTraceLogger::SetZynNum(unsigned long long const& number) {
  m_lock.lock();
  Relabelled(number != m_number);
  m_number = number;
  m_device_bit = 1u << (number & 31);
  m_lock.unlock();
}

void ZYNTraceLogger::SetZynType(int const& type) {
  m_lock.lock();
  char text[kLabelTextSize];
  snprintf(text, sizeof text, "%d", type);
  Relabelled(std::strcmp(text, m_type_text) != 0);
  std::memcpy(m_type_text, text, sizeof text);
  m_lock.unlock();
}

void zyn::TimestampText::Format(const timeval& time, char* text) {
  // ".mmmZ] " and its terminating zero.
  constexpr size_t kTail = 8;
  const int ms = static_cast<int>(time.tv_usec / 1000) % 1000;
  // The date and time are formatted once per second and reused; within the same second only the
  // milliseconds are written anew. A length of 0 means nothing usable is cached.
  if (m_length == 0 || time.tv_sec != m_second) {
    tm utc;
    m_length = gmtime_r(&time.tv_sec, &utc) != nullptr ? strftime(m_text, kSize, "[%Y-%m-%dT%H:%M:%S", &utc) : 0;
    m_second = time.tv_sec;
  }
  if (m_length == 0 || m_length + kTail > kSize || ms < 0) {
    // A year that does not take four digits: the text is cut to the
    // buffer as snprintf cuts it.
    m_length = 0;
    // The zeroed length above makes the next call format afresh instead of reusing a text that
    // does not fit.
    tm utc;
    size_t length = gmtime_r(&time.tv_sec, &utc) != nullptr ? strftime(text, kSize, "[%Y-%m-%dT%H:%M:%S", &utc) : 0;
    snprintf(text + length, kSize - length, ".%03dZ] ", ms);
    return;
  }
  std::memcpy(text, m_text, m_length);
  char* tail = text + m_length;
  tail[0] = '.';
  // The three digits are written by hand: 45678 microseconds are 45 ms, giving 0, 4 and 5, so the
  // tail reads ".045Z] ". The last copy takes four bytes to include the terminating zero.
  tail[1] = static_cast<char>('0' + ms / 100);
  tail[2] = static_cast<char>('0' + ms / 10 % 10);
  tail[3] = static_cast<char>('0' + ms % 10);
  std::memcpy(tail + 4, "Z] ", 4);
}

// The clock is read once, so a line that goes to both file and monitor bears the same time in
// each. The caller's buffer must hold kTimestampSize bytes.
void ZYNTraceLogger::GetTimestamp(char* buf) {
  buf[0] = '\0';
  if (m_file_timestamps || m_monitor_timestamps) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    m_timestamp_text.Format(tv, buf);
  }
  CopyText(m_file_timestamp, sizeof m_file_timestamp, m_file_timestamps ? buf : "");
  CopyText(m_monitor_timestamp, sizeof m_monitor_timestamp, m_monitor_timestamps ? buf : "");
}

// ---- logging -----------------------------------------------------------------------

void ZYNTraceLogger::BeginCall() {
  m_lock.lock();
  long long tid = KernelThreadId();
  if (tid != m_creator_thread)
    snprintf(m_thread_tag, sizeof m_thread_tag, "<TID:0x%llX> ", tid);
  else
    m_thread_tag[0] = '\0';
  // Logging makes system calls that change errno; EndCall puts the caller's value back, so a log
  // line between a failed call and its errno check does no harm.
  m_saved_errno = errno;
  errno = 0;
  // Connecting comes before the timestamp because the settings received decide whether monitor
  // lines carry one.
  if (m_monitor_socket < 0)
    SetupConnection();
  char ts[kTimestampSize];
  GetTimestamp(ts);
}

void ZYNTraceLogger::EndCall() {
  errno = m_saved_errno;
  m_lock.unlock();
}

int ZYNTraceLogger::Log(Kind kind, unsigned int level, const Location& loc, char const* format, va_list args) {
  BeginCall();
  // An error line logged while no error is set leaves a general code behind, whether or not the
  // line is written anywhere. A refusal is left out, since it must not touch the error other
  // threads see.
  if ((kind == Kind::Library || kind == Kind::User) && level == ZYN_TRACE_LEVEL_ERROR && GetLastError() == 0)
    SetLastError(ERROR_CODE_UNSPECIFIED_ERROR_OCCURRED);

  bool levelTest = kind != Kind::NoLevel;
  // A smaller number is more severe here: a file level of 2 lets 1 and 2 through and holds back 3.
  // Lines without a level skip this test, though the monitor's device mask still applies to them.
  bool toFile = m_file_fd >= 0 && (!levelTest || m_file_level >= level);
  bool toMonitor =
      m_monitor_socket >= 0 && (!levelTest || m_monitor_level >= level) && (m_device_mask & m_device_bit) != 0;
  if (toFile || toMonitor) {
    const char* label = levelTest ? LevelLabel(level, kind == Kind::User) : "";
    // The message is formatted once and used for both targets, whose lines differ only in
    // timestamp and single-file prefix.
    m_body.Clear();
    m_body.AppendV(format, args);
    m_header.Clear();
    m_header.Append(m_thread_tag);
    m_header.Append(label);
    if (loc.present) {
      if (loc.second)
        m_header.AppendF("(%s:%s:%d) : ", loc.first ? loc.first : "", loc.second, loc.line);
      else
        m_header.AppendF("(%s:%d) : ", loc.first ? loc.first : "", loc.line);
    }
    if (toFile) {
      m_line.Clear();
      m_line.Append(m_file_timestamp);
      m_line.Append(m_single_file_prefix);
      m_line.Append(m_header.Data(), m_header.Size());
      m_line.Append(m_body.Data(), m_body.Size());
      WriteFile(m_line);
    }
    if (toMonitor) {
      m_line.Clear();
      m_line.Append(m_monitor_timestamp);
      m_line.Append(m_header.Data(), m_header.Size());
      m_line.AppendNul();
      // Added only after the file line was built from the same body, so the NUL goes to the
      // monitor and not into the file.
      m_body.AppendNul();
      SendMessage(m_line, m_body);
    }
  }
  EndCall();
  return 1;
}

int ZYNTraceLogger::LogMessage(unsigned int level, char const* format, ...) {
  va_list args;
  va_start(args, format);
  Log(Kind::Library, level, Location{}, format, args);
  va_end(args);
  return 1;
}

int ZYNTraceLogger::LogMessageAtLine(unsigned int level, char const* function, int line, char const* format, ...) {
  va_list args;
  va_start(args, format);
  Log(Kind::Library, level, Location::At(function, line), format, args);
  va_end(args);
  return 1;
}

// A caller's message without a format has no text and no line end: a
// label alone would run the next line into it.
int ZYNTraceLogger::UserLogMessage(unsigned int level, char const* format, va_list args) {
  if (!format)
    return 0;
  return Log(Kind::User, level, Location{}, format, args);
}

int ZYNTraceLogger::UserLogMessageAtLine(unsigned int level, char const* loc1, char const* loc2, int line,
                                         char const* format, va_list args) {
  if (!format)
    return 0;
  Location loc;
  loc.first = loc1;
  // A null second part becomes empty rather than absent, which keeps the three-part form: "f",
  // null and 7 print as "(f::7) : ".
  loc.second = loc2 ? loc2 : "";
  loc.line = line;
  loc.present = true;
  return Log(Kind::User, level, loc, format, args);
}

int ZYNTraceLogger::LogMessageNoLevel(char const* format, ...) {
  va_list args;
  va_start(args, format);
  Log(Kind::NoLevel, 0, Location{}, format, args);
  va_end(args);
  return 1;
}

// ---- errors ---------------------------------------------------------------------------

const char* ZYNTraceLogger::ErrorCodeName(unsigned int code) {
  switch (code) {
// Turns each entry of the included list into one case: an entry (5, ABC) would return
// "ERROR_CODE_ABC" for 5. Two entries with the same value would not compile.
#define ZYN_ERROR_CODE(value, name) \
  case value:                       \
    return "ERROR_CODE_" #name;
#include "ZYNErrorCodes.def"
  default:
    return kNoMatchingErrorString;
  }
}

void ZYNTraceLogger::ErrorCodeToString(unsigned int code, char const** name) {
  if (name)
    *name = ErrorCodeName(code);
}

void ZYNTraceLogger::SetLastError(unsigned int code) {
  // The code is stored before the count is raised with release order, so a thread that sees the
  // new count with acquire also sees the new code. The count rises even when the same code is set
  // again.
  m_last_error.store(code, std::memory_order_relaxed);
  m_last_error_changes.fetch_add(1, std::memory_order_release);
}

unsigned int ZYNTraceLogger::GetCallersLastError() const {
  const CallersRefusal& r = t_refusal;
  // The refusal holds only while this logger's shared error has not been set since; after one more
  // SetLastError by any thread, the shared code is newer and is returned.
  if (r.logger == m_id && r.changes == m_last_error_changes.load(std::memory_order_acquire))
    return r.code;
  return GetLastError();
}

int ZYNTraceLogger::UpdateErrorCode(unsigned int code, char const* file, char const* function, int line) {
  Record(code, file, function, line, true);
  return 1;
}

int ZYNTraceLogger::RecordCallersRefusal(unsigned int code, char const* file, char const* function, int line,
                                         char const* format, ...) {
  va_list args;
  va_start(args, format);
  Log(Kind::Refusal, ZYN_TRACE_LEVEL_ERROR, Location::At(function, line), format, args);
  va_end(args);
  // Goes into the history and both outputs but leaves the shared error alone. Log and Record take
  // the lock separately, so another thread's line may fall between the two.
  Record(code, file, function, line, false);
  // Taken last, so that the count covers every change up to this refusal.
  t_refusal = CallersRefusal{m_id, m_last_error_changes.load(std::memory_order_acquire), code};
  return 1;
}

void ZYNTraceLogger::Record(unsigned int code, char const* file, char const* function, int line, bool shared) {
  BeginCall();
  const char* name = ErrorCodeName(code);
  if (!file)
    file = "";
  if (!function)
    function = "";
  if (shared)
    SetLastError(code);
  // The history is a ring: after its last slot the index returns to 0 and the oldest entry is
  // overwritten, while m_recorded_errors goes on counting. Clears, recorded with code 0, take a
  // slot too.
  ErrorHistoryEntry& e = m_history[m_next_history];
  e.code = code;
  CopyText(e.file, sizeof e.file, file);
  CopyText(e.function, sizeof e.function, function);
  e.line = line;
  ++m_recorded_errors;
  m_next_history = (m_next_history + 1) % kHistorySize;

  const char* kind = code != 0 ? "ERROR:" : "CLEAR:";
  // Error records pass no level test: an open file gets each one, and so does a connected monitor
  // whose mask includes the device.
  if (m_file_fd >= 0) {
    m_line.Clear();
    m_line.AppendF("%s%s%s%s%4X: (%s) On line %4d in %s (file %s)\n", m_file_timestamp, m_single_file_prefix,
                   m_thread_tag, kind, code, name, line, function, file);
    WriteFile(m_line);
  }
  if (m_monitor_socket >= 0 && (m_device_mask & m_device_bit) != 0) {
    m_line.Clear();
    m_line.AppendF("%s%s%s%4X: (%s) On line %4d in %s (file %s)\n", m_monitor_timestamp, m_thread_tag, kind, code, name,
                   line, function, file);
    m_line.AppendNul();
    // A record travels as one message with one acknowledgement, unlike a log line, which is sent
    // as header and body.
    if (!Exchange(m_line.Data(), m_line.Size()))
      DropConnection();
  }
  EndCall();
}

// ---- monitor link -------------------------------------------------------------------

bool ZYNTraceLogger::BackoffElapsed() {
  if (!m_attempted_before)
    return true;
  // This uses the library clock, while the socket deadlines use real time.
  uint64_t now = zyn::clock().NowNs();
  // A clock that went back (another clock service installed) allows a try.
  return now < m_last_failure_ns ||
         now - m_last_failure_ns >= static_cast<uint64_t>(zyn::kMonitorReconnectBackoffMs) * 1000000ull;
}

void ZYNTraceLogger::DropConnection() {
  if (m_monitor_socket >= 0)
    ::close(m_monitor_socket);
  // Also reached when no connection was made, so a failed attempt starts the back-off just as a
  // broken link does.
  m_monitor_socket = -1;
  m_attempted_before = true;
  m_last_failure_ns = zyn::clock().NowNs();
}

// Runs under the logger's lock, so an unresponsive monitor delays this logger's callers for up to
// the connect and exchange time-outs together; the back-off keeps that from happening at every
// line.
int ZYNTraceLogger::SetupConnection() {
  if (m_monitor_socket >= 0)
    return 1;
  // A device's logger is labelled by the factory after the device's own
  // construction has logged: a hello before it would name no device.
  if (m_control_unit == 0)
    return 0;
  if (!BackoffElapsed())
    return 0;
  // Non-blocking, so that connect, send and recv return at once and the waiting is done in
  // WaitReady, within a deadline.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    DropConnection();
    return 0;
  }
  int one = 1;
  // Each small message waits for its acknowledgement, so holding it back to gather more data would
  // only add delay.
  bool ok = setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
  if (ok) {
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&m_monitor_address), sizeof m_monitor_address);
    if (rc != 0) {
      // A socket that becomes writable shows that the connect has ended, not that it succeeded;
      // SO_ERROR below tells which.
      ok = errno == EINPROGRESS && WaitReady(fd, POLLOUT, RealMonotonicMs() + zyn::kMonitorConnectTimeoutMs);
      int err = 0;
      socklen_t len = sizeof err;
      if (ok)
        ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  if (ok) {
    // One deadline covers all four steps of the handshake: hello out, its acknowledgement in,
    // settings in, their acknowledgement out.
    uint64_t deadline = RealMonotonicMs() + zyn::kMonitorExchangeTimeoutMs;
    zyn::monitor::Hello hello;
    hello.pid = m_process_id;
    hello.device_address = m_address;
    hello.control_unit = m_control_unit;
    hello.device_number = m_number;
    std::memcpy(hello.tag, zyn::kMonitorValidationTag, 4);
    CopyText(hello.type, sizeof hello.type, m_type_text);
    CopyText(hello.interface, sizeof hello.interface, m_interface_text);
    uint8_t record[zyn::monitor::kHelloSize];
    zyn::monitor::EncodeHello(hello, record);
    uint8_t settings[zyn::monitor::kSettingsSize];
    uint8_t ack[zyn::monitor::kAckSize];
    zyn::monitor::EncodeAck(static_cast<int64_t>(sizeof settings), ack);
    // The settings record must arrive whole: a part would leave the level
    // or the mask unset.
    ok = SendAll(fd, record, sizeof record, deadline) && RecvAck(fd, static_cast<int64_t>(sizeof record), deadline) &&
         RecvAll(fd, settings, sizeof settings, deadline) && SendAll(fd, ack, sizeof ack, deadline);
    if (ok) {
      zyn::monitor::Settings s = zyn::monitor::DecodeSettings(settings);
      m_monitor_level = s.level;
      m_monitor_timestamps = s.timestamps != 0;
      m_device_mask = s.device_mask;
    }
  }
  // The new descriptor is not yet in m_monitor_socket, so it is closed here, and DropConnection
  // only notes the failure.
  if (!ok) {
    ::close(fd);
    DropConnection();
    return 0;
  }
  // Stored only after the whole handshake, so a descriptor here of 0 or above means that the
  // level, mask and timestamp settings have been received.
  m_monitor_socket = fd;
  return 1;
}

bool ZYNTraceLogger::Exchange(const char* data, size_t size) {
  // Each exchange has its own time limit, so a log line sent as two messages can take up to twice
  // that long.
  uint64_t deadline = RealMonotonicMs() + zyn::kMonitorExchangeTimeoutMs;
  return SendAll(m_monitor_socket, data, size, deadline) &&
         RecvAck(m_monitor_socket, static_cast<int64_t>(size), deadline);
}

void ZYNTraceLogger::SendMessage(const Text& header, const Text& body) {
  // Header and body each travel with their NUL and are acknowledged apart.
  if (!Exchange(header.Data(), header.Size()) || !Exchange(body.Data(), body.Size()))
    DropConnection();
}
