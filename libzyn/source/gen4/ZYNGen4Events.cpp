// Event sources and functions of the Gen4 devices. The IPs carry them out;
// the device adds the software source, the bundles and the checks that
// need the device's state.
#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/Gen4_EventSourcePorts.h"
#include "gen4/Gen4_Steps.h"
#include "gen4/ZYNGen4.h"
#include "gen4/ZYNGen4Members.h"
#include "json/ParameterSetChecks.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {
// Moves event source and function settings between the caller's parameter structs and the hardware
// modules, with four verbs per struct: initialise to defaults, validate, set and get. These verbs
// report success as the byte size of what they handled, so callers compare with the size and not
// with zero. Level, periodic, matrix and function structs are forwarded to the level-trigger or
// trigger-control module, while the software source and the port arrays are worked out here. The
// bundles call the same methods member by member, and a bundle getter first runs the initialiser,
// then overwrites the defaults.
constexpr int kEventSourceSize = int(sizeof(ZYNEventSourceParameters));
constexpr int kFunctionSize = int(sizeof(ZYNFunctionParameters));
constexpr int kSoftwareSize = int(sizeof(ZYNEventSourceSoftwareParameters));
constexpr int kPatternGeneratorsSize = 2 * int(sizeof(ZYNPatternGeneratorParameters));

// Clears padding as well as fields. T must be a plain struct, as memset would overwrite the
// internals of anything more complex. It takes a reference, so sizeof t is the size of the object
// and not of a pointer.
template <class T>
void Zero(T& t) {
  std::memset(&t, 0, sizeof t);
}
} // namespace

// --- level and level matrix: the level-trigger IP ---------------------------------

int ZYNGen4::InitializeEventSourceLevelParameters(ZYNEventSourceLevelParameters& p) {
  return m_ip_level_trigger.InitializeParameters(p);
}
int ZYNGen4::ValidateEventSourceLevelParameters(ZYNEventSourceLevelParameters const& p) {
  return m_ip_level_trigger.ValidateParameters(p);
}
// Level settings are locked while acquisition runs: the call gives -4 without reaching the trigger
// module, and a bundle set meets the same guard through its level member.
int ZYNGen4::SetEventSourceLevelParameters(ZYNEventSourceLevelParameters const& p) {
  if (m_acquisition_running) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Event source level parameters can not be changed while data acquisition is running.\n");
    return -4;
  }
  return m_ip_level_trigger.SetParameters(p);
}
int ZYNGen4::GetEventSourceLevelParameters(ZYNEventSourceLevelParameters& p) {
  return m_ip_level_trigger.GetParameters(p);
}
int ZYNGen4::InitializeEventSourceLevelMatrixParameters(ZYNEventSourceLevelMatrixParameters& p) {
  return m_ip_level_trigger.InitializeParameters(p);
}
int ZYNGen4::ValidateEventSourceLevelMatrixParameters(ZYNEventSourceLevelMatrixParameters const& p) {
  return m_ip_level_trigger.ValidateParameters(p);
}
int ZYNGen4::SetEventSourceLevelMatrixParameters(ZYNEventSourceLevelMatrixParameters const& p) {
  return m_ip_level_trigger.SetParameters(p);
}
int ZYNGen4::GetEventSourceLevelMatrixParameters(ZYNEventSourceLevelMatrixParameters& p) {
  return m_ip_level_trigger.GetParameters(p);
}

// --- periodic: counted in the sampling rate of the constant parameters ---------------

int ZYNGen4::PeriodicSampleRate(const char* what, double& rate) {
  // Channel 0 supplies the rate for the periodic source. The caller's text only completes the log
  // message. rate is written on success alone, so callers must test for the zero result before
  // using it.
  ZYNConstantParameters constant;
  if (InitializeConstantParameters(constant) != int(sizeof constant)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Failed to read the constant parameters as a prerequisite to %s (internal error).\n", what);
    return -9;
  }
  rate = constant.channel[0].base_sampling_rate;
  return 0;
}

int ZYNGen4::InitializeEventSourcePeriodicParameters(ZYNEventSourcePeriodicParameters& p) {
  return m_ip_trigger_control.EventCore().InitializeParameters(p);
}
int ZYNGen4::ValidateEventSourcePeriodicParameters(ZYNEventSourcePeriodicParameters const& p) {
  double rate = 0;
  if (int rc = PeriodicSampleRate("validating the periodic event source", rate))
    return rc;
  return m_ip_trigger_control.EventCore().ValidateParameters(p, rate);
}
int ZYNGen4::SetEventSourcePeriodicParameters(ZYNEventSourcePeriodicParameters const& p) {
  double rate = 0;
  if (int rc = PeriodicSampleRate("configuring the periodic event source", rate))
    return rc;
  return m_ip_trigger_control.EventCore().SetParameters(p, rate);
}
int ZYNGen4::GetEventSourcePeriodicParameters(ZYNEventSourcePeriodicParameters& p) {
  double rate = 0;
  if (int rc = PeriodicSampleRate("reading the periodic event source configuration", rate))
    return rc;
  return m_ip_trigger_control.EventCore().GetParameters(p, rate);
}

// --- software -------------------------------------------------------------------------

int ZYNGen4::InitializeEventSourceSoftwareParameters(ZYNEventSourceSoftwareParameters& p) {
  Zero(p);
  p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_SOFTWARE;
  p.reference_clock_synchronization_enabled = 0;
  p.reference_clock_synchronization_edge = ZYN_EDGE_BOTH;
  p.magic = zyn::kParameterMagic;
  return kSoftwareSize;
}

// The id and magic are checked before any setting is read, then the device's clock rule, then the
// module's rule for the edge. Nothing is written, so the setter can use this as its gate.
int ZYNGen4::ValidateEventSourceSoftwareParameters(ZYNEventSourceSoftwareParameters const& p) {
  if (int rc =
          zyn::CheckSetId(*m_logger, p.id, ZYN_PARAMETER_ID_EVENT_SOURCE_SOFTWARE, "software event source parameters"))
    return rc;
  if (int rc = zyn::CheckSetMagic(*m_logger, p.magic, "software event source"))
    return rc;
  // The clash exists only when synchronization is asked for. With an external clock generator, a
  // struct with the flag at 0 still passes this test, and so do the defaults.
  if (p.reference_clock_synchronization_enabled && UsesExternalClockGenerator()) {
    m_logger->LogMessage(
        ZYN_TRACE_LEVEL_ERROR,
        "Reference clock synchronization can not be used together with an external clock generator.\n");
    return -1;
  }
  // The module's answer is reduced to pass or fail, so the caller sees -1 whatever code it gave.
  // The edge is handed over even when the flag is 0.
  if (!zyn::Gen4IpSucceeded(m_ip_trigger_control.ValidateClockReferenceSynchronizationEventSource(
          ZYN_EVENT_SOURCE_SOFTWARE, p.reference_clock_synchronization_edge,
          p.reference_clock_synchronization_enabled != 0)))
    return -1;
  return kSoftwareSize;
}

int ZYNGen4::SetEventSourceSoftwareParameters(ZYNEventSourceSoftwareParameters const& p) {
  const int valid = ValidateEventSourceSoftwareParameters(p);
  if (valid != kSoftwareSize)
    return valid;
  // Zero means success for this call, unlike the size convention of the method around it, so a
  // non-zero code is passed on unchanged and the size is returned only at the end.
  if (int rc = m_ip_trigger_control.EnableClockReferenceSynchronization(ZYN_EVENT_SOURCE_SOFTWARE,
                                                                        p.reference_clock_synchronization_edge,
                                                                        p.reference_clock_synchronization_enabled != 0))
    return rc;
  return kSoftwareSize;
}

int ZYNGen4::GetEventSourceSoftwareParameters(ZYNEventSourceSoftwareParameters& p) {
  // Initialising fills in id and magic, which validation asks for, so the struct read back carries
  // the marks the setter needs.
  InitializeEventSourceSoftwareParameters(p);
  // The flag comes back in a local bool and is stored as 0 or 1 only once the read has succeeded,
  // while the edge is written straight into the struct.
  bool enabled = false;
  if (int rc = m_ip_trigger_control.GetClockReferenceSynchronizationEnabled(
          ZYN_EVENT_SOURCE_SOFTWARE, p.reference_clock_synchronization_edge, enabled)) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, __func__, __LINE__,
                               "m_ip_trigger_control.GetClockReferenceSynchronizationEnabled( "
                               "ZYN_EVENT_SOURCE_SOFTWARE, parameters.reference_clock_synchronization_edge, enabled) "
                               "failed with code %d\n",
                               rc);
    return rc;
  }
  p.reference_clock_synchronization_enabled = enabled ? 1 : 0;
  return kSoftwareSize;
}

// --- matrix and the functions: the trigger-control IP ----------------------------------

int ZYNGen4::InitializeEventSourceMatrixParameters(ZYNEventSourceMatrixParameters& p) {
  return m_ip_trigger_control.InitializeParameters(p);
}
int ZYNGen4::ValidateEventSourceMatrixParameters(ZYNEventSourceMatrixParameters const& p) {
  return m_ip_trigger_control.ValidateParameters(p);
}
int ZYNGen4::SetEventSourceMatrixParameters(ZYNEventSourceMatrixParameters const& p) {
  return m_ip_trigger_control.SetParameters(p);
}
int ZYNGen4::GetEventSourceMatrixParameters(ZYNEventSourceMatrixParameters& p) {
  return m_ip_trigger_control.GetParameters(p);
}

// Two ids name the two generators, and another id is refused with -1 before the module is asked.
// The overload that takes the array of two needs no id and so has no such check.
int ZYNGen4::InitializePatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& p) {
  if (id != ZYN_PARAMETER_ID_PATTERN_GENERATOR0 && id != ZYN_PARAMETER_ID_PATTERN_GENERATOR1) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Invalid pattern generator parameter id '%d', supported values are [%d, %d].\n", int(id),
                         int(ZYN_PARAMETER_ID_PATTERN_GENERATOR0), int(ZYN_PARAMETER_ID_PATTERN_GENERATOR1));
    return -1;
  }
  return m_ip_trigger_control.InitializePatternGeneratorParameters(id, p);
}
int ZYNGen4::ValidatePatternGeneratorParameters(ZYNPatternGeneratorParameters const& p) {
  return m_ip_trigger_control.ValidatePatternGeneratorParameters(p);
}
int ZYNGen4::SetPatternGeneratorParameters(ZYNPatternGeneratorParameters const& p) {
  return m_ip_trigger_control.SetPatternGeneratorParameters(p);
}
int ZYNGen4::GetPatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& p) {
  return m_ip_trigger_control.GetPatternGeneratorParameters(id, p);
}
int ZYNGen4::InitializePatternGeneratorParameters(ZYNPatternGeneratorParameters (&p)[2]) {
  return m_ip_trigger_control.InitializePatternGeneratorParameters(p);
}
int ZYNGen4::ValidatePatternGeneratorParameters(ZYNPatternGeneratorParameters const (&p)[2]) {
  return m_ip_trigger_control.ValidatePatternGeneratorParameters(p);
}
int ZYNGen4::SetPatternGeneratorParameters(ZYNPatternGeneratorParameters const (&p)[2]) {
  return m_ip_trigger_control.SetPatternGeneratorParameters(p);
}
int ZYNGen4::GetPatternGeneratorParameters(ZYNPatternGeneratorParameters (&p)[2]) {
  return m_ip_trigger_control.GetPatternGeneratorParameters(p);
}

int ZYNGen4::InitializePulseGeneratorParameters(ZYNParameterId id, ZYNPulseGeneratorParameters& p) {
  return m_ip_trigger_control.InitializePulseGeneratorParameters(id, p);
}
int ZYNGen4::ValidatePulseGeneratorParameters(ZYNPulseGeneratorParameters const& p) {
  return m_ip_trigger_control.ValidatePulseGeneratorParameters(p);
}
int ZYNGen4::SetPulseGeneratorParameters(ZYNPulseGeneratorParameters const& p) {
  return m_ip_trigger_control.SetPulseGeneratorParameters(p);
}
int ZYNGen4::GetPulseGeneratorParameters(ZYNParameterId id, ZYNPulseGeneratorParameters& p) {
  return m_ip_trigger_control.GetPulseGeneratorParameters(id, p);
}

int ZYNGen4::InitializeTimestampSynchronizationParameters(ZYNTimestampSynchronizationParameters& p) {
  return m_ip_trigger_control.InitializeTimestampSynchronizationParameters(p);
}
int ZYNGen4::ValidateTimestampSynchronizationParameters(ZYNTimestampSynchronizationParameters const& p) {
  return m_ip_trigger_control.ValidateTimestampSynchronizationParameters(p);
}
int ZYNGen4::SetTimestampSynchronizationParameters(ZYNTimestampSynchronizationParameters const& p) {
  return m_ip_trigger_control.SetTimestampSynchronizationParameters(p);
}
int ZYNGen4::GetTimestampSynchronizationParameters(ZYNTimestampSynchronizationParameters& p) {
  return m_ip_trigger_control.GetTimestampSynchronizationParameters(p);
}

int ZYNGen4::InitializeDaisyChainParameters(ZYNDaisyChainParameters& p) {
  return m_ip_trigger_control.InitializeDaisyChainParameters(p);
}
int ZYNGen4::ValidateDaisyChainParameters(ZYNDaisyChainParameters const& p) {
  return m_ip_trigger_control.ValidateDaisyChainParameters(p);
}
int ZYNGen4::SetDaisyChainParameters(ZYNDaisyChainParameters const& p) {
  return m_ip_trigger_control.SetDaisyChainParameters(p);
}
int ZYNGen4::GetDaisyChainParameters(ZYNDaisyChainParameters& p) {
  return m_ip_trigger_control.GetDaisyChainParameters(p);
}

// --- the event source bundle ----------------------------------------------------------

namespace {
// Runs the steps in order and stops at the first that does not give its size.
struct Steps {
  // Zero means that no step has failed so far. The first failure is never overwritten, because
  // later steps are not called at all.
  int result = 0;
  // Runs the step at once, so lambdas may capture locals and loop variables by reference. A
  // negative code is kept as it is, and another wrong size becomes -9. With size 48, a step giving
  // 48 passes, -4 stays -4, and 0 or 40 gives -9.
  template <class F>
  Steps& Then(int size, F step) {
    if (result == 0) {
      const int rc = step();
      if (rc != size)
        result = rc < 0 ? rc : -9;
    }
    return *this;
  }
  // Ends a chain with the first failure if there was one, otherwise with the size passed in, which
  // is that of the whole bundle and not a sum over the steps.
  int Or(int success) const { return result != 0 ? result : success; }
};
} // namespace

// --- port event sources -------------------------------------------------------------

int ZYNGen4::CheckReferenceSynchronisationUse(const ZYNEventSourcePortParametersPin& pin,
                                              const char* external_clock_line) {
  if (!pin.reference_clock_synchronization_enabled)
    return 0;
  // Both rules are tested before returning, so a caller who breaks both finds both messages in the
  // log. Either one gives -1.
  int result = 0;
  if (UsesExternalClockGenerator()) {
    Error("%s", external_clock_line);
    result = -1;
  }
  if (!m_ip_trigger_control.IpVersionGreaterOrEqual(1, 1)) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, "Reference clock synchronization requires %s v1.1 or greater.\n",
                         m_ip_trigger_control.GetModuleName().c_str());
    result = -1;
  }
  return result;
}

int ZYNGen4::CheckThreshold(double threshold, double dac_minimum, double dac_maximum,
                            const std::function<int(double, double&)>& from_dac, const char* port) {
  double low = 0, high = 0;
  if (int rc = from_dac(dac_minimum, low))
    return rc;
  if (int rc = from_dac(dac_maximum, high))
    return rc;
  // A NaN passes every "outside the range" comparison: it is refused here.
  if (!std::isfinite(threshold) || threshold < low || threshold > high) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Threshold '%.2f' is out of range for the port event source '%s', supported range is "
                         "[%.2f, %.2f] V.\n",
                         threshold, port, low, high);
    return -1;
  }
  return 0;
}

// The 12-entry arrays go through the product's ports in its order.

int ZYNGen4::EachEventSourcePort(const std::function<int(const EventSourcePort& port)>& verb) {
  // The loop ends at the first port whose result is not the single-port size and gives that result
  // as it came. On success the array size is returned, however many ports the product lists.
  for (const auto& port : m_board.event_source_ports) {
    const int rc = verb(port);
    if (rc != gen4::kEventSourcePortSize)
      return rc;
  }
  return gen4::kEventSourcePortArraySize;
}

int ZYNGen4::InitializeEventSourcePortParameters(ZYNEventSourcePortParameters (&p)[12]) {
  // Array entries for which the product has no port stay zero, since the loop reaches only listed
  // ports. p is a reference to the array, so sizeof covers all 12 entries.
  std::memset(p, 0, sizeof p);
  return EachEventSourcePort(
      [&](const EventSourcePort& port) { return InitializeEventSourcePortParameters(port.id, p[port.entry]); });
}

// Every port is checked; the last failure in list order is the result.
int ZYNGen4::ValidateEventSourcePortParameters(ZYNEventSourcePortParameters const (&p)[12]) {
  int result = gen4::kEventSourcePortArraySize;
  // Unlike EachEventSourcePort, this loop goes on after a failure, so one call can log the trouble
  // of several ports. Entries without a listed port are not looked at, so their contents cannot
  // fail the array.
  for (const auto& port : m_board.event_source_ports) {
    const int rc = ValidateEventSourcePortParameters(port.id, p[port.entry]);
    // A wrong size that is not negative becomes -9, so callers that look only for negative codes
    // notice it too.
    if (rc != gen4::kEventSourcePortSize)
      result = rc < 0 ? rc : -9;
  }
  return result;
}

// A port refused after others were set sets those back to what was in
// force, so a failed array leaves the previous ports.
int ZYNGen4::SetEventSourcePortParameters(ZYNEventSourcePortParameters const (&p)[12]) {
  // Holds one snapshot per port reached, in the order of setting. The pointers refer to the
  // board's own list, which must therefore not change during the call.
  std::vector<std::pair<const EventSourcePort*, ZYNEventSourcePortParameters>> previous;
  const int rc = EachEventSourcePort([&](const EventSourcePort& port) {
    // The snapshot is taken before the port is written, or the new values would be saved as the
    // old ones. One that cannot be read is marked with a null pointer and does not stop the set;
    // the mark matters only if a port fails.
    previous.emplace_back(&port, ZYNEventSourcePortParameters{});
    if (GetEventSourcePortParameters(port.id, previous.back().second) != gen4::kEventSourcePortSize)
      previous.back().first = nullptr;
    return SetEventSourcePortParameters(port.id, p[port.entry]);
  });
  if (rc == gen4::kEventSourcePortArraySize)
    return rc;
  // The last snapshot belongs to the port that failed, so the loop stops before it. If the third
  // port fails there are three snapshots, and entries 0 and 1 are set back.
  for (size_t back = 0; back + 1 < previous.size(); ++back) {
    const EventSourcePort* port = previous[back].first;
    // A failed restore is logged and the loop goes on, so the remaining ports still get their
    // turn. The caller receives the code of the original failure, not that of the restore.
    if (port == nullptr || SetEventSourcePortParameters(port->id, previous[back].second) != gen4::kEventSourcePortSize)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                           "The event source port parameters were set in part: entry %zu could not be set back.\n",
                           back);
  }
  return rc;
}

int ZYNGen4::GetEventSourcePortParameters(ZYNEventSourcePortParameters (&p)[12]) {
  std::memset(p, 0, sizeof p);
  return EachEventSourcePort(
      [&](const EventSourcePort& port) { return GetEventSourcePortParameters(port.id, p[port.entry]); });
}

// --- the event-source bundle ---------------------------------------------------------

int ZYNGen4::InitializeEventSourceParameters(ZYNEventSourceParameters& p) {
  Zero(p);
  p.id = ZYN_PARAMETER_ID_EVENT_SOURCE;
  p.magic = zyn::kParameterMagic;
  // Each expected size must be the success value of the method called beside it, or a good step
  // would be taken for a failure. The ports use the array constant because that is what their loop
  // returns.
  return Steps()
      .Then(sizeof p.periodic, [&] { return InitializeEventSourcePeriodicParameters(p.periodic); })
      .Then(sizeof p.level, [&] { return InitializeEventSourceLevelParameters(p.level); })
      .Then(sizeof p.level_matrix, [&] { return InitializeEventSourceLevelMatrixParameters(p.level_matrix); })
      .Then(sizeof p.software, [&] { return InitializeEventSourceSoftwareParameters(p.software); })
      .Then(gen4::kEventSourcePortArraySize, [&] { return InitializeEventSourcePortParameters(p.port); })
      .Then(sizeof p.matrix, [&] { return InitializeEventSourceMatrixParameters(p.matrix); })
      .Or(kEventSourceSize);
}

namespace {
const char* const kEventSourceUsedAs = "event source parameters";
}

int ZYNGen4::ValidateEventSourceParameters(ZYNEventSourceParameters const& p) {
  if (int rc = zyn::CheckSetId(*m_logger, p.id, ZYN_PARAMETER_ID_EVENT_SOURCE, kEventSourceUsedAs))
    return rc;
  if (int rc = zyn::CheckSetMagic(*m_logger, p.magic, "event source"))
    return rc;
  // All six members are validated before a result is chosen, so a failure in one does not keep the
  // messages of the others out of the log.
  const int periodic = ValidateEventSourcePeriodicParameters(p.periodic);
  const int level = ValidateEventSourceLevelParameters(p.level);
  const int level_matrix = ValidateEventSourceLevelMatrixParameters(p.level_matrix);
  const int software = ValidateEventSourceSoftwareParameters(p.software);
  const int port = ValidateEventSourcePortParameters(p.port);
  const int matrix = ValidateEventSourceMatrixParameters(p.matrix);
  // The codes are listed in the reverse of the order in which they were obtained, the matrix
  // first. It is this list, not the order of the calls, that ranks several failures.
  return FirstNegative({matrix, port, software, level_matrix, level, periodic}, kEventSourceSize);
}

// Only the bundle's own id and magic are checked here. The members are left to their setters and
// the guards in them: the level member, for example, is refused with -4 while acquisition runs.
int ZYNGen4::SetEventSourceParameters(ZYNEventSourceParameters const& p) {
  if (int rc = zyn::CheckSetId(*m_logger, p.id, ZYN_PARAMETER_ID_EVENT_SOURCE, kEventSourceUsedAs))
    return rc;
  if (int rc = zyn::CheckSetMagic(*m_logger, p.magic, "event source"))
    return rc;
  using S = ZYNEventSourceParameters;
  // Each row ties the success size of a member to its setter and getter. The table is static yet
  // does not depend on the argument of the first call, because sizeof does not evaluate p. The
  // lambdas capture nothing and receive device and struct as arguments, so one table serves later
  // calls as well.
  static const zyn::gen4::Member<S> kMembers[] = {
      {int(sizeof p.periodic), [](ZYNGen4& d, S const& s) { return d.SetEventSourcePeriodicParameters(s.periodic); },
       [](ZYNGen4& d, S& s) { return d.GetEventSourcePeriodicParameters(s.periodic); }},
      {int(sizeof p.level), [](ZYNGen4& d, S const& s) { return d.SetEventSourceLevelParameters(s.level); },
       [](ZYNGen4& d, S& s) { return d.GetEventSourceLevelParameters(s.level); }},
      {int(sizeof p.level_matrix),
       [](ZYNGen4& d, S const& s) { return d.SetEventSourceLevelMatrixParameters(s.level_matrix); },
       [](ZYNGen4& d, S& s) { return d.GetEventSourceLevelMatrixParameters(s.level_matrix); }},
      {int(sizeof p.software), [](ZYNGen4& d, S const& s) { return d.SetEventSourceSoftwareParameters(s.software); },
       [](ZYNGen4& d, S& s) { return d.GetEventSourceSoftwareParameters(s.software); }},
      {gen4::kEventSourcePortArraySize, [](ZYNGen4& d, S const& s) { return d.SetEventSourcePortParameters(s.port); },
       [](ZYNGen4& d, S& s) { return d.GetEventSourcePortParameters(s.port); }},
      {int(sizeof p.matrix), [](ZYNGen4& d, S const& s) { return d.SetEventSourceMatrixParameters(s.matrix); },
       [](ZYNGen4& d, S& s) { return d.GetEventSourceMatrixParameters(s.matrix); }},
  };
  return zyn::gen4::SetMembers(*this, *m_logger, "event source", p, kMembers);
}

int ZYNGen4::GetEventSourceParameters(ZYNEventSourceParameters& p) {
  // Starting from the defaults fills in id and magic and gives members after a failed step known
  // contents: if the level step fails, the matrix still holds its defaults.
  const int initialized = InitializeEventSourceParameters(p);
  if (initialized != kEventSourceSize)
    return initialized;
  return Steps()
      .Then(sizeof p.periodic, [&] { return GetEventSourcePeriodicParameters(p.periodic); })
      .Then(sizeof p.level, [&] { return GetEventSourceLevelParameters(p.level); })
      .Then(sizeof p.level_matrix, [&] { return GetEventSourceLevelMatrixParameters(p.level_matrix); })
      .Then(sizeof p.software, [&] { return GetEventSourceSoftwareParameters(p.software); })
      .Then(gen4::kEventSourcePortArraySize, [&] { return GetEventSourcePortParameters(p.port); })
      .Then(sizeof p.matrix, [&] { return GetEventSourceMatrixParameters(p.matrix); })
      .Or(kEventSourceSize);
}

// --- the function bundle ---------------------------------------------------------------

namespace {
// The position in this table is the index in pulse_generator. Entry 2 must stay the id of
// generator 2, or its settings would be read into another slot.
const ZYNParameterId kPulseIds[4] = {ZYN_PARAMETER_ID_PULSE_GENERATOR0, ZYN_PARAMETER_ID_PULSE_GENERATOR1,
                                     ZYN_PARAMETER_ID_PULSE_GENERATOR2, ZYN_PARAMETER_ID_PULSE_GENERATOR3};
constexpr int kPulseSize = int(sizeof(ZYNPulseGeneratorParameters));
} // namespace

int ZYNGen4::InitializeFunctionParameters(ZYNFunctionParameters& p) {
  Zero(p);
  p.id = ZYN_PARAMETER_ID_FUNCTION;
  p.magic = zyn::kParameterMagic;
  // The chain has a name here because the four pulse steps are added in a loop. After a failure
  // the loop still runs to its end but calls nothing more.
  Steps steps;
  steps.Then(kPatternGeneratorsSize, [&] { return InitializePatternGeneratorParameters(p.pattern_generator); });
  for (int i = 0; i < 4; ++i)
    steps.Then(kPulseSize, [&] { return InitializePulseGeneratorParameters(kPulseIds[i], p.pulse_generator[i]); });
  return steps
      .Then(sizeof p.timestamp_synchronization,
            [&] { return InitializeTimestampSynchronizationParameters(p.timestamp_synchronization); })
      .Then(sizeof p.daisy_chain, [&] { return InitializeDaisyChainParameters(p.daisy_chain); })
      .Or(kFunctionSize);
}

namespace {
const char* const kFunctionUsedAs = "function parameters";
}

int ZYNGen4::ValidateFunctionParameters(ZYNFunctionParameters const& p) {
  if (int rc = zyn::CheckSetId(*m_logger, p.id, ZYN_PARAMETER_ID_FUNCTION, kFunctionUsedAs))
    return rc;
  if (int rc = zyn::CheckSetMagic(*m_logger, p.magic, "function"))
    return rc;
  const int patterns = ValidatePatternGeneratorParameters(p.pattern_generator);
  // Folds four results into one, the last negative code winning. If generator 1 gives -1 and
  // generator 3 gives -9, pulses is -9. Without a failure it stays 0, which is not negative.
  int pulses = 0;
  for (int i = 0; i < 4; ++i) {
    const int rc = ValidatePulseGeneratorParameters(p.pulse_generator[i]);
    if (rc < 0)
      pulses = rc;
  }
  const int timestamp = ValidateTimestampSynchronizationParameters(p.timestamp_synchronization);
  const int daisy = ValidateDaisyChainParameters(p.daisy_chain);
  return FirstNegative({daisy, timestamp, pulses, patterns}, kFunctionSize);
}

// The pulse setter takes the struct alone, while the getter must be told by id which generator to
// read. The table therefore pairs index and id by hand, and both must agree within a row:
// pulse_generator[2] goes with kPulseIds[2].
int ZYNGen4::SetFunctionParameters(ZYNFunctionParameters const& p) {
  if (int rc = zyn::CheckSetId(*m_logger, p.id, ZYN_PARAMETER_ID_FUNCTION, kFunctionUsedAs))
    return rc;
  if (int rc = zyn::CheckSetMagic(*m_logger, p.magic, "function"))
    return rc;
  using S = ZYNFunctionParameters;
  // The pattern generators are write only: they stay as set.
  static const zyn::gen4::Member<S> kMembers[] = {
      {kPatternGeneratorsSize,
       [](ZYNGen4& d, S const& s) { return d.SetPatternGeneratorParameters(s.pattern_generator); }, nullptr},
      {kPulseSize, [](ZYNGen4& d, S const& s) { return d.SetPulseGeneratorParameters(s.pulse_generator[0]); },
       [](ZYNGen4& d, S& s) { return d.GetPulseGeneratorParameters(kPulseIds[0], s.pulse_generator[0]); }},
      {kPulseSize, [](ZYNGen4& d, S const& s) { return d.SetPulseGeneratorParameters(s.pulse_generator[1]); },
       [](ZYNGen4& d, S& s) { return d.GetPulseGeneratorParameters(kPulseIds[1], s.pulse_generator[1]); }},
      {kPulseSize, [](ZYNGen4& d, S const& s) { return d.SetPulseGeneratorParameters(s.pulse_generator[2]); },
       [](ZYNGen4& d, S& s) { return d.GetPulseGeneratorParameters(kPulseIds[2], s.pulse_generator[2]); }},
      {kPulseSize, [](ZYNGen4& d, S const& s) { return d.SetPulseGeneratorParameters(s.pulse_generator[3]); },
       [](ZYNGen4& d, S& s) { return d.GetPulseGeneratorParameters(kPulseIds[3], s.pulse_generator[3]); }},
      {int(sizeof p.timestamp_synchronization),
       [](ZYNGen4& d, S const& s) { return d.SetTimestampSynchronizationParameters(s.timestamp_synchronization); },
       [](ZYNGen4& d, S& s) { return d.GetTimestampSynchronizationParameters(s.timestamp_synchronization); }},
      {int(sizeof p.daisy_chain), [](ZYNGen4& d, S const& s) { return d.SetDaisyChainParameters(s.daisy_chain); },
       [](ZYNGen4& d, S& s) { return d.GetDaisyChainParameters(s.daisy_chain); }},
  };
  return zyn::gen4::SetMembers(*this, *m_logger, "function", p, kMembers);
}

int ZYNGen4::GetFunctionParameters(ZYNFunctionParameters& p) {
  const int initialized = InitializeFunctionParameters(p);
  if (initialized != kFunctionSize)
    return initialized;
  Steps steps;
  steps.Then(kPatternGeneratorsSize, [&] { return GetPatternGeneratorParameters(p.pattern_generator); });
  for (int i = 0; i < 4; ++i)
    steps.Then(kPulseSize, [&] { return GetPulseGeneratorParameters(kPulseIds[i], p.pulse_generator[i]); });
  return steps
      .Then(sizeof p.timestamp_synchronization,
            [&] { return GetTimestampSynchronizationParameters(p.timestamp_synchronization); })
      .Then(sizeof p.daisy_chain, [&] { return GetDaisyChainParameters(p.daisy_chain); })
      .Or(kFunctionSize);
}
