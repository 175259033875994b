// The RF units M7700, TX540 and RX540 through the exported functions: on
// the library's own transports they cannot open; over a transport with
// virtual registers they open, take their settings and report identity,
// temperature and status.
#include "FakePCIeDriver.h"
#include "TransportFixture.h"
#include "VirtualRegisterUnit.h"
#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "ZYNDeviceFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zyntest {
namespace {

constexpr unsigned kM7700 = 0x2019, kTX540 = 0x201A, kRX540 = 0x201C;

// Each test picks the transport its unit runs on. While m_virtual is false the device hook
// declines and the library uses its own transport; once it is true, the hook puts a
// VirtualRegisterUnit around the found transport and builds the device on that. Tests then call
// the exported functions through m_cu and check the writes and reads recorded in m_unit. The hook
// runs inside Find, so m_virtual and m_prepare have to be set before it.
class RFUnitTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    // The hook holds a pointer to this fixture, so TearDown has to remove it before the fixture
    // goes away.
    zyn::SetDeviceClassHook([this](unsigned int product_id, HWIF* transport) -> ZYN* {
      if (!m_virtual || transport == nullptr)
        return nullptr;
      m_unit = new VirtualRegisterUnit(transport);
      // Runs before the device is created, so values the device reads while it opens can be seeded
      // here.
      if (m_prepare)
        m_prepare(*m_unit);
      return zyn::CreateDeviceOfClass(product_id, m_unit);
    });
  }
  void TearDown() override {
    // Tests that delete the control unit themselves set m_cu to nullptr, which keeps this from
    // deleting it twice. The hook is removed only after the control unit is gone.
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    zyn::SetDeviceClassHook(nullptr);
    TransportTest::TearDown();
  }
  // The unit on PCIe, found by a control unit; the number of devices found.
  int Find(unsigned product_id) {
    // Every call adds another board and overwrites m_cu, so a test that searches more than once
    // must delete the previous control unit first.
    m_driver->AddBoard(product_id, 3, 4);
    m_cu = CreateZYNControlUnit();
    // Tracing is switched on before the search so that messages logged while a unit opens can be
    // counted afterwards.
    ZYNControlUnit_EnableErrorTrace(m_cu, ZYN_TRACE_LEVEL_TRACE, Dir().c_str());
    return ZYNControlUnit_FindDevices(m_cu);
  }
  size_t Count(const std::string& text) { return Occurrences(text); }
  // The writes since the unit opened.
  std::vector<VirtualRegisterUnit::Write> Settings() {
    // Skips the first m_opened_writes entries, which belong to opening the unit. With two writes
    // at opening and one setting sent, the result holds just the third write.
    return std::vector<VirtualRegisterUnit::Write>(m_unit->writes.begin() + long(m_opened_writes),
                                                   m_unit->writes.end());
  }
  void Opened(unsigned product_id) {
    // Has to come before Find, because the hook reads the flag while the devices are being
    // searched.
    m_virtual = true;
    ASSERT_EQ(Find(product_id), 1) << ErrorLines();
    m_opened_writes = m_unit->writes.size();
  }

  ScopedFakePCIeDriver m_driver;
  void* m_cu = nullptr;
  bool m_virtual = false;
  // Optional seeding of registers and tables before the device opens; left empty, the unit keeps
  // its defaults.
  std::function<void(VirtualRegisterUnit&)> m_prepare;
  // Not owned here: deleting the control unit destroys it, so it must not be used after that.
  VirtualRegisterUnit* m_unit = nullptr;
  // Number of writes recorded when opening finished; Settings and the checks for absent writes
  // count from here.
  size_t m_opened_writes = 0;
};

// m_virtual stays false, so the hook declines each unit. None may be counted as found, and each
// has to log its own failure message exactly once.
TEST_F(RFUnitTest, OwnTransportsCannotOpenAUnit) {
  const std::pair<unsigned, const char*> units[] = {
      {kM7700, "M7700 Device failed initialization"},
      {kTX540, "TX540 Device failed initialization"},
      {kRX540, "RX540 Device failed initialization"},
  };
  for (const auto& u : units) {
    SCOPED_TRACE(u.second);
    EXPECT_EQ(Find(u.first), 0);
    EXPECT_EQ(Count(u.second), 1u) << DeviceLog();
    // Makes room for the control unit of the next pass, and the nullptr keeps TearDown from
    // deleting the last one again.
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
  }
}

struct Identity {
  const char* name;
  unsigned product_id;
  int type;
  const char* serial;
  // Register the temperature call must read: 23 on the M7700, 33 on the TX540 and RX540.
  unsigned char temperature_register;
};

class RFUnitIdentityTest : public RFUnitTest, public testing::WithParamInterface<Identity> {};

TEST_P(RFUnitIdentityTest, OpensOverVirtualRegistersAndAcquiresNothing) {
  const Identity& c = GetParam();
  // The sum is 16383, or 0x3FFF, which sets all 14 low bits. The temperature check below expects
  // this raw value to come out as -256 degrees.
  m_prepare = [&c](VirtualRegisterUnit& u) { u.registers[c.temperature_register] = 0x2000 + 8191; };
  Opened(c.product_id);
  EXPECT_EQ(Count(std::string("Successfully initialized the ") + c.name + " device."), 1u);
  // Reset to 0, then the start write.
  ASSERT_GE(m_unit->writes.size(), 2u);
  EXPECT_EQ(m_unit->writes[0], (VirtualRegisterUnit::Write{1, 1, 0}));
  EXPECT_EQ(m_unit->writes[1], (VirtualRegisterUnit::Write{2, 1, 1}));

  EXPECT_EQ(ZYN_GetZYNType(m_cu, 1), c.type);
  EXPECT_STREQ(ZYN_GetBoardSerialNumber(m_cu, 1), c.serial);
  EXPECT_STREQ(ZYN_GetBoardProductName(m_cu, 1), c.name);
  EXPECT_STREQ(ZYN_GetNGCPartNumber(m_cu, 1), "NOT-INX-USE-X");
  unsigned family = 0;
  EXPECT_EQ(ZYN_GetProductFamily(m_cu, 1, &family), 1);
  EXPECT_EQ(family, 1u);
  const int* revision = ZYN_GetRevision(m_cu, 1);
  ASSERT_NE(revision, nullptr);
  EXPECT_EQ(revision[0], 123);
  EXPECT_EQ(revision[3], 250);
  float celsius = 0;
  EXPECT_EQ(ZYN_GetTemperatureFloat(m_cu, 1, 1, &celsius), 1);
  EXPECT_FLOAT_EQ(celsius, -256.0f);
  // The last recorded read identifies the register behind the temperature call, and that two bytes
  // were asked for.
  EXPECT_EQ(m_unit->reads.back().reg, c.temperature_register);
  EXPECT_EQ(m_unit->reads.back().data_length, 2);

  // Acquisition gives its documented errors and reaches no register.
  EXPECT_EQ(ZYN_ArmTrigger(m_cu, 1), 0);
  EXPECT_EQ(ZYN_GetLastError(m_cu, 1), int(ERROR_CODE_ARM_SETTINGS_INVALID));
  EXPECT_EQ(ZYN_GetPtrData(m_cu, 1, 1), nullptr);
  EXPECT_EQ(ZYN_GetNofChannels(m_cu, 1), 0);
  // The write count taken at opening still holds, so neither the getters nor the refused arm wrote
  // a register.
  EXPECT_EQ(m_unit->writes.size(), m_opened_writes);

  // Null pointers get nothing written and 0.
  EXPECT_EQ(ZYN_GetTemperatureFloat(m_cu, 1, 1, nullptr), 0);
  EXPECT_EQ(ZYN_GetDeviceStatus(m_cu, 1, nullptr), 0);
  EXPECT_EQ(ZYN_GetDRAMPhysEndAddr(m_cu, 1, nullptr), 0);
  // Starts at a nonzero value to show that the failing call sets the result to 0 rather than
  // leaving it alone.
  unsigned end = 77;
  EXPECT_EQ(ZYN_GetDRAMPhysEndAddr(m_cu, 1, &end), 0);
  EXPECT_EQ(end, 0u);

  // The control unit deletes unit and transport once.
  const int destroyed = VirtualRegisterUnit::destroyed;
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
  EXPECT_EQ(VirtualRegisterUnit::destroyed, destroyed + 1);
}

INSTANTIATE_TEST_SUITE_P(Units, RFUnitIdentityTest,
                         testing::Values(Identity{"M7700", kM7700, 97700, "KRV-90291", 23},
                                         Identity{"TX540", kTX540, 91540, "KRV-70291", 33},
                                         Identity{"RX540", kRX540, 90540, "KRV-80291", 33}),
                         [](const testing::TestParamInfo<Identity>& info) { return std::string(info.param.name); });

// ---- Settings ----

struct Setting {
  const char* what;
  unsigned product_id;
  // Takes the control unit as an argument because the table is built before any fixture, and so
  // any m_cu, exists.
  std::function<int(void* cu)> call;
  // A 0 does not imply that nothing was sent: the receiver writes 6.05 GHz to register 16 and
  // still answers 0.
  int result;
  // Expected writes after opening, as register, byte count and value; an empty list means the call
  // must send nothing. Arguments that share a register are packed into one value: attenuations
  // 0x12 and 0x34 give 0x1234, and channel 1 with 0xBEEF gives 0x1BEEF.
  std::vector<VirtualRegisterUnit::Write> writes;
  unsigned error; // last error after the call, 0 when none is recorded
};

class RFUnitSettingTest : public RFUnitTest, public testing::WithParamInterface<Setting> {};

TEST_P(RFUnitSettingTest, WritesItsRegister) {
  const Setting& c = GetParam();
  Opened(c.product_id);
  EXPECT_EQ(c.call(m_cu), c.result);
  // Compares the whole list, so an extra, missing or reordered write fails as well as a wrong
  // value.
  EXPECT_EQ(Settings(), c.writes);
  // Rows with error 0 skip this check, so they say nothing about the last error even where the
  // call is refused.
  if (c.error != 0) {
    EXPECT_EQ(ZYN_GetLastError(m_cu, 1), int(c.error));
  }
}

using W = VirtualRegisterUnit::Write;
// Last argument of the EEPROM write. Address 0x7FFF is refused without it, while 0x8010 is
// accepted without it and goes to register 31 as address 0x10 with data 0x5A, giving 0x105A. It
// does not lift the address limit: 0x10000 is refused even with it. Data is cut to a byte, so
// 0x1A5 is stored as 0xA5.
constexpr unsigned kGuard = 0xEE5AA5EE;

// Synthesizer levels are sent as hundredths of the level with the sign in bit 15 and the channel
// in bit 16. So -1.5 becomes 150, or 0x96, and with the sign 0x8096; 2.25 on channel 1 becomes
// 0xE1 plus 0x10000. -327.5 gives 32750, which still fits 15 bits, but -400 would need 40000.
// Frequencies carry the channel in bit 40, and are limited before writing: 1000 Hz is raised to 25
// MHz and 9 GHz is cut to 6.15 GHz. DAC values keep 14 bits, so 0x4001 becomes 1.
const Setting kSettings[] = {
    // Receiver
    {"rx_frequency",
     kRX540,
     [](void* cu) { return ZYN_RxSetFrequency(cu, 1, 2400000000ull); },
     1,
     {{16, 5, 2400000000ull}},
     0},
    {"rx_frequency_above_6_ghz_written_then_refused",
     kRX540,
     [](void* cu) { return ZYN_RxSetFrequency(cu, 1, 6050000000ull); },
     0,
     {{16, 5, 6050000000ull}},
     0},
    {"rx_frequency_capped",
     kRX540,
     [](void* cu) { return ZYN_RxSetFrequency(cu, 1, 7000000000ull); },
     0,
     {{16, 5, 6100000000ull}},
     0},
    {"rx_amplifier", kRX540, [](void* cu) { return ZYN_RxSetRfAmplifier(cu, 1, 3, 3); }, 1, {{18, 1, 7}}, 0},
    {"rx_attenuation",
     kRX540,
     [](void* cu) { return ZYN_RxSetRfAttenuation(cu, 1, 0x12, 0x34); },
     1,
     {{19, 2, 0x1234}},
     0},
    {"rx_path", kRX540, [](void* cu) { return ZYN_RxSetRfPath(cu, 1, 3); }, 1, {{20, 1, 1}}, 0},
    {"rx_rf_filter", kRX540, [](void* cu) { return ZYN_RxSetRfFilter(cu, 1, 0xA5); }, 1, {{21, 1, 0xA5}}, 0},
    {"rx_lo_filter", kRX540, [](void* cu) { return ZYN_RxSetLoFilter(cu, 1, 6); }, 1, {{22, 1, 6}}, 0},
    {"rx_lo_out", kRX540, [](void* cu) { return ZYN_RxSetLoOut(cu, 1, 2); }, 1, {{23, 1, 0}}, 0},
    {"rx_if_gain", kRX540, [](void* cu) { return ZYN_RxSetIfGainDac(cu, 1, 1, 2); }, 1, {{24, 2, 0x102}}, 0},
    {"rx_vcom", kRX540, [](void* cu) { return ZYN_RxSetVcomDac(cu, 1, 1, 0xBEEF); }, 1, {{25, 3, 0x1BEEF}}, 0},
    {"rx_dc_offset", kRX540, [](void* cu) { return ZYN_RxSetDcOffsetDac(cu, 1, 2, 0x1234); }, 1, {{26, 3, 0x21234}}, 0},
    {"rx_linearity", kRX540, [](void* cu) { return ZYN_RxSetLinearityDac(cu, 1, 0xFFFF); }, 1, {{27, 2, 0xFFFF}}, 0},
    // Transmitter
    {"tx_frequency",
     kTX540,
     [](void* cu) { return ZYN_TxSetFrequency(cu, 1, 6000000000ull); },
     1,
     {{16, 5, 6000000000ull}},
     0},
    {"tx_path", kTX540, [](void* cu) { return ZYN_TxSetRfPath(cu, 1, 1); }, 1, {{20, 1, 1}}, 0},
    {"tx_attenuation",
     kTX540,
     [](void* cu) { return ZYN_TxSetRfAttenuation(cu, 1, 0xFF, 0); },
     1,
     {{19, 2, 0xFF00}},
     0},
    {"tx_dc_offset", kTX540, [](void* cu) { return ZYN_TxSetDcOffsetDac(cu, 1, 3, 7); }, 1, {{26, 3, 0x30007}}, 0},
    {"tx_linearity", kTX540, [](void* cu) { return ZYN_TxSetLinearityDac(cu, 1, 1, 2); }, 1, {{27, 3, 0x10002}}, 0},
    {"tx_eeprom_guarded",
     kTX540,
     [](void* cu) { return ZYN_WriteEEPROM(cu, 1, 0x0102, 0x1A5, kGuard); },
     1,
     {{3, 1, 0}, {49, 3, 0x0102A5}},
     0},
    {"tx_eeprom_without_guard", kTX540, [](void* cu) { return ZYN_WriteEEPROM(cu, 1, 0x7FFF, 1, 0); }, 0, {}, 0x7100},
    {"tx_eeprom_upper_half_open",
     kTX540,
     [](void* cu) { return ZYN_WriteEEPROM(cu, 1, 0x8010, 0x5A, 0); },
     1,
     {{31, 3, 0x105A}},
     0},
    {"tx_eeprom_beyond", kTX540, [](void* cu) { return ZYN_WriteEEPROM(cu, 1, 0x10000, 0x5A, kGuard); }, 0, {}, 0},
    // Synthesizer
    {"synth_frequency_raised_to_25_mhz",
     kM7700,
     [](void* cu) { return ZYN_SynthSetFrequency(cu, 1, 0, 1000); },
     1,
     {{16, 6, 25000000ull}},
     0},
    {"synth_frequency_above_6_ghz",
     kM7700,
     [](void* cu) { return ZYN_SynthSetFrequency(cu, 1, 1, 6100000000ull); },
     0,
     {{16, 6, (1ull << 40) | 6100000000ull}},
     0x9601},
    {"synth_frequency_capped",
     kM7700,
     [](void* cu) { return ZYN_SynthSetFrequency(cu, 1, 0, 9000000000ull); },
     0,
     {{16, 6, 6150000000ull}},
     0x9601},
    {"synth_negative_level",
     kM7700,
     [](void* cu) { return ZYN_SynthSetPowerLevel(cu, 1, 0, -1.5f); },
     1,
     {{17, 3, 0x8096}},
     0},
    {"synth_level_channel_1",
     kM7700,
     [](void* cu) { return ZYN_SynthSetPowerLevel(cu, 1, 1, 2.25f); },
     1,
     {{17, 3, 0x100E1}},
     0},
    {"synth_lowest_level",
     kM7700,
     [](void* cu) { return ZYN_SynthSetPowerLevel(cu, 1, 1, -327.5f); },
     1,
     {{17, 3, 0x1FFEE}},
     0},
    // A level beyond 15 bits would reach the channel bit; not a number has no level.
    {"synth_level_too_low", kM7700, [](void* cu) { return ZYN_SynthSetPowerLevel(cu, 1, 0, -400.0f); }, 0, {}, 0},
    {"synth_level_not_a_number",
     kM7700,
     [](void* cu) { return ZYN_SynthSetPowerLevel(cu, 1, 0, std::numeric_limits<float>::quiet_NaN()); },
     0,
     {},
     0},
    {"synth_rf_output", kM7700, [](void* cu) { return ZYN_SynthSetRfOutput(cu, 1, 1, 1); }, 1, {{18, 1, 3}}, 0},
    {"synth_alc_mode", kM7700, [](void* cu) { return ZYN_SynthSetAlcMode(cu, 1, 1, 0); }, 1, {{20, 1, 2}}, 0},
    {"synth_standby", kM7700, [](void* cu) { return ZYN_SynthSetDeviceStandby(cu, 1, 0, 3); }, 1, {{21, 1, 1}}, 0},
    {"synth_clock_reference",
     kM7700,
     [](void* cu) { return ZYN_SynthSetClockReference(cu, 1, 1, 0, 3); },
     1,
     {{22, 1, 5}},
     0},
    {"synth_reference_dac",
     kM7700,
     [](void* cu) { return ZYN_SynthSetReferenceDac(cu, 1, 0xFFFFF); },
     1,
     {{29, 2, 0x3FFF}},
     0},
    {"synth_alc_dac", kM7700, [](void* cu) { return ZYN_SynthSetAlcDac(cu, 1, 1, 0x4001); }, 1, {{36, 3, 0x10001}}, 0},
    {"synth_auto_level_refused",
     kM7700,
     [](void* cu) { return ZYN_SynthDisableAutoLevel(cu, 1, 0, 1); },
     0,
     {},
     0x1000},
};

INSTANTIATE_TEST_SUITE_P(Registers, RFUnitSettingTest, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<Setting>& info) { return std::string(info.param.what); });

TEST_F(RFUnitTest, FailedWritesAreReported) {
  Opened(kRX540);
  // Set only after opening, which needs its own writes to succeed. Both 0 and a negative result
  // must count as a failed write.
  m_unit->write_result = 0;
  EXPECT_EQ(ZYN_RxSetRfPath(m_cu, 1, 1), 0);
  m_unit->write_result = -1;
  EXPECT_EQ(ZYN_RxSetLinearityDac(m_cu, 1, 1), 0);
}

TEST_F(RFUnitTest, AlcDacReadBack) {
  // All 16 bits are set so that the read shows the mask: only the low 14 bits, 0x3FFF, may come
  // back.
  m_prepare = [](VirtualRegisterUnit& u) { u.registers[57] = 0xFFFF; };
  Opened(kM7700);
  unsigned v = 0;
  EXPECT_EQ(ZYN_SynthGetAlcDac(m_cu, 1, 1, &v), 1);
  EXPECT_EQ(v, 0x3FFFu);
  // The channel argument is passed on as the read address.
  EXPECT_EQ(m_unit->reads.back().address, 1u);
  EXPECT_EQ(ZYN_SynthGetAlcDac(m_cu, 1, 1, nullptr), 0);
  m_unit->read_result = 0;
  EXPECT_EQ(ZYN_SynthGetAlcDac(m_cu, 1, 0, &v), 0);
}

// ---- Status words ----

struct Status {
  const char* what;
  unsigned product_id;
  unsigned raw;  // the status register
  unsigned word; // GetDeviceStatus
};

class RFUnitStatusTest : public RFUnitTest, public testing::WithParamInterface<Status> {};

TEST_P(RFUnitStatusTest, FlagsMapToTheStatusWord) {
  const Status& c = GetParam();
  Opened(c.product_id);
  // The status sits in register 24 on the M7700 and in register 32 on the other two units.
  m_unit->registers[c.product_id == kM7700 ? 24 : 32] = c.raw;
  unsigned word = 0;
  EXPECT_EQ(ZYN_GetDeviceStatus(m_cu, 1, &word), 1);
  EXPECT_EQ(word, c.word);
  // From here reads fail: the call answers 0 but still fills the word with a fixed marker, and the
  // unit no longer counts as alive.
  m_unit->read_result = -1;
  EXPECT_EQ(ZYN_GetDeviceStatus(m_cu, 1, &word), 0);
  EXPECT_EQ(word, 0xBAADF00Du);
  EXPECT_EQ(ZYN_IsAlive(m_cu, 1), 0);
}

// On the TX540, status bits 3 to 0 become flags 0 to 3, each in its own byte, so bit 0 is flag 3
// and lands in word bit 24. On the M7700, bits 21-13 are flags 0-8, bits 11-9 flags 9-11 and bits
// 7-1 flags 12-18. Bit 5 is therefore flag 14, and bits 12, 8 and 0 belong to no flag and must
// leave the word at 0.
INSTANTIATE_TEST_SUITE_P(
    Units, RFUnitStatusTest,
    testing::Values(
        // Status bits 0, 1, 2, 4, 3 in word bits 0-4.
        Status{"rx_bit_3", kRX540, 1u << 3, 1u << 4}, Status{"rx_bit_4", kRX540, 1u << 4, 1u << 3},
        Status{"rx_low_bits", kRX540, 0x7, 0x7},
        // One byte per flag: flag 0 is status bit 3.
        Status{"tx_bit_3", kTX540, 1u << 3, 1u}, Status{"tx_bit_0", kTX540, 1u, 1u << 24},
        // Flags 0-18 from bits 21-13, 11-9, 7-1; flag 14 shows in word bits 14 and 16, flags 16-18 in
        // bits 17-19.
        Status{"synth_bit_21_flag_0", kM7700, 1u << 21, 1u},
        Status{"synth_bit_5_flag_14_twice", kM7700, 1u << 5, (1u << 14) | (1u << 16)},
        Status{"synth_bit_4_flag_15", kM7700, 1u << 4, 1u << 15},
        Status{"synth_bit_3_flag_16", kM7700, 1u << 3, 1u << 17},
        Status{"synth_bit_1_flag_18", kM7700, 1u << 1, 1u << 19},
        Status{"synth_unused_bits", kM7700, (1u << 12) | (1u << 8) | 1u, 0}),
    [](const testing::TestParamInfo<Status>& info) { return std::string(info.param.what); });

// Versions that are not numbers, or too large, give revision 0.
TEST_F(RFUnitTest, RevisionOfUnusableVersions) {
  // The two table entries feed revision elements 0 and 3. Neither NaN nor 1e30 fits an int, and
  // converting such a float directly is undefined in C++, so the result has to be a defined 0.
  m_prepare = [](VirtualRegisterUnit& u) {
    u.f32_tables[36][36] = std::numeric_limits<float>::quiet_NaN();
    u.f32_tables[36][40] = 1e30f;
  };
  Opened(kTX540);
  const int* revision = ZYN_GetRevision(m_cu, 1);
  ASSERT_NE(revision, nullptr);
  EXPECT_EQ(revision[0], 0);
  EXPECT_EQ(revision[3], 0);
}

} // namespace
} // namespace zyntest
