// The clock-system and port-property commands of the system manager.
#include "LogHelpers.h"
#include "gen4/Gen4_SystemManager.h"

#include "ZYNTraceLogger.h"

// Sends four 32-bit words in a fixed order: generator, reference source, low-jitter flag,
// delay-adjustment flag. The order is the wire format, so it must not follow a reordering of the
// parameter structure. No reply is requested; success rests on the transaction status alone.
int Gen4_SystemManager::SetClockSystemParameters(ZYNClockSystemParameters const& parameters) {
  const int32_t request[4] = {int32_t(parameters.clock_generator), int32_t(parameters.reference_source),
                              parameters.low_jitter_mode_enabled, parameters.delay_adjustment_enabled};
  if (int status = Transaction(kCommandClockSystem, request, sizeof request, nullptr, 0)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "Failed to set the system manager's clock system parameters, status %d\n", status);
    return -9;
  }
  return 0;
}

// Uses the same four-word layout as ValidateProperties but does not call it. A refused setting
// comes back as a plain -9, so a caller that wants to know which argument is wrong has to validate
// first.
int Gen4_SystemManager::SetProperties(ZYNPort port, int pin, ZYNDirection direction, ZYNImpedance impedance) {
  const int32_t request[4] = {int32_t(port), pin, int32_t(direction), int32_t(impedance)};
  if (int status = Transaction(kCommandSetPortProperties, request, sizeof request, nullptr, 0)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to set the properties of port '%s', status %d.\n",
                        LogHelpers::Stringify(port).c_str(), status);
    return -9;
  }
  return 0;
}

int Gen4_SystemManager::GetProperties(ZYNPort port, int pin, ZYNDirection& direction, ZYNImpedance& impedance) {
  // Only port and pin select the entry. The direction and impedance words are sent as zero to keep
  // the layout shared by the port commands.
  const int32_t request[4] = {int32_t(port), pin, 0, 0};
  int32_t reply[4] = {0, 0, 0, 0};
  if (int status = Transaction(kCommandGetPortProperties, request, sizeof request, reply, sizeof reply)) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Failed to get the properties of port '%s', status %d.\n",
                        LogHelpers::Stringify(port).c_str(), status);
    return -9;
  }
  // The reply mirrors the request layout, so the answers sit in words 2 and 3. They are converted
  // without a range check, and both outputs keep their old values if the transaction failed.
  direction = ZYNDirection(reply[2]);
  impedance = ZYNImpedance(reply[3]);
  return 0;
}

// Lets the microcontroller judge the settings and translates its status. A refused argument gives
// -1 with a message naming it; every other failure gives -9. A status of -1 from the link itself
// matches no case and therefore also ends as -9, so -1 from here means a bad argument.
int Gen4_SystemManager::ValidateProperties(ZYNPort port, int pin, ZYNDirection direction, ZYNImpedance impedance) {
  const int32_t request[4] = {int32_t(port), pin, int32_t(direction), int32_t(impedance)};
  const int status = Transaction(kCommandValidatePortProperties, request, sizeof request, nullptr, 0);
  const std::string name = LogHelpers::Stringify(port);
  switch (status) {
  case 0:
    return 0;
  // The four statuses follow the order of the request words: -521 port, -522 pin, -523 direction,
  // -524 impedance.
  case -521:
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Invalid port '%s', status %d.\n",
                              name.c_str(), status);
    return -1;
  case -522:
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__, "Invalid pin '%d' for port '%s', status %d.\n",
                              pin, name.c_str(), status);
    return -1;
  case -523:
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Invalid direction '%s' for port '%s', pin %d, status %d.\n",
                              LogHelpers::Stringify(direction).c_str(), name.c_str(), pin, status);
    return -1;
  case -524:
    m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                              "Invalid impedance '%s' for port '%s', pin %d, status %d.\n",
                              LogHelpers::Stringify(impedance).c_str(), name.c_str(), pin, status);
    return -1;
  }
  m_logger.LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                            "Failed to validate the properties of port '%s', pin %d, status %d.\n", name.c_str(), pin,
                            status);
  return -9;
}
