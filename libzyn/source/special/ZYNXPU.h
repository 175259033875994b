// The ZYNXPU signal-processing card: the host writes data blocks to its
// data endpoint, the user logic processes them and the host fetches
// fixed-length result blocks through the transport's receive path.
#pragma once

#include "special/ZYNV6Endpoint.h"

extern const regdef rb_zynxpu[];

class ZYNXPU : public ZYNV6Endpoint {
public:
  static constexpr unsigned int kProductId = 15;

  explicit ZYNXPU(HWIF* hwif);
  ~ZYNXPU() override;

  int GetZYNType() override { return 1; }
  int GetProductID() override { return int(kProductId); }
  int SetSendLength(unsigned int words) override;
  int Open() override { return OpenAs("ZYNXPU", true); }
  int ConfigureDeviceDefault() override;

#define ZYN_SB_REFUSE_kBoth ZYN_SB_REFUSE
#define ZYN_SB_REFUSE_kZynxpuOnly ZYN_SB_REFUSE
#define ZYN_SB_REFUSAL(result, name, params, boards) ZYN_SB_REFUSE_##boards(result, name, params)
#include "special/SpecialBoardRefusals.def"
#undef ZYN_SB_REFUSE_kBoth
#undef ZYN_SB_REFUSE_kZynxpuOnly
};
