// The ZYN47's port event sources and its TRIG and SYNC thresholds. The
// thresholds are kept in the device and reach the DAC when an acquisition
// starts; the input's termination decides the divider in front of it.
#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_EventSourcePorts.h"
#include "gen4/ZYN47.h"

#include <cstring>

using LogHelpers::Stringify;

namespace {
// Ties an event source to its index in the pin array of the event source port parameters.
struct Pin {
  ZYNEventSource source;
  int number;
};
// One row per port. The methods below work from these rows, so a port's pins and threshold output
// are described in one place.
struct Zyn47EventPort {
  ZYNParameterId id;
  ZYNPort entry;
  std::vector<Pin> pins;
  int dac_output; // -1: no threshold
};
// Built on first use, so it is ready when the ZYN47 constructor asks for the port list, even for
// an object created during static initialization. The outputs 1 and 2 must equal DAC_TRIG and
// DAC_SYNC. The PXIe pins sit at indexes 3, 0 and 1, leaving 2 unused.
const std::vector<Zyn47EventPort>& EventPorts() {
  static const std::vector<Zyn47EventPort> ports = {
      {ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, ZYN_PORT_TRIG, {{ZYN_EVENT_SOURCE_TRIG, 0}}, 1},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC, ZYN_PORT_SYNC, {{ZYN_EVENT_SOURCE_SYNC, 0}}, 2},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA, ZYN_PORT_GPIOA, {{ZYN_EVENT_SOURCE_GPIOA0, 0}}, -1},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOB, ZYN_PORT_GPIOB, {{ZYN_EVENT_SOURCE_GPIOB0, 0}}, -1},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_PXIE,
       ZYN_PORT_PXIE,
       {{ZYN_EVENT_SOURCE_PXIE_STARB, 3}, {ZYN_EVENT_SOURCE_PXIE_TRIG0, 0}, {ZYN_EVENT_SOURCE_PXIE_TRIG1, 1}},
       -1},
  };
  return ports;
}

// The result points into the static table and stays valid; an id without a row gives nullptr.
const Zyn47EventPort* Find(int32_t id) {
  for (const auto& port : EventPorts())
    if (port.id == id)
      return &port;
  return nullptr;
}

// Logs an id that names none of the ports: -1.
int InvalidPort(ZYNTraceLogger* logger, ZYNParameterId id) {
  logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Invalid event source port id '%d'\n", int(id));
  return -1;
}

// DAC volts to threshold volts: the high-impedance input divides by 1.036,
// the 50-ohm input by 21/25.
constexpr double kGainHighImpedance = 1.0 / 1.036;
constexpr double kGain50Ohm = 25.0 / 21.0;
} // namespace

// --- thresholds ------------------------------------------------------------------------

int ZYN47::GetDacGain(int output, double& gain) {
  if (output != DAC_TRIG && output != DAC_SYNC) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "No transfer function for DAC output '%d' (internal error).\n", output);
    return -9;
  }
  const ZYNParameterId id = output == DAC_TRIG ? ZYN_PARAMETER_ID_PORT_TRIG : ZYN_PARAMETER_ID_PORT_SYNC;
  ZYNPortParameters port;
  // Cleared first so that a field the read does not fill is zero instead of indeterminate.
  std::memset(&port, 0, sizeof port);
  port.id = id;
  const int rc = m_top_level_io47.GetPortParameters(id, port);
  // Success is the size of the structure, not 0; any other value is passed on to the caller.
  if (rc != int(sizeof port))
    return rc;
  // Based on the termination read just now, so the result follows a change of the port's
  // impedance. Anything other than high impedance counts as 50 ohm.
  gain = port.pin[0].input_impedance == ZYN_IMPEDANCE_HIGH ? kGainHighImpedance : kGain50Ohm;
  return 0;
}

// Divides by the gain. A threshold of 0.5 V needs 0.42 V from the DAC with the 50-ohm input and
// 0.518 V with the high-impedance input.
int ZYN47::TransferToDac(int output, double volts, double& dac_volts) {
  double gain = 0;
  if (int rc = GetDacGain(output, gain))
    return rc;
  dac_volts = volts / gain;
  return 0;
}

// Inverse of TransferToDac; validation uses it to express the DAC's limits as threshold volts.
int ZYN47::TransferFromDac(int output, double dac_volts, double& volts) {
  double gain = 0;
  if (int rc = GetDacGain(output, gain))
    return rc;
  volts = dac_volts * gain;
  return 0;
}

// Converts the threshold and drives it at once, without changing the stored value. The DAC driver
// reports failure as 0, which becomes -9 here.
int ZYN47::SetDacVoltage(int output, double volts) {
  double dac_volts = 0;
  if (int rc = TransferToDac(output, volts, dac_volts))
    return rc;
  if (m_dac_trigger.SetDACVoltage(unsigned(output), dac_volts) == 0) {
    const ZYNParameterId id =
        output == DAC_TRIG ? ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG : ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC;
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                               "Failed to set the threshold for the port event source '%s' (internal error).\n",
                               Stringify(id).c_str());
    return -9;
  }
  return 0;
}

// The volts are converted here and not when they are set, so the termination in force at the start
// decides the DAC level. If either threshold fails, the base class is not called and the
// acquisition does not start.
int ZYN47::StartDataAcquisition() {
  if (int rc = SetDacVoltage(DAC_SYNC, m_sync_threshold))
    return rc;
  if (int rc = SetDacVoltage(DAC_TRIG, m_trig_threshold))
    return rc;
  return ZYNGen4::StartDataAcquisition();
}

// --- port event sources ------------------------------------------------------------

int ZYN47::InitializeEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters& p) {
  const Zyn47EventPort* port = Find(id);
  if (port == nullptr)
    return InvalidPort(m_logger, id);
  // Clearing comes before the id and magic, which it would otherwise erase, and leaves the pins
  // the port does not use at zero.
  std::memset(&p, 0, sizeof p);
  p.id = id;
  p.magic = zyn::kParameterMagic;
  // The same 0.5 V that the stored thresholds start with; ports without a DAC output keep 0.
  if (port->dac_output >= 0)
    p.pin[0].threshold = 0.5;
  for (const Pin& pin : port->pins) {
    // The two PXIe trigger pins get a default edge only if the trigger control has the matching
    // feature; otherwise their entries stay zero.
    const bool listed =
        pin.source == ZYN_EVENT_SOURCE_PXIE_TRIG0   ? m_ip_trigger_control.HasFeature(Gen4_TriggerControl::PXIE_TRIG0)
        : pin.source == ZYN_EVENT_SOURCE_PXIE_TRIG1 ? m_ip_trigger_control.HasFeature(Gen4_TriggerControl::PXIE_TRIG1)
                                                    : true;
    if (listed)
      p.pin[pin.number].reference_clock_synchronization_edge = ZYN_EDGE_BOTH;
  }
  return gen4::kEventSourcePortSize;
}

// Returns the structure's size when the set is acceptable. The magic is checked before the id and
// the settings are looked at.
int ZYN47::ValidateEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters const& p) {
  if (int rc = CheckSetMagic(p.magic, "port event source"))
    return rc;
  const Zyn47EventPort* port = Find(id);
  if (port == nullptr)
    return InvalidPort(m_logger, id);
  // Pin failures replace this value while the loop carries on, so every pin is checked and the
  // last failure is the one returned. A threshold failure returns immediately.
  int result = gen4::kEventSourcePortSize;
  for (const Pin& pin : port->pins) {
    const auto& settings = p.pin[pin.number];
    if (CheckReferenceSynchronisationUse(
            settings, "Reference clock synchronization can not be used together with external clock."))
      result = -1;
    if (int rc = m_ip_trigger_control.ValidateClockReferenceSynchronizationEventSource(
            pin.source, settings.reference_clock_synchronization_edge,
            settings.reference_clock_synchronization_enabled != 0))
      result = rc;
  }
  if (port->dac_output >= 0) {
    double maximum = 0, minimum = 0;
    // GetLimits takes the maximum first, while CheckThreshold below takes the minimum first.
    m_dac_trigger.GetLimits(maximum, minimum);
    // The limits are in DAC volts and the setting is in threshold volts, so the check gets this
    // conversion. With the 50-ohm input, a DAC limit of 2.1 V would allow a threshold of 2.5 V.
    auto from_dac = [&](double dac_volts, double& volts) {
      return TransferFromDac(port->dac_output, dac_volts, volts);
    };
    if (int rc = CheckThreshold(p.pin[0].threshold, minimum, maximum, from_dac, Stringify(id).c_str()))
      return rc;
  }
  return result;
}

// Validates the whole set, writes the synchronization of each pin and keeps the threshold last. If
// a pin fails, the pins before it have already been written, but the stored threshold is still the
// old one.
int ZYN47::SetEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters const& p) {
  const int valid = ValidateEventSourcePortParameters(id, p);
  if (valid != gen4::kEventSourcePortSize)
    return valid;
  const Zyn47EventPort* port = Find(id);
  // Validation has already rejected ids without a row, so this only guards the dereference below.
  if (port == nullptr) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Unexpected event source port id '%s' (%d) (internal error).\n",
                         Stringify(id).c_str(), int(id));
    return -9;
  }
  // The threshold reaches its DAC at the start; it is kept only once the
  // rest of the set is applied.
  auto keep_threshold = [&] {
    if (port->dac_output == DAC_TRIG)
      m_trig_threshold = p.pin[0].threshold;
    else if (port->dac_output == DAC_SYNC)
      m_sync_threshold = p.pin[0].threshold;
    return gen4::kEventSourcePortSize;
  };
  // Trigger control before version 1.1 gets no synchronization writes; the threshold is still kept
  // and the call succeeds.
  if (!m_ip_trigger_control.IpVersionGreaterOrEqual(1, 1))
    return keep_threshold();
  for (const Pin& pin : port->pins) {
    const auto& settings = p.pin[pin.number];
    if (int rc = m_ip_trigger_control.EnableClockReferenceSynchronization(
            pin.source, settings.reference_clock_synchronization_edge,
            settings.reference_clock_synchronization_enabled != 0)) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                 "m_ip_trigger_control.EnableClockReferenceSynchronization( esp.first, "
                                 "parameters.pin[esp.second].reference_clock_synchronization_edge, "
                                 "parameters.pin[esp.second].reference_clock_synchronization_enabled) failed with "
                                 "code %d\n",
                                 rc);
      return rc;
    }
  }
  return keep_threshold();
}

// Starts from the defaults and overlays the current state. Thresholds come from the stored values
// and not from the DAC, so a new one is reported before an acquisition has driven it.
int ZYN47::GetEventSourcePortParameters(ZYNParameterId id, ZYNEventSourcePortParameters& p) {
  const int initialized = InitializeEventSourcePortParameters(id, p);
  if (initialized != gen4::kEventSourcePortSize)
    return initialized;
  // Not tested for nullptr because the initialization above has already refused an id without a
  // row.
  const Zyn47EventPort* port = Find(id);
  if (port->dac_output == DAC_TRIG)
    p.pin[0].threshold = m_trig_threshold;
  else if (port->dac_output == DAC_SYNC)
    p.pin[0].threshold = m_sync_threshold;
  for (const Pin& pin : port->pins) {
    auto& settings = p.pin[pin.number];
    bool enabled = false;
    if (int rc = m_ip_trigger_control.GetClockReferenceSynchronizationEnabled(
            pin.source, settings.reference_clock_synchronization_edge, enabled)) {
      m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                                 "m_ip_trigger_control.GetClockReferenceSynchronizationEnabled( esp.first, "
                                 "parameters.pin[esp.second].reference_clock_synchronization_edge, enabled) failed "
                                 "with code %d\n",
                                 rc);
      return rc;
    }
    settings.reference_clock_synchronization_enabled = enabled ? 1 : 0;
  }
  return gen4::kEventSourcePortSize;
}

// Static, because the constructor calls it while preparing the base class's arguments, before this
// object is complete. The list keeps the table's order.
std::vector<ZYNGen4::EventSourcePort> ZYN47::EventSourcePorts() {
  std::vector<EventSourcePort> list;
  for (const auto& port : EventPorts())
    list.push_back({port.id, port.entry});
  return list;
}
