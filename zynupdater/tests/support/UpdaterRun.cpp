/*
 * Runs the updater's entry in this process on an argument vector built from the caller's strings,
 * with a temporary file as the console's input, and returns the exit status with the captured
 * standard output.
 */
#include "UpdaterRun.h"

#include "Fixtures.h"

#include "Updater.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zynupdater_test {

RunResult RunUpdater(std::vector<std::string> args, const std::string& input, bool terminal) {
  args.insert(args.begin(), "zynupdater");
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::FILE* in = std::tmpfile();
  std::fputs(input.c_str(), in);
  std::rewind(in);
  zynupdater::UpdaterConsole console;
  console.in = in;
  console.is_terminal = terminal;
  console.lock_folder = TestLockFolder();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = zynupdater::UpdaterMain(int(args.size()), argv.data(), console);
  RunResult r{status, testing::internal::GetCapturedStdout()};
  // gtest allows one capture per stream, so this one must end too.
  testing::internal::GetCapturedStderr();
  std::fclose(in);
  return r;
}

} // namespace zynupdater_test
