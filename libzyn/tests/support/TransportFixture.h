// What every transport test needs: its own working directory, the fake
// clock, and a trace logger writing every level to trace.log there.
#pragma once

#include "SimClock.h"
#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"

#include <memory>
#include <string>

namespace zyntest {

class TransportTest : public TempDirTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Trace lines since the last look, without stamps.
  std::vector<std::string> Logged();
  bool LoggedLine(const std::string& text);
  // Every trace file of the test's folder so far (the control unit's and
  // its devices'), and their error lines.
  std::string DeviceLog() { return ReadFiles(PathOf("*.log")); }
  std::string ErrorLines();
  // How often a text stands in those files.
  size_t Occurrences(const std::string& text);

  ScopedSimClock m_clock;
  std::unique_ptr<ZYNTraceLogger> m_logger;
  std::unique_ptr<TraceCapture> m_trace;
};

} // namespace zyntest
