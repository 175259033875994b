// The wrappers of the USB-controller and processor-flash boards on
// simulated boards opened through the control unit: the flash road, the
// guards that keep a wrong file or board from being erased, the erase
// ranges and the bounded waits.
#include "FlashBoardTest.h"
#include "HexFiles.h"
#include "ZYNWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>

using namespace zynupdater;
using namespace zynupdater_test;

namespace {

// Every byte erased, compared in one block: a check byte by byte over 16 MiB
// of flash took most of a test's time under the race detector.
bool Erased(const std::vector<uint8_t>& flash) {
  return flash.empty() || (flash[0] == 0xFF && std::memcmp(flash.data(), flash.data() + 1, flash.size() - 1) == 0);
}

struct BoardRow {
  const char* name;
  FlashBoardProfile (*profile)();
  const std::type_info& wrapper;
  uint32_t fpga_id;
  bool erases;
  int32_t image;
};

const BoardRow kBoards[] = {
    {"V5 PCIe", profiles::V5Pcie, typeid(ZYNV5FPGAWrapper), kV5Id, false, 0},
    {"V5 USB", profiles::V5Usb2, typeid(ZYNV5USBWrapper), kV5Id, true, 0},
    {"V6 PCIe", profiles::V6Pcie, typeid(ZYNV6FPGAWrapper), kV6Id, true, 0},
    {"V6 USB", profiles::V6Usb2, typeid(ZYNV6USBWrapper), kV6Id, true, 0},
    {"V6 USB 3", profiles::V6Usb3, typeid(ZYNV6USBWrapper), kV6Id, true, 0},
    {"ZYN21 USB", profiles::Zyn21Usb2, typeid(ZYN21Wrapper), kZyn21Id, true, 0},
};

class WrapperTest : public FlashBoardTest {
protected:
  // Opens the board and makes its wrapper for FPGA 1.
  ZYNWrapper* Wrap(const FlashBoardProfile& profile, bool image_given = false) {
    m_wrapper.reset();
    ZYN* device = Open(profile);
    if (!device)
      return nullptr;
    Output([&] { m_wrapper.reset(CreateFlashWrapper(device, 1, image_given)); });
    return m_wrapper.get();
  }
  std::unique_ptr<FileParser> Parser(const std::string& text) {
    WriteBytes(PathOf("image.mcs"), text);
    std::unique_ptr<FileParser> p;
    Output([&] { CreateFileParser(PathOf("image.mcs"), &p); });
    return p;
  }
  // The flash road as the program runs it, up to the first failure: the
  // step that failed, or "" when all passed.
  std::string Road(FileParser& file, bool erase, std::string* out = nullptr) {
    ZYNWrapper& w = *m_wrapper;
    std::string failed;
    const std::string o = Output([&] {
      if (file.Parse())
        failed = "Parse";
      else if (w.CheckFpgaId(file.FpgaId()))
        failed = "CheckFpgaId";
      else if (w.BeginFlashAccess())
        failed = "BeginFlashAccess";
      else if (w.CheckFlashId())
        failed = "CheckFlashId";
      else if (w.CheckFile(&file))
        failed = "CheckFile";
      else if (erase && w.Erase(&file, false))
        failed = "Erase";
      else if (w.Update(&file, "", ""))
        failed = "Update";
      else if (w.Verify(&file))
        failed = "Verify";
      else if (w.EndFlashAccess())
        failed = "EndFlashAccess";
    });
    if (out)
      *out = o;
    return failed;
  }
  uint64_t ImageBase(const BoardRow& row, int32_t image) const {
    if (image == 0)
      return 0;
    return row.wrapper == typeid(ZYNV5FPGAWrapper) ? ZYNV5FPGAWrapper::kImage1Offset : ZYNV6FPGAWrapper::kImage1Start;
  }

  void TearDown() override {
    m_wrapper.reset();
    FlashBoardTest::TearDown();
  }

  std::unique_ptr<ZYNWrapper> m_wrapper;
};

TEST_F(WrapperTest, EachBoardTakesAFileWithHolesAndAnOddLength) {
  for (const BoardRow& row : kBoards) {
    SCOPED_TRACE(row.name);
    ZYNWrapper* w = Wrap(row.profile());
    ASSERT_NE(w, nullptr) << ErrorLines();
    EXPECT_EQ(typeid(*w), row.wrapper);
    std::vector<uint8_t> expected;
    auto file = Parser(FirmwareImage(row.fpga_id, 1001, &expected));
    // A board whose flash holds something else: erase must make way.
    if (row.erases)
      std::fill(m_board->Flash().begin(), m_board->Flash().begin() + 2048, 0x5A);
    std::string out;
    EXPECT_EQ(Road(*file, row.erases, &out), "") << out;
    const std::vector<uint8_t>& flash = m_board->Flash();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin())) << out;
    EXPECT_EQ(file->DataLength(), 1001u);
    if (auto* usb = dynamic_cast<ZYNUSBFlashWrapper*>(w)) {
      // Chunks of the block size, the last padded to whole words.
      const uint32_t block = row.profile == profiles::V6Usb3 ? 256 : 64;
      EXPECT_EQ(usb->UsbBlockSize(), block);
      std::vector<long> lengths;
      for (const UsbRequest& u : m_board->UsbRequests())
        if (u.request == 138)
          lengths.push_back(u.length);
      ASSERT_EQ(lengths.size(), (1001 + block - 1) / block);
      EXPECT_EQ(lengths.back(), long((1001 % block + 3) & ~3u));
    }

    // A byte changed in flash is found where it lies.
    m_board->Flash()[0x155] ^= 0x01;
    out = Output([&] { EXPECT_EQ(w->Verify(file.get()), 1); });
    EXPECT_NE(out.find("ERROR: Mismatch detected at byte 0x00000155!"), std::string::npos) << out;
  }
}

TEST_F(WrapperTest, SecondImagesLieBehindTheFirst) {
  for (const BoardRow& row : {kBoards[0], kBoards[2]}) {
    SCOPED_TRACE(row.name);
    ZYNWrapper* w = Wrap(row.profile());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->SetImage(1), 0);
    std::vector<uint8_t> expected;
    auto file = Parser(FirmwareImage(row.fpga_id, 3000, &expected));
    std::string out;
    EXPECT_EQ(Road(*file, row.erases, &out), "") << out;
    const uint64_t base = ImageBase(row, 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m_board->Flash().begin() + long(base)));
    EXPECT_EQ(m_board->Flash()[0], 0xFF); // image 0 untouched
  }
}

TEST_F(WrapperTest, GuardsRefuseBeforeTheFirstErase) {
  struct Fault {
    const char* what;
    const char* step;
  };
  const Fault faults[] = {{"wrong FPGA ID", "CheckFpgaId"}, {"wrong flash ID", "CheckFlashId"},
                          {"empty stream", "CheckFile"},    {"larger than the area", "CheckFile"},
                          {"record going backwards", "Parse"}};
  for (const BoardRow& row : kBoards) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(row.name) + ": " + fault.what);
      // The V5 processor path reads no flash ID.
      if (row.wrapper == typeid(ZYNV5FPGAWrapper) && fault.step == std::string("CheckFlashId"))
        continue;
      FlashBoardProfile profile = row.profile();
      if (fault.step == std::string("CheckFlashId")) {
        profile.usb_flash_id = 0x12345678;
        profile.spi_flash_id = 0x123456;
      }
      ZYNWrapper* w = Wrap(profile);
      ASSERT_NE(w, nullptr);
      std::string text;
      const std::string what = fault.what;
      if (what == "wrong FPGA ID")
        text = FirmwareImage(0x01234093, 1001);
      else if (what == "larger than the area")
        text = FirmwareImage(row.fpga_id, 1001) + "";
      else if (what == "record going backwards")
        text = HexText().Data(0x100, Pattern(16, 1)).Data(0x80, Pattern(16, 2)).End().Text();
      else
        text = FirmwareImage(row.fpga_id, 1001);
      auto file = Parser(text);
      std::string failed, out;
      if (what == "empty stream") {
        file = Parser(HexText().End().Text());
        Output([&] { file->Parse(); });
        out = Output([&] { failed = w->CheckFile(file.get()) ? "CheckFile" : ""; });
        EXPECT_EQ(out, "ERROR: Invalid file size 0 B, expected a strictly positive value.\n");
      } else if (what == "larger than the area") {
        const uint64_t area = row.wrapper == typeid(ZYN21Wrapper)          ? 256u * 65536
                              : row.wrapper == typeid(ZYNV5FPGAWrapper) ||
                                      row.wrapper == typeid(ZYNV5USBWrapper) ? 1636800u
                                                                              : 0x500000u;
        // One data byte just past the area, the identification in front.
        HexText big;
        big.Data(0, {0x30, 0x01, 0x80, 0x01, uint8_t(row.fpga_id >> 24), uint8_t(row.fpga_id >> 16),
                     uint8_t(row.fpga_id >> 8), uint8_t(row.fpga_id)});
        big.Linear(uint16_t(area >> 16)).Data(uint16_t(area), {0x42});
        file = Parser(big.End().Text());
        failed = Road(*file, row.erases, &out);
        EXPECT_EQ(file->DataLength(), area + 1);
        EXPECT_NE(out.find("does not fit flash image 0"), std::string::npos) << out;
        // Exactly the area passes the check.
        HexText fits;
        fits.Data(0, {0x30, 0x01, 0x80, 0x01, uint8_t(row.fpga_id >> 24), uint8_t(row.fpga_id >> 16),
                      uint8_t(row.fpga_id >> 8), uint8_t(row.fpga_id)});
        fits.Linear(uint16_t((area - 1) >> 16)).Data(uint16_t(area - 1), {0x42});
        auto ok = Parser(fits.End().Text());
        Output([&] {
          ok->Parse();
          EXPECT_EQ(w->CheckFile(ok.get()), 0);
        });
      } else {
        failed = Road(*file, row.erases, &out);
      }
      EXPECT_EQ(failed, fault.step) << out;
      EXPECT_TRUE(m_board->Log().empty());
      EXPECT_TRUE(Erased(m_board->Flash()));
    }
  }
}

TEST_F(WrapperTest, AreaBounds) {
  struct Row {
    const char* what;
    FlashBoardProfile (*profile)();
    int32_t image;
    uint64_t area;
  };
  const Row rows[] = {
      {"V5 image 0", profiles::V5Pcie, 0, 1636800},
      {"V5 image 1 to the end of the flash", profiles::V5Pcie, 1, 8192 * 528 - 1636800},
      {"V6 image 0", profiles::V6Pcie, 0, 0x500000},
      {"V6 image 1 to the 24-bit cap", profiles::V6Pcie, 1, 0x1000000 - 0x500000},
      {"V6 USB", profiles::V6Usb2, 0, 0x500000},
      {"ZYN21: the 256 blocks its erase covers", profiles::Zyn21Usb2, 0, 256 * 65536},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ZYNWrapper* w = Wrap(r.profile());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->SetImage(r.image), 0);
    for (uint64_t extent : {r.area, r.area + 1}) {
      const uint32_t last = uint32_t(extent - 1);
      auto file = Parser(HexText().Linear(uint16_t(last >> 16)).Data(uint16_t(last), {0x42}).End().Text());
      Output([&] { ASSERT_EQ(file->Parse(), 0); });
      EXPECT_EQ(Output([&] { EXPECT_EQ(w->CheckFile(file.get()), extent > r.area ? 1 : 0); }).empty(),
                extent == r.area);
    }
  }
}

TEST_F(WrapperTest, V6SectorRanges) {
  struct Row {
    uint32_t flash_id;
    int32_t image;
    int64_t extent; // -1: no file
    uint64_t first, last;
  };
  const Row rows[] = {
      {0x010219, 1, -1, 80, 255}, // nothing past the 3-byte addresses: image 0 stays
      {0x202018, 1, -1, 20, 63},
      {0x010219, 0, -1, 0, 79},
      {0x202018, 0, -1, 0, 19},
      {0x010219, 0, 0x500000, 0, 79}, // a full image 0 leaves sector 80 alone
      {0x202018, 0, 0x500000, 0, 19},
      {0x010219, 0, 0x10001, 0, 1},
      {0x010219, 1, 0x10000, 80, 80},
      {0x010219, 1, 0xB00000, 80, 255},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.flash_id) + " image " + std::to_string(r.image) + " extent " +
                 std::to_string(r.extent));
    FlashBoardProfile profile = profiles::V6Pcie();
    profile.spi_flash_id = r.flash_id;
    ZYNWrapper* w = Wrap(profile);
    ASSERT_NE(w, nullptr);
    std::unique_ptr<FileParser> file;
    if (r.extent >= 0) {
      const uint32_t last = uint32_t(r.extent - 1);
      file = Parser(HexText().Linear(uint16_t(last >> 16)).Data(uint16_t(last), {0x42}).End().Text());
      Output([&] { ASSERT_EQ(file->Parse(), 0); });
    }
    std::string out = Output([&] {
      ASSERT_EQ(w->SetImage(r.image), 0);
      ASSERT_EQ(w->CheckFlashId(), 0);
      ASSERT_EQ(w->CheckFile(file.get()), 0);
      ASSERT_EQ(w->Erase(file.get(), false), 0);
    });
    std::vector<uint64_t> expected;
    for (uint64_t s = r.first; s <= r.last; ++s)
      expected.push_back(s);
    EXPECT_EQ(m_board->ErasedSectors(), expected);
    char last_line[64];
    std::snprintf(last_line, sizeof last_line, "Erasing sector %04u in range [%04u to %04u]\n", unsigned(r.last),
                  unsigned(r.first), unsigned(r.last));
    EXPECT_EQ(out.substr(out.size() - std::strlen(last_line)), last_line);
  }
}

TEST_F(WrapperTest, Zyn21BlockErase) {
  struct Row {
    int64_t extent;
    unsigned blocks;
  };
  for (const Row& r : {Row{65537, 2}, Row{-1, 256}, Row{65536, 1}, Row{0, 0}}) {
    SCOPED_TRACE(r.extent);
    ZYNWrapper* w = Wrap(profiles::Zyn21Usb2());
    ASSERT_NE(w, nullptr);
    std::unique_ptr<FileParser> file;
    if (r.extent == 0) {
      file = Parser(HexText().End().Text());
    } else if (r.extent > 0) {
      const uint32_t last = uint32_t(r.extent - 1);
      file = Parser(HexText().Linear(uint16_t(last >> 16)).Data(uint16_t(last), {0x42}).End().Text());
    }
    if (file)
      Output([&] { file->Parse(); });
    const std::string out = Output([&] { EXPECT_EQ(w->Erase(file.get(), false), 0); });
    unsigned erases = 0;
    for (const UsbRequest& u : m_board->UsbRequests())
      if (u.request == 153) {
        EXPECT_EQ(u.value, erases++);
      }
    EXPECT_EQ(erases, r.blocks);
    if (r.blocks == 0)
      EXPECT_EQ(out, "");
    else
      EXPECT_EQ(out.substr(0, 23), "Erasing block 0000/" + [&] { char b[16]; std::snprintf(b, sizeof b, "%04u", r.blocks - 1); return std::string(b); }());
  }
}

TEST_F(WrapperTest, Zyn21EraseRetriesABlock) {
  ZYNWrapper* w = Wrap(profiles::Zyn21Usb2());
  ASSERT_NE(w, nullptr);
  const uint64_t before = m_clock->WaitedNs();
  // Block 0's first 18 attempts fail: the 19th gets through.
  m_board->fail_request = unsigned(m_board->UsbRequests().size()) + 1;
  m_board->fail_count = 18;
  Output([&] { EXPECT_EQ(w->Erase(nullptr, false), 0); });
  EXPECT_EQ(m_clock->WaitedNs() - before, 18 * 100 * 1000000ull);
  // 19 failures give up.
  m_board->fail_request = unsigned(m_board->UsbRequests().size()) + 1;
  m_board->fail_count = 19;
  const std::string out = Output([&] { EXPECT_EQ(w->Erase(nullptr, false), 1); });
  EXPECT_NE(out.find("ERROR WHILE ERASING BLOCK"), std::string::npos);
}

TEST_F(WrapperTest, EveryUsbRequestIsChecked) {
  struct Row {
    const char* board;
    FlashBoardProfile (*profile)();
    uint32_t request;
    const char* step;
  };
  const Row rows[] = {
      {"V6 USB", profiles::V6Usb2, 153, "Erase"},  {"V6 USB", profiles::V6Usb2, 137, "Update"},
      {"V6 USB", profiles::V6Usb2, 139, "Update"}, {"V5 USB", profiles::V5Usb2, 138, "Update"},
      {"ZYN21", profiles::Zyn21Usb2, 141, "Verify"}, {"ZYN21", profiles::Zyn21Usb2, 142, "Verify"},
      {"ZYN21", profiles::Zyn21Usb2, 143, "Verify"}, {"ZYN21", profiles::Zyn21Usb2, 136, "EndFlashAccess"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.board) + " " + std::to_string(r.request));
    ZYNWrapper* w = Wrap(r.profile());
    ASSERT_NE(w, nullptr);
    const uint32_t id = r.profile().family == 7 ? kZyn21Id : r.profile().family == 6 ? kV6Id : kV5Id;
    auto file = Parser(FirmwareImage(id, 700));
    m_board->fail_usb_request = r.request;
    EXPECT_EQ(Road(*file, true), r.step);
  }
}

TEST_F(WrapperTest, V6UsbEraseWaitsOnTheClock) {
  ZYNWrapper* w = Wrap(profiles::V6Usb2());
  ASSERT_NE(w, nullptr);
  const uint64_t before = m_clock->WaitedNs();
  const std::string out = Output([&] { EXPECT_EQ(w->Erase(nullptr, false), 0); });
  EXPECT_EQ(m_clock->WaitedNs() - before, 130ull * 1000000000ull);
  EXPECT_EQ(out.substr(0, 21), "Performing erase:  0%");
  EXPECT_EQ(out.substr(out.size() - 22), "Performing erase:100%\n");
}

TEST_F(WrapperTest, PollsTimeOut) {
  struct Row {
    const char* what;
    FlashBoardProfile (*profile)();
    bool erase;
    const char* message;
    uint64_t limit_ms;
  };
  const Row rows[] = {
      {"V5 page write", profiles::V5Pcie, false, "waiting for the flash to write a page", kPageWriteTimeoutMs},
      {"V6 block write", profiles::V6Pcie, false, "waiting for the flash to write a block", kPageWriteTimeoutMs},
      {"V6 sector erase", profiles::V6Pcie, true, "waiting for the flash to erase sector 0", kSectorEraseTimeoutMs},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ZYNWrapper* w = Wrap(r.profile());
    ASSERT_NE(w, nullptr);
    auto file = Parser(FirmwareImage(r.profile().family == 5 ? kV5Id : kV6Id, 700));
    Output([&] {
      file->Parse();
      w->BeginFlashAccess();
      w->CheckFlashId();
    });
    m_board->busy_stuck = true;
    const uint64_t before = m_clock->NowNs();
    const std::string out = Output([&] { EXPECT_EQ(r.erase ? w->Erase(file.get(), false) : w->Update(file.get(), "", ""), 1); });
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_GE(m_clock->NowNs() - before, r.limit_ms * 1000000ull);
    EXPECT_LE(m_clock->NowNs() - before, (r.limit_ms + 10) * 1000000ull);
  }
}

TEST_F(WrapperTest, BootloaderEntry) {
  ZYNWrapper* w = Wrap(profiles::V6Pcie());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->BeginFlashAccess(), 0); }),
            "INFO: The selected device requires bootloader for access to flash, rebooting.\n");
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->BeginFlashAccess(), 0); }), "");
  FlashBoardProfile p = profiles::V6Pcie();
  p.bootloader_after_reboot = false;
  w = Wrap(p);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->BeginFlashAccess(), 1); }),
            "INFO: The selected device requires bootloader for access to flash, rebooting.\nERROR: Bootloader not found.\n");
  // Types that write without it never reboot.
  p.type = 721;
  w = Wrap(p);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Output([&] { EXPECT_EQ(w->BeginFlashAccess(), 0); }), "");
}

TEST_F(WrapperTest, ChoiceOfWrapper) {
  FlashBoardProfile p = profiles::V5Pcie();
  p.type = 326;
  ZYN* device = Open(p);
  ASSERT_NE(device, nullptr);
  ZYNWrapper* w = nullptr;
  std::string out = Output([&] { w = CreateFlashWrapper(device, 1, false); });
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(out, "ERROR: Firmware upload via PCIe is not supported for V5 digitizers other than ZYN509.\n");
  EXPECT_TRUE(m_board->Log().empty());
  p = profiles::V6Usb2();
  p.family = 4;
  device = Open(p);
  ASSERT_NE(device, nullptr);
  out = Output([&] { w = CreateFlashWrapper(device, 1, false); });
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(out, "ERROR: Unknown Product Family 4.\n");
  // With an image given, a live V6 on USB is written through its processor.
  device = Open(profiles::V6Usb2());
  std::unique_ptr<ZYNWrapper> chosen(CreateFlashWrapper(device, -1, true));
  EXPECT_EQ(typeid(*chosen), typeid(ZYNV6FPGAWrapper));
  chosen.reset(CreateFlashWrapper(device, -1, false));
  EXPECT_EQ(typeid(*chosen), typeid(ZYNV6USBWrapper));
  EXPECT_EQ(static_cast<ZYNV6USBWrapper&>(*chosen).UsbBlockSize(), 64u);
  EXPECT_EQ(chosen->Fpga(), 1);
}

TEST_F(WrapperTest, SelectionsAndIdentity) {
  ZYNWrapper* v5 = Wrap(profiles::V5Pcie());
  ASSERT_NE(v5, nullptr);
  struct Row {
    int32_t fpga;
    int result;
    const char* message;
  };
  for (const Row& r : {Row{-1, 1, "ERROR: FPGA number must be entered for this device.\n"}, Row{1, 0, ""},
                       Row{2, 0, ""}, Row{3, 1, "ERROR: FPGA number 3 not allowed.\n"}}) {
    EXPECT_EQ(Output([&] { EXPECT_EQ(v5->SetFpga(r.fpga), r.result); }), r.message);
  }
  // The second FPGA's part is accepted only for FPGA 2.
  ASSERT_EQ(v5->SetFpga(1), 0);
  EXPECT_EQ(Output([&] { EXPECT_EQ(v5->CheckFpgaId(0x02A6E093), 1); }),
            "ERROR: File FPGA ID 0x02A6E093 does not match target device.\n");
  EXPECT_EQ(v5->CheckFpgaId(kV5Id), 0);
  ASSERT_EQ(v5->SetFpga(2), 0);
  EXPECT_EQ(v5->CheckFpgaId(0x02A6E093), 0);
  EXPECT_EQ(Output([&] { EXPECT_EQ(v5->SetImage(2), 1); }), "ERROR: Only image 0 or 1 are allowed for V6 digitizers.\n");
  int32_t image = 7, count = 0;
  EXPECT_EQ(Output([&] { EXPECT_EQ(v5->GetDefaultImage(&image), 1); }),
            "ERROR: Image number must be specified for this device.\n"
            "INFO: Image 0 is the primary image and can contain either a bootloader\n      or a complete firmware.\n"
            "INFO: Image 1 is the secondary image and can contain firmware, but only\n"
            "      if a bootloader is present in image 0.\n");
  EXPECT_EQ(v5->GetNofImages(&count), 0);
  EXPECT_EQ(count, 2);
  char description[32] = {0};
  EXPECT_EQ(v5->GetImageInfo(1, nullptr, nullptr, nullptr, description), 0);
  EXPECT_STREQ(description, "Secondary");
  // Fixed images without metadata: no image table, one line says so.
  EXPECT_EQ(Output([&] { EXPECT_EQ(v5->ListImages(), 1); }),
            "ERROR: Listing images is not supported on this platform.\n");
  EXPECT_EQ(Output([&] { EXPECT_EQ(v5->Erase(nullptr, false), 1); }),
            "ERROR: Erase is not implemented (and not needed) for V5 digitizers.\n");
  EXPECT_EQ(Output([&] { v5->PrintInfo(); }),
            "Digitizer:            ZYN509\nSerial no:            SPD-05001\nProduct family:       5\n"
            "Current firmware rev: 1234\n");

  ZYNWrapper* usb5 = Wrap(profiles::V5Usb2());
  ASSERT_NE(usb5, nullptr);
  EXPECT_EQ(Output([&] { EXPECT_EQ(usb5->SetImage(1), 1); }), "ERROR: Only image 0 is allowed for V6 via USB.\n");
  ZYNWrapper* k7 = Wrap(profiles::Zyn21Usb2());
  ASSERT_NE(k7, nullptr);
  EXPECT_EQ(k7->SetFpga(-1), 0);
  EXPECT_EQ(k7->Fpga(), 1);
  EXPECT_EQ(Output([&] { EXPECT_EQ(k7->SetImage(1), 1); }), "ERROR: Only image 0 is allowed for K7 family right now.\n");
  uint32_t size = 0;
  EXPECT_EQ(k7->GetImageInfo(0, nullptr, &size, nullptr, nullptr), 0);
  EXPECT_EQ(size, 0x08000000u);
  EXPECT_EQ(Output([&] { EXPECT_EQ(k7->Boot(false), 1); }), "ERROR: Booting an image is not supported on this platform.\n");
}

TEST(Progress, LineAndSizes) {
  testing::internal::CaptureStdout();
  ProgressLine line(1000);
  for (uint64_t done : {256u, 512u, 768u, 1000u})
    line.Show(done);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string t25 = "25 % completed - (256 / 1000 bytes)", t51 = "51 % completed - (512 / 1000 bytes)",
                    t76 = "76 % completed - (768 / 1000 bytes)";
  EXPECT_EQ(out, t25 + std::string(t25.size(), '\b') + t51 + std::string(t51.size(), '\b') + t76 +
                     std::string(t76.size(), '\b') + "100 % completed - (1000 / 1000 bytes)");
  struct Row {
    uint64_t bytes;
    const char* text;
  };
  for (const Row& r : {Row{1023, "1023 B"}, Row{1024, "1 kB"}, Row{1025, "2 kB"}, Row{100000, "98 kB"},
                       Row{1048576, "1 MB"}, Row{1048577, "2 MB"}})
    EXPECT_EQ(FormatByteSize(r.bytes), r.text);
}

} // namespace
