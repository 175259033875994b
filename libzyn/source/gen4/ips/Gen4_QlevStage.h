// What the combine and gain stages of the range extension share: a FEATURES
// register at 0x28 whose bit 0 tells the stage is present, and three
// cacheable registers; a reported bits per sample checked against their fields.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

class Gen4_QlevStage : public Gen4_IpPaged {
public:
  int Enumerate(unsigned base_address) override;

  // False when not enumerated (no message); a failed read answers true.
  bool IsPresent();
  // Like IsPresent, logging a missing or absent IP.
  bool EnsurePresent();

protected:
  static constexpr unsigned FEATURES = 0x28;

  Gen4_QlevStage(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}
  ~Gen4_QlevStage() = default;

  int ReadFeatures(unsigned& features);
  // A bits per sample the stage reported, refused (-9) past the max_bits
  // its fields hold.
  int CheckBitsPerSample(int bits, int max_bits);
};
