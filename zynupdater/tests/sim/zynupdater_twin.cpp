// zynupdater over the boards of a scenario (see SimScenario.h).
#include "SimScenario.h"
#include "StandardStreams.h"
#include "Updater.h"

#include <unistd.h>

int main(int argc, char** argv) {
  // Before the twin opens its boards' files, as the program before its own.
  zynupdater::HoldStandardDescriptors();
  return zynupdater_test::RunSimTwin(argc, argv, [](int n, char** args) {
    zynupdater::UpdaterConsole console;
    console.in = stdin;
    console.is_terminal = isatty(STDIN_FILENO) != 0;
    console.lock_folder = zynupdater_test::ProgramLockFolder();
    return zynupdater::SayIfOutputLost("zynupdater", zynupdater::UpdaterMain(n, args, console));
  });
}
