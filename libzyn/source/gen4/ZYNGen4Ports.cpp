// The port sets of the Gen4 devices: one structure per port of the layout,
// dispatched by identifier to the port kind's hooks.
#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYNGen4.h"
#include "json/ParameterSetChecks.h"

#include <cstring>

using LogHelpers::Stringify;

namespace {
// The single-port functions report success as this byte size and failure as a negative code, so
// callers compare with it instead of testing for zero. It is signed because it shares the int
// return value with the codes.
constexpr int kPortSize = int(sizeof(ZYNPortParameters));
// Success value of the array functions. It stands for twelve entries even when the layout has
// fewer ports.
constexpr int kPortArraySize = 12 * kPortSize;
// Bound for a layout's pin number before it indexes the pin array; 0 to 15 pass.
constexpr int kPins = 16;
} // namespace

// Ties a port identifier to the four member functions that serve it. The single-port functions
// look up a row by identifier and call through its pointers, so a further port kind needs a row in
// the table and four hooks, but no new branch in the callers.
struct ZYNGen4::PortKind {
  ZYNParameterId id;
  int (ZYNGen4::*initialize)(ZYNPortParameters&);
  int (ZYNGen4::*set)(ZYNPortParameters const&);
  int (ZYNGen4::*get)(ZYNPortParameters&);
  int (ZYNGen4::*validate)(ZYNPortParameters const&);
};

// Searches a static table, so the returned pointer stays valid after the call. An identifier
// without a row gives null, which the callers turn into -9.
const ZYNGen4::PortKind* ZYNGen4::PortKindOf(int32_t id) {
// Pastes the port name onto four function prefixes: Trig yields InitializePortParametersTrig and
// its set, get and validate siblings. The trailing comma belongs to the macro, which is why the
// rows below have none.
#define ZYN_GEN4_PORT_KIND(Port, identifier)                                                \
  {identifier, &ZYNGen4::InitializePortParameters##Port, &ZYNGen4::SetPortParameters##Port, \
   &ZYNGen4::GetPortParameters##Port, &ZYNGen4::ValidatePortParameters##Port},
  static const PortKind kKinds[] = {
      ZYN_GEN4_PORT_KIND(Trig, ZYN_PARAMETER_ID_PORT_TRIG)   //
      ZYN_GEN4_PORT_KIND(Sync, ZYN_PARAMETER_ID_PORT_SYNC)   //
      ZYN_GEN4_PORT_KIND(Clk, ZYN_PARAMETER_ID_PORT_CLK)     //
      ZYN_GEN4_PORT_KIND(GpioA, ZYN_PARAMETER_ID_PORT_GPIOA) //
      ZYN_GEN4_PORT_KIND(GpioB, ZYN_PARAMETER_ID_PORT_GPIOB) //
      ZYN_GEN4_PORT_KIND(GpioC, ZYN_PARAMETER_ID_PORT_GPIOC) //
      ZYN_GEN4_PORT_KIND(Pxie, ZYN_PARAMETER_ID_PORT_PXIE)   //
  };
#undef ZYN_GEN4_PORT_KIND
  for (const PortKind& kind : kKinds)
    if (kind.id == id)
      return &kind;
  return nullptr;
}

int ZYNGen4::InitializePortParameters(ZYNParameterId id, ZYNPortParameters& parameters) {
  std::memset(&parameters, 0, sizeof parameters);
  // Set before the layout check, so a refused set still names the port that was asked for.
  parameters.id = id;
  if (!m_port_layout.HasPort(id)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid port parameter id '%s'.\n", Stringify(id).c_str());
    return -1;
  }
  const PortKind* kind = PortKindOf(id);
  if (kind == nullptr)
    return -9;
  // A hook result that is neither the full size nor negative, such as 0, becomes -9, so callers
  // can tell failure by the sign.
  if (int rc = (this->*kind->initialize)(parameters); rc != kPortSize)
    return rc < 0 ? rc : -9;
  // The layout default is assigned as a whole set, id included, so it may have replaced the id
  // written above. A default that belongs to another port is caught here.
  if (parameters.id != id) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Parameter id changed during initialization. %d != %d\n",
                         int(parameters.id), int(id));
    return -9;
  }
  // Stamped after the hook, whose whole-set assignment would overwrite an earlier value.
  // ValidatePortParameters checks this magic first.
  parameters.magic = zyn::kParameterMagic;
  return kPortSize;
}

// The magic is checked before the id is used, since the id means nothing in a block that was not
// initialized. The kind's own hook runs last and its result is returned unchanged.
int ZYNGen4::ValidatePortParameters(ZYNPortParameters const& parameters) {
  if (int rc = zyn::CheckSetMagic(*m_logger, parameters.magic, "port"))
    return rc;
  const auto id = ZYNParameterId(parameters.id);
  if (!m_port_layout.HasPort(id)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid port parameter id '%s'.\n", Stringify(id).c_str());
    return -1;
  }
  const PortKind* kind = PortKindOf(id);
  if (kind == nullptr)
    return -9;
  return (this->*kind->validate)(parameters);
}

// Calls the set hook only when validation returned exactly the set size. Validation has already
// refused an id without a table row, so a null kind here would be an internal error.
int ZYNGen4::SetPortParameters(ZYNPortParameters const& parameters) {
  const int valid = ValidatePortParameters(parameters);
  if (valid != kPortSize)
    return valid;
  const PortKind* kind = PortKindOf(parameters.id);
  if (kind == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unexpected port parameter id '%s' (internal error).\n",
                         Stringify(ZYNParameterId(parameters.id)).c_str());
    return -9;
  }
  return (this->*kind->set)(parameters);
}

// Starts from the initialized set, so the id and magic are in place and fields the get hook does
// not fill hold the layout default. The result can therefore be handed back to SetPortParameters,
// as the array version does to restore a port.
int ZYNGen4::GetPortParameters(ZYNParameterId id, ZYNPortParameters& parameters) {
  const int initialized = InitializePortParameters(id, parameters);
  if (initialized != kPortSize)
    return initialized;
  const PortKind* kind = PortKindOf(id);
  if (kind == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unexpected port parameter id '%s' (internal error).\n",
                         Stringify(id).c_str());
    return -9;
  }
  return (this->*kind->get)(parameters);
}

// --- the 12-entry arrays, in layout order --------------------------------------

int ZYNGen4::InitializePortParameters(ZYNPortParameters (&parameters)[12]) {
  // The parameter is a reference to an array, so sizeof covers the twelve entries and not a
  // pointer. Entries for ports outside the layout stay zero.
  std::memset(parameters, 0, sizeof parameters);
  for (const auto& port : m_port_layout.ports) {
    if (port.port < 0 || port.port >= 12)
      return -9;
    const int rc = InitializePortParameters(port.parameter_id, parameters[port.port]);
    if (rc != kPortSize)
      return rc;
  }
  return kPortArraySize;
}

// Goes on after a refusal, so one call logs the problems of several ports; the last failure
// decides the result. If one port gives -1 and a later one -9, the answer is -9. Entries that the
// layout does not use are not looked at.
int ZYNGen4::ValidatePortParameters(ZYNPortParameters const (&parameters)[12]) {
  int result = kPortArraySize;
  for (const auto& port : m_port_layout.ports) {
    if (port.port < 0 || port.port >= 12)
      return -9;
    const int rc = ValidatePortParameters(parameters[port.port]);
    if (rc != kPortSize)
      result = rc < 0 ? rc : -9;
  }
  return result;
}

// A port refused after others were set sets those back to what was in
// force, so a failed array leaves the previous ports.
int ZYNGen4::SetPortParameters(ZYNPortParameters const (&parameters)[12]) {
  ZYNPortParameters previous[12];
  bool kept[12] = {};
  for (size_t i = 0; i < m_port_layout.ports.size(); ++i) {
    const auto& port = m_port_layout.ports[i];
    int rc = -9;
    if (port.port >= 0 && port.port < 12) {
      // Read before the write, because the old settings can't be read afterwards. A failed read
      // does not stop the set; it marks the port as one that can't be put back.
      kept[port.port] = GetPortParameters(port.parameter_id, previous[port.port]) == kPortSize;
      rc = SetPortParameters(parameters[port.port]);
    }
    if (rc == kPortSize)
      continue;
    // Covers the ports set before this one: a refusal at i = 3 puts back layout entries 0, 1 and
    // 2. Their indices passed the range check on their own turn, so they need no second check.
    for (size_t back = 0; back < i; ++back) {
      const int entry = m_port_layout.ports[back].port;
      // A port that can't be put back is logged and the loop continues, so the remaining ports
      // still get their old settings.
      if (!kept[entry] || SetPortParameters(previous[entry]) != kPortSize)
        m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                             "The port parameters were set in part: port %d could not be set "
                             "back.\n",
                             entry);
    }
    // The caller gets the code of the original refusal, whatever happened while putting ports
    // back.
    return rc;
  }
  return kPortArraySize;
}

int ZYNGen4::GetPortParameters(ZYNPortParameters (&parameters)[12]) {
  std::memset(parameters, 0, sizeof parameters);
  for (const auto& port : m_port_layout.ports) {
    if (port.port < 0 || port.port >= 12)
      return -9;
    const int rc = GetPortParameters(port.parameter_id, parameters[port.port]);
    if (rc != kPortSize)
      return rc;
  }
  return kPortArraySize;
}

// --- the base hooks of the port kinds -------------------------------------------

int ZYNGen4::PortLayoutDefault(ZYNPort port, ZYNPortParameters& parameters) {
  if (!m_port_layout.HasPort(port))
    return -1;
  parameters = m_port_layout.GetPort(port).DefaultParameters();
  return kPortSize;
}

// The board's verdict is taken first but returned last, so a pin refused by the trigger control
// takes precedence over a board error. The two differ in convention: zero accepts a pin, while the
// board accepts with the set size.
int ZYNGen4::ValidatePortByTriggerControl(ZYNPort port, ZYNPortParameters const& parameters) {
  if (!m_port_layout.HasPort(port))
    return -1;
  const int board = m_top_level_io.ValidatePortParameters(parameters);
  for (const auto& pin : m_port_layout.GetPort(port).pins) {
    if (pin.number < 0 || pin.number >= kPins)
      return -9;
    if (int rc = m_ip_trigger_control.ValidatePortProperties(port, pin.number, parameters.pin[pin.number].function))
      return rc;
  }
  return board;
}

int ZYNGen4::SetPortByTriggerControl(ZYNPort port, ZYNPortParameters const& parameters) {
  if (!m_port_layout.HasPort(port))
    return -1;
  // The board part goes first, and its refusal returns before a pin is touched.
  const int board = m_top_level_io.SetPortParameters(parameters);
  if (board != kPortSize)
    return board;
  for (const auto& pin : m_port_layout.GetPort(port).pins) {
    if (pin.number < 0 || pin.number >= kPins)
      return -9;
    const ZYNPortParametersPin& p = parameters.pin[pin.number];
    if (int rc = m_ip_trigger_control.SetPortProperties(port, pin.number, p.function, p.invert_output, p.value))
      return rc;
  }
  return kPortSize;
}

int ZYNGen4::GetPortByTriggerControl(ZYNPort port, ZYNPortParameters& parameters) {
  if (!m_port_layout.HasPort(port))
    return -1;
  for (const auto& pin : m_port_layout.GetPort(port).pins) {
    if (pin.number < 0 || pin.number >= kPins)
      return -9;
    ZYNPortParametersPin& p = parameters.pin[pin.number];
    if (int rc = m_ip_trigger_control.GetPortProperties(port, pin.number, p.function, p.invert_output, p.value))
      return rc;
  }
  // The board's result doubles as the return value, so it has to be the set size for callers to
  // count the read as a success.
  return m_top_level_io.GetPortParameters(ZYNParameterId(parameters.id), parameters);
}

// Generates the four hooks of a port as calls to the shared helpers. Port is the name pasted into
// the function names, port the enumerator passed on.
#define ZYN_GEN4_PORT_HOOKS(Port, port)                                            \
  int ZYNGen4::InitializePortParameters##Port(ZYNPortParameters& parameters) {     \
    return PortLayoutDefault(port, parameters);                                    \
  }                                                                                \
  int ZYNGen4::SetPortParameters##Port(ZYNPortParameters const& parameters) {      \
    return SetPortByTriggerControl(port, parameters);                              \
  }                                                                                \
  int ZYNGen4::GetPortParameters##Port(ZYNPortParameters& parameters) {            \
    return GetPortByTriggerControl(port, parameters);                              \
  }                                                                                \
  int ZYNGen4::ValidatePortParameters##Port(ZYNPortParameters const& parameters) { \
    return ValidatePortByTriggerControl(port, parameters);                         \
  }
ZYN_GEN4_PORT_HOOKS(Trig, ZYN_PORT_TRIG)
ZYN_GEN4_PORT_HOOKS(Sync, ZYN_PORT_SYNC)
ZYN_GEN4_PORT_HOOKS(GpioA, ZYN_PORT_GPIOA)
ZYN_GEN4_PORT_HOOKS(GpioB, ZYN_PORT_GPIOB)
ZYN_GEN4_PORT_HOOKS(GpioC, ZYN_PORT_GPIOC)
ZYN_GEN4_PORT_HOOKS(Pxie, ZYN_PORT_PXIE)
#undef ZYN_GEN4_PORT_HOOKS

int ZYNGen4::InitializePortParametersClk(ZYNPortParameters& parameters) {
  // The clock port takes its default from the layout like the others, but it is left out of the
  // macro list above, so that list does not tie its set, get and validate hooks to the trigger
  // control.
  return PortLayoutDefault(ZYN_PORT_CLK, parameters);
}
