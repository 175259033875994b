// Driver of the ZYN5 block-averaging module: each block of consecutive
// samples of a channel becomes one scaled output sample.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

class ZYN5_BlockAvg : public ZYN56_Module {
public:
  static constexpr unsigned int kMaxBlockSize = 128;
  static constexpr unsigned int kMaxScaleFactor = 21;
  ZYN5_BlockAvg(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Reset();
  int SetBlockSize(unsigned int size);
  int SetScaleFactor(unsigned int factor);
  int GetBlockSize(unsigned int* size) const;

private:
  static const unsigned int m_rf_addr[10][2];
  unsigned int m_block_size = 1;
  unsigned int m_scale_factor = 0;
};
