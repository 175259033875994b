// A module driver frame with a register table: per register a byte offset
// for layout 0 and layout 1 (all absent), and the write forms the drivers
// share (keep-mask writes, single bits, fields, pulses).
#pragma once

#include "Gen7Modules/ZYNGen7_Modules.h"

class ZYNGen7_MappedFrame : public ZYNGen7_KrvFrame {
public:
  using RegisterTable = const unsigned int (*)[2];

protected:
  ZYNGen7_MappedFrame(GenMod_Register* reg, ZYNTraceLogger* logger, const gen7::FrameInfo& info, RegisterTable map,
                      unsigned int nof_registers)
      : ZYNGen7_KrvFrame(reg, logger, info), m_map(map), m_map_size(nof_registers) {}

  // Absent while the base or the register is absent.
  unsigned int Address(unsigned int reg) const;
  // Records 0x1000 for the operation when the module is absent.
  bool Unbound(const char* function, int line);
  void Error(const char* function, int line, const char* text);
  int Write(unsigned int reg, unsigned int keep, unsigned int data) { return m_reg->Write(Address(reg), keep, data); }
  int Read(unsigned int reg, unsigned int* value) { return m_reg->Read(Address(reg), value); }
  int WriteBit(unsigned int reg, unsigned int bit, bool on) { return Write(reg, ~(1u << bit), unsigned(on) << bit); }
  int WriteField(unsigned int reg, unsigned int first, unsigned int last, unsigned int v);
  int Pulse(unsigned int reg, unsigned int bit) { return WriteBit(reg, bit, true) && WriteBit(reg, bit, false); }

private:
  RegisterTable m_map;
  unsigned int m_map_size;
};

#define GEN7_BOUND_OR_FAIL(fn) \
  do {                         \
    if (Unbound(fn, __LINE__)) \
      return 0;                \
  } while (0)
