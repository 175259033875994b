// A ZYN5 found through the control unit on the simulated board over the
// fake PCIe driver and the fake USB 3 bridge: the module maps, the binding
// of its drivers, the firmware information and each fault of the open.
#include "../gen7/Gen7DeviceTest.h"
#include "ZYNConstants.h"
#include "Zyn5Board.h"
#include "hwif/PCIe_linux.h"
#include "zyn5/ZYNData.h"

#include <atomic>
#include <cstring>
#include <thread>
#include "zyn5/ZYN5.h"

using namespace zyntest;

namespace {

// The device with its state in view.
class Zyn5Probe : public ZYN5 {
public:
  using ZYN5::ZYN5;
  // Reads 0 as long as no general parameter has set the count. GeneralParameterList uses this and
  // the size below to see which entries of a list an Open took over.
  unsigned CountOverride() const { return m_general_parameters.transfer_buffer_count; }
  unsigned SizeOverride() const { return m_general_parameters.transfer_buffer_size; }
  int GeneralParameter(int i) const { return m_general_parameters.values[i]; }
  unsigned FirmwareKind() const { return m_firmware_kind; }
  unsigned ChannelMask() const { return m_channel_mask; }
  size_t NonKrvWords() const { return m_non_krv_map.size(); }
  bool SystemMonitorBound() const { return m_xadc->IsInitialized(); }
  bool DataTrigBound() const { return m_data_trig->IsInitialized(); }
  bool GeneralIoBound() const { return m_general_io->IsInitialized(); }
  bool UserLogic2Bound() const { return m_user_logic2->IsInitialized(); }
  // True only when both AD9689 slots are filled and the first ADC12DJ2700 slot is empty, so a
  // board set up for the other converter fails the check.
  bool Has9689() const { return m_ad9689[0] && m_ad9689[1] && !m_adc12dj2700[0]; }
  unsigned Parallel(int i) const { return m_parallel_samples[i]; }
  GenMod_Register& RegisterBus() { return *m_reg; }
};

// Devices found by the control unit are built as Zyn5Probe through the hook, so a test can read
// protected state on a device opened the usual way. Tests that must look at a device whose open
// failed construct the probe themselves on the board's transport.
class Zyn5Open : public Gen7ControlUnitTest {
protected:
  // The base fixture comes first, and the hook must be in place before a test lists devices, or
  // Device5 would have no probe to cast to. The hook yields null for any other product ID and for
  // a null transport.
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return product_id == ZYN5::kProductId && transport ? new Zyn5Probe(transport) : nullptr;
    });
  }
  // Returns the number of devices the control unit lists, so 1 means the open succeeded and 0 that
  // it failed. The same variant should be used to build the profile, as the board and its chips
  // are set up from the two separately.
  int FindZyn5(Gen7BoardProfile profile, const Zyn5Variant& variant) {
    Place(profile, variant);
    return ZYNControlUnit_FindDevices(m_cu);
  }
  // The order matters: the base call puts the board in m_board, and the identity and the chips are
  // then attached to that board. Calling the base's Place alone would leave the board without
  // either.
  void Place(const Gen7BoardProfile& profile, const Zyn5Variant& variant = {}) {
    Gen7ControlUnitTest::Place(profile);
    PresetZyn5Identity(m_board->board(), variant);
    m_chips = AttachZyn5Chips(*m_board, variant);
  }
  std::shared_ptr<Zyn5Chips> m_chips;
  // Devices are numbered from 1. The result is null if there is no such device or if it was not
  // built by the hook, so callers assert on it before use.
  Zyn5Probe* Device5() {
    return dynamic_cast<Zyn5Probe*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1)));
  }
};

// The parameter selects the transport: true runs the test over the USB 3 bridge, false over PCIe.
class Zyn5OpenOver : public Zyn5Open, public ::testing::WithParamInterface<bool> {};

TEST_P(Zyn5OpenOver, FindsAndSetsUpTheBoard) {
  const bool usb3 = GetParam();
  Zyn5Variant v;
  v.usb3 = usb3;
  ASSERT_EQ(FindZyn5(profiles::Zyn5Board(v), v), 1) << ErrorLines();
  Zyn5Probe* d = Device5();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetSetupStatus(), 1);
  EXPECT_EQ(d->GetZYNType(), 5);
  EXPECT_EQ(d->GetNofChannels(), 2);
  EXPECT_EQ(d->GetNofFPGAs(), 2);
  EXPECT_EQ(d->GetProductID(), 35);
  EXPECT_EQ(d->IsUSB3Device(), usb3 ? 1 : 0);
  // Bits 0 and 1 stand for the two channels, hence 0x3.
  EXPECT_EQ(d->ChannelMask(), 0x3u);
  EXPECT_EQ(d->FirmwareKind(), usb3 ? 1u : 2u);
  EXPECT_TRUE(d->SystemMonitorBound());
  EXPECT_TRUE(d->DataTrigBound());
  EXPECT_TRUE(d->Has9689());
  EXPECT_EQ(d->Parallel(0), 8u);
  EXPECT_EQ(ErrorLines(), "");
  EXPECT_TRUE(Logged("Detected firmware AXI module ZYN5_HW_SYSMON_0_TYPE at base address 0x44A10000\n"));
  EXPECT_TRUE(Logged("Detected firmware AXI module ZYN5_HW_IIC_0_TYPE at base address 0x44A20000\n"));
  EXPECT_TRUE(Logged("Detected running firmware: ZYN5DC-10GS"));
  EXPECT_TRUE(Logged("Firmware info: 2 input channels, 2 full-rate processed data channels, 0 low-rate"));
  EXPECT_TRUE(Logged("Calibration data for 50ps external trigger not present.\n"));
  EXPECT_EQ(Logged("Physical interface     : PCIe or PXIe\n"), !usb3);
  EXPECT_EQ(Logged("USB link to FPGA established.\n"), usb3);
  EXPECT_EQ(ZYN_ReadRegister(m_cu, 1, zyn5board::kDataTrig), 0);
  // The register packs two 16-bit halves: 3 in the upper and 2 in the lower, together 0x00030002.
  EXPECT_EQ(unsigned(d->ReadRegister(zyn5board::kGeneralIo + 4)), 3u << 16 | 2u);
  // A second listing keeps the one device object.
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  // Comparing the pointers shows that the second listing neither rebuilt the device nor left an
  // earlier pointer dangling.
  EXPECT_EQ(Device5(), d);
}

// The name generator turns the bool into a readable suffix, so a failure is reported under Pcie or
// Usb3 rather than under a number.
INSTANTIATE_TEST_SUITE_P(Transports, Zyn5OpenOver, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Usb3" : "Pcie"; });

// A list starts with its length, which counts the length word itself, followed by pairs of key and
// value. Keys 1 to 3 land in values[0] to values[2], key 4 sets the buffer count and key 5 the
// buffer size.
TEST_F(Zyn5Open, GeneralParameterList) {
  ASSERT_EQ(FindZyn5(profiles::Zyn5Board(), {}), 1) << ErrorLines();
  Zyn5Probe* d = Device5();
  // Length 3 leaves room for exactly one pair: key 5 with value 4096.
  int sets[] = {3, 5, 4096};
  // Length 2 covers the key 4 but not its value 9, so the incomplete pair is dropped and the count
  // stays 0.
  int short_list[] = {2, 4, 9};
  // Length 5 holds the pairs (7, 1) and (0, 2). Neither key is known, so the list is accepted
  // without changing anything.
  int ignored[] = {5, 7, 1, 0, 2};
  int all[] = {11, 1, 31, 2, 1001, 3, 251, 4, 8, 5, 65536};
  EXPECT_EQ(d->Open(short_list), 1);
  EXPECT_EQ(d->CountOverride(), 0u);
  EXPECT_EQ(d->Open(sets), 1);
  EXPECT_EQ(d->SizeOverride(), 4096u);
  // Overrides outlast an Open that does not mention them: the 4096 set by the previous call is
  // still there. The order of these calls is therefore part of the test.
  EXPECT_EQ(d->Open(ignored), 1);
  EXPECT_EQ(d->SizeOverride(), 4096u);
  EXPECT_EQ(d->CountOverride(), 0u);
  EXPECT_EQ(d->Open(all), 1);
  EXPECT_EQ(d->GeneralParameter(0), 31);
  EXPECT_EQ(d->GeneralParameter(1), 1001);
  EXPECT_EQ(d->GeneralParameter(2), 251);
  EXPECT_EQ(d->CountOverride(), 8u);
  EXPECT_EQ(d->SizeOverride(), 65536u);
}

// Two failures and then a success make three reads in all. The failure is logged once although it
// happened twice, while the success line gives the number of failed attempts.
TEST_F(Zyn5Open, MapSizeIsRetriedTwentyTimes) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  p.faults.map_size_failures = 2;
  ASSERT_EQ(FindZyn5(p, {}), 1) << ErrorLines();
  EXPECT_EQ(Count("Failed to read Non-KRV module map size - return value 0x00000000.\n"), 1u);
  EXPECT_TRUE(Logged("Successfully read Non-KRV module map size after 2 attempts"));
  EXPECT_EQ(m_board->CommandsOf(71).size(), 3u);
}

TEST_F(Zyn5Open, TwentyFailedRetriesFailTheOpen) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  // The first read plus twenty retries makes 21, so this is the smallest number of failures that
  // uses up every attempt.
  p.faults.map_size_failures = 21;
  EXPECT_EQ(FindZyn5(p, {}), 0);
  EXPECT_EQ(m_board->CommandsOf(71).size(), 21u);
  EXPECT_FALSE(Logged("Successfully read"));
}

// One way to break the open. The function edits the profile and the variant before the board is
// placed, and the line is text that must then appear in the log.
struct FaultCase {
  const char* what;
  std::function<void(Gen7BoardProfile&, Zyn5Variant&)> fault;
  const char* line;
  bool configured; // the default configuration ran
};

// The rows with false stop the open before the default configuration; those with true are caught
// only after it has run, when the firmware information is checked. A new row is picked up by the
// instantiation below without further changes.
const FaultCase kFaults[] = {
      {"processor silent", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.processor_refuses = true; },
       "ERROR_CODE_OPEN_MB_COMMS_FAILED", false},
      {"USB 3 link down",
       [](Gen7BoardProfile& p, Zyn5Variant& v) {
         // The test hands over a profile built for PCIe, so it has to be rebuilt for the USB 3
         // variant. The fault is set last because the assignment replaces the whole profile,
         // faults included.
         v.usb3 = true;
         p = profiles::Zyn5Board(v);
         p.faults.usb_link_trains_at = 0;
       },
       "ERROR_CODE_OPEN_USB_LINK_FAILED", false},
      {"65 stale words", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.stale_fifo_words = 65; },
       "Flush FIFO out failed.\n", false},
      {"KRV type 99", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.unknown_krv_type = 99; },
       "Unknown firmware module detected, type 99, not compatible with this ZYNAPI.\n", false},
      {"KRV base 0", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.krv_zero_base = true; },
       "Failed to read module type at 0x00000000.\n", false},
      {"non-KRV base 0", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.non_krv_zero_base = true; },
       "Detected firmware AXI module ZYN5_HW_SYSMON_0_TYPE at base address 0x00000000\n", false},
      {"non-KRV type 15", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.unknown_non_krv_type = 15; },
       "ZYN5 GPU P2P firmware is deprecated, and no longer supported.\n", false},
      {"non-KRV type 10", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.unknown_non_krv_type = 10; },
       "Unknown firmware module detected, type 10, not compatible with this ZYNAPI.\n", false},
      {"refused version", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.refused_version_type = 0; },
       "Module failed initialization.\n", false},
      {"oversized map", [](Gen7BoardProfile& p, Zyn5Variant&) { p.faults.reported_krv_words = 5000; },
       "Module map size 5000 exceeds 4096 words.\n", false},
      {"three channels", [](Gen7BoardProfile&, Zyn5Variant& v) { v.channels = 3; },
       "Firmware info out of range: 3 input channels", true},
      {"30 processed channels",
       [](Gen7BoardProfile&, Zyn5Variant& v) {
         // The limit applies to the sum of both kinds: 15 full-rate and 15 low-rate channels give
         // the 30 in the message.
         v.full_rate = 15;
         v.low_rate = 15;
       },
       "Firmware info out of range: 2 input channels and 30 processed channels", true},
      {"0 parallel samples", [](Gen7BoardProfile&, Zyn5Variant& v) { v.parallel = 0; },
       "Firmware info reports 0 parallel samples for channel 1.\n", true},
      {"WB firmware on a DC board", [](Gen7BoardProfile&, Zyn5Variant& v) { v.firmware = "ZYN5WB"; },
       "Running firmware (ZYN5WB-10GS) is not compatible with ZYN5DC hardware\n", true},
};

// The parameter is an index into kFaults, not the row itself.
class Zyn5OpenFault : public Zyn5Open, public ::testing::WithParamInterface<size_t> {};

TEST_P(Zyn5OpenFault, FailsWithItsMessage) {
  const FaultCase& c = kFaults[GetParam()];
  SCOPED_TRACE(c.what);
  {
    Zyn5Variant v;
    Gen7BoardProfile p = profiles::Zyn5Board(v);
    // The fault gets both objects by reference and must run before FindZyn5, which copies them
    // onto the simulated board.
    c.fault(p, v);
    EXPECT_EQ(FindZyn5(p, v), 0);
    EXPECT_TRUE(Logged(c.line)) << DeviceLog();
    EXPECT_EQ(Logged("Setting up device:\n"), c.configured);
    // Finding the text at position 0 is a starts-with test. The rows that expect an error code for
    // the processor or for the USB link must also log a plain sentence about it.
    if (std::string(c.line).rfind("ERROR_CODE_OPEN_MB", 0) == 0) {
      EXPECT_TRUE(Logged("Failed to communicate with Microblaze.\n"));
    }
    if (std::string(c.line).rfind("ERROR_CODE_OPEN_USB", 0) == 0) {
      EXPECT_TRUE(Logged("USB link with FPGA firmware cannot be established.\n"));
    }
  }
}

// The range is half open, so it runs from 0 to the last row. Tests are named by index; the trace
// with the row's text tells which fault failed.
INSTANTIATE_TEST_SUITE_P(Faults, Zyn5OpenFault, ::testing::Range(size_t(0), sizeof(kFaults) / sizeof(kFaults[0])));

// User logic 2 is bound only while every module before it was, and its
// own refusal fails the open silently; empty maps bind nothing and still
// run the configuration.
TEST_F(Zyn5Open, ModuleMapEdges) {
  // Base addresses for the two modules that the rows add to the profile's own.
  constexpr uint32_t kUserLogic2 = 0x02080000, kGainOffset = 0x02090000;
  // A row's refused_type names the module type whose version is refused; 0xFFFF matches none of
  // the types the rows add. In the third row type 14 is refused ahead of user logic 2, which then
  // stays unbound although nothing is wrong with it.
  const struct {
    const char* what;
    std::vector<BoardModule> before, after; // around the profile's modules
    bool empty;                              // no module in either map
    uint32_t refused_type;
    bool configured, ul2_bound, init_failed;
  } cases[] = {
      {"user logic 2 bound", {}, {{kUserLogic2, 2, 0}}, false, 0xFFFF, true, true, false},
      {"user logic 2 refused", {}, {{kUserLogic2, 2, 0}}, false, 2, false, false, false},
      {"after a refused module", {{kGainOffset, 14, 0}, {kUserLogic2, 2, 0}}, {}, false, 14, false, false, true},
      {"empty maps", {}, {}, true, 0xFFFF, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Gen7BoardProfile p = profiles::Zyn5Board();
    // Map order decides the outcome, because modules are bound in the order in which they are
    // listed: these go ahead of the profile's modules and the next ones behind them.
    p.board.modules.insert(p.board.modules.begin(), c.before.begin(), c.before.end());
    p.board.modules.insert(p.board.modules.end(), c.after.begin(), c.after.end());
    if (c.empty) {
      p.board.modules.clear();
      p.non_krv.clear();
    }
    p.faults.refused_version_type = c.refused_type;
    Place(p);
    // Opened directly rather than through the control unit, so that the bindings can be inspected
    // even where Open returns 0.
    Zyn5Probe d(m_board->OpenTransport());
    d.EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
    const int opened = d.Open();
    // With empty maps the configuration runs and the open still fails, so success needs both
    // conditions.
    EXPECT_EQ(opened, c.configured && !c.empty ? 1 : 0) << DeviceLog();
    EXPECT_TRUE(Logged("FPGA firmware revision:"));
    EXPECT_EQ(Logged("Setting up device:\n"), c.configured);
    EXPECT_EQ(d.UserLogic2Bound(), c.ul2_bound);
    // Only the refusal of type 14 logs this line; user logic 2 refused on its own leaves no such
    // message.
    EXPECT_EQ(Logged("Module failed initialization.\n"), c.init_failed);
    if (c.empty) {
      EXPECT_FALSE(d.GeneralIoBound());
      EXPECT_FALSE(d.SystemMonitorBound());
    } else {
      // The modules after a refusal are still bound.
      EXPECT_TRUE(d.GeneralIoBound());
    }
    m_board.reset();
  }
}

TEST_F(Zyn5Open, AnOddNonKrvMapEndsAtItsLastPair) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  // Three words are one complete pair and half of another. The first pair binds the system
  // monitor; the lone third word is kept in the map but yields no module, so the IIC line is
  // missing.
  p.faults.reported_non_krv_words = 3;
  Place(p);
  Zyn5Probe d(m_board->OpenTransport());
  d.Open();
  EXPECT_EQ(d.NonKrvWords(), 3u);
  EXPECT_TRUE(d.SystemMonitorBound());
  EXPECT_FALSE(Logged("ZYN5_HW_IIC_0_TYPE"));
}

TEST_F(Zyn5Open, FeaturesFollowTheFirmwareFlags) {
  Gen7BoardProfile p = profiles::Zyn5Board();
  // The version holds the major number in its upper half: 2 << 16 is 0x00020000, or 2.0.
  p.board.modules.push_back({0x02050000, 35, 2 << 16}); // FWTXB 2.0
  ASSERT_EQ(FindZyn5(p, {}), 1) << ErrorLines();
  // Two full-rate channels on FWTXB firmware become four processed ones.
  const struct {
    // The expected value is 1 for a feature the firmware has, 0 for a known name it lacks and -1
    // for a name that is not recognised. Names are case sensitive, as the lower-case fwtxb shows.
    const char* name;
    int value;
  } features[] = {{"FWTXB", 1}, {"FW2HLX", 1}, {"FW4HLX", 0}, {"FWMVR", 0}, {"FWQN", 0}, {"Grelk", 0},
                  {"ECO4710_Hardware", 0}, {"FWBKU", 0}, {"DiskStreaming", 0}, {"UserLogicFilter", 0},
                  {"fwtxb", -1}, {"", -1}};
  for (const auto& f : features)
    EXPECT_EQ(ZYN_HasFeature(m_cu, 1, f.name), f.value) << f.name;
  EXPECT_EQ(ZYN_GetNofProcessingChannels(m_cu, 1), 4);
  unsigned size = 0;
  EXPECT_EQ(ZYN_GetZYNDataDeviceStructSize(m_cu, 1, &size), 1);
  // The next test sizes its record by this number, so the two must change together.
  EXPECT_EQ(size, 208u);
  EXPECT_EQ(ZYN_HasTrigHardware(m_cu, 1, 1), 1);
  EXPECT_EQ(ZYN_HasTrigHardware(m_cu, 1, 2), 0);
  // Type 2 runs the default configuration again; unknown types do nothing.
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 2), 1);
  // One line comes from the open and the second from the reset of type 2.
  EXPECT_EQ(Count("Use jesdconf for AD9689\n"), 2u);
  EXPECT_EQ(ZYN_ResetDevice(m_cu, 1, 3), 0);
  unsigned family = 0;
  EXPECT_EQ(ZYN_GetProductFamily(m_cu, 1, &family), 1);
  EXPECT_EQ(family, 7u);
  EXPECT_EQ(ZYN_GetProductFamily(m_cu, 1, nullptr), 0);
}

TEST_F(Zyn5Open, DeviceStructureIsReadBackByTheOfflineParser) {
  ASSERT_EQ(FindZyn5(profiles::Zyn5Board(), {}), 1) << ErrorLines();
  uint8_t record[208];
  // The fill makes bytes the call leaves untouched show up as 0xEE instead of passing for zeros.
  std::memset(record, 0xEE, sizeof record);
  ASSERT_EQ(ZYN_GetZYNDataDeviceStruct(m_cu, 1, record), 1);
  EXPECT_EQ(ZYN_GetZYNDataDeviceStruct(m_cu, 1, nullptr), 0);
  // Copying the bytes out avoids a misaligned or wrongly typed access to the byte array.
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, record + at, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 35u);
  EXPECT_EQ(u32(8), 1u);
  EXPECT_EQ(u32(16), unsigned(ZYNAPI_GetRevision()));
  EXPECT_EQ(u32(20), 2u);
  EXPECT_EQ(u32(32), 2u);
  EXPECT_EQ(u32(48), 8u);
  EXPECT_EQ(u32(80), 1u);
  EXPECT_EQ(u32(112), 0u);
  double rate = 0;
  std::memcpy(&rate, record + 184, 8);
  EXPECT_EQ(rate, 5e9);
  uint64_t end = 0;
  // These eight bytes run from 200 to 207 and so close the 208-byte record; a field added in
  // between would move them.
  std::memcpy(&end, record + 200, 8);
  EXPECT_EQ(end, 0x40490FDB1234ABCDull);
  EXPECT_EQ(record[196], 0); // padding is cleared
  ZYNData reader;
  // The record is handed to the reader exactly as the device wrote it, so a change of layout on
  // one side alone is caught here.
  EXPECT_EQ(reader.InitPacketStream(record, nullptr), 1);
}

TEST_F(Zyn5Open, BlinkAndTheBridgeFirmwareVersion) {
  ASSERT_EQ(FindZyn5(profiles::Zyn5Board(), {}), 1) << ErrorLines();
  // The open has already sent register writes, so only commands past this index belong to the
  // blink. The waited time is compared as a difference for the same reason.
  const size_t before = m_board->CommandsOf(30).size();
  const uint64_t waited = m_clock->WaitedNs();
  EXPECT_EQ(ZYN_Blink(m_cu, 1), 1);
  // Ten waits of 300 ms are 3,000,000,000 ns. The unsigned suffixes matter, since the product
  // would overflow a signed 32-bit int.
  EXPECT_EQ(m_clock->WaitedNs() - waited, 10u * 300u * 1000000u);
  size_t led_writes = 0;
  const auto writes = m_board->CommandsOf(30);
  for (size_t i = before; i < writes.size(); ++i)
    led_writes += writes[i][1] == zyn5board::kGeneralIo + 0x0C;
  // Ten waits lie between eleven writes, so the register is written once more after the last wait.
  EXPECT_EQ(led_writes, 11u);
  unsigned major = 0, minor = 0;
  // The board is on PCIe here, so there is no bridge to ask and the call is refused with a log
  // line.
  EXPECT_EQ(ZYN_GetUSBFWVersion(m_cu, 1, &major, &minor), 0);
  EXPECT_TRUE(Logged("Command not supported by the current interface.\n"));
}

// Block transfers through the ZYN5's adaptor: a write completes once its
// processor-parameters module reports the words taken; a FIFO or a
// completion that never comes ends on the library clock.
TEST_F(Zyn5Open, BlockTransfersCompleteOrTimeOut) {
  // A null line marks a transfer that should succeed; the other rows give the timeout message and
  // expect 0.
  struct {
    const char* what;
    void (*fault)(Gen7Faults&);
    bool write;
    int result;
    const char* line;
  } cases[] = {
      {"write", [](Gen7Faults&) {}, true, 1, nullptr},
      {"read", [](Gen7Faults&) {}, false, 1, nullptr},
      {"stuck FIFO", [](Gen7Faults& f) { f.fifo_stalls = true; }, false, 0, "BlockRead timed out (num_words = 4)."},
      {"pending command", [](Gen7Faults& f) { f.pending_never_completes = true; }, true, 0,
       "BlockWrite timed out (num_words = 0)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Gen7BoardProfile p = profiles::Zyn5Board();
    c.fault(p.faults);
    Place(p);
    Zyn5Probe d(m_board->OpenTransport());
    d.EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
    ASSERT_EQ(d.Open(), 1);
    unsigned words[4] = {1, 2, 3, 4};
    const uint64_t before = m_clock->NowNs();
    // The length is given in bytes: 16 bytes are the four words of the array, the count that the
    // stalled read reports.
    const int rc = c.write ? d.RegisterBus().BlockWrite(zyn5board::kDataTrig + 0x100, words, 16, 0)
                           : d.RegisterBus().BlockRead(zyn5board::kDataTrig + 0x100, words, 16, 0);
    EXPECT_EQ(rc, c.result);
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << DeviceLog();
      // The limit is in milliseconds and the clock in nanoseconds, hence the factor. Only a lower
      // bound is checked, as the transfer may spend other time on the same clock.
      EXPECT_GE(m_clock->NowNs() - before, uint64_t(zyn::kGen7BlockStallLimitMs) * 1000000u);
    }
    m_board.reset();
  }
}

// The main-board EEPROM does not answer: the address-length detection's
// failed read is not taken for an unprogrammed part, so no test bytes are
// written to it.
TEST_F(Zyn5Open, AFailedDetectionReadWritesNothingToTheEeprom) {
  Zyn5Variant v;
  v.main_eeprom_answers = false;
  EXPECT_EQ(FindZyn5(profiles::Zyn5Board(), v), 0);
  size_t transfers = 0;
  for (const auto& c : m_board->CommandsOf(40)) {
    // The second word of the command selects the device, so transfers to other devices are left
    // out of the count.
    if (c[1] != zyn::kZyn5MainEepromDevice)
      continue;
    ++transfers;
    // The instruction is the top byte of the fourth word: 0x06000000 gives 0x06.
    const unsigned instruction = c[3] >> 24;
    EXPECT_NE(instruction, 0x02u) << std::hex << c[3];
    EXPECT_NE(instruction, 0x06u) << std::hex << c[3];
  }
  // The detection read, then the cache fill's first read.
  EXPECT_EQ(transfers, 2u);
}

// Each command exchange is one unit on the transport: two threads' writes
// and reads never mix their words or take each other's result.
TEST_F(Zyn5Open, TwoThreadsSeeTheirOwnRegisterValues) {
  ASSERT_EQ(FindZyn5(profiles::Zyn5Board(), {}), 1) << ErrorLines();
  Zyn5Probe* d = Device5();
  // Atomic because both threads add to it; the result is checked once, on the main thread.
  std::atomic<int> mismatches{0};
  auto worker = [&](unsigned t) {
    // Each thread has a word of its own: 1 uses offset 0x204 and 2 uses 0x208. A wrong value read
    // back can then only come from a mixed exchange.
    const unsigned address = zyn5board::kDataTrig + 0x200 + 4 * t;
    for (unsigned i = 0; i < 200; ++i) {
      // The thread number sits in the top byte, so thread 2 writes 0x02000005 in round 5. The
      // counter stays below 200 and cannot run into the tag.
      const unsigned value = t << 24 | i;
      // A refused write counts as one mismatch and skips the read.
      if (!d->SendProcessorCommand(30, address, 0, value) || unsigned(d->ReadRegister(address)) != value)
        ++mismatches;
    }
  };
  std::thread a(worker, 1), b(worker, 2);
  // Both joins must come before the check and before the locals that the threads use by reference
  // go out of scope.
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
