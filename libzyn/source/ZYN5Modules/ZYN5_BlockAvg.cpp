/*
 * Checks and writes the block size and scale factor of the averaging module. Each setter validates
 * its argument, writes the register and only then updates the cached member, which GetBlockSize
 * returns without hardware access.
 */
#include "ZYN5Modules/ZYN5_BlockAvg.h"

using zyn56::kAbsent;

const unsigned int ZYN5_BlockAvg::m_rf_addr[10][2] = {
    {0x00, kAbsent}, {0x04, kAbsent}, {0x08, kAbsent}, {0x0C, kAbsent}, {0x10, kAbsent},
    {0x14, kAbsent}, {0x18, kAbsent}, {0x1C, kAbsent}, {0x20, kAbsent}, {0x24, kAbsent}};
namespace {
constexpr unsigned int kBlockSize = 6, kScale = 7;
}

ZYN5_BlockAvg::ZYN5_BlockAvg(GenMod_Register* reg, ZYNTraceLogger* logger)
    : ZYN56_Module(reg, logger, zyn56::kZYN5BlockAvg, m_rf_addr, 10, 5) {}

// Zero in the size register means a block of one sample, because SetBlockSize stores size - 1.
int ZYN5_BlockAvg::Reset() {
  GENMOD_BOUND_OR_FAIL("Reset");
  return Write(kBlockSize, 0, 0) && Write(kScale, 0, 0);
}

int ZYN5_BlockAvg::SetBlockSize(unsigned int size) {
  GENMOD_BOUND_OR_FAIL("SetBlockSize");
  // A power of two shares no bits with its predecessor: 8 & 7 is 0, while 12 & 11 is 8 and is
  // refused. Zero needs its own test, as it would pass the bit test.
  if (size == 0 || (size & (size - 1)) != 0) {
    ZYN56_ERROR("SetBlockSize", "Requested block size (%d) is not a power of 2 (2^n) or not > 0.\n", int(size));
    return 0;
  }
  if (size > kMaxBlockSize) {
    ZYN56_ERROR("SetBlockSize", "Requested block size (%d) is to large.\n", int(size));
    return 0;
  }
  if (!Write(kBlockSize, 0, size - 1))
    return 0;
  m_block_size = size;
  return 1;
}

int ZYN5_BlockAvg::SetScaleFactor(unsigned int factor) {
  GENMOD_BOUND_OR_FAIL("SetScaleFactor");
  if (factor > kMaxScaleFactor) {
    ZYN56_ERROR("SetScaleFactor", "Requested scale factor (%d) is to large.\n", int(factor));
    return 0;
  }
  if (!Write(kScale, 0, factor))
    return 0;
  m_scale_factor = factor;
  return 1;
}

int ZYN5_BlockAvg::GetBlockSize(unsigned int* size) const {
  if (!size)
    return 0;
  *size = m_block_size;
  return 1;
}
