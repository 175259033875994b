#include "ZYNExt.h"

#include <cstdio>

namespace {
const char kNoPartNumber[] = "NOT-INX-USE-X";
} // namespace

ZYNExt::ZYNExt(HWIF* hwif) : ZYNGen5_6(nullptr, hwif) {}

int ZYNExt::Open() {
  // Opened again after a close: the reads run again.
  ReopenReads();
  return 1;
}

int ZYNExt::GetProductFamily(unsigned int* family) {
  if (family != nullptr)
    *family = 1;
  return 1;
}

char* ZYNExt::GetUserLogicPartNumber() {
  std::snprintf(m_ul_part_number, sizeof m_ul_part_number, "%s", kNoPartNumber);
  return m_ul_part_number;
}

char* ZYNExt::GetNGCPartNumber() {
  std::snprintf(m_ngc_part_number, sizeof m_ngc_part_number, "%s", kNoPartNumber);
  return m_ngc_part_number;
}
