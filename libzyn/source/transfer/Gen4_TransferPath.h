// What the Gen4 record pipeline asks of the firmware between the acquisition
// and host memory: the set-up, reset and enable of the P2P packer and
// dispatcher, the buffer unlock, and the DRAM FIFO resets. The device hands
// in its IP drivers behind it. Each returns 0 or a negative code.
#pragma once

#include <cstdint>

class Gen4_TransferPath {
public:
  virtual ~Gen4_TransferPath() = default;

  virtual int PackerSoftReset() = 0;
  virtual int PackerDefaultSetup() = 0;
  virtual int PackerSetChannelMuxMode(uint32_t mode) = 0;
  virtual int PackerEnableMetadataPackets(int channel, bool enable) = 0;
  virtual int PackerGetMaxChunkSize(int channel, uint32_t& bytes) = 0;

  virtual int DispatcherGetNofChannels(int& count) = 0;
  virtual int DispatcherReset() = 0;
  virtual int DispatcherEnable(bool enable) = 0;
  virtual int DispatcherSetWriteLock(bool enable) = 0;
  virtual int DispatcherGetWriteLock(bool& enabled) = 0;
  virtual int DispatcherSetShortMarker(bool enable) = 0;
  virtual int DispatcherGetShortMarker(bool& enabled) = 0;
  virtual int DispatcherSetBuffers(int channel, int64_t count, const uint64_t* records, int64_t record_size,
                                   int64_t header_size, const uint64_t* metadata, int64_t metadata_size,
                                   const uint64_t* markers) = 0;
  virtual int DispatcherGetBuffers(int channel, int64_t& count, uint64_t (&records)[16], int64_t& record_size,
                                   uint64_t (&metadata)[16], int64_t& metadata_size, uint64_t (&markers)[16]) = 0;
  virtual int DispatcherUnlockBuffers(int channel, uint64_t mask) = 0;

  // A firmware without the DRAM flow controller has no FIFO to reset.
  virtual bool HasDramFifo() const = 0;
  virtual int ResetDramFifo() = 0;
  virtual int ResetDramFillCounterMax() = 0;
};
