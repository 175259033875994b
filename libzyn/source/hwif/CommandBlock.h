// The device command block: its register layout, and the protocol the
// transports of the boards that have one run over their register access.
#pragma once

#include "ZYNThreads.h"

#include <cstdint>
#include <mutex>

class HWIF;

namespace zyn {

// Byte offsets of the device command block shared by the PCIe, USB 3 and
// QuickPCIe boards.
namespace cmdblock {
constexpr uint32_t kDmaInformation = 0x00;    // engine type 1-2, revision 8-15, channels-1 16-19
constexpr uint32_t kPcieDeviceControl = 0x08; // payload code 0-2, read request code 8-10
constexpr uint32_t kDmaConfiguration = 0x0C;
constexpr uint32_t kTransferLength = 0x40;
constexpr uint32_t kDmaInterruptControl = 0x44;
constexpr uint32_t kUsb3Setup0 = 0x48;
constexpr uint32_t kUsb3Setup1 = 0x4C;
constexpr uint32_t kTlpCount = 0x50;
constexpr uint32_t kDmaStartStatus = 0x54; // + 0x100 per channel for dev-to-dev status
constexpr uint32_t kCommandWord0 = 0x80;   // words 0-3 at 0x80, 0x84, 0x88, 0x8C
constexpr uint32_t kCommandControl = 0x90; // bit 0: execute / busy
constexpr uint32_t kCommandStatus = 0x94;
constexpr uint32_t kCommandReturn = 0x98;
constexpr uint32_t kFifoInFreeSpace = 0xA0;
constexpr uint32_t kFifoInWriteData = 0xA4;
constexpr uint32_t kFifoOutAvailWords = 0xA8;
constexpr uint32_t kFifoOutReadData = 0xAC;
constexpr uint32_t kDmaTestControl = 0x20000;
constexpr uint32_t kDmaTestPattern = 0x20004;
constexpr uint32_t kConManSpi = 0x30000;

// Configuration-manager SPI block, relative to kConManSpi.
constexpr uint32_t kConManIdentifier = 0x00; // 38 when present
constexpr uint32_t kConManVersion = 0x04;    // major 16-31, minor 0-15
constexpr uint32_t kConManFeatures = 0x08;   // bit 0 conmanreset, 1 serial, 2 axi
constexpr uint32_t kConManCommand = 0x10;
constexpr uint32_t kConManStatus = 0x1C; // bit 0 busy
constexpr uint32_t kConManControl = 0x20;
constexpr uint32_t kConManLengths = 0x2C; // receive 0-15, transmit 16-31
constexpr uint32_t kConManSerial = 0x30;  // 16 bytes of text
constexpr uint32_t kConManFifo = 0x400;
constexpr uint32_t kConManPresentId = 38;
constexpr uint32_t kConManControlStart = 20;
constexpr uint32_t kConManMaxTransmit = 1024;
constexpr uint32_t kConManMaxReceive = 256;

// XDMA registers, relative to the base set with SetXdmaBaseAddress.
constexpr uint32_t kXdmaBaseUnset = 0xFFFFFFFF;
constexpr uint32_t kXdmaC2h0Control = 0x1004;
constexpr uint32_t kXdmaC2h0Status = 0x1044;
constexpr uint32_t kXdmaC2h0DescrCount = 0x1048;
constexpr uint32_t kXdmaC2h0InterruptMask = 0x1090;
constexpr uint32_t kXdmaC2h1Control = 0x1104;
constexpr uint32_t kXdmaC2h1Status = 0x1144;
constexpr uint32_t kXdmaC2h1DescrCount = 0x1148;
constexpr uint32_t kXdmaC2h1InterruptMask = 0x1190;
constexpr uint32_t kXdmaUserInterruptMask = 0x2004;
constexpr uint32_t kXdmaChannelInterruptMask = 0x2010;
constexpr uint32_t kXdmaChannel1Clear = 0x2110;
constexpr uint32_t kXdmaConfigIdentifier = 0x3000;
constexpr uint32_t kXdmaMaxPayload = 0x3008;
constexpr uint32_t kXdmaMaxReadRequest = 0x300C;
constexpr uint32_t kXdmaC2hRunning = 0x08000005;
constexpr uint32_t kXdmaC2hStopped = 0x08000004;

// 8051 mailbox of the USB controller (addresses of Read8051/Write8051).
constexpr uint16_t kMailboxCommand = 0x4000; // busy 0-1, request 8-15, value 16-31
constexpr uint16_t kMailboxLength = 0x4004;
constexpr uint16_t kMailboxResult0 = 0x400C;
constexpr uint16_t kMailboxResult1 = 0x4010;
constexpr uint16_t kMailboxStatus = 0x401C; // byte 3: completion code
constexpr uint16_t kMailboxData = 0x4100;
} // namespace cmdblock

// How one link drives the device command block where the boards differ.
struct CommandBlockTraits {
  // The packet form re-reads the command control register after this many
  // busy checks (51 on PCIe, 50 on USB 3).
  unsigned int busy_checks_per_read = 51;
  // Limit of the four-word command (2.0 s on PCIe, 3.0 s on USB 3).
  double command_timeout_s = 2.0;
  // Name of the link in the configuration-manager messages: "PCIe", "USB3".
  const char* link_name = "PCIe";
  // Logged (error) when the packet form gives up waiting; may be null.
  const char* send_timeout_message = nullptr;
  // Logged (error, with the revision) when the DMA revision refuses the
  // four-word command and the FIFOs; may be null.
  const char* revision_message = nullptr;
};

// The command, FIFO, mailbox and configuration-manager protocol of the
// device command block, built on a transport's register and 8051 access.
// The PCIe, USB 3 and QuickPCIe transports forward their operations here.
class CommandBlock {
public:
  CommandBlock(HWIF& io, const CommandBlockTraits& traits) : m_io(io), m_traits(traits) {}

  // Register 0 as read at open: engine type, controller revision.
  void SetDmaInformation(uint32_t reg0);
  unsigned int DmaEngineType() const { return m_engine_type; }
  unsigned int DmaRevision() const { return m_revision; }

  int SendPacket(const unsigned char* packet);
  int SendCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c);
  int SendCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* inout);
  int ReceiveStatusFinish(unsigned int* status);

  int GetFifoInFreeSpace(unsigned int* words);
  int GetFifoInWriteData(unsigned int word);
  int WriteFifoIn(unsigned int* words, unsigned int n);
  int GetFifoOutAvailWords(unsigned int* words);
  int GetFifoOutReadData(unsigned int* word);
  int ReadFifoOut(unsigned int* words, unsigned int n);

  int Send8051Command(unsigned char request, unsigned int value, unsigned int length);
  int FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data);
  int FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data);

  int HasConManSPI();
  int GetConManSPIVersion(unsigned int* major, unsigned int* minor);
  int HasConManSPIFeature(char const* feature);
  int GetDeviceSNConManSPI(char* serial);
  int ConManSPI(unsigned char command, void* tx, unsigned int tx_bytes, void* rx, unsigned int rx_bytes);

private:
  bool MailboxHolds(long length);
  bool Read(uint32_t address, uint32_t* value);
  bool Write(uint32_t address, uint32_t value);
  // Reads into a caller's word: 0 for a null pointer or a failed read.
  int ReadOut(uint32_t address, unsigned int* out);
  bool RevisionAllowsCommands();
  bool WaitCommandIdle(double limit_s, unsigned int checks_per_read);
  int ExchangeCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c);

  HWIF& m_io;
  // One command exchange (words, execute, status and result) at a time, so
  // two threads never mix their words or read each other's result.
  mutex m_command_lock;
  CommandBlockTraits m_traits;
  unsigned int m_engine_type = 0;
  unsigned int m_revision = 0;
};

} // namespace zyn
