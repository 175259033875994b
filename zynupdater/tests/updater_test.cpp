// The zynupdater program run in-process over simulated boards: its texts,
// option scanning and combination rules, listings with the device list
// file, opening the numbered board and choosing its wrapper, the prompt and
// the image metadata taken from file names.
#include "SimRig.h"
#include "TransportFixture.h"
#include "Updater.h"
#include "UpdaterCommon.h"
#include "UpdaterRun.h"
#include "ZYNConMan.h"
#include "ZYNWrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <typeinfo>

using namespace zynupdater;
using namespace zynupdater_test;

namespace {

class UpdaterTest : public zyntest::TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    const char* home = std::getenv("HOME");
    m_had_home = home != nullptr;
    if (home)
      m_home = home;
    SetHome(Dir());
    ::mkdir(PathOf(".local").c_str(), 0755);
    ::mkdir(PathOf(".local/share").c_str(), 0755);
    m_rig = std::make_unique<SimRig>();
  }
  void TearDown() override {
    m_rig.reset();
    if (m_had_home)
      setenv("HOME", m_home.c_str(), 1);
    else
      unsetenv("HOME");
    TransportTest::TearDown();
  }
  static void SetHome(const std::string& home) { setenv("HOME", home.c_str(), 1); }
  std::string Folder() const { return PathOf(".local/share/KRVX"); }

  RunResult Run(std::vector<std::string> args, const std::string& input = "", bool terminal = false) {
    return RunUpdater(std::move(args), input, terminal);
  }

  std::unique_ptr<SimRig> m_rig;

private:
  bool m_had_home = false;
  std::string m_home;
};

const std::string kBanner = "=======================================================================\n"
                            "ZYNUpdater - ZYN Firmware Configuration Utility 2.0 (2023.1)\n"
                            "=======================================================================\n\n";
const std::string kErrorEnd = "\nAn error occured, exiting.\nUse --help to list available options.\n";
const std::string kDone = "\nINFO: Done\n";

TEST_F(UpdaterTest, UsageEepromHelpAndVersionTexts) {
  const std::string usage =
      "\n\nUsage: zynupdater [OPTIONS]\n"
      "Give argument ? to see legacy options.\n"
      "Mandatory arguments to long options are mandatory for short options too.\n"
      "\nGeneral commands:\n"
      "  -h, --help             \tdisplay this help text\n"
      "  -f, --force            \toverride all compatibility checks\n"
      "      --forceop          \toverride the checks of an erase or a new default image (use with care)\n"
      "      --version          \tdisplay version number\n"
      "      --time             \treport execution time\n"
      "      --show-bundle      \tdisplay the metadata of the target .mmcs bundle.\n"
      "\nDevice identification and selection:\n"
      "  -l, --list             \tlist available devices\n"
      "      --list-detailed    \tstart all devices and list detailed info\n"
      "  -d, --device=n         \tselect a target device (number according to --list)\n"
      "      --identify         \tshow detailed info for target device, blink panel LED\n"
      "      --if=spi|i2c       \tinterface to the configuration manager (default is spi)\n"
      "      --pcie-only        \taccepted for compatibility, no effect\n"
      "      --usb-only         \taccepted for compatibility, no effect\n"
      "\nDevice programming:\n"
      "  -e, --erase                 \terase target image\n"
      "  -u, --update                \tupdate target image with selected file\n"
      "  -v, --verify                \tverify target image against selected file\n"
      "  -b, --boot                  \tboot selected image\n"
      "  -F, --file=n                \tpath to selected firmware file (or eeprom file)\n"
      "      --embeddedfile          \taccepted in place of --file, no other effect\n"
      "      --fpga=n                \tselect target FPGA on device\n"
      "  -i, --image=n               \tselect target image on device\n"
      "  --list-images               \tlist the firmware images present in flash\n"
      "  --verbose                   \tshow the warning codes in the boot status of --list-images\n"
      "  --list-sensors              \tlist the device sensors and their values\n"
      "  --list-boot-status          \tlist the device boot status\n"
      "  --list-status               \tlist the device status table\n"
      "  --list-calibration-blocks   \tlist the device calibration blocks\n"
      "  --list-faults               \tlist any device faults\n"
      "  --clear-faults              \tclear any device faults\n"
      "  --set-default-image=n       \tset default startup image for device\n"
      "  --set-candidate-image=n     \tset candidate startup image for device\n"
      "  --confirm-candidate-image   \tconfirm the current candidate image\n"
      "  --imagedescr=DESCRIPTION    \tspecify an image description (max 16 characters)\n"
      "  --imagerev=REVISION         \tspecify an image revision (max 16 characters)\n"
      "  --set-uuid=TEXT             \twith --update: set the device type text (uuid) of the target image\n"
      "  --pcbrev=TEXT               \tthe same as --set-uuid\n"
      "  --pcb-part-number=TEXT      \tthe same as --set-uuid\n"
      "  --size=n                    \terase a flash region of this size (see --region)\n"
      "  --region=n                  \tselect the flash region for --size\n"
      "  --has-spi                   \treport SPI flash access by the exit status (10 present, 246 absent)\n"
      "  --show-memory-layout        \tdisplay the layout of the programmed images in memory\n"
      "  --sysman                    \terase, update, verify and switch to a new system manager firmware\n"
      "  --reset                     \treset the target device\n"
      "  --hard-reset                \twith --sysman: hard reset of the target device\n"
      "  --compute-hash              \tcompute and update the hash of target image\n"
      "\nAdvanced/debug:\n"
      "  --set-reboot-method=n  \tchange reboot method for target device (V6 only)\n"
      "  --log-level=n          \tGenerate log file at log level n\n"
      "  --dbgcmd=n             \taccepted for compatibility, no effect\n"
      "  --eepromhelp           \tDisplay commands for advanced device EEPROM handling\n"
      "Exit status:\n"
      "  0  if OK\n"
      "  1  if an error occured\n"
      "For further information, please refer to the supplied documentation.\n";
  RunResult r = Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + usage + kDone);
  // --help wins over everything else.
  r = Run({"--help", "-d", "1", "-e"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + usage + kDone);

  const std::string eeprom =
      "\nEEPROM handling:\n"
      "  --eepromdump           \tdump eeprom to file\n"
      "  --eepromlist           \tlist eeprom blocks (with versions)\n"
      "  --eepromwrite          \twrite to eeprom from file\n"
      "  --eeprompatch          \tpatch eeprom from file\n"
      "  --eepromcheck          \tcheck if the eeprom content is valid.\n"
      "  --eepromresetfcal      \treset eeprom to original factory content\n"
      "  --eepromcheckfcal      \tcheck eeprom original factory content\n"
      "  --eepromsetfcal        \tstore eeprom as original factory content (needs --force and --forceop)\n"
      "  --eepromcheckserial    \tcheck eeprom for correct serial number\n"
      "  --eepromtarget         \tmask to select which EEPROM(s) to address(default is 0x01)\n"
      "  --dbfile=n             \teeprom file for additional board EEPROM (--file argument is used for main board)\n"
      "\nExit status:\n"
      "  0  if OK\n"
      "  1  if an error occured\n"
      "For further information, please refer to the supplied documentation.\n";
  r = Run({"--eepromhelp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + eeprom + kDone);

  r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  char revision[16];
  std::snprintf(revision, sizeof revision, "%08x", unsigned(ZYNAPI_GetRevision()));
  EXPECT_EQ(r.out,
            kBanner + "INFO: ZYNUpdater revision: 2023.1\nINFO: ZYNAPI     revision: " + revision + "\n" + kDone);
}

struct RuleRow {
  std::vector<std::string> args;
  const char* message;
};

TEST_F(UpdaterTest, ValidationRulesRefuseBeforeAnyDevice) {
  const char* device = "ERROR: Selected operations require a device number (use -d/--device).";
  const char* file = "ERROR: Selected operations require a filename (use -F/--file).";
  const char* update = "ERROR: Selected operations require the update command (use -u/--update).";
  const char* image_alone = "ERROR: Image option specified without either \n         * update (use -u/--update),\n   "
                            "      * verify (use -v/--verify),\n         * erase (use -e/--erase),\n         * boot "
                            "(use -b/--boot),\n         * compute hash (use --compute-hash),\n         * an image "
                            "description (use --imagedescr),\n         * an image revision (use --imagerev)\n         "
                            "* or a filename (use -F/--file)";
  const char* needs_op = "ERROR: Selected operations require one or a combination of\n         * show (use --show),\n "
                         "        * update (use -u/--update),\n         * verify (use -v/--verify)\n         * compute "
                         "hash (use --compute-hash)\n         * EEPROM dump (use --eepromdump)\n         * EEPROM "
                         "patch (use --eeprompatch)\n         * EEPROM write (use --eepromwrite)";
  const char* update_alone = "ERROR: Update option specified without either\n         * a filename (use -F/--file),\n "
                             "        * an image description (use --imagedescr)\n         * or an image revision (use "
                             "--imagerev).";
  const RuleRow rows[] = {
      // 1: verify and the device-requiring options
      {{"-v", "-F", "f.mcs"}, device},
      {{"-v", "-d", "1"}, file},
      {{"--list-images"}, device},
      {{"--eepromcheck"}, device},
      {{"--image=1"}, device},
      // 2: the operations
      {{"-e"}, device},
      {{"--eepromwrite", "-d", "1"}, "ERROR: eewrite requires a file for eeprom contents specified in file argument."},
      {{"--eepromwrite", "-d", "1", "-F", "a.hex", "--eepromtarget=3"},
       "ERROR: eewrite targeting daughter-board requires a file for eeprom contents specified in dbfile argument."},
      {{"--eeprompatch", "-d", "1"}, file},
      // 3 and 4
      {{"--show-bundle"}, file},
      // 5
      {{"--imagerev=7", "-d", "1", "-e"}, update},
      {{"--image=0"}, image_alone},
      {{"--image=0", "--imagerev=3", "-d", "1"}, update},
      {{"-i", "0", "-d", "1", "--pcbrev=A", "-b"}, update},
      // 6
      {{"-d", "1", "-F", "f.mcs", "-e"}, needs_op},
      // 7
      {{"-d", "1", "-u"}, update_alone},
      // 8
      {{"-d", "1", "--eepromsetfcal", "--force"}, "ERROR: Factory calibration overwrite requires specific access."},
      {{"-d", "1", "--eepromdump", "--eepromwrite", "-F", "a.hex"},
       "ERROR: Cannot both dump and write eeprom at same time."},
      // runs that would reach the flash road without naming an operation
      {{"-d", "1"}, "ERROR: No device operation selected."},
      {{"--eepromcheck", "-d", "1"}, "ERROR: No device operation selected."},
      {{"--hard-reset", "-d", "1"}, "ERROR: --hard-reset requires --sysman."},
      // numbers are whole numbers
      {{"-i", "x", "-e", "-d", "1"}, "ERROR: Invalid number 'x' for option --image."},
      {{"--fpga=x", "-d", "1", "-e"}, "ERROR: Invalid number 'x' for option --fpga."},
      {{"-d", "1x", "-e"}, "ERROR: Invalid number '1x' for option --device."},
      {{"--eepromcheckserial=12345678901234567", "-d", "1", "--eepromdump"},
       "ERROR: The argument of --eepromcheckserial is longer than 16 characters."},
      {{"-d", "1", "-u", "-F", std::string(256, 'a')}, "ERROR: The argument of --file is longer than 255 characters."},
  };
  m_rig->Add(profiles::V6Usb2());
  for (const RuleRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = Run(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + row.message + "\n" + kErrorEnd);
  }
  EXPECT_EQ(m_rig->Board(0).setups, 0u);
  EXPECT_TRUE(m_rig->Board(0).Log().empty());
}

TEST_F(UpdaterTest, ScanningPrefixesRepeatsAndPositionals) {
  UpdaterOptions o;
  std::vector<std::string> args = {
      "zynupdater",         "--list-d",       "-d",       "1",       "--fpga=COMM", "-d", "2", "--imagedescr",
      std::string(40, 'x'), "--eepromdump=3", "--if=usb", "--pcb=A1"};
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(&a[0]);
  ASSERT_TRUE(ScanOptions(int(argv.size()), argv.data(), &o));
  EXPECT_EQ(o.list_detailed, 1);
  EXPECT_EQ(o.device, 2);
  EXPECT_EQ(o.fpga, 2);
  EXPECT_EQ(o.imagedescr, std::string(32, 'x'));
  EXPECT_EQ(o.eepromdump, 3);
  EXPECT_EQ(o.interface, 2);
  // A prefix of --pcbrev and --pcb-part-number names the one text.
  EXPECT_EQ(o.device_type, "A1");
  EXPECT_TRUE(o.device_type_given);
  // The --fpga words.
  for (auto [text, fpga] : {std::pair<const char*, int>{"alg", 1}, {"ALG", 1}, {"comm", 2}, {"3", 3}}) {
    std::string a0 = "zynupdater", a1 = std::string("--fpga=") + text;
    char* v[] = {&a0[0], &a1[0], nullptr};
    UpdaterOptions f;
    ASSERT_TRUE(ScanOptions(2, v, &f));
    EXPECT_EQ(f.fpga, fpga) << text;
  }

  // An ambiguous prefix fails the scan.
  RunResult r = Run({"--ver"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kErrorEnd);
  // Options behind a positional argument are still taken; the empty first
  // argument goes through the legacy parser.
  r = Run({"", "--list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("INFO: Unrecognized arguments, trying legacy mode parser...\nINFO: Finished converting legacy "
                       "input arguments.\n" +
                       std::string(66, '-') + "\n\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Dev\tVID"), std::string::npos);
  r = Run({"-l", "-x1"});
  EXPECT_EQ(r.status, 1);
  // The legacy parser's device:FPGA form and its file.
  std::string a[] = {"zynupdater", "", "2:1", "\"fw.mcs\"", "-u"};
  char* v[] = {&a[0][0], &a[1][0], &a[2][0], &a[3][0], &a[4][0], nullptr};
  UpdaterOptions legacy;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ScanOptions(5, v, &legacy));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(legacy.device, 2);
  EXPECT_EQ(legacy.fpga, 1);
  EXPECT_EQ(legacy.file, "fw.mcs");
  EXPECT_NE(said.find("INFO: 2:1 -> --device 2 --fpga 1\n"), std::string::npos);
  r = Run({"-l", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR: Unknown argument: x\n"), std::string::npos);
}

std::string ListHeader() {
  return "INFO: This list mode only shows the information that is available without\n"
         "      accessing the product firmware. Use --list-detailed for more details.\n"
         " \nDev\tVID \tPID \tHWIF             Name             Family   FPGAs   S/N\n" +
         std::string(72, '-') + "\n";
}

TEST_F(UpdaterTest, ListingWithoutDevicesWritesAnEmptyListFile) {
  WriteFile("ZYNDevices.txt", "stale\n");
  RunResult r = Run({"--list", "--if=usb"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + ListHeader() + std::string(72, '-') + "\n" + kDone);
  EXPECT_FALSE(Exists("ZYNDevices.txt"));
  struct stat st {};
  ASSERT_EQ(stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(zyntest::ReadFile(Folder() + "/ZYNDevices.txt"), "");
  r = Run({"--list-detailed"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + "INFO: No devices found.\n" + kDone);
}

TEST_F(UpdaterTest, ListingKeepsListPositionsPastABusyBoard) {
  m_rig->Add(profiles::V6Usb2());
  m_rig->Add(profiles::Zyn21Usb2(), true);
  m_rig->Add(profiles::V5Usb2());
  RunResult r = Run({"-l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + ListHeader() +
                       " 1\t2F1A\t001E\tUSB              ZYN504           V6       1       SPD-06001\n\n"
                       " 2\tDevice is busy.\n\n"
                       " 3\t2F1A\t0005\tUSB              ZYN318           V5       2       SPD-05001\n\n" +
                       std::string(72, '-') + "\n" + kDone);
  EXPECT_EQ(zyntest::ReadFile(Folder() + "/ZYNDevices.txt"), "1 ZYN504 USB S/N SPD-06001\n3 ZYN318 USB S/N SPD-05001\n");

  // The detailed listing describes board 3 as board 3.
  r = Run({"--list-detailed"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" 2\tDevice is busy.\n"), std::string::npos);
  const size_t three = r.out.find("--- Device  3, FPGA 1");
  ASSERT_NE(three, std::string::npos);
  EXPECT_NE(r.out.find("Digitizer:            ZYN318", three), std::string::npos);
  EXPECT_EQ(r.out.find("Device  2, FPGA"), std::string::npos);
  EXPECT_EQ(zyntest::ReadFile(Folder() + "/ZYNDevices.txt"), "1 ZYN504 USB S/N SPD-06001\n3 ZYN318 USB S/N SPD-05001\n");
  EXPECT_EQ(m_rig->Board(1).setups, 0u);
}

// A board's serial starts no line of its own in the list the front end
// reads: control bytes and blanks are left out, none at all reads unknown.
TEST_F(UpdaterTest, SerialsInTheListFileStayOnTheirLine) {
  FlashBoardProfile odd = profiles::V6Usb2();
  odd.serial = "SPD\n2 ZYN9 USB";
  m_rig->Add(odd);
  FlashBoardProfile none = profiles::V6Usb2();
  none.serial = "";
  m_rig->Add(none);
  ASSERT_EQ(Run({"-l"}).status, 0);
  EXPECT_EQ(zyntest::ReadFile(Folder() + "/ZYNDevices.txt"), "1 ZYN504 USB S/N SPD2ZYN9USB\n2 ZYN504 USB S/N unknown\n");
}

TEST_F(UpdaterTest, LightPcieBoardShowsExtAndAnUnusableHomeIsReported) {
  FlashBoardProfile lite = profiles::V6Pcie();
  lite.pcie_lite = true;
  m_rig->Add(lite);
  RunResult r = Run({"--list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" 1\t1B1E\t001E\tP*IeLite         ZYN504           Ext      1       SPD-06001\n"), std::string::npos);
  EXPECT_EQ(zyntest::ReadFile(Folder() + "/ZYNDevices.txt"), "1 ZYN504 P*IeLite S/N SPD-06001\n");

  // The listing goes on without a file, and fails.
  SetHome(PathOf("no/such/home"));
  r = Run({"--list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR: Failed to open device list file " + PathOf("no/such/home") +
                        "/.local/share/KRVX/ZYNDevices.txt."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("P*IeLite"), std::string::npos);
  EXPECT_FALSE(Exists("no/such/home")); // the home folder itself is not made
}

TEST_F(UpdaterTest, DetailedListingLeavesTheConfigurationManagerOverPcie) {
  FlashBoardProfile p = profiles::Zyn21Usb2();
  p.board.transport = zyntest::BoardTransport::kPCIe;
  p.fpgas = 2;
  m_rig->Add(p);
  const RunResult r = Run({"--list-detailed"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner +
                       "--- Device  1, FPGA 1 --------------------------------------------\n"
                       "INFO: Setting up device 1 ...success.\n"
                       "Digitizer:            ZYN21\nSerial no:            SPD-07001\n"
                       "Product family:       7\nCurrent firmware rev: 1234\n"
                       "--- Device  1, FPGA 2 --------------------------------------------\n"
                       "Info: The configuration manager can not be accessed over PCIe\n" +
                       std::string(66, '-') + "\n" + kDone);
  EXPECT_EQ(zyntest::ReadFile(Folder() + "/ZYNDevices.txt"), "1 ZYN21 P*Ie S/N SPD-07001\n");
}

TEST_F(UpdaterTest, OpeningRangeMessages) {
  RunResult r = Run({"-d", "1", "--list-images"});
  EXPECT_EQ(r.out, kBanner + "ERROR: No device available.\n" + kErrorEnd);
  m_rig->Add(profiles::V6Usb2());
  m_rig->Add(profiles::Zyn21Usb2());
  r = Run({"--device=0", "--list-images"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "ERROR: Device number 0 is outside listed device range [1, 2].\n" + kErrorEnd);
  r = Run({"-d", "3", "--list-images"});
  EXPECT_EQ(r.out, kBanner + "ERROR: Device number 3 is outside listed device range [1, 2].\n" + kErrorEnd);
  // Without -d the number is -1.
  r = Run({"--time"});
  EXPECT_EQ(r.out, kBanner + "ERROR: Device number 4294967295 is outside listed device range [1, 2].\n" + kErrorEnd);
  r = Run({"-d", "1", "--list-images", "--if=usb"});
  EXPECT_EQ(r.out, kBanner + "ERROR: Invalid interface specified.\n" + kErrorEnd);
}

TEST_F(UpdaterTest, OpeningBusyBoardAndIdentifyingTheNumberedOne) {
  m_rig->Add(profiles::V6Usb2(), true);
  m_rig->Add(profiles::Zyn21Usb2());
  m_rig->Add(profiles::V6Usb3());
  RunResult r = Run({"-d", "1", "--identify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            kBanner + "ERROR: Failed to open device interface for target device 1. Resource is busy.\n" + kErrorEnd);
  r = Run({"--identify", "-d", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner +
                       "INFO: Setting up device 2 ...success.\n"
                       "Digitizer:            ZYN21\nSerial no:            SPD-07001\n"
                       "Product family:       7\nCurrent firmware rev: 1234\n" +
                       kDone);
  EXPECT_EQ(m_rig->Board(0).setups, 0u);
  EXPECT_EQ(m_rig->Board(1).setups, 1u);
  EXPECT_EQ(m_rig->Board(2).setups, 0u);
}

struct WrapperRow {
  const char* name;
  FlashBoardProfile (*profile)();
  int sysman, family, type, interface, fpga, image;
  const std::type_info* wrapper; // null: refused with the message
  const char* message;
};

TEST_F(UpdaterTest, WrapperChoiceByTypeFamilyInterfaceFpgaAndImage) {
  const char* pcie = "ERROR: The configuration manager's programming interface\n       is not supported over PCIe.\n";
  const WrapperRow rows[] = {
      {"type 2, comm FPGA", profiles::V6Pcie, 2, 6, 504, 0, 2, -1, nullptr, pcie},
      {"type 2, SPI", profiles::V6Pcie, 2, 6, 504, 0, -1, -1, &typeid(ZYNConManWrapperSPI),
       "INFO: Connected to configuration manager v0.10\nINFO: Connected to SPI controller v1.1\n"},
      {"type 2, bad interface", profiles::V6Pcie, 2, 6, 504, 2, -1, -1, nullptr, "ERROR: Invalid interface\n"},
      {"type 1, SPI", profiles::V6Pcie, 1, 6, 504, 0, -1, -1, nullptr,
       "ERROR: SPI requested but the current image only supports I2C, please confirm I2C communication with "
       "'--if=i2c'.\n"},
      {"type 1, comm FPGA", profiles::Zyn5ConManUsb3, 1, 6, 504, 0, 2, -1, &typeid(ZYNConManProgWrapper), ""},
      {"type 1, comm FPGA over PCIe", profiles::V6Pcie, 1, 6, 504, 1, 2, -1, nullptr, pcie},
      {"type 1, I2C", profiles::Zyn5ConManUsb3, 1, 6, 504, 1, -1, -1, &typeid(ZYNConManWrapperI2C),
       "INFO: Connected to configuration manager v0.10*\nINFO: Connected to USB controller v1.3\n"},
      // A board that says type 3 but answers no system-manager command.
      {"type 3", profiles::V6Pcie, 3, 4, 504, 0, -1, -1, nullptr,
       "ERROR: The system manager returned invalid version information.\n"},
      {"V6 PCIe", profiles::V6Pcie, 0, 6, 504, 0, -1, -1, &typeid(ZYNV6FPGAWrapper), ""},
      {"V6 USB, image given", profiles::V6Usb2, 0, 6, 504, 0, -1, 0, &typeid(ZYNV6FPGAWrapper), ""},
      {"V6 USB", profiles::V6Usb2, 0, 6, 504, 0, -1, -1, &typeid(ZYNV6USBWrapper), ""},
      {"V6 USB, FPGA 2", profiles::V6Usb2, 0, 6, 504, 0, 2, -1, nullptr, "ERROR: FPGA number 2 not allowed.\n"},
      {"ZYN21", profiles::Zyn21Usb2, 0, 7, 21, 0, -1, -1, &typeid(ZYN21Wrapper), ""},
      {"V5 PCIe 509", profiles::V5Pcie, 0, 5, 509, 0, 1, -1, &typeid(ZYNV5FPGAWrapper), ""},
      {"V5 PCIe other", profiles::V5Pcie, 0, 5, 318, 0, 1, -1, nullptr,
       "ERROR: Firmware upload via PCIe is not supported for V5 digitizers other than ZYN509.\n"},
      {"V5 USB 509, image given", profiles::V5Usb2, 0, 5, 509, 0, 2, 1, &typeid(ZYNV5FPGAWrapper), ""},
      {"V5 USB", profiles::V5Usb2, 0, 5, 318, 0, 2, 1, &typeid(ZYNV5USBWrapper), ""},
      {"V5 USB, no FPGA", profiles::V5Usb2, 0, 5, 318, 0, -1, -1, nullptr,
       "ERROR: FPGA number must be entered for this device.\n"},
      {"family 4", profiles::V6Usb2, 0, 4, 504, 0, -1, -1, nullptr, "ERROR: Unknown Product Family 4.\n"},
  };
  for (const WrapperRow& row : rows) {
    SCOPED_TRACE(row.name);
    m_rig.reset(); // one set of fake buses at a time
    m_rig = std::make_unique<SimRig>();
    FlashBoardProfile p = row.profile();
    p.system_manager_type = row.sysman;
    p.family = unsigned(row.family);
    p.type = row.type;
    m_rig->Add(p);
    UpdaterSession session;
    session.interface = row.interface;
    session.fpga = row.fpga;
    testing::internal::CaptureStdout();
    ASSERT_EQ(OpenTargetDevice(&session, 1), 0);
    const int result = CreateWrapper(&session, row.image);
    const std::string out = testing::internal::GetCapturedStdout();
    if (row.wrapper) {
      EXPECT_EQ(result, 0);
      ASSERT_TRUE(session.wrapper);
      EXPECT_EQ(typeid(*session.wrapper), *row.wrapper);
      EXPECT_EQ(out, row.message);
    } else {
      char message[256];
      std::snprintf(message, sizeof message, row.message, row.sysman);
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(session.wrapper);
      EXPECT_EQ(out, message);
    }
  }
}

TEST(UpdaterCommon, ConfirmPromptAnswers) {
  const std::pair<const char*, bool> rows[] = {{"y\n", true},     {"Y\n", true},    {"yes\n", true}, {"Yes\n", true},
                                               {"n\n", false},    {"YES\n", false}, {"\n", false},   {"y \n", false},
                                               {"yess\n", false}, {"", false}};
  for (auto [input, yes] : rows) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::fputs(input, in);
    std::rewind(in);
    EXPECT_EQ(ConfirmPrompt(in, out, true), yes) << input;
    std::rewind(out);
    char text[128] = {};
    std::fread(text, 1, sizeof text - 1, out);
    EXPECT_EQ(std::string(text), std::string("Are you sure you want to continue? [y/N] ") + (*input ? "" : "\n"));
    std::rewind(in);
    std::fclose(out);
    // Without a terminal nothing is asked.
    out = std::tmpfile();
    EXPECT_FALSE(ConfirmPrompt(in, out, false));
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
    std::fclose(in);
  }
}

TEST(UpdaterCommon, ProductNamesCoverTheFactory) {
  std::set<int> factory;
#define ZYN_PRODUCT(pid, cls, family) factory.insert(pid);
#include "ZYNProducts.def"
  const std::vector<int> named = ProductNameIds();
  EXPECT_EQ(std::set<int>(named.begin(), named.end()), factory);
  for (int id : factory)
    EXPECT_FALSE(ProductName(id).empty()) << id;
  EXPECT_EQ(ProductName(2), "");
  EXPECT_EQ(ProductName(32), "ZYN21");
  EXPECT_EQ(ProductName(39), "ZYN19");
}

TEST(UpdaterMetadata, DescriptionsAndRevisionsFromFileNames) {
  const std::pair<const char*, const char*> descriptions[] = {
      {"ZYN5_10GS_FW2HLX.mcs", "ZYN5-1CH-FW2HLX"},
      {"ZYN6_8C_FWKLA.mcs", "ZYN6-8C-FWKLA"},
      {"/x/ZYN5_5GS_FWKLA.mcs", "ZYN5-2CH-FWKLA"},
      {"ZYN5_FWMVR.mcs", "ZYN5-FWMVR"},
      {"ZYN5_2CH_FLASHER.mcs", "ZYN5-FLASHER"},
      {"ZYN5_1CH_GRELK.mcs", "GRELK-1CH"},
      {"ZYN5_GRELK.mcs", "GRELK"},
      {"ZYN5_1CH.mcs", "ZYN5-UNKNOWN"},
      {"ZYN6_8A_FWKLA.mcs", "ZYN6-8A"},
      {"ZYN6_8C_FWMVR.mcs", "ZYN6-8C-UNKNOWN"},
      {"ZYN6_FWKLA.mcs", "ZYN6-UNKNOWN"},
      {"zyn5_fwkla.mcs", nullptr},
      {"fw.mcs", nullptr},
  };
  for (auto [path, expected] : descriptions) {
    std::string d;
    EXPECT_EQ(DescriptionFromPath(path, &d), expected != nullptr) << path;
    if (expected) {
      EXPECT_EQ(d, expected) << path;
    }
  }
  const std::pair<const char*, const char*> revisions[] = {
      {"fw_r17.mcs", "17"}, {"fw_r1234567890.mcs", nullptr}, {"fw_rev.mcs", ""},
      {"fw_r17", nullptr},  {"a_r1/fw_r5.mcs", "5"},         {"C:\\x_r9\\fw_r123456789.mcs", "123456789"},
      {"fw.mcs", nullptr},  {"fw_r3_r4.mcs", "3"},
  };
  for (auto [path, expected] : revisions) {
    std::string r;
    EXPECT_EQ(RevisionFromPath(path, &r), expected != nullptr) << path;
    if (expected) {
      EXPECT_EQ(r, expected) << path;
    }
  }
}

} // namespace
