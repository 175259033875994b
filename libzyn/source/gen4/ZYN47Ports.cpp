// The ZYN47's ports: a fixed set whose GPIOA width the trigger-control IP
// reports; its CLK port belongs to the system manager.
#include "LogHelpers.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYN47.h"

#include <algorithm>
#include <cstring>

using LogHelpers::Stringify;
using TC = Gen4_TriggerControl;

// Fills m_port_layout.ports from nothing, so a repeated call replaces the layout instead of adding
// to it. The order is TRIG, SYNC, CLK, GPIOA, GPIOB, GPIOC, PXIE. GPIOA has to be the last entry
// of the first assignment, because its pins are added through back(). If the width cannot be read,
// the code is returned and the layout stays at those first four ports, with GPIOA empty.
int ZYN47::InitializePortLayout() {
  auto f = [this](TC::Features feature) { return m_ip_trigger_control.HasFeature(feature); };
  // The empty list goes to every pin but PXIE 3, whose list holds the single entry
  // ZYN_FUNCTION_INVALID.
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
  // This reference is good only until the next push_back on ports, which may move the vector's
  // storage. All GPIOA pins must therefore be added before GPIOB is appended below.
  Port& gpioa = m_port_layout.ports.back();
  // The reported width is capped at 16: a report of 20 gives pins 0 to 15, and a report of 0 or
  // less gives none.
  for (int n = 0; n < nof_pins && n < 16; ++n)
    gpioa.pins.push_back(
        {n, f(TC::GPIOA_INPUT), f(TC::GPIOA_OUTPUT), true, ZYN_IMPEDANCE_HIGH, ZYN_DIRECTION_IN, none, any});
  Port gpiob{ZYN_PORT_GPIOB, ZYN_PARAMETER_ID_PORT_GPIOB, "GPIOB", {}};
  // GPIOB is split by direction: pins 0 to 3 are 100 ohm inputs and pins 4 to 6 are 50 ohm
  // outputs. ValidatePortParametersGpioB of the board I/O IP enforces the same split, so the two
  // must change together.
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

// Returns the size of the whole array in bytes on success, not 0; a failed width read returns the
// IP's code before ports is touched.
int ZYN47::InitializeConstantPorts(ZYNConstantParametersPort (&ports)[12]) {
  // Fixed records but for the GPIOA width, read again here (a firmware that
  // does not report it has no GPIOA), and the PXIE trigger lines.
  auto f = [this](TC::Features feature) { return m_ip_trigger_control.HasFeature(feature); };
  int nof_gpioa = 0;
  const int rc = m_ip_trigger_control.GetNofGpioAPins(nof_gpioa);
  if (rc == -8)
    nof_gpioa = 0;
  else if (rc != 0)
    return rc;
  // Templates for pins without an event source; the rows below copy them.
  const ZYNConstantParametersPin in{ZYN_EVENT_SOURCE_INVALID, ZYN_DIRECTION_IN, 0, 0};
  const ZYNConstantParametersPin out{ZYN_EVENT_SOURCE_INVALID, ZYN_DIRECTION_OUT, 0, 0};
  const ZYNConstantParametersPin inout{ZYN_EVENT_SOURCE_INVALID, ZYN_DIRECTION_INOUT, 0, 0};
  // The PXIE trigger lines are event sources both ways only where the
  // firmware has them.
  auto trigger_line = [&](TC::Features feature, ZYNEventSource source) {
    return f(feature) ? ZYNConstantParametersPin{source, ZYN_DIRECTION_INOUT, 0, 0} : in;
  };
  // The lower clamp matters as much as the upper one: a negative width cast to size_t would ask
  // for an enormous vector. A width of 20 gives 16 entries, and -1 gives none.
  std::vector<ZYNConstantParametersPin> gpioa(size_t(std::max(0, std::min(nof_gpioa, 16))), inout);
  // Only pin 0 of GPIOA is an event source; the guard keeps an empty port from being indexed.
  if (!gpioa.empty())
    gpioa[0].event_source = ZYN_EVENT_SOURCE_GPIOA0;
  struct Row {
    ZYNPort port;
    const char* label;
    std::vector<ZYNConstantParametersPin> pins;
  };
  // A pin's position in its list is its pin number, so PXIE needs the plain input at index 2 to
  // keep STARB at 3 and the output at 4.
  const Row rows[] = {
      {ZYN_PORT_TRIG, "TRIG", {{ZYN_EVENT_SOURCE_TRIG, ZYN_DIRECTION_INOUT, 1, 0}}},
      {ZYN_PORT_SYNC, "SYNC", {{ZYN_EVENT_SOURCE_SYNC, ZYN_DIRECTION_INOUT, 1, 0}}},
      {ZYN_PORT_CLK, "CLK", {inout}},
      {ZYN_PORT_GPIOA, "GPIOA", gpioa},
      {ZYN_PORT_GPIOB, "GPIOB", {{ZYN_EVENT_SOURCE_GPIOB0, ZYN_DIRECTION_IN, 0, 0}, in, in, in, out, out, out}},
      {ZYN_PORT_PXIE,
       "PXIE",
       {trigger_line(TC::PXIE_TRIG0, ZYN_EVENT_SOURCE_PXIE_TRIG0),
        trigger_line(TC::PXIE_TRIG1, ZYN_EVENT_SOURCE_PXIE_TRIG1),
        in,
        {ZYN_EVENT_SOURCE_PXIE_STARB, ZYN_DIRECTION_IN, 0, 0},
        out}},
      {ZYN_PORT_GPIOC, "GPIOC", {out}},
  };
  // ports is a reference to an array, so sizeof covers all 12 records; with a pointer parameter it
  // would be the size of a pointer. Records without a row below stay zero.
  std::memset(ports, 0, sizeof ports);
  // Records are placed by port value, not by row order, so the rows may be rearranged freely. A
  // port without pins, such as GPIOA of width 0, is skipped and keeps its zeroed record.
  for (const Row& row : rows)
    if (!row.pins.empty())
      ports[row.port] = Gen4_PortLayout::ConstantRecord(row.label, row.pins);
  return int(sizeof ports);
}

// Both parts are asked before any verdict, so each can log its own complaint. A wrong function
// then outranks the system manager's code, which outranks the board's answer. The system manager
// reports success as 0 and the board as 400, and 400 is what the caller gets when all agree.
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

// The board must answer 400 before the system manager is touched; any other value is handed back
// as it is. The system manager's 0 is turned into 400, the success value of the port methods.
int ZYN47::SetPortParametersClk(ZYNPortParameters const& parameters) {
  const int board = m_top_level_io47.SetPortParameters(parameters);
  if (board != 400)
    return board;
  const ZYNPortParametersPin& p = parameters.pin[0];
  if (int rc = m_system_manager.SetProperties(ZYN_PORT_CLK, 0, p.direction, p.input_impedance))
    return rc;
  return 400;
}

// The system manager writes direction and impedance straight into pin 0. The board call for CLK
// changes nothing and supplies the closing 400.
int ZYN47::GetPortParametersClk(ZYNPortParameters& parameters) {
  ZYNPortParametersPin& p = parameters.pin[0];
  if (int rc = m_system_manager.GetProperties(ZYN_PORT_CLK, 0, p.direction, p.input_impedance))
    return rc;
  return m_top_level_io47.GetPortParameters(ZYN_PARAMETER_ID_PORT_CLK, parameters);
}

// The GPIOC calls pass the board's result through unchanged, so 400 means success here too.
int ZYN47::SetPortParametersGpioC(ZYNPortParameters const& p) { return m_top_level_io47.SetPortParametersGpioC(p); }
int ZYN47::GetPortParametersGpioC(ZYNPortParameters& p) { return m_top_level_io47.GetPortParametersGpioC(p); }
int ZYN47::ValidatePortParametersGpioC(ZYNPortParameters const& p) {
  return m_top_level_io47.ValidatePortParametersGpioC(p);
}
