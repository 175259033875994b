// The Gen7 calibration reader over an EEPROM directory from the input: every
// block reader in bring-up order, then every getter, whose answers must stay
// within the reader's own tables.
//
// Input: one byte of getter arguments, then the EEPROM image from address 4.
#include "FuzzInput.h"
#include "FuzzLogger.h"
#include "ImageSpiBus.h"
#include "eeprom/EepromLayout.h"
#include "eeprom/HWMod_SPIEEPROM.h"
#include "gen7/ZYNGen7_EECalibration.h"

#include <cstring>
#include <vector>

using namespace zynfuzz;

namespace {
constexpr size_t kSize = 20000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int arg = int(int8_t(in.Byte()));
  const uint8_t* rest = nullptr;
  const size_t n = in.Take(kSize, rest);
  std::vector<uint8_t> image(4 + n);
  std::memcpy(image.data(), zyn::eeprom::kMapVersion, 4);
  if (n != 0)
    std::memcpy(image.data() + 4, rest, n);

  ImageSpiBus bus(image);
  HWMod_SPIEEPROM eeprom(&bus, &Logger());
  eeprom.Init(0, 16384, 65536);
  eeprom.InitCache();

  ZYNGen7_EECalibration cal(&Logger());
  cal.Init(&eeprom);
  cal.ReadBasicBlock();
  cal.ReadZYN21Block();
  cal.ReadGainAndOffsetBlock();
  cal.ReadAdjBiasBlock();
  cal.ReadDCAFECalBlock();
  cal.ReadEthernetBlock();
  cal.ReadInpRangeBlock();

  if (cal.GetNofChannels() > 4 || cal.GetInputRangeCal()->NofInputRanges > kZYNInputRangesMax)
    Violated();
  if (std::strlen(cal.GetProductName()) > 15 || std::strlen(cal.GetBoardOptions()) > 31)
    Violated();
  for (int channel : {arg, 1, 2, 3, 4}) {
    cal.GetChannelCLKDelay(channel);
    cal.IsInterleaved(channel);
    cal.IsDCCoupled(channel);
    cal.GetADC(channel);
    cal.GetADCCore(channel);
    cal.GetBiasDACOutput(channel);
    cal.GetBiasSlope(channel);
    cal.GetBiasZCode(channel);
    cal.GetInputOffsetDefault(channel);
    cal.GetGain(channel);
    cal.GetOffset(channel);
    cal.GetFrontendNum(channel);
  }
  cal.GetNofParallelSamples();
  return 0;
}
