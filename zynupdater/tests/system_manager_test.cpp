// The wrapper of boards with a generation-4 system manager, on the
// stand-alone configuration manager over the fake USB bus: identity, image
// placement and programming with the digest check, the guards that keep
// other images and a damaged image apart, the bounded polls and the tables.
#include "FakePCIeDriver.h"
#include "Fixtures.h"
#include "FakeUsb.h"
#include "Gen4Board.h"
#include "HexFiles.h"
#include "SimClock.h"
#include "TempDirFixture.h"
#include "TransportFixture.h"
#include "Updater.h"
#include "ZYN.h"
#include "ZYNApi.h"
#include "ZYNSystemManagerGen4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

using namespace zynupdater;
using namespace zynupdater_test;
using zyntest::FakeSystemManagerMcu;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs f and returns what it printed. gtest allows one capture of standard output at a time, so
// calls must not nest, and f has to return normally or the capture stays open. A failed
// expectation inside f still counts, but its message goes into the returned text.
template <class F>
std::string Output(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Fixture with one fake board on the fake USB bus. The control unit is made on the first call of
// Device() and then kept, while Wrap() builds a new wrapper on the same device each time. A test
// can therefore change the fake's state, wrap again and see how construction reacts.
class SystemManagerWrapperTest : public zyntest::TempDirTest {
public: // the rows of a table set the board up through the fixture
  void SetUp() override {
    TempDirTest::SetUp();
    m_board = &m_usb->Add<zyntest::FakeSystemManagerBoard>(zyntest::profiles::ConfigurationManager());
    // Copies just the system manager part of the board. Restore() assigns that part back, so the
    // USB side and an already opened control unit stay as they are between the rows of a table.
    m_initial = *m_board;
  }
  // The system manager as it came, between the rows of a table.
  void Restore() { static_cast<FakeSystemManagerMcu&>(*m_board) = m_initial; }
  void TearDown() override {
    // The wrapper was built on a device obtained from the control unit, so it goes first, then the
    // unit, and the fake buses last, as members of the fixture.
    m_wrapper.reset();
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    TempDirTest::TearDown();
  }
  // Null unless exactly one device is found and its setup succeeds. Setup takes the index from 0,
  // while GetZYN takes the device number from 1, so both calls mean the same board.
  ZYN* Device() {
    if (!m_cu) {
      m_cu = CreateZYNControlUnit();
      if (ZYNControlUnit_FindDevices(m_cu) != 1 || ZYNControlUnit_SetupDevice(m_cu, 0) != 1)
        return nullptr;
    }
    return static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1));
  }
  // The wrapper, or null with the refusal in *out.
  ZYNSystemManagerGen4* Wrap(std::string* out = nullptr) {
    // The old wrapper is dropped before a new one is tried. If the constructor then throws,
    // m_wrapper stays empty and the caller gets null instead of the wrapper of an earlier row.
    m_wrapper.reset();
    ZYN* device = Device();
    if (!device)
      return nullptr;
    std::string text = Output([&] {
      try {
        m_wrapper.reset(new ZYNSystemManagerGen4(device));
      } catch (const SystemManagerException& e) {
        // Printed inside the capture, so the refusal follows the constructor's own messages in the
        // same text.
        std::printf("%s", e.what());
      }
    });
    if (out)
      *out = text;
    return m_wrapper.get();
  }
  // A parsed image file covering extent bytes; flash, when given, receives the bytes expected in
  // the flash memory after programming. Each call writes the same image.mcs again. What the parser
  // prints is captured and dropped, so it does not mix with the output a test looks at.
  std::unique_ptr<FileParser> Image(uint32_t extent, std::vector<uint8_t>* flash = nullptr) {
    WriteBytes(PathOf("image.mcs"), FirmwareImage(kV6Id, extent, flash));
    std::unique_ptr<FileParser> p;
    Output([&] {
      CreateFileParser(PathOf("image.mcs"), &p);
      p->Parse();
    });
    return p;
  }
  // A reference into the fake's live metadata, so a test changes what the next command reads. at()
  // throws for an image the fake has no record of.
  FakeSystemManagerMcu::Metadata& Record(uint32_t image) { return m_board->metadata.at(image); }
  // Gives the image a valid record and puts 64 pattern bytes at its start, whatever size the
  // record claims. That is enough for a Snapshot to show when those bytes were erased or
  // overwritten.
  void Place(uint8_t image, uint32_t start, uint32_t size) {
    Record(image) = FakeSystemManagerMcu::ValidImage(image, start, size, "old", "r1");
    m_board->PutFlash(start, Pattern(64, image));
  }
  // Every byte the wrapper may change.
  struct Snapshot {
    std::vector<FakeSystemManagerMcu::Metadata> metadata;
    std::map<uint64_t, std::vector<uint8_t>> flash;
    std::vector<uint8_t> host;
    bool operator==(const Snapshot& o) const { return metadata == o.metadata && flash == o.flash && host == o.host; }
  };
  // Copies by value, so a snapshot taken before an operation keeps the old state while the board
  // changes.
  Snapshot Take() const { return {m_board->metadata, m_board->FlashPages(), m_board->host_memory}; }

  // Operations that wait for a busy system manager do so on this simulated clock, so limits of
  // minutes cost no real time.
  zyntest::ScopedSimClock m_clock;
  zyntest::ScopedFakePCIeDriver m_pcie;
  zyntest::ScopedFakeUsb m_usb;
  // Points to the board that m_usb's Add() returned in SetUp(); the fixture does not delete it.
  zyntest::FakeSystemManagerBoard* m_board = nullptr;
  FakeSystemManagerMcu m_initial;
  // Null until Device() is first called. TearDown() relies on that to skip the delete in tests
  // that never open the board themselves.
  void* m_cu = nullptr;
  std::unique_ptr<ZYNSystemManagerGen4> m_wrapper;
};

// What a version must lead to: accepted means a wrapper is made, reads_general that command 4 is
// sent, and warns that the notice about a newer minor version is printed.
struct VersionRow {
  uint8_t major, minor;
  bool accepted, reads_general, warns;
};

TEST_F(SystemManagerWrapperTest, ConstructionByVersion) {
  // The rows stand on both sides of each limit. 0.0 is below the range and 2.0 above it, 1.3 and
  // 1.4 enclose the start of the general word, and 1.5 is still accepted but with a warning. 2.0
  // is refused although the general word is read first.
  const VersionRow rows[] = {
      {0, 0, false, false, false}, {0, 1, true, false, false}, {1, 3, true, false, false},
      {1, 4, true, true, false},   {1, 5, true, true, true},   {2, 0, false, true, false},
  };
  for (const VersionRow& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.major) << "." << int(row.minor));
    m_board->version_major = row.major;
    m_board->version_minor = row.minor;
    m_board->general_word = 77;
    // Drops the commands of the previous row, so the search below sees only what this construction
    // sent.
    m_board->commands.clear();
    std::string out;
    ZYNSystemManagerGen4* w = Wrap(&out);
    EXPECT_EQ(w != nullptr, row.accepted) << out;
    const bool read_general =
        std::find(m_board->commands.begin(), m_board->commands.end(), 4) != m_board->commands.end();
    EXPECT_EQ(read_general, row.reads_general);
    EXPECT_EQ(Has(out, "WARNING: This ZYNUpdater only supports a system manager of\n         v1.4 or lower"), row.warns);
    // The version digits are built with char('0' + n), which holds for single digits, as in all
    // rows here.
    if (row.accepted) {
      EXPECT_TRUE(Has(out, std::string("INFO: Connected to generation 4 system manager v") + char('0' + row.major) +
                               "." + char('0' + row.minor) + " (SM-1.4-TEST)" + (row.reads_general ? " (77)" : "") +
                               ".\n"))
          << out;
      EXPECT_TRUE(Has(out, "INFO: Identified flash memory: Micron, 3 V, 128 MB.\nINFO: Supported number of images: 4.\n"));
      EXPECT_TRUE(w->ImagesAvailable());
    } else {
      EXPECT_TRUE(Has(out, "not supported by this version of ZYNUpdater.\n       The supported range is v[0.1, 1.4]."))
          << out;
    }
  }
}

TEST_F(SystemManagerWrapperTest, ConstructionStatesAndFlashLimits) {
  // made tells whether the constructor succeeds, images whether the wrapper then permits image
  // operations. A busy system manager gives no wrapper at all. Unreadable flash information or
  // another maker gives a wrapper with the image operations closed. An incomplete boot or an
  // unknown flash size is reported and closes nothing.
  struct Row {
    const char* name;
    std::function<void(FakeSystemManagerMcu&)> set;
    bool made, images;
    const char* says;
  };
  const Row rows[] = {
      {"busy", [](FakeSystemManagerMcu& m) { m.busy_forever = true; }, false, false,
       "ERROR: The system manager is busy. If an operation was previously\n"},
      {"boot incomplete", [](FakeSystemManagerMcu& m) { m.boot_state = 3; }, true, true,
       "WARNING: The digitizer's boot sequence has not been completed (3).\n"},
      {"flash unreadable", [](FakeSystemManagerMcu& m) { m.fail_command = 50, m.fail_status = -12; }, true, false,
       "WARNING: Failed to read the flash identification information, status -12.\nWARNING: The supported operations "
       "will be limited."},
      {"other maker", [](FakeSystemManagerMcu& m) { m.flash_manufacturer = 0xC2; }, true, false,
       "WARNING: Unknown flash manufacturer ID: C2.\nWARNING: The supported operations will be limited."},
      {"1.8 V, unknown size",
       [](FakeSystemManagerMcu& m) {
         m.flash_type = 187;
         m.flash_capacity = 26;
       },
       true, true, "INFO: Identified flash memory: Micron, 1.8 V, UNKNOWN SIZE.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this a row would inherit the faults of the rows before it; busy_forever from the
    // first would make all later constructions fail.
    Restore();
    row.set(*m_board);
    std::string out;
    ZYNSystemManagerGen4* w = Wrap(&out);
    ASSERT_EQ(w != nullptr, row.made) << out;
    EXPECT_TRUE(Has(out, row.says)) << out;
    // The assertion above has already matched the result with the row, so a null wrapper is the
    // expected refusal here and there is nothing more to call.
    if (!w)
      continue;
    EXPECT_EQ(w->ImagesAvailable(), row.images);
    if (!row.images) {
      // Each image operation must return 1 with exactly this one line and leave metadata, flash
      // and host memory as they were. Boot(true) shows that force does not lift the restriction,
      // and Erase(nullptr) that the refusal comes without a file.
      const auto before = Take();
      int32_t image = 0;
      for (auto op : std::vector<std::function<int()>>{[&] { return w->ListImages(); },
                                                       [&] { return w->SetDefaultImage(0, false); },
                                                       [&] { return w->Erase(nullptr, false); },
                                                       [&] { return w->Boot(true); },
                                                       [&] { return w->ReadDefaultImage(&image); },
                                                       [&] { return w->SetUuid("x"); }}) {
        int rc = 0;
        EXPECT_EQ(Output([&] { rc = op(); }), "ERROR: Operation not allowed.\n");
        EXPECT_EQ(rc, 1);
      }
      EXPECT_TRUE(Take() == before);
    }
  }
}

TEST_F(SystemManagerWrapperTest, FirstFitPlacement) {
  // The area starts at 0x01000000, is 0x07000000 long and so ends at 0x08000000, in regions of
  // 0x01000000. The third value, the largest image size, plays no part in Place(): the exact gap
  // row asks for more than 0x00F43EFC and still gets an address.
  const ZYNSystemManagerGen4::AddressInfo area{0x01000000, 0x07000000, 0x00F43EFC, 0x01000000};
  // occupied holds pairs of start and size. The address is compared only where the image fits,
  // since a refusal promises nothing about it.
  struct Row {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> occupied;
    uint64_t size;
    bool fits;
    uint32_t at;
  };
  // The search moves past an occupied range to the next region boundary: 0x01000000 + 0x800000 =
  // 0x01800000 becomes 0x02000000. In the exact gap row the free space from 0x02000000 to
  // 0x03000000 equals the size and is passed over. The second range then ends at 0x03001000, which
  // gives 0x04000000.
  const Row rows[] = {
      {"empty", {}, 0x100, true, 0x01000000},
      {"after the first", {{0x01000000, 0x800000}}, 0x100, true, 0x02000000},
      // An image exactly as long as the gap does not fit it.
      {"exact gap", {{0x01000000, 0x1000}, {0x03000000, 0x1000}}, 0x01000000, true, 0x04000000},
      {"gap one longer", {{0x01000000, 0x1000}, {0x03000000, 0x1000}}, 0x00FFFFFF, true, 0x02000000},
      // Overlapping records: the one inside the other never moves the cursor back.
      {"overlap", {{0x01000000, 0x03000000}, {0x02000000, 0x1000}}, 0x100, true, 0x04000000},
      {"full", {{0x01000000, 0x07000000}}, 0x100, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t at = 0;
    EXPECT_EQ(ZYNSystemManagerGen4::Place(area, row.occupied, row.size, &at), row.fits);
    if (row.fits) {
      EXPECT_EQ(at, row.at);
    }
  }
}

// Takes image 1 through its whole life: erase, a second erase with nothing to do, update, verify,
// a damaged byte and the listing. Image 0 holds the first region, so the new image must land at
// 0x02000000 and not at the address of the old record.
TEST_F(SystemManagerWrapperTest, EraseUpdateVerifyAndListTheImage) {
  Place(0, 0x01000000, 0x1000);
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> bytes;
  auto file = Image(3000, &bytes);
  w->SetImage(1);
  // Keeps the erase running for two simulated seconds, so the wrapper has to poll until it is
  // done.
  m_board->erase_busy_ms = 2000;
  // Set after the wrapper was made, so the erase must read the record when it runs. Its size of
  // 0x10 is the 16 B in the progress text.
  Record(1) = FakeSystemManagerMcu::ValidImage(1, 0x05000000, 0x10, "gone", "r0");
  std::string out = Output([&] { EXPECT_EQ(w->Erase(file.get(), false), 0); });
  EXPECT_TRUE(Has(out, "100 % complete (16 B)")) << out;
  out = Output([&] { EXPECT_EQ(w->Erase(file.get(), false), 0); });
  EXPECT_EQ(out, "INFO: Image 1 is already erased.");
  out = Output([&] { EXPECT_EQ(w->Update(file.get(), "r7", "fresh image"), 0); });
  EXPECT_TRUE(Has(out, "INFO: Placing the image starting at address 0x02000000.\n")) << out;
  EXPECT_TRUE(Has(out, "INFO: Verifying MD5 hash value... done.\n"));
  EXPECT_TRUE(Has(out, "INFO: Wrote image description 'fresh image' to image 1 metadata.\n"));
  EXPECT_TRUE(Has(out, "INFO: Wrote image revision 'r7' to image 1 metadata.\n"));
  EXPECT_TRUE(Has(out, "INFO: Wrote timestamp '"));
  EXPECT_EQ(m_board->FlashBytes(0x02000000, bytes.size()), bytes);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->Verify(file.get()), 0); }).back(), '\n');
  // A flipped byte in flash is found.
  m_board->PutFlash(0x02000000 + 100, {uint8_t(~bytes[100])});
  out = Output([&] { EXPECT_EQ(w->Verify(file.get()), 1); });
  // The offset counts from the start of the image, not of the flash: byte 100 is 0x64. The
  // inverted byte differs from the original whatever its value was.
  EXPECT_TRUE(Has(out, "\nERROR: Mismatch detected at byte 0x00000064.\n")) << out;

  // Default and current are put on different images, so the listing must mark each on its own.
  // Image 2 has no valid record and gets the short form.
  m_board->default_image = 1;
  m_board->current_image = 0;
  out = Output([&] { EXPECT_EQ(w->ListImages(), 0); });
  EXPECT_TRUE(Has(out, "\nImage  1 (default) \n--------\n         Size: 3 kB (3000 B)\n     Revision: r7\n"
                       "  Description: fresh image\n  Part number: N/A\n          MD5: "))
      << out;
  EXPECT_TRUE(Has(out, "      Address: 0x02000000\n    Timestamp: 20"));
  EXPECT_TRUE(Has(out, "\nImage  0 (current) \n--------\n"));
  EXPECT_TRUE(Has(out, "\nImage  2\n--------\nNot valid.\n"));
}

// A bundle entry's part number, cut to its field, and the erase of an
// image whose record gives it no size.
TEST_F(SystemManagerWrapperTest, PartNumberAndAnEmptyErase) {
  // An MCS file that reports a bundle entry as well, which gives Update() a part number to write.
  // With a plain file, as in the test above, the listing shows N/A.
  struct BundleEntryFile : MCSParser {
    int GetSelectedImage(BundleImageEntry* entry) override {
      entry->fw_part_number = "PN-0123456789ABCDEF";
      return 0;
    }
  };
  WriteBytes(PathOf("image.mcs"), FirmwareImage(kV6Id, 2000));
  BundleEntryFile file;
  Output([&] {
    file.Open(PathOf("image.mcs"));
    file.Parse();
  });
  Record(2) = FakeSystemManagerMcu::ValidImage(2, 0x03000000, 0);
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  w->SetImage(2);
  // The erase stays busy for a second, so progress is polled even though the total is 0 B. No
  // percentage of nothing may appear as running progress, which the text ending in a backspace
  // would show.
  m_board->erase_busy_ms = 1000;
  std::string out = Output([&] { EXPECT_EQ(w->Erase(&file, false), 0); });
  EXPECT_TRUE(Has(out, "(0 B)")) << out;
  EXPECT_FALSE(Has(out, "% complete (0 B)\b")) << out;
  out = Output([&] { EXPECT_EQ(w->Update(&file, "r", "d"), 0); });
  EXPECT_TRUE(Has(out, "INFO: Wrote part number 'PN-0123456789ABC' to image 2 metadata.\n")) << out;
  // The field is 16 bytes at offset 96 of the record. The 19 characters of the part number are cut
  // to the first 16, which fill it with no terminating zero, hence the explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Record(2)[96]), 16), "PN-0123456789ABC");
}

// Each row sets one condition under which Update() must return 1. All but the digest row are
// refused before anything is written, so the whole snapshot must be unchanged.
TEST_F(SystemManagerWrapperTest, GuardsLeaveEveryImageUntouched) {
  struct Row {
    const char* name;
    std::function<void(SystemManagerWrapperTest&)> set;
    const char* says;
  };
  // In the row beyond 32 bits the area would end at 0x01000000 + 0xFF000001 = 0x100000001, which
  // no 32-bit address reaches. The last row lowers the largest image size to 1000 B, below the
  // 3000 B of the file.
  const Row rows[] = {
      {"digest mismatch", [](SystemManagerWrapperTest& t) { t.m_board->digest_mismatch = true; },
       "\nERROR: MD5 mismatch (-77).\n"},
      // In use but not valid: it still holds flash and the target is not erased.
      {"target in use", [](SystemManagerWrapperTest& t) { t.Record(1)[6] = 1; },
       "ERROR: Target image is already written, update cannot proceed."},
      {"target unreadable",
       [](SystemManagerWrapperTest& t) {
         // Fails the metadata read with status -5, which must come back in the message. An
         // unreadable target record must not be taken for an erased one.
         t.m_board->fail_command = 321;
         t.m_board->fail_status = -5;
       },
       "ERROR: Failed to read metadata for image 1, status -5.\n"},
      {"region size 0", [](SystemManagerWrapperTest& t) { t.m_board->address_info[3] = 0; },
       "ERROR: The system manager reported an unusable image area"},
      {"area beyond 32 bits", [](SystemManagerWrapperTest& t) { t.m_board->address_info[1] = 0xFF000001; },
       "ERROR: The system manager reported an unusable image area"},
      {"region of one byte", [](SystemManagerWrapperTest& t) { t.m_board->address_info[3] = 1; },
       "ERROR: The system manager reported an unusable image area"},
      {"too large", [](SystemManagerWrapperTest& t) { t.m_board->address_info[2] = 1000; },
       "ERROR: The image is larger than the maximum image size:\n\n       3 kB > 1000 B (3000 B > 1000 B)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Restore();
    Place(0, 0x01000000, 0x1000);
    ZYNSystemManagerGen4* w = Wrap();
    ASSERT_NE(w, nullptr);
    w->SetImage(1);
    auto file = Image(3000);
    // Applied after the wrapper and the file are ready, so the fault meets Update() and not the
    // construction. The snapshot follows it, so the row's own changes do not count as a
    // difference.
    row.set(*this);
    const Snapshot before = Take();
    std::string out = Output([&] { EXPECT_EQ(w->Update(file.get(), "r", "d"), 1); });
    EXPECT_TRUE(Has(out, row.says)) << out;
    EXPECT_FALSE(Has(out, "INFO: Wrote image"));
    // The digest is compared after the data is in flash, so the flash may differ here. What must
    // hold is that the target's valid flag, byte 5 of its record, is not set and that image 0
    // keeps its record.
    if (std::string(row.name) == "digest mismatch") {
      EXPECT_NE(Record(1)[5], 1) << "the image became valid";
      EXPECT_EQ(Record(0), before.metadata[0]);
    } else {
      EXPECT_TRUE(Take() == before);
    }
  }
}

TEST_F(SystemManagerWrapperTest, PlacementSkipsImagesThatHoldFlash) {
  // Image 0 valid, image 2 in use without being valid, image 3 overlapping both.
  Place(0, 0x01000000, 0x1000);
  Record(2) = FakeSystemManagerMcu::ValidImage(2, 0x02000000, 0x1000);
  // Byte 5 is the valid flag and byte 6 the in-use flag. The record is no longer valid but still
  // claims its flash.
  Record(2)[5] = 0;
  Record(2)[6] = 1;
  // Image 0 pushes the search to 0x02000000. This record runs from 0x01800000 to 0x02800000 and
  // pushes it on to the next boundary, 0x03000000. Image 2 ends at 0x02001000, which must not pull
  // it back.
  Record(3) = FakeSystemManagerMcu::ValidImage(3, 0x01800000, 0x01000000);
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  w->SetImage(1);
  auto file = Image(3000);
  const std::string out = Output([&] { EXPECT_EQ(w->Update(file.get(), "r", "d"), 0); });
  EXPECT_TRUE(Has(out, "INFO: Placing the image starting at address 0x03000000.\n")) << out;
}

TEST_F(SystemManagerWrapperTest, PollsEndAtTheirLimit) {
  Place(1, 0x01000000, 0x1000);
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  w->SetImage(1);
  // An hour of simulated time, far beyond the 300 s after which the wrapper gives up. Without that
  // limit the erase would keep polling for the whole hour.
  m_board->erase_busy_ms = 60 * 60 * 1000;
  std::string out = Output([&] { EXPECT_EQ(w->Erase(nullptr, false), 1); });
  EXPECT_TRUE(Has(out, "\nERROR: The system manager is still busy after 300 s.\n")) << out.substr(out.size() - 200);
  m_board->reset_busy_ms = 60 * 60 * 1000;
  // Two hours on, the erase that was given up has ended, so the reset starts on an idle system
  // manager and its own wait is what runs out. The same step below clears the reset that timed
  // out.
  m_clock->AdvanceMs(2 * 60 * 60 * 1000);
  out = Output([&] { EXPECT_EQ(w->HardReset(true), 1); });
  EXPECT_TRUE(Has(out, "\nERROR: The system manager is still busy after 300 s.\n"));
  // A reset that ends in time.
  m_board->reset_busy_ms = 1500;
  m_clock->AdvanceMs(2 * 60 * 60 * 1000);
  out = Output([&] { EXPECT_EQ(w->HardReset(true), 0); });
  EXPECT_TRUE(Has(out, "INFO: The system manager has been reset. Please power cycle the device.\n")) << out;
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->HardReset(false), 1); }),
            "ERROR: Performing a hard reset of the system manager firmware\n       requires the --force option.\n");
}

TEST_F(SystemManagerWrapperTest, UuidDefaultBootAndHash) {
  Place(0, 0x01000000, 0x1000);
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->SetUuid("0123-abcd"), 0); }), "INFO: Wrote UUID '0123-abcd'.\n");
  char uuid[49] = {};
  ASSERT_EQ(w->ReadUuid(uuid), 0);
  EXPECT_STREQ(uuid, "0123-abcd");
  // The UUID is kept in host memory, whose first byte must be 1 after the write.
  EXPECT_EQ(m_board->host_memory[0], 1);
  EXPECT_EQ(Output([&] { w->PrintUuid(); }), "INFO: Device type UUID: 0123-abcd\n");
  // Image 1 has no valid record, so it cannot become the default.
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->SetDefaultImage(1, false), 1); }), "ERROR: Image 1 is not a valid image.\n");
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->SetDefaultImage(0, false), 0); }), "INFO: Image 0 is now the default image.\n");
  // The fake has four images, 0 to 3, so 4 is the first number outside. Force does not lift the
  // range check.
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->SetDefaultImage(4, true), 1); }),
            "ERROR: The target image 4 is outside of the valid range [0,3].\n");
  // Boot() takes no image number and acts on the one set here.
  w->SetImage(0);
  EXPECT_EQ(w->Boot(false), 0); // over USB no force is needed
  EXPECT_EQ(m_board->booted, std::vector<uint32_t>{0});
  const std::string out = Output([&] { EXPECT_EQ(w->ComputeHash(0), 0); });
  EXPECT_TRUE(Has(out, "INFO: Computing and updating hash for firmware image 0.\n")) << out;
  EXPECT_TRUE(Has(out, "\nImage  0\n--------\n"));
}

// A system manager before v1.4 gets a fixed layout of seven regions. The region size of 0 would
// make the layout unusable if it were read, so the normal table shows that it was not.
TEST_F(SystemManagerWrapperTest, MemoryLayoutFixedBeforeV14AndReadAfter) {
  Place(0, 0x01000000, 0x1000);
  m_board->version_minor = 3;
  m_board->address_info[3] = 0; // never read before v1.4
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  std::string out = Output([&] { EXPECT_EQ(w->ShowMemoryLayout(), 0); });
  EXPECT_EQ(out, "\n -------------------------\n   Region  | Image | Size \n -------------------------\n"
                 " 0x01000000      0   16 MB\n 0x02000000      -   16 MB\n 0x03000000      -   16 MB\n"
                 " 0x04000000      -   16 MB\n 0x05000000      -   16 MB\n 0x06000000      -   16 MB\n"
                 " 0x07000000      -   16 MB\n -------------------------\n");
  m_board->version_minor = 4;
  m_board->address_info[0] = 0x100000;
  m_board->address_info[1] = 0x300000;
  m_board->address_info[3] = 0x100000;
  Record(0) = FakeSystemManagerMcu::ValidImage(0, 0x200000, 0x1000);
  // The version is taken when the wrapper is made, so a new one is needed to see v1.4. The area
  // now runs from 0x100000 to 0x400000, three regions of 0x100000, with image 0 in the middle one.
  w = Wrap();
  ASSERT_NE(w, nullptr);
  out = Output([&] { EXPECT_EQ(w->ShowMemoryLayout(), 0); });
  EXPECT_TRUE(Has(out, " 0x00100000      -   1024 kB\n 0x00200000      0   1024 kB\n 0x00300000      -   1024 kB\n -----"))
      << out;
  // A record far past the area adds one line, not a line per region of its size.
  Record(1) = FakeSystemManagerMcu::ValidImage(1, 0x00400000, 0xF0000000);
  // The record starts where the area ends, 0x100000 + 0x300000 = 0x400000, so no region covers it
  // and its line shows 0 B. Counting regions by its size would give 0xF0000000 / 0x100000 = 3840
  // lines.
  out = Output([&] { EXPECT_EQ(w->ShowMemoryLayout(), 0); });
  EXPECT_TRUE(Has(out, " 0x00300000      -   1024 kB\n 0x00400000      1   0 B\n -----")) << out;
  // The wrapper is not made again, so this call must read the address information anew and refuse
  // a region size it cannot divide by.
  m_board->address_info[3] = 0;
  out = Output([&] { EXPECT_EQ(w->ShowMemoryLayout(), 1); });
  EXPECT_TRUE(Has(out, "unusable image area")) << out;
}

TEST_F(SystemManagerWrapperTest, SystemManagerFirmware) {
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> bytes;
  auto file = Image(5000, &bytes);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->UpdateSystemManager(file.get(), false), 1); }),
            "ERROR: Updating the system manager firmware requires the --force option.\n");
  std::string out = Output([&] { EXPECT_EQ(w->UpdateSystemManager(file.get(), true), 0); });
  EXPECT_TRUE(Has(out, "INFO: Verification successful.\n\nINFO: Image switch successful.\n")) << out;
  EXPECT_EQ(m_board->sysman_firmware, bytes);
  EXPECT_TRUE(m_board->switched_firmware);
  // One byte over the limit. Sizes are rounded up to the shown unit, so 1048577 B reads as 2 MB.
  auto large = Image(1048577);
  out = Output([&] { EXPECT_EQ(w->UpdateSystemManager(large.get(), true), 1); });
  EXPECT_TRUE(Has(out, "ERROR: The file size is not expected to exceed 1 MB (1048576 B)\n       but the target file "
                       "is 2 MB (1048577 B).\n"))
      << out;
  // The fake now reports fewer bytes written than it was sent. The update must compare the counts
  // and end with 1 instead of going on to the next part.
  m_board->short_counts = true;
  out = Output([&] { EXPECT_EQ(w->UpdateSystemManager(file.get(), true), 1); });
  EXPECT_TRUE(Has(out, "the reported number of bytes written (1023).\n")) << out;
}

// ---- the status tables ----

TEST_F(SystemManagerWrapperTest, SensorTableInGroups) {
  // The fourth value is the group and the last the status. The sensors of group 1 stand on both
  // sides of one of group 2, and the third sensor has an error status, so its reading must not be
  // shown as a value.
  m_board->sensors = {{10, "FPGA temperature", "degC", 1, 41.5f, 0},
                      {11, "Supply 3V3", "V", 2, 3.3f, 0},
                      {12, "ADC temperature", "degC", 1, 0, -275}};
  m_board->groups = {{1, "Temperatures"}, {2, "Supplies"}};
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  const std::string dash(60, '-');
  std::string out = Output([&] { EXPECT_EQ(w->ListSensors(), 0); });
  // A heading is printed whenever the group changes from one sensor to the next. The order of the
  // sensors is kept, so Temperatures appears twice. The failed sensor shows its status and the
  // name of the error in place of value and unit.
  EXPECT_EQ(out, "INFO: Found 3 sensors.\n" + dash + "\n    ID | Description                      |    Value | Unit\n" +
                     dash + "\n Temperatures\n" + dash + "\n    10   FPGA temperature                     41.500   degC \n" +
                     dash + "\n Supplies\n" + dash + "\n    11   Supply 3V3                            3.300      V \n" +
                     dash + "\n Temperatures\n" + dash + "\n    12   ADC temperature                    Error -275 (UNCALIBRATED)\n");
  // Before v1.4 no groups, and faults and the status table are refused.
  m_board->version_minor = 3;
  // Wrapped again because the wrapper keeps the version it read when it was made.
  w = Wrap();
  ASSERT_NE(w, nullptr);
  out = Output([&] { EXPECT_EQ(w->ListSensors(), 0); });
  EXPECT_FALSE(Has(out, "Temperatures")) << out;
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->ListFaults(), 1); }),
            "ERROR: Listing faults requires system manager version 1.4 or later.\n");
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->ListStatus(), 1); }),
            "ERROR: Listing the status table requires system manager version 1.4 or later.\n");
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->ClearFaults(), 1); }),
            "ERROR: Clearing faults requires system manager version 1.4 or later.\n");
  // Still v1.3 here: the boot status is allowed, but the state appears as a bare number. On v1.4
  // the next test expects its name as well.
  out = Output([&] { EXPECT_EQ(w->ListBootStatus(), 0); });
  EXPECT_TRUE(Has(out, "INFO: In state 6.\n")) << out;
}

TEST_F(SystemManagerWrapperTest, OtherTables) {
  m_board->boot_entries = {{1, "Power", 0}, {2, "Clocks", -3}};
  m_board->calibration_blocks = {{5, "ADC gain"}};
  // The minor part of the lower limit is left as it was and prints as 0, so the row reads 1.0 to
  // 2.3.
  m_board->calibration_blocks[0].min_major = 1;
  m_board->calibration_blocks[0].max_major = 2;
  m_board->calibration_blocks[0].max_minor = 3;
  m_board->faults = {{7, "Overheat", 1, 9}};
  m_board->fault_groups = {{9, "Thermal"}};
  m_board->status_entries = {{3, "Link down", 1}, {4, "Fan", 0}};
  ZYNSystemManagerGen4* w = Wrap();
  ASSERT_NE(w, nullptr);
  std::string out = Output([&] { EXPECT_EQ(w->ListBootStatus(), 0); });
  EXPECT_TRUE(Has(out, "INFO: Found 2 boot entries.\nINFO: In state 'Boot sequence complete' (6).\n")) << out;
  EXPECT_TRUE(Has(out, "\n     2   Clocks                                   -3\n"));
  out = Output([&] { EXPECT_EQ(w->ListCalibrationBlocks(), 0); });
  EXPECT_TRUE(Has(out, "\n     5   ADC gain                           1.0        2.3\n")) << out;
  out = Output([&] { EXPECT_EQ(w->ListFaults(), 0); });
  EXPECT_TRUE(Has(out, " Thermal\n" + std::string(53, '-') + "\n     7   Overheat                                  1\n"))
      << out;
  out = Output([&] { EXPECT_EQ(w->ListStatus(), 0); });
  EXPECT_TRUE(Has(out, "INFO: Found 2 status entries.\nINFO: No errors reported.\n")) << out;
  EXPECT_TRUE(Has(out, "     3   Link down                          Set\n     4   Fan                                Cleared\n"));
  // With a current status set, the summary line must give its number instead of saying that no
  // errors are reported.
  m_board->current_status = 5;
  EXPECT_TRUE(Has(Output([&] { w->ListStatus(); }), "INFO: The current status is '5', see the table below.\n"));
  // No entries: header and dash lines only.
  m_board->reported_table_count = 0;
  out = Output([&] { EXPECT_EQ(w->ListCalibrationBlocks(), 0); });
  const std::string dash(64, '-');
  EXPECT_EQ(out, "INFO: Found 0 supported calibration blocks.\n" + dash +
                     "\n    ID | Description                      | Min      | Max      \n" + dash + "\n");
  // A count no reply can hold is refused before the map is read.
  m_board->reported_table_count = 0xFFFFFFFF;
  // Cleared so that the count of command 2561 covers this one call of ListFaults().
  m_board->commands.clear();
  out = Output([&] { EXPECT_EQ(w->ListFaults(), 1); });
  EXPECT_TRUE(Has(out, "INFO: Found 4294967295 fault entries.\nERROR: The system manager reports 4294967295 entries")) << out;
  EXPECT_EQ(std::count(m_board->commands.begin(), m_board->commands.end(), 2561), 0);
  // The impossible count is still in place; clearing does not depend on it.
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->ClearFaults(), 0); }), "INFO: Cleared all fault conditions.\n");
  EXPECT_TRUE(m_board->faults_cleared);
}

} // namespace

// ---- the program's main flow on the configuration manager ----

namespace {

// Runs whole command lines through UpdaterMain() on the same fake board. The tests do not call
// Device() or Wrap(), so the program opens the board by itself. HOME points to the temporary
// folder for the time of a test, which keeps the user's own home folder out of it.
class SystemManagerFlowTest : public SystemManagerWrapperTest {
public:
  void SetUp() override {
    SystemManagerWrapperTest::SetUp();
    const char* home = std::getenv("HOME");
    // Copied into a string, since the pointer from getenv may not outlive the setenv below.
    m_home = home ? home : "";
    setenv("HOME", Dir().c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", m_home.c_str(), 1);
    SystemManagerWrapperTest::TearDown();
  }
  // The exit status and standard output of one command line, given without the program name. There
  // is no input stream and no terminal, so a command must get by without an answer to a prompt.
  std::pair<int, std::string> Run(std::vector<std::string> args) {
    args.insert(args.begin(), "zynupdater");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // program returns. The closing null is not part of the argument count.
    for (std::string& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    UpdaterConsole console;
    console.in = nullptr;
    console.is_terminal = false;
    console.lock_folder = zynupdater_test::TestLockFolder();
    int status = 0;
    const std::string out = Output([&] { status = UpdaterMain(int(args.size()), argv.data(), console); });
    return {status, out};
  }
  std::string m_home;
};

TEST_F(SystemManagerFlowTest, CommandLinesOnTheConfigurationManager) {
  Place(0, 0x01000000, 0x1000);
  std::vector<uint8_t> bytes;
  WriteBytes(PathOf("zynsysman_ZYN5_fw_r12.mcs"), FirmwareImage(kV6Id, 3000, &bytes));
  const std::string file = PathOf("zynsysman_ZYN5_fw_r12.mcs");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::vector<const char*> says;
  };
  // The rows run in order on one board and build on each other. The first writes image 1, the next
  // ones list it, make it the default and boot it, and the last is refused because it is still
  // written. Revision 12 comes from r12 in the file name.
  const Row rows[] = {
      {{"-d", "1", "-i", "1", "-e", "-u", "-v", "-F", file},
       0,
       {"INFO: Placing the image starting at address 0x02000000.\n", "INFO: Verifying MD5 hash value... done.\n",
        "INFO: Wrote image revision '12' to image 1 metadata.\n"}},
      {{"-d", "1", "--list-images"}, 0, {"\nImage  1\n--------\n         Size: 3 kB (3000 B)\n     Revision: 12\n"}},
      {{"-d", "1", "--set-default-image=1"}, 0, {"INFO: Image 1 is now the default image.\n"}},
      {{"-d", "1", "-i", "1", "-b"}, 0, {}},
      {{"-d", "1", "-i", "1", "--compute-hash"}, 0, {"INFO: Computing and updating hash for firmware image 1.\n"}},
      {{"-d", "1", "--show-memory-layout"}, 0, {" 0x02000000      1   16 MB\n"}},
      {{"-d", "1", "--list-sensors"}, 0, {"INFO: Found 0 sensors.\n"}},
      {{"-d", "1", "-u", "--set-uuid=PCB-C"}, 0, {"INFO: Wrote UUID 'PCB-C'.\n"}},
      {{"-d", "1", "--sysman", "-F", file}, 1, {"ERROR: Updating the system manager firmware requires the --force option."}},
      {{"-d", "1", "--sysman", "--force", "-F", file}, 0, {"INFO: Image switch successful.\n"}},
      {{"-d", "1", "--hard-reset", "--sysman", "--force"}, 0, {"INFO: The system manager has been reset."}},
      // Written: no update without the erase.
      {{"-d", "1", "-i", "1", "-u", "-F", file}, 1, {"ERROR: Target image is already written, update cannot proceed."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const auto r = Run(row.args);
    EXPECT_EQ(r.first, row.status) << r.second;
    for (const char* text : row.says)
      EXPECT_TRUE(Has(r.second, text)) << text << "\n" << r.second;
  }
  // The effects on the board are checked once after all rows. This also covers the boot row, which
  // expects no text, and shows that the later commands left the written image alone.
  EXPECT_EQ(m_board->FlashBytes(0x02000000, bytes.size()), bytes);
  EXPECT_EQ(m_board->default_image, 1);
  EXPECT_EQ(m_board->booted, std::vector<uint32_t>{1});
  EXPECT_EQ(m_board->sysman_firmware, bytes);
  EXPECT_TRUE(m_board->hard_reset);
  // The UUID starts at byte 2 of host memory. The length of 6 takes in the terminating zero after
  // the five characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m_board->host_memory[2]), 6), std::string("PCB-C\0", 6));
  // None of the commands may touch the other image's record.
  EXPECT_EQ(Record(0), FakeSystemManagerMcu::ValidImage(0, 0x01000000, 0x1000, "old", "r1"));
}

} // namespace

// ---- the same on a ZYN43 and a ZYN47 over the fake PCIe driver ----

namespace {

// The same kind of command lines against a board on the fake PCIe driver. The parameter is the
// product number, and a value other than 43 selects the ZYN47 profile.
class Gen4FlowTest : public zyntest::TransportTest, public testing::WithParamInterface<int> {
public:
  void SetUp() override {
    TransportTest::SetUp();
    const char* home = std::getenv("HOME");
    m_home = home ? home : "";
    setenv("HOME", Dir().c_str(), 1);
    m_board.reset(new zyntest::Gen4Board(m_driver.get(),
                                          GetParam() == 43 ? zyntest::profiles::Zyn43Board()
                                                           : zyntest::profiles::Zyn47Board()));
  }
  void TearDown() override {
    // The board was built on m_driver, so it goes before the driver and the base fixture's
    // teardown.
    m_board.reset();
    setenv("HOME", m_home.c_str(), 1);
    TransportTest::TearDown();
  }
  std::pair<int, std::string> Run(std::vector<std::string> args) {
    args.insert(args.begin(), "zynupdater");
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    UpdaterConsole console;
    console.in = nullptr;
    console.is_terminal = false;
    console.lock_folder = zynupdater_test::TestLockFolder();
    int status = 0;
    const std::string out = Output([&] { status = UpdaterMain(int(args.size()), argv.data(), console); });
    return {status, out};
  }
  zyntest::ScopedFakePCIeDriver m_driver;
  std::unique_ptr<zyntest::Gen4Board> m_board;
  std::string m_home;
};

TEST_P(Gen4FlowTest, ImagesOverPcie) {
  FakeSystemManagerMcu& mcu = m_board->mcu;
  mcu.metadata[0] = FakeSystemManagerMcu::ValidImage(0, 0x01000000, 0x1000, "old", "r1");
  std::vector<uint8_t> bytes;
  const std::string file = PathOf("fw_ZYN6_r4.mcs");
  WriteBytes(file, FirmwareImage(kV6Id, 2000, &bytes));
  auto r = Run({"-d", "1", "-i", "1", "-e", "-u", "-v", "-f", "-F", file});
  EXPECT_EQ(r.first, 0) << r.second;
  EXPECT_TRUE(Has(r.second, "INFO: Placing the image starting at address 0x02000000.\n")) << r.second;
  EXPECT_EQ(mcu.FlashBytes(0x02000000, bytes.size()), bytes);
  // Description and revision come from the file name fw_ZYN6_r4.mcs: ZYN6 and 4.
  r = Run({"-d", "1", "--list-images"});
  EXPECT_EQ(r.first, 0) << r.second;
  EXPECT_TRUE(Has(r.second, "  Description: ZYN6")) << r.second;
  EXPECT_TRUE(Has(r.second, "     Revision: 4\n"));
  // Booting over PCIe needs --force and goes as an immediate command.
  r = Run({"-d", "1", "-i", "1", "-b"});
  EXPECT_EQ(r.first, 1);
  EXPECT_TRUE(Has(r.second, "ERROR: Booting an image directly is not allowed for PCIe digitizers.\n")) << r.second;
  EXPECT_TRUE(mcu.booted.empty());
  // Also after a write: refused before the erase.
  const std::string named = PathOf(GetParam() == 43 ? "zyn43_fw_r5.mcs" : "zyn47_fw_r5.mcs");
  WriteBytes(named, FirmwareImage(kV6Id, 1000));
  // Erase, update and boot in one command line without --force. The boot is known to be refused,
  // so the program must stop before the erase, or the old image would be lost for a command that
  // cannot finish.
  r = Run({"-d", "1", "-i", "1", "-e", "-u", "-b", "-F", named});
  EXPECT_EQ(r.first, 1);
  EXPECT_TRUE(Has(r.second, "ERROR: Booting an image directly is not allowed for PCIe digitizers.\n")) << r.second;
  EXPECT_FALSE(Has(r.second, "Erasing flash image")) << r.second;
  // Still the 2000 bytes of the first file.
  EXPECT_EQ(mcu.FlashBytes(0x02000000, bytes.size()), bytes);
  r = Run({"-d", "1", "-i", "1", "-b", "--force"});
  EXPECT_EQ(r.first, 0) << r.second;
  EXPECT_EQ(mcu.booted, std::vector<uint32_t>{1});
  r = Run({"-d", "1", "--set-default-image=1"});
  EXPECT_EQ(r.first, 0) << r.second;
  EXPECT_EQ(mcu.default_image, 1);
  r = Run({"-d", "1", "--identify"});
  // Stops at the digits both products share, so one text serves the ZYN43 and the ZYN47.
  EXPECT_TRUE(Has(r.second, "Product:           ZYN4")) << r.second;
}

// Runs each Gen4FlowTest once per product.
INSTANTIATE_TEST_SUITE_P(Products, Gen4FlowTest, testing::Values(43, 47));

} // namespace
