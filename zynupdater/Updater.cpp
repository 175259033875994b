#include "Updater.h"

#include "FileParser.h"
#include "UpdaterCommon.h"
#include "UpdaterEeprom.h"
#include "WriteStop.h"
#include "ZYN.h"
#include "ZYNClock.h"
#include "ZYNConstants.h"
#include "ZYNConMan.h"
#include "ZYNSystemManagerGen4.h"
#include "ZYNWrapper.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zynupdater {

namespace {

constexpr const char* kRevision = "2023.1";
constexpr size_t kMaxPath = 255;
constexpr size_t kMaxSerial = 16;
constexpr size_t kMaxLegacyArgument = 511;
constexpr unsigned kMaxListed = 64;
constexpr size_t kMaxImageDescription = 16;

void Line(const char* text) { std::printf("%s\n", text); }

// ---------------------------------------------------------------- texts ---

struct HelpLine {
  const char* synopsis;
  const char* description;
};

void PrintHelpLines(const HelpLine* lines, size_t n, int width, bool last_without_newline = false) {
  for (size_t i = 0; i < n; ++i)
    std::printf("  %-*s\t%s%s", width, lines[i].synopsis, lines[i].description,
                last_without_newline && i + 1 == n ? "" : "\n");
}

void PrintExitStatus() {
  Line("\nExit status:");
  Line("  0  if OK");
  std::fputs("  1  if an error occured\n", stdout);
  Line("For further information, please refer to the supplied documentation.");
}

// From the option table below.
void PrintUsage();
void PrintEepromHelp();

void PrintBanner() {
  Line(std::string(71, '=').c_str());
  std::printf("ZYNUpdater - ZYN Firmware Configuration Utility 2.0 (%s)\n", kRevision);
  std::fputs("=======================================================================\n\n", stdout);
}

// -------------------------------------------------------------- hand-off ---

bool NeedsQuotes(const std::string& a) {
  if (a.empty() || a.find_first_of(" /\\") == std::string::npos)
    return false;
  return !(a.size() >= 2 && a.front() == '"' && a.back() == '"');
}

// tried: the legacy program's path, named when it is known.
int HandOffError(int error, const std::string& tried = {}) {
  std::printf("ERROR: Arguments indicated legacy invocation, but an error occurred when launching legacy ZYNUpdater "
              "(Error %i).\n",
              error);
  if (!tried.empty())
    std::printf("ERROR: Tried to start %s.\n", tried.c_str());
  std::fflush(stdout);
  return 255;
}

// Replaces the process by the legacy program beside this one; returns the
// exit status only when that fails.
int HandOff(int argc, char** argv) {
  std::vector<std::string> args;
  if (argv[1][0] != '?') {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (NeedsQuotes(a))
        a = "\"" + a + "\"";
      // A cut path would name another file.
      if (a.size() > kMaxLegacyArgument) {
        std::printf("ERROR: Argument %d is longer than %zu characters.\n", i, kMaxLegacyArgument);
        return HandOffError(E2BIG);
      }
      args.push_back(std::move(a));
    }
  }
  char self[PATH_MAX + 1];
  const std::string link = "/proc/" + std::to_string(getpid()) + "/exe";
  const ssize_t n = readlink(link.c_str(), self, PATH_MAX);
  if (n <= 0) {
    const int error = errno;
    std::perror("readlink");
    return HandOffError(error);
  }
  self[n] = '\0';
  std::string legacy(self);
  const size_t slash = legacy.rfind('/');
  legacy = (slash == std::string::npos ? std::string(".") : legacy.substr(0, slash)) + "/zynupdater_legacy";
  // Only the sibling: a search of the PATH could start another build with
  // other letters and exit statuses.
  struct stat st {};
  if (stat(legacy.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return HandOffError(errno ? errno : EISDIR, legacy);
  std::vector<char*> vector;
  vector.push_back(&legacy[0]);
  for (std::string& a : args)
    vector.push_back(&a[0]);
  vector.push_back(nullptr);
  std::fflush(stdout);
  execv(legacy.c_str(), vector.data());
  return HandOffError(errno, legacy);
}

// -------------------------------------------------------------- options ---

// How an option's argument is taken.
enum class Arg {
  kFlag,      // none: the value becomes 1
  kNumber,    // a whole decimal number
  kFpga,      // "comm", "alg" or a number
  kInterface, // "spi", "i2c", anything else is 2 (refused later)
  kDump,      // optional number, 1 when absent
  kText,      // kept up to max characters
  kPath,      // quotes stripped; longer than max is refused
  kSerial,    // longer than max is refused
};

// The sections of the help texts, in the order they are printed; the
// EEPROM options have a help text of their own (--eepromhelp).
enum class Section { kGeneral, kSelection, kProgramming, kAdvanced, kEeprom };

// An option's line in its section's help text.
struct HelpText {
  Section section;
  const char* synopsis;
  const char* description;
};

struct OptionRow {
  const char* name;
  char letter; // its short form, 0 for none
  Arg arg;
  int UpdaterOptions::*value;
  std::string UpdaterOptions::*text;
  bool UpdaterOptions::*given;
  size_t max;
  HelpText help;
};

using O = UpdaterOptions;
constexpr OptionRow Flag(const char* name, int O::*value, HelpText help, char letter = 0) {
  return {name, letter, Arg::kFlag, value, nullptr, nullptr, 0, help};
}
constexpr OptionRow Number(const char* name, int O::*value, HelpText help, char letter = 0, Arg arg = Arg::kNumber) {
  return {name, letter, arg, value, nullptr, nullptr, 0, help};
}
constexpr OptionRow Text(const char* name, Arg arg, std::string O::*text, bool O::*given, size_t max, HelpText help,
                         char letter = 0) {
  return {name, letter, arg, nullptr, text, given, max, help};
}
constexpr Section kGeneral = Section::kGeneral, kSelection = Section::kSelection,
                  kProgramming = Section::kProgramming, kAdvanced = Section::kAdvanced, kEeprom = Section::kEeprom;

// A cut path or serial would name another file or pass another board, so
// those are refused; the image texts are cut as the boards store them.
const OptionRow kOptions[] = {
    Flag("help", &O::help, {kGeneral, "-h, --help", "display this help text"}, 'h'),
    Flag("force", &O::force, {kGeneral, "-f, --force", "override all compatibility checks"}, 'f'),
    Flag("forceop", &O::forceop,
         {kGeneral, "    --forceop", "override the checks of an erase or a new default image (use with care)"}),
    Flag("version", &O::version, {kGeneral, "    --version", "display version number"}),
    Flag("time", &O::time, {kGeneral, "    --time", "report execution time"}),
    Flag("show-bundle", &O::show_bundle,
         {kGeneral, "    --show-bundle", "display the metadata of the target .mmcs bundle."}),
    Flag("list", &O::list, {kSelection, "-l, --list", "list available devices"}, 'l'),
    Flag("list-detailed", &O::list_detailed,
         {kSelection, "    --list-detailed", "start all devices and list detailed info"}),
    Number("device", &O::device,
           {kSelection, "-d, --device=n", "select a target device (number according to --list)"}, 'd'),
    Flag("identify", &O::identify,
         {kSelection, "    --identify", "show detailed info for target device, blink panel LED"}),
    Number("if", &O::interface,
           {kSelection, "    --if=spi|i2c", "interface to the configuration manager (default is spi)"}, 0,
           Arg::kInterface),
    Flag("pcie-only", &O::pcie_only, {kSelection, "    --pcie-only", "accepted for compatibility, no effect"}),
    Flag("usb-only", &O::usb_only, {kSelection, "    --usb-only", "accepted for compatibility, no effect"}),
    Flag("erase", &O::erase, {kProgramming, "-e, --erase", "erase target image"}, 'e'),
    Flag("update", &O::update, {kProgramming, "-u, --update", "update target image with selected file"}, 'u'),
    Flag("verify", &O::verify, {kProgramming, "-v, --verify", "verify target image against selected file"}, 'v'),
    Flag("boot", &O::boot, {kProgramming, "-b, --boot", "boot selected image"}, 'b'),
    Text("file", Arg::kPath, &O::file, &O::file_given, kMaxPath,
         {kProgramming, "-F, --file=n", "path to selected firmware file (or eeprom file)"}, 'F'),
    Flag("embeddedfile", &O::embeddedfile,
         {kProgramming, "    --embeddedfile", "accepted in place of --file, no other effect"}),
    Number("fpga", &O::fpga, {kProgramming, "    --fpga=n", "select target FPGA on device"}, 0, Arg::kFpga),
    Number("image", &O::image, {kProgramming, "-i, --image=n", "select target image on device"}, 'i'),
    Flag("list-images", &O::list_images, {kProgramming, "--list-images", "list the firmware images present in flash"}),
    Flag("verbose", &O::verbose,
         {kProgramming, "--verbose", "show the warning codes in the boot status of --list-images"}),
    Flag("list-sensors", &O::list_sensors,
         {kProgramming, "--list-sensors", "list the device sensors and their values"}),
    Flag("list-boot-status", &O::list_boot_status, {kProgramming, "--list-boot-status", "list the device boot status"}),
    Flag("list-status", &O::list_status, {kProgramming, "--list-status", "list the device status table"}),
    Flag("list-calibration-blocks", &O::list_calibration_blocks,
         {kProgramming, "--list-calibration-blocks", "list the device calibration blocks"}),
    Flag("list-faults", &O::list_faults, {kProgramming, "--list-faults", "list any device faults"}),
    Flag("clear-faults", &O::clear_faults, {kProgramming, "--clear-faults", "clear any device faults"}),
    Number("set-default-image", &O::set_default_image,
           {kProgramming, "--set-default-image=n", "set default startup image for device"}),
    Number("set-candidate-image", &O::set_candidate_image,
           {kProgramming, "--set-candidate-image=n", "set candidate startup image for device"}),
    Flag("confirm-candidate-image", &O::confirm_candidate_image,
         {kProgramming, "--confirm-candidate-image", "confirm the current candidate image"}),
    Text("imagedescr", Arg::kText, &O::imagedescr, &O::imagedescr_given, 32,
         {kProgramming, "--imagedescr=DESCRIPTION", "specify an image description (max 16 characters)"}),
    Text("imagerev", Arg::kText, &O::imagerev, &O::imagerev_given, 32,
         {kProgramming, "--imagerev=REVISION", "specify an image revision (max 16 characters)"}),
    Text("set-uuid", Arg::kText, &O::device_type, &O::device_type_given, 47,
         {kProgramming, "--set-uuid=TEXT", "with --update: set the device type text (uuid) of the target image"}),
    Text("pcbrev", Arg::kText, &O::device_type, &O::device_type_given, 47,
         {kProgramming, "--pcbrev=TEXT", "the same as --set-uuid"}),
    Text("pcb-part-number", Arg::kText, &O::device_type, &O::device_type_given, 47,
         {kProgramming, "--pcb-part-number=TEXT", "the same as --set-uuid"}),
    Number("size", &O::size, {kProgramming, "--size=n", "erase a flash region of this size (see --region)"}),
    Number("region", &O::region, {kProgramming, "--region=n", "select the flash region for --size"}),
    Flag("has-spi", &O::has_spi,
         {kProgramming, "--has-spi", "report SPI flash access by the exit status (10 present, 246 absent)"}),
    Flag("show-memory-layout", &O::show_memory_layout,
         {kProgramming, "--show-memory-layout", "display the layout of the programmed images in memory"}),
    Flag("sysman", &O::sysman,
         {kProgramming, "--sysman", "erase, update, verify and switch to a new system manager firmware"}),
    Flag("reset", &O::reset, {kProgramming, "--reset", "reset the target device"}),
    Flag("hard-reset", &O::hard_reset, {kProgramming, "--hard-reset", "with --sysman: hard reset of the target device"}),
    Flag("compute-hash", &O::compute_hash,
         {kProgramming, "--compute-hash", "compute and update the hash of target image"}),
    Number("set-reboot-method", &O::set_reboot_method,
           {kAdvanced, "--set-reboot-method=n", "change reboot method for target device (V6 only)"}),
    Number("log-level", &O::log_level, {kAdvanced, "--log-level=n", "Generate log file at log level n"}),
    Number("dbgcmd", &O::dbgcmd, {kAdvanced, "--dbgcmd=n", "accepted for compatibility, no effect"}),
    Flag("eepromhelp", &O::eepromhelp,
         {kAdvanced, "--eepromhelp", "Display commands for advanced device EEPROM handling"}),
    Number("eepromdump", &O::eepromdump, {kEeprom, "--eepromdump", "dump eeprom to file"}, 0, Arg::kDump),
    Flag("eepromlist", &O::eepromlist, {kEeprom, "--eepromlist", "list eeprom blocks (with versions)"}),
    Flag("eepromwrite", &O::eepromwrite, {kEeprom, "--eepromwrite", "write to eeprom from file"}),
    Flag("eeprompatch", &O::eeprompatch, {kEeprom, "--eeprompatch", "patch eeprom from file"}),
    Flag("eepromcheck", &O::eepromcheck, {kEeprom, "--eepromcheck", "check if the eeprom content is valid."}),
    Flag("eepromresetfcal", &O::eepromresetfcal,
         {kEeprom, "--eepromresetfcal", "reset eeprom to original factory content"}),
    Flag("eepromcheckfcal", &O::eepromcheckfcal,
         {kEeprom, "--eepromcheckfcal", "check eeprom original factory content"}),
    Flag("eepromsetfcal", &O::eepromsetfcal,
         {kEeprom, "--eepromsetfcal", "store eeprom as original factory content (needs --force and --forceop)"}),
    Text("eepromcheckserial", Arg::kSerial, &O::eepromcheckserial, &O::serial_given, kMaxSerial,
         {kEeprom, "--eepromcheckserial", "check eeprom for correct serial number"}),
    Number("eepromtarget", &O::eepromtarget,
           {kEeprom, "--eepromtarget", "mask to select which EEPROM(s) to address(default is 0x01)"}),
    Text("dbfile", Arg::kPath, &O::dbfile, &O::dbfile_given, kMaxPath,
         {kEeprom, "--dbfile=n", "eeprom file for additional board EEPROM (--file argument is used for main board)"}),
};
constexpr int kFirstLongCode = 256;

// Every option of a section in table order; the last line of the usage
// text ends without a newline, which the exit status lines supply.
void PrintSection(Section section, int width, bool last_without_newline = false) {
  std::vector<HelpLine> lines;
  for (const OptionRow& row : kOptions)
    if (row.help.section == section)
      lines.push_back({row.help.synopsis, row.help.description});
  PrintHelpLines(lines.data(), lines.size(), width, last_without_newline);
}

void PrintUsage() {
  Line("\n\nUsage: zynupdater [OPTIONS]");
  Line("Give argument ? to see legacy options.");
  Line("Mandatory arguments to long options are mandatory for short options too.");
  Line("\nGeneral commands:");
  PrintSection(Section::kGeneral, 23);
  Line("\nDevice identification and selection:");
  PrintSection(Section::kSelection, 23);
  Line("\nDevice programming:");
  PrintSection(Section::kProgramming, 28);
  Line("\nAdvanced/debug:");
  PrintSection(Section::kAdvanced, 23, true);
  PrintExitStatus();
}

void PrintEepromHelp() {
  Line("\nEEPROM handling:");
  PrintSection(Section::kEeprom, 23);
  PrintExitStatus();
}

// A whole decimal number in int range; text that is none would otherwise
// read as 0 and name image or FPGA 0.
bool ParseNumber(const char* text, const char* name, int* value) {
  errno = 0;
  char* end = nullptr;
  const long v = text ? std::strtol(text, &end, 10) : 0;
  if (!text || !*text || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    std::printf("ERROR: Invalid number '%s' for option --%s.\n", text ? text : "", name);
    return false;
  }
  *value = int(v);
  return true;
}

bool Is(const char* text, const char* lower, const char* upper) {
  return !std::strcmp(text, lower) || !std::strcmp(text, upper);
}

std::string StripQuotes(std::string text) {
  while (!text.empty() && text.back() == '"')
    text.pop_back();
  size_t first = 0;
  while (first < text.size() && text[first] == '"')
    ++first;
  return text.substr(first);
}

bool TakeText(const OptionRow& row, const char* text, UpdaterOptions* o) {
  std::string value = row.arg == Arg::kPath ? StripQuotes(text) : std::string(text);
  if (row.arg == Arg::kText) {
    value.resize(std::min(value.size(), row.max));
  } else if (value.size() > row.max) {
    std::printf("ERROR: The argument of --%s is longer than %zu characters.\n", row.name, row.max);
    return false;
  }
  o->*row.text = std::move(value);
  o->*row.given = true;
  return true;
}

bool TakeOption(const OptionRow& row, const char* argument, UpdaterOptions* o) {
  switch (row.arg) {
  case Arg::kFlag:
    o->*row.value = 1;
    return true;
  case Arg::kNumber:
    if (!ParseNumber(argument, row.name, &(o->*row.value)))
      return false;
    // -1 stands for "not given" and would be refused as a missing number.
    if (row.value == &O::device && o->device < 0) {
      std::printf("ERROR: Device number %d is out of range: devices are numbered from 1 (see --list).\n", o->device);
      return false;
    }
    return true;
  case Arg::kFpga:
    if (Is(argument, "comm", "COMM"))
      o->*row.value = 2;
    else if (Is(argument, "alg", "ALG"))
      o->*row.value = 1;
    else
      return ParseNumber(argument, row.name, &(o->*row.value));
    return true;
  case Arg::kInterface:
    o->*row.value = Is(argument, "spi", "SPI") ? 0 : Is(argument, "i2c", "I2C") ? 1 : 2;
    return true;
  case Arg::kDump:
    o->*row.value = 1;
    return !argument || ParseNumber(argument, row.name, &(o->*row.value));
  case Arg::kText:
  case Arg::kPath:
  case Arg::kSerial:
    return TakeText(row, argument, o);
  }
  return false;
}

const OptionRow& FileRow() {
  for (const OptionRow& row : kOptions)
    if (row.letter == 'F')
      return row;
  return kOptions[0];
}

bool LegacyArguments(int argc, char** argv, int first, UpdaterOptions* o) {
  if (argc - 1 > 7) {
    std::fputs("\nERROR: Unrecognized arguments: ", stdout);
    for (int i = first; i < argc; ++i)
      std::printf("%s ", argv[i]);
    std::fputs("\n", stdout);
    return false;
  }
  Line("\nINFO: Unrecognized arguments, trying legacy mode parser...");
  const int left = argc - first;
  if (argv[first][0] != '\0') {
    std::printf("ERROR: Unknown argument: %s\n", argv[first]);
    return false;
  }
  if (left >= 3) {
    const char* second = argv[first + 1];
    const char* name = second;
    int device = 0, fpga = 0;
    char tail = 0;
    if (std::sscanf(second, "%d:%d%c", &device, &fpga, &tail) == 2) {
      o->device = device;
      o->fpga = fpga;
      std::printf("INFO: %s -> --device %d --fpga %d\n", second, device, fpga);
      name = argv[first + 2];
    }
    if (name && *name) {
      if (!TakeText(FileRow(), name, o))
        return false;
      std::printf("INFO: %s -> --file %s\n", name, o->file.c_str());
    }
  }
  Line("INFO: Finished converting legacy input arguments.");
  std::printf("%s\n\n", std::string(66, '-').c_str());
  return true;
}

// ----------------------------------------------------------- validation ---

bool Fail(const char* message) {
  Line(message);
  return false;
}

constexpr const char* kNeedsDevice = "ERROR: Selected operations require a device number (use -d/--device).";
constexpr const char* kNeedsUpdate = "ERROR: Selected operations require the update command (use -u/--update).";

// Any option that makes the device-level dispatch do something.
bool NamesDeviceOperation(const UpdaterOptions& o) {
  return o.has_spi || o.identify || o.reset || (o.hard_reset && o.sysman) || o.eepromlist ||
         (o.eeprompatch && o.file_given) || o.eepromdump || o.eepromsetfcal || o.eepromwrite || o.eepromcheckfcal ||
         o.eepromresetfcal || o.set_reboot_method >= 0 || o.set_default_image >= 0 || o.set_candidate_image >= 0 ||
         o.confirm_candidate_image || o.device_type_given || o.show_memory_layout || o.list_sensors ||
         o.list_boot_status || o.list_status || o.list_calibration_blocks || o.list_faults || o.clear_faults ||
         o.list_images || o.sysman || o.imagedescr_given || o.imagerev_given || o.size >= 1 || o.compute_hash ||
         o.erase || o.update || o.verify || o.boot;
}

} // namespace

std::vector<std::string> OptionNames() {
  std::vector<std::string> names;
  for (const OptionRow& row : kOptions)
    names.push_back(row.name);
  return names;
}

bool ScanOptions(int argc, char** argv, UpdaterOptions* options) {
  std::vector<option> long_options;
  std::string letters;
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionRow& row = kOptions[i];
    const int has_arg = row.arg == Arg::kFlag   ? no_argument
                        : row.arg == Arg::kDump ? optional_argument
                                                : required_argument;
    // Names of one buffer share their code, so a prefix of both is no ambiguity.
    size_t first = 0;
    while (first < i && !(row.text && kOptions[first].text == row.text))
      ++first;
    long_options.push_back({row.name, has_arg, nullptr, row.letter ? row.letter : kFirstLongCode + int(first)});
    if (row.letter) {
      letters += row.letter;
      if (has_arg == required_argument)
        letters += ':';
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});
  optind = 0; // full re-initialisation, so a process may scan more than once
  opterr = 1;
  int c;
  while ((c = getopt_long(argc, argv, letters.c_str(), long_options.data(), nullptr)) != -1) {
    const OptionRow* row = nullptr;
    if (c >= kFirstLongCode && size_t(c - kFirstLongCode) < std::size(kOptions))
      row = &kOptions[c - kFirstLongCode];
    for (const OptionRow& r : kOptions)
      if (!row && r.letter && r.letter == c)
        row = &r;
    // Unknown or missing argument: the scanner has said why on standard error.
    if (!row || !TakeOption(*row, optarg, options))
      return false;
  }
  if (optind < argc)
    return LegacyArguments(argc, argv, optind, options);
  return true;
}

bool ValidateOptions(const UpdaterOptions& o) {
  const bool device = o.device != -1;
  const bool metadata = o.imagerev_given || o.imagedescr_given || o.device_type_given;
  bool mark = false;
  enum { kRule3, kRule4 } next = kRule3;
  if (!o.identify && !o.eepromdump && !o.eepromwrite && !o.eeprompatch && !o.erase && !o.update &&
      o.set_reboot_method < 0) {
    if (o.verify) {
      if (!device)
        return Fail(kNeedsDevice);
      mark = true;
      next = kRule4;
    } else {
      const bool needs = o.image >= 1 || metadata || o.size >= 1 || o.set_default_image >= 0 ||
                         o.set_candidate_image >= 0 || o.region >= 0 || o.list_images || o.list_sensors ||
                         o.list_boot_status || o.list_calibration_blocks || o.list_faults || o.clear_faults ||
                         o.list_status || o.has_spi || o.boot || o.confirm_candidate_image || o.show_memory_layout ||
                         o.eepromresetfcal || o.eepromsetfcal || o.eepromcheckfcal || o.eepromcheck || o.eepromlist;
      if (needs && !device)
        return Fail(kNeedsDevice);
    }
  } else {
    if (!device)
      return Fail(kNeedsDevice);
    if (o.eepromwrite) {
      if ((o.eepromtarget & 1) && !o.file_given)
        return Fail("ERROR: eewrite requires a file for eeprom contents specified in file argument.");
      if ((o.eepromtarget & 2) && !o.dbfile_given)
        return Fail("ERROR: eewrite targeting daughter-board requires a file for eeprom contents specified in dbfile "
                    "argument.");
      mark = o.verify;
      next = kRule4;
    } else if (o.verify || o.eeprompatch) {
      mark = o.verify;
      next = kRule4;
    }
  }
  if (next == kRule3 && o.show_bundle) {
    mark = false;
    next = kRule4;
  }
  if (next == kRule4 && !o.embeddedfile && !o.file_given)
    return Fail("ERROR: Selected operations require a filename (use -F/--file).");

  bool rule7 = false, rule6 = true;
  if (o.image < 0 || o.erase || o.update || mark) {
    if (metadata) {
      if (!o.update)
        return Fail(kNeedsUpdate);
      rule6 = false;
      rule7 = !o.file_given;
    }
  } else {
    if (o.imagerev_given)
      return Fail(kNeedsUpdate);
    if (!o.imagedescr_given && !o.file_given && o.size < 0 && !o.boot && !o.compute_hash)
      return Fail("ERROR: Image option specified without either \n         * update (use -u/--update),\n         * "
                  "verify (use -v/--verify),\n         * erase (use -e/--erase),\n         * boot (use -b/--boot),\n   "
                  "      * compute hash (use --compute-hash),\n         * an image description (use --imagedescr),\n "
                  "        * an image revision (use --imagerev)\n         * or a filename (use -F/--file)");
    if (o.device_type_given || o.imagedescr_given)
      return Fail(kNeedsUpdate);
  }
  if (rule6) {
    if (o.file_given) {
      if (!mark && !o.update && !o.eepromdump && !o.eepromwrite && !o.eeprompatch && !o.show_bundle && !o.sysman &&
          !o.compute_hash)
        return Fail("ERROR: Selected operations require one or a combination of\n         * show (use --show),\n      "
                    "   * update (use -u/--update),\n         * verify (use -v/--verify)\n         * compute hash (use "
                    "--compute-hash)\n         * EEPROM dump (use --eepromdump)\n         * EEPROM patch (use "
                    "--eeprompatch)\n         * EEPROM write (use --eepromwrite)");
    } else {
      rule7 = o.update;
    }
  }
  if (rule7 && !metadata)
    return Fail("ERROR: Update option specified without either\n         * a filename (use -F/--file),\n         * an "
                "image description (use --imagedescr)\n         * or an image revision (use --imagerev).");
  if (o.eepromsetfcal && !(o.forceop && o.force))
    return Fail("ERROR: Factory calibration overwrite requires specific access.");
  if (o.eepromdump && o.eepromwrite)
    return Fail("ERROR: Cannot both dump and write eeprom at same time.");
  // The image metadata keeps 16 characters: a longer text would be cut.
  if (o.imagedescr_given && o.imagedescr.size() > kMaxImageDescription) {
    std::printf("ERROR: The image description '%s' is longer than %zu characters.\n", o.imagedescr.c_str(),
                kMaxImageDescription);
    return false;
  }
  // Neither may reach the flash road: its BeginFlashAccess reboots some
  // boards into their bootloader and the run would end as done.
  if (o.hard_reset && !o.sysman)
    return Fail("ERROR: --hard-reset requires --sysman.");
  const bool device_run =
      !o.version && !o.list && !o.list_detailed && !o.show_bundle && !(o.compute_hash && o.file_given);
  if (device && device_run && !NamesDeviceOperation(o))
    return Fail("ERROR: No device operation selected.");
  return true;
}

// -------------------------------------------------------------- session ---

UpdaterSession::UpdaterSession() : cu(CreateZYNControlUnit()) {}

UpdaterSession::~UpdaterSession() {
  wrapper.reset();
  reader.reset();
  DeleteZYNControlUnit(cu);
}

bool GetUserDataFolder(UpdaterSession* session) {
  session->folder = UserDataFolder();
  return !session->folder.empty();
}

namespace {

ListedInterface InterfaceOf(ZYN* device) {
  return ListedInterfaceOf(device->IsUSBDevice(), device->IsUSB3Device(), device->IsPCIeLiteDevice());
}

ListedInterface InterfaceOf(void* cu, int n) {
  return ListedInterfaceOf(ZYN_IsUSBDevice(cu, n), ZYN_IsUSB3Device(cu, n), ZYN_IsPCIeLiteDevice(cu, n));
}

const char* FamilyText(ZYN* device) {
  if (device->IsPCIeLiteDevice())
    return "Ext";
  unsigned int family = 0;
  device->GetProductFamily(&family);
  return family == 5 ? "V5" : family == 6 ? "V6" : family == 7 ? "K7" : "";
}

void BusyLine(int number) { std::printf(" %d\tDevice is busy.\n\n", number); }

} // namespace

int ListDevices(UpdaterSession* session) {
  DeviceListFile file;
  file.Open(session->folder);
  Line("INFO: This list mode only shows the information that is available without");
  Line("      accessing the product firmware. Use --list-detailed for more details.");
  std::printf(" \nDev\tVID \tPID \tHWIF%-12s Name%-12s Family   FPGAs   S/N\n", "", "");
  const std::string separator(72, '-');
  Line(separator.c_str());
  session->list = nullptr;
  session->count = 0;
  ZYNControlUnit_ListDevices(session->cu, &session->list, &session->count);
  const unsigned n = session->count < kMaxListed ? session->count : kMaxListed;
  std::vector<bool> opened(n);
  for (unsigned i = 0; i < n; ++i)
    opened[i] = ZYNControlUnit_OpenDeviceInterface(session->cu, int(i)) != 0;
  int k = 0;
  for (unsigned i = 0; i < n; ++i) {
    const int number = int(i) + 1;
    if (!opened[i]) {
      BusyLine(number);
      continue;
    }
    ZYN* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(session->cu, ++k));
    if (!device) {
      BusyLine(number);
      continue;
    }
    const ListedInterface kind = InterfaceOf(device);
    const bool usb = kind == ListedInterface::kUsb || kind == ListedInterface::kUsb3;
    const std::string name = ProductName(device->GetProductID());
    const std::string serial = SerialText(device->GetBoardSerialNumber());
    std::printf(" %d\t%04X\t%04X\t%-16s %-16s %-6s   %-5d   %s\n\n", number, usb ? zyn::kUsbVendorId : kPciVendorId,
                unsigned(device->GetProductID()), ListedInterfaceText(kind), name.c_str(), FamilyText(device),
                device->GetNofFPGAs(), serial.c_str());
    file.Add(number, name, kind, serial);
  }
  Line(separator.c_str());
  // The front end reads the file after a listing that ends well.
  return file.Close() ? 0 : 1;
}

int ListDevicesDetailed(UpdaterSession* session) {
  DeviceListFile file;
  file.Open(session->folder);
  session->list = nullptr;
  session->count = 0;
  ZYNControlUnit_ListDevices(session->cu, &session->list, &session->count);
  const unsigned count = session->count;
  if (count == 0)
    Line("INFO: No devices found.");
  for (unsigned d = 1; d <= count; ++d) {
    // A device that cannot be opened must not be described through the
    // number of another.
    if (OpenTargetDevice(session, int(d)) != 0) {
      BusyLine(int(d));
      continue;
    }
    const int n = session->device_number;
    ZYN* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(session->cu, n));
    if (!device) {
      BusyLine(int(d));
      continue;
    }
    const int fpgas = device->GetNofFPGAs();
    unsigned int family = 0;
    device->GetProductFamily(&family);
    const std::string serial = SerialText(device->GetBoardSerialNumber());
    file.Add(int(d), ProductName(ZYN_GetProductID(session->cu, n)), InterfaceOf(session->cu, n), serial);
    for (int f = 1; f <= fpgas; ++f) {
      std::printf("--- Device %2d, FPGA %d --------------------------------------------\n", int(d), f);
      if (f == 2 && family == 7 && ZYN_IsPCIeDevice(session->cu, n)) {
        Line("Info: The configuration manager can not be accessed over PCIe");
        continue;
      }
      session->fpga = f;
      if (CreateWrapper(session, -1) == 0 && SetupTargetDevice(session) == 0)
        session->wrapper->PrintInfo();
      else // the board is still told apart from another of its model
        std::printf("Serial no:            %s\n", serial.c_str());
      session->wrapper.reset();
    }
  }
  if (count != 0)
    Line(std::string(66, '-').c_str());
  return file.Close() ? 0 : 1;
}

int OpenTargetDevice(UpdaterSession* session, int n) {
  session->list = nullptr;
  session->count = 0;
  if (!ZYNControlUnit_ListDevices(session->cu, &session->list, &session->count)) {
    Line("ERROR: Failed to list devices.");
    return 1;
  }
  if (session->count == 0) {
    Line("ERROR: No device available.");
    return 1;
  }
  if (n <= 0 || unsigned(n) > session->count) {
    std::printf("ERROR: Device number %u is outside listed device range [1, %u].\n", unsigned(n), session->count);
    return 1;
  }
  const ZYNInfoListEntry& entry = session->list[n - 1];
  const std::string node(entry.device_node, strnlen(entry.device_node, sizeof entry.device_node));
  if (!ZYNControlUnit_OpenDeviceInterface(session->cu, n - 1)) {
    std::printf("ERROR: Failed to open device interface for target device %u. Resource is busy.\n", unsigned(n));
    std::string serial;
    int holder = 0;
    if (!session->lock_folder.empty() && BoardLock::HolderOfNode(session->lock_folder, node, &serial, &holder))
      SayHeldBy(serial, holder);
    return 1;
  }
  const int opened = ZYNControlUnit_NofZYN(session->cu);
  if (opened == 0) {
    Line("ERROR: At least one device interface should be open at this point.");
    return 1;
  }
  if (opened < 0) {
    std::printf("ERROR: Invalid number of opened devices '%d'.\n", opened);
    return 1;
  }
  session->device_number = opened;
  session->list_index = n - 1;
  if (session->lock_folder.empty())
    return 0;
  // Before the board's open sequence and anything written: a second
  // updater on the board meets it as a busy device.
  ZYN* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(session->cu, opened));
  const std::string serial = SerialText(device ? device->GetBoardSerialNumber() : nullptr);
  if (session->lock.Held() && session->lock.Serial() == serial)
    return 0;
  BoardLock lock;
  switch (lock.Take(session->lock_folder, serial, node)) {
  case BoardLock::Result::kTaken:
    session->lock = std::move(lock);
    return 0;
  case BoardLock::Result::kHeld:
    std::printf("ERROR: Failed to open device interface for target device %u. Resource is busy.\n", unsigned(n));
    SayHeldBy(serial, lock.Holder());
    return 1;
  case BoardLock::Result::kNoLock:
    std::printf("WARN: Board S/N %s could not be locked (%s: %s); another updater is not kept from it.\n",
                serial.c_str(), lock.Path().c_str(), lock.Error().c_str());
    return 0;
  }
  return 0;
}

int CreateWrapper(UpdaterSession* session, int image) {
  ZYN* device = static_cast<ZYN*>(ZYNControlUnit_GetZYN(session->cu, session->device_number));
  session->wrapper.reset();
  if (!device) {
    Line("ERROR: Failed to open target device number.");
    return 1;
  }
  const int type = device->GetSystemManagerType();
  if (type == 1 || type == 2) {
    const int interface = session->interface;
    try {
      if (session->fpga == 2)
        session->wrapper.reset(new ZYNConManProgWrapper(device));
      else if (interface == 0 && type == 2)
        session->wrapper.reset(new ZYNConManWrapperSPI(device));
      else if (interface == 1)
        session->wrapper.reset(new ZYNConManWrapperI2C(device));
    } catch (const ConManException& e) {
      std::printf("%s", e.what());
      return 1;
    }
    if (session->wrapper)
      return 0;
    if (interface == 0)
      Line("ERROR: SPI requested but the current image only supports I2C, please confirm I2C communication with "
           "'--if=i2c'.");
    else
      Line("ERROR: Invalid interface");
    return 1;
  }
  if (type == 3) {
    try {
      session->wrapper.reset(new ZYNSystemManagerGen4(device));
    } catch (const SystemManagerException& e) {
      std::printf("%s", e.what());
      return 1;
    }
    return 0;
  }
  // The wrapper's own SetFpga check ends the run: a V5 board given no FPGA
  // would otherwise be erased as FPGA 0.
  ZYNWrapper* wrapper = CreateFlashWrapper(device, session->fpga, image != -1);
  if (!wrapper)
    return 1;
  session->wrapper.reset(wrapper);
  return 0;
}

int SetupTargetDevice(UpdaterSession* session) {
  if (session->wrapper && session->wrapper->IsStartedOK())
    return 0;
  std::printf("INFO: Setting up device %d ...", session->list_index + 1);
  std::fflush(stdout);
  if (ZYNControlUnit_SetupDevice(session->cu, session->list_index)) {
    Line("success.");
    return 0;
  }
  Line("failed.");
  Line("ERROR: Failed to set up device.");
  return 1;
}

// ------------------------------------------------------------- metadata ---

bool DescriptionFromPath(const std::string& path, std::string* description) {
  const auto has = [&](const char* word) { return path.find(word) != std::string::npos; };
  const bool zyn5 = has("ZYN5");
  if (!zyn5 && !has("ZYN6"))
    return false;
  const char* mode = has("10GS") ? "1CH" : has("5GS") ? "2CH" : has("1CH") ? "1CH" : has("2CH") ? "2CH" : nullptr;
  static const char* const kFirmware[] = {"FWMVR", "FWTXB", "FW2HLX", "FW4HLX", "FWKLA", "FLASHER", "GRELK", "FWQN"};
  const char* firmware = nullptr;
  for (const char* f : kFirmware)
    if (has(f)) {
      firmware = f;
      break;
    }
  const std::string with_mode = mode ? std::string("-") + mode : std::string();
  if (zyn5) {
    if (!firmware)
      *description = "ZYN5-UNKNOWN";
    else if (!std::strcmp(firmware, "FLASHER"))
      *description = "ZYN5-FLASHER";
    else if (!std::strcmp(firmware, "GRELK"))
      *description = "GRELK" + with_mode;
    else
      *description = "ZYN5" + with_mode + "-" + firmware;
  } else if (has("8A")) {
    *description = "ZYN6-8A";
  } else if (has("8C")) {
    *description = firmware && !std::strcmp(firmware, "FWKLA") ? "ZYN6-8C-FWKLA" : "ZYN6-8C-UNKNOWN";
  } else {
    *description = "ZYN6-UNKNOWN";
  }
  return true;
}

bool RevisionFromPath(const std::string& path, std::string* revision) {
  const size_t slash = path.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t at = base.find("_r");
  if (at == std::string::npos)
    return false;
  size_t end = at + 2;
  while (end < base.size() && base[end] >= '0' && base[end] <= '9')
    ++end;
  if (end == base.size() || end - (at + 2) > 9)
    return false;
  *revision = base.substr(at + 2, end - (at + 2));
  return true;
}

namespace {

// ------------------------------------------------------------------ run ---

struct StepTimes {
  struct Step {
    std::string name;
    double seconds;
  };
  std::vector<Step> steps;
  double mark = 0;

  static double Now() { return double(zyn::clock().NowNs()) / 1e9; }
  void Start() { mark = double(uint64_t(Now())); }
  void Record(const char* name) {
    const double now = Now();
    if (steps.size() < 32)
      steps.push_back({std::string(name).substr(0, 63), now - mark});
    mark = now;
  }
  static void PrintTime(const char* format, const char* name, double seconds) {
    const int whole = int(seconds);
    if (name)
      std::printf(format, name, whole / 60, whole % 60);
    else
      std::printf(format, whole / 60, whole % 60);
  }
  void Print() const {
    Line("\n\n---- Timing statistics -------------------------------");
    double total = 0;
    for (const Step& s : steps) {
      PrintTime("%-24s - Elapsed time: %02d:%02d [mm:ss].\n", s.name.c_str(), s.seconds);
      total += s.seconds;
    }
    PrintTime("\nTotal elapsed time: %02d:%02d [mm:ss].\n", nullptr, total);
    std::fputs("------------------------------------------------------\n", stdout);
  }
};

constexpr int kErrorExit = -1000; // not an exit status: take the error exit

// What a failed erase or write left on the board, and what brings it back.
// A write that a signal stopped says so before what it left.
void SayStopped() {
  if (!StopRequested())
    return;
  MoveOutputToStderrIfGone();
  std::printf("\nERROR: Stopped by %s.\n", StopSignalName());
}

void LeftBehind(const ZYNWrapper& w, const char* state) {
  std::printf("\nERROR: Flash image %d %s: the board will not boot it until a write\n"
              "       to it succeeds. Erase and update the image again (%s) to restore it.\n",
              int(w.Image()), state, w.WayBack().c_str());
}

// The options of a run that chose its board's image and FPGA: a way back
// names them, so it reaches the same image through the same wrapper.
// image: the number to name, -1 for none.
std::string TargetOptions(const UpdaterOptions& o, bool own_design, int32_t image) {
  std::string text;
  const auto add = [&text](const std::string& option) { text += (text.empty() ? "" : " ") + option; };
  if (own_design)
    add("--fpga=comm");
  else if (o.fpga >= 0)
    add("--fpga=" + std::to_string(o.fpga));
  if (o.interface == 1) // SPI is the default
    add("--if=i2c");
  if (image >= 0)
    add("-i " + std::to_string(image));
  return text;
}

class Run {
public:
  Run(const UpdaterOptions& options, const UpdaterConsole& console) : o(options), m_console(console) {}

  int Main();
  // After a question the answer no ended: what the run did and did not do,
  // in place of the error exit's lines; false when no question did.
  bool TellDeclined() const;
  std::unique_ptr<UpdaterSession> session;
  StepTimes times;

private:
  int DeviceDispatch();
  int EepromDispatch();
  int ImageListing();
  int FlashRoad();
  bool Confirm() {
    m_declined = !ConfirmPrompt(m_console.in, stdout, m_console.is_terminal);
    m_asked = m_console.is_terminal && m_console.in;
    return !m_declined;
  }
  int MakeReader() {
    int result = CreateFileParser(o.file, &session->reader);
    if (result == 0 && session->reader)
      session->reader->SetConfirm([this] { return Confirm(); });
    return result == 0 && session->reader ? 0 : kErrorExit;
  }
  ZYN* Device() { return static_cast<ZYN*>(ZYNControlUnit_GetZYN(session->cu, session->device_number)); }

  const UpdaterOptions& o;
  UpdaterConsole m_console;
  bool m_declined = false, m_asked = false;
};

bool Run::TellDeclined() const {
  if (!m_declined)
    return false;
  const bool wrote = session && session->wrapper && session->wrapper->Changes() != 0;
  const char* left = wrote ? "the run ends here; what it wrote before the question stays as written"
                           : "nothing was written";
  if (m_asked)
    std::printf("\nINFO: The user declined; %s.\n", left);
  else
    std::printf("\nINFO: There is no terminal to answer the question, so the answer is no; %s.\n", left);
  return true;
}

int Run::Main() {
  session = std::make_unique<UpdaterSession>();
  session->lock_folder = m_console.lock_folder.empty() ? SystemLockFolder() : m_console.lock_folder;
  GetUserDataFolder(session.get());
  if (o.log_level >= 0)
    ZYNControlUnit_EnableErrorTrace(session->cu, o.log_level, session->folder.c_str());
  if (o.version) {
    std::printf("INFO: ZYNUpdater revision: %s\n", kRevision);
    std::printf("INFO: ZYNAPI     revision: %08x\n", unsigned(ZYNAPI_GetRevision()));
    return 0;
  }
  if (o.list)
    return ListDevices(session.get());
  if (o.interface == 2) {
    Line("ERROR: Invalid interface specified.");
    return kErrorExit;
  }
  session->interface = o.interface;
  if (o.list_detailed)
    return ListDevicesDetailed(session.get());
  if (o.show_bundle) {
    if (MakeReader() != 0)
      return kErrorExit;
    if (session->reader->IsBundle()) {
      std::printf("INFO: Contents of %s\n", o.file.c_str());
      session->reader->PrintArchiveInfo();
    } else {
      Line("INFO: No meta information in specified file");
    }
    return 0;
  }
  if (o.compute_hash && o.file_given) {
    if (MakeReader() != 0)
      return kErrorExit;
    if (session->reader->IsBundle()) {
      Line("ERROR: Not supported for .mmcs file types, use '--show-bundle' instead.");
      return kErrorExit;
    }
    if (session->reader->IsBitFile()) {
      Line("ERROR: Not supported for .bit file types.");
      return kErrorExit;
    }
    std::string md5;
    if (session->reader->ReadData(&md5) != 0)
      return kErrorExit;
    std::printf("INFO: MD5 hash is %s.\n", md5.c_str());
    return 0;
  }
  if (OpenTargetDevice(session.get(), o.device) != 0)
    return kErrorExit;
  session->fpga = o.fpga;
  if (CreateWrapper(session.get(), o.image) != 0)
    return kErrorExit;
  session->wrapper->SetConfirm([this] { return Confirm(); });
  return DeviceDispatch();
}

int Run::DeviceDispatch() {
  ZYNWrapper& w = *session->wrapper;
  if (o.has_spi) {
    if (w.HasSpi()) {
      Line("INFO: SPI present.");
      return 10;
    }
    Line("INFO: SPI not present.");
    return -10;
  }
  if (o.identify) {
    if (SetupTargetDevice(session.get()) != 0)
      return kErrorExit;
    w.PrintInfo();
    w.Blink();
    return 0;
  }
  // The front end reads status 0 as done.
  if (o.reset)
    return w.Reset() == 0 ? 0 : kErrorExit;
  if (o.hard_reset && o.sysman)
    return w.HardReset(o.force != 0) == 0 ? 0 : kErrorExit;
  if (o.serial_given) {
    session->check_serial = o.eepromcheckserial;
    session->check_serial_given = true;
  }
  if (o.eepromlist || (o.eeprompatch && o.file_given) || o.eepromdump || o.eepromsetfcal || o.eepromwrite ||
      o.eepromcheckfcal || o.eepromresetfcal)
    return EepromDispatch() == 0 ? 0 : kErrorExit;
  // Only the flash road reaches the flash: some boards enter their
  // bootloader or programming mode for it, which a listing must not leave.
  int result;
  if (o.set_reboot_method >= 0)
    result = w.SetRebootMethod(o.set_reboot_method);
  else if (o.set_default_image >= 0)
    result = w.SetDefaultImage(o.set_default_image, o.forceop != 0);
  else if (o.set_candidate_image >= 0)
    result = w.SetCandidateImage(o.set_candidate_image);
  else if (o.confirm_candidate_image)
    result = w.ConfirmCandidateImage();
  else if (o.device_type_given)
    result = w.SetUuid(o.device_type.c_str());
  else if (o.show_memory_layout)
    result = w.ShowMemoryLayout();
  else if (o.list_sensors)
    result = w.ListSensors();
  else if (o.list_boot_status)
    result = w.ListBootStatus();
  else if (o.list_status)
    result = w.ListStatus();
  else if (o.list_calibration_blocks)
    result = w.ListCalibrationBlocks();
  else if (o.list_faults)
    result = w.ListFaults();
  else if (o.clear_faults)
    result = w.ClearFaults();
  else if (o.list_images)
    return ImageListing();
  else
    return FlashRoad();
  return result == 0 ? 0 : kErrorExit;
}

int Run::EepromDispatch() {
  UpdaterSession* s = session.get();
  const int mask = o.eepromtarget;
  if (o.eepromlist) {
    for (int target = 1; target <= 2; ++target)
      if ((mask & target) && ListEepromBlocks(s, target) != 0)
        return 1;
    return 0;
  }
  if (o.eeprompatch && o.file_given)
    return PatchEeprom(s, mask, o.file) == 0 && !StopRequested() ? 0 : 1;
  if (o.eepromdump)
    return DumpEeproms(s, mask, o.eepromdump, o.file_given ? o.file.c_str() : nullptr);
  // A write that ended whole while a signal asked it to stop still fails
  // the run.
  if (o.eepromsetfcal)
    return SetFactoryCalibrations(s, mask) == 0 && !StopRequested() ? 0 : 1;
  if (o.eepromwrite)
    return WriteEepromsFromFiles(s, mask, o.file, o.dbfile, o.force != 0) == 0 && !StopRequested() ? 0 : 1;
  if (o.eepromcheckfcal)
    return CheckFactoryCalibrations(s, mask) == 0 ? 0 : 1;
  const int result = ResetFactoryCalibrations(s, mask, o.force != 0, [this] { return Confirm(); });
  return result == 0 && StopRequested() ? 1 : result;
}

int Run::ImageListing() {
  ZYNWrapper& w = *session->wrapper;
  const int listed = w.ListImages();
  if (listed == 0)
    return 0;
  if (listed == 1)
    return kErrorExit;
  int32_t count = 0, active = 0, def = 0, status = 0, candidate = -1, booted = -1;
  w.GetNofImages(&count);
  w.ReadCurrentImage(&active);
  w.ReadDefaultImage(&def);
  w.ReadBootStatus(&status);
  w.ReadCandidateImage(&candidate);
  w.ReadBootedCandidateImage(&booted);
  w.PrintSerialNumber();
  w.PrintUuid();
  if (count < 1) {
    Line("INFO: No images available for listing.");
    return 0;
  }
  const std::string separator(73, '-');
  Line(separator.c_str());
  Line("Image |     Size |   Revision |        Description | Def | Act | Status |");
  Line(separator.c_str());
  for (int32_t i = 0; i < count; ++i) {
    // Wrappers that leave it unset show the slot as empty.
    uint32_t present = 0, size = 0, revision = 0;
    char description[33] = {};
    w.GetImageInfo(i, &present, &size, &revision, description);
    description[32] = '\0';
    if (present == 1) {
      uint32_t shown = size;
      const char* unit = " B";
      if (size >= 1048576) {
        shown = uint32_t((uint64_t(size) + 1048575) / 1048576);
        unit = "MB";
      } else if (size >= 1024) {
        shown = (size + 1023) / 1024;
        unit = "kB";
      }
      std::printf("%5d%9u %s%12u%21s", int(i), shown, unit, revision, description);
    } else {
      std::printf("%5d%9s %s%12s%21s", int(i), "", "  ", "", "--- Empty ---");
    }
    std::fputs(i == def ? "     X" : i == candidate ? "     C" : i == booted ? "     *" : "      ", stdout);
    if (i != active) {
      std::fputs("      \n", stdout);
      continue;
    }
    char text[16];
    if (status < 0) {
      std::snprintf(text, sizeof text, "   NOBOOT");
    } else {
      unsigned t = unsigned(status) & 0xFF;
      if (t > 63)
        t = (t + 128) % 256;
      if (t == 0)
        std::snprintf(text, sizeof text, "       OK");
      else if (t == 255)
        std::snprintf(text, sizeof text, "   NOSTART");
      else if (t == 254)
        std::snprintf(text, sizeof text, "  STARTERR");
      else if (t >= 251 && t <= 253)
        std::snprintf(text, sizeof text, o.verbose ? " WARN 0x%02X" : "       OK", t);
      else if (t == 250)
        std::snprintf(text, sizeof text, " EEPROMERR");
      else
        std::snprintf(text, sizeof text, "  ERR 0x%02X", t);
    }
    std::printf("     X%s\n", text);
  }
  Line(separator.c_str());
  return 0;
}

int Run::FlashRoad() {
  ZYNWrapper& w = *session->wrapper;
  times.Record("Startup");
  FileParser* reader = nullptr;
  if (o.file_given) {
    if (MakeReader() != 0)
      return kErrorExit;
    reader = session->reader.get();
    if (!reader->IsBundle() && !o.force) {
      ZYN* device = Device();
      const std::string name = ProductName(device ? device->GetProductID() : 0);
      std::string lower = name;
      for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
      if (o.file.find(name) == std::string::npos && o.file.find(lower) == std::string::npos) {
        std::printf("WARNING!: The file name does not contain the target device name (%s).\n", lower.c_str());
        // A declined check is no success: the front end reads 0 as done.
        if (!Confirm())
          return kErrorExit;
      }
      if (w.CheckFileName(o.file.c_str()) != 0)
        return kErrorExit;
    }
    if (reader->IsBundle()) {
      char uuid[256] = {};
      if (w.ReadUuid(uuid) != 0) {
        Line("ERROR: Could not read hardware revision from device.");
        return kErrorExit;
      }
      uuid[sizeof uuid - 1] = '\0';
      if (reader->SelectImage(uuid) != 0) {
        std::printf("ERROR: No compatible firmware image found for current hardware (UUID: %s).\n", uuid);
        return kErrorExit;
      }
    }
    if (reader->Parse() != 0)
      return kErrorExit;
    // A bitstream carries no device identification word to compare.
    if (!reader->IsBitFile() && !o.force && w.CheckFpgaId(reader->FpgaId()) != 0)
      return kErrorExit;
    times.Record("File verification");
  }
  if (o.sysman) {
    if (w.BeginFlashAccess() != 0)
      return kErrorExit;
    return w.UpdateSystemManager(reader, o.force != 0) == 0 ? 0 : kErrorExit;
  }
  int32_t image = o.image;
  // A way back names the image when the board has more than one: its
  // default may be another by then.
  int32_t named = o.image;
  if (image < 0) {
    if (w.GetDefaultImage(&image) != 0)
      return kErrorExit;
    int32_t count = 1;
    w.GetNofImages(&count);
    if (count != 1) {
      std::printf("\nINFO: No image selected, using default image %d.\n", int(image));
      named = image;
    }
  }
  if (w.SetImage(image) != 0)
    return kErrorExit;
  w.SetWayBack(TargetOptions(o, dynamic_cast<ZYNConManProgWrapper*>(&w) != nullptr, named));
  // The texts Update gets, settled before anything is erased.
  std::string description = o.imagedescr, revision = o.imagerev;
  if (o.update && o.file_given) {
    ZYN* device = Device();
    if (session->fpga != 2 && device && device->GetSystemManagerType() != 0) {
      BundleImageEntry entry;
      const bool bundle = reader->IsBundle();
      if (bundle && reader->GetSelectedImage(&entry) != 0)
        return kErrorExit;
      if (!o.imagedescr_given) {
        if (bundle) {
          description = entry.description.substr(0, 32);
          std::printf("INFO: Using image description '%s' from bundle.\n", description.c_str());
        } else if (DescriptionFromPath(o.file, &description)) {
          std::printf("INFO: No image description specified, using '%s'.\n", description.c_str());
        }
      }
      if (!o.imagerev_given) {
        if (bundle) {
          revision = entry.revision.substr(0, 32);
          std::printf("INFO: Using image revision '%s' from bundle.\n", revision.c_str());
        } else if (RevisionFromPath(o.file, &revision)) {
          std::printf("INFO: No image revision specified, using '%s'.\n", revision.c_str());
        }
      }
    }
  }
  FlashPlan plan;
  plan.file = reader;
  plan.erase = o.erase != 0;
  plan.update = o.update != 0;
  plan.boot = o.boot != 0;
  plan.force = o.force != 0;
  plan.force_operation = o.forceop != 0;
  if (o.file_given) {
    plan.revision = revision.c_str();
    plan.description = description.c_str();
  } else {
    plan.revision = o.imagerev_given ? o.imagerev.c_str() : nullptr;
    plan.description = o.imagedescr_given ? o.imagedescr.c_str() : nullptr;
  }
  plan.erase_region = o.size >= 1;
  plan.region = o.region;
  plan.size = o.size;
  if (w.CheckPlan(plan) != 0)
    return kErrorExit;

  if (w.BeginFlashAccess() != 0)
    return kErrorExit;
  // A run that changed nothing leaves flash access as it entered it.
  const auto fail = [&w] {
    if (w.Changes() == 0)
      w.EndFlashAccess();
    return kErrorExit;
  };
  bool metadata_written = false;
  if (!o.file_given) {
    if (o.imagedescr_given) {
      if (w.SetImageDescription(image, o.imagedescr.c_str()) != 0)
        return kErrorExit;
      metadata_written = true;
    }
    if (o.imagerev_given) {
      if (w.SetImageRevision(image, o.imagerev.c_str()) != 0)
        return kErrorExit;
      metadata_written = true;
    }
  }
  if (o.size >= 1)
    return w.EraseRegion(o.region, o.size, o.forceop != 0, o.force != 0) == 0 ? 0 : kErrorExit;
  if (o.compute_hash)
    return w.ComputeHash(image) == 0 ? 0 : kErrorExit;
  if (metadata_written)
    return 0;
  if (w.CheckFlashId() != 0 || w.CheckFile(reader) != 0)
    return fail();
  if (o.erase || o.update) {
    ZYN* device = Device();
    const std::string name = device ? ProductName(device->GetProductID()) : std::string();
    std::printf("\nINFO: Writing image %d of %s S/N %s ...\n", int(image), name.empty() ? "board" : name.c_str(),
                SerialText(device ? device->GetBoardSerialNumber() : nullptr).c_str());
  }
  // From the erase to the end of the verify a signal stops the run at a
  // whole page, block or sector, and the run says what it left.
  std::optional<WriteStopGuard> stop_guard;
  if (o.erase || o.update || o.verify)
    stop_guard.emplace();
  bool erased = false;
  if (o.erase) {
    std::printf("\nINFO: Erasing flash image %d.\n", int(image));
    const uint32_t before = w.Changes();
    if (w.Erase(reader, o.forceop != 0) != 0) {
      SayStopped();
      if (w.Changes() != before)
        LeftBehind(w, "may now be partly erased");
      return fail();
    }
    erased = true;
    Line("\nINFO: Erase successful.");
    times.Record("Erase");
    if (StopRequested()) {
      SayStopped();
      LeftBehind(w, "is now erased");
      return fail();
    }
  }
  if (o.update) {
    std::printf("\nINFO: Updating flash image %d from file.\n", int(image));
    const uint32_t before = w.Changes();
    if (w.Update(reader, revision.c_str(), description.c_str()) != 0) {
      SayStopped();
      if (w.Changes() != before)
        LeftBehind(w, "is now partly written");
      else if (erased)
        LeftBehind(w, "is now erased");
      return fail();
    }
    Line("\nINFO: Update successful.");
    times.Record("Update");
  }
  // A stop asked for as the last page landed: the image is whole, the run
  // ends there, and says what it did not do.
  if ((o.erase || o.update) && StopRequested()) {
    SayStopped();
    std::string not_run;
    if (o.verify)
      not_run = "the verify (-v)";
    if (o.boot)
      not_run += std::string(not_run.empty() ? "" : " and ") + "the reboot (-b)";
    std::printf("INFO: Flash image %d was written whole before the stop took effect; %s.\n", int(image),
                not_run.empty() ? "nothing of the run was left undone" : (not_run + " did not run").c_str());
    return fail();
  }
  if (o.verify) {
    std::printf("\nINFO: Verifying flash image %d against file.\n", int(image));
    const int verified = w.Verify(reader);
    // A verify only reads: one cut by a stop left the image as the run
    // found it or as the update above wrote it, whole.
    if (StopRequested() && verified == 0) {
      Line("\nINFO: Verification successful.");
      SayStopped();
      std::printf("INFO: The verify (-v) of flash image %d ended before the stop took effect.\n", int(image));
      if (o.boot)
        Line("INFO: The reboot (-b) did not run.");
      return fail();
    }
    if (StopRequested()) {
      SayStopped();
      std::printf("INFO: The verify (-v) of flash image %d was cut; it changed nothing on the board. ", int(image));
      if (o.erase || o.update) {
        // The way back's target options, with a verify in place of the write.
        std::string again = w.WayBack();
        again = again.substr(0, again.rfind("-e -u")) + "-v";
        std::printf("The image was written whole\n      before it; verify it again (%s) to check it.\n",
                    again.c_str());
      }
      else
        std::printf("The image is as it was.\n");
      if (o.boot)
        Line("INFO: The reboot (-b) did not run.");
      return fail();
    }
    if (verified != 0)
      return fail();
    Line("\nINFO: Verification successful.");
    times.Record("Verify");
  }
  stop_guard.reset();
  if (o.boot) {
    std::printf("\nINFO: Rebooting from flash image %d.\n", int(image));
    if (w.Boot(o.force != 0) != 0)
      return kErrorExit;
    times.Record("Boot");
  }
  return w.EndFlashAccess() == 0 ? 0 : kErrorExit;
}

int ErrorExit(std::unique_ptr<UpdaterSession>* session) {
  // A run a stop ended has said what the stop left; it was no error of the
  // run, nor a wrong use of the options.
  if (!StopRequested())
    Line("\nAn error occured, exiting.\nUse --help to list available options.");
  session->reset();
  std::fflush(stdout);
  return 1;
}

} // namespace

int UpdaterMain(int argc, char** argv, const UpdaterConsole& console) {
  StepTimes start;
  start.Start();
  if (argc > 1 && argv[1] && (std::isalpha(static_cast<unsigned char>(argv[1][0])) != 0 || argv[1][0] == '?'))
    return HandOff(argc, argv);
  PrintBanner();
  UpdaterOptions options;
  Run run(options, console);
  run.times = start;
  int status = 0;
  if (!ScanOptions(argc, argv, &options))
    return ErrorExit(&run.session);
  if (options.help) {
    PrintUsage();
  } else if (options.eepromhelp) {
    PrintEepromHelp();
  } else if (!ValidateOptions(options)) {
    return ErrorExit(&run.session);
  } else if (argc <= 1) {
    PrintUsage();
  } else {
    status = run.Main();
    if (status == kErrorExit && run.TellDeclined()) {
      run.session.reset();
      std::fflush(stdout);
      return 1;
    }
    if (status == kErrorExit)
      return ErrorExit(&run.session);
  }
  run.session.reset();
  run.times.Record("Finish");
  if (options.time)
    run.times.Print();
  Line("\nINFO: Done");
  std::fflush(stdout);
  return status & 0xFF;
}

} // namespace zynupdater
