// The rows of the port, event-source and function sets, and the top-level
// set that applies a whole configuration in its fixed order.
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYNGen4.h"
#include "gen4/ZYNGen4Members.h"

#include <cstring>

namespace {

using Row = ParameterInterface::Row;

// Builds a table row for a set whose methods take no identifier. The callbacks receive void
// pointers and cast them to S with no check at run time, so the row must be stored under an
// identifier whose structure really is S. The identifier passed to initialize and get is ignored.
template <class S>
Row MakeRow(ZYNGen4& d, int (ZYNGen4::*initialize)(S&), int (ZYNGen4::*validate)(S const&),
            int (ZYNGen4::*set)(S const&), int (ZYNGen4::*get)(S&)) {
  // The callbacks hold a reference to the device and copies of the member pointers, so a row must
  // not be called once the device is destroyed.
  Row row;
  row.initialize = [&d, initialize](ZYNParameterId, void* p) { return (d.*initialize)(*static_cast<S*>(p)); };
  row.validate = [&d, validate](void const* p) { return (d.*validate)(*static_cast<S const*>(p)); };
  row.set = [&d, set](void const* p) { return (d.*set)(*static_cast<S const*>(p)); };
  row.get = [&d, get](ZYNParameterId, void* p) { return (d.*get)(*static_cast<S*>(p)); };
  return row;
}

// Sets that share one structure among several identifiers: Initialize and
// Get take the identifier.
template <class S>
Row MakeRowById(ZYNGen4& d, int (ZYNGen4::*initialize)(ZYNParameterId, S&), int (ZYNGen4::*validate)(S const&),
                int (ZYNGen4::*set)(S const&), int (ZYNGen4::*get)(ZYNParameterId, S&)) {
  // Naming S at the call lets the compiler pick the right overload: InitializePortParameters, for
  // instance, exists in this form, with an identifier and one structure, and in another that takes
  // the whole port array.
  Row row;
  row.initialize = [&d, initialize](ZYNParameterId id, void* p) { return (d.*initialize)(id, *static_cast<S*>(p)); };
  row.validate = [&d, validate](void const* p) { return (d.*validate)(*static_cast<S const*>(p)); };
  row.set = [&d, set](void const* p) { return (d.*set)(*static_cast<S const*>(p)); };
  row.get = [&d, get](ZYNParameterId id, void* p) { return (d.*get)(id, *static_cast<S*>(p)); };
  return row;
}

// The port event sources: the product's hooks, the identifier read from the structure.
Row EventSourcePortRow(ZYNGen4& d) {
  using S = ZYNEventSourcePortParameters;
  Row row;
  // Here the identifier has to come from the caller, since the structure has not been filled in
  // yet.
  row.initialize = [&d](ZYNParameterId id, void* p) {
    return d.InitializeEventSourcePortParameters(id, *static_cast<S*>(p));
  };
  // This callback is given no identifier, so s.id must already name the port when the structure
  // arrives; the same goes for set below.
  row.validate = [&d](void const* p) {
    const S& s = *static_cast<S const*>(p);
    return d.ValidateEventSourcePortParameters(s.id, s);
  };
  row.set = [&d](void const* p) {
    const S& s = *static_cast<S const*>(p);
    return d.SetEventSourcePortParameters(s.id, s);
  };
  row.get = [&d](ZYNParameterId id, void* p) { return d.GetEventSourcePortParameters(id, *static_cast<S*>(p)); };
  return row;
}

constexpr int kTopSize = int(sizeof(ZYNParameters));
// The size of the whole port array, which is what the array forms of the port methods return on
// success, as opposed to the size of a single ZYNPortParameters.
constexpr int kPortArraySize = int(sizeof(ZYNParameters::port));

} // namespace

// Ties each identifier to four callbacks bound to this device, so that a caller holding only an
// identifier and a void pointer reaches the typed methods. A new set needs a row here whose
// structure matches its identifier.
void ZYNGen4::InstallEventAndPortRows(ParameterInterface& parameters) {
// Pastes Name into the structure type and the four method names: EventSource becomes
// ZYNEventSourceParameters, InitializeEventSourceParameters and so on. A set fits only if its
// names follow that pattern and its methods take no identifier.
#define ZYN_GEN4_ROW(id, Name)                                                                                   \
  parameters.SetRow(id, MakeRow<ZYN##Name##Parameters>(                                                          \
                            *this, &ZYNGen4::Initialize##Name##Parameters, &ZYNGen4::Validate##Name##Parameters, \
                            &ZYNGen4::Set##Name##Parameters, &ZYNGen4::Get##Name##Parameters))
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL, EventSourceLevel);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_EVENT_SOURCE_PERIODIC, EventSourcePeriodic);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_EVENT_SOURCE, EventSource);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_EVENT_SOURCE_SOFTWARE, EventSourceSoftware);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX, EventSourceMatrix);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL_MATRIX, EventSourceLevelMatrix);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_FUNCTION, Function);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_TIMESTAMP_SYNCHRONIZATION, TimestampSynchronization);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_DAISY_CHAIN, DaisyChain);
#undef ZYN_GEN4_ROW
  using Pattern = ZYNPatternGeneratorParameters;
  using Pulse = ZYNPulseGeneratorParameters;
  using Port = ZYNPortParameters;
  // Both generators share one structure and one set of methods. Initialize and Get are told which
  // generator by the identifier argument, while Validate and Set receive nothing but the
  // structure.
  for (ZYNParameterId id : {ZYN_PARAMETER_ID_PATTERN_GENERATOR0, ZYN_PARAMETER_ID_PATTERN_GENERATOR1})
    parameters.SetRow(id, MakeRowById<Pattern>(*this, &ZYNGen4::InitializePatternGeneratorParameters,
                                               &ZYNGen4::ValidatePatternGeneratorParameters,
                                               &ZYNGen4::SetPatternGeneratorParameters,
                                               &ZYNGen4::GetPatternGeneratorParameters));
  for (ZYNParameterId id : {ZYN_PARAMETER_ID_PULSE_GENERATOR0, ZYN_PARAMETER_ID_PULSE_GENERATOR1,
                            ZYN_PARAMETER_ID_PULSE_GENERATOR2, ZYN_PARAMETER_ID_PULSE_GENERATOR3})
    parameters.SetRow(id,
                      MakeRowById<Pulse>(*this, &ZYNGen4::InitializePulseGeneratorParameters,
                                         &ZYNGen4::ValidatePulseGeneratorParameters,
                                         &ZYNGen4::SetPulseGeneratorParameters, &ZYNGen4::GetPulseGeneratorParameters));
  // Every port gets the single-port overloads, chosen by the Port type. The array overloads are
  // used only by the top-level set below.
  for (ZYNParameterId id : {ZYN_PARAMETER_ID_PORT_TRIG, ZYN_PARAMETER_ID_PORT_SYNC, ZYN_PARAMETER_ID_PORT_SYNCO,
                            ZYN_PARAMETER_ID_PORT_SYNCI, ZYN_PARAMETER_ID_PORT_CLK, ZYN_PARAMETER_ID_PORT_CLKI,
                            ZYN_PARAMETER_ID_PORT_CLKO, ZYN_PARAMETER_ID_PORT_GPIOA, ZYN_PARAMETER_ID_PORT_GPIOB,
                            ZYN_PARAMETER_ID_PORT_PXIE, ZYN_PARAMETER_ID_PORT_MTCA, ZYN_PARAMETER_ID_PORT_GPIOC})
    parameters.SetRow(id, MakeRowById<Port>(*this, &ZYNGen4::InitializePortParameters, &ZYNGen4::ValidatePortParameters,
                                            &ZYNGen4::SetPortParameters, &ZYNGen4::GetPortParameters));
  // These go through EventSourcePortRow because their Validate and Set take the identifier as a
  // separate argument, which MakeRowById does not provide for.
  for (ZYNParameterId id :
       {ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC, ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA,
        ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOB, ZYN_PARAMETER_ID_EVENT_SOURCE_PXIE})
    parameters.SetRow(id, EventSourcePortRow(*this));
  // Puts the whole configuration behind an identifier like any other set; its row leads to the
  // same four methods a direct call would use.
  parameters.SetRow(ZYN_PARAMETER_ID_TOP,
                    MakeRow<ZYNParameters>(*this, &ZYNGen4::InitializeParameters, &ZYNGen4::ValidateParameters,
                                           &ZYNGen4::SetParameters, &ZYNGen4::GetParameters));
}

// --- the top-level set ------------------------------------------------------------

namespace {
// Runs the members in order; the first that does not give its size ends the run.
struct InOrder {
  // Zero means that no member has failed so far; anything else is the code the run ends with.
  int result = 0;
  // Calls the member only while no earlier one has failed. A negative code is kept as it is, and
  // any other wrong size becomes -9: for a size of 64, a return of -1 stays -1, while 0 or 32
  // gives -9. Turning 0 into -9 matters, because a stored 0 would read as success. The member runs
  // before Then returns, so lambdas that capture locals by reference are fine here.
  template <class F>
  InOrder& Then(int size, F member) {
    if (result == 0) {
      const int rc = member();
      if (rc != size)
        result = rc < 0 ? rc : -9;
    }
    return *this;
  }
  // Closes the chain: the stored error if there is one, otherwise the caller's success value.
  int Or(int success) const { return result != 0 ? result : success; }
};
} // namespace

// Returns 0 when the frame is good, so callers can pass on any nonzero result. The id is tested
// first, and a wrong one gives -9 without a look at the magic.
int ZYNGen4::CheckTopFrame(ZYNParameters const& p) {
  if (p.id != ZYN_PARAMETER_ID_TOP) {
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR,
                         "Unexpected id '%d' in parameter set used as top-level parameters(internal error).\n",
                         int(p.id));
    return -9;
  }
  return m_parameters.CheckMagic(p.magic, "top-level");
}

int ZYNGen4::InitializeParameters(ZYNParameters& p) {
  // Must come before the members, which write their own contents into p. If one of them fails,
  // those after it remain zero.
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_TOP;
  p.magic = zyn::kParameterMagic;
  return InOrder()
      .Then(sizeof p.constant, [&] { return InitializeConstantParameters(p.constant); })
      .Then(sizeof p.afe, [&] { return InitializeAnalogFrontendParameters(p.afe); })
      .Then(kPortArraySize, [&] { return InitializePortParameters(p.port); })
      .Then(sizeof p.event_source, [&] { return InitializeEventSourceParameters(p.event_source); })
      .Then(sizeof p.function, [&] { return InitializeFunctionParameters(p.function); })
      .Then(sizeof p.test_pattern, [&] { return InitializeTestPatternParameters(p.test_pattern); })
      .Then(sizeof p.signal_processing, [&] { return InitializeSignalProcessingParameters(p.signal_processing); })
      .Then(sizeof p.acquisition, [&] { return InitializeDataAcquisitionParameters(p.acquisition); })
      .Then(sizeof p.transfer, [&] { return InitializeDataTransferParameters(p.transfer); })
      .Then(sizeof p.readout, [&] { return InitializeDataReadoutParameters(p.readout); })
      .Or(kTopSize);
}

int ZYNGen4::ValidateParameters(ZYNParameters const& p) {
  if (int rc = CheckTopFrame(p))
    return rc;
  // All ten results are collected before any is looked at, so one failing member does not keep the
  // others from being validated.
  const int constant = ValidateConstantParameters(p.constant);
  const int afe = ValidateAnalogFrontendParameters(p.afe);
  const int port = ValidatePortParameters(p.port);
  const int event_source = ValidateEventSourceParameters(p.event_source);
  const int function = ValidateFunctionParameters(p.function);
  const int test_pattern = ValidateTestPatternParameters(p.test_pattern);
  const int signal_processing = ValidateSignalProcessingParameters(p.signal_processing);
  const int acquisition = ValidateDataAcquisitionParameters(p.acquisition);
  const int transfer = ValidateDataTransferParameters(p.transfer);
  const int readout = ValidateDataReadoutParameters(p.readout);
  // Walks the results in the reverse of the order they were taken and returns the first negative
  // one: if constant gives -1 and readout gives -2, the caller gets -2.
  for (int rc :
       {readout, transfer, acquisition, signal_processing, test_pattern, function, event_source, port, afe, constant})
    if (rc < 0)
      return rc;
  return kTopSize;
}

int ZYNGen4::SetParameters(ZYNParameters const& p) {
  // Checks the frame only. ValidateParameters is not called, so the contents are judged by the
  // member setters as the table reaches them.
  if (int rc = CheckTopFrame(p))
    return rc;
  using S = ZYNParameters;
  // The order of the entries is the order of the configuration and differs from the order of the
  // fields used in Get: signal processing leads here but comes seventh there. The constant member
  // has no entry, so its contents are not passed to any setter. The sizeof expressions do not
  // evaluate p, so a table built on the first call holds nothing of that call's set.
  static const zyn::gen4::Member<S> kMembers[] = {
      {int(sizeof p.signal_processing),
       [](ZYNGen4& d, S const& s) { return d.SetSignalProcessingParameters(s.signal_processing); },
       [](ZYNGen4& d, S& s) { return d.GetSignalProcessingParameters(s.signal_processing); }},
      {int(sizeof p.afe), [](ZYNGen4& d, S const& s) { return d.SetAnalogFrontendParameters(s.afe); },
       [](ZYNGen4& d, S& s) { return d.GetAnalogFrontendParameters(s.afe); }},
      {kPortArraySize, [](ZYNGen4& d, S const& s) { return d.SetPortParameters(s.port); },
       [](ZYNGen4& d, S& s) { return d.GetPortParameters(s.port); }},
      {int(sizeof p.event_source), [](ZYNGen4& d, S const& s) { return d.SetEventSourceParameters(s.event_source); },
       [](ZYNGen4& d, S& s) { return d.GetEventSourceParameters(s.event_source); }},
      // The pattern generators are write only: a function set back from Get
      // would reset them, so the member is not set back.
      {int(sizeof p.function), [](ZYNGen4& d, S const& s) { return d.SetFunctionParameters(s.function); }, nullptr},
      {int(sizeof p.test_pattern), [](ZYNGen4& d, S const& s) { return d.SetTestPatternParameters(s.test_pattern); },
       [](ZYNGen4& d, S& s) { return d.GetTestPatternParameters(s.test_pattern); }},
      {int(sizeof p.acquisition), [](ZYNGen4& d, S const& s) { return d.SetDataAcquisitionParameters(s.acquisition); },
       [](ZYNGen4& d, S& s) { return d.GetDataAcquisitionParameters(s.acquisition); }},
      {int(sizeof p.transfer), [](ZYNGen4& d, S const& s) { return d.SetDataTransferParameters(s.transfer); },
       [](ZYNGen4& d, S& s) { return d.GetDataTransferParameters(s.transfer); }},
      {int(sizeof p.readout), [](ZYNGen4& d, S const& s) { return d.SetDataReadoutParameters(s.readout); },
       [](ZYNGen4& d, S& s) { return d.GetDataReadoutParameters(s.readout); }},
  };
  // The first argument supplies the device that the capture-free lambdas work on, and the name
  // "top-level" sets this run apart from the nested "signal processing" one, which the first entry
  // starts through its own setter.
  return zyn::gen4::SetMembers(*this, *m_logger, "top-level", p, kMembers);
}

int ZYNGen4::GetParameters(ZYNParameters& p) {
  // Gives the members their headers and initial values before anything is read. A failure here is
  // returned without calling a getter.
  const int initialized = InitializeParameters(p);
  if (initialized != kTopSize)
    return initialized;
  // The first getter that fails ends the run: members before it hold what was read, and those
  // after it keep their initialized values. The constant member is read here although
  // SetParameters does not write it.
  return InOrder()
      .Then(sizeof p.constant, [&] { return GetConstantParameters(p.constant); })
      .Then(sizeof p.afe, [&] { return GetAnalogFrontendParameters(p.afe); })
      .Then(kPortArraySize, [&] { return GetPortParameters(p.port); })
      .Then(sizeof p.event_source, [&] { return GetEventSourceParameters(p.event_source); })
      .Then(sizeof p.function, [&] { return GetFunctionParameters(p.function); })
      .Then(sizeof p.test_pattern, [&] { return GetTestPatternParameters(p.test_pattern); })
      .Then(sizeof p.signal_processing, [&] { return GetSignalProcessingParameters(p.signal_processing); })
      .Then(sizeof p.acquisition, [&] { return GetDataAcquisitionParameters(p.acquisition); })
      .Then(sizeof p.transfer, [&] { return GetDataTransferParameters(p.transfer); })
      .Then(sizeof p.readout, [&] { return GetDataReadoutParameters(p.readout); })
      .Or(kTopSize);
}
