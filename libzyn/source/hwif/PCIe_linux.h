// The transport of boards that the board's own PCIe kernel driver exposes
// as /dev/m_zyn_pcie<n>: registers and configuration space by ioctl, memory
// blocks by read/write, DMA buffers mapped once into the process, the
// peer-to-peer markers of the record pipeline, and the UART tunnel to the
// USB microcontroller. All system calls go through zyn::pcie_system().
#pragma once

#include "hwif/CommandBlock.h"
#include "hwif/CommandBlockTransport.h"

#include <sys/types.h>

#include <cstdint>
#include <vector>

class PCIe_linux : public CommandBlockTransport {
public:
  // product id, file descriptor of the opened node (owned), bus << 16 | slot
  PCIe_linux(unsigned int product_id, int fd, unsigned long address);
  ~PCIe_linux() override;

  int Open() override;
  int SetupDMA() override;
  int SetTransferBuffers(unsigned int nof_buffers, unsigned int buffer_size) override;
  int WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) override;
  int GetTransferBufferStatus(unsigned int* filled) override;
  unsigned int GetMaxTransferSize() override { return m_buffer_size; }
  int GetNofBuffers() override { return int(m_dma_buffers.size()); }
  int IsPCIeDevice() override { return 1; }
  int ReceiveDataInit(int bytes, unsigned int nof_transfers) override;
  int ReceiveDataFinish(int bytes, unsigned char** buffer) override;
  int ReceiveDataFinish(int bytes, unsigned char** buffer, unsigned int* received) override;
  int ReceiveDataAbort() override { return ReceiveDataAbort(zyn::OwnCloseBound()); }
  int ReceiveDataAbort(const zyn::Deadline& by) override;
  int DMASyncBuffers() override { return DmaFlush(); }
  // What the engine took from the board and holds in its FIFO, past the
  // board's data path, goes with the reset its flush makes when the engine
  // says it holds something (the flush's own bound: no wait of its own).
  int DropHeldData(const zyn::Deadline&) override { return m_dma_ready ? DmaFlush() : 1; }
  // The classic engine counts TLPs, an XDMA engine whole buffers.
  bool CountsInPackets() const override { return true; }
  int ResetDevice(int type) override;
  unsigned int Address() override { return m_address; }
  int HwVersion() override { return 5; }
  unsigned long long GetPhysicalAddress(unsigned int index) override;
  int WriteMemBlock(unsigned int* data, unsigned int bytes) override { return WriteMemBlock32(data, bytes); }
  int WriteMemBlock32(unsigned int* data, unsigned int bytes) override;
  int WriteMemBlock32(unsigned int* data, unsigned int offset, unsigned int bytes) override;
  int ReadMemBlock(unsigned int* data, unsigned int bytes) override { return ReadMemBlock32(data, bytes); }
  int ReadMemBlock32(unsigned int* data, unsigned int bytes) override;
  int ReadMemBlock32(unsigned int* data, unsigned int offset, unsigned int bytes) override;
  int DMADev2DevStatus(unsigned int* status, unsigned int channel) override;
  int DMADev2DevStart(unsigned int& bytes, unsigned int& nof_transfers, unsigned long address, unsigned int a,
                      unsigned int b) override;
  int DMADev2HostStart(unsigned int& bytes, unsigned int volatile& nof_transfers) override;
  int DMADev2HostFinish(unsigned char** buffer, unsigned int& bytes) override;
  int SetupDMADev2GPUDDMA(unsigned int, unsigned long long*, unsigned int*) override;
  int WaitforGPUMarker(unsigned int* marker, unsigned int, unsigned int expected, unsigned int timeout_ms) override;
  int ReadPCIConfigurationSpaceHeader(unsigned int location, unsigned int* header) override;
  int WritePCIConfigurationSpaceHeader(unsigned int location, unsigned int* header) override;
  int ReadRegister(unsigned int address, unsigned int* value) override;
  int WriteRegister(unsigned int address, unsigned int value) override;
  int FX2SetRetryLimit(unsigned int limit) override;
  int Write8051(unsigned short address, unsigned int value) override { return Write8051Buffer(address, &value, 1); }
  int Read8051(unsigned short address, unsigned int* value) override;
  int Write8051Buffer(unsigned short address, unsigned int* words, unsigned int n) override;
  int GetTLPSize() override { return int(m_tlp_size); }
  int SetDMATest(unsigned int mode, unsigned int value) override;
  int SetXdmaBaseAddress(unsigned int base) override {
    m_xdma_base = base;
    return 1;
  }
  int GetDMABufferBusAddr(unsigned int index, unsigned long* address) override;
  int SetUserTransferBuffers(unsigned int n, unsigned long size, unsigned long const* addresses) override;
  int GetDMABufferPtr(void** pointers) override;
  int AllocP2pBuffers(unsigned int n, unsigned int* sizes) override;
  int WaitForP2pBuffers(ZYNP2pStatusChannel& status, int channel) override;
  int WaitForP2pBuffers(ZYNP2pStatus& status, int timeout_ms, int nof_channels) override;
  int P2pSetupDataTransfer(ZYNDataTransferParameters& parameters) override;
  int XdmaBkuSetup() override;
  int LogXdmaStatus(unsigned int* out) override;
  int CloseAndDeleteDMA() override;
  using HWIF::CloseAndDeleteDMA;
  int LogDeviceInterface(ZYNTraceLogger* logger) override;
  int ConManSPI(unsigned char command, void* tx, unsigned int tx_bytes, void* rx, unsigned int rx_bytes) override;

  int ReConnect() { return zyn::kHwifNotSupported; }

  static constexpr unsigned int kMaxP2pChannels = 8;
  static constexpr unsigned int kMaxP2pBuffers = 16;

private:
  int Ioctl(unsigned long request, void* arg);
  int IoctlValue(unsigned long request, long value);
  int WriteRegisterMasked(unsigned int address, unsigned int mask, unsigned int value);
  int MemBlockResult(ssize_t moved, unsigned int bytes, bool read);
  bool IsXdma() const { return m_dma_engine_type == 1 || m_dma_engine_type == 2; }
  // DMA buffers
  int AllocateBuffers(unsigned int n, const unsigned int* sizes, unsigned int size);
  int MapBuffers(unsigned int n);
  int UnmapDmaBuffers();
  int DmaIntEnable();
  int DmaIntDisable();
  int DmaIntControl(bool disable);
  int DmaFlush();
  int DMADevicePrepare(unsigned int length, bool flag, unsigned int tag);
  int DMAAbort(int channel);
  int ReceiveDataInitUser(unsigned int bytes, unsigned int nof_transfers);
  // peer-to-peer markers
  void ReportChannel(ZYNP2pStatusChannel& status, int channel);
  void ReportSynchronised(ZYNP2pStatus& status, int nof_channels);
  // 8051 tunnel
  int UartClear();
  int UartWrite(const uint8_t* bytes, unsigned int n);
  int UartRead(unsigned int timeout, uint8_t* byte);
  int Ready8051();

  int m_fd;
  std::vector<void*> m_dma_buffers;
  unsigned int m_buffer_size = 0;
  unsigned int m_address;
  unsigned int m_dma_word_size = 0; // TLP size used for transfer lengths
  unsigned int m_tlp_size = 0;      // what GetTLPSize answers
  unsigned int m_tlp_count = 0;
  unsigned int m_tlp_count_max = 0x1000000;
  unsigned int m_dma_revision = 0;
  unsigned int m_dma_engine_type = 0;
  unsigned int m_dma_channels = 1;
  // user transfer buffers
  std::vector<uint64_t> m_user_addresses;
  bool m_user_mode = false;
  unsigned int m_user_next = 0;
  uint32_t m_user_ack = 0;
  bool m_first_status = false;
  unsigned int m_prefetch = 0;
  std::vector<void*> m_gpu_markers;
  // peer-to-peer marker tracking
  struct P2pChannel {
    int nof_buffers = 0;
    int16_t next = 0;
    int last = 0;
    int seen[kMaxP2pBuffers] = {};
    uint32_t* marker[kMaxP2pBuffers] = {};
  };
  P2pChannel m_p2p[kMaxP2pChannels];
  int m_p2p_min_buffers = -1;
  bool m_p2p_synchronised = false;

  unsigned int m_retry_limit = 30;
  unsigned int m_xdma_base = zyn::cmdblock::kXdmaBaseUnset;
};
