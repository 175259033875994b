// The clock-system set of the Gen4 products: its defaults and its
// validation, which differ between the products only in the rows of a
// table and in what the board tells about itself.
#pragma once

#include "ZYNApi.h"

#include <cstdint>

class EEBlock_CHANNELS;
class EEBlock_CLOCKSYS;
class EEBlock_DELAYLIN;
class ZYNTraceLogger;

class Gen4_ClockSystem {
public:
  enum Product { kZyn43, kZyn47 };
  static constexpr int kSize = 56;

  // What the validation needs to know of the board.
  struct Board {
    // ADC cores per channel, and the result of asking the firmware (ZYN47).
    int adc_cores_result = 0;
    int adc_cores = 1;
    // Highest sample rate of channel 1 in MHz, when the calibration has one.
    bool has_rate_limit = false;
    int rate_limit_mhz = 0;
    // The feature bit of clock-delay adjustment and its calibration.
    bool delay_feature = false;
    bool has_delay_calibration = false;
    // The internal reference of the clock-system calibration.
    bool has_clocksys = false;
    float internal_reference = 0;
  };

  // The board facts from the calibration blocks; the caller adds the
  // feature bit and (ZYN47) the ADC cores.
  static Board FromBlocks(EEBlock_CHANNELS& channels, const EEBlock_DELAYLIN& delaylin,
                          const EEBlock_CLOCKSYS& clocksys);

  // The defaults: 56, or -9 when the calibration has no default rate.
  static int Initialize(EEBlock_CHANNELS& channels, const EEBlock_CLOCKSYS& clocksys,
                        ZYNClockSystemParameters& parameters);
  // 56, or the code of the last failing check (-1 or -8); every check runs
  // and logs, except that the delay range and a failed core query end it.
  static int Validate(Product product, const ZYNClockSystemParameters& parameters, const Board& board,
                      ZYNTraceLogger* logger);
  // The information line naming the reference source of an application,
  // or null when the product cannot apply that source.
  static const char* ReferenceText(Product product, int32_t source);
};
