// A test in a fresh temporary directory with a device-less trace logger
// writing "trace.log" there at information level, for drivers tested
// without a device.
#pragma once

#include "TempDirFixture.h"
#include "ZYNTraceLogger.h"

#include <string>

namespace zyntest {

class LoggedTest : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(m_logger.OpenLog(PathOf("trace.log").c_str(), 3, 0, false), 1);
  }
  std::string Log() { return ReadFile(PathOf("trace.log")); }
  bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }

  ZYNTraceLogger m_logger{0, 0, 0, "test", "none"};
};

} // namespace zyntest
