// The FPGA's SPI master core (standard SPI mode): a chip bus for the chip
// drivers and the endpoint link of the system manager.
#pragma once

#include "base/GenMod_SPI.h"
#include "gen4/ips/Gen4_IpRaw.h"

class Gen4_Spi : public GenMod_SPI, public Gen4_IpRaw {
public:
  static constexpr unsigned kMaxDevice = 31;
  static constexpr unsigned kMaxEndpoint = 255;
  // Iterations in a row that neither sent nor received a byte.
  static constexpr unsigned kStallLimit = 1000;

  Gen4_Spi(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpRaw(hwif, logger) {}
  ~Gen4_Spi() override = default;

  int Send(unsigned int device, char const* tx, unsigned int length, unsigned int read_mask, unsigned int mode,
           unsigned int hold, char* rx) override;
  int Send(unsigned int device, void const* tx, unsigned long tx_length, void* rx, unsigned long rx_length,
           unsigned long rx_skip, void const* header, unsigned long header_length, bool hold,
           bool clock_phase) override;
  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  // The endpoint byte goes first; the byte clocked in with it is dropped
  // along with rx_skip further bytes.
  int SendEndpoint(unsigned device, unsigned endpoint, void const* tx, unsigned long tx_length, void* rx,
                   unsigned long rx_length, unsigned long rx_skip);
  int PrepareIpForTransaction();
  int Reset();
};
