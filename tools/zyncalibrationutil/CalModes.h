// The three kinds of run of zyncalibrationutil once its command line is
// read: converting raw EEPROM content, reporting the CALDATE block, and
// listing, patching and stamping images.
#pragma once

#include "CalBlocks.h"

#include <string>

namespace zyncal {

// The six file names: images, FCAL copies and outputs.
struct FileNames {
  std::string main, fcal, db, db_fcal, out, out_db;
};

struct Settings {
  bool help = false, version = false, force = false, debug_print = false, verbose = false, list = false, patch = false,
       in_service = false, convert = false, report = false, product_validation = false, time = false;
  bool has_date = false;
  std::string date, mod_file, mod_line, base_name, target_text;
  unsigned target = 1;
  // The individual file options.
  std::string in_main, in_fcal, in_db, in_db_fcal, out, out_db;
  FileNames Files() const { return {in_main, in_fcal, in_db, in_db_fcal, out, out_db}; }
};

// Each 0, or 1 after its message.
int Convert(const Settings& s, int verbosity);
int Report(const Settings& s, int verbosity);
int ListPatchStamp(const Settings& s, EditState* state);

} // namespace zyncal
