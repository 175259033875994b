// A simulated VexloAA on the Gen5/6 processor model: its profile (product
// 17, the daughter-board EEPROM with BRUVANDB and BASIC, the lock bits) and
// the firmware's batches, laid into each device-to-host transfer as the
// processing-chain registers size them. Fault switches are profile data or
// the few setters below.
#pragma once

#include "BoardProfiles.h"
#include "FakePCIeDriver.h"
#include "Gen5Processor.h"

#include <cstdint>
#include <string>

namespace zyntest {

struct VexloAAOptions {
  uint32_t revision = 18000;
  std::string hw_revision = "300-000-021-B";
  float supply1 = 2.0f, supply2 = 5.0f;
  bool basic = true;         // the daughter board's BASIC block is there
  bool bad_checksum = false; // the supply block's checksum never matches
  bool pll_unlocked = false; // DB_CSR_I bit 3 stays clear
  bool mmcm_unlocked = false; // MB_CSR_I bit 24 stays clear
  bool bit_errors = false;   // the LVDS edge registers show errors after training
};

BoardProfile VexloAAProfile(const VexloAAOptions& options = VexloAAOptions(), uint32_t slot = 4);

class VexloAAFirmware {
public:
  explicit VexloAAFirmware(Gen5Processor& processor);
  // Feeds the node's device-to-host transfers with batches.
  void Attach(FakePCIeDriver::Node& node);
  // DMASyncBuffers of the node's transport never succeeds.
  static void SyncNeverSucceeds(FakePCIeDriver::Node& node);

  // One batch's bytes on the host, from the chain registers.
  uint32_t BatchBytes() const;
  static uint8_t Byte(uint64_t batch, uint32_t k) { return uint8_t(batch * 31 + k * 7 + 1); }
  uint64_t batches_sent = 0;

private:
  uint32_t Reg(const char* name) const;
  Gen5Processor& m_p;
};

} // namespace zyntest
