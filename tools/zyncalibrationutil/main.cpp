#include "CalUtil.h"

int main(int argc, char** argv) { return zyncal::CalibrationUtilMain(argc, argv); }
