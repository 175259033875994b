// The configuration-manager wrappers on simulated ZYN5 boards: a type-1
// board behind its USB 3 bridge (I2C only) and a type-2 board on PCIe
// (SPI). Construction, the main flow's image and metadata commands, image
// placement in regions, the guards that keep the default and candidate
// images, bounded polls, and the programming wrapper of the manager's own
// design. Every refusal leaves the flash log empty.
#include "FileParser.h"
#include "Fixtures.h"
#include "HexFiles.h"
#include "SimRig.h"
#include "TransportFixture.h"
#include "Updater.h"
#include "UpdaterRun.h"
#include "ZYNConMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace zynupdater;
using namespace zynupdater_test;

namespace {

// An empty part is found in any text, so a row whose expected text is "" checks nothing here.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs each test inside its temporary folder, which also serves as HOME, against a rig with one
// simulated board. A test calls Board first, then either Wrap, to call a wrapper directly, or Run,
// to go through the whole command line. The model outlives both, so a test can read from it what
// the updater changed.
class ConManTest : public zyntest::TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    // Copied into a string before setenv runs, because setenv may invalidate the text that getenv
    // points to.
    const char* home = std::getenv("HOME");
    m_home = home ? home : "";
    setenv("HOME", Dir().c_str(), 1);
    ::mkdir(PathOf(".local").c_str(), 0755);
    ::mkdir(PathOf(".local/share").c_str(), 0755);
    char cwd[4096];
    // Stays empty if getcwd fails; TearDown then has no directory to return to and skips the
    // chdir.
    m_cwd = getcwd(cwd, sizeof cwd) ? cwd : "";
    // readout.bit lands in the current directory.
    ASSERT_EQ(chdir(Dir().c_str()), 0);
  }
  // Undoes SetUp in reverse. The session goes before the rig whose board it has open, and the
  // process leaves the temporary folder before the base class tears down.
  void TearDown() override {
    m_session.reset();
    m_rig.reset();
    if (!m_cwd.empty()) {
      EXPECT_EQ(chdir(m_cwd.c_str()), 0);
    }
    setenv("HOME", m_home.c_str(), 1);
    TransportTest::TearDown();
  }

  // A fresh rig with one board; the model starts with image 0 written in
  // regions 0-1 and chosen as default.
  FlashBoard& Board(FlashBoardProfile profile, const std::function<void(ConManModel&)>& setup = nullptr) {
    // The session may still hold the old board open, so it is closed before the rig goes. The old
    // rig is then destroyed by hand, because assigning the result of make_unique alone would build
    // the new rig while the old one still exists.
    m_session.reset();
    m_rig.reset();
    m_rig = std::make_unique<SimRig>();
    FlashBoard& board = m_rig->Add(profile);
    ConManModel& m = *board.conman;
    // 3 MiB in regions of 2 MiB need two regions, hence regions 0 and 1.
    m.PutImage(0, 0, Pattern(3 << 20, 7), 12, "factory");
    // In the nonvolatile data, byte 1 is the number of the default image, bytes 2 and 3 describe
    // the staged candidate, and the board's UUID starts at byte 8. Tests below set and check these
    // bytes directly.
    m.nonvolatile[1] = 0;
    std::memcpy(&m.nonvolatile[8], "PCB-A", 5);
    if (setup)
      setup(m);
    // Cleared after the setup, so that the later checks for an empty log speak of the updater's
    // own work alone.
    board.ClearLog();
    return board;
  }
  // Both helpers need a preceding call of Board, since m_rig is null until then. The references
  // they return end with the next call of Board, which replaces the rig.
  ConManModel& Model() { return *m_rig->Board(0).conman; }
  const std::vector<FlashOp>& Log() { return m_rig->Board(0).Log(); }

  // The wrapper the factory makes, or null; what it printed in *out.
  ZYNWrapper* Wrap(int interface, int fpga = -1, std::string* out = nullptr) {
    // Replaces the session of an earlier call. The wrapper returned below belongs to this session,
    // so the pointer ends with the next call of Wrap, Run or Board.
    m_session = std::make_unique<UpdaterSession>();
    m_session->interface = interface;
    m_session->fpga = fpga;
    testing::internal::CaptureStdout();
    int result = OpenTargetDevice(m_session.get(), 1);
    // CreateWrapper needs an opened target, so it runs only if OpenTargetDevice succeeded; a
    // failure of either step gives null.
    if (result == 0)
      result = CreateWrapper(m_session.get(), -1);
    const std::string text = testing::internal::GetCapturedStdout();
    if (out)
      *out = text;
    return result == 0 ? m_session->wrapper.get() : nullptr;
  }
  template <class F>
  static std::string Output(F&& f) {
    // Works as a capture around f and cannot be nested, so f must not call Wrap, Reader or Output.
    // A failing ASSERT inside f leaves just f, and the capture is still ended here.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  // Goes through the updater's command line as a user would; input is what is typed, and terminal
  // says whether it counts as typed at a terminal. The rig stays, so one run sees what an earlier
  // one wrote to the board.
  RunResult Run(std::vector<std::string> args, const std::string& input = "", bool terminal = false) {
    m_session.reset(); // the run opens the board itself
    return RunUpdater(std::move(args), input, terminal);
  }

  // Writes a firmware file covering extent bytes into the temporary folder and returns its path.
  // If flash is given, it receives the bytes that the flash must hold after an update. A second
  // call with the same name replaces the file.
  std::string Image(const std::string& name, uint32_t extent, std::vector<uint8_t>* flash = nullptr) {
    WriteBytes(PathOf(name), FirmwareImage(kV6Id, extent, flash));
    return PathOf(name);
  }
  // Returns null if no parser is made for the file. The status of Parse is not looked at, so a
  // file without data also comes back and can be handed to CheckFile.
  std::unique_ptr<FileParser> Reader(const std::string& path) {
    std::unique_ptr<FileParser> p;
    Output([&] {
      CreateFileParser(path, &p);
      if (p)
        p->Parse();
    });
    return p;
  }

  // Declared before m_session, so that it is destroyed after it: members go in reverse order of
  // declaration, and the session uses the rig's board.
  std::unique_ptr<SimRig> m_rig;
  std::unique_ptr<UpdaterSession> m_session;
  std::string m_home, m_cwd;
};

// ------------------------------------------------------------ construction

struct ConstructionRow {
  const char* name;
  FlashBoardProfile (*profile)();
  // 0 selects SPI and 1 selects I2C, as Wrap stores it in the session.
  int interface;
  // Changes the model before the wrapper is made; null leaves the board as Board prepares it.
  std::function<void(ConManModel&)> setup;
  bool accepted;
  const char* says;
  const char* never; // a text that must not appear
};

// A wrapper is made only if the versions, the flash ID and the number of images all fit. A newer
// minor version, v0.11, brings a warning, while v1.0 and v0.0 are refused. Whatever the outcome,
// construction must not touch the flash.
TEST_F(ConManTest, ConstructionByVersionsFlashAndImageCount) {
  const ConstructionRow rows[] = {
      {"v0.11 warns", profiles::Zyn5ConManUsb3, 1, [](ConManModel& m) { m.minor = 11; }, true,
       "INFO: Connected to configuration manager v0.11*\nWARNING: This ZYNUpdater only supports a configuration "
       "manager of\n         v0.10 or lower but the module is backwards compatible.\n",
       nullptr},
      {"v1.0", profiles::Zyn5ConManUsb3, 1,
       [](ConManModel& m) {
         m.major = 1;
         m.minor = 0;
       },
       false,
       "ERROR: The version reported by the configuration manager (v1.0) is\n       not supported by this version of "
       "ZYNUpdater.\n       The supported range is v[0.1, 0.10].\n       Please update the SDK.\n",
       nullptr},
      {"v0.0", profiles::Zyn5ConManPcie, 0, [](ConManModel& m) { m.minor = 0; }, false,
       "ERROR: The version reported by the configuration manager (v0.0) is", nullptr},
      {"255.255", profiles::Zyn5ConManPcie, 0,
       [](ConManModel& m) {
         // This reading has a message of its own and must not be reported as an ordinary version
         // outside the supported range.
         m.major = 255;
         m.minor = 255;
       },
       false, "ERROR: The configuration manager returned invalid version information.\n", nullptr},
      {"USB controller v2.0", profiles::Zyn5ConManUsb3, 1,
       [](ConManModel& m) {
         m.usb_major = 2;
         m.usb_minor = 0;
       },
       false,
       "ERROR: The version reported by the USB controller (v2.0) is not\n       supported by this version of "
       "ZYNUpdater.\n       The supported range is v[1.0, 1.3].\n",
       nullptr},
      {"SPI controller v0.5", profiles::Zyn5ConManPcie, 0,
       [](ConManModel& m) {
         // Controller and manager versions are judged as a pair: controller v0.5 with manager v0.8
         // must give no warning, whereas v1.0 with v0.10 in the next row does.
         m.spi_major = 0;
         m.spi_minor = 5;
         m.minor = 8;
       },
       true, "INFO: Connected to SPI controller v0.5\n", "WARNING"},
      {"SPI controller v1.0 with v0.10", profiles::Zyn5ConManPcie, 0, [](ConManModel& m) { m.spi_minor = 0; }, true,
       "WARNING: The SPI controller (v1.0) does not fully support the\n         configuration manager (v0.10).",
       nullptr},
      {"unknown flash", profiles::Zyn5ConManPcie, 0, [](ConManModel& m) { m.flash_id = 0x123456; }, false,
       "ERROR: Unsupported flash ID 0x123456 reported by the configuration manager.\n", nullptr},
      {"five images", profiles::Zyn5ConManUsb3, 1, [](ConManModel& m) { m.nof_images = 5; }, false,
       "ERROR: The configuration manager supports 5 images but this \n       application only supports 4.\n", nullptr},
      {"controller unreadable", profiles::Zyn5ConManUsb3, 1, [](ConManModel& m) { m.controller_unreadable = true; },
       false, "ERROR: Failed to read version information from the USB controller.\n", nullptr},
      {"I2C over PCIe", profiles::Zyn5ConManPcie, 1, nullptr, false,
       "ERROR: Failed to read version information from the USB controller.\n", nullptr},
  };
  for (const ConstructionRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's change has to be in the model before Wrap, since the versions, flash ID and image
    // count are read while the wrapper is being made.
    Board(row.profile(), row.setup);
    std::string out;
    ZYNWrapper* w = Wrap(row.interface, -1, &out);
    EXPECT_EQ(w != nullptr, row.accepted) << out;
    EXPECT_TRUE(Has(out, row.says)) << out;
    if (row.never) {
      EXPECT_FALSE(Has(out, row.never)) << out;
    }
    if (w) {
      // No image is chosen until one is given.
      EXPECT_EQ(w->Image(), -1);
      // The complaint is about the missing image number, so that check comes before the null
      // argument matters.
      EXPECT_EQ(Output([&] { EXPECT_EQ(w->GetDefaultImage(nullptr), 1); }),
                "ERROR: Image number must be specified for this device.\n");
    }
    EXPECT_TRUE(Log().empty());
  }
  // The programming interface over PCIe; its device ID on USB.
  Board(profiles::Zyn5ConManPcie());
  std::string out;
  EXPECT_EQ(Wrap(0, 2, &out), nullptr);
  // Compared as a whole, unlike the rows above: the refusal must be the one thing printed.
  EXPECT_EQ(out, "ERROR: The configuration manager's programming interface\n       is not supported over PCIe.\n");
  Board(profiles::Zyn5ConManUsb3(), [](ConManModel& m) { m.device_id = 0x11223344; });
  EXPECT_EQ(Wrap(1, 2, &out), nullptr);
  EXPECT_EQ(out, "ERROR: Unsupported device ID 0x11223344 reported by the configuration manager.\n");
}

// ------------------------------------------------------- the main flow ---

struct FlowRow {
  // One command line with its exit status and the texts that must all appear in its output, in any
  // order.
  std::vector<std::string> args;
  int status;
  std::vector<std::string> says;
};

// Runs the rows in order on one board. What a row writes is there for the next, so moving a row
// can change the result of those after it. The run callback lets a test add options, such as the
// interface, to each row.
void RunRows(ConManTest* t, const std::vector<FlowRow>& rows,
             const std::function<RunResult(std::vector<std::string>)>& run) {
  (void)t;
  for (const FlowRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = run(row.args);
    EXPECT_EQ(r.status, row.status) << r.out;
    for (const std::string& text : row.says)
      EXPECT_TRUE(Has(r.out, text)) << text << "\n---\n" << r.out;
  }
}

TEST_F(ConManTest, MetadataDefaultAndUuidThroughTheMainFlowOverI2C) {
  // The second image sits in region 4, which leaves regions 2 and 3 free; the layout row below
  // expects just that, with "-" for region 2.
  Board(profiles::Zyn5ConManUsb3(), [](ConManModel& m) { m.PutImage(1, 4, Pattern(1000, 3), 3, "second"); });
  // Takes the arguments by value, so the interface option is added to a copy and the row stays as
  // written.
  const auto run = [this](std::vector<std::string> a) {
    a.push_back("--if=i2c");
    return Run(a);
  };
  // Over I2C the default image is changed directly, while the candidate options are refused.
  // Refused rows follow successful ones on purpose of the final checks: "4x" comes after 44, and
  // image 2 as default comes after image 1, so a refusal that wrote anything would show.
  RunRows(
      this,
      {
          {{"-d", "1", "--list-images"},
           0,
           {"INFO: Device type UUID: PCB-A\n",
            "    0        3 MB          12              factory     X     X       OK\n",
            "    1     1000  B           3               second            \n", "--- Empty ---"}},
          {{"-d", "1", "--show-memory-layout"},
           0,
           {"\n  Region | Image | Size \n", "       0       0    2 MB\n", "       1       0    2 MB\n",
            "       2       -    2 MB\n", "       4       1    2 MB\n"}},
          {{"-d", "1", "--set-default-image=1"}, 0, {"INFO: Image 1 is now the default image.\n"}},
          {{"-d", "1", "--set-default-image=2"},
           1,
           {"ERROR: Failed to select image 2 as the new default image.\n       The target is not a valid image.\n"}},
          {{"-d", "1", "--set-candidate-image=1"},
           1,
           {"ERROR: Specifying a candidate image is not supported over I2C.\n"}},
          {{"-d", "1", "--confirm-candidate-image"},
           1,
           {"ERROR: Confirming the candidate image is not supported over I2C.\n"}},
          {{"-d", "1", "-u", "--set-uuid=PCB-C"}, 0, {"\nINFO: Wrote UUID 'PCB-C'.\n"}},
          {{"-d", "1", "-i", "1", "-u", "--imagerev=44"},
           0,
           {"\nINFO: Wrote image revision 44 to image 1 metadata.\n"}},
          {{"-d", "1", "-i", "1", "-u", "--imagerev=4x"},
           1,
           {"ERROR: Failed to convert image revision to an integer.\n"}},
          {{"-d", "1", "-i", "1", "-u", "--imagedescr=renamed"},
           0,
           {"\nINFO: Wrote image description 'renamed' to image 1 metadata.\n"}},
          {{"-d", "1", "-i", "4", "-u", "--imagedescr=x"},
           1,
           {"ERROR: Invalid image number 4. The target device, only supports\n       integer values in the range [0, "
            "3].\n"}},
      },
      run);
  EXPECT_EQ(Model().nonvolatile[1], 1);
  // Six bytes are compared, so the zero that ends the UUID must have been written as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Model().nonvolatile[8]), 6), std::string("PCB-C\0", 6));
  // Still 44: the refused "4x" was not stored as its leading 4.
  EXPECT_EQ(Model().images[1].revision, 44u);
  EXPECT_EQ(std::string(Model().images[1].description), "renamed");
  EXPECT_TRUE(Log().empty());
}

// Over SPI the default image normally changes by staging a candidate, booting it and confirming
// it; setting it directly takes --forceop. The rows walk through this on one board.
TEST_F(ConManTest, DefaultAndCandidateImagesOverSpiOnPcie) {
  Board(profiles::Zyn5ConManPcie(), [](ConManModel& m) { m.PutImage(1, 4, Pattern(1000, 3), 3, "second"); });
  // Staging image 1 puts a "C" in the list, yet confirming it fails because it has not been
  // booted. Choosing image 0, the current default, clears the candidate. The refused UUID has 17
  // characters, one more than the limit of 16.
  RunRows(
      this,
      {
          {{"-d", "1", "--set-default-image=1"},
           1,
           {"ERROR: Changing the default firmware image has to be carried out \n       via the failsafe options\n"}},
          {{"-d", "1", "--set-candidate-image=1"}, 0, {"INFO: Image 1 is now the candidate image.\n"}},
          {{"-d", "1", "--list-images"},
           0,
           {"    1     1000  B           3               second     C      \n", "INFO: Device S/N: SPD-35002\n"}},
          {{"-d", "1", "--confirm-candidate-image"}, 1, {"ERROR: No candidate image available for confirmation.\n"}},
          {{"-d", "1", "--set-candidate-image=0"}, 0, {"INFO: Reset candidate image.\n"}},
          {{"-d", "1", "--set-candidate-image=2"}, 1, {"ERROR: Target image 2 is not a valid image.\n"}},
          {{"-d", "1", "--set-default-image=1", "--forceop"}, 0, {"INFO: Image 1 is now the default image.\n"}},
          {{"-d", "1", "-u", "--set-uuid=0123456789abcdefX"},
           1,
           {"ERROR: The UUID '0123456789abcdefX' is longer than 16 characters.\n"}},
          {{"-d", "1", "-i", "0", "-u", "--imagerev=7"}, 0, {"\nINFO: Wrote image revision 7 to image 0 metadata.\n"}},
          {{"-d", "1", "--show-memory-layout"}, 0, {"       2       -    2 MB\n", "       4       1    2 MB\n"}},
      },
      [this](std::vector<std::string> a) { return Run(a); });
  // Image 1 became the default through the --forceop row, and no candidate remains from the
  // staging rows.
  EXPECT_EQ(Model().nonvolatile[1], 1);
  EXPECT_EQ(Model().nonvolatile[3], 0);
  // A booted candidate is confirmed as the new default.
  Model().booted_candidate = 0;
  const RunResult r = Run({"-d", "1", "--confirm-candidate-image"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Image 0 is now the default image.\n")) << r.out;
  // The default was image 1 until this run, so 0 here proves that the confirmation wrote it.
  EXPECT_EQ(Model().nonvolatile[1], 0);
  // The UUID that was too long has not been stored in part either.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Model().nonvolatile[8]), 5), "PCB-A");
  EXPECT_TRUE(Log().empty());
}

// ------------------------------------------------------------ image work

TEST_F(ConManTest, EraseUpdateVerifyPlaceTheImageInFreeRegions) {
  // A board on USB 3 that speaks SPI: it keeps the interface apart from the transport, so an
  // effect of SPI cannot be mistaken for one of PCIe.
  FlashBoardProfile spi_usb3 = profiles::Zyn5ConManUsb3();
  spi_usb3.system_manager_type = 2;
  const std::pair<FlashBoardProfile, bool> boards[] = {
      {profiles::Zyn5ConManUsb3(), false}, {profiles::Zyn5ConManPcie(), true}, {spi_usb3, true}};
  for (const auto& [profile, spi] : boards) {
    SCOPED_TRACE(testing::Message() << (spi ? "SPI" : "I2C") << " over "
                                    << (profile.board.transport == zyntest::BoardTransport::kPCIe ? "PCIe" : "USB 3"));
    // Image 1 starts out in region 3. Its erase frees that region, but the update must still
    // choose the lower free region 2 and so move the image.
    FlashBoard& board = Board(profile, [](ConManModel& m) { m.PutImage(1, 3, Pattern(100, 4)); });
    std::vector<uint8_t> bytes;
    // 3001 bytes: the last piece is no whole word.
    const std::string file = Image("ZYN5_10GS_FW2HLX.mcs", 3001, &bytes);
    // The two SPI boards get no interface option, which also checks that SPI is what they use by
    // default; I2C has to be asked for.
    std::vector<std::string> args = {"-d", "1", "-i", "1", "-e", "-u", "-v", "-F", file};
    if (!spi)
      args.push_back("--if=i2c");
    const uint64_t start = m_clock->NowNs();
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: No image description specified, using 'ZYN5-1CH-FW2HLX'.\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: No image revision specified, using default revision '0'.\n"));
    // Image 0 fills regions 0 and 1; the first free one is 2.
    EXPECT_TRUE(Has(r.out, "INFO: Placing the image starting at region 2.\n"));
    EXPECT_EQ(Has(r.out, "Waiting for ConMan hand-off. Time elapsed: 3 sec.\r"), spi);
    // The hand-off wait belongs to SPI alone. The comparison works both ways: an SPI run must take
    // at least 4 s on the library clock, and an I2C run must stay below that.
    EXPECT_EQ(m_clock->NowNs() - start >= 4000000000ull, spi);
    const ConManModel::Image& m = Model().images[1];
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.region, 2);
    // The exact length is recorded, although the last piece sent is not a whole word.
    EXPECT_EQ(m.size, 3001u);
    EXPECT_EQ(std::string(m.description, 15), "ZYN5-1CH-FW2HLX");
    EXPECT_EQ(Model().FlashBytes(1, bytes.size()), bytes);
    // Erased: the old image's sector at region 3; then the header's span at region 2.
    ASSERT_GE(board.Log().size(), 2u);
    EXPECT_EQ(board.Log()[0].kind, FlashOp::kErase);
    // Regions are 2 MiB here: region 3 starts at 6 MiB and region 2 at 4 MiB. The old image
    // therefore goes first, and the place of the new one is erased after it.
    EXPECT_EQ(board.Log()[0].address, 6u << 20);
    EXPECT_EQ(board.Log()[1].kind, FlashOp::kErase);
    EXPECT_EQ(board.Log()[1].address, 4u << 20);
    // Written: no second update without the erase; the revision from the name.
    board.ClearLog();
    // Image 2 has never been written, so no -e is needed. Image 1 now occupies region 2, which
    // makes region 3 the first free one. The revision 17 comes from "_r17" in the file name.
    r = Run({"-d", "1", "-i", "2", "-u", "-F", Image("fw_r17.mcs", 200), "-f", spi ? "--if=spi" : "--if=i2c"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: No image revision specified, using '17'.\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "INFO: No image description specified, using default description 'Image 2'.\n"));
    EXPECT_EQ(Model().images[2].revision, 17u);
    EXPECT_EQ(Model().images[2].region, 3);
    // The same command again: image 2 is valid now, and an update without -e must not write over
    // it.
    r = Run({"-d", "1", "-i", "2", "-u", "-F", PathOf("fw_r17.mcs"), "-f", spi ? "--if=spi" : "--if=i2c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "ERROR: Target image is already written, update cannot proceed.\n")) << r.out;
  }
}

// A cut write leaves its image without valid metadata: a verify of it names
// the way back for that image and interface, and that restores it.
TEST_F(ConManTest, AVerifyOfAnImageACutWriteLeftNamesTheWayBack) {
  // Image 2 has never been written, so like a cut write it has no valid metadata. The hint must
  // carry --if=i2c on the I2C board and leave it out on the SPI board, where it is not needed.
  for (const bool spi : {false, true}) {
    SCOPED_TRACE(spi ? "SPI over PCIe" : "I2C over USB 3");
    Board(spi ? profiles::Zyn5ConManPcie() : profiles::Zyn5ConManUsb3(),
          [](ConManModel& m) { m.PutImage(1, 2, Pattern(100, 4)); });
    const std::string file = Image("ZYN5_10GS_FW2HLX.mcs", 3001);
    const std::string interface = spi ? "--if=spi" : "--if=i2c";
    RunResult r = Run({"-d", "1", "-i", "2", "-v", "-F", file, interface});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("ERROR: Image 2 is not a valid image. If a write to it was cut, erase and "
                                       "update\n       the image again (") +
                               (spi ? "" : "--if=i2c ") + "-i 2 -e -u) to restore it.\n"))
        << r.out;
    // The options of the hint, with the file and a verify added, so following the advice is shown
    // to work.
    std::vector<std::string> back = {"-d", "1", "-i", "2", "-e", "-u", "-v", "-F", file, interface};
    r = Run(back);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Model().images[2].status, 1);
  }
}

// The board's UUID PCB-A selects the entry whose description is "First" and whose revision is 7;
// both end up in the image's metadata without being given on the command line.
TEST_F(ConManTest, TheBundleImageIsChosenByTheUuidInTheNonvolatileData) {
  FlashBoard& board = Board(profiles::Zyn5ConManUsb3()); // PCB-A
  RunResult r = Run({"-d", "1", "-i", "1", "-e", "-u", "-v", "-F", Fixture("v09.mmcs"), "--if=i2c"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Using image description 'First' from bundle.\n")) << r.out;
  EXPECT_EQ(Model().images[1].status, 1);
  EXPECT_EQ(Model().images[1].revision, 7u);
  EXPECT_EQ(std::string(Model().images[1].description), "First");
  // No image of the bundle is made for this board: nothing is erased.
  Model().images[2] = Model().images[1];
  // Image 2 has just been given valid metadata, so -e would have something to erase. The empty log
  // below therefore shows that the bundle is checked against the board's UUID before the erase
  // starts.
  std::memcpy(&Model().nonvolatile[8], "PCB-Z\0", 6);
  board.ClearLog();
  r = Run({"-d", "1", "-i", "2", "-e", "-u", "-v", "-F", Fixture("v09.mmcs"), "--if=i2c"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: No compatible firmware image found for current hardware (UUID: PCB-Z).\n")) << r.out;
  EXPECT_TRUE(board.Log().empty());
}

TEST_F(ConManTest, ErasingTheDefaultAndTheCandidateImages) {
  // Each image has its own role: 0 is the default, 1 the staged candidate, 2 the booted candidate,
  // and 3 is empty.
  FlashBoard& board = Board(profiles::Zyn5ConManPcie(), [](ConManModel& m) {
    m.PutImage(1, 2, Pattern(100, 4));
    m.PutImage(2, 3, Pattern(100, 5));
    m.nonvolatile[2] = 1; // image 1 staged
    m.nonvolatile[3] = 1;
    m.booted_candidate = 2;
  });
  // --forceop lifts the guard of the default image only: the staged and the booted candidate are
  // refused even with it. The last row adds a file without data, which must stop the command
  // before image 1 is erased.
  const FlowRow refused[] = {
      {{"-d", "1", "-i", "0", "-e"},
       1,
       {"ERROR: Cannot erase target image 0 since it is the current\n       default image.\n"}},
      {{"-d", "1", "-i", "1", "-e", "--forceop"},
       1,
       {"ERROR: Cannot erase target image 1 since it is the staged\n       candidate image. Unstage the candidate "
        "image "
        "with, e.g.\n\n           --set-candidate-image 0\n"}},
      {{"-d", "1", "-i", "2", "-e", "--forceop"},
       1,
       {"ERROR: Cannot erase target image 2 since it is a booted candidate\n       image available for confirmation "
        "with:\n\n           --confirm-candidate-image\n"}},
      {{"-d", "1", "-i", "1", "-e", "-F", PathOf("empty.mcs")}, 1, {}},
  };
  // A lone end-of-file record of the Intel HEX format, so the file is well formed but has no data.
  // The rows hold just its path; it has to exist before they run.
  WriteBytes(PathOf("empty.mcs"), ":00000001FF\n");
  RunRows(this, {std::begin(refused), std::end(refused)}, [this](std::vector<std::string> a) { return Run(a); });
  EXPECT_TRUE(board.Log().empty());
  // With --forceop the default image goes, sector by sector.
  const RunResult r = Run({"-d", "1", "-i", "0", "-e", "--forceop"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Image 0 is 3 MiB and a sector is 0x40000 bytes, or 256 KiB, which makes 12 sectors. The log
  // shows them as one entry of that length.
  EXPECT_TRUE(Has(r.out, "100 % completed - (12 / 12 sectors)")) << r.out;
  ASSERT_EQ(board.Log().size(), 1u);
  EXPECT_EQ(board.Log()[0].length, 12u * 0x40000);
  // 0xFF marks an erased image, where a valid one has status 1.
  EXPECT_EQ(Model().images[0].status, 0xFF);
  // An erased image is left alone.
  board.ClearLog();
  EXPECT_TRUE(Has(Run({"-d", "1", "-i", "3", "-e"}).out, "INFO: Image 3 is already erased.\n"));
  EXPECT_TRUE(board.Log().empty());
}

TEST_F(ConManTest, NoRoomTextsAndTheRegionEightLimit) {
  // 16 regions of 1 MiB; images 0-3 fill regions 0-7 whole.
  const auto full = [](ConManModel& m) {
    // Clears the image that Board placed for the former layout, then puts image i into regions 2i
    // and 2i + 1, each image being 2 MiB and each region 1 MiB.
    m.SetRegions(16, 1, 1);
    m.images = {};
    for (int i = 0; i < 4; ++i)
      m.PutImage(i, 2 * i, Pattern(2 << 20, uint8_t(i)));
  };
  struct Row {
    uint32_t extent;
    const char* size_text;
  };
  for (const Row& row : {Row{1024, "file of size 1024 B (1 MB).\n"}, Row{2000, "file of size 2000 B (2 kB).\n"}}) {
    SCOPED_TRACE(row.extent);
    FlashBoard& board = Board(profiles::Zyn5ConManUsb3(), full);
    Model().images[3] = {};           // erased, but its regions 6 and 7 stay the only room below 8
    Model().images[2].size = 4 << 20; // now reaches over regions 6 and 7
    // Regions 8 to 15 are free, but a header can name only regions 0 to 7 as the start, so the
    // update must fail and leave the flash alone.
    const RunResult r = Run({"-d", "1", "-i", "3", "-u", "-F", Image("zyn5_fw.mcs", row.extent), "--if=i2c"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("ERROR: There's not enough contiguous memory available for a\n       ") +
                               row.size_text +
                               "       Free up memory by erasing an appropriate image.\n       This is the current "
                               "memory layout:\n       -----------------------\n        Region | Image | Size \n"))
        << r.out;
    // Region 8 is free but cannot be named by a header.
    EXPECT_TRUE(Has(r.out, "             8       -    1 MB\n")) << r.out;
    EXPECT_TRUE(board.Log().empty());
  }
  // A region table the manager cannot mean.
  for (const std::array<uint8_t, 2> regions : {std::array<uint8_t, 2>{0, 2}, {33, 1}, {8, 0}}) {
    // The three tables have no regions, 33 regions, and regions of size 0. The wrapper must refuse
    // each before working with the layout.
    Board(profiles::Zyn5ConManUsb3(), [&](ConManModel& m) { m.SetRegions(regions[0], regions[1], 1); });
    const RunResult r = Run({"-d", "1", "--show-memory-layout", "--if=i2c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "ERROR: The configuration manager reports an invalid memory layout of " +
                               std::to_string(regions[0]) + " regions of " + std::to_string(regions[1]) + " MB.\n"))
        << r.out;
  }
  // EraseRegion: the range, the addressable limit, the wrap.
  FlashBoard& board = Board(profiles::Zyn5ConManUsb3(), full);
  // The rows pass one guard after another: region 16 does not exist among 16, region 8 exists but
  // no header can name it, region 2 lacks --forceop, and 16 MiB from region 7 would run past the
  // end of the 16 MiB that the regions cover.
  RunRows(this,
          {
              {{"-d", "1", "-i", "0", "--size=4096", "--region=16", "--forceop"},
               1,
               {"ERROR: Region 16 is outside of the valid range [0,15].\n"}},
              {{"-d", "1", "-i", "0", "--size=4096", "--region=8", "--forceop"},
               1,
               {"ERROR: Region 8 cannot be addressed; an image header names regions 0 to 7 only.\n"}},
              {{"-d", "1", "-i", "0", "--size=4096", "--region=2"}, 1, {"ERROR: Operation not allowed.\n"}},
              {{"-d", "1", "-i", "0", "--size=16777216", "--region=7", "--forceop"},
               1,
               {"ERROR: The requested size would cause the erase operation to wrap,\n"}},
          },
          [this](std::vector<std::string> a) {
            a.push_back("--if=i2c");
            return Run(a);
          });
  EXPECT_TRUE(board.Log().empty());
  // The added --force permits the wrap that --forceop alone did not. The erase is one request
  // starting at 7 MiB with the full length of 16 MiB.
  const RunResult r = Run({"-d", "1", "-i", "0", "--size=16777216", "--region=7", "--forceop", "--force", "--if=i2c"});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(board.Log().size(), 1u);
  EXPECT_EQ(board.Log()[0].address, 7u << 20);
  EXPECT_EQ(board.Log()[0].length, 16u << 20);
}

TEST_F(ConManTest, AnImageWithNoRoomEvenAfterTheEraseErasesNothing) {
  // Images 0-3 fill regions 0-7; erasing image 1 frees regions 2 and 3.
  const auto full = [](ConManModel& m) {
    m.SetRegions(16, 1, 1);
    m.images = {};
    for (int i = 0; i < 4; ++i)
      m.PutImage(i, 2 * i, Pattern(2 << 20, uint8_t(i)));
    m.nonvolatile[1] = 0;
  };
  FlashBoard& board = Board(profiles::Zyn5ConManUsb3(), full);
  // 2 MiB and 1024 bytes need three regions of 1 MiB, but erasing image 1 would free only two in a
  // row. The run has to work this out beforehand, or image 1 would be lost without a replacement.
  RunResult r = Run({"-d", "1", "-i", "1", "-e", "-u", "-F", Image("zyn5_fw.mcs", (2 << 20) + 1024), "--if=i2c"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, "ERROR: There's not enough contiguous memory available for a\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "Erasing flash image")) << r.out;
  EXPECT_TRUE(board.Log().empty());
  // The same image size as the erased one takes its regions.
  r = Run({"-d", "1", "-i", "1", "-e", "-u", "-F", Image("zyn5_fw.mcs", 2 << 20), "--if=i2c"});
  // 2 MiB fit the two freed regions exactly, so the check must count the regions of the image
  // about to be erased as free.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Placing the image starting at region 2.\n")) << r.out;
}

TEST_F(ConManTest, FixedSlotsBeforeV09) {
  // Version 0.8 has no region placement: each image has its fixed slot, and so the output must not
  // speak of placing the image.
  FlashBoard& board = Board(profiles::Zyn5ConManUsb3(), [](ConManModel& m) {
    m.minor = 8;
    m.images = {};
    m.PutImage(0, 0, Pattern(1000, 1));
    m.nonvolatile[1] = 0;
  });
  std::vector<uint8_t> bytes;
  const std::string file = Image("zyn5_fw_r3.mcs", 5000, &bytes);
  RunResult r = Run({"-d", "1", "-i", "2", "-e", "-u", "-v", "-F", file, "--if=i2c"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(Has(r.out, "Placing")) << r.out;
  // The fixed 45 sectors of a slot that holds nothing, then the header's span.
  EXPECT_TRUE(Has(r.out, "(45 / 45 sectors)")) << r.out;
  EXPECT_EQ(Model().FlashBytes(2, bytes.size()), bytes);
  // Request 137 carries the image header. For this version its value is the image number, 2, as
  // there is no region to name.
  EXPECT_EQ(board.UsbRequests().end() !=
                std::find_if(board.UsbRequests().begin(), board.UsbRequests().end(),
                             [](const UsbRequest& q) { return q.request == 137 && q.value == 2; }),
            true);
  r = Run({"-d", "1", "--show-memory-layout", "--if=i2c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Showing the memory layout requires a configuration manager\n")) << r.out;
  // Before v0.9 the default image is read by request 85.
  r = Run({"-d", "1", "-i", "0", "-e", "--if=i2c"});
  // The guard of the default image must also work with the older way of reading it.
  EXPECT_TRUE(Has(r.out, "since it is the current\n       default image.")) << r.out;
}

// Over PCIe a boot takes both --force and a yes at the terminal. Without --force the command is
// refused outright, and with it the answer decides.
TEST_F(ConManTest, BootOverPcieNeedsForceAndAYes) {
  Board(profiles::Zyn5ConManPcie());
  RunResult r = Run({"-d", "1", "-i", "0", "-b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Booting an image directly is not allowed over PCIe.\n")) << r.out;
  r = Run({"-d", "1", "-i", "0", "-b", "--force"}, "n\n", true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "WARNING: Attempting to boot an image over PCIe. This may result in a system crash.\n"));
  EXPECT_TRUE(Model().booted.empty());
  r = Run({"-d", "1", "-i", "0", "-b", "--force"}, "y\n", true);
  EXPECT_EQ(r.status, 0) << r.out;
  // Exactly one boot is recorded, so the two refused runs before sent none.
  EXPECT_EQ(Model().booted, std::vector<uint8_t>{0});
  // Neither --force nor a yes replaces the check that the image is valid; image 1 has not been
  // written.
  r = Run({"-d", "1", "-i", "1", "-b", "--force"}, "y\n", true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "ERROR: Target image 1 is not a valid image.\n")) << r.out;
  // Over I2C no question is asked.
  Board(profiles::Zyn5ConManUsb3());
  r = Run({"-d", "1", "-i", "0", "-b", "--if=i2c"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Model().booted, std::vector<uint8_t>{0});
}

// ----------------------------------------------------------------- mends

TEST_F(ConManTest, AFailingI2CStepFailsTheCommand) {
  struct Row {
    // The I2C request that fails the first time it is used; the arguments beside it are those of a
    // command that depends on this request.
    uint32_t request;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {153, {"-i", "1", "-e", "--forceop"}}, // erase start
      {137, {"-i", "1", "-e", "-u"}},        // header
      {139, {"-i", "1", "-e", "-u"}},        // end of write
      {141, {"-i", "0", "-v"}},              // begin read-back
      {87, {"-i", "0", "-b"}},               // boot
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    // Image 1 exists so that the erase rows have something to erase. The fault is set last, after
    // the image is in place.
    Board(profiles::Zyn5ConManUsb3(), [&](ConManModel& m) {
      m.PutImage(1, 4, Pattern(100, 9));
      m.fail = {false, row.request, 1};
    });
    std::vector<uint8_t> bytes;
    std::vector<std::string> args = {"-d", "1", "--if=i2c", "-F", Image("zyn5_fw.mcs", 3000, &bytes)};
    // For the verify row, image 0 is given the very bytes of the file, so that the failing request
    // is the one reason for the run to fail.
    if (row.request == 141)
      Model().PutImage(0, 0, bytes);
    // Erase and boot take no file: cutting the list to three entries leaves "-d", "1" and
    // "--if=i2c" and drops "-F" with its path.
    if (row.request == 87 || row.request == 153)
      args.resize(3);
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: Failed to communicate with configuration manager.\n")) << r.out;
  }
  // The status reads say so too, and leave the caller's value alone.
  Board(profiles::Zyn5ConManUsb3());
  ZYNWrapper* w = Wrap(1);
  ASSERT_TRUE(w);
  // 9 is no answer the test sets up, so it shows below whether a failed read wrote to the caller's
  // variable.
  int32_t current = 9, status = 9;
  Model().FailAt(false, 84, 1);
  Model().boot_status = 0;
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->ReadCurrentImage(&current), 1); }),
            "ERROR: Failed to communicate with configuration manager.\n");
  Model().FailAt(false, 88, 1);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->ReadBootStatus(&status), 1); }),
            "ERROR: Failed to communicate with configuration manager.\n");
  EXPECT_EQ(current, 9);
  EXPECT_EQ(status, 9);
}

TEST_F(ConManTest, UnknownStateNeverLiftsAGuard) {
  // The controller stops answering after construction.
  Board(profiles::Zyn5ConManUsb3());
  // The wrapper is made while the controller still answers, because construction itself reads the
  // controller's version and would fail.
  ZYNWrapper* w = Wrap(1);
  ASSERT_TRUE(w);
  Model().controller_unreadable = true;
  // Read before the capture below begins, since Reader captures the output itself.
  std::unique_ptr<FileParser> file = Reader(Image("zyn5_fw.mcs", 3000));
  int32_t def = 7;
  const std::string out = Output([&] {
    ASSERT_EQ(w->SetImage(0), 0);
    EXPECT_EQ(w->ReadDefaultImage(&def), 1);
    // Image 0 is the default, but that cannot be read now. Not knowing it must count as a reason
    // to refuse the erase, not as permission.
    EXPECT_EQ(w->Erase(nullptr, false), 1);
    ASSERT_EQ(w->SetImage(1), 0);
    EXPECT_EQ(w->Update(file.get(), "", ""), 1);
    EXPECT_EQ(w->SetUuid("PCB-Q"), 1);
  });
  EXPECT_EQ(def, 7);
  EXPECT_TRUE(Has(out, "ERROR: Failed to communicate with USB controller.\n")) << out;
  // A failed read must not be explained as a feature the manager lacks, which would point the user
  // in the wrong direction.
  EXPECT_FALSE(Has(out, "does not support reading")) << out;
  EXPECT_TRUE(Log().empty());

  // A candidate read that fails over SPI keeps the erase from running.
  for (const ConManModel::Fault fault : {ConManModel::Fault{true, 4, 2}, ConManModel::Fault{true, 60, 1}}) {
    SCOPED_TRACE(fault.code);
    // Two different reads fail in turn: the second use of command 4, and the first use of command
    // 60. In both cases the candidate state stays unknown.
    Board(profiles::Zyn5ConManPcie(), [](ConManModel& m) { m.PutImage(1, 4, Pattern(100, 9)); });
    ZYNWrapper* spi = Wrap(0);
    ASSERT_TRUE(spi);
    Model().FailAt(fault.spi, fault.code, fault.nth);
    const std::string text = Output([&] {
      ASSERT_EQ(spi->SetImage(1), 0);
      // Erase is called with force set, which would lift the guard of the default image; an
      // unknown candidate must stop it all the same.
      EXPECT_EQ(spi->Erase(nullptr, true), 1);
    });
    EXPECT_TRUE(Has(text, "ERROR: Failed to read the candidate images; the erase cannot be checked against them.\n"))
        << text;
    EXPECT_TRUE(Log().empty());
  }
}

TEST_F(ConManTest, ResetAndPollsOnTheLibraryClock) {
  // Request 96 resets the USB controller that carries it: its answer may be
  // lost, the controller answering afterwards confirms the reset.
  Board(profiles::Zyn5ConManUsb3(), [](ConManModel& m) { m.fail = {false, 96, 1}; });
  // The reset request fails once, yet the run succeeds, because the controller answers when it is
  // asked afterwards.
  RunResult r = Run({"-d", "1", "--reset", "--if=i2c"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "INFO: Issuing reset of USB controller via the configuration manager.\n"));
  ZYNWrapper* w = Wrap(1);
  ASSERT_TRUE(w);
  // Now the controller stays silent after the reset, so there is no confirmation and Reset must
  // fail.
  Model().controller_unreadable = true;
  EXPECT_EQ(
      Output([&] { EXPECT_EQ(w->Reset(), 1); }),
      "INFO: Issuing reset of USB controller via the configuration manager.\nERROR: Failed to communicate with USB "
      "controller.\n");

  // An erase that never ends, over both transports and on the design.
  for (const bool spi : {false, true}) {
    Board(spi ? profiles::Zyn5ConManPcie() : profiles::Zyn5ConManUsb3(),
          [](ConManModel& m) { m.erase_never_ends = true; });
    const uint64_t start = m_clock->NowNs();
    r = Run({"-d", "1", "-i", "0", "-e", "--forceop", spi ? "--if=spi" : "--if=i2c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "ERROR: The erase did not complete within 600 s.\n")) << r.out;
    // The limit is kept in milliseconds and the clock counts nanoseconds, hence the factor of a
    // million. The message speaks of the same limit as 600 s.
    EXPECT_GE(m_clock->NowNs() - start, ZYNConManWrapper::kEraseTimeoutMs * 1000000ull);
  }
  // The design reports busy for the largest count the field can hold, so the separate limit of 60
  // s for the programming interface ends the wait.
  Board(profiles::Zyn5ConManUsb3(), [](ConManModel& m) { m.design_busy_polls = ~0u; });
  r = Run({"-d", "1", "--fpga=comm", "-e"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "INFO: Waiting for erase to complete.\nERROR: The erase did not complete within 60 s.\n"))
      << r.out;
}

// ------------------------------------------------ the programming wrapper

TEST_F(ConManTest, ProgrammingWrapperFileChecks) {
  Board(profiles::Zyn5ConManUsb3());
  ZYNWrapper* w = Wrap(1, 2);
  ASSERT_TRUE(w);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->CheckFlashId(), 0); }), "INFO: Read device ID 0x612B4043 (MachXO3LF-4300E)\n");
  struct Row {
    uint32_t extent;
    int result;
    const char* says;
  };
  // The limit of 100000 bytes is itself allowed, one byte more is not. Both round to 98 kB, since
  // 100000 / 1024 is about 97.7, so the message needs the exact byte counts as well.
  const Row rows[] = {
      {100000, 0, ""},
      {100001, 1,
       "ERROR: The file size is not expected to exceed 98 kB (100000 B)\n       but the target file is 98 kB (100001 "
       "B).\n"},
  };
  for (const Row& row : rows) {
    std::unique_ptr<FileParser> file = Reader(Image("zyn5_conman.mcs", row.extent));
    const std::string out = Output([&] { EXPECT_EQ(w->CheckFile(file.get()), row.result); });
    EXPECT_TRUE(Has(out, row.says)) << out;
  }
  WriteBytes(PathOf("zyn5_conman_empty.mcs"), ":00000001FF\n");
  std::unique_ptr<FileParser> empty = Reader(PathOf("zyn5_conman_empty.mcs"));
  // The file with only an end record must still give a parser, as the length of 0 is for CheckFile
  // to refuse.
  ASSERT_TRUE(empty);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->CheckFile(empty.get()), 1); }),
            "ERROR: Invalid file size 0 B, expected a strictly positive value.\n");
  // A name without the word asks; no terminal answers no.
  const RunResult r = Run({"-d", "1", "--fpga=comm", "-e", "-u", "-F", Image("zyn5_design.mcs", 100)});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "WARNING!: You are attempting to reprogram the configuration manager, \nbut the filename does "
                         "not contain the word \"conman\".\n"))
      << r.out;
  EXPECT_TRUE(Log().empty());
}

TEST_F(ConManTest, ProgrammingWrapperWritesWordsAndReportsMismatches) {
  FlashBoard& board = Board(profiles::Zyn5ConManUsb3());
  std::vector<uint8_t> bytes;
  // 1030 bytes are 1024 and 6 more, so the last piece is not a whole 8 bytes.
  const std::string file = Image("zyn5_conman.mcs", 1030, &bytes);
  RunResult r = Run({"-d", "1", "--fpga=comm", "-e", "-u", "-v", "-F", file});
  ASSERT_EQ(r.status, 0) << r.out;
  // The 6-byte last piece goes as 8, padded with erased bytes, and counts 8.
  std::vector<uint8_t> expected = bytes;
  expected.resize(1032, 0xFF);
  EXPECT_EQ(Model().design, expected);
  EXPECT_TRUE(Has(r.out, "(1032 / 1030 bytes)")) << r.out;
  // Overwritten at each write request 65, so after the loop it holds the length of the last data
  // piece; -1 would mean that no data was sent.
  long last_data = -1;
  for (const UsbRequest& q : board.UsbRequests())
    if (q.write && q.request == 65)
      last_data = q.length;
  EXPECT_EQ(last_data, 8);
  // The copy has the 1030 bytes of the file, without the two bytes of padding.
  EXPECT_EQ(zyntest::ReadFile(PathOf("readout.bit")), std::string(bytes.begin(), bytes.end()));
  // A differing byte: every one reported, the copy holds the device's bytes,
  // and the run fails.
  Model().readback_differs_at = 1029;
  r = Run({"-d", "1", "--fpga=comm", "-v", "-F", file});
  EXPECT_EQ(r.status, 1) << r.out;
  // 0x405 is 1029, the index of the last byte of the 1030, so the comparison must reach the very
  // end of the file.
  EXPECT_TRUE(Has(r.out, "\nERROR: Mismatch detected at byte 0x00000405!\n")) << r.out;
  std::string device(bytes.begin(), bytes.end());
  // Builds the bytes the device is expected to return: the model flips byte 1029 with 0x5A when it
  // is read back.
  device[1029] = char(uint8_t(device[1029]) ^ 0x5A);
  EXPECT_EQ(zyntest::ReadFile(PathOf("readout.bit")), device);
  EXPECT_TRUE(Has(r.out, "\nERROR: 1 bytes differ from the file.\nERROR: Flash image 0 does not hold this file. If a "
                         "write to it was cut, erase and update\n       the image again (--fpga=comm -e -u) to "
                         "restore it.\n"))
      << r.out;
  // A read-back cut by a failed request leaves the last whole copy.
  Model().readback_differs_at = -1;
  // The second read request fails, so the read-back has begun when it is cut. The copy must still
  // equal the one from the run before, with its flipped byte, and not hold a partial new one.
  Model().FailAt(false, 73, 2);
  r = Run({"-d", "1", "--fpga=comm", "-v", "-F", file});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(zyntest::ReadFile(PathOf("readout.bit")), device);
  Model().fail = {};
  // A design cut early differs in most of its bytes: the first few are
  // named, then their count and the options that write this design again.
  Model().readback_differs_at = -1;
  std::fill(Model().design.begin() + 16, Model().design.end(), 0xFF);
  // The design is now erased from byte 16 on. File bytes that are 0xFF themselves match an erased
  // byte, so they are left out of the expected count.
  const auto differing = std::count_if(bytes.begin() + 16, bytes.end(), [](uint8_t b) { return b != 0xFF; });
  // With 8 differences or fewer, the text about the first 8 would not apply and the checks below
  // would prove nothing.
  ASSERT_GT(differing, 8);
  r = Run({"-d", "1", "--fpga=comm", "-v", "-F", file});
  EXPECT_EQ(r.status, 1) << r.out;
  size_t lines = 0;
  for (size_t at = r.out.find("Mismatch detected"); at != std::string::npos; at = r.out.find("Mismatch detected", at + 1))
    ++lines;
  EXPECT_EQ(lines, 8u) << r.out;
  EXPECT_TRUE(Has(r.out, "\nERROR: " + std::to_string(differing) +
                             " bytes differ from the file (the first 8 are shown above).\nERROR: Flash image 0 does "
                             "not hold this file. If a write to it was cut, erase and update\n       the image again "
                             "(--fpga=comm -e -u) to restore it.\n"))
      << r.out;
  // Follows the options of the hint, with a verify, and so leaves the design whole for the next
  // step.
  ASSERT_EQ(Run({"-d", "1", "--fpga=comm", "-e", "-u", "-v", "-F", file}).status, 0);
  // A refused header sends no data.
  board.ClearLog();
  Model().FailAt(false, 64, 1);
  // Run without -e, so that no erase can enter the log: an empty log then means that no data
  // followed the failed header.
  r = Run({"-d", "1", "--fpga=comm", "-u", "-F", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(board.Log().empty());
}

} // namespace
