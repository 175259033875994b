// The ZYN326: the ZYN318's one channel on two lanes with 14-bit samples, an
// interleaving IP that raises a done flag, and a newer command set for its
// calibration table.
#pragma once

#include "gen5/ZYN318.h"

class ZYN326 : public ZYN318 {
public:
  static constexpr unsigned int kProductId = 3;

  explicit ZYN326(HWIF* hwif) : ZYN318(hwif) {}
  ~ZYN326() override { EndReads(); }

  int Open() override;
  int ConfigureDeviceDefault() override { return ConfigureOneChannel(23, true); }
  int GetZYNType() override { return 326; }

  // The exchange waits for the IP's done flag (both forms).
  int SendIPCommand(unsigned int ip, unsigned int command, unsigned int value1, unsigned int value2,
                    unsigned int* answer) override;
  int SendIPCommand(unsigned char ip, unsigned char command, unsigned int value1, unsigned int value2,
                    unsigned int* answer) override;
  int SetInterleavingIPCalibration(unsigned char ip, unsigned int* values) override;
  int GetInterleavingIPCalibration(unsigned char ip, unsigned int* values) override;

private:
  int OldTableTransfer(unsigned char ip, unsigned int* values, bool upload);
  int NewTableTransfer(unsigned int* values, bool upload);
  int Command(unsigned int command, unsigned int value1, unsigned int value2, unsigned int* answer);
  unsigned int m_extra_wait = 0;
};
