// The digitizer-wide blocks of the parameter set: event sources, pulse and
// pattern generators, timestamp synchronization and the general ports.
// None calls the library; each field written is logged.
#include "CZYNDigitizerB.h"

#include "acquisition/CChannel.h"
#include "acquisition/CDigitizer.h"
#include "acquisition/CEventSource.h"

#include <cstdint>

using namespace SetupNames;

namespace {

// Lets lookups be chained: a null parent gives null, so callers test only the final result.
ISBag* Child(ISBag* bag, const QString& name) { return bag ? bag->GetObject(name) : nullptr; }

// Turns the source text of a port into the function that drives its pin. The texts are compared
// exactly, so a differing spelling ends up as GPIO like any unknown text.
ZYNFunction PortFunction(const QString& text) {
  for (int n = 1; n <= 4; ++n) {
    // The generator functions are taken as consecutive values: "Pulse generator 3" matches at n =
    // 3 and gives ZYN_FUNCTION_PULSE_GENERATOR0 + 2.
    if (text == QStringLiteral("Pulse generator ") + QString::number(n))
      return ZYNFunction(ZYN_FUNCTION_PULSE_GENERATOR0 + n - 1);
  }
  if (text == QLatin1String("Pattern generator 1"))
    return ZYN_FUNCTION_PATTERN_GENERATOR0;
  if (text == QLatin1String("Pattern generator 2"))
    return ZYN_FUNCTION_PATTERN_GENERATOR1;
  if (text == QLatin1String("Timestamp synchronization"))
    return ZYN_FUNCTION_TIMESTAMP_SYNCHRONIZATION;
  return ZYN_FUNCTION_GPIO;
}

// Truncated toward zero, saturated into 32 bits.
int64_t Int32Of(double x) {
  // The limits are tested before the cast because converting a double that does not fit the
  // integer type is undefined in C++. Within the limits the fraction is dropped: 40000.9 gives
  // 40000 and -16384.7 gives -16384.
  if (x >= 2147483647.0)
    return 2147483647;
  if (x <= -2147483648.0)
    return -2147483647 - 1;
  return int32_t(x);
}

int64_t Int64Of(double x) {
  // The bound lies a little under 2^63 because INT64_MAX has no exact double; comparing with it
  // would round up to 2^63. Values from 9.2e18 upward therefore already saturate.
  if (x >= 9.2e18)
    return INT64_MAX;
  if (x <= -9.2e18)
    return INT64_MIN;
  return int64_t(x);
}

// One row of the fixed programs in SetupPatternGenerators. The two has flags decide whether a
// field is written at all, which differs from writing ZYN_EVENT_SOURCE_INVALID into it.
struct Instruction {
  ZYNPatternGeneratorOperation op;
  // True takes the count from the generator's bag, false writes a count of 1.
  bool countIsParameter;
  ZYNEventSource source;
  // When false, the source in the parameter set keeps its earlier value and the source member of
  // this row is ignored.
  bool hasSource;
  ZYNEventSource reset;
  // Works like hasSource, for the reset source and its edge.
  bool hasReset;
  int value;
  int transition;
};

} // namespace

// Texts outside the table (a channel other than A and B) name no source.
ZYNEventSource CZYNDigitizerB::EventSourceOf(const QString& text) {
  if (text == QLatin1String("Software"))
    return ZYN_EVENT_SOURCE_SOFTWARE;
  // Both channel names give the same level source; the result does not tell which of the two was
  // named.
  if (text == QLatin1String("A") || text == QLatin1String("B"))
    return ZYN_EVENT_SOURCE_LEVEL;
  if (text == QLatin1String("Periodic"))
    return ZYN_EVENT_SOURCE_PERIODIC;
  if (text == QLatin1String("TRIG"))
    return ZYN_EVENT_SOURCE_TRIG;
  if (text == QLatin1String("SYNC"))
    return ZYN_EVENT_SOURCE_SYNC;
  return ZYN_EVENT_SOURCE_INVALID;
}

// Fills the level, port and periodic event blocks. Only a missing "Event Source" bag returns
// false, which makes Setup fail; a missing bag further down just skips its own fields.
bool CZYNDigitizerB::SetupEventSources() {
  ISBag* events = Child(m_pDigitizer, QStringLiteral("Event Source"));
  if (events == nullptr)
    return false;
  ZYNEventSourceParameters& e = m_ZynParams.event_source;
  e.level.id = ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL;
  LogField("m_ZynParams.event_source.level.id", 0, e.level.id);
  for (int ch = 0; ch < m_NumChannels; ++ch) {
    CChannel* channel = Channel(ch);
    // A missing channel gets a scale of 0 and is then skipped by the zero test below.
    const double scale = channel ? Value<double>(channel, Channel::kScaleDbl) : 0.0;
    const double dcOffset = channel ? Value<double>(channel, Channel::kDcOffset) : 0.0;
    // These defaults apply when the channel has no event bag. With a scale of 1000 the hysteresis
    // of 10 becomes 655 after truncation.
    double level = 0.0, hysteresis = 10.0;
    // The channels' own event bags; the inputs and the generator follow them.
    auto* source = dynamic_cast<CEventSource*>(events);
    // The vector may be shorter than the channel count, and the cast gives null if the bag is of
    // another class, so both are tested before indexing.
    ISBag* event =
        source && size_t(ch) < source->m_vecChannelEvents.size() ? source->m_vecChannelEvents[size_t(ch)] : nullptr;
    if (event) {
      level = Value<double>(event, ChannelEvent::kLevel);
      hysteresis = Value<double>(event, ChannelEvent::kHysteresis);
    }
    // Guards the divisions below. The level fields of this channel keep what they held before.
    if (scale == 0.0)
      continue;
    // The full scale spans 65536 codes, with the offset added to the level first. For scale 1000,
    // offset 0 and level 250 this is 0.25 * 65536 = 16384.
    double code = (dcOffset + level) / scale * 65536;
    // A level at exactly half the scale would, with no offset, give 32768, one more than a signed
    // 16-bit code can hold; the step down makes it 32767.
    if (level == scale * 0.5)
      code -= 1;
    double hyst = hysteresis / scale * 65536;
    // The same correction at the top of the range: a hysteresis equal to the scale gives 65535
    // instead of 65536.
    if (hysteresis == scale)
      hyst -= 1;
    e.level.channel[ch].level = Int32Of(code);
    e.level.channel[ch].arm_hysteresis = Int64Of(hyst);
    LogField("m_ZynParams.event_source.level.channel[ch].level", ch, e.level.channel[ch].level);
    LogField("m_ZynParams.event_source.level.channel[ch].arm_hysteresis", ch, e.level.channel[ch].arm_hysteresis);
  }
  e.port[ZYN_PORT_TRIG].id = ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG;
  e.port[ZYN_PORT_SYNC].id = ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC;
  LogField("m_ZynParams.event_source.port[ZYN_PORT_TRIG].id", 0, e.port[ZYN_PORT_TRIG].id);
  LogField("m_ZynParams.event_source.port[ZYN_PORT_SYNC].id", 1, e.port[ZYN_PORT_SYNC].id);
  // A missing input bag leaves its threshold as the library set it.
  if (ISBag* trig = Child(events, QStringLiteral("TRIG"))) {
    e.port[ZYN_PORT_TRIG].pin[0].threshold = Value<double>(trig, ChannelEvent::kLevel);
    LogFieldDbl("event_source.port[ZYN_PORT_TRIG].pin[0].threshold", 0, e.port[ZYN_PORT_TRIG].pin[0].threshold);
  }
  if (ISBag* sync = Child(events, QStringLiteral("SYNC"))) {
    e.port[ZYN_PORT_SYNC].pin[0].threshold = Value<double>(sync, ChannelEvent::kLevel);
    LogFieldDbl("event_source.port[ZYN_PORT_SYNC].pin[0].threshold", 0, e.port[ZYN_PORT_SYNC].pin[0].threshold);
  }
  e.periodic.id = ZYN_PARAMETER_ID_EVENT_SOURCE_PERIODIC;
  LogField("m_ZynParams.event_source.periodic.id", 0, e.periodic.id);
  // The method text picks which description of the periodic event is written: high and low, the
  // period, or the frequency. The others are left as they were. A text that is neither "high/low"
  // nor "period" selects the frequency.
  if (ISBag* periodic = Child(events, QStringLiteral("Periodic"))) {
    const QString method = Text(periodic, PeriodicEvent::kMethod);
    if (method == QLatin1String("high/low")) {
      e.periodic.high = Value<long>(periodic, PeriodicEvent::kHigh);
      e.periodic.low = Value<long>(periodic, PeriodicEvent::kLow);
      LogField("m_ZynParams.event_source.periodic.high", 0, e.periodic.high);
      LogField("m_ZynParams.event_source.periodic.low", 0, e.periodic.low);
    } else if (method == QLatin1String("period")) {
      e.periodic.period = Value<long>(periodic, PeriodicEvent::kPeriod);
      LogField("m_ZynParams.event_source.periodic.period", 0, e.periodic.period);
    } else {
      e.periodic.frequency = Value<double>(periodic, PeriodicEvent::kFrequency);
      LogFieldDbl("m_ZynParams.event_source.periodic.frequency", 0, e.periodic.frequency);
    }
  }
  return true;
}

// Unlike the event sources, a missing "Functions" bag is no error, and Setup carries on with the
// function blocks untouched. The three helpers rely on the pointer being non-null and do not test
// it again.
void CZYNDigitizerB::SetupFunctions() {
  ISBag* functions = Child(m_pDigitizer, QStringLiteral("Functions"));
  if (functions == nullptr)
    return;
  SetupPulseGenerators(functions);
  SetupPatternGenerators(functions);
  SetupTimestampSynchronization(functions);
}

void CZYNDigitizerB::SetupPulseGenerators(ISBag* functions) {
  for (int n = 1; n <= 4; ++n) {
    ISBag* pg = functions->GetObject(QStringLiteral("Pulse generator ") + QString::number(n));
    // Generators are looked up by name, so a gap in the numbering skips only that one and later
    // ones are still set.
    if (pg == nullptr)
      continue;
    // Names count from 1, the parameter array and the ids from 0: "Pulse generator 2" fills
    // pulse_generator[1] with id ZYN_PARAMETER_ID_PULSE_GENERATOR0 + 1.
    const int index = n - 1;
    ZYNPulseGeneratorParameters& g = m_ZynParams.function.pulse_generator[index];
    // Zero means falling; every other value is taken as rising.
    g.edge = Value<int>(pg, PulseGenerator::kEdge) == 0 ? ZYN_EDGE_FALLING : ZYN_EDGE_RISING;
    g.source = EventSourceOf(Text(pg, PulseGenerator::kSource));
    g.length = Value<int>(pg, PulseGenerator::kPulseLen);
    g.id = ZYNParameterId(ZYN_PARAMETER_ID_PULSE_GENERATOR0 + index);
    LogField("m_ZynParams.function.pulse_generator[index].edge", index, g.edge);
    LogField("m_ZynParams.function.pulse_generator[index].source", index, g.source);
    LogField("m_ZynParams.function.pulse_generator[index].length", index, g.length);
    LogField("m_ZynParams.function.pulse_generator[index].id", index, g.id);
  }
}

// Loads one of three fixed two-step programs into each enabled generator. The bag chooses the
// program and supplies a single count; sources, edges and output values come from the tables.
void CZYNDigitizerB::SetupPatternGenerators(ISBag* functions) {
  constexpr ZYNPatternGeneratorOperation kEvent = ZYN_PATTERN_GENERATOR_OPERATION_EVENT;
  constexpr ZYNPatternGeneratorOperation kTimer = ZYN_PATTERN_GENERATOR_OPERATION_TIMER;
  // The two instructions of each blocking mode; the edges written are rising.
  static const Instruction kOnce[2] = {
      {kEvent, false, ZYN_EVENT_SOURCE_GPIOA0, true, ZYN_EVENT_SOURCE_INVALID, false, 1, 1},
      {kEvent, false, ZYN_EVENT_SOURCE_INVALID, true, ZYN_EVENT_SOURCE_INVALID, false, 0, 0}};
  // The bag's count goes to the timer step: a count of 500 gives the first instruction 1 and the
  // second 500. The timer has no source, only a reset on TRIG.
  static const Instruction kWindow[2] = {
      {kEvent, false, ZYN_EVENT_SOURCE_TRIG, true, ZYN_EVENT_SOURCE_INVALID, true, 1, 0},
      {kTimer, true, ZYN_EVENT_SOURCE_INVALID, false, ZYN_EVENT_SOURCE_TRIG, true, 0, 0}};
  // Here the count applies to the second step, which takes TRIG events and is reset by SYNC.
  static const Instruction kCount[2] = {
      {kEvent, false, ZYN_EVENT_SOURCE_SYNC, true, ZYN_EVENT_SOURCE_INVALID, false, 1, 1},
      {kEvent, true, ZYN_EVENT_SOURCE_TRIG, true, ZYN_EVENT_SOURCE_SYNC, true, 0, 0}};
  for (int n = 1; n <= 2; ++n) {
    ISBag* pg = functions->GetObject(QStringLiteral("Pattern generator ") + QString::number(n));
    if (pg == nullptr)
      continue;
    const int index = n - 1;
    ZYNPatternGeneratorParameters& g = m_ZynParams.function.pattern_generator[index];
    // A disabled generator is marked by an instruction count of zero; its old instructions stay in
    // the set.
    if (!Value<bool>(pg, PatternGenerator::kEnable)) {
      g.nof_instructions = 0;
      continue;
    }
    g.nof_instructions = 2;
    const QString mode = Text(pg, PatternGenerator::kBlockingMode);
    const int64_t count = Value<int>(pg, PatternGenerator::kCount);
    // Any text other than "Once" and "Window", an empty one included, runs the counting program.
    // "Once" does not use the count at all, since neither of its rows has countIsParameter set.
    const Instruction* program = mode == QLatin1String("Once")     ? kOnce
                                 : mode == QLatin1String("Window") ? kWindow
                                                                   : kCount;
    for (int k = 0; k < 2; ++k) {
      const Instruction& in = program[k];
      ZYNPatternGeneratorInstruction& out = g.instruction[k];
      const QString prefix = QStringLiteral("m_ZynParams.function.pattern_generator[index].instruction[%1].").arg(k);
      // Captures by reference, which is fine because it is called only within this pass of the
      // loop, while prefix and index live.
      auto log = [&](const char* field, int64_t value) {
        LogReturnCode(prefix + QLatin1String(field), index, int(value), true, true);
      };
      out.op = in.op;
      log("op", out.op);
      out.count = in.countIsParameter ? count : 1;
      log("count", out.count);
      out.output_value = in.value;
      log("output_value", out.output_value);
      out.output_value_transition = in.transition;
      log("output_value_transition", out.output_value_transition);
      if (in.hasSource) {
        out.source = in.source;
        log("source", out.source);
        // An edge has no meaning without an event, so it is written only for a real source. The
        // second step of "Once" therefore stores the invalid source and leaves source_edge alone.
        if (in.source != ZYN_EVENT_SOURCE_INVALID) {
          out.source_edge = ZYN_EDGE_RISING;
          log("source_edge", out.source_edge);
        }
      }
      if (in.hasReset) {
        out.reset_source = in.reset;
        log("reset_source", out.reset_source);
        if (in.reset != ZYN_EVENT_SOURCE_INVALID) {
          out.reset_source_edge = ZYN_EDGE_RISING;
          log("reset_source_edge", out.reset_source_edge);
        }
      }
    }
  }
}

// Each setting has a fallback, so an unknown text never leaves a field unset: arming is immediate,
// the edge rising, the source TRIG and the mode ALL.
void CZYNDigitizerB::SetupTimestampSynchronization(ISBag* functions) {
  ISBag* ts = functions->GetObject(QStringLiteral("Timestamp synchronization"));
  if (ts == nullptr)
    return;
  ZYNTimestampSynchronizationParameters& t = m_ZynParams.function.timestamp_synchronization;
  t.arm = Text(ts, TimestampSynchronization::kArm) == QLatin1String("Acquisition") ? ZYN_ARM_AT_ACQUISITION_START
                                                                                   : ZYN_ARM_IMMEDIATELY;
  const int edge = Value<int>(ts, TimestampSynchronization::kEdge);
  // The item number is cast straight to ZYNEdge, so the numbering in the bag must match that enum
  // for 0 to 2.
  t.edge = edge >= 0 && edge <= 2 ? ZYNEdge(edge) : ZYN_EDGE_RISING;
  const QString source = Text(ts, TimestampSynchronization::kSource);
  // EventSourceOf is not used here: it would turn an unknown text into the invalid source, whereas
  // this block falls back to TRIG.
  t.source = source == QLatin1String("Software")   ? ZYN_EVENT_SOURCE_SOFTWARE
             : source == QLatin1String("Periodic") ? ZYN_EVENT_SOURCE_PERIODIC
             : source == QLatin1String("SYNC")     ? ZYN_EVENT_SOURCE_SYNC
                                                   : ZYN_EVENT_SOURCE_TRIG;
  const QString mode = Text(ts, TimestampSynchronization::kMode);
  t.mode = mode == QLatin1String("Disable") ? ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_DISABLE
           : mode == QLatin1String("First") ? ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_FIRST
                                            : ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_ALL;
  LogField("m_ZynParams.function.timestamp_synchronization.arm", 0, t.arm);
  LogField("m_ZynParams.function.timestamp_synchronization.edge", 0, t.edge);
  LogField("m_ZynParams.function.timestamp_synchronization.source", 0, t.source);
  LogField("m_ZynParams.function.timestamp_synchronization.mode", 0, t.mode);
}

void CZYNDigitizerB::SetupPorts() {
  ISBag* ports = Child(m_pDigitizer, QStringLiteral("Port"));
  if (ports == nullptr)
    return;
  // Translates the position of a port in the bag to its index in the parameter set. The order must
  // follow the order of the objects in the "Port" bag, because ports are fetched by position and
  // not by name.
  static const int kPortOf[4] = {7, 1, 0, 4}; // GPIOA, SYNC, TRIG, CLK
  for (int i = 0; i < 4; ++i) {
    ISBag* port = ports->GetObject(i);
    // Positions are taken as filled without gaps, so the first missing one ends the loop.
    if (port == nullptr)
      break;
    const int index = kPortOf[i];
    ZYNPortParametersPin& pin = m_ZynParams.port[index].pin[0];
    // A disabled port becomes an input with no function, so it drives nothing.
    if (!Value<bool>(port, Port::kEnable)) {
      pin.direction = ZYN_DIRECTION_IN;
      pin.function = ZYN_FUNCTION_INVALID;
    } else {
      // Not every port has each setting. Where one is absent, the pin keeps the value already in
      // the parameter set.
      if (Has(port, Port::kSource))
        pin.function = PortFunction(Text(port, Port::kSource));
      if (Has(port, Port::kInvert))
        pin.invert_output = Value<bool>(port, Port::kInvert) ? 1 : 0;
      pin.direction = ZYN_DIRECTION_OUT;
    }
    const QString impedance = Text(port, Port::kImpedance);
    // An empty text leaves the impedance alone; any text but "High" selects 50 ohm. This applies
    // to enabled and disabled ports alike.
    if (!impedance.isEmpty()) {
      pin.input_impedance = impedance == QLatin1String("High") ? ZYN_IMPEDANCE_HIGH : ZYN_IMPEDANCE_50_OHM;
      LogField("m_ZynParams.port[index].pin[0].input_impedance", index, pin.input_impedance);
    }
    LogField("m_ZynParams.port[index].pin[0].direction", index, pin.direction);
    LogField("m_ZynParams.port[index].pin[0].function", index, pin.function);
    LogField("m_ZynParams.port[index].pin[0].invert_output", index, pin.invert_output);
  }
}
