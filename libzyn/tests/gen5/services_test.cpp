// Board services of the Gen5/6 bases on the simulated processor: resets of
// every depth, clock source and PLLs, SPI, GPIO, temperatures, supplies and
// the PCIe header, over the exported functions where they exist.
#include "DataPathStandIn.h"

#include "ZYNApi.h"
#include "ZYNConstants.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace zyntest {
namespace {

using namespace profiles;

// Form factor value the tests give a device to reach the branches for MTCA boards; the simulated
// board itself stays the same.
constexpr unsigned kMtca = 3;

// Runs a Gen5 or Gen6 test model against the simulated processor. Open places a board, finds it
// and clears the log; a test then calls a service and compares the packets, register writes and
// SPI transfers the processor recorded. Faults are injected through the processor's own fields and
// stay in force until the test resets them.
class Gen5ServicesTest : public Gen5DeviceTest {
protected:
  void SetUp() override {
    Gen5DeviceTest::SetUp();
    // Only the two test models are built here, chosen by product id; for other ids and for a
    // missing transport the hook declines.
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (transport == nullptr)
        return nullptr;
      if (product_id == Gen5Data::kProductId)
        return new Gen5Data(transport);
      if (product_id == Gen6Data::kProductId)
        return new Gen6Data(transport);
      return nullptr;
    });
  }
  // Opens a board from a copy of the profile, so the changes made here do not reach the caller's.
  // The register bank and data path are set up before Find, because opening the device already
  // talks to the processor.
  template <class Model = Gen5Data>
  Model& Open(BoardProfile profile) {
    profile.dma_engine = 0;
    profile.processor.eeproms[0x50] = BasicImage("-PCIe");
    Gen5Processor& p = Place(profile);
    // Must be the same bank that Address looks names up in, or the checks would watch the wrong
    // registers.
    p.UseBank(rb_classic);
    FeedDataPath(p);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    Model& d = Device<Model>();
    // Drops the traffic of opening, so a test sees only what its own calls sent.
    m_processor->ClearLog();
    return d;
  }
  // An unknown name fails the test but still returns 0, since a function with a return value
  // cannot use ASSERT.
  uint32_t Address(const char* name) {
    uint32_t address = 0;
    EXPECT_TRUE(zyn::gen5::FindRegister(rb_classic, name, &address)) << name;
    return address;
  }
  // Gives the current content only; use WritesTo where a pulse matters, because a bit set and
  // cleared again leaves no trace here.
  uint32_t Reg(const char* name) { return m_processor->Register(Address(name)); }
  // The values written to one register, in order.
  std::vector<uint32_t> WritesTo(const char* name) {
    std::vector<uint32_t> values;
    for (const auto& w : m_processor->RegisterWrites())
      if (w.first == Address(name))
        values.push_back(w.second);
    return values;
  }
  // Counts the packets with command byte 31 whose fifth byte matches. Only the low 8 address bits
  // are compared, so registers 256 apart would be counted together.
  size_t ReadsOf(const char* name) {
    size_t n = 0;
    for (const auto& p : m_processor->Packets())
      if (p.size() >= 8 && p[3] == 31 && p[4] == (Address(name) & 0xFF))
        ++n;
    return n;
  }
  unsigned Last() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }
  // The (register, value) pairs the auxiliary PLL writes sent to a device.
  std::vector<std::pair<unsigned, unsigned>> PllWrites(uint8_t device) {
    // Each transfer holds the register in its top 16 bits and the value in the next 8: 0x01903300
    // is register 0x190 with value 0x33.
    std::vector<std::pair<unsigned, unsigned>> writes;
    for (const auto& t : m_processor->spi[device])
      writes.emplace_back(t.data >> 16, (t.data >> 8) & 0xFF);
    return writes;
  }
};

// ---- Resets ----

TEST_F(Gen5ServicesTest, ShallowResetsFollowTheirSequences) {
  auto& d = Open(Gen5Pcie());
  void* cu = m_cu;
  // 5 is not a kind of reset here, and it must be refused before a packet goes out.
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 5), 0);
  EXPECT_TRUE(m_processor->Packets().empty());

  // Kind 1 on a type-318 board: the USB configuration off, GPIO bit 26 and
  // send-batch bit 1 pulsed.
  m_processor->SetRegister(Address("GPIO_O_ADDR"), 0x11);
  m_processor->SetRegister(Address("MCU2USB_CONF_ADDR"), 1);
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 1), 1) << ErrorLines();
  EXPECT_EQ(WritesTo("MCU2USB_CONF_ADDR"), std::vector<uint32_t>{0});
  // The pulse keeps the other outputs: 0x11 with bit 26 set is 0x04000011, and then the old 0x11
  // is put back.
  EXPECT_EQ(WritesTo("GPIO_O_ADDR"), (std::vector<uint32_t>{0x04000011, 0x11}));
  EXPECT_EQ(WritesTo("USB_SENDBATCH_ADDR"), (std::vector<uint32_t>{2, 0}));

  // Kind 4 pulses GPIO bit 25, then the defaults; a failed pulse stops it.
  m_processor->ClearLog();
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 4), 1);
  // The first two writes are the pulse, 0x11 with bit 25 and 0x11 again; the third, 0x20, is the
  // bank's default for the register.
  EXPECT_EQ(WritesTo("GPIO_O_ADDR"), (std::vector<uint32_t>{0x02000011, 0x11, 0x20}));
  m_processor->ClearLog();
  m_processor->faults.failing_register = Address("GPIO_O_ADDR");
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 4), 0);
  EXPECT_EQ(m_processor->RegisterWrites().size(), 0u) << "no default configuration after the failed pulse";
  // Kind 1 also stops at the failed GPIO pulse, so its later send-batch pulse never happens.
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 1), 0);
  EXPECT_TRUE(WritesTo("USB_SENDBATCH_ADDR").empty());
  // Ends the fault; the resets below need the GPIO register to be writable again.
  m_processor->faults.failing_register = -1;

  // Kind 2 rewrites the bank's defaults.
  m_processor->SetRegister(Address("GPIO_O_ADDR"), 0);
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 2), 1);
  EXPECT_EQ(Reg("GPIO_O_ADDR"), 0x20u);

  // Kind 8 resets the transport and sets up eight 128 KiB buffers.
  d.SetCacheSize(0x1000);
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 8), 1) << ErrorLines();
  EXPECT_EQ(d.CacheSizeWords(), 0x20000u / 16);
}

TEST_F(Gen5ServicesTest, DrainResetPollsUntilOverflowOrGivesUp) {
  auto& d = Open(Gen5Pcie());
  (void)d;
  void* cu = m_cu;
  // The fourth read of the stream register reports the overflow, so the reset has to stop after
  // exactly four polls.
  m_processor->overflow_after_reads = 4;
  const uint64_t before = m_clock->NowNs();
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 3), 1) << ErrorLines();
  EXPECT_EQ(ReadsOf("STREAM_EN_ADDR"), 4u);
  // Streaming is switched on with 7 for the drain and off again afterwards.
  EXPECT_EQ(WritesTo("STREAM_EN_ADDR"), (std::vector<uint32_t>{7, 0}));
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 1, 0u);
  EXPECT_FALSE(WritesTo("USB_SENDBATCH_ADDR").empty());
  // Bounded well below the 5 s limit, to tell a drain that saw its overflow from one that ran out
  // of time.
  EXPECT_LT(m_clock->NowNs() - before, 1000000000ull);

  // A stream that never overflows: the reset gives up after 5 s of the clock.
  m_processor->ClearLog();
  m_processor->stream_overflow = false;
  // Set to 1 so the check after the timeout can show that the failed reset still turned the USB
  // configuration off.
  m_processor->SetRegister(Address("MCU2USB_CONF_ADDR"), 1);
  const uint64_t start = m_clock->NowNs();
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 3), 0);
  EXPECT_GE(m_clock->NowNs() - start, 5000000000ull);
  // The upper bound makes sure the wait ends soon after the limit of 5 s.
  EXPECT_LT(m_clock->NowNs() - start, 6000000000ull);
  EXPECT_EQ(Reg("MCU2USB_CONF_ADDR"), 0u);
  EXPECT_EQ(Count("ResetDevice: stream did not overflow.\n"), 1u);
  EXPECT_EQ(WritesTo("STREAM_EN_ADDR"), (std::vector<uint32_t>{7, 0})) << "the drain left streaming off";

  // A start that fails ends the reset before any poll.
  m_processor->ClearLog();
  m_processor->faults.failing_register = Address("TRIG_SETUP_ADDR");
  EXPECT_EQ(ZYN_ResetDevice(cu, 1, 3), 0);
  EXPECT_EQ(ReadsOf("STREAM_EN_ADDR"), 0u);
}

// ---- Clock source and PLL ----

TEST_F(Gen5ServicesTest, ClockSourceSendsItsSelectPacket) {
  auto& d = Open(Gen5Pcie());
  // The order of the rows matters: the last two are refused and must leave the source of the row
  // before them, 1, in force.
  struct Case {
    int source;
    std::vector<uint8_t> packet; // empty: nothing sent
    int stored;
  } cases[] = {
      {3, {0x06, 0x0E, 0x00, 0x64, 0x00, 0x02}, 3},
      {2, {0x06, 0x0E, 0x00, 0x70, 0x00, 0x00}, 2},
      {1, {0x06, 0x0E, 0x00, 0x64, 0x00, 0x01}, 1},
      {4, {}, 1},
      {-1, {}, 1},
  };
  for (const Case& c : cases) {
    m_processor->ClearLog();
    const uint64_t start = m_clock->NowNs();
    EXPECT_EQ(ZYN_SetClockSource(m_cu, 1, c.source), c.packet.empty() ? 0 : 1) << c.source;
    EXPECT_EQ(ZYN_GetClockSource(m_cu, 1), c.stored) << c.source;
    if (c.packet.empty()) {
      EXPECT_TRUE(m_processor->Packets().empty()) << c.source;
      continue;
    }
    ASSERT_EQ(m_processor->Packets().size(), 1u);
    EXPECT_EQ(m_processor->Packets()[0], c.packet) << c.source;
    // The call must let at least 20 ms pass on the clock after the packet.
    EXPECT_GE(m_clock->NowNs() - start, 20000000ull);
  }
  // A zero reply fails the call but keeps the source.
  m_processor->faults.reply_zero = true;
  EXPECT_EQ(d.SetClockSource(0), 0);
  EXPECT_EQ(d.GetClockSource(), 0);
}

TEST_F(Gen5ServicesTest, PllFieldsAndRefusals) {
  auto& d = Open(Gen5Pcie());
  d.SetClockSource(1); // keeps the frequency mode out of the way
  // keep holds a prescaler code in bits 24 and up, a counter from bit 8 and a remainder in the low
  // bits. 65539 is 16 x 4096 + 3, so code 5 goes with 4096 and 3; 1000 is 8 x 125, with code 4. In
  // data the low bits are vco minus 2, and the high byte splits the output divider into two
  // nibbles, each one less than its part: 5 is 3 + 2, giving 0x21, and 32 is 16 + 16, giving 0xFF.
  // A divider of 1 is 0x10 instead.
  struct Case {
    int n, r, vco, out;
    int result;
    uint32_t keep, data;
    const char* message;
  } cases[] = {
      {100000, 10, 2, 1, 1, (5u << 24) | (6250u << 8), 0x10, nullptr},
      {1000, 10, 3, 5, 1, (4u << 24) | (125u << 8), 0x2101, nullptr},
      {65539, 1, 6, 32, 1, (5u << 24) | (4096u << 8) | 3, 0xFF04, nullptr},
      {262144, 1, 2, 1, 0, 0, 0, "SetPll: Input arguments gives bad PLL values #1.\n"},
      {20, 1, 2, 1, 0, 0, 0, "SetPll: Input arguments gives bad PLL values #1.\n"},
      {-5, 1, 2, 1, 0, 0, 0, "SetPll: Input arguments gives bad PLL values #1.\n"},
      {1000, 0, 2, 1, 0, 0, 0, "SetPll: Input arguments out of range.\n"},
      {1000, 1, 7, 1, 0, 0, 0, "SetPll: Input arguments out of range.\n"},
      {1000, 1, 2, 33, 0, 0, 0, "SetPll: Input arguments out of range.\n"},
  };
  for (const Case& c : cases) {
    m_processor->pll_settings.clear();
    // Several rows expect the same message, so the count before the call is kept and exactly one
    // more is required.
    const size_t logged = c.message ? Count(c.message) : 0;
    EXPECT_EQ(ZYN_SetPll(m_cu, 1, c.n, c.r, c.vco, c.out), c.result) << c.n << " " << c.out;
    if (c.message) {
      // Refused values must not reach the processor, not even in part.
      EXPECT_TRUE(m_processor->pll_settings.empty());
      EXPECT_EQ(Count(c.message), logged + 1) << c.n;
      continue;
    }
    ASSERT_EQ(m_processor->pll_settings.size(), 1u);
    EXPECT_EQ(m_processor->pll_settings[0].r, uint32_t(c.r));
    EXPECT_EQ(m_processor->pll_settings[0].keep, c.keep) << std::hex << c.n;
    EXPECT_EQ(m_processor->pll_settings[0].data, c.data) << std::hex << c.n;
  }
  m_processor->faults.reply_zero = true;
  EXPECT_EQ(d.SetPll(1000, 10, 2, 1), 0);
  EXPECT_EQ(Count("SetPll: SET_PLL_ADV call failed.\n"), 1u);
  // Cleared so the next failure can only come from the frequency mode and not from a zero reply.
  m_processor->faults.reply_zero = false;
  // With the internal clock the base cannot set the frequency mode.
  d.SetClockSource(0);
  EXPECT_EQ(d.SetPll(1000, 10, 2, 1), 0);
  EXPECT_EQ(Count("SetPll: SetClockFrequencyMode failed.\n"), 1u);
}

TEST_F(Gen5ServicesTest, AuxiliaryPllsOnMtcaBoardsOnly) {
  auto& d = Open(Gen5Pcie());
  EXPECT_EQ(ZYN_SetEthernetPllFreq(m_cu, 1, 1, 0), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 0), 0);
  EXPECT_EQ(ZYN_SetDirectionMLVDS(m_cu, 1, 1), 0);
  // All three calls are refused before anything is sent, since the board is not yet marked as
  // MTCA.
  EXPECT_TRUE(m_processor->Packets().empty());

  // Changes only what the device believes about its board; from here the same calls go out over
  // SPI.
  d.SetFormFactor(kMtca);
  EXPECT_EQ(ZYN_SetEthernetPllFreq(m_cu, 1, 1, 0), 1);
  const auto eth = PllWrites(7);
  ASSERT_EQ(eth.size(), 30u);
  const std::vector<std::pair<unsigned, unsigned>> head = {{0x000, 0x99}, {0x010, 0x7C}, {0x011, 1}, {0x012, 0},
                                                           {0x013, 10},   {0x014, 15},   {0x015, 0}, {0x016, 5}};
  EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>(eth.begin(), eth.begin() + 8)), head);
  // Building a map from a range keeps the first entry of a repeated key, so a register written
  // twice would show its first value here.
  const std::map<unsigned, unsigned> eth_regs(eth.begin(), eth.end());
  // Dividers are coded as two nibbles, each one less than its half: 0x33 is 4 + 4 = 8, and 0x44
  // below is 5 + 5 = 10.
  EXPECT_EQ(eth_regs.at(0x190), 0x33u);
  EXPECT_EQ(eth_regs.at(0x196), 0x44u);
  EXPECT_EQ(eth_regs.at(0x0F1), 0x08u);
  EXPECT_EQ(eth_regs.at(0x0F4), 0x18u);
  // The order counts here: register 0x232 has to be the last one written.
  EXPECT_EQ(eth.back(), (std::make_pair(0x232u, 1u)));
  for (const auto& t : m_processor->spi[7])
    EXPECT_EQ(t.count_field, 3u);

  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 2), 1);
  const auto p2p = PllWrites(8);
  const std::map<unsigned, unsigned> p2p_regs(p2p.begin(), p2p.end());
  EXPECT_EQ(p2p_regs.at(0x190), 0x21u);
  EXPECT_EQ(p2p_regs.at(0x191), 0u);
  EXPECT_EQ(p2p_regs.at(0x0F1), 0x03u);

  // Empties the SPI record too; the check after the refusals needs it to start out empty.
  m_processor->ClearLog();
  struct Bad {
    // Each row has one value outside its range: prescaler 12, vco 7, or a divider of 33 in either
    // place.
    unsigned char prescaler, vco, d0, d1;
  } bad[] = {{12, 2, 1, 1}, {16, 7, 1, 1}, {16, 2, 33, 1}, {16, 2, 1, 33}};
  for (const Bad& b : bad)
    EXPECT_EQ(d.SetEthernetPll(1, 1, 10, 15, b.prescaler, b.vco, b.d0, b.d1), 0);
  EXPECT_EQ(ZYN_SetEthernetPllFreq(m_cu, 1, 2, 0), 0);
  EXPECT_EQ(ZYN_SetPointToPointPllFreq(m_cu, 1, 4), 0);
  EXPECT_TRUE(m_processor->spi.empty());
  // Divider 0 is the bypass; the reference select picks register 0x1C.
  EXPECT_EQ(d.SetEthernetPll(1, 1, 10, 15, 2, 2, 0, 32), 1);
  const auto bypass = PllWrites(7);
  const std::map<unsigned, unsigned> regs(bypass.begin(), bypass.end());
  EXPECT_EQ(regs.at(0x016), 2u);
  EXPECT_EQ(regs.at(0x01C), 0x46u);
  EXPECT_EQ(regs.at(0x190), 0u);
  // Divider 0 sets bit 7 here and leaves the nibbles in 0x190 at 0. The other divider, 32, is 16 +
  // 16, so both its nibbles are 15 and register 0x196 is 0xFF.
  EXPECT_EQ(regs.at(0x191), 0x80u);
  EXPECT_EQ(regs.at(0x196), 0x0Fu + 0xF0u); // 16*0 + 17*15

  EXPECT_EQ(ZYN_SetDirectionMLVDS(m_cu, 1, 0xA5), 1);
  ASSERT_EQ(m_processor->spi[10].size(), 1u);
  // A single byte travels in the top byte of the SPI word, so 0xA5 appears as 0xA5000000.
  EXPECT_EQ(m_processor->spi[10][0].data, 0xA5000000u);
  EXPECT_EQ(m_processor->spi[10][0].count_field, 1u);
}

// ---- SPI and GPIO ----

TEST_F(Gen5ServicesTest, SpiSendPlacesBytesAndRefusesBadInput) {
  Open(Gen5Pcie());
  const char bytes[] = {char(0xAB), char(0xCD), char(0xEF), char(0x01)};
  // Bytes fill the word from the top, so two bytes give 0xABCD0000 and the unused low part stays
  // 0. The flag adds 0x08000000 to the count field, which makes 0x08000004 for four bytes.
  struct Case {
    unsigned char count;
    unsigned flag;
    uint32_t count_field, data;
  } cases[] = {
      {2, 0, 2, 0xABCD0000},
      {1, 0, 1, 0xAB000000},
      {4, 1, 0x08000004, 0xABCDEF01},
  };
  for (const Case& c : cases) {
    m_processor->ClearLog();
    unsigned reply = 0;
    EXPECT_EQ(ZYN_SpiSend(m_cu, 1, 3, bytes, c.count, c.flag, &reply), 1);
    ASSERT_EQ(m_processor->spi[3].size(), 1u);
    EXPECT_EQ(m_processor->spi[3][0].count_field, c.count_field);
    EXPECT_EQ(m_processor->spi[3][0].data, c.data);
    EXPECT_EQ(reply, m_processor->spi_reply);
  }
  m_processor->ClearLog();
  EXPECT_EQ(ZYN_SpiSend(m_cu, 1, 3, bytes, 2, 0, nullptr), 1);
  EXPECT_EQ(ZYN_SpiSend(m_cu, 1, 3, bytes, 0, 0, nullptr), 0);
  EXPECT_EQ(ZYN_SpiSend(m_cu, 1, 3, bytes, 5, 0, nullptr), 0);
  EXPECT_EQ(ZYN_SpiSend(m_cu, 1, 3, nullptr, 2, 0, nullptr), 0);
  // Of the four calls since the log was cleared only the first was sent: a missing reply pointer
  // is allowed, but counts of 0 and 5 and missing data are not.
  EXPECT_EQ(m_processor->spi[3].size(), 1u);
}

TEST_F(Gen5ServicesTest, GpioDirectionTurnsTheBufferOnMtcaBoards) {
  auto& d = Open(Gen5Pcie());
  m_processor->SetRegister(Address("COM_GPIO_I_ADDRESS"), 0x5A);
  EXPECT_EQ(ZYN_ReadGPIO(m_cu, 1), 0x5A);
  // Bits set in the mask are left alone, so 0xFFFFFF00 lets only the low 8 pins change.
  EXPECT_EQ(ZYN_WriteGPIO(m_cu, 1, 0x0F, 0xFFFFFF00), 1);
  EXPECT_EQ(Reg("COM_GPIO_O_ADDRESS") & 0xFF, 0x0Fu);
  EXPECT_EQ(ZYN_SetDirectionGPIO(m_cu, 1, 0x3, 0xFFFFFFF0), 1);
  EXPECT_EQ(Reg("COM_GPIO_EN_ADDRESS"), 0x3u);
  EXPECT_TRUE(m_processor->spi.empty());

  d.SetFormFactor(kMtca);
  m_processor->ClearLog();
  // Starts with pins 2 to 5 as outputs. The new direction is the kept bits 0x30 plus 0x0F, which
  // is 0x3F; the first write is old and new combined, 0x3C, so no pin becomes an output before the
  // buffer has been turned.
  m_processor->SetRegister(Address("COM_GPIO_EN_ADDRESS"), 0x3C);
  EXPECT_EQ(ZYN_SetDirectionGPIO(m_cu, 1, 0x0F, 0xFFFFFFF0), 1);
  // Pins leaving output are released first, then the buffer, then the rest.
  EXPECT_EQ(WritesTo("COM_GPIO_EN_ADDRESS"), (std::vector<uint32_t>{0x3C & 0x3F, 0x3F}));
  ASSERT_EQ(m_processor->spi[9].size(), 1u);
  // The buffer gets the complete new direction, 0x3F, in the top byte of the SPI word.
  EXPECT_EQ(m_processor->spi[9][0].data, 0x3F000000u);
}

// ---- Temperatures, supplies, transport requests ----

TEST_F(Gen5ServicesTest, TemperaturesFromRegistersOrTheSensorChip) {
  auto& d = Open(Gen5Pcie());
  std::vector<uint8_t>& chip = m_processor->Eeprom(0x18);
  // Sensors 1 and 2 have their high byte at 0x19 and 0x1A and their low byte at 0x29 and 0x2A;
  // sensor 16 uses 0xFE and 0xFF.
  chip[0x19] = 0x1A, chip[0x29] = 0x80, chip[0x1A] = 0x20, chip[0x2A] = 0x40, chip[0xFE] = 0x12, chip[0xFF] = 0x34;
  const uint32_t t0 = Address("TEMPERATURE_0_ADDR");
  m_processor->SetRegister(t0 + 1, 0x2B00);
  m_processor->SetRegister(t0 + 2, 0x2C00);
  // Revision 14352 reads sensors 1 and 2 from the chip, and 14353 reads them from registers:
  // sensor 1 changes from 0x1A80 to 0x2B00. Sensor 16 comes from the chip in both.
  struct Case {
    unsigned revision, sensor;
    int reading;
  } cases[] = {
      {14352, 1, 0x1A80}, {14352, 2, 0x2040}, {14352, 16, 0x1234}, {14352, 7, 0x1111},
      {14353, 1, 0x2B00}, {14353, 2, 0x2C00}, {14353, 16, 0x1234}, {14353, 7, 0},
  };
  for (const Case& c : cases) {
    d.SetComRevision(c.revision);
    EXPECT_EQ(ZYN_GetTemperature(m_cu, 1, c.sensor), c.reading) << c.revision << " sensor " << c.sensor;
  }
  float celsius = 0;
  EXPECT_EQ(ZYN_GetTemperatureFloat(m_cu, 1, 1, &celsius), 1);
  // The last row left revision 14353 set, so this is the register value: 0x2B00 / 256 is 43
  // degrees.
  EXPECT_FLOAT_EQ(celsius, float(0x2B00) / 256);
  EXPECT_EQ(ZYN_GetTemperatureFloat(m_cu, 1, 1, nullptr), 0);
}

TEST_F(Gen5ServicesTest, SupplyCodesFromVolts) {
  auto& d = Open(Gen5Pcie());
  // Higher voltages give lower codes, and voltages beyond the ends take the end code: on supply 1
  // both 5.0 and 4.927 V give 21, and both 0.5 and 1.003 V give 162. Supplies other than 1 and 2,
  // and a voltage that is not a number, give 0xFFFFFFFF.
  struct Case {
    unsigned supply;
    float volts;
    unsigned code;
  } cases[] = {
      {1, 5.0f, 21},   {1, 4.927f, 21}, {1, 0.5f, 162},   {1, 1.003f, 162}, {1, 4.7f, 22},
      {1, 4.72f, 22},  {1, 4.68f, 23},  {2, 3.0f, 121},   {2, 3.303f, 121}, {2, 7.0f, 28},
      {2, 6.9f, 29},   {3, 3.0f, 0xFFFFFFFF}, {0, 3.0f, 0xFFFFFFFF}, {1, std::nanf(""), 0xFFFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.GetBruvanVddVal(c.supply, c.volts), c.code) << c.supply << " " << c.volts;
  EXPECT_EQ(d.SetVddVar(2, 77), 1);
  EXPECT_EQ(m_processor->supply_codes.at(2), 77u);
}

TEST_F(Gen5ServicesTest, PcieHeaderRoundTripAndRefusals) {
  Open(Gen5Pcie());
  auto& space = m_node->board.ConfigSpace();
  // Every word differs, so a shifted or shortened copy would show.
  for (unsigned k = 0; k < 16; ++k)
    space[k] = 0x1000 + k;
  unsigned header[16] = {};
  EXPECT_EQ(ZYN_StorePCIeConfig(m_cu, 1, header), 1);
  EXPECT_EQ(header[15], 0x100Fu);
  // Cleared so that the value found after the reload can only have come from the header array.
  space.fill(0);
  EXPECT_EQ(ZYN_ReloadPCIeConfig(m_cu, 1, header), 1);
  EXPECT_EQ(space[4], 0x1004u);
  // Cleared again to show that the calls without a header write nothing to the board.
  space.fill(0);
  EXPECT_EQ(ZYN_StorePCIeConfig(m_cu, 1, nullptr), 0);
  EXPECT_EQ(ZYN_ReloadPCIeConfig(m_cu, 1, nullptr), 0);
  EXPECT_EQ(space[4], 0u);
}

TEST_F(Gen5ServicesTest, UsbBoardsRefuseThePcieHeaderAndPassRequestsOn) {
  Open(Gen5Usb2());
  unsigned header[16] = {};
  EXPECT_EQ(ZYN_StorePCIeConfig(m_cu, 1, header), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  EXPECT_EQ(ZYN_ReloadPCIeConfig(m_cu, 1, header), 0);
  char data[2] = {1, 2};
  // Opening the board may already have sent vendor requests, so only the increase is checked.
  const size_t before = m_usb2->vendor_requests.size();
  ZYN_FX2WriteRequest(m_cu, 1, 0xB5, 0x12, 0x34, 2, data);
  ASSERT_EQ(m_usb2->vendor_requests.size(), before + 1);
  EXPECT_EQ(m_usb2->vendor_requests.back().request, 0xB5);
  EXPECT_EQ(m_usb2->vendor_requests.back().value, 0x12);
  EXPECT_EQ(m_usb2->vendor_requests.back().index, 0x34);
}

TEST_F(Gen5ServicesTest, Usb3RequestsGoThroughTheBridgeMailbox) {
  Open(Gen5Usb3());
  unsigned header[16] = {};
  EXPECT_EQ(ZYN_StorePCIeConfig(m_cu, 1, header), 0);
  EXPECT_EQ(Last(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
  uint32_t value = 0;
  // The handler stands in for the bridge: it notes the value it was sent and leaves the answer at
  // 0x4100, where the read request has to fetch it. It refers to the local variable, so it must
  // not be called after this test ends.
  m_bridge->board.OnMailbox(0x42, [&value](SimBoard& board, uint32_t v, uint32_t) {
    value = v;
    board.Write8051(0x4100, 0xCAFE);
    return 1u;
  });
  char data[4] = {};
  EXPECT_EQ(ZYN_FX2ReadRequest(m_cu, 1, 0x42, 0x77, 0, 4, data), 1);
  EXPECT_EQ(value, 0x77u);
  uint32_t word = 0;
  std::memcpy(&word, data, 4);
  EXPECT_EQ(word, 0xCAFEu);
}

// ---- Flash data ----

class Gen5FlashTest : public Gen5ServicesTest {
protected:
  // The upper three bytes all differ and the lowest one counts, so both byte order and word order
  // can be seen in a packet.
  std::vector<unsigned> Words(unsigned n) {
    std::vector<unsigned> w(n);
    for (unsigned k = 0; k < n; ++k)
      w[k] = 0xA0B0C000u + k;
    return w;
  }
  void ExpectFlashHolds(const std::vector<unsigned>& w) {
    // The size is checked first, so words written beyond the expected ones fail too; flash
    // addresses are expected to run from 0.
    ASSERT_EQ(m_processor->flash.size(), w.size());
    for (unsigned k = 0; k < w.size(); ++k)
      EXPECT_EQ(m_processor->flash.at(k), w[k]) << k;
  }
  // The flash operation byte of each packet sent.
  std::vector<unsigned> Operations() {
    // Flash packets carry 205 as their fourth byte and the operation as their fifth; other traffic
    // is skipped.
    std::vector<unsigned> ops;
    for (const auto& p : m_processor->Packets())
      if (p.size() >= 5 && p[3] == 205)
        ops.push_back(p[4]);
    return ops;
  }
};

TEST_F(Gen5FlashTest, WordsGoAsTriplesOnPcieAndBlocksOnUsb2) {
  auto& d = Open(Gen5Pcie());
  // The firmware revision selects how words are sent: 20000 allows packed packets, while 12025,
  // used in a later test, sends one word per packet.
  d.GetRevision()[0] = 20000;
  m_processor->ClearLog();
  std::vector<unsigned> w = Words(7);
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, w.data(), 7), 1);
  // Seven words are 3 + 3 + 1: two triples with operation 17, a single word with 16, then 19 to
  // end the write.
  EXPECT_EQ(Operations(), (std::vector<unsigned>{17, 17, 16, 19}));
  const std::vector<uint8_t>& first = m_processor->Packets()[0];
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first[0], 16);
  EXPECT_EQ(first[2], 0x02); // word 2's low byte in the command's high byte
  // The upper bytes of word 2, 0xA0B0C002, lowest first. Words 0 and 1 follow whole at offsets 8
  // and 12, which is how three words fit into 16 bytes.
  EXPECT_EQ((std::vector<uint8_t>(first.begin() + 5, first.begin() + 8)), (std::vector<uint8_t>{0xC0, 0xB0, 0xA0}));
  EXPECT_EQ(first[8], 0x00);
  EXPECT_EQ(first[12], 0x01);
  EXPECT_EQ(m_processor->Packets()[2].size(), 12u);
  EXPECT_EQ(m_processor->Packets()[3], (std::vector<uint8_t>{8, 0x0E, 0, 205, 19, 0, 0, 0}));
  ExpectFlashHolds(w);

  // Nothing to write: the end packet alone.
  m_processor->ClearLog();
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, w.data(), 0), 1);
  EXPECT_EQ(Operations(), std::vector<unsigned>{19});
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, nullptr, 0), 1);
  m_processor->ClearLog();
  // A missing array is accepted only when there are no words to send; here it is refused before
  // any packet.
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, nullptr, 3), 0);
  EXPECT_TRUE(m_processor->Packets().empty());
}

TEST_F(Gen5FlashTest, Usb2BlocksOfSixtyFour) {
  auto& d = Open(Gen5Usb2());
  d.GetRevision()[0] = 20000;
  struct Case {
    unsigned words;
    std::vector<unsigned> blocks;
  } cases[] = {{7, {7}}, {130, {64, 64, 2}}, {64, {64}}};
  for (const Case& c : cases) {
    m_processor->ClearLog();
    m_processor->flash.clear();
    m_processor->flash_blocks.clear();
    // Puts the simulated write position back to 0, since ExpectFlashHolds looks for every case's
    // words from address 0.
    m_processor->flash_pointer = 0;
    std::vector<unsigned> w = Words(c.words);
    EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, w.data(), c.words), 1) << c.words;
    EXPECT_EQ(m_processor->flash_blocks, c.blocks) << c.words;
    // Block packets start with 0xFF, where the triples over PCIe start with their length of 16.
    EXPECT_EQ(m_processor->Packets().front()[0], 0xFF);
    EXPECT_EQ(Operations().back(), 19u);
    ExpectFlashHolds(w);
  }
}

TEST_F(Gen5FlashTest, OldFirmwareWordByWordAndAFailedExchangeStopsSending) {
  auto& d = Open(Gen5Pcie());
  std::vector<unsigned> w = Words(7);
  d.GetRevision()[0] = 12025;
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, w.data(), 7), 1);
  // Old firmware gets operation 10 once per word and no end packet.
  EXPECT_EQ(Operations(), std::vector<unsigned>(7, 10));
  ExpectFlashHolds(w);
  m_processor->ClearLog();
  m_processor->flash_packets = 0;
  // Counted from 0, so the third packet gets the zero reply; three operations are sent and the
  // other four words are not.
  m_processor->flash_zero_at = 2;
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, w.data(), 7), 0);
  EXPECT_EQ(Operations().size(), 3u);
  m_processor->ClearLog();
  m_processor->flash_zero_at = -1;
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, w.data(), 0), 1);
  // Without words the old path sends nothing at all, whereas the packed path still sends its end
  // packet.
  EXPECT_TRUE(m_processor->Packets().empty());

  // A zero reply to the first triple: nothing more goes out.
  d.GetRevision()[0] = 20000;
  m_processor->ClearLog();
  m_processor->flash_packets = 0;
  m_processor->flash_zero_at = 0;
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, w.data(), 7), 0);
  EXPECT_EQ(Operations(), std::vector<unsigned>{17});

  // Revision 0 selects neither way of sending; the call fails and logs the revision.
  d.GetRevision()[0] = 0;
  EXPECT_EQ(ZYN_ProcessorFlashControlData(m_cu, 1, w.data(), 7), 0);
  EXPECT_GE(Count("Invalid FPGA revision 0!"), 1u);
}

TEST_F(Gen5FlashTest, SingleOperationsPassThrough) {
  Open(Gen5Pcie());
  EXPECT_EQ(ZYN_ProcessorFlashControl(m_cu, 1, 3, 0x1234), 1);
  ASSERT_EQ(m_processor->flash_ops.size(), 1u);
  EXPECT_EQ(m_processor->flash_ops[0], (std::pair<uint8_t, uint32_t>(3, 0x1234)));
  // The value is sent lowest byte first, so 0x1234 appears as 0x34, 0x12 after the operation and
  // three zero bytes.
  EXPECT_EQ(m_processor->Packets()[0], (std::vector<uint8_t>{12, 0x0E, 0, 205, 3, 0, 0, 0, 0x34, 0x12, 0, 0}));
  m_processor->faults.reply_zero = true;
  EXPECT_EQ(ZYN_ProcessorFlashControl(m_cu, 1, 3, 0), 0);
}

} // namespace
} // namespace zyntest
