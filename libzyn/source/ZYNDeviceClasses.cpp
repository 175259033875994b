// The device classes of this build, a row per product id: adding a class
// to the factory is adding its row.
#include "ZYNDeviceFactory.h"
#include "gen4/ZYN43.h"
#include "gen4/ZYN47.h"
#include "gen5/M7700.h"
#include "gen5/RX540.h"
#include "gen5/TX540.h"
#include "gen5/ZYN318.h"
#include "gen5/ZYN326.h"
#include "gen5/ZYN509.h"
#include "gen5/ZYN517.h"
#include "gen6/Gen6Twin.h"
#include "gen6/ZYN721.h"
#include "gen6/ZYN9000.h"
#include "gen7/EV12AS350_EVM.h"
#include "gen7/ZYN21.h"
#include "special/BKU.h"
#include "special/RXT23.h"
#include "special/VexloAA.h"
#include "special/ZYNXPU.h"
#include "zyn5/ZYN5.h"
#include "zyn5/ZYNVirtual.h"
#include "zyn6/ZYN6.h"

namespace zyn {

namespace {

struct DeviceClassRow {
  unsigned int product_id;
  ZYN* (*create)(HWIF* transport);
};

template <class Device>
ZYN* Create(HWIF* transport) {
  return new Device(transport);
}

ZYN* CreateZyn21(HWIF* transport) { return new ZYN21(transport, false); }
ZYN* CreateZyn19(HWIF* transport) { return new ZYN21(transport, true); }
ZYN* CreateRxt23(HWIF* transport) { return new RXT23(transport, 1); }
ZYN* CreateRxt23Rf(HWIF* transport) { return new RXT23(transport, 2); }

constexpr DeviceClassRow kDeviceClasses[] = {
    {ZYN43::kProductId, Create<ZYN43>},
    {ZYN47::kProductId, Create<ZYN47>},
    {ZYN21::kProductId, CreateZyn21},
    {ZYN21::kZyn19ProductId, CreateZyn19},
    {EV12AS350_EVM::kProductId, Create<EV12AS350_EVM>},
    {M7700::kProductId, Create<M7700>},
    {TX540::kProductId, Create<TX540>},
    {RX540::kProductId, Create<RX540>},
    {ZYN318::kProductId, Create<ZYN318>},
    {ZYN326::kProductId, Create<ZYN326>},
    {ZYN517::kProductId, Create<ZYN517>},
    {ZYN509::kProductId, Create<ZYN509>},
    {VexloAA::kProductId, Create<VexloAA>},
    {ZYN721::kProductId, Create<ZYN721>},
    {ZYN305::kProductId, Create<ZYN305>},
    {ZYN504::kProductId, Create<ZYN504>},
    {ZYN9000::kProductId, Create<ZYN9000>},
    {ZYN5::kProductId, Create<ZYN5>},
    {ZYN6::kProductId, Create<ZYN6>},
    {ZYNVirtual::kProductId, Create<ZYNVirtual>},
    {BKU::kProductId, Create<BKU>},
    {ZYNXPU::kProductId, Create<ZYNXPU>},
    {RXT23::kProductId, CreateRxt23},
    {RXT23::kRfProductId, CreateRxt23Rf},
};

} // namespace

ZYN* CreateDeviceOfClass(unsigned int product_id, HWIF* transport) {
  for (const DeviceClassRow& row : kDeviceClasses)
    if (row.product_id == product_id)
      return row.create(transport);
  return nullptr;
}

} // namespace zyn
