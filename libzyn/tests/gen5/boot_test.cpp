// Boots of the Gen5/6 bases between the bootloader and application images
// on simulated boards over PCIe, USB 2.0 and USB 3, with the board's faults.
#include "DataPathStandIn.h"
#include "Gen6Board.h"

#include "ZYNConstants.h"

#include <cstring>
#include <vector>

namespace zyntest {
namespace {

using namespace profiles;

// The Gen6 stand-in bank: the classic rows and the Gen6 registers.
const regdef* Gen6BootBank() { return Gen6Bank(); }

// Unlike Gen6Data, which keeps the default classic bank, this model gets the bank that also names
// the Gen6 registers.
class Gen6Boot : public DataStandIn<ZYNV6> {
public:
  explicit Gen6Boot(HWIF* hwif) : DataStandIn<ZYNV6>(hwif, 9000, true, Gen6BootBank()) {}
};

// What Inject can break. In the cases below, kHeaderSave, kDmaClose and kRequestWrite end the boot
// before the board reboots; the other faults come with one reboot.
enum class Fault {
  kNone,
  kHeaderSave,
  kDmaClose,
  kHeaderRestore,
  kRequestWrite,
  kStartBitSticks,
  kWrongImage,
  kRevisionZero,
  // Three failures are within the retries of the Gen5 boot but already fail the Gen6 one; eleven
  // exhaust the Gen5 retries too.
  kReconnectFails3,
  kReconnectFails11,
};

// A failure logged without a code of its own.
constexpr unsigned kUnspecified = ERROR_CODE_UNSPECIFIED_ERROR_OCCURRED;

struct BootCase {
  const char* name;
  unsigned generation;
  BoardProfile (*profile)();
  bool in_bootloader; // the image the board runs at the start
  uint32_t application_revision;
  // 0 is the bootloader, at flash address 0; 1 is the application, at boot.application_address.
  unsigned image; // ReBootZYNFromFlash's image
  Fault fault;
  int result;
  unsigned error;     // last error code, 0 for none recorded by the boot
  // Has to appear exactly once, so a text that the boot repeats does not fit here.
  const char* logged; // a line the boot logs
  unsigned reboots;
};

class BootFixture : public Gen5DeviceTest {
protected:
  // The hook captures this and reads m_generation when a device is created, so one product ID and
  // the Gen5 board profiles serve both generations.
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    zyn::SetDeviceClassHook([this](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (transport == nullptr || product_id != Gen5Data::kProductId)
        return nullptr;
      if (m_generation == 6)
        return new Gen6Boot(transport);
      return new Gen5Data(transport);
    });
  }
  const regdef* Bank() { return m_generation == 6 ? Gen6BootBank() : rb_classic; }
  uint32_t Address(const char* name) {
    uint32_t address = 0;
    EXPECT_TRUE(zyn::gen5::FindRegister(Bank(), name, &address)) << name;
    return address;
  }
  std::vector<uint32_t> WritesTo(uint32_t address) {
    std::vector<uint32_t> values;
    for (const auto& w : m_processor->RegisterWrites())
      if (w.first == address)
        values.push_back(w.second);
    return values;
  }
  // The board in one of its images; its configuration header a pattern.
  ZYNGen5_6& Open(const BootCase& c) {
    // Set before Find(), because the hook picks the model by it.
    m_generation = c.generation;
    BoardProfile profile = c.profile();
    profile.dma_engine = 0;
    Gen5Processor& p = Place(profile);
    p.UseBank(Bank());
    // The boot state is complete before Find(), since the device reads its revision while it
    // opens.
    p.boot.generation = c.generation;
    p.boot.application_address = c.generation == 6 ? 0x500000 : 1636800;
    p.boot.application_revision = c.application_revision;
    p.boot.in_bootloader = c.in_bootloader;
    p.StartBoot();
    FeedDataPath(p);
    if (m_node != nullptr) {
      // Word k holds 0xC0DE0000 + k, so a restored header can be told from an empty or shifted
      // one; word 15 holds 0xC0DE000F.
      for (unsigned k = 0; k < 16; ++k)
        m_node->board.ConfigSpace()[k] = 0xC0DE0000u + k;
    }
    EXPECT_EQ(Find(), 1) << ErrorLines();
    // Drops the traffic of the opening, so tests that count writes or packets see the boot alone.
    p.ClearLog();
    return Device<ZYNGen5_6>();
  }
  // Call it after Open(), so the device is found undisturbed and the fault meets the boot. The
  // reconnect faults need a USB 3 board, as m_bridge is null on the others.
  void Inject(Fault fault) {
    Gen5Processor& p = *m_processor;
    switch (fault) {
    case Fault::kHeaderSave:
      m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_READ_CONFIG);
      break;
    case Fault::kDmaClose:
      m_driver->fail_munmap = true;
      break;
    case Fault::kHeaderRestore:
      m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_WRITE_CONFIG);
      break;
    case Fault::kRequestWrite:
      // The generations request the reboot through different registers, so the one that fails
      // differs too.
      p.faults.failing_register = m_generation == 6 ? 0x2802 : Address("FPGA_REBOOT_CTRL_ADDR");
      break;
    case Fault::kStartBitSticks:
      p.boot.start_bit_sticks = true;
      break;
    case Fault::kWrongImage:
      p.boot.wrong_image = true;
      break;
    case Fault::kRevisionZero:
      p.boot.revision_zero = true;
      break;
    case Fault::kReconnectFails3:
      m_bridge->reconnect_failures = 3;
      break;
    case Fault::kReconnectFails11:
      m_bridge->reconnect_failures = 11;
      break;
    case Fault::kNone:
      break;
    }
  }
  unsigned m_generation = 5;
};

class BootTest : public BootFixture, public testing::WithParamInterface<BootCase> {};

TEST_P(BootTest, RebootsIntoTheRequestedImage) {
  const BootCase& c = GetParam();
  ZYNGen5_6& d = Open(c);
  Inject(c.fault);
  // The clock's total may include waits from the opening, so the boot's share is taken as a
  // difference.
  const uint64_t waited = m_clock->WaitedNs();
  // An error recorded while opening would still stand, so a case with error 0 expects this value
  // to be unchanged rather than zero.
  const unsigned untouched = unsigned(d.GetLastError());
  EXPECT_EQ(d.ReBootZYNFromFlash(c.image), c.result) << ErrorLines();
  EXPECT_EQ(m_processor->reboots, c.reboots);
  EXPECT_EQ(Count(c.logged), 1u) << c.logged << "\n" << DeviceLog();
  EXPECT_EQ(Count("Boot SUCCESS!"), c.result ? 1u : 0u);
  EXPECT_EQ(unsigned(d.GetLastError()), c.error ? c.error : untouched) << ErrorLines();
  if (c.reboots > 0) {
    EXPECT_EQ(m_processor->reboot_addresses.at(0), c.image == 0 ? 0u : m_processor->boot.application_address);
    // 6 s for the reboot; a Gen6 board on USB 2.0 first settles for 3 s.
    const bool settles = c.generation == 6 && m_usb2 != nullptr;
    // The times are simulated nanoseconds, 6 s + 3 s = 9,000,000,000 for the settling board, and
    // lower bounds: retries may add to them.
    EXPECT_GE(m_clock->WaitedNs() - waited, settles ? 9000000000ull : 6000000000ull);
  }
  // A PCIe board that rebooted has its header back when the boot restored it.
  if (m_node != nullptr && c.reboots > 0 && c.fault != Fault::kHeaderRestore) {
    // Word 15 is the last of the header, so a restore that stops early fails here.
    EXPECT_EQ(m_node->board.ConfigSpace()[15], 0xC0DE000Fu);
  }
}

// Gen5 revision 30001 takes the register sequence; Gen6 firmware above
// 18584 the 0x2800 registers, at or below it the request bit.
const BootCase kBootCases[] = {
    {"gen5_pcie_to_bootloader", 5, Gen5Pcie, false, 30001, 0, Fault::kNone, 1, 0,
     "Current COMM-FPGA BOOTLOADER (DESTINATION) revision: 30000", 1},
    {"gen5_pcie_to_application", 5, Gen5Pcie, true, 30001, 1, Fault::kNone, 1, 0,
     "Current COMM-FPGA FIRMWARE (DESTINATION) revision: 30001", 1},
    {"gen5_usb2_to_application", 5, Gen5Usb2, true, 30001, 1, Fault::kNone, 1, 0, "Boot SUCCESS!", 1},
    {"gen5_usb3_to_bootloader", 5, Gen5Usb3, false, 30001, 0, Fault::kNone, 1, 0,
     "Current COMM-FPGA FIRMWARE (START) revision: 30001", 1},
    {"gen5_header_save_fails", 5, Gen5Pcie, false, 30001, 0, Fault::kHeaderSave, 0, 0x7004, "ERROR:7003", 0},
    {"gen5_dma_close_fails", 5, Gen5Pcie, false, 30001, 0, Fault::kDmaClose, 0, 0x7004,
     "Backup PCI Configuration Space Header...", 0},
    {"gen5_header_restore_fails", 5, Gen5Pcie, false, 30001, 0, Fault::kHeaderRestore, 0, kUnspecified,
     "Restoring PCI Configuration Space Header...", 1},
    {"gen5_start_bit_sticks", 5, Gen5Pcie, false, 30001, 0, Fault::kStartBitSticks, 0, kUnspecified,
     "FPGA has NOT been reset.", 1},
    {"gen5_wrong_image_is_a_warning", 5, Gen5Pcie, false, 30001, 0, Fault::kWrongImage, 1, 0,
     "Current destination does not match intended destination!", 1},
    {"gen5_revision_zero", 5, Gen5Usb2, false, 30001, 0, Fault::kRevisionZero, 0, kUnspecified,
     "Failed to retrieve valid FPGA revision!", 1},
    {"gen5_usb3_reconnects_on_the_fourth_try", 5, Gen5Usb3, false, 30001, 0, Fault::kReconnectFails3, 1, 0,
     "Retrying USB reconnection...2", 1},
    {"gen5_usb3_reconnection_gives_up", 5, Gen5Usb3, false, 30001, 0, Fault::kReconnectFails11, 0, kUnspecified,
     "Retrying USB reconnection...9", 1},
    // The board answers after the retries, but the reboot never started.
    {"gen5_usb_failed_request_is_no_success", 5, Gen5Usb3, false, 30001, 0, Fault::kRequestWrite, 0, 0x8100,
     "Retrying USB reconnection...0", 0},
    {"gen5_secondary_image_path_refused", 5, Gen5Pcie, false, 21035, 0, Fault::kNone, 0, 0x1000,
     "Function not supported by device.", 0},

    {"gen6_pcie_to_bootloader", 6, Gen5Pcie, false, 30001, 0, Fault::kNone, 1, 0,
     "Current BOOTLOADER (DESTINATION) revision: 30000", 1},
    {"gen6_pcie_bootloader_warm_boots", 6, Gen5Pcie, true, 30001, 1, Fault::kNone, 1, 0,
     "Current FIRMWARE (DESTINATION) revision: 30001", 1},
    {"gen6_usb3_to_application", 6, Gen5Usb3, true, 30001, 1, Fault::kNone, 1, 0,
     "Running FPGA code identified as Bootloader!", 1},
    {"gen6_usb2_to_bootloader", 6, Gen5Usb2, false, 30001, 0, Fault::kNone, 1, 0,
     "Current FIRMWARE (START) revision: 30001", 1},
    {"gen6_old_firmware_requests_its_bootloader", 6, Gen5Pcie, false, 18000, 0, Fault::kNone, 1, 0,
     "Current BOOTLOADER (DESTINATION) revision: 30000", 1},
    {"gen6_oldest_firmware_without_method_2", 6, Gen5Usb3, false, 14000, 0, Fault::kNone, 1, 0,
     "Bootloader/Firmware revision does not support Reboot Method 2.", 1},
    {"gen6_old_firmware_cannot_reach_the_application", 6, Gen5Pcie, false, 18000, 1, Fault::kNone, 0, 0,
     "Current FIRMWARE (START) revision: 18000", 0},
    {"gen6_header_save_fails", 6, Gen5Pcie, false, 30001, 0, Fault::kHeaderSave, 0, 0x7005, "ERROR:7003", 0},
    {"gen6_dma_close_fails", 6, Gen5Pcie, false, 30001, 0, Fault::kDmaClose, 0, 0x7005, "ERROR:7004", 0},
    {"gen6_request_write_fails", 6, Gen5Usb3, false, 30001, 0, Fault::kRequestWrite, 0, 0x7005, "ERROR:7005", 0},
    {"gen6_header_restore_fails", 6, Gen5Pcie, false, 30001, 0, Fault::kHeaderRestore, 0, 0x7006, "ERROR:7006", 1},
    {"gen6_reconnection_fails", 6, Gen5Usb3, false, 30001, 0, Fault::kReconnectFails3, 0, 0x7006, "ERROR:7006", 1},
    {"gen6_start_bit_sticks", 6, Gen5Usb3, false, 30001, 0, Fault::kStartBitSticks, 0, kUnspecified,
     "FPGA has not been reset.", 1},
    {"gen6_old_request_bit_sticks", 6, Gen5Pcie, false, 18000, 0, Fault::kStartBitSticks, 0, kUnspecified,
     "FPGA has not been reset.", 1},
    {"gen6_wrong_image_is_a_warning", 6, Gen5Usb3, false, 30001, 0, Fault::kWrongImage, 1, 0,
     "Current destination does not match intended destination!", 1},
    {"gen6_revision_zero", 6, Gen5Pcie, false, 30001, 0, Fault::kRevisionZero, 0, kUnspecified,
     "Current BOOTLOADER (DESTINATION) revision: 0", 1},
};

// GoogleTest requires the names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Images, BootTest, testing::ValuesIn(kBootCases),
                         [](const testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

class BootSequenceTest : public BootFixture {};

TEST_F(BootSequenceTest, Gen5WritesTheMirroredAddressAndStartsLast) {
  // Open() reads the generation, profile, starting image and application revision from the case;
  // the remaining fields are fillers here.
  ZYNGen5_6& d = Open({"", 5, Gen5Pcie, true, 30001, 1, Fault::kNone, 1, 0, "", 1});
  ASSERT_EQ(d.ReBootZYNFromFlash(1), 1);
  // The address has the bits of each byte mirrored while the bytes stay in place: 1636800 is
  // 0x18F9C0, and 0x18, 0xF9, 0xC0 become 0x18, 0x9F, 0x03. The leading 0 is an earlier write to
  // the same register.
  EXPECT_EQ(WritesTo(Address("MCU2UL_REG_ADDR1")), (std::vector<uint32_t>{0, 0x00189F03}));
  EXPECT_EQ(WritesTo(Address("MCU2UL_REG_ADDR2")), (std::vector<uint32_t>{0, 10000000}));
  EXPECT_EQ(WritesTo(Address("FPGA_REBOOT_CTRL_ADDR")), (std::vector<uint32_t>{1}));
  // Bits 1 and 2 set, 3 cleared, then the start bit (which the board clears).
  EXPECT_EQ(WritesTo(Address("MCU2UL_REG_ADDR0")), (std::vector<uint32_t>{0, 2, 6, 6, 7}));
  // The last write was 7; the board took bit 0 back, which leaves 6.
  EXPECT_EQ(m_processor->Register(Address("MCU2UL_REG_ADDR0")), 6u);
}

// The revision texts carry the flags of the second revision word.
TEST_F(BootSequenceTest, DestinationRevisionShowsItsFlags) {
  ZYNGen5_6& d = Open({"", 5, Gen5Usb2, true, 30001, 1, Fault::kNone, 1, 0, "", 1});
  // 0xC000 has bits 15 and 14 set, which the destination text shows as the two letters LM.
  m_processor->boot.application_revision_high = 0xC000;
  ASSERT_EQ(d.ReBootZYNFromFlash(1), 1) << ErrorLines();
  // The newline is part of the search: without it, 30000 followed by flags would match too.
  EXPECT_EQ(Count("Current COMM-FPGA BOOTLOADER (START) revision: 30000\n"), 1u);
  EXPECT_EQ(Count("Current COMM-FPGA FIRMWARE (DESTINATION) revision: 30001LM\n"), 1u) << DeviceLog();
}

struct RequestCase {
  const char* name;
  uint32_t revision;
  // An empty list means that the boot must not write that register at all, not that its writes are
  // ignored.
  std::vector<uint32_t> control; // writes to 0x2800
  std::vector<uint32_t> db_csr;  // writes to DB_CSR_O_ADDR
};

class Gen6RequestTest : public BootFixture, public testing::WithParamInterface<RequestCase> {};

TEST_P(Gen6RequestTest, RequestFollowsTheFirmwareRevision) {
  const RequestCase& c = GetParam();
  // The board starts in the application, so c.revision is the running firmware that has to carry
  // out the request.
  ZYNGen5_6& d = Open({"", 6, Gen5Usb3, false, c.revision, 0, Fault::kNone, 1, 0, "", 1});
  ASSERT_EQ(d.ReBootZYNFromFlash(0), 1) << ErrorLines();
  EXPECT_EQ(WritesTo(0x2800), c.control);
  EXPECT_EQ(WritesTo(Address("DB_CSR_O_ADDR")), c.db_csr);
  EXPECT_EQ(m_processor->reboot_addresses, std::vector<uint32_t>{0});
  const std::vector<uint32_t> csr = WritesTo(Address("MB_CSR_O_ADDR"));
  // Stops the test on failure, because csr[0] must not be read from an empty list.
  ASSERT_EQ(csr.size(), 1u);
  // Bit 27 alone is compared; the other bits of the word are left open.
  EXPECT_EQ(csr[0] & 0x08000000u, 0x08000000u);
}

INSTANTIATE_TEST_SUITE_P(Revisions, Gen6RequestTest,
                         testing::Values(RequestCase{"newer_firmware_method_2", 30001, {0, 2, 6, 6, 7}, {}},
                                         RequestCase{"older_firmware_request_bit_after_bit_11", 18000, {}, {0}},
                                         RequestCase{"oldest_firmware_request_bit_alone", 14000, {}, {}}),
                         [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// A refused boot still has side effects: one header save and a closed DMA, although no register is
// written and no reboot follows. The device is usable again after Open().
TEST_F(BootSequenceTest, OldGen6FirmwareLeavesTheDmaClosedAndTheDataPathComesBack) {
  // The cast holds because generation 6 makes the hook create a Gen6Boot; with generation 5 it
  // would be undefined behaviour.
  auto& d = static_cast<Gen6Boot&>(Open({"", 6, Gen5Pcie, false, 18000, 1, Fault::kNone, 0, 0, "", 0}));
  const unsigned saves = m_driver->CallCount(zyn::pcie::ZYN_IOCTL_READ_CONFIG);
  EXPECT_EQ(d.BootZynFromBootloader(), 0);
  EXPECT_EQ(m_driver->CallCount(zyn::pcie::ZYN_IOCTL_READ_CONFIG), saves + 1);
  EXPECT_EQ(m_processor->reboots, 0u);
  EXPECT_TRUE(m_processor->RegisterWrites().empty());
  // The page cache no longer points into the freed buffers; a new set-up
  // gives a working data path.
  EXPECT_EQ(d.GetPtrStream(), nullptr);
  ASSERT_EQ(d.Open(), 1) << ErrorLines();
  // Comes after Open(), which reads the revision from the board and would overwrite the value.
  d.SetComRevision(20000);
  d.Arm();
  ASSERT_EQ(d.SWTrig(), 1);
  ASSERT_EQ(d.CollectDataNextPage(), 1) << ErrorLines();
  // Channel 0 adds no step, so its first sample equals the board's base value as it stands.
  EXPECT_EQ(d.Page(0)[0], m_processor->sample_base);
}

class RefusalTest : public BootFixture, public testing::WithParamInterface<unsigned> {};

// Image 2 is neither bootloader nor application and is refused before anything goes to the board;
// Open() cleared the log, so a single packet from the call would show.
TEST_P(RefusalTest, UnknownImageSendsNothing) {
  ZYNGen5_6& d = Open({"", GetParam(), Gen5Pcie, false, 30001, 0, Fault::kNone, 0, 0, "", 0});
  EXPECT_EQ(d.ReBootZYNFromFlash(2), 0);
  EXPECT_TRUE(m_processor->Packets().empty());
  // Device<ZYNV6>() throws when the device is not of that class, so the call is kept to generation
  // 6.
  if (GetParam() == 6) {
    EXPECT_EQ(Device<ZYNV6>().SetFPGARebootMethod(2), 0);
    EXPECT_EQ(Count("FPGA Reboot Method cannot be changed on Linux Systems."), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, RefusalTest, testing::Values(5u, 6u));

} // namespace
} // namespace zyntest
