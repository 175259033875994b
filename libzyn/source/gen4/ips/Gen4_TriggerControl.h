// The events-and-functions IP: page 0 routes events to the channel triggers
// and drives the board's functions; the event core (page 1) and the function
// core (page 2) are unpaged blocks enumerated after it.
#pragma once

#include "ZYNApi.h"
#include "gen4/ips/Gen4_IpPaged.h"

#include <map>
#include <vector>

class Gen4_PortLayout;

// One pattern-generator instruction as the function core programs it: the
// sources are replaced by their slots, -1 for none.
struct PatternGeneratorInstructionInternal {
  int op;
  int output_value;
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

  int InitAndCheckVersion(unsigned base_address, int min_major, int min_minor, int max_major, int max_minor);
  int GetVersion(int& major, int& minor);
  bool IpVersionGreaterOrEqual(int major, int minor);

protected:
  ~Gen4_TriggerCore() = default;
  int ReadField(unsigned offset, unsigned shift, unsigned mask, int& field);
};

class Gen4_EventCore : public Gen4_TriggerCore {
public:
  Gen4_EventCore(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofParallelSamples(int& count);

  int IssueSoftwareEvent(bool flag, unsigned short value);
  int EnablePeriodicEventGenerator(bool enable);
  int GetNofPeriodicEventSyncSources(unsigned short& count);
  int EnablePeriodicEventGeneratorSync(bool enable);
  int ArmPeriodicEventGeneratorSync(bool arm);
  int InitializeParameters(ZYNEventSourcePeriodicParameters& parameters);
  int ValidateParameters(const ZYNEventSourcePeriodicParameters& parameters, double sample_rate);
  int SetParameters(const ZYNEventSourcePeriodicParameters& parameters, double sample_rate);
  int GetParameters(ZYNEventSourcePeriodicParameters& parameters, double sample_rate);

private:
  int ValidateParameters(const ZYNEventSourcePeriodicParameters& parameters, double sample_rate, int64_t& high,
                         int64_t& low);
};

class Gen4_FunctionCore : public Gen4_TriggerCore {
public:
  Gen4_FunctionCore(HWIF& hwif, ZYNTraceLogger& logger);

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofParallelSamples(int& count);
  int GetNofPatternGenerators(int& count);
  int GetMaxNofPatternGeneratorInstructions(int& count);
  int ResetTimestampSynchronizationCounter();

  // Pattern generators.
  int GetNofPatternGeneratorEvents(int& count);
  int ValidatePatternGeneratorInstance(int generator);
  int EnablePatternGenerator(unsigned long mask, bool enable);
  int SetPatternGeneratorDisabledValue(int generator, int value);
  int GetPatternGeneratorDisabledValue(int generator, int& value);
  int GetPatternGeneratorEnable(int generator, bool& enabled);
  int ValidatePatternGeneratorInstruction(int generator, int k, PatternGeneratorInstructionInternal& instruction);
  int WritePatternGeneratorInstruction(int generator, int k, PatternGeneratorInstructionInternal& instruction);
};

class Gen4_TriggerControl : public Gen4_IpPaged {
public:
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
  int ChannelTriggerEventToIndex(ZYNEventSource source, unsigned& index);
  int ChannelTriggerIndexToEvent(unsigned index, ZYNEventSource& source);
  int PulseGeneratorEventToIndex(ZYNEventSource source, unsigned& index);
  int PulseGeneratorIndexToEvent(unsigned index, ZYNEventSource& source);
  int ValidateChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge);
  int SetChannelTriggerSource(int channel, ZYNEventSource source, ZYNEdge edge);
  int GetChannelTriggerSource(int channel, ZYNEventSource& source, ZYNEdge& edge);
  int IssueSoftwareEvent(bool flag, unsigned short value);

  int ArmTriggerHistogram(unsigned parameter);
  int IsTriggerHistogramFinished(bool& finished);
  int ReadTriggerHistogramValue(unsigned bin, unsigned& value);

  // Pattern generators and trigger blocking.
  int InitializePatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& parameters);
  int GetPatternGeneratorParameters(ZYNParameterId id, ZYNPatternGeneratorParameters& parameters);
  int ValidatePatternGeneratorParameters(const ZYNPatternGeneratorParameters& parameters);
  int SetPatternGeneratorParameters(const ZYNPatternGeneratorParameters& parameters);
  int InitializePatternGeneratorParameters(ZYNPatternGeneratorParameters (&parameters)[2]);
  int GetPatternGeneratorParameters(ZYNPatternGeneratorParameters (&parameters)[2]);
  int ValidatePatternGeneratorParameters(const ZYNPatternGeneratorParameters (&parameters)[2]);
  int SetPatternGeneratorParameters(const ZYNPatternGeneratorParameters (&parameters)[2]);
  int ValidatePatternGeneratorEventSource(int generator, int slot, ZYNEventSource source);
  int ValidatePatternGeneratorEventIndex(int slot);
  int SetPatternGeneratorEventSource(int generator, int slot, ZYNEventSource source);
  static int GetEventSourceToMuxMap(const ZYNPatternGeneratorParameters& parameters,
                                    std::map<ZYNEventSource, int>& slots);
  static int PublicInstructionToInternal(const ZYNPatternGeneratorParameters& parameters,
                                         std::vector<PatternGeneratorInstructionInternal>& internal);
  static int GetNofUniqueInstructionSources(const ZYNPatternGeneratorParameters& parameters);
  int EnablePatternGenerator(unsigned long mask, bool enable);
  int SetPatternGeneratorDisabledValue(int generator, int value);
  int GetPatternGeneratorDisabledValue(int generator, int& value);
  int ValidateChannelTriggerInhibit(int channel, ZYNFunction function);
  int SetChannelTriggerInhibit(int channel, ZYNFunction function);
  int GetChannelTriggerInhibit(int channel, ZYNFunction& function);
  int EnableChannelTriggerInhibit(int channel, bool enable);
  int GetChannelTriggerInhibitEnable(int channel, bool& enable);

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

  Gen4_EventCore& EventCore() { return m_event_core; }
  Gen4_FunctionCore& FunctionCore() { return m_function_core; }

private:
  enum Column { CHANNEL_TRIGGER, PULSE_GENERATOR, PATTERN_SLOT, DAISY_CHAIN };
  int EventToIndex(Column column, ZYNEventSource source, unsigned& index);
  static int IndexToEvent(Column column, unsigned index, ZYNEventSource& source);
  int GetNofGpioPins(Features feature, unsigned offset, unsigned shift, const char* name, int& count);

  Gen4_EventCore m_event_core;
  Gen4_FunctionCore m_function_core;
  ZYNArm m_timestamp_arm = ZYN_ARM_IMMEDIATELY;
  ZYNArm m_daisy_chain_arm = ZYN_ARM_IMMEDIATELY;
  int32_t m_daisy_chain_position = -1;
  Gen4_PortLayout& m_layout;
};
