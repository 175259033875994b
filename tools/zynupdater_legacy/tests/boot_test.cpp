// The reboot method, the reboots between partitions, the boot tests and the
// repeat loop, on a V5 board (two FPGAs, PCIe), a V6 board (PCIe) and a
// ZYN21 (USB), each row on freshly powered boards.
#include "LegacyTest.h"

using namespace legacy_test;
using namespace zynupdater_test;

namespace {

using Tweak = void (*)(FlashBoardProfile*);
void Same(FlashBoardProfile*) {}

struct BootRow {
  std::vector<std::string> args;
  size_t board; // 0 ZYN21 (USB), 1 V5 (PCIe), 2 V6 (PCIe)
  Tweak tweak;  // applied to that board before it powers up
  int status;
  std::string text;
  std::vector<unsigned> reboots; // 2: the ALG FPGA's primary image
};

class Boot : public LegacyTest {
protected:
  // The ZYN21 runs its bootloader, the V5 its bootloader, the V6 its firmware.
  void PowerUp(size_t board, Tweak tweak) {
    m_rig.reset();
    m_rig = std::make_unique<SimRig>();
    FlashBoardProfile p[3] = {profiles::Zyn21Usb2(), profiles::V5Pcie(), profiles::V6Pcie()};
    tweak(&p[board]);
    for (FlashBoardProfile& profile : p)
      Add(profile);
  }
  void Check(const BootRow& row) {
    PowerUp(row.board, row.tweak);
    const RunResult r = Run(row.args);
    const std::string name = row.args[0] + " " + row.args[1];
    EXPECT_EQ(r.status, row.status) << name << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, row.text)) << name << "\n" << r.out;
    EXPECT_EQ(m_rig->Board(row.board).reboots, row.reboots) << name;
  }
};

const std::string kNoPartition = "INFO : No valid partition specified (p = Primary, s = Secondary).\n";

TEST_F(Boot, RebootToAPartitionOrTheRunningCodePerFamily) {
  const BootRow rows[] = {
      {{"b", "1:1"},
       0,
       Same,
       3,
       kNoPartition + "Rebooting current running code (Bootloader).\nBootloader reboot successful.\nRevision FPGA #1: "
                      "   1234 (BOOTLOADER)\n",
       {0}},
      {{"b", "1:1", "p"}, 0, Same, 3, "Rebooting to Primary Partition.\nPrimary Partition reboot successful.\n", {0}},
      {{"b", "1:1", "s"},
       0,
       Same,
       3,
       "Rebooting to Secondary Partition.\nSecondary Partition reboot successful.\nRevision FPGA #1:    1234 "
       "(FIRMWARE)\n",
       {1}},
      {{"b", "2:1"},
       1,
       Same,
       2 + 1,
       kNoPartition + "Rebooting ALG-FPGA to Primary Partition...\nALG-FPGA reboot successful.\n",
       {2}},
      {{"b", "2:1", "p"}, 1, Same, 3, "Rebooting ALG-FPGA to Primary Partition...\nALG-FPGA reboot successful.\n", {2}},
      {{"b", "2:1", "s"},
       1,
       Same,
       -1,
       "ERROR: ALG-FPGA can only be rebooted to Primary partition. Specify \"p\" for primary or just leave it blank.\n",
       {}},
      {{"b", "2:2"},
       1,
       Same,
       3,
       kNoPartition +
           "Rebooting current running code (COMM-FPGA Bootloader).\nCOMM-FPGA Bootloader reboot successful.\n",
       {0}},
      {{"b", "2:2", "s"},
       1,
       Same,
       3,
       "Rebooting COMM-FPGA to Secondary Partition.\nCOMM-FPGA Secondary Partition reboot successful.\n",
       {1}},
      {{"b", "2:2", "p"},
       1,
       [](FlashBoardProfile* p) { p->primary_empty = true; },
       -1,
       "Rebooting COMM-FPGA to Primary Partition.\nERROR: COMM-FPGA Primary Partition reboot failed! No existing code "
       "in Primary Partition?\n",
       {}},
      {{"b", "3:1"},
       2,
       Same,
       3,
       kNoPartition + "Rebooting current running code (Firmware).\nFirmware reboot successful.\nRevision FPGA #1:    "
                      "1234 (FIRMWARE)\n",
       {1}},
      {{"b", "3:1", "p"},
       2,
       Same,
       3,
       "Rebooting to Primary Partition.\nPrimary Partition reboot successful.\nRevision FPGA #1:    1234 "
       "(BOOTLOADER)\n",
       {0}},
      {{"b", "3:1"},
       2,
       [](FlashBoardProfile* p) { p->secondary_empty = true; },
       -1,
       "ERROR: Firmware reboot failed! Secondary partition missing or not loaded with firmware?\n",
       {}},
  };
  for (const BootRow& row : rows)
    Check(row);
}

TEST_F(Boot, BootTestsOfBothPartitionsAndTheToggle) {
  const BootRow rows[] = {
      {{"t", "3:1"},
       2,
       [](FlashBoardProfile* p) { p->bootloader_revision = 17; },
       3,
       "INFO : Device identified as Firmware.\nRebooting to Primary Partition...\nTest 1 successful! Device "
       "identified as bootloader.\nRevision FPGA #1:      17 (BOOTLOADER)\n",
       {0}},
      {{"t", "1:1"},
       0,
       Same,
       3,
       "INFO : Device identified as Bootloader.\nRebooting current running code (Bootloader).\nTest 1 successful! "
       "Device is still identified as bootloader after reboot.\n",
       {0}},
      {{"t", "3:1"},
       2,
       [](FlashBoardProfile* p) { p->bootloader_after_reboot = false; },
       -1,
       "ERROR: Test 1 failed! Primary partition is still not identified as bootloader even after reboot. Primary "
       "partition missing or not loaded with bootloader?\n",
       {0}},
      {{"t", "2:1"}, 1, Same, -1, "ERROR: Test 1 can only be performed on FPGA #2 (COMM-FPGA) for V5 products!\n", {}},
      {{"t", "2:2"}, 1, Same, 3, "Test 1 successful! Device is still identified as bootloader after reboot.\n", {0}},
      {{"T", "3:1"},
       2,
       Same,
       3,
       "INFO : Device identified as Firmware.\nRebooting current running code (Firmware).\nReboot sucessful! Device "
       "is still identified as Firmware after reboot.\nSeting up Firmware...\nTest 2 passed! Firmware Setup "
       "successful.\nRevision FPGA #1:    1234 (FIRMWARE)\n",
       {1}},
      {{"T", "1:1"},
       0,
       Same,
       3,
       "INFO : Device identified as Bootloader.\nRebooting to Secondary Partition...\nReboot sucessful! Device is "
       "identified as Firmware\nSeting up Firmware...\nTest 2 passed! Firmware Setup successful.\n",
       {1}},
      {{"T", "1:1"},
       0,
       [](FlashBoardProfile* p) { p->secondary_bootloader = true; },
       -1,
       "ERROR: Test 2 failed! Secondary partition was not identified as Firmware after reboot. Secondary partition "
       "missing or not loaded with firmware?\n",
       {1}},
      {{"T", "1:1"},
       0,
       [](FlashBoardProfile* p) { p->secondary_empty = true; },
       -1,
       "ERROR: Reboot to Secondary Partition (Firmware) failed! Secondary partition missing or not loaded with "
       "firmware?\n",
       {}},
      {{"T", "2:1"}, 1, Same, -1, "ERROR: Test 2 can only be performed on FPGA #2 (COMM-FPGA) for V5 products!\n", {}},
      {{"tT", "3:1"},
       2,
       Same,
       3,
       "Firmware detected! Booting to bootloader...\nBOOTLOADER successfully booted.\nRevision FPGA #1:    1234 "
       "(BOOTLOADER)\n",
       {0}},
      {{"tT", "1:1"},
       0,
       [](FlashBoardProfile* p) { p->setup_boots_firmware = true; },
       3,
       "Bootloader detected! Booting to firmware...\nFIRMWARE successfully booted.\nRevision FPGA #1:    1234 "
       "(FIRMWARE)\n",
       {}},
  };
  for (const BootRow& row : rows)
    Check(row);
}

TEST_F(Boot, RebootMethodOnlyForPcieBoardsOtherThanV5) {
  const BootRow rows[] = {
      {{"m", "3:1", "2"}, 2, Same, 3, "Successfully set FPGA Reboot Method 2 for device nr 3.\n", {}},
      {{"m", "1:1", "1"},
       0,
       Same,
       -1,
       "ERROR: Reboot Method can only be changed for P*Ie devices! Current selected device nr 1 is a USB device.\n",
       {}},
      {{"m", "2:2", "1"},
       1,
       Same,
       -1,
       "ERROR: Reboot method cannot be selected for V5 products.\nERROR: Failed to set FPGA Reboot Method for device "
       "nr 2.\n",
       {}},
  };
  const unsigned methods[] = {2, 0, 0};
  for (size_t i = 0; i < std::size(rows); ++i) {
    Check(rows[i]);
    EXPECT_EQ(m_rig->Board(rows[i].board).reboot_method, methods[i]);
  }
}

TEST_F(Boot, RepeatLoopRunsWholePassesWithBanners) {
  PowerUp(2, Same);
  const RunResult r = Run({"nt", "3:1", "3"});
  EXPECT_EQ(r.status, 3) << r.out;
  const std::string banner = std::string(67, '=') + "\nZYNUpdater - ZYN Firmware Configuration Utility (2023.1)\n";
  EXPECT_TRUE(Has(r.out, "INFO : Repeat counter: 1\n" + banner));
  EXPECT_TRUE(Has(r.out, "INFO : Repeat counter: 2\n" + banner));
  EXPECT_TRUE(Has(r.out, "INFO : Repeat counter: 3\n\nINFO : Finished"));
  EXPECT_EQ(r.out.find(banner), 0u);
  EXPECT_EQ(m_rig->Board(2).reboots, (std::vector<unsigned>{0, 0, 0}));
}

TEST_F(Boot, RepeatLoopStopsWhenAnotherBoardTakesTheNumber) {
  FlashBoard& first = Add(profiles::Zyn21Usb2());
  first.reenumerate = true;
  FlashBoard& second = Add(profiles::V6Usb2());
  const RunResult r = Run({"nt", "1:1", "3"});
  EXPECT_EQ(r.status, -1) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO : Repeat counter: 1\n"));
  EXPECT_TRUE(Has(r.out, "ERROR: Device number 1 is now another board (serial SPD-06001, not SPD-07001).\n"));
  EXPECT_TRUE(Has(r.out, "Failed at repeat counter 1\nINFO : Finished"));
  EXPECT_FALSE(Has(r.out, "Repeat counter: 2"));
  EXPECT_EQ(first.reboots, (std::vector<unsigned>{0}));
  EXPECT_TRUE(second.reboots.empty());
  EXPECT_EQ(second.setups, 0u);
}

} // namespace
