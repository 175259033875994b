// The transport of boards with the QuickPCIe interface core, reached
// through the QuickPCIe access library: registers, the device command
// block and its FIFOs in the user register space, and streaming into a
// ring of scatter-gather transfer buffers filled one at a time by DMA
// engine 1 under a DMA interrupt thread. A transport holds its board from
// a successful open to its destruction and releases that board alone.
#pragma once

#include "ZYNThreads.h"
#include "hwif/CommandBlock.h"
#include "hwif/HWIF.h"
#include "hwif/QPCIeLibrary.h"

#include <atomic>
#include <ctime>
#include <vector>

class qpcie : public HWIF {
public:
  explicit qpcie(unsigned int board);
  ~qpcie() override;

  int Open() override;
  int SetupDMA() override;
  int SetTransferBuffers(unsigned int count, unsigned int size) override;
  int GetNofBuffers() override { return int(m_count); }
  unsigned int GetMaxTransferSize() override { return m_size; }
  int GetTransferBufferStatus(unsigned int* count) override;
  int WaitForTransferBuffer(unsigned int* count, unsigned int ms) override;
  int ReceiveDataInit(int size, unsigned int) override;
  int ReceiveDataFinish(int size, unsigned char** data) override;
  int ReceiveDataFinish(int size, unsigned char** data, unsigned int* bytes) override;
  int ReceiveDataAbort() override { return ReceiveDataAbort(zyn::OwnCloseBound()); }
  int ReceiveDataAbort(const zyn::Deadline& by) override;
  int DMASyncBuffers() override;
  int DMADev2HostStart(unsigned int& size, unsigned int volatile& marker) override;
  int DMADev2HostFinish(unsigned char** data, unsigned int& bytes) override;
  int CloseAndDeleteDMA() override { return CloseAndDeleteDMA(zyn::OwnCloseBound()); }
  int CloseAndDeleteDMA(const zyn::Deadline& by) override;
  bool EndTransfers(const zyn::Deadline& by) override;
  bool ThreadLeftRunning() const override { return m_thread.left_running(); }
  int SetupDMADev2GPUDGMA(unsigned int count, unsigned long long* addresses, unsigned int* sizes) override {
    return SetupGpu(count, addresses, sizes, false);
  }
  int SetupDMADev2GPUDDMA(unsigned int count, unsigned long long* addresses, unsigned int* sizes) override {
    return SetupGpu(count, addresses, sizes, true);
  }
  int WaitforGPUMarker(unsigned int* markers, unsigned int n, unsigned int threshold, unsigned int ms) override;

  int ReadRegister(unsigned int address, unsigned int* value) override;
  int WriteRegister(unsigned int address, unsigned int value) override;
  int SendCommand(unsigned char*) override { return 0; }
  int SendCommand(unsigned char*, unsigned int) override { return 0; }
  int SendCommand(unsigned int w0, unsigned int w1, unsigned int w2, unsigned int w3) override {
    return m_cmd.SendCommand(w0, w1, w2, w3);
  }
  int SendCommand(unsigned int w0, unsigned int w1, unsigned int w2, unsigned int* inout) override {
    return m_cmd.SendCommand(w0, w1, w2, inout);
  }
  int GetFifoInFreeSpace(unsigned int* words) override { return m_cmd.GetFifoInFreeSpace(words); }
  int GetFifoInWriteData(unsigned int word) override { return m_cmd.GetFifoInWriteData(word); }
  int WriteFifoIn(unsigned int* words, unsigned int n) override { return m_cmd.WriteFifoIn(words, n); }
  int GetFifoOutAvailWords(unsigned int* words) override { return m_cmd.GetFifoOutAvailWords(words); }
  int GetFifoOutReadData(unsigned int* word) override { return m_cmd.GetFifoOutReadData(word); }
  int ReadFifoOut(unsigned int* words, unsigned int n) override { return m_cmd.ReadFifoOut(words, n); }
  int FlushBuffers() override;
  using HWIF::FlushBuffers;
  int ReceiveStatusFinish(unsigned int*) override { return 0; }

  int LogDeviceInterface(ZYNTraceLogger* logger) override;
  int ConManSPI(unsigned char, void*, unsigned int, void*, unsigned int) override;
  int IsQPCIeDevice() override { return 1; }
  int SetLinkWidth(int) override { return 1; }
  int SetLinkRate(int) override { return 1; }
  int ResetDevice(int) override { return 0; }
  unsigned int Address() override { return 0; }
  int HwVersion() override { return 0; }

  void FreeTransferBuffers();
  // Seconds since `since` on the realtime clock.
  long double poll_tmeas(const timespec& since);

  // For tests: engine 1's status words read when the thread ended.
  uint32_t LastEngineStatus(int i) const { return m_last_status[i & 1]; }
  uint32_t ErrorWord() const { return m_error.load(); }

private:
  // A read waits on the filled event.
  void WakeTransfers() override;
  enum BufferState : uint32_t { kFree = 0, kArmed = 1, kFilled = 2, kLent = 3 };
  static void* ThreadEntry(void* self);
  void ThreadLoop();
  // Serves one start request; false when the stop request ends the thread.
  bool Stream();
  // After a failure: waits for the abort (true) or stop (false) request.
  bool HoldAfterFailure();
  bool AbortRequested();
  bool EngineStillRuns();
  // The buffers filled and not yet lent; called with the ring lock held.
  unsigned int FilledLocked() const;
  int SetupGpu(unsigned int count, unsigned long long* addresses, unsigned int* sizes, bool ddma);
  void CopyMarkers(unsigned int* markers, unsigned int n);

  unsigned int m_board;
  mutex_nonstandard m_ring_lock;
  uint8_t m_gpu_mode = 0;
  std::vector<unsigned char*> m_buffers;
  std::vector<zyn::S_SGDmaBufInfo> m_infos;
  unsigned int m_count = 0;
  unsigned int m_size = 0;
  // Bit 0 programming failed, 1 start failed, 2 the interrupt wait failed.
  std::atomic<uint32_t> m_error{0};
  uint32_t m_last_status[2] = {0, 0};
  std::vector<uint32_t> m_states;
  unsigned int m_arm = 0;
  unsigned int m_fill = 0;
  unsigned int m_read = 0;
  thread m_thread;
  uint8_t m_p2p_mode = 0;
  unsigned int m_p2p_size = 8;
  unsigned int m_p2p_count = 1;
  unsigned int m_p2p_markers = 0; // markers registered (odd list entries)
  eventflag m_ready;
  eventflag m_started;
  eventflag m_idle;
  eventflag m_start_request;
  eventflag m_filled;
  eventflag m_freed;
  std::atomic<uint8_t> m_abort{0};
  std::atomic<uint8_t> m_stop{0};
  std::atomic<uint8_t> m_streaming{0};
  std::atomic<uint8_t> m_thread_running{0};
  bool m_events_created = false;
  bool m_holds_board = false; // its open took the board's interrupts
  int m_node_fd = -1;          // the board's node, locked while this transport lives
  bool m_thread_stuck = false;
  zyn::CommandBlock m_cmd;
};
