// The board EEPROM as the device reads it: a directory walked over the bus
// into the cache, then every block parsed and queried. The image is the
// board's; the map version is always in place so every input is walked.
//
// Input: one byte choosing the bus (SPI or system manager), a byte of
// query arguments, then the EEPROM image from address 4.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ImageSpiBus.h"
#include "ZYNTraceLogger.h"
#include "eeprom/EEBlock_Bias.h"
#include "eeprom/EEBlock_ChannelClock.h"
#include "eeprom/EEBlock_GainRange.h"
#include "eeprom/EEBlock_Identity.h"
#include "eeprom/EEBlock_Model.h"
#include "eeprom/EepromLayout.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "eeprom/HWMod_SystemManagerEEPROM.h"
#include "gen4/Gen4_SystemManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zynfuzz;

namespace {

// With the four version bytes in front, an image can reach 20004 bytes, more than the 16384 given
// to the SPI Init below, so a directory can run past that size as well as past the end of the
// image.
constexpr size_t kSize = 20000;


// Plays the system manager for one EEPROM sector: TransactionImmediate describes the sector,
// Transaction reads its bytes.
class Manager : public Gen4_SystemManager {
public:
  Manager(ZYNTraceLogger& logger, const std::vector<uint8_t>& image) : Gen4_SystemManager(logger), m_image(image) {}
  int TransactionImmediate(unsigned short command, void const*, unsigned long, void* reply,
                           unsigned long reply_size) override {
    // A command or reply size other than these two leaves the reply untouched and still returns 0.
    if (command == HWMod_SystemManagerEEPROM::kCommandSectorCount && reply_size == 4) {
      const uint32_t one = 1;
      std::memcpy(reply, &one, 4);
    } else if (command == HWMod_SystemManagerEEPROM::kCommandSectorMap && reply_size == 60) {
      // Zeroed first, so the fields not set here reach the reader as zeros. The label is the one
      // sector.Init is given, and the size counts the version bytes too.
      HWMod_SystemManagerEEPROM::SectorRecord r{};
      r.size = uint32_t(m_image.size());
      std::strcpy(r.label, "Motherboard");
      std::memcpy(reply, &r, 60);
    }
    return 0;
  }
  // The command is ignored: each call is a read at the address in the request's first four bytes,
  // in host byte order. With a 104-byte image, 8 bytes from address 100 give four image bytes,
  // then four 0xFF.
  int Transaction(unsigned short, void const* request, unsigned long, void* reply, unsigned long reply_size) override {
    uint32_t address;
    std::memcpy(&address, request, 4);
    for (unsigned long i = 0; reply && i < reply_size; ++i)
      static_cast<uint8_t*>(reply)[i] = address + i < m_image.size() ? m_image[address + i] : 0xFF;
    return int(reply_size);
  }

private:
  // Held by reference, so the image must outlive the manager and keep its size.
  const std::vector<uint8_t>& m_image;
};

const char* const kTags[] = {
    zyn::eeprom::kTagBasic,    zyn::eeprom::kTagCalDate,  zyn::eeprom::kTagFeatures, zyn::eeprom::kTagChannels,
    zyn::eeprom::kTagClockSys, zyn::eeprom::kTagDelayLin, zyn::eeprom::kTagTrigDel,  zyn::eeprom::kTagRefCal,
    zyn::eeprom::kTagGainOffs, zyn::eeprom::kTagInpRang2, zyn::eeprom::kTagInpRange, zyn::eeprom::kTagAdcRange,
    zyn::eeprom::kTagDcAfeCal, zyn::eeprom::kTagAdjBias,  zyn::eeprom::kTagAdjBias2, zyn::eeprom::kTagZyn5,
    zyn::eeprom::kTagZyn6,     zyn::eeprom::kTagPrCal,    zyn::eeprom::kTagLast};

// Parse results are ignored on purpose of coverage: the queries also run on blocks that were
// absent or refused. Both a and b are 0 to 15.
void ParseAll(HWMod_EEPROM* e, int a, int b) {
  ZYNTraceLogger* l = &Logger();
  EEBlock_BASIC basic(l);
  basic.Parse(e);
  EEBlock_CALDATE caldate(l);
  caldate.Parse(e);
  char buffer[124];
  caldate.EncodeBlock(buffer, sizeof buffer);
  EEBlock_FEATURES features(l);
  features.Parse(e);
  features.HasFeature(unsigned(a));
  EEBlock_CHANNELS channels(l);
  channels.Parse(e);
  channels.__ZYN43EarlyUnitCompatibility();
  channels.SelectMode(b);
  int value = 0;
  channels.GetNofChannels(value);
  channels.GetAfeChannel(a, value);
  EEBlock_CLOCKSYS clocksys(l);
  clocksys.Parse(e);
  EEBlock_DELAYLIN delaylin(l);
  delaylin.Parse(e);
  // The offset runs from -8 to 7, so both signs are tried, with b scaled to 0 to 15000.
  delaylin.CalculateRelativeDACValue(0, float(a) - 8, b * 1000, &value);
  EEBlock_TRIGDEL trigdel(l);
  trigdel.Parse(e);
  trigdel.InterpolateIdelays(b, float(a) * 1e8f);
  trigdel.GetDelayValue(1, a, b);
  trigdel.FindClosestSampleRate(1, 1e9f);
  float f = 0;
  trigdel.GetInterpolatedDelayValue(a, f);
  trigdel.LogInfo();
  EEBlock_REFCAL refcal(l);
  refcal.Parse(e);
  EEBlock_GAINOFFS gainoffs(l);
  gainoffs.Parse(e);
  gainoffs.__ZYN43EarlyUnitCompatibility();
  gainoffs.SelectMode(unsigned(b));
  gainoffs.GetGain(unsigned(a), &value);
  std::vector<char> encoded(20 + 4 * 255 * 255);
  gainoffs.EncodeBlock(encoded.data(), unsigned(encoded.size()));
  EEBlock_INPRANG2 inprang2(l);
  inprang2.Parse(e);
  inprang2.FindBestMatch(a, b, 500, value);
  inprang2.GetNominalInputRange(a, b, 0);
  EEBlock_INPRANGE inprange(l);
  // Maps a to 1 to 8, never 0; a = 8 gives 1 again.
  inprange.Parse(e, 1 + a % 8);
  inprange.GetInputRange(a, b);
  inprange.GetAttWord(0, b);
  EEBlock_ADCRANGE adcrange(l);
  adcrange.Parse(e);
  unsigned short range = 0;
  adcrange.GetFullScaleRange(unsigned(a), unsigned(b), range);
  adcrange.LogInfo();
  EEBlock_DCAFECAL dcafecal(l);
  dcafecal.Parse(e);
  dcafecal.LogInfo();
  EEBlock_ADJBIAS adjbias(l);
  adjbias.Parse(e);
  adjbias.GetZCode(a);
  EEBlock_ADJBIAS2 adjbias2(l);
  adjbias2.Parse(e);
  // A second fill of the same object from the same EEPROM, so the calls after it work on what both
  // parses left.
  adjbias2.ParseFromAdjbiasBlock(e);
  adjbias2.__ZYN43EarlyUnitCompatibility();
  adjbias2.SelectMode(b);
  adjbias2.GetDefaultOffset(a, value);
  EEBlock_ZYN5 zyn5(l);
  zyn5.Parse(e);
  zyn5.GetClockDelay(unsigned(a), unsigned(b));
  EEBlock_ZYN6 zyn6(l);
  zyn6.Parse(e);
  unsigned dac = 0;
  zyn6.CalculateRelativeDACValue(float(a) - 8, unsigned(b) * 1000, &dac);
  zyn6.GetADCGain(1 + a % 2, b % 4, 0);
  EEBlock_ZYNPRCAL prcal(l);
  prcal.Parse(e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool spi = (in.Byte() & 1) == 0;
  const uint8_t args = in.Byte();
  const uint8_t* rest = nullptr;
  const size_t n = in.Take(kSize, rest);
  std::vector<uint8_t> image(4 + n);
  std::memcpy(image.data(), zyn::eeprom::kMapVersion, 4);
  // With nothing taken, rest may still be null, which memcpy must not be given even for zero
  // bytes.
  if (n != 0)
    std::memcpy(image.data() + 4, rest, n);

  ImageSpiBus bus(image);
  HWMod_SPIEEPROM spi_eeprom(&bus, &Logger());
  Manager manager(Logger(), image);
  HWMod_SystemManagerEEPROM sector(manager, Logger());
  HWMod_EEPROM* e = &spi_eeprom;
  // Stays 0 when the cache is not filled; the loop below then treats any block found as a
  // violation.
  size_t cached = 0;
  if (spi) {
    // 65536 is as far as two address bytes reach, and ImageSpiBus decodes just two.
    spi_eeprom.Init(0, 16384, 65536);
    if (spi_eeprom.InitCache())
      cached = spi_eeprom.CachedSize();
  } else {
    sector.Init("Motherboard");
    e = &sector;
    if (sector.InitCache())
      cached = sector.CachedSize();
  }
  // Every block found lies whole within the cache.
  for (const char* tag : kTags) {
    unsigned offset = 0, length = 0;
    unsigned char* block = nullptr;
    // A tag that is not found is fine, but once GetBlockPointer finds one, FindBlock must too. The
    // sum is 64-bit because offset 0xFFFFFFF0 plus length 32 would wrap to 16 and pass.
    if (e->GetBlockPointer(tag, &block, &length, nullptr) == 1 &&
        (e->FindBlock(tag, &offset, &length, nullptr) != 1 || uint64_t(offset) + length > cached || length < 18))
      Violated();
  }
  // Runs even when no cache was filled. The low half of args is a, the high half b: 0x3A gives a =
  // 10, b = 3.
  ParseAll(e, args & 15, args >> 4);
  return 0;
}
