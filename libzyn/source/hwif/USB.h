// The transport of USB 2.0 boards (FX2 microcontroller): vendor requests on
// endpoint 0, processor command packets on 0x02 with their status on 0x88,
// and a ring of asynchronous transfers on 0x86. No register access: the
// device classes drive these boards with command packets alone.
#pragma once

#include "hwif/HWIF.h"
#include "hwif/USBAdapters.h"

#include <cstdint>
#include <memory>

class USB : public HWIF {
public:
  USB(unsigned int product_id, int device_index);
  // Opens only a device at that index that also has that USB address (the
  // listing's record of the board).
  USB(unsigned int product_id, int device_index, unsigned int usb_address);
  ~USB() override;

  int Open() override;
  int SetupDMA() override;
  int SetTransferBuffers(unsigned int n, unsigned int size) override;
  int GetTransferBufferStatus(unsigned int* filled) override;
  unsigned int GetMaxTransferSize() override { return m_buffer_size; }
  int GetNofBuffers() override { return int(m_nof_buffers); }
  int IsUSBDevice() override { return 1; }
  int SendCommand(unsigned char* packet) override;
  int SendCommand(unsigned char* data, unsigned int length) override;
  int ReceiveStatusInit() override;
  int ReceiveStatusFinish(unsigned int* status) override;
  int ReceiveDataInit(int bytes, unsigned int nof_transfers) override;
  int ReceiveDataFinish(int bytes, unsigned char** buffer) override;
  int ReceiveDataFinish(int bytes, unsigned char** buffer, unsigned int* received) override;
  int ReceiveDataAbort() override { return ReceiveDataAbort(zyn::OwnCloseBound()); }
  int ReceiveDataAbort(const zyn::Deadline& by) override;
  // Outside a close the drain reads for as long as the board sends.
  int FlushBuffers() override { return FlushBuffers(zyn::Deadline()); }
  int FlushBuffers(const zyn::Deadline& by) override;
  bool EndTransfers(const zyn::Deadline& by) override { return CancelPending(by); }
  int DropHeldData(const zyn::Deadline& by) override;
  int ResetDevice(int type) override;
  unsigned int Address() override;
  int HwVersion() override;
  int WriteMemBlock(unsigned int* data, unsigned int bytes) override;
  int WriteMemBlock32(unsigned int* data, unsigned int bytes) override { return WriteMemBlock(data, bytes); }
  int FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) override;
  int FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) override;
  int LogDeviceInterface(ZYNTraceLogger* logger) override;

  int ReConnect();

  static constexpr unsigned char kCommandEndpoint = 0x02;
  static constexpr unsigned char kDataEndpoint = 0x86;
  static constexpr unsigned char kStatusEndpoint = 0x88;
  static constexpr unsigned char kMemoryEndpoint = 0x04;
  static constexpr unsigned int kCommandSize = 1024;

protected:
  // A read blocked in a data transfer's wait gets that transfer back at
  // once, cancelled with what it had received.
  void WakeTransfers() override;

private:
  enum BufferState : uint32_t { kFree = 0, kSubmitted = 1, kLent = 2 };
  void CreateEndpoints();
  void DeleteEndpoints();
  void FreeRing();
  // The close's end of every transfer still queued: cancelled, each waited
  // for with a bound. False when one did not come back.
  bool CancelPending(const zyn::Deadline& by);
  static unsigned int CancelBudgetMs(const zyn::Deadline& by);
  // Vendor and product of the board at that list index, and its address
  // when asked.
  bool IsListedBoard(unsigned char index, bool check_address);
  int Resync();
  // Submits queued transfers into the free buffers from the write index on.
  void SubmitQueued();
  void Advance(unsigned int& index) { index = m_nof_buffers ? (index + 1) % m_nof_buffers : 0; }
  int VendorRequest(bool in, unsigned int request, unsigned int value, unsigned int index, long length, char* data);
  int SendBytes(const unsigned char* data, unsigned int length);

  uint8_t m_device_index;
  bool m_check_address = false;
  unsigned int m_usb_address = 0;
  LibUSBDeviceAdapter* m_adapter = nullptr;
  USBControlEndPoint* m_control = nullptr;
  USBBulkEndPoint* m_command = nullptr;
  USBBulkEndPoint* m_data = nullptr;
  USBBulkEndPoint* m_status = nullptr;
  // Shared with a status transfer the close had to give up on.
  std::shared_ptr<unsigned char> m_status_bytes{new unsigned char[4](), std::default_delete<unsigned char[]>()};
  USBBuffer m_status_buffer;
  unsigned char m_command_buffer[kCommandSize] = {};
  // The ring: m_nof_buffers records over one block of m_nof_buffers ×
  // m_buffer_size bytes; both allocated so that a size that cannot be had
  // is a failure, not an exception. The block is shared with transfers the
  // close had to give up on.
  std::unique_ptr<USBBuffer[]> m_ring;
  std::shared_ptr<unsigned char> m_ring_data;
  unsigned int m_write_index = 0;
  unsigned int m_read_index = 0;
  unsigned int m_nof_buffers = 0;
  unsigned int m_buffer_size = 0;
  uint32_t m_last_received = 0; // by the last data finish, whole or not
  // Transfers the last start asked for that found no free buffer yet, and
  // their length: each finish submits them as buffers come free, as the
  // USB 3 ring does, so that a read of more than the ring takes every
  // transfer it asked the board for.
  unsigned int m_queued = 0;
  uint32_t m_queued_bytes = 0;
};
