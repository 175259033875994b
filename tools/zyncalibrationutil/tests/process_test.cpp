// zyncalibrationutil as a process on image files in a fresh folder, and a
// round trip with the updater's simulation twin: dump a board, patch the
// image, write it back.
#include "CalImage.h"
#include "CalImages.h"
#include "EepromImage.h"
#include "ProcessRun.h"
#include "TempDirFixture.h"
#include "eeprom/EepromLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sys/stat.h>

using namespace zyncal_test;
using zynupdater_test::ProcessResult;
using zynupdater_test::RunProcess;
namespace fs = std::filesystem;
namespace ee = zyn::eeprom;
namespace cd = zyn::eeprom::caldate;

namespace {

// Closes the output of a run that succeeds. It starts with a line end of its own, so a pattern
// that ends in "\n" and adds kDone asks for a blank line before "INFO: Done".
const std::string kDone = "\nINFO: Done\n";
// Closes the output of a run that fails, together with exit status 1. The tests match it exactly,
// spelling included, so a change of the tool's wording has to be made here too.
const std::string kErrorEnd = "\nAn error occured, exiting.\nUse --help to list available options.\n";
// A command line for --modline: entries are parted by semicolons and the first one is "---". On
// the default board image, whose channel 2 gain is 1100, it gives 1100 * 1.01 = 1111.
const std::string kGainLine = "---;modify,parameter=gain,channel=2,op=*,value=1.01";

// An empty part is found in every text. Table rows with an empty message therefore check only the
// exit status and the end of the output.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The length is compared first because size() is unsigned: for a text shorter than end the
// subtraction would wrap, and compare() would throw for a position past the text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Fixture for runs of the real program. Each test gets its own folder from TempDirTest, puts
// images there, starts the tool with Run() and judges exit status, output text and the files left
// behind.
class CalUtilProcess : public zyntest::TempDirTest {
protected:
  // HOME points into the test's folder, so what the tool keeps below the home directory lands
  // there and not with the user who runs the tests. Tests pass relative file names and look for
  // them through PathOf(), which needs the child to work in that same folder.
  ProcessResult Run(std::vector<std::string> args) {
    return RunProcess({ZYNCAL_PROGRAM, std::move(args), {"HOME=" + Dir()}, "", true, ""});
  }
  // Every file below the folder, by relative name.
  std::map<std::string, std::string> Files() const {
    // The whole content is kept, not just the name, so comparing two of these maps shows a file
    // that was added, removed or rewritten. Empty directories do not appear in it.
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(Dir()))
      if (e.is_regular_file())
        all[fs::relative(e.path(), Dir()).string()] = zyntest::ReadFile(e.path());
    return all;
  }
  // The blocks of an output image, read as the updater reads it first.
  zyncal::BlockList OutputBlocks(const std::string& name) {
    // An image the reader refuses comes back as an empty vector. That is recorded as a failure,
    // but the helper goes on and hands the caller whatever the walk finds, so callers should be
    // ready for a block that is not there.
    const std::vector<uint8_t> plain = ReadCheckedImage(PathOf(name));
    EXPECT_FALSE(plain.empty()) << name;
    zyncal::BlockList blocks;
    zyncal::WalkBlocks(plain, &blocks);
    return blocks;
  }
  // The string is built from an iterator pair, which keeps zero bytes. Building it from a
  // character pointer would end the file at the first one.
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
};

// Runs that end before any image is needed: no arguments, --version, and command lines the tool
// refuses. The refusals all share status 1 and the same closing text, so one table covers them.
TEST_F(CalUtilProcess, BannerUsageVersionAndCommandLineErrors) {
  // Only the parent exists beforehand. The KRVX folder whose mode is checked further down has to
  // come from the runs themselves.
  fs::create_directories(PathOf(".local/share"));
  ProcessResult r = Run({});
  EXPECT_EQ(r.status, 0);
  const std::string rule(68, '=');
  // rfind() with position 0 can match only at the very start, so this asks that the banner is the
  // first thing printed, without searching the rest of the text.
  EXPECT_EQ(r.out.rfind(rule + "\nZYNCalibrationUtil - ZYN Calibration Utility 1.0 (2023.1)\n" + rule + "\n", 0), 0u);
  EXPECT_TRUE(Has(r.out, "\nUsage: zyncalibrationutil [OPTIONS]\nMandatory arguments"));
  EXPECT_TRUE(Has(r.out, "  1  if an error occured\n\nFor further information, please refer to the supplied "
                         "documentation.\n" +
                             kDone));
  // Every option the tool takes is in it, with its short form (-r as the
  // usage's own "-r, --reportinfo").
  const char* const taken[] = {"-h, --help",
                               "-f, --force",
                               "-p, --patch",
                               "-c, --convert",
                               "-r, --reportinfo",
                               "-s, --inservice",
                               "-v, --productvalidation",
                               "--version",
                               "--time",
                               "-l, --list",
                               "-V, --verbose",
                               "-d, --debugprint",
                               "-D, --dateoverride=n",
                               "-C, --modfile=n",
                               "--modline=n",
                               "--ineeprombasename=n",
                               "--ineepromtarget=n",
                               "--ineeprom=n",
                               "--ineepromfcal=n",
                               "--ineepromdb=n",
                               "--ineepromdbfcal=n",
                               "--outeeprom=n",
                               "--outeepromdb=n"};
  // The blanks around the option keep a shorter name from matching inside a longer one: "
  // --ineeprom=n " is not satisfied by a line that has only "--ineepromdb=n".
  for (const char* option : taken)
    EXPECT_TRUE(Has(r.out, std::string(" ") + option + " ")) << option;
  r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "INFO: ZYNCalibrationUtil: 2023.1\n" + kDone));
  // The folder holds the device list file the front end trusts.
  struct stat st {};
  // An assertion, because without a result from stat() the mode below would be the zero of the
  // initializer and say nothing about the folder.
  ASSERT_EQ(stat(PathOf(".local/share/KRVX").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. What remains must be access for
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Only the heading and the start of the first entry are compared, as the measured times differ
  // from run to run.
  r = Run({"--version", "--time"});
  EXPECT_TRUE(Has(r.out, "---- Timing statistics -------------------------------\nFinish")) << r.out;
  // Every option the README names beside the usage text is taken.
  r = Run({"-l", "-V", "-d", "-f", "-C", "cmd.txt", "-D", "2024-02-29", "--ineepromtarget=3", "--ineeprom=a",
           "--ineepromfcal=b", "--ineepromdb=c", "--ineepromdbfcal=d", "--outeeprom=e", "--outeepromdb=f",
           "--version"});
  // None of the files a to f or cmd.txt exists. The run still succeeds, because --version answers
  // without opening them even though -l is given as well.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "Date is valid.\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: ZYNCalibrationUtil: 2023.1\n" + kDone)) << r.out;

  // One refused command line and a piece of the output it must give.
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  // The length rows sit one character above each limit: 256 against 255, 512 against 511 and 211
  // against 210. The rows for the target mask check that the rejected text is repeated in the
  // message. The last rows leave out one thing an action needs, such as the output file for -p or
  // the patch instruction.
  const Row rows[] = {
      {{"--reportinfo"}, ""},
      {{"-t"}, "ERROR: Option -t has no function.\n"},
      {{"-I"}, "has no function"},
      {{"-O", "x"}, "ERROR: Option -O has no function.\n"},
      {{"-F", "x"}, "has no function"},
      // The usage text names short forms the option table does not have.
      {{"-B", "KRV-A0042"}, "invalid option -- 'B'\n"},
      {{"-L", "---"}, "invalid option -- 'L'\n"},
      {{"--ineeprom"}, ""},
      {{"-l", "extra", "args"}, "\nERROR: Unrecognized arguments: extra args \n"},
      {{"--ineepromtarget=0xG"}, "ERROR: EEPROM target mask must be a decimal number or a hexadecimal one after 0x"},
      {{"--ineepromtarget=0x"}, "(not 0x).\n"},
      {{"--ineepromtarget=-1"}, "(not -1).\n"},
      {{"--ineeprom=" + std::string(256, 'p')}, "ERROR: The argument of --ineeprom is longer than 255 characters."},
      {{"--modline=" + std::string(512, 'm')}, "longer than 511 characters"},
      {{"--ineeprombasename=" + std::string(211, 'b')}, "longer than 210 characters"},
      {{"-c", "--ineeprom=a"}, "Missing input arguments: no basename or input/output eprom files specified.\n"},
      {{"-r"}, "Missing input arguments: no basename or input eprom file(s) specified.\n"},
      {{"-p", "--ineeprom=a", "--outeeprom=b"}, "no patch instruction (line or file) specified.\n"},
      {{"-p", "-C", "f", "--modline=x", "--ineeprom=a", "--outeeprom=b"},
       "Both a modification file and modification line specified, only one is allowed.\n"},
      {{"-p", "--modline=x", "--ineeprom=a"}, "no basename or input/output eprom files"},
      {{"-s", "--ineeprom=a"}, "no basename or input/output eprom files"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    r = Run(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, row.message)) << r.out;
    // The error end must be the last output, not just be present: nothing may follow it once a
    // command line is refused.
    EXPECT_TRUE(EndsWith(r.out, kErrorEnd)) << r.out;
  }
}

// Standard output that takes nothing: the run ends as it would, and says on
// stderr that its lines were lost.
TEST_F(CalUtilProcess, LostOutputIsToldOnStderr) {
  WriteImage(PathOf("in.hex"), BoardImage());
  // One run that succeeds and one that fails, to show that losing the messages changes neither
  // exit status.
  const struct {
    std::vector<std::string> args;
    int status;
  } rows[] = {
      {{"-p", "--modline=" + kGainLine, "--ineeprom=in.hex", "--outeeprom=out.hex"}, 0},
      {{"-l", "--ineeprom=none.hex"}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    // With sh -c the first argument after the script becomes $0 and the others "$@", so the
    // program and its arguments pass through without being quoted again. exec replaces the shell,
    // which makes the status seen here the tool's own. Each write to /dev/full fails with "No
    // space left on device".
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", ZYNCAL_PROGRAM};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ProcessResult r = RunProcess({"/bin/sh", args, {"HOME=" + Dir()}, "", true, ""});
    EXPECT_EQ(r.status, row.status);
    // The whole output is compared, so this one line is all that may arrive. An ordinary message
    // that went to stderr as well would fail the test.
    EXPECT_EQ(r.out, "zyncalibrationutil: the run's messages could not be written to standard output (No space left "
                     "on device); it ended with status " +
                         std::to_string(row.status) + ".\n");
  }
  // The first row's image must be complete although its messages were lost: the work does not
  // depend on standard output.
  EXPECT_FALSE(ReadCheckedImage(PathOf("out.hex")).empty());
}

TEST_F(CalUtilProcess, DateOverrides) {
  // A date argument and the complaint it must draw.
  struct Row {
    const char* date;
    const char* problem; // null: valid
  };
  // 2024 is a leap year and 2023 is not, so February 29 passes in the first and fails in the
  // second. Quotes around a date are accepted. A text that does not have the form gets the format
  // message, while a well-formed one is told which of its parts is wrong.
  const Row rows[] = {
      {"2024-02-29", nullptr},
      {"\"2024-04-30\"", nullptr},
      {"2024-02-30", "Day is invalid."},
      {"2023-02-29", "Day is invalid."},
      {"2024-04-31", "Day is invalid."},
      {"2024-01-00", "Day is invalid."},
      {"1899-12-31", "Year is not valid."},
      {"2201-01-01", "Year is not valid."},
      {"2024-13-01", "Month is not valid."},
      // Trailing text would be stamped; a short form is no date of the form.
      {"2024-02-29x", "ERROR: Date must be specified on YYYY-MM-DD format."},
      {"2024-2-3", "ERROR: Date must be specified on YYYY-MM-DD format."},
      {"24-02-2024", "ERROR: Date must be specified on YYYY-MM-DD format."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    // --version gives the run something to do without an image, so the date check alone decides
    // the exit status.
    const ProcessResult r = Run({"--dateoverride", row.date, "--version"});
    if (!row.problem) {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(Has(r.out, "\nDate is valid.\n")) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    // The leading line end asks that the problem starts a line of its own, and the two messages
    // and the error end must follow each other with nothing in between.
    EXPECT_TRUE(
        Has(r.out, std::string("\n") + row.problem + "\nERROR: Specified date is invalid. Aborting.\n" + kErrorEnd))
        << r.out;
  }
}

// Raw EEPROM content: a small directory, the rest erased.
std::vector<uint8_t> RawEeprom(size_t size, const char* version = "0001") {
  // The BASIC block carries the product name and the serial number that the convert test expects
  // in the messages and in the header of the written file.
  zyntest::EepromImage d;
  d.Add("BASIC   ", 3, zyntest::BlockData().Str("ZYN21", 16).To(66).Str("KRV-A0042", 16).To(100));
  d.Last();
  std::vector<uint8_t> raw = d.Build(size);
  // Sets the exact length the test asks for, whatever Build() returned, since the size limits are
  // tested to the byte.
  raw.resize(size);
  // Replaces the first four bytes of the content, so version must have at least four characters.
  // "0001" is accepted, and the test uses "0002" for content that is not recognized.
  std::copy(version, version + 4, raw.begin());
  return raw;
}

// Covers -c from raw bytes to an image file: both size limits, the version at the start, inputs
// that cannot be opened, and content the updater would not take.
TEST_F(CalUtilProcess, ConvertsRawEepromContent) {
  struct Row {
    size_t size;
    const char* version;
    const char* refusal; // null: converted
  };
  // The limits are inclusive: 200 and 16384 bytes are converted, 199 and 16385 are refused. The
  // 4000 byte row has a good size, so only its version can be the reason.
  const Row rows[] = {
      {200, "0001", nullptr},
      {16384, "0001", nullptr},
      {16385, "0001", "ERROR: Bad file format detected (too large).n"},
      {199, "0001", "ERROR: Bad file format detected (too small).n"},
      {4000, "0002", "ERROR: Bad file format detected (not proper raw EEPROM contents).n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    // An output left by the row before would otherwise make the Exists() check fail for a refused
    // row, or pass for this row's result.
    fs::remove(PathOf("out.hex"));
    const std::vector<uint8_t> raw = RawEeprom(row.size, row.version);
    WriteBytes("raw.bin", raw);
    const ProcessResult r = Run({"-c", "-V", "--ineeprom=raw.bin", "--outeeprom=out.hex"});
    if (row.refusal) {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(Has(r.out, row.refusal + kErrorEnd)) << r.out;
      EXPECT_FALSE(Exists("out.hex"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.out;
    // The product name is printed in a field padded with blanks, so the blanks are part of the
    // expected text.
    EXPECT_TRUE(Has(r.out, "[INFO] Raw file contains: Serial: KRV-A0042 Product name: ZYN21          \n"
                           "[INFO] Raw file contains " +
                               std::to_string(row.size) + " bytes of EEPROM data.\n"))
        << r.out;
    // Every byte must come back, the erased part after the directory included: conversion does not
    // trim the content to its blocks.
    EXPECT_EQ(ReadCheckedImage(PathOf("out.hex")), raw);
    std::vector<uint8_t> payload;
    zynupdater::EepromFileHeader header;
    // Here the updater's own reader is the judge, and 0 is its success. The serial in the file
    // header was not given on the command line, so it has to come from the BASIC block.
    ASSERT_EQ(zynupdater::ReadEepromImageFile(PathOf("out.hex"), &payload, &header), 0);
    EXPECT_STREQ(header.serial, "KRV-A0042");
    EXPECT_EQ(header.header_length, 37u);
  }
  // A missing input is named, and a directory as one; nothing is written.
  fs::create_directories(PathOf("folder"));
  // The last row of the table was refused and left no out.hex, so the check for a missing output
  // in this loop starts from a clean state.
  for (const char* input : {"none.bin", "folder"}) {
    SCOPED_TRACE(input);
    const ProcessResult r = Run({"-c", std::string("--ineeprom=") + input, "--outeeprom=out.hex"});
    EXPECT_EQ(r.status, 1);
    // The comparison goes through std::string because two character pointers would be compared by
    // address. Only the directory gets the second line.
    const std::string said = "ERROR: Raw EEPROM file " + std::string(input) + " could not be opened.\n" +
                             (input == std::string("folder") ? "ERROR: folder is a directory, not a file.\n" : "");
    EXPECT_TRUE(Has(r.out, said + kErrorEnd)) << r.out;
    EXPECT_FALSE(Exists("out.hex"));
  }
  // Raw content with a block the updater's reader refuses is not converted.
  std::vector<uint8_t> invalid = RawEeprom(4000);
  // The first block starts after the 16 bytes at the head of the directory. Clearing its marker
  // makes BASIC invalid while its length and data stay readable, so the tool can still name the
  // block.
  invalid[16 + ee::kMarkerAt] = 0;
  WriteBytes("raw.bin", invalid);
  const ProcessResult r = Run({"-c", "--ineeprom=raw.bin", "--outeeprom=out.hex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: EEPROM content cannot be written to a board: block BASIC is marked invalid, and "
                         "the updater refuses it. Nothing is written.\n" +
                             kErrorEnd))
      << r.out;
  EXPECT_FALSE(Exists("out.hex"));
}

// Runs -r on the three CALDATE revisions and on a board without the block, which is an error and
// not an empty report.
TEST_F(CalUtilProcess, ReportsCaldateRevisions) {
  struct Row {
    int revision;
    size_t length;
    const char* report;
  };
  // The block grows with its revision, and so does the report. The 16 bytes from 90 to 106 bring
  // the validation date, and the 18 from 106 to 124 the in-service date and the counter. Revision
  // 3 still prints the in-service line, with "---" for its value.
  const Row rows[] = {
      {2, 90,
       "INFO: Found CALDATE block of version 0002 (block length = 90 bytes).\nEEPROM CALDATE block contents:\n"
       "  Factory calibration date    : 2024-01-15\n"
       "  Field calibration date      : 2024-02-01 (type=80000003)\nINFO: End of CALDATE information.\n"},
      {3, 106,
       "INFO: Found CALDATE block of version 0003 (block length = 106 bytes).\nEEPROM CALDATE block contents:\n"
       "  Factory calibration date    : 2024-01-15\n"
       "  Field calibration date      : 2024-02-01 (type=80000003)\n"
       "  Product validation date     : 2024-02-02\n  In service registered date  : ---\n"
       "INFO: End of CALDATE information.\n"},
      {4, 124,
       "  Product validation date     : 2024-02-02\n  In service registered date  : 2024-03-03\n"
       "  Modification counter        : 5\nINFO: End of CALDATE information.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.revision);
    // All values are set for each revision, also those an older one has no room for. The report
    // must then leave them out or show "---", which proves that it goes by the revision of the
    // block.
    BoardImage board;
    board.caldate_revision = row.revision;
    board.caldate_length = row.length;
    board.field_date = "2024-02-01";
    board.field_type = 0x80000003;
    board.validation_date = "2024-02-02";
    board.in_service = "2024-03-03";
    board.counter = 5;
    WriteImage(PathOf("in.hex"), board);
    const ProcessResult r = Run({"-r", "--ineeprom=in.hex"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Has(r.out, std::string(row.report) + kDone)) << r.out;
  }
  BoardImage none;
  // A revision of -1 builds the image without a CALDATE block.
  none.caldate_revision = -1;
  WriteImage(PathOf("in.hex"), none);
  const ProcessResult r = Run({"-r", "--ineeprom=in.hex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Could not find any CALDATE block in EEPROM contents.\n" + kErrorEnd));
}

// Successful runs of -p, -s and -v, judged by the message and by the CALDATE and gain values read
// back from the written image.
TEST_F(CalUtilProcess, PatchAndStampRuns) {
  // This board has no ZYNPRCAL block, so its row sets gain2 to -1 to skip the gain check.
  BoardImage zyn6;
  zyn6.product = "ZYN6";
  zyn6.prcal = false;
  zyn6.gainoffs_adcs = 2;
  // Changing back what the stamp changes: 1101 - 1 and the counter 0 + 1
  // leave length, sum and XOR as they were.
  BoardImage same;
  same.gains[1] = 1101;
  same.field_date = "2024-02-29";
  same.field_type = 0x80000001;
  same.unused_fill = 0xFF;
  BoardImage stamped;
  // With a date already in place, -s has something to warn about, and the row passes -f to replace
  // it.
  stamped.in_service = "2023-01-01";
  // The expected state after a run. An empty string stands for a date that must not be set, and a
  // negative gain2 for a board whose gain is not looked at.
  struct Row {
    const char* name;
    BoardImage board;
    std::vector<std::string> args;
    const char* message;
    int field_type;
    int gain2;
    const char* in_service;
    const char* validation;
  };
  // The two rows with -s or -v alone expect field type 0: those stamps leave the recalibration
  // mask untouched. When both options are given only the in-service date is written, and the
  // validation date stays empty.
  const Row rows[] = {
      {"ZYN6: no value changes, mask bits 1 and 31",
       zyn6,
       {"-p", "--modline=---;modify,parameter=gain,channel=1,op=*,value=1.1"},
       "INFO: Stamped field recalibration date (and modification mask 80000002).\n"
       "INFO: EEPROM content was altered during modification.\n",
       int(0x80000002),
       -1,
       "",
       ""},
      {"not altered",
       same,
       {"-p", "--modline=---;modify,parameter=gain,channel=2,op=+,value=-1"},
       "WARN: EEPROM content was NOT altered during modification. Consider checking.\n",
       int(0x80000001),
       1100,
       "",
       ""},
      {"in service wins over validation",
       BoardImage(),
       {"-s", "-v"},
       "INFO: Stamped in service date.\n",
       0,
       1100,
       "2024-02-29",
       ""},
      {"validation", BoardImage(), {"-v"}, "INFO: Stamped product validation date.\n", 0, 1100, "", "2024-02-29"},
      {"in service again, forced",
       stamped,
       {"-s", "-f"},
       "WARNING: In-service date already assigned (to 2023-01-01). Forcing new date.\n",
       0,
       1100,
       "2024-02-29",
       ""},
      // The line end is no part of the value in the last position.
      {"command file with CRLF line ends",
       BoardImage(),
       {"-p", "-C", "crlf.txt"},
       "INFO: Modifying value of 1100 to value of 1111.\n",
       int(0x80000001),
       1111,
       "",
       ""},
      // Without a factory copy nothing warns, so a gain below 1.0 is written without --force.
      {"no FCAL, no warning",
       BoardImage(),
       {"-p", "--modline=---;modify,parameter=gain,channel=2,op=*,value=0.9"},
       "INFO: Modifying value of 1100 to value of 990.\n",
       int(0x80000001),
       990,
       "",
       ""},
  };
  WriteFile("crlf.txt", "---\r\nmodify,parameter=gain,channel=2,op=*,value=1.01\r\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(PathOf("out.hex"));
    WriteImage(PathOf("in.hex"), row.board);
    std::vector<std::string> args = row.args;
    // These are the same for all rows. The fixed date makes the stamps predictable, and the "not
    // altered" row depends on it because its board already carries 2024-02-29.
    for (const char* a : {"--ineeprom=in.hex", "--outeeprom=out.hex", "--dateoverride=2024-02-29"})
      args.push_back(a);
    const ProcessResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, row.message)) << r.out;
    const zyncal::BlockList blocks = OutputBlocks("out.hex");
    // Block names are eight characters, filled up with blanks, so the blank after CALDATE belongs
    // to the name.
    const zyncal::EepromBlockRecord* caldate = zyncal::FindBlock(blocks, "CALDATE ");
    ASSERT_NE(caldate, nullptr);
    EXPECT_EQ(int(ee::LoadU32(&caldate->data[cd::kFieldCalibrationType])), row.field_type);
    // Masks with bit 31 set do not fit a positive int. Both sides go through the same conversion,
    // so 0x80000002 compares equal to itself although it is negative here.
    EXPECT_EQ(BlockText(*caldate, cd::kInServiceDate), row.in_service);
    EXPECT_EQ(BlockText(*caldate, cd::kProductValidationDate), row.validation);
    // The counter goes from 0 to 1 whichever action ran: the date stamps count as a modification
    // just as a patch does.
    EXPECT_EQ(BlockI16(*caldate, cd::kModificationCounter), 1);
    if (row.gain2 >= 0) {
      // Offset 26 of the ZYNPRCAL block holds the gain of channel 2 as a 16 bit number.
      EXPECT_EQ(BlockI16(*zyncal::FindBlock(blocks, "ZYNPRCAL"), 26), row.gain2);
    }
  }
}

// The same line is run twice. With a factory copy the warning about a gain below 1.0 stops the
// first run, and --force lets the second one write 1100 * 0.9 = 990.
TEST_F(CalUtilProcess, FactoryCopyWarningsNeedTheForceFlag) {
  // Both files come from the same board description, so serial and product agree and the
  // comparison reaches the values.
  WriteImage(PathOf("in.hex"), BoardImage());
  WriteImage(PathOf("fcal.hex"), BoardImage());
  const std::vector<std::string> args = {"-p", "--modline=---;modify,parameter=gain,channel=2,op=*,value=0.9",
                                         "--ineeprom=in.hex", "--ineepromfcal=fcal.hex", "--outeeprom=out.hex"};
  ProcessResult r = Run(args);
  EXPECT_EQ(r.status, 1);
  // The warning starts its own line after the value line it concerns.
  EXPECT_TRUE(Has(r.out, "INFO: Modifying value of 1100 (FCAL=1100) to value of 990.\nWARN: [CRITICAL] Gain value "
                         "of less than 1.0 may create missing codes.\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "WARN: Warnings were detected in the modification commands or resulting values. See "
                         "console printouts.\nERROR: EEPROM will not be changed. Warnings needs to be accepted by "
                         "using the force flag.\n" +
                             kErrorEnd));
  // Checked before the forced run, which uses the same output name.
  EXPECT_FALSE(Exists("out.hex"));
  std::vector<std::string> forced = args;
  forced.push_back("--force");
  r = Run(forced);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: As force flag is used, EEPROM contents will be changed despite the detected "
                         "warnings.\n"));
  // The block list is a temporary that lives until the end of this full expression, so the record
  // found in it is read in time. Keeping the pointer for a later statement would need a named
  // list.
  EXPECT_EQ(BlockI16(*zyncal::FindBlock(OutputBlocks("out.hex"), "ZYNPRCAL"), 26), 990);
}

// Each refusal must leave the folder exactly as it was. The reasons range from bad commands and
// foreign factory copies to content that is too large, damaged, or cannot be stored.
TEST_F(CalUtilProcess, RefusedRunsWriteNothing) {
  BoardImage other_board;
  other_board.serial = "KRV-A0043";
  BoardImage other_product;
  other_product.product = "ZYN6";
  BoardImage big;
  // The blocks around the filler take 16 + 332 + 50 + 124 + 18 = 540 bytes, so the content is
  // 16740 bytes, the number the expected message gives.
  big.filler = 16200; // 16786 bytes with the other blocks: read, but too large to write
  BoardImage near_full;
  near_full.caldate_revision = -1;
  // The filler comes to 15968 bytes, which makes the content exactly 16384. The -s run has to add
  // a CALDATE block of 124 bytes for its stamp, and 16384 + 124 = 16508 is the size in the
  // expected message.
  near_full.filler = 16384 - 16 - 332 - 50 - 18; // full; the added CALDATE does not fit
  std::vector<uint8_t> zero_length = BuildPayload(BoardImage());
  // 16 + 332 = 348 is where the second block starts, right after BASIC, and its first four bytes
  // hold its length. A length of 0 would never move a walk forward, so it has to be refused. The
  // 60000 below points far past the 540 bytes of content.
  ee::StoreU32(&zero_length[16 + 332], 0);
  std::vector<uint8_t> past_end = BuildPayload(BoardImage());
  ee::StoreU32(&past_end[16 + 332], 60000);
  // With "---" and 128 device lines the file has 129 entries, one more than are accepted.
  std::string lines = "---\n";
  for (int i = 0; i < 128; ++i)
    lines += "device=KRV-A0042\n";
  WriteFile("many.txt", lines);
  // The blank after the serial number is the fault under test. The CRLF line ends are not, as
  // PatchAndStampRuns shows that they are accepted.
  WriteFile("device.txt", "---\r\ndevice=KRV-A0042 \r\nmodify,parameter=gain,channel=2,op=*,value=1.01\r\n");
  fs::create_directories(PathOf("commands"));
  fs::create_directories(PathOf("outputs"));
  std::vector<uint8_t> invalid_basic = BuildPayload(BoardImage());
  invalid_basic[16 + ee::kMarkerAt] = 0;

  // payload has a default, so most rows leave it out. Where it is given, it is written in place of
  // the board.
  struct Row {
    const char* name;
    BoardImage board;
    std::vector<std::string> args;
    const char* message;
    std::vector<uint8_t> payload = {}; // instead of the board's
  };
  // Rows with FCAL or "unwritable" in their name are handled differently by the loop below, so
  // these words are more than a description. For an FCAL row the board given is the factory copy,
  // not the base image.
  const Row rows[] = {
      {"another board's FCAL",
       other_board,
       {"--ineepromfcal=fcal.hex", "--modline=" + kGainLine},
       "ERROR: Serial numbers are different in base and factory cal EEPROM data. Aborting.\n"},
      {"another product's FCAL",
       other_product,
       {"--ineepromfcal=fcal.hex", "--modline=" + kGainLine},
       "ERROR: Products are different in base and factory cal EEPROM data. Aborting.\n"},
      {"unknown op",
       BoardImage(),
       {"--modline=---;modify,parameter=gain,channel=2,op=x,value=1.01"},
       "ERROR: Unsupported value x for key op found.\n"},
      {"bad date", BoardImage(), {"--modline=" + kGainLine, "--dateoverride=2024-02-30"}, "Day is invalid.\n"},
      {"misformatted device line", BoardImage(), {"-C", "device.txt"}, "ERROR: Serial number misformatted.\n"},
      {"129th line", BoardImage(), {"-C", "many.txt"}, "of more than 128 entries is not valid.\n"},
      {"missing command file",
       BoardImage(),
       {"-C", "none.txt"},
       "ERROR: Failed to open modification file none.txt.\n"
       "ERROR: Modification (file or line) of less than 2 entries is not valid.\n"},
      {"command file a directory",
       BoardImage(),
       {"-C", "commands"},
       "ERROR: Failed to open modification file commands.\nERROR: commands is a directory, not a file.\n"},
      {"a block marked invalid",
       BoardImage(),
       {"--modline=" + kGainLine},
       "INFO: EEPROM content was altered during modification.\nERROR: EEPROM content cannot be written to a board: "
       "block BASIC is marked invalid, and the updater refuses it. Nothing is written.\n",
       invalid_basic},
      {"output above 16384 bytes",
       big,
       {"--modline=" + kGainLine},
       "ERROR: EEPROM content of 16740 bytes is larger than the 16384 bytes a board EEPROM holds. Aborting.\n"},
      {"grown above 16384 bytes", near_full, {"-s"}, "ERROR: EEPROM content of 16508 bytes is larger"},
      {"unwritable output",
       BoardImage(),
       {"--modline=" + kGainLine, "--outeeprom=no/such/dir/out.hex"},
       "ERROR: Failed to open file no/such/dir/out.hex.\n"},
      {"unwritable output: a directory",
       BoardImage(),
       {"--modline=" + kGainLine, "--outeeprom=outputs"},
       "ERROR: Failed to write file outputs: Is a directory.\n"},
      {"zero length block",
       BoardImage(),
       {"-s"},
       "ERROR: EEPROM block at offset 348 has an invalid length (0 bytes).\n",
       zero_length},
      {"block past the payload", BoardImage(), {"-s"}, "has an invalid length (60000 bytes).\n", past_end},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Inputs of the row before are removed, so that a factory copy does not stay around for rows
    // that do not use one.
    fs::remove(PathOf("in.hex"));
    fs::remove(PathOf("fcal.hex"));
    // The limit of 16000 parts the two large boards: near_full, with a filler of 15968, still goes
    // through WriteImage(), and big, with 16200, does not.
    if (!row.payload.empty())
      ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("in.hex"), 1, "KRV-A0042", row.payload));
    else if (row.board.filler > 16000) // larger than the updater writes: the tool's own writer
      WriteBytes("in.hex", zyncal::ImageFileBytes(zynupdater::EepromFileHeader(), BuildPayload(row.board)));
    else
      WriteImage(PathOf("in.hex"), row.board);
    // Swaps the roles: the row's board becomes the factory copy, and the base image written above
    // is replaced by the default board.
    if (Has(row.name, "FCAL")) {
      WriteImage(PathOf("fcal.hex"), row.board);
      WriteImage(PathOf("in.hex"), BoardImage());
    }
    // Taken after the inputs are in place and before the run, so any difference later is the
    // tool's doing.
    const auto before = Files();
    std::vector<std::string> args = row.args;
    if (row.args[0] != "-s")
      args.insert(args.begin(), "-p");
    args.push_back("--ineeprom=in.hex");
    // The unwritable rows bring their own --outeeprom.
    if (!Has(row.name, "unwritable"))
      args.push_back("--outeeprom=out.hex");
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, row.message)) << r.out;
    EXPECT_TRUE(EndsWith(r.out, kErrorEnd)) << r.out;
    EXPECT_EQ(Files(), before); // no output, no temporary file, inputs as they were
  }
}

// A block the updater's reader refuses goes out only when forced, and then
// with a warning.
TEST_F(CalUtilProcess, AForcedImageWithABlockMarkedInvalidIsWrittenWithAWarning) {
  std::vector<uint8_t> payload = BuildPayload(BoardImage());
  // BASIC is the first block, so this clears its marker. The checksums are made by the writer
  // below afterwards, which leaves the marker as the only thing wrong with the image.
  payload[16 + ee::kMarkerAt] = 0;
  ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("in.hex"), 1, "KRV-A0042", payload));
  const ProcessResult r = Run({"-p", "-f", "--modline=" + kGainLine, "--ineeprom=in.hex", "--outeeprom=out.hex"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "WARN: EEPROM content is written as forced, but block BASIC is marked invalid, and the "
                         "updater refuses it at the board.\n"))
      << r.out;
  EXPECT_TRUE(Exists("out.hex"));
  // The file is there, but the check the updater makes first still refuses it: --force changes
  // what the tool writes, not what a board accepts.
  EXPECT_TRUE(ReadCheckedImage(PathOf("out.hex")).empty());
}

// An output written over an older file keeps that file's mode; one that is
// a symbolic link stays one and its target gets the image.
TEST_F(CalUtilProcess, OutputsKeepTheirModeAndAreWrittenThroughLinks) {
  WriteImage(PathOf("in.hex"), BoardImage());
  WriteBytes("raw.bin", RawEeprom(4000));
  // The link's target sits in a folder of its own, so that the last loop can tell whether anything
  // else was left next to it.
  fs::create_directories(PathOf("kept"));
  const std::vector<std::string> patch = {"-p", "--modline=" + kGainLine, "--ineeprom=in.hex"};
  const std::vector<std::string> convert = {"-c", "--ineeprom=raw.bin"};
  // args refers to one of the two vectors above, which outlive the table. The loop copies it
  // before adding the output name. The 0444 row covers an older file that an ordinary user could
  // not open for writing.
  const struct {
    const char* name;
    mode_t mode;
    bool link;
    const std::vector<std::string>& args;
  } rows[] = {
      {"0600", 0600, false, patch},
      {"0640", 0640, false, patch},
      {"0444", 0444, false, patch},
      {"a link to a 0600 file", 0600, true, patch},
      {"converted over 0600", 0600, false, convert},
      {"converted through a link", 0640, true, convert},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // This removes a link itself and not what it points to, so the target is removed separately.
    // If a link from an earlier row stayed, the next plain file would be written through it into
    // the kept folder.
    fs::remove(PathOf("out.hex"));
    const std::string target = row.link ? "kept/out.hex" : "out.hex";
    fs::remove(PathOf(target));
    WriteFile(target, "older");
    // The mode is set after the file is written: 0444 would stand in the way of writing it, and
    // chmod() is not narrowed by the umask as a mode given at creation is.
    ASSERT_EQ(chmod(PathOf(target).c_str(), row.mode), 0);
    if (row.link) {
      // The link's text is relative and is resolved from the folder that holds the link, which is
      // the test's folder.
      ASSERT_EQ(symlink("kept/out.hex", PathOf("out.hex").c_str()), 0);
    }
    std::vector<std::string> args = row.args;
    args.push_back("--outeeprom=out.hex");
    const ProcessResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    struct stat st {};
    // lstat() looks at the name itself and so tells whether the link survived. The stat() below
    // looks at the file that has to hold the image and the old mode.
    ASSERT_EQ(lstat(PathOf("out.hex").c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), row.link);
    ASSERT_EQ(stat(PathOf(target).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.mode);
    EXPECT_FALSE(ReadCheckedImage(PathOf(target)).empty());
  }
  // A temporary file left behind in the target's folder would show up here.
  for (const auto& entry : fs::directory_iterator(PathOf("kept")))
    EXPECT_EQ(entry.path().filename(), "out.hex");
}

// Images that cannot be used, from a broken file to a sound one of an unsupported product, and
// then two the tool still lists: one larger than a board holds and one whose block list is cut
// short.
TEST_F(CalUtilProcess, DamagedOrForeignImagesAreRefused) {
  std::vector<uint8_t> file;
  {
    ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("good.hex"), 1, "KRV-A0042", BuildPayload(BoardImage())));
    const std::string bytes = zyntest::ReadFile(PathOf("good.hex"));
    file.assign(bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> flipped = file;
  // The file header takes 37 bytes, so this is byte 380 of the content. It lies in the block that
  // runs from 348 to 398, away from the lengths, so the checksum is what has to notice the change.
  flipped[37 + 380] ^= 0x10;
  std::vector<uint8_t> short_header = file;
  // Overwrites the header length stored at byte 24 of the file with 30, below the 37 bytes a
  // header takes.
  ee::StoreU32(&short_header[24], 30);
  BoardImage foreign;
  foreign.product = "ZYN43";
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The last file is only four bytes long, yet it gets the version message: the version is judged
  // before the rest of the header is asked for.
  const Row rows[] = {
      {"a flipped payload bit", flipped,
       "ERROR: EEPROM checksum mismatch.\nERROR: Could not open or use in.hex.Existing?\n"},
      {"a header shorter than 37 bytes", short_header, "ERROR: Could not open or use in.hex.Existing?\n"},
      {"a patch file", {2, 0, 0, 0}, "ERROR: Unsupported EEPROM file version.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteBytes("in.hex", row.bytes);
    const ProcessResult r = Run({"-l", "--ineeprom=in.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, row.message)) << r.out;
  }
  // This image is intact, so its serial and product are printed before the product is refused.
  WriteImage(PathOf("in.hex"), foreign);
  ProcessResult r = Run({"-l", "--ineeprom=in.hex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "INFO: (CURR) Serial: KRV-A0042 Product name: ZYN43          \n"
                         "ERROR: Non-supported product type detected. Aborting.\n"));
  r = Run({"-l", "--ineeprom=none.hex"});
  EXPECT_TRUE(Has(r.out, "ERROR: EEPROM file none.hex could not be opened. Exiting.\n" + kErrorEnd));

  // An image larger than a board holds is read and listed; an incomplete
  // list is listed as far as it goes and fails the run.
  BoardImage big;
  // With the 540 bytes of the other blocks this makes 20540, the total in the listing. The size
  // limit stops writing, not reading.
  big.filler = 20000;
  WriteBytes("big.hex", zyncal::ImageFileBytes(zynupdater::EepromFileHeader(), BuildPayload(big)));
  r = Run({"-l", "--ineeprom=big.hex"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Found EEPROM block FILLER   (length 20000 bytes) VER=0001 VALID\n"
                         "INFO: Found EEPROM block LAST     (length    18 bytes) VER=0000 VALID\n\n"
                         "Total EEPROM size is  20540 bytes.\n"))
      << r.out;
  std::vector<uint8_t> cut = BuildPayload(BoardImage());
  // The LAST block is the final 18 bytes, so cutting them leaves 540 - 18 = 522 bytes of whole
  // blocks with no end mark.
  cut.resize(cut.size() - 18);
  ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("cut.hex"), 1, "KRV-A0042", cut));
  r = Run({"-l", "--ineeprom=cut.hex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "INFO: Found EEPROM block CALDATE  (length   124 bytes) VER=0004 VALID\n\nTotal EEPROM "
                         "size is    522 bytes.\nERROR: The EEPROM block list is incomplete (no LAST block reached). "
                         "Aborting.\n"))
      << r.out;
}

TEST_F(CalUtilProcess, BaseNamesDeriveTheSixFileNames) {
  struct Row {
    std::string base;
    std::string derived; // path and base name as in the six names
  };
  // The base name is cut to 16 characters: "KRV-A0042-and-a-" is exactly that long. The folder in
  // the third row is longer than 16 and must stay whole.
  const Row rows[] = {
      {"KRV-A0042", "KRV-A0042"},
      {"KRV-A0042-and-a-long-tail", "KRV-A0042-and-a-"},
      // Only the base name is cut: a cut directory names another folder.
      {"a-folder-of-a-long-name/KRV-A0042-and-a-long-tail", "a-folder-of-a-long-name/KRV-A0042-and-a-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.base);
    fs::create_directories(PathOf("a-folder-of-a-long-name"));
    const std::string d = row.derived;
    // Images exist only under the cut name, so a run that used the full name would find nothing to
    // open. No factory copy is written for the DB board: its name is still listed, and the run
    // succeeds without it.
    WriteImage(PathOf(d + "_eeprom_dump.hex"), BoardImage());
    WriteImage(PathOf(d + "_eeprom_fcal_dump.hex"), BoardImage());
    BoardImage db;
    db.product = "ZYN21DB";
    WriteImage(PathOf(d + "_eeprom_db_dump.hex"), db);
    // Target 3 has bits 0 and 1 set. Bit 1 is what brings in the DB image, and the checks below
    // expect a modified file for both boards.
    const ProcessResult r = Run({"-V", "-v", "--ineeprombasename=" + row.base, "--ineepromtarget=3"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, " EEPROM FILE           : " + d + "_eeprom_dump.hex\n EEPROM FILE (FCAL)    : " + d +
                               "_eeprom_fcal_dump.hex\n EEPROM FILE (DB)      : " + d +
                               "_eeprom_db_dump.hex\n EEPROM FILE (DB)(FCAL): " + d + "_eeprom_db_fcal_dump.hex\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: (DB)(CURR) Opened EEPROM file: " + d + "_eeprom_db_dump.hex\n"));
    EXPECT_TRUE(Exists(d + "_eeprom_modified.hex"));
    EXPECT_TRUE(Exists(d + "_eeprom_db_modified.hex"));
    EXPECT_FALSE(OutputBlocks(d + "_eeprom_db_modified.hex").empty());
  }
}

// A command addressed to the DB board changes a value there, while the record of the change, the
// CALDATE stamp, is made on the main board.
TEST_F(CalUtilProcess, DaughterBoardEditsGoToTheDbImage) {
  BoardImage main;
  main.product = "ZYN5";
  BoardImage db;
  db.product = "ZYN5DCDB";
  db.serial = "KRV-B0007";
  // Without a CALDATE block in the DB image, one in the output could only have been added by the
  // run.
  db.caldate_revision = -1;
  db.refcal = 30000;
  WriteImage(PathOf("mb.hex"), main);
  WriteImage(PathOf("db.hex"), db);
  WriteImage(PathOf("dbfcal.hex"), db);
  // The device entry ties the command to the serial of the DB board. The main board has another
  // serial, so the command fits only when the DB image is opened too.
  const std::vector<std::string> args = {"-p",
                                         "--modline=---;device=KRV-B0007;modify,parameter=refcal,op=+,value=-100",
                                         "--ineeprom=mb.hex",
                                         "--ineepromdb=db.hex",
                                         "--ineepromdbfcal=dbfcal.hex",
                                         "--outeeprom=mb-out.hex",
                                         "--outeepromdb=db-out.hex",
                                         "--dateoverride=2024-02-29"};
  // Without bit 1 of the target mask no DB image is opened.
  ProcessResult r = Run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Target serial number in modification instruction do not match")) << r.out;
  std::vector<std::string> with_db = args;
  // 0x2 is bit 1 alone. The main image is read and written all the same, since it takes the stamp.
  with_db.push_back("--ineepromtarget=0x2");
  r = Run(with_db);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: (DB)(FCAL) Serial: KRV-B0007 Product name: ZYN5DCDB       \n")) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Modifying ZYN5 block of version 0002....found FCAL block version 0002...\n"
                         "INFO: Modifying value of 30000 (FCAL=30000) to value of 29900.\n"));
  // Both images count as altered: the DB image by the value, 30000 - 100 = 29900, and the main one
  // by the stamp.
  EXPECT_TRUE(Has(r.out, "INFO: EEPROM content was altered during modification.\n"
                         "INFO: DB-EEPROM content was altered during modification.\n"));
  const zyncal::BlockList db_out = OutputBlocks("db-out.hex");
  // BlockI16() gives a signed number. The cast compares it as an unsigned 16 bit value, which
  // would also hold for a value above 32767.
  EXPECT_EQ(uint16_t(BlockI16(*zyncal::FindBlock(db_out, "ZYN5    "), ee::zyn5::kDacCal)), 29900);
  EXPECT_EQ(zyncal::FindBlock(db_out, "CALDATE "), nullptr); // the stamp goes to the main board
  const zyncal::BlockList main_out = OutputBlocks("mb-out.hex");
  const zyncal::EepromBlockRecord* caldate = zyncal::FindBlock(main_out, "CALDATE ");
  ASSERT_NE(caldate, nullptr);
  // Bit 31 together with bit 2: a refcal change marks another bit than the gain change of the
  // default board, which gives 0x80000001.
  EXPECT_EQ(ee::LoadU32(&caldate->data[cd::kFieldCalibrationType]), 0x80000004u);
}

// A board EEPROM of a ZYN21: its directory and, at 16384, the same as the
// factory copy.
std::string BoardEeprom() {
  // The memory is 0x8000 = 32768 bytes, two halves of 16384. Each starts with the same directory,
  // and the bytes after it keep the erased value 0xFF.
  const std::vector<uint8_t> directory = BuildPayload(BoardImage());
  std::vector<uint8_t> eeprom(0x8000, 0xFF);
  std::copy(directory.begin(), directory.end(), eeprom.begin());
  std::copy(directory.begin(), directory.end(), eeprom.begin() + 16384);
  return std::string(eeprom.begin(), eeprom.end());
}

// The file names and formats of the two programs have to fit together without help: the updater
// dumps, the tool patches the dump, and the updater writes the result back to the simulated board.
TEST_F(CalUtilProcess, RoundTripThroughTheUpdaterAndASimulatedBoard) {
  fs::create_directories(PathOf("sc"));
  WriteFile("sc/scenario.txt", "Zyn21Usb2\n");
  WriteFile("sc/board1.eeprom", BoardEeprom());
  // Runs the twin with the scenario folder in its environment. The board's memory is a file there,
  // so what one call writes is what the test reads afterwards.
  const auto twin = [this](std::vector<std::string> args) {
    return RunProcess(
        {ZYNUPDATER_TWIN, std::move(args), {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")}, "", true, ""});
  };
  // The dump names its files by the board's serial number. These are the names the tool derives
  // from --ineeprombasename=KRV-A0042, so the next step needs no file names.
  ProcessResult r = twin({"-d", "1", "--eepromdump=2"});
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(Exists("KRV-A0042_eeprom_dump.hex"));
  ASSERT_TRUE(Exists("KRV-A0042_eeprom_fcal_dump.hex"));

  r = Run({"--ineeprombasename=KRV-A0042", "-p", "-l", "--modline", kGainLine});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: (FCAL) Serial: KRV-A0042 Product name: ZYN21          \n"));
  EXPECT_TRUE(Has(r.out, "INFO: Modifying value of 1100 (FCAL=1100) to value of 1111.\n"));
  const std::string listed = "INFO: Found EEPROM block ZYNPRCAL (length    50 bytes) VER=0002 VALID\n";
  // Searching from one character after the first match finds only a second one. If there is no
  // match at all, npos + 1 wraps to 0, the whole text is searched again and the check fails as it
  // should.
  EXPECT_TRUE(Has(r.out.substr(r.out.find(listed) + 1), listed)); // before and after
  EXPECT_TRUE(EndsWith(r.out, kDone));

  // The updater's own reader accepts it: checksums, directory, serial.
  std::vector<uint8_t> payload;
  zynupdater::EepromFileHeader header;
  ASSERT_EQ(zynupdater::ReadEepromImageFile(PathOf("KRV-A0042_eeprom_modified.hex"), &payload, &header), 0);
  EXPECT_STREQ(header.serial, "KRV-A0042");
  EXPECT_EQ(BlockI16(*zyncal::FindBlock(OutputBlocks("KRV-A0042_eeprom_modified.hex"), "ZYNPRCAL"), 26), 1111);

  r = twin({"-d", "1", "--eepromwrite", "-F", "KRV-A0042_eeprom_modified.hex"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string saved = zyntest::ReadFile(PathOf("sc/board1.eeprom"));
  // The iterators below reach 16384 bytes into the text, so a shorter file must stop the test
  // here.
  ASSERT_GE(saved.size(), 16384u);
  zyncal::BlockList board;
  zyncal::WalkBlocks(std::vector<uint8_t>(saved.begin(), saved.begin() + 16384), &board);
  // The walk reads the window up to LAST and ignores the erased rest.
  ASSERT_TRUE(zyncal::IsComplete(board));
  EXPECT_EQ(BlockI16(*zyncal::FindBlock(board, "ZYNPRCAL"), 26), 1111);
  const zyncal::EepromBlockRecord* caldate = zyncal::FindBlock(board, "CALDATE ");
  // No date override is given, so the stamp carries the day of the run and only its form can be
  // checked.
  EXPECT_TRUE(std::regex_match(BlockText(*caldate, cd::kFieldCalibrationDate), std::regex(R"(\d{4}-\d{2}-\d{2})")));
  EXPECT_EQ(ee::LoadU32(&caldate->data[cd::kFieldCalibrationType]), 0x80000001u);
  EXPECT_EQ(BlockI16(*caldate, cd::kModificationCounter), 1);
  // The factory copy stays as it was.
  EXPECT_EQ(saved.substr(16384), BoardEeprom().substr(16384));
}

} // namespace
