// The two read-DMA modules of the ZYN5 disk-streaming firmware: DRAM regions
// and flushes per channel, and the NVMe command engine with its doorbells.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"

#include <array>
#include <cstdint>

// Covers the DRAM side of the read DMA: regions with lower and upper limits, a channel mask, and
// flushes addressed by region, by channel or for all at once. Readings come back through reference
// parameters, not through the int return value. An object is built first and given its base
// address later, through Init.
class ZYN5_RDDMA_DRAM : public GenMod_MappedFrame {
public:
  ZYN5_RDDMA_DRAM(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int Setparameters(unsigned int nof_channels);
  int Enable(bool on);
  int Reset();
  int GetStatus(uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3, uint32_t& s4, uint32_t& s5, uint32_t& s6);
  int GetOverflow(uint32_t& overflow);
  int SetMaxRecordLength(uint64_t cycles);
  int SetChannelMask(uint32_t mask);
  int GetChannelMask(uint32_t& mask);
  // Limits are 64-bit, while the byte counts given to the flush methods are 32-bit.
  int SetRegionLimits(uint32_t region, uint64_t lower, uint64_t upper);
  int SetDefaultRegionLimits(bool host_stream, bool disk_stream);
  int GetNumRegions(uint32_t& regions);
  int Flush(uint32_t region, uint32_t bytes);
  int SetMaxSucceedingWrites(uint32_t writes);
  // Static, so mapping a channel to its pair of regions uses no object state and works without a
  // module instance.
  static int GetChannelRegion(uint32_t channel, uint32_t& first, uint32_t& second);
  // The pointer carries no length, so the caller must already know how many byte counts to supply.
  int FlushAllBKU(const uint32_t* bytes);
  int FlushBKUChannel(uint32_t channel, uint32_t bytes);
  int FlushPkt(uint32_t bytes);

private:
  // Address of a register `extra` bytes past a table row (the regions).
  unsigned int At(unsigned int row, unsigned int extra) const;
  // These four start at zero, so a new object has no regions, channels or granule on record.
  uint32_t m_regions = 0;
  uint32_t m_channel_mask = 0;
  uint32_t m_granule = 0;
  uint32_t m_nof_channels = 0;
};

// Covers the NVMe side: command sizes and masks, doorbell addresses per endpoint, and the maps
// between endpoints and buffers. Buffers and endpoints refer to each other in both directions,
// through a buffer number per endpoint and an endpoint mask per buffer, so a change to one setting
// usually concerns the other.
class ZYN5_RDDMA_NVME : public GenMod_MappedFrame {
public:
  // Buffers with a bytes-per-doorbell entry; higher buffer numbers are refused.
  static constexpr uint32_t kBuffers = 8;

  ZYN5_RDDMA_NVME(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int InitParams();
  int Reset();
  int Enable(bool on);
  int GetEnabled(bool& on);
  int CheckError(bool& error);
  int SetCmdBitmask(uint32_t command, uint32_t mask);
  int SetCmdBitmaskMask(uint32_t mask);
  int SetCmdSize(uint32_t size);
  int SetActiveCmdsMask(uint32_t mask);
  int SetEndpointDBAddr(uint32_t endpoint, uint32_t ste, uint64_t address);
  int SetEndpointBufferMap(uint32_t endpoint, uint32_t buffer);
  int SetBufferEndpointMask(uint32_t buffer, uint32_t mask);
  int SetDBValMask(uint32_t mask);
  int SetActiveBuffersMask(uint32_t mask);
  int GetActiveBuffersMask(uint32_t& mask);
  int SetBufferBytesPerDBIncr(uint32_t buffer, uint32_t bytes);
  int GetBufferBytesPerDBIncr(uint32_t buffer, uint32_t& bytes);
  int SetActiveEndpointsMask(uint32_t mask);
  int GetCMDLimits(uint32_t& min_bytes, uint32_t& max_bytes, uint32_t& queue_depth);
  int GetBARSize(uint32_t& bar, uint32_t& buffers);
  int GetNofEndpoints(uint32_t& endpoints);
  int ReadPCIeCfg(uint32_t reg, uint32_t& value);
  int GetBKUBAR(uint64_t& bar);

private:
  unsigned int At(unsigned int row, unsigned int extra) const;
  // Takes the caller's function name and line so that a message can point at the public method
  // that was called.
  bool BufferValid(const char* function, int line, uint32_t buffer);
  bool EndpointValid(const char* function, int line, uint32_t endpoint);
  // Arguments after the format are C varargs, so they must match its conversions in type and
  // number.
  void Log(unsigned int level, const char* function, int line, const char* format, ...);
  uint32_t m_commands = 0, m_endpoints = 0, m_buffers = 0, m_queue_depth = 0;
  uint32_t m_cmd_min = 0, m_cmd_max = 0, m_bar_mib = 0, m_active_buffers = 0;
  // Indexed by buffer number, so only 0 to 7 may reach it; the braces start each entry at zero.
  std::array<uint32_t, kBuffers> m_bytes_per_db{};
};
