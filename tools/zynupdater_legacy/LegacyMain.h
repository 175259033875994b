#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace zynlegacy {

// Where the program reads its answers and its time.
struct LegacyConsole {
  std::FILE* in = stdin;
  // Whole seconds for the timing report; the wall clock when empty.
  std::function<int64_t()> seconds;
  // Where the board locks are (BoardLock.h); empty: the system's run-time
  // lock folder.
  std::string lock_folder;
};

// The whole program; the monitor mode serves on the given port.
int LegacyMain(int argc, char** argv, uint16_t monitorPort);
int LegacyMain(int argc, char** argv, uint16_t monitorPort, const LegacyConsole& console);

} // namespace zynlegacy
