#include "ZYN6Modules/ZYN6_AFERelayControl.h"

#include "ZYNTraceLogger.h"

using zyn6::RelayPin;
using zyn6::RelayWiring;

#define RELAY_ERROR(fn, ...) m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, fn, __LINE__, __VA_ARGS__)

namespace {
constexpr RelayPin kNone{0, 0};
constexpr unsigned int k6dB = 0, k14dB = 1, k1MOhm = 2;
const char* const kDaughterSetupFailure = "Failed to communicate with daughterboard AFE control I/O expanders.\n";

const RelayWiring kPXIe{1,
                        {0x20, 0x21, 0x22},
                        {{{{0x20, 7}, {0x20, 6}, {0x20, 5}}},
                         {{{0x20, 4}, {0x20, 3}, {0x20, 2}}},
                         {{{0x20, 1}, {0x20, 0}, {0x21, 7}}},
                         {{{0x21, 6}, {0x21, 5}, {0x21, 4}}},
                         {{{0x21, 3}, {0x21, 2}, {0x21, 1}}},
                         {{{0x21, 0}, {0x22, 7}, {0x22, 6}}},
                         {{{0x22, 5}, {0x22, 4}, {0x22, 3}}},
                         {{{0x22, 2}, {0x22, 1}, {0x22, 0}}}},
                        kDaughterSetupFailure,
                        nullptr};
const RelayWiring kMTCA{0,
                        {0x20, 0x21},
                        {{{{0x20, 0}, {0x20, 1}, kNone}},
                         {{{0x20, 2}, {0x20, 3}, kNone}},
                         {{{0x20, 4}, {0x20, 5}, kNone}},
                         {{{0x20, 6}, {0x20, 7}, kNone}},
                         {{{0x21, 0}, {0x21, 1}, kNone}},
                         {{{0x21, 2}, {0x21, 3}, kNone}},
                         {{{0x21, 4}, {0x21, 5}, kNone}},
                         {{{0x21, 6}, {0x21, 7}, kNone}}},
                        "Failed to communicate with AFE control I/O expanders.\n",
                        "This device does not support 1 Mohm input impedance.\n"};
const RelayWiring k4XPXIe{1,
                          {0x20},
                          {{{{0x20, 7}, {0x20, 6}, kNone}},
                           {{{0x20, 5}, {0x20, 4}, kNone}},
                           {{{0x20, 3}, {0x20, 2}, kNone}},
                           {{{0x20, 1}, {0x20, 0}, kNone}}},
                          kDaughterSetupFailure,
                          "Enabling 1Mohm mode is not supported by this daughterboard.\n"};
} // namespace

int ZYN6_AFERelayControl::Setup() {
  RELAY_ERROR("Setup", "Not supported by hardware (internal error)\n");
  return 0;
}
int ZYN6_AFERelayControl::Enable6dBAttenuator(unsigned int, bool) {
  RELAY_ERROR("Enable6dBAttenuator", "Not supported by hardware (internal error)\n");
  return 0;
}
int ZYN6_AFERelayControl::Enable14dBAttenuator(unsigned int, bool) {
  RELAY_ERROR("Enable14dBAttenuator", "Not supported by hardware (internal error)\n");
  return 0;
}
int ZYN6_AFERelayControl::Enable1MOhmInput(unsigned int, bool) {
  RELAY_ERROR("Enable1MOhmInput", "Not supported by hardware (internal error)\n");
  return 0;
}

ZYN6_AFERelayWired::ZYN6_AFERelayWired(GenMod_I2C* i2c, ZYNTraceLogger* logger, const RelayWiring& wiring)
    : ZYN6_AFERelayControl(logger), m_wiring(wiring) {
  for (unsigned int address : wiring.expanders) {
    m_expanders.emplace_back(new HWMod_MCP23008(i2c, logger));
    m_expanders.back()->Init(wiring.bus, address);
  }
}

HWMod_MCP23008* ZYN6_AFERelayWired::Expander(unsigned int address) {
  for (size_t i = 0; i < m_wiring.expanders.size(); ++i)
    if (m_wiring.expanders[i] == address)
      return m_expanders[i].get();
  return nullptr;
}

int ZYN6_AFERelayWired::Setup() {
  bool ok = true;
  for (auto& e : m_expanders)
    ok = ok && e->SetOutputs(0xFF);
  for (auto& e : m_expanders)
    ok = ok && e->SetDirection(0);
  if (ok)
    return 1;
  RELAY_ERROR("Setup", "%s", m_wiring.setup_failure);
  return 0;
}

int ZYN6_AFERelayWired::Drive(const char* function, unsigned int channel, unsigned int relay, bool enable,
                              const char* failure) {
  if (channel < 1 || channel > m_wiring.channels.size()) {
    RELAY_ERROR(function, "Unsupported channel %u\n", channel);
    RELAY_ERROR(function, "%s", failure);
    return 0;
  }
  const RelayPin& p = m_wiring.channels[channel - 1][relay];
  HWMod_MCP23008* e = Expander(p.address);
  if (e == nullptr || !e->SetOutputNum(enable ? 1 : 0, p.pin)) {
    RELAY_ERROR(function, "%s", failure);
    return 0;
  }
  return 1;
}

int ZYN6_AFERelayWired::Enable6dBAttenuator(unsigned int channel, bool enable) {
  return Drive("Enable6dBAttenuator", channel, k6dB, enable,
               "Could not set 6dB attenuator - I/O expander communication failed.\n");
}

int ZYN6_AFERelayWired::Enable14dBAttenuator(unsigned int channel, bool enable) {
  return Drive("Enable14dBAttenuator", channel, k14dB, enable,
               "Could not set 14dB attenuator - I/O expander communication failed.\n");
}

int ZYN6_AFERelayWired::Enable1MOhmInput(unsigned int channel, bool enable) {
  if (m_wiring.no_1mohm != nullptr) {
    if (!enable)
      return 1;
    RELAY_ERROR("Enable1MOhmInput", "%s", m_wiring.no_1mohm);
    return 0;
  }
  return Drive("Enable1MOhmInput", channel, k1MOhm, enable,
               "Could not set 1M/50 relay - I/O expander communication failed.\n");
}

ZYN6_AFERelayControlPXIe::ZYN6_AFERelayControlPXIe(GenMod_I2C* i2c, ZYNTraceLogger* logger)
    : ZYN6_AFERelayWired(i2c, logger, kPXIe) {}
ZYN6_AFERelayControlMTCA::ZYN6_AFERelayControlMTCA(GenMod_I2C* i2c, ZYNTraceLogger* logger)
    : ZYN6_AFERelayWired(i2c, logger, kMTCA) {}
ZYN6_AFERelayControl4XPXIe::ZYN6_AFERelayControl4XPXIe(GenMod_I2C* i2c, ZYNTraceLogger* logger)
    : ZYN6_AFERelayWired(i2c, logger, k4XPXIe) {}
