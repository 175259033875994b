// The IP that lists every other IP of a Gen4 firmware: page 1 holds the
// entry count and {base address, module id} pairs.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

#include <cstdint>
#include <vector>

class Gen4_BaseAddressMap : public Gen4_IpPaged {
public:
  static constexpr unsigned kBase = 0x10000;

  struct BaseAddress {
    uint32_t base_address;
    uint32_t module_id;
  };

  Gen4_BaseAddressMap(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  // Appends the entries in map order; the vector is not cleared.
  int GetIpBaseAddresses(std::vector<BaseAddress>& entries);
};
