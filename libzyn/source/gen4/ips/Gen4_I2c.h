// The FPGA's I2C master core (dynamic controller mode): the bus of the
// board's I2C chips.
#pragma once

#include "base/GenMod_I2C.h"
#include "gen4/ips/Gen4_IpRaw.h"

class Gen4_I2c : public GenMod_I2C, public Gen4_IpRaw {
public:
  // What every caller waits for the bus: 20 polls 5 ms apart.
  static constexpr int kBusReadyTimeoutMs = 100;
  static constexpr int kBusReadyPollMs = 5;
  // Status polls per received byte.
  static constexpr int kReadPolls = 20;

  Gen4_I2c(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpRaw(hwif, logger) {}
  ~Gen4_I2c() override = default;

  // The bus argument is ignored: the master drives one bus.
  int Write(unsigned int bus, unsigned int address, unsigned int count, unsigned int data) override;
  int Read(unsigned int bus, unsigned int address, unsigned int count, unsigned int& data,
           unsigned int reverse) override;
  using GenMod_I2C::WriteRead;
  // A write and a read joined by a repeated start.
  int WriteRead(unsigned bus, unsigned address, unsigned write_count, unsigned read_count, unsigned write_data,
                unsigned& read_data, unsigned reverse);
  int Enumerate(unsigned base_address) override;
  int Enumerate(unsigned base_address, unsigned) { return Enumerate(base_address); }
  const std::string& GetModuleName() const override;

  int Reset();
  int ResetTxFifo();
  int WaitForBusReady(int timeout_ms);

private:
  // Receives count bytes into data (first byte most significant); sleeps
  // 1 ms after an empty poll when pace is set. False on a time-out (the core
  // is reset) or a failed access (rc set).
  bool ReceiveBytes(unsigned count, unsigned& data, bool pace, int& rc);
};
