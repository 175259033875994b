// The vendor's UART-lite core wired to the White Rabbit processor's console:
// commands out byte by byte, answers in line by line. Nothing waits: a
// caller polls for a whole answer.
#pragma once

#include "GenericModules/GenMod_AXIXilinxModule.h"

class ZYN5_AxiUartlite : public GenMod_AXIXilinxModule {
public:
  ZYN5_AxiUartlite(GenMod_Register* reg, ZYNTraceLogger* logger) : GenMod_AXIXilinxModule(reg, logger) {}
  void GetModuleName(char* name) override;
  // Accepts the core whatever its check gives: it has no version register.
  int Init(unsigned int base_address) override;
  int ReadModuleVersion(unsigned int* major, unsigned int* minor) override;

  int GetStatusReg(unsigned int* status);
  static int RxFifoHasValidData(unsigned int status) { return int(status & 1); }
  int RxFifoHasValidData();
  int EnableInterrut();
  int ClearRxFifo();
  int ClearTxFifo();
  int SendByte(char byte);
  int ReadByte(char* out);
  // Up to size bytes, ending after a line feed, not NUL-terminated; 1 with
  // the count stored, 0xFFFFFFFF on a null pointer or a failed read.
  unsigned int ReadLine(char* buffer, unsigned int size, unsigned int* count);
  int SendString(const char* text, unsigned int length);

private:
  int Control(unsigned int bit);
};
