#include "gen7/ZYNGen7_PacketGen.h"
#include "gen7/ZYNGen7.h"
#include "transfer/Gen7_StreamingParser.h"

int ZYNGen7_PacketGen::ParsePacketDataStreaming(const unsigned char* data, unsigned int length, void** data_buffers,
                                                void** header_buffers, unsigned int* bytes_added,
                                                unsigned int* headers_added, unsigned int* header_status,
                                                unsigned int channel_mask) {
  Gen7StreamConfig config;
  if (m_device != nullptr)
    m_device->GetStreamParserConfig(config);
  FillModuleConfig(config);
  Gen7StreamState state;
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c)
    state[c] = {m_record_open[c], m_samples[c], m_previous_record[c], m_current_record[c], m_record_wraps[c]};
  const int result = Gen7ParseStreaming(config, state, data, length, data_buffers, header_buffers,
                                        {bytes_added, headers_added, header_status}, channel_mask, m_logger,
                                        "ParsePacketDataStreaming");
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
    m_record_open[c] = state[c].open;
    m_samples[c] = state[c].samples;
    m_previous_record[c] = state[c].previous;
    m_current_record[c] = state[c].current;
    m_record_wraps[c] = state[c].wraps;
  }
  return result;
}

Gen7TimestampMode ZYNGen7_PacketGen::TimestampMode() const {
  return !m_timestamp_calculation      ? Gen7TimestampMode::kRaw
         : VersionGreaterOrEqual(1, 0) ? Gen7TimestampMode::kOffset
                                       : Gen7TimestampMode::kMultiply;
}

Gen7RecordConfig ZYNGen7_PacketGen::RecordConfig() const {
  Gen7RecordConfig config;
  if (m_device != nullptr)
    m_device->GetRecordParserConfig(config);
  FillModuleConfig(config);
  return config;
}

void ZYNGen7_PacketGen::LoadRecordState(Gen7RecordState& state) const {
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c)
    state[c] = {m_previous_record[c], m_current_record[c], m_record_wraps[c], m_samples[c]};
}

void ZYNGen7_PacketGen::StoreRecordState(const Gen7RecordState& state) {
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
    m_previous_record[c] = state[c].previous;
    m_current_record[c] = state[c].current;
    m_record_wraps[c] = state[c].wraps;
    m_samples[c] = state[c].samples;
  }
}

int ZYNGen7_PacketGen::ParsePacketData(const unsigned char* data, unsigned int length, void* const* targets,
                                       ZYNRecordHeader* headers, uint64_t* timestamps, unsigned int target_size,
                                       unsigned char bytes_per_sample, unsigned int start_record,
                                       unsigned int nof_records, unsigned char channel_mask, unsigned int start_sample,
                                       unsigned int nof_samples, unsigned int* byte_offsets,
                                       unsigned int* samples_added) {
  const Gen7RecordConfig config = RecordConfig();
  Gen7RecordTargets t;
  t.targets = targets;
  t.headers = headers;
  t.timestamps = timestamps;
  t.target_samples = target_size;
  t.bytes_per_sample = bytes_per_sample;
  t.start_record = start_record;
  t.nof_records = nof_records;
  t.channel_mask = channel_mask;
  t.start_sample = start_sample;
  t.nof_samples = nof_samples;
  t.byte_offsets = byte_offsets;
  Gen7RecordState state;
  LoadRecordState(state);
  Gen7Remainders remainders;
  const int result =
      Gen7ParseMultiRecord(config, state, data, length, t, samples_added, &remainders, m_logger, "ParsePacketData");
  StoreRecordState(state);
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
    const Gen7Remainder& r = remainders[c];
    if (r.length == 0)
      continue;
    // Kept whole, also past a chunk of 1024 bytes.
    SavedPacket& keep = m_saved[c];
    keep.data.assign(data + r.offset, data + r.offset + r.length);
    keep.length = r.length;
    keep.record_number = 0;
  }
  return result;
}

int ZYNGen7_PacketGen::ParsePacketDataCircularBuffer(const unsigned char* data, unsigned int length,
                                                     void* const* buffers, ZYNRecordHeader* headers,
                                                     uint64_t* timestamps, unsigned int buffer_size,
                                                     unsigned char bytes_per_sample, unsigned int record_index,
                                                     unsigned char channel_mask, unsigned int* bytes_written,
                                                     int* trigger_positions) {
  const Gen7RecordConfig config = RecordConfig();
  Gen7CircularTargets t;
  t.buffers = buffers;
  t.headers = headers;
  t.timestamps = timestamps;
  t.buffer_samples = buffer_size;
  t.bytes_per_sample = bytes_per_sample;
  t.record_index = record_index;
  t.channel_mask = channel_mask;
  t.bytes_written = bytes_written;
  t.trigger_positions = trigger_positions;
  Gen7RecordState state;
  LoadRecordState(state);
  const int result = Gen7ParseCircular(config, state, data, length, t, m_logger, "ParsePacketDataCircularBuffer");
  StoreRecordState(state);
  return result;
}
