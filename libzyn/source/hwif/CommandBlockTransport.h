// The transports whose boards expose the device command block (PCIe and
// USB 3): commands, FIFOs, status, the 8051 mailbox requests and the
// configuration-manager SPI queries all run the shared protocol over the
// transport's own register and 8051 access.
#pragma once

#include "hwif/CommandBlock.h"
#include "hwif/HWIF.h"

class CommandBlockTransport : public HWIF {
public:
  int SendCommand(unsigned char* packet) override { return m_cmd.SendPacket(packet); }
  int SendCommand(unsigned char*, unsigned int) override { return 0; }
  int SendCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int c) override {
    return m_cmd.SendCommand(command, a, b, c);
  }
  int SendCommand(unsigned int command, unsigned int a, unsigned int b, unsigned int* inout) override {
    return m_cmd.SendCommand(command, a, b, inout);
  }
  int GetFifoInFreeSpace(unsigned int* words) override { return m_cmd.GetFifoInFreeSpace(words); }
  int GetFifoInWriteData(unsigned int word) override { return m_cmd.GetFifoInWriteData(word); }
  int WriteFifoIn(unsigned int* words, unsigned int n) override { return m_cmd.WriteFifoIn(words, n); }
  int GetFifoOutAvailWords(unsigned int* words) override { return m_cmd.GetFifoOutAvailWords(words); }
  int GetFifoOutReadData(unsigned int* word) override { return m_cmd.GetFifoOutReadData(word); }
  int ReadFifoOut(unsigned int* words, unsigned int n) override { return m_cmd.ReadFifoOut(words, n); }
  int ReceiveStatusFinish(unsigned int* status) override { return m_cmd.ReceiveStatusFinish(status); }
  int FX2ReadRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) override {
    return m_cmd.FX2ReadRequest(request, value, index, length, data);
  }
  int FX2WriteRequest(unsigned int request, unsigned int value, unsigned int index, long length, char* data) override {
    return m_cmd.FX2WriteRequest(request, value, index, length, data);
  }
  int Send8051Command(unsigned char request, unsigned int value, unsigned int length) override {
    return m_cmd.Send8051Command(request, value, length);
  }
  int HasConManSPI() override { return m_cmd.HasConManSPI(); }
  int GetConManSPIVersion(unsigned int* major, unsigned int* minor) override {
    return m_cmd.GetConManSPIVersion(major, minor);
  }
  int HasConManSPIFeature(char const* feature) override { return m_cmd.HasConManSPIFeature(feature); }
  int GetDeviceSNConManSPI(char* serial) override { return m_cmd.GetDeviceSNConManSPI(serial); }

protected:
  CommandBlockTransport(unsigned int product_id, const zyn::CommandBlockTraits& traits)
      : HWIF(product_id), m_cmd(*this, traits) {}

  zyn::CommandBlock m_cmd;
};
