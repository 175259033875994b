/*
 * Turns the command line into letter flags and positional values, and refuses combinations that
 * cannot run. ScanLetters must come first, because ReadPositional decides from the letters what
 * each argument means, and ValidateLetters then judges both results together. One table of letters
 * drives both the acceptance of a letter and the usage screen, and a second table holds the
 * refusals with their messages. Parsing itself reports only unknown letters; a malformed number
 * falls back to a default, which the checks may then refuse.
 */
#include "LetterCommands.h"

#include <cstdio>
#include <cstring>

namespace zynlegacy {

namespace {

// One row per letter, in the order of the usage screen; B and s are not
// shown there.
struct LetterRow {
  char letter;
  // Entries a row does not fill are null, and PrintUsage skips them.
  const char* help[3];
};
// IsLetter accepts exactly the letters listed here, so a new command letter needs a row even if it
// has no help text. Case matters: l and L are separate rows.
const LetterRow kLetters[] = {
    {'b',
     {"* b - Reboot the current running fpga code if no partition is specified.",
      "      (Similar to the t and T option, but the device will reboot to the same partition it started in).",
      "      If boot into a specific partition is desired, p = primary or s = secondary can be specified after fpga "
      "number"}},
    {'c', {"* c - Report time for each step."}},
    {'d', {"* d - Print some debug information."}},
    {'e', {"* e - Erase device (used for ZYNV6 and ZYNGen7 boards)."}},
    {'f', {"* f - Force command, override compatibility checks and questions (use with care)."}},
    {'i', {"* i - Identify unit by blinking green led and report versions."}},
    {'l', {"* l - List devices."}},
    {'L', {"* L - List available devices with extra information."}},
    {'m', {"* m - Change FPGA reboot method (Advanced. For internal debug use only)."}},
    {'n', {"* n - FPGA reboot loop test (Advanced. For internal debug use only)."}},
    {'o', {"* o - Overwrite bootloader when in partitioned mode."}},
    {'a', {"* a - Overwrite all partitions when in partitioned mode."}},
    {'F', {"* F - Override boot to bootloader partition when in partitioned mode."}},
    {'p',
     {"* p - Use failsafe partitioned memory mode, use with 'e' and 'u' flags.",
      "      (Requires a bootloader on the primary partition of the digitizer)."}},
    {'P', {"* P - Force to interface PCIe/PXIe only (exits for other interfaces)."}},
    {'U', {"* U - Force to interface USB only (exits for other interfaces)."}},
    {'q',
     {"* q - Run ZYNUpdater with error tracing saved to file.",
      "      (File location: C:\\Users\\*You_User_Name*\\AppData\\Local\\Korvane)."}},
    {'Q', {"* Q - Run ZYNUpdater with error tracing printed directly to console."}},
    {'r', {"* r - Get current running revision of ZYNAPI.dll and ZYNUpdater.exe."}},
    {'t', {"* t - Test primary partition for bootloader presence by first rebooting to primary."}},
    {'T', {"* T - Test secondary partition checking for setup success by first rebooting to secondary."}},
    {'u', {"* u - Upload MCS file to device."}},
    {'v', {"* v - Verify the uploaded firmware against a local firmware file."}},
    {'w', {"* w - set the retry limit high. "}},
    {'E', {"* E - Dump EEPROM from device to encrypted binary file (to send to factory)."}},
    {'W', {"* W - Write EEPROM to device from file (requires factory prepared file)."}},
    {'B', {}},
    {'s', {}},
};

bool IsLetter(char c) {
  for (const LetterRow& row : kLetters)
    if (row.letter == c)
      return true;
  return false;
}

void Rule(char c, int width) { std::printf("%s\n", std::string(size_t(width), c).c_str()); }

// A file name with the '"' around it removed.
std::string Unquoted(const char* text) {
  // Only quotes at the two ends go; one inside the name stays. A text of nothing but quotes gives
  // an empty name, which the checks for a missing file name then treat as absent.
  std::string s = text;
  const size_t begin = s.find_first_not_of('"');
  if (begin == std::string::npos)
    return {};
  const size_t end = s.find_last_not_of('"');
  return s.substr(begin, end - begin + 1);
}

// Text after the number is ignored and a width in the format cuts the digits: with "%3d", "12x"
// gives 12 and "1000" gives 100. The fallback is returned when no number can be read.
int Scan(const char* text, const char* format, int fallback) {
  int value = fallback;
  return std::sscanf(text, format, &value) == 1 ? value : fallback;
}

// ------------------------------------------------------------ checks ---

struct Check {
  // Returns true when the command line must be refused, not when it is acceptable.
  bool (*fails)(const Letters&, const Positional&, int argc);
  // Messages with a %s are printed as they stand and so carry their own newline; the others go
  // through Say, which adds one.
  const char* message; // a %s takes the letter word
};

// Letters whose run needs device and FPGA numbers.
bool NeedsFpga(const Letters& l) { return l.Any('u', 'v', 't', 'T', 'i', 'b', 'e', 'm'); }

// The order decides which message appears, since ValidateLetters stops at the first row that
// fails. The row for u, s and v together must stay ahead of the one for u and s, or it would never
// be reached. The range check on the FPGA number likewise follows the one that requires both
// numbers.
const Check kChecks[] = {
    {[](const Letters& l, const Positional&, int) { return l.Has('q') && l.Has('Q'); },
     "ERROR: Arguments q and Q cannot be used at the same time."},
    {[](const Letters& l, const Positional&, int) { return l.Has('p') && l.Alone(); },
     "ERROR: Partition update mode 'p' requires additional arguments."},
    {[](const Letters& l, const Positional&, int) { return l.Has('b') && !l.Alone(); },
     "ERROR: Illegal command combination '%s' for command b.\n"},
    {[](const Letters& l, const Positional&, int) { return l.Has('a') && l.Has('o'); },
     "ERROR: Cannot use both a and o arguments (overwrite all and overwrite bootloader)."},
    {[](const Letters& l, const Positional&, int) { return l.Any('a', 'o') && !l.Has('p'); },
     "ERROR: Overwrite a and o, are only valid for partitioned mode."},
    {[](const Letters& l, const Positional&, int) { return l.Has('F') && !l.Has('p'); },
     "ERROR: Forcing no bootloader is only valid in partitioned mode."},
    {[](const Letters& l, const Positional&, int) { return l.Any('l', 'L') && !l.Alone(); },
     "ERROR: Illegal command combination '%s' for command l of L.\n"},
    {[](const Letters& l, const Positional&, int) { return l.Has('r') && !l.Alone(); },
     "ERROR: Illegal command combination '%s' for command r.\n"},
    {[](const Letters& l, const Positional&, int) { return l.Has('i') && !l.Alone(); },
     "ERROR: Illegal command combination '%s' for command i.\n"},
    {[](const Letters& l, const Positional&, int) { return l.Has('n') && l.Alone(); },
     "ERROR: No task to repeat for command n."},
    {[](const Letters& l, const Positional&, int) { return l.Has('n') && l.Any('a', 'p', 'o', 'u', 'f', 'm'); },
     "ERROR: Illegal command combination '%s' for command n.\n"},
    {[](const Letters& l, const Positional&, int) { return l.Has('m') && !l.Alone(); },
     "ERROR: Illegal command combination '%s' for command m.\n"},
    {[](const Letters& l, const Positional&, int argc) { return l.Has('B') && argc < 4; },
     "ERROR: Create bitfile mode requires 2 arguments (MCS file name, output file name)"},
    {[](const Letters& l, const Positional& a, int) { return l.Has('W') && a.eeprom_file.empty(); },
     "ERROR: File name for EEPROM must be specified."},
    {[](const Letters& l, const Positional& a, int) { return l.Has('n') && a.repeats == 0; },
     "ERROR: Number of repeats must be non-zero numerical value when using 'n' flag."},
    {[](const Letters& l, const Positional& a, int) { return l.Has('m') && a.method != 1 && a.method != 2; },
     "ERROR: Reboot method value must be either 1 or 2."},
    // Numbers below 1 are refused like 0: the messages ask for >0.
    {[](const Letters& l, const Positional& a, int) { return l.Any('i', 'd') && a.device < 1; },
     "ERROR: Need a <device number> argument where device number is >0."},
    {[](const Letters& l, const Positional& a, int) { return NeedsFpga(l) && (a.device < 1 || a.fpga < 1); },
     "ERROR: Need a <device number:fpga number> argument where device and fpga number is >0."},
    {[](const Letters& l, const Positional& a, int) { return NeedsFpga(l) && a.fpga > 2; },
     "ERROR: Argument fpga number >2 not supported."},
    {[](const Letters& l, const Positional&, int) { return l.Has('u') && l.Has('s') && l.Has('v'); },
     "ERROR: Verify is not possible when uploading pre-compiled bitstream."},
    {[](const Letters& l, const Positional&, int) { return l.Has('u') && l.Has('s'); },
     "ERROR: There is no pre-compiled bitstream in this executable. Exiting."},
    {[](const Letters& l, const Positional& a, int) { return l.Any('u', 'v') && !l.Has('s') && a.mcs_file.empty(); },
     "ERROR: Missing <filename> argument."},
};

} // namespace

// Ends the output with exactly one added newline when the text lacks its own; an empty text prints
// a blank line.
void Say(const char* text) {
  const size_t n = std::strlen(text);
  std::fputs(text, stdout);
  if (n == 0 || text[n - 1] != '\n')
    std::fputc('\n', stdout);
}

bool ScanLetters(const std::string& word, Letters* letters) {
  // The full word is kept before any letter is checked, because the refusal messages quote it as
  // typed.
  letters->word = word;
  for (char c : word) {
    if (!IsLetter(c)) {
      std::printf("ERROR: Invalid command '%c'.\n", c);
      return false;
    }
    // Flags are only ever set here, so the caller passes a fresh Letters; letters ahead of an
    // invalid one stay set when the scan fails. The cast keeps the index from going negative where
    // char is signed. A repeated letter changes nothing.
    letters->on[(unsigned char)c] = true;
  }
  return true;
}

Positional ReadPositional(int argc, char** argv, const Letters& l) {
  Positional a;
  // B has its own layout, with two file names and no device number, so it returns before the
  // general rules. Absent names are left for ValidateLetters to refuse through its argc test.
  if (l.Has('B')) {
    if (argc >= 3)
      a.mcs_file = Unquoted(argv[2]);
    if (argc >= 4)
      a.output_name = Unquoted(argv[3]).substr(0, 511);
    return a;
  }
  if (argc >= 3) {
    if (std::strchr(argv[2], ':')) {
      // "3:2" gives device 3 and FPGA 2. "3:" still converts one number, so the device is 3 and
      // the FPGA keeps its default. ":2" converts none, and the device becomes 0, which the checks
      // for a device number refuse. Each number takes at most two digits, so "123:1" reads device
      // 12 and stops before the FPGA.
      if (std::sscanf(argv[2], "%2d:%2d", &a.device, &a.fpga) < 1)
        a.device = 0;
    } else {
      a.device = Scan(argv[2], "%2d", 0);
    }
  }
  // The match is exact: "p" gives 0, "s" gives 1, and any other text gives 2.
  const auto partition = [](const char* text) { return !std::strcmp(text, "p") ? 0 : !std::strcmp(text, "s") ? 1 : 2; };
  if (argc == 4 || argc == 5) {
    // The meaning of this argument depends on the first letter that matches in the chain below, so
    // the order of the branches is part of the syntax. With none of those letters, a fourth word
    // is the MCS file; when there are five, the file is the last one and this argument is not
    // used.
    const char* third = argv[3];
    if (l.Has('n'))
      a.repeats = Scan(third, "%3d", 0);
    else if (l.Has('m'))
      a.method = Scan(third, "%3d", 0);
    else if (l.Has('E'))
      a.selector = Scan(third, "%3d", 1);
    else if (argc == 5 && l.Has('W')) {
      // W needs both a selector and a file. With only four words this branch is passed over,
      // eeprom_file is not set, and ValidateLetters reports the missing name.
      a.selector = Scan(third, "%3d", 1);
      a.eeprom_file = Unquoted(argv[4]);
    } else if (l.Has('b'))
      a.partition = partition(third);
    else if (argc == 4)
      a.mcs_file = Unquoted(third);
    else
      a.mcs_file = Unquoted(argv[4]);
  } else if (argc >= 6 && l.Has('E')) {
    // The long form of E adds a first and a last value. An unreadable one silently becomes 0 or
    // 4095 instead of an error, and words beyond the sixth are ignored.
    a.selector = Scan(argv[3], "%d", 1);
    a.first = Scan(argv[4], "%d", 0);
    a.last = Scan(argv[5], "%d", 4095);
  }
  return a;
}

// Expects the argc that ReadPositional was given, since the check for B counts words instead of
// looking at the parsed names.
bool ValidateLetters(const Letters& letters, const Positional& args, int argc) {
  for (const Check& check : kChecks) {
    if (!check.fails(letters, args, argc))
      continue;
    // Only messages from the table are used as a format; the typed word is passed as an argument,
    // never as the format itself.
    if (std::strstr(check.message, "%s"))
      std::printf(check.message, letters.word.c_str());
    else
      Say(check.message);
    return false;
  }
  return true;
}

void PrintUsage() {
  Say("WARN : Please supply arguments.\n       Showing help information, then exiting.");
  Rule('=', 71);
  std::fputs("* Usage:\n* zynupdater.exe bcdefilLoaFpPqrtTuUv <device number>:<fpga number> <partition> <bootmethod> "
             "<repeats> <filename>\n",
             stdout);
  // Help lines appear in table order, so moving a row also moves it on the screen.
  for (const LetterRow& row : kLetters)
    for (const char* line : row.help)
      if (line)
        Say(line);
  Rule('=', 71);
  Say("NOTE: ZYN Virtex-6 boards need to perform Erase before update,");
  Say("      i.e. always update with 'eu' or 'euv' composite commands.");
  Rule('=', 71);
}

} // namespace zynlegacy
