// The transport of one opened device: everything a device object needs of
// its link to the board. Each concrete transport (one file each in this
// directory) overrides what its link provides; every other operation keeps
// the base result below, so upper layers can call anything on any link.
//
// The order of the virtual operations is fixed: transports built elsewhere
// against this class rely on it.
#pragma once

#include "ZYNApi.h"
#include "ZYNClock.h"
#include "ZYNClose.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

class ZYNTraceLogger;
class eventflag;
struct ZYNDataTransferParameters;

namespace zyn {

// Result of an operation a transport does not provide (the trace logger's
// ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE), returned without recording.
constexpr int kHwifNotSupported = 0x1000;

// The one test of a transport's answer: "not supported" is a failure, never
// a success or a value.
inline bool HwifSucceeded(int result) { return result != 0 && result != kHwifNotSupported; }

// The longest one read of what a board holds past its data path may wait
// (HWIF::DropHeldData): what a buffer holds is there at once, so only the
// last, empty, read waits this long.
constexpr unsigned int kHeldDataReadMs = 10;

} // namespace zyn

class HWIF {
public:
  virtual ~HWIF() {}

  virtual int Open() { return zyn::kHwifNotSupported; }
  virtual int SetupDMA() { return zyn::kHwifNotSupported; }
  virtual int SetTransferBuffers(unsigned int, unsigned int) { return 0; }
  virtual int WaitForTransferBuffer(unsigned int*, unsigned int);
  virtual int GetTransferBufferStatus(unsigned int*) = 0;
  virtual unsigned int GetMaxTransferSize() = 0;
  virtual int GetNofBuffers() = 0;
  virtual int IsUSBDevice() { return 0; }
  virtual int IsUSB3Device() { return 0; }
  virtual int IsPCIeDevice() { return 0; }
  virtual int IsQPCIeDevice() { return 0; }
  virtual int IsPCIeLiteDevice() { return 0; }
  virtual int IsEthernetDevice() { return 0; }
  virtual int IsVirtualDevice() { return 0; }
  virtual int SendCommand(unsigned char*) = 0;
  virtual int SendCommand(unsigned char*, unsigned int) = 0;
  virtual int SendCommand(unsigned int, unsigned int, unsigned int, unsigned int) { return 0; }
  virtual int SendCommand(unsigned int, unsigned int, unsigned int, unsigned int*) { return 0; }
  virtual int GetFifoInFreeSpace(unsigned int*) { return 0; }
  virtual int GetFifoInWriteData(unsigned int) { return 0; }
  virtual int WriteFifoIn(unsigned int*, unsigned int) { return 0; }
  virtual int GetFifoOutAvailWords(unsigned int*) { return 0; }
  virtual int GetFifoOutReadData(unsigned int*) { return 0; }
  virtual int ReadFifoOut(unsigned int*, unsigned int) { return 0; }
  virtual int SetTransferByteOrder(bool) { return 0; }
  virtual int ReceiveStatusInit() { return 1; }
  virtual int ReceiveStatusFinish(unsigned int*) = 0;
  virtual int ReceiveDataInit(int, unsigned int) { return 1; }
  virtual int ReceiveDataFinish(int, unsigned char**) = 0;
  // A transport whose finish fails unless the whole size arrived reports
  // that size.
  virtual int ReceiveDataFinish(int bytes, unsigned char** buffer, unsigned int* received) {
    const int ok = ReceiveDataFinish(bytes, buffer);
    if (received != nullptr)
      *received = ok ? unsigned(bytes) : 0;
    return ok;
  }
  virtual int ReceiveDataAbort() = 0;
  virtual int FlushETHBuffers() { return 1; }
  virtual int FlushBuffers() { return 1; }
  virtual int DMASyncBuffers() { return zyn::kHwifNotSupported; }
  virtual int ResetDevice(int) { return 0; }
  virtual unsigned int Address() = 0;
  virtual int HwVersion() = 0;
  virtual unsigned long long GetPhysicalAddress(unsigned int) { return 0; }
  virtual int WriteMemBlock(unsigned int*, unsigned int) { return 0; }
  virtual int WriteMemBlock32(unsigned int*, unsigned int) { return 0; }
  virtual int WriteMemBlock32(unsigned int*, unsigned int, unsigned int) { return 0; }
  virtual int ReadMemBlock(unsigned int*, unsigned int) { return 0; }
  virtual int ReadMemBlock32(unsigned int*, unsigned int) { return 0; }
  virtual int ReadMemBlock32(unsigned int*, unsigned int, unsigned int) { return 0; }
  virtual int DMADev2DevStatus(unsigned int*, unsigned int) { return zyn::kHwifNotSupported; }
  virtual int DMADev2DevStart(unsigned int&, unsigned int&, unsigned long, unsigned int, unsigned int) {
    return zyn::kHwifNotSupported;
  }
  virtual int DMADev2HostStart(unsigned int&, unsigned int volatile&) { return zyn::kHwifNotSupported; }
  virtual int DMADev2HostFinish(unsigned char**, unsigned int&) { return zyn::kHwifNotSupported; }
  virtual int SetupDMADev2GPUDGMA(unsigned int, unsigned long long*, unsigned int*) { return zyn::kHwifNotSupported; }
  virtual int SetupDMADev2GPUDDMA(unsigned int, unsigned long long*, unsigned int*) { return zyn::kHwifNotSupported; }
  virtual int WaitforGPUMarker(unsigned int*, unsigned int, unsigned int, unsigned int) {
    return zyn::kHwifNotSupported;
  }
  virtual int ReadPCIConfigurationSpaceHeader(unsigned int, unsigned int*) { return 0; }
  virtual int WritePCIConfigurationSpaceHeader(unsigned int, unsigned int*) { return 0; }
  virtual int ReadRegister(unsigned int, unsigned int*) { return zyn::kHwifNotSupported; }
  virtual int WriteRegister(unsigned int, unsigned int) { return zyn::kHwifNotSupported; }
  virtual int FX2ReadRequest(unsigned int, unsigned int, unsigned int, long, char*) { return zyn::kHwifNotSupported; }
  virtual int FX2WriteRequest(unsigned int, unsigned int, unsigned int, long, char*) { return zyn::kHwifNotSupported; }
  virtual int FX2SetRetryLimit(unsigned int) { return 0; }
  virtual int Send8051Command(unsigned char, unsigned int, unsigned int) { return zyn::kHwifNotSupported; }
  virtual int Write8051(unsigned short, unsigned int) { return zyn::kHwifNotSupported; }
  virtual int Read8051(unsigned short, unsigned int*) { return zyn::kHwifNotSupported; }
  virtual int Write8051Buffer(unsigned short, unsigned int*, unsigned int) { return zyn::kHwifNotSupported; }
  virtual int GetTLPSize() { return 0; }
  virtual int GetUSB3Config(unsigned int, unsigned int*) { return zyn::kHwifNotSupported; }
  virtual int SetUSB3Config(unsigned int, unsigned int) { return zyn::kHwifNotSupported; }
  virtual int GetUSBFWVersion(unsigned int*, int) { return zyn::kHwifNotSupported; }
  virtual int SetDMATest(unsigned int, unsigned int) { return zyn::kHwifNotSupported; }
  // The RF units talk only through these four; no transport answers them.
  virtual int vReadCalU32(unsigned int, unsigned int, unsigned int*) { return 0; }
  virtual int vReadCalF32(unsigned int, unsigned int, float*) { return 0; }
  virtual int vRegWrite(unsigned char, int, unsigned long long) { return 0; }
  virtual int vRegRead(unsigned char, int, unsigned long long, int, unsigned int*) { return 0; }
  virtual int SetXdmaBaseAddress(unsigned int) { return 0; }
  virtual int GetDMABufferBusAddr(unsigned int, unsigned long*) { return zyn::kHwifNotSupported; }
  virtual int SetUserTransferBuffers(unsigned int, unsigned long, unsigned long const*) {
    return zyn::kHwifNotSupported;
  }
  virtual int GetDMABufferPtr(void**) { return zyn::kHwifNotSupported; }
  virtual int AllocP2pBuffers(unsigned int, unsigned int*) { return zyn::kHwifNotSupported; }
  virtual int WaitForP2pBuffers(ZYNP2pStatusChannel&, int) { return zyn::kHwifNotSupported; }
  virtual int WaitForP2pBuffers(ZYNP2pStatus&, int, int) { return zyn::kHwifNotSupported; }
  virtual int P2pSetupDataTransfer(ZYNDataTransferParameters&) { return zyn::kHwifNotSupported; }
  virtual int XdmaBkuSetup() { return zyn::kHwifNotSupported; }
  virtual int LogXdmaStatus(unsigned int*) { return zyn::kHwifNotSupported; }
  virtual int ReConnect(double) { return zyn::kHwifNotSupported; }
  virtual int CloseAndDeleteDMA() { return zyn::kHwifNotSupported; }
  virtual int CancelDMA(unsigned int) { return zyn::kHwifNotSupported; }
  virtual int SetupEthernet(char const*, char const*, char const*, char const*) { return 0; }
  virtual int SetEthernetDMASpeed(unsigned int) { return 0; }
  virtual void SetEthernetFixedLengthTransfer(bool) {}
  virtual int TransferBufferParsingComplete() { return 1; }
  virtual int LogDeviceInterface(ZYNTraceLogger* logger);
  virtual int SetLinkWidth(int width) {
    m_link_width = width;
    return 1;
  }
  virtual int SetLinkRate(int rate) {
    m_link_rate = rate;
    return 1;
  }
  virtual int HasConManSPI() { return 0; }
  virtual int GetConManSPIVersion(unsigned int*, unsigned int*) { return 0; }
  virtual int ConManSPI(unsigned char, void*, unsigned int, void*, unsigned int);
  virtual int HasConManSPIFeature(char const*) { return 0; }
  virtual int GetDeviceSNConManSPI(char*) { return 0; }
  virtual int GetInterfaceStatus(unsigned int* status, int* error) {
    if (status == nullptr || error == nullptr)
      return 0;
    *status = 0;
    *error = 0;
    return 1;
  }
  virtual char const* GetInterfaceErrorCodeString(int) { return nullptr; }
  virtual void LogPacketStat() {}
  virtual void PrintPacketStat() {}
  virtual void ResetPacketStat() {}

  // Time a blocking transfer wait may take, in milliseconds.
  int SetTransferTimeout(unsigned int ms) {
    m_transfer_timeout = ms;
    return 1;
  }
  int GetTransferTimeout(unsigned int* ms) const {
    if (ms == nullptr)
      return 0;
    *ms = m_transfer_timeout;
    return 1;
  }
  unsigned int GetProductID() const { return m_product_id; }

  // Bytes that transfers received from the board and that an abort dropped
  // without handing them to a reader, since the last call: the board sent
  // them, so a device counts them as no longer owed.
  uint64_t TakeDroppedBytes() { return m_dropped_bytes.exchange(0, std::memory_order_acq_rel); }

  // A close's first step: every data-transfer wait answers its failure at
  // once, the one a read is blocked in too, whatever the transfer time-out,
  // until the device is opened again (ResumeTransfers).
  void CancelTransfers() {
    m_cancelled.store(true, std::memory_order_seq_cst);
    WakeTransfers();
  }
  void ResumeTransfers() { m_cancelled.store(false, std::memory_order_seq_cst); }
  bool TransfersCancelled() const { return m_cancelled.load(std::memory_order_seq_cst); }

  // Not owned. The control unit stores its logger before opening; the
  // device that takes the transport replaces it with its own.
  void SetTraceLogger(ZYNTraceLogger* logger) {
    m_logger = logger;
    m_logger_share.reset();
  }
  // The same, holding a share of the logger: a transport kept for a thread
  // that had not ended by its owner's end logs into it after the owner went.
  void ShareTraceLogger(std::shared_ptr<ZYNTraceLogger> logger) {
    m_logger = logger.get();
    m_logger_share = std::move(logger);
  }
  ZYNTraceLogger* GetTraceLogger() const { return m_logger; }
  bool MailboxCheckEnabled() const { return m_mailbox_check; }

protected:
  explicit HWIF(unsigned int product_id = 0) : m_product_id(product_id) {}
  HWIF(const HWIF&) = delete;
  HWIF& operator=(const HWIF&) = delete;

  unsigned int m_transfer_timeout = 0;
  int m_link_width = 0;
  int m_link_rate = 0;
  ZYNTraceLogger* m_logger = nullptr;
  std::shared_ptr<ZYNTraceLogger> m_logger_share; // of m_logger, when given one
  unsigned int m_product_id = 0;
  bool m_dma_ready = false;
  // Send8051Command also checks the mailbox status word when set.
  bool m_mailbox_check = false;
  // Wakes every transfer wait of the transport for a cancel; a transport
  // whose waits sleep on something of its own sets it, so each waiter
  // sees the cancel at once.
  virtual void WakeTransfers() {}
  // A transfer wait's refusal once a close cancelled the transfers: true,
  // the refusal logged.
  bool RefusedByCancel() const;
  // Clears an event transfer waits sleep on; once cancelled it stays set,
  // so no reset hides the cancel from a waiter not yet awake.
  void ResetKeepingCancel(eventflag& event) const;
  // The answer of a transfer-buffer wait that slept on `woken_by`: the
  // buffer status, or once cancelled the failure with nothing filled, the
  // event set again for the next waiter (a signal wakes one).
  int AnswerTransferBufferWait(eventflag& woken_by, unsigned int* count);
  std::atomic<bool> m_cancelled{false};
  void Dropped(uint64_t bytes) { m_dropped_bytes.fetch_add(bytes, std::memory_order_acq_rel); }
  std::atomic<uint64_t> m_dropped_bytes{0};

public:
  // The abort and the clean-up of a close take its deadline: every wait of
  // theirs (the board's answer, a ring's drain, a thread's end) ends by
  // `by`, however many there are. The forms above without one keep the
  // bound they have of their own (a clean-up called on its own: the close's
  // bound from now, zyn::OwnCloseBound). Declared last, so no operation
  // above moves in the table.
  virtual int ReceiveDataAbort(const zyn::Deadline& by) {
    (void)by;
    return ReceiveDataAbort();
  }
  virtual int FlushBuffers(const zyn::Deadline& by) {
    (void)by;
    return FlushBuffers();
  }
  virtual int CloseAndDeleteDMA(const zyn::Deadline& by) {
    (void)by;
    return CloseAndDeleteDMA();
  }
  // The clean-up before the transport is deleted, run by the device's close
  // while it still holds the transport: the DMA, the transfers in flight and
  // the transport's threads end by `by`. False, logged, when a thread or a
  // transfer of the transport had not ended by it: what it uses is then
  // still in use. A transport deleted without it cleans up on its own bound.
  virtual bool EndTransfers(const zyn::Deadline& by) {
    (void)by;
    return true;
  }
  // Looked at without waiting: a thread of the transport that an end gave
  // up on at its bound still runs, and uses the transport.
  virtual bool ThreadLeftRunning() const { return false; }
  // Drops what the board had already handed past its own data path, where a
  // restart of that path does not reach (a USB bridge's or controller's
  // buffer, a DMA engine's FIFO), so that no later transfer begins with it;
  // what it drops that had come from the board counts as dropped (above).
  // Waits end by `by`. With no transfer set up, or nothing past the data
  // path, 1 at once; 0 when the transport could not tell it is empty.
  virtual int DropHeldData(const zyn::Deadline& by) {
    (void)by;
    return 1;
  }
  // True where a transfer that ended short says what it received only in
  // whole packets of the engine (or not at all): the count tells that a
  // packet came, not how much of it was the board's. A device never settles
  // what the board owes by such a count; it restarts the data path instead.
  virtual bool CountsInPackets() const { return false; }
};

namespace zyn {
// The owner's end of its transport: its clean-up by `by`, then the delete.
// A transport a thread of its own still uses is kept, not freed, with a
// line in its log (its logger a share it holds: see ShareTraceLogger), and
// `transport` is null either way.
void EndAndDeleteTransport(HWIF*& transport, const Deadline& by);
// Frees the transports kept so whose threads have ended, looked at without
// waiting; one whose thread still runs is looked at again by the next call.
void FreeKeptTransportsLeft();
} // namespace zyn
