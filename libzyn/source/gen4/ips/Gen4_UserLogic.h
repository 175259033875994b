// A user-logic area of the firmware: the customer's 32-bit registers in a
// flat window, user register n at offset 4n. Nothing is cached.
#pragma once

#include "gen4/ips/Gen4_IpRaw.h"

class Gen4_UserLogic : public Gen4_IpRaw {
public:
  Gen4_UserLogic(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpRaw(hwif, logger) {}

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int ReadUserRegister(unsigned n, unsigned& value);
  // Bits set in mask keep their value; mask 0 writes value as it is. The
  // register is read back into readback when given and the write succeeded.
  int WriteUserRegister(unsigned n, unsigned mask, unsigned value, unsigned* readback);
  int WriteUserRegister(unsigned n, unsigned value) { return WriteUserRegister(n, 0, value, nullptr); }

private:
  // The window is the transport's to bound; an offset past 32 bits is not
  // a register of any window.
  int Offset(unsigned n, unsigned& offset);
};
