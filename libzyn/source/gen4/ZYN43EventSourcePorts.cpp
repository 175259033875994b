// The ZYN43's port event sources: TRIG, SYNC and GPIOA, each one pin; the
// TRIG and SYNC thresholds sit on the board DAC behind a 21/25 divider.
#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_EventSourcePorts.h"
#include "gen4/ZYN43.h"

#include <cstring>

namespace {
// One row joins everything the port event source methods need for a port: its parameter id, layout
// port, trigger source and DAC channel. A negative dac_output makes the set, get and validate
// steps for the threshold drop out.
struct Zyn43EventPort {
  ZYNParameterId id;
  ZYNPort entry;
  ZYNEventSource source;
  int dac_output; // -1: no threshold
  const char* label;
};
// EventSourcePorts() returns the ports in this row order, so moving a row also changes the order
// of the product's table.
const Zyn43EventPort kPorts[] = {
    {ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, ZYN_PORT_TRIG, ZYN_EVENT_SOURCE_TRIG, ZYN43::DAC_THRESHOLD0, "TRIG"},
    {ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC, ZYN_PORT_SYNC, ZYN_EVENT_SOURCE_SYNC, ZYN43::DAC_THRESHOLD1, "SYNC"},
    {ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA, ZYN_PORT_GPIOA, ZYN_EVENT_SOURCE_GPIOA0, -1, "GPIOA"},
};

// The result points into the static table, so it stays valid and must not be freed. An id without
// a row gives nullptr, which callers turn into -1 through InvalidPort.
const Zyn43EventPort* Find(int32_t id) {
  for (const auto& port : kPorts)
    if (port.id == id)
      return &port;
  return nullptr;
}

// Logs an id that names none of the ports: -1.
int InvalidPort(ZYNTraceLogger* logger, ZYNParameterId id) {
  // The supported ids are spelled out here rather than taken from kPorts, so a new row there needs
  // this message extended too.
  logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                     "Invalid event source port id '%d', supported values are '%d', '%d' and '%d'.\n", int(id),
                     int(ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG), int(ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC),
                     int(ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA));
  return -1;
}

} // namespace

// Success is the structure size, not 0. The setter and getter compare against that size, so every
// other value counts as a failure.
int ZYN43::InitializeEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters& p) {
  const Zyn43EventPort* port = Find(id);
  if (port == nullptr)
    return InvalidPort(m_logger, id);
  // Clearing the whole structure first leaves the fields not set below at zero, so reference clock
  // synchronization starts disabled.
  std::memset(&p, 0, sizeof p);
  p.id = id;
  p.magic = zyn::kParameterMagic;
  // The default is in volts at the input: 0.5 V here becomes 0.5 * 21 / 25 = 0.42 V at the DAC.
  // GPIOA keeps the zero from the memset.
  if (port->dac_output >= 0)
    p.pin[0].threshold = 0.5;
  p.pin[0].reference_clock_synchronization_edge = ZYN_EDGE_BOTH;
  return gen4::kEventSourcePortSize;
}

int ZYN43::ValidateEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters const& p) {
  if (int rc = CheckSetMagic(p.magic, "port event source"))
    return rc;
  // A conflict with the external clock generator only turns this into -1, so the checks below
  // still run and can log their own errors. Those later checks return at once.
  int result = gen4::kEventSourcePortSize;
  const auto& pin = p.pin[0];
  if (CheckReferenceSynchronisationUse(
          pin, "Reference clock synchronization cannot be used together with an external clock generator."))
    result = -1;
  const Zyn43EventPort* port = Find(id);
  if (port == nullptr)
    return InvalidPort(m_logger, id);
  if (int rc = m_ip_trigger_control.ValidateClockReferenceSynchronizationEventSource(
          port->source, pin.reference_clock_synchronization_edge, pin.reference_clock_synchronization_enabled != 0))
    return rc;
  if (port->dac_output >= 0) {
    double maximum = 0, minimum = 0;
    m_dac.GetLimits(maximum, minimum);
    // The limits are volts at the DAC while the threshold is volts at the input, so CheckThreshold
    // is handed the conversion. A DAC limit of 2.1 V, for example, stands for 2.5 V at the input.
    auto from_dac = [&](double dac_volts, double& volts) {
      return TransferFromDac(port->dac_output, dac_volts, volts);
    };
    if (int rc = CheckThreshold(pin.threshold, minimum, maximum, from_dac, port->label))
      return rc;
  }
  return result;
}

int ZYN43::SetEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters const& p) {
  // Validation comes before the first hardware write. It also rejects unknown ids, which is why
  // the result of Find below is used without a null test.
  const int valid = ValidateEventSourcePortParameters(id, p);
  if (valid != gen4::kEventSourcePortSize)
    return valid;
  const Zyn43EventPort* port = Find(id);
  const auto& pin = p.pin[0];
  // With a trigger-control IP older than 1.1 the synchronization step is skipped, but the
  // threshold is still written.
  if (m_ip_trigger_control.IpVersionGreaterOrEqual(1, 1)) {
    if (int rc = m_ip_trigger_control.EnableClockReferenceSynchronization(
            port->source, pin.reference_clock_synchronization_edge, pin.reference_clock_synchronization_enabled != 0)) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                 "m_ip_trigger_control.EnableClockReferenceSynchronization( event_source, "
                                 "parameters.pin[0].reference_clock_synchronization_edge, "
                                 "parameters.pin[0].reference_clock_synchronization_enabled) failed with code %d\n",
                                 rc);
      return rc;
    }
  }
  if (port->dac_output < 0)
    return gen4::kEventSourcePortSize;
  double dac_volts = 0;
  if (int rc = TransferToDac(port->dac_output, pin.threshold, dac_volts))
    return rc;
  // The DAC driver returns 0 for failure, the reverse of the trigger-control calls, whose nonzero
  // result is the error code.
  if (m_dac.SetDACVoltage(unsigned(port->dac_output), dac_volts) == 0) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Failed to set the threshold for the port event source '%s' (internal error).\n", port->label);
    return -9;
  }
  return gen4::kEventSourcePortSize;
}

int ZYN43::GetEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters& p) {
  // This call fills in id and magic and rejects unknown ids, so port cannot be null afterwards and
  // only the live settings remain to be read.
  const int initialized = InitializeEventSourcePortParameters(id, p);
  if (initialized != gen4::kEventSourcePortSize)
    return initialized;
  const Zyn43EventPort* port = Find(id);
  auto& pin = p.pin[0];
  bool enabled = false;
  if (int rc = m_ip_trigger_control.GetClockReferenceSynchronizationEnabled(
          port->source, pin.reference_clock_synchronization_edge, enabled)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                               "m_ip_trigger_control.GetClockReferenceSynchronizationEnabled( event_source, "
                               "parameters.pin[0].reference_clock_synchronization_edge, enabled) failed with code %d\n",
                               rc);
    return rc;
  }
  pin.reference_clock_synchronization_enabled = enabled ? 1 : 0;
  // The threshold is worked out from the DAC driver's voltage, not from the parameters last set:
  // 0.42 V there is reported as 0.5 V at the input.
  if (port->dac_output >= 0) {
    double volts = 0;
    if (m_dac.GetDACVoltage(unsigned(port->dac_output), volts) == 0) {
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "Failed to get the threshold for the port event source '%s' (internal error).\n",
                           port->label);
      return -9;
    }
    if (int rc = TransferFromDac(port->dac_output, volts, pin.threshold))
      return rc;
  }
  return gen4::kEventSourcePortSize;
}

std::vector<ZYNGen4::EventSourcePort> ZYN43::EventSourcePorts() {
  std::vector<EventSourcePort> list;
  for (const auto& port : kPorts)
    list.push_back({port.id, port.entry});
  return list;
}
