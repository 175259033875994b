#include "Updater.h"

#include <unistd.h>

int main(int argc, char** argv) {
  zynupdater::UpdaterConsole console;
  console.in = stdin;
  console.is_terminal = isatty(STDIN_FILENO) != 0;
  return zynupdater::UpdaterMain(argc, argv, console);
}
