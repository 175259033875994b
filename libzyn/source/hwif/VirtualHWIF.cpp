/*
 * Plays a board from a register map in memory, so that code written for a transport can run
 * without hardware. Construction loads the preset registers; after that the two register forms of
 * SendCommand read and change them, while the byte commands and the data path log an error and
 * return 0. The listing row at the end offers the device when a marker file exists and builds the
 * transport on request.
 */
#include "hwif/VirtualHWIF.h"

#include "ZYNTraceLogger.h"
#include "base/GenMod_Register.h"
#include "hwif/TransportRow.h"

#include <cstdio>

namespace {
// What the ZYN5 module drivers of the virtual device read when it configures
// itself: acquisition, two further modules, general I/O (firmware words
// 0x40-0x50) and 10 Gb Ethernet.
constexpr struct {
  unsigned int address, value;
} kPresets[] = {
    {0x50010004, 2},          {0x50020000, 0x07010000}, {0x50030000, 0x07010000}, {0x50040004, 0x00010000},
    {0x50040040, 0x000800A0}, {0x50040044, 0x5A594E35}, {0x50040048, 0},          {0x5004004C, 0x31304753},
    {0x50040050, 0},          {0x50050004, 0},          {0x50050010, 10402},
};
} // namespace

// Registers with a preset answer from the start, for example 0x50050010 with 10402; any other
// address reads 0 until it is written.
VirtualHWIF::VirtualHWIF() : HWIF(0) {
  for (const auto& p : kPresets)
    m_registers[p.address] = p.value;
}

void VirtualHWIF::Error(const char* format, unsigned int command) {
  if (m_logger)
    m_logger->LogMessage(ZYN_TRACE_LEVEL_ERROR, format, command);
}

// Records the numbers for GetNofBuffers and GetMaxTransferSize; no memory is allocated.
int VirtualHWIF::SetTransferBuffers(unsigned int n, unsigned int size) {
  m_nof_buffers = n;
  m_transfer_size = size;
  return 1;
}

int VirtualHWIF::GetTransferBufferStatus(unsigned int*) {
  Error("GetTransferBufferStatus not supported on Virtual Device\n");
  return 0;
}

int VirtualHWIF::ReceiveStatusFinish(unsigned int*) {
  Error("GetTransferBufferStatus not supported on Virtual Device\n");
  return 0;
}

int VirtualHWIF::SendCommand(unsigned char*) {
  Error("SendCommand not supported on Virtual Device\n");
  return 0;
}

int VirtualHWIF::SendCommand(unsigned char*, unsigned int) {
  Error("SendCommand not supported on Virtual Device\n");
  return 0;
}

// Takes writes only: a read has nowhere to put its result in this form and is refused. With mask 0
// the whole register becomes data.
int VirtualHWIF::SendCommand(unsigned int command, unsigned int address, unsigned int mask, unsigned int data) {
  if (command != kCmdWriteRegister) {
    Error("SendCommand with command: %u is not supported on Virtual Device\n", command);
    return 0;
  }
  unsigned int& reg = Register(address);
  reg = zyn::KeepMasked(reg, mask, data);
  return 1;
}

// A null inout matches neither branch and ends in the error.
int VirtualHWIF::SendCommand(unsigned int command, unsigned int address, unsigned int mask, unsigned int* inout) {
  if (command == kCmdWriteRegister && inout)
    return SendCommand(command, address, mask, *inout);
  // Reading ignores the mask, and an address not seen before gains an entry holding 0 in the map.
  if (command == kCmdReadRegister && inout) {
    *inout = Register(address);
    return 1;
  }
  Error("SendCommand with command: %u is not supported on Virtual Device\n", command);
  return 0;
}

int VirtualHWIF::ReceiveDataFinish(int, unsigned char**) {
  Error("ReceiveDataFinish not supported on Virtual Device\n");
  return 0;
}

int VirtualHWIF::ReceiveDataAbort() {
  Error("ReceiveDataAbort not supported on Virtual Device\n");
  return 0;
}

// --- listing row -----------------------------------------------------------------

namespace {

constexpr const char* kVirtualMarkerFile = "virtual_krv_device.txt";
constexpr unsigned int kVirtualProductId = 48;

// The marker file in the working directory offers one virtual device; its
// content is not read.
int ScanVirtual(zyn::TransportHost& host) {
  if (FILE* marker = fopen(kVirtualMarkerFile, "r")) {
    fclose(marker);
    host.AddRecord(zyn::MakeRecord(zyn::kInterfaceVirtual, kVirtualProductId, 0, 0, 0));
  }
  // A missing marker is not a failure: the scan succeeds and adds no record.
  return 1;
}

int OpenVirtual(zyn::TransportHost& host, const ZYNInfoListEntry& record, HWIF** transport) {
  // On success the caller owns the object; on failure it is deleted here and *transport stays
  // untouched.
  auto* t = new VirtualHWIF;
  if (t->Open() != 1) {
    ZYN_ROW_OPEN_ERROR(host, "Failed to initialize VirtualHWIF object for ZYN with pID %04X\n", record.product_id);
    host.CopyLastError();
    delete t;
    return 0;
  }
  *transport = t;
  return 1;
}

} // namespace

zyn::TransportRow zyn::VirtualTransportRow() {
  return {"virtual", InterfaceBit(kInterfaceVirtual), kBothAddressWords, ScanVirtual, OpenVirtual};
}
