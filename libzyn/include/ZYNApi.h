/*
 * Public interface of the device library libzyn (interface version 7.0).
 *
 * Usable from C and C++. Every exported function has C linkage. Structures
 * crossing the boundary have natural alignment unless stated; enumerations
 * are 32-bit.
 *
 * Link with -lzyn.
 *
 * Threads. The exported functions take no lock of their own.
 * - Calls on different devices, of one control unit or of several, may run
 *   at once on different threads. Calls on one device from several threads
 *   are serialised only as far as its device class locks its own state
 *   (a Gen5/6 device refuses a command that finds its interface busy, with
 *   error 0x8100): give each device's calls to one thread at a time, apart
 *   from the waits and reads named below.
 * - Reads of one Gen5/6 device (ZYN318, ZYN326, ZYN517, ZYN509, ZYN305,
 *   ZYN504, ZYN721, ZYN9000 and the boards built on them) never overlap:
 *   they share the device's transfer state. A long read (ZYN_GetData,
 *   ZYN_GetDataWH, ZYN_GetDataWHTS, ZYN_CollectDataNextPage, record reads,
 *   ZYN_MemoryDump, ZYN_MemoryDumpRecords, streaming, averaging and
 *   data-endpoint reads, the per-model reads of the same kinds) that comes
 *   while another of them is inside the device on another thread answers 0
 *   at once, with "<operation>: Card is blocked by pending operation" in
 *   the device's log; ZYN_GetLastError gives its error 0x9051 on the
 *   refused caller's thread alone. The read inside goes on unharmed.
 *   ZYN_DisarmTrigger and ZYN_StopStreaming, whose restart of the data
 *   path would take the transfers of the read inside, are refused the same
 *   way while it is there.
 *   A read that ended short (its time-out, a failed transfer, a close)
 *   leaves what the board still owes with the device: the next read
 *   first takes it, within its own time-out (over USB 2.0 the data ring's
 *   fixed 1 s, whatever time-out was set: a second in which the board
 *   sends nothing ends the wait); what has not come by then the board
 *   drops (its data path restarts: "the board had not sent N bytes an
 *   earlier read had asked it for" in the log), and the read goes on with
 *   its own request. Over PCIe, whose engine counts what a transfer
 *   received only in whole packets, what is owed is not waited for: the
 *   board drops it at once. ZYN_DisarmTrigger, ZYN_StopStreaming,
 *   ZYN_ResetDevice of kind 1 and an open restart the data path too:
 *   nothing is owed after them. With each such restart, and at every open,
 *   what the transport still holds of the board's output past the board's
 *   data path (the USB 2.0 bridge's endpoint buffers, the USB 3 bridge's
 *   buffer, the PCIe engine's FIFO) is dropped as well, so the next read
 *   begins with its own bytes. A drain (ZYN_ResetDevice of kind 3) that
 *   fails leaves streaming off. A read refused for its arguments (a
 *   window past the end of the DRAM) asks the board for nothing.
 * - Every device operation (ZYN_<operation>, the per-model families) looks
 *   its device up by number in the control unit's list of opened devices,
 *   without a lock. So ZYNControlUnit_FindDevices, ZYNControlUnit_
 *   OpenDeviceInterface, ZYNControlUnit_SetupDevice, ZYNControlUnit_
 *   CloseDevice, ZYNControlUnit_ResetDevice, ZYNControlUnit_DeleteZYN, the
 *   ZYNControlUnit_Delete<model> functions and DeleteZYNControlUnit must not
 *   run while another thread calls a device operation of the same control
 *   unit, nor two of them at once, except as follows.
 * - What the library does anyway: a device operation already running on
 *   another thread when its device is closed or deleted (also through
 *   DeleteZYNControlUnit) ends with its failure answer, and the close waits
 *   for it before anything the operation uses goes: a wait for a record
 *   buffer, a transfer buffer (ZYN_WaitForTransferBuffer) or an averaging
 *   buffer, and the long reads that run on the caller's thread (ZYN_GetData,
 *   ZYN_GetDataWH and ZYN_GetDataWHTS, page and record reads, memory dumps,
 *   streaming and data-endpoint reads, the per-model reads of the same
 *   kinds), also several at once where the device takes several (a Gen5/6
 *   device takes one read at a time, above). The close first cancels the
 *   transfer such a read is blocked in, so it leaves at once, and then
 *   returns within 10 s, the whole close or delete together, whatever the
 *   transfer time-out. A read still inside after that, or a thread of the
 *   device (an averaging collection, a record transfer, a transport's
 *   threads) not ended by then, keeps what it uses: the device is then not
 *   freed (an error in the control unit's log) until a later close, delete,
 *   find or open finds the read gone and the thread ended; until then, and
 *   while another thread frees it, a find or open refuses its board (an
 *   error in the log). A call that begins once the close has begun, and
 *   every other operation overlapping a close, is the caller's error.
 * - A thread that consumes records (ZYN_WaitForRecordBuffer, then
 *   ZYN_ReturnRecordBuffer) while another thread may close or delete the
 *   device: a close frees every record the consumer still holds, as
 *   ZYN_StopDataAcquisition does. The consumer returns the records it holds,
 *   and stops reading them, before the close begins; ZYN_ReturnRecordBuffer
 *   is not among the calls a close ends, so a return that overlaps a close
 *   touches freed memory. Only a wait that is already waiting may overlap
 *   the close; it answers -5 (or -4). After that answer, and after any
 *   answer that came once the close began, the consumer calls nothing more
 *   of that device, not even a return of a record it still holds: the close
 *   has freed it, and the device number may name another device by then.
 * - One open at a time holds a board, across control units and processes:
 *   over USB its claimed interface, over PCIe a lock on its device node,
 *   from the open until the close or delete. Another open of the board
 *   meets a busy device (ZYNControlUnit_OpenDeviceInterface answers 0, the
 *   reason in the log); a listing still lists it.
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

/* One found device, as listed by the control unit (92 bytes, packed). */
#pragma pack(push, 1)
typedef struct ZYNInfoListEntry {
  uint32_t interface_type;   /* transport kind */
  uint32_t product_id;       /* determines the device class */
  uint32_t vendor_id;        /* USB or PCI vendor id; 0 where none */
  uint32_t address_word1;    /* first transport address */
  uint32_t address_word2;    /* second transport address */
  char device_node[64];      /* PCIe character device path, NUL-terminated */
  uint32_t interface_opened; /* 1 while an opened device belongs to it */
  uint32_t setup_done;       /* 1 once the device's open sequence succeeded */
} ZYNInfoListEntry;
#pragma pack(pop)

#define ZYN_INFO_LIST_SLOTS 40

/* Caller-allocated block filled by ZYNControlUnit_GetDevicesInfoList. */
typedef struct ZYNInfoListPreAlloArray {
  ZYNInfoListEntry entries[ZYN_INFO_LIST_SLOTS];
} ZYNInfoListPreAlloArray;

#ifdef __cplusplus
static_assert(sizeof(ZYNInfoListEntry) == 92, "ZYNInfoListEntry is 92 bytes");
static_assert(sizeof(ZYNInfoListPreAlloArray) == 3680, "ZYNInfoListPreAlloArray holds 40 entries");
#endif

/* ==== Parameter and status model: enumerations =========================== */

/* Every enumeration is a 32-bit signed integer (its table: zyn/ZYNEnumerations.def). */
#ifdef __cplusplus
#define ZYN_ENUM_BASE : int32_t
#else
#define ZYN_ENUM_BASE
#endif
#define ZYN_ENUM_BEGIN(type, json, log, description) typedef enum type ZYN_ENUM_BASE {
#define ZYN_ENUM_ITEM(type, name, value, json, log) name = (value),
/* clang-format off */
#define ZYN_ENUM_END(type) } type;
/* clang-format on */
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
  void* record_buffer[16]; /* host addresses, filled by the library */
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

#ifdef __cplusplus
#define ZYN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZYN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Status handed out with every record-buffer entry. */
enum ZYNDataReadoutStatusFlags {
  ZYN_DATA_READOUT_STATUS_FLAGS_STARVING = 1,
  ZYN_DATA_READOUT_STATUS_FLAGS_INCOMPLETE = 2
};

typedef struct ZYNDataReadoutStatus {
  uint32_t flags;
} ZYNDataReadoutStatus;

/* Completed peer-to-peer transfer buffers of one channel. */
typedef struct ZYNP2pStatusChannel {
  uint32_t reserved; /* zeroed by the transport */
  int32_t nof_completed_buffers;
  int16_t completed_buffers[16]; /* buffer indices in completion order */
} ZYNP2pStatusChannel;

typedef struct ZYNP2pStatus {
  ZYNP2pStatusChannel channel[8];
  uint64_t reserved; /* zeroed by the transport */
} ZYNP2pStatus;

typedef enum MVRWFABufferFormat {
  MVR_WFA_BUFFER_FORMAT_INT32 = 0,
  MVR_WFA_BUFFER_FORMAT_STRUCT = 1
} MVRWFABufferFormat;

/* One averaged record in buffer format 1: the caller sets Data, the
   collection thread fills the rest. The layout is the interface. */
typedef struct MVRWFABuffer {
  uint64_t Timestamp;
  int32_t* Data;
  uint32_t RecordNumber;
  uint32_t Status;
  uint32_t RecordsAccumulated;
  uint8_t Channel;
  uint8_t reserved[3];
} MVRWFABuffer;
ZYN_STATIC_ASSERT(sizeof(MVRWFABuffer) == 32, "MVRWFABuffer is 32 bytes");
ZYN_STATIC_ASSERT(offsetof(MVRWFABuffer, Data) == 8, "MVRWFABuffer Data at 8");
ZYN_STATIC_ASSERT(offsetof(MVRWFABuffer, RecordNumber) == 16, "MVRWFABuffer RecordNumber at 16");
ZYN_STATIC_ASSERT(offsetof(MVRWFABuffer, Status) == 20, "MVRWFABuffer Status at 20");
ZYN_STATIC_ASSERT(offsetof(MVRWFABuffer, RecordsAccumulated) == 24, "MVRWFABuffer RecordsAccumulated at 24");
ZYN_STATIC_ASSERT(offsetof(MVRWFABuffer, Channel) == 28, "MVRWFABuffer Channel at 28");

/* Sector 0 of an SD-card backup: the acquisition the backup belongs to. */
typedef struct SDCardConfiguration {
  uint32_t version;
  uint32_t magic;
  uint32_t size;
  char serial_number[16];
  char timestamp[32];
  uint32_t nof_channels;
  uint32_t channel_mask;
  uint32_t parallel_samples;
  uint32_t multirecord_enabled;
  uint32_t chunk_size;
  uint32_t trigger_mode;
  uint32_t additional_data;
  uint32_t circular_buffer_size;
  uint32_t circular_buffer_memory_area;
  uint32_t record_length[8];
  uint32_t nof_records[8];
  uint32_t sample_skip[8];
  uint32_t pretrigger[8];
  uint32_t trigger_delay[8];
} SDCardConfiguration;

/* One board of a daisy chain, filled by the caller. */
typedef struct ZYNDaisyChainDeviceInformation {
  int64_t sample_rate;
  int64_t position;
  int64_t pretrigger;
  int64_t sample_offset;
} ZYNDaisyChainDeviceInformation;

/* Timing of one record; both arrays hold one element per board. */
typedef struct ZYNDaisyChainTriggerInformation {
  int64_t timestamp;
  int64_t* record_start;
  double* extended_precision;
} ZYNDaisyChainTriggerInformation;

/* Command packet to the on-board processor of the Gen5/6 boards: a head of
 * length, 0x0E and the big-endian command code, then the bytes of the form
 * (for the standard form address, keep-mask and data, little-endian). The
 * longest form, the flash block, is 264 bytes. */
typedef struct ProcessorCommandPacket {
  uint8_t length;
  uint8_t marker;
  uint8_t command_high;
  uint8_t command_low;
  union {
    struct {
      uint32_t address;
      uint32_t keep_mask;
      uint32_t data;
    } standard;
    uint8_t bytes[260];
  } body;
} ProcessorCommandPacket;

ZYN_STATIC_ASSERT(sizeof(ZYNDataReadoutStatus) == 4, "ZYNDataReadoutStatus layout");
ZYN_STATIC_ASSERT(sizeof(ZYNP2pStatusChannel) == 40, "ZYNP2pStatusChannel layout");
ZYN_STATIC_ASSERT(sizeof(ZYNP2pStatus) == 328, "ZYNP2pStatus layout");
ZYN_STATIC_ASSERT(sizeof(SDCardConfiguration) == 256, "SDCardConfiguration layout");
ZYN_STATIC_ASSERT(sizeof(ZYNDaisyChainDeviceInformation) == 32, "ZYNDaisyChainDeviceInformation layout");
ZYN_STATIC_ASSERT(sizeof(ZYNDaisyChainTriggerInformation) == 24, "ZYNDaisyChainTriggerInformation layout");
ZYN_STATIC_ASSERT(sizeof(ProcessorCommandPacket) == 264, "ProcessorCommandPacket layout");

/* ==== Record readout types ================================================ */

/* Header of a record of the packet-stream devices (ZYN5, ZYN6, ZYN21). */
typedef struct ZYNRecordHeader {
  uint8_t RecordStatus; /* bit 0 number gap, 1 start missing, 2 lost packets,
                             3 incomplete, 4-6 FIFO fill factor, 7 overrange */
  uint8_t UserId;
  uint8_t Channel;
  uint8_t DataFormat;
  uint32_t SerialNumber;
  uint32_t RecordNumber;
  uint32_t SamplePeriod;
  uint64_t Timestamp;
  int64_t RecordStart;
  uint32_t RecordLength;
  uint16_t GeneralPurposeStart;
  uint16_t TimestampSyncCounter;
} ZYNRecordHeader;

/* A record lent to the caller; size is the allocated size of data. The
   number of valid data bytes is returned beside the record. */
typedef struct ZYNRecord {
  ZYNRecordHeader* header;
  void* data;
  uint64_t size;
} ZYNRecord;

/* Records handed out together as one entry. Gen4 devices store
   ZYNGen4Record pointers in records. */
typedef struct ZYNRecordArray {
  ZYNRecord** records;
  int32_t count;
} ZYNRecordArray;

/* Header of a record of the Gen4 devices (64 bytes, in the metadata buffer). */
typedef struct ZYNGen4RecordHeader {
  uint8_t VersionMajor;
  uint8_t VersionMinor;
  uint16_t FirmwareWord0;
  uint16_t GeneralPurposeStart;
  uint16_t GeneralPurposeStop;
  uint64_t Timestamp;
  int64_t RecordStart;
  uint32_t RecordLength;
  uint16_t FirmwareWord1;
  uint16_t RecordStatus;
  uint32_t RecordNumber;
  uint8_t Channel;
  uint8_t DataFormat;
  char SerialNumber[10];
  uint64_t SamplePeriod;
  float TimeUnit;
  uint32_t NofAccumulations;
} ZYNGen4RecordHeader;

/* A Gen4 record: data points into the transfer buffer; header is null when
   the channel has no metadata or the piece ends no record. */
typedef struct ZYNGen4Record {
  ZYNGen4RecordHeader* header;
  void* data;
  int64_t size;
} ZYNGen4Record;

/* A disk-stream record header converted from the raw 32-byte form. */
typedef struct ZYNDiskStreamRecordHeader {
  uint8_t RecordStatus;
  uint8_t UserId;
  uint8_t Channel;
  uint8_t DataFormat;
  uint32_t SerialNumber;
  uint32_t RecordNumber;
  int32_t SamplePeriod; /* picoseconds */
  uint64_t Timestamp;
  int64_t RecordStart;
  uint64_t RecordLength;
  uint16_t Extra0;
  uint16_t Extra1;
  uint16_t Extra2;
  uint16_t Extra3;
} ZYNDiskStreamRecordHeader;

/* Offline parser of recorded ZYN5 streams (ZYNData_*). */
typedef struct ZYNData ZYNData;

#ifdef __cplusplus
static_assert(sizeof(ZYNRecordHeader) == 40, "ZYNRecordHeader layout");
static_assert(sizeof(ZYNRecord) == 24, "ZYNRecord layout");
static_assert(sizeof(ZYNRecordArray) == 16, "ZYNRecordArray layout");
static_assert(sizeof(ZYNGen4RecordHeader) == 64, "ZYNGen4RecordHeader layout");
static_assert(sizeof(ZYNGen4Record) == 24, "ZYNGen4Record layout");
static_assert(sizeof(ZYNDiskStreamRecordHeader) == 48, "ZYNDiskStreamRecordHeader layout");
#endif

/* ==== Exported functions: control unit ==================================== */

ZYN_EXTERN_C_BEGIN

/* The control unit handle is the address of the control unit. Every
 * function below answers a null handle as it would a device that is not
 * opened: 0, a null pointer, or nothing. */
ZYN_EXPORT void* CreateZYNControlUnit(void);
ZYN_EXPORT void DeleteZYNControlUnit(void* cu);

ZYN_EXPORT int ZYNAPI_GetRevision(void);
/* 0: compatible; -1: other major or newer minor; -2: older minor. */
ZYN_EXPORT int ZYNAPI_ValidateVersion(int major, int minor);
/* Size in bytes of object kind 1 to 8; -1 for other indexes. */
ZYN_EXPORT int64_t ZYNAPI_GetObjectSize(unsigned int index);

/* Offline parsing of a recorded ZYN5 stream with the device structure the
 * open device hands out (208 bytes; 200 for revision 0). Each returns 1 on
 * success and 0 on failure. ZYNData_ParsePacketStream needs, for every
 * channel of the mask, room for `length` data bytes and for length / 128 + 1
 * headers; it never writes more. ZYNData_ParseDiskStreamHeaders converts
 * `count` raw 32-byte headers of one channel (0-7) into `out`. */
ZYN_EXPORT int ZYNData_Create(ZYNData** data);
ZYN_EXPORT int ZYNData_Destroy(ZYNData* data);
ZYN_EXPORT int ZYNData_EnableErrorTrace(ZYNData* data, int level, const char* path, int append);
ZYN_EXPORT int ZYNData_InitPacketStream(ZYNData* data, const void* structure, const char* path);
ZYN_EXPORT int ZYNData_GetDeviceStructPID(const void* structure, const char* path, uint32_t* pid);
ZYN_EXPORT int ZYNData_ParsePacketStream(ZYNData* data, const void* stream, uint32_t length, void** data_buffers,
                                         ZYNRecordHeader** header_buffers, uint32_t* samples_added,
                                         uint32_t* headers_added, uint32_t* header_status, uint8_t channel_mask);
ZYN_EXPORT int ZYNData_ParseDiskStreamHeaders(ZYNData* data, const void* raw, uint32_t count,
                                              ZYNDiskStreamRecordHeader* out, uint32_t* converted, uint32_t channel);

/* Packed 10-bit samples (a little-endian bit stream, eight samples in ten
 * bytes) to one 16-bit word per sample, the sample in bits 6..15. A tail of
 * t bytes past the last full group yields ceil(8t / 10) words, the bits past
 * the input read as zero; no byte past packed_bytes is read. Returns 1, or 0
 * with nothing written for a null pointer or a capacity below the two bytes
 * of every word written: 16 * (packed_bytes / 10) + 2 * ceil(8 * t / 10)
 * bytes, t = packed_bytes % 10. */
ZYN_EXPORT int unpack10to16(const uint16_t* packed, uint16_t* unpacked, unsigned long packed_bytes,
                            unsigned long unpacked_capacity_bytes);

/* ZYNControlUnit_<name>(cu, ...): the control unit's functions, each
 * forwarding to one member of the control unit; the functions, their
 * parameters and results: zyn/ZYNControlUnitFunctions.def. */
#if defined(__GNUC__)
#define ZYN_CU_PRINTF_FORMAT(index) __attribute__((format(printf, index, index + 1)))
#else
#define ZYN_CU_PRINTF_FORMAT(index)
#endif
#define ZYN_CU_FUNCTION(result, name, params, member, call) ZYN_EXPORT result ZYNControlUnit_##name params;
#define ZYN_CU_FORMAT_FUNCTION(result, name, params, format_index, format, member, call) \
  ZYN_EXPORT result ZYNControlUnit_##name params ZYN_CU_PRINTF_FORMAT(format_index);
#include "zyn/ZYNControlUnitFunctions.def"
#undef ZYN_CU_PRINTF_FORMAT

ZYN_EXTERN_C_END

/* ==== Exported functions: device operations =============================== */

/* ZYN_<Operation>(cu, n, ...): the operation of the n-th opened device
 * (counting from 1) of the control unit cu, with the operation's own
 * parameters and result. A device number that is not opened yields 0 (a
 * null pointer for pointer results) and one line in the control unit's
 * log. The operations, their parameters and results: zyn/ZYNOperations.def.
 * A few operations answer 4096 (0x1000, "not supported") where the device
 * has the operation but its transport lacks it, and the QuickPCIe
 * ZYN_WaitforGPUMarker answers 2 after its time-out: both are non-zero,
 * so a caller tests such an answer for 1. Their rows (SendDataDev2Dev,
 * SetupDMADev2GPUDGMA, SetupDMADev2GPUDDMA, WaitforGPUMarker,
 * SetUserTransferBuffers, GetUSB3Config, SetUSB3Config, USBReConnect) say
 * on which transports; such an answer does nothing and leaves every
 * output as the caller gave it. */

/* Named parameter lists for an operation of the given arity. */
#define ZYN_OP_PARAMS_0()
#define ZYN_OP_PARAMS_1(t1) , t1 a1
#define ZYN_OP_PARAMS_2(t1, t2) , t1 a1, t2 a2
#define ZYN_OP_PARAMS_3(t1, t2, t3) , t1 a1, t2 a2, t3 a3
#define ZYN_OP_PARAMS_4(t1, t2, t3, t4) , t1 a1, t2 a2, t3 a3, t4 a4
#define ZYN_OP_PARAMS_5(t1, t2, t3, t4, t5) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5
#define ZYN_OP_PARAMS_6(t1, t2, t3, t4, t5, t6) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6
#define ZYN_OP_PARAMS_7(t1, t2, t3, t4, t5, t6, t7) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7
#define ZYN_OP_PARAMS_8(t1, t2, t3, t4, t5, t6, t7, t8) , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8
#define ZYN_OP_PARAMS_9(t1, t2, t3, t4, t5, t6, t7, t8, t9) \
  , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9
#define ZYN_OP_PARAMS_10(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10) \
  , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9, t10 a10
#define ZYN_OP_PARAMS_11(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11) \
  , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9, t10 a10, t11 a11
#define ZYN_OP_PARAMS_12(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12) \
  , t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6, t7 a7, t8 a8, t9 a9, t10 a10, t11 a11, t12 a12

/* VexloAA_<name>(cu, n, ...): the operation of the n-th opened VexloAA
 * (product 17, counting from 1). A device number that finds none (or a null
 * cu) yields 0 or a null pointer, and 0xFFFFFFFF for IsUSBDevice and
 * IsPXIeDevice, 0x0FFFFFFF for ReadRegister, without a log line;
 * VexloAA_SetWordsPerBatch answers 1 and does nothing (the words per batch
 * follow from the send length and start). The functions and their
 * parameters: zyn/VexloAAFunctions.def. */
#define VEXLO_PROTOTYPE(kind, result, name, arity, params, target, absent) \
  ZYN_EXPORT result VexloAA_##name(void* cu, int n ZYN_OP_PARAMS_##arity params);
ZYN_EXTERN_C_BEGIN
#define VEXLO_FN VEXLO_PROTOTYPE
#include "zyn/VexloAAFunctions.def"
ZYN_EXTERN_C_END
#undef VEXLO_PROTOTYPE

/* BKU_<name>(cu, n, ...) and ZYNXPU_<name>(cu, n, ...): the operation of the
 * n-th opened BKU (product 31) or ZYNXPU (product 15), counting from 1. A
 * device number that finds none (or a null cu) yields 0 or a null pointer,
 * without a log line. The functions and their parameters:
 * zyn/SpecialBoardFunctions.def. */
#define ZYN_SB_PROTOTYPE(family, result, name, arity, params) \
  ZYN_EXPORT result family##_##name(void* cu, int n ZYN_OP_PARAMS_##arity params);
#define ZYN_SB_PROTOTYPE_BOTH(result, name, arity, params) \
  ZYN_SB_PROTOTYPE(BKU, result, name, arity, params) ZYN_SB_PROTOTYPE(ZYNXPU, result, name, arity, params)
#define ZYN_SB_PROTOTYPE_BKU(result, name, arity, params) ZYN_SB_PROTOTYPE(BKU, result, name, arity, params)
#define ZYN_SB_PROTOTYPE_ZYNXPU(result, name, arity, params) ZYN_SB_PROTOTYPE(ZYNXPU, result, name, arity, params)
#define ZYN_SB_FN(families, kind, result, name, arity, params, target) \
  ZYN_SB_PROTOTYPE_##families(result, name, arity, params)
ZYN_EXTERN_C_BEGIN
#include "zyn/SpecialBoardFunctions.def"
ZYN_EXTERN_C_END
#undef ZYN_SB_PROTOTYPE
#undef ZYN_SB_PROTOTYPE_BOTH
#undef ZYN_SB_PROTOTYPE_BKU
#undef ZYN_SB_PROTOTYPE_ZYNXPU

#define ZYN_OP_PROTOTYPE_EXPORTED(result, name, arity, params) \
  ZYN_EXPORT result ZYN_##name(void* cu, int n ZYN_OP_PARAMS_##arity params);
#define ZYN_OP_PROTOTYPE_INTERNAL(result, name, arity, params)
#define ZYN_OP(result, name, arity, params, def, exp) ZYN_OP_PROTOTYPE_##exp(result, name, arity, params)

ZYN_EXTERN_C_BEGIN
#include "zyn/ZYNOperations.def"
ZYN_EXTERN_C_END

#undef ZYN_OP_PROTOTYPE_EXPORTED
#undef ZYN_OP_PROTOTYPE_INTERNAL

/* ==== Caller buffers of the per-model families =========================== */

/* What a family function with a caller's buffer writes or reads, in every
 * family that has it (ZYN318_ ... ZYN9000_, RXT23_, VexloAA_, BKU_, ZYNXPU_);
 * a single-value pointer takes one value of its type.
 *   GetData, GetDataWH, GetDataWHTS  as ZYN_GetData: buffer_size samples of
 *       bytes_per_sample in each channel buffer, 32 header bytes a record,
 *       8 time-stamp bytes a record; a request that does not fit is refused
 *       with nothing written.
 *   MemoryDump  (last - first + 1) DRAM words of the board's word (16 bytes
 *       on the Gen5 models, 64 on the Gen6 models and the RXT23).
 *   MultiRecordSetupGP  a null info, or ten words: the mode in the first;
 *       the multi-record information block is copied back into all ten.
 *   MemoryShadow  the shadow's size in bytes; a read that needs more of it
 *       is refused.
 *   WaveformAveragingGetWaveform  the set-up's samples for each channel
 *       averaged (one when a one-channel flag is set), 32-bit sums.
 *   WaveformAveragingParseDataStream  count samples for each channel buffer
 *       (the board's channels; two on an interleaved ZYN721); the stream
 *       holds count for each channel.
 *   ZYN509_TriggeredStreamingGetWaveformV5  the set-up's samples for each
 *       channel streamed, 16-bit samples.
 *   ZYN721_GetTriggeredStreamingRecords  each channel buffer the records that
 *       go to its channel, GetTriggeredStreamingRecordSizeBytes each; the
 *       header buffer 16 bytes a record.
 *   ZYN721_ParseTriggeredStreamingHeader  a 16-byte header.
 *   Get/SetInterleavingIPCalibration  the IP's table: 546 words on the
 *       ZYN318, ZYN326 and RXT23, 1572 on the ZYN721 and ZYN9000.
 *   ZYN721_Read/WriteADCCalibration  240 16-bit words.
 *   StorePCIeConfig, ReloadPCIeConfig  16 words of configuration header.
 *   SetupLevelTrigger  levels, edges and reset values: one for each channel
 *       with individual level triggers, one for all otherwise.
 *   SPISend  count bytes (1 to 4).
 *   WriteToDataEP  count 32-bit words.
 *   VexloAA_GetLiveNFactors  three 16-bit factors.
 *   BKU_ReadDataFromBKU, BKU_WriteDataToBKU  bytes (whole 2 MiB).
 *   BKU_RunRecorderSelfTest  16 words: the range and the recorder in the
 *       first three, the report back.
 *   RXT23_AWGWriteSegment  length samples; RXT23_AWGWriteSegments  count
 *       entries in each table, each segment's length samples. */

/* ==== Exported functions: the Gen5 model families ======================== */

/* ZYN318_<name>, ZYN326_<name>, ZYN517_<name>, ZYN509_<name>(cu, n, ...):
 * the operation of the n-th opened device (counting from 1) of that model
 * only. A device number that finds none (or a null cu) yields 0, a null
 * pointer, or for GetExternTrigEdge the family's start edge, without a log
 * line. User-register target 1 fails on every Gen5 model: its register bank
 * has no user-register base. The functions, their parameters and how each
 * reaches its operation: zyn/ZYN318Functions.def and its three siblings. */
#define ZYN_MODEL_NAME2(model, name) model##_##name
#define ZYN_MODEL_NAME(model, name) ZYN_MODEL_NAME2(model, name)
#define ZYN_MODEL_PROTOTYPE(kind, result, name, arity, params, target) \
  ZYN_EXPORT result ZYN_MODEL_NAME(ZYN_MODEL, name)(void* cu, int n ZYN_OP_PARAMS_##arity params);

ZYN_EXTERN_C_BEGIN
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/ZYN318Functions.def"
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/ZYN326Functions.def"
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/ZYN517Functions.def"
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/ZYN509Functions.def"
ZYN_EXTERN_C_END

/* ==== Exported functions: the RXT23 family =============================== */

/* RXT23_<name>(cu, n, ...): the operation of the n-th opened RXT23 (counting
 * from 1 among product ids 27 and 33, in opening order). A device number
 * that finds none (or a null cu) yields 0 or a null pointer, without a log
 * line. RXT23_GetExternTrigEdge returns the edge itself (0 when none was
 * read); RXT23_GetInterleavingIPEstimationMode stores bit 0 of the mode and
 * answers 0 when the mode could not be read. The functions, their
 * parameters and how each reaches its operation: zyn/RXT23Functions.def. */
ZYN_EXTERN_C_BEGIN
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/RXT23Functions.def"
ZYN_EXTERN_C_END

/* ==== Exported functions: the Gen6 model families ======================== */

/* ZYN305_<name>, ZYN504_<name>, ZYN721_<name>, ZYN9000_<name>(cu, n, ...):
 * as the Gen5 families above, for products 14, 30, 20 and 28; an absent
 * device yields 0 or a null pointer (GetExternTrigEdge 0). The functions,
 * their parameters and how each reaches its operation:
 * zyn/ZYN9000Functions.def and its three siblings. */
ZYN_EXTERN_C_BEGIN
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/ZYN305Functions.def"
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/ZYN504Functions.def"
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/ZYN721Functions.def"
#define ZYN_MODEL_FN ZYN_MODEL_PROTOTYPE
#include "zyn/ZYN9000Functions.def"
ZYN_EXTERN_C_END
#undef ZYN_MODEL_PROTOTYPE

#endif /* ZYN_API_H */
