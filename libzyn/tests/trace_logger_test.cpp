/*
 * Drives ZYNTraceLogger through real trace files in a temporary directory and compares the lines
 * read back with what the level, label, stamp and thread should produce. The fixture puts a fake
 * clock in place before it builds the logger; a test then opens a log, writes to it and reads it
 * back, usually while the log is still open. Last-error codes and the error history are read
 * through the logger's getters, with or without a log file. The stamp text is also checked apart
 * from the logger, against a plain strftime version.
 */
#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNThreads.h"
#include "ZYNTraceLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <thread>

using zyntest::ReadLines;
using zyntest::StripStamp;

namespace {

// The logger is rebuilt for each test, so error codes and history do not carry over from one test
// to the next.
class TraceLoggerTest : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The logger looks for a monitor; the fake clock keeps its back-off
    // from depending on real time.
    m_clock.reset(new zyntest::ScopedSimClock);
    m_logger.reset(new ZYNTraceLogger(m_addr, m_cu, m_num, "7", "USB3"));
  }
  // Undoes SetUp in reverse: the logger goes while the fake clock is still in place, and both go
  // before the base fixture tears down.
  void TearDown() override {
    m_logger.reset();
    m_clock.reset();
    TempDirTest::TearDown();
  }
  std::string Trace() const { return PathOf("trace.log"); }

  // The number 3 gives device bit 1 << 3 = 8. The first two values appear in hexadecimal in the
  // prefix of single-file mode.
  unsigned long long m_addr = 0x20005, m_cu = 0x1234, m_num = 3;
  std::unique_ptr<zyntest::ScopedSimClock> m_clock;
  std::unique_ptr<ZYNTraceLogger> m_logger;
};

// UserLogMessage takes a va_list, so this wrapper turns a printf-style call into one. The result
// is kept in rc because va_end has to run before the function returns.
int UserLog(ZYNTraceLogger& l, unsigned int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int rc = l.UserLogMessage(level, fmt, args);
  va_end(args);
  return rc;
}

// The same for the variant with a location, which is printed as (a:b:line) ahead of the text.
int UserLogAt(ZYNTraceLogger& l, unsigned int level, const char* a, const char* b, int line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int rc = l.UserLogMessageAtLine(level, a, b, line, fmt, args);
  va_end(args);
  return rc;
}

} // namespace

// The device bit is picked by the number modulo 32: 0 gives 1, 3 gives 8, and 33 gives 1 << 1 = 2.
// An interface text is cut to 31 characters, and a type set as a number reads back as its decimal
// text.
TEST_F(TraceLoggerTest, NullTextsBecomeNAAndDeviceBitFollowsTheNumber) {
  unsigned long long zero = 0;
  ZYNTraceLogger bare(zero, zero, zero, nullptr, nullptr);
  EXPECT_STREQ(bare.GetTypeText(), "NA");
  EXPECT_STREQ(bare.GetInterfaceText(), "NA");
  EXPECT_EQ(bare.GetDeviceBit(), 1u);
  EXPECT_EQ(m_logger->GetDeviceBit(), 8u);
  bare.SetZynNum(33);
  EXPECT_EQ(bare.GetDeviceBit(), 2u);
  bare.SetZynType(4);
  EXPECT_STREQ(bare.GetTypeText(), "4");
  bare.SetZynInterf("a-text-that-is-longer-than-thirty-one-characters");
  EXPECT_EQ(std::strlen(bare.GetInterfaceText()), 31u);
}

// The log is opened at level 2, so levels 1 and 2 pass, levels 3, 5 and 0x10000 are dropped, and
// level 0 passes but carries no label.
TEST_F(TraceLoggerTest, LinesCarryLabelsLocationsAndPassTheLevel) {
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 2, 0, false), 1);
  m_logger->LogMessage(1, "one %d\n", 1);
  m_logger->LogMessage(2, "two\n");
  m_logger->LogMessage(3, "three is above the file level\n");
  m_logger->LogMessage(0, "zero passes\n");
  m_logger->LogMessage(0x10000, "trace is above\n");
  m_logger->LogMessageAtLine(2, "Func", 42, "at %s\n", "line");
  UserLog(*m_logger, 1, "user %s\n", "error");
  UserLogAt(*m_logger, 2, "file.c", "fn", 7, "user at line\n");
  UserLog(*m_logger, 5, "level 5 is above the file level\n");
  UserLog(*m_logger, 0, "user level 0 has no label\n");
  m_logger->LogMessageNoLevel("no level %d\n", 9);
  // CloseLog writes the three footer lines, so it has to come before the comparison that expects
  // them.
  m_logger->CloseLog();

  std::vector<std::string> expected = {
      "ERROR: one 1",
      "WARN : two",
      "zero passes",
      "WARN : (Func:42) : at line",
      "USERLOG ERROR: user error",
      "USERLOG WARN : (file.c:fn:7) : user at line",
      "user level 0 has no label",
      "no level 9",
      "------------------",
      "End of Log Session",
      "------------------",
  };
  EXPECT_EQ(ReadLines(Trace()), expected);
}

// A file level of 0x10000 lets level 3 through as well, since a message passes when its level is
// not above the file's. There is no CloseLog before the read: a message is in the file once
// LogMessage returns, and no footer is expected.
TEST_F(TraceLoggerTest, TraceLevelGetsItsLabel) {
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 0x10000, 0, false), 1);
  m_logger->LogMessage(0x10000, "t\n");
  m_logger->LogMessage(3, "i\n");
  EXPECT_EQ(ReadLines(Trace()), (std::vector<std::string>{"TRACE: t", "INFO : i"}));
}

TEST_F(TraceLoggerTest, TimeStampIsUtcWithMilliseconds) {
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 3, 0, true), 1);
  // time() reads a coarse clock that may lag the logger's gettimeofday by a tick.
  timespec before_ts, after_ts;
  clock_gettime(CLOCK_REALTIME, &before_ts);
  m_logger->LogMessage(3, "stamped\n");
  clock_gettime(CLOCK_REALTIME, &after_ts);
  time_t before = before_ts.tv_sec, after = after_ts.tv_sec;
  std::vector<std::string> lines = ReadLines(Trace());
  ASSERT_EQ(lines.size(), 1u);
  std::smatch m;
  std::regex form(R"(^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.\d{3}Z\] INFO : stamped$)");
  ASSERT_TRUE(std::regex_match(lines[0], m, form)) << lines[0];
  // The two clock readings bracket the call. If a second ends between them the stamp may show
  // either one, so the set holds both, and the loop runs up to and including after.
  std::set<std::string> allowed;
  for (time_t t = before; t <= after; ++t) {
    char buf[32];
    tm utc;
    gmtime_r(&t, &utc);
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
    allowed.insert(buf);
  }
  EXPECT_TRUE(allowed.count(m[1].str())) << m[1].str();
}

namespace {

// The stamp as each line used to be stamped on its own.
std::string StampOf(const timeval& tv) {
  char buf[ZYNTraceLogger::kTimestampSize];
  tm utc;
  gmtime_r(&tv.tv_sec, &utc);
  size_t len = strftime(buf, sizeof buf, "[%Y-%m-%dT%H:%M:%S", &utc);
  // Microseconds are cut, not rounded: 999 gives .000, 1000 gives .001 and 999999 gives .999. The
  // length returned by strftime places the milliseconds, so a year of five digits just moves them
  // along.
  snprintf(buf + len, sizeof buf - len, ".%03dZ] ", static_cast<int>(tv.tv_usec / 1000) % 1000);
  return buf;
}

} // namespace

TEST(TimestampText, KeptSecondsGiveTheTextOfEveryTime) {
  // In call order: the same second again, the next one, roll-overs of the
  // minute, day and year, a step back, and years of more than four digits.
  const timeval times[] = {
      {1766916671, 0},      {1766916671, 999},    {1766916671, 1000},   {1766916671, 999999},
      {1766916672, 5000},   {1766916719, 123456}, {1766916720, 0},      {1767225599, 999000},
      {1767225600, 1000},   {1766916671, 42000},  {0, 0},               {-1, 999999},
      {253402300799, 7000}, {253402300800, 8000}, {253402300800, 9000}, {1766916671, 42999},
  };
  // One object formats all the times, because what it keeps from the call before is what could go
  // wrong. From 1766916719 to 1766916720 the seconds go from 59 to 00 and the minute changes, and
  // the later 1766916671 must bring the old second back. The entry -1 with 999999 us is the last
  // millisecond before the epoch.
  zyn::TimestampText stamp;
  for (const timeval& tv : times) {
    char text[zyn::TimestampText::kSize];
    // The filler makes a missing terminator show up as x characters in the compared string.
    std::memset(text, 'x', sizeof text);
    stamp.Format(tv, text);
    EXPECT_EQ(std::string(text), StampOf(tv)) << tv.tv_sec << " s " << tv.tv_usec << " us";
  }
}

TEST_F(TraceLoggerTest, StampedLinesFromSeveralThreadsKeepTheirForm) {
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 3, 0, true), 1);
  constexpr int kThreads = 4, kLines = 200;
  // This is the project's own thread class with create and close, not std::thread. The body
  // captures nothing; it can use kLines because that is a compile-time constant.
  thread threads[kThreads];
  auto body = [](void* p) -> void* {
    auto* logger = static_cast<ZYNTraceLogger*>(p);
    for (int i = 0; i < kLines; ++i)
      logger->LogMessage(3, "line %d\n", i);
    return nullptr;
  };
  for (thread& t : threads)
    ASSERT_TRUE(t.create(body, m_logger.get()));
  // The bodies must have finished before the file is read, as 4 x 200 = 800 lines are expected.
  for (thread& t : threads)
    t.close();
  const std::vector<std::string> lines = ReadLines(Trace());
  ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
  // None of the workers is the thread that built the logger, so their lines carry a thread tag
  // between the stamp and the label.
  const std::regex form(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] <TID:0x[0-9A-F]+> INFO : line \d+$)");
  for (const std::string& l : lines)
    ASSERT_TRUE(std::regex_match(l, form)) << l;
}

// UpdateErrorCode sets the last error, and code 0 clears it. An error-level line leaves a recorded
// code alone but turns 0 into 0x9999, and a warning changes nothing.
TEST_F(TraceLoggerTest, ErrorLinesAndTheLastError) {
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 1, 0, false), 1);
  EXPECT_EQ(m_logger->GetLastError(), 0u);
  m_logger->UpdateErrorCode(0x1000, "src/a.cpp", "Foo", 42);
  EXPECT_EQ(m_logger->GetLastError(), 0x1000u);
  m_logger->LogMessage(1, "keeps the recorded code\n");
  EXPECT_EQ(m_logger->GetLastError(), 0x1000u);
  m_logger->UpdateErrorCode(0, "src/b.cpp", "Bar", 7);
  EXPECT_EQ(m_logger->GetLastError(), 0u);
  m_logger->LogMessage(2, "a warning does not\n");
  EXPECT_EQ(m_logger->GetLastError(), 0u);
  m_logger->LogMessage(1, "an error without code\n");
  EXPECT_EQ(m_logger->GetLastError(), 0x9999u);
  // 0x4242 is not in the table and gets the fallback text. In the expected lines the code and the
  // line number are padded to four columns, so 0 gets three spaces in front while 12345 runs
  // wider. The warning is absent because the file level is 1, and the 0x9999 left by the plain
  // error line adds no line of its own.
  m_logger->UpdateErrorCode(0x4242, "c.cpp", "Baz", 12345);

  std::vector<std::string> expected = {
      "ERROR:1000: (ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE) On line   42 in Foo (file src/a.cpp)",
      "ERROR: keeps the recorded code",
      "CLEAR:   0: (ERROR_CODE_NO_ERROR_OCCURRED) On line    7 in Bar (file src/b.cpp)",
      "ERROR: an error without code",
      "ERROR:4242: (No matching error string found. Error string list needs update!) On line 12345 in Baz "
      "(file c.cpp)",
  };
  EXPECT_EQ(ReadLines(Trace()), expected);
}

// A refusal that is its caller's alone: written as an error line and a
// recorded code, the caller's thread finds the code until a later error is
// recorded, and no other thread finds it (nor the unspecified error an
// error line with no code would leave).
TEST_F(TraceLoggerTest, ACallersRefusalIsItsThreadsLastErrorAlone) {
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 1, 0, false), 1);
  // Both start at 1, a value neither check expects, so a thread that stored nothing is noticed.
  unsigned seen_there = 1, later_there = 1;
  std::thread caller([&] {
    m_logger->RecordCallersRefusal(0x9051, "r.cpp", "Read", 9, "%s: refused\n", "Read");
    seen_there = m_logger->GetCallersLastError();
  });
  caller.join();
  EXPECT_EQ(seen_there, 0x9051u);
  EXPECT_EQ(m_logger->GetLastError(), 0u);
  EXPECT_EQ(m_logger->GetCallersLastError(), 0u) << "another thread's refusal";

  m_logger->RecordCallersRefusal(0x9051, "r.cpp", "Read", 9, "refused\n");
  EXPECT_EQ(m_logger->GetCallersLastError(), 0x9051u);
  ZYNTraceLogger other(m_addr, m_cu, m_num + 1, "7", "USB3");
  EXPECT_EQ(other.GetCallersLastError(), 0u) << "another logger's";
  // The newer error comes from yet another thread and still replaces the refusal for the thread
  // that was refused.
  std::thread recorder([&] { m_logger->UpdateErrorCode(0x1000, "a.cpp", "Foo", 1); });
  recorder.join();
  EXPECT_EQ(m_logger->GetCallersLastError(), 0x1000u) << "an error recorded after the refusal";
  std::thread reader([&] { later_there = m_logger->GetCallersLastError(); });
  reader.join();
  EXPECT_EQ(later_there, 0x1000u);

  // Two lines come from each refusal, the message and the coded line, and one from
  // UpdateErrorCode. The first two were written by another thread and start with its tag, hence
  // the search instead of a full comparison.
  const std::vector<std::string> lines = ReadLines(Trace());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("ERROR: (Read:9) : Read: refused"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("ERROR:9051: (ERROR_CODE_MEMORY_DUMP_BLOCKED_OPERATION) On line    9 in Read"),
            std::string::npos)
      << lines[1];
}

TEST_F(TraceLoggerTest, ErrorNamesComeFromTheTable) {
  struct Case {
    unsigned int code;
    const char* name;
  } cases[] = {
      {0x0000, "ERROR_CODE_NO_ERROR_OCCURRED"},
      {0x0100, "ERROR_CODE_ZYNCU_LISTDEVICES_FAILED"},
      {0x3051, "ERROR_CODE_OPEN_FAILED_INIT_GROUP_1"},
      {0x3059, "ERROR_CODE_OPEN_FAILED_INIT_GROUP_9"},
      {0x7003, "ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL1"},
      {0x7006, "ERROR_CODE_BOOT_ZYN_FROM_FLASH_FAIL4"},
      {0x8100, "ERROR_CODE_SEND_PROCESSOR_COMMAND_FAILED"},
      {0x9999, "ERROR_CODE_UNSPECIFIED_ERROR_OCCURRED"},
      {0x3060, "No matching error string found. Error string list needs update!"},
  };
  for (const Case& c : cases) {
    const char* name = nullptr;
    ZYNTraceLogger::ErrorCodeToString(c.code, &name);
    EXPECT_STREQ(name, c.name) << std::hex << c.code;
  }
  int count = 0;
// The included list consists of ZYN_ERROR_CODE(code, name) entries, so defining the macro as
// ++count turns the include into a count of them. A new entry means changing the 125 below.
#define ZYN_ERROR_CODE(code, name) ++count;
#include "ZYNErrorCodes.def"
  EXPECT_EQ(count, 125);
  EXPECT_EQ(std::strlen(ZYNTraceLogger::ErrorCodeName(0x3060)), 63u);
}

// The history is a ring of 64 slots. No log is open in this test: errors are recorded all the
// same.
TEST_F(TraceLoggerTest, HistoryWrapsAfterSixtyFourErrors) {
  for (int i = 0; i < 64; ++i)
    m_logger->UpdateErrorCode(0x100 + i, "f.cpp", "F", i);
  EXPECT_EQ(m_logger->GetNextHistoryIndex(), 0u);
  EXPECT_EQ(m_logger->GetErrorHistory(0).code, 0x100u);
  // The 65th error lands in slot 0, over code 0x100, while slot 1 keeps 0x101. The recorded count
  // goes on to 65; it is the index that wraps.
  m_logger->UpdateErrorCode(0x2001, "g.cpp", "G", 65);
  EXPECT_EQ(m_logger->GetRecordedErrorCount(), 65u);
  EXPECT_EQ(m_logger->GetNextHistoryIndex(), 1u);
  const auto& e = m_logger->GetErrorHistory(0);
  EXPECT_EQ(e.code, 0x2001u);
  EXPECT_STREQ(e.file, "g.cpp");
  EXPECT_STREQ(e.function, "G");
  EXPECT_EQ(e.line, 65);
  EXPECT_EQ(m_logger->GetErrorHistory(1).code, 0x101u);

  std::string longName(2000, 'x');
  // Slot 1 is next. The 2000-character names are cut to 1023.
  m_logger->UpdateErrorCode(1, longName.c_str(), longName.c_str(), 1);
  EXPECT_EQ(std::strlen(m_logger->GetErrorHistory(1).file), 1023u);
}

TEST_F(TraceLoggerTest, OpenLogTruncatesUnlessAppending) {
  WriteFile("trace.log", "old line\n");
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 3, 1, false), 1);
  EXPECT_EQ(m_logger->GetAppendState(), 1u);
  m_logger->LogMessage(3, "appended\n");
  EXPECT_EQ(ReadLines(Trace()), (std::vector<std::string>{"old line", "INFO : appended"}));

  // Opening again without CloseLog is allowed. With append 0 the old content goes, including what
  // the first session wrote.
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 3, 0, false), 1);
  EXPECT_EQ(m_logger->GetAppendState(), 0u);
  m_logger->LogMessage(3, "fresh\n");
  EXPECT_EQ(ReadLines(Trace()), (std::vector<std::string>{"INFO : fresh"}));

  // A failed open returns 0 and leaves no log open, although one was open before the call.
  EXPECT_EQ(m_logger->OpenLog(PathOf("missing/dir/x.log").c_str(), 3, 0, false), 0);
  EXPECT_FALSE(m_logger->IsLogOpen());
}

// Single-file mode overrides the append argument: 0 is passed, yet the line already in the file
// stays. The prefix gives m_cu, interface, m_addr, number and type, so that lines of different
// loggers can be told apart.
TEST_F(TraceLoggerTest, SingleFileModeAppendsAndPrefixesEveryLine) {
  WriteFile("trace.log", "other\n");
  m_logger->enableSingleFileTrace(true);
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 3, 0, false), 1);
  m_logger->LogMessage(3, "m\n");
  m_logger->UpdateErrorCode(0x1000, "s.cpp", "F", 1);
  std::vector<std::string> expected = {
      "other",
      "0x1234/USB3@0x20005/3/7> INFO : m",
      "0x1234/USB3@0x20005/3/7> ERROR:1000: (ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE) On line    1 in F "
      "(file s.cpp)",
  };
  EXPECT_EQ(ReadLines(Trace()), expected);
  // The mode can change while the log is open; the next line then comes without the prefix.
  m_logger->enableSingleFileTrace(false);
  m_logger->LogMessage(3, "plain\n");
  EXPECT_EQ(ReadLines(Trace()).back(), "INFO : plain");
}

TEST_F(TraceLoggerTest, OtherThreadsAreTaggedAndLinesNeverInterleave) {
  ASSERT_EQ(m_logger->OpenLog(Trace().c_str(), 3, 0, false), 1);
  unsigned long long zero = 0;
  ZYNTraceLogger second(zero, zero, zero, nullptr, nullptr);
  // Append 1 keeps this second open from truncating the file the first logger already writes to.
  ASSERT_EQ(second.OpenLog(Trace().c_str(), 3, 1, false), 1);
  // A line of 6000 characters is longer than a common 4096-byte stdio buffer, so writers that do
  // not take turns for a whole line would mix their pieces.
  std::string big(6000, 'b');

  struct Arg {
    ZYNTraceLogger* logger;
    const std::string* big;
  };
  auto body = [](void* p) -> void* {
    Arg* a = static_cast<Arg*>(p);
    for (int i = 0; i < 200; ++i)
      a->logger->LogMessage(3, "%s\n", a->big->c_str());
    return nullptr;
  };
  Arg a1{m_logger.get(), &big}, a2{&second, &big};
  thread t1, t2;
  ASSERT_TRUE(t1.create(body, &a1));
  ASSERT_TRUE(t2.create(body, &a2));
  t1.close();
  t2.close();

  // Read before second.CloseLog(), whose footer would add to the 400 lines.
  std::vector<std::string> lines = ReadLines(Trace());
  ASSERT_EQ(lines.size(), 400u);
  std::regex form("^<TID:0x[0-9A-F]+> INFO : b{6000}$");
  for (const std::string& l : lines)
    ASSERT_TRUE(std::regex_match(l, form)) << l.substr(0, 80);
  m_logger->LogMessage(3, "creator thread is not tagged\n");
  EXPECT_EQ(ReadLines(Trace()).back(), "INFO : creator thread is not tagged");
  second.CloseLog();
}

TEST_F(TraceLoggerTest, StripStampRemovesStampAndThreadTag) {
  EXPECT_EQ(StripStamp("[2026-12-21T10:11:12.345Z] <TID:0x1A2B> INFO : x"), "INFO : x");
}
