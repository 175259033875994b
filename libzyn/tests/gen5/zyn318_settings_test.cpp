// The Gen5 base's operations, the signal path and the interleaving IP of an
// opened ZYN318 on USB 2.0, with the revisions and calibration set per case.
#include "Gen5ModelTest.h"

#include "ZYNApi.h"

#include <gmock/gmock.h>

using namespace zyntest;
using testing::HasSubstr;

namespace {

// Opens up protected members of the driver, so that a case can change what the library believes
// about the board after it is open.
class Zyn318Probe : public ZYN318 {
public:
  using ZYN318::ZYN318;
  void SetComRevision(unsigned r) { m_com_fpga_revision = r; }
  void SetAlgRevision(unsigned r) { m_alg_fpga_revision = r; }
  // Channels count from 1 and the arrays from 0, so channel 1 lands in element 0. A channel below
  // 1 would write ahead of the arrays.
  void SetFactory(int channel, int gain, int offset) {
    m_factory_gain0[channel - 1] = gain;
    m_factory_offset0[channel - 1] = offset;
  }
  // Makes the name start with a character, so that an empty name seen afterwards must have been
  // written by a later call.
  void ClearProductName() { m_board_product_name[0] = 'X'; }
};

class Zyn318SettingsTest : public Gen5ModelTest {
protected:
  // Has to run before Find, which creates the device: Device<Zyn318Probe> relies on the object
  // really being a probe.
  static void UseProbe() {
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return product_id == ZYN318::kProductId && transport != nullptr ? new Zyn318Probe(transport) : nullptr;
    });
  }
  // The hook, the board and the search must come in this order. A failed open is only recorded,
  // because ASSERT cannot be used in a function that returns a reference.
  Zyn318Probe& Opened(uint32_t alg_revision = 8000) {
    UseProbe();
    Board(Gen5ModelBoard({"ZYN318", 5, BoardTransport::kUsb2}), alg_revision);
    EXPECT_EQ(Find(), 1) << ErrorLines();
    return Device<Zyn318Probe>();
  }
  uint64_t NowUs() { return m_clock->NowNs() / 1000; }
};

TEST_F(Zyn318SettingsTest, ExternalTriggerDelayAndDividerCodes) {
  Zyn318Probe& d = Opened();
  // Delays up to 31 go into the register as they are. Above that the low five bits stay full and
  // the rest counts in the next five: 32 gives (32 - 31) * 32 + 31 = 63, and 62 gives 31 * 32 + 31
  // = 1023, the most that ten bits hold.
  const struct {
    int delay;
    int result;
    uint32_t word;
  } delays[] = {{0, 1, 0}, {31, 1, 31}, {32, 1, 63}, {62, 1, 1023}, {63, 0, 1023}, {255, 0, 1023}};
  // Row order matters: the refused delays 63 and 255 expect the word 1023 that the row for 62 left
  // behind.
  for (const auto& c : delays) {
    SCOPED_TRACE(c.delay);
    EXPECT_EQ(d.SetExternalTriggerDelay(static_cast<unsigned char>(c.delay)), c.result);
    EXPECT_EQ(Reg("TRIGGER_DELAY_ADDR"), c.word);
  }
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_DELAY_COMPENSATION_NOT_IN_RANGE));

  // The code is two hex digits that each hold a count less one. The counts add up to the divider,
  // with the odd one in the high digit: 5 is 3 + 2, hence 0x21, and 20 is 10 + 10, hence 0x99.
  const struct {
    int divider;
    int result;
    int code; // -1: nothing sent
  } dividers[] = {{5, 1, 0x21}, {2, 1, 0x00}, {20, 1, 0x99}, {1, 0, -1}, {21, 0, -1}};
  for (const auto& c : dividers) {
    SCOPED_TRACE(c.divider);
    m_alg->divider_codes.clear();
    EXPECT_EQ(d.SetPllFreqDivider(c.divider), c.result);
    if (c.code < 0) {
      EXPECT_TRUE(m_alg->divider_codes.empty());
    } else {
      ASSERT_EQ(m_alg->divider_codes.size(), 1u);
      EXPECT_EQ(m_alg->divider_codes[0], uint32_t(c.code));
      EXPECT_EQ(d.GetPllFreqDivider(), c.divider);
    }
  }
  // A processor that answers 0 gets five tries, then the set fails.
  m_alg->divider_silent = true;
  m_alg->divider_codes.clear();
  EXPECT_EQ(d.SetPllFreqDivider(4), 0);
  EXPECT_EQ(m_alg->divider_codes.size(), 5u);
}

TEST_F(Zyn318SettingsTest, ClockFrequencyModeOverTheClockBus) {
  Zyn318Probe& d = Opened();
  // 0x13 has bits 0, 1 and 4 set and bits 2 and 3 clear, so mode 1 adds 0x0C to give 0x1F and mode
  // 0 takes it away again.
  m_alg->clock_word = 0x0013;
  ASSERT_EQ(d.SetClockFrequencyMode(1), 1);
  EXPECT_EQ(m_alg->clock_word, 0x001Fu) << "bits 2 and 3 set, the rest kept";
  ASSERT_EQ(d.SetClockFrequencyMode(0), 1);
  EXPECT_EQ(m_alg->clock_word, 0x0013u);
  EXPECT_EQ(d.SetClockFrequencyMode(2), 0);
  // A clock bus that never finishes is polled 100 times per transaction on the clock.
  m_alg->clock_never_done = true;
  // Measured on the test's clock. The lower bound below shows that the polling ran its course, the
  // upper bound that it gives up.
  const uint64_t before = NowUs();
  EXPECT_EQ(d.SetClockFrequencyMode(1), 1) << "each transaction goes on with the last word read";
  EXPECT_GE(NowUs() - before, 400000u);
  EXPECT_LT(NowUs() - before, 1000000u);
  // Old firmware has no mode switch: only mode 1 is accepted, and nothing is sent.
  d.SetComRevision(1500);
  m_processor->ClearLog();
  EXPECT_EQ(d.SetClockFrequencyMode(1), 1);
  EXPECT_EQ(d.SetClockFrequencyMode(0), 0);
  EXPECT_TRUE(m_processor->Packets().empty());
}

TEST_F(Zyn318SettingsTest, StreamParsersSwapTheMiddlePairOfWholeGroups) {
  Zyn318Probe& d = Opened();
  int words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  int* channels[1] = {words};
  // Count 6 on one channel: one whole group; the two words after it stay.
  ASSERT_EQ(d.WaveformAveragingParseDataStream(6, words, channels), 1);
  EXPECT_THAT(words, testing::ElementsAre(1, 3, 2, 4, 5, 6, 7, 8, 9, 10));
  int out[8] = {};
  int* into[1] = {out};
  int source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Here a count of 16 covers the eight words of the source, two to a word, so both groups of four
  // are swapped.
  ASSERT_EQ(d.TriggeredStreamingParseDataStream(16, source, into), 1);
  EXPECT_THAT(out, testing::ElementsAre(1, 3, 2, 4, 5, 7, 6, 8));
  EXPECT_EQ(d.WaveformAveragingParseDataStream(4, nullptr, into), 0);
  int* none[1] = {nullptr};
  EXPECT_EQ(d.WaveformAveragingParseDataStream(4, source, none), 0);
}

TEST_F(Zyn318SettingsTest, UserRegisterWindows) {
  Zyn318Probe& d = Opened();
  unsigned int back = 0;
  // Bank 0 is written through a window at 0x20, so register 3 is 0x23. Reads go through another
  // window at 0x30, which is why register 5 is planted at 0x35 below.
  ASSERT_EQ(d.WriteUserRegister(0, 3, 0, 0xBEEF, &back), 1);
  EXPECT_EQ(Algo(0x23), 0xBEEFu);
  EXPECT_EQ(back, 0xBEEFu);
  m_processor->SetAlgoRegister(0x35, 77);
  ASSERT_EQ(d.ReadUserRegister(0, 5, &back), 1);
  EXPECT_EQ(back, 77u);
  EXPECT_EQ(d.ReadUserRegister(0, 5, nullptr), 0);
  // This bank has no window base on the communication FPGA: nothing is sent.
  m_processor->ClearLog();
  EXPECT_EQ(d.WriteUserRegister(1, 0, 0, 1, &back), 0);
  EXPECT_EQ(d.ReadUserRegister(1, 0, &back), 0);
  EXPECT_EQ(m_processor->CountOf(30) + m_processor->CountOf(31), 0u);
  EXPECT_EQ(d.WriteUserRegister(2, 0, 0, 1, nullptr), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Only ul_target 0 or 1 is allowed on V5 products."));
}

TEST_F(Zyn318SettingsTest, IdentityAndProductName) {
  Zyn318Probe& d = Opened();
  char part[32] = {};
  ASSERT_EQ(d.GetFPGApart(1, part), 1);
  EXPECT_STREQ(part, "SX50T");
  ASSERT_EQ(d.GetFPGApart(0, part), 1);
  EXPECT_STREQ(part, "LX30T");
  char grade = 0;
  EXPECT_EQ(d.GetFPGATempGrade(0, &grade), 1);
  EXPECT_EQ(grade, 'C');
  unsigned int value = 0;
  EXPECT_EQ(d.GetFPGASpeedGrade(0, &value), 0);
  EXPECT_EQ(d.GetNofFPGAs(), 2);
  // The refused mode 8 leaves no trace. The register carries the constant in its upper half and
  // the mode in its low bits: 0x1234 shifted up by 16, with 5, is 0x12340005.
  EXPECT_EQ(d.SetTestPatternMode(8), 0);
  ASSERT_EQ(d.SetTestPatternMode(5), 1);
  ASSERT_EQ(d.SetTestPatternConstant(0x1234), 1);
  EXPECT_EQ(Reg("TEST_PATTERN_ADDR"), 0x12340005u);
}

TEST_F(Zyn318SettingsTest, AnEepromWithoutItsBlockLeavesTheProductNameEmpty) {
  UseProbe();
  BoardProfile profile = Gen5ModelBoard({"ZYN318", 5, BoardTransport::kUsb2});
  // Has to be emptied before Board builds the processor from the profile, so this case cannot go
  // through Opened.
  profile.processor.eeproms.clear();
  Board(profile);
  ASSERT_EQ(Find(), 1) << ErrorLines();
  Zyn318Probe& d = Device<Zyn318Probe>();
  EXPECT_STREQ(d.GetBoardProductName(), "");
  d.ClearProductName();
  // The check fails and also empties the name: the X placed just before is gone afterwards.
  EXPECT_EQ(d.CheckProductName("ZYN318"), 0);
  EXPECT_STREQ(d.GetBoardProductName(), "");
  char part[32] = {};
  EXPECT_EQ(d.GetFPGApart(0, part), 0);
}

TEST_F(Zyn318SettingsTest, GainAndOffsetWithFactoryCalibration) {
  Zyn318Probe& d = Opened();
  d.SetFactory(1, 1100, -12);
  struct Case {
    const char* what;
    unsigned char channel;
    int gain, offset;
    int result;
    uint32_t gain_word, offset_word;
  };
  // Bit 0x80 of the channel asks for raw values. Calibrated, 1000 * 1100 / 1024 is 1074 after
  // truncation, and 5 - 12 = -7 is stored negated as 7. Raw, the offset 5 is stored as -5. The
  // overflow rows fail on the scaled gain and on negating the smallest int.
  const Case cases[] = {
      {"calibrated", 1, 1000, 5, 1, 1074, 7},
      {"raw", 0x81, 1000, 5, 1, 1000, uint32_t(-5)},
      {"channel 2 uses its own registers", 2, 1024, 0, 1, 1024, 0},
      {"gain past 32 bits is refused", 1, 0x7FFFFFFF, 0, 0, 1024, 0},
      {"offset past 32 bits is refused", 0x81, 1024, -0x7FFFFFFF - 1, 0, 1024, 0},
      {"a channel the board lacks", 3, 1000, 5, 0, 1024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Known values go in before each row, so a refused row that still finds 1024 and 0 has written
    // nothing.
    m_processor->SetAlgoRegister(0x2AB0, 1024);
    m_processor->SetAlgoRegister(0x2AC0, 0);
    m_processor->SetAlgoRegister(0x2AB1, 1024);
    m_processor->SetAlgoRegister(0x2AC1, 0);
    EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, c.channel, c.gain, c.offset), c.result);
    // Drops the raw bit to pick the register. The refused channel 3 is checked on the registers of
    // channel 1.
    const unsigned reg = (c.channel & 0x7F) == 2 ? 1 : 0;
    EXPECT_EQ(Algo(0x2AB0 + reg), c.gain_word);
    EXPECT_EQ(Algo(0x2AC0 + reg), c.offset_word);
  }
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE));

  // Read back: an offset register of 0xFFFB is the offset 5, less the factory offset.
  m_processor->SetAlgoRegister(0x2AB0, 1074);
  m_processor->SetAlgoRegister(0x2AC0, 0xFFFB);
  int gain = 0, offset = 0;
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 1, &gain, &offset), 1);
  // 1074 * 1024 / 1100 is 999.8 and the fraction is dropped, so a gain set as 1000 reads back as
  // 999.
  EXPECT_EQ(gain, 999);
  EXPECT_EQ(offset, 17);
  ASSERT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 0x81, &gain, &offset), 1);
  EXPECT_EQ(gain, 1074);
  EXPECT_EQ(offset, 5);
  EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 3, &gain, &offset), 0);
  EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 1, nullptr, &offset), 0);
  // An empty calibration (gain 0) cannot be divided out: no output is written.
  d.SetFactory(1, 0, 0);
  gain = offset = -1;
  EXPECT_EQ(ZYN_GetGainAndOffset(m_cu, 1, 1, &gain, &offset), 0);
  EXPECT_EQ(gain, -1);
  EXPECT_EQ(offset, -1);
  // Firmware without the gain registers.
  d.SetAlgRevision(3000);
  EXPECT_EQ(ZYN_SetGainAndOffset(m_cu, 1, 1, 1024, 0), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE));
}

TEST_F(Zyn318SettingsTest, SampleSkipNyquistAndLevelTriggerChannel) {
  Zyn318Probe& d = Opened();
  // Skips of 1 and 2 have the codes 0 and 1, and multiples of 4 have skip / 4 + 1: 8 gives 3 and
  // 262136 gives 65535. 262140 would give 65536, too large for 16 bits, and 6 is no multiple of 4.
  // Refused rows expect the code of the last accepted one.
  const struct {
    unsigned skip;
    int result;
    uint32_t code;
  } skips[] = {{1, 1, 0}, {2, 1, 1}, {8, 1, 3}, {6, 0, 3}, {262136, 1, 65535}, {262140, 0, 65535}, {0, 0, 65535}};
  for (const auto& c : skips) {
    SCOPED_TRACE(c.skip);
    EXPECT_EQ(ZYN_SetSampleSkip(m_cu, 1, c.skip), c.result);
    EXPECT_EQ(Algo(0x2AA0), c.code);
  }
  ASSERT_EQ(ZYN_SetSampleSkip(m_cu, 1, 8), 1);
  EXPECT_EQ(ZYN_GetSampleSkip(m_cu, 1), 8);
  d.SetAlgRevision(2000);
  EXPECT_EQ(ZYN_SetSampleSkip(m_cu, 1, 2), 0);
  EXPECT_EQ(Algo(0x2AA0), 3u);

  EXPECT_EQ(d.SetAlgoNyquistBand(2), 0);
  ASSERT_EQ(d.SetAlgoNyquistBand(1), 1);
  EXPECT_EQ(Algo(0x2AAE), 1u);

  EXPECT_EQ(ZYN_SetLvlTrigChannel(m_cu, 1, 2), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Attempted to set trigger level for unavailable channel number (2)\n"));
  ASSERT_EQ(ZYN_SetLvlTrigChannel(m_cu, 1, 1), 1);
  EXPECT_EQ(Reg("TRIG_SETUP_ADDR") & 0x180u, 0x180u);
  EXPECT_EQ(d.GetPtrData(2), nullptr);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_CHANNEL_NOT_AVAILABLE_ON_DEVICE));
  const int format = d.GetDataFormat();
  EXPECT_EQ(d.SetDataFormat(4), 0);
  EXPECT_EQ(d.GetDataFormat(), format) << "a refused format leaves the one in force";
}

TEST_F(Zyn318SettingsTest, InterleavingTableTransfers) {
  Zyn318Probe& d = Opened();
  std::vector<unsigned int> table(546);
  for (unsigned i = 0; i < table.size(); ++i)
    table[i] = 0x1000 + 3 * i;
  const uint64_t before = NowUs();
  ASSERT_EQ(ZYN_SetInterleavingIPCalibration(m_cu, 1, 0, table.data()), 1) << ErrorLines();
  EXPECT_EQ(std::vector<unsigned int>(m_alg->table.begin(), m_alg->table.end()), table);
  EXPECT_EQ(m_alg->estimation, 1u) << "the estimation mode found is restored";
  EXPECT_GE(NowUs() - before, 546u * 5000u) << "each command waits 5 ms";
  std::vector<unsigned int> back(546);
  ASSERT_EQ(ZYN_GetInterleavingIPCalibration(m_cu, 1, 0, back.data()), 1);
  EXPECT_EQ(back, table);
  EXPECT_EQ(d.SetInterleavingIPCalibration(0, nullptr), 0);
  EXPECT_EQ(d.GetInterleavingIPCalibration(0, nullptr), 0);

  struct Refusal {
    const char* what;
    void (*arm)(Gen5AlgFpga&);
    unsigned code;
    bool entries_sent;
  };
  // The size answer decides the first two rows: 546 is wanted, 69 is reported as the wrong mode
  // and 545 as a bad size.
  const Refusal refusals[] = {
      {"size 545", [](Gen5AlgFpga& a) { a.size_answer = 545; }, ERROR_CODE_IP_REPORTS_BAD_SIZE, false},
      {"not in table mode", [](Gen5AlgFpga& a) { a.size_answer = 69; }, ERROR_CODE_IP_NOT_IN_CORRECT_MODE, false},
      {"entry refused", [](Gen5AlgFpga& a) { a.refuse_entry = 10; }, ERROR_CODE_IP_GENERAL_ERROR, true},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // Undoes the fault of the row before, then arms one new fault. Estimation goes back to 1
    // because a failed transfer leaves it at 0, and the last check would otherwise hold without
    // the driver doing anything.
    m_alg->size_answer = 546;
    m_alg->refuse_entry = -1;
    m_alg->estimation = 1;
    r.arm(*m_alg);
    m_alg->ip_commands.clear();
    EXPECT_EQ(d.SetInterleavingIPCalibration(0, table.data()), 0);
    EXPECT_EQ(LastError(), r.code);
    size_t writes = 0;
    // Command 104 carries one table entry. Entries count from 0, so refusing entry 10 ends the
    // transfer after 11 of them.
    for (const auto& c : m_alg->ip_commands)
      writes += std::get<0>(c) == 104 ? 1 : 0;
    EXPECT_EQ(writes, r.entries_sent ? 11u : 0u);
    EXPECT_EQ(m_alg->estimation, 0u) << "estimation stays off after a failure";
  }
}

TEST_F(Zyn318SettingsTest, InterleavingModesByRevision) {
  Zyn318Probe& d = Opened(7000);
  unsigned int mode = 9;
  m_alg->ip_commands.clear();
  ASSERT_EQ(d.SetInterleavingIPBypassMode(0, 1), 1);
  // The plain registers hold the mode inverted: mode 1 is written as 0, and 0 reads back as mode
  // 1.
  EXPECT_EQ(Algo(0x2AAD), 0u);
  ASSERT_EQ(d.GetInterleavingIPBypassMode(0, &mode), 1);
  EXPECT_EQ(mode, 1u);
  ASSERT_EQ(d.SetInterleavingIPEstimationMode(0, 1), 1);
  EXPECT_EQ(Algo(0x2AAF), 0u);
  ASSERT_EQ(d.GetInterleavingIPEstimationMode(0, &mode), 1);
  EXPECT_EQ(mode, 1u);
  EXPECT_TRUE(m_alg->ip_commands.empty()) << "plain registers up to revision 7569";
  EXPECT_EQ(d.GetInterleavingIPBypassMode(0, nullptr), 0);

  // Moves the open device past 7569, where the same calls turn into IP commands and reach the
  // model's bypass field.
  d.SetAlgRevision(8000);
  ASSERT_EQ(d.SetInterleavingIPBypassMode(0, 1), 1);
  EXPECT_EQ(m_alg->bypass, 1u);
  ASSERT_EQ(d.GetInterleavingIPBypassMode(0, &mode), 1);
  EXPECT_EQ(mode, 1u);
  unsigned int answer = 0;
  EXPECT_EQ(d.SendIPCommand(static_cast<unsigned char>(0), static_cast<unsigned char>(7), 0xFFFFFFFF, 0, nullptr), 0);
  ASSERT_EQ(d.SendIPCommand(static_cast<unsigned char>(0), static_cast<unsigned char>(7), 0xFFFFFFFF, 0, &answer), 1);
  EXPECT_EQ(answer, m_alg->estimation);
  EXPECT_EQ(Algo(0x2B00) & 0x100u, 0u) << "the start bit is cleared after the answer";

  ASSERT_EQ(ZYN_ResetInterleavingIP(m_cu, 1, 0), 1);
  EXPECT_EQ(m_alg->resets, 1u);
  EXPECT_EQ(Algo(0x2B00) & 0x300u, 0u);
}

} // namespace

namespace {

TEST_F(Zyn318SettingsTest, ARecordHeaderPagePastTheRecordFailsTheRead) {
  Opened();
  void* cu = m_cu;
  ASSERT_EQ(ZYN_MultiRecordSetup(cu, 1, 2, 1500), 1) << ErrorLines();
  // Pages within a record count from 0, so a first page equal to the page count is the first one
  // outside it.
  m_processor->record_first_page = [](uint32_t, uint32_t pages) { return pages; };
  ASSERT_EQ(ZYN_ArmTrigger(cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  ASSERT_EQ(ZYN_SWTrig(cu, 1), 1);
  std::vector<int32_t> out(2 * 1500, 0x5A5A5A5A);
  void* buffers[2] = {out.data(), nullptr};
  EXPECT_EQ(ZYN_GetData(cu, 1, buffers, 1500, 4, 0, 1, 1, 0, 1500, 0), 0);
  EXPECT_EQ(LastError(), unsigned(ERROR_CODE_PARSE_HEADER_TRIG_PAGE_OUT_OF_RANGE));
  EXPECT_THAT(DeviceLog(), HasSubstr("is higher than the number of pages per record"));
  EXPECT_EQ(out[0], 0x5A5A5A5A) << "nothing delivered from another record's pages";
}

TEST_F(Zyn318SettingsTest, ASecondOpenKeepsTheBuffersOfTheFirst) {
  Zyn318Probe& d = Opened();
  void* first = d.GetPtrData(1);
  ASSERT_NE(first, nullptr);
  // A pointer taken from GetPtrData before the second Open must stay good, so Open has to keep the
  // buffer it finds.
  ASSERT_EQ(d.Open(), 1) << ErrorLines();
  EXPECT_EQ(d.GetPtrData(1), first);
}

} // namespace
