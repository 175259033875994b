// The log of one control unit or one device: last error code, leveled
// trace file and the mirror to a local trace monitor.
#pragma once

#include "ZYNThreads.h"

#include <netinet/in.h>
#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>

// Error codes recorded with UpdateErrorCode; names from ZYNErrorCodes.def.
enum ZYNErrorCode : unsigned int {
#define ZYN_ERROR_CODE(code, name) ERROR_CODE_##name = code,
#include "ZYNErrorCodes.def"
};

// Trace levels. Other values are allowed and carry no label; level 0 passes
// every file and monitor level.
enum : unsigned int {
  ZYN_TRACE_LEVEL_ERROR = 1,
  ZYN_TRACE_LEVEL_WARNING = 2,
  ZYN_TRACE_LEVEL_INFO = 3,
  ZYN_TRACE_LEVEL_TRACE = 0x10000,
  // Bit of the level given to EnableErrorTrace that asks for time stamps.
  ZYN_TRACE_TIMESTAMP_BIT = 0x800,
};

namespace zyn {

// The time stamp "[%Y-%m-%dT%H:%M:%S.mmmZ] " of a UTC wall-clock time. The
// text up to the seconds is kept while the second stays the same, as it
// does for most lines of a busy log: the calendar conversion takes a lock
// of the C library and reads the time zone every time. Not thread-safe;
// each logger keeps its own under its lock.
class TimestampText {
public:
  static constexpr size_t kSize = 28;
  // Fills text (kSize bytes, always terminated).
  void Format(const timeval& time, char* text);

private:
  time_t m_second = 0;
  size_t m_length = 0; // of m_text; 0 while nothing is kept
  char m_text[kSize] = {};
};

// Tests only: the monitor port of the loggers constructed from now on, so a
// test's monitor need not hold the machine's fixed port; 0 restores it.
void SetMonitorPortForTest(uint16_t port);
} // namespace zyn

class ZYNTraceLogger {
public:
  static constexpr unsigned int kHistorySize = 64;
  static constexpr size_t kHistoryTextSize = 1024;
  static constexpr size_t kLabelTextSize = 32;
  static constexpr size_t kTimestampSize = zyn::TimestampText::kSize;

  struct ErrorHistoryEntry {
    uint32_t code;
    char file[kHistoryTextSize];
    char function[kHistoryTextSize];
    int32_t line;
  };

  // device address, control unit, device number, type text, interface text
  // (null texts become "NA"). Opens no file and makes no connection.
  ZYNTraceLogger(unsigned long long const& address, unsigned long long const& controlUnit,
                 unsigned long long const& number, char const* type, char const* interf);
  ~ZYNTraceLogger();
  ZYNTraceLogger(const ZYNTraceLogger&) = delete;
  ZYNTraceLogger& operator=(const ZYNTraceLogger&) = delete;

  // path, level, append, time stamps. 1 when the file opened.
  int OpenLog(char const* path, unsigned int level, unsigned int append, bool timestamps);
  int CloseLog();
  unsigned int GetAppendState();
  bool IsLogOpen();

  void enableSingleFileTrace(bool const& enable);
  void SetZynInterf(char const* interf);
  void SetZynAddr(unsigned long long const& address);
  void SetZynCU(unsigned long long const& controlUnit);
  void SetZynNum(unsigned long long const& number);
  void SetZynType(int const& type);

  // Fills buf (kTimestampSize bytes) with the time stamp when file or
  // monitor time stamps are on, else with an empty text.
  void GetTimestamp(char* buf);

  // All return 1; the user forms 0 for a null format, writing nothing.
  int LogMessage(unsigned int level, char const* format, ...) __attribute__((format(printf, 3, 4)));
  int LogMessageAtLine(unsigned int level, char const* function, int line, char const* format, ...)
      __attribute__((format(printf, 5, 6)));
  int UserLogMessage(unsigned int level, char const* format, va_list args);
  int UserLogMessageAtLine(unsigned int level, char const* loc1, char const* loc2, int line, char const* format,
                           va_list args);
  int LogMessageNoLevel(char const* format, ...) __attribute__((format(printf, 2, 3)));

  // Records code (0 clears) with its origin; returns 1.
  int UpdateErrorCode(unsigned int code, char const* file, char const* function, int line);
  // A call refused for its caller alone (another thread's call holds what
  // it needs): the line at error level and the code recorded, as
  // LogMessageAtLine and UpdateErrorCode do, but the code is the calling
  // thread's last error only (GetCallersLastError), until an error is
  // recorded after it; the last error of every other caller stays as it was.
  int RecordCallersRefusal(unsigned int code, char const* file, char const* function, int line, char const* format,
                           ...) __attribute__((format(printf, 6, 7)));
  static void ErrorCodeToString(unsigned int code, char const** name);
  static const char* ErrorCodeName(unsigned int code);

  // The monitor handshake; 1 when connected afterwards. A device's logger
  // introduces itself only once labelled with its control unit.
  int SetupConnection();

  unsigned int GetLastError() const { return m_last_error.load(std::memory_order_relaxed); }
  // The last error as the calling thread sees it: its own refusal where no
  // error was recorded since, else GetLastError().
  unsigned int GetCallersLastError() const;
  const ErrorHistoryEntry& GetErrorHistory(unsigned int index) const { return m_history[index % kHistorySize]; }
  unsigned int GetNextHistoryIndex() const { return m_next_history; }
  unsigned long long GetRecordedErrorCount() const { return m_recorded_errors; }
  unsigned int GetDeviceBit() const { return m_device_bit; }
  const char* GetTypeText() const { return m_type_text; }
  const char* GetInterfaceText() const { return m_interface_text; }
  bool IsMonitorConnected();

private:
  // Refusal: a library line that is its caller's alone (it sets no last error).
  enum class Kind { Library, User, NoLevel, Refusal };
  struct Location {
    const char* first = nullptr;  // function, or first location text
    const char* second = nullptr; // second location text (user form)
    int line = 0;
    bool present = false;
    // A library line's function and source line.
    static Location At(const char* function, int line) {
      Location at;
      at.first = function;
      at.line = line;
      at.present = true;
      return at;
    }
  };

  // A growable text buffer reused between calls, so a line is formatted
  // once and handed to one write().
  class Text {
  public:
    Text();
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    void Clear() { m_len = 0; }
    void Append(const char* s);
    void Append(const char* s, size_t n);
    void AppendV(const char* format, va_list args);
    void AppendF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendNul() { Append("", 1); }
    const char* Data() const { return m_buf; }
    size_t Size() const { return m_len; }

  private:
    void Reserve(size_t extra);
    char* m_buf;
    size_t m_size;
    size_t m_len = 0;
  };

  int Log(Kind kind, unsigned int level, const Location& loc, char const* format, va_list args);
  // UpdateErrorCode's record; `shared`: the code becomes the last error.
  void Record(unsigned int code, char const* file, char const* function, int line, bool shared);
  void SetLastError(unsigned int code);
  void BeginCall();
  void EndCall();
  void WriteFile(const Text& line);
  void SendMessage(const Text& header, const Text& body);
  bool Exchange(const char* data, size_t size);
  void DropConnection();
  void Relabelled(bool changed);
  bool BackoffElapsed();
  void UpdateSingleFilePrefix();

  std::atomic<unsigned int> m_last_error{0};
  // Counts every change of m_last_error, so that a caller's own refusal
  // gives way to any error recorded after it; the id tells the loggers
  // apart for the calling thread's record of its refusal.
  std::atomic<unsigned long long> m_last_error_changes{0};
  const unsigned long long m_id;
  int m_file_fd = -1;
  unsigned int m_file_level = 0;
  unsigned int m_monitor_level = 0;
  unsigned int m_append_state = 0;
  bool m_file_timestamps = false;
  bool m_monitor_timestamps = false;
  unsigned int m_device_mask = 0;
  mutex m_lock;
  ErrorHistoryEntry m_history[kHistorySize];
  unsigned int m_next_history = 0;
  unsigned long long m_recorded_errors = 0;
  bool m_single_file = false;
  long long m_process_id = 0;
  long long m_creator_thread = 0;
  char m_interface_text[kLabelTextSize];
  unsigned long long m_address = 0;
  unsigned long long m_control_unit = 0;
  unsigned long long m_number = 0;
  unsigned int m_device_bit = 1;
  char m_type_text[kLabelTextSize];
  char m_single_file_prefix[96];
  char m_file_timestamp[kTimestampSize];
  char m_monitor_timestamp[kTimestampSize];
  int m_monitor_socket = -1;
  sockaddr_in m_monitor_address{};

  // Per-call state, valid under m_lock.
  int m_saved_errno = 0;
  char m_thread_tag[40];
  bool m_attempted_before = false;
  uint64_t m_last_failure_ns = 0;
  Text m_line;
  Text m_header;
  Text m_body;
  zyn::TimestampText m_timestamp_text;
};
