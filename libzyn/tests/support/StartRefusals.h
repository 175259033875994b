// Parameter-interface starts that could never deliver a record, one table
// for every family that has the interface: each is refused with -1 and a
// line naming the set to change, before the run starts; the same sets with
// a recording channel start and stop normally. Only the ZYN5 takes the
// transfer set's record_enabled; elsewhere the field means nothing and a
// set that clears it everywhere (their own default) runs.
#pragma once

#include "ZYNApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zyntest {

struct StartRefusal {
  const char* what;
  bool transfer_none;    // every record_enabled 0
  bool acquisition_none; // every nof_records 0
  // The refusal's line where the family takes record_enabled, and where
  // it does not; null: the start runs.
  const char* line;
  const char* line_without_record_enabled;
};

inline constexpr const char* kNoTransferChannel =
    "No channel is enabled for the transfer of records to the host; apply a data transfer parameter set first.\n";
inline constexpr const char* kNoRecordingChannel =
    "No channel is enabled for the transfer of records to the host; set nof_records of a channel in the data "
    "acquisition parameter set first.\n";

inline const StartRefusal kStartRefusals[] = {
    {"the acquisition set records on no channel", false, true, kNoRecordingChannel, kNoRecordingChannel},
    {"the transfer set enables no channel", true, false, kNoTransferChannel, nullptr},
    {"neither set names a channel", true, true, kNoTransferChannel, kNoRecordingChannel},
    {"a recording channel in both", false, false, nullptr, nullptr},
};

// channels: the acquisition channels of device 1; buffer_bytes: a transfer
// buffer size the family takes; log: its trace so far.
inline void ExpectStartRefusals(void* cu, unsigned channels, int64_t buffer_bytes, bool takes_record_enabled,
                                const std::function<std::string()>& log) {
  for (const StartRefusal& c : kStartRefusals) {
    SCOPED_TRACE(c.what);
    ZYNDataTransferParameters t;
    ASSERT_EQ(ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t), int(sizeof t));
    t.channel[0].nof_buffers = 4;
    t.channel[0].record_buffer_size = buffer_bytes;
    for (auto& ch : t.channel)
      ch.record_enabled = c.transfer_none ? 0 : 1;
    ASSERT_EQ(ZYN_SetParameters(cu, 1, &t), int(sizeof t)) << log();
    ZYNDataReadoutParameters r;
    ASSERT_EQ(ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r), int(sizeof r));
    ASSERT_EQ(ZYN_SetParameters(cu, 1, &r), int(sizeof r)) << log();
    ZYNDataAcquisitionParameters a;
    ASSERT_EQ(ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a), int(sizeof a));
    for (unsigned k = 0; k < channels; ++k) {
      a.channel[k].nof_records = c.acquisition_none ? 0 : -1;
      a.channel[k].record_length = 1024;
    }
    ASSERT_EQ(ZYN_SetParameters(cu, 1, &a), int(sizeof a)) << log();
    const char* line = takes_record_enabled ? c.line : c.line_without_record_enabled;
    auto count = [&log](const char* text) {
      const std::string all = log();
      size_t n = 0;
      for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
      return n;
    };
    const size_t before = line != nullptr ? count(line) : 0;
    if (line != nullptr) {
      EXPECT_EQ(ZYN_StartDataAcquisition(cu, 1), -1);
      EXPECT_EQ(count(line), before + 1) << log();
      int channel = 0;
      void* buffer = nullptr;
      EXPECT_EQ(ZYN_WaitForRecordBuffer(cu, 1, &channel, &buffer, 0, nullptr), -4) << "no transfer runs";
    } else {
      EXPECT_EQ(ZYN_StartDataAcquisition(cu, 1), 0) << log();
      EXPECT_EQ(ZYN_StopDataAcquisition(cu, 1), 0) << log();
    }
  }
}

} // namespace zyntest
