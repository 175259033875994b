// The ZYN5's service side through the exported functions on the simulated
// board: temperatures and supply voltages, the fan controller, the
// processor's temperature monitoring, the service-command table with its
// result conventions and refusals, and the DRAM dump.
#include "DumpRanges.h"
#include "SimClock.h"
#include "Zyn56Service.h"
#include "Zyn5Test.h"
#include "hwif/PCIe_linux.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

constexpr uint32_t kTemperatures = zyn5board::kProcessor + 0x30;
constexpr uint32_t kDramStatus = zyn5board::kMemManager + 0x50;
constexpr uint32_t kReadPortHigh = zyn5board::kMemManager + 0x70;
constexpr uint32_t kReadPortFirst = zyn5board::kMemManager + 0x64;
constexpr uint32_t kFan = 0x1B;

class Zyn5ServiceProbe : public ZYN5 {
public:
  using ZYN5::ZYN5;
  ZYN5_xadc& Xadc() { return *m_xadc; }
};

void DumpDma(Gen7BoardProfile& profile) {
  profile.board.tlp_size = 16;
  profile.board.dma_engine = 0;
}

uint8_t DramByte(uint64_t address) { return uint8_t(address * 7 + (address >> 8)); }

class Zyn5Service : public Zyn5Test<Zyn5ServiceProbe> {
protected:
  // dump_dma: a classic DMA engine with 16-byte TLPs, so that a transfer of
  // any number of addresses is whole TLPs.
  void Open(Zyn5Variant v = {}, bool dump_dma = false) {
    Gen7BoardProfile profile = profiles::Zyn5Board(v);
    if (dump_dma)
      DumpDma(profile);
    ASSERT_NO_FATAL_FAILURE(Open(profile, v));
  }
  void Open(const Gen7BoardProfile& profile, const Zyn5Variant& v) {
    PlaceZyn5(profile, v);
    m_service = AttachZyn5Service(*m_board);
    ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
    m_board->board().ClearWriteLog();
  }
  int Debug(unsigned command, unsigned a = 0, unsigned b = 0, unsigned c = 0, float f = 0, unsigned* r1 = nullptr,
            unsigned* r2 = nullptr, unsigned* r3 = nullptr) {
    return ZYN_DebugCmd(m_cu, 1, command, a, b, c, f, r1, r2, r3);
  }
  size_t CommandCount(uint32_t command) { return m_board->CommandsOf(command).size(); }
  std::shared_ptr<zyntest::Zyn5Service> m_service;
};

TEST_F(Zyn5Service, TemperaturesComeFromTheProcessorParameters) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    unsigned sensor;
    float degrees;
    int scaled;
  } cases[] = {{0, 41.5f, 10624}, {3, -10.75f, -2752}, {7, 0.001f, 0}};
  for (const auto& c : cases) {
    m_board->board().Poke(kTemperatures + 4 * c.sensor, uint32_t(int32_t(c.degrees * 65536.0f)));
    EXPECT_EQ(ZYN_GetTemperature(m_cu, 1, c.sensor), c.scaled) << c.sensor;
    float degrees = 0;
    EXPECT_EQ(ZYN_GetTemperatureFloat(m_cu, 1, c.sensor, &degrees), 1);
    EXPECT_NEAR(degrees, c.degrees, 1e-4) << c.sensor;
  }
  // A sensor the module does not have reads nothing: 0.
  EXPECT_EQ(ZYN_GetTemperature(m_cu, 1, 8), 0);
  EXPECT_TRUE(Logged("Invalid temperature sensor 8.\n"));
}

TEST_F(Zyn5Service, SupplyVoltageSensorsCountFromOne) {
  ASSERT_NO_FATAL_FAILURE(Open());
  float volts = -1;
  EXPECT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, 0, &volts), 0);
  EXPECT_EQ(volts, -1);
  for (unsigned sensor : {1u, 5u}) {
    float expected = 0;
    ASSERT_EQ(Zyn5()->Xadc().MeasureSupplyVoltage(int(sensor - 1), &expected), 1);
    ASSERT_EQ(ZYN_MeasureSupplyVoltage(m_cu, 1, sensor, &volts), 1) << ErrorLines();
    EXPECT_EQ(volts, expected) << sensor;
  }
}

// Register 4's bit 0 follows bit 29; bit 31 hands the fan from the
// processor's control (data word 1) to a fixed speed in register 6, which
// is written after the processor was told.
TEST_F(Zyn5Service, FanControlWordReachesControllerAndProcessor) {
  const struct {
    const char* what;
    unsigned word;
    uint8_t config_before, config_after;
    uint32_t mode;
    uint8_t speed;
  } cases[] = {
      {"automatic, bit 29 set", 1u << 29 | 0x42, 0xF0, 0xF1, 1, 0x11},
      {"fixed speed 0x80", 1u << 31 | 0x80, 0xF1, 0xF0, 0, 0x80},
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  uint8_t* regs = m_service->fan.Chip(0, kFan);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = CommandCount(770);
    regs[4] = c.config_before;
    regs[6] = 0x11;
    int speed_when_told = -1;
    m_board->board().OnCommand(770, [&](uint32_t, uint32_t, uint32_t, uint32_t&) {
      speed_when_told = regs[6];
      return true;
    });
    EXPECT_EQ(ZYN_SetFanControl(m_cu, 1, c.word), 1) << ErrorLines();
    EXPECT_EQ(regs[4], c.config_after);
    EXPECT_EQ(regs[6], c.speed);
    EXPECT_EQ(speed_when_told, 0x11);
    ASSERT_EQ(CommandCount(770), before + 1);
    EXPECT_EQ(m_board->CommandsOf(770).back()[3], c.mode);
  }
  // A controller that does not answer stops the operation before the processor hears of it.
  const size_t before = CommandCount(770);
  m_service->fan.fail_after = long(m_service->fan.calls.size()) + 1;
  EXPECT_EQ(ZYN_SetFanControl(m_cu, 1, 1u << 31), 0);
  EXPECT_EQ(CommandCount(770), before);
}

// Command 20 reaches the processor's monitoring switch; the wait for its
// acknowledge is bounded, and a time-out is a failure.
struct MonitoringCase {
  const char* what;
  uint32_t general_io_version;
  unsigned done_after;
  bool never;
  int result;
  size_t polls;
};

class Zyn5Monitoring : public Zyn5Service, public ::testing::WithParamInterface<MonitoringCase> {};

TEST_P(Zyn5Monitoring, WaitsForTheAcknowledge) {
  const MonitoringCase& c = GetParam();
  Zyn5Variant v;
  v.general_io_version = c.general_io_version;
  ASSERT_NO_FATAL_FAILURE(Open(v));
  m_service->monitoring_done_after = c.done_after;
  m_service->monitoring_never_done = c.never;
  const uint64_t t0 = m_clock->NowNs();
  EXPECT_EQ(Debug(20, 7), c.result);
  EXPECT_EQ(CommandCount(65), c.polls ? 1u : 0u);
  if (c.polls) {
    EXPECT_EQ(m_board->CommandsOf(65).back()[3], 7u);
  }
  EXPECT_EQ(CommandCount(64), c.polls);
  if (c.never) {
    EXPECT_GE(m_clock->NowNs() - t0, 100 * 1000000ull);
  }
}

const MonitoringCase kMonitoringCases[] = {
    {"acknowledged at the fourth poll", 3 << 16 | 2, 3, false, 1, 4},
    {"never acknowledged", 3 << 16 | 2, 0, true, 0, 100},
    {"general I/O before 3.2", 3 << 16 | 1, 0, false, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, Zyn5Monitoring, ::testing::ValuesIn(kMonitoringCases), CaseName());

TEST_F(Zyn5Service, CurrentMonitorSamples) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<unsigned> samples(100, 0xDEAD);
  // Monitors 0 to 4; another sends nothing.
  EXPECT_EQ(Debug(8, 5, 0, 0, 0, samples.data()), 0);
  EXPECT_EQ(Debug(8, 2), 0) << "no result array";
  EXPECT_EQ(CommandCount(772), 0u);
  EXPECT_EQ(samples[0], 0xDEADu);
  ASSERT_EQ(Debug(8, 2, 0, 0, 0, samples.data()), 1);
  const auto sent = m_board->CommandsOf(772);
  ASSERT_EQ(sent.size(), 100u);
  EXPECT_EQ(sent[99][1], 2u);
  EXPECT_EQ(sent[99][2], 99u);
  for (unsigned i : {0u, 99u}) {
    const uint32_t w = (i + 1) << 16 | 300;
    const float expected = float(w >> 16) / 65536.0f * 40.0f * (float(w & 0xFFFF) * 8.0f / 2047.0f);
    float got = 0;
    std::memcpy(&got, &samples[i], sizeof got);
    EXPECT_FLOAT_EQ(got, expected) << i;
  }
  m_service->sample = nullptr;
  EXPECT_EQ(Debug(8, 0, 0, 0, 0, samples.data()), 0);
  // Command 9 resets the monitor: data word 1, no reply wanted.
  EXPECT_EQ(Debug(9), 0);
  m_board->board().OnCommand(772, [](uint32_t, uint32_t, uint32_t, uint32_t&) { return true; });
  EXPECT_EQ(Debug(9), 1);
  EXPECT_EQ(m_board->CommandsOf(772).back(), (std::array<uint32_t, 4>{772, 0, 0, 1}));
}

// Command 33's three answers, command 32's failure word, and rows that
// answer 1 whatever their inner operations did.
TEST_F(Zyn5Service, DramChecksAndTheirResultWords) {
  ASSERT_NO_FATAL_FAILURE(Open());
  m_board->DramCalibratesAfter(zyn5board::kMemManager, 1, 0);
  EXPECT_EQ(unsigned(Debug(33, 0, 0)), 1u);
  EXPECT_EQ(unsigned(Debug(33, 1, 0)), 0xFFFFFFFFu) << "bank 1 not calibrated";
  m_board->board().FailReads(kDramStatus);
  EXPECT_EQ(unsigned(Debug(33, 0, 0)), 0xFFFFFFFEu);
  m_board->board().FailReads(kDramStatus, false);

  EXPECT_EQ(Debug(32), 1);
  m_board->board().FailWrites(zyn5board::kMemManager + 0x54);
  EXPECT_EQ(unsigned(Debug(32)), 0xFFFFFFFFu);

  unsigned supports = 7;
  EXPECT_EQ(Debug(7, 0, 0, 0, 0, &supports), 1);
  EXPECT_EQ(supports, 1u) << "trigger module 5.2";
  EXPECT_EQ(Debug(7), 1);
  // 10G core, frame generator, MVR: not on this firmware, still 1.
  for (unsigned command : {513u, 516u, 768u, 769u, 1024u, 1025u, 1026u, 1027u, 1028u, 1792u})
    EXPECT_EQ(Debug(command), 1) << command;
  for (unsigned command : {4661u, 10u, 19u, 0xFFFFFFFFu})
    EXPECT_EQ(Debug(command), 0) << command;
}

// Rows bound to a hardware generation: the VCM readout and the clock
// chip's rows need the revised DC board, the relay row the earlier one.
class Zyn5Generation : public Zyn5Service, public ::testing::WithParamInterface<bool> {};

TEST_P(Zyn5Generation, RowsOfTheBoardsGeneration) {
  const bool revised = GetParam();
  Zyn5Variant v = Zyn5VariantOf(false, false, revised ? 'D' : 'A', 'A');
  v.general_io_version = 3 << 16 | 3;
  ASSERT_NO_FATAL_FAILURE(Open(v));
  unsigned vcm[2] = {0xDEAD, 0xDEAD};
  EXPECT_EQ(Debug(21, 0, 0, 0, 0, &vcm[0], &vcm[1]), revised ? 1 : 0) << ErrorLines();
  EXPECT_EQ(CommandCount(65), revised ? 1u : 0u);
  if (revised) {
    EXPECT_EQ(m_board->CommandsOf(65).back()[3], 3u) << "monitoring off for the VCM readout";
    EXPECT_NE(vcm[0], 0xDEADu);
    EXPECT_NE(vcm[1], 0xDEADu);
  }
  unsigned value = 0;
  EXPECT_EQ(Debug(265, 1), revised ? 1 : 0);
  EXPECT_EQ(Debug(267, 0x100, 0, 0, 0, &value), revised ? 1 : 0);
  EXPECT_EQ(Debug(66, 1), revised ? 0 : 1) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(Boards, Zyn5Generation, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Revised" : "Earlier");
                         });

TEST_F(Zyn5Service, ClockDelayCommandChecksItsAdc) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Debug(64, 3, 5), 0);
  EXPECT_TRUE(Logged("DBG cmd 0x40 3 5.\n"));
  EXPECT_TRUE(Logged("DBG cmd 0x40 invalid channel 3.\n"));
  EXPECT_EQ(Debug(64, 1, 5), 1) << ErrorLines();
  EXPECT_TRUE(Logged("DBG cmd 0x40 1 5.\n"));
}

// Rows that write through their pointers refuse null ones, driver numbers
// outside 0 and 1 are refused, and so is an overlong eye-scan folder.
TEST_F(Zyn5Service, PointerAndRangeRefusals) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const size_t commands = m_board->board().Commands().size();
  for (unsigned command : {4u, 17u, 18u, 21u, 48u, 264u, 267u, 269u, 512u, 4096u, 8192u, 16384u, 16388u, 16392u})
    EXPECT_EQ(Debug(command, 1, 1, 1), 0) << command;
  unsigned word = 0;
  EXPECT_EQ(Debug(262, 2, 0x10, 1), 0);
  EXPECT_EQ(Debug(1280, 2, 0, 0, 0, &word), 0);
  EXPECT_EQ(m_board->board().Commands().size(), commands) << "nothing reached the board";

  std::vector<char> folder(4097, 'a');
  folder.push_back(0);
  EXPECT_EQ(Debug(48, 0, 0, 0, 0, reinterpret_cast<unsigned*>(folder.data())), 0);
  EXPECT_TRUE(Logged("Invalid eye scan result folder (empty or longer than 4096 characters).\n"));
  char empty[4] = {};
  EXPECT_EQ(Debug(48, 0, 0, 0, 0, reinterpret_cast<unsigned*>(empty)), 0);
  EXPECT_EQ(Debug(48, 2, 0, 0, 0, reinterpret_cast<unsigned*>(folder.data())), 0) << "PHY 0 or 1";
}

TEST_F(Zyn5Service, TransferBufferAddresses) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Debug(16387, 2), 0);
  EXPECT_TRUE(Logged("pointer error\n"));
  unsigned words[4] = {};
  ASSERT_EQ(Debug(16387, 2, 0, 0, 0, words), 1) << ErrorLines();
  auto& node = m_driver->node(0);
  ASSERT_GE(node.buffers.size(), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    uint64_t address = 0;
    std::memcpy(&address, words + 2 * i, sizeof address);
    EXPECT_EQ(address, node.buffers[i].bus_address) << i;
    EXPECT_EQ(node.buffers[i].size, 1024u);
  }
  EXPECT_EQ(Debug(16387, 0x100000, 0, 0, 0, words), 0);
  EXPECT_TRUE(Logged("SetTransferBuffers failed\n"));
}

// The disk-streaming DRAM module's rows: its status words under the
// transfer lock, region limits from arrays of 64-bit addresses, the write
// limit.
TEST_F(Zyn5Service, DramDmaRows) {
  constexpr uint32_t kDramDma = 0x02180000;
  Zyn5Variant v;
  Gen7BoardProfile profile = profiles::Zyn5Board(v);
  profile.board.modules.push_back({kDramDma, 42, 4});
  PlaceZyn5(profile, v);
  m_board->PresetReadDmaDram(kDramDma, 3, 4096);
  m_service = AttachZyn5Service(*m_board);
  ASSERT_EQ(ZYNControlUnit_FindDevices(m_cu), 1) << ErrorLines();
  SimBoard& b = m_board->board();

  for (uint32_t k = 0; k < 7; ++k)
    b.Poke(kDramDma + 0x2C + 4 * k, 0x100 + k);
  unsigned r1 = 0, r2 = 0, r3[5] = {};
  ASSERT_EQ(Debug(16384, 0, 0, 0, 0, &r1, &r2, r3), 1) << ErrorLines();
  EXPECT_EQ(r1, 0x100u);
  EXPECT_EQ(r2, 0x101u);
  // The status words in register order.
  EXPECT_EQ(std::vector<unsigned>(r3, r3 + 5), (std::vector<unsigned>{0x102, 0x103, 0x104, 0x105, 0x106}));
  b.FailReads(kDramDma + 0x2C);
  r1 = 7;
  EXPECT_EQ(Debug(16384, 0, 0, 0, 0, &r1, &r2, r3), 0);
  EXPECT_EQ(r1, 7u);
  b.FailReads(kDramDma + 0x2C, false);

  // Limits beyond 4 GiB keep their high bits.
  const uint64_t lower[3] = {0, 1ull << 32, 0x3ull << 32};
  const uint64_t upper[3] = {(1ull << 32) - 1, (0x3ull << 32) - 1, 0x4ull << 32};
  unsigned lower_words[6], upper_words[6];
  std::memcpy(lower_words, lower, sizeof lower);
  std::memcpy(upper_words, upper, sizeof upper);
  ASSERT_EQ(Debug(16392, 0, 0, 0, 0, lower_words, upper_words), 1) << ErrorLines();
  for (unsigned r = 0; r < 3; ++r) {
    EXPECT_EQ(b.Peek(kDramDma + 0x4C + 12 * r), uint32_t(lower[r] >> 6) & 0xFFFFE000u) << r;
    EXPECT_EQ(b.Peek(kDramDma + 0x50 + 12 * r), uint32_t(upper[r] >> 6) & 0xFFFFE000u) << r;
  }
  EXPECT_EQ(Debug(16389, 5), 1);
  EXPECT_EQ(b.Peek(kDramDma + 4 * 18), 5u);
  // The packet region's flush: the transfer size (256), or none before the
  // packet generator's reset (257); a channel flush needs the NVMe module.
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 0x10000), 1);
  constexpr uint32_t kPacketRegionFlush = kDramDma + 0x54;
  b.ClearWriteLog();
  EXPECT_EQ(Debug(16391, 256), 1) << ErrorLines();
  EXPECT_TRUE(Logged("BKU, flushing pkt region with 65536 bytes\n"));
  EXPECT_EQ(Debug(16391, 257), 1) << ErrorLines();
  std::vector<uint32_t> flushes;
  for (const auto& w : b.WriteLog())
    if (w.first == kPacketRegionFlush)
      flushes.push_back(w.second);
  EXPECT_EQ(flushes, (std::vector<uint32_t>{0x10000, 0}));
  for (unsigned a : {0u, 258u, 300u})
    EXPECT_EQ(Debug(16391, a), 0) << a;
}

// Network settings and the DMA speed belong to Ethernet units; a PCIe board
// keeps its EEPROM as it is.
TEST_F(Zyn5Service, EthernetSettingsNeedAnEthernetUnit) {
  Zyn5Variant v;
  v.ethernet_block_revision = 1;
  ASSERT_NO_FATAL_FAILURE(Open(v));
  const std::vector<uint8_t> before = m_chips->main.memory;
  EXPECT_EQ(ZYN_SetupEthernet(m_cu, 1, "192.168.1.10", "192.168.1.2", "192.168.1.1", "255.255.255.0"), 0);
  EXPECT_EQ(m_chips->main.memory, before);
  EXPECT_EQ(ErrorLines(), "");
  EXPECT_EQ(ZYN_SetEthernetDMASpeed(m_cu, 1, 100), 0);
  EXPECT_TRUE(Logged("SetEthernetDMASpeed requires an Ethernet enabled device.\n"));
}

// The dump covers 16 bytes per address in transfers of the transport's
// maximum size and a rest; the port's upper bound is the ZYN5's.
TEST_F(Zyn5Service, MemoryDumpMovesSixteenBytesPerAddress) {
  ASSERT_NO_FATAL_FAILURE(Open({}, true));
  m_board->DramOnHostReadPort(zyn5board::kMemManager, DramByte);
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4096), 1) << ErrorLines();
  ExpectExactDumps(m_cu, {{0, 0}, {0x40, 0x40 + 999}, {0x1000, 0x10FF}}, DramByte, [this] { return ErrorLines(); },
                   [this](const DumpRange& r) {
                     EXPECT_EQ(m_board->board().Peek(kReadPortHigh), 0x0FFFFFFFu);
                     EXPECT_EQ(m_board->board().Peek(kReadPortFirst), r.first);
                   });
  // A range that wraps, leaves the port or has no target is refused before
  // the port is touched.
  m_board->board().ClearWriteLog();
  unsigned char out[64];
  unsigned written = 7;
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 5, 4, out, &written, 0), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(Logged("Invalid memory range 0x00000005 to 0x00000004"));
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 0x10000000, out, &written, 0), 0);
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 0, nullptr, &written, 0), 0);
  EXPECT_TRUE(m_board->board().WriteLog().empty());
  // A port that cannot be set up fails the dump.
  m_board->board().FailWrites(kReadPortFirst);
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 0, out, &written, 0), 0);
  EXPECT_EQ(written, 0u);
}

// The transport moves whole packets (TLPs), so the port reads the range
// widened to whole packets, past its end or, at the top of the memory,
// before its start; the caller gets exactly its range. The XDMA engine
// fills and reports whole buffers, so the rest of a dump goes through
// buffers of its own size; afterwards the buffers and the engine's transfer
// length are back at the full size.
struct DumpEngine {
  uint32_t tlp;
  bool xdma;
};

class Zyn5DumpInPackets : public Zyn5Service, public ::testing::WithParamInterface<DumpEngine> {};

TEST_P(Zyn5DumpInPackets, AnyRangeReachesTheCallerExactly) {
  constexpr uint32_t kEngineLength = 0x40;
  Zyn5Variant v;
  Gen7BoardProfile profile = profiles::Zyn5Board(v);
  profile.board.tlp_size = GetParam().tlp;
  if (!GetParam().xdma)
    profile.board.dma_engine = 0;
  ASSERT_EQ(profile.board.dma_engine != 0, GetParam().xdma);
  ASSERT_NO_FATAL_FAILURE(Open(profile, v));
  m_board->DramOnHostReadPort(zyn5board::kMemManager, DramByte);
  ASSERT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4096), 1) << ErrorLines();
  HWIF* transport = Zyn5()->GetHWIF();
  ExpectExactDumps(m_cu, {{0, 0}, {3, 3 + 20}, {0x40, 0x40 + 999}, {0x100, 0x100 + 511}, {0x0FFFFFFD, 0x0FFFFFFF}},
                   DramByte, [this] { return ErrorLines(); }, [&](const DumpRange&) {
                     EXPECT_EQ(transport->GetNofBuffers(), 4);
                     EXPECT_EQ(transport->GetMaxTransferSize(), 4096u);
                     if (GetParam().xdma) {
                       EXPECT_EQ(m_board->board().Peek(kEngineLength), 4096u);
                     }
                   });
  if (!GetParam().xdma)
    return;
  // A driver that gives no buffers for the rest fails the dump after the
  // whole ones, and says that the set-back failed too.
  const unsigned packet = std::max(16u, GetParam().tlp);
  const unsigned rest = (16000 + packet - 1) / packet * packet - 3 * 4096;
  std::vector<uint8_t> out(16000, 0xEE);
  unsigned written = 7;
  m_driver->FailIoctl(zyn::pcie::ZYN_IOCTL_ALLOC_DMA_BUFFER, ENOMEM);
  EXPECT_EQ(ZYN_MemoryDump(m_cu, 1, 0, 999, out.data(), &written, 0), 0);
  EXPECT_EQ(written, 3u * 4096);
  EXPECT_TRUE(Logged("Failed to set 4 transfer buffers of " + std::to_string(rest) + " bytes.\n")) << ErrorLines();
  EXPECT_TRUE(Logged("Failed to set the 4 transfer buffers back to 4096 bytes.\n"));
  m_driver->ClearFailures();
  EXPECT_EQ(ZYN_SetTransferBuffers(m_cu, 1, 4, 4096), 1) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(Engines, Zyn5DumpInPackets,
                         ::testing::Values(DumpEngine{128, true}, DumpEngine{256, true}, DumpEngine{256, false},
                                           DumpEngine{512, false}),
                         [](const ::testing::TestParamInfo<DumpEngine>& i) {
                           return std::string(i.param.xdma ? "xdma" : "classic") + "tlp" +
                                  std::to_string(i.param.tlp);
                         });

// The transfer steps as the transport sees them, and a transport whose
// two-argument read does not serve (the Ethernet units') fails cleanly.
class RecordingTransport : public PCIe_linux {
public:
  RecordingTransport(unsigned product, int fd, unsigned long address, bool refuse)
      : PCIe_linux(product, fd, address), m_refuse(refuse) {}
  int ReceiveDataInit(int bytes, unsigned int count) override {
    inits.push_back({unsigned(bytes), count});
    return PCIe_linux::ReceiveDataInit(bytes, count);
  }
  int ReceiveDataFinish(int bytes, unsigned char** data) override {
    return m_refuse ? 0 : PCIe_linux::ReceiveDataFinish(bytes, data);
  }
  using PCIe_linux::ReceiveDataFinish;
  std::vector<std::pair<unsigned, unsigned>> inits;

private:
  bool m_refuse;
};

TEST_F(Zyn5Service, MemoryDumpTransferSteps) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "transport refuses the read" : "PCIe");
    Zyn5Variant v;
    Gen7BoardProfile profile = profiles::Zyn5Board(v);
    DumpDma(profile);
    PlaceZyn5(profile, v);
    m_board->DramOnHostReadPort(zyn5board::kMemManager, DramByte);
    RecordingTransport* t = nullptr;
    PCIe_linux* transport = m_board->OpenTransport([&](unsigned product, int fd, unsigned long address) {
      return t = new RecordingTransport(product, fd, address, refuse);
    });
    ZYN5 device(transport);
    device.EnableErrorTrace(ZYN_TRACE_LEVEL_TRACE, Dir().c_str(), 0);
    ASSERT_EQ(device.Open(), 1) << ErrorLines();
    ASSERT_EQ(device.SetTransferBuffers(4, 4096), 1);
    t->inits.clear();
    std::vector<uint8_t> out(16000, 0xEE);
    unsigned written = 7;
    EXPECT_EQ(device.MemoryDump(0, 999, out.data(), &written, 0), refuse ? 0 : 1);
    if (refuse) {
      EXPECT_EQ(written, 0u);
      EXPECT_EQ(out, std::vector<uint8_t>(16000, 0xEE));
      continue;
    }
    EXPECT_EQ(t->inits, (std::vector<std::pair<unsigned, unsigned>>{{4096, 3}, {3712, 1}}));
    EXPECT_EQ(written, 16000u);
    t->inits.clear();
    EXPECT_EQ(device.MemoryDump(0, 0, out.data(), &written, 0), 1);
    EXPECT_EQ(t->inits, (std::vector<std::pair<unsigned, unsigned>>{{16, 1}}));
    EXPECT_EQ(written, 16u);
  }
}

} // namespace
