// The base of the RF units: no register bank; the units speak through the
// transport's virtual registers.
#pragma once

#include "gen56/ZYNGen5_6.h"

class ZYNExt : public ZYNGen5_6 {
public:
  explicit ZYNExt(HWIF* hwif);

  int Open() override;
  int GetProductFamily(unsigned int* family) override;
  char* GetUserLogicPartNumber() override;
  char* GetNGCPartNumber() override;
};
