// The flash letters over simulated boards: erase, upload and verify over
// the USB bridge and in partition mode, the reboots after an upload, the
// guards that must refuse a file before anything is erased, and bitfiles.
#include "HexFiles.h"
#include "LegacyTest.h"

#include <filesystem>

using namespace legacy_test;
using namespace zynupdater_test;
namespace fs = std::filesystem;

namespace {

// Tells a refused upload from a refused run: the log may hold erases and this still returns false.
// Tests that must see no erase either check that the log is empty instead.
bool Writes(const FlashBoard& b) {
  for (const FlashOp& op : b.Log())
    if (op.kind == FlashOp::kWrite)
      return true;
  return false;
}

// Copies the bytes [from, from + n). There is no bounds check, so the range must lie inside the
// flash image handed in.
std::vector<uint8_t> At(const std::vector<uint8_t>& flash, size_t from, size_t n) {
  return std::vector<uint8_t>(flash.begin() + long(from), flash.begin() + long(from + n));
}

// One array element as the bitfile prints it: signed, padded to four columns, then a comma. 0x30
// gives "  48," and 0x80 gives "-128,", which with its terminator takes 6 of the 8 bytes.
std::string Cell(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%4d,", int(int8_t(b)));
  return text;
}

using Tweak = void (*)(FlashBoardProfile*);
// The default tweak changes nothing, so One() can call its tweak without a null check.
void Same(FlashBoardProfile*) {}

class Flash : public LegacyTest {
protected:
  // Freshly powered boards: the old rig leaves the buses first.
  void Fresh() {
    // The assignment below builds the new rig before it destroys the one it replaces. Without this
    // reset both would exist at once for a moment.
    m_rig.reset();
    m_rig = std::make_unique<SimRig>();
  }
  // The tweak works on this call's own copy and runs before Add, so the board is created with the
  // changed profile and the next row starts from an unchanged one.
  FlashBoard& One(FlashBoardProfile profile, Tweak tweak = Same) {
    tweak(&profile);
    return Add(profile);
  }
  std::string File(const std::string& name, const std::string& text) {
    WriteFile(name, text);
    return PathOf(name);
  }
};

// ------------------------------------------------------------- the bridge ---

struct BridgeRow {
  const char* what;
  FlashBoardProfile (*profile)();
  Tweak tweak;
  int fpga;
  // Goes into the image through Image() and has to suit the FPGA in the row: these runs carry no
  // f, and a mismatched id is refused without it.
  uint32_t id;
  const char* name;
  std::vector<unsigned> reboots; // after the upload
  unsigned reconnects;
  const char* text;
};

void Chip202018(FlashBoardProfile* p) { p->usb_flash_id = 0x20201800; }
void Chip016018(FlashBoardProfile* p) { p->usb_flash_id = 0x01601800; }
// With this revision cleared, the COMM upload that otherwise ends in a reboot ends in a USB
// reconnect and a request to power-cycle.
void NoCode(FlashBoardProfile* p) { p->revisions[0] = 0; }

// A run that succeeds returns the number of boards present, hence 1 throughout the one-board tests
// and 0 in the bitfile test that adds none. Failure is -1.
TEST_F(Flash, EraseUploadAndVerifyOverTheBridge) {
  const BridgeRow rows[] = {
      {"V6 01 02 19", profiles::V6Usb2, Same, 1, kV6Id, "ZYN504_fw.mcs", {}, 0, "Performing erase:100%"},
      {"V6 20 20 18", profiles::V6Usb2, Chip202018, 1, kV6Id, "zyn504_fw.mcs", {}, 0, "Performing erase:100%"},
      {"V6 01 60 18 USB3", profiles::V6Usb3, Chip016018, 1, kV6Id, "ZYN504.mcs", {}, 0, "Performing erase:100%"},
      {"ZYN21", profiles::Zyn21Usb2, Same, 1, kZyn21Id, "ZYN21_fw.mcs", {}, 0, "Erasing block 0000/0001"},
      {"V5 ALG", profiles::V5Usb2, Same, 1, kV5Id, "ZYN318_alg.mcs", {2}, 0, "ALG-FPGA reboot successful.\n"},
      {"V5 COMM", profiles::V5Usb2, Same, 2, 0x2A6E093, "ZYN318_comm.mcs", {0}, 0, "COMM-FPGA reboot successful.\n"},
      {"V5 COMM no code",
       profiles::V5Usb2,
       NoCode,
       2,
       0x2A6E093,
       "ZYN318_comm.mcs",
       {},
       1,
       "INFO : Reconnecting USB...\nPlease power-cycle device to run the newly uploaded code!"},
  };
  for (const BridgeRow& row : rows) {
    // Each row gets a new board, so flash contents, reboots and reconnects counted below come from
    // that row alone.
    Fresh();
    FlashBoard& b = One(row.profile(), row.tweak);
    const std::vector<uint8_t> image = Image(row.id, 1000);
    const std::string path = File(row.name, Mcs(image));
    const uint64_t before = m_clock->NowNs();
    const RunResult r = Run({"euv", "1:" + std::to_string(row.fpga), path});
    EXPECT_EQ(r.status, 1) << row.what << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, row.text)) << row.what << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, "INFO : Configuration matched")) << row.what;
    // Each FPGA has its own flash; the COMM rows read number 2, the others number 1.
    EXPECT_EQ(At(b.Flash(row.fpga), 0, image.size()), image) << row.what;
    EXPECT_EQ(b.reboots, row.reboots) << row.what;
    EXPECT_EQ(b.reconnects, row.reconnects) << row.what;
    EXPECT_FALSE(b.bridge_spi) << row.what << ": the pass switches the SPI off again";
    // The chip erase shows its 130 seconds on the library's clock.
    if (Has(row.text, "Performing")) {
      EXPECT_GE(m_clock->NowNs() - before, 130ull * 1000000000ull) << row.what;
    }
  }
}

TEST_F(Flash, TheLastPartialPageIsPaddedWithErasedBytesToWholeWords) {
  FlashBoard& b = One(profiles::Zyn21Usb2());
  // 70 bytes make one full 64-byte page and a rest of 6, which is rounded up to 8, two 4-byte
  // words.
  const std::vector<uint8_t> image = Image(kZyn21Id, 70);
  const RunResult r = Run({"euv", "1:1", File("ZYN21.mcs", Mcs(image))});
  ASSERT_EQ(r.status, 1) << r.out;
  std::vector<long> pages;
  // The write requests numbered 138 carry the pages, so their lengths show how the upload was cut
  // up.
  for (const UsbRequest& q : b.UsbRequests())
    if (q.write && q.request == 138)
      pages.push_back(q.length);
  EXPECT_EQ(pages, (std::vector<long>{64, 8}));
  // Bytes 70 and 71 belong to the second transfer but not to the image. Padding of 0xFF leaves
  // them as the erase did.
  EXPECT_EQ(At(b.Flash(), 70, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST_F(Flash, DebugStatusRetryLimitAndTimes) {
  FlashBoard& b = One(profiles::Zyn21Usb2());
  // The letters after euv bring out the status lines, the retry limit and the phase times checked
  // below.
  const RunResult r = Run({"euvdcw", "1:1", File("ZYN21.mcs", Mcs(Image(kZyn21Id, 100)))});
  ASSERT_EQ(r.status, 1) << r.out;
  // Off before the tasks, on while they run.
  EXPECT_TRUE(Has(r.out, "INFO : SPI status = 00 59 58 57 56 55 54 53 \n")) << r.out;
  // The two status lines differ in punctuation as well as in the first byte, 00 and then 01; both
  // are matched exactly, down to the space before the line end.
  EXPECT_TRUE(Has(r.out, "INFO : SPI status:01 59 58 57 56 55 54 53 \n")) << r.out;
  EXPECT_EQ(b.retry_limit, 200u);
  for (const char* phase :
       {"erase time was             00:01", "upload time was            00:01", "verification time was      00:01"})
    EXPECT_TRUE(Has(r.out, phase)) << phase << "\n" << r.out;
}

TEST_F(Flash, AnUploadOverPcieWithoutPartitionModeErasesNothing) {
  FlashBoard& b = One(profiles::V6Pcie());
  const RunResult r = Run({"eu", "1:1", File("ZYN504.mcs", Mcs(Image(kV6Id, 100)))});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: Partition updater mode (ZYNUpdater p) is required")) << r.out;
  // An empty log is the stronger check: it rules out erases as well as writes.
  EXPECT_TRUE(b.Log().empty());
}

TEST_F(Flash, AHoleIsUploadedErasedAndFailsVerification) {
  FlashBoard& b = One(profiles::Zyn21Usb2());
  std::vector<uint8_t> image = Image(kZyn21Id, 64);
  HexText t;
  // Two records of 16 bytes, then nothing for bytes 32 to 47. The image goes on at 48.
  Put(t, 0, std::vector<uint8_t>(image.begin(), image.begin() + 32));
  Put(t, 48, std::vector<uint8_t>(image.begin() + 48, image.end())).End();
  const RunResult r = Run({"euv", "1:1", File("ZYN21.mcs", t.Text())});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "INFO : Upload completed!")) << r.out;
  // Lines 1 and 4 set the upper address; line 5 is the record after the hole.
  EXPECT_TRUE(Has(r.out, "\nERROR: Error in input file at line 5!\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nERROR: Configuration mismatch")) << r.out;
  // The skipped bytes read as erased flash, and the data behind the hole lands at its own address
  // instead of closing up to 32. The upload completes, and it is the v pass that makes the run
  // fail.
  EXPECT_EQ(At(b.Flash(), 32, 16), std::vector<uint8_t>(16, 0xFF));
  EXPECT_EQ(At(b.Flash(), 48, 16), At(image, 48, 16));
}

TEST_F(Flash, AFileWithHolesIsErasedOverItsWholeExtentFirst) {
  FlashBoard& b = One(profiles::Zyn21Usb2());
  HexText t;
  Put(t, 0, Image(kZyn21Id, 16));
  // The last byte is at 0x3000F, in the fourth 64 KiB block. The two blocks between hold no data
  // from the file but must be erased too.
  Put(t, 0x30000, Pattern(16, 9)).End();
  const RunResult r = Run({"eu", "1:1", File("ZYN21.mcs", t.Text())});
  ASSERT_EQ(r.status, 1) << r.out;
  std::vector<uint64_t> erased;
  // Collects what comes before the first write. A block erased only later would be absent from the
  // list and fail the comparison.
  for (const FlashOp& op : b.Log()) {
    if (op.kind == FlashOp::kWrite)
      break;
    erased.push_back(op.address);
  }
  EXPECT_EQ(erased, (std::vector<uint64_t>{0, 0x10000, 0x20000, 0x30000}));
  EXPECT_EQ(At(b.Flash(), 0x30000, 16), Pattern(16, 9));
}

TEST_F(Flash, UploadStartRetriesThenTimesOut) {
  FlashBoard& b = One(profiles::Zyn21Usb2());
  // Two refusals cost two seconds of waiting, the number the message reports. The huge count
  // further down outlasts the waiting and leads to the timeout.
  b.upload_start_refusals = 2;
  const std::string path = File("ZYN21.mcs", Mcs(Image(kZyn21Id, 100)));
  RunResult r = Run({"u", "1:1", path});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO : Waiting for reply. Elapsed time: 2 seconds... Done!")) << r.out;
  b.upload_start_refusals = 1000000;
  // The first run did write, so its log has to go before Writes() can speak for the second.
  b.ClearLog();
  r = Run({"u", "1:1", path});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: Timed out waiting for the upload to start.")) << r.out;
  EXPECT_FALSE(Writes(b));
}

// ------------------------------------------------------ partition mode ---

TEST_F(Flash, PartitionModeWritesTheSecondaryOrWithOTheBootloader) {
  // The V6 runs its firmware: the pre-step reboots it to the bootloader.
  FlashBoard& v6 = One(profiles::V6Pcie());
  const std::vector<uint8_t> image = Image(kV6Id, 600);
  RunResult r = Run({"euvp", "1:1", File("ZYN504_fw.mcs", Mcs(image))});
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "WARN : No bootloader detected, rebooting to primary...\nINFO : Done!")) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO : Using starting address of 0x00500000 for firmware image.")) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO : Configuration matched")) << r.out;
  // Partition mode places the image at the secondary's start, although the file's own addresses
  // begin at 0.
  EXPECT_EQ(At(v6.Flash(), 0x500000, image.size()), image);
  // 0x500000 / 0x10000 = 80, the first 64 KiB sector of the secondary.
  EXPECT_EQ(v6.ErasedSectors().front(), 80u);
  EXPECT_TRUE(Has(r.out, "INFO: PCIe/PXIe/MTCA devices need a full host system reboot")) << r.out;

  // The bootloader, after a yes, and rebooted into.
  v6.ClearLog();
  // Drops the reboots of the first run, so the comparison at the end sees only those of the
  // bootloader upload.
  v6.reboots.clear();
  r = Run({"euvpo", "1:1", File("ZYN504_boot.mcs", Mcs(image))}, "y\n");
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "Are you sure you want to erase and/or overwrite the bootloader? (y/n)\n> ")) << r.out;
  EXPECT_EQ(At(v6.Flash(), 0, image.size()), image);
  // Sector 79 covers 0x4F0000 to 0x4FFFFF, right up to the secondary's first byte. One sector more
  // would erase into the firmware.
  EXPECT_EQ(v6.ErasedSectors().back(), 79u) << "the primary ends below the secondary";
  EXPECT_EQ(v6.reboots, (std::vector<unsigned>{0})) << r.out;
}

TEST_F(Flash, PartitionModeErasesTheSectorsOfEachSpiFlash) {
  const struct {
    uint32_t id;
    // The reach of the erase follows the standard image size, not the 300-byte file. 0x500000 +
    // 9232444 = 14475324, which ends in sector 220 with 64 KiB sectors and in sector 55 with 256
    // KiB ones; the starts are 80 and 20.
    uint64_t first, last; // the secondary's sectors for a 9232444-byte image
  } rows[] = {{0x202018, 20, 55}, {0x010219, 80, 220}, {0x016018, 80, 220}};
  for (const auto& row : rows) {
    Fresh();
    FlashBoard& b = One(profiles::V6Pcie());
    // Set on the board after it was added, and before the run that reads it.
    b.profile.spi_flash_id = row.id;
    const std::vector<uint8_t> image = Image(kV6Id, 300);
    const RunResult r = Run({"euvp", "1:1", File("ZYN504.mcs", Mcs(image))});
    ASSERT_EQ(r.status, 1) << std::hex << row.id << "\n" << r.out;
    const std::vector<uint64_t> sectors = b.ErasedSectors();
    // front() and back() on an empty vector are undefined, so the test stops here if nothing was
    // erased.
    ASSERT_FALSE(sectors.empty());
    EXPECT_EQ(sectors.front(), row.first) << std::hex << row.id;
    EXPECT_EQ(sectors.back(), row.last) << std::hex << row.id;
    // With both ends fixed, the count catches skipped or repeated sectors: 36 for the first row,
    // 141 for the others.
    EXPECT_EQ(sectors.size(), row.last - row.first + 1) << std::hex << row.id;
    EXPECT_EQ(At(b.Flash(), 0x500000, image.size()), image) << std::hex << row.id;
  }
}

TEST_F(Flash, PartitionModeOnTheV5CommFpga) {
  FlashBoard& v5 = One(profiles::V5Pcie());
  const std::vector<uint8_t> image = Image(kV5Id, 1200);
  RunResult r = Run({"eupv", "1:2", File("ZYN509_comm.mcs", Mcs(image))});
  ASSERT_EQ(r.status, 1) << r.out;
  // The e letter is dropped with a warning and the run goes on; upload and verify still have to
  // succeed without it.
  EXPECT_TRUE(Has(r.out, "WARN : Disabling Erase (e) flag...")) << r.out;
  // The secondary of this flash starts at byte 1636800, not at the V6's 0x500000.
  EXPECT_EQ(At(v5.Flash(2), 1636800, image.size()), image);
  EXPECT_TRUE(Has(r.out, "INFO : Configuration matched")) << r.out;

  v5.reboots.clear();
  r = Run({"eupo", "1:2", File("ZYN509_boot_comm.mcs", Mcs(image))}, "y\n");
  ASSERT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(At(v5.Flash(2), 0, image.size()), image);
  EXPECT_EQ(v5.reboots, (std::vector<unsigned>{0}));
}

TEST_F(Flash, TheBootloaderQuestionAndTheBootloaderStop) {
  struct Row {
    const char* what;
    Tweak tweak;
    const char* letters;
    const char* input;
    int status;
    const char* text;
  };
  // End of input counts as a no, so an unattended run cannot overwrite the bootloader by accident;
  // f skips the question. The last two rows use no o and fail in the step that brings the board
  // into its bootloader.
  const Row rows[] = {
      {"no", Same, "eupo", "n\n", -1, "(y/n)\n> \n "},
      {"end of input", Same, "eupo", "", -1, "(y/n)\n> \n "},
      {"forced", Same, "eupof", "", 1, "INFO : Upload completed!"},
      {"no bootloader", [](FlashBoardProfile* p) { p->bootloader_after_reboot = false; }, "eup", "", -1,
       "ERROR: The digitizer must have firmware containing a bootloader if the partition update mode is to be used!"},
      {"reboot fails", [](FlashBoardProfile* p) { p->primary_empty = true; }, "eup", "", -1,
       "WARN : Reboot failed!\nRevision FPGA #1:    1234 (FIRMWARE)\nERROR: Reboot to bootloader failed! Aborting..."},
  };
  for (const Row& row : rows) {
    Fresh();
    FlashBoard& b = One(profiles::V6Pcie(), row.tweak);
    const RunResult r = Run({row.letters, "1:1", File("ZYN504_boot_fw.mcs", Mcs(Image(kV6Id, 300)))}, row.input);
    EXPECT_EQ(r.status, row.status) << row.what << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, row.text)) << row.what << "\n" << r.out;
    // Whatever the reason for stopping, nothing may have been erased by then. The forced row is
    // the one that does reach the flash.
    if (row.status != 1) {
      EXPECT_TRUE(b.Log().empty()) << row.what;
    }
  }
}

TEST_F(Flash, EraseFailuresAndPollsThatNeverEnd) {
  // With a, a refused primary erase fails the run although the secondary
  // erases fine: the upload would write over unerased flash.
  FlashBoard& b = One(profiles::V6Pcie());
  // Refuses a single erase, so the ones after it go through. A run that judged by the last result
  // alone would carry on to the upload.
  b.refuse_spi_erases = 1;
  RunResult r = Run({"eupaf", "1:1", File("ZYN504.mcs", Mcs(Image(kV6Id, 100)))});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: Erase failed!")) << r.out;
  // The log need not be empty here, since erases were under way; what must not appear is a write.
  EXPECT_FALSE(Writes(b));

  Fresh();
  FlashBoard& stuck = One(profiles::V6Pcie());
  // The flash never reports idle, so the run can end only through its own time limit.
  stuck.busy_stuck = true;
  r = Run({"eup", "1:1", File("ZYN504.mcs", Mcs(Image(kV6Id, 100)))});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(Has(r.out, "ERROR: Timed out waiting for the flash to become idle.")) << r.out;
  EXPECT_FALSE(Writes(stuck));
}

// ------------------------------------------------------------- guards ---

TEST_F(Flash, FilesForAnotherBoardOrDamagedAreRefusedBeforeAnyErase) {
  struct Row {
    const char* what;
    FlashBoardProfile (*profile)();
    const char* letters;
    const char* name;
    std::string text;
    const char* message;
  };
  const std::vector<uint8_t> v6 = Image(kV6Id, 64);
  HexText behind, ahead, beyond, beyond6, wraps, noid;
  // The second record starts at 60, inside the 64 bytes already given. The next file leaves out
  // just byte 64, and that is refused as well, unlike the 16-byte hole uploaded to the ZYN21
  // above.
  Put(Put(behind, 0, v6), 60, {1, 2}).End();
  Put(Put(ahead, 0, v6), 65, {1, 2}).End();
  Put(Put(beyond, 0, Image(kZyn21Id, 16)), 0x2000000, {1, 2}).End();
  Put(Put(beyond6, 0, v6), 0x2000000, {1, 2}).End();
  // 0x500000 + 0xB00000 = 0x1000000, the first address that 24 bits cannot hold. Cut to 24 bits,
  // the two bytes would land at 0 and 1, in the primary.
  Put(Put(wraps, 0, v6), 0xB00000, {1, 2}).End(); // ends past 16 MiB behind 0x500000
  Put(noid, 0, Pattern(64, 1)).End();
  // The checksum row carries f to show that force does not get a damaged file through: its bytes
  // add up to B6, which calls for 4A, not CB. No row supplies input, so the name question meets
  // end of input and is refused.
  const Row rows[] = {
      {"id mismatch", profiles::V6Usb2, "eu", "ZYN504.mcs", Mcs(Image(kV5Id, 64)),
       "ERROR: FPGA and bitstream doesnt match"},
      {"record behind", profiles::V6Usb2, "eu", "ZYN504.mcs", behind.Text(), "parsing failed."},
      {"one byte ahead", profiles::V6Usb2, "eu", "ZYN504.mcs", ahead.Text(), "parsing failed."},
      {"bad checksum", profiles::V6Usb2, "euf", "ZYN504.mcs", ":0400000030018001CB\n:00000001FF\n", "parsing failed."},
      {"no id", profiles::V6Usb2, "eu", "ZYN504.mcs", noid.Text(), "parsing failed."},
      {"past the flash", profiles::Zyn21Usb2, "eu", "ZYN21.mcs", beyond.Text(), "does not fit in the flash"},
      {"past the secondary", profiles::V6Pcie, "eup", "ZYN504.mcs", beyond6.Text(), "too small to contain"},
      {"past 24-bit addresses", profiles::V6Pcie, "eup", "ZYN504.mcs", wraps.Text(), "too small to contain"},
      {"V5 name on a V6", profiles::V6Usb2, "eu", "ZYN504_comm.mcs", Mcs(v6), "intended for V5 product family"},
      {"COMM file on the ALG", profiles::V5Usb2, "eu", "ZYN318_comm.mcs", Mcs(Image(kV5Id, 64)),
       "intended for ZYN communication FPGA"},
      {"no product name, no answer", profiles::V6Usb2, "eu", "fw.mcs", Mcs(v6),
       "The file name (fw.mcs) does not seem to contain the target device name (ZYN504/zyn504)"},
      {"missing file", profiles::V6Usb2, "eu", "ZYN504_missing.mcs", "", "could not be opened"},
  };
  for (const Row& row : rows) {
    Fresh();
    FlashBoard& b = One(row.profile());
    const std::string path = PathOf(std::string("g/") + row.name);
    fs::create_directories(PathOf("g"));
    // Several rows share a file name, so the previous file goes first. A row with empty text
    // writes none, which makes the missing file; removing a path that does not exist is no error.
    fs::remove(path);
    if (!row.text.empty())
      WriteFile(std::string("g/") + row.name, row.text);
    const RunResult r = Run({row.letters, "1:1", path});
    EXPECT_EQ(r.status, -1) << row.what << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, row.message)) << row.what << "\n" << r.out;
    EXPECT_TRUE(b.Log().empty()) << row.what;
  }
}

TEST_F(Flash, ForceTakesAFileWithoutIdOrForAnotherFpga) {
  FlashBoard& b = One(profiles::V6Usb2());
  // Pattern() gives an image without an id, Image() one with the id of another FPGA. Without f the
  // guards above refuse both kinds.
  const std::vector<uint8_t> noid = Pattern(64, 1), other = Image(kV5Id, 64);
  RunResult r = Run({"euf", "1:1", File("fw.mcs", Mcs(noid))});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(At(b.Flash(), 0, 64), noid);
  // The second run erases first, so the 64 bytes of the earlier upload are gone before the new
  // ones are written.
  r = Run({"euvf", "1:1", File("x_alg.mcs", Mcs(other))});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "WARN : FPGA and bitstream doesnt match (check overridden by (f)orce argument).")) << r.out;
  EXPECT_EQ(At(b.Flash(), 0, 64), other);
}

// ------------------------------------------------------------ bitfiles ---

TEST_F(Flash, BitfileLayoutAndHeader) {
  // 49 bytes fill the layout exactly: one value on the opening line, then two lines of 24.
  std::vector<uint8_t> image = Image(kV6Id, 49);
  image[48] = 0x80; // signed
  const RunResult r = Run({"B", File("fw.mcs", Mcs(image)), "out"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The output is named bitfile.c and bitfile.h, although the argument given is out.
  const std::string c = zyntest::ReadFile(PathOf("bitfile.c"));
  std::string line1 = "char bitfile_array[] = {  48,\n";
  std::string line2, line3;
  for (int i = 1; i <= 24; ++i)
    line2 += Cell(image[size_t(i)]);
  for (int i = 25; i <= 47; ++i)
    line3 += Cell(image[size_t(i)]);
  // The last value is followed by the closing brace instead of a comma, so it cannot come from
  // Cell().
  line3 += "-128};\n\n";
  EXPECT_EQ(c, "/* Contents from file: [" + PathOf("fw.mcs") + "] */\n\n\n" + line1 + line2 + "\n" + line3);
  EXPECT_EQ(zyntest::ReadFile(PathOf("bitfile.h")),
            "#ifndef BITFILE_H\n#define BITFILE_H\n\n#define CONFIG_LENGTH_BITFILE_ARRAY            49\n\nextern char "
            "bitfile_array[];\n\n#endif\n");
}

TEST_F(Flash, ABitfileNamedWithACommentEndStillCompiles) {
  // The directory name ends in a star, so the path contains the two characters that close a C
  // comment, and the generated file quotes its source path in one.
  fs::create_directories(PathOf("a*"));
  const RunResult r = Run({"B", File("a*/b.mcs", Mcs(Image(kV6Id, 30))), "out"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The paths go to the shell unquoted, so the temporary directory must contain no spaces, and a
  // cc has to be on the path.
  const std::string command = "cc -c -o " + PathOf("bitfile.o") + " " + PathOf("bitfile.c") + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << zyntest::ReadFile(PathOf("bitfile.c"));
  const RunResult bad = Run({"B", File("bad.mcs", ":0400000030018001CB\n:00000001FF\n"), "out"});
  EXPECT_EQ(bad.status, -1);
}

} // namespace
