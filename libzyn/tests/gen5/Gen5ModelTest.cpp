/*
 * Turns a product description into a simulated Gen5 board and prepares the fixture that runs the
 * library's own device classes on it. The board is placed first, then its processor gets the
 * register bank and algorithm FPGA, and the data path is connected before a test looks for
 * devices.
 */
#include "Gen5ModelTest.h"

namespace zyntest {

BoardProfile Gen5ModelBoard(const Gen5Board& board, const std::string& eeprom_name) {
  const bool pcie = board.transport == BoardTransport::kPCIe, usb3 = board.transport == BoardTransport::kUsb3;
  BoardProfile p = pcie ? profiles::Gen5Pcie() : usb3 ? profiles::Gen5Usb3() : profiles::Gen5Usb2();
  p.product_id = board.product;
  p.dma_engine = 0;
  const std::string name = eeprom_name.empty() ? board.name : eeprom_name;
  p.processor.eeproms[0x50] = BasicImage(pcie ? "-PCIe" : usb3 ? "-USB3" : "-USB", "SPD-05318", name);
  return p;
}

void Gen5ModelTest::SetUp() {
  Gen5DeviceTest::SetUp();
  // Must follow the base SetUp, which installs a hook that returns test models.
  zyn::SetDeviceClassHook(nullptr); // the library's own classes
}

Gen5Processor& Gen5ModelTest::Board(const BoardProfile& profile, uint32_t alg_revision) {
  Gen5Processor& p = Place(profile);
  p.UseBank(rb_classic);
  p.packed_data = true;
  m_alg = std::make_unique<Gen5AlgFpga>(p, alg_revision);
  FeedDataPath(p);
  return p;
}

uint32_t Gen5ModelTest::Reg(const char* name) const {
  uint32_t address = 0;
  zyn::gen5::FindRegister(rb_classic, name, &address);
  return m_processor->Register(address);
}

} // namespace zyntest
