// zyncalibrationutil: converts raw EEPROM content into image files, lists
// and reports image blocks, patches calibration values and stamps dates
// into EEPROM image files offline.
#pragma once

namespace zyncal {

// The whole program; its exit status.
int CalibrationUtilMain(int argc, char** argv);

} // namespace zyncal
