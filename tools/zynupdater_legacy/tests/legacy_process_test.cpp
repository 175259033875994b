// The simulation twins as processes, with real command lines and exit
// statuses as the shell sees them (-1 is 255): the letter commands given to
// sim/zynupdater_legacy and handed on by sim/zynupdater, and refused runs
// that leave every board's saved EEPROM and flash as they were.
#include "EepromDump.h"
#include "LegacyTest.h"
#include "ProcessRun.h"
#include "SimScenario.h"

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using namespace legacy_test;
using namespace zynupdater_test;
namespace fs = std::filesystem;

namespace {

class Twins : public zyntest::TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(PathOf(".local/share"));
  }
  // The boards, one line each, with a directory naming each one's serial.
  void Scenario(const std::string& lines, const std::vector<std::string>& serials) {
    fs::remove_all(PathOf("sc"));
    fs::create_directories(PathOf("sc"));
    WriteFile("sc/scenario.txt", lines);
    for (size_t n = 1; n <= serials.size(); ++n) {
      std::vector<uint8_t> eeprom(0x8000, 0xFF);
      const std::vector<uint8_t> window = Directory(serials[n - 1]);
      std::copy(window.begin(), window.end(), eeprom.begin());
      WriteFile("sc/board" + std::to_string(n) + ".eeprom", std::string(eeprom.begin(), eeprom.end()));
    }
  }
  ProcessResult Run(const char* program, std::vector<std::string> args, const std::string& input = "",
                    bool null_input = true) {
    ProcessSpec spec{program,
                     std::move(args),
                     {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")},
                     input,
                     null_input && input.empty(),
                     ""};
    return RunProcess(spec);
  }
  ProcessResult Legacy(std::vector<std::string> args, const std::string& input = "") {
    return Run(LEGACY_TWIN, std::move(args), input);
  }
  // Every board's saved EEPROM and flash.
  std::map<std::string, std::string> Contents() const { return ScenarioContents(PathOf("sc")); }
};

TEST_F(Twins, TheRealProgramsUsageAndRevisions) {
  ProcessResult r = Run(LEGACY_PROGRAM, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find(std::string(67, '=') + "\nZYNUpdater - ZYN Firmware Configuration Utility (2023.1)\n"), 0u);
  EXPECT_TRUE(Has(r.out, "* Usage:\n"));
  // The last line is ended: a caller's next line does not join it.
  const std::string finished = "\nINFO : Finished\n";
  ASSERT_GE(r.out.size(), finished.size());
  EXPECT_EQ(r.out.substr(r.out.size() - finished.size()), finished);
  r = Run(LEGACY_PROGRAM, {"r"});
  EXPECT_TRUE(Has(r.out, "INFO : ZYNUpdater revision is 2023.1.\nINFO : ZYNAPI     revision is 35816811.\n")) << r.out;
  r = Run(LEGACY_PROGRAM, {"rx"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Has(r.out, "ERROR: Invalid command 'x'.\n"));
  // Its usage comes with no arguments: "?" and "--help" are no letters of it.
  r = Run(LEGACY_PROGRAM, {"?"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Has(r.out, "ERROR: Invalid command '?'.\n")) << r.out;
  r = Run(LEGACY_PROGRAM, {"--help"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(Has(r.out, "ERROR: Invalid command '-'.\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "* Usage:\n"));
}

TEST_F(Twins, ListIdentifyDumpAndWriteBack) {
  // No board: no listing, and the last listing's file stays as it was.
  Scenario("", {});
  const std::string list = PathOf(".local/share/KRVX/ZYNDevices.txt");
  ProcessResult r = Legacy({"l"});
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_TRUE(Has(r.out, "\nERROR: This task require a connected device.\nNo usable devices connected.\n")) << r.out;
  EXPECT_FALSE(fs::exists(list));
  fs::create_directories(PathOf(".local/share/KRVX"));
  WriteFile(".local/share/KRVX/ZYNDevices.txt", "1 ZYN504 USB S/N SPD-06009\n");
  EXPECT_EQ(Legacy({"l"}).status, 255);
  EXPECT_EQ(zyntest::ReadFile(list), "1 ZYN504 USB S/N SPD-06009\n");

  Scenario("V6Usb2\nV6Usb2 serial=SPD-06002\n", {"SPD-06001", "SPD-06002"});
  r = Legacy({"l"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.out, " 2\t2F1A\t001E\tUSB              ZYN504           V6       1\n\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nINFO : Finished"));
  EXPECT_EQ(zyntest::ReadFile(list), "1 ZYN504 USB S/N SPD-06001\n2 ZYN504 USB S/N SPD-06002\n");

  r = Legacy({"i", "1:1"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.out, "Running code identified as FIRMWARE."));

  r = Legacy({"E", "1:1", "1", "0", "16383"});
  ASSERT_EQ(r.status, 2) << r.out;
  ASSERT_TRUE(fs::exists(PathOf("EEPROM_dump_SPD-06001.bin")));
  // A changed byte in the saved board goes back to what the dump holds.
  const std::string saved = zyntest::ReadFile(PathOf("sc/board1.eeprom"));
  std::string changed = saved;
  changed[3000] = char(changed[3000] ^ 0x11);
  WriteFile("sc/board1.eeprom", changed);
  r = Legacy({"W", "1:1", "1", "EEPROM_dump_SPD-06001.bin"}, "y\n");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Successfully wrote EEPROM data to device.\n"));
  EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.eeprom")), saved);

  // The same line handed on by zynupdater, which quotes a path.
  WriteFile("sc/board1.eeprom", changed);
  r = Run(UPDATER_TWIN, {"W", "1:1", "1", PathOf("EEPROM_dump_SPD-06001.bin")}, "y\n");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out.find(std::string(67, '=') + "\nZYNUpdater - ZYN Firmware Configuration Utility (2023.1)"), 0u)
      << r.out;
  EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.eeprom")), saved);
}

TEST_F(Twins, RefusedRunsEndWith255AndLeaveEveryBoardAsItWas) {
  Scenario("Zyn21Usb2 reenumerate\nV6Usb2\n", {"SPD-07001", "SPD-06001"});
  ASSERT_EQ(Legacy({"E", "1:1", "1", "0", "16383"}).status, 2);
  // A dump whose length disagrees with its addresses (sums still right).
  std::string file = zyntest::ReadFile(PathOf("EEPROM_dump_SPD-07001.bin"));
  std::string lying = file;
  lying[8] = char(0xFE);
  WriteFile("lying.bin", lying);
  const auto before = Contents();
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* input;
    const char* message;
  } rows[] = {
      {LEGACY_TWIN,
       {"W", "1:1", "1", "EEPROM_dump_SPD-07001.bin"},
       "",
       "INFO: User selected to NOT update the EEPROM."},
      {UPDATER_TWIN,
       {"W", "1:1", "1", "EEPROM_dump_SPD-07001.bin"},
       "",
       "INFO: User selected to NOT update the EEPROM."},
      {LEGACY_TWIN,
       {"W", "2:1", "1", "EEPROM_dump_SPD-07001.bin"},
       "y\n",
       "ERROR: Generated EEPROM file does not match device."},
      {LEGACY_TWIN, {"W", "1:1", "1", "lying.bin"}, "y\n", "ERROR: EEPROM file integrity check failed.\n"},
      {LEGACY_TWIN, {"eu", "3:1", "fw.mcs"}, "", "ERROR: Device number 3 does not exist."},
      {UPDATER_TWIN, {"eu", "3:1", "fw.mcs"}, "", "ERROR: Device number 3 does not exist."},
  };
  for (const auto& row : rows) {
    const ProcessResult r = Run(row.program, row.args, row.input);
    EXPECT_EQ(r.status, 255) << row.args[0] << " " << row.args[1] << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, row.message)) << r.out;
    EXPECT_EQ(Contents(), before) << row.args[0] << " " << row.args[1];
  }
  // The reboot of the first pass puts the other board at number 1: the loop
  // stops before it touches that board.
  const ProcessResult r = Legacy({"nt", "1:1", "3"});
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_TRUE(Has(r.out, "Failed at repeat counter 1")) << r.out;
  EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.reboot.log")), "0\n");
  EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board2.reboot.log")), "");
  const auto after = Contents();
  EXPECT_EQ(after, before);
}

// The flash letters with real command lines: boards written over the
// bridge and in partition mode, the front end's hand-off and a bitfile that
// a C compiler builds.
TEST_F(Twins, FlashLettersWriteTheSavedBoards) {
  Scenario("V6Usb2\nZyn21Usb2\nV5Pcie\n", {"SPD-06001", "SPD-07001", "SPD-05001"});
  const std::vector<uint8_t> v6 = Image(kV6Id, 3000), zyn21 = Image(kZyn21Id, 3000), v5 = Image(kV5Id, 3000);
  WriteFile("ZYN504_fw.mcs", Mcs(v6));
  WriteFile("ZYN21_fw.mcs", Mcs(zyn21));
  WriteFile("ZYN509_comm.mcs", Mcs(v5));
  WriteFile("ZYN509_boot_comm.mcs", Mcs(v5));
  const auto starts = [&](const char* file, size_t at, const std::vector<uint8_t>& bytes) {
    const std::string flash = zyntest::ReadFile(PathOf(std::string("sc/") + file));
    return flash.size() >= at + bytes.size() &&
           flash.compare(at, bytes.size(), std::string(bytes.begin(), bytes.end())) == 0;
  };
  ProcessResult r = Legacy({"euv", "1:1", "ZYN504_fw.mcs"});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(starts("board1.flash1", 0, v6));
  r = Legacy({"euv", "2:1", "ZYN21_fw.mcs"});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(starts("board2.flash1", 0, zyn21));
  r = Legacy({"eup", "3:2", "ZYN509_comm.mcs"}, "y\n");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(starts("board3.flash2", 1636800, v5));
  r = Legacy({"eupo", "3:2", "ZYN509_boot_comm.mcs"}, "y\n");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(Has(r.out, "Are you sure you want to erase and/or overwrite the bootloader? (y/n)\n> ")) << r.out;
  EXPECT_TRUE(starts("board3.flash2", 0, v5));
  EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board3.reboot.log")), "0\n");

  // The front end's macro form: the path arrives in quotes.
  WriteFile("sc/board1.flash1", std::string(0x1000000, '\xFF'));
  r = Run(UPDATER_TWIN, {"eu", "1:1", "\"" + PathOf("ZYN504_fw.mcs") + "\""});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(starts("board1.flash1", 0, v6));

  r = Legacy({"B", "ZYN504_fw.mcs", "out"});
  EXPECT_EQ(r.status, 3) << r.out;
  const std::string cc = "cc -c -o " + PathOf("bitfile.o") + " " + PathOf("bitfile.c");
  EXPECT_EQ(std::system(cc.c_str()), 0);
  EXPECT_TRUE(Has(zyntest::ReadFile(PathOf("bitfile.h")), "#define CONFIG_LENGTH_BITFILE_ARRAY          3000\n"));
}

const std::string kDeclined = "INFO : Declined by the user: nothing was erased or written.\n";

TEST_F(Twins, RefusedFlashRunsEndWith255AndWriteNothing) {
  Scenario("V6Usb2\nV5Pcie\n", {"SPD-06001", "SPD-05001"});
  HexText behind, longer;
  Put(Put(behind, 0, Image(kV6Id, 64)), 60, {1, 2}).End();
  Put(Put(longer, 0, Image(kV5Id, 64)), 1636800, {1, 2}).End();
  WriteFile("ZYN504_other.mcs", Mcs(Image(kV5Id, 64)));
  WriteFile("ZYN504_behind.mcs", behind.Text());
  WriteFile("ZYN509_boot_comm.mcs", longer.Text());
  WriteFile("ZYN504_fw.mcs", Mcs(Image(kV6Id, 64)));
  WriteFile("fw.mcs", Mcs(Image(kV6Id, 64)));
  HexText large;
  Put(Put(large, 0, Image(kV6Id, 64)), 0x1000000, {1, 2}).End();
  WriteFile("ZYN504_large.mcs", large.Text());
  ASSERT_EQ(Legacy({"l"}).status, 2); // the boards saved once
  const auto before = Contents();
  const struct {
    std::vector<std::string> args;
    const char* input;
    std::string message;
  } rows[] = {
      {{"eu", "1:1", "ZYN504_other.mcs"}, "", "ERROR: FPGA and bitstream doesnt match"},
      {{"eu", "1:1", "ZYN504_behind.mcs"}, "", "parsing failed."},
      {{"eupo", "2:2", "ZYN509_boot_comm.mcs"}, "y\n", "Primary partition is too small"},
      {{"eu", "1:1", "fw.mcs"}, "n\n", "Are you sure you want to continue anyway? (y/n)\n> \n " + kDeclined},
      {{"eu", "1:1", "fw.mcs"}, "", "Are you sure you want to continue anyway? (y/n)\n> \n " + kDeclined},
      {{"eupo", "2:2", "ZYN509_boot_comm.mcs"}, "n\n", "overwrite the bootloader? (y/n)\n> \n " + kDeclined},
      // Past the 16 MB the bridge reaches, the whole flash of the board.
      {{"eu", "1:1", "ZYN504_large.mcs"}, "",
       "ERROR: The FPGA input file does not fit in the flash.\nERROR: The image takes 16777218 bytes; the flash "
       "holds 16777216 bytes from 0x00000000. Nothing was erased.\n"},
  };
  for (const auto& row : rows) {
    const ProcessResult r = Legacy(row.args, row.input);
    EXPECT_EQ(r.status, 255) << row.args[0] << " " << row.args[2] << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, row.message)) << r.out;
    EXPECT_TRUE(Contents() == before) << row.args[0] << " " << row.args[2];
    EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.log")) + zyntest::ReadFile(PathOf("sc/board2.log")), "");
  }
}

TEST_F(Twins, AFailedEraseOrUploadSaysWhatTheBoardHolds) {
  WriteFile("ZYN504_fw.mcs", Mcs(Image(kV6Id, 3000)));
  WriteFile("ZYN21_fw.mcs", Mcs(Image(kZyn21Id, 3000)));
  const struct {
    const char* scenario;
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {"V6Usb2 fail_usb_request=138\n", {"euv", "1:1", "ZYN504_fw.mcs"},
       "ERROR: Fail during upload\nERROR: The flash image of this device is now partly written: the device will "
       "not boot it until an upload\n       succeeds. Erase and upload it again (eu) to restore it.\n"},
      {"Zyn21Usb2 fail_usb_request=153\n", {"euv", "1:1", "ZYN21_fw.mcs"},
       "ERROR: Erase failed!\nERROR: The flash image of this device may now be partly erased: the device will "
       "not boot it until an upload\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.scenario);
    Scenario(row.scenario, {"SPD-06001"});
    const ProcessResult r = Legacy(row.args);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(Has(r.out, row.says)) << r.out;
    EXPECT_FALSE(Has(r.out, "INFO : Upload completed!"));
  }
}

// A signal while the flash is erased or uploaded stops it at a whole block
// or page: the pass says what it left and fails, the next verify says what
// restores the image, and that restores it (a board without a bootloader:
// its flash from 0 is the image).
TEST_F(Twins, AFlashStoppedBySignalSaysWhatItLeft) {
  const std::vector<uint8_t> image = Image(kZyn21Id, 3 * 65536);
  WriteFile("ZYN21_fw.mcs", Mcs(image));
  const std::vector<uint8_t> old = Pattern(0x1000000, 1);
  const struct {
    int signal;
    const char* name;
    const char* stall;
    const char* left;
  } rows[] = {
      {SIGTERM, "SIGTERM", "stall_erase=2", "may now be partly erased"},
      {SIGINT, "SIGINT", "stall_erase=2", "may now be partly erased"},
      {SIGTERM, "SIGTERM", "stall_write=2", "is now partly written"},
      {SIGINT, "SIGINT", "stall_write=2", "is now partly written"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.stall) + " " + row.name);
    Scenario(std::string("Zyn21Usb2 bootloader=0 ") + row.stall + "\n", {"SPD-07001"});
    WriteFile("sc/board1.flash1", std::string(old.begin(), old.end()));
    const ProcessSpec spec{LEGACY_TWIN, {"eu", "1:1", "ZYN21_fw.mcs"},
                           {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")}, "", true, ""};
    ProcessResult r = RunUntil(spec, "simulation twin: a write is held\n", row.signal);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("\nERROR: Stopped by ") + row.name +
                               ".\nERROR: The flash image of this device " + row.left +
                               ": the device will not boot it until an upload\n       succeeds. Erase and upload it "
                               "again (eu) to restore it.\n"))
        << r.out;
    EXPECT_FALSE(Has(r.out, "INFO : Upload completed!"));
    // The held block or page landed whole, nothing after it.
    const std::string flash = zyntest::ReadFile(PathOf("sc/board1.flash1"));
    ASSERT_EQ(flash.size(), old.size());
    const bool erasing = std::string(row.stall).rfind("stall_erase", 0) == 0;
    const size_t done = erasing ? 2 * 65536 : 2 * 64;
    for (size_t i = 0; i < image.size(); ++i) {
      const uint8_t want = erasing ? (i < done ? 0xFF : old[i]) : (i < done ? image[i] : 0xFF);
      if (uint8_t(flash[i]) != want) {
        ADD_FAILURE() << "flash byte " << i << ": " << int(uint8_t(flash[i])) << ", expected " << int(want);
        break;
      }
    }

    WriteFile("sc/scenario.txt", "Zyn21Usb2 bootloader=0\n"); // power back, nothing held
    r = Legacy({"v", "1:1", "ZYN21_fw.mcs"});
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(Has(r.out, "\nERROR: Configuration mismatch\nERROR: The flash image of this device does not hold this "
                           "file. If an upload to it was cut, erase and\n       upload it again (eu) to restore it.\n"))
        << r.out;
    r = Legacy({"euv", "1:1", "ZYN21_fw.mcs"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "\nINFO : Configuration matched")) << r.out;
  }
}

// Partition mode on a board with a bootloader: a signal during the erase or
// the upload of the secondary partition, the primary (o) or both (a) names
// the letters of that pass, in the stop's lines and in the next verify's;
// those letters restore what was cut and leave the other partition byte
// for byte.
TEST_F(Twins, APartitionStoppedBySignalIsRestoredByTheLettersItNames) {
  constexpr size_t kSecondary = 0x500000, kFlash = 0x1000000, kSector = 0x10000;
  const std::vector<uint8_t> image = Image(kV6Id, 3 * kSector);
  WriteFile("ZYN504_fw.mcs", Mcs(image));
  WriteFile("ZYN504_boot.mcs", Mcs(image));
  const std::vector<uint8_t> old = Pattern(kFlash, 1);
  const struct {
    const char* letters;
    const char* file;
    const char* stall;
    const char* part;
    const char* left;
    const char* way_back;
    size_t at;               // where the image goes
    size_t kept_from, kept_to; // what the restore leaves as it was
  } rows[] = {
      {"peu", "ZYN504_fw.mcs", "stall_erase=2", "secondary partition", "may now be partly erased", "peu", kSecondary,
       0, kSecondary},
      {"peu", "ZYN504_fw.mcs", "stall_write=2", "secondary partition", "is now partly written", "peu", kSecondary, 0,
       kSecondary},
      {"peuo", "ZYN504_boot.mcs", "stall_erase=2", "primary partition", "may now be partly erased", "peuo", 0,
       kSecondary, kFlash},
      {"peuo", "ZYN504_boot.mcs", "stall_write=2", "primary partition", "is now partly written", "peuo", 0,
       kSecondary, kFlash},
      // Both: the secondary's erase ends with the board's standard image.
      {"peua", "ZYN504_fw.mcs", "stall_erase=2", "primary and secondary partitions", "may now be partly erased",
       "peua", 0, 221 * kSector, kFlash},
      {"peua", "ZYN504_fw.mcs", "stall_write=2", "primary and secondary partitions", "are now partly written", "peua",
       0, 221 * kSector, kFlash},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.letters) + " " + row.stall);
    Scenario(std::string("V6Usb2 bootloader=1 ") + row.stall + "\n", {"SPD-06001"});
    WriteFile("sc/board1.flash1", std::string(old.begin(), old.end()));
    const bool both = std::string(row.letters) == "peua";
    const char* them = both ? "them" : "it";
    const ProcessSpec spec{LEGACY_TWIN, {row.letters, "1:1", row.file},
                           {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")}, "y\n", false, ""};
    ProcessResult r = RunUntil(spec, "simulation twin: a write is held\n", SIGTERM);
    EXPECT_EQ(r.status, 255) << r.out;
    const std::string stop = std::string("\nERROR: Stopped by SIGTERM.\nERROR: The ") + row.part + " of this device " +
                             row.left + ": the device will not boot " + them + " until an upload\n       succeeds. " +
                             "Erase and upload " + them + " again (" + row.way_back + ") to restore " + them + ".\n";
    EXPECT_TRUE(Has(r.out, stop)) << r.out;

    WriteFile("sc/scenario.txt", "V6Usb2 bootloader=1\n"); // power back, nothing held
    std::string verify = row.letters;
    verify.replace(0, 3, "pv");
    r = Legacy({verify, "1:1", row.file});
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("ERROR: The ") + row.part + " of this device " + (both ? "do" : "does") +
                               " not hold this file. If an upload to " + them + " was cut, erase and\n       upload " +
                               them + " again (" + row.way_back + ") to restore " + them + ".\n"))
        << r.out;

    r = Legacy({row.way_back, "1:1", row.file}, "y\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO : Upload completed!\n")) << r.out;
    const std::string flash = zyntest::ReadFile(PathOf("sc/board1.flash1"));
    ASSERT_EQ(flash.size(), kFlash);
    EXPECT_TRUE(flash.compare(row.at, image.size(), std::string(image.begin(), image.end())) == 0);
    EXPECT_TRUE(flash.compare(row.kept_from, row.kept_to - row.kept_from,
                              std::string(old.begin() + long(row.kept_from), old.begin() + long(row.kept_to))) == 0)
        << "bytes " << row.kept_from << " to " << row.kept_to << " changed";
    r = Legacy({verify, "1:1", row.file});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "\nINFO : Configuration matched")) << r.out;
  }
}

// On a board that boots through a bootloader a plain verify reads the
// flash from 0, the bootloader's place: with the firmware partition whole
// it fails, says why and names pv and peu, never letters that write from 0.
TEST_F(Twins, APlainVerifyOnABootloaderBoardNamesThePartitionLetters) {
  WriteFile("ZYN504_fw.mcs", Mcs(Image(kV6Id, 3 * 0x10000)));
  Scenario("V6Usb2 bootloader=1\n", {"SPD-06001"});
  ASSERT_EQ(Legacy({"peu", "1:1", "ZYN504_fw.mcs"}, "y\n").status, 1);
  ProcessResult r = Legacy({"v", "1:1", "ZYN504_fw.mcs"});
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_TRUE(Has(r.out, "\nERROR: Configuration mismatch\nERROR: This device boots through a bootloader at the start "
                         "of its flash, which a plain verify\n       compares with this file. Verify the firmware "
                         "partition with pv; if an upload to it was\n       cut, erase and upload it again (peu) to "
                         "restore it.\n"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "(eu)")) << r.out;
  r = Legacy({"pv", "1:1", "ZYN504_fw.mcs"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "\nINFO : Configuration matched")) << r.out;
}

// A cut run that needed f (a file whose name does not name the board) names
// a way back with f, which restores the image; without it the same upload
// is refused.
TEST_F(Twins, TheWayBackOfACutRunKeepsItsForce) {
  const std::vector<uint8_t> zyn21 = Image(kZyn21Id, 3 * 0x10000), v6 = Image(kV6Id, 3 * 0x10000);
  const struct {
    const char* board;
    const char* letters;
    const std::vector<uint8_t>* image;
    const char* part;
    size_t at;
  } rows[] = {
      {"Zyn21Usb2", "euf", &zyn21, "flash image", 0},
      {"V6Usb2 bootloader=1", "peuf", &v6, "secondary partition", 0x500000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.letters);
    WriteFile("fw.mcs", Mcs(*row.image));
    Scenario(std::string(row.board) + " stall_write=2\n", {"SPD-07001"});
    const ProcessSpec spec{LEGACY_TWIN, {row.letters, "1:1", "fw.mcs"},
                           {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")}, "", true, ""};
    ProcessResult r = RunUntil(spec, "simulation twin: a write is held\n", SIGTERM);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("ERROR: The ") + row.part + " of this device is now partly written: the "
                               "device will not boot it until an upload\n       succeeds. Erase and upload it again (" +
                               row.letters + ") to restore it.\n"))
        << r.out;
    WriteFile("sc/scenario.txt", std::string(row.board) + "\n"); // nothing held
    std::string unforced = row.letters;
    unforced.pop_back();
    const std::string cut = zyntest::ReadFile(PathOf("sc/board1.flash1"));
    r = Legacy({unforced, "1:1", "fw.mcs"});
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(zyntest::ReadFile(PathOf("sc/board1.flash1")) == cut);
    r = Legacy({row.letters, "1:1", "fw.mcs"});
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string flash = zyntest::ReadFile(PathOf("sc/board1.flash1"));
    EXPECT_TRUE(flash.compare(row.at, row.image->size(), std::string(row.image->begin(), row.image->end())) == 0);
  }
}

// An image for both partitions is checked once, from where its upload
// starts: one that fits the flash is erased over its whole reach and
// written whole, one that does not is refused before the first erase.
TEST_F(Twins, BothPartitionsTakeAnImageUpToTheFlashSize) {
  constexpr size_t kFlash = 0x1000000;
  const std::vector<uint8_t> old = Pattern(kFlash, 1);
  const std::vector<uint8_t> head = Image(kV6Id, 64), tail = Pattern(16, 9);
  const struct {
    const char* letters;
    size_t extent; // one past the image's last byte
    bool written;
  } rows[] = {
      {"peua", 11534337, true},
      {"peua", kFlash, true},
      {"peua", kFlash + 1, false},
      {"peu", 11534337, false}, // from the secondary's start, one byte past the flash
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.letters) + " " + std::to_string(row.extent));
    Scenario("V6Usb2 bootloader=1\n", {"SPD-06001"});
    WriteFile("sc/board1.flash1", std::string(old.begin(), old.end()));
    HexText text;
    Put(Put(text, 0, head), uint32_t(row.extent - tail.size()), tail).End();
    WriteFile("ZYN504_fw.mcs", text.Text());
    const ProcessResult r = Legacy({row.letters, "1:1", "ZYN504_fw.mcs"}, "y\n");
    const std::string flash = zyntest::ReadFile(PathOf("sc/board1.flash1"));
    ASSERT_EQ(flash.size(), kFlash);
    if (!row.written) {
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_TRUE(Has(r.out, "Nothing was erased.\n")) << r.out;
      EXPECT_FALSE(Has(r.out, "Erasing sector")) << r.out;
      EXPECT_TRUE(flash == std::string(old.begin(), old.end()));
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO : Upload completed!\n")) << r.out;
    // The image's bytes, and erased flash in its hole.
    std::string want(row.extent, '\xFF');
    want.replace(0, head.size(), std::string(head.begin(), head.end()));
    want.replace(row.extent - tail.size(), tail.size(), std::string(tail.begin(), tail.end()));
    EXPECT_TRUE(flash.compare(0, row.extent, want) == 0);
    if (row.extent < kFlash) {
      // Past the secondary's standard image and the file, as it was.
      const size_t kept = 221 * 0x10000;
      EXPECT_TRUE(flash.compare(kept, kFlash - kept, std::string(old.begin() + long(kept), old.end())) == 0);
    }
  }
}

// A stop asked for as the last page lands: the image is whole, and the run
// says so and what it did not do.
TEST_F(Twins, AStopAtTheLastPageSaysTheImageIsWhole) {
  const std::vector<uint8_t> image = Image(kV6Id, 2 * 256);
  WriteFile("ZYN504_fw.mcs", Mcs(image));
  Scenario("V6Usb2 bootloader=1 stall_write=2\n", {"SPD-06001"});
  const ProcessSpec spec{LEGACY_TWIN, {"peuva", "1:1", "ZYN504_fw.mcs"},
                         {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")}, "y\n", false, ""};
  const ProcessResult r = RunUntil(spec, "simulation twin: a write is held\n", SIGINT);
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO : Upload completed!\nERROR: Stopped by SIGINT.\nINFO : The primary and secondary "
                         "partitions of this device were written whole before the stop took effect; the reboot after "
                         "the upload and the verify did not run.\n"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "Verifying")) << r.out;
  const std::string flash = zyntest::ReadFile(PathOf("sc/board1.flash1"));
  EXPECT_TRUE(flash.compare(0, image.size(), std::string(image.begin(), image.end())) == 0);
  EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.reboot.log")), "");
}

// A console that goes away during an erase, an upload or an EEPROM write
// (a pipe into head -1): it goes on to its next line, stops there at a
// whole block, page or byte, fails instead of ending on SIGPIPE, and says
// what it left and the way back on standard error; that restores it.
TEST_F(Twins, AWriteWhoseConsoleClosesStopsAndSaysSoOnStderr) {
  const std::vector<uint8_t> image = Image(kZyn21Id, 3 * 65536);
  WriteFile("ZYN21_fw.mcs", Mcs(image));
  const auto closed = [&](const std::string& scenario, std::vector<std::string> args) {
    WriteFile("sc/scenario.txt", scenario);
    const ProcessSpec spec{LEGACY_TWIN, std::move(args), {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")},
                           "y\n", false, ""};
    return RunUntilOutputClosed(spec, "simulation twin: a write is held\n");
  };
  const struct {
    const char* stall;
    const char* left;
  } rows[] = {{"stall_erase=2", "is now erased"}, {"stall_write=2", "is now partly written"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stall);
    Scenario("Zyn21Usb2\n", {"SPD-07001"});
    const ProcessResult r = closed(std::string("Zyn21Usb2 ") + row.stall + "\n", {"eu", "1:1", "ZYN21_fw.mcs"});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_TRUE(Has(r.err, std::string("\nERROR: Stopped by SIGPIPE.\nERROR: The flash image of this device ") +
                               row.left +
                               ": the device will not boot it until an upload\n       succeeds. Erase and upload it "
                               "again (eu) to restore it.\n"))
        << r.err;
    const std::string flash = zyntest::ReadFile(PathOf("sc/board1.flash1"));
    ASSERT_GE(flash.size(), image.size());
    if (std::string(row.stall) == "stall_write=2") {
      EXPECT_EQ(StoppedAtAWholePage(flash, image, 64), "");
    }
    WriteFile("sc/scenario.txt", "Zyn21Usb2\n"); // nothing held
    const ProcessResult back = Legacy({"euv", "1:1", "ZYN21_fw.mcs"});
    EXPECT_EQ(back.status, 1) << back.out;
    EXPECT_TRUE(Has(back.out, "\nINFO : Configuration matched")) << back.out;
  }

  Scenario("Zyn21Usb2\n", {"SPD-07001"});
  ASSERT_EQ(Legacy({"E", "1:1", "1", "0", "16383"}).status, 1);
  const std::string saved = zyntest::ReadFile(PathOf("sc/board1.eeprom"));
  std::string changed = saved;
  for (size_t i = 0; i < 16384; ++i) // the window the dump holds
    changed[i] = char(~changed[i]);
  WriteFile("sc/board1.eeprom", changed);
  const ProcessResult r = closed("Zyn21Usb2 stall_eeprom_write=128\n", {"W", "1:1", "1", "EEPROM_dump_SPD-07001.bin"});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_TRUE(Has(r.err, "\nERROR: Stopped by SIGPIPE.\nERROR: The EEPROM of this device is now partly written ("))
      << r.err;
  EXPECT_TRUE(Has(r.err, "the same command writes this file again and restores it.\nERROR: Failed writing EEPROM.\n"))
      << r.err;
  WriteFile("sc/scenario.txt", "Zyn21Usb2\n");
  const ProcessResult back = Legacy({"W", "1:1", "1", "EEPROM_dump_SPD-07001.bin"}, "y\n");
  EXPECT_EQ(back.status, 1) << back.out;
  EXPECT_TRUE(zyntest::ReadFile(PathOf("sc/board1.eeprom")) == saved) << back.out;
}

// A signal during an EEPROM write stops it at a whole byte: the pass says
// what it left and fails, and the same file restores the board.
TEST_F(Twins, AnEepromWriteStoppedBySignalSaysWhatItLeft) {
  Scenario("Zyn21Usb2\n", {"SPD-07001"});
  ASSERT_EQ(Legacy({"E", "1:1", "1", "0", "16383"}).status, 1);
  const std::string saved = zyntest::ReadFile(PathOf("sc/board1.eeprom"));
  std::string changed = saved;
  for (size_t i = 0; i < 16384; ++i)
    changed[i] = char(~changed[i]);
  for (const auto& [signal, name] : {std::pair<int, const char*>{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(name);
    WriteFile("sc/scenario.txt", "Zyn21Usb2 stall_eeprom_write=100\n");
    WriteFile("sc/board1.eeprom", changed);
    const ProcessSpec spec{LEGACY_TWIN, {"W", "1:1", "1", "EEPROM_dump_SPD-07001.bin"},
                           {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")}, "y\n", false, ""};
    ProcessResult r = RunUntil(spec, "simulation twin: a write is held\n", signal);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("\nERROR: Stopped by ") + name +
                               ".\nERROR: The EEPROM of this device is now partly written (100 of 16384 bytes from "
                               "0x00000000). While the board\n       still reads its serial number SPD-07001, the same "
                               "command writes this file again and restores it.\nERROR: Failed writing EEPROM.\n"))
        << r.out;
    const std::string now = zyntest::ReadFile(PathOf("sc/board1.eeprom"));
    EXPECT_EQ(now.substr(0, 100), saved.substr(0, 100));
    EXPECT_EQ(now.substr(100), changed.substr(100));

    WriteFile("sc/scenario.txt", "Zyn21Usb2\n"); // nothing held
    r = Legacy({"W", "1:1", "1", "EEPROM_dump_SPD-07001.bin"}, "y\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.eeprom")), saved);
  }
}

// A stop that comes as the last byte lands: the EEPROM is whole, and the
// run says so.
TEST_F(Twins, AnEepromWriteStoppedAtItsLastByteSaysItIsWhole) {
  Scenario("Zyn21Usb2\n", {"SPD-07001"});
  ASSERT_EQ(Legacy({"E", "1:1", "1", "0", "16383"}).status, 1);
  const std::string saved = zyntest::ReadFile(PathOf("sc/board1.eeprom"));
  std::string changed = saved;
  changed[5000] = char(~changed[5000]);
  WriteFile("sc/board1.eeprom", changed);
  WriteFile("sc/scenario.txt", "Zyn21Usb2 stall_eeprom_write=16384\n");
  const ProcessSpec spec{LEGACY_TWIN, {"W", "1:1", "1", "EEPROM_dump_SPD-07001.bin"},
                         {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc")}, "y\n", false, ""};
  const ProcessResult r = RunUntil(spec, "simulation twin: a write is held\n", SIGHUP);
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Successfully wrote EEPROM data to device.\nERROR: Stopped by SIGHUP.\nINFO: The "
                         "EEPROM of this device was written whole before the stop took effect; nothing was left to "
                         "run.\n"))
      << r.out;
  EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.eeprom")), saved);
}

// A dump that cannot be written whole (here a file-size limit, as a full
// disk) leaves the older dump byte for byte, says so and fails; one that
// can replaces it with its permissions.
TEST_F(Twins, ADumpThatCannotBeWrittenKeepsTheOlderOne) {
  Scenario("Zyn21Usb2\n", {"SPD-07001"});
  ASSERT_EQ(Legacy({"E", "1:1", "1", "0", "16383"}).status, 1);
  const std::string good = zyntest::ReadFile(PathOf("EEPROM_dump_SPD-07001.bin"));
  std::string board = zyntest::ReadFile(PathOf("sc/board1.eeprom"));
  board[9000] = char(~board[9000]); // a new dump would differ
  WriteFile("sc/board1.eeprom", board);
  // The twin's file-size limit: one set from outside would end a sanitizer's
  // own start.
  for (const char* limit : {"0", "512"}) {
    SCOPED_TRACE(limit);
    const ProcessSpec spec{LEGACY_TWIN,
                           {"E", "1:1", "1", "0", "16383"},
                           {"HOME=" + Dir(), "ZYN_SIM_SCENARIO=" + PathOf("sc"),
                            std::string("ZYN_SIM_FILE_SIZE_LIMIT=") + limit},
                           "",
                           true,
                           ""};
    const ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: Failed EEPROM dump to file. File error.\nERROR: EEPROM_dump_SPD-07001.bin could "
                           "not be written: File too large.\nINFO: The file EEPROM_dump_SPD-07001.bin that was there "
                           "is left as it was.\nERROR: Failed EEPROM dump.\n"))
        << r.out;
    EXPECT_EQ(zyntest::ReadFile(PathOf("EEPROM_dump_SPD-07001.bin")), good);
  }
  for (const auto& entry : fs::directory_iterator(Dir()))
    EXPECT_NE(entry.path().extension(), ".new") << entry.path();
  // With room the new dump replaces it, keeping its permissions.
  const std::string dump = PathOf("EEPROM_dump_SPD-07001.bin");
  ASSERT_EQ(chmod(dump.c_str(), 0600), 0);
  EXPECT_EQ(Legacy({"E", "1:1", "1", "0", "16383"}).status, 1);
  EXPECT_FALSE(zyntest::ReadFile(dump) == good);
  struct stat now {};
  ASSERT_EQ(stat(dump.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, mode_t(0600));
}

// A board whose directory is cut: E keeps the good dump there and names it
// as the way back, which restores the board; where no dump is, the cut
// one is made, and W writes it to an intact board only with f.
TEST_F(Twins, ACutDirectoryReplacesNoDumpAndIsWrittenOnlyWithForce) {
  Scenario("Zyn21Usb2\n", {"SPD-07001"});
  ASSERT_EQ(Legacy({"E", "1:1", "1", "0", "16383"}).status, 1);
  const std::string dump = "EEPROM_dump_SPD-07001.bin";
  const std::string good = zyntest::ReadFile(PathOf(dump));
  const std::string saved = zyntest::ReadFile(PathOf("sc/board1.eeprom"));
  const auto cut = [&](size_t from, size_t to) {
    std::string bytes = saved;
    std::fill(bytes.begin() + long(from), bytes.begin() + long(to), '\xFF');
    return bytes;
  };
  // The map version, as a write cut before it is put back; the blocks from
  // byte 100 on.
  for (const std::string& board : {cut(0, 4), cut(100, 16384)}) {
    WriteFile("sc/board1.eeprom", board);
    ProcessResult r = Legacy({"E", "1:1", "1", "0", "16383"});
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: The EEPROM directory of this device does not read as valid (blank or cut); " +
                               dump + ", which is there, is left as it was.\nERROR: Writing it back with W 1:1 1 " +
                               dump + " restores this EEPROM.\nERROR: Failed EEPROM dump.\n"))
        << r.out;
    EXPECT_EQ(zyntest::ReadFile(PathOf(dump)), good);
    r = Legacy({"W", "1:1", "1", dump}, "y\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.eeprom")), saved);
  }

  fs::rename(PathOf(dump), PathOf("kept.bin"));
  const std::string cut_board = cut(0, 4);
  WriteFile("sc/board1.eeprom", cut_board);
  ProcessResult r = Legacy({"E", "1:1", "1", "0", "16383"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "WARN: The EEPROM directory of this device does not read as valid (blank or cut); the dump "
                         "holds it as it is.\n"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "cannot be written back")) << r.out; // its BASIC block is there
  WriteFile("sc/board1.eeprom", saved);
  const auto before = Contents();
  r = Legacy({"W", "1:1", "1", dump}, "y\n");
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: The EEPROM window in this file does not hold a valid block directory (blank or cut): "
                         "written, it would leave\n       this board's directory so. Use argument f = force, if you "
                         "want to write it all the same.\nERROR: Failed writing EEPROM.\n"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "passed OK")) << r.out;
  EXPECT_EQ(Contents(), before);
  r = Legacy({"Wf", "1:1", "1", dump}, "y\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "it is written all the same (forced).\n")) << r.out;
  EXPECT_EQ(zyntest::ReadFile(PathOf("sc/board1.eeprom")), cut_board);
}

// A wholly blank EEPROM: E dumps it and says the dump is no way back, and
// W refuses it with f as without, leaving the board as it was.
TEST_F(Twins, ABlankEepromsDumpSaysItCannotBeWrittenBack) {
  Scenario("Zyn21Usb2\n", {"SPD-07001"});
  const std::string dump = "EEPROM_dump_SPD-07001.bin";
  ProcessResult r = Legacy({"E", "1:1", "1", "0", "16383"});
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(Has(r.out, "cannot be written back")) << r.out;
  fs::remove(PathOf(dump));

  WriteFile("sc/board1.eeprom", std::string(0x8000, '\xFF'));
  r = Legacy({"E", "1:1", "1", "0", "16383"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "the dump holds it as it is.\nWARN: This dump cannot be written back: its window holds no "
                         "BASIC block, and W refuses such a file\n      with f as without (\"EEPROM file integrity "
                         "check failed [3]\").\n"))
      << r.out;
  ASSERT_TRUE(fs::exists(PathOf(dump)));
  const auto before = Contents();
  for (const char* letters : {"W", "Wf"}) {
    r = Legacy({letters, "1:1", "1", dump}, "y\n");
    EXPECT_EQ(r.status, 255) << letters << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: EEPROM file integrity check failed [3].\nERROR: Failed writing EEPROM.\n"))
        << r.out;
    EXPECT_EQ(Contents(), before) << letters;
  }
}

} // namespace
