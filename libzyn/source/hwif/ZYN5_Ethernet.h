// The UDP transport of the current Ethernet units: commands to the
// on-board processor, reads of its outbound FIFO, and sample data streamed
// into the transport's own buffers by a collection thread.
#pragma once

#include "ZYNThreads.h"
#include "base/buffer_queue.h"
#include "hwif/Ethernet.h"

#include <memory>
#include <mutex>
#include <vector>

class ZYN5_Ethernet : public Ethernet {
public:
  ZYN5_Ethernet();
  ~ZYN5_Ethernet() override;

  using Ethernet::Open;
  int Open() override;
  int SetupDMA() override;
  int SetTransferBuffers(unsigned int count, unsigned int size) override;
  int GetNofBuffers() override { return int(m_buffer_count) - 1; }
  // A buffer no larger than the spare bytes leaves no transfer size.
  unsigned int GetMaxTransferSize() override { return m_buffer_size > kSpare ? m_buffer_size - kSpare : 0; }
  int WaitForTransferBuffer(unsigned int* count, unsigned int timeout_ms) override;
  int GetTransferBufferStatus(unsigned int* count) override;
  using Ethernet::SendCommand;
  int SendCommand(unsigned int w0, unsigned int w1, unsigned int w2, unsigned int w3) override;
  int SendCommand(unsigned int w0, unsigned int w1, unsigned int w2, unsigned int* word) override;
  int SendCommand(unsigned char*) override { return 0; }
  int SendCommand(unsigned char*, unsigned int) override { return 0; }
  int ReceiveStatusFinish(unsigned int*) override { return 0; }
  int GetFifoOutAvailWords(unsigned int* count) override;
  int ReadFifoOut(unsigned int* words, unsigned int n) override;
  int SetTransferByteOrder(bool as_received) override {
    m_byte_order = as_received ? 1 : 0;
    return 1;
  }
  int ReceiveDataInit(int length, unsigned int repeats) override;
  int ReceiveDataFinish(int channel, unsigned char** data, unsigned int* bytes) override;
  int ReceiveDataFinish(int, unsigned char**) override { return 0; }
  int ReceiveDataAbort() override { return ReceiveDataAbort(zyn::OwnCloseBound()); }
  int ReceiveDataAbort(const zyn::Deadline& by) override;
  int TransferBufferParsingComplete() override;
  int FlushETHBuffers() override;
  char const* GetInterfaceErrorCodeString(int code) override;
  int ReadRegister(unsigned int, unsigned int*) override;
  int WriteRegister(unsigned int, unsigned int) override { return 0; }
  using Ethernet::ResetDevice;
  int ResetDevice() override { return 0; }
  int DiscoverZYN(unsigned int* units, unsigned int* hosts, unsigned int limit) override;

  int SetTransferTimeout(unsigned int);
  int GetMTU(uint32_t address, unsigned int* mtu);
  int SetupPorts();
  int VerifyTransferParameters(unsigned int length, unsigned int sleep_length, unsigned int repeats);
  int StartTransfer(unsigned int length, unsigned int sleep_length, unsigned int repeats);

  // Bytes of every block beyond its counted capacity.
  static constexpr unsigned int kSpare = 8192;
  static constexpr unsigned int kMaxBufferSize = 72704;
  static constexpr unsigned int kSleepLength = 160;

private:
  using Buffer = BufferRecord;
  // A wait sleeps on the data-ready event.
  void WakeTransfers() override { m_data_ready.setEvent(); }
  enum ExitCode { kSuccess = 0, kNoBuffers, kSocketFailure, kAborted, kStartFailed, kInternal };

  int SendCommandInternal(unsigned int w0, unsigned int w1, unsigned int w2, unsigned int w3, uint32_t* data);
  int FifoExchange(const uint8_t* request, size_t length, uint8_t* reply, size_t room, uint64_t timeout_ms);
  int ReadFifoChunk(unsigned int* words, unsigned int n);
  void DeallocateBuffers();
  int Collect() override;
  // Hands over in whole KiB and wakes the waiter; false without a buffer for the rest.
  bool Deliver(Buffer*& current, unsigned int& fill, unsigned int& room);

  buffer_queue m_queue;
  int m_discovery_socket = -1;
  int m_command_socket = -1;
  int m_fifo_socket = -1;
  int m_data_socket = -1;
  unsigned int m_host_mtu = 0;
  uint16_t m_command_port = 0, m_fifo_port = 0, m_data_port = 0;
  unsigned int m_buffer_size = 1024;
  unsigned int m_buffer_count = 8;
  Buffer* m_lent = nullptr;
  unsigned int m_transfer_length = 0;
  unsigned int m_repeats = 0;
  uint8_t m_byte_order = 0;
  std::vector<uint32_t> m_interfaces;
  std::vector<std::unique_ptr<Buffer>> m_buffers;
  eventflag m_data_ready;
  eventflag m_flush_done;
  bool m_events = false;
  // One exchange at a time on the command and FIFO sockets.
  mutex m_exchange_lock;
};
