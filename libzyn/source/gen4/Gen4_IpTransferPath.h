// The record pipeline's view of the Gen4 data path, served by the device's
// P2P packer, P2P dispatcher and DRAM flow controller.
#pragma once

#include "gen4/ips/Gen4_DramFlowController.h"
#include "gen4/ips/Gen4_P2p.h"
#include "transfer/Gen4_TransferPath.h"

// Forwards each call of the record pipeline to one of the three device blocks and returns that
// block's answer unchanged. It holds no state besides the references and adds no checks, retries
// or ordering, so the caller keeps the sequence of resets, set-up and enabling. The blocks are not
// owned and must outlive this object.
class Gen4_IpTransferPath : public Gen4_TransferPath {
public:
  Gen4_IpTransferPath(Gen4_P2pPacker& packer, Gen4_P2pDispatcher& dispatcher, Gen4_DramFlowController& dram)
      : m_packer(packer), m_dispatcher(dispatcher), m_dram(dram) {}

  int PackerSoftReset() override { return m_packer.SoftReset(); }
  int PackerDefaultSetup() override { return m_packer.DefaultSetup(); }
  int PackerSetChannelMuxMode(uint32_t mode) override { return m_packer.SetChannelMuxMode(mode); }
  int PackerEnableMetadataPackets(int channel, bool enable) override {
    return m_packer.EnableMetadataPackets(channel, enable);
  }
  int PackerGetMaxChunkSize(int channel, uint32_t& bytes) override { return m_packer.GetMaxChunkSize(channel, bytes); }

  int DispatcherGetNofChannels(int& count) override { return m_dispatcher.GetNofChannels(count); }
  int DispatcherReset() override { return m_dispatcher.Reset(); }
  int DispatcherEnable(bool enable) override { return m_dispatcher.Enable(enable); }
  int DispatcherSetWriteLock(bool enable) override { return m_dispatcher.SetWriteLock(enable); }
  int DispatcherGetWriteLock(bool& enabled) override { return m_dispatcher.GetWriteLock(enabled); }
  int DispatcherSetShortMarker(bool enable) override { return m_dispatcher.SetShortMarker(enable); }
  int DispatcherGetShortMarker(bool& enabled) override { return m_dispatcher.GetShortMarker(enabled); }
  // Count, sizes and pointers go through unchecked, in the order the dispatcher expects. Several
  // neighbours share a type, so two swapped arguments would still compile.
  int DispatcherSetBuffers(int channel, int64_t count, const uint64_t* records, int64_t record_size,
                           int64_t header_size, const uint64_t* metadata, int64_t metadata_size,
                           const uint64_t* markers) override {
    return m_dispatcher.SetBuffers(channel, count, records, record_size, header_size, metadata, metadata_size, markers);
  }
  // The header size given to DispatcherSetBuffers has no counterpart here. The outputs are
  // references to arrays of exactly 16 entries, so a shorter array does not compile.
  int DispatcherGetBuffers(int channel, int64_t& count, uint64_t (&records)[16], int64_t& record_size,
                           uint64_t (&metadata)[16], int64_t& metadata_size, uint64_t (&markers)[16]) override {
    return m_dispatcher.GetBuffers(channel, count, records, record_size, metadata, metadata_size, markers);
  }
  int DispatcherUnlockBuffers(int channel, uint64_t mask) override { return m_dispatcher.UnlockBuffers(channel, mask); }

  // This gives a plain yes or no, unlike the two calls below, which return the controller's code.
  // Neither of those tests for the FIFO first, so a caller should ask here before using them.
  bool HasDramFifo() const override { return m_dram.IsEnumerated(); }
  int ResetDramFifo() override { return m_dram.ResetDramFifo(); }
  int ResetDramFillCounterMax() override { return m_dram.ResetDramFillCounterMax(); }

private:
  Gen4_P2pPacker& m_packer;
  Gen4_P2pDispatcher& m_dispatcher;
  Gen4_DramFlowController& m_dram;
};
