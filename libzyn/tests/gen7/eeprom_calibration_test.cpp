// The calibration and identity blocks of Gen7 boards, from builder images.
#include "../eeprom/BlockTest.h"
#include "gen7/ZYNGen7_EECalibration.h"

#include <array>
#include <tuple>
#include <vector>

using namespace zyntest;

namespace {

// Checks how the calibration reader decodes EEPROM blocks, which defaults it holds and what
// survives a rejected block. Builders lay out block contents byte by byte, an image wraps them
// with a name and revision, and Init() hands the image to the reader. Init() does not forget
// values decoded earlier, so several tests load a bad image into the same reader and expect the
// old values back. BASIC has to be read before ZYN21, whose channel map the per-channel getters
// then rely on.
BlockData Basic(const std::string& product, const std::string& options, uint8_t temp_grade = 'I') {
  return BlockData()
      .Str(product, 16)
      .Str("PCB-1", 16)
      .Str("PCBA-2", 16)
      .Str("SN1234", 16)
      .To(100)
      .Str(options, 32)
      .To(232)
      .U8(temp_grade)
      .U8(0)
      .U8('2')
      .U8(0)
      .Str("XC7K325T", 16)
      .To(284)
      .Str("HWSA-3", 16)
      .To(316)
      .Str("HWA-4", 16);
}

// Delays are signed bytes in steps of 1.7, so the defaults 1 and 0xFF read as 1.7 and -1.7. Bit 0
// of the interleave and dc masks belongs to channel 1.
BlockData Zyn21(unsigned channels, unsigned interleave, unsigned dc, std::vector<uint8_t> delays = {1, 0, 0, 0xFF}) {
  return BlockData().U8(channels).U8(interleave).U8(dc).F32(100e6f).Bytes(delays);
}

class Gen7CalibrationTest : public BlockTest {
protected:
  ZYNGen7_EECalibration m_cal{&m_logger};
  // The reader bound to an image with BASIC and the given further blocks.
  void Bind(EepromImage image) { m_cal.Init(Eeprom(std::move(image))); }
};

TEST_F(Gen7CalibrationTest, DefaultsHoldWithoutBlocks) {
  Bind(EepromImage());
  EXPECT_EQ(m_cal.ReadGainAndOffsetBlock(), 0);
  EXPECT_TRUE(Logged("Failed to parse EEPROM ZYNPRCAL block. Will use default uncalibrated values.\n"));
  for (int core = 1; core <= 4; ++core) {
    // 1024 is unity gain, so an uncalibrated board passes samples unscaled.
    EXPECT_EQ(m_cal.GetGain(core), 1024);
    EXPECT_EQ(m_cal.GetOffset(core), 0);
  }
  EXPECT_EQ(m_cal.ReadBasicBlock(), 0);
  EXPECT_TRUE(Logged("Failed to find BASIC block in EEPROM contents.\n"));
  EXPECT_TRUE(Logged("Failed to parse EEPROM BASIC block.\n"));
  EXPECT_EQ(m_cal.ReadEthernetBlock(), 0);
  EXPECT_TRUE(Logged("Failed to parse EEPROM ETHERNET block. Default values will be used.\n"));
  EXPECT_FLOAT_EQ(m_cal.GetBiasCalibrationTemperature(), 50.0f);
  // Looks at the last entry, channel 4 and range 16, to show that the defaults fill the table to
  // its end.
  EXPECT_FLOAT_EQ(m_cal.GetInputRangeCal()->InputImpedance[3][15], 50.0f);
  EXPECT_EQ(m_cal.GetNofParallelSamples(), 0u);
}

TEST_F(Gen7CalibrationTest, BasicBlockIdentityAndFlags) {
  // Columns are options, MTCA flag, Ethernet flag and parallel samples. Both -10GBE and -ETH mark
  // an Ethernet board, and -1X stands for eight samples, not one.
  const std::tuple<std::string, bool, bool, unsigned> cases[] = {
      {"-2A-MTCA", true, false, 2}, {"-4C-10GBE", false, true, 4}, {"-1X-ETH", false, true, 8}, {"", false, false, 0}};
  for (const auto& [options, mtca, ethernet, parallel] : cases) {
    SCOPED_TRACE(options);
    // A new reader for each case, since flags from the previous options could otherwise hide a
    // missing update.
    ZYNGen7_EECalibration cal(&m_logger);
    cal.Init(Eeprom("BASIC   ", 3, Basic("ZYN21", options)));
    ASSERT_EQ(cal.ReadBasicBlock(), 1);
    EXPECT_EQ(cal.IsMTCA(), mtca);
    EXPECT_EQ(cal.IsEthernet(), ethernet);
    EXPECT_EQ(cal.GetNofParallelSamples(), parallel);
  }
  // With no options to go by, the sample count of 16 checked below comes from the product name.
  // The temperature grade byte is 0 on purpose.
  Bind(EepromImage().Add("BASIC   ", 3, Basic("EV12AS350_EVM", "", 0)));
  ForgetLog();
  ASSERT_EQ(m_cal.ReadBasicBlock(), 1);
  EXPECT_STREQ(m_cal.GetProductName(), "EV12AS350_EVM");
  EXPECT_STREQ(m_cal.GetBoardSerialNumber(), "SN1234");
  EXPECT_STREQ(m_cal.GetFPGAType(), "XC7K325T");
  EXPECT_STREQ(m_cal.GetHWSANum(), "HWSA-3");
  EXPECT_STREQ(m_cal.GetHWANum(), "HWA-4");
  EXPECT_EQ(m_cal.GetFPGATempGrade(), '0'); // a zero byte reads as "0"
  // Stored as the character '2' but returned as the number 2.
  EXPECT_EQ(m_cal.GetFPGASpeedGrade(), 2u);
  EXPECT_EQ(m_cal.GetNofParallelSamples(), 16u);
  EXPECT_NE(NewLog().find("Successfully parsed EEPROM BASIC block.\n"), std::string::npos);
  EXPECT_NE(NewLog().find("  Product: EV12AS350_EVM\n"), std::string::npos);
  EXPECT_NE(NewLog().find("  HWSA PN: HWSA-3\n"), std::string::npos);

  // A wrong revision or a short block keeps what was read.
  m_cal.Init(Eeprom("BASIC   ", 2, Basic("OTHER", "")));
  EXPECT_EQ(m_cal.ReadBasicBlock(), 0);
  EXPECT_TRUE(Logged("Unknown BASIC block revision found: 2\n"));
  // Sixteen bytes are enough for the product name but not for the block, so the name must not be
  // taken over from a partly valid block.
  m_cal.Init(Eeprom("BASIC   ", 3, BlockData().Str("OTHER", 16)));
  EXPECT_EQ(m_cal.ReadBasicBlock(), 0);
  EXPECT_STREQ(m_cal.GetProductName(), "EV12AS350_EVM");
}

TEST_F(Gen7CalibrationTest, Zyn21ChannelMaps) {
  struct Case {
    const char* name;
    unsigned channels, interleave, dc;
    // adc, core, bias output, front end per channel
    std::vector<std::array<unsigned, 4>> map;
    unsigned adcs;
  };
  // An interleaved channel occupies a whole ADC and reports 3 for core and bias output, where
  // plain channels report 1 or 2. It also uses up two front ends, which is why the second
  // interleaved channel sits on front end 3. Plain channels share an ADC in pairs, the first of a
  // pair on core 2.
  const Case cases[] = {
      {"two interleaved", 2, 0x3, 0, {{1, 3, 3, 1}, {2, 3, 3, 3}}, 2},
      {"four plain", 4, 0, 0xF, {{1, 2, 1, 1}, {1, 1, 2, 2}, {2, 2, 1, 3}, {2, 1, 2, 4}}, 2},
      {"three plain", 3, 0, 0, {{1, 2, 1, 1}, {1, 1, 2, 2}, {2, 2, 1, 3}}, 1},
      {"one interleaved", 1, 0x1, 0x1, {{1, 3, 3, 1}}, 1},
      {"none", 0, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZYNGen7_EECalibration cal(&m_logger);
    cal.Init(Eeprom(EepromImage().Add("BASIC   ", 3, Basic("ZYN21", "-2X")).Add("ZYN21   ", 1,
                                                                               Zyn21(c.channels, c.interleave, c.dc))));
    ASSERT_EQ(cal.ReadBasicBlock(), 1);
    // Succeeds because BASIC was read just before; in the other order the call reports failure.
    ASSERT_EQ(cal.ReadZYN21Block(), 1);
    EXPECT_EQ(cal.GetNofChannels(), c.channels);
    EXPECT_EQ(cal.GetNofADCs(), c.adcs);
    EXPECT_EQ(cal.GetNofADCCores(), 2 * c.adcs);
    for (unsigned i = 0; i < c.map.size(); ++i) {
      const int ch = int(i + 1);
      EXPECT_EQ(cal.GetADC(ch), c.map[i][0]) << ch;
      EXPECT_EQ(cal.GetADCCore(ch), c.map[i][1]) << ch;
      EXPECT_EQ(cal.GetBiasDACOutput(ch), c.map[i][2]) << ch;
      EXPECT_EQ(cal.GetFrontendNum(ch), c.map[i][3]) << ch;
      EXPECT_EQ(cal.IsDCCoupled(ch), (c.dc >> i) & 1) << ch;
      EXPECT_EQ(cal.IsInterleaved(ch), (c.interleave >> i) & 1) << ch;
    }
  }
  // The first line comes from the case with one interleaved channel, the second from the three
  // plain ones.
  EXPECT_TRUE(Logged("  Channel 1: DC-coupled, Interleaved\n"));
  EXPECT_TRUE(Logged("  Channel 2: AC-coupled, \n"));
}

TEST_F(Gen7CalibrationTest, Zyn21BlockChecksAndDelays) {
  // Before BASIC: decoded, but reported as failed.
  Bind(EepromImage().Add("ZYN21   ", 1, Zyn21(2, 0, 0x2)));
  // The return value alone does not tell whether data was taken over: the channel count and delays
  // below are already in place.
  EXPECT_EQ(m_cal.ReadZYN21Block(), 0);
  EXPECT_TRUE(Logged("ReadZYN21Block called before ReadBasicBlock.\n"));
  EXPECT_EQ(m_cal.GetNofChannels(), 2u);
  EXPECT_EQ(m_cal.IsDCCoupled(2), 1u);
  EXPECT_FLOAT_EQ(m_cal.GetChannelCLKDelay(1), 1.7f);
  // Delay entries exist for four channels whatever the count, so channel 4 is valid here although
  // the block declares two.
  EXPECT_FLOAT_EQ(m_cal.GetChannelCLKDelay(4), -1.7f);
  EXPECT_FLOAT_EQ(m_cal.GetVCTCXOFreq(), 100e6f);

  // Getters outside the channels.
  ForgetLog();
  // Getters signal a bad channel by value as well as in the log: 255 for the coupling flag and ADC
  // number, 0 for slopes, delays, front ends, gains and offsets. Channel 3 is refused for coupling
  // and slope because two channels are declared, while delays and front ends are checked against
  // four.
  EXPECT_EQ(m_cal.IsDCCoupled(0), 255u);
  EXPECT_EQ(m_cal.IsDCCoupled(3), 255u);
  EXPECT_EQ(m_cal.GetADC(-1), 255u);
  EXPECT_FLOAT_EQ(m_cal.GetBiasSlope(3), 0.0f);
  EXPECT_FLOAT_EQ(m_cal.GetChannelCLKDelay(5), 0.0f);
  EXPECT_EQ(m_cal.GetFrontendNum(5), 0u);
  // Gain and offset are indexed by ADC core, not by channel, hence the different log text.
  EXPECT_EQ(m_cal.GetGain(5), 0);
  EXPECT_EQ(m_cal.GetOffset(0), 0);
  const std::string log = NewLog();
  for (const char* line : {"Invalid channel number 0.\n", "Invalid channel number 3.\n", "Invalid channel number -1.\n",
                           "Invalid channel number 5.\n", "Invalid ADC number 5.\n", "Invalid ADC number 0.\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // Five channels would run past the four-entry map; a short block and an
  // unknown revision change nothing.
  for (const auto& [revision, data] :
       std::vector<std::pair<unsigned, BlockData>>{{1, Zyn21(5, 0, 0)}, {1, BlockData().U8(1).U8(0)}, {2, Zyn21(1, 0, 0)}}) {
    // The reader still holds the two channels decoded at the start, so a count of 2 proves that
    // the bad block left no trace.
    m_cal.Init(Eeprom("ZYN21   ", revision, data));
    EXPECT_EQ(m_cal.ReadZYN21Block(), 0);
    EXPECT_EQ(m_cal.GetNofChannels(), 2u);
  }
  EXPECT_TRUE(Logged("Unknown ZYN21 block revision found: 2\n"));
  EXPECT_TRUE(Logged("Failed to parse EEPROM ZYN21 block.\n"));
}

TEST_F(Gen7CalibrationTest, CalibrationBlocks) {
  // Four records of gain, signed offset and a 32-bit word. Reading -8 for core 4 works out only if
  // that last word is stepped over in each record.
  BlockData prcal;
  for (int core = 0; core < 4; ++core)
    prcal.U16(uint16_t(1000 + core)).U16(uint16_t(-5 - core)).U32(0xDEADBEEF);
  // The temperature is stored in 1/256 degree, so 40 * 256 reads as 40.0. Each channel then has
  // zero code, slope, default code and a further float.
  BlockData adjbias = BlockData().U16(40 * 256);
  for (unsigned ch = 0; ch < 4; ++ch)
    adjbias.U16(2000 + ch).F32(4.5f).U16(100 + ch).F32(0.25f);
  BlockData dcafe;
  for (unsigned fe = 0; fe < 4; ++fe)
    dcafe.F32(-0.9f).F32(0.01f).U16(2400 + fe);
  // The MAC is followed by eight address bytes, of which the first four are the logged FPGA IP;
  // then come gateway, mask and four ports.
  BlockData eth =
      BlockData().Bytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}).Bytes({192, 168, 1, 10, 1, 2, 3, 4}).Bytes({192, 168, 1, 1});
  eth.Bytes({255, 255, 255, 0}).U16(7).U16(5000).U16(5001).U16(5002);
  Bind(EepromImage()
           .Add("BASIC   ", 3, Basic("ZYN21", "-2X"))
           .Add("ZYN21   ", 1, Zyn21(4, 0x1, 0))
           .Add("ZYNPRCAL", 2, prcal)
           .Add("ADJBIAS ", 2, adjbias)
           .Add("DCAFECAL", 1, dcafe)
           .Add("ETHERNET", 1, eth));
  ASSERT_EQ(m_cal.ReadBasicBlock(), 1);
  ASSERT_EQ(m_cal.ReadZYN21Block(), 1);
  ForgetLog();
  ASSERT_EQ(m_cal.ReadGainAndOffsetBlock(), 1);
  EXPECT_EQ(m_cal.GetGain(1), 1000);
  EXPECT_EQ(m_cal.GetOffset(4), -8);
  ASSERT_EQ(m_cal.ReadAdjBiasBlock(), 1);
  EXPECT_FLOAT_EQ(m_cal.GetBiasCalibrationTemperature(), 40.0f);
  EXPECT_EQ(m_cal.GetBiasZCode(2), 2001u);
  // 4.5 in the block, times 4, gives 18.
  EXPECT_FLOAT_EQ(m_cal.GetBiasSlope(3), 18.0f); // four times the stored slope
  EXPECT_EQ(m_cal.GetBiasDefaultCode(4), 103u);
  ASSERT_EQ(m_cal.ReadDCAFECalBlock(), 1);
  // Channel 1 is interleaved: channel 2 sits on front end 3, channel 4 on 5,
  // which has no code.
  EXPECT_EQ(m_cal.GetInputOffsetDefault(2), 2402u);
  EXPECT_EQ(m_cal.GetInputOffsetDefault(4), 0u);
  EXPECT_FLOAT_EQ(m_cal.GetFrontendLoopGain(1), -0.9f);
  ASSERT_EQ(m_cal.ReadEthernetBlock(), 1);
  // The first port is available through the getter, but the log line lists just the other three.
  EXPECT_EQ(m_cal.GetPorts()[0], 7u);
  EXPECT_EQ(m_cal.GetFPGAIp()[7], 4u);
  const std::string log = NewLog();
  for (const char* line :
       {"Successfully parsed EEPROM ZYNPRCAL block.\n", "Successfully parsed EEPROM ADJBIAS block.\n",
        "Successfully parsed EEPROM DCAFECAL block.\n", "   FPGA MAC:    00:1A:2B:3C:4D:5E\n",
        "   FPGA IP:     192.168.1.10\n", "   StdGateway:  192.168.1.1\n", "   SubnetMask:  255.255.255.0\n",
        "   Ports:       5000, 5001, 5002\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // A rejected ZYNPRCAL resets to unity; a rejected ADJBIAS keeps its values.
  m_cal.Init(Eeprom(EepromImage().Add("ZYNPRCAL", 3, prcal).Add("ADJBIAS ", 1, adjbias).Add("DCAFECAL", 1, BlockData())));
  EXPECT_EQ(m_cal.ReadGainAndOffsetBlock(), 0);
  EXPECT_EQ(m_cal.GetGain(1), 1024);
  EXPECT_TRUE(Logged("Unknown ZYNPRCAL block revision found: 3\n"));
  EXPECT_EQ(m_cal.ReadAdjBiasBlock(), 0);
  EXPECT_EQ(m_cal.GetBiasZCode(2), 2001u);
  EXPECT_TRUE(Logged("Failed to parse EEPROM ADJBIAS block. Will use default uncalibrated values.\n"));
  EXPECT_EQ(m_cal.ReadDCAFECalBlock(), 0); // too short for its entries
  // Like ADJBIAS, a rejected DCAFECAL leaves the earlier codes in place.
  EXPECT_EQ(m_cal.GetInputOffsetDefault(2), 2402u);
}

TEST_F(Gen7CalibrationTest, InputRanges) {
  // Two channels, two ranges; channel 2's first gain word is 0.
  BlockData ranges = BlockData().U16(25 * 256).F32(1000.0f).F32(500.0f);
  // A range takes 13 bytes: attenuator setting, then gain, impedance and temperature coefficient
  // for each channel. Two of them fill the 26 bytes after the fixed part.
  ranges.U8(3).U16(32768).U16(50 * 256).U16(262).U16(0).U16(100 * 256).U16(0);
  ranges.U8(5).U16(65535).U16(50 * 256).U16(0).U16(16384).U16(50 * 256).U16(0);
  Bind(EepromImage()
           .Add("BASIC   ", 3, Basic("ZYN21", "-2X"))
           .Add("ZYN21   ", 1, Zyn21(2, 0, 0))
           .Add("INPRANGE", 4, ranges));
  ASSERT_EQ(m_cal.ReadBasicBlock(), 1);
  ASSERT_EQ(m_cal.ReadZYN21Block(), 1);
  ASSERT_EQ(m_cal.ReadInpRangeBlock(), 1);
  const typeInputRangeCalibrationZYN5* r = m_cal.GetInputRangeCal();
  EXPECT_EQ(r->NofInputRanges, 2u);
  EXPECT_FLOAT_EQ(r->CalibrationTemperature, 25.0f);
  EXPECT_EQ(r->AttenuatorSetting[1], 5u);
  // Indexed by channel, then range. The nominal range is scaled by 65536 / gain: 1000 * 65536 /
  // 32768 = 2000 here, and 500 * 65536 / 16384 = 2000 for channel 2 in range 2. A gain word of 0
  // cannot be divided by, so the nominal value stands.
  EXPECT_FLOAT_EQ(r->ActualInputRange_mVpp[0][0], 2000.0f);
  EXPECT_FLOAT_EQ(r->ActualInputRange_mVpp[1][0], 500.0f); // gain 0: the nominal range
  EXPECT_FLOAT_EQ(r->ActualInputRange_mVpp[1][1], 2000.0f);
  EXPECT_FLOAT_EQ(r->InputImpedance[1][0], 100.0f);
  // The coefficient is stored in units of 1/262144.
  EXPECT_NEAR(r->TemperatureCoefficient[0][0], 262.0 / 262144.0, 1e-9);

  // Revisions, and a block shorter than its fixed part (the range count
  // would otherwise wrap to a huge number).
  const std::pair<unsigned, const char*> revisions[] = {{3, "Outdated INPRANGE block revision found: 3\n"},
                                                        {5, "Unknown INPRANGE block revision found: 5\n"}};
  for (const auto& [revision, line] : revisions) {
    m_cal.Init(Eeprom("INPRANGE", revision, ranges));
    EXPECT_EQ(m_cal.ReadInpRangeBlock(), 0);
    EXPECT_TRUE(Logged(line));
  }
  // Six bytes, where two channels need ten before the first range.
  m_cal.Init(Eeprom("INPRANGE", 4, BlockData().U16(0).F32(1000.0f)));
  EXPECT_EQ(m_cal.ReadInpRangeBlock(), 0);
  EXPECT_TRUE(Logged("Failed to parse EEPROM INPRANGE block.\n"));
  // The count from the first good block must outlive all three rejected ones.
  EXPECT_EQ(m_cal.GetInputRangeCal()->NofInputRanges, 2u);

  // More ranges than the record holds: 16 are kept.
  BlockData many = BlockData().U16(0).F32(1000.0f).F32(1000.0f);
  // Each range is one attenuator byte and 12 zero bytes, the 13 bytes of a two-channel range.
  // Numbering the attenuators shows which ranges are kept.
  for (int j = 0; j < 20; ++j)
    many.U8(uint8_t(j)).Zeros(12);
  m_cal.Init(Eeprom("INPRANGE", 4, many));
  // Too many ranges are cut off rather than treated as an error, and the first 16 are the ones
  // kept.
  ASSERT_EQ(m_cal.ReadInpRangeBlock(), 1);
  EXPECT_EQ(m_cal.GetInputRangeCal()->NofInputRanges, 16u);
  EXPECT_EQ(m_cal.GetInputRangeCal()->AttenuatorSetting[15], 15u);
}

} // namespace
