// The JSON form of every parameter and status structure: its members in the
// order of the text, with the bounds of their arrays. Members without a row
// (reserved fields, host addresses, the magic) have no text form.
#pragma once

#include "json/StructDescriptors.h"

namespace zyn::json {

// Usable only inside the describe macros, because Self is the alias that their Desc() declares.
// The member's spelling becomes its key, so renaming a field in the public structure also changes
// the text. decltype hands MakeMember the declared type, with the extent if the member is an
// array, and offsetof tells where the field lies, so that the codec can work from an untyped
// pointer to the structure. The result is a Member value; calls such as NotRead() or Bounded() are
// chained onto it within the row.
#define ZYN_FIELD(member) MakeMember<decltype(Self::member)>(#member, offsetof(Self, member))
// Specializes StructTraits for one structure. Both tables are function-local statics: they are
// built at the first call of Desc(), so no other static object can meet them uninitialised, and as
// the function is defined in the class, all users of this header share one copy. The count follows
// from the array, so a new row needs no second edit: ZYNDramStatus with its two rows gets 2.
// Describe a nested structure above the one that holds it, since an explicit specialization must
// be declared before a use that would instantiate it. The rows arrive as variadic arguments
// because commas separate them.
#define ZYN_DESCRIBE_AS(type, reads_nothing, ...)                                                            \
  template <>                                                                                                \
  struct StructTraits<type> {                                                                                \
    static const StructDesc& Desc() {                                                                        \
      using Self = type;                                                                                     \
      static const Member kMembers[] = {__VA_ARGS__};                                                        \
      static const StructDesc kDesc{#type, kMembers, sizeof(kMembers) / sizeof(kMembers[0]), reads_nothing}; \
      return kDesc;                                                                                          \
    }                                                                                                        \
  };
// The normal form, for structures that are written and read; to keep a single member from being
// read, chain NotRead() onto its row instead. Array limits come from two places. Bound:: values
// refer to the constant parameters the adapter was initialised with, while WrittenUpToMember names
// a count in the structure being written, given by its offset. A status description has to use the
// second kind, as the status adapter passes the codec a null constant set: ZYNTemperatureStatus
// limits sensor by its own nof_sensors.
#define ZYN_DESCRIBE(type, ...) ZYN_DESCRIBE_AS(type, false, __VA_ARGS__)
// Written, but never read: the reader leaves the structure as it is.
#define ZYN_DESCRIBE_WRITE_ONLY(type, ...) ZYN_DESCRIBE_AS(type, true, __VA_ARGS__)

// -- constant parameters and clock system --

// "id" is not read: the caller initialised the set for the identifier of the text.
ZYN_DESCRIBE(ZYNClockSystemParameters, ZYN_FIELD(id).NotRead(), ZYN_FIELD(clock_generator), ZYN_FIELD(reference_source),
             ZYN_FIELD(sampling_frequency), ZYN_FIELD(reference_frequency), ZYN_FIELD(delay_adjustment),
             ZYN_FIELD(low_jitter_mode_enabled), ZYN_FIELD(delay_adjustment_enabled))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersFirmware, ZYN_FIELD(type), ZYN_FIELD(name), ZYN_FIELD(revision),
                        ZYN_FIELD(customization), ZYN_FIELD(part_number))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersFirFilter, ZYN_FIELD(is_present), ZYN_FIELD(order),
                        ZYN_FIELD(nof_coefficients), ZYN_FIELD(coefficient_bits),
                        ZYN_FIELD(coefficient_fractional_bits))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersQlev, ZYN_FIELD(is_present), ZYN_FIELD(high_gain_channel),
                        ZYN_FIELD(equalizer_order), ZYN_FIELD(nof_equalizer_coefficients),
                        ZYN_FIELD(reflection_filter_order), ZYN_FIELD(nof_reflection_filter_coefficients))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersMvrThresholdFilter, ZYN_FIELD(nof_coefficients),
                        ZYN_FIELD(coefficient_bits), ZYN_FIELD(coefficient_fractional_bits))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersMvr, ZYN_FIELD(threshold_filter))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersChannel, ZYN_FIELD(base_sampling_rate),
                        ZYN_FIELD(input_range).WrittenUpToMember(offsetof(Self, nof_input_ranges)), ZYN_FIELD(label),
                        ZYN_FIELD(nof_adc_cores), ZYN_FIELD(nof_input_ranges), ZYN_FIELD(has_variable_dc_offset),
                        ZYN_FIELD(has_variable_input_range), ZYN_FIELD(code_normalization), ZYN_FIELD(fir_filter),
                        ZYN_FIELD(qlev), ZYN_FIELD(mvr))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersPin, ZYN_FIELD(event_source), ZYN_FIELD(direction),
                        ZYN_FIELD(has_configurable_threshold))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersPort, ZYN_FIELD(nof_pins), ZYN_FIELD(is_present), ZYN_FIELD(label),
                        ZYN_FIELD(pin).WrittenUpToMember(offsetof(Self, nof_pins)))
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParametersCommunicationInterface, ZYN_FIELD(type), ZYN_FIELD(link_width),
                        ZYN_FIELD(link_generation))
// The constant set bounds its arrays by its own counts, not by the adapter's copy.
ZYN_DESCRIBE_WRITE_ONLY(ZYNConstantParameters, ZYN_FIELD(id), ZYN_FIELD(nof_channels),
                        ZYN_FIELD(nof_pattern_generators), ZYN_FIELD(max_nof_pattern_generator_instructions),
                        ZYN_FIELD(nof_pulse_generators), ZYN_FIELD(nof_matrix_inputs), ZYN_FIELD(dna),
                        ZYN_FIELD(serial_number), ZYN_FIELD(product_name), ZYN_FIELD(product_options),
                        ZYN_FIELD(firmware), ZYN_FIELD(clock_system),
                        ZYN_FIELD(channel).WrittenUpToMember(offsetof(Self, nof_channels)), ZYN_FIELD(port),
                        ZYN_FIELD(communication_interface), ZYN_FIELD(eeprom_user_area_size), ZYN_FIELD(dram_size))

// -- front end, ports and event sources --

ZYN_DESCRIBE(ZYNAnalogFrontendParametersChannel, ZYN_FIELD(dc_offset), ZYN_FIELD(input_range))
ZYN_DESCRIBE(ZYNAnalogFrontendParameters, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNPortParametersPin, ZYN_FIELD(input_impedance), ZYN_FIELD(direction), ZYN_FIELD(function),
             ZYN_FIELD(value), ZYN_FIELD(invert_output))
ZYN_DESCRIBE(ZYNPortParameters, ZYN_FIELD(id), ZYN_FIELD(pin).PinsOf(PortMap::PortSet))
ZYN_DESCRIBE(ZYNEventSourcePeriodicParameters, ZYN_FIELD(id), ZYN_FIELD(synchronization_source), ZYN_FIELD(period),
             ZYN_FIELD(high), ZYN_FIELD(low), ZYN_FIELD(frequency))
ZYN_DESCRIBE(ZYNEventSourceLevelParametersChannel, ZYN_FIELD(level), ZYN_FIELD(arm_hysteresis))
ZYN_DESCRIBE(ZYNEventSourceLevelParameters, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNEventSourceLevelMatrixParametersChannel, ZYN_FIELD(enabled), ZYN_FIELD(edge))
ZYN_DESCRIBE(ZYNEventSourceLevelMatrixParameters, ZYN_FIELD(id).NotRead(), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNEventSourceMatrixParametersInput, ZYN_FIELD(source), ZYN_FIELD(edge))
ZYN_DESCRIBE(ZYNEventSourceMatrixParameters, ZYN_FIELD(id), ZYN_FIELD(input).WrittenUpTo(Bound::MatrixInputs))
ZYN_DESCRIBE(ZYNEventSourceSoftwareParameters, ZYN_FIELD(id), ZYN_FIELD(reference_clock_synchronization_enabled),
             ZYN_FIELD(reference_clock_synchronization_edge))
ZYN_DESCRIBE(ZYNEventSourcePortParametersPin, ZYN_FIELD(threshold), ZYN_FIELD(reference_clock_synchronization_enabled),
             ZYN_FIELD(reference_clock_synchronization_edge))
ZYN_DESCRIBE(ZYNEventSourcePortParameters, ZYN_FIELD(id), ZYN_FIELD(pin).PinsOf(PortMap::EventSourcePortSet))
// The software event source travels only as a set of its own.
ZYN_DESCRIBE(ZYNEventSourceParameters, ZYN_FIELD(id), ZYN_FIELD(periodic), ZYN_FIELD(level), ZYN_FIELD(level_matrix),
             ZYN_FIELD(port), ZYN_FIELD(matrix))

// -- functions and test pattern --

ZYN_DESCRIBE(ZYNPatternGeneratorInstruction, ZYN_FIELD(count), ZYN_FIELD(count_prescaling), ZYN_FIELD(op),
             ZYN_FIELD(source), ZYN_FIELD(source_edge), ZYN_FIELD(reset_source), ZYN_FIELD(reset_source_edge),
             ZYN_FIELD(output_value), ZYN_FIELD(output_value_transition))
// Every instruction the device can hold travels, whatever nof_instructions says.
ZYN_DESCRIBE(ZYNPatternGeneratorParameters, ZYN_FIELD(id), ZYN_FIELD(nof_instructions),
             ZYN_FIELD(instruction).Bounded(Bound::Instructions))
ZYN_DESCRIBE(ZYNPulseGeneratorParameters, ZYN_FIELD(id), ZYN_FIELD(source), ZYN_FIELD(edge), ZYN_FIELD(length))
ZYN_DESCRIBE(ZYNTimestampSynchronizationParameters, ZYN_FIELD(id), ZYN_FIELD(source), ZYN_FIELD(edge), ZYN_FIELD(mode),
             ZYN_FIELD(arm), ZYN_FIELD(seed))
ZYN_DESCRIBE(ZYNDaisyChainParameters, ZYN_FIELD(id), ZYN_FIELD(source), ZYN_FIELD(edge), ZYN_FIELD(arm),
             ZYN_FIELD(resynchronization_enabled), ZYN_FIELD(position))
ZYN_DESCRIBE(ZYNFunctionParameters, ZYN_FIELD(id), ZYN_FIELD(pattern_generator).Bounded(Bound::PatternGenerators),
             ZYN_FIELD(pulse_generator).Bounded(Bound::PulseGenerators), ZYN_FIELD(timestamp_synchronization),
             ZYN_FIELD(daisy_chain))
ZYN_DESCRIBE(ZYNTestPatternParametersPulse, ZYN_FIELD(baseline), ZYN_FIELD(amplitude), ZYN_FIELD(period),
             ZYN_FIELD(width), ZYN_FIELD(nof_pulses_in_burst), ZYN_FIELD(nof_bursts), ZYN_FIELD(burst_period),
             ZYN_FIELD(prbs_amplitude_seed), ZYN_FIELD(prbs_amplitude_scale), ZYN_FIELD(prbs_width_seed),
             ZYN_FIELD(prbs_width_scale), ZYN_FIELD(prbs_noise_seed), ZYN_FIELD(prbs_noise_scale),
             ZYN_FIELD(trigger_mode_enabled))
ZYN_DESCRIBE(ZYNTestPatternParametersChannel, ZYN_FIELD(source), ZYN_FIELD(pulse))
ZYN_DESCRIBE(ZYNTestPatternParameters, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))

// -- signal processing --

ZYN_DESCRIBE(ZYNDigitalGainAndOffsetParametersChannel, ZYN_FIELD(gain), ZYN_FIELD(offset))
ZYN_DESCRIBE(ZYNDigitalGainAndOffsetParameters, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNSampleSkipParametersChannel, ZYN_FIELD(skip_factor))
ZYN_DESCRIBE(ZYNSampleSkipParameters, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNDbsParametersChannel, ZYN_FIELD(level), ZYN_FIELD(lower_saturation_level),
             ZYN_FIELD(upper_saturation_level), ZYN_FIELD(enabled))
ZYN_DESCRIBE(ZYNDbsParameters, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNFirFilterParametersChannel, ZYN_FIELD(coefficient).WrittenUpTo(Bound::FirCoefficients),
             ZYN_FIELD(coefficient_fixed_point).WrittenUpTo(Bound::FirCoefficients), ZYN_FIELD(format),
             ZYN_FIELD(rounding_method))
ZYN_DESCRIBE(ZYNFirFilterParameters, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNQlevParametersChannel, ZYN_FIELD(enabled), ZYN_FIELD(polarity), ZYN_FIELD(equalizer_enabled),
             ZYN_FIELD(reflection_filter_enabled), ZYN_FIELD(ac_compensation_enabled), ZYN_FIELD(reflection_delay),
             ZYN_FIELD(dc_offset), ZYN_FIELD(gain), ZYN_FIELD(ac_compensation_filter_zero),
             ZYN_FIELD(ac_compensation_filter_pole), ZYN_FIELD(ac_compensation_pulse_level),
             ZYN_FIELD(ac_compensation_pulse_steepness), ZYN_FIELD(equalizer).WrittenUpTo(Bound::QlevEqualizer),
             ZYN_FIELD(reflection_filter).WrittenUpTo(Bound::QlevReflectionFilter))
ZYN_DESCRIBE(ZYNQlevParameters, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNMvrParametersCommon, ZYN_FIELD(nof_accumulations), ZYN_FIELD(accumulation_grid_synchronization_source))
ZYN_DESCRIBE(ZYNMvrParametersChannelThresholdFilter, ZYN_FIELD(level), ZYN_FIELD(baseline), ZYN_FIELD(rounding_method),
             ZYN_FIELD(format), ZYN_FIELD(coefficient), ZYN_FIELD(coefficient_fixed_point), ZYN_FIELD(polarity),
             ZYN_FIELD(enabled))
ZYN_DESCRIBE(ZYNMvrParametersChannel, ZYN_FIELD(threshold_filter))
ZYN_DESCRIBE(ZYNMvrParameters, ZYN_FIELD(id), ZYN_FIELD(common), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNDigitalGainAndOffsetParametersInternalCore, ZYN_FIELD(gain), ZYN_FIELD(offset), ZYN_FIELD(override_all),
             ZYN_FIELD(override_input_range))
ZYN_DESCRIBE(ZYNDigitalGainAndOffsetParametersInternalChannel, ZYN_FIELD(core).Bounded(Bound::AdcCoresOfFirstChannel))
ZYN_DESCRIBE(ZYNDigitalGainAndOffsetParametersInternal, ZYN_FIELD(id), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNSignalProcessingParameters, ZYN_FIELD(id), ZYN_FIELD(gain_offset), ZYN_FIELD(sample_skip),
             ZYN_FIELD(dbs), ZYN_FIELD(fir_filter), ZYN_FIELD(qlev), ZYN_FIELD(mvr))

// -- acquisition, transfer, readout and the whole configuration --

// No setting: written as the empty object, accepted with any content.
template <>
struct StructTraits<ZYNDataAcquisitionParametersCommon> {
  // Written out by hand because the describe macro can't express a structure without rows:
  // kMembers would get an empty initializer and no size, which C++ doesn't allow. The
  // specialization is still needed, since ZYNDataAcquisitionParameters has a row for common and so
  // needs a description of its type. Once the structure gains a setting, this block can give way
  // to an ordinary ZYN_DESCRIBE with that row.
  static const StructDesc& Desc() {
    // The null row pointer goes with a count of 0, so code that walks the rows must go by the
    // count and not test or follow the pointer first. The last value is reads_nothing, which lets
    // a text with unexpected keys in this object pass without touching the structure. The name is
    // spelled as the macro's #type would give it.
    static const StructDesc kDesc{"ZYNDataAcquisitionParametersCommon", nullptr, 0, true};
    return kDesc;
  }
};
// One element of the channel array in ZYNDataAcquisitionParameters. Acquisition, transfer and
// readout share one layout: an id, a common part, and a channel array bounded by the channel count
// of the constant parameters. Each of the three can travel as a set of its own or as a member of
// ZYNParameters, and both ways use the same description, so a row added here shows up in both
// texts. A field without a row is neither written nor read; after a parse it still holds what the
// caller put there when initialising the set.
ZYN_DESCRIBE(ZYNDataAcquisitionParametersChannel, ZYN_FIELD(horizontal_offset), ZYN_FIELD(record_length),
             ZYN_FIELD(nof_records), ZYN_FIELD(bytes_per_sample), ZYN_FIELD(bku_forced_metadata_interval),
             ZYN_FIELD(trigger_source), ZYN_FIELD(trigger_edge), ZYN_FIELD(trigger_blocking_source))
ZYN_DESCRIBE(ZYNDataAcquisitionParameters, ZYN_FIELD(id), ZYN_FIELD(common),
             ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNDataTransferParametersCommon, ZYN_FIELD(record_buffer_packed_size),
             ZYN_FIELD(metadata_buffer_packed_size), ZYN_FIELD(marker_mode), ZYN_FIELD(write_lock_enabled),
             ZYN_FIELD(transfer_records_to_host_enabled), ZYN_FIELD(packed_buffers_enabled),
             ZYN_FIELD(bku_doorbell_value_mask), ZYN_FIELD(bku_operation_size))
// All 16 bus addresses travel, whatever nof_buffers is; host addresses do not.
ZYN_DESCRIBE(ZYNDataTransferParametersChannel, ZYN_FIELD(record_buffer_bus_address),
             ZYN_FIELD(metadata_buffer_bus_address), ZYN_FIELD(marker_buffer_bus_address), ZYN_FIELD(nof_buffers),
             ZYN_FIELD(record_size), ZYN_FIELD(record_buffer_size), ZYN_FIELD(metadata_buffer_size),
             ZYN_FIELD(record_buffer_packed_offset), ZYN_FIELD(metadata_buffer_packed_offset),
             ZYN_FIELD(record_length_infinite_enabled), ZYN_FIELD(record_enabled), ZYN_FIELD(metadata_enabled),
             ZYN_FIELD(bku_record_enabled), ZYN_FIELD(bku_metadata_enabled),
             ZYN_FIELD(bku_record_enabled_endpoints_mask), ZYN_FIELD(bku_metadata_enabled_endpoints_mask))
ZYN_DESCRIBE(ZYNDataTransferParameters, ZYN_FIELD(id), ZYN_FIELD(common), ZYN_FIELD(channel).Bounded(Bound::Channels))
ZYN_DESCRIBE(ZYNDataReadoutParametersCommon, ZYN_FIELD(memory_owner))
ZYN_DESCRIBE(ZYNDataReadoutParametersChannel, ZYN_FIELD(nof_record_buffers_max), ZYN_FIELD(nof_record_buffers_in_array),
             ZYN_FIELD(record_buffer_size_max), ZYN_FIELD(record_buffer_size_increment),
             ZYN_FIELD(incomplete_records_enabled))
ZYN_DESCRIBE(ZYNDataReadoutParameters, ZYN_FIELD(id), ZYN_FIELD(common), ZYN_FIELD(channel).Bounded(Bound::Channels))
// The constant parameters are never taken from the text.
ZYN_DESCRIBE(ZYNParameters, ZYN_FIELD(id), ZYN_FIELD(constant), ZYN_FIELD(afe), ZYN_FIELD(port),
             ZYN_FIELD(event_source), ZYN_FIELD(function), ZYN_FIELD(test_pattern), ZYN_FIELD(signal_processing),
             ZYN_FIELD(acquisition), ZYN_FIELD(transfer), ZYN_FIELD(readout))

// -- status sets (written only) --

ZYN_DESCRIBE(ZYNOverflowStatus, ZYN_FIELD(overflow))
ZYN_DESCRIBE(ZYNDramStatus, ZYN_FIELD(fill), ZYN_FIELD(fill_max))
ZYN_DESCRIBE(ZYNAcquisitionStatus, ZYN_FIELD(acquired_records))
ZYN_DESCRIBE(ZYNTemperatureStatusSensor, ZYN_FIELD(label), ZYN_FIELD(value))
ZYN_DESCRIBE(ZYNTemperatureStatus, ZYN_FIELD(nof_sensors),
             ZYN_FIELD(sensor).WrittenUpToMember(offsetof(Self, nof_sensors)))
ZYN_DESCRIBE(ZYNClockSystemStatus, ZYN_FIELD(pll1_lock_detect), ZYN_FIELD(pll2_lock_detect),
             ZYN_FIELD(pll1_lock_lost_alarm), ZYN_FIELD(pll2_lock_lost_alarm),
             ZYN_FIELD(reference_source_frequency_estimate))
ZYN_DESCRIBE(ZYNTimestampSynchronizationStatus, ZYN_FIELD(counter))
ZYN_DESCRIBE(ZYNDaisyChainStatus, ZYN_FIELD(setup_time_warning), ZYN_FIELD(rearm_error))

#undef ZYN_DESCRIBE_WRITE_ONLY
#undef ZYN_DESCRIBE
#undef ZYN_DESCRIBE_AS
#undef ZYN_FIELD

} // namespace zyn::json
