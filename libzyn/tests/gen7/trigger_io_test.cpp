// The Gen7 device's trigger and I/O operations on an opened simulated board:
// each public number reaches its module and reads back, bad numbers fail
// with their message.
#include "Gen7DeviceTest.h"

using namespace zyntest;

namespace {

// Drives the public trigger, I/O, sampling, status and pulse-detection calls of an opened Gen7
// device and checks what reaches the simulated board. Each fixture builds a board profile, places
// it, finds the device and sets its channel count and data bus width; only then can the calls be
// tested. Results are judged by return value, read-back, log text and the raw commands the board
// recorded. Device state carries over from one call to the next within a test, so the order of the
// steps is part of most expectations.
constexpr uint32_t kPretrigBase = 0x01090000;

// The other fixtures in this file build on this one, so a change to its profile or to Ready()
// changes what they test as well.
class Gen7TriggerIo : public Gen7ControlUnitTest {
protected:
  // The test board with the trigger-side modules a digitizer firmware has.
  static Gen7BoardProfile Profile() {
    // A private copy of the stock profile, so the changes below stay within this fixture.
    Gen7BoardProfile p = profiles::Gen7Pcie();
    for (BoardModule& m : p.board.modules)
      if (m.id == 0)
        m.version = 3u << 16 | 9; // MLVDS sources and per-trigger edges
    // A row is base address, module id and version, with the major version in the upper 16 bits:
    // 1u << 16 | 2 is 1.2.
    p.board.modules.push_back({0x01080000, 1, 1u << 16 | 2}); // user logic 1
    p.board.modules.push_back({kPretrigBase, 3, 1u << 16});   // pretrigger
    p.board.modules.push_back({0x010A0000, 6, 0});            // level trigger
    return p;
  }
  // Places the board, opens the device and returns it with 4 channels and a bus width of 8. The
  // steps depend on each other: the board must exist before it is poked, and the device before it
  // is prepared.
  Gen7TestProduct& Ready() {
    Place(Profile());
    // Written before the device is found, so the pretrigger limit is in place whenever the opening
    // reads it.
    m_board->board().Poke(kPretrigBase + 0x0C, 4u << 16); // 4096 samples
    // EXPECT and not ASSERT, since a googletest ASSERT returns without a value and cannot be used
    // in a function that returns a reference.
    EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    Gen7TestProduct& d = Device();
    d.Prepare(4, 8);
    return d;
  }
  // A running total; tests compare it before and after a call to show that nothing was sent.
  size_t Commands() { return m_board->board().Commands().size(); }
};

TEST_F(Gen7TriggerIo, EveryTriggerModeReadsBackPerChannel) {
  Gen7TestProduct& d = Ready();
  struct Case {
    unsigned channel;
    int mode;
    int result;
    int read_back; // of the channel
  };
  // The rows build on each other. The first sets all channels, which is why channel 4 still reads
  // 1 after its mode 7 is refused. Mode 920 is accepted but reads back per channel as 9.
  const Case cases[] = {
      {0xFFFFFFFF, 0x00280001, 1, 1}, {1, 2, 1, 2},   {1, 4, 1, 4},     {1, 6, 1, 6},     {1, 9, 1, 9},
      {1, 10, 1, 10},                 {1, 12, 1, 12}, {1, 13, 1, 13},   {1, 14, 1, 14},   {1, 16, 1, 16},
      {1, 19, 1, 19},                 {2, 3, 1, 3},   {1, 20, 1, 20},   {1, 21, 1, 21},   {1, 2, 1, 2},
      {3, 920, 1, 9},                 {4, 7, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.SetChannelTriggerMode(c.channel, c.mode), c.result) << c.mode;
    // A set for all channels has no channel of its own to read back, so channel 1 stands in for
    // it.
    const unsigned channel = c.channel == 0xFFFFFFFF ? 1 : c.channel;
    int mode = -1;
    EXPECT_EQ(d.GetTriggerMode(channel, mode), 1) << c.mode;
    EXPECT_EQ(mode, c.read_back) << c.mode;
  }
  // Channel 2 kept its level trigger through the later single-channel sets.
  int mode = 0;
  d.GetTriggerMode(2, mode);
  EXPECT_EQ(mode, 3);
  // The call without a channel returns the last accepted mode exactly as it was given, 920, where
  // the per-channel call returns 9.
  EXPECT_EQ(d.GetTriggerMode(), 920) << "the refused mode 7 is not stored";
  EXPECT_TRUE(Logged("Unknown or unsupported trigger number: 7"));
  EXPECT_TRUE(Logged("SetChannelTriggerMode(all_4_channels,2621441) -> 1"));
  EXPECT_TRUE(Logged("SetChannelTriggerMode(2,3) -> 1"));
  EXPECT_EQ(d.GetTriggerMode(5, mode), 0);
}

TEST_F(Gen7TriggerIo, ValidationOfModesAndEdges) {
  Gen7TestProduct& d = Ready();
  for (int mode : {1, 2, 3, 4, 6, 9, 10, 12, 13, 14, 16, 19, 20, 21})
    EXPECT_EQ(d.ValidateTriggerMode(1, mode), 1) << mode;
  // Validation is stricter than setting: 920 is refused here although SetChannelTriggerMode takes
  // it.
  EXPECT_EQ(d.ValidateTriggerMode(1, 920), 0);
  EXPECT_EQ(d.ValidateTriggerMode(1, 7), 0);
  EXPECT_TRUE(Logged("Unknown or unsupported trigger source: 'ZYN_EVENT_SOURCE_TRIG2'."));
  EXPECT_EQ(d.ValidateTriggerEdge(1, 2), 1);
  EXPECT_EQ(d.ValidateTriggerEdge(1, 3), 0);
  EXPECT_TRUE(Logged("Unsupported trigger edge: 3. Supported edges: 'ZYN_EDGE_FALLING' (0), 'ZYN_EDGE_RISING' (1) "
                     "and 'ZYN_EDGE_BOTH' (2)."));
}

TEST_F(Gen7TriggerIo, EdgesReachTheTriggerModuleExceptForTheGatedModes) {
  Gen7TestProduct& d = Ready();
  // 9 is no valid edge, so a read that stores nothing would be noticed.
  unsigned edge = 9;
  EXPECT_EQ(d.SetTriggerEdge(2, ZYN_EDGE_FALLING), 1);
  EXPECT_EQ(d.GetTriggerEdge(2, &edge), 1);
  EXPECT_EQ(edge, 0u);
  // Modes 2 and 12 share one edge: it is set through 12 and read through 2, and it also reaches
  // the acquisition module for the single channels.
  EXPECT_EQ(d.SetTriggerEdge(12, ZYN_EDGE_RISING), 1) << "12 sets the edge of the trigger input";
  EXPECT_EQ(d.GetTriggerEdge(2, &edge), 1);
  EXPECT_EQ(edge, 1u);
  bool rising = false;
  EXPECT_EQ(d.Acquisition().GetTriggerEdge(3, rising), 1);
  EXPECT_TRUE(rising);

  const size_t before = Commands();
  // The gated modes accept an edge and drop it: success, no command and no log line. Reading one
  // back gives 0.
  EXPECT_EQ(d.SetTriggerEdge(20, 1), 1);
  EXPECT_EQ(Commands(), before) << "no module call";
  EXPECT_FALSE(Logged("SetTriggerEdge(20"));
  EXPECT_EQ(d.GetTriggerEdge(21, &edge), 1);
  EXPECT_EQ(edge, 0u);
  EXPECT_EQ(d.SetTriggerEdge(5, 1), 0);
  EXPECT_EQ(d.GetTriggerEdge(5, &edge), 0);
  // One message from the set and one from the get.
  EXPECT_EQ(Count("Unknown or unsupported trigger number: 5"), 2u);
  EXPECT_EQ(d.SetExternTrigEdge(0), 1);
  EXPECT_TRUE(Logged("This function is superseded by SetTriggerEdge() for ZYN21, consider using it instead."));
}

TEST_F(Gen7TriggerIo, LevelTriggerSourcesAndMasks) {
  Gen7TestProduct& d = Ready();
  const int level[4] = {100, 200, 300, 400}, edge[4] = {1, 0, 1, 0}, reset[4] = {10, 10, 10, 10};
  unsigned source = 0;

  // Mask 5 names channels 1 and 3. It is refused before any source is written, as the read of
  // channel 2 confirms.
  EXPECT_EQ(d.SetupLevelTrigger(level, edge, reset, 5, 0), 0);
  EXPECT_TRUE(Logged("Invalid level trigger channel mask (0x05)."));
  EXPECT_TRUE(Logged("Level trigger setup failed"));
  d.UserLogic1().GetChannelTrigSource(2, &source);
  EXPECT_EQ(source, 0u) << "no source set";

  EXPECT_EQ(d.SetupLevelTrigger(level, edge, reset, 5, 1), 1) << "the mask is not used";
  for (unsigned c = 1; c <= 4; ++c) {
    d.UserLogic1().GetChannelTrigSource(c, &source);
    // In this mode each channel triggers on itself, so channels 1 to 4 get the masks 1, 2, 4 and
    // 8.
    EXPECT_EQ(source, 1u << (c - 1)) << c;
  }
  // Channel 0xFFFFFFFF means all channels. The mask 12 names channels 3 and 4, and every channel
  // gets that same mask.
  EXPECT_EQ(d.SetChannelLevelTriggerMask(0xFFFFFFFF, 12), 1);
  for (unsigned c = 1; c <= 4; ++c) {
    d.UserLogic1().GetChannelTrigSource(c, &source);
    EXPECT_EQ(source, 12u) << c;
  }
  EXPECT_EQ(d.SetChannelLevelTriggerMask(5, 1), 0);
  EXPECT_EQ(d.SetChannelLevelTriggerMask(0, 1), 0);
  EXPECT_EQ(Count("Invalid channel number"), 2u);
  EXPECT_TRUE(Logged("Invalid channel number 5 (valid range is 1-4)"));
  // Bit 4 would be a fifth channel on a device that has four.
  EXPECT_EQ(d.SetLvlTrigChannel(0x10), 0);
  EXPECT_TRUE(Logged("Not allowed channel mask used (too high channel bits set)"));
  EXPECT_EQ(d.SetLvlTrigChannel(2), 1);
  EXPECT_EQ(d.GetLvlTrigChannel(), 2);
  EXPECT_EQ(d.SetupLevelTrigger(nullptr, edge, reset, 1, 0), 0);
}

TEST_F(Gen7TriggerIo, PretriggerDelayAndFrameSyncTables) {
  Gen7TestProduct& d = Ready();
  // The limit itself is allowed, and one sample more is refused. The tables count from 0, so
  // channel 2 is entry 1.
  EXPECT_EQ(d.SetChannelPretrigger(2, 4096), 1);
  EXPECT_EQ(d.Pretriggers()[1], 4096u);
  EXPECT_EQ(d.SetChannelPretrigger(0xFFFFFFFF, 4097), 0);
  EXPECT_TRUE(Logged("Requested pretrigger 4097 is greater than maximum allowed (4096)"));
  // A refused pretrigger leaves the table as it was, unlike the trigger delay below, which is
  // stored even when the call fails.
  EXPECT_EQ(d.Pretriggers()[0], 0u);

  // An acquisition module of one channel refuses channel 2; every entry is
  // stored anyway.
  d.Acquisition().SetParameters(1, 8);
  EXPECT_EQ(d.SetTriggerDelay(100), 0);
  for (unsigned c = 0; c < 4; ++c)
    EXPECT_EQ(d.TriggerDelays()[c], 100u) << c;
  EXPECT_EQ(d.SetChannelTriggerDelay(3, 7), 1);
  EXPECT_EQ(d.TriggerDelays()[2], 7u);

  // 100 is floored to 12 × 8 = 96. That is a logged adjustment and still a success.
  EXPECT_EQ(d.SetupFrameSync(100, 1, 0), 1);
  EXPECT_TRUE(Logged("Specified frame sync length (100) is not a multiple of the internal data bus width (8). The "
                     "floored length 96 will be used."));
  // With a width of 0 there is no multiple to floor to, so the same call must fail.
  d.Prepare(4, 0);
  EXPECT_EQ(d.SetupFrameSync(100, 1, 0), 0) << "no bus width yet";
}

TEST_F(Gen7TriggerIo, TimestampSyncSourcesAndArming) {
  Gen7TestProduct& d = Ready();
  // Source 2 is accepted. Source 3, the level trigger, and the unknown source 5 are refused with
  // different messages.
  EXPECT_EQ(d.SetupTimestampSync(1, 2), 1);
  EXPECT_EQ(d.SetupTimestampSync(1, 3), 0);
  EXPECT_TRUE(Logged("Reseting timestamp from a level trigger event is not supported."));
  EXPECT_EQ(d.SetupTimestampSync(1, 5), 0);
  EXPECT_TRUE(Logged("Unknown trigger source (5) selected for timestamp sync."));

  EXPECT_EQ(d.ArmTrigger(), 1);
  EXPECT_EQ(d.Armed(), 1);
  EXPECT_EQ(d.DisarmTrigger(), 1);
  EXPECT_EQ(d.Armed(), 0);
  EXPECT_TRUE(Logged("DisarmTrigger() -> 1"));
  EXPECT_EQ(d.SWTrig(), 1);
  // The period is split into a high and a low part, and the low one must span the bus width of 8.
  // A period of 21 leaves 10, but 9 leaves only 4.
  EXPECT_EQ(d.SetInternalTriggerPeriod(21), 1);
  EXPECT_TRUE(Logged("SetInternalTriggerPeriod(21) -> 1"));
  EXPECT_EQ(d.SetInternalTriggerPeriod(9), 0) << "low 4 is below the bus width";
  EXPECT_EQ(d.FlushData(1), 0);
  EXPECT_TRUE(Logged("Unknown data flush mode 1."));
}

TEST_F(Gen7TriggerIo, GpioPortsOfABoardWithoutBuiltInGpio) {
  Gen7TestProduct& d = Ready();
  unsigned value = 0;
  EXPECT_EQ(d.WriteGPIOPort(1, 0x5, 0), 1) << "GPIOCTRL is the user's";
  EXPECT_EQ(d.ReadGPIOPort(1, &value), 1);
  EXPECT_EQ(d.WriteGPIO(0xFABC, 0), 1);
  // Command 30 is a masked register write, with address, mask and value in words 1 to 3. The value
  // must arrive with all 16 bits, none held back for the board.
  EXPECT_EQ(m_board->CommandsOf(30).back()[3], 0xFABCu) << "all 16 lines are the user's";
  EXPECT_EQ(d.SetDirectionGPIOPort(0, 0x0FF0, 0x000F), 1);
  // Asks to disable port 0, which cannot be done; the call logs that and still returns success.
  EXPECT_EQ(d.EnableGPIOPort(0, 0), 1);
  EXPECT_TRUE(Logged("GPIO port 0 is always enabled."));
  for (unsigned port : {4u, 9u}) {
    EXPECT_EQ(d.WriteGPIOPort(port, 1, 0), 0);
    EXPECT_EQ(d.ReadGPIOPort(port, &value), 0);
    EXPECT_EQ(d.SetDirectionGPIOPort(port, 1, 0), 0);
  }
  // One message each from write, read and direction. Port 9 logs its own number and does not count
  // here.
  EXPECT_EQ(Count("Unknown GPIO port: 4"), 3u);
  EXPECT_EQ(d.EnableGPIOSupplyOutput(1), 0);
  EXPECT_EQ(d.SetDirectionMLVDS(3), 0) << "MTCA only";
  // The refusal depends on the kind of board and not on the preset, so each of the three values
  // gives the same message.
  for (unsigned char preset : {0, 3, 4})
    EXPECT_EQ(d.SetPointToPointPllFreq(preset), 0);
  EXPECT_EQ(Count("The point-to-point PLL is only available on MTCA devices."), 3u);
}

TEST_F(Gen7TriggerIo, ImpedanceOfAnUnknownInputFails) {
  Gen7TestProduct& d = Ready();
  unsigned state = 9;
  EXPECT_EQ(d.SetTriggerInputImpedance(1, 1), 1);
  EXPECT_EQ(d.GetTriggerInputImpedance(1, &state), 1);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(d.SetClockInputImpedance(1, 1), 1);
  // Inputs are checked by number: trigger input 3 and clock input 2 are unknown, and both
  // directions of the trigger call report it.
  EXPECT_EQ(d.SetTriggerInputImpedance(3, 1), 0);
  EXPECT_EQ(d.GetTriggerInputImpedance(3, &state), 0);
  EXPECT_EQ(Count("Unrecognized trigger input number."), 2u);
  EXPECT_EQ(d.SetClockInputImpedance(2, 1), 0);
  EXPECT_TRUE(Logged("Unrecognized clock input number."));
}

} // namespace

namespace {

// Shares the trigger board for tests that need no more, and adds a second profile for those that
// need sample skip and the test pattern.
class Gen7SignalService : public Gen7TriggerIo {
protected:
  static Gen7BoardProfile WithSampleSkip() {
    Gen7BoardProfile p = Profile();
    p.board.modules.push_back({0x010B0000, 8, 1});           // sample skip 0.1
    p.board.modules.push_back({0x010C0000, 9, 0});           // test pattern
    return p;
  }
  // Ready() always places its own profile, so its steps are repeated here with the larger one.
  // Keep the two in step.
  Gen7TestProduct& ReadyWithSampleSkip() {
    Place(WithSampleSkip());
    m_board->board().Poke(kPretrigBase + 0x0C, 4u << 16);
    EXPECT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    Gen7TestProduct& d = Device();
    d.Prepare(4, 8);
    return d;
  }
};

TEST_F(Gen7SignalService, SampleSkipFillsTheDecimationTableAndTheSampleRate) {
  Gen7TestProduct& d = ReadyWithSampleSkip();
  // A factor of 0 has to be refused, since the sample rate is divided by the factor.
  EXPECT_EQ(d.SetSampleSkip(0), 0);
  EXPECT_TRUE(Logged("Invalid Decimation Factor 0 for this device"));
  EXPECT_EQ(d.SetChannelSampleSkip(0xFFFFFFFF, 4), 1);
  EXPECT_EQ(d.GetSampleSkip(), 4);
  EXPECT_EQ(d.SetDesiredSampleRate(1e9), 1);
  EXPECT_TRUE(Logged("Desired sample set to 1000.00 MSps"));
  double rate = 0;
  // Selector 1 gives the rate after skipping, 1e9 / 4 = 2.5e8, and selector 0 the rate before it.
  // Other selectors fail.
  EXPECT_EQ(d.GetSampleRate(1, &rate), 1);
  EXPECT_DOUBLE_EQ(rate, 2.5e8);
  EXPECT_EQ(d.GetSampleRate(0, &rate), 1);
  EXPECT_DOUBLE_EQ(rate, 1e9);
  EXPECT_EQ(d.GetSampleRate(2, &rate), 0);
  // A null result pointer is accepted here and still returns 1; callers cannot use the return
  // value to tell that a rate was stored.
  EXPECT_EQ(d.GetSampleRate(1, nullptr), 1);
  EXPECT_EQ(d.SetChannelSampleSkip(5, 4), 0);
  EXPECT_TRUE(Logged("Invalid channel number 5"));
  EXPECT_EQ(d.SetSampleSkipSyncMode(3), 0);
  EXPECT_TRUE(Logged("Sync mode parameter is not in allowed range."));
}

TEST_F(Gen7SignalService, FirmwareWithoutDownConversionRefusesIt) {
  Gen7TestProduct& d = Ready();
  EXPECT_EQ(d.SetSampleDecimation(3), 0);
  EXPECT_TRUE(Logged("Decimation is not supported by the firmware."));
  EXPECT_EQ(d.SetChannelDecimation(1, 1), 0);
  EXPECT_TRUE(Logged("Decimation is only supported with the FWTXB firmware package."));
  EXPECT_EQ(d.SetMixerFrequency(1, 1e6), 0);
  EXPECT_TRUE(Logged("Quadrature mixing is only supported with the FWTXB firmware package."));
  // Without the module the getter returns 0, a factor that SetSampleSkip never accepts, so it
  // cannot be mistaken for a real setting.
  EXPECT_EQ(d.GetSampleSkip(), 0) << "no sample-skip module";
}

TEST_F(Gen7SignalService, UserRegistersStartAtFour) {
  Gen7TestProduct& d = Ready();
  unsigned value = 0;
  // Registers below 4 are refused for writes and for reads alike, each with the same message.
  EXPECT_EQ(d.WriteUserRegister(1, 3, 0, 1, nullptr), 0);
  EXPECT_EQ(d.ReadUserRegister(1, 2, &value), 0);
  EXPECT_EQ(Count("Address range for user logic starts at 4."), 2u);
  EXPECT_EQ(d.WriteUserRegister(1, 4, 0, 0x1234, &value), 1);
  EXPECT_EQ(value, 0x1234u);
  // The result is the old value under the mask joined with the new bits outside it: 0x1234 keeps
  // 0x0034, and 0xAB00 is added to make 0xAB34.
  EXPECT_EQ(d.WriteUserRegister(1, 4, 0xFFFF00FF, 0xAB00, &value), 1) << "set mask bits keep";
  EXPECT_EQ(value, 0xAB34u);
  EXPECT_EQ(d.WriteUserRegister(3, 4, 0, 1, nullptr), 0);
  const size_t before = Commands();
  // Succeeds without sending a command, so the return value does not show that anything changed on
  // the board.
  EXPECT_EQ(d.EnableUseOfUserHeaders(5, 1), 1);
  EXPECT_EQ(Commands(), before);
  EXPECT_EQ(d.SetTestPatternMode(7), 0);
}

TEST_F(Gen7SignalService, IdentificationAndStatusSets) {
  Gen7TestProduct& d = Ready();
  // Null is treated differently by these two calls: the product family fails, while the sample
  // size returns success.
  EXPECT_EQ(d.GetProductFamily(nullptr), 0);
  EXPECT_EQ(d.GetNofBytesPerSample(nullptr), 1);
  EXPECT_EQ(d.HasTrigHardware(1), 1);
  EXPECT_EQ(d.HasTrigHardware(2), 0);
  // The qualified name calls the ZYNGen7 implementation directly and skips any override in the
  // test product.
  EXPECT_EQ(d.ZYNGen7::ResetDevice(2), 0);
  EXPECT_EQ(d.USBLinkupTest(3), 0) << "PCIe";
  EXPECT_EQ(d.DebugCmd(4096, 0, 0, 0, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(d.DebugCmd(5, 0, 0, 0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(d.SetupEthernet("10.0.0.2", "10.0.0.1", "10.0.0.254", "255.255.255.0"), 0) << "not Ethernet";
  struct Subnet {
    const char *device, *host, *mask;
    bool same;
  };
  for (const Subnet& c : {Subnet{"192.168.1.10", "192.168.1.1", "255.255.255.0", true},
                          Subnet{"192.168.2.10", "192.168.1.1", "255.255.255.0", false},
                          Subnet{"192.168.2.10", "192.168.1.1", "255.255.0.0", true},
                          Subnet{"192.168.1.10", "192.168.1.1", "0.0.0.0", false}})
    EXPECT_EQ(ZYNGen7::SameSubnet(ZYNGen7::ParseIpv4(c.device), ZYNGen7::ParseIpv4(c.host),
                                  ZYNGen7::ParseIpv4(c.mask)),
              c.same)
        << c.device << " " << c.mask;
  // The broadcast address and unreadable text give the same result, so a caller cannot tell them
  // apart.
  EXPECT_EQ(ZYNGen7::ParseIpv4("255.255.255.255"), 0xFFFFFFFFu) << "skipped as a value";
  EXPECT_EQ(ZYNGen7::ParseIpv4("not an address"), 0xFFFFFFFFu);
  EXPECT_EQ(d.SetEthernetDMASpeed(1), 0);
  EXPECT_TRUE(Logged("SetEthernetDMASpeed requires an Ethernet enabled device."));

  // The write count's register, found from the read it takes.
  unsigned count = 0;
  // ASSERT, because the next line takes the last register read from the command list and would
  // otherwise use a wrong or absent entry.
  ASSERT_EQ(d.GetWriteCount(&count), 1);
  // Command 31 is a register read with the address in word 1. The board will answer 10 there from
  // now on.
  m_board->board().Poke(m_board->CommandsOf(31).back()[1], 10);
  uint64_t dram[2] = {};
  EXPECT_EQ(d.GetStatus(ZYN_STATUS_ID_DRAM, dram), 1);
  // The status scales the count by 128: 10 × 128 = 1280.
  EXPECT_EQ(dram[0], 1280u);
  ZYNClockSystemStatus clock{};
  EXPECT_EQ(d.GetStatus(ZYN_STATUS_ID_CLOCK_SYSTEM, &clock), 1);
  EXPECT_EQ(d.GetStatus(ZYN_STATUS_ID_DRAM, nullptr), 0);
  EXPECT_EQ(d.GetStatus(static_cast<ZYNStatusId>(77), dram), 0);
}

TEST_F(Gen7SignalService, MemoryDumpRangesAndBlinkTime) {
  Gen7TestProduct& d = Ready();
  unsigned char buffer[64] = {};
  // 99 shows that a failed dump really writes 0 to the byte count and does not just leave it
  // alone.
  unsigned bytes = 99;
  // Before the transfer buffers are set up the transport moves nothing.
  EXPECT_EQ(d.MemoryDump(0, 0, buffer, &bytes, 0), 0);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(m_board->CommandsOf(30).empty(), false) << "the read port was prepared";
  // The end lies before the start, so an unsigned length taken from the two would be huge.
  EXPECT_EQ(d.MemoryDump(5, 4, buffer, &bytes, 0), 0) << "would wrap";
  EXPECT_EQ(bytes, 0u);
  EXPECT_TRUE(Logged("Invalid memory dump range 0x00000005 to 0x00000004 (addresses 0 to 0x07FFFFFF).\n"));
  // 0x08000000 is the first address after the last valid one, 0x07FFFFFF.
  EXPECT_EQ(d.MemoryDump(0, 0x08000000, buffer, &bytes, 0), 0) << "past the port";

  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(d.Blink(), 1);
  // Exactly three seconds on the test clock, in nanoseconds; any extra wait inside Blink breaks
  // the equality.
  EXPECT_EQ(m_clock->NowNs() - before, 3000000000ull);
}

} // namespace

namespace {

using Gen7PulseDetection = Gen7TriggerIo;

// Opens its own board, because the generation register lies in user logic 2, which Ready() does
// not add. The firmware flag must be set before the generation can be read.
TEST_F(Gen7PulseDetection, GenerationAndTheResetsOfTheBringUp) {
  constexpr uint32_t kArea1 = 0x01080000, kArea2 = 0x010D0000;
  Gen7BoardProfile p = Profile();
  p.board.modules.push_back({kArea2, 2, 1}); // user logic 2
  Place(p);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  Gen7TestProduct& d = Device();
  d.Prepare(4, 8);
  unsigned generation = 9;
  EXPECT_EQ(d.PDGetGeneration(&generation), 0) << "no FWQN firmware";
  d.SetPulseDetectionFirmware(true);
  // Registers are four bytes wide, so register 3 lies 12 bytes into the area.
  m_board->board().Poke(kArea2 + 4 * 3, 2);
  EXPECT_EQ(d.PDGetGeneration(&generation), 1);
  EXPECT_EQ(generation, 2u);
  m_board->board().Poke(kArea2 + 4 * 3, 5);
  generation = 9;
  EXPECT_EQ(d.PDGetGeneration(&generation), 0);
  EXPECT_EQ(generation, 9u) << "an unknown generation is not stored";

  // The coincidence reset is an inverted pulse of bit 7 of area 1 register 4.
  ASSERT_EQ(d.PDCoincidenceReset(), 1);
  auto writes = m_board->CommandsOf(30);
  // Guards the subtraction below, which would wrap on a shorter list.
  ASSERT_GE(writes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& w = writes[writes.size() - 3 + i];
    EXPECT_EQ(w[1], kArea1 + 16);
    EXPECT_EQ(w[2], ~0x80u);
    // The bit rests high, so the pulse is 0x80, 0, 0x80, with every other bit of the register kept
    // by the mask.
    EXPECT_EQ(w[3], i == 1 ? 0u : 0x80u) << i;
  }
  // Channel 3's moving-average reset names it in bits 2-3 first.
  const size_t before = m_board->CommandsOf(30).size();
  ASSERT_EQ(d.PDMovingAverageResetChannel(3), 1);
  writes = m_board->CommandsOf(30);
  // Channels count from 0 in the field, so channel 3 is written as 2 << 2 = 8. It has to come
  // first, since the strobe and reset that follow act on the selected channel.
  EXPECT_EQ(writes[before][3], 2u << 2);
  // One write for the channel, three for the strobe and three for the pulse. The list is fetched
  // again above because the earlier one is a copy.
  EXPECT_EQ(writes.size() - before, 7u) << "channel, a load strobe and a reset pulse";
  EXPECT_EQ(d.PDMovingAverageReset(), 1);
  EXPECT_EQ(d.PDMovingAverageResetChannel(5), 0);
}

} // namespace
