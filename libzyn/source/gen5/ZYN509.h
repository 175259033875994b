// The ZYN509: two 14-bit channels as on the ZYN517, with 16-bit samples
// copied straight through, synchronised sample skip and a DC-coupled
// ("-DCLN") variant.
#pragma once

#include "gen5/ZYN517.h"

class ZYN509 : public ZYN517 {
public:
  static constexpr unsigned int kProductId = 1;

  explicit ZYN509(HWIF* hwif) : ZYN517(hwif) {}

  int Open() override;
  int ConfigureDeviceDefault() override;
  int GetZYNType() override { return 509; }
  int ParseSampleData(unsigned int cycle_offset, unsigned int sub, unsigned int done, unsigned int limit) override {
    return Gen5TwoChannelParse(cycle_offset, sub, done, limit, true);
  }
  // Bit 31 asks for the skip to be synchronised on the board.
  int SetSampleSkip(unsigned int skip) override;
  int SetAfeSwitch(unsigned int afe) override;

private:
  int Configure();
};
