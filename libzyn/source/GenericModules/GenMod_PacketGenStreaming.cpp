/*
 * Parses a block of streamed packets by lending the module's settings and per-channel record state
 * to the shared Gen7 parser and taking the state back afterwards.
 */
#include "GenericModules/GenMod_PacketGen.h"
#include "gen7/ZYNGen7.h"
#include "transfer/Gen7_StreamingParser.h"

int ZYNGen7_PacketGen::ParsePacketDataStreaming(const unsigned char* data, unsigned int length, void** data_buffers,
                                                void** header_buffers, unsigned int* bytes_added,
                                                unsigned int* headers_added, unsigned int* header_status,
                                                unsigned int channel_mask) {
  Gen7StreamConfig config;
  if (m_device != nullptr)
    m_device->GetStreamParserConfig(config);
  // Set after the device has filled the configuration, so the module's own values win.
  config.chunk_size = m_chunk_size;
  config.serial_number = m_serial_number;
  config.timestamp_reference = m_timestamp_reference;
  // Without timestamp calculation the raw mode applies; otherwise module version 1.0 separates
  // offset from multiply.
  config.timestamp_mode = !m_timestamp_calculation     ? Gen7TimestampMode::kRaw
                          : VersionGreaterOrEqual(1, 0) ? Gen7TimestampMode::kOffset
                                                        : Gen7TimestampMode::kMultiply;
  Gen7StreamState state;
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c)
    state[c] = {m_record_open[c], m_samples[c], m_previous_record[c], m_current_record[c], m_record_wraps[c]};
  const int result = Gen7ParseStreaming(config, state, data, length, data_buffers, header_buffers,
                                        {bytes_added, headers_added, header_status}, channel_mask, m_logger,
                                        "ParsePacketDataStreaming");
  // Copied back whatever the result, so a record left open by this block continues in the next
  // call.
  for (unsigned int c = 0; c < kGen7StreamChannels; ++c) {
    m_record_open[c] = state[c].open;
    m_samples[c] = state[c].samples;
    m_previous_record[c] = state[c].previous;
    m_current_record[c] = state[c].current;
    m_record_wraps[c] = state[c].wraps;
  }
  return result;
}
