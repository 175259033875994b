// The board-level I/O IP (port directions, impedances, thresholds); each
// product supplies its own subclass.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpPaged.h"

// Enumeration and port access are left to the product's subclass; only the reset sequence is
// shared.
class Gen4_TopLevelIo : public Gen4_IpPaged {
public:
  Gen4_TopLevelIo(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

  int Enumerate(unsigned base_address) override = 0;
  const std::string& GetModuleName() const override = 0;
  virtual int SetPortParameters(ZYNPortParameters const& parameters) = 0;
  virtual int GetPortParameters(ZYNParameterId id, ZYNPortParameters& parameters) = 0;
  virtual int ValidatePortParameters(ZYNPortParameters const& parameters) = 0;

  // Writes no register here; it only reports -8 when the module is not enumerated.
  int SoftReset() { return EnsureEnumerated() ? 0 : -8; }
  int Reset() {
    if (!IsEnumerated())
      return -8;
    if (int rc = SoftReset())
      return rc;
    return ResetRegisters();
  }

protected:
  // Protected, so outside code cannot delete an object through a pointer to this class.
  ~Gen4_TopLevelIo() = default;
};
