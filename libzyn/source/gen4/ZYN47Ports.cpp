// The ZYN47's ports: a fixed set whose GPIOA width the trigger-control IP
// reports; its CLK port belongs to the system manager.
#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYN47.h"

using LogHelpers::Stringify;
using TC = Gen4_TriggerControl;

int ZYN47::InitializePortLayout() {
  auto f = [this](TC::Features feature) { return m_ip_trigger_control.HasFeature(feature); };
  const std::vector<ZYNFunction> any;
  const ZYNFunction none = ZYN_FUNCTION_INVALID;
  using Port = Gen4_PortLayout::Port;
  m_port_layout.ports = {
      {ZYN_PORT_TRIG,
       ZYN_PARAMETER_ID_PORT_TRIG,
       "TRIG",
       {{0, true, true, true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_IN, none, any}}},
      {ZYN_PORT_SYNC,
       ZYN_PARAMETER_ID_PORT_SYNC,
       "SYNC",
       {{0, true, true, true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_IN, none, any}}},
      {ZYN_PORT_CLK,
       ZYN_PARAMETER_ID_PORT_CLK,
       "CLK",
       {{0, true, false, false, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_IN, none, any}}},
      {ZYN_PORT_GPIOA, ZYN_PARAMETER_ID_PORT_GPIOA, "GPIOA", {}},
  };
  int nof_pins = 0;
  if (int rc = m_ip_trigger_control.GetNofGpioAPins(nof_pins)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                               "m_ip_trigger_control.GetNofGpioAPins(nof_pins) failed with code %d\n", rc);
    return rc;
  }
  Port& gpioa = m_port_layout.ports.back();
  for (int n = 0; n < nof_pins && n < 16; ++n)
    gpioa.pins.push_back(
        {n, f(TC::GPIOA_INPUT), f(TC::GPIOA_OUTPUT), true, ZYN_IMPEDANCE_HIGH, ZYN_DIRECTION_IN, none, any});
  Port gpiob{ZYN_PORT_GPIOB, ZYN_PARAMETER_ID_PORT_GPIOB, "GPIOB", {}};
  for (int n = 0; n < 4; ++n)
    gpiob.pins.push_back({n, f(TC::GPIOB_INPUT), false, false, ZYN_IMPEDANCE_100_OHM, ZYN_DIRECTION_IN, none, any});
  for (int n = 4; n < 7; ++n)
    gpiob.pins.push_back({n, false, f(TC::GPIOB_OUTPUT), true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_OUT, none, any});
  m_port_layout.ports.push_back(gpiob);
  m_port_layout.ports.push_back(
      {ZYN_PORT_GPIOC,
       ZYN_PARAMETER_ID_PORT_GPIOC,
       "GPIOC",
       {{0, f(TC::GPIOC_INPUT), f(TC::GPIOC_OUTPUT), true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_OUT, none, any}}});
  m_port_layout.ports.push_back(
      {ZYN_PORT_PXIE,
       ZYN_PARAMETER_ID_PORT_PXIE,
       "PXIE",
       {{3, false, f(TC::PXIE_STARB), false, ZYN_IMPEDANCE_100_OHM, ZYN_DIRECTION_IN, none, {ZYN_FUNCTION_INVALID}},
        {0, false, f(TC::PXIE_TRIG0), true, ZYN_IMPEDANCE_HIGH, ZYN_DIRECTION_IN, none, any},
        {1, false, f(TC::PXIE_TRIG1), true, ZYN_IMPEDANCE_HIGH, ZYN_DIRECTION_IN, none, any},
        {4, false, f(TC::PXIE_PIN4_OUTPUT), true, ZYN_IMPEDANCE_50_OHM, ZYN_DIRECTION_OUT, none, any}}});
  return 0;
}

int ZYN47::ValidatePortParametersClk(ZYNPortParameters const& parameters) {
  const ZYNPortParametersPin& p = parameters.pin[0];
  const int board = m_top_level_io47.ValidatePortParameters(parameters);
  const int manager = m_system_manager.ValidateProperties(ZYN_PORT_CLK, 0, p.direction, p.input_impedance);
  if (p.function != ZYN_FUNCTION_INVALID) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Invalid function %s (%d) for port %s (%d), pin %d. Must be set to ZYN_FUNCTION_INVALID.\n",
                         Stringify(p.function).c_str(), int(p.function), Stringify(ZYN_PORT_CLK).c_str(),
                         int(ZYN_PORT_CLK), 0);
    return -1;
  }
  if (manager != 0)
    return manager;
  return board;
}

int ZYN47::SetPortParametersClk(ZYNPortParameters const& parameters) {
  const int board = m_top_level_io47.SetPortParameters(parameters);
  if (board != 400)
    return board;
  const ZYNPortParametersPin& p = parameters.pin[0];
  if (int rc = m_system_manager.SetProperties(ZYN_PORT_CLK, 0, p.direction, p.input_impedance))
    return rc;
  return 400;
}

int ZYN47::GetPortParametersClk(ZYNPortParameters& parameters) {
  ZYNPortParametersPin& p = parameters.pin[0];
  if (int rc = m_system_manager.GetProperties(ZYN_PORT_CLK, 0, p.direction, p.input_impedance))
    return rc;
  return m_top_level_io47.GetPortParameters(ZYN_PARAMETER_ID_PORT_CLK, parameters);
}

int ZYN47::SetPortParametersGpioC(ZYNPortParameters const& p) { return m_top_level_io47.SetPortParametersGpioC(p); }
int ZYN47::GetPortParametersGpioC(ZYNPortParameters& p) { return m_top_level_io47.GetPortParametersGpioC(p); }
int ZYN47::ValidatePortParametersGpioC(ZYNPortParameters const& p) {
  return m_top_level_io47.ValidatePortParametersGpioC(p);
}
