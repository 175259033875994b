// BASIC, CALDATE and FEATURES blocks parsed from builder images.
#include "BlockTest.h"
#include "eeprom/EEBlock_Identity.h"

#include <cstring>

using namespace zyntest;

namespace {

BlockData Basic(const std::string& options) {
  // To pads up to an offset in the whole block, which includes the 18-byte header: the four texts
  // lie at 18, 34, 50 and 66, the options at 100, and the last text ends at 332.
  BlockData d;
  d.Str("ZYN43", 16).Str("PCB-1", 16).Str("PCBA-2", 16).Str("SPD-12345", 16).To(100).Str(options, 32).To(232);
  // Both grades are stored as characters followed by a zero byte. The temperature grade is
  // returned as the letter, the speed grade as a number, '2' becoming 2.
  d.U8('I').U8(0).U8('2').U8(0).Str("XCKU040", 16).To(284).Str("HWSA-3", 16).To(316).Str("HWA-4", 16);
  return d;
}

using BasicTest = BlockTest;

TEST_F(BasicTest, FieldsAndFlagsComeFromTheBlock) {
  EEBlock_BASIC basic(&m_logger);
  ASSERT_EQ(basic.Parse(Eeprom("BASIC   ", 3, Basic("-FWDAQ-MTCA-ETH"))), 1);
  EXPECT_TRUE(basic.IsPresent());
  EXPECT_STREQ(basic.GetProductName(), "ZYN43");
  EXPECT_STREQ(basic.GetBoardSerialNumber(), "SPD-12345");
  EXPECT_STREQ(basic.GetPCBNum(), "PCB-1");
  EXPECT_STREQ(basic.GetPCBANum(), "PCBA-2");
  EXPECT_STREQ(basic.GetFPGAType(), "XCKU040");
  EXPECT_STREQ(basic.GetHWSANum(), "HWSA-3");
  EXPECT_STREQ(basic.GetHWANum(), "HWA-4");
  EXPECT_EQ(basic.GetFPGATempGrade(), 'I');
  EXPECT_EQ(basic.GetFPGASpeedGrade(), 2);
  // Both flags are found in the option text; the test below leaves that field empty and gets false
  // for IsMTCA.
  EXPECT_TRUE(basic.IsMTCA());
  EXPECT_TRUE(basic.IsEthernet());
  EXPECT_TRUE(Logged("Successfully parsed EEPROM BASIC block."));
  basic.LogInfo();
  EXPECT_TRUE(Logged("  Product: ZYN43-FWDAQ-MTCA-ETH\n"));
}

TEST_F(BasicTest, TextFieldsKeepFifteenCharacters) {
  EEBlock_BASIC basic(&m_logger);
  BlockData d;
  // The text is longer than its 16-byte field. The reader keeps 15 characters so that a
  // terminating zero still fits. The padding to 332 gives the block its full size.
  d.Str("ABCDEFGHIJKLMNOPQR", 16).To(332);
  ASSERT_EQ(basic.Parse(Eeprom("BASIC   ", 3, d)), 1);
  EXPECT_STREQ(basic.GetProductName(), "ABCDEFGHIJKLMNO");
  EXPECT_FALSE(basic.IsMTCA());
}

TEST_F(BasicTest, UnknownRevisionShortOrAbsentBlockKeepsTheDefaults) {
  struct Case {
    const char* name;
    unsigned revision;
    size_t size; // of the block data
    const char* message;
  } cases[] = {
      {"revision 2", 2, 314, "Unknown BASIC block revision found: 2"},
      {"short", 3, 200, "Damaged EEPROM BASIC block: its 218 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EEBlock_BASIC basic(&m_logger);
    BlockData d = Basic("");
    // A full block has 314 data bytes. Cutting them to 200 gives the 218 bytes of the message once
    // the 18-byte header is counted.
    std::vector<uint8_t> bytes(d.Get().begin(), d.Get().begin() + c.size);
    EXPECT_EQ(basic.Parse(Eeprom("BASIC   ", c.revision, BlockData().Bytes(bytes))), 0);
    EXPECT_STREQ(basic.GetBoardSerialNumber(), "UNKNOWN");
    EXPECT_TRUE(Logged(c.message));
    EXPECT_TRUE(Logged("Failed to parse EEPROM BASIC block."));
  }
  EEBlock_BASIC basic(&m_logger);
  EXPECT_EQ(basic.Parse(Empty()), 0);
  // A null EEPROM is handled like one without the block.
  EXPECT_EQ(basic.Parse(nullptr), 0);
  EXPECT_FALSE(basic.IsPresent());
  EXPECT_STREQ(basic.GetProductName(), "");
}

BlockData CalDate(unsigned revision) {
  // Revision 2 holds 72 data bytes: four dates of 16 and two type words of 4. Revision 3 appends a
  // date, making 88, and revision 4 a date and a counter, making 106.
  BlockData d;
  d.Str("2024-01-02", 16).Str("2024-01-01", 16).Str("2024-02-03", 16).U32(0x80000001u);
  d.Str("2024-03-04", 16).U32(0x00000002u);
  if (revision >= 3)
    d.Str("2024-04-05", 16);
  // The log shows a date stored as the text Unknown as dashes.
  if (revision >= 4)
    d.Str("Unknown", 16).U16(7);
  return d;
}

using CalDateTest = BlockTest;

TEST_F(CalDateTest, LaterFieldsOnlyForLaterRevisions) {
  EEBlock_CALDATE r4(&m_logger), r2(&m_logger);
  ASSERT_EQ(r4.Parse(Eeprom("CALDATE ", 4, CalDate(4))), 1);
  EXPECT_STREQ(r4.GetCalibrationDate(), "2024-01-02");
  EXPECT_STREQ(r4.GetProductValidationDate(), "2024-04-05");
  EXPECT_EQ(r4.GetRecalibrationType(), 0x80000001u);
  EXPECT_EQ(r4.GetModificationCounter(), 7);
  ForgetLog();
  r4.LogInfo();
  // The second type word is 2, with its top bit clear, so its date is left out. The first,
  // 0x80000001, has that bit set and its date is logged.
  EXPECT_EQ(NewLog().find("Field calibration date"), std::string::npos); // type not negative
  EXPECT_NE(NewLog().find("  Partial recalibration date  : 2024-02-03 (type=80000001)"), std::string::npos);
  EXPECT_NE(NewLog().find("  In service registered date  : ---"), std::string::npos);
  EXPECT_NE(NewLog().find("  Modification counter        : 7"), std::string::npos);

  ASSERT_EQ(r2.Parse(Eeprom("CALDATE ", 2, CalDate(2))), 1);
  EXPECT_STREQ(r2.GetProductValidationDate(), "");
  EXPECT_EQ(r2.GetModificationCounter(), 0);
  ForgetLog();
  r2.LogInfo();
  EXPECT_EQ(NewLog().find("In service"), std::string::npos);
  EXPECT_EQ(NewLog().find("Modification counter"), std::string::npos);

  EEBlock_CALDATE absent(&m_logger);
  EXPECT_EQ(absent.Parse(Eeprom("CALDATE ", 5, CalDate(4))), 0);
  EXPECT_TRUE(Logged("Unknown CALDATE block revision found: 5"));
  EXPECT_TRUE(Logged("No CALDATE block found."));
  EXPECT_EQ(absent.GetRevision(), -1);
  // A revision-4 block too short for its counter.
  EXPECT_EQ(absent.Parse(Eeprom("CALDATE ", 4, CalDate(3))), 0);
}

// The written block is one that the directory walk and the parser accept,
// also when nothing was parsed before.
TEST_F(CalDateTest, EncodedBlockParsesBack) {
  EEBlock_CALDATE writer(&m_logger);
  // The setter accepts text longer than the field; 15 characters of it survive the round trip, as
  // checked at the end.
  writer.SetCalibrationDate("2025-06-07-and-more-text");
  writer.SetInServiceDate("2025-08-09");
  writer.SetRecalibrationType(0x80000000u);
  writer.SetModificationCounter(3);
  char small[123];
  EXPECT_EQ(writer.EncodeBlock(small, sizeof small), -1);
  EXPECT_TRUE(Logged("Encode buffer too small (got only 123 bytes of needed 124 bytes for CALDATE  block)"));
  // The 18-byte header and the 106 data bytes of revision 4 make 124.
  char block[124];
  ASSERT_EQ(writer.EncodeBlock(block, sizeof block), 124);
  EXPECT_EQ(zyn::eeprom::LoadU32(reinterpret_cast<uint8_t*>(block)), 124u);
  EXPECT_EQ(uint8_t(block[zyn::eeprom::kMarkerAt]), 0xA5); // the tools refuse a block without it

  std::vector<uint8_t> data(block + 18, block + 124);
  EEBlock_CALDATE reader(&m_logger);
  ASSERT_EQ(reader.Parse(Eeprom("CALDATE ", 4, BlockData().Bytes(data))), 1);
  EXPECT_STREQ(reader.GetCalibrationDate(), "2025-06-07-and-");
  EXPECT_STREQ(reader.GetInServiceDate(), "2025-08-09");
  EXPECT_EQ(reader.GetModificationCounter(), 3);
  EXPECT_EQ(reader.GetRecalibrationType(), 0x80000000u);
}

using FeaturesTest = BlockTest;

TEST_F(FeaturesTest, BitsBeyondTheCountAreAbsent) {
  EEBlock_FEATURES features(&m_logger);
  // Ten bits need two bytes. The second byte has all its bits set, so features 10 and 15 are false
  // only because the count ends at 9.
  ASSERT_EQ(features.Parse(Eeprom("FEATURES", 1, BlockData().U16(0).U16(10).U8(0x81).U8(0xFF))), 1);
  EXPECT_TRUE(features.HasFeature(0));
  EXPECT_FALSE(features.HasFeature(1));
  EXPECT_TRUE(features.HasFeature(7));
  EXPECT_TRUE(features.HasFeature(9));
  EXPECT_FALSE(features.HasFeature(10));
  EXPECT_FALSE(features.HasFeature(15));

  EEBlock_FEATURES none(&m_logger);
  ASSERT_EQ(none.Parse(Eeprom("FEATURES", 1, BlockData().U16(0).U16(0))), 1);
  EXPECT_FALSE(none.HasFeature(0));
  // A count of bits that the block does not hold.
  EEBlock_FEATURES damaged(&m_logger);
  // 65535 bits would need 8192 bytes, and one is stored.
  EXPECT_EQ(damaged.Parse(Eeprom("FEATURES", 1, BlockData().U16(0).U16(0xFFFF).U8(1))), 0);
  EXPECT_FALSE(damaged.HasFeature(0));
  EXPECT_TRUE(Logged("Damaged EEPROM FEATURES block"));
}

} // namespace
