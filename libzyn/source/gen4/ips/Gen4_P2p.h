// The two IPs between the acquisition and host memory: the P2P packer cuts
// each channel's stream into chunks and produces the record headers; the
// P2P dispatcher writes data, headers and completion markers into up to 16
// transfer buffers per channel and, with the write lock on, waits for the
// host to unlock each filled buffer.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

#include <cstdint>

class Gen4_P2pPacker : public Gen4_IpPaged {
public:
  Gen4_P2pPacker(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofChannels(int& count);
  int ValidateChannel(int channel, int* page = nullptr);
  int SetReset(bool value);
  int SetChannelMuxMode(uint32_t mode);
  int ClearErrors();
  int SoftReset();
  int EnableMetadataPackets(int channel, bool enable);
  int GetMaxChunkSize(int channel, uint32_t& bytes);
  int GetHeaderVersion(int& major, int& minor);
  int CheckError(uint32_t& flags);
  int DefaultSetup();
};

class Gen4_P2pDispatcher : public Gen4_IpPaged {
public:
  static constexpr int kMaxBuffers = 16;

  Gen4_P2pDispatcher(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofChannels(int& count);
  int ValidateChannel(int channel, int* page = nullptr);
  int ValidateNofBuffers(int64_t count);
  int Reset();
  int Enable(bool enable);
  int SetInteruptOnMarker(bool enable);
  int SetWriteLock(bool enable);
  int SetShortMarker(bool enable);
  int IsEnabled(bool& enabled);
  int GetWriteLock(bool& enabled);
  int GetShortMarker(bool& enabled);
  int SetBuffers(int channel, int64_t count, const uint64_t* records, int64_t record_size, int64_t header_size,
                 const uint64_t* metadata, int64_t metadata_size, const uint64_t* markers);
  int GetBuffers(int channel, int64_t& count, uint64_t (&records)[16], int64_t& record_size, uint64_t (&metadata)[16],
                 int64_t& metadata_size, uint64_t (&markers)[16]);
  int GetNofActiveBuffers(int channel, uint32_t& count);
  int GetChannelStatus(int channel, uint32_t& status);
  int UnlockBuffers(int channel, uint64_t mask);

private:
  int ControlBit(unsigned bit, bool value);
  int ReadControlBit(unsigned bit, bool& value, const char* failure);
};
