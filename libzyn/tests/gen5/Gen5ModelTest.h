// Gen5 model boards as an application finds them: the product's profile on
// USB 2.0 or PCIe with its EEPROM (product name, options), the on-board
// processor with its algorithm FPGA, and DRAM filled by the packer.
#pragma once

#include "Gen5AlgFpga.h"
#include "Gen5DeviceTest.h"
#include "gen5/ZYN318.h"

#include <memory>
#include <string>

namespace zyntest {

struct Gen5Board {
  const char* name;
  uint32_t product;
  BoardTransport transport;
};

inline std::string PrintBoard(const testing::TestParamInfo<Gen5Board>& info) {
  const BoardTransport t = info.param.transport;
  return std::string(info.param.name) + (t == BoardTransport::kPCIe   ? "Pcie"
                                         : t == BoardTransport::kUsb3 ? "Usb3"
                                                                      : "Usb2");
}

// A test name from a label: its letters and digits, the rest as '_'.
inline std::string Identifier(std::string text) {
  for (char& c : text)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return text;
}

// The board of a product on USB 2.0 (bus 1, address 4), USB 3 (bus 2,
// address 9) or PCIe (bus 3, slot 4); PCIe boards carry the "-PCIe" option.
BoardProfile Gen5ModelBoard(const Gen5Board& board, const std::string& eeprom_name = "");

class Gen5ModelTest : public Gen5DeviceTest {
protected:
  void SetUp() override;
  // Places the board with its algorithm FPGA (ALG revision) and data path.
  Gen5Processor& Board(const BoardProfile& profile, uint32_t alg_revision = 8000);
  uint32_t Reg(const char* name) const;
  uint32_t Algo(uint32_t address) const { return m_processor->AlgoRegister(address); }
  unsigned LastError() { return unsigned(Device<ZYNGen5_6>().GetLastError()); }

  std::unique_ptr<Gen5AlgFpga> m_alg;
};

} // namespace zyntest
