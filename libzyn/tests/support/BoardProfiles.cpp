/*
 * Builds the board descriptions that simulated boards start from. Each builder returns a fresh
 * value, so a test can change its copy without affecting another. Two base helpers set identity
 * and transport, and a third adds the on-board processor. What they leave alone keeps the header's
 * defaults.
 */
#include "BoardProfiles.h"

#include "ZYNConstants.h"

namespace zyntest {

// An explicit id wins; 0 means derive it. Product 35 (0x23) gives 0x3023 behind a USB 3 bridge and
// stays 0x23 on other transports.
uint16_t BoardProfile::UsbProductId() const {
  if (usb_product_id != 0)
    return usb_product_id;
  // A USB 3 bridge announces its board's product id with 0x3000 added.
  return uint16_t(transport == BoardTransport::kUsb3 ? product_id | 0x3000 : product_id);
}

namespace profiles {

namespace {

BoardProfile Pcie(uint32_t product_id) {
  BoardProfile p;
  p.product_id = product_id;
  p.transport = BoardTransport::kPCIe;
  p.bus = 3;
  p.address = 4;
  p.dma_channels = 2;
  return p;
}

// Leaves dma_engine at its default of 2, so a board with the classic engine must set 0 afterwards.
BoardProfile Usb(uint32_t product_id, BoardTransport transport, uint32_t bus, uint32_t address) {
  BoardProfile p;
  p.product_id = product_id;
  p.transport = transport;
  p.vendor_id = zyn::kUsbVendorId;
  p.bus = bus;
  p.address = address;
  return p;
}

} // namespace

BoardProfile Zyn5Pcie() { return Pcie(35); }

BoardProfile Zyn43Pcie() { return Pcie(49); }

BoardProfile Zyn5Usb3() {
  BoardProfile p = Usb(35, BoardTransport::kUsb3, 2, 9);
  p.dma_engine = 0;
  return p;
}

BoardProfile Zyn43Usb3() { return Usb(49, BoardTransport::kUsb3, 2, 9); }

BoardProfile Zyn318Usb2() {
  BoardProfile p = Usb(5, BoardTransport::kUsb2, 1, 4);
  p.bcd_device = 0x0203;
  return p;
}

BoardProfile ConfigurationManager() {
  BoardProfile p = Usb(50, BoardTransport::kSystemManager, 1, 5);
  p.eeprom = {{0x10, 0x5A}, {0x8010, 0xC3}};
  return p;
}

namespace {
BoardProfile WithProcessor(BoardProfile p) {
  p.processor.present = true;
  p.processor.revision_low = 0x5A00;
  p.processor.revision_high = 0;
  return p;
}
} // namespace

BoardProfile Gen5Pcie() { return WithProcessor(Pcie(5)); }

BoardProfile Gen5Usb3() {
  BoardProfile p = Usb(5, BoardTransport::kUsb3, 2, 9);
  p.dma_engine = 0;
  return WithProcessor(p);
}

// Keeps the base profile's bcdDevice 0x0203.
BoardProfile Gen5Usb2() { return WithProcessor(Zyn318Usb2()); }

BoardProfile Gen6Pcie() { return WithProcessor(Pcie(20).At(3, 5)); }

// Any transport other than the two USB ones yields the PCIe board. Unlike Gen6Pcie, this also
// marks the gen6 part present.
BoardProfile Gen6Board(BoardTransport transport) {
  BoardProfile p;
  if (transport == BoardTransport::kUsb3) {
    p = Usb(20, transport, 2, 9);
    p.dma_engine = 0;
  } else if (transport == BoardTransport::kUsb2) {
    p = Usb(20, transport, 1, 4);
  } else {
    p = Pcie(20).At(3, 5);
  }
  p = WithProcessor(p);
  p.processor.gen6.present = true;
  return p;
}

} // namespace profiles

} // namespace zyntest
