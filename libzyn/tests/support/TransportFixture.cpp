/*
 * Sets up a trace log in the test's directory and searches it in two ways. Logged and LoggedLine
 * consume the new lines of trace.log, while Occurrences and ErrorLines read all the log files
 * afresh and consume nothing.
 */
#include "TransportFixture.h"

#include <algorithm>

namespace zyntest {

void TransportTest::SetUp() {
  // Comes first, since PathOf needs the new directory.
  TempDirTest::SetUp();
  m_logger = std::make_unique<ZYNTraceLogger>(0, 0, 0, "0", "TEST");
  m_logger->OpenLog(PathOf("trace.log").c_str(), ZYN_TRACE_LEVEL_TRACE, 0, false);
  m_trace = std::make_unique<TraceCapture>(PathOf("trace.log"));
}

void TransportTest::TearDown() {
  // The logger goes before the directory that holds its file.
  m_logger.reset();
  TempDirTest::TearDown();
}

std::vector<std::string> TransportTest::Logged() {
  std::vector<std::string> lines;
  for (const auto& l : m_trace->NewLines())
    lines.push_back(StripStamp(l));
  return lines;
}

bool TransportTest::LoggedLine(const std::string& text) {
  for (const auto& l : Logged())
    if (l.find(text) != std::string::npos)
      return true;
  return false;
}

size_t TransportTest::Occurrences(const std::string& text) {
  const std::string log = DeviceLog();
  size_t n = 0;
  // Steps by one character, so overlapping matches count: "aa" stands twice in "aaa".
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++n;
  return n;
}

std::string TransportTest::ErrorLines() {
  const std::string text = DeviceLog();
  std::string errors;
  size_t at = 0;
  while (at < text.size()) {
    // A last line without a line end runs to the end of the text; at then passes the size and the
    // loop stops.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.find("ERROR") != std::string::npos)
      errors += line + "\n";
    at = end + 1;
  }
  return errors;
}

} // namespace zyntest
