// The Gen4 record pipeline on one simulated board: the PCIe transport of a
// fake driver node, the simulated firmware, the real packer, dispatcher and
// DRAM flow controller drivers, and the data transfer they serve. The fake
// driver must be the installed PCIe system while the rig lives.
#pragma once

#include "FakePCIeDriver.h"
#include "Gen4Firmware.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_IpTransferPath.h"
#include "hwif/PCIe_linux.h"
#include "transfer/Gen4_DataTransfer.h"

#include <memory>

namespace zyntest {

class Gen4Rig {
public:
  Gen4Rig(FakePCIeDriver& driver, ZYNTraceLogger& logger, int channels = 2);
  ~Gen4Rig();

  // The transport opened and every IP enumerated.
  bool ok() const { return m_ok; }
  // Gives channels [0, channels) of p the layout, and the firmware the
  // record length.
  void Layout(ZYNDataTransferParameters& p, int channels, int64_t nof_buffers, int64_t record, int64_t buffer,
              int64_t metadata);
  // Two bytes per sample, sample period 16, full subsample grid.
  static Gen4_DataTransfer::DeviceConfiguration Configuration(const char* serial_number);

  FakePCIeDriver::Node* node = nullptr;
  std::unique_ptr<PCIe_linux> pcie;
  std::unique_ptr<Gen4Firmware> firmware;
  std::unique_ptr<Gen4_P2pPacker> packer;
  std::unique_ptr<Gen4_P2pDispatcher> dispatcher;
  std::unique_ptr<Gen4_DramFlowController> dram;
  std::unique_ptr<Gen4_IpTransferPath> path;
  std::unique_ptr<Gen4_DataTransfer> transfer;

private:
  bool m_ok = false;
};

} // namespace zyntest
