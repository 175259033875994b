/*
 * Passes the command line on and returns QlevCalMain's result as exit code.
 */
#include "QlevCal.h"

int main(int argc, char** argv) { return qlev::QlevCalMain(argc, argv); }
