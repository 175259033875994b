// The EEPROM image and patch files, and the EEPROM commands of zynupdater
// run in-process on simulated boards whose every EEPROM write is logged.
#include "EepromFile.h"
#include "EepromImage.h"
#include "FakePCIeDriver.h"
#include "Gen4Board.h"
#include "SimRig.h"
#include "TransportFixture.h"
#include "Updater.h"
#include "UpdaterEeprom.h"
#include "UpdaterRun.h"
#include "ZYNConstants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace zynupdater;
using namespace zynupdater_test;
using zyntest::BlockData;
using zyntest::EepromImage;

namespace {

// Matches a substring anywhere in the text, so a true result says nothing about what was printed
// before or after it. Where a row needs lines in a given order, they are joined into one string
// with their newlines.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Builds the data part of a BASIC block. The To() offsets count from the start of the block with
// its 18-byte header included, so the product name lies at 18, the serial number at 66 and the
// date at 82, and the block ends at 332.
BlockData Basic(const std::string& serial, const std::string& model = "ZYN21") {
  BlockData d;
  d.Str(model, 16).To(66).Str(serial, 16).Str("2024-01-02", 16).To(332);
  return d;
}

// A directory of BASIC, CALDATE and LAST, its first byte after LAST at End().
EepromImage Directory(const std::string& serial, uint8_t calibration = 1, const std::string& model = "ZYN21") {
  // The finished directory takes 490 bytes: 16 before the first block, 332 for BASIC, 124 for
  // CALDATE and 18 for LAST. BASIC therefore starts at 16, CALDATE at 348 and LAST at 472, which
  // are the offsets the tests below patch by hand.
  EepromImage image;
  image.Add("BASIC   ", 3, Basic(serial, model));
  // The calibration number becomes the last digit of the date, so 7 gives 2024-02-07. It must stay
  // within 1 to 9 for a plain date, and two directories of one serial and model differ only in
  // this digit.
  image.Add("CALDATE ", 4, BlockData().Str("2024-02-0" + std::to_string(calibration), 16).To(124));
  image.Last();
  return image;
}

// Overwrites in place and never grows the vector: at plus the number of bytes must fit in the
// EEPROM. An empty vector changes nothing, and bytes behind a shorter image keep their old values.
void Put(std::vector<uint8_t>* eeprom, uint32_t at, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), eeprom->begin() + at);
}

// Copies one directory window starting at the given address, 0 for the current directory or
// kEepromFactoryAddress for the factory copy. The vector must hold a full window from there on, as
// no bound is checked.
std::vector<uint8_t> Window(const std::vector<uint8_t>& eeprom, uint32_t at = 0) {
  return std::vector<uint8_t>(eeprom.begin() + at, eeprom.begin() + at + kEepromWindowSize);
}

// Gives each test a private HOME inside the test directory and an empty simulated rig. Tests add
// boards with AddBoard, run commands with Run, then look at the board's memory and its log of
// writes.
class EepromTest : public zyntest::TransportTest {
protected:
  void SetUp() override {
    // The base class comes first because Dir() and PathOf() are used just below.
    TransportTest::SetUp();
    const char* home = std::getenv("HOME");
    // The value is copied into a string at once, because the later setenv may invalidate the
    // pointer that getenv returned.
    if (home)
      m_home = home;
    // Kept apart from the string so that TearDown can tell a HOME that was unset from one that was
    // set but empty.
    m_had_home = home != nullptr;
    // mkdir creates one level at a time, so .local has to exist before .local/share can be made
    // below the new HOME.
    setenv("HOME", Dir().c_str(), 1);
    ::mkdir(PathOf(".local").c_str(), 0755);
    ::mkdir(PathOf(".local/share").c_str(), 0755);
    // The rig is created only once HOME points into the test directory, so nothing it or a command
    // does later sees the user's own home.
    m_rig = std::make_unique<SimRig>();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the rig goes while the test directory and the redirected HOME still
    // stand, and the base class ends last.
    m_rig.reset();
    if (m_had_home)
      setenv("HOME", m_home.c_str(), 1);
    else
      unsetenv("HOME");
    TransportTest::TearDown();
  }
  // A board whose EEPROMs hold a directory, its factory copy when asked.
  FlashBoard& AddBoard(FlashBoardProfile (*make)(), const std::string& serial, bool factory = true) {
    // The rig owns the board. The returned reference dangles after m_rig.reset(), so a test that
    // rebuilds the rig has to call AddBoard again and use the new reference.
    FlashBoard& b = m_rig->Add(make());
    // The four directories are told apart by their contents. The main board gets date digit 1 and
    // its factory copy 7; the daughter board gets the serial with a D appended, with digit 1 and,
    // in its factory copy, 8. A command that mixes up source or target then shows in a comparison.
    Put(&b.eeprom, 0, Directory(serial).Build());
    if (factory)
      Put(&b.eeprom, kEepromFactoryAddress, Directory(serial, 7).Build());
    Put(&b.eeprom_db, 0, Directory(serial + "D").Build());
    if (factory)
      Put(&b.eeprom_db, kEepromFactoryAddress, Directory(serial + "D", 8).Build());
    return b;
  }
  RunResult Run(std::vector<std::string> args) { return RunUpdater(std::move(args)); }

  // Owns the simulated boards. Loops that need a fresh board reset this pointer before assigning a
  // new rig, since plain assignment would build the new rig while the old one was still alive.
  std::unique_ptr<SimRig> m_rig;

private:
  // True when HOME was set on entry; decides between restoring and unsetting it in TearDown.
  bool m_had_home = false;
  std::string m_home;
};

TEST(EepromFile, ChecksumScramblerAndRoundTrip) {
  // Sum and xor are both carried in by pointer and start at zero. The sum takes bytes as signed
  // values: -128 + 1 - 1 = -128, which is 0xFFFFFF80 as unsigned. Unsigned bytes would give 0x180
  // instead. The xor is 0x80 ^ 0x01 ^ 0xFF = 0x7E.
  int32_t sum = 0;
  uint8_t x = 0;
  const uint8_t three[] = {0x80, 0x01, 0xFF};
  EepromChecksum(three, 3, &sum, &x);
  EXPECT_EQ(uint32_t(sum), 0xFFFFFF80u);
  EXPECT_EQ(x, 0x7E);

  const std::vector<uint8_t> plain = Directory("SPD-1").Build();
  // The scrambler is its own inverse: the same call scrambles plain data and brings scrambled data
  // back, so no separate decoding function is needed.
  std::vector<uint8_t> once(plain.size()), twice(plain.size());
  ScrambleEepromData(plain.data(), once.data(), plain.size());
  ScrambleEepromData(once.data(), twice.data(), plain.size());
  EXPECT_NE(once, plain);
  EXPECT_EQ(twice, plain);

  // mkstemp replaces the X characters in this array, so the path has to be a writable array and
  // not a pointer to a literal. The descriptor is closed at once because the writer opens the file
  // by name.
  char path[] = "/tmp/zyn-eeprom-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The serial has 17 characters but the header field keeps 15 and a terminating zero, so F and G
  // are cut off and h.serial can still be read as a C string.
  ASSERT_TRUE(WriteEepromFile(path, kEepromImageVersion, "0123456789ABCDEFG", plain));
  std::vector<uint8_t> payload;
  EepromFileHeader h;
  ASSERT_EQ(ReadEepromImageFile(path, &payload, &h), 0);
  EXPECT_EQ(std::string(h.serial), "0123456789ABCDE");
  EXPECT_EQ(h.header_length, 37u);
  // The reader hands the payload back as it is stored, still scrambled. It must be unscrambled
  // before CheckEepromImage looks at the directory inside, and the scrambler may work in place
  // with the same buffer as source and target.
  EXPECT_EQ(payload, once);
  ScrambleEepromData(payload.data(), payload.data(), payload.size());
  EXPECT_EQ(CheckEepromImage(payload, h), 0);
  std::remove(path);
}

// Files as bytes: header fields patched into a good file.
std::vector<uint8_t> FileBytes(uint32_t version, const std::vector<uint8_t>& plain) {
  // Goes through a real file so that the rows start from exactly the bytes WriteEepromFile
  // produces, with lengths and checksum filled in by the same code the commands use.
  char path[] = "/tmp/zyn-eeprom-XXXXXX";
  const int fd = mkstemp(path);
  ::close(fd);
  WriteEepromFile(path, version, "SPD-1", plain);
  std::vector<uint8_t> bytes = Bytes(zyntest::ReadFile(path));
  std::remove(path);
  return bytes;
}

// Feeds the bytes to the image reader through a memory stream and returns its result, with the
// printed text in out. The const_cast holds because the stream is opened for reading only, so the
// shared rows stay unchanged.
int ReadImage(const std::vector<uint8_t>& bytes, std::string* out) {
  std::FILE* f = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  std::vector<uint8_t> payload;
  EepromFileHeader h;
  // Capturing starts right before the call and ends right after it. Google Test allows one stdout
  // capture at a time, so callers must not hold one of their own around this helper.
  testing::internal::CaptureStdout();
  const int r = ReadEepromImageStream(f, &payload, &h);
  *out = testing::internal::GetCapturedStdout();
  std::fclose(f);
  return r;
}

// The same path as ReadImage for the patch reader, which also splits the payload into block
// records. The caller's vector receives them.
int ReadPatch(const std::vector<uint8_t>& bytes, std::string* out, std::vector<EepromBlockRecord>* blocks) {
  std::FILE* f = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  EepromFileHeader h;
  testing::internal::CaptureStdout();
  const int r = ReadEepromPatchStream(f, &h, blocks);
  *out = testing::internal::GetCapturedStdout();
  std::fclose(f);
  return r;
}

TEST(EepromFile, ReadersRefuseDamagedHeadersAndPayloads) {
  const std::vector<uint8_t> image = FileBytes(kEepromImageVersion, Directory("SPD-1").Build());
  // The smallest useful block in these tests: an 18-byte header and 10 data bytes. The length
  // stored in the header counts both, so it is 28 and the next block starts 28 bytes further on.
  std::vector<uint8_t> block(18 + 10, 0);
  zyn::eeprom::StoreHeader(block.data(), 28, "ZYNPRCAL", 1);
  std::vector<uint8_t> two_blocks = block;
  two_blocks.insert(two_blocks.end(), block.begin(), block.end());
  const std::vector<uint8_t> patch = FileBytes(kEepromPatchVersion, two_blocks);
  // Changes one 32-bit header field in a copy and leaves the rest, the stored checksum included,
  // as it was. The rows use offset 20 for the payload length, 24 for the header length and 28 for
  // a checksum.
  const auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    zyn::eeprom::StoreU32(&b[at], v);
    return b;
  };
  // A patch whose blocks are damaged but whose checksum fits them.
  const auto patch_of = [&](uint32_t first_length) {
    // The change is made before the file is built, so the checksum covers it. With a mere change
    // to the finished file, the checksum test could refuse it first and the block walk would not
    // be reached.
    std::vector<uint8_t> p = two_blocks;
    zyn::eeprom::StoreU32(&p[0], first_length);
    return FileBytes(kEepromPatchVersion, p);
  };
  struct Row {
    const char* name;
    bool patch_reader;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // Several rows sit one step past a limit: header length 36 against the 37 in use, payload 16385
  // against 16384, block length 17 against 18. A first block of 57 bytes ends one byte past the
  // payload of 2 * 28 = 56. A payload length equal to the file size is too long as well, because
  // the header takes 37 bytes of that size.
  const Row rows[] = {
      {"patch file to image reader", false, patch, "ERROR: Unsupported EEPROM file version.\n"},
      {"image file to patch reader", true, image, "ERROR: Unsupported patch file version.\n"},
      {"header length 36", false, with(image, 24, 36), ""},
      {"header length past the end", false, with(image, 24, uint32_t(image.size() + 1)), ""},
      {"payload longer than 16384", false, with(image, 20, 16385), ""},
      {"payload longer than the file", false, with(image, 20, uint32_t(image.size())), ""},
      {"patch payload longer than 16384", true, with(patch, 20, 0xFFFFFFFF), ""},
      {"patch checksum", true, with(patch, 28, 5), "ERROR: Checksum mismatch.\n"},
      {"patch block of length 0", true, patch_of(0), ""},
      {"patch block shorter than its header", true, patch_of(17), ""},
      {"patch block past the payload", true, patch_of(29 + 28), ""},
      {"empty file", false, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out;
    std::vector<EepromBlockRecord> blocks;
    // Both readers return 1 for a refusal. An empty message in a row means that the reader refuses
    // without printing, and the exact comparison below fails if it starts to print.
    EXPECT_EQ(row.patch_reader ? ReadPatch(row.bytes, &out, &blocks) : ReadImage(row.bytes, &out), 1);
    EXPECT_EQ(out, row.message);
  }
  // The undamaged patch must pass, or the refusals above would prove little. The second record
  // shows that the walk advances by the stored length.
  std::string out;
  std::vector<EepromBlockRecord> blocks;
  ASSERT_EQ(ReadPatch(patch, &out, &blocks), 0);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_STREQ(blocks[1].tag, "ZYNPRCAL");
  EXPECT_EQ(blocks[1].length, 28u);
}

TEST(EepromFile, DirectoryChecksStayInTheirBuffer) {
  const BlockData basic = Basic("SPD-1");
  struct Row {
    const char* name;
    EepromImage image;
    // A limit below the built size makes the buffer end early as far as the validator knows. With
    // 20, only 4 bytes remain after the first 16, too few for the 18-byte header of a block.
    size_t limit; // 0: the built size
    const char* message;
  };
  // Used after the table, where two faults are put into it one after the other.
  std::vector<uint8_t> invalid = Directory("SPD-1").Build();
  // In the 2^32 row, 16 + 0x80000000 + 0x80000000 wraps round to 16 in 32-bit arithmetic. A walk
  // that compared only the wrapped sum with the limit would find itself back at the first block
  // and never end, so each length has to be checked against the space that remains.
  const Row rows[] = {
      {"valid", Directory("SPD-1"), 0, ""},
      {"zero length", EepromImage().Add("BASIC   ", 3, basic, 0).Last(), 0, "ERROR: Invalid EEPROM. Aborting.\n"},
      {"short block", EepromImage().Add("BASIC   ", 3, basic, 17).Last(), 0, "ERROR: Invalid EEPROM. Aborting.\n"},
      {"length past the end", EepromImage().Add("BASIC   ", 3, basic).Last(4000), 0,
       "ERROR: Invalid EEPROM. Aborting.\n"},
      {"lengths summing to 2^32", EepromImage().Add("BASIC   ", 3, basic, 0x80000000).Add("X       ", 0, {}, 0x80000000),
       0, "ERROR: Invalid EEPROM. Aborting.\n"},
      {"no LAST before the limit", EepromImage().Add("BASIC   ", 3, basic), 0, "ERROR: Invalid EEPROM. Aborting.\n"},
      {"header cut by the limit", Directory("SPD-1"), 20, "ERROR: Invalid EEPROM. Aborting.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> bytes = row.image.Build();
    testing::internal::CaptureStdout();
    const int r = ValidateEepromDirectory(bytes.data(), row.limit ? row.limit : bytes.size(), false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.message);
    EXPECT_EQ(r, *row.message ? 1 : 0);
    // The last flag must not change the verdict. Each damaged directory is refused with either
    // value, so commands may pass whichever they need.
    EXPECT_EQ(ValidateEepromDirectory(bytes.data(), row.limit ? row.limit : bytes.size(), true), r);
  }
  // Address 20 is the marker of BASIC: the block starts at 16 and its marker lies 4 bytes in. Any
  // value other than 0xA5 marks the block as not valid, as 0x5A does here.
  invalid[16 + 4] = 0x5A;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ValidateEepromDirectory(invalid.data(), invalid.size(), false), 1);
  // Both faults are present now, yet only the map version is reported the second time. The map
  // version is therefore checked before any block is looked at.
  invalid[0] = 'X';
  EXPECT_EQ(ValidateEepromDirectory(invalid.data(), invalid.size(), false), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: Invalid EEPROM blocks detected. Aborting.\nERROR: Unkown map version. Aborting. \n");
  // The block not marked valid, for the tools that name it; no other fault
  // names one.
  EepromImage two;
  two.Add("BASIC   ", 3, basic);
  // End() is read before CALDATE is added, so it gives the address where that block will start: 16
  // + 332 = 348.
  const size_t second = two.End();
  std::vector<uint8_t> marked = two.Add("CALDATE ", 4).Last().Build();
  marked[second + zyn::eeprom::kMarkerAt] = 0x5A;
  size_t at = 0;
  EXPECT_EQ(ValidateEepromDirectory(marked.data(), marked.size(), true, &at), 1);
  EXPECT_EQ(at, second);
  // A start value that no block address can have. Only 10 bytes are left for the second header, so
  // the walk fails on the cut header before it judges the marker, and the output stays at 1.
  at = 1;
  EXPECT_EQ(ValidateEepromDirectory(marked.data(), second + 10, true, &at), 1);
  EXPECT_EQ(at, 1u);
  // A leading dot, a slash and a space each become an underscore, while the second dot stays:
  // "../x y" turns into "_._x_y". No separator survives, so the result cannot lead into another
  // directory. Letters, digits, dash, underscore and inner dots pass unchanged.
  EXPECT_EQ(SafeFileNamePart("../x y"), "_._x_y");
  EXPECT_EQ(SafeFileNamePart("SPD-1.a_b"), "SPD-1.a_b");
}

// One board profile for the round trip. make is a plain function pointer, so each pass of the loop
// builds a fresh profile.
struct BoardRow {
  const char* name;
  FlashBoardProfile (*make)();
  std::string serial;
};

const BoardRow kBoards[] = {
    {"ZYN21", profiles::Zyn21Usb2, "SPD-07001"},
    {"ZYN5", profiles::Zyn5Usb3, "SPD-35001"},
    {"ZYN6", profiles::Zyn6Pcie, "SPD-38001"},
};

// Takes each profile through dump, overwrite, write-back and second dump, and compares both the
// EEPROM memory and the dump files byte for byte.
TEST_F(EepromTest, DumpWriteDumpGivesTheSameFilesOnEveryBoard) {
  for (const BoardRow& row : kBoards) {
    SCOPED_TRACE(row.name);
    m_rig.reset();
    m_rig = std::make_unique<SimRig>();
    FlashBoard& b = AddBoard(row.make, row.serial);
    // The value 2 adds the factory copies to the dump and target 3 selects both EEPROMs, so this
    // one command leaves four files, each named after the serial in the EEPROM it was read from.
    RunResult r = Run({"-d", "1", "--eepromdump=2", "--eepromtarget=3"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string main = row.serial + "_eeprom_dump.hex";
    EXPECT_TRUE(Has(r.out, "INFO: EEPROM written to " + main + " successfully\n"));
    // A daughter board's dumps carry its own serial.
    for (const std::string& name : {row.serial + "_eeprom_fcal_dump.hex", row.serial + "D_eeprom_db_dump.hex",
                                   row.serial + "D_eeprom_db_fcal_dump.hex"})
      EXPECT_TRUE(Exists(name)) << name;
    EXPECT_TRUE(b.eeprom_writes.empty());
    const std::string first = zyntest::ReadFile(PathOf(main));
    // Covers the whole memory, the factory copy included, so the later comparison also proves that
    // the write-back stayed out of the factory copy.
    const std::vector<uint8_t> before = b.eeprom;
    // Written over a changed EEPROM, the file brings the directory back.
    Put(&b.eeprom, 0, Directory(row.serial, 5).Build());
    r = Run({"-d", "1", "--eepromwrite", "-F", main});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: Verification successful\nINFO: Updating EEPROM, please wait\n"
                           "INFO: Successfully updated EEPROM\n"));
    EXPECT_EQ(b.eeprom, before);
    // The map version is made invalid first and written last.
    ASSERT_GT(b.eeprom_writes.size(), 8u);
    EXPECT_EQ(b.eeprom_writes[0].address, 0u);
    EXPECT_EQ(b.eeprom_writes[0].value, 0xFF);
    EXPECT_EQ(b.eeprom_writes.back().address, 3u);
    EXPECT_EQ(b.eeprom_writes.back().value, '1');
    // No -F here, so the dump goes to the same default name as the first one and has to reproduce
    // it byte for byte.
    r = Run({"-d", "1", "--eepromdump"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(zyntest::ReadFile(PathOf(main)), first);
  }
}

TEST_F(EepromTest, ListingPatchAndFactoryCopyRoundTrip) {
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001");
  // LAST starts at 16 + 332 + 124 = 472, so its marker is at 476. Listing still succeeds and shows
  // the block as INVALID!, whereas a patch would refuse a directory with such a block. That is why
  // the marker is put back to 0xA5 before patching.
  b.eeprom[16 + 124 + 332 + 4] = 0x00; // LAST marked invalid
  RunResult r = Run({"-d", "1", "--eepromlist"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "INFO: Reading EEPROM from device...\n"
                         "INFO: Found EEPROM block BASIC    (length   332 bytes) VER=0003 VALID\n"
                         "INFO: Found EEPROM block CALDATE  (length   124 bytes) VER=0004 VALID\n"
                         "INFO: Found EEPROM block LAST     (length    18 bytes) VER=0000 INVALID!\n"
                         "INFO: Total EEPROM size is    490 bytes.\n"
                         "INFO: Successfully listed EEPROM blocks.\n"));
  b.eeprom[16 + 124 + 332 + 4] = 0xA5;

  // A block with a new tag goes to 16; one with a known tag replaces it.
  std::vector<uint8_t> blocks(28, 0x11);
  zyn::eeprom::StoreHeader(blocks.data(), 28, "ZYNPRCAL", 1);
  const std::vector<uint8_t> caldate = BlockData().Str("2025-05-05", 16).To(124).Get();
  std::vector<uint8_t> cal(124);
  zyn::eeprom::StoreHeader(cal.data(), 124, "CALDATE ", 4);
  // Get() returns the data without a header, 124 - 18 = 106 bytes, so it is copied in behind the
  // header that StoreHeader has just written.
  std::copy(caldate.begin(), caldate.end(), cal.begin() + 18);
  blocks.insert(blocks.end(), cal.begin(), cal.end());
  ASSERT_TRUE(WriteEepromFile(PathOf("p.hex"), kEepromPatchVersion, "SPD-07001", blocks));
  r = Run({"-d", "1", "--eeprompatch", "-F", PathOf("p.hex")});
  ASSERT_EQ(r.status, 0) << r.out;
  // The new block comes first and pushes the others up by 28 bytes, so BASIC and LAST are written
  // again too although the patch does not name them.
  EXPECT_TRUE(Has(r.out, "INFO: Writing EEPROM block ZYNPRCAL\nINFO: Writing EEPROM block BASIC   \n"
                         "INFO: Writing EEPROM block CALDATE \nINFO: Writing EEPROM block LAST    \n"
                         "INFO: EEPROM successfully updated\n"));
  EXPECT_EQ(std::vector<uint8_t>(b.eeprom.begin() + 16, b.eeprom.begin() + 44),
            std::vector<uint8_t>(blocks.begin(), blocks.begin() + 28));
  EXPECT_EQ(ValidateEepromDirectory(b.eeprom.data(), kEepromWindowSize, true), 0);
  r = Run({"-d", "1", "--eepromlist"});
  EXPECT_TRUE(Has(r.out, "block ZYNPRCAL (length    28 bytes) VER=0001 VALID\n"
                         "INFO: Found EEPROM block BASIC    (length   332 bytes) VER=0003 VALID\n"
                         "INFO: Found EEPROM block CALDATE  (length   124 bytes) VER=0004 VALID\n"));
  // Kept for the end of the test. The patched directory now takes 490 + 28 = 518 bytes.
  const std::vector<uint8_t> patched = Window(b.eeprom);

  // The patched directory becomes the factory copy, then is changed and
  // restored from it.
  r = Run({"-d", "1", "--eepromsetfcal", "--force", "--forceop"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Successfully copied the current EEPROM contents to the factory EEPROM storage.\n"));
  r = Run({"-d", "1", "--eepromcheckfcal"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "INFO: Serial number       : SPD-07001.\nINFO: Manufacturing date  :       2024-01-02.\n"
                         "INFO: Checking factory EEPROM integrity.\nINFO: Valid factory EEPROM storage found.\n"));
  // Built to the size of the window, so that it also covers the last 28 bytes of the longer
  // patched directory. If those stayed in place, the comparison below could match bytes that the
  // restore had not written.
  Put(&b.eeprom, 0, Directory("SPD-07001", 3).Build(kEepromWindowSize));
  r = Run({"-d", "1", "--eepromresetfcal", "--force"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(std::vector<uint8_t>(b.eeprom.begin(), b.eeprom.begin() + 490 + 28),
            std::vector<uint8_t>(patched.begin(), patched.begin() + 490 + 28));
}

TEST_F(EepromTest, RefusedCommandsWriteNothing) {
  // Added without a factory copy, which is what makes --eepromresetfcal report a corrupt factory
  // storage further down.
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001", false);
  const std::vector<uint8_t> other = Directory("SPD-99999").Build();
  ASSERT_TRUE(WriteEepromFile(PathOf("other.hex"), kEepromImageVersion, "SPD-99999", other));
  // The header carries this board's serial but the payload belongs to another board. A check of
  // the header alone would let it through.
  ASSERT_TRUE(WriteEepromFile(PathOf("header.hex"), kEepromImageVersion, "SPD-07001", other));
  std::vector<uint8_t> unmarked = Directory("SPD-07001").Build();
  // 16 + 332 + 4 = 352 is the marker of CALDATE. The file is written after the change, so its
  // checksum fits and only the block check can refuse it.
  unmarked[16 + 332 + 4] = 0;
  ASSERT_TRUE(WriteEepromFile(PathOf("unmarked.hex"), kEepromImageVersion, "SPD-07001", unmarked));
  std::vector<uint8_t> block(28, 0);
  zyn::eeprom::StoreHeader(block.data(), 28, "ZYNPRCAL", 1);
  ASSERT_TRUE(WriteEepromFile(PathOf("patch.hex"), kEepromPatchVersion, "SPD-99999", block));
  ASSERT_TRUE(WriteEepromFile(PathOf("swapped.hex"), kEepromImageVersion, "SPD-07001", block));
  // Merged, it would run past the window into the factory copy.
  std::vector<uint8_t> big(16000, 0);
  zyn::eeprom::StoreHeader(big.data(), 16000, "INPRANG2", 2);
  ASSERT_TRUE(WriteEepromFile(PathOf("big.hex"), kEepromPatchVersion, "SPD-07001", big));
  // Patches that pass the file checks but whose blocks would break the
  // directory: each is refused before the first write.
  const auto patch_file = [&](const char* name, std::vector<EepromImage> blocks) {
    std::vector<uint8_t> plain;
    for (const EepromImage& b : blocks) {
      // Build() puts the 16 bytes of the map version area before the first block. A patch file
      // holds blocks only, so those bytes are dropped and the rest is appended. ASSERT_TRUE may be
      // used in this lambda because it returns nothing.
      const std::vector<uint8_t> bytes = b.Build();
      plain.insert(plain.end(), bytes.begin() + 16, bytes.end());
    }
    ASSERT_TRUE(WriteEepromFile(PathOf(name), kEepromPatchVersion, "SPD-07001", plain));
  };
  std::vector<uint8_t> unmarked_block = block;
  unmarked_block[4] = 0;
  ASSERT_TRUE(WriteEepromFile(PathOf("unmarked-patch.hex"), kEepromPatchVersion, "SPD-07001", unmarked_block));
  // The short BASIC has 18 + 20 = 38 bytes and ends before offset 66, where the serial number
  // lies. It must be refused for lacking the serial, without a read beyond its end.
  const EepromImage prcal = EepromImage().Add("ZYNPRCAL", 1, BlockData().Zeros(10));
  patch_file("last.hex", {prcal, EepromImage().Last()});
  patch_file("only-last.hex", {EepromImage().Last()});
  patch_file("other-basic.hex", {prcal, EepromImage().Add("BASIC   ", 3, Basic("SPD-99999"))});
  patch_file("short-basic.hex", {EepromImage().Add("BASIC   ", 3, BlockData().Zeros(20))});
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // Files are named without a directory, so they are looked up in the working directory, the place
  // PathOf wrote them to. The row with target 3 uses a patch whose serial is wrong as well, yet
  // gets the message about the target: that choice is judged before the patch is compared with the
  // board.
  const Row rows[] = {
      {{"--eepromwrite", "-F", "other.hex"}, "ERROR: Mismatch between digitizer and file serial number\n"},
      {{"--eepromwrite", "-F", "header.hex"}, "INFO: Verification successful"},
      {{"--eepromwrite", "-F", "unmarked.hex"},
       "ERROR: Invalid EEPROM blocks detected. Aborting.\nERROR: EEPROM content not valid.\n"
       "ERROR: Verification unsuccessful EEPROM file may be corrupted. Aborting. \n"},
      {{"--eepromwrite", "-F", "patch.hex"}, "ERROR: Unsupported EEPROM file version.\n"},
      {{"--eeprompatch", "-F", "patch.hex"}, "ERROR: Digitizer and patch serial number doesn't match.\n"},
      {{"--eeprompatch", "-F", "swapped.hex"}, "ERROR: Unsupported patch file version.\n"},
      {{"--eeprompatch", "-F", "big.hex"},
       "ERROR: Patched EEPROM would end at byte 16490, past its window of 16383 bytes. Nothing written.\n"},
      {{"--eeprompatch", "-F", "unmarked-patch.hex"},
       "ERROR: Patch block ZYNPRCAL is not marked valid (marker 0x00). Nothing written.\n"},
      {{"--eeprompatch", "-F", "last.hex"},
       "ERROR: Patch holds a LAST block, which a patch may not write. Nothing written.\n"},
      {{"--eeprompatch", "-F", "only-last.hex"},
       "ERROR: Patch holds a LAST block, which a patch may not write. Nothing written.\n"},
      {{"--eeprompatch", "-F", "other-basic.hex"},
       "ERROR: Patched EEPROM would lack the BASIC block of serial number SPD-07001. Nothing written.\n"},
      {{"--eeprompatch", "-F", "short-basic.hex"},
       "ERROR: Patched EEPROM would lack the BASIC block of serial number SPD-07001. Nothing written.\n"},
      {{"--eeprompatch", "--eepromtarget=3", "-F", "patch.hex"},
       "ERROR: Patching can only address one EEPROM at a time. (MB=1, DB=2)\n"},
      {{"--eepromresetfcal"}, "ERROR: Factory EEPROM storage is corrupt on this device.\n"},
      {{"--eepromsetfcal", "--force"}, "ERROR: Factory calibration overwrite requires specific access.\n"},
  };
  // One board serves all rows, which works only because no row may change it. A row that wrote
  // something would fail on the two checks at the end of its own pass.
  const std::vector<uint8_t> before = b.eeprom;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    std::vector<std::string> args = {"-d", "1"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    // The header's serial alone does not pass: the payload's is another.
    if (row.message == "INFO: Verification successful")
      EXPECT_FALSE(Has(r.out, row.message)) << r.out;
    else
      EXPECT_TRUE(Has(r.out, row.message)) << r.out;
    EXPECT_TRUE(b.eeprom_writes.empty());
    EXPECT_EQ(b.eeprom, before);
  }
}

// The merge keeps the board's own blocks as it found them: a block the
// board holds unmarked is refused unless the patch replaces it, and a
// patched BASIC keeps the board's serial.
TEST_F(EepromTest, PatchMayMendABoardBlockButKeepsItsSerial) {
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001");
  // CALDATE starts at 348, and with its marker at 352 cleared the board holds one block that is
  // not valid while all the others are.
  const uint32_t caldate = 16 + 332;
  b.eeprom[caldate + 4] = 0;
  const auto patch = [&](const EepromImage& blocks) {
    // The expectation in this lambda has to be EXPECT_TRUE: the ASSERT macros return without a
    // value, which a function returning a RunResult does not allow.
    const std::vector<uint8_t> bytes = blocks.Build();
    EXPECT_TRUE(WriteEepromFile(PathOf("p.hex"), kEepromPatchVersion, "SPD-07001",
                                std::vector<uint8_t>(bytes.begin() + 16, bytes.end())));
    return Run({"-d", "1", "--eeprompatch", "-F", PathOf("p.hex")});
  };
  const std::vector<uint8_t> before = b.eeprom;
  // This patch does not touch CALDATE, so the merge would carry the broken block over. It is
  // refused before the first write.
  RunResult r = patch(EepromImage().Add("ZYNPRCAL", 1, BlockData().Zeros(10)));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: EEPROM block CALDATE  of the board is not marked valid. Nothing written.\n")) << r.out;
  EXPECT_TRUE(b.eeprom_writes.empty());

  BlockData basic;
  // The product name changes from ZYN21 to ZYN21-B but the serial stays, which is what the merge
  // demands of a patched BASIC.
  basic.Str("ZYN21-B", 16).To(66).Str("SPD-07001", 16).Str("2024-01-02", 16).To(332);
  r = patch(EepromImage().Add("CALDATE ", 4, BlockData().Str("2025-06-07", 16).To(124)).Add("BASIC   ", 3, basic));
  ASSERT_EQ(r.status, 0) << r.out;
  // The patch lists CALDATE before BASIC, while the result keeps the board's order, BASIC first. A
  // replaced block stays in the place where the board had it.
  const std::vector<uint8_t> want = EepromImage()
                                        .Add("BASIC   ", 3, basic)
                                        .Add("CALDATE ", 4, BlockData().Str("2025-06-07", 16).To(124))
                                        .Last()
                                        .Build();
  // Compared from 16 on, since the bytes before it belong to the board and not to the patch; the
  // next check shows that byte 4 there kept its value.
  EXPECT_EQ(std::vector<uint8_t>(b.eeprom.begin() + 16, b.eeprom.begin() + long(want.size())),
            std::vector<uint8_t>(want.begin() + 16, want.end()));
  EXPECT_EQ(b.eeprom[4], before[4]);
  EXPECT_EQ(std::vector<uint8_t>(b.eeprom.begin() + kEepromFactoryAddress, b.eeprom.end()),
            std::vector<uint8_t>(before.begin() + kEepromFactoryAddress, before.end()));
  EXPECT_TRUE(Has(Run({"-d", "1", "--eepromlist"}).out, "CALDATE  (length   124 bytes) VER=0004 VALID\n"));
  EXPECT_EQ(Run({"-d", "1", "--eepromdump"}).status, 0);
}

TEST_F(EepromTest, ConfirmationFactoryCopiesAndDumpNames) {
  // The serial itself contains a path. It may be printed as it is but must be changed before it
  // becomes part of a file name.
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "../x");
  // Without --force the command asks before it overwrites user data. Here the question ends in an
  // abort, with status 1 and no write.
  RunResult r = Run({"-d", "1", "--eepromresetfcal"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "         [1] All user calibration data will be lost.\n"
                         "INFO: User selected to abort operation. Aborting.\n"));
  EXPECT_TRUE(b.eeprom_writes.empty());

  // Board data in a name stays in the working directory.
  r = Run({"-d", "1", "--eepromdump"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Exists("_._x_eeprom_dump.hex"));

  // One --file name for a run: later dumps get their own suffix.
  r = Run({"-d", "1", "--eepromdump=2", "--eepromtarget=3", "-F", "b.hex"});
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* name : {"b.hex", "b_fcal_dump.hex", "b_db_dump.hex", "b_db_fcal_dump.hex"})
    EXPECT_TRUE(Exists(name)) << name;
  // A name of the calibration utility's form gives the other three it looks for.
  r = Run({"-d", "1", "--eepromdump=2", "--eepromtarget=3", "-F", "KRV-A0042_eeprom_dump.hex"});
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* name : {"KRV-A0042_eeprom_dump.hex", "KRV-A0042_eeprom_fcal_dump.hex",
                           "KRV-A0042_eeprom_db_dump.hex", "KRV-A0042_eeprom_db_fcal_dump.hex"})
    EXPECT_TRUE(Exists(name)) << name;

  // No factory copy: the dump still succeeds, the check does not.
  std::fill(b.eeprom.begin() + kEepromFactoryAddress, b.eeprom.end(), 0xFF);
  // A missing factory copy is only reported, the status stays 0 and no file is left for it.
  // --eepromcheckfcal treats the same state as a failure, since the copy is all it was asked
  // about.
  r = Run({"-d", "1", "--eepromdump=2", "-F", "c.hex"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "INFO: EEPROM storage of factory cal not available.\n"));
  EXPECT_FALSE(Exists("c_fcal_dump.hex"));
  r = Run({"-d", "1", "--eepromcheckfcal"});
  EXPECT_EQ(r.status, 1);
  b.daughter_board = false;
  r = Run({"-d", "1", "--eepromcheckfcal", "--eepromtarget=2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: No DB detected. Exiting.\n"));
  r = Run({"-d", "1", "--eepromcheckfcal", "--eepromtarget=0"});
  EXPECT_TRUE(Has(r.out, "ERROR: Checking factory cal for no EEPROM is not a valid operation.\n"));
  EXPECT_EQ(r.status, 1);
  // The serial check of a dump.
  r = Run({"-d", "1", "--eepromdump", "--eepromcheckserial=SPD-1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Verification of argument serial number failed. Targeting SPD-1 but getting ../x\n"));
  EXPECT_TRUE(b.eeprom_writes.empty());
}

// Power cut after n applied writes: whatever n, the directory (or the
// factory copy) reads as invalid and no success is printed.
TEST_F(EepromTest, PowerCutsLeaveDirectoriesThatReadAsInvalid) {
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001");
  // The dump is taken before the contents are saved. Dumping writes nothing, so d.hex and start
  // describe the same directory.
  ASSERT_EQ(Run({"-d", "1", "--eepromdump", "-F", "d.hex"}).status, 0);
  std::vector<uint8_t> block(28, 0);
  zyn::eeprom::StoreHeader(block.data(), 28, "ZYNPRCAL", 1);
  ASSERT_TRUE(WriteEepromFile(PathOf("p.hex"), kEepromPatchVersion, "SPD-07001", block));
  const std::vector<uint8_t> start = b.eeprom;
  struct Row {
    std::vector<std::string> args;
    uint32_t checked; // the window that must read as invalid
    const char* success;
  };
  // Storing the factory copy writes to the upper window and leaves the current directory alone, so
  // its row checks kEepromFactoryAddress. The other three commands write the directory at 0.
  const Row rows[] = {
      {{"--eepromwrite", "-F", "d.hex"}, 0, "INFO: Successfully updated EEPROM"},
      {{"--eeprompatch", "-F", "p.hex"}, 0, "INFO: EEPROM successfully updated"},
      {{"--eepromsetfcal", "--force", "--forceop"}, kEepromFactoryAddress, "INFO: Successfully copied"},
      {{"--eepromresetfcal", "--force"}, 0, "INFO: Done"},
  };
  for (const Row& row : rows) {
    // After one write only the first byte of the map version is gone, which already makes the
    // directory unreadable. At the other end, 490 bytes written one at a time need at least 490
    // writes, so even the cut after 489 comes before the end. The values between fall into the
    // clearing of the map version and into the blocks.
    for (unsigned cut : {1u, 3u, 4u, 100u, 480u, 485u, 489u}) {
      SCOPED_TRACE(row.args[0] + " cut at " + std::to_string(cut));
      m_rig.reset();
      m_rig = std::make_unique<SimRig>();
      FlashBoard& fresh = m_rig->Add(profiles::Zyn21Usb2());
      // Replaces the whole memory, factory copy included, so that each cut starts from the same
      // contents. The cut is set afterwards and counts only the writes of the command under test.
      fresh.eeprom = start;
      fresh.eeprom_power_cut = cut;
      std::vector<std::string> args = {"-d", "1"};
      args.insert(args.end(), row.args.begin(), row.args.end());
      const RunResult r = Run(args);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_FALSE(Has(r.out, row.success));
      // The validator looks at the same window a later command would read, so a half-written
      // directory is refused in the next session too.
      EXPECT_EQ(ValidateEepromDirectory(fresh.eeprom.data() + row.checked, kEepromWindowSize, true), 1);
    }
  }
}

// A blank or cut directory names no board: the write-back checks the dump
// against the factory copy instead. Where no copy names the board, the
// refusal says what brings it back and what that costs, and nothing is
// written.
TEST_F(EepromTest, ACutDirectoryIsCheckedAgainstItsFactoryCopy) {
  const std::string cut = "ERROR: Failed to get serial number from digitizer\nERROR: The EEPROM directory is blank "
                          "or cut, and neither its BASIC block nor a factory copy names the board's serial number, so "
                          "no dump can be checked against this board.\n";
  // A sound directory without BASIC: it passes as a factory copy but holds no serial number that a
  // dump could be compared with.
  EepromImage nameless;
  nameless.Add("CALDATE ", 4, BlockData().Str("2024-02-07", 16).To(124));
  nameless.Last();
  struct Row {
    const char* name;
    std::vector<uint8_t> factory; // what lies at 16384; erased when empty
    bool basic_stands;            // the BASIC block at 16 keeps its marker
    int status;
    std::string says;
  };
  // The rows combine three kinds of factory copy, or none, with a BASIC block that stands or not.
  // The two refusals sharing the text in cut differ in their advice: a sound copy without a serial
  // can still be restored by force, while with no copy at all nothing can be.
  const Row rows[] = {
      {"its own factory copy", Directory("SPD-07001", 7).Build(), false, 0,
       "INFO: The EEPROM directory is blank or cut; the serial number SPD-07001 is taken from its factory copy.\n"
       "INFO: Verifying EEPROM file contents\n"},
      {"another board's factory copy", Directory("SPD-99999", 7).Build(), false, 1,
       "ERROR: Mismatch between digitizer and file serial number\n"},
      {"a factory copy without a serial", nameless.Build(), false, 1,
       cut + "ERROR: --eepromresetfcal --force writes the factory copy back; all user calibration data is lost.\n"},
      {"a factory copy without a serial, the BASIC block standing", nameless.Build(), true, 0,
       "INFO: The EEPROM directory is blank or cut; the serial number SPD-07001 is taken from its BASIC block, which "
       "still stands.\n"},
      {"no factory copy, the BASIC block standing", std::vector<uint8_t>(), true, 0,
       "INFO: The EEPROM directory is blank or cut; the serial number SPD-07001 is taken from its BASIC block, which "
       "still stands.\n"},
      {"no factory copy", std::vector<uint8_t>(), false, 1,
       cut + "ERROR: The board holds no sound factory copy either: no command of ZYNUpdater can restore this "
             "EEPROM; it has to be rewritten at the factory.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_rig.reset();
    m_rig = std::make_unique<SimRig>();
    FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001");
    ASSERT_EQ(Run({"-d", "1", "--eepromdump", "-F", "d.hex"}).status, 0);
    // Taken before the damage, as the state that a successful write-back must restore.
    const std::vector<uint8_t> dumped = Window(b.eeprom);
    // The erase comes before Put because the replacements are shorter or empty. The directory
    // without a serial has 16 + 124 + 18 = 158 bytes, and the rest of the earlier copy would
    // otherwise remain behind it.
    std::fill(b.eeprom.begin() + kEepromFactoryAddress, b.eeprom.end(), 0xFF);
    Put(&b.eeprom, kEepromFactoryAddress, row.factory);
    // A write cut after its first bytes.
    std::fill(b.eeprom.begin(), b.eeprom.begin() + 4, 0xFF);
    if (!row.basic_stands)
      b.eeprom[20] = 0x00;
    const std::vector<uint8_t> before = b.eeprom;
    const RunResult r = Run({"-d", "1", "--eepromwrite", "-F", "d.hex"});
    EXPECT_EQ(r.status, row.status) << r.out;
    EXPECT_TRUE(Has(r.out, row.says)) << r.out;
    // The damaged map version must lead to the recovery path and not to the message about an
    // incompatible version.
    EXPECT_FALSE(Has(r.out, "ERROR: EEPROM version is not compatible")) << r.out;
    if (row.status == 0) {
      EXPECT_EQ(Window(b.eeprom), dumped);
    } else {
      EXPECT_TRUE(b.eeprom_writes.empty());
      EXPECT_EQ(b.eeprom, before);
    }
  }
  // A patch has no directory to merge into: it says what brings one back.
  std::vector<uint8_t> block(28, 0);
  zyn::eeprom::StoreHeader(block.data(), 28, "ZYNPRCAL", 1);
  ASSERT_TRUE(WriteEepromFile(PathOf("p.hex"), kEepromPatchVersion, "SPD-07001", block));
  // Runs on the board left by the last row, which has neither a factory copy nor a standing BASIC.
  // The expected text depends on that row staying last in the table.
  RunResult patched = Run({"-d", "1", "--eeprompatch", "-F", "p.hex"});
  EXPECT_EQ(patched.status, 1);
  EXPECT_TRUE(Has(patched.out, "ERROR: Failed to read EEPROM\nERROR: The EEPROM directory is blank or cut, and "
                               "neither it nor a factory copy names the board's serial number: no command of "
                               "ZYNUpdater can restore this EEPROM; it has to be rewritten at the factory.\n"))
      << patched.out;

  // The daughter board's own factory copy names it as well, when its BASIC
  // block does not stand.
  m_rig.reset();
  m_rig = std::make_unique<SimRig>();
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001");
  ASSERT_EQ(Run({"-d", "1", "--eepromdump", "--eepromtarget=2", "-F", "db.hex"}).status, 0);
  const std::vector<uint8_t> dumped = Window(b.eeprom_db);
  std::fill(b.eeprom_db.begin(), b.eeprom_db.begin() + 4, 0xFF);
  // Clears the BASIC marker of the daughter board as well, so its serial, SPD-07001D, can only
  // come from its own factory copy. The main board's directory is intact and must not be used in
  // its place.
  b.eeprom_db[20] = 0x00;
  const RunResult r = Run({"-d", "1", "--eepromwrite", "--eepromtarget=2", "--dbfile=db.hex", "-F", "db.hex"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: The DB EEPROM directory is blank or cut; the serial number SPD-07001D is taken "
                         "from its factory copy.\n"))
      << r.out;
  EXPECT_EQ(Window(b.eeprom_db), dumped);
}

TEST_F(EepromTest, FailingReadsAndWritesEndTheCommand) {
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001");
  // Reads are counted from 1, and 0 turns the fault off again. Address 6 would not lie in a length
  // field, as the first block starts at 16.
  b.eeprom_fail_read = 6; // a byte of the first length field
  RunResult r = Run({"-d", "1", "--eepromlist"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Failed to read EEPROM\nERROR: Failed to cache EEPROM data from digitizer.\n"));
  b.eeprom_fail_read = 0;
  // The tenth write fails. Four writes clear the map version at 16384 to 16387, then the copy goes
  // on from 16388, so the tenth lands on 16384 + 9 = 16393, the address in the message.
  b.eeprom_fail_write = 10;
  r = Run({"-d", "1", "--eepromsetfcal", "--force", "--forceop"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Failed writing EEPROM information (00016393W"));
  EXPECT_TRUE(Has(r.out, "ERROR: Failed writing factory EEPROM information. Aborting.\n"));
  // A directory that the board holds broken is not copied.
  b.eeprom_fail_write = 0;
  b.eeprom_writes.clear();
  b.eeprom[16 + 4] = 0;
  // The source directory is read and checked before the first write, so a broken one cannot
  // replace a sound factory copy.
  r = Run({"-d", "1", "--eepromsetfcal", "--force", "--forceop"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Failed reading out eeprom information. Aborting.\n"));
  EXPECT_TRUE(b.eeprom_writes.empty());
  r = Run({"-d", "1", "--eepromlist"});
  EXPECT_TRUE(Has(r.out, "BASIC    (length   332 bytes) VER=0003 INVALID!\n"));
  // A write that fails while the copy's map version is being cleared names
  // the 0xFF it wrote.
  b.eeprom[16 + 4] = 0xA5;
  b.eeprom_writes.clear();
  // The third write is still one of the four that clear the map version: 16384 + 2 = 16386.
  b.eeprom_fail_write = 3;
  r = Run({"-d", "1", "--eepromsetfcal", "--force", "--forceop"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Failed writing EEPROM information (00016386WFF).\n")) << r.out;
}

// A refused dump says which serial it names against which the board holds,
// and whether the file disagrees with itself (damaged) or is another
// board's. A main-board and a daughter-board dump of one board name the
// same serial: the dump's own mark, or in an older file the BASIC product
// name, keeps each out of the other EEPROM unless --force is given.
TEST_F(EepromTest, RefusedDumpsSayWhichSerialsAndWhichEepromTheyCameFrom) {
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001", false);
  // Replaces the daughter directory from AddBoard, whose serial ends in D, by one with the main
  // board's serial. Both have 490 bytes, so nothing of the old one is left, and only the product
  // name tells the two EEPROMs apart.
  Put(&b.eeprom_db, 0, Directory("SPD-07001", 1, "ZYNATTIO").Build());
  const std::vector<uint8_t> own = Directory("SPD-07001").Build();
  const std::vector<uint8_t> other = Directory("SPD-99999").Build();
  ASSERT_TRUE(WriteEepromFile(PathOf("other.hex"), kEepromImageVersion, "SPD-99999", other));
  ASSERT_TRUE(WriteEepromFile(PathOf("header.hex"), kEepromImageVersion, "SPD-07001", other));
  ASSERT_TRUE(WriteEepromFile(PathOf("crossed.hex"), kEepromImageVersion, "SPD-99999", own));
  ASSERT_TRUE(WriteEepromFile(PathOf("blank.hex"), kEepromImageVersion, "", own));
  // Written without a target, as an older file would be, so the BASIC product name is all there is
  // to tell where it came from.
  ASSERT_TRUE(WriteEepromFile(PathOf("old-db.hex"), kEepromImageVersion, "SPD-07001",
                              Directory("SPD-07001", 1, "ZYNATTIO").Build()));
  ASSERT_TRUE(WriteEepromFile(PathOf("other-model.hex"), kEepromImageVersion, "SPD-07001",
                              Directory("SPD-07001", 1, "ZYN6").Build()));
  ASSERT_EQ(Run({"-d", "1", "--eepromdump", "-F", "mb.hex"}).status, 0);
  ASSERT_EQ(Run({"-d", "1", "--eepromdump", "--eepromtarget=2", "-F", "db.hex"}).status, 0);
  // Byte 33 of the file header, within its 37 bytes, holds the mark of the EEPROM the dump was
  // read from.
  EXPECT_EQ(zyntest::ReadFile(PathOf("mb.hex"))[33], char(kEepromFileMainBoard));
  EXPECT_EQ(zyntest::ReadFile(PathOf("db.hex"))[33], char(kEepromFileDaughterBoard));
  const std::string mismatch = "ERROR: Mismatch between digitizer and file serial number\n";
  struct Row {
    std::vector<std::string> args;
    std::string says;
  };
  // db.hex differs from the main board in its mark and in its product name, and the message speaks
  // of the mark: it has precedence where it is present. Advice on the right command is given only
  // when the source is known to be this board's other EEPROM, so the ZYN6 file gets none.
  const Row rows[] = {
      {{"-F", "other.hex"},
       mismatch + "ERROR: The file is a dump of the board with serial number \"SPD-99999\"; this EEPROM belongs to "
                  "\"SPD-07001\". Nothing was written.\n"},
      {{"-F", "header.hex"},
       mismatch + "ERROR: The file's header names serial number \"SPD-07001\" but its own content names "
                  "\"SPD-99999\": the file is damaged, not a dump of one board. This EEPROM belongs to "
                  "\"SPD-07001\". Nothing was written.\n"},
      {{"-F", "crossed.hex"},
       mismatch + "ERROR: The file's header names serial number \"SPD-99999\" but its own content names "
                  "\"SPD-07001\": the file is damaged"},
      {{"-F", "blank.hex"},
       mismatch + "ERROR: The file's header names serial number \"\" but its own content names \"SPD-07001\": "
                  "the file is damaged"},
      {{"-F", "db.hex"},
       "ERROR: db.hex is a dump of a daughter-board EEPROM, not of the main-board one; nothing was written. "
       "--eepromwrite --eepromtarget=2 --dbfile=db.hex -F db.hex writes it back where it came from; --force writes "
       "it here all the same.\n"},
      {{"--eepromtarget=2", "--dbfile=mb.hex", "-F", "mb.hex"},
       "ERROR: mb.hex is a dump of a main-board EEPROM, not of the daughter-board one; nothing was written. "
       "--eepromwrite -F mb.hex writes it back where it came from; --force writes it here all the same.\n"},
      {{"-F", "old-db.hex"},
       "ERROR: old-db.hex holds the EEPROM of a \"ZYNATTIO\" board, but this EEPROM belongs to a \"ZYN21\" board "
       "(their BASIC product names); nothing was written. It is a dump of this board's daughter-board EEPROM: "
       "--eepromwrite --eepromtarget=2 --dbfile=old-db.hex -F old-db.hex writes it back where it came from; --force "
       "writes it here all the same.\n"},
      {{"-F", "other-model.hex"},
       "ERROR: other-model.hex holds the EEPROM of a \"ZYN6\" board, but this EEPROM belongs to a \"ZYN21\" board "
       "(their BASIC product names); nothing was written. --force writes it here all the same.\n"},
  };
  // Both memories are kept, since one row targets the daughter board and a wrong write could land
  // in either.
  const std::vector<uint8_t> main_before = b.eeprom, db_before = b.eeprom_db;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    std::vector<std::string> args = {"-d", "1", "--eepromwrite"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, row.says)) << r.out;
    EXPECT_TRUE(b.eeprom_writes.empty());
  }
  EXPECT_EQ(b.eeprom, main_before);
  EXPECT_EQ(b.eeprom_db, db_before);
  // Each back where it came from; with --force, where the user says.
  EXPECT_EQ(Run({"-d", "1", "--eepromwrite", "-F", "mb.hex"}).status, 0);
  EXPECT_EQ(Run({"-d", "1", "--eepromwrite", "--eepromtarget=2", "--dbfile=db.hex", "-F", "db.hex"}).status, 0);
  // The forced write comes last because it leaves the main EEPROM with the daughter board's
  // directory, after which the main board's own dump would no longer match by product name.
  const RunResult forced = Run({"-d", "1", "--eepromwrite", "--force", "-F", "db.hex"});
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_EQ(Window(b.eeprom), Window(db_before));
}

// With both EEPROMs targeted, every file and both EEPROMs are checked before
// the first byte is written; then the main board goes first.
TEST_F(EepromTest, BothEepromsAreCheckedBeforeTheFirstByteIsWritten) {
  FlashBoard& b = AddBoard(profiles::Zyn21Usb2, "SPD-07001", false);
  Put(&b.eeprom_db, 0, Directory("SPD-07001", 1, "ZYNATTIO").Build());
  ASSERT_EQ(Run({"-d", "1", "--eepromdump", "-F", "mb.hex"}).status, 0);
  ASSERT_EQ(Run({"-d", "1", "--eepromdump", "--eepromtarget=2", "-F", "db.hex"}).status, 0);
  // Marked as a daughter-board dump and given the right product name, so the serial number is the
  // only thing wrong with it.
  ASSERT_TRUE(WriteEepromFile(PathOf("other-db.hex"), kEepromImageVersion, "SPD-99999",
                              Directory("SPD-99999", 1, "ZYNATTIO").Build(), kEepromFileDaughterBoard));
  const std::string db = zyntest::ReadFile(PathOf("db.hex"));
  // Half of the file leaves the header whole but ends the payload early, so the stored payload
  // length no longer fits the file.
  WriteFile("cut-db.hex", db.substr(0, db.size() / 2));
  const struct {
    const char* dbfile;
    const char* says;
  } rows[] = {
      {"other-db.hex", "ERROR: The file is a dump of the board with serial number \"SPD-99999\"; this DB EEPROM "
                       "belongs to \"SPD-07001\". Nothing was written.\n"},
      {"none.hex", "ERROR: Failed to read EEPROM file: none.hex.\n"},
      {"cut-db.hex", "ERROR: Failed to read EEPROM file: cut-db.hex.\n"},
      {"mb.hex", "ERROR: mb.hex is a dump of a main-board EEPROM, not of the daughter-board one; nothing was written."},
  };
  const std::vector<uint8_t> main_before = b.eeprom, db_before = b.eeprom_db;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dbfile);
    // mb.hex is correct for the main board in each row and only the daughter file is at fault. A
    // command that handled the two EEPROMs one after the other would already have written the main
    // board here.
    const RunResult r =
        Run({"-d", "1", "--eepromwrite", "--eepromtarget=3", std::string("--dbfile=") + row.dbfile, "-F", "mb.hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, row.says)) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: Neither EEPROM was written.\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "Updating EEPROM")) << r.out;
    EXPECT_TRUE(b.eeprom_writes.empty());
  }
  EXPECT_EQ(b.eeprom, main_before);
  EXPECT_EQ(b.eeprom_db, db_before);

  RunResult r = Run({"-d", "1", "--eepromwrite", "--eepromtarget=3", "--dbfile=db.hex", "-F", "mb.hex"});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_FALSE(b.eeprom_writes.empty());
  // The log holds the writes to both EEPROMs in order, with 1 for the main board and 2 for the
  // daughter board. The first and last entry show which went first.
  EXPECT_EQ(b.eeprom_writes.front().target, 1);
  EXPECT_EQ(b.eeprom_writes.back().target, 2);

  // The factory copies alike: a board without a daughter board gets neither.
  b.eeprom_writes.clear();
  b.daughter_board = false;
  // Reading the daughter EEPROM fails before anything is stored, so the main board's copy is not
  // renewed either, although its own contents were readable.
  r = Run({"-d", "1", "--eepromsetfcal", "--eepromtarget=3", "--force", "--forceop"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "INFO: Setting factory calibration of daughter-board.\nINFO: Reading out the current "
                         "EEPROM contents.\nERROR: Failed to read EEPROM byte from device. Aborting.\nERROR: Failed "
                         "reading out eeprom information. Aborting.\nINFO: Neither factory copy was stored.\n"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "Storing")) << r.out;
  EXPECT_TRUE(b.eeprom_writes.empty());
  b.daughter_board = true;
  r = Run({"-d", "1", "--eepromsetfcal", "--eepromtarget=3", "--force", "--forceop"});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_FALSE(b.eeprom_writes.empty());
  EXPECT_EQ(b.eeprom_writes.front().target, 1);
  EXPECT_EQ(b.eeprom_writes.back().target, 2);
  // Compares whole windows, so each copy has to come from its own EEPROM; the two directories
  // differ in their product name.
  EXPECT_EQ(Window(b.eeprom, kEepromFactoryAddress), Window(b.eeprom));
  EXPECT_EQ(Window(b.eeprom_db, kEepromFactoryAddress), Window(b.eeprom_db));
}

// The built ZYN43 through its own SPI EEPROM of 64 KiB: the directory its
// profile writes goes out to a file and back, and into the factory copy
// and back.
TEST_F(EepromTest, Zyn43DumpWriteAndFactoryCopyThroughItsSpiEeprom) {
  // The rig from SetUp is given up first because this test brings its own driver and board. Here
  // the functions behind the commands are called directly on one open session.
  m_rig.reset();
  zyntest::ScopedFakePCIeDriver driver;
  zyntest::Gen4Board board(driver.get(), zyntest::profiles::Zyn43Board());
  ASSERT_TRUE(board.eeprom);
  std::vector<uint8_t>& memory = board.eeprom->memory;
  UpdaterSession s;
  testing::internal::CaptureStdout();
  ASSERT_EQ(OpenTargetDevice(&s, 1), 0);
  ASSERT_EQ(DumpEeprom(&s, "z.hex", 1, 0), 0);
  const std::string first = zyntest::ReadFile(PathOf("z.hex"));
  const std::vector<uint8_t> before = Window(memory);
  // A changed CALDATE byte is brought back by the write.
  ASSERT_EQ(ZYN_WriteEEPROM(s.cu, s.device_number, 16 + 30, 0x5A, zyn::kEepromWriteGuard), 1);
  ASSERT_NE(Window(memory), before);
  EXPECT_EQ(WriteEepromFromFile(&s, 1, "z.hex"), 0);
  EXPECT_EQ(DumpEeprom(&s, "z2.hex", 1, 0), 0);
  // The result 3 stands for a factory copy that is not there, distinct from the 0 of a successful
  // dump. The store two calls later is what creates the copy.
  EXPECT_EQ(DumpEeprom(&s, "none.hex", 1, kEepromFactoryAddress), 3);
  EXPECT_EQ(StoreFactoryCalibration(&s, 1), 0);
  EXPECT_EQ(CheckFactoryCalibration(&s, 1), 0);
  // Breaks the third byte of the map version, so the current directory is no longer valid and only
  // the factory copy can restore it.
  ASSERT_EQ(ZYN_WriteEEPROM(s.cu, s.device_number, 2, 'X', zyn::kEepromWriteGuard), 1);
  ASSERT_EQ(memory[2], 'X');
  // The callback would answer no to the question about losing data. With force set to true the
  // reset succeeds all the same, so the answer cannot have stopped it.
  EXPECT_EQ(ResetFactoryCalibrations(&s, 1, true, [] { return false; }), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(zyntest::ReadFile(PathOf("z2.hex")), first) << out;
  EXPECT_EQ(Window(memory), before);
  // Only the length recorded for the factory copy is compared, as the bytes behind its directory
  // are not part of it.
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + kEepromFactoryAddress,
                                 memory.begin() + kEepromFactoryAddress + s.factory[0].length),
            std::vector<uint8_t>(before.begin(), before.begin() + s.factory[0].length));
}

// Damaged directories on the board, and in its factory copy: every walk
// ends with a failure, reads nothing past the window and writes nothing.
TEST_F(EepromTest, DamagedBoardDirectoriesEndEveryWalk) {
  const BlockData basic = Basic("SPD-07001");
  struct Row {
    const char* name;
    EepromImage image;
  };
  // CALDATE starts at 348, so a length of 16100 ends at 16448, past the window of 16383. In the
  // 2^32 row, 348 + 0x7FFFFFFF + 0x80000000 wraps to 347, back inside the window. In the last row
  // the second block ends at 348 + 18 + 16000 = 16366, leaving 17 bytes, one too few for another
  // header.
  const Row rows[] = {
      {"zero length", EepromImage().Add("BASIC   ", 3, basic).Add("CALDATE ", 4, {}, 0).Last()},
      {"short block", EepromImage().Add("BASIC   ", 3, basic).Add("CALDATE ", 4, {}, 5).Last()},
      {"length past the window", EepromImage().Add("BASIC   ", 3, basic).Add("CALDATE ", 4, {}, 16100).Last()},
      {"lengths summing to 2^32",
       EepromImage().Add("BASIC   ", 3, basic).Add("CALDATE ", 4, {}, 0x7FFFFFFF).Add("X       ", 0, {}, 0x80000000)},
      {"no LAST", EepromImage().Add("BASIC   ", 3, basic).Add("CALDATE ", 4, BlockData().Zeros(16000))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_rig.reset();
    m_rig = std::make_unique<SimRig>();
    FlashBoard& b = m_rig->Add(profiles::Zyn21Usb2());
    std::vector<uint8_t> bytes = row.image.Build();
    // Limits the image to one window, so that the directory at 0 cannot spill into the factory
    // copy that is put behind it.
    bytes.resize(std::min<size_t>(bytes.size(), kEepromWindowSize));
    Put(&b.eeprom, 0, bytes);
    Put(&b.eeprom, kEepromFactoryAddress, bytes);
    const std::vector<uint8_t> before = b.eeprom;
    // The commands run one after the other on the same board, which holds the same damage in both
    // windows, so neither the directory nor its factory copy can help the other out. The memory is
    // compared once after all six, as none of them may write.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--eepromlist"},
             {"--eepromdump=2"},
             {"--eepromsetfcal", "--force", "--forceop"},
             {"--eepromcheckfcal"},
             {"--eepromresetfcal", "--force"},
             {"--eepromwrite", "-F", "none.hex"}}) {
      std::vector<std::string> all = {"-d", "1"};
      all.insert(all.end(), args.begin(), args.end());
      const RunResult r = Run(all);
      EXPECT_EQ(r.status, 1) << args[0] << "\n" << r.out;
    }
    EXPECT_TRUE(b.eeprom_writes.empty());
    EXPECT_EQ(b.eeprom, before);
  }
}

} // namespace
