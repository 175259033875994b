// A simulation twin's scenario folder, as a test or a person may leave it
// for ZYN_SIM_SCENARIO, loaded into a rig of simulated boards.
//
// Input: scenario.txt up to the first NUL; after it one byte choosing a
// board or system-manager file and that file's bytes. Scenarios of more
// than a few boards are skipped.
#include "SimScenario.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr long kMaxLines = 8;
const char* const kFiles[] = {"board1.conman", "sm1.metadata", "sm1.flash", "sm1.host", "sm1.firmware", "board1.eeprom"};

const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/sim_scenario_fuzz.XXXXXX";
    if (mkdtemp(name.data()) == nullptr)
      std::abort();
    return name;
  }();
  static const bool cleaned = std::atexit([] { std::filesystem::remove_all(Folder()); }) == 0;
  (void)cleaned;
  return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  for (const char* name : kFiles)
    std::remove((folder + "/" + name).c_str());
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t text = nul ? size_t(nul - data) : size;
  // Every board holds its whole flash (up to 32 MiB): a few lines reach
  // every path, many only the memory limit.
  if (std::count(data, data + text, uint8_t('\n')) > kMaxLines)
    return 0;
  Write(folder + "/scenario.txt", data, text);
  if (nul && text + 1 < size)
    Write(folder + "/" + kFiles[data[text + 1] % (sizeof kFiles / sizeof *kFiles)], data + text + 2, size - text - 2);
  zynupdater_test::SimRig rig;
  std::string error;
  // Either the boards load or the reason says why.
  if (!zynupdater_test::LoadScenario(folder, &rig, &error) && error.empty())
    std::abort();
  return 0;
}
