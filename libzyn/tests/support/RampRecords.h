// Ramp records that a simulated board streams and a test can predict
// (sample i of record r on channel c is c·1000 + r·100 + i), and the check
// of one taken through the parameter interface.
#pragma once

#include "Gen3PacketWriter.h"
#include "ZYNApi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zyntest {

inline int16_t RampSample(unsigned channel, unsigned record, unsigned i) {
  return int16_t(channel * 1000 + record * 100 + i);
}

// Record `record` of `channel` through the scratch buffer `samples` (its
// size the record length), stamped `tick` · (record + 1).
inline void WriteRampRecord(Gen3StreamWriter& w, unsigned channel, unsigned record, std::vector<int16_t>& samples,
                            uint32_t tick = 1000000u) {
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = RampSample(channel, record, unsigned(i));
  Gen3PacketFields f;
  f.channel = uint8_t(channel);
  f.record_number = uint16_t(record);
  f.timestamp = tick * (record + 1);
  w.WriteRecord(f, samples.data(), samples.size() * 2);
}

// Waits on the unit's device 1 for the next record of channels 0 ..
// channels - 1 and checks it against the ramp of that channel's next record
// number in `next`; `check(header)` looks at the rest of its header, and
// `errors()` says what the unit logged when the wait fails. The record goes
// back to the unit.
template <size_t N, class Check, class Errors>
void TakeRampRecord(void* cu, std::array<unsigned, N>& next, unsigned channels, unsigned samples, Check check,
                    Errors errors, int timeout = 5000) {
  int channel = -1;
  void* buffer = nullptr;
  ZYNDataReadoutStatus status{};
  ASSERT_EQ(ZYN_WaitForRecordBuffer(cu, 1, &channel, &buffer, timeout, &status), int64_t(2 * samples)) << errors();
  ASSERT_GE(channel, 0);
  ASSERT_LT(channel, int(channels));
  auto* record = static_cast<ZYNRecord*>(buffer);
  const unsigned k = next[unsigned(channel)]++;
  EXPECT_EQ(record->header->RecordNumber, k);
  EXPECT_EQ(record->header->Channel, channel);
  EXPECT_EQ(record->header->RecordLength, samples);
  check(*record->header);
  const auto* data = static_cast<const int16_t*>(record->data);
  for (unsigned i : {0u, 511u, samples - 1})
    ASSERT_EQ(data[i], RampSample(unsigned(channel), k, i)) << channel << " " << i;
  EXPECT_EQ(ZYN_ReturnRecordBuffer(cu, 1, channel, buffer), 0);
}

// The parameter sets of a run without end on `channels` channels: records
// of `samples` samples from `trigger_source` (unset: the default) in four
// transfer buffers of `bytes`.
inline void SetEndlessRun(void* cu, unsigned channels, unsigned samples, unsigned bytes, int trigger_source = -1) {
  ZYNDataTransferParameters t;
  ASSERT_EQ(ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
  t.channel[0].nof_buffers = 4;
  t.channel[0].record_buffer_size = bytes;
  ASSERT_EQ(ZYN_SetParameters(cu, 1, &t), int(sizeof t));
  ZYNDataAcquisitionParameters a;
  ASSERT_EQ(ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
  for (unsigned c = 0; c < channels; ++c) {
    a.channel[c].nof_records = -1;
    a.channel[c].record_length = samples;
    if (trigger_source >= 0)
      a.channel[c].trigger_source = ZYNEventSource(trigger_source);
  }
  ASSERT_EQ(ZYN_SetParameters(cu, 1, &a), int(sizeof a));
  ZYNDataReadoutParameters r;
  ASSERT_EQ(ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
  ASSERT_EQ(ZYN_SetParameters(cu, 1, &r), int(sizeof r));
}

} // namespace zyntest
