// The events-and-functions IP: page 0 routes events to the channel triggers
// and drives the board's functions; the event core (page 1) and the function
// core (page 2) are unpaged blocks enumerated after it.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpPaged.h"

#include <map>
#include <vector>

// Splits the driver over three objects: Gen4_TriggerControl works the paged registers and owns one
// event core and one function core, each with its own base address and version word. Requests run
// through matching groups of calls: a Validate method checks the arguments and may hand back the
// bit, mask or code to write, a Set or Enable method programs it, and a Get method reads it back.
// Status is returned as an int, zero for success, with results in reference arguments. A
// ZYNEventSource is turned into a code that depends on its consumer before it reaches a register.
// Enumeration supplies the base addresses, so it comes before register access.
class Gen4_PortLayout;

// One pattern-generator instruction as the function core programs it: the
// sources are replaced by their slots, -1 for none.
struct PatternGeneratorInstructionInternal {
  int op;
  int output_value;
  // A slot number, not a ZYNEventSource value. Both fit an int, so the compiler will not notice if
  // one is stored in place of the other.
  int source;
  int source_edge;
  int reset_source;
  int reset_source_edge;
  int64_t count;
  bool last;
  int64_t count_prescaling;
  int output_value_transition;
};

// Unpaged core with its own version word at offset 0x00.
class Gen4_TriggerCore : public Gen4_IpRaw {
public:
  Gen4_TriggerCore(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpRaw(hwif, logger) {}

  // The limits are two major/minor pairs, minimum first. All five arguments are plain integers, so
  // a swapped pair still compiles.
  int InitAndCheckVersion(unsigned base_address, int min_major, int min_minor, int max_major, int max_minor);
  int GetVersion(int& major, int& minor);
  // Tests the core's own version word, which is separate from the version that Gen4_TriggerControl
  // tests for page 0. The bool leaves no room for an error code.
  bool IpVersionGreaterOrEqual(int major, int minor);

protected:
  // Protected, so outside code cannot delete a core through this base class; the cores live as
  // members of Gen4_TriggerControl.
  ~Gen4_TriggerCore() = default;
  int ReadField(unsigned offset, unsigned shift, unsigned mask, int& field);
};

// Event side of the IP: software events, the periodic generator with its synchronisation, and the
// OR matrix that merges several inputs into one event.
class Gen4_EventCore : public Gen4_TriggerCore {
public:
  Gen4_EventCore(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofParallelSamples(int& count);

  int IssueSoftwareEvent(bool flag, unsigned short value);
  int EnablePeriodicEventGenerator(bool enable);
  int GetNofPeriodicEventSyncSources(unsigned short& count);
  // Enabling the synchronisation and arming it are separate calls, so a caller that wants a
  // synchronised start has to deal with both.
  int EnablePeriodicEventGeneratorSync(bool enable);
  int ArmPeriodicEventGeneratorSync(bool arm);
  int InitializeParameters(ZYNEventSourcePeriodicParameters& parameters);
  // The result depends on sample_rate, so parameters accepted at one rate have to be checked again
  // when the rate changes.
  int ValidateParameters(const ZYNEventSourcePeriodicParameters& parameters, double sample_rate);
  int SetParameters(const ZYNEventSourcePeriodicParameters& parameters, double sample_rate);
  int GetParameters(ZYNEventSourcePeriodicParameters& parameters, double sample_rate);

  // OR matrix: N external inputs and the software input N; at most eight
  // internal inputs fit the control and select registers.
  struct MatrixInput {
    int index;  // internal input
    int source; // multiplexer code, -1 when unused
    int edge;   // ZYNEdge
    // Held apart from source, so an entry can name a source and still be switched off.
    bool enabled;
  };
  int GetNofExternalMatrixEvents(int& count);
  int GetNofMatrixEvents(int& count);
  // External sources take the indices below the external count N, and the software source takes N
  // itself. With four external inputs they are 0 to 3 and software is 4, so the software index
  // follows the core's count and must not be hard-coded.
  int MatrixEventToIndex(ZYNEventSource source, int& index);
  int MatrixIndexToEvent(int index, ZYNEventSource& source);
  int GetMatrixInput(std::vector<MatrixInput>& inputs);
  int SetMatrixInput(const std::vector<MatrixInput>& inputs);
  int InitializeParameters(ZYNEventSourceMatrixParameters& parameters);
  int ValidateParameters(const ZYNEventSourceMatrixParameters& parameters);

private:
  // Does the work of a check and also yields the high and low counts, 64 bits wide, that a caller
  // needs for programming; the public overload has no way to return them.
  int ValidateParameters(const ZYNEventSourcePeriodicParameters& parameters, double sample_rate, int64_t& high,
                         int64_t& low);
};

// Function side of the IP: pulse generators, pattern generators and the timestamp synchronisation.
// Pulse generators are addressed by ZYNParameterId, pattern generators by a plain index.
class Gen4_FunctionCore : public Gen4_TriggerCore {
public:
  Gen4_FunctionCore(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofParallelSamples(int& count);
  int GetNofPatternGenerators(int& count);
  int GetMaxNofPatternGeneratorInstructions(int& count);
  int ResetTimestampSynchronizationCounter();

  // Pulse generators: keep-duty-cycle bits and lengths in units of the
  // core's parallel samples.
  int GetPulseGeneratorIndex(ZYNParameterId id, int& index);
  int SetPulseGeneratorKeepDutyCycle(ZYNParameterId id, bool keep);
  int GetPulseGeneratorKeepDutyCycle(ZYNParameterId id, bool& keep);
  // 0 when the length divided by the parallel samples fits the length field.
  int ValidatePulseGeneratorLength(long length);
  // The length is divided by the parallel samples before it meets the register field. With 8
  // parallel samples, a length of 64 becomes 8, and that 8 is what has to fit.
  int SetPulseGeneratorLength(ZYNParameterId id, long length);
  int GetPulseGeneratorLength(ZYNParameterId id, long& length);

  // Pattern generators.
  int GetNofPatternGeneratorEvents(int& count);
  int ValidatePatternGeneratorInstance(int generator);
  // Takes a bit mask, where the neighbouring calls take a generator index. Generator 2 is mask 4
  // here, and passing the index itself would select another generator.
  int EnablePatternGenerator(unsigned long mask, bool enable);
  int SetPatternGeneratorDisabledValue(int generator, int value);
  int GetPatternGeneratorDisabledValue(int generator, int& value);
  int GetPatternGeneratorEnable(int generator, bool& enabled);
  // The instruction is a non-const reference, so a caller should not count on it being unchanged
  // after the call.
  int ValidatePatternGeneratorInstruction(int generator, int k, PatternGeneratorInstructionInternal& instruction);
  int WritePatternGeneratorInstruction(int generator, int k, PatternGeneratorInstructionInternal& instruction);

  // Timestamp synchronisation.
  int ArmTimestampSynchronization(bool arm);
  int SetTimestampAutoRearm(bool enable);
  int GetTimestampAutoRearm(bool& enable);
  int SetTimestampSyncSeed(unsigned long seed);
  int GetTimestampSyncSeed(unsigned long& seed);
};

// Front end for the whole IP. It handles page 0 itself and reaches the two unpaged cores through
// its members, so one object covers routing, conditioning, generators, synchronisation and pin
// functions.
class Gen4_TriggerControl : public Gen4_IpPaged {
public:
  // The numbers are explicit and skip 10, so a loop from the first to the last value would pass
  // through one that has no enumerator.
  enum Features {
    TRIG_INPUT = 1,
    SYNC_INPUT = 2,
    TRIG_OUTPUT = 3,
    SYNC_OUTPUT = 4,
    GPIOA_INPUT = 5,
    GPIOA_OUTPUT = 6,
    GPIOB_INPUT = 7,
    GPIOB_OUTPUT = 8,
    TIMESTAMP_SYNC = 9,
    PXIE_STARB = 11,
    PXIE_PIN4_OUTPUT = 12,
    // Without this feature the calls that validate synchronisation or handle the generator return
    // -8, while GetClockReferenceSynchronizationEnabled succeeds and reports disabled.
    REFERENCE_CLOCK = 13,
    MATRIX = 14,
    LEVEL_MATRIX = 15,
    PXIE_TRIG0 = 16,
    PXIE_TRIG1 = 17,
    GPIOC_INPUT = 18,
    GPIOC_OUTPUT = 19,
  };

  Gen4_TriggerControl(HWIF& hwif, ZYNTraceLogger& logger, Gen4_PortLayout& layout);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;
  int EnumerateCore();
  int SoftReset();

  bool HasFeature(Features feature);
  int GetNofChannels(int& count);
  int ValidateChannel(int channel);
  // ValidateChannel, and the channel has a field in the channel-trigger registers.
  int ValidateChannelTriggerField(int channel);
  int GetNofPulseGenerators(int& count);
  int GetNofPatternGeneratorEventSources(int& count);
  int GetNofPatternGenerators(int& count);
  int GetMaxNofPatternGeneratorInstructions(int& count);
  int GetPulseLengthMax(long& length);
  int IsClockReferenceSynchronized(bool& synchronized);
  int GetFunctionSelectWidth(int& width);
  int GetNofGpioAPins(int& count);
  int GetNofGpioBPins(int& count);
  int GetNofGpioCPins(int& count);
  int ArmGlobal(bool arm);

  int ResetDaisyChainErrors();

  int ValidateEventSource(ZYNEventSource source);
  // Converts to the code of the channel-trigger multiplexer. The pulse-generator pair below has
  // its own numbering, so an index from one pair must not be given to the other.
  int ChannelTriggerEventToIndex(ZYNEventSource source, unsigned& index);
  int ChannelTriggerIndexToEvent(unsigned index, ZYNEventSource& source);
  int PulseGeneratorEventToIndex(ZYNEventSource source, unsigned& index);
  int PulseGeneratorIndexToEvent(unsigned index, ZYNEventSource& source);
  int ValidateChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge);
  int SetChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge);
  int GetChannelTriggerSource(int channel, ZYNEventSource& source, ZYNEdge& edge);
  int IssueSoftwareEvent(bool flag, unsigned short value);

  // OR matrix event source.
  int GetNofMatrixInputs(int& count);
  // Unlike the event core's method of the same name, this one also takes the edge, because the
  // matrix input is looked up for a source and edge together.
  int MatrixEventToIndex(ZYNEventSource source, ZYNEdge edge, int& index);
  int MatrixIndexToEvent(int index, ZYNEventSource& source);
  int InitializeParameters(ZYNEventSourceMatrixParameters& parameters);
  int ValidateParameters(const ZYNEventSourceMatrixParameters& parameters);
  int SetParameters(const ZYNEventSourceMatrixParameters& parameters);
  int GetParameters(ZYNEventSourceMatrixParameters& parameters);

  // Conditioning of external sources and the reference-clock generator.
  int SetEventSourceProgrammableDelay(ZYNEventSource source, double delay);
  // On success, bit is a bit position in the control register, not a mask; on failure it is left
  // as it was.
  int ValidateEnableEventSourceDelay(ZYNEventSource source, bool enable, int& bit);
  int EnableEventSourceDelay(ZYNEventSource event_source, bool enable);
  int EnableAllEventSourceDelays();
  // On success, mask is already shifted into place, unlike the bit position returned by
  // ValidateEnableEventSourceDelay, so the two results are not interchangeable.
  int ValidateEnableExternalEventSource(ZYNEventSource source, bool enable, unsigned& mask);
  int EnableExternalEventSource(ZYNEventSource event_source, bool enable);
  int EnableAllExternalEventSources();
  int ValidateClockReferenceSynchronizationEventSource(ZYNEventSource source, ZYNEdge edge, bool enable);
  int EnableClockReferenceSynchronization(ZYNEventSource source, ZYNEdge edge, bool enable);
  // The edge is written only when enabled comes back true; otherwise it keeps the caller's value.
  int GetClockReferenceSynchronizationEnabled(ZYNEventSource source, ZYNEdge& edge, bool& enabled);
  // The fraction width comes first, then integer, then phase. All are int references, so a wrong
  // order compiles unnoticed.
  int GetClockReferenceCounterWidths(int& fraction_bits, int& integer_bits, int& phase_bits);
  // Requires positive dividers with ref_div at least twice clock_div: 10 and 4 pass, 7 and 4 are
  // refused.
  int SetupClockReferenceGenerator(int ref_div, int clock_div);
  int DisableClockReferenceGenerator();

  // Pulse generators.
  int GetPulseGeneratorIndex(ZYNParameterId id, int& index);
  int InitializePulseGeneratorParameters(ZYNParameterId id, ZYNPulseGeneratorParameters& parameters);
  int ValidatePulseGeneratorParameters(const ZYNPulseGeneratorParameters& parameters);
  // code: the source's pulse-generator code; with source INVALID, -1 when
  // the generator exists and is to be switched off.
  int ValidatePulseGeneratorParameters(const ZYNPulseGeneratorParameters& parameters, int& code);
  int SetPulseGeneratorParameters(const ZYNPulseGeneratorParameters& parameters);
  int GetPulseGeneratorParameters(ZYNParameterId id, ZYNPulseGeneratorParameters& parameters);
  // Takes the multiplexer code, not a ZYNEventSource; the validating overload above that returns a
  // code supplies it.
  int SetPulseGeneratorEventSource(ZYNParameterId id, int code);
  int SetPulseGeneratorEdge(ZYNParameterId id, ZYNEdge edge, bool enable);

  // Arm first, then poll IsTriggerHistogramFinished, then fetch the result with
  // ReadTriggerHistogramValue, which returns a single bin per call.
  int ArmTriggerHistogram(unsigned parameter);
  int IsTriggerHistogramFinished(bool& finished);
  int ReadTriggerHistogramValue(unsigned bin, unsigned& value);

  // Pattern generators and trigger blocking.
  int InitializePatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& parameters);
  int GetPatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& parameters);
  int ValidatePatternGeneratorParameters(const ZYNPatternGeneratorParameters& parameters);
  int SetPatternGeneratorParameters(const ZYNPatternGeneratorParameters& parameters);
  // The reference to an array fixes its length at two, so a pointer or an array of another size
  // does not compile. The same holds for the three overloads below.
  int InitializePatternGeneratorParameters(ZYNPatternGeneratorParameters (&parameters)[2]);
  int GetPatternGeneratorParameters(ZYNPatternGeneratorParameters (&parameters)[2]);
  int ValidatePatternGeneratorParameters(const ZYNPatternGeneratorParameters (&parameters)[2]);
  int SetPatternGeneratorParameters(const ZYNPatternGeneratorParameters (&parameters)[2]);
  int ValidatePatternGeneratorEventSource(int generator, int slot, ZYNEventSource source);
  int ValidatePatternGeneratorEventIndex(int slot);
  int SetPatternGeneratorEventSource(int generator, int slot, ZYNEventSource source);
  // Static, so the slots follow from the parameters alone and not from device state. The same
  // parameters therefore give the same assignment when they are checked and when they are
  // programmed.
  static int GetEventSourceToMuxMap(const ZYNPatternGeneratorParameters& parameters,
                                    std::map<ZYNEventSource, int>& slots);
  // Turns public instructions into the form the function core takes, with sources given as slots.
  // Being static, it cannot touch registers.
  static int PublicInstructionToInternal(const ZYNPatternGeneratorParameters& parameters,
                                         std::vector<PatternGeneratorInstructionInternal>& internal);
  int EnablePatternGenerator(unsigned long mask, bool enable);
  int SetPatternGeneratorDisabledValue(int generator, int value);
  int GetPatternGeneratorDisabledValue(int generator, int& value);
  int ValidateChannelTriggerInhibit(int channel, ZYNFunction function);
  int SetChannelTriggerInhibit(int channel, ZYNFunction function);
  int GetChannelTriggerInhibit(int channel, ZYNFunction& function);
  // Switches the inhibit on or off, separately from the choice of the inhibiting function in
  // SetChannelTriggerInhibit.
  int EnableChannelTriggerInhibit(int channel, bool enable);
  int GetChannelTriggerInhibitEnable(int channel, bool& enable);

  // Timestamp synchronisation and daisy chain.
  int InitializeTimestampSynchronizationParameters(ZYNTimestampSynchronizationParameters& parameters);
  int ValidateTimestampSynchronizationParameters(const ZYNTimestampSynchronizationParameters& parameters);
  int SetTimestampSynchronizationParameters(const ZYNTimestampSynchronizationParameters& parameters);
  int GetTimestampSynchronizationParameters(ZYNTimestampSynchronizationParameters& parameters);
  int ArmTimestampSynchronization(bool arm);
  int DisableTimestampSynchronization();
  int GetTimestampSynchronizationEnable(bool& enable);
  int GetTimestampSynchronizationCounter(unsigned& counter);
  int InitializeDaisyChainParameters(ZYNDaisyChainParameters& parameters);
  int ValidateDaisyChainParameters(const ZYNDaisyChainParameters& parameters);
  int SetDaisyChainParameters(const ZYNDaisyChainParameters& parameters);
  int GetDaisyChainParameters(ZYNDaisyChainParameters& parameters);
  int DaisyChainEventSourceToIndex(ZYNEventSource source, int& index);
  int GetDaisyChainStatus(ZYNDaisyChainStatus& status);

  // Pin functions.
  int ValidatePin(ZYNPort port, int pin);
  int ValidateOutputPin(ZYNPort port, int pin);
  bool IsGpioBInputPin(int pin);
  bool IsGpioBOutputPin(int pin);
  int ValidatePortProperties(ZYNPort port, int pin, ZYNFunction function);
  // code: the function code to write, -1 when nothing is to be written.
  int ValidatePortProperties(ZYNPort port, int pin, ZYNFunction function, int& code);
  int SetPortProperties(ZYNPort port, int pin, ZYNFunction function, int invert_output, int value);
  int GetPortProperties(ZYNPort port, int pin, ZYNFunction& function, int& invert_output, int& value);

  // Returns the member itself, so the reference is good only as long as this object lives.
  Gen4_EventCore& EventCore() { return m_event_core; }
  Gen4_FunctionCore& FunctionCore() { return m_function_core; }

private:
  // Names the consumer for which a source is encoded. One source can have a different code in each
  // column, so a code is meaningful only together with the column it came from.
  enum Column { CHANNEL_TRIGGER, PULSE_GENERATOR, PATTERN_SLOT, DAISY_CHAIN, MATRIX_INPUT };
  // True when the source's feature is present or it needs none.
  bool HasSourceFeature(ZYNEventSource source);
  // The source's code in the column, -1 when it has none; features unchecked.
  static int SourceCode(Column column, ZYNEventSource source);
  // The index is unsigned, so a missing code has to be told by the return value; the -1 of
  // SourceCode would turn into a huge index.
  int EventToIndex(Column column, ZYNEventSource source, unsigned& index);
  // Static, so it cannot consult HasSourceFeature: a decoded source is not thereby known to be
  // present on this device.
  static int IndexToEvent(Column column, unsigned index, ZYNEventSource& source);
  // Takes the feature and the place of the count field as arguments, so one routine can serve the
  // GPIO A, B and C pin counts.
  int GetNofGpioPins(Features feature, unsigned offset, unsigned shift, const char* name, int& count);

  Gen4_EventCore m_event_core;
  Gen4_FunctionCore m_function_core;
  // This value and the two below are kept in software and start from these defaults on
  // construction, without reading the device.
  ZYNArm m_timestamp_arm = ZYN_ARM_IMMEDIATELY;
  ZYNArm m_daisy_chain_arm = ZYN_ARM_IMMEDIATELY;
  int32_t m_daisy_chain_position = -1;
  // Held by reference and not owned, so the layout must outlive this object.
  Gen4_PortLayout& m_layout;
};
