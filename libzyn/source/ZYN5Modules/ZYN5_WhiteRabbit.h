// The White Rabbit timing node of the ZYN5 firmware: its soft processor's
// program memory and reset, the block RAM that stands in for its
// configuration flash, and the two PLL DAC readings.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

#include <cstddef>

class ZYN5_WhiteRabbit : public GenMod_KrvFrame {
public:
  ZYN5_WhiteRabbit(GenMod_Register* reg, ZYNTraceLogger* logger)
      : GenMod_KrvFrame(reg, logger, zyn56::kZYN5WhiteRabbit) {}

  int Reset();
  int ReadDACdPll(unsigned int* value);
  int ReadDAChPll(unsigned int* value);
  int assertResetLM32();
  int deassertResetLM32();
  int ResetWrCore();
  // Configuration memory: byte k of data goes to byte index + k; the bytes
  // must fit in the 2048-byte memory or nothing is written.
  int WriteToBram(unsigned int index, const char* data, unsigned int count);
  int WriteFileToBram(unsigned int index, const char* path);
  // The file as big-endian 32-bit words from byte offset on, inside the
  // processor memory, with the processor held in reset meanwhile; it is
  // released only when the whole file was written.
  int WriteFileToLM32Mem(unsigned int offset, const char* path);
  // Reads n bytes from byte index start on into data[0] to data[n - 1]: what
  // WriteToBram(start, ...) stored.
  int ReadBRAM(unsigned int start, unsigned int n, char* data);

private:
  unsigned int Address(unsigned int offset) const;
  int WriteWords(unsigned int address, const unsigned char* bytes, size_t count, unsigned int word_length);
  int writeFileToAddr(unsigned int address, const char* path, unsigned int word_length, size_t room);
  int writeToAddr(unsigned int address, const char* data, unsigned int count, unsigned int word_length);
};
