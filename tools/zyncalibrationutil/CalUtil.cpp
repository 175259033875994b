#include "CalUtil.h"

#include "CalModes.h"
#include "UpdaterCommon.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <getopt.h>

namespace zyncal {

namespace {

constexpr const char* kVersionText = "2023.1";
constexpr size_t kMaxPath = 255, kMaxModLine = 511, kMaxBaseName = 210;

struct OptionRow {
  const char* name;
  char letter;                 // 0: a long form only
  bool Settings::*flag;        // a switch, or
  std::string Settings::*text; // the option's argument
  size_t max_length;           // of the argument; 0: checked by its own rule
};

constexpr OptionRow kOptions[] = {
    {"help", 'h', &Settings::help, nullptr, 0},
    {"version", 0, &Settings::version, nullptr, 0},
    {"force", 'f', &Settings::force, nullptr, 0},
    {"debugprint", 'd', &Settings::debug_print, nullptr, 0},
    {"verbose", 'V', &Settings::verbose, nullptr, 0},
    {"list", 'l', &Settings::list, nullptr, 0},
    {"patch", 'p', &Settings::patch, nullptr, 0},
    {"inservice", 's', &Settings::in_service, nullptr, 0},
    {"convert", 'c', &Settings::convert, nullptr, 0},
    {"report", 'r', &Settings::report, nullptr, 0},
    {"productvalidation", 'v', &Settings::product_validation, nullptr, 0},
    {"dateoverride", 'D', nullptr, &Settings::date, 0},
    {"modfile", 'C', nullptr, &Settings::mod_file, kMaxPath},
    {"modline", 0, nullptr, &Settings::mod_line, kMaxModLine},
    {"ineeprombasename", 0, nullptr, &Settings::base_name, kMaxBaseName},
    {"ineepromtarget", 0, nullptr, &Settings::target_text, 0},
    {"ineeprom", 0, nullptr, &Settings::in_main, kMaxPath},
    {"ineepromdb", 0, nullptr, &Settings::in_db, kMaxPath},
    {"ineepromfcal", 0, nullptr, &Settings::in_fcal, kMaxPath},
    {"ineepromdbfcal", 0, nullptr, &Settings::in_db_fcal, kMaxPath},
    {"outeeprom", 0, nullptr, &Settings::out, kMaxPath},
    {"outeepromdb", 0, nullptr, &Settings::out_db, kMaxPath},
    {"time", 0, &Settings::time, nullptr, 0},
};
// Recognised by the scanner, but without a function.
constexpr const char* kIdleShortOptions = "tIO:F:";

// What getopt_long returns for a row: its letter, or a number of its own.
int OptionCode(size_t row) { return kOptions[row].letter != 0 ? kOptions[row].letter : 256 + int(row); }

class Timing {
public:
  Timing() : m_start(Clock::now()), m_previous(m_start) {}
  void Mark(const char* name) {
    const Clock::time_point now = Clock::now();
    m_points.push_back({name, Seconds(m_previous, now)});
    m_previous = now;
  }
  void Print() const {
    std::printf("\n\n---- Timing statistics -------------------------------\n");
    for (const Point& p : m_points)
      std::printf("%-24s - Elapsed time: %02d:%02d [mm:ss].\n", p.name, p.seconds / 60, p.seconds % 60);
    const int total = Seconds(m_start, m_previous);
    std::printf("\nTotal elapsed time: %02d:%02d [mm:ss].\n", total / 60, total % 60);
    std::printf("------------------------------------------------------\n");
  }

private:
  using Clock = std::chrono::steady_clock;
  struct Point {
    const char* name;
    int seconds;
  };
  static int Seconds(Clock::time_point from, Clock::time_point to) {
    return int(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
  }
  Clock::time_point m_start, m_previous;
  std::vector<Point> m_points;
};

int Fail() {
  std::printf("\nAn error occured, exiting.\nUse --help to list available options.\n");
  return 1;
}

void Banner() {
  const std::string rule(68, '=');
  std::printf("%s\n", rule.c_str());
  std::printf("ZYNCalibrationUtil - ZYN Calibration Utility 1.0 (%s)\n", kVersionText);
  std::printf("%s\n", rule.c_str());
}

void Usage() {
  static const char* const kLines[] = {
      "\nUsage: zyncalibrationutil [OPTIONS]",
      "Mandatory arguments to long options are mandatory for short options too.",
      "\nGeneral commands:",
      "  -h, --help               \tdisplay this help text",
      "  -f, --force              \toverride all compatibility checks",
      "  -p, --patch              \tpatch eeprom with supplied modification instruction",
      "  -c, --convert            \tconvert raw eeprom file to dump type file",
      "  -r, --reportinfo         \treport current caldate block info",
      "  -s, --inservice          \tassign in-service date for device",
      "  -v, --productvalidation  \tassign new latest product validation date for device",
      "  -l, --list               \tlist the eeprom blocks (again after writing)",
      "  -V, --verbose            \tprint more information",
      "  -d, --debugprint         \tprint debug information, the blocks' bytes among them",
      "      --version            \tdisplay version number",
      "      --time               \treport execution time",
      "\nEEPROM modification",
      ("  -B, --ineeprombasename=n  \tpath to directory and base name (typically serial number in the form "
       "KRV-XXXXX)"),
      "  -C, --modfile=n           \tpath to modification command file to use",
      "  -D, --dateoverride=n      \tdate (YYYY-MM-DD) to stamp instead of today's",
      "  -L, --modline=n           \tline with modification commands to use (line separator = semi-colon)",
      "  --ineepromtarget=n        \tmask for which eeprom content to expect and modify (0x1 = mb and 0x2 = db)",
      "  --ineeprom=n              \tspecific path to selected encrypted EEPROM file",
      "  --ineepromfcal=n          \tspecific path to selected encrypted EEPROM file (factory cal)",
      "  --ineepromdb=n            \tspecific path to selected encrypted EEPROM file for DB",
      "  --ineepromdbfcal=n        \tspecific path to selected encrypted EEPROM file for DB (factory cal)",
      "  --outeeprom=n             \tspecific path to output encrypted EEPROM file",
      "  --outeepromdb=n           \tspecific path to output encrypted EEPROM file for DB",
      "Exit status:",
      "  0  if OK",
      "  1  if an error occured\n",
      "For further information, please refer to the supplied documentation.",
  };
  for (const char* line : kLines)
    std::printf("%s\n", line);
}

std::string Unquoted(const char* text) {
  std::string s = text;
  const size_t first = s.find_first_not_of('"');
  if (first == std::string::npos)
    return {};
  return s.substr(first, s.find_last_not_of('"') - first + 1);
}

// Decimal, or hexadecimal after "0x" as the usage text writes the bits.
bool ParseTarget(const std::string& text, unsigned* target) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > (hex ? 8 : 9) ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
    std::printf("ERROR: EEPROM target mask must be a decimal number or a hexadecimal one after 0x (not %s).\n",
                text.c_str());
    return false;
  }
  *target = unsigned(std::stoul(digits, nullptr, hex ? 16 : 10));
  return true;
}

// 0, or 1 for a command-line error.
int ScanOptions(int argc, char** argv, Settings* s) {
  std::vector<option> longs;
  std::string shorts;
  for (size_t i = 0; i < sizeof kOptions / sizeof kOptions[0]; ++i) {
    const OptionRow& row = kOptions[i];
    const int has_arg = row.text ? required_argument : no_argument;
    longs.push_back({row.name, has_arg, nullptr, OptionCode(i)});
    if (row.letter != 0)
      shorts += std::string(1, row.letter) + (row.text ? ":" : "");
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  shorts += kIdleShortOptions;
  optind = 1;
  for (int c; (c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1;) {
    size_t i = 0;
    while (i < sizeof kOptions / sizeof kOptions[0] && OptionCode(i) != c)
      ++i;
    if (i == sizeof kOptions / sizeof kOptions[0]) {
      if (c != '?' && c != ':')
        std::printf("ERROR: Option -%c has no function.\n", c);
      return 1;
    }
    const OptionRow& row = kOptions[i];
    if (row.flag) {
      s->*row.flag = true;
      continue;
    }
    std::string& text = s->*row.text;
    text = Unquoted(optarg);
    // A cut path or command names another file or another value.
    if (row.max_length != 0 && text.size() > row.max_length) {
      std::printf("ERROR: The argument of --%s is longer than %zu characters.\n", row.name, row.max_length);
      return 1;
    }
    if (row.text == &Settings::date)
      s->has_date = true;
    if (row.text == &Settings::target_text && !ParseTarget(text, &s->target))
      return 1;
  }
  if (optind < argc) {
    std::printf("\nERROR: Unrecognized arguments: ");
    for (int i = optind; i < argc; ++i)
      std::printf("%s ", argv[i]);
    std::printf("\n");
    return 1;
  }
  return 0;
}

int CheckArguments(const Settings& s) {
  const bool has_base = !s.base_name.empty();
  const bool io = !s.in_main.empty() && !s.out.empty();
  const char* kNoFiles = "Missing input arguments: no basename or input/output eprom files specified.";
  if (s.convert && !io) {
    std::printf("%s\n", kNoFiles);
    return 1;
  }
  if (s.report && !has_base && s.in_main.empty()) {
    std::printf("Missing input arguments: no basename or input eprom file(s) specified.\n");
    return 1;
  }
  if (s.patch) {
    if (s.mod_file.empty() && s.mod_line.empty()) {
      std::printf("Missing input arguments: no patch instruction (line or file) specified.\n");
      return 1;
    }
    if (!s.mod_file.empty() && !s.mod_line.empty()) {
      std::printf("Both a modification file and modification line specified, only one is allowed.\n");
      return 1;
    }
  }
  // Stamping needs an output as much as patching does.
  if ((s.patch || s.in_service || s.product_validation) && !has_base && !io) {
    std::printf("%s\n", kNoFiles);
    return 1;
  }
  return 0;
}

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The whole text must be YYYY-MM-DD: trailing text would be stamped.
int CheckDate(const std::string& d) {
  bool format = d.size() == 10 && d[4] == '-' && d[7] == '-';
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    format = format && i < d.size() && d[i] >= '0' && d[i] <= '9';
  const char* problem = nullptr;
  if (!format) {
    problem = "ERROR: Date must be specified on YYYY-MM-DD format.";
  } else {
    const unsigned y = unsigned(std::stoul(d.substr(0, 4))), m = unsigned(std::stoul(d.substr(5, 2))),
                   day = unsigned(std::stoul(d.substr(8, 2)));
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || y > 2200)
      problem = "Year is not valid.";
    else if (m < 1 || m > 12)
      problem = "Month is not valid.";
    else if (day < 1 || day > kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0))
      problem = "Day is invalid.";
  }
  if (problem) {
    std::printf("%s\n", problem);
    std::printf("ERROR: Specified date is invalid. Aborting.\n");
    return 1;
  }
  std::printf("Date is valid.\n");
  return 0;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

int Run(int argc, char** argv) {
  Timing timing;
  Banner();
  Settings s;
  if (ScanOptions(argc, argv, &s) != 0)
    return Fail();
  if (!s.help && CheckArguments(s) != 0)
    return Fail();
  if (s.has_date && CheckDate(s.date) != 0)
    return Fail();
  const auto finish = [&]() {
    timing.Mark("Finish");
    if (s.time)
      timing.Print();
    std::printf("\nINFO: Done\n");
    return 0;
  };
  if (s.help || argc <= 1) {
    Usage();
    return finish();
  }
  zynupdater::UserDataFolder(); // a failure is no reason to stop
  if (s.version) {
    std::printf("INFO: ZYNCalibrationUtil: %s\n", kVersionText);
    return finish();
  }
  timing.Mark("Startup");
  EditState state;
  state.verbosity = s.debug_print ? 10 : s.verbose ? 1 : 0;
  state.force = s.force;
  state.date_override = s.has_date;
  state.date = s.has_date ? s.date : Today();
  int r = 0;
  if (s.convert)
    r = Convert(s, state.verbosity);
  else if (s.report)
    r = Report(s, state.verbosity);
  else if (s.list || s.patch || s.in_service || s.product_validation)
    r = ListPatchStamp(s, &state);
  return r != 0 ? Fail() : finish();
}

} // namespace

int CalibrationUtilMain(int argc, char** argv) {
  int status = 1;
  try {
    status = Run(argc, argv);
  } catch (const std::exception& e) {
    std::printf("ERROR: %s\n", e.what());
    status = Fail();
  }
  // Nobody saw the run's lines when they could not be written: say so
  // where someone may.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    std::fprintf(stderr,
                 "zyncalibrationutil: the run's messages could not be written to standard output%s%s%s; it ended "
                 "with status %d.\n",
                 error ? " (" : "", error ? std::strerror(error) : "", error ? ")" : "", status);
  }
  return status;
}

} // namespace zyncal
