/*
 * Calls HoldStandardDescriptors before touching stdin, runs the updater, and lets SayIfOutputLost
 * decide the exit status.
 */
#include "StandardStreams.h"
#include "Updater.h"

#include <unistd.h>

int main(int argc, char** argv) {
  zynupdater::HoldStandardDescriptors();
  zynupdater::UpdaterConsole console;
  console.in = stdin;
  console.is_terminal = isatty(STDIN_FILENO) != 0;
  return zynupdater::SayIfOutputLost("zynupdater", zynupdater::UpdaterMain(argc, argv, console));
}
