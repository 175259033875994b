// The ZYN509's own operations through the ZYN509_ family on its simulated
// boards: triggered streaming (both set-ups), packet streaming, the
// internal trigger and its counter, the debug counter, the COM flash bit
// and the reboots of both FPGAs on old and new firmware.
#include "Gen5ModelTest.h"

#include "ZYNApi.h"
#include "ZYNDeviceFactory.h"
#include "gen5/ZYN509.h"

#include <gmock/gmock.h>

using namespace zyntest;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr BoardTransport kUsb = BoardTransport::kUsb2;
constexpr BoardTransport kPcie = BoardTransport::kPCIe;

// A ZYN509 whose PLL divider a test can clear.
class Zyn509Access : public ZYN509 {
public:
  using ZYN509::ZYN509;
  void ClearDivider() { m_pll_divider = 0; }
};

// Fixture for a ZYN509 with a 14-bit, two-channel waveform model. Tests call the ZYN509_ functions
// through cu() and then check the simulated registers, the device log and the processor's record
// of flash operations.
class Zyn509Test : public Gen5ModelTest {
protected:
  // A com_revision of 0 keeps the revision that the board profile already has; the reboot tests
  // pass their own to reach the old firmware's path.
  ZYN509& Opened(BoardTransport transport = kUsb, uint32_t alg_revision = 8000, uint32_t com_revision = 0) {
    BoardProfile profile = Gen5ModelBoard({"ZYN509", 1, transport});
    if (com_revision != 0)
      profile.processor.revision_low = com_revision;
    Board(profile, alg_revision);
    m_alg->wfa_width = 14;
    m_alg->wfa_two_channels = true;
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<ZYN509>();
  }
  void* cu() const { return m_cu; }
  // Keeps only the operation codes, in the order they were issued, so a test can compare the whole
  // sequence at once.
  std::vector<uint8_t> FlashOps() const {
    std::vector<uint8_t> ops;
    for (const auto& op : m_processor->flash_ops)
      ops.push_back(op.first);
    return ops;
  }
  // Deletes the control unit while the last transfers time out.
  void DeleteWhileTimePasses() {
    void* unit = m_cu;
    // Cleared before the deletion so that the fixture no longer holds a pointer to the deleted
    // unit.
    m_cu = nullptr;
    WhileTimePasses([unit] {
      DeleteZYNControlUnit(unit);
      return 1;
    });
  }
};

// Keeps the low 16 bits, which the callers then cast to short: a sample of -1 is 0xFFFFFFFF,
// becomes 0xFFFF and ends as -1 again.
uint16_t Low(uint32_t w) { return uint16_t(w); }

TEST_F(Zyn509Test, TwoChannelTriggeredStreamingDeliversOneWaveformPerTrigger) {
  ZYN509& d = Opened();
  // 200 is 128 + 72 and so is refused, while the 256 used next is two full steps.
  EXPECT_EQ(ZYN509_TriggeredStreamingSetupV5(cu(), 1, 200, 0, 0, 0x40), 0);
  EXPECT_THAT(
      DeviceLog(),
      HasSubstr("Waveform length for two channels triggered streaming should be in steps of 128 samples on usb!\n"));
  ASSERT_EQ(ZYN509_TriggeredStreamingSetupV5(cu(), 1, 256, 0, 0, 0x40), 1) << ErrorLines();
  // The caller passed 0x40; the set-up itself added 0x800, which also has to appear in register
  // 0x2C00 below.
  EXPECT_EQ(d.WfaFlags(), 0x840u);
  EXPECT_EQ(Algo(0x2C02), 1u);
  EXPECT_EQ(Algo(0x2C00) & 0x800u, 0x800u);
  ASSERT_EQ(ZYN509_TriggeredStreamingArmV5(cu(), 1), 1);
  ASSERT_EQ(ZYN509_SWTrig(cu(), 1), 1);
  unsigned char s0 = 0, s1 = 0;
  unsigned int count = 0;
  ASSERT_EQ(ZYN509_TriggeredStreamingGetStatusV5(cu(), 1, &s0, &count, &s1), 1);
  EXPECT_EQ(s0, 1);
  EXPECT_EQ(count, 1u);
  // 256 words: per pair of samples, channel A's two then channel B's two.
  std::vector<short> data(2 * 256 + 2, 0x5A5A);
  ASSERT_EQ(ZYN509_TriggeredStreamingGetWaveformV5(cu(), 1, data.data()), 1) << ErrorLines();
  EXPECT_EQ(data[512], 0x5A5A);
  // For n = 1, data[4] and data[5] hold channel A's samples 2 and 3, and data[6] and data[7] hold
  // channel B's samples 2 and 3.
  for (unsigned n = 0; n < 128; ++n) {
    ASSERT_EQ(data[4 * n], short(Low(uint32_t(m_alg->WfaSample(2 * n, 0))))) << n;
    ASSERT_EQ(data[4 * n + 1], short(Low(uint32_t(m_alg->WfaSample(2 * n + 1, 0))))) << n;
    ASSERT_EQ(data[4 * n + 2], short(Low(uint32_t(m_alg->WfaSample(2 * n, 1))))) << n;
    ASSERT_EQ(data[4 * n + 3], short(Low(uint32_t(m_alg->WfaSample(2 * n + 1, 1))))) << n;
  }
  EXPECT_EQ(ZYN509_TriggeredStreamingGetWaveformV5(cu(), 1, nullptr), 0);
  // Still 1, so the null buffer was turned down before a second readout began.
  EXPECT_EQ(m_alg->wfa_readouts, 1u);
  ASSERT_EQ(ZYN509_TriggeredStreamingShutdownV5(cu(), 1), 1);
  EXPECT_EQ(Algo(0x2C00) & 0x400u, 0x400u);
  EXPECT_EQ(ZYN509_TriggeredStreamingDisarmV5(cu(), 1), 1);
  EXPECT_EQ(ZYN509_SetStreamStatus(cu(), 1, 0), 1);
  DeleteWhileTimePasses();
}

TEST_F(Zyn509Test, OneChannelTriggeredStreamingPutsTheWordsBackInOrder) {
  ZYN509& d = Opened(kPcie);
  ASSERT_EQ(ZYN509_TriggeredStreamingOneChannelSetup(cu(), 1, 512, 0, 0, 0, 1, 2), 1) << ErrorLines();
  EXPECT_EQ(d.WfaFlags(), 0x2000u | 0x800u | 0x40u | 0x08u);
  EXPECT_EQ(Algo(0x2C01), 128u) << "half the samples reach the averaging set-up";
  EXPECT_EQ(Algo(0x2C00) & 0x3000u, 0x2000u);
  ASSERT_EQ(ZYN509_TriggeredStreamingArmV5(cu(), 1), 1);
  ASSERT_EQ(ZYN509_SWTrig(cu(), 1), 1);
  std::vector<short> data(512, 0x5A5A);
  ASSERT_EQ(ZYN509_TriggeredStreamingGetWaveformV5(cu(), 1, data.data()), 1) << ErrorLines();
  // The last set-up argument, channel 2, corresponds to the model's channel index 1. The samples
  // must come out in plain time order, with no interleaving left over.
  for (unsigned i = 0; i < 512; ++i)
    ASSERT_EQ(data[i], short(Low(uint32_t(m_alg->WfaSample(i, 1))))) << i;
}

TEST_F(Zyn509Test, OneChannelSetupFlagsFromTheTriggerModeAndItsChecks) {
  ZYN509& d = Opened(kPcie);
  ASSERT_EQ(ZYN509_SetTriggerMode(cu(), 1, 3), 1);
  ASSERT_EQ(ZYN509_GetTriggerMode(cu(), 1), 3);
  // The edge case's flags hold 0x20 but not 0x80: a good set-up.
  ASSERT_EQ(ZYN509_TriggeredStreamingOneChannelSetup(cu(), 1, 512, 0, 0, 0, 1, 2), 1) << ErrorLines();
  EXPECT_EQ(d.WfaFlags(), 0x2000u | 0x800u | 0x40u | 0x08u | 0x22u);
  EXPECT_EQ(Algo(0x2C03), 25u) << "flag 0x02: the pretrigger as on the ZYN517";

  // Overwrites the 128 left by the good set-up with a marker, so the check after both refusals can
  // tell that nothing wrote the register again.
  m_processor->SetAlgoRegister(0x2C01, kChannelBOffset);
  EXPECT_EQ(ZYN509_TriggeredStreamingOneChannelSetup(cu(), 1, 512, 0, 0, 0, 1, 3), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Channel must be either 1 or 2. For multi channels triggered streaming, use "
                                     "TriggeredStreamingSetupV5 instead!\n"));
  // 100 is 64 + 36, not a multiple of 64. The channel is a valid 1 this time, so the length is
  // what fails.
  EXPECT_EQ(ZYN509_TriggeredStreamingOneChannelSetup(cu(), 1, 100, 0, 0, 5, 2, 1), 0);
  EXPECT_THAT(
      DeviceLog(),
      HasSubstr("Waveform length for one channel triggered streaming should be in steps of 64 samples on p*ie!\n"));
  EXPECT_EQ(Algo(0x2C01), kChannelBOffset) << "no averaging set-up after a failed check";
  EXPECT_EQ(ZYN509_GetDataFormat(cu(), 1), 3) << "a nonzero mode switches to format 3 all the same";
}

TEST_F(Zyn509Test, PacketStreamingRegistersAndItsRevisionGate) {
  Opened(kUsb, 4889);
  ASSERT_EQ(ZYN509_PacketStreamingSetup(cu(), 1, 1000, 100, 2000), 1);
  // Samples and hold-off are stored halved, 1000 as 500 and 2000 as 1000. The pretrigger is halved
  // plus one: 100 / 2 + 1 = 51.
  EXPECT_EQ(Algo(0x2D01), 500u);
  EXPECT_EQ(Algo(0x2D02), 1000u);
  EXPECT_EQ(Algo(0x2D03), 51u);
  EXPECT_EQ(Algo(0x2D00), 2u);
  ASSERT_EQ(ZYN509_PacketStreamingArm(cu(), 1), 1);
  EXPECT_EQ(Algo(0x2D00), 3u);
  ASSERT_EQ(ZYN509_PacketStreamingDisarm(cu(), 1), 1);
  // Disarming clears the 2 written by the set-up as well as the bit that arming added.
  EXPECT_EQ(Algo(0x2D00), 0u);
  // Each row has a single bad value, one above what the last call of this test accepts: 0x1FFFD
  // against 0x1FFFC, 505 against 504 and 131071 against 131070.
  const struct {
    unsigned samples, pretrig, holdoff;
  } bad[] = {{1000, 100, 0x1FFFD}, {1000, 505, 2000}, {131071, 100, 2000}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.samples + b.pretrig + b.holdoff);
    EXPECT_EQ(ZYN509_PacketStreamingSetup(cu(), 1, b.samples, b.pretrig, b.holdoff), 0);
    EXPECT_EQ(unsigned(ZYN509_GetLastError(cu(), 1)), 0x6001u);
  }
  EXPECT_EQ(ZYN509_PacketStreamingSetup(cu(), 1, 131070, 504, 0x1FFFC), 1);
}

TEST_F(Zyn509Test, PacketStreamingNeedsAlgRevision4889) {
  // One below the 4889 that the previous test opens with, so the pair pins the exact boundary.
  Opened(kUsb, 4888);
  EXPECT_EQ(ZYN509_PacketStreamingSetup(cu(), 1, 1000, 100, 2000), 0);
  EXPECT_EQ(unsigned(ZYN509_GetLastError(cu(), 1)), 0x1002u);
  EXPECT_EQ(ZYN509_PacketStreamingArm(cu(), 1), 0);
  EXPECT_EQ(ZYN509_PacketStreamingDisarm(cu(), 1), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("in PacketStreamingDisarm"));
  // The refused set-up returned before touching the registers; 1000 samples would have left 500
  // here.
  EXPECT_EQ(Algo(0x2D01), 0u);
}

TEST_F(Zyn509Test, InternalTriggerFrequencyPeriods) {
  ZYN509& d = Opened();
  ASSERT_EQ(d.GetPllFreqDivider(), 2);
  ASSERT_EQ(ZYN509_SetSampleSkip(cu(), 1, 8), 1);
  // The period is 400000000 / (2 * frequency), rounded down to a multiple of the sample skip of 8.
  // For 1000 that is 200000, already a multiple; for 3 it is 66666666, rounded down to 66666664. A
  // divisor of 0 gives period 0, and the largest frequency gives 0 because the quotient is below
  // one.
  const struct {
    unsigned frequency;
    uint32_t period;
  } cases[] = {{1000, 200000},
               {3, 400000000 / 6 / 8 * 8},
               {0, 0},
               {0x80000000u, 0}, // twice the frequency wraps in 32 bits
               {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    // The call succeeds in every row, including those that end with a period of 0.
    ASSERT_EQ(ZYN509_SetInternalTriggerFrequency(cu(), 1, c.frequency), 1);
    EXPECT_EQ(Reg("INTERNAL_TRIG_PERIOD_ADDR"), c.period);
  }
}

TEST_F(Zyn509Test, InternalTriggerFrequencyWithoutADividerWritesNothing) {
  // Has to be installed before Opened, because finding the board creates the device object.
  // Without it the cast to Zyn509Access below would name a class the object does not have.
  zyn::SetDeviceClassHook(
      [](unsigned int pid, HWIF* transport) -> ZYN* { return pid == 1 ? new Zyn509Access(transport) : nullptr; });
  Opened();
  auto& d = Device<Zyn509Access>();
  d.ClearDivider();
  const size_t writes = m_processor->RegisterWrites().size();
  EXPECT_EQ(ZYN509_SetInternalTriggerFrequency(cu(), 1, 1000), 0);
  EXPECT_EQ(m_processor->RegisterWrites().size(), writes);
  // The hook is not tied to this fixture, so leaving it set would hand Zyn509Access to later
  // tests. The checks above are EXPECTs, which let a failing test still get here.
  zyn::SetDeviceClassHook(nullptr);
}

TEST_F(Zyn509Test, InternalTriggerCounterAndDebugCounter) {
  Opened();
  ASSERT_EQ(ZYN509_SetInternalTriggerCounts(cu(), 1, 77), 1);
  EXPECT_EQ(Reg("INTERNAL_TRIG_COUNTS_ADDR"), 77u);
  // Drops the writes made while opening and setting the count, so the sequence collected below
  // belongs to the enable call alone.
  m_processor->ClearLog();
  ASSERT_EQ(ZYN509_EnableInternalTriggerCounts(cu(), 1), 1);
  EXPECT_EQ(Reg("TRIG_CONTROL_ADDR") & 0x30000u, 0x10000u);
  EXPECT_EQ(Reg("INTERNAL_TRIG_COUNTS_ADDR"), 0u);
  std::vector<uint32_t> control;
  uint32_t address = 0;
  zyn::gen5::FindRegister(rb_classic, "TRIG_CONTROL_ADDR", &address);
  // The final register value cannot show a pulse, so the writes to this one address are collected
  // in order and cut down to the two bits of interest.
  for (const auto& w : m_processor->RegisterWrites())
    if (w.first == address)
      control.push_back(w.second & 0x30000u);
  EXPECT_EQ(control, (std::vector<uint32_t>{0x10000u, 0x30000u, 0x10000u})) << "enabled, then the clear pulsed";
  ASSERT_EQ(ZYN509_DisableInternalTriggerCounts(cu(), 1), 1);
  EXPECT_EQ(Reg("TRIG_CONTROL_ADDR") & 0x30000u, 0u);

  // Each write also takes bits 16 to 31 from its value: the last one's stay.
  ASSERT_EQ(ZYN509_ConfigureDebugCounter(cu(), 1, 0xFFFFFFFFu, 0x7, 0xABCD00E0u, -5), 1);
  // The low byte combines the first three arguments, and the upper half is the third one's 0xABCD.
  EXPECT_EQ(Algo(0x2D04), 0xABCD80FFu);
  // The signed -5 is stored in two's complement.
  EXPECT_EQ(Algo(0x2D05), 0xFFFFFFFBu);
  ASSERT_EQ(ZYN509_ConfigureDebugCounter(cu(), 1, 0x8, 0x0, 0x20, 3), 1);
  // This is 0x8 | 0x20 | 0x8000, where bit 15 comes from none of the arguments. The earlier 0xABCD
  // is gone because the new third argument has zeros there.
  EXPECT_EQ(Algo(0x2D04), 0x8028u);
}

TEST_F(Zyn509Test, ComFlashEnableBit) {
  Opened();
  // With the log emptied, the last packet can only be the one sent by the query.
  m_processor->ClearLog();
  EXPECT_EQ(ZYN509_GetComFlashEnableBit(cu(), 1), 1);
  ASSERT_FALSE(m_processor->Packets().empty());
  EXPECT_EQ(m_processor->Packets().back(), (std::vector<uint8_t>{0x06, 0x0E, 0x00, 0xC8, 0x00, 0x00}));
  m_processor->com_flash_enable = 0;
  // The 0 is the bit's value and not a failure, so the return value alone does not separate the
  // two.
  EXPECT_EQ(ZYN509_GetComFlashEnableBit(cu(), 1), 0);
}

class AlgRebootTest : public Zyn509Test, public testing::WithParamInterface<BoardTransport> {};

TEST_P(AlgRebootTest, WaitsAndUsesThePciePartnerOperation) {
  Opened(GetParam());
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(ZYN509_RebootALGFPGAFromPrimaryImage(cu(), 1), 1);
  EXPECT_GE(m_clock->NowNs() - before, 5000000000ull);
  // On PCIe operation 15 must follow 14, and the model then counts two reboots instead of one.
  EXPECT_EQ(FlashOps(), GetParam() == kPcie ? (std::vector<uint8_t>{14, 15}) : (std::vector<uint8_t>{14}));
  EXPECT_EQ(m_processor->alg_reboots, GetParam() == kPcie ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, AlgRebootTest, testing::Values(kUsb, kPcie));

struct ComRebootCase {
  const char* label;
  BoardTransport transport;
  unsigned image;
  bool refused; // the processor refuses operation 13
  bool stuck;   // the reboot register keeps its word
  bool bad_handle;
  int result;
  // Text expected in the device log; null skips that check.
  const char* message;
};

const ComRebootCase kComReboots[] = {
    {"usb image 1", kUsb, 1, false, false, false, 1, "FPGA has been reset.\n"},
    {"usb image 0 lands in the application", kUsb, 0, false, false, false, 1,
     "Current destination does not match intended destination! Bootloader or firmware might be missing!\n"},
    {"usb refused reboot", kUsb, 1, true, false, false, 0, "FPGA has NOT been reset.\n"},
    {"usb refused reboot of image 0", kUsb, 0, true, false, false, 0, nullptr},
    {"usb register not reset", kUsb, 1, false, true, false, 0, "FPGA has NOT been reset.\n"},
    {"pcie image 1", kPcie, 1, false, false, false, 1, "Restoring PCI Configuration Space Header...\n"},
    {"pcie refused reboot of image 0", kPcie, 0, true, false, false, 0,
     "Restoring PCI Configuration Space Header...\n"},
    {"pcie header not saved", kPcie, 1, false, false, true, 0, "ERROR:7004"},
};

class ComRebootTest : public Zyn509Test, public testing::WithParamInterface<ComRebootCase> {};

TEST_P(ComRebootTest, OldFirmwareRebootsThroughTheRebootRegister) {
  const ComRebootCase& c = GetParam();
  // Revision 21000 takes the path through the reboot register, while the 21037 of the last test
  // boots from flash. The revision therefore has to be fixed before the board is found.
  Opened(c.transport, 8000, 21000);
  // Operation 13 is the COM reboot; -1 matches no operation, so nothing is refused.
  m_processor->flash_refused_op = c.refused ? 13 : -1;
  m_processor->com_reboot_stuck = c.stuck;
  uint32_t reboot_register = 0;
  zyn::gen5::FindRegister(rb_classic, "FPGA_REBOOT_CTRL_ADDR", &reboot_register);
  m_processor->ClearLog();
  // One above the real PCIe address makes a handle that matches no saved header, which is the case
  // where the reboot must stop early.
  const unsigned handle = unsigned(ZYN509_GetPCIeAddress(cu(), 1)) + (c.bad_handle ? 1 : 0);
  EXPECT_EQ(ZYN509_RebootCOMFPGAFromSecondaryImage(cu(), 1, handle, c.image), c.result) << ErrorLines();
  ASSERT_FALSE(m_processor->RegisterWrites().empty());
  EXPECT_EQ(m_processor->RegisterWrites().front(), std::make_pair(reboot_register, c.image == 1 ? 0x80u : 0u))
      << "the image with each byte's bits mirrored";
  // With a bad handle operation 13 is never issued, although the reboot register has already been
  // written by then, as the check above shows for every case.
  EXPECT_EQ(FlashOps(), c.bad_handle ? std::vector<uint8_t>{} : std::vector<uint8_t>{13});
  if (c.message != nullptr) {
    EXPECT_THAT(DeviceLog(), HasSubstr(c.message));
  }
  if (c.image == 0) {
    EXPECT_THAT(DeviceLog(), Not(HasSubstr("Checking if FPGA has been reset...")));
  }
  if (c.bad_handle) {
    EXPECT_THAT(ErrorLines(), HasSubstr("ERROR:7003"));
  }
  EXPECT_EQ(m_processor->reboots, 0u) << "no application boot on old firmware";
}

// Identifier turns a label with spaces into a test name, since gtest accepts only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(Cases, ComRebootTest, testing::ValuesIn(kComReboots),
                         [](const testing::TestParamInfo<ComRebootCase>& i) { return Identifier(i.param.label); });

TEST_F(Zyn509Test, NewFirmwareBootsFromFlashOnly) {
  // Uses Board directly instead of Opened, because the boot state has to be set and StartBoot
  // called before Find sees the device.
  Gen5Processor& p = Board(Gen5ModelBoard({"ZYN509", 1, kUsb}));
  p.boot.in_bootloader = false;
  p.boot.application_revision = 21037;
  p.StartBoot();
  ASSERT_EQ(Find(), 1) << ErrorLines();
  p.ClearLog();
  // On this firmware the last argument is the flash address to boot from, not the image number 0
  // or 1 of the older path.
  EXPECT_EQ(ZYN509_RebootCOMFPGAFromSecondaryImage(cu(), 1, 0, 1636800), 1) << ErrorLines();
  EXPECT_EQ(p.reboots, 1u);
  ASSERT_EQ(p.reboot_addresses.size(), 1u);
  EXPECT_EQ(p.reboot_addresses[0], 1636800u);
  EXPECT_TRUE(FlashOps().empty()) << "no COM reboot operation";
}

} // namespace
