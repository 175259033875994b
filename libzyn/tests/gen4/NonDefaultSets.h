// For the parameter sets a Gen4 device reads back, a change to values
// other than the defaults. Applying the change to what Get reports leaves
// it as it is exactly when the device holds the change, so a Set that does
// nothing and a Get that reports the defaults both show.
#pragma once

#include "ZYNApi.h"

#include <cstring>
#include <functional>
#include <vector>

namespace zyntest {

struct NonDefaultSet {
  ZYNParameterId id;
  // Changes the set of a device with the given channel count.
  std::function<void(void*, int)> change;
  // Not on every product or board (Get refuses it there).
  bool optional = false;
};

template <class S, class F>
std::function<void(void*, int)> Change(F f) {
  return [f](void* p, int) { f(*static_cast<S*>(p)); };
}
template <class S, class F>
std::function<void(void*, int)> ChangeChannels(F f) {
  return [f](void* p, int channels) { f(*static_cast<S*>(p), channels); };
}

// Whether the change is held by the set of size bytes at p.
inline bool Holds(const NonDefaultSet& row, int channels, const void* p, size_t size) {
  std::vector<unsigned char> changed(static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + size);
  row.change(changed.data(), channels);
  return std::memcmp(changed.data(), p, size) == 0;
}

// Channel 1 is on both products; channel 0 is where numbering slips hide.
constexpr int kChannel = 1;

// The averaging firmware wants every channel alike.
inline void ChangeAcquisition(ZYNDataAcquisitionParameters& p, int channels) {
  for (int n = 0; n < channels; ++n) {
    auto& c = p.channel[n];
    c.record_length = 1024;
    c.nof_records = 3;
    c.horizontal_offset = 8;
    c.trigger_source = ZYN_EVENT_SOURCE_PERIODIC;
    c.trigger_edge = ZYN_EDGE_RISING;
  }
}

inline void ChangeEventSourcePort(ZYNEventSourcePortParameters& p) {
  p.pin[0].reference_clock_synchronization_enabled = 1;
  p.pin[0].reference_clock_synchronization_edge = ZYN_EDGE_FALLING;
}

inline void ChangeTimestampSynchronization(ZYNTimestampSynchronizationParameters& p) {
  p.source = ZYN_EVENT_SOURCE_SYNC;
  p.edge = ZYN_EDGE_FALLING;
  p.mode = ZYN_TIMESTAMP_SYNCHRONIZATION_MODE_FIRST;
  p.arm = ZYN_ARM_AT_ACQUISITION_START;
  p.seed = 12345;
}

inline void ChangeDaisyChain(ZYNDaisyChainParameters& p) {
  p.source = ZYN_EVENT_SOURCE_SYNC;
  p.edge = ZYN_EDGE_FALLING;
  p.arm = ZYN_ARM_AT_ACQUISITION_START;
  p.resynchronization_enabled = 1;
  p.position = 2;
}

inline void ChangeSampleSkip(ZYNSampleSkipParameters& p) { p.channel[kChannel].skip_factor = 4; }

// The port (ZYNPort) of a port or port event-source set; -1 for another set.
inline int PortOf(ZYNParameterId id) {
  if (id >= ZYN_PARAMETER_ID_PORT_TRIG && id <= ZYN_PARAMETER_ID_PORT_MTCA)
    return int(id) - int(ZYN_PARAMETER_ID_PORT_TRIG);
  switch (id) {
  case ZYN_PARAMETER_ID_PORT_GPIOC:
    return 11;
  case ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG:
    return 0;
  case ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC:
    return 1;
  case ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA:
    return 7;
  case ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOB:
    return 8;
  case ZYN_PARAMETER_ID_EVENT_SOURCE_PXIE:
    return 9;
  default:
    return -1;
  }
}

inline const std::vector<NonDefaultSet>& NonDefaultSets() {
  static const std::vector<NonDefaultSet> rows = {
      {ZYN_PARAMETER_ID_DATA_ACQUISITION, ChangeChannels<ZYNDataAcquisitionParameters>(ChangeAcquisition)},
      {ZYN_PARAMETER_ID_DATA_TRANSFER, Change<ZYNDataTransferParameters>([](ZYNDataTransferParameters& p) {
         auto& c = p.channel[kChannel];
         c.nof_buffers = 2;
         c.record_size = 4096;
         c.record_buffer_size = 4096;
         c.metadata_buffer_size = 64;
         c.metadata_enabled = 1;
       })},
      {ZYN_PARAMETER_ID_DATA_READOUT, Change<ZYNDataReadoutParameters>([](ZYNDataReadoutParameters& p) {
         p.channel[kChannel].record_buffer_size_increment = 4096;
         p.channel[kChannel].record_buffer_size_max = 1 << 20;
       })},
      {ZYN_PARAMETER_ID_DIGITAL_GAINANDOFFSET,
       Change<ZYNDigitalGainAndOffsetParameters>([](ZYNDigitalGainAndOffsetParameters& p) {
         p.channel[kChannel].gain = 2048;
         p.channel[kChannel].offset = -7;
       })},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL, Change<ZYNEventSourceLevelParameters>([](ZYNEventSourceLevelParameters& p) {
         p.channel[kChannel].level = 1000;
         p.channel[kChannel].arm_hysteresis = 50;
       })},
      {ZYN_PARAMETER_ID_DBS, Change<ZYNDbsParameters>([](ZYNDbsParameters& p) {
         auto& c = p.channel[kChannel];
         c.enabled = 1;
         c.level = 100;
         c.lower_saturation_level = -1000;
         c.upper_saturation_level = 1000;
       })},
      {ZYN_PARAMETER_ID_SAMPLE_SKIP, Change<ZYNSampleSkipParameters>(ChangeSampleSkip)},
      {ZYN_PARAMETER_ID_TEST_PATTERN, Change<ZYNTestPatternParameters>([](ZYNTestPatternParameters& p) {
         p.channel[kChannel].source = ZYN_TEST_PATTERN_SOURCE_COUNT_DOWN;
       })},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_PERIODIC,
       Change<ZYNEventSourcePeriodicParameters>([](ZYNEventSourcePeriodicParameters& p) {
         p.period = 2000;
         p.high = 1000;
         p.low = 1000;
       })},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG, Change<ZYNEventSourcePortParameters>(ChangeEventSourcePort)},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC, Change<ZYNEventSourcePortParameters>(ChangeEventSourcePort)},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOA, Change<ZYNEventSourcePortParameters>(ChangeEventSourcePort), true},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_GPIOB, Change<ZYNEventSourcePortParameters>(ChangeEventSourcePort), true},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_PXIE, Change<ZYNEventSourcePortParameters>(ChangeEventSourcePort), true},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_SOFTWARE,
       Change<ZYNEventSourceSoftwareParameters>([](ZYNEventSourceSoftwareParameters& p) {
         p.reference_clock_synchronization_enabled = 1;
         p.reference_clock_synchronization_edge = ZYN_EDGE_FALLING;
       })},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX,
       Change<ZYNEventSourceMatrixParameters>([](ZYNEventSourceMatrixParameters& p) {
         p.input[kChannel] = {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_FALLING};
       })},
      {ZYN_PARAMETER_ID_EVENT_SOURCE_LEVEL_MATRIX,
       Change<ZYNEventSourceLevelMatrixParameters>([](ZYNEventSourceLevelMatrixParameters& p) {
         p.channel[kChannel] = {1, ZYN_EDGE_FALLING};
       })},
      {ZYN_PARAMETER_ID_EVENT_SOURCE, Change<ZYNEventSourceParameters>([](ZYNEventSourceParameters& p) {
         // The software member has no text form here.
         p.level.channel[kChannel].level = 500;
         p.matrix.input[kChannel] = {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_FALLING};
       })},
      {ZYN_PARAMETER_ID_SIGNAL_PROCESSING, Change<ZYNSignalProcessingParameters>([](ZYNSignalProcessingParameters& p) {
         ChangeSampleSkip(p.sample_skip);
         p.gain_offset.channel[kChannel].offset = 3;
       })},
      {ZYN_PARAMETER_ID_FUNCTION, Change<ZYNFunctionParameters>([](ZYNFunctionParameters& p) {
         ChangeTimestampSynchronization(p.timestamp_synchronization);
         ChangeDaisyChain(p.daisy_chain);
       })},
      {ZYN_PARAMETER_ID_TOP, ChangeChannels<ZYNParameters>([](ZYNParameters& p, int channels) {
         ChangeAcquisition(p.acquisition, channels);
         ChangeSampleSkip(p.signal_processing.sample_skip);
       })},
      {ZYN_PARAMETER_ID_PORT_TRIG,
       Change<ZYNPortParameters>([](ZYNPortParameters& p) { p.pin[0].input_impedance = ZYN_IMPEDANCE_HIGH; }), true},
      {ZYN_PARAMETER_ID_PORT_SYNC,
       Change<ZYNPortParameters>([](ZYNPortParameters& p) { p.pin[0].input_impedance = ZYN_IMPEDANCE_HIGH; }), true},
      {ZYN_PARAMETER_ID_PORT_CLK,
       Change<ZYNPortParameters>([](ZYNPortParameters& p) { p.pin[0].input_impedance = ZYN_IMPEDANCE_HIGH; }), true},
      {ZYN_PARAMETER_ID_PORT_PXIE,
       Change<ZYNPortParameters>([](ZYNPortParameters& p) { p.pin[1].direction = ZYN_DIRECTION_OUT; }), true},
      // The GPIO ports' pins follow per-port rules of their own (pins that
      // share a direction, outputs whose value reads back as the input).
      // The front end is left out: its DC offset comes back quantised by the
      // DAC. The range extension (QLEV) is not on these boards; the pulse
      // generators are left out: the simulated firmware's function
      // core reports no parallel samples, so no pulse generator can be set.
      {ZYN_PARAMETER_ID_TIMESTAMP_SYNCHRONIZATION,
       Change<ZYNTimestampSynchronizationParameters>(ChangeTimestampSynchronization)},
      {ZYN_PARAMETER_ID_FIR_FILTER, Change<ZYNFirFilterParameters>([](ZYNFirFilterParameters& p) {
         p.channel[kChannel].coefficient[0] = 0.5;
         p.channel[kChannel].coefficient[9] = -0.25;
       })},
      {ZYN_PARAMETER_ID_CLOCK_SYSTEM,
       Change<ZYNClockSystemParameters>([](ZYNClockSystemParameters& p) { p.sampling_frequency = 1250e6; })},
      {ZYN_PARAMETER_ID_MVR, Change<ZYNMvrParameters>([](ZYNMvrParameters& p) {
         p.common.nof_accumulations = 4;
         auto& f = p.channel[kChannel].threshold_filter;
         f.enabled = 1;
         f.level = 100;
         f.baseline = 10;
       })},
      {ZYN_PARAMETER_ID_DAISY_CHAIN, Change<ZYNDaisyChainParameters>(ChangeDaisyChain)},
  };
  return rows;
}

} // namespace zyntest
