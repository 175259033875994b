/*
 * Public interface of the device library libzyn (interface version 7.0).
 *
 * Usable from C and C++. Every exported function has C linkage. Structures
 * crossing the boundary have natural alignment unless stated; enumerations
 * are 32-bit.
 *
 * Link with -lzyn.
 */
#ifndef ZYN_API_H
#define ZYN_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZYN_BUILDING_LIBRARY)
#define ZYN_EXPORT __attribute__((visibility("default")))
#else
#define ZYN_EXPORT
#endif

#ifdef __cplusplus
#define ZYN_EXTERN_C_BEGIN extern "C" {
#define ZYN_EXTERN_C_END }
#else
#define ZYN_EXTERN_C_BEGIN
#define ZYN_EXTERN_C_END
#endif

/* The X-macro tables this header expands live beside it in zyn/. */

/* ==== Control unit: records and constants ================================ */

/* ==== Parameter and status model: enumerations =========================== */

/* Every enumeration is a 32-bit signed integer (its table: zyn/ZYNEnumerations.def). */
#ifdef __cplusplus
#define ZYN_ENUM_BASE : int32_t
#else
#define ZYN_ENUM_BASE
#endif
#define ZYN_ENUM_BEGIN(type, json, log, description) typedef enum type ZYN_ENUM_BASE {
#define ZYN_ENUM_ITEM(type, name, value, json, log) name = (value),
#define ZYN_ENUM_END(type) } type;
#include "zyn/ZYNEnumerations.def"
#undef ZYN_ENUM_BEGIN
#undef ZYN_ENUM_ITEM
#undef ZYN_ENUM_END
#undef ZYN_ENUM_BASE

/* ==== Parameter and status model: structures ============================= */

/*
 * Parameter sets begin with their ZYNParameterId and end with the parameter
 * magic 0xAA559977AA559977; the nested channel, common and pin records do
 * not. Per-channel arrays hold 8 entries (index = channel), per-port arrays
 * 12 (index = ZYNPort). Members are laid out with natural alignment.
 */

/* -- Constant parameters and clock system -- */

typedef struct ZYNClockSystemParameters {
  ZYNParameterId id;
  int32_t reserved;
  ZYNClockGenerator clock_generator;
  ZYNReferenceClockSource reference_source;
  double sampling_frequency;
  double reference_frequency;
  double delay_adjustment;
  int32_t low_jitter_mode_enabled;
  int32_t delay_adjustment_enabled;
  uint64_t magic;
} ZYNClockSystemParameters;

typedef struct ZYNConstantParametersFirmware {
  ZYNFirmwareType type;
  int32_t reserved;
  char name[32];
  char revision[32];
  char customization[16];
  char part_number[16];
} ZYNConstantParametersFirmware;

typedef struct ZYNConstantParametersFirFilter {
  int32_t is_present;
  int32_t order;
  int32_t nof_coefficients;
  int32_t coefficient_bits;
  int32_t coefficient_fractional_bits;
  int32_t reserved;
} ZYNConstantParametersFirFilter;

typedef struct ZYNConstantParametersQlev {
  int32_t is_present;
  int32_t high_gain_channel;
  int32_t equalizer_order;
  int32_t nof_equalizer_coefficients;
  int32_t reflection_filter_order;
  int32_t nof_reflection_filter_coefficients;
} ZYNConstantParametersQlev;

typedef struct ZYNConstantParametersMvrThresholdFilter {
  int64_t nof_coefficients;
  int64_t coefficient_bits;
  int64_t coefficient_fractional_bits;
} ZYNConstantParametersMvrThresholdFilter;

typedef struct ZYNConstantParametersMvr {
  ZYNConstantParametersMvrThresholdFilter threshold_filter;
} ZYNConstantParametersMvr;

typedef struct ZYNConstantParametersChannel {
  double base_sampling_rate;
  double input_range[8];
  char label[8];
  int32_t nof_adc_cores;
  int32_t nof_input_ranges;
  int32_t has_variable_dc_offset;
  int32_t has_variable_input_range;
  int64_t code_normalization;
  ZYNConstantParametersFirFilter fir_filter;
  ZYNConstantParametersQlev qlev;
  ZYNConstantParametersMvr mvr;
} ZYNConstantParametersChannel;

typedef struct ZYNConstantParametersPin {
  ZYNEventSource event_source;
  ZYNDirection direction;
  int32_t has_configurable_threshold;
  int32_t reserved;
} ZYNConstantParametersPin;

typedef struct ZYNConstantParametersPort {
  int32_t nof_pins;
  int32_t is_present;
  char label[16];
  ZYNConstantParametersPin pin[16];
} ZYNConstantParametersPort;

typedef struct ZYNConstantParametersCommunicationInterface {
  ZYNCommunicationInterface type;
  int32_t link_width;
  int32_t link_generation;
} ZYNConstantParametersCommunicationInterface;

typedef struct ZYNConstantParameters {
  ZYNParameterId id;
  int32_t nof_channels;
  int32_t nof_pattern_generators;
  int32_t max_nof_pattern_generator_instructions;
  int32_t nof_pulse_generators;
  int32_t nof_matrix_inputs;
  char dna[40];
  char serial_number[16];
  char product_name[32];
  char product_options[32];
  ZYNConstantParametersFirmware firmware;
  ZYNClockSystemParameters clock_system;
  ZYNConstantParametersChannel channel[8];
  ZYNConstantParametersPort port[12];
  ZYNConstantParametersCommunicationInterface communication_interface;
  uint64_t eeprom_user_area_size;
  uint64_t dram_size;
  uint64_t magic;
} ZYNConstantParameters;

/* -- Front end, ports and event sources -- */

typedef struct ZYNAnalogFrontendParametersChannel {
  double input_range;
  double dc_offset;
} ZYNAnalogFrontendParametersChannel;

typedef struct ZYNAnalogFrontendParameters {
  ZYNParameterId id;
  ZYNAnalogFrontendParametersChannel channel[8];
  uint64_t magic;
} ZYNAnalogFrontendParameters;

typedef struct ZYNPortParametersPin {
  ZYNImpedance input_impedance;
  ZYNDirection direction;
  ZYNFunction function;
  int32_t value;
  int32_t invert_output;
  int32_t reserved;
} ZYNPortParametersPin;

typedef struct ZYNPortParameters {
  ZYNParameterId id;
  int32_t reserved;
  ZYNPortParametersPin pin[16];
  uint64_t magic;
} ZYNPortParameters;

typedef struct ZYNEventSourcePeriodicParameters {
  ZYNParameterId id;
  ZYNEventSource synchronization_source;
  int64_t period;
  int64_t high;
  int64_t low;
  double frequency;
  uint64_t magic;
} ZYNEventSourcePeriodicParameters;

typedef struct ZYNEventSourceLevelParametersChannel {
  int64_t level;
  int64_t arm_hysteresis;
} ZYNEventSourceLevelParametersChannel;

typedef struct ZYNEventSourceLevelParameters {
  ZYNParameterId id;
  ZYNEventSourceLevelParametersChannel channel[8];
  uint64_t magic;
} ZYNEventSourceLevelParameters;

typedef struct ZYNEventSourceLevelMatrixParametersChannel {
  int32_t enabled;
  ZYNEdge edge;
} ZYNEventSourceLevelMatrixParametersChannel;

typedef struct ZYNEventSourceLevelMatrixParameters {
  ZYNParameterId id;
  int32_t reserved;
  ZYNEventSourceLevelMatrixParametersChannel channel[8];
  uint64_t magic;
} ZYNEventSourceLevelMatrixParameters;

typedef struct ZYNEventSourceMatrixParametersInput {
  ZYNEventSource source;
  ZYNEdge edge;
} ZYNEventSourceMatrixParametersInput;

typedef struct ZYNEventSourceMatrixParameters {
  ZYNParameterId id;
  int32_t reserved;
  ZYNEventSourceMatrixParametersInput input[8];
  uint64_t magic;
} ZYNEventSourceMatrixParameters;

typedef struct ZYNEventSourceSoftwareParameters {
  ZYNParameterId id;
  int32_t reference_clock_synchronization_enabled;
  ZYNEdge reference_clock_synchronization_edge;
  uint64_t magic;
} ZYNEventSourceSoftwareParameters;

typedef struct ZYNEventSourcePortParametersPin {
  double threshold;
  int32_t reference_clock_synchronization_enabled;
  ZYNEdge reference_clock_synchronization_edge;
} ZYNEventSourcePortParametersPin;

typedef struct ZYNEventSourcePortParameters {
  ZYNParameterId id;
  ZYNEventSourcePortParametersPin pin[16];
  uint64_t magic;
} ZYNEventSourcePortParameters;

typedef struct ZYNEventSourceParameters {
  ZYNParameterId id;
  ZYNEventSourcePeriodicParameters periodic;
  ZYNEventSourceLevelParameters level;
  ZYNEventSourceLevelMatrixParameters level_matrix;
  ZYNEventSourceSoftwareParameters software;
  ZYNEventSourcePortParameters port[12];
  ZYNEventSourceMatrixParameters matrix;
  uint64_t magic;
} ZYNEventSourceParameters;

/* -- Functions and test pattern -- */

typedef struct ZYNPatternGeneratorInstruction {
  int64_t count;
  int64_t count_prescaling;
  ZYNPatternGeneratorOperation op;
  ZYNEventSource source;
  ZYNEdge source_edge;
  ZYNEventSource reset_source;
  ZYNEdge reset_source_edge;
  int32_t output_value;
  int32_t output_value_transition;
} ZYNPatternGeneratorInstruction;

typedef struct ZYNPatternGeneratorParameters {
  ZYNParameterId id;
  int32_t nof_instructions;
  ZYNPatternGeneratorInstruction instruction[16];
  uint64_t magic;
} ZYNPatternGeneratorParameters;

typedef struct ZYNPulseGeneratorParameters {
  ZYNParameterId id;
  ZYNEventSource source;
  ZYNEdge edge;
  int64_t length;
  uint64_t magic;
} ZYNPulseGeneratorParameters;

typedef struct ZYNTimestampSynchronizationParameters {
  ZYNParameterId id;
  ZYNEventSource source;
  ZYNEdge edge;
  ZYNTimestampSynchronizationMode mode;
  ZYNArm arm;
  uint64_t seed;
  uint64_t magic;
} ZYNTimestampSynchronizationParameters;

typedef struct ZYNDaisyChainParameters {
  ZYNParameterId id;
  ZYNEventSource source;
  ZYNEdge edge;
  ZYNArm arm;
  int32_t resynchronization_enabled;
  int32_t position;
  uint64_t magic;
} ZYNDaisyChainParameters;

typedef struct ZYNFunctionParameters {
  ZYNParameterId id;
  ZYNPatternGeneratorParameters pattern_generator[2];
  ZYNPulseGeneratorParameters pulse_generator[4];
  ZYNTimestampSynchronizationParameters timestamp_synchronization;
  ZYNDaisyChainParameters daisy_chain;
  uint64_t magic;
} ZYNFunctionParameters;

typedef struct ZYNTestPatternParametersPulse {
  int64_t baseline;
  int64_t amplitude;
  int64_t period;
  int64_t width;
  int64_t nof_pulses_in_burst;
  int64_t nof_bursts;
  int64_t burst_period;
  int64_t prbs_amplitude_seed;
  int64_t prbs_amplitude_scale;
  int64_t prbs_width_seed;
  int64_t prbs_width_scale;
  int64_t prbs_noise_seed;
  int64_t prbs_noise_scale;
  int32_t trigger_mode_enabled;
} ZYNTestPatternParametersPulse;

typedef struct ZYNTestPatternParametersChannel {
  ZYNTestPatternSource source;
  ZYNTestPatternParametersPulse pulse;
} ZYNTestPatternParametersChannel;

typedef struct ZYNTestPatternParameters {
  ZYNParameterId id;
  ZYNTestPatternParametersChannel channel[8];
  uint64_t magic;
} ZYNTestPatternParameters;

/* -- Signal processing -- */

typedef struct ZYNDigitalGainAndOffsetParametersChannel {
  int64_t gain;
  int64_t offset;
} ZYNDigitalGainAndOffsetParametersChannel;

typedef struct ZYNDigitalGainAndOffsetParameters {
  ZYNParameterId id;
  ZYNDigitalGainAndOffsetParametersChannel channel[8];
  uint64_t magic;
} ZYNDigitalGainAndOffsetParameters;

typedef struct ZYNSampleSkipParametersChannel {
  int64_t skip_factor;
} ZYNSampleSkipParametersChannel;

typedef struct ZYNSampleSkipParameters {
  ZYNParameterId id;
  ZYNSampleSkipParametersChannel channel[8];
  uint64_t magic;
} ZYNSampleSkipParameters;

typedef struct ZYNDbsParametersChannel {
  int64_t level;
  int64_t lower_saturation_level;
  int64_t upper_saturation_level;
  int32_t enabled;
} ZYNDbsParametersChannel;

typedef struct ZYNDbsParameters {
  ZYNParameterId id;
  ZYNDbsParametersChannel channel[8];
  uint64_t magic;
} ZYNDbsParameters;

typedef struct ZYNFirFilterParametersChannel {
  ZYNRoundingMethod rounding_method;
  ZYNCoefficientFormat format;
  double coefficient[10];
  int32_t coefficient_fixed_point[10];
} ZYNFirFilterParametersChannel;

typedef struct ZYNFirFilterParameters {
  ZYNParameterId id;
  ZYNFirFilterParametersChannel channel[8];
  uint64_t magic;
} ZYNFirFilterParameters;

typedef struct ZYNQlevParametersChannel {
  int32_t enabled;
  ZYNPolarity polarity;
  int32_t equalizer_enabled;
  int32_t reflection_filter_enabled;
  int32_t ac_compensation_enabled;
  int32_t reflection_delay;
  int64_t dc_offset;
  double gain;
  double ac_compensation_filter_zero;
  double ac_compensation_filter_pole;
  double ac_compensation_pulse_level;
  double ac_compensation_pulse_steepness;
  double equalizer[49];
  double reflection_filter[9];
} ZYNQlevParametersChannel;

typedef struct ZYNQlevParameters {
  ZYNParameterId id;
  ZYNQlevParametersChannel channel[8];
  uint64_t magic;
} ZYNQlevParameters;

typedef struct ZYNMvrParametersCommon {
  int64_t nof_accumulations;
  ZYNFunction accumulation_grid_synchronization_source;
} ZYNMvrParametersCommon;

typedef struct ZYNMvrParametersChannelThresholdFilter {
  int32_t enabled;
  ZYNPolarity polarity;
  ZYNRoundingMethod rounding_method;
  ZYNCoefficientFormat format;
  int64_t level;
  int64_t baseline;
  double coefficient[9];
  int32_t coefficient_fixed_point[9];
} ZYNMvrParametersChannelThresholdFilter;

typedef struct ZYNMvrParametersChannel {
  ZYNMvrParametersChannelThresholdFilter threshold_filter;
} ZYNMvrParametersChannel;

typedef struct ZYNMvrParameters {
  ZYNParameterId id;
  ZYNMvrParametersCommon common;
  ZYNMvrParametersChannel channel[8];
  uint64_t magic;
} ZYNMvrParameters;

typedef struct ZYNDigitalGainAndOffsetParametersInternalCore {
  int64_t gain;
  int64_t offset;
  int32_t override_all;
  int32_t override_input_range;
} ZYNDigitalGainAndOffsetParametersInternalCore;

typedef struct ZYNDigitalGainAndOffsetParametersInternalChannel {
  ZYNDigitalGainAndOffsetParametersInternalCore core[4];
} ZYNDigitalGainAndOffsetParametersInternalChannel;

typedef struct ZYNDigitalGainAndOffsetParametersInternal {
  ZYNParameterId id;
  ZYNDigitalGainAndOffsetParametersInternalChannel channel[8];
  uint64_t magic;
} ZYNDigitalGainAndOffsetParametersInternal;

typedef struct ZYNSignalProcessingParameters {
  ZYNParameterId id;
  ZYNDigitalGainAndOffsetParameters gain_offset;
  ZYNSampleSkipParameters sample_skip;
  ZYNDbsParameters dbs;
  ZYNFirFilterParameters fir_filter;
  ZYNQlevParameters qlev;
  ZYNMvrParameters mvr;
  uint64_t magic;
} ZYNSignalProcessingParameters;

/* -- Acquisition, transfer, readout and the whole configuration -- */

typedef struct ZYNDataAcquisitionParametersCommon {
  int64_t reserved;
} ZYNDataAcquisitionParametersCommon;

typedef struct ZYNDataAcquisitionParametersChannel {
  int64_t horizontal_offset;
  int64_t record_length;
  int64_t nof_records;
  int64_t bytes_per_sample;
  int64_t bku_forced_metadata_interval;
  ZYNEventSource trigger_source;
  ZYNEdge trigger_edge;
  ZYNFunction trigger_blocking_source;
} ZYNDataAcquisitionParametersChannel;

typedef struct ZYNDataAcquisitionParameters {
  ZYNParameterId id;
  ZYNDataAcquisitionParametersCommon common;
  ZYNDataAcquisitionParametersChannel channel[8];
  uint64_t magic;
} ZYNDataAcquisitionParameters;

typedef struct ZYNDataTransferParametersCommon {
  int64_t record_buffer_packed_size;
  int64_t metadata_buffer_packed_size;
  ZYNMarkerMode marker_mode;
  int32_t write_lock_enabled;
  int32_t transfer_records_to_host_enabled;
  int32_t packed_buffers_enabled;
  uint32_t bku_doorbell_value_mask;
  int32_t bku_operation_size;
} ZYNDataTransferParametersCommon;

typedef struct ZYNDataTransferParametersChannel {
  uint64_t record_buffer_bus_address[16];
  uint64_t metadata_buffer_bus_address[16];
  uint64_t marker_buffer_bus_address[16];
  int64_t nof_buffers;
  int64_t record_size;
  int64_t record_buffer_size;
  int64_t metadata_buffer_size;
  int64_t record_buffer_packed_offset;
  int64_t metadata_buffer_packed_offset;
  void* record_buffer[16];   /* host addresses, filled by the library */
  void* metadata_buffer[16];
  void* marker_buffer[16];
  int32_t record_length_infinite_enabled;
  int32_t record_enabled;
  int32_t metadata_enabled;
  int32_t bku_record_enabled;
  int32_t bku_metadata_enabled;
  uint32_t bku_record_enabled_endpoints_mask;
  uint32_t bku_metadata_enabled_endpoints_mask;
} ZYNDataTransferParametersChannel;

typedef struct ZYNDataTransferParameters {
  ZYNParameterId id;
  ZYNDataTransferParametersCommon common;
  ZYNDataTransferParametersChannel channel[8];
  uint64_t magic;
} ZYNDataTransferParameters;

typedef struct ZYNDataReadoutParametersCommon {
  ZYNMemoryOwner memory_owner;
} ZYNDataReadoutParametersCommon;

typedef struct ZYNDataReadoutParametersChannel {
  int64_t nof_record_buffers_max;
  int64_t nof_record_buffers_in_array;
  int64_t record_buffer_size_max;
  int64_t record_buffer_size_increment;
  int32_t incomplete_records_enabled;
} ZYNDataReadoutParametersChannel;

typedef struct ZYNDataReadoutParameters {
  ZYNParameterId id;
  int32_t reserved;
  ZYNDataReadoutParametersCommon common;
  ZYNDataReadoutParametersChannel channel[8];
  uint64_t magic;
} ZYNDataReadoutParameters;

typedef struct ZYNParameters {
  ZYNParameterId id;
  ZYNConstantParameters constant;
  ZYNAnalogFrontendParameters afe;
  ZYNPortParameters port[12];
  ZYNEventSourceParameters event_source;
  ZYNFunctionParameters function;
  ZYNTestPatternParameters test_pattern;
  ZYNSignalProcessingParameters signal_processing;
  ZYNDataAcquisitionParameters acquisition;
  ZYNDataTransferParameters transfer;
  ZYNDataReadoutParameters readout;
  uint64_t magic;
} ZYNParameters;

/* -- Status sets -- */

typedef struct ZYNOverflowStatus {
  int32_t overflow;
  int32_t reserved;
} ZYNOverflowStatus;

typedef struct ZYNDramStatus {
  uint64_t fill;
  uint64_t fill_max;
} ZYNDramStatus;

typedef struct ZYNAcquisitionStatus {
  int64_t acquired_records[8];
} ZYNAcquisitionStatus;

typedef struct ZYNTemperatureStatusSensor {
  char label[32];
  float value;
} ZYNTemperatureStatusSensor;

typedef struct ZYNTemperatureStatus {
  int32_t nof_sensors;
  int32_t reserved;
  ZYNTemperatureStatusSensor sensor[16];
} ZYNTemperatureStatus;

typedef struct ZYNClockSystemStatus {
  int32_t pll1_lock_detect;
  int32_t pll2_lock_detect;
  int32_t pll1_lock_lost_alarm;
  int32_t pll2_lock_lost_alarm;
  double reference_source_frequency_estimate;
} ZYNClockSystemStatus;

typedef struct ZYNTimestampSynchronizationStatus {
  uint32_t counter;
  int32_t reserved;
} ZYNTimestampSynchronizationStatus;

typedef struct ZYNDaisyChainStatus {
  int32_t setup_time_warning;
  int32_t rearm_error;
} ZYNDaisyChainStatus;

/* The sizes are part of the interface: the operations on a set return them. */
#if defined(__cplusplus)
#define ZYN_SIZE_CHECK(type, size) static_assert(sizeof(type) == (size), #type " has the size of the interface");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZYN_SIZE_CHECK(type, size) _Static_assert(sizeof(type) == (size), #type " has the size of the interface");
#else
#define ZYN_SIZE_CHECK(type, size)
#endif
#define ZYN_PARAMETER_SET(name, value, structure, size, log) ZYN_SIZE_CHECK(structure, size)
#include "zyn/ZYNParameterSets.def"
#undef ZYN_PARAMETER_SET
#define ZYN_STATUS_SET(name, value, structure, size) ZYN_SIZE_CHECK(structure, size)
#include "zyn/ZYNStatusSets.def"
#undef ZYN_STATUS_SET
#undef ZYN_SIZE_CHECK

/* ==== Device operation types: records, transport records ================= */

/* ==== Record readout types ================================================ */

/* ==== Exported functions: control unit ==================================== */

/* ==== Exported functions: device operations =============================== */

#endif /* ZYN_API_H */
