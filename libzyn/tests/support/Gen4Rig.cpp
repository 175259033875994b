/*
 * Builds the record pipeline from the bottom up on one fake board: transport, simulated firmware,
 * IP drivers, transfer path and data transfer. Each layer is constructed on references to the ones
 * below, so the order of construction and teardown matters.
 */
#include "Gen4Rig.h"

#include <fcntl.h>

#include <cstring>

namespace zyntest {

Gen4Rig::Gen4Rig(FakePCIeDriver& driver, ZYNTraceLogger& logger, int channels) {
  const BoardProfile profile = profiles::Zyn43Pcie();
  node = &driver.AddBoard(profile);
  pcie.reset(new PCIe_linux(profile.product_id, zyn::pcie_system().Open(node->path.c_str(), O_RDWR),
                            (profile.bus << 16) | profile.address));
  pcie->SetTraceLogger(&logger);
  pcie->SetXdmaBaseAddress(0x200000);
  m_ok = pcie->Open() == 1;
  firmware.reset(new Gen4Firmware(*node, channels));
  packer.reset(new Gen4_P2pPacker(*pcie, logger));
  dispatcher.reset(new Gen4_P2pDispatcher(*pcie, logger));
  dram.reset(new Gen4_DramFlowController(*pcie, logger));
  // The call stands left of && so that it runs even after an earlier failure, while m_ok stays
  // false once any step has failed.
  m_ok = packer->Enumerate(Gen4Firmware::kPackerBase) == 0 && m_ok;
  m_ok = dispatcher->Enumerate(Gen4Firmware::kDispatcherBase) == 0 && m_ok;
  m_ok = dram->Enumerate(Gen4Firmware::kDramBase) == 0 && m_ok;
  path.reset(new Gen4_IpTransferPath(*packer, *dispatcher, *dram));
  transfer.reset(new Gen4_DataTransfer(*pcie, logger, *path));
  m_ok = transfer->SetFirmwareType(ZYN_FIRMWARE_TYPE_FWKLA) == 0 && m_ok;
}

// The firmware stops while the transfer still exists, and the transfer goes before the path and
// drivers it refers to. The other members follow in reverse order of declaration.
Gen4Rig::~Gen4Rig() {
  firmware->Stop();
  transfer.reset();
}

void Gen4Rig::Layout(ZYNDataTransferParameters& p, int channels, int64_t nof_buffers, int64_t record, int64_t buffer,
                     int64_t metadata) {
  for (int c = 0; c < channels; ++c) {
    p.channel[c].nof_buffers = nof_buffers;
    p.channel[c].record_size = record;
    p.channel[c].record_buffer_size = buffer;
    p.channel[c].metadata_buffer_size = metadata;
    firmware->SetRecordBytes(c, static_cast<uint64_t>(record));
  }
}

Gen4_DataTransfer::DeviceConfiguration Gen4Rig::Configuration(const char* serial_number) {
  Gen4_DataTransfer::DeviceConfiguration config{};
  // The value-initialised struct and the size - 1 limit keep the last byte zero, so a longer
  // serial number is cut but still terminated.
  std::strncpy(config.serial_number, serial_number, sizeof(config.serial_number) - 1);
  for (auto& c : config.channel) {
    c.bytes_per_sample = 2;
    c.sample_period = 16;
    c.subsample_grid_ratio = 16;
    c.time_unit = 25e-12;
  }
  return config;
}

} // namespace zyntest
