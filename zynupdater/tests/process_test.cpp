// zynupdater as a process: the real program with no board, copies of it
// beside a stand-in legacy program that records its arguments, and the
// simulation twin on scenario boards, whose flash and EEPROM are compared
// byte for byte before and after each run.
#include "Fixtures.h"
#include "EepromFile.h"
#include "EepromImage.h"
#include "FlashBoard.h"
#include "HexFiles.h"
#include "ProcessRun.h"
#include "TempDirFixture.h"
#include "Updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using namespace zynupdater_test;
namespace fs = std::filesystem;

namespace {

const std::string kDone = "\nINFO: Done\n";
const std::string kErrorEnd = "\nAn error occured, exiting.\nUse --help to list available options.\n";
// A stopped run ends with what the stop left: no error line follows.
const std::string kStopEnd;
// A question answered no (none without a terminal) ends a run without the
// error exit's lines.
const std::string kDeclinedEnd =
    "\nINFO: There is no terminal to answer the question, so the answer is no; nothing was written.\n";
// How a refused run ends: its decline, or the error exit.
const std::string& RefusedEnd(const std::string& name) {
  return name.find("declined") != std::string::npos ? kDeclinedEnd : kErrorEnd;
}
std::string Tail(const std::string& out, const std::string& end) {
  return out.substr(out.size() - std::min(out.size(), end.size()));
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> Reversed(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> r(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    r[i] = bytes[bytes.size() - 1 - i];
  return r;
}

class ProcessTest : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(PathOf(".local/share"));
    fs::create_directories(PathOf("sc"));
  }

  ProcessResult Real(std::vector<std::string> args) {
    ProcessSpec spec{ZYNUPDATER_PROGRAM, std::move(args), {"HOME=" + Dir()}, "", true, ""};
    return RunProcess(spec);
  }
  ProcessSpec TwinSpec(std::vector<std::string> args) {
    // Files a run leaves in its directory (readout.bit) stay in the test's.
    return ProcessSpec{
        ZYNUPDATER_TWIN, std::move(args), {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")}, "", true, Dir()};
  }
  ProcessResult Twin(std::vector<std::string> args) { return RunProcess(TwinSpec(std::move(args))); }

  // The boards, one line each; every board starts with old firmware and a
  // written EEPROM, so any erase or write shows.
  void Scenario(const std::string& lines, const std::vector<size_t>& flash_sizes, size_t banks = 1) {
    fs::remove_all(PathOf("sc"));
    fs::create_directories(PathOf("sc"));
    WriteFile("sc/scenario.txt", lines);
    for (size_t n = 1; n <= flash_sizes.size(); ++n) {
      const std::vector<uint8_t> old = Pattern(flash_sizes[n - 1], uint8_t(n));
      WriteBytes(Board(n, "flash1"), old);
      if (banks > 1)
        WriteBytes(Board(n, "flash2"), Reversed(old));
      const std::vector<uint8_t> eeprom = Pattern(0x8000, uint8_t(n + 100));
      WriteBytes(Board(n, "eeprom"), eeprom);
    }
  }
  std::string Board(size_t n, const char* what) const { return PathOf("sc/board" + std::to_string(n) + "." + what); }
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(PathOf("sc")))
      if (entry.path().extension() != ".log" && entry.path().filename() != "scenario.txt")
        all[entry.path().filename()] = zyntest::ReadFile(entry.path());
    return all;
  }
  // The image file; *flash gets the bytes as they must lie in flash.
  std::string ImageFile(const std::string& name, uint32_t fpga_id, std::vector<uint8_t>* flash = nullptr) {
    WriteBytes(PathOf(name), FirmwareImage(fpga_id, 3000, flash));
    return PathOf(name);
  }
  bool FlashHolds(size_t n, const std::vector<uint8_t>& image) const {
    const std::string flash = zyntest::ReadFile(Board(n, "flash1"));
    if (flash.size() < image.size())
      return false;
    for (size_t i = 0; i < image.size(); ++i)
      if (uint8_t(flash[i]) != image[i]) {
        ADD_FAILURE() << "flash byte " << i << ": " << int(uint8_t(flash[i])) << ", image " << int(image[i]);
        return false;
      }
    return true;
  }
};

constexpr size_t k16M = 0x1000000;

TEST_F(ProcessTest, RealProgramUsageVersionAndEmptyListing) {
  ProcessResult r = Real({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("=======================================================================\nZYNUpdater", 0), 0u);
  EXPECT_TRUE(Has(r.out, "\n\nUsage: zynupdater [OPTIONS]\n"));
  r = Real({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "INFO: ZYNUpdater revision: 2023.1\nINFO: ZYNAPI     revision: "));
  r = Real({"--list"});
  EXPECT_EQ(r.status, 0);
  const std::string line(72, '-');
  EXPECT_TRUE(Has(r.out, "Dev\tVID \tPID \tHWIF             Name             Family   FPGAs   S/N\n" + line + "\n" + line +
                             "\n" + kDone));
  EXPECT_EQ(zyntest::ReadFile(PathOf(".local/share/KRVX/ZYNDevices.txt")), "");
  struct stat st {};
  ASSERT_EQ(stat(PathOf(".local/share/KRVX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ProcessTest, LetterCommandsGoToTheLegacyProgramBesideIt) {
  fs::create_directories(PathOf("bin"));
  const std::string copy = PathOf("bin/zynupdater"), legacy = PathOf("bin/zynupdater_legacy");
  fs::copy_file(ZYNUPDATER_PROGRAM, copy);
  WriteFile("bin/zynupdater_legacy", "#!/bin/sh\n: > \"$0.args\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> "
                                     "\"$0.args\"; done\nexit 7\n");
  fs::permissions(legacy, fs::perms::owner_all);
  struct Row {
    std::vector<std::string> args;
    std::string recorded;
  };
  const Row rows[] = {
      {{"?"}, ""},
      {{"?u", "x"}, ""},
      {{"u", "/tmp/fw file.mcs", "plain", "\"/a b\"", "C:\\fw", "", "1:2"},
       "u\n\"/tmp/fw file.mcs\"\nplain\n\"/a b\"\n\"C:\\fw\"\n\n1:2\n"},
      {{"Z", "a b"}, "Z\n\"a b\"\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    ProcessResult r = RunProcess({copy, row.args, {}, "", true, ""});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, ""); // replaced before the banner
    EXPECT_EQ(zyntest::ReadFile(legacy + ".args"), row.recorded);
  }
  // A path longer than the hand-off carries is refused, not cut.
  ProcessResult r = RunProcess({copy, {"u", "/" + std::string(510, 'p')}, {}, "", true, ""});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Has(r.out, "ERROR: Arguments indicated legacy invocation, but an error occurred when launching legacy "
                         "ZYNUpdater (Error 7).\n"));
  // No sibling: no search of the PATH either.
  fs::remove(legacy);
  fs::remove(legacy + ".args");
  r = RunProcess({copy, {"?"}, {"PATH=" + PathOf("bin") + ":/usr/bin:/bin"}, "", true, ""});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "ERROR: Arguments indicated legacy invocation, but an error occurred when launching legacy "
                   "ZYNUpdater (Error 2).\nERROR: Tried to start " +
                       legacy + ".\n");
}

// Every option the program takes is in its help: --help, or for the EEPROM
// options the text --help points to.
TEST_F(ProcessTest, HelpNamesEveryAcceptedOption) {
  const ProcessResult usage = Real({"--help"}), eeprom = Real({"--eepromhelp"});
  ASSERT_EQ(usage.status, 0);
  ASSERT_EQ(eeprom.status, 0);
  const std::string both = usage.out + eeprom.out;
  for (const std::string& name : zynupdater::OptionNames()) {
    // As a whole word: "--list" alone is not found in "--list-images".
    bool found = false;
    for (size_t at = both.find("--" + name); at != std::string::npos && !found; at = both.find("--" + name, at + 1)) {
      const char next = both[at + 2 + name.size()];
      found = next == '=' || next == ' ' || next == '\t' || next == '\n';
    }
    EXPECT_TRUE(found) << "--" << name;
  }
  EXPECT_TRUE(Has(usage.out, "\n  --eepromhelp           \tDisplay commands for advanced device EEPROM handling\n"
                             "Exit status:\n"));
}

// The programs as built: zynupdater hands letter commands to the legacy
// program built beside it, as after an install.
TEST_F(ProcessTest, BuiltProgramHandsLetterCommandsToTheBuiltLegacyProgram) {
  ProcessResult r = Real({"?"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "WARN : Please supply arguments.\n")) << r.out;
  // A command that needs no board, so the machine's boards do not matter.
  r = Real({"r"});
  EXPECT_TRUE(Has(r.out, "INFO : ZYNUpdater revision is 2023.1.\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nINFO : Finished")) << r.out;
}

// A new account has no ~/.local/share: both listings make the whole path
// and write the list; where the path cannot be made, they say so.
TEST_F(ProcessTest, ListingsMakeThePerUserFolderOrSayTheListIsNotWritten) {
  Scenario("Zyn21Usb2\n", {k16M});
  const std::string list = PathOf(".local/share/KRVX/ZYNDevices.txt");
  // "l" goes to the legacy twin, whose status is the number of boards found.
  const std::pair<const char*, int> rows[] = {{"--list", 0}, {"l", 1}};
  for (const auto& [letters, status] : rows) {
    SCOPED_TRACE(letters);
    fs::remove_all(PathOf(".local"));
    ProcessResult r = Twin({letters});
    EXPECT_EQ(r.status, status) << r.out;
    EXPECT_FALSE(Has(r.out, "ERROR")) << r.out;
    ASSERT_TRUE(fs::is_regular_file(list)) << r.out;
    EXPECT_EQ(zyntest::ReadFile(list).rfind("1 ", 0), 0u) << zyntest::ReadFile(list);
    for (const char* level : {".local", ".local/share", ".local/share/KRVX"}) {
      struct stat st {};
      ASSERT_EQ(stat(PathOf(level).c_str(), &st), 0) << level;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
    }
    // ~/.local is a file: the list cannot be written, and the run says so
    // (zynupdater with its failure status).
    fs::remove_all(PathOf(".local"));
    WriteFile(".local", "");
    r = Twin({letters});
    EXPECT_EQ(r.status, status == 0 ? 1 : status) << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: Failed to open device list file " + list + ".")) << r.out;
    fs::remove(PathOf(".local"));
  }
}

// The library's trace files go to the per-user folder, and only when asked.
TEST_F(ProcessTest, LogLevelWritesTraceFilesIntoThePerUserFolder) {
  Scenario("Zyn21Usb2\n", {k16M});
  const auto traces = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Dir()))
      if (entry.path().filename().string().find("_trace.log") != std::string::npos)
        names.push_back(fs::relative(entry.path(), Dir()).string());
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(Twin({"--list"}).status, 0);
  EXPECT_TRUE(traces().empty());
  const ProcessResult r = Twin({"--list", "--log-level=3"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(traces(), (std::vector<std::string>{".local/share/KRVX/krv_device_t21_usb_00000000_trace.log",
                                                ".local/share/KRVX/krv_zyncontrolunit_trace.log"}));
}

struct RoadRow {
  const char* profile;
  const char* file;
  uint32_t fpga_id;
  std::vector<std::string> image; // the V6 on PCIe has no default image
};

TEST_F(ProcessTest, TwinErasesUpdatesAndVerifiesEachKindOfBoard) {
  const RoadRow rows[] = {
      {"V6Pcie", "zyn504_fw.mcs", kV6Id, {"-i", "0"}},
      {"V6Usb2", "ZYN504_fw.mcs", kV6Id, {}},
      {"Zyn21Usb2", "zyn21_fw_r17.mcs", kZyn21Id, {}},
  };
  for (const RoadRow& row : rows) {
    SCOPED_TRACE(row.profile);
    Scenario(std::string(row.profile) + "\n", {k16M});
    std::vector<uint8_t> image;
    const std::string file = ImageFile(row.file, row.fpga_id, &image);
    std::vector<std::string> args = {"-d", "1", "-e", "-u", "-v", "-F", file, "--time"};
    args.insert(args.end(), row.image.begin(), row.image.end());
    ProcessResult r = Twin(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "WARNING!"));
    for (const char* text : {"\nINFO: Erasing flash image 0.\n", "\nINFO: Erase successful.\n",
                             "\nINFO: Updating flash image 0 from file.\n", "\nINFO: Update successful.\n",
                             "\nINFO: Verification successful.\n", "\n\n---- Timing statistics ----",
                             "\nStartup                  - Elapsed time: ", "\nFile verification        - Elapsed",
                             "\nErase                    - Elapsed", "\nVerify                   - Elapsed",
                             "\nFinish                   - Elapsed", "\nTotal elapsed time: "})
      EXPECT_TRUE(Has(r.out, text)) << text << "\n" << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - kDone.size()), kDone);
    EXPECT_TRUE(FlashHolds(1, image));
    EXPECT_FALSE(zyntest::ReadFile(Board(1, "log")).empty());
  }
}

TEST_F(ProcessTest, BoardsWithoutImageSlotsSayListingIsNotForThemAndStayInTheirFirmware) {
  Scenario("Zyn21Usb2\nV6Pcie\n", {k16M, k16M});
  for (const char* device : {"1", "2"}) {
    SCOPED_TRACE(device);
    const auto before = Contents();
    ProcessResult r = Twin({"-d", device, "--list-images"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "=\n\nERROR: Listing images is not supported on this platform.\n" + kErrorEnd)) << r.out;
    EXPECT_EQ(Contents(), before);
  }
  // The V6 on PCIe enters its bootloader only for the flash road, after
  // the arguments: a run refused for its missing image reboots nothing.
  ProcessResult r = Twin({"-d", "2", "-e", "-u", "-f", "-F", ImageFile("zyn504_fw.mcs", kV6Id)});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: Image number must be specified for this device.\n")) << r.out;
  EXPECT_EQ(zyntest::ReadFile(Board(2, "reboot.log")), "");
  // A read-only run returns it to its firmware, also when it fails; one
  // that wrote stays in the bootloader.
  std::vector<uint8_t> image;
  const std::string file = ImageFile("zyn504_fw.mcs", kV6Id, &image);
  ASSERT_EQ(Twin({"-d", "2", "-i", "0", "-e", "-u", "-F", file}).status, 0);
  EXPECT_EQ(zyntest::ReadFile(Board(2, "reboot.log")), "0\n");
  r = Twin({"-d", "2", "-i", "0", "-v", "-F", file});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Returning the device to its firmware.\n")) << r.out;
  EXPECT_EQ(zyntest::ReadFile(Board(2, "reboot.log")), "0\n1\n");
  WriteBytes(Board(2, "flash1"), std::string(k16M, '\xFF'));
  r = Twin({"-d", "2", "-i", "0", "-v", "-F", file});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: Mismatch detected at byte 0x00000000!")) << r.out;
  EXPECT_EQ(zyntest::ReadFile(Board(2, "reboot.log")), "0\n1\n"); // each run's own

  r = Twin({"--has-spi", "-d", "2"});
  EXPECT_EQ(r.status, 246);
  EXPECT_TRUE(Has(r.out, "INFO: SPI not present.\n"));
  EXPECT_FALSE(Has(r.out, "ERROR"));
}

TEST_F(ProcessTest, AWriteThatFailsMidwaySaysWhatTheBoardHolds) {
  struct Row {
    const char* scenario;
    std::vector<std::string> args;
    const char* says;
    const char* way_back; // as the board takes it: V6 over PCIe needs its image number
  };
  const Row rows[] = {
      {"V6Pcie fail_request=40 fail_count=100000", {"-i", "0", "-e", "-u"}, "is now partly written", "-i 0 -e -u"},
      {"V6Pcie fail_request=5 fail_count=100000", {"-i", "0", "-e", "-u"}, "may now be partly erased", "-i 0 -e -u"},
      {"Zyn21Usb2 fail_usb_request=138", {"-e", "-u"}, "is now partly written", "-e -u"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scenario);
    Scenario(std::string(row.scenario) + "\n", {k16M});
    std::vector<std::string> args = {"-d", "1", "-f", "-F", ImageFile("fw.mcs", kV6Id)};
    args.insert(args.end(), row.args.begin(), row.args.end());
    if (std::string(row.scenario).rfind("Zyn21", 0) == 0)
      args[4] = ImageFile("fw21.mcs", kZyn21Id);
    const ProcessResult r = Twin(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("\nERROR: Flash image 0 ") + row.says +
                               ": the board will not boot it until a write\n       to it succeeds. Erase and "
                               "update the image again (" + row.way_back + ") to restore it.\n" + kErrorEnd))
        << r.out;
    EXPECT_FALSE(Has(r.out, "INFO: Update successful."));
  }
}

TEST_F(ProcessTest, PromptsAnswerYesOnlyForAPersonSayingSo) {
  struct Row {
    const char* answer;
    int status;
  };
  const Row rows[] = {{"y\n", 0}, {"Yes\n", 0}, {"n\n", 1}, {"YES\n", 1}, {"\n", 1}, {"\x04", 1}};
  const std::string prompt = "Are you sure you want to continue? [y/N] ";
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.answer)));
    Scenario("V6Pcie\n", {k16M});
    const auto before = Contents();
    std::vector<uint8_t> image;
    const std::string file = ImageFile("fw.mcs", kV6Id, &image);
    ProcessResult r = RunOnTerminal(TwinSpec({"-d", "1", "-i", "0", "-e", "-u", "-F", file}), prompt, row.answer);
    EXPECT_EQ(r.status, row.status) << r.out;
    EXPECT_TRUE(Has(r.out, "WARNING!: The file name does not contain the target device name (zyn504).\r\n" + prompt))
        << r.out;
    if (row.status == 0) {
      EXPECT_TRUE(FlashHolds(1, image));
    } else {
      EXPECT_EQ(Contents(), before);
      EXPECT_TRUE(Has(r.out, "\r\nINFO: The user declined; nothing was written.\r\n")) << r.out;
      EXPECT_FALSE(Has(r.out, "Use --help")) << r.out;
    }
  }
  // Without a terminal nothing is asked: a pipe saying yes is not heard.
  Scenario("V6Pcie\n", {k16M});
  const auto before = Contents();
  ProcessSpec piped = TwinSpec({"-d", "1", "-i", "0", "-e", "-u", "-F", ImageFile("fw.mcs", kV6Id)});
  piped.null_input = false;
  piped.input = "y\n";
  ProcessResult r = RunProcess(piped);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Has(r.out, prompt));
  EXPECT_TRUE(Has(r.out, "WARNING!: The file name does not contain the target device name (zyn504).\n\nINFO: There "
                         "is no terminal to answer the question, so the answer is no; nothing was written.\n"))
      << r.out;
  EXPECT_EQ(Contents(), before);
  // --force skips the check.
  r = Twin({"-d", "1", "-i", "0", "-e", "-u", "-f", "-F", ImageFile("fw.mcs", kV6Id)});
  EXPECT_EQ(r.status, 0) << r.out;
}

struct GuardRow {
  const char* name;
  const char* scenario;
  size_t boards, banks;
  std::vector<std::string> args;
  const char* says;
};

TEST_F(ProcessTest, GuardsLeaveEveryBoardAsItWas) {
  const std::string v6 = ImageFile("zyn504_fw.mcs", kV6Id);
  const std::string wrong = ImageFile("zyn504_other.mcs", kZyn21Id);
  const std::string v5 = ImageFile("zyn318_fw.mcs", kV5Id);
  const std::string nameless = ImageFile("fw.mcs", kV6Id);
  const GuardRow rows[] = {
      {"declined name check", "V6Usb2\n", 1, 1, {"-d", "1", "-e", "-u", "-F", nameless}, "WARNING!: The file name"},
      {"FPGA ID mismatch", "V6Pcie\n", 1, 1, {"-d", "1", "-i", "0", "-e", "-u", "-F", wrong}, ""},
      {"V5 without --fpga",
       "V5Usb2\n",
       1,
       2,
       {"-d", "1", "-e", "-u", "-F", v5},
       "ERROR: FPGA number must be entered for this device.\n"},
      {"no operation", "V6Pcie\n", 1, 1, {"-d", "1"}, "ERROR: No device operation selected.\n"},
      {"hard reset alone", "V6Pcie\n", 1, 1, {"--hard-reset", "-d", "1"}, "ERROR: --hard-reset requires --sysman.\n"},
  };
  for (const GuardRow& row : rows) {
    SCOPED_TRACE(row.name);
    Scenario(row.scenario, std::vector<size_t>(row.boards, row.banks > 1 ? 8192 * 528 : k16M), row.banks);
    const auto before = Contents();
    ProcessResult r = Twin(row.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, row.says)) << r.out;
    EXPECT_EQ(Tail(r.out, RefusedEnd(row.name)), RefusedEnd(row.name));
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(zyntest::ReadFile(Board(1, "log")), "");
  }
  // Board 1 busy: -d 2 writes board 2 and nothing else.
  Scenario("V6Usb2 busy\nV6Usb2\n", {k16M, k16M});
  auto before = Contents();
  std::vector<uint8_t> image;
  ProcessResult r = Twin({"-d", "2", "-e", "-u", "-v", "-F", ImageFile("zyn504_fw.mcs", kV6Id, &image)});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(FlashHolds(2, image));
  auto after = Contents();
  for (const char* f : {"board1.flash1", "board1.eeprom", "board2.eeprom"})
    EXPECT_EQ(after[f], before[f]) << f;
  EXPECT_EQ(zyntest::ReadFile(Board(1, "log")), "");
}

TEST_F(ProcessTest, TwinManagesSystemManagerImages) {
  for (const char* board : {"ConfigurationManager", "Zyn43"}) {
    SCOPED_TRACE(board);
    Scenario(std::string(board) + "\n", {});
    std::vector<uint8_t> image;
    const std::string file = ImageFile("fw_r5.mcs", kV6Id, &image);
    ProcessResult r = Twin({"-d", "1", "-i", "1", "-e", "-u", "-v", "-f", "-F", file});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: Placing the image starting at address 0x01000000.\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: Verifying MD5 hash value... done.\n"));
    const std::string flash = zyntest::ReadFile(PathOf("sc/sm1.flash"));
    ASSERT_GE(flash.size(), 8u + image.size());
    EXPECT_EQ(flash.compare(8, image.size(), std::string(image.begin(), image.end())), 0);

    struct Row {
      std::vector<std::string> args;
      const char* says;
    };
    const Row rows[] = {
        {{"-d", "1", "--list-images"}, "\nImage  1\n--------\n         Size: 3 kB (3000 B)\n     Revision: 5\n"},
        {{"-d", "1", "--set-default-image=1"}, "INFO: Image 1 is now the default image.\n"},
        {{"-d", "1", "--show-memory-layout"}, "\n 0x01000000      1   16 MB\n 0x02000000      -   16 MB\n"},
        {{"-d", "1", "--sysman", "--force", "-F", file}, "INFO: Image switch successful.\n"},
        {{"-d", "1", "--list-sensors"}, "INFO: Found "},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::PrintToString(row.args));
      r = Twin(row.args);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(Has(r.out, row.says)) << r.out;
    }
    EXPECT_EQ(zyntest::ReadFile(PathOf("sc/sm1.firmware")), std::string(image.begin(), image.end()));

    // Refused: nothing of the board changes.
    WriteBytes(PathOf("big.mcs"), FirmwareImage(kV6Id, 1048577));
    const std::string named = ImageFile("zynsysman_zyn43_fw.mcs", kV6Id);
    const GuardRow refused[] = {
        {"above the largest image", " largest=1000", 0, 0, {"-d", "1", "-i", "2", "-e", "-u", "-f", "-F", ImageFile("fw.mcs", kV6Id)},
         "ERROR: The image is larger than the maximum image size:\n\n       3 kB > 1000 B (3000 B > 1000 B)\n"},
        {"sysman without force", "", 0, 0, {"-d", "1", "--sysman", "-F", named},
         "ERROR: Updating the system manager firmware requires the --force option."},
        {"sysman above 1 MiB", "", 0, 0, {"-d", "1", "--sysman", "--force", "-F", PathOf("big.mcs")},
         "ERROR: The file size is not expected to exceed 1 MB (1048576 B)\n"},
        {"occupied target", "", 0, 0, {"-d", "1", "-i", "1", "-u", "-f", "-F", file},
         "ERROR: Target image is already written, update cannot proceed."},
    };
    for (const GuardRow& row : refused) {
      SCOPED_TRACE(row.name);
      WriteFile("sc/scenario.txt", std::string(board) + row.scenario + "\n");
      const auto before = Contents();
      r = Twin(row.args);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_TRUE(Has(r.out, row.says)) << r.out;
      EXPECT_EQ(Contents(), before);
    }
    // A digest the system manager does not confirm leaves the image unfinished.
    WriteFile("sc/scenario.txt", std::string(board) + " digest_mismatch\n");
    r = Twin({"-d", "1", "-i", "2", "-e", "-u", "-f", "-F", file});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "\nERROR: MD5 mismatch (-77).\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "INFO: Wrote image"));
    const std::string records = zyntest::ReadFile(PathOf("sc/sm1.metadata"));
    ASSERT_EQ(records.size(), 4u * 120);
    EXPECT_NE(records[2 * 120 + 5], 1) << "image 2 became valid";
  }
}

TEST_F(ProcessTest, TwinChoosesTheBundleImageByTheBoardsUuid) {
  const auto host = [](const std::string& uuid) {
    std::string block(4096, '\xFF');
    block.replace(0, 50, std::string(50, '\0'));
    block[0] = 1;
    block.replace(2, uuid.size(), uuid);
    return block;
  };
  Scenario("ConfigurationManager\n", {});
  WriteBytes(PathOf("sc/sm1.host"), host("PCB-B"));
  ProcessResult r = Twin({"-d", "1", "-i", "1", "-e", "-u", "-v", "-F", Fixture("v09.mmcs")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Verifying MD5 hash value... done.\n")) << r.out;
  EXPECT_TRUE(Has(Twin({"-d", "1", "--list-images"}).out, "INFO: Device type UUID: PCB-B\n"));
  // No image of the bundle is made for this board: nothing is erased.
  WriteBytes(PathOf("sc/sm1.host"), host("PCB-Z"));
  const auto before = Contents();
  r = Twin({"-d", "1", "-i", "1", "-e", "-u", "-v", "-F", Fixture("v09.mmcs")});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: No compatible firmware image found for current hardware (UUID: PCB-Z).\n")) << r.out;
  EXPECT_EQ(Contents(), before);
}

// A board EEPROM: a directory for the serial, its factory copy at 16384
// when asked, the rest erased.
std::string EepromOf(const std::string& serial, uint8_t calibration, bool factory, const std::string& model = "ZYN21") {
  zyntest::EepromImage d;
  d.Add("BASIC   ", 3, zyntest::BlockData().Str(model, 16).To(66).Str(serial, 16).To(332));
  d.Add("CALDATE ", 4, zyntest::BlockData().Str("2024-03-0" + std::to_string(calibration), 16).To(124));
  d.Last();
  std::vector<uint8_t> eeprom = d.Build(0x8000);
  if (factory) {
    const std::vector<uint8_t> copy = d.Build();
    std::copy(copy.begin(), copy.end(), eeprom.begin() + zynupdater::kEepromFactoryAddress);
  }
  return std::string(eeprom.begin(), eeprom.end());
}

TEST_F(ProcessTest, TwinDumpsWritesPatchesAndRestoresTheEeprom) {
  Scenario("Zyn21Usb2\n", {k16M});
  WriteBytes(Board(1, "eeprom"), EepromOf("SPD-07001", 1, true));
  ProcessResult r = Twin({"-d", "1", "--eepromdump=2", "-F", PathOf("d.hex")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: EEPROM written to " + PathOf("d_fcal_dump.hex") + " successfully\n"));
  const std::string dumped = zyntest::ReadFile(PathOf("d.hex"));
  ASSERT_FALSE(dumped.empty());

  WriteBytes(Board(1, "eeprom"), EepromOf("SPD-07001", 5, true));
  r = Twin({"-d", "1", "--eepromwrite", "-F", PathOf("d.hex")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(zyntest::ReadFile(Board(1, "eeprom.log")).empty());
  r = Twin({"-d", "1", "--eepromdump", "-F", PathOf("e.hex")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(zyntest::ReadFile(PathOf("e.hex")), dumped);

  std::vector<uint8_t> block(40, 0x22);
  zyn::eeprom::StoreHeader(block.data(), 40, "ZYNPRCAL", 2);
  ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("p.hex"), zynupdater::kEepromPatchVersion, "SPD-07001", block));
  r = Twin({"-d", "1", "--eeprompatch", "-F", PathOf("p.hex")});
  ASSERT_EQ(r.status, 0) << r.out;
  r = Twin({"-d", "1", "--eepromlist"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "INFO: Found EEPROM block ZYNPRCAL (length    40 bytes) VER=0002 VALID\n"
                         "INFO: Found EEPROM block BASIC   "));
  const std::string patched = zyntest::ReadFile(Board(1, "eeprom")).substr(0, 16384);

  r = Twin({"-d", "1", "--eepromsetfcal", "--force", "--forceop"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = Twin({"-d", "1", "--eepromcheckfcal"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string eeprom = zyntest::ReadFile(Board(1, "eeprom"));
  const std::string other = EepromOf("SPD-07001", 9, false);
  WriteBytes(Board(1, "eeprom"), other.substr(0, 16384) + eeprom.substr(16384));
  r = Twin({"-d", "1", "--eepromresetfcal", "--force"});
  ASSERT_EQ(r.status, 0) << r.out;
  eeprom = zyntest::ReadFile(Board(1, "eeprom"));
  EXPECT_EQ(eeprom.substr(0, 530), patched.substr(0, 530));
}

TEST_F(ProcessTest, TwinRefusalsLeaveTheEepromAsItWas) {
  Scenario("Zyn21Usb2\n", {k16M});
  const std::string eeprom = EepromOf("SPD-07001", 1, true);
  WriteBytes(Board(1, "eeprom"), eeprom);
  const std::string foreign = EepromOf("SPD-99999", 1, false).substr(0, 490);
  const std::vector<uint8_t> other(foreign.begin(), foreign.end());
  ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("o.hex"), zynupdater::kEepromImageVersion, "SPD-99999", other));
  std::vector<uint8_t> block(40, 0);
  zyn::eeprom::StoreHeader(block.data(), 40, "ZYNPRCAL", 2);
  ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("p.hex"), zynupdater::kEepromPatchVersion, "SPD-99999", block));
  // For this board, but with an unmarked block, or with a LAST block.
  std::vector<uint8_t> unmarked = block;
  unmarked[4] = 0;
  ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("u.hex"), zynupdater::kEepromPatchVersion, "SPD-07001", unmarked));
  std::vector<uint8_t> last = block;
  last.resize(40 + 18);
  zyn::eeprom::StoreHeader(last.data() + 40, 18, "LAST    ", 0);
  ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("l.hex"), zynupdater::kEepromPatchVersion, "SPD-07001", last));
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row rows[] = {
      {{"--eepromwrite", "-F", PathOf("o.hex")}, "ERROR: Mismatch between digitizer and file serial number\n"},
      {{"--eeprompatch", "-F", PathOf("p.hex")}, "ERROR: Digitizer and patch serial number doesn't match.\n"},
      {{"--eeprompatch", "-F", PathOf("u.hex")},
       "ERROR: Patch block ZYNPRCAL is not marked valid (marker 0x00). Nothing written.\n"},
      {{"--eeprompatch", "-F", PathOf("l.hex")},
       "ERROR: Patch holds a LAST block, which a patch may not write. Nothing written.\n"},
      {{"--eepromresetfcal"}, "INFO: User selected to abort operation. Aborting.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    std::vector<std::string> args = {"-d", "1"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    ProcessResult r = Twin(args); // standard input from /dev/null
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, row.message)) << r.out;
    const std::string& end = row.args[0] == "--eepromresetfcal" ? kDeclinedEnd : kErrorEnd;
    EXPECT_EQ(Tail(r.out, end), end);
    EXPECT_EQ(zyntest::ReadFile(Board(1, "eeprom")), eeprom);
    EXPECT_EQ(zyntest::ReadFile(Board(1, "eeprom.log")), "");
  }
}

// A write-back cut by a power loss leaves the directory reading as invalid;
// with power back the same dump restores the board, user calibration and
// all, checked against the serial of its factory copy.
TEST_F(ProcessTest, TwinRestoresACutEepromWriteFromTheSameDump) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  // The factory calibrated on the 1st, the user on the 7th.
  const std::string factory = EepromOf("KRV-A0001", 1, true);
  const std::string user = EepromOf("KRV-A0001", 7, false).substr(0, zynupdater::kEepromWindowSize);
  WriteBytes(Board(1, "eeprom"), user + factory.substr(user.size()));
  ProcessResult r = Twin({"-d", "1", "--eepromdump=2"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string dump = "KRV-A0001_eeprom_dump.hex";
  ASSERT_TRUE(fs::exists(PathOf(dump)));

  WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001 eeprom_power_cut=100\n");
  r = Twin({"-d", "1", "--eepromwrite", "-F", dump});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Failed to update EEPROM. Contents may be corrupted.\n")) << r.out;
  ASSERT_EQ(zyntest::ReadFile(Board(1, "eeprom")).substr(0, 4), std::string(4, '\xFF'));

  // Power back: the listing says what brings the board back, and the same
  // write does.
  WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001\n");
  r = Twin({"-d", "1", "--eepromlist"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: The EEPROM directory is blank or cut. Writing this board's dump back with "
                         "--eepromwrite -F KRV-A0001_eeprom_dump.hex restores it with its user calibration; "
                         "--eepromresetfcal --force restores the factory copy and loses all user calibration data.\n"))
      << r.out;
  r = Twin({"-d", "1", "--eepromwrite", "-F", dump});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: The EEPROM directory is blank or cut; the serial number KRV-A0001 is taken from "
                         "its BASIC block, which still stands.\n"))
      << r.out;
  const std::string restored = zyntest::ReadFile(Board(1, "eeprom"));
  EXPECT_EQ(restored.substr(0, user.size()), user);
  EXPECT_EQ(restored.substr(user.size()), factory.substr(user.size()));
  EXPECT_TRUE(Has(restored.substr(0, user.size()), "2024-03-07"));
  r = Twin({"-d", "1", "--eepromlist"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Found EEPROM block BASIC    (length   332 bytes) VER=0003 VALID\n"
                         "INFO: Found EEPROM block CALDATE  (length   124 bytes) VER=0004 VALID\n"))
      << r.out;
}

// The commands a text names: each "--eepromwrite" or "--eepromresetfcal"
// with the options and file that follow it.
std::vector<std::vector<std::string>> NamedCommands(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c != ' ' && c != '\n') {
      word += c;
      continue;
    }
    while (!word.empty() && (word.back() == ';' || word.back() == ',' || word.back() == '.'))
      word.pop_back();
    if (!word.empty())
      words.push_back(word);
    word.clear();
  }
  std::vector<std::vector<std::string>> commands;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] != "--eepromwrite" && words[i] != "--eepromresetfcal")
      continue;
    std::vector<std::string> command = {words[i]};
    for (size_t j = i + 1; j < words.size() && (words[j].rfind("-", 0) == 0 || words[j - 1] == "-F"); ++j)
      command.push_back(words[j]);
    if (std::find(commands.begin(), commands.end(), command) == commands.end())
      commands.push_back(command);
  }
  return commands;
}

// A directory write cut by a power loss, on the main board and on the
// daughter board, with and without a factory copy: every command the cut
// run, the listing and a refusal name runs on the cut board and brings its
// directory back, and none is named that does not. Without a factory copy
// the way back is the board's own dump, checked against the BASIC block
// that still stands from address 16.
TEST_F(ProcessTest, EveryWayBackACutEepromDirectoryIsToldRunsThere) {
  const std::string serial = "KRV-A0001";
  for (const int target : {1, 2}) {
    for (const bool factory : {true, false}) {
      // Before, inside and after the BASIC block, and inside the closing "0001".
      for (const unsigned cut : {2u, 4u, 100u, 493u}) {
        SCOPED_TRACE("target " + std::to_string(target) + (factory ? ", factory copy" : ", no factory copy") +
                     ", cut at byte " + std::to_string(cut));
        Scenario("Zyn21Usb2 serial=" + serial + "\n", {k16M});
        const std::string model = target == 1 ? "ZYN21" : "ZYNATTIO";
        const std::string made = EepromOf(serial, 1, factory, model);
        const std::string user = EepromOf(serial, 7, false, model).substr(0, zynupdater::kEepromWindowSize);
        const std::string board = user + made.substr(user.size());
        const std::string other = EepromOf(serial, 3, factory, target == 1 ? "ZYNATTIO" : "ZYN21");
        WriteBytes(Board(1, target == 1 ? "eeprom" : "dbeeprom"), board);
        WriteBytes(Board(1, target == 1 ? "dbeeprom" : "eeprom"), other);
        const std::string where = target == 1 ? "" : "--eepromtarget=2";
        std::vector<std::string> dump = {"-d", "1", "--eepromdump"};
        if (target == 2)
          dump.push_back(where);
        ASSERT_EQ(Twin(dump).status, 0);
        const std::string file = serial + (target == 1 ? "_eeprom_dump.hex" : "_eeprom_db_dump.hex");
        ASSERT_TRUE(fs::exists(PathOf(file)));

        std::vector<std::string> write = {"--eepromwrite", "-F", file};
        if (target == 2)
          write = {"--eepromwrite", "--eepromtarget=2", "--dbfile=" + file, "-F", file};
        std::vector<std::string> args = {"-d", "1"};
        args.insert(args.end(), write.begin(), write.end());
        WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=" + serial + " eeprom_power_cut=" + std::to_string(cut) + "\n");
        ProcessResult r = Twin(args);
        EXPECT_EQ(r.status, 1) << r.out;
        std::string told = r.out;
        const std::string eeprom = target == 1 ? "eeprom" : "dbeeprom";
        const std::string cut_board = zyntest::ReadFile(Board(1, eeprom.c_str()));
        ASSERT_NE(cut_board.substr(0, 4), "0001");
        const std::string other_board = zyntest::ReadFile(Board(1, target == 1 ? "dbeeprom" : "eeprom"));

        WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=" + serial + "\n");
        std::vector<std::string> list = {"-d", "1", "--eepromlist"};
        if (target == 2)
          list.push_back(where);
        r = Twin(list);
        EXPECT_EQ(r.status, 1) << r.out;
        told += r.out;
        std::vector<std::vector<std::string>> named = NamedCommands(told);
        if (Has(told, "The same command writes this dump again"))
          named.push_back(write);
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        std::vector<std::string> reset = {"--eepromresetfcal", "--force"};
        if (target == 2)
          reset = {"--eepromresetfcal", "--eepromtarget=2", "--force"};
        std::vector<std::vector<std::string>> expected = {write};
        if (factory)
          expected.push_back(reset);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(named, expected) << told;

        for (const std::vector<std::string>& command : named) {
          SCOPED_TRACE(command[0]);
          WriteBytes(Board(1, eeprom.c_str()), cut_board);
          std::vector<std::string> run = {"-d", "1"};
          run.insert(run.end(), command.begin(), command.end());
          r = Twin(run);
          EXPECT_EQ(r.status, 0) << r.out;
          const std::string now = zyntest::ReadFile(Board(1, eeprom.c_str()));
          const std::string& want = command == write ? board : made;
          EXPECT_EQ(now.substr(0, 600), want.substr(0, 600));
          EXPECT_EQ(now.substr(zynupdater::kEepromFactoryAddress), board.substr(zynupdater::kEepromFactoryAddress));
          EXPECT_EQ(zyntest::ReadFile(Board(1, target == 1 ? "dbeeprom" : "eeprom")), other_board);
          r = Twin(list);
          EXPECT_EQ(r.status, 0) << r.out;
          EXPECT_TRUE(Has(r.out, "INFO: Found EEPROM block BASIC    (length   332 bytes) VER=0003 VALID\n")) << r.out;
        }
      }
    }
  }
}

// The daughter board's EEPROM is reached only with its target bit: its
// dump file beside the main board's, its listing, its write-back.
TEST_F(ProcessTest, TheDaughterBoardEepromTakesItsTarget) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  WriteBytes(Board(1, "eeprom"), EepromOf("KRV-A0001", 1, false));
  WriteBytes(Board(1, "dbeeprom"), EepromOf("KRV-D0001", 2, false, "ZYNATTIO"));
  const std::string main = "KRV-A0001_eeprom_dump.hex", db = "KRV-D0001_eeprom_db_dump.hex";
  ProcessResult r = Twin({"-d", "1", "--eepromdump"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(PathOf(main)));
  EXPECT_FALSE(fs::exists(PathOf(db)));
  r = Twin({"-d", "1", "--eepromdump", "--eepromtarget=3"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(PathOf(db))) << r.out;
  r = Twin({"-d", "1", "--eepromlist", "--eepromtarget=2"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Reading DB EEPROM from device...\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Successfully listed DB EEPROM blocks.\n")) << r.out;
  r = Twin({"-d", "1", "--eepromwrite", "--eepromtarget=2", "--dbfile=" + db, "-F", db});
  EXPECT_EQ(r.status, 0) << r.out;
  r = Twin({"-d", "1", "--eepromwrite", "--eepromtarget=2", "-F", db});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: eewrite targeting daughter-board requires a file for eeprom contents specified in "
                         "dbfile argument.\n"))
      << r.out;
}

// A board whose directory names nothing any more and that holds no factory
// copy is told so, with no command named that would be refused.
TEST_F(ProcessTest, ABlankEepromWithoutAFactoryCopyNamesNoCommand) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  WriteBytes(Board(1, "eeprom"), std::string(0x8000, '\xFF'));
  const std::string made = EepromOf("KRV-A0001", 1, false).substr(0, zynupdater::kEepromWindowSize);
  ASSERT_TRUE(zynupdater::WriteEepromFile(PathOf("KRV-A0001_eeprom_dump.hex"), zynupdater::kEepromImageVersion,
                                          "KRV-A0001", std::vector<uint8_t>(made.begin(), made.begin() + 600)));
  std::string told;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-d", "1", "--eepromlist"},
                                               {"-d", "1", "--eepromdump"},
                                               {"-d", "1", "--eepromwrite", "-F", "KRV-A0001_eeprom_dump.hex"}}) {
    const ProcessResult r = Twin(args);
    EXPECT_EQ(r.status, 1) << r.out;
    told += r.out;
  }
  EXPECT_TRUE(NamedCommands(told).empty()) << told;
  EXPECT_TRUE(Has(told, "no command of ZYNUpdater can restore this EEPROM")) << told;
  EXPECT_EQ(zyntest::ReadFile(Board(1, "eeprom.log")), "");
}

const std::string kHeld = "simulation twin: a write is held\n";

// A signal during an EEPROM write-back stops it at a whole byte: the run
// says what it left and fails, and the same dump restores the board.
TEST_F(ProcessTest, AnEepromWriteStoppedBySignalSaysWhatItLeft) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  const std::string factory = EepromOf("KRV-A0001", 1, true);
  const std::string user = EepromOf("KRV-A0001", 7, false).substr(0, zynupdater::kEepromWindowSize);
  const std::string whole = user + factory.substr(user.size());
  WriteBytes(Board(1, "eeprom"), whole);
  ASSERT_EQ(Twin({"-d", "1", "--eepromdump=2"}).status, 0);
  const std::string dump = "KRV-A0001_eeprom_dump.hex";
  for (const auto& [signal, name] : {std::pair<int, const char*>{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(name);
    WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001 stall_eeprom_write=100\n");
    const std::string other = EepromOf("KRV-A0001", 3, false).substr(0, user.size());
    WriteBytes(Board(1, "eeprom"), other + factory.substr(user.size()));
    ProcessResult r = RunUntil(TwinSpec({"-d", "1", "--eepromwrite", "-F", dump}), kHeld, signal);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("ERROR: Stopped by ") + name +
                               ".\nERROR: Failed to update EEPROM. Contents may be corrupted.\nERROR: The EEPROM "
                               "directory may now read as invalid. The same command writes this dump again"))
        << r.out;
    // The held byte landed, none after it.
    const std::string log = zyntest::ReadFile(Board(1, "eeprom.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 100) << log.substr(0, 400);
    EXPECT_EQ(zyntest::ReadFile(Board(1, "eeprom")).substr(0, 4), std::string(4, '\xFF'));

    WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001\n"); // nothing held
    r = Twin({"-d", "1", "--eepromwrite", "-F", dump});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(zyntest::ReadFile(Board(1, "eeprom")), whole);
  }
}

// A signal while a flash is erased or written stops it at a whole block or
// page: the run says what it left and fails, the next verify says what
// restores the image, and that restores it.
TEST_F(ProcessTest, AFlashStoppedBySignalSaysWhatItLeft) {
  struct Row {
    int signal;
    const char* name;
    const char* stall;
    const char* left;
  };
  const Row rows[] = {
      {SIGTERM, "SIGTERM", "stall_erase=2", "may now be partly erased"},
      {SIGINT, "SIGINT", "stall_erase=2", "may now be partly erased"},
      {SIGTERM, "SIGTERM", "stall_write=2", "is now partly written"},
      {SIGINT, "SIGINT", "stall_write=2", "is now partly written"},
      {SIGHUP, "SIGHUP", "stall_write=2", "is now partly written"},
  };
  std::vector<uint8_t> image;
  WriteBytes(PathOf("zyn21_fw_r17.mcs"), FirmwareImage(kZyn21Id, 3 * 65536, &image));
  const std::string file = PathOf("zyn21_fw_r17.mcs");
  const std::vector<uint8_t> old = Pattern(k16M, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.stall) + " " + row.name);
    Scenario(std::string("Zyn21Usb2 ") + row.stall + "\n", {k16M});
    ProcessResult r = RunUntil(TwinSpec({"-d", "1", "-e", "-u", "-F", file}), kHeld, row.signal);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("\nERROR: Stopped by ") + row.name + ".\n\nERROR: Flash image 0 " + row.left +
                               ": the board will not boot it until a write\n       to it succeeds. Erase and "
                               "update the image again (-e -u) to restore it.\n" + kStopEnd))
        << r.out;
    EXPECT_FALSE(Has(r.out, "Use --help")) << r.out;
    EXPECT_FALSE(Has(r.out, "INFO: Update successful."));
    // The held block or page landed whole, nothing after it.
    const std::string flash = zyntest::ReadFile(Board(1, "flash1"));
    ASSERT_EQ(flash.size(), k16M);
    const bool erasing = std::string(row.stall).rfind("stall_erase", 0) == 0;
    const size_t done = erasing ? 2 * 65536 : 512;
    for (size_t i = 0; i < image.size(); ++i) {
      const uint8_t want = erasing ? (i < done ? 0xFF : old[i]) : (i < done ? image[i] : 0xFF);
      if (uint8_t(flash[i]) != want) {
        ADD_FAILURE() << "flash byte " << i << ": " << int(uint8_t(flash[i])) << ", expected " << int(want);
        break;
      }
    }

    WriteFile("sc/scenario.txt", "Zyn21Usb2\n"); // power back, nothing held
    r = Twin({"-d", "1", "-v", "-F", file});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "!\nERROR: Flash image 0 does not hold this file. If a write to it was cut, erase and "
                           "update\n       the image again (-e -u) to restore it.\n"))
        << r.out;
    const size_t mismatch = r.out.find("ERROR: Mismatch detected at byte 0x");
    ASSERT_NE(mismatch, std::string::npos) << r.out;
    EXPECT_EQ(r.out[mismatch - 1], '\n') << r.out; // its own line
    r = Twin({"-d", "1", "-e", "-u", "-v", "-F", file});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(FlashHolds(1, image));
  }
}

// Two SIGINTs 1 ms apart, as an impatient user gives them: the first is
// said at once, the second is the same stop, and the stop lines and the way
// back always come; one during the verify says it was cut and the image is
// whole.
TEST_F(ProcessTest, ASecondSignalIsTheSameStop) {
  std::vector<uint8_t> image;
  const std::string file = PathOf("zyn21_fw_r17.mcs");
  WriteBytes(file, FirmwareImage(kZyn21Id, 3 * 65536, &image));
  const std::string said = "\nINFO: Caught SIGINT, stopping after this page.\n";
  const struct {
    const char* stall;
    std::vector<std::string> args;
    std::string ends;
    bool whole;
  } rows[] = {
      {"stall_write=2", {"-e", "-u"},
       "\nERROR: Stopped by SIGINT.\n\nERROR: Flash image 0 is now partly written: the board will not boot it until a "
       "write\n       to it succeeds. Erase and update the image again (-e -u) to restore it.\n" + kStopEnd,
       false},
      {"stall_read=2", {"-e", "-u", "-v"},
       "\nERROR: Stopped by SIGINT.\nINFO: The verify (-v) of flash image 0 was cut; it changed nothing on the board. "
       "The image was written whole\n      before it; verify it again (-v) to check it.\n" + kStopEnd,
       true},
      {"stall_read=2", {"-v"},
       "\nERROR: Stopped by SIGINT.\nINFO: The verify (-v) of flash image 0 was cut; it changed nothing on the board. "
       "The image is as it was.\n" + kStopEnd,
       true},
      // At the last page read (768 of 256 bytes) the verify is whole.
      {"stall_read=768", {"-v"},
       "\nINFO: Verification successful.\n\nERROR: Stopped by SIGINT.\nINFO: The verify (-v) of flash image 0 ended "
       "before the stop took effect.\n" + kStopEnd,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    Scenario(std::string("Zyn21Usb2 ") + row.stall + "\n", {k16M});
    if (row.args.size() == 1) { // a plain verify of what a whole write left
      std::vector<uint8_t> flash = image;
      flash.resize(k16M, 0xFF);
      WriteBytes(Board(1, "flash1"), flash);
    }
    std::vector<std::string> args = {"-d", "1"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.insert(args.end(), {"-F", file});
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(run);
      const ProcessResult r = RunUntilTwice(TwinSpec(args), kHeld, SIGINT, 1000);
      ASSERT_EQ(r.status, 1) << r.out;
      const size_t at = r.out.find(said);
      EXPECT_NE(at, std::string::npos) << r.out;
      EXPECT_EQ(r.out.find(said, at + 1), std::string::npos) << r.out; // the second is not said again
      ASSERT_EQ(Tail(r.out, row.ends), row.ends) << r.out;
      const std::string flash = zyntest::ReadFile(Board(1, "flash1"));
      if (row.whole)
        ASSERT_TRUE(FlashHolds(1, image));
      else
        ASSERT_EQ(StoppedAtAWholePage(flash, image, 256), "");
    }
  }
}

// One updater per board: a second one on a board another updater is
// writing meets a busy device, told who holds it, and writes nothing; one
// on another board goes on; once the first has ended the board is free.
TEST_F(ProcessTest, ASecondUpdaterOnABoardMeetsABusyDevice) {
  std::vector<uint8_t> image;
  const std::string file = PathOf("zyn21_fw_r17.mcs");
  WriteBytes(file, FirmwareImage(kZyn21Id, 3 * 65536, &image));
  Scenario("Zyn21Usb2 serial=KRV-A0001 stall_write=2\nZyn21Usb2 serial=KRV-A0002\n", {k16M, k16M});
  const std::vector<uint8_t> old = Pattern(k16M, 1);
  ProcessResult second, legacy, other;
  const ProcessResult first = RunUntilThen(
      TwinSpec({"-d", "1", "-e", "-u", "-F", file}), kHeld,
      [&](int pid) {
        second = Twin({"-d", "1", "-e", "-u", "-v", "-F", file});
        EXPECT_TRUE(Has(second.out, "ERROR: Failed to open device interface for target device 1. Resource is busy.\n"
                                    "ERROR: Board S/N KRV-A0001 is in use by another updater (process " +
                                        std::to_string(pid) + "); nothing was written to it.\n" + kErrorEnd))
            << second.out;
        // The legacy program's letters meet the same lock.
        legacy = Twin({"E", "1:1", "1", "0", "4095"});
        EXPECT_TRUE(Has(legacy.out, "ERROR: Device interface could not be used.\nERROR: Device may be locked up by "
                                    "another running application.\nERROR: Board S/N KRV-A0001 is in use by another "
                                    "updater (process " +
                                        std::to_string(pid) + "); nothing was written to it.\n"))
            << legacy.out;
        other = Twin({"-d", "2", "-e", "-u", "-v", "-F", file});
      },
      SIGINT);
  EXPECT_EQ(second.status, 1) << second.out;
  EXPECT_FALSE(Has(second.out, "Erasing")) << second.out;
  EXPECT_EQ(legacy.status, 255) << legacy.out;
  EXPECT_FALSE(fs::exists(PathOf("EEPROM_dump_KRV-A0001.bin")));
  EXPECT_EQ(other.status, 0) << other.out;
  EXPECT_TRUE(Has(other.out, "INFO: Verification successful.")) << other.out;
  // The first wrote alone: its held page landed, nothing of the second's.
  EXPECT_EQ(first.status, 1) << first.out;
  EXPECT_TRUE(Has(first.out, "ERROR: Flash image 0 is now partly written")) << first.out;
  EXPECT_EQ(StoppedAtAWholePage(zyntest::ReadFile(Board(1, "flash1")), image, 256), "");
  EXPECT_TRUE(FlashHolds(2, image)); // as the run on it left it
  WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001\nZyn21Usb2 serial=KRV-A0002\n");
  const ProcessResult after = Twin({"-d", "1", "-e", "-u", "-v", "-F", file});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_TRUE(FlashHolds(1, image));
}

// The PCIe board an updater is writing is busy to every other program: its
// node is the writer's while it is open. An updater or the legacy letters
// on the same lock folder are told which updater holds it; a program of a
// folder of its own (as any other program on the machine) still meets the
// busy device, and a listing shows it busy. Once the writer ended it opens.
TEST_F(ProcessTest, APcieBoardAnUpdaterWritesIsBusyToEveryOtherProgram) {
  std::vector<uint8_t> image;
  const std::string file = ImageFile("zyn504_fw.mcs", kV6Id, &image);
  Scenario("V6Pcie serial=KRV-P0001 stall_write=2\n", {k16M});
  fs::create_directories(PathOf("own.locks"));
  auto spec = [&](std::vector<std::string> args, bool own_folder) {
    ProcessSpec s = TwinSpec(std::move(args));
    if (own_folder)
      s.env.push_back("ZYN_SIM_LOCK_FOLDER=" + PathOf("own.locks"));
    return s;
  };
  const std::vector<std::string> write = {"-d", "1", "-i", "0", "-e", "-u", "-v", "-F", file};
  const std::string busy = "ERROR: Failed to open device interface for target device 1. Resource is busy.\n";
  const struct Row {
    const char* name;
    std::vector<std::string> args;
    bool own_folder;
    std::string busy;
    int status;
  } rows[] = {
      {"updater", write, false, busy, 1},
      {"updater of its own lock folder", write, true, busy, 1},
      {"legacy letters", {"E", "1:1", "1", "0", "4095"}, false,
       "ERROR: Device interface could not be used.\nERROR: Device may be locked up by another running application.\n",
       255},
  };
  std::vector<ProcessResult> seconds;
  ProcessResult listing;
  int holder = 0;
  const ProcessResult first = RunUntilThen(
      TwinSpec({"-d", "1", "-i", "0", "-e", "-u", "-F", file}), kHeld,
      [&](int pid) {
        holder = pid;
        // Were the board theirs, their write would be held too: ended there.
        for (const Row& row : rows)
          seconds.push_back(RunUntil(spec(row.args, row.own_folder), kHeld, SIGKILL));
        listing = RunProcess(spec({"--list"}, true));
      },
      SIGINT);
  ASSERT_EQ(seconds.size(), std::size(rows));
  const std::string told =
      "ERROR: Board S/N KRV-P0001 is in use by another updater (process " + std::to_string(holder) + ")";
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    const ProcessResult& r = seconds[i];
    EXPECT_EQ(r.status, rows[i].status) << r.out;
    EXPECT_TRUE(Has(r.out, rows[i].busy + (rows[i].own_folder ? "" : told + "; nothing was written to it.\n")))
        << r.out;
    EXPECT_FALSE(Has(r.out, "Erasing")) << r.out;
  }
  EXPECT_FALSE(Has(seconds[1].out, told)) << "the holder is not in its lock folder";
  EXPECT_EQ(listing.status, 0) << listing.out;
  EXPECT_TRUE(Has(listing.out, " 1\tDevice is busy.\n")) << listing.out;
  // The first wrote alone: its held page landed, nothing of the others'.
  EXPECT_EQ(first.status, 1) << first.out;
  EXPECT_EQ(StoppedAtAWholePage(zyntest::ReadFile(Board(1, "flash1")), image, 256), "");
  WriteFile("sc/scenario.txt", "V6Pcie serial=KRV-P0001\n");
  const ProcessResult after = RunProcess(spec(write, true));
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_TRUE(FlashHolds(1, image));
}

// A stop that comes as the last page or byte lands: the write is whole, and
// the run says so, names the signal and what it did not run.
TEST_F(ProcessTest, AStopAtTheLastPageOrByteSaysTheWriteIsWhole) {
  std::vector<uint8_t> image;
  WriteBytes(PathOf("zyn21_fw_r17.mcs"), FirmwareImage(kZyn21Id, 3 * 65536, &image));
  Scenario("Zyn21Usb2 stall_write=768\n", {k16M}); // writes of 256 bytes
  ProcessResult r =
      RunUntil(TwinSpec({"-d", "1", "-e", "-u", "-v", "-F", PathOf("zyn21_fw_r17.mcs")}), kHeld, SIGTERM);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "\nINFO: Update successful.\n\nERROR: Stopped by SIGTERM.\nINFO: Flash image 0 was written "
                         "whole before the stop took effect; the verify (-v) did not run.\n"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "Verifying")) << r.out;
  EXPECT_TRUE(FlashHolds(1, image));

  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  WriteBytes(Board(1, "eeprom"), EepromOf("KRV-A0001", 1, true));
  WriteBytes(Board(1, "dbeeprom"), EepromOf("KRV-D0001", 2, false, "ZYNATTIO"));
  ASSERT_EQ(Twin({"-d", "1", "--eepromdump", "--eepromtarget=3"}).status, 0);
  const std::string main = "KRV-A0001_eeprom_dump.hex", db = "KRV-D0001_eeprom_db_dump.hex";
  ASSERT_EQ(Twin({"-d", "1", "--eepromwrite", "-F", main}).status, 0);
  const std::string log = zyntest::ReadFile(Board(1, "eeprom.log"));
  const auto bytes = std::count(log.begin(), log.end(), '\n');
  const struct {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"--eepromwrite", "-F", main}, "nothing of the write was left undone.\n"},
      {{"--eepromwrite", "--eepromtarget=3", "--dbfile=" + db, "-F", main},
       "the DB EEPROM write from KRV-D0001_eeprom_db_dump.hex did not run, and that EEPROM is as it was.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[1]);
    WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001 stall_eeprom_write=" + std::to_string(bytes) + "\n");
    std::vector<std::string> args = {"-d", "1"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    r = RunUntil(TwinSpec(args), kHeld, SIGTERM);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("INFO: Successfully updated EEPROM\nERROR: Stopped by SIGTERM.\nINFO: The "
                                       "EEPROM was written whole before the stop took effect; ") +
                               row.says))
        << r.out;
    const std::string now = zyntest::ReadFile(Board(1, "eeprom.log"));
    EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), bytes) << r.out;
    EXPECT_EQ(now.find("db "), std::string::npos);
  }
}

// A console that goes away while the flash is erased or written (a pipe
// into head -1): the run stops at a whole block or page once a line fails
// to reach it (an erase's lines wait in the pipe's buffer to its end), ends
// with its failure status instead of on SIGPIPE, and says what it left and
// the way back on standard error; that restores it.
TEST_F(ProcessTest, AFlashWhoseConsoleClosesStopsAtAWholePageAndSaysSoOnStderr) {
  std::vector<uint8_t> image;
  const std::string file = PathOf("zyn21_fw_r17.mcs");
  WriteBytes(file, FirmwareImage(kZyn21Id, 3 * 65536, &image));
  const struct {
    const char* stall;
    const char* left;
  } rows[] = {{"stall_erase=2", "is now erased"}, {"stall_write=2", "is now partly written"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stall);
    Scenario(std::string("Zyn21Usb2 ") + row.stall + "\n", {k16M});
    const ProcessResult r = RunUntilOutputClosed(TwinSpec({"-d", "1", "-e", "-u", "-F", file}), kHeld);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, std::string("\nERROR: Stopped by SIGPIPE.\n\nERROR: Flash image 0 ") + row.left +
                               ": the board will not boot it until a write\n       to it succeeds. Erase and "
                               "update the image again (-e -u) to restore it.\n" + kStopEnd))
        << r.err;
    const std::string flash = zyntest::ReadFile(Board(1, "flash1"));
    ASSERT_EQ(flash.size(), k16M);
    if (std::string(row.stall) == "stall_write=2") {
      EXPECT_EQ(StoppedAtAWholePage(flash, image, 256), ""); // the board's writes are 256 bytes
    }
    WriteFile("sc/scenario.txt", "Zyn21Usb2\n"); // nothing held
    const ProcessResult back = Twin({"-d", "1", "-e", "-u", "-v", "-F", file});
    EXPECT_EQ(back.status, 0) << back.out;
    EXPECT_TRUE(FlashHolds(1, image));
  }
}

// Standard output on a full disk: the run goes to its end with the status
// of what it did, and says on standard error that its log was lost. Handed
// to the legacy program, its letters do the same.
TEST_F(ProcessTest, AnOutputThatCannotBeWrittenIsSaidOnStderr) {
  std::vector<uint8_t> image;
  const std::string file = PathOf("zyn21_fw_r17.mcs");
  WriteBytes(file, FirmwareImage(kZyn21Id, 3 * 65536, &image));
  Scenario("Zyn21Usb2\n", {k16M});
  const struct {
    std::vector<std::string> args;
    int status;
    const char* program;
  } rows[] = {
      {{"-d", "1", "-v", "-F", file}, 1, "zynupdater"}, // the old firmware: a mismatch
      {{"-d", "1", "-e", "-u", "-v", "-F", file}, 0, "zynupdater"},
      {{"l"}, 1, "zynupdater_legacy"}, // its status: the boards found
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.back());
    const ProcessResult r = RunWithOutputTo(TwinSpec(row.args), "/dev/full");
    EXPECT_EQ(r.status, row.status) << r.err;
    const std::string p = row.program;
    EXPECT_EQ(r.err, p + ": ERROR: Standard output could not be written, so the log of this run is lost in part or "
                         "whole.\n" + p + ": The run itself went on to its end: its exit status, " +
                         std::to_string(row.status) + ", is what it did.\n");
  }
  EXPECT_TRUE(FlashHolds(1, image));
  // With room nothing is said.
  const ProcessResult r = RunWithOutputTo(TwinSpec({"-d", "1", "-v", "-F", file}), PathOf("log.txt"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Has(zyntest::ReadFile(PathOf("log.txt")), "\nINFO: Verification successful.\n"));
}

// Started with descriptors 0 to 2 closed: no board file or socket the run
// opens becomes its output, and the write ends as with a console.
TEST_F(ProcessTest, ClosedStandardDescriptorsTakeNoBoardFile) {
  std::vector<uint8_t> image;
  const std::string file = PathOf("zyn21_fw_r17.mcs");
  WriteBytes(file, FirmwareImage(kZyn21Id, 3 * 65536, &image));
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  WriteBytes(Board(1, "eeprom"), EepromOf("KRV-A0001", 1, true));
  const std::string eeprom = zyntest::ReadFile(Board(1, "eeprom"));
  const std::string dump = PathOf("KRV-A0001_eeprom_dump.hex");
  ASSERT_EQ(Twin({"-d", "1", "--eepromdump=2"}).status, 0);
  const std::string good_dump = zyntest::ReadFile(dump);
  const std::vector<std::string> write = {"-d", "1", "-e", "-u", "-v", "-F", file},
                                 dumped = {"-d", "1", "--eepromdump=2"}, list = {"l"};
  for (const std::vector<int>& closed : {std::vector<int>{0, 1, 2}, {1, 2}, {1}}) {
    for (const std::vector<std::string>* args : {&write, &dumped, &list}) {
      SCOPED_TRACE(testing::PrintToString(closed) + " " + args->back());
      fs::remove(dump);
      EXPECT_EQ(RunWithClosed(TwinSpec(*args), closed), args == &list ? 1 : 0);
      EXPECT_TRUE(FlashHolds(1, image));
      EXPECT_EQ(zyntest::ReadFile(Board(1, "eeprom")), eeprom);
      if (args == &dumped) {
        EXPECT_EQ(zyntest::ReadFile(dump), good_dump);
      }
    }
  }
  EXPECT_EQ(Twin({"-d", "1", "-v", "-F", file}).status, 0);
}

// A dump or a device list that cannot be written whole (here the twin's
// file-size limit, as a full disk) leaves the earlier file byte for byte, says so and
// fails; with room, both are replaced.
TEST_F(ProcessTest, ADumpOrListThatCannotBeWrittenKeepsTheEarlierFile) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  WriteBytes(Board(1, "eeprom"), EepromOf("KRV-A0001", 1, true));
  const std::string dump = PathOf("KRV-A0001_eeprom_dump.hex");
  const std::string list = PathOf(".local/share/KRVX/ZYNDevices.txt");
  ASSERT_EQ(Twin({"-d", "1", "--eepromdump=2"}).status, 0);
  ASSERT_EQ(Twin({"--list"}).status, 0);
  const std::string good_dump = zyntest::ReadFile(dump);
  ASSERT_EQ(zyntest::ReadFile(list), "1 ZYN21 USB S/N KRV-A0001\n");
  const std::string good_list = "1 ZYN21 USB S/N KRV-A0000\n";
  WriteFile(".local/share/KRVX/ZYNDevices.txt", good_list);
  const auto limited = [&](const char* limit, std::vector<std::string> args) {
    ProcessSpec spec = TwinSpec(std::move(args));
    spec.env.push_back(std::string("ZYN_SIM_FILE_SIZE_LIMIT=") + limit);
    return RunProcess(spec);
  };
  for (const char* limit : {"0", "512"}) {
    SCOPED_TRACE(limit);
    ProcessResult r = limited(limit, {"-d", "1", "--eepromdump=2"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: Failed to write file KRV-A0001_eeprom_dump.hex: File too large.\n"
                           "ERROR: Failed to write EEPROM dump file\n"
                           "INFO: The file KRV-A0001_eeprom_dump.hex that was there is left as it was.\n"))
        << r.out;
    EXPECT_FALSE(Has(r.out, "successfully")) << r.out;
    EXPECT_EQ(zyntest::ReadFile(dump), good_dump);
  }
  ProcessResult r = limited("0", {"--list"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: Failed to write device list file " + list +
                             ": File too large.\n       The last listing's file is left as it was.\n"))
      << r.out;
  EXPECT_EQ(zyntest::ReadFile(list), good_list);
  // Nothing is left beside them.
  for (const std::string& folder : {Dir(), PathOf(".local/share/KRVX")})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().extension() == ".new", false) << entry.path();
  ASSERT_EQ(Twin({"--list"}).status, 0);
  EXPECT_EQ(zyntest::ReadFile(list), "1 ZYN21 USB S/N KRV-A0001\n");
}

// A dump or a device list written over an older one keeps its permissions.
TEST_F(ProcessTest, AReplacedDumpOrListKeepsItsPermissions) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  WriteBytes(Board(1, "eeprom"), EepromOf("KRV-A0001", 1, true));
  const struct {
    std::vector<std::string> args;
    std::string path;
    mode_t mode;
  } rows[] = {
      {{"-d", "1", "--eepromdump"}, PathOf("KRV-A0001_eeprom_dump.hex"), 0600},
      {{"--list"}, PathOf(".local/share/KRVX/ZYNDevices.txt"), 0640},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_EQ(Twin(row.args).status, 0);
    ASSERT_EQ(chmod(row.path.c_str(), row.mode), 0);
    WriteFile(row.path.substr(Dir().size() + 1), "older");
    ASSERT_EQ(chmod(row.path.c_str(), row.mode), 0);
    const ProcessResult r = Twin(row.args);
    EXPECT_EQ(r.status, 0) << r.out;
    struct stat now {};
    ASSERT_EQ(stat(row.path.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, row.mode);
    EXPECT_NE(zyntest::ReadFile(row.path), "older");
  }
}

// A dump path that is a symbolic link stays one: the dump goes to the file
// it leads to, which keeps its permissions and, as root, its owner.
TEST_F(ProcessTest, ADumpPathThatIsALinkIsWrittenThrough) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  WriteBytes(Board(1, "eeprom"), EepromOf("KRV-A0001", 1, true));
  fs::create_directories(PathOf("kept"));
  const std::string target = PathOf("kept/board1.hex");
  WriteFile("kept/board1.hex", "older");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
  }
  const std::string link = PathOf("KRV-A0001_eeprom_dump.hex");
  ASSERT_EQ(symlink("kept/board1.hex", link.c_str()), 0);
  const ProcessResult r = Twin({"-d", "1", "--eepromdump"});
  EXPECT_EQ(r.status, 0) << r.out;
  struct stat now {};
  ASSERT_EQ(lstat(link.c_str(), &now), 0);
  EXPECT_TRUE(S_ISLNK(now.st_mode));
  ASSERT_EQ(stat(target.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(now.st_uid, 4321u);
    EXPECT_EQ(now.st_gid, 8765u);
  }
  // What went through the link is the dump a plain path gets.
  const std::string dumped = zyntest::ReadFile(target);
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(Twin({"-d", "1", "--eepromdump"}).status, 0);
  EXPECT_EQ(dumped, zyntest::ReadFile(link));
  for (const auto& entry : fs::directory_iterator(PathOf("kept")))
    EXPECT_NE(entry.path().extension(), ".new") << entry.path();
}

// A dump whose EEPROM read fails part way through the window names the
// read, writes nothing and says the earlier dump is kept, byte for byte.
TEST_F(ProcessTest, ADumpWhoseReadFailsMidwayKeepsTheEarlierOne) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  WriteBytes(Board(1, "eeprom"), EepromOf("KRV-A0001", 1, true));
  ASSERT_EQ(Twin({"-d", "1", "--eepromdump"}).status, 0);
  const std::string dump = PathOf("KRV-A0001_eeprom_dump.hex");
  const std::string good = zyntest::ReadFile(dump);
  ASSERT_FALSE(good.empty());
  // The n-th EEPROM read of the run fails: in the BASIC block's serial,
  // after the BASIC block, and the same with the dump's name given.
  const struct {
    int n;
    bool named;
    const char* says;
  } rows[] = {
      {5, false, "ERROR: Reading the EEPROM failed at address 0x00000004: no dump is written.\n"
                 "INFO: No dump file was written or changed.\n"},
      {90, false, "ERROR: Reading the EEPROM failed at address 0x00000055: no dump is written.\n"
                  "INFO: No dump file was written or changed.\n"},
      {400, false, "ERROR: Reading the EEPROM failed at address 0x00000187: no dump is written.\n"
                   "INFO: The file KRV-A0001_eeprom_dump.hex that was there is left as it was.\n"},
      {90, true, "ERROR: Reading the EEPROM failed at address 0x00000055: no dump is written.\n"
                 "INFO: The file KRV-A0001_eeprom_dump.hex that was there is left as it was.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.n << (row.named ? " named" : ""));
    WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001 eeprom_fail_read=" + std::to_string(row.n) + "\n");
    std::vector<std::string> args = {"-d", "1", "--eepromdump"};
    if (row.named)
      args.insert(args.end(), {"-F", "KRV-A0001_eeprom_dump.hex"});
    const ProcessResult r = Twin(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: Dumping EEPROM contents to file\n" + std::string(row.says) + kErrorEnd)) << r.out;
    EXPECT_TRUE(zyntest::ReadFile(dump) == good);
  }
}

// The EEPROM byte reads of a dump of the window at base: its 16-byte head,
// then each block's length field and the whole block again.
size_t DumpReads(const std::string& eeprom, size_t base) {
  size_t reads = 16, at = base + 16;
  while (at + 14 <= eeprom.size()) {
    uint32_t length = 0;
    std::memcpy(&length, eeprom.data() + at, 4);
    reads += 4 + length;
    if (length == 0 || eeprom.compare(at + 6, 8, "LAST    ") == 0)
      return reads;
    at += length;
  }
  ADD_FAILURE() << "no LAST block";
  return reads;
}

// A dump run reads every part before it replaces a file: a read failing in
// the factory copy or the daughter board's EEPROM leaves every dump as it
// was, and says so; a file that cannot be replaced after others were says
// which were.
TEST_F(ProcessTest, ADumpWhoseLaterPartFailsChangesNoFile) {
  Scenario("Zyn21Usb2 serial=KRV-A0001\n", {k16M});
  const std::string factory = EepromOf("KRV-A0001", 1, true);
  const std::string user = EepromOf("KRV-A0001", 7, false).substr(0, zynupdater::kEepromWindowSize);
  WriteBytes(Board(1, "eeprom"), user + factory.substr(user.size()));
  WriteBytes(Board(1, "dbeeprom"), EepromOf("KRV-D0001", 2, false, "ZYNATTIO"));
  ASSERT_EQ(Twin({"-d", "1", "--eepromdump=2", "--eepromtarget=3"}).status, 0);
  const std::vector<std::string> names = {"KRV-A0001_eeprom_dump.hex", "KRV-A0001_eeprom_fcal_dump.hex",
                                          "KRV-D0001_eeprom_db_dump.hex", "KRV-D0001_eeprom_db_fcal_dump.hex"};
  const auto dumps = [&] {
    std::map<std::string, std::string> all;
    for (const std::string& name : names)
      all[name] = zyntest::ReadFile(PathOf(name));
    return all;
  };
  const auto before = dumps();
  // A new dump of every part would differ from the one there.
  const std::string now = EepromOf("KRV-A0001", 3, false).substr(0, user.size()) + factory.substr(user.size());
  WriteBytes(Board(1, "eeprom"), now);
  const size_t main = DumpReads(now, 0), copy = DumpReads(now, zynupdater::kEepromFactoryAddress);
  const std::string kept = "INFO: No dump file was written or changed.\n"
                           "INFO: The file KRV-A0001_eeprom_dump.hex that was there is left as it was.\n";
  const struct {
    size_t n;
    const char* says;
  } rows[] = {
      {main + 5, "ERROR: Reading the EEPROM failed at address 0x00004004: no dump is written.\n"},
      // After the factory copy, the daughter board's presence is read once.
      {main + copy + 1 + 5, "ERROR: Reading the DB EEPROM failed at address 0x00000004: no dump is written.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.n);
    WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001 eeprom_fail_read=" + std::to_string(row.n) + "\n");
    const ProcessResult r = Twin({"-d", "1", "--eepromdump=2", "--eepromtarget=3"});
    EXPECT_EQ(r.status, 1) << r.out;
    std::string says = row.says + kept;
    if (row.n > main + copy)
      says += "INFO: The file KRV-A0001_eeprom_fcal_dump.hex that was there is left as it was.\n";
    EXPECT_TRUE(Has(r.out, says + kErrorEnd)) << r.out;
    EXPECT_FALSE(Has(r.out, "Verifying EEPROM file")) << r.out;
    EXPECT_TRUE(dumps() == before);
  }
  // The factory copy's file cannot be replaced (a folder holds its name):
  // the main dump was, and the run names it.
  WriteFile("sc/scenario.txt", "Zyn21Usb2 serial=KRV-A0001\n");
  fs::create_directories(PathOf("d_fcal_dump.hex"));
  const ProcessResult r = Twin({"-d", "1", "--eepromdump=2", "-F", "d.hex"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: This run wrote d.hex before the failure; no later dump file was written or "
                         "changed.\n" + kErrorEnd))
      << r.out;
  EXPECT_TRUE(fs::exists(PathOf("d.hex")));
}

// ---- what the technician reads ----

TEST_F(ProcessTest, ListingsAndWritesNameEachBoardBySerial) {
  Scenario("V6Usb2 serial=KRV-B0001\nV6Usb2 serial=KRV-B0002\n", {k16M, k16M});
  ProcessResult r = Twin({"--list"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "Family   FPGAs   S/N\n")) << r.out;
  EXPECT_TRUE(Has(r.out, " 1\t2F1A\t001E\tUSB              ZYN504           V6       1       KRV-B0001\n\n"
                         " 2\t2F1A\t001E\tUSB              ZYN504           V6       1       KRV-B0002\n\n"))
      << r.out;
  const std::string list = "1 ZYN504 USB S/N KRV-B0001\n2 ZYN504 USB S/N KRV-B0002\n";
  EXPECT_EQ(zyntest::ReadFile(PathOf(".local/share/KRVX/ZYNDevices.txt")), list);
  r = Twin({"--list-detailed"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "--- Device  2, FPGA 1 -----")) << r.out;
  EXPECT_TRUE(Has(r.out, "Serial no:            KRV-B0002\n")) << r.out;
  EXPECT_EQ(zyntest::ReadFile(PathOf(".local/share/KRVX/ZYNDevices.txt")), list);

  std::vector<uint8_t> image;
  r = Twin({"-d", "2", "-e", "-u", "-v", "-F", ImageFile("zyn504_fw.mcs", kV6Id, &image)});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "\nINFO: Writing image 0 of ZYN504 S/N KRV-B0002 ...\n\nINFO: Erasing flash image 0.\n"))
      << r.out;
  EXPECT_TRUE(FlashHolds(2, image));

  // A board whose set-up fails is still told apart in the detailed listing.
  Scenario("Zyn5ConManUsb3 serial=KRV-C0007\n", {});
  r = Twin({"--list-detailed"});
  EXPECT_TRUE(Has(r.out, "Serial no:            KRV-C0007\n")) << r.out;
}

TEST_F(ProcessTest, BitFilesCarryNoFpgaIdAndForceSkipsTheCheck) {
  struct Row {
    const char* profile;
    size_t banks;
    const char* file;
    std::vector<std::string> extra;
  };
  const Row rows[] = {
      {"V6Usb2", 1, "zyn504_fw.bit", {}},
      {"V6Pcie", 1, "zyn504_fw.bit", {"-i", "0"}},
      {"Zyn21Usb2", 1, "zyn21_fw.bit", {}},
      {"V5Usb2", 2, "zyn318_fw.bit", {"--fpga=1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.profile);
    Scenario(std::string(row.profile) + "\n", {row.banks > 1 ? 8192 * 528 : k16M}, row.banks);
    const std::vector<uint8_t> bits = Pattern(3000, 0x5A);
    WriteBytes(PathOf(row.file), bits);
    std::vector<std::string> args = {"-d", "1", "-e", "-u", "-v", "-F", PathOf(row.file)};
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    const ProcessResult r = Twin(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "does not match target device")) << r.out;
    EXPECT_TRUE(FlashHolds(1, bits));
  }
  // An Intel HEX file for another FPGA: refused, unless forced.
  Scenario("V6Pcie\n", {k16M});
  std::vector<uint8_t> image;
  const std::string other = ImageFile("zyn504_other.mcs", kZyn21Id, &image);
  ProcessResult r = Twin({"-d", "1", "-i", "0", "-e", "-u", "-F", other});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: File FPGA ID 0x03651093 does not match target device.\n")) << r.out;
  r = Twin({"-d", "1", "-i", "0", "-e", "-u", "-v", "-f", "-F", other});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(FlashHolds(1, image));
}

TEST_F(ProcessTest, StartAddressRecordsAreRefusedWithTheirLine) {
  struct Row {
    const char* record;
    const char* says;
  };
  const Row rows[] = {
      {":0400000300001234B3",
       "ERROR: Start address record (type 03) in MCS file at line 2: a flash image has no start address.\n"},
      {":04000005000000F007",
       "ERROR: Start address record (type 05) in MCS file at line 2: a flash image has no start address.\n"},
      {":00000007F9", "ERROR: Unknown record type 07 in MCS file at line 2.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record);
    Scenario("V6Usb2\n", {k16M});
    const auto before = Contents();
    WriteFile("zyn504_fw.mcs", std::string(":0100000000FF\n") + row.record + "\n:00000001FF\n");
    const ProcessResult r = Twin({"-d", "1", "-e", "-u", "-F", PathOf("zyn504_fw.mcs")});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("INFO: Parsing .mcs file ... \n") + row.says + "failed.\n")) << r.out;
    EXPECT_EQ(Contents(), before);
  }
}

TEST_F(ProcessTest, CommandLineMessagesNameWhatWasWrong) {
  struct Row {
    std::vector<std::string> args;
    const char* says;
  };
  const Row rows[] = {
      {{"-l", "extra"}, "ERROR: Unknown argument: extra\n"},
      {{"-d", "-1", "--list-images"},
       "ERROR: Device number -1 is out of range: devices are numbered from 1 (see --list).\n"},
      {{"--device=-7", "-e"}, "ERROR: Device number -7 is out of range: devices are numbered from 1 (see --list).\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const ProcessResult r = Real(row.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, row.says)) << r.out;
    EXPECT_FALSE(Has(r.out, "require a device number")) << r.out;
  }
}

// ---- boards with a configuration manager ----

// Board 1: a ZYN5 on PCIe (type 2, SPI); board 2: a ZYN5 behind its USB 3
// bridge (type 1, I2C). Each holds image 0 in region 0 and image 1, the
// default, in region 2, and a written EEPROM.
class ConManProcessTest : public ProcessTest {
protected:
  void Boards(const std::string& keys1 = "", const std::string& keys2 = "") {
    Scenario("Zyn5ConManPcie " + keys1 + "\nZyn5ConManUsb3 " + keys2 + "\n", {});
    for (size_t n = 1; n <= 2; ++n) {
      FlashBoard board(n == 1 ? profiles::Zyn5ConManPcie() : profiles::Zyn5ConManUsb3());
      ConManModel& m = *board.conman;
      m.PutImage(0, 0, Pattern(3000, uint8_t(n)), 5, "zero");
      m.PutImage(1, 2, Pattern(5000, uint8_t(n + 10)), 6, "one");
      m.nonvolatile[1] = 1;
      std::memcpy(&m.nonvolatile[8], "PCB-A", 5);
      const std::vector<uint8_t> state = m.Save();
      WriteBytes(Board(n, "conman"), state);
      WriteBytes(Board(n, "flash1"), board.Flash(1));
      const std::vector<uint8_t> eeprom = Pattern(0x8000, uint8_t(n + 100));
      WriteBytes(Board(n, "eeprom"), eeprom);
    }
  }
  // The configuration manager's state after the last run.
  ConManModel State(size_t n, FlashBoard* board) {
    const std::string bytes = zyntest::ReadFile(Board(n, "conman"));
    ConManModel m(*board);
    EXPECT_TRUE(m.Load(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    return m;
  }
};

TEST_F(ConManProcessTest, TwinProgramsImagesAndTheManagersDesign) {
  Boards();
  std::vector<uint8_t> image;
  const std::string file = ImageFile("zyn5_fw.mcs", kV6Id, &image);
  ProcessResult r = Twin({"-d", "2", "-i", "0", "-e", "-u", "-v", "-F", file, "--if=i2c"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Placing the image starting at region 0.\n")) << r.out;
  EXPECT_TRUE(FlashHolds(2, image));
  FlashBoard scratch(profiles::Zyn5ConManUsb3());
  EXPECT_EQ(State(2, &scratch).images[0].size, 3000u);

  r = Twin({"-d", "1", "--set-candidate-image=0"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Image 0 is now the candidate image.\n")) << r.out;
  FlashBoard scratch1(profiles::Zyn5ConManPcie());
  const ConManModel staged = State(1, &scratch1);
  EXPECT_EQ(staged.nonvolatile[2], 0);
  EXPECT_EQ(staged.nonvolatile[3], 1);

  std::vector<uint8_t> design;
  WriteBytes(PathOf("zyn5_conman.mcs"), FirmwareImage(kV6Id, 1030, &design));
  r = Twin({"-d", "2", "--fpga=comm", "-e", "-u", "-v", "-F", PathOf("zyn5_conman.mcs")});
  EXPECT_EQ(r.status, 0) << r.out;
  design.resize(1032, 0xFF);
  EXPECT_EQ(State(2, &scratch).design, design);
  EXPECT_EQ(zyntest::ReadFile(PathOf("readout.bit")), std::string(design.begin(), design.begin() + 1030));
}

// The candidate staged over SPI boots at the next reset, as on the board,
// and can then be confirmed; the manager names the board by its own serial.
TEST_F(ConManProcessTest, TwinBootsTheStagedCandidateAtTheNextReset) {
  Boards("serial=KRV-A0005");
  ProcessResult r = Twin({"-d", "1", "--set-candidate-image=0"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = Twin({"-d", "1", "--confirm-candidate-image"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: No candidate image available for confirmation.\n")) << r.out;
  r = Twin({"-d", "1", "--reset"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = Twin({"-d", "1", "--list-images"});
  EXPECT_TRUE(Has(r.out, "INFO: Device S/N: KRV-A0005\n")) << r.out;
  r = Twin({"-d", "1", "--confirm-candidate-image"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Image 0 is now the default image.\n")) << r.out;
  FlashBoard scratch(profiles::Zyn5ConManPcie());
  EXPECT_EQ(State(1, &scratch).nonvolatile[1], 0);
  // A candidate gets one boot: unconfirmed, the next reset boots the default.
  ASSERT_EQ(Twin({"-d", "1", "--set-candidate-image=1"}).status, 0);
  ASSERT_EQ(Twin({"-d", "1", "--reset"}).status, 0);
  ASSERT_EQ(Twin({"-d", "1", "--reset"}).status, 0);
  const ConManModel after = State(1, &scratch);
  EXPECT_EQ(after.current_image, 0);
  EXPECT_EQ(after.booted_candidate, -1);
}

// The manager's state goes to its file as it changes: a flash stopped by a
// signal after the erase leaves the manager without the image.
TEST_F(ConManProcessTest, AFlashStoppedBySignalLeavesTheManagerWithoutTheImage) {
  Boards("stall_write=1");
  const std::string file = ImageFile("zyn5_fw.mcs", kV6Id);
  const ProcessResult r = RunUntil(TwinSpec({"-d", "1", "-i", "0", "-e", "-u", "-F", file}), kHeld, SIGTERM);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "\nERROR: Stopped by SIGTERM.\n\nERROR: Flash image 0 is now partly written")) << r.out;
  FlashBoard scratch(profiles::Zyn5ConManPcie());
  const ConManModel m = State(1, &scratch);
  EXPECT_NE(m.images[0].status, 1);
  EXPECT_EQ(m.images[1].status, 1);
}

constexpr int kConManRefusals = 13;

// One case per row: each starts the program for itself, which under a race
// detector on a loaded machine takes long enough that the whole table ran
// past one case's time limit.
class ConManRefusalTest : public ConManProcessTest, public testing::WithParamInterface<int> {};

TEST_P(ConManRefusalTest, LeavesTheBoardsAsTheyWere) {
  const std::string file = ImageFile("zyn5_fw.mcs", kV6Id);
  const std::string nameless = ImageFile("zyn5_design.mcs", kV6Id);
  struct Row {
    const char* name;
    std::string keys2;
    std::vector<std::string> args;
    const char* says;
  };
  const Row rows[] = {
      {"default image", "", {"-d", "2", "-i", "1", "-e", "-u", "-v", "-F", file, "--if=i2c"},
       "ERROR: Cannot erase target image 1 since it is the current\n       default image.\n"},
      {"declined name check", "", {"-d", "2", "--fpga=comm", "-e", "-u", "-v", "-F", nameless},
       "but the filename does not contain the word \"conman\".\n"},
      {"controller unreadable", "controller_unreadable", {"-d", "2", "-i", "0", "-e", "-u", "-F", file, "--if=i2c"},
       "ERROR: Failed to read version information from the USB controller.\n"},
      {"failed erase start", "conman_fail_i2c=153", {"-d", "2", "-i", "0", "-e", "--if=i2c"},
       "ERROR: Failed to communicate with configuration manager.\n"},
      {"SPI boot over PCIe", "", {"-d", "1", "-i", "0", "-b"},
       "ERROR: Booting an image directly is not allowed over PCIe.\n"},
      // Every argument is checked before the erase.
      {"SPI boot over PCIe after a write", "", {"-d", "1", "-i", "0", "-e", "-u", "-b", "-F", file},
       "ERROR: Booting an image directly is not allowed over PCIe.\n"},
      {"revision no number, SPI", "", {"-d", "1", "-i", "0", "-e", "-u", "-v", "-F", file, "--imagerev=R19"},
       "ERROR: Failed to convert image revision to an integer.\n"},
      {"revision no number, I2C", "", {"-d", "2", "-i", "0", "-e", "-u", "-v", "-F", file, "--imagerev=R19", "--if=i2c"},
       "ERROR: Failed to convert image revision to an integer.\n"},
      {"revision no number, metadata alone", "",
       {"-d", "2", "-i", "0", "-u", "--imagedescr=new", "--imagerev=R19", "--if=i2c"},
       "ERROR: Failed to convert image revision to an integer.\n"},
      {"description too long", "", {"-d", "2", "-i", "0", "-e", "-u", "-F", file, "--imagedescr=ABCDEFGHIJKLMNOPQ", "--if=i2c"},
       "ERROR: The image description 'ABCDEFGHIJKLMNOPQ' is longer than 16 characters.\n"},
      {"region outside after a description", "",
       {"-d", "1", "-i", "0", "-u", "--imagedescr=new", "--size=4096", "--region=40", "--forceop"},
       "ERROR: Region 40 is outside of the valid range"},
      {"design boot", "", {"-d", "2", "--fpga=comm", "-b"}, "ERROR: Booting an image is not supported on this platform.\n"},
      {"design boot after a write", "", {"-d", "2", "--fpga=comm", "-e", "-u", "-b", "-F", PathOf("zyn5_conman.mcs")},
       "ERROR: Booting an image is not supported on this platform.\n"},
  };
  static_assert(sizeof rows / sizeof rows[0] == kConManRefusals, "one case per row");
  WriteBytes(PathOf("zyn5_conman.mcs"), FirmwareImage(kV6Id, 1030));
  const Row& row = rows[GetParam()];
  SCOPED_TRACE(row.name);
  Boards("", row.keys2);
  const auto before = Contents();
  const ProcessResult r = Twin(row.args);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, row.says)) << r.out;
  EXPECT_FALSE(Has(r.out, "INFO: Erase successful.")) << r.out;
  EXPECT_FALSE(Has(r.out, "INFO: Rebooting")) << r.out;
  EXPECT_EQ(Tail(r.out, RefusedEnd(row.name)), RefusedEnd(row.name));
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(zyntest::ReadFile(Board(2, "log")), "");
  EXPECT_EQ(zyntest::ReadFile(Board(1, "reboot.log")) + zyntest::ReadFile(Board(2, "reboot.log")), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, ConManRefusalTest, testing::Range(0, kConManRefusals));

// A staged candidate stays, even with --forceop.
TEST_F(ConManProcessTest, AStagedCandidateStaysEvenWithForceop) {
  Boards();
  ASSERT_EQ(Twin({"-d", "1", "--set-candidate-image=0"}).status, 0);
  const auto before = Contents();
  const ProcessResult r = Twin({"-d", "1", "-i", "0", "-e", "--forceop"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "since it is the staged\n       candidate image.")) << r.out;
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(zyntest::ReadFile(Board(1, "log")), "");
}

} // namespace
