// A Gen7 board opens from the module maps its processor reports, through
// the exported functions: each listed module binds its driver, the others
// stay absent, every fault of the board fails the open with its message.
#include "Gen7DeviceTest.h"

#include <array>

using namespace zyntest;

namespace {

using Gen7Open = Gen7ControlUnitTest;

// Each expected line is looked up on its own, so the test fixes that all of them appear but not
// their order.
TEST_F(Gen7Open, OpensOnPCIeWithTheListedModulesBound) {
  Gen7TestProduct& d = Opened();
  for (const char* line : {"Enumerating and initializing non-KRV modules:",
                           "Detected firmware AXI module ZYNGEN7_HW_JESD204_0_TYPE at base address 0x44A00000",
                           "Detected firmware AXI module ZYNGEN7_HW_SYSMON_0_TYPE at base address 0x44A10000",
                           "Detected firmware AXI module ZYNGEN7_HW_DRPBRIDGE_PCIE_TYPE at base address 0x44A30000",
                           "Detected firmware AXI module ZYNGEN7_HW_IIC_0_TYPE at base address 0x44A40000",
                           "Enumerating and initializing KRV modules:", "Setting up device:"})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_EQ(ErrorLines(), "");
  // The setup status tells that the device counts as opened, and the configured counter that the
  // product's set-up ran once and not again.
  EXPECT_EQ(d.GetSetupStatus(), 1);
  EXPECT_EQ(d.configured, 1);

  // These types are the ones the board lists. The pointer is asserted first because the next two
  // checks go through it, and the base is compared with the profile so that a driver bound to
  // another module's base is noticed.
  for (unsigned type : {7u, 17u, 0u, 10u, 5u, 12u, 4u}) {
    ASSERT_NE(d.KrvDriver(type), nullptr) << type;
    EXPECT_TRUE(d.KrvDriver(type)->IsInitialized()) << type;
    EXPECT_EQ(d.KrvDriver(type)->GetBaseAddress(), m_board->profile().BaseOf(type)) << type;
  }
  // An absent module still has a driver object here, only an uninitialized one. Callers can
  // therefore ask IsInitialized() for these types instead of testing the pointer.
  for (unsigned type : {1u, 2u, 3u, 6u, 8u, 9u, 14u, 16u, 21u, 22u, 24u, 25u, 31u, 32u, 33u, 50u, 51u, 52u, 80u})
    EXPECT_FALSE(d.KrvDriver(type)->IsInitialized()) << type;
  // Type 11, unlike the absent types above, has no driver object at all, so the pointer itself is
  // null.
  EXPECT_EQ(d.KrvDriver(11), nullptr);
  EXPECT_TRUE(d.Jesd204().IsInitialized());
  EXPECT_EQ(d.SystemMonitor().GetBaseAddress(), 0x44A10000u);
  EXPECT_EQ(d.EyeScanJesd().GetBaseAddress(), 0x44A20000u);
  EXPECT_EQ(d.EyeScanPcie().GetBaseAddress(), 0x44A30000u);
  // Types 12 and 60 are one memory manager.
  EXPECT_EQ(d.KrvDriver(12), d.KrvDriver(60));
  // The link state from the general I/O: four lanes, generation 2.
  EXPECT_EQ(d.GetPCIeLinkWidth(), 4);
  EXPECT_EQ(d.GetPCIeLinkRate(), 2);
}

TEST_F(Gen7Open, ASecondListingKeepsTheOneDeviceObject) {
  Opened();
  void* first = ZYNControlUnit_GetZYN(m_cu, 1);
  // The second listing still counts the device that is already open. The same pointer and a single
  // set-up line together show that it was neither rebuilt nor opened again.
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1);
  EXPECT_EQ(ZYNControlUnit_GetZYN(m_cu, 1), first);
  EXPECT_EQ(Count("Setting up device:"), 1u) << "not opened again";
}

TEST_F(Gen7Open, EveryAccessOfTheOpenIsAProcessorCommand) {
  Opened();
  const auto commands = m_board->board().Commands();
  // Guards the three indexed reads that follow. Element 0 of a command is its number and element 1
  // the address it works on.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0][0], 1u);
  EXPECT_EQ(commands[1][0], 71u);
  EXPECT_EQ(commands[2][0], 70u);
  // Each KRV module's type is read through command 31 at its base.
  for (const BoardModule& m : m_board->profile().board.modules) {
    // Gathers over all commands 31: one read at the module's base is enough, and further reads of
    // the same base do no harm.
    bool read = false;
    for (const auto& c : m_board->CommandsOf(31))
      read = read || c[1] == m.base;
    EXPECT_TRUE(read) << std::hex << m.base;
  }
}

TEST_F(Gen7Open, AnEmptyKrvMapGoesStraightToTheSetUp) {
  Gen7BoardProfile p = profiles::Gen7Pcie();
  // Only the KRV list is emptied. The open still announces the KRV step, finds zero map words and
  // goes on to the set-up, so an empty map is no fault.
  p.board.modules.clear();
  Gen7TestProduct& d = Opened(p);
  EXPECT_TRUE(Logged("Enumerating and initializing KRV modules:"));
  EXPECT_TRUE(Logged("Setting up device:"));
  EXPECT_EQ(d.KrvMapWords(), 0u);
  // Without a general I/O the link state cannot be read.
  EXPECT_TRUE(Logged("Unable to determine PCIe Link Width. Possible cause: Device not initialized."));
}

TEST_F(Gen7Open, MapSizeFailingOnceLogsTheRetryThatSucceeded) {
  Gen7BoardProfile p = profiles::Gen7Pcie();
  // One failure lies within the retries, so the open goes through; the 11 failures of the
  // MapSizeNeverRead row use them up. The count in the success line is that of the failed reads,
  // here 1.
  p.faults.map_size_failures = 1;
  Opened(p);
  EXPECT_TRUE(Logged("Failed to read Non-KRV module map size - return value 0x"));
  EXPECT_TRUE(Logged("Successfully read Non-KRV module map size after 1 attempts"));
}

TEST_F(Gen7Open, SixtyFourStaleWordsAreDrained) {
  Gen7BoardProfile p = profiles::Gen7Pcie();
  // 64 is the largest count that still drains; the StaleFifoTooFull row uses 65 and fails. The map
  // then has its usual 10 words, so none of the stale words was taken for map content.
  p.faults.stale_fifo_words = 64;
  Gen7TestProduct& d = Opened(p);
  EXPECT_EQ(d.NonKrvMapWords(), 10u);
}

// Each fault fails the open with the Part's lines; the device does not stay.
struct Fault {
  // Becomes the end of the test's name, so it must be unique in the table and hold nothing but
  // characters that GoogleTest allows in a name.
  const char* name;
  // Changes the faults of a fresh profile, so no row sees what another row has set.
  std::function<void(Gen7Faults&)> set;
  std::vector<const char*> lines;
  unsigned code = 0; // the last error the open leaves, where the Part names one
};
// GoogleTest finds this overload by the argument's namespace and prints the name of a failing row
// instead of its raw bytes. It has to stay in the same namespace as Fault.
void PrintTo(const Fault& c, std::ostream* os) { *os << c.name; }

class Gen7OpenFault : public Gen7ControlUnitTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(Gen7OpenFault, FailsTheOpenWithItsMessage) {
  Gen7BoardProfile p = profiles::Gen7Pcie();
  // The fault goes into the profile before Find, which builds the board from it and opens the
  // device in one go.
  GetParam().set(p.faults);
  EXPECT_EQ(Find(p), 0);
  // No device is listed, yet the failure is counted; this is how a caller tells a board that
  // failed from no board at all.
  EXPECT_EQ(ZYNControlUnit_GetFailedDeviceCount(m_cu), 1);
  for (const char* line : GetParam().lines)
    EXPECT_TRUE(Logged(line)) << line << "\n" << ErrorLines();
  // Every fault in the table strikes while maps are read or modules bound, so the open has to end
  // before the set-up is announced.
  EXPECT_FALSE(Logged("Setting up device:"));
  // A row that leaves the code at 0 makes no claim about the last error.
  if (GetParam().code != 0) {
    EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceError(m_cu), GetParam().code);
  }
}

// The numeric rows sit just past their limits where they can: 65 stale words against 64, and 4097
// map words against 4096. The KRV size 0xFFFFFFFF must be refused as the unsigned 4294967295;
// taken as a signed number it would be -1 and pass a plain upper limit.
const Fault kFaults[] = {
    {"ProcessorRefuses", [](Gen7Faults& f) { f.processor_refuses = true; }, {"Failed to communicate with Microblaze."}},
    {"MapSizeNeverRead",
     [](Gen7Faults& f) { f.map_size_failures = 11; },
     {"Failed to read Non-KRV module map size", "Read Non-KRV-Module HW Module Map failed."}},
    {"StaleFifoTooFull", [](Gen7Faults& f) { f.stale_fifo_words = 65; }, {"Flush FIFO out failed."}},
    {"NonKrvMapTooLarge",
     [](Gen7Faults& f) { f.reported_non_krv_words = 4097; },
     {"Module map size 4097 exceeds 4096 words.", "Read Non-KRV-Module HW Module Map failed."}},
    {"KrvMapTooLarge",
     [](Gen7Faults& f) { f.reported_krv_words = 0xFFFFFFFF; },
     {"Module map size 4294967295 exceeds 4096 words.", "Read KRV-Module HW Module Map failed."}},
    {"UnknownKrvType",
     [](Gen7Faults& f) { f.unknown_krv_type = 15; },
     {"Unknown firmware module detected, type 15, not compatible with this ZYNAPI.", "Module failed initialization."}},
    {"UnknownNonKrvType",
     [](Gen7Faults& f) { f.unknown_non_krv_type = 9; },
     {"Unknown firmware module detected, type 9, not compatible with this ZYNAPI.", "Module failed initialization."}},
    {"KrvZeroBase", [](Gen7Faults& f) { f.krv_zero_base = true; }, {"Module failed initialization."}},
    {"NonKrvZeroBase",
     [](Gen7Faults& f) { f.non_krv_zero_base = true; },
     {"Detected firmware AXI module ZYNGEN7_HW_JESD204_0_TYPE at base address 0x00000000",
      "Module failed initialization."}},
    {"RefusedVersion",
     [](Gen7Faults& f) { f.refused_version_type = 0; },
     {"Module version is too high", "Module version check failed.", "Module failed initialization."},
     0x3600},
};

// The generator puts the row's name in place of its index, which gives for example
// Faults/Gen7OpenFault.FailsTheOpenWithItsMessage/KrvZeroBase.
INSTANTIATE_TEST_SUITE_P(Faults, Gen7OpenFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST_F(Gen7Open, AFailedSetUpFailsTheOpen) {
  // The product refuses: the hook's device does, from its first open on.
  zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
    if (product_id != Gen7TestProduct::kProductId || !transport)
      return nullptr;
    auto* d = new Gen7TestProduct(transport);
    // Set before the device is handed over, because Find runs the first open itself and leaves the
    // test no moment in between.
    d->configure_result = 0;
    return d;
  });
  EXPECT_EQ(Find(profiles::Gen7Pcie()), 0);
  // In contrast to the table of faults, the maps and modules are fine here, so the set-up is
  // reached and its refusal alone fails the open.
  EXPECT_TRUE(Logged("Setting up device:"));
}

TEST_F(Gen7Open, ARepeatedOpenStartsFromFreshMaps) {
  Gen7TestProduct& d = Opened();
  // Fixes the starting point: without words from the first open, the zero counts further down
  // would prove nothing.
  ASSERT_EQ(d.NonKrvMapWords(), 10u);
  // The processor now refuses the map size: the earlier maps are gone.
  m_board->board().OnCommand(71, [](uint32_t, uint32_t, uint32_t, uint32_t&) { return false; });
  // Opens the same object again without going through the control unit, so any state left from the
  // first open is still in it.
  EXPECT_EQ(d.Open(), 0);
  EXPECT_EQ(d.NonKrvMapWords(), 0u);
  // The open ends at the first map size and never gets to the KRV map, yet that count is 0 as
  // well: both maps are dropped before anything is read.
  EXPECT_EQ(d.KrvMapWords(), 0u);
  EXPECT_EQ(d.GetSetupStatus(), 1) << "a failed open leaves the opened flag";
}

TEST_F(Gen7Open, CloseReportsAFailedClosedConfigurationAndEndsClosed) {
  Gen7TestProduct& d = Opened();
  d.closed_result = 0;
  EXPECT_EQ(d.Close(), 0);
  // The device ends up closed even though Close returned 0, so the result speaks of the closed
  // configuration and not of the state.
  EXPECT_EQ(d.GetSetupStatus(), 0);
  EXPECT_TRUE(Logged("Failed configuring device as closed."));
  d.closed_result = 1;
  // A second Close on the closed device runs the closed configuration again and reports its new
  // result.
  EXPECT_EQ(d.Close(), 1);
  EXPECT_TRUE(Logged("Configured device as closed."));
}

// General-parameter lists as the control unit hands them over.
struct GeneralParameters {
  const char* name;
  // Each pair is an id and its value, handed over in this order.
  std::vector<std::array<int, 2>> pairs;
  std::array<int, 5> expected; // attempts, timeout, delay, buffers, size
};
void PrintTo(const GeneralParameters& c, std::ostream* os) { *os << c.name; }

class Gen7GeneralParameters : public Gen7ControlUnitTest, public ::testing::WithParamInterface<GeneralParameters> {};

TEST_P(Gen7GeneralParameters, AreTakenByTheOpen) {
  // Place sets up the board without opening it. The parameters have to be set before FindDevices,
  // since that call opens the device and the open is what takes them.
  Place(profiles::Gen7Pcie());
  for (const auto& pair : GetParam().pairs)
    ASSERT_EQ(ZYNControlUnit_SetGeneralParameter(m_cu, pair[0], pair[1]), 1);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  Gen7TestProduct& d = Device();
  // Same order as the expected array, so one comparison covers the five values and a mismatch
  // shows them all.
  const std::array<int, 5> got = {d.LinkTrainingAttempts(), d.ReconnectTimeoutMs(), d.FpgaResetDelayMs(),
                                  int(d.NofTransferBuffers()), int(d.TransferBufferSize())};
  EXPECT_EQ(got, GetParam().expected);
}

// Ids 1 to 5 stand for the five values in their order. In OtherIdsAreSkipped the unknown ids 6 and
// 0 come first and {2, 40} still takes effect, so an unknown id does not end the list. An id given
// twice keeps the later value, 7 and not 5.
const GeneralParameters kGeneralParameters[] = {
    {"EmptyListKeepsTheDefaults", {}, {30, 1000, 250, 0, 0}},
    {"EveryId", {{1, 3}, {2, 500}, {3, 10}, {4, 8}, {5, 65536}}, {3, 500, 10, 8, 65536}},
    {"OtherIdsAreSkipped", {{6, 99}, {0, 7}, {2, 40}}, {30, 40, 250, 0, 0}},
    {"TheLastOfAnIdHolds", {{1, 5}, {1, 7}}, {7, 1000, 250, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Lists, Gen7GeneralParameters, ::testing::ValuesIn(kGeneralParameters),
                         [](const ::testing::TestParamInfo<GeneralParameters>& info) {
                           return std::string(info.param.name);
                         });

// A list whose element 0 is 1 or 2 carries no complete pair.
TEST_F(Gen7Open, AListShorterThanOnePairAppliesNothing) {
  Gen7TestProduct& d = Opened();
  for (int first : {1, 2}) {
    // The elements after the first would read as id 1 with value 3. If the pair were applied in
    // spite of the short length, the attempts would be 3 and not the default 30.
    int list[4] = {first, 1, 3, 0};
    EXPECT_EQ(d.Open(list), 1);
    EXPECT_EQ(d.LinkTrainingAttempts(), 30);
  }
}

using Gen7UsbOpen = Gen7ControlUnitTest;

class Gen7UsbTraining : public Gen7ControlUnitTest, public ::testing::WithParamInterface<int> {};

TEST_P(Gen7UsbTraining, SucceedingAtAttemptKMakesKMinusOneResets) {
  const int k = GetParam();
  Gen7BoardProfile p = profiles::Gen7Usb3();
  p.faults.usb_link_trains_at = k;
  Opened(p);
  // A reset follows a failed attempt only: K = 1 gives none, and K = 3 gives two, logged as
  // attempts 1 and 2.
  EXPECT_EQ(m_board->FpgaResets(), unsigned(k - 1));
  EXPECT_EQ(Count("USB-FPGA link training failed, resetting FPGA"), size_t(k - 1));
  for (int i = 1; i < k; ++i)
    EXPECT_TRUE(Logged("resetting FPGA (attempt " + std::to_string(i) + ")"));
  EXPECT_TRUE(Logged("USB link to FPGA established."));
}

// 1 covers a link that trains at once and 3 one that needs more than a single reset.
INSTANTIATE_TEST_SUITE_P(Attempts, Gen7UsbTraining, ::testing::Values(1, 3));

TEST_F(Gen7UsbOpen, ALinkThatNeverTrainsGivesError1280) {
  Gen7BoardProfile p = profiles::Gen7Usb3();
  // 0 stands for a link that trains at no attempt.
  p.faults.usb_link_trains_at = 0;
  Place(p);
  // Four attempts replace the default of 30. They give three resets, because the last failed
  // attempt ends the open and is not followed by another reset.
  ASSERT_EQ(ZYNControlUnit_SetGeneralParameter(m_cu, 1, 4), 1);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_EQ(m_board->FpgaResets(), 3u);
  EXPECT_TRUE(Logged("USB link with FPGA firmware cannot be established."));
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceError(m_cu), 1280u);
}

TEST_F(Gen7UsbOpen, NoAttemptsFailAtOnce) {
  Gen7BoardProfile p = profiles::Gen7Usb3();
  Place(p);
  // No link fault is set here; the zero attempts alone fail the open. The board sees no reset, and
  // the error is the same 1280 as for a link that never trains.
  ASSERT_EQ(ZYNControlUnit_SetGeneralParameter(m_cu, 1, 0), 1);
  EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 0);
  EXPECT_EQ(m_board->FpgaResets(), 0u);
  EXPECT_FALSE(Logged("USB link to FPGA established."));
  EXPECT_EQ(ZYNControlUnit_GetLastFailedDeviceError(m_cu), 1280u);
}

} // namespace
