// The general I/O drivers of the ZYN5 and ZYN6 boards against simulated
// module registers: the bits each operation drives, what each needs before
// it touches a register, and the firmware identity.
#include "LoggedTest.h"
#include "SimBoard.h"
#include "SimClock.h"
#include "SimRegisterAdaptor.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "zyn56/modules/ZYN56_BackplaneIO.h"
#include "zyn56/modules/ZYN56_GeneralIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zyntest;

namespace {

// Where the simulated module sits. The register offsets in the tables are relative to it.
constexpr uint32_t kBase = 0x00300000;
using Write = std::array<uint32_t, 3>; // offset, keep-mask, data
using Writes = std::vector<Write>;
// One operation of driver G, the writes it makes and its result.
template <class G>
struct WriteCase {
  const char* what;
  // Takes the driver as an argument so that one table can run against a single bound object.
  std::function<int(G&)> op;
  // Expected in order. In each entry, bits set in the keep-mask stay as they were and the rest
  // come from data. An empty list means the operation must not write at all.
  Writes writes;
  int result;
};

// Puts a driver on a simulated register board through an adaptor that records each access. Tests
// bind the driver, run operations, then compare either the recorded accesses or the register
// contents.
class GeneralIo : public LoggedTest {
protected:
  // Gives the module an identity and initializes the driver on it. The fatal assertion leaves only
  // this helper, so a test carries on after a failed Bind and its later checks fail too.
  template <class T>
  void Bind(T& d, uint32_t major, uint32_t minor, uint32_t type = 7) {
    // Type and version must be in place before Init, which judges the module by them. Version 3.3
    // is stored as 0x00030003.
    m_board.Poke(kBase, type);
    m_board.Poke(kBase + 4, major << 16 | minor);
    ASSERT_EQ(d.Init(kBase), 1);
    // Drops the accesses Init made, so that tests see only their own.
    m_reg.Clear();
  }
  // Stores eight characters in two registers, the first character in the top byte: "ZYN5" becomes
  // 0x5A594E35. All eight characters are read, so shorter names have to be padded with zeros in
  // the literal.
  void Name(uint32_t offset, const char* eight) {
    for (int w = 0; w < 2; ++w) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i)
        v = v << 8 | uint8_t(eight[4 * w + i]);
      m_board.Poke(kBase + offset + 4 * w, v);
    }
  }
  // Puts the library on simulated time, so tests can measure a driver's waits without really
  // waiting.
  ScopedSimClock m_clock;
  SimBoard m_board;
  // Built from m_board, so it has to be declared after it. Tests can therefore check a write
  // either in the record or in the board's registers.
  RecordingRegisterAdaptor m_reg{m_board};
  // The accesses since the last look, as offsets from the module base.
  Writes NewWrites() {
    Writes out;
    for (const auto& w : m_reg.writes)
      out.push_back({w[0] - kBase, w[1], w[2]});
    // Clear() drops reads and writes alike, so one look at the writes also discards the reads, and
    // the other way round.
    m_reg.Clear();
    return out;
  }
  std::vector<uint32_t> NewReads() {
    std::vector<uint32_t> out;
    for (uint32_t r : m_reg.reads)
      out.push_back(r - kBase);
    m_reg.Clear();
    return out;
  }
  // Each operation from a clean record: its result and its writes.
  template <class T, class Case>
  void ExpectWrites(T& io, const Case& cases) {
    for (const auto& c : cases) {
      // Only the record is reset between rows; register contents carry over. That does not disturb
      // the comparison, because a write is recorded as mask and data, not as the merged value.
      m_reg.Clear();
      EXPECT_EQ(c.op(io), c.result) << c.what;
      EXPECT_EQ(NewWrites(), c.writes) << c.what;
    }
  }
};

TEST_F(GeneralIo, Zyn5OperationsDriveTheirBits) {
  ZYN5_GeneralIO io(&m_reg, &m_logger);
  Bind(io, 3, 3);
  using G = ZYN5_GeneralIO;
  // LED calls drive two bits four apart: RDY with (false, true) clears bit 1 and sets bit 5. Some
  // bits are inverted: powering an ADC down, enabling the clock output and enabling the sysref
  // mask all write 0. Clock output and impedance share bit 5 of 0x18. The Jesd delay first writes
  // 640 with bit 16 set (0x10280), then 720 to the second register, then 640 with bit 16 clear. A
  // wait of 0xFFFE goes to the upper half of 0x18, and 0xFFFF is refused.
  const WriteCase<G> cases[] = {
      {"PWR", [](G& g) { return g.SetPWRLED(true, true); }, {{0x0C, ~0x11u, 0x11}}, 1},
      {"RDY", [](G& g) { return g.SetRDYLED(false, true); }, {{0x0C, ~0x22u, 0x20}}, 1},
      {"STAT", [](G& g) { return g.SetSTATLED(true, false); }, {{0x0C, ~0x44u, 0x04}}, 1},
      {"User", [](G& g) { return g.SetUserLED(true); }, {{0x0C, ~0x08u, 0x08}}, 1},
      {"Vmon", [](G& g) { return g.SetVoltageMonitorMux(5); }, {{0x10, 0, 5}}, 1},
      {"ADC2 down", [](G& g) { return g.PowerDownADC(2, true); }, {{0x14, ~0x02u, 0}}, 1},
      {"ADC1 up", [](G& g) { return g.PowerDownADC(1, false); }, {{0x14, ~0x01u, 1}}, 1},
      {"ADC0", [](G& g) { return g.PowerDownADC(0, false); }, {}, 0},
      {"ADC3", [](G& g) { return g.PowerDownADC(3, true); }, {}, 0},
      {"Relay 2", [](G& g) { return g.SetFrontendRelay(2, true); }, {{0x14, ~0x08u, 0x08}}, 1},
      {"Relay 3", [](G& g) { return g.SetFrontendRelay(3, true); }, {}, 0},
      {"PLL reset", [](G& g) { return g.ResetPLL(true); }, {{0x18, ~1u, 1}}, 1},
      {"Extref", [](G& g) { return g.ExtrefEnable(true); }, {{0x18, ~0x10u, 0x10}}, 1},
      {"Clock out on", [](G& g) { return g.ClockOutBufferEnable(true); }, {{0x18, ~0x20u, 0}}, 1},
      {"Impedance 1", [](G& g) { return g.SetClockInputImpedance(1); }, {{0x18, ~0x20u, 0x20}}, 1},
      {"Impedance 2", [](G& g) { return g.SetClockInputImpedance(2); }, {}, 0},
      {"Sysref", [](G& g) { return g.SendSysref(); }, {{0x18, ~0x40u, 0x40}, {0x18, ~0x40u, 0}}, 1},
      {"Sysref mask", [](G& g) { return g.EnableSysrefMask(true); }, {{0x18, ~0x80u, 0}}, 1},
      {"Data clock sync", [](G& g) { return g.UseDataClockForPllSync(true); }, {{0x18, ~0x100u, 0x100}}, 1},
      {"Wait 0xFFFE", [](G& g) { return g.SetSysrefWaitCycles(0xFFFE); }, {{0x18, 0xFFFF, 0xFFFE0000}}, 1},
      {"Wait 0xFFFF", [](G& g) { return g.SetSysrefWaitCycles(0xFFFF); }, {}, 0},
      {"Trig dir", [](G& g) { return g.SetTriggerGPIODirection(1, 1); }, {{0x2C, ~4u, 4}}, 1},
      {"Sync dir", [](G& g) { return g.SetSYNCGPIODirection(1, 1); }, {{0x2C, ~8u, 8}}, 1},
      {"Trig level", [](G& g) { return g.SetTriggerGPIO(1, 1); }, {{0x2C, ~1u, 1}}, 1},
      {"Sync level", [](G& g) { return g.SetSYNCGPIO(1, 3); }, {{0x2C, ~2u, 2}}, 1},
      {"Pin 2", [](G& g) { return g.SetSYNCGPIO(2, 1); }, {}, 0},
      {"Jesd delay",
       [](G& g) { return g.SetJesdDelay(640, 720); },
       {{0x54, 0, 0x10280}, {0x58, 0, 720}, {0x54, 0, 640}},
       1},
  };
  ExpectWrites(io, cases);
  EXPECT_TRUE(Logged("Invalid clock input impedance mode, 2.\n"));
  EXPECT_TRUE(Logged("Invalid sysref wait value 65535\n"));
}

// Follows one driver from unbound to bound: first the refusals, then version limits, then values
// decoded from registers, then failed reads.
TEST_F(GeneralIo, Zyn5ReadersAndWhatEachNeeds) {
  ZYN5_GeneralIO io(&m_reg, &m_logger);
  // Absent: the guarded operations record 0x1000 and reach nothing.
  EXPECT_EQ(io.ResetPLL(true), 0);
  EXPECT_EQ(m_logger.GetLastError(), 0x1000u);
  unsigned v = 9;
  EXPECT_EQ(io.GetPCIeLinkWidth(&v), 0);
  EXPECT_EQ(io.SetVoltageMonitorMux(1), 0);
  EXPECT_TRUE(Logged("Module is not initialized.\n"));
  EXPECT_TRUE(m_reg.writes.empty());
  // Version 3.1: no sysref mask, no data-clock sync.
  Bind(io, 3, 1);
  // Both operations succeed at version 3.3 in the table test. Here they must be refused before any
  // register is written.
  EXPECT_EQ(io.EnableSysrefMask(true), 0);
  EXPECT_EQ(io.UseDataClockForPllSync(true), 0);
  EXPECT_TRUE(m_reg.writes.empty());

  // Packs to 0x1C4. The width is stored as it is, in the bits from 3 up; all three link queries
  // below are answered from fields prepared here.
  m_board.Poke(kBase + 0x1C, 0x3 << 7 | 0x8 << 3 | 0x4);
  unsigned width = 0, rate = 0, usb = 0, level = 0;
  ASSERT_EQ(io.GetPCIeLinkWidth(&width), 1);
  ASSERT_EQ(io.GetPCIeLinkRate(&rate), 1);
  ASSERT_EQ(io.GetPCIeUsb3LinkRate(&usb), 1);
  EXPECT_EQ(width, 8u);
  EXPECT_EQ(rate, 3u);
  EXPECT_EQ(usb, 3u);
  // Bit 1 is SYNC and bit 0 is TRIG, the same order the level setters use at 0x2C. The value 2
  // therefore reads as SYNC high and TRIG low.
  m_board.Poke(kBase + 0x30, 2);
  ASSERT_EQ(io.ReadSYNCGPIO(1, &level), 1);
  EXPECT_EQ(level, 1u);
  ASSERT_EQ(io.ReadTriggerGPIO(1, &level), 1);
  EXPECT_EQ(level, 0u);
  // Starts false, so a true result must have been stored by the call.
  bool good = false;
  ASSERT_EQ(io.GetDaughterBoardPowerGood(&good), 1);
  EXPECT_TRUE(good);
  m_board.FailReads(kBase + 0x1C);
  // A nonzero start value shows that the failed call still overwrites the output; callers must
  // look at the result before using the width.
  width = 7;
  EXPECT_EQ(io.GetPCIeLinkWidth(&width), 0);
  EXPECT_EQ(width, 0u); // written from the value read, which starts as 0
  // Bit 1 of 0x18 is the lock flag: 2 passes, 0 fails and is logged.
  m_board.Poke(kBase + 0x18, 2);
  EXPECT_EQ(io.VerifyDataClockLock(), 1);
  m_board.Poke(kBase + 0x18, 0);
  EXPECT_EQ(io.VerifyDataClockLock(), 0);
  EXPECT_TRUE(Logged("Data clock PLL failed to lock.\n"));
  m_board.Poke(kBase + 0x5C, 0xAB);
  m_board.Poke(kBase + 0x60, 0xCD);
  // These two getters return the register value itself and so have no separate status.
  EXPECT_EQ(io.GetJesdDLockelay(), 0xABu);
  EXPECT_EQ(io.GetJesdLockErr(), 0xCDu);
}

// The same register contents are offered to four module versions, so differences in the result
// come from the version alone.
TEST_F(GeneralIo, Zyn5FirmwareInformationByModuleVersion) {
  struct Case {
    uint32_t major, minor;
    unsigned full, low;
    std::vector<unsigned> parallel;
    // The registers the driver may consult for this version, in order. Reading one that belongs to
    // another version fails the test.
    std::vector<uint32_t> reads;
  } cases[] = {{3, 1, 2, 1, {8, 8, 2}, {0x40, 0x68}},
               {3, 0, 2, 1, {8, 8, 3}, {0x40, 0x54}},
               {2, 1, 2, 1, {8, 8, 4}, {0x40}},
               {2, 0, 2, 0, {8, 8}, {0x40}}};
  for (const Case& c : cases) {
    ZYN5_GeneralIO io(&m_reg, &m_logger);
    Bind(io, c.major, c.minor);
    // Read from the bottom: 0x08 gives 8 parallel, the next digit 2 channels, the next 8 an
    // interleave of 8, and 0x0E a width of 14. The top byte 0x12 supplies the 2 for full and the 1
    // for low.
    m_board.Poke(kBase + 0x40, 0x120E8208);
    m_board.Poke(kBase + 0x68, 0x2);
    m_board.Poke(kBase + 0x54, 0x3);
    // The zeroed array lets the check below see a write past the expected entries. Starting low at
    // 9 shows that version 2.0 really stores its 0.
    unsigned parallel[30] = {}, channels = 0, width = 0, full = 0, low = 9;
    int interleave = 0;
    ASSERT_EQ(io.GetFirmwareInfo(parallel, &channels, &width, &interleave, &full, &low), 1) << c.major << c.minor;
    EXPECT_EQ(NewReads(), c.reads) << c.major << c.minor;
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(width, 14u);
    EXPECT_EQ(interleave, 8);
    EXPECT_EQ(full, c.full) << c.major << c.minor;
    EXPECT_EQ(low, c.low) << c.major << c.minor;
    EXPECT_EQ(std::vector<unsigned>(parallel, parallel + c.parallel.size()), c.parallel) << c.major << c.minor;
    EXPECT_EQ(parallel[c.parallel.size()], 0u);
  }
  // The interleave field is four bits with a sign: 0x9 is 9 - 16 = -7 and 0xF is -1. The value 0x8
  // is the exception and means +8, not -8.
  for (auto field : {std::pair<uint32_t, int>{0x9, -7}, {0xF, -1}, {0x8, 8}, {0x0, 0}})
    EXPECT_EQ(zyn56::DecodeFirmwareInfo(field.first << 12).interleave, field.second);
  ZYN5_GeneralIO io(&m_reg, &m_logger);
  Bind(io, 3, 1);
  // The main register at 0x40 still reads well; a failure of the second read alone must fail the
  // whole query.
  m_board.FailReads(kBase + 0x68);
  EXPECT_EQ(io.GetFirmwareInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(Logged("Failed to get firmware info from device (register read failed).\n"));
}

// Firmware built for the other hardware kind is refused, while an unknown name is only logged and
// accepted.
TEST_F(GeneralIo, Zyn5FirmwareNameMustSuitTheHardware) {
  ZYN5_GeneralIO io(&m_reg, &m_logger);
  Bind(io, 4, 0);
  struct Case {
    const char* name;
    // The hardware kind passed to the check: true stands for ZYN5WB, false for ZYN5DC, as the
    // messages of the mismatched rows show.
    bool wb_hardware;
    int result;
    const char* message;
  } cases[] = {
      {"ZYN5\0\0\0\0", false, 1, "Detected running firmware: ZYN5-STD\n"},
      {"ZYN5WB\0\0", true, 1, "Detected running firmware: ZYN5WB-STD\n"},
      {"ZYN5WB\0\0", false, 0, "Running firmware (ZYN5WB-STD) is not compatible with ZYN5DC hardware\n"},
      {"ZYN5DC\0\0", true, 0, "Running firmware (ZYN5DC-STD) is not compatible with ZYN5WB hardware\n"},
      {"OTHER\0\0\0", true, 1, "Unrecognised firmware loaded: OTHER-STD\n"},
  };
  // The variant stays the same for all rows; the driver joins it to the name with a dash.
  Name(0x4C, "STD\0\0\0\0\0");
  for (const Case& c : cases) {
    Name(0x44, c.name);
    EXPECT_EQ(io.CheckValidFirmware(c.wb_hardware), c.result) << c.name;
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }
  // Eight characters and the terminator. "ABCDEFGH" fills all eight, so the terminator needs the
  // ninth place.
  char name[9], variant[9];
  Name(0x44, "ABCDEFGH");
  // Either output may be null when the caller wants only the other.
  ASSERT_EQ(io.GetFirmwareName(name, nullptr), 1);
  EXPECT_STREQ(name, "ABCDEFGH");
  // This is the second word of the variant, so the name itself could still be read. The variant
  // query and the firmware check must fail all the same.
  m_board.FailReads(kBase + 0x50);
  EXPECT_EQ(io.GetFirmwareName(nullptr, variant), 0);
  EXPECT_EQ(io.CheckValidFirmware(true), 0);
  EXPECT_TRUE(Logged("Failed to get firmware name from device (register read failed).\n"));
}

TEST_F(GeneralIo, Zyn6OperationsDriveTheirBits) {
  ZYN6_GeneralIO io(&m_reg, &m_logger);
  Bind(io, 0, 3);
  using G = ZYN6_GeneralIO;
  // The PLL sync writes 0 before 1, so a rising edge occurs even if the bit was left high. The
  // one-wire write places the byte first and then pulses bit 8. Its argument 0x1A5 is cut to 0xA5,
  // which keeps the ninth bit out of that pulse. Nonzero arguments such as 5 or 7 still drive a
  // single bit. Enabling the DRAM oscillator writes 0, and the last two operations return 0
  // without writing.
  const WriteCase<G> cases[] = {
      {"Pwr", [](G& g) { return g.SetPwrLED(true); }, {{0x0C, ~1u, 1}}, 1},
      {"User", [](G& g) { return g.SetUserLED(true); }, {{0x0C, ~8u, 8}}, 1},
      {"ADC", [](G& g) { return g.PowerEnableADC(true); }, {{0x14, ~1u, 1}}, 1},
      {"DCDC", [](G& g) { return g.DaughterBoardDCDCEnable(true); }, {{0x14, ~2u, 2}}, 1},
      {"PLL sync", [](G& g) { return g.PLLSync(); }, {{0x18, ~1u, 0}, {0x18, ~1u, 1}, {0x18, ~1u, 0}}, 1},
      {"PLL2 ref", [](G& g) { return g.PLL2ReferenceSelect(5); }, {{0x18, ~2u, 2}}, 1},
      {"CLKin1", [](G& g) { return g.EnablePLLCLKI1(true); }, {{0x18, ~4u, 4}}, 1},
      {"Osc ctrl", [](G& g) { return g.ReferenceOscillatorControlSelect(0); }, {{0x18, ~0x10u, 0}}, 1},
      {"10M", [](G& g) { return g.EnablePXIe10M(true); }, {{0x18, ~0x20u, 0x20}}, 1},
      {"100M", [](G& g) { return g.EnablePXIe100M(true); }, {{0x18, ~0x40u, 0x40}}, 1},
      {"Delay path", [](G& g) { return g.EnableExtrefDelayPath(true); }, {{0x18, ~0x80u, 0x80}}, 1},
      {"Ref out", [](G& g) { return g.ClockReferenceOutputEnabled(true); }, {{0x18, ~0x200u, 0x200}}, 1},
      {"DRAM osc", [](G& g) { return g.EnableDRAMOscillator(true); }, {{0x3C, ~1u, 0}}, 1},
      {"Sync dir", [](G& g) { return g.SetSyncGPIODirection(G::GPIO_OUTPUT); }, {{0x58, ~0x10u, 0x10}}, 1},
      {"Trig dir", [](G& g) { return g.SetTrigGPIODirection(G::GPIODirection(2)); }, {}, 0},
      {"Sync", [](G& g) { return g.SetSyncGPIO(7); }, {{0x58, ~4u, 4}}, 1},
      {"Trig", [](G& g) { return g.SetTrigGPIO(1); }, {{0x58, ~8u, 8}}, 1},
      {"Onewire reset", [](G& g) { return g.ResetOnewire(); }, {{0x5C, ~0x400u, 0x400}, {0x5C, ~0x400u, 0}}, 1},
      {"Onewire write",
       [](G& g) { return g.WriteOnewire(0x1A5); },
       {{0x5C, 0xFFFFFF00, 0xA5}, {0x5C, ~0x100u, 0x100}, {0x5C, ~0x100u, 0}},
       1},
      {"Reset", [](G& g) { return g.Reset(); }, {}, 0},
      {"Relay", [](G& g) { return g.SetFrontendRelay(1, true); }, {}, 0},
  };
  ExpectWrites(io, cases);
  // Both fields are coded. The low digit 1 stands for generation 2, and the next digit 3 for 8
  // lanes, which fits 1 << 3.
  m_board.Poke(kBase + 0x1C, 0x31);
  unsigned lanes = 0, generation = 0;
  ASSERT_EQ(io.GetPCIeLinkWidth(&lanes), 1);
  ASSERT_EQ(io.GetPCIeLinkRate(&generation), 1);
  EXPECT_EQ(lanes, 8u);
  EXPECT_EQ(generation, 2u);
  // A null output is refused here, unlike in the ZYN5 PXIe block's GetGPIODirection.
  EXPECT_EQ(io.GetPCIeLinkWidth(nullptr), 0);
  bool inserted = false;
  ASSERT_EQ(io.GetSDCardInserted(&inserted), 1);
  EXPECT_TRUE(inserted);
}

// Version 0.3 supports these operations and 0.1 does not. The version has to be checked before any
// access, so the test also requires that nothing was read.
TEST_F(GeneralIo, Zyn6OlderFirmwareRefusesPinsAndOnewire) {
  ZYN6_GeneralIO io(&m_reg, &m_logger);
  Bind(io, 0, 1);
  unsigned level = 0, byte = 0;
  EXPECT_EQ(io.SetSyncGPIO(1), 0);
  EXPECT_EQ(io.GetTrigGPIO(level), 0);
  EXPECT_EQ(io.SetTrigGPIODirection(ZYN6_GeneralIO::GPIO_OUTPUT), 0);
  EXPECT_EQ(io.ResetOnewire(), 0);
  EXPECT_EQ(io.ReadOnewire(byte), 0);
  EXPECT_TRUE(m_reg.writes.empty());
  EXPECT_TRUE(m_reg.reads.empty());
  EXPECT_TRUE(Logged("SYNC as GPIO is not supported by firmware.\n"));
  EXPECT_TRUE(Logged("TRIG as GPIO is not supported by firmware.\n"));
  EXPECT_TRUE(Logged("Onewire communication is not supported by firmware.\n"));
}

TEST_F(GeneralIo, Zyn6OnewireReadAndReferenceCountWaitOnTheLibraryClock) {
  ZYN6_GeneralIO io(&m_reg, &m_logger);
  Bind(io, 0, 3);
  m_board.Poke(kBase + 0x60, 0x5A);
  // Bit 8 signals done. It appears only after three reads, so the driver has to poll, and it must
  // strip that bit to return 0x5A from 0x15A.
  m_board.ValueAfterReads(kBase + 0x60, 3, 0x15A);
  unsigned byte = 0;
  ASSERT_EQ(io.ReadOnewire(byte), 1);
  EXPECT_EQ(byte, 0x5Au);
  // A bus that never signals done fails after the bound, not forever.
  m_board.OnRead(kBase + 0x60, [](uint32_t, uint32_t& v) { v &= ~0x100u; });
  // Time is taken from the library clock, the one the driver waits on. The limit is checked as a
  // lower bound because the last poll may run past it.
  const uint64_t start = zyn::clock().NowMs();
  EXPECT_EQ(io.ReadOnewire(byte), 0);
  EXPECT_GE(zyn::clock().NowMs() - start, uint64_t(zyn::kZyn6OnewireDoneLimitMs));
  EXPECT_TRUE(Logged("Onewire read did not complete within 100 ms.\n"));

  // The count is scaled by ten: 1,000,000 becomes 10,000,000.
  m_board.Poke(kBase + 0x38, 1000000);
  // The estimate succeeds only while bit 8 of 0x18 reads as set. The hook forces it on every read,
  // whatever the driver writes to that register.
  m_board.OnRead(kBase + 0x18, [](uint32_t, uint32_t& v) { v |= 1u << 8; });
  unsigned frequency = 0;
  const uint64_t before = zyn::clock().NowMs();
  ASSERT_EQ(io.EstimateRefFrequency(&frequency), 1);
  EXPECT_EQ(frequency, 10000000u);
  // The wait must match the gate time exactly, since the count only means a frequency relative to
  // it.
  EXPECT_EQ(zyn::clock().NowMs() - before, uint64_t(zyn::kZyn6RefFrequencyGateMs));
  // An empty function removes the hook. With the register cleared, bit 8 stays low and the
  // estimate must fail.
  m_board.OnRead(kBase + 0x18, {});
  m_board.Poke(kBase + 0x18, 0);
  EXPECT_EQ(io.EstimateRefFrequency(&frequency), 0);
}

TEST_F(GeneralIo, Zyn6FirmwareName) {
  ZYN6_GeneralIO io(&m_reg, &m_logger);
  Bind(io, 0, 3);
  Name(0x44, "ZYN6\0\0\0\0");
  struct Case {
    const char* variant;
    // "NONE" means there is no variant, so the name stands alone; any other variant follows a
    // dash.
    std::string name;
  } cases[] = {{"NONE\0\0\0\0", "ZYN6"}, {"8A\0\0\0\0\0\0", "ZYN6-8A"}};
  for (const Case& c : cases) {
    Name(0x4C, c.variant);
    std::string name;
    ASSERT_EQ(io.GetFirmwareName(name), 1);
    EXPECT_EQ(name, c.name);
  }
  // The loop leaves "8A" in the variant registers, which is why the messages here and below end in
  // it.
  EXPECT_EQ(io.CheckValidFirmware(), 1);
  EXPECT_TRUE(Logged("Detected running firmware: ZYN6-8A\n"));
  Name(0x44, "OTHR\0\0\0\0");
  EXPECT_EQ(io.CheckValidFirmware(), 1);
  EXPECT_TRUE(Logged("Unrecognised firmware loaded: OTHR-8A\n"));
  // Same layout as the ZYN5 word: 8 parallel, 2 channels, factor digit 0 and width 0x0E = 14.
  m_board.Poke(kBase + 0x40, 0x000E0208);
  unsigned parallel = 0, channels = 0, width = 0, factor = 0;
  ASSERT_EQ(io.GetFirmwareInfo(&parallel, &channels, &width, &factor), 1);
  EXPECT_EQ(parallel, 8u);
  EXPECT_EQ(channels, 2u);
  EXPECT_EQ(width, 14u);
  EXPECT_EQ(factor, 1u); // 0 reported as 1
}

// --- backplane blocks ---------------------------------------------------------------

TEST_F(GeneralIo, PxieBlockPortsKeepWhatTheCallerKeeps) {
  ZYN5_PXIEIO io(nullptr, &m_reg, &m_logger);
  Bind(io, 1, 4, 72);
  // The kept bits give 0x0FF0 & 0xFFFFFFFA = 0x0FF0, and adding 5 gives 0x0FF5. The driver merges
  // this itself and then writes the 12-bit field as a whole, hence the mask 0xFFFFF000.
  m_board.Poke(kBase + 0x10, 0x0FF0);
  ASSERT_EQ(io.SetGPIO(0x0005, 0xFFFFFFFA), 1);
  EXPECT_EQ(NewWrites(), (Writes{{0x10, 0xFFFFF000, 0x0FF5}}));
  m_board.Poke(kBase + 0x14, 0x30);
  m_reg.Clear();
  ASSERT_EQ(io.SetGPIODirection(0x0F, 0x30), 1);
  EXPECT_EQ(m_board.Peek(kBase + 0x14), 0x3Fu);
  ASSERT_EQ(io.SetGPIODirection(0x00, 0x30), 1);
  EXPECT_EQ(m_board.Peek(kBase + 0x14), 0x30u); // bits 4 and 5 kept
  m_board.Poke(kBase + 0x1C, 0xF00);
  ASSERT_EQ(io.SetGPDO(0xFFF, 0xF00), 1);
  EXPECT_EQ(m_board.Peek(kBase + 0x1C), 0xFFFu);
  // Inputs have registers of their own: 0x18 and 0x20 are read, while the outputs are written at
  // 0x10 and 0x1C.
  m_board.Poke(kBase + 0x18, 0x123);
  m_board.Poke(kBase + 0x20, 0x456);
  unsigned gpio = 0, gpdi = 0;
  ASSERT_EQ(io.ReadGPIO(&gpio), 1);
  ASSERT_EQ(io.ReadGPDI(&gpdi), 1);
  EXPECT_EQ(gpio, 0x123u);
  EXPECT_EQ(gpdi, 0x456u);
  EXPECT_EQ(io.GetGPIODirection(nullptr), 1);
  m_reg.Clear();
  // Only two bits belong to the direction, so 7 is cut to 3 and shifted to bits 3 and 4, giving
  // 0x18.
  ASSERT_EQ(io.SetDirectionPXI(0x7), 1);
  ASSERT_EQ(io.EnablePXI100M(true), 1);
  // Any nonzero value switches the supply on: 2 arrives as bit 0 set.
  ASSERT_EQ(io.EnableGPIOSupplyOutput(2), 1);
  ASSERT_EQ(io.EnableGPDO(true), 1);
  EXPECT_EQ(NewWrites(), (Writes{{0x0C, 0xFFFFFFE7, 0x18}, {0x0C, ~2u, 2}, {0x24, ~1u, 1}, {0x24, ~2u, 2}}));
}

TEST_F(GeneralIo, PxieMultiplexerChecksPinFunctionAndVersion) {
  ZYN5_PXIEIO io(nullptr, &m_reg, &m_logger);
  Bind(io, 1, 4, 72);
  // The arguments are function, then pin. The pin goes to bits 9 to 12 and the function to the low
  // byte; a low, high, low pulse on bit 8 follows, once both are in place.
  ASSERT_EQ(io.SetFunctionGPIO(1, 5), 1);
  EXPECT_EQ(NewWrites(), (Writes{{0x28, 0xFFFFE1FF, 5 << 9},
                                  {0x28, 0xFFFFFF00, 1},
                                  {0x28, ~0x100u, 0},
                                  {0x28, ~0x100u, 0x100},
                                  {0x28, ~0x100u, 0}}));
  m_reg.Clear();
  // A bad pin is caught before the first write.
  EXPECT_EQ(io.SetFunctionGPIO(1, 12), 0);
  EXPECT_TRUE(m_reg.writes.empty());
  EXPECT_TRUE(Logged("Invalid GPIO pin ID 12. Valid range is [11, 0].\n."));
  // A bad function is noticed only after the pin has been selected, so that one write remains.
  // Without the pulse on bit 8 no function is applied.
  EXPECT_EQ(io.SetFunctionGPIO(2, 3), 0);
  EXPECT_EQ(NewWrites(), (Writes{{0x28, 0xFFFFE1FF, 3 << 9}}));
  EXPECT_TRUE(Logged("Invalid GPIO function 2 for pin 3. Valid functions are {0, 1}.\n."));

  // A second driver on the same base. Bind lowers the version stored there to 1.3, just below what
  // the multiplexer needs.
  ZYN5_PXIEIO old(nullptr, &m_reg, &m_logger);
  Bind(old, 1, 3, 72);
  EXPECT_EQ(old.SelectGPIOMuxPin(1), 0);
  EXPECT_EQ(old.SetFunctionGPIO(0, 1), 0);
  EXPECT_EQ(old.StrobeGPIOMuxFunction(), 0);
  EXPECT_TRUE(m_reg.writes.empty());
  EXPECT_TRUE(Logged("Function not supported by current firmware. Requires PXIEIO v1.4 or later.\n"));
}

// Covers drivers that were never initialized and one whose Init was refused; both must leave the
// registers alone.
TEST_F(GeneralIo, BackplaneBlocksUnboundOrRefused) {
  ZYN5_PXIEIO pxie(nullptr, &m_reg, &m_logger);
  ZYN6_PXIEIO pxie6(nullptr, &m_reg, &m_logger);
  ZYN6_MTCAIO mtca(nullptr, &m_reg, &m_logger);
  EXPECT_EQ(pxie.SetGPIO(1, 0), 0);
  EXPECT_EQ(m_logger.GetLastError(), 0x1000u);
  EXPECT_EQ(pxie6.SetDirectionPXI(1), 0);
  EXPECT_EQ(pxie.EnablePXISync(true), 0);
  EXPECT_EQ(mtca.EnableTCLKB(true), 0);
  EXPECT_TRUE(Logged("Module is not initialized.\n"));
  m_board.Poke(kBase, 71);
  // Version 2.0, which this driver refuses with an error code of its own.
  m_board.Poke(kBase + 4, 2 << 16);
  EXPECT_EQ(mtca.Init(kBase), 0);
  EXPECT_EQ(m_logger.GetLastError(), 0x3600u);
  // A refused Init must not leave the driver half bound, so this behaves as if Init had never been
  // called.
  EXPECT_EQ(mtca.EnableTCLKA(true), 0);
  EXPECT_TRUE(m_reg.writes.empty());
  char name[64]; // the frame's name buffer size
  // The name is available without a successful Init.
  mtca.GetModuleName(name);
  EXPECT_STREQ(name, "MTCAIO");
  ZYN5_MTCAIO tclk(nullptr, &m_reg, &m_logger);
  // The same type number at version 1.2 is accepted by the ZYN5 driver, and its clock bit can then
  // be driven.
  Bind(tclk, 1, 2, 71);
  ASSERT_EQ(tclk.EnableTCLKB(true), 1);
  EXPECT_EQ(NewWrites(), (Writes{{0x0C, ~2u, 2}}));
}

} // namespace
