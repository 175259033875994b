// The ZYN6 front-end relays (6 dB and 14 dB attenuators, 50 Ohm / 1 MOhm
// input) on I2C GPIO expanders. The base class stands for a board without an
// adjustable input range; each subclass knows one board form's wiring.
#pragma once

#include "HWModules/HWMod_MCP23008.h"

#include <array>
#include <memory>
#include <vector>

class GenMod_I2C;
class ZYNTraceLogger;

class ZYN6_AFERelayControl {
public:
  explicit ZYN6_AFERelayControl(ZYNTraceLogger* logger) : m_logger(logger) {}
  virtual ~ZYN6_AFERelayControl() {}
  virtual int Setup();
  virtual int Enable6dBAttenuator(unsigned int channel, bool enable);
  virtual int Enable14dBAttenuator(unsigned int channel, bool enable);
  virtual int Enable1MOhmInput(unsigned int channel, bool enable);

protected:
  ZYNTraceLogger* m_logger;
};

namespace zyn6 {
// One relay: the expander's address and its pin; address 0 = no relay.
struct RelayPin {
  unsigned int address, pin;
};
struct RelayWiring {
  unsigned int bus;
  std::vector<unsigned int> expanders;
  // Per channel from 1: 6 dB, 14 dB, 1 MOhm.
  std::vector<std::array<RelayPin, 3>> channels;
  const char* setup_failure;
  // What enabling the 1 MOhm input says on a form without that relay.
  const char* no_1mohm;
};
} // namespace zyn6

class ZYN6_AFERelayWired : public ZYN6_AFERelayControl {
public:
  int Setup() override;
  int Enable6dBAttenuator(unsigned int channel, bool enable) override;
  int Enable14dBAttenuator(unsigned int channel, bool enable) override;
  int Enable1MOhmInput(unsigned int channel, bool enable) override;

protected:
  ZYN6_AFERelayWired(GenMod_I2C* i2c, ZYNTraceLogger* logger, const zyn6::RelayWiring& wiring);

private:
  int Drive(const char* function, unsigned int channel, unsigned int relay, bool enable, const char* failure);
  HWMod_MCP23008* Expander(unsigned int address);

  const zyn6::RelayWiring& m_wiring;
  std::vector<std::unique_ptr<HWMod_MCP23008>> m_expanders;
};

class ZYN6_AFERelayControlPXIe : public ZYN6_AFERelayWired {
public:
  ZYN6_AFERelayControlPXIe(GenMod_I2C* i2c, ZYNTraceLogger* logger);
};
class ZYN6_AFERelayControlMTCA : public ZYN6_AFERelayWired {
public:
  ZYN6_AFERelayControlMTCA(GenMod_I2C* i2c, ZYNTraceLogger* logger);
};
class ZYN6_AFERelayControl4XPXIe : public ZYN6_AFERelayWired {
public:
  ZYN6_AFERelayControl4XPXIe(GenMod_I2C* i2c, ZYNTraceLogger* logger);
};
