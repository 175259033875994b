// The updater's entry run in this process as main runs it, for tests on
// simulated boards: its exit status and standard output.
#pragma once

#include <string>
#include <vector>

namespace zynupdater_test {

struct RunResult {
  int status;
  std::string out;
};

// args without the program name; input is what a prompt reads, typed at a
// terminal or not. Standard error is taken and dropped.
RunResult RunUpdater(std::vector<std::string> args, const std::string& input = "", bool terminal = false);

} // namespace zynupdater_test
