// GAINOFFS, INPRANG2, INPRANGE, ADCRANGE and DCAFECAL blocks from builder images.
#include "BlockTest.h"
#include "eeprom/EEBlock_GainRange.h"

using namespace zyntest;

namespace {

// A ADCs, M modes; gain 100 × (entry + 1), offset −entry.
BlockData GainOffs(unsigned adcs, unsigned modes) {
  // Two count bytes come first, then a gain and offset pair per ADC, mode after mode, so ADC a of
  // mode m is entry m × adcs + a. Entry 1 holds gain 200 and offset 0xFFFF, the signed −1.
  BlockData d;
  d.U8(adcs).U8(modes);
  for (unsigned e = 0; e < adcs * modes; ++e)
    d.U16(100 * (e + 1)).U16(uint16_t(-int(e)));
  return d;
}

using GainOffsTest = BlockTest;

TEST_F(GainOffsTest, DefaultsServeEightAdcsAtUnity) {
  EEBlock_GAINOFFS g(&m_logger);
  int value = 0;
  EXPECT_EQ(g.GetGain(7, &value), 1);
  EXPECT_EQ(value, 1024);
  EXPECT_EQ(g.GetGain(8, &value), 0);
  EXPECT_TRUE(Logged("Attempt to access invalid gain value (Internal error)"));
  // ADC 0 exists, so the 0 returned here is due to the null result pointer.
  EXPECT_EQ(g.GetOffset(0, nullptr), 0);
  EXPECT_EQ(g.Parse(Empty()), 0);
  EXPECT_FALSE(g.IsPresent());
}

TEST_F(GainOffsTest, ValuesAreSignedAndModesChosen) {
  EEBlock_GAINOFFS g(&m_logger);
  // Two ADCs and two modes make four pairs. The first must read as −1 and −32768; the last, 9 and
  // 10, belongs to ADC 1 of mode 1.
  BlockData d = BlockData().U8(2).U8(2).U16(0xFFFF).U16(0x8000).U16(5).U16(6).U16(7).U16(8).U16(9).U16(10);
  ASSERT_EQ(g.Parse(Eeprom("GAINOFFS", 1, d)), 1);
  int gain = 0, offset = 0;
  ASSERT_EQ(g.GetGain(0, &gain), 1);
  ASSERT_EQ(g.GetOffset(0, &offset), 1);
  EXPECT_EQ(gain, -1);
  EXPECT_EQ(offset, -32768);
  EXPECT_EQ(g.SelectMode(2), 0);
  EXPECT_TRUE(Logged("Attempted to select gain/offset mode 2, which is not available in calibration data."));
  ASSERT_EQ(g.SelectMode(1), 1);
  // Unlike GetGain, this call returns 0 when it delivers the mode, so the preset 9 is what proves
  // that the result was written.
  unsigned mode = 9;
  EXPECT_EQ(g.GetSelectedMode(&mode), 0);
  EXPECT_EQ(mode, 1u);
  ASSERT_EQ(g.GetGain(1, &gain), 1);
  EXPECT_EQ(gain, 9);
  EXPECT_EQ(g.GetGain(2, &gain), 0); // past the mode's ADCs
  EXPECT_EQ(g.SetOffset(1, -3), 1);
  EXPECT_EQ(g.SetGain(2, 1), 0);
  EXPECT_TRUE(Logged("Attempt to set invalid ADC gain value (Internal error)"));
  // The counts announce four pairs, 16 bytes, but only 2 bytes follow. The size has to be checked
  // before a stored value is replaced, or the read below would not find 9.
  EXPECT_EQ(g.Parse(Eeprom("GAINOFFS", 1, BlockData().U8(2).U8(2).U16(1))), 0); // short
  EXPECT_EQ(g.GetGain(1, &gain), 1);
  EXPECT_EQ(gain, 9); // the earlier parse stands
}

// Entries A .. A + min(A, 2) - 1 take entry 0: for the ZYN43's two ADCs the
// entries 2 and 3; for one ADC only entry 1; for four ADCs mode 0 is kept.
TEST_F(GainOffsTest, EarlyUnitFixFillsTheFirstAdcsOfModeOne) {
  // With four ADCs, mode 1 starts at entry 4: entries 4 and 5 receive gain 100 from entry 0, while
  // entries 6 and 7 read the default 1024.
  const struct {
    unsigned adcs;
    std::vector<int> gains_mode1;
  } cases[] = {{1, {100}}, {2, {100, 100}}, {4, {100, 100, 1024, 1024}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adcs);
    EEBlock_GAINOFFS g(&m_logger);
    ASSERT_EQ(g.Parse(Eeprom("GAINOFFS", 1, GainOffs(c.adcs, 1))), 1);
    g.__ZYN43EarlyUnitCompatibility();
    unsigned modes = 0;
    g.GetNofModes(&modes);
    EXPECT_EQ(modes, 2u);
    int value = 0;
    for (unsigned a = 0; a < c.adcs; ++a) {
      ASSERT_EQ(g.GetGain(a, &value), 1);
      EXPECT_EQ(value, int(100 * (a + 1))); // mode 0 untouched
    }
    ASSERT_EQ(g.SelectMode(1), 1);
    for (unsigned a = 0; a < c.adcs; ++a) {
      ASSERT_EQ(g.GetGain(a, &value), 1);
      EXPECT_EQ(value, c.gains_mode1[a]);
    }
    g.__ZYN43EarlyUnitCompatibility(); // two modes now: nothing more
    g.GetNofModes(&modes);
    EXPECT_EQ(modes, 2u);
  }
}

TEST_F(GainOffsTest, EncodedBlockCarriesItsSizeAndParsesBack) {
  EEBlock_GAINOFFS defaults(&m_logger);
  // Eight default pairs take 18 header bytes, 2 count bytes and 8 × 4 bytes of values, 52 in all,
  // so this buffer is one byte short.
  char small[51];
  EXPECT_EQ(defaults.EncodeBlock(small, sizeof small), -1);
  EXPECT_TRUE(Logged("Encode buffer too small (got only 51 bytes of needed 52 bytes for GAINOFFS block)"));
  defaults.SetGain(3, -5);
  char block[52];
  ASSERT_EQ(defaults.EncodeBlock(block, sizeof block), 52);
  EXPECT_EQ(zyn::eeprom::LoadU32(reinterpret_cast<uint8_t*>(block)), 52u); // not the 0 of an unparsed block
  EXPECT_EQ(uint8_t(block[zyn::eeprom::kMarkerAt]), 0xA5);                 // the tools refuse a block without it

  // The encoded block in a directory: the walk reaches the blocks after it.
  EepromImage image;
  // Only the 34 bytes after the 18-byte header are passed on, because Add is given the name and
  // revision separately.
  image.Add("GAINOFFS", 1, BlockData().Bytes(std::vector<uint8_t>(block + 18, block + 52)));
  image.Add("REFCAL  ", 1, BlockData().U16(1));
  HWMod_EEPROM* e = Eeprom(image);
  EXPECT_EQ(e->FindBlock("REFCAL  ", nullptr, nullptr, nullptr), 1);
  EEBlock_GAINOFFS back(&m_logger);
  ASSERT_EQ(back.Parse(e), 1);
  int value = 0;
  ASSERT_EQ(back.GetGain(3, &value), 1);
  EXPECT_EQ(value, -5);
}

// C channels × F settings × R ranges of revision `revision`; nominal ranges
// given per range, the same for every channel and setting.
BlockData InpRang2(unsigned revision, unsigned c, unsigned f, const std::vector<float>& nominal) {
  BlockData d;
  d.U16(6400).U8(c).U8(f).U8(unsigned(nominal.size()));
  for (unsigned ch = 1; ch <= c; ++ch)
    for (unsigned s = 0; s < f; ++s)
      for (size_t r = 0; r < nominal.size(); ++r) {
        // A record takes 17 bytes. Its digital gain spells out its place: channel 2, setting 1,
        // range 2 gives 2000 + 10 + 2 = 2012, so a wrong index shows in the value.
        d.F32(nominal[r]).F32(nominal[r] * 1.01f).U16(50 * 256).U16(1000 * ch + 10 * s + unsigned(r)).U8(s).F32(0.5f);
        // The extra float makes a revision 2 record 21 bytes long; stepping by 17 would misread
        // the records after the first.
        if (revision == 2)
          d.F32(9);
      }
  return d;
}

using InpRang2Test = BlockTest;

TEST_F(InpRang2Test, RecordsAreFoundByChannelSettingAndRange) {
  for (unsigned revision : {1u, 2u}) {
    SCOPED_TRACE(revision);
    EEBlock_INPRANG2 ranges(&m_logger);
    ASSERT_EQ(ranges.Parse(Eeprom("INPRANG2", revision, InpRang2(revision, 2, 2, {250, 500, 1000}))), 1);
    EXPECT_EQ(ranges.CalTemp(), 25.0f);
    EXPECT_EQ(ranges.GetNofInputRanges(), 3);
    EXPECT_EQ(ranges.GetDigitalGain(2, 1, 2), 2012);
    EXPECT_EQ(ranges.GetInputImpedance(1, 0, 0), 50.0f);
    EXPECT_EQ(ranges.GetAttenuatorSetting(2, 1, 0), 1);
    int record = -1;
    ASSERT_EQ(ranges.FindBestMatch(2, 1, 500, record), 1);
    EXPECT_EQ(record, ranges.idx(2, 1, 1));
    ASSERT_EQ(ranges.FindBestMatch(2, 1, 375, record), 1); // tie: the lower range
    EXPECT_EQ(record, ranges.idx(2, 1, 0));
    float nominal = 0, actual = 0;
    int gain = 0;
    // 900 is 100 away from 1000 and 400 away from 500, so range 2 wins. Results the caller does
    // not want are passed as null.
    ASSERT_EQ(ranges.FindBestMatch(1, 0, 900, &nominal, &actual, nullptr, nullptr, nullptr, &gain), 1);
    EXPECT_EQ(nominal, 1000.0f);
    EXPECT_EQ(gain, 1002);
  }
}

TEST_F(InpRang2Test, RecordsThatDoNotExistAreReported) {
  EEBlock_INPRANG2 ranges(&m_logger);
  int record = 5;
  EXPECT_EQ(ranges.FindBestMatch(1, 0, 500, record), 0);
  EXPECT_TRUE(Logged("INPRANG2 EEPROM calibration block has not been parsed, can't access input range list."));
  EXPECT_EQ(record, 0);
  EXPECT_EQ(ranges.GetNominalInputRange(1, 0, 0), 0.0f);

  ASSERT_EQ(ranges.Parse(Eeprom("INPRANG2", 1, InpRang2(1, 2, 1, {}))), 1); // no ranges
  EXPECT_EQ(ranges.FindBestMatch(1, 0, 500, record), 0);
  EXPECT_TRUE(Logged("No input ranges for channel 1, setting 0 in the INPRANG2 EEPROM calibration block."));

  ASSERT_EQ(ranges.Parse(Eeprom("INPRANG2", 1, InpRang2(1, 2, 1, {500}))), 1);
  // The block has channels 1 and 2, setting 0 and range 0. Channels count from 1, settings and
  // ranges from 0, so each row breaks exactly one bound.
  const int bad[][3] = {{0, 0, 0}, {3, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, -1, 0}};
  for (const auto& b : bad) {
    // A failed read leaves the caller's value alone, whereas the failed FindBestMatch above reset
    // its record from 5 to 0.
    float value = -1;
    EXPECT_EQ(ranges.GetActualInputRange(b[0], b[1], b[2], value), 0);
    EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(ranges.GetDigitalGain(b[0], b[1], b[2]), 0);
  }
  EXPECT_TRUE(Logged("No entry (3, 0, 0) in the EEPROM INPRANG2 block."));
  // More records announced than stored: refused before the tables are sized.
  EXPECT_EQ(ranges.Parse(Eeprom("INPRANG2", 1, BlockData().U16(0).U8(255).U8(255).U8(255).Zeros(17))), 0);
  EXPECT_EQ(ranges.GetNofInputRanges(), 1);
}

using OlderRangeTest = BlockTest;

TEST_F(OlderRangeTest, InpRangeGainCodesScaleTheReferenceRanges) {
  // Three inputs, two attenuator settings.
  BlockData d;
  d.U16(6400).F32(1000).F32(500).F32(250);
  // One setting is its attenuator word, then for each input a gain code, an impedance in steps of
  // 1/256 and a temperature coefficient in steps of 1/262144: 32768 / 262144 = 0.125.
  d.U8(0x11).U16(32768).U16(50 * 256).U16(262144 / 8).U16(0).U16(256).U16(0).U16(65535).U16(0).U16(0);
  d.U8(0x22).U16(16384).U16(0).U16(0).U16(32768).U16(0).U16(0).U16(32768).U16(0).U16(0);
  EEBlock_INPRANGE ranges(&m_logger);
  // The block stores no counts, so the caller names the three inputs. The settings follow from the
  // size: 52 − 14 = 38 data bytes at 19 per setting make 2.
  ASSERT_EQ(ranges.Parse(Eeprom("INPRANGE", 4, d), 3), 1);
  EXPECT_EQ(ranges.NofAttenuatorSettings(), 2);
  EXPECT_EQ(ranges.GetInputRange(0, 0), 2000.0f); // code 32768 doubles
  EXPECT_EQ(ranges.GetInputRange(1, 0), 500.0f);  // code 0: the reference itself
  // The range is the reference × 65536 / code, here 1000 × 65536 / 16384 = 4000.
  EXPECT_EQ(ranges.GetInputRange(0, 1), 4000.0f);
  EXPECT_EQ(ranges.GetInputImp(0, 0), 50.0f);
  EXPECT_EQ(ranges.GetTempCo(0, 0), 0.125f);
  EXPECT_EQ(ranges.GetAttWord(0, 1), 0x22);
  EXPECT_EQ(ranges.GetAttWord(1, 0), 0); // beyond the N words
  EXPECT_EQ(ranges.GetInputRange(3, 0), 0.0f);
  EXPECT_TRUE(Logged("No entry (3, 0) in the EEPROM INPRANGE block."));
  EXPECT_EQ(ranges.FindAttenuatorSetting(0, 1.0f), 0);

  EEBlock_INPRANGE shortened(&m_logger);
  EXPECT_EQ(shortened.Parse(Eeprom("INPRANGE", 4, BlockData().U16(0).F32(1)), 3), 0); // shorter than 20 + 4K
  EXPECT_EQ(shortened.Parse(Eeprom("INPRANGE", 4, d), 9), 0);
  EXPECT_FALSE(shortened.IsPresent());
}

TEST_F(OlderRangeTest, AdcRangeValuesMustFillTheBlock) {
  // Only the core count is stored. Six values over two cores make three channels each, so core 1,
  // channel 2 is value 1 × 3 + 2 = 5, which holds 600.
  BlockData d = BlockData().U8(2);
  for (unsigned v = 1; v <= 6; ++v)
    d.U16(v * 100);
  EEBlock_ADCRANGE ranges(&m_logger);
  ASSERT_EQ(ranges.Parse(Eeprom("ADCRANGE", 1, d)), 1);
  unsigned short value = 0;
  ASSERT_EQ(ranges.GetFullScaleRange(1, 2, value), 1);
  EXPECT_EQ(value, 600);
  EXPECT_EQ(ranges.GetFullScaleRange(1, 3, value), 0);
  EXPECT_TRUE(Logged("No range for adc core 1, channel 3 in ADCRANGE block."));
  ranges.LogInfo();
  EXPECT_TRUE(Logged("  ADC #0 range values: 100, 200, 300\n"));

  // The 13 bytes after the core count cannot be split into two-byte values.
  EXPECT_EQ(ranges.Parse(Eeprom("ADCRANGE", 1, BlockData(d).U8(0))), 0); // one byte too many
  EXPECT_EQ(ranges.GetFullScaleRange(0, 0, value), 0);
  EXPECT_TRUE(ranges.IsPresent());
  EXPECT_EQ(ranges.Parse(Eeprom("ADCRANGE", 1, BlockData().U8(0))), 0);
  EXPECT_EQ(ranges.Parse(Eeprom("ADCRANGE", 1, BlockData())), 0); // no core count at all
  EXPECT_EQ(ranges.Parse(Eeprom("ADCRANGE", 2, d)), 0);
  EXPECT_TRUE(Logged("Unknown ADCRANGE block revision: 2"));
  EXPECT_EQ(ranges.Parse(Empty()), 0);
  EXPECT_TRUE(Logged("ADCRANGE block not found"));
}

TEST_F(OlderRangeTest, DcAfeCalKeepsDefaultsBeyondItsRecords) {
  EEBlock_DCAFECAL cal(&m_logger);
  ASSERT_EQ(cal.Parse(Eeprom("DCAFECAL", 0, BlockData())), 1); // no records, still present
  EXPECT_TRUE(cal.IsPresent());
  // A record is loop gain, temperature coefficient and default, 10 bytes. These two fill entries 1
  // and 2; from entry 3 on the built-in 1.0 and 0x8000 remain.
  ASSERT_EQ(cal.Parse(Eeprom("DCAFECAL", 2, BlockData().F32(0.9f).F32(0.01f).U16(0x7000).F32(1.1f).F32(0).U16(1))), 1);
  EXPECT_EQ(cal.GetLoopGain(1), 0.9f);
  EXPECT_EQ(cal.GetDefault(2), 1);
  EXPECT_EQ(cal.GetDefault(3), 0x8000);
  EXPECT_EQ(cal.GetLoopGain(8), 1.0f);
  EXPECT_EQ(cal.GetLoopGain(9), 1.0f);
  EXPECT_EQ(cal.GetDefault(0), 0x8000);
  EXPECT_TRUE(Logged("No entry 0 in the EEPROM DCAFECAL block."));
  cal.LogInfo();
  // The log counts channels from 0 while the getters count from 1, so Ch 0 is entry 1; 28672 is
  // 0x7000.
  EXPECT_TRUE(Logged("Ch 0: LoopGain = 0.9000,  TempCo = 0.0100,   Default=28672"));
  EXPECT_EQ(cal.Parse(Eeprom("DCAFECAL", 3, BlockData())), 0);
  EXPECT_FALSE(cal.IsPresent());
}

} // namespace
