// A ZYN6 found through the control unit on the simulated board over the
// fake PCIe driver and the fake USB 3 bridge: the module maps and their
// stops, the firmware information and its bounds, the sample rates and the
// calibration upload of both quad-core ADCs.
#include "Zyn6Test.h"

#include <functional>

using namespace zyntest;

namespace {

// Both flags are copied into the board variant before the search. Three of the four combinations
// are instantiated; USB 3 together with MTCA is not among them.
struct TransportCase {
  bool usb3, mtca;
};

class Zyn6OpenOver : public Zyn6Open, public ::testing::WithParamInterface<TransportCase> {};

// FindZyn6 returns the number of devices found, so it must be 1 before Device6() is used. The
// expectations after that read three sources: the device object, the simulated parts' registers
// and the log.
TEST_P(Zyn6OpenOver, FindsAndSetsUpTheBoard) {
  Zyn6Variant v;
  v.usb3 = GetParam().usb3;
  v.mtca = GetParam().mtca;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  Zyn6Probe* d = Device6();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetSetupStatus(), 1);
  EXPECT_EQ(d->GetZYNType(), 6);
  EXPECT_EQ(d->GetProductID(), 38);
  EXPECT_EQ(d->GetNofChannels(), 4);
  EXPECT_EQ(d->GetNofProcessingChannels(), 4);
  EXPECT_STREQ(d->GetBoardProductName(), "ZYN6");
  EXPECT_EQ(d->Parallel(), 8u);
  // Two cores serve each channel: 4 channels * 2 = 8 cores, which is what the two quad-core ADCs
  // provide together.
  EXPECT_EQ(d->Factor(), 2u);
  // The USB 3 unit is twice the PCIe one, 2 * 4608 = 9216.
  EXPECT_EQ(d->TransferUnit(), v.usb3 ? 9216u : 4608u);
  EXPECT_EQ(d->FirmwareKind(), v.mtca ? 2u : 1u);
  EXPECT_TRUE(d->BackplaneBound(v.mtca));
  EXPECT_TRUE(d->SystemMonitorBound());
  EXPECT_TRUE(d->DataTrigBound());
  EXPECT_EQ(d->Transport()->GetNofBuffers(), 2);
  // 0x90000 is 589824 bytes, a whole number of transfer units on either transport: 128 * 4608 or
  // 64 * 9216.
  EXPECT_EQ(d->Transport()->GetMaxTransferSize(), 0x90000u);
  EXPECT_EQ(d->MemoryChunk(), 0x1200u);
  EXPECT_TRUE(Logged("DRAM is not supported by this firmware.\n"));
  // The board's ZYN6 block is read and applied: the ADCs' impedance trim and
  // their cores' four-channel set, the reference delay line at its external
  // reference code.
  EXPECT_TRUE(Logged("Successfully parsed EEPROM ZYN6 block.\n"));
  // ADCs are counted from 0 here but from 1 in Offset(), while cores are counted from 1 in the
  // chip and from 0 in Offset(). The trim is one value per ADC; the offset is looked up for each
  // core.
  for (unsigned adc = 0; adc < 2; ++adc)
    for (unsigned core = 1; core <= 4; ++core) {
      SCOPED_TRACE(testing::Message() << "ADC " << adc + 1 << " core " << core);
      const FakeEv10aq190& chip = m_parts.adc[adc];
      EXPECT_EQ(chip.CoreRegister(core, 0x13), Zyn6Calibration::kTrim[adc]);
      EXPECT_EQ(chip.CoreRegister(core, 0x20), Zyn6Calibration::Offset(adc + 1, 0, core - 1));
    }
  EXPECT_EQ(m_parts.dac[2].regs[8 + 2], Zyn6Calibration::kExtrefDelayDac);
  // Without the other calibration blocks: each missing one says so, and
  // nothing else fails.
  EXPECT_EQ(ErrorLines(), "ERROR: (Parse:44) : Failed to parse EEPROM GAINOFFS block.\n"
                          "ERROR: (Parse:79) : Failed to parse EEPROM ADJBIAS block.\n"
                          "ERROR: (Parse:473) : Failed to parse EEPROM DCAFECAL block.\n"
                          "ERROR: (Parse:211) : Failed to parse EEPROM INPRANG2 block.\n");
  // The byte count is rounded up to whole 32-bit words: an image of 10 bytes would give (10 + 3) /
  // 4 = 3 words.
  EXPECT_EQ(m_parts.fast_fill_words, unsigned(Zyn6MainEepromImage(v).size() + 3) / 4) << "the directory up to LAST";
  EXPECT_TRUE(Logged("Attempting to enumerate and cache EEPROM with fast function.\n"));
  EXPECT_TRUE(Logged("Cached a total of "));
  EXPECT_TRUE(Logged("Detected firmware AXI module ZYN6_HW_SYSMON_0_TYPE at base address 0x44A10000\n"));
  EXPECT_TRUE(Logged("Detected firmware AXI module ZYN6_HW_IIC_0_TYPE at base address 0x44A20000\n"));
  EXPECT_TRUE(Logged("Detected firmware AXI module ZYN6_HW_TMRCTR_0_TYPE at base address 0x44A30000\n"));
  EXPECT_TRUE(Logged("Detected running firmware: ZYN6-8A\n"));
  EXPECT_TRUE(Logged("PLL detected: LMK04821\n"));
  EXPECT_TRUE(Logged("SetClockSource(0) -> 1\n"));
  EXPECT_TRUE(Logged("Detected ADC at SPI address 01: EV10AQ190\n"));
  EXPECT_TRUE(Logged("Detected DAC #2 at SPI address 05\n"));
  EXPECT_EQ(m_parts.clock_buffer[3], 0x85) << "enabled, outputs 1 and 3 powered down";
  EXPECT_TRUE(Logged("=== BOARD SUPPLY VOLTAGES ===\n"));
  EXPECT_TRUE(Logged("BMR461, +1V0 output: "));
  EXPECT_TRUE(Logged("=== Embeded Monitor ===\n"));
  EXPECT_TRUE(Logged("    Sensor0: [40, 50]\n"));
  EXPECT_TRUE(Logged("    Sensor2: [42, 52]\n"));
  EXPECT_FALSE(Logged("Sensor3"));
  // Comparing with the flag checks both directions: the line must appear on its own transport and
  // must be absent on the other. The USB line below works the same way.
  EXPECT_EQ(Logged("Physical interface     : PCIe or PXIe\n"), !v.usb3);
  EXPECT_EQ(Logged("USB link to FPGA established.\n"), v.usb3);
  // The reset never reruns the configuration.
  const size_t setups = Count("Setting up device:\n");
  // The number of set-ups is taken just before the reset, so the comparison doesn't depend on how
  // many the open itself logged.
  EXPECT_EQ(d->ResetDevice(2), 0);
  EXPECT_EQ(Count("Setting up device:\n"), setups);
  // A second listing keeps the one device object.
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  // The pointer is compared, not the contents: a device deleted and rebuilt by the second search
  // would invalidate pointers that callers already hold.
  EXPECT_EQ(Device6(), d);
}

INSTANTIATE_TEST_SUITE_P(Transports, Zyn6OpenOver,
                         ::testing::Values(TransportCase{false, false}, TransportCase{true, false},
                                           TransportCase{false, true}),
                         [](const ::testing::TestParamInfo<TransportCase>& i) {
                           // Test names must be unique and alphanumeric for the framework; this
                           // yields PciePxie, Usb3Pxie and PcieMtca.
                           return std::string(i.param.usb3 ? "Usb3" : "Pcie") + (i.param.mtca ? "Mtca" : "Pxie");
                         });

TEST_F(Zyn6Open, GeneralParameterList) {
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  Zyn6Probe* d = Device6();
  // The first element is the length of the whole array, itself included (11); number and value
  // pairs follow. Number n lands in values[n - 1], so 1 gives values[0] = 31 and 3 gives values[2]
  // = 251. Numbers 4 and 5 are the transfer buffer count and size; 46080 is 10 units of 4608
  // bytes.
  int all[] = {11, 1, 31, 2, 1001, 3, 251, 4, 8, 5, 46080};
  EXPECT_EQ(d->Open(all), 1);
  EXPECT_EQ(d->General().values[0], 31);
  EXPECT_EQ(d->General().values[2], 251);
  EXPECT_EQ(d->General().transfer_buffer_count, 8u);
  EXPECT_EQ(d->General().transfer_buffer_size, 46080u);
  // The transport must follow the list, not just the stored parameters: an open without a list
  // leaves it at 2 buffers of 0x90000 bytes.
  EXPECT_EQ(d->Transport()->GetNofBuffers(), 8);
  EXPECT_EQ(d->Transport()->GetMaxTransferSize(), 46080u);
}

// One way to spoil the board. The fault may change the board profile, the variant or both, and
// line is text the log must then contain; some entries give only the beginning of a message.
struct FaultCase {
  const char* what;
  std::function<void(Gen7BoardProfile&, Zyn6Variant&)> fault;
  const char* line;
};

// The entry for non-KRV base 0 expects a progress line instead of an error: the open still fails,
// but only after the walk has reached the KRV modules. The twelve cores come from 4 channels *
// factor 3, more than the 8 present.
const FaultCase kFaults[] = {
    {"processor silent", [](Gen7BoardProfile& p, Zyn6Variant&) { p.faults.processor_refuses = true; },
     "Failed to communicate with Microblaze.\n"},
    {"unknown non-KRV type", [](Gen7BoardProfile& p, Zyn6Variant&) { p.faults.unknown_non_krv_type = 7; },
     "Unknown firmware module detected, type 7, not compatible with this ZYNAPI.\n"},
    {"non-KRV base 0", [](Gen7BoardProfile& p, Zyn6Variant&) { p.faults.non_krv_zero_base = true; },
     "Enumerating and initializing KRV modules:\n"},
    {"KRV base 0", [](Gen7BoardProfile& p, Zyn6Variant&) { p.faults.krv_zero_base = true; },
     "Module failed initialization.\n"},
    {"unknown KRV type", [](Gen7BoardProfile& p, Zyn6Variant&) { p.faults.unknown_krv_type = 99; },
     "Unknown firmware module detected, type 99, addr "},
    {"three channels", [](Gen7BoardProfile&, Zyn6Variant& v) { v.channels = 3; },
     "Firmware info out of range: 3 channels, 8 parallel samples, sub-channel factor 2"},
    {"no parallel samples", [](Gen7BoardProfile&, Zyn6Variant& v) { v.parallel = 0; },
     "Firmware info out of range: 4 channels, 0 parallel samples"},
    {"twelve cores", [](Gen7BoardProfile&, Zyn6Variant& v) { v.subchannel_factor = 3; },
     "Firmware info out of range: 4 channels, 8 parallel samples, sub-channel factor 3"},
    {"DRAM not calibrated",
     [](Gen7BoardProfile&, Zyn6Variant& v) {
       // The default board has no DRAM support and logs just that, so DRAM must be switched on for
       // its calibration to be able to fail.
       v.dram = true;
       v.dram_calibration_reads = Gen7Board::kFlushNeverEnds;
     },
     "DRAM bank failed to calibrate.\n"},
};

TEST_F(Zyn6Open, EachFaultFailsTheOpenWithItsMessage) {
  for (const FaultCase& c : kFaults) {
    Zyn6Variant v;
    Gen7BoardProfile p = profiles::Zyn6Board(v);
    // The variant may change after the profile was built from it, which is why FindZyn6 takes
    // both.
    c.fault(p, v);
    // Fresh parts for each round keep registers and counters left by one fault out of the next.
    m_parts = Zyn6BoardParts();
    EXPECT_EQ(FindZyn6(p, v), 0) << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what << "\n" << ErrorLines();
  }
}

TEST_F(Zyn6Open, KrvWalkStopsAtTheFirstProblem) {
  Zyn6Variant v;
  Gen7BoardProfile p = profiles::Zyn6Board(v);
  p.faults.unknown_krv_type = 99;
  p.faults.krv_zero_base = true; // listed after the unknown module
  EXPECT_EQ(FindZyn6(p, v), 0);
  // Both faults are present, but a single failure line shows that the walk ended at the unknown
  // module; going on to the zero base would add a second.
  EXPECT_EQ(Count("Module failed initialization.\n"), 1u);
  EXPECT_FALSE(Logged("Setting up device:\n"));
}

TEST_F(Zyn6Open, SampleRatesFollowTheCoresPerChannel) {
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  Zyn6Probe* d = Device6();
  long base = 0;
  EXPECT_EQ(d->GetBaseSampleRate(nullptr), 0);
  ASSERT_EQ(d->GetBaseSampleRate(&base), 1);
  EXPECT_EQ(base, 2000000000L);
  double rate = 0;
  ASSERT_EQ(d->GetSampleRate(0, &rate), 1);
  EXPECT_EQ(rate, 2e9);
  ASSERT_EQ(d->GetSampleRate(1, &rate), 1) << "without a sample-skip module the factor is 1";
  EXPECT_EQ(rate, 2e9);
  EXPECT_EQ(d->GetSampleRate(2, &rate), 0);
  EXPECT_EQ(d->GetSampleRate(0, nullptr), 0);
  EXPECT_EQ(d->SetDesiredSampleRate(1.5e9), 1);
  EXPECT_TRUE(Logged("Desired sample set to 1500.00 MSps\n"));
}

TEST_F(Zyn6Open, CalibrationUploadFinishesOrReportsBothStatusWords) {
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  Zyn6Probe* d = Device6();
  // Each busy status read costs 100 ms of simulated time, so 2 reads end at 200 ms and 4 at 400
  // ms. The ADCs get different counts so that a mix-up between them would show.
  m_parts.adc[0].busy_reads = 2;
  m_parts.adc[1].busy_reads = 4;
  ASSERT_EQ(d->UploadADCCalibration(), 1) << ErrorLines();
  EXPECT_TRUE(Logged("ADC1 calibration finished after 200 ms\n"));
  EXPECT_TRUE(Logged("ADC2 calibration finished after 400 ms\n"));
  for (auto& adc : m_parts.adc)
    for (unsigned core = 1; core <= 4; ++core)
      EXPECT_EQ(adc.CoreRegister(core, 0x10), 0u) << "finished";

  m_parts.adc[1].stuck_busy = true;
  const uint64_t before = m_clock->WaitedNs();
  EXPECT_EQ(d->UploadADCCalibration(), 0);
  // The simulated clock makes the limit exact: 5 s, the length of fifty 100 ms waits. Taking the
  // difference leaves out the time spent by the open and the first upload.
  EXPECT_EQ(m_clock->WaitedNs() - before, 5000000000ull);
  // The first word belongs to ADC 1, which finished; F has four bits set for the ADC that stayed
  // busy.
  EXPECT_TRUE(Logged("ADC calibration did not finish, status: 0 F\n"));
  EXPECT_EQ(m_parts.adc[1].CoreRegister(1, 0x10), 0u) << "finished after the last round as well";

  // A failed status read ends the polling at once.
  m_parts.adc[1].stuck_busy = false;
  // The frame number counts from the chip's first frame, so those already recorded are added to
  // place the failure inside the next upload.
  m_parts.adc[0].fail_from_frame = long(m_parts.adc[0].frames.size()) + 8 + 2;
  EXPECT_EQ(d->UploadADCCalibration(), 0);
}

} // namespace

namespace {

TEST_F(Zyn6Open, FourTimesBoardsInterleaveTheCoresPerChannelCount) {
  const struct {
    unsigned channels;
    const char* line;
    unsigned codes[2]; // register 1's configuration field of each ADC
  } cases[] = {
      {4, "Using 4X FWKLA2G ADC configuration\n", {7, 4}},
      {2, "Using 4X FWKLA4G ADC configuration\n", {11, 10}},
  };
  for (const auto& c : cases) {
    Zyn6Variant v;
    v.channels = c.channels;
    // Keeps all 8 cores in use: 4 channels get 2 cores each, 2 channels get 4.
    v.subchannel_factor = 8 / c.channels;
    v.main_options = "-PXIe-4X";
    m_parts = Zyn6BoardParts();
    ASSERT_GE(FindZyn6(v), 1) << ErrorLines();
    EXPECT_TRUE(Logged(c.line)) << c.channels;
    // Only the low four bits are compared, so other bits of the register may take other values.
    for (unsigned i = 0; i < 2; ++i)
      EXPECT_EQ(m_parts.adc[i].regs[1] & 0xF, c.codes[i]) << c.channels << " ADC " << i + 1;
  }
  // Without the option neither layout is written.
  m_parts = Zyn6BoardParts();
  ASSERT_GE(FindZyn6(), 1);
  // Holds only because the parts were replaced first; the two-channel round left 11 in this field.
  EXPECT_EQ(m_parts.adc[0].regs[1] & 0xF, 0u);
}

TEST_F(Zyn6Open, AnUnknownMapVersionFallsBackToTheSlowCacheFill) {
  Zyn6Variant v;
  Gen7BoardProfile p = profiles::Zyn6Board(v);
  // The steps of the search are spelled out here because the altered image has to go in after the
  // preset and before FindDevices reads it.
  Place(p);
  PresetZyn6Board(*m_board, v, m_parts);
  std::vector<uint8_t> image = Zyn6MainEepromImage(v);
  image[3] = '2';
  m_parts.main_eeprom.Load(image);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0) << "the slow fill refuses the version as well";
  EXPECT_TRUE(Logged("Unknown EEPROM map version.\n"));
  EXPECT_TRUE(Logged("Unknown EEPROM map version (HEX: ")) << "the slow fill was tried";
  EXPECT_EQ(m_parts.fast_fill_words, 0u) << "no words asked for";
}

} // namespace

namespace {

TEST_F(Zyn6Open, TheSampleSkipModuleStartsAtFactorOne) {
  Zyn6Variant v;
  v.sample_skip = true;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  // Starts at a value that can't be a rate, so a call that reports success without writing the
  // result is caught.
  double rate = -1;
  ASSERT_EQ(ZYN_GetSampleRate(m_cu, 1, 1, &rate), 1) << "reset by the configuration";
  EXPECT_EQ(rate, 2e9);
}

} // namespace

namespace {

TEST_F(Zyn6Open, EepromBytesAndTheWriteGuard) {
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0, 0), '0') << "the map version's first character";
  // -1 lies outside the byte range 0 to 255, so a failed read can't be taken for data.
  EXPECT_EQ(ZYN_ReadEEPROM(m_cu, 1, 0x40000, 0), -1) << "past the device";
  EXPECT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0x100, 0x12, 0), 0);
  EXPECT_TRUE(Logged("EEPROM access at address 0x00000100 not allowed without access code.\n"));
  // The main board accepts this address without the access code, unlike 0x100 above. The byte is
  // then checked in the chip's memory, not through the read function.
  ASSERT_EQ(ZYN_WriteEEPROM(m_cu, 1, 0x10010, 0x12, 0), 1);
  EXPECT_EQ(m_parts.main_eeprom.memory[0x10010], 0x12);
  EXPECT_EQ(ZYN_WriteEEPROMDB(m_cu, 1, 0x8000, 0x34, 0), 0) << "the daughter board has no free range";
  ASSERT_EQ(ZYN_WriteEEPROMDB(m_cu, 1, 0x8000, 0x34, zyn::kEepromWriteGuard), 1);
  EXPECT_EQ(ZYN_ReadEEPROMDB(m_cu, 1, 0x8000), 0x34);
}

} // namespace

namespace {

struct FirmwareCase {
  const char* firmware;
  int fwkla;
};

class Zyn6Firmware : public Zyn6Open, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(Zyn6Firmware, FwklaIsTheRunningFirmwaresName) {
  Zyn6Variant v;
  v.firmware = GetParam().firmware;
  ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
  // The answers have three values: 1 for present, 0 for absent and -1 for FWMVR, so callers must
  // not test the result as a plain boolean.
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWKLA"), GetParam().fwkla);
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "SDCardBackup"), 0);
  EXPECT_EQ(ZYN_HasFeature(m_cu, 1, "FWMVR"), -1);
}

// ZYN6-8A and ZYN6-8C count as FWKLA although the name doesn't contain it, while ZYN6-8B and the
// bare ZYN6 do not.
INSTANTIATE_TEST_SUITE_P(Names, Zyn6Firmware,
                         ::testing::Values(FirmwareCase{"ZYN6-8A", 1}, FirmwareCase{"ZYN6-8C", 1},
                                           FirmwareCase{"ZYN6-4X-FWKLA2G", 1}, FirmwareCase{"ZYN6-4X-FWKLA4G", 1},
                                           FirmwareCase{"ZYN6-8C-FWKLA", 1}, FirmwareCase{"ZYN6-8B", 0},
                                           FirmwareCase{"ZYN6", 0}));

TEST_F(Zyn6Open, BoardOptionsAndPartNumbersComeFromTheMainBoard) {
  ASSERT_EQ(FindZyn6(), 1) << ErrorLines();
  EXPECT_STREQ(ZYN_GetCardOption(m_cu, 1), "-PXIe");
  char text[17] = {};
  ASSERT_EQ(ZYN_GetPCBPartNumber(m_cu, 1, text), 1);
  EXPECT_STREQ(text, "106-000-150-B");
  // The same buffer is reused on purpose or not, the effect is that the shorter text must be
  // terminated by the call: without it the tail of the part number would remain, as in
  // HWSA000-150-B.
  ASSERT_EQ(ZYN_GetHardwareSubassemblyPartNumber(m_cu, 1, text), 1);
  EXPECT_STREQ(text, "HWSA");
  EXPECT_EQ(ZYN_GetHardwareAssemblyPartNumber(m_cu, 1, nullptr), 0);
}

} // namespace
