// The transport of USB 3 boards: a USB-to-PCIe bridge with an 8051,
// reached with libusb bulk transfers. Endpoints 0x0D/0x8D carry the
// bridge's own spaces, 0x0E/0x8E the board's PCIe memory (the device
// command block of the PCIe boards), 0x82 the DMA stream into a ring of
// host buffers kept by two threads (libusb events, completions).
#pragma once

#include "ZYNThreads.h"
#include "hwif/CommandBlock.h"
#include "hwif/CommandBlockTransport.h"
#include "hwif/UsbSystem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class USB3 : public CommandBlockTransport {
public:
  // The caller keeps the context alive as long as the transport.
  USB3(unsigned int product_id, int address, libusb_context* context);
  // The transport holds a share of the context: its event thread polls it
  // and its handle is closed in it while the transport lives, however long
  // a kept device keeps it past the unit that opened it.
  USB3(unsigned int product_id, int address, std::shared_ptr<libusb_context> context);
  ~USB3() override;

  // 1 success, 0 failure, 2 when the bridge is up but the board's DMA
  // information cannot be read (reconnect and retry).
  int Open() override;
  int SetupDMA() override;
  int SetTransferBuffers(unsigned int n, unsigned int size) override;
  int WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) override;
  int GetTransferBufferStatus(unsigned int* filled) override;
  unsigned int GetMaxTransferSize() override { return m_max_transfer; }
  int GetNofBuffers() override { return int(m_count); }
  int IsUSB3Device() override { return 1; }
  int ReceiveDataInit(int bytes, unsigned int nof_transfers) override;
  int ReceiveDataFinish(int bytes, unsigned char** buffer) override;
  int ReceiveDataFinish(int bytes, unsigned char** buffer, unsigned int* received) override;
  int ReceiveDataAbort() override { return ReceiveDataAbort(zyn::OwnCloseBound()); }
  int ReceiveDataAbort(const zyn::Deadline& by) override { return AbortRing(by); }
  int FlushBuffers() override { return FlushBuffers(zyn::OwnCloseBound()); }
  int FlushBuffers(const zyn::Deadline& by) override;
  int DMASyncBuffers() override { return 0; }
  int ResetDevice(int type) override;
  unsigned int Address() override { return m_address; }
  int HwVersion() override { return 5; }
  int WriteMemBlock(unsigned int* data, unsigned int bytes) override { return WriteMemBlock32(data, 0, bytes); }
  int WriteMemBlock32(unsigned int* data, unsigned int bytes) override { return WriteMemBlock32(data, 0, bytes); }
  int WriteMemBlock32(unsigned int* data, unsigned int offset, unsigned int bytes) override;
  int ReadMemBlock(unsigned int* data, unsigned int bytes) override { return ReadMemBlock32(data, 0, bytes); }
  int ReadMemBlock32(unsigned int* data, unsigned int bytes) override { return ReadMemBlock32(data, 0, bytes); }
  int ReadMemBlock32(unsigned int* data, unsigned int offset, unsigned int bytes) override;
  int DMADev2HostStart(unsigned int& bytes, unsigned int volatile& nof_transfers) override;
  int DMADev2HostFinish(unsigned char** buffer, unsigned int& bytes) override {
    return DMADev2HostFinish(buffer, bytes, nullptr);
  }
  int ReadRegister(unsigned int address, unsigned int* value) override;
  int WriteRegister(unsigned int address, unsigned int value) override;
  int Write8051(unsigned short address, unsigned int value) override;
  int Read8051(unsigned short address, unsigned int* value) override;
  int Write8051Buffer(unsigned short address, unsigned int* words, unsigned int n) override;
  int GetTLPSize() override { return int(m_tlp_size); }
  int GetUSB3Config(unsigned int key, unsigned int* value) override;
  int SetUSB3Config(unsigned int key, unsigned int value) override;
  int GetUSBFWVersion(unsigned int* value, int part) override;
  int SetDMATest(unsigned int mode, unsigned int value) override;
  int SetXdmaBaseAddress(unsigned int base) override {
    m_xdma_base = base;
    return 1;
  }
  int ReConnect(double seconds) override;
  int CloseAndDeleteDMA() override { return CloseAndDeleteDMA(zyn::OwnCloseBound()); }
  int CloseAndDeleteDMA(const zyn::Deadline& by) override;
  bool EndTransfers(const zyn::Deadline& by) override;
  int DropHeldData(const zyn::Deadline& by) override;
  bool ThreadLeftRunning() const override { return m_event_thread.left_running() || m_interrupt_thread.left_running(); }
  int CancelDMA(unsigned int bytes) override;
  int LogDeviceInterface(ZYNTraceLogger* logger) override;
  int ConManSPI(unsigned char command, void* tx, unsigned int tx_bytes, void* rx, unsigned int rx_bytes) override;

  // Reads the board's product id from the bridge.
  unsigned int GetProductID();
  void SetTargetBar(unsigned int bar) { m_target_bar = bar; }
  static int Usb3TimedDisconnect(void**) { return 1; }

  int DMADev2HostFinish(unsigned char** buffer, unsigned int& bytes, int* status);

  // The USB id of a board: its product id with bits 12 and 13 set.
  static constexpr unsigned int UsbProductId(unsigned int product_id) { return product_id | 0x3000; }

  static constexpr unsigned char kBridgeOut = 0x0D;
  static constexpr unsigned char kBridgeIn = 0x8D;
  static constexpr unsigned char kPcieOut = 0x0E;
  static constexpr unsigned char kPcieIn = 0x8E;
  static constexpr unsigned char kDataIn = 0x82;
  static constexpr unsigned int kRegisterBase = 0x20000000;
  static constexpr unsigned int kBar0Window = 0x20000000;
  static constexpr unsigned int kBar2Window = 0x20200000;

private:
  // The waits sleep on the ring's events, which a completion sets.
  void WakeTransfers() override;
  enum BufferState : uint32_t { kFree = 0, kSubmitted = 1, kFilled = 2, kLent = 3 };

  // bridge packets
  int Bulk(unsigned char endpoint, void* data, int length);
  int BridgeWrite(uint16_t op, uint16_t address, uint32_t value);
  int BridgeRead(uint16_t op, uint16_t address, uint32_t* value);
  int UsbConfigWrite(uint16_t address, uint32_t value) { return BridgeWrite(0x005F, address, value); }
  int UsbConfigRead(uint16_t address, uint32_t* value) { return BridgeRead(0x00DF, address, value); }
  int PcieConfigWrite(uint16_t address, uint32_t value) { return BridgeWrite(0x004F, address, value); }
  int PcieConfigRead(uint16_t address, uint32_t* value) { return BridgeRead(0x00CF, address, value); }
  int ConfigPacketWrite(unsigned int reg, uint32_t value);
  int IndexRegisterRead(uint32_t index, uint32_t* value);
  int FirmwareRevision(unsigned int part, unsigned int* value);
  bool LinkUp(uint32_t status) const;
  int WaitForLink(double seconds, uint32_t* status);
  int ConfigureBars();
  int BridgeInit();
  void ReadDmaInformation(uint32_t reg0);
  // 1 ready for a transfer, 0 busy, -1 the board did not answer.
  int EngineReady();

  // ring
  void StartThreads();
  void StopThreads();
  // A close's: the threads end by `by` (unset: without end); false while
  // one runs on (not joined: a later stop joins it).
  bool StopThreads(const zyn::Deadline& by);
  static void* EventThread(void* self);
  static void* InterruptThread(void* self);
  static void LIBUSB_CALL CompletionCallback(libusb_transfer* transfer);
  static void LIBUSB_CALL Write8051Callback(libusb_transfer* transfer);
  void UpdateBuffers(unsigned int completions);
  int Submit(unsigned int bytes, bool log);
  int SyncBuffers();
  void FreeRing();
  bool WaitUntilIdle(unsigned int index, const zyn::Deadline& by);
  void CancelInFlight(const zyn::Deadline& by);
  int AbortRing(const zyn::Deadline& by);
  int DropLeftoverTransfers(const zyn::Deadline& by);
  unsigned int Next(unsigned int i) const { return m_count ? (i + 1) % m_count : 0; }
  bool IsXdma() const { return m_engine_type == 1 || m_engine_type == 2; }

  std::shared_ptr<libusb_context> m_context_share; // the handle's share holds one too
  libusb_context* m_context;
  libusb_device_handle* m_handle = nullptr;
  // Owns m_handle: shared with the transfers a close gave up on.
  std::shared_ptr<libusb_device_handle> m_handle_share;
  unsigned int m_address;
  unsigned int m_target_bar = 2;
  unsigned int m_xdma_base = zyn::cmdblock::kXdmaBaseUnset;
  unsigned int m_tlp_size = 0;
  unsigned int m_tlp_max = 0x1000000;
  unsigned int m_engine_type = 0;
  unsigned int m_revision = 0;
  unsigned int m_channels = 1;
  unsigned int m_link_generation = 0;
  unsigned int m_packet_size = 0;
  unsigned int m_fw_version[3] = {0, 0, 0};
  unsigned int m_config16 = 100;
  unsigned int m_config17 = 1;

  // ring state
  std::vector<unsigned char*> m_buffers;
  std::vector<uint32_t> m_state;
  std::vector<uint32_t> m_size;
  std::vector<libusb_transfer*> m_transfers;
  std::unique_ptr<std::atomic<bool>[]> m_in_flight; // submitted, callback not yet run
  std::vector<bool> m_leaked;                       // never completed its cancellation
  // Signalled, under the callbacks' lock, as a transfer's callback comes.
  pthread_cond_t m_came_back;
  unsigned int m_count = 0;
  unsigned int m_write = 0;
  unsigned int m_user = 0;
  unsigned int m_completion = 0;
  std::atomic<unsigned int> m_completion_counter{0};
  unsigned int m_counter_seen = 0; // the counter when the interrupt-event thread started
  unsigned int m_filled = 0;
  unsigned int m_prefetch = 0;
  bool m_streaming = false;
  unsigned int m_stream_size = 0;
  unsigned int m_flushed = 0;
  unsigned int m_max_transfer = 0;

  eventflag m_completion_event;
  eventflag m_buffer_ready;
  eventflag m_buffers_available;
  mutex_nonstandard m_dma_lock;
  mutex_nonstandard m_reg_lock;
  mutex_nonstandard m_ring_lock;
  thread m_event_thread;
  thread m_interrupt_thread;
  std::atomic<bool> m_stop{false};
  bool m_threads_running = false;
};
