// The UDP transport of the older Ethernet units: the unit's Ethernet core is
// driven through its registers, reached with sequenced command packets;
// streaming runs as a series of transfer requests, each programmed into
// the core.
//
// Each socket binds the host address with the port of its unit-side peer,
// so units behind one host address need distinct command, FIFO and data
// ports; the discovery port is held only while a unit opens.
#pragma once

#include "ZYNThreads.h"
#include "base/buffer_queue.h"
#include "hwif/Ethernet.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ZYN21_Ethernet : public Ethernet {
public:
  ZYN21_Ethernet();
  ~ZYN21_Ethernet() override;

  int Open() override;
  int Open(const char* host) override;
  int Open(unsigned int host) override;
  int DiscoverZYN(unsigned int* units, unsigned int* hosts, unsigned int limit) override;

  int SetupDMA() override { return 1; }
  int SetupDMA(unsigned int words);
  int SetTransferBuffers(unsigned int count, unsigned int size) override;
  int GetNofBuffers() override { return int(m_buffer_count); }
  unsigned int GetMaxTransferSize() override;
  int GetSocketRcvbufSize();
  int GetTransferBufferStatus(unsigned int* status) override;
  int FlushBuffers() override { return 1; }
  using HWIF::FlushBuffers;
  using Ethernet::ResetDevice;
  int ResetDevice() override { return 0; }

  using Ethernet::SendCommand;
  int SendCommand(unsigned int command, unsigned int w1, unsigned int w2, unsigned int w3) override;
  int SendCommand(unsigned int command, unsigned int w1, unsigned int w2, unsigned int* word) override;
  int SendCommand(unsigned char*) override { return 0; }
  int SendCommand(unsigned char*, unsigned int) override { return 0; }
  // The raw exchange: the data word lands in reply as received.
  int SendCommand(unsigned int command, unsigned int w1, unsigned int w2, unsigned int w3, unsigned char* reply,
                  unsigned int length);
  int ReceiveStatusFinish(unsigned int*) override { return 0; }
  int WriteRegister(unsigned int address, unsigned int value) override;
  int ReadRegister(unsigned int address, unsigned int* value) override;
  int ReadMDIO(unsigned int phy, unsigned int reg, unsigned short* value);

  int GetCommandPort(unsigned short* port);
  int SetupPorts();
  int SetupPorts(unsigned short command, unsigned short data, unsigned short fifo, unsigned short discovery);
  int SetupEthernet(char const* unit, char const* host, char const* gateway, char const* mask) override;
  int SetEthernetDMASpeed(unsigned int mbits) override;
  int SetMTUSize(unsigned int value);
  int ClearARPCache();
  void SetEthernetFixedLengthTransfer(bool fixed) override { m_fixed_length = fixed ? 1 : 0; }

  int GetFifoOutAvailWords(unsigned int* count) override;
  int ReadFifoOut(unsigned int* words, unsigned int n) override;

  int StartTransfer(unsigned int bytes);
  int ReceiveDataInit(int size, unsigned int prefetch) override;
  int ReceiveDataFinish(int channel, unsigned char** data, unsigned int* bytes) override;
  int ReceiveDataFinish(int, unsigned char**) override { return 0; }
  int ReceiveDataAbort() override { return ReceiveDataAbort(zyn::OwnCloseBound()); }
  int ReceiveDataAbort(const zyn::Deadline& by) override;
  int TransferBufferParsingComplete() override;
  int FlushETHBuffers() override;
  char const* GetInterfaceErrorCodeString(int code) override;

  // Spare bytes of every block beyond its counted capacity.
  static constexpr unsigned int kSpare = 16384;

private:
  // A read waits on the data queue: its stop wakes it.
  void WakeTransfers() override;
  using Buffer = BufferRecord;
  enum ExitCode { kSuccess = 0, kNoBuffers, kSocketFailure, kAborted, kStartFailed, kThreadFailure };

  int CreateSocket(int* sock, uint16_t port, int receive_buffer, unsigned int timeout_ms);
  int Exchange(unsigned int command, unsigned int w1, unsigned int w2, unsigned int w3, uint8_t* data_word);
  int WriteControl(unsigned int value);
  void ClearRequests();
  void DeallocateBuffers();
  int Collect() override;
  void CollectionEnded() override;

  int m_command_socket = -1;
  int m_discovery_socket = -1;
  int m_fifo_socket = -1;
  int m_data_socket = -1;
  std::vector<uint32_t> m_interfaces;
  uint16_t m_command_port = 0, m_fifo_port = 0, m_recorded_discovery_port = 0, m_data_port = 0;
  uint32_t m_ports_preset = 0;
  buffer_queue m_data_queue;
  buffer_queue m_request_queue;
  unsigned int m_buffer_size = 1024;
  unsigned int m_buffer_count = 8;
  // Set by the caller's thread, read by the collection thread.
  std::atomic<uint8_t> m_fixed_length{0};
  mutex_nonstandard m_command_lock;
  // FIFO reads program the core through commands: a lock of their own,
  // held for a whole read.
  mutex_recursive m_fifo_lock;
  unsigned int m_transfer_size = 0;
  Buffer* m_lent = nullptr;
  std::vector<std::unique_ptr<Buffer>> m_buffers;
  int m_rcvbuf = 0;
  std::vector<uint8_t> m_fifo_buffer;
};
