// Board EEPROMs of the Gen5/6 devices on simulated boards: one walk fills
// the image, later lookups are served from memory, guarded writes keep the
// image in step, and damaged chains fail without reading past the window.
#include "Gen5DeviceTest.h"

#include "EepromImage.h"
#include "ZYNConstants.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace zyntest;
using testing::HasSubstr;

namespace {

using zyn::eeprom::StoreU32;
// Writable arrays, because ParseEEPROMBlock takes char* for both. Block names are padded with
// blanks to eight characters.
char kMap[] = "0001";
char kBasic[] = "BASIC   ";

// To pads up to an offset, so the serial number starts at 66, the option at 100, and the block is
// 332 bytes long.
BlockData Basic(const std::string& option, const std::string& serial = "SPD-01234") {
  BlockData b;
  b.Str("ZYN318", 16).To(66).Str(serial, 16).To(100).Str(option, 32).To(332);
  return b;
}

std::vector<uint8_t> Image(const EepromImage& e) { return e.Build(1024, 0xFF); }

BoardProfile Usb2With(std::vector<uint8_t> image) {
  BoardProfile p = profiles::Gen5Usb2();
  p.processor.eeproms[0x50] = std::move(image);
  return p;
}

} // namespace

class Gen5EepromTest : public Gen5DeviceTest {
protected:
  // The returned reference ends with the control unit: tests that open a second board first delete
  // m_cu and unplug the old one.
  Gen5TestModel& Usb2Device(std::vector<uint8_t> image) { return Opened<Gen5TestModel>(Usb2With(std::move(image))); }
  size_t Packets() { return m_processor->Packets().size(); }
};

TEST_F(Gen5EepromTest, OneWalkThenEveryLookupFromMemory) {
  const std::vector<uint8_t> image = Image(EepromImage().Add(kBasic, 1, Basic("-PCIe")).Last());
  for (unsigned revision : {23040u, 5000u}) { // one I2C read per word, or per byte
    SCOPED_TRACE(revision);
    auto& device = Usb2Device(image);
    device.SetComRevision(revision);
    m_processor->ClearLog();
    uint8_t out[400] = {};
    ASSERT_EQ(device.ParseEEPROMBlock(kBasic, kMap, 332, out, 0x50), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 332), std::vector<uint8_t>(image.begin() + 16, image.begin() + 348));
    // Packets of the one walk over the chain. The count must not move below, although a shorter
    // block, a single byte and the serial number are asked for.
    const size_t walked = Packets();
    EXPECT_GT(walked, 0u);

    std::memset(out, 0xEE, sizeof out);
    // Asking for 120 of the 332 bytes copies just those: byte 119 is filled and byte 120 keeps
    // 0xEE.
    ASSERT_EQ(device.ParseEEPROMBlock(kBasic, kMap, 120, out, 0x50), 1);
    EXPECT_EQ(out[119], image[16 + 119]);
    EXPECT_EQ(out[120], 0xEE);
    EXPECT_EQ(device.ReadEEPROM(0x20, 0x50), image[0x20]);
    EXPECT_STREQ(device.GetBoardSerialNumber(), "SPD-01234");
    EXPECT_EQ(Packets(), walked);
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    m_usb->Unplug(*m_usb2);
  }
}

TEST_F(Gen5EepromTest, Gen6ImagesAtTheMotherAndDaughterBoardAddresses) {
  BlockData supplies;
  // Each supply is a whole part and a part in 256ths: 3 and 128 give 3.5, 1 and 64 give 1.25. The
  // ninth byte is the sum of the eight before it, 196.
  supplies.U8(3).U8(128).U8(1).U8(64).U8(0).U8(0).U8(0).U8(0).U8(3 + 128 + 1 + 64);
  BoardProfile profile = profiles::Gen6Pcie();
  profile.processor.eeproms[0x50] = Image(EepromImage().Add(kBasic, 1, Basic("  -PXIe-MTCA", "MB-SERIAL")).Last());
  profile.processor.eeproms[0x53] =
      Image(EepromImage().Add(kBasic, 1, Basic("", "DB-SERIAL")).Add("BRUVANDB", 1, supplies).Last());
  auto& device = Opened<Gen6TestModel>(profile);

  float first = 0, second = 0;
  EXPECT_EQ(device.GetVddVarMB2DB(first, second), 1);
  EXPECT_FLOAT_EQ(first, 3.5f);
  EXPECT_FLOAT_EQ(second, 1.25f);
  // Both boards carry a serial number; the one from 0x53, the daughter board, is reported.
  EXPECT_STREQ(device.GetBoardSerialNumber(), "DB-SERIAL");

  EXPECT_EQ(device.ReadOptionFromZYNXPUEeprom(), 1);
  EXPECT_STREQ(device.GetZYNXPUOption(), "-PXIe-MTCA");
  EXPECT_EQ(device.FormFactor(), 1);
  int has = 0;
  // The return value says that the question could be answered; the answer itself is in has.
  EXPECT_EQ(device.CheckOption("-MTCA", &has), 1);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(device.CheckOption("-SX50T", &has), 1);
  EXPECT_EQ(has, 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Device does not have option requested (request was for -SX50T).\n"));

  // A guarded write reaches the board and image A; the read comes from memory.
  const size_t before = m_processor->Packets().size();
  EXPECT_NE(device.WriteEEPROM(0x120, 0x5C, zyn::kEepromWriteGuard, 0x50), 0);
  EXPECT_EQ(m_processor->Eeprom(0x50)[0x120], 0x5C);
  EXPECT_EQ(m_processor->Packets().size(), before + 1);
  EXPECT_EQ(device.ReadEEPROM(0x120, 0x50), 0x5C);
  EXPECT_EQ(m_processor->Packets().size(), before + 1);
  // The guard word itself never reaches the trace.
  char guard[16];
  std::snprintf(guard, sizeof guard, "%X", zyn::kEepromWriteGuard);
  EXPECT_EQ(DeviceLog().find(guard), std::string::npos);
}

TEST_F(Gen5EepromTest, SuppliesWithAWrongChecksumLeaveTheOutputs) {
  BlockData supplies;
  // The same four values, with 0 where the sum 196 belongs. The presets -1 and -2 below must
  // survive the failed call.
  supplies.U8(3).U8(128).U8(1).U8(64).Zeros(4).U8(0);
  BoardProfile profile = profiles::Gen6Pcie();
  profile.processor.eeproms[0x50] = Image(EepromImage().Add(kBasic, 1, Basic("-PCIe")).Last());
  profile.processor.eeproms[0x53] = Image(EepromImage().Add("BRUVANDB", 1, supplies).Last());
  auto& device = Opened<Gen6TestModel>(profile);
  float first = -1, second = -2;
  EXPECT_EQ(device.GetVddVarMB2DB(first, second), 0);
  EXPECT_EQ(first, -1.0f);
  EXPECT_EQ(second, -2.0f);
}

TEST_F(Gen5EepromTest, WritesToTheGuardedRangeNeedTheGuardWord) {
  auto& device = Usb2Device(Image(EepromImage().Add(kBasic, 1, Basic("")).Last()));
  uint8_t out[332];
  ASSERT_EQ(device.ParseEEPROMBlock(kBasic, kMap, 332, out, 0x50), 1);
  m_processor->ClearLog();
  EXPECT_EQ(device.WriteEEPROM(0x0100, 7, 0x12345678, 0x50), 0);
  EXPECT_EQ(device.GetLastError(), 0x7100);
  EXPECT_EQ(Packets(), 0u);
  EXPECT_THAT(DeviceLog(), HasSubstr("EEPROM bad access code.\n"));

  // Address 0x4100 lies outside the guarded range, so a guard of 0 will do; 0x0100 above was
  // refused before a packet went out.
  EXPECT_NE(device.WriteEEPROM(0x4100, 7, 0, 0x50), 0);
  EXPECT_EQ(m_processor->Eeprom(0x50)[0x4100], 7);
  EXPECT_EQ(m_processor->CountOf(151), 1u);

  m_processor->ClearLog();
  // Without an I2C address the write goes to 0x50, and register 4 is set to 0 and then to 1.
  EXPECT_NE(device.WriteEEPROM(0x30, 9, zyn::kEepromWriteGuard), 0);
  const auto& writes = m_processor->RegisterWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], std::make_pair(0x4u, 0x0u));
  EXPECT_EQ(writes[1], std::make_pair(0x4u, 0x1u));
  EXPECT_EQ(device.ReadEEPROM(0x30, 0x50), 9);
  EXPECT_EQ(device.ReadEEPROM(0x30, 0x51), 0);
  EXPECT_EQ(device.GetLastError(), 0x7110);
  EXPECT_EQ(device.ParseEEPROMBlock(kBasic, kMap, 332, out, 0x51), 0);
  EXPECT_THAT(DeviceLog(), HasSubstr("Not recognized I2C_ADDR =   51.\n"));
}

TEST_F(Gen5EepromTest, OlderLayoutTagsAreReadForBasicAndLastOnly) {
  std::vector<uint8_t> image =
      Image(EepromImage().Add(kBasic, 1, Basic("-X")).Add("ZYNPRCAL", 1, BlockData().Zeros(32)).Last());
  // The BASIC header in the older layout: "BASIC  " and a NUL from byte 5.
  std::memcpy(image.data() + 16 + 5, "BASIC  \0", 8);
  auto& device = Usb2Device(image);
  uint8_t out[332];
  EXPECT_EQ(device.ParseEEPROMBlock(kBasic, kMap, 332, out, 0x50), 1);
  EXPECT_EQ(device.ParseEEPROMBlock(const_cast<char*>("ZYNPRCAL"), kMap, 50, out, 0x50), 1);

  // An older-layout LAST ends the chain before the calibration block.
  std::vector<uint8_t> ended = image;
  std::memcpy(ended.data() + 16 + 5, "LAST   \0", 8);
  DeleteZYNControlUnit(m_cu);
  m_cu = nullptr;
  m_usb->Unplug(*m_usb2);
  auto& second = Usb2Device(ended);
  EXPECT_EQ(second.ParseEEPROMBlock(const_cast<char*>("ZYNPRCAL"), kMap, 50, out, 0x50), 0);
  // BASIC is gone as well: its own tag was the one overwritten with LAST, so the chain ends at the
  // first block.
  EXPECT_EQ(second.ParseEEPROMBlock(kBasic, kMap, 332, out, 0x50), 0);
}

// A length of 0 would keep a walk on the same block for ever, so it stops with a log line. The
// image does not count as filled, and the second call walks again: twice the packets, two lines.
TEST_F(Gen5EepromTest, AZeroLengthBlockLeavesTheImageUnfilled) {
  auto& device = Usb2Device(Image(EepromImage().Add(kBasic, 1, Basic(""), 0).Last()));
  uint8_t out[332];
  m_processor->ClearLog();
  EXPECT_EQ(device.ParseEEPROMBlock(kBasic, kMap, 332, out, 0x50), 0);
  const size_t first = Packets();
  EXPECT_EQ(device.ParseEEPROMBlock(kBasic, kMap, 332, out, 0x50), 0);
  EXPECT_EQ(Packets(), 2 * first); // walked again
  EXPECT_EQ(Count("CacheEEPROM encountered zero-length block at addr 16."), 2u);
}

// Damaged chains: every case ends without reading past the 16 KiB window.
TEST_F(Gen5EepromTest, DamagedChainsFailWithoutOverRead) {
  // parse is the expected result for BASIC, serial the expected text. The window ends at 0x4000: a
  // block at 16 of length 0x3FE8 puts the next header at 0x3FF8, with eight bytes left for it.
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> image;
    int parse;
    const char* serial;
  } cases[] = {
      {"huge length", [] { return EepromImage().Add(kBasic, 1, Basic(""), 0xFFFFFFF0).Last().Build(16384); }, 0,
       "FAILED_SN"},
      {"lengths summing to 2^32",
       [] {
         // 0x100 and 0x100000000 - 0x100 add up to 2^32, which is 0 in 32 bits, so a wrapped sum
         // would seem to lie inside the window.
         return EepromImage()
             .Add("PAD     ", 1, BlockData().To(0x100))
             .Add(kBasic, 1, Basic(""), 0x100000000 - 0x100)
             .Last()
             .Build(16384);
       },
       0, "FAILED_SN"},
      {"header at the window's end",
       [] { return EepromImage().Add("PAD     ", 1, BlockData().To(0x3FE8)).Last().Build(16384, 0); }, 0, "FAILED_SN"},
      {"block end past the window",
       [] { return EepromImage().Add("PAD     ", 1, BlockData().To(0x3FE8), 0x3FF0).Last().Build(16384, 0); }, 0,
       "FAILED_SN"},
      {"short block before BASIC",
       [] {
         // A length of 4 puts the next block at 20, inside the PAD header. The 332 bytes of BASIC
         // and the 18 of LAST are copied there, and the walk must follow the length to find them.
         std::vector<uint8_t> i = EepromImage().Add("PAD     ", 1, BlockData(), 4).Build(16384, 0);
         std::vector<uint8_t> rest = EepromImage().Add(kBasic, 1, Basic("")).Last().Build(16384, 0);
         std::copy(rest.begin() + 16, rest.begin() + 16 + 332 + 18, i.begin() + 20);
         return i;
       },
       1, "SPD-01234"},
      {"short LAST", [] { return EepromImage().Add(kBasic, 1, Basic("")).Last(4).Build(16384); }, 1, "SPD-01234"},
      {"BASIC too short for its readers",
       [] { return EepromImage().Add(kBasic, 1, BlockData().Str("ZYN318", 16).To(50)).Last().Build(16384); }, 1,
       "FAILED_SN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& device = Usb2Device(c.image());
    uint8_t out[400];
    EXPECT_EQ(device.ParseEEPROMBlock(kBasic, kMap, 332, out, 0x50), c.parse);
    EXPECT_STREQ(device.GetBoardSerialNumber(), c.serial);
    // The option is readable in the same cases as the serial number. The last BASIC parses but
    // ends at 50, before the serial number at 66 and the option at 100, so both fail.
    EXPECT_EQ(device.ReadOptionFromZYNXPUEeprom(), std::strcmp(c.serial, "FAILED_SN") != 0 ? 1 : 0);
    DeleteZYNControlUnit(m_cu);
    m_cu = nullptr;
    m_usb->Unplug(*m_usb2);
  }
}

TEST_F(Gen5EepromTest, LongReadsGoInChunksOf128Bytes) {
  // Steps of 7 make bytes 128 apart differ, so a chunk fetched twice or out of place would show.
  std::vector<uint8_t> image(1024);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = uint8_t(i * 7);
  auto& device = Usb2Device(image);
  m_processor->ClearLog();
  std::vector<uint8_t> out(300);
  EXPECT_EQ(device.ReadEEPROMXB(0x40, 0x50, 300, out.data()), 1);
  // 300 bytes split into 128, 128 and 44: three commands 210, and one 211 for each four bytes.
  EXPECT_EQ(m_processor->CountOf(210), 3u);
  EXPECT_EQ(m_processor->CountOf(211), 32u + 32u + 11u);
  EXPECT_EQ(out, std::vector<uint8_t>(image.begin() + 0x40, image.begin() + 0x40 + 300));

  EXPECT_EQ(device.ReadEEPROMXB(0, 0x50, 300, nullptr), 0);
  EXPECT_EQ(device.GetLastError(), 0x7001);
  // 6 is not a multiple of four, hence 0x7000. Further down 8 would do, but with revision 10817,
  // picked up by GetRevision, the read is refused with 0x7002.
  EXPECT_EQ(device.ReadEEPROMXB(0, 0x50, 6, out.data()), 0);
  EXPECT_EQ(device.GetLastError(), 0x7000);
  m_processor->revision_low = 10817;
  device.GetRevision();
  EXPECT_EQ(device.ReadEEPROMXB(0, 0x50, 8, out.data()), 0);
  EXPECT_EQ(device.GetLastError(), 0x7002);
}

TEST_F(Gen5EepromTest, LivenessAndSerialOfABlankEeprom) {
  auto& device = Usb2Device(std::vector<uint8_t>(64, 0xFF));
  EXPECT_EQ(device.IsAlive(), 0);
  unsigned int status = 9;
  // Returning 1 means that a status was obtained; the 0 in status agrees with IsAlive.
  EXPECT_EQ(device.GetDeviceStatus(&status), 1);
  EXPECT_EQ(status, 0u);
  EXPECT_STREQ(device.GetBoardSerialNumber(), "FAILED_SN");
  // With no calibration block the read fails and the gains stand at 1024.
  EXPECT_EQ(device.ReadFactoryCalibration(), 0);
  EXPECT_EQ(device.FactoryGain(1)[3], 1024);
  m_processor->Eeprom(0x50)[3] = '1';
  // Liveness hangs on the first four bytes, and the new answer shows that the earlier one was not
  // kept.
  std::memcpy(m_processor->Eeprom(0x50).data(), "0001", 4);
  EXPECT_EQ(device.IsAlive(), 1);
}

TEST_F(Gen5EepromTest, FactoryCalibrationFromItsBlock) {
  BlockData cal;
  // Each of the four records holds gain and offset for set 0, then for set 1. Offsets are signed:
  // record 3 stores -5 - 3 as 0xFFF8, and it must come back as -8.
  for (int k = 0; k < 4; ++k)
    cal.U16(1000 + k).U16(uint16_t(-5 - k)).U16(1100 + k).U16(7 + k);
  auto& device = Usb2Device(Image(EepromImage().Add("ZYNPRCAL", 1, cal).Last()));
  EXPECT_EQ(device.ReadFactoryCalibration(), 1);
  EXPECT_EQ(device.FactoryGain(0)[2], 1002);
  EXPECT_EQ(device.FactoryOffset(0)[3], -8);
  EXPECT_EQ(device.FactoryGain(1)[0], 1100);
  EXPECT_EQ(device.FactoryOffset(1)[1], 8);
  // User calibration succeeds although the chain holds just ZYNPRCAL, and its gain is 1024.
  EXPECT_EQ(device.ReadUserCalibration(), 1);
  EXPECT_EQ(device.UserGain()[3], 1024);
}

TEST_F(Gen5EepromTest, AUsbOnlyBoardOnPcieIsRefusedAndReset) {
  BoardProfile profile = profiles::Gen5Pcie();
  profile.processor.eeproms[0x50] = Image(EepromImage().Add(kBasic, 1, Basic("-USB")).Last());
  Place(profile);
  EXPECT_EQ(Find(), 0);
  EXPECT_THAT(ErrorLines(), HasSubstr("ERROR:8001"));
  EXPECT_THAT(DeviceLog(), HasSubstr("Device is USB only. Not usable as PCIe/PXIe.\n"));
  // The reset shows as a write to offset 0 with bit 0 set; the whole log is searched, since its
  // place there does not matter.
  bool pulsed = false;
  for (const auto& w : m_node->board.WriteLog())
    pulsed = pulsed || (w.first == 0 && (w.second & 1));
  EXPECT_TRUE(pulsed);
}
