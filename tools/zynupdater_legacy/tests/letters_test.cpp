// The letter word and its checks, the usage screen, the revision lines and
// the listings with their device list file.
#include "LegacyTest.h"
#include "ZYNConstants.h"

using namespace legacy_test;
using namespace zynupdater_test;

namespace {

// Runs letter commands through Run against a rig of three simulated boards and checks the exit
// status and the printed text of each run. A refused or failed command ends with -1, the usage
// screen with 0, and a run that gets through to the boards with 3, the number of boards on the
// rig. The tests also reach into the rig itself: they change a board's profile before a run and
// read its reboot, EEPROM write and setup records afterwards. The rig stays the same through one
// test, so a changed profile and a raised counter carry over to the runs that follow.
class Letters : public LegacyTest {
protected:
  void SetUp() override {
    LegacyTest::SetUp();
    // The order of these calls sets the device numbers, which count from 1 while Board() counts
    // from 0. Board(0) is device 1 (ZYN21, USB), Board(1) is device 2 (ZYN509, two FPGAs) and
    // Board(2) is device 3 (ZYN504). Reordering them breaks the expected listings and each "2:1"
    // style argument below.
    Add(profiles::Zyn21Usb2());
    Add(profiles::V5Pcie());
    Add(profiles::V6Pcie());
  }
};

TEST_F(Letters, RefusedCombinationsEndWithMinusOneBeforeAnyBoardIsTouched) {
  // Each row is one command line with the message it must produce. Most rows name a device that
  // exists, so it is the letters or the other arguments that cause the refusal, not a missing
  // board.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"qQl"}, "ERROR: Arguments q and Q cannot be used at the same time.\n"},
      {{"p", "1:1"}, "ERROR: Partition update mode 'p' requires additional arguments.\n"},
      {{"bu", "1:1", "fw.mcs"}, "ERROR: Illegal command combination 'bu' for command b.\n"},
      {{"pao", "1:1"}, "ERROR: Cannot use both a and o arguments (overwrite all and overwrite bootloader).\n"},
      {{"ae", "1:1"}, "ERROR: Overwrite a and o, are only valid for partitioned mode.\n"},
      {{"Fu", "1:1", "fw.mcs"}, "ERROR: Forcing no bootloader is only valid in partitioned mode.\n"},
      {{"lE"}, "ERROR: Illegal command combination 'lE' for command l of L.\n"},
      {{"ri"}, "ERROR: Illegal command combination 'ri' for command r.\n"},
      {{"n", "1:1", "3"}, "ERROR: No task to repeat for command n.\n"},
      {{"nm", "1:1", "3"}, "ERROR: Illegal command combination 'nm' for command n.\n"},
      {{"mt", "1:1", "1"}, "ERROR: Illegal command combination 'mt' for command m.\n"},
      {{"B", "fw.mcs"}, "ERROR: Create bitfile mode requires 2 arguments (MCS file name, output file name)\n"},
      {{"W", "1:1", "1"}, "ERROR: File name for EEPROM must be specified.\n"},
      {{"nt", "1:2", "0"}, "ERROR: Number of repeats must be non-zero numerical value when using 'n' flag.\n"},
      {{"m", "1:1", "3"}, "ERROR: Reboot method value must be either 1 or 2.\n"},
      {{"d", "0"}, "ERROR: Need a <device number> argument where device number is >0.\n"},
      {{"t", "1"}, "ERROR: Need a <device number:fpga number> argument where device and fpga number is >0.\n"},
      {{"t", "1:-1"}, "ERROR: Need a <device number:fpga number> argument where device and fpga number is >0.\n"},
      {{"i", "1:3"}, "ERROR: Argument fpga number >2 not supported.\n"},
      {{"usv", "1:1"}, "ERROR: Verify is not possible when uploading pre-compiled bitstream.\n"},
      {{"us", "1:1"}, "ERROR: There is no pre-compiled bitstream in this executable. Exiting.\n"},
      {{"u", "1:1"}, "ERROR: Missing <filename> argument.\n"},
      {{"lx"}, "ERROR: Invalid command 'x'.\n"},
      // No device 3 on a rig of three: the selection fails, so does the run.
      {{"eu", "4:1", "fw.mcs"},
       "\nERROR: Device number 4 does not exist. Please provide/choose a valid device number.\n"},
      {{"E", "0"}, "\nERROR: Device number 0 does not exist. Please provide/choose a valid device number.\n"},
  };
  // The first argument holds the letters and is printed on failure to tell which row went wrong.
  // The "Finished" line is expected too, so a refusal still has to pass through the normal end of
  // the program.
  for (const auto& row : rows) {
    const RunResult r = Run(row.args);
    EXPECT_EQ(r.status, -1) << row.args[0];
    EXPECT_TRUE(Has(r.out, row.message)) << row.args[0] << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, "\nINFO : Finished")) << row.args[0];
  }
  // Checked once after all rows: the records add up over the runs, so a single reboot, EEPROM
  // write or setup in any row would still show here.
  for (size_t i = 0; i < m_rig->Size(); ++i) {
    EXPECT_TRUE(m_rig->Board(i).reboots.empty());
    EXPECT_TRUE(m_rig->Board(i).eeprom_writes.empty());
    EXPECT_EQ(m_rig->Board(i).setups, 0u);
  }
}

TEST_F(Letters, UsageRevisionAndTraceLetters) {
  RunResult r = Run({});
  // Running without arguments is answered with help and counts as success, unlike the refusals,
  // which give -1.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "WARN : Please supply arguments.\n       Showing help information, then exiting.\n" +
                             std::string(71, '=') + "\n* Usage:\n"));
  EXPECT_TRUE(Has(r.out, "* w - set the retry limit high. \n* E - Dump EEPROM"));
  EXPECT_TRUE(Has(r.out, "      i.e. always update with 'eu' or 'euv' composite commands.\n" + std::string(71, '=') +
                             "\n\nINFO : Finished"));
  // The revision lines need no device number; the status is the count found.
  r = Run({"r"});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(Has(r.out, "INFO : ZYNUpdater revision is 2023.1.\nINFO : ZYNAPI     revision is 35816811.\n"));
  // The boards still have the profiles they were added with, so the warning about the loaded
  // ZYNAPI must be absent.
  EXPECT_EQ(r.out.find("WARN : The loaded ZYNAPI"), std::string::npos);
  // q may go along with l.
  r = Run({"ql"});
  EXPECT_EQ(r.status, 3);
  // The message about the error trace does not stop the listing: the status above is still the
  // count of three. With Q in place of l the same q is refused.
  EXPECT_TRUE(Has(r.out, "Errortrace for ZYNUpdater is not supported on Linux yet!\n"));
}

TEST_F(Letters, ListingsWriteTheSameDeviceListAsTheUpdater) {
  RunResult r = Run({"l"});
  ASSERT_EQ(r.status, 3) << r.out;
  // The header, the rule and the three rows are compared as one piece, so the order of the boards
  // and the blank line after each row are fixed as well. The last column is the FPGA count, 2 for
  // the ZYN509 alone.
  EXPECT_TRUE(Has(r.out, "INFO : This list mode only shows the information that is available without\n"
                         "       accessing the product firmware. Use 'L' flag for a detailed list.\n \nDev\tVID \tPID "
                         "\tHWIF             Name             Family   FPGAs\n" +
                             std::string(72, '-') +
                             "\n"
                             " 1\t2F1A\t0020\tUSB              ZYN21            K7       1\n\n"
                             " 2\t1B1E\t0001\tP*Ie x04g02      ZYN509           V5       2\n\n"
                             " 3\t1B1E\t001E\tP*Ie x04g02      ZYN504           V6       1\n\n"))
      << r.out;
  // Kept as a copy, because the same list is read again after the updater's run and after the
  // detailed listing, and both must equal this text.
  const std::string legacy = DeviceList();
  EXPECT_EQ(legacy, "1 ZYN21 USB S/N SPD-07001\n2 ZYN509 P*Ie S/N SPD-05001\n3 ZYN504 P*Ie S/N SPD-06001\n");
  ASSERT_EQ(RunUpdater({"--list"}).status, 0);
  EXPECT_EQ(DeviceList(), legacy);

  r = Run({"L"});
  ASSERT_EQ(r.status, 3) << r.out;
  // A board with one FPGA gets a plain "FPGA" heading and the wide value column; the ZYN504
  // further down uses the same layout.
  EXPECT_TRUE(Has(r.out, "--- Device:   1 -----------------------------------------------------------\n"
                         "Digitizer:          ZYN21\nSerial no:          SPD-07001\nHardware interface: USB\n"
                         "\nFPGA\n Type:                    240T-2 (C-grade)\n Firmware revision:       1234\n" +
                             std::string(75, '-') + "\n\n"))
      << r.out;
  // With two FPGAs the headings are numbered and carry the role of each chip, and the value column
  // is narrower. The part numbers are expected under FPGA 2, following its revision 1234, while
  // FPGA 1 shows revision 0.
  EXPECT_TRUE(Has(r.out, "Hardware interface: PCI express\n\nFPGA 1 (Algorithm - ALG)\n Type:              XC5V240T\n"
                         " Firmware revision: 0\n\nFPGA 2 (Communications - COMM)\n Type:              XC5V95T\n"
                         " Firmware revision: 1234\n Firmware P/N:      NGC-31001 | UL-31002   (NGC | UL)\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, " Type:                    XC6V240T-2 (C-grade)\n Firmware revision:       1234\n"
                         " Firmware P/N:            NGC-31001 | UL-31002   (NGC | UL)\n"))
      << r.out;
  EXPECT_EQ(DeviceList(), legacy);
}

TEST_F(Letters, AnFpgaTypeReadOnceFailedIsNotAskedAgain) {
  // Only device 1 loses its part name, yet both FPGAs of device 2 are expected to read as failed
  // although that board's profile is intact. The first failure therefore holds for the boards
  // listed after it in the same run, while the run still ends with the full count of 3.
  m_rig->Board(0).profile.fpga_part[0].clear();
  const RunResult r = Run({"L"});
  ASSERT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(Has(r.out, " Type:                    (Failed to read FPGA type)\n"));
  EXPECT_TRUE(Has(r.out, "FPGA 1 (Algorithm - ALG)\n Type:              (Failed to read)\n"));
  EXPECT_TRUE(Has(r.out, "FPGA 2 (Communications - COMM)\n Type:              (Failed to read)\n"));
}

TEST_F(Letters, IdentifyShowsRunningCodeAndRevisionsPerFamily) {
  // A reference, so the two changes reach the board that the rig holds. The 77 comes out as "77L"
  // for FPGA #1 in the second row.
  FlashBoard& v5 = m_rig->Board(1);
  v5.profile.revisions[3] = 77;
  v5.profile.revisions[4] = 1;
  const struct {
    const char* device;
    const char* line;
    // Follows the table row directly in the expected text, so nothing may be printed between the
    // two. For "2:2" the report covers both FPGAs of the board, not just the one asked for.
    const char* report;
  } rows[] = {
      {"1:1", " 2F1A\t0020\tUSB              ZYN21            K7       1\n",
       "\nRunning code identified as BOOTLOADER. Using ZYNAPI Revision: 897673233.\n\nRevision FPGA #1:    1234 "
       "(BOOTLOADER)\n"},
      {"2:2", " 1B1E\t0001\tP*Ie x04g02      ZYN509           V5       2\n",
       "\nRunning code identified as BOOTLOADER. Using ZYNAPI Revision: 897673233.\n\nRevision FPGA #1:      77L\n"
       "Revision FPGA #2:    1234 (BOOTLOADER)\n\n"},
      {"3:1", " 1B1E\t001E\tP*Ie x04g02      ZYN504           V6       1\n",
       "\nRunning code identified as FIRMWARE. Using ZYNAPI Revision: 897673233.\n\nRevision FPGA #1:    1234 "
       "(FIRMWARE)\n"},
  };
  for (const auto& row : rows) {
    const RunResult r = Run({"i", row.device});
    EXPECT_EQ(r.status, 3) << r.out;
    // This table has no device number column, which is why its header starts at VID and its rule
    // is 64 dashes long instead of the 72 of the full listing.
    EXPECT_TRUE(Has(r.out, std::string(" VID \tPID \tHWIF             Name             Family   FPGAs\n") +
                               std::string(64, '-') + "\n" + row.line + row.report))
        << r.out;
  }
  // Only the family-7 board is set up first.
  EXPECT_EQ(m_rig->Board(0).setups, 1u);
  EXPECT_EQ(m_rig->Board(1).setups, 0u);
  // Without firmware the code cannot be told.
  m_rig->Board(2).profile.revisions[0] = 0;
  // The same device was reported as FIRMWARE in the loop above; the zeroed revision is the only
  // difference between the two runs.
  const RunResult r = Run({"i", "3:1"});
  EXPECT_TRUE(Has(r.out, "\nWARN : Cannot identify current running code. Bootloader or Firmware missing?\nUsing "
                         "ZYNAPI Revision: 897673233.\n\n"));
}

TEST_F(Letters, ForcedInterfaceAndALibraryOfAnotherBuild) {
  RunResult r = Run({"UE", "2:1", "1", "0", "15"});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: This device is not USB while forcing USB flag U has been specified.\n"));
  r = Run({"PE", "1:1", "1", "0", "15"});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: This device is not PCIe while forcing PCIe flag P has been specified.\n"));
  // The counterpart to the two refusals: the trailing arguments are the same, and P is accepted
  // because device 2 really is a PCIe board.
  EXPECT_EQ(Run({"PE", "2:1", "1", "0", "15"}).status, 3);

  // One more than the expected word is enough for a mismatch. It is set on device 3 alone and
  // after the runs above, so those are not affected by it.
  m_rig->Board(2).profile.dll_identity = zyn::kDllIdentityWord + 1;
  r = Run({"b", "3:1", "s"});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: This ZYNUpdater does not match the loaded ZYNAPI.\n\nINFO : Finished")) << r.out;
  // The status and the message alone would not show whether the reboot had already been sent; the
  // board's own record does.
  EXPECT_TRUE(m_rig->Board(2).reboots.empty());
}

} // namespace
