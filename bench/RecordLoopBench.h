// What the parameter-interface benches share: the three sets of an endless
// record acquisition and the loop taking records through the bare transfer
// object or the exported functions.
#pragma once

#include "ZYNApi.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace benchsupport {

// Sets 1 to 3: `buffers` transfer buffers of `buffer_bytes`, endless
// records of `samples` on channels 0 .. channels - 1 (each triggered by
// `source` where given, else as initialised), the readout as initialised.
inline bool SetUpRecordAcquisition(void* cu, unsigned channels, unsigned samples, unsigned buffers,
                                   unsigned buffer_bytes, std::optional<ZYNEventSource> source = std::nullopt) {
  ZYNDataTransferParameters t;
  ZYNDataAcquisitionParameters a;
  ZYNDataReadoutParameters r;
  bool ok = ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t) == int(sizeof t);
  t.channel[0].nof_buffers = buffers;
  t.channel[0].record_buffer_size = buffer_bytes;
  ok = ok && ZYN_SetParameters(cu, 1, &t) == int(sizeof t);
  ok = ok && ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a) == int(sizeof a);
  for (unsigned c = 0; c < channels; ++c) {
    a.channel[c].nof_records = -1;
    a.channel[c].record_length = samples;
    if (source)
      a.channel[c].trigger_source = *source;
  }
  ok = ok && ZYN_SetParameters(cu, 1, &a) == int(sizeof a);
  ok = ok && ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r) == int(sizeof r);
  return ok && ZYN_SetParameters(cu, 1, &r) == int(sizeof r);
}

// Takes one record from the transfer object itself and hands it back.
template <class Transfer>
bool TakeBareRecord(Transfer& transfer) {
  int channel = -1;
  void* buffer = nullptr;
  if (transfer.WaitForRecordBuffer(&channel, &buffer, 1000, nullptr) < 0)
    return false;
  transfer.ReturnRecordBuffer(channel, buffer);
  return true;
}

// The same through the exported functions.
inline bool TakeExportedRecord(void* cu) {
  int channel = -1;
  void* buffer = nullptr;
  if (ZYN_WaitForRecordBuffer(cu, 1, &channel, &buffer, 1000, nullptr) < 0)
    return false;
  ZYN_ReturnRecordBuffer(cu, 1, channel, buffer);
  return true;
}

// `per_iteration` records of state.range(0) bytes each an iteration.
template <class Take>
void TakeRecords(benchmark::State& state, unsigned per_iteration, Take take) {
  for (auto _ : state)
    for (unsigned k = 0; k < per_iteration; ++k)
      if (!take()) {
        state.SkipWithError("no record");
        return;
      }
  state.SetBytesProcessed(int64_t(per_iteration) * state.iterations() * state.range(0));
}

// Records through the transfer object and through the exported functions,
// `channels` a trigger, over a Run whose StartAcquisition(samples) starts an
// endless acquisition of state.range(0)-byte records and whose
// device->Transfer() is its transfer object.
template <class Run>
void BareRecords(benchmark::State& state, unsigned channels) {
  Run run;
  if (!run.StartAcquisition(unsigned(state.range(0) / 2))) {
    state.SkipWithError("setup failed");
    return;
  }
  auto& transfer = run.device->Transfer();
  TakeRecords(state, channels, [&] { return TakeBareRecord(transfer); });
}

template <class Run>
void ExportedRecords(benchmark::State& state, unsigned channels) {
  Run run;
  if (!run.StartAcquisition(unsigned(state.range(0) / 2))) {
    state.SkipWithError("setup failed");
    return;
  }
  void* cu = run.cu;
  TakeRecords(state, channels, [cu] { return TakeExportedRecord(cu); });
}

} // namespace benchsupport
